// The fee dialog over the business fixture (club year 2026-2027, club date
// 11 November 2026) with stock reduction on and fee items of the test's own:
// KS0102 "Trail Handbook" (a curriculum book, 10 in stock), KS0202 "Sky
// Handbook" (another book), the dues item Fee2627, the uniform UNI1 "Red
// Vest" and the household's members Ann and Kit (Kit checked out to
// another copy, so locked here).
#include "app/finances/fee_dialog.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "app/finances/finances_registration.h"
#include "app/foundation/dm1.h"
#include "app/foundation/form_manager.h"
#include "app/foundation/session_state.h"
#include "app/main/dues_engine.h"
#include "platform/runtime/datetime.h"
#include "tests/app/main/business_fixture.h"

namespace kstest::foundation {
namespace {

using ks::Box;
using ks::TFormFeeDlg;
using ks::THeadlessBackend;

// A test passes Show a script that works the dialog while it is open, then reads the stored rows
// back with SQL once the dialog has closed. Items and members come from SetUp. A test that needs
// an older fee inserts it with ExistingFee before showing the dialog.
class FeeDialogTest : public BusinessTest {
 protected:
  static constexpr int32_t Ann = 9101, Kit = 9104;

  // The base fixture comes first because the rows below need its database. The form manager is
  // published before the windows are registered, and the member lookup is refreshed last, after
  // Ann and Kit are stored and Kit is marked as checked out.
  void SetUp() override {
    BusinessTest::SetUp();
    ks::SetIsPrimaryDatabase(true);
    FManager = std::make_unique<ks::TFormManager>();
    ks::SetFormManager(FManager.get());
    ks::RegisterFinanceWindows();
    // The tests below count on these options: 14 days is what the first test adds to get the due
    // date, "Yes" is the received value a new fee starts with, and the last one lets the item's
    // expense category reach the fee.
    Exec("update \"Option\" set Inventory_Reduction_Enabled = True, Bal_Due_Days = 14, FeeDlg_Item_Received = 'Yes', "
         "UseDefaultExpenseCategoryOnFees = True");
    // With the fixture's own items gone, the four below are the whole inventory.
    Exec("delete from Inventory");
    Item("KS0102", "Trail Handbook", "12.50", "false", "false");
    Item("KS0202", "Sky Handbook", "9", "false", "false");
    Item("Fee2627", "Annual Dues 2026-2027", "99", "true", "false");
    Item("UNI1", "Red Vest", "15", "false", "true");
    Exec("delete from Gen_Book_Translation");
    // This row ties KS0102 to Book_ID 801. The test in which Ann already holds the book inserts a
    // Book row with that same ID.
    Exec("insert into Gen_Book_Translation (Book_ID, Translation, Item_Number, In_Use) values (801, 'English', "
         "'KS0102', True)");
    Exec("insert into Gen_Book_Translation (Book_ID, Translation, Item_Number, In_Use) values (802, 'English', "
         "'KS0202', True)");
    Member(Ann, "Ann", "T&T");
    Member(Kit, "Kit", "T&T");
    Exec("update Person set IsCheckedOut = True where Person_ID = " + std::to_string(Kit));
    ks::DM1()->RefreshMemberLookupTable();
  }
  // Windows can outlive the dialog: the ledger opened by the last test is still there at this
  // point. Pending edits are cancelled before a window is deleted, and the base fixture is torn
  // down after the windows are gone.
  void TearDown() override {
    for (ks::TForm* f : FManager->Windows()) {
      if (auto* w = dynamic_cast<ks::IRecordWindow*>(f)) w->CancelAllChanges();
      delete f;
    }
    // The global pointer is cleared before the manager it refers to is destroyed, so it never
    // dangles.
    ks::SetFormManager(nullptr);
    FManager.reset();
    BusinessTest::TearDown();
  }

