// TUiTest: a fixture that runs windows headless.
//
// It installs an application over the headless backend with a virtual clock
// at a given moment and a screen size, points the layout store at
// resources/forms (see AddLayoutFolders), and reports script failures as test failures.  At the end
// every expectation must have been used; a failing test prints the
// transcript and the state of the windows involved.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iostream>
#include <memory>
#include <string>
#include <system_error>

#include "platform/ui/ui.h"
#include "tests/support/temp_dir.h"

namespace kstest {

// The source tree as seen from the running executable: a folder above it
// that holds resources/forms (a build folder inside the tree), or the tree
// its build folder's CMakeCache.txt names.  "" when neither is found.
inline std::string SourceTreeOfExecutable() {
  namespace fs = std::filesystem;
  std::error_code ec;
  const fs::path exe = fs::read_symlink("/proc/self/exe", ec);
  if (ec) return "";
  for (fs::path dir = exe.parent_path(); !dir.empty(); dir = dir.parent_path()) {
    if (fs::is_directory(dir / "resources" / "forms", ec)) return dir.string();
    std::ifstream cache(dir / "CMakeCache.txt");
    const std::string key = "CMAKE_HOME_DIRECTORY:INTERNAL=";
    for (std::string line; std::getline(cache, line);)
      if (line.rfind(key, 0) == 0) return line.substr(key.size());
    if (dir == dir.root_path()) break;
  }
  return "";
}

// The repository's root and its resources/forms folder.  Under CTest the
// root is the one the fixtures option names (tests/fixtures need not exist,
// so it is found by name, not through the file system); run as a plain
// program, the executable finds it from its own location.
inline std::string RepoRoot() {
  if (!FixturesDir().empty()) return std::filesystem::path(FixturesDir()).parent_path().parent_path().string();
  static const std::string root = SourceTreeOfExecutable();
  return root;
}
inline std::string FormsDir() { return RepoRoot() + "/resources/forms"; }
// The platform tests' copies of the program layouts their stand-in windows
// load (the login window and the record-window ancestor), with the sample
// descendant.
inline std::string TestFormsDir() { return RepoRoot() + "/tests/platform/ui/forms"; }

// Where a test's windows find their layouts: resources/forms, and for the
// platform's own tests (KS_PLATFORM_LAYOUT_COPIES, set for their
// executables) their copies first, so the program's layouts may change
// without touching them.
inline void AddLayoutFolders() {
#ifdef KS_PLATFORM_LAYOUT_COPIES
  ks::TLayoutStore::Instance().AddFolder(TestFormsDir());
#endif
  ks::TLayoutStore::Instance().AddFolder(FormsDir());
}

class TUiTest : public ::testing::Test {
 protected:
  // 16 December 2026, 19:00.
  explicit TUiTest(ks::TDateTime start = ks::EncodeDate(2026, 12, 16) + ks::EncodeTime(19, 0, 0, 0))
      : start_(start) {}

  void SetUp() override {
    auto backend = std::make_unique<ks::THeadlessBackend>(start_, 1280, 1024);
    ui_ = backend.get();
    ui_->OnFailure = [](const std::string& message) { ADD_FAILURE() << message; };
    app_ = std::make_unique<ks::TApplication>(std::move(backend));
    app_->Title = "Keystead Database";
    AddLayoutFolders();
  }

  void TearDown() override {
    ui_->VerifyAllUsed();
    if (HasFailure()) std::cerr << ui_->Report();
    app_.reset();
  }

  ks::THeadlessBackend& ui() { return *ui_; }

 private:
  ks::TDateTime start_;
  ks::THeadlessBackend* ui_ = nullptr;
  std::unique_ptr<ks::TApplication> app_;
};

}  // namespace kstest
