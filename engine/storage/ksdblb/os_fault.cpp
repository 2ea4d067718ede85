// The fault hook of the file routines, for tests that make the disk fail.

#include <sys/stat.h>
#include <unistd.h>

#include <atomic>

#include "engine/storage/ksdblb/os.h"
#include "engine/storage/ksdblb/os_internal.h"

namespace ksdb {

namespace {

// Makes a chosen file operation fail on demand. Each fault kind has a slot with a call counter and
// the number of the call to fail; arming resets the counter, and FaultHit counts each call and
// leaves the slot's error as the last OS error on a hit.
struct FaultSlot {
  std::atomic<int64_t> Calls{0};
  std::atomic<int64_t> Nth{0};  // 0: not armed
  std::atomic<bool> Sticky{false};
  std::atomic<int32_t> Error{EIO};
};

FaultSlot g_faults[5];

}  // namespace

void KSDBArmFileFault(TKSDBFileFaultKind Kind, int64_t Nth, bool Sticky, int32_t OSError) {
  FaultSlot& slot = g_faults[Kind];
  // Zero first and the real number last, so the slot reads as not armed while its other fields
  // change.
  slot.Nth.store(0);
  slot.Calls.store(0);
  slot.Sticky.store(Sticky);
  slot.Error.store(OSError);
  slot.Nth.store(Nth > 0 ? Nth : 0);
}

void KSDBDisarmFileFaults() {
  for (FaultSlot& slot : g_faults) {
    slot.Nth.store(0);
    slot.Sticky.store(false);
    slot.Calls.store(0);
  }
}

int64_t KSDBFileFaultCalls(TKSDBFileFaultKind Kind) { return g_faults[Kind].Calls.load(); }

namespace osimpl {

bool FaultHit(TKSDBFileFaultKind Kind) {
  FaultSlot& slot = g_faults[Kind];
  int64_t call = slot.Calls.fetch_add(1, std::memory_order_relaxed) + 1;
  int64_t nth = slot.Nth.load(std::memory_order_relaxed);
  if (nth == 0) return false;
  // With Nth 3, calls 1 and 2 pass and call 3 fails; call 4 fails only if Sticky is set.
  if (call == nth || (call > nth && slot.Sticky.load())) {
    Fail(slot.Error.load());
    return true;
  }
  return false;
}

bool GrowFaultHit(int Fd, int64_t Position, int32_t Count) {
  if (g_faults[fkGrow].Nth.load(std::memory_order_relaxed) == 0) return false;
  struct stat info {};
  const off_t position = Position >= 0 ? static_cast<off_t>(Position) : ::lseek(Fd, 0, SEEK_CUR);
  if (position < 0 || ::fstat(Fd, &info) != 0) return false;
  // For 50 bytes at position 100, a 150-byte file returns here uncounted, while a 149-byte file
  // would grow and goes on to FaultHit.
  if (position + Count <= info.st_size) return false;
  return FaultHit(fkGrow);
}

}  // namespace osimpl

}  // namespace ksdb
