// Two running copies of the program, two processes with two logins over one
// DATA folder, editing one member in their member windows: the copy that
// comes second is told the record is locked and keeps nothing it typed, and
// a window never shows, nor saves as done, a value the table does not hold.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "app/foundation/component_classes.h"
#include "app/foundation/form_manager.h"
#include "app/foundation/version.h"
#include "app/main/formmain.h"
#include "app/members/member_window.h"
#include "app/members/members_registration.h"
#include "platform/ui/headless.h"
#include "tests/app/main/start_fixture.h"
#include "tests/support/child_process.h"

namespace kstest::foundation {
namespace {

using namespace ks;
namespace fs = std::filesystem;

// One copy: arguments DATA folder, account, password, settings folder, TEMP
// folder, layouts folder and the member.  It starts the program headless,
// logs in, opens the member's window and says "ready"; then obeys one
// command a line, each answered with "first=<the first-name editor's
// text>\tsaved=<0|1>\tshown=<the boxes shown meanwhile>":
//   retype <text>  empties the first name with Backspace and types text
//   deactivate     another window of the desktop comes forward
//   activate       the member window comes forward again
//   save           the window's Save
KS_CHILD(member_window_copy) {
  const std::string data = args.at(0), account = args.at(1), password = args.at(2);
  const int person = std::stoi(args.at(6));
  setenv("XDG_CONFIG_HOME", args.at(3).c_str(), 1);
  unsetenv("XDG_RUNTIME_DIR");
  setenv("TMPDIR", args.at(4).c_str(), 1);
  auto backend = std::make_unique<THeadlessBackend>(EncodeDate(2026, 12, 16) + EncodeTime(19, 0, 0, 0));
  THeadlessBackend& ui = *backend;
  ui.OnFailure = [](const std::string&) {};
  TApplication app(std::move(backend));
  Application->Version = ProgramVersion();
  Application->ExeName = fs::path(data).parent_path().string() + "/keystead";
  TLayoutStore::Instance().AddFolder(args.at(5));
  RegisterProgramComponentClasses();
  RegisterMemberWindows();
  ui.ExpectModal<TFormLogin>([&](TFormLogin& d, TUiDriver& drv) {
    drv.Type(d.editUserName, account);
    drv.Type(d.editPassword, password);
    drv.Click(d.btnOK);
  });
  auto* main = MakeForm<TFormMain>(Application);
  if (main->ProgramEnded() || Application->Terminated()) return 1;
  Application->SetMainForm(main);
  main->Show();
  Application->ProcessMessages();
  FormManager()->OpenForm("TFormMember", person);
  TFormMember* w = nullptr;
  for (TForm* f : FormManager()->Windows())
    if (auto* m = dynamic_cast<TFormMember*>(f)) w = m;
  if (w == nullptr) return 1;
  size_t seen = ui.Transcript().size();
  bool saved = false;
  const auto report = [&] {
    std::string shown;
    for (const auto& t = ui.Transcript(); seen < t.size(); ++seen) {
      const size_t box = t[seen].find("box ");
      if (box == std::string::npos) continue;
      std::string what = t[seen].substr(box);
      for (char& c : what)
        if (c == '\n' || c == '\r' || c == '\t') c = ' ';
      shown += (shown.empty() ? "" : " | ") + what;
    }
    return "first=" + w->cxDBTextEditFirstName->Text() + "\tsaved=" + (saved ? "1" : "0") + "\tshown=" + shown;
  };
  ChildWriteLine("ready " + report());
  for (std::string command = ChildReadLine(); !command.empty(); command = ChildReadLine()) {
    if (command.rfind("retype ", 0) == 0) {
      // Backspace until the box is empty or a press changes nothing (the
      // edit was refused); the first press may refresh the row first.
      TDBEdit* first = w->cxDBTextEditFirstName;
      ui.Focus(first);
      bool cleared = true;
      while (!first->Text().empty()) {
        const std::string before = first->Text();
        ui.Key(first, VK_BACK);
        if (first->Text() == before) {
          cleared = false;
          break;
        }
      }
      if (cleared) ui.Type(first, command.substr(7));
    } else if (command == "deactivate") {
      Application->Dispatch(w, [w] { w->OnDeactivate(w); });
    } else if (command == "activate") {
      Application->Dispatch(w, [w] { w->OnActivate(w); });
    } else if (command == "save") {
      Application->Dispatch(w, [&] { saved = w->SaveAll(); });
    }
    ui.Pump();
    ChildWriteLine(report());
  }
  return 0;
}

class MemberWindowTwoLoginsTest : public StartTest {
 protected:
  TCopy Start(const std::string& Name, const std::string& Account, const std::string& Password, int Person) {
    return StartCopy("member_window_copy", Name, Account, Password, {std::to_string(Person)});
  }

  std::string StoredFirstName(int Person) {
    return Value("select First_Name from Person where Person_ID = " + std::to_string(Person));
  }
};

const char* const kLocked = "The record you are trying to edit is currently locked.";
const char* const kChanged = "The record you are trying to edit has been modified since it was last retrieved";

TEST_F(MemberWindowTwoLoginsTest, TheSecondCopyIsToldItIsLockedAndNeitherWindowKeepsAStaleName) {
  const int person = std::stoi(Value("select min(Person_ID) from Person where Member_Type = 'Clubber' and "
                                     "Status = 'Active' and IsCheckedOut = False"));
  Run("update Person set First_Name = 'Ann' where Person_ID = " + std::to_string(person));
  TCopy a = Start("a", "demo", DemoPassword, person);
  TCopy b = Start("b", "leader", LeaderPassword, person);
  ASSERT_EQ(a.last["first"], "Ann");
  ASSERT_EQ(b.last["first"], "Ann");

  // A's typing holds the record; B's is refused with the advice, and B
  // keeps nothing it typed.
  Command(a, "retype Annie");
  EXPECT_EQ(a.last["first"], "Annie");
  Command(b, "retype Nan");
  EXPECT_NE(b.last["shown"].find(kLocked), std::string::npos) << b.last["shown"];
  EXPECT_NE(b.last["shown"].find("another user is currently editing this record"), std::string::npos);
  EXPECT_EQ(b.last["first"], "Ann");
  EXPECT_EQ(StoredFirstName(person), "Ann");

  // A leaves its window, which saves; B's next edit refreshes and goes on.
  Command(a, "deactivate");
  EXPECT_EQ(StoredFirstName(person), "Annie");
  Command(b, "retype AnnieNanNan");
  EXPECT_NE(b.last["shown"].find(kChanged), std::string::npos) << b.last["shown"];
  EXPECT_EQ(b.last["first"], "AnnieNanNan");
  Command(b, "save");
  EXPECT_EQ(b.last["saved"], "1") << b.last["shown"];
  EXPECT_EQ(StoredFirstName(person), "AnnieNanNan");

  // A comes back: its window shows what the table holds before A types,
  // and a save of it reports success only over that value.
  Command(a, "activate");
  EXPECT_EQ(a.last["first"], "AnnieNanNan") << a.last["shown"];
  Command(a, "save");
  EXPECT_EQ(a.last["saved"], "1") << a.last["shown"];
  EXPECT_EQ(a.last["first"], StoredFirstName(person));
  Command(a, "retype Anne");
  Command(a, "save");
  EXPECT_EQ(a.last["saved"], "1") << a.last["shown"];
  EXPECT_EQ(StoredFirstName(person), "Anne");
  EXPECT_EQ(a.last["first"], "Anne");
}

}  // namespace
}  // namespace kstest::foundation
