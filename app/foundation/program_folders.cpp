/*
 * Works out, from where the running program sits, which folders it reads shipped files from and
 * which it writes to. The test for an installed layout drives the rest: a share folder that is
 * found serves reading and sends writing to the user's folder. This code caches no answer, so a
 * result can change when folders or permissions do.
 */
#include "app/foundation/program_folders.h"

#include <fcntl.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <system_error>

#include "app/foundation/app_settings.h"

#ifndef KEYSTEAD_RESOURCE_DIR
#define KEYSTEAD_RESOURCE_DIR ""
#endif

namespace ks {

namespace fs = std::filesystem;

namespace {

constexpr const char* kProgramName = "keystead";

// <prefix>/share/keystead beside <prefix>/bin of the running program, or
// empty when the program is not installed that way.
std::string InstalledShareFolder() {
  const std::string folder = RunningProgramFolder();
  if (folder.empty()) return std::string();
  const fs::path share = fs::path(folder).parent_path() / "share" / kProgramName;
  std::error_code ec;
  // A program in /usr/bin gives the candidate /usr/share/keystead. Both conditions are needed: a
  // build folder that happens to be called bin has no such share folder beside it. With ec a
  // failed lookup counts as false instead of throwing.
  if (fs::path(folder).filename() != "bin" || !fs::is_directory(share, ec)) return std::string();
  return share.lexically_normal().string();
}

}  // namespace

std::string UserProgramFolder() {
  const char* xdg = std::getenv("XDG_DATA_HOME");
  if (xdg != nullptr && xdg[0] == '/') return (fs::path(xdg) / kProgramName).string();
  return (fs::path(HomeFolder()) / ".local" / "share" / kProgramName).string();
}

bool ProgramWritesBesideItself() {
  const std::string folder = RunningProgramFolder();
  // The installed test outranks the access test, so an installed copy whose bin folder is writable
  // still uses the user's folder.
  if (folder.empty() || !InstalledShareFolder().empty()) return false;
  // Creating a file takes write and search permission on its folder; AT_EACCESS tests them for the
  // effective user.
  return ::faccessat(AT_FDCWD, folder.c_str(), W_OK | X_OK, AT_EACCESS) == 0;
}

std::string ProgramFolderForWriting(const std::string& Sub) {
  if (ProgramWritesBesideItself()) return RunningProgramFolder();
  return Sub.empty() ? UserProgramFolder() : (fs::path(UserProgramFolder()) / Sub).string();
}

std::string ProgramFolderForShippedFiles() {
  const std::string share = InstalledShareFolder();
  return share.empty() ? RunningProgramFolder() : share;
}

std::string ShippedStartingDataFolder() {
  const std::string share = InstalledShareFolder();
  return share.empty() ? std::string() : share + "/Data";
}

std::string ProgramResourceFolder() {
  const std::string share = InstalledShareFolder();
  if (!share.empty()) return share;
  std::error_code ec;
  const std::string source = KEYSTEAD_RESOURCE_DIR;
  return !source.empty() && fs::is_directory(source, ec) ? source : std::string();
}

bool SameFolderName(const std::string& A, const std::string& B) {
  // The size test keeps the root "/" whole, while "/a//" becomes "/a". Only text is compared, so a
  // link and its target differ.
  const auto bare = [](std::string Folder) {
    while (Folder.size() > 1 && Folder.back() == '/') Folder.pop_back();
    return Folder;
  };
  return bare(A) == bare(B);
}

}  // namespace ks
