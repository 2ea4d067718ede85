// The main window's small services over the sample folder: the report
// folder, the grid preview's title, the counts, the filing name and a new
// member in a household with a stand-in member window.
#include <gtest/gtest.h>

#include <string>

#include "app/foundation/form_manager.h"
#include "app/foundation/form_manager_windows.h"
#include "app/foundation/session_state.h"
#include "app/main/main_services.h"
#include "platform/grid/grid.h"
#include "platform/grid/gridprint.h"
#include "platform/report/preview.h"
#include "platform/ui/forms.h"
#include "tests/app/foundation/login_fixture.h"
#include "tests/app/foundation/shell_stand_in.h"
#include "tests/app/main/home_page_fixture.h"

namespace kstest::foundation {
namespace {

using namespace ks;

using MainServicesTest = LoginTest;

// Calls the main window's services one at a time and checks what each leaves behind: a stored
// path, a preview caption, a number or a registered window. Modal previews and message boxes are
// announced to ui() before the service that opens them is called. The member window test swaps in
// global objects, the form manager and a registered form class, and has to take them out again
// before it ends.
TEST_F(MainServicesTest, SaveReportPathKeepsTheFolderOfEitherDelimiter) {
  struct TCase {
    const char* Path;
    const char* Stored;
  };
  // Both slashes count as delimiters and the stored folder drops the last one. A bare file name
  // stores an empty folder, while an empty path stores nothing.
  const TCase cases[] = {{"/home/u/Reports/roster.pdf", "/home/u/Reports"},
                         {"C:\\Reports\\roster.pdf", "C:\\Reports"},
                         {"roster.pdf", ""},
                         {"", "C:\\Reports"}};  // nothing stored: the last folder stays
  SetReportPath("/before");
  for (const TCase& c : cases) {
    // The case before leaves the path empty, so a folder is put back to show that an empty
    // argument does not clear it.
    if (std::string(c.Path).empty()) SetReportPath("C:\\Reports");
    Main().SaveReportPath(c.Path);
    EXPECT_EQ(ReportPath(), c.Stored) << c.Path;
  }
  // The file still holds the empty folder saved for the bare file name; setting the path directly
  // did not write to it. The default "?" would show a missing entry.
  EXPECT_EQ(SettingsFile().ReadString("Keystead", "ReportPath", "?"), "") << "the last folder stored";
}

TEST_F(MainServicesTest, PrintTheGridTitlesTheClubStoreAndOtherwiseTheWindow) {
  auto* form = new TForm(Application);
  form->SetCaption("Curriculum - Books");
  auto* grid = new TGrid(form);
  grid->SetParent(form);
  auto* view = new TGridTableView(form);
  auto* level = new TGridLevel(form);
  level->SetGridView(view);
  grid->AddLevel(level);
  grid->SetActiveView(view);
  for (const char* name : {"cxGridClubStore", "cxGridBooks"}) {
    // Only the grid's name changes between the two rounds, so the name alone decides the title.
    grid->SetName(name);
    std::string caption;
    ui().ExpectModal<TFormReportPreview>([&](TFormReportPreview& p, TUiDriver& drv) {
      caption = p.Caption();
      drv.Click(p.btnClose);
    });
    Main().PrintTheGrid(grid);
    EXPECT_EQ(caption, std::string(name) == "cxGridClubStore" ? "Club Store" : "Curriculum - Books") << name;
    EXPECT_EQ(Main().PrintLink().View(), view);
  }
  delete form;
  // The view is owned by the form and dies with it, so a link still pointing there would dangle.
  EXPECT_EQ(Main().PrintLink().View(), nullptr) << "the link lets go of a freed grid";
}

TEST_F(MainServicesTest, CountsAndTheFilingName) {
  EXPECT_EQ(Main().GetCountOfActiveUsers(), 3);
  EXPECT_EQ(Main().GetCountOfActiveClubbers(),
            std::stoi(Value("select count(*) from Person where Member_Type = 'Clubber' and Status = 'Active'")));
  EXPECT_EQ(Main().GetCountOfActiveLeaders(),
            std::stoi(Value("select count(*) from Person where Member_Type = 'Leader' and Status = 'Active'")));
  EXPECT_GT(Main().GetCountOfActiveClubbers(), 0);
  EXPECT_GT(Main().GetCountOfActiveLeaders(), 0);
  Exec("update DB_User set Active_Ind = 'No' where User_ID = 101");
  EXPECT_EQ(Main().GetCountOfActiveUsers(), 2);
  // Surrounding blanks are trimmed, and an empty suffix leaves no blank at the end.
  EXPECT_EQ(Main().FormatFilingName(" John ", "Smith", ""), "Smith, John");
  EXPECT_EQ(Main().FormatFilingName("John", "Smith", "Jr."), "Smith, John Jr.");
}

TEST_F(MainServicesTest, NewMemberInHouseholdHandsOverTheMemberAndItsType) {
  // No form manager is set yet, so the call ends in this box instead of a window.
  ui().Expect(Box::Information(MemberWindowNotAvailableText));
  Main().NewMemberInHousehold(12, "Leader");

  TShellStandIn shell;
  TFormManager manager;
  SetFormManager(&manager);
  std::string createdType;
  TFormManager::RegisterFormClass("TFormMember", [&](TComponent* Owner, const TFormOpenArgs& Args) -> TForm* {
    auto* w = new TStandInMemberWindow(Owner);
    w->SetCaption("New Member");
    w->SetupRecord(Args.RecordID, Args.MemberType);
    return w;
  });
  Main().NewMemberInHousehold(12, "Leader");
  ASSERT_EQ(manager.Windows().size(), 1u) << "registered with the window manager";
  ASSERT_EQ(shell.WindowsList().Count(), 1);
  EXPECT_EQ(shell.WindowsList().Get(0), "New Member") << "the \"Windows\" entry";
  auto* w = dynamic_cast<TStandInMemberWindow*>(manager.Windows().front());
  ASSERT_NE(w, nullptr);
  // The window is first set up as record 0, a new member, and only then loaded with household 12.
  EXPECT_EQ(w->Setup, (std::pair<int, std::string>{0, "Leader"})) << "the new-member set-up";
  EXPECT_EQ(w->Loaded, (std::pair<int, std::string>{12, "Leader"}));
  delete w;
  TFormManager::UnregisterFormClass("TFormMember");
  // The manager is a local object, so the global pointer must be cleared before it goes out of
  // scope.
  SetFormManager(nullptr);
}

}  // namespace
}  // namespace kstest::foundation
