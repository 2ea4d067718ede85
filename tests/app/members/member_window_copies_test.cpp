// The member window beside a second copy of the program on the same folder,
// in a Secondary copy, and the rules that reach rows of other tables: the
// leader picked among two of one filing name and the uniform fee.
#include "tests/app/members/member_window_fixture.h"

#include <algorithm>

#include "app/foundation/ravir_query.h"
#include "app/foundation/shared_routines_members.h"
#include "app/main/main_routines.h"
#include "tests/app/foundation/foundation_fixture.h"

namespace ks {
namespace {

using CopiesTest = MemberWindowTest;

using kstest::foundation::kChangedElsewhere;

TEST_F(CopiesTest, ARowAnotherCopyPostedIsRefreshedAndBothChangesAreStored) {
  // Key and ID find the row the other copy changes, and Column is one this test never edits in the
  // window. An ID of 9401 stands for the clubber of the current pass, while 9001 is the household
  // itself.
  struct TCase {
    const char* Table;
    const char* Key;
    int ID;
    const char* Column;
    const char* Value;
  };
  // The member's own row refuses the first keystroke; the household's the
  // save's filing-name step.
  const TCase cases[] = {
      {"Person", "Person_ID", 9401, "Nickname", "Jo"},
      {"Household", "Household_ID", 9001, "Address_Line1", "9 Oak Ave"},
  };
  // Each pass gets a new clubber, 9401 and then 9402, so the second does not start from the row
  // the first one saved.
  int id = 9401;
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Table);
    SavableClubber(id, "Joy", "Sparks", "Female");
    TFormMember* w = Open(id);
    ASSERT_NE(w, nullptr);
    {
      // The other copy posts after the window has loaded its rows, so the window now holds an old
      // state. The block closes that copy again before the typing starts.
      kstest::foundation::TOtherCopy other(DataFolder(), c.Table);
      ASSERT_TRUE(other.Table.Locate(c.Key, Variant(c.ID == 9401 ? id : c.ID), {}));
      other.Table.Edit();
      other.Table.FieldByName(c.Column)->SetAsString(c.Value);
      other.Table.Post();
    }
    ui().Expect(Box::Information(kChangedElsewhere));
    ui().Focus(w->cxDBTextEditFirstName);
    ui().Retype(w->cxDBTextEditFirstName, "Joya");
    // The refresh must bring in the other copy's nickname without losing the first name being
    // typed.
    if (std::string(c.Table) == "Person") {
      EXPECT_EQ(w->cxDBTextEditNickname->Text(), "Jo");
      EXPECT_EQ(w->cxDBTextEditFirstName->Text(), "Joya");
    }
    EXPECT_TRUE(w->SaveAll());
    // Checked within the pass, so that a notice that never came is reported for its own table.
    ui().VerifyAllUsed();
    EXPECT_EQ(PersonValue(id, "First_Name"), "Joya");
    // The save must not write the old value back over the other copy's change.
    EXPECT_EQ(Value(std::string("select ") + c.Column + " from " + c.Table + " where " + c.Key + " = " +
                    std::to_string(c.ID == 9401 ? id : c.ID)),
              c.Value);
    EXPECT_EQ(Value("select Filing_Name from Household where Household_ID = 9001"), BuildHouseholdFilingName(9001));
    ++id;
  }
}

TEST_F(CopiesTest, InASecondaryCopyANewMemberIsCheckedOutToItAndOthersAreLocked) {
  // Both the mode and the checkout key are set before any window opens, and the key has a matching
  // Club_Checkout row.
  SetIsPrimaryDatabase(false);
  Main().SecondaryDBCheckout_Key = 7;
  Exec("insert into Club_Checkout (Checkout_Key, SecondaryDb_Name, IsSelected, IsCheckedOut) values (7, 'Sparks laptop', False, True)");
  TFormMember* n = OpenNew();
  ASSERT_NE(n, nullptr);
  // The row is read from the table before anything is saved, so a new member has to be there and
  // checked out to key 7 as soon as the window is open.
  EXPECT_EQ(Rows("select IsCheckedOut, Checkout_Key from Person where Person_ID = " + std::to_string(n->PersonID())),
            "True,7");
  EXPECT_FALSE(n->IsLocked());
  EXPECT_TRUE(n->ActionSave->Enabled());
  n->CancelAllChanges();

  const int id = Member(9410, "Kit", "Sparks");
  // In a Secondary copy a member that is not checked out is the locked one.
  Exec("update Person set IsCheckedOut = False where Person_ID = 9410");
  TFormMember* w = Open(id);
  ASSERT_NE(w, nullptr);
  EXPECT_TRUE(w->IsLocked());
  EXPECT_EQ(w->Caption(), "Clubber: Kit Tester   [ Locked ]");
  EXPECT_FALSE(w->ActionSave->Enabled());
  ui().ExpectModal<TFormUnlockMemberDlg>([](TFormUnlockMemberDlg& d, TUiDriver& drv) {
    // Only the start of the text is compared: rfind with position 0 finds the words at the very
    // beginning or not at all.
    EXPECT_EQ(d.lblInformation->Caption().rfind("Since you have a Secondary Database", 0), 0u);
    drv.Check(d.cbSure, true);
    drv.Click(d.btnUnlock);
  });
  w->ActionUnlockMember->Execute();
  // Unlocking checks the member out to this copy's key and marks the change. The open window must
  // follow at once and lose the locked caption.
  EXPECT_EQ(Rows("select IsCheckedOut, Checkout_Key, LockChanged from Person where Person_ID = 9410"), "True,7,True");
  EXPECT_FALSE(w->IsLocked());
  EXPECT_EQ(w->Caption(), "Clubber: Kit Tester");
}

