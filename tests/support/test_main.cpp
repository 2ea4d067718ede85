// main() of every test executable: runs a requested child routine, or the tests.
#include <gtest/gtest.h>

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
  testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
