// The roles dialog, headless over the emptied starting folder's 2026-2027
// (Sparks and T&T meet on Wednesdays, Trek and Journey on Sundays), club
// date 16 December 2026: the rules of a new role, the club changes of a
// primary role, a leader's further roles, the service rows, the orphan
// session rows, deletion, Verify, closing, the help panel and the lock.
#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "app/foundation/dm1.h"
#include "app/foundation/form_manager.h"
#include "app/foundation/main_window_services.h"
#include "app/foundation/session_state.h"
#include "app/members/people_list_seams.h"
#include "app/members/role_dialog.h"
#include "platform/grid/griddriver.h"
#include "platform/runtime/sysutils.h"
#include "platform/ui/pictures.h"
#include "tests/app/foundation/main_window_services_stand_in.h"
#include "tests/app/members/member_window_fixture.h"
#include "tests/app/members/members_fixture.h"
#include "tests/app/members/people_lists_fixture.h"
#include "app/members/leader_list.h"

namespace kstest::foundation {
namespace {

using namespace ks;

// Separates the paragraphs of the message texts below. Some texts have a space before it
// ("recorded for Sparks", "record? "), and that space is part of the expected text.
const std::string kBlank = "\n\n";

// Shared ground for the dialog tests: helpers that put people, roles and session rows into the
// database, helpers that read them back as text or counts, and Run, which plays a script in the
// modal dialog. The tests use 9101 for a clubber and 9201 for a leader.
class RoleDialogTest : public MembersTest {
 protected:
  // The base set-up goes first, so that this club date is the one in force during the test. The
  // date matters to the colour test, where it divides the rows that keep their colour from those
  // that get the new one.
  void SetUp() override {
    MembersTest::SetUp();
    SetClubDate(Day(2026, 12, 16));
  }
  static std::string Id(int32_t a) { return std::to_string(a); }
  // A member of the household without any role.
  int32_t Bare(int32_t aID, const std::string& aFirst, const std::string& aType = "Clubber") {
    // Member leaves a role in Sparks behind, so that role is deleted at once. The next role
    // entered is then the first of the year, which the dialog makes primary by itself.
    Member(aID, aFirst, "Sparks", aType);
    Exec("delete from Role where Person_ID = " + Id(aID));
    return aID;
  }
  // A leader with his primary role and his session rows in the club.
  int32_t Leader(int32_t aID, const std::string& aFirst, const std::string& aClub) {
    // Member makes the person and the primary role but no session rows, hence the second call. No
    // Leader_Service row comes from either; a test that needs one inserts it itself.
    Member(aID, aFirst, aClub, "Leader");
    Main().CreateSessionPointRecords(aID, aClub, "Leader");
    return aID;
  }
  // When the person has the club twice, max takes the highest Role_ID. The role must exist, since
  // std::stoi throws on a text that holds no number. Call it again after a role was added or
  // moved, as the id is looked up by the club's present name.
  int32_t RoleOf(int32_t aPerson, const std::string& aClub) {
    return std::stoi(Value("select max(Role_ID) from Role where Person_ID = " + Id(aPerson) + " and Club_Name = '" +
                           aClub + "'"));
  }
  // aMore is appended to the where clause as it stands, so it has to begin with " and ", as in "
  // and Attend = 1".
  int SessionRows(int32_t aPerson, const std::string& aClub, const std::string& aMore = "") {
    return Count("Person_Session where Person_ID = " + Id(aPerson) + " and Club_Name = '" + aClub + "'" + aMore);
  }
  // The number of club dates in the year's calendar, before and after the current club date alike.
  // A full set of session rows has this many, so the tests compare with it and need no fixed
  // number.
  int ClubDates(const std::string& aClub) {
    return Count("Club_Session where Club_Year = '2026-2027' and IsClubDate = True and Club_Name = '" + aClub + "'");
  }
  // The result joins fields with commas and rows with "|", for example
  // "Sparks,Clubber,True|Trek,Leader-in-Training,False". The ordering makes the text independent
  // of the order in which the roles were stored.
  std::string Roles(int32_t aPerson) {
    return Rows("select Club_Name, Role_Name, IsPrimary from Role where Person_ID = " + Id(aPerson) +
                " order by Club_Name, Role_Name, IsPrimary");
  }
  // The same form as Roles, such as "Sparks,Director", and an empty text when the person has no
  // service row.
  std::string Services(int32_t aPerson) {
    return Rows("select Club_Name, Leadership_Role from Leader_Service where Person_ID = " + Id(aPerson) +
                " order by Club_Name, Leadership_Role");
  }
  std::string Lit(int32_t aPerson) { return Value("select LIT from Person where Person_ID = " + Id(aPerson)); }
  // Marks the person's earliest date in the club as attended, which is what makes the dialog treat
  // the club's rows as holding attendance. The update goes by person and date without the club, so
  // call it while the person has rows in one club.
  void AttendFirst(int32_t aPerson, const std::string& aClub) {
    ksdb::TKSDBQuery q(nullptr);
    q.SetDatabaseName(RavirDatabaseName);
    q.SetSQL("select min(Session_Date) from Person_Session where Person_ID = " + Id(aPerson) + " and Club_Name = '" +
             aClub + "'");
    q.Open();
    Exec("update Person_Session set Attend = 1 where Person_ID = " + Id(aPerson) + " and Session_Date = '" +
         FormatDateTime("yyyy-mm-dd", q.Fields().Fields(0)->AsDateTime()) + "'");
  }
  // Shows the dialog on the role (0: a new one) while Script runs; the
  // boxes are expected in order.
  void Run(int32_t aRole, int32_t aPerson, std::function<void(TFormRoleDlg&, TUiDriver&)> aScript,
           const std::vector<TAnswer>& aBoxes = {}) {
    // The record is loaded before the dialog is shown, so a failed load ends here and does not
    // leave a script waiting for a window that will not open.
    auto* d = MakeForm<TFormRoleDlg>(Application);
    d->SetupRecord(aRole, aPerson);
    ASSERT_TRUE(d->RecordLoaded());
    // The script and the answers have to be registered first, because showing the dialog modally
    // does not return until the script has closed it. The dialog is freed by then: check its
    // fields and controls inside the script, and the database after Run.
    ui().ExpectModal<TFormRoleDlg>(std::move(aScript));
    for (const TAnswer& b : aBoxes) ui().Expect(b.box).Answer(b.answer);
    ShowModalAndFree(d);
  }
  // As a user's edit in the grid: the row goes into editing first.
  static void Set(TFormRoleDlg& d, const char* aField, const std::string& aValue) {
    EditField(*d.qryRole, aField, aValue);
  }
};

// Each case saves a new role for a member who has none and compares the stored row, or the lack of
// one. An empty colour is stored as "None", which is why the first case expects
// "Sparks,Clubber,True,None".
TEST_F(RoleDialogTest, ANewRoleIsCheckedAndStoredByTheRules) {
  struct TCase {
    const char* Role;
    const char* Club;
    const char* Colour;
    const char* Error;   // "" when the save passes
    const char* Stored;  // Club, role, primary, colour
  };
  const TCase cases[] = {
      {"Clubber", "Sparks", "", "", "Sparks,Clubber,True,None"},
      {"Clubber", "Sparks", "Blue", "", "Sparks,Clubber,True,Blue"},
      {"", "Sparks", "", "The Role name must not be blank", ""},
      {"Clubber", "", "", "The Club name must not be blank", ""},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(std::string(c.Role) + "/" + c.Club + "/" + c.Colour);
    // The cases use the same person id, so the rows of the previous case go before the person is
    // made again. Roles need no statement here, since Bare deletes them.
    Exec("delete from Person_Session where Person_ID = 9101");
    Exec("delete from Person where Person_ID = 9101");
    Bare(9101, "Ann");
    std::vector<TAnswer> boxes;
    // One box is expected for the two clicks together. After a refused save the close must
    // therefore ask nothing more, and the unfinished role is dropped: the stored text is "" and
    // there are no session rows.
    if (*c.Error != 0) boxes.push_back({Box::Error(c.Error)});
    Run(0, 9101, [&](TFormRoleDlg& d, TUiDriver& drv) {
      // The year's first role is primary without its box ticked.
      EXPECT_TRUE(d.qryRole->FieldByName("IsPrimary")->AsBoolean());
      Set(d, "Role_Name", c.Role);
      Set(d, "Club_Name", c.Club);
      Set(d, "Team_Color", c.Colour);
      drv.Click(d.dxBarButtonSave);
      drv.Click(d.dxBarButtonClose);
    }, boxes);
    EXPECT_EQ(Rows("select Club_Name, Role_Name, IsPrimary, Team_Color from Role where Person_ID = 9101"), c.Stored);
    // A stored role brings a session row for each Sparks date of the year, including dates before
    // 16 December. The case without a club also counts Sparks, where it has to find none.
    EXPECT_EQ(SessionRows(9101, "Sparks"), *c.Error != 0 ? 0 : ClubDates("Sparks"));
  }
}

// The typed "lit" is replaced by the full role name when stored, and the person's LIT field
// follows the role: "Yes" after the save, "No" after the deletion.
TEST_F(RoleDialogTest, ARoleTypedLitIsTheLeaderInTrainingRoleAndItsDeletionClearsTheMark) {
  Member(9101, "Ann", "Sparks");
  Sessions(9101, "Sparks");
  Run(0, 9101, [&](TFormRoleDlg& d, TUiDriver& drv) {
    EXPECT_FALSE(d.qryRole->FieldByName("IsPrimary")->AsBoolean()) << "the member has a role this year";
    Set(d, "Role_Name", "lit");
    Set(d, "Club_Name", "Trek");
    drv.Click(d.dxBarButtonSave);
    drv.Click(d.dxBarButtonClose);
  });
  EXPECT_EQ(Roles(9101), "Sparks,Clubber,True|Trek,Leader-in-Training,False");
  EXPECT_EQ(Lit(9101), "Yes");
  // Trek meets on Sundays and the member's primary club on Wednesdays, so the second role gets its
  // own full set of rows. They are of type Leader although the member is a clubber.
  EXPECT_EQ(SessionRows(9101, "Trek", " and Member_Type = 'Leader'"), ClubDates("Trek"));

  // The role is not primary, so the short question is expected and not the long warning about
  // attendance. The deletion takes the Trek rows with it and must leave the Sparks rows alone, as
  // the last check shows.
  Run(RoleOf(9101, "Trek"), 9101, [&](TFormRoleDlg& d, TUiDriver& drv) {
    drv.Click(d.dxBarButtonDelete);
    drv.Click(d.dxBarButtonClose);
  }, {{Box::Question("Delete this Leader-in-Training role for the Trek club? "), mrYes}});
  EXPECT_EQ(Roles(9101), "Sparks,Clubber,True");
  EXPECT_EQ(Lit(9101), "No");
  EXPECT_EQ(SessionRows(9101, "Trek"), 0);
  EXPECT_EQ(SessionRows(9101, "Sparks"), ClubDates("Sparks"));
}


// A primary role moved to another club: the old club's rows go, move or
// stay by its attendance and the two clubs' calendars.
TEST_F(RoleDialogTest, AClubChangeOfAPrimaryRoleKeepsTheSessionRowsInStep) {
  // Asked when attendance exists and both clubs meet on the same dates, so the existing rows could
  // simply be renamed. No undoes the club change of the role as well.
  const std::string sparksToTT =
      "This member had a role of Clubber in Sparks, however the Club Name has been changed to T&T. " + kBlank +
      "Do you want to change the club name on All Sparks session records to T&T?";
  // Asked when attendance exists and its dates do not fit the new club. Yes keeps the old role and
  // rows and adds a second set; No leaves everything with the old club.
  const std::string differentDates =
      "You have changed this member's Club Name from \"Sparks\" to \"Trek\"." + kBlank +
      "Note: The clubs have different meeting dates and attendance has been recorded for Sparks. To preserve "
      "attendance data, instead of changing the club name a new role record and a set of session records will be "
      "created for Trek." + kBlank + "Do you want to continue?";
  // The two counts are 0 for no rows and -1 for a full set. The real number comes from the
  // calendar while the test runs, so it cannot stand in the table.
  struct TCase {
    const char* Name;
    const char* Attended;  // "": none; "first": the first Sparks date; "outside": a row before Sparks' dates
    const char* NewClub;
    std::vector<TAnswer> Boxes;
    const char* RolesAfter;
    int Sparks, Other;  // session rows after: -1 all of the club's dates
  };
  // Without attendance the rows are replaced silently, so no box is listed. With attendance the
  // calendar decides: T&T shares the Wednesdays and the rows are renamed, while Trek gets a new
  // primary role and the Sparks role stays as a non-primary one. In both No cases the role ends as
  // "Sparks,Clubber,True".
  const std::vector<TCase> cases = {
      {"no attendance", "", "Trek", {}, "Trek,Clubber,True", 0, -1},
      {"matching calendars, Yes", "first", "T&T", {{Box::Question(sparksToTT), mrYes}}, "T&T,Clubber,True", 0, -1},
      {"matching calendars, No", "first", "T&T", {{Box::Question(sparksToTT), mrNo}}, "Sparks,Clubber,True", -1, 0},
      {"different calendars, Yes", "first", "Trek", {{Box::Question(differentDates), mrYes}},
       "Sparks,Clubber,False|Trek,Clubber,True", -1, -1},
      {"attended outside the dates, No", "outside", "Trek", {{Box::Question(differentDates), mrNo}},
       "Sparks,Clubber,True", -1, 0},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    // Every case needs the member with one primary Sparks role and unattended rows, so whatever
    // the previous case left in the three tables is removed, the person last.
    Exec("delete from Person_Session where Person_ID = 9101");
    Exec("delete from Role where Person_ID = 9101");
    Exec("delete from Person where Person_ID = 9101");
    Member(9101, "Ann", "Sparks");
    Sessions(9101, "Sparks");
    const int sparks = ClubDates("Sparks");
    if (std::string(c.Attended) == "first") AttendFirst(9101, "Sparks");
    if (std::string(c.Attended) == "outside") {
      // The first row's date moved before the club's first club date.
      AttendFirst(9101, "Sparks");
      // AttendFirst has just marked a single row, so Attend = 1 finds exactly that one. Its date
      // changes but its club does not, so the Sparks count stays the same and -1 still holds for
      // this case.
      Exec("update Person_Session set Session_Date = '2026-07-01' where Person_ID = 9101 and Attend = 1");
    }
    // Both clicks run in each case. After a No the close must not ask again, because just one box
    // is registered for the whole script.
    Run(RoleOf(9101, "Sparks"), 9101, [&](TFormRoleDlg& d, TUiDriver& drv) {
      Set(d, "Club_Name", c.NewClub);
      drv.Click(d.dxBarButtonSave);
      drv.Click(d.dxBarButtonClose);
    }, c.Boxes);
    EXPECT_EQ(Roles(9101), c.RolesAfter);
    // A negative count in the table stands for the full set: -1 becomes the number of Sparks dates
    // taken before the dialog ran, while 0 is compared as it is.
    EXPECT_EQ(SessionRows(9101, "Sparks"), c.Sparks < 0 ? sparks : c.Sparks);
    EXPECT_EQ(SessionRows(9101, c.NewClub), c.Other < 0 ? ClubDates(c.NewClub) : c.Other);
  }
}

// When every club meets on the same weekday the rows, the role and the
// service row move to the new club after the information.
TEST_F(RoleDialogTest, OneSessionPerWeekMovesALeadersRowsAndServiceToTheNewClub) {
  // The leader needs attendance and a service row, so that the test can tell a move from a
  // deletion followed by new rows. The service row is inserted by hand because Leader makes none.
  Leader(9201, "Lee", "Sparks");
  AttendFirst(9201, "Sparks");
  Exec("insert into Leader_Service (Person_ID, Club_Year, Club_Name, Leadership_Role) values (9201, '2026-2027', "
       "'Sparks', 'Leader')");
  // The flag is switched on just for the dialog and back off afterwards; the clubs' calendars
  // themselves are not changed. With it on, the dialog informs and does not ask, so the box below
  // has no answer to choose.
  Main().OneClubSessionPerWeek = true;
  Run(RoleOf(9201, "Sparks"), 9201, [&](TFormRoleDlg& d, TUiDriver& drv) {
    Set(d, "Club_Name", "T&T");
    drv.Click(d.dxBarButtonSave);
    drv.Click(d.dxBarButtonClose);
  }, {{Box::Information("This member had a role of Leader in Sparks, however the Club Name has been changed to T&T. " +
                        kBlank + "All session records will be updated to the new club assignment." + kBlank +
                        "Note: The Leader Service record will be updated to the new Club Name.")}});
  Main().OneClubSessionPerWeek = false;
  EXPECT_EQ(Roles(9201), "T&T,Leader,True");
  EXPECT_EQ(SessionRows(9201, "Sparks"), 0);
  // The one attended row is now a T&T row. This shows that the attendance was carried over and the
  // rows were not simply made anew.
  EXPECT_EQ(SessionRows(9201, "T&T", " and Attend = 1"), 1);
  EXPECT_EQ(Services(9201), "T&T,Leader");
}

// Whether a further role needs its own attendance rows depends on the calendars alone: T&T meets
// on Wednesdays like Sparks and shares the Sparks rows, whereas Trek meets on Sundays and gets its
// own set.
TEST_F(RoleDialogTest, ALeadersFurtherRoleHasRowsOfItsOwnOnlyOnAnotherCalendar) {
  Leader(9201, "Lee", "Sparks");
  struct TCase {
    const char* Club;
    const char* Role;
    std::string Text;
    bool Rows;
  };
  const TCase cases[] = {
      {"T&T", "Game Director",
       "Since the member's Primary club calendar (Sparks) matches the T&T club calendar, no additional session "
       "records will be created for this Game Director role.",
       false},
      {"Trek", "Listener",
       "Since the Trek club calendar does not match the member's Primary club calendar (Sparks), a separate set of "
       "session (attendance) records will be created for this Listener role.",
       true},
  };
  // The leader is not reset between the cases, so the roles add up and the check after the loop
  // sees all three. The primary Sparks rows have to be complete after each case.
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Club);
    Run(0, 9201, [&](TFormRoleDlg& d, TUiDriver& drv) {
      Set(d, "Role_Name", c.Role);
      Set(d, "Club_Name", c.Club);
      drv.Click(d.dxBarButtonSave);
      drv.Click(d.dxBarButtonClose);
    }, {{Box::Information(c.Text)}});
    EXPECT_EQ(SessionRows(9201, c.Club, " and Member_Type = 'Leader'"), c.Rows ? ClubDates(c.Club) : 0);
    EXPECT_EQ(SessionRows(9201, "Sparks"), ClubDates("Sparks"));
  }
  EXPECT_EQ(Roles(9201), "Sparks,Leader,True|T&T,Game Director,False|Trek,Listener,False");
  EXPECT_EQ(Services(9201), "") << "only primary roles have service rows";
}

