// The supply order window: a new order, the save checks, the lines and
// their item look-up, the cost write-back, the statuses with the items'
// order state, received stock, the printed form, the contact dialog,
// closing and deleting, and the window manager's calls.
#include "app/finances/order_window.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/finances/inventory_item_window.h"
#include "app/finances/order_contact_dialog.h"
#include "app/foundation/general_helpers.h"
#include "platform/report/engine.h"
#include "platform/report/output.h"
#include "platform/report/preview.h"
#include "platform/ui/dbctrls.h"
#include "tests/app/finances/order_test_fixture.h"

namespace ks {
namespace {

using kstest::foundation::ErrorLogDescriptions;

bool Logged(const std::string& aLine) {
  const std::vector<std::string> log = ErrorLogDescriptions();
  return std::find(log.begin(), log.end(), aLine) != log.end();
}

TEST_F(OrderTest, NewOrderIsPostedWithTheDefaultsAndNoDeletesIt) {
  for (const bool useShipTo : {false, true}) {
    SCOPED_TRACE(useShipTo ? "default ship-to" : "church ship-to");
    Exec(std::string("update Order_Default set Use_ShipTo_Name = ") + (useShipTo ? "True" : "False"));
    TFormOrder* f = Open(0);
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(Rows("select Club_Year, Order_Status, Church_Name, Church_Address_Line, Church_City, Church_State, "
                   "Church_Postal_Code, Order_Method, Shipping_Method, Ravir_Phone, Ravir_Email, Ravir_Address, "
                   "Contact_Name, Paid from \"Order\""),
              "2026-2027,Open,Grace Church,1 Main St,Springfield,IL,62701,Mail,Ground,800-555-0199,"
              "orders@ravir.example,PO Box 10,Pat Doe,False");
    EXPECT_EQ(Rows("select ShipTo_Name, ShipTo_Address_Line, ShipTo_City, ShipTo_State, ShipTo_Postal_Code from "
                   "\"Order\""),
              useShipTo ? "Grace Annex,9 Side Rd,Salem,OR,97301" : "Grace Church,1 Main St,Springfield,IL,62701");
    EXPECT_EQ(Value("select Order_Date from \"Order\""), DateToStr(UiNow()));
    EXPECT_EQ(f->HeaderText(), "The order is Open. and line items may be added, edited, or deleted.");
    EXPECT_EQ(f->Width(), 840);
    EXPECT_EQ(f->Height(), 700);
    EXPECT_EQ(f->Caption(), "Order : " + DateToStr(UiNow()));
    ui().Expect(Box::Question("Do you want to save changes made to the Order record? ")).Answer(mrNo);
    ui().CloseWindow(f);
    Application->ProcessMessages();
    EXPECT_EQ(Count("\"Order\""), 0);
    EXPECT_TRUE(Manager->Windows().empty());
  }
}

TEST_F(OrderTest, AMissingOrderIsReportedAndNoWindowStays) {
  ui().Expect(Box::Error("Unable to locate an Order record for Order_ID: 999\r\nIf this occurs when you clicked the "
                         "\"Open Order\" button from the Inventory form, it is likely that the Order record has been "
                         "deleted. The Order form must now close."));
  EXPECT_EQ(Open(999), nullptr);
  Application->ProcessMessages();
  EXPECT_TRUE(Manager->Windows().empty());
}

TEST_F(OrderTest, BelowAMainWindowOf768TheWindowIs60Lower) {
  auto* main = new TForm(Application);
  main->SetBounds(0, 0, 1000, 700);
  Application->SetMainForm(main);
  Order(400, "Open");
  TFormOrder* f = Open(400);
  ASSERT_NE(f, nullptr);
  EXPECT_EQ(f->Height(), 640);
  EXPECT_EQ(f->Width(), 840);
  delete f;
  Application->SetMainForm(nullptr);
  delete main;
}

TEST_F(OrderTest, SaveNeedsTheChurchAddress) {
  const std::string address = "\r\nGo to Admin > General > Club and Church Info to enter your address.";
  struct TCase {
    const char* Column;
    std::string Text;
  };
  const TCase cases[] = {
      {"Church_Name",
       "Your Church Name is required. \r\nGo to Admin > General > Club and Church Info \r\nand enter your Church "
       "Name and address info."},
      {"Church_Address_Line", "The Church Address Line is required. " + address},
      {"Church_City", "The Church City is required. " + address},
      {"Church_State", "The Church State is required. " + address},
      {"Church_Postal_Code", "The Church Postal Code is required. " + address},
  };
  int id = 500;
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Column);
    Order(++id, "Open");
    Exec("update \"Order\" set " + std::string(c.Column) + " = '' where Order_ID = " + std::to_string(id));
    TFormOrder* f = Open(id);
    ASSERT_NE(f, nullptr);
    ASSERT_TRUE(ui().Retype(f->cxDBTextEditComments, "Rush"));
    ui().Expect(Box::Information(c.Text));
    ui().Click(f->dxBarButtonSave);
    EXPECT_TRUE(f->NeedToSave());
    EXPECT_EQ(Value("select Comments from \"Order\" where Order_ID = " + std::to_string(id)), "Leave at the office");
  }
}

