// The index side of a cursor: the table's indexes with their key
// properties and trees, the active index, its range, finding by key, and
// the upkeep of every index's keys when a record is added, changed or
// removed.
//
// TKSDBIndexNavigator works on a table's open data and index files.  It
// keeps one key set and one B-tree per definition slot 0..IndexCount; the
// active one (or physical order, 255) is what ranges, finds and the record
// count refer to.  Rebuild() must follow any change of the definitions.
// A slot's tree is built when something first uses it, as it would have
// been built by Rebuild: most cursors only ever walk one index.
//
// Invariants: the active slot's tree is positioned only by the operations
// here and by the tree's own navigation; a range is cleared by every change
// of index; the range ordinals are recomputed by RefreshRange after each
// change of range, index or keys.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <unordered_set>
#include <vector>

#include "engine/storage/ksdblb/bitmap.h"
#include "engine/storage/ksdben/btree.h"
#include "engine/storage/ksdben/datafile.h"
#include "engine/storage/ksdben/indexfile.h"
#include "engine/storage/ksdben/keys.h"

namespace ksdb {

class TKSDBCursor;

class TKSDBIndexNavigator {
 public:
  // Cursor is handed to the cache for change detection (may be nullptr).
  // CharMap orders strings under the table's locale (nullptr: byte order);
  // RecordLength, when known (-1 otherwise), lets the key loader refuse key
  // fields outside the record.
  TKSDBIndexNavigator(TKSDBDataFile* DataFile, TKSDBIndexFile* IndexFile, TKSDBCursor* Cursor,
                      const uint8_t* CharMap = nullptr, int32_t RecordLength = -1);
  ~TKSDBIndexNavigator();

  // Reloads the key properties of every slot from the definitions.
  void Rebuild();

  // --- Index selection.
  void SelectIndex(int32_t IndexPos);
  // Raises 10022 for a name no slot 0..IndexCount has (empty: the primary).
  void SetIndexName(const std::string& Value);
  void SetIndexPos(int32_t Value);
  int32_t IndexPos() const { return FIndexPos; }
  const std::string& IndexName() const;
  bool PhysicalOrder() const { return FIndexPos == KSDB_PHYSICAL_ORDER; }
  // The active tree; raises 8965 in physical order.
  TKSDBBTree& Tree();
  const TKSDBIndexKeys& Keys() const;
  const TKSDBKeyProperties& KeyProperties() const;
  TKSDBBTree& TreeAt(int32_t IndexPos);
  const TKSDBIndexKeys& KeysAt(int32_t IndexPos) const;
  const TKSDBKeyProperties& KeyPropertiesAt(int32_t IndexPos) const;
  // The slots 0..IndexCount.
  int32_t SlotCount() const { return static_cast<int32_t>(FSlots.size()); }

  // --- Range.  Buffers are record images, or keys with KeysProvided.
  void SetRange(bool KeysProvided, const uint8_t* BeginBuffer, int32_t BeginFieldCount, const uint8_t* EndBuffer,
                int32_t EndFieldCount);
  void ResetRange();
  // Forgets the IDs of live records (a table emptied has none); they are
  // read again on the next need.
  void ForgetRecordIDs() { FRecordIDs.reset(); }
  void ClearRange();
  void RefreshRange();

  // --- Counts.
  int32_t RecordCount() const;
  int32_t RecordNumber() const;
  int32_t TotalRecordCount() const { return FDataFile->RecordCount(); }

  // --- Finding.  The tree is positioned; re-reading the record is the caller's.
  bool Find(bool KeyProvided, const uint8_t* Buffer, int32_t SearchFieldCount, bool IsSoftSeek,
            int32_t PartialLength);
  // Whether Record holds the key the last Find looked for (with the same
  // field count and partial length).
  bool RecordHasFoundKey(const uint8_t* Record, int32_t SearchFieldCount, int32_t PartialLength);
  bool ExactFind(const uint8_t* Buffer);
  bool CompareFind(const uint8_t* Buffer, int32_t SearchFieldCount);

  // --- Keys of records over every index.
  // Raises 9729 naming the index when Record's key is taken in a unique
  // index by another record (OldRecord: the record's previous image, whose
  // keys do not count against it).
  void CheckUniqueKeys(const uint8_t* Record, const uint8_t* OldRecord);
  void InsertRecordKeys(const uint8_t* Record, int32_t RecordNumber);
  void DeleteRecordKeys(const uint8_t* Record);
  // Whether any index entry moved.
  bool ModifyRecordKeys(const uint8_t* OldRecord, const uint8_t* NewRecord, int32_t RecordNumber);

  // The ID for a new record: the data header's next record ID, skipping IDs
  // that live records still hold once the counter has wrapped past
  // 2147483647, so that IDs stay unique within the table.  Raises 9479 when
  // no ID is free.
  int32_t NextRecordID();
  // Whether a live record holds ID: through the record-ID primary index, or
  // else through the IDs of the data file's live records, read once.
  bool RecordIDInUse(int32_t ID);

