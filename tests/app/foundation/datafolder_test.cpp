// The starting DATA folder: its tables and indexes against facts of the
// program's table descriptions (not read from the schema script), the rows
// of a first start, the sample calendar, and the tool that builds it.
#include "app/foundation/datafolder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "app/foundation/passwords.h"
#include "app/foundation/sql_values.h"
#include "app/foundation/version.h"
#include "engine/sql/ksdbsql/statement.h"
#include "engine/storage/ksdbcn/errors.h"
#include "platform/runtime/inifile.h"
#include "tests/support/ksdb_tables.h"
#include "tests/support/scale.h"
#include "tests/support/sql_results.h"
#include "tests/support/sql_script.h"
#include "tests/support/temp_dir.h"

namespace ks {
namespace {

using namespace ksdb;
namespace fs = std::filesystem;
using kstest::sql::TResultRows;

// Runs a SELECT without parameters and returns its rows as text.
TResultRows Select(TKSDBDatabaseManager& Db, const std::string& Sql) {
  TKSDBStatementManager* s = TKSDBStatementManager::Create(&Db);
  // The guard destroys the statement on each way out, including an exception from prepare or
  // execute. The returned rows are built as text before it runs, so they don't depend on the
  // cursor or the statement.
  struct TFree {
    TKSDBStatementManager* S;
    ~TFree() { S->Destroy(); }
  } free{s};
  s->PrepareStatement(Sql);
  TKSDBCursor* result = nullptr;
  s->ExecuteStatement(result);
  // No cursor comes back as no rows at all. Callers that index [0][0] straight away therefore need
  // a query sure to give a row, such as a COUNT(*).
  if (result == nullptr) return {};
  return kstest::sql::ResultRows(*result);
}

// Gives the engine's error code, or 0 when the statement ran, so an expected refusal that doesn't
// happen shows up as 0. Other exception types pass through and fail the test. A statement that
// succeeds does change the table.
uint16_t ErrorOf(TKSDBDatabaseManager& Db, const std::string& Sql, const std::vector<TSqlValue>& Values) {
  try {
    ExecuteSql(Db, Sql, Values);
  } catch (const EKSDBEngineError& e) {
    return e.ErrorCode();
  }
  return 0;
}

// Every file of a folder with its size and bytes, to tell that nothing changed.
std::map<std::string, std::string> Snapshot(const std::string& Folder) {
  std::map<std::string, std::string> out;
  // Takes the top level only and skips subfolders. The map is keyed by file name, so two snapshots
  // compare equal whatever order the directory is listed in.
  for (const fs::directory_entry& e : fs::directory_iterator(Folder)) {
    if (e.is_regular_file()) out[e.path().filename().string()] = kstest::sql::ReadFile(e.path().string());
  }
  return out;
}

// The folder is built once for the whole suite, and each test opens its own session on it. The
// tests share these files, so one that inserts or changes rows must work on a copy, or the results
// of the others would depend on the order they run in.
class DataFolder : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    dir = new kstest::TempDir;
    BuildDataFolder(Folder(), DefaultDataFolderSource());
    // Loaded from the same file the build reads, so expected names, logins and addresses follow
    // the sample data instead of being repeated here.
    sample.LoadFromFile(DefaultDataFolderSource().SampleFile);
  }
  static void TearDownTestSuite() {
    delete dir;
    dir = nullptr;
  }
  // Valid only between SetUpTestSuite and TearDownTestSuite, because it goes through dir.
  static std::string Folder() { return dir->File("Data"); }

  void SetUp() override { session = std::make_unique<kstest::tables::TSession>(Folder()); }
  // Resetting an empty pointer does nothing, so a test may close its session early and leave it
  // closed.
  void TearDown() override { session.reset(); }
  TKSDBDatabaseManager& Db() { return session->Db(); }
  TResultRows Rows(const std::string& Sql) { return Select(Db(), Sql); }

  std::vector<std::string> TableNames() {
    std::vector<std::string> names;
    Db().ListTableNames(names);
    // Sorted here because the list is compared element by element with an ORDER BY result.
    std::sort(names.begin(), names.end());
    return names;
  }

