// The B-tree of one index of a table, as a cursor works on it.
//
// TKSDBBTree is the index half of a cursor: the active index slot, the
// cursor's position in that index (a private copy of the leaf page of the
// current key, the key's place in it and its ordinal), the key range, and the
// tree operations over the index file's cached pages: searches, inserts and
// deletes with splits, merges, redistribution, root growth and collapse, page
// allocation through the free-page chain, positioning by ordinal through the
// per-entry key counts, stepping in each navigation mode, and verification.
//
// Invariants kept by every insert and delete:
// - all leaves hold every key in ascending order (CompareKeyBuffers), chained
//   left to right per level through LeftNumber / RightNumber;
// - a node entry carries the first key of its child's subtree and, with key
//   statistics, the number of leaf keys under it;
// - the root is of type 0 (node) or 3 (only leaf) and the tree is at most 64
//   levels deep; an index without keys has root 0.
// The tree does not refuse equal keys: callers check uniqueness first
// (IndexKeyExists, then RaiseKeyViolation).
//
// Concurrency: searches restart from the root when a page fetch reports that
// another process changed the table (non-strict change detection); inserts
// and deletes run under the table's write lock and treat such a report as a
// corrupt index.  The position and the path arrays belong to one cursor.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <unordered_set>
#include <vector>

#include "engine/storage/ksdbcn/formats.h"
#include "engine/storage/ksdben/indexfile.h"
#include "engine/storage/ksdben/indexpage.h"
#include "engine/storage/ksdben/keys.h"

namespace ksdb {

class TKSDBCursor;
class TKSDBSparseBitmap;

inline constexpr int32_t KSDB_MAX_INDEX_LEVELS = 64;
inline constexpr int32_t KSDB_PHYSICAL_ORDER = 255;

// Holds one page of the cache for a scope and gives it back.
class TKSDBPageRef {
 public:
  TKSDBPageRef() = default;
  explicit TKSDBPageRef(TKSDBIndexFile* File) : FFile(File) {}
  ~TKSDBPageRef() { Release(); }
  TKSDBPageRef(const TKSDBPageRef&) = delete;
  TKSDBPageRef& operator=(const TKSDBPageRef&) = delete;
  TKSDBPageRef(TKSDBPageRef&& Other) noexcept { *this = std::move(Other); }
  TKSDBPageRef& operator=(TKSDBPageRef&& Other) noexcept;

  TKSDBPage* operator->() const { return FPage; }
  TKSDBPage* Get() const { return FPage; }
  explicit operator bool() const { return FPage != nullptr; }
  void Reset(TKSDBIndexFile* File, TKSDBPage* Page) {
    Release();
    FFile = File;
    FPage = Page;
  }
  void Release();
  // The cache dropped its buffers: the page is gone and must not be put back.
  void Forget() { FPage = nullptr; }

 private:
  TKSDBIndexFile* FFile = nullptr;
  TKSDBPage* FPage = nullptr;
};

class TKSDBBTree {
 public:
  // Keys compares and pads keys under Props, the key properties of the active
  // index, which the owner loads when it selects an index.  Cursor is handed
  // to the cache for change detection (may be nullptr).
  TKSDBBTree(TKSDBIndexFile* IndexFile, TKSDBCursor* Cursor, const TKSDBKeyProperties* Props,
             const TKSDBIndexKeys* Keys);
  ~TKSDBBTree();
  TKSDBBTree(const TKSDBBTree&) = delete;
  TKSDBBTree& operator=(const TKSDBBTree&) = delete;

  // The table's record count (the data header's): the range of an index
  // without a range ends there.
  std::function<int32_t()> TotalRecordCount;

  // --- Index selection (the owner loads the key properties).
  void SetIndexPos(int32_t IndexPos);
  int32_t IndexPos() const { return FIndexPos; }
  uint16_t KeySize() const { return FProps->FKeySize; }
  // The name errors use: "Primary" for slot 0.
  std::string IndexNameForErrors() const;

  // --- Page primitives.
  bool GetPage(int32_t PageNumber, TKSDBPageRef& Page);
  bool GetRootPage(TKSDBPageRef& Page, bool& Changed);
  void AllocatePage(TKSDBPageRef& Page);
  void ReleasePage(TKSDBPage* Page);
  void ReleaseIndexPages(int32_t PageNumber);

