// The catalogue merge: existing and new items, the cost rule, descriptions
// carried into the order lines, the retired item numbers, the failures of
// one row and of the whole merge, the pictures, the after-loop fixes, a
// repeated merge and the cheap-book price rule.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "app/foundation/error_log.h"
#include "tests/app/updates/shipped_tables.h"
#include "tests/app/updates/updates_fixture.h"

namespace kstest::foundation {
namespace {

using namespace ks;

Currency M(double v) { return Currency::FromDouble(v); }

class CatalogueMergeTest : public UpdatesTest {
 protected:
  void SetUp() override {
    UpdatesTest::SetUp();
    // Nothing is pending: the window runs no body and the steps are
    // called on it directly.
    ReplaceUpdateBodies(RecordingBodies());
    W = MakeForm<TFormUpdates>(Application);
    Exec("delete from Inventory where Item_Number like 'Z%' or Item_Number like 'z%' or Item_Number in ('95004', "
         "'95005', '82368', '82369', '55263', '55264')");
    Exec("delete from Inventory_Photo");
    MakeShippedTable(RavirDatabaseName, "temp_Inventory_Photo", "Inventory_Photo");
  }

  // A catalogue row: a supply item of pack 1, stamped by the maker (150).
  static TShippedRow Item(const std::string& Number, const std::string& Description, double Cost,
                          const TShippedRow& More = {}) {
    TShippedRow row = {{"Item_Number", Number}, {"Description", Description}, {"Category", "Supplies"},
                       {"Cost", M(Cost)},       {"Sell_Price", M(Cost)},      {"Pkg_Qty", 1},
                       {"Status", "Current"},   {"Is_Book", false},           {"Is_Uniform", false},
                       {"For_Dues", false},     {"Is_Award", false},          {"In_Use", false},
                       {"Created_By", 150},     {"Modified_By", 160}};
    for (const auto& [k, v] : More) row[k] = v;
    return row;
  }
  void Catalogue(const std::vector<TShippedRow>& Rows) {
    MakeShippedTable(RavirDatabaseName, "temp_Inventory", "Inventory", Rows);
  }
  // A stored item with its own stock, order levels, stamps and notes.
  void Stored(const std::string& Number, const std::string& Description, const std::string& Cost,
              const std::string& Price, const std::string& More = "") {
    Exec("insert into Inventory (Item_Number, Description, Category, Cost, Sell_Price, Pkg_Qty, qty_in_stock, "
         "Order_Level, Order_Qty, In_Use, Is_Book, Is_Uniform, For_Dues, Fee_Category, Expense_Category, Created, "
         "Created_By, Modified, Modified_By, Notes) values ('" + Number + "', '" + Description + "', 'Supplies', " +
         Cost + ", " + Price + ", 1, 4, 2, 6, True, False, False, False, 'Other', 'Own', '2020-05-01 "
         "10:00:00', 150, '2020-05-01 10:00:00', 150, 'ours')");
    if (!More.empty()) Exec("update Inventory set " + More + " where Item_Number = '" + Number + "'");
  }
  std::string Of(const std::string& Number, const std::string& Columns) {
    return Rows("select " + Columns + " from Inventory where Item_Number = '" + Number + "'");
  }
  void Merge() { W->RunInventoryUpdatesForNewCatalog("19"); }
  std::string ClockStamp() { return Value("select Modified from Inventory where Item_Number = 'ZSTAMP'"); }

