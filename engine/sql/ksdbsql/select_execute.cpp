// The preparation and execution of a SELECT over one table: the order of
// the preparation steps, the execution frame (per-execution reset, the
// parameter re-check, the refreshes, the result-set plan lines), the
// candidate-row loop that every runner shares, the plain row runner with
// its TOP handling, the identity query, and SaveResultToTable.
//
// A canned result table belongs to the prepared statement: each execution
// empties and refills it, and an execution that fails part-way leaves it
// empty, so that no half result is read as a result.
#include <cstring>
#include <vector>

#include "engine/sql/ksdbexpr/convert.h"
#include "engine/sql/ksdbexpr/evaluate.h"
#include "engine/sql/ksdbexpr/prepare.h"
#include "engine/sql/ksdbsql/statement.h"
#include "engine/storage/ksdbcn/types.h"
#include "engine/storage/ksdben/cursor.h"

namespace ksdb {

namespace {

bool IsAggregateField(const TKSDBResultField& Field) { return Field.FCalculationType != rcNone; }

const TKSDBFieldDefinition& ResultDefinition(TKSDBCursor& Cursor, int32_t FieldNum) {
  return *Cursor.GetPhysicalFieldDefinitionByNumber(static_cast<uint16_t>(FieldNum));
}

void PutInteger(TKSDBCursor& Cursor, uint8_t* Record, int32_t FieldNum, int32_t Value) {
  Cursor.PutField(FieldNum, Record, &Value);
}

void PutFloat(TKSDBCursor& Cursor, uint8_t* Record, int32_t FieldNum, double Value) {
  Cursor.PutField(FieldNum, Record, &Value);
}

// The text of a string or memo value, up to its terminator.
std::string TextOf(const TKSDBExprToken& Node) {
  if (Node.Value() == nullptr || Node.FDataSize <= 0) return {};
  const auto* text = reinterpret_cast<const char*>(Node.Value());
  return std::string(text, strnlen(text, static_cast<size_t>(Node.FDataSize)));
}

}  // namespace

// ---------------------------------------------------------------------------
// Preparation

void TKSDBQueryManager::PrepareSelect() {
  ForgetKeptFolds();
  InstallColumnCallbacks();
  if (FIdentityOnly) {
    CreateResultTable();
    return;
  }
  if (FDistinctResult && !FGroupByFields.empty()) FDistinctResult = false;
  CheckSourceTableCount();
  OpenSourceTables();
  AddHiddenAggregateFields();
  BuildResultFields();
  CheckSubQueryColumns();
  CheckMergeQueries();
  ReplaceAggregateExpressionCalls();
  if (FGroupByFields.empty()) {
    if (FHasHavingExpression) {
      Verifier().GeneralError(FHavingExpressionTokens.get(),
                              "A GROUP BY clause must exist in order to use the HAVING clause");
    }
    if (FContainsCalcFields && !FContainsNonCalcFields) FSingleRowResult = FGroupedResult = true;
  }
  if (FOrderedResult) CheckOrderByFields();
  FindOrderByIndex();
  if (CanReturnLiveResult()) {
    FInPlaceResult = FLiveResult = true;
    if (FWhereExpressionTokens) VerifyCondition(FWhereExpressionTokens.get(), true);
    TKSDBCursor& master = *MasterSourceTable()->Cursor();
    if (FSubSelectType == stNone && FMergeType == mtNone) master.SetResultSet(true);
    OpenExtraTables();
    MapLiveResultFields();
    FResultCursor = &master;
    const bool physical = FSubSelectType == stSubSelect || FMergeType != mtNone;
    FResultCursor->SelectIndex(physical ? KSDB_PHYSICAL_ORDER_POS : FOrderByIndexPos);
    return;
  }
  FLiveResult = FInPlaceResult = false;
  if (FJoinedResult) PrepareJoins();
  if (FTopRows == -1) FOrderByExistingIndex = false;
  if (FWhereExpressionTokens) {
    VerifyCondition(FWhereExpressionTokens.get(), true);
    MoveWhereJoinsOfTree();
  }
  if (FGroupedResult && !FSingleRowResult) CheckGroupByFields();
  if (FDistinctResult) CheckDistinctFields();
  // The plan shows HAVING as written, before its aggregates become columns.
  if (FHavingExpressionTokens) FHavingText = ExpressionTreeToText(FHavingExpressionTokens.get());
  PrepareHaving();
  if (FJoinedResult) {
    SortSourceTables();
    RenumberJoinOrders();
    RemoveSupersededJoins();
  }
  if (FSingleRowResult) DecideSimpleFunction();
  if (FScanExpressionTokens) VerifyCondition(FScanExpressionTokens.get(), true);
  if (FJoinedResult) {
    VerifyJoins(true);
    for (auto& table : FSourceTables) table->ReduceJoins();
    MoveWhereJoinsOfTree();
  }
  CreateResultTable();
  OpenExtraTables();
}

// ---------------------------------------------------------------------------
// Execution

void TKSDBQueryManager::ResetExecution(bool KeepUnfiltered) {
  FRowChecksSet = false;
  FStopAtFirstValue = false;
  FWhereCostSet = false;
  FTotalWhereCost = 0;
  for (auto& table : FSourceTables) table->ResetJoinFilters();
  for (auto& table : FSourceTables) {
    TKSDBCursor* cursor = table->Cursor();
    table->FUseCandidates = false;
    table->FCandidatesKeyOrder = false;
    table->FCandidatesCached = false;
    table->ForgetProbeRun();
    table->FFilterDropPending = false;
    if (cursor != nullptr && cursor->IsOpen()) {
      // Dropping rebuilds the cursor's record set even without a filter.
      if (KeepUnfiltered && cursor->CursorFilters().FilterCount() == 0) {
        table->FFilterDropPending = true;
      } else {
        cursor->DropFilter(0);
      }
    }
    table->FEndOfTable = false;
  }
  FSubSelectFilterHandle = 0;
  FSubSelectRowsState = srUnread;
  FSubSelectRows.clear();
  FSubSelectValueCounts.clear();
  FSubSelectNullCount = 0;
  FSubSelectEquality.Reset();
  FHasTempScanExpressions = false;
  FTempScanExpressionTokens.Reset();
  FKeptRowTerms.clear();
}

void TKSDBQueryManager::DropPendingFilters() {
  for (auto& table : FSourceTables) {
    if (!table->FFilterDropPending) continue;
    table->FFilterDropPending = false;
    table->Cursor()->DropFilter(0);
  }
}

// The check gives the conditions' nodes the kinds their parameters bring;
// it reads no parameter's value.  Parameters of the same kinds as at the
// last check that passed (the usual case of a statement executed again
// with new values) leave its outcome as it was, so it is not repeated.
void TKSDBQueryManager::RecheckParameters() {
  const auto& parameters = FStatementManager->ConstantParameters();
  if (parameters.empty()) return;
  std::vector<TParameterKind> kinds;
  kinds.reserve(parameters.size());
  for (const TKSDBExprToken* p : parameters) {
    kinds.push_back({p->FDataType, p->FSubType, p->FDataDecimals, p->FIsNull, p->FDataSize});
  }
  if (FParameterKindsChecked && kinds == FCheckedParameterKinds) return;
  FParameterKindsChecked = false;
  // The kept folds took the kinds of the last check.
  ForgetKeptFolds();
  if (FWhereExpressionTokens) VerifyCondition(FWhereExpressionTokens.get(), false);
  if (FScanExpressionTokens) VerifyCondition(FScanExpressionTokens.get(), false);
  if (FJoinedResult) VerifyJoins(false);
  if (FQueryType == skInsert || FQueryType == skUpdate) VerifyUpdateValues(true, false);
  FCheckedParameterKinds = std::move(kinds);
  FParameterKindsChecked = true;
}

bool TKSDBQueryManager::ExecuteSelect(TKSDBCursor*& ResultSet) {
  ResetExecution(!FLiveResult);
  RecheckParameters();
  const bool plan = GeneratePlan();
  bool completed = true;
  // The execution reads each source table as one read of its cursor: one
  // read lock and one change check, however many records and index pages
  // it reads.  The lock goes when the execution ends, also on failure.
  struct THeldReads {
    std::vector<TKSDBCursor*> Cursors;
    ~THeldReads() {
      for (auto it = Cursors.rbegin(); it != Cursors.rend(); ++it) (*it)->EndReadOperation();
    }
  } held;
  for (auto& table : FSourceTables) {
    TKSDBCursor* cursor = table->Cursor();
    if (cursor == nullptr || !cursor->IsOpen() || cursor->IsRemote()) continue;
    cursor->BeginReadOperation();
    held.Cursors.push_back(cursor);
  }
  RefreshSourceTables();
  RefreshExtraTables();
  TKSDBCursor& result = *FResultCursor;
  if (FLiveResult) {
    if (plan) {
      AddPlanLine("Result Set Generation");
      AddPlanLine(std::string(21, '-'));
      AddPlanLine("");
      AddPlanLine("Result set will be live");
      AddPlanLine("");
      AddPlanLine("Result set will consist of one or more rows");
      AddPlanLine("");
      const std::string master = MasterSourceTable()->FTableName;
      if (FSubSelectType == stSubSelect || FMergeType != mtNone) {
        AddPlanLine("Result set will be in physical record order for the table " + master);
      } else if (FOrderByIndexPos > 0) {
        AddPlanLine("Result set will be ordered by the secondary index " +
                    result.GetIndexDefinition(FOrderByIndexPos).IndexName + " for the table " + master);
      } else {
        AddPlanLine("Result set will be ordered by the primary index for the table " + master);
      }
      AddPlanLine("");
    }
    ApplyWhereClause(0);
  } else {
    if (plan) WriteResultSetPlan();
    EmptyResultTable();
    if (FDistinctResult) {
      result.SetIndexName("Distinct");
    } else if (FGroupedResult && !FSingleRowResult) {
      result.SetIndexName("GroupBy");
    } else if (FSubSelectType == stSubSelect || FMergeType != mtNone) {
      result.SelectIndex(KSDB_PHYSICAL_ORDER_POS);
    } else {
      result.SelectIndex(0);
    }
    try {
      if (!UseKeyCandidates()) {
        DropPendingFilters();
        // A simple-function result takes every condition as a filter of its
        // table in one pass, as a live result does.
        if (!FSimpleFunctionResult) {
          ApplyWhereClause(1);
          ApplySubSelectIndexConditions();
        }
        if (FJoinedResult && !FOrderByExistingIndex) OptimizeJoinOrder();
        ApplyWhereClause(0);
        if (plan) AddScanExpressionPlan();
      }
      if (FJoinedResult) {
        if (plan) WriteJoinExecutionPlan();
        for (auto& table : FSourceTables) table->BuildJoinFilters();
      }
      completed = RunSelectRows();
      if (MasterSourceTable() != nullptr) MasterSourceTable()->EndCandidateBatch();
      // The merge runs also after an aborted runner.
      RunSetOperations();
    } catch (...) {
      try {
        if (MasterSourceTable() != nullptr) MasterSourceTable()->EndCandidateBatch();
      } catch (...) {
        // The failure that brought us here is the one the caller hears of.
      }
      EmptyResultAfterFailure();
      throw;
    }
    // The statement's own exclusive table changes only through this cursor:
    // its range and filter sets are brought up to date after the rows
    // appended without it, and the position before the first record is
    // found from scratch, so that a refresh's repositioning would go for
    // nothing.
    if (result.Exclusive() && !result.IsRemote()) {
      result.RefreshRangeAndFilters();
    } else {
      result.ForceRefresh();
    }
    result.SelectIndex(0);
    result.SetToBegin();
  }
  FRowsAffected = result.RecordCount();
  ResultSet = FResultCursor;
  FIsOpen = true;
  return completed;
}

void TKSDBQueryManager::EmptyResultTable() {
  TKSDBCursor& result = *FResultCursor;
  // Dropping rebuilds the record set even when there is no filter.
  if (result.CursorFilters().FilterCount() > 0) result.DropFilter(0);
  const int32_t count = result.TotalRecordCount();
  if (count == 0) return;
  // Emptying the table rewrites and cuts its three files; the few rows of
  // a typical lookup are cheaper taken out one by one.
  constexpr int32_t kDeleteRowsUpTo = 64;
  if (count > kDeleteRowsUpTo) {
    result.EmptyTable();
    return;
  }
  std::vector<uint8_t> record(result.RecordSize(), 0);
  // From the first record in key order: each deletion moves the cursor on
  // to the record after it, which is the next to go.
  result.SelectIndex(0);
  result.SetToFirst();
  result.RefreshCurrentRecord(KSDB_DIRECTION_FORWARD);
  result.VerifyCurrentRecord(KSDB_DIRECTION_FORWARD);
  bool have = result.GetCurrentRecord(record.data(), false) == 0;
  for (int32_t left = count; have && left > 0; --left) {
    result.DeleteRecord(record.data(), true);
    have = result.GetCurrentRecord(record.data(), false) == 0;
  }
  // Whatever the walk left behind, from the start each time.
  for (int32_t left = result.TotalRecordCount(); left > 0; --left) {
    result.SetToBegin();
    if (result.GetNextRecord(record.data()) != 0) break;
    result.DeleteRecord(record.data(), true);
  }
}

void TKSDBQueryManager::EmptyResultAfterFailure() noexcept {
  try {
    FResultCursor->FreeAllBlobs(true, true);
    FResultCursor->DropFilter(0);
    FResultCursor->EmptyTable();
  } catch (...) {
    // The failure that brought us here is the one the caller hears of.
  }
}

void TKSDBQueryManager::WriteResultSetPlan() {
  TKSDBCursor& result = *FResultCursor;
  auto fieldName = [&](uint16_t number) { return ResultDefinition(result, number).FieldName; };
  AddPlanLine("Result Set Generation");
  AddPlanLine(std::string(21, '-'));
  AddPlanLine("");
  AddPlanLine("Result set will be canned");
  AddPlanLine("");
  if (FGroupedResult && FSingleRowResult) {
    AddPlanLine("Result set will consist of one grouped row");
    AddPlanLine("");
  } else if (FGroupedResult) {
    AddPlanLine("Result set will consist of one or more grouped rows");
    AddPlanLine("");
    AddPlanLine("Result set will be grouped by the following column(s) using a temporary index:");
    AddPlanLine("");
    const TKSDBIndexDefinition& group = result.GetIndexDefinition(1);
    for (int32_t k = 0; k < group.KeyFieldCount; ++k) AddPlanLine(fieldName(group.KeyFields[k]));
    AddPlanLine("");
    if (FHavingExpressionTokens) {
      AddPlanLine("The expression:");
      AddPlanLine("");
      AddPlanLine(FHavingText);
      AddPlanLine("");
      AddPlanLine("will be applied to each grouped row in the result set after the result set is generated");
      AddPlanLine("");
    }
  } else if (FDistinctResult) {
    AddPlanLine("Result set will consist of one or more distinct rows");
    AddPlanLine("");
    AddPlanLine("Duplicate result set rows will be removed using a temporary index on all of the result set columns");
    AddPlanLine("");
  } else {
    AddPlanLine("Result set will consist of one or more rows");
    AddPlanLine("");
  }
  const std::string master = MasterSourceTable() != nullptr ? MasterSourceTable()->FTableName : std::string();
  if (FOrderedResult && FOrderByExistingIndex) {
    if (FOrderByIndexPos > 0) {
      AddPlanLine("Result set will be ordered by the secondary index " +
                  MasterSourceTable()->Cursor()->GetIndexDefinition(FOrderByIndexPos).IndexName + " for the table " +
                  master);
    } else {
      AddPlanLine("Result set will be ordered by the primary index for the table " + master);
    }
    AddPlanLine("");
  } else if (FOrderedResult) {
    AddPlanLine(std::string("Result set will be ordered by the following column(s) using a ") +
                (FOrderByCaseInsensitive ? "case-insensitive" : "case-sensitive") + " temporary index:");
    AddPlanLine("");
    const TKSDBIndexDefinition& primary = result.GetIndexDefinition(0);
    for (int32_t k = 0; k < primary.KeyFieldCount; ++k) {
      if (KSDBIsPseudoField(primary.KeyFields[k])) continue;
      AddPlanLine(fieldName(primary.KeyFields[k]) + (primary.KeyDescendingFields[k] ? " DESC" : " ASC"));
    }
    AddPlanLine("");
  } else if (FGroupedResult && !FSingleRowResult) {
    AddPlanLine("Result set will be ordered by the temporary index created for the grouping");
    AddPlanLine("");
  }
  if (!FMergeQueries.empty()) {
    AddPlanLine(
        "Result set will be merged with another result set by the UNION, INTERSECT, or EXCEPT operations, and any "
        "distinct merging will use a temporary index");
    AddPlanLine("");
  }
}

void TKSDBQueryManager::SaveResultToTable(const std::string& NewDatabaseName, const std::string& NewTableName,
                                          bool SendProgress) {
  TKSDBCursor* cursor = FInPlaceResult ? MasterSourceTable()->Cursor() : FResultCursor;
  if (cursor == nullptr || !FIsOpen) ExecuteError("The statement has no result to save");
  TKSDBStatementManager* statement = FStatementManager;
  cursor->OnProgress = [statement](uint16_t percent) { statement->DoProgress(percent); };
  struct TClear {
    TKSDBCursor* C;
    ~TClear() { C->OnProgress = nullptr; }
  } clear{cursor};
  cursor->CopyTable(NewDatabaseName, NewTableName, true, SendProgress, true);
}

// ---------------------------------------------------------------------------
// Conditions and values

TKSDBFieldValueCallback TKSDBQueryManager::SourceRowCallback() {
  return [this](const void*, TKSDBExprToken* node, void*) { SourceFieldValue(node); };
}

TKSDBFieldValueCallback TKSDBQueryManager::ResultRowCallback() {
  return [this](const void* record, TKSDBExprToken* node, void*) {
    ResultFieldValue(static_cast<const uint8_t*>(record), node);
  };
}

void TKSDBQueryManager::SourceFieldValue(TKSDBExprToken* Node) {
  TKSDBSourceTable* table = SourceTableOfCursor(Node->FDataSource);
  auto* owner = Node->FSourceObject != nullptr ? static_cast<TKSDBQueryManager*>(Node->FSourceObject) : this;
  if (table == nullptr && owner != this) table = owner->SourceTableOfCursor(Node->FDataSource);
  if (table == nullptr || table->FCurRecordBuffer.empty()) {
    Node->SetDataSize(0);
    Node->FIsNull = true;
    return;
  }
  table->Cursor()->CursorFilters().GetFilterFieldValue(table->FCurRecordBuffer.data(), Node);
}

void TKSDBQueryManager::ResultFieldValue(const uint8_t* Record, TKSDBExprToken* Node) {
  FResultCursor->CursorFilters().GetFilterFieldValue(Record, Node);
}

bool TKSDBQueryManager::ConditionTrue(TKSDBExprToken* Tree) {
  EvaluateExpressionTree(Tree, nullptr, static_cast<uint32_t>(FLocaleID), SourceRowCallback());
  return KSDBIsTrue(Tree);
}

// ---------------------------------------------------------------------------
// Building result rows

void TKSDBQueryManager::StoreResultValue(const TKSDBResultField& Field, uint8_t* Record, const TKSDBExprToken& Node) {
  TKSDBCursor& result = *FResultCursor;
  const int32_t number = Field.FResultNum;
  const TKSDBFieldDefinition& target = ResultDefinition(result, number);
  if (Node.FIsNull) {
    // A NULL adds nothing: COUNT and the hidden counts start at 0 and are
    // never NULL, a hidden sum waits for the first value.
    result.PutField(number, Record, nullptr);
    if (Field.FCalculationType == rcCount) PutInteger(result, Record, number, 0);
    if (Field.FCountNum > 0) PutInteger(result, Record, Field.FCountNum, 0);
    if (Field.FSumNum > 0) result.PutField(Field.FSumNum, Record, nullptr);
    return;
  }
  if (target.DataType == KSDB_TYPE_BLOB) {
    const bool blob = Node.FDataType == KSDB_TYPE_BLOB;
    std::string text;
    const uint8_t* bytes = Node.Value();
    int32_t length = Node.FDataSize;
    if (!blob || target.SubType == KSDB_SUBTYPE_MEMO) {
      // Text up to its terminator (a memo value counts one byte more).
      text = TextOf(Node);
      bytes = reinterpret_cast<const uint8_t*>(text.data());
      length = static_cast<int32_t>(text.size());
    }
    KSDBWriteBlobValue(result, target, Record, bytes, length);
    return;
  }
  switch (Field.FCalculationType) {
    case rcCount:
      PutInteger(result, Record, number, 1);
      return;
    case rcStdDev: {
      const double value = static_cast<double>(GetNumericValueAsFloat(Node.FDataType, Node.Value()));
      PutFloat(result, Record, number, value * value);
      PutFloat(result, Record, Field.FSumNum, value);
      PutInteger(result, Record, Field.FCountNum, 1);
      return;
    }
    default:
      break;
  }
  // Every other value in the column's own type.
  if (Node.FDataType == target.DataType) {
    result.PutField(number, Record, Node.Value());
  } else {
    alignas(8) uint8_t buffer[TKSDBExprToken::kMinValueBufferSize + 8];
    const int32_t size = std::min<int32_t>(Node.FDataSize, TKSDBExprToken::kMinValueBufferSize);
    // The conversion reads and writes the larger of both sizes.
    std::memset(buffer, 0, std::max<size_t>(static_cast<size_t>(std::max(size, 0)), target.DataSize) + 8);
    if (size > 0) std::memcpy(buffer, Node.Value(), static_cast<size_t>(size));
    if (!ConvertFieldValue(Node.FDataType, static_cast<uint16_t>(size), Node.FDataDecimals, target.DataType,
                           target.DataSize, target.DataDecimals, buffer)) {
      ExecuteError("The value of column " + Field.FResultName + " cannot be converted to the column's type");
    }
    result.PutField(number, Record, buffer);
  }
  if (Field.FCalculationType == rcAvg) PutInteger(result, Record, Field.FCountNum, 1);
}

void TKSDBQueryManager::FillResultRecord(uint8_t* Record) {
  // One node for every value of every row: its buffer is made once.
  if (!FSourceValue) FSourceValue = std::make_unique<TKSDBExprToken>();
  TKSDBExprToken& value = *FSourceValue;
  if (!FPlainCopiesSet) FindPlainCopies();
  for (size_t i = 0; i < FResultFields.size(); ++i) {
    const TKSDBResultField& f = *FResultFields[i];
    if (f.FIsExpression || f.FIsAggregateExpression) continue;
    if (const TPlainCopy& plain = FPlainCopies[i]; plain.Target != nullptr) {
      auto* table = static_cast<TKSDBSourceTable*>(f.FSourceTable);
      if (CopyStoredValue(*plain.Target, Record, table->FCurRecordBuffer.data() + plain.Source->Offset)) continue;
    }
    auto* table = static_cast<TKSDBSourceTable*>(f.FSourceTable);
    if (table == nullptr) continue;
    if (f.FCountAll) {
      PutInteger(*FResultCursor, Record, f.FResultNum, 1);
      continue;
    }
    const TKSDBFieldDefinition& source = ResultDefinition(*table->Cursor(), f.FFieldNum);
    if (source.DataType == KSDB_TYPE_BLOB && f.FResultDataType == KSDB_TYPE_BLOB &&
        f.FCalculationType == rcNone) {
      if (table->FCurRecordBuffer[source.Offset] == 0) {
        FResultCursor->PutField(f.FResultNum, Record, nullptr);
        continue;
      }
      const std::vector<uint8_t> bytes = KSDBReadBlobValue(*table->Cursor(), source, table->FCurRecordBuffer.data());
      KSDBWriteBlobValue(*FResultCursor, ResultDefinition(*FResultCursor, f.FResultNum), Record, bytes.data(),
                         static_cast<int32_t>(bytes.size()));
      continue;
    }
    // A plain column into a column of its own type and size: the stored
    // value goes to PutField as it stands, as its value node would.
    if (f.FCalculationType == rcNone && f.FCountNum == 0 && f.FSumNum == 0 && !KSDBIsPseudoField(source.FieldNum)) {
      const TKSDBFieldDefinition& target = ResultDefinition(*FResultCursor, f.FResultNum);
      if (target.DataType == source.DataType && target.DataSize == source.DataSize) {
        const uint8_t* stored = table->FCurRecordBuffer.data() + source.Offset;
        FResultCursor->PutField(f.FResultNum, Record, stored[0] != 0 ? stored + 1 : nullptr);
        continue;
      }
    }
    value.FFieldNumber = static_cast<uint16_t>(f.FFieldNum);
    value.FDataSource = table->Cursor();
    table->Cursor()->CursorFilters().GetFilterFieldValue(table->FCurRecordBuffer.data(), &value);
    value.FDataType = source.DataType;
    value.FSubType = source.SubType;
    value.FDataDecimals = source.DataDecimals;
    StoreResultValue(f, Record, value);
  }
}

// The plain columns of the result: a source column into a result column of
// its own type and size, without a calculation (the case FillResultRecord
// hands to PutField as stored), in a result without computed columns (which
// PutField recomputes after each value).  Found at the first execution: the
// result and source cursors stay open with their field definitions for as
// long as the statement is prepared.
void TKSDBQueryManager::FindPlainCopies() {
  FPlainCopies.assign(FResultFields.size(), TPlainCopy{});
  FPlainCopiesSet = true;
  if (FResultCursor->HasExpressionFields()) return;
  for (size_t i = 0; i < FResultFields.size(); ++i) {
    const TKSDBResultField& f = *FResultFields[i];
    auto* table = static_cast<TKSDBSourceTable*>(f.FSourceTable);
    if (f.FIsExpression || f.FIsAggregateExpression || table == nullptr || f.FCountAll ||
        f.FCalculationType != rcNone || f.FCountNum != 0 || f.FSumNum != 0 ||
        KSDBIsPseudoField(static_cast<uint16_t>(f.FResultNum))) {
      continue;
    }
    const TKSDBFieldDefinition& source = ResultDefinition(*table->Cursor(), f.FFieldNum);
    if (KSDBIsPseudoField(source.FieldNum) || source.DataType == KSDB_TYPE_BLOB) continue;
    const TKSDBFieldDefinition* target = FResultCursor->GetFieldDefinition(f.FResultNum);
    if (target->ExpressionField || target->DataType != source.DataType || target->DataSize != source.DataSize) {
      continue;
    }
    FPlainCopies[i] = TPlainCopy{&source, target};
  }
}

// PutField's store of a stored value (flag byte, then the value) into
// Target of Record, for the values it keeps as they are; false (nothing
// written) for a text that PutField would change: one ending in a blank or
// a column that changes case.
bool TKSDBQueryManager::CopyStoredValue(const TKSDBFieldDefinition& Target, uint8_t* Record, const uint8_t* Stored) {
  uint8_t* value = Record + Target.Offset + 1;
  uint8_t& notNull = Record[Target.Offset];
  const size_t size = Target.DataSize;
  if (Stored[0] == 0) {
    std::memset(value, 0, size);
    notNull = 0;
    return true;
  }
  switch (Target.DataType) {
    case KSDB_TYPE_STRING: {
      if (Target.CharCase != 0) return false;
      const auto* text = reinterpret_cast<const char*>(Stored + 1);
      const size_t n = strnlen(text, size > 0 ? size - 1 : 0);
      if (n > 0 && text[n - 1] == ' ') return false;
      std::memset(value, 0, size);
      std::memcpy(value, text, n);
      notNull = n > 0 ? 1 : 0;
      return true;
    }
    case KSDB_TYPE_BOOLEAN:
      KSDBPutUInt16(value, KSDBGetUInt16(Stored + 1) != 0 ? 1 : 0);
      notNull = 1;
      return true;
    default:
      std::memcpy(value, Stored + 1, size);
      notNull = 1;
      return true;
  }
}

void TKSDBQueryManager::CalculateExpressions(uint8_t* Record) {
  for (const auto& item : FResultFields) {
    const TKSDBResultField& f = *item;
    if (!f.FIsExpression || f.FIsAggregateExpression || !f.FExpressionTokens) continue;
    TKSDBExprToken* tree = f.FExpressionTokens.get();
    // An aggregate over an expression collects its argument's values.
    if (IsAggregateField(f) && tree->GetArgumentExpToken(0) != nullptr) tree = tree->GetArgumentExpToken(0);
    EvaluateExpressionTree(tree, nullptr, static_cast<uint32_t>(FLocaleID), SourceRowCallback());
    StoreResultValue(f, Record, *tree);
  }
}

void TKSDBQueryManager::ReleaseSourceBlobs() {
  if (!FHasBlobFields) return;
  for (auto& table : FSourceTables) table->Cursor()->FreeAllBlobs(true, true);
}

// ---------------------------------------------------------------------------
// The candidate-row loop and the plain runner

bool TKSDBQueryManager::RowLimitReached(int32_t Rows) const {
  if (FMaxNumOfRows >= 0 && Rows >= FMaxNumOfRows) return true;
  return FTopRows != -1 && TopWhileReading() && Rows >= FTopRows;
}

bool TKSDBQueryManager::TopWhileReading() const {
  return FMergeQueries.empty() && !FHavingResult && !FGroupedResult && !FDistinctResult &&
         (!FOrderedResult || FOrderByExistingIndex);
}

bool TKSDBQueryManager::RunCandidateRows(bool SuppressRecordIDs, int32_t /*RowLimit*/,
                                         const std::function<bool(uint8_t*)>& Step,
                                         const std::function<void()>& Finish) {
  TKSDBSourceTable& master = *MasterSourceTable();
  TKSDBCursor& cursor = *master.Cursor();
  TKSDBCursor& result = *FResultCursor;
  std::vector<uint8_t> record(result.RecordSize(), 0);
  const int32_t total = cursor.RecordCount();
  const uint16_t step = std::max<uint16_t>(1, ProgressPercent());
  int32_t lastPercent = 0, counter = 1, rows = 0, lastRecord = -1;
  bool aborted = false;
  const bool suppress = SuppressRecordIDs && FSourceTables.size() == 1 && result.GetIndexDefinition(0).IsAutoPrimary();
  struct TEnd {
    TKSDBQueryManager& Q;
    TKSDBCursor& Result;
    ~TEnd() {
      Result.SetSuppressRecordIDs(false);
      try {
        Q.ReleaseSourceBlobs();
      } catch (...) {
        // The blobs go with the cursor at the latest.
      }
    }
  } end{*this, result};
  result.SetSuppressRecordIDs(suppress);
  if (FOrderByExistingIndex) cursor.SelectIndex(FOrderByIndexPos);

  bool have = true;
  // Conditions without a column are answered once.
  for (TKSDBExprToken* tree : {FScanExpressionTokens.get(), FTempScanExpressionTokens.get()}) {
    if (tree != nullptr && !HasFieldReference(tree) && !ConditionTrue(tree)) have = false;
  }
  const bool joined = FSourceTables.size() > 1;
  if (have) have = joined ? master.FirstRecordRead(jtNone) : master.FirstRecord();
  while (have) {
    const int32_t physical = master.CurrentRecordNumber();
    if (physical != lastRecord) {
      lastRecord = physical;
      const int32_t percent = total > 0 ? static_cast<int32_t>(int64_t{counter} * 100 / total) : 100;
      if (percent >= lastPercent + step) {
        FStatementManager->DoAbortProgress(static_cast<uint16_t>(std::min(percent, 100)), aborted);
        lastPercent = percent;
        if (aborted) break;
      }
      ++counter;
    }
    if (ScanConditionsPass()) {
      if (RowLimitReached(rows)) break;
      result.InitRecord(record.data());
      FillResultRecord(record.data());
      if (FHasExpressions) CalculateExpressions(record.data());
      if (suppress) TKSDBCursor::PutRecordID(record.data(), TKSDBCursor::GetRecordID(master.FCurRecordBuffer.data()));
      ++rows;
      if (!Step(record.data())) break;
    }
    ReleaseSourceBlobs();
    have = joined ? master.NextRecordRead() : master.NextRecord();
  }
  if (aborted) return false;
  Finish();
  ReportFinalProgress(lastPercent);
  return true;
}

void TKSDBQueryManager::AppendResultRow(uint8_t* Record, bool Refresh) {
  TKSDBCursor& result = *FResultCursor;
  result.AppendRecord(Record, Refresh, true, true, true);
  // The values are written; the buffers the row opened go.
  DropRowBlobs(Record);
}

bool TKSDBQueryManager::RunSelectRows() {
  if (FGroupedResult) return FSingleRowResult ? RunSingleGroupRow() : RunGroupedRows();
  if (FDistinctResult) return RunDistinctRows();
  return FIdentityOnly ? RunIdentityOnly() : RunRows();
}

bool TKSDBQueryManager::RunRows() {
  if (FRowSink) return RunCandidateRows(true, FMaxNumOfRows, FRowSink, [] {});
  const bool appendAll = FTopRows == -1 || !FMergeQueries.empty() || FOrderByExistingIndex;
  return RunCandidateRows(
      true, FMaxNumOfRows,
      [&](uint8_t* record) {
        if (appendAll) {
          AppendResultRow(record);
        } else {
          AddTopRow(record);
        }
        return true;
      },
      [] {});
}

void TKSDBQueryManager::AddTopRow(uint8_t* Record) {
  TKSDBCursor& result = *FResultCursor;
  const int32_t previous = result.IndexPos();
  result.SelectIndex(0);
  struct TRestore {
    TKSDBCursor& C;
    int32_t Pos;
    ~TRestore() {
      try {
        C.SelectIndex(Pos);
      } catch (...) {
        // The index stays as it is; the runner's end switches it anyway.
      }
    }
  } restore{result, previous};
  // The rows are appended with the index's counts kept, which the search
  // for a row's place reads.
  if (result.RecordCount() < FTopRows) {
    AppendResultRow(Record, true);
    return;
  }
  result.CompareFind(Record, static_cast<int32_t>(FOrderByFields.size()));
  if (result.RecordNumber() > FTopRows || result.IsEOF()) {
    DropRowBlobs(Record);
    return;
  }
  AppendResultRow(Record, true);
  std::vector<uint8_t> last(result.RecordSize(), 0);
  result.SetToEnd();
  if (result.GetPriorRecord(last.data()) == 0) result.DeleteRecord(last.data(), true);
}

bool TKSDBQueryManager::RunIdentityOnly() {
  TKSDBCursor& result = *FResultCursor;
  std::vector<uint8_t> record(result.RecordSize(), 0);
  result.InitRecord(record.data());
  PutInteger(result, record.data(), 1, static_cast<int32_t>(SessionManager()->SessionLastAutoInc()));
  result.AppendRecord(record.data(), false, true, true, true);
  return true;
}

}  // namespace ksdb
