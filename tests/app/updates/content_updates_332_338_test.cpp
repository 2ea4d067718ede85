// The content updates from 332 on, each run through the runner over a copy
// of the starting folder (or one of the older structure), with the script
// files written into a program folder of the test.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "app/foundation/session_state.h"
#include "engine/access/database.h"
#include "engine/access/table.h"
#include "app/updates/content_update_sql.h"
#include "platform/data/fields.h"
#include "tests/app/updates/older_series.h"
#include "tests/app/updates/shipped_tables.h"
#include "tests/app/updates/updates_fixture.h"
#include "tests/support/temp_dir.h"

namespace ks {
extern const char* const kStraightTalkDomain;
}

namespace kstest::foundation {
namespace {

using namespace ks;

class LaterContentUpdatesTest : public UpdatesTest {
 protected:
  void SetUp() override {
    UpdatesTest::SetUp();
    ReplaceUpdateBodies({});
    savedExePath_ = ExePath();
    SetExePath(program_.path());
    Exec("delete from Update_History");
    for (int n = kFirstUpdateNumber; n <= kLastUpdateNumber; ++n)
      Exec("insert into Update_History (Update_ID, Update_Applied, Update_Success) values (" + std::to_string(n) +
           ", True, True)");
  }
  void TearDown() override {
    SetExePath(savedExePath_);
    UpdatesTest::TearDown();
  }
  TFormUpdates* RunOnly(int Number) {
    Pending({Number});
    return RunSeries();
  }
  bool Succeeded(int Number) { return Row(Number, "Update_Success") == "True"; }
  static std::vector<std::string> LinesOf(const TFormUpdates& W, int Number) {
    const std::vector<std::string>& log = W.Log();
    auto from = std::find(log.begin(), log.end(), "Update " + std::to_string(Number) + ": ");
    auto to = std::find(from, log.end(), "Done. ");
    return {from, to};
  }
  static bool HasLine(const TFormUpdates& W, const std::string& Line) {
    return std::find(W.Log().begin(), W.Log().end(), Line) != W.Log().end();
  }
  // A script file of the program folder.
  void Script(const std::string& Name, const std::string& Text) {
    std::ofstream(program_.File(Name)) << Text;
  }
  bool ScriptThere(const std::string& Name) { return std::filesystem::exists(program_.File(Name)); }
  // Script files that each add a marker row of their own name to
  // Error_Log, and end by writing the completion mark.
  void MarkerScripts(const std::vector<std::string>& Names) {
    for (const std::string& n : Names)
      Script(n, "INSERT INTO Error_Log (Error_Description) VALUES ('ran " + n +
                    "');\nUPDATE Administration SET Serial_Number = 'mark';\n");
  }
  std::string Markers() { return Rows("select Error_Description from Error_Log where Error_Description like 'ran %'"); }
  void Item(const std::string& Number, const std::string& Description = "") {
    Exec("insert into Inventory (Item_Number, Description) values ('" + Number + "', '" +
         (Description.empty() ? "Item " + Number : Description) + "')");
  }