  // --- Tree operations.
  bool SeekKey(const uint8_t* Key, bool Nearest, bool RestoreBOFEOF = false);
  bool SeekExactKey(const uint8_t* Key);
  bool IndexKeyExists(const uint8_t* Key);
  bool IndexKeyExistsForRecord(const uint8_t* Key, int32_t RecordNumber);
  // FirstKey may be nullptr; ExpectedCount is checked with key statistics.
  bool VerifyIndexPage(int32_t PageNumber, const uint8_t* FirstKey, int32_t ExpectedCount);
  void InsertIndexKey(const uint8_t* Key, int32_t RecordNumber);
  void DeleteIndexKey(const uint8_t* Key);
  void ModifyIndexKey(const uint8_t* OldKey, const uint8_t* NewKey, int32_t RecordNumber);
  [[noreturn]] void RaiseKeyViolation() const;
  void SetToSequenceNumber(int32_t N);
  void CalcRangeSequenceNumbers();
  // Descends to the first key not below Low and marks every key up to High
  // (nothing when Low > High).  Restarts on a change.
  void AddKeysInRangeToSet(const uint8_t* Low, const uint8_t* High, TKSDBSparseBitmap& Set);
  // The same walk, the record numbers appended to List in key order (List
  // emptied first, and again on a restart).
  void AddKeysInRangeToList(const uint8_t* Low, const uint8_t* High, std::vector<int32_t>& List);
  // The keys from Low to High (inclusive) by the per-entry key counts: two
  // descents, no leaf walk.  0 when Low > High.  Restarts on a change.
  int32_t CountKeysInRange(const uint8_t* Low, const uint8_t* High);
  int32_t CountContiguousRecords(TKSDBPage* Page, int32_t MaxCount, int32_t Position, bool Forward);

  // --- Stepping (Moved: a step was made; Changed: restart from the root).
  bool NextKey(TKSDBPageRef& Page, int32_t& SequenceNumber, bool& Moved, bool& Changed, int32_t& KeyCounter);
  bool PriorKey(TKSDBPageRef& Page, int32_t& SequenceNumber, bool& Moved, bool& Changed, int32_t& KeyCounter);
  bool NextKeyInRange(TKSDBPageRef& Page, int32_t& SequenceNumber, bool& Moved, bool& Changed, int32_t& KeyCounter);
  bool PriorKeyInRange(TKSDBPageRef& Page, int32_t& SequenceNumber, bool& Moved, bool& Changed,
                       int32_t& KeyCounter);
  bool NextFilteredKey(TKSDBPageRef& Page, int32_t& SequenceNumber, bool& Moved, bool& Changed,
                       int32_t& KeyCounter);
  bool PriorFilteredKey(TKSDBPageRef& Page, int32_t& SequenceNumber, bool& Moved, bool& Changed,
                        int32_t& KeyCounter);
  bool NextFilteredKeyInRange(TKSDBPageRef& Page, int32_t& SequenceNumber, bool& Moved, bool& Changed,
                              int32_t& KeyCounter);
  bool PriorFilteredKeyInRange(TKSDBPageRef& Page, int32_t& SequenceNumber, bool& Moved, bool& Changed,
                               int32_t& KeyCounter);

  // --- Navigation over the keys (the index half of the cursor's moves).
  void SetEmptyPosition();
  void SetToFirst();
  void SetToLast();
  void SetToBegin();
  void SetToEnd();
  // Moves Distance visible keys; flags as the cursor's MoveBy.
  void MoveBy(int32_t Distance);
  // After the table changed: stands on the current key again, or, when it
  // has gone, on the key that follows it (precedes it when Backward).
  void FindPositionAgain(bool Backward);

  // --- Range.
  // Stores the range keys (KeySize bytes each, already padded) and sets it.
  void SetRangeKeys(const uint8_t* BeginKey, const uint8_t* EndKey);
  void ClearRange();
  bool RangeInEffect() const { return FRangeInEffect; }
  const uint8_t* BeginBuffer() const { return FRangeKeys ? FRangeKeys.get() : ClearedRangeKey(); }
  const uint8_t* EndBuffer() const { return FRangeKeys ? FRangeKeys.get() + KSDB_MAX_KEY_SIZE : ClearedRangeKey(); }

