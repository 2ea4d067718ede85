// The table component's table-level operations: creating and altering from
// the component's definitions, the index operations, emptying, deleting,
// renaming, copying and the maintenance runs.
#include <algorithm>
#include <optional>

#include "engine/access/operation_hooks.h"
#include "engine/access/table.h"
#include "engine/storage/ksdben/engine_error.h"
#include "platform/runtime/sysutils.h"

namespace ksdb {

using namespace ks;

namespace {

// The database-use flags of the operations: the index operations keep
// theirs apart from the others'.
constexpr int kTableFlag = 3;
constexpr int kIndexFlag = 5;

constexpr const char* SOnlyOnePrimary = "Only one primary index allowed per table";

// The cast keeps bytes above 127 in range where char is signed: byte 0xE9 would arrive as -23 and
// goes in as 233. An empty text includes nothing.
TKSDBTextCharSet CharSetOf(const std::string& Text) {
  TKSDBTextCharSet set;
  for (char c : Text) set.Include(static_cast<uint8_t>(c));
  return set;
}

// An index definition whose key fields name the given field numbers: the
// conversion resolves a name to its position among Names, which Numbers
// maps to the field number the engine knows the field by.
void IndexDefinitionOf(TKSDBIndexDefinition& Definition, const std::string& Name, const std::string& Fields,
                       TIndexOptions Options, const std::string& DescFields, TIndexCompression Compression,
                       bool NoKeyStatistics, const TKSDBFieldDefs& Names, const std::vector<int32_t>& Numbers) {
  KSDBIndexDefToDefinition(Definition, Name, Fields, Options, DescFields, Compression, NoKeyStatistics, Names);
  // Positions count from 1, hence the minus one. With Names A, B, C and Numbers 1, 4, 7, a key on
  // "C" comes out of the conversion as 3 and leaves here as 7. A value of 0 or one past the end of
  // Numbers is left as it is.
  for (int32_t k = 0; k < Definition.KeyFieldCount; ++k) {
    uint16_t& field = Definition.KeyFields[static_cast<size_t>(k)];
    if (field >= 1 && field <= Numbers.size()) field = static_cast<uint16_t>(Numbers[field - 1u]);
  }
}

}  // namespace

// Gives an operation its cursor and cleans up after it. The action runs at most once, before this
// returns, and an exception from it passes on to the caller after the release below has run. Own
// is true only for the dataset's open cursor, which tells the action that buffers and edit state
// need care.
void TKSDBTable::WithOperationCursor(int Flag, TOperationCursor Use, bool NotReadOnly,
                                     const std::function<void(TKSDBCursor&, bool)>& Action) {
  // Checked before the flag is touched, so a call refused because the table is open has nothing to
  // undo.
  if (Use == ocClosedExclusive) CheckInactive();
  // The answer decides the clean-up: when it is true the flag stays set on the way out, so an
  // operation run inside another with the same flag does not clear it under the outer one.
  const bool held = SetDatabaseUseFlag(Flag, true);
  TKSDBCursor* cursor = nullptr;
  // The destructor runs on normal return and on an exception alike, and frees the cursor before it
  // clears the flag. Cursor is a reference to the pointer because the cursor is created only
  // later. On the open-cursor path the pointer stays null, so the dataset's own handle is not
  // destroyed.
  struct TRelease {
    TKSDBTable& Table;
    TKSDBCursor*& Cursor;
    int Flag;
    bool Held;
    ~TRelease() {
      if (Cursor != nullptr) Cursor->Destroy();
      if (!Held) Table.SetDatabaseUseFlag(Flag, false);
    }
  } release{*this, cursor, Flag, held};
  // An open cursor is used as it stands: NotReadOnly and the exclusive choice affect temporary
  // cursors only.
  if (Use != ocClosedExclusive && FHandle != nullptr) {
    Action(*FHandle, true);
    return;
  }
  cursor = TKSDBCursor::Create(DBHandle());
  cursor->SetTableName(FTableName);
  cursor->SetExclusive(Use != ocOwnOrOpened);
  // CreateTable passes NotReadOnly as true, so that a component with ReadOnly set can still create
  // its table. The other operations keep the component's setting.
  cursor->SetReadOnly(NotReadOnly ? false : FReadOnly);
  // With ocClosedExclusive the action receives a cursor that has its name and modes set but is not
  // open.
  if (Use != ocClosedExclusive) cursor->OpenCursor();
  Action(*cursor, false);
}

// ---------------------------------------------------------------------------
// Creating and altering

void TKSDBTable::BuildTableDefinition(TKSDBTableDefinition& Definition, bool Renumber,
                                      const std::string& TextIndexFields) {
  TKSDBFieldDefs& fieldDefs = *FFieldDefs;
  // Sources are tried in order: the component's own definitions, then the dataset's data fields,
  // then the platform definitions. A fallback fills FFieldDefs itself, so the definitions remain
  // on the component after the call.
  if (fieldDefs.Count() == 0) {
    for (int i = 0; i < FieldCount(); ++i) {
      TField* f = Fields().Fields(i);
      // Calculated and lookup fields are not stored in the table, so they get no definition.
      if (f->FieldKind() != fkData) continue;
      fieldDefs.Add(f->FieldNo(), f->FieldName(), f->DataType(), static_cast<uint32_t>(f->Size()), f->Required);
    }
  }
  if (fieldDefs.Count() == 0) {
    const TFieldDefs& own = TDataSet::FieldDefs();
    for (int i = 0; i < own.Count(); ++i) fieldDefs.AddFieldDef()->Assign(*own.Items(i));
  }
  // The engine's limits, before anything is converted or a slot written.
  const auto raise = [&](uint16_t Code) {
    KSDBRaiseError(Code, {.DatabaseName = DatabaseName(), .TableName = FTableName});
  };
  if (fieldDefs.Count() > KSDB_MAX_FIELDS) raise(KSDB_FLDLIMIT);
  std::vector<const TKSDBIndexDef*> indexes;
  for (int i = 0; i < FIndexDefs->Count(); ++i) indexes.push_back(FIndexDefs->Items(i));
  const auto primaries = std::count_if(indexes.begin(), indexes.end(),
                                       [](const TKSDBIndexDef* d) { return d->Options().Contains(ixPrimary); });
  if (primaries > 1) DatabaseError(SOnlyOnePrimary);
  // The primary does not count against the limit. With a limit of 30, 31 definitions pass when one
  // of them is primary and are refused when none is.
  const int32_t secondaries = static_cast<int32_t>(indexes.size()) - (primaries > 0 ? 1 : 0);
  if (secondaries > KSDB_MAX_SECONDARY_INDEXES) raise(KSDB_INDEXLIMIT);

  // Field numbers: renumbered in order, or kept with the new fields (0)
  // numbered after the highest.
  std::vector<int32_t> numbers;
  // The highest number is found over the whole list before any new one is given out, so a new
  // field cannot take a number that a later definition holds. When numbers are kept, 3, 0, 5, 0
  // becomes 3, 6, 5, 7.
  int32_t highest = 0;
  for (int i = 0; i < fieldDefs.Count(); ++i) highest = std::max(highest, fieldDefs.Items(i)->FieldNo());
  // Names and numbers grow in step, one entry per field in the same order. IndexDefinitionOf
  // relies on that when it turns a name's position into a field number.
  TKSDBFieldDefs names(nullptr);
  Definition.FieldDefinitions.resize(static_cast<size_t>(fieldDefs.Count()));
  for (int i = 0; i < fieldDefs.Count(); ++i) {
    TKSDBFieldDef* d = fieldDefs.Items(i);
    int32_t number = Renumber ? i + 1 : d->FieldNo();
    if (number == 0) number = ++highest;
    // Creating writes the new numbers back, so the component's definitions agree with the table.
    // Altering leaves a new field at 0 here; AlterTable marks the definitions stale once it has
    // succeeded.
    if (Renumber) d->SetFieldNo(number);
    numbers.push_back(number);
    names.AddFieldDef()->SetName(d->Name());
    KSDBFieldDefToDefinition(Definition.FieldDefinitions[static_cast<size_t>(i)], d->Name(), d->DataType(),
                             d->Size(), d->Required(), d->DefaultValue, d->MinValue, d->MaxValue, d->Description,
                             d->CharCase, d->Compression, number);
  }

  // The primary index goes first; slot 0 stays zero-filled (the engine's
  // default primary index) when no definition is primary.
  std::stable_partition(indexes.begin(), indexes.end(),
                        [](const TKSDBIndexDef* d) { return d->Options().Contains(ixPrimary); });
  // A primary and two secondaries fill slots 0, 1 and 2; two secondaries alone fill 1 and 2. The
  // stable partition keeps the secondaries in the order they were defined.
  size_t slot = primaries > 0 ? 0 : 1;
  for (const TKSDBIndexDef* d : indexes) {
    IndexDefinitionOf(Definition.IndexDefinitions[slot++], d->Name(), d->Fields(), d->Options(), d->DescFields(),
                      d->Compression, d->NoKeyStatistics, names, numbers);
  }
  Definition.NumberOfIndexes = secondaries;
  // The text index has the last slot to itself and is not counted in NumberOfIndexes. It is
  // converted even when TextIndexFields is empty.
  IndexDefinitionOf(Definition.IndexDefinitions[KSDB_INDEX_SLOTS - 1], "Sys Text", TextIndexFields, {}, {},
                    icFull, false, names, numbers);
}

namespace {

void PutTableOptions(TKSDBTableDefinition& d, int32_t NewLocaleID, uint16_t NewUserMajorVersion,
                     uint16_t NewUserMinorVersion, bool NewEncrypted, const std::string& NewPassword,
                     const std::string& NewDescription, int32_t NewIndexPageSize, int32_t NewBlobBlockSize,
                     int32_t NewLastAutoIncValue, const std::vector<std::string>& NewTextIndexStopWords,
                     const std::string& NewTextIndexSpaceChars, const std::string& NewTextIndexIncludeChars) {
  d.NewLocaleID = NewLocaleID;
  d.NewUserMajorVersion = NewUserMajorVersion;
  d.NewUserMinorVersion = NewUserMinorVersion;
  d.NewEncrypted = NewEncrypted;
  d.NewPassword = NewPassword;
  d.NewDescription = NewDescription;
  d.NewIndexPageSize = NewIndexPageSize;
  d.NewBlobBlockSize = NewBlobBlockSize;
  d.NewLastAutoIncID = NewLastAutoIncValue;
  // No list: the engine's default words (on creating) or the table's own
  // (on altering).
  if (!NewTextIndexStopWords.empty()) d.NewTextIndexStopWords = NewTextIndexStopWords;
  // Unlike the stop words, the character sets are assigned in any case: an empty text replaces
  // whatever the definition held with an empty set.
  d.NewTextIndexSpaceChars = CharSetOf(NewTextIndexSpaceChars);
  d.NewTextIndexIncludeChars = CharSetOf(NewTextIndexIncludeChars);
}

}  // namespace

void TKSDBTable::CreateTable(int32_t NewLocaleID, uint16_t NewUserMajorVersion, uint16_t NewUserMinorVersion,
                             bool NewEncrypted, const std::string& NewPassword, const std::string& NewDescription,
                             int32_t NewIndexPageSize, int32_t NewBlobBlockSize, int32_t NewLastAutoIncValue,
                             const std::string& NewTextIndexFields,
                             const std::vector<std::string>& NewTextIndexStopWords,
                             const std::string& NewTextIndexSpaceChars,
                             const std::string& NewTextIndexIncludeChars) {
  // WithOperationCursor checks this too, but only after BuildTableDefinition has filled and
  // renumbered FieldDefs. Checking first leaves the definitions of an open table untouched.
  CheckInactive();
  TKSDBTableDefinition definition;
  BuildTableDefinition(definition, true, NewTextIndexFields);
  PutTableOptions(definition, NewLocaleID, NewUserMajorVersion, NewUserMinorVersion, NewEncrypted, NewPassword,
                  NewDescription, NewIndexPageSize, NewBlobBlockSize, NewLastAutoIncValue, NewTextIndexStopWords,
                  NewTextIndexSpaceChars, NewTextIndexIncludeChars);
  WithOperationCursor(kTableFlag, ocClosedExclusive, true,
                      [&](TKSDBCursor& c, bool) { c.CreateTable(definition, false, false); });
  // Reached only when the creation succeeded. The next IndexDefs call then reads the indexes back
  // from the new table.
  FIndexDefs->SetUpdated(false);
}

void TKSDBTable::AlterTable(int32_t NewLocaleID, uint16_t NewUserMajorVersion, uint16_t NewUserMinorVersion,
                            bool NewEncrypted, const std::string& NewPassword, const std::string& NewDescription,
                            int32_t NewIndexPageSize, int32_t NewBlobBlockSize, int32_t NewLastAutoIncValue,
                            const std::string& NewTextIndexFields,
                            const std::vector<std::string>& NewTextIndexStopWords,
                            const std::string& NewTextIndexSpaceChars, const std::string& NewTextIndexIncludeChars,
                            bool SuppressBackups) {
  CheckInactive();
  // Field definitions read from the table come with its indexes, which an
  // alteration given none of them would drop.
  if (FieldDefs().Updated() && !FIndexDefs->Updated()) UpdateIndexDefs();
  // Built only after the index definitions may have been read from the table, because
  // BuildTableDefinition copies FIndexDefs as it stands.
  TKSDBTableDefinition definition;
  BuildTableDefinition(definition, false, NewTextIndexFields);
  PutTableOptions(definition, NewLocaleID, NewUserMajorVersion, NewUserMinorVersion, NewEncrypted, NewPassword,
                  NewDescription, NewIndexPageSize, NewBlobBlockSize, NewLastAutoIncValue, NewTextIndexStopWords,
                  NewTextIndexSpaceChars, NewTextIndexIncludeChars);
  WithOperationCursor(kTableFlag, ocClosedExclusive, false, [&](TKSDBCursor& c, bool) {
    // The hooks object lives inside the action, so it is gone before WithOperationCursor destroys
    // the cursor it was built on. The other operations with events follow the same pattern.
    TCursorHooks hooks(c, this);
    const bool progress = hooks.Progress(OnAlterProgress);
    const bool dataLost = hooks.DataLost(OnDataLost);
    c.AlterTable(definition, SuppressBackups, progress, dataLost);
  });
  FieldDefs().SetUpdated(false);
  FIndexDefs->SetUpdated(false);
}

// ---------------------------------------------------------------------------
// Indexes

void TKSDBTable::AddIndex(const std::string& Name, const std::string& Fields, TIndexOptions Options,
                          const std::string& DescFields, TIndexCompression Compression, bool NoKeyStatistics) {
  // The names and numbers below must be those of the table. Its field numbers can differ from the
  // positions in the list, so both are collected.
  FFieldDefs->Update();
  TKSDBFieldDefs names(nullptr);
  std::vector<int32_t> numbers;
  for (int i = 0; i < FFieldDefs->Count(); ++i) {
    names.AddFieldDef()->SetName(FFieldDefs->Items(i)->Name());
    numbers.push_back(FFieldDefs->Items(i)->FieldNo());
  }
  // A descending index with no DescFields descends on its whole key: Fields "A;B" gives "A;B". If
  // DescFields says "B", only B descends.
  const std::string desc = Options.Contains(ixDescending) && DescFields.empty() ? Fields : DescFields;
  TKSDBIndexDefinition definition;
  IndexDefinitionOf(definition, Name, Fields, Options, desc, Compression, NoKeyStatistics, names, numbers);
  WithOperationCursor(kIndexFlag, ocOwnOrOpenedExclusive, false, [&](TKSDBCursor& c, bool Own) {
    // On the dataset's own cursor a pending edit is settled first, and the dataset is told that
    // the cursor's position can no longer be relied on. A temporary cursor has no dataset state
    // attached.
    if (Own) {
      CheckBrowseMode();
      CursorPosChanged();
    }
    TCursorHooks hooks(c, this);
    const bool progress = hooks.Progress(OnIndexProgress);
    const bool dataLost = hooks.DataLost(OnDataLost);
    if (Options.Contains(ixPrimary)) c.AddPrimaryIndex(definition, false, progress, dataLost);
    else c.AddSecondaryIndex(definition, false, progress, dataLost);
  });
  FIndexDefs->SetUpdated(false);
}

void TKSDBTable::DeleteIndex(const std::string& Name) {
  // Carries Own out of the action, because the index name is reset only after the deletion has
  // succeeded and the use flag has been released.
  bool own = false;
  WithOperationCursor(kIndexFlag, ocOwnOrOpenedExclusive, false, [&](TKSDBCursor& c, bool Own) {
    own = Own;
    if (Own) CheckBrowseMode();
    c.DeleteIndex(Name);
  });
  FIndexDefs->SetUpdated(false);
  // An open table must not stay on an index that has just gone. The comparison ignores case; a
  // table that was closed keeps its stored name.
  if (own && SameText(FIndexName, Name)) SetIndexName(std::string());
}

void TKSDBTable::DeleteAllIndexes() {
  bool own = false;
  WithOperationCursor(kIndexFlag, ocOwnOrOpenedExclusive, false, [&](TKSDBCursor& c, bool Own) {
    own = Own;
    if (Own) CheckBrowseMode();
    c.DeleteAllIndexes();
  });
  FIndexDefs->SetUpdated(false);
  // No name to compare here: whichever index an open table had chosen is dropped from the
  // component.
  if (own) SetIndexName(std::string());
}

void TKSDBTable::GetIndexNames(std::vector<std::string>& List) {
  TKSDBIndexDefs& defs = IndexDefs();
  // Cleared only after IndexDefs has returned, so a failed read leaves the caller's list as it
  // was.
  List.clear();
  for (int i = 0; i < defs.Count(); ++i) List.push_back(defs.Items(i)->Name());
}

// ---------------------------------------------------------------------------
// Whole-table operations

void TKSDBTable::EmptyTable() {
  WithOperationCursor(kTableFlag, ocOwnOrOpenedExclusive, false, [&](TKSDBCursor& c, bool Own) {
    // A temporary cursor means the dataset is closed, so there are no buffers to clear and no
    // controls to tell.
    if (!Own) {
      c.EmptyTable();
      return;
    }
    CheckBrowseMode();
    c.EmptyTable();
    // The buffers still hold records that no longer exist. They are cleared before the event, so
    // that listeners reading the dataset in response do not see them.
    ClearBuffers();
    DataEvent(deDataSetChange, dcRecords);
  });
}

void TKSDBTable::DeleteTable() {
  WithOperationCursor(kTableFlag, ocClosedExclusive, false, [](TKSDBCursor& c, bool) { c.DeleteTable(); });
  // The definitions describe indexes that went with the table, so they are marked stale.
  FIndexDefs->SetUpdated(false);
}

void TKSDBTable::RenameTable(const std::string& NewTableName) {
  // The component keeps naming the table by its old name, as the cursor
  // does.
  WithOperationCursor(kTableFlag, ocClosedExclusive, false,
                      [&](TKSDBCursor& c, bool) { c.RenameTable(NewTableName); });
}

void TKSDBTable::CopyTable(const std::string& NewDatabaseName, const std::string& NewTableName, bool CopyData) {
  WithOperationCursor(kTableFlag, ocOwnOrOpened, false, [&](TKSDBCursor& c, bool) {
    TCursorHooks hooks(c, this);
    const bool progress = hooks.Progress(OnCopyProgress);
    c.CopyTable(NewDatabaseName, NewTableName, true, progress, CopyData);
  });
}

void TKSDBTable::OptimizeTable(const std::string& OptimizeIndexName, bool SuppressBackups) {
  WithOperationCursor(kTableFlag, ocClosedExclusive, false, [&](TKSDBCursor& c, bool) {
    TCursorHooks hooks(c, this);
    const bool progress = hooks.Progress(OnOptimizeProgress);
    c.OptimizeTable(OptimizeIndexName, SuppressBackups, progress);
  });
}

bool TKSDBTable::VerifyTable() {
  bool result = false;
  WithOperationCursor(kTableFlag, ocClosedExclusive, false, [&](TKSDBCursor& c, bool) {
    TCursorHooks hooks(c, this);
    const bool progress = hooks.SteppedProgress(OnVerifyProgress);
    const bool log = hooks.Log(OnVerifyLog);
    // The same engine routine serves VerifyTable and RepairTable; the first argument, true here,
    // makes it check without repairing.
    result = c.RepairTable(true, false, progress, log, false, false);
  });
  return result;
}

bool TKSDBTable::RepairTable(bool ForceIndexRebuild) {
  bool result = false;
  WithOperationCursor(kTableFlag, ocClosedExclusive, false, [&](TKSDBCursor& c, bool) {
    {
      // The inner block ends the hooks before the second, quiet pass, so that pass runs without
      // them.
      TCursorHooks hooks(c, this);
      const bool progress = hooks.SteppedProgress(OnRepairProgress);
      const bool log = hooks.Log(OnRepairLog);
      // True here means nothing was wrong, and the second pass is skipped. False followed by a
      // clean check returns true; false followed by a failed check returns false.
      result = c.RepairTable(false, false, progress, log, ForceIndexRebuild, false);
    }
    // The engine answers whether it found anything wrong; the caller asks
    // whether the table is sound now.  A repair that mended all it found
    // leaves a table that verifies clean (checked quietly, without the
    // events).
    if (!result) result = c.RepairTable(true, false, false, false, false, false);
  });
  return result;
}

void TKSDBTable::UpgradeTable() {
  WithOperationCursor(kTableFlag, ocClosedExclusive, false, [&](TKSDBCursor& c, bool) {
    TCursorHooks hooks(c, this);
    const bool progress = hooks.SteppedProgress(OnUpgradeProgress);
    const bool log = hooks.Log(OnUpgradeLog);
    c.UpgradeTable(progress, log);
  });
}

}  // namespace ksdb
