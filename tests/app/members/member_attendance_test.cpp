// The member window's Attendance tab: the year filter, the marks and their
// points, the dues and the overpayment, the team cells, the deletions with
// the lock, the session-ID repair and the grid commands.
#include <string>
#include <vector>

#include "app/foundation/shared_routines_members.h"
#include "app/main/main_routines.h"
#include "app/foundation/formexportdlg.h"
#include "platform/grid/gridprint.h"
#include "platform/report/preview.h"
#include "tests/app/foundation/foundation_fixture.h"
#include "tests/app/members/member_window_fixture.h"

namespace ks {
namespace {

using kstest::foundation::Day;

// The ID is fixed so that the SQL in the tests can name the member without looking him up first.
constexpr int32_t kSam = 9101;

// Each test gets one T&T member, Sam, with session rows around a fixed club date. The tests work
// through the member window's own dataset and grid handlers, then read the database by SQL to see
// what was really stored.
class MemberAttendanceTest : public MemberWindowTest {
 protected:
  void SetUp() override {
    MemberWindowTest::SetUp();
    // The club date is the same 16 December 2026 that the tests use as today, so "future" and
    // "prior" sessions don't depend on the computer's clock.
    SetClubDate(Day(2026, 12, 16));
    Member(kSam, "Sam", "T&T");
    Sessions(kSam, "T&T");
    // The switches of the auto-check are turned off, so a tick brings no other marks with it
    // unless a test turns one on.
    FormMain()->SpeedCheck_Church = FormMain()->SpeedCheck_Dues = FormMain()->SpeedCheck_Uniform = false;
    FormMain()->SpeedCheck_Bible = FormMain()->SpeedCheck_Book = FormMain()->SpeedCheck_Bonus = false;
    FormMain()->SpeedCheck_CustomChkbox1 = FormMain()->SpeedCheck_CustomChkbox2 = false;
  }
  // This opens the member's window on the Attendance tab with its session table open. It returns
  // null on failure, because ASSERT macros can't be used in a function that returns a value;
  // callers therefore check the result.
  TFormMember* OpenAttendance(int32_t aID = kSam) {
    TFormMember* w = Open(aID);
    EXPECT_NE(w, nullptr);
    if (w == nullptr) return nullptr;
    w->cxPageControlMember->SetActivePage(w->cxTabSheetAttendance);
    if (!w->tblPerson_Session->Active()) w->tblPerson_Session->Open();
    return w;
  }
  // The window's row of the date, in edit.
  TDataSet* EditRow(TFormMember* w, TDateTime aDate) {
    // The window's own dataset is used so that its field and post handlers run as they would for a
    // user. A missing date is reported, but the call still goes on to Edit.
    TDataSet* t = w->tblPerson_Session;
    EXPECT_TRUE(t->Locate("Session_Date", Variant::FromDateTime(aDate), {}));
    t->Edit();
    return t;
  }
  // This reads one session row by SQL, past the window's dataset, so it shows what has been stored
  // and not a pending edit. Several columns come back joined by commas.
  std::string SessionValue(const std::string& aColumns, TDateTime aDate) {
    return Rows("select " + aColumns + " from Person_Session where Person_ID = " + std::to_string(kSam) +
                " and Session_Date = '" + FormatDateTime("yyyy-mm-dd", aDate) + "'");
  }
  TGridColumn* Column(TFormMember* w, const char* aField) {
    return w->cxGridMemberAttendanceTV1->ColumnByFieldName(aField);
  }
};

TEST_F(MemberAttendanceTest, TheYearListFiltersTheRowsAndAllShowsTheYearGrouped) {
  TFormMember* w = OpenAttendance();
  ASSERT_NE(w, nullptr);
  // The list holds "(All)" and the single club year of Sam's sessions.
  ASSERT_EQ(w->cxComboBoxShowYear->Items.Count(), 2);
  EXPECT_EQ(w->cxComboBoxShowYear->Items[0], "(All)");
  EXPECT_EQ(w->cxComboBoxShowYear->Text(), "2026-2027");
  EXPECT_FALSE(Column(w, "Club_Year")->Visible());
  EXPECT_TRUE(w->tblPerson_Session->Filtered());
  // The pop-up menu is opened because that is the moment at which its actions are enabled or
  // disabled.
  w->PopupMenuAttendance->Popup();
  EXPECT_TRUE(w->ActionSelectEveryOtherRow->Enabled());
  EXPECT_TRUE(w->ActionVerifySessionIDs->Enabled());

  // "(All)" takes the filter away, shows the year column and groups by it. The two commands that
  // work on one year's plain list must then be off.
  w->cxComboBoxShowYear->SetItemIndex(0);
  EXPECT_TRUE(Column(w, "Club_Year")->Visible());
  EXPECT_EQ(Column(w, "Club_Year")->GroupIndex(), 0);
  EXPECT_FALSE(w->tblPerson_Session->Filtered());
  w->PopupMenuAttendance->Popup();
  EXPECT_FALSE(w->ActionSelectEveryOtherRow->Enabled());
  EXPECT_FALSE(w->ActionVerifySessionIDs->Enabled());
  // A plain clubber keeps the club column's layout.
  EXPECT_FALSE(w->cxGridMemberAttendanceTV1->GroupByBox);
}

// The cases run through one open window: the row is cleared, one field is set, and the row is read
// back with the marks and points that followed from it.
TEST_F(MemberAttendanceTest, TheMarksRecountTheRowAndAutoCheckCopiesOnlyTheSwitchedOnMarks) {
  // Bible alone is switched on, so the Uniform mark staying at 0 shows that the copying follows
  // the switches.
  FormMain()->SpeedCheck_Bible = true;
  TFormMember* w = OpenAttendance();
  ASSERT_NE(w, nullptr);
  const TDateTime today = Day(2026, 12, 16);
  struct TCase {
    const char* Name;
    bool AutoCheck;
    const char* Field;
    int Value;
    const char* After;  // Attend, Bible, Uniform, Visitors, Visitors_Num
  };
  const TCase cases[] = {
      {"auto-check down copies Bible only", true, "Attend", 1, "1,1,0,0,0"},
      {"auto-check up changes Attend only", false, "Attend", 1, "1,0,0,0,0"},
      // The option AutoCheckAttend marks the attendance of a visitor mark.
      {"visitors ticked counts one", false, "Visitors", 1, "1,0,0,1,1"},
  };
  // The points are kept in case order for the comparison after the loop: the first entry is
  // attendance with Bible, the second attendance alone.
  std::vector<int32_t> points;
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    Exec("update Person_Session set Attend = 0, Bible = 0, Uniform = 0, Visitors = 0, Visitors_Num = 0, Points = 0 "
         "where Person_ID = " + std::to_string(kSam));
    // The marks were cleared by SQL, so the window must read its rows again before the next edit
    // builds on them.
    w->tblPerson_Session->Refresh();
    // The state is set outright and the handler called directly, so a case doesn't depend on what
    // the one before it left.
    w->ActionAutoCheck->SetChecked(c.AutoCheck);
    w->ActionAutoCheck->OnExecute(nullptr);
    // The highlighted Attend column is how the grid shows that auto-check is on.
    EXPECT_EQ(Column(w, "Attend")->Highlighted, c.AutoCheck);
    TDataSet* row = EditRow(w, today);
    row->FieldByName(c.Field)->SetAsInteger(c.Value);
    row->Post();
    EXPECT_EQ(SessionValue("Attend, Bible, Uniform, Visitors, Visitors_Num", today), c.After);
    const int32_t stored = std::stoi(SessionValue("Points", today));
    points.push_back(stored);
    // The visitor case is left out here; the points and the last attendance date are checked for
    // the direct attendance ticks.
    if (std::string(c.Field) == "Attend") {
      EXPECT_GT(stored, 0);
      // The stored value may carry a time as well, so just its first ten characters, the date, are
      // compared.
      EXPECT_EQ(PersonValue(kSam, "Last_Attend").substr(0, 10), "12/16/2026");
    }
  }
  // The Bible mark adds its points to the attendance's.
  EXPECT_GT(points[0], points[1]);
  // The footer sums the rows the grid shows.
  TGridBandedTableView* tv = w->cxGridMemberAttendanceTV1;
  // The rows in the grid are added up one by one and compared with the sum of all Sam's rows. The
  // two agree because all his sessions are in the year being shown.
  int32_t sum = 0;
  for (int r = 0; r < tv->RowCount(); ++r)
    sum += tv->DataController().Value(tv->Row(r).record, Column(w, "Points")).AsInteger();
  EXPECT_EQ(std::to_string(sum), Value("select sum(Points) from Person_Session where Person_ID = " +
                                       std::to_string(kSam)));
  // Unticking the visitors clears their number.
  TDataSet* row = EditRow(w, today);
  // The last case left the row with a visitor mark and a count of 1, which gives the unticking
  // something to clear.
  row->FieldByName("Visitors")->SetAsInteger(0);
  row->Post();
  EXPECT_EQ(SessionValue("Visitors, Visitors_Num", today), "0,0");
  // An excused club mark refuses the attendance cell.
  Exec("update Person_Session set Attend_Excused = 1 where Person_ID = " + std::to_string(kSam));
  // The mark was written by SQL, so the row must be reloaded and made current before the grid is
  // asked about it.
  w->tblPerson_Session->Refresh();
  ASSERT_TRUE(w->tblPerson_Session->Locate("Session_Date", Variant::FromDateTime(today), {}));
  bool allow = true;
  // The handler is called directly with permission already given; it refuses the cell by setting
  // allow to false.
  w->cxGridMemberAttendanceTV1->OnEditing(w->cxGridMemberAttendanceTV1, 0, Column(w, "Attend"), allow);
  EXPECT_FALSE(allow);
}

// A tick posted while the Main tab's person is in edit: the last attendance
// date is still written, whether the person is then saved (which posts the
// row first, as its detail) or his edit is thrown away.
TEST_F(MemberAttendanceTest, ATickBesideAPersonEditStillMovesTheLastAttendance) {
  const TDateTime today = Day(2026, 12, 16);
  Exec("update Person set Gender = 'Male' where Person_ID = " + std::to_string(kSam));
  Exec("update Household set Parent_Name = 'Pat Tester' where Household_ID = 9001");
  // The order of the rounds matters: the first stores "Samuel", and the second throws "Sammy" away
  // and must find "Samuel" still there.
  for (bool save : {true, false}) {
    SCOPED_TRACE(save ? "saved together" : "person edit cancelled");
    Exec("update Person_Session set Attend = 0 where Person_ID = " + std::to_string(kSam));
    // The last attendance is emptied in each round, so the date found afterwards must come from
    // that round's tick.
    Exec("update Person set Last_Attend = null where Person_ID = " + std::to_string(kSam));
    TFormMember* w = OpenAttendance();
    ASSERT_NE(w, nullptr);
    // The person goes into edit before the row does, which creates the situation under test: two
    // tables with pending changes at once.
    w->tblPerson->Edit();
    w->tblPerson->FieldByName("First_Name")->SetAsString(save ? "Samuel" : "Sammy");
    TDataSet* row = EditRow(w, today);
    row->FieldByName("Attend")->SetAsInteger(1);
    if (save) {
      // The test doesn't post the row here. SaveAll has to do that before it saves the person.
      ASSERT_TRUE(w->SaveAll());
    } else {
      row->Post();
      // The row was posted just before, so cancelling the person must undo the name and leave both
      // the tick and its date.
      w->tblPerson->Cancel();
    }
    EXPECT_EQ(SessionValue("Attend", today), "1");
    EXPECT_EQ(PersonValue(kSam, "Last_Attend").substr(0, 10), "12/16/2026");
    // The cancelled edit keeps the name of the save before.
    EXPECT_EQ(PersonValue(kSam, "First_Name"), "Samuel");
    CloseWindow(w);
  }
}

TEST_F(MemberAttendanceTest, ADuesTickWithoutADuesFeeAsksToCreateOne) {
  // The table name is in quotes because OPTION is a word of the SQL language.
  Exec("update \"Option\" set DuesAreCollected = True");
  const TDateTime today = Day(2026, 12, 16);
  const std::string question =
      "Sam does not have a Fee record representing the Annual Dues. Should one be created now so this payment may be "
      "applied to it?";
  // No comes first because it leaves no fee behind, so the same question is due again in the
  // second round.
  for (int answer : {mrNo, mrYes}) {
    SCOPED_TRACE(answer == mrYes ? "Yes" : "No");
    TFormMember* w = OpenAttendance();
    ASSERT_NE(w, nullptr);
    ui().Expect(Box::Question(question)).Answer(answer);
    TDataSet* row = EditRow(w, today);
    row->FieldByName("Dues_Pd")->SetAsInteger(1);
    // Answering the question may already have taken the row out of edit. Posting is done only if
    // it is still being edited.
    if (IsEditMode(row->State())) row->Post();
    if (answer == mrNo) {
      // No must take back the tick as well, or the row would claim dues that were never recorded.
      EXPECT_EQ(SessionValue("Dues_Pd, Dues_Pd_Amt", today), "0,0");
      EXPECT_EQ(Count("Fee where For_Dues = True and Person_ID = " + std::to_string(kSam)), 0);
    } else {
      EXPECT_EQ(Count("Fee where For_Dues = True and Club_Year = '2026-2027' and Person_ID = " + std::to_string(kSam)), 1);
      // The join proves that the session row points to a payment that exists, and not just that
      // some payment was made.
      EXPECT_EQ(Count("Payment P, Person_Session S where P.Payment_ID = S.Payment_ID and S.Person_ID = " +
                      std::to_string(kSam) + " and S.Session_Date = '2026-12-16'"),
                1);
      // With the fee, unticking removes the row's payment, journaled, and
      // the fee owes its whole amount again.
      const int logged = Count("Deletion_Log where TableName = 'Payment'");
      // The fee exists by now, so no question is queued for this second edit.
      row = EditRow(w, today);
      row->FieldByName("Dues_Pd")->SetAsInteger(0);
      if (IsEditMode(row->State())) row->Post();
      EXPECT_EQ(SessionValue("Dues_Pd, Dues_Pd_Amt", today), "0,0");
      EXPECT_EQ(Count("Payment where Person_ID = " + std::to_string(kSam)), 0);
      EXPECT_GE(Count("Deletion_Log where TableName = 'Payment'"), logged + 1);
      EXPECT_EQ(Rows("select count(*) from Fee where Balance_Due = Amount and For_Dues = True and Person_ID = " +
                     std::to_string(kSam)),
                "1");
    }
    CloseWindow(w);
  }
}

// The validation is called directly with different mixtures of an amount already on the row, a
// balance and a newly typed amount.
TEST_F(MemberAttendanceTest, ADuesAmountAboveTheBalanceKeepsWhatTheRowMayCarryAndOffersTheRest) {
  const TDateTime today = Day(2026, 12, 16);
  // The row may carry its own earlier amount plus the open balance. With 10 before and 15 owed the
  // limit is 25: typing 20 keeps 20, and typing 30 keeps 25 and offers the other 5.
  struct TCase {
    int Previous, Balance, Typed, Kept, Offered;
  };
  const TCase cases[] = {{0, 25, 30, 25, 5}, {10, 15, 20, 20, 0}, {20, 5, 10, 10, 0}, {10, 15, 30, 25, 5}};
  for (const TCase& c : cases) {
    SCOPED_TRACE(std::to_string(c.Previous) + "," + std::to_string(c.Balance) + "," + std::to_string(c.Typed));
    // Fees and payments are cleared for each case, because a payment left by an earlier one would
    // spoil the count below.
    Exec("delete from Fee");
    Exec("delete from Payment");
    Exec("insert into Fee (Household_ID, Person_ID, Club_Year, Fee_Description, For_Dues, Amount, Balance_Due) values (" +
         std::to_string(Household) + ", " + std::to_string(kSam) + ", '2026-2027', 'Annual Dues', True, 35, " +
         std::to_string(c.Balance) + ")");
    // The earlier amount is written before the window opens, so the window starts with it as the
    // row's stored value.
    Exec("update Person_Session set Dues_Pd = 1, Dues_Pd_Amt = " + std::to_string(c.Previous) +
         " where Person_ID = " + std::to_string(kSam) + " and Session_Date = '2026-12-16'");
    TFormMember* w = OpenAttendance();
    ASSERT_NE(w, nullptr);
    EditRow(w, today);
    TGridColumn* amount = Column(w, "Dues_Pd_Amt");
    Variant value(Currency::FromInt(c.Typed));
    std::string text;
    bool error = false;
    // The boxes are expected only when something is left over. The balance named in the question
    // is the whole limit, so the last case says $25 although the fee shows 15.
    if (c.Offered > 0) {
      ui().Expect(Box::Question(
                      "An amount entered in this field is applied only to a member's dues. \rSam only owes a balance of "
                      "$" + std::to_string(c.Kept) + ".00.\r\rDo you want the overpayment of $" +
                      std::to_string(c.Offered) +
                      ".00 to be posted in the Household Ledger as an unapplied payment? \r\rNote: Answering \"No\" "
                      "will result in the overpayment being discarded and only the amount owed as the balance on "
                      "Dues will be posted."))
          .Answer(mrYes);
      ui().Expect(Box::Information("A payment of $" + std::to_string(c.Offered) + ".00 was successfully posted."));
    }
    // The value is passed in and changed in place. Too high an amount is cut down and not treated
    // as an error, so the flag must stay false.
    amount->Properties().OnValidate(amount, value, text, error);
    EXPECT_FALSE(error);
    EXPECT_EQ(value.AsCurrency(), Currency::FromInt(c.Kept));
    // Accepting the offer must post exactly one payment, recognised by its note. The cases without
    // a rest must post none.
    EXPECT_EQ(Count("Payment where Note = 'from overpayment of Dues entered on Check-In'"), c.Offered > 0 ? 1 : 0);
    CloseWindow(w);
  }
  // A negative amount is refused and shown as 0.
  TFormMember* w = OpenAttendance();
  ASSERT_NE(w, nullptr);
  EditRow(w, today);
  TGridColumn* amount = Column(w, "Dues_Pd_Amt");
  Variant value(Currency::FromInt(-3));
  std::string text;
  bool error = false;
  // A negative amount leads to a message, and the value is then replaced by zero.
  ui().Expect(Box::Error("Negative amounts are not permitted."));
  amount->Properties().OnValidate(amount, value, text, error);
  EXPECT_EQ(value.AsCurrency(), Currency());
  // The row is still in edit, so its changes are dropped before the test ends.
  w->CancelAllChanges();
}

TEST_F(MemberAttendanceTest, AZeroDuesAmountClearsTheDuesMarkAndItsPayment) {
  Exec("update \"Option\" set DuesAreCollected = True");
  const TDateTime today = Day(2026, 12, 16);
  // The dues are recorded before the window opens, which gives the row a mark, an amount and a
  // payment to take back.
  CheckDues(kSam, today, 1, Currency::FromInt(2));
  ASSERT_EQ(Count("Payment where Person_ID = " + std::to_string(kSam)), 1);
  TFormMember* w = OpenAttendance();
  ASSERT_NE(w, nullptr);
  TDataSet* row = EditRow(w, today);
  // Only the amount is changed here. The mark must follow it to 0, and the payment must go with
  // it.
  row->FieldByName("Dues_Pd_Amt")->SetAsCurrency(Currency());
  if (IsEditMode(row->State())) row->Post();
  EXPECT_EQ(SessionValue("Dues_Pd, Dues_Pd_Amt", today), "0,0");
  EXPECT_EQ(Count("Payment where Person_ID = " + std::to_string(kSam)), 0);
}

TEST_F(MemberAttendanceTest, TheManagersRefreshShowsRowsAnotherWindowChanged) {
  TFormMember* w = OpenAttendance();
  ASSERT_NE(w, nullptr);
  // The SQL update plays the part of the other window, so Sam's window still holds the old note
  // until the manager's refresh.
  Exec("update Person_Session set Note = 'from check-in' where Person_ID = " + std::to_string(kSam) +
       " and Session_Date = '2026-12-16'");
  Manager->RefreshMemberAttendanceData();
  ASSERT_TRUE(w->tblPerson_Session->Locate("Session_Date", Variant::FromDateTime(Day(2026, 12, 16)), {}));
  EXPECT_EQ(w->tblPerson_Session->FieldByName("Note")->AsString(), "from check-in");
  // The refresh must leave the chosen year as it was.
  EXPECT_EQ(w->cxComboBoxShowYear->Text(), "2026-2027");
}

TEST_F(MemberAttendanceTest, ALedgerPaymentMakesTheDuesCellsReadOnly) {
  // The payment has 0 as its Session_ID, so it doesn't come from a session row. The row is then
  // linked to it by Payment_ID.
  Exec("insert into Payment (Household_ID, Person_ID, Session_ID, Date_Received, Club_Year, Type, Amount, "
       "Unapplied_Amt) values (" + std::to_string(Household) + ", " + std::to_string(kSam) +
       ", 0, '2026-12-16', '2026-2027', 'Check', 2, 0)");
  const std::string payment = Value("select max(Payment_ID) from Payment");
  Exec("update Person_Session set Dues_Pd = 1, Dues_Pd_Amt = 2, Payment_ID = " + payment + " where Person_ID = " +
       std::to_string(kSam) + " and Session_Date = '2026-12-16'");
  TFormMember* w = OpenAttendance();
  ASSERT_NE(w, nullptr);
  ASSERT_TRUE(w->tblPerson_Session->Locate("Session_Date", Variant::FromDateTime(Day(2026, 12, 16)), {}));
  // Uniform is tested beside the dues cells to show that the rest of the row can still be edited.
  for (const char* f : {"Dues_Pd", "Dues_Pd_Amt", "Uniform"}) {
    bool allow = true;
    w->cxGridMemberAttendanceTV1->OnEditing(w->cxGridMemberAttendanceTV1, 0, Column(w, f), allow);
    EXPECT_EQ(allow, std::string(f) == "Uniform") << f;
  }
}

TEST_F(MemberAttendanceTest, AnLITClubberShowsTheClubColumnWithTheGroupByBox) {
  // The mark is set before the window opens. For an ordinary clubber the group-by box stays
  // hidden.
  Exec("update Person set LIT = 'Yes' where Person_ID = " + std::to_string(kSam));
  TFormMember* w = OpenAttendance();
  ASSERT_NE(w, nullptr);
  EXPECT_TRUE(Column(w, "Club_Name")->Visible());
  EXPECT_TRUE(w->cxGridMemberAttendanceTV1->GroupByBox);
}

// The donation follows the offering on the session row: an amount creates it and zero removes it
// again.
TEST_F(MemberAttendanceTest, AnOfferingKeepsOneAutomaticDonationOfItsDate) {
  const TDateTime today = Day(2026, 12, 16);
  TFormMember* w = OpenAttendance();
  ASSERT_NE(w, nullptr);
  TDataSet* row = EditRow(w, today);
  row->FieldByName("Offering")->SetAsCurrency(Currency::FromInt(2));
  row->Post();
  const std::string fund = SessionValue("Fund_ID", today);
  // The text holds a single record, so this also shows that just one donation was made and that it
  // uses the session row's fund.
  EXPECT_EQ(Rows("select Amount, Fund_ID from Donation where Person_ID = " + std::to_string(kSam)), "2," + fund);
  row = EditRow(w, today);
  row->FieldByName("Offering")->SetAsCurrency(Currency());
  row->Post();
  EXPECT_EQ(Count("Donation where Person_ID = " + std::to_string(kSam)), 0);
}

TEST_F(MemberAttendanceTest, ATeamColourCarriesToTheFutureOnlyWhenAsked) {
  const TDateTime today = Day(2026, 12, 16);
  for (int answer : {mrNo, mrYes}) {
    SCOPED_TRACE(answer == mrYes ? "Yes" : "No");
    // All rows start without a colour, so any "Blue" found afterwards was written in this round.
    Exec("update Person_Session set Team_Color = 'None' where Person_ID = " + std::to_string(kSam));
    TFormMember* w = OpenAttendance();
    ASSERT_NE(w, nullptr);
    // The box is queued before the colour is set, because the question is asked during that
    // assignment and not at a later post.
    ui().Expect(Box::Question("Do you want to change Sam Tester's Team Color to \"Blue\" for all future club "
                              "sessions?\r\rNote: Club dates prior to " + DateToStr(today) +
                              " will not be affected."))
        .Answer(answer);
    TDataSet* row = EditRow(w, today);
    // The test doesn't post the row, yet the checks below read the database. The assignment must
    // therefore lead to the colour being stored.
    row->FieldByName("Team_Color")->SetAsString("Blue");
    EXPECT_EQ(Value("select Team_Color from Role where Person_ID = " + std::to_string(kSam)), "Blue");
    const std::string id = std::to_string(kSam);
    // Earlier sessions stay untouched whichever answer is given.
    EXPECT_EQ(Count("Person_Session where Team_Color = 'Blue' and Session_Date < '2026-12-16' and Person_ID = " + id), 0);
    EXPECT_EQ(SessionValue("Team_Color", today), "Blue");
    const int later = Count("Person_Session where Session_Date > '2026-12-16' and Person_ID = " + id);
    // Yes must reach every later session of the member and No none of them, while today's row is
    // blue in both rounds.
    EXPECT_EQ(Count("Person_Session where Team_Color = 'Blue' and Session_Date > '2026-12-16' and Person_ID = " + id),
              answer == mrYes ? later : 0);
    // The colour box of the same window must show the new default without the window being opened
    // again.
    EXPECT_EQ(w->cxImageComboBoxTeamColor->Text(), "Blue");
    CloseWindow(w);
  }
}

// The other copy of the program on the same folder, at the member's row of
// the date.
bool AtSessionRow(ksdb::TKSDBTable& aTable, int32_t aPerson, TDateTime aDate) {
  // This scans the table from its start and leaves it on the matching row, ready to be edited. If
  // nothing matches it returns false with the table at its end.
  for (aTable.First(); !aTable.Eof(); aTable.Next())
    if (aTable.FieldByName("Person_ID")->AsInteger() == aPerson &&
        aTable.FieldByName("Session_Date")->AsDateTime() == aDate)
      return true;
  return false;
}

TEST_F(MemberAttendanceTest, ARowAnotherCopyChangedIsRefreshedAndTheTickThenSucceeds) {
  const TDateTime today = Day(2026, 12, 16);
  TFormMember* w = OpenAttendance();
  ASSERT_NE(w, nullptr);
  // The window reads the row before the other copy changes it, so its version is out of date when
  // the edit begins.
  ASSERT_TRUE(w->tblPerson_Session->Locate("Session_Date", Variant::FromDateTime(today), {}));
  {
    // The inner block ends the other copy's use of the table before the window starts its own
    // edit.
    kstest::foundation::TOtherCopy other(DataFolder(), "Person_Session");
    ASSERT_TRUE(AtSessionRow(other.Table, kSam, today));
    other.Table.Edit();
    other.Table.FieldByName("Note")->SetAsString("from check-in");
    other.Table.Post();
  }
  ui().Expect(Box::Information(kstest::foundation::kChangedElsewhere));
  TDataSet* row = EditRow(w, today);
  // This is checked straight after Edit, to prove that the message comes when editing starts and
  // not when the row is posted.
  ui().VerifyAllUsed();
  EXPECT_EQ(row->FieldByName("Note")->AsString(), "from check-in");
  // The conflict may have left the row out of edit, so editing is started again only where needed.
  if (!IsEditMode(row->State())) row->Edit();
  row->FieldByName("Uniform")->SetAsInteger(1);
  row->Post();
  // Both changes must be in the row: the other copy's note and the tick made after the refresh.
  EXPECT_EQ(SessionValue("Uniform, Note", today), "1,from check-in");
}

TEST_F(MemberAttendanceTest, ARoleHeldByAnotherCopyChangesOnlyTheRowsTeamColour) {
  const TDateTime today = Day(2026, 12, 16);
  Exec("update Person_Session set Team_Color = 'None' where Person_ID = " + std::to_string(kSam));
  TFormMember* w = OpenAttendance();
  ASSERT_NE(w, nullptr);
  kstest::foundation::TOtherCopy other(DataFolder(), "Role");
  ASSERT_TRUE(other.Table.Locate("Person_ID", Variant(kSam), {}));
  // The open edit keeps the member's Role record locked until the Cancel further down.
  other.Table.Edit();
  // The failed update of the role is reported first, and the question about future sessions
  // follows all the same.
  ui().Expect(Box::Error(
      "This member's Team Color has been changed for this club week, but the default Team Color as shown on the "
      "member's master record was not updated successfully (record locked?). If you want it changed, you will have "
      "to open the Member record and change it manually."));
  ui().Expect(Box::Question("Do you want to change Sam Tester's Team Color to \"Blue\" for all future club "
                            "sessions?\r\rNote: Club dates prior to " + DateToStr(today) + " will not be affected."))
      .Answer(mrNo);
  TDataSet* row = EditRow(w, today);
  row->FieldByName("Team_Color")->SetAsString("Blue");
  ui().VerifyAllUsed();
  // The lock is given up before the results are read.
  other.Table.Cancel();
  // The role keeps its old colour, and with No as the answer exactly one session row, today's,
  // turns blue.
  EXPECT_EQ(Value("select Team_Color from Role where Person_ID = " + std::to_string(kSam)), "Red");
  EXPECT_EQ(Count("Person_Session where Team_Color = 'Blue' and Person_ID = " + std::to_string(kSam)), 1);
  EXPECT_EQ(SessionValue("Team_Color", today), "Blue");
  CloseWindow(w);
}

TEST_F(MemberAttendanceTest, DeletionsAskTheirQuestionAndALockedMemberLosesNothing) {
  const std::string id = std::to_string(kSam);
  const int all = Count("Person_Session where Person_ID = " + id);
  TFormMember* w = OpenAttendance();
  ASSERT_NE(w, nullptr);
  TGridBandedTableView* tv = w->cxGridMemberAttendanceTV1;
  // No keeps every row.
  tv->SelectRow(0, false);
  // The second argument adds this row to the selection; without it the first row would no longer
  // be selected.
  tv->SelectRow(1, true);
  ui().Expect(Box::Question("Delete the 2 selected Session records for Sam Tester ?")).Answer(mrNo);
  w->ActionDeleteSelectedSessions->Execute();
  EXPECT_EQ(Count("Person_Session where Person_ID = " + id), all);
  // The log is counted after the refused deletion, so the two new entries belong to the accepted
  // one.
  const int logged = Count("Deletion_Log where TableName = 'Person_Session'");
  tv->SelectRow(0, false);
  tv->SelectRow(1, true);
  ui().Expect(Box::Question("Delete the 2 selected Session records for Sam Tester ?")).Answer(mrYes);
  w->ActionDeleteSelectedSessions->Execute();
  EXPECT_EQ(Count("Person_Session where Person_ID = " + id), all - 2);
  EXPECT_EQ(Count("Deletion_Log where TableName = 'Person_Session'"), logged + 2);

  // One row names its date and club.
  tv->SelectRow(0, false);
  // The question shows the date as the grid displays it, so the expected text is taken from the
  // grid before the row is gone.
  const std::string first =
      tv->DataController().DisplayText(tv->Row(0).record, Column(w, "Session_Date"));
  ui().Expect(Box::Question("Are you sure you want to delete the " + first + " T&T Club Session record for Sam Tester?"))
      .Answer(mrYes);
  w->ActionDeleteSelectedSessions->Execute();
  EXPECT_EQ(Count("Person_Session where Person_ID = " + id), all - 3);
  ui().Expect(Box::Question("Are you sure you want to delete ALL Club Session records displayed for Sam Tester?"))
      .Answer(mrNo);
  w->ActionDeleteDisplayedSessions->Execute();
  EXPECT_EQ(Count("Person_Session where Person_ID = " + id), all - 3);
  ui().Expect(Box::Question("Are you sure you want to delete the 2026-2027 T&T Club Session records for Sam Tester?"))
      .Answer(mrYes);
  // The rows that remain all belong to this year and club, so this one command empties the
  // member's sessions.
  w->ActionDeleteClubYearSessions->Execute();
  EXPECT_EQ(Count("Person_Session where Person_ID = " + id), 0);
}

// All three delete commands are tried on a locked member, and the number of his rows must not
// change.
TEST_F(MemberAttendanceTest, ALockedMembersRowsAreNeverDeleted) {
  const std::string id = std::to_string(kSam);
  const int all = Count("Person_Session where Person_ID = " + id);
  TFormMember* w = OpenAttendance();
  ASSERT_NE(w, nullptr);
  // The lock is set after the window has opened, so the commands must look at it when they run and
  // can't rely on what was true at opening.
  Exec("update Person set IsCheckedOut = True where Person_ID = " + id);
  // The shared person table may still hold the unlocked version, so it is refreshed before the
  // lock is tested.
  if (Dm1().tblPerson->Active()) Dm1().tblPerson->Refresh();
  ASSERT_TRUE(PersonIsLocked(kSam));
  TGridBandedTableView* tv = w->cxGridMemberAttendanceTV1;
  tv->SelectRow(0, false);
  tv->SelectRow(1, true);
  const std::string locked = "The records for Sam Tester are locked and cannot be deleted.";
  ui().Expect(Box::Question("Delete the 2 selected Session records for Sam Tester ?")).Answer(mrYes);
  // The message is expected twice because the selection is handled row by row. The two wider
  // commands below give it once each, and without asking first.
  ui().Expect(Box::Information(locked));
  ui().Expect(Box::Information(locked));
  w->ActionDeleteSelectedSessions->Execute();
  ui().Expect(Box::Information(locked));
  w->ActionDeleteClubYearSessions->Execute();
  ui().Expect(Box::Information(locked));
  w->ActionDeleteDisplayedSessions->Execute();
  EXPECT_EQ(Count("Person_Session where Person_ID = " + id), all);
}

TEST_F(MemberAttendanceTest, InASecondaryCopyOnlyAMemberCheckedOutToItHasEditableRows) {
  // The program is made a secondary copy with checkout key 7, the key that the first case gives to
  // the member.
  SetIsPrimaryDatabase(false);
  Main().SecondaryDBCheckout_Key = 7;
  Exec("insert into Club_Checkout (Checkout_Key, SecondaryDb_Name, IsSelected, IsCheckedOut) values (7, 'Sparks "
       "laptop', False, True)");
  // The Checkout text is pasted into the update after "IsCheckedOut =", so it carries both the
  // flag's value and the setting of the key.
  struct TCase {
    const char* Name;
    const char* Checkout;  // the member's IsCheckedOut, Checkout_Key
    bool Editable;
  };
  const TCase cases[] = {{"checked out to this copy", "True, Checkout_Key = 7", true},
                         {"not checked out", "False, Checkout_Key = null", false}};
  const std::string id = std::to_string(kSam);
  const int all = Count("Person_Session where Person_ID = " + id);
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    Exec("update Person set IsCheckedOut = " + std::string(c.Checkout) + " where Person_ID = " + id);
    TFormMember* w = OpenAttendance();
    ASSERT_NE(w, nullptr);
    // In a secondary copy being checked out is what opens the member for editing, the reverse of
    // the primary copy, where it locks him.
    EXPECT_EQ(w->IsLocked(), !c.Editable);
    ASSERT_TRUE(w->tblPerson_Session->Locate("Session_Date", Variant::FromDateTime(Day(2026, 12, 16)), {}));
    bool allow = true;
    w->cxGridMemberAttendanceTV1->OnEditing(w->cxGridMemberAttendanceTV1, 0, Column(w, "Uniform"), allow);
    EXPECT_EQ(allow, c.Editable);
    // The grid as a whole must agree with the single cell: cells can be selected only where rows
    // can be edited.
    EXPECT_EQ(w->cxGridMemberAttendanceTV1->CellSelect, c.Editable);
    w->PopupMenuAttendance->OnPopup(w->PopupMenuAttendance);
    EXPECT_EQ(w->ActionVerifySessionIDs->Enabled(), c.Editable);
    // The locked case also tries a deletion, which must end in the message and leave every row in
    // place.
    if (!c.Editable) {
      ui().Expect(Box::Information("The records for Sam Tester are locked and cannot be deleted."));
      w->ActionDeleteDisplayedSessions->Execute();
    }
    EXPECT_EQ(Count("Person_Session where Person_ID = " + id), all);
    CloseWindow(w);
  }
}

