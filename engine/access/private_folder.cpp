/*
 * Names, makes and checks one directory per user. The name comes from the environment and the
 * effective user ID, with nothing written to disk; a separate step makes the directory or accepts
 * an existing one after testing its type, owner and mode, in that order. Failures leave through
 * one helper that raises a database error, so a returned path has passed those tests. Nothing is
 * cached, so a changed TMPDIR can give another name on the next call.
 */
#include "engine/access/private_folder.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "platform/runtime/sysutils.h"

namespace ksdb {

namespace {

std::string WithoutTrailingDelimiters(std::string folder) {
  while (folder.size() > 1 && folder.back() == '/') folder.pop_back();
  return folder;
}

std::string Env(const char* name) {
  const char* value = std::getenv(name);
  return value != nullptr ? std::string(value) : std::string();
}

[[noreturn]] void Refuse(const std::string& folder, const std::string& what) {
  ks::DatabaseError("The folder for temporary files \"" + folder + "\" " + what);
}

}  // namespace

std::string DefaultPrivateFolderName() {
  // The runtime folder only when it is really ours: a "su" keeps the
  // variable of the account it came from.
  const std::string runtime = WithoutTrailingDelimiters(Env("XDG_RUNTIME_DIR"));
  struct stat st {};
  if (!runtime.empty() && runtime[0] == '/' && ::stat(runtime.c_str(), &st) == 0 && S_ISDIR(st.st_mode) &&
      st.st_uid == ::geteuid()) {
    return runtime + "/keystead";
  }
  std::string base = WithoutTrailingDelimiters(Env("TMPDIR"));
  if (base.empty()) base = "/tmp";
  // With TMPDIR="/" user 1000 gets "/keystead-1000", not "//keystead-1000".
  if (base != "/") base += '/';
  return base + "keystead-" + std::to_string(::geteuid());
}

std::string EnsurePrivateFolder(const std::string& given) {
  // The trailing delimiter must go before lstat, which would otherwise follow a link named "x/" to
  // its target.
  const std::string folder = WithoutTrailingDelimiters(given);
  if (::mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST) {
    Refuse(folder, std::string("cannot be made: ") + std::strerror(errno) + ".");
  }
  // Not followed: a link planted under the name is refused, not used.
  struct stat st {};
  if (::lstat(folder.c_str(), &st) != 0) Refuse(folder, std::string("cannot be read: ") + std::strerror(errno) + ".");
  if (!S_ISDIR(st.st_mode)) {
    Refuse(folder, "is not a folder (a file or a link has that name): remove it, or set TMPDIR to a folder of your own.");
  }
  if (st.st_uid != ::geteuid()) {
    Refuse(folder, "belongs to another user: remove it, or set TMPDIR to a folder of your own.");
  }
  // Mode 0755 masked with 0077 leaves 0055, so it is tightened to 0700.
  if ((st.st_mode & 0077) != 0 && ::chmod(folder.c_str(), 0700) != 0) {
    Refuse(folder, std::string("cannot be made private: ") + std::strerror(errno) + ".");
  }
  return folder;
}

std::string DefaultPrivateFolder() { return EnsurePrivateFolder(DefaultPrivateFolderName()); }

bool IsDefaultPrivateFolder(const std::string& folder) {
  return WithoutTrailingDelimiters(folder) == DefaultPrivateFolderName();
}

}  // namespace ksdb
