// The inventory list (list 17) docked on a stand-in main window's Inventory
// tab, and the inventory quick reference, over the business fixture with
// inventory items of the test's own:
//   KS0102 "Trail Handbook"  in use, a fee, book 801, vendor 1, 10 in stock
//   KS0103 "Sky Handbook"    in use, a fee, vendor 1, 4 in stock, ordered
//   KS0177 "Old Handbook"    not in use, book 802
//   XB1    "Pin"             not in use, multipack number KS0199
//   XC2    "Red Vest"        in use, a uniform, superseded KS0150
//   XD3    "Patch for KS01"  in use, a fee, never ordered (the zero date)
//   XE4    "O'Brien Award"   in use
//   DON    "Donation"        in use, a fee, vendor 0
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "app/finances/finances_registration.h"
#include "app/finances/inventory_list.h"
#include "app/finances/inventory_quick_reference.h"
#include "app/foundation/form_manager.h"
#include "app/foundation/session_state.h"
#include "platform/grid/griddriver.h"
#include "platform/runtime/datetime.h"
#include "platform/runtime/sysutils.h"
#include "platform/ui/containers.h"
#include "platform/ui/editors.h"
#include "platform/ui/menus.h"
#include "tests/app/main/business_fixture.h"
#include "tests/app/foundation/tabbed_main_shell.h"

namespace ks {
namespace {

using kstest::foundation::TTabbedMainShell;

class InventoryListTest : public kstest::foundation::BusinessTest {
 protected:
  void SetUp() override {
    BusinessTest::SetUp();
    SetIsPrimaryDatabase(true);
    FManager = std::make_unique<TFormManager>();
    SetFormManager(FManager.get());
    FShell = std::make_unique<TTabbedMainShell>(
        TTabbedMainShell::TTabs{{"TabSheetInventoryItems", "Inventory"}},
        TTabbedMainShell::TLook{.Width = 1200, .Height = 700});
    RegisterFinanceWindows();
    Exec("delete from Inventory");
    Exec("delete from Inventory_Photo");
    Exec("delete from Item");
    Item("KS0102", "Trail Handbook", "True", "True", "1", "10");
    Item("KS0103", "Sky Handbook", "True", "True", "1", "4");
    Item("KS0177", "Old Handbook", "False", "False", "1", "2");
    Item("XB1", "Pin", "False", "False", "1", "3");
    Item("XC2", "Red Vest", "True", "False", "1", "7");
    Item("XD3", "Patch for KS01", "True", "True", "1", "1");
    Item("XE4", "O''Brien Award", "True", "False", "1", "5");
    Item("DON", "Donation", "True", "True", "0", "0");
    Exec("update Inventory set Multipack_Item_Number = 'KS0199' where Item_Number = 'XB1'");
    Exec("update Inventory set Superseded = 'KS0150', Is_Uniform = True where Item_Number = 'XC2'");
    Exec("update Inventory set Last_Ordered = '2026-10-05' where Item_Number = 'KS0103'");
    Exec("update Inventory set Last_Ordered = '1899-12-30' where Item_Number = 'XD3'");
    Exec("delete from Gen_Book_Translation");
    Exec("insert into Gen_Book_Translation (Book_ID, Translation, Item_Number, In_Use) values (801, 'English', "
         "'KS0102', True)");
    Exec("insert into Gen_Book_Translation (Book_ID, Translation, Item_Number, In_Use) values (802, 'English', "
         "'KS0177', False)");
  }
  void TearDown() override {
    for (TForm* f : FManager->Windows()) {
      if (auto* w = dynamic_cast<IRecordWindow*>(f)) w->CancelAllChanges();
      delete f;
    }
    if (TForm* list = FManager->FormsWithList(17)) delete list;
    FShell.reset();
    SetFormManager(nullptr);
    FManager.reset();
    BusinessTest::TearDown();
  }
  void Item(const std::string& aNumber, const std::string& aDescription, const std::string& anInUse,
            const std::string& aFee, const std::string& aVendor, const std::string& aStock) {
    Exec("insert into Inventory (Item_Number, Description, Sell_Price, qty_in_stock, Category, Expense_Category, "
         "Is_Fee, In_Use, For_Dues, Is_Uniform, Vendor_ID, Obsolete, Multipack_Available, Order_Qty) values ('" +
         aNumber + "', '" + aDescription + "', 5, " + aStock + ", 'Handbooks', 'Curriculum', " + aFee + ", " + anInUse +
         ", False, False, " + aVendor + ", False, False, 1)");
  }
  TFormInventoryList* Dock() {
    FManager->DisplayListOnTabSheet(FShell->Tabs[0]);
    Application->ProcessMessages();
    return dynamic_cast<TFormInventoryList*>(FManager->FormsWithList(17));
  }
  TGridDriver& Grid() {
    if (!FGrid) FGrid = std::make_unique<TGridDriver>(ui());
    return *FGrid;
  }
  // The values of the field in the view's data rows, sorted, joined by "|".
  static std::string Shown(TGridView* aView, const char* aField = "Item_Number") {
    TGridColumn* c = aView->ColumnByFieldName(aField);
    std::vector<std::string> values;
    for (int r = 0; r < aView->RowCount(); ++r)
      if (aView->Row(r).kind == TGridRow::Data)
        values.push_back(aView->DataController().Value(aView->Row(r).record, c).AsString());
    std::sort(values.begin(), values.end());
    std::string out;
    for (const std::string& v : values) out += (out.empty() ? "" : "|") + v;
    return out;
  }
  // The item numbers of the rows the condition picks, sorted, joined by "|".
  std::string Expected(const std::string& aWhere) {
    return Rows("select Item_Number from Inventory where " + aWhere + " order by Item_Number");
  }
  static int RowOf(TGridView* aView, const std::string& anItem) {
    TGridColumn* c = aView->ColumnByFieldName("Item_Number");
    for (int r = 0; r < aView->RowCount(); ++r)
      if (aView->Row(r).kind == TGridRow::Data &&
          aView->DataController().Value(aView->Row(r).record, c).AsString() == anItem)
        return r;
    return -1;
  }
  // A click on the first row, then a Ctrl+click on each other one.
  bool SelectRows(TGridView* aView, std::vector<int> aRows) {
    if (aRows.empty() || !Grid().ClickCell(aView, aRows.front(), "colItem_Number")) return false;
    aRows.erase(aRows.begin());
    return Grid().Select(aView, aRows);
  }
  bool SelectItems(TGridView* aView, const std::vector<std::string>& anItems) {
    std::vector<int> rows;
    for (const std::string& i : anItems) rows.push_back(RowOf(aView, i));
    return SelectRows(aView, rows);
  }
  bool SelectFirst(TGridView* aView, int aCount) {
    std::vector<int> rows;
    for (int r = 0; r < aView->RowCount() && static_cast<int>(rows.size()) < aCount; ++r)
      if (aView->Row(r).kind == TGridRow::Data) rows.push_back(r);
    return SelectRows(aView, rows);
  }
  int OpenItemWindows() const {
    int n = 0;
    for (TForm* f : FManager->Windows()) n += f->ClassName() == "TFormInventory" ? 1 : 0;
    return n;
  }