  TFormUpdates* W = nullptr;
};

TEST_F(CatalogueMergeTest, AnExistingItemTakesTheCataloguesColumnsAndKeepsTheChurchsOwn) {
  Stored("ab123", "Old text", "2.00", "3.00",
         "group_id = 7, group_item_order = 3, Multipack_Ordering = True, Dues_Club_Year = '2025-2026', Last_Ordered "
         "= '2024-02-03', Unit = 'Box'");
  Stored("ZSTAMP", "Stamp", "1.00", "1.00");
  Catalogue({Item("AB123", "New text", 2.00,
                  {{"Group_ID", 99}, {"Group_Item_Order", 98}, {"Multipack_Ordering", false}, {"In_Use", false},
                   {"For_Dues", false}, {"Dues_Club_Year", "2030-2031"}, {"Detailed_Description", "All of it"},
                   {"Category", "Awards"}, {"Unit", "Each"}, {"Pkg_Qty", 1}, {"Multipack_Available", true},
                   {"Multipack_Item_Number", "AB123M"}, {"Multipack_Description", "Ten of them"},
                   {"Multipack_Qty", 10}, {"Multipack_Cost", M(18.00)}, {"Is_Fee", true}, {"Is_Award", true},
                   {"Is_Book_Award", true}, {"Is_Donation_Award", true}, {"Obsolete", true}, {"Is_Reviewed", true},
                   {"Base_Club", "Sparks"}, {"Vendor_ID", 3}, {"Status", "Current"}, {"Internal_Use", "note"},
                   {"Update_Required", true}, {"Superseded", "Y"}, {"Superseded_By", "AB124"},
                   {"Superseded_Date", Variant::FromDateTime(EncodeDate(2019, 3, 4))}, {"Created_By", 130},
                   {"Modified_By", 120}, {"Sell_Price", M(9.00)}}),
             Item("ZSTAMP", "Stamp", 1.00)});
  const TDateTime at = UiNow();
  Merge();

  EXPECT_EQ(Count("Inventory where Upper(Item_Number) = 'AB123'"), 1);
  // Replaced: the catalogue's values (Fee_Category as the merge set it
  // for an award that is neither book, uniform nor dues).
  EXPECT_EQ(Of("ab123", "Description, Category, Detailed_Description, Unit, Pkg_Qty, Multipack_Available, "
                        "Multipack_Item_Number, Multipack_Description, Multipack_Qty, Is_Fee, Is_Award, Is_Book, "
                        "Is_Book_Award, Is_Donation_Award, Is_Uniform, Obsolete, Is_Reviewed, Base_Club, Fee_Category, "
                        "Vendor_ID, Status, Internal_Use, Update_Required, Superseded, Superseded_By"),
            "New text,Awards,All of it,Each,1,True,AB123M,Ten of them,10,True,True,False,True,True,False,True,True,"
            "Sparks,Other,3,Current,note,True,Y,AB124");
  EXPECT_EQ(Money("select Multipack_Cost from Inventory where Item_Number = 'ab123'"), M(18.00));
  EXPECT_EQ(Value("select Superseded_Date from Inventory where Item_Number = 'ab123'"),
            DateToStr(EncodeDate(2019, 3, 4)));
  // Kept: the church's own.
  EXPECT_EQ(Of("ab123", "Item_Number, group_id, group_item_order, Multipack_Ordering, In_Use, For_Dues, Dues_Club_Year, "
                        "Expense_Category, qty_in_stock, Order_Level, Order_Qty, Created_By, Notes"),
            "ab123,7,3,True,True,False,2025-2026,Own,4,2,6,150,ours");
  EXPECT_EQ(Value("select Created from Inventory where Item_Number = 'ab123'"),
            DateTimeToStr(EncodeDate(2020, 5, 1) + EncodeTime(10, 0, 0, 0)));
  EXPECT_EQ(Value("select Last_Ordered from Inventory where Item_Number = 'ab123'"),
            DateToStr(EncodeDate(2024, 2, 3)));
  // The cost is unchanged, so the price stays whatever the catalogue's.
  EXPECT_EQ(Money("select Cost from Inventory where Item_Number = 'ab123'"), M(2.00));
  EXPECT_EQ(Money("select Sell_Price from Inventory where Item_Number = 'ab123'"), M(3.00));
  EXPECT_EQ(Of("ab123", "Modified_By"), "120");
  EXPECT_EQ(Value("select Modified from Inventory where Item_Number = 'ab123'"), ClockStamp());
  EXPECT_EQ(ClockStamp(), DateTimeToStr(at));
}

TEST_F(CatalogueMergeTest, TheCostRuleLiftsAPriceBelowTheNewCostPerItemOfThePack) {
  struct Case {
    const char* Number;
    const char* StoredCost;
    const char* StoredPrice;
    double NewCost;
    int Pack;
    double CataloguePrice;
    double Cost, Price;
  };
  const std::vector<Case> cases = {
      {"ZC1", "1.00", "0.00", 2.00, 1, 2.00, 2.00, 0.00},    // a free item stays free
      {"ZC2", "1.00", "0.01", 2.00, 1, 2.00, 2.00, 0.01},    // so does a token price
      {"ZC3", "4.00", "5.00", 7.50, 1, 7.50, 7.50, 7.50},    // a pack of 1 sells at cost
      {"ZC4", "4.00", "5.00", 20.00, 10, 2.00, 20.00, 2.00},  // a pack of 10: a tenth of its cost
      {"ZC5", "4.00", "9.00", 7.50, 1, 7.50, 7.50, 9.00},    // a price above the new cost stays
      {"ZC6", "4.00", "5.00", 4.00, 1, 8.00, 4.00, 5.00},    // the cost unchanged: both stay
      {"ZC7", "4.00", "NULL", 4.00, 1, 8.00, 4.00, 0.00},    // an empty price becomes 0.00
  };
  std::vector<TShippedRow> rows;
  for (const Case& c : cases) {
    Stored(c.Number, c.Number, c.StoredCost, c.StoredPrice);
    rows.push_back(Item(c.Number, c.Number, c.NewCost, {{"Pkg_Qty", c.Pack}, {"Sell_Price", M(c.CataloguePrice)}}));
  }
  Catalogue(rows);
  Merge();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Number);
    EXPECT_EQ(Money(std::string("select Cost from Inventory where Item_Number = '") + c.Number + "'"), M(c.Cost));
    EXPECT_EQ(Money(std::string("select Sell_Price from Inventory where Item_Number = '") + c.Number + "'"),
              M(c.Price));
    EXPECT_EQ(Count(std::string("Inventory where Item_Number = '") + c.Number + "' and Sell_Price is null"), 0);
  }
}

