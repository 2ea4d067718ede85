/*
 * Reads script files whole and finds the schema script by climbing two folders from the fixtures
 * folder, so /src/tests/fixtures leads to /src/resources/schema/tables.sql.
 */
#include "tests/support/sql_script.h"

#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>

#include "tests/support/temp_dir.h"

namespace kstest::sql {

std::string ReadFile(const std::string& Path) {
  std::ifstream in(Path, std::ios::binary);
  if (!in) throw std::runtime_error("cannot read " + Path);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

std::string SchemaScriptPath() {
  return (std::filesystem::path(FixturesDir()).parent_path().parent_path() / "resources/schema/tables.sql").string();
}

}  // namespace kstest::sql