  std::unique_ptr<TFormManager> FManager;
  std::unique_ptr<TTabbedMainShell> FShell;
  std::unique_ptr<TGridDriver> FGrid;
};

TEST_F(InventoryListTest, StartsOnTheItemsWeUseWithItsFooterAndShowPicksTheRows) {
  TFormInventoryList* w = Dock();
  ASSERT_NE(w, nullptr);
  EXPECT_EQ(w->Caption(), "Inventory");
  EXPECT_EQ(FShell->Tabs[0]->Tag, 17);
  EXPECT_EQ(w->cbShow->Text(), "Items we use");
  TGridView* tv = w->View();
  EXPECT_EQ(Shown(tv), Expected("In_Use = True"));
  EXPECT_EQ(tv->FooterText(w->colDescription), Value("select count(*) from Inventory where In_Use = True") + " items");
  EXPECT_EQ(tv->FooterText(w->colqty_in_stock), Value("select sum(qty_in_stock) from Inventory where In_Use = True"));
  // Last Ordered: a date, and nothing for the zero date.
  EXPECT_EQ(tv->CellText(tv->Row(RowOf(tv, "KS0103")).record, w->colLast_Ordered), DateToStr(EncodeDate(2026, 10, 5)));
  EXPECT_EQ(tv->CellText(tv->Row(RowOf(tv, "XD3")).record, w->colLast_Ordered), "");
  EXPECT_EQ(w->colActual_Count->HeaderHint,
            "Use this empty cell to write in if you print the grid to use as an inventory worksheet");
  for (TGridColumn* c : {w->colDetailed_Description, w->colMultipack_Description, w->colLast_Order_ID, w->colCreated,
                         w->colModified_By, w->colphoto_id})
    EXPECT_FALSE(c->Visible()) << c->Name();
  ASSERT_TRUE(ui().Select(w->cbShow, "Items we do not use"));
  EXPECT_EQ(Shown(tv), Expected("In_Use = False"));
  ASSERT_TRUE(ui().Select(w->cbShow, "All items"));
  EXPECT_EQ(Shown(tv), Expected("Inventory_ID > 0"));
  EXPECT_EQ(tv->FooterText(w->colqty_in_stock), Value("select sum(qty_in_stock) from Inventory"));
}

TEST_F(InventoryListTest, AUserAboveTheDemonstrationAccountStartsOnAllItems) {
  SetCurrentUser(101, "Pat", "Pat Clerk", "User", 2);
  TFormInventoryList* w = Dock();
  ASSERT_NE(w, nullptr);
  EXPECT_EQ(w->cbShow->Text(), "All items");
  EXPECT_EQ(Shown(w->View()), Expected("Inventory_ID > 0"));
}

TEST_F(InventoryListTest, TheSearchMatchesNumbersByTheirStartAndDescriptionsAnywhere) {
  TFormInventoryList* w = Dock();
  ASSERT_NE(w, nullptr);
  TGridView* tv = w->View();
  const std::string ks01 =
      "(Upper(Item_Number) like 'KS01%' or Upper(Multipack_Item_Number) like 'KS01%' or Upper(Superseded) like "
      "'KS01%' or Upper(Description) like '%KS01%')";
  struct TCase {
    const char* Show;
    const char* Typed;
    std::string Where;
  };
  const TCase cases[] = {
      {"Items we use", "ks01", ks01 + " and In_Use = True"},
      {"All items", "KS01", ks01},
      {"Items we do not use", "KS01", ks01 + " and In_Use = False"},
      {"All items", "o'brien", "Item_Number = 'XE4'"},
      {"All items", "handbook", "Description like '%Handbook'"},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(std::string(c.Show) + " " + c.Typed);
    ASSERT_TRUE(ui().Select(w->cbShow, c.Show));
    const std::string before = Shown(tv);
    ASSERT_TRUE(ui().Retype(w->editSearch, c.Typed));
    // Keys only store the text; Enter runs it.
    EXPECT_EQ(w->SearchString(), UpperCase(c.Typed));
    EXPECT_EQ(Shown(tv), before);
    ASSERT_TRUE(ui().Key(w->editSearch, VK_RETURN));
    EXPECT_EQ(Shown(tv), Expected(c.Where));
    // The typed text is bound, never part of the statement.
    EXPECT_EQ(w->Query()->SQL().Text().find(UpperCase(c.Typed)), std::string::npos);
  }
  // Delete clears the box and shows every item of the filter.
  ASSERT_TRUE(ui().Select(w->cbShow, "Items we use"));
  ASSERT_TRUE(ui().Key(w->editSearch, VK_DELETE));
  EXPECT_EQ(w->editSearch->Text(), "");
  EXPECT_EQ(w->SearchString(), "");
  EXPECT_EQ(Shown(tv), Expected("In_Use = True"));
  // Ctrl+E in the grid goes to the search box.
  ASSERT_TRUE(ui().Focus(w->cxGrid));
  ASSERT_TRUE(ui().Key(w->cxGrid, 'E', ssCtrl));
  EXPECT_EQ(w->ActiveControl(), w->editSearch);
}

TEST_F(InventoryListTest, OpenAndDeleteFollowTheNumberOfSelectedRows) {
  TFormInventoryList* w = Dock();
  ASSERT_NE(w, nullptr);
  TGridView* tv = w->View();
  ASSERT_TRUE(SelectItems(tv, {"KS0102"}));
  w->ActionOpen->Execute();
  EXPECT_EQ(OpenItemWindows(), 1);
  ASSERT_TRUE(SelectItems(tv, {"KS0103", "XC2"}));
  ui().Expect(Box::Question("Are you sure you want to open both Inventory Items?")).Answer(mrNo);
  w->ActionOpen->Execute();
  ASSERT_TRUE(SelectItems(tv, {"KS0103", "XC2", "XD3"}));
  ui().Expect(Box::Question("Are you sure you want to open all 3 Inventory Items?")).Answer(mrYes);
  w->ActionOpen->Execute();
  EXPECT_EQ(OpenItemWindows(), 4);

  ASSERT_TRUE(SelectItems(tv, {"KS0103", "XC2"}));
  ui().Expect(Box::Error("The Delete function is not available when multiple records are selected. Rather than "
                         "deleting, consider selecting records and then under the Action menu click \"Mark selected "
                         "records as being Not in Use\"."));
  ASSERT_TRUE(ui().Key(w->cxGrid, 'D', ssCtrl));
  ASSERT_TRUE(SelectItems(tv, {"XE4"}));
  ui().Expect(Box::Question("Are you sure you want to Delete this inventory record?").Prefix()).Answer(mrNo);
  ASSERT_TRUE(ui().Key(w->cxGrid, 'D', ssCtrl));
  EXPECT_EQ(Count("Inventory where Item_Number = 'XE4'"), 1);
  ASSERT_TRUE(SelectItems(tv, {"XE4"}));
  ui().Expect(Box::Question("Are you sure you want to Delete this inventory record?").Prefix()).Answer(mrYes);
  ASSERT_TRUE(ui().Key(w->cxGrid, 'D', ssCtrl));
  EXPECT_EQ(Count("Inventory where Item_Number = 'XE4'"), 0);
  EXPECT_EQ(RowOf(tv, "XE4"), -1);
}

TEST_F(InventoryListTest, BulkActionsChangeEverySelectedRowAndClearTheSelection) {
  TFormInventoryList* w = Dock();
  ASSERT_NE(w, nullptr);
  TGridView* tv = w->View();
  // Not in use: the items and their book translations; the list follows.
  ASSERT_TRUE(SelectItems(tv, {"KS0102", "XC2"}));
  ASSERT_TRUE(ui().Menu(w->popupAction, "Mark the selected items(s) as Not In Use"));
  EXPECT_EQ(Rows("select Item_Number, In_Use from Inventory where Item_Number in ('KS0102', 'XC2') order by "
                 "Item_Number"),
            "KS0102,False|XC2,False");
  EXPECT_EQ(Value("select In_Use from Gen_Book_Translation where Item_Number = 'KS0102'"), "False");
  EXPECT_EQ(Shown(tv), Expected("In_Use = True"));
  EXPECT_EQ(tv->SelectedRowCount(), 0);
  EXPECT_EQ(FShell->Progress, (std::vector<std::string>{"prepare 2", "cleanup"}));
  ASSERT_TRUE(ui().Select(w->cbShow, "All items"));
  ASSERT_TRUE(SelectItems(tv, {"KS0177"}));
  ASSERT_TRUE(ui().Menu(w->popupAction, "Mark the selected items(s) as being In Use"));
  EXPECT_EQ(Value("select In_Use from Gen_Book_Translation where Item_Number = 'KS0177'"), "True");

  // The expense categories: the submenu holds the lookup's rows in order.
  ASSERT_TRUE(SelectItems(tv, {"KS0103", "XB1"}));
  ASSERT_TRUE(ui().Menu(w->popupAction, "Expense Categories|Uniforms"));
  std::string captions;
  for (int i = 0; i < w->mnuExpenseCategories->Count(); ++i)
    captions += (i ? "|" : "") + w->mnuExpenseCategories->Items(i)->Caption();
  EXPECT_EQ(captions, Rows("select Expense_Category from Gen_Expense_Category"));
  EXPECT_EQ(w->ExpenseCategory(), "Uniforms");
  EXPECT_EQ(Rows("select Item_Number, Expense_Category, Modified_By from Inventory where Expense_Category = "
                 "'Uniforms' order by Item_Number"),
            "KS0103,Uniforms,100|XB1,Uniforms,100");
  EXPECT_EQ(Count("Inventory where Item_Number = 'XB1' and Modified is not null"), 1);
  EXPECT_EQ(tv->SelectedRowCount(), 0);

  // Ticking "Mpk Avail" fills an empty multipack description only.
  Exec("update Inventory set Multipack_Description = 'Pins, 10' where Item_Number = 'XB1'");
  w->ActionRefresh->Execute();
  for (const char* item : {"KS0103", "XB1"}) {
    ASSERT_TRUE(Grid().FocusRow(tv, RowOf(tv, item)));
    EXPECT_TRUE(Grid().ClickCell(tv, RowOf(tv, item), "colMultipack_Available")) << Grid().LastRefusal();
  }
  // Leaving the row posts it.
  ASSERT_TRUE(Grid().FocusRow(tv, RowOf(tv, "KS0102")));
  EXPECT_EQ(Rows("select Item_Number, Multipack_Available, Multipack_Description from Inventory where Item_Number in "
                 "('KS0103', 'XB1') order by Item_Number"),
            "KS0103,True,Sky Handbook|XB1,True,Pins, 10");
}

TEST_F(InventoryListTest, AddToAnOrderAsksByTheNumberOfRowsAndSkipsOtherVendors) {
  for (int i = 1; i <= 100; ++i) {
    const std::string n = std::to_string(1000 + i);
    Item("BK" + n, "Bulk " + n, "True", "False", "1", "5");
  }
  TFormInventoryList* w = Dock();
  ASSERT_NE(w, nullptr);
  TGridView* tv = w->View();
  struct TCase {
    int Rows;
    std::string Question;
  };
  const std::string plain = "Are you sure you want to add all ";
  const std::string wait = "Wait! Are you SURE you want to add all ";
  const TCase cases[] = {
      {2, "Add both of the selected Items to an Order?"},
      {3, plain + "3 Items to an Order?"},
      {21, plain + "21 Items to an Order?"},
      {22, wait + "22 Items to an Order?"},
      {99, wait + "99 Items to an Order?"},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Rows);
    ASSERT_TRUE(SelectFirst(tv, c.Rows));
    ui().Expect(Box::Question(c.Question)).Answer(mrNo);
    w->ActionAddItemToAnOrder->Execute();
  }
  ASSERT_TRUE(SelectFirst(tv, 100));
  ui().Expect(Box::Error("You have selected 100 items. The maximum number of items that may be added to an order "
                         "within a multiple selection is 99. You should reduce the number of selected items and try "
                         "again."));
  w->ActionAddItemToAnOrder->Execute();
  ASSERT_TRUE(SelectItems(tv, {"KS0102"}));
  ui().Expect(Box::Question("Add Item Number KS0102 \"Trail Handbook\" to an Order?")).Answer(mrNo);
  w->ActionAddItemToAnOrder->Execute();
  EXPECT_EQ(Count("Item"), 0);

