// The program under the Qt backend on the offscreen platform, its clock
// started on the sample's club date: a test folder
// with the program file's name and the starting DATA folder beside it, a
// fresh settings folder, and pictures saved to $KS_SCREENSHOTS when it is
// set, else into the test's folder.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "app/foundation/session_state.h"
#include "engine/access/database.h"
#include "engine/access/query.h"
#include "engine/access/registration.h"
#include "platform/qt/qtapp.h"
#include "platform/ui/ui.h"
#include "tests/app/foundation/foundation_fixture.h"
#include "tests/app/foundation/login_fixture.h"
#include "tests/app/qt/qt_pictures.h"
#include "tests/support/screenshots.h"
#include "tests/support/temp_dir.h"

namespace kstest::foundation {

using namespace ks;

class ProgramQtTest : public ::testing::Test {
 protected:
  void SetUp() override {
    kstest::qtpictures::StartQt();
    ResetEngine();
    ResetSessionState();
    const char* old = std::getenv("XDG_CONFIG_HOME");
    hadConfig_ = old != nullptr;
    if (hadConfig_) oldConfig_ = old;
    setenv("XDG_CONFIG_HOME", dir_.File("config").c_str(), 1);
    // The starting folder's sample is made for its club date of
    // 12/16/2026; the windows' clock starts there, whatever day it is.
    app_ = std::make_unique<TApplication>(ks::qt::MakeQtBackend(EncodeDate(2026, 12, 16) + EncodeTime(19, 0, 0, 0)));
    app_->ExeName = dir_.File("keystead");
    app_->OnException = [](TPersistent*, const Exception& e) { ADD_FAILURE() << e.Message(); };
    TLayoutStore::Instance().AddFolder(FormsDir());
    ksdb::RegisterAccessClasses(TClassRegistry::Instance());
  }
  void TearDown() override {
    app_.reset();
    ResetSessionState();
    ResetEngine();
    if (hadConfig_) setenv("XDG_CONFIG_HOME", oldConfig_.c_str(), 1);
    else unsetenv("XDG_CONFIG_HOME");
  }

  // The starting folder beside the program, with fast hash forms, then
  // the statements of Extra.
  void MakeDataFolder(const std::vector<std::string>& Extra = {}) {
    CopyStartingDataFolder(dir_.File("Data"));
    ksdb::TKSDBDatabase db(nullptr);
    db.SetDatabaseName("Setup");
    db.SetDirectory(dir_.File("Data"));
    db.Open();
    ksdb::TKSDBQuery q(nullptr);
    q.SetDatabaseName("Setup");
    q.SetSQL("update DB_User set Password = :vPassword where User_ID = 100");
    q.ParamByName("vPassword")->SetAsString(FastHashForm(DemoPassword));
    q.ExecSQL();
    for (const std::string& sql : Extra) {
      q.SetSQL(sql);
      q.ExecSQL();
    }
    db.Close();
  }

  std::string Shot(const std::string& name) { return kstest::ScreenshotPath(dir_.path(), name); }
  void Picture(const TControl& control, const std::string& name) {
    kstest::qtpictures::SaveControlPicture(control, dir_.path(), name);
  }

  // Counts a tick of a start's driver timer; after half a minute it fails
  // the test, ends the modal loops and the program and stops the timer
  // rather than hang.
  static bool GaveUp(int& Ticks, TTimer& Driver) {
    if (++Ticks <= 1500) return false;
    ADD_FAILURE() << "the start did not reach the main window";
    for (TForm* f : Application->Forms()) {
      if (f->IsModal()) f->SetModalResult(mrCancel);
    }
    Application->Terminate();
    Driver.SetEnabled(false);
    return true;
  }

  kstest::TempDir dir_;
  std::unique_ptr<TApplication> app_;
  std::string oldConfig_;
  bool hadConfig_ = false;
};

}  // namespace kstest::foundation
