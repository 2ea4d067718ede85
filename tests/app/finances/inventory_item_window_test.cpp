// The inventory item window over the emptied starting folder with three
// items of the test's own: KS0101 "Red Vest", KS0102 "Trail Book" (with a
// picture, a fee and an order line) and the obsolete KS0199 "Old Cap".
#include "app/finances/inventory_item_window.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "app/foundation/form_manager.h"
#include "app/foundation/session_state.h"
#include "platform/grid/grid.h"
#include "platform/ui/application.h"
#include "platform/ui/dbctrls.h"
#include "tests/app/main/business_fixture.h"

namespace ks {
namespace {

// An order window that records the line it is asked to focus.
class TTestOrderWindow : public TForm, public IOrderWindow {
 public:
  // Tag takes the record ID, as it does in the item window, so a test can tell from Tag alone
  // which order was opened. Log is borrowed, not owned; only SetFocusOnLineItem writes to it.
  TTestOrderWindow(TComponent* Owner, int RecordID, std::vector<std::string>* Log) : TForm(Owner), FLog(Log) {
    Tag = RecordID;
    SetBounds(0, 0, 300, 200);
    // The window takes itself off the manager's list before caFree disposes of it, because
    // TearDown walks that list and deletes what it finds. The check on FormManager() covers a
    // close after the global pointer has been cleared.
    OnClose = [this](TPersistent*, TCloseAction& Action) {
      if (FormManager()) FormManager()->RemoveWindow(this);
      Action = TCloseAction::caFree;
    };
  }
  // Matches the name under which the open-order test registers this class with the manager.
  std::string ClassName() const override { return "TFormOrder"; }
  bool DeletionInProgress() const override { return false; }
  // Writes one entry per call, so a test can compare the whole log: order 77 asked for item KS0102
  // gives "order 77 line KS0102".
  void SetFocusOnLineItem(const std::string& anItem_Number) override {
    FLog->push_back("order " + std::to_string(Tag) + " line " + anItem_Number);
  }