// The main window's services as far as the minute timer: what the
// primary rule does to it.
class TTimerSpy : public TMainWindowServicesStandIn {
 public:
  // The calls are written down as text and not counted, so that a test can check their order as
  // well. "off;on;" means stopped once and then started once.
  void SetMinuteTimerEnabled(bool Value) override { Calls += Value ? "on;" : "off;"; }
  std::string Calls;
};

// Two roles exist, Sparks as the primary one and Trek as a further one. Ticking the box on Trek
// has to clear the mark on Sparks in the same step, without a click on Save.
TEST_F(RoleDialogTest, TickingPrimaryMakesTheRoleTheOnlyPrimaryOneWithTheTimerStopped) {
  Leader(9201, "Lee", "Sparks");
  Main().CreateRole(9201, "2026-2027", "Trek", "Listener", false);
  // The spy lives on this test's stack, so the services registered before are kept and registered
  // again before the spy goes out of scope.
  IMainWindowServices* services = MainWindowServices();
  TTimerSpy spy;
  RegisterMainWindowServices(&spy);
  Run(RoleOf(9201, "Trek"), 9201, [&](TFormRoleDlg& d, TUiDriver& drv) {
    // The box is set through the dataset, which must be in edit mode first. Pump then lets the
    // pending work run before the check that the dataset is still on Trek, since updating the
    // other role could have moved it.
    d.qryRole->Edit();
    d.qryRole->FieldByName("IsPrimary")->SetAsBoolean(true);
    drv.Pump();
    EXPECT_EQ(d.qryRole->FieldByName("Club_Name")->AsString(), "Trek") << "the dataset stays on the role";
    drv.Click(d.dxBarButtonClose);
  });
  RegisterMainWindowServices(services);
  // Exactly one pair is expected: the timer stopped before the roles are changed and running again
  // afterwards, with no second round when the dialog closes.
  EXPECT_EQ(spy.Calls, "off;on;");
  EXPECT_EQ(Roles(9201), "Sparks,Leader,False|Trek,Listener,True");
  // Both rows carry the stamp, the role that lost the mark as well as the one that gained it. The
  // query has no order, which does no harm as the two values are equal.
  EXPECT_EQ(Rows("select Modified_By from Role where Person_ID = 9201"), "100|100");
}