  static kstest::TempDir* dir;
  static TMemIniFile sample;
  std::unique_ptr<kstest::tables::TSession> session;
};
kstest::TempDir* DataFolder::dir = nullptr;
TMemIniFile DataFolder::sample;

TEST_F(DataFolder, HoldsEachTableInItsFilesVerifiedAndRegistered) {
  const std::vector<std::string> names = TableNames();
  EXPECT_EQ(names.size(), 88u);
  std::set<std::string> files;
  for (const fs::directory_entry& e : fs::directory_iterator(Folder())) files.insert(e.path().filename().string());
  for (const std::string& name : names) {
    SCOPED_TRACE(name);
    TKSDBCursor* c = session->Open(name);
    bool blob = false;
    // Field positions count from 1 to FieldCount inclusive. One BLOB column is enough to set the
    // flag.
    for (int32_t i = 1; i <= c->FieldCount(); ++i) blob |= c->GetFieldDefinitionByPos(i)->DataType == KSDB_TYPE_BLOB;
    EXPECT_EQ(c->LocaleID(), 0);
    c->Destroy();
    EXPECT_TRUE(files.count(name + ".dat"));
    EXPECT_TRUE(files.count(name + ".idx"));
    // Checks both directions: a table with a BLOB column must have a .blb file, and a table
    // without one must not.
    EXPECT_EQ(files.count(name + ".blb") == 1, blob);
    EXPECT_NO_THROW(ExecuteSql(Db(), "VERIFY TABLE \"" + name + "\""));
  }
  std::vector<std::string> registered;
  for (const auto& row : Rows("SELECT PhysicalTableName FROM SystemTable ORDER BY PhysicalTableName")) {
    registered.push_back(row[0]);
  }
  // Comparing the two sorted lists whole catches a table missing from SystemTable, an entry for a
  // table that doesn't exist, and a table registered twice.
  EXPECT_EQ(registered, names);
}

