// The test hooks of the file routines: the kill at the Nth write or sync,
// the power-cut recorder, the call counters, the journaling switch and the
// network override.

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/vfs.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <map>
#include <mutex>
#include <random>
#include <string>
#include <vector>

#include "engine/storage/ksdblb/os.h"
#include "engine/storage/ksdblb/os_internal.h"

namespace ksdb {

namespace {

// Lets a test kill the process at a chosen write or sync, leave the files as a power cut might,
// and count file calls. While recording, the write, truncate, create and delete hooks log changes
// against the bytes a file held when its entry was made, and a completed sync drops that entry.
// Die applies the cut from this log before it exits. The recorder's containers are guarded by
// g_recorderSection; the counters and switches are separate atomics.
std::atomic<int64_t> g_killWriteNth{0};
std::atomic<bool> g_killWriteHalf{false};
std::atomic<int64_t> g_killSyncNth{0};
std::atomic<int64_t> g_hookWrites{0};
std::atomic<int64_t> g_hookSyncs{0};
std::atomic<int64_t> g_calls{0};
std::atomic<int64_t> g_syncCalls{0};
std::atomic<int64_t> g_directReads{0};
std::atomic<int64_t> g_droppedCaches{0};
std::atomic<int64_t> g_lockCalls{0};
std::atomic<int64_t> g_folderWalks{0};
std::atomic<bool> g_journaling{true};
std::atomic<int32_t> g_networkOverride{-1};

// What the recorder keeps of one file since its last completed sync: the
// bytes it held then, and every change made since, in order.
struct TRecordedChange {
  int64_t Position = 0;  // a truncation when Bytes is empty and Length >= 0
  int64_t Length = -1;
  std::vector<uint8_t> Bytes;
};
struct TRecordedFile {
  std::vector<uint8_t> Durable;
  std::vector<TRecordedChange> Changes;
};
// A file made or deleted since the last folder sync. A power cut undoes these entries from the
// newest back.
struct TRecordedFolderChange {
  std::string Native;
  bool Created = false;
  std::vector<uint8_t> Durable;  // of a deleted file
};

std::atomic<bool> g_recording{false};
std::atomic<uint32_t> g_cutSeed{0};
std::mutex g_recorderSection;
std::map<std::string, TRecordedFile>& RecordedFiles() {
  static std::map<std::string, TRecordedFile> files;
  return files;
}
std::vector<TRecordedFolderChange>& RecordedFolder() {
  static std::vector<TRecordedFolderChange> changes;
  return changes;
}

// Asks /proc for the path behind the descriptor, which gives the same kind of key as the realpath
// calls in HookCreated and HookDeleting. An empty result means the file is not recorded.
std::string PathOfFd(int Fd) {
  char link[64];
  std::snprintf(link, sizeof link, "/proc/self/fd/%d", Fd);
  char target[4096];
  const ssize_t n = ::readlink(link, target, sizeof target - 1);
  if (n <= 0) return {};
  // readlink writes no terminator, so the length must come from its result.
  std::string path(target, static_cast<size_t>(n));
  // Unnamed files (the spill files) outlive no power cut anyway.
  if (path.find(" (deleted)") != std::string::npos || path.rfind("/memfd:", 0) == 0) return {};
  return path;
}

// A file that cannot be opened gives the same empty result as an empty file.
std::vector<uint8_t> ReadWhole(const std::string& Path) {
  std::vector<uint8_t> bytes;
  const int fd = ::open(Path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return bytes;
  uint8_t chunk[65536];
  for (;;) {
    const ssize_t n = ::read(fd, chunk, sizeof chunk);
    if (n <= 0) break;
    bytes.insert(bytes.end(), chunk, chunk + n);
  }
  ::close(fd);
  return bytes;
}

void WriteWhole(const std::string& Path, const std::vector<uint8_t>& Bytes) {
  // O_CREAT matters when a cut is applied: it brings back a file deleted since the last folder
  // sync.
  const int fd = ::open(Path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
  if (fd < 0) return;
  size_t done = 0;
  while (done < Bytes.size()) {
    const ssize_t n = ::write(fd, Bytes.data() + done, Bytes.size() - done);
    if (n <= 0) break;
    done += static_cast<size_t>(n);
  }
  ::close(fd);
}

// The recorder's entry of the file, made with its bytes as they are now.
TRecordedFile& RecordedFile(const std::string& Path) {
  auto& files = RecordedFiles();
  auto it = files.find(Path);
  // The bytes on disk at this moment become the durable image, so the first call for a path fixes
  // what a cut falls back to. Callers hold g_recorderSection, which also protects the returned
  // reference.
  if (it == files.end()) it = files.emplace(Path, TRecordedFile{ReadWhole(Path), {}}).first;
  return it->second;
}

void ApplyChange(std::vector<uint8_t>& Image, const TRecordedChange& Change) {
  if (Change.Bytes.empty()) {
    Image.resize(static_cast<size_t>(Change.Length), 0);
    return;
  }
  const size_t end = static_cast<size_t>(Change.Position) + Change.Bytes.size();
  // A write past the end fills the gap with zeros, as a file does: 3 bytes at position 12 of a
  // 10-byte image make it 15 long, with bytes 10 and 11 zero.
  if (Image.size() < end) Image.resize(end, 0);
  std::copy(Change.Bytes.begin(), Change.Bytes.end(), Image.begin() + Change.Position);
}

// Must not be called with g_recorderSection held, because KSDBApplyPowerCut locks it. _Exit runs
// no atexit handlers or static destructors, so no orderly shutdown touches the files after the
// cut.
[[noreturn]] void Die() {
  if (g_recording.load()) KSDBApplyPowerCut(g_cutSeed.load());
  std::_Exit(KSDB_KILLED_EXIT);
}

}  // namespace

void KSDBArmKillAtWrite(int64_t Nth, bool Half) {
  g_killWriteHalf.store(Half);
  g_hookWrites.store(0);
  // Writes are counted only while this is above 0, so zero or a negative Nth disarms the kill.
  g_killWriteNth.store(Nth > 0 ? Nth : 0);
}

void KSDBArmKillAtSync(int64_t Nth) {
  g_hookSyncs.store(0);
  g_killSyncNth.store(Nth > 0 ? Nth : 0);
}

void KSDBStartPowerCutRecorder(uint32_t Seed) {
  std::lock_guard hold(g_recorderSection);
  g_cutSeed.store(Seed);
  RecordedFiles().clear();
  RecordedFolder().clear();
  g_recording.store(true);
}

void KSDBStopPowerCutRecorder() {
  std::lock_guard hold(g_recorderSection);
  g_recording.store(false);
  RecordedFiles().clear();
  RecordedFolder().clear();
}

void KSDBApplyPowerCut(uint32_t Seed) {
  std::lock_guard hold(g_recorderSection);
  g_recording.store(false);
  std::mt19937 random(Seed);
  for (auto& [path, file] : RecordedFiles()) {
    std::vector<uint8_t> image = file.Durable;
    // Seed 0 is the strictest cut: every change still in the log is lost. Another seed repeats its
    // result for the same log, since the map walks the paths in a fixed order.
    if (Seed != 0) {
      for (const TRecordedChange& change : file.Changes) {
        // Each change is drawn on its own, so a later write may survive an earlier one that is
        // lost, as on a disk that reorders its writes.
        if (random() % 2 == 0) ApplyChange(image, change);
      }
    }
    WriteWhole(path, image);
  }
  auto& folder = RecordedFolder();
  // Folder changes are undone after the images are written, so a created file that was just
  // written back is removed again. Newest first matters for a path deleted and then made anew: the
  // new file is unlinked, then the old one gets its durable bytes back.
  for (auto it = folder.rbegin(); it != folder.rend(); ++it) {
    if (it->Created) {
      ::unlink(it->Native.c_str());
    } else {
      WriteWhole(it->Native, it->Durable);
    }
  }
  RecordedFiles().clear();
  folder.clear();
}

TKSDBFileCallCounts KSDBFileCallCounts() {
  // The counters are loaded one by one, so calls running on other threads can fall between them.
  return {g_calls.load(), g_syncCalls.load(), g_directReads.load(), g_droppedCaches.load(), g_lockCalls.load(),
          g_folderWalks.load()};
}

void KSDBClearFileCallCounts() {
  g_calls.store(0);
  g_syncCalls.store(0);
  g_directReads.store(0);
  g_droppedCaches.store(0);
  g_lockCalls.store(0);
  g_folderWalks.store(0);
}

void KSDBCountFolderWalk() { g_folderWalks.fetch_add(1, std::memory_order_relaxed); }

void KSDBCountLockCall() {
  g_calls.fetch_add(1, std::memory_order_relaxed);
  g_lockCalls.fetch_add(1, std::memory_order_relaxed);
}

void KSDBCountFileCall(bool Sync) {
  g_calls.fetch_add(1, std::memory_order_relaxed);
  // A sync counts in both totals. Relaxed order is enough, as no other data is published through
  // these counters.
  if (Sync) g_syncCalls.fetch_add(1, std::memory_order_relaxed);
}

void KSDBSetJournaling(bool On) { g_journaling.store(On); }
bool KSDBJournaling() { return g_journaling.load(); }

void KSDBSetNetworkOverride(int32_t Value) { g_networkOverride.store(Value); }

bool KSDBIsNetworkFolder(const std::string& Folder) {
  const int32_t forced = g_networkOverride.load();
  // A negative override asks the system, 0 forces a local folder and a positive value forces a
  // network one.
  if (forced >= 0) return forced != 0;
  struct statfs info {};
  const std::string native = Folder.empty() ? std::string(".") : osimpl::ResolveName(Folder);
  // A folder that cannot be examined counts as local.
  if (::statfs(native.c_str(), &info) != 0) return false;
  constexpr long kNfs = 0x6969;
  constexpr long kSmb = 0x517B;
  constexpr long kCifs = 0xFF534D42;
  constexpr long kSmb2 = 0xFE534D42;
  const long type = static_cast<long>(info.f_type);
  return type == kNfs || type == kSmb || type == kCifs || type == kSmb2;
}

int32_t KSDBFileReadDirect(int32_t Handle, int64_t Position, void* Buffer, int32_t Count) {
  auto file = osimpl::FindHandle(Handle);
  if (!file) return -1;
  KSDBCountFileCall(false);
  g_directReads.fetch_add(1);
  // O_DIRECT wants the buffer, the offset and the length aligned.
  constexpr int64_t kAlign = 4096;
  const std::string path = PathOfFd(file->Fd);
  // A second open file is used so that O_DIRECT does not change how the handle itself reads. The
  // sharing lock belongs to the handle's own open file description, so closing this one does not
  // release it.
  const int fd = path.empty() ? -1 : ::open(path.c_str(), O_RDONLY | O_DIRECT | O_CLOEXEC);
  // Unnamed files and file systems that refuse O_DIRECT take the ordinary read.
  if (fd < 0) return KSDBFileReadAt(Handle, Position, Buffer, Count);
  // The range is widened to whole blocks: 100 bytes at position 5000 give first 4096 and span
  // 4096, with the wanted bytes starting 904 into the area.
  const int64_t first = Position / kAlign * kAlign;
  const int64_t span = (Position + Count - first + kAlign - 1) / kAlign * kAlign;
  void* area = nullptr;
  if (::posix_memalign(&area, kAlign, static_cast<size_t>(span)) != 0) {
    ::close(fd);
    return KSDBFileReadAt(Handle, Position, Buffer, Count);
  }
  const ssize_t n = ::pread(fd, area, static_cast<size_t>(span), first);
  ::close(fd);
  int32_t got = -1;
  if (n >= 0) {
    // The lead-in before Position does not count as data. With that lead of 904, a read cut short
    // by the end of the file at 950 bytes yields 46, and one of 904 or fewer yields 0.
    const int64_t available = std::max<int64_t>(0, std::min<int64_t>(n - (Position - first), Count));
    std::copy_n(static_cast<uint8_t*>(area) + (Position - first), available, static_cast<uint8_t*>(Buffer));
    got = static_cast<int32_t>(available);
  }
  std::free(area);
  if (got < 0) return KSDBFileReadAt(Handle, Position, Buffer, Count);
  return got;
}

bool KSDBFileDropCache(int32_t Handle) {
  auto file = osimpl::FindHandle(Handle);
  if (!file) return false;
  KSDBCountFileCall(false);
  g_droppedCaches.fetch_add(1);
  // Offset 0 with length 0 means the whole file. Linux keeps pages not yet written out, so
  // unsynced data stays cached.
  return ::posix_fadvise(file->Fd, 0, 0, POSIX_FADV_DONTNEED) == 0;
}

namespace osimpl {

// Returns how many bytes are to be written, and logs just that many. A negative Position means the
// descriptor's current offset, which is looked up before the write moves it.
int32_t HookBeforeWrite(OpenFile& File, int64_t Position, const void* Buffer, int32_t Count) {
  KSDBCountFileCall(false);
  int32_t count = Count;
  const int64_t nth = g_killWriteNth.load(std::memory_order_relaxed);
  // The counter moves only while the kill is armed. At the Nth write with Half set, 7 bytes become
  // 3.
  if (nth > 0 && g_hookWrites.fetch_add(1) + 1 == nth && g_killWriteHalf.load()) count = Count / 2;
  // Empty writes stay out of the log, because ApplyChange would take their empty Bytes for a
  // truncation, with Length -1.
  if (g_recording.load(std::memory_order_relaxed) && count > 0) {
    std::lock_guard hold(g_recorderSection);
    const std::string path = PathOfFd(File.Fd);
    if (!path.empty()) {
      TRecordedFile& recorded = RecordedFile(path);
      const int64_t at = Position >= 0 ? Position : ::lseek(File.Fd, 0, SEEK_CUR);
      const auto* bytes = static_cast<const uint8_t*>(Buffer);
      recorded.Changes.push_back({at, -1, std::vector<uint8_t>(bytes, bytes + count)});
    }
  }
  return count;
}

void HookAfterWrite() {
  const int64_t nth = g_killWriteNth.load(std::memory_order_relaxed);
  // Only compares, since HookBeforeWrite has already counted this write. Dying here rather than
  // there lets the full or halved write be made first.
  if (nth > 0 && g_hookWrites.load() == nth) Die();
}

bool HookBeforeSync() {
  KSDBCountFileCall(true);
  const int64_t nth = g_killSyncNth.load(std::memory_order_relaxed);
  // Dies before the sync takes effect, so the changes it would have made durable are still in the
  // log and open to loss.
  if (nth > 0 && g_hookSyncs.fetch_add(1) + 1 == nth) Die();
  // True tells the caller that the recorder stands in for the disk; KSDBSyncFolder then skips its
  // fsync.
  return g_recording.load(std::memory_order_relaxed);
}

void HookFileSynced(OpenFile& File) {
  if (!g_recording.load(std::memory_order_relaxed)) return;
  std::lock_guard hold(g_recorderSection);
  const std::string path = PathOfFd(File.Fd);
  // With the entry gone, the next change to this file reads a fresh durable image from disk.
  if (!path.empty()) RecordedFiles().erase(path);
}

void HookFolderSynced() {
  if (!g_recording.load(std::memory_order_relaxed)) return;
  std::lock_guard hold(g_recorderSection);
  RecordedFolder().clear();
}

void HookBeforeTruncate(OpenFile& File, int64_t Length) {
  KSDBCountFileCall(false);
  if (!g_recording.load(std::memory_order_relaxed)) return;
  std::lock_guard hold(g_recorderSection);
  const std::string path = PathOfFd(File.Fd);
  if (!path.empty()) RecordedFile(path).Changes.push_back({0, Length, {}});
}

void HookCreated(const std::string& Native, bool Existed) {
  KSDBCountFileCall(false);
  if (!g_recording.load(std::memory_order_relaxed)) return;
  std::lock_guard hold(g_recorderSection);
  char resolved[4096];
  // Resolved so that the key matches the path PathOfFd reports for later writes; if that fails,
  // the name is used as given.
  const std::string path = ::realpath(Native.c_str(), resolved) != nullptr ? std::string(resolved) : Native;
  if (!Existed) {
    RecordedFolder().push_back({path, true, {}});
    RecordedFiles().erase(path);
    // A new file holds nothing durable until its folder is synced; its
    // bytes are taken back with it.
    RecordedFiles().emplace(path, TRecordedFile{});
    return;
  }
  // Emptying an existing file is a change of its bytes.
  RecordedFile(path).Changes.push_back({0, 0, {}});
}

// Has to run while the file is still there, since both realpath and ReadWhole need it.
void HookDeleting(const std::string& Native) {
  KSDBCountFileCall(false);
  if (!g_recording.load(std::memory_order_relaxed)) return;
  std::lock_guard hold(g_recorderSection);
  char resolved[4096];
  const std::string path = ::realpath(Native.c_str(), resolved) != nullptr ? std::string(resolved) : Native;
  auto& folder = RecordedFolder();
  auto created = std::find_if(folder.begin(), folder.end(),
                              [&](const TRecordedFolderChange& c) { return c.Created && c.Native == path; });
  auto& files = RecordedFiles();
  auto it = files.find(path);
  // Unsynced changes die with the file: if the deletion is undone, it returns with its last
  // durable bytes. Without an entry, what is on disk counts as durable.
  std::vector<uint8_t> durable = it != files.end() ? it->second.Durable : ReadWhole(path);
  // An entry left behind would make a later cut write the deleted file back through WriteWhole.
  if (it != files.end()) files.erase(it);
  if (created != folder.end()) {
    // Created and deleted since the last folder sync: neither survives.
    folder.erase(created);
    return;
  }
  folder.push_back({path, false, std::move(durable)});
}

}  // namespace osimpl

}  // namespace ksdb
