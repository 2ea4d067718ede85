// Supply orders over the emptied starting folder: the church's address,
// order defaults of the test's own, options Inventory_Addition_Enabled and
// Auto_Order_Creation on, and four items: KS0102 "Trail Book" (order
// quantity 10), KS0300 "Vest" with its multipack KS0300M, KS0400 "Cap" of
// 10 a package with 100 in stock, and KS0500 "Pin".
#pragma once

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "app/finances/order_window.h"
#include "app/foundation/form_manager.h"
#include "app/foundation/session_state.h"
#include "platform/grid/griddriver.h"
#include "platform/ui/application.h"
#include "tests/app/foundation/foundation_fixture.h"
#include "tests/app/main/business_fixture.h"

namespace ks {

class OrderTest : public kstest::foundation::BusinessTest {
 protected:
  void SetUp() override {
    BusinessTest::SetUp();
    SetIsPrimaryDatabase(true);
    Manager = std::make_unique<TFormManager>();
    SetFormManager(Manager.get());
    RegisterFormOrder();
    Exec("update \"Option\" set Inventory_Addition_Enabled = True, Auto_Order_Creation = True, "
         "UseDefaultExpenseCategoryOnLineItems = False");
    Exec("update Administration set Church_Name = 'Grace Church', Address_Line1 = '1 Main St', City = 'Springfield', "
         "State = 'IL', Postal_Code = '62701', City_State_Postal_Code = 'Springfield, IL  62701'");
    Exec("update Order_Default set Customer_Number = '', Use_ShipTo_Name = False, ShipTo_Name = 'Grace Annex', "
         "ShipTo_Address_Line = '9 Side Rd', ShipTo_City = 'Salem', ShipTo_State = 'OR', ShipTo_Postal_Code = "
         "'97301', Order_Method = 'Mail', Shipping_Method = 'Ground', Contact_Name = 'Pat Doe', Contact_Phone = "
         "'555-0100', Contact_Email = 'pat@grace.example', Ravir_Phone = '800-555-0199', Ravir_Fax = "
         "'800-555-0198', Ravir_Email = 'orders@ravir.example', Ravir_Website = 'https://ravir.example/order', "
         "Ravir_Address = 'PO Box 10', Ravir_CSZ = 'Elgin, IL 60120'");
    Exec("delete from \"Order\"");
    Exec("delete from Item");
    Exec("delete from Inventory");
    Exec("delete from Inventory_Adjustment");
    Item(9102, "KS0102", "Trail Book", "2", 1, 10, 100, "False, NULL, NULL, 0, 0");
    Item(9300, "KS0300", "Vest", "5", 1, 0, 100, "True, 'KS0300M', 'Vest 10-pack', 10, 45");
    Item(9400, "KS0400", "Cap", "3", 10, 0, 100, "False, NULL, NULL, 0, 0");
    Item(9500, "KS0500", "Pin", "1", 1, 0, 100, "False, NULL, NULL, 0, 0");
  }
  void TearDown() override {
    for (TForm* f : Manager->Windows()) {
      if (auto* w = dynamic_cast<IRecordWindow*>(f)) w->CancelAllChanges();
      delete f;
    }
    Application->ProcessMessages();
    TFormManager::UnregisterFormClass(OrderFormClass);
    SetFormManager(nullptr);
    Manager.reset();
    BusinessTest::TearDown();
  }
  void Item(int ID, const char* Number, const char* Description, const char* Cost, int PkgQty, int OrderQty,
            int Stock, const char* Multipack) {
    Exec(std::string("insert into Inventory (Inventory_ID, Item_Number, Description, Cost, Pkg_Qty, Order_Qty, "
                     "qty_in_stock, Order_Level, Status, Vendor_ID, In_Use, is_on_order, Last_Order_ID, "
                     "Multipack_Available, Multipack_Item_Number, Multipack_Description, Multipack_Qty, "
                     "Multipack_Cost) values (") +
         std::to_string(ID) + ", '" + Number + "', '" + Description + "', " + Cost + ", " + std::to_string(PkgQty) +
         ", " + std::to_string(OrderQty) + ", " + std::to_string(Stock) + ", 0, 'New', 1, True, False, 0, " +
         Multipack + ")");
  }
  // An order of the church with customer number 55501.
  void Order(int ID, const std::string& Status, const std::string& Number = "1234") {
    Exec("insert into \"Order\" (Order_ID, Order_Date, Club_Year, Order_Status, Order_Number, Customer_Number, "
         "Church_Name, Church_Address_Line, Church_City, Church_State, Church_Postal_Code, ShipTo_Name, "
         "ShipTo_Address_Line, ShipTo_City, ShipTo_State, ShipTo_Postal_Code, Contact_Name, Contact_Phone, "
         "Contact_Email, Ravir_Address, Ravir_CSZ, Comments, Purchase_Order, Shipping_Method, Paid, Shipping_Cost, "
         "Tax) values (" +
         std::to_string(ID) + ", '2026-12-28', '2026-2027', '" + Status + "', '" + Number +
         "', '55501', 'Grace Church', '1 Main St', 'Springfield', 'IL', '62701', 'Grace Church', '1 Main St', "
         "'Springfield', 'IL', '62701', 'Pat Doe', '555-0100', 'pat@grace.example', 'PO Box 10', 'Elgin, IL 60120', "
         "'Leave at the office', 'PO-7', 'Ground', False, 0, 0)");
  }
  void Line(int Order, int LineNumber, const char* Number, const char* Description, int Qty, const char* Cost,
            int PkgQty = 1, int Received = 0, int Posted = 0) {
    Exec("insert into Item (Order_ID, Line_Number, Item_Number, Description, Pkg_Qty, Qty_Ordered, Cost, Extension, "
         "Received, Qty_Received, Qty_Backordered, Qty_Received_Posted) values (" +
         std::to_string(Order) + ", " + std::to_string(LineNumber) + ", '" + Number + "', '" + Description + "', " +
         std::to_string(PkgQty) + ", " + std::to_string(Qty) + ", " + Cost + ", " +
         std::to_string(Qty * std::stod(Cost)) + ", " + std::string(Received == Qty ? "True" : "False") + ", " + std::to_string(Received) + ", " +
         std::to_string(Qty - Received) + ", " + std::to_string(Posted) + ")");
  }
  TFormOrder* Open(int ID) {
    const size_t before = Manager->Windows().size();
    Manager->OpenForm(OrderFormClass, ID);
    if (Manager->Windows().size() == before) return nullptr;
    return dynamic_cast<TFormOrder*>(Manager->Windows().back());
  }
  TGridDriver& Grid() {
    if (!FGrid) FGrid = std::make_unique<TGridDriver>(ui());
    return *FGrid;
  }
  // The grid row of the line with that line number.
  static int RowOfLine(TFormOrder* f, int LineNumber) {
    TGridView* tv = f->cxGridLinesTV;
    TGridColumn* c = tv->ColumnByFieldName("Line_Number");
    for (int r = 0; r < tv->RowCount(); ++r)
      if (tv->Row(r).kind == TGridRow::Data && tv->DataController().Value(tv->Row(r).record, c).AsInteger() == LineNumber)
        return r;
    return -1;
  }
  bool Edit(TFormOrder* f, int LineNumber, const std::string& Column, const std::string& Text) {
    // Line 0: the new line, where the grid's focus is.
    const int row = LineNumber == 0 ? f->cxGridLinesTV->FocusedRow() : RowOfLine(f, LineNumber);
    return Grid().EditCell(f->cxGridLinesTV, row, "cxGridLinesTV" + Column, Text);
  }
  // Posts the line being edited as the lines bar's "Save Line Item" does.
  void SaveLine(TFormOrder* f) { ui().Click(f->dxBarButtonSaveLine); }
  std::string Stock(const char* Number) {
    return Value(std::string("select qty_in_stock from Inventory where Item_Number = '") + Number + "'");
  }
  std::unique_ptr<TFormManager> Manager;
  std::unique_ptr<TGridDriver> FGrid;
};

}  // namespace ks
