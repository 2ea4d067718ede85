// TUiTest: a fixture that runs windows headless.
//
// It installs an application over the headless backend with a virtual clock
// at a given moment and a screen size, points the layout store at
// resources/forms, and reports script failures as test failures.  At the end
// every expectation must have been used; a failing test prints the
// transcript and the state of the windows involved.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <iostream>
#include <memory>
#include <string>

#include "platform/ui/ui.h"
#include "tests/support/temp_dir.h"

namespace kstest {

// The repository's root and its resources/forms folder (tests/fixtures need
// not exist, so the root is found by name, not through the file system).
inline std::string RepoRoot() { return std::filesystem::path(FixturesDir()).parent_path().parent_path().string(); }
inline std::string FormsDir() { return RepoRoot() + "/resources/forms"; }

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
    ks::TLayoutStore::Instance().AddFolder(FormsDir());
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
