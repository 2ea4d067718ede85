/*
 * Keeps one index as a tree of pages: a node entry holds the first key beneath a child, the
 * child's page number and its key count, and a leaf entry holds a key with its record number.
 * Reads descend from the root, add up the counts on the way to learn a key's ordinal, and then
 * follow the sibling links between leaves. The position is a private copy of one leaf, checked
 * against the cache before a move. A read that can't get a page reports the tree as changed and is
 * repeated from the root, while inserts and deletes raise. Inserts and deletes record their path
 * level by level, and splits, merges and key changes climb back along it.
 */
#include "engine/storage/ksdben/btree.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "engine/storage/ksdblb/bitmap.h"
#include "engine/storage/ksdben/datafile.h"
#include "engine/storage/ksdben/engine_error.h"
#include "engine/storage/ksdben/indexpage_codec.h"

namespace ksdb {

// ---------------------------------------------------------------------------
// TKSDBPageRef

TKSDBPageRef& TKSDBPageRef::operator=(TKSDBPageRef&& Other) noexcept {
  if (this != &Other) {
    // The buffer held so far goes back to the file before the new one is taken, and Other gives up
    // its page, so that each buffer is put back once.
    Release();
    FFile = Other.FFile;
    FPage = Other.FPage;
    Other.FPage = nullptr;
  }
  return *this;
}

// Can be called again without harm, since the cleared FPage makes the next call do nothing.
void TKSDBPageRef::Release() {
  if (FPage != nullptr && FFile != nullptr) FFile->PutBuffer(FPage);
  FPage = nullptr;
}

// ---------------------------------------------------------------------------
// Basics

TKSDBBTree::TKSDBBTree(TKSDBIndexFile* IndexFile, TKSDBCursor* Cursor, const TKSDBKeyProperties* Props,
                       const TKSDBIndexKeys* Keys)
    : FIndexFile(IndexFile), FCursor(Cursor), FProps(Props), FKeys(Keys) {
  FCurrentPage = std::make_unique<TKSDBPage>(IndexFile);
}

TKSDBBTree::~TKSDBBTree() = default;

void TKSDBBTree::SetIndexPos(int32_t IndexPos) {
  FIndexPos = IndexPos;
  // The physical order has no index slot, so the copied page is set up with -1 for it. Key counter
  // 0 means no current key until a navigation call takes a position.
  FCurrentPage->Initialize(IndexPos == KSDB_PHYSICAL_ORDER ? -1 : IndexPos);
  FCurKeyCounter = 0;
}

std::string TKSDBBTree::IndexNameForErrors() const {
  if (FIndexPos == 0) return "Primary";
  // A position outside the index slots yields an empty name, so that building an error message
  // can't itself look up a definition that is not there.
  if (FIndexPos < 0 || FIndexPos >= KSDB_INDEX_SLOTS) return {};
  return FIndexFile->GetIndexDefinition(FIndexPos).IndexName;
}

int TKSDBBTree::Compare(const uint8_t* A, const uint8_t* B, int32_t Length) const {
  return FKeys->CompareKeyBuffers(A, B, Length);
}

int TKSDBBTree::Compare(const uint8_t* A, const uint8_t* B) const { return Compare(A, B, KeySize()); }

// Callers use the page right after a check that ends here, so this must not return.
void TKSDBBTree::Corrupt() const {
  KSDBRaiseError(KSDB_INDEXCORRUPT,
                 {.DatabaseName = FIndexFile->ProperDatabaseName(), .TableName = FIndexFile->TableName()});
}

void TKSDBBTree::RaiseKeyViolation() const {
  KSDBRaiseError(KSDB_KEYVIOL, {.DatabaseName = FIndexFile->ProperDatabaseName(),
                                .TableName = FIndexFile->TableName(),
                                .IndexName = IndexNameForErrors()});
}

// Without a set every record counts as a member, so callers need not test for one first.
bool TKSDBBTree::InSet(int32_t RecordNumber) const {
  return FCombinedSet == nullptr || FCombinedSet->BitSet(RecordNumber);
}

void TKSDBBTree::SetCombinedSet(const TKSDBSparseBitmap* Set, bool FiltersInEffect, int32_t FilterRecordCount) {
  // The pointer is kept, not the bitmap's contents: the set must outlive its use here. Filters
  // without a set are treated as no filters, which keeps RecordCount() on the sequence numbers.
  FCombinedSet = Set;
  FFiltersInEffect = FiltersInEffect && Set != nullptr;
  FFilterRecordCount = FilterRecordCount;
}

// ---------------------------------------------------------------------------
// Page primitives

bool TKSDBBTree::GetPage(int32_t PageNumber, TKSDBPageRef& Page) {
  TKSDBBuffer* buffer = nullptr;
  // The caller often passes the reference that holds the parent page. The child's number was
  // passed by value, so it has been read before the parent's buffer goes back.
  Page.Release();
  if (!FIndexFile->GetBuffer(FCursor, FIndexPos, PageNumber, false, KSDB_DIRECTION_NONE, buffer)) return false;
  auto* page = dynamic_cast<TKSDBPage*>(buffer);
  // The buffer isn't owned by a reference yet, so it has to be put back by hand before the raise.
  if (page == nullptr || page->Number() != PageNumber) {
    FIndexFile->PutBuffer(buffer);
    Corrupt();
  }
  Page.Reset(FIndexFile, page);
  return true;
}

// For callers that can't start over: a page that can't be had is an error here, not a sign to
// repeat the descent.
void TKSDBBTree::FetchPage(int32_t PageNumber, TKSDBPageRef& Page) {
  if (PageNumber <= 0 || !GetPage(PageNumber, Page)) Corrupt();
}

// There are three outcomes: true with the root, false for an index without pages (root number 0),
// and false with Changed when the root couldn't be had and the caller should begin again. An
// emptied index gives up its root number, so a root page without keys is damage.
bool TKSDBBTree::GetRootPage(TKSDBPageRef& Page, bool& Changed) {
  Changed = false;
  const int32_t root = FIndexFile->GetRootPageNumber(FIndexPos);
  if (root == 0) return false;
  if (!GetPage(root, Page)) {
    Changed = true;
    return false;
  }
  if ((Page->PageType() != ptRoot && Page->PageType() != ptRootLeaf) || Page->NumberOfKeys() == 0) {
    Page.Release();
    Corrupt();
  }
  return true;
}

// Takes the head of the free list. Its right link names the next free page and must be read before
// it is cleared below. The key layout is set anew from the index definition, because the page may
// have served another index. Callers replace the type ptRoot when they need another.
void TKSDBBTree::AllocatePage(TKSDBPageRef& Page) {
  const int32_t number = FIndexFile->GetNextFreePageNumber();
  FetchPage(number, Page);
  FIndexFile->SetNextFreePageNumber(Page->RightNumber());
  const TKSDBIndexDefinition& d = FIndexFile->GetIndexDefinition(FIndexPos);
  Page->SetNumberOfKeys(0);
  Page->SetPageType(ptRoot);
  Page->SetLeftNumber(0);
  Page->SetRightNumber(0);
  Page->SetCompressedSize(0);
  Page->SetKeySize(d.KeySize);
  Page->SetKeyUnique(d.KeyUnique);
  Page->SetKeyCompressionType(d.KeyCompressionType);
  Page->SetNoKeyStatistics(d.NoKeyStatistics);
  Page->SetIsDirty(true);
}

// Puts the page at the front of the free list, linked through its right number. Callers must have
// finished with the sibling links, since that number is overwritten. A head one past the blocks in
// use is written as 0: with 40 blocks used, head 41 becomes link 0.
void TKSDBBTree::ReleasePage(TKSDBPage* Page) {
  const int32_t head = FIndexFile->GetNextFreePageNumber();
  Page->SetRightNumber(head == FIndexFile->IOBlocksUsed() + 1 ? 0 : head);
  Page->SetNumberOfKeys(0);
  Page->SetIsDirty(true);
  FIndexFile->SetNextFreePageNumber(Page->Number());
}

// Frees the children before their parent. The child numbers are copied and the page given back
// before the recursion, so no buffer is held per level; the page is fetched again for its own
// release. The index's root number is left to the caller.
void TKSDBBTree::ReleaseIndexPages(int32_t PageNumber) {
  if (PageNumber == 0) return;
  TKSDBPageRef page;
  FetchPage(PageNumber, page);
  if (KSDBIsNodePage(page->PageType())) {
    std::vector<int32_t> children;
    for (int32_t i = 1; i <= page->NumberOfKeys(); ++i) children.push_back(page->GetRecordNumber(i));
    page.Release();
    for (int32_t child : children) ReleaseIndexPages(child);
    FetchPage(PageNumber, page);
  }
  page->SetLeftNumber(0);
  page->SetRightNumber(0);
  ReleasePage(page.Get());
}

// ---------------------------------------------------------------------------
// Searching one page

int32_t TKSDBBTree::SearchExact(TKSDBPage* Page, const uint8_t* Key, int32_t Length, bool& Found) const {
  // Entries count from 1. Without a match the result is the last key not above Key, or 1 when the
  // keys are all above it: among 10, 20, 30 a search for 25 gives 2 and one for 5 gives 1. Callers
  // that need to tell these apart compare the key once more. With a shorter Length several keys
  // may match, and the one met first by halving is returned.
  int32_t lo = 1, hi = Page->NumberOfKeys(), pos = 1;
  Found = false;
  while (lo <= hi) {
    const int32_t mid = (lo + hi) / 2;
    pos = mid;
    const int c = Compare(Page->GetKey(mid), Key, Length);
    if (c < 0) {
      lo = mid + 1;
    } else if (c == 0) {
      Found = true;
      break;
    } else {
      hi = mid - 1;
      if (hi < lo && hi > 0) pos = hi;
    }
  }
  return pos;
}

int32_t TKSDBBTree::SearchNearest(TKSDBPage* Page, const uint8_t* Key, bool& Found) const {
  // The counterpart of SearchExact: without a match it gives the first key above Key, or the last
  // entry when the keys are all below it. Among 10, 20, 30 a search for 25 gives 3, and one for 35
  // also gives 3, so callers must check whether the key found is still below Key.
  const int32_t n = Page->NumberOfKeys();
  int32_t lo = 1, hi = n, pos = 1;
  Found = false;
  while (lo <= hi) {
    const int32_t mid = (lo + hi) / 2;
    pos = mid;
    const int c = Compare(Page->GetKey(mid), Key);
    if (c < 0) {
      lo = mid + 1;
      if (lo > hi && lo <= n) pos = lo;
    } else if (c == 0) {
      Found = true;
      break;
    } else {
      hi = mid - 1;
    }
  }
  return pos;
}

// Gives the entry after which the key belongs. On a leaf, 0 means before the first entry; on a
// node the result stays at 1, since the descent needs a child even for a key below the whole tree.
int32_t TKSDBBTree::SearchInsertion(TKSDBPage* Page, const uint8_t* Key) const {
  bool found = false;
  int32_t pos = SearchExact(Page, Key, KeySize(), found);
  if (!found && KSDBIsLeafPage(Page->PageType()) && Compare(Page->GetKey(pos), Key) > 0) pos = 0;
  return pos;
}

// ---------------------------------------------------------------------------
// Position

void TKSDBBTree::SetEmptyPosition() {
  // FBOF and FEOF both set mark an empty result, and callers test for that pair. The bounds and
  // the filter count are cleared too, so RecordCount() is 0 and later moves end at once until they
  // are set again.
  FSequenceNumber = 0;
  FBeginSequenceNumber = 0;
  FEndSequenceNumber = 0;
  FFilterRecordCount = 0;
  FCurKeyCounter = 0;
  FBOF = FEOF = true;
  FCurrentPage->Initialize(FIndexPos == KSDB_PHYSICAL_ORDER ? -1 : FIndexPos);
}

// Copies the leaf, so that its buffer can go back to the cache while the position stays. The copy
// is marked unchanged, and the cache generation is kept with it so that TryMoveBy can tell whether
// the page number still means the same page.
void TKSDBBTree::TakePosition(TKSDBPage* Page, int32_t KeyCounter, int32_t SequenceNumber) {
  FCurrentPage->Copy(*Page);
  FCurrentPage->SetIsDirty(false);
  FPositionGeneration = FIndexFile->CacheGeneration();
  FCurKeyCounter = KeyCounter;
  FSequenceNumber = SequenceNumber;
}

bool TKSDBBTree::HasCurrentKey() const {
  return FCurKeyCounter >= 1 && FCurKeyCounter <= FCurrentPage->NumberOfKeys();
}

// The pointer leads into the copied leaf and ends with the next change of position; callers that
// seek again copy the key first.
const uint8_t* TKSDBBTree::CurrentKey() const {
  return HasCurrentKey() ? FCurrentPage->GetKey(FCurKeyCounter) : nullptr;
}

int32_t TKSDBBTree::CurrentRecordNumber() const {
  return HasCurrentKey() ? FCurrentPage->GetRecordNumber(FCurKeyCounter) : 0;
}

// With filters the count comes from SetCombinedSet, otherwise from the two ordinals, both ends
// included: 5 to 9 are 5 records. A begin above the end gives 0.
int32_t TKSDBBTree::RecordCount() const {
  if (FFiltersInEffect) return FFilterRecordCount;
  if (FBeginSequenceNumber <= 0 || FEndSequenceNumber <= 0) return 0;
  return std::max(0, FEndSequenceNumber - FBeginSequenceNumber + 1);
}

// The place within the range, counted from 1: ordinal 7 in a range that begins at 5 is record 3.
int32_t TKSDBBTree::RecordNumber() const {
  if (RecordCount() == 0 || FSequenceNumber <= 0) return 0;
  return FSequenceNumber - FBeginSequenceNumber + 1;
}

const uint8_t* TKSDBBTree::ClearedRangeKey() {
  static const std::array<uint8_t, KSDB_MAX_KEY_SIZE> zeros{};
  return zeros.data();
}

// Both keys share one block: the begin key at its start, the end key KSDB_MAX_KEY_SIZE bytes
// further on. The ordinals of the range aren't worked out here; until CalcRangeSequenceNumbers
// runs, RecordCount() still goes by the old ones.
void TKSDBBTree::SetRangeKeys(const uint8_t* BeginKey, const uint8_t* EndKey) {
  if (!FRangeKeys) FRangeKeys.reset(new uint8_t[2 * KSDB_MAX_KEY_SIZE]());
  std::memcpy(FRangeKeys.get(), BeginKey, KeySize());
  std::memcpy(FRangeKeys.get() + KSDB_MAX_KEY_SIZE, EndKey, KeySize());
  FRangeInEffect = true;
}

void TKSDBBTree::ClearRange() {
  if (FRangeKeys) std::memset(FRangeKeys.get(), 0, 2 * KSDB_MAX_KEY_SIZE);
  FBeginSequenceNumber = 1;
  FEndSequenceNumber = TotalRecordCount ? TotalRecordCount() : 0;
  FRangeInEffect = false;
}

// Whether the entry can be a position: it exists, lies within both bounds, and passes the filter.
bool TKSDBBTree::Acceptable(TKSDBPage* Page, int32_t KeyCounter) const {
  if (KeyCounter < 1 || KeyCounter > Page->NumberOfKeys()) return false;
  const uint8_t* key = Page->GetKey(KeyCounter);
  if (FRangeInEffect && (Compare(key, BeginBuffer()) < 0 || Compare(key, EndBuffer()) > 0)) return false;
  return !FFiltersInEffect || InSet(Page->GetRecordNumber(KeyCounter));
}

// ---------------------------------------------------------------------------
// Stepping

// One key along the leaf chain.  False at the chain's end, or with Changed
// when the neighbouring leaf could not be had as it was.
bool TKSDBBTree::StepKey(bool Forward, TKSDBPageRef& Page, int32_t& SequenceNumber, bool& Moved, bool& Changed,
                         int32_t& KeyCounter) {
  Moved = false;
  Changed = false;
  // At the end of the chain this returns false with the page, the place and the ordinal untouched,
  // so the caller still stands on the last key. After Changed the page must not be used again; the
  // caller has to descend anew.
  if (Forward ? KeyCounter < Page->NumberOfKeys() : KeyCounter > 1) {
    KeyCounter += Forward ? 1 : -1;
  } else {
    const int32_t sibling = Forward ? Page->RightNumber() : Page->LeftNumber();
    if (sibling == 0) return false;
    TKSDBPageRef next;
    if (!GetPage(sibling, next)) {
      Page.Forget();
      Changed = true;
      return false;
    }
    // A leaf in the chain holds at least one key, so an empty neighbour means the tree has moved
    // on since this leaf was read.
    if (next->NumberOfKeys() == 0) {
      Changed = true;
      return false;
    }
    Page = std::move(next);
    KeyCounter = Forward ? 1 : Page->NumberOfKeys();
  }
  // The leaf chain runs in key order, so one step along it is one step in the ordinals, across a
  // page end too.
  SequenceNumber += Forward ? 1 : -1;
  Moved = true;
  return true;
}

bool TKSDBBTree::NextKey(TKSDBPageRef& Page, int32_t& SequenceNumber, bool& Moved, bool& Changed,
                         int32_t& KeyCounter) {
  return StepKey(true, Page, SequenceNumber, Moved, Changed, KeyCounter);
}

bool TKSDBBTree::PriorKey(TKSDBPageRef& Page, int32_t& SequenceNumber, bool& Moved, bool& Changed,
                          int32_t& KeyCounter) {
  return StepKey(false, Page, SequenceNumber, Moved, Changed, KeyCounter);
}

// False with Moved set means that the step was made and went past the range: the page and the
// place are then on a key outside it, and the caller has to step back. False without Moved means
// that the chain ended.
bool TKSDBBTree::NextKeyInRange(TKSDBPageRef& Page, int32_t& SequenceNumber, bool& Moved, bool& Changed,
                                int32_t& KeyCounter) {
  if (!NextKey(Page, SequenceNumber, Moved, Changed, KeyCounter)) return false;
  return Compare(Page->GetKey(KeyCounter), EndBuffer()) <= 0;
}

bool TKSDBBTree::PriorKeyInRange(TKSDBPageRef& Page, int32_t& SequenceNumber, bool& Moved, bool& Changed,
                                 int32_t& KeyCounter) {
  if (!PriorKey(Page, SequenceNumber, Moved, Changed, KeyCounter)) return false;
  return Compare(Page->GetKey(KeyCounter), BeginBuffer()) >= 0;
}

bool TKSDBBTree::StepToSetMember(TStep Step, TKSDBPageRef& Page, int32_t& SequenceNumber, bool& Moved,
                                 bool& Changed, int32_t& KeyCounter) {
  bool any = false;
  for (;;) {
    if (!(this->*Step)(Page, SequenceNumber, Moved, Changed, KeyCounter)) {
      // The last step may have failed without moving although earlier ones passed over rejected
      // records. Moved must report those too, as it tells the caller that the place is no longer
      // the accepted record it started from.
      Moved = Moved || any;
      return false;
    }
    any = true;
    if (InSet(Page->GetRecordNumber(KeyCounter))) return true;
  }
}

bool TKSDBBTree::NextFilteredKey(TKSDBPageRef& Page, int32_t& SequenceNumber, bool& Moved, bool& Changed,
                                 int32_t& KeyCounter) {
  return StepToSetMember(&TKSDBBTree::NextKey, Page, SequenceNumber, Moved, Changed, KeyCounter);
}

bool TKSDBBTree::PriorFilteredKey(TKSDBPageRef& Page, int32_t& SequenceNumber, bool& Moved, bool& Changed,
                                  int32_t& KeyCounter) {
  return StepToSetMember(&TKSDBBTree::PriorKey, Page, SequenceNumber, Moved, Changed, KeyCounter);
}

bool TKSDBBTree::NextFilteredKeyInRange(TKSDBPageRef& Page, int32_t& SequenceNumber, bool& Moved, bool& Changed,
                                        int32_t& KeyCounter) {
  return StepToSetMember(&TKSDBBTree::NextKeyInRange, Page, SequenceNumber, Moved, Changed, KeyCounter);
}

bool TKSDBBTree::PriorFilteredKeyInRange(TKSDBPageRef& Page, int32_t& SequenceNumber, bool& Moved, bool& Changed,
                                         int32_t& KeyCounter) {
  return StepToSetMember(&TKSDBBTree::PriorKeyInRange, Page, SequenceNumber, Moved, Changed, KeyCounter);
}

// Picks one of four steps by range and filter, so that the navigation loops needn't test for
// either.
TKSDBBTree::TStep TKSDBBTree::ForwardStep() const {
  if (FFiltersInEffect) return FRangeInEffect ? &TKSDBBTree::NextFilteredKeyInRange : &TKSDBBTree::NextFilteredKey;
  return FRangeInEffect ? &TKSDBBTree::NextKeyInRange : &TKSDBBTree::NextKey;
}

TKSDBBTree::TStep TKSDBBTree::BackwardStep() const {
  if (FFiltersInEffect) return FRangeInEffect ? &TKSDBBTree::PriorFilteredKeyInRange : &TKSDBBTree::PriorFilteredKey;
  return FRangeInEffect ? &TKSDBBTree::PriorKeyInRange : &TKSDBBTree::PriorKey;
}

// Called after a step ran out of records. If the place reached is not acceptable, it takes the
// nearest acceptable one in the other direction. Empty is set when there is none there either;
// with Changed the caller starts over.
void TKSDBBTree::StepFailed(TKSDBPageRef& Page, int32_t& Seq, int32_t& KeyCounter, bool Forward, bool Moved,
                            bool& Changed, bool& Empty) {
  Empty = false;
  Changed = false;
  (void)Moved;
  if (Acceptable(Page.Get(), KeyCounter)) return;
  bool moved = false;
  TStep back = Forward ? BackwardStep() : ForwardStep();
  if (!(this->*back)(Page, Seq, moved, Changed, KeyCounter)) {
    if (!Changed) Empty = true;
  }
}

// ---------------------------------------------------------------------------
// Navigation

bool TKSDBBTree::TrySetToFirst(bool Last) {
  // False means that the tree changed under the descent, and the caller repeats it; an empty
  // result counts as done and returns true.
  if (RecordCount() == 0) {
    SetEmptyPosition();
    return true;
  }
  TKSDBPageRef page;
  bool changed = false;
  if (!GetRootPage(page, changed)) {
    if (changed) return false;
    SetEmptyPosition();
    return true;
  }
  const uint8_t* bound = Last ? EndBuffer() : BeginBuffer();
  int32_t seq = 1;
  int32_t pos = 1;
  bool found = false;
  for (int32_t level = 1;; ++level) {
    if (level > KSDB_MAX_INDEX_LEVELS) Corrupt();
    const int32_t n = page->NumberOfKeys();
    if (n == 0) Corrupt();
    if (KSDBIsNodePage(page->PageType())) {
      // With a range, both directions follow the last entry not above the bound, since that child
      // is where the bound would stand. Without one, the outermost child is taken.
      pos = FRangeInEffect ? SearchExact(page.Get(), bound, KeySize(), found) : (Last ? n : 1);
      // Adds the keys under the entries before this one. With children of 40 and 35 keys, entry 2
      // adds 40, and place 3 on its leaf has the ordinal 1 + 40 + 2 = 43.
      seq += page->GetPageKeyCount(pos);
      const int32_t child = page->GetRecordNumber(pos);
      if (!GetPage(child, page)) return false;
      continue;
    }
    if (FRangeInEffect) {
      pos = Last ? SearchExact(page.Get(), bound, KeySize(), found) : SearchNearest(page.Get(), bound, found);
    } else {
      pos = Last ? n : 1;
    }
    seq += pos - 1;
    break;
  }
  bool moved = false;
  if (FRangeInEffect) {
    // The first key of the range may open the next leaf. With leaves 10, 20 and 30, 40 and a range
    // from 25, the node leads to the first leaf and the nearest search ends on 20, so one step
    // right reaches 30.
    if (!Last && Compare(page->GetKey(pos), BeginBuffer()) < 0) {
      if (!NextKey(page, seq, moved, changed, pos)) {
        if (changed) return false;
        SetEmptyPosition();
        return true;
      }
    }
    // The exact search gives entry 1 even when the whole leaf is above the bound; the last key of
    // the range, if there is one, is then one step to the left.
    if (Last && Compare(page->GetKey(pos), EndBuffer()) > 0) {
      if (!PriorKey(page, seq, moved, changed, pos)) {
        if (changed) return false;
        SetEmptyPosition();
        return true;
      }
    }
    // Catches a range that falls between two neighbouring keys, such as 21 to 24 among 20 and 30:
    // the key reached lies outside one of the bounds.
    if (Compare(page->GetKey(pos), EndBuffer()) > 0 || Compare(page->GetKey(pos), BeginBuffer()) < 0) {
      SetEmptyPosition();
      return true;
    }
  }
  if (FFiltersInEffect && !InSet(page->GetRecordNumber(pos))) {
    TStep step = Last ? BackwardStep() : ForwardStep();
    if (!(this->*step)(page, seq, moved, changed, pos)) {
      if (changed) return false;
      SetEmptyPosition();
      return true;
    }
  }
  TakePosition(page.Get(), pos, seq);
  FBOF = FEOF = false;
  return true;
}

void TKSDBBTree::SetToFirst() {
  while (!TrySetToFirst(false)) {
  }
}

void TKSDBBTree::SetToLast() {
  while (!TrySetToFirst(true)) {
  }
}

// The step back finds no record and returns to the first one with FBOF set. An empty result
// already has both flags and is left as it is.
void TKSDBBTree::SetToBegin() {
  SetToFirst();
  if (!(FBOF && FEOF)) MoveBy(-1);
}

void TKSDBBTree::SetToEnd() {
  SetToLast();
  if (!(FBOF && FEOF)) MoveBy(1);
}

bool TKSDBBTree::ReseekLandsAhead(const uint8_t* Key) {
  SeekKey(Key, true);
  // At FEOF the position is the last record before the key, not one beyond it, so it doesn't count
  // as ahead; neither does the key itself when it is still there.
  if (FBOF || FEOF || !HasCurrentKey() || Compare(CurrentKey(), Key) <= 0) return false;
  if (FRangeInEffect && Compare(CurrentKey(), EndBuffer()) > 0) return false;
  return !FFiltersInEffect || InSet(CurrentRecordNumber());
}

bool TKSDBBTree::TryMoveBy(int32_t& Distance) {
  if (RecordCount() == 0) {
    SetEmptyPosition();
    return true;
  }
  TKSDBPageRef page;
  const int32_t number = FCurrentPage->Number();
  // The key is copied before anything else, because a new search replaces the leaf that
  // CurrentKey() points into.
  std::vector<uint8_t> key(KeySize());
  if (HasCurrentKey()) std::memcpy(key.data(), CurrentKey(), KeySize());
  const bool hadKey = HasCurrentKey();
  // The copy may be stale: the page may have been split, emptied or reused
  // by another cursor since; then the key is found again first.  After the
  // cache was emptied (another process changed the table) the page number
  // itself is not to be trusted: the page may now be another index's, and
  // fetching it would leave it in the cache read with this index's layout.
  if (number <= 0 || FPositionGeneration != FIndexFile->CacheGeneration() || !GetPage(number, page) ||
      page->NumberOfKeys() == 0 || !KSDBIsLeafPage(page->PageType()) || page->KeySize() != KeySize() || !hadKey ||
      Compare(page->GetKey(std::min<int32_t>(std::max(FCurKeyCounter, 1), page->NumberOfKeys())), key.data()) != 0) {
    page.Release();
    // Without a key to start from, going to the first record is the whole move, whatever the
    // distance.
    if (!hadKey) {
      SetToFirst();
      return true;
    }
    return Reseek(key.data(), Distance);
  }
  int32_t kc = std::min<int32_t>(std::max(FCurKeyCounter, 1), page->NumberOfKeys());
  int32_t seq = FSequenceNumber;
  const bool forward = Distance > 0;
  TStep step = forward ? ForwardStep() : BackwardStep();
  int32_t remaining = forward ? Distance : -Distance;
  bool failed = false, moved = false, changed = false;
  while (remaining > 0) {
    if (!(this->*step)(page, seq, moved, changed, kc)) {
      // The position hasn't been touched up to here and Distance is still the full one, so the
      // move can begin again from the key it started on.
      if (changed) {
        page.Release();
        return Reseek(key.data(), Distance);
      }
      failed = true;
      break;
    }
    --remaining;
  }
  if (failed) {
    // The failed step may have left the place on a key beyond the range or on a filtered record.
    // One step the other way then finds the last accepted record; if there is none, the result is
    // empty.
    const bool rejected = moved || (FFiltersInEffect && !InSet(page->GetRecordNumber(kc)));
    if (rejected) {
      bool back = false;
      TStep reverse = forward ? BackwardStep() : ForwardStep();
      if (!(this->*reverse)(page, seq, back, changed, kc)) {
        if (changed) {
          page.Release();
          return Reseek(key.data(), Distance);
        }
        SetEmptyPosition();
        return true;
      }
    }
    // A move beyond the end stops on the outermost record with the flag of that side set: moving
    // by 5 with 2 records left ends on the last one with FEOF.
    TakePosition(page.Get(), kc, seq);
    FEOF = forward;
    FBOF = !forward;
    return true;
  }
  TakePosition(page.Get(), kc, seq);
  FBOF = FEOF = false;
  return true;
}

// A move starts again from the key it stood on.  Had another process taken
// that key away, its nearest neighbour is already one step forward: counting
// it again would skip a record.
bool TKSDBBTree::Reseek(const uint8_t* Key, int32_t& Distance) {
  const bool ahead = ReseekLandsAhead(Key);
  // True means that the search has already completed the move. With 20 gone from 10, 20, 30, a
  // move by 1 lands on 30 and is done; a move by 3 goes on from 30 with 2 left. A backward move
  // keeps its distance, as the key before is still one step away.
  return Distance > 0 && ahead && --Distance == 0;
}

// Seeks the current key again, for instance after the tree has changed. If 20 is gone from 10, 20,
// 30, the search lands on 30, and Backward goes on to 10. A lone FBOF or FEOF is put back
// afterwards, because the search clears or resets it.
void TKSDBBTree::FindPositionAgain(bool Backward) {
  if (!HasCurrentKey()) return;
  const bool wasBOF = FBOF && !FEOF;
  const bool wasEOF = FEOF && !FBOF;
  const std::vector<uint8_t> key(CurrentKey(), CurrentKey() + KeySize());
  const bool exact = SeekKey(key.data(), true);
  if (FBOF && FEOF) return;
  if (!exact && Backward) MoveBy(-1);
  if (wasBOF) {
    FBOF = true;
    FEOF = false;
  } else if (wasEOF) {
    FEOF = true;
    FBOF = false;
  }
}

// Distance is this call's own copy: TryMoveBy may lower it before it asks for another try.
void TKSDBBTree::MoveBy(int32_t Distance) {
  if (Distance == 0) return;
  while (!TryMoveBy(Distance)) {
  }
}

// ---------------------------------------------------------------------------
// SeekKey and friends

bool TKSDBBTree::TrySeekKey(const uint8_t* Key, bool Nearest, bool& Result) {
  Result = false;
  if (RecordCount() == 0) {
    SetEmptyPosition();
    return true;
  }
  TKSDBPageRef page;
  bool changed = false;
  if (!GetRootPage(page, changed)) {
    if (changed) return false;
    SetEmptyPosition();
    return true;
  }
  if (FRangeInEffect) {
    if (Compare(Key, BeginBuffer()) < 0) {
      // A key outside the range moves the position to the range's first or last record even
      // without Nearest, and Result stays false. The root is given back first, as these calls make
      // their own descent.
      page.Release();
      SetToFirst();
      return true;
    }
    if (Compare(Key, EndBuffer()) > 0) {
      page.Release();
      SetToLast();
      return true;
    }
  }
  int32_t seq = 1;
  int32_t pos = 1;
  bool found = false;
  for (int32_t level = 1;; ++level) {
    if (level > KSDB_MAX_INDEX_LEVELS) Corrupt();
    if (page->NumberOfKeys() == 0) Corrupt();
    if (KSDBIsNodePage(page->PageType())) {
      pos = SearchExact(page.Get(), Key, KeySize(), found);
      seq += page->GetPageKeyCount(pos);
      if (!GetPage(page->GetRecordNumber(pos), page)) return false;
      continue;
    }
    pos = Nearest ? SearchNearest(page.Get(), Key, found) : SearchExact(page.Get(), Key, KeySize(), found);
    seq += pos - 1;
    break;
  }
  const bool inSet = !FFiltersInEffect || InSet(page->GetRecordNumber(pos));
  if (found && inSet) {
    TakePosition(page.Get(), pos, seq);
    FBOF = FEOF = false;
    Result = true;
    return true;
  }
  // An exact search that fails leaves the position as it was, apart from the empty and
  // out-of-range cases above.
  if (!Nearest) return true;
  bool moved = false;
  bool atEnd = false;
  // The nearest search stops on the leaf's last key when the whole leaf is below Key, so the key
  // wanted is on the next leaf. A record that the filter rejects is passed over in the same way.
  if (Compare(page->GetKey(pos), Key) < 0 || !inSet) {
    TStep step = ForwardStep();
    if (!(this->*step)(page, seq, moved, changed, pos)) {
      if (changed) return false;
      bool empty = false;
      StepFailed(page, seq, pos, true, moved, changed, empty);
      if (changed) return false;
      if (empty) {
        SetEmptyPosition();
        return true;
      }
      atEnd = true;
    }
  }
  // Within the bounds but past every key of the range: the range's last key.
  if (FRangeInEffect && Compare(page->GetKey(pos), EndBuffer()) > 0) {
    bool empty = false;
    // Among 10, 20, 30 with the range 10 to 27, seeking 25 reaches 30; the step back gives 20, and
    // the position stands there with FEOF set.
    StepFailed(page, seq, pos, true, true, changed, empty);
    if (changed) return false;
    if (empty) {
      SetEmptyPosition();
      return true;
    }
    atEnd = true;
  }
  TakePosition(page.Get(), pos, seq);
  FBOF = false;
  FEOF = atEnd;
  return true;
}

// With RestoreBOFEOF, a flag that stood alone comes back only if the record found is the outermost
// one on that side. The move outward sets the flag when there is nothing beyond; if it did reach a
// record, the opposite move returns from it.
bool TKSDBBTree::SeekKey(const uint8_t* Key, bool Nearest, bool RestoreBOFEOF) {
  const bool wasBOF = FBOF && !FEOF;
  const bool wasEOF = FEOF && !FBOF;
  bool result = false;
  while (!TrySeekKey(Key, Nearest, result)) {
  }
  if (RestoreBOFEOF && !(FBOF && FEOF)) {
    if (wasBOF) {
      MoveBy(-1);
      if (!FBOF) MoveBy(1);
    } else if (wasEOF) {
      MoveBy(1);
      if (!FEOF) MoveBy(-1);
    }
  }
  return result;
}

// An index without unique keys is searched without the last 4 bytes of its key size, so the first
// matching bytes decide. Range and filter play no part here, and a failed search keeps the
// position.
bool TKSDBBTree::SeekExactKey(const uint8_t* Key) {
  const int32_t length = FProps->FKeyUnique ? KeySize() : KeySize() - 4;
  for (;;) {
    TKSDBPageRef page;
    bool changed = false;
    if (!GetRootPage(page, changed)) {
      if (changed) continue;
      return false;
    }
    bool found = false;
    int32_t pos = 1;
    bool restart = false;
    for (int32_t level = 1;; ++level) {
      if (level > KSDB_MAX_INDEX_LEVELS) Corrupt();
      if (page->NumberOfKeys() == 0) Corrupt();
      pos = SearchExact(page.Get(), Key, length, found);
      if (KSDBIsLeafPage(page->PageType())) break;
      if (!GetPage(page->GetRecordNumber(pos), page)) {
        restart = true;
        break;
      }
    }
    if (restart) continue;
    // A prefix may match across a page end: the nearest equal key counts.
    if (!found && pos < page->NumberOfKeys() && Compare(page->GetKey(pos + 1), Key, length) == 0) {
      ++pos;
      found = true;
    }
    if (!found) return false;
    // This descent adds up no counts, so the sequence number stays that of the earlier position.
    TakePosition(page.Get(), pos, FSequenceNumber);
    FBOF = FEOF = false;
    return true;
  }
}

// The hint serves just the same key, byte for byte, under the same root; a new root would shift
// its levels.
bool TKSDBBTree::HintFor(const uint8_t* Key, int32_t Root) const {
  return FHint.Valid && FHint.Root == Root && static_cast<int32_t>(FHint.Key.size()) == KeySize() &&
         std::memcmp(FHint.Key.data(), Key, FHint.Key.size()) == 0;
}

int32_t TKSDBBTree::HintedNodeEntry(TKSDBPage* Page, int32_t Level, const uint8_t* Key) const {
  // Gives the remembered entry if it is still the one SearchExact would choose, at the cost of two
  // comparisons at most; 0 sends the caller to the search. With entries 10, 20, 30 and key 25,
  // entry 2 holds because 20 is not above 25 and 30 is. The hint's last level is its leaf, so it
  // isn't accepted here.
  if (Level >= FHint.Levels) return 0;
  const int32_t pos = FHint.Positions[static_cast<size_t>(Level - 1)];
  const int32_t n = Page->NumberOfKeys();
  if (pos < 1 || pos > n) return 0;
  // SearchExact takes the last entry not above Key (the first when every
  // entry is above it).
  if (pos > 1 && Compare(Page->GetKey(pos), Key) > 0) return 0;
  if (pos < n && Compare(Page->GetKey(pos + 1), Key) <= 0) return 0;
  return pos;
}

int32_t TKSDBBTree::HintedLeafPlace(TKSDBPage* Page, int32_t Level, const uint8_t* Key) const {
  // Here 0 is a real place, before the first key, so -1 stands for no hint. Key must lie strictly
  // between its neighbours: an equal one rejects the hint, and the search that follows finds it.
  if (Level != FHint.Levels) return -1;
  const int32_t pos = FHint.Positions[static_cast<size_t>(Level - 1)];
  const int32_t n = Page->NumberOfKeys();
  if (pos < 0 || pos > n) return -1;
  if (pos > 0 && Compare(Page->GetKey(pos), Key) >= 0) return -1;
  if (pos < n && Compare(Page->GetKey(pos + 1), Key) <= 0) return -1;
  return pos;
}

bool TKSDBBTree::IndexKeyExists(const uint8_t* Key) {
  for (;;) {
    TKSDBPageRef page;
    bool changed = false;
    if (!GetRootPage(page, changed)) {
      if (changed) continue;
      FHint.Valid = false;
      return false;
    }
    const int32_t root = page->Number();
    bool hinted = HintFor(Key, root);
    bool found = false;
    bool restart = false;
    int32_t levels = 0;
    int32_t pos = 1;
    for (int32_t level = 1;; ++level) {
      if (level > KSDB_MAX_INDEX_LEVELS) Corrupt();
      if (page->NumberOfKeys() == 0) Corrupt();
      levels = level;
      if (KSDBIsLeafPage(page->PageType())) {
        const int32_t place = hinted ? HintedLeafPlace(page.Get(), level, Key) : -1;
        // The place holds only when Key lies strictly between its neighbours, which proves it
        // absent without a search. The path was confirmed at each level, so the hint stays valid
        // for the insert.
        if (place >= 0) return false;
        pos = SearchExact(page.Get(), Key, KeySize(), found);
        if (!found && Compare(page->GetKey(pos), Key) > 0) pos = 0;
        FHint.Positions[static_cast<size_t>(level - 1)] = pos;
        break;
      }
      pos = hinted ? HintedNodeEntry(page.Get(), level, Key) : 0;
      if (pos == 0) {
        // The entries remembered further down belong to the child of the old path, so once one
        // level fails the rest are searched.
        hinted = false;
        pos = SearchExact(page.Get(), Key, KeySize(), found);
      }
      FHint.Positions[static_cast<size_t>(level - 1)] = pos;
      if (!GetPage(page->GetRecordNumber(pos), page)) {
        restart = true;
        break;
      }
    }
    if (restart) {
      // The walk has overwritten part of the remembered positions, which no longer form one path.
      FHint.Valid = false;
      continue;
    }
    // An absent key is usually inserted next: its path is kept.
    FHint.Valid = !found;
    if (!found) {
      FHint.Root = root;
      FHint.Levels = levels;
      FHint.Key.assign(Key, Key + KeySize());
    }
    return found;
  }
}

bool TKSDBBTree::IndexKeyExistsForRecord(const uint8_t* Key, int32_t RecordNumber) {
  for (;;) {
    TKSDBPageRef page;
    bool changed = false;
    if (!GetRootPage(page, changed)) {
      if (changed) continue;
      return false;
    }
    bool found = false;
    bool restart = false;
    int32_t pos = 1;
    for (int32_t level = 1;; ++level) {
      if (level > KSDB_MAX_INDEX_LEVELS) Corrupt();
      if (page->NumberOfKeys() == 0) Corrupt();
      pos = SearchExact(page.Get(), Key, KeySize(), found);
      if (KSDBIsLeafPage(page->PageType())) break;
      // The entry's key is copied because loading the child gives the parent's buffer back. The
      // child's first key must equal it; otherwise the path is not consistent and the answer is
      // false, even if the key itself is further down.
      std::vector<uint8_t> entryKey(page->GetKey(pos), page->GetKey(pos) + KeySize());
      if (!GetPage(page->GetRecordNumber(pos), page)) {
        restart = true;
        break;
      }
      if (page->NumberOfKeys() == 0 || Compare(page->GetKey(1), entryKey.data()) != 0) return false;
    }
    if (restart) continue;
    return found && page->GetRecordNumber(pos) == RecordNumber;
  }
}

// Checks a subtree against what its parent says of it: its first key (nullptr skips that test) and
// its number of keys. Visited and the levels are shared by the whole recursion, so loops and
// broken sibling links show up across different parents.
bool TKSDBBTree::VerifyIndexPage(int32_t PageNumber, const uint8_t* FirstKey, int32_t ExpectedCount) {
  std::unordered_set<int32_t> visited;
  // Per level, the last page passed and the right sibling it names.
  std::vector<std::pair<int32_t, int32_t>> levels;
  if (!VerifySubtree(PageNumber, FirstKey, ExpectedCount, 1, visited, levels)) return false;
  // The last page of each level has no right sibling.
  return std::all_of(levels.begin(), levels.end(), [](const auto& level) { return level.second == 0; });
}

// A damaged tree may point back at a page it has been through or nest
// deeper than any tree grows: both fail the check instead of looping.
bool TKSDBBTree::VerifySubtree(int32_t PageNumber, const uint8_t* FirstKey, int32_t ExpectedCount, int32_t Level,
                               std::unordered_set<int32_t>& Visited,
                               std::vector<std::pair<int32_t, int32_t>>& Levels) {
  TKSDBPageRef page;
  if (PageNumber <= 0 || PageNumber > FIndexFile->IOBlocksUsed()) return false;
  if (Level > KSDB_MAX_INDEX_LEVELS || !Visited.insert(PageNumber).second) return false;
  if (!GetPage(PageNumber, page)) return false;
  const int32_t n = page->NumberOfKeys();
  if (n == 0) return false;
  // The pages of one level are passed in key order: each names the one
  // before it as its left sibling, and is the right sibling of that one.
  // Reads and posts follow these links.
  if (static_cast<int32_t>(Levels.size()) < Level) Levels.resize(static_cast<size_t>(Level), {0, 0});
  // These references end when a deeper call resizes Levels, so they must not be used after the
  // recursion below starts.
  auto& [last, right] = Levels[static_cast<size_t>(Level - 1)];
  if (page->LeftNumber() != last || (last != 0 && right != PageNumber)) return false;
  last = PageNumber;
  right = page->RightNumber();
  if (FirstKey != nullptr && Compare(page->GetKey(1), FirstKey) != 0) return false;
  for (int32_t i = 2; i <= n; ++i) {
    if (Compare(page->GetKey(i - 1), page->GetKey(i)) > 0) return false;
  }
  int32_t count = 0;
  if (KSDBIsLeafPage(page->PageType())) {
    // Without a data file the record numbers are checked against the lower limit alone.
    const int32_t used = FIndexFile->DataFile() != nullptr ? FIndexFile->DataFile()->IOBlocksUsed() : INT32_MAX;
    for (int32_t i = 1; i <= n; ++i) {
      const int32_t r = page->GetRecordNumber(i);
      if (r < 1 || r > used) return false;
    }
    count = n;
  } else {
    struct Child {
      std::vector<uint8_t> Key;
      int32_t Page;
      int32_t Count;
    };
    // The entries are copied and the page released before the recursion, so the check doesn't hold
    // a buffer for each level it goes down.
    std::vector<Child> children;
    for (int32_t i = 1; i <= n; ++i) {
      children.push_back({std::vector<uint8_t>(page->GetKey(i), page->GetKey(i) + KeySize()),
                          page->GetRecordNumber(i), page->GetLowerKeyCount(i)});
    }
    page.Release();
    for (const Child& c : children) {
      if (!VerifySubtree(c.Page, c.Key.data(), c.Count, Level + 1, Visited, Levels)) return false;
      count += c.Count;
    }
  }
  // A child's call proves the count its parent holds, so adding those counts is enough here:
  // children of 3 and 4 keys must be known as 7 one level up. Indexes without key statistics skip
  // the comparison.
  return FProps->FNoKeyStatistics || count == ExpectedCount;
}

// ---------------------------------------------------------------------------
// Ordinals

bool TKSDBBTree::TrySetToSequenceNumber(int32_t N) {
  // N counts the keys of the range from 1, filtered ones included. The first and last accepted
  // records are found first to settle numbers outside them: if the first accepted one has place 3,
  // N = 2 stops on it with FBOF.
  SetToFirst();
  if (FBOF && FEOF) return true;
  if (N < FSequenceNumber - FBeginSequenceNumber + 1) {
    FBOF = true;
    FEOF = false;
    return true;
  }
  SetToLast();
  if (FBOF && FEOF) return true;
  if (N > FSequenceNumber - FBeginSequenceNumber + 1) {
    FEOF = true;
    FBOF = false;
    return true;
  }
  TKSDBPageRef page;
  bool changed = false;
  if (!GetRootPage(page, changed)) {
    if (changed) return false;
    SetEmptyPosition();
    return true;
  }
  int32_t ordinal = 1;
  int32_t pos = 1;
  bool exact = false;
  for (int32_t level = 1;; ++level) {
    if (level > KSDB_MAX_INDEX_LEVELS) Corrupt();
    const int32_t n = page->NumberOfKeys();
    if (n == 0) Corrupt();
    // Only the leaf's result counts, so the flag starts anew on each level.
    exact = false;
    for (pos = 1;; ++pos) {
      const int32_t b = ordinal - FBeginSequenceNumber + 1;
      if (b == N) {
        exact = true;
        break;
      }
      if (b > FEndSequenceNumber || b > N) {
        // The entry before this one contains N, so its count is taken off again. With children of
        // 40 and 35 keys and N = 30, the second entry would begin at 41; the descent goes back to
        // entry 1 with ordinal 1.
        if (pos > 1) {
          --pos;
          ordinal -= page->GetLowerKeyCount(pos);
        }
        break;
      }
      if (pos == n) break;
      ordinal += page->GetLowerKeyCount(pos);
    }
    if (KSDBIsLeafPage(page->PageType())) break;
    if (!GetPage(page->GetRecordNumber(pos), page)) return false;
  }
  if (exact && (!FFiltersInEffect || InSet(page->GetRecordNumber(pos)))) {
    TakePosition(page.Get(), pos, ordinal);
    FBOF = FEOF = false;
    return true;
  }
  bool atEnd = false;
  // The record at N may be filtered out, in which case the next accepted one is taken, or the last
  // accepted one with FEOF when none follows.
  if (ordinal - FBeginSequenceNumber + 1 < N || !Acceptable(page.Get(), pos)) {
    bool moved = false;
    TStep step = ForwardStep();
    if (!(this->*step)(page, ordinal, moved, changed, pos)) {
      if (changed) return false;
      bool empty = false;
      StepFailed(page, ordinal, pos, true, moved, changed, empty);
      if (changed) return false;
      if (empty) {
        SetEmptyPosition();
        return true;
      }
      atEnd = true;
    }
  }
  TakePosition(page.Get(), pos, ordinal);
  FBOF = false;
  FEOF = atEnd;
  return true;
}

void TKSDBBTree::SetToSequenceNumber(int32_t N) {
  while (!TrySetToSequenceNumber(N)) {
  }
}

// Finds the ordinal, in the whole index, of the first key not below Key; 0 when there is none. The
// return value says just whether the tree held still: false asks the caller to repeat.
bool TKSDBBTree::TryRankFrom(const uint8_t* Key, int32_t& Begin) {
  Begin = 0;
  TKSDBPageRef page;
  bool changed = false;
  if (!GetRootPage(page, changed)) return !changed;
  int32_t seq = 1, pos = 1;
  bool found = false;
  for (int32_t level = 1;; ++level) {
    if (level > KSDB_MAX_INDEX_LEVELS || page->NumberOfKeys() == 0) Corrupt();
    if (KSDBIsNodePage(page->PageType())) {
      pos = SearchExact(page.Get(), Key, KeySize(), found);
      seq += page->GetPageKeyCount(pos);
      if (!GetPage(page->GetRecordNumber(pos), page)) return false;
      continue;
    }
    pos = SearchNearest(page.Get(), Key, found);
    seq += pos - 1;
    break;
  }
  if (Compare(page->GetKey(pos), Key) < 0) {
    bool moved = false;
    if (!NextKey(page, seq, moved, changed, pos)) return !changed;
    if (Compare(page->GetKey(pos), Key) < 0) return true;
  }
  Begin = seq;
  return true;
}

// The mirror of TryRankFrom: the ordinal of the last key not above Key. With keys 10 to 50 in
// tens, the ranks for 20 and 40 are 2 and 4, which makes 3 keys.
bool TKSDBBTree::TryRankTo(const uint8_t* Key, int32_t& End) {
  End = 0;
  TKSDBPageRef page;
  bool changed = false;
  if (!GetRootPage(page, changed)) return !changed;
  int32_t seq = 1, pos = 1;
  bool found = false;
  for (int32_t level = 1;; ++level) {
    if (level > KSDB_MAX_INDEX_LEVELS || page->NumberOfKeys() == 0) Corrupt();
    pos = SearchExact(page.Get(), Key, KeySize(), found);
    if (KSDBIsNodePage(page->PageType())) {
      seq += page->GetPageKeyCount(pos);
      if (!GetPage(page->GetRecordNumber(pos), page)) return false;
      continue;
    }
    seq += pos - 1;
    break;
  }
  if (Compare(page->GetKey(pos), Key) > 0) {
    bool moved = false;
    if (!PriorKey(page, seq, moved, changed, pos)) return !changed;
    if (Compare(page->GetKey(pos), Key) > 0) return true;
  }
  End = seq;
  return true;
}

void TKSDBBTree::CalcRangeSequenceNumbers() {
  // With filters the ordinals span the whole index, since RecordCount() then uses the filter's own
  // count.
  if (FIndexPos == KSDB_PHYSICAL_ORDER || !FRangeInEffect || FFiltersInEffect) {
    FBeginSequenceNumber = 1;
    FEndSequenceNumber = TotalRecordCount ? TotalRecordCount() : 0;
    return;
  }
  if (Compare(BeginBuffer(), EndBuffer()) > 0) {
    FBeginSequenceNumber = FEndSequenceNumber = 0;
    return;
  }
  int32_t begin = 0, end = 0;
  while (!TryRankFrom(BeginBuffer(), begin)) {
  }
  while (!TryRankTo(EndBuffer(), end)) {
  }
  // A range between two keys gives a begin above its end: among 10, 20, 30 the range 21 to 24
  // yields 3 and 2, which RecordCount() turns into 0.
  FBeginSequenceNumber = begin;
  FEndSequenceNumber = end;
}

// Counts by two descents instead of a walk through the leaves, and leaves the range and the
// position alone.
int32_t TKSDBBTree::CountKeysInRange(const uint8_t* Low, const uint8_t* High) {
  if (Compare(Low, High) > 0) return 0;
  int32_t first = 0, last = 0;
  while (!TryRankFrom(Low, first)) {
  }
  while (!TryRankTo(High, last)) {
  }
  if (first == 0 || last == 0) return 0;
  return std::max(0, last - first + 1);
}

// Marks the records of one leaf from its stored entries. True means that the range ends on this
// leaf; false sends the caller on to the right sibling. Reached tells whether a key not below From
// was met, and a null From starts at the first entry. The reader counts entries from 0, unlike the
// pages.
template <typename Mark>
bool TKSDBBTree::MarkStoredKeys(const Mark& MarkRecord, const TKSDBPage& Page, const uint8_t* From,
                                const uint8_t* EndKey, bool& Reached) const {
  Reached = From == nullptr;
  TKSDBStoredLeafReader reader = Page.StoredEntries();
  if (reader.RandomAccess()) {
    // Both ends of the range on the leaf by halves: the first key not below
    // From and the first above EndKey.
    const int32_t n = reader.Count();
    auto firstWhere = [&](int32_t lo, const uint8_t* key, bool above) {
      int32_t hi = n;
      while (lo < hi) {
        const int32_t mid = lo + (hi - lo) / 2;
        const int c = Compare(reader.KeyAt(mid), key);
        if (above ? c <= 0 : c < 0) {
          lo = mid + 1;
        } else {
          hi = mid;
        }
      }
      return lo;
    };
    // With keys 10, 20, 20, 30 and a range from 20 to 20, first is 1 and end is 3: entries 1 and 2
    // are marked, and true is returned because 3 is below 4.
    const int32_t first = Reached ? 0 : firstWhere(0, From, false);
    if (first >= n) return false;
    Reached = true;
    // One comparison with the last key saves the second search when the rest of the leaf lies
    // within the range.
    const int32_t end = Compare(reader.KeyAt(n - 1), EndKey) <= 0 ? n : firstWhere(first, EndKey, true);
    for (int32_t i = first; i < end; ++i) MarkRecord(reader.NumberAt(i));
    return end < n;
  }
  // Without random access the entries are read in turn, so those below From are passed over one by
  // one.
  while (reader.Next()) {
    const uint8_t* key = reader.Key();
    if (!Reached) {
      if (Compare(key, From) < 0) continue;
      Reached = true;
    }
    if (Compare(key, EndKey) > 0) return true;
    MarkRecord(reader.Number());
  }
  // The entries were checked when the page was read.
  if (reader.Damaged()) Corrupt();
  return false;
}

// False without Changed is the end of the chain. Changed is only ever set here, so the caller must
// have cleared it before.
bool TKSDBBTree::MoveRight(TKSDBPageRef& Page, bool& Changed) {
  const int32_t right = Page->RightNumber();
  if (right == 0) return false;
  TKSDBPageRef next;
  if (!GetPage(right, next)) {
    Page.Forget();
    Changed = true;
    return false;
  }
  Page = std::move(next);
  return true;
}

// Marks records from Position through the leaves to the right, until a key above EndKey or the
// chain's end. Changed tells the caller that the marks so far are incomplete and have to be
// dropped.
template <typename Mark>
void TKSDBBTree::MarkRange(const Mark& MarkRecord, TKSDBPageRef& Page, bool& Changed, int32_t& Position,
                           const uint8_t* EndKey) {
  Changed = false;
  for (;;) {
    if (Page->TakeStoredScan()) {
      bool reached = false;
      if (Position < 1 || Position > Page->NumberOfKeys()) return;
      // Leaves after the range's first one begin above its start, so the stored entries are taken
      // from the leaf's beginning.
      if (MarkStoredKeys(MarkRecord, *Page.Get(), nullptr, EndKey, reached)) return;
    } else {
      const int32_t n = Page->NumberOfKeys();
      if (Position < 1 || Position > n) return;
      if (Compare(Page->GetKey(Position), EndKey) > 0) return;
      int32_t last = n;
      // If the leaf's last key is still within the range, the whole rest is marked without
      // comparing the keys between.
      const bool stops = Compare(Page->GetKey(n), EndKey) > 0;
      if (stops) {
        bool found = false;
        last = SearchExact(Page.Get(), EndKey, KeySize(), found);
        // The exact search ends on the last key not above EndKey.
        while (last > Position && Compare(Page->GetKey(last), EndKey) > 0) --last;
      }
      for (int32_t i = Position; i <= last; ++i) MarkRecord(Page->GetRecordNumber(i));
      if (stops) return;
    }
    if (!MoveRight(Page, Changed)) return;
    Position = 1;
  }
}

void TKSDBBTree::AddKeysInRangeToSet(const uint8_t* Low, const uint8_t* High, TKSDBSparseBitmap& Set) {
  // A restart clears the whole set, so Set should be handed in empty: bits from before the call
  // would be lost.
  WalkKeysInRange(Low, High, [&](int32_t n) { Set.SetBit(n); }, [&] { Set.ClearBits(); });
}

void TKSDBBTree::AddKeysInRangeToList(const uint8_t* Low, const uint8_t* High, std::vector<int32_t>& List) {
  List.clear();
  WalkKeysInRange(Low, High, [&](int32_t n) { List.push_back(n); }, [&] { List.clear(); });
}

// Descends to the range's first leaf and hands the record number of each key from Low to High to
// MarkRecord, in key order. ClearMarks undoes a partial walk when the tree changes, so that no
// record is reported twice.
template <typename Mark, typename Clear>
void TKSDBBTree::WalkKeysInRange(const uint8_t* Low, const uint8_t* High, const Mark& MarkRecord,
                                 const Clear& ClearMarks) {
  if (Compare(Low, High) > 0) return;
  // A leaf that the walk reads from the file is read in its stored form
  // from the range's start to its end, not decoded whole (indexpage.h).
  struct TStoredLeaves {
    TKSDBIndexFile* File;
    bool Saved;
    // The destructor restores the file's setting on each way out, raised errors included.
    ~TStoredLeaves() { File->SetReadsLeavesStored(Saved); }
  } storedLeaves{FIndexFile, FIndexFile->ReadsLeavesStored()};
  FIndexFile->SetReadsLeavesStored(true);
  for (;;) {
    TKSDBPageRef page;
    bool changed = false;
    if (!GetRootPage(page, changed)) {
      if (changed) continue;
      return;
    }
    int32_t pos = 1;
    bool found = false;
    bool restart = false;
    bool stored = false;
    for (int32_t level = 1;; ++level) {
      if (level > KSDB_MAX_INDEX_LEVELS || page->NumberOfKeys() == 0) Corrupt();
      if (KSDBIsNodePage(page->PageType())) {
        pos = SearchExact(page.Get(), Low, KeySize(), found);
        if (!GetPage(page->GetRecordNumber(pos), page)) {
          restart = true;
          break;
        }
        continue;
      }
      stored = page->TakeStoredScan();
      if (!stored) pos = SearchNearest(page.Get(), Low, found);
      break;
    }
    if (restart) continue;
    bool below = false;
    if (stored) {
      // The leaf's keys from the first not below Low, as the search finds
      // it, to the range's end or on to the right sibling.
      bool reached = false;
      if (MarkStoredKeys(MarkRecord, *page.Get(), Low, High, reached)) return;
      if (reached) {
        if (MoveRight(page, changed)) {
          pos = 1;
          MarkRange(MarkRecord, page, changed, pos, High);
        }
        if (!changed) return;
        ClearMarks();
        continue;
      }
      // Every key of the leaf lies below Low.
      pos = page->NumberOfKeys();
      below = true;
    } else {
      below = Compare(page->GetKey(pos), Low) < 0;
    }
    if (below) {
      bool moved = false;
      // The ordinal isn't wanted here; StepKey merely needs something to count in.
      int32_t seq = 0;
      if (!NextKey(page, seq, moved, changed, pos)) {
        // Nothing has been marked yet, so the walk can start again without clearing.
        if (changed) continue;
        return;
      }
    }
    MarkRange(MarkRecord, page, changed, pos, High);
    if (!changed) return;
    ClearMarks();
  }
}

// Counts how far record numbers run on without a gap from Position, the first included, within
// this page: numbers 7, 8, 9, 12 read forward from entry 1 give 3. Backward, the numbers have to
// fall by one.
int32_t TKSDBBTree::CountContiguousRecords(TKSDBPage* Page, int32_t MaxCount, int32_t Position, bool Forward) {
  const int32_t n = Page->NumberOfKeys();
  if (Position < 1 || Position > n || MaxCount <= 0) return 0;
  int32_t count = 1;
  int32_t prior = Page->GetRecordNumber(Position);
  for (int32_t i = Forward ? Position + 1 : Position - 1; count < MaxCount && i >= 1 && i <= n;
       i += Forward ? 1 : -1) {
    const int32_t r = Page->GetRecordNumber(i);
    if (r != prior + (Forward ? 1 : -1)) break;
    prior = r;
    ++count;
  }
  return count;
}

// ---------------------------------------------------------------------------
// Insert

void TKSDBBTree::InsertIndexKey(const uint8_t* Key, int32_t RecordNumber) {
  // For a page at level L, its entry on the path is FIndexKeyCounters[L - 1] and its parent's
  // number is FParentPages[L - 1]. With root page 7, the page at level 2 finds 7 in
  // FParentPages[1]. Splits climb by these arrays.
  FParentPages.fill(0);
  FIndexKeyCounters.fill(0);
  FCurIndexLevel = 1;
  TKSDBPageRef page;
  bool changed = false;
  const bool hintValid = FHint.Valid;
  // The insert changes the pages the hint describes, so it is spent here; clearing it before the
  // first page access means a raised error leaves none behind.
  FHint.Valid = false;
  if (!GetRootPage(page, changed)) {
    if (changed) Corrupt();
    // The first key of an index makes a page that is root and leaf in one. The root number is set
    // after the key is in, so it doesn't name an empty page.
    AllocatePage(page);
    page->SetPageType(ptRootLeaf);
    FIndexKeyCounters[0] = 0;
    InsertIntoPage(page, Key, RecordNumber, 0);
    FIndexFile->SetRootPageNumber(FIndexPos, page->Number());
    return;
  }
  // The path the uniqueness check of this key just took, entry by entry
  // while each still holds.
  FHint.Valid = hintValid;
  bool hinted = HintFor(Key, page->Number());
  FHint.Valid = false;
  for (;;) {
    if (page->NumberOfKeys() == 0) Corrupt();
    int32_t pos = -1;
    if (hinted) {
      pos = KSDBIsLeafPage(page->PageType()) ? HintedLeafPlace(page.Get(), FCurIndexLevel, Key)
                                             : HintedNodeEntry(page.Get(), FCurIndexLevel, Key);
      // Place 0 is valid on a leaf, but on a node it means that the hint failed.
      if (pos <= 0 && !KSDBIsLeafPage(page->PageType())) pos = -1;
      if (pos < 0) hinted = false;
    }
    if (pos < 0) pos = SearchInsertion(page.Get(), Key);
    FIndexKeyCounters[FCurIndexLevel - 1] = pos;
    if (KSDBIsLeafPage(page->PageType())) break;
    // One more key will stand below this entry. Counting it on the way down leaves the levels
    // above a split correct without another walk. No test for an equal key is made on this path,
    // so uniqueness has to be checked beforehand.
    page->IncLowerKeyCount(pos);
    const int32_t child = page->GetRecordNumber(pos);
    if (FCurIndexLevel >= KSDB_MAX_INDEX_LEVELS) Corrupt();
    FParentPages[FCurIndexLevel] = page->Number();
    ++FCurIndexLevel;
    FetchPage(child, page);
  }
  InsertIntoPage(page, Key, RecordNumber, 0);
}

void TKSDBBTree::InsertIntoPage(TKSDBPageRef& Page, const uint8_t* Key, int32_t Number, int32_t LowerCount) {
  // A reference on purpose: InsertKey takes the place to insert after and leaves the new entry's
  // number in it, so 0 becomes 1, and the path arrays follow.
  int32_t& pos = FIndexKeyCounters[FCurIndexLevel - 1];
  Page->InsertKey(Key, pos);
  Page->SetRecordNumber(pos, Number);
  if (KSDBIsNodePage(Page->PageType())) Page->SetLowerKeyCount(pos, LowerCount);
  Page->UpdateKeyCompression(pos, true, false);
  // A new first key is also the key that the parent holds for this page, so it has to be changed
  // there before a split reads the pages.
  if (pos == 1) CarryKeyUp(Key);
  if (Page->PageDataOverflowed()) SplitPage(Page);
}

// Replaces the key in the parent's entry, and goes on upward as long as that entry is itself the
// first on its page. With places 4 at level 2 and 1 at level 3, entry 4 is updated and the climb
// ends.
void TKSDBBTree::CarryKeyUp(const uint8_t* Key) {
  std::vector<uint8_t> key(Key, Key + KeySize());
  for (int32_t level = FCurIndexLevel; level > 1 && FIndexKeyCounters[level - 1] == 1; --level) {
    TKSDBPageRef parent;
    FetchPage(FParentPages[level - 1], parent);
    parent->UpdateKey(key.data(), std::max(1, FIndexKeyCounters[level - 2]));
  }
}

// Moves Count entries whole, key, number and count together, to the end of Target or, in their
// order, to its front. Source and Target must be different pages with the same entry width.
// Sibling links, the parent's entries and compressed sizes are left to the caller.
void TKSDBBTree::MoveEntries(TKSDBPage* Source, int32_t From, int32_t Count, TKSDBPage* Target, bool AtEnd) {
  const int32_t width = KSDBPageEntrySize(Source->KeyInfo());
  for (int32_t i = 0; i < Count; ++i) {
    const uint8_t* src = Source->Buffer() + static_cast<size_t>(From - 1 + i) * width;
    int32_t at = AtEnd ? Target->NumberOfKeys() : i;
    Target->InsertKey(src, at);
    std::memcpy(Target->Buffer() + static_cast<size_t>(at - 1) * width, src, static_cast<size_t>(width));
  }
  for (int32_t i = 0; i < Count; ++i) {
    int32_t at = From;
    // The entries behind close up after a deletion, so the same place is deleted each time.
    Source->DeleteKey(at);
  }
}

void TKSDBBTree::SplitPage(TKSDBPageRef& Page) {
  const int32_t n = Page->NumberOfKeys();
  const bool leaf = KSDBIsLeafPage(Page->PageType());
  // Read before the types are changed below, which would hide that this was the root.
  const bool wasRoot = Page->PageType() == ptRoot || Page->PageType() == ptRootLeaf;
  TKSDBPageRef fresh;
  AllocatePage(fresh);
  fresh->SetPageType(leaf ? ptLeaf : ptNode);
  Page->SetPageType(leaf ? ptLeaf : ptNode);
  // The upper half goes to the new page: of 7 entries, 5 to 7 move and 4 stay.
  MoveEntries(Page.Get(), n - n / 2 + 1, n / 2, fresh.Get(), true);
  fresh->SetLeftNumber(Page->Number());
  fresh->SetRightNumber(Page->RightNumber());
  if (Page->RightNumber() != 0) {
    TKSDBPageRef right;
    FetchPage(Page->RightNumber(), right);
    right->SetLeftNumber(fresh->Number());
  }
  Page->SetRightNumber(fresh->Number());

  // Compressed keys differ in size, so halves by count may not be halves by bytes. Entries then
  // pass one at a time from the page that is still too full to the other; if that one overflows in
  // turn, no division fits.
  if (leaf && Page->KeyCompressionType() != icNone) {
    fresh->UpdateKeyCompression(1, true, true);
    fresh->CalcCompressedSize();
    Page->CalcCompressedSize();
    if (Page->PageDataOverflowed()) {
      while (Page->PageDataOverflowed() && Page->NumberOfKeys() > 1) {
        MoveEntries(Page.Get(), Page->NumberOfKeys(), 1, fresh.Get(), false);
        fresh->UpdateKeyCompression(1, true, true);
        fresh->CalcCompressedSize();
        Page->CalcCompressedSize();
      }
      if (fresh->PageDataOverflowed()) Corrupt();
    } else {
      while (fresh->PageDataOverflowed() && fresh->NumberOfKeys() > 1) {
        MoveEntries(fresh.Get(), 1, 1, Page.Get(), true);
        Page->UpdateKeyCompression(Page->NumberOfKeys(), true, true);
        fresh->UpdateKeyCompression(1, true, true);
        fresh->CalcCompressedSize();
        Page->CalcCompressedSize();
      }
      if (Page->PageDataOverflowed()) Corrupt();
    }
  }
  if (Page->PageDataOverflowed() || fresh->PageDataOverflowed()) Corrupt();
  Page->ReleaseSpareRoom();
  fresh->ReleaseSpareRoom();

  if (wasRoot) {
    // The root has level 1 on the recorded path; a root split at another level can't be completed
    // and is raised.
    if (FCurIndexLevel != 1) {
      KSDBRaiseError(KSDB_TABLEFULL,
                     {.DatabaseName = FIndexFile->ProperDatabaseName(), .TableName = FIndexFile->TableName()});
    }
    TKSDBPageRef root;
    AllocatePage(root);
    root->SetPageType(ptRoot);
    int32_t kc = 0;
    root->InsertKey(Page->GetKey(1), kc);
    root->SetRecordNumber(kc, Page->Number());
    // The totals are taken from the split pages, so they already include the key just inserted.
    // The tree gains a level here, and both halves become children of the new root.
    root->SetLowerKeyCount(kc, Page->TotalLowerKeyCount());
    root->InsertKey(fresh->GetKey(1), kc);
    root->SetRecordNumber(kc, fresh->Number());
    root->SetLowerKeyCount(kc, fresh->TotalLowerKeyCount());
    FIndexFile->SetRootPageNumber(FIndexPos, root->Number());
    FIndexKeyCounters[0] = 2;
    return;
  }
  const int32_t parentNumber = FParentPages[FCurIndexLevel - 1];
  if (parentNumber == 0) Corrupt();
  TKSDBPageRef parent;
  FetchPage(parentNumber, parent);
  --FCurIndexLevel;
  // The parent's entry for the old page had counted both halves: 101 keys become 51 here and 50 in
  // the entry added next, which goes right behind it.
  parent->SetLowerKeyCount(FIndexKeyCounters[FCurIndexLevel - 1], Page->TotalLowerKeyCount());
  std::vector<uint8_t> key(fresh->GetKey(1), fresh->GetKey(1) + KeySize());
  const int32_t freshNumber = fresh->Number();
  const int32_t freshTotal = fresh->TotalLowerKeyCount();
  // What the parent needs has been copied, so both pages can go back before a split climbs
  // further.
  fresh.Release();
  Page.Release();
  try {
    InsertIntoPage(parent, key.data(), freshNumber, freshTotal);
  } catch (...) {
    // The level is restored on a raise as well, since it has to match the page the caller is
    // working on.
    ++FCurIndexLevel;
    throw;
  }
  ++FCurIndexLevel;
}

// ---------------------------------------------------------------------------
// Delete

void TKSDBBTree::DeleteIndexKey(const uint8_t* Key) {
  // Raises if the index is empty or lacks the key. The path is recorded as for an insert, because
  // emptied pages and changed first keys are followed upward by it.
  FParentPages.fill(0);
  FIndexKeyCounters.fill(0);
  FCurIndexLevel = 1;
  TKSDBPageRef page;
  bool changed = false;
  if (!GetRootPage(page, changed)) Corrupt();
  // One descent finds the key's path; the counts along it are lowered only
  // once the leaf proved to hold the key, so a missing key changes nothing.
  for (;;) {
    if (page->NumberOfKeys() == 0) Corrupt();
    bool found = false;
    const int32_t pos = SearchExact(page.Get(), Key, KeySize(), found);
    FIndexKeyCounters[FCurIndexLevel - 1] = pos;
    if (KSDBIsLeafPage(page->PageType())) {
      if (!found) Corrupt();
      break;
    }
    const int32_t child = page->GetRecordNumber(pos);
    if (FCurIndexLevel >= KSDB_MAX_INDEX_LEVELS) Corrupt();
    FParentPages[FCurIndexLevel] = page->Number();
    ++FCurIndexLevel;
    FetchPage(child, page);
  }
  for (int32_t level = 1; level < FCurIndexLevel; ++level) {
    TKSDBPageRef parent;
    // FParentPages[level] is the page at this level itself, and the counter before it is the entry
    // the descent took there.
    FetchPage(FParentPages[level], parent);
    parent->DecLowerKeyCount(FIndexKeyCounters[level - 1]);
  }
  DeleteFromPage(page);
}

void TKSDBBTree::DeleteFromPage(TKSDBPageRef& Page) {
  int32_t& pos = FIndexKeyCounters[FCurIndexLevel - 1];
  // Must come before the deletion, while the entry is still at pos.
  Page->UpdateKeyCompression(pos, false, false);
  Page->DeleteKey(pos);
  if (Page->NumberOfKeys() > 0) {
    std::vector<uint8_t> key(Page->GetKey(pos), Page->GetKey(pos) + KeySize());
    // Has an effect only when the path's entry is the first of its page; then the parents learn
    // the page's new first key.
    CarryKeyUp(key.data());
  }
  if (KSDBIsNodePage(Page->PageType())) {
    if (Page->PageType() == ptRoot) {
      // A root with a single child is needless: the child becomes the root and the tree loses a
      // level. Its type must change, as GetRootPage accepts only root types.
      if (Page->NumberOfKeys() == 1) {
        TKSDBPageRef child;
        FetchPage(Page->GetRecordNumber(1), child);
        child->SetPageType(KSDBIsLeafPage(child->PageType()) ? ptRootLeaf : ptRoot);
        child->SetLeftNumber(0);
        child->SetRightNumber(0);
        FIndexFile->SetRootPageNumber(FIndexPos, child->Number());
        ReleasePage(Page.Get());
      } else if (Page->NumberOfKeys() == 0) {
        ReleasePage(Page.Get());
        FIndexFile->SetRootPageNumber(FIndexPos, 0);
      }
      return;
    }
    // Nodes are merged or evened out below half their capacity. Leaves aren't: they stay until
    // their last key goes.
    if (Page->NumberOfKeys() < Page->MaximumKeys() / 2 || Page->NumberOfKeys() == 0) NodeUnderflow(Page);
    return;
  }
  if (Page->NumberOfKeys() == 0) RemoveEmptyPage(Page);
}

void TKSDBBTree::RemoveEmptyPage(TKSDBPageRef& Page) {
  if (Page->PageType() == ptRootLeaf || Page->PageType() == ptRoot) {
    ReleasePage(Page.Get());
    // Root number 0 is what marks an index without keys for GetRootPage.
    FIndexFile->SetRootPageNumber(FIndexPos, 0);
    return;
  }
  const int32_t left = Page->LeftNumber();
  const int32_t right = Page->RightNumber();
  // The neighbours are joined to each other before the page is freed, since ReleasePage reuses its
  // right link for the free list.
  if (left != 0) {
    TKSDBPageRef l;
    FetchPage(left, l);
    l->SetRightNumber(right);
  }
  if (right != 0) {
    TKSDBPageRef r;
    FetchPage(right, r);
    r->SetLeftNumber(left);
  }
  Page->SetLeftNumber(0);
  Page->SetRightNumber(0);
  ReleasePage(Page.Get());
  Page.Release();
  const int32_t parentNumber = FParentPages[FCurIndexLevel - 1];
  if (parentNumber == 0) Corrupt();
  TKSDBPageRef parent;
  FetchPage(parentNumber, parent);
  --FCurIndexLevel;
  try {
    // Removes the entry that led to this page, which may in turn empty or shrink the parent, so
    // the removal can climb as far as the root.
    DeleteFromPage(parent);
  } catch (...) {
    ++FCurIndexLevel;
    throw;
  }
  ++FCurIndexLevel;
}

void TKSDBBTree::NodeUnderflow(TKSDBPageRef& Page) {
  const int32_t parentNumber = FParentPages[FCurIndexLevel - 1];
  if (parentNumber == 0) Corrupt();
  TKSDBPageRef parent;
  FetchPage(parentNumber, parent);
  // The entry of this page in its parent. It decides which sibling has the same parent, and the
  // parent's keys and counts are set through it.
  const int32_t b = FIndexKeyCounters[FCurIndexLevel - 2];
  const int32_t np = parent->NumberOfKeys();
  if (b < 1 || b > np) Corrupt();
  // An only child has no sibling under its parent: it stays unless empty.
  if (b == 1 && np == 1) {
    parent.Release();
    if (Page->NumberOfKeys() == 0) RemoveEmptyPage(Page);
    return;
  }
  const int32_t maxKeys = Page->MaximumKeys();
  // The left sibling is used except for the parent's first child, whose left neighbour, if it has
  // one, belongs to another parent.
  const bool useLeft = b == np || b != 1;
  const int32_t siblingNumber = useLeft ? Page->LeftNumber() : Page->RightNumber();
  if (siblingNumber == 0) Corrupt();
  TKSDBPageRef sibling;
  FetchPage(siblingNumber, sibling);
  const int32_t pn = Page->NumberOfKeys();
  const int32_t sn = sibling->NumberOfKeys();
  const int32_t total = pn + sn;
  // The pages go back first, since the deletion may climb and fetch others. The path's place is
  // set to the entry to remove, which isn't always the one the descent took.
  auto deleteParentEntry = [&](int32_t entry) {
    Page.Release();
    sibling.Release();
    --FCurIndexLevel;
    FIndexKeyCounters[FCurIndexLevel - 1] = entry;
    try {
      DeleteFromPage(parent);
    } catch (...) {
      ++FCurIndexLevel;
      throw;
    }
    ++FCurIndexLevel;
  };
  auto updateParentKey = [&](int32_t entry, TKSDBPage* child) {
    if (child->NumberOfKeys() == 0) return;
    std::vector<uint8_t> key(child->GetKey(1), child->GetKey(1) + KeySize());
    parent->UpdateKey(key.data(), entry);
    if (entry == 1) {
      --FCurIndexLevel;
      // A new first key in the parent also changes the levels above. CarryKeyUp goes by the
      // recorded place, so that is set to 1 for the call and then put back.
      const int32_t saved = FIndexKeyCounters[FCurIndexLevel - 1];
      FIndexKeyCounters[FCurIndexLevel - 1] = 1;
      CarryKeyUp(key.data());
      FIndexKeyCounters[FCurIndexLevel - 1] = saved;
      ++FCurIndexLevel;
    }
  };
  if (useLeft) {
    // The pages merge only if the result stays below the maximum. With a maximum of 10, 4 and 5
    // entries merge, while 4 and 6 are evened out to 5 each.
    if (total < maxKeys) {
      MoveEntries(Page.Get(), 1, pn, sibling.Get(), true);
      const int32_t right = Page->RightNumber();
      sibling->SetRightNumber(right);
      if (right != 0) {
        TKSDBPageRef r;
        FetchPage(right, r);
        r->SetLeftNumber(sibling->Number());
      }
      Page->SetLeftNumber(0);
      Page->SetRightNumber(0);
      ReleasePage(Page.Get());
      // The sibling's count is set before entry b goes, because the deletion may release or
      // restructure the parent.
      parent->SetLowerKeyCount(b - 1, sibling->TotalLowerKeyCount());
      deleteParentEntry(b);
    } else {
      const int32_t keepLeft = (total + 1) / 2;
      if (sn > keepLeft) {
        // Move the sibling's tail to the page's front, keeping their order.
        const int32_t count = sn - keepLeft;
        MoveEntries(sibling.Get(), keepLeft + 1, count, Page.Get(), false);
      } else if (sn < keepLeft) {
        MoveEntries(Page.Get(), 1, keepLeft - sn, sibling.Get(), true);
      }
      // The page now begins with another key, so its entry in the parent follows; the left
      // sibling's first key is unchanged.
      updateParentKey(b, Page.Get());
      parent->SetLowerKeyCount(b, Page->TotalLowerKeyCount());
      parent->SetLowerKeyCount(b - 1, sibling->TotalLowerKeyCount());
    }
    return;
  }
  if (total < maxKeys) {
    // The page lies left of its sibling, so its entries go to the sibling's front to keep the key
    // order.
    MoveEntries(Page.Get(), 1, pn, sibling.Get(), false);
    const int32_t left = Page->LeftNumber();
    sibling->SetLeftNumber(left);
    if (left != 0) {
      TKSDBPageRef l;
      FetchPage(left, l);
      l->SetRightNumber(sibling->Number());
    }
    Page->SetLeftNumber(0);
    Page->SetRightNumber(0);
    ReleasePage(Page.Get());
    std::vector<uint8_t> key(sibling->GetKey(1), sibling->GetKey(1) + KeySize());
    // The sibling now begins with the page's old first key, so its entry takes that key before the
    // page's own entry is deleted and the sibling's moves into its place.
    parent->UpdateKey(key.data(), b + 1);
    parent->SetLowerKeyCount(b + 1, sibling->TotalLowerKeyCount());
    deleteParentEntry(b);
  } else {
    // With 3 entries here and 8 in the sibling, 5 are kept here, so 2 come over from the sibling's
    // front and 6 remain there.
    const int32_t keepPage = total / 2;
    if (pn < keepPage) {
      MoveEntries(sibling.Get(), 1, keepPage - pn, Page.Get(), true);
    } else if (pn > keepPage) {
      MoveEntries(Page.Get(), keepPage + 1, pn - keepPage, sibling.Get(), false);
    }
    updateParentKey(b, Page.Get());
    parent->SetLowerKeyCount(b, Page->TotalLowerKeyCount());
    std::vector<uint8_t> key(sibling->GetKey(1), sibling->GetKey(1) + KeySize());
    parent->UpdateKey(key.data(), b + 1);
    parent->SetLowerKeyCount(b + 1, sibling->TotalLowerKeyCount());
  }
}

void TKSDBBTree::ModifyIndexKey(const uint8_t* OldKey, const uint8_t* NewKey, int32_t RecordNumber) {
  // The old key goes first and must exist, otherwise this raises before the new one is inserted.
  // If the insert raises, the old key is already gone from the pages.
  DeleteIndexKey(OldKey);
  InsertIndexKey(NewKey, RecordNumber);
}

}  // namespace ksdb
