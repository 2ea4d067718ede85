// The execution of INSERT, UPDATE and DELETE.
//
// INSERT ... VALUES is one append, which fails whole.  INSERT ... SELECT,
// UPDATE and DELETE change many records, and a run that fails or is
// stopped by a progress event leaves the target as it was:
// - outside a transaction of the caller the run is its own transaction on
//   the target, committed only at its end (or every COMMIT INTERVAL
//   records, which the caller asked for; a failure then undoes the records
//   since the last interval commit);
// - inside the caller's transaction the run commits nothing (unless COMMIT
//   INTERVAL says so) and keeps a list of its own changes, which it undoes
//   in reverse before the error passes on, so that the caller's
//   transaction holds what it held before the statement.  A failed undo
//   rolls the caller's whole transaction back: a half-undone statement is
//   never committed.
//
// UPDATE and DELETE first collect the record numbers of the qualifying
// records (with the joined tables' rows, when joined) and then change them,
// each exactly once per qualifying row, whatever the change does to the
// WHERE's filters or to any index.  Sub-selects that read the target are
// canned, so the statement's own changes never change which rows qualify.
#include <algorithm>
#include <cstring>

#include "engine/sql/ksdbexpr/convert.h"
#include "engine/sql/ksdbexpr/evaluate.h"
#include "engine/sql/ksdbexpr/prepare.h"
#include "engine/sql/ksdbsql/join.h"
#include "engine/sql/ksdbsql/statement.h"
#include "engine/storage/ksdbcn/types.h"
#include "engine/storage/ksdben/cursor.h"
#include "engine/storage/ksdblb/text_compare.h"

