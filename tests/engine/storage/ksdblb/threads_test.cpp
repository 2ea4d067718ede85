/*
 * Exercises locks, signals, threads and the thread timer with real threads. Short sleeps let
 * another thread reach its blocking point; lower time limits are tight, while upper limits are
 * wide so that a busy machine does not fail the run. Flags shared between threads are atomic and
 * outlive the threads that write them. TTestThread runs a lambda as its Execute body, which lets
 * the thread tests state their work in place.
 */
#include "engine/storage/ksdblb/threads.h"

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

#include <atomic>
#include <chrono>
#include <stdexcept>
#include <thread>

namespace ksdb {
namespace {

using namespace std::chrono_literals;

// The unsigned subtraction wraps: from 4294967290 it takes 6 ticks to reach 0 and 5 more to reach
// 5, giving 11. A span longer than 32 bits cannot be told from a shorter one.
TEST(TickCount, DifferenceIsTakenModulo32Bits) {
  struct Case {
    uint32_t Start, Now, Diff;
  } Cases[] = {
      {4294967290u, 5u, 11u},           // across the wrap
      {0xFFFFFFFFu, 0u, 1u},            // the wrap itself
      {100u, 100u, 0u},                 //
      {100u, 350u, 250u},               // plain
      {0u, 0xFFFFFFFFu, 0xFFFFFFFFu},   // the longest measurable span
  };
  for (const Case& C : Cases) EXPECT_EQ(KSDBTickDiff(C.Start, C.Now), C.Diff) << C.Start << " -> " << C.Now;
}

TEST(TickCount, FollowsTheClock) {
  uint32_t Start = KSDBGetTickCount();
  std::this_thread::sleep_for(30ms);
  uint32_t Elapsed = KSDBTickDiff(Start, KSDBGetTickCount());
  EXPECT_GE(Elapsed, 29u);
  EXPECT_LT(Elapsed, 5000u);
}

TEST(CriticalSection, IsReentrantAndExcludesOtherThreads) {
  TKSDBCriticalSection Section;
  Section.Enter();
  Section.Enter();  // the owner may enter again
  std::atomic<bool> OtherEntered{false};
  std::thread Other([&] {
    Section.Enter();
    OtherEntered = true;
    Section.Leave();
  });
  std::this_thread::sleep_for(20ms);
  // Each Enter needs its own Leave. The main thread still owns the section after this one, so the
  // check below holds however the threads are scheduled.
  Section.Leave();
  EXPECT_FALSE(OtherEntered);  // still held once
  Section.Leave();
  Other.join();
  EXPECT_TRUE(OtherEntered);
}

TEST(Event, AutoResetsAndCollapsesSignals) {
  TKSDBEvent Event;
  EXPECT_EQ(Event.WaitFor(0), wrTimeout);  // created not signalled
  Event.Signal();
  Event.Signal();
  EXPECT_EQ(Event.WaitFor(0), wrSignaled);
  EXPECT_EQ(Event.WaitFor(0), wrTimeout);  // two signals, one wake-up

  auto Start = std::chrono::steady_clock::now();
  EXPECT_EQ(Event.WaitFor(40), wrTimeout);
  EXPECT_GE(std::chrono::steady_clock::now() - Start, 39ms);

  std::thread Signaller([&] {
    std::this_thread::sleep_for(20ms);
    Event.Signal();
  });
  EXPECT_EQ(Event.WaitFor(KSDBInfinite), wrSignaled);
  Signaller.join();
}

TEST(Semaphore, CountsBetweenZeroAndItsMaximum) {
  TKSDBSemaphore Semaphore(2, 3);
  EXPECT_EQ(Semaphore.WaitFor(0), wrSignaled);
  EXPECT_EQ(Semaphore.WaitFor(0), wrSignaled);
  EXPECT_EQ(Semaphore.WaitFor(10), wrTimeout);
  EXPECT_TRUE(Semaphore.Release());
  EXPECT_TRUE(Semaphore.Release());
  EXPECT_TRUE(Semaphore.Release());
  EXPECT_FALSE(Semaphore.Release());  // already at its maximum of 3
  for (int I = 0; I < 3; ++I) EXPECT_EQ(Semaphore.WaitFor(0), wrSignaled);
  // The refused fourth release added nothing: just three waits succeed.
  EXPECT_EQ(Semaphore.WaitFor(0), wrTimeout);
}

TEST(ReadWriteLock, ReadersShareAndKeepWritersOut) {
  TKSDBReadWriteLock Lock;
  ASSERT_TRUE(Lock.EnterRead(KSDBInfinite));
  // The second reader comes from another thread: the lock has no owner.
  std::thread([&] { EXPECT_TRUE(Lock.EnterRead(0)); }).join();
  EXPECT_EQ(Lock.ReaderCount(), 2);

  auto Start = std::chrono::steady_clock::now();
  EXPECT_FALSE(Lock.EnterWrite(50));
  EXPECT_GE(std::chrono::steady_clock::now() - Start, 49ms);

  EXPECT_TRUE(Lock.LeaveRead());
  EXPECT_FALSE(Lock.EnterWrite(0));  // one reader is left
  EXPECT_TRUE(Lock.LeaveRead());
  EXPECT_TRUE(Lock.EnterWrite(50));

  // While the writer holds it, a reader times out and leaves no trace.
  EXPECT_FALSE(Lock.EnterRead(20));
  // A reader count left behind by the timed-out attempt would keep later writers out for good.
  EXPECT_EQ(Lock.ReaderCount(), 0);
  EXPECT_TRUE(Lock.LeaveWrite());
  EXPECT_TRUE(Lock.EnterRead(0));
  EXPECT_TRUE(Lock.LeaveRead());
}

TEST(ReadWriteLock, WriterWaitsForTheLastReader) {
  TKSDBReadWriteLock Lock;
  ASSERT_TRUE(Lock.EnterRead(KSDBInfinite));
  std::atomic<bool> Written{false};
  std::thread Writer([&] {
    EXPECT_TRUE(Lock.EnterWrite(KSDBInfinite));
    Written = true;
    Lock.LeaveWrite();
  });
  std::this_thread::sleep_for(20ms);
  // This holds with any scheduling, because the main thread is still a reader; the sleep only
  // gives the writer time to block.
  EXPECT_FALSE(Written);
  Lock.LeaveRead();
  Writer.join();
  EXPECT_TRUE(Written);
}

TEST(ReadWriteSpinLock, EndsOnlyWhatIsHeld) {
  TKSDBReadWriteSpinLock Lock;
  EXPECT_FALSE(Lock.EndRead());
  EXPECT_FALSE(Lock.EndWrite());
  Lock.BeginRead();
  Lock.BeginRead();
  // Value counts the readers while there are any and is 0 when the lock is free. A refused
  // EndWrite leaves it unchanged, so a wrong call does not release a reader's hold.
  EXPECT_EQ(Lock.Value(), 2);
  EXPECT_FALSE(Lock.EndWrite());  // readers hold it
  EXPECT_EQ(Lock.Value(), 2);

  std::atomic<bool> Written{false};
  std::thread Writer([&] {
    Lock.BeginWrite();
    Written = true;
    EXPECT_TRUE(Lock.EndWrite());
  });
  std::this_thread::sleep_for(20ms);
  EXPECT_FALSE(Written);
  EXPECT_TRUE(Lock.EndRead());
  EXPECT_TRUE(Lock.EndRead());
  Writer.join();
  EXPECT_TRUE(Written);
  EXPECT_EQ(Lock.Value(), 0);
}

TEST(ReadWriteSpinLock, KeepsACounterConsistent) {
  TKSDBReadWriteSpinLock Lock;
  // Not atomic: the lock alone has to keep the increments apart, and one lost update would leave
  // less than 4 * 2000 = 8000.
  int Counter = 0;
  std::vector<std::thread> Threads;
  for (int T = 0; T < 4; ++T)
    Threads.emplace_back([&] {
      for (int I = 0; I < 2000; ++I) {
        Lock.BeginWrite();
        ++Counter;
        Lock.EndWrite();
      }
    });
  for (auto& T : Threads) T.join();
  EXPECT_EQ(Counter, 8000);
}

// A thread that runs a function of the test.
class TTestThread : public TKSDBThread {
 public:
  // Start comes last because the new thread may call Execute at once, and that needs FBody and the
  // handlers in place. In this constructor's body a virtual call already reaches
  // TTestThread::Execute.
  TTestThread(std::function<void(TTestThread&)> Body, bool FreeOnTerminate = false,
              TKSDBNotifyEvent OnTerminate = nullptr, TKSDBThreadPriority Priority = tpNormal)
      : TKSDBThread(Priority), FBody(std::move(Body)) {
    SetFreeOnTerminate(FreeOnTerminate);
    SetOnTerminate(std::move(OnTerminate));
    Start();
  }
  // EndThread has to run here and not be left to the base destructor: by then FBody and the
  // Execute override are gone, while the thread might still use them.
  ~TTestThread() override {
    EndThread();
    if (FDestroyed) *FDestroyed = true;
  }
  using TKSDBThread::SetReturnValue;
  // Set by a test after construction, so the thread's body must be held back until the assignment
  // is done; null means nobody is watching.
  std::atomic<bool>* FDestroyed = nullptr;