TEST_F(CatalogueMergeTest, ANewItemTakesTheCataloguesValuesWithoutStock) {
  Exec("delete from Gen_Inventory_Category where category_name = 'Apparel'");
  Exec("insert into Gen_Book (Book_ID, Book_Name, ClubOrder_BookOrder, IsEntranceBooklet) values (9901, 'Entrance', "
       "9901, True)");
  Exec("insert into Gen_Book_Translation (Book_ID, Translation, Item_Number, In_Use) values (9901, 'English', "
       "'ZEB', True)");
  Stored("ZSTAMP", "Stamp", "1.00", "1.00");
  Catalogue({Item("ZN1", "Quarter pack", 3.00, {{"Pkg_Qty", 4}, {"Group_ID", 5}, {"Expense_Category", "Supplies"}}),
             Item("ZN2", "No pack", 3.00, {{"Pkg_Qty", 0}}),
             Item("ZEB", "Entrance booklet", 3.00, {{"Is_Book", true}}),
             Item("ZBK", "Book", 3.00, {{"Is_Book", true}}),
             Item("ZBU", "Book and uniform", 3.00, {{"Is_Book", true}, {"Is_Uniform", true}, {"Category", "Shirts"}}),
             Item("ZDU", "Dues", 3.00, {{"For_Dues", true}}),
             Item("ZTR", "Trek shirt", 3.00, {{"Is_Uniform", true}, {"Category", "Trek"}}),
             Item("ZCU", "Cubbies vest", 3.00, {{"Is_Uniform", true}, {"Category", "Cubbies"}}),
             Item("ZNW", "New item", 3.00, {{"Status", "New"}}),
             Item("ZSTAMP", "Stamp", 1.00)});
  Merge();

  EXPECT_EQ(Of("ZN1", "Description, group_id, qty_in_stock, Order_Level, Order_Qty, Created_By, Modified_By, In_Use, "
                      "Fee_Category, Expense_Category"),
            "Quarter pack,5,0,0,0,150,160,False,Other,Supplies");
  EXPECT_EQ(Value("select Created from Inventory where Item_Number = 'ZN1'"), ClockStamp());
  EXPECT_EQ(Value("select Modified from Inventory where Item_Number = 'ZN1'"), ClockStamp());
  struct Price {
    const char* Number;
    double Value;
  };
  for (const Price& p : std::vector<Price>{{"ZN1", 0.75}, {"ZN2", 3.00}, {"ZEB", 0.00}, {"ZBK", 3.00}}) {
    SCOPED_TRACE(p.Number);
    EXPECT_EQ(Money(std::string("select Sell_Price from Inventory where Item_Number = '") + p.Number + "'"),
              M(p.Value));
  }
  EXPECT_EQ(Rows("select Item_Number, Fee_Category, Category, Expense_Category from Inventory where Item_Number in "
                 "('ZBK', 'ZBU', 'ZDU', 'ZTR', 'ZCU') order by Item_Number"),
            "ZBK,Book,Supplies,Designated|ZBU,Uniform,Shirts,Designated|ZCU,Uniform,Apparel,Designated|"
            "ZDU,Dues,Supplies,|ZTR,Uniform,Apparel,Designated");
  EXPECT_EQ(Count("Gen_Inventory_Category where category_name = 'Apparel'"), 1);
  EXPECT_EQ(Of("ZNW", "In_Use"), "True");
}