TEST_F(OrderTest, AMissingCustomerNumberIsAskedForOrTakenFromTheDefaults) {
  const Input prompt("Your Ravir Customer Number is needed", "Ravir Customer Number:");
  Order(510, "Open");
  Exec("update \"Order\" set Customer_Number = '' where Order_ID = 510");
  TFormOrder* f = Open(510);
  ASSERT_NE(f, nullptr);
  ASSERT_TRUE(ui().Retype(f->cxDBTextEditComments, "Rush"));
  // Cancel: the save fails without a message.
  ui().Expect(prompt).Cancel();
  ui().Click(f->dxBarButtonSave);
  EXPECT_TRUE(f->NeedToSave());
  EXPECT_EQ(Value("select Comments from \"Order\" where Order_ID = 510"), "Leave at the office");
  ui().Expect(prompt).Answer("55501");
  ui().Click(f->dxBarButtonSave);
  EXPECT_FALSE(f->NeedToSave());
  EXPECT_EQ(Rows("select Customer_Number, Comments from \"Order\" where Order_ID = 510"), "55501,Rush");
  EXPECT_EQ(Value("select Customer_Number from Order_Default"), "55501");

  // A default number is taken without a question.
  Order(511, "Open");
  Exec("update \"Order\" set Customer_Number = '' where Order_ID = 511");
  Exec("update Order_Default set Customer_Number = '77777'");
  TFormOrder* g = Open(511);
  ASSERT_NE(g, nullptr);
  ASSERT_TRUE(ui().Retype(g->cxDBTextEditComments, "Soon"));
  ui().Click(g->dxBarButtonSave);
  EXPECT_EQ(Value("select Customer_Number from \"Order\" where Order_ID = 511"), "77777");
}

TEST_F(OrderTest, ANewLineTakesTheItemsValues) {
  struct TCase {
    const char* Typed;
    TModalResult Multipack;  // mrNone: no question
    const char* Line;        // Item_Number, Description, Pkg_Qty, Qty_Ordered, Cost, Extension
  };
  const TCase cases[] = {
      {"KS0102", mrNone, "KS0102,Trail Book,1,10,2,20"},
      {"ks0102", mrNone, "KS0102,Trail Book,1,10,2,20"},
      {"KS0300", mrYes, "KS0300M,Vest 10-pack,10,1,45,45"},
      {"KS0300", mrNo, "KS0300,Vest,1,1,5,5"},
      {"KS0300M", mrNone, "KS0300M,Vest 10-pack,10,1,45,45"},
  };
  int id = 600;
  for (const TCase& c : cases) {
    SCOPED_TRACE(std::string(c.Typed) + (c.Multipack == mrYes ? " yes" : c.Multipack == mrNo ? " no" : ""));
    Order(++id, "Open");
    TFormOrder* f = Open(id);
    ASSERT_NE(f, nullptr);
    ui().Click(f->dxBarButtonNewLine);
    EXPECT_EQ(f->tblItem->FieldByName("Qty_Ordered")->AsInteger(), 1);
    if (c.Multipack != mrNone)
      ui().Expect(Box::Question("A Multi-pack option is available under catalog item number: KS0300M\r\nA quantity of "
                                "10 is priced at " +
                                MoneyText(Currency::FromInt(45)) +
                                "\r\nDo you want to use the Multipack Item Number instead?"))
          .Answer(c.Multipack);
    ASSERT_TRUE(Edit(f, 0, "Item_Number", c.Typed));
    SaveLine(f);
    EXPECT_EQ(Rows("select Item_Number, Description, Pkg_Qty, Qty_Ordered, Cost, Extension, Line_Number from Item "
                   "where Order_ID = " +
                   std::to_string(id)),
              std::string(c.Line) + ",1");
  }
}

