// The self check-in kiosk over the starting folder on 18 November 2026,
// driven with input events: the family search, the members present and
// their attendance, the automatic reset on the virtual clock, and the
// name and password its menu asks for.
#include <gtest/gtest.h>

#include <string>

#include "app/foundation/error_log.h"
#include "app/programme/kiosk.h"
#include "engine/access/query.h"
#include "engine/access/table.h"
#include "platform/grid/griddriver.h"
#include "tests/app/foundation/foundation_fixture.h"
#include "tests/app/programme/checkin_fixture.h"

namespace ks {
namespace kiosk_tests {

using kstest::foundation::CheckInTest;
using kstest::foundation::Day;

// Person ids the fixture inserts under these names and the tests pass to Tick and Row; they must
// not clash with a person already in the folder.
constexpr int32_t kSam = 9201, kAmy = 9202, kLee = 9203;
const TDateTime kNov18 = Day(2026, 11, 18);

// SetUp prepares the family and the kiosk account, and a test then calls Open before any other
// helper, since Search, FamilyRows and RowOfMember go through FKiosk without a null check. Input
// runs through ui(), while Row reads the stored attendance back from the database, so screen and
// table are checked apart.
class KioskTest : public CheckInTest {
 protected:
  void SetUp() override {
    CheckInTest::SetUp();
    SetClubDate(kNov18);
    SetCurrentUser(102, "kiosk", "Kiosk", "Kiosk", 0);
    // The search lists only Active households, so without this status ShowTesters would not get
    // its one row.
    Exec("update Household set Status = 'Active', Parent_Name = 'Pat Tester' where Household_ID = 9001");
    Member(kSam, "Sam", "Sparks");
    Member(kAmy, "Amy", "Sparks");
    Member(kLee, "Lee", "Sparks", "Leader");
    for (int32_t p : {kSam, kAmy, kLee}) Sessions(p, "Sparks");
  }
  // The form goes before the base class takes down what it runs on. A test that deleted its form
  // itself leaves FKiosk null, which delete accepts.
  void TearDown() override {
    delete FKiosk;
    FKiosk = nullptr;
    CheckInTest::TearDown();
  }
  // Replaces FKiosk without freeing the old form, so a test that opens a second one deletes the
  // first before calling this.
  TFormKiosk* Open() {
    FKiosk = MakeForm<TFormKiosk>(Application);
    FKiosk->Show();
    return FKiosk;
  }
  void Search(const std::string& aText) {
    ui().Retype(FKiosk->editSearch, aText);
    TKey enter = VK_RETURN;
    ui().Key(FKiosk->editSearch, enter);
  }
  // A closed query counts as 0, the same as an open one without matches; tests that must tell them
  // apart ask Active() themselves.
  int FamilyRows() { return FKiosk->qrySearch->Active() ? FKiosk->qrySearch->RecordCount() : 0; }
  // Tester's members listed on page 1.
  void ShowTesters() {
    // The assertions here are fatal only to this helper: after a failure it returns and the
    // calling test still runs on.
    Search("tester");
    ASSERT_EQ(FamilyRows(), 1);
    ASSERT_TRUE(FKiosk->btnNext->Enabled());
    ui().Click(FKiosk->btnNext);
    ASSERT_EQ(FKiosk->PageControl1->ActivePage(), FKiosk->tsMembers);
  }
  // Looks the member up by filing name, because that is the column read from the grid: the name is
  // fetched from Person and compared with each data row, other row kinds being skipped. Names must
  // differ within the family, or the first match wins. A member who is not listed gives -1.
  int RowOfMember(int32_t aPerson) {
    TGridTableView* tv = FKiosk->gridMembersTV;
    TGridColumn* id = tv->ColumnByFieldName("Filing_Name");
    const std::string name = Value("select Filing_Name from Person where Person_ID = " + std::to_string(aPerson));
    for (int r = 0; r < tv->RowCount(); ++r)
      if (tv->Row(r).kind == TGridRow::Data && tv->DataController().Value(tv->Row(r).record, id).AsString() == name)
        return r;
    return -1;
  }
  // A tick stays on the form: the Person_Session row keeps its old Attend until Done is clicked or
  // the reset runs out.
  void Tick(int32_t aPerson) { ASSERT_TRUE(Grid().ClickCell(FKiosk->gridMembersTV, RowOfMember(aPerson), "colAttend")); }
  std::string Row(int32_t aPerson, const std::string& aColumns) { return SessionValue(aPerson, kNov18, aColumns); }
  TGridDriver& Grid() {
    if (!FGrid) FGrid = std::make_unique<TGridDriver>(ui());
    return *FGrid;
  }

