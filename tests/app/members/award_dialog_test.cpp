// The award dialog: the stock its saves move, its source, book and received
// rules, its two copy buttons and a post that fails.
#include <gtest/gtest.h>

#include "app/finances/inventory_item_window.h"
#include "app/foundation/shared_routines_inventory.h"
#include "app/members/award_dialog.h"
#include "tests/app/members/record_dialogs_fixture.h"

namespace kstest::foundation {
namespace {

using ks::Box;
using ks::TFormAwardDlg;
using ks::THeadlessBackend;

// Show runs the dialog modally and hands it to the callback while it is open. It returns true
// after OK and false after Cancel. An ID of 0 starts a new award, another ID edits that row.
class AwardDialogTest : public RecordDialogsTest {
 protected:
  // An empty column shows as nothing between two commas, so these texts can tell an empty stock
  // flag from "False".
  std::string Award(int32_t aID, const std::string& aColumns) {
    return Rows("select " + aColumns + " from Award where Award_ID = " + std::to_string(aID));
  }
  // Takes the highest ID as the newest award, so it has to be read before another award is added.
  int32_t LastAward() { return std::stoi(Value("select max(Award_ID) from Award")); }
};

TEST_F(AwardDialogTest, SavesTakeAndGiveBackStockAsTheItemChanges) {
  EXPECT_TRUE(Show<TFormAwardDlg>(0, Ann, [](TFormAwardDlg& d, THeadlessBackend& drv) {
    // What a new award starts with before any input: not received, the current club year and the
    // current date.
    EXPECT_EQ(d.cbReceived->Text(), "No");
    EXPECT_EQ(d.cbClubYear->Text(), "2026-2027");
    EXPECT_EQ(d.deDateEarned->Date(), ks::EncodeDate(2026, 11, 11));
    drv.Select(d.cbAwardName, "Award A");
    drv.Click(d.btnOK);
  }));
  const int32_t id = LastAward();
  // The stock starts at 10, so choosing an award that matches an item takes one unit.
  // AdjustInventory records that this row now holds it.
  EXPECT_EQ(Stock("A100"), 9);
  EXPECT_EQ(Award(id, "Item_Number, Award_Name, AdjustInventory"), "A100,Award A,True");
  // The insert's post, the post of the stock flag, and the manager's after OK.
  EXPECT_EQ(Refreshes(), (std::vector<std::string>{"L0", "L0", "L0"}));

  EXPECT_TRUE(Show<TFormAwardDlg>(id, Ann, [](TFormAwardDlg& d, THeadlessBackend& drv) {
    // The stored flag is what later lets a change of item give the unit back.
    EXPECT_EQ(d.txtQtyAdjusted->Caption(), "True");
    drv.Select(d.cbAwardName, "Award B");
    drv.Click(d.btnOK);
  }));
  // Changing the item does two things in one save: A100 goes from 9 back to 10, and B100 from 10
  // to 9.
  EXPECT_EQ(Stock("A100"), 10);
  EXPECT_EQ(Stock("B100"), 9);
  EXPECT_EQ(Award(id, "Item_Number, Award_Name, AdjustInventory"), "B100,Award B,True");

  // OK without a change must move nothing. A save that took a unit each time would leave B100 at
  // 8.
  EXPECT_TRUE(Show<TFormAwardDlg>(id, Ann, [](TFormAwardDlg& d, THeadlessBackend& drv) { drv.Click(d.btnOK); }));
  EXPECT_EQ(Stock("A100"), 10);
  EXPECT_EQ(Stock("B100"), 9);

  // A name that matches no item: B comes back and the row holds no unit.
  EXPECT_TRUE(Show<TFormAwardDlg>(id, Ann, [](TFormAwardDlg& d, THeadlessBackend& drv) {
    // Retype replaces the text that is there. No item has this name, so the item number is emptied
    // as well.
    drv.Retype(d.cbAwardName, "Perfect Smile");
    drv.Click(d.btnOK);
  }));
  EXPECT_EQ(Stock("B100"), 10);
  EXPECT_EQ(Award(id, "Item_Number, Award_Name, AdjustInventory"), ",Perfect Smile,False");
}

TEST_F(AwardDialogTest, AGiveBackThatFailsIsShownAndTheRowStillHoldsItsUnit) {
  EXPECT_TRUE(Show<TFormAwardDlg>(0, Ann, [](TFormAwardDlg& d, THeadlessBackend& drv) {
    drv.Select(d.cbAwardName, "Award A");
    drv.Click(d.btnOK);
  }));
  const int32_t id = LastAward();
  ASSERT_EQ(Stock("A100"), 9);
  // A second copy opened on the same data folder stands for another user of the Inventory table.
  TOtherCopy other(DataFolder(), "Inventory");
  ASSERT_TRUE(other.Table.Locate("Item_Number", ks::Variant("A100"), {}));
  // Holding the A100 row in editing from the other copy is what makes the dialog's give-back fail.
  other.Table.Edit();
  EXPECT_TRUE(Show<TFormAwardDlg>(id, Ann, [](TFormAwardDlg& d, THeadlessBackend& drv) {
    drv.Retype(d.cbAwardName, "Perfect Smile");
    drv.Expect(Box::Error("The system was unable to add this item back into the Inventory count")).Answer(ks::mrOk);
    drv.Click(d.btnOK);
  }));
  // Let go only after the dialog has closed, so the row was held during the whole save.
  other.Table.Cancel();
  EXPECT_EQ(Stock("A100"), 9);
  // The new name and the empty item number are saved, but the flag stays True because the unit
  // never went back: 9 in stock and one still held by this row.
  EXPECT_EQ(Award(id, "Item_Number, Award_Name, AdjustInventory"), ",Perfect Smile,True");
}

TEST_F(AwardDialogTest, ATypedNameIsKeptAndTheOptionOffMovesNoStock) {
  EXPECT_TRUE(Show<TFormAwardDlg>(0, Ann, [](TFormAwardDlg& d, THeadlessBackend& drv) {
    drv.Type(d.cbAwardName, "Perfect Smile");
    drv.Click(d.btnOK);
  }));
  // The flag is empty here, not False: this row never took a unit, so nothing was given back and
  // the flag was not written.
  EXPECT_EQ(Award(LastAward(), "Item_Number, Award_Name, AdjustInventory"), ",Perfect Smile,");

  // Set between two dialogs, so the second one opens with the reduction already off.
  Exec("update \"Option\" set Inventory_Reduction_Enabled = False");
  EXPECT_TRUE(Show<TFormAwardDlg>(0, Ann, [](TFormAwardDlg& d, THeadlessBackend& drv) {
    EXPECT_TRUE(d.lblInventoryMessage->Caption().starts_with("The automatic inventory reduction feature is turned off"));
    EXPECT_TRUE(d.lblInventoryMessage->Font().Bold());
    drv.Select(d.cbAwardName, "Award A");
    drv.Click(d.btnOK);
  }));
  // Award A does match an item, yet the stock stays at 10 because the option is off.
  EXPECT_EQ(Stock("A100"), 10);
}

TEST_F(AwardDialogTest, SourceBookAndReceivedRules) {
  // Inserted directly, so the dialog opens on a row with source, book and note already set and no
  // stock flag.
  Exec("insert into Award (Person_ID, Item_Number, Award_Name, Award_Source, Book_ID, Note, Club_Year, Award_Received) "
       "values (" + std::to_string(Ann) + ", 'A100', 'Award A', 'Book', 1, 'Completed Book', '2026-2027', 'No')");
  const int32_t id = LastAward();
  EXPECT_TRUE(Show<TFormAwardDlg>(id, Ann, [](TFormAwardDlg& d, THeadlessBackend& drv) {
    // The source Book enables the book box, and "No" keeps the received date disabled.
    EXPECT_TRUE(d.cbBook->Enabled());
    EXPECT_FALSE(d.deDateReceived->Enabled());
    drv.Select(d.cbAwardSource, "Other");
    EXPECT_FALSE(d.cbBook->Enabled());
    EXPECT_FALSE(d.lblBook->Enabled());
    drv.Select(d.cbReceived, "Yes");
    EXPECT_TRUE(d.deDateReceived->Enabled());
    // Choosing "Yes" fills in the current date without any typing.
    EXPECT_EQ(d.deDateReceived->Date(), ks::EncodeDate(2026, 11, 11));
    // 4 March 2026 belongs to the club year that began in 2025, so the saved Club_Year has to
    // change from 2026-2027 to 2025-2026.
    drv.Retype(d.deDateEarned, ks::DateToStr(ks::EncodeDate(2026, 3, 4)));
    // Leaves the date edit before OK, so that the typed date is taken over.
    drv.Focus(d.edNote);
    drv.Click(d.btnOK);
  }));
  // Giving up the source Book also empties the book and the "Completed Book" note, hence the two
  // empty values after "Other".
  EXPECT_EQ(Award(id, "Award_Source, Book_ID, Note, Award_Received, Date_Received, Club_Year"),
            "Other,,,Yes," + ks::DateToStr(ks::EncodeDate(2026, 11, 11)) + ",2025-2026");

  EXPECT_TRUE(Show<TFormAwardDlg>(id, Ann, [](TFormAwardDlg& d, THeadlessBackend& drv) {
    // Going back to "No" empties the received date at once, and the save below stores it empty.
    drv.Select(d.cbReceived, "No");
    EXPECT_EQ(d.deDateReceived->Text(), "");
    drv.Select(d.cbAwardSource, "Book");
    drv.Select(d.cbBook, d.cbBook->Items[0]);
    // The note is written from the chosen book. Taking the first item keeps the test free of a
    // fixed title.
    EXPECT_EQ(d.edNote->Text(), "Completed " + d.cbBook->Items[0]);
    drv.Click(d.btnOK);
  }));
  EXPECT_EQ(Value("select Date_Received from Award where Award_ID = " + std::to_string(id)), "");
  EXPECT_EQ(Value("select Award_Source from Award where Award_ID = " + std::to_string(id)), "Book");
}

TEST_F(AwardDialogTest, TheCopyButtonsSaveAndRefuseAnUnchangedCopy) {
  // Cancelled after a copy saved its row: the row stays, the dialog answers
  // Cancel.
  EXPECT_FALSE(Show<TFormAwardDlg>(0, Ann, [this](TFormAwardDlg& d, THeadlessBackend& drv) {
    drv.Select(d.cbAwardName, "Award A");
    // Saves the current award and goes on to a new one for the same member inside the open dialog,
    // which is why one row exists and the name is empty.
    drv.Click(d.btnNewSameMember);
    EXPECT_EQ(Count("Award where Person_ID = " + std::to_string(Ann)), 1);
    EXPECT_EQ(d.cbAwardName->Text(), "");
    // The same award and date again.
    drv.Select(d.cbAwardName, "Award A");
    // Written straight into the dataset to make sure that date and club year equal those of the
    // row just saved, so nothing differs between the two.
    d.tblAward->FieldByName("Date_Earned")->SetAsDateTime(ks::EncodeDate(2026, 11, 11));
    d.tblAward->FieldByName("Club_Year")->SetAsString("2026-2027");
    drv.Expect(Box::Error("You asked to create a New Award record for the Same Member, but you have not changed the "
                           "Award Name or Date, therefore no action will be taken."))
        .Answer(ks::mrOk);
    drv.Click(d.btnNewSameMember);
    EXPECT_EQ(Count("Award where Person_ID = " + std::to_string(Ann)), 1);
    // Gives up only the unsaved second award.
    drv.Click(d.btnCancel);
  }));
  EXPECT_TRUE(Show<TFormAwardDlg>(0, Ann, [this](TFormAwardDlg& d, THeadlessBackend& drv) {
    drv.Select(d.cbAwardName, "Award B");
    drv.Select(d.cbReceived, "Yes");
    drv.Type(d.edNote, "Well done");
    // The other copy button keeps award and note and empties the member, who has to be chosen
    // anew.
    drv.Click(d.btnSameAwardNewMember);
    EXPECT_EQ(d.cbMember->Text(), "");
    // IndexOf gives -1 for a name that is not in the list: Ina is not offered, while Lee is.
    EXPECT_EQ(d.cbMember->Items.IndexOf("Tester, Ina"), -1);
    EXPECT_GE(d.cbMember->Items.IndexOf("Tester, Lee"), 0);
    EXPECT_EQ(d.cbAwardName->Text(), "Award B");
    EXPECT_EQ(d.edNote->Text(), "Well done");
    // Picking the same member again is the case this button refuses, as the other one refuses the
    // same award and date.
    drv.Select(d.cbMember, "Tester, Ann");
    drv.Expect(Box::Error("You asked to create an Award record for a different Member, but you have not changed the "
                           "Member Name, therefore no action will be taken."))
        .Answer(ks::mrOk);
    drv.Click(d.btnSameAwardNewMember);
    drv.Select(d.cbMember, "Tester, Lee");
    // The copy for Lee is still unsaved at this point, and OK stores it.
    drv.Click(d.btnOK);
  }));
  EXPECT_EQ(Rows("select Item_Number, Award_Received, Note, Club_Year from Award where Person_ID = " +
                 std::to_string(Lee)),
            "B100,Yes,Well done,2026-2027");
  // Two saved awards take two units, 10 to 8. Had the refused copy been saved too, a third unit
  // would be gone.
  EXPECT_EQ(Stock("B100"), 8);
}

TEST_F(AwardDialogTest, TheItemNumberLinkNamesAMissingItemAndTheWindowNotYetBuilt) {
  Exec("insert into Award (Person_ID, Item_Number, Award_Name, Award_Source, Club_Year, Award_Received) values (" +
       std::to_string(Ann) + ", 'A100', 'Award A', 'Other', '2026-2027', 'No')");
  const int32_t id = LastAward();
  EXPECT_FALSE(Show<TFormAwardDlg>(id, Ann, [this, id](TFormAwardDlg& d, THeadlessBackend& drv) {
    // The inventory window is not registered in this test, so the link can only answer with this
    // text.
    drv.Expect(Box::Information("The inventory item window is not available in this version.")).Answer(ks::mrOk);
    drv.Click(d.txtItemNumber);
    // Changed in the table behind the dialog's back. The Refresh that follows brings Z999 into the
    // open row, so the same link now meets a number without an item.
    Exec("update Award set Item_Number = 'Z999' where Award_ID = " + std::to_string(id));
    d.tblAward->Refresh();
    drv.Expect(Box::Error("Unable to locate an Inventory record matching Item Number Z999")).Answer(ks::mrOk);
    drv.Click(d.txtItemNumber);
    drv.Click(d.btnCancel);
  }));
}

TEST_F(AwardDialogTest, TheItemNumberLinkOpensTheInventoryItemWindow) {
  // With the window registered, the same link opens it instead of showing a box.
  ks::RegisterFormInventory();
  Exec("insert into Award (Person_ID, Item_Number, Award_Name, Award_Source, Club_Year, Award_Received) values (" +
       std::to_string(Ann) + ", 'A100', 'Award A', 'Other', '2026-2027', 'No')");
  const int32_t id = LastAward();
  EXPECT_FALSE(Show<TFormAwardDlg>(id, Ann, [](TFormAwardDlg& d, THeadlessBackend& drv) {
    drv.Click(d.txtItemNumber);
    drv.Click(d.btnCancel);
  }));
  // The inventory window is not tied to the award dialog: it is still open after that dialog was
  // cancelled.
  std::vector<ks::TForm*> windows = ks::FormManager()->Windows();
  ASSERT_EQ(windows.size(), 1u);
  EXPECT_EQ(windows[0]->ClassName(), "TFormInventory");
  // The window carries the inventory ID in its Tag, not the item number that the award stores.
  EXPECT_EQ(windows[0]->Tag, ks::GetInventoryIDByItemNumber("A100"));
  // Nothing else in the test closes this window, so it is deleted here.
  delete windows[0];
}

TEST_F(AwardDialogTest, AFailedPostIsShownAndLoggedAndTheRowStaysInEditing) {
  EXPECT_FALSE(Show<TFormAwardDlg>(0, Ann, [](TFormAwardDlg& d, THeadlessBackend& drv) {
    drv.Select(d.cbAwardName, "Award A");
    // Makes each post of this dialog's table fail, whichever button starts it.
    d.tblAward->BeforePost = [](ks::TDataSet*) { throw ks::Exception("The disk is full."); };
    drv.Expect(Box::Error("The disk is full.")).Answer(ks::mrOk);
    drv.Click(d.btnOK);
    // After a failed save the row is still being inserted and the dialog has no result, so it
    // stays open with the input kept.
    EXPECT_EQ(d.tblAward->State(), ks::dsInsert);
    EXPECT_EQ(d.ModalResult(), ks::mrNone);
    // The copy button saves first as well, so it meets the same failure and needs an expected box
    // of its own.
    drv.Expect(Box::Error("The disk is full.")).Answer(ks::mrOk);
    drv.Click(d.btnNewSameMember);
    EXPECT_EQ(d.tblAward->State(), ks::dsInsert);
    // Cancel must work without a post, since a post would throw again.
    drv.Click(d.btnCancel);
  }));
  // The log entry puts the place of the failure before the message that the user saw. The last
  // entry is the one that counts.
  EXPECT_EQ(ErrorLogDescriptions().back(), "FormAwardDlg.SaveAllChanges: The disk is full.");
  EXPECT_EQ(Count("Award where Person_ID = " + std::to_string(Ann)), 0);
}

}  // namespace
}  // namespace kstest::foundation
