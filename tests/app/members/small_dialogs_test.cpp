// The small dialogs of the member windows, headless over the emptied
// starting folder.
#include <gtest/gtest.h>

#include <string>

#include "app/members/add_lookup_value_dialog.h"
#include "tests/app/members/members_fixture.h"

namespace kstest::foundation {
namespace {

using namespace ks;

class SmallDialogsTest : public MembersTest {};

TEST_F(SmallDialogsTest, LookupValueIsAddedOnceWhateverItsLetterCase) {
  Exec("delete from Gen_Church_Name where UPPER(Church_Name) = 'ST. MARY''S'");
  const int before = Count("Gen_Church_Name");
  // Row added: OK only with text, the box at the column's 60 characters.
  ui().ExpectModal<TFormAddLookupValueDlg>([](TFormAddLookupValueDlg& d, TUiDriver& drv) {
    EXPECT_EQ(d.Caption(), "Add a Generic Lookup Value");
    EXPECT_EQ(d.cxGroupBox1->Caption(), " Church Name ");
    EXPECT_FALSE(d.btnOK->Enabled());
    EXPECT_EQ(d.cxTextEditValue->MaxLength, 60);
    drv.Type(d.cxTextEditValue, std::string(61, 'x'));
    EXPECT_EQ(d.cxTextEditValue->Text().size(), 60u);
    d.cxTextEditValue->Clear();
    EXPECT_FALSE(d.btnOK->Enabled());
    drv.Type(d.cxTextEditValue, "St. Mary's");
    EXPECT_TRUE(d.btnOK->Enabled());
    drv.Click(d.btnOK);
  });
  EXPECT_TRUE(ShowAddLookupValueDialog("Gen_Church_Name", " Church Name "));
  EXPECT_EQ(Main().LastNewLookupValueAdded, "St. Mary's");
  EXPECT_EQ(Count("Gen_Church_Name"), before + 1);
  // The same value in other letters: no row, the stored spelling selected.
  Main().LastNewLookupValueAdded.clear();
  ui().ExpectModal<TFormAddLookupValueDlg>([](TFormAddLookupValueDlg& d, TUiDriver& drv) {
    drv.Type(d.cxTextEditValue, "ST. MARY'S");
    drv.Click(d.btnOK);
  });
  EXPECT_TRUE(ShowAddLookupValueDialog("Gen_Church_Name", " Church Name "));
  EXPECT_EQ(Main().LastNewLookupValueAdded, "St. Mary's");
  EXPECT_EQ(Count("Gen_Church_Name"), before + 1);
  // Cancel adds nothing.
  ui().ExpectModal<TFormAddLookupValueDlg>([](TFormAddLookupValueDlg& d, TUiDriver& drv) {
    drv.Type(d.cxTextEditValue, "Grace Chapel");
    drv.Click(d.btnCancel);
  });
  EXPECT_FALSE(ShowAddLookupValueDialog("Gen_Church_Name", " Church Name "));
  EXPECT_EQ(Count("Gen_Church_Name"), before + 1);
  EXPECT_EQ(Main().LastNewLookupValueAdded, "St. Mary's");
}

}  // namespace
}  // namespace kstest::foundation
