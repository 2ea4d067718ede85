/*
 * Gives each test its own folder and, when that folder object dies, runs the installed table check
 * before deleting everything. The check receives the passwords and damaged names collected during
 * the test, and its findings become test failures. The noted copy times are shared by the whole
 * process, so a check can ask which folders hold copies.
 */
#include "tests/support/temp_dir.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <filesystem>
#include <ctime>
#include <map>
#include <stdexcept>

namespace kstest {

#ifndef KSTEST_FIXTURES_DIR
#define KSTEST_FIXTURES_DIR ""
#endif

// The source tree's fixtures, unless --ks-fixtures names others (test_main.cpp),
// so a test executable run by hand from any folder finds them.
std::string g_fixtures_dir = KSTEST_FIXTURES_DIR;

namespace {

// A local static is built on first use, so a check can be installed from another source file's
// static initialiser, whatever the order.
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
  // mkdtemp replaces the X's in place, so pattern then holds the real name.
  if (mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
  path_ = pattern;
}

TempDir::~TempDir() {
  if (const TableCheck& check = InstalledCheck()) {
    // An exception leaving a destructor would end the program, so it is reported as a failure and
    // the folder is still removed.
    try {
      for (const std::string& finding : check(path_, passwords_, damaged_)) ADD_FAILURE() << finding;
    } catch (const std::exception& e) {
      ADD_FAILURE() << "the tables left in " << path_ << " could not be checked: " << e.what();
    }
  }
  std::error_code ec;
  std::filesystem::remove_all(path_, ec);
}

std::string TempDir::File(const std::string& name) const { return path_ + "/" + name; }

void TempDir::MarkDamaged(const std::string& table) { damaged_.insert(Upper(table)); }

void TempDir::AddPassword(const std::string& password) { passwords_.push_back(password); }

namespace {

std::map<std::string, int64_t>& NotedCopies() {
  static std::map<std::string, int64_t> noted;
  return noted;
}

// Makes "/tmp/a/" and "/tmp/a" the same key, since the table check asks with a trailing slash; "/"
// itself stays.
std::string WithoutTrailingSlash(std::string folder) {
  while (folder.size() > 1 && folder.back() == '/') folder.pop_back();
  return folder;
}

}  // namespace

void NoteCopyKeepingTimes(const std::string& folder) {
  // Two seconds early: a file system stamps writes from a coarse clock.
  NotedCopies()[WithoutTrailingSlash(folder)] = static_cast<int64_t>(std::time(nullptr)) - 2;
}

int64_t NotedCopyMoment(const std::string& folder) {
  const auto it = NotedCopies().find(WithoutTrailingSlash(folder));
  return it == NotedCopies().end() ? 0 : it->second;
}

std::string FixturesDir() { return g_fixtures_dir; }

}  // namespace kstest
