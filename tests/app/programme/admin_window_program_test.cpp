// The administration window inside the program, headless through the
// program entry: the follow-up of a new club year set-up at the next tab
// change, and the main window's close posting the window's pending edit.
#include <gtest/gtest.h>

#include <string>

#include "app/foundation/form_manager.h"
#include "app/foundation/session_state.h"
#include "app/keystead/program.h"
#include "app/main/formmain.h"
#include "app/programme/admin_window.h"
#include "platform/ui/containers.h"
#include "tests/app/main/start_fixture.h"

namespace kstest::foundation {
namespace {

using namespace ks;

class AdminProgramTest : public StartTest {
 protected:
  // The main window's Admin tab shown by a click on it.
  static TFormAdmin* ShowAdminTab(TFormMain& aMain, TUiDriver& aUi) {
    EXPECT_TRUE(aUi.Select(aMain.cxPageControlMain, "Ad&min"));
    auto* admin = dynamic_cast<TFormAdmin*>(FormManager()->FormAdmin());
    EXPECT_NE(admin, nullptr);
    return admin;
  }
};

TEST_F(AdminProgramTest, TheNewYearFollowUpRunsAtTheNextTabChange) {
  ExpectLogin();
  CloseMainWindowWhenShown([&](TFormMain& main) {
    TFormAdmin* a = ShowAdminTab(main, ui());
    ASSERT_NE(a, nullptr);
    TComboBox* years = main.cxComboBoxCurrentClubYear;
    // What a new year set-up leaves: the next year with its first club date.
    const std::string nys = "2027-2028";
    Run("insert into Gen_Club_Year (Club_Year, Logical_Order, Meeting_Interval) values ('2027-2028', 9999, 7)");
    Run("insert into Club_Session (Club_Year, Club_Name, Session_Date, IsClubDate) values ('2027-2028', 'Sparks', "
        "'2027-09-08', True)");
    ASSERT_EQ(years->Items.IndexOf(nys), -1);
    main.NYS_Club_Year = nys;
    main.RunningNewYearSetup = true;
    main.NeedToRunAdminNYSFollowup = true;
    a->dxBarComboClubNamesClubYear->Items.Clear();
    a->dxBarComboClubCalendarsClubYear->Items.Clear();

    ASSERT_TRUE(ui().Select(a->cxPageControlAdmin, "Generic Lookups"));
    EXPECT_FALSE(main.NeedToRunAdminNYSFollowup);
    EXPECT_FALSE(main.RunningNewYearSetup);
    EXPECT_EQ(years->Text(), nys);
    EXPECT_EQ(a->dxBarComboClubNamesClubYear->Items[0], nys);
    for (TComboBox* list : {a->dxBarComboClubNamesClubYear, a->dxBarComboClubCalendarsClubYear,
                            a->dxBarComboClubAssignmentsClubYear, a->dxBarComboTeamNamesClubYear})
      EXPECT_EQ(list->Text(), CurrentClubYear()) << list->Name();

    // Once only: the next change leaves the main window's list alone.
    years->SetItemIndex(years->Items.IndexOf(CurrentClubYear()));
    ASSERT_TRUE(ui().Select(a->cxPageControlAdmin, "Options"));
    EXPECT_EQ(years->Text(), CurrentClubYear());
  });
  EXPECT_EQ(RunKeysteadProgram(), 0);
  EXPECT_TRUE(mainShown_);
}

TEST_F(AdminProgramTest, TheMainWindowsClosePostsThePendingLookupEdit) {
  ExpectLogin();
  CloseMainWindowWhenShown([&](TFormMain& main) {
    TFormAdmin* a = ShowAdminTab(main, ui());
    ASSERT_NE(a, nullptr);
    ASSERT_TRUE(ui().Select(a->cxPageControlAdmin, "Generic Lookups"));
    ASSERT_TRUE(ui().Select(a->cxListBoxGeneric, "Church Names"));
    a->tblGeneric->Append();
    a->tblGeneric->FieldByName("Church_Name")->SetAsString("Grace Chapel");
  });
  EXPECT_EQ(RunKeysteadProgram(), 0);
  EXPECT_TRUE(mainShown_);
  EXPECT_EQ(Value("select count(*) from Gen_Church_Name where Church_Name = 'Grace Chapel'"), "1");
}

}  // namespace
}  // namespace kstest::foundation
