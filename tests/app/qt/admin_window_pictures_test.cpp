// The administration window under the Qt backend on the offscreen
// platform, started through the program entry over the sample folder as
// "demo" and docked on the main window's Admin tab.  The pictures go to
// $KS_SCREENSHOTS when it is set, else into the test's folder:
//
// admin-docked.png: the main window with the Admin tab shown, the
// window's tool bar (Close, Save, Refresh, Print / Preview) and its
// "General" tab, editing allowed, no header.
// admin-read-only.png: the same after the account's admin access drops to
// read-only: the yellow header "*** Admin screens are in read-only mode.
// ***" above the tabs.
// admin-club-years.png: "Generic Lookups" with "Club Years" chosen: the
// club years' grid and, on the right, the notes panel on their rules.
// admin-comm-types.png: "Comm Types": the type, the check box column of
// rows added to new members and the category.
// admin-leadership-training.png: "Leadership Training": the training grid
// and its note on the base club "Ravir".
#include <gtest/gtest.h>

#include <string>

#include "app/foundation/form_manager.h"
#include "app/foundation/formlogin.h"
#include "app/foundation/session_state.h"
#include "app/keystead/program.h"
#include "app/main/formmain.h"
#include "app/programme/admin_window.h"
#include "platform/qt/qtapp.h"
#include "platform/ui/containers.h"
#include "tests/app/qt/program_qt_fixture.h"

namespace kstest::foundation {
namespace {

using namespace ks;

using AdminWindowPicturesTest = ProgramQtTest;

TEST_F(AdminWindowPicturesTest, TheDockedWindowItsHeaderAndThreeLookupCategories) {
  MakeDataFolder();
  bool typed = false, shown = false;
  int ticks = 0;
  std::string header, notes, training;
  TTimer driver(nullptr);
  driver.SetInterval(20);
  driver.OnTimer = [&](TPersistent*) {
    if (GaveUp(ticks, driver)) return;
    auto* login = dynamic_cast<TFormLogin*>(Application->FindForm("TFormLogin"));
    if (!typed && login != nullptr && login->Visible()) {
      typed = true;
      Application->Dispatch(login, [login] { login->editUserName->SetFocus(); });
      for (char c : std::string("demo")) ks::qt::SendKeyToControl(*login->editUserName, c);
      Application->Dispatch(login, [login] { login->editPassword->SetFocus(); });
      for (char c : std::string(DemoPassword)) ks::qt::SendKeyToControl(*login->editPassword, c);
      ks::qt::SendKeyToControl(*login->editPassword, '\r');
      return;
    }
    auto* main = dynamic_cast<TFormMain*>(Application->MainForm());
    if (main == nullptr || !main->Visible()) return;
    shown = true;
    driver.SetEnabled(false);
    main->SetBounds(0, 0, 1280, 800);
    Application->Dispatch(main, [main] { main->cxPageControlMain->SetActivePage(main->TabSheetAdministration); });
    ks::qt::TurnEventLoop();
    auto* admin = dynamic_cast<TFormAdmin*>(FormManager()->FormAdmin());
    ASSERT_NE(admin, nullptr);
    Picture(*main, "admin-docked.png");

    SetCurrentUser(CurrentUserID(), "demo", "Demonstration Administrator", CurrentAccountType(), 1);
    Application->Dispatch(main, [] { FormManager()->ApplySecurityToAdminForm(); });
    ks::qt::TurnEventLoop();
    header = admin->PanelAdminHeader->Caption();
    Picture(*main, "admin-read-only.png");
    SetCurrentUser(CurrentUserID(), "demo", "Demonstration Administrator", CurrentAccountType(), 2);
    Application->Dispatch(main, [] { FormManager()->ApplySecurityToAdminForm(); });

    const struct {
      const char* Category;
      const char* File;
    } categories[] = {{"Club Years", "admin-club-years.png"},
                      {"Comm Types", "admin-comm-types.png"},
                      {"Leadership Training", "admin-leadership-training.png"}};
    Application->Dispatch(main, [admin] { admin->cxPageControlAdmin->SetActivePage(admin->TabSheetGeneric); });
    for (const auto& c : categories) {
      Application->Dispatch(main, [admin, &c] {
        admin->cxListBoxGeneric->SetItemIndex(admin->cxListBoxGeneric->Items.IndexOf(c.Category));
        admin->OpenGenericCategory();
      });
      ks::qt::TurnEventLoop();
      if (admin->memoGenericNotes->Visible()) notes = admin->memoGenericNotes->Lines()[0];
      if (admin->cxPageControlGeneric->ActivePage() == admin->TabSheetGenericTraining)
        training = admin->lblTrainingNote->Caption();
      Picture(*main, c.File);
    }
    ks::qt::AnswerNextMessageBoxYes();
    main->Close();
  };
  driver.SetEnabled(true);
  EXPECT_EQ(RunKeysteadProgram(), 0);
  EXPECT_TRUE(shown);
  EXPECT_EQ(header, kAdminReadOnlyHeader);
  EXPECT_EQ(notes, "IMPORTANT NOTES ABOUT CLUB YEARS:");
  EXPECT_NE(training.find("Ravir"), std::string::npos) << training;
}

}  // namespace
}  // namespace kstest::foundation
