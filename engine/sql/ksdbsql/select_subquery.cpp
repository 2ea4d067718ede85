// IN and NOT IN sub-selects.  A sub-query runs once, before the rows of
// the query that holds it; each outer row then filters the sub-query's
// result on the outer value (a filter reset, not rebuilt, for every row)
// and asks how many records are left.  A result of a whole-number column
// is read instead as the count of each of its values, which each outer row
// looks up; a result of a few rows of another kind is read into memory,
// and each outer row counts the rows that meet the filter's condition
// there.
//
// A sub-select's columns resolve in its own tables only, so a correlated
// sub-select is refused at its outer column as an unknown column.
#include <algorithm>
#include <functional>

#include "engine/sql/ksdbexpr/evaluate.h"
#include "engine/sql/ksdbexpr/prepare.h"
#include "engine/sql/ksdbsql/join.h"
#include "engine/sql/ksdbsql/statement.h"
#include "engine/storage/ksdbcn/types.h"
#include "engine/storage/ksdben/cursor.h"

namespace ksdb {

namespace {

class TSubQueryEvaluator final : public TKSDBSubQueryEvaluator {
 public:
  int64_t CountSubSelect(void* subQuery, TKSDBExprToken* node) override {
    return static_cast<TKSDBQueryManager*>(subQuery)->CountSubSelect(node);
  }
};

}  // namespace

void KSDBRegisterSubQueryEvaluator() {
  static TSubQueryEvaluator evaluator;
  KSDBSetSubQueryEvaluator(&evaluator);
}

bool TKSDBQueryManager::ResolveSubSelectNode(TKSDBExprToken* Node) {
  if (FSubSelectType != stSubSelect || FResultFields.empty() || FResultCursor == nullptr) return false;
  const TKSDBResultField& first = *FResultFields.front();
  if (FLiveResult) {
    const TKSDBFieldDefinition& d =
        *MasterSourceTable()->Cursor()->GetPhysicalFieldDefinitionByNumber(static_cast<uint16_t>(first.FFieldNum));
    Node->FDataSource = MasterSourceTable()->Cursor();
    Node->FFieldNumber = static_cast<uint16_t>(first.FFieldNum);
    Node->FDataType = d.DataType;
    Node->FSubType = d.SubType;
    Node->SetDataSize(d.DataSize);
    Node->FDataDecimals = d.DataDecimals;
  } else {
    const TKSDBFieldDefinition& d = *FResultCursor->GetPhysicalFieldDefinitionByNumber(first.FResultNum);
    Node->FDataSource = FResultCursor;
    Node->FFieldNumber = static_cast<uint16_t>(first.FResultNum);
    Node->FDataType = d.DataType;
    Node->FSubType = d.SubType;
    Node->SetDataSize(d.DataSize);
    Node->FDataDecimals = d.DataDecimals;
  }
  Node->FSourceAlias.clear();
  return true;
}

void TKSDBQueryManager::CheckSubQueryColumns() {
  if (!FSubQueries.empty()) KSDBRegisterSubQueryEvaluator();
  if (FSubSelectType != stSubSelect) return;
  size_t visible = 0;
  for (const auto& f : FResultFields) {
    if (f->FIsHidden) continue;
    if (++visible == 2) {
      Verifier().GeneralError(f->FExpressionTokens.get(), "The number of columns in an IN sub-query cannot be more than 1");
    }
  }
}

namespace {

// A boolean condition node of Type and Operator, without operands.
TKSDBExprToken* NewConditionNode(TKSDBExprTokenType Type, TKSDBExprOperator Operator, const char* Literal) {
  auto* node = new TKSDBExprToken();
  node->FTokenType = Type;
  node->FTokenOperator = Operator;
  node->FTokenLiteral = Literal;
  node->FDataType = KSDB_TYPE_BOOLEAN;
  node->SetDataSize(2);
  return node;
}

}  // namespace

TKSDBExprToken* TKSDBQueryManager::NewSubSelectEquality(TKSDBExprToken* Node, const TKSDBFieldValueCallback& Callback) {
  TKSDBExprToken* outer = Node->GetArgumentExpToken(0);
  TKSDBExprToken* column = Node->GetArgumentExpToken(1);
  TKSDBOwnedTree equal(NewConditionNode(etBINARY, eoEQ, "="));
  TKSDBExprToken* left = KSDBCopyNodeOnly(column);
  left->FTokenLiteral = FResultFields.front()->FResultName;
  left->FFieldName = FResultFields.front()->FResultName;
  equal->FLeftExpToken = left;
  TKSDBExprToken* right = FoldConstantToken(left, outer, nullptr, static_cast<uint32_t>(FLocaleID), Callback);
  right->FParamExpToken = outer;
  equal->FRightExpToken = right;
  return equal.Release();
}

void TKSDBQueryManager::BuildSubSelectFilter(TKSDBExprToken* NextToken) {
  TKSDBCursor& cursor = *FResultCursor;
  // The outer value is read from the rows of the query that holds the IN.
  const TKSDBFieldValueCallback callback =
      FParentQuery != nullptr ? FParentQuery->SourceRowCallback() : SourceRowCallback();
  if (FSubSelectFilterHandle != 0) {
    cursor.ResetFilter(static_cast<uint32_t>(FSubSelectFilterHandle), nullptr, callback, FLocaleID, false);
    return;
  }
  const bool plan = GeneratePlan();
  const uint32_t handle =
      cursor.AddFilter(nullptr, NewSubSelectEquality(NextToken, callback), true, {}, false, plan, false, false);
  FSubSelectFilterHandle = static_cast<int32_t>(handle);
  cursor.ResetFilter(handle, nullptr, callback, FLocaleID, true);
  if (!plan) return;
  TKSDBFilter* filter = cursor.FindFilter(handle);
  const TKSDBExprToken* root = filter->FilterTokens();
  AddPlanLine("Sub-Query Execution");
  AddPlanLine(std::string(19, '-'));
  AddPlanLine("");
  AddExpressionPlan(ExpressionTreeToText(NextToken),
                    std::string(filter->Rewritten() ? "has been rewritten and is " : "is ") +
                        KSDBOptimizeLevelToStr(filter->OptimizeLevel()) + " and is estimated to cost " +
                        std::to_string(root != nullptr ? root->FOptimizeCost : 0) + " bytes per candidate row");
}

namespace {

// A whole-number value (KSDBIsWholeValueType: no conversion when both
// sides of an equality have the kind), read as 64 bits.
int64_t WholeNumber(const TKSDBExprToken& Node) {
  switch (Node.FDataType) {
    case KSDB_TYPE_SMALLINT:
      return KSDBReadValue<int16_t>(Node.Value());
    case KSDB_TYPE_WORD:
      return KSDBReadValue<uint16_t>(Node.Value());
    case KSDB_TYPE_LARGEINT:
      return KSDBReadValue<int64_t>(Node.Value());
    default:
      return KSDBReadValue<int32_t>(Node.Value());
  }
}

}  // namespace

namespace {

// The kinds whose index keys find exactly the records an equality with a
// value of the same kind accepts.
bool IsExactKeyType(uint8_t Type) { return KSDBIsWholeValueType(Type) || Type == KSDB_TYPE_STRING; }

// An IN sub-select over at most this many values is read into an IN list.
constexpr int32_t kSubSelectIndexValuesUpTo = 4096;

// Visits the records of a sub-query's result in the order its cursor walks
// them, until Visit returns false.  A result that is all its table's
// records in physical order (a canned result, or a live one without
// filters) is read in long runs that leave the cache as it is.
void ForEachResultRecord(TKSDBCursor& Result, const std::function<bool(const uint8_t*)>& Visit) {
  const bool whole = !Result.IsRemote() && Result.CursorFilters().FilterCount() == 0 && !Result.RangeInEffect() &&
                     Result.CursorFilters().Host().FilterPhysicalOrder();
  if (whole) {
    Result.BeginReadOperation();
    struct TEnd {
      TKSDBCursor& C;
      ~TEnd() { C.EndReadOperation(); }
    } end{Result};
    TKSDBFilterHost& host = Result.CursorFilters().Host();
    // In runs of the scan's read-ahead, so that no read holds more.
    const int32_t used = host.PhysicalRecordsUsed(), run = std::max(1, host.FilterReadAhead());
    bool going = true;
    for (int32_t first = 1; going && first <= used; first += run) {
      host.VisitFilterRecords(first, std::min(run, used - first + 1), [&](int32_t, const uint8_t* record) {
        if (going && record != nullptr && TKSDBCursor::GetRecordStatus(record) == 0) going = Visit(record);
      });
    }
    return;
  }
  std::vector<uint8_t> record(Result.RecordSize(), 0);
  Result.SetToBegin();
  while (Result.GetNextRecord(record.data()) == 0 && Visit(record.data())) {
  }
  Result.SetToBegin();
}

}  // namespace

std::vector<TKSDBExprToken*> TKSDBQueryManager::ScanConditionTerms() const {
  std::vector<TKSDBExprToken*> terms;
  KSDBAndTerms(FScanExpressionTokens.get(), terms);
  return terms;
}

// An IN sub-select is a condition of each candidate row, as it cannot be
// split into a table's filter before its sub-query has run.  Once it has,
// a result of a few values without NULL gives the index of the outer
// column the condition "column IN (values)": the records it names are the
// only ones the IN can accept, and the IN itself still decides on each of
// them, so the rows stay the same.  A NOT IN of a few values names nearly
// every record and stays with the scan.
TKSDBExprToken* TKSDBQueryManager::SubSelectKeyList(TKSDBExprToken* Term, TKSDBSourceTable*& Table,
                                                    size_t& Count) {
  Table = nullptr;
  Count = 0;
  if (Term->FTokenType != etEXTBINARY || Term->FTokenOperator != eoSUBIN || Term->FCaseInsensitive) return nullptr;
  TKSDBExprToken* outer = Term->GetArgumentExpToken(0);
  TKSDBExprToken* column = Term->GetArgumentExpToken(1);
  if (outer == nullptr || column == nullptr || outer->FTokenType != etFIELD || column->FSourceObject == nullptr ||
      outer->FDataType != column->FDataType || !IsExactKeyType(outer->FDataType)) {
    return nullptr;
  }
  auto& sub = *static_cast<TKSDBQueryManager*>(column->FSourceObject);
  std::string names;
  if (sub.FParentQuery != this || !sub.FIsOpen || sub.FResultCursor == nullptr ||
      GetExpressionTableNames(names, outer) || names.empty() || names.find(';') != std::string::npos) {
    return nullptr;
  }
  TKSDBSourceTable* table = FindSourceTable(names);
  const bool joined = FJoinedResult && FSourceTables.size() > 1;
  if (table == nullptr || (joined && IsUnderJoinType(jtLeftOuter, table))) return nullptr;
  TKSDBCursor& cursor = *table->Cursor();
  bool keyed = false;
  for (int32_t pos = 0; pos <= cursor.IndexCount() && !keyed; ++pos) {
    const TKSDBIndexDefinition& index = cursor.GetIndexDefinition(pos);
    keyed = index.KeyFieldCount > 0 && index.KeyFields[0] == outer->FFieldNumber;
  }
  TKSDBCursor& result = *sub.FResultCursor;
  if (!keyed || result.RecordCount() > kSubSelectIndexValuesUpTo) return nullptr;

  // The values as constants of the outer column's kind; a NULL, or a text
  // that an equality would take as a pattern, leaves the IN to the scan.
  TKSDBOwnedTree list(NewConditionNode(etEXTBINARY, eoIN, "IN"));
  list->FLine = Term->FLine;
  list->FColumn = Term->FColumn;
  list->FArgumentExpTokens.push_back(KSDBCopyNodeOnly(outer));
  TKSDBOwnedTree value(KSDBCopyNodeOnly(column));
  bool usable = true;
  ForEachResultRecord(result, [&](const uint8_t* record) {
    value->FIsNull = false;
    result.CursorFilters().GetFilterFieldValue(record, value.get());
    auto* constant = new TKSDBExprToken();
    constant->FTokenType = etCONST;
    constant->CopyValue(*value.get());
    list->FArgumentExpTokens.push_back(constant);
    usable = !constant->FIsNull && !(constant->FDataType == KSDB_TYPE_STRING && FoldsToPartialMatch(eoEQ, constant));
    return usable;
  });
  const size_t count = list->FArgumentExpTokens.size() - 1;
  if (!usable || count == 0) return nullptr;
  if (count == 1) {
    // One value: the list's form needs two, and "column = value" is the
    // same condition.
    list->FArgumentExpTokens.push_back(CopyExpressionTree(list->FArgumentExpTokens[1]));
  }
  Table = table;
  Count = count;
  return list.Release();
}

void TKSDBQueryManager::ApplySubSelectIndexConditions() {
  if (!FScanExpressionTokens || FLiveResult || FSimpleFunctionResult) return;
  bool headed = false;
  for (TKSDBExprToken* term : ScanConditionTerms()) {
    TKSDBSourceTable* table = nullptr;
    size_t count = 0;
    TKSDBOwnedTree list(SubSelectKeyList(term, table, count));
    if (!list) continue;
    if (GeneratePlan() && !headed) {
      AddPlanLine("Sub-Query Index Conditions");
      AddPlanLine(std::string(26, '-'));
      AddPlanLine("");
      headed = true;
    }
    ApplyWhereToTable(1, list.get(), *table,
                      ExpressionTreeToText(term->GetArgumentExpToken(0)) + " IN (the " + std::to_string(count) +
                          " value" + (count == 1 ? "" : "s") + " of the sub-query's result)");
  }
}

bool TKSDBQueryManager::ReadSubSelectRows(TKSDBExprToken* Node) {
  if (FSubSelectRowsState != srUnread) return FSubSelectRowsState != srFiltered;
  // Up to this many rows a pass over them costs less than a filter reset.
  constexpr int32_t kRowsInMemoryUpTo = 64;
  FSubSelectRowsState = srFiltered;
  TKSDBCursor& result = *FResultCursor;
  const TKSDBExprToken* column = Node->GetArgumentExpToken(1);
  // A live result is the table's cursor under the sub-query's conditions:
  // its records are the result's rows as well.
  if (GeneratePlan() || column == nullptr || column->FDataType == KSDB_TYPE_BLOB || FSubSelectFilterHandle != 0) {
    return false;
  }
  const bool few = result.RecordCount() <= kRowsInMemoryUpTo;
  const bool whole = KSDBIsWholeValueType(column->FDataType);
  if (!few && !whole) return false;
  const TKSDBFieldValueCallback callback =
      FParentQuery != nullptr ? FParentQuery->SourceRowCallback() : SourceRowCallback();
  FSubSelectEquality = NewSubSelectEquality(Node, callback);
  TKSDBExprToken& left = *FSubSelectEquality.get()->FLeftExpToken;
  const size_t size = result.RecordSize();
  FSubSelectRows.clear();
  FSubSelectValueCounts.clear();
  FSubSelectNullCount = 0;
  FSubSelectRowsHeld = few;
  ForEachResultRecord(result, [&](const uint8_t* record) {
    if (few) FSubSelectRows.insert(FSubSelectRows.end(), record, record + size);
    if (!whole) return true;
    left.FIsNull = false;
    result.CursorFilters().GetFilterFieldValue(record, &left);
    if (left.FIsNull) {
      ++FSubSelectNullCount;
    } else {
      ++FSubSelectValueCounts[WholeNumber(left)];
    }
    return true;
  });
  FSubSelectRowsState = whole ? srCounted : srInMemory;
  return true;
}

int64_t TKSDBQueryManager::CountSubSelect(TKSDBExprToken* Node) {
  if (!FIsOpen || FResultCursor == nullptr) ExecuteError("Internal error: sub-select evaluated without a query");
  if (!ReadSubSelectRows(Node)) {
    BuildSubSelectFilter(Node);
    return FResultCursor->RecordCount();
  }
  // The outer value folded as the filter's reset folds it, then the
  // equality evaluated on each row as the filter's scan evaluates it.
  const TKSDBFieldValueCallback callback =
      FParentQuery != nullptr ? FParentQuery->SourceRowCallback() : SourceRowCallback();
  TKSDBExprToken* equal = FSubSelectEquality.get();
  TKSDBExprToken* outer = Node->GetArgumentExpToken(0);
  if (FSubSelectRowsState == srCounted && outer->FDataType == equal->FLeftExpToken->FDataType) {
    // An outer value of the column's own kind folds into a copy of itself:
    // its value is looked up as it is evaluated.
    EvaluateExpressionTree(outer, nullptr, static_cast<uint32_t>(FLocaleID), callback);
    if (outer->FIsNull) return FSubSelectNullCount;
    if (!outer->FInvalidValue) {
      const auto found = FSubSelectValueCounts.find(WholeNumber(*outer));
      return found != FSubSelectValueCounts.end() ? found->second : 0;
    }
  }
  TKSDBExprToken* right =
      FoldConstantToken(equal->FLeftExpToken, outer, nullptr, static_cast<uint32_t>(FLocaleID), callback);
  FreeExpressionTree(equal->FRightExpToken);
  equal->FRightExpToken = right;
  if (FSubSelectRowsState == srCounted) {
    // Two NULLs are equal; two whole numbers of one kind by their value.
    // A value that did not fold into the column's kind is evaluated on the
    // held records, or else left to the filter.
    if (right->FIsNull) return FSubSelectNullCount;
    if (right->FInvalidValue || right->FDataType != equal->FLeftExpToken->FDataType) {
      if (!FSubSelectRowsHeld) {
        BuildSubSelectFilter(Node);
        return FResultCursor->RecordCount();
      }
    } else {
      const auto found = FSubSelectValueCounts.find(WholeNumber(*right));
      return found != FSubSelectValueCounts.end() ? found->second : 0;
    }
  }
  const size_t size = FResultCursor->RecordSize();
  const TKSDBFieldValueCallback rows = ResultRowCallback();
  const auto locale = static_cast<uint32_t>(FResultCursor->LocaleID());
  int64_t count = 0;
  for (size_t at = 0; size > 0 && at + size <= FSubSelectRows.size(); at += size) {
    EvaluateExpressionTree(equal, FSubSelectRows.data() + at, locale, rows);
    if (KSDBIsTrue(equal)) ++count;
  }
  return count;
}

}  // namespace ksdb