TEST_F(MemberAttendanceTest, VerifyRepairsAWrongSessionIDAndEveryOtherRowSelectsFromTheFocus) {
  const std::string id = std::to_string(kSam);
  // The correct ID is read before it is spoilt, so the repair can be compared with the original
  // value.
  const std::string right = SessionValue("Session_ID", Day(2026, 12, 16));
  Exec("update Person_Session set Session_ID = 999999 where Person_ID = " + id + " and Session_Date = '2026-12-16'");
  TFormMember* w = OpenAttendance();
  ASSERT_NE(w, nullptr);
  ui().Expect(Box::Information("1 Session ID values were corrected to match the Club Session master records."));
  w->ActionVerifySessionIDs->Execute();
  EXPECT_EQ(SessionValue("Session_ID", Day(2026, 12, 16)), right);
  // A second run finds nothing to correct, which shows that the first one stored its repair.
  ui().Expect(Box::Information("All Session ID values match the Club Session master records."));
  w->ActionVerifySessionIDs->Execute();

  TGridBandedTableView* tv = w->cxGridMemberAttendanceTV1;
  ASSERT_GE(tv->RowCount(), 10);
  // The selection starts at the focused row and takes every second one from there: 2, 4, 6, 8.
  // Starting at row 0 would give other numbers.
  ASSERT_TRUE(tv->SetFocusedRow(2));
  w->SelectEveryOtherRow();
  std::vector<int> rows;
  // The selection is kept as record numbers, which are turned into row numbers before they are
  // compared.
  for (int r : tv->SelectedRecords()) rows.push_back(tv->RowOfRecord(r));
  ASSERT_GE(rows.size(), 4u);
  EXPECT_EQ(std::vector<int>(rows.begin(), rows.begin() + 4), (std::vector<int>{2, 4, 6, 8}));
}