// The person starts with no role, so the new one becomes primary, and a primary leader role is
// what brings a service row.
TEST_F(RoleDialogTest, ANewPrimaryLeaderRoleAddsItsServiceRowAndAClubChangeMovesIt) {
  Bare(9201, "Lee", "Leader");
  Run(0, 9201, [&](TFormRoleDlg& d, TUiDriver& drv) {
    Set(d, "Role_Name", "Director");
    Set(d, "Club_Name", "Sparks");
    drv.Click(d.dxBarButtonSave);
    // Checked inside the script, before the close, to show that the save itself writes the service
    // row.
    EXPECT_EQ(Services(9201), "Sparks,Director");
    drv.Click(d.dxBarButtonSave);  // nothing pending: no second row
    // No attendance has been recorded, so this club change asks nothing: the Sparks rows give way
    // to a set for Trek, and the one service row is changed from "Sparks,Director" to
    // "Trek,Director".
    Set(d, "Club_Name", "Trek");
    drv.Click(d.dxBarButtonSave);
    drv.Click(d.dxBarButtonClose);
  });
  EXPECT_EQ(Roles(9201), "Trek,Director,True");
  EXPECT_EQ(Services(9201), "Trek,Director");
  EXPECT_EQ(SessionRows(9201, "Sparks"), 0);
  EXPECT_EQ(SessionRows(9201, "Trek", " and Member_Type = 'Leader'"), ClubDates("Trek"));
}

