// Navigation: the four position states, moves in index and physical order,
// re-reading and verifying the record under the cursor, repositioning after
// changes, bookmarks and read-ahead counts.
//
// In index order the active B-tree keeps the position and the flags; in
// physical order the cursor keeps FCurRecordNumber and its own flags and
// walks the combined record set.
#include <algorithm>
#include <cstring>
#include <utility>

#include "engine/storage/ksdbcn/errors.h"
#include "engine/storage/ksdben/cursor.h"
#include "engine/storage/ksdben/datafile.h"
#include "engine/storage/ksdben/table_manager.h"

namespace ksdb {

TKSDBBTree* TKSDBCursor::ActiveTree() const {
  if (!FIndexNavigator || FIndexNavigator->PhysicalOrder()) return nullptr;
  // Whoever asks for the position gets it as the open would have left it.
  const_cast<TKSDBCursor*>(this)->ResolvePendingBegin();
  return &FIndexNavigator->Tree();
}

void TKSDBCursor::ResolveBegin() {
  FBeginPending = false;
  UpdateFiltersInEffect();
  RefreshRangeAndFilters();
  SetToBegin();
}

bool TKSDBCursor::IsBOF() const {
  // Before the first record until positioned, as after any SetToBegin.
  if (FBeginPending) return true;
  const TKSDBBTree* tree = ActiveTree();
  return tree != nullptr ? tree->BOF() : FBOF;
}

bool TKSDBCursor::IsEOF() const {
  const TKSDBBTree* tree = ActiveTree();
  return tree != nullptr ? tree->EOF_() : FEOF;
}

void TKSDBCursor::SetFlags(bool AtBOF, bool AtEOF) {
  if (TKSDBBTree* tree = ActiveTree()) {
    tree->SetBOF(AtBOF);
    tree->SetEOF(AtEOF);
  } else {
    FBOF = AtBOF;
    FEOF = AtEOF;
  }
}

int32_t TKSDBCursor::CurrentPhysicalNumber() const {
  if (RecordCount() == 0) return 0;
  if (const TKSDBBTree* tree = ActiveTree()) return tree->CurrentRecordNumber();
  return FCurRecordNumber;
}

void TKSDBCursor::SetEmptyPosition() {
  FCurRecordNumber = 0;
  FCursorFilters->FFilterKeyPos = 0;
  if (TKSDBBTree* tree = ActiveTree()) {
    tree->SetEmptyPosition();
  } else {
    FBOF = FEOF = true;
  }
}

// ---------------------------------------------------------------------------
// Physical order

void TKSDBCursor::PhysicalSetToFirst(bool Last) {
  if (RecordCount() <= 0) {
    SetEmptyPosition();
    return;
  }
  int32_t number = Last ? PhysicalRecordsUsed() : 1;
  const bool found = Last ? FRecordSet->PriorMember(number) : FRecordSet->NextMember(number);
  if (!found) {
    SetEmptyPosition();
    return;
  }
  FBOF = FEOF = false;
  FCurRecordNumber = number;
}

void TKSDBCursor::PhysicalMoveBy(int32_t Distance) {
  if (RecordCount() <= 0) {
    SetEmptyPosition();
    return;
  }
  const bool forward = Distance > 0;
  const int64_t steps = forward ? Distance : -static_cast<int64_t>(Distance);
  int32_t number = FCurRecordNumber;
  int64_t made = 0;
  while (made < steps) {
    int32_t next = forward ? number + 1 : number - 1;
    if (forward ? (number == INT32_MAX || !FRecordSet->NextMember(next)) : (number <= 1 || !FRecordSet->PriorMember(next)))
      break;
    number = next;
    ++made;
  }
  FCurRecordNumber = number;
  if (made < steps) {
    FBOF = !forward;
    FEOF = forward;
  }
}

// ---------------------------------------------------------------------------
// Moves

// With few records inside the filters the cursor walks the sorted filter key
// list instead of the tree: a move is a step in the list and one search of
// the key it reaches.  A key the tree no longer holds leaves no position.
void TKSDBCursor::FilterKeySeek(int32_t Target, bool AtBOF, bool AtEOF) {
  const auto& keys = FCursorFilters->FilterKeys();
  if (!ActiveTree()->SeekKey(keys[static_cast<size_t>(Target)].data(), false)) {
    SetEmptyPosition();
    return;
  }
  SetFlags(AtBOF, AtEOF);
  FCursorFilters->FFilterKeyPos = Target;
}

void TKSDBCursor::SyncFilterKeyPos() {
  if (!HasFilterKeys()) return;
  const TKSDBBTree* tree = ActiveTree();
  const uint8_t* current = tree->CurrentKey();
  if (current == nullptr) return;
  const auto& keys = FCursorFilters->FilterKeys();
  const TKSDBIndexKeys& order = FIndexNavigator->Keys();
  const size_t size = tree->KeySize();
  auto at = std::lower_bound(keys.begin(), keys.end(), current, [&](const std::vector<uint8_t>& k, const uint8_t* c) {
    return order.CompareKeyBuffers(k.data(), c, static_cast<int32_t>(std::min(k.size(), size))) < 0;
  });
  if (at != keys.end()) FCursorFilters->FFilterKeyPos = static_cast<int32_t>(at - keys.begin());
}

void TKSDBCursor::SetToFirst() {
  TOperationCheck check(*this);
  if (TKSDBBTree* tree = ActiveTree()) {
    if (HasFilterKeys()) {
      FilterKeySeek(0, false, false);
    } else {
      tree->SetToFirst();
    }
  } else {
    PhysicalSetToFirst(false);
  }
}

void TKSDBCursor::SetToLast() {
  TOperationCheck check(*this);
  if (TKSDBBTree* tree = ActiveTree()) {
    if (HasFilterKeys()) {
      FilterKeySeek(static_cast<int32_t>(FCursorFilters->FilterKeys().size()) - 1, false, false);
    } else {
      tree->SetToLast();
    }
  } else {
    PhysicalSetToFirst(true);
  }
}

void TKSDBCursor::MoveBy(int32_t Distance) {
  if (Distance == 0) return;
  TOperationCheck check(*this);
  if (TKSDBBTree* tree = ActiveTree()) {
    if (HasFilterKeys()) {
      const int64_t last = static_cast<int64_t>(FCursorFilters->FilterKeys().size()) - 1;
      const int64_t target = static_cast<int64_t>(FCursorFilters->FFilterKeyPos) + Distance;
      if (target > last) {
        FilterKeySeek(static_cast<int32_t>(last), false, true);
      } else if (target < 0) {
        FilterKeySeek(0, true, false);
      } else {
        FilterKeySeek(static_cast<int32_t>(target), false, false);
      }
    } else {
      tree->MoveBy(Distance);
    }
  } else {
    PhysicalMoveBy(Distance);
  }
}

void TKSDBCursor::SetToBegin() {
  if (IsRemote()) return RemoteSetTo(REQUEST_SETTOBEGIN, nullptr);
  // The pending positioning is this one, made when first needed.
  if (FBeginPending) return;
  TOperationCheck check(*this);
  SetToFirst();
  RefreshCurrentRecord(KSDB_DIRECTION_FORWARD);
  // In a table no other process changes, without a range or filters, the
  // first record, when visible, is the one the step back fails from: it
  // stays loaded and only BOF changes, as the step back and the second
  // refresh and check would leave it.  (In a shared table the step back's
  // page read may be the one that finds another process's change.)
  if (FExclusive && !IsBOF() && !IsEOF() && !RangeInEffect() && !FFiltersInEffect &&
      RecordInRangeAndFilters(FCurrentRecord.data())) {
    SetFlags(true, false);
    return;
  }
  VerifyCurrentRecord(KSDB_DIRECTION_FORWARD);
  MoveBy(-1);
  RefreshCurrentRecord(KSDB_DIRECTION_BACKWARD);
  VerifyCurrentRecord(KSDB_DIRECTION_BACKWARD);
}

void TKSDBCursor::SetToEnd() {
  if (IsRemote()) return RemoteSetTo(REQUEST_SETTOEND, nullptr);
  TOperationCheck check(*this);
  SetToLast();
  RefreshCurrentRecord(KSDB_DIRECTION_BACKWARD);
  VerifyCurrentRecord(KSDB_DIRECTION_BACKWARD);
  MoveBy(1);
  RefreshCurrentRecord(KSDB_DIRECTION_FORWARD);
  VerifyCurrentRecord(KSDB_DIRECTION_FORWARD);
}

uint16_t TKSDBCursor::GetNextRecord(uint8_t* RecordBuffer) {
  if (IsRemote()) return RemoteReadRecord(REQUEST_GETNEXTRECORD, RecordBuffer);
  TOperationCheck check(*this);
  if (IsBOF()) {
    SetToFirst();
  } else if (!std::exchange(FRepositionedAhead, false)) {
    MoveBy(1);
  }
  RefreshCurrentRecord(KSDB_DIRECTION_FORWARD);
  VerifyCurrentRecord(KSDB_DIRECTION_FORWARD);
  if (IsEOF()) {
    if (RecordBuffer != nullptr) ClearRecord(RecordBuffer);
    return KSDB_EOF;
  }
  if (RecordBuffer != nullptr) std::memcpy(RecordBuffer, FCurrentRecord.data(), FRecordSize);
  return 0;
}

uint16_t TKSDBCursor::GetPriorRecord(uint8_t* RecordBuffer) {
  if (IsRemote()) return RemoteReadRecord(REQUEST_GETPRIORRECORD, RecordBuffer);
  TOperationCheck check(*this);
  if (IsEOF()) {
    SetToLast();
  } else {
    MoveBy(-1);
  }
  RefreshCurrentRecord(KSDB_DIRECTION_BACKWARD);
  VerifyCurrentRecord(KSDB_DIRECTION_BACKWARD);
  if (IsBOF()) {
    if (RecordBuffer != nullptr) ClearRecord(RecordBuffer);
    return KSDB_BOF;
  }
  if (RecordBuffer != nullptr) std::memcpy(RecordBuffer, FCurrentRecord.data(), FRecordSize);
  return 0;
}

bool TKSDBCursor::SetToRecordNumber(int32_t Value) {
  if (IsRemote()) {
    RemoteSetTo(REQUEST_SETTORECNO, &Value);
    return !FBOF && !FEOF;
  }
  TOperationCheck check(*this);
  if (TKSDBBTree* tree = ActiveTree()) {
    tree->SetToSequenceNumber(Value);
  } else {
    int32_t number = 0;
    if (FRecordSet->NthMember(Value, number)) {
      FCurRecordNumber = number;
      FBOF = FEOF = false;
    } else if (Value < 1) {
      PhysicalSetToFirst(false);
      if (!(FBOF && FEOF)) FBOF = true;
    } else {
      PhysicalSetToFirst(true);
      if (!(FBOF && FEOF)) FEOF = true;
    }
  }
  RefreshCurrentRecord(KSDB_DIRECTION_FORWARD);
  VerifyCurrentRecord(KSDB_DIRECTION_FORWARD);
  return RecordNumber() == Value;
}

// ---------------------------------------------------------------------------
// The record under the cursor

void TKSDBCursor::RefreshCurrentRecord(int32_t Direction) {
  int32_t number = CurrentPhysicalNumber();
  TKSDBRecord* record = nullptr;
  if (number != 0 && !GetRecord(number, Direction, record)) {
    // Another process changed the table after this operation found its
    // position in the cache: the position is found again in the table as it
    // is now, which the read lock just taken keeps so to the end of the
    // operation.  The record read otherwise could be a newer version
    // standing elsewhere in the order, or another record altogether.
    if (TKSDBBTree* tree = ActiveTree()) tree->FindPositionAgain(Direction == KSDB_DIRECTION_BACKWARD);
    number = CurrentPhysicalNumber();
    record = number != 0 ? FetchRecord(number, Direction) : nullptr;
  }
  if (record != nullptr) {
    std::memcpy(FCurrentRecord.data(), record->Buffer(), std::min<size_t>(FRecordSize, record->Size()));
    PutRecord(record);
    FCurRecordNumber = number;
  } else {
    ClearRecord(FCurrentRecord.data());
  }
  CalculateExpressionFields(FCurrentRecord.data());
}

void TKSDBCursor::VerifyStep(bool Forward, int32_t Direction) {
  const int32_t number = CurrentPhysicalNumber();
  if (number > 0) {
    FRecordSet->RemoveRecord(number, TotalRecordCount());
    SyncTreeFilters();
  }
  MoveBy(Forward ? 1 : -1);
  RefreshCurrentRecord(Direction);
}

void TKSDBCursor::VerifyCurrentRecord(int32_t Direction) {
  TOperationCheck check(*this);
  auto visible = [this] { return RecordInRangeAndFilters(FCurrentRecord.data()); };
  const bool backward = Direction == KSDB_DIRECTION_BACKWARD;
  // A move that makes no progress ends either loop through the flags: a
  // step that cannot be made sets BOF or EOF.
  if (backward) {
    while (!IsBOF()) {
      if (visible()) return;
      VerifyStep(false, Direction);
    }
    while (!IsEOF()) {
      if (visible()) {
        SetFlags(true, false);
        return;
      }
      VerifyStep(true, KSDB_DIRECTION_FORWARD);
    }
  } else {
    while (!IsEOF()) {
      if (visible()) return;
      VerifyStep(true, Direction);
    }
    while (!IsBOF()) {
      if (visible()) {
        SetFlags(false, true);
        return;
      }
      VerifyStep(false, KSDB_DIRECTION_BACKWARD);
    }
  }
  SetFlags(true, true);
}

uint16_t TKSDBCursor::GetCurrentRecord(uint8_t* RecordBuffer, bool LockIt) {
  if (IsRemote()) return RemoteGetCurrentRecord(RecordBuffer, LockIt);
  TOperationCheck check(*this);
  if (LockIt) StartEdit(RecordBuffer);
  uint16_t code = 0;
  if (IsBOF() && IsEOF()) {
    code = KSDB_NOCURRREC;
  } else if (IsBOF()) {
    code = KSDB_BOF;
  } else if (IsEOF()) {
    code = KSDB_EOF;
  }
  if (RecordBuffer != nullptr) {
    if (code != 0) {
      ClearRecord(RecordBuffer);
    } else {
      std::memcpy(RecordBuffer, FCurrentRecord.data(), FRecordSize);
    }
  }
  return code;
}

void TKSDBCursor::SetCurrentRecord(int32_t RecNumber) {
  ResolvePendingBegin();
  if (IsRemote()) RaiseRemote();
  if (RecNumber < 1 || RecNumber > PhysicalRecordsUsed()) {
    ClearRecord(FCurrentRecord.data());
  } else {
    TOperationCheck check(*this);
    FCurRecordNumber = RecNumber;
    ReadRecord(RecNumber, FCurrentRecord.data());
    SetFlags(false, false);
  }
  CalculateExpressionFields(FCurrentRecord.data());
}

void TKSDBCursor::RepositionCurrentRecord() {
  if (TKSDBBTree* tree = ActiveTree()) {
    if (RecordCount() == 0) {
      SetEmptyPosition();
    } else {
      std::vector<uint8_t> nested;
      std::vector<uint8_t>& key = FRepositioning ? nested : FRepositionKey;
      // Only the active index's key is read: the rest of the buffer is not
      // cleared again on every reposition.
      if (key.size() < static_cast<size_t>(KSDB_MAX_KEY_SIZE)) key.resize(KSDB_MAX_KEY_SIZE);
      std::memset(key.data(), 0,
                  static_cast<size_t>(std::clamp<int32_t>(FIndexNavigator->KeyProperties().FKeySize, 0,
                                                          KSDB_MAX_KEY_SIZE)));
      FIndexNavigator->Keys().GetKeyValues(FCurrentRecord.data(), key.data());
      const bool outer = !FRepositioning;
      FRepositioning = true;
      try {
        tree->SeekKey(key.data(), true, true);
      } catch (...) {
        if (outer) FRepositioning = false;
        throw;
      }
      if (outer) FRepositioning = false;
    }
  } else {
    int32_t number = std::max(FCurRecordNumber, 1);
    if (FRecordSet->NextMember(number)) {
      FCurRecordNumber = number;
    } else {
      number = std::max(FCurRecordNumber, 1);
      if (FRecordSet->PriorMember(number)) {
        FCurRecordNumber = number;
      } else {
        SetEmptyPosition();
      }
    }
  }
  RefreshCurrentRecord(KSDB_DIRECTION_NONE);
  VerifyCurrentRecord(KSDB_DIRECTION_NONE);
}

// ---------------------------------------------------------------------------
// Bookmarks

int32_t TKSDBCursor::BookmarkSize() const {
  if (FIndexNavigator == nullptr && FTableManager != nullptr && IsRemote()) {
    if (FRemoteIndexPos == KSDB_PHYSICAL_ORDER) return 4;
    return FTableManager->IndexFile().GetIndexDefinition(FRemoteIndexPos).KeySize;
  }
  if (FIndexNavigator != nullptr && !FIndexNavigator->PhysicalOrder())
    return FIndexNavigator->KeyProperties().FKeySize;
  return 4;
}

void TKSDBCursor::GetBookmark(uint8_t* BookmarkBuffer) {
  // The last cursor information a server sent.
  if (IsRemote()) {
    std::memcpy(BookmarkBuffer, FBookmarkBuffer.data(), static_cast<size_t>(BookmarkSize()));
    return;
  }
  if (const TKSDBBTree* tree = ActiveTree()) {
    const uint8_t* key = tree->CurrentKey();
    if (key != nullptr && RecordCount() > 0) {
      std::memcpy(BookmarkBuffer, key, tree->KeySize());
    } else {
      std::memset(BookmarkBuffer, 0, tree->KeySize());
    }
  } else {
    KSDBPutInt32(BookmarkBuffer, FCurRecordNumber);
  }
}

void TKSDBCursor::ClearBookmark(uint8_t* BookmarkBuffer) {
  std::memset(BookmarkBuffer, 0, static_cast<size_t>(BookmarkSize()));
}

int TKSDBCursor::CompareBookmarks(const uint8_t* FirstBuffer, const uint8_t* SecondBuffer) const {
  if (const TKSDBBTree* tree = ActiveTree()) {
    return FIndexNavigator->Keys().CompareKeyBuffers(FirstBuffer, SecondBuffer, tree->KeySize());
  }
  const int32_t a = KSDBGetInt32(FirstBuffer);
  const int32_t b = KSDBGetInt32(SecondBuffer);
  return a < b ? -1 : (a > b ? 1 : 0);
}

bool TKSDBCursor::SetToBookmark(const uint8_t* BookmarkBuffer, bool NearSet, bool SuppressChangeDetection) {
  if (IsRemote()) return RemoteSetToBookmark(BookmarkBuffer, NearSet, SuppressChangeDetection);
  TOperationCheck check(*this, SuppressChangeDetection);
  if (TKSDBBTree* tree = ActiveTree()) {
    tree->SeekKey(BookmarkBuffer, true);
  } else {
    const int32_t number = KSDBGetInt32(BookmarkBuffer);
    if (number != 0) SetToPhysicalRecord(number);
  }
  RefreshCurrentRecord(KSDB_DIRECTION_FORWARD);
  VerifyCurrentRecord(KSDB_DIRECTION_FORWARD);
  SyncFilterKeyPos();
  if (NearSet) return true;
  std::vector<uint8_t> now(KSDB_MAX_KEY_SIZE, 0);
  GetBookmark(now.data());
  return CompareBookmarks(now.data(), BookmarkBuffer) == 0 && !IsBOF() && !IsEOF();
}

void TKSDBCursor::SetToPhysicalRecord(int32_t N) {
  if (!IsPhysicalNavigation() || N == 0) return;
  FBOF = FEOF = false;
  FCurRecordNumber = std::clamp(N, 1, std::max(PhysicalRecordsUsed(), 1));
  int32_t number = FCurRecordNumber;
  if (FRecordSet->NextMember(number)) {
    FCurRecordNumber = number;
    return;
  }
  number = FCurRecordNumber;
  if (FRecordSet->PriorMember(number)) {
    FCurRecordNumber = number;
    return;
  }
  SetEmptyPosition();
}

// ---------------------------------------------------------------------------
// Read-ahead

bool TKSDBCursor::WalksRecord(int32_t RecordNumber) const {
  if (!FFiltersInEffect || ActiveTree() != nullptr || FRecordSet == nullptr) return true;
  return FRecordSet->FilterBitmap().BitSet(RecordNumber);
}

int32_t TKSDBCursor::GetReadAheadRecords(int32_t MaxCount, int32_t Direction) {
  int32_t count = 1;
  const bool forward = Direction != KSDB_DIRECTION_BACKWARD;
  if (const TKSDBBTree* tree = ActiveTree()) {
    if (tree->CurrentPage() != nullptr && tree->CurrentPage()->NumberOfKeys() > 0) {
      count = const_cast<TKSDBBTree*>(tree)->CountContiguousRecords(tree->CurrentPage(), MaxCount,
                                                                     tree->CurKeyCounter(), forward);
    }
  } else {
    // The data file reads the answer's blocks in one run from the current
    // record on, so the answer is the run that reaches the members counted,
    // gaps included: a sparse filter then needs one read for several of its
    // records instead of one read each.  Only the members enter the cache
    // (WalksRecord), so the run may span more slots than it keeps.
    // The run ends at the member counted last: at MaxCount members, before a
    // gap of more than MaxCount non-members, or at the span's bound of four
    // times MaxCount slots.  The search jumps from member to member, so a
    // sparse set costs its members, not the slots between them.
    const TKSDBSparseBitmap& set = FRecordSet->FilterBitmap();
    const int64_t last = set.BitCount();
    const int64_t gap = MaxCount;
    const int64_t span = 4 * static_cast<int64_t>(MaxCount);
    int32_t reached = FCurRecordNumber;
    // A position above the set's end has no run backward either.
    const bool outside = !forward && static_cast<int64_t>(FCurRecordNumber) - 1 > last;
    while (count < MaxCount && !outside) {
      int32_t n = reached;
      if (!(forward ? set.NextBitSet(n) : set.PriorBitSet(n))) break;
      if (n < 1 || n > last) break;
      const int64_t away = std::abs(static_cast<int64_t>(n) - FCurRecordNumber);
      if (away >= span || std::abs(static_cast<int64_t>(n) - reached) - 1 > gap) break;
      ++count;
      reached = n;
    }
    count = std::abs(reached - FCurRecordNumber) + 1;
  }
  const int32_t answer = std::max(FReadAheadRecords, count);
  ++FTotalReadAheads;
  FTotalSizeReadAheads += answer;
  return answer;
}

}  // namespace ksdb