  // Stock starts at 10 and the categories are the same for dues items, uniforms and books. Price,
  // dues and uniform go into the SQL unquoted, so they must be literals such as 12.50 or true. The
  // number and description must not contain a single quote.
  void Item(const std::string& aNumber, const std::string& aDescription, const std::string& aPrice,
            const std::string& aDues, const std::string& aUniform) {
    Exec("insert into Inventory (Item_Number, Description, Sell_Price, Qty_In_Stock, Fee_Category, Expense_Category, "
         "Is_Fee, In_Use, For_Dues, Is_Uniform, Vendor_ID, Obsolete) values ('" + aNumber + "', '" + aDescription +
         "', " + aPrice + ", 10, 'Books', 'Curriculum', True, True, " + aDues + ", " + aUniform + ", 1, False)");
  }
  // The item must exist, since stoi throws when the query gives no number.
  int Stock(const std::string& aItem) {
    return std::stoi(Value("select Qty_In_Stock from Inventory where Item_Number = '" + aItem + "'"));
  }
  // The named columns come back as one comma-separated text, such as "9001,9101,KS0102". A column
  // without a value gives empty text.
  std::string Fee(int32_t aID, const std::string& aColumns) {
    return Rows("select " + aColumns + " from Fee where Fee_ID = " + std::to_string(aID));
  }
  // The highest ID is taken for the newest fee, so call this right after the save or insert in
  // question. With no fee in the table there is no number for stoi to read.
  int32_t LastFee() { return std::stoi(Value("select max(Fee_ID) from Fee")); }
  // The row is inserted directly, without the dialog, so no stock moves. With anAdjusted the fee
  // claims that a unit was taken while the item still shows 10, which is why giving that unit back
  // later makes 11. The note is pasted between quotes like the item.
  int32_t ExistingFee(int32_t aPerson, const std::string& anItem, bool anAdjusted, const std::string& aNote = "") {
    Exec("insert into Fee (Household_ID, Person_ID, Club_Year, Fee_Description, Item_Number, Amount, Balance_Due, "
         "For_Dues, Waived, IsSelected, AdjustInventory, Item_Received, Note, Created, Created_By, Modified, "
         "Modified_By) values (9001, " + std::to_string(aPerson) + ", '2026-2027', 'Trail Handbook', '" + anItem +
         "', 12.5, 12.5, False, False, False, " + (anAdjusted ? "True" : "False") + ", 'Yes', '" + aNote +
         "', '2026-10-01 09:30:00', 100, '2026-10-02 10:15:00', 100)");
    return LastFee();
  }
  // Shows the fee dialog with Script driving it.
  bool Show(int aFee, int aHousehold, int aPerson, std::function<void(TFormFeeDlg&, THeadlessBackend&)> aScript) {
    // The script must be queued before the dialog is shown, because ShowFeeDialog runs it modally
    // and comes back only after it has closed. The tests expect true after a close by OK and false
    // after Cancel.
    ui().ExpectModal<TFormFeeDlg>([aScript](TFormFeeDlg& d, THeadlessBackend& drv) { aScript(d, drv); });
    return FManager->ShowFeeDialog(aFee, aHousehold, aPerson);
  }
  // The book offer after a save of a book fee for Ann: declined.
  static void DeclineBookOffer(THeadlessBackend& drv) {
    // Call this before the click that saves, since the question comes up during that click. The
    // text names Ann Tester, so it does not fit a fee of another member.
    drv.Expect(Box::Question("This Fee represents a book that is part of the curriculum, but this book has not yet "
                             "been assigned to Ann Tester. Would you like to assign it now?"))
        .Answer(ks::mrNo);
  }

