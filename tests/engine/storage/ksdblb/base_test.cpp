/*
 * Tests the building blocks of object ownership: the free and resize routines, the handle table,
 * the object list, and the object and thread stacks. TLogged objects append their names to a
 * vector when destroyed, so the vector shows what was destroyed and in which order. It is declared
 * before the container, because a container's destructor may still write to it. Objects on a
 * test's own stack must leave a table before the table frees what it holds.
 */
#include "engine/storage/ksdblb/base.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "engine/storage/ksdblb/threads.h"
#include "platform/runtime/sysutils.h"

namespace ksdb {
namespace {

// An object that writes its name to a log when destroyed.
class TLogged : public TKSDBHandleObject {
 public:
  TLogged(std::string Name, std::vector<std::string>* Log) : FName(std::move(Name)), FLog(Log) {}
  ~TLogged() override {
    if (FLog) FLog->push_back(FName);
    if (FTable) FRemovedOnDestroy = FTable->RemoveObject(this, true);
    // FRemovedOnDestroy dies with the object, so the result is copied out to a bool of the test.
    if (FRemoveResult) *FRemoveResult = FRemovedOnDestroy;
  }
  const std::string& Name() const { return FName; }
  TKSDBHandleObjects* FTable = nullptr;  // removes itself from this table when destroyed
  bool FRemovedOnDestroy = false;
  bool* FRemoveResult = nullptr;

