// Threads, critical sections, events, semaphores, reader/writer locks,
// timers and the tick count.
//
// These are the engine's only synchronisation primitives.  Time-outs are in
// milliseconds; KSDBInfinite (-1, all bits set) means no limit.  None of the
// classes checks which thread releases what.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>

#include <pthread.h>

#include "engine/storage/ksdblb/base.h"

namespace ksdb {

constexpr uint32_t KSDBInfinite = 0xFFFFFFFFu;

// ---- Tick count -------------------------------------------------------------

// Milliseconds of the monotonic clock, cut to 32 bits: wraps after about
// 49.7 days, so compare ticks only through KSDBTickDiff.
uint32_t KSDBGetTickCount();

// Now - Start, modulo 2^32 (right across the wrap).
constexpr uint32_t KSDBTickDiff(uint32_t Start, uint32_t Now) { return Now - Start; }

// ---- Wait outcomes ----------------------------------------------------------

enum TKSDBWaitResult : uint8_t {
  wrAbandoned = 0,
  wrSignaled = 1,
  wrTimeout = 2,
  wrError = 3,
};

// ---- TKSDBCriticalSection ---------------------------------------------------

// A mutual-exclusion lock, re-entrant by the thread that holds it.
class TKSDBCriticalSection : public TKSDBBaseObject {
 public:
  TKSDBCriticalSection();
  ~TKSDBCriticalSection() override;

  void Enter() { FHandle->lock(); }
  void Leave() { FHandle->unlock(); }

  // For std::lock_guard and friends.
  void lock() { Enter(); }
  void unlock() { Leave(); }

 private:
  std::unique_ptr<std::recursive_mutex> FHandle;
};

// ---- TKSDBEvent -------------------------------------------------------------

// An auto-reset event, created not signalled: one WaitFor consumes one
// Signal; signals given while nobody waits collapse into one.
class TKSDBEvent : public TKSDBBaseObject {
 public:
  TKSDBEvent() = default;

  void Signal();
  TKSDBWaitResult WaitFor(uint32_t Timeout);

 private:
  std::mutex FMutex;
  std::condition_variable FCondition;
  bool FSignaled = false;
};

// ---- TKSDBSemaphore ---------------------------------------------------------

// A counting semaphore: WaitFor takes one unit, Release gives one back.
class TKSDBSemaphore : public TKSDBBaseObject {
 public:
  TKSDBSemaphore(int32_t AInitialCount, int32_t AMaxCount);

  // Adds 1; false (and no change) when the count is already at its maximum.
  bool Release();
  TKSDBWaitResult WaitFor(uint32_t Timeout);

 private:
  std::mutex FMutex;
  std::condition_variable FCondition;
  int32_t FCount;
  int32_t FMaxCount;
};

// ---- TKSDBReadWriteLock -----------------------------------------------------

// Many readers or one writer, readers preferred: while any reader holds the
// lock further readers enter at once and a writer waits until the last one
// leaves.  No owner, not re-entrant.  Enter* that time out return false and
// leave the lock as it was.
class TKSDBReadWriteLock : public TKSDBBaseObject {
 public:
  TKSDBReadWriteLock();
  ~TKSDBReadWriteLock() override;

  bool EnterRead(uint32_t WaitTimeout);
  bool LeaveRead();
  bool EnterWrite(uint32_t WaitTimeout);
  bool LeaveWrite();

  // Waits without limit; for std::lock_guard and std::shared_lock.
  void lock() { EnterWrite(KSDBInfinite); }
  void unlock() { LeaveWrite(); }
  void lock_shared() { EnterRead(KSDBInfinite); }
  void unlock_shared() { LeaveRead(); }

  int32_t ReaderCount() const { return FReaderCount; }

 private:
  std::unique_ptr<TKSDBSemaphore> FReadSemaphore;   // guards FReaderCount
  std::unique_ptr<TKSDBSemaphore> FWriteSemaphore;  // one writer or all readers
  int32_t FReaderCount = 0;
};

// ---- TKSDBReadWriteSpinLock -------------------------------------------------

// A reader/writer lock on one atomic integer: 0 free, n > 0 held by n
// readers, -1 held by one writer.  Begin* spin (yielding) without limit.
class TKSDBReadWriteSpinLock : public TKSDBBaseObject {
 public:
  void BeginRead();
  // False (and no change) when no reader holds the lock.
  bool EndRead();
  void BeginWrite();
  // False (and no change) when no writer holds the lock.
  bool EndWrite();

  int32_t Value() const { return FValue.load(); }