  // --- Dropping indexes (the table is the caller's alone: exclusive and
  // writable, checked by the cursor).
  // Releases the pages of slot CurIndexPos (not of the record-ID primary
  // index), drops its definition and, when a defined primary index was
  // dropped and AddPrimaryIfNeeded, builds the record-ID index in its place.
  void DeleteIndexByPos(int32_t CurIndexPos, bool AddPrimaryIfNeeded, bool AdjustIndexDefinitions);
  void DeleteAllIndexes();
  // Counts the live records again and inserts each one's primary key.
  void BuildPrimaryIndexKeys();

  // --- Definitions.
  // Whether Second serves for First: the same key fields in the same places
  // (Second may have more with PartialFieldsMatch), the same case rule when
  // First has a string key field, and the same descending flags when asked.
  bool CompareIndexDefinitions(const TKSDBIndexDefinition& First, const TKSDBIndexDefinition& Second,
                               bool PartialFieldsMatch, bool DescendingFieldsMatch) const;
  // The first slot whose leading key fields are Fields (NumberOfFields of them).
  bool IndexAvailableForFields(int32_t NumberOfFields, const uint16_t* Fields, bool IsCaseInsensitive,
                               bool MatchDescending, int32_t& AvailableIndexPos) const;

  // --- Diagnostics.
  // The text of every page of the index in slot IndexPosToDump, root first
  // and each node followed by its children; empty for an index without pages.
  std::string DumpIndex(int32_t IndexPosToDump);
  void GetIndexFreeSpaceStats(int32_t IndexPosToCheck, int32_t& InternalCount, int64_t& InternalSpace,
                              int32_t& ExternalCount, int64_t& ExternalSpace);
  void GetIndexSpaceStats(int32_t IndexPosToCheck, int32_t& InternalCount, int64_t& InternalSpace,
                          int32_t& ExternalCount, int64_t& ExternalSpace, int32_t& KeyCount);

  // Whether every tree verifies from its root against the record count.
  bool VerifyAllIndexes();

 private:
  struct TSlot : TKSDBKeyCursor {
    const TKSDBKeyProperties& KeyProperties() const override { return Props; }
    const uint8_t* CurrentRecordBuffer() const override { return nullptr; }
    TKSDBKeyProperties Props;
    TKSDBIndexKeys Keys{*this};
    // Built by TreeOf; until then its range would span RecordCount records,
    // the table's count when the slot was loaded.
    mutable std::unique_ptr<TKSDBBTree> Tree;
    int32_t Position = 0;
    int32_t RecordCount = 0;
  };

  TSlot& Slot(int32_t IndexPos);
  const TSlot& Slot(int32_t IndexPos) const;
  TKSDBBTree& TreeOf(const TSlot& Slot) const;
  [[noreturn]] void Raise(uint16_t Code, const std::string& IndexName) const;
  // The compare length of a search over FieldCount fields and a partial
  // length, and whether it is a prefix search (FieldCount adjusted).
  bool PrefixSearch(int32_t& FieldCount, int32_t PartialLength) const;

  struct TSpace {
    int32_t InternalCount = 0, ExternalCount = 0, KeyCount = 0;
    int64_t InternalFree = 0, InternalUsed = 0, ExternalFree = 0, ExternalUsed = 0;
  };
  void WalkSpace(TSlot& Slot, int32_t PageNumber, int32_t Depth, TSpace& Space);
  void DumpPage(TSlot& Slot, int32_t PageNumber, int32_t Depth, std::string& Text);

  TKSDBDataFile* FDataFile;
  TKSDBIndexFile* FIndexFile;
  TKSDBCursor* FCursor;
  const uint8_t* FCharMap;
  int32_t FRecordLength;
  std::vector<std::unique_ptr<TSlot>> FSlots;
  int32_t FIndexPos = 0;
  std::string FNoName;
  // Key buffers of the searches and the key upkeep, allocated at their
  // first use (a cursor opened and closed needs neither): every find,
  // append, change and delete builds its keys in them.  Only the first key
  // size bytes of a use are cleared.
  std::vector<uint8_t> FKey;
  std::vector<uint8_t> FOldKey;
  static uint8_t* KeyBuffer(std::vector<uint8_t>& Key);
  uint8_t* ClearedKey(std::vector<uint8_t>& Key, int32_t Size);
  bool WalkRecordIDs(const std::function<void(int32_t)>& Visit);
  // The IDs of live records of a table whose primary index is not the
  // record-ID index; built on first need, kept by the key upkeep.  IDs are
  // positive unless set so by hand: a bitmap holds the positive ones (a bit
  // each where a hash set took some 30 bytes), a set the rest.
  struct TRecordIDs {
    TKSDBSparseBitmap Positive;
    std::unordered_set<int32_t> Others;
    void Insert(int32_t ID) {
      if (ID > 0) {
        Positive.SetBit(ID);
      } else {
        Others.insert(ID);
      }
    }
    void Erase(int32_t ID) {
      if (ID > 0) {
        Positive.ClearBit(ID);
      } else {
        Others.erase(ID);
      }
    }
    bool Contains(int32_t ID) const { return ID > 0 ? Positive.BitSet(ID) : Others.count(ID) > 0; }
  };
  std::unique_ptr<TRecordIDs> FRecordIDs;
};

}  // namespace ksdb
