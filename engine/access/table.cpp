// The table component.
#include "engine/access/table.h"

#include <type_traits>

#include "engine/access/database.h"
#include "engine/access/session.h"
#include "engine/storage/ksdben/engine_manager.h"
#include "engine/storage/ksdblb/text_files.h"
#include "engine/storage/ksdblb/text_strings.h"
#include "platform/runtime/sysutils.h"

namespace ksdb {

using namespace ks;

namespace {

// The database-use flags of the table operations that read the table, and
// of reading its field definitions.
constexpr int kTableUseFlag = 3;
constexpr int kFieldDefsUseFlag = 4;

// The ";"-separated names of an index's key fields, and of its descending
// ones into Desc.  Names come from the cursor's own field definitions: the
// platform's field definitions would open the dataset to be read.
std::string KeyFieldNames(TKSDBCursor& Cursor, const TKSDBIndexDefinition& Definition, std::string* Desc) {
  std::string fields;
  // The second bound keeps the loop inside the fixed key field arrays whatever count the
  // definition carries.
  for (int32_t k = 0; k < Definition.KeyFieldCount && k < KSDB_MAX_KEY_FIELDS; ++k) {
    const uint16_t number = Definition.KeyFields[static_cast<size_t>(k)];
    std::string name;
    // The record ID and record hash numbers are tested before the lookup, since they get fixed
    // names. A key on Name and the record ID gives "Name;RecordID".
    if (number == KSDB_RECORDID_FIELDNUM) {
      name = "RecordID";
    } else if (number == KSDB_RECORDHASH_FIELDNUM) {
      name = "RecordHash";
    } else if (const TKSDBFieldDefinition* d = Cursor.GetFieldDefinition(number)) {
      name = d->FieldName;
    }
    fields += (fields.empty() ? "" : ";") + name;
    // Desc is appended to, not cleared, so the caller passes an empty string for each index.
    if (Desc != nullptr && Definition.KeyDescendingFields[static_cast<size_t>(k)])
      *Desc += (Desc->empty() ? "" : ";") + name;
  }
  return fields;
}

std::string CharSetText(const TKSDBTextCharSet& Set) {
  std::string text;
  // The counter is an int because a uint8_t could never pass 255 and the loop would not end.
  // Character 0 is left out of the text.
  for (int c = 1; c <= 255; ++c)
    if (Set.Contains(static_cast<uint8_t>(c))) text += static_cast<char>(c);
  return text;
}

}  // namespace

TKSDBTable::TKSDBTable(TComponent* Owner)
    : TKSDBDBDataSet(Owner),
      FFieldDefs(std::make_unique<TKSDBFieldDefs>(this, this)),
      FIndexDefs(std::make_unique<TKSDBIndexDefs>(this, this)),
      FMasterLink(this) {
  // The link calls back into this table: a change of master sets the range anew, and a disabled
  // master cancels it.
  FMasterLink.OnMasterChange = [this](TMasterDataLink*) { MasterChanged(); };
  FMasterLink.OnMasterDisable = [this](TMasterDataLink*) { MasterDisabled(); };
}

TKSDBTable::~TKSDBTable() {
  Destroying();
  try {
    // Closing here, not in a base destructor, lets virtual calls made during the close still reach
    // this class's overrides.
    Close();
  } catch (...) {
    // Nobody is left to hear of a failed close.
  }
  // Detached after the close, so that a disable callback finds the table inactive and
  // MasterDisabled does nothing.
  FMasterLink.SetDataSource(nullptr);
}

void TKSDBTable::Loaded() { TKSDBDBDataSet::Loaded(); }

// ---------------------------------------------------------------------------
// Properties

void TKSDBTable::SetTableName(const std::string& Value) {
  // While loading, the name is stored as it stands: no slash conversion, no path split, no
  // inactive check and no change event.
  if (IsLoading()) {
    FTableName = Value;
    return;
  }
  // Converted before the comparison, so a name that differs only in its slashes counts as
  // unchanged and is accepted even on an open table.
  const std::string name = KSDBSlashesToBackslashes(Value);
  if (name == FTableName) return;
  CheckInactive();
  if (KSDBIsPathName(name)) {
    // The folder keeps its separator: "C:\data\orders" is cut at position 7 into the database name
    // "C:\data\" and the table name "orders".
    const size_t cut = name.find_last_of("/\\:");
    SetDatabaseName(name.substr(0, cut + 1));
    FTableName = name.substr(cut + 1);
  } else {
    FTableName = name;
  }
  // Comes after the new name is stored. DataEvent marks the field and index definitions as out of
  // date, so they are next read for the new table.
  DataEvent(dePropertyChange, 0);
}

void TKSDBTable::SetIndexFieldNames(const std::string& Value) {
  // Names and field lists share FIndexName, so clearing the field list while an index is chosen by
  // name must not drop that index.
  if (Value.empty() && !FFieldsIndex) return;
  SetIndex(Value, !Value.empty());
}

void TKSDBTable::SetIndex(const std::string& Value, bool FieldsIndex) {
  if (Active()) CheckBrowseMode();
  if (Value == FIndexName && FieldsIndex == FFieldsIndex) return;
  if (Active()) {
    // ResolvedIndexName reads both members, so they must hold the new choice before the switch. If
    // resolving or switching throws, both go back together and still describe the index in use.
    const bool savedFields = FFieldsIndex;
    const std::string savedName = FIndexName;
    FIndexName = Value;
    FFieldsIndex = FieldsIndex;
    try {
      SwitchToIndex(ResolvedIndexName());
    } catch (...) {
      FIndexName = savedName;
      FFieldsIndex = savedFields;
      throw;
    }
    // The link range is expressed in the index's key fields, so it has to be set again for the new
    // index before the records are fetched anew.
    MasterChanged();
    Resync(TResyncMode{});
    return;
  }
  FIndexName = Value;
  FFieldsIndex = FieldsIndex;
}

std::string TKSDBTable::ResolvedIndexName() {
  // An empty choice gives an empty name in either mode, and CreateCursor then sets no index. Only
  // a field list needs the index definitions; a plain index name is returned unchecked.
  if (!FFieldsIndex || FIndexName.empty()) return FFieldsIndex ? std::string() : FIndexName;
  return IndexDefs().FindIndexForFields(FIndexName)->Name();
}

void TKSDBTable::SetMasterSource(TDataSource* Value) {
  // Tested before the link is touched, so a refused source leaves the present one in place.
  if (Value != nullptr && IsLinkedTo(Value)) DatabaseError(dbconsts::SCircularDataLink);
  FMasterLink.SetDataSource(Value);
}

void TKSDBTable::SetExclusive(bool Value) {
  // Setting the present value again is accepted on an open table; only a real change needs it
  // closed.
  if (Value == FExclusive) return;
  CheckInactive();
  FExclusive = Value;
}

void TKSDBTable::SetReadOnly(bool Value) {
  if (Value == FReadOnly) return;
  CheckInactive();
  FReadOnly = Value;
}

TKSDBIndexDefs& TKSDBTable::IndexDefs() {
  // Every access goes through this check, which returns at once while the definitions are up to
  // date.
  UpdateIndexDefs();
  return *FIndexDefs;
}

void TKSDBTable::DataEvent(TDataEvent Event, intptr_t Info) {
  if (Event == dePropertyChange) {
    // The flags are cleared before the event is passed on, so whatever the base class notifies
    // already sees the definitions as stale.
    FFieldDefs->SetUpdated(false);
    FIndexDefs->SetUpdated(false);
  }
  TKSDBDBDataSet::DataEvent(Event, Info);
}

void TKSDBTable::InitFieldDefs() {
  if (FTableName.empty()) DatabaseError("Missing table name");
  WithOperationCursor(kFieldDefsUseFlag, ocOwnOrOpened, false, [&](TKSDBCursor& c, bool) {
    // While this is set, ClearFieldDefs and AddFieldDefFromEngine mirror their work into
    // FFieldDefs; outside this read they leave the table's own list alone. It must be reset on
    // failure too, or a later read by other means would alter that list.
    FAddingTableDef = true;
    try {
      InitFieldDefsFrom(c);
    } catch (...) {
      FAddingTableDef = false;
      throw;
    }
    FAddingTableDef = false;
  });
  // Reached only when the whole read succeeded, so a failed one is tried again.
  FFieldDefs->SetUpdated(true);
}

void TKSDBTable::AddFieldDefFromEngine(const TKSDBFieldDef& Definition) {
  TKSDBDBDataSet::AddFieldDefFromEngine(Definition);
  // A definition of unknown type still goes to the base class but is kept out of the table's own
  // list.
  if (FAddingTableDef && Definition.DataType() != ftUnknown) FFieldDefs->AddFieldDef()->Assign(Definition);
}

void TKSDBTable::ClearFieldDefs() {
  TKSDBDBDataSet::ClearFieldDefs();
  if (FAddingTableDef) FFieldDefs->Clear();
}

// ---------------------------------------------------------------------------
// Cursors

template <class Result>
Result TKSDBTable::WithCursor(bool Open, bool Exclusive, const std::function<Result(TKSDBCursor&)>& Action) {
  // An open table lends its own cursor, and Open and Exclusive are then ignored. An action that
  // asked for a closed cursor can therefore be handed an open one, which is why several of them
  // test IsOpen.
  if (FHandle != nullptr) return Action(*FHandle);
  // Remembers whether the flag was already set, so that a nested use does not clear it for the
  // outer one.
  const bool held = SetDatabaseUseFlag(kTableUseFlag, true);
  TKSDBCursor* cursor = nullptr;
  // Set up before the cursor is created, so the flag is given back even if creation throws. It
  // holds the pointer by reference to see the later assignment, and destroys the cursor before
  // letting go of the database.
  struct TRelease {
    TKSDBTable& Table;
    TKSDBCursor*& Cursor;
    bool Held;
    ~TRelease() {
      if (Cursor != nullptr) Cursor->Destroy();
      if (!Held) Table.SetDatabaseUseFlag(kTableUseFlag, false);
    }
  } release{*this, cursor, held};
  cursor = TKSDBCursor::Create(DBHandle());
  cursor->SetTableName(FTableName);
  cursor->SetExclusive(Exclusive);
  cursor->SetReadOnly(FReadOnly);
  if (Open) cursor->OpenCursor();
  // The result is built before the temporary cursor is destroyed, so an action must return values,
  // not references into the cursor.
  return Action(*cursor);
}

TKSDBCursor* TKSDBTable::CreateCursor() {
  if (FTableName.empty()) DatabaseError("Missing table name");
  // Forces the index definitions to be read again, so a field list is matched against the indexes
  // the table has now.
  FIndexDefs->SetUpdated(false);
  TKSDBCursor* cursor = TKSDBCursor::Create(DBHandle());
  try {
    cursor->SetTableName(FTableName);
    cursor->SetExclusive(FExclusive);
    cursor->SetReadOnly(FReadOnly);
    cursor->OpenCursor();
    // Field names resolve through the table's index definitions, which a
    // cursor of their own reads.
    const std::string index = ResolvedIndexName();
    if (!index.empty()) cursor->SetIndexName(index);
  } catch (...) {
    // Until it is returned the cursor belongs to this method, so a failed open or an unknown index
    // must destroy it here.
    cursor->Destroy();
    throw;
  }
  // The property takes over what the opened cursor reports, which may differ from what was asked
  // for.
  FReadOnly = cursor->ReadOnly();
  return cursor;
}

void TKSDBTable::AfterCursorOpened() {
  // A detail table starts out limited to the current master record. Unlike ApplyRange, this does
  // not move to the first record.
  if (FMasterLink.Active() && !FMasterLink.Fields().empty()) {
    SetMasterLinkRange(FMasterLink.Fields());
    ApplyCursorRange();
  }
}

void TKSDBTable::UpdateIndexDefs() {
  // This early exit also keeps ResolvedIndexName cheap, since it asks for the definitions on each
  // call.
  if (FIndexDefs->Updated()) return;
  if (FTableName.empty()) return;
  // A table still to be created has only the definitions given to it.
  if (!Active() && !Exists()) return;
  // The key fields are named from the cursor's own field definitions: the
  // platform's field definitions would open this dataset to be read.
  FIndexDefs->Clear();
  WithCursor<void>(true, false, [&](TKSDBCursor& c) {
    // The bound is inclusive because slot 0, the primary index, is not part of the count: an
    // IndexCount of 2 reads slots 0, 1 and 2.
    for (int32_t slot = 0; slot <= c.IndexCount(); ++slot) {
      const TKSDBIndexDefinition& d = c.GetIndexDefinition(slot);
      std::string desc;
      const std::string fields = KeyFieldNames(c, d, &desc);
      TIndexOptions options;
      if (slot == 0) options.Include(ixPrimary);
      if (d.KeyUnique) options.Include(ixUnique);
      if (d.KeyDescending) options.Include(ixDescending);
      if (d.KeyCaseInsensitive) options.Include(ixCaseInsensitive);
      FIndexDefs->Add(d.IndexName, fields, options, desc, static_cast<TIndexCompression>(d.KeyCompressionType),
                      d.NoKeyStatistics);
    }
  });
  // Set last, so a read that throws halfway leaves the list marked stale and the next access
  // rebuilds it.
  FIndexDefs->SetUpdated(true);
}

// ---------------------------------------------------------------------------
// Table properties

bool TKSDBTable::Exists() {
  if (Active()) return true;
  if (FTableName.empty()) return false;
  // The action ignores its cursor, which is never opened. WithCursor is used here to hold the
  // database in use while its handle is asked.
  return WithCursor<bool>(false, false, [&](TKSDBCursor&) { return DBHandle()->TableExists(FTableName, false, false); });
}

std::string TKSDBTable::FullTableName() {
  CheckActive();
  // A server's table is named by the server's database, which the client
  // has no folder for.
  if (Database()->Session() != nullptr && Database()->Session()->SessionType() == stRemote)
    return Database()->RemoteDatabase() + '\\' + FTableName;
  std::string folder = Database()->Directory();
  // Adds a separator only where one is lacking: "C:\data" and "orders" give "C:\data\orders". An
  // empty folder gives the bare table name.
  if (!folder.empty() && folder.back() != '\\' && folder.back() != '/') folder += '\\';
  return folder + FTableName;
}

int64_t TKSDBTable::TableSize() {
  CheckActive();
  return FHandle->TableSize();
}

int32_t TKSDBTable::PhysicalRecordCount() {
  CheckActive();
  return FHandle != nullptr ? FHandle->TotalRecordCount() : 0;
}

bool TKSDBTable::Ranged() { return FHandle != nullptr && FHandle->RangeInEffect(); }

int32_t TKSDBTable::LastAutoIncValue() {
  return WithCursor<int32_t>(false, false, [](TKSDBCursor& c) {
    // An open cursor answers directly; a closed one has the value read from the table's header, so
    // the table need not be opened. The page size, block size and locale follow the same pattern.
    if (c.IsOpen()) return c.LastAutoIncID();
    TKSDBDataHeader header;
    std::string password;
    c.GetDataHeader(header, password);
    return header.LastAutoIncID;
  });
}

std::string TKSDBTable::Description() {
  return WithCursor<std::string>(false, false, [](TKSDBCursor& c) { return c.Description(); });
}

bool TKSDBTable::Encrypted() {
  return WithCursor<bool>(false, false, [](TKSDBCursor& c) { return c.Encrypted(); });
}

int32_t TKSDBTable::IndexPageSize() {
  return WithCursor<int32_t>(false, false, [](TKSDBCursor& c) {
    if (c.IsOpen()) return c.IndexPageSize();
    TKSDBDataHeader header;
    std::string password;
    c.GetDataHeader(header, password);
    return static_cast<int32_t>(header.IndexPageSize);
  });
}

int32_t TKSDBTable::BlobBlockSize() {
  return WithCursor<int32_t>(false, false, [](TKSDBCursor& c) {
    if (c.IsOpen()) return c.BlobBlockSize();
    TKSDBDataHeader header;
    std::string password;
    c.GetDataHeader(header, password);
    return static_cast<int32_t>(header.BlobBlockSize);
  });
}

TKSDBDataHeader TKSDBTable::DataHeader() {
  return WithCursor<TKSDBDataHeader>(false, false, [](TKSDBCursor& c) {
    TKSDBDataHeader header;
    std::string password;
    // The header is fetched even when the cursor is open. The password that comes with it is
    // dropped here and does not reach the caller.
    c.GetDataHeader(header, password);
    return header;
  });
}

// Each of the version properties fetches the whole header again, so a caller that needs several
// does better to call DataHeader once.
std::string TKSDBTable::VersionNum() { return TKSDBEngineManager::VersionToStr(DataHeader().VersionNum); }

uint16_t TKSDBTable::UserMajorVersion() { return DataHeader().UserMajorVersion; }

uint16_t TKSDBTable::UserMinorVersion() { return DataHeader().UserMinorVersion; }

int32_t TKSDBTable::LocaleID() {
  return WithCursor<int32_t>(false, false, [](TKSDBCursor& c) {
    if (c.IsOpen()) return c.LocaleID();
    TKSDBDataHeader header;
    std::string password;
    c.GetDataHeader(header, password);
    return header.LocaleID;
  });
}

std::string TKSDBTable::Password() {
  return WithCursor<std::string>(false, false, [](TKSDBCursor& c) { return c.Password(); });
}

TDateTime TKSDBTable::LastUpdated() {
  return WithCursor<TDateTime>(false, false, [](TKSDBCursor& c) { return c.LastUpdated(); });
}

std::string TKSDBTable::TextIndexFields() {
  return WithCursor<std::string>(true, false, [](TKSDBCursor& c) {
    // The text index has a slot of its own, read like any other index; a null Desc skips the list
    // of descending fields.
    return KeyFieldNames(c, c.GetIndexDefinition(KSDB_TEXT_INDEX_POS), nullptr);
  });
}

const TStrings& TKSDBTable::TextIndexStopWords() {
  const std::vector<std::string> words =
      WithCursor<std::vector<std::string>>(true, false, [](TKSDBCursor& c) { return c.TextStopWordList(); });
  // The words are copied into a member so that the returned reference outlives the temporary
  // cursor. The next call refills the same list, so callers must not keep the reference across
  // calls.
  FTempStopWords.Clear();
  for (const std::string& w : words) FTempStopWords.Add(w);
  return FTempStopWords;
}

std::string TKSDBTable::TextIndexSpaceChars() {
  return WithCursor<std::string>(true, false, [](TKSDBCursor& c) { return CharSetText(c.GetTextSpaceChars()); });
}

std::string TKSDBTable::TextIndexIncludeChars() {
  return WithCursor<std::string>(true, false, [](TKSDBCursor& c) { return CharSetText(c.GetTextIncludeChars()); });
}

// ---------------------------------------------------------------------------
// Searches and ranges

void TKSDBTable::SetKey() { BeginKeyEdit(kiLookup, true); }
// Differs from SetKey only in the last argument, as the range edit calls do from their set calls.
void TKSDBTable::EditKey() { BeginKeyEdit(kiLookup, false); }
void TKSDBTable::SetRangeStart() { BeginKeyEdit(kiRangeStart, true); }
void TKSDBTable::SetRangeEnd() { BeginKeyEdit(kiRangeEnd, true); }
void TKSDBTable::EditRangeStart() { BeginKeyEdit(kiRangeStart, false); }
void TKSDBTable::EditRangeEnd() { BeginKeyEdit(kiRangeEnd, false); }

bool TKSDBTable::FindKey(const std::vector<Variant>& KeyValues) {
  CheckBrowseMode();
  // Fills the lookup buffer that GotoKey then reads, so the values replace any key prepared with
  // SetKey.
  SetKeyValues(kiLookup, KeyValues);
  return GotoKey();
}

void TKSDBTable::FindNearest(const std::vector<Variant>& KeyValues) {
  CheckBrowseMode();
  SetKeyValues(kiLookup, KeyValues);
  GotoNearest();
}

bool TKSDBTable::GotoKey() {
  CheckBrowseMode();
  // Called before the search, so it also runs when no record matches; DoAfterScroll runs only once
  // a match was found.
  DoBeforeScroll();
  CursorPosChanged();
  if (FHandle == nullptr) return false;
  const TKeyBuffer& key = GetKeyBuffer(kiLookup);
  if (!FHandle->Find(false, key.Record.data(), key.FieldCount, false, 0, nullptr)) return false;
  bool result = true;
  try {
    Resync(TResyncMode{rmExact, rmCenter}, dcPosition);
  } catch (const EKSDBEngineError& e) {
    // The record can be found and then be gone when the buffers are filled. That counts as not
    // found, while other engine errors go on to the caller.
    if (e.ErrorCode() != KSDB_NOCURRREC) throw;
    result = false;
  }
  DoAfterScroll();
  return result;
}

void TKSDBTable::GotoNearest() {
  CheckBrowseMode();
  CursorPosChanged();
  const TKeyBuffer& key = GetKeyBuffer(kiLookup);
  // The true argument asks for the nearest record where GotoKey passes false. The result is
  // ignored, and the resync leaves out rmExact, since an exact match is not required.
  FHandle->Find(false, key.Record.data(), key.FieldCount, true, 0, nullptr);
  Resync(TResyncMode{rmCenter}, dcPosition);
  DoAfterScroll();
}

void TKSDBTable::SetRange(const std::vector<Variant>& StartValues, const std::vector<Variant>& EndValues) {
  CheckBrowseMode();
  // Both ends are filled before the range is applied once, so the cursor never works with a new
  // start and an old end.
  SetKeyValues(kiRangeStart, StartValues);
  SetKeyValues(kiRangeEnd, EndValues);
  ApplyRange();
}

void TKSDBTable::ApplyRange() {
  CheckBrowseMode();
  // Moves to the first record only if the cursor took the range; otherwise the position stays.
  if (ApplyCursorRange()) FirstAfterChange();
}

void TKSDBTable::CancelRange() {
  CheckBrowseMode();
  // Puts the cursor on the current record before the range is lifted, so the resync keeps the
  // user's place in the wider set.
  UpdateCursorPos();
  if (ClearCursorRange()) Resync(TResyncMode{});
}

void TKSDBTable::MasterChanged() {
  // A link without fields sets no range, so one set by hand is left alone.
  if (!Active() || !FMasterLink.Active() || FMasterLink.Fields().empty()) return;
  CheckBrowseMode();
  SetMasterLinkRange(FMasterLink.Fields());
  ApplyRange();
}

void TKSDBTable::MasterDisabled() {
  if (Active()) CancelRange();
}

void TKSDBTable::DoOnNewRecord() {
  if (FMasterLink.Active() && !FMasterLink.Fields().empty()) {
    const std::vector<TField*>& master = FMasterLink.Fields();
    // Pairs master and index fields by position and stops at the shorter list: two master fields
    // and a three-field index fill the first two and leave the third.
    for (size_t i = 0; i < master.size() && static_cast<int>(i) < IndexFieldCount(); ++i) {
      IndexFields(static_cast<int>(i))->SetValue(master[i]->Value());
    }
  }
  // The base class runs last, so whatever it does for a new record finds the link values already
  // filled in.
  TKSDBDBDataSet::DoOnNewRecord();
}

void TKSDBTable::GetDetailLinkFields(std::vector<TField*>& MasterFields, std::vector<TField*>& DetailFields) {
  // Both lists are emptied first, so without a master or link fields the caller gets two empty
  // lists rather than old contents.
  MasterFields.clear();
  DetailFields.clear();
  if (FMasterLink.DataSet() == nullptr || FMasterLink.FieldNames().empty()) return;
  FMasterLink.DataSet()->GetFieldList(MasterFields, FMasterLink.FieldNames());
  TKSDBIndexDef* index = nullptr;
  TKSDBIndexDefs& defs = IndexDefs();
  // The index is looked for by name, then by field list. If neither is set, or the search finds
  // nothing, the loop below falls back to the primary index.
  if (!IndexName().empty()) index = defs.Find(IndexName());
  else if (!IndexFieldNames().empty()) index = defs.GetIndexForFields(IndexFieldNames(), false);
  for (int i = 0; index == nullptr && i < defs.Count(); ++i) {
    if (defs.Items(i)->Options().Contains(ixPrimary)) index = defs.Items(i);
  }
  if (index != nullptr) GetFieldList(DetailFields, index->Fields());
}

void TKSDBTable::GotoCurrent(TKSDBTable* Table) {
  CheckActive();
  CheckBrowseMode();
  Table->CheckBrowseMode();
  // Both names are compared without regard to case, and the table names are first brought to one
  // form with the data extension, so two spellings of the same table still match.
  const bool sameDatabase = ks::SameText(DatabaseName(), Table->DatabaseName());
  const std::string ext = KSDBGetEngineManager()->DataExtension();
  const bool sameTable = ks::SameText(KSDBExtractTableName(FTableName, ext) + ext,
                                      KSDBExtractTableName(Table->FTableName, ext) + ext);
  if (!sameDatabase || !sameTable) DatabaseError("Source and destination tables are incompatible");
  // The other table's cursor may stand away from its current record after filling buffers, so it
  // is repositioned before its place is copied.
  Table->UpdateCursorPos();
  FHandle->SetToCursor(*Table->Handle());
  DoBeforeScroll();
  Resync(TResyncMode{rmExact, rmCenter}, dcPosition);
  DoAfterScroll();
}

// ---------------------------------------------------------------------------
// Locks

bool TKSDBTable::LockTable() {
  CheckActive();
  // False means either that the lock was refused or that there is no cursor handle to ask.
  return FHandle != nullptr && FHandle->LockTable();
}

void TKSDBTable::UnlockTable() {
  CheckActive();
  if (FHandle != nullptr) FHandle->UnlockTable();
}

bool TKSDBTable::TableIsLocked() {
  CheckActive();
  return FHandle != nullptr && FHandle->TableIsLocked();
}

bool TKSDBTable::RecordIsLocked() {
  CheckActive();
  // The lock test concerns the record under the cursor, so the cursor is first brought to the
  // dataset's current record.
  UpdateCursorPos();
  return FHandle != nullptr && FHandle->RecordIsLocked();
}

bool TKSDBTable::LockSemaphore(int32_t Value) {
  CheckActive();
  return FHandle != nullptr && FHandle->LockSemaphore(Value);
}

bool TKSDBTable::UnlockSemaphore(int32_t Value) {
  CheckActive();
  return FHandle != nullptr && FHandle->UnlockSemaphore(Value);
}

}  // namespace ksdb