  TFormKiosk* FKiosk = nullptr;

 private:
  std::unique_ptr<TGridDriver> FGrid;
};

TEST_F(KioskTest, CreationShowsTheChurchTheDateAndTheAccountsInterval) {
  // The account stores a longer style name than the combo box shows: 'Summer2008' appears as
  // "Summer", and choosing "Winter" stores 'Xmas2008Blue'.
  Exec("update DB_User set Style = 'Summer2008' where User_ID = 102");
  TFormKiosk* k = Open();
  EXPECT_EQ(k->lblWelcome->Caption(), "Welcome to Millbrook Community Church.  Please check in.");
  EXPECT_EQ(k->lblCurrentClubDate->Caption(), "Current Club Date: " + DateToStr(kNov18) + "  ");
  EXPECT_EQ(k->lblStep3->Caption(), "Step 3: Select the family members who are present on " + DateToStr(kNov18));
  EXPECT_EQ(k->PageControl1->ActivePage(), k->tsSearch);
  EXPECT_FALSE(k->btnNext->Enabled());
  // The interval is held in milliseconds, so this is 30 seconds; an entry of 45 on the options
  // page becomes 45000.
  EXPECT_EQ(k->FTimerResetInterval, 30000);
  EXPECT_EQ(k->cbStyle->Text(), "Summer");
  // The style is picked up when a form is created, so a second form is needed to see the unknown
  // name leave the combo box without a selection. Clearing the pointer keeps TearDown from
  // deleting the form twice.
  delete FKiosk;
  FKiosk = nullptr;
  Exec("update DB_User set Style = 'NoSuchSkin' where User_ID = 102");
  EXPECT_EQ(Open()->cbStyle->ItemIndex(), -1);
}

TEST_F(KioskTest, TheSearchFindsActiveHouseholdsByTheStartOfTheirName) {
  Exec("insert into Household (Household_ID, Filing_Name, Mailing_Name, Status) values (9002, 'O''Brien', 'The O''Briens', "
       "'Active')");
  Exec("insert into Household (Household_ID, Filing_Name, Mailing_Name, Status) values (9003, 'Smythe', 'The Smythes', "
       "'Inactive')");
  // Holds "sm" in the middle of the name only, so a search that matched anywhere would return one
  // row more than the count below.
  Exec("insert into Household (Household_ID, Filing_Name, Mailing_Name, Status) values (9004, 'Assmith', 'The Assmiths', "
       "'Active')");
  // Counted from the folder, so the expected number follows whatever households it already holds.
  const int sm = Count("Household where Upper(Filing_Name) like 'SM%' and Status = 'Active'");
  ASSERT_GT(sm, 0);
  struct TCase {
    const char* Text;
    int Rows;
  };
  // Blanks around the text and its letter case make no difference, an apostrophe is searched as
  // typed, and an Inactive household gives 0 rows and the box.
  const TCase cases[] = {{"sm", sm}, {" sm ", sm}, {"SM", sm}, {"O'Brien", 1}, {"o'b", 1}, {"Smythe", 0}};
  TFormKiosk* k = Open();
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Text);
    if (c.Rows == 0)
      ui().Expect(Box::Information(std::string("No Active Household Family Names contain: \"") + c.Text +
                                   "\"\n\nPlease ask for assistance."));
    Search(c.Text);
    EXPECT_EQ(FamilyRows(), c.Rows);
    EXPECT_EQ(k->btnNext->Enabled(), c.Rows > 0);
    // The typed text must not become part of the SQL; this is also what lets O'Brien be searched
    // without breaking a quoted string.
    EXPECT_EQ(k->qrySearch->SQL().Text().find(c.Text), std::string::npos);
  }
  // Nothing typed: nothing happens.
  Search("sm");
  // No box is expected here, and the rows of the search before it must still be there.
  Search("");
  EXPECT_EQ(FamilyRows(), sm);
}

