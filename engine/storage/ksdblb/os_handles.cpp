// Opening, creating and closing files, and the table of open handles.
//
// Sharing is carried by a lock on the last byte a lock can address: every
// open handle holds it, shared openers as a read lock and exclusive ones as
// a write lock, so the kernel itself settles who may open a file how, across
// processes and within one.

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <shared_mutex>
#include <unordered_map>

#include "engine/storage/ksdblb/os.h"
#include "engine/storage/ksdblb/os_internal.h"

namespace ksdb {

namespace osimpl {

namespace {

std::shared_mutex g_handles_section;
std::unordered_map<int32_t, std::shared_ptr<OpenFile>>& Handles() {
  static auto* handles = new std::unordered_map<int32_t, std::shared_ptr<OpenFile>>();
  return *handles;
}

bool IsNoWriteAccess(int Error) { return Error == EACCES || Error == EROFS || Error == EPERM; }

// Handles 0 to 2 would read as "closed" or collide with the standard streams.
int MoveAboveStandard(int Fd) {
  if (Fd > 2) return Fd;
  int moved = ::fcntl(Fd, F_DUPFD_CLOEXEC, 3);
  CloseKeepError(Fd);
  return moved;
}

// Size: the length the opener measured (-1: not known).
int32_t Register(int Fd, bool CanWrite, bool ReadLocks, int64_t Size) {
  auto file = std::make_shared<OpenFile>();
  file->Fd = Fd;
  file->CanWrite = CanWrite;
  file->ReadLocks = ReadLocks;
  file->KnownSize.store(Size);
  std::unique_lock lock(g_handles_section);
  Handles()[Fd] = std::move(file);
  return Fd;
}

// Refuses what is not a plain file (directories read as access denied, as
// opening one as a file does elsewhere).
bool CheckPlainFile(int Fd, struct stat& St) {
  if (::fstat(Fd, &St) != 0) return false;
  if (S_ISREG(St.st_mode)) return true;
  errno = S_ISDIR(St.st_mode) ? EISDIR : EACCES;
  return false;
}

int32_t FailFd(int Fd) {
  int error = errno;
  if (Fd >= 0) ::close(Fd);
  Fail(error);
  return -1;
}

// A file made in a folder that several accounts share (writable by its
// group or by all, and not a sticky folder like /tmp, whose files stay their
// makers') must open for each of them: it takes the folder's group and the
// folder's group and other write bits, with their read bits.  Best effort:
// a group the process is no member of stays the process's own.
void ShareLikeFolder(int Fd, const std::string& Native, const struct stat& St) {
  if (St.st_uid != ::geteuid()) return;  // another account's file is not ours to change
  const size_t slash = Native.rfind('/');
  const std::string folder = slash == std::string::npos ? std::string(".") : slash == 0 ? std::string("/") : Native.substr(0, slash);
  struct stat dir;
  if (::stat(folder.c_str(), &dir) != 0 || (dir.st_mode & S_ISVTX) != 0) return;
  const mode_t shared = dir.st_mode & (S_IWGRP | S_IWOTH);
  if (shared == 0) return;
  if (St.st_gid != dir.st_gid && ::fchown(Fd, static_cast<uid_t>(-1), dir.st_gid) != 0) {
    // Not a member of the folder's group: the write bits still serve its others.
  }
  mode_t want = St.st_mode & 07777;
  if ((shared & S_IWGRP) != 0) want |= S_IRGRP | S_IWGRP;
  if ((shared & S_IWOTH) != 0) want |= S_IROTH | S_IWOTH;
  if (want != (St.st_mode & 07777) && ::fchmod(Fd, want) != 0) {
    // Left as the process's file mode made it; the file itself is sound.
  }
}

}  // namespace

std::shared_ptr<OpenFile> FindHandle(int32_t Handle) {
  {
    std::shared_lock lock(g_handles_section);
    auto it = Handles().find(Handle);
    if (it != Handles().end()) return it->second;
  }
  Fail(EBADF);
  return nullptr;
}

int OpenDescriptor(const std::string& Native, int Flags, bool AllowReadOnly, bool& ReadOnlyFd) {
  ReadOnlyFd = false;
  int fd = ::open(Native.c_str(), O_RDWR | O_CLOEXEC | O_NONBLOCK | Flags, 0666);
  if (fd < 0 && AllowReadOnly && IsNoWriteAccess(errno)) {
    fd = ::open(Native.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | Flags, 0666);
    ReadOnlyFd = fd >= 0;
  }
  if (fd < 0) return -1;
  return MoveAboveStandard(fd);
}

bool HoldSharing(int Fd, bool Exclusive, bool ReadOnlyFd) {
  struct flock lock = {};
  lock.l_type = (Exclusive && !ReadOnlyFd) ? F_WRLCK : F_RDLCK;
  lock.l_whence = SEEK_SET;
  lock.l_start = kShareByte;
  lock.l_len = 1;
  if (::fcntl(Fd, F_OFD_SETLK, &lock) == 0) return true;
  if (errno == EAGAIN || errno == EACCES) errno = EBUSY;
  return false;
}

bool ModeForbidsWrite(const struct stat& St) {
  // The mode first: it spares the system call for nearly every file.
  return (St.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) == 0 && ::geteuid() == 0;
}

bool UserMayWrite(const std::string& Native, const struct stat& St) {
  if (::faccessat(AT_FDCWD, Native.c_str(), W_OK, AT_EACCESS) != 0) return false;
  return !ModeForbidsWrite(St);
}

}  // namespace osimpl

using namespace osimpl;

int32_t KSDBFileOpen(const std::string& Name, bool ReadOnly, bool Exclusive, bool /*Hidden*/,
                     bool /*Temporary*/) {
  // The name as given first; only a name that is not there is looked for
  // without regard to case.
  const std::string native = NativeName(Name);
  bool read_only_fd = false;
  int fd = OpenDescriptor(native, 0, ReadOnly, read_only_fd);
  if (fd < 0 && errno == ENOENT) {
    const std::string resolved = ResolveName(Name);
    if (resolved != native) {
      fd = OpenDescriptor(resolved, 0, ReadOnly, read_only_fd);
    } else {
      errno = ENOENT;
    }
  }
  if (fd < 0) return FailFd(fd);
  KSDBCountFileCall(false);
  struct stat st;
  if (!CheckPlainFile(fd, st)) return FailFd(fd);
  if (!ReadOnly && ModeForbidsWrite(st)) {
    errno = EACCES;
    return FailFd(fd);
  }
  if (!HoldSharing(fd, Exclusive, read_only_fd)) return FailFd(fd);
  return Register(fd, !ReadOnly, read_only_fd, st.st_size);
}

int32_t KSDBFileCreate(const std::string& Name, bool /*Temporary*/, bool /*Hidden*/) {
  std::string native = ResolveName(Name);
  bool read_only_fd = false;
  struct stat before;
  const bool existed = ::stat(native.c_str(), &before) == 0;
  // No O_TRUNC: an existing file is emptied only once it is held exclusively.
  int fd = OpenDescriptor(native, O_CREAT, false, read_only_fd);
  if (fd < 0) return FailFd(fd);
  struct stat st;
  if (!CheckPlainFile(fd, st)) return FailFd(fd);
  if (ModeForbidsWrite(st)) {
    errno = EACCES;
    return FailFd(fd);
  }
  if (!HoldSharing(fd, true, false)) return FailFd(fd);
  // A new file is empty already.  Emptying it all the same would mark it,
  // on ext4, as a file replaced by truncation, whose every close then
  // waits for its data to start out to disk: the result tables that each
  // query makes and drops would each pay that.  Its size is read once it is
  // held, so nobody can write it in between.
  struct stat held;
  if (::fstat(fd, &held) != 0 || (held.st_size != 0 && ::ftruncate(fd, 0) != 0)) return FailFd(fd);
  ShareLikeFolder(fd, native, st);
  HookCreated(native, existed);
  return Register(fd, true, false, 0);
}

int32_t KSDBFileCreateUnnamed(const std::string& Folder) {
  const std::string native = NativeName(Folder);
  int fd = ::open(native.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
  if (fd < 0 && (errno == EOPNOTSUPP || errno == EISDIR || errno == EINVAL)) {
    // A file system without unnamed files: a private name, removed at once.
    std::string name = native;
    if (name.empty() || name.back() != '/') name += '/';
    name += NativeName(KSDBTempNameStem()) + "XXXXXX";
    fd = ::mkostemp(name.data(), O_CLOEXEC);
    if (fd >= 0 && ::unlink(name.c_str()) != 0) return FailFd(fd);
  }
  if (fd < 0) return FailFd(fd);
  fd = MoveAboveStandard(fd);
  if (fd < 0) return FailFd(fd);
  return Register(fd, true, false, 0);
}

bool KSDBFileClose(int32_t Handle) {
  std::shared_ptr<OpenFile> file;
  {
    std::unique_lock lock(g_handles_section);
    auto it = Handles().find(Handle);
    if (it == Handles().end()) return Fail(EBADF);
    file = std::move(it->second);
    Handles().erase(it);
  }
  KSDBCountFileCall(false);
  // Closing the last descriptor of the open file releases all its locks.
  if (::close(file->Fd) != 0 && errno != EINTR) return Fail(errno);
  return true;
}

}  // namespace ksdb
