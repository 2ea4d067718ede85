// The engine's verify over the tables a test leaves in its folder (see
// temp_dir.h), compiled into every test program that makes tables.
#include <sys/stat.h>

#include <cctype>
#include <filesystem>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "engine/storage/ksdben.h"
#include "tests/support/ksdb_tables.h"
#include "tests/support/temp_dir.h"

namespace kstest {
namespace {

std::string Upper(std::string s) {
  for (char& c : s) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return s;
}

// The table names (data files) of each folder below Folder.
std::map<std::string, std::vector<std::string>> TablesBelow(const std::string& folder, const std::string& extension) {
  std::map<std::string, std::vector<std::string>> tables;
  std::error_code ec;
  for (auto it = std::filesystem::recursive_directory_iterator(folder, ec);
       !ec && it != std::filesystem::recursive_directory_iterator(); it.increment(ec)) {
    if (!it->is_regular_file(ec)) continue;
    const std::filesystem::path& p = it->path();
    if (Upper(p.extension().string()) != Upper(extension)) continue;
    tables[p.parent_path().string() + "/"].push_back(p.stem().string());
  }
  return tables;
}

// A table of a folder copied keeping its sources' modification times
// whose every file is older than the copy: nothing wrote it since.  A
// table written in its place (a restructure, a repair) has new files.
bool UnwrittenCopy(const std::string& dir, const std::string& name) {
  const int64_t copied = NotedCopyMoment(dir);
  if (copied == 0) return false;
  bool any = false;
  std::error_code ec;
  for (const std::filesystem::directory_entry& e : std::filesystem::directory_iterator(dir, ec)) {
    if (Upper(e.path().stem().string()) != Upper(name)) continue;
    struct stat st {};
    if (::stat(e.path().c_str(), &st) != 0 || static_cast<int64_t>(st.st_mtim.tv_sec) >= copied) return false;
    any = true;
  }
  return any;
}

std::vector<std::string> VerifyTables(const std::string& folder, const std::vector<std::string>& passwords,
                                      const std::set<std::string>& skipped) {
  ksdb::TKSDBEngineManager* engine = ksdb::KSDBGetEngineManager();
  if (!engine->Initialized()) engine->Initialize("ksdb.lck");
  ksdb::KSDBInstallDatabaseManager();
  std::vector<std::string> findings;
  for (const auto& [dir, names] : TablesBelow(folder, engine->DataExtension())) {
    ksdb::TKSDBSessionManager* session = engine->StartSession();
    try {
      for (const std::string& password : passwords) session->AddPassword(password);
      ksdb::TKSDBDatabaseManager* db = ksdb::KSDBDatabaseManagerOf(session->OpenDatabase("Check", dir));
      for (const std::string& name : names) {
        if (skipped.count(Upper(name)) != 0 || UnwrittenCopy(dir, name)) continue;
        const std::string where = "table " + name + " left in " + dir;
        std::vector<std::string> log;
        auto lines = [&log] {
          std::string text;
          for (const std::string& line : log) text += "\n  " + line;
          return text;
        };
        try {
          if (!tables::VerifyTable(*db, name, log)) findings.push_back(where + " does not verify:" + lines());
        } catch (const std::exception& e) {
          findings.push_back(where + " cannot be verified: " + e.what() + lines());
        }
      }
    } catch (...) {
      engine->CloseSession(session);
      throw;
    }
    engine->CloseSession(session);
  }
  return findings;
}

const bool gInstalled = SetTableCheck(VerifyTables);

}  // namespace
}  // namespace kstest
