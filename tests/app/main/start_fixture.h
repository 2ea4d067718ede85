// The program's start, headless through the program entry: the program
// file in a test folder with the starting DATA folder beside it, a fresh
// settings folder, and the sample accounts with fast hash forms.
#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "app/foundation/formlogin.h"
#include "app/main/formmain.h"
#include "engine/access/database.h"
#include "engine/access/query.h"
#include "platform/data/fields.h"
#include "platform/ui/application.h"
#include "tests/app/foundation/login_fixture.h"

namespace kstest::foundation {

using namespace ks;

class StartTest : public FoundationTest {
 protected:
  StartTest() = default;
  // The UI clock starts at Start.
  explicit StartTest(ks::TDateTime Start) : FoundationTest(Start) {}

  void SetUp() override {
    FoundationTest::SetUp();
    // The starting folder with fast hash forms, then closed again: the
    // program opens it itself.
    OpenDataModules();
    for (auto [id, password] : {std::pair{100, DemoPassword}, {101, LeaderPassword}, {102, KioskPassword}}) {
      Exec("update DB_User set Password = '" + FastHashForm(password) + "' where User_ID = " + std::to_string(id));
    }
    CloseDataModules();
    ResetEngine();
    Application->ExeName = Dir().File("keystead");
  }

  // Opens the folder with a database of its own and gives the first column
  // of the first row of Sql as text.
  std::string Value(const std::string& Sql) {
    ksdb::TKSDBDatabase db(nullptr);
    db.SetDatabaseName("Check");
    db.SetDirectory(DataFolder());
    db.Open();
    ksdb::TKSDBQuery q(nullptr);
    q.SetDatabaseName("Check");
    q.SetSQL(Sql);
    q.Open();
    const std::string v = q.Eof() ? std::string() : q.Fields().Fields(0)->AsString();
    q.Close();
    db.Close();
    return v;
  }

  // Closes the main window once it shows (checked at each pump of the
  // message loop), after Check has looked at it.
  void CloseMainWindowWhenShown(std::function<void(TFormMain&)> Check) {
    std::function<void()>* step = Repeating();
    *step = [this, step, Check]() {
      auto* main = dynamic_cast<TFormMain*>(Application->MainForm());
      if (main == nullptr || !main->Visible()) {
        Application->Post(*step);
        return;
      }
      mainShown_ = true;
      Check(*main);
      main->Close();
    };
    Application->Post(*step);
  }

  // The login answered with the demonstration account.
  void ExpectLogin(const std::string& Name = "demo", const std::string& Password = DemoPassword) {
    ui().ExpectModal<TFormLogin>([=](TFormLogin& d, TUiDriver& drv) {
      drv.Type(d.editUserName, Name);
      drv.Type(d.editPassword, Password);
      drv.Click(d.btnOK);
    });
  }

  bool mainShown_ = false;
  // A routine that posts itself again at each pump; the test owns it, so
  // that it lives as long as the message loop may call it.
  std::function<void()>* Repeating() { return repeating_.emplace_back(std::make_unique<std::function<void()>>()).get(); }
  std::vector<std::unique_ptr<std::function<void()>>> repeating_;
};

}  // namespace kstest::foundation
