// Base objects, handle objects and containers.
//
// Every engine class derives from TKSDBBaseObject.  The containers here do no
// I/O and are not synchronised (their owners serialise access), except
// TKSDBThreadStack, which serialises every operation itself.
//
// Ownership convention: an object held in a field is released through
// KSDBFreeAndNil (holder cleared first, then the object destroyed); an owning
// container destroys what leaves it and what it still holds when destroyed;
// a container that does not own its objects only forgets them.
#pragma once

#include <concepts>
#include <cstdint>
#include <memory>
#include <span>
#include <vector>

namespace ksdb {

class TKSDBBitmap;
class TKSDBCriticalSection;
class TKSDBReadWriteLock;
class TKSDBThread;

// The root of the engine's class tree.
class TKSDBBaseObject {
 public:
  TKSDBBaseObject() = default;
  virtual ~TKSDBBaseObject() = default;
  TKSDBBaseObject(const TKSDBBaseObject&) = delete;
  TKSDBBaseObject& operator=(const TKSDBBaseObject&) = delete;
};

// An object that a TKSDBHandleObjects table can register under a small
// integer handle.  Handle() is 0 while the object is registered nowhere.
class TKSDBHandleObject : public TKSDBBaseObject {
 public:
  int32_t Handle() const { return FHandle; }
  void SetHandle(int32_t Value) { FHandle = Value; }

 private:
  int32_t FHandle = 0;
};

// ---- Ownership routines ---------------------------------------------------

// Clears Holder, then destroys what it held.  A null holder is left alone.
template <class T>
void KSDBFreeAndNil(T*& Holder) {
  T* Object = Holder;
  Holder = nullptr;
  delete Object;
}

template <class T>
void KSDBFreeAndNil(std::unique_ptr<T>& Holder) {
  Holder.reset();  // reset() clears the holder before it destroys the object
}

// Clears Block, then releases the heap block it pointed to (from
// KSDBResizeMem or malloc).
void KSDBFreeMemAndNil(void*& Block);

template <class T>
void KSDBFreeMemAndNil(T*& Block) {
  void* Raw = Block;
  Block = nullptr;
  KSDBFreeMemAndNil(Raw);
}

// Value when it is already a multiple of Step, else the next multiple above.
template <std::integral T>
constexpr T KSDBRoundUpToMultiple(T Value, T Step) {
  T Rest = Value % Step;
  return Rest == 0 ? Value : Value + (Step - Rest);
}

// Grows, shrinks or releases a heap block:
// - NewSize > 0 above CurrentSize: allocates (CurrentSize 0) or reallocates,
//   the bytes from CurrentSize to NewSize zero-filled;
// - NewSize > 0 below CurrentSize: reallocates only when AllowShrink;
// - NewSize <= 0: releases the block and sets CurrentSize to 0.
// CurrentSize becomes NewSize whenever the block changed.  Throws
// std::bad_alloc when memory runs out, leaving Block and CurrentSize as they
// were.
void KSDBResizeMem(int32_t NewSize, void*& Block, int32_t& CurrentSize, bool AllowShrink);

template <class T>
void KSDBResizeMem(int32_t NewSize, T*& Block, int32_t& CurrentSize, bool AllowShrink) {
  void* Raw = Block;
  try {
    KSDBResizeMem(NewSize, Raw, CurrentSize, AllowShrink);
  } catch (...) {
    Block = static_cast<T*>(Raw);
    throw;
  }
  Block = static_cast<T*>(Raw);
}

// ---- TKSDBHandleObjects ---------------------------------------------------

// A table that gives objects handles 1..MaximumSize, lowest free handle
// first.  It does not own registered objects except through FreeObjects
// (and its destructor), which destroys whatever is still registered.
//
// Invariants: a handle is in use exactly when its bit in FHandles is set;
// FObjects[h] is the object registered under h (null otherwise) and that
// object's Handle() is h; the capacity of FObjects (and FObjectLocks) is a
// multiple of FObjectExpandCount and never shrinks.
//
// A lockable table keeps one TKSDBReadWriteLock per handle, made on first
// use; the lock section guards only that lazy creation and the final
// destruction of the locks.
class TKSDBHandleObjects : public TKSDBBaseObject {
 public:
  TKSDBHandleObjects(int32_t MaximumSize, bool ObjectsAreLockable);
  ~TKSDBHandleObjects() override;

  // Registers Object under the lowest free handle and sets its Handle().
  // Throws ks::Exception "Handle objects container capacity (%s) exceeded"
  // when no handle is free (nothing changes).  With AcquireLock on a
  // lockable table the new handle is locked at once with a 1 ms wait; when
  // that fails, "Cannot lock new handle object (%s)" is thrown and the object
  // stays registered.
  void AddObject(TKSDBHandleObject* Object, bool AcquireLock = false);
  // Unregisters Object (it is not destroyed) and sets its Handle() to 0.
  // Returns whether its handle was in use.
  bool RemoveObject(TKSDBHandleObject* Object, bool ReleaseLock = false);
  // Re-registers Object under its known handle (when in range).
  void SetObject(TKSDBHandleObject* Object);
  // Frees Object's handle (when in range); Object's Handle() is left as is.
  void ClearObject(TKSDBHandleObject* Object);