  // --- Filters: the combined set of record numbers that pass (not owned).
  void SetCombinedSet(const TKSDBSparseBitmap* Set, bool FiltersInEffect, int32_t FilterRecordCount);
  bool FiltersInEffect() const { return FFiltersInEffect; }

  // --- Position.
  int32_t RecordCount() const;
  int32_t RecordNumber() const;
  // The record number of the current key, 0 without one.
  int32_t CurrentRecordNumber() const;
  // The current key, or nullptr without one.
  const uint8_t* CurrentKey() const;
  bool HasCurrentKey() const;
  bool BOF() const { return FBOF; }
  bool EOF_() const { return FEOF; }
  void SetBOF(bool Value) { FBOF = Value; }
  void SetEOF(bool Value) { FEOF = Value; }
  int32_t SequenceNumber() const { return FSequenceNumber; }
  int32_t BeginSequenceNumber() const { return FBeginSequenceNumber; }
  int32_t EndSequenceNumber() const { return FEndSequenceNumber; }
  TKSDBPage* CurrentPage() const { return FCurrentPage.get(); }
  int32_t CurKeyCounter() const { return FCurKeyCounter; }

  TKSDBIndexFile* IndexFile() const { return FIndexFile; }

 private:
  // The walk of AddKeysInRangeToSet: Mark(record number) for each key, Clear()
  // before a restart.
  template <typename Mark, typename Clear>
  void WalkKeysInRange(const uint8_t* Low, const uint8_t* High, const Mark& MarkRecord, const Clear& ClearMarks);
  // Mark(record number) for the keys from Position on Page up to EndKey;
  // Page is released when the walk leaves it.
  template <typename Mark>
  void MarkRange(const Mark& MarkRecord, TKSDBPageRef& Page, bool& Changed, int32_t& Position, const uint8_t* EndKey);
  // Mark(record number) for the keys of a leaf that holds its stored
  // entries, from the first not below From (every key when From is nullptr)
  // up to EndKey; Reached tells whether a key not below From was met.  True
  // when a key above EndKey ended the marking.
  template <typename Mark>
  bool MarkStoredKeys(const Mark& MarkRecord, const TKSDBPage& Page, const uint8_t* From, const uint8_t* EndKey,
                      bool& Reached) const;
  // Moves Page to its right sibling: false at the last leaf, or when the
  // table changed (Changed; Page is then forgotten).
  bool MoveRight(TKSDBPageRef& Page, bool& Changed);
  using TStep = bool (TKSDBBTree::*)(TKSDBPageRef&, int32_t&, bool&, bool&, int32_t&);

  int Compare(const uint8_t* A, const uint8_t* B, int32_t Length) const;
  int Compare(const uint8_t* A, const uint8_t* B) const;
  [[noreturn]] void Corrupt() const;
  // A fetch that may not report a change (under the write lock).
  void FetchPage(int32_t PageNumber, TKSDBPageRef& Page);
  bool InSet(int32_t RecordNumber) const;
  bool StepKey(bool Forward, TKSDBPageRef& Page, int32_t& SequenceNumber, bool& Moved, bool& Changed,
               int32_t& KeyCounter);
  bool VerifySubtree(int32_t PageNumber, const uint8_t* FirstKey, int32_t ExpectedCount, int32_t Level,
                     std::unordered_set<int32_t>& Visited,
                     std::vector<std::pair<int32_t, int32_t>>& Levels);
  // Steps with Step until the key's record is in the filter set.
  bool StepToSetMember(TStep Step, TKSDBPageRef& Page, int32_t& SequenceNumber, bool& Moved, bool& Changed,
                       int32_t& KeyCounter);
  TStep ForwardStep() const;
  TStep BackwardStep() const;

  // Searches of one page (1-based results).
  int32_t SearchExact(TKSDBPage* Page, const uint8_t* Key, int32_t Length, bool& Found) const;
  int32_t SearchNearest(TKSDBPage* Page, const uint8_t* Key, bool& Found) const;
  int32_t SearchInsertion(TKSDBPage* Page, const uint8_t* Key) const;

