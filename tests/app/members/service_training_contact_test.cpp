// The service, training and contact dialogs beyond the family's rules.
#include <gtest/gtest.h>

#include "app/main/formmain.h"
#include "app/members/add_lookup_value_dialog.h"
#include "app/members/contact_dialog.h"
#include "app/members/service_dialog.h"
#include "app/members/training_dialog.h"
#include "app/main/club_calendar_routines.h"
#include "tests/app/members/record_dialogs_fixture.h"

namespace kstest::foundation {
namespace {

using ks::Box;
using ks::TFormContactDlg;
using ks::TFormServiceDlg;
using ks::TFormTrainingDlg;
using ks::THeadlessBackend;

// Adds a second leader, Max, to the people the base fixture creates, so that a service row can be
// moved from Lee to somebody else. The tests drive the dialog by script and then compare the
// totals kept on the Person row with the rows left in Leader_Service.
class ServiceDialogTest : public RecordDialogsTest {
 protected:
  static constexpr int32_t Max = 9105;
  void SetUp() override {
    RecordDialogsTest::SetUp();
    Member(Max, "Max", "T&T", "Leader");
    // Must follow the insert of Max: the dialog's member list is expected to offer "Tester, Max",
    // and the lookup table would otherwise still hold the people from before.
    ks::DM1()->RefreshMemberLookupTable();
  }
  // Gives the total years and the pin years joined by a comma, so "3,3" means three years of
  // service, all three counting for the pin.
  std::string Sums(int32_t aPerson) {
    return Rows("select Yrs_of_Service, Service_Pin_Yrs from Person where Person_ID = " + std::to_string(aPerson));
  }
};

TEST(ServiceYearCountTest, OnlyASpanOfTwoFourDigitYearsCounts) {
  // The count is the last year minus the first: 2000-2005 gives 5, not 6, and a span that starts
  // and ends in the same year is still valid and gives 0.
  const std::vector<std::pair<std::string, int32_t>> counted = {{"2019-2020", 1}, {"2000-2005", 5}, {"2026-2026", 0}};
  for (const auto& [text, count] : counted) {
    // Starts at -1 so that a call which succeeds without writing its result is noticed, even for
    // the span whose count is 0.
    int32_t n = -1;
    EXPECT_TRUE(ks::ServiceYearCount(text, n)) << text;
    EXPECT_EQ(n, count) << text;
  }
  // Covers a shortened end year, text without a span, years in falling order, a wrong separator,
  // and a text with the nine characters of a valid span but no dash in the middle.
  for (const char* text : {"2019-20", "VBS 2026", "2005-2000", "2019/2020", "20192020x"}) {
    int32_t n = 7;
    EXPECT_FALSE(ks::ServiceYearCount(text, n)) << text;
    // A rejected text leaves the caller's number alone, so a count worked out earlier is not lost.
    EXPECT_EQ(n, 7) << text;
  }
}

TEST_F(ServiceDialogTest, ANewRowStartsWithTheCurrentYearAndTypedSpansSetTheCount) {
  const std::string church = Value("select Church_Name from Administration");
  // An ID of 0 opens the dialog on a new row. Show gives true when the dialog ends with OK and
  // false when it ends with Cancel, which is why the scripts that cancel are wrapped in
  // EXPECT_FALSE.
  EXPECT_FALSE(Show<TFormServiceDlg>(0, Lee, [&](TFormServiceDlg& d, THeadlessBackend& drv) {
    EXPECT_EQ(d.MemberColumnCaption(), "Active Leaders");
    EXPECT_EQ(d.cbMember->ColumnCaptions(), (std::vector<std::string>{"Active Leaders", "Status"}));
    EXPECT_EQ(d.cbChurch->Text(), church);
    EXPECT_EQ(d.cbClubYear->Text(), "2026-2027");
    EXPECT_EQ(d.deFromDate->Date(), ks::TClubCalendarRoutines::GetFirstDateInClubYear("2026-2027"));
    EXPECT_EQ(d.deToDate->Date(), ks::TClubCalendarRoutines::GetLastDateInClubYear("2026-2027"));
    EXPECT_EQ(d.edYrCount->Text(), "1");
    EXPECT_TRUE(d.chkServicePin->Checked());
    EXPECT_EQ(d.cbMember->Items.IndexOf("Tester, Ann"), -1);
    drv.Retype(d.cbClubYear, "2000-2005");
    // Moving the focus away makes the dialog evaluate the typed year; the typing alone is not
    // enough.
    drv.Focus(d.edNote);
    EXPECT_EQ(d.edYrCount->Text(), "5");
    // The dates filled in for 2026-2027 do not fit a span of several years, so they are blanked
    // rather than left behind.
    EXPECT_EQ(d.deFromDate->Text(), "");
    EXPECT_EQ(d.deToDate->Text(), "");
    drv.Retype(d.cbClubYear, "2019-20");
    // The answer has to be queued before the focus moves, because the message appears during that
    // call.
    drv.Expect(Box::Information("Unable to calculate the # Yrs based on this Club Year value")).Answer(ks::mrOk);
    drv.Focus(d.edNote);
    // The count stays at the 5 worked out from 2000-2005.
    EXPECT_EQ(d.edYrCount->Text(), "5");
    drv.Click(d.btnCancel);
  }));
}

TEST_F(ServiceDialogTest, OneRowPerYearForANewRowAndTheSumsFollowEverySave) {
  EXPECT_TRUE(Show<TFormServiceDlg>(0, Lee, [](TFormServiceDlg& d, THeadlessBackend& drv) {
    drv.Select(d.cbRole, d.cbRole->Items[1]);
    drv.Click(d.btnOK);
  }));
  // The row was saved with the defaults of a new row, a count of 1 and the pin box ticked, so both
  // totals become 1.
  EXPECT_EQ(Sums(Lee), "1,1");
  EXPECT_FALSE(Show<TFormServiceDlg>(0, Lee, [](TFormServiceDlg& d, THeadlessBackend& drv) {
    drv.Select(d.cbRole, d.cbRole->Items[1]);
    drv.Expect(Box::Information(
                   "There is already a Service record for the 2026-2027 Club Year.  You should enter only one service "
                   "record per club year. (If you have more than one record for the same year, the total years of "
                   "service calculation would be inaccurate.) \n\nSelect the primary leadership role for this leader "
                   "for this year of service ,and use the Note field if you want to track any secondary leadership "
                   "role."))
        .Answer(ks::mrOk);
    drv.Click(d.btnOK);
    // A refused OK leaves the dialog open with no result, so the script still has to cancel it.
    EXPECT_EQ(d.ModalResult(), ks::mrNone);
    drv.Click(d.btnCancel);
  }));
  EXPECT_EQ(Count("Leader_Service where Person_ID = " + std::to_string(Lee)), 1);

  // An existing row edited into that year is taken, and moved to Max it
  // leaves Lee's sums.
  const int32_t older = ExistingRow("TFormServiceDlg", Lee);
  // The check for a second row in the same year stops new rows only; here an existing row is given
  // the year and OK goes through.
  EXPECT_TRUE(Show<TFormServiceDlg>(older, Lee, [](TFormServiceDlg& d, THeadlessBackend& drv) {
    drv.Retype(d.cbClubYear, "2026-2027");
    drv.Focus(d.edNote);
    drv.Click(d.btnOK);
  }));
  EXPECT_EQ(Count("Leader_Service where Person_ID = " + std::to_string(Lee) + " and Club_Year = '2026-2027'"), 2);
  // Both rows count: the reason a second row of a year is refused.
  EXPECT_EQ(Sums(Lee), "2,2");
  // 2020-2023 counts 3 years. Max therefore gets "3,3" while Lee falls from "2,2" to "1,1", which
  // works only if the save recalculates the previous owner as well as the new one.
  EXPECT_TRUE(Show<TFormServiceDlg>(older, Lee, [](TFormServiceDlg& d, THeadlessBackend& drv) {
    drv.Retype(d.cbClubYear, "2020-2023");
    drv.Focus(d.edNote);
    drv.Select(d.cbMember, "Tester, Max");
    drv.Click(d.btnOK);
  }));
  EXPECT_EQ(Sums(Max), "3,3");
  EXPECT_EQ(Sums(Lee), "1,1");
}

TEST_F(ServiceDialogTest, TheCurrentYearsLITClubIsChangedOnlyOnTheMemberWindow) {
  // Any other active club of the year will do, but it must differ from T&T or the selection below
  // would change nothing.
  const std::string other = Value("select Club_Name from Gen_Club_Name where Club_Year = '2026-2027' and "
                                  "Club_Status = 'Active' and Club_Name <> 'T&T'");
  ASSERT_FALSE(other.empty());
  // Written straight to the table, so the test starts from a Leader-in-Training row of the current
  // year without going through the dialog.
  Exec("insert into Leader_Service (Person_ID, Club_Year, Club_Name, Leadership_Role, Yr_Count, Service_Pin) values (" +
       std::to_string(Lee) + ", '2026-2027', 'T&T', 'Leader-in-Training', 1, 1)");
  const int32_t current = std::stoi(Value("select max(Leader_Service_ID) from Leader_Service"));
  EXPECT_FALSE(Show<TFormServiceDlg>(current, Lee, [&](TFormServiceDlg& d, THeadlessBackend& drv) {
    // The warning comes on the selection itself, not on OK, and the box then goes back to T&T.
    drv.Expect(Box::Warning(
                   "You should not use this Leadership Service dialog to change a member's Leader-in-Training Club "
                   "Name for the current club year. (Prior club years are ok to edit however.)\n\nInstead, open the "
                   "member form for this person and change the LIT Club Name there."))
        .Answer(ks::mrOk);
    drv.Select(d.cbClubName, other);
    EXPECT_EQ(d.cbClubName->Text(), "T&T");
    drv.Click(d.btnCancel);
  }));
  // Only the year of the row changes, so the second run shows that the same edit is accepted once
  // the row belongs to an earlier club year.
  Exec("update Leader_Service set Club_Year = '2024-2025' where Leader_Service_ID = " + std::to_string(current));
  EXPECT_TRUE(Show<TFormServiceDlg>(current, Lee, [&](TFormServiceDlg& d, THeadlessBackend& drv) {
    drv.Select(d.cbClubName, other);
    drv.Click(d.btnOK);
  }));
  EXPECT_EQ(Value("select Club_Name from Leader_Service where Leader_Service_ID = " + std::to_string(current)), other);
}

TEST_F(ServiceDialogTest, NewInTheChurchListAddsANameAndSelectsIt) {
  EXPECT_FALSE(Show<TFormServiceDlg>(0, Lee, [](TFormServiceDlg& d, THeadlessBackend& drv) {
    // Registered before the selection because choosing "<new>" opens the second dialog inside that
    // call; its script gets a driver of its own.
    drv.ExpectModal<ks::TFormAddLookupValueDlg>([](ks::TFormAddLookupValueDlg& a, THeadlessBackend& drv2) {
      EXPECT_EQ(a.FLookupTableName, "Gen_Church_Name");
      drv2.Type(a.cxTextEditValue, "Hillside Chapel");
      drv2.Click(a.btnOK);
    });
    drv.Select(d.cbChurch, "<new>");
    EXPECT_EQ(d.cbChurch->Text(), "Hillside Chapel");
    EXPECT_GE(d.cbChurch->Items.IndexOf("Hillside Chapel"), 0);
    drv.Click(d.btnCancel);
  }));
  // The new name stays in the lookup table although the service dialog was cancelled: the add
  // dialog saves it independently.
  EXPECT_EQ(Count("Gen_Church_Name where Church_Name = 'Hillside Chapel'"), 1);
}

using TrainingDialogTest = RecordDialogsTest;

TEST_F(TrainingDialogTest, CompletedEnablesTheDateAndItsClubYear) {
  EXPECT_TRUE(Show<TFormTrainingDlg>(0, Lee, [](TFormTrainingDlg& d, THeadlessBackend& drv) {
    EXPECT_EQ(d.cbRequired->Text(), "No");
    drv.Select(d.cbCompleted, "No");
    EXPECT_FALSE(d.deDateCompleted->Enabled());
    EXPECT_FALSE(d.cbClubYear->Enabled());
    // The refusal leaves the dialog open, and the script goes on to complete the same row.
    drv.Expect(Box::Error("A Training Description is required")).Answer(ks::mrOk);
    drv.Click(d.btnOK);
    drv.Select(d.cbCompleted, "Yes");
    EXPECT_TRUE(d.deDateCompleted->Enabled());
    EXPECT_TRUE(d.cbClubYear->Enabled());
    drv.Type(d.deDateCompleted, ks::DateToStr(ks::EncodeDate(2026, 3, 4)));
    drv.Focus(d.edNote);
    // 4 March 2026 lies in the club year that began in 2025, so the box shows 2025-2026 and not
    // the current 2026-2027.
    EXPECT_EQ(d.cbClubYear->Text(), "2025-2026");
    drv.Select(d.cbDescription, "Safety");
    drv.Click(d.btnOK);
  }));
  EXPECT_EQ(Rows("select Description, Completed, Club_Year from Leader_Training where Person_ID = " + std::to_string(Lee)),
            "Safety,Yes,2025-2026");
  EXPECT_EQ(Refreshes(), (std::vector<std::string>{"L9", "L6"}));
}

using ContactDialogTest = RecordDialogsTest;

TEST_F(ContactDialogTest, TheClubYearFollowsTheDateAndTheSetUpFlagIsLowered) {
  const auto save = [this](const std::string& aDate) {
    return Show<TFormContactDlg>(0, Ann, [aDate](TFormContactDlg& d, THeadlessBackend& drv) {
      EXPECT_FALSE(ks::AppSettingUpForm);
      EXPECT_EQ(d.cbMember->Items.IndexOf("Tester, Ina"), -1);
      drv.Select(d.cbContactBy, "Tester, Lee");
      drv.Select(d.cbContactType, "Phone");
      // With an empty date the dialog keeps the date it proposes, which gives the current club
      // year.
      if (!aDate.empty()) {
        drv.Type(d.deContactDate, aDate);
        drv.Focus(d.edNote);
      }
      drv.Click(d.btnOK);
    });
  };
  EXPECT_TRUE(save(""));
  EXPECT_TRUE(save(ks::DateToStr(ks::EncodeDate(2025, 10, 1))));
  // 1 October 2025 falls in 2025-2026. Sorting puts that row first although it was saved second.
  EXPECT_EQ(Rows("select Club_Year from Contact where Person_ID = " + std::to_string(Ann) + " order by Club_Year"),
            "2025-2026|2026-2027");
  ui().Expect(Box::Error("Unable to locate a Contact record for Contact_ID: 424242")).Answer(ks::mrOk);
  EXPECT_FALSE(ShowDialog("TFormContactDlg", 424242, Ann));
  // The flag must also come down when the record is not found and the dialog fails to open.
  EXPECT_FALSE(ks::AppSettingUpForm);
}

TEST_F(ContactDialogTest, TheCopyButtonsSaveAndStartTheNextRow) {
  EXPECT_TRUE(Show<TFormContactDlg>(0, Ann, [this](TFormContactDlg& d, THeadlessBackend& drv) {
    drv.Select(d.cbContactBy, "Tester, Lee");
    drv.Select(d.cbContactType, "Phone");
    drv.Type(d.edCode, "C7");
    // Saves the row and keeps the dialog open for another contact of Ann: the date returns to the
    // current club date and the contact person is emptied.
    drv.Click(d.btnNewSameMember);
    EXPECT_EQ(Count("Contact where Person_ID = " + std::to_string(Ann)), 1);
    EXPECT_EQ(d.deContactDate->Date(), ks::EncodeDate(2026, 11, 11));
    EXPECT_EQ(d.cbContactBy->Text(), "");
    drv.Select(d.cbContactBy, "Tester, Lee");
    drv.Select(d.cbContactType, "Phone");
    drv.Type(d.edCode, "C8");
    // Saves as well, but keeps the contact's details and empties the member, so only Kit has to be
    // chosen before OK.
    drv.Click(d.btnSameContactNewMember);
    EXPECT_EQ(d.cbMember->Text(), "");
    EXPECT_EQ(d.edCode->Text(), "C8");
    drv.Select(d.cbMember, "Tester, Kit");
    drv.Click(d.btnOK);
  }));
  EXPECT_EQ(Rows("select Person_ID, Contact_By_ID, Contact_Type, Code, Club_Year from Contact order by Code, Person_ID"),
            std::to_string(Ann) + "," + std::to_string(Lee) + ",Phone,C7,2026-2027|" + std::to_string(Ann) + "," +
                std::to_string(Lee) + ",Phone,C8,2026-2027|" + std::to_string(Kit) + "," + std::to_string(Lee) +
                ",Phone,C8,2026-2027");
}

}  // namespace
}  // namespace kstest::foundation
