// The add-a-visitor dialog, headless over the emptied starting folder: the
// rows it posts at once, its clean-up, and the save of a new visitor, of a
// clubber already in the database and of a visitor put into an existing
// household.
#include <gtest/gtest.h>

#include <string>

#include "app/foundation/form_manager.h"
#include "app/foundation/session_state.h"
#include "app/foundation/shared_routines_members.h"
#include "app/main/member_lookups.h"
#include "app/members/add_a_visitor_dialog.h"
#include "app/programme/handbook_assignment_dialog.h"
#include "app/programme/programme_registration.h"
#include "tests/app/members/members_fixture.h"

namespace kstest::foundation {
namespace {

using namespace ks;

// The tests open the real dialog through the form manager and judge it mostly by the rows it
// leaves in the tables, because the dialog object is gone after a save or a cancel.
class AddAVisitorTest : public MembersTest {
 protected:
  void SetUp() override {
    MembersTest::SetUp();
    // The ID that Member returns is handed to the dialog as the bringer. The tests also write it
    // out as the literal 9101, so the two must stay equal.
    Bringer = Member(9101, "Bob", "T&T");
    // Set explicitly, so that the bringer's state does not depend on what Member stores in this
    // column.
    Exec("update Person set IsCheckedOut = False where Person_ID = 9101");
    // The bringer needs session rows of his own, since the credit for a visitor is read back from
    // Visitors_Num in his Person_Session row.
    Sessions(Bringer, "T&T");
  }
  // The open dialog (the newest).
  TFormAddAVisitorDlg* Open() {
    Manager().OpenForm(AddAVisitorFormClass, Bringer);
    TFormAddAVisitorDlg* found = nullptr;
    // There is no early exit: the last match wins, so with two dialogs open the later one in
    // Windows() is returned. Without a match the result stays null.
    for (TForm* f : Manager().Windows())
      if (auto* d = dynamic_cast<TFormAddAVisitorDlg*>(f)) found = d;
    return found;
  }
  // The counts of the four tables, as one text.
  std::string Counts() {
    // The Visitor count has to stay last, because the clubber test cuts it out of this text as the
    // part after the final comma.
    return std::to_string(Count("Person")) + "," + std::to_string(Count("Household")) + "," +
           std::to_string(Count("Communication")) + "," + std::to_string(Count("Visitor"));
  }
  // Fills in the least a save asks for, both names and a club. Tests that need a title, a church
  // or a household set these on top.
  void FillIn(TFormAddAVisitorDlg& d, const std::string& aFirst, const std::string& aLast) {
    ui().Type(d.dbeditFirstName, aFirst);
    ui().Type(d.dbeditLastName, aLast);
    ui().Focus(d.dbeditSuffix);  // leaves the last name
    ui().Select(d.cxComboBoxClubName, "T&T");
  }
  int32_t Bringer = 0;
};

TEST_F(AddAVisitorTest, TheSetUpRowsArePostedAtOnceAndCancelRemovesOnlyThisDialogsRows) {
  // Switched on before the dialog opens, since the address is already in the household row that
  // the dialog posts on opening. The row is compared with Administration further down.
  Exec("update \"Option\" set Use_Church_CSZ_As_Default = 'Yes'");
  // The baseline is taken before either dialog exists, so the comparison at the end covers the
  // rows of both.
  const std::string before = Counts();
  TFormAddAVisitorDlg* first = Open();
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(first->Caption(), "Add a Visitor brought by Tester, Bob");
  EXPECT_EQ(first->FormStyle(), TFormStyle::fsStayOnTop);
  // Both IDs are known while the dialog is still empty, and the queries below find the rows under
  // them although nothing has been typed or saved.
  const std::string h = std::to_string(first->FFormNewHouseholdID), p = std::to_string(first->FFormNewPersonID);
  // The literal 'Visitor' is selected as a column of the expected row, so both sides come out as
  // one text of status and address and no address has to be written into the test.
  EXPECT_EQ(Rows("select H.Status, H.City, H.State, H.Postal_Code from Household H where Household_ID = " + h),
            Rows("select 'Visitor', City, State, Postal_Code from Administration"));
  EXPECT_EQ(Rows("select Member_Type, Status, Activity_Permission, Registration_Current, Has_Uniform, IsCheckedOut "
                 "from Person where Person_ID = " + p),
            "Clubber,Visitor,No,No,No,False");
  EXPECT_EQ(Rows("select Category, Type, IsPrimary from Communication where Household_ID = " + h), "Phone,Home Phone,True");
  EXPECT_EQ(Rows("select Brought_By_ID from Visitor where Person_ID = " + p), "9101");
  // A second dialog for the same bringer posts a set of rows of its own. A clean-up that went by
  // bringer or by status would take these rows away with the first dialog's.
  TFormAddAVisitorDlg* second = Open();
  ASSERT_NE(second, first);
  const std::string withSecond = Counts();
  ui().Click(first->cxButtonCancel);
  // Pump lets the pending work of the close run before the tables are read.
  ui().Pump();
  EXPECT_EQ(Count("Person where Person_ID = " + std::to_string(second->FFormNewPersonID)), 1);
  EXPECT_EQ(Count("Visitor where Person_ID = " + std::to_string(second->FFormNewPersonID)), 1);
  ui().Click(second->cxButtonCancel);
  ui().Pump();
  EXPECT_EQ(Counts(), before);
  // Guards the comparison above: had opening the dialogs posted nothing, the counts would match
  // without any clean-up.
  EXPECT_NE(withSecond, before);
  EXPECT_TRUE(Manager().Windows().empty());
}

TEST_F(AddAVisitorTest, TheBookletPromptOpensTheHandbookDialogForTheVisitorAndHisClub) {
  // Registers the programme's own windows, so the modal that opens below is the real handbook
  // dialog.
  RegisterProgrammeWindows();
  TFormAddAVisitorDlg* d = Open();
  // Copied now, because the queries after OK run when the dialog no longer exists.
  const int32_t person = d->FFormNewPersonID;
  FillIn(*d, "Ann", "Booker");
  ASSERT_TRUE(ui().Check(d->cxCheckBoxPromptForBooklet, true));
  // The handler is set before the click on OK, since the handbook dialog opens and closes within
  // that click. It cancels, so the handbook dialog itself stores nothing.
  ui().ExpectModal<TFormHandbookAssignmentDlg>([&](TFormHandbookAssignmentDlg& h, TUiDriver& u) {
    EXPECT_EQ(h.PersonID, person);
    EXPECT_EQ(h.ClubName, "T&T");
    // rfind with position 0 can match only at the start, so this tests the beginning of the
    // header. The rest is left open and is printed if the test fails.
    EXPECT_EQ(h.lblHeader->Caption().rfind("Ann Booker, ", 0), 0u) << h.lblHeader->Caption();
    EXPECT_TRUE(u.Click(h.btnCancel));
  });
  ui().Click(d->cxButtonOK);
  ui().Pump();
  // Cancelling the handbook dialog gives up the book alone. The visitor is saved all the same, as
  // his Role row in the next check shows.
  EXPECT_EQ(Count("Book where Person_ID = " + std::to_string(person)), 0);
  EXPECT_EQ(Rows("select Club_Name, Role_Name from Role where Person_ID = " + std::to_string(person)), "T&T,Clubber");
}

TEST_F(AddAVisitorTest, InASecondaryCopyTheVisitorIsBornCheckedOut) {
  // Both settings come before Open, because the person row is posted on opening and has to carry
  // the checked-out flag and key 7 from the start.
  SetIsPrimaryDatabase(false);
  Main().SecondaryDBCheckout_Key = 7;
  TFormAddAVisitorDlg* d = Open();
  // The dialog frees itself on close: its new person's ID is kept first.
  const std::string person = std::to_string(d->FFormNewPersonID);
  EXPECT_EQ(Rows("select IsCheckedOut, Checkout_Key from Person where Person_ID = " + person), "True,7");
  EXPECT_EQ(Count("Person where Person_ID = " + person), 1);
  ui().Click(d->cxButtonCancel);
  ui().Pump();
  // The checked-out mark must not keep the dialog from removing its own row on Cancel.
  EXPECT_EQ(Count("Person where Person_ID = " + person), 0);
  // Puts the key back to zero, so the 7 does not outlast this test in the main object.
  Main().SecondaryDBCheckout_Key = 0;
}

TEST_F(AddAVisitorTest, SavingANewVisitorGivesHimHisRowsAndCreditsTheBringer) {
  // The dialog is never told this date. It has to come up with it as the date of the visit, and
  // the session checks below look for it.
  const TDateTime date = Day(2026, 11, 11);
  TFormAddAVisitorDlg* d = Open();
  const std::string p = std::to_string(d->FFormNewPersonID), h = std::to_string(d->FFormNewHouseholdID);
  // The apostrophe has to come through the save unchanged in the filing, mailing, parent and
  // visitor names.
  FillIn(*d, "Ann", "O'Neil");
  ui().Click(d->cxButtonOK);
  ui().Pump();
  // Rows puts commas between columns, and a filing name has a comma itself. The expected text
  // therefore holds three values: "O'Neil, Ann", "Ann" and "Ann O'Neil".
  EXPECT_EQ(Rows("select Filing_Name, Preferred_Name, Mailing_Name from Person where Person_ID = " + p),
            "O'Neil, Ann,Ann,Ann O'Neil");
  // The filing name is compared with what the shared routine builds for this household, so a
  // change of its format does not break the test. The parent name is fixed here.
  EXPECT_EQ(Rows("select Filing_Name, Parent_Name from Household where Household_ID = " + h),
            BuildHouseholdFilingName(std::stoi(h)) + ",Mr and Mrs O'Neil");
  EXPECT_EQ(Rows("select Club_Name, Role_Name, Team_Color, IsPrimary from Role where Person_ID = " + p),
            "T&T,Clubber,None,True");
  // Only the presence of session rows is checked, so the test does not depend on how many sessions
  // the club has.
  EXPECT_GT(Count("Person_Session where Person_ID = " + p), 0);
  EXPECT_EQ(Value("select Attend from Person_Session where Person_ID = " + p + " and Session_Date = '" +
                  IsoDate(date) + "'"),
            "1");
  // The credit goes to the bringer's own row of the same session date, which counts one visitor
  // after one save.
  EXPECT_EQ(Value("select Visitors_Num from Person_Session where Person_ID = 9101 and Session_Date = '" +
                  IsoDate(date) + "'"),
            "1");
  // 11 November 2026 falls in the club year 2026-2027. The bringer's name is stored next to his
  // ID.
  EXPECT_EQ(Rows("select Brought_By_ID, Brought_By_Name, Club_Year, Club_Visited, Visitor_Name from Visitor where "
                 "Person_ID = " + p),
            "9101,Tester, Bob,2026-2027,T&T,O'Neil, Ann");
  // An empty home phone leaves the phone row without a number.
  EXPECT_EQ(Rows("select Type, Display_As from Communication where Household_ID = " + h), "Home Phone,");
  EXPECT_TRUE(Manager().Windows().empty());
}

TEST_F(AddAVisitorTest, EachCheckOfTheSaveShowsItsTextAndSavesNothing) {
  TFormAddAVisitorDlg* d = Open();
  const std::string p = std::to_string(d->FFormNewPersonID);
  // Names and club are both missing here, yet one box is expected: the names are checked first and
  // the save stops there.
  ui().Expect(Box::Error("The visitor's First and Last Name is required."));
  ui().Click(d->cxButtonOK);
  ui().Type(d->dbeditFirstName, "Ann");
  ui().Type(d->dbeditLastName, "Lee");
  // With the names filled in, the same button gets as far as the club check.
  ui().Expect(Box::Error("A Club Assignment is required."));
  ui().Click(d->cxButtonOK);
  ui().Click(d->cxRadioButtonInTheDatabase);
  // Switching to a clubber from the database without choosing one disables OK, so this case is
  // held back by the button and not by a message.
  EXPECT_FALSE(d->cxButtonOK->Enabled());
  // "New" is the first name the row was posted with. The typed "Ann" must not have reached the
  // table through a refused save.
  EXPECT_EQ(Value("select First_Name from Person where Person_ID = " + p), "New");
  EXPECT_EQ(Count("Role where Person_ID = " + p), 0);
  ui().Click(d->cxButtonCancel);
  ui().Pump();
}

TEST_F(AddAVisitorTest, AClubberAlreadyInTheDatabaseGetsTheVisitAndTheSetUpRowsGo) {
  // The two statuses differ in their result: a Prospect becomes a Visitor, while an Active clubber
  // stays Active.
  for (const char* status : {"Prospect", "Active"}) {
    SCOPED_TRACE(status);
    // The second pass creates person 9102 again, so his rows from the first pass have to go.
    Exec("delete from Person where Person_ID = 9102");
    Exec("delete from Role where Person_ID = 9102");
    Member(9102, "Cal", "T&T");
    Exec(std::string("update Person set IsCheckedOut = False, Status = '") + status + "' where Person_ID = 9102");
    Sessions(9102, "T&T");
    // He already has a role and sessions in this club, so the save must add to neither. The counts
    // are taken before the dialog opens.
    const int roles = Count("Role where Person_ID = 9102"), sessions = Count("Person_Session where Person_ID = 9102");
    const std::string before = Counts();
    TFormAddAVisitorDlg* d = Open();
    // The set-up person is posted even though the visit will belong to 9102. The ID is kept to
    // show that the row is gone afterwards.
    const int32_t setUpPerson = d->FFormNewPersonID;
    ui().Click(d->cxRadioButtonInTheDatabase);
    ui().Select(d->cxComboBoxClubberNames, "Tester, Cal");
    ui().Select(d->cxComboBoxClubName, "T&T");
    ui().Click(d->cxButtonOK);
    ui().Pump();
    EXPECT_EQ(Count("Person where Person_ID = " + std::to_string(setUpPerson)), 0);
    // The visit is stored under the clubber's own ID, not under that of the set-up person.
    EXPECT_EQ(Count("Visitor where Person_ID = 9102 and Club_Visited = 'T&T'"), 1);
    EXPECT_EQ(Count("Role where Person_ID = 9102"), roles);
    EXPECT_EQ(Count("Person_Session where Person_ID = 9102"), sessions);
    EXPECT_EQ(Value("select Status from Person where Person_ID = 9102"),
              std::string(status) == "Prospect" ? "Visitor" : "Active");
    EXPECT_EQ(Value("select Attend from Person_Session where Person_ID = 9102 and Session_Date = '2026-11-11'"), "1");
    EXPECT_EQ(Value("select Filing_Name from Household where Household_ID = 9001"), BuildHouseholdFilingName(9001));
    // One Visitor row more, the set-up person, household and phone gone.
    EXPECT_EQ(Count("Visitor"), std::stoi(before.substr(before.rfind(',') + 1)) + 1);
    // Without this the second pass would find two visits for 9102 where it expects one.
    Exec("delete from Visitor where Person_ID = 9102");
  }
}

TEST_F(AddAVisitorTest, ANewVisitorInAnExistingHouseholdLeavesNoSetUpHousehold) {
  TFormAddAVisitorDlg* d = Open();
  // Kept to show after the save that the set-up household and its phone row are gone, the visitor
  // having moved to household 9001.
  const int32_t h = d->FFormNewHouseholdID;
  const std::string p = std::to_string(d->FFormNewPersonID);
  FillIn(*d, "Dee", "Tester");
  ui().Click(d->cxRadioButtonExistingHousehold);
  ui().Select(d->cxLookupComboBoxHousehold, "Tester");
  ui().Click(d->cxCheckBoxGuestOf);  // no guest: nobody is credited
  ui().Click(d->cxButtonOK);
  ui().Pump();
  EXPECT_EQ(Value("select Household_ID from Person where Person_ID = " + p), "9001");
  EXPECT_EQ(Count("Household where Household_ID = " + std::to_string(h)), 0);
  EXPECT_EQ(Count("Communication where Household_ID = " + std::to_string(h)), 0);
  // Without a guest the ID is stored as 0 and the name is empty, which Rows gives as "0,".
  EXPECT_EQ(Rows("select Brought_By_ID, Brought_By_Name from Visitor where Person_ID = " + p), "0,");
  // The bringer does have a row for that session, and its count must still be 0.
  EXPECT_EQ(Value("select Visitors_Num from Person_Session where Person_ID = 9101 and Session_Date = '2026-11-11'"),
            "0");
}

TEST_F(AddAVisitorTest, TheDeleteKeyTakesBackTheChosenChurch) {
  // Added before the dialog opens, so that the church box has this name to offer.
  Exec("insert into Gen_Church_Name (Church_Name) values ('Grace Chapel')");
  TFormAddAVisitorDlg* d = Open();
  const std::string h = std::to_string(d->FFormNewHouseholdID);
  FillIn(*d, "Eve", "Lane");
  // An assertion, because a selection that failed would leave the box empty and let the later
  // checks pass for the wrong reason.
  ASSERT_TRUE(ui().Select(d->cxDBComboBoxChurchName, "Grace Chapel"));
  ASSERT_TRUE(ui().Key(d->cxDBComboBoxChurchName, VK_DELETE));
  EXPECT_EQ(d->cxDBComboBoxChurchName->Text(), "");
  ui().Click(d->cxButtonOK);
  ui().Pump();
  // The key must also clear the value behind the box, or the save would still store the church.
  EXPECT_EQ(Value("select Church_Name from Household where Household_ID = " + h), "");
}

TEST_F(AddAVisitorTest, TitleBirthDateAndTheDuplicateNameWarning) {
  TFormAddAVisitorDlg* d = Open();
  ui().Select(d->dbcboTitle, "Mr");
  // Moving on from the title is the step after which the gender is expected to be filled in.
  ui().Focus(d->dbeditFirstName);
  EXPECT_EQ(d->dbcboGender->Text(), "Male");
  ui().Type(d->dbDateEditBirthdate, DateToStr(Day(2019, 3, 14)));
  ui().Focus(d->dbeditFirstName);
  // Grade and age are worked out by the same lookups as in the program, since both depend on the
  // current date.
  EXPECT_EQ(d->dbcboSchoolGrade->Text(), TMemberLookups::GetGrade(Day(2019, 3, 14)));
  EXPECT_EQ(d->lblAge->Caption(), "Age: " + std::to_string(TMemberLookups::Age(Day(2019, 3, 14))));
  ui().Type(d->dbeditFirstName, "Bob");
  // Only the start of the text is compared, because the message goes on after the colon. It is
  // expected before the name is typed and left.
  ui().Expect(Box::Warning("Caution: A member record already exists with a First and Last Name matching: ").Prefix());
  ui().Type(d->dbeditLastName, "Tester");
  ui().Focus(d->dbeditSuffix);
  ui().Select(d->cxComboBoxClubName, "T&T");
  // The warning does not block the save: a second "Tester, Bob" is stored.
  ui().Click(d->cxButtonOK);
  ui().Pump();
  // The bringer has the same filing name and is left out by his ID. BDate_Hidden keeps month and
  // day under the year 2000, so 14 March 2019 is stored as 14 March 2000.
  EXPECT_EQ(Value("select BDate_Hidden from Person where Filing_Name = 'Tester, Bob' and Person_ID <> 9101"),
            DateToStr(Day(2000, 3, 14)));
}

}  // namespace
}  // namespace kstest::foundation
