// The engine's temporary files in memory while a DATA folder is built.
#pragma once

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <system_error>

namespace ks {

// The engine makes a table file for every query result and removes it
// again, in its folder for temporary files; building a folder's sample
// activity runs tens of thousands of queries, and on a busy disk making and
// removing those files took most of the build.  For the life of the
// object, a session made without a folder of its own puts them in a folder
// in memory (/dev/shm) when the system has one and no runtime folder (which
// is in memory already) is set; TMPDIR is put back and the folder removed
// at the end.
class TTempFilesInMemory {
 public:
  explicit TTempFilesInMemory(const std::string& aPrefix = "keystead-build") {
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    if (runtime != nullptr && *runtime != 0) return;
    struct stat st {};
    if (::stat("/dev/shm", &st) != 0 || !S_ISDIR(st.st_mode) || ::access("/dev/shm", W_OK) != 0) return;
    std::string name = "/dev/shm/" + aPrefix + "-XXXXXX";
    if (::mkdtemp(name.data()) == nullptr) return;
    FFolder = name;
    if (const char* old = std::getenv("TMPDIR")) {
      FOldTmpDir = old;
      FHadTmpDir = true;
    }
    setenv("TMPDIR", FFolder.c_str(), 1);
  }
  ~TTempFilesInMemory() {
    if (FFolder.empty()) return;
    if (FHadTmpDir) setenv("TMPDIR", FOldTmpDir.c_str(), 1);
    else unsetenv("TMPDIR");
    std::error_code ignored;
    std::filesystem::remove_all(FFolder, ignored);
  }
  TTempFilesInMemory(const TTempFilesInMemory&) = delete;
  TTempFilesInMemory& operator=(const TTempFilesInMemory&) = delete;

 private:
  std::string FFolder, FOldTmpDir;
  bool FHadTmpDir = false;
};

}  // namespace ks
