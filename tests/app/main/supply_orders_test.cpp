// Supply orders: the club year's one "Open" order that items join, its
// totals and line numbers, the multipack offer, and the deletion of items
// and orders with the follow-up on the items' "on order" marks.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/foundation/database_transaction.h"
#include "app/foundation/error_log.h"
#include "app/foundation/shared_routines_inventory.h"
#include "tests/app/main/business_fixture.h"
#include "tests/app/main/window_recorder.h"

namespace kstest::foundation {
namespace {

using namespace ks;

// Each test calls the main form's order routines and then reads the tables back by SQL, so what
// counts is the stored rows and not just the return value. SetUp rebuilds four inventory items
// whose pack size, stock, level and multipack fields decide which path an addition takes.
// AddItemToAnOrder joins or opens the order and returns its Order_ID, or 0 when nothing was
// ordered; the deletions then undo such orders and the marks on the items. A box must be announced
// with ui().Expect before the call that raises it. Where list refreshes matter, a TWindowRecorder
// has to exist before the first addition.
class SupplyOrdersTest : public BusinessTest {
 protected:
  void SetUp() override {
    BusinessTest::SetUp();
    // Order is a reserved word in SQL, so that table name carries its own quotes inside the C
    // string; the other three go in bare.
    for (const char* t : {"\"Order\"", "Item", "Inventory", "Inventory_Photo"}) Exec(std::string("delete from ") + t);
    // With automatic ordering off, a stock change places no order by itself; the one test about
    // stock updates turns it on again.
    Exec("update \"Option\" set Auto_Order_Creation = False, UseDefaultExpenseCategoryOnLineItems = True");
    // The first test looks for these two values on the order it opens.
    Exec("update Order_Default set Customer_Number = 'C-17', Shipping_Method = 'Ground'");
    //     item     pack cost  order qty, level, stock
    Item("T100", 1, "2.50", 5, 3, -4);
    // T200 and T300 stand at 20 against a level of 10 and are expected with their order quantity
    // of 1. They differ in pack size, 12 against 40, which decides whether a repeated addition
    // asks or leaves the line alone.
    Item("T200", 12, "30.00", 1, 10, 20);
    Item("T300", 40, "9.00", 1, 10, 20);
    Item("T400", 1, "3.00", 2, 0, 0);
    // T400 has an order quantity of 2, so the two answers to the offer are easy to tell apart: two
    // multipacks cost 40, two single packs cost 6.
    Exec("update Inventory set Multipack_Available = True, Multipack_Item_Number = 'T400M', Multipack_Qty = 10, "
         "Multipack_Cost = 20.00, Multipack_Description = 'Ten pins' where Item_Number = 'T400'");
    // The rows above went in by SQL, past the data module's own inventory datasets, so these are
    // refreshed before a test relies on them.
    Dm1().RefreshInventoryDatasets();
  }
  // The values are pasted straight into the SQL text: aCost must be a plain decimal literal and
  // aNumber must hold no quote. The expense category is fixed at Supplies, which is why expected
  // lines end in that word.
  void Item(const char* aNumber, int aPack, const char* aCost, int aOrderQty, int aLevel, int aStock) {
    Exec(std::string("insert into Inventory (Item_Number, Description, Expense_Category, Pkg_Qty, Cost, Order_Qty, "
                     "Order_Level, qty_in_stock, Multipack_Available, Multipack_Ordering, Status, Obsolete, For_Dues) "
                     "values ('") +
         aNumber + "', 'Item " + aNumber + "', 'Supplies', " + std::to_string(aPack) + ", " + aCost + ", " +
         std::to_string(aOrderQty) + ", " + std::to_string(aLevel) + ", " + std::to_string(aStock) +
         ", False, False, 'Active', False, False)");
  }
  // Fields come back joined by commas and rows by a bar. There is no filter on the order, so the
  // result means one order's lines only while the table holds a single order.
  std::string Lines() {
    return Rows("select Line_Number, Item_Number, Qty_Ordered, Pkg_Qty, Cost, Extension, Expense_Category from Item");
  }
  std::string Totals() { return Rows("select Total, SubTotal, Line_Items from \"Order\""); }
};

TEST_F(SupplyOrdersTest, TheFirstItemOfTheYearOpensTheOrderFromTheDefaults) {
  // The second argument names the caller. With Auto_Order_Creation off, a call in the name of
  // UpdateInventoryCount must return 0 and leave no order behind, while the same item ordered for
  // FormInventory below opens one.
  EXPECT_EQ(Main().AddItemToAnOrder("T100", "UpdateInventoryCount", false), 0);
  EXPECT_EQ(Count("\"Order\""), 0);
  const int32_t order = Main().AddItemToAnOrder("T100", "FormInventory", false);
  EXPECT_GT(order, 0);
  EXPECT_EQ(Rows("select Order_ID, Order_Status, Club_Year, Paid, Church_Name, Church_Address_Line, Church_City, "
                 "Customer_Number, Shipping_Method from \"Order\""),
            std::to_string(order) + ",Open,2026-2027,False," +
                Rows("select Church_Name, Address_Line1, City from Administration") + ",C-17,Ground");
  // Stock -4 without a multipack: 4 are ordered.
  EXPECT_EQ(Lines(), "1,T100,4,1,2.5,10,Supplies");
  // 4 x 2.50 gives 10, and without shipping the total and the subtotal agree.
  EXPECT_EQ(Totals(), "10,10,1");
}

// A second addition has three outcomes here. A pack of 1 goes from 2 to 3 without a word, a pack
// of 12 goes up after a Yes, and a pack of 40 stays at 2 with no question.
TEST_F(SupplyOrdersTest, AnItemAlreadyOnTheOrderByItsPackSize) {
  struct Case {
    const char* item;
    bool asked;
    int before, after;
  };
  for (const Case& c : std::vector<Case>{{"T100", false, 2, 3}, {"T200", true, 2, 3}, {"T300", false, 2, 2}}) {
    SCOPED_TRACE(c.item);
    Exec("delete from Item");
    Exec("delete from \"Order\"");
    const int32_t order = Main().AddItemToAnOrder(c.item, "FormInventory", false);
    // No where clause is needed, because the single addition above left one line. Starting from 2
    // sets the raised quantity apart from a freshly added line.
    Exec("update Item set Qty_Ordered = " + std::to_string(c.before));
    // The box is announced for T200 alone. Its numbers follow from the quantity set above: 2 x 12
    // = 24 on order now, 3 x 12 = 36 after a Yes.
    if (c.asked) {
      ui().Expect(Box::Question(
                      "Item number: T200\r   Item T200 \ris already listed on an Open Order. \r\rThe current Qty in "
                      "Stock is: 20 and the current Qty on Order is: 24 (Line Item Qty Ordered of 2 x Pkg Qty of 12)."
                      "\r\rDo you want to increase the Qty on Order by one?\r\rNote: The Pkg Qty is 12 so increasing "
                      "the Qty on Order by one will yield an item count of 36."))
          .Answer(mrYes);
    }
    // Getting the same number back shows that the item joined the existing order and no second one
    // was opened.
    EXPECT_EQ(Main().AddItemToAnOrder(c.item, "FormInventory", false), order);
    EXPECT_EQ(Main().GetLineItemQtyOrdered(order, c.item), c.after);
  }
}

// T200 is the item that asks in the test before. Inside an open transaction no box is announced,
// the order number still comes back, and the quantity stays at 2 as if the answer had been No.
TEST_F(SupplyOrdersTest, InsideAnotherTransactionNothingIsAsked) {
  const int32_t order = Main().AddItemToAnOrder("T200", "FormInventory", false);
  Exec("update Item set Qty_Ordered = 2");
  {
    TDatabaseTransaction transaction;
    EXPECT_EQ(Main().AddItemToAnOrder("T200", "FormInventory", false), order);
    // The commit comes before the quantity is read, so the 2 below is the stored value and not one
    // seen inside the transaction.
    transaction.Commit();
  }
  EXPECT_EQ(Main().GetLineItemQtyOrdered(order, "T200"), 2);
}

// The item is looked up before an order is kept: a number that is not in the inventory gives a
// warning and 0, and no empty order remains.
TEST_F(SupplyOrdersTest, AnUnknownItemIsNotOrdered) {
  ui().Expect(Box::Warning(
      "Could not find an Inventory Item Number of: X9\rso this item was not automatically added to an Order"));
  EXPECT_EQ(Main().AddItemToAnOrder("X9", "FormInventory", false), 0);
  EXPECT_EQ(Count("\"Order\""), 0);
}

TEST_F(SupplyOrdersTest, TotalsAndLineNumbersFollowEachAddition) {
  // List 17 is recorded along with 18, so its absence from the log below shows that an addition
  // refreshes list 18 and leaves 17 alone.
  TWindowRecorder windows({17, 18});
  const int32_t order = Main().AddItemToAnOrder("T100", "FormInventory", false);
  Exec("update \"Order\" set Shipping_Cost = 4.00");
  // A line number of 9 leaves a gap in front of it. The next additions must number the lines anew
  // from 1, not carry on with 10.
  Exec("update Item set Line_Number = 9");
  Main().AddItemToAnOrder("T200", "FormInventory", false);
  Main().AddItemToAnOrder("T300", "FormInventory", false);
  EXPECT_EQ(Rows("select Line_Number, Item_Number from Item"), "1,T100|2,T200|3,T300");
  // The extensions are 4 x 2.50 = 10, 1 x 30 = 30 and 1 x 9 = 9, together 49. The expected
  // SubTotal of 45 lies below that by the 4.00 of shipping set above.
  EXPECT_EQ(Main().GetOrderTotal(order), Cur("49.00"));
  EXPECT_EQ(Totals(), "49,45,3");
  EXPECT_EQ(windows.Log, (std::vector<std::string>{"L18", "L18", "L18"}));
}

TEST_F(SupplyOrdersTest, AStockUpdateToTheOrderLevelOrdersThroughTheSeam) {
  // Both switches are set before the count changes, because the order is placed from within
  // UpdateInventoryCount.
  Exec("update \"Option\" set Auto_Order_Creation = True");
  ks::SetIsPrimaryDatabase(true);
  // 20 less 10 leaves exactly the order level of 10, so reaching the level is already enough to
  // order; the stock need not fall below it.
  EXPECT_TRUE(UpdateInventoryCount("T200", -10));
  EXPECT_EQ(Lines(), "1,T200,1,12,30,30,Supplies");
  for (const std::string& line : ErrorLogDescriptions()) EXPECT_EQ(line.find("not available"), std::string::npos);
}

TEST_F(SupplyOrdersTest, TheMultipackOfferOrdersTheItemChosen) {
  for (bool multipack : {true, false}) {
    SCOPED_TRACE(multipack);
    Exec("delete from Item");
    Exec("delete from \"Order\"");
    // Prefix compares just the beginning of the question, so text after the part given here does
    // not matter to this test.
    ui().Expect(Box::Question("A Multi-pack option is available under catalog item number: T400M\r\rA quantity of 10 is "
                              "priced at $20.00\r\rDo you want to use the Multipack Item Number instead?")
                    .Prefix())
        .Answer(multipack ? mrYes : mrNo);
    Main().AddInventoryItemToAnOrder("T400");
    // The multipack line takes over number, pack size and cost from the multipack fields, 2 x 20 =
    // 40; with No the item's own values stay, 2 x 3 = 6. The quantity is 2 both times.
    EXPECT_EQ(Lines(), multipack ? "1,T400M,2,10,20,40,Supplies" : "1,T400,2,1,3,6,Supplies");
    // SetUp stores no inventory row for T400M, so the "on order" marks must land on T400 even when
    // the line carries the multipack's number.
    EXPECT_EQ(Rows("select Last_Order_ID, is_on_order from Inventory where Item_Number = 'T400'"),
              Value("select Order_ID from \"Order\"") + ",True");
  }
}

TEST_F(SupplyOrdersTest, DeletingAnItemTakesItsPicturesInOneTransaction) {
  TWindowRecorder windows({17});
  Exec("insert into Inventory_Photo (Item_Number) values ('T100')");
  const int32_t id = std::stoi(Value("select Inventory_ID from Inventory where Item_Number = 'T100'"));
  // Passing true asks first. A No must leave the row and refresh nothing, which the single L17 in
  // the log confirms after both calls.
  ui().Expect(Box::Question("Are you sure you want to Delete this inventory record?").Prefix()).Answer(mrNo);
  Main().DeleteInventory(id, true);
  EXPECT_EQ(Count("Inventory where Item_Number = 'T100'"), 1);
  ui().Expect(Box::Question("Are you sure you want to Delete this inventory record?").Prefix()).Answer(mrYes);
  Main().DeleteInventory(id, true);
  // Neither count can be negative, so a sum of 0 means that both the item and its picture are
  // gone.
  EXPECT_EQ(Count("Inventory where Item_Number = 'T100'") + Count("Inventory_Photo"), 0);
  EXPECT_EQ(windows.Log, (std::vector<std::string>{"L17"}));
  // A row held by another copy: the box after the rollback.
  TOtherCopy other(DataFolder(), "Inventory");
  ASSERT_TRUE(other.Table.Locate("Item_Number", Variant(std::string("T200")), {}));
  // Edit locks the row until Cancel, so the deletion below runs into a row it cannot get.
  other.Table.Edit();
  ksdb::TKSDBSession& session = *Dm0().KSDBDatabase1->Session();
  // One retry with a short wait makes the locked row fail quickly instead of holding the test up.
  session.SetLockRetryCount(1);
  session.SetLockWaitTime(10);
  ui().Expect(Box::Error("The Delete Inventory Item transaction failed due to a database error."));
  Main().DeleteInventory(std::stoi(Value("select Inventory_ID from Inventory where Item_Number = 'T200'")), false);
  other.Table.Cancel();
  EXPECT_EQ(Count("Inventory where Item_Number = 'T200'"), 1);
  // rfind with position 0 is a "starts with" test: the newest log entry must name the routine that
  // failed.
  EXPECT_EQ(ErrorLogDescriptions().back().rfind("FormMain.PerformInventoryDeletion: ", 0), 0u);
}

TEST_F(SupplyOrdersTest, DeletingAnOrderClearsTheMarksOfItsItems) {
  TWindowRecorder windows({17, 18});
  for (const char* status : {"Open", "Received"}) {
    SCOPED_TRACE(status);
    Exec("delete from Item");
    Exec("delete from \"Order\"");
    const int32_t order = Main().AddItemToAnOrder("T100", "FormInventory", false);
    Main().AddItemToAnOrder("T200", "FormInventory", false);
    // The status changes after both additions, because items join an order that is Open.
    Exec("update \"Order\" set Order_Status = '" + std::string(status) + "'");
    const std::string o = std::to_string(order);
    // T100 points at the order and T200 does not, although both are marked as on order. Deleting
    // the order must clear T100 and leave T200's mark, so the match goes by Last_Order_ID and not
    // by is_on_order.
    Exec("update Inventory set Last_Order_ID = " + o + ", Last_Ordered = '2026-11-01', is_on_order = True "
         "where Item_Number = 'T100'");
    Exec("update Inventory set Last_Order_ID = null, Last_Ordered = null, is_on_order = True where Item_Number = "
         "'T200'");
    // The two additions have already written to the log; it is emptied so that it holds the
    // deletion's refreshes alone.
    windows.Log.clear();
    ui().Expect(Box::Question("Delete this Order record?")).Answer(mrYes);
    Main().DeleteOrder(order, true);
    const std::string marks = Rows(
        "select Item_Number, Last_Order_ID, Last_Ordered, is_on_order from Inventory where Item_Number in ('T100', "
        "'T200') order by Item_Number");
    // An Open order leaves T100's number and date empty. For a Received one they become 0 and the
    // text of date zero, so the two paths store different values for "no order".
    if (std::string(status) == "Open") {
      EXPECT_EQ(marks, "T100,,,False|T200,,,True");
    } else {
      EXPECT_EQ(marks, "T100,0," + DateToStr(0) + ",False|T200,,,True");
    }
    EXPECT_EQ(Count("\"Order\"") + Count("Item"), 0);
    // An open order's items were refreshed once more by the clean-up.
    const std::vector<std::string> open = {"L17", "L17", "L18"}, other = {"L17", "L18"};
    EXPECT_EQ(windows.Log, std::string(status) == "Open" ? open : other);
  }
}

}  // namespace
}  // namespace kstest::foundation
