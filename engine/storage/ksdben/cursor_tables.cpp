// The cursor's table maintenance: create, delete, rename, copy and empty a
// table, the header of a closed table, field mappings of result sets, and
// the events that maintenance reports through.
//
// A new table is made complete before it takes the place of anything: a
// table that exists already is replaced only after its successor is written
// in full under a temporary name, and its files stay behind under the backup
// extensions; a failure removes what was made and leaves the old table as it
// was.
#include <algorithm>
#include <cstring>

#include "engine/storage/ksdbcn/errors.h"
#include "engine/storage/ksdbcn/types.h"
#include "engine/storage/ksdben/blobfile.h"
#include "engine/storage/ksdben/blobops.h"
#include "engine/storage/ksdben/cursor.h"
#include "engine/storage/ksdben/engine_manager.h"
#include "engine/storage/ksdben/quietly.h"
#include "engine/storage/ksdben/table_maintenance.h"
#include "engine/storage/ksdben/table_manager.h"

namespace ksdb {

namespace {

std::string BareName(const std::string& name) {
  return TKSDBDatabaseManager::BareTableName(name, Engine().DataExtension());
}

std::string CutText(const std::string& text) {
  return text.size() > TKSDBFieldDefinition::kTextLength ? text.substr(0, TKSDBFieldDefinition::kTextLength)
                                                         : text;
}

// The name under which a table is made before it replaces Name.
std::string MakingName(TKSDBDatabaseManager& db) { return BareName(db.GetTempTableName()); }

// Puts the finished table Made in its place as Name: a replacement keeps
// the old files as backups.  Removes Made when that fails.
void PutInPlace(TKSDBDatabaseManager& db, const std::string& made, const std::string& name, bool replace) {
  try {
    if (replace)
      KSDBReplaceTable(db, name, made);
    else
      db.RenameTable(made, &db, name, false);
  } catch (...) {
    KSDBRemoveTableFiles(db, made);
    throw;
  }
}

}  // namespace

// --- Preconditions and events ------------------------------------------------------

void TKSDBCursor::CheckTransaction() {
  if ((!FResultSet || FSourceTable) && FDatabaseManager->InTransaction()) FDatabaseManager->CheckTransaction();
}

void TKSDBCursor::DoSteppedProgress(const std::string& Step, uint16_t PercentDone) {
  if (OnSteppedProgress) OnSteppedProgress(Step, PercentDone);
}

void TKSDBCursor::DoLog(const std::string& LogMessage) {
  if (OnLog) OnLog(LogMessage);
}

// --- Create --------------------------------------------------------------------------

void TKSDBCursor::CreateTable(const TKSDBTableDefinition& Definition, bool OverwriteExisting, bool LeaveOpen) {
  CheckTransaction();
  CheckExclusive();
  CheckNotReadOnly();
  TKSDBTableDefinition d = Definition;
  KSDBCheckTableDefinition(d, {GetProperTableName(), ProperDatabaseName()});
  // An alteration's new fields carry the numbers of the fields they
  // continue until its copy is done; it renumbers them itself.
  if (!FAlteringStructure) KSDBNumberFieldsByPosition(d.FieldDefinitions, d.NumberOfIndexes, d.IndexDefinitions);
  if (IsRemote()) RaiseRemote();
  const bool exists = FDatabaseManager->TableExists(FTableName, false, FTemporary);
  if (exists && !OverwriteExisting) RaiseError(KSDB_TABLEEXISTS);
  if (d.NewLastAutoIncID == -1) d.NewLastAutoIncID = 0;

  // The full-text parameters: the engine's defaults for what is not given.
  TKSDBLocaleStringList defaults;
  defaults.SetLocaleID(d.NewLocaleID);
  TKSDBTextCharSet spaceChars;
  TKSDBTextCharSet includeChars;
  Engine().GetDefaultTextIndexParams(&defaults, spaceChars, includeChars);
  std::vector<std::string> stopWords;
  if (d.NewTextIndexStopWords) {
    stopWords = *d.NewTextIndexStopWords;
  } else {
    for (int i = 0; i < defaults.Count(); ++i) stopWords.push_back(defaults.Get(i));
  }
  if (d.NewTextIndexSpaceChars != TKSDBTextCharSet{}) spaceChars = d.NewTextIndexSpaceChars;
  if (d.NewTextIndexIncludeChars != TKSDBTextCharSet{}) includeChars = d.NewTextIndexIncludeChars;

  const std::string made = exists ? MakingName(*FDatabaseManager) : FTableName;
  FTableManager = FDatabaseManager->CreateTable(made, d, FTemporary, true, FResultSet);
  FIsOpen = true;
  try {
    SetTextIndexParams(&stopWords, spaceChars, includeChars);
    if (!exists && LeaveOpen) {
      FIsOpen = false;
      OpenCursor(false, true);
      return;
    }
    CloseCursor(false);
  } catch (...) {
    Quietly([&] { CloseCursor(false); });
    KSDBRemoveTableFiles(*FDatabaseManager, made);
    throw;
  }
  if (exists) PutInPlace(*FDatabaseManager, made, FTableName, true);
  if (LeaveOpen) OpenCursor();
}

int32_t TKSDBCursor::GetMaxPageSize(const TKSDBTableDefinition& Definition) {
  return KSDBGetMaxPageSize(Definition.FieldDefinitions, Definition.NumberOfIndexes, Definition.IndexDefinitions);
}

// --- Headers ---------------------------------------------------------------------------

std::array<TKSDBIndexDefinition, KSDB_INDEX_SLOTS> TKSDBCursor::CurrentIndexDefinitions() const {
  TKSDBIndexFile& index = FTableManager->IndexFile();
  std::array<TKSDBIndexDefinition, KSDB_INDEX_SLOTS> definitions{};
  for (int32_t slot = 0; slot <= index.IndexCount(); ++slot) definitions[slot] = index.GetIndexDefinition(slot);
  definitions[KSDB_TEXT_INDEX_POS] = index.GetIndexDefinition(KSDB_TEXT_INDEX_POS);
  return definitions;
}

std::vector<std::string> TKSDBCursor::TextStopWordList() {
  const TKSDBLocaleStringList& list = GetTextStopWords();
  std::vector<std::string> words;
  for (int32_t i = 0; i < list.Count(); ++i) words.push_back(list.Get(i));
  return words;
}

void TKSDBCursor::PutTableOptions(TKSDBTableDefinition& Definition, const TKSDBDataHeader& Header) {
  Definition.NewLocaleID = Header.LocaleID;
  Definition.NewUserMajorVersion = Header.UserMajorVersion;
  Definition.NewUserMinorVersion = Header.UserMinorVersion;
  Definition.NewDescription = Header.Description;
  Definition.NewIndexPageSize = Header.IndexPageSize;
  Definition.NewBlobBlockSize = Header.BlobBlockSize;
  Definition.NewLastAutoIncID = Header.LastAutoIncID;
  Definition.NewTextIndexStopWords = TextStopWordList();
  Definition.NewTextIndexSpaceChars = GetTextSpaceChars();
  Definition.NewTextIndexIncludeChars = GetTextIncludeChars();
}

void TKSDBCursor::GetDataHeader(TKSDBDataHeader& Header, std::string& Password) {
  Password.clear();
  if (FIsOpen && FTableManager != nullptr) {
    FTableManager->GetDataHeader(Header);
    if (Header.Encrypted) {
      if (TKSDBPassword* found = SessionManager()->FindPasswordByDigest(Header.Digest.data()))
        Password = found->Password();
    }
    return;
  }
  if (IsRemote()) RaiseRemote();
  KSDBReadTableHeader(*FDatabaseManager, FTableName, GetProperTableName(), Header, Password);
}

void TKSDBCursor::GetIndexHeader(TKSDBIndexHeader& Header) const {
  if (FIsOpen && FTableManager != nullptr) FTableManager->GetIndexHeader(Header);
}

void TKSDBCursor::GetBlobHeader(TKSDBBlobHeader& Header) const {
  if (FIsOpen && FTableManager != nullptr) FTableManager->GetBlobHeader(Header);
}

bool TKSDBCursor::IndexExists(const std::string& NewName) const {
  return FTableManager != nullptr && FTableManager->IndexFile().IndexExists(NewName);
}

// --- Delete, rename, backup and restore ----------------------------------------------------

void TKSDBCursor::DeleteTable() {
  CheckTransaction();
  CheckNotOpen();
  TKSDBDataHeader header;
  std::string password;
  GetDataHeader(header, password);
  FDatabaseManager->DeleteTable(FTableName);
}

void TKSDBCursor::RenameTable(const std::string& NewTableName) {
  CheckTransaction();
  CheckNotOpen();
  TKSDBDataHeader header;
  std::string password;
  GetDataHeader(header, password);
  FDatabaseManager->RenameTable(FTableName, FDatabaseManager, NewTableName, false);
}

void TKSDBCursor::InternalBackupTable() { FDatabaseManager->RenameTable(FTableName, FDatabaseManager, FTableName, true); }

void TKSDBCursor::InternalRestoreTable(TKSDBDatabaseManager* ActualDatabaseManager,
                                       const std::string& ActualTableName) {
  FDatabaseManager->RenameTable(FTableName, ActualDatabaseManager, ActualTableName, false);
}

void TKSDBCursor::InternalBackupIndex(TKSDBDatabaseManager* TempDatabaseManager) {
  if (FTableManager != nullptr) FTableManager->InternalBackupIndex(TempDatabaseManager);
}

void TKSDBCursor::InternalRestoreIndex(TKSDBDatabaseManager* TempDatabaseManager, bool RemoveOnly,
                                       bool RemoveBackup) {
  if (FTableManager != nullptr) FTableManager->InternalRestoreIndex(TempDatabaseManager, RemoveOnly, RemoveBackup);
}

// --- Empty -------------------------------------------------------------------------------

void TKSDBCursor::EmptyTable() {
  ResolvePendingBegin();
  CheckTransaction();
  CheckExclusive();
  CheckNotReadOnly();
  if (IsRemote()) RaiseRemote();
  if (!FIsOpen || FTableManager == nullptr) RaiseError(KSDB_OSENOENT);
  // The parameters live in the index file, whose header is cleared.
  GetTextIndexParams();
  FTableManager->EmptyTable();
  // The record IDs kept for a table without the record-ID primary index
  // are all gone; new records must not be refused as holding them.
  FIndexNavigator->ForgetRecordIDs();
  FTextParamsDirty = true;
  RefreshRangeAndFilters();
  SetToBegin();
}

void TKSDBCursor::EmptyIndex() {
  if (FTableManager != nullptr) FTableManager->EmptyIndex();
}

// --- Field mappings of result sets ---------------------------------------------------------

void TKSDBCursor::PlaceExpressionFields() {
  // From the stored record on, so that a second mapping places them again
  // in the same spots.
  FRecordSize = PhysicalRecordSize();
  for (auto& f : FFieldDefinitions) {
    if (!f->ExpressionField) continue;
    f->Offset = FRecordSize;
    FRecordSize = static_cast<uint16_t>(FRecordSize + f->DataSize + 1);
    FHasExpressionFields = true;
  }
  for (auto* buffer : {&FCurrentRecord, &FLastRecord, &FScratchRecord, &FHashRecord})
    if (!buffer->empty()) buffer->resize(FRecordSize, 0);
}

void TKSDBCursor::SetFieldMapping(const std::vector<TKSDBFieldDefinition>& NewFieldDefinitions) {
  ResolvePendingBegin();
  std::vector<TKSDBFieldDefinition> checked = NewFieldDefinitions;
  KSDBCheckFieldDefinitions(checked, true, false, {GetProperTableName(), ProperDatabaseName()});
  FFieldDefinitions.clear();
  for (const TKSDBFieldDefinition& f : checked) FFieldDefinitions.push_back(std::make_unique<TKSDBFieldDefinition>(f));
  FFieldCount = static_cast<uint16_t>(FFieldDefinitions.size());
  PlaceExpressionFields();
}

void TKSDBCursor::SetDefaultFieldMapping() {
  ResolvePendingBegin();
  PlaceExpressionFields();
  const std::string origin = FDatabaseManager->Directory();
  for (auto& f : FFieldDefinitions) {
    f->FieldOrigin = CutText(FTableName + "." + f->FieldName);
    f->OriginFieldNum = f->FieldNum;
    f->FieldDatabaseOrigin = CutText(origin);
  }
}

// --- Copy --------------------------------------------------------------------------------

namespace {

// Copies the whole BLOB value of source field From (a position) of Record
// into field To of the target's new record Copy, through the BLOB
// operations of both cursors; the target's append writes it.
void CopyBlobValue(TKSDBCursor& source, int32_t from, uint8_t* record, TKSDBCursor& target, int32_t to,
                   uint8_t* copy) {
  int32_t size = 0;
  source.OpenBlob(from, record, KSDB_BLOB_READ, false, false, size);
  std::vector<uint8_t> value(static_cast<size_t>(size));
  int32_t got = 0;
  if (size > 0) source.GetBlob(from, record, 0, value.data(), size, got);
  source.FreeBlob(from, record, false, false);
  if (got != size) source.RaiseError(KSDB_MEMOCORRUPT, source.GetFieldDefinition(from)->FieldName);
  int32_t targetSize = 0;
  target.OpenBlob(to, copy, KSDB_BLOB_READWRITE, false, false, targetSize);
  if (size > 0) target.PutBlob(to, copy, 0, value.data(), size);
}

}  // namespace

void TKSDBCursor::CopyRecords(TKSDBCursor& Target, bool SendProgress) {
  Target.SetSuppressRecordIDs(true);
  Target.SetSuppressTriggers(true);
  Target.SelectIndex(KSDB_PHYSICAL_ORDER);
  // Source field position -> target position, hidden fields left out.
  struct TFieldCopy {
    int32_t FromPos, ToPos;
    const TKSDBFieldDefinition *From, *To;
  };
  std::vector<TFieldCopy> fields;
  int32_t targetPos = 0;
  for (int32_t pos = 1; pos <= FFieldCount; ++pos) {
    const TKSDBFieldDefinition* f = GetFieldDefinition(pos);
    if (f->Hidden) continue;
    ++targetPos;
    fields.push_back({pos, targetPos, f, Target.GetFieldDefinition(targetPos)});
  }
  // A record's hash is taken over its bytes: it carries over only to a copy
  // whose records are laid out as this table's are.
  bool sameLayout = Target.RecordSize() == FRecordSize && static_cast<int32_t>(fields.size()) == FFieldCount;
  for (const TFieldCopy& f : fields) {
    sameLayout = sameLayout && f.From->Offset == f.To->Offset && f.From->DataType == f.To->DataType &&
                 f.From->DataSize == f.To->DataSize;
  }
  const int32_t total = RecordCount();
  const uint16_t step = std::max<uint16_t>(FDatabaseManager->ProgressPercent(), 1);
  int32_t done = 0;
  int32_t reported = 0;
  std::vector<uint8_t> record(FRecordSize);
  std::vector<uint8_t> copy(Target.RecordSize());
  SetToBegin();
  while (GetNextRecord(record.data()) == 0) {
    Target.InitRecord(copy.data());
    for (const TFieldCopy& f : fields) {
      const uint8_t* value = record.data() + f.From->Offset;
      uint8_t* target = copy.data() + f.To->Offset;
      if (value[0] == 0) {
        if (f.To->DataType != KSDB_TYPE_BLOB) std::memset(target, 0, static_cast<size_t>(f.To->DataSize) + 1);
      } else if (f.From->DataType == KSDB_TYPE_BLOB) {
        CopyBlobValue(*this, f.FromPos, record.data(), Target, f.ToPos, copy.data());
      } else {
        std::memcpy(target, value, static_cast<size_t>(std::min(f.From->DataSize, f.To->DataSize)) + 1);
      }
    }
    PutRecordID(copy.data(), GetRecordID(record.data()));
    if (sameLayout) PutRecordHash(copy.data(), GetRecordHash(record.data()));
    Target.AppendRecord(copy.data(), false, !sameLayout, true, true, false);
    for (const TFieldCopy& f : fields) {
      if (f.To->DataType == KSDB_TYPE_BLOB && Target.ValidBlobHandle(f.ToPos, copy.data()))
        Target.FreeBlob(f.ToPos, copy.data(), false, false);
    }
    FreeAllBlobs(false, true);
    ++done;
    if (SendProgress && total > 0) {
      const auto percent = static_cast<int32_t>(static_cast<int64_t>(done) * 100 / total);
      if (percent >= reported + step) {
        reported = percent;
        DoProgress(static_cast<uint16_t>(percent));
      }
    }
  }
  if (SendProgress && reported != 100) DoProgress(100);
  Target.SetLastAutoIncID(LastAutoIncID());
  Target.SetLastRecordID(LastRecordID());
}

void TKSDBCursor::CopyTable(const std::string& NewDatabaseName, const std::string& NewTableName, bool CopyIndexes,
                            bool SendProgress, bool CopyData) {
  CheckTransaction();
  if (IsRemote()) RaiseRemote();
  // A closed cursor is opened for the copy and closed again.
  const bool wasOpen = FIsOpen;
  if (!wasOpen) OpenCursor();
  struct TCloseAgain {
    TKSDBCursor& C;
    bool Close;
    ~TCloseAgain() {
      if (Close) Quietly([&] { C.CloseCursor(); });
    }
  } closeAgain{*this, !wasOpen};

  // Held for the whole copy: no other process changes the source meanwhile.
  ReadLockTable();
  struct TUnlock {
    TKSDBCursor& C;
    ~TUnlock() {
      Quietly([&] { C.ReadUnlockTable(); });
    }
  } unlock{*this};
  // The reads of the copy run inside this one operation, so that none of
  // them takes or lets go of the lock on its own.
  TOperationCheck whole(*this, true);

  TKSDBDatabaseManager* targetDb = KSDBOpenCopyDatabase(*FDatabaseManager, NewDatabaseName);
  struct TCloseDb {
    TKSDBDatabaseManager* Current;
    TKSDBDatabaseManager* Target;
    ~TCloseDb() {
      if (Target != Current) Quietly([&] { Target->SessionManager()->CloseDatabase(Target); });
    }
  } closeDb{FDatabaseManager, targetDb};

  // The definition of the copy, with this table's options.
  std::vector<TKSDBFieldDefinition> fields;
  for (int32_t pos = 1; pos <= FFieldCount; ++pos) fields.push_back(*GetFieldDefinition(pos));
  std::vector<std::string> leftOut;
  TKSDBTableDefinition d = KSDBCopyDefinition(fields, FTableManager->IndexFile().IndexCount(),
                                              CurrentIndexDefinitions(), CopyIndexes, &leftOut);
  for (const std::string& index : leftOut)
    DoLog("Index " + index + " of table " + GetProperTableName() + " is not copied: its key holds a hidden field");
  TKSDBDataHeader header;
  std::string password;
  GetDataHeader(header, password);
  PutTableOptions(d, header);
  d.NewEncrypted = header.Encrypted;
  d.NewPassword = password;

  // The copy is made in full under a name of its own and put in place only
  // then, so that a failure leaves an existing target as it was.
  const std::string targetName = BareName(NewTableName);
  const bool replace = targetDb->TableExists(targetName, false, false);
  const std::string made = MakingName(*targetDb);
  TKSDBCursor* target = TKSDBCursor::Create(targetDb);
  struct TFreeTarget {
    TKSDBCursor* C;
    ~TFreeTarget() { C->Destroy(); }
  } freeTarget{target};
  target->SetTableName(made);
  target->SetErrorTableName(GetProperTableName());
  target->SetExclusive(true);
  target->CreateTable(d, false, CopyData);
  try {
    if (CopyData) {
      CopyRecords(*target, SendProgress);
      target->CloseCursor(false);
    }
  } catch (...) {
    Quietly([&] { target->CloseCursor(false); });
    KSDBRemoveTableFiles(*targetDb, made);
    throw;
  }
  PutInPlace(*targetDb, made, targetName, replace);
}

}  // namespace ksdb