TEST_F(MemberAttendanceTest, TheGridCommandsTitleTheirOutputForTheMember) {
  TFormMember* w = OpenAttendance();
  ASSERT_NE(w, nullptr);
  // The captions of these columns must be the names that the attendance counts give for the same
  // fields.
  for (const char* f : {"Custom_Chkbox1", "Custom_Chkbox2", "SS_Attend"})
    EXPECT_EQ(Column(w, f)->Caption, TAttendanceCounts::GetCustomDisplayName(f)) << f;
  const std::string wanted = "2026-2027 Club Year Attendance and Check-in records for Sam Tester";
  std::string title;
  bool landscape = false;
  ui().ExpectModal<TFormReportPreview>([&](TFormReportPreview& p, TUiDriver& drv) {
    // The title is looked for as a complete text item on the first page, so a longer text that
    // merely contains it doesn't count.
    for (const TPageItem& i : p.Model().Pages.at(0).Items)
      if (i.Kind == TPageItemKind::Text && i.Text == wanted) title = i.Text;
    landscape = p.Model().Pages.at(0).Width > p.Model().Pages.at(0).Height;
    drv.Click(p.btnClose);
  });
  w->ActionAttendancePrintPreview->Execute();
  EXPECT_EQ(title, wanted);
  EXPECT_TRUE(landscape);
  std::string proposed;
  ui().ExpectModal<TFormExportDlg>([&](TFormExportDlg& d, TUiDriver& drv) {
    // The proposed file name is read while the dialog is open; cancelling then leaves without an
    // export.
    proposed = d.cxTextEditFileName->Text();
    drv.Click(d.cxButtonCancel);
  });
  w->ActionAttendanceExport->Execute();
  ui().Pump();
  EXPECT_EQ(proposed, "Sam Tester Attendance Data");
  // Restoring clears the saved settings, and the message says that the default look comes back
  // only when the form is opened again.
  ui().Expect(Box::Information(
      "The previously saved layout settings have been cleared. To restore the default layout of the Attendance grid, "
      "please close and reopen this member form."));
  w->ActionAttendanceRestoreLayout->Execute();
  // A saved layout comes back at the next opening.
  Column(w, "Note")->SetWidth(222);
  // The changed width is saved while the window is still open. The second window can then know 222
  // only from the saved layout.
  w->ActionAttendanceSaveLayout->Execute();
  CloseWindow(w);
  TFormMember* again = OpenAttendance();
  ASSERT_NE(again, nullptr);
  EXPECT_EQ(Column(again, "Note")->Width(), 222);
}

}  // namespace
}  // namespace ks
