// The permissions and group of the files the engine makes in a folder that
// several accounts share.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "engine/storage/ksdblb/os.h"
#include "engine/storage/ksdblb/os_internal.h"

namespace ksdb {

using namespace osimpl;

namespace {

constexpr mode_t kReadWriteBits = S_IRUSR | S_IWUSR | S_IRGRP | S_IWGRP | S_IROTH | S_IWOTH;

// Mode and group for a file of St's owner: the owner keeps reading and
// writing what it made; a group it cannot give the file takes the group
// bits with it, so that the file never opens to a group the model does not
// name.
bool Apply(int Fd, const std::string& Native, const struct stat& St, const TKSDBFileAccess& Access) {
  if (!Access.Known) return true;
  if (St.st_uid != ::geteuid()) return Fail(EPERM);
  mode_t mode = (static_cast<mode_t>(Access.Mode) & kReadWriteBits) | S_IRUSR | S_IWUSR;
  if (Access.Group >= 0 && static_cast<gid_t>(Access.Group) != St.st_gid) {
    const gid_t group = static_cast<gid_t>(Access.Group);
    const int changed = Fd >= 0 ? ::fchown(Fd, static_cast<uid_t>(-1), group)
                                : ::chown(Native.c_str(), static_cast<uid_t>(-1), group);
    if (changed != 0) mode &= ~static_cast<mode_t>(S_IRGRP | S_IWGRP);
  }
  if (mode == (St.st_mode & 07777)) return true;
  const int done = Fd >= 0 ? ::fchmod(Fd, mode) : ::chmod(Native.c_str(), mode);
  return done == 0 || Fail(errno);
}

}  // namespace

TKSDBFileAccess KSDBFileAccessOf(const std::string& Name) {
  std::string native;
  struct stat st;
  TKSDBFileAccess access;
  if (!ResolveAndStat(Name, native, st) || !S_ISREG(st.st_mode)) return access;
  access.Known = true;
  access.Mode = static_cast<uint32_t>(st.st_mode & kReadWriteBits);
  access.Group = static_cast<int64_t>(st.st_gid);
  return access;
}

TKSDBFileAccess KSDBFolderAccess(const std::string& Folder) {
  std::string native = NativeName(Folder);
  if (native.empty()) native = ".";
  struct stat st;
  TKSDBFileAccess access;
  if (::stat(native.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) return access;
  // A sticky folder (a /tmp) keeps each file its maker's: its write bits
  // say nothing about who is to share the engine's files.
  if ((st.st_mode & S_ISVTX) != 0) return access;
  access.Known = true;
  access.Mode = static_cast<uint32_t>(st.st_mode & kReadWriteBits);
  access.Group = (st.st_mode & S_ISGID) != 0 ? static_cast<int64_t>(st.st_gid) : -1;
  return access;
}

TKSDBFileAccess KSDBCommonAccess(const TKSDBFileAccess& A, const TKSDBFileAccess& B) {
  if (!A.Known) return B;
  if (!B.Known) return A;
  TKSDBFileAccess common = A;
  common.Mode = A.Mode & B.Mode;
  // Two groups: the file may open to neither of them as a group.
  if (A.Group != B.Group) {
    common.Mode &= ~static_cast<uint32_t>(S_IRGRP | S_IWGRP);
  }
  return common;
}

bool KSDBFolderMayWrite(const std::string& Folder) {
  std::string native = NativeName(Folder);
  if (native.empty()) native = ".";
  return ::faccessat(AT_FDCWD, native.c_str(), W_OK | X_OK, AT_EACCESS) == 0;
}

bool KSDBFileSetAccess(const std::string& Name, const TKSDBFileAccess& Access) {
  std::string native;
  struct stat st;
  if (!ResolveAndStat(Name, native, st)) return Fail(errno);
  return Apply(-1, native, st, Access);
}

bool KSDBFileSetAccess(int32_t Handle, const TKSDBFileAccess& Access) {
  auto file = FindHandle(Handle);
  if (!file) return false;
  struct stat st;
  if (::fstat(file->Fd, &st) != 0) return Fail(errno);
  return Apply(file->Fd, std::string(), st, Access);
}

}  // namespace ksdb