TEST_F(DataFolder, ColumnsAndNamedIndexesAreThoseTheProgramReads) {
  // Column counts as the table descriptions list them; Gen_Club_Name,
  // Order and Administration have one column more that the program reads,
  // and Administration also the content updates' completion mark
  // Serial_Number.
  const std::map<std::string, int> columns = {{"Person", 68},
                                              {"Household", 19},
                                              {"Communication", 16},
                                              {"Role", 12},
                                              {"Visitor", 13},
                                              {"Photo", 11},
                                              {"Award", 21},
                                              {"Contact", 13},
                                              {"Event", 11},
                                              {"Leader_Service", 15},
                                              {"Leader_Training", 12},
                                              {"Gen_Club_Name", 33},
                                              {"Club_Session", 22},
                                              {"Person_Session", 41},
                                              {"Gen_Book", 19},
                                              {"Gen_Section", 19},
                                              {"Book", 21},
                                              {"Section", 15},
                                              {"Fee", 22},
                                              {"Payment", 16},
                                              {"Fee_Payment", 10},
                                              {"Donation", 14},
                                              {"Inventory", 51},
                                              {"Order", 43},
                                              {"Administration", 60},
                                              {"Option", 68},
                                              {"DB_User", 33},
                                              {"Club_Checkout", 16}};
  for (const auto& [table, count] : columns) {
    TKSDBCursor* c = session->Open(table);
    EXPECT_EQ(c->FieldCount(), count) << table;
    c->Destroy();
  }
  // Inventory's columns in the order the description gives them (its first
  // and last few are enough to see the order kept).
  TKSDBCursor* inventory = session->Open("Inventory");
  EXPECT_EQ(inventory->GetFieldDefinitionByPos(1)->FieldName, "Inventory_ID");
  EXPECT_EQ(inventory->GetFieldDefinitionByPos(2)->FieldName, "Item_Number");
  EXPECT_EQ(inventory->GetFieldDefinitionByPos(51)->FieldName, "Modified_By");
  inventory->Destroy();
  // Room for a password's hash form and for a whole folder path.
  TKSDBCursor* user = session->Open("DB_User");
  EXPECT_GE(user->GetFieldDefinitionByName("Password")->Length, PasswordHashFormMaxLength);
  user->Destroy();
  TKSDBCursor* admin = session->Open("Administration");
  for (const char* path : {"Data_Path", "Backup_Path", "Temp_Path", "Help_Path", "Report_Path", "Filter_Path",
                           "Import_Path", "Checkout_Path"}) {
    EXPECT_GE(admin->GetFieldDefinitionByName(path)->Length, 250) << path;
  }
  EXPECT_EQ(admin->GetFieldDefinitionByName("Login_Graphic")->SubType, KSDB_SUBTYPE_GRAPHIC);
  admin->Destroy();

  struct TIndex {
    const char* Table;
    const char* Name;
    std::vector<std::string> Fields;  // a "-" before a name: descending
  };
  const std::vector<TIndex> indexes = {
      {"Person", "Filing_Name_ndx", {"Filing_Name"}},
      {"Household", "Filing_Name_ID_ndx", {"Filing_Name", "Household_ID"}},
      {"Communication", "HouseholdID_Type_ndx", {"Household_ID", "Type"}},
      {"Role", "Person_ID_ndx", {"Person_ID"}},
      {"Role", "PersonID_ClubYear_ndx", {"Person_ID", "Club_Year"}},
      {"Photo", "PersonID_IsPrimaryDESC_PhotoDate_ndx", {"Person_ID", "-IsPrimary", "Photo_Date"}},
      {"Photo", "Person_ID_ndx", {"Person_ID"}},
      {"Award", "Person_ID_ndx", {"Person_ID"}},
      {"Award", "PersonID_ItemNumber_ndx", {"Person_ID", "Item_Number"}},
      {"Award", "Donation_ID_ndx", {"Donation_ID"}},
      {"Leader_Service", "PersonID_ClubYear_ndx", {"Person_ID", "Club_Year"}},
      {"Gen_Club_Year", "Logical_Order_ndx", {"Logical_Order"}},
      {"Gen_Club_Name", "Logical_Order_ndx", {"Logical_Order"}},
      {"Gen_Club_Assignment", "ClubYear_GradeSeq_Grade", {"Club_Year", "Grade_Sequence", "Grade"}},
      {"Club_Session", "Session_Date_ndx", {"Session_Date"}},
      {"Person_Session", "SessionDate_ClubName_ndx", {"Session_Date", "Club_Name"}},
      {"Gen_Book", "ClubOrder_BookOrder", {"ClubOrder_BookOrder"}},
      {"Gen_Section", "BookIDUnitOrderSectionOrder", {"Book_ID", "Unit_Order", "Section_Order"}},
      {"Book", "PersonID_ClubOrderBookOrder", {"Person_ID", "ClubOrder_BookOrder"}},
      {"Gen_Section_Group_Award", "BookID_AwardSet_GroupName_ndx", {"Book_ID", "Award_Set", "Group_Name"}},
      {"Fee", "Household_ID_ndx", {"Household_ID"}},
      {"Fee", "Person_ID_ndx", {"Person_ID"}},
      {"Fee", "PersonID_ForDues_ClubYear_ndx", {"Person_ID", "For_Dues", "Club_Year"}},
      {"Donation", "Person_ID_ndx", {"Person_ID"}},
      {"Inventory", "Item_Number_ndx", {"Item_Number"}},
      {"Inventory", "Description_ndx", {"Description"}},
      {"Inventory_Photo", "Item_Number_ndx", {"Item_Number"}},
      {"Item", "Order_ID_ndx", {"Order_ID"}},
      {"Imported", "Filing_Name_ndx", {"Filing_Name"}},
      {"Imported", "Household_ID_ndx", {"Household_ID"}},
      {"Gen_Leadership_Role", "Leadership_Role_ndx", {"Leadership_Role"}},
  };
  for (const TIndex& x : indexes) {
    SCOPED_TRACE(std::string(x.Table) + "." + x.Name);
    TKSDBCursor* c = session->Open(x.Table);
    ASSERT_TRUE(c->IndexExists(x.Name));
    const auto all = c->CurrentIndexDefinitions();
    const auto found =
        std::find_if(all.begin(), all.end(), [&](const TKSDBIndexDefinition& d) { return d.IndexName == x.Name; });
    ASSERT_NE(found, all.end());
    std::vector<std::string> fields;
    for (int32_t k = 0; k < found->KeyFieldCount; ++k) {
      const bool descending = found->KeyDescendingFields[k];
      fields.push_back((descending ? "-" : "") + c->GetFieldDefinitionByNumber(found->KeyFields[k])->FieldName);
    }
    EXPECT_EQ(fields, x.Fields);
    c->Destroy();
  }
}