TEST_F(OrderTest, AnUnknownItemNumberIsReportedAndKept) {
  Order(620, "Open");
  TFormOrder* f = Open(620);
  ASSERT_NE(f, nullptr);
  ui().Click(f->dxBarButtonNewLine);
  ui().Expect(Box::Error("GetItemCostAndDescription procedure could not locate this Item Number"));
  ASSERT_TRUE(Edit(f, 0, "Item_Number", "ZZ99"));
  SaveLine(f);
  EXPECT_EQ(Rows("select Item_Number, Qty_Ordered from Item where Order_ID = 620"), "ZZ99,1");
  EXPECT_TRUE(Logged("TFormOrder.GetItemCostAndDescription: DM1.qryInventoryItem.Locate(Item_Number) failed."));
}

TEST_F(OrderTest, TotalsAddShippingAndTax) {
  Order(650, "Open");
  Line(650, 1, "KS0102", "Trail Book", 10, "2");
  Line(650, 2, "KS0500", "Pin", 30, "1");
  TFormOrder* f = Open(650);
  ASSERT_NE(f, nullptr);
  ASSERT_TRUE(ui().Retype(f->cxDBCurrencyEditShipping, "5"));
  ASSERT_TRUE(ui().Retype(f->cxDBCurrencyEditTax, "1"));
  ui().Focus(f->cxDBTextEditComments);
  EXPECT_EQ(f->DisplayedTotal(), Currency::FromInt(56));
  EXPECT_EQ(f->lblTotalValue->Caption(), MoneyText(Currency::FromInt(56)));
  // A quantity change shows the new extension and total at once.
  ASSERT_TRUE(Edit(f, 2, "Qty_Ordered", "40"));
  SaveLine(f);
  EXPECT_EQ(f->DisplayedTotal(), Currency::FromInt(66));
  ui().Click(f->dxBarButtonSave);
  EXPECT_EQ(Rows("select Total, SubTotal, Line_Items from \"Order\" where Order_ID = 650"), "66,60,2");
}

TEST_F(OrderTest, DeletingALineRenumbersAndClearsTheItemsOrderState) {
  Order(660, "Open");
  Line(660, 1, "KS0102", "Trail Book", 10, "2");
  Line(660, 2, "KS0400", "Cap", 3, "3", 10);
  Line(660, 3, "KS0500", "Pin", 2, "1");
  Exec("update Inventory set is_on_order = True, Last_Order_ID = 660 where Item_Number in ('KS0400', 'KS0500')");
  TFormOrder* f = Open(660);
  ASSERT_NE(f, nullptr);
  ASSERT_TRUE(Grid().FocusRow(f->cxGridLinesTV, RowOfLine(f, 2)));
  ui().Expect(Box::Question("Delete the selected line item?")).Answer(mrYes);
  ui().Click(f->dxBarButtonDeleteLine);
  EXPECT_EQ(Rows("select Line_Number, Item_Number from Item where Order_ID = 660 order by Line_Number"),
            "1,KS0102|2,KS0500");
  EXPECT_EQ(Rows("select Item_Number, is_on_order, Last_Order_ID from Inventory where Item_Number in ('KS0400', "
                 "'KS0500') order by Item_Number"),
            "KS0400,False,0|KS0500,True,660");
  EXPECT_EQ(Rows("select SubTotal from \"Order\" where Order_ID = 660"), "22");
}