namespace ksdb {

namespace {

const char* StatementWord(uint8_t Kind) {
  switch (Kind) {
    case skInsert: return "INSERT";
    case skUpdate: return "UPDATE";
    default: return "DELETE";
  }
}

// The text of a string or memo value, up to its terminator.
std::string NodeText(const TKSDBExprToken& Node) {
  if (Node.Value() == nullptr || Node.FDataSize <= 0) return {};
  const auto* text = reinterpret_cast<const char*>(Node.Value());
  return std::string(text, strnlen(text, static_cast<size_t>(Node.FDataSize)));
}

// One change of the run, as the undo needs it.
struct TUndoItem {
  enum TKind : uint8_t { ukAppended, ukModified, ukDeleted } Kind;
  int32_t RecordNumber = 0;
  std::vector<uint8_t> Record;  // the record as it was
  // BLOB contents by physical field number (changed columns of an
  // UPDATE, every BLOB of a deleted record); a missing one was NULL.
  std::vector<std::pair<uint16_t, std::vector<uint8_t>>> Blobs;
};

// Copies field Field of From into To through the cursor's field access.
void CopyField(TKSDBCursor& Cursor, const TKSDBFieldDefinition& Field, const uint8_t* From, uint8_t* To,
               std::vector<uint8_t>& Value) {
  bool blank = false;
  std::fill(Value.begin(), Value.end(), 0);
  Cursor.GetField(Field.FieldNum, From, Value.data(), blank);
  Cursor.PutField(Field.FieldNum, To, blank ? nullptr : Value.data());
}

// Frees the BLOB buffers a record buffer opened, once its record is written
// or given up: the next record that uses the buffer meets only its own.
void DropBlobs(TKSDBCursor& Cursor, uint8_t* Record) {
  if (Cursor.BlobFieldCount() == 0) return;
  for (int32_t pos = 1; pos <= Cursor.PhysicalFieldCount(); ++pos) {
    const TKSDBFieldDefinition& d = *Cursor.GetPhysicalFieldDefinitionByPos(pos);
    if (d.DataType != KSDB_TYPE_BLOB) continue;
    while (Cursor.ValidBlobHandle(d.FieldNum, Record)) Cursor.FreeBlob(d.FieldNum, Record, false, false);
  }
}

// Gives up the BLOB values a failed write left in Record.
void CancelBlobs(TKSDBCursor& Cursor, uint8_t* Record) noexcept {
  try {
    Cursor.CancelAllBlobs(Record);
    DropBlobs(Cursor, Record);
  } catch (...) {
    // The write's own error is the one reported.
  }
}

// Whether records of From can be stored in To as they are: the same stored
// fields at the same places, none hidden (an INSERT leaves those out), no
// BLOB (whose blocks belong to the file) and no auto-increment value (which
// To hands out itself).
bool SameRecordLayout(TKSDBCursor& From, TKSDBCursor& To) {
  if (From.RecordSize() != To.RecordSize() || From.PhysicalFieldCount() != To.PhysicalFieldCount() ||
      From.BlobFieldCount() != 0 || To.BlobFieldCount() != 0 || To.HasAutoIncFields() ||
      From.HasExpressionFields() || To.HasExpressionFields()) {
    return false;
  }
  for (int32_t pos = 1; pos <= From.PhysicalFieldCount(); ++pos) {
    const TKSDBFieldDefinition& a = *From.GetPhysicalFieldDefinitionByPos(pos);
    const TKSDBFieldDefinition& b = *To.GetPhysicalFieldDefinitionByPos(pos);
    if (a.FieldNum != b.FieldNum || a.DataType != b.DataType || a.SubType != b.SubType ||
        a.DataSize != b.DataSize || a.DataDecimals != b.DataDecimals || a.Offset != b.Offset ||
        a.CharCase != b.CharCase || a.Compression != b.Compression || a.Hidden || b.Hidden) {
      return false;
    }
  }
  return true;
}

// Whether every index of To is the same index of From (same key fields,
// directions, case, uniqueness), in the same locale: records that From
// holds then keep every unique key of To unique.
bool SameIndexes(TKSDBCursor& From, TKSDBCursor& To) {
  if (From.IndexCount() != To.IndexCount() || From.LocaleID() != To.LocaleID()) return false;
  for (int32_t pos = 0; pos <= To.IndexCount(); ++pos) {
    const TKSDBIndexDefinition& a = From.GetIndexDefinition(pos);
    const TKSDBIndexDefinition& b = To.GetIndexDefinition(pos);
    if (a.KeyFieldCount != b.KeyFieldCount || a.KeyUnique != b.KeyUnique || a.KeyDescending != b.KeyDescending ||
        a.KeyCaseInsensitive != b.KeyCaseInsensitive || a.KeySize != b.KeySize) {
      return false;
    }
    for (int32_t k = 0; k < a.KeyFieldCount; ++k) {
      if (a.KeyFields[k] != b.KeyFields[k] || a.KeyDescendingFields[k] != b.KeyDescendingFields[k]) return false;
    }
  }
  return true;
}

// Appends made without refreshing the target cursor's record set after
// each (in the statement's own transaction, which a rollback takes back
// whole) bring it up to date once, at the end of the run, whatever the end.
struct TRefreshAtEnd {
  TKSDBCursor& C;
  ~TRefreshAtEnd() {
    try {
      C.ForceRefresh();
    } catch (...) {
      // The cursor's next read refreshes it.
    }
  }
};

}  // namespace

// ---------------------------------------------------------------------------
// The frame of a run over many records

class TKSDBChangeRun {
 public:
  explicit TKSDBChangeRun(TKSDBQueryManager& Query)
      : Q(Query),
        Target(*Query.MasterSourceTable()),
        Cursor(*Target.Cursor()),
        Database(*Target.FDatabaseManager),
        Own(!Database.InTransaction()) {
    Q.FRowsAffected = 0;
    if (!Own) return;
    if (!Q.FTransactionTables) Q.FTransactionTables = std::make_unique<std::vector<std::string>>();
    Q.FTransactionTables->assign(1, Target.FTableName);
    Database.StartTransaction(false, Q.FTransactionTables.get());
  }
  TKSDBChangeRun(const TKSDBChangeRun&) = delete;
  TKSDBChangeRun& operator=(const TKSDBChangeRun&) = delete;

  // One record changed; the interval rules.
  void Done() {
    ++Count;
    if (!Own) Q.FRowsAffected = Count;
    if (!Q.FCommitIntervalSet || Count % Q.FCommitInterval != 0) return;
    Database.CommitTransaction(Q.FCommitFlush, false, false);
    Cursor.SynchLastUpdateStamps();
    Committed = Count;
    Undo.clear();
    Q.FRowsAffected = Count;
  }
  void Finish() {
    if (Own) {
      Own = false;
      Database.CommitTransaction(Q.FCommitFlush, true, false);
    }
    Q.FRowsAffected = Count;
  }
  // Runs Body, which changes the records and says whether it went to the
  // end (false: the progress event stopped it).  A run that went to the end
  // is finished; one that was stopped or failed is taken back, and a
  // failure passes on.  Whether the run went to the end.
  bool Complete(const std::function<bool()>& Body) {
    try {
      if (Body()) {
        Finish();
        return true;
      }
    } catch (...) {
      TakeBack();
      throw;
    }
    TakeBack();
    return false;
  }
  // A failure or an abort: the run's uncommitted work is taken back.
  void TakeBack() {
    Q.FRowsAffected = Committed;
    if (Own) {
      Own = false;
      Database.RollbackTransaction(false);
      Cursor.ForceRefresh();
      return;
    }
    ApplyUndo();
  }
  // Whether the run keeps an undo list: only inside the caller's
  // transaction, whose changes no rollback of ours may touch.
  bool Undoing() const { return !Own && !Finished; }
  void Remember(TUndoItem Item) { Undo.push_back(std::move(Item)); }
  ~TKSDBChangeRun() {
    if (!Own) return;
    try {
      Database.RollbackTransaction(false);
    } catch (...) {
      // Only reached while another error passes on.
    }
  }