 private:
  std::vector<std::string>* FLog;
};

// Opens the window through a real form manager, drives it through the simulated user interface and
// checks the outcome mostly by SQL. The row IDs 9101, 9102 and 9199 are fixed, so tests can name a
// record directly.
class InventoryItemTest : public kstest::foundation::BusinessTest {
 protected:
  // The base fixture is set up first because the Exec calls below need its database. The form
  // class must be registered before a test calls Open, which asks the manager for it by name.
  void SetUp() override {
    BusinessTest::SetUp();
    Manager = std::make_unique<TFormManager>();
    SetFormManager(Manager.get());
    RegisterFormInventory();
    // With both tables empty, the duplicate checks and the placeholder numbering see only the rows
    // added here.
    Exec("delete from Inventory");
    Exec("delete from Inventory_Photo");
    Item(9101, "KS0101", "Red Vest", "false");
    Item(9102, "KS0102", "Trail Book", "false");
    Item(9199, "KS0199", "Old Cap", "true");
    // KS0102 is now going to appear in Inventory, Inventory_Photo, Fee and Item. The rename tests
    // depend on all four, so dropping one of these inserts weakens them.
    Exec("insert into Inventory_Photo (Item_Number) values ('KS0102')");
    Exec("insert into Fee (Household_ID, Person_ID, Item_Number, Fee_Description, Amount, Balance_Due) values (9001, 0, "
         "'KS0102', 'Trail Book', 5, 5)");
    // Order is a reserved word in SQL and has to stay quoted in each statement.
    Exec("insert into \"Order\" (Order_ID, Order_Status, Club_Year) values (77, 'Open', '2026-2027')");
    Exec("insert into Item (Order_ID, Line_Number, Item_Number, Description, Qty_Ordered) values (77, 1, 'KS0102', "
         "'Trail Book', 2)");
  }
  // A test may end with windows open and edits pending. Those changes are cancelled before the
  // form is deleted; a window that does not implement IRecordWindow is simply deleted.
  void TearDown() override {
    for (TForm* f : Manager->Windows()) {
      if (auto* w = dynamic_cast<IRecordWindow*>(f)) w->CancelAllChanges();
      delete f;
    }
    TFormManager::UnregisterFormClass("TFormInventory");
    // The global pointer is cleared before the manager is destroyed, so FormManager() cannot hand
    // out a dead object in between.
    SetFormManager(nullptr);
    Manager.reset();
    BusinessTest::TearDown();
  }
  // Adds an item with the defaults that the tests count on: package of 1, unit EA, 10 in stock,
  // order level and order quantity 0, vendor 1, in use, a fee, cost 1 and price 2. Obsolete is
  // spliced in as a bare SQL literal, so pass "true" or "false"; the other texts are quoted here
  // but not escaped.
  void Item(int ID, const char* Number, const char* Description, const char* Obsolete) {
    Exec(std::string("insert into Inventory (Inventory_ID, Item_Number, Description, Pkg_Qty, Unit, qty_in_stock, "
                     "Order_Level, Order_Qty, Vendor_ID, Obsolete, In_Use, Is_Fee, Is_Award, Is_Uniform, For_Dues, "
                     "Multipack_Available, Multipack_Ordering, Cost, Sell_Price) values (") +
         std::to_string(ID) + ", '" + Number + "', '" + Description + "', 1, 'EA', 10, 0, 0, 1, " + Obsolete +
         ", true, true, false, false, false, false, false, 1, 2)");
  }
  // Returns the window that OpenForm added, found as the last in the manager's list, or null when
  // the list did not grow, as happens when the record is missing and the window closes itself. An
  // ID of 0 asks for a new record.
  TFormInventory* Open(int ID) {
    const size_t before = Manager->Windows().size();
    Manager->OpenForm("TFormInventory", ID);
    if (Manager->Windows().size() == before) return nullptr;
    return dynamic_cast<TFormInventory*>(Manager->Windows().back());
  }
  // Gives the column as text, so booleans are compared with "True" and "False" although the SQL
  // here writes them in lower case.
  std::string Field(int ID, const std::string& Column) {
    return Value("select " + Column + " from Inventory where Inventory_ID = " + std::to_string(ID));
  }
  // Types Text over the edit's text and leaves it for the vendor editor.
  void Enter(TFormInventory* f, TCustomEdit* Edit, const std::string& Text) {
    // These assertions end only this helper, not the calling test, which goes on after a failure.
    // The last Focus call makes the edit lose focus so that its leave handling runs; since leaving
    // needs a different target, the vendor editor itself is left for the item number.
    ASSERT_TRUE(ui().Focus(Edit));
    ASSERT_TRUE(ui().Retype(Edit, Text));
    ui().Focus(Edit == f->cxDBTextEditVendor ? static_cast<TCustomEdit*>(f->cxDBTextEditItemNumber) : f->cxDBTextEditVendor);
  }
  // Success is read from the window's state: a refused or failed save leaves changes pending and
  // gives false. A window that had nothing to save gives true as well, so check the stored values
  // too.
  bool Save(TFormInventory* f) {
    ui().Click(f->dxBarButtonSave);
    return !f->NeedToSave();
  }
  std::unique_ptr<TFormManager> Manager;
};

TEST_F(InventoryItemTest, NewItemIsPostedAtOnceUnderAFreePlaceholder) {
  TFormInventory* first = Open(0);
  ASSERT_NE(first, nullptr);
  // Kept as a plain number because the window is closed further down, and its row is looked up
  // after that.
  const int id = first->Tag;
  // The row is already in the table before anything is typed or saved. Rows joins the columns with
  // commas, so the expected text follows the order of the select list.
  EXPECT_EQ(Rows("select Item_Number, Pkg_Qty, Unit, qty_in_stock, Vendor_ID, In_Use, Is_Fee, Is_Award, For_Dues, "
                 "Multipack_Available, Multipack_Qty from Inventory where Inventory_ID = " +
                 std::to_string(id)),
            "<new>,1,EA,0,1,True,False,False,False,False,0");
  EXPECT_EQ(Count("Inventory_Photo where Item_Number = '<new>'"), 1);
  EXPECT_EQ(first->Caption(), "Inventory Item: New record");
  EXPECT_EQ(first->cxPageControl1->ActivePage(), first->cxTabSheetClubUsage);
  EXPECT_FALSE(first->ActionDelete->Enabled());
  EXPECT_EQ(first->StatusBar->Panels(0)->Text(), "Edit");

  // The first window still holds "<new>", so the next new record has to take the numbered form
  // "<new>2".
  TFormInventory* second = Open(0);
  ASSERT_NE(second, nullptr);
  EXPECT_EQ(Field(second->Tag, "Item_Number"), "<new>2");

  // Expected boxes are registered before the action that raises them. The question comes although
  // nothing was typed, and answering No removes the posted row together with its picture row,
  // while the second window's "<new>2" stays.
  ui().Expect(Box::Question("Do you want to save changes made to the Inventory record? ")).Answer(mrNo);
  ui().CloseWindow(first);
  EXPECT_EQ(Count("Inventory where Inventory_ID = " + std::to_string(id)), 0);
  EXPECT_EQ(Count("Inventory_Photo where Item_Number = '<new>'"), 0);
  EXPECT_EQ(Count("Inventory where Item_Number = '<new>2'"), 1);
}

// Here the placeholder is held by a row in the table and not by an open window, which shows that
// the free number is sought in the database.
TEST_F(InventoryItemTest, APlaceholderLeftBehindIsSkipped) {
  Exec("insert into Inventory (Item_Number, Description) values ('<new>', '')");
  TFormInventory* f = Open(0);
  ASSERT_NE(f, nullptr);
  EXPECT_EQ(Field(f->Tag, "Item_Number"), "<new>2");
  EXPECT_EQ(Count("Inventory_Photo where Item_Number = '<new>2'"), 1);
}

TEST_F(InventoryItemTest, SaveRefusesMissingPlaceholderDuplicateValues) {
  struct TCase {
    std::string Name, Number, Description;
    Box Shown;
  };
  const std::vector<TCase> cases = {
      {"empty number", "", "Cap", Box::Information("An Item Number is required")},
      {"placeholder", "<new>", "Cap", Box::Information("A valid Item Number is required")},
      {"second placeholder", "<new>2", "Cap", Box::Information("A valid Item Number is required")},
      {"empty description", "KS0500", "", Box::Information("A Description is required")},
      {"another item's number", "KS0101", "Cap",
       Box::Error("A record using Item Number KS0101 already exists.\r\nThe Item Number must be unique.")},
  };
  // One window serves all the cases. That works because each refused save leaves the record new,
  // and each round types both fields again.
  TFormInventory* f = Open(0);
  ASSERT_NE(f, nullptr);
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    // Saving raises one box per case. The duplicate number raises the same box twice, first on
    // leaving the editor and then on saving, hence the second expectation below.
    ui().Expect(c.Shown);
    // Leaving the item number names a duplicate as well.
    if (c.Name == "another item's number") ui().Expect(c.Shown);
    Enter(f, f->cxDBTextEditItemNumber, c.Number);
    Enter(f, f->cxDBTextEditDescription, c.Description);
    EXPECT_FALSE(Save(f));
    // Checked inside the loop so that a box which never appeared is reported under the case that
    // expected it.
    ui().VerifyAllUsed();
    EXPECT_TRUE(f->HoldsNewRecord());
  }
  // Five saves are refused, each with a message that starts with "A", yet four log rows are
  // expected. The count therefore does not simply follow the number of cases when one is added.
  EXPECT_EQ(Count("Error_Log where Error_Description like 'FormInventory.SaveAllChanges: A%'"), 4);
  // The editor was last filled with KS0101, but the stored row still carries its placeholder: no
  // refused value reached the table.
  EXPECT_EQ(Field(f->Tag, "Item_Number"), "<new>");
}

TEST_F(InventoryItemTest, SaveStoresTheCleanedValues) {
  TFormInventory* f = Open(0);
  ASSERT_NE(f, nullptr);
  // Each entry is one that saving must correct: the blanks around AB12 are trimmed, a package
  // quantity of 0 becomes 1 and a cost of -2.00 becomes 0.
  Enter(f, f->cxDBTextEditItemNumber, " AB12 ");
  Enter(f, f->cxDBTextEditDescription, "Green Cap");
  Enter(f, f->cxDBSpinEditPkgQty, "0");
  Enter(f, f->cxDBCurrencyEditCost, "-2.00");
  EXPECT_TRUE(Save(f));
  EXPECT_EQ(Rows("select Item_Number, Pkg_Qty, Unit, Cost from Inventory where Inventory_ID = " +
                 std::to_string(f->Tag)),
            "AB12,1,EA,0");
  EXPECT_EQ(f->Caption(), "Inventory Item: Green Cap");
  EXPECT_TRUE(f->ActionDelete->Enabled());
  EXPECT_FALSE(f->HoldsNewRecord());
  // The picture row was created under the placeholder and has to follow the item to its real
  // number.
  EXPECT_EQ(Count("Inventory_Photo where Item_Number = 'AB12'"), 1);
  // The unit is derived from the package quantity: 1 gave EA above, and 12 gives PK.
  Enter(f, f->cxDBSpinEditPkgQty, "12");
  EXPECT_TRUE(Save(f));
  EXPECT_EQ(Field(f->Tag, "Unit"), "PK");
}

TEST_F(InventoryItemTest, ADescriptionOfAnotherItemIsAskedAbout) {
  const std::string question =
      "A record using the Description \"Red Vest\" already exists.\r\n\r\nThe Description should be unique to avoid "
      "confusion.  Note: If this is a situation where an old catalog item (now discontinued) may have used the same "
      "Description, the old item should be marked as Obsolete on the \"Ordering\" tab to avoid this warning "
      "message.\r\n\r\nAre you sure you want to use this exact Description? (not recommended)";
  TFormInventory* f = Open(9102);
  ASSERT_NE(f, nullptr);
  // The question is asked on leaving the editor and again on each save while the text stands.
  // Answering No does not restore the old text, so the later Save calls need no retyping; only Yes
  // at the save lets "Red Vest" into the table.
  ui().Expect(Box::Question(question)).Answer(mrNo);  // on leaving the editor
  Enter(f, f->cxDBTextEditDescription, "Red Vest");
  ui().Expect(Box::Question(question)).Answer(mrNo);
  EXPECT_FALSE(Save(f));
  EXPECT_EQ(Field(9102, "Description"), "Trail Book");
  ui().Expect(Box::Question(question)).Answer(mrYes);
  EXPECT_TRUE(Save(f));
  EXPECT_EQ(Field(9102, "Description"), "Red Vest");
  // An obsolete item's description does not count.
  Enter(f, f->cxDBTextEditDescription, "Old Cap");
  // No question is expected here: "Old Cap" belongs to KS0199, which is marked obsolete.
  EXPECT_TRUE(Save(f));
  EXPECT_EQ(Field(9102, "Description"), "Old Cap");
}

TEST_F(InventoryItemTest, DuesItemTakesTheDuesValuesAndHidesThePrice) {
  TFormInventory* f = Open(9101);
  ASSERT_NE(f, nullptr);
  ASSERT_TRUE(ui().Select(f->cxPageControl1, "Club Usage"));
  // Uniform and dues exclude each other. Ticking uniform disables the dues box, so it has to be
  // cleared again before dues can be clicked, and afterwards the uniform box is the disabled one.
  ASSERT_TRUE(ui().Click(f->cxDBCheckBoxIsUniform));
  EXPECT_FALSE(f->cxDBCheckBoxForDues->Enabled());
  ASSERT_TRUE(ui().Click(f->cxDBCheckBoxIsUniform));
  ASSERT_TRUE(ui().Click(f->cxDBCheckBoxForDues));
  EXPECT_EQ(f->cxDBTextEditDescription->Text(), "Dues for the 2026-2027 Club Year");
  EXPECT_FALSE(f->cxDBCurrencyEditSellPrice->Visible());
  EXPECT_FALSE(f->cxTabSheetOrdering->TabVisible());
  EXPECT_FALSE(f->cxDBCheckBoxIsAward->Visible());
  EXPECT_FALSE(f->cxDBComboBoxBaseClub->Visible());
  EXPECT_TRUE(f->lblDuesPrice->Visible());
  EXPECT_TRUE(f->lblDuesNote->Visible());
  EXPECT_FALSE(f->cxDBCheckBoxIsUniform->Checked());
  EXPECT_FALSE(f->cxDBCheckBoxIsUniform->Enabled());
  EXPECT_TRUE(Save(f));
  // Ticking dues also fills the categories, club and club year, none of which the test enters. The
  // price, 2 in the fixture, is stored as 0 while its editor is hidden.
  EXPECT_EQ(Rows("select Category, Base_Club, Expense_Category, Fee_Category, Dues_Club_Year, Sell_Price from "
                 "Inventory where Inventory_ID = 9101"),
            "Fees,Ravir,General,Dues,2026-2027,0");
  EXPECT_EQ(f->Caption(), "Inventory Item: Dues for the 2026-2027 Club Year");
}

TEST_F(InventoryItemTest, OrderingRulesFollowTheControls) {
  // The two pack sizes differ so that the caution shows which one was used: 5 ordered packages
  // give 5 x 12 = 60 single items, and 5 multipacks give 5 x 30 = 150.
  Exec("update Inventory set Pkg_Qty = 12, Multipack_Available = true, Multipack_Item_Number = 'KS0101M', "
       "Multipack_Qty = 30 where Inventory_ID = 9101");
  TFormInventory* f = Open(9101);
  ASSERT_NE(f, nullptr);
  ui().Select(f->cxPageControl1, "Ordering");
  // The order quantity starts at 0. Setting a reorder level raises it to 1, since a level without
  // a quantity would order nothing.
  Enter(f, f->cxDBSpinEditOrderLevel, "3");
  EXPECT_EQ(f->cxDBSpinEditOrderQty->Text(), "1");
  Enter(f, f->cxDBSpinEditOrderQty, "5");
  EXPECT_TRUE(f->lblCaution->Visible());
  EXPECT_EQ(f->lblCaution->Caption(), "Caution: Ordering 5 of this Item# will get you 60");
  // Only the order label switches to the multipack number KS0101M. The level label keeps KS0101,
  // because stock is still counted in the item itself.
  ASSERT_TRUE(ui().Click(f->cxDBCheckBoxMultipackOrdering));
  EXPECT_EQ(f->lblOrderQty->Caption(), "Order this quantity of Item # KS0101M:");
  EXPECT_EQ(f->lblOrderLevel->Caption(), "When Qty in Stock of Item # KS0101 drops to:");
  EXPECT_EQ(f->lblCaution->Caption(), "Caution: Ordering 5 of this Item# will get you 150");
  ASSERT_TRUE(ui().Click(f->cxDBCheckBoxObsolete));
  EXPECT_FALSE(f->cxDBSpinEditOrderLevel->Enabled());
  EXPECT_FALSE(f->cxDBSpinEditOrderQty->Enabled());
  // An index of -1 means no image, as the notes are empty. The marker has to appear while typing,
  // so the memo is not left before the check.
  EXPECT_EQ(f->cxTabSheetNotes->ImageIndex, -1);
  ASSERT_TRUE(ui().Select(f->cxPageControl1, "Notes"));
  ASSERT_TRUE(ui().Focus(f->cxDBMemoNotes));
  ASSERT_TRUE(ui().Type(f->cxDBMemoNotes, "Ask the office first"));
  EXPECT_EQ(f->cxTabSheetNotes->ImageIndex, kNotesMarkerImage);
}

TEST_F(InventoryItemTest, ClearingIsAwardClearsItsSubBoxes) {
  // The flags are set by SQL before the window opens, so that it loads them as already ticked.
  Exec("update Inventory set Is_Award = true, Is_Book_Award = true, Is_Donation_Award = true where "
       "Inventory_ID = 9101");
  TFormInventory* f = Open(9101);
  ASSERT_NE(f, nullptr);
  ASSERT_TRUE(ui().Select(f->cxPageControl1, "Club Usage"));
  // A single click on the parent box must clear and disable the boxes under it; the save then has
  // to store all three as false, not just the one that was clicked.
  ASSERT_TRUE(ui().Click(f->cxDBCheckBoxIsAward));
  EXPECT_FALSE(f->cxDBCheckBoxIsBookAward->Checked());
  EXPECT_FALSE(f->cxDBCheckBoxIsDonationAward->Checked());
  EXPECT_FALSE(f->cxDBCheckBoxIsBookAward->Enabled());
  EXPECT_TRUE(Save(f));
  EXPECT_EQ(Rows("select Is_Award, Is_Book_Award, Is_Donation_Award from Inventory where Inventory_ID = 9101"),
            "False,False,False");
}

TEST_F(InventoryItemTest, RenameReachesEveryTableThatHoldsTheNumber) {
  TFormInventory* f = Open(9102);
  ASSERT_NE(f, nullptr);
  // Number and description change in the same save because the order line holds copies of both,
  // while the picture row is checked for the number alone.
  Enter(f, f->cxDBTextEditItemNumber, "KS0102A");
  Enter(f, f->cxDBTextEditDescription, "Trail Book 2");
  EXPECT_TRUE(Save(f));
  EXPECT_EQ(Count("Inventory_Photo where Item_Number = 'KS0102A'"), 1);
  EXPECT_EQ(Count("Inventory_Photo where Item_Number = 'KS0102'"), 0);
  EXPECT_EQ(Value("select Item_Number from Fee where Household_ID = 9001"), "KS0102A");
  EXPECT_EQ(Rows("select Item_Number, Description from Item where Order_ID = 77"), "KS0102A,Trail Book 2");
  // The in-memory list of item numbers still holds the old one, so the save has to flag it for a
  // refresh.
  EXPECT_TRUE(Dm1().NeedToRefreshMemTableInventoryItemNumbers());
  EXPECT_EQ(f->Caption(), "Inventory Item: Trail Book 2");
}

TEST_F(InventoryItemTest, ARenameThatFailsKeepsEveryOldValue) {
  // A second copy of the application's data access puts the order line into edit and leaves it
  // there, so the rename cannot update Item. Its edit must begin before the save and last until
  // Cancel below.
  kstest::foundation::TOtherCopy other(DataFolder(), "Item");
  other.Table.Open();
  ASSERT_TRUE(other.Table.Locate("Order_ID", Variant(77), {}));
  other.Table.Edit();
  TFormInventory* f = Open(9102);
  ASSERT_NE(f, nullptr);
  Enter(f, f->cxDBTextEditItemNumber, "KS0102A");
  // The rename's own error, kept until the transaction ended, then the
  // save's.
  ui().Expect(Box::Error("The database encountered an error while running procedure GlobalUpdateOfGenericValue")
                  .Prefix());
  // Both boxes are matched by their opening words only, and they are expected in this order.
  ui().Expect(Box::Warning("The changes were not saved").Prefix());
  EXPECT_FALSE(Save(f));
  // Item is the only table that is blocked, yet Inventory, the picture and the fee must keep
  // KS0102 too: the rename is one transaction that takes effect everywhere or nowhere.
  EXPECT_EQ(Field(9102, "Item_Number"), "KS0102");
  EXPECT_EQ(Count("Inventory_Photo where Item_Number = 'KS0102'"), 1);
  EXPECT_EQ(Value("select Item_Number from Fee where Household_ID = 9001"), "KS0102");
  EXPECT_EQ(Value("select Item_Number from Item where Order_ID = 77"), "KS0102");
  // The typed number survives the failure, so once the other copy lets go of the row the same save
  // can be repeated without retyping.
  EXPECT_EQ(f->cxDBTextEditItemNumber->Text(), "KS0102A");
  EXPECT_EQ(Count("Error_Log where Error_Description like 'FormInventory.SaveAllChanges: %'"), 1);
  other.Table.Cancel();
  EXPECT_TRUE(Save(f));
  EXPECT_EQ(Value("select Item_Number from Item where Order_ID = 77"), "KS0102A");
  EXPECT_EQ(Count("Inventory_Photo where Item_Number = 'KS0102A'"), 1);
}

TEST_F(InventoryItemTest, MissingRecordClosesTheWindow) {
  // The box appears while the window is opening, so it has to be expected before Open is called.
  ui().Expect(Box::Error("Unable to locate an Inventory Item record for Inventory_ID: 99999\r\nThe Inventory form "
                         "must now close."));
  EXPECT_EQ(Open(99999), nullptr);
  EXPECT_TRUE(Manager->Windows().empty());
}

TEST_F(InventoryItemTest, SupersessionLinksOpenTheNamedItem) {
  // One link names an item that exists and the other, ZZ99, one that does not.
  Exec("update Inventory set Superseded = 'KS0101', Superseded_By = 'ZZ99' where Inventory_ID = 9102");
  TFormInventory* f = Open(9102);
  ASSERT_NE(f, nullptr);
  ui().Click(f->cxDBLabelSuperseded);
  // The linked item opens beside the first window and does not replace it. The failed link further
  // down must leave this count at 2.
  EXPECT_EQ(Manager->Windows().size(), 2u);
  EXPECT_EQ(Manager->Windows().back()->Tag, 9101);
  ui().Expect(Box::Error("Unable to locate an Inventory record matching Item Number ZZ99"));
  ui().Click(f->cxDBLabelSupersededBy);
  EXPECT_EQ(Manager->Windows().size(), 2u);
}

TEST_F(InventoryItemTest, OpenOrderWithoutAnOrderWindow) {
  // The item is given an order to open, so that the message can only come from the order window's
  // class not being registered; SetUp registers just the inventory window.
  Exec("update Inventory set Last_Order_ID = 77 where Inventory_ID = 9102");
  TFormInventory* f = Open(9102);
  ASSERT_NE(f, nullptr);
  ui().Expect(Box::Information("The supply order window is not available in this version."));
  ui().Click(f->dxBarButtonOpenOrder);
}

TEST_F(InventoryItemTest, OpenOrderOpensTheLastOrderOnTheItemsLine) {
  std::vector<std::string> log;
  // The factory passes the requested record ID on as the window's Tag, so the single log entry
  // proves both that order 77 was asked for and that the focus went to the item's own line.
  TFormManager::RegisterFormClass("TFormOrder", [&log](TComponent* Owner, const TFormOpenArgs& Args) -> TForm* {
    return new TTestOrderWindow(Owner, Args.RecordID, &log);
  });
  Exec("update Inventory set Last_Order_ID = 77 where Inventory_ID = 9102");
  TFormInventory* f = Open(9102);
  ASSERT_NE(f, nullptr);
  ui().Click(f->dxBarButtonOpenOrder);
  EXPECT_EQ(log, std::vector<std::string>{"order 77 line KS0102"});
  // Registrations belong to the class and not to one manager, so this one would outlast the test,
  // along with its reference to the local log.
  TFormManager::UnregisterFormClass("TFormOrder");
}

TEST_F(InventoryItemTest, SecondaryCopyJournalsAStockChange) {
  Exec("update Inventory set qty_in_stock = 5 where Inventory_ID = 9101");
  // The role is switched before the window opens and put back after the save, since it is a global
  // setting. The journal stores the difference and not the new stock: 8 - 5 = 3.
  SetIsPrimaryDatabase(false);
  TFormInventory* f = Open(9101);
  ASSERT_NE(f, nullptr);
  Enter(f, f->cxDBSpinEditQtyInStock, "8");
  EXPECT_TRUE(Save(f));
  SetIsPrimaryDatabase(true);
  EXPECT_EQ(Rows("select Item_Number, Quantity from Inventory_Adjustment"), "KS0101,3");
}

TEST_F(InventoryItemTest, DeleteRemovesTheItemAndItsPicture) {
  TFormInventory* f = Open(9102);
  ASSERT_NE(f, nullptr);
  ui().Expect(Box::Question(
                  "Are you sure you want to Delete this inventory record?\r\rNote: Inventory records are not only used "
                  "to track physical items in stock but they are also used to identify Awards and Fees and are used on "
                  "supply Orders.\r\rYou really should ONLY delete an Inventory record if it is one that you have "
                  "created yourself. Instead of deleting, simply mark the record as one that is \"Not in Use\". You "
                  "can do this by selecting the menu item under the Action menu or from the right-click popup menu of "
                  "the main Inventory List grid, or by clearing the \"This is an item we use in our club\" checkbox "
                  "located on the Inventory Form that shows details of individual Items."))
      .Answer(mrYes);
  // The window closes as part of the deletion, so f must not be used after this click.
  ui().Click(f->dxBarButtonDelete);
  EXPECT_EQ(Count("Inventory where Inventory_ID = 9102"), 0);
  EXPECT_EQ(Count("Inventory_Photo where Item_Number = 'KS0102'"), 0);
  EXPECT_TRUE(Manager->Windows().empty());
}

TEST_F(InventoryItemTest, ReorderCheckFollowsTheAutomaticOrderOption) {
  for (const bool automatic : {true, false}) {
    SCOPED_TRACE(automatic ? "automatic orders" : "no automatic orders");
    // Both rounds share one database, so order lines left by the round before are cleared before
    // the option is switched.
    Exec("delete from Item where Order_ID <> 77");
    Exec("update Item set Item_Number = 'KS0102' where Order_ID = 77");
    Exec(std::string("update \"Option\" set Auto_Order_Creation = ") + (automatic ? "true" : "false"));
    Exec("update Inventory set Order_Qty = 5, Order_Level = 3 where Inventory_ID = 9101");
    TFormInventory* f = Open(9101);
    ASSERT_NE(f, nullptr);
    // With automatic orders on, lowering the stock from 10 to exactly the level of 3 is enough to
    // add a line; it need not fall below the level.
    Enter(f, f->cxDBSpinEditQtyInStock, "3");
    EXPECT_TRUE(Save(f));
    EXPECT_EQ(Count("Item where Item_Number = 'KS0101'"), automatic ? 1 : 0);
    f->Close();
    Exec("delete from Item where Item_Number = 'KS0101'");
  }
}

TEST_F(InventoryItemTest, ClearingInUseReachesTheTranslations) {
  // The translation is tied to the item by its number, which is how the cleared flag has to reach
  // it.
  Exec("insert into Gen_Book_Translation (Book_ID, Translation, Item_Number, In_Use) values (1, 'Spanish', 'KS0101', "
       "true)");
  TFormInventory* f = Open(9101);
  ASSERT_NE(f, nullptr);
  ASSERT_TRUE(ui().Select(f->cxPageControl1, "Club Usage"));
  ASSERT_TRUE(ui().Click(f->cxDBCheckBoxInUse));
  EXPECT_TRUE(Save(f));
  EXPECT_EQ(Field(9101, "In_Use"), "False");
  EXPECT_EQ(Value("select In_Use from Gen_Book_Translation where Item_Number = 'KS0101'"), "False");
}

TEST_F(InventoryItemTest, AddToOrderAsksAndRefusesAsTheItemRequires) {
  const std::string obsolete =
      "This item is marked as \"Obsolete Do Not Order\". Are you sure you want to add this to an Order?";
  const std::string zero =
      "As requested, this item will be added to an Order and the Order Qty will be set to \"1\", even though the "
      "Order Qty for this record is currently set to 0.";
  const std::string vendor =
      "The Vendor of this item is not \"Ravir\", therefore this item cannot be added to the Ravir Order Form. (A "
      "future enhancement will enable creation of non-Ravir orders.";
  {
    SCOPED_TRACE("obsolete, answered No");
    TFormInventory* f = Open(9199);
    ASSERT_NE(f, nullptr);
    // Answering No ends the action at once, so no message about the order quantity of 0 is
    // expected after it.
    ui().Expect(Box::Question(obsolete)).Answer(mrNo);
    ui().Click(f->dxBarButtonAddToOrder);
    EXPECT_EQ(Count("Item where Item_Number = 'KS0199'"), 0);
  }
  {
    SCOPED_TRACE("another vendor");
    Exec("update Inventory set Vendor_ID = 2 where Inventory_ID = 9101");
    TFormInventory* f = Open(9101);
    ASSERT_NE(f, nullptr);
    // The notice about the quantity comes before the vendor check. The item is then refused all
    // the same, which is why no order line may exist afterwards.
    ui().Expect(Box::Information(zero));
    ui().Expect(Box::Information(vendor));
    ui().Click(f->dxBarButtonAddToOrder);
    EXPECT_EQ(Count("Item where Item_Number = 'KS0101'"), 0);
  }
  {
    SCOPED_TRACE("the curriculum supplier's item");
    // An order quantity of 2 keeps the notice about zero away. Deleting the lines removes the
    // fixture's own KS0102 line, so the one counted below must come from the button.
    Exec("update Inventory set Order_Qty = 2 where Inventory_ID = 9102");
    Exec("delete from Item");
    TFormInventory* f = Open(9102);
    ASSERT_NE(f, nullptr);
    ui().Click(f->dxBarButtonAddToOrder);
    EXPECT_EQ(Count("Item where Item_Number = 'KS0102'"), 1);
    EXPECT_EQ(Field(9102, "Is_On_Order"), "True");
    EXPECT_NE(Field(9102, "Last_Order_ID"), "0");
    EXPECT_EQ(f->StatusBar->Panels(1)->Text(), "On Order: Yes");
    EXPECT_EQ(f->StatusBar->Panels(2)->Text(), "Order is still Open");
    EXPECT_TRUE(f->ActionOpenOrder->Enabled());
  }
}

TEST_F(InventoryItemTest, SystemAccountMaintainsTheCatalogue) {
  // The account is set before the window opens so that the window is built for it. Its ID, 50,
  // returns below as Created_By of the duplicate.
  SetCurrentUser(50, "System", "System Account", "Administrator", 2);
  TFormInventory* f = Open(9102);
  ASSERT_NE(f, nullptr);
  EXPECT_TRUE(f->cxTabSheetFieldEditor->TabVisible());
  EXPECT_TRUE(f->cxDBCheckBoxIsBook->Visible());
  EXPECT_TRUE(f->cxDBCheckBoxIsReviewed->Visible());
  EXPECT_TRUE(f->cxDBMemoInternalUse->Visible());
  EXPECT_TRUE(f->dxBarButtonNewDuplicate->Visible());
  EXPECT_FALSE(f->dxBarButtonAddToOrder->Visible());
  EXPECT_FALSE(f->dxBarButtonOpenOrder->Visible());
  EXPECT_EQ(f->ClientWidth(), 880);
  // The field editor exposes the raw columns, but the key must stay read-only while an ordinary
  // column such as Description can be edited.
  TGridColumn* id = f->cxGridFieldEditorCard->ColumnByFieldName("Inventory_ID");
  ASSERT_NE(id, nullptr);
  EXPECT_TRUE(id->ReadOnly);
  EXPECT_FALSE(f->cxGridFieldEditorCard->ColumnByFieldName("Description")->ReadOnly);
  ASSERT_TRUE(ui().Select(f->cxPageControl1, "Field Editor"));
  EXPECT_EQ(f->cxGridFieldEditorCard->ColumnByFieldName("Dues_Club_Year")->Properties().Items.empty(), false);

  Exec("update Inventory_Photo set Image_JPG = null where Item_Number = 'KS0102'");
  // The position is noted before the click because the same window object moves: the duplicate is
  // shown 60 pixels further right and down.
  const int left = f->Left(), top = f->Top();
  ui().Click(f->dxBarButtonNewDuplicate);
  // f itself turns to the new row, which is why its Tag changes.
  EXPECT_NE(f->Tag, 9102);
  // The copy keeps the package quantity and cost, but gets a placeholder number, a description
  // marked with " *" and the update flag.
  EXPECT_EQ(Rows("select Item_Number, Description, Multipack_Available, Update_Required, Created_By, Pkg_Qty, Cost "
                 "from Inventory where Inventory_ID = " +
                 std::to_string(f->Tag)),
            "<new>,Trail Book *,False,True,50,1,1");
  EXPECT_TRUE(f->HoldsNewRecord());
  EXPECT_EQ(f->Left(), left + 60);
  EXPECT_EQ(f->Top(), top + 60);
  // The source record must be open in exactly one window, which cannot be f, since f now shows the
  // copy.
  int sources = 0;
  for (TForm* w : Manager->Windows()) sources += w->Tag == 9102;
  EXPECT_EQ(sources, 1);
}

TEST_F(InventoryItemTest, UserAccountSeesNoMaintenanceControl) {
  // No account is set here, so the window opens under the one that the base fixture provides.
  TFormInventory* f = Open(9102);
  ASSERT_NE(f, nullptr);
  EXPECT_FALSE(f->cxTabSheetFieldEditor->TabVisible());
  EXPECT_TRUE(f->cxTabSheetImage->TabVisible());
  // The controls are of different classes, so the list is typed by their common base. Printing the
  // name tells which one failed.
  for (TControl* c : std::initializer_list<TControl*>{f->cxDBCheckBoxIsBook, f->cxDBCheckBoxIsReviewed,
                                                      f->cxDBMemoInternalUse, f->dxBarButtonNewBlank,
                                                      f->dxBarButtonNewDuplicate})
    EXPECT_FALSE(c->Visible()) << c->Name();
}

}  // namespace
}  // namespace ks