// A leader's session rows in a club without his role: Yes adds the role,
// No deletes the rows.
TEST_F(RoleDialogTest, SessionRowsWithoutARoleAreAskedAboutOnSave) {
  const std::string question =
      "There are session (Attendance) records with a Club Name of \"Journey\" but there is not a matching Leadership "
      "Role for this club. Do you want to keep these attendance records and have the system create the missing Role "
      "record? " + kBlank + "Note: Answering \"No\" will delete the session records.";
  // The two answers lead to opposite ends, so the leader and the stray rows are built afresh for
  // each of them.
  for (const TModalResult answer : {mrYes, mrNo}) {
    SCOPED_TRACE(answer == mrYes ? "Yes" : "No");
    Exec("delete from Person_Session where Person_ID = 9201");
    Exec("delete from Role where Person_ID = 9201");
    Exec("delete from Person where Person_ID = 9201");
    Leader(9201, "Lee", "Sparks");
    // This makes session rows in Journey without a role to match, which is the state the question
    // is about.
    Main().CreateSessionPointRecords(9201, "Journey", "Leader");
    Run(RoleOf(9201, "Sparks"), 9201, [&](TFormRoleDlg& d, TUiDriver& drv) {
      // The edit gives the save something to store. It has nothing to do with Journey, which shows
      // that the save looks at all of the leader's clubs and not just at the one being edited.
      Set(d, "Team_Name", "Red");
      drv.Click(d.dxBarButtonSave);
      drv.Click(d.dxBarButtonClose);
    }, {{Box::Question(question), answer}});
    // The role made for Yes is a non-primary Leader role with the colour "None"; the Sparks role
    // stays primary. After No the Sparks role is the one left, and the Journey rows are gone.
    EXPECT_EQ(Rows("select Club_Name, Role_Name, IsPrimary, Team_Color from Role where Person_ID = 9201 order by "
                   "Club_Name"),
              answer == mrYes ? "Journey,Leader,False,None|Sparks,Leader,True,Red" : "Sparks,Leader,True,Red");
    EXPECT_EQ(SessionRows(9201, "Journey"), answer == mrYes ? ClubDates("Journey") : 0);
  }
}