  TKSDBQueryManager& Q;
  TKSDBSourceTable& Target;
  TKSDBCursor& Cursor;
  TKSDBDatabaseManager& Database;
  bool Own;
  bool Finished = false;
  int32_t Count = 0, Committed = 0;
  std::vector<TUndoItem> Undo;

 private:
  void ApplyUndo();
};

void TKSDBChangeRun::ApplyUndo() {
  if (Undo.empty()) return;
  struct TRestore {
    TKSDBCursor& C;
    ~TRestore() {
      C.SetSuppressTriggers(false);
      C.SetSuppressRecordIDs(false);
    }
  } restore{Cursor};
  try {
    Cursor.SetSuppressTriggers(true);
    Cursor.DropFilter(0);
    Cursor.SelectIndex(KSDB_PHYSICAL_ORDER_POS);
    std::vector<uint8_t> record(Cursor.RecordSize(), 0);
    std::vector<uint8_t> value(std::max<size_t>(Cursor.RecordSize(), KSDB_MAX_KEY_SIZE) + 8, 0);
    auto blobOf = [](const TUndoItem& Item, uint16_t Field) -> const std::vector<uint8_t>* {
      for (const auto& b : Item.Blobs) {
        if (b.first == Field) return &b.second;
      }
      return nullptr;
    };
    for (auto item = Undo.rbegin(); item != Undo.rend(); ++item) {
      switch (item->Kind) {
        case TUndoItem::ukAppended:
          Cursor.SetCurrentRecord(item->RecordNumber);
          Cursor.GetCurrentRecord(record.data());
          Cursor.DeleteRecord(record.data(), false);
          break;
        case TUndoItem::ukModified: {
          Cursor.SetCurrentRecord(item->RecordNumber);
          Cursor.GetCurrentRecord(record.data());
          Cursor.GetCurrentRecord(record.data(), true);
          try {
            for (const auto& column : Q.FUpdateFields) {
              const TKSDBFieldDefinition& d = *Cursor.GetPhysicalFieldDefinitionByNumber(column->FFieldNum);
              if (d.DataType != KSDB_TYPE_BLOB) {
                CopyField(Cursor, d, item->Record.data(), record.data(), value);
              } else if (const std::vector<uint8_t>* bytes = blobOf(*item, d.FieldNum)) {
                KSDBWriteBlobValue(Cursor, d, record.data(), bytes->data(), static_cast<int32_t>(bytes->size()));
              } else {
                KSDBWriteBlobValue(Cursor, d, record.data(), nullptr, 0);
              }
            }
            Cursor.ModifyRecord(record.data(), true, false);
          } catch (...) {
            CancelBlobs(Cursor, record.data());
            Cursor.CancelRecord();
            throw;
          }
          DropBlobs(Cursor, record.data());
          break;
        }
        case TUndoItem::ukDeleted: {
          Cursor.InitRecord(record.data());
          try {
            for (int32_t pos = 1; pos <= Cursor.PhysicalFieldCount(); ++pos) {
              const TKSDBFieldDefinition& d = *Cursor.GetPhysicalFieldDefinitionByPos(pos);
              if (d.Hidden) continue;
              if (d.DataType != KSDB_TYPE_BLOB) {
                CopyField(Cursor, d, item->Record.data(), record.data(), value);
              } else if (const std::vector<uint8_t>* bytes = blobOf(*item, d.FieldNum)) {
                KSDBWriteBlobValue(Cursor, d, record.data(), bytes->data(), static_cast<int32_t>(bytes->size()));
              }
            }
            TKSDBCursor::PutRecordID(record.data(), TKSDBCursor::GetRecordID(item->Record.data()));
            Cursor.SetSuppressRecordIDs(true);
            Cursor.AppendRecord(record.data(), false, true, false, true);
            Cursor.SetSuppressRecordIDs(false);
          } catch (...) {
            CancelBlobs(Cursor, record.data());
            throw;
          }
          DropBlobs(Cursor, record.data());
          break;
        }
      }
    }
    Undo.clear();
  } catch (...) {
    // A table that cannot take its own records back is damaged: nothing
    // of the caller's transaction may be committed after a half undo.
    Undo.clear();
    try {
      Database.RollbackTransaction(false);
    } catch (...) {
      // The undo's error is the one to report.
    }
    throw;
  }
}

// ---------------------------------------------------------------------------
// Storing a value

void TKSDBQueryManager::StoreUpdateValue(const TKSDBUpdateField& Field, uint8_t* Record, const TKSDBExprToken& Node,
                                         const std::string& Literal) {
  TKSDBCursor& cursor = *MasterSourceTable()->Cursor();
  const TKSDBFieldDefinition& d = *cursor.GetPhysicalFieldDefinitionByNumber(Field.FFieldNum);
  if (d.DataType == KSDB_TYPE_BLOB) {
    if (Node.FIsNull) {
      // An INSERT leaves the column NULL; an UPDATE empties it.
      if (FQueryType == skUpdate) KSDBWriteBlobValue(cursor, d, Record, nullptr, 0);
      return;
    }
    if (Node.FDataType == KSDB_TYPE_STRING || (Node.FDataType == KSDB_TYPE_BLOB && Node.FSubType == KSDB_SUBTYPE_MEMO)) {
      // Text without its terminator.
      const std::string text = NodeText(Node);
      KSDBWriteBlobValue(cursor, d, Record, reinterpret_cast<const uint8_t*>(text.data()),
                         static_cast<int32_t>(text.size()));
      return;
    }
    KSDBWriteBlobValue(cursor, d, Record, Node.Value(), Node.FDataSize);
    return;
  }
  if (Node.FIsNull) {
    cursor.PutField(d.FieldNum, Record, nullptr);
    return;
  }
  // At most the longest column's bytes are taken; the conversion reads and
  // writes at least 513 bytes.
  alignas(8) uint8_t buffer[kKSDBConvertBufferSize + KSDB_MAX_KEY_SIZE + 16] = {};
  const int32_t size = std::min<int32_t>(std::max(Node.FDataSize, 0), kKSDBConvertBufferSize);
  if (size > 0 && Node.Value() != nullptr) std::memcpy(buffer, Node.Value(), static_cast<size_t>(size));
  if (Node.FDataType == KSDB_TYPE_STRING) buffer[kKSDBConvertBufferSize - 1] = 0;
  if (Node.FDataType != d.DataType &&
      !ConvertFieldValue(Node.FDataType, static_cast<uint16_t>(size), Node.FDataDecimals, d.DataType, d.DataSize,
                         d.DataDecimals, buffer)) {
    ExecuteError("Internal error: type mismatch between column " + d.FieldName + " and constant value " + Literal +
                 " in " + StatementWord(FQueryType) + " statement");
  }
  cursor.PutField(d.FieldNum, Record, buffer);
}

void TKSDBQueryManager::SetNoCursorChangeDetection(bool Value) {
  const TKSDBSourceTable& target = *MasterSourceTable();
  for (auto& table : FSourceTables) {
    if (table->Cursor() == nullptr) continue;
    if (table.get() == &target || (table->FDatabaseManager == target.FDatabaseManager &&
                                   KSDBCompareText(table->FTableName, target.FTableName) == 0)) {
      table->Cursor()->SetNoCursorChangeDetection(Value);
    }
  }
}

// ---------------------------------------------------------------------------
// Dispatch

void TKSDBQueryManager::ExecuteChange() {
  // A cursor without a filter keeps its record set until a filter is to be
  // built: a change by key candidates, an append, builds none.
  ResetExecution(true);
  RecheckParameters();
  if (FQueryType == skInsert && FSubQueries.empty()) {
    ExecuteInsertValues();
    FIsOpen = true;
    return;
  }
  switch (FQueryType) {
    case skInsert:
      RefreshSourceTables();
      RefreshExtraTables();
      ExecuteInsertSelect();
      break;
    // UPDATE and DELETE refresh their tables inside the read that finds
    // their rows.
    case skUpdate: ExecuteUpdate(); break;
    default: ExecuteDelete(); break;
  }
  FIsOpen = true;
}

// ---------------------------------------------------------------------------
// INSERT

void TKSDBQueryManager::ExecuteInsertValues() {
  FRowsAffected = 0;
  TKSDBSourceTable& target = *MasterSourceTable();
  TKSDBCursor& cursor = *target.Cursor();
  std::vector<uint8_t>& record = target.FCurRecordBuffer;
  record.assign(cursor.RecordSize(), 0);
  cursor.InitRecord(record.data());
  try {
    for (size_t i = 0; i < FUpdateFields.size(); ++i) {
      TKSDBExprToken* value = FUpdateValues[i]->FExpressionTokens.get();
      EvaluateExpressionTree(value, nullptr, static_cast<uint32_t>(FLocaleID), TKSDBFieldValueCallback{});
      StoreUpdateValue(*FUpdateFields[i], record.data(), *value, FUpdateValues[i]->FExpressionLiteral);
    }
    cursor.AppendRecord(record.data(), true, true, false, false);
  } catch (...) {
    // A value that failed before the append leaves no BLOB blocks behind.
    CancelBlobs(cursor, record.data());
    throw;
  }
  DropBlobs(cursor, record.data());
  FRowsAffected = 1;
}

bool TKSDBQueryManager::StreamsIntoInsert() const {
  // The rows come in the order the SELECT meets them and each goes in as it
  // is met: a result that must be ordered, grouped, made distinct, merged
  // or cut to its top rows is canned first, and so is one that reads the
  // target (whose own appends would feed it), carries BLOB values (whose
  // buffers belong to a stored result record) or runs sub-selects of its
  // own (whose progress would run ahead of the statement's).
  return FSubSelectType == stInsertSelect && !FLiveResult && !FIdentityOnly && !FOrderedResult &&
         !FGroupedResult && !FDistinctResult && !FHavingResult && FTopRows == -1 && FMergeQueries.empty() &&
         FMergeType == mtNone && FSubQueries.empty() && !FHasBlobFields && FResultCursor != nullptr &&
         FResultCursor->BlobFieldCount() == 0 && !ReadsChangeTarget();
}

TKSDBCursor* TKSDBQueryManager::TransferSource(TKSDBQueryManager& Select) {
  if (!Select.StreamsIntoInsert() || Select.FSourceTables.size() != 1 || Select.FJoinedResult ||
      Select.FWhereExpressionTokens || Select.FScanExpressionTokens || Select.FHasExpressions) {
    return nullptr;
  }
  TKSDBSourceTable& source = *Select.MasterSourceTable();
  TKSDBCursor* from = source.Cursor();
  TKSDBCursor& to = *MasterSourceTable()->Cursor();
  if (from == nullptr || from->IsRemote() || to.IsRemote() || !SameRecordLayout(*from, to) ||
      !SameIndexes(*from, to) || to.TotalRecordCount() != 0) {
    return nullptr;
  }
  // Every stored column of the target from the same column of the source,
  // in the tables' order.
  std::vector<const TKSDBResultField*> columns;
  for (const auto& f : Select.FResultFields) {
    if (!f->FIsHidden) columns.push_back(f.get());
  }
  if (columns.size() != FUpdateFields.size()) return nullptr;
  size_t i = 0;
  for (int32_t pos = 1; pos <= to.PhysicalFieldCount(); ++pos) {
    const TKSDBFieldDefinition& d = *to.GetPhysicalFieldDefinitionByPos(pos);
    if (d.Hidden) continue;
    if (i >= columns.size()) return nullptr;
    const TKSDBResultField& f = *columns[i];
    if (FUpdateFields[i]->FFieldNum != static_cast<int16_t>(d.FieldNum) || f.FIsExpression ||
        f.FIsAggregateExpression || f.FCalculationType != rcNone || f.FCountAll || f.FSourceTable != &source ||
        f.FFieldNum != static_cast<int32_t>(d.FieldNum)) {
      return nullptr;
    }
    ++i;
  }
  return i == columns.size() ? from : nullptr;
}

void TKSDBQueryManager::TransferRecords(TKSDBCursor& From) {
  TKSDBCursor& cursor = *MasterSourceTable()->Cursor();
  if (GeneratePlan()) {
    AddPlanLine("Insert Execution");
    AddPlanLine(std::string(16, '-'));
    AddPlanLine("");
    AddPlanLine("The records of the table " + FSubQueries.front()->MasterSourceTable()->FTableName +
                " will be copied as they are stored into the empty table " + MasterSourceTable()->FTableName +
                ", whose columns and indexes are the same");
    AddPlanLine("");
  }
  std::vector<uint8_t> record(cursor.RecordSize(), 0);
  int32_t n = 0;
  // The source is read as one read of its cursor, in record-number order.
  struct TRead {
    TKSDBCursor& C;
    ~TRead() {
      try {
        C.EndReadOperation();
      } catch (...) {
        // The run's own error is the one reported.
      }
    }
  } read{From};
  From.BeginReadOperation();
  From.DropFilter(0);
  From.SelectIndex(KSDB_PHYSICAL_ORDER_POS);
  TRunProgress progress{From.RecordCount(), std::max<uint16_t>(1, ProgressPercent())};
  TRefreshAtEnd refresh{cursor};
  TKSDBChangeRun run(*this);
  const bool completed = run.Complete([&] {
    From.SetToBegin();
    while (From.GetNextRecord(record.data()) == 0) {
      if (!StepProgress(progress, ++n)) break;
      // The source's indexes are the target's: its records keep every
      // unique key unique, and the target was empty.
      cursor.AppendRecord(record.data(), run.Undoing(), true, true, false);
      if (run.Undoing()) run.Remember({TUndoItem::ukAppended, cursor.PhysicalRecordNumber(), {}, {}});
      run.Done();
    }
    return !progress.Aborted;
  });
  if (!completed) return;
  ReportFinalProgress(progress.LastPercent);
}

void TKSDBQueryManager::ExecuteInsertSelect() {
  TKSDBQueryManager& select = *FSubQueries.front();
  TKSDBSourceTable& target = *MasterSourceTable();
  TKSDBCursor& cursor = *target.Cursor();
  std::vector<uint8_t> record(cursor.RecordSize(), 0);
  const TKSDBFieldValueCallback rowValue = select.ResultRowCallback();
  // One SELECT row (in the layout of the SELECT's result) into the target.
  auto append = [&](TKSDBChangeRun& Run, const uint8_t* Row) {
    cursor.InitRecord(record.data());
    try {
      for (size_t i = 0; i < FUpdateFields.size(); ++i) {
        TKSDBExprToken* value = FUpdateValues[i]->FExpressionTokens.get();
        EvaluateExpressionTree(value, Row, static_cast<uint32_t>(FLocaleID), rowValue);
        StoreUpdateValue(*FUpdateFields[i], record.data(), *value, FUpdateValues[i]->FExpressionLiteral);
      }
      // Inside the caller's transaction the cursor follows each append, as
      // the undo of the run's appends reads it.
      cursor.AppendRecord(record.data(), Run.Undoing(), true, false, false);
    } catch (...) {
      CancelBlobs(cursor, record.data());
      throw;
    }
    DropBlobs(cursor, record.data());
    if (Run.Undoing()) Run.Remember({TUndoItem::ukAppended, cursor.PhysicalRecordNumber(), {}, {}});
    Run.Done();
  };

  if (TKSDBCursor* from = TransferSource(select)) {
    TransferRecords(*from);
    return;
  }
  TRefreshAtEnd refresh{cursor};
  if (select.StreamsIntoInsert()) {
    // The SELECT's candidate loop drives the run: its progress (by the
    // source records read) is the statement's, and an abort there stops
    // the appends.
    struct TUnhook {
      TKSDBQueryManager& S;
      ~TUnhook() { S.FRowSink = nullptr; }
    } unhook{select};
    TKSDBChangeRun run(*this);
    select.FRowSink = [&](uint8_t* Row) {
      append(run, Row);
      return true;
    };
    run.Complete([&] {
      TKSDBCursor* unused = nullptr;
      return select.ExecuteQuery(unused);
    });
    return;
  }

  {
    // The statement's progress is that of its appends: the SELECT's own
    // run reports none, and nothing can stop it half-way.
    TKSDBAbortProgressEvent abort = std::move(FStatementManager->FOnAbortProgress);
    FStatementManager->FOnAbortProgress = nullptr;
    struct TRestore {
      TKSDBStatementManager& S;
      TKSDBAbortProgressEvent& E;
      ~TRestore() { S.FOnAbortProgress = std::move(E); }
    } restore{*FStatementManager, abort};
    TKSDBCursor* unused = nullptr;
    select.ExecuteQuery(unused);
  }
  TKSDBCursor& source = *select.FResultCursor;
  std::vector<uint8_t> row(source.RecordSize(), 0);
  TRunProgress progress{source.RecordCount(), std::max<uint16_t>(1, ProgressPercent())};
  int32_t n = 0;
  TKSDBChangeRun run(*this);
  const bool completed = run.Complete([&] {
    source.SetToBegin();
    while (source.GetNextRecord(row.data()) == 0) {
      if (!StepProgress(progress, ++n)) break;
      if (TKSDBCursor::GetRecordStatus(row.data()) == 1) continue;
      append(run, row.data());
      if (select.FHasBlobFields) source.FreeAllBlobs(true, true);
    }
    return !progress.Aborted;
  });
  if (!completed) return;
  ReportFinalProgress(progress.LastPercent);
}

// ---------------------------------------------------------------------------
// UPDATE and DELETE

namespace {

bool HasBlobColumn(TKSDBCursor& Cursor) {
  for (int32_t pos = 1; pos <= Cursor.PhysicalFieldCount(); ++pos) {
    if (Cursor.GetPhysicalFieldDefinitionByPos(pos)->DataType == KSDB_TYPE_BLOB) return true;
  }
  return false;
}

// One row that passed the WHERE clause: the target's physical record
// number and, when joined, the current records of the other source tables.
struct TQualifyingRow {
  int32_t RecordNumber = 0;
  std::vector<std::vector<uint8_t>> Others;
};

// The rows that pass the WHERE clause, read once before anything changes.
// A joined DELETE takes each target record once; a joined UPDATE applies
// the SET of every joined row.
std::vector<TQualifyingRow> QualifyingRows(TKSDBQueryManager& Q, TKSDBSourceTable& Target, bool Joined,
                                           bool EachRecordOnce, const std::function<bool()>& Passes) {
  std::vector<TQualifyingRow> rows;
  int32_t last = -1;
  for (bool have = Joined ? Target.FirstRecordRead(jtNone) : Target.FirstRecord(); have;
       have = Joined ? Target.NextRecordRead() : Target.NextRecord()) {
    if (!Passes()) continue;
    const int32_t number = Target.CurrentRecordNumber();
    if (EachRecordOnce && number == last) continue;
    last = number;
    TQualifyingRow row;
    row.RecordNumber = number;
    if (Joined) {
      for (size_t i = 1; i < Q.SourceTables().size(); ++i) row.Others.push_back(Q.SourceTables()[i]->FCurRecordBuffer);
    }
    rows.push_back(std::move(row));
  }
  if (EachRecordOnce && Joined) {
    std::stable_sort(rows.begin(), rows.end(),
                     [](const TQualifyingRow& a, const TQualifyingRow& b) { return a.RecordNumber < b.RecordNumber; });
    rows.erase(
        std::unique(rows.begin(), rows.end(),
                    [](const TQualifyingRow& a, const TQualifyingRow& b) { return a.RecordNumber == b.RecordNumber; }),
        rows.end());
  }
  return rows;
}

}  // namespace

void TKSDBQueryManager::ExecuteUpdate() {
  TKSDBSourceTable& target = *MasterSourceTable();
  TKSDBCursor& cursor = *target.Cursor();
  const bool joined = FJoinedResult && FSourceTables.size() > 1;
  // The rows are found as one read of the target, as a SELECT's are: one
  // read lock and one change check from the refresh to the last row, given
  // back before the changes.
  struct TRead {
    TKSDBSourceTable& Target;
    bool Held;
    bool Listed = false;
    void End() {
      if (!Held) return;
      Held = false;
      if (Listed) Target.EndCandidateBatch();
      Target.Cursor()->EndReadOperation();
    }
    ~TRead() {
      try {
        End();
      } catch (...) {
        // Only reached while another error passes on.
      }
    }
  } read{target, !cursor.IsRemote()};
  if (read.Held) cursor.BeginReadOperation();
  RefreshSourceTables();
  RefreshExtraTables();
  // The changed rows go by record number whichever way they are found, so
  // a target without BLOB columns takes its candidates as a SELECT over it
  // would, without a filter set up and torn down for each statement.
  const bool listed = !joined && !HasBlobColumn(cursor) && UseKeyCandidates();
  if (!listed) {
    DropPendingFilters();
    ApplyWhereClause(1);
    ApplySubSelectIndexConditions();
    if (joined && !FOrderByExistingIndex) OptimizeJoinOrder();
    ApplyWhereClause(0);
    if (GeneratePlan()) AddScanExpressionPlan();
  }
  bool constantsPass = true;
  for (TKSDBExprToken* tree : {FScanExpressionTokens.get(), FTempScanExpressionTokens.get()}) {
    if (tree != nullptr && !HasFieldReference(tree) && !ConditionTrue(tree)) constantsPass = false;
  }
  if (joined) {
    if (GeneratePlan()) WriteJoinExecutionPlan();
    for (auto& table : FSourceTables) table->BuildJoinFilters();
  }
  const bool isUpdate = FQueryType == skUpdate;
  std::vector<TQualifyingRow> rows;
  read.Listed = listed;
  if (constantsPass) {
    rows = QualifyingRows(*this, target, joined, !isUpdate, [this] { return ScanConditionsPass(); });
  }
  read.End();
  ReleaseSourceBlobs();
  if (joined) {
    for (auto& table : FSourceTables) table->ResetJoinFilters();
  }

  const int32_t total = static_cast<int32_t>(rows.size());
  TRunProgress progress{total, std::max<uint16_t>(1, ProgressPercent())};
  std::vector<uint8_t> record(cursor.RecordSize(), 0);
  struct TClear {
    TKSDBQueryManager& Q;
    ~TClear() { Q.SetNoCursorChangeDetection(false); }
  } clear{*this};
  SetNoCursorChangeDetection(true);
  TKSDBChangeRun run(*this);
  const bool completed = run.Complete([&] {
    // The changes go by record number: the filters and the index order
    // they would move are no longer walked.
    if (!listed || cursor.CursorFilters().FilterCount() > 0) cursor.DropFilter(0);
    cursor.SelectIndex(KSDB_PHYSICAL_ORDER_POS);
    for (int32_t i = 0; i < total; ++i) {
      if (!StepProgress(progress, i + 1)) break;
      const TQualifyingRow& row = rows[static_cast<size_t>(i)];
      // The other tables' rows as the join met them: the SET reads them
      // as they were before the statement changed anything.
      for (size_t t = 0; t < row.Others.size(); ++t) FSourceTables[t + 1]->FCurRecordBuffer = row.Others[t];
      cursor.SetCurrentRecord(row.RecordNumber);
      if (cursor.GetCurrentRecord(target.FCurRecordBuffer.data()) != 0 ||
          TKSDBCursor::GetRecordStatus(target.FCurRecordBuffer.data()) != 0) {
        continue;
      }
      TUndoItem undo{isUpdate ? TUndoItem::ukModified : TUndoItem::ukDeleted, row.RecordNumber, {}, {}};
      if (run.Undoing()) {
        undo.Record = target.FCurRecordBuffer;
        for (int32_t pos = 1; pos <= cursor.PhysicalFieldCount(); ++pos) {
          const TKSDBFieldDefinition& d = *cursor.GetPhysicalFieldDefinitionByPos(pos);
          if (d.DataType != KSDB_TYPE_BLOB || undo.Record[d.Offset] == 0) continue;
          bool changed = !isUpdate;
          for (const auto& column : FUpdateFields) changed = changed || column->FFieldNum == d.FieldNum;
          if (changed) undo.Blobs.emplace_back(d.FieldNum, KSDBReadBlobValue(cursor, d, undo.Record.data()));
        }
      }
      if (isUpdate) {
        record = target.FCurRecordBuffer;
        cursor.GetCurrentRecord(record.data(), true);
        try {
          for (size_t v = 0; v < FUpdateFields.size(); ++v) {
            TKSDBExprToken* value = FUpdateValues[v]->FExpressionTokens.get();
            EvaluateExpressionTree(value, nullptr, static_cast<uint32_t>(FLocaleID), SourceRowCallback());
            StoreUpdateValue(*FUpdateFields[v], record.data(), *value, FUpdateValues[v]->FExpressionLiteral);
          }
          cursor.ModifyRecord(record.data(), true, false);
        } catch (...) {
          CancelBlobs(cursor, record.data());
          try {
            cursor.CancelRecord();
          } catch (...) {
            // The change's own error is the one reported.
          }
          throw;
        }
        DropBlobs(cursor, record.data());
      } else {
        cursor.DeleteRecord(target.FCurRecordBuffer.data(), false);
      }
      ReleaseSourceBlobs();
      if (run.Undoing()) run.Remember(std::move(undo));
      run.Done();
    }
    return !progress.Aborted;
  });
  if (!completed) return;
  ReportFinalProgress(progress.LastPercent);
}

void TKSDBQueryManager::ExecuteDelete() { ExecuteUpdate(); }

}  // namespace ksdb