TEST_F(CatalogueMergeTest, AnItemThatCannotBeAddedIsLoggedAndTheLoopGoesOn) {
  Catalogue({Item("ZF1", "Refused", 1.00), Item("ZF2", "Added", 1.00)});
  W->Table1->BeforePost = [](TDataSet* d) {
    if (d->State() == dsInsert && d->FieldByName("Item_Number")->AsString() == "ZF1")
      throw Exception("Key violation");
  };
  Merge();
  W->Table1->BeforePost = nullptr;
  EXPECT_EQ(Count("Inventory where Item_Number = 'ZF1'"), 0);
  EXPECT_EQ(Count("Inventory where Item_Number = 'ZF2'"), 1);
  const std::vector<std::string>& log = W->Log();
  EXPECT_NE(std::find(log.begin(), log.end(),
                      "... unable to add new Inventory Item ZF1 \"Refused\" because this Item Number already exists."
                      "You should review this Inventory Item and verify its accuracy with the latest catalog."),
            log.end());
}

TEST_F(CatalogueMergeTest, AChangedDescriptionIsCarriedIntoTheOrderLinesWhole) {
  const std::string long55(55, 'L');
  Stored("ZSP", "Sparks Handbook", "1.00", "1.00");
  Stored("ZCS", "Ravir Pin", "1.00", "1.00");
  Stored("ZLG", "Short", "1.00", "1.00");
  for (const auto& [number, text] : {std::pair{"ZSP", "Sparks Handbook"}, {"ZCS", "Ravir Pin"}, {"ZLG", "Short"}}) {
    Exec(std::string("insert into Item (Order_ID, Line_Number, Item_Number, Description) values (77, 1, '") + number +
         "', '" + text + "')");
  }
  Exec("insert into Leader_Training (Person_ID, Description) values (0, 'Sparks Handbook')");
  Catalogue({Item("ZSP", "Sparks Handbook (KJV)", 1.00), Item("ZCS", "RAVIR PIN", 1.00), Item("ZLG", long55, 1.00)});
  Merge();

  EXPECT_EQ(Rows("select ID, TableName, FieldName, BeforeValue, AfterValue from temp_Inventory_Desc_que order by ID"),
            "1,Inventory,Inventory.Description,Ravir Pin,RAVIR PIN|2,Inventory,Inventory.Description,Short," + long55 +
                "|3,Inventory,Inventory.Description,Sparks Handbook,Sparks Handbook (KJV)");
  EXPECT_EQ(Rows("select Item_Number, Description from Item where Order_ID = 77 order by Item_Number"),
            "ZCS,RAVIR PIN|ZLG," + long55 + "|ZSP,Sparks Handbook (KJV)");
  EXPECT_EQ(Count("Leader_Training where Description = 'Sparks Handbook'"), 1);
  EXPECT_EQ(Of("ZLG", "Description"), long55);
}

