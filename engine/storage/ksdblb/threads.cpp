// Critical sections, events, semaphores, reader/writer locks and the tick
// count.
#include "engine/storage/ksdblb/threads.h"

#include <chrono>

#include "engine/storage/ksdblb/os.h"

namespace ksdb {

namespace {

using Clock = std::chrono::steady_clock;

// Waits on Condition until Ready() holds or Timeout ms have passed; true when
// Ready() holds.
template <class Ready>
bool WaitUntilReady(std::condition_variable& Condition, std::unique_lock<std::mutex>& Lock,
                    uint32_t Timeout, Ready ReadyFn) {
  if (Timeout == KSDBInfinite) {
    Condition.wait(Lock, ReadyFn);
    return true;
  }
  return Condition.wait_until(Lock, Clock::now() + std::chrono::milliseconds(Timeout), ReadyFn);
}

}  // namespace

uint32_t KSDBGetTickCount() {
  auto Millis =
      std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now().time_since_epoch()).count();
  return static_cast<uint32_t>(static_cast<uint64_t>(Millis));
}

// ---- TKSDBCriticalSection ---------------------------------------------------

TKSDBCriticalSection::TKSDBCriticalSection() : FHandle(std::make_unique<std::recursive_mutex>()) {}

TKSDBCriticalSection::~TKSDBCriticalSection() = default;

// ---- TKSDBEvent -------------------------------------------------------------

// Notifying under the lock: a woken waiter may destroy the object as soon as
// it returns, so nothing here may touch it after the lock is released.
void TKSDBEvent::Signal() {
  std::lock_guard<std::mutex> Lock(FMutex);
  FSignaled = true;
  FCondition.notify_one();
}

TKSDBWaitResult TKSDBEvent::WaitFor(uint32_t Timeout) {
  std::unique_lock<std::mutex> Lock(FMutex);
  if (!WaitUntilReady(FCondition, Lock, Timeout, [this] { return FSignaled; })) return wrTimeout;
  FSignaled = false;  // auto-reset: this wait consumes the signal
  return wrSignaled;
}

// ---- TKSDBSemaphore ---------------------------------------------------------

TKSDBSemaphore::TKSDBSemaphore(int32_t AInitialCount, int32_t AMaxCount)
    : FCount(AInitialCount), FMaxCount(AMaxCount) {}

bool TKSDBSemaphore::Release() {
  std::lock_guard<std::mutex> Lock(FMutex);
  if (FCount >= FMaxCount) return false;
  ++FCount;
  FCondition.notify_one();
  return true;
}

TKSDBWaitResult TKSDBSemaphore::WaitFor(uint32_t Timeout) {
  std::unique_lock<std::mutex> Lock(FMutex);
  if (!WaitUntilReady(FCondition, Lock, Timeout, [this] { return FCount > 0; })) return wrTimeout;
  --FCount;
  return wrSignaled;
}

// ---- TKSDBReadWriteLock -----------------------------------------------------

TKSDBReadWriteLock::TKSDBReadWriteLock()
    : FReadSemaphore(std::make_unique<TKSDBSemaphore>(1, 1)),
      FWriteSemaphore(std::make_unique<TKSDBSemaphore>(1, 1)) {}

TKSDBReadWriteLock::~TKSDBReadWriteLock() = default;

bool TKSDBReadWriteLock::EnterRead(uint32_t WaitTimeout) {
  if (FReadSemaphore->WaitFor(WaitTimeout) != wrSignaled) return false;
  bool Result = true;
  ++FReaderCount;
  // The first reader takes the write semaphore for the whole group.
  if (FReaderCount == 1 && FWriteSemaphore->WaitFor(WaitTimeout) != wrSignaled) {
    --FReaderCount;
    Result = false;
  }
  FReadSemaphore->Release();
  return Result;
}

bool TKSDBReadWriteLock::LeaveRead() {
  FReadSemaphore->WaitFor(KSDBInfinite);
  --FReaderCount;
  if (FReaderCount == 0) FWriteSemaphore->Release();
  FReadSemaphore->Release();
  return true;
}

bool TKSDBReadWriteLock::EnterWrite(uint32_t WaitTimeout) {
  return FWriteSemaphore->WaitFor(WaitTimeout) == wrSignaled;
}

bool TKSDBReadWriteLock::LeaveWrite() {
  FWriteSemaphore->Release();
  return true;
}

// ---- TKSDBReadWriteSpinLock -------------------------------------------------

namespace {

// Spins until Value can be moved from an acceptable v to Next(v).  A failed
// exchange retries at once; a lock held the wrong way yields from the second
// attempt on.  The time limit is all bits set, i.e. no practical limit.
template <class Acceptable, class Next>
void SpinAcquire(std::atomic<int32_t>& Value, Acceptable AcceptableFn, Next NextFn) {
  constexpr uint32_t Limit = 0xFFFFFFFFu;
  uint32_t StartTicks = KSDBGetTickCount();
  uint32_t Elapsed = 0;
  uint32_t Attempt = 0;
  while (Elapsed < Limit) {
    int32_t V = Value.load();
    if (!AcceptableFn(V)) {
      if (Attempt > 0) {
        KSDBYield();
        Elapsed = KSDBTickDiff(StartTicks, KSDBGetTickCount());
      }
    } else if (Value.compare_exchange_strong(V, NextFn(V))) {
      return;
    }
    ++Attempt;
  }
}

}  // namespace

void TKSDBReadWriteSpinLock::BeginRead() {
  SpinAcquire(FValue, [](int32_t V) { return V >= 0; }, [](int32_t V) { return V + 1; });
}

bool TKSDBReadWriteSpinLock::EndRead() {
  for (;;) {
    int32_t V = FValue.load();
    if (V <= 0) return false;
    if (FValue.compare_exchange_strong(V, V - 1)) return true;
  }
}

void TKSDBReadWriteSpinLock::BeginWrite() {
  SpinAcquire(FValue, [](int32_t V) { return V == 0; }, [](int32_t) { return -1; });
}

bool TKSDBReadWriteSpinLock::EndWrite() {
  int32_t Expected = -1;
  return FValue.compare_exchange_strong(Expected, 0);
}

}  // namespace ksdb
