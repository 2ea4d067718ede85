/*
 * Keeps the supply orders of the club year and the inventory marks that follow them. An item joins
 * the current open order through AddItemToAnOrder, which finds or creates the order, adds or
 * raises a line, and then brings the order's totals and line numbers up to date. Deletions close
 * the window of the record first, run their SQL in one whole-database transaction and refresh the
 * shared datasets after the commit. The shared tables and the inventory query of the data modules
 * carry the state between these steps, so each routine reopens or refreshes them before it trusts
 * their figures.
 */
#include "app/main/supply_orders.h"

#include <cstdlib>
#include <exception>
#include <memory>
#include <vector>

#include "app/foundation/database_transaction.h"
#include "app/foundation/dm0.h"
#include "app/foundation/dm1.h"
#include "app/foundation/error_log.h"
#include "app/foundation/form_manager.h"
#include "app/foundation/general_helpers.h"
#include "app/foundation/main_window_shell.h"
#include "app/foundation/ravir_query.h"
#include "app/foundation/session_state.h"
#include "app/foundation/shared_routines_members.h"
#include "app/foundation/shared_tables.h"
#include "app/main/main_routines.h"
#include "engine/access/database.h"
#include "engine/access/query.h"
#include "engine/access/table.h"
#include "platform/runtime/sysutils.h"
#include "platform/ui/application.h"
#include "platform/ui/dialogs.h"
#include "platform/ui/forms.h"

namespace ks {

namespace {

const char* const kCR = "\r";

// A null reads as 0, so an inventory row without a stock figure or a package size takes part in
// the sums as zero.
int32_t IntOf(TDataSet& aRow, const char* aName) {
  TField* f = aRow.FieldByName(aName);
  return f->IsNull() ? 0 : f->AsInteger();
}

// A null reads as false, so a switch that was never set counts as off.
bool BoolOf(TDataSet& aRow, const char* aName) {
  TField* f = aRow.FieldByName(aName);
  return !f->IsNull() && f->AsBoolean();
}

// True while some routine holds a whole-database transaction: nothing may
// then wait on the user.
bool InsideATransaction() {
  // Without a data module there is no database to hold, which counts as no transaction.
  TDM0* dm0 = DM0();
  return dm0 != nullptr && dm0->KSDBDatabase1->InTransaction();
}

// What one order line takes from the inventory row.
struct TLine {
  std::string Item_Number, Description, Expense_Category;
  // InStock and OrderLevel are not written to the order line; they only decide the quantity and
  // whether the user is asked to raise a line.
  int32_t Pkg_Qty = 0, Qty = 0, InStock = 0, OrderLevel = 0;
  Currency Cost;
};

void Stamp(TDataSet& aRow) { StampCreatedAndModified(&aRow); }

// The main window's caption while the marks of a deleted order's items are
// cleared; the normal caption again on every way out.
class TCaptionNotice {
 public:
  TCaptionNotice(TMainWindowRoutines& aMain, const std::string& aText) : FMain(aMain) { Set(aText); }
  ~TCaptionNotice() { FMain.SetFormCaption(); }
  void Set(const std::string& aText) {
    // Without a main window the text is simply dropped, so the notice can be used before the shell
    // exists.
    if (IMainWindowShell* shell = MainWindowShell())
      if (TForm* form = shell->ShellForm()) form->SetCaption(aText);
  }

