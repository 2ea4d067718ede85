// The content updates 321 to 331, each run through the runner over a copy
// of the starting folder (or one of the older structure) with the shipped
// tables the test makes.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "engine/access/database.h"
#include "engine/access/fielddefs.h"
#include "engine/access/table.h"
#include "platform/data/fields.h"
#include "app/updates/content_update_sql.h"
#include "platform/runtime/datetime.h"
#include "platform/runtime/formatsettings.h"
#include "tests/app/updates/older_series.h"
#include "tests/app/updates/shipped_tables.h"
#include "tests/app/updates/updates_fixture.h"

namespace kstest::foundation {
namespace {

using namespace ks;

// Text without the line that begins with Start.
std::string Without(std::string Text, const std::string& Start) {
  const size_t at = Text.find("\n" + Start);
  if (at != std::string::npos) Text.erase(at + 1, Text.find('\n', at + 1) - at);
  return Text;
}

class ContentUpdatesTest : public UpdatesTest {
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
  // Every shipped table, empty but for one curriculum book.
  void ShipContent() {
    for (const char* target : kShippedTargets) MakeShippedTable(RavirDatabaseName, std::string("temp_") + target, target);
    AddShippedRows(RavirDatabaseName, "temp_Gen_Book",
                   {{{"Book_ID", 145}, {"Book_Name", "Grace in Action"}, {"ClubOrder_BookOrder", 301},
                     {"Base_Club", "Truth & Training"}, {"Book_Order", 1}, {"Required", "Yes"},
                     {"IsEntranceBooklet", false}, {"IsBibleReading", false}, {"CountsInAccumAward", true}}});
    AddShippedRows(RavirDatabaseName, "temp_Gen_Section",
                   {{{"Section_ID", 99301}, {"Book_ID", 145}, {"Unit_Order", 8}, {"Section_Order", 1},
                     {"Section_Name", "Shipped"}, {"Required", "No"}, {"Counts_In_Accum_Award", false}}});
  }
  void OlderStructure() {
    DM1()->CloseAllDataSets();
    MakeOlderSeriesStructure(RavirDatabaseName);
    AllSucceeded();
  }
  // Runs the series with only Numbers still to run.
  TFormUpdates* RunOnly(const std::vector<int>& Numbers) {
    Pending(Numbers);
    return RunSeries();
  }
  bool Succeeded(int Number) { return Row(Number, "Update_Success") == "True"; }
  // The update's lines from its heading to "Done. ".
  static std::vector<std::string> LinesOf(const TFormUpdates& W, int Number) {
    const std::vector<std::string>& log = W.Log();
    auto from = std::find(log.begin(), log.end(), "Update " + std::to_string(Number) + ": ");
    auto to = std::find(from, log.end(), "Done. ");
    return {from, to};
  }
  bool HasLine(const TFormUpdates& W, const std::string& Line) {
    return std::find(W.Log().begin(), W.Log().end(), Line) != W.Log().end();
  }
  void Item(const std::string& Number, const std::string& Columns = "", const std::string& Values = "") {
    Exec("insert into Inventory (Item_Number, Description" + Columns + ") values ('" + Number + "', 'Item " + Number +
         "'" + Values + ")");
  }
};

TEST_F(ContentUpdatesTest, TheSeriesOverAnOlderFolderLeavesTheNewStructure) {
  ShipContent();
  OlderStructure();
  const std::string longText(250, 'd');
  Item("90001", ", Qty_InStock, Detailed_Description", ", 7, '" + longText + "'");
  Exec("delete from Update_History where Update_ID <= 331");
  TFormUpdates* w = RunSeries();
  ASSERT_NE(w, nullptr);
  for (int n = 321; n <= 331; ++n) EXPECT_TRUE(Succeeded(n)) << n << ": " << Row(n, "Update_Error");

  ksdb::TKSDBDatabase fresh(nullptr);
  fresh.SetDatabaseName("NewFolder");
  fresh.SetDirectory(StartingDataFolder());
  fresh.Open();
  for (const char* table : {"Inventory", "Gen_Section", "Gen_Section_Group_Award", "Gen_Accum_Section_Award", "Gen_Book",
                            "Book", "Gen_Book_Translation"}) {
    std::string expected = TableShapeOf("NewFolder", table);
    if (std::string(table) == "Inventory") {
      // What updates after 331 change: 337 adds Update_Required and widens
      // Internal_Use to 100.
      expected = Without(expected, "Update_Required:");
      const size_t at = expected.find("Internal_Use:");
      expected.replace(expected.find(":100", at), 4, ":30");
    }
    EXPECT_EQ(TableShapeOf(RavirDatabaseName, table), expected) << table;
  }
  fresh.Close();
  EXPECT_EQ(Rows("select qty_in_stock, Detailed_Description from Inventory where Item_Number = '90001'"),
            "7," + longText);
}


// Every row of the tables the series touches, the Modified and
// Modified_By stamps aside.
std::string Snapshot(ContentUpdatesTest&) {
  return RowsSnapshot({"Inventory", "Inventory_Photo", "Gen_Club_Year", "Gen_Book", "Gen_Section", "Gen_Book_Translation",
        "Gen_Book_Club", "Gen_Book_Award", "Gen_Section_Group", "Gen_Section_Group_Award", "Gen_Accum_Section_Award",
        "Gen_Accum_Book_Award", "Book", "Section", "Error_Log", "Gen_Leadership_Role", "Import_Mapping",
        "Club_Checkout", "Person", "Fee", "SystemTable", "Award", "Kiosk"});
}

TEST_F(ContentUpdatesTest, EachBodyRunTwiceChangesNothingTheSecondTime) {
  ShipContent();
  for (int n = 321; n <= 331; ++n) {
    SCOPED_TRACE(n);
    RunOnly({n});
    ASSERT_TRUE(Succeeded(n)) << Row(n, "Update_Error");
    const std::string first = Snapshot(*this);
    RunOnly({n});
    ASSERT_TRUE(Succeeded(n)) << Row(n, "Update_Error");
    const std::string second = Snapshot(*this);
    // The first line that differs, for a readable failure.
    size_t at = 0;
    while (at < first.size() && at < second.size() && first[at] == second[at]) ++at;
    const size_t from = first.rfind('\n', at) == std::string::npos ? 0 : first.rfind('\n', at) + 1;
    EXPECT_EQ(second.substr(from, 300), first.substr(from, 300));
  }
}

TEST_F(ContentUpdatesTest, AnInterruptedUpdate330CompletesAtTheNextStart) {
  ShipContent();
  OlderStructure();
  Exec("drop table temp_Inventory");
  const std::string missing =
      "The shipped content table temp_Inventory is missing. This update needs the maker's content files.";
  ui().Expect(Box::Error(missing));
  TFormUpdates* w = RunOnly({330});
  ASSERT_NE(w, nullptr);
  EXPECT_TRUE(HasLine(*w, "ERROR during processing of Update 330: " + missing));
  EXPECT_FALSE(Succeeded(330));
  // The structure step ran before the merge.
  EXPECT_NO_THROW(Value("select photo_id, qty_in_stock, is_on_order from Inventory"));

  MakeShippedTable(RavirDatabaseName, "temp_Inventory", "Inventory");
  RunSeries();
  EXPECT_TRUE(Succeeded(330)) << Row(330, "Update_Error");
  EXPECT_EQ(Count("Inventory where Item_Number like 'MV%' or Item_Number = ''"), 0);
}

TEST_F(ContentUpdatesTest, Update321CreatesTheKioskTableOnlyWhenMissing) {
  Exec("drop table Kiosk");
  TFormUpdates* w = RunOnly({321});
  ASSERT_NE(w, nullptr);
  EXPECT_TRUE(Succeeded(321));
  EXPECT_EQ(Count("Kiosk"), 0);
  const std::vector<std::string> lines = LinesOf(*w, 321);
  ASSERT_GE(lines.size(), 3u);
  EXPECT_EQ(lines[2], "Fixes: ");
  std::string described;
  for (size_t i = 0; i < lines.size(); ++i) described += (i ? "\r\n" : "") + lines[i];
  EXPECT_EQ(Row(321, "Update_Description"), described);
  EXPECT_EQ(lines.back(), " ");
}

TEST_F(ContentUpdatesTest, Update322DeletesOnlyDiscontinuedItemsThatNothingNames) {
  ShipContent();
  const int32_t person = std::stoi(Value("select min(Person_ID) from Person"));
  const std::string p = std::to_string(person);
  struct TCase {
    const char* Name;
    std::string Reference;  // the statement that names item 80001; empty: nothing does
  };
  const TCase cases[] = {
      {"nothing", ""},
      {"member award", "insert into Award (Person_ID, Award_Name, Item_Number) values (" + p + ", 'A', '80001')"},
      {"member book", "insert into Book (Person_ID, Book_ID, Book_Name, Person_Status, Item_Number) values (" + p +
                          ", 9901, 'B', 'Active', '80001')"},
      {"fee", "insert into Fee (Person_ID, Fee_Description, Item_Number) values (" + p + ", 'F', '80001')"},
      {"accumulated book award",
       "insert into Gen_Accum_Book_Award (Books_Completed, Base_Club, Item_Number) values (9, 'Trek', '80001')"},
      {"book award", "insert into Gen_Book_Award (Book_ID, Item_Number) values (9901, '80001')"},
      {"translation", "insert into Gen_Book_Translation (Book_ID, Translation, Item_Number) values (9901, 'X', '80001')"},
      {"section award 1", "insert into Gen_Section (Section_ID, Book_ID, Award_1_Item_Number) values (99001, 9901, '80001')"},
      {"section award 2", "insert into Gen_Section (Section_ID, Book_ID, Award_2_Item_Number) values (99001, 9901, '80001')"},
      {"group award", "insert into Gen_Section_Group_Award (Book_ID, Award_Set, Group_Name, Item_Number) values (9901, "
                      "'S', 'G', '80001')"},
  };
  Exec("delete from Gen_Club_Year where Club_Year = '2016-2017'");
  const std::string nextOrder = std::to_string(std::stoi(Value("select max(Logical_Order) from Gen_Club_Year")) + 1);
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    Exec("delete from Inventory where Item_Number in ('80001', '')");
    Exec("delete from Inventory_Photo where Item_Number = '80001'");
    Item("80001", ", Status, In_Use, Is_Book, Is_Award, qty_in_stock", ", 'Discontinued', False, False, False, 0");
    Exec("insert into Inventory_Photo (Item_Number) values ('80001')");
    Item("", "", "");
    Item("80002", ", Is_Book, Sell_Price", ", True, 0.50");
    if (!c.Reference.empty()) Exec(c.Reference);
    TFormUpdates* w = RunOnly({322});
    ASSERT_NE(w, nullptr);
    ASSERT_TRUE(Succeeded(322)) << Row(322, "Update_Error");
    const std::string heading =
        "The following 1 items are being deleted from Inventory because they are: Discontinued, not In_Use, have a "
        "zero Qty_in_Stock and are not being used to reference any Award, Book or Fee...";
    const bool named = !c.Reference.empty();
    EXPECT_EQ(HasLine(*w, heading), !named);
    EXPECT_EQ(HasLine(*w, "  80001 Item 80001"), !named);
    EXPECT_EQ(Count("Inventory where Item_Number = '80001'"), named ? 1 : 0);
    EXPECT_EQ(Count("Inventory_Photo where Item_Number = '80001'"), named ? 1 : 0);
    EXPECT_EQ(Count("Inventory where Item_Number = ''"), 0);
    EXPECT_EQ(Money("select Sell_Price from Inventory where Item_Number = '80002'"), Currency());
    const std::vector<std::string> lines = LinesOf(*w, 322);
    ASSERT_GE(lines.size(), 2u);
    EXPECT_EQ(lines[lines.size() - 2], "Inventory updating is complete.");
    if (named) {
      // Removed again for the next case.
      for (const char* t : {"Award", "Book", "Fee", "Gen_Accum_Book_Award", "Gen_Book_Award", "Gen_Book_Translation",
                            "Gen_Section", "Gen_Section_Group_Award"})
        Exec(std::string("delete from ") + t + " where " +
             (std::string(t) == "Gen_Section" ? "Award_1_Item_Number = '80001' or Award_2_Item_Number = '80001'"
                                              : "Item_Number = '80001'"));
    }
    Exec("delete from Inventory where Item_Number = '80002'");
  }
  // Added by the first case only.
  EXPECT_EQ(Rows("select Logical_Order, Meeting_Interval from Gen_Club_Year where Club_Year = '2016-2017'"),
            nextOrder + ",7");
}

TEST_F(ContentUpdatesTest, Update324AddsMissingMappingsAndKeepsCheckedOutGroups) {
  ShipContent();
  Exec("insert into temp_Import_Mapping (KSdb_Field_Name, Data_Type, Note) select KSdb_Field_Name, Data_Type, 'shipped' "
       "from Import_Mapping");
  Exec("insert into temp_Import_Mapping (KSdb_Field_Name, Data_Type, Field_Size) values ('Emergency2Contact_Name', "
       "'String', 40)");
  Exec("insert into Import_Mapping (KSdb_Field_Name) values ('emergency2contact_name')");
  const int before = Count("Import_Mapping");
  const std::string kept = Rows("select KSdb_Field_Name, Note from Import_Mapping");
  Item("80003", ", For_Dues, Cost, Sell_Price", ", True, 5, 7");
  Exec("delete from Club_Checkout");
  for (const char* key : {"0", "NULL", "4"})
    Exec(std::string("insert into Club_Checkout (SecondaryDb_Name, IsSelected, IsCheckedOut, Checkout_Key) values "
                     "('Copy ") + key + "', False, True, " + key + ")");
  for (bool primary : {true, false}) {
    SCOPED_TRACE(primary);
    SetIsPrimaryDatabase(primary);
    // The copy with key 4 is still out.
    if (primary) ui().Expect(Box::Information("Important Notice: \n\nA Secondary copy").Prefix());
    ASSERT_NE(RunOnly({324}), nullptr);
    ASSERT_TRUE(Succeeded(324)) << Row(324, "Update_Error");
    EXPECT_EQ(Count("Import_Mapping"), before + 1);
    EXPECT_EQ(Count("Import_Mapping where KSdb_Field_Name = 'Emergency2Contact_Name'"), 1);
    EXPECT_EQ(Rows("select KSdb_Field_Name, Note from Import_Mapping").substr(0, kept.size()), kept);
    EXPECT_EQ(Money("select Cost from Inventory where Item_Number = '80003'"), Currency());
    EXPECT_EQ(Money("select Sell_Price from Inventory where Item_Number = '80003'"), Currency());
    EXPECT_EQ(Rows("select Checkout_Key from Club_Checkout"), "4");
    for (const char* key : {"0", "NULL"})
      Exec(std::string("insert into Club_Checkout (SecondaryDb_Name, IsSelected, IsCheckedOut, Checkout_Key) values "
                       "('Copy ") + key + "', False, True, " + key + ")");
  }
}

TEST_F(ContentUpdatesTest, Update327RecountsPhotosAndFillsFeeCategories) {
  const int32_t a = std::stoi(Value("select min(Person_ID) from Person"));
  const int32_t b = std::stoi(Value("select max(Person_ID) from Person"));
  ASSERT_NE(a, b);
  Exec("delete from Photo");
  for (int i = 0; i < 3; ++i) Exec("insert into Photo (Person_ID) values (" + std::to_string(a) + ")");
  Exec("update Person set Photos = 9");
  Item("80004", ", Expense_Category", ", 'Supplies'");
  Item("80005", ", Expense_Category", ", ''");
  const std::string p = std::to_string(a);
  for (const char* item : {"80004", "80005", "89999"})
    Exec("insert into Fee (Person_ID, Fee_Description, Item_Number, Expense_Category) values (" + p + ", 'F" + item +
         "', '" + item + "', '')");
  Exec("insert into Gen_Section_Group_Award (Book_ID, Award_Set, Group_Name, Item_Number) values (9902, 'S', "
       "'Philippians 2:12-18', 'I1')");
  Exec("insert into Gen_Section_Group_Award (Book_ID, Award_Set, Group_Name, Item_Number) values (9902, 'S', "
       "'Phil 2:12-18', 'I1')");
  Exec("insert into Gen_Section_Group_Award (Book_ID, Award_Set, Group_Name, Item_Number) values (9902, 'S', "
       "'Philippians 2:12-18', 'I2')");
  TFormUpdates* w = RunOnly({327});
  ASSERT_NE(w, nullptr);
  ASSERT_TRUE(Succeeded(327)) << Row(327, "Update_Error");
  EXPECT_TRUE(HasLine(*w, "   The photo count has been redervied for all members."));
  EXPECT_EQ(Value("select Photos from Person where Person_ID = " + p), "3");
  EXPECT_EQ(Value("select Photos from Person where Person_ID = " + std::to_string(b)), "0");
  EXPECT_EQ(Rows("select Item_Number, Expense_Category from Fee where Fee_Description like 'F8%' order by "
                 "Item_Number"),
            "80004,Supplies|80005,|89999,");
  EXPECT_EQ(Rows("select Group_Name, Item_Number from Gen_Section_Group_Award where Book_ID = 9902 order by "
                 "Item_Number"),
            "Phil 2:12-18,I1|Phil 2:12-18,I2");
  const std::vector<std::string> lines = LinesOf(*w, 327);
  EXPECT_EQ(lines.back(), "");
}

TEST_F(ContentUpdatesTest, Update330OverANewFolderRenumbersOnlyOntoFreeNumbers) {
  ShipContent();
  const std::string before = TableShapeOf(RavirDatabaseName, "Inventory");
  Item("34163", ", Is_Book", ", False");
  Item("34139");
  Item("34138");
  Item("78828");
  Item("78825");
  Item("MV-Other");
  Item(" 94441");
  Item("99004", ", Category", ", 'Trek'");
  TFormUpdates* w = RunOnly({330});
  ASSERT_NE(w, nullptr);
  ASSERT_TRUE(Succeeded(330)) << Row(330, "Update_Error");
  EXPECT_EQ(TableShapeOf(RavirDatabaseName, "Inventory"), before);
  // The cheap-book rule that follows takes the price of 0.39 to 0.
  EXPECT_EQ(Money("select Sell_Price from Inventory where Item_Number = '34162'"), Currency());
  EXPECT_EQ(Money("select Cost from Inventory where Item_Number = '34162'"), Currency::FromScaled(3900));
  EXPECT_EQ(Money("select Multipack_Cost from Inventory where Item_Number = '34162'"), Currency::FromScaled(89900));
  EXPECT_EQ(Rows("select Multipack_Item_Number, Multipack_Description, Multipack_Qty, Unit, Pkg_Qty, Is_Book, "
                 "Multipack_Available, Multipack_Ordering from Inventory where Item_Number = '34162'"),
            "34163,T&T Ultimate Adventure Start Zone ESV,25,EA,1,True,True,True");
  EXPECT_EQ(Count("Inventory where Item_Number = '34163'"), 0);
  EXPECT_EQ(Count("Inventory where Item_Number in ('34139', '34138', '78828', '78825')"), 4);
  EXPECT_TRUE(HasLine(*w, "... Inventory item 34139 was not renumbered to 34138 because item 34138 already exists."));
  EXPECT_TRUE(HasLine(*w, "... Inventory item 78828 was not renumbered to 78825 because item 78825 already exists."));
  EXPECT_EQ(Count("Inventory where Item_Number like 'MV%' or Item_Number = '' or Item_Number = ' 94441'"), 0);
  EXPECT_EQ(Count("Inventory where Item_Number = '94441'"), 1);
  EXPECT_EQ(Rows("select Is_Uniform, Fee_Category, Category from Inventory where Item_Number = '99004'"),
            "True,Uniform,Apparel");
  EXPECT_EQ(Count("Gen_Club_Year where Club_Year = '2017-2018'"), 1);
}

TEST_F(ContentUpdatesTest, Update331RenamesGroupsAndDeletesUnnamedGroups) {
  ShipContent();
  struct TCase {
    int Book;
    const char* Old;
    const char* New;
  };
  const TCase renames[] = {
      {9903, "AppleSeed Trail", "Trail"},           {9903, "Rank Section", "Rank"},
      {210, "Green Jewel 2", "Green Jewel 2 - Missions"}, {225, "Red Jewel 2", "Red Jewel 2 - Missions"},
      {9903, "Green Jewel 2", "Green Jewel 2"},      {9903, "UC 2 Gold 4", "Gold 4"},
      {9903, "Gold Memory Packet Group 3", "Group 3"}, {710, "Anything", "Memory Work"},
      {9904, "Psalm 23", "Memory Work"},
  };
  for (const TCase& c : renames)
    Exec("insert into Gen_Section_Group_Award (Book_ID, Award_Set, Group_Name, Item_Number) values (" +
         std::to_string(c.Book) + ", 'S', '" + c.Old + "', 'R1')");
  // Renamed onto a key that is there: the old row goes.
  Exec("insert into Gen_Section_Group_Award (Book_ID, Award_Set, Group_Name, Item_Number) values (9905, 'S', "
       "'Rank Section', 'R1')");
  Exec("insert into Gen_Section_Group_Award (Book_ID, Award_Set, Group_Name, Item_Number) values (9905, 'S', 'Rank', "
       "'R1')");
  for (const char* g : {"Kept By Section", "Kept By Award", "Orphan", ""})
    Exec(std::string("insert into Gen_Section_Group (Group_Name) values ('") + g + "')");
  Exec("insert into Gen_Section (Section_ID, Book_ID, Group_Name) values (99101, 9903, 'Kept By Section')");
  Exec("insert into Gen_Section (Section_ID, Book_ID, Group_Name) values (99102, 9903, '')");
  // A section without a group: its null keeps no group alive.
  Exec("insert into Gen_Section (Section_ID, Book_ID) values (99103, 9903)");
  Exec("insert into Gen_Section_Group_Award (Book_ID, Award_Set, Group_Name, Item_Number) values (9906, 'S', "
       "'Kept By Award', 'R1')");
  TFormUpdates* w = RunOnly({331});
  ASSERT_NE(w, nullptr);
  ASSERT_TRUE(Succeeded(331)) << Row(331, "Update_Error");
  EXPECT_EQ(w->BookIDList(), "(141,145,146,169,203,360,361,805,806,807,808)");
  for (const TCase& c : renames) {
    EXPECT_EQ(Count("Gen_Section_Group_Award where Book_ID = " + std::to_string(c.Book) + " and Group_Name = '" + c.New +
                    "'"),
              1)
        << c.Old;
  }
  EXPECT_EQ(Rows("select Group_Name from Gen_Section_Group_Award where Book_ID = 9905"), "Rank");
  EXPECT_EQ(Count("Gen_Section_Group where Group_Name in ('Kept By Section', 'Kept By Award')"), 2);
  EXPECT_EQ(Count("Gen_Section_Group where Group_Name in ('Orphan', '')"), 0);
  EXPECT_EQ(LinesOf(*w, 331)[LinesOf(*w, 331).size() - 2], "Curriculum updating is complete.");
}

TEST_F(ContentUpdatesTest, Update331OverAnOlderFolderAddsTheAwardSetColumns) {
  ShipContent();
  OlderStructure();
  Exec("insert into Gen_Accum_Section_Award (Book_ID, Section_Count, Item_Number) values (145, 4, 'E4')");
  ASSERT_NE(RunOnly({331}), nullptr);
  ASSERT_TRUE(Succeeded(331)) << Row(331, "Update_Error");
  EXPECT_EQ(Count("Gen_Section where Counts_In_Accum_Award = False"), Count("Gen_Section"));
  EXPECT_EQ(Rows("select Award_Set from Gen_Accum_Section_Award where Book_ID = 145"), "Emblems");
  Exec("insert into Gen_Accum_Section_Award (Book_ID, Section_Count, Award_Set, Item_Number) values (145, 4, 'UC1 "
       "Emblems', 'E5')");
  EXPECT_EQ(Count("Gen_Accum_Section_Award where Book_ID = 145 and Section_Count = 4"), 2);
}

TEST_F(ContentUpdatesTest, Update331FailsWithoutTheGroupAwardTable) {
  ShipContent();
  DM1()->CloseAllDataSets();
  Exec("drop table Gen_Section_Group_Award");
  ReplaceUpdateBodies(RecordingBodies());
  auto* w = MakeForm<TFormUpdates>(Application);
  EXPECT_ANY_THROW(w->RunUpdate331());
  EXPECT_EQ(w->BookIDList(), "") << "it stopped before the imports";
}


TEST_F(ContentUpdatesTest, Update323RenamesBooksAndSectionsAndAddsWhatIsMissing) {
  // The eighteen member sections and their new names.
  const std::pair<int, const char*> sections[] = {
      {2618, "Red Jewel 1:1 Bring Friend"},     {2704, "Green Jewel 2:1 Missions"},  {2643, "Green Jewel 2:2 Missions"},
      {2705, "Green Jewel 2:3 Missions"},       {2706, "Green Jewel 2:4 Missions"},  {2649, "Green Jewel 4:2 Obey Chart"},
      {2708, "Green Jewel 4:3 Obey Chart"},     {2996, "Red Jewel 1:1 Bring Friend"}, {3000, "Red Jewel 2:1 Missions"},
      {3001, "Red Jewel 2:2 Missions"},         {3002, "Red Jewel 2:3 Missions"},    {3003, "Red Jewel 2:4 Missions"},
      {3049, "Green Jewel 4:3 Attitude Chart"}, {3590, "Red Jewel 1:1 Bring Friend"}, {3635, "Green Jewel 2:1 Missions"},
      {3608, "Green Jewel 2:2 Missions"},       {3612, "Green Jewel 4:1 My Life"},   {3613, "Green Jewel 4:1 Activity"},
  };
  for (bool older : {false, true}) {
    SCOPED_TRACE(older ? "older folder" : "new folder");
    ShipContent();
    // The older structure over the first run's result.
    if (older) OlderStructure();
    AddShippedRows(RavirDatabaseName, "temp_Gen_Book",
                   {{{"Book_ID", 9950}, {"Book_Name", "Entrance"}, {"ClubOrder_BookOrder", 302},
                     {"IsEntranceBooklet", true}}});
    AddShippedRows(RavirDatabaseName, "temp_Gen_Book_Translation",
                   {{{"Book_ID", 9950}, {"Translation", "KJV"}, {"Item_Number", "80010"}, {"In_Use", true}}});
    Exec("delete from Inventory where Item_Number = '80010'");
    Item("80010", ", Sell_Price", ", 2");
    Exec("delete from Book where Book_ID in (740, 741)");
    Exec("delete from Section where Book_ID = 9901");
    const std::string p = Value("select min(Person_ID) from Person");
    for (int book : {740, 741})
      Exec("insert into Book (Person_ID, Book_ID, Book_Name, Person_Status) values (" + p + ", " +
           std::to_string(book) + ", 'Old', 'Active')");
    for (const auto& [id, name] : sections)
      Exec("insert into Section (Person_ID, Book_ID, Section_ID, Section_Name) values (" + p + ", 9901, " +
           std::to_string(id) + ", 'Old')");
    Exec("delete from Gen_Accum_Book_Award where Item_Number in ('57621', '79572')");
    Exec("insert into Gen_Accum_Book_Award (Books_Completed, Base_Club, Item_Number, Award_Name) values (3, 'Trek', "
         "'57621', 'Ours')");
    Exec("insert into Gen_Accum_Book_Award (Books_Completed, Base_Club, Item_Number) values (8, 'Trek', '79572')");
    Exec("delete from Gen_Book_Translation where Book_ID = 10");
    Exec("insert into Gen_Book_Translation (Book_ID, Translation, Item_Number, In_Use) values (10, 'KJV', '80011', "
         "True)");
    Exec("delete from Gen_Leadership_Role where Leadership_Role = 'Ravir Ministry Director'");
    Exec("delete from Error_Log");
    Exec("insert into Error_Log (Error_Timestamp, Error_Description) values ('2015-12-31 23:00', 'old')");
    Exec("insert into Error_Log (Error_Timestamp, Error_Description) values ('2016-01-01 08:00', 'kept')");

    TFormUpdates* w = RunOnly({323});
    ASSERT_NE(w, nullptr);
    ASSERT_TRUE(Succeeded(323)) << Row(323, "Update_Error");
    EXPECT_EQ(w->BookIDList(), "(145,9950)");
    EXPECT_FALSE(ColumnShapeOf("Gen_Book_Translation", "Item_Number").Required);
    EXPECT_EQ(Rows("select Book_Name from Book where Book_ID in (740, 741) order by Book_Name"),
              "Roots of Faith - Part 1|Roots of Faith - Part 2");
    for (const auto& [id, name] : sections)
      EXPECT_EQ(Value("select Section_Name from Section where Section_ID = " + std::to_string(id)), name) << id;
    EXPECT_EQ(Rows("select Base_Club, Award_Name from Gen_Accum_Book_Award where Item_Number = '57621' and "
                   "Books_Completed = 3 order by Base_Club"),
              "JV,Third Book Award|Journey,Third Book Award|Trek,Ours|Truth & Training,Third Book Award");
    EXPECT_EQ(Value("select Effective from Gen_Accum_Book_Award where Item_Number = '79572'"),
              DateToStr(EncodeDate(2010, 7, 1)));
    EXPECT_EQ(Money("select Sell_Price from Inventory where Item_Number = '80010'"), Currency());
    EXPECT_EQ(Value("select In_Use from Gen_Book_Translation where Book_ID = 10"), "False");
    EXPECT_EQ(Count("Gen_Leadership_Role where Leadership_Role = 'Ravir Ministry Director'"), 1);
    if (older)
      EXPECT_EQ(Value("select Code from Gen_Leadership_Role where Leadership_Role = 'Ravir Ministry Director'"), "001");
    EXPECT_EQ(Rows("select Error_Description from Error_Log"), "kept");
  }
}

TEST_F(ContentUpdatesTest, Update325FillsBlankCategoriesAndGivesMembersTheBonusSections) {
  struct TCase {
    const char* Flags;  // Is_Book, Is_Uniform
    const char* Before;  // Expense_Category, Fee_Category as SQL values
    const char* After;
  };
  const TCase cases[] = {
      {"True, False", "NULL, ''", "Designated,Book"},   {"False, True", "'', NULL", "Designated,"},
      {"False, False", "NULL, NULL", "General,"},       {"True, False", "'Ours', 'Mine'", "Ours,Mine"},
      {"False, False", "'Ours', ''", "Ours,"},
  };
  int n = 0;
  for (const TCase& c : cases)
    Item("8100" + std::to_string(n++), ", Is_Book, Is_Uniform, Expense_Category, Fee_Category",
         std::string(", ") + c.Flags + ", " + c.Before);
  ShipContent();
  AddShippedRows(RavirDatabaseName, "temp_Gen_Section",
                 {{{"Section_ID", 99201}, {"Book_ID", 145}, {"Unit_Order", 9}, {"Section_Order", 1},
                   {"Section_Name", "Bonus 1"}, {"Required", "No"}},
                  {{"Section_ID", 99202}, {"Book_ID", 145}, {"Unit_Order", 9}, {"Section_Order", 2},
                   {"Section_Name", "Bonus 2"}, {"Required", "No"}}});
  Exec("delete from Gen_Section where Section_ID = 3765");
  const std::string a = Value("select min(Person_ID) from Person");
  const std::string b = Value("select max(Person_ID) from Person");
  for (const std::string& p : {a, b})
    Exec("insert into Book (Person_ID, Book_ID, Book_Name, Person_Status) values (" + p + ", 145, 'Grace', '" +
         (p == a ? "Archived" : "Active") + "')");
  // Member b already has both, one completed under an old order and name.
  Exec("insert into Section (Person_ID, Book_ID, Section_ID, Section_Name, Unit_Order, Completed) values (" + b +
       ", 145, 99201, 'Old', 1, 'Yes')");
  Exec("insert into Section (Person_ID, Book_ID, Section_ID, Section_Name) values (" + b + ", 145, 99202, 'Bonus 2')");
  Exec("insert into Section (Person_ID, Book_ID, Section_ID, Section_Name) values (" + b + ", 121, 3765, 'Old')");
  const int otherSections = Count("Section where Book_ID = 145 and Section_ID not in (99201, 99202)");

  ASSERT_NE(RunOnly({325}), nullptr);
  ASSERT_TRUE(Succeeded(325)) << Row(325, "Update_Error");
  n = 0;
  for (const TCase& c : cases) {
    EXPECT_EQ(Rows("select Expense_Category, Fee_Category from Inventory where Item_Number = '8100" +
                   std::to_string(n++) + "'"),
              c.After)
        << c.Before;
  }
  EXPECT_EQ(Count("Gen_Section where Book_ID = 145 and Section_ID in (99201, 99202)"), 2);
  EXPECT_EQ(Count("Section where Person_ID = " + a + " and Book_ID = 145 and Section_ID in (99201, 99202)"), 2);
  EXPECT_EQ(Count("Section where Person_ID = " + b + " and Book_ID = 145 and Section_ID in (99201, 99202)"), 2);
  EXPECT_EQ(Rows("select Unit_Order, Section_Order, Section_Name, Completed from Section where Person_ID = " + b +
                 " and Section_ID = 99201"),
            "9,1,Bonus 1,Yes");
  EXPECT_EQ(Value("select Section_Name from Section where Section_ID = 3765"), "Discovery 5:7 Bring a Friend");
  EXPECT_GE(Count("Section where Book_ID = 145 and Section_ID not in (99201, 99202)"), otherSections);
}

TEST_F(ContentUpdatesTest, Updates326To329) {
  Exec("delete from SystemTable where PhysicalTableName = 'Gen_Accum_Section_Award'");
  for (int run = 0; run < 2; ++run) {
    ASSERT_NE(RunOnly({326}), nullptr);
    EXPECT_EQ(Rows("select DisplayName, IncludeInPurge from SystemTable where PhysicalTableName = "
                   "'Gen_Accum_Section_Award'"),
              "Generic Accum Section Award,False");
  }
  const std::string before = Snapshot(*this);
  for (int n : {328, 329}) {
    TFormUpdates* w = RunOnly({n});
    ASSERT_NE(w, nullptr);
    EXPECT_TRUE(Succeeded(n));
    const std::vector<std::string> lines = LinesOf(*w, n);
    EXPECT_EQ(lines.back(), "") << "no blank-holding line";
    std::string described;
    for (size_t i = 0; i < lines.size(); ++i) described += (i ? "\r\n" : "") + lines[i];
    EXPECT_EQ(Row(n, "Update_Description"), described);
  }
  EXPECT_EQ(Snapshot(*this), before);
}

}  // namespace
}  // namespace kstest::foundation