// Covers what a deletion does to the remaining roles, first for the primary role and then for one
// of two equal roles.
TEST_F(RoleDialogTest, DeletingThePrimaryRoleMakesTheOtherPrimaryAndADuplicateKeepsTheRows) {
  Leader(9201, "Lee", "Sparks");
  Main().CreateSessionPointRecords(9201, "Trek", "Leader");
  Main().CreateRole(9201, "2026-2027", "Trek", "Leader", false);
  Exec("insert into Leader_Service (Person_ID, Club_Year, Club_Name, Leadership_Role) values (9201, '2026-2027', "
       "'Sparks', 'Leader')");
  Run(RoleOf(9201, "Sparks"), 9201, [&](TFormRoleDlg& d, TUiDriver& drv) {
    // After the deletion the dataset has to stand on the remaining Trek role, and that role must
    // already be primary, so that the member is not left without a primary role.
    drv.Click(d.dxBarButtonDelete);
    EXPECT_EQ(d.qryRole->FieldByName("Club_Name")->AsString(), "Trek");
    EXPECT_TRUE(d.qryRole->FieldByName("IsPrimary")->AsBoolean());
    drv.Click(d.dxBarButtonClose);
  }, {{Box::Question(
           "Are you sure you want to delete this Leader role for the Sparks club? " + kBlank +
           "IMPORTANT! Since this is the PRIMARY role, there are club session records that may have been used to "
           "record attendance, and those will be deleted too. " + kBlank +
           "Note: Changing the field values of an existing record will not cause you to lose any any attendance "
           "data." + kBlank +
           "Keep in mind that no club session records will be created until a Role with a valid Club Name is "
           "created, and having no session records will cause the member to be missing from the Check-in List."),
       mrYes}});
  EXPECT_EQ(Roles(9201), "Trek,Leader,True");
  // The deletion takes the session rows of its own club and the service row, and adds one entry to
  // the deletion log. The Trek rows belong to the role that stays and are untouched.
  EXPECT_EQ(SessionRows(9201, "Sparks"), 0);
  EXPECT_EQ(SessionRows(9201, "Trek"), ClubDates("Trek"));
  EXPECT_EQ(Services(9201), "");
  EXPECT_EQ(Count("Deletion_Log where TableName = 'Role'"), 1);

  // The same role twice: deleting one leaves the club's rows.
  Main().CreateRole(9201, "2026-2027", "Trek", "Leader", false);
  // RoleOf picks the higher id, which is the non-primary copy, so the short question appears. The
  // Trek session rows must survive because the other Trek role still needs them.
  Run(RoleOf(9201, "Trek"), 9201, [&](TFormRoleDlg& d, TUiDriver& drv) {
    drv.Click(d.dxBarButtonDelete);
    drv.Click(d.dxBarButtonClose);
  }, {{Box::Question("Delete this Leader role for the Trek club? "), mrYes}});
  EXPECT_EQ(Roles(9201), "Trek,Leader,True");
  EXPECT_EQ(SessionRows(9201, "Trek"), ClubDates("Trek"));
}

// Verify is pressed twice, once with complete rows and once after a row was deleted while the
// dialog was open. The boxes are registered in that order.
TEST_F(RoleDialogTest, VerifyAddsTheMissingRowsOfTheRoleAndSaysSo) {
  Member(9101, "Ann", "Sparks");
  Sessions(9101, "Sparks");
  // The week number is read from the member's own rows, not written into the test, and serves both
  // the delete statement and the expected message.
  const std::string week = Value("select min(Week_Number) from Person_Session where Person_ID = 9101 and "
                                 "Session_Date > '2026-12-01'");
  Run(RoleOf(9101, "Sparks"), 9101, [&](TFormRoleDlg& d, TUiDriver& drv) {
    drv.Click(d.dxBarButtonVerify);
    Exec("delete from Person_Session where Person_ID = 9101 and Week_Number = " + week);
    drv.Click(d.dxBarButtonVerify);
    drv.Click(d.dxBarButtonClose);
  }, {{Box::Information("No session records were found missing for the Clubber role in the Sparks club.")},
      {Box::Information("Ann was missing Sparks session records for week " + week +
                        " so the missing record(s) have been added.")}});
  // One row in the week and a full set in total: the gap was filled, and no existing row was
  // doubled.
  EXPECT_EQ(SessionRows(9101, "Sparks", " and Week_Number = " + week), 1);
  EXPECT_EQ(SessionRows(9101, "Sparks"), ClubDates("Sparks"));
}

// Two different rules for closing: a blank role name is an error that keeps the window open,
// whereas a blank club is a question that the user may answer with Yes.
TEST_F(RoleDialogTest, TheCloseRefusesARoleWithoutItsNameAndAsksAboutABlankClub) {
  Member(9101, "Ann", "Sparks");
  Sessions(9101, "Sparks");
  // The name is blanked directly in the table, because the dialog's own save refuses a blank one.
  Exec("update Role set Role_Name = NULL where Person_ID = 9101");
  Run(RoleOf(9101, "Sparks"), 9101, [&](TFormRoleDlg& d, TUiDriver& drv) {
    // CloseQuery is called directly so that its answer can be checked while the script goes on.
    // Once the name is filled in, the same window saves and closes without another box.
    EXPECT_FALSE(d.CloseQuery()) << "the window stays";
    Set(d, "Role_Name", "Clubber");
    drv.Click(d.dxBarButtonSaveAndClose);
  }, {{Box::Error("The Leadership Role must not be blank")}});
  EXPECT_EQ(Roles(9101), "Sparks,Clubber,True");

  Exec("insert into Role (Person_ID, Club_Year, Role_Name, IsPrimary) values (9101, '2026-2027', 'Clubber', False)");
  const std::string question =
      "Are you sure you want to leave the Club Name blank?" + kBlank +
      "Keep in mind that no club session records will be created until a Club Name is provided, and having no Club "
      "Name assigned will cause the member to be missing from the Check-in List.";
  // RoleOf compares Club_Name with a text and cannot find a role whose club is null, so the id is
  // looked up here by "is null".
  Run(std::stoi(Value("select Role_ID from Role where Person_ID = 9101 and Club_Name is null")), 9101,
      [&](TFormRoleDlg& d, TUiDriver& drv) {
        // The first question is answered with No: the close is refused and the focus goes to the
        // club column, where the value is missing. The click on Close brings the same question
        // again, and Yes lets the window go.
        EXPECT_FALSE(d.CloseQuery());
        EXPECT_EQ(d.cxGridRolesTV1->FocusedColumn(), d.cxGridRolesTV1Club_Name);
        drv.Click(d.dxBarButtonClose);
      },
      {{Box::Question(question), mrNo}, {Box::Question(question), mrYes}});
}

TEST_F(RoleDialogTest, ATeamColourChangeColoursTheRowsFromTheClubDateOn) {
  Member(9101, "Ann", "Sparks");
  Sessions(9101, "Sparks");
  // Counted before the change and with the club date itself included, as 16 December is the first
  // date to take the new colour. The assertion makes sure that the check for Blue does not pass on
  // zero rows.
  const int later = SessionRows(9101, "Sparks", " and Session_Date >= '2026-12-16'");
  ASSERT_GT(later, 0);
  Run(RoleOf(9101, "Sparks"), 9101, [&](TFormRoleDlg& d, TUiDriver& drv) {
    Set(d, "Team_Color", "Blue");
    drv.Click(d.dxBarButtonSave);
    drv.Click(d.dxBarButtonClose);
  });
  EXPECT_EQ(Rows("select Team_Color from Role where Person_ID = 9101"), "Blue");
  EXPECT_EQ(SessionRows(9101, "Sparks", " and Team_Color = 'Blue'"), later);
  // The rows before the club date keep the old colour. Together the two counts make up the full
  // set: with 30 dates of which 18 are later, 12 must still be Red.
  EXPECT_EQ(SessionRows(9101, "Sparks", " and Team_Color = 'Red' and Session_Date < '2026-12-16'"),
            ClubDates("Sparks") - later);
}