TEST_F(OrderTest, AChangedCostIsWrittenBackToTheItem) {
  const std::string question =
      "You have changed the Cost for this item. Do you want to update the master Inventory record to reflect this "
      "new Cost?";
  Order(700, "Open");
  Line(700, 1, "KS0102", "Trail Book", 10, "2");
  Line(700, 2, "KS0300M", "Vest 10-pack", 1, "45", 10);
  Line(700, 3, "ZZ99", "Unknown", 1, "1");
  TFormOrder* f = Open(700);
  ASSERT_NE(f, nullptr);
  const std::string note = " on this item was updated from Order ID 700 on " + DateToStr(UiNow()) + " by User 100.";

  ui().Expect(Box::Question(question)).Answer(mrYes);
  ui().Expect(Box::Information("The Cost in the master Inventory Item record has been updated"));
  ASSERT_TRUE(Edit(f, 1, "Cost", "2.5"));
  SaveLine(f);
  EXPECT_EQ(Rows("select Cost, Notes, Modified_By from Inventory where Item_Number = 'KS0102'"),
            "2.5,  Note: The Cost" + note + ",100");
  EXPECT_EQ(Rows("select Extension from Item where Order_ID = 700 and Line_Number = 1"), "25");

  ui().Expect(Box::Question(question)).Answer(mrYes);
  ui().Expect(Box::Information("The Multipack Cost in the master Inventory Item record has been updated."));
  ASSERT_TRUE(Edit(f, 2, "Cost", "40"));
  SaveLine(f);
  EXPECT_EQ(Rows("select Cost, Multipack_Cost, Notes from Inventory where Item_Number = 'KS0300'"),
            "5,40,  Note: The Multipack_Cost" + note);

  ui().Expect(Box::Question(question)).Answer(mrYes);
  ui().Expect(Box::Error("No master Inventory record was found for Item Number: ZZ99"));
  ASSERT_TRUE(Edit(f, 3, "Cost", "3"));
  SaveLine(f);
  EXPECT_TRUE(Logged("UnitFormOrder.UpdateInventoryCost could not find Inventory.Item_Number = ZZ99"));

  // No leaves the item alone.
  ui().Expect(Box::Question(question)).Answer(mrNo);
  ASSERT_TRUE(Edit(f, 1, "Cost", "9"));
  SaveLine(f);
  EXPECT_EQ(Value("select Cost from Inventory where Item_Number = 'KS0102'"), "2.5");
}

TEST_F(OrderTest, EachStatusSetsTheLinesAndTheItemsOrderState) {
  struct TCase {
    const char* Status;
    bool Editing, NewLine, Submitted, ReceivedColumns;
    // is_on_order, Last_Ordered, Last_Order_ID of the open line's item,
    // then of the received line's item.
    std::string Items;
  };
  const std::string date = DateToStr(EncodeDate(2026, 12, 28));
  const TCase cases[] = {
      {"Open", true, true, false, false, "KS0102,True,,800|KS0500,True,,800"},
      {"Submitted", false, false, true, false, "KS0102,True," + date + ",800|KS0500,True," + date + ",800"},
      {"Received", true, false, true, true, "KS0102,True,,0|KS0500,False,,0"},
      {"Closed", false, false, true, true, "KS0102,True,,0|KS0500,False,,0"},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Status);
    const std::string& items = c.Items;
    Exec("delete from \"Order\"");
    Exec("delete from Item");
    Exec("update Inventory set is_on_order = False, Last_Order_ID = 0, Last_Ordered = NULL");
    Order(800, c.Status == std::string("Open") ? "Submitted" : "Open");
    Line(800, 1, "KS0102", "Trail Book", 10, "2");
    Line(800, 2, "KS0500", "Pin", 2, "1", 1, 2, 2);
    TFormOrder* f = Open(800);
    ASSERT_NE(f, nullptr);
    if (c.Status == std::string("Closed"))
      ui().Expect(Box::Question("There are Back-ordered items. Are you sure you want to set this Order Status to "
                                "\"Closed\"?"))
          .Answer(mrYes);
    ASSERT_TRUE(ui().Select(f->cxDBComboBoxOrderStatus, c.Status));
    EXPECT_EQ(f->HeaderText(), OrderStatusHeaderText(c.Status));
    EXPECT_EQ(f->lblHeaderText->Caption(), OrderStatusHeaderText(c.Status));
    EXPECT_EQ(Value("select Order_Status from \"Order\""), c.Status);
    EXPECT_EQ(f->cxGridLinesTVCost->Editing && f->cxGridLinesTV->Editing, c.Editing);
    EXPECT_EQ(f->cxGridLinesTVItem_Number->Editing && f->cxGridLinesTV->Editing, c.NewLine);
    EXPECT_EQ(f->ActionNewLine->Enabled(), c.NewLine);
    EXPECT_EQ(f->ActionDeleteLine->Enabled(), c.NewLine);
    EXPECT_EQ(f->cxDBDateEditDateSubmitted->Enabled(), c.Submitted);
    for (TGridColumn* col : {f->cxGridLinesTVReceived, f->cxGridLinesTVQty_Received, f->cxGridLinesTVQty_Backordered})
      EXPECT_EQ(col->Visible(), c.ReceivedColumns) << col->Caption;
    EXPECT_EQ(Rows("select Item_Number, is_on_order, Last_Ordered, Last_Order_ID from Inventory where Item_Number in "
                   "('KS0102', 'KS0500') order by Item_Number"),
              items);
    EXPECT_EQ(f->Caption(), "Order 1234: " + date);
    delete f;
  }
}

