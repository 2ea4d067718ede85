// main() of every test executable: runs a requested child routine, or the tests.
#include <gtest/gtest.h>

#include <stdlib.h>
#include <sys/stat.h>

#include <filesystem>
#include <string>

#include "tests/support/child_process.h"

namespace kstest {
extern std::string g_fixtures_dir;
}

int main(int argc, char** argv) {
  int child = kstest::RunChildIfRequested(argc, argv);
  if (child >= 0) return child;
  const std::string fixtures = "--ks-fixtures=";
  for (int i = 1; i < argc; ++i) {
    std::string a = argv[i];
    if (a.rfind(fixtures, 0) == 0) kstest::g_fixtures_dir = a.substr(fixtures.size());
  }
  // Temporary tables (canned results among them) are named from the first
  // digits of the thread number, which test processes running side by side
  // share: each process gets a temporary folder of its own.
  std::string own = std::filesystem::temp_directory_path().string() + "/ks-test-XXXXXX";
  // Open to every user as the system's own is: some tests run a child as
  // another user on files in it.
  const bool isolated = mkdtemp(own.data()) != nullptr && chmod(own.c_str(), 01777) == 0 &&
                        setenv("TMPDIR", own.c_str(), 1) == 0;
  testing::InitGoogleTest(&argc, argv);
  const int result = RUN_ALL_TESTS();
  if (isolated) {
    std::error_code ignored;
    std::filesystem::remove_all(own, ignored);
  }
  return result;
}