  // Yes: the curriculum supplier's item joins the order, the other is reported.
  ASSERT_TRUE(SelectItems(tv, {"KS0102", "DON"}));
  ui().Expect(Box::Question("Add both of the selected Items to an Order?")).Answer(mrYes);
  ui().Expect(Box::Information("Item DON \"Donation\"\ncannot be added to an Ravir order because Ravir is not the "
                               "Vendor."));
  w->ActionAddItemToAnOrder->Execute();
  EXPECT_EQ(Rows("select Item_Number from Item"), "KS0102");
  EXPECT_EQ(Value("select is_on_order from Inventory where Item_Number = 'KS0102'"), "True");
  EXPECT_EQ(tv->SelectedRowCount(), 0);
}

// ---- the quick reference -----------------------------------------------------------------------

class InventoryQuickReferenceTest : public InventoryListTest {
 protected:
  void TearDown() override {
    delete FPicker;
    FPicker = nullptr;
    InventoryListTest::TearDown();
  }
  TFormInventoryQuickReference* Make(TSearchType aType, bool aShow = true) {
    delete FPicker;
    FPicker = MakeForm<TFormInventoryQuickReference>(Application, aType);
    if (aShow) FPicker->Show();
    return FPicker;
  }
  TFormInventoryQuickReference* FPicker = nullptr;
};

TEST_F(InventoryQuickReferenceTest, EachSearchTypeListsItsItemsInUseByDescription) {
  struct TCase {
    TSearchType Type;
    const char* Caption;
    bool Buttons;
    const char* Where;
  };
  const TCase cases[] = {
      {TSearchType::SearchFeeItems, "Select an Inventory Item  (Items In Use as a Fee)", true,
       "In_Use = True and Is_Fee = True"},
      {TSearchType::SearchUnifItems, "Select an Inventory Item  (Items In Use as a Uniform)", true,
       "In_Use = True and Is_Uniform = True"},
      {TSearchType::SearchAllItems, "Inventory Items marked as \"In Use\"", false, "In_Use = True"},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Caption);
    TFormInventoryQuickReference* q = Make(c.Type);
    EXPECT_EQ(q->Caption(), c.Caption);
    EXPECT_EQ(q->btnSelect->Visible(), c.Buttons);
    EXPECT_EQ(q->btnCancel->Visible(), c.Buttons);
    EXPECT_EQ(q->SelectedItem_Number(), "");
    EXPECT_EQ(Shown(q->cxGridTV), Expected(c.Where));
    ASSERT_TRUE(ui().Type(q->editSearch, "hand"));
    EXPECT_EQ(q->editSearch->Text(), "HAND");
    EXPECT_EQ(Shown(q->cxGridTV), Expected(std::string(c.Where) + " and Upper(Description) like '%HAND%'"));
  }
  // An apostrophe is matched as typed.
  TFormInventoryQuickReference* q = Make(TSearchType::SearchAllItems);
  ASSERT_TRUE(ui().Type(q->editSearch, "o'b"));
  EXPECT_EQ(Shown(q->cxGridTV), "XE4");
  EXPECT_EQ(q->cxGridTV->FooterText(q->colDescription), "1 items");
}