TEST_F(CatalogueMergeTest, RetiredItemNumbersAreDeletedAndTheirReferencesFollowTheSuccessor) {
  struct Case {
    const char* Name;
    bool Present;
    int Stock;
  };
  for (const Case& c : std::vector<Case>{{"with stock", true, 3}, {"without stock", true, 0}, {"absent", false, 0}}) {
    SCOPED_TRACE(c.Name);
    Exec("delete from Inventory where Item_Number in ('95004', '95005')");
    Exec("delete from Book where Person_ID = 9101");
    Exec("delete from Gen_Book_Translation where Book_ID = 9902");
    Exec("delete from Fee where Person_ID = 9101");
    Stored("95005", "Successor", "1.00", "1.00", "In_Use = True");
    const std::string old = c.Present ? "95004" : "95005";
    if (c.Present) Stored("95004", "Retired book", "1.00", "1.00", "qty_in_stock = " + std::to_string(c.Stock));
    Exec("insert into Book (Person_ID, Book_ID, Book_Name, Item_Number, Person_Status) values (9101, 9902, 'Old', '" +
         old + "', 'Active')");
    Exec("insert into Gen_Book_Translation (Book_ID, Translation, Item_Number, In_Use) values (9902, 'English', '" +
         old + "', False)");
    Exec("insert into Fee (Person_ID, Fee_Description, Item_Number) values (9101, 'Old book', '" + old + "')");
    Catalogue({});
    const size_t before = W->Log().size();
    Merge();
    const std::vector<std::string> lines(W->Log().begin() + static_cast<long>(before), W->Log().end());

    const std::vector<std::string> notice = {
        "   Following is a list of the Inventory Item records that will be deleted but have a current Qty_in_Stock "
        "value > 0. If you care about accurate Qty_in_Stock values, you should manually edit the corresponding "
        "single-item records to reflect the correct Qty_in_Stock values. Also, if you have a Re-order Level set, you "
        "should review/edit that field too.",
        "For Reference: ",
        "  95004 Qty_in_Stock values should be added to 95005",
        "  82368 Qty_in_Stock values should be added to 82369",
        "  55263 Qty_in_Stock values should be added to 55264",
        " ",
        "  _ Item: 95004 Retired book   Qty_in_Stock: 3",
        "Now updating the Inventory Item records..."};
    if (c.Stock > 0) {
      ASSERT_GE(lines.size(), notice.size());
      EXPECT_EQ(std::vector<std::string>(lines.begin(), lines.begin() + static_cast<long>(notice.size())), notice);
    } else {
      ASSERT_FALSE(lines.empty());
      EXPECT_EQ(lines.front(), notice.back());
    }
    EXPECT_EQ(Count("Inventory where Item_Number = '95004'"), 0);
    EXPECT_EQ(Value("select Item_Number from Book where Person_ID = 9101"), "95005");
    EXPECT_EQ(Value("select Item_Number from Gen_Book_Translation where Book_ID = 9902"), "95005");
    EXPECT_EQ(Value("select Item_Number from Fee where Person_ID = 9101"), "95005");
    // The translation's flag reaches the successor only when the old
    // number was about; otherwise nothing there changes.
    EXPECT_EQ(Of("95005", "In_Use"), c.Present ? "False" : "True");
  }
}

TEST_F(CatalogueMergeTest, ARowHeldByAnotherCopyIsLoggedAndTheOthersAreMerged) {
  Stored("ZHELD", "Held", "1.00", "1.00");
  Stored("ZFREE", "Free", "1.00", "1.00");
  Catalogue({Item("ZFREE", "Free now", 1.00), Item("ZHELD", "Held now", 1.00), Item("ZNEWR", "New", 1.00)});
  TOtherCopy other(DataFolder(), "Inventory");
  ASSERT_TRUE(other.Table.Locate("Item_Number", Variant("ZHELD"), {}));
  other.Table.Edit();
  Merge();
  other.Table.Cancel();

  EXPECT_EQ(Of("ZHELD", "Description"), "Held");
  EXPECT_EQ(Of("ZFREE", "Description"), "Free now");
  EXPECT_EQ(Of("ZNEWR", "Description"), "New");
  const std::vector<std::string> errors = ErrorLogDescriptions();
  ASSERT_FALSE(errors.empty());
  EXPECT_EQ(errors.back().rfind("RunInventoryUpdatesForNewCatalog: ", 0), 0u) << errors.back();
  EXPECT_GT(errors.back().size(), std::string("RunInventoryUpdatesForNewCatalog: ").size());
  const std::vector<std::string>& log = W->Log();
  EXPECT_NE(std::find(log.begin(), log.end(), errors.back()), log.end());
}

