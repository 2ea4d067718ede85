// The inventory list, the inventory quick reference and the fee dialog
// shown for real (Qt, offscreen) over the starting folder, club year
// 2026-2027 on 11/11/2026, with items of the test's own: KS0102 "Trail
// Handbook" (a fee, with a picture of navy and yellow stripes), KS0202 "Sky
// Handbook" (a fee), UNI1 "Red Vest" (a uniform fee) and XB1 "Pin" (not in
// use).  Pictures under $KS_SCREENSHOTS when set:
//
// inventory-list-search.png: the list on a stand-in main window's
// Inventory tab, "Show:" at "Items we use", the search "HANDBOOK" run: the
// two handbooks, the footer "2 items" and their stock summed.
// inventory-quick-reference-fees.png: "Select an Inventory Item  (Items
// In Use as a Fee)" with KS0102 current and its striped picture in the
// lower half, Select and Cancel centred below.
// fee-dialog-new-handbook.png: "Fee for: The Testers", a new fee for Ann
// with KS0102 chosen: "Trail Handbook", 12.50, the balance, "Yes" received
// on 11/11/2026 and the item's picture.
// fee-dialog-locked.png: a fee of a checked-out member: the caption ending
// in "   [ Locked ]", the save buttons and "Search" greyed.
#include <gtest/gtest.h>

#include <string>

#include "app/finances/fee_dialog.h"
#include "app/finances/finances_registration.h"
#include "app/finances/inventory_list.h"
#include "app/finances/inventory_quick_reference.h"
#include "app/foundation/form_manager.h"
#include "app/foundation/session_state.h"
#include "app/foundation/shared_routines_members.h"
#include "app/main/main_routines.h"
#include "engine/access/table.h"
#include "platform/qt/qtapp.h"
#include "platform/ui/containers.h"
#include "platform/ui/pictures.h"
#include "tests/app/qt/qt_pictures.h"
#include "tests/support/temp_dir.h"
#include "tests/app/foundation/tabbed_main_shell.h"

namespace ks {
namespace {

using kstest::foundation::TTabbedMainShell;

TBitmap InventoryPictureStripes(int aWidth, int aHeight) {
  TBitmap b(aWidth, aHeight);
  for (int y = 0; y < aHeight; ++y)
    for (int x = 0; x < aWidth; ++x) b.SetPixelColor(x, y, (x / 40) % 2 == 0 ? clNavy : clYellow);
  return b;
}

class InventoryAndFeesPicturesQtTest : public kstest::qtpictures::TDataModulesQtTest {
 protected:
  void SetUp() override {
    TDataModulesQtTest::SetUp();
    StartOnTheClubDate();
    SetFormManager(&Manager);
    RegisterFinanceWindows();
    Exec("update \"Option\" set Inventory_Reduction_Enabled = True, Bal_Due_Days = 14, FeeDlg_Item_Received = 'Yes'");
    Exec("delete from Inventory");
    Exec("delete from Inventory_Photo");
    Item("KS0102", "Trail Handbook", "12.5", "True", "False", "10");
    Item("KS0202", "Sky Handbook", "9", "True", "False", "6");
    Item("UNI1", "Red Vest", "15", "True", "True", "4");
    Item("XB1", "Pin", "1", "False", "False", "30");
    Exec("insert into Household (Household_ID, Filing_Name, Mailing_Name) values (9001, 'Tester', 'The Testers')");
    for (const char* p : {"9101, 'Ann', False", "9104, 'Kit', True"})
      Exec(std::string("insert into Person (Person_ID, First_Name, IsCheckedOut, Household_ID, Last_Name, "
                       "Member_Type, Status) values (") + p + ", 9001, 'Tester', 'Clubber', 'Active')");
    for (const char* name : {"Ann", "Kit"})
      Exec(std::string("update Person set Preferred_Name = '") + name + "', Mailing_Name = '" + name +
           " Tester', Filing_Name = 'Tester, " + name + "' where First_Name = '" + name + "' and Household_ID = 9001");
    ksdb::TKSDBTable t(nullptr);
    t.SetDatabaseName(RavirDatabaseName);
    t.SetTableName("Inventory_Photo");
    t.Open();
    t.Append();
    t.FieldByName("Item_Number")->SetAsString("KS0102");
    t.FieldByName("Image_JPG")->SetAsBytes(EncodeJpeg(InventoryPictureStripes(320, 240), 90));
    StampCreatedAndModified(&t);
    t.Post();
    Dm1().RefreshMemberLookupTable();
  }
  void TearDown() override {
    if (TForm* list = Manager.FormsWithList(17)) delete list;
    for (TForm* f : Manager.Windows()) delete f;
    SetFormManager(nullptr);
    TDataModulesQtTest::TearDown();
  }
  void Item(const std::string& aNumber, const std::string& aDescription, const std::string& aPrice,
            const std::string& anInUse, const std::string& aUniform, const std::string& aStock) {
    Exec("insert into Inventory (Item_Number, Description, Sell_Price, qty_in_stock, Category, Fee_Category, "
         "Expense_Category, Is_Fee, In_Use, For_Dues, Is_Uniform, Vendor_ID, Obsolete, Multipack_Available) values ('" +
         aNumber + "', '" + aDescription + "', " + aPrice + ", " + aStock + ", 'Handbooks', 'Books', 'Curriculum', " +
         "True, " + anInUse + ", False, " + aUniform + ", 1, False, False)");
  }
  void Save(TForm& aForm, const std::string& aName) { kstest::qtpictures::SaveWindowPng(aForm, Dir.path(), aName); }

