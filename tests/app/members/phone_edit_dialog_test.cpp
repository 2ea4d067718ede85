// The household contacts editor, headless over the emptied starting folder:
// the checks of a row, the primary rule, the type's category, phone
// formatting, the member link, the phone-only columns, deletion and the
// help panel.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "app/foundation/dm0.h"
#include "app/foundation/form_manager.h"
#include "app/members/phone_edit_dialog.h"
#include "platform/grid/griddriver.h"
#include "tests/app/members/members_fixture.h"

namespace kstest::foundation {
namespace {

using namespace ks;

// Contact puts rows into the table directly, RunEditor shows the editor on one of them, and the
// tests then compare the table with what the script did. Set and the scripts work on the dialog's
// own data set, so the field rules run as they do for a user.
class PhoneEditDialogTest : public MembersTest {
 protected:
  // A row of the test household; its Communication_ID.
  int32_t Contact(const std::string& aCategory, const std::string& aType, const std::string& aShown) {
    // The row starts with IsPrimary False, so a True found later comes from the editor. The
    // arguments are joined into the SQL text as they are and must not contain an apostrophe. The
    // new row is found again as the one with the highest Communication_ID.
    Exec("insert into Communication (Household_ID, Category, Type, Display_As, IsPrimary) values (9001, '" +
         aCategory + "', '" + aType + "', '" + aShown + "', False)");
    return std::stoi(Value("select max(Communication_ID) from Communication"));
  }
  // Shows the editor on the row (0: a new row); the boxes are expected in
  // order while Script runs.
  void RunEditor(int32_t aCommunication_ID, std::function<void(TFormPhoneEditDlg&, TUiDriver&)> aScript,
                 const std::vector<TAnswer>& aBoxes = {}) {
    // The script and the answers must be queued before the dialog is shown, because
    // ShowModalAndFree returns only after the dialog has closed. The script therefore has to close
    // it, and the dialog must not be used after this call.
    auto* d = MakeForm<TFormPhoneEditDlg>(Application);
    d->SetupRecord(Household, aCommunication_ID);
    ui().ExpectModal<TFormPhoneEditDlg>(std::move(aScript));
    for (const TAnswer& b : aBoxes) ui().Expect(b.box).Answer(b.answer);
    ShowModalAndFree(d);
  }
  static void Set(TFormPhoneEditDlg& d, const char* aField, const std::string& aValue) {
    EditField(*d.qryComm, aField, aValue);
  }
  std::string Primaries() {
    return Rows("select Display_As from Communication where Household_ID = 9001 and IsPrimary = True order by "
                "Display_As");
  }
};

TEST_F(PhoneEditDialogTest, EachCheckOfARowRefusesTheSaveWithItsTextAndColumn) {
  struct TCase {
    const char* Type;
    const char* Shown;
    bool OkToText;
    const char* Carrier;
    const char* Text;    // "" when the save passes
    const char* Column;  // the focused column's caption
  };
  // Each failing row breaks one rule: "ann.example.org" has a dot but no @, "ann@example" has the
  // @ but no dot. An empty address passes, so the address checks apply only to text that is there.
  // The cell phone has ten digits, which keeps the seven-digit rule out of its case.
  const TCase cases[] = {
      {"", "555-1212", false, "", "The Type is required.", "Type"},
      {"E-mail", "ann.example.org", false, "", "E-mail Address is missing @ sign.", "Phone Number or E-mail Address"},
      {"E-mail", "ann@example", false, "", "E-mail Address is missing the dot.", "Phone Number or E-mail Address"},
      {"E-mail", "", false, "", "", ""},
      {"Cell Phone", "(217) 555-1212", true, "",
       "The Phone Number is marked as \"Ok to Text\" but the Carrier name is not specified.", "Cell Carrier"},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Text);
    // The cases share one database; without this the row saved by the blank e-mail case would be
    // counted in the next one.
    Exec("delete from Communication where Household_ID = 9001");
    std::vector<TAnswer> boxes;
    // The boxes come in this order: the save is refused with the text, then Close asks about the
    // row that is still unsaved. Answering No drops it, which is why a refused case ends with 0
    // rows and the passing one with 1.
    if (*c.Text != 0) boxes.push_back({Box::Information(c.Text)});
    if (*c.Text != 0) boxes.push_back({Box::Question("Do you want to save changes?"), mrNo});
    RunEditor(0, [&](TFormPhoneEditDlg& d, TUiDriver& drv) {
      Set(d, "Type", c.Type);
      Set(d, "Display_As", c.Shown);
      Set(d, "Carrier", c.Carrier);
      // Written to the field directly, which works because the Set calls above have already put
      // the row into editing.
      d.qryComm->FieldByName("OkToText")->SetAsBoolean(c.OkToText);
      drv.Click(d.dxBarButtonSave);
      if (*c.Text != 0) EXPECT_EQ(d.cxGrid1TV1->FocusedColumn()->Caption, c.Column);
      drv.Click(d.dxBarButtonClose);
    }, boxes);
    EXPECT_EQ(Count("Communication where Household_ID = 9001"), *c.Text != 0 ? 0 : 1);
  }
}

TEST_F(PhoneEditDialogTest, OkToTextOnSevenDigitsIsClearedAndTheNextSavePasses) {
  // "555-0123" has seven digits. The first save shows the box and takes the tick away; the second
  // then has nothing to object to, and the single expected box covers both clicks.
  const int32_t id = Contact("Phone", "Cell Phone", "555-0123");
  RunEditor(id, [&](TFormPhoneEditDlg& d, TUiDriver& drv) {
    Set(d, "Carrier", "Summit Cellular");
    d.qryComm->FieldByName("OkToText")->SetAsBoolean(true);
    drv.Click(d.dxBarButtonSave);
    EXPECT_FALSE(d.qryComm->FieldByName("OkToText")->AsBoolean());
    drv.Click(d.dxBarButtonSave);
    drv.Click(d.dxBarButtonClose);
  }, {{Box::Information("This Phone Number is marked as \"Ok to Text\" but there are only 7 digits and 10 are required.")}});
  // The columns are joined with commas. IsPrimary has become True although Contact stored False:
  // the household's sole phone is made primary by the save.
  EXPECT_EQ(Rows("select Carrier, OkToText, IsPrimary, Created_By from Communication where Communication_ID = " +
                 std::to_string(id)),
            "Summit Cellular,False,True,100");
}

TEST_F(PhoneEditDialogTest, OnlyRowsArePrimaryAndTickingASecondPhoneMovesTheMark) {
  Contact("Phone", "Home Phone", "(217) 555-0000");
  const int32_t mail = Contact("E-mail", "E-mail", "ann@example.org");
  RunEditor(mail, [&](TFormPhoneEditDlg& d, TUiDriver& drv) {
    drv.Click(d.dxBarButtonSave);
    // Both rows were stored as not primary, and one save marks both, since each is the only one of
    // its category. The mark is kept per category, Phone and E-mail, and not per household.
    EXPECT_EQ(Primaries(), "(217) 555-0000|ann@example.org");
    // A second phone: its type gives the category, its number is formatted
    // on leaving the cell, and ticking "Primary" moves the mark to it.
    drv.Click(d.dxBarButtonNew);
    Set(d, "Type", "Cell Phone");
    EXPECT_EQ(d.qryComm->FieldByName("Category")->AsString(), "Phone");
    TGridDriver grid(drv);
    const int row = d.cxGrid1TV1->FocusedRow();
    // The formatting runs when the cell is left, so the cell is entered first, the value set, and
    // another cell of the same row clicked: "2175551212" becomes "(217) 555-1212". The row number
    // is compared afterwards because formatting must not move the focus.
    grid.ClickCell(d.cxGrid1TV1, row, "cxGrid1TV1Display_As");
    Set(d, "Display_As", "2175551212");
    grid.ClickCell(d.cxGrid1TV1, row, "cxGrid1TV1Contact_Person");
    EXPECT_EQ(d.qryComm->FieldByName("Display_As")->AsString(), "(217) 555-1212");
    EXPECT_EQ(d.cxGrid1TV1->FocusedRow(), row);
    // No Save is clicked after the tick. Once the pump has run, the table already has the mark on
    // the new phone and off the old one, while the e-mail keeps its own.
    d.qryComm->FieldByName("IsPrimary")->SetAsBoolean(true);
    drv.Pump();

    EXPECT_EQ(Primaries(), "(217) 555-1212|ann@example.org");
    drv.Click(d.dxBarButtonClose);
  });
  EXPECT_EQ(Rows("select Category, Created_By, Modified_By from Communication where Display_As = '(217) 555-1212'"),
            "Phone,100,100");
}

TEST_F(PhoneEditDialogTest, AMemberLinkFillsTheContactPersonAndAsksBeforeReplacingAnother) {
  Member(9101, "Ann", "T&T");
  const int32_t id = Contact("Phone", "Cell Phone", "(217) 555-1212");
  RunEditor(id, [&](TFormPhoneEditDlg& d, TUiDriver&) {
    d.qryComm->Edit();
    d.qryComm->FieldByName("Person_ID")->SetAsInteger(9101);
    // The contact person was empty, so the name is filled in without a question.
    EXPECT_EQ(d.qryComm->FieldByName("Contact_Person")->AsString(), "Ann");
    Set(d, "Contact_Person", "Bob");
    // Clearing the link leaves "Bob" in place, as the question that follows shows. It also makes
    // setting 9101 again a real change of the field.
    d.qryComm->FieldByName("Person_ID")->Clear();
    d.qryComm->FieldByName("Person_ID")->SetAsInteger(9101);  // asks, answered No
    EXPECT_EQ(d.qryComm->FieldByName("Contact_Person")->AsString(), "Bob");
    d.qryComm->FieldByName("Person_ID")->Clear();
    d.qryComm->FieldByName("Person_ID")->SetAsInteger(9101);  // asks, answered Yes
    EXPECT_EQ(d.qryComm->FieldByName("Contact_Person")->AsString(), "Ann");
    d.qryComm->FieldByName("Person_ID")->Clear();
    d.qryComm->FieldByName("Person_ID")->SetAsInteger(9101);  // the same name: nothing asked
    // The edits are dropped, so the dialog closes without asking to save and the count below finds
    // no stored contact person.
    d.qryComm->Cancel();
    d.Close();
  }, {{Box::Question("Replace \"Bob\" with \"Ann\" as the Contact Person?"), mrNo},
      {Box::Question("Replace \"Bob\" with \"Ann\" as the Contact Person?"), mrYes}});
  EXPECT_EQ(Count("Communication where Household_ID = 9001 and Contact_Person is not null"), 0);
}

TEST_F(PhoneEditDialogTest, TheMemberLinkColumnShowsAndTakesTheMembersName) {
  Member(9101, "Ann", "T&T");
  const int32_t none = Contact("Phone", "Home Phone", "(217) 555-0000");
  const int32_t zero = Contact("Phone", "Work Phone", "(217) 555-0001");
  // One row has no member link and this one has 0; the column must show both as blank instead of a
  // missing member.
  Exec("update Communication set Person_ID = 0 where Communication_ID = " + std::to_string(zero));
  const int32_t ann = Contact("Phone", "Cell Phone", "(217) 555-0002");
  Exec("update Communication set Person_ID = 9101 where Communication_ID = " + std::to_string(ann));
  RunEditor(none, [&](TFormPhoneEditDlg& d, TUiDriver& drv) {
    TGridView* v = d.cxGrid1TV1;
    std::vector<std::string> shown;
    for (int r = 0; r < v->DataController().RecordCount(); ++r)
      shown.push_back(v->CellText(r, d.cxGrid1TV1Display_As) + "=" + v->CellText(r, d.cxGrid1TV1Person_ID));
    // Sorted because the order of the records is not what is tested; the pairs of number and name
    // are.
    std::sort(shown.begin(), shown.end());
    EXPECT_EQ(shown, (std::vector<std::string>{"(217) 555-0000=", "(217) 555-0001=", "(217) 555-0002=Ann"}));

    TGridDriver grid(drv);
    const int row = v->FocusedRow();
    // The cell takes the name as typed and the field receives the ID behind it: "Ann" stores 9101,
    // and the contact person follows as with a direct change of the field.
    ASSERT_TRUE(grid.EditCell(v, row, "cxGrid1TV1Person_ID", "Ann"));
    EXPECT_EQ(d.qryComm->FieldByName("Person_ID")->AsInteger(), 9101);
    EXPECT_EQ(d.qryComm->FieldByName("Contact_Person")->AsString(), "Ann");
    // The list's blank row unlinks.
    ASSERT_TRUE(grid.ClickCell(v, row, "cxGrid1TV1Person_ID"));
    // An empty result means the editor opened; otherwise the text to be set next would have no
    // editor to go to. Choosing the blank row has to leave the field null, not 0.
    ASSERT_EQ(v->ShowEditor(), "");
    EXPECT_TRUE(v->SetEditText("", true));
    EXPECT_TRUE(d.qryComm->FieldByName("Person_ID")->IsNull());
    d.qryComm->Cancel();
    d.Close();
  });
}

TEST_F(PhoneEditDialogTest, PhoneOnlyColumnsAreReadOnlyOffPhoneRowsAndDeleteIsLogged) {
  const int32_t mail = Contact("E-mail", "E-mail", "ann@example.org");
  Contact("Phone", "Home Phone", "(217) 555-0000");
  // The log is compared with its count before the deletion, so rows already in it do not matter.
  const int logged = Count("Deletion_Log");
  RunEditor(mail, [&](TFormPhoneEditDlg& d, TUiDriver&) {
    const int row = d.cxGrid1TV1->FocusedRow();
    // EditRefusal gives the reason a cell cannot be edited and an empty string when it can, so any
    // text here means the carrier is closed on an e-mail row.
    EXPECT_NE(d.cxGrid1TV1->EditRefusal(row, d.cxGrid1TV1Carrier), "");
    d.qryComm->Edit();
    d.cxGrid1TV1->SetFocusedColumn(d.cxGrid1TV1Carrier);
    EXPECT_TRUE(d.lblToolbarNote->Visible());
    EXPECT_EQ(d.lblToolbarNote->Caption(), "\"Cell Carrier\" and \"Ok to Text\" are only applicable to Cell Phones   ");
    d.cxGrid1TV1->SetFocusedColumn(d.cxGrid1TV1Contact_Person);
    EXPECT_FALSE(d.lblToolbarNote->Visible());
    // Editing is ended before the deletion, so the one expected question is the one about
    // deleting.
    d.qryComm->Cancel();
    d.ActionDelete->Execute();
    // The home phone is still there, so Delete has a row left to work on and stays enabled.
    EXPECT_TRUE(d.ActionDelete->Enabled());
    d.Close();
  }, {{Box::Question("Delete this record?"), mrYes}});
  EXPECT_EQ(Count("Communication where Household_ID = 9001"), 1);
  EXPECT_EQ(Count("Communication where Communication_ID = " + std::to_string(mail)), 0);
  EXPECT_EQ(Count("Deletion_Log"), logged + 1);
}

TEST_F(PhoneEditDialogTest, TheInfoToggleIsKeptInOptionAndTheMemoryTableGoesAtClose) {
  Exec("update \"Option\" set PhoneEdit_BtnInfo_Down = False");
  // The SQL above goes past the shared option table; closing it makes the next opening read the
  // stored value again.
  Dm1().tblOption->Close();
  // The first round starts from False: height 290, the click makes it 540, and True is stored. The
  // second starts from that stored True, opens at 540 and goes back to 290 and False, so it also
  // shows that the value is read when the dialog opens.
  for (bool down : {true, false}) {
    SCOPED_TRACE(down);
    RunEditor(0, [&](TFormPhoneEditDlg& d, TUiDriver& drv) {
      EXPECT_EQ(d.Height(), down ? 290 : 540);
      EXPECT_TRUE(d.MemoryTable->Active());
      EXPECT_EQ(d.MemoryTable->RecordCount(), 1);  // the blank row: the household has no members
      drv.Click(d.dxBarButtonInfo);
      EXPECT_EQ(d.Height(), down ? 540 : 290);
      // The new row is dropped first, so Close has nothing to ask about; no box is expected here.
      d.qryComm->Cancel();
      drv.Click(d.dxBarButtonClose);
    });
    EXPECT_EQ(Value("select PhoneEdit_BtnInfo_Down from \"Option\""), down ? "True" : "False");
    // The dialog and its own table object are gone by now, so a separate one looks for the table
    // by database and table name.
    ksdb::TKSDBTable probe(nullptr);
    probe.SetDatabaseName(MemoryDatabaseName);
    probe.SetTableName(PhoneEditMemoryTableName);
    EXPECT_FALSE(probe.Exists());
  }
}

}  // namespace
}  // namespace kstest::foundation
