// The handle table and the thread stack.
#include <algorithm>
#include <mutex>
#include <string>

#include "engine/storage/ksdblb/base.h"
#include "engine/storage/ksdblb/bitmap.h"
#include "engine/storage/ksdblb/threads.h"
#include "platform/runtime/sysutils.h"

namespace ksdb {

// ---- TKSDBHandleObjects -----------------------------------------------------

TKSDBHandleObjects::TKSDBHandleObjects(int32_t MaximumSize, bool ObjectsAreLockable)
    : FMaximumSize(std::max(MaximumSize, 0)),
      FHandles(std::make_unique<TKSDBBitmap>(FMaximumSize)),
      FLockableObjects(ObjectsAreLockable),
      FLockSection(std::make_unique<TKSDBCriticalSection>()),
      // A table of fewer than 16 handles would get a growth step of 0.
      FObjectExpandCount(std::max(FMaximumSize / 16, 1)) {}

TKSDBHandleObjects::~TKSDBHandleObjects() {
  // Objects go before the locks, because an object's destructor may still call back into this
  // table.
  FreeObjects();
  if (FLockableObjects) {
    std::lock_guard<TKSDBCriticalSection> Guard(*FLockSection);
    for (TKSDBReadWriteLock*& Lock : FObjectLocks) KSDBFreeAndNil(Lock);
  }
}

// FNumObjects is a slot count, one above the highest handle stored so far, and not the number of
// registered objects. With MaximumSize 100 the step is 6: handle 1 needs 2 slots and allocates 6,
// and handle 6 needs 7 and allocates 12.
void TKSDBHandleObjects::SetNumObjects(int32_t Value) {
  if (Value <= FNumObjects) return;
  if (Value > FObjectCapacity) {
    FObjectCapacity = KSDBRoundUpToMultiple(Value, FObjectExpandCount);
    FObjects.resize(static_cast<size_t>(FObjectCapacity), nullptr);
    // Both arrays grow together, so one check against FNumObjects covers an index into either.
    if (FLockableObjects) FObjectLocks.resize(static_cast<size_t>(FObjectCapacity), nullptr);
  }
  FNumObjects = Value;
}

void TKSDBHandleObjects::AddObject(TKSDBHandleObject* Object, bool AcquireLock) {
  int32_t Handle = 0;
  // Bit numbers start at 1, so a search from 0 yields the lowest free handle and 0 stays free to
  // mean unregistered.
  if (!FHandles->NextBitClear(Handle))
    throw ks::Exception("Handle objects container capacity (" + std::to_string(FMaximumSize) + ") exceeded");
  FHandles->SetBit(Handle);
  StoreObject(Object, Handle);
  // Locks belong to handles and outlive the objects, so a reused handle comes with the lock its
  // former object used. If that is still held, the short wait can fail.
  if (AcquireLock && FLockableObjects && !LockObject(Object, 1))
    throw ks::Exception("Cannot lock new handle object (" + std::to_string(Handle) + ")");
}

void TKSDBHandleObjects::StoreObject(TKSDBHandleObject* Object, int32_t Handle) {
  // Slot 0 is never used, hence one slot more than the handle.
  SetNumObjects(Handle + 1);
  TKSDBHandleObject*& Slot = FObjects[static_cast<size_t>(Handle)];
  // The slot of a free handle is always null; an object of another holder
  // found there is destroyed rather than lost.
  if (Slot != nullptr && Slot != Object) KSDBFreeAndNil(Slot);
  Slot = Object;
  Object->SetHandle(Handle);
}

// Object must belong to this table, since only its handle is looked up and the slot is not
// compared with it.
bool TKSDBHandleObjects::RemoveObject(TKSDBHandleObject* Object, bool ReleaseLock) {
  int32_t Handle = Object->Handle();
  if (Handle == 0) return false;
  bool Result = false;
  if (InRange(Handle) && FHandles->BitSet(Handle)) {
    Result = true;
    FHandles->ClearBit(Handle);
    if (Handle < FNumObjects) FObjects[static_cast<size_t>(Handle)] = nullptr;
    // While FreeObjects runs, destructors come here for handles it has
    // already freed; their locks are never released from here.
    if (ReleaseLock && FLockableObjects && !FFreeing) UnlockObject(Object);
  }
  // Comes after UnlockObject, which finds the lock through the object's handle. A handle out of
  // range is reset too, though the result is then false.
  Object->SetHandle(0);
  return Result;
}

void TKSDBHandleObjects::SetObject(TKSDBHandleObject* Object) {
  int32_t Handle = Object->Handle();
  // An unregistered object has handle 0, which is out of range, so it is ignored.
  if (!InRange(Handle)) return;
  FHandles->SetBit(Handle);
  StoreObject(Object, Handle);
}

// Since the object keeps its number, SetObject can put it back later. Until then the handle is
// free, and AddObject may give it to another object.
void TKSDBHandleObjects::ClearObject(TKSDBHandleObject* Object) {
  int32_t Handle = Object->Handle();
  if (!InRange(Handle)) return;
  FHandles->ClearBit(Handle);
  if (Handle < FNumObjects) FObjects[static_cast<size_t>(Handle)] = nullptr;
}

bool TKSDBHandleObjects::ObjectExists(int32_t Handle) const { return InRange(Handle) && FHandles->BitSet(Handle); }

TKSDBHandleObject* TKSDBHandleObjects::FindObject(int32_t Handle) const {
  if (!ObjectExists(Handle) || Handle >= FNumObjects) return nullptr;
  return FObjects[static_cast<size_t>(Handle)];
}

// Passing the returned Handle back in walks the table in ascending order. At the end Handle keeps
// its last value and only Object is cleared.
bool TKSDBHandleObjects::NextObject(int32_t& Handle, TKSDBHandleObject*& Object) const {
  int32_t Next = std::max(Handle, 0);
  if (!FHandles->NextBitSet(Next)) {
    Object = nullptr;
    return false;
  }
  Handle = Next;
  Object = FindObject(Next);
  return true;
}

bool TKSDBHandleObjects::LockObject(TKSDBHandleObject* Object, uint32_t WaitTimeout) {
  int32_t Handle = Object->Handle();
  if (!FLockableObjects || !InRange(Handle) || Handle >= FNumObjects) return false;
  TKSDBReadWriteLock* Lock;
  {
    // Taken for every look-up, not only the creation, so that two threads
    // can never make two locks for one handle.
    std::lock_guard<TKSDBCriticalSection> Guard(*FLockSection);
    TKSDBReadWriteLock*& Slot = FObjectLocks[static_cast<size_t>(Handle)];
    if (Slot == nullptr) Slot = new TKSDBReadWriteLock();
    Lock = Slot;
  }
  // The wait happens outside the lock section. Waiting inside it would block UnlockObject, which
  // needs the same section to let the current holder go. The copied pointer stays valid because
  // locks are destroyed only with the table.
  return Lock->EnterWrite(WaitTimeout);
}

bool TKSDBHandleObjects::UnlockObject(TKSDBHandleObject* Object) {
  int32_t Handle = Object->Handle();
  if (!FLockableObjects || !InRange(Handle) || Handle >= FNumObjects) return false;
  TKSDBReadWriteLock* Lock;
  {
    std::lock_guard<TKSDBCriticalSection> Guard(*FLockSection);
    // No lock is created here; a handle that was never locked has a null entry and the result is
    // false.
    Lock = FObjectLocks[static_cast<size_t>(Handle)];
  }
  return Lock != nullptr && Lock->LeaveWrite();
}

void TKSDBHandleObjects::FreeObjects() {
  FFreeing = true;
  try {
    int32_t Handle = 0;
    while (FHandles->NextBitSet(Handle)) {
      TKSDBHandleObject* Object = FindObject(Handle);
      // Bit and slot are cleared before the delete, so a destructor that calls RemoveObject finds
      // its handle free and changes nothing in the table. The search then goes on above Handle.
      FHandles->ClearBit(Handle);
      if (Handle < FNumObjects) FObjects[static_cast<size_t>(Handle)] = nullptr;
      delete Object;
    }
  } catch (...) {
    // The flag must not stay set after an exception, or later RemoveObject calls would stop
    // releasing locks.
    FFreeing = false;
    throw;
  }
  FFreeing = false;
}

// ---- TKSDBThreadStack -------------------------------------------------------

TKSDBThreadStack::TKSDBThreadStack()
    : FSection(std::make_unique<TKSDBCriticalSection>()), FStack(std::make_unique<TKSDBObjectStack>()) {}

TKSDBThreadStack::~TKSDBThreadStack() {
  try {
    Clear();
  } catch (...) {
    // The failed thread is gone; what is left goes with the stack.
  }
}

void TKSDBThreadStack::Push(TKSDBThread* Thread) {
  std::lock_guard<TKSDBCriticalSection> Guard(*FSection);
  FStack->Push(Thread);
}

TKSDBThread* TKSDBThreadStack::Pop() {
  std::lock_guard<TKSDBCriticalSection> Guard(*FSection);
  // The cast holds because Push accepts nothing but threads.
  return static_cast<TKSDBThread*>(FStack->Pop());
}

// The count is a snapshot; another thread may push or pop as soon as the section is left.
int32_t TKSDBThreadStack::Count() const {
  std::lock_guard<TKSDBCriticalSection> Guard(*FSection);
  return FStack->Count();
}

void TKSDBThreadStack::Clear() {
  std::lock_guard<TKSDBCriticalSection> Guard(*FSection);
  while (TKSDBThread* Thread = static_cast<TKSDBThread*>(FStack->Pop())) {
    // Clear destroys the thread itself below, so this is turned off before the thread is told to
    // end.
    Thread->SetFreeOnTerminate(false);
    Thread->Terminate();
    try {
      Thread->WaitFor();
    } catch (...) {
      // The thread is already off the stack, so nothing else would destroy it once the exception
      // leaves. Threads below it remain stacked.
      delete Thread;
      throw;
    }
    delete Thread;
  }
}

}  // namespace ksdb
