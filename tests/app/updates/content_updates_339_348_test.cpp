// The content updates 339 to 348, each run through the runner over a copy
// of the starting folder (or one of the older structure) with the shipped
// tables the test makes.
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <string>
#include <vector>

#include "app/foundation/dm0.h"
#include "engine/access/database.h"
#include "engine/access/fielddefs.h"
#include "engine/access/session.h"
#include "engine/access/table.h"
#include "platform/data/fields.h"
#include "platform/runtime/datetime.h"
#include "platform/runtime/stringlist.h"
#include "platform/runtime/sysutils.h"
#include "tests/app/updates/older_series.h"
#include "tests/app/updates/shipped_tables.h"
#include "tests/app/updates/updates_fixture.h"
#include "tests/support/temp_dir.h"

namespace kstest::foundation {
namespace {

using namespace ks;

class ContentUpdatesFrom339Test : public UpdatesTest {
 protected:
  void SetUp() override {
    UpdatesTest::SetUp();
    ReplaceUpdateBodies({});
    AllSucceeded();
  }
  void AllSucceeded() {
    Exec("delete from Update_History");
    for (int n = kFirstUpdateNumber; n <= kLastUpdateNumber; ++n) {
      Exec("insert into Update_History (Update_ID, Update_Applied, Update_Success) values (" + std::to_string(n) +
           ", True, True)");
    }
  }
  // Every shipped table the bodies read, empty.
  void ShipContent() {
    for (const char* target : kShippedTargets) MakeShippedTable(RavirDatabaseName, std::string("temp_") + target, target);
    MakeShippedTable(RavirDatabaseName, "temp_gen_base_club",
                     {{"Base_Club", ftString, 60}, {"Logo", ftGraphic}});
    AddShippedRows(RavirDatabaseName, "temp_Gen_Book",
                   {{{"Book_ID", 145}, {"Book_Name", "Grace in Action"}, {"ClubOrder_BookOrder", 301},
                     {"Base_Club", "Truth & Training"}, {"Book_Order", 1}, {"Required", "Yes"},
                     {"IsEntranceBooklet", false}, {"IsBibleReading", false}, {"CountsInAccumAward", true}}});
  }
  // The date and time Sql's first column holds.
  TDateTime Stamp(const std::string& Sql) {
    ksdb::TKSDBQuery q(nullptr);
    q.SetDatabaseName(RavirDatabaseName);
    q.SetSQL(Sql);
    q.Open();
    const TDateTime t = q.Eof() ? 0 : q.Fields().Fields(0)->AsDateTime();
    q.Close();
    return t;
  }
  TFormUpdates* RunOnly(const std::vector<int>& Numbers) {
    Pending(Numbers);
    return RunSeries();
  }
  bool Succeeded(int Number) { return Row(Number, "Update_Success") == "True"; }
  void ExpectSucceeded(int Number) { EXPECT_TRUE(Succeeded(Number)) << Number << ": " << Row(Number, "Update_Error"); }
  static std::vector<std::string> LinesOf(const TFormUpdates& W, int Number) {
    const std::vector<std::string>& log = W.Log();
    auto from = std::find_if(log.begin(), log.end(), [Number](const std::string& l) {
      return l.rfind("Update " + std::to_string(Number) + ": ", 0) == 0;
    });
    auto to = std::find(from, log.end(), "Done. ");
    return {from, to};
  }
  static bool HasLine(const TFormUpdates& W, const std::string& Line) {
    return std::find(W.Log().begin(), W.Log().end(), Line) != W.Log().end();
  }
  static int LinesStartingWith(const TFormUpdates& W, const std::string& Start) {
    return static_cast<int>(std::count_if(W.Log().begin(), W.Log().end(),
                                          [&Start](const std::string& l) { return l.rfind(Start, 0) == 0; }));
  }
  void Item(const std::string& Number, const std::string& Columns = "", const std::string& Values = "") {
    Exec("insert into Inventory (Item_Number, Description" + Columns + ") values ('" + Number + "', 'Item " + Number +
         "'" + Values + ")");
  }
  void Photo(const std::string& Number) {
    ksdb::TKSDBTable photos(nullptr);
    photos.SetDatabaseName(RavirDatabaseName);
    photos.SetTableName("Inventory_Photo");
    photos.Open();
    photos.Append();
    photos.FieldByName("Item_Number")->SetAsString(Number);
    photos.FieldByName("Image_JPG")->SetAsString(OneByOneJpeg());
    photos.Post();
    photos.Close();
  }
  // One insert a row: Into names the table and its columns.
  void InsertRows(const std::string& Into, const std::vector<std::string>& Rows) {
    for (const std::string& r : Rows) Exec("insert into " + Into + " values (" + r + ")");
  }
  int32_t AnyPerson() { return std::stoi(Value("select min(Person_ID) from Person")); }
  std::string Date(int Y, int M, int D) { return DateToStr(EncodeDate(Y, M, D)); }
};

// Every row of the tables the bodies touch, the Modified and Modified_By
// stamps aside.
std::string BodyTablesSnapshot() {
  return RowsSnapshot({"Inventory", "Inventory_Photo", "Gen_Club_Year", "Gen_Book", "Gen_Section", "Gen_Book_Translation",
        "Gen_Book_Club", "Gen_Book_Award", "Gen_Section_Group", "Gen_Section_Group_Award", "Gen_Accum_Section_Award",
        "Gen_Accum_Book_Award", "Gen_Journey_Pin_Award", "Gen_Base_Club", "Gen_Inventory_Category", "Book", "Section",
        "Fee", "Award", "Vendor", "temp_Inventory"});
}

TEST_F(ContentUpdatesFrom339Test, TheWholeSeriesOverAnOlderFolderReachesTheNewStructure) {
  ShipContent();
  // The script files 333 and 334 run from the program folder; 334's end
  // with its completion mark (the column comes with 334).
  kstest::TempDir program;
  const std::string savedExePath = ExePath();
  SetExePath(program.path());
  for (const char* name : {"5604_sql_run_1st.txt", "5604_sql_run_2nd.txt", "5604_sql_run_3rd.txt"})
    std::ofstream(program.File(name)) << "UPDATE Administration SET Version = Version;\n";
  for (const char* name : {"5605_sql_fix_run_1st_if_needed.txt", "5605_sql_1.txt", "5605_sql_2.txt"})
    std::ofstream(program.File(name)) << "UPDATE Administration SET Serial_Number = 'mark';\n";
  DM1()->CloseAllDataSets();
  MakeOlderSeriesStructure(RavirDatabaseName);
  Exec("delete from Update_History");
  // The numbers this version has no body for fail at every start, each
  // with its box.
  const auto expectMissingBodies = [this] {
    for (int n = kFirstUpdateNumber; n <= kLastUpdateNumber; ++n) {
      if (!TFormUpdates::OwnBodies()[static_cast<size_t>(n - kFirstUpdateNumber)])
        ui().Expect(Box::Error("Update " + std::to_string(n) + " is not available in this version."));
    }
  };
  expectMissingBodies();
  TFormUpdates* w = RunSeries();
  ASSERT_NE(w, nullptr);
  bool whole = true;
  for (int n = kFirstUpdateNumber; n <= kLastUpdateNumber; ++n) {
    if (!w->BodyOf(n)) {
      whole = false;
      continue;
    }
    ExpectSucceeded(n);
  }

  ksdb::TKSDBDatabase fresh(nullptr);
  fresh.SetDatabaseName("NewFolder");
  fresh.SetDirectory(StartingDataFolder());
  fresh.Open();
  TStringList tables;
  fresh.Session()->GetTableNames("NewFolder", tables);
  ASSERT_GT(tables.Count(), 20);
  for (int i = 0; i < tables.Count(); ++i) {
    const std::string table = tables[i];
    std::string expected = TableShapeOf("NewFolder", table);
    if (!whole) {
      // Without the bodies of this version's middle updates (they come
      // with their own files) what they change stays as it was.
      if (table == "Gen_Leadership_Role" || table == "Person_Session") continue;
      if (table == "Inventory") {
        const size_t u = expected.find("Update_Required:");
        expected.erase(u, expected.find('\n', u) - u + 1);
        const size_t at = expected.find("Internal_Use:");
        expected.replace(expected.find(":100", at), 4, ":30");
      }
    }
    EXPECT_EQ(TableShapeOf(RavirDatabaseName, table), expected) << table;
  }
  fresh.Close();

  // The second start runs nothing.
  expectMissingBodies();
  TFormUpdates* again = RunSeries();
  if (whole) {
    ASSERT_NE(again, nullptr);
    EXPECT_EQ(LinesStartingWith(*again, "Update "), 0);
  }
  SetExePath(savedExePath);
}

TEST_F(ContentUpdatesFrom339Test, EachBodyRunTwiceChangesNothingTheSecondTime) {
  ShipContent();
  Item("Fee1617");
  Photo("Fee1617");
  for (int n = 339; n <= 348; ++n) {
    SCOPED_TRACE(n);
    RunOnly({n});
    ASSERT_TRUE(Succeeded(n)) << Row(n, "Update_Error");
    const std::string first = BodyTablesSnapshot();
    RunOnly({n});
    ASSERT_TRUE(Succeeded(n)) << Row(n, "Update_Error");
    const std::string second = BodyTablesSnapshot();
    size_t at = 0;
    while (at < first.size() && at < second.size() && first[at] == second[at]) ++at;
    const size_t from = first.rfind('\n', at) == std::string::npos ? 0 : first.rfind('\n', at) + 1;
    EXPECT_EQ(second.substr(from, 300), first.substr(from, 300));
  }
  EXPECT_EQ(Rows("select Book_ID, Item_Number from Gen_Book_Translation where Translation = 'Spanish' order by "
                 "Book_ID"),
            "740,93525|741,96884|742,98808");
  EXPECT_EQ(Count("Gen_Section_Group_Award where Book_ID = 227"), 10);
  EXPECT_EQ(Count("Gen_Base_Club where Base_Club like 'TeamKID%'"), 4);
}

TEST_F(ContentUpdatesFrom339Test, Update339AddsTheDuesItemWithItsPhotosOnce) {
  ShipContent();
  struct TCase {
    const char* Name;
    bool Source;    // the photo of Fee1617 is there
    bool Present;   // Fee1819 is there already
    bool Held;      // another copy edits the photo row Fee1718
  };
  const TCase cases[] = {
      {"with the photo", true, false, false},
      {"without the photo", false, false, false},
      {"already there", true, true, false},
      {"a photo row held", true, false, true},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    Exec("delete from Inventory where Item_Number like 'Fee%'");
    Exec("delete from Inventory_Photo");
    Exec("insert into Inventory_Photo (Item_Number, Created_By) values ('Fee1718', 7)");
    if (c.Source) Photo("Fee1617");
    if (c.Present) Item("fee1819");
    if (c.Held) {
      TOtherCopy other(DataFolder(), "Inventory_Photo");
      ASSERT_TRUE(other.Table.Locate("Item_Number", Variant("Fee1718"), {}));
      other.Table.Edit();
      ui().Expect(Box::Error("").Prefix());
      RunOnly({339});
      other.Table.Cancel();
      EXPECT_FALSE(Succeeded(339));
      EXPECT_EQ(Count("Inventory where Item_Number = 'Fee1819'"), 0);
      EXPECT_EQ(Count("Inventory_Photo where Item_Number = 'Fee1819'"), 0);
      continue;
    }
    const TDateTime before = UiNow();
    TFormUpdates* w = RunOnly({339});
    ASSERT_NE(w, nullptr);
    ExpectSucceeded(339);
    const bool line =
        HasLine(*w, "  - A \"Fee1819\" record representing \"Dues for the 2018-2019 Club Year\" was added to Inventory.");
    EXPECT_EQ(line, !c.Present);
    if (c.Present) {
      EXPECT_EQ(Count("Inventory where Item_Number = 'Fee1819'"), 0);
      EXPECT_EQ(Count("Inventory_Photo where Item_Number = 'Fee1819'"), 0);
      EXPECT_EQ(Value("select Created_By from Inventory_Photo where Item_Number = 'Fee1718'"), "7");
      continue;
    }
    EXPECT_EQ(Rows("select Description, Dues_Club_Year, Internal_Use, is_missionary_only, photo_id, Category, "
                   "Sell_Price, Cost, Unit, Pkg_Qty, qty_in_stock, Order_Level, Order_Qty, Is_Fee, In_Use, For_Dues, "
                   "Is_Reviewed, Multipack_Available, Multipack_Ordering, Is_Award, Is_Book, Is_Book_Award, "
                   "Is_Donation_Award, Is_Uniform, Obsolete, Base_Club, Fee_Category, Expense_Category, Vendor_ID, "
                   "Created_By, Modified_By from Inventory where Item_Number = 'Fee1819'"),
              "Dues for the 2018-2019 Club Year,2018-2019,18; new,False,5090,Fees,0,0,EA,1,0,0,0,True,True,"
              "True,True,False,False,False,False,False,False,False,False,Ravir,Dues,General,100,1,1");
    const TDateTime created = Stamp("select Created from Inventory where Item_Number = 'Fee1819'");
    EXPECT_TRUE(created >= before && created <= UiNow()) << DateTimeToStr(created);
    EXPECT_NE(Value("select Detailed_Description from Inventory where Item_Number = 'Fee1819'")
                  .find("Admin > Options > Fees and Dues."),
              std::string::npos);
    if (c.Source) {
      EXPECT_EQ(Rows("select Item_Number, Created_By, Modified_By from Inventory_Photo where Item_Number <> 'Fee1617' "
                     "order by Item_Number"),
                "Fee1718,7,1|Fee1819,1,1");
      EXPECT_EQ(Value("select Image_JPG from Inventory_Photo where Item_Number = 'Fee1819'"), OneByOneJpeg());
      EXPECT_EQ(Value("select Image_JPG from Inventory_Photo where Item_Number = 'Fee1718'"), OneByOneJpeg());
    } else {
      EXPECT_EQ(Count("Inventory_Photo where Item_Number = 'Fee1819'"), 0);
    }
  }
}

TEST_F(ContentUpdatesFrom339Test, Update339RenamesCategoriesAndBooksAndImportsItsBooks) {
  ShipContent();
  Exec("delete from Gen_Inventory_Category where category_name in ('Outreach and Events', 'Leader Development')");
  Exec("insert into Gen_Inventory_Category (category_name) values ('Ministry Opportunities')");
  Item("80001", ", Category", ", 'Ministry Opportunities'");
  Exec("insert into Gen_Book (Book_ID, Book_Name, ClubOrder_BookOrder) values (9339, 'Trek 2: His Love', 1)");
  InsertRows("Gen_Book_Translation (Book_ID, Translation, Item_Number)", {"404, 'NIV', 'X1'", "404, 'KJV', 'X2'"});
  TFormUpdates* w = RunOnly({339});
  ASSERT_NE(w, nullptr);
  ExpectSucceeded(339);
  EXPECT_EQ(Count("Gen_Inventory_Category where category_name = 'Outreach and Events'"), 1);
  EXPECT_EQ(Count("Gen_Inventory_Category where category_name = 'Ministry Opportunities'"), 0);
  EXPECT_EQ(Value("select Category from Inventory where Item_Number = '80001'"), "Ministry Opportunities");
  EXPECT_EQ(w->BookIDList(), "(134,136,137,186,187,360,361,370,371,805,806,807,808)");
  EXPECT_EQ(Value("select Book_Name from Gen_Book where Book_ID = 9339"), "His Love");
  EXPECT_EQ(Rows("select Translation from Gen_Book_Translation where Book_ID = 404"), "KJV");
  const std::vector<std::string> lines = LinesOf(*w, 339);
  ASSERT_GE(lines.size(), 3u);
  EXPECT_EQ(lines[0], "Update 339: ");
  EXPECT_EQ(lines[2], "Enhancements:");
}

TEST_F(ContentUpdatesFrom339Test, Update340RenumbersTheBookletsOntoFreeNumbersOnly) {
  ShipContent();
  const std::string p = std::to_string(AnyPerson());
  struct TCase {
    const char* Name;
    bool Taken;  // 92832 is there already
  };
  for (const TCase& c : {TCase{"free", false}, TCase{"taken", true}}) {
    SCOPED_TRACE(c.Name);
    Exec("delete from Inventory where Item_Number in ('92832', '92833')");
    Exec("delete from Gen_Book_Translation where Book_ID = 9340");
    Exec("delete from Book where Book_ID = 9340");
    Item("92833", ", Sell_Price, Cost", ", 5, 5");
    if (c.Taken) Item("92832");
    Exec("insert into Gen_Book_Translation (Book_ID, Translation, Item_Number) values (9340, 'KJV', '92833')");
    Exec("insert into Book (Person_ID, Book_ID, Book_Name, Person_Status, Item_Number) values (" + p +
         ", 9340, 'B', 'Active', '92833')");
    TFormUpdates* w = RunOnly({340});
    ASSERT_NE(w, nullptr);
    ExpectSucceeded(340);
    EXPECT_EQ(HasLine(*w, "... Inventory item 92833 was not renumbered to 92832 because item 92832 already exists."),
              c.Taken);
    if (c.Taken) {
      EXPECT_EQ(Value("select Sell_Price from Inventory where Item_Number = '92833'"), "5");
    } else {
      EXPECT_EQ(Count("Inventory where Item_Number = '92833'"), 0);
      EXPECT_EQ(Rows("select Sell_Price, Cost, Unit, Pkg_Qty, Multipack_Available, Multipack_Item_Number, "
                     "Multipack_Description, Multipack_Qty, Multipack_Cost, Multipack_Ordering from Inventory where "
                     "Item_Number = '92832'"),
                "0,0.39,EA,1,True,92833,Apple Acres Entrance Booklet - KJV,25,8.99,True");
    }
    EXPECT_EQ(Value("select Item_Number from Gen_Book_Translation where Book_ID = 9340"), "92832");
    EXPECT_EQ(Value("select Item_Number from Book where Book_ID = 9340"), "92832");
  }
}

TEST_F(ContentUpdatesFrom339Test, Update340CorrectsTranslationsSectionsAndBooks) {
  ShipContent();
  const std::string p = std::to_string(AnyPerson());
  Exec("delete from Gen_Book_Translation where Book_ID in (410, 740)");
  InsertRows("Gen_Book_Translation (Book_ID, Translation, Item_Number)",
             {"410, 'NIV', 'A'", "740, 'NIV', 'B'", "740, 'Any', 'C'", "740, 'KJV', 'D'", "740, 'Spanish', 'E'"});
  Exec("delete from Gen_Section where Section_ID in (6243, 6255)");
  InsertRows("Gen_Section (Section_ID, Book_ID, Section_Name, Group_Name)",
             {"6243, 370, 'Exodus', 'G1'", "6255, 370, 'Extra', 'G1'"});
  InsertRows("Section (Person_ID, Book_ID, Section_ID, Section_Name)",
             {p + ", 370, 6243, 'Exodus'", p + ", 370, 6255, 'Extra'"});
  Exec("insert into Gen_Section_Group (Group_Name) values ('Unused group 340')");
  Exec("delete from Gen_Book where Book_ID in (140, 370, 371)");
  InsertRows("Gen_Book (Book_ID, Book_Name, ClubOrder_BookOrder)",
             {"140, 'Start Zone UA (Yr1)', 1", "370, 'W', 2", "371, 'WE', 3"});
  Exec("delete from Gen_Book_Award where Book_ID = 371");
  RunOnly({340});
  ExpectSucceeded(340);
  RunOnly({340});
  ExpectSucceeded(340);
  EXPECT_EQ(Rows("select Book_ID, Translation, Item_Number from Gen_Book_Translation where Book_ID in (410, 740) order "
                 "by Book_ID"),
            "410,English,A|740,English,B|740,Spanish,E");
  EXPECT_EQ(Value("select Section_Name from Gen_Section where Section_ID = 6243"), "Leviticus");
  EXPECT_EQ(Value("select Section_Name from Section where Section_ID = 6243"), "Leviticus");
  EXPECT_EQ(Count("Gen_Section where Section_ID = 6255") + Count("Section where Section_ID = 6255"), 0);
  EXPECT_EQ(Count("Gen_Section_Group where Group_Name = 'Unused group 340'"), 0);
  EXPECT_EQ(Rows("select Book_ID, Req_Section_Count, Note from Gen_Book where Book_ID in (370, 371) order by Book_ID"),
            "370,44,New in 2018-2019|371,44,New in 2018-2019");
  EXPECT_EQ(Rows("select Award_Name, Effective, Expiration from Gen_Book_Award where Book_ID = 371 and Item_Number = "
                 "'54241'"),
            "Journey Witnesses Essentials Certificate," + Date(2018, 7, 1) + "," + Date(2020, 12, 31));
  EXPECT_EQ(Rows("select Book_Name, Used_By_Grades, Note from Gen_Book where Book_ID = 140"),
            "Start Zone (Yr1),3,4,5,6,Use for grades 3-6");
}

TEST_F(ContentUpdatesFrom339Test, Update341ListsPackStockAndDeletesThePacks) {
  ShipContent();
  for (bool stock : {true, false}) {
    SCOPED_TRACE(stock ? "with stock" : "without stock");
    Exec("delete from Inventory where Item_Number in ('74106', '74122', '74114', '92951', '24723-x', '90341')");
    Item("74106", ", qty_in_stock", stock ? ", 5" : ", 0");
    Item("74122", ", qty_in_stock", ", 0");
    Item("92951");
    Item("90341", ", Multipack_Item_Number", ", '72951'");
    Exec("delete from Fee where Fee_Description = 'F341'");
    Exec("insert into Fee (Person_ID, Fee_Description, Item_Number) values (" + std::to_string(AnyPerson()) +
         ", 'F341', '74106')");
    TFormUpdates* w = RunOnly({341});
    ASSERT_NE(w, nullptr);
    ExpectSucceeded(341);
    EXPECT_EQ(LinesStartingWith(*w, "  _ Item: "), stock ? 1 : 0);
    EXPECT_EQ(HasLine(*w, "  _ Item: 74106 Item 74106   Qty_in_Stock: 5"), stock);
    EXPECT_EQ(HasLine(*w, "For Reference: "), stock);
    EXPECT_EQ(Count("Inventory where Item_Number in ('74106', '74122', '74114', '92951')"), 0);
    EXPECT_EQ(Value("select Multipack_Item_Number from Inventory where Item_Number = '90341'"), "92951");
    EXPECT_EQ(Value("select Item_Number from Fee where Fee_Description = 'F341'"), "74105");
    EXPECT_EQ(Rows("select Description, Category, Sell_Price, Cost, Is_Fee, Is_Book, Obsolete, In_Use, Base_Club, "
                   "Expense_Category, Fee_Category, Vendor_ID, Status, Internal_Use, Multipack_Item_Number from "
                   "Inventory where Item_Number = '24723-x'"),
              "New Testament Survey,Journey,7.95,7.95,True,True,True,False,Journey,Designated,Book,1,Discontinued,08,");
    EXPECT_EQ(Value("select Created from Inventory where Item_Number = '24723-x'"),
              DateTimeToStr(EncodeDate(2018, 5, 21) + EncodeTime(19, 55, 30, 0)));
  }
}

TEST_F(ContentUpdatesFrom339Test, Update342RenamesAwardInfoAndAddsTheYearAndItsDuesItem) {
  ShipContent();
  const std::string p = std::to_string(AnyPerson());
  Exec("delete from Award");
  InsertRows("Award (Person_ID, Award_Name, Book_ID, Award_Info)",
             {p + ", 'A', 210, 'Green Jewel 2'", p + ", 'B', 211, 'Green Jewel 2'", p + ", 'C', 225, 'Red Jewel 2'",
              p + ", 'D', 300, 'Rank Section'"});
  Exec("delete from Gen_Club_Year where Club_Year = '2019-2020'");
  Exec("insert into Gen_Book_Award (Book_ID, Item_Number, Expiration) values (9342, 'X', '2020-12-31')");
  Item("Fee1617");
  Photo("Fee1617");
  RunOnly({342});
  ExpectSucceeded(342);
  RunOnly({342});
  ExpectSucceeded(342);
  EXPECT_EQ(Rows("select Award_Name, Award_Info from Award order by Award_Name"),
            "A,Green Jewel 2 - Missions|B,Green Jewel 2|C,Red Jewel 2 - Missions|D,Rank");
  EXPECT_EQ(Value("select Expiration from Gen_Book_Award where Book_ID = 9342"), Date(2030, 12, 31));
  EXPECT_EQ(Count("Gen_Club_Year where Club_Year = '2019-2020' and Meeting_Interval = 7"), 1);
  EXPECT_EQ(Rows("select Description, Dues_Club_Year, Internal_Use, is_missionary_only, photo_id from Inventory where "
                 "Item_Number = 'Fee1920'"),
            "Dues for the 2019-2020 Club Year,2019-2020,19; new,,");
  EXPECT_EQ(Count("Inventory_Photo where Item_Number = 'Fee1920'"), 1);
}

TEST_F(ContentUpdatesFrom339Test, Update343NamesTheSectionsAndAddsTheGroupAwardsUnlessOneIsThere) {
  ShipContent();
  const std::string p = std::to_string(AnyPerson());
  Exec("delete from Gen_Section where Section_ID in (6315, 6340)");
  InsertRows("Gen_Section (Section_ID, Book_ID, Unit_Name, Section_Name, Group_Name)",
             {"6315, 227, 'U', 'S', 'G'", "6340, 227, 'U', 'S', 'Kept'"});
  Exec("insert into Section (Person_ID, Book_ID, Section_ID, Section_Name, Group_Name) values (" + p +
       ", 227, 6340, 'S', 'Kept')");
  for (bool guarded : {false, true}) {
    SCOPED_TRACE(guarded ? "an award there" : "none there");
    Exec("delete from Gen_Section_Group_Award where Book_ID = 227");
    if (guarded)
      Exec("insert into Gen_Section_Group_Award (Book_ID, Award_Set, Group_Name, Item_Number) values (227, 'Jewels', "
           "'Rank', '83042')");
    RunOnly({343});
    ExpectSucceeded(343);
    EXPECT_EQ(Count("Gen_Section_Group_Award where Book_ID = 227"), guarded ? 1 : 10);
  }
  EXPECT_EQ(Rows("select Section_ID, Unit_Name, Section_Name, Group_Name from Gen_Section where Section_ID in (6315, "
                 "6340) order by Section_ID"),
            "6315,Red Jewel 2 - Missions,Red Jewel 2:1 Missions,Red Jewel 2 - Missions|6340,Green Jewel 4,Green Jewel 4:2,Kept");
  EXPECT_EQ(Rows("select Section_Name, Group_Name from Section where Section_ID = 6340"), "Green Jewel 4:2,Kept");
}

TEST_F(ContentUpdatesFrom339Test, Update344CarriesEveryCompletionOfTheDuplicateSection) {
  ShipContent();
  Exec("delete from Gen_Section where Section_ID in (5355, 5666)");
  InsertRows("Gen_Section (Section_ID, Book_ID, Unit_Order, Section_Order, Section_Name, Required)",
             {"5355, 145, 4, 4, 'Section 4:4 Silver', 'No'", "5666, 145, 4, 5, 'Section 4:4 Silver', 'No'"});
  const std::vector<int32_t> people = [this] {
    std::vector<int32_t> ids;
    ksdb::TKSDBQuery q(nullptr);
    q.SetDatabaseName(RavirDatabaseName);
    q.SetSQL("select Person_ID from Person order by Person_ID");
    q.Open();
    for (; !q.Eof() && ids.size() < 5; q.Next()) ids.push_back(q.FieldByName("Person_ID")->AsInteger());
    return ids;
  }();
  ASSERT_EQ(people.size(), 5u);
  const auto row = [this](int32_t Person, int32_t Section, const char* Completed, const std::string& Date,
                          int Book = 145) {
    Exec("insert into Section (Person_ID, Book_ID, Section_ID, Completed, Completed_Date) values (" +
         std::to_string(Person) + ", " + std::to_string(Book) + ", " + std::to_string(Section) + ", " + Completed +
         ", " + Date + ")");
  };
  // 5666 completed, 5355 open; both completed; 5666 alone; 5355 alone.
  row(people[0], 5666, "'Yes'", "'2019-03-03'");
  row(people[0], 5355, "'No'", "null");
  row(people[1], 5666, "'Yes'", "'2019-03-03'");
  row(people[1], 5355, "'Yes'", "'2019-01-01'");
  row(people[2], 5666, "'Yes'", "'2019-02-02'");
  row(people[3], 5355, "'Yes'", "'2018-12-12'");
  // A book whose curriculum has no 5355: the completion has nowhere to go
  // and stays where it is.
  row(people[4], 5666, "'Yes'", "'2019-04-04'", 146);
  RunOnly({344});
  ExpectSucceeded(344);
  const auto of = [this](int32_t Person) {
    return Rows("select Completed, Completed_Date from Section where Section_ID = 5355 and Person_ID = " +
                std::to_string(Person));
  };
  EXPECT_EQ(of(people[0]), "Yes," + Date(2019, 3, 3));
  EXPECT_EQ(of(people[1]), "Yes," + Date(2019, 1, 1));
  EXPECT_EQ(of(people[2]), "Yes," + Date(2019, 2, 2));
  EXPECT_EQ(of(people[3]), "Yes," + Date(2018, 12, 12));
  EXPECT_EQ(Rows("select Person_ID from Section where Section_ID = 5666"), std::to_string(people[4]));
  EXPECT_EQ(of(people[4]), "");
}

TEST_F(ContentUpdatesFrom339Test, Update344AddsTheTeamKIDClubsAndPinAwardsOnlyWithoutTheirGuards) {
  struct TCase {
    const char* Name;
    bool TeamKID;  // "TeamKID" alone is there
    bool Pin;      // book 500 has an award
  };
  const TCase cases[] = {{"neither", false, false}, {"both", true, true}};
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    ShipContent();
    AddShippedRows(RavirDatabaseName, "temp_gen_base_club",
                   {{{"Base_Club", "TeamKID Older"}, {"Logo", Variant(OneByOneJpeg())}},
                    {{"Base_Club", "Nowhere Club"}, {"Logo", Variant(OneByOneJpeg())}}});
    Exec("delete from Gen_Base_Club where Base_Club like 'TeamKID%' or Base_Club = 'Nowhere Club'");
    Exec("delete from Gen_Book_Award where Book_ID between 500 and 640");
    Exec("delete from Inventory where Item_Number in ('46181', '92866')");
    Item("46181", ", Is_Book_Award", ", False");
    Item("92866");
    Exec("delete from Gen_Section_Group_Award where Book_ID = 510");
    Exec("insert into Gen_Section_Group_Award (Book_ID, Award_Set, Group_Name, Item_Number) values (510, 'S', 'G', "
         "'I')");
    if (c.TeamKID) Exec("insert into Gen_Base_Club (Base_Club, Logical_Order) values ('TeamKID', 1)");
    if (c.Pin) Exec("insert into Gen_Book_Award (Book_ID, Item_Number) values (500, 'OWN')");
    RunOnly({344});
    ExpectSucceeded(344);
    if (c.TeamKID) {
      EXPECT_EQ(Count("Gen_Base_Club where Base_Club like 'TeamKID%'"), 1);
    } else {
      EXPECT_EQ(Rows("select Base_Club, Logical_Order, Club_Status from Gen_Base_Club where Base_Club like 'TeamKID%' "
                     "order by Logical_Order"),
                "TeamKID,230,Active|TeamKID Preschool,231,Active|TeamKID Younger,232,Active|TeamKID Older,233,Active");
      EXPECT_EQ(Value("select Logo from Gen_Base_Club where Base_Club = 'TeamKID Older'"), OneByOneJpeg());
    }
    EXPECT_EQ(Count("Gen_Base_Club where Base_Club = 'Nowhere Club'"), 0);
    EXPECT_EQ(Count("Gen_Book_Award where Book_ID between 500 and 640"), c.Pin ? 1 : 15);
    EXPECT_EQ(Value("select Is_Book_Award from Inventory where Item_Number = '46181'"), c.Pin ? "False" : "True");
    EXPECT_EQ(Count("Gen_Section_Group_Award where Book_ID = 510"), 0);
    EXPECT_EQ(Value("select Status from Inventory where Item_Number = '92866'"), "Discontinued");
  }
}

TEST_F(ContentUpdatesFrom339Test, Update346LeavesOneRowPerDownloadBookAndTheSpanishBooklets) {
  ShipContent();
  const std::string p = std::to_string(AnyPerson());
  Exec("delete from Gen_Book_Translation where Book_ID in (80, 81, 580, 590, 700, 740, 741, 149, 299, 300, 10)");
  InsertRows("Gen_Book_Translation (Book_ID, Translation, Item_Number, Note)",
             {"80, 'KJV', 'K80', 'n'", "80, 'NIV', 'N80', 'n'", "580, 'KJV', 'K580', 'n'", "580, 'NIV', 'N580', 'n'",
              "590, 'KJV', 'K590', 'n'", "590, 'Any', 'A590', 'n'", "700, 'KJV', 'K700', 'n'",
              "700, 'NIV', 'N700', 'n'", "740, 'KJV', 'K740', 'n'", "740, 'Spanish', 'S', 'n'",
              "741, 'English', 'E741', 'n'", "149, 'KJV', 'K149', 'n'", "149, 'NIV', 'N149', 'n'",
              "10, 'KJV', 'K10', 'n'", "299, 'KJV', 'K299', 'n'", "299, 'ESV', 'E299', 'n'",
              "300, 'CSB', 'C300', 'n'"});
  Exec("update Gen_Book_Translation set In_Use = True where Translation = 'CSB'");
  // An item only an attendance award names; a review section of a Trek
  // book in the curriculum and in a member's book.
  Exec("delete from Gen_Attendance_Award where Base_Club = 'Bench346'");
  Exec("insert into Gen_Attendance_Award (Base_Club, Category, Award_Item_Number) values ('Bench346', 'C', '80346')");
  Item("80346", ", Is_Award", ", False");
  Exec("delete from Gen_Section where Section_ID = 93461");
  Exec("insert into Gen_Section (Section_ID, Book_ID, Section_Name) values (93461, 187, 'Lesson 2:1-7 Review')");
  Exec("insert into Section (Person_ID, Book_ID, Section_ID, Section_Name) values (" + p +
       ", 187, 93461, 'Lesson 2:1-7 Review')");
  Exec("delete from Book where Book_ID = 370");
  Exec("insert into Book (Person_ID, Book_ID, Book_Name, Person_Status) values (" + p + ", 370, 'Witnesses', 'Active')");
  Exec("insert into Book (Person_ID, Book_ID, Book_Name, Person_Status, Item_Number) values (" + p +
       ", 590, 'P', 'Active', 'N590')");
  RunOnly({346});
  ExpectSucceeded(346);
  RunOnly({346});
  ExpectSucceeded(346);
  EXPECT_EQ(Rows("select Book_ID, Translation, Item_Number, Note from Gen_Book_Translation where Book_ID in (80, 580, "
                 "590, 700, 740, 741, 149, 10, 299) order by Book_ID, Translation"),
            "10,Any,K10,n|80,Any,K80,n|149,Any,K149,|299,Any,K299,|580,Any,PDF-TS,|590,Any,PDF-TS,|"
            "700,KJV,PDF-Bronze,n|700,NIV,PDF-Bronze,n|740,English,K740,|740,Spanish,93525,|741,English,E741,n|"
            "741,Spanish,96884,");
  EXPECT_EQ(Value("select Item_Number from Book where Book_ID = 590"), "PDF-TS");
  EXPECT_EQ(Count("Gen_Book_Translation where Translation = 'CSB' and In_Use = True"), 0);
  EXPECT_EQ(Value("select Is_Award from Inventory where Item_Number = '80346'"), "True");
  EXPECT_EQ(Value("select Section_Name from Gen_Section where Section_ID = 93461"), "Lesson 2 Review");
  EXPECT_EQ(Value("select Section_Name from Section where Section_ID = 93461"), "Lesson 2:1-7 Review");
  EXPECT_EQ(Value("select Book_Name from Book where Book_ID = 370"), "Witnesses Bible Study");
}

TEST_F(ContentUpdatesFrom339Test, Update348GivesTheChurchAndLifeWayTheirIDsWithTheirOwnItems) {
  ShipContent();
  struct TCase {
    const char* Name;
    int32_t LifeWay;  // 0: no LifeWay row
    int LifeWayItems;
    int32_t Other;  // another vendor's ID, with one item
  };
  const TCase cases[] = {
      {"LifeWay at 3", 3, 4, 0},
      {"LifeWay at 7, another at 3", 7, 2, 3},
      {"no LifeWay", 0, 0, 3},
      {"another at 101", 3, 4, 101},
      {"another at 102", 3, 1, 102},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    Exec("delete from Vendor");
    Exec("delete from Inventory where Item_Number like 'V348-%'");
    InsertRows("Vendor (vendor_id, vendor_name)", {"1, 'First'", "100, 'Dues'"});
    if (c.LifeWay) Exec("insert into Vendor (vendor_id, vendor_name) values (" + std::to_string(c.LifeWay) + ", 'LifeWay')");
    if (c.Other) Exec("insert into Vendor (vendor_id, vendor_name) values (" + std::to_string(c.Other) + ", 'Other')");
    for (int i = 0; i < c.LifeWayItems; ++i)
      Item("V348-L" + std::to_string(i), ", Vendor_ID", ", " + std::to_string(c.LifeWay));
    if (c.Other) Item("V348-O", ", Vendor_ID", ", " + std::to_string(c.Other));
    RunOnly({348});
    ExpectSucceeded(348);
    EXPECT_EQ(Rows("select vendor_name, Website, Note from Vendor where vendor_id = 101"),
              "Cornerstone Community Church,https://www.example.org/curriculum,Custom curriculum of Cornerstone "
              "Community Church (book 920).");
    if (c.LifeWay) {
      EXPECT_EQ(Value("select vendor_name from Vendor where vendor_id = 102"), "LifeWay");
      EXPECT_EQ(Count("Inventory where Item_Number like 'V348-L%' and Vendor_ID = 102"), c.LifeWayItems);
    }
    EXPECT_EQ(Count("Inventory where Vendor_ID = 102 and Item_Number like 'V348-%'"), c.LifeWayItems);
    if (c.Other) {
      const std::string other = Value("select vendor_id from Vendor where vendor_name = 'Other'");
      EXPECT_EQ(Value("select Vendor_ID from Inventory where Item_Number = 'V348-O'"), other);
      if (c.Other == 101 || c.Other == 102) EXPECT_GT(std::stoi(other), 102);
      else EXPECT_EQ(other, std::to_string(c.Other));
    }
    EXPECT_EQ(Count("Vendor"), 3 + (c.LifeWay ? 1 : 0) + (c.Other ? 1 : 0));
  }
}

TEST_F(ContentUpdatesFrom339Test, Update348AddsTheCustomItemOnceAndSurvivesAFailedInsert) {
  ShipContent();
  AddShippedRows(RavirDatabaseName, "temp_Inventory",
                 {{{"Item_Number", "CC920"}, {"Description", "Our Own Book"}, {"Pkg_Qty", 1}, {"Vendor_ID", 101},
                   {"qty_in_stock", 9}, {"Is_Book", true}}});
  Exec("delete from Inventory where Item_Number = 'CC920'");
  const TDateTime before = UiNow();
  TFormUpdates* w = RunOnly({348});
  ASSERT_NE(w, nullptr);
  ExpectSucceeded(348);
  EXPECT_EQ(Rows("select Description, Vendor_ID, qty_in_stock, Is_Book from Inventory where Item_Number = 'CC920'"),
            "Our Own Book,101,0,True");
  const TDateTime created = Stamp("select Created from Inventory where Item_Number = 'CC920'");
  EXPECT_TRUE(created >= before && created <= UiNow()) << DateTimeToStr(created);
  const std::string failed =
      "... unable to add new Inventory Item CC920 \"Our Own Book\" because this Item Number already exists.You should "
      "review this Inventory Item and verify its accuracy with the latest catalog.";
  w = RunOnly({348});
  ExpectSucceeded(348);
  EXPECT_FALSE(HasLine(*w, failed));
  EXPECT_EQ(Count("Inventory where Item_Number = 'CC920'"), 1);

  // A shipped value the item cannot take fails the insert.
  Exec("delete from Inventory where Item_Number = 'CC920'");
  DM1()->CloseAllDataSets();
  Exec("alter table temp_Inventory redefine Pkg_Qty VARCHAR(10)");
  Exec("update temp_Inventory set Pkg_Qty = 'many'");
  w = RunOnly({348});
  ASSERT_NE(w, nullptr);
  ExpectSucceeded(348);
  EXPECT_TRUE(HasLine(*w, failed));
  EXPECT_EQ(Count("Inventory where Item_Number = 'CC920'"), 0);
}

TEST_F(ContentUpdatesFrom339Test, Update348FailsWhileAnotherCopyHoldsThePhotos) {
  ShipContent();
  AddShippedRows(RavirDatabaseName, "temp_Inventory_Photo",
                 {{{"Item_Number", "82992"}, {"Created_By", 5}}, {{"Item_Number", "97771"}, {"Created_By", 6}}});
  Exec("delete from Inventory_Photo where Item_Number in ('82992', '97771')");
  Exec("insert into Inventory_Photo (Item_Number, Created_By) values ('82992', 1)");
  {
    TOtherCopy other(DataFolder(), "Inventory_Photo");
    ui().Expect(Box::Error("").Prefix());
    RunOnly({348});
    EXPECT_FALSE(Succeeded(348));
  }
  RunOnly({348});
  ExpectSucceeded(348);
  EXPECT_EQ(Rows("select Item_Number, Created_By from Inventory_Photo where Item_Number in ('82992', '97771') order by "
                 "Item_Number"),
            "82992,5|97771,6");
  EXPECT_NO_THROW(TOtherCopy(DataFolder(), "Inventory_Photo"));
}

TEST_F(ContentUpdatesFrom339Test, TheHeadingsCarryTheReleaseTextsAndTheDescriptionIsTheWholeUpdate) {
  ShipContent();
  struct TCase {
    int Number;
    const char* Heading;
    int EmptyLines;  // after the heading
  };
  const TCase cases[] = {{339, "Update 339: ", 1}, {344, "Update 344: (released July 2019)", 1},
                         {345, "Update 345: (released July 2019)", 1}, {346, "Update 346: (released September 2019)", 2},
                         {347, "Update 347: (released September 2019)", 1},
                         {348, "Update 348: (released October 16, 2019)", 1}};
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Number);
    TFormUpdates* w = RunOnly({c.Number});
    ASSERT_NE(w, nullptr);
    ExpectSucceeded(c.Number);
    const std::vector<std::string> lines = LinesOf(*w, c.Number);
    ASSERT_GT(lines.size(), static_cast<size_t>(c.EmptyLines + 1));
    EXPECT_EQ(lines[0], c.Heading);
    for (int i = 1; i <= c.EmptyLines; ++i) EXPECT_EQ(lines[i], "");
    EXPECT_NE(lines[c.EmptyLines + 1], "");
    std::string described;
    for (size_t i = 0; i < lines.size(); ++i) described += (i ? "\r\n" : "") + lines[i];
    EXPECT_EQ(Row(c.Number, "Update_Description"), described);
  }
}