TEST_F(KioskTest, DoneWritesTheTickedMembersAttendanceAsTheCheckInListDoes) {
  // A locked member is not listed.
  TFormKiosk* k = Open();
  ShowTesters();
  EXPECT_EQ(k->memTableMembers->RecordCount(), 3);
  Tick(kSam);
  Tick(kLee);
  // The check-in list marks Amy's uniform meanwhile.
  Exec("update Person_Session set Uniform = 1 where Person_ID = " + std::to_string(kAmy) + " and Session_Date = '2026-11-18'");
  // Taken before Done, so that the check below can show that writing Lee's attendance lost none of
  // the leader's service rows.
  const int leaderRows = Count("Leader_Service where Person_ID = " + std::to_string(kLee));
  ui().Click(k->btnDone);
  // Attendance alone earns 100 points, hence "1,100" for Attend and Points.
  EXPECT_EQ(Row(kSam, "Attend, Points"), "1,100");
  EXPECT_EQ(Row(kLee, "Attend"), "1");
  // The uniform was stored after the list was loaded. It survives only if Done leaves an unticked
  // member's newer values alone and does not write back what it read earlier.
  EXPECT_EQ(Row(kAmy, "Attend, Uniform"), "0,1");
  EXPECT_NE(Row(kSam, "Modified_By"), "");
  EXPECT_EQ(Value("select Last_Attend from Person where Person_ID = " + std::to_string(kSam)), DateToStr(kNov18));
  EXPECT_GE(Count("Leader_Service where Person_ID = " + std::to_string(kLee)), leaderRows);
  EXPECT_EQ(k->PageControl1->ActivePage(), k->tsSearch);
  EXPECT_EQ(k->editSearch->Text(), "");
  EXPECT_FALSE(k->qrySearch->Active());
}

TEST_F(KioskTest, ARowHeldByAnotherCopyIsSkippedAndNamedOnTheFirstPage) {
  TFormKiosk* k = Open();
  ShowTesters();
  Tick(kSam);
  Tick(kAmy);
  kstest::foundation::TOtherCopy other(DataFolder(), "Person_Session");
  ASSERT_TRUE(other.Table.Locate("Person_ID;Session_Date", VarArrayOf({kSam, Variant::FromDateTime(kNov18)}), {}));
  // Edit holds Sam's row from the second copy until Cancel, which comes after the click so that
  // the whole write meets the held row.
  other.Table.Edit();
  ui().Click(k->btnDone);
  other.Table.Cancel();
  EXPECT_EQ(Row(kSam, "Attend"), "0");
  // Sam's failure must not stop the walk: Amy's row is still written.
  EXPECT_EQ(Row(kAmy, "Attend"), "1");
  EXPECT_EQ(k->lblNotCheckedIn->Caption(), "Sam could not be checked in. Please ask a staff member for assistance.");
  // rfind with position 0 tests for a prefix, so the rest of the logged message may vary.
  EXPECT_EQ(kstest::foundation::ErrorLogDescriptions().back().rfind("FormKiosk.ApplyMarks: ", 0), 0u);
}

TEST_F(KioskTest, TheResetRecordsAWalkedAwayFamilysTicksAfterTheInterval) {
  Exec("update Kiosk set Reset_Interval = 10 where User_ID = 102");
  TFormKiosk* k = Open();
  k->StartResetTimer();
  ShowTesters();
  Tick(kAmy);
  // Three virtual seconds show as "3/10", elapsed over interval, and nothing is stored yet.
  ui().Advance(3000);
  EXPECT_EQ(k->lblCountdown->Caption(), "3/10");
  EXPECT_EQ(Row(kAmy, "Attend"), "0");
  // "< Back" starts the count again.
  ui().Click(k->btnBack);
  ui().Click(k->btnNext);
  // Ticked again because Next builds the list anew without the tick made before Back.
  Tick(kAmy);
  // One second short of the interval. Had the 3 seconds before Back still counted, 3 + 9 = 12
  // would have passed 10 and Amy would already be stored.
  ui().Advance(9000);
  EXPECT_EQ(Row(kAmy, "Attend"), "0");
  ui().Advance(1000);
  EXPECT_EQ(Row(kAmy, "Attend, Points"), "1,100");
  EXPECT_EQ(k->PageControl1->ActivePage(), k->tsSearch);
  EXPECT_EQ(k->editSearch->Text(), "");
  EXPECT_FALSE(k->qrySearch->Active());
  EXPECT_EQ(k->memTableMembers->RecordCount(), 0);
}

