// The check-in list's editing of a row on 18 November 2026, driven through
// the grid: the marks and their points, the post's effects, the dues with
// their payment, the offering, excuses, the week's team, the speed check,
// the reminders, the lock and a second copy, and the minute timer.
#include <memory>
#include <string>
#include <vector>

#include "app/main/main_routines.h"
#include "engine/access/table.h"
#include "platform/runtime/sysutils.h"
#include "tests/app/programme/checkin_fixture.h"

namespace ks {
namespace {

using kstest::foundation::CheckInTest;
using kstest::foundation::Cur;
using kstest::foundation::Day;
using kstest::foundation::kDateReminder;

// Edits rows of the check-in list as a user does, by clicking and typing in grid cells, and
// compares what reaches the database. Opening queues the club-date reminder that belongs to the
// window's first edit; the cell helpers then look up the member's row anew each time. A click on a
// check box posts the row at once, whereas typed points stay in edit until the row is left, the
// minute timer fires or the list is closed. The money tests finish by asking for broken
// invariants, because a dues mark, its payment and its fee must keep agreeing.
constexpr int32_t kSam = 9101;
constexpr int32_t kLee = 9102;
const TDateTime kNov18 = Day(2026, 11, 18);

// Sets up one Sparks member with session rows. Tests that need a second person add Lee themselves.
class CheckInEditingTest : public CheckInTest {
 protected:
  void SetUp() override {
    CheckInTest::SetUp();
    SetClubDate(kNov18);
    Shell().DateCombo->Items.Clear();
    Shell().DateCombo->Items.Add(DateToStr(kNov18));
    Shell().DateCombo->SetItemIndex(0);
    Member(kSam, "Sam", "Sparks");
    Sessions(kSam, "Sparks");
    // These options sit on the main form, outside the window under test. They are switched off so
    // that ticking one box changes no other mark unless a test turns them on.
    FormMain()->SpeedCheck_Church = FormMain()->SpeedCheck_Dues = FormMain()->SpeedCheck_Uniform = false;
    FormMain()->SpeedCheck_Bible = FormMain()->SpeedCheck_Book = FormMain()->SpeedCheck_Bonus = false;
    FormMain()->SpeedCheck_CustomChkbox1 = FormMain()->SpeedCheck_CustomChkbox2 = false;
  }
  // Docked, with the club-date reminder of the first edit expected.
  TFormCheckInList* Open(bool aExpectReminder = true) {
    TFormCheckInList* w = Dock();
    EXPECT_NE(w, nullptr);
    // The reminder comes with the first edit rather than with docking, so it is queued here for
    // whatever cell the test touches first.
    if (aExpectReminder) ui().Expect(Box::Warning(kDateReminder));
    return w;
  }
  bool Click(TFormCheckInList* w, int32_t aPerson, const char* aColumn) {
    return Grid().ClickCell(w->cxGridBandedTV, RowOf(w, aPerson), aColumn);
  }
  // Only fills the cell. Whether the row is posted at once depends on the column, so tests of
  // points and amounts call LeaveRow afterwards.
  bool Type(TFormCheckInList* w, int32_t aPerson, const char* aColumn, const std::string& aText) {
    return Grid().EditCell(w->cxGridBandedTV, RowOf(w, aPerson), aColumn, aText);
  }
  // Leaves the member's row for another one (which posts it).
  void LeaveRow(TFormCheckInList* w, int32_t aPerson) {
    // Any other row will do: row 1 when the member is in row 0, otherwise row 0. The grid
    // therefore needs at least two rows.
    const int row = RowOf(w, aPerson);
    Grid().FocusRow(w->cxGridBandedTV, row == 0 ? 1 : 0);
  }
  std::string Sam(const std::string& aColumns) { return SessionValue(kSam, kNov18, aColumns); }
  void DuesCollected() {
    Exec("update \"Option\" set DuesAreCollected = True");
    // An open option table may still hold the old value, so it is refreshed; a closed one needs
    // nothing.
    if (Dm1().tblOption->Active()) Dm1().tblOption->Refresh();
  }
  TGridDriver& Grid() {
    if (!FGrid) FGrid = std::make_unique<TGridDriver>(ui());
    return *FGrid;
  }