TEST_F(OrderTest, SubmittedStampsTheDateUnlessALaterOneIsStored) {
  Order(810, "Open");
  Line(810, 1, "KS0102", "Trail Book", 10, "2");
  // An open item window shows the item's new order state.
  RegisterFormInventory();
  Manager->OpenForm("TFormInventory", 9102);
  auto* item = dynamic_cast<TFormInventory*>(Manager->Windows().back());
  ASSERT_NE(item, nullptr);
  EXPECT_EQ(item->StatusBar->Panels(1)->Text(), "On Order: No");
  TFormOrder* f = Open(810);
  ASSERT_NE(f, nullptr);
  ASSERT_TRUE(ui().Select(f->cxDBComboBoxOrderStatus, "Submitted"));
  EXPECT_EQ(Value("select Date_Submitted from \"Order\" where Order_ID = 810"), DateToStr(UiNow()));
  EXPECT_EQ(item->StatusBar->Panels(1)->Text(), "On Order: Yes");
  EXPECT_EQ(item->StatusBar->Panels(2)->Text(), "Last Ordered: " + DateToStr(EncodeDate(2026, 12, 28)));
  TFormManager::UnregisterFormClass("TFormInventory");
  // Back to Open clears Last_Ordered.
  ASSERT_TRUE(ui().Select(f->cxDBComboBoxOrderStatus, "Open"));
  EXPECT_EQ(Rows("select is_on_order, Last_Ordered from Inventory where Item_Number = 'KS0102'"), "True,");
  Exec("update \"Order\" set Date_Submitted = '2027-03-01' where Order_ID = 810");
  f->RefreshData();
  ASSERT_TRUE(ui().Select(f->cxDBComboBoxOrderStatus, "Submitted"));
  EXPECT_EQ(Value("select Date_Submitted from \"Order\" where Order_ID = 810"), DateToStr(EncodeDate(2027, 3, 1)));
}

TEST_F(OrderTest, ReceivedAndClosedAskTheirQuestions) {
  Exec("update \"Option\" set Inventory_Addition_Enabled = False");
  Order(820, "Submitted");
  Line(820, 1, "KS0102", "Trail Book", 10, "2");
  TFormOrder* f = Open(820);
  ASSERT_NE(f, nullptr);
  ui().Expect(Box::Question("As you mark each item received, do you want to increase your Inventory Quantity in "
                            "Stock?")
                  .Prefix())
      .Answer(mrYes);
  ASSERT_TRUE(ui().Select(f->cxDBComboBoxOrderStatus, "Received"));
  EXPECT_EQ(Value("select Inventory_Addition_Enabled from \"Option\""), "True");
  ui().Expect(Box::Question("There are Back-ordered items. Are you sure you want to set this Order Status to "
                            "\"Closed\"?"))
      .Answer(mrNo);
  ASSERT_TRUE(ui().Select(f->cxDBComboBoxOrderStatus, "Closed"));
  EXPECT_EQ(f->tblOrder->FieldByName("Order_Status")->AsString(), "Received");
  EXPECT_EQ(f->HeaderText(), OrderStatusHeaderText("Received"));
  ui().Click(f->dxBarButtonSave);
  EXPECT_EQ(Value("select Order_Status from \"Order\" where Order_ID = 820"), "Received");
}