TEST_F(CatalogueMergeTest, AMergeThatCannotRunIsLoggedAndRaised) {
  // No catalogue at all.
  EXPECT_THROW(Merge(), std::exception);
  std::vector<std::string> errors = ErrorLogDescriptions();
  ASSERT_FALSE(errors.empty());
  EXPECT_EQ(errors.back(), "RunInventoryUpdatesForNewCatalog: The shipped content table temp_Inventory is missing. "
                           "This update needs the maker's content files.");

  // Pictures held open by another copy: the items are merged, the
  // pictures are not.
  Catalogue({Item("ZPIC", "Pictured", 1.00)});
  AddShippedRows(RavirDatabaseName, "temp_Inventory_Photo", {{{"Item_Number", "ZPIC"}}});
  {
    TOtherCopy other(DataFolder(), "Inventory_Photo");
    EXPECT_THROW(Merge(), std::exception);
  }
  EXPECT_EQ(Of("ZPIC", "Description"), "Pictured");
  EXPECT_EQ(Count("Inventory_Photo"), 0);
  errors = ErrorLogDescriptions();
  EXPECT_EQ(errors.back().rfind("RunInventoryUpdatesForNewCatalog: ", 0), 0u) << errors.back();
  // The next merge opens them again.
  Merge();
  EXPECT_EQ(Count("Inventory_Photo where Item_Number = 'ZPIC'"), 1);
}

TEST_F(CatalogueMergeTest, PicturesAreFoundByTheirExactItemNumber) {
  Exec("insert into Inventory_Photo (Item_Number, Created_By, Modified_By) values ('AB1', 1, 1)");
  Catalogue({});
  const TDateTime stamp = EncodeDate(2019, 6, 1);
  AddShippedRows(RavirDatabaseName, "temp_Inventory_Photo",
                 {{{"Item_Number", "AB1"}, {"Created", Variant::FromDateTime(stamp)}, {"Created_By", 7},
                   {"Modified", Variant::FromDateTime(stamp)}, {"Modified_By", 8}},
                  {{"Item_Number", "ab1"}, {"Created_By", 9}}});
  Merge();
  EXPECT_EQ(Rows("select Item_Number, Created_By, Modified_By from Inventory_Photo order by Item_Number"),
            "AB1,7,8|ab1,9,");
  EXPECT_EQ(Value("select Created from Inventory_Photo where Item_Number = 'AB1'"), DateTimeToStr(stamp));
  EXPECT_EQ(Value("select Modified from Inventory_Photo where Item_Number = 'AB1'"), DateTimeToStr(stamp));
  EXPECT_EQ(Value("select Image_JPG from Inventory_Photo where Item_Number = 'AB1'"), OneByOneJpeg());
  EXPECT_EQ(Value("select Image_JPG from Inventory_Photo where Item_Number = 'ab1'"), OneByOneJpeg());
  // Shared again: another copy opens the table.
  EXPECT_NO_THROW(TOtherCopy(DataFolder(), "Inventory_Photo"));
}