TEST_F(RoleDialogTest, InfoShowsTheHelpPanelAndIsRemembered) {
  Member(9101, "Ann", "Sparks");
  // The start is fixed as "not shown", whatever the option held before. The table name is quoted
  // because OPTION is a reserved word in SQL.
  Exec("update \"Option\" set RoleEdit_BtnInfo_Down = False");
  Run(RoleOf(9101, "Sparks"), 9101, [&](TFormRoleDlg& d, TUiDriver& drv) {
    EXPECT_EQ(d.Height(), RoleDialogHeightWithoutInfo);
    EXPECT_FALSE(d.panelInfo->Visible());
    drv.Click(d.dxBarButtonInfo);
    // The height and the panel have to change together with the click, while the dialog stays
    // open.
    EXPECT_EQ(d.Height(), RoleDialogHeightWithInfo);
    EXPECT_TRUE(d.panelInfo->Visible());
    drv.Click(d.dxBarButtonClose);
  });
  EXPECT_EQ(Value("select RoleEdit_BtnInfo_Down from \"Option\""), "True");
  // A second dialog has to open at the larger height without a click, which shows that the stored
  // option is read as well as written.
  Run(RoleOf(9101, "Sparks"), 9101, [&](TFormRoleDlg& d, TUiDriver& drv) {
    EXPECT_EQ(d.Height(), RoleDialogHeightWithInfo);
    drv.Click(d.dxBarButtonClose);
  });
}

TEST_F(RoleDialogTest, ALockedMembersRolesAreReadOnly) {
  Member(9101, "Ann", "Sparks");
  // The lock is set on the person, not on the role, and must be in place before Run loads the
  // dialog.
  Exec("update Person set IsCheckedOut = True, Checkout_Key = 77 where Person_ID = 9101");
  Run(RoleOf(9101, "Sparks"), 9101, [&](TFormRoleDlg& d, TUiDriver& drv) {
    EXPECT_EQ(d.Caption(), "Roles for: Ann Tester   [ Locked ]");
    EXPECT_TRUE(d.IsLocked());
    // The four actions that could store, add or delete something are disabled. Close still has to
    // work, as the script leaves through it.
    for (TAction* a : {d.ActionSave, d.ActionSaveAndClose, d.ActionNew, d.ActionDelete})
      EXPECT_FALSE(a->Enabled()) << a->Caption();
    TGridDriver grid(drv);
    // Set before the edit, because a refusal is the result wanted here. This tries the grid
    // itself, a way to change a role that does not pass through the disabled actions.
    grid.ExpectRefusals = true;
    EXPECT_FALSE(grid.EditCell(d.cxGridRolesTV1, 0, "cxGridRolesTV1Role_Name", "Leader"));
    drv.Click(d.dxBarButtonClose);
  });
  EXPECT_EQ(Roles(9101), "Sparks,Clubber,True");
}

}  // namespace
}  // namespace kstest::foundation