TEST_F(OrderTest, ReceivedPackagesGoIntoTheStockOnce) {
  Order(900, "Received");
  Line(900, 1, "KS0400", "Cap", 3, "3", 10);
  TFormOrder* f = Open(900);
  ASSERT_NE(f, nullptr);
  auto posted = [this] { return Value("select Qty_Received_Posted from Item where Order_ID = 900"); };

  ASSERT_TRUE(Grid().ClickCell(f->cxGridLinesTV, RowOfLine(f, 1), "cxGridLinesTVReceived"));
  SaveLine(f);
  EXPECT_EQ(Stock("KS0400"), "130");
  EXPECT_EQ(posted(), "3");
  EXPECT_EQ(Rows("select Qty_Received, Qty_Backordered from Item where Order_ID = 900"), "3,0");

  ASSERT_TRUE(Grid().ClickCell(f->cxGridLinesTV, RowOfLine(f, 1), "cxGridLinesTVReceived"));
  SaveLine(f);
  EXPECT_EQ(Stock("KS0400"), "100");
  EXPECT_EQ(posted(), "0");

  ui().Expect(Box::Warning(
      "The Qty Received should not be greater than the Qty Ordered. You should probably make an adjustment."));
  ASSERT_TRUE(Edit(f, 1, "Qty_Received", "5"));
  SaveLine(f);
  EXPECT_EQ(Rows("select Qty_Received, Qty_Backordered, Qty_Received_Posted from Item where Order_ID = 900"),
            "5,-2,5");
  EXPECT_EQ(Stock("KS0400"), "150");
}

TEST_F(OrderTest, StockNotAddedWhileTheOptionIsOffIsAddedLater) {
  Exec("update \"Option\" set Inventory_Addition_Enabled = False");
  Order(910, "Received");
  Line(910, 1, "KS0400", "Cap", 3, "3", 10);
  TFormOrder* f = Open(910);
  ASSERT_NE(f, nullptr);
  ASSERT_TRUE(Grid().ClickCell(f->cxGridLinesTV, RowOfLine(f, 1), "cxGridLinesTVReceived"));
  SaveLine(f);
  EXPECT_EQ(Stock("KS0400"), "100");
  EXPECT_EQ(Rows("select Qty_Received, Qty_Received_Posted from Item where Order_ID = 910"), "3,0");
  ui().Expect(Box::Question("Do you want to save changes made to the Order record? ")).Answer(mrYes);
  ui().Click(f->dxBarButtonClose);
  Application->ProcessMessages();

  Exec("update \"Option\" set Inventory_Addition_Enabled = True");
  f = Open(910);
  ASSERT_NE(f, nullptr);
  ASSERT_TRUE(Edit(f, 1, "Qty_Received", "2"));
  SaveLine(f);
  EXPECT_EQ(Stock("KS0400"), "120");
  EXPECT_EQ(Value("select Qty_Received_Posted from Item where Order_ID = 910"), "2");
}

TEST_F(OrderTest, ASecondaryCopyJournalsTheReceivedStock) {
  Order(920, "Received");
  Line(920, 1, "KS0400", "Cap", 3, "3", 10);
  SetIsPrimaryDatabase(false);
  TFormOrder* f = Open(920);
  ASSERT_NE(f, nullptr);
  ASSERT_TRUE(Grid().ClickCell(f->cxGridLinesTV, RowOfLine(f, 1), "cxGridLinesTVReceived"));
  SaveLine(f);
  SetIsPrimaryDatabase(true);
  EXPECT_EQ(Rows("select Item_Number, Quantity from Inventory_Adjustment"), "KS0400,30");
  EXPECT_EQ(Stock("KS0400"), "100");
  EXPECT_EQ(Value("select Qty_Received_Posted from Item where Order_ID = 920"), "3");
}