  kstest::TempDir Dir;
  TMainWindowRoutines Routines;
  TFormManager Manager;
};

TEST_F(InventoryAndFeesPicturesQtTest, TheListWithASearchAndTheQuickReferenceOfFeeItems) {
  TTabbedMainShell shell(TTabbedMainShell::TTabs{{"TabSheetInventoryItems", "Inventory"}},
                         {.Width = 1200, .Height = 640, .Caption = "Keystead Database", .DeleteMain = true});
  Manager.DisplayListOnTabSheet(shell.Tabs[0]);
  auto* list = dynamic_cast<TFormInventoryList*>(Manager.FormsWithList(17));
  ASSERT_NE(list, nullptr);
  list->editSearch->SetText("handbook");
  TKey enter = VK_RETURN;
  list->editSearch->OnKeyUp(list->editSearch, enter, 0);
  EXPECT_EQ(list->SearchString(), "HANDBOOK");
  EXPECT_EQ(list->View()->FooterText(list->colDescription), "2 items");
  Save(*shell.Main, "inventory-list-search.png");
  delete list;

  auto* q = MakeForm<TFormInventoryQuickReference>(Application, TSearchType::SearchFeeItems);
  q->Show();
  ASSERT_TRUE(q->qryItems->Locate("Item_Number", Variant("KS0102"), {}));
  EXPECT_EQ(q->tblInventory_Photo->RecordCount(), 1);
  EXPECT_EQ(q->imgItem->Height(), q->ClientHeight() / 2);
  Save(*q, "inventory-quick-reference-fees.png");
  delete q;
}

TEST_F(InventoryAndFeesPicturesQtTest, ANewHandbookFeeAndALockedFee) {
  auto* d = MakeForm<TFormFeeDlg>(Application);
  d->SetupRecord(0, 9001, 9101);
  ASSERT_TRUE(d->RecordLoaded());
  d->Show();
  const int index = d->cbItemNumber->Items.IndexOf("KS0102");
  ASSERT_GE(index, 0);
  d->cbItemNumber->UserSelect(index);
  EXPECT_EQ(d->FeeTable()->FieldByName("Fee_Description")->AsString(), "Trail Handbook");
  Save(*d, "fee-dialog-new-handbook.png");
  d->FeeTable()->Cancel();
  delete d;

  Exec("insert into Fee (Household_ID, Person_ID, Club_Year, Fee_Description, Item_Number, Amount, Balance_Due, "
       "For_Dues, Waived, IsSelected, AdjustInventory, Item_Received, Created, Created_By, Modified, Modified_By) "
       "values (9001, 9104, '2026-2027', 'Sky Handbook', 'KS0202', 9, 9, False, False, False, False, 'Yes', "
       "'2026-10-01 09:30:00', 100, '2026-10-02 10:15:00', 100)");
  auto* locked = MakeForm<TFormFeeDlg>(Application);
  locked->SetupRecord(std::stoi(Value("select max(Fee_ID) from Fee")), 9001, 9104);
  ASSERT_TRUE(locked->RecordLoaded());
  EXPECT_TRUE(locked->IsLocked());
  locked->Show();
  EXPECT_TRUE(locked->Caption().ends_with("   [ Locked ]"));
  EXPECT_FALSE(locked->btnSearch->Enabled());
  Save(*locked, "fee-dialog-locked.png");
  delete locked;
}

}  // namespace
}  // namespace ks
