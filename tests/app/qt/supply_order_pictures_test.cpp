// The supply order windows shown for real (Qt, offscreen), over orders of
// the test's own.
//
// order-open.png shows an Open order of three lines (Trail Book, Cap, Pin)
// with shipping 5.00, tax 1.00 and the total 56.00, without the received
// columns.  order-received.png shows the same order Received: its header
// text and the "Rcvd", "Qty Rcvd" and "Qty on B/O" columns, every line
// received (the Cap line ticked by a click).
// order-contact-dialog.png shows the contact and ship-to dialog with the
// state list and its note.  order-list.png shows the order list with
// "Show:" on 2026-2027 and its footer.  order-form-page1.png is the first
// page of the printed order form, from its PDF.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>

#include "app/finances/order_contact_dialog.h"
#include "app/finances/order_list.h"
#include "app/finances/order_window.h"
#include "app/foundation/form_manager.h"
#include "app/foundation/session_state.h"
#include "app/main/main_routines.h"
#include "platform/qt/qtapp.h"
#include "platform/qt/qtreport.h"
#include "platform/report/engine.h"
#include "tests/app/qt/qt_pictures.h"
#include "tests/support/command_output.h"
#include "tests/support/screenshots.h"
#include "tests/support/temp_dir.h"

namespace ks {
namespace {

class SupplyOrderQtTest : public kstest::qtpictures::TDataModulesQtTest {
 protected:
  void SetUp() override {
    TDataModulesQtTest::SetUp();
    StartOnTheClubDate();
    Exec("delete from Inventory");
    Exec("delete from \"Order\"");
    Exec("delete from Item");
    Exec("update Order_Default set Ravir_Phone = '800-555-0199', Ravir_Fax = '800-555-0198', Ravir_Email = "
         "'orders@ravir.example', Ravir_Website = 'https://ravir.example/order'");
    Exec("update Administration set City_State_Postal_Code = 'Springfield, IL  62701'");
    for (const char* v : {"(9102, 'KS0102', 'Trail Book', 2, 1)", "(9400, 'KS0400', 'Cap', 3, 10)",
                          "(9500, 'KS0500', 'Pin', 1, 1)"})
      Exec(std::string("insert into Inventory (Inventory_ID, Item_Number, Description, Cost, Pkg_Qty) values ") + v);
    Exec("update Inventory set qty_in_stock = 100");
    Exec("update \"Option\" set Inventory_Addition_Enabled = True");
    Exec("insert into \"Order\" (Order_ID, Order_Date, Club_Year, Order_Status, Order_Number, Customer_Number, "
         "Church_Name, Church_Address_Line, Church_City, Church_State, Church_Postal_Code, ShipTo_Name, "
         "ShipTo_Address_Line, ShipTo_City, ShipTo_State, ShipTo_Postal_Code, Contact_Name, Contact_Phone, "
         "Contact_Email, Ravir_Address, Ravir_CSZ, Comments, Purchase_Order, Shipping_Method, Order_Method, Paid, "
         "Shipping_Cost, Tax, SubTotal, Total, Line_Items) values (77, '2026-12-28', '2026-2027', 'Open', '1234', "
         "'55501', 'Grace Church', '1 Main St', 'Springfield', 'IL', '62701', 'Grace Church', '1 Main St', "
         "'Springfield', 'IL', '62701', 'Pat Doe', '555-0100', 'pat@grace.example', 'PO Box 10', 'Elgin, IL 60120', "
         "'Leave at the office', 'PO-7', 'Ground', 'Mail', False, 5, 1, 50, 56, 3)");
    Line(1, "KS0102", "Trail Book", 10, "2", "20", 1, 10);
    Line(2, "KS0400", "Cap", 5, "3", "15", 10, 3);
    Line(3, "KS0500", "Pin", 15, "1", "15", 1, 15);
    FManager = std::make_unique<TFormManager>();
    SetFormManager(FManager.get());
  }
  void TearDown() override {
    SetFormManager(nullptr);
    FManager.reset();
    TDataModulesQtTest::TearDown();
  }
  void Line(int Number, const char* Item, const char* Description, int Qty, const char* Cost, const char* Extension,
            int PkgQty, int Received) {
    Exec("insert into Item (Order_ID, Line_Number, Item_Number, Description, Pkg_Qty, Qty_Ordered, Cost, Extension, "
         "Received, Qty_Received, Qty_Backordered, Qty_Received_Posted) values (77, " +
         std::to_string(Number) + ", '" + Item + "', '" + Description + "', " + std::to_string(PkgQty) + ", " +
         std::to_string(Qty) + ", " + Cost + ", " + Extension + ", " + (Received == Qty ? "True" : "False") + ", " +
         std::to_string(Received) + ", " + std::to_string(Qty - Received) + ", " + std::to_string(Received) + ")");
  }
  std::unique_ptr<TFormManager> FManager;
  ks::TMainWindowRoutines FRoutines;
  kstest::TempDir FDir;
};

TEST_F(SupplyOrderQtTest, PicturesOfAnOpenAndAReceivedOrderAndTheContactDialog) {
  auto* f = MakeForm<TFormOrder>(Application);
  f->SetupRecord(77);
  EXPECT_EQ(f->DisplayedTotal(), Currency::FromInt(56));
  EXPECT_FALSE(f->cxGridLinesTVReceived->Visible());
  kstest::qtpictures::SaveWindowPng(*f, FDir.path(), "order-open.png");

  Exec("update \"Order\" set Order_Status = 'Received' where Order_ID = 77");
  f->RefreshData();
  EXPECT_TRUE(f->cxGridLinesTVReceived->Visible());
  EXPECT_EQ(f->HeaderText(), OrderStatusHeaderText("Received"));
  f->Show();
  qt::TurnEventLoop();
  // A click on the Cap line's "Rcvd" box receives its last two packages of
  // ten; "Save Line Item" puts them into the stock.
  TGridView* tv = f->cxGridLinesTV;
  int cap = -1;
  for (int r = 0; r < tv->RowCount(); ++r)
    if (tv->Row(r).kind == TGridRow::Data &&
        tv->DataController().Value(tv->Row(r).record, f->cxGridLinesTVItem_Number).AsString() == "KS0400")
      cap = r;
  ASSERT_GE(cap, 0);
  const TRect cell = qt::GridCellRect(*f->cxGridLines, cap, f->cxGridLinesTVReceived);
  ASSERT_GT(cell.Width(), 0);
  qt::ClickControl(*f->cxGridLines, (cell.Left + cell.Right) / 2, (cell.Top + cell.Bottom) / 2);
  qt::TurnEventLoop();
  EXPECT_EQ(f->tblItem->FieldByName("Qty_Received")->AsInteger(), 5);
  qt::ClickControl(*f->dxBarButtonSaveLine, 8, f->dxBarButtonSaveLine->Height() / 2);
  qt::TurnEventLoop();
  EXPECT_EQ(Value("select qty_in_stock from Inventory where Item_Number = 'KS0400'"), "120");
  kstest::qtpictures::SaveWindowPng(*f, FDir.path(), "order-received.png");

  auto* d = MakeForm<TFormOrderContactAndShipToDlg>(f);
  d->SetOrderSource(f->dsOrder);
  d->Show();
  EXPECT_EQ(d->cxDBTextEditShipToName->Text(), "Grace Church");
  kstest::qtpictures::SaveWindowPng(*d, FDir.path(), "order-contact-dialog.png");
  delete d;

  // The printed order form, first page.
  const TPageModel model = RunReport(f->BuildOrderForm());
  ASSERT_FALSE(model.Pages.empty());
  const std::string pdf = FDir.path() + "/order-form.pdf";
  qt::WriteReportPdf(model, pdf);
  const std::string text = kstest::PdfPageText(pdf);
  for (const char* expected : {"Ravir - Supply Order", "Grace Church", "Trail Book", "Order Total:", "$56.00"})
    EXPECT_NE(text.find(expected), std::string::npos) << expected << "\n" << text;
  const std::string png = kstest::ScreenshotPath(FDir.path(), "order-form-page1.png");
  const std::string prefix = png.substr(0, png.size() - 4);
  EXPECT_EQ(std::system(("pdftoppm -png -r 60 -f 1 -l 1 -singlefile '" + pdf + "' '" + prefix + "'").c_str()), 0);
  EXPECT_TRUE(std::filesystem::exists(png) && std::filesystem::file_size(png) > 0) << png;
  f->CancelAllChanges();
  delete f;
}

TEST_F(SupplyOrderQtTest, PictureOfTheOrderList) {
  auto* w = MakeForm<TFormOrderList>(Application, nullptr, 0);
  w->SetBounds(0, 0, 900, 400);
  w->Show();
  EXPECT_EQ(w->cbClubYear->Text(), "2026-2027");
  kstest::qtpictures::SaveWindowPng(*w, FDir.path(), "order-list.png");
  delete w;
}

}  // namespace
}  // namespace ks
