// main() of every test executable: runs a requested child routine, or the tests.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <system_error>

#include "tests/support/child_process.h"

namespace kstest {
extern std::string g_fixtures_dir;
}

namespace {

// The test process's temporary folders, and with them the engine's private
// folder of temporary result tables, live in a folder of the process's own
// (its children share it).  The engine looks for a free result-table name
// by reading its whole private folder, so test processes that shared one
// folder read each other's tables at every query.
class TProcessTempFolder {
 public:
  TProcessTempFolder() {
    const char* base = std::getenv("TMPDIR");
    std::string pattern = std::string(base != nullptr && *base != 0 ? base : "/tmp") + "/kstest-proc-XXXXXX";
    if (mkdtemp(pattern.data()) == nullptr) return;
    // Open to every account as the shared folder is: the tests of other
    // accounts start children that become them.
    if (chmod(pattern.c_str(), 01777) != 0) {
      rmdir(pattern.c_str());
      return;
    }
    FFolder = pattern;
    setenv("TMPDIR", FFolder.c_str(), 1);
  }
  ~TProcessTempFolder() {
    if (FFolder.empty()) return;
    std::error_code ignored;
    std::filesystem::remove_all(FFolder, ignored);
  }
  TProcessTempFolder(const TProcessTempFolder&) = delete;
  TProcessTempFolder& operator=(const TProcessTempFolder&) = delete;

 private:
  std::string FFolder;
};

}  // namespace

int main(int argc, char** argv) {
  int child = kstest::RunChildIfRequested(argc, argv);
  if (child >= 0) return child;
  const std::string fixtures = "--ks-fixtures=";
  for (int i = 1; i < argc; ++i) {
    std::string a = argv[i];
    if (a.rfind(fixtures, 0) == 0) kstest::g_fixtures_dir = a.substr(fixtures.size());
  }
  testing::InitGoogleTest(&argc, argv);
  TProcessTempFolder temp;
  return RUN_ALL_TESTS();
}