  bool ObjectExists(int32_t Handle) const;
  TKSDBHandleObject* FindObject(int32_t Handle) const;
  // The next handle in use above Handle (start with 0); false and a null
  // Object when none is left.
  bool NextObject(int32_t& Handle, TKSDBHandleObject*& Object) const;

  bool LockObject(TKSDBHandleObject* Object, uint32_t WaitTimeout);
  bool UnlockObject(TKSDBHandleObject* Object);

  // Unregisters and destroys every registered object, lowest handle first.
  void FreeObjects();

  int32_t NumObjects() const { return FNumObjects; }
  // Grows NumObjects (and the arrays); never shrinks.
  void SetNumObjects(int32_t Value);
  int32_t MaximumSize() const { return FMaximumSize; }

 private:
  bool InRange(int32_t Handle) const { return Handle >= 1 && Handle <= FMaximumSize; }
  // Puts Object in the slot of Handle (the arrays grown to cover it) and
  // sets its Handle().
  void StoreObject(TKSDBHandleObject* Object, int32_t Handle);

  int32_t FMaximumSize;
  std::unique_ptr<TKSDBBitmap> FHandles;
  bool FLockableObjects;
  bool FFreeing = false;
  std::vector<TKSDBHandleObject*> FObjects;
  std::unique_ptr<TKSDBCriticalSection> FLockSection;
  std::vector<TKSDBReadWriteLock*> FObjectLocks;
  int32_t FNumObjects = 0;
  int32_t FObjectExpandCount;
  int32_t FObjectCapacity = 0;
};

// ---- TKSDBObjectList ------------------------------------------------------

// Compares two objects; must return exactly -1, 0 or 1.
using TKSDBObjectListCompare = int (*)(TKSDBBaseObject* Item1, TKSDBBaseObject* Item2);

// A list of object references, optionally owning them.  Indexes are 0-based
// and never checked: callers keep them within 0..Count-1.
class TKSDBObjectList : public TKSDBBaseObject {
 public:
  explicit TKSDBObjectList(bool OwnsObjects = true);
  ~TKSDBObjectList() override;

  int32_t Add(TKSDBBaseObject* Object);
  void Insert(int32_t Index, TKSDBBaseObject* Object);
  // Destroys the object when owning.
  void Delete(int32_t Index);
  // Removes without destroying.
  TKSDBBaseObject* Extract(int32_t Index);
  bool Remove(TKSDBBaseObject* Object);
  // First index holding that very object; -1 when absent.
  int32_t Find(TKSDBBaseObject* Object) const;
  // Moves the object at Index to NewIndex (a move, not a swap).
  void Exchange(int32_t Index, int32_t NewIndex);
  TKSDBBaseObject* First() const;
  TKSDBBaseObject* Last() const;
  TKSDBBaseObject* GetObject(int32_t Index) const { return FObjects[static_cast<size_t>(Index)]; }
  // Plain write: the previous object is not destroyed.
  void SetObject(int32_t Index, TKSDBBaseObject* Object) { FObjects[static_cast<size_t>(Index)] = Object; }

  int32_t Count() const { return FCount; }
  // A smaller count destroys the dropped objects (last first) when owning; a
  // larger one appends null entries.
  void SetCount(int32_t Value);
  void Clear();
  // Clear, then Add every object of Other (no copies are made).
  void Assign(const TKSDBObjectList& Other);
  void Sort(TKSDBObjectListCompare Compare);

  bool OwnsObjects() const { return FOwnsObjects; }
  void SetOwnsObjects(bool Value) { FOwnsObjects = Value; }

 protected:
  virtual int32_t ExpandCount() const { return 256; }

 private:
  void Grow(int32_t MinCount);
  void QuickSort(int32_t L, int32_t R, TKSDBObjectListCompare Compare);

  bool FOwnsObjects;
  int32_t FCount = 0;
  int32_t FCapacity = 0;
  std::vector<TKSDBBaseObject*> FObjects;  // size() == FCapacity
};

// ---- TKSDBObjectStack -----------------------------------------------------

// An owning stack: destroys what is left in it, top first.  Pop hands the
// object over to the caller.
class TKSDBObjectStack : public TKSDBBaseObject {
 public:
  TKSDBObjectStack() = default;
  ~TKSDBObjectStack() override;

  void Push(TKSDBBaseObject* Object);
  // Pushes in array order: the last one ends on top.
  void Push(std::span<TKSDBBaseObject* const> Objects);
  // The top (null when empty); its slot is cleared.
  TKSDBBaseObject* Pop();
  TKSDBBaseObject* Peek() const;
  int32_t Count() const { return FCount; }

 protected:
  virtual int32_t ExpandCount() const { return 256; }

 private:
  int32_t FCount = 0;
  int32_t FCapacity = 0;
  std::vector<TKSDBBaseObject*> FObjects;
};

// ---- TKSDBThreadStack -----------------------------------------------------

// A stack of threads, every operation under its critical section.  Clear
// stops, waits for and destroys each thread while holding the section, so a
// thread that is being stopped must not touch the stack.
class TKSDBThreadStack : public TKSDBBaseObject {
 public:
  TKSDBThreadStack();
  ~TKSDBThreadStack() override;

  void Push(TKSDBThread* Thread);
  TKSDBThread* Pop();
  int32_t Count() const;
  void Clear();

 private:
  std::unique_ptr<TKSDBCriticalSection> FSection;
  std::unique_ptr<TKSDBObjectStack> FStack;
};

}  // namespace ksdb
