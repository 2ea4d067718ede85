// The inventory item window shown for real (Qt, offscreen), over three
// items of the test's own.
//
// inventory-item-handbook.png shows KS0102 "Trail Book", a handbook used as
// a fee, on "Club Usage": in use, a fee of category "Book".
// inventory-item-dues.png shows a dues item: the yellow label in place of
// the prices, the dues note, no "Ordering" tab, no award boxes or base club,
// "Is Uniform" cleared and disabled.  inventory-item-ordering.png shows the
// "Ordering" tab of a package of 12 with an order quantity of 5 and the
// caution "Caution: Ordering 5 of this Item# will get you 60".
// inventory-item-image.png shows the "Image" tab (the item has no picture
// yet).  inventory-item-field-editor.png shows a system account's window:
// sizeable at 880 x 600, "This is a book", "Is_Reviewed", "Update_Required"
// and Internal Use, "New (blank)" and "New (duplicate)" in the tool bar,
// and the "Field Editor" card with a row per column.
#include <gtest/gtest.h>

#include <string>

#include "app/finances/inventory_item_window.h"
#include "app/foundation/session_state.h"
#include "tests/app/qt/qt_pictures.h"
#include "tests/support/temp_dir.h"

namespace ks {
namespace {

class InventoryItemQtTest : public kstest::qtpictures::TDataModulesQtTest {
 protected:
  void SetUp() override {
    TDataModulesQtTest::SetUp();
    SetCurrentClubYear("2026-2027");
    Exec("delete from Inventory");
    Exec("insert into Inventory (Inventory_ID, Item_Number, Description, Category, Pkg_Qty, Unit, qty_in_stock, "
         "Order_Level, Order_Qty, Vendor_ID, Obsolete, In_Use, Is_Fee, Fee_Category, Is_Book, Is_Award, Is_Uniform, "
         "For_Dues, Multipack_Available, Multipack_Ordering, Cost, Sell_Price) values "
         "(9102, 'KS0102', 'Trail Book', 'Books', 12, 'PK', 10, 3, 0, 1, false, true, true, 'Book', true, false, "
         "false, false, false, false, 4, 6)");
    Exec("insert into Inventory (Inventory_ID, Item_Number, Description, Category, Pkg_Qty, Unit, qty_in_stock, "
         "Vendor_ID, Obsolete, In_Use, Is_Fee, Fee_Category, Is_Award, Is_Uniform, For_Dues, Dues_Club_Year, "
         "Sell_Price) values (9103, 'DUES27', 'Dues for the 2026-2027 Club Year', 'Fees', 1, 'EA', 0, 1, false, "
         "true, true, 'Dues', false, false, true, '2026-2027', 0)");
  }
  void Picture(TFormInventory& f, TTabSheet* Tab, const std::string& Name) {
    f.cxPageControl1->SetActivePage(Tab);
    kstest::qtpictures::SaveWindowPng(f, FDir.path(), Name);
  }
  kstest::TempDir FDir;
};

TEST_F(InventoryItemQtTest, PicturesOfAHandbookADuesItemAndTheirTabs) {
  auto* f = MakeForm<TFormInventory>(Application);
  f->SetupRecord(9102);
  Picture(*f, f->cxTabSheetClubUsage, "inventory-item-handbook.png");
  EXPECT_TRUE(f->cxDBCheckBoxIsFee->Checked());
  f->tblInventory->Edit();
  f->cxDBSpinEditOrderQty->SetText("5");
  Picture(*f, f->cxTabSheetOrdering, "inventory-item-ordering.png");
  EXPECT_TRUE(f->lblCaution->Visible());
  EXPECT_EQ(f->lblCaution->Caption(), "Caution: Ordering 5 of this Item# will get you 60");
  Picture(*f, f->cxTabSheetImage, "inventory-item-image.png");
  f->CancelAllChanges();
  delete f;

  auto* dues = MakeForm<TFormInventory>(Application);
  dues->SetupRecord(9103);
  Picture(*dues, dues->cxTabSheetClubUsage, "inventory-item-dues.png");
  EXPECT_TRUE(dues->lblDuesPrice->Visible());
  EXPECT_FALSE(dues->cxTabSheetOrdering->TabVisible());
  dues->CancelAllChanges();
  delete dues;
}

TEST_F(InventoryItemQtTest, PictureOfTheFieldEditor) {
  SetCurrentUser(50, "System", "System Account", "Administrator", 2);
  auto* f = MakeForm<TFormInventory>(Application);
  f->SetupRecord(9102);
  Picture(*f, f->cxTabSheetFieldEditor, "inventory-item-field-editor.png");
  EXPECT_TRUE(f->cxTabSheetFieldEditor->TabVisible());
  EXPECT_EQ(f->ClientWidth(), 880);
  EXPECT_EQ(f->ClientHeight(), 600);
  f->CancelAllChanges();
  delete f;
}

}  // namespace
}  // namespace ks