TEST_F(OrderTest, TheOrderFormPrintsTheOrder) {
  Exec("update Administration set Report_Path = '/reports'");
  Order(1000, "Submitted");
  Exec("update \"Order\" set ShipTo_City = '', ShipTo_State = '', ShipTo_Postal_Code = '', Shipping_Cost = 5, "
       "Tax = 1, SubTotal = 50, Total = 56 where Order_ID = 1000");
  Line(1000, 1, "KS0102", "Trail Book", 10, "2");
  Line(1000, 2, "KS0500", "Pin", 30, "1");
  TFormOrder* f = Open(1000);
  ASSERT_NE(f, nullptr);
  const TReportLayout layout = f->BuildOrderForm();
  const std::string dump = RunReport(layout).Dump();
  for (const char* text :
       {"Ravir - Supply Order", "PO Box 10", "Elgin, IL 60120", "mailto:orders@ravir.example",
        "https://ravir.example/order", " Church Name ", "Grace Church", "1 Main St", "Springfield, IL  62701",
        "Contact", "Pat Doe", "555-0100", "pat@grace.example", " Ship To ", "Shipping Method", "Ground",
        "Church Purchase Order", "PO-7", " Customer # ", "55501", " Order # ", "1234", "(office use only)",
        " Comments  ", "Leave at the office", "Line #", "Item Number", "Order Qty", "Pkg Qty", "Item Description",
        "Price", "Extension", "Trail Book", "$20.00", "$30.00", "Subtotal:", "$50.00", "Shipping/Handling:", "$5.00",
        "Tax:", "$1.00", "Order Total:", "$56.00"})
    EXPECT_NE(dump.find(text), std::string::npos) << text;
  // The ship-to city line left with its comma alone prints empty.
  EXPECT_EQ(layout.Title.Items.end(),
            std::find_if(layout.Title.Items.begin(), layout.Title.Items.end(),
                         [](const TReportItem& i) { return i.Name == "ppLabelShipToCSZ" && !i.Caption.empty(); }));
  EXPECT_EQ(PrintFileName(layout.FileFolder, layout.FileTitle), "/reports/Order 123412-28-2026 Cust 55501.pdf");
  // "Print Preview" shows the form; its print dialog proposes that file.
  std::string proposed;
  ui().ExpectModal<TFormReportPreview>([&](TFormReportPreview& p, TUiDriver& drv) {
    ui().ExpectModal<TFormReportPrintDialog>([&](TFormReportPrintDialog& d, TUiDriver& drv2) {
      proposed = d.edFileName->Text();
      drv2.Click(d.btnCancel);
    });
    drv.Click(p.btnPrint);
    drv.Click(p.btnClose);
  });
  ui().Click(f->dxBarButtonPrint);
  EXPECT_EQ(proposed, "/reports/Order 123412-28-2026 Cust 55501.pdf");

  // A typed order number never selects another folder.
  const std::string odd = OrderPrintFileName("/reports", "../x", EncodeDate(2026, 12, 28), "55501");
  EXPECT_EQ(odd.substr(0, odd.rfind('/')), "/reports");
}

TEST_F(OrderTest, TheContactDialogKeepsOrPutsBackItsValues) {
  Order(1100, "Open");
  TFormOrder* f = Open(1100);
  ASSERT_NE(f, nullptr);
  const int states = Count("Gen_State");
  ui().ExpectModal<TFormOrderContactAndShipToDlg>([&](TFormOrderContactAndShipToDlg& d, TUiDriver& drv) {
    ASSERT_EQ(d.cxDBComboBoxShipToState->Items.Count(), states + 1);
    EXPECT_EQ(d.cxDBComboBoxShipToState->Items[0], "");
    EXPECT_EQ(d.Caption(), "Order Contact and Ship To");
    EXPECT_NE(d.lblNote->Caption().find("apply only to this single order"), std::string::npos);
    EXPECT_EQ(d.cxDBTextEditShipToName->Text(), "Grace Church");
    drv.Retype(d.cxDBTextEditShipToName, "Grace Hall");
    drv.Retype(d.cxDBTextEditContactName, "Lee Roe");
    drv.Click(d.btnOK);
  });
  ui().Click(f->dxBarButtonEditContactInfo);
  EXPECT_EQ(Rows("select ShipTo_Name, Contact_Name from \"Order\" where Order_ID = 1100"), "Grace Hall,Lee Roe");

  // Cancel puts back the dialog's values and keeps the header's typing.
  ASSERT_TRUE(ui().Retype(f->cxDBTextEditPurchaseOrder, "PO-99"));
  ui().ExpectModal<TFormOrderContactAndShipToDlg>([&](TFormOrderContactAndShipToDlg& d, TUiDriver& drv) {
    drv.Retype(d.cxDBTextEditShipToName, "Elsewhere");
    drv.Retype(d.cxDBTextEditContactEmail, "x@y.example");
    drv.Focus(d.cxDBTextEditContactPhone);
    drv.Click(d.btnCancel);
  });
  ui().Click(f->dxBarButtonEditContactInfo);
  ui().Click(f->dxBarButtonSave);
  EXPECT_EQ(Rows("select ShipTo_Name, Contact_Email, Purchase_Order from \"Order\" where Order_ID = 1100"),
            "Grace Hall,pat@grace.example,PO-99");
}

