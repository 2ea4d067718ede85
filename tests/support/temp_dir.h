// A fresh folder for one test, removed with everything in it afterwards.
//
// Before it goes, the folder has every table left in it verified (in its
// subfolders too), where the test program has a table check (the programs
// that make tables have the engine's verify, table_check.cpp): each finding
// fails the running test, unless the test marked that table as damaged on
// purpose.  In a folder noted by NoteCopyKeepingTimes, a table whose files
// are all older than the copy is passed over: nothing wrote it since (the
// program tests copy a starting folder so for every test but the first,
// whose copy is verified whole).
#pragma once

#include <cstdint>
#include <functional>
#include <set>
#include <string>
#include <vector>

namespace kstest {

class TempDir {
 public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;

  const std::string& path() const { return path_; }
  // path() + "/" + name
  std::string File(const std::string& name) const;

  // The test damages Table (its name without extension, any case, in any
  // folder below this one) on purpose: its findings do not count.
  void MarkDamaged(const std::string& table);
  // A password that opens encrypted tables left in the folder.
  void AddPassword(const std::string& password);

 private:
  std::string path_;
  std::set<std::string> damaged_;  // upper case
  std::vector<std::string> passwords_;
};

// The check of the tables left in a folder.  It gets the folder, the
// passwords to try and the tables not to check (upper case), and returns
// one line per finding.
using TableCheck = std::function<std::vector<std::string>(
    const std::string& folder, const std::vector<std::string>& passwords, const std::set<std::string>& skipped)>;
// Installs the check of this test program; returns true.
bool SetTableCheck(TableCheck check);

// Folder is about to receive a copy whose files keep their sources'
// modification times.
void NoteCopyKeepingTimes(const std::string& folder);
// The moment noted for Folder (seconds since the epoch, a little before the
// copy), or 0.
int64_t NotedCopyMoment(const std::string& folder);

// The folder of byte fixtures that must not change (tests/fixtures).
std::string FixturesDir();

}  // namespace kstest
