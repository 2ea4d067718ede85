// Files by name: resolution without regard to case, attributes, existence,
// delete, rename and the directory search.

#include <dirent.h>
#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <mutex>
#include <unordered_map>
#include <vector>

#include "engine/storage/ksdblb/os.h"
#include "engine/storage/ksdblb/os_internal.h"
#include "platform/runtime/encoding.h"
#include "platform/runtime/sysutils.h"

namespace ksdb {

namespace osimpl {

namespace {

// Splits a native path into its folder (with the delimiter, possibly empty)
// and its last part.
void SplitPath(const std::string& Path, std::string& Folder, std::string& Last) {
  size_t slash = Path.rfind('/');
  if (slash == std::string::npos) {
    Folder.clear();
    Last = Path;
  } else {
    Folder = Path.substr(0, slash + 1);
    Last = Path.substr(slash + 1);
  }
}

std::string OpenableFolder(const std::string& Folder) { return Folder.empty() ? "." : Folder; }

// Windows-style file-name wild cards over folded names.
bool MaskMatch(const char* Name, const char* Mask) {
  const char* star = nullptr;
  const char* resume = nullptr;
  while (*Name) {
    if (*Mask == '?' || (*Mask != '*' && *Mask == *Name)) {
      ++Name;
      ++Mask;
    } else if (*Mask == '*') {
      star = Mask++;
      resume = Name;
    } else if (star) {
      Mask = star + 1;
      Name = ++resume;
    } else {
      return false;
    }
  }
  while (*Mask == '*') ++Mask;
  return *Mask == '\0';
}

// Hold the sharing byte of a file about to be deleted or renamed, so that
// nobody has it open meanwhile.  Returns the descriptor, or -1.
int HoldForChange(const std::string& Native) {
  bool read_only_fd = false;
  int fd = OpenDescriptor(Native, 0, true, read_only_fd);
  if (fd < 0) return -1;
  if (!HoldSharing(fd, true, read_only_fd)) {
    CloseKeepError(fd);
    return -1;
  }
  return fd;
}

bool RenameNoReplace(const std::string& From, const std::string& To, bool IsFile) {
  if (::renameat2(AT_FDCWD, From.c_str(), AT_FDCWD, To.c_str(), RENAME_NOREPLACE) == 0) return true;
  if (errno != EINVAL && errno != ENOSYS && errno != ENOTSUP) return false;
  // A file system without the no-replace rename: a hard link cannot replace
  // anything either.
  if (!IsFile) {
    errno = ENOTSUP;
    return false;
  }
  if (::link(From.c_str(), To.c_str()) != 0) return false;
  if (::unlink(From.c_str()) != 0) {
    int error = errno;
    ::unlink(To.c_str());
    errno = error;
    return false;
  }
  return true;
}

}  // namespace

std::string FoldName(const std::string& Name) { return ks::UpperCase(Name); }

std::string NativeName(const std::string& Name) { return ks::Win1252ToUtf8(Name); }

namespace {

// The folded names of a folder's entries, each with the entry it stands for
// (of two that differ only in case, the lower in byte order, the same one
// every time).
using TFoldedEntries = std::unordered_map<std::string, std::string>;

TFoldedEntries ReadFolder(DIR* Dir) {
  KSDBCountFolderWalk();
  TFoldedEntries entries;
  while (struct dirent* entry = ::readdir(Dir)) {
    std::string entry_name = entry->d_name;
    auto converted = ks::Utf8ToWin1252(entry_name);
    if (!converted) continue;
    auto [it, added] = entries.try_emplace(FoldName(*converted), entry_name);
    if (!added && entry_name < it->second) it->second = std::move(entry_name);
  }
  return entries;
}

// The last folders searched, so that looking for names that are not there
// (free temporary names, tables not yet created) reads no folder again
// while the folder stays as it was.  A folder counts as unchanged while its
// identity and both its time stamps stay; a listing is kept only when the
// folder's last change lay clearly before the listing began, since a change
// within the file system's time-stamp granule would leave the stamps as
// they were.  Network folders are not kept: their stamps come from the
// client's attribute cache and lag behind other computers' changes.
// The spellings of a plain ASCII name with at most kFewLetters letters, in
// every letter case; false for any other name.  Such a name (a temporary
// table's number and extension) is looked up spelling by spelling: a few
// look-ups cost less than reading a large folder, such as the system's
// folder for temporary files, which other programs keep changing.
constexpr size_t kFewLetters = 3;

bool FewSpellings(const std::string& Last, std::vector<std::string>& Spellings) {
  std::vector<size_t> letters;
  for (size_t i = 0; i < Last.size(); ++i) {
    const auto c = static_cast<unsigned char>(Last[i]);
    if (c >= 0x80 || c == '*' || c == '?') return false;
    if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z')) letters.push_back(i);
    if (letters.size() > kFewLetters) return false;
  }
  for (size_t mask = 0; mask < (size_t{1} << letters.size()); ++mask) {
    std::string spelling = Last;
    for (size_t b = 0; b < letters.size(); ++b) {
      char& c = spelling[letters[b]];
      c = static_cast<char>((mask >> b) & 1 ? (c & ~0x20) : (c | 0x20));
    }
    Spellings.push_back(std::move(spelling));
  }
  return true;
}

class TFolderIndex {
 public:
  // The entry matching Wanted (folded), or an empty text when none does;
  // false when the folder cannot be read.  Last is the name as it is looked
  // for.
  bool Find(const std::string& Folder, const std::string& Folder1252, const std::string& Wanted,
            const std::string& Last, std::string& Found) {
    const std::string openable = OpenableFolder(Folder);
    struct stat st;
    if (::stat(openable.c_str(), &st) != 0) return false;
    {
      std::lock_guard<std::mutex> hold(FSection);
      for (TListing& listing : FListings) {
        if (listing.Folder != openable || !SameStamps(listing.Stat, st)) continue;
        listing.Used = ++FClock;
        auto it = listing.Entries.find(Wanted);
        Found = it == listing.Entries.end() ? std::string() : it->second;
        return true;
      }
    }
    std::vector<std::string> spellings;
    if (FewSpellings(Last, spellings)) {
      // Of two entries that differ only in case, the lower in byte order,
      // as the folder's listing gives it.
      Found.clear();
      for (const std::string& spelling : spellings) {
        struct stat entry;
        if (::lstat((Folder + spelling).c_str(), &entry) == 0 && (Found.empty() || spelling < Found)) {
          Found = spelling;
        }
      }
      return true;
    }
    struct timespec began;
    ::clock_gettime(CLOCK_REALTIME, &began);
    DIR* dir = ::opendir(openable.c_str());
    if (!dir) return false;
    TFoldedEntries entries = ReadFolder(dir);
    ::closedir(dir);
    auto it = entries.find(Wanted);
    Found = it == entries.end() ? std::string() : it->second;
    if (Settled(st, began) && !KSDBIsNetworkFolder(Folder1252)) Keep(openable, st, std::move(entries));
    return true;
  }