TEST_F(OrderTest, TheGridMenuRestoresTheDefaultLayoutAtTheNextOpening) {
  Order(1150, "Open");
  TFormOrder* f = Open(1150);
  ASSERT_NE(f, nullptr);
  ui().Expect(Box::Information("The previously saved layout settings have been cleared. To restore the default "
                               "layout of the grid, please close and reopen this order."));
  EXPECT_TRUE(ui().MainMenu(f, "Grid|Restore Default Grid Layout"));
}

TEST_F(OrderTest, DeleteOrderRemovesTheOrderAndItsLinesAndCloses) {
  Order(1200, "Open");
  Line(1200, 1, "KS0102", "Trail Book", 10, "2");
  TFormOrder* f = Open(1200);
  ASSERT_NE(f, nullptr);
  ui().Expect(Box::Question("Delete this Order record?")).Answer(mrNo);
  ui().Click(f->dxBarButtonDelete);
  EXPECT_EQ(Count("\"Order\""), 1);
  ui().Expect(Box::Question("Delete this Order record?")).Answer(mrYes);
  ui().Click(f->dxBarButtonDelete);
  Application->ProcessMessages();
  EXPECT_EQ(Count("\"Order\""), 0);
  EXPECT_EQ(Count("Item"), 0);
  EXPECT_TRUE(Manager->Windows().empty());
}

TEST_F(OrderTest, AFailureInTheCloseQueryKeepsTheWindowOpen) {
  Order(1300, "Open");
  Line(1300, 1, "KS0102", "Trail Book", 10, "2");
  TFormOrder* f = Open(1300);
  ASSERT_NE(f, nullptr);
  // A line whose post fails.
  f->tblItem->BeforePost = [](TDataSet*) { throw Exception("the disk is full"); };
  ASSERT_TRUE(Edit(f, 1, "Qty_Ordered", "4"));
  ui().Expect(Box::Warning("the disk is full"));
  ui().CloseWindow(f);
  Application->ProcessMessages();
  ASSERT_EQ(Manager->Windows().size(), 1u);
  EXPECT_TRUE(Logged("FormOrder.FormCloseQuery: the disk is full"));
  f->tblItem->BeforePost = nullptr;
}

TEST_F(OrderTest, TheWindowManagerReachesTheOrder) {
  Order(1400, "Open");
  Line(1400, 1, "KS0102", "Trail Book", 10, "2");
  Line(1400, 2, "KS0500", "Pin", 2, "1");
  TFormOrder* f = Open(1400);
  ASSERT_NE(f, nullptr);
  Manager->SetFocusOnOrderLineItem(1400, "KS0500");
  EXPECT_EQ(f->tblItem->FieldByName("Line_Number")->AsInteger(), 2);
  EXPECT_EQ(f->cxGridLinesTV->FocusedRow(), RowOfLine(f, 2));

  ASSERT_EQ(Main().AddItemToAnOrder("KS0400", "test", false), 1400);
  Manager->RefreshOrders();
  EXPECT_EQ(f->tblItem->RecordCount(), 3);
  EXPECT_NE(RowOfLine(f, 3), -1);

  // The item window's "Open Order" opens (or brings up) this window.
  RegisterFormInventory();
  Exec("update Inventory set Last_Order_ID = 1400 where Item_Number = 'KS0500'");
  ui().Click(f->dxBarButtonClose);
  Application->ProcessMessages();
  Manager->OpenForm("TFormInventory", 9500);
  ASSERT_FALSE(Manager->Windows().empty());
  auto* item = dynamic_cast<TFormInventory*>(Manager->Windows().back());
  ASSERT_NE(item, nullptr);
  ui().Click(item->dxBarButtonOpenOrder);
  auto* order = dynamic_cast<TFormOrder*>(Manager->Windows().back());
  ASSERT_NE(order, nullptr);
  EXPECT_EQ(order->Tag, 1400);
  EXPECT_EQ(order->tblItem->FieldByName("Item_Number")->AsString(), "KS0500");
  TFormManager::UnregisterFormClass("TFormInventory");
}

}  // namespace
}  // namespace ks
