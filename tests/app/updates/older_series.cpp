#include "tests/app/updates/older_series.h"

#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>

#include "engine/access/database.h"
#include "engine/access/query.h"
#include "tests/app/foundation/foundation_fixture.h"
#include "tests/support/temp_dir.h"

namespace kstest::foundation {

namespace {

std::string OlderSeriesScript() {
  const std::string path = kstest::FixturesDir() + "/updates/older_series.sql";
  std::ifstream in(path);
  if (!in) throw std::runtime_error("cannot read " + path);
  std::ostringstream text;
  std::string line;
  // Comment lines are left out: the script is one text of statements.
  while (std::getline(in, line)) {
    if (line.rfind("--", 0) == 0) continue;
    text << line << "\n";
  }
  return text.str();
}

}  // namespace

void MakeOlderSeriesStructure(const std::string& DatabaseName) {
  ksdb::TKSDBQuery q(nullptr);
  q.SetDatabaseName(DatabaseName);
  q.SetSQL(OlderSeriesScript());
  q.ExecSQL();
  q.Close();
}

void MakeOlderSeriesFolder(const std::string& Dir, const std::string& From) {
  std::filesystem::create_directories(Dir);
  for (const auto& e : std::filesystem::directory_iterator(From.empty() ? StartingDataFolder() : From))
    std::filesystem::copy_file(e.path(), std::filesystem::path(Dir) / e.path().filename(),
                               std::filesystem::copy_options::overwrite_existing);
  ksdb::TKSDBDatabase db(nullptr);
  db.SetDatabaseName("OlderSeries");
  db.SetDirectory(Dir);
  db.Open();
  MakeOlderSeriesStructure("OlderSeries");
  db.Close();
}

}  // namespace kstest::foundation