 private:
  struct TListing {
    std::string Folder;
    struct stat Stat;
    TFoldedEntries Entries;
    uint64_t Used = 0;
  };
  static constexpr size_t kListings = 8;
  // Beyond the granule of every local file system's time stamps (whole
  // seconds on some, two on FAT), as the journal's list of a folder waits.
  static constexpr int64_t kSettledNs = 2'000'000'000;

  static int64_t Ns(const struct timespec& T) { return int64_t{T.tv_sec} * 1'000'000'000 + T.tv_nsec; }
  static bool SameStamps(const struct stat& A, const struct stat& B) {
    return A.st_dev == B.st_dev && A.st_ino == B.st_ino && Ns(A.st_mtim) == Ns(B.st_mtim) &&
           Ns(A.st_ctim) == Ns(B.st_ctim);
  }
  static bool Settled(const struct stat& St, const struct timespec& Began) {
    return std::max(Ns(St.st_mtim), Ns(St.st_ctim)) + kSettledNs <= Ns(Began);
  }
  void Keep(const std::string& Folder, const struct stat& St, TFoldedEntries Entries) {
    std::lock_guard<std::mutex> hold(FSection);
    TListing* slot = nullptr;
    for (TListing& listing : FListings) {
      if (listing.Folder == Folder) slot = &listing;
    }
    if (!slot && FListings.size() < kListings) slot = &FListings.emplace_back();
    if (!slot) {
      slot = &*std::min_element(FListings.begin(), FListings.end(),
                                [](const TListing& A, const TListing& B) { return A.Used < B.Used; });
    }
    slot->Folder = Folder;
    slot->Stat = St;
    slot->Entries = std::move(Entries);
    slot->Used = ++FClock;
  }

  std::mutex FSection;
  std::vector<TListing> FListings;
  uint64_t FClock = 0;
};

TFolderIndex& FolderIndex() {
  static TFolderIndex index;
  return index;
}

// The entry of Native's folder that matches Name without regard to case, or
// Native when there is none (errno is then ENOENT).
std::string SearchFolder(const std::string& Name, const std::string& Native) {
  std::string folder, last;
  SplitPath(Native, folder, last);
  if (last.empty() || last == "." || last == "..") return Native;
  std::string folder1252, last1252;
  SplitPath(Name, folder1252, last1252);
  std::string found;
  if (!FolderIndex().Find(folder, folder1252, FoldName(last1252), last, found)) return Native;
  errno = ENOENT;
  return found.empty() ? Native : folder + found;
}

}  // namespace

std::string ResolveName(const std::string& Name) {
  std::string native = NativeName(Name);
  struct stat st;
  if (native.empty() || ::lstat(native.c_str(), &st) == 0 || errno != ENOENT) return native;
  return SearchFolder(Name, native);
}

bool ResolveAndStat(const std::string& Name, std::string& Native, struct stat& St) {
  Native = NativeName(Name);
  if (Native.empty()) {
    errno = ENOENT;
    return false;
  }
  if (::stat(Native.c_str(), &St) == 0) return true;
  if (errno != ENOENT) return false;
  // A link that points nowhere is the entry of that name: no search.
  struct stat link;
  if (::lstat(Native.c_str(), &link) == 0) {
    errno = ENOENT;
    return false;
  }
  Native = SearchFolder(Name, Native);
  return ::stat(Native.c_str(), &St) == 0;
}

}  // namespace osimpl

using namespace osimpl;

int32_t KSDBFileAttributes(const std::string& Name) {
  std::string native;
  struct stat st;
  if (!ResolveAndStat(Name, native, st)) {
    Fail(ENOENT);
    return -1;
  }
  return UserMayWrite(native, st) ? 0 : 1;
}

int32_t KSDBFileAge(const std::string& Name) {
  std::string native;
  struct stat st;
  if (!ResolveAndStat(Name, native, st)) {
    Fail(errno);
    return -1;
  }
  if (!S_ISREG(st.st_mode)) {
    Fail(EISDIR);
    return -1;
  }
  struct tm local;
  if (!::localtime_r(&st.st_mtime, &local)) {
    Fail(EOVERFLOW);
    return -1;
  }
  int year = local.tm_year + 1900;
  if (year < 1980 || year > 2107) {
    Fail(EOVERFLOW);
    return -1;
  }
  uint32_t date = (static_cast<uint32_t>(year - 1980) << 9) | ((local.tm_mon + 1) << 5) | local.tm_mday;
  uint32_t time = (local.tm_hour << 11) | (local.tm_min << 5) | (local.tm_sec / 2);
  return static_cast<int32_t>((date << 16) | time);
}

bool KSDBFileExists(const std::string& Name) {
  // Not through the DOS time stamp: a file dated before 1980 exists too.
  std::string native;
  struct stat st;
  if (!ResolveAndStat(Name, native, st)) return Fail(errno);
  if (!S_ISREG(st.st_mode)) return Fail(EISDIR);
  return true;
}

bool KSDBFileDelete(const std::string& Name) {
  std::string native = ResolveName(Name);
  struct stat st;
  if (::lstat(native.c_str(), &st) != 0) return Fail(errno);
  if (S_ISDIR(st.st_mode)) return Fail(EISDIR);
  int fd = -1;
  if (S_ISREG(st.st_mode)) {
    if (!UserMayWrite(native, st)) return Fail(EACCES);
    fd = HoldForChange(native);
    if (fd < 0) return Fail(errno);
  }
  HookDeleting(native);
  bool done = ::unlink(native.c_str()) == 0;
  int error = errno;
  if (fd >= 0) ::close(fd);
  return done ? true : Fail(error);
}

bool KSDBFileRename(const std::string& OldName, const std::string& NewName) {
  std::string from = ResolveName(OldName);
  struct stat from_st;
  if (::lstat(from.c_str(), &from_st) != 0) return Fail(errno);
  std::string existing = ResolveName(NewName);
  struct stat to_st;
  if (::lstat(existing.c_str(), &to_st) == 0 &&
      !(to_st.st_dev == from_st.st_dev && to_st.st_ino == from_st.st_ino)) {
    return Fail(EEXIST);
  }
  // The new name as given, so that a change of case alone is possible.
  std::string to = NativeName(NewName);
  bool is_file = S_ISREG(from_st.st_mode);
  int fd = -1;
  if (is_file) {
    fd = HoldForChange(from);
    if (fd < 0) return Fail(errno);
  }
  bool done = RenameNoReplace(from, to, is_file);
  int error = errno;
  if (fd >= 0) ::close(fd);
  return done ? true : Fail(error);
}

void KSDBFindFiles(std::vector<std::string>& List, const std::string& Mask, bool IncludeExtensions) {
  List.clear();
  std::string folder, pattern;
  SplitPath(Mask, folder, pattern);
  pattern = FoldName(pattern);
  if (pattern == "*.*") pattern = "*";
  DIR* dir = ::opendir(OpenableFolder(NativeName(folder)).c_str());
  if (!dir) {
    Fail(errno);
    return;
  }
  std::vector<std::pair<std::string, std::string>> found;  // folded, name
  while (struct dirent* entry = ::readdir(dir)) {
    auto name = ks::Utf8ToWin1252(entry->d_name);
    if (!name) continue;  // a name the engine could not address
    std::string folded = FoldName(*name);
    if (!MaskMatch(folded.c_str(), pattern.c_str())) continue;
    struct stat st;
    if (::fstatat(::dirfd(dir), entry->d_name, &st, 0) != 0 || !S_ISREG(st.st_mode)) continue;
    found.emplace_back(std::move(folded), std::move(*name));
  }
  ::closedir(dir);
  std::sort(found.begin(), found.end());
  for (auto& [folded, name] : found) {
    if (!IncludeExtensions) {
      size_t dot = name.rfind('.');
      if (dot != std::string::npos) name.resize(dot);
    }
    List.push_back(std::move(name));
  }
}

}  // namespace ksdb