TEST_F(ContentUpdatesFrom339Test, Updates345To348CleanCategoriesMarkTheCatalogueAndCopyOrders) {
  ShipContent();
  const std::string p = std::to_string(AnyPerson());
  InsertRows("Gen_Inventory_Category (category_name)", {"'Unused 345'", "'Used 345'"});
  Item("80345", ", Category", ", 'Used 345'");
  Exec("delete from Gen_Book_Award where Book_ID = 137");
  Exec("insert into Gen_Book_Award (Book_ID, Item_Number, Expiration) values (137, '34726', '2030-12-31')");
  for (int run = 0; run < 2; ++run) {
    TFormUpdates* w = RunOnly({345});
    ASSERT_NE(w, nullptr);
    ExpectSucceeded(345);
    EXPECT_EQ(w->BookIDList(), "(138,139,237,135,901,902,903)");
    EXPECT_EQ(LinesStartingWith(*w, "[] IMPORTANT ToDo for YOU: "), 2);
  }
  EXPECT_EQ(Rows("select category_name from Gen_Inventory_Category where category_name like '%345' order by "
                 "category_name"),
            "Used 345");
  EXPECT_EQ(Rows("select Item_Number, Award_Name, Effective, Expiration from Gen_Book_Award where Book_ID = 137 order "
                 "by Item_Number"),
            "34726,,," + Date(2019, 6, 30) + "|34727,T&T: Agents of Grace Essentials Certificate," + Date(2019, 7, 1) +
                "," + Date(2030, 12, 31));

  // 347: the shipped rows are marked, and the merge carries the mark.
  AddShippedRows(RavirDatabaseName, "temp_Inventory", {{{"Item_Number", "80347"}, {"Description", "Shipped 347"}}});
  Exec("delete from Gen_Book where Book_ID = 237");
  Exec("insert into Gen_Book (Book_ID, Book_Name, ClubOrder_BookOrder) values (237, 'B237', 1)");
  TFormUpdates* w = RunOnly({347});
  ASSERT_NE(w, nullptr);
  ExpectSucceeded(347);
  EXPECT_EQ(Value("select Update_Required from temp_Inventory where Item_Number = '80347'"), "True");
  EXPECT_EQ(Value("select Update_Required from Inventory where Item_Number = '80347'"), "True");
  EXPECT_EQ(Value("select ClubOrder_BookOrder from Gen_Book where Book_ID = 237"), "120");

  // 348: the orders of books 138 and 157 reach the members' sections.
  Exec("delete from Gen_Section where Section_ID = 93480");
  Exec("insert into Gen_Section (Section_ID, Book_ID, Unit_Order, Section_Order, Section_Name) values (93480, 138, 5, "
       "6, 'S')");
  Exec("insert into Section (Person_ID, Book_ID, Section_ID, Unit_Order, Section_Order) values (" + p +
       ", 138, 93480, 1, 1)");
  w = RunOnly({348});
  ASSERT_NE(w, nullptr);
  ExpectSucceeded(348);
  EXPECT_EQ(w->BookIDList(), "(138,157,920)");
  EXPECT_EQ(Rows("select Unit_Order, Section_Order from Section where Section_ID = 93480"), "5,6");
}

}  // namespace
}  // namespace kstest::foundation