 private:
  std::atomic<int32_t> FValue{0};
};

// ---- TKSDBThread ------------------------------------------------------------

enum TKSDBThreadPriority : uint8_t {
  tpIdle = 0,
  tpLowest = 1,
  tpLower = 2,
  tpNormal = 3,
  tpHigher = 4,
  tpHighest = 5,
  tpTimeCritical = 6,
};

// A notification handler; Sender is the thread or timer that calls it.
using TKSDBNotifyEvent = std::function<void(TKSDBBaseObject* Sender)>;

// A thread of the engine.  Execute is the thread's work and polls
// Terminated().
//
// Starting: C++ builds a base before its descendant, so the thread cannot
// start inside this constructor (Execute would not exist yet).  Every
// descendant calls Start() as the last step of its own constructor; from
// then on the thread may run.  Likewise a descendant's destructor calls
// EndThread() first, so the thread has stopped before the descendant's
// fields are destroyed.
//
// OnTerminate runs on the thread itself after Execute, returned or raised
// (an exception escaping Execute is dropped).  A thread with
// FreeOnTerminate destroys itself then and must not be destroyed by its
// creator.
//
// Failures to create the thread, to set its priority or to read its exit
// code throw ks::Exception "Thread error: %s (%s)" (message, error number).
class TKSDBThread : public TKSDBHandleObject {
 public:
  ~TKSDBThread() override;

  // Sets the terminate flag only.
  virtual void Terminate();
  // Waits without limit for the thread to end; its exit code (0 at once when
  // the thread was never started).
  uint32_t WaitFor();

  TKSDBThreadPriority Priority() const { return FPriority; }
  void SetPriority(TKSDBThreadPriority Value);
  bool FreeOnTerminate() const { return FFreeOnTerminate; }
  void SetFreeOnTerminate(bool Value) { FFreeOnTerminate = Value; }
  const TKSDBNotifyEvent& OnTerminate() const { return FOnTerminate; }
  void SetOnTerminate(TKSDBNotifyEvent Value) { FOnTerminate = std::move(Value); }

  pthread_t ThreadHandle() const { return FThreadHandle; }
  uint32_t ThreadID() const { return FThreadID; }
  bool Terminated() const { return FTerminated; }
  bool Started() const { return FStarted; }
  bool Finished() const { return FFinished; }

 protected:
  explicit TKSDBThread(TKSDBThreadPriority ThreadPriority);

  // Creates and starts the OS thread with the stored priority.
  void Start();
  // Terminate and WaitFor when the thread was started and has not finished.
  void EndThread();

  virtual void DoTerminate();
  virtual void Execute() = 0;

  void SetReturnValue(uint32_t Value) { FReturnValue = Value; }
  uint32_t ReturnValue() const { return FReturnValue; }

 private:
  static void* ThreadProc(void* Param);
  void ApplyPriority();

  pthread_t FThreadHandle{};
  std::atomic<uint32_t> FThreadID{0};
  TKSDBThreadPriority FPriority;
  std::atomic<bool> FTerminated{false};
  std::atomic<bool> FFreeOnTerminate{false};
  std::atomic<bool> FStarted{false};
  std::atomic<bool> FFinished{false};
  uint32_t FReturnValue = 0;
  TKSDBNotifyEvent FOnTerminate;

  // The OS thread is started held at a gate until its priority is set, as a
  // thread created suspended would be.
  std::mutex FStartMutex;
  std::condition_variable FStartCondition;
  bool FStartGateOpen = false;

  std::mutex FJoinMutex;  // serialises WaitFor callers
  bool FJoined = false;
  uint32_t FExitCode = 0;
};

// ---- TKSDBThreadTimer -------------------------------------------------------

class TKSDBThreadTimer;

// The worker of a TKSDBThreadTimer: waits Interval ms on its event and calls
// the timer's OnTimer on every time-out, until stopped.
class TKSDBTimerThread : public TKSDBThread {
 public:
  TKSDBTimerThread(TKSDBThreadTimer* ATimer, uint32_t IntervalToUse);
  ~TKSDBTimerThread() override;

  // Sets the terminate flag and wakes a waiting Execute at once.
  void Stop();

  TKSDBThreadTimer* Timer() const { return FTimer; }
  uint32_t Interval() const { return FInterval; }

 protected:
  void Execute() override;

 private:
  std::unique_ptr<TKSDBEvent> FEvent;
  TKSDBThreadTimer* FTimer;
  uint32_t FInterval;
};

// An interval timer whose handler runs on a thread of its own, at the
// earliest Interval ms after the previous call returned.  Idle (no thread)
// while disabled, with interval 0 or without handler; every effective change
// of Enabled or Interval, and every assignment of OnTimer, restarts the
// thread.  A handler must not change its own timer.
class TKSDBThreadTimer : public TKSDBBaseObject {
 public:
  TKSDBThreadTimer() = default;
  ~TKSDBThreadTimer() override;

  bool Enabled() const { return FEnabled; }
  void SetEnabled(bool Value);
  uint32_t Interval() const { return FInterval; }
  void SetInterval(uint32_t Value);
  const TKSDBNotifyEvent& OnTimer() const { return FOnTimer; }
  void SetOnTimer(TKSDBNotifyEvent Value);

  // The running timer thread, or null.
  TKSDBTimerThread* Thread() const { return FThread.get(); }

 private:
  void UpdateTimer();

  uint32_t FInterval = 1000;
  std::unique_ptr<TKSDBTimerThread> FThread;
  TKSDBNotifyEvent FOnTimer;
  bool FEnabled = false;
};

}  // namespace ksdb
