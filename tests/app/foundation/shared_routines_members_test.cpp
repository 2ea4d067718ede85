// The audit stamp, the lock rule, the member and household lookups and
// updates, over small rows added to a copy of the starting DATA folder.
#include "app/foundation/shared_routines_members.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "app/foundation/main_window_services.h"
#include "app/foundation/session_state.h"
#include "engine/access/table.h"
#include "platform/ui/application.h"
#include "tests/app/foundation/main_window_services_stand_in.h"
#include "tests/app/foundation/shared_routines_fixture.h"

namespace ks {
namespace {

// Drives the shared member and household routines over rows that each test inserts by SQL, then
// reads the outcome back by SQL or through the lookups under test. AddHousehold supplies the
// households and members, and Exec adds the books, sessions and payments that hang on them.
// Besides the columns, the tests check log lines through NewLogLines, calls to the main window
// through Main.Calls, and dialogs, which have to be announced to ui() before the call that shows
// them. The audit columns are expected to hold 100, the current user until a test calls
// SetCurrentUser.
class MemberRoutinesTest : public kstest::foundation::SharedRoutinesTest {
 protected:
  // A household of its own with the given members (first name, last name,
  // birth date or "", status, member type); their Person_IDs from Base.
  void AddHousehold(int HouseholdID, const std::vector<std::vector<std::string>>& Members, int Base) {
    // The household starts as Active whatever its members are, so any other status read later was
    // written by a routine under test.
    Exec("insert into Household (Household_ID, Filing_Name, Mailing_Name, Status) values (" +
         std::to_string(HouseholdID) + ", 'Provisional " + std::to_string(HouseholdID) + "', 'Mail', 'Active')");
    for (size_t i = 0; i < Members.size(); ++i) {
      const auto& m = Members[i];
      // The columns put Member_Type before Status, so m[4] goes in ahead of m[3]. An empty birth
      // date becomes an unquoted NULL rather than an empty text. Each member gets grade 3, which
      // the archiving test needs. With Base 9001 the second member becomes 9002.
      Exec(
          "insert into Person (Person_ID, Household_ID, First_Name, Last_Name, Preferred_Name, Member_Type, "
          "Status, Birth_Date, Grade, Mailing_Name, IsCheckedOut) values (" +
          std::to_string(Base + static_cast<int>(i)) + ", " + std::to_string(HouseholdID) + ", '" + m[0] + "', '" +
          m[1] + "', '" + m[0] + "', '" + m[4] + "', '" + m[3] + "', " + (m[2].empty() ? "NULL" : "'" + m[2] + "'") +
          ", '3', '" + m[0] + " " + m[1] + "', False)");
    }
  }
  std::string HouseholdStatus(int HouseholdID) {
    return Value("select Status from Household where Household_ID = " + std::to_string(HouseholdID));
  }
};

TEST_F(MemberRoutinesTest, StampFillsCreatedOnceAndModifiedAlwaysAndNeverPosts) {
  ksdb::TKSDBTable& role = *Dm1().tblRole;
  role.Open();
  role.First();
  // Kept to show that outside an edit or insert the stamp changes neither the row nor the table's
  // state.
  const std::string createdBefore = role.FieldByName("Created")->AsString();
  StampCreatedAndModified(&role);  // browse state
  EXPECT_EQ(role.State(), dsBrowse);
  EXPECT_EQ(role.FieldByName("Created")->AsString(), createdBefore);

  // The stamps are compared with this exact time, which works only while the test's clock stands
  // still; it moves on at the Advance further down.
  const TDateTime start = Application->Now();
  role.Append();
  role.FieldByName("Person_ID")->SetAsInteger(42);
  StampCreatedAndModified(&role);
  // Still in insert state after the stamp: posting is left to the caller, here the Post below.
  EXPECT_EQ(role.State(), dsInsert);
  EXPECT_DOUBLE_EQ(role.FieldByName("Created")->AsDateTime(), start);
  EXPECT_DOUBLE_EQ(role.FieldByName("Modified")->AsDateTime(), start);
  EXPECT_EQ(role.FieldByName("Created_By")->AsInteger(), 100);
  EXPECT_EQ(role.FieldByName("Modified_By")->AsInteger(), 100);
  role.Post();

  // One minute later and under another user, so that a Created wrongly written again would differ
  // from the first stamp in both time and user.
  ui().Advance(60 * 1000);
  SetCurrentUser(101, "Leader", "Sample Club Leader", "User", 0);
  role.Edit();
  StampCreatedAndModified(&role);
  role.Post();
  EXPECT_DOUBLE_EQ(role.FieldByName("Created")->AsDateTime(), start);
  EXPECT_EQ(role.FieldByName("Created_By")->AsInteger(), 100);
  EXPECT_GT(role.FieldByName("Modified")->AsDateTime(), start);
  EXPECT_EQ(role.FieldByName("Modified_By")->AsInteger(), 101);

  // A copied row keeps the Created it brings along.
  const TDateTime earlier = EncodeDate(2020, 1, 2);
  role.Append();
  role.FieldByName("Created")->SetAsDateTime(earlier);
  StampCreatedAndModified(&role);
  EXPECT_DOUBLE_EQ(role.FieldByName("Created")->AsDateTime(), earlier);
  // The copied row was needed only in the edit buffer; cancelling keeps it out of the table.
  role.Cancel();
}

TEST_F(MemberRoutinesTest, TheBeforePostHandlersStampBooksSectionsTextsAndAdministration) {
  // Inserted by SQL without Modified_By, and the test never calls the stamp itself, so the 100
  // read below comes from the table's own Post.
  Exec("insert into Book (Person_ID, Book_ID, Book_Name, Person_Status) values (9001, 101, 'B', 'Active')");
  ksdb::TKSDBTable& book = *Dm1().tblBook;
  book.Open();
  // The edit works on the current row, so the test stops here if the book is not found rather than
  // change another one.
  ASSERT_TRUE(book.Locate("Person_ID", Variant(9001), {}));
  book.Edit();
  book.FieldByName("Percent_Complete")->SetAsInteger(50);
  book.Post();
  EXPECT_EQ(Value("select Modified_By from Book where Person_ID = 9001"), "100");

  ksdb::TKSDBTable& admin = *Dm1().tblAdministration;
  admin.Open();
  // No field is changed between Edit and Post; the stamp is expected all the same.
  admin.Edit();
  admin.Post();
  EXPECT_EQ(Value("select Modified_By from Administration"), "100");
}

TEST_F(MemberRoutinesTest, PersonIsLockedFollowsTheCopyAndTheCheckOut) {
  // 0 is answered without a lookup: the shared table stays closed.
  ASSERT_FALSE(Dm1().tblPerson->Active());
  EXPECT_FALSE(PersonIsLocked(0));
  EXPECT_FALSE(Dm1().tblPerson->Active());
  AddHousehold(9000, {{"Ann", "Locke", "", "Active", "Clubber"}, {"Bob", "Locke", "", "Active", "Clubber"}}, 9001);
  // Ann (9001) is now checked out and Bob (9002) is not, which gives the cases below one member of
  // each kind.
  Exec("update Person set IsCheckedOut = True where Person_ID = 9001");
  struct TCase {
    bool Primary;
    int32_t PersonID;
    bool Locked;
  };
  // The check-out mark means opposite things in the two kinds of database. In the primary one the
  // checked-out 9001 is locked and 9002 is free; in a secondary one 9001 is free and 9002 is
  // locked. Person 0 is free in both.
  for (const TCase& c : {TCase{true, 9001, true}, TCase{true, 9002, false}, TCase{false, 9001, false},
                         TCase{false, 9002, true}, TCase{true, 0, false}, TCase{false, 0, false}}) {
    SetIsPrimaryDatabase(c.Primary);
    EXPECT_EQ(PersonIsLocked(c.PersonID), c.Locked) << c.Primary << " " << c.PersonID;
  }
  EXPECT_TRUE(NewLogLines().empty());
  // The loop ended with the secondary setting, where a member that is not checked out counts as
  // locked. The false for a missing member is therefore an answer of its own, and it comes with a
  // log line, unlike the one for 0.
  EXPECT_FALSE(PersonIsLocked(987654));
  EXPECT_EQ(NewLogLines(), std::vector<std::string>{"PersonIsLocked: could not locate Person_ID: 987654"});
}

TEST_F(MemberRoutinesTest, LookupsGiveTheirValueOrTheirSentinel) {
  AddHousehold(9000, {{"Ann", "Locke", "2010-03-04", "Active", "Clubber"}}, 9001);
  // AddHousehold writes the first name into Preferred_Name as well. Making it Annie lets the cases
  // below tell the two columns apart.
  Exec(
      "update Person set Filing_Name = 'Locke, Ann', Translation = 'NIV', Preferred_Name = 'Annie' "
      "where Person_ID = 9001");
  Exec("update Household set Mailing_Name = 'The Locke Family' where Household_ID = 9000");
  Exec(
      "insert into Book (Person_ID, Book_ID, Book_Name, Person_Status, Percent_Complete) values "
      "(9001, 101, 'B', 'Active', 40)");
  Exec("insert into Payment (Payment_ID, Household_ID, Session_ID, Payor) values (9100, 9000, 77, 'Ann')");
  Exec(
      "insert into Club_Checkout (SecondaryDb_Name, IsSelected, IsCheckedOut, Checkout_Key) values "
      "('Laptop', False, True, 4242)");
  struct TCase {
    const char* Name;
    std::function<std::string(bool)> Run;  // true: the key that exists
    std::string Found, Missing;
  };
  // 9001 is the member added above; 9999 belongs to nobody.
  const auto id = [](bool e) { return e ? 9001 : 9999; };
  // Missing texts come back empty, a missing book or payment gives 0, and a missing household of a
  // person gives -1. The missing book case keeps person 9001 and changes only the book from 101 to
  // 102, so a lookup by person alone would wrongly return 40.
  const std::vector<TCase> cases = {
      {"MailingName", [&](bool e) { return GetPersonMailingName(id(e)); }, "Ann Locke", ""},
      {"FilingName", [&](bool e) { return GetPersonFilingName(id(e)); }, "Locke, Ann", ""},
      {"FirstName", [&](bool e) { return GetPersonFirstName(id(e)); }, "Ann", ""},
      {"LastName", [&](bool e) { return GetPersonLastName(id(e)); }, "Locke", ""},
      {"PreferredName", [&](bool e) { return GetPersonPreferredName(id(e)); }, "Annie", ""},
      {"PreferredFullName", [&](bool e) { return GetPersonPreferredFullName(id(e)); }, "Annie Locke", ""},
      {"Status", [&](bool e) { return GetPersonStatus(id(e)); }, "Active", ""},
      {"MemberType", [&](bool e) { return GetPersonMemberType(id(e)); }, "Clubber", ""},
      {"Translation", [&](bool e) { return GetPersonTranslation(id(e)); }, "NIV", ""},
      {"BookPercent", [&](bool e) { return std::to_string(GetBookPercentComplete(9001, e ? 101 : 102)); }, "40", "0"},
      {"HouseholdOfPerson", [&](bool e) { return std::to_string(GetHouseholdIDOfPerson(id(e))); }, "9000", "-1"},
      {"HouseholdFilingName", [&](bool e) { return GetHouseholdFilingName(e ? 9000 : 9999); }, "Provisional 9000", ""},
      {"HouseholdMailingName", [&](bool e) { return GetHouseholdMailingName(e ? 9000 : 9999); }, "The Locke Family",
       ""},
      {"CityOfPostalCode", [&](bool e) { return GetCityOfPostalCode(e ? "60198" : "99999"); }, "Millbrook", ""},
      {"UserScreenName", [&](bool e) { return GetUserScreenName(e ? 101 : 999); }, "Leader", ""},
      {"PaymentSession", [&](bool e) { return std::to_string(GetPaymentSessionID(e ? 9100 : 9999)); }, "77", "0"},
      {"SecondaryDbName", [&](bool e) { return GetSecondaryDbName(e ? 4242 : 1); }, "Laptop", ""},
  };
  for (const TCase& c : cases) {
    // The existing key runs first, so a lookup that ignored a failed search and read the row still
    // current would return the old value on the next line and fail.
    EXPECT_EQ(c.Run(true), c.Found) << c.Name;
    EXPECT_EQ(c.Run(false), c.Missing) << c.Name;
  }
  // A lookup leaves the shared table on the row it found.
  GetPersonStatus(9001);
  EXPECT_EQ(Dm1().tblPerson->FieldByName("Person_ID")->AsInteger(), 9001);
  // The starting data has one active administrator, user 100; once that user is made inactive the
  // count falls to 0.
  EXPECT_EQ(GetActiveAdministratorCount(), 1);
  Exec("update DB_User set Active_Ind = 'No' where User_ID = 100");
  EXPECT_EQ(GetActiveAdministratorCount(), 0);
  // None of the failed lookups above writes to the log, in contrast to PersonIsLocked.
  EXPECT_TRUE(NewLogLines().empty());
}

TEST_F(MemberRoutinesTest, SetPersonFlagWarnsOfAMissingMemberAndStampsItsEdit) {
  // The two spaces after "for" belong to the expected text; the comparison needs them.
  ui().Expect(
      Box::Warning("SetPersonFlag: Could not locate a Person record for  and therefore cannot complete the "
                   "Flag assignment."));
  EXPECT_FALSE(SetPersonFlag(9999, "Red"));
  AddHousehold(9000, {{"Ann", "Locke", "", "Active", "Clubber"}}, 9001);
  EXPECT_TRUE(SetPersonFlag(9001, "Blue"));
  EXPECT_EQ(Rows("select Flag, Modified_By from Person where Person_ID = 9001"),
            (std::vector<std::vector<std::string>>{{"Blue", "100"}}));
}

TEST_F(MemberRoutinesTest, ArchivingClearsTheGradeAndCarriesTheStatusToSessionsBooksAndHousehold) {
  // Bob is archived from the start, so archiving Ann leaves the household with archived members
  // only and its status can follow.
  AddHousehold(9000, {{"Ann", "Locke", "", "Active", "Clubber"}, {"Bob", "Locke", "", "Archived", "Clubber"}}, 9001);
  // Two sessions for the same member show that the new status reaches every one of the member's
  // session rows, not just the first.
  Exec(
      "insert into Person_Session (Person_ID, Session_ID, Session_Date, Person_Status) values "
      "(9001, 1, '2026-09-09', 'Active')");
  Exec(
      "insert into Person_Session (Person_ID, Session_ID, Session_Date, Person_Status) values "
      "(9001, 2, '2026-09-16', 'Active')");
  Exec("insert into Book (Person_ID, Book_ID, Book_Name, Person_Status) values (9001, 101, 'B', 'Active')");
  SetPersonStatus(9001, "Archived");
  EXPECT_EQ(Rows("select Status, Grade, Modified_By from Person where Person_ID = 9001"),
            (std::vector<std::vector<std::string>>{{"Archived", "", "100"}}));
  EXPECT_EQ(Rows("select Person_Status, Modified_By from Person_Session where Person_ID = 9001"),
            (std::vector<std::vector<std::string>>{{"Archived", "100"}, {"Archived", "100"}}));
  EXPECT_EQ(Value("select Person_Status from Book where Person_ID = 9001"), "Archived");
  EXPECT_EQ(HouseholdStatus(9000), "Archived");
  // Ann is now a visitor beside the archived Bob, and the household takes Visitor from her.
  SetPersonStatus(9001, "Visitor");
  // Bob keeps his grade: only the member whose status is being set loses it on archiving.
  EXPECT_EQ(Value("select Grade from Person where Person_ID = 9002"), "3");
  EXPECT_EQ(HouseholdStatus(9000), "Visitor");
  EXPECT_TRUE(Main.Calls.empty());
}

TEST_F(MemberRoutinesTest, OnlyALeaderMadeActiveHasItsServiceBroughtUpToDate) {
  AddHousehold(9000, {{"Lee", "Locke", "", "Inactive", "Leader"}, {"Bob", "Locke", "", "Inactive", "Clubber"}}, 9001);
  // Each of these two calls meets one half of the condition: a leader who is not made active, and
  // a member made active who is no leader. Neither may reach the main window.
  SetPersonStatus(9001, "Inactive");
  SetPersonStatus(9002, "Active");
  EXPECT_TRUE(Main.Calls.empty());
  SetPersonStatus(9001, "Active");
  EXPECT_EQ(Main.Calls, std::vector<std::string>{"UpdateLeaderServiceRecord 9001"});
}

// A main window that does not offer the leader-service update yet.
using TPlaceholderMainWindow = kstest::foundation::TMainWindowServicesStandIn;

TEST_F(MemberRoutinesTest, AMainWindowWithoutTheServiceUpdateSaysSoRatherThanSkipIt) {
  AddHousehold(9000, {{"Lee", "Locke", "", "Inactive", "Leader"}}, 9001);
  TPlaceholderMainWindow placeholder;
  // Takes the place of Main for this test. The placeholder is a local object, so Main has to be
  // registered again before the test ends, or the registration would outlive the object it points
  // to.
  RegisterMainWindowServices(&placeholder);
  try {
    SetPersonStatus(9001, "Active");
    // Reached only when SetPersonStatus returns normally, which would mean the service update was
    // dropped in silence.
    ADD_FAILURE() << "no error";
  } catch (const ENotAvailableInThisVersion& e) {
    EXPECT_STREQ(e.what(), "UpdateLeaderServiceRecord is not available in this version.");
  }
  RegisterMainWindowServices(&Main);
  // The status was saved before the update raised its error, and it stays saved.
  EXPECT_EQ(Value("select Status from Person where Person_ID = 9001"), "Active");
}

TEST_F(MemberRoutinesTest, TheSingleColumnSettersChangeOnlyTheirColumn) {
  AddHousehold(9000, {{"Ann", "Locke", "2011-01-02", "Active", "Leader"}}, 9001);
  struct TCase {
    const char* Column;
    std::function<void()> Set;
    std::string Value;
  };
  // The two setters that take a bool store it as text, true as Yes and false as No; the other two
  // are handed the text itself.
  const std::vector<TCase> cases = {
      {"Training_Completed", [] { SetPersonTrainingCompleted(9001, true); }, "Yes"},
      {"Approved", [] { SetPersonApproved(9001, false); }, "No"},
      {"Has_Uniform", [] { EXPECT_TRUE(SetPersonHasUniformValue(9001, "Yes")); }, "Yes"},
      {"LIT", [] { SetPersonLIT(9001, "Yes"); }, "Yes"},
  };
  const std::string all = "select * from Person where Person_ID = 9001";
  // Rows returns bare values, so the names are read from the same select * to give the position of
  // each column.
  const auto columns = [&] {
    ksdb::TKSDBQuery q(nullptr);
    q.SetDatabaseName(RavirDatabaseName);
    q.SetSQL(all);
    q.Open();
    std::vector<std::string> names;
    for (int i = 0; i < q.FieldCount(); ++i) names.push_back(q.Fields().Fields(i)->FieldName());
    return names;
  }();
  for (const TCase& c : cases) {
    // The whole row is read before the call, one value is replaced, and the whole row is compared
    // afterwards. A setter that touched a second column, the audit columns included, would fail.
    auto expected = Rows(all).front();
    const size_t at = std::find(columns.begin(), columns.end(), c.Column) - columns.begin();
    // std::find gives the end for an unknown name, which makes the index equal to the size;
    // stopping here prevents a write past the row.
    ASSERT_LT(at, columns.size()) << c.Column;
    expected[at] = c.Value;
    c.Set();
    EXPECT_EQ(Rows(all).front(), expected) << c.Column;
  }
  auto expected = Rows(all).front();
  // The loop left Has_Uniform at Yes, so No is a real change, and this one call has to write both
  // columns.
  EXPECT_TRUE(SetPersonUniformValues(9001, "No", "Sparks vest"));
  expected[std::find(columns.begin(), columns.end(), "Has_Uniform") - columns.begin()] = "No";
  expected[std::find(columns.begin(), columns.end(), "Uniform_Description") - columns.begin()] = "Sparks vest";
  EXPECT_EQ(Rows(all).front(), expected);
}

TEST_F(MemberRoutinesTest, FilingNamesOfHouseholds) {
  // Ann born 2010, Bob 2008, Carl without a birth date.
  AddHousehold(9000,
               {{"Ann", "Smith", "2010-05-01", "Active", "Clubber"},
                {"Bob", "Smith", "2008-05-01", "Active", "Clubber"},
                {"Carl", "Smith", "", "Active", "Clubber"}},
               9001);
  // First names run from the earliest birth date to the latest, with a missing date ahead of them
  // all: Carl, then Bob of 2008, then Ann of 2010.
  EXPECT_EQ(BuildHouseholdFilingName(9000), "Smith - Carl, Bob, Ann");
  AddHousehold(9010,
               {{"Ann", "Smith", "1980-01-01", "Active", "Leader"},
                {"Bob", "Jones", "2008-05-01", "Active", "Clubber"},
                {"Carl", "Smith", "2012-05-01", "Active", "Clubber"}},
               9011);
  // Each last name appears once, joined by a slash. Jones stands before Smith although Ann Smith
  // is the oldest, so last names do not follow the birth dates as first names do.
  EXPECT_EQ(BuildHouseholdFilingName(9010), "Jones/Smith - Ann, Bob, Carl");
  AddHousehold(9020, {}, 9021);
  EXPECT_EQ(BuildHouseholdFilingName(9020), "");

  UpdateHouseholdFilingName(9000);
  EXPECT_EQ(GetHouseholdFilingName(9000), "Smith - Carl, Bob, Ann");
  EXPECT_TRUE(IsFilingNameOfHousehold(9000, "Smith - Carl, Bob, Ann"));
  EXPECT_FALSE(IsFilingNameOfHousehold(9010, "Smith - Carl, Bob, Ann"));
  EXPECT_FALSE(IsFilingNameOfHousehold(9000, "Nobody - At All"));
  // Household 9020 now carries the same filing name as 9000. A name shared by two households no
  // longer identifies either, so the same question that was true above turns false.
  Exec("update Household set Filing_Name = 'Smith - Carl, Bob, Ann' where Household_ID = 9020");
  EXPECT_FALSE(IsFilingNameOfHousehold(9000, "Smith - Carl, Bob, Ann"));
  EXPECT_TRUE(NewLogLines().empty());

  // 60 characters: cut to the column's 50, with one line naming the household.
  AddHousehold(9030,
               {{"Bartholomew", "Featherstonehaugh", "", "Active", "Clubber"},
                {"Maximiliana", "Featherstonehaugh", "", "Active", "Clubber"},
                {"Christopher", "Featherstonehaugh", "", "Active", "Clubber"},
                {"J", "Featherstonehaugh", "", "Active", "Clubber"}},
               9031);
  const std::string name = BuildHouseholdFilingName(9030);
  // The last name has 17 characters, the dash with its spaces 3, the first names 11 + 11 + 11 + 1
  // = 34 and the three separators 6, together 60. The builder itself does not cut; only the update
  // does.
  ASSERT_EQ(name.size(), 60u);
  UpdateHouseholdFilingName(9030);
  EXPECT_EQ(GetHouseholdFilingName(9030), name.substr(0, 50));
  const auto lines = NewLogLines();
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_NE(lines[0].find("Household_ID 9030"), std::string::npos) << lines[0];
}

TEST_F(MemberRoutinesTest, TheHouseholdStatusComesFromItsMembers) {
  struct TCase {
    std::vector<std::string> Statuses;
    std::string Expected;
  };
  // Each pair shows which status wins when members differ. The winner stands second in the first
  // case and first in the second, so the order of the members does not decide. A household without
  // members becomes Inactive.
  const std::vector<TCase> cases = {
      {{"Archived", "Graduated"}, "Graduated"},
      {{"Inactive", "Graduated"}, "Inactive"},
      {{"Prospect", "Archived"}, "Prospect"},
      {{"Archived"}, "Archived"},
      {{"Visitor", "Prospect"}, "Visitor"},
      {{"Active", "Archived"}, "Active"},
      {{}, "Inactive"},
  };
  int household = 9000;
  for (const TCase& c : cases) {
    std::vector<std::vector<std::string>> members;
    for (const std::string& s : c.Statuses) members.push_back({"Ann", "Case", "", s, "Clubber"});
    // Ten times the household number keeps the Person_IDs apart: household 9000 starts at 90000
    // and 9001 at 90010.
    AddHousehold(household, members, household * 10);
    SetHouseholdStatus(household);
    EXPECT_EQ(HouseholdStatus(household), c.Expected) << household;
    // Needed for the case that expects Active, since the household already starts with that
    // status; the stamp shows that the row was really written.
    EXPECT_EQ(Value("select Modified_By from Household where Household_ID = " + std::to_string(household)), "100");
    ++household;
  }
  const std::string text = "UnitQueryUtils.SetHouseholdStatus could not locate Household_ID of 8888";
  // A missing household is reported twice with the same text, once in an error box and once in the
  // log.
  ui().Expect(Box::Error(text));
  SetHouseholdStatus(8888);
  EXPECT_EQ(NewLogLines(), std::vector<std::string>{text});
}

TEST(FormatFilingName, TrimsEachPartAndTheWhole) {
  // An empty third part leaves no blank behind the first name.
  EXPECT_EQ(FormatFilingName("  John ", "Smith", ""), "Smith, John");
  EXPECT_EQ(FormatFilingName("John", " Smith ", " Jr. "), "Smith, John Jr.");
}

}  // namespace
}  // namespace ks