TEST_F(CopiesTest, OfTwoLeadersWithOneFilingNameThePickedOneIsStored) {
  Member(9420, "Zoe", "Sparks", "Leader");
  Member(9421, "Zoe", "Sparks", "Leader");
  const int id = SavableClubber(9422, "Amy", "Sparks", "Female");
  // Both leaders are picked in turn. A save that looked the leader up by name would find the same
  // one twice and fail one of the passes.
  for (const char* leader : {"9421", "9420"}) {
    SCOPED_TRACE(leader);
    TFormMember* w = Open(id);
    ASSERT_NE(w, nullptr);
    TLookupComboBox* box = w->cxLookupComboBoxLeaderName;
    const auto& keys = box->Keys();
    // The two entries read the same, so the position is found by key, and that position is then
    // selected in the list.
    const auto at = std::find(keys.begin(), keys.end(), leader);
    ASSERT_NE(at, keys.end());
    ui().Focus(box);
    Application->Dispatch(box, [&] { box->UserSelect(static_cast<int>(at - keys.begin())); });
    ASSERT_TRUE(w->SaveAll());
    EXPECT_EQ(Rows("select Leader_ID, Leader_Name from Person where Person_ID = 9422"),
              std::string(leader) + ",Tester, Zoe");
    // The window is closed and the messages are run before the same member is opened again for the
    // other leader.
    w->Close();
    ui().Pump();
  }
}

TEST_F(CopiesTest, HasUniformCarriesItsValueIntoTheMatchingUniformFee) {
  const int id = SavableClubber(9430, "Max", "Sparks");
  Exec("update Person set Has_Uniform = 'No', Uniform_Description = 'Sparks Vest' where Person_ID = 9430");
  // This fee's description equals the member's Uniform_Description, which is what ties it to the
  // check box.
  Exec("insert into Fee (Household_ID, Person_ID, Club_Year, Fee_Description, Item_Number, Amount, Balance_Due, "
       "Item_Received) values (9001, 9430, '2026-2027', 'Sparks Vest', 'V12', 15, 15, 'No')");
  // A second open fee of the same member with another description, which must stay as it is.
  Exec("insert into Fee (Household_ID, Person_ID, Club_Year, Fee_Description, Item_Number, Amount, Balance_Due, "
       "Item_Received) values (9001, 9430, '2026-2027', 'Sparks Book', 'B3', 8, 8, 'No')");
  TFormMember* w = Open(id);
  ASSERT_NE(w, nullptr);
  ui().Select(w->cxPageControlMember, "Misc ");
  ui().Expect(Box::Information("This member has a Fee record matching the Uniform Description of Item # V12 \"Sparks "
                               "Vest\", therefore its Item Received value will be changed from \"No\" to \"Yes\", and "
                               "the Date Received will be set to " +
                               DateToStr(UiNow())));
  ui().Click(w->cxDBCheckBoxHasUniform);
  ui().Pump();
  EXPECT_EQ(PersonValue(id, "Has_Uniform"), "Yes");
  // Rows are joined by "|" and sorted by description, so the book comes first, still not received
  // and with an empty date.
  EXPECT_EQ(Rows("select Fee_Description, Item_Received, Date_Received from Fee where Person_ID = 9430 order by "
                 "Fee_Description"),
            "Sparks Book,No,|Sparks Vest,Yes," + DateToStr(UiNow()));
  // Unticking goes the other way: the fee returns to "No" and its date is cleared.
  ui().Expect(Box::Information("This member has a Fee record matching the Uniform Description of Item # V12 \"Sparks "
                               "Vest\", therefore its Item Received value will be changed from \"Yes\" to \"No\", and "
                               "the Date Received will be cleared."));
  ui().Click(w->cxDBCheckBoxHasUniform);
  ui().Pump();
  EXPECT_EQ(Rows("select Item_Received, Date_Received from Fee where Item_Number = 'V12'"), "No,");
  // Without a matching fee nothing is asked and no fee changes.
  Exec("update Person set Uniform_Description = 'Other Vest' where Person_ID = 9430");
  // The description was changed in the table behind the window, so the window has to reload it
  // before the click.
  w->RefreshMemberData();
  ui().Click(w->cxDBCheckBoxHasUniform);
  ui().Pump();
  EXPECT_EQ(w->tblPerson->FieldByName("Has_Uniform")->AsString(), "Yes");
  // The vest's fee keeps the "No" from the step before, although the member's own box is ticked
  // again.
  EXPECT_EQ(Rows("select Item_Received from Fee where Item_Number = 'V12'"), "No");
}

}  // namespace
}  // namespace ks
