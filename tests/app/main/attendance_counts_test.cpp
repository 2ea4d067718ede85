// The attendance counts, symbol strings and small look-ups over a fixture
// member, the recount of the home page's club-date statistics and the
// attendance award action.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "app/foundation/form_manager.h"
#include "app/foundation/main_window_shell.h"
#include "app/main/formmain.h"
#include "engine/access/table.h"
#include "platform/runtime/stringlist.h"
#include "platform/ui/application.h"
#include "platform/ui/forms.h"
#include "tests/app/foundation/shell_stand_in.h"
#include "tests/app/main/calendar_fixture.h"

namespace kstest::foundation {
namespace {

using namespace ks;

// A main window that records the long-operation protocol and the caption
// it shows meanwhile.
class TRecordingShell : public TShellStandIn {
 public:
  // The caption is set to a known text so that a test can see it replaced during a long operation
  // and put back afterwards.
  TRecordingShell() { Main->SetCaption("Keystead Database - Millbrook Community Church"); }
  // The data set is recognised by its address, so the log line ends in Club_Session just when the
  // data module's own table object was passed, not another query over the same table.
  void LongProcessPrepare(TDataSet* aDataSet, int aMaxNum) override {
    Position = 0;
    Shown = true;
    Calls.push_back("Prepare " + std::to_string(aMaxNum) + (aDataSet == DM1()->tblClub_Session ? " Club_Session" : ""));
  }
  // Setting the position directly is not logged, but it does shift the number that the next step
  // without an argument reports.
  void LongProcessProgress(int aValue) override { Position = aValue; }
  // The caption is read at the moment of the step, which is how the log proves that the waiting
  // text was on screen while the work went on.
  void LongProcessProgress() override {
    ++Position;
    Calls.push_back("Step " + std::to_string(Position) + " " + Main->Caption());
  }
  void LongProcessCleanup(TDataSet*) override {
    Shown = false;
    Calls.push_back("Cleanup");
  }
  std::vector<std::string> Calls;
  int Position = 0;
  bool Shown = false;
};

// Extends the calendar fixture with a small attendance history: three Sparks dates for member 901,
// which differ in attendance, excuse, Sunday school, dues and sections, and one missed date for
// member 903. Tests that need other rows add them or clear Person_Session first.
class AttendanceTest : public CalendarTest {
 protected:
  void SetUp() override {
    CalendarTest::SetUp();
    // The extra column names and the extra values are two lists that must keep the same order and
    // length. In the first row below, ", 0, 0, 1, 1, 2, 'Clubber'" therefore means not excused,
    // Sunday school missed but excused, dues paid and two sections.
    const std::string ss = ", Attend_Excused, SS_Attend, SS_Attend_Excused, Dues_Pd, Sections, Member_Type";
    Attendance(901, "2019-2020", "Sparks", "2019-09-10", 1, ss, ", 0, 0, 1, 1, 2, 'Clubber'");
    Attendance(901, "2019-2020", "Sparks", "2019-09-17", 0, ss, ", 1, 1, 0, 0, 0, 'Clubber'");
    Attendance(901, "2019-2020", "Sparks", "2019-11-12", 0, ss, ", 0, 0, 0, 1, 0, 'Clubber'");
    Attendance(903, "2019-2020", "Sparks", "2019-09-10", 0);
    Role(901, "2019-2020", "Sparks", "Clubber", true, "Red");
  }
  // Runs the given query and turns its first value into a number; whether that is the last ID
  // depends on the query, and one caller passes min. An empty result makes std::stoi throw, which
  // fails the test.
  int32_t LastID(const std::string& Sql) { return std::stoi(Value(Sql)); }
};

TEST_F(AttendanceTest, ReadRoutines) {
  TMainWindowRoutines& m = Main();
  Role(902, "2019-2020", "T&T", "Director", true);
  // The key is given by the database, so it is read back instead of being assumed.
  const std::string role902 = Value("select Role_ID from Role where Person_ID = 902");
  // Two visitors in Sparks and one in T&T on the same date: the expected count of 2 shows that the
  // club is part of the filter.
  for (int i = 0; i < 2; ++i)
    Exec("insert into Visitor (Person_ID, Date_Visited, Club_Visited) values (0, '2019-09-10', 'Sparks')");
  Exec("insert into Visitor (Person_ID, Date_Visited, Club_Visited) values (0, '2019-09-10', 'T&T')");
  Exec("insert into Gen_Club_Team_Name (Club_Year, Club_Name, Team_Name, Location) values "
       "('2019-2020', 'Sparks', 'Red', 'Room 5')");
  Exec("insert into Gen_Club_Assignment (Club_Year, Grade_Sequence, Grade, Gender, Club_Name, Meeting_Day) values "
       "('2019-2020', 1, 'K', 'Male', 'Sparks', 'Tuesday')");
  Exec("insert into Person (Household_ID, First_Name, Last_Name, Member_Type, Grade) values "
       "(9001, 'Ann', 'Smith', 'Clubber', '3')");
  Exec("insert into Person (Household_ID, First_Name, Last_Name, Member_Type) values (9001, 'Bob', 'Smith', 'Leader')");
  // Ann is inserted before Bob, so the lower of the two new keys is hers.
  const int32_t ann = LastID("select min(Person_ID) from Person where Household_ID = 9001");
  // Three rows but two different years, so a plain row count would give 3 where the years of
  // service must be 2.
  for (const char* year : {"2019-2020", "2019-2020", "2020-2021"})
    Exec(std::string("insert into Leader_Service (Person_ID, Club_Year) values (902, '") + year + "')");
  Exec("insert into Fee (Person_ID, Fee_Description, For_Dues, Club_Year, Amount) values "
       "(901, 'Dues', True, '2019-2020', 25.5)");
  Exec("insert into Gen_Attendance_Award (Base_Club, Category, Award_Item_Number) values ('Sparks', 'Club', 'A100')");
  Exec("insert into Gen_Attendance_Award (Base_Club, Category, Award_Item_Number) values ('Sparks', 'SS', 'A200')");
  Exec("insert into Award (Person_ID, Award_Name, Donation_ID) values (901, 'Adopt-a-Club Pin', 77)");
  // Links item 1001 to its multipack, so that orders for either number are added together. Item
  // 2002 gets no inventory row at all and must still be counted.
  Exec("insert into Inventory (Item_Number, Multipack_Item_Number) values ('1001', '1001M')");
  Exec("insert into \"Order\" (Order_Status) values ('Submitted')");
  Exec("insert into \"Order\" (Order_Status) values ('Received')");
  const std::string submitted = Value("select min(Order_ID) from \"Order\"");
  const std::string received = Value("select max(Order_ID) from \"Order\"");
  // For 1001 the submitted order gives 3, and its multipack 2 more, taken as ordered and not
  // multiplied, which makes 5; the 10 on the received order are left out. For 2002 the answer is
  // 4.
  for (auto [order, item, qty] : {std::tuple{submitted, "1001", 3}, {submitted, "1001M", 2}, {received, "1001", 10},
                                  {submitted, "2002", 4}})
    Exec("insert into Item (Order_ID, Item_Number, Qty_Ordered) values (" + order + ", '" + item + "', " +
         std::to_string(qty) + ")");
  Exec("insert into Custom_Field (Table_Name, Field_Name, Display_Name) values ('Person', 'Custom1', 'Shirt Size')");

  // Each case holds a name, a call and the expected text, with numbers turned into text by N. The
  // ratio's 5 is not the member's own row count, since 901 has three rows and 903 one. The graphs
  // hold one character a date in date order: for 901 attended, excused, absent, and for Sunday
  // school excused, attended, absent. Dues know two states, so the first and third characters are
  // equal.
  const std::vector<TLookupCase> cases = {
      {"attendance ratio", [&] { return m.GetAttendanceRatioByClub(901, "2019-2020", "Sparks"); }, "1/5"},
      {"ratio without an attended row", [&] { return m.GetAttendanceRatioByClub(903, "2019-2020", "Sparks"); }, "0/5"},
      {"ratio without a club", [&] { return m.GetAttendanceRatioByClub(901, "2019-2020", ""); }, ""},
      {"dues ratio from the registration date",
       [&] { return m.GetDuesRatio(901, 9, D(2019, 9, 17), "2019-2020", "Sparks"); }, "1/2"},
      {"attended clubbers of a date",
       [&] { return N(m.GetAttendanceCountFromPersonSession("Sparks", "Clubber", D(2019, 9, 10))); }, "1"},
      {"attended leaders of a date",
       [&] { return N(m.GetAttendanceCountFromPersonSession("Sparks", "Leader", D(2019, 9, 10))); }, "0"},
      {"attended in a club between dates",
       [&] { return N(m.GetAttendanceCountByPersonAndClubFromTo(901, "Sparks", D(2019, 9, 1), D(2019, 9, 10))); }, "1"},
      {"attended between dates", [&] { return N(m.GetAttendanceCountFromTo(901, D(2019, 9, 11), D(2019, 12, 31))); },
       "0"},
      {"visitors", [&] { return N(m.GetVisitorCountForClubNameAndDate("Sparks", D(2019, 9, 10))); }, "2"},
      {"sections", [&] { return N(m.GetTotalSectionCountForDateAndClub(D(2019, 9, 10), "Sparks")); }, "2"},
      {"sections without rows", [&] { return N(m.GetTotalSectionCountForDateAndClub(D(2019, 9, 11), "Sparks")); },
       "0"},
      {"graph, check boxes",
       [&] { return m.GetStringGraphOfAttendance(901, "2019-2020", "Sparks", "Checkboxes"); }, "\xFE\xFDo"},
      {"graph, circles", [&] { return m.GetStringGraphOfAttendance(901, "2019-2020", "Sparks", "Circles"); },
       "\xB5\xA4\xA1"},
      {"graph, blocks", [&] { return m.GetStringGraphOfAttendance(901, "2019-2020", "Sparks", "Blocks"); },
       "\xFD\xFEo"},
      {"graph, unknown style", [&] { return m.GetStringGraphOfAttendance(901, "2019-2020", "Sparks", "Stars"); }, ""},
      {"Sunday school graph",
       [&] { return m.GetStringGraphOfSSAttendance(901, "2019-2020", "Sparks", "Checkboxes"); }, "\xFD\xFEo"},
      {"dues, check boxes", [&] { return m.GetStringGraphOfDues(901, "2019-2020", "Sparks", "Checkboxes"); },
       "R\xA3R"},
      {"dues, circles", [&] { return m.GetStringGraphOfDues(901, "2019-2020", "Sparks", "Circles"); },
       "\x98\x99\x98"},
      {"dues, blocks", [&] { return m.GetStringGraphOfDues(901, "2019-2020", "Sparks", "Blocks"); }, "\xA2\xA3\xA2"},
      {"team colour", [&] { return m.GetPersonTeamColor(901, "Sparks"); }, "Red"},
      {"team colour without a role", [&] { return m.GetPersonTeamColor(901, "T&T"); }, "None"},
      {"primary role", [&] { return m.GetPrimaryLeaderRoleInYear(902, "2019-2020"); }, "Director"},
      {"primary role ID", [&] { return N(m.GetPrimaryRoleIDInYear(902, "2019-2020")); }, role902},
      {"no primary role", [&] { return N(m.GetPrimaryRoleIDInYear(902, "2020-2021")); }, "0"},
      {"primary roles", [&] { return N(m.GetCountOfPrimaryRolesForPerson(901)); }, "1"},
      {"club location of the current year", [&] { return m.GetClubLocation("", "T&T"); }, "Gym"},
      {"team location", [&] { return m.GetTeamLocation("", "Sparks", "Red"); }, "Room 5"},
      {"club assignment", [&] { return m.GetClubAssignment("K", "Male", "2019-2020"); }, "Sparks"},
      {"club assignment by day", [&] { return m.GetClubAssignmentByMeetingDay("K", "Male", "2019-2020", "Wednesday"); },
       ""},
      {"grade", [&] { return m.GetMemberGrade(ann); }, "3"},
      {"member type", [&] { return m.GetMemberType(ann); }, "Clubber"},
      {"member type of nobody", [&] { return m.GetMemberType(-5); }, ""},
      {"leaders of a household", [&] { return N(m.GetCountOfMemberTypeInHousehold("Leader", 9001)); }, "1"},
      {"member by first name", [&] { return N(m.GetPersonIDByFirstNameAndHHID("Ann", 9001)); }, N(ann)},
      {"unknown first name", [&] { return N(m.GetPersonIDByFirstNameAndHHID("Cy", 9001)); }, "0"},
      {"years of service", [&] { return N(m.GetDistinctYearsOfServiceCount(902)); }, "2"},
      {"dues fee amount", [&] { return std::to_string(m.GetDuesFeeAmountForPerson(901, "2019-2020")); },
       std::to_string(25.5)},
      {"no dues fee", [&] { return std::to_string(m.GetDuesFeeAmountForPerson(901, "2020-2021")); }, std::to_string(0.0)},
      {"attendance award item", [&] { return m.GetClubAttendanceAwardItemNumber("Sparks"); }, "A100"},
      {"Sunday school award item", [&] { return m.GetSSAttendanceAwardItemNumber("Sparks"); }, "A200"},
      {"donation award", [&] { return m.GetAACDonationAward(901, 77); }, "Adopt-a-Club Pin"},
      {"no donation award", [&] { return m.GetAACDonationAward(901, 78); }, ""},
      {"on order, by item or multipack", [&] { return N(m.GetQtyOnOrder("1001")); }, "5"},
      {"on order, an item without a multipack", [&] { return N(m.GetQtyOnOrder("2002")); }, "4"},
      {"custom display name", [&] { return m.GetCustomDisplayName("Custom1"); }, "Shirt Size"},
  };
  RunCases(cases);

  // Two photos start out flagged and the newest does not, so the call has to clear both old flags
  // as well as set the new one; the count and the ID below check the two halves.
  for (const char* primary : {"True", "True", "False"})
    Exec(std::string("insert into Photo (Person_ID, IsPrimary) values (901, ") + primary + ")");
  const int32_t last = LastID("select max(Photo_ID) from Photo where Person_ID = 901");
  m.SetPrimaryPhotoForMember(901, last);
  EXPECT_EQ(Value("select count(*) from Photo where Person_ID = 901 and IsPrimary = True"), "1");
  EXPECT_EQ(Value("select Photo_ID from Photo where Person_ID = 901 and IsPrimary = True"), N(last));
}

TEST_F(AttendanceTest, ClubberRatioRoundsHalvesToEven) {
  struct TCase {
    int Clubbers, Leaders;
    const char* Expected;
  };
  // 1/4 is 0.25 and becomes 0.2, while 3/4 is 0.75 and becomes 0.8: both halves go to the even
  // digit, where rounding up would give 0.3 for the first. A whole result drops its decimal, as in
  // 10/2, and a zero on either side gives an empty text.
  for (const TCase& c : {TCase{9, 2, "4.5/1"}, {1, 4, "0.2/1"}, {3, 4, "0.8/1"}, {10, 2, "5/1"}, {0, 3, ""},
                         {5, 0, ""}, {1, 3, "0.3/1"}, {2, 3, "0.7/1"}})
    EXPECT_EQ(ClubberRatioText(c.Clubbers, c.Leaders), c.Expected) << c.Clubbers << "/" << c.Leaders;
}

TEST_F(AttendanceTest, UpdateClubSessionAttendanceRecountsTheFlaggedDates) {
  // The fixture's own rows would be counted as well, so the test starts from an empty table and
  // knows each row it counts.
  Exec("delete from Person_Session");
  // 2019-09-10: 9 clubbers and 2 leaders; 2019-09-11 (T&T): 1 and 4.
  int id = 1000;
  // Each row gets a new person, as id is raised before use. Sections is a figure for each row, so
  // the date's total is Count times Sections: 9 times 1 for the Sparks clubbers.
  const auto attend = [&](const char* Club, const char* Date, const char* Type, int Count, int Sections) {
    for (int i = 0; i < Count; ++i)
      Attendance(++id, "2019-2020", Club, Date, 1, ", Member_Type, Sections",
                 std::string(", '") + Type + "', " + std::to_string(Sections));
  };
  attend("Sparks", "2019-09-10", "Clubber", 9, 1);
  attend("Sparks", "2019-09-10", "Leader", 2, 0);
  // Rows of the type Visitor must not show up among the clubbers or leaders. The visitor count of
  // 1 expected later comes from the single Visitor record inserted below, not from these three.
  attend("Sparks", "2019-09-10", "Visitor", 3, 0);
  // A tenth clubber who did not attend; the expected count stays at 9.
  Attendance(++id, "2019-2020", "Sparks", "2019-09-10", 0, ", Member_Type", ", 'Clubber'");
  attend("T&T", "2019-09-11", "Clubber", 1, 3);
  attend("T&T", "2019-09-11", "Leader", 4, 0);
  // Five clubbers attended on a date that is not flagged. With the ratio set to 'old' below, a
  // recount that ignored the flag would visibly change this row.
  attend("Sparks", "2019-09-17", "Clubber", 5, 0);
  Exec("insert into Visitor (Person_ID, Date_Visited, Club_Visited) values (0, '2019-09-10', 'Sparks')");
  Exec("update Club_Session set NeedsToBeUpdated = True where Session_Date in ('2019-09-10', '2019-09-11')");
  Exec("update Club_Session set Clubber_Ratio = 'old' where Session_Date = '2019-09-17'");

  TRecordingShell shell;
  // Set by hand so that the check after the update proves that the recount clears it.
  Main().NeedToRefreshHomePageAttendance = true;
  Main().UpdateClubSessionAttendance();
  const std::string wait = "   >>> Please wait while the Home page stats are recalculated...";
  // The maximum of 2 is the number of flagged dates, with one step for each. Both steps must carry
  // the waiting text in the caption, and the clean-up comes last.
  EXPECT_EQ(shell.Calls, (std::vector<std::string>{"Prepare 2 Club_Session", "Step 1 " + wait, "Step 2 " + wait,
                                                   "Cleanup"}));
  EXPECT_FALSE(shell.Shown);
  EXPECT_EQ(shell.Main->Caption(), "Keystead Database - Millbrook Community Church");
  EXPECT_FALSE(Main().NeedToRefreshHomePageAttendance);

  // Read after the update and compared as text, so the application's clock has to read the same
  // here as it did when the row was stamped.
  const std::string stamp = DateTimeToStr(Application->Now());
  // Joins the recounted columns with a bar after each value, so an empty column still keeps its
  // place: a session without leaders shows two bars in a row where the ratio would be.
  const auto row = [&](const char* Date) {
    std::string out;
    for (const char* col : {"Clubbers", "Leaders", "Visitors", "Sections", "Clubber_Ratio", "NeedsToBeUpdated"})
      out += Value(std::string("select ") + col + " from Club_Session where Session_Date = '" + Date + "'") + "|";
    return out;
  };
  // 9 clubbers to 2 leaders give 4.5/1. On the next date 1 to 4 is 0.25, which rounds to 0.2/1,
  // and the one clubber's three sections make the total.
  EXPECT_EQ(row("2019-09-10"), "9|2|1|9|4.5/1|False|");
  EXPECT_EQ(row("2019-09-11"), "1|4|0|3|0.2/1|False|");
  EXPECT_EQ(Value("select Modified from Club_Session where Session_Date = '2019-09-11'"), stamp);
  EXPECT_EQ(Value("select Modified_By from Club_Session where Session_Date = '2019-09-11'"), "100");
  EXPECT_EQ(row("2019-09-17"), "||||old|False|") << "an unflagged date is left alone";
  EXPECT_EQ(Value("select Modified from Club_Session where Session_Date = '2019-09-17'"), "");
  // If the recount switches the table's controls off while it works, it has to switch them on
  // again before it returns.
  EXPECT_FALSE(Dm1().tblClub_Session->ControlsDisabled());

  // Without leaders the ratio is empty; nothing flagged runs no protocol.
  Exec("update Person_Session set Attend = 0 where Member_Type = 'Leader'");
  // Only this date is flagged again. Its leaders now count as 0, while the clubbers, the visitor
  // and the sections stay as they were.
  Exec("update Club_Session set NeedsToBeUpdated = True where Session_Date = '2019-09-10'");
  Main().UpdateClubSessionAttendance();
  EXPECT_EQ(row("2019-09-10"), "9|0|1|9||False|");
  // The previous call logged its own steps; they are cleared so that the list shows just the call
  // that finds no flagged date.
  shell.Calls.clear();
  Main().UpdateClubSessionAttendance();
  EXPECT_TRUE(shell.Calls.empty());
}

TEST_F(AttendanceTest, AttendanceAwardsDialog) {
  // The registry is static, so the class is removed first to make the start independent of what
  // ran before. An unknown class gives a null dialog, which the action answers with a message
  // instead of opening anything.
  TFormManager::UnregisterDialogClass(AttendanceAwardsDialogClass);
  EXPECT_FALSE(TFormManager::DialogClassRegistered(AttendanceAwardsDialogClass));
  EXPECT_EQ(TFormManager::CreateDialog(AttendanceAwardsDialogClass, Application), nullptr);
  ui().Expect(Box::Information("The attendance awards procedure is not available in this version."));
  Main().ActionRunAttendanceAwardsExecute();

  // Follows the dialog without owning it and becomes null when the form is destroyed, so the end
  // of the test can ask about the dialog without touching freed memory.
  TComponentRef<TForm> made;
  // The factory captures the local variables by reference, so it may not stay registered beyond
  // this test; the last line removes it.
  TFormManager::RegisterDialogClass(AttendanceAwardsDialogClass, [&](TComponent* Owner) -> TForm* {
    auto* d = new TForm(Owner);
    d->SetName("FormAttendanceAwardsDlg");
    made = d;
    return d;
  });
  EXPECT_TRUE(TFormManager::DialogClassRegistered(AttendanceAwardsDialogClass));
  bool shown = false;
  ui().ExpectModal<TForm>([&](TForm& d, TUiDriver&) {
    shown = true;
    d.SetModalResult(mrOk);
  });
  Main().ActionRunAttendanceAwardsExecute();
  EXPECT_TRUE(shown);
  // The release may still be waiting in the message queue when the action returns, so the queue is
  // emptied before the reference is checked.
  Application->ProcessMessages();
  EXPECT_EQ(made.Get(), nullptr) << "the dialog is released";
  TFormManager::UnregisterDialogClass(AttendanceAwardsDialogClass);
}

}  // namespace
}  // namespace kstest::foundation
