// The frame of ExecuteQuery: timing, the plan's header and footer, the
// sub-queries and set-operation queries first, then the statement's own
// work by its kind.
#include <cstdio>

#include "engine/sql/ksdbexpr/prepare.h"
#include "engine/sql/ksdbsql/statement.h"
#include "engine/storage/ksdblb/threads.h"

namespace ksdb {

namespace {

constexpr size_t kPlanWidth = 80;

// Drops trailing blanks, tabs, line breaks and other control characters. The cast to unsigned
// keeps bytes of 128 and above, which would be negative as a signed char and would be cut off too.
std::string RightTrimmed(std::string text) {
  while (!text.empty() && static_cast<unsigned char>(text.back()) <= ' ') text.pop_back();
  return text;
}

bool BreaksAfter(char c) { return c == ' ' || c == ',' || c == '-' || c == '\r' || c == '\n'; }

// Word-wraps Text at the plan width, breaking after a blank, comma, hyphen or
// line break; a word longer than the width is cut at it.
std::string WrapPlanLine(const std::string& Text) {
  // The cut falls after the breaking character, which therefore stays at the end of its line. For
  // a text of 100 characters whose last break within the first 80 is a blank at index 70, the
  // first line takes 71 characters and the remaining 29 follow. The search stops above start, so
  // each turn takes at least one character and the loop ends.
  std::string out;
  size_t start = 0;
  while (Text.size() - start > kPlanWidth) {
    size_t cut = start + kPlanWidth;
    for (size_t i = start + kPlanWidth; i > start; --i) {
      if (BreaksAfter(Text[i - 1])) {
        cut = i;
        break;
      }
    }
    out += Text.substr(start, cut - start) + "\r\n";
    start = cut;
  }
  return out + Text.substr(start);
}

// Three decimals: 0.25 becomes "0.250".
std::string Seconds(double Value) {
  char buffer[32];
  std::snprintf(buffer, sizeof buffer, "%.3f", Value);
  return buffer;
}

}  // namespace

// One call adds one entry to the plan, but a long text makes that entry hold several lines parted
// by CR LF.
void TKSDBQueryManager::AddPlanLine(const std::string& Text) const {
  FStatementManager->PlanLines().push_back(WrapPlanLine(Text));
}

void TKSDBQueryManager::AddExpressionPlan(const std::string& Expression, const std::string& Verdict) const {
  AddPlanLine("The expression:");
  AddPlanLine("");
  AddPlanLine(Expression);
  AddPlanLine("");
  AddPlanLine(Verdict);
  AddPlanLine("");
}

// Sends the closing 100 percent unless it was sent already. The answer to the event is dropped, as
// it can no longer stop anything.
void TKSDBQueryManager::ReportFinalProgress(int32_t LastPercent) const {
  if (LastPercent == 100) return;
  bool ignored = false;
  FStatementManager->DoAbortProgress(100, ignored);
}

// Reports progress once the percentage has grown by at least Step, and returns false when the
// event asked to stop. With Total 200, Step 5 and LastPercent 10, Done 29 gives 14 and stays
// silent, while Done 30 gives 15 and is reported. A Total of 0 counts as 100 percent.
bool TKSDBQueryManager::StepProgress(TRunProgress& Progress, int32_t Done) const {
  // The product is taken in 64 bits: 30,000,000 rows times 100 would already overflow 32 bits.
  const int32_t percent = Progress.Total > 0 ? static_cast<int32_t>(int64_t{Done} * 100 / Progress.Total) : 100;
  if (percent >= Progress.LastPercent + Progress.Step) {
    FStatementManager->DoAbortProgress(static_cast<uint16_t>(std::min(percent, 100)), Progress.Aborted);
    Progress.LastPercent = percent;
  }
  return !Progress.Aborted;
}

void TKSDBQueryManager::AddScanExpressionPlan() const {
  if (!FScanExpressionTokens) return;
  AddPlanLine("Scan Expression Execution");
  // The underline is as long as the heading above it, 25 characters.
  AddPlanLine(std::string(25, '-'));
  AddPlanLine("");
  AddExpressionPlan(ExpressionTreeToText(FScanExpressionTokens.get()),
                    "is UN-OPTIMIZED and will be applied to each candidate row in the result set as the result set "
                    "is generated");
}

bool TKSDBQueryManager::ExecuteQuery(TKSDBCursor*& ResultSet) {
  ResultSet = nullptr;
  const uint32_t start = KSDBGetTickCount();
  const bool plan = GeneratePlan();
  // Sub-queries and the queries of a set operation get a shorter header and a footer without a row
  // count, since their plan lines land inside the plan of the outer statement.
  const bool inner = FSubSelectType != stNone || FMergeType != mtNone;
  if (plan) {
    if (!inner) {
      AddPlanLine(std::string(kPlanWidth, '='));
      AddPlanLine("SQL statement (Executed with 4.48 Build 6)");
      AddPlanLine(std::string(kPlanWidth, '='));
      AddPlanLine("");
      AddPlanLine(RightTrimmed(MaskSecrets(Parser().Expression())));
    } else {
      AddPlanLine(std::string(kPlanWidth, '-'));
      AddPlanLine(FSubSelectType != stNone ? std::string("Sub-query") : KSDBMergeTypeToStr(FMergeType) + " query");
      AddPlanLine(std::string(kPlanWidth, '-'));
      AddPlanLine("");
      // An inner query prints its own FStatementText, whereas the outer statement prints the
      // parser's whole text.
      AddPlanLine(RightTrimmed(MaskSecrets(FStatementText)));
    }
    AddPlanLine("");
  }
  // An INSERT runs its SELECT itself (ExecuteInsertSelect).
  for (auto& sub : FSubQueries) {
    if (FQueryType == skInsert) break;
    TKSDBCursor* unused = nullptr;
    // An inner query that did not complete ends this one at once: its own work is not started, and
    // neither the execution time nor the plan's footer is written.
    if (!sub->ExecuteQuery(unused)) return false;
  }
  for (auto& merge : FMergeQueries) {
    TKSDBCursor* unused = nullptr;
    if (!merge->ExecuteQuery(unused)) return false;
  }
  FRowsAffected = 0;
  bool completed = true;
  if (FQueryType == skSelect) {
    completed = ExecuteSelect(ResultSet);
  } else if (FQueryType >= skInsert && FQueryType <= skDelete) {
    // A run a progress event stopped was undone; the statement still
    // counts as executed.
    ExecuteChange();
  } else if (FQueryType >= skCreateTable && FQueryType <= skDropIndex) {
    ExecuteTableStatement();
  } else if (FQueryType >= skStartTransaction && FQueryType <= skCommit) {
    ExecuteTransactionStatement();
  } else {
    // Kinds whose grammar is not built never get this far: they are
    // refused while they are parsed.
    ExecuteError("This statement cannot be executed");
  }
  const uint32_t end = KSDBGetTickCount();
  // The tick counter has 32 bits and may wrap during a run. The time is then given as 0 rather
  // than as a huge difference.
  FExecutionTime = start < end ? (end - start) / 1000.0 : 0;
  if (plan) {
    if (inner) {
      AddPlanLine(std::string(kPlanWidth, '-'));
      AddPlanLine("");
    } else {
      AddPlanLine(std::string(kPlanWidth, '='));
      AddPlanLine(">>>>> " + std::to_string(FRowsAffected) + " rows affected in " + Seconds(FExecutionTime) +
                  " seconds");
      AddPlanLine(std::string(kPlanWidth, '='));
    }
  }
  return completed;
}

}  // namespace ksdb