 private:
  std::unique_ptr<TGridDriver> FGrid;
};

// Follows one row through several marks, then checks the member's last attendance and the club
// session, which the same posts have to bring up to date.
TEST_F(CheckInEditingTest, EachMarkRecountsThePointsAndThePostReachesTheRestOfTheDatabase) {
  // The flag is lowered first, so that finding it True at the end can only come from the edits
  // made here.
  Exec("update Club_Session set NeedsToBeUpdated = False where Session_Date = '2026-11-18'");
  TFormCheckInList* w = Open();
  ASSERT_NE(w, nullptr);
  ASSERT_GE(RowOf(w, kSam), 0);
  struct TCase {
    const char* Name;
    const char* Column;
    const char* Typed;  // null: a click on the check box
    const char* Columns;
    const char* After;
  };
  // The cases build on each other and must stay in this order. Club gives 100, the uniform adds 50
  // to make 150, and five game points make 155. The visitor mark is set and taken back in between
  // and leaves no points behind.
  const TCase cases[] = {
      {"Club ticked", "colAttend", nullptr, "Attend, Points", "1,100"},
      {"Uniform adds its points", "colUniform", nullptr, "Uniform, Points", "1,150"},
      {"Yes counts one visitor", "colVisitors", nullptr, "Visitors, Visitors_Num", "1,1"},
      {"Yes unticked counts none", "colVisitors", nullptr, "Visitors, Visitors_Num", "0,0"},
      {"Game points on leaving the cell", "colGame_Points", "5", "Game_Points, Points", "5,155"},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    if (c.Typed == nullptr) {
      ASSERT_TRUE(Click(w, kSam, c.Column));
    } else {
      ASSERT_TRUE(Type(w, kSam, c.Column, c.Typed));
      LeaveRow(w, kSam);
    }
    EXPECT_FALSE(IsEditMode(w->tblCheckIn->State()));
    EXPECT_EQ(Sam(c.Columns), c.After);
  }
  // The first ten characters leave out a time part, so only the date is compared.
  EXPECT_EQ(Value("select Last_Attend from Person where Person_ID = 9101").substr(0, 10), DateToStr(kNov18));
  EXPECT_EQ(Value("select NeedsToBeUpdated from Club_Session where Session_Date = '2026-11-18' and Club_Name = "
                  "'Sparks'"),
            "True");
}

TEST_F(CheckInEditingTest, ALeadersPostedRowUpdatesHisServiceOfTheYear) {
  Member(kLee, "Lee", "Sparks", "Leader");
  Main().CreateSessionPointRecords(kLee, "Sparks", "Leader");
  // With his service rows deleted, a count of exactly one after the click shows that posting the
  // attendance created the record for the year.
  Exec("delete from Leader_Service where Person_ID = 9102");
  TFormCheckInList* w = Open();
  ASSERT_NE(w, nullptr);
  // The list has to be switched to leaders before Lee's row can be found and clicked.
  ui().Select(w->cxComboBoxMemberType, "Leaders only");
  ASSERT_TRUE(Click(w, kLee, "colAttend"));
  EXPECT_EQ(SessionValue(kLee, kNov18, "Attend"), "1");
  EXPECT_EQ(Count("Leader_Service where Person_ID = 9102 and Club_Year = '2026-2027'"), 1);
}

// Takes one row through the whole life of a dues payment: refused without a fee, created together
// with one, removed by unticking, removed by a zero amount, and finally protected because it came
// from the household ledger.
TEST_F(CheckInEditingTest, TheDuesMarkWritesOrRemovesItsPaymentAndAskedForAFeeWhenThereIsNone) {
  DuesCollected();
  // Sparks must charge dues in this year; without an amount above zero the question about a
  // missing fee would have no ground.
  ASSERT_GT(TDuesEngine::GetAnnualDuesAmt("Sparks", "2026-2027"), Currency());
  TFormCheckInList* w = Open();
  ASSERT_NE(w, nullptr);
  const std::string question =
      "Sam does not have a Fee record representing the Annual Dues. Should one be created now so this payment may be "
      "applied to it?";
  // No: the row is put back unpaid.
  ui().Expect(Box::Question(question)).Answer(mrNo);
  ASSERT_TRUE(Click(w, kSam, "colDues_Pd"));
  EXPECT_EQ(Sam("Dues_Pd, Dues_Pd_Amt"), "0,0");
  EXPECT_EQ(Count("Fee where Person_ID = 9101"), 0);
  // Yes: the year's dues fee and a payment linked to the row.
  ui().Expect(Box::Question(question)).Answer(mrYes);
  ASSERT_TRUE(Click(w, kSam, "colDues_Pd"));
  EXPECT_EQ(Sam("Dues_Pd"), "1");
  EXPECT_EQ(Count("Fee where Person_ID = 9101 and For_Dues = True and Club_Year = '2026-2027'"), 1);
  // The payment's ID is kept because the link on the row is no use once the payment is gone, and
  // the test still has to show that this very record was removed.
  const std::string payment = Sam("Payment_ID");
  EXPECT_EQ(Count("Payment where Payment_ID = " + payment + " and Person_ID = 9101"), 1);
  // With the fee, unticking removes the payment and journals it.
  const int journal = Count("Deletion_Log");
  ASSERT_TRUE(Click(w, kSam, "colDues_Pd"));
  EXPECT_EQ(Sam("Dues_Pd, Dues_Pd_Amt"), "0,0");
  EXPECT_EQ(Count("Payment where Payment_ID = " + payment), 0);
  // Only growth of the deletion log is asked for, since removing a payment may journal more than
  // one record.
  EXPECT_GT(Count("Deletion_Log"), journal);
  // An amount of 0.00 unticks the mark.
  ASSERT_TRUE(Click(w, kSam, "colDues_Pd"));
  ASSERT_EQ(Sam("Dues_Pd"), "1");
  // No question is expected for the renewed tick, as the fee from the second attempt still exists.
  // Typing 0.00 then has the same effect as unticking: mark and amount both go back to zero.
  ASSERT_TRUE(Type(w, kSam, "colDues_Pd_Amt", "0.00"));
  LeaveRow(w, kSam);
  EXPECT_EQ(Sam("Dues_Pd, Dues_Pd_Amt"), "0,0");
  EXPECT_TRUE(kstest::foundation::BrokenMoneyInvariants().empty());
  // A payment made in the household ledger (no session) keeps the mark.
  Exec("insert into Payment (Household_ID, Person_ID, Session_ID, Amount, Unapplied_Amt, Type) values (9001, 9101, 0, "
       "2, 2, 'Cash')");
  // Session_ID 0 marks the payment as not made from a session. The highest Payment_ID is the one
  // just inserted, and the row is linked to it by hand.
  Exec("update Person_Session set Payment_ID = " + Value("select max(Payment_ID) from Payment") +
       " where Person_ID = 9101 and Session_Date = '2026-11-18'");
  w->ActionRefresh->Execute();
  // Tells the driver that the coming click is meant to be refused, so Click returns false and the
  // mark stays.
  Grid().ExpectRefusals = true;
  EXPECT_FALSE(Click(w, kSam, "colDues_Pd"));
}

// The limit for a typed amount is the fee's open balance plus what the row already carries,
// because the row's old payment is replaced by the new one.
TEST_F(CheckInEditingTest, ATypedDuesAmountKeepsAtMostWhatTheRowMayCarry) {
  DuesCollected();
  // Previous: what the row carried when the edit began ("tick": the club's
  // weekly amount, ticked just before; the fee is 25.00).
  struct TCase {
    const char* Name;
    const char* Previous;
    const char* Typed;
    const char* Kept;
    const char* Offered;  // null: no question
  };
  // With a fee of 25, typing 30 after a tick keeps 25 and offers the other 5. From 10 the balance
  // is 15, so the row may carry 25 and 20 fits. From 20 the balance is only 5, yet 10 is kept,
  // since the row's own 20 counts as free again.
  const TCase cases[] = {
      {"above what the row may carry", "tick", "30", "25", "5.00"},
      {"within what the row may carry", "10", "20", "20", nullptr},
      {"lowered below the balance", "20", "10", "10", nullptr},
  };
  TFormCheckInList* w = Open();
  ASSERT_NE(w, nullptr);
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    // Every case begins without money records: the links between fees and payments go first, then
    // the payments and fees, and last the marks on the rows.
    Exec("delete from Fee_Payment where Person_ID = 9101");
    Exec("delete from Payment where Household_ID = 9001");
    Exec("delete from Fee where Person_ID = 9101");
    Exec("update Person_Session set Dues_Pd = 0, Dues_Pd_Amt = 0, Payment_ID = 0 where Person_ID = 9101");
    Main().CreateFeeForAnnualDues(Household, kSam, "Sparks", "Annual");
    // The fee is fixed at 25 after it is created, so the expected figures do not depend on what
    // the club charges.
    Exec("update Fee set Amount = 25, Balance_Due = 25 where Person_ID = 9101");
    const bool tick = std::string(c.Previous) == "tick";
    if (!tick) CheckDues(kSam, kNov18, 1, Cur(c.Previous));
    w->ActionRefresh->Execute();
    ASSERT_TRUE(Click(w, kSam, "colAttend"));
    if (tick) ASSERT_TRUE(Click(w, kSam, "colDues_Pd"));
    // Confirms the starting balance before anything is typed: 25 less what the row carries, read
    // from the table after a tick and taken from the case otherwise.
    const Currency owed = Cur("25.00") - (tick ? Money("select Dues_Pd_Amt from Person_Session where Person_ID = 9101 "
                                                       "and Session_Date = '2026-11-18'")
                                               : Cur(c.Previous));
    ASSERT_EQ(Money("select Balance_Due from Fee where Person_ID = 9101"), owed);
    if (c.Offered != nullptr) {
      ui().Expect(Box::Question(std::string("An amount entered in this field is applied only to a member's dues. \rSam "
                                            "only owes a balance of $") +
                                c.Kept + ".00.\r\rDo you want the overpayment of $" + c.Offered + " to be posted")
                      .Prefix())
          .Answer(mrYes);
      ui().Expect(Box::Information(std::string("A payment of $") + c.Offered + " was successfully posted."));
    }
    ASSERT_TRUE(Type(w, kSam, "colDues_Pd_Amt", c.Typed));
    LeaveRow(w, kSam);
    EXPECT_EQ(Money("select Dues_Pd_Amt from Person_Session where Person_ID = 9101 and Session_Date = '2026-11-18'"),
              Cur(c.Kept));
    // An accepted overpayment becomes a payment of its own that is wholly unapplied, so the
    // household's unapplied sum is 5.00 in the first case and zero in the others.
    EXPECT_EQ(Money("select sum(Unapplied_Amt) from Payment where Household_ID = 9001"),
              c.Offered != nullptr ? Cur(c.Offered) : Currency());
    EXPECT_TRUE(kstest::foundation::BrokenMoneyInvariants().empty());
  }
  // A negative amount is refused and the editor shows 0.
  ui().Expect(Box::Error("Negative amounts are not permitted."));
  // The refusal comes while the cell is being left, without leaving the row, so the field of the
  // open dataset is checked here and not the table.
  ASSERT_TRUE(Type(w, kSam, "colDues_Pd_Amt", "-3"));
  EXPECT_EQ(w->tblCheckIn->FieldByName("Dues_Pd_Amt")->AsCurrency(), Currency());
}

// Changing a paid amount replaces its payment. The test makes the new payment fail and demands
// that the row does not go on claiming to be paid.
TEST_F(CheckInEditingTest, APaymentRebuildThatFailsLeavesTheRowUnpaidAndSaysSo) {
  DuesCollected();
  Main().CreateFeeForAnnualDues(Household, kSam, "Sparks", "Annual");
  CheckDues(kSam, kNov18, 1, Cur("2.00"));
  TFormCheckInList* w = Open();
  ASSERT_NE(w, nullptr);
  ASSERT_TRUE(Click(w, kSam, "colAttend"));
  // The new payment cannot be written.
  Dm1().tblPayment->BeforePost = [](TDataSet*) { throw Exception("the disk is full"); };
  ui().Expect(Box::Error("CheckInList.RebuildDuesPayment: the disk is full"));
  // Going from 2.00 to 4 forces the rebuild, which runs into the exception when the row is posted.
  ASSERT_TRUE(Type(w, kSam, "colDues_Pd_Amt", "4"));
  LeaveRow(w, kSam);
  // The hook sits on the shared payment table, so it is taken off before anything else might post
  // there.
  Dm1().tblPayment->BeforePost = nullptr;
  // Neither the new 4.00 nor the old 2.00 survives: mark and amount are zero, which agrees with a
  // payment that no longer exists.
  EXPECT_EQ(Sam("Dues_Pd, Dues_Pd_Amt"), "0,0");
  // LeaveRow moved the dataset to another member, so Sam is located again to see that the open
  // list shows the same as the table.
  ASSERT_TRUE(w->tblCheckIn->Locate("Person_ID", Variant(kSam), {}));
  EXPECT_EQ(w->tblCheckIn->FieldByName("Dues_Pd")->AsInteger(), 0);
  EXPECT_EQ(kstest::foundation::ErrorLogDescriptions().back(), "CheckInList.RebuildDuesPayment: the disk is full");
  EXPECT_TRUE(kstest::foundation::BrokenMoneyInvariants().empty());
}

TEST_F(CheckInEditingTest, AnOfferingKeepsOneAutomaticDonationOfTheDate) {
  TFormCheckInList* w = Open();
  ASSERT_NE(w, nullptr);
  ASSERT_TRUE(Type(w, kSam, "colOffering", "2.00"));
  LeaveRow(w, kSam);
  EXPECT_EQ(Count("Donation where Person_ID = 9101"), 1);
  // The donation has to match in date, fund and the automatic flag, the fund being the one stored
  // on the row. Setting the offering to 0 afterwards removes the record rather than keeping one of
  // zero.
  EXPECT_EQ(Money("select Amount from Donation where Person_ID = 9101 and Date_Received = '2026-11-18' and "
                  "AutoCreated = True and Fund_ID = " + Sam("Fund_ID")),
            Cur("2.00"));
  ASSERT_TRUE(Type(w, kSam, "colOffering", "0"));
  LeaveRow(w, kSam);
  EXPECT_EQ(Count("Donation where Person_ID = 9101"), 0);
}

TEST_F(CheckInEditingTest, ExcusingARowIsRefusedWhenMarkedAndClearsChurchOnlyWhenAsked) {
  TFormCheckInList* w = Open();
  ASSERT_NE(w, nullptr);
  // The two excuse columns are made visible first, so that the driver has cells to click.
  w->colAttend_Excused->SetVisible(true);
  w->colSS_Attend_Excused->SetVisible(true);
  ASSERT_TRUE(Click(w, kSam, "colAttend"));
  ui().Expect(Box::Information("You cannot excuse attendance for this member because one or more of the categories").Prefix());
  // The click itself succeeds, because the cell can be edited; it is the rule behind it that shows
  // the message and leaves the row at 1,0.
  ASSERT_TRUE(Click(w, kSam, "colAttend_Excused"));
  EXPECT_EQ(Sam("Attend, Attend_Excused"), "1,0");
  // On an empty row the excuse holds and "Club" is read-only.
  ASSERT_TRUE(Click(w, kSam, "colAttend"));
  ASSERT_TRUE(Click(w, kSam, "colAttend_Excused"));
  EXPECT_EQ(Sam("Attend, Attend_Excused"), "0,1");
  // Here the refusal lies in the cell: an excused row makes Club read-only, so the click does not
  // get through at all. The flag is reset right after, or the next ordinary click would be judged
  // wrongly.
  Grid().ExpectRefusals = true;
  EXPECT_FALSE(Click(w, kSam, "colAttend"));
  Grid().ExpectRefusals = false;
  ASSERT_TRUE(Click(w, kSam, "colAttend_Excused"));
  const std::string ss =
      "This member is currently marked as present for SS/Church. If you mark this as an excused SS/Church absence, "
      "the SS/Church Attendance checkbox will be cleared.\r\rAre you sure you want to do this?";
  struct TCase {
    TModalResult Answer;
    const char* After;  // SS_Attend, SS_Attend_Excused
  };
  for (const TCase& c : {TCase{mrNo, "1,0"}, TCase{mrYes, "0,1"}}) {
    // Church is ticked only if it is not already. After the answer No it is still set, and another
    // click would untick it before the second case.
    if (Sam("SS_Attend") == "0") ASSERT_TRUE(Click(w, kSam, "colSS_Attend"));
    ASSERT_EQ(Sam("SS_Attend"), "1");
    ui().Expect(Box::Question(ss)).Answer(c.Answer);
    ASSERT_TRUE(Click(w, kSam, "colSS_Attend_Excused"));
    EXPECT_EQ(Sam("SS_Attend, SS_Attend_Excused"), c.After);
  }
}

TEST_F(CheckInEditingTest, TheWeeksTeamColourGoesToTheRoleAndTheLaterDatesWhenAsked) {
  // Role and session rows all start at None, so every Red counted later was written by this test.
  Exec("update Role set Team_Color = 'None' where Person_ID = 9101");
  Exec("update Person_Session set Team_Color = 'None' where Person_ID = 9101");
  TFormCheckInList* w = Open();
  ASSERT_NE(w, nullptr);
  const auto question = [](const std::string& aColour) {
    return "The Team Color has been changed on this member's master record, and it has been changed for this week. "
           "Do you want to change Sam Tester's Team Color to \"" +
           aColour + "\" for all future club sessions?\r\rNote: Club dates prior to " + DateToStr(kNov18) +
           " will not be affected.";
  };
  const std::string later = "Person_Session where Person_ID = 9101 and Session_Date > '2026-11-18' and Team_Color = 'Red'";
  // Answering No concerns the later dates only; the role and the current week have changed
  // already, while the count of later Red rows stays zero.
  ui().Expect(Box::Question(question("Red"))).Answer(mrNo);
  ASSERT_TRUE(Type(w, kSam, "colTeam_Color", "Red"));
  EXPECT_EQ(Value("select Team_Color from Role where Person_ID = 9101"), "Red");
  EXPECT_EQ(Sam("Team_Color"), "Red");
  EXPECT_EQ(Count(later), 0);
  // With the role held in edit by a second copy, only the week changes.
  {
    // A second copy of the table keeps Sam's role in edit, so the list cannot write to it. The
    // week's colour is still saved, and the question about future dates is asked nonetheless.
    kstest::foundation::TOtherCopy other(DataFolder(), "Role");
    ASSERT_TRUE(other.Table.Locate("Person_ID", Variant(kSam), {}));
    other.Table.Edit();
    ui().Expect(Box::Error("This member's Team Color has been changed for this club week, but the default Team Color "
                           "as shown on the member's master record was not updated successfully (record locked?).")
                    .Prefix());
    ui().Expect(Box::Question(question("Blue"))).Answer(mrNo);
    ASSERT_TRUE(Type(w, kSam, "colTeam_Color", "Blue"));
    EXPECT_EQ(Sam("Team_Color"), "Blue");
    // Cancelling releases the role record, so that the next colour change can write to it again.
    other.Table.Cancel();
  }
  EXPECT_EQ(Value("select Team_Color from Role where Person_ID = 9101"), "Red");
  ui().Expect(Box::Question(question("Red"))).Answer(mrYes);
  ASSERT_TRUE(Type(w, kSam, "colTeam_Color", "Red"));
  // All later rows must be Red, shown by comparing their number with that of all later rows. The
  // check below rules out that both are zero.
  EXPECT_EQ(Count(later), Count("Person_Session where Person_ID = 9101 and Session_Date > '2026-11-18'"));
  EXPECT_GT(Count(later), 0);
  // The team name's list holds only the row's club's teams.
  std::string shown;
  // Joins the list with bars in its own order, so order and content are both compared with the
  // club's teams in the table.
  for (const std::string& t : w->colTeam_Name->Properties().Items) shown += (shown.empty() ? "" : "|") + t;
  EXPECT_EQ(shown, Rows("select Team_Name from Gen_Club_Team_Name where Club_Name = 'Sparks' order by Team_Name"));
}

TEST_F(CheckInEditingTest, SpeedCheckTicksChurchAndPaidOnClubbersRowsOnly) {
  DuesCollected();
  // With the fee already there, the automatic dues tick asks no question.
  Main().CreateFeeForAnnualDues(Household, kSam, "Sparks", "Annual");
  Member(kLee, "Lee", "Sparks", "Leader");
  Main().CreateSessionPointRecords(kLee, "Sparks", "Leader");
  FormMain()->SpeedCheck_Church = FormMain()->SpeedCheck_Dues = true;
  TFormCheckInList* w = Open();
  ASSERT_NE(w, nullptr);
  // The two options say which marks go along; this button decides whether they do. It is clicked
  // again at the end so that the main form does not keep the setting.
  ui().Click(w->dxBarButtonSpeedCheck);
  EXPECT_TRUE(FormMain()->CheckInListSpeedCheck);
  ASSERT_TRUE(Click(w, kSam, "colAttend"));
  EXPECT_EQ(Sam("Attend, SS_Attend, Dues_Pd"), "1,1,1");
  EXPECT_NE(Sam("Payment_ID"), "0");
  ui().Select(w->cxComboBoxMemberType, "Leaders only");
  ASSERT_TRUE(Click(w, kLee, "colAttend"));
  // A leader gets the church mark but no dues mark, although both options are on.
  EXPECT_EQ(SessionValue(kLee, kNov18, "Attend, SS_Attend, Dues_Pd"), "1,1,0");
  ui().Click(w->dxBarButtonSpeedCheck);
  EXPECT_FALSE(FormMain()->CheckInListSpeedCheck);
  EXPECT_TRUE(kstest::foundation::BrokenMoneyInvariants().empty());
}

TEST_F(CheckInEditingTest, TheRemindersShowOncePerWindowAndTheQuarterOneOnlyForAWeeklyYear) {
  const int32_t week = TClubCalendarRoutines::GetWeekNumberFromClubDate(kNov18);
  const std::string quarter = TClubCalendarRoutines::GetClubQuarterByDate(kNov18);
  // 18 November as the last week of its quarter.
  Exec("update Club_Session set Quarter = '" + quarter + "' where Club_Year = '2026-2027' and Week_Number <= " +
       std::to_string(week));
  // Weeks up to this one share its quarter and all later ones become the 4th, so the quarter
  // changes right after 18 November.
  Exec("update Club_Session set Quarter = '4th' where Club_Year = '2026-2027' and Week_Number > " + std::to_string(week));
  const std::string last = "REMINDER: This is the last week of the " + quarter + " Quarter. ";
  // An interval of 7 stands for weekly meetings and brings the quarter reminder; with 1 it must
  // stay away. The club-date reminder is expected in both, since each round opens a new window.
  for (int interval : {7, 1}) {
    SCOPED_TRACE(interval);
    FormMain()->Current_Meeting_Interval = interval;
    TFormCheckInList* w = Open();
    ASSERT_NE(w, nullptr);
    if (interval == 7) ui().Expect(Box::Information(last).Prefix());
    // Three edits follow, but each reminder was queued once, so a repetition on the second or
    // third click would be unexpected.
    ASSERT_TRUE(Click(w, kSam, "colAttend"));
    ASSERT_TRUE(Click(w, kSam, "colUniform"));
    ASSERT_TRUE(Click(w, kSam, "colAttend"));
    Manager().CloseCheckInList();
    // Messages are processed so that closing is finished before the next round docks a new list.
    Application->ProcessMessages();
  }
  FormMain()->Current_Meeting_Interval = 7;
}

// Covers two kinds of conflict: a member who is checked out, whose cells refuse any edit, and a
// row that another copy changed after the list had read it.
TEST_F(CheckInEditingTest, ALockedMembersCellsRefuseEditsAndAChangeElsewhereIsMergedIn) {
  Member(kLee, "Lee", "Sparks");
  Sessions(kLee, "Sparks");
  Exec("update Person set IsCheckedOut = True, Checkout_Key = 5 where Person_ID = 9102");
  TFormCheckInList* w = Open();
  ASSERT_NE(w, nullptr);
  Grid().ExpectRefusals = true;
  EXPECT_FALSE(Click(w, kLee, "colAttend"));
  EXPECT_TRUE(w->LockIsClosed());
  Grid().ExpectRefusals = false;
  ASSERT_TRUE(Click(w, kSam, "colAttend"));
  // The lock state follows the row being worked on, so it opens again once Sam's row is clicked.
  EXPECT_FALSE(w->LockIsClosed());
  // Another copy changes Sam's row after the list read it.
  {
    kstest::foundation::TOtherCopy other(DataFolder(), "Person_Session");
    // Person and date together pick the one session row that the list is about to edit, since Sam
    // has rows on other dates too.
    ASSERT_TRUE(other.Table.Locate("Person_ID;Session_Date", VarArrayOf({kSam, Variant::FromDateTime(kNov18)}), {}));
    other.Table.Edit();
    other.Table.FieldByName("Bible")->SetAsInteger(1);
    other.Table.Post();
  }
  ui().Expect(Box::Information(kstest::foundation::kChangedElsewhere));
  ASSERT_TRUE(Click(w, kSam, "colUniform"));
  // The first click may be used up by the message and the reloading of the row. If the mark did
  // not arrive and no edit is open, the click is repeated.
  if (!IsEditMode(w->tblCheckIn->State()) && Sam("Uniform") == "0") ASSERT_TRUE(Click(w, kSam, "colUniform"));
  // All three marks have to be there: the earlier Attend, the other copy's Bible and the new
  // Uniform. None may overwrite another.
  EXPECT_EQ(Sam("Attend, Bible, Uniform"), "1,1,1");
}

// Calls the timer's posting routine directly in place of waiting for it, first with an ordinary
// open edit and then from inside a question of the list.
TEST_F(CheckInEditingTest, TheMinuteTimerPostsARowButNotWhileTheListsOwnQuestionIsOpen) {
  TFormCheckInList* w = Open();
  ASSERT_NE(w, nullptr);
  ASSERT_TRUE(Type(w, kSam, "colGame_Points", "3"));
  ASSERT_TRUE(IsEditMode(w->tblCheckIn->State()));
  Manager().PostCheckInListChanges();
  EXPECT_FALSE(IsEditMode(w->tblCheckIn->State()));
  EXPECT_EQ(Sam("Game_Points"), "3");

  DuesCollected();
  int posts = 0;
  // Counts the posts and still runs the handler that was there before, so the list's own work
  // after a post goes on.
  w->tblCheckIn->AfterPost = [w, inner = w->tblCheckIn->AfterPost, &posts](TDataSet* d) {
    ++posts;
    if (inner) inner(d);
  };
  bool editWhileAsked = false;
  const auto check = ui().OnBox;
  // The fixture's handler is called first, so expected boxes are still checked. For the dues
  // question alone the timer's routine is then run while the box is open.
  ui().OnBox = [&](const TMessageBoxRequest& r) {
    if (check) check(r);
    if (r.text.rfind("Sam does not have", 0) != 0) return;
    // The minute timer fires while the question is open.
    Manager().PostCheckInListChanges();
    // Noted while the question is still unanswered: an edit that is still open means that the
    // timer held back.
    editWhileAsked = IsEditMode(w->tblCheckIn->State());
  };
  ui().Expect(Box::Question("Sam does not have").Prefix()).Answer(mrNo);
  ASSERT_TRUE(Click(w, kSam, "colDues_Pd"));
  EXPECT_TRUE(editWhileAsked);
  // The single post is the one that follows the answer No; a post by the timer would have made it
  // two.
  EXPECT_EQ(posts, 1);
  EXPECT_FALSE(IsEditMode(w->tblCheckIn->State()));
  EXPECT_EQ(Sam("Dues_Pd"), "0");
  // Closing the list posts a row left in edit.
  ASSERT_TRUE(Type(w, kSam, "colOther_Points", "4"));
  ASSERT_TRUE(IsEditMode(w->tblCheckIn->State()));
  Manager().CloseCheckInList();
  Application->ProcessMessages();
  EXPECT_EQ(Sam("Other_Points"), "4");
}

}  // namespace
}  // namespace ks
