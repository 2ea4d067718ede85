// A fresh folder for one test, removed with everything in it afterwards.
#pragma once

#include <string>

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

 private:
  std::string path_;
};

// The folder of byte fixtures that must not change (tests/fixtures).
std::string FixturesDir();

}  // namespace kstest