TEST_F(CatalogueMergeTest, AfterTheLoopStampsSupersessionsAndStockAreMended) {
  Stored("ZLOW", "Low stamp", "1.00", "1.00", "Created_By = 50, Modified_By = 60");
  Stored("ZHIGH", "High stamp", "1.00", "1.00", "Created_By = 150");
  Stored("ZOLD", "Superseded", "1.00", "1.00", "qty_in_stock = NULL");
  Stored("ZZERO", "Zero date", "1.00", "1.00", "Superseded_Date = '1899-12-30'");
  Catalogue({Item("ZOLD", "Superseded", 1.00,
                  {{"Superseded_By", "ZNEXT"}, {"Superseded_Date", Variant::FromDateTime(EncodeDate(2019, 2, 1))}})});
  Merge();
  EXPECT_EQ(Of("ZLOW", "Created_By, Modified_By"), "1,1");
  EXPECT_EQ(Of("ZHIGH", "Created_By, Modified_By"), "150,150");
  EXPECT_EQ(Of("ZOLD", "Superseded_By, qty_in_stock"), "ZNEXT,0");
  EXPECT_EQ(Value("select Superseded_Date from Inventory where Item_Number = 'ZOLD'"),
            DateToStr(EncodeDate(2019, 2, 1)));
  EXPECT_EQ(Count("Inventory where Item_Number = 'ZZERO' and Superseded_Date is null"), 1);
}

TEST_F(CatalogueMergeTest, ASecondMergeChangesNothingButTheModifiedStamp) {
  Stored("ZSP", "Sparks Handbook", "1.00", "5.00");
  Stored("ZCOST", "Cost", "1.00", "5.00");
  Catalogue({Item("ZSP", "Sparks Handbook (KJV)", 1.00, {{"Is_Book", true}}),
             Item("ZCOST", "Cost", 7.50, {{"Pkg_Qty", 10}}), Item("ZNEW", "New", 3.00, {{"Pkg_Qty", 4}}),
             Item("ZTR", "Trek shirt", 3.00, {{"Is_Uniform", true}, {"Category", "Trek"}})});
  AddShippedRows(RavirDatabaseName, "temp_Inventory_Photo", {{{"Item_Number", "ZSP"}}});
  Merge();
  const std::string columns =
      "Inventory_ID, Item_Number, Description, Category, Sell_Price, Cost, Pkg_Qty, qty_in_stock, In_Use, "
      "Fee_Category, Expense_Category, Created, Created_By, Modified_By, Superseded_Date";
  const std::string sql = "select " + columns + " from Inventory order by Inventory_ID";
  const std::string first = Rows(sql);
  const std::string photos = Rows("select Item_Number, Created_By from Inventory_Photo order by Item_Number");
  const int categories = Count("Gen_Inventory_Category");
  ui().Advance(60000);
  const TDateTime at = UiNow();
  Merge();
  EXPECT_EQ(Rows(sql), first);
  EXPECT_EQ(Rows("select Item_Number, Created_By from Inventory_Photo order by Item_Number"), photos);
  EXPECT_EQ(Count("Gen_Inventory_Category"), categories);
  EXPECT_EQ(Count("temp_Inventory_Desc_que"), 0);
  EXPECT_EQ(Value("select Modified from Inventory where Item_Number = 'ZSP'"), DateTimeToStr(at));

  ksdb::TKSDBTable queue(nullptr);
  queue.SetDatabaseName(RavirDatabaseName);
  queue.SetTableName("temp_Inventory_Desc_que");
  queue.Open();
  std::string names;
  for (int i = 0; i < queue.FieldCount(); ++i) names += (i ? "," : "") + queue.Fields().Fields(i)->FieldName();
  EXPECT_EQ(names, "ID,TableName,FieldName,BeforeValue,AfterValue");
  EXPECT_EQ(queue.FieldByName("BeforeValue")->Size(), 55);
}

TEST_F(CatalogueMergeTest, CheapBooksSellForNothing) {
  Stored("ZB98", "Book at 0.98", "1.00", "0.98", "Is_Book = True");
  Stored("ZB99", "Book at 0.99", "1.00", "0.99", "Is_Book = True");
  Stored("ZS50", "Supply at 0.50", "1.00", "0.50");
  W->ZeroCheapBookSellPrices();
  for (const auto& [number, price] : {std::pair{"ZB98", 0.00}, {"ZB99", 0.99}, {"ZS50", 0.50}}) {
    SCOPED_TRACE(number);
    EXPECT_EQ(Money(std::string("select Sell_Price from Inventory where Item_Number = '") + number + "'"), M(price));
  }
}

}  // namespace
}  // namespace kstest::foundation
