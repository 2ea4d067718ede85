#include "tests/support/temp_dir.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <filesystem>
#include <stdexcept>

namespace kstest {

std::string g_fixtures_dir;  // set by test_main.cpp

namespace {

TableCheck& InstalledCheck() {
  static TableCheck check;
  return check;
}

std::string Upper(std::string s) {
  std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
  return s;
}

}  // namespace

bool SetTableCheck(TableCheck check) {
  InstalledCheck() = std::move(check);
  return true;
}

TempDir::TempDir() {
  const char* base = std::getenv("TMPDIR");
  std::string pattern = std::string(base && *base ? base : "/tmp") + "/kstest-XXXXXX";
  if (mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
  path_ = pattern;
}

TempDir::~TempDir() {
  if (const TableCheck& check = InstalledCheck()) {
    try {
      for (const std::string& finding : check(path_, passwords_, damaged_)) ADD_FAILURE() << finding;
    } catch (const std::exception& e) {
      ADD_FAILURE() << "the tables left in " << path_ << " could not be checked: " << e.what();
    }
  }
  std::error_code ec;
  std::filesystem::remove_all(path_, ec);
  // The private folders of the sessions over this folder (ksdb_tables.h),
  // also those of child processes that ended without closing theirs.
  const std::string prefix = path_ + ".private";
  const std::filesystem::path parent = std::filesystem::path(path_).parent_path();
  std::vector<std::filesystem::path> privates;
  for (const auto& entry : std::filesystem::directory_iterator(parent, ec)) {
    if (entry.path().string().rfind(prefix, 0) == 0) privates.push_back(entry.path());
  }
  for (const auto& folder : privates) std::filesystem::remove_all(folder, ec);
}

std::string TempDir::File(const std::string& name) const { return path_ + "/" + name; }

void TempDir::MarkDamaged(const std::string& table) { damaged_.insert(Upper(table)); }

void TempDir::AddPassword(const std::string& password) { passwords_.push_back(password); }

std::string FixturesDir() { return g_fixtures_dir; }

}  // namespace kstest
