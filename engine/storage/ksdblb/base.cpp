// Ownership routines, the object list and the object stack.
#include "engine/storage/ksdblb/base.h"

#include <cstdlib>
#include <cstring>
#include <new>
#include <utility>
#include <algorithm>

namespace ksdb {

// ---- Ownership routines ---------------------------------------------------

void KSDBFreeMemAndNil(void*& Block) {
  void* Raw = Block;
  Block = nullptr;
  std::free(Raw);
}

void KSDBResizeMem(int32_t NewSize, void*& Block, int32_t& CurrentSize, bool AllowShrink) {
  if (NewSize <= 0) {
    // Either sign of a live block is enough to release it, so a pointer whose size was never
    // recorded is freed as well.
    if (CurrentSize > 0 || Block != nullptr) KSDBFreeMemAndNil(Block);
    CurrentSize = 0;
    return;
  }
  // An equal size with a null block falls through, so that the block is really allocated.
  if (NewSize == CurrentSize && Block != nullptr) return;
  if (NewSize < CurrentSize && !AllowShrink) return;
  // A recorded size without a block counts as a fresh allocation, because there are no old bytes
  // to carry over.
  bool Fresh = CurrentSize <= 0 || Block == nullptr;
  void* Resized = Fresh ? std::calloc(static_cast<size_t>(NewSize), 1)
                        : std::realloc(Block, static_cast<size_t>(NewSize));
  // A failed realloc leaves the old block valid, and neither Block nor CurrentSize has been
  // written yet, so the caller keeps what it had.
  if (Resized == nullptr) throw std::bad_alloc();
  // calloc has already zeroed a fresh block, but realloc leaves the added bytes undefined. Growing
  // from 100 to 160 clears bytes 100 to 159.
  if (!Fresh && NewSize > CurrentSize)
    std::memset(static_cast<char*>(Resized) + CurrentSize, 0, static_cast<size_t>(NewSize - CurrentSize));
  Block = Resized;
  CurrentSize = NewSize;
}

// ---- TKSDBObjectList ------------------------------------------------------

TKSDBObjectList::TKSDBObjectList(bool OwnsObjects) : FOwnsObjects(OwnsObjects) {}

TKSDBObjectList::~TKSDBObjectList() { Clear(); }

void TKSDBObjectList::Grow(int32_t MinCount) {
  if (MinCount <= FCapacity) return;
  // With the default step of 256, a request for 257 slots gives a capacity of 512, so most calls
  // of Add do not touch the array.
  FCapacity = KSDBRoundUpToMultiple(MinCount, ExpandCount());
  FObjects.resize(static_cast<size_t>(FCapacity), nullptr);
}

int32_t TKSDBObjectList::Add(TKSDBBaseObject* Object) {
  Grow(FCount + 1);
  FObjects[static_cast<size_t>(FCount)] = Object;
  return FCount++;
}

void TKSDBObjectList::Insert(int32_t Index, TKSDBBaseObject* Object) {
  Grow(FCount + 1);
  // The iterator is taken after Grow, since a resize may move the array.
  auto Begin = FObjects.begin();
  // The ranges overlap and the entries move up, so they are copied from the end. An Index equal to
  // Count moves nothing and appends.
  std::move_backward(Begin + Index, Begin + FCount, Begin + FCount + 1);
  FObjects[static_cast<size_t>(Index)] = Object;
  ++FCount;
}

void TKSDBObjectList::Delete(int32_t Index) {
  // The entry leaves the list before its object is destroyed, so a destructor that looks at the
  // list no longer finds it.
  TKSDBBaseObject* Object = Extract(Index);
  if (FOwnsObjects) delete Object;
}

TKSDBBaseObject* TKSDBObjectList::Extract(int32_t Index) {
  TKSDBBaseObject* Object = FObjects[static_cast<size_t>(Index)];
  auto Begin = FObjects.begin();
  std::move(Begin + Index + 1, Begin + FCount, Begin + Index);
  --FCount;
  // Slots at and above Count stay null; SetCount relies on this when it grows the list without
  // writing the new entries.
  FObjects[static_cast<size_t>(FCount)] = nullptr;
  return Object;
}

bool TKSDBObjectList::Remove(TKSDBBaseObject* Object) {
  int32_t Index = Find(Object);
  if (Index < 0) return false;
  // Goes through Delete, so an owning list destroys the object here and the caller's pointer is
  // then dangling.
  Delete(Index);
  return true;
}

int32_t TKSDBObjectList::Find(TKSDBBaseObject* Object) const {
  for (int32_t I = 0; I < FCount; ++I)
    if (FObjects[static_cast<size_t>(I)] == Object) return I;
  return -1;
}

void TKSDBObjectList::Exchange(int32_t Index, int32_t NewIndex) {
  TKSDBBaseObject* Object = Extract(Index);
  // NewIndex applies to the list already shortened by Extract, which makes it the final position.
  // Exchange(0, 2) on A, B, C, D gives B, C, D and then B, C, A, D.
  Insert(NewIndex, Object);
}

TKSDBBaseObject* TKSDBObjectList::First() const { return FCount > 0 ? FObjects[0] : nullptr; }

TKSDBBaseObject* TKSDBObjectList::Last() const {
  return FCount > 0 ? FObjects[static_cast<size_t>(FCount - 1)] : nullptr;
}

void TKSDBObjectList::SetCount(int32_t Value) {
  if (Value < 0) Value = 0;
  if (Value < FCount) {
    // Last first, and each slot is cleared before its object goes, so a
    // destructor that looks at the list never sees a dangling entry.
    while (FCount > Value) {
      --FCount;
      TKSDBBaseObject* Object = FObjects[static_cast<size_t>(FCount)];
      FObjects[static_cast<size_t>(FCount)] = nullptr;
      if (FOwnsObjects) delete Object;
    }
  } else if (Value > FCount) {
    Grow(Value);
    FCount = Value;  // the new slots are already null
  }
}

// The capacity is kept, so refilling the list needs no new array.
void TKSDBObjectList::Clear() { SetCount(0); }

void TKSDBObjectList::Assign(const TKSDBObjectList& Other) {
  if (&Other == this) return;
  Clear();
  // Both lists now hold the same pointers, so at most one of them may own the objects.
  for (int32_t I = 0; I < Other.FCount; ++I) Add(Other.FObjects[static_cast<size_t>(I)]);
}

void TKSDBObjectList::Sort(TKSDBObjectListCompare Compare) {
  if (FCount > 1) QuickSort(0, FCount - 1, Compare);
}

// Partitions around the middle item, recurses into the left part and loops on the right. The order
// of equal items is not kept. With 3, 1, 2 the pivot is 1 and the first pass gives 1, 3, 2; the
// loop then sorts the last two.
void TKSDBObjectList::QuickSort(int32_t L, int32_t R, TKSDBObjectListCompare Compare) {
  auto Item = [this](int32_t K) -> TKSDBBaseObject*& { return FObjects[static_cast<size_t>(K)]; };
  int32_t I;
  do {
    I = L;
    int32_t J = R;
    // Unsigned halving, so L + R cannot overflow.
    TKSDBBaseObject* Pivot = Item(static_cast<int32_t>((static_cast<uint32_t>(L) + static_cast<uint32_t>(R)) >> 1));
    do {
      while (Compare(Item(I), Pivot) == -1) ++I;
      while (Compare(Item(J), Pivot) == 1) --J;
      // Both indexes move on even when the two items equal the pivot, so a run of equal items
      // cannot stall the loop.
      if (I <= J) {
        if (I != J) std::swap(Item(I), Item(J));
        ++I;
        --J;
      }
    } while (I <= J);
    if (L < J) QuickSort(L, J, Compare);
    L = I;
  } while (I < R);
}

// ---- TKSDBObjectStack -----------------------------------------------------

TKSDBObjectStack::~TKSDBObjectStack() {
  while (FCount > 0) delete Pop();
}

void TKSDBObjectStack::Push(TKSDBBaseObject* Object) {
  if (FCount >= FCapacity) {
    FCapacity = KSDBRoundUpToMultiple(FCount + 1, ExpandCount());
    FObjects.resize(static_cast<size_t>(FCapacity), nullptr);
  }
  FObjects[static_cast<size_t>(FCount++)] = Object;
}

void TKSDBObjectStack::Push(std::span<TKSDBBaseObject* const> Objects) {
  for (TKSDBBaseObject* Object : Objects) Push(Object);
}

TKSDBBaseObject* TKSDBObjectStack::Pop() {
  // Null also means an empty stack, and loops that pop until null depend on it, so a null entry
  // would end them early.
  if (FCount == 0) return nullptr;
  --FCount;
  TKSDBBaseObject* Object = FObjects[static_cast<size_t>(FCount)];
  FObjects[static_cast<size_t>(FCount)] = nullptr;
  return Object;
}

TKSDBBaseObject* TKSDBObjectStack::Peek() const {
  return FCount > 0 ? FObjects[static_cast<size_t>(FCount - 1)] : nullptr;
}

}  // namespace ksdb