 private:
  std::string FName;
  std::vector<std::string>* FLog;
};

// ---- Ownership routines -----------------------------------------------------

TEST(Ownership, FreeAndNilClearsTheHolderFirst) {
  // The destructor looks at the holder through its address: it records true only if the holder was
  // nulled before the delete.
  struct TWatcher : TKSDBBaseObject {
    TWatcher** Holder;
    bool* HolderWasClear;
    ~TWatcher() override { *HolderWasClear = *Holder == nullptr; }
  };
  bool HolderWasClear = false;
  TWatcher* Holder = new TWatcher;
  Holder->Holder = &Holder;
  Holder->HolderWasClear = &HolderWasClear;
  KSDBFreeAndNil(Holder);
  EXPECT_EQ(Holder, nullptr);
  EXPECT_TRUE(HolderWasClear);
  KSDBFreeAndNil(Holder);  // a null holder is left alone
}

TEST(Ownership, RoundUpToMultiple) {
  struct Case {
    int32_t Value, Step, Result;
  } Cases[] = {{0, 32, 0}, {1, 32, 32}, {32, 32, 32}, {33, 32, 64}, {255, 256, 256}, {4, 4, 4}};
  for (const Case& C : Cases) EXPECT_EQ(KSDBRoundUpToMultiple(C.Value, C.Step), C.Result) << C.Value;
}

TEST(Ownership, ResizeMemZeroFillsGrowsAndReleases) {
  uint8_t* Block = nullptr;
  int32_t Size = 0;
  KSDBResizeMem(8, Block, Size, false);
  ASSERT_NE(Block, nullptr);
  EXPECT_EQ(Size, 8);
  for (int I = 0; I < 8; ++I) EXPECT_EQ(Block[I], 0);
  std::memset(Block, 0xAB, 8);

  KSDBResizeMem(20, Block, Size, false);
  EXPECT_EQ(Size, 20);
  EXPECT_EQ(Block[7], 0xAB);  // kept
  for (int I = 8; I < 20; ++I) EXPECT_EQ(Block[I], 0) << I;  // the growth is zero-filled

  KSDBResizeMem(10, Block, Size, false);
  EXPECT_EQ(Size, 20);  // no shrinking unless allowed
  KSDBResizeMem(10, Block, Size, true);
  EXPECT_EQ(Size, 10);
  EXPECT_EQ(Block[0], 0xAB);

  // Size 0 frees the block even with the last argument false, which kept 20 bytes when 10 were
  // asked for.
  KSDBResizeMem(0, Block, Size, false);
  EXPECT_EQ(Block, nullptr);
  EXPECT_EQ(Size, 0);
  KSDBFreeMemAndNil(Block);  // null stays null
}

// ---- TKSDBHandleObjects -----------------------------------------------------

TEST(HandleObjects, HandsOutHandlesLowestFirstUpToItsCapacity) {
  std::vector<std::string> Log;
  TKSDBHandleObjects Table(64, false);
  std::vector<TLogged*> Objects;
  for (int I = 1; I <= 64; ++I) {
    Objects.push_back(new TLogged(std::to_string(I), &Log));
    Table.AddObject(Objects.back());
    ASSERT_EQ(Objects.back()->Handle(), I);
  }
  // Lives on the stack and is not logged, so it must be out of the table again before FreeObjects
  // destroys what the table holds.
  TLogged Extra("extra", nullptr);
  try {
    Table.AddObject(&Extra);
    FAIL() << "the 65th handle was handed out";
  } catch (const ks::Exception& E) {
    EXPECT_STREQ(E.what(), "Handle objects container capacity (64) exceeded");
  }
  EXPECT_EQ(Extra.Handle(), 0);
  EXPECT_EQ(Table.NumObjects(), 65);
  EXPECT_EQ(Table.FindObject(64), Objects[63]);
  EXPECT_EQ(Table.FindObject(0), nullptr);
  EXPECT_EQ(Table.FindObject(65), nullptr);
  EXPECT_FALSE(Table.ObjectExists(65));

  // A freed handle is the next one handed out.
  EXPECT_TRUE(Table.RemoveObject(Objects[1]));
  EXPECT_EQ(Objects[1]->Handle(), 0);
  EXPECT_FALSE(Table.RemoveObject(Objects[1]));  // already removed
  EXPECT_FALSE(Table.ObjectExists(2));
  Table.AddObject(&Extra);
  EXPECT_EQ(Extra.Handle(), 2);
  EXPECT_TRUE(Table.RemoveObject(&Extra));
  // RemoveObject did not destroy it, and the table no longer holds it. Its name plus those of the
  // 63 objects FreeObjects destroys make the 64 log entries.
  delete Objects[1];

  Table.FreeObjects();
  EXPECT_EQ(Log.size(), 64u);
  EXPECT_FALSE(Table.ObjectExists(1));
}

TEST(HandleObjects, VisitsAndFreesInHandleOrder) {
  std::vector<std::string> Log;
  // These start as true, so that false at the end shows that each destructor ran and wrote its
  // result.
  bool Removed[3] = {true, true, true};
  {
    TKSDBHandleObjects Table(512, false);
    for (int I = 0; I < 3; ++I) {
      auto* Object = new TLogged(std::string(1, static_cast<char>('A' + I)), &Log);
      Table.AddObject(Object);
      Object->FTable = &Table;  // its destructor removes it, as engine objects do
      Object->FRemoveResult = &Removed[I];
    }
    std::vector<int32_t> Handles;
    int32_t Handle = 0;
    TKSDBHandleObject* Object;
    // Starting from 0, NextObject moves Handle to the next used one; at the end it returns false
    // and sets Object to null.
    while (Table.NextObject(Handle, Object)) {
      Handles.push_back(Handle);
      EXPECT_EQ(Object->Handle(), Handle);
    }
    EXPECT_EQ(Handles, (std::vector<int32_t>{1, 2, 3}));
    EXPECT_EQ(Object, nullptr);

    // Re-registering under a known handle and forgetting it again.
    TKSDBHandleObject* Second = Table.FindObject(2);
    // ClearObject empties the slot but leaves the object its number, so SetObject can put it back
    // at 2; RemoveObject would set the number to 0.
    Table.ClearObject(Second);
    EXPECT_EQ(Table.FindObject(2), nullptr);
    EXPECT_EQ(Second->Handle(), 2);
    Table.SetObject(Second);
    EXPECT_EQ(Table.FindObject(2), Second);
  }  // the table's destructor frees what is left
  EXPECT_EQ(Log, (std::vector<std::string>{"A", "B", "C"}));
  // Their own RemoveObject found the handles already free.
  for (bool R : Removed) EXPECT_FALSE(R);
}

TEST(HandleObjects, LockableTableLocksEachHandle) {
  TKSDBHandleObjects Table(8, true);  // under 16 handles: growth step of 1
  TLogged A("A", nullptr), B("B", nullptr);
  Table.AddObject(&A, true);
  Table.AddObject(&B);
  // The same thread asks again and is refused, so the lock does not nest.
  EXPECT_FALSE(Table.LockObject(&A, 1));  // already locked when added
  EXPECT_TRUE(Table.LockObject(&B, 1));
  EXPECT_TRUE(Table.UnlockObject(&A));
  EXPECT_TRUE(Table.LockObject(&A, 1));
  // Both objects are locked here. They are on the stack, so they must leave the table before its
  // destructor frees what it still holds.
  EXPECT_TRUE(Table.RemoveObject(&A, true));  // releases its lock
  EXPECT_TRUE(Table.RemoveObject(&B, true));

  TLogged Stray("stray", nullptr);
  EXPECT_FALSE(Table.LockObject(&Stray, 1));  // handle 0
  TKSDBHandleObjects Plain(8, false);
  Plain.AddObject(&Stray);
  EXPECT_FALSE(Plain.LockObject(&Stray, 1));  // not lockable
  // Plain is destroyed before Stray and would delete it if it were still registered.
  Plain.RemoveObject(&Stray);
}

// ---- TKSDBObjectList ----------------------------------------------------------

class ObjectList : public ::testing::Test {
 protected:
  // A list of A, B, C, D ... that logs the destruction of its objects.
  void Fill(TKSDBObjectList& List, int Count) {
    for (int I = 0; I < Count; ++I) List.Add(new TLogged(std::string(1, static_cast<char>('A' + I)), &Log));
  }
  // Spells the list out, with - for a null entry. The cast holds only for lists of TLogged
  // objects.
  static std::string Names(const TKSDBObjectList& List) {
    std::string Result;
    for (int32_t I = 0; I < List.Count(); ++I) {
      auto* Object = static_cast<TLogged*>(List.GetObject(I));
      Result += Object ? Object->Name() : "-";
    }
    return Result;
  }
  std::vector<std::string> Log;
};

TEST_F(ObjectList, ExchangeMovesAnEntry) {
  // The entry is taken out and put in at NewIndex, and those between shift by one. For 0 to 2, A
  // leaves BCD and goes in at index 2, giving BCAD; a swap would give CBAD.
  struct Case {
    int32_t Index, NewIndex;
    const char* Result;
  } Cases[] = {{0, 2, "BCAD"}, {3, 0, "DABC"}, {1, 1, "ABCD"}, {0, 3, "BCDA"}};
  for (const Case& C : Cases) {
    TKSDBObjectList List(true);
    Fill(List, 4);
    List.Exchange(C.Index, C.NewIndex);
    EXPECT_EQ(Names(List), C.Result) << C.Index << " -> " << C.NewIndex;
  }
}

TEST_F(ObjectList, OwningListDestroysWhatLeavesIt) {
  TKSDBObjectList List(true);
  Fill(List, 5);
  // Entries are destroyed from the end down; raising the count again adds null entries.
  List.SetCount(2);
  EXPECT_EQ(Log, (std::vector<std::string>{"E", "D", "C"}));
  List.SetCount(4);
  EXPECT_EQ(Names(List), "AB--");

  TKSDBBaseObject* B = List.GetObject(1);
  EXPECT_EQ(List.Find(B), 1);
  // The gap closes, so AB-- becomes A--. B belongs to the test until Insert gives it back to the
  // list.
  EXPECT_EQ(List.Extract(1), B);  // not destroyed
  EXPECT_EQ(Names(List), "A--");
  EXPECT_EQ(List.Find(B), -1);
  List.Insert(0, B);
  EXPECT_EQ(Names(List), "BA--");
  EXPECT_TRUE(List.Remove(B));
  EXPECT_FALSE(List.Remove(B));
  EXPECT_EQ(Log.back(), "B");
  List.Delete(0);
  EXPECT_EQ(Log.back(), "A");
  EXPECT_EQ(Names(List), "--");
  List.Clear();
  EXPECT_EQ(List.First(), nullptr);
  EXPECT_EQ(List.Last(), nullptr);
  EXPECT_EQ(Log.size(), 5u);
}

TEST_F(ObjectList, NonOwningListOnlyForgets) {
  TKSDBObjectList Owner(true), View(false);
  Fill(Owner, 3);
  View.Assign(Owner);
  EXPECT_EQ(Names(View), "ABC");
  EXPECT_EQ(View.First(), Owner.First());  // the same objects, not copies
  View.Delete(0);
  View.Clear();
  EXPECT_TRUE(Log.empty());
}

TEST_F(ObjectList, SortsWithAThreeWayComparison) {
  TKSDBObjectList List(true);
  for (const char* Name : {"m", "c", "x", "a", "m", "b", "z", "c", "k"}) List.Add(new TLogged(Name, &Log));
  List.Sort([](TKSDBBaseObject* L, TKSDBBaseObject* R) {
    int C = static_cast<TLogged*>(L)->Name().compare(static_cast<TLogged*>(R)->Name());
    return C < 0 ? -1 : C > 0 ? 1 : 0;
  });
  EXPECT_EQ(Names(List), "abcckmmxz");
  TKSDBObjectList Single(true);
  Fill(Single, 1);
  Single.Sort(nullptr);  // 0 or 1 entries are never compared
  EXPECT_EQ(Names(Single), "A");
}

TEST_F(ObjectList, GrowsPastItsStep) {
  TKSDBObjectList List(true);
  Fill(List, 1);
  for (int I = 0; I < 600; ++I) List.Add(nullptr);
  EXPECT_EQ(List.Count(), 601);
  EXPECT_EQ(Names(List).substr(0, 2), "A-");
}

// ---- TKSDBObjectStack and TKSDBThreadStack ----------------------------------------

TEST(ObjectStack, PopsInReverseAndOwnsTheRest) {
  std::vector<std::string> Log;
  {
    TKSDBObjectStack Stack;
    EXPECT_EQ(Stack.Pop(), nullptr);
    EXPECT_EQ(Stack.Peek(), nullptr);
    TKSDBBaseObject* Objects[] = {new TLogged("A", &Log), new TLogged("B", &Log), new TLogged("C", &Log)};
    Stack.Push(Objects);
    EXPECT_EQ(Stack.Count(), 3);
    EXPECT_EQ(Stack.Peek(), Objects[2]);
    TKSDBBaseObject* Top = Stack.Pop();
    EXPECT_EQ(Top, Objects[2]);
    delete Top;  // popped: the caller's
    // The stack now holds A, B, D and its destructor frees them from the top, which gives C, D, B,
    // A with the C deleted above.
    Stack.Push(new TLogged("D", &Log));
  }
  EXPECT_EQ(Log, (std::vector<std::string>{"C", "D", "B", "A"}));
}

// A thread that runs until it is told to stop, and is counted in FEnded if it had finished when it
// was destroyed.
class TLoopThread : public TKSDBThread {
 public:
  explicit TLoopThread(std::atomic<int>* Ended) : TKSDBThread(tpNormal), FEnded(Ended) {
    // Left on, the thread would destroy itself when it ends, and the stack would destroy it a
    // second time.
    SetFreeOnTerminate(true);  // Clear must take this back
    // Started last: the base and FEnded are set up by now, and Execute already resolves to this
    // class.
    Start();
  }
  ~TLoopThread() override {
    // Must come before this class's part of the object is gone, because the running Execute
    // belongs to it.
    EndThread();
    if (Finished()) ++*FEnded;  // destroyed by the stack, after the thread ended
  }

 protected:
  void Execute() override {
    while (!Terminated()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }

 private:
  std::atomic<int>* FEnded;
};

TEST(ThreadStack, ClearStopsWaitsForAndDestroysEveryThread) {
  std::atomic<int> Ended{0};
  TKSDBThreadStack Stack;
  EXPECT_EQ(Stack.Pop(), nullptr);
  for (int I = 0; I < 3; ++I) Stack.Push(new TLoopThread(&Ended));
  EXPECT_EQ(Stack.Count(), 3);
  Stack.Clear();
  EXPECT_EQ(Stack.Count(), 0);
  // Holds only if Clear waited for the threads and destroyed them before it returned. Ended is
  // declared before the stack, so it outlives the threads that count in it.
  EXPECT_EQ(Ended, 3);
}

}  // namespace
}  // namespace ksdb