TEST_F(InventoryQuickReferenceTest, SelectGivesTheRowsItemAndCancelNone) {
  TFormInventoryQuickReference* q = Make(TSearchType::SearchFeeItems, false);
  ui().ExpectModal<TFormInventoryQuickReference>([&](TFormInventoryQuickReference& d, THeadlessBackend& drv) {
    EXPECT_TRUE(Grid().FocusRow(d.cxGridTV, RowOf(d.cxGridTV, "KS0103")));
    drv.Click(d.btnSelect);
  });
  EXPECT_EQ(q->ShowModal(), mrOk);
  EXPECT_EQ(q->SelectedItem_Number(), "KS0103");
  ui().ExpectModal<TFormInventoryQuickReference>(
      [&](TFormInventoryQuickReference& d, THeadlessBackend& drv) { drv.Click(d.btnCancel); });
  EXPECT_EQ(q->ShowModal(), mrCancel);
  EXPECT_EQ(q->SelectedItem_Number(), "");
  // A double-click selects the row and closes.
  ui().ExpectModal<TFormInventoryQuickReference>([&](TFormInventoryQuickReference& d, THeadlessBackend&) {
    EXPECT_TRUE(Grid().DoubleClick(d.cxGridTV, RowOf(d.cxGridTV, "DON")));
  });
  EXPECT_EQ(q->ShowModal(), mrOk);
  EXPECT_EQ(q->SelectedItem_Number(), "DON");
}