namespace ks {
namespace {

// The member window's "Open the Roles dialog" with the real dialog.
class RoleDialogMemberWindowTest : public MemberWindowTest {
 protected:
  // The real dialog is registered under its class, so that the member window opens it when it asks
  // the form manager for the roles dialog.
  void SetUp() override {
    MemberWindowTest::SetUp();
    RegisterRoleDialog();
    SetClubDate(EncodeDate(2026, 12, 16));
  }
  // The registration is taken back first and the base torn down after it, the reverse of the
  // set-up, so that no later test finds this dialog still registered.
  void TearDown() override {
    TFormManager::UnregisterDialogClass(RoleDialogClass);
    MemberWindowTest::TearDown();
  }
  int RoleOf(int aPerson, const std::string& aClub) {
    return std::stoi(Value("select max(Role_ID) from Role where Person_ID = " + std::to_string(aPerson) +
                           " and Club_Name = '" + aClub + "'"));
  }
  // The clubs of the window's attendance rows, distinct, in row order.
  static std::string AttendanceClubs(TFormMember* w) {
    TGridView* tv = w->cxGridMemberAttendanceTV1;
    TGridColumn* club = tv->ColumnByFieldName("Club_Name");
    std::string out;
    for (int r = 0; r < tv->DataController().RecordCount(); ++r) {
      const std::string text = tv->CellText(r, club);
      // A club is added when its text does not occur in what has been collected so far: Sparks,
      // Sparks, Trek gives "Sparks,Trek". This is a substring search, so a blank cell is skipped,
      // and so would be a name contained in an earlier one.
      if (out.find(text) == std::string::npos) out += (out.empty() ? "" : ",") + text;
    }
    return out;
  }
};

TEST_F(RoleDialogMemberWindowTest, TheDialogOpensOnTheFocusedRoleAndTheWindowShowsTheNewClubAfter) {
  Member(9201, "Lee", "Sparks", "Leader");
  Exec("update Person set Gender = 'Male' where Person_ID = 9201");
  Exec("update Household set Parent_Name = 'Pat Tester' where Household_ID = 9001");
  Main().CreateSessionPointRecords(9201, "Sparks", "Leader");
  // The further role has no session rows of its own, so the attendance tab shows Sparks alone
  // although the leader has two roles.
  Main().CreateRole(9201, "2026-2027", "T&T", "Game Director", false);
  TFormMember* w = Open(9201);
  ASSERT_NE(w, nullptr);
  w->cxPageControlMember->SetActivePage(w->cxTabSheetAttendance);
  EXPECT_EQ(AttendanceClubs(w), "Sparks");
  EXPECT_EQ(w->cxComboBoxClubName->Text(), "Sparks");

  // The T&T round opens and closes the dialog without a change, to show that it follows the
  // focused role and not the primary one. The Sparks round comes second because it changes the
  // club, after which RoleOf would find no Sparks role.
  for (const char* club : {"T&T", "Sparks"}) {
    const int role = RoleOf(9201, club);
    // The dialog has to open on the role that the window's own role dataset stands on, so this
    // position is the input of the test.
    ASSERT_TRUE(w->tblRole->Locate("Role_ID", Variant(role), {}));
    ui().ExpectModal<TFormRoleDlg>([&](TFormRoleDlg& d, TUiDriver& drv) {
      EXPECT_EQ(d.qryRole->FieldByName("Role_ID")->AsInteger(), role);
      if (std::string(club) == "Sparks") {
        d.qryRole->Edit();
        d.qryRole->FieldByName("Club_Name")->SetAsString("Trek");
        drv.Click(d.dxBarButtonSaveAndClose);
      } else {
        drv.Click(d.dxBarButtonClose);
      }
    });
    w->ActionOpenRoles->Execute();
  }
  // The window must have read its rows again after the dialog, as it was open the whole time and
  // the rows were changed behind it.
  EXPECT_EQ(AttendanceClubs(w), "Trek");
  EXPECT_EQ(w->cxComboBoxClubName->Text(), "Trek");
  EXPECT_EQ(Value("select count(*) from Person_Session where Person_ID = 9201 and Club_Name = 'Sparks'"), "0");
}

// Every row of the tables, as text, of the statement.
std::set<std::string> RowSet(const std::string& aSql) {
  // Rows are compared by their whole text, so a row with one changed field counts as one gone and
  // one new, and an added row just as new. Equal rows would fall together in the set.
  ksdb::TKSDBQuery q(nullptr);
  q.SetDatabaseName(RavirDatabaseName);
  q.SetSQL(aSql);
  q.Open();
  std::set<std::string> out;
  for (q.First(); !q.Eof(); q.Next()) {
    std::string row;
    for (int i = 0; i < q.Fields().Count(); ++i) row += (i ? "|" : "") + q.Fields().Fields(i)->AsString();
    out.insert(row);
  }
  return out;
}

// A Sparks clubber made an LIT of Trek, then one save after the first name
// (Main), the hobbies ("Misc "), Attend and Bible on the club date
// (Attendance), a required section (Handbooks), a visit, a photo,
// "Approved for Leadership" and his LIT role's team colour in the roles
// dialog: the rows changed are those, stamped, and no other.
TEST_F(RoleDialogMemberWindowTest, OneSaveStoresTheChangeOfEveryTabAndNothingElse) {
  constexpr int32_t kBook = 9801;
  const int id = SavableClubber(9101, "Sam", "Sparks");
  Exec("update Person set Translation = 'KJV' where Person_ID = 9101");
  Exec("insert into Gen_Book (Book_ID, Book_Name, Base_Club, Book_Order, ClubOrder_BookOrder, Required, "
       "Req_Section_Count, IsEntranceBooklet, IsBibleReading, CountsInAccumAward, Default_Award_Set) values (9801, "
       "'Test Handbook', 'Sparks', 1, 9001, 'Yes', 2, False, False, True, 'Standard')");
  Exec("insert into Gen_Book_Translation (Book_ID, Translation, Item_Number, In_Use) values (9801, 'KJV', 'KS9801', "
       "True)");
  // Two required sections are made, 98101 and 98102, and one of them is completed later. That is
  // where the 50 percent at the end comes from.
  for (int i = 1; i <= 2; ++i)
    Exec("insert into Gen_Section (Section_ID, Book_ID, Unit_Order, Unit_Name, Section_Order, Section_Num, "
         "Section_Name, Group_Name, Required, Section_Points) values (" + std::to_string(98100 + i) +
         ", 9801, 1, 'Unit 1', " + std::to_string(i) + ", '1." + std::to_string(i) + "', 'Section " +
         std::to_string(i) + "', 'Unit 1', 'Yes', 10)");
  ASSERT_TRUE(Main().AssignHandbookToMember(kBook, id, 1, 1, "KS9801"));

  // He becomes an LIT of Trek, saved.
  TFormMember* w = Open(id);
  ASSERT_NE(w, nullptr);
  ui().Click(w->cxDBCheckBoxLIT);
  ui().Focus(w->cxComboBoxLITClubName);
  ui().Select(w->cxComboBoxLITClubName, "Trek");
  // The step to LIT is saved and the window removed before the tables are copied, so that the new
  // role and its Trek rows belong to the starting state and are not counted as changes.
  ASSERT_TRUE(w->SaveAll());
  w->CancelAllChanges();
  delete w;
  const int lit = std::stoi(Value("select Role_ID from Role where Person_ID = 9101 and Role_Name = "
                                  "'Leader-in-Training'"));

  const std::vector<std::string> tables = {"Person", "Household", "Person_Session", "Section", "Book",
                                           "Visitor", "Photo",     "Role",           "Leader_Service"};
  std::map<std::string, std::set<std::string>> before;
  // The picture of the tables before the tested save. It has to be taken after the preparation and
  // before the window is opened again.
  for (const std::string& t : tables) before[t] = RowSet("select * from " + t);
  // With the clock a minute further, a time stamp written from here on differs from the copied
  // one. A row that is stored again without need would then show up as changed.
  ui().Advance(60 * 1000);

  w = Open(id);
  ASSERT_NE(w, nullptr);
  w->tblPerson->Edit();
  w->tblPerson->FieldByName("First_Name")->SetAsString("Samuel");
  // The blank at the end belongs to the tab's caption.
  ui().Select(w->cxPageControlMember, "Misc ");
  kstest::foundation::EditField(*w->tblPerson, "Hobbies", "Kites");
  w->cxPageControlMember->SetActivePage(w->cxTabSheetAttendance);
  // The date alone is enough to find the row: 16 December 2026 is a Wednesday, so it is a Sparks
  // row and not one of the Sunday rows of Trek.
  ASSERT_TRUE(w->tblPerson_Session->Locate("Session_Date", Variant::FromDateTime(EncodeDate(2026, 12, 16)), {}));
  w->tblPerson_Session->Edit();
  w->tblPerson_Session->FieldByName("Attend")->SetAsInteger(1);
  w->tblPerson_Session->FieldByName("Bible")->SetAsInteger(1);
  w->tblPerson_Session->Post();
  w->cxPageControlMember->SetActivePage(w->cxTabSheetHandbooks);
  ASSERT_TRUE(w->qrySectionReq->Active());
  ASSERT_TRUE(w->qrySectionReq->Locate("Section_Order", Variant(1), {}));
  w->qrySectionReq->Edit();
  w->qrySectionReq->FieldByName("Completed")->SetAsString("Yes");
  // Posted just when the dataset is still editing after the value was set.
  if (IsEditMode(w->qrySectionReq->State())) w->qrySectionReq->Post();
  if (!w->tblVisit->Active()) w->tblVisit->Open();
  w->tblVisit->Append();
  w->tblVisit->FieldByName("Person_ID")->SetAsInteger(id);
  w->tblVisit->FieldByName("Date_Visited")->SetAsDateTime(EncodeDate(2026, 12, 16));
  w->tblVisit->FieldByName("Club_Visited")->SetAsString("Trek");
  w->tblVisit->Post();
  ui().Select(w->cxPageControlMember, "Misc ");
  // The photo row has to be in insert mode before the picture is pasted into it.
  w->tblPhoto->Insert();
  Application->Backend().SetClipboardPicture(TBitmap(90, 120));
  ASSERT_TRUE(w->cxDBImagePhoto->PasteFromClipboard());
  w->cxPageControlMember->SetActivePage(w->cxTabSheetLeadership);
  ui().Click(w->cxDBCheckBoxApproved);
  ui().Pump();
  ui().ExpectModal<TFormRoleDlg>([&](TFormRoleDlg& d, TUiDriver& drv) {
    // The script looks for the LIT role itself, because the window may have opened the dialog on
    // the member's other role.
    ASSERT_TRUE(d.qryRole->Locate("Role_ID", Variant(lit), {}));
    d.qryRole->Edit();
    d.qryRole->FieldByName("Team_Color")->SetAsString("Green");
    drv.Click(d.dxBarButtonSaveAndClose);
  });
  // The dialog stores the colour itself while the window still holds unsaved edits. SaveAll must
  // then store those edits without undoing or repeating what the dialog wrote.
  w->ActionOpenRoles->Execute();
  ASSERT_TRUE(w->SaveAll());

  std::map<std::string, std::pair<size_t, size_t>> changed;  // table: rows gone, rows new
  for (const std::string& t : tables) {
    const std::set<std::string> after = RowSet("select * from " + t);
    size_t gone = 0, added = 0;
    for (const std::string& r : before[t]) gone += after.count(r) == 0;
    for (const std::string& r : after) added += before[t].count(r) == 0;
    // Unchanged tables are left out of the map. Leader_Service is compared too but is missing from
    // the expected map, so a change there fails the test.
    if (gone + added > 0) changed[t] = {gone, added};
  }
  // The colour change reaches the Trek rows from the club date on. The expected Person_Session
  // count is these rows plus one, the Sparks row with Attend and Bible.
  const int trekLater = std::stoi(Value("select count(*) from Person_Session where Person_ID = 9101 and Club_Name = "
                                        "'Trek' and Session_Date >= '2026-12-16'"));
  const std::map<std::string, std::pair<size_t, size_t>> expected = {
      {"Person", {1, 1}},
      // The household's filing name follows the member's new name.
      {"Household", {1, 1}},
      {"Person_Session", {1 + static_cast<size_t>(trekLater), 1 + static_cast<size_t>(trekLater)}},
      {"Section", {1, 1}},
      {"Book", {1, 1}},
      {"Visitor", {0, 1}},
      {"Photo", {0, 1}},
      {"Role", {1, 1}},
  };
  EXPECT_EQ(changed, expected);
  EXPECT_EQ(Rows("select First_Name, Hobbies, Approved, Photos, Modified_By from Person where Person_ID = 9101"),
            "Samuel,Kites,Yes,1,100");
  EXPECT_EQ(Rows("select IsPrimary, Created_By from Photo where Person_ID = 9101"), "True,100");
  EXPECT_EQ(Rows("select Modified_By from Household where Household_ID = 9001"), "100");
  EXPECT_EQ(Rows("select Attend, Bible, Modified_By from Person_Session where Person_ID = 9101 and Session_Date = "
                 "'2026-12-16'"),
            "1,1,100");
  EXPECT_EQ(Count("Person_Session where Person_ID = 9101 and Club_Name = 'Trek' and Team_Color = 'Green'"), trekLater);
  EXPECT_EQ(Rows("select Completed, Modified_By from Section where Person_ID = 9101 and Section_Order = 1"), "Yes,100");
  // One of the book's two required sections is complete, so the book stands at 50 percent. This
  // explains the changed Book row, which the test does not edit directly.
  EXPECT_EQ(Rows("select Percent_Complete, Modified_By from Book where Person_ID = 9101"), "50,100");
  EXPECT_EQ(Rows("select Club_Visited, Club_Year, Created_By from Visitor where Person_ID = 9101"),
            "Trek,2026-2027,100");
  EXPECT_EQ(Rows("select Team_Color, Modified_By from Role where Role_ID = " + std::to_string(lit)), "Green,100");
}

}  // namespace
}  // namespace ks

