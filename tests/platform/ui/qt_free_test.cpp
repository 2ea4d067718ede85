// Only the Qt backend's folder may include a Qt header: the rest of the
// tree stays Qt-free, so it builds and runs headless.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <regex>
#include <string>

#include "tests/support/temp_dir.h"

namespace kstest {
namespace {

TEST(QtFree, NoHeaderOutsideTheQtBackendIncludesQt) {
  namespace fs = std::filesystem;
  const fs::path root = fs::path(FixturesDir()).parent_path().parent_path();
  // <QWidget>, <QtCore/qstring.h>, "qobject.h" ...
  const std::regex qtInclude(R"(^\s*#\s*include\s*[<"](Q[A-Za-z]*|Qt[A-Za-z]*/[^>"]*|q[a-z]+\.h)[>"])");
  int scanned = 0;
  for (const char* top : {"platform", "engine", "app", "tools", "tests", "bench", "fuzz"}) {
    const fs::path dir = root / top;
    if (!fs::exists(dir)) continue;
    for (const auto& entry : fs::recursive_directory_iterator(dir)) {
      if (!entry.is_regular_file()) continue;
      const std::string ext = entry.path().extension().string();
      if (ext != ".h" && ext != ".cpp" && ext != ".hpp" && ext != ".cc") continue;
      const std::string rel = fs::relative(entry.path(), root).generic_string();
      if (rel.rfind("platform/qt/", 0) == 0 || rel.rfind("tests/platform/qt/", 0) == 0) continue;
      std::ifstream in(entry.path());
      std::string line;
      int number = 0;
      while (std::getline(in, line)) {
        ++number;
        EXPECT_FALSE(std::regex_search(line, qtInclude)) << rel << ":" << number << ": " << line;
      }
      ++scanned;
    }
  }
  EXPECT_GT(scanned, 50);
}

}  // namespace
}  // namespace kstest