  TempDir program_;
  std::string savedExePath_;
};

const std::vector<std::string> k5604 = {"5604_sql_run_1st.txt", "5604_sql_run_2nd.txt", "5604_sql_run_3rd.txt"};
const std::vector<std::string> k5605 = {"5605_sql_fix_run_1st_if_needed.txt", "5605_sql_1.txt", "5605_sql_2.txt"};

// ---- 332

TEST_F(LaterContentUpdatesTest, Update332ReportsOnlyTheCorrectionsThatChangedRows) {
  Exec("delete from Gen_Section where Book_ID = 210");
  Exec("delete from Gen_Section_Group_Award where Book_ID = 210");
  Exec("delete from Gen_Book_Award where Item_Number in ('78828', '78825')");
  Exec("delete from Inventory where Item_Number in ('78828')");
  Exec("delete from Award where Item_Number in ('78828', '78825')");
  for (const char* row : {"99101, 210, 'Red Jewel 2 - Missions', 'Red Jewel 2 - Missions'",
                          "99102, 210, 'Red Jewel 2 - Missions', 'Red Jewel 2 - Missions'",
                          "99103, 210, 'Green Jewel 2', 'Other'", "99104, 211, 'Green Jewel 2', 'Green Jewel 2'"})
    Exec(std::string("insert into Gen_Section (Section_ID, Book_ID, Unit_Name, Group_Name) values (") + row + ")");
  for (const char* row : {"'Green Jewel 2', '1'", "'Green Jewel 2', '2'", "'Green Jewel 2 - Missions', '2'"})
    Exec(std::string("insert into Gen_Section_Group_Award (Book_ID, Award_Set, Group_Name, Item_Number) values (210, "
                     "'Set', ") + row + ")");
  Exec("insert into Gen_Book_Award (Book_ID, Item_Number) values (210, '78828')");
  Item("78828");
  const std::string p = std::to_string(Member(9101, "Ann", "Trek"));
  for (int i = 0; i < 3; ++i)
    Exec("insert into Award (Person_ID, Item_Number, Award_Name, Date_Earned) values (" + p + ", '78828', 'Emblem', "
         "'2017-01-0" + std::to_string(i + 1) + "')");

  TFormUpdates* w = RunOnly(332);
  ASSERT_NE(w, nullptr);
  ASSERT_TRUE(Succeeded(332)) << Row(332, "Update_Error");
  const std::vector<std::string> expected = {
      "- Gen_Book_Award: an errant record referencing item_number 78828 was deleted ",
      "- Book_ID 210: 2 records in gen_section had unit_name and group_name corrected to \"Red Jewel 2\"",
      "- Book_ID 210: 2 records in gen_section had group_name corrected to \"Red Jewel 2\"",
      "- Book_ID 210: 1 records in gen_section had unit_name corrected to \"GreenJewel 2 - Missions\"",
      "- Book_ID 210: 2 records in gen_section_group_award had group_name corrected to \"Green Jewel 2 - Missions\"",
      "- Inventory item_number 78828 was deleted ",
      "- 3 award records referencing item_number 78828 were corrected to item_number 78825.",
  };
  std::vector<std::string> reported;
  for (const std::string& line : LinesOf(*w, 332))
    if (line.rfind("- ", 0) == 0) reported.push_back(line);
  EXPECT_EQ(reported, expected);
  // Book 211 is not touched; the colliding group award went.
  EXPECT_EQ(Rows("select Unit_Name, Group_Name from Gen_Section where Section_ID = 99104"), "Green Jewel 2,Green Jewel 2");
  EXPECT_EQ(Rows("select Group_Name, Item_Number from Gen_Section_Group_Award where Book_ID = 210 order by "
                 "Item_Number"),
            "Green Jewel 2 - Missions,1|Green Jewel 2 - Missions,2");
  EXPECT_EQ(Count("Award where Item_Number = '78825'"), 3);

  // A folder already corrected reports nothing.
  w = RunOnly(332);
  ASSERT_TRUE(Succeeded(332)) << Row(332, "Update_Error");
  for (const std::string& line : LinesOf(*w, 332)) EXPECT_NE(line.rfind("- ", 0), 0u) << line;
}

TEST_F(LaterContentUpdatesTest, Update332AddsTheEmblemAwardSetsWholeOrNotAtAll) {
  // The emblem rows in the order they were added, without their IDs.
  auto emblems = [this] {
    std::string rows = Rows("select Section_Group_Award_ID, Book_ID, Award_Set, Group_Name, Item_Number from "
                            "Gen_Section_Group_Award where Award_Set in ('UC1 Emblems', 'UC2 Emblems') order by "
                            "Section_Group_Award_ID");
    std::string out;
    for (size_t at = 0; at < rows.size();) {
      const size_t end = std::min(rows.find('|', at), rows.size());
      out += (out.empty() ? "" : "|") + rows.substr(rows.find(',', at) + 1, end - rows.find(',', at) - 1);
      at = end + 1;
    }
    return out;
  };
  Exec("delete from Gen_Section_Group_Award");
  // A unique key of the fixture's own makes the 17th row (book 145's first)
  // collide.
  ks::DM1()->CloseAllDataSets();
  Exec("create unique index Fixture_ndx on Gen_Section_Group_Award (Book_ID, Group_Name, Item_Number)");
  Exec("delete from Gen_Section_Group_Award where Book_ID = 145 and Group_Name = 'Gold 4'");
  Exec("insert into Gen_Section_Group_Award (Book_ID, Award_Set, Group_Name, Item_Number) values (145, 'Other', "
       "'Gold 4', '96272')");
  ui().Expect(Box::Error("").Prefix());
  RunOnly(332);
  EXPECT_FALSE(Succeeded(332));
  EXPECT_EQ(emblems(), "");

  Exec("delete from Gen_Section_Group_Award where Award_Set = 'Other'");
  ks::DM1()->CloseAllDataSets();
  Exec("drop index Gen_Section_Group_Award.Fixture_ndx");
  TFormUpdates* w = RunOnly(332);
  ASSERT_TRUE(Succeeded(332)) << Row(332, "Update_Error");
  std::string expected;
  for (const char* book : {"146", "145"})
    for (const char* set : {"UC1 Emblems", "UC2 Emblems"})
      for (const char* group : {"Gold 4", "Silver 4", "Gold 3", "Silver 3", "Gold 2", "Silver 2", "Gold 1", "Silver 1"})
        expected += std::string(expected.empty() ? "" : "|") + book + "," + set + "," + group + "," +
                    (group[0] == 'G' ? "96272" : "96263");
  EXPECT_EQ(emblems(), expected);
  const std::vector<std::string> lines = LinesOf(*w, 332);
  ASSERT_GE(lines.size(), 4u);
  EXPECT_EQ(lines[lines.size() - 4],
            "Section_Group_Award records were added for T&T books: \"Grace in Action\" and \"Evidence of Grace\" to "
            "populate the \"UC1 Emblems\" and \"UC2 Emblems\" award sets.");
  EXPECT_EQ(lines[lines.size() - 3], " ");
  EXPECT_EQ(lines[lines.size() - 2].rfind("REMINDER! If you track Fees", 0), 0u);
  EXPECT_NE(lines[lines.size() - 2].find("\"Is Uniform = True\" to see only those items related to uniforms."), std::string::npos);

  // One "UC1 Emblems" row of book 145 is enough to add none.
  Exec("delete from Gen_Section_Group_Award where Award_Set in ('UC1 Emblems', 'UC2 Emblems') and not (Book_ID = 145 "
       "and Award_Set = 'UC1 Emblems' and Group_Name = 'Gold 4')");
  RunOnly(332);
  EXPECT_EQ(Count("Gen_Section_Group_Award where Award_Set in ('UC1 Emblems', 'UC2 Emblems')"), 1);
}

// ---- 333

TEST_F(LaterContentUpdatesTest, Update333RunsItsScriptsOnlyWithoutBook148AndAlwaysDeletesThem) {
  for (bool has148 : {false, true}) {
    SCOPED_TRACE(has148 ? "with book 148" : "without book 148");
    Exec("delete from Error_Log");
    Exec("delete from Gen_Book where Book_ID = 148");
    if (has148) Exec("insert into Gen_Book (Book_ID, Book_Name, ClubOrder_BookOrder) values (148, 'Book 148', 148)");
    MarkerScripts(k5604);
    RunOnly(333);
    ASSERT_TRUE(Succeeded(333)) << Row(333, "Update_Error");
    EXPECT_EQ(Markers(), has148 ? "" : "ran 5604_sql_run_1st.txt|ran 5604_sql_run_2nd.txt|ran 5604_sql_run_3rd.txt");
    for (const std::string& f : k5604) EXPECT_FALSE(ScriptThere(f)) << f;
  }
  // Missing files are no error when they are not run.
  RunOnly(333);
  EXPECT_TRUE(Succeeded(333)) << Row(333, "Update_Error");
  // A missing file fails the update when it must run.
  Exec("delete from Gen_Book where Book_ID = 148");
  const std::string missing =
      "The shipped script file 5604_sql_run_1st.txt is missing. This update needs the maker's content files.";
  ui().Expect(Box::Error(missing));
  TFormUpdates* w = RunOnly(333);
  EXPECT_FALSE(Succeeded(333));
  EXPECT_TRUE(HasLine(*w, "ERROR during processing of Update 333: " + missing));
}

TEST_F(LaterContentUpdatesTest, Update333ResynchronisesTheCurriculumAndTheMemberSections) {
  MarkerScripts(k5604);
  Exec("delete from Gen_Section where Book_ID in (701, 702, 807, 9333)");
  Exec("delete from Section where Book_ID in (807, 9333)");
  // Quarter bounds: section number, book, the group expected.
  const struct {
    int Num, Book;
    const char* Group;
  } quarters[] = {{16, 701, "First Quarter"}, {17, 701, "Second Quarter"}, {48, 701, "Third Quarter"},
                  {49, 701, "Fourth Quarter"}, {46, 702, "Third Quarter"}, {47, 702, "Fourth Quarter"},
                  {63, 702, "Fourth Quarter"}};
  int id = 99300;
  for (const auto& q : quarters)
    Exec("insert into Gen_Section (Section_ID, Book_ID, Section_Num, Group_Name) values (" + std::to_string(++id) +
         ", " + std::to_string(q.Book) + ", '" + std::to_string(q.Num) + "', 'Old')");
  Exec("update Gen_Book set Req_Section_Count = 99 where Book_ID = 190");
  for (int book : {351, 360, 361})
    if (Count("Gen_Book where Book_ID = " + std::to_string(book)) == 0)
      Exec("insert into Gen_Book (Book_ID, Book_Name, ClubOrder_BookOrder) values (" + std::to_string(book) +
           ", 'Book', 1)");
  const std::string p = std::to_string(Member(9101, "Ann", "Trek"));
  Exec("delete from Book where Person_ID = " + p + " and Book_ID in (807, 9333)");
  Exec("insert into Book (Person_ID, Book_ID, Item_Number, Book_Name, Person_Status, Completed) values (" + p +
       ", 807, '34163', 'Readings', 'Active', 'No')");
  // Book 807: one section the generic book keeps, one it no longer has.
  Exec("insert into Gen_Section (Section_ID, Book_ID, Unit_Order, Section_Order, Section_Name, Group_Name, Required) "
       "values (99351, 807, 2, 3, 'Generic name', 'Generic group', 'Yes')");
  for (const char* row : {"807, 99351, 'Member name', 'Yes', 9, 9", "807, 99352, 'Errant', 'Yes', 1, 1",
                          "9333, 99353, 'No generic', 'No', 7, 7"})
    Exec("insert into Section (Person_ID, Book_ID, Section_ID, Section_Name, Completed, Unit_Order, Section_Order) "
         "values (" + p + ", " + row + ")");
  Exec("update Gen_Book_Award set Award_Name = NULL where Book_ID = 190");

  TFormUpdates* w = RunOnly(333);
  ASSERT_NE(w, nullptr);
  ASSERT_TRUE(Succeeded(333)) << Row(333, "Update_Error");
  id = 99300;
  for (const auto& q : quarters)
    EXPECT_EQ(Value("select Group_Name from Gen_Section where Section_ID = " + std::to_string(++id)), q.Group)
        << q.Book << " " << q.Num;
  EXPECT_EQ(Rows("select Book_ID, ClubOrder_BookOrder, Book_Order from Gen_Book where Book_ID in (351, 360, 361) "
                 "order by Book_ID"),
            "351,431,23|360,432,24|361,433,25");
  EXPECT_EQ(Value("select Item_Number from Book where Person_ID = " + p + " and Book_ID = 807"), "34162");
  EXPECT_EQ(Count("Gen_Section where Book_ID between 188 and 193 and Section_Name like '%Friend%' and Required <> "
                  "'Yes'"),
            0);
  EXPECT_EQ(Count("Gen_Section where Section_ID between 5083 and 5090 and Group_Name is not null"), 0);
  const std::string counted = Value("select Req_Section_Count from Gen_Book where Book_ID = 190");
  EXPECT_TRUE(HasLine(*w, "    The required section count was updated from 99 to " + counted + " for " +
                              Value("select Book_Name from Gen_Book where Book_ID = 190")));
  EXPECT_EQ(Value("select count(*) from Gen_Book_Award B inner join Inventory I on I.Item_Number = B.Item_Number "
                  "where B.Award_Name is null"),
            "0");
  // The kept row took the generic values and kept its completion; the
  // errant one went; one without a generic section kept its own.
  EXPECT_EQ(Rows("select Section_ID, Section_Name, Group_Name, Unit_Order, Section_Order, Completed from Section where "
                 "Person_ID = " + p + " and Book_ID in (807, 9333) order by Section_ID"),
            "99351,Generic name,Generic group,2,3,Yes|99353,No generic,,7,7,No");
  const std::vector<std::string> lines = LinesOf(*w, 333);
  EXPECT_EQ(std::count(lines.begin(), lines.end(), "    The required section count was updated from 99 to " +
                                                       counted + " for " +
                                                       Value("select Book_Name from Gen_Book where Book_ID = 190")),
            1);
  // "Done. " belongs to the description.
  const std::string description = Row(333, "Update_Description");
  EXPECT_NE(description.find("Please wait...\r\nDone. "), std::string::npos) << description;

  // A right count writes nothing the next time.
  MarkerScripts(k5604);
  w = RunOnly(333);
  for (const std::string& line : LinesOf(*w, 333))
    EXPECT_NE(line.rfind("    The required section count was updated", 0), 0u) << line;
}

// ---- 334

TEST_F(LaterContentUpdatesTest, Update334KeepsTheSerialNumberAndChecksEachScriptsMark) {
  Exec("update Administration set Serial_Number = 'KS-123'");
  Exec("delete from Report where ReportID = 120");
  Exec("delete from Inventory where Item_Number = '74625'");
  Exec("delete from Gen_Book_Translation where Book_ID = 148 and Translation = 'ESV' and Item_Number = '34718'");
  // Each script records the mark it found, then writes its own.
  for (const std::string& f : k5605)
    Script(f, "INSERT INTO Error_Log (Error_Description) SELECT 'ran " + f +
                  " saw no mark' FROM Administration WHERE Serial_Number IS NULL OR Serial_Number = '';\nUPDATE "
                  "Administration SET Serial_Number = 'mark';\n");
  TFormUpdates* w = RunOnly(334);
  ASSERT_NE(w, nullptr);
  ASSERT_TRUE(Succeeded(334)) << Row(334, "Update_Error");
  EXPECT_EQ(Markers(),
            "ran 5605_sql_fix_run_1st_if_needed.txt saw no mark|ran 5605_sql_1.txt saw no mark|ran 5605_sql_2.txt saw no "
            "mark");
  EXPECT_EQ(Value("select Serial_Number from Administration"), "KS-123");
  for (const std::string& f : k5605) {
    EXPECT_FALSE(ScriptThere(f)) << f;
    EXPECT_TRUE(HasLine(*w, "SQL statements from " + f + " were executed.")) << f;
  }
  EXPECT_EQ(Rows("select ReportGroup, UnitName, Title, Description from Report where ReportID = 120"),
            "General Lists,TReportCitationAwardProgress,Citation Award Progress,A report that displays a member's "
            "achievements relevant to the Citation Award requirements.");
  EXPECT_EQ(Rows("select Description, Category, Base_Club, Unit, Pkg_Qty, Is_Fee, Is_Book, Is_Award, In_Use, "
                 "Obsolete, Is_Reviewed, Expense_Category, Fee_Category, Vendor_ID, Status, Internal_Use, Created_By, "
                 "Multipack_Item_Number from Inventory where Item_Number = '74625'"),
            "Dashboard Series Compass Pts - 2.1-2.6 KJV,Trek,Trek,PK,5,True,True,False,False,True,True,Designated,"
            "Book,1,Discontinued,14,1,");
  EXPECT_EQ(Money("select Sell_Price from Inventory where Item_Number = '74625'"), Currency::FromScaled(6000));
  EXPECT_EQ(Money("select Cost from Inventory where Item_Number = '74625'"), Currency::FromScaled(29900));
  EXPECT_EQ(Value("select Detailed_Description from Inventory where Item_Number = '74625'").size(), 412u);
  EXPECT_TRUE(HasLine(*w, "SQL statement to insert inventory item 74625 was executed."));

  // With the translation the fix file does not run; a script that leaves
  // no mark fails the update and keeps the files.
  Exec("delete from Error_Log");
  Exec("insert into Gen_Book_Translation (Book_ID, Translation, Item_Number) values (148, 'ESV', '34718')");
  MarkerScripts(k5605);
  Script("5605_sql_2.txt", "INSERT INTO Error_Log (Error_Description) VALUES ('ran 5605_sql_2.txt');\n");
  const std::string failed = "SQL statements from 5605_sql_2.txt FAILED.";
  ui().Expect(Box::Error(failed));
  w = RunOnly(334);
  EXPECT_FALSE(Succeeded(334));
  EXPECT_EQ(Markers(), "ran 5605_sql_1.txt|ran 5605_sql_2.txt");
  EXPECT_TRUE(HasLine(*w, failed));
  EXPECT_EQ(Count("Error_Log where Error_Description = 'RunUpdate334: " + failed + "'"), 1);
  EXPECT_NE(Row(334, "Update_Error").find(failed), std::string::npos);
  EXPECT_EQ(Value("select Serial_Number from Administration"), "KS-123");
  for (const std::string& f : k5605) EXPECT_TRUE(ScriptThere(f)) << f;
  EXPECT_EQ(Count("Report where ReportID = 120"), 1);
  EXPECT_EQ(Count("Inventory where Item_Number = '74625'"), 1);
}

TEST_F(LaterContentUpdatesTest, Update334OverAnOlderFolderGivesTheReportsTheirMemo) {
  ks::DM1()->CloseAllDataSets();
  MakeOlderSeriesStructure(RavirDatabaseName);
  Exec("delete from Update_History");
  for (int n = kFirstUpdateNumber; n <= kLastUpdateNumber; ++n)
    Exec("insert into Update_History (Update_ID, Update_Applied, Update_Success) values (" + std::to_string(n) +
         ", True, " + (n == 334 ? "False" : "True") + ")");
  Exec("delete from Report where ReportID = 120");
  MarkerScripts(k5605);
  RunSeries();
  ASSERT_TRUE(Succeeded(334)) << Row(334, "Update_Error");
  EXPECT_TRUE(ColumnAtLeast("Report", "Description", ftMemo));
  EXPECT_TRUE(ColumnShapeOf("Administration", "Serial_Number").Exists);
  EXPECT_EQ(Value("select Description from Report where ReportID = 120"),
            "A report that displays a member's achievements relevant to the Citation Award requirements.");
}

TEST_F(LaterContentUpdatesTest, Update334MakesFriendSectionsRequiredInUnfinishedTrekBooksOnly) {
  MarkerScripts(k5605);
  Exec("insert into Gen_Book_Translation (Book_ID, Translation, Item_Number) values (148, 'ESV', '34718')");
  const std::string p = std::to_string(Member(9101, "Ann", "Trek"));
  Exec("delete from Book where Person_ID = " + p + " and Book_ID in (188, 189)");
  Exec("delete from Section where Person_ID = " + p + " and Book_ID in (188, 189)");
  for (const char* row : {"188, 'Done', 'Active', 'Yes'", "189, 'Open', 'Active', 'No'"})
    Exec("insert into Book (Person_ID, Book_ID, Book_Name, Person_Status, Completed) values (" + p + ", " + row + ")");
  for (const char* row : {"188, 99401, 'Bring a Friend', 'No'", "189, 99402, 'Bring a Friend', 'No'",
                          "189, 99403, 'Another Friend', NULL", "189, 99404, 'Memory', 'No'"})
    Exec("insert into Section (Person_ID, Book_ID, Section_ID, Section_Name, Required) values (" + p + ", " + row +
         ")");
  TFormUpdates* w = RunOnly(334);
  ASSERT_TRUE(Succeeded(334)) << Row(334, "Update_Error");
  EXPECT_EQ(Rows("select Section_ID, Required from Section where Person_ID = " + p +
                 " and Section_ID between 99401 and 99404 order by Section_ID"),
            "99401,No|99402,Yes|99403,Yes|99404,No");
  const std::vector<std::string> lines = LinesOf(*w, 334);
  const std::string prefix = "The \"Bring a Friend\" sections were set to \"Required\" in all incompleted Trek books. ";
  auto line = std::find_if(lines.begin(), lines.end(), [&](const std::string& l) { return l.rfind(prefix, 0) == 0; });
  ASSERT_NE(line, lines.end());
  EXPECT_NE(line->find(" records were updated."), std::string::npos);
  EXPECT_GE(std::stoi(line->substr(prefix.size())), 2);
}

// ---- 335

TEST_F(LaterContentUpdatesTest, Update335CleansUpTheEventAwards) {
  Exec("delete from Gen_Event");
  Exec("delete from Gen_Event_Award");
  for (const char* f : {"Emergency_Contact_Name", "Emergency_Contact_Phone", "EmergencyContact1_Name"})
    Exec(std::string("insert into Import_Mapping (KSdb_Field_Name) values ('") + f + "')");
  const int numbered = Count("Import_Mapping where KSdb_Field_Name = 'EmergencyContact1_Name'");
  for (const char* e : {"JV RavirGames", "RavirGames", "T&T RavirGames", "Spark-A-Rama", "Empty Event"})
    Exec(std::string("insert into Gen_Event (Event_Name) values ('") + e + "')");
  // Event, award name, item.
  const char* awards[][3] = {{"JV RavirGames", "Old pin", "M110"}, {"RavirGames", "Ribbon", "M999"},
                             {"Spark-A-Rama", "Patch", "68953"}, {"Grand Prix", "Twin A", "95165"},
                             {"Grand Prix", "Twin B", "95157"}};
  for (const auto& a : awards)
    Exec(std::string("insert into Gen_Event_Award (Event_Name, Award_Name, Item_Number) values ('") + a[0] + "', '" +
         a[1] + "', '" + a[2] + "')");
  Exec("delete from Inventory where Item_Number in ('62703', '95165', '95157')");
  Item("62703", "Trek pin");
  Item("95165", "Grand Prix car");
  Item("95157", "Grand Prix car");
  Exec("delete from Gen_Club_Year where Club_Year = '2018-2019'");

  TFormUpdates* w = RunOnly(335);
  ASSERT_NE(w, nullptr);
  ASSERT_TRUE(Succeeded(335)) << Row(335, "Update_Error");
  EXPECT_EQ(Count("Import_Mapping where KSdb_Field_Name like 'Emergency_Contact_%'"), 0);
  EXPECT_EQ(Count("Import_Mapping where KSdb_Field_Name = 'EmergencyContact1_Name'"), numbered);
  EXPECT_EQ(Count("Gen_Event_Award where Item_Number like 'M%'"), 0);
  EXPECT_EQ(Count("Gen_Event_Award where Item_Number = '68953'"), 0);
  EXPECT_EQ(Rows("select Award_Name from Gen_Event_Award where Event_Name = 'Trek RavirGames' and Item_Number = "
                 "'62703'"),
            "Trek pin");
  EXPECT_EQ(Count("Gen_Event_Award where Event_Name = 'Trek RavirGames'"), 10);
  EXPECT_EQ(Count("Gen_Event_Award where Event_Name = 'Leadership Basic Training'"), 10);
  // Two items of one description keep distinct names.
  EXPECT_EQ(Rows("select Award_Name from Gen_Event_Award where Event_Name = 'Grand Prix' and Item_Number in ('95165', "
                 "'95157') order by Award_Name"),
            "Grand Prix car|Twin B");
  EXPECT_EQ(Count("Gen_Event where Event_Name in ('JV RavirGames', 'Empty Event', 'RavirGames', 'Spark-A-Rama')"), 0);
  EXPECT_EQ(Count("Gen_Event where Event_Name not in (select Event_Name from Gen_Event_Award where Event_Name is not "
                  "null)"),
            0);
  EXPECT_EQ(Count("Gen_Club_Year where Club_Year = '2018-2019'"), 1);
  const std::string description = Row(335, "Update_Description");
  EXPECT_NE(description.find("\r\nDone. \r\n "), std::string::npos) << description;

  // The key is in place, and a second run adds no award twice.
  const std::string before = Rows("select Event_Name, Award_Name, Item_Number from Gen_Event_Award order by Event_Name");
  RunOnly(335);
  ASSERT_TRUE(Succeeded(335)) << Row(335, "Update_Error");
  EXPECT_EQ(Rows("select Event_Name, Award_Name, Item_Number from Gen_Event_Award order by Event_Name"), before);
  EXPECT_EQ(Count("Gen_Club_Year where Club_Year = '2018-2019'"), 1);
}

TEST_F(LaterContentUpdatesTest, AnInterruptedUpdate335FailsWithTheAdviceAndCompletesAtTheNextStart) {
  ks::DM1()->CloseAllDataSets();
  MakeOlderSeriesStructure(RavirDatabaseName);
  Exec("delete from Update_History");
  for (int n = kFirstUpdateNumber; n <= kLastUpdateNumber; ++n)
    Exec("insert into Update_History (Update_ID, Update_Applied, Update_Success) values (" + std::to_string(n) +
         ", True, " + (n == 335 ? "False" : "True") + ")");
  Exec("delete from Gen_Event_Award");
  // A key of the fixture's own: the item replacement after the first
  // statements collides.
  Exec("create unique index Fixture_ndx on Gen_Event_Award (Event_Name, Item_Number)");
  Exec("insert into Gen_Event_Award (Event_Name, Award_Name, Item_Number) values ('Grand Prix', 'A', 'M110')");
  Exec("insert into Gen_Event_Award (Event_Name, Award_Name, Item_Number) values ('Grand Prix', 'B', '62703')");
  ui().Expect(Box::Warning("").Prefix());
  ui().Expect(Box::Error("").Prefix());
  TFormUpdates* w = RunSeries();
  ASSERT_NE(w, nullptr);
  EXPECT_FALSE(Succeeded(335));

  ks::DM1()->CloseAllDataSets();
  Exec("drop index Gen_Event_Award.Fixture_ndx");
  RunSeries();
  ASSERT_TRUE(Succeeded(335)) << Row(335, "Update_Error");
  ksdb::TKSDBTable t(nullptr);
  t.SetDatabaseName(RavirDatabaseName);
  t.SetTableName("Gen_Event_Award");
  t.Open();
  std::string primary;
  for (int i = 0; i < t.IndexDefs().Count(); ++i)
    if (t.IndexDefs().Items(i)->Options().Contains(ixPrimary)) primary = t.IndexDefs().Items(i)->Fields();
  t.Close();
  EXPECT_EQ(primary, "Event_Name;Award_Name");
  EXPECT_EQ(Count("Gen_Event_Award where Item_Number like 'M%'"), 0);
}

// ---- 336

TEST_F(LaterContentUpdatesTest, Update336AddsTheRemindersAndRebuildsTheRoleKey) {
  ks::DM1()->CloseAllDataSets();
  MakeOlderSeriesStructure(RavirDatabaseName);
  Exec("delete from Update_History");
  for (int n = kFirstUpdateNumber; n <= kLastUpdateNumber; ++n)
    Exec("insert into Update_History (Update_ID, Update_Applied, Update_Success) values (" + std::to_string(n) +
         ", True, True)");
  Exec("update Update_History set Update_Description = 'Update 334: items of 334' where Update_ID = 335");
  Exec("delete from Inventory where Item_Number in ('Rem04', 'Rem05')");
  Exec("delete from Gen_Book_Award where Item_Number in ('Rem02', 'Rem04', 'Rem05')");
  for (int book : {120, 130, 133, 140})
    Exec("insert into Gen_Book_Award (Book_ID, Item_Number) values (" + std::to_string(book) + ", 'Rem02')");
  Exec("insert into Gen_Leadership_Role (Leadership_Role) values ('Coach')");
  Exec("insert into Gen_Leadership_Role (Leadership_Role) values ('coach')");
  const int32_t old = Member(9102, "Old", "Trek");
  Exec("update Person set Last_Attend = '1899-12-30' where Person_ID = " + std::to_string(old));

  TFormUpdates* w = RunOnly(336);
  ASSERT_NE(w, nullptr);
  ASSERT_TRUE(Succeeded(336)) << Row(336, "Update_Error");
  EXPECT_EQ(Row(335, "Update_Description"), "Update 335: items of 335");
  EXPECT_EQ(Value("select Last_Attend from Person where Person_ID = " + std::to_string(old)), "");
  EXPECT_EQ(Rows("select Item_Number, Description, Category, Expense_Category, Fee_Category, Is_Award, Vendor_ID from "
                 "Inventory where Item_Number in ('Rem04', 'Rem05') order by Item_Number"),
            "Rem04,Now eligible for T&T UA uniform and book,Truth & Training,Designated,Other,True,100|"
            "Rem05,Now eligible for T&T UC uniform and book,Truth & Training,Designated,Other,True,100");
  EXPECT_EQ(Rows("select Book_ID, Item_Number, Award_Name from Gen_Book_Award where Item_Number in ('Rem02', 'Rem04', "
                 "'Rem05') order by Book_ID"),
            "120,Rem04,Now eligible for T&T UA uniform and book|130,Rem05,Now eligible for T&T UC uniform and "
            "book|140,Rem04,Now eligible for T&T UA uniform and book");
  EXPECT_TRUE(HasLine(*w, "   - a new inventory record \"Rem04\" was created for use with an award trigger reminder."));
  EXPECT_TRUE(HasLine(*w, "   - a new inventory record \"Rem05\" was created for use with an award trigger reminder."));
  EXPECT_EQ(Count("Gen_Leadership_Role where Upper(Leadership_Role) = 'COACH'"), 1) << Rows("select Leadership_Role from Gen_Leadership_Role");
  EXPECT_FALSE(ColumnShapeOf("Gen_Leadership_Role", "Code").Exists);
  // The columns and indexes of a new folder's table.
  auto roleShape = [](const std::string& Db) {
    ksdb::TKSDBTable t(nullptr);
    t.SetDatabaseName(Db);
    t.SetTableName("Gen_Leadership_Role");
    t.Open();
    std::vector<std::string> shape;
    for (int i = 0; i < t.FieldDefs().Count(); ++i) shape.push_back(t.FieldDefs().Items(i)->Name());
    for (int i = 0; i < t.IndexDefs().Count(); ++i) {
      const auto* x = t.IndexDefs().Items(i);
      shape.push_back(x->Name() + "(" + x->Fields() + ")" + (x->Options().Contains(ixPrimary) ? " primary" : "") +
                      (x->Options().Contains(ixUnique) ? " unique" : "") +
                      (x->Options().Contains(ixCaseInsensitive) ? " nocase" : ""));
    }
    std::sort(shape.begin(), shape.end());
    t.Close();
    return shape;
  };
  ksdb::TKSDBDatabase fresh(nullptr);
  fresh.SetDatabaseName("NewFolder");
  fresh.SetDirectory(StartingDataFolder());
  fresh.Open();
  EXPECT_EQ(roleShape(RavirDatabaseName), roleShape("NewFolder"));
  fresh.Close();

  // With Rem04 there, its award rows are not added and Rem02 stays.
  Exec("delete from Gen_Book_Award where Item_Number = 'Rem04'");
  Exec("insert into Gen_Book_Award (Book_ID, Item_Number) values (120, 'Rem02')");
  w = RunOnly(336);
  ASSERT_TRUE(Succeeded(336)) << Row(336, "Update_Error");
  EXPECT_EQ(Count("Gen_Book_Award where Item_Number = 'Rem04'"), 0);
  EXPECT_EQ(Count("Gen_Book_Award where Item_Number = 'Rem02'"), 1);
  EXPECT_FALSE(HasLine(*w, "   - a new inventory record \"Rem04\" was created for use with an award trigger reminder."));
}

TEST_F(LaterContentUpdatesTest, Update336AddsAReminderAndItsAwardRowsTogether) {
  Exec("delete from Inventory where Item_Number in ('Rem04', 'Rem05')");
  Exec("delete from Gen_Book_Award");
  // A row that makes the second award row of Rem04 collide with a key of
  // the fixture's own.
  ks::DM1()->CloseAllDataSets();
  Exec("create unique index Fixture_ndx on Gen_Book_Award (Book_ID, Award_Name)");
  Exec("insert into Gen_Book_Award (Book_ID, Item_Number, Award_Name) values (140, 'X1', 'Now eligible for T&T UA "
       "uniform and book')");
  ui().Expect(Box::Error("").Prefix());
  RunOnly(336);
  EXPECT_FALSE(Succeeded(336));
  EXPECT_EQ(Count("Inventory where Item_Number = 'Rem04'"), 0);
  EXPECT_EQ(Count("Gen_Book_Award where Item_Number = 'Rem04'"), 0);

  Exec("delete from Gen_Book_Award where Item_Number = 'X1'");
  RunOnly(336);
  ASSERT_TRUE(Succeeded(336)) << Row(336, "Update_Error");
  EXPECT_EQ(Count("Inventory where Item_Number = 'Rem04'"), 1);
  EXPECT_EQ(Count("Gen_Book_Award where Item_Number = 'Rem04'"), 2);
}

// ---- 337

TEST_F(LaterContentUpdatesTest, Update337CorrectsTextsAndMakesTheLastColumnChanges) {
  ks::DM1()->CloseAllDataSets();
  MakeOlderSeriesStructure(RavirDatabaseName);
  Exec("delete from Update_History");
  for (int n = kFirstUpdateNumber; n <= kLastUpdateNumber; ++n)
    Exec("insert into Update_History (Update_ID, Update_Applied, Update_Success) values (" + std::to_string(n) +
         ", True, True)");
  Item("90001");
  const int32_t p = Member(9103, "Note", "Cubbies");
  // Award note before, after.
  const std::pair<const char*, const char*> notes[] = {
      {"AppleSeed Handbook done", "AppleSeed done"}, {"AppleSeed Handbo ok", "AppleSeed ok"},
      {"HoneyComb Han", "HoneyComb"}, {"Adopt-a-Club donation 2019", "Adopt-a-Club donation"}};
  int n = 0;
  for (const auto& [before, after] : notes)
    Exec("insert into Award (Person_ID, Item_Number, Award_Name, Date_Earned, Note) values (" + std::to_string(p) +
         ", 'N" + std::to_string(++n) + "', 'Award', '2018-01-01', '" + before + "')");
  Exec("delete from Gen_Book where Book_ID in (195, 9337)");
  Exec("insert into Gen_Book (Book_ID, Book_Name, ClubOrder_BookOrder, Note) values (195, 'Bible', 195, 'Old')");
  Exec("insert into Gen_Book (Book_ID, Book_Name, ClubOrder_BookOrder, Note) values (9337, 'Fixture', 9337, "
       "'Replaced by HangGlbook_ider')");
  Exec("delete from Gen_Section where Section_ID = 5702");
  Exec("insert into Gen_Section (Section_ID, Book_ID, Section_Order) values (5702, 9337, 1)");

  RunOnly(337);
  ASSERT_TRUE(Succeeded(337)) << Row(337, "Update_Error");
  n = 0;
  for (const auto& [before, after] : notes)
    EXPECT_EQ(Value("select Note from Award where Item_Number = 'N" + std::to_string(++n) + "'"), after) << before;
  EXPECT_EQ(Value("select Note from Gen_Book where Book_ID = 195"), "There is no actual book, clubbers use their Bible");
  EXPECT_EQ(Value("select Note from Gen_Book where Book_ID = 9337"), "Replaced by HangGlider");
  EXPECT_EQ(Value("select Section_Order from Gen_Section where Section_ID = 5702"), "13");
  EXPECT_FALSE(ColumnShapeOf("Person_Session", "Paid_Date").Exists);
  EXPECT_TRUE(ColumnAtLeast("Inventory", "Internal_Use", ftString, 100));
  EXPECT_EQ(Value("select Update_Required from Inventory where Item_Number = '90001'"), "False");
  ksdb::TKSDBTable t(nullptr);
  t.SetDatabaseName(RavirDatabaseName);
  t.SetTableName("Inventory");
  t.Open();
  EXPECT_EQ(t.FieldDefs().Items(43)->Name(), "Update_Required");
  t.Close();
  // The shared datasets open again after the engine's restart.
  ks::DM1()->tblGen_Book->Open();
  EXPECT_TRUE(ks::DM1()->tblGen_Book->Active());
  ks::DM1()->tblGen_Book->Close();
}

// ---- 338

TEST_F(LaterContentUpdatesTest, Update338WarnsAboutAReminderNumberInUseAndTriesAgain) {
  Exec("delete from Inventory where Item_Number in ('Rem10', 'Rem11', 'Rem12')");
  Exec("delete from Gen_Carrier_Domain where Upper(Carrier) = 'STRAIGHT TALK'");
  Exec("delete from Report_Text where ReportID = 200");
  Exec("insert into Report_Text (ReportID, Text_Name, Text_Value) values (200, 'Reg_Instructions_Text', 'Ours')");
  Item("rem11", "Our own item");
  Exec("delete from Gen_Book_Award where Book_ID = 721 or Item_Number in ('79513', 'Rem11', 'Rem12')");
  Exec("insert into Gen_Book_Award (Book_ID, Item_Number, Award_Name) values (721, 'Old', 'Old award')");
  const std::string warning =
      "WARNING: The update was unable to add the new \"Rem11\" \"Now eligible for Sparks book\" Inventory item because "
      "that item_number value is already in use. \nPlease examine the inventory records and if the current \"Rem11\" "
      "item is being used for something other than this specific reminder, edit the item_number of the existing "
      "record and change it to a different unused Rem__ number greater than 12, then TAB out of the field, save "
      "changes and allow the system to globally update records curently using the old item number to the new one. "
      "Then, exit and restart the application so this internal update may try again.";
  const std::string failure =
      "The reminder item(s) Rem11 could not be added because the item number is already in use.";
  ui().Expect(Box::Warning(warning));
  ui().Expect(Box::Error(failure).Prefix());
  TFormUpdates* w = RunOnly(338);
  ASSERT_NE(w, nullptr);
  EXPECT_FALSE(Succeeded(338));
  EXPECT_TRUE(HasLine(*w, warning));
  EXPECT_EQ(Rows("select Item_Number from Inventory where Item_Number in ('Rem10', 'Rem12') order by Item_Number"),
            "Rem10|Rem12");
  EXPECT_EQ(Rows("select Text_Name, Text_Value from Report_Text where ReportID = 200 order by Text_Name"),
            "Instructions_Blank_Clubber," + std::string("Please complete and sign this form. You may use the back "
            "side if you require more space. If you grant permission for us to send text messages, please provide "
            "your Cell Phone Carrier's Name here: _______________ (e.g. AT&T, Verizon, etc.) ") +
                "|Instructions_Blank_Leader,Please complete and sign this form. You may use the back side if you "
                "require more space. If you grant permission for us to send text messages, please provide your Cell "
                "Phone Carrier's Name here: _______________ (e.g. AT&T, Verizon, etc.) |Instructions_Prefilled_Clubber,"
                "Ours");
  EXPECT_EQ(Count("Report_Text where ReportID = 200 and Modified is not null"), 3);
  EXPECT_EQ(Rows("select Domain from Gen_Carrier_Domain where Carrier = 'Straight Talk'"), kStraightTalkDomain);
  EXPECT_EQ(Rows("select Book_ID, Item_Number from Gen_Book_Award where Book_ID = 721 order by Item_Number"),
            "721,11092|721,Rem03");
  EXPECT_EQ(Count("Gen_Book_Award where Item_Number = '79513' and Award_Name = 'Trek Milestone Award'"), 3);

  // The user renames the item; the next start adds Rem11.
  Exec("update Inventory set Item_Number = 'Rem13' where Item_Number = 'rem11'");
  RunOnly(338);
  ASSERT_TRUE(Succeeded(338)) << Row(338, "Update_Error");
  EXPECT_EQ(Count("Inventory where Item_Number in ('Rem10', 'Rem11', 'Rem12')"), 3);
  EXPECT_EQ(Count("Gen_Carrier_Domain where Upper(Carrier) = 'STRAIGHT TALK'"), 1);
}

// ---- every body twice

// Every row of the tables these bodies touch, the Modified stamps aside.
std::string Snapshot(LaterContentUpdatesTest&) {
  return RowsSnapshot({"Inventory", "Gen_Book", "Gen_Section", "Gen_Book_Award", "Gen_Section_Group_Award",
                            "Book", "Section", "Award", "Report", "Administration", "Gen_Event", "Gen_Event_Award",
                            "Gen_Club_Year", "Gen_Journey_Pin_Award", "Import_Mapping", "Person", "Gen_Leadership_Role",
                            "Report_Text", "Gen_Carrier_Domain"});
}

TEST_F(LaterContentUpdatesTest, EachBodyRunTwiceChangesNothingTheSecondTime) {
  for (int n = 332; n <= 338; ++n) {
    if (TFormUpdates::OwnBodies()[static_cast<size_t>(n - kFirstUpdateNumber)] == nullptr) continue;
    SCOPED_TRACE(n);
    MarkerScripts(k5604);
    MarkerScripts(k5605);
    RunOnly(n);
    ASSERT_TRUE(Succeeded(n)) << Row(n, "Update_Error");
    const std::string first = Snapshot(*this);
    MarkerScripts(k5604);
    MarkerScripts(k5605);
    RunOnly(n);
    ASSERT_TRUE(Succeeded(n)) << Row(n, "Update_Error");
    const std::string second = Snapshot(*this);
    size_t at = 0;
    while (at < first.size() && at < second.size() && first[at] == second[at]) ++at;
    const size_t from = first.rfind('\n', at) == std::string::npos ? 0 : first.rfind('\n', at) + 1;
    EXPECT_EQ(second.substr(from, 300), first.substr(from, 300));
  }
}

}  // namespace
}  // namespace kstest::foundation