TEST_F(DataFolder, KeysRefuseWhatTheProgramCountsOnBeingRefused) {
  // On a copy: the other tests read the folder as built.
  session.reset();
  kstest::TempDir copy;
  fs::copy(Folder(), copy.path(), fs::copy_options::recursive);
  session = std::make_unique<kstest::tables::TSession>(copy.path());
  const std::string date = "2026-09-09";
  const std::string insertSession =
      "INSERT INTO Person_Session (Person_ID, Session_ID, Session_Date, Club_Name, Person_Status) VALUES (?, ?, ?, ?, "
      "?)";
  // The row that the first refused case collides with: same person and date, but a different
  // session and club. The key must therefore rest on person and date, not on the session or the
  // club.
  ExecuteSql(Db(), insertSession, {SqlInt(7), SqlInt(1), SqlDate(date), SqlStr("Sparks"), SqlStr("Active")});
  struct TCase {
    const char* What;
    std::string Sql;
    std::vector<TSqlValue> Values;
  };
  // Each case repeats a key already present. The first two collide with rows this test inserts,
  // the other three with rows the built folder holds, so changing the sample titles, excluded
  // dates or postal codes can break them.
  const std::vector<TCase> refused = {
      {"a member's second session row on one date, under another club",
       insertSession,
       {SqlInt(7), SqlInt(2), SqlDate(date), SqlStr("T&T"), SqlStr("Active")}},
      {"an event award repeated in other letter case",
       "INSERT INTO Gen_Event_Award (Event_Name, Award_Name) VALUES (?, ?)",
       {SqlStr("FAMILY NIGHT"), SqlStr("PIN")}},
      {"a lookup value repeated in other letter case", "INSERT INTO Gen_Title (Title) VALUES (?)", {SqlStr("MRS")}},
      {"an excluded date listed twice",
       "INSERT INTO Club_Date_Exclude (Excluded_Date) VALUES (?)",
       {SqlDate("2026-12-23")}},
      {"a postal code listed twice",
       "INSERT INTO Default_CSZ (Postal_Code, City) VALUES (?, ?)",
       {SqlStr("60199"), SqlStr("Elsewhere")}},
  };
  // Must run before the loop, because the "FAMILY NIGHT" and "PIN" case is a duplicate only once
  // this row exists.
  ExecuteSql(Db(), "INSERT INTO Gen_Event_Award (Event_Name, Award_Name) VALUES (?, ?)",
             {SqlStr("Family Night"), SqlStr("Pin")});
  // An insert that is wrongly accepted yields 0 instead of KSDB_KEYVIOL. EXPECT lets the remaining
  // cases run after one fails.
  for (const TCase& c : refused) EXPECT_EQ(ErrorOf(Db(), c.Sql, c.Values), KSDB_KEYVIOL) << c.What;
  // A count of 1 shows that the refused insert left no row behind, and also that the folder is
  // built with no Person_Session rows.
  EXPECT_EQ(Rows("SELECT COUNT(*) FROM Person_Session")[0][0], "1");

  // The first account a user makes is numbered 100 or above.
  ExecuteSql(Db(), "INSERT INTO DB_User (Login_ID) VALUES (?)", {SqlStr("newuser")});
  // The insert gave no User_ID, so the number read back is one the table assigned itself.
  const TResultRows id = Rows("SELECT User_ID FROM DB_User WHERE Login_ID = 'newuser'");
  ASSERT_EQ(id.size(), 1u);
  EXPECT_GE(std::stoi(id[0][0]), 100);
  // The copy is a local that goes away when this body ends, before TearDown runs, so the session
  // on it has to be closed here.
  session.reset();
}