  // Takes Page, KeyCounter and SequenceNumber as the position.
  void TakePosition(TKSDBPage* Page, int32_t KeyCounter, int32_t SequenceNumber);
  bool TrySetToFirst(bool Last);
  bool TrySeekKey(const uint8_t* Key, bool Nearest, bool& Result);
  // One pass of MoveBy; false when the table changed under it and the pass
  // must be made again with the Distance still to go.
  bool TryMoveBy(int32_t& Distance);
  // Finds the key the cursor stood on again after a change (nearest).  When
  // that key has gone, the cursor lands on the visible key that follows it,
  // which is then already the first step of a forward move: true.
  bool ReseekLandsAhead(const uint8_t* Key);
  // The re-seek of a pass of MoveBy: true when the landing completed the move.
  bool Reseek(const uint8_t* Key, int32_t& Distance);
  bool TrySetToSequenceNumber(int32_t N);
  // The 1-based rank of the first key not below Key / the last key not
  // above it, 0 when there is none; false when the tree changed meanwhile.
  bool TryRankFrom(const uint8_t* Key, int32_t& Rank);
  bool TryRankTo(const uint8_t* Key, int32_t& Rank);
  // The failure rule of stepping: Forward was the failed direction.
  void StepFailed(TKSDBPageRef& Page, int32_t& Seq, int32_t& KeyCounter, bool Forward, bool Moved, bool& Changed,
                  bool& Empty);
  bool Acceptable(TKSDBPage* Page, int32_t KeyCounter) const;

  // Insert and delete.
  void InsertIntoPage(TKSDBPageRef& Page, const uint8_t* Key, int32_t Number, int32_t LowerCount);
  void CarryKeyUp(const uint8_t* Key);
  void SplitPage(TKSDBPageRef& Page);
  void DeleteFromPage(TKSDBPageRef& Page);
  void NodeUnderflow(TKSDBPageRef& Page);
  void RemoveEmptyPage(TKSDBPageRef& Page);
  // Appends (AtEnd) or prepends Count entries of Source starting at From.
  void MoveEntries(TKSDBPage* Source, int32_t From, int32_t Count, TKSDBPage* Target, bool AtEnd);
  int32_t& Level() { return FCurIndexLevel; }

  TKSDBIndexFile* FIndexFile;
  TKSDBCursor* FCursor;
  const TKSDBKeyProperties* FProps;
  const TKSDBIndexKeys* FKeys;

  int32_t FIndexPos = 0;
  std::unique_ptr<TKSDBPage> FCurrentPage;
  // The index file's cache generation when the position was taken.
  uint32_t FPositionGeneration = 0;
  int32_t FCurKeyCounter = 0;
  int32_t FSequenceNumber = 0;
  bool FBOF = true;
  bool FEOF = true;

  // The path of the last IndexKeyExists that found its key absent: the
  // entry taken at each level and, at the leaf, the insertion place.  The
  // insert of that key (and another check of it) that follows takes each
  // entry after two comparisons show it is still the one a search finds,
  // instead of searching every page again; where it is not, the search runs.
  struct TKeyHint {
    bool Valid = false;
    int32_t Root = 0;
    int32_t Levels = 0;
    std::array<int32_t, KSDB_MAX_INDEX_LEVELS> Positions{};
    std::vector<uint8_t> Key;
  };
  TKeyHint FHint;
  // Whether the hint is for Key from Root.
  bool HintFor(const uint8_t* Key, int32_t Root) const;
  // The hinted entry of a node at Level when it is still the one
  // SearchExact finds for Key; 0 otherwise.
  int32_t HintedNodeEntry(TKSDBPage* Page, int32_t Level, const uint8_t* Key) const;
  // The hinted insertion place of Key in a leaf at Level when Key still
  // lies strictly between its neighbours there (so it is absent); -1
  // otherwise.
  int32_t HintedLeafPlace(TKSDBPage* Page, int32_t Level, const uint8_t* Key) const;

  int32_t FCurIndexLevel = 0;
  std::array<int32_t, KSDB_MAX_INDEX_LEVELS> FParentPages{};
  std::array<int32_t, KSDB_MAX_INDEX_LEVELS> FIndexKeyCounters{};

  int32_t FBeginSequenceNumber = 1;
  int32_t FEndSequenceNumber = 0;
  // The range's begin and end keys, one after the other; made at the first
  // range set (most trees never have one), all zeros until then.
  std::unique_ptr<uint8_t[]> FRangeKeys;
  static const uint8_t* ClearedRangeKey();
  bool FRangeInEffect = false;

  const TKSDBSparseBitmap* FCombinedSet = nullptr;
  bool FFiltersInEffect = false;
  int32_t FFilterRecordCount = 0;
};

}  // namespace ksdb