  // The fixture owns the manager; ks::SetFormManager is given just the raw pointer.
  std::unique_ptr<ks::TFormManager> FManager;
};

TEST_F(FeeDialogTest, ANewFeeTakesTheItemsValuesAndLowersItsStockOnce) {
  // A fee ID of 0 asks for a new fee, here with household and member already chosen.
  EXPECT_TRUE(Show(0, 9001, Ann, [](TFormFeeDlg& d, THeadlessBackend& drv) {
    EXPECT_EQ(d.Caption(), "Fee for: The Testers");
    // The household is given, so the focus starts on the member. Without one it goes to the
    // household, as the "Save and New" test shows.
    EXPECT_EQ(d.ActiveControl(), d.cbMember);
    ksdb::TKSDBTable* t = d.FeeTable();
    EXPECT_EQ(t->FieldByName("Household_ID")->AsInteger(), 9001);
    EXPECT_EQ(t->FieldByName("Person_ID")->AsInteger(), Ann);
    EXPECT_EQ(t->FieldByName("Item_Received")->AsString(), "Yes");
    // The received date is expected to be the fixture's club date, while the due date further down
    // is counted from the application's clock.
    EXPECT_EQ(t->FieldByName("Date_Received")->AsDateTime(), ks::EncodeDate(2026, 11, 11));
    EXPECT_EQ(t->FieldByName("Club_Year")->AsString(), "2026-2027");
    EXPECT_EQ(d.lblInventoryMessage->Caption(),
              "Automatic inventory reduction is turned ON, therefore the Qty In Stock will be reduced if matching "
              "Inventory records exist.");
    drv.Select(d.cbItemNumber, "KS0102");
    EXPECT_EQ(t->FieldByName("Fee_Description")->AsString(), "Trail Handbook");
    EXPECT_EQ(t->FieldByName("Fee_Category")->AsString(), "Books");
    EXPECT_EQ(t->FieldByName("Expense_Category")->AsString(), "Curriculum");
    EXPECT_EQ(d.lblExpenseCategory->Caption(), "Expense Category: Curriculum");
    // The item's 12.50 must land in both fields, because nothing has been paid on a new fee.
    EXPECT_EQ(t->FieldByName("Amount")->AsString(), t->FieldByName("Balance_Due")->AsString());
    // The cast drops the time of day before the 14 days are added. If Now were 11 November at
    // 15:00, the due date would be 25 November without a time.
    EXPECT_EQ(t->FieldByName("Due_Date")->AsDateTime(), static_cast<int>(ks::Application->Now()) + 14);
    EXPECT_EQ(d.StatusBar1->Panels(0)->Text(), "Edit");
    DeclineBookOffer(drv);
    drv.Click(d.btnOK);
  }));
  const int32_t id = LastFee();
  // AdjustInventory is stored as True to record that this fee took a unit from stock.
  EXPECT_EQ(Fee(id, "Household_ID, Person_ID, Item_Number, Amount, Balance_Due, AdjustInventory, Created_By"),
            "9001,9101,KS0102,12.5,12.5,True,100");
  // One unit went out: 10 - 1 = 9.
  EXPECT_EQ(Stock("KS0102"), 9);
}

TEST_F(FeeDialogTest, ADescriptionChoiceTakesAllButTheCategoryAndADuesItemTheDuesAmount) {
  // The expected amount comes from the dues engine for Ann's club and year, not from the 99 stored
  // as the price of Fee2627.
  const ks::Currency dues = ks::TDuesEngine::GetAnnualDuesAmt("T&T", "2026-2027");
  EXPECT_FALSE(Show(0, 9001, Ann, [&](TFormFeeDlg& d, THeadlessBackend& drv) {
    ksdb::TKSDBTable* t = d.FeeTable();
    drv.Select(d.cbDescription, "Sky Handbook");
    EXPECT_EQ(t->FieldByName("Item_Number")->AsString(), "KS0202");
    EXPECT_EQ(t->FieldByName("Amount")->AsCurrency(), ks::Currency::FromInt(9));
    // Choosing by item number filled this field with "Books" in the test above. The choice by
    // description leaves it without a value, and either null or empty text is accepted.
    EXPECT_TRUE(t->FieldByName("Fee_Category")->IsNull() || t->FieldByName("Fee_Category")->AsString().empty());
    // An item that has not been received can have no date: the field is cleared and its editor
    // disabled.
    drv.Select(d.cbItemReceived, "No");
    EXPECT_TRUE(t->FieldByName("Date_Received")->IsNull());
    EXPECT_FALSE(d.deDateReceived->Enabled());
    // Choosing another item also turns the "No" just set back into "Yes".
    drv.Select(d.cbItemNumber, "Fee2627");
    EXPECT_EQ(t->FieldByName("Item_Received")->AsString(), "Yes");
    EXPECT_EQ(t->FieldByName("Amount")->AsCurrency(), dues);
    EXPECT_TRUE(t->FieldByName("For_Dues")->AsBoolean());
    drv.Click(d.btnCancel);
  }));
  // Cancel drops the new fee with everything that was filled in.
  EXPECT_EQ(Value("select count(*) from Fee"), "0");
}

TEST_F(FeeDialogTest, ValidationStopsInOrderWithItsTextsAndFocus) {
  // A fee of no household: the household is asked for first.
  EXPECT_FALSE(Show(0, 0, 0, [](TFormFeeDlg& d, THeadlessBackend& drv) {
    EXPECT_EQ(d.Caption(), "Fee: <New>");
    // There is no household yet whose ledger could be opened.
    EXPECT_FALSE(d.btnLedger->Enabled());
    // Boxes are queued before the click that raises them, here and in the other scripts.
    drv.Expect(Box::Information("A Household Name is required")).Answer(ks::mrOk);
    drv.Click(d.btnOK);
    EXPECT_EQ(d.ActiveControl(), d.cbHousehold);
    drv.Click(d.btnCancel);
  }));
  const std::string blank =
      "Are you sure you want to save the record with a blank Member Name?\n\nNote: If the fee applies to the "
      "household and not a specific person, it would make sense to leave the Member Name blank.";
  EXPECT_TRUE(Show(0, 9001, 0, [&](TFormFeeDlg& d, THeadlessBackend& drv) {
    // Answering No ends the save at once, so no box about the item number follows.
    drv.Expect(Box::Question(blank)).Answer(ks::mrNo);
    drv.Click(d.btnOK);
    // The blank member is asked about again at each OK, because the earlier answer is not kept.
    // After Yes the item number is checked, and after that the club year.
    drv.Expect(Box::Question(blank)).Answer(ks::mrYes);
    drv.Expect(Box::Information("An Item Number is required")).Answer(ks::mrOk);
    drv.Click(d.btnOK);
    EXPECT_EQ(d.ActiveControl(), d.cbItemNumber);
    drv.Select(d.cbItemNumber, "KS0202");
    // The club year is filled in on a new fee, so it has to be emptied to reach its check.
    drv.Select(d.cbClubYear, "");
    drv.Expect(Box::Question(blank)).Answer(ks::mrYes);
    drv.Expect(Box::Information("A Club Year is required \n(even if the item has not been received)")).Answer(ks::mrOk);
    drv.Click(d.btnOK);
    EXPECT_EQ(d.ActiveControl(), d.cbClubYear);
    drv.Select(d.cbClubYear, "2026-2027");
    // With item and year present, this question is the last obstacle. KS0202 is a book, but no
    // offer to assign it is queued, since the fee has no member to assign it to.
    drv.Expect(Box::Question(blank)).Answer(ks::mrYes);
    drv.Click(d.btnOK);
  }));
  // The household-level fee is stored with member 0.
  EXPECT_EQ(Fee(LastFee(), "Person_ID, Item_Number, Club_Year"), "0,KS0202,2026-2027");
}

TEST_F(FeeDialogTest, ChangingTheItemOfAnAdjustedFeeMovesOneUnitEachWay) {
  const int32_t id = ExistingFee(Ann, "KS0102", true);
  EXPECT_TRUE(Show(id, 9001, Ann, [](TFormFeeDlg& d, THeadlessBackend& drv) {
    // An existing fee opens for browsing. The first test reads "Edit" in the same panel after a
    // choice has changed the record.
    EXPECT_EQ(d.StatusBar1->Panels(0)->Text(), "Browse");
    EXPECT_TRUE(d.StatusBar1->Panels(1)->Text().starts_with("Created "));
    EXPECT_TRUE(d.StatusBar1->Panels(2)->Text().starts_with("Modified "));
    // The fee was inserted with Modified_By 100, and the panel shows that user by name.
    EXPECT_TRUE(d.StatusBar1->Panels(2)->Text().ends_with(" by Demo"));
    drv.Select(d.cbItemNumber, "KS0202");
    drv.Expect(Box::Question("This Fee represents a book that is part of the curriculum, but this book has not yet "
                             "been assigned to Ann Tester. Would you like to assign it now?"))
        .Answer(ks::mrNo);
    drv.Click(d.btnOK);
  }));
  // The old item gets its unit back, 10 + 1 = 11, and the new item gives one, 10 - 1 = 9.
  EXPECT_EQ(Stock("KS0102"), 11);
  EXPECT_EQ(Stock("KS0202"), 9);
  // The flag stays True because the fee now accounts for a unit of KS0202.
  EXPECT_EQ(Fee(id, "Item_Number, AdjustInventory"), "KS0202,True");

  // With the option off nothing moves.
  Exec("update \"Option\" set Inventory_Reduction_Enabled = False");
  EXPECT_TRUE(Show(id, 9001, Ann, [](TFormFeeDlg& d, THeadlessBackend& drv) {
    EXPECT_TRUE(d.lblInventoryMessage->Caption().starts_with("Automatic inventory reduction is turned OFF"));
    drv.Select(d.cbItemNumber, "KS0102");
    DeclineBookOffer(drv);
    drv.Click(d.btnOK);
  }));
  // The item did change back, yet the numbers stay at 11 and 9. With the option on they would both
  // have returned to 10.
  EXPECT_EQ(Stock("KS0102"), 11);
  EXPECT_EQ(Stock("KS0202"), 9);
}

TEST_F(FeeDialogTest, ABookTheMemberAlreadyHoldsWithItsStockTakenMovesNothing) {
  // Book 801 is KS0102 through the translation row made in SetUp. AdjustInventory on the Book row
  // says that the unit was already taken when the book was assigned.
  Exec("insert into Book (Person_ID, Book_ID, Book_Name, AdjustInventory, Person_Status) values (9101, 801, "
       "'Trail Handbook', True, 'Active')");
  EXPECT_TRUE(Show(0, 9001, Ann, [](TFormFeeDlg& d, THeadlessBackend& drv) {
    drv.Select(d.cbItemNumber, "KS0102");
    EXPECT_EQ(d.lblInventoryMessage->Caption(),
              "This item was deducted from Inventory when it was assigned, therefore this Fee record will not "
              "change the Qty In Stock. ");
    // No offer to assign the book is queued, as Ann already has it.
    drv.Click(d.btnOK);
  }));
  EXPECT_EQ(Stock("KS0102"), 10);
  // The flag is left without a value, since this fee took nothing. The unit belongs to the Book
  // row.
  EXPECT_EQ(Fee(LastFee(), "AdjustInventory"), "");
}

TEST_F(FeeDialogTest, AStockChangeThatFailsSavesNothingAndKeepsTheDialogOpen) {
  // This opens the Inventory table a second time, as another user would. Edit then holds the
  // KS0102 record, so the dialog cannot change its stock.
  TOtherCopy other(DataFolder(), "Inventory");
  ASSERT_TRUE(other.Table.Locate("Item_Number", ks::Variant("KS0102"), {}));
  other.Table.Edit();
  EXPECT_FALSE(Show(0, 9001, Ann, [&](TFormFeeDlg& d, THeadlessBackend& drv) {
    drv.Select(d.cbItemNumber, "KS0102");
    drv.Expect(Box::Error("The Qty In Stock of Item Number KS0102 could not be changed (its Inventory record may be "
                          "in use by another user), therefore this Fee was not saved."))
        .Answer(ks::mrOk);
    drv.Click(d.btnOK);
    // No modal result means that the dialog stays open, and the item chosen before is still in the
    // fee.
    EXPECT_EQ(d.ModalResult(), ks::mrNone);
    EXPECT_EQ(d.FeeTable()->FieldByName("Item_Number")->AsString(), "KS0102");
    // The other copy lets go of the record before the dialog is cancelled and the stock is read.
    other.Table.Cancel();
    drv.Click(d.btnCancel);
  }));
  // Fee and stock stand or fall together: no fee is stored when the unit could not be taken.
  EXPECT_EQ(Value("select count(*) from Fee"), "0");
  EXPECT_EQ(Stock("KS0102"), 10);
}

TEST_F(FeeDialogTest, ALockedMembersFeeOpensReadOnlyAndAMissingFeeIsNotShown) {
  // Kit has been checked out since SetUp, which is enough to lock a fee that belongs to him.
  const int32_t id = ExistingFee(Kit, "KS0102", false);
  EXPECT_FALSE(Show(id, 9001, Kit, [](TFormFeeDlg& d, THeadlessBackend& drv) {
    EXPECT_EQ(d.Caption(), "Fee for: The Testers   [ Locked ]");
    EXPECT_EQ(d.StatusBar1->Panels(0)->Text(), "Locked");
    EXPECT_FALSE(d.btnOK->Enabled());
    EXPECT_FALSE(d.btnSaveAndNew->Enabled());
    EXPECT_FALSE(d.btnSearch->Enabled());
    EXPECT_TRUE(static_cast<bool>(d.ceAmount->ReadOnly));
    EXPECT_TRUE(static_cast<bool>(d.cbItemNumber->ReadOnly));
    drv.Click(d.btnCancel);
  }));

  // The box is queued on the fixture's driver, not inside a script, because no dialog opens for a
  // missing fee.
  ui().Expect(Box::Error("Unable to locate a Fee record for Fee_ID: 99999")).Answer(ks::mrOk);
  EXPECT_FALSE(FManager->ShowFeeDialog(99999, 0, 0));
  EXPECT_EQ(ErrorLogDescriptions().back(), "FormFeeDlg.SetupRecord, unable to locate Fee record 99999");
}

TEST_F(FeeDialogTest, ReceivedRulesFollowTheLockRuleAndTheDateGivesItsClubYear) {
  // Both members start with "Yes", so a change to "No" can be told from a field left alone.
  Exec("update Person set Has_Uniform = 'Yes' where Person_ID in (9101, 9104)");
  const int32_t id = ExistingFee(Ann, "UNI1", false);
  EXPECT_FALSE(Show(id, 9001, Ann, [](TFormFeeDlg& d, THeadlessBackend& drv) {
    drv.Select(d.cbItemReceived, "No");
    EXPECT_TRUE(d.FeeTable()->FieldByName("Date_Received")->IsNull());
    drv.Click(d.btnCancel);
  }));
  // The dialog was cancelled, yet the member has changed: Has_Uniform is written as soon as "No"
  // is chosen and does not wait for the fee to be saved.
  EXPECT_EQ(Value("select Has_Uniform from Person where Person_ID = 9101"), "No");

  // Kit is checked out to another copy: his uniform fields stay, with the
  // warning the uniform offer gives.
  const int32_t kits = ExistingFee(Kit, "UNI1", false);
  EXPECT_FALSE(Show(kits, 9001, Kit, [](TFormFeeDlg& d, THeadlessBackend& drv) {
    EXPECT_TRUE(d.IsLocked());
    drv.Click(d.btnCancel);
  }));
  // Kit is released so that the dialog opens for editing, and the script locks him again while it
  // is open. The warning therefore shows that the member's lock is looked at when the choice is
  // made, not just on opening.
  Exec("update Person set IsCheckedOut = False where Person_ID = 9104");
  EXPECT_FALSE(Show(kits, 9001, Kit, [&](TFormFeeDlg& d, THeadlessBackend& drv) {
    Exec("update Person set IsCheckedOut = True where Person_ID = 9104");
    drv.Expect(Box::Warning("Kit Tester's member record is currently locked, therefore the Uniform fields on the "
                            "Misc tab of the Member form could not be updated."))
        .Answer(ks::mrOk);
    drv.Select(d.cbItemReceived, "No");
    drv.Click(d.btnCancel);
  }));
  EXPECT_EQ(Value("select Has_Uniform from Person where Person_ID = 9104"), "Yes");

  // A date after the last club date of 2025-2026 and before the first of
  // 2026-2027 belongs to the earlier year.
  Exec("delete from Gen_Club_Year where Club_Year = '2025-2026'");
  Exec("insert into Gen_Club_Year (Club_Year, Logical_Order) values ('2025-2026', 0)");
  // The last club date of the earlier year becomes 4 March 2026, so the 15 June 2026 typed below
  // falls into the gap before the next year starts.
  for (const char* date : {"2025-10-01", "2026-03-04"})
    Exec(std::string("insert into Club_Session (Club_Year, Club_Name, Session_Date, IsClubDate) values ('2025-2026', "
                     "'T&T', '") + date + "', True)");
  EXPECT_FALSE(Show(id, 9001, Ann, [](TFormFeeDlg& d, THeadlessBackend& drv) {
    // The date can be typed only while the item counts as received, since "No" disables its
    // editor.
    drv.Select(d.cbItemReceived, "Yes");
    drv.Retype(d.deDateReceived, ks::DateToStr(ks::EncodeDate(2026, 6, 15)));
    // Leaving the date field is what hands the typed date to the fee, and the club year follows
    // from it.
    drv.Focus(d.edNote);
    EXPECT_EQ(d.FeeTable()->FieldByName("Club_Year")->AsString(), "2025-2026");
    drv.Click(d.btnCancel);
  }));
}

TEST_F(FeeDialogTest, TheNoteOfAFeeKeptFromADeletedMemberIsMarked) {
  // Person 0 stands for a fee that no longer has a member. Together with the note's text it brings
  // out the marked label.
  const int32_t orphan = ExistingFee(0, "KS0102", false, "member Deleted 2026");
  EXPECT_FALSE(Show(orphan, 9001, 0, [](TFormFeeDlg& d, THeadlessBackend& drv) {
    EXPECT_EQ(d.lblNote->Caption(), "Note . . . . . . . >>>");
    EXPECT_TRUE(d.lblNote->Font().Bold());
    EXPECT_EQ(d.edNote->Color(), ks::clYellow);
    drv.Click(d.btnCancel);
  }));
  // This fee still has Ann as its member, and the label stays plain although the note speaks of a
  // deleted member.
  const int32_t kept = ExistingFee(Ann, "KS0102", false, "member deleted 2026");
  EXPECT_FALSE(Show(kept, 9001, Ann, [](TFormFeeDlg& d, THeadlessBackend& drv) {
    EXPECT_EQ(d.lblNote->Caption(), "Note:");
    drv.Click(d.btnCancel);
  }));
}

TEST_F(FeeDialogTest, TheButtonsSaveOnlyWhatIsValidAndSearchTakesTheChosenItem) {
  // "Save and New" saves, then starts an empty fee with the focus on the
  // household.
  EXPECT_TRUE(Show(0, 9001, Ann, [](TFormFeeDlg& d, THeadlessBackend& drv) {
    drv.Select(d.cbItemNumber, "KS0202");
    DeclineBookOffer(drv);
    drv.Click(d.btnSaveAndNew);
    EXPECT_EQ(d.ActiveControl(), d.cbHousehold);
    EXPECT_EQ(d.Caption(), "Fee: <New>");
    // The dialog is already on a new record, which the Cancel below drops. That leaves the count
    // at 1.
    EXPECT_EQ(d.FeeTable()->State(), ks::dsInsert);
    EXPECT_FALSE(d.btnLedger->Enabled());
    drv.Click(d.btnCancel);
  }) == false);
  EXPECT_EQ(Value("select count(*) from Fee"), "1");
  EXPECT_EQ(Stock("KS0202"), 9);

  // The ledger button keeps an invalid fee open; it saves a valid one,
  // opens the ledger and closes with OK.
  TFormFeeDlg::PickFeeItem = [] { return std::string("UNI1"); };
  EXPECT_TRUE(Show(0, 9001, Ann, [](TFormFeeDlg& d, THeadlessBackend& drv) {
    drv.Expect(Box::Information("An Item Number is required")).Answer(ks::mrOk);
    EXPECT_EQ(d.cbDescription->Text(), "");
    drv.Click(d.btnLedger);
    EXPECT_EQ(d.ModalResult(), ks::mrNone);
    // The search button takes the item number that the PickFeeItem function set above returns, so
    // no search window has to be driven here.
    drv.Click(d.btnSearch);
    EXPECT_EQ(d.FeeTable()->FieldByName("Item_Number")->AsString(), "UNI1");
    EXPECT_EQ(d.FeeTable()->FieldByName("Fee_Description")->AsString(), "Red Vest");
    // UNI1 is marked as a uniform in Inventory, which brings this offer instead of the one for
    // books.
    drv.Expect(Box::Question("This Fee represents a uniform which has not yet been assigned to Ann Tester. Would you "
                             "like to assign it now?"))
        .Answer(ks::mrNo);
    drv.Click(d.btnLedger);
  }));
  // PickFeeItem is static and would stay set for later tests in the same process.
  TFormFeeDlg::PickFeeItem = nullptr;
  EXPECT_EQ(Value("select count(*) from Fee where Item_Number = 'UNI1'"), "1");
  bool ledger = false;
  // The ledger is found by its class name among the manager's open windows, and TearDown deletes
  // it.
  for (ks::TForm* f : FManager->Windows()) ledger = ledger || f->ClassName() == "TFormHouseholdLedger";
  EXPECT_TRUE(ledger);
}

}  // namespace
}  // namespace kstest::foundation
