// Threads and interval timers.
#include <sys/resource.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>

#include "engine/storage/ksdblb/os.h"
#include "engine/storage/ksdblb/threads.h"
#include "platform/runtime/sysutils.h"

namespace ksdb {

namespace {

[[noreturn]] void RaiseThreadError(int Code) {
  throw ks::Exception("Thread error: " + KSDBSysErrorMessage(Code) + " (" +
                      std::to_string(Code) + ")");
}

// The priority each engine priority stands for, on the scale where 0 is
// normal, -15 idle and 15 time-critical.
int OSThreadPriority(TKSDBThreadPriority Priority) {
  static constexpr int Table[] = {-15, -2, -1, 0, 1, 2, 15};
  return Priority <= tpTimeCritical ? Table[Priority] : 0;
}

// Threads are ranked by nice value around the process's own, which is what a
// normal-priority thread runs at.
int ProcessNice() {
  static const int Nice = [] {
    errno = 0;
    int Value = getpriority(PRIO_PROCESS, static_cast<id_t>(getpid()));
    return errno == 0 ? Value : 0;
  }();
  return Nice;
}

}  // namespace

TKSDBThread::TKSDBThread(TKSDBThreadPriority ThreadPriority) : FPriority(ThreadPriority) {}

TKSDBThread::~TKSDBThread() {
  bool OnOwnThread = FStarted && pthread_equal(pthread_self(), FThreadHandle);
  if (!OnOwnThread) {
    try {
      EndThread();
    } catch (...) {
      // A destructor cannot report it; the join below still waits.
    }
  }
  std::lock_guard<std::mutex> Lock(FJoinMutex);
  if (FStarted && !FJoined) {
    if (OnOwnThread)
      pthread_detach(FThreadHandle);  // a thread freeing itself on termination
    else
      pthread_join(FThreadHandle, nullptr);
    FJoined = true;
  }
}

void TKSDBThread::Start() {
  int Rc = pthread_create(&FThreadHandle, nullptr, &TKSDBThread::ThreadProc, this);
  if (Rc != 0) RaiseThreadError(Rc);
  FStarted = true;
  {
    std::unique_lock<std::mutex> Lock(FStartMutex);
    FStartCondition.wait(Lock, [this] { return FThreadID != 0; });
  }
  // Notified under the lock: once through the gate, a thread that frees
  // itself on termination may be gone before this call would return.
  auto OpenGate = [this] {
    std::lock_guard<std::mutex> Lock(FStartMutex);
    FStartGateOpen = true;
    FStartCondition.notify_all();
  };
  try {
    ApplyPriority();
  } catch (...) {
    // The thread never runs Execute; let it end before the error leaves.
    FTerminated = true;
    FFreeOnTerminate = false;
    OpenGate();
    WaitFor();
    throw;
  }
  OpenGate();
}

void TKSDBThread::ApplyPriority() {
  int Nice = ProcessNice() - OSThreadPriority(FPriority);
  if (Nice < -20) Nice = -20;
  if (Nice > 19) Nice = 19;
  id_t Tid = FThreadID;
  errno = 0;
  int Current = getpriority(PRIO_PROCESS, Tid);
  if (errno == ESRCH) return;  // the thread has already ended
  if (setpriority(PRIO_PROCESS, Tid, Nice) == 0) return;
  int Code = errno;
  if (Code == ESRCH) return;
  // Raising a thread above its current nice value needs a privilege that a
  // desktop user does not have; as on Windows, the thread then keeps running
  // at the priority it has rather than failing.
  if ((Code == EACCES || Code == EPERM) && Nice < Current) return;
  RaiseThreadError(Code);
}

void* TKSDBThread::ThreadProc(void* Param) {
  auto* Self = static_cast<TKSDBThread*>(Param);
  {
    std::unique_lock<std::mutex> Lock(Self->FStartMutex);
    Self->FThreadID = static_cast<uint32_t>(gettid());
    Self->FStartCondition.notify_all();
    Self->FStartCondition.wait(Lock, [Self] { return Self->FStartGateOpen; });
  }
  if (!Self->FTerminated) {
    try {
      Self->Execute();
    } catch (...) {
      // Nothing else reports it: the thread simply ends.
    }
  }
  bool FreeThread = Self->FFreeOnTerminate;
  uint32_t Result = Self->FReturnValue;
  try {
    Self->DoTerminate();
  } catch (...) {
  }
  Self->FFinished = true;
  if (FreeThread) delete Self;
  return reinterpret_cast<void*>(static_cast<uintptr_t>(Result));
}

void TKSDBThread::Terminate() { FTerminated = true; }

void TKSDBThread::EndThread() {
  if (FStarted && !FFinished) {
    Terminate();
    WaitFor();
  }
}

uint32_t TKSDBThread::WaitFor() {
  if (!FStarted) return 0;
  std::lock_guard<std::mutex> Lock(FJoinMutex);
  if (!FJoined) {
    void* ExitValue = nullptr;
    int Rc = pthread_join(FThreadHandle, &ExitValue);
    if (Rc != 0) RaiseThreadError(Rc);
    FJoined = true;
    FExitCode = static_cast<uint32_t>(reinterpret_cast<uintptr_t>(ExitValue));
  }
  return FExitCode;
}

void TKSDBThread::SetPriority(TKSDBThreadPriority Value) {
  FPriority = Value;
  if (FStarted && !FFinished) ApplyPriority();
}

void TKSDBThread::DoTerminate() {
  if (FOnTerminate) FOnTerminate(this);
}

// ---- TKSDBTimerThread -------------------------------------------------------

TKSDBTimerThread::TKSDBTimerThread(TKSDBThreadTimer* ATimer, uint32_t IntervalToUse)
    : TKSDBThread(tpLower), FEvent(std::make_unique<TKSDBEvent>()), FTimer(ATimer), FInterval(IntervalToUse) {
  Start();
}

TKSDBTimerThread::~TKSDBTimerThread() { EndThread(); }

void TKSDBTimerThread::Stop() {
  Terminate();
  FEvent->Signal();
}

void TKSDBTimerThread::Execute() {
  while (!Terminated()) {
    TKSDBWaitResult Outcome = FEvent->WaitFor(FInterval);
    if (Terminated()) break;
    switch (Outcome) {
      case wrTimeout:
        if (FTimer->OnTimer()) FTimer->OnTimer()(FTimer);
        break;
      case wrSignaled:
      case wrError:
        Terminate();
        break;
      case wrAbandoned:
        break;
    }
  }
}

// ---- TKSDBThreadTimer -------------------------------------------------------

TKSDBThreadTimer::~TKSDBThreadTimer() {
  FEnabled = false;
  try {
    UpdateTimer();
  } catch (...) {
  }
}

void TKSDBThreadTimer::SetEnabled(bool Value) {
  if (Value == FEnabled) return;
  FEnabled = Value;
  UpdateTimer();
}

void TKSDBThreadTimer::SetInterval(uint32_t Value) {
  if (Value == FInterval) return;
  FInterval = Value;
  UpdateTimer();
}

void TKSDBThreadTimer::SetOnTimer(TKSDBNotifyEvent Value) {
  // The running thread reads the handler, so it ends before the handler
  // changes; UpdateTimer then starts a new one.
  if (FThread) {
    FThread->Stop();
    FThread->WaitFor();
    FThread.reset();
  }
  FOnTimer = std::move(Value);
  UpdateTimer();
}

void TKSDBThreadTimer::UpdateTimer() {
  if (FThread) {
    FThread->Stop();
    FThread->WaitFor();
    FThread.reset();
  }
  if (FInterval != 0 && FEnabled && FOnTimer) FThread = std::make_unique<TKSDBTimerThread>(this, FInterval);
}

}  // namespace ksdb