 protected:
  void Execute() override { FBody(*this); }

 private:
  std::function<void(TTestThread&)> FBody;
};

TEST(Thread, RunsExecuteAndReportsItsExitCode) {
  std::atomic<std::thread::id> TerminateThread{};
  TTestThread Thread([](TTestThread& T) { T.SetReturnValue(42); }, false,
                     [&](TKSDBBaseObject* Sender) {
                       EXPECT_NE(dynamic_cast<TTestThread*>(Sender), nullptr);
                       TerminateThread = std::this_thread::get_id();
                     });
  EXPECT_TRUE(Thread.Started());
  EXPECT_NE(Thread.ThreadID(), 0u);
  EXPECT_EQ(Thread.WaitFor(), 42u);
  EXPECT_EQ(Thread.WaitFor(), 42u);  // a second wait reads the same code
  EXPECT_TRUE(Thread.Finished());
  // OnTerminate ran on the worker, not here.
  EXPECT_NE(TerminateThread.load(), std::thread::id{});
  EXPECT_NE(TerminateThread.load(), std::this_thread::get_id());
}

TEST(Thread, AnExceptionInExecuteEndsTheThreadQuietly) {
  std::atomic<bool> Terminated{false};
  // The exception stops at the thread's boundary: the exit code stays 0 and OnTerminate is still
  // called.
  TTestThread Thread([](TTestThread&) { throw std::runtime_error("lost"); }, false,
                     [&](TKSDBBaseObject*) { Terminated = true; });
  EXPECT_EQ(Thread.WaitFor(), 0u);
  EXPECT_TRUE(Terminated);
}

TEST(Thread, DestructorTerminatesAndWaits) {
  // Both flags live outside the block because the thread writes to them until its destructor is
  // done. Waiting for Running ensures that the body has started, so Left stays false only if the
  // destructor does not wait.
  std::atomic<bool> Running{false};
  std::atomic<bool> Left{false};
  {
    TTestThread Thread([&](TTestThread& T) {
      Running = true;
      while (!T.Terminated()) std::this_thread::sleep_for(1ms);
      Left = true;
    });
    while (!Running) std::this_thread::sleep_for(1ms);
  }
  EXPECT_TRUE(Left);
}

TEST(Thread, FreeOnTerminateDestroysItself) {
  std::atomic<bool> Destroyed{false};
  TKSDBEvent Go;
  auto* Thread = new TTestThread([&](TTestThread&) { Go.WaitFor(KSDBInfinite); }, true);
  Thread->FDestroyed = &Destroyed;
  // Thread must not be used after this line, as its object may already be gone. The body waits for
  // Go so that FDestroyed is set first.
  Go.Signal();
  for (int I = 0; I < 2000 && !Destroyed; ++I) std::this_thread::sleep_for(1ms);
  EXPECT_TRUE(Destroyed);
}

TEST(Thread, PrioritiesCanBeSetWhileRunning) {
  TKSDBEvent Go;
  TTestThread Thread([&](TTestThread&) { Go.WaitFor(KSDBInfinite); }, false, nullptr, tpLower);
  EXPECT_EQ(Thread.Priority(), tpLower);
  // Lower priorities are nice values above the process's own.
  errno = 0;
  // getpriority may return -1 as a valid result, so errno is cleared before and tested after. With
  // a base of 0, tpLower gives 1 and tpIdle 15; with a base of 10, tpIdle would give 25 and is
  // capped at 19.
  int Base = getpriority(PRIO_PROCESS, static_cast<id_t>(getpid()));
  ASSERT_EQ(errno, 0);
  EXPECT_EQ(getpriority(PRIO_PROCESS, Thread.ThreadID()), std::min(Base + 1, 19));
  Thread.SetPriority(tpIdle);
  EXPECT_EQ(getpriority(PRIO_PROCESS, Thread.ThreadID()), std::min(Base + 15, 19));
  for (TKSDBThreadPriority P : {tpIdle, tpLowest, tpNormal, tpHighest, tpTimeCritical}) {
    EXPECT_NO_THROW(Thread.SetPriority(P));  // raising without privilege is not an error
    EXPECT_EQ(Thread.Priority(), P);
  }
  Go.Signal();
  Thread.WaitFor();
}

TEST(ThreadTimer, StartsAThreadOnlyWithIntervalHandlerAndEnabled) {
  TKSDBThreadTimer Timer;
  EXPECT_EQ(Timer.Interval(), 1000u);
  EXPECT_FALSE(Timer.Enabled());
  // Enabled, handler and interval are supplied one by one, and each setter checks again whether a
  // thread is due. The thread therefore appears only when SetInterval(1000) completes the three.
  Timer.SetEnabled(true);
  EXPECT_EQ(Timer.Thread(), nullptr);  // no handler
  std::atomic<int> Ticks{0};
  Timer.SetInterval(0);
  Timer.SetOnTimer([&](TKSDBBaseObject* Sender) {
    EXPECT_EQ(Sender, &Timer);
    ++Ticks;
  });
  EXPECT_EQ(Timer.Thread(), nullptr);  // interval 0
  Timer.SetInterval(1000);
  ASSERT_NE(Timer.Thread(), nullptr);
  EXPECT_EQ(Timer.Thread()->Interval(), 1000u);
  Timer.SetInterval(500);  // restarts with the new interval
  ASSERT_NE(Timer.Thread(), nullptr);
  EXPECT_EQ(Timer.Thread()->Interval(), 500u);
  Timer.SetEnabled(false);
  EXPECT_EQ(Timer.Thread(), nullptr);
  EXPECT_EQ(Ticks, 0);
}

TEST(ThreadTimer, CallsItsHandlerOnTheTimerThread) {
  TKSDBThreadTimer Timer;
  std::atomic<int> Ticks{0};
  std::atomic<bool> OnOtherThread{true};
  auto Self = std::this_thread::get_id();
  Timer.SetInterval(10);
  Timer.SetOnTimer([&](TKSDBBaseObject*) {
    if (std::this_thread::get_id() == Self) OnOtherThread = false;
    ++Ticks;
  });
  Timer.SetEnabled(true);
  for (int I = 0; I < 2000 && Ticks < 3; ++I) std::this_thread::sleep_for(1ms);
  Timer.SetEnabled(false);
  // The count is final here only if SetEnabled(false) does not return while a handler call can
  // still come. The 30 ms below would leave room for about three more ticks.
  int Seen = Ticks;
  EXPECT_GE(Seen, 3);
  EXPECT_TRUE(OnOtherThread);
  std::this_thread::sleep_for(30ms);
  EXPECT_EQ(Ticks, Seen);  // disabled means no further calls
}

TEST(TimerThread, StopEndsALongWaitAtOnceWithoutTheHandler) {
  TKSDBThreadTimer Timer;
  std::atomic<int> Ticks{0};
  Timer.SetOnTimer([&](TKSDBBaseObject*) { ++Ticks; });
  {
    // Timer is not enabled and so has no thread of its own; this one is built directly with a 60 s
    // interval. Stop must break the wait, and the interrupted wait must not count as an elapsed
    // interval.
    TKSDBTimerThread Thread(&Timer, 60000);
    auto Start = std::chrono::steady_clock::now();
    Thread.Stop();
    Thread.WaitFor();
    EXPECT_LT(std::chrono::steady_clock::now() - Start, 5s);
  }
  EXPECT_EQ(Ticks, 0);
}

}  // namespace
}  // namespace ksdb