TEST_F(DataFolder, TheSchemaScriptRunAgainChangesNothing) {
  session.reset();
  // Both snapshots are taken with no session open, so they compare the files as a closed database
  // leaves them.
  const auto before = Snapshot(Folder());
  session = std::make_unique<kstest::tables::TSession>(Folder());
  ExecuteScript(Db(), kstest::sql::ReadFile(kstest::sql::SchemaScriptPath()), "tables.sql");
  session.reset();
  const auto after = Snapshot(Folder());
  ASSERT_EQ(before.size(), after.size());
  // Equal file counts together with each old name being found in the new snapshot mean the set of
  // names is the same. Comparing inside EXPECT_TRUE keeps raw table bytes out of the failure
  // message.
  for (const auto& [name, bytes] : before) EXPECT_TRUE(after.at(name) == bytes) << name;
}

TEST_F(DataFolder, HoldsTheRowsOfAFirstStart) {
  const TResultRows admin = Rows(
      "SELECT Version, IsPrimary, InMaintenanceMode, FirstTimeLogin, DataPurged, City_State_Postal_Code, "
      "Current_Club_Year, Data_Path, Backup_Path FROM Administration");
  ASSERT_EQ(admin.size(), 1u);
  const std::string city = sample.ReadString("Church", "City", ""), state = sample.ReadString("Church", "State", ""),
                    postal = sample.ReadString("Church", "Postal_Code", "");
  // Values arrive as text: flags as "1" or "0", and a null as the word "NULL". The address line
  // has a comma and one space after the city, but two spaces before the postal code.
  EXPECT_EQ(admin[0], (std::vector<std::string>{ProgramVersion(), "1", "0", "1", "0",
                                                city + ", " + state + "  " + postal, "2026-2027", "NULL", "NULL"}));
  // Pins the version as a literal, so raising the program's version means changing this line and
  // the update rows below.
  EXPECT_EQ(ProgramVersion(), "1.0.0.1");
  // The folder is made at the content of the last numbered update.
  const TResultRows updates = Rows(
      "SELECT Update_ID, Update_Applied, Update_Success, Update_Applied_To_Version, Update_Applied_Timestamp, "
      "Update_Error, Update_Description FROM Update_History ORDER BY Update_ID");
  // 28 rows numbered from 321 run through 348. A new numbered update raises this count.
  ASSERT_EQ(updates.size(), 28u);
  for (size_t i = 0; i < updates.size(); ++i) {
    // The timestamp isn't known beforehand, so each row is held to that of the first row: all must
    // carry the same one. The check after the loop rules out that they agree merely by being null.
    EXPECT_EQ(updates[i], (std::vector<std::string>{std::to_string(321 + i), "1", "1", "1.0.0.1", updates[0][4], "NULL",
                                                    "Included in the starting DATA folder."}));
  }
  EXPECT_NE(updates[0][4], "NULL");

  // The name is quoted because OPTION is an SQL keyword.
  const TResultRows option = Rows("SELECT * FROM \"Option\"");
  ASSERT_EQ(option.size(), 1u);
  ASSERT_EQ(option[0].size(), 68u);
  // Each of the 68 options must have a value from the start; a column added without one would read
  // as "NULL" here.
  for (const std::string& value : option[0]) EXPECT_NE(value, "NULL");

  EXPECT_EQ(Rows("SELECT COUNT(*) FROM Next_ID")[0][0], "1");
  EXPECT_EQ(Rows("SELECT COUNT(*) FROM Order_Default")[0][0], "1");
  EXPECT_EQ(Rows("SELECT COUNT(*) FROM Login_Photo WHERE Image IS NOT NULL")[0][0], "1");
  EXPECT_EQ(Rows("SELECT COUNT(*) FROM Photo_Home WHERE Image1 IS NOT NULL")[0][0], "1");
  EXPECT_EQ(Rows("SELECT Field_Name FROM Custom_Field ORDER BY Field_Name"),
            (TResultRows{{"Custom_Chkbox1"}, {"Custom_Chkbox2"}, {"SS_Attend"}}));
  // The number of members built when the source is left at its defaults.
  EXPECT_EQ(Rows("SELECT COUNT(*) FROM Person")[0][0], "300");
  EXPECT_EQ(Rows("SELECT Text_Value FROM Report_Text WHERE ReportID = 0 AND Text_Name = 'Login_Hint'"),
            (TResultRows{{sample.ReadString("Demo Account", "Login_Hint", "")}}));

  const TResultRows accounts =
      Rows("SELECT User_ID, Account_Type, Admin_Access, Active_Ind, Deleted, Login_ID FROM DB_User ORDER BY User_ID");
  EXPECT_EQ(accounts,
            (TResultRows{{"100", "Administrator", "2", "Yes", "No", sample.ReadString("Demo Account", "Login_ID", "")},
                         {"101", "User", "0", "Yes", "No", sample.ReadString("User Account", "Login_ID", "")},
                         {"102", "Kiosk", "0", "Yes", "No", sample.ReadString("Kiosk Account", "Login_ID", "")}}));
  // The one Kiosk row must belong to user 102, the Kiosk account checked above.
  EXPECT_EQ(Rows("SELECT User_ID, Reset_Interval, AllowPrinting, Default_Label_Count FROM Kiosk"),
            (TResultRows{{"102", "30", "1", "1"}}));

  // The demonstration password is stored in its hash form only.
  const std::string stored = Rows("SELECT Password FROM DB_User WHERE User_ID = 100")[0][0];
  const std::string typed = sample.ReadString("Demo Account", "Password", "");
  // ReadString gives "" when the entry is missing. The case check below would then compare an
  // empty password with itself.
  ASSERT_FALSE(typed.empty());
  // Swaps the case of each letter, so "Abc1" becomes "aBC1". The sample password needs at least
  // one letter, or the two would be equal and the check that the other case is refused would fail.
  std::string otherCase = typed;
  for (char& c : otherCase)
    c = static_cast<char>(std::isupper(static_cast<unsigned char>(c)) ? std::tolower(c) : std::toupper(c));
  EXPECT_TRUE(IsPasswordHashForm(stored));
  EXPECT_TRUE(VerifyPassword(stored, typed));
  EXPECT_FALSE(VerifyPassword(stored, otherCase));
  // Covers all accounts, not just the demonstration one whose password was verified above.
  for (const auto& row : Rows("SELECT Password FROM DB_User")) EXPECT_TRUE(IsPasswordHashForm(row[0]));
}

