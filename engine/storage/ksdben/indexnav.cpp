/*
 * Turns records into index keys and uses them to search, limit, count and maintain the B-trees of
 * one table. There is a slot for the primary and each secondary index, holding its key rules and a
 * tree built on first use; FIndexPos says which slot is selected, or that records are taken in
 * physical order. The slots are copied from the index file's definitions, so Rebuild must follow a
 * change to those. FKey and FOldKey are scratch buffers shared by the methods, and FKey also
 * carries the last search key from Find to RecordHasFoundKey.
 */
#include "engine/storage/ksdben/indexnav.h"

#include <algorithm>
#include <cstring>

#include "engine/storage/ksdbcn/types.h"
#include "engine/storage/ksdben/engine_error.h"
#include "engine/storage/ksdben/indexpage_codec.h"
#include "platform/runtime/sysutils.h"

namespace ksdb {

TKSDBIndexNavigator::TKSDBIndexNavigator(TKSDBDataFile* DataFile, TKSDBIndexFile* IndexFile, TKSDBCursor* Cursor,
                                         const uint8_t* CharMap, int32_t RecordLength)
    : FDataFile(DataFile), FIndexFile(IndexFile), FCursor(Cursor), FCharMap(CharMap), FRecordLength(RecordLength) {
  // The slots are loaded at once, so the index definitions and the field definitions must already
  // be in place.
  Rebuild();
}

TKSDBIndexNavigator::~TKSDBIndexNavigator() = default;

void TKSDBIndexNavigator::Raise(uint16_t Code, const std::string& IndexName) const {
  KSDBRaiseError(Code, {.DatabaseName = FIndexFile->ProperDatabaseName(),
                        .TableName = FIndexFile->TableName(),
                        .IndexName = IndexName});
}

// Throws away every slot with its tree and range. References obtained earlier from Tree, Keys,
// KeyProperties or Slot are dangling afterwards and must be fetched again.
void TKSDBIndexNavigator::Rebuild() {
  FSlots.clear();
  const int32_t count = FIndexFile->IndexCount();
  FSlots.reserve(static_cast<size_t>(count) + 1);
  for (int32_t pos = 0; pos <= count; ++pos) {
    // Each slot has its own allocation because its tree keeps pointers to the slot's Props and
    // Keys, which must not move.
    auto slot = std::make_unique<TSlot>();
    // The key properties are loaded (and checked) now; the tree waits.
    KSDBLoadKeyProperties(
        slot->Props, pos, FIndexFile->GetIndexDefinition(pos),
        [this](uint16_t n) -> const TKSDBFieldDefinition* { return FDataFile->GetFieldDefinitionByNumber(n); },
        FDataFile->LocaleID(), FCharMap, FIndexFile->TableName(), FRecordLength);
    slot->Position = pos;
    // The count as of now, which TreeOf needs if the tree is built only after records have come or
    // gone.
    slot->RecordCount = FDataFile->RecordCount();
    FSlots.push_back(std::move(slot));
  }
  // A selected position that no longer exists falls back to the primary index.
  if (FIndexPos != KSDB_PHYSICAL_ORDER && FIndexPos > count) FIndexPos = 0;
}

// Builds the slot's tree on first use, so an index that is never touched costs only its key
// properties.
TKSDBBTree& TKSDBIndexNavigator::TreeOf(const TSlot& Slot) const {
  if (Slot.Tree) return *Slot.Tree;
  auto tree = std::make_unique<TKSDBBTree>(FIndexFile, FCursor, &Slot.Props, &Slot.Keys);
  tree->SetIndexPos(Slot.Position);
  // Its range starts where a tree built with the slot would have had it.
  const int32_t loaded = Slot.RecordCount;
  // The count is swapped around ClearRange: with 100 records at Rebuild and 103 now, the range is
  // set from 100, while later questions to the tree get the live 103.
  tree->TotalRecordCount = [loaded] { return loaded; };
  tree->ClearRange();
  tree->TotalRecordCount = [this] { return FDataFile->RecordCount(); };
  // Stored only when complete; an error before this point leaves the slot without a tree and the
  // next call builds one.
  Slot.Tree = std::move(tree);
  return *Slot.Tree;
}

TKSDBIndexNavigator::TSlot& TKSDBIndexNavigator::Slot(int32_t IndexPos) {
  // Slots run from 0 to IndexCount. Physical order is no slot, which is why callers test for it
  // first.
  if (IndexPos < 0 || IndexPos >= static_cast<int32_t>(FSlots.size())) {
    KSDBRaiseError(KSDB_INDEXCORRUPT,
                   {.DatabaseName = FIndexFile->ProperDatabaseName(), .TableName = FIndexFile->TableName()});
  }
  return *FSlots[static_cast<size_t>(IndexPos)];
}

// Sized once for the largest key, so the buffer does not move between calls and serves every
// index.
uint8_t* TKSDBIndexNavigator::KeyBuffer(std::vector<uint8_t>& Key) {
  if (Key.empty()) Key.resize(KSDB_MAX_KEY_SIZE);
  return Key.data();
}

uint8_t* TKSDBIndexNavigator::ClearedKey(std::vector<uint8_t>& Key, int32_t Size) {
  uint8_t* key = KeyBuffer(Key);
  // Only the first Size bytes are zeroed; what lies beyond them may be left from a longer key of
  // another index. The clamp keeps the fill inside the buffer.
  std::memset(key, 0, static_cast<size_t>(std::clamp<int32_t>(Size, 0, KSDB_MAX_KEY_SIZE)));
  return key;
}

const TKSDBIndexNavigator::TSlot& TKSDBIndexNavigator::Slot(int32_t IndexPos) const {
  return const_cast<TKSDBIndexNavigator*>(this)->Slot(IndexPos);
}

TKSDBBTree& TKSDBIndexNavigator::Tree() { return TreeOf(Slot(FIndexPos)); }
const TKSDBIndexKeys& TKSDBIndexNavigator::Keys() const { return Slot(FIndexPos).Keys; }
const TKSDBKeyProperties& TKSDBIndexNavigator::KeyProperties() const { return Slot(FIndexPos).Props; }
TKSDBBTree& TKSDBIndexNavigator::TreeAt(int32_t IndexPos) { return TreeOf(Slot(IndexPos)); }
const TKSDBIndexKeys& TKSDBIndexNavigator::KeysAt(int32_t IndexPos) const { return Slot(IndexPos).Keys; }
const TKSDBKeyProperties& TKSDBIndexNavigator::KeyPropertiesAt(int32_t IndexPos) const {
  return Slot(IndexPos).Props;
}

const std::string& TKSDBIndexNavigator::IndexName() const {
  if (PhysicalOrder()) return FNoName;
  return FIndexFile->GetIndexDefinition(FIndexPos).IndexName;
}

// Changes the selection alone. SetIndexPos and SetIndexName put the clearing and the counting of
// the range around it.
void TKSDBIndexNavigator::SelectIndex(int32_t IndexPos) {
  if (IndexPos == FIndexPos) return;
  if (IndexPos != KSDB_PHYSICAL_ORDER) Slot(IndexPos);  // refuses a slot that does not exist
  FIndexPos = IndexPos;
}

void TKSDBIndexNavigator::SetIndexName(const std::string& Value) {
  // Naming the selected index again keeps its range. In physical order the shortcut is not taken,
  // because IndexName then answers FNoName and not the name of an index.
  if (!PhysicalOrder() && ks::SameText(Value, IndexName())) return;
  for (int32_t pos = 0; pos <= FIndexFile->IndexCount(); ++pos) {
    if (ks::SameText(FIndexFile->GetIndexDefinition(pos).IndexName, Value)) {
      // The range is cleared while the old index is still selected, and the counting comes after
      // the switch, since both work on whatever tree is current. An unknown name reaches the raise
      // below with selection and range untouched.
      ClearRange();
      SelectIndex(pos);
      RefreshRange();
      return;
    }
  }
  Raise(KSDB_INVALIDINDEXNAME, Value);
}

void TKSDBIndexNavigator::SetIndexPos(int32_t Value) {
  if (Value == FIndexPos) return;
  ClearRange();
  SelectIndex(Value);
  RefreshRange();
}

void TKSDBIndexNavigator::ClearRange() {
  if (!PhysicalOrder()) Tree().ClearRange();
}

void TKSDBIndexNavigator::RefreshRange() {
  if (!PhysicalOrder()) Tree().CalcRangeSequenceNumbers();
}

// Tells whether only the leading part of the key is to be compared. For a unique key of three
// fields, counts 1 and 2 are prefixes, while 0 and 3 without a partial length mean the whole key.
// A non-unique key is always searched by prefix, and a count of 0 is then rewritten to all its
// fields, so callers must use FieldCount as it comes back.
bool TKSDBIndexNavigator::PrefixSearch(int32_t& FieldCount, int32_t PartialLength) const {
  const TKSDBKeyProperties& p = KeyProperties();
  const bool prefix = (FieldCount >= 1 && FieldCount <= p.FKeyFieldCount - 1) || !p.FKeyUnique ||
                      (FieldCount == 0 && PartialLength != 0);
  if (!p.FKeyUnique && FieldCount == 0 && PartialLength == 0) FieldCount = p.FKeyFieldCount;
  return prefix;
}

void TKSDBIndexNavigator::SetRange(bool KeysProvided, const uint8_t* BeginBuffer, int32_t BeginFieldCount,
                                   const uint8_t* EndBuffer, int32_t EndFieldCount) {
  TKSDBBTree& tree = Tree();
  const TKSDBIndexKeys& keys = Keys();
  const TKSDBKeyProperties& p = KeyProperties();
  // Both ends are needed at the same time, so they get buffers of their own; the zeros are already
  // the lowest key for an open beginning.
  std::vector<uint8_t> begin(KSDB_MAX_KEY_SIZE, 0), end(KSDB_MAX_KEY_SIZE, 0);
  auto build = [&](const uint8_t* buffer, int32_t count, std::vector<uint8_t>& key, bool high) {
    // A side without a key is open: the lowest key begins, the highest ends.
    if (buffer == nullptr) {
      if (high) keys.FillHighKeyFrom(key.data(), 0);
      return;
    }
    // A ready-made key must supply the full FKeySize bytes, even when only its first fields count.
    if (KeysProvided) std::memcpy(key.data(), buffer, p.FKeySize);
    else keys.GetKeyValues(buffer, key.data());
    // With one of three fields given, the bytes after that field are filled low in the beginning
    // and high in the end, so every key sharing the field lies in between. A non-unique key is
    // filled behind its last field as well. A complete unique key is used as it is.
    if ((count >= 1 && count <= p.FKeyFieldCount - 1) || !p.FKeyUnique) {
      const int32_t fields = count == 0 ? p.FKeyFieldCount : count;
      const int32_t length = keys.CompareLength(fields);
      if (high) keys.FillHighKeyFrom(key.data(), length);
      else keys.FillLowKeyFrom(key.data(), length);
    }
  };
  build(BeginBuffer, BeginFieldCount, begin, false);
  build(EndBuffer, EndFieldCount, end, true);
  // The sequence numbers are worked out from the keys, so the keys have to be set first.
  tree.SetRangeKeys(begin.data(), end.data());
  tree.CalcRangeSequenceNumbers();
}

void TKSDBIndexNavigator::ResetRange() {
  ClearRange();
  RefreshRange();
}

int32_t TKSDBIndexNavigator::RecordCount() const {
  if (PhysicalOrder()) return FDataFile->RecordCount();
  return TreeOf(Slot(FIndexPos)).RecordCount();
}

int32_t TKSDBIndexNavigator::RecordNumber() const {
  // There is no tree position to report in physical order, and 0 is no record's number, as those
  // start at 1.
  if (PhysicalOrder()) return 0;
  return TreeOf(Slot(FIndexPos)).RecordNumber();
}

bool TKSDBIndexNavigator::Find(bool KeyProvided, const uint8_t* Buffer, int32_t SearchFieldCount, bool IsSoftSeek,
                               int32_t PartialLength) {
  // Without a buffer nothing is searched; the position and the last search key stay as they were.
  if (Buffer == nullptr) return false;
  TKSDBBTree& tree = Tree();
  const TKSDBIndexKeys& keys = Keys();
  const int32_t size = KeyProperties().FKeySize;
  // The key stays in FKey after the return, where RecordHasFoundKey expects it.
  uint8_t* key = ClearedKey(FKey, size);
  if (KeyProvided) std::memcpy(key, Buffer, size);
  else keys.GetKeyValues(Buffer, key);
  int32_t fields = SearchFieldCount;
  int32_t length = 0;
  bool found;
  if (PrefixSearch(fields, PartialLength)) {
    length = keys.CompareLength(fields, PartialLength);
    // With the rest filled low, the seek aims at the first key that has the prefix. It may land on
    // a key beyond it, so the leading bytes are compared before the key counts as found.
    keys.FillLowKeyFrom(key, length);
    tree.SeekKey(key, true);
    found = tree.RecordCount() > 0 && tree.HasCurrentKey() &&
            keys.CompareKeyBuffers(tree.CurrentKey(), key, length) == 0;
  } else {
    found = tree.SeekKey(key, IsSoftSeek);
  }
  // A seek past the last key leaves the tree at its end; the last key is made current instead. In
  // a tree that is at its beginning and end at once there is no key to go to.
  if (tree.EOF_() && !tree.BOF()) tree.SetToLast();
  // The move to the last key may have changed the current key, so an exact search compares once
  // more; a soft one keeps its answer.
  if (found && !IsSoftSeek) {
    found = tree.HasCurrentKey() &&
            keys.CompareKeyBuffers(tree.CurrentKey(), key, length > 0 ? length : size) == 0;
  }
  return found;
}

// Tests whether a record still has the key of the last Find, without moving the tree. The field
// count and partial length must be those of that Find, and no call that builds a key in FKey, such
// as ExactFind, CompareFind or the insert and delete methods, may come between.
bool TKSDBIndexNavigator::RecordHasFoundKey(const uint8_t* Record, int32_t SearchFieldCount, int32_t PartialLength) {
  const TKSDBIndexKeys& keys = Keys();
  const int32_t size = KeyProperties().FKeySize;
  int32_t fields = SearchFieldCount;
  const int32_t length = PrefixSearch(fields, PartialLength) ? keys.CompareLength(fields, PartialLength) : size;
  // FOldKey is scratch between calls (the unique-key check's old keys).
  uint8_t* key = ClearedKey(FOldKey, size);
  keys.GetKeyValues(Record, key);
  return keys.CompareKeyBuffers(key, KeyBuffer(FKey), length > 0 ? length : size) == 0;
}

// Seeks the whole key of the record in the buffer, with no prefix and no move to the last key on a
// miss.
bool TKSDBIndexNavigator::ExactFind(const uint8_t* Buffer) {
  if (Buffer == nullptr) return false;
  uint8_t* key = ClearedKey(FKey, KeyProperties().FKeySize);
  Keys().GetKeyValues(Buffer, key);
  return Tree().SeekExactKey(key);
}

bool TKSDBIndexNavigator::CompareFind(const uint8_t* Buffer, int32_t SearchFieldCount) {
  if (Buffer == nullptr) return false;
  TKSDBBTree& tree = Tree();
  const TKSDBIndexKeys& keys = Keys();
  uint8_t* key = ClearedKey(FKey, KeyProperties().FKeySize);
  keys.GetKeyValues(Buffer, key);
  bool result;
  if (SearchFieldCount >= 1 && SearchFieldCount <= KeyProperties().FKeyFieldCount - 1) {
    const int32_t length = keys.CompareLength(SearchFieldCount);
    keys.FillLowKeyFrom(key, length);
    tree.SeekKey(key, true);
    // Here a current key whose leading bytes are lower than the search key also counts, where Find
    // asks for equality.
    result = tree.RecordCount() > 0 && tree.HasCurrentKey() &&
             keys.CompareKeyBuffers(tree.CurrentKey(), key, length) <= 0;
  } else {
    result = tree.SeekKey(key, true);
  }
  // Moves the position only; the result was settled before.
  if (tree.EOF_() && !tree.BOF()) tree.SetToLast();
  return result;
}

// Changes no index, so it can run before any key is written. OldRecord is null for a new record.
void TKSDBIndexNavigator::CheckUniqueKeys(const uint8_t* Record, const uint8_t* OldRecord) {
  for (auto& slot : FSlots) {
    if (!slot->Props.FKeyUnique) continue;
    uint8_t* key = ClearedKey(FKey, slot->Props.FKeySize);
    slot->Keys.GetKeyValues(Record, key);
    if (OldRecord != nullptr) {
      uint8_t* old = ClearedKey(FOldKey, slot->Props.FKeySize);
      slot->Keys.GetKeyValues(OldRecord, old);
      // An unchanged key would find the record's own entry and be taken for a duplicate. Changing
      // 7 to 8 looks up 8; leaving 7 as it is looks up nothing.
      if (slot->Keys.CompareKeyBuffers(key, old, slot->Props.FKeySize) == 0) continue;
    }
    if (TreeOf(*slot).IndexKeyExists(key)) TreeOf(*slot).RaiseKeyViolation();
  }
}

void TKSDBIndexNavigator::InsertRecordKeys(const uint8_t* Record, int32_t RecordNumber) {
  // The record ID is the 32-bit number at byte 5 of the record. The set exists only once
  // RecordIDInUse has needed it, and from then on must follow each insert and delete.
  if (FRecordIDs) FRecordIDs->Insert(KSDBGetInt32(Record + 5));
  // RecordIDInUse takes IDs above the data file's highest known one as free, so the data file has
  // to hear of every ID that is inserted.
  FDataFile->NoteRecordID(KSDBGetInt32(Record + 5));
  for (auto& slot : FSlots) {
    uint8_t* key = ClearedKey(FKey, slot->Props.FKeySize);
    slot->Keys.GetKeyValues(Record, key);
    TreeOf(*slot).InsertIndexKey(key, RecordNumber);
  }
}

void TKSDBIndexNavigator::DeleteRecordKeys(const uint8_t* Record) {
  // The highest known ID is not lowered. It is only a bound: if it is too high, the set is
  // consulted more often, but the answer stays right.
  if (FRecordIDs) FRecordIDs->Erase(KSDBGetInt32(Record + 5));
  for (auto& slot : FSlots) {
    uint8_t* key = ClearedKey(FKey, slot->Props.FKeySize);
    slot->Keys.GetKeyValues(Record, key);
    TreeOf(*slot).DeleteIndexKey(key);
  }
}

bool TKSDBIndexNavigator::ModifyRecordKeys(const uint8_t* OldRecord, const uint8_t* NewRecord,
                                           int32_t RecordNumber) {
  bool moved = false;
  for (auto& slot : FSlots) {
    uint8_t* old = ClearedKey(FOldKey, slot->Props.FKeySize);
    uint8_t* key = ClearedKey(FKey, slot->Props.FKeySize);
    slot->Keys.GetKeyValues(OldRecord, old);
    slot->Keys.GetKeyValues(NewRecord, key);
    // An index whose key fields did not change keeps its entry, as the record number is still the
    // same. The result is true when at least one index was changed.
    if (slot->Keys.CompareKeyBuffers(key, old, slot->Props.FKeySize) == 0) continue;
    TreeOf(*slot).ModifyIndexKey(old, key, RecordNumber);
    moved = true;
  }
  return moved;
}

bool TKSDBIndexNavigator::RecordIDInUse(int32_t ID) {
  if (FIndexFile->AutoPrimaryIndex()) {
    TSlot& primary = Slot(0);
    // With an automatic primary the tree itself can answer: a zeroed record holding just the ID
    // yields the key to look up. The record is at least a header long, and the local buffers leave
    // the search key in FKey alone.
    std::vector<uint8_t> record(static_cast<size_t>(std::max<int32_t>(FDataFile->Header().RecordLength,
                                                                      KSDB_RECORD_HEADER_SIZE)),
                                0);
    KSDBPutInt32(record.data() + 5, ID);
    std::vector<uint8_t> key(KSDB_MAX_KEY_SIZE);
    primary.Keys.GetKeyValues(record.data(), key.data());
    return TreeOf(primary).IndexKeyExists(key.data());
  }
  // Until the counter wraps it hands out rising IDs, each above every ID a
  // record holds: one walk of the table per process answers those, not one
  // per cursor (a statement opens a cursor each time it runs).
  if (FDataFile->KnownHighestRecordID() < 0) {
    // A negative highest ID means not known yet. Starting from 0 makes an empty table give 0,
    // which counts as known.
    int32_t highest = 0;
    // A broken-off walk may have missed higher IDs, so its result is not stored and the question
    // is asked afresh.
    if (!WalkRecordIDs([&](int32_t Held) { highest = std::max(highest, Held); })) return RecordIDInUse(ID);
    FDataFile->SetHighestRecordID(highest);
  }
  // With 500 as the highest ID, 501 is free without a look at the records; 500 or less may be in
  // use or deleted and needs the set.
  if (ID > FDataFile->KnownHighestRecordID()) return false;
  if (!FRecordIDs) {
    FRecordIDs = std::make_unique<TRecordIDs>();
    if (!WalkRecordIDs([&](int32_t Held) { FRecordIDs->Insert(Held); })) {
      // A half-filled set would pass off missing IDs as free, so it is dropped before the new
      // attempt.
      FRecordIDs.reset();
      return RecordIDInUse(ID);
    }
  }
  return FRecordIDs->Contains(ID);
}

// False when a record's buffer could not be had (the walk is made again).
bool TKSDBIndexNavigator::WalkRecordIDs(const std::function<void(int32_t)>& Visit) {
  // Goes by the blocks in use and not by the record count, because freed records still take up
  // numbers: with 10 blocks and 7 live records, all 10 must be read.
  for (int32_t recno = 1; recno <= FDataFile->IOBlocksUsed(); ++recno) {
    TKSDBBuffer* b = nullptr;
    if (!FDataFile->GetBuffer(FCursor, 0, recno, false, KSDB_DIRECTION_NONE, b)) return false;
    if (b->Buffer()[0] != KSDB_RECORD_FREE) Visit(KSDBGetInt32(b->Buffer() + 5));
    // Every buffer obtained is given back before the next one is asked for, so the walk holds one
    // at a time.
    FDataFile->PutBuffer(b);
  }
  return true;
}

int32_t TKSDBIndexNavigator::NextRecordID() {
  // Before the counter first wraps, every ID it hands out is new; after it,
  // the IDs of records that are still there are passed over.
  const int64_t limit = static_cast<int64_t>(FDataFile->RecordCount()) + 1;
  // A table of R records can block at most R different IDs, so the tries outnumber them: 3 records
  // give a limit of 4 and five tries, 0 to 4. The limit is 64 bits wide so that adding 1 cannot
  // overflow.
  for (int64_t tries = 0; tries <= limit; ++tries) {
    const int32_t id = FDataFile->GetNextRecordID();
    // An empty table needs no lookup, as no record can hold the ID.
    if (FDataFile->RecordCount() == 0 || !RecordIDInUse(id)) return id;
  }
  KSDBRaiseError(KSDB_TABLEFULL, {.DatabaseName = FIndexFile->ProperDatabaseName(),
                                  .TableName = FIndexFile->TableName()});
}

void TKSDBIndexNavigator::DeleteIndexByPos(int32_t CurIndexPos, bool AddPrimaryIfNeeded,
                                           bool AdjustIndexDefinitions) {
  // Settled before the deletion, since the definition in slot 0 may be a different one afterwards.
  const bool definedPrimary = CurIndexPos == 0 && !FIndexFile->AutoPrimaryIndex();
  if (CurIndexPos != 0 || definedPrimary) {
    // The pages are released while the root number and the slot still belong to this index;
    // DeleteIndex and Rebuild below replace both.
    TreeOf(Slot(CurIndexPos)).ReleaseIndexPages(FIndexFile->GetRootPageNumber(CurIndexPos));
  }
  FIndexFile->DeleteIndex(CurIndexPos, AdjustIndexDefinitions);
  // Positions at or above the deleted one no longer mean the same index, so the primary is
  // selected: after deleting 2, a selected 3 becomes 0 and a selected 1 stays.
  if (FIndexPos != KSDB_PHYSICAL_ORDER && FIndexPos >= CurIndexPos) FIndexPos = 0;
  Rebuild();
  // Comes after Rebuild, because the keys must be made by the rules of the new primary definition.
  if (definedPrimary && AddPrimaryIfNeeded) BuildPrimaryIndexKeys();
}

void TKSDBIndexNavigator::DeleteAllIndexes() {
  // From the top down, so that a deletion does not renumber those still to come. The primary goes
  // last, and its keys are built again if it was a defined one.
  for (int32_t pos = FIndexFile->IndexCount(); pos >= 0; --pos) DeleteIndexByPos(pos, true, true);
  FIndexPos = 0;
}

void TKSDBIndexNavigator::BuildPrimaryIndexKeys() {
  TSlot& primary = Slot(0);
  // The record count is built up again along with the tree, one for each key inserted, so that the
  // two agree at every step.
  FDataFile->SetRecordCount(0);
  std::vector<uint8_t> key(KSDB_MAX_KEY_SIZE);
  for (int32_t recno = 1; recno <= FDataFile->IOBlocksUsed(); ++recno) {
    TKSDBBuffer* b = nullptr;
    if (!FDataFile->GetBuffer(FCursor, 0, recno, false, KSDB_DIRECTION_NONE, b)) {
      // Another process changed the table: start over.
      FDataFile->SetRecordCount(0);
      TreeOf(primary).ReleaseIndexPages(FIndexFile->GetRootPageNumber(0));
      FIndexFile->SetRootPageNumber(0, 0);
      // The loop's increment turns this into record 1. The count, the pages and the root were
      // reset first, or the second pass would add its keys to those of the first.
      recno = 0;
      continue;
    }
    const bool live = b->Buffer()[0] != KSDB_RECORD_FREE;
    // The key is copied out while the buffer is held; after PutBuffer its contents may no longer
    // be used.
    if (live) primary.Keys.GetKeyValues(b->Buffer(), key.data());
    FDataFile->PutBuffer(b);
    if (!live) continue;
    FDataFile->IncRecordCount();
    TreeOf(primary).InsertIndexKey(key.data(), recno);
  }
}

// The comparison is one-sided: the fields of First must lead those of Second. With a partial match
// allowed, fields 2 fit an index on 2, 5, but fields 2, 5 do not fit an index on 2.
bool TKSDBIndexNavigator::CompareIndexDefinitions(const TKSDBIndexDefinition& First,
                                                  const TKSDBIndexDefinition& Second, bool PartialFieldsMatch,
                                                  bool DescendingFieldsMatch) const {
  if (!PartialFieldsMatch && First.KeyFieldCount != Second.KeyFieldCount) return false;
  if (DescendingFieldsMatch && First.KeyDescending != Second.KeyDescending) return false;
  bool hasString = false;
  for (int32_t k = 0; k < KSDB_MAX_KEY_FIELDS && First.KeyFields[k] != 0; ++k) {
    const TKSDBFieldDefinition* f = FDataFile->GetFieldDefinitionByNumber(First.KeyFields[k]);
    if (f != nullptr && f->DataType == KSDB_TYPE_STRING) hasString = true;
  }
  // Case matters only when a string field is among those asked for; for numbers alone, either kind
  // of index will do.
  if (hasString && First.KeyCaseInsensitive != Second.KeyCaseInsensitive) return false;
  for (int32_t k = 0; k < KSDB_MAX_KEY_FIELDS && First.KeyFields[k] != 0; ++k) {
    if (Second.KeyFields[k] != First.KeyFields[k]) return false;
    if (DescendingFieldsMatch && Second.KeyDescendingFields[k] != First.KeyDescendingFields[k]) return false;
  }
  return true;
}

bool TKSDBIndexNavigator::IndexAvailableForFields(int32_t NumberOfFields, const uint16_t* Fields,
                                                  bool IsCaseInsensitive, bool MatchDescending,
                                                  int32_t& AvailableIndexPos) const {
  TKSDBIndexDefinition wanted;
  const int32_t count = std::clamp<int32_t>(NumberOfFields, 0, KSDB_MAX_KEY_FIELDS);
  wanted.KeyFieldCount = static_cast<uint8_t>(count);
  for (int32_t k = 0; k < count; ++k) wanted.KeyFields[k] = Fields[k];
  wanted.KeyCaseInsensitive = IsCaseInsensitive;
  // The lowest matching position wins, so the primary is preferred. If none matches,
  // AvailableIndexPos keeps its old value.
  for (int32_t pos = 0; pos <= FIndexFile->IndexCount(); ++pos) {
    if (CompareIndexDefinitions(wanted, FIndexFile->GetIndexDefinition(pos), true, MatchDescending)) {
      AvailableIndexPos = pos;
      return true;
    }
  }
  return false;
}

void TKSDBIndexNavigator::DumpPage(TSlot& slot, int32_t pageNumber, int32_t depth, std::string& text) {
  static const std::string kCRLF = "\r\n";
  static const std::string kRule(30, '=');
  std::vector<int32_t> children;
  try {
    // Also ends the recursion if damaged pages point back at each other.
    if (depth > KSDB_MAX_INDEX_LEVELS) return;
    TKSDBPageRef page;
    if (!TreeOf(slot).GetPage(pageNumber, page)) return;
    static const char* kKinds[] = {"Root Page # ", "Internal Page # ", "External Page # ", "Root/External Page # "};
    // The type picks an entry from the four names above, so a larger value must be turned away
    // before it is used.
    if (page->PageType() > ptRootLeaf) return;
    text += kCRLF + kCRLF + kKinds[page->PageType()] + std::to_string(pageNumber);
    text += kCRLF + kRule + kCRLF + "Key Count: " + std::to_string(page->NumberOfKeys());
    text += kCRLF + "Total Page Size: " + std::to_string(page->CompressedSize());
    text += kCRLF + kRule + kCRLF;
    const int32_t size = page->KeySize();
    for (int32_t i = 1; i <= page->NumberOfKeys(); ++i) {
      const uint8_t* key = page->GetKey(i);
      const auto* end = static_cast<const uint8_t*>(std::memchr(key, 0, static_cast<size_t>(size)));
      // The key is shown up to its first zero byte, or in full if it has none.
      text.append(reinterpret_cast<const char*>(key), end != nullptr ? static_cast<size_t>(end - key) : size);
      text += kCRLF + kCRLF + "Row/Page Pointer: " + std::to_string(page->GetRecordNumber(i)) + kCRLF + kCRLF;
      // In a node page the pointer is a child page, in a leaf it is a record number, so only node
      // pages lead further down.
      if (KSDBIsNodePage(page->PageType())) children.push_back(page->GetRecordNumber(i));
    }
  } catch (const EKSDBEngineError&) {
    // A damaged page ends its own text; the dump goes on with its siblings.
    return;
  }
  // The page reference ended with the try block, so no page is held while its children are dumped.
  for (int32_t child : children) DumpPage(slot, child, depth + 1, text);
}

std::string TKSDBIndexNavigator::DumpIndex(int32_t IndexPosToDump) {
  TSlot& slot = Slot(IndexPosToDump);
  std::string text;
  const int32_t root = FIndexFile->GetRootPageNumber(IndexPosToDump);
  // A root of 0 means the index has no pages, and the text stays empty.
  if (root != 0) DumpPage(slot, root, 1, text);
  return text;
}

void TKSDBIndexNavigator::WalkSpace(TSlot& slot, int32_t pageNumber, int32_t depth, TSpace& space) {
  if (depth > KSDB_MAX_INDEX_LEVELS) return;
  TKSDBPageRef page;
  if (!TreeOf(slot).GetPage(pageNumber, page)) return;
  const int64_t dataSize = FIndexFile->GetBufferSize();
  const int64_t n = page->NumberOfKeys();
  const int64_t k = page->KeySize();
  if (KSDBIsNodePage(page->PageType())) {
    ++space.InternalCount;
    // A node entry takes the key plus 8 bytes, a leaf entry the key plus 4: ten keys of 5 bytes
    // use 130 bytes in a node and 90 in a leaf.
    space.InternalFree += dataSize - n * (k + 8);
    space.InternalUsed += n * (k + 8);
    std::vector<int32_t> children;
    for (int32_t i = 1; i <= n; ++i) children.push_back(page->GetRecordNumber(i));
    // The children were copied out so that the page can be let go before the descent, and not one
    // page per level is held.
    page.Release();
    for (int32_t child : children) WalkSpace(slot, child, depth + 1, space);
    return;
  }
  ++space.ExternalCount;
  space.KeyCount += static_cast<int32_t>(n);
  const bool compressed = page->KeyCompressionType() != icNone;
  // A compressed leaf is measured by its compressed size only once it holds more keys than fit
  // uncompressed. In 1,000 bytes with 5-byte keys, 50 keys leave 1,000 - 450 = 550 free, while 120
  // keys compressed to 700 leave 300. The used figure below takes the compressed size in both
  // cases, so free and used need not add up to the page.
  space.ExternalFree += compressed && n > page->MaximumKeys() ? dataSize - page->CompressedSize() : dataSize - n * (k + 4);
  space.ExternalUsed += compressed ? page->CompressedSize() : n * (k + 4);
}

void TKSDBIndexNavigator::GetIndexFreeSpaceStats(int32_t IndexPosToCheck, int32_t& InternalCount,
                                                 int64_t& InternalSpace, int32_t& ExternalCount,
                                                 int64_t& ExternalSpace) {
  TSpace space;
  const int32_t root = FIndexFile->GetRootPageNumber(IndexPosToCheck);
  // An index without pages is not walked, and the figures are those of a fresh TSpace.
  if (root != 0) WalkSpace(Slot(IndexPosToCheck), root, 1, space);
  InternalCount = space.InternalCount;
  InternalSpace = space.InternalFree;
  ExternalCount = space.ExternalCount;
  ExternalSpace = space.ExternalFree;
}

void TKSDBIndexNavigator::GetIndexSpaceStats(int32_t IndexPosToCheck, int32_t& InternalCount, int64_t& InternalSpace,
                                             int32_t& ExternalCount, int64_t& ExternalSpace, int32_t& KeyCount) {
  TSpace space;
  const int32_t root = FIndexFile->GetRootPageNumber(IndexPosToCheck);
  if (root != 0) WalkSpace(Slot(IndexPosToCheck), root, 1, space);
  InternalCount = space.InternalCount;
  InternalSpace = space.InternalUsed;
  ExternalCount = space.ExternalCount;
  ExternalSpace = space.ExternalUsed;
  KeyCount = space.KeyCount;
}

// Covers the primary and secondary indexes, as the full-text index has no slot here, and stops at
// the first one that fails.
bool TKSDBIndexNavigator::VerifyAllIndexes() {
  const int32_t total = FDataFile->RecordCount();
  for (int32_t pos = 0; pos < static_cast<int32_t>(FSlots.size()); ++pos) {
    const int32_t root = FIndexFile->GetRootPageNumber(pos);
    if (total == 0) {
      // In an empty table an index may not have a root page left.
      if (root != 0) return false;
      continue;
    }
    // Each tree is checked against the table's record count, as every record has one key in every
    // index.
    if (!TreeOf(*FSlots[static_cast<size_t>(pos)]).VerifyIndexPage(root, nullptr, total)) return false;
  }
  return true;
}

}  // namespace ksdb