TEST_F(InventoryQuickReferenceTest, ThePictureFollowsTheRowAndTheMenuCopiesAndOpens) {
  Exec("insert into Inventory_Photo (Item_Number) values ('KS0103')");
  TFormInventoryQuickReference* q = Make(TSearchType::SearchAllItems);
  Application->ProcessMessages();
  ksdb::TKSDBTable* photo = q->tblInventory_Photo;
  ASSERT_TRUE(Grid().FocusRow(q->cxGridTV, RowOf(q->cxGridTV, "KS0103")));
  EXPECT_EQ(photo->RecordCount(), 1);
  EXPECT_EQ(photo->FieldByName("Item_Number")->AsString(), "KS0103");
  ASSERT_TRUE(Grid().FocusRow(q->cxGridTV, RowOf(q->cxGridTV, "KS0102")));
  EXPECT_EQ(photo->RecordCount(), 0);
  EXPECT_EQ(q->imgItem->Height(), q->ClientHeight() / 2);
  EXPECT_TRUE(q->imgItem->IsReadOnly());

  ASSERT_TRUE(ui().Menu(q->popupGrid, "Copy the Item Number"));
  EXPECT_EQ(Application->Backend().ClipboardText(), "KS0102");
  ASSERT_TRUE(ui().Menu(q->popupGrid, "Copy the Description"));
  EXPECT_EQ(Application->Backend().ClipboardText(), "Trail Handbook");
  ASSERT_TRUE(ui().Menu(q->popupGrid, "Open the Inventory Item"));
  EXPECT_EQ(OpenItemWindows(), 1);

  // The window class the main window's menu item creates: every item in use.
  TForm* reference = TFormManager::CreateRegisteredForm(InventoryQuickReferenceClass, TFormOpenArgs{});
  ASSERT_NE(reference, nullptr);
  auto* r = dynamic_cast<TFormInventoryQuickReference*>(reference);
  ASSERT_NE(r, nullptr);
  EXPECT_EQ(r->SearchType(), TSearchType::SearchAllItems);
  EXPECT_FALSE(r->btnSelect->Visible());
  delete reference;
}

}  // namespace
}  // namespace ks
