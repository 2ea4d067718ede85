// IN and NOT IN sub-selects.  A sub-query runs once, before the rows of
// the query that holds it; each outer row then filters the sub-query's
// result on the outer value (a filter reset, not rebuilt, for every row)
// and asks how many records are left.  A result of a few rows is read into
// memory instead, and each outer row counts the rows that meet the
// filter's condition there; a larger result of a whole-number column is
// read as the count of each of its values.
//
// A sub-select's columns resolve in its own tables only, so a correlated
// sub-select is refused at its outer column as an unknown column.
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

TKSDBExprToken* TKSDBQueryManager::NewSubSelectEquality(TKSDBExprToken* Node, const TKSDBFieldValueCallback& Callback) {
  TKSDBExprToken* outer = Node->GetArgumentExpToken(0);
  TKSDBExprToken* column = Node->GetArgumentExpToken(1);
  TKSDBOwnedTree equal(new TKSDBExprToken());
  equal->FTokenType = etBINARY;
  equal->FTokenOperator = eoEQ;
  equal->FTokenLiteral = "=";
  equal->FDataType = KSDB_TYPE_BOOLEAN;
  equal->SetDataSize(2);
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

// A whole-number value (the kinds an equality compares as numbers, with no
// conversion when both sides have the kind), read as 64 bits.
bool IsWholeNumberType(uint8_t Type) {
  return Type == KSDB_TYPE_SMALLINT || Type == KSDB_TYPE_INTEGER || Type == KSDB_TYPE_WORD ||
         Type == KSDB_TYPE_LARGEINT || Type == KSDB_TYPE_DATE || Type == KSDB_TYPE_TIME;
}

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
  if (!few && !IsWholeNumberType(column->FDataType)) return false;
  const TKSDBFieldValueCallback callback =
      FParentQuery != nullptr ? FParentQuery->SourceRowCallback() : SourceRowCallback();
  FSubSelectEquality = NewSubSelectEquality(Node, callback);
  TKSDBExprToken& left = *FSubSelectEquality.get()->FLeftExpToken;
  const size_t size = result.RecordSize();
  std::vector<uint8_t> record(size, 0);
  FSubSelectRows.clear();
  FSubSelectValueCounts.clear();
  FSubSelectNullCount = 0;
  result.SetToBegin();
  while (result.GetNextRecord(record.data()) == 0) {
    if (few) {
      FSubSelectRows.insert(FSubSelectRows.end(), record.begin(), record.end());
      continue;
    }
    left.FIsNull = false;
    result.CursorFilters().GetFilterFieldValue(record.data(), &left);
    if (left.FIsNull) {
      ++FSubSelectNullCount;
    } else {
      ++FSubSelectValueCounts[WholeNumber(left)];
    }
  }
  result.SetToBegin();
  FSubSelectRowsState = few ? srInMemory : srCounted;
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
  TKSDBExprToken* right =
      FoldConstantToken(equal->FLeftExpToken, outer, nullptr, static_cast<uint32_t>(FLocaleID), callback);
  FreeExpressionTree(equal->FRightExpToken);
  equal->FRightExpToken = right;
  if (FSubSelectRowsState == srCounted) {
    // Two NULLs are equal; two whole numbers of one kind by their value.
    // A value that did not fold into the column's kind is the filter's.
    if (right->FIsNull) return FSubSelectNullCount;
    if (right->FInvalidValue || right->FDataType != equal->FLeftExpToken->FDataType) {
      BuildSubSelectFilter(Node);
      return FResultCursor->RecordCount();
    }
    const auto found = FSubSelectValueCounts.find(WholeNumber(*right));
    return found != FSubSelectValueCounts.end() ? found->second : 0;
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