 private:
  TMainWindowRoutines& FMain;
};

}  // namespace

namespace {

// The value is an argument, so the scalar has already been read when the body closes the query.
// The kept query therefore holds no open cursor on Item between calls, while its text stays ready
// for the next use.
template <class T>
T ClosedAfter(TRavirQuery& aQuery, T aValue) {
  aQuery.Query().Close();
  return aValue;
}

}  // namespace

Currency TSupplyOrders::GetOrderTotal(int32_t anOrder_ID) {
  TRavirQuery& q = FOrderTotal.Use();
  return ClosedAfter(q, q.Int("vOrder_ID", anOrder_ID).MoneyScalar());
}

// Reads a single value, which fits because AddItemToAnOrder appends a line only when the order has
// none with that item number.
int32_t TSupplyOrders::GetLineItemQtyOrdered(int32_t anOrder_ID, const std::string& anItem_Number) {
  TRavirQuery& q = FLineItemQtyOrdered.Use();
  return ClosedAfter(q, q.Int("vOrder_ID", anOrder_ID).Str("vItem_Number", anItem_Number).IntScalar());
}

// Order_Status "Open" together with the current club year is what AddItemToAnOrder searches for,
// so the next item finds this order instead of making another. The address and contact details are
// copied into the order, so later changes to the administration or default rows leave it as it is.
int32_t TSupplyOrders::CreateOpenOrder() {
  ksdb::TKSDBTable& admin = RefreshedShared(DM1()->tblAdministration);
  ksdb::TKSDBTable& defaults = RefreshedShared(DM1()->tblOrder_Default);
  ksdb::TKSDBTable& orders = OpenShared(DM1()->tblOrder);
  orders.Append();
  orders.FieldByName("Order_Date")->SetAsDateTime(UiNow());
  orders.FieldByName("Club_Year")->SetAsString(CurrentClubYear());
  orders.FieldByName("Order_Status")->SetAsString("Open");
  orders.FieldByName("Paid")->SetAsBoolean(false);
  // An empty administration table leaves the church fields unset and the order is still created;
  // the defaults below are treated alike.
  if (!admin.IsEmpty()) {
    admin.First();
    for (const auto& [from, to] : std::vector<std::pair<const char*, const char*>>{
             {"Church_Name", "Church_Name"},
             {"Address_Line1", "Church_Address_Line"},
             {"City", "Church_City"},
             {"State", "Church_State"},
             {"Postal_Code", "Church_Postal_Code"}})
      orders.FieldByName(to)->SetAsString(admin.FieldByName(from)->AsString());
  }
  if (!defaults.IsEmpty()) {
    defaults.First();
    for (const char* name : {"Customer_Number", "ShipTo_Name", "ShipTo_Address_Line", "ShipTo_City", "ShipTo_State",
                             "ShipTo_Postal_Code", "Order_Method", "Shipping_Method", "Contact_Name", "Contact_Phone",
                             "Contact_Email", "Ravir_Phone", "Ravir_Fax", "Ravir_Email", "Ravir_Address", "Ravir_CSZ"})
      orders.FieldByName(name)->SetAsString(defaults.FieldByName(name)->AsString());
    // Copied apart from the text fields because it is a boolean; a null default becomes false.
    orders.FieldByName("Use_ShipTo_Name")->SetAsBoolean(BoolOf(defaults, "Use_ShipTo_Name"));
  }
  Stamp(orders);
  orders.Post();
  // Read after the Post that stores the row; the caller needs this key for the Order_ID of the
  // first line.
  return orders.LastAutoIncValue();
}

// Closes gaps and numbers new lines: numbers 1, 2, 4 become 1, 2, 3. AddItemToAnOrder appends a
// line without a number, which reads as 0 here and so never equals the running count, which starts
// at 1.
void TSupplyOrders::RenumberLines(int32_t anOrder_ID) {
  auto lines = std::make_unique<ksdb::TKSDBQuery>(nullptr);
  lines->SetDatabaseName(RavirDatabaseName);
  lines->SetSQL("select * from Item where Order_ID = :vOrder_ID");
  // A live result lets the rows be edited in place through the query.
  lines->SetRequestLive(true);
  lines->ParamByName("vOrder_ID")->SetAsInteger(anOrder_ID);
  lines->Open();
  int32_t number = 0;
  for (lines->First(); !lines->Eof(); lines->Next()) {
    ++number;
    // Lines that already have the right number are not written, which spares needless edits and
    // locks.
    if (IntOf(*lines, "Line_Number") == number) continue;
    lines->Edit();
    lines->FieldByName("Line_Number")->SetAsInteger(number);
    lines->Post();
  }
  lines->Close();
  // The numbers were written through a separate query, so the shared item table is refreshed to
  // show them.
  if (DM1()->tblItem->Active()) DM1()->tblItem->Refresh();
}

// Works from the stored lines, so a changed line must be posted before this is called. An order
// that cannot be found is left alone without a message.
void TSupplyOrders::UpdateOrderTotals(int32_t anOrder_ID) {
  ksdb::TKSDBTable& orders = RefreshedShared(DM1()->tblOrder);
  if (!orders.Locate("Order_ID", Variant(anOrder_ID), {})) return;
  orders.Edit();
  const Currency total = GetOrderTotal(anOrder_ID);
  TField* shipping = orders.FieldByName("Shipping_Cost");
  orders.FieldByName("Total")->SetAsCurrency(total);
  // A null Shipping_Cost counts as zero, and SubTotal then equals Total. With a Total of 50.00 and
  // shipping of 8.00, SubTotal is 42.00.
  orders.FieldByName("SubTotal")->SetAsCurrency(total - (shipping->IsNull() ? Currency() : shipping->AsCurrency()));
  Stamp(orders);
  TRavirQuery& count = FLineItems.Use();
  orders.FieldByName("Line_Items")->SetAsInteger(ClosedAfter(count, count.Int("vOrder_ID", anOrder_ID).IntScalar()));
  orders.Post();
}

// Works in four steps: read the item from inventory, find or create the open order, append or
// raise the line, then refresh totals, numbers and lists. aSender changes the rules:
// "FormInventory" works even when automatic ordering is off and orders at least one, while
// "FormOrder" never raises a line that is already there.
int32_t TSupplyOrders::AddItemToAnOrder(const std::string& anItem_Number, const std::string& aSender,
                                        bool aMultipack_Param) {
  ksdb::TKSDBTable& options = RefreshedShared(DM1()->tblOption);
  if (!BoolOf(options, "Auto_Order_Creation") && aSender != "FormInventory") return 0;
  const bool expenseOnLines = BoolOf(options, "UseDefaultExpenseCategoryOnLineItems");
  ksdb::TKSDBQuery& items = *DM1()->qryInventoryItem;
  // Closed and opened again so that stock, order level and prices are read as they are now.
  if (items.Active()) items.Close();
  items.Open();
  TLine line;
  // The single item number is tried first, then the multipack number. Which of the two matched
  // matters later, when negative stock sets the quantity.
  const bool bySingle = items.Locate("Item_Number", Variant(anItem_Number), {});
  if (!bySingle && !items.Locate("Multipack_Item_Number", Variant(anItem_Number), {})) {
    ShowGuardedWarning("Could not find an Inventory Item Number of: " + anItem_Number + kCR +
                       "so this item was not automatically added to an Order");
    // Returning here, before any order is looked for, keeps an unknown item from leaving an empty
    // new order behind.
    return 0;
  }
  line.InStock = IntOf(items, "Qty_In_Stock");
  line.OrderLevel = IntOf(items, "Order_Level");
  // The row's own Multipack_Ordering switch wins even when the caller passed the single item
  // number; the line then carries the multipack's number, package size and cost.
  const bool multipack = BoolOf(items, "Multipack_Ordering") || aMultipack_Param;
  auto money = [&items](const char* aName) {
    TField* f = items.FieldByName(aName);
    return f->IsNull() ? Currency() : f->AsCurrency();
  };
  if (multipack) {
    line.Item_Number = items.FieldByName("Multipack_Item_Number")->AsString();
    line.Description = items.FieldByName("Multipack_Description")->AsString();
    line.Pkg_Qty = IntOf(items, "Multipack_Qty");
    line.Cost = money("Multipack_Cost");
    line.Qty = IntOf(items, "Order_Qty");
  } else {
    line.Item_Number = items.FieldByName("Item_Number")->AsString();
    line.Description = items.FieldByName("Description")->AsString();
    line.Pkg_Qty = IntOf(items, "Pkg_Qty");
    line.Cost = money("Cost");
    // Negative stock is ordered back to zero when the item was found by its single number: a stock
    // of -3 orders 3, while a stock of 2 orders the row's Order_Qty.
    line.Qty = bySingle && line.InStock < 0 ? -line.InStock : IntOf(items, "Order_Qty");
  }
  line.Expense_Category = items.FieldByName("Expense_Category")->AsString();
  // A user who adds an item by hand gets one of it when the inventory row names no order quantity.
  if (line.Qty == 0 && aSender == "FormInventory") line.Qty = 1;

  ksdb::TKSDBTable& orders = RefreshedShared(DM1()->tblOrder);
  int32_t order = 0;
  bool append = true, raise = false;
  // Both fields must match, so an order still open from another club year is not used.
  if (orders.Locate("Order_Status;Club_Year", VarArrayOf({std::string("Open"), CurrentClubYear()}), {})) {
    order = orders.FieldByName("Order_ID")->AsInteger();
    if (FormManager() != nullptr) FormManager()->RefreshOrders();
    TRavirQuery& onOrder = FItemOnOrder.Use();
    // Counts by the number chosen above, not the one passed in, so a single item and its multipack
    // are kept as separate lines.
    append = ClosedAfter(onOrder, onOrder.Int("vOrder_ID", order).Str("vItem_Number", line.Item_Number).IntScalar()) == 0;
    if (!append && aSender != "FormOrder") {
      const int32_t g = GetLineItemQtyOrdered(order, line.Item_Number);
      const int32_t p = line.Pkg_Qty;
      // A package of one is raised without asking. During the new year setup nothing is asked at
      // all, and a line with any other package size stays as it is.
      if (RunningNewYearSetup || p == 1) {
        // Asks only while what is on order does not exceed the size of the stock figure plus the
        // order level. With 2 packages of 12 on order, a stock of -5 and an order level of 20, 24
        // is within 25 and the user is asked; with 3 packages, 36 is not and the line stays.
        raise = p == 1;
      } else if (p >= 2 && p <= 38 && g * p <= std::abs(line.InStock) + line.OrderLevel && !InsideATransaction()) {
        std::string question = "Item number: " + anItem_Number + kCR + "   " + line.Description + " " + kCR +
                               "is already listed on an Open Order. " + kCR + kCR +
                               "The current Qty in Stock is: " + IntToStr(line.InStock) +
                               " and the current Qty on Order is: " + IntToStr(g * p) +
                               " (Line Item Qty Ordered of " + IntToStr(g) + " x Pkg Qty of " + IntToStr(p) + ")." +
                               kCR + kCR + "Do you want to increase the Qty on Order by one?";
        if (p > 1)
          question += std::string(kCR) + kCR + "Note: The Pkg Qty is " + IntToStr(p) +
                      " so increasing the Qty on Order by one will yield an item count of " + IntToStr((g + 1) * p) +
                      ".";
        raise = AskYesNo(question);
      }
    }
  } else {
    // Reached only after the item was found. The new order has no lines, so append keeps its
    // initial true.
    order = CreateOpenOrder();
  }
  ksdb::TKSDBTable& lines = OpenShared(DM1()->tblItem);
  if (append) {
    lines.Append();
    lines.FieldByName("Order_ID")->SetAsInteger(order);
    lines.FieldByName("Item_Number")->SetAsString(line.Item_Number);
    lines.FieldByName("Qty_Ordered")->SetAsInteger(line.Qty);
    lines.FieldByName("Description")->SetAsString(line.Description);
    if (expenseOnLines) lines.FieldByName("Expense_Category")->SetAsString(line.Expense_Category);
    lines.FieldByName("Pkg_Qty")->SetAsInteger(line.Pkg_Qty);
    lines.FieldByName("Cost")->SetAsCurrency(line.Cost);
    // Extension is what GetOrderTotal sums, so it has to be written with every change of quantity
    // or the order's total falls behind.
    lines.FieldByName("Extension")->SetAsCurrency(line.Cost * line.Qty);
    lines.FieldByName("Received")->SetAsBoolean(false);
    lines.FieldByName("Qty_Received")->SetAsInteger(0);
    lines.FieldByName("Qty_Backordered")->SetAsInteger(0);
    Stamp(lines);
    lines.Post();
  } else if (raise) {
    // IncreaseTheQtyOrdered
    lines.Refresh();
    // The line is searched for again, because the count that found it ran in a query of its own
    // and did not move this table.
    if (lines.Locate("Order_ID;Item_Number", VarArrayOf({order, line.Item_Number}), {})) {
      const int32_t quantity = IntOf(lines, "Qty_Ordered") + 1;
      lines.Edit();
      lines.FieldByName("Qty_Ordered")->SetAsInteger(quantity);
      // Worked out for the whole new quantity from the inventory cost: 4 raised to 5 at 2.50 gives
      // 12.50.
      lines.FieldByName("Extension")->SetAsCurrency(line.Cost * quantity);
      Stamp(lines);
      lines.Post();
    } else {
      WriteErrorLog("FormMain.AddItemToAnOrder.IncreaseTheQtyOrdered could not locate the Item");
      ShowGuardedError("Procedure: IncreaseTheQtyOrdered could not locate the correct Item record.");
    }
  }
  // Runs after the line is posted, since the total and the line count are read from the table by
  // SQL.
  UpdateOrderTotals(order);
  RenumberLines(order);
  if (TFormManager* manager = FormManager()) {
    manager->RefreshAList(18);
    manager->RefreshOrders();
  }
  // Also returned when the item was already on the order and its line was left alone, so a caller
  // can still mark the item as on order.
  return order;
}

// The multipack question comes before AddItemToAnOrder, whose result then decides the marks on the
// inventory row. An item number that is not in the inventory ends the command without a message.
void TSupplyOrders::AddInventoryItemToAnOrder(const std::string& anItem_Number) {
  // A table of its own: the scratch table may be in use by the caller.
  ksdb::TKSDBTable inventory(nullptr);
  inventory.SetDatabaseName(RavirDatabaseName);
  inventory.SetTableName("Inventory");
  inventory.SetIndexName("Item_Number_ndx");
  inventory.Open();
  if (!inventory.Locate("Item_Number", Variant(anItem_Number), {})) return;
  bool useMultipack = false;
  if (BoolOf(inventory, "Multipack_Available")) {
    TField* cost = inventory.FieldByName("Multipack_Cost");
    useMultipack = AskYesNo("A Multi-pack option is available under catalog item number: " +
                            inventory.FieldByName("Multipack_Item_Number")->AsString() + kCR + kCR +
                            "A quantity of " + IntToStr(IntOf(inventory, "Multipack_Qty")) + " is priced at " +
                            MoneyText(cost->IsNull() ? Currency() : cost->AsCurrency()) + kCR + kCR +
                            "Do you want to use the Multipack Item Number instead?");
  }
  const int32_t order =
      useMultipack ? AddItemToAnOrder(inventory.FieldByName("Multipack_Item_Number")->AsString(), "FormInventory", true)
                   : AddItemToAnOrder(anItem_Number, "FormInventory", false);
  // Refreshed and located again before the edit, so the marks go onto the current row; if the item
  // has gone meanwhile, nothing is written.
  inventory.Refresh();
  if (!inventory.Locate("Item_Number", Variant(anItem_Number), {})) return;
  inventory.Edit();
  inventory.FieldByName("Last_Order_ID")->SetAsInteger(order);
  // A result of 0 means no order took the item, and the row is then marked as not on order.
  inventory.FieldByName("Is_On_Order")->SetAsBoolean(order >= 1);
  inventory.Post();
  inventory.Close();
}

// The question is asked here, before PerformInventoryDeletion opens its transaction, so no lock is
// held while the user decides. With confirm false the deletion starts at once.
void TSupplyOrders::DeleteInventory(int32_t aRecord_ID, bool confirm) {
  if (confirm &&
      !AskYesNo(std::string("Are you sure you want to Delete this inventory record?") + kCR + kCR +
                "Note: Inventory records are not only used to track physical items in stock but they are also used "
                "to identify Awards and Fees and are used on supply Orders." +
                kCR + kCR +
                "You really should ONLY delete an Inventory record if it is one that you have created yourself. "
                "Instead of deleting, simply mark the record as one that is \"Not in Use\". You can do this by "
                "selecting the menu item under the Action menu or from the right-click popup menu of the main "
                "Inventory List grid, or by clearing the \"This is an item we use in our club\" checkbox located on "
                "the Inventory Form that shows details of individual Items."))
    return;
  PerformInventoryDeletion(aRecord_ID);
}

void TSupplyOrders::PerformInventoryDeletion(int32_t aRecord_ID) {
  TCursorGuard hourglass;
  std::unique_ptr<TDatabaseTransaction> transaction;
  try {
    TRavirQuery number("select Item_Number from Inventory where Inventory_ID = :vInventory_ID");
    // The photos are keyed by item number rather than by Inventory_ID, so the number must be read
    // while the inventory row still exists.
    const Variant item = number.Int("vInventory_ID", aRecord_ID).Scalar();
    const std::string itemNumber = item.IsClear() ? std::string() : item.AsString();
    if (FormManager() != nullptr) FormManager()->CloseInventoryForm(aRecord_ID);
    // Begun only after the item's window is closed, so that the transaction covers just the two
    // deletes: either both the photos and the item go, or neither does.
    transaction = std::make_unique<TDatabaseTransaction>();
    TRavirQuery("Delete from Inventory_Photo where Item_Number = :vItem_Number").Str("vItem_Number", itemNumber).Exec();
    TRavirQuery("Delete from Inventory where Inventory_ID = :vItem_ID").Int("vItem_ID", aRecord_ID).Exec();
    transaction->Commit();
    // The in-memory item numbers and the open datasets are reloaded after the commit, so they no
    // longer offer the deleted item.
    DM1()->PopulateMemTableInventoryItemNumbers();
    DM1()->RefreshInventoryDatasets();
    if (TFormManager* manager = FormManager()) {
      manager->RefreshAList(17);
      manager->RefreshAdminForm();
    }
  } catch (const std::exception& e) {
    // With the transaction still open the message is given to Keep, since nothing may wait on the
    // user while the database is held. The other branch serves a failure before the transaction
    // began or after it ended.
    if (transaction != nullptr && transaction->Active()) {
      transaction->Keep(TDatabaseTransaction::TBox::Error,
                        "The Delete Inventory Item transaction failed due to a database error.");
      transaction->Rollback();
    } else {
      ShowErrorMessage("The Delete Inventory Item transaction failed due to a database error.");
    }
    WriteErrorLog(std::string("FormMain.PerformInventoryDeletion: ") + e.what());
  }
}

// The lists are refreshed even when the user answers No or the deletion was rolled back.
void TSupplyOrders::DeleteOrder(int32_t aRecord_ID, bool confirm) {
  if (!confirm || AskYesNo("Delete this Order record?")) PerformOrderDeletion(aRecord_ID);
  if (TFormManager* manager = FormManager()) {
    manager->RefreshAList(17);
    manager->RefreshAList(18);
  }
}

// The inventory marks are cleared first, then the lines are deleted, then the order, all in one
// transaction. The order matters: the steps that clear the marks read the order's status and its
// lines, which must still be there.
void TSupplyOrders::PerformOrderDeletion(int32_t anOrder_ID) {
  // Held by pointer so that the error path can drop the hourglass before it shows a message.
  auto hourglass = std::make_unique<TCursorGuard>();
  std::unique_ptr<TDatabaseTransaction> transaction;
  try {
    if (FormManager() != nullptr) FormManager()->CloseOrderForm(anOrder_ID);
    ksdb::TKSDBQuery& items = *DM1()->qryInventoryItem;
    // Reopened before the transaction starts, so the item lookups inside it work on current rows
    // without spending locked time on the opening.
    if (items.Active()) items.Close();
    items.Open();
    transaction = std::make_unique<TDatabaseTransaction>();
    UpdateInventoryForDeletedOrder(anOrder_ID);
    TRavirQuery lines("select Item_Number from Item where Order_ID = :vOrder_ID");
    lines.Int("vOrder_ID", anOrder_ID);
    // The numbers are gathered before the updates begin, so no update runs while the lines are
    // still being read.
    std::vector<std::string> numbers;
    for (ksdb::TKSDBQuery& r = lines.Open(); !r.Eof(); r.Next()) numbers.push_back(r.Fields().Fields(0)->AsString());
    // Last_Order_ID must still name this order, so items ordered again later keep their marks. For
    // an open or submitted order the call above has already cleared the rows it found; for other
    // orders this is the step that clears them.
    for (const std::string& number : numbers)
      TRavirQuery(
          "update Inventory set Last_Order_ID = 0, Last_Ordered = :vZero, is_on_order = False "
          "where Item_Number = :vItem_Number and Last_Order_ID = :vOrder_ID")
          .Date("vZero", TDateTime(0))
          .Str("vItem_Number", number)
          .Int("vOrder_ID", anOrder_ID)
          .Exec();
    TRavirQuery("Delete from Item where Order_ID = :vOrder_ID").Int("vOrder_ID", anOrder_ID).Exec();
    // Quoted because ORDER is a reserved word in SQL.
    TRavirQuery("Delete from \"Order\" where Order_ID = :vOrder_ID").Int("vOrder_ID", anOrder_ID).Exec();
    transaction->Commit();
    DM1()->RefreshInventoryDatasets();
  } catch (const std::exception& e) {
    hourglass.reset();
    const std::string text =
        std::string("The Delete Order transaction failed due to a database error. ") + kCR + e.what();
    if (transaction != nullptr && transaction->Active()) {
      transaction->Keep(TDatabaseTransaction::TBox::Error, text);
      transaction->Rollback();
    } else {
      ShowErrorMessage(text);
    }
    WriteErrorLog(std::string("FormMain.PerformOrderDeletion: ") + e.what());
  }
}

// Clears the marks only when this order is the item's latest: if the item was last ordered on
// order 12, deleting order 9 changes nothing and returns false. A line may carry a multipack
// number, hence the second search.
bool TSupplyOrders::UpdateInventoryLastOrderInfoForDeletedOrder(const std::string& anItem_Number,
                                                                int32_t anOrder_ID) {
  try {
    ksdb::TKSDBQuery& items = *DM1()->qryInventoryItem;
    if (!items.Active()) items.Open();
    if (!items.Locate("Item_Number", Variant(anItem_Number), {}) &&
        !items.Locate("Multipack_Item_Number", Variant(anItem_Number), {}))
      return false;
    if (IntOf(items, "Last_Order_ID") != anOrder_ID) return false;
    items.Edit();
    items.FieldByName("Last_Ordered")->Clear();
    items.FieldByName("Last_Order_ID")->Clear();
    items.FieldByName("Is_On_Order")->SetAsBoolean(false);
    items.FieldByName("Modified")->SetAsDateTime(UiNow());
    items.FieldByName("Modified_By")->SetAsInteger(CurrentUserID());
    items.Post();
    return true;
  } catch (const std::exception& e) {
    // The failure ends here, so the caller's loop goes on with the next item.
    WriteErrorLog(std::string("UpdateInventoryLastOrderInfoForDeletedOrder: ") + e.what());
    return false;
  }
}

void TSupplyOrders::UpdateInventoryForDeletedOrder(int32_t anOrder_ID) {
  TRavirQuery status("select Order_Status from \"Order\" where Order_ID = :vOrder_ID");
  const Variant s = status.Int("vOrder_ID", anOrder_ID).Scalar();
  const std::string orderStatus = s.IsClear() ? std::string() : s.AsString();
  // Only orders that are still open or submitted have their items cleared one by one here; for any
  // other status the routine returns before the caption changes.
  if (orderStatus != "Open" && orderStatus != "Submitted") return;
  try {
    TCursorGuard wait(TCursor::crSQLWait);
    // Inside the deletion's transaction: no messages are let through and
    // nothing waits, since every other copy waits on the lock meanwhile.
    TCaptionNotice caption(RoutinesOf(*this), ">>> Updating Inventory Items affected by the deleted Order ...please wait");
    TRavirQuery lines("select * from Item where Order_ID = :vOrder_ID");
    lines.Int("vOrder_ID", anOrder_ID);
    std::vector<std::string> numbers;
    for (ksdb::TKSDBQuery& r = lines.Open(); !r.Eof(); r.Next())
      numbers.push_back(r.FieldByName("Item_Number")->AsString());
    // The item numbers were collected first, so the inventory edits do not run while the lines are
    // being read.
    for (const std::string& number : numbers) UpdateInventoryLastOrderInfoForDeletedOrder(number, anOrder_ID);
    caption.Set(">>> ... now refreshing the Inventory List... ");
    if (FormManager() != nullptr) FormManager()->RefreshInventoryItem();
  } catch (const std::exception& e) {
    // Logged but not passed on, so PerformOrderDeletion continues with the lines and the order.
    WriteErrorLog(std::string("FormMain.UpdateInventoryForDeletedOrder: ") + e.what());
  }
}

}  // namespace ks