TEST_F(DataFolder, TheCalendarMeetsOnEachClubsDayAndSkipsTheExcludedDates) {
  std::set<std::string> excluded;
  for (const auto& row : Rows("SELECT CAST(Excluded_Date AS VARCHAR(10)) FROM Club_Date_Exclude"))
    excluded.insert(row[0]);
  // Without excluded dates, the check that no session falls on one would pass without testing
  // anything.
  ASSERT_FALSE(excluded.empty());
  const TResultRows clubs = Rows("SELECT Club_Name, Meeting_Day FROM Gen_Club_Name WHERE Club_Year = '2026-2027'");
  ASSERT_EQ(clubs.size(), 6u);
  // In the order of weekday::c_encoding, where Sunday is 0 and Saturday is 6.
  static const char* const days[] = {"Sunday", "Monday", "Tuesday", "Wednesday", "Thursday", "Friday", "Saturday"};
  static const char* const quarters[] = {"1st", "2nd", "3rd", "4th"};
  for (const auto& club : clubs) {
    SCOPED_TRACE(club[0]);
    // The dates are cast to year-month-day text, so sorting by Day as text is also sorting by
    // date. The same form is used for the excluded dates, which lets the two be compared as
    // strings.
    const TResultRows sessions = Rows(
        "SELECT CAST(Session_Date AS VARCHAR(10)) AS Day, Week_Number, Meeting_Day, Quarter FROM Club_Session WHERE "
        "Club_Name = '" +
        club[0] + "' ORDER BY Day");
    ASSERT_GE(sessions.size(), 30u);
    // Index of the quarter reached so far, which only moves forward. Sessions marked 1st, 1st, 2nd
    // give 0, 0, 1. A 1st after that finds no match ahead, runs the index to 4 and fails, as do
    // the sessions after it.
    size_t quarter = 0;
    for (size_t i = 0; i < sessions.size(); ++i) {
      const std::string& date = sessions[i][0];
      int y = 0;
      unsigned m = 0, d = 0;
      ASSERT_EQ(std::sscanf(date.c_str(), "%d-%u-%u", &y, &m, &d), 3) << date;
      const std::chrono::sys_days day{std::chrono::year{y} / std::chrono::month{m} / std::chrono::day{d}};
      // Works the weekday out from the date itself instead of trusting the stored name. For
      // example, 2026-09-09 encodes as 3, which is "Wednesday". The next check ties the same value
      // to the club's own meeting day.
      EXPECT_EQ(sessions[i][2], days[std::chrono::weekday{day}.c_encoding()]) << date;
      EXPECT_EQ(sessions[i][2], club[1]) << date;
      EXPECT_EQ(excluded.count(date), 0u) << date;
      // Weeks are numbered 1, 2, 3 without gaps, so a skipped date doesn't use up a number.
      EXPECT_EQ(sessions[i][1], std::to_string(i + 1));
      while (quarter < 4 && sessions[i][3] != quarters[quarter]) ++quarter;
      EXPECT_LT(quarter, 4u) << "quarter " << sessions[i][3] << " out of order on " << date;
    }
    EXPECT_EQ(sessions.front()[3], "1st");
    EXPECT_EQ(sessions.back()[3], "4th");
    // The first seven characters are the year and month: the season opens in September 2026 and
    // closes in May 2027.
    EXPECT_EQ(sessions.front()[0].substr(0, 7), "2026-09");
    EXPECT_EQ(sessions.back()[0].substr(0, 7), "2027-05");
  }
  // One club for each grade and gender the clubs serve.
  const TResultRows assignments = Rows(
      "SELECT Grade, Gender, COUNT(*) FROM Gen_Club_Assignment WHERE Club_Year = '2026-2027' GROUP BY Grade, Gender");
  // 16 grades for each of two genders make 32 groups. Together with the count of 1 checked below,
  // no pairing is missing or assigned to two clubs.
  EXPECT_EQ(assignments.size(), 2u * 16u);  // N, P0, P1, K and 1 to 12
  for (const auto& row : assignments) EXPECT_EQ(row[2], "1") << row[0] << " " << row[1];
}

