// The e-mail address gatherer: the addresses of households of a status or
// of members chosen by criteria, the textable numbers turned into
// addresses, the groups of n with their one-blank lines, the count, and the
// clipboard buttons that follow the memo's selection.
#include <gtest/gtest.h>

#include "app/foundation/shared_routines_lists.h"
#include "app/reports/email_gatherer_dialog.h"
#include "tests/app/reports/report_fixture.h"

namespace kstest::foundation {
namespace {

class GatherEmailTest : public ReportTest {
 protected:
  void SetUp() override {
    ReportTest::SetUp();
    RegisterReportWindows();
    // Only the test's own contact rows.
    Exec("delete from Communication");
    Exec("update Household set Status = 'Active' where Household_ID = 9001");
  }

  void NewHousehold(int32_t aID, const std::string& aStatus) {
    Exec("insert into Household (Household_ID, Filing_Name, Mailing_Name, Status) values (" + std::to_string(aID) +
         ", 'H" + std::to_string(aID) + "', 'H', " + ks::QuotedSqlText(aStatus) + ")");
  }
  void Email(int32_t aHousehold, const std::string& aAddress, int32_t aPerson = 0) {
    Exec("insert into Communication (Household_ID, Person_ID, Category, Type, Display_As) values (" +
         std::to_string(aHousehold) + ", " + (aPerson > 0 ? std::to_string(aPerson) : "null") +
         ", 'E-mail', 'Home', '" + aAddress + "')");
  }
  void Phone(int32_t aHousehold, const std::string& aNumber, const std::string& aCarrier, bool aOkToText = true) {
    Exec("insert into Communication (Household_ID, Category, Type, Display_As, Carrier, OkToText) values (" +
         std::to_string(aHousehold) + ", 'Phone', 'Cell', '" + aNumber + "', '" + aCarrier + "', " +
         (aOkToText ? "True" : "False") + ")");
  }
  TFormGatherEmailAddresses* Open() {
    auto* d = MakeForm<TFormGatherEmailAddresses>(Application);
    d->Show();
    return d;
  }
  static std::string Addresses(int aFirst, int aCount, const std::string& aSeparator = "; ") {
    std::string s;
    for (int i = aFirst; i < aFirst + aCount; ++i) s += "a" + std::string(i < 10 ? "0" : "") + std::to_string(i) + "@x.org" + aSeparator;
    return s;
  }
};

TEST_F(GatherEmailTest, AddressesOfTheHouseholdStatusInGroupsWithOneBlankLines) {
  NewHousehold(9101, "Inactive");
  Email(9101, "inactive@x.org");
  struct TCase {
    int Rows;
    bool BlankLines;
    const char* Separator;
    std::string Memo;
    const char* GroupSize = nullptr;  // typed; the default 25 without
  };
  const TCase cases[] = {
      {60, true, "Semicolon", Addresses(0, 25) + "\r\n \r\n" + Addresses(25, 25) + "\r\n \r\n" + Addresses(50, 10)},
      {25, true, "Semicolon", Addresses(0, 25) + "\r\n \r\n"},
      {60, false, "Semicolon", Addresses(0, 60)},
      {3, true, "Comma", Addresses(0, 3, ", ")},
      // Below the minimum of 5: groups of 5.
      {7, true, "Semicolon", Addresses(0, 5) + "\r\n \r\n" + Addresses(5, 2), "3"},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(std::to_string(c.Rows) + (c.BlankLines ? " in groups, " : " in one line, ") + c.Separator);
    Exec("delete from Communication where Household_ID = 9001");
    for (int i = 0; i < c.Rows; ++i) Email(9001, Addresses(i, 1, ""));
    // The same address linked to a second member is one address.
    Email(9001, "a00@x.org", 9999);
    Exec(std::string("update DB_User set Email_Separator = '") + c.Separator + "'");
    if (Dm1().tblDB_User->Active()) Dm1().tblDB_User->Refresh();
    TFormGatherEmailAddresses* d = Open();
    ui().Check(d->cxCheckBoxBlankLines, c.BlankLines);
    if (c.GroupSize != nullptr) ui().Retype(d->cxSpinEdit1, c.GroupSize);
    EXPECT_EQ(d->cxSpinEdit1->Enabled(), c.BlankLines);
    ui().Click(d->cxButtonRun);
    EXPECT_EQ(d->cxMemo1->Text(), c.Memo);
    EXPECT_EQ(d->cxLabelNumberOfAddresses->Caption(), std::to_string(c.Rows) + " e-mail addresses found");
    EXPECT_TRUE(d->cxButtonCopyToClipboard->Enabled());
    EXPECT_EQ(d->cxMemo1->SelStart(), 0);
    ui().Click(d->btnClose);
  }
}

TEST_F(GatherEmailTest, TextableNumbersBecomeAddressesOfTheirCarriersDomain) {
  Exec("delete from Gen_Carrier_Domain where Carrier = 'Nowhere Mobile'");
  Phone(9001, "(555) 123-4567", "Summit Cellular");
  Phone(9001, "555-1234", "Summit Cellular");          // seven digits
  Phone(9001, "(555) 222-3333", "Nowhere Mobile");     // no known domain
  Phone(9001, "(555) 444-5555", "Summit Cellular", false);  // not OK to text
  Phone(9001, "(555) 666-7777", "");                   // no carrier
  TFormGatherEmailAddresses* d = Open();
  ui().Click(d->cxRadioButtonSelectFromPhones);
  EXPECT_EQ(d->cxRadioButtonSelectOnHouseholdStatus->Caption(), "Select textible numbers based on Household Status of:");
  EXPECT_EQ(d->cxGroupResults->Caption(), " Textible Phone Numbers ");
  ui().Click(d->cxButtonRun);
  EXPECT_EQ(d->cxMemo1->Text(), "5551234567@text.summit.example.org; ");
  EXPECT_EQ(d->cxLabelNumberOfAddresses->Caption(), "1 e-mail addresses found");
  // A change of source empties the memo.
  ui().Click(d->cxRadioButtonSelectFromEmail);
  EXPECT_EQ(d->cxMemo1->Text(), "");
  EXPECT_EQ(d->cxGroupResults->Caption(), " E-mail Addresses ");
}

TEST_F(GatherEmailTest, TheTypedStatusAndTheCriteriaChooseTheRows) {
  NewHousehold(9101, "O'Brien");
  Email(9101, "obrien@x.org");
  Member(9201, "Ann", "Sparks", "Leader");
  Member(9202, "Bo", "Sparks", "Clubber");
  Email(9001, "ann@x.org", 9201);
  Email(9001, "bo@x.org", 9202);
  Email(9001, "household@x.org");
  TFormGatherEmailAddresses* d = Open();
  ui().Retype(d->cxComboBoxHHStatus, "O'Brien");
  ui().Click(d->cxButtonRun);
  EXPECT_EQ(d->cxMemo1->Text(), "obrien@x.org; ");

  // By criteria only rows linked to members of the choice are found.
  EXPECT_FALSE(d->memberTypeComboBox->Enabled());
  ui().Click(d->cxRadioButtonSelectOnCriteria);
  EXPECT_FALSE(d->cxComboBoxHHStatus->Enabled());
  EXPECT_TRUE(d->memberTypeComboBox->Enabled());
  EXPECT_FALSE(d->cxLabelTip1->Transparent);
  ui().Check(d->clubNameCheckComboBox, {"Sparks"});
  ui().Select(d->memberTypeComboBox, "Leader");
  ui().Click(d->cxButtonRun);
  EXPECT_EQ(d->cxMemo1->Text(), "ann@x.org; ");
  ui().Select(d->memberTypeComboBox, "Clubbers and Leaders");
  ui().Click(d->cxButtonRun);
  EXPECT_EQ(d->cxMemo1->Text(), "ann@x.org; bo@x.org; ");

  ui().Retype(d->memberCodeText, "none");
  ui().Expect(Box::Information("No records match the selection criteria."));
  ui().Click(d->cxButtonRun);
  EXPECT_EQ(d->cxMemo1->Text(), "");
  EXPECT_EQ(d->cxLabelNumberOfAddresses->Caption(), "No records match the selection criteria");
  EXPECT_FALSE(d->cxButtonCopyToClipboard->Enabled());
}

TEST_F(GatherEmailTest, TheClipboardButtonsFollowTheMemosSelection) {
  for (int i = 0; i < 4; ++i) Email(9001, Addresses(i, 1, ""));
  TFormGatherEmailAddresses* d = Open();
  EXPECT_FALSE(d->cxButtonCutToClipboard->Enabled());
  EXPECT_FALSE(d->cxButtonCopyToClipboard->Enabled());
  ui().Click(d->cxButtonRun);
  const std::string all = Addresses(0, 4);
  ASSERT_EQ(d->cxMemo1->Text(), all);
  EXPECT_EQ(d->cxButtonCutToClipboard->Caption(), "Cut All to Clipboard");
  EXPECT_FALSE(d->cxButtonCutToClipboard->Enabled());
  EXPECT_EQ(d->cxButtonCopyToClipboard->Caption(), "Copy All to Clipboard");

  ui().Select(d->cxMemo1, 0, 10);
  EXPECT_EQ(d->cxButtonCutToClipboard->Caption(), "Cut Selection to Clipboard");
  EXPECT_TRUE(d->cxButtonCutToClipboard->Enabled());
  EXPECT_EQ(d->cxButtonCopyToClipboard->Caption(), "Copy Selection to Clipboard");
  ui().Click(d->cxButtonCopyToClipboard);
  EXPECT_EQ(ui().Clipboard(), all.substr(0, 10));
  EXPECT_EQ(d->cxMemo1->SelStart(), 0);
  EXPECT_EQ(d->cxButtonCopyToClipboard->Caption(), "Copy All to Clipboard");

  // One character selected copies the whole memo.
  ui().Select(d->cxMemo1, 3, 1);
  EXPECT_EQ(d->cxButtonCopyToClipboard->Caption(), "Copy All to Clipboard");
  ui().Click(d->cxButtonCopyToClipboard);
  EXPECT_EQ(ui().Clipboard(), all);

  // A key's release updates the buttons too.
  ui().Select(d->cxMemo1, 0, 0);
  d->cxMemo1->Select(0, 11);
  ui().Key(d->cxMemo1, VK_RIGHT, ssShift);
  EXPECT_TRUE(d->cxButtonCutToClipboard->Enabled());

  ui().Select(d->cxMemo1, 0, 11);
  ui().Click(d->cxButtonCutToClipboard);
  EXPECT_EQ(ui().Clipboard(), "a00@x.org; ");
  EXPECT_EQ(d->cxMemo1->Text(), all.substr(11));
  EXPECT_FALSE(d->cxButtonCutToClipboard->Enabled());
}

// The main window's button shows the registered dialog by its class name.
TEST_F(GatherEmailTest, TheRegisteredDialogShowsModallyAndIsFreedWhenClosed) {
  bool shown = false;
  ui().ExpectModal<TFormGatherEmailAddresses>([&](TFormGatherEmailAddresses& d, TUiDriver& drv) {
    shown = true;
    EXPECT_EQ(d.Width(), 755);
    EXPECT_EQ(d.Height(), 558);
    EXPECT_TRUE(d.cxRadioButtonSelectFromEmail->Checked());
    EXPECT_EQ(d.cxComboBoxHHStatus->Text(), "Active");
    EXPECT_EQ(d.cxSpinEdit1->Value(), 25);
    drv.Click(d.btnClose);
  });
  EXPECT_TRUE(ShowRegisteredDialogModally(GatherEmailAddressesDialogClass, "missing"));
  ui().Pump();
  EXPECT_TRUE(shown);
  EXPECT_EQ(Application->FindForm(GatherEmailAddressesDialogClass), nullptr);
}

}  // namespace
}  // namespace kstest::foundation