TEST_F(KioskTest, TicksDoNothingWhileTheNoMatchBoxIsOpen) {
  Exec("update Kiosk set Reset_Interval = 10 where User_ID = 102");
  TFormKiosk* k = Open();
  k->StartResetTimer();
  // The hook runs while the box is open. It lets 20 seconds pass, twice the interval, and the
  // count must stay at 0 so that no reset happens behind the box.
  ui().OnBox = [&](const TMessageBoxRequest&) {
    ui().Advance(20000);
    EXPECT_EQ(k->FSecondsElapsed, 0);
    EXPECT_EQ(k->lblCountdown->Caption(), "");
  };
  ui().Expect(Box::Information("No Active Household Family Names contain: \"zzz\"\n\nPlease ask for assistance."));
  Search("zzz");
  // The hook captures the local k by reference, so it is removed before the test returns.
  ui().OnBox = nullptr;
  EXPECT_EQ(k->FSecondsElapsed, 0);
}

TEST_F(KioskTest, OnlyAnActiveAdministratorOrKioskAccountOpensTheOptions) {
  // Copies the password of user 100, so the refusal of "former" comes from Active_Ind 'No' and not
  // from a wrong password.
  Exec("insert into DB_User (User_ID, Login_ID, Password, Active_Ind, Account_Type) select 110, 'former', Password, 'No', "
       "'Administrator' from DB_User where User_ID = 100");
  struct TCase {
    const char* Name;
    const char* Password;
    bool Opens;
  };
  const TCase cases[] = {
      {"demo", kstest::foundation::DemoPassword, true},   {"DEMO", kstest::foundation::DemoPassword, true},
      {"kiosk", kstest::foundation::KioskPassword, true}, {"leader", kstest::foundation::LeaderPassword, false},
      {"demo", "wrong", false},                           {"", kstest::foundation::DemoPassword, false},
      {"demo", "", false},                                {"former", kstest::foundation::DemoPassword, false},
  };
  TFormKiosk* k = Open();
  for (const TCase& c : cases) {
    SCOPED_TRACE(std::string(c.Name) + "/" + c.Password);
    ASSERT_TRUE(ui().Menu(k->PopupMenuKiosk, "Admin Options..."));
    EXPECT_EQ(k->lblCredentials->Caption(),
              "To access the Admin Options you must provide the name and password of an Admin or Kiosk user.");
    ui().Type(k->editUserName, c.Name);
    ui().Type(k->editPassword, c.Password);
    // Each kind of refusal shows the same text, so the box does not tell whether the name, the
    // password or the account type was at fault.
    if (!c.Opens) ui().Expect(Box::Information("Invalid name and/or password."));
    ui().Click(k->btnContinue);
    EXPECT_EQ(k->PageControl1->ActivePage(), c.Opens ? k->tsOptions : k->tsCredentials);
    EXPECT_EQ(k->editPassword->Text(), "");
    // Both ways out lead back to the search page, where the next case opens the menu again.
    ui().Click(c.Opens ? k->btnCloseOptions : k->btnCancel);
    EXPECT_EQ(k->PageControl1->ActivePage(), k->tsSearch);
  }
}

TEST_F(KioskTest, TheOptionsAreStoredInTheKioskRowAndTheStyleInTheAccount) {
  TFormKiosk* k = Open();
  ASSERT_TRUE(ui().Menu(k->PopupMenuKiosk, "Admin Options..."));
  ui().Type(k->editUserName, "kiosk");
  ui().Type(k->editPassword, kstest::foundation::KioskPassword);
  ui().Click(k->btnContinue);
  ASSERT_EQ(k->PageControl1->ActivePage(), k->tsOptions);
  ui().Retype(k->memoEditInstructions, "Welcome back!");
  ui().Retype(k->spinResetInterval, "45");
  ui().Select(k->cbStyle, "Winter");
  // The style is stored as soon as it is selected; the Kiosk row is read only after the options
  // are closed.
  EXPECT_EQ(Value("select Style from DB_User where User_ID = 102"), "Xmas2008Blue");
  ui().Click(k->btnCloseOptions);
  EXPECT_EQ(Rows("select Reset_Interval, Instructions from Kiosk where User_ID = 102"), "45,Welcome back!");
  EXPECT_NE(Value("select Modified_By from Kiosk where User_ID = 102"), "");
  // Closing the options also updates the open form, without creating it again.
  EXPECT_EQ(k->memoInstructions->Text(), "Welcome back!");
  EXPECT_EQ(k->FTimerResetInterval, 45000);
}

}  // namespace kiosk_tests
}  // namespace ks