// Runs a shell command and returns its output, with error output merged in so that refusal
// messages can be searched. Status is the raw value from pclose, not the exit code: 0 means a
// normal exit with code 0, and other values should just be treated as failure.
std::string RunCommand(const std::string& Command, int& Status) {
  std::string out;
  FILE* p = popen((Command + " 2>&1").c_str(), "r");
  if (p == nullptr) throw std::runtime_error("cannot run " + Command);
  char buffer[512];
  while (fgets(buffer, sizeof buffer, p) != nullptr) out += buffer;
  // Reached after the output has been read to its end, so the command can't be stuck on a full
  // pipe while pclose waits for it.
  Status = pclose(p);
  return out;
}

// Single quotes keep spaces and other special characters from the shell. The path itself must not
// contain a single quote.
std::string Quoted(const std::string& Path) { return "'" + Path + "'"; }

// The rows of every table of Folder as text, the password hashes left out.
std::map<std::string, TResultRows> AllRows(const std::string& Folder) {
  kstest::tables::TSession s(Folder);
  std::vector<std::string> names;
  s.Db().ListTableNames(names);
  std::map<std::string, TResultRows> out;
  for (const std::string& name : names) {
    // Other tables are compared in all their columns, including time stamps such as those in
    // Update_History, so two builds have to write the same ones. There is no ORDER BY, so the rows
    // must also come back in the same order.
    const std::string sql = name == "DB_User" ? "SELECT User_ID, Login_ID, Screen_Name, Account_Type FROM DB_User"
                                              : "SELECT * FROM \"" + name + "\"";
    out[name] = Select(s.Db(), sql);
  }
  return out;
}

