#include "app/foundation/drives.h"

#include <sys/statvfs.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <system_error>

namespace ks {

namespace fs = std::filesystem;

namespace {

const char* const kDefaultMountTable = "/proc/self/mountinfo";

std::string& MountTableFile() {
  static std::string file = kDefaultMountTable;
  return file;
}

std::function<int64_t(const std::string&)>& FreeSpaceProbe() {
  static std::function<int64_t(const std::string&)> probe;
  return probe;
}

struct TMount {
  std::string Point;   // without a trailing "/" (except "/")
  std::string Source;
  std::string FsType;
};

// The mount table writes blanks, tabs, new lines and backslashes as "\ooo".
std::string Unescape(const std::string& aText) {
  std::string out;
  for (size_t i = 0; i < aText.size(); ++i) {
    if (aText[i] == '\\' && i + 3 < aText.size()) {
      const std::string digits = aText.substr(i + 1, 3);
      if (digits.find_first_not_of("01234567") == std::string::npos) {
        out += static_cast<char>(std::stoi(digits, nullptr, 8));
        i += 3;
        continue;
      }
    }
    out += aText[i];
  }
  return out;
}

std::vector<TMount> ReadMounts() {
  std::vector<TMount> mounts;
  std::ifstream in(MountTableFile());
  std::string line;
  while (std::getline(in, line)) {
    std::istringstream fields(line);
    std::vector<std::string> words;
    std::string word;
    while (fields >> word) words.push_back(word);
    // id parent major:minor root point options [optional...] - type source super
    size_t dash = 6;
    while (dash < words.size() && words[dash] != "-") ++dash;
    if (words.size() < 5 || dash + 2 >= words.size()) continue;
    TMount m;
    m.Point = Unescape(words[4]);
    m.FsType = words[dash + 1];
    m.Source = Unescape(words[dash + 2]);
    while (m.Point.size() > 1 && m.Point.back() == '/') m.Point.pop_back();
    mounts.push_back(std::move(m));
  }
  return mounts;
}

bool IsNetworkFileSystem(const std::string& aType) {
  for (const char* t : {"nfs", "nfs4", "cifs", "smb3", "smbfs", "ncpfs", "afs", "9p", "fuse.sshfs"}) {
    if (aType == t) return true;
  }
  return false;
}

std::string RootOf(const std::string& aPoint) { return aPoint == "/" ? aPoint : aPoint + "/"; }

// aPath lies in aPoint (whole names compared, "/mnt/a" does not hold
// "/mnt/ab").
bool Holds(const std::string& aPoint, const std::string& aPath) {
  if (aPoint == "/") return !aPath.empty() && aPath[0] == '/';
  return aPath == aPoint || (aPath.size() > aPoint.size() && aPath.compare(0, aPoint.size(), aPoint) == 0 &&
                             aPath[aPoint.size()] == '/');
}

}  // namespace

void SetMountTableFile(const std::string& aFile) { MountTableFile() = aFile.empty() ? kDefaultMountTable : aFile; }

void SetFreeSpaceProbe(std::function<int64_t(const std::string&)> aProbe) { FreeSpaceProbe() = std::move(aProbe); }

std::vector<std::string> ListDrives() {
  std::vector<std::string> drives;
  for (const TMount& m : ReadMounts()) {
    if (m.Point.rfind("/boot", 0) == 0) continue;
    if (m.Source.rfind("/dev/", 0) != 0 && !IsNetworkFileSystem(m.FsType)) continue;
    const std::string root = RootOf(m.Point);
    bool listed = false;
    for (const std::string& d : drives) listed = listed || d == root;
    if (!listed) drives.push_back(root);
  }
  return drives;
}

std::string DriveOfPath(const std::string& aPath) {
  if (aPath.empty()) return {};
  std::error_code ec;
  std::string path = fs::weakly_canonical(fs::absolute(fs::path(aPath), ec), ec).lexically_normal().string();
  if (ec) path = fs::path(aPath).lexically_normal().string();
  while (path.size() > 1 && path.back() == '/') path.pop_back();
  std::string best;
  for (const TMount& m : ReadMounts()) {
    if (Holds(m.Point, path) && m.Point.size() >= best.size()) best = m.Point;
  }
  return best.empty() ? std::string() : RootOf(best);
}

int64_t DriveFreeBytes(const std::string& aRoot) {
  if (FreeSpaceProbe()) return FreeSpaceProbe()(aRoot);
  struct statvfs info {};
  if (aRoot.empty() || statvfs(aRoot.c_str(), &info) != 0) return 0;
  return static_cast<int64_t>(info.f_bavail) * static_cast<int64_t>(info.f_frsize);
}

}  // namespace ks
