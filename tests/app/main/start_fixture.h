// The program's start, headless through the program entry: the program
// file in a test folder with the starting DATA folder beside it, a fresh
// settings folder, and the sample accounts with fast hash forms.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <sstream>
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
#include "tests/support/child_process.h"

namespace kstest::foundation {

using namespace ks;

// The start's last message when a failure ended it.
inline constexpr const char* kFinalError = "The following error has prevented the application from running:";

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
    std::string v;
    OnOwnDatabase(Sql, [&](ksdb::TKSDBQuery& q) {
      q.Open();
      v = q.Eof() ? std::string() : q.Fields().Fields(0)->AsString();
      q.Close();
    });
    return v;
  }
  // Runs Sql on the folder through a database of its own, as another copy
  // of the program would.
  void Run(const std::string& Sql) {
    OnOwnDatabase(Sql, [](ksdb::TKSDBQuery& q) { q.ExecSQL(); });
  }
  // Runs Sql on the closed starting folder before the program opens it.
  void Prepare(const std::vector<std::string>& Statements) {
    OpenDataModules();
    for (const std::string& s : Statements) Exec(s);
    CloseDataModules();
    ResetEngine();
  }

  // Runs Fn once the main window shows (checked at each pump of the message
  // loop); Fn closes it.
  void WhenShown(std::function<void(TFormMain&)> Fn) {
    std::function<void()>* step = Repeating();
    *step = [this, step, Fn]() {
      auto* main = dynamic_cast<TFormMain*>(Application->MainForm());
      if (main == nullptr || !main->Visible()) {
        Application->Post(*step);
        return;
      }
      mainShown_ = true;
      Fn(*main);
    };
    Application->Post(*step);
  }
  // Closes the main window once it shows, after Check has looked at it,
  // answering Yes to the close query's question.
  void CloseMainWindowWhenShown(std::function<void(TFormMain&)> Check) {
    WhenShown([this, Check](TFormMain& main) {
      Check(main);
      ui().Expect(Box::Question("Exit the Database?").Prefix());
      main.Close();
    });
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

 private:
  void OnOwnDatabase(const std::string& Sql, const std::function<void(ksdb::TKSDBQuery&)>& Use) {
    ksdb::TKSDBDatabase db(nullptr);
    db.SetDatabaseName("Check");
    db.SetDirectory(DataFolder());
    db.Open();
    ksdb::TKSDBQuery q(nullptr);
    q.SetDatabaseName("Check");
    q.SetSQL(Sql);
    Use(q);
    db.Close();
  }

 protected:
  // A routine that posts itself again at each pump; the test owns it, so
  // that it lives as long as the message loop may call it.
  std::function<void()>* Repeating() { return repeating_.emplace_back(std::make_unique<std::function<void()>>()).get(); }
  std::vector<std::unique_ptr<std::function<void()>>> repeating_;

  // A copy of the program in a child process of its own, driven by command
  // lines; each answer is one line of tab-separated name=value fields.
  struct TCopy {
    std::unique_ptr<ChildProcess> process;
    std::map<std::string, std::string> last;
  };
  static std::map<std::string, std::string> Parse(const std::string& Line) {
    std::map<std::string, std::string> fields;
    std::stringstream in(Line);
    for (std::string part; std::getline(in, part, '\t');) {
      const size_t eq = part.find('=');
      if (eq != std::string::npos) fields[part.substr(0, eq)] = part.substr(eq + 1);
    }
    return fields;
  }
  // Starts the child Child as account Account, with a settings and a
  // temporary folder of its own named after Name and the arguments Extra
  // after the usual ones; reads its "ready" line.
  TCopy StartCopy(const std::string& Child, const std::string& Name, const std::string& Account,
                  const std::string& Password, const std::vector<std::string>& Extra = {}) {
    TCopy copy;
    std::filesystem::create_directories(Dir().File(Name + "-config"));
    std::filesystem::create_directories(Dir().File(Name + "-temp"));
    std::vector<std::string> args{DataFolder(), Account, Password, Dir().File(Name + "-config"),
                                  Dir().File(Name + "-temp"), FormsDir()};
    args.insert(args.end(), Extra.begin(), Extra.end());
    copy.process = std::make_unique<ChildProcess>(Child, args);
    const std::string ready = copy.process->ReadLine(60000);
    EXPECT_EQ(ready.rfind("ready ", 0), 0u) << ready;
    copy.last = Parse(ready.substr(6));
    return copy;
  }
  std::map<std::string, std::string>& Command(TCopy& Copy, const std::string& Line) {
    Copy.process->Send(Line);
    Copy.last = Parse(Copy.process->ReadLine(60000));
    return Copy.last;
  }
};

}  // namespace kstest::foundation