TEST(DataFolderTool, BuildsRefusesAFolderWithTablesAndRepeatsItsRows) {
  kstest::TempDir dir;
  const std::string first = dir.File("first"), second = dir.File("second");
  int status = 0;
  RunCommand(std::string(KS_DATAFOLDER_TOOL) + " --seed 7 " + Quoted(first), status);
  ASSERT_EQ(status, 0);
  const auto built = Snapshot(first);
  const std::string refusal = RunCommand(std::string(KS_DATAFOLDER_TOOL) + " --seed 7 " + Quoted(first), status);
  EXPECT_NE(status, 0);
  EXPECT_NE(refusal.find("already holds table files"), std::string::npos) << refusal;
  // The refused run must leave the first build byte for byte as it was, not merely report an
  // error.
  EXPECT_EQ(Snapshot(first), built);

  RunCommand(std::string(KS_DATAFOLDER_TOOL) + " --seed 7 " + Quoted(second), status);
  ASSERT_EQ(status, 0);
  // Compares rows rather than file bytes. Both folders were built with seed 7, so any random
  // choice not driven by the seed would show up here.
  EXPECT_EQ(AllRows(first), AllRows(second));
}

TEST(DataFolderTool, BuildsAFolderOfFiveThousandMembers) {
  kstest::TempDir dir;
  const std::string folder = dir.File("large");
  // Scaled may change the number, so the same text is used for the command line and the expected
  // count.
  const std::string members = std::to_string(kstest::Scaled(5000));
  int status = 0;
  const std::string out =
      RunCommand(std::string(KS_DATAFOLDER_TOOL) + " --members " + members + " " + Quoted(folder), status);
  ASSERT_EQ(status, 0) << out;
  kstest::tables::TSession session(folder);
  EXPECT_EQ(Select(session.Db(), "SELECT COUNT(*) FROM Person"), (TResultRows{{members}}));
}

TEST(DataFolderBuilder, RefusesAnyTableFileAndLeavesNoHalfBuiltFolder) {
  kstest::TempDir dir;
  // A table file in other letter case is a table file too.
  const std::string taken = dir.File("taken");
  fs::create_directories(taken);
  { std::ofstream(taken + "/PERSON.DAT") << "not ours"; }
  dir.MarkDamaged("PERSON");
  // The refusal has to come before anything is written: the checks below find the file's content
  // unchanged and still alone in the folder.
  EXPECT_THROW(BuildDataFolder(taken, DefaultDataFolderSource()), EDataFolderNotEmpty);
  EXPECT_EQ(kstest::sql::ReadFile(taken + "/PERSON.DAT"), "not ours");
  EXPECT_EQ(Snapshot(taken).size(), 1u);

  // Sample data without its calendar: the build fails and takes its tables
  // away again, so the folder can be built once the file is mended.
  TDataFolderSource source = DefaultDataFolderSource();
  TMemIniFile broken;
  broken.LoadFromFile(source.SampleFile);
  // The rest of the sample file stays valid, so the failure comes from the absent calendar and not
  // from an unreadable file.
  broken.EraseSection("Calendar");
  source.SampleFile = dir.File("broken.ini");
  { std::ofstream(source.SampleFile) << broken.GetText(); }
  const std::string folder = dir.File("data");
  EXPECT_THROW(BuildDataFolder(folder, source), std::runtime_error);
  // Leftover table files would make the next attempt stop with EDataFolderNotEmpty, as in the
  // first half of this test.
  EXPECT_FALSE(FolderHoldsTableFiles(folder));
}

TEST(DataFolderScript, BuildsTheFolderBesideTheProgramOnlyWhenNoneIsThere) {
  kstest::TempDir dir;
  const std::string build = dir.File("build");
  fs::create_directories(build + "/tools");
  // Stands in for a real build tree by putting the tool under tools/ in the folder passed to the
  // script.
  fs::create_symlink(KS_DATAFOLDER_TOOL, build + "/tools/ks_datafolder");
  const std::string script = std::string(KS_SOURCE_DIR) + "/scripts/sample_data.sh " + Quoted(build);
  int status = 0;
  RunCommand(script, status);
  ASSERT_EQ(status, 0);
  const std::string data = build + "/app/Data";
  ASSERT_TRUE(fs::exists(data + "/Administration.dat"));
  const auto built = Snapshot(data);
  const std::string again = RunCommand(script, status);
  // Unlike the tool, which fails on a folder that holds tables, the script must succeed when the
  // data is already there and leave its bytes alone, so it can be run repeatedly.
  EXPECT_EQ(status, 0) << again;
  EXPECT_EQ(Snapshot(data), built);
}

}  // namespace
}  // namespace ks