namespace kstest::members {
namespace {

// The same registration of the real dialog as for the member window, here for the leader list,
// which opens it through its own action.
class RoleDialogLeaderListTest : public PeopleListTest {
 protected:
  void SetUp() override {
    PeopleListTest::SetUp();
    ks::RegisterRoleDialog();
  }
  void TearDown() override {
    ks::TFormManager::UnregisterDialogClass(ks::RoleDialogClass);
    PeopleListTest::TearDown();
  }
};

TEST_F(RoleDialogLeaderListTest, SetClubNameAndLeadershipRoleOpensThePrimaryRoleAndTheListFollows) {
  Member(9201, "Lee", "Sparks", "Leader");
  Main().CreateSessionPointRecords(9201, "Sparks", "Leader");
  // The second, non-primary role is there to be passed over: the action has to open the primary
  // role, whose id is read by IsPrimary and not by the club.
  Main().CreateRole(9201, "2026-2027", "T&T", "Listener", false);
  const int primary = std::stoi(Value("select Role_ID from Role where Person_ID = 9201 and IsPrimary = True"));
  auto* l = Dock<ks::TFormLeaderList>(9, "TabSheetLeadersLeaders");
  ASSERT_NE(l, nullptr);
  SelectPersons(l->View(), {9201});
  ks::Application->ProcessMessages();
  // Registered before the action runs, since the action returns only after the dialog has closed.
  ui().ExpectModal<ks::TFormRoleDlg>([&](ks::TFormRoleDlg& d, ks::TUiDriver& drv) {
    EXPECT_EQ(d.qryRole->FieldByName("Role_ID")->AsInteger(), primary);
    d.qryRole->Edit();
    d.qryRole->FieldByName("Role_Name")->SetAsString("Director");
    drv.Click(d.dxBarButtonSaveAndClose);
  });
  l->ActionSetClubAndRole->Execute();
  // The leader is selected again because the row's place may differ once the list has followed the
  // change. The assertion on the focused record guards the index used in the next check.
  SelectPersons(l->View(), {9201});
  const ks::TGridColumn* role = l->View()->ColumnByFieldName("PrimaryLeadershipRole");
  ASSERT_GE(l->View()->FocusedRecord(), 0);
  EXPECT_EQ(l->View()->DataController().DisplayText(l->View()->FocusedRecord(), role), "Director");
  // The service row must carry the new role name and there must be just one; a second row would
  // lengthen the text.
  EXPECT_EQ(Rows("select Club_Name, Leadership_Role from Leader_Service where Person_ID = 9201"), "Sparks,Director");
}

}  // namespace
}  // namespace kstest::members

