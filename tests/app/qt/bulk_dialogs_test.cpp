// The dialogs of the bulk actions shown for real (Qt, offscreen).
//
// select-team-name.png (245 pixels high) shows the caption "Select a Team
// Name", "Select the Team Name:" over the team-name box, the hint that
// Delete clears the choice, and OK and Cancel; the drop-down is a table of
// Club Name, Team Name and Location.  select-team-name-none.png (290 high)
// is the same dialog in a year without team names, with the red note "No
// Team Names are defined for this year. Go to Admin > Club Setup > Team
// Names to define them." under the buttons.
// register-and-pay-on.png shows "Register and Post a Payment" with the
// registration date, the notice, "Post an Unapplied Payment to the
// Household Ledger" ticked and the payment fields (type "Cash", amount,
// reference, payor, note) enabled; register-and-pay-off.png shows the
// members of two households: the check box and the fields disabled and the
// red notice "The Payment fields are disabled because you have selected
// members from more than one household.".
#include <gtest/gtest.h>

#include <string>

#include "app/foundation/register_and_pay_dialog.h"
#include "app/foundation/select_team_name_dialog.h"
#include "app/foundation/session_state.h"
#include "engine/access/query.h"
#include "tests/app/qt/qt_pictures.h"
#include "tests/support/temp_dir.h"

namespace ks {
namespace {

class BulkDialogsQtTest : public kstest::qtpictures::TDataModulesQtTest {
 protected:
  void Save(TForm& aForm, const std::string& aDir, const std::string& aName) {
    aForm.Show();
    kstest::qtpictures::SaveWindowPng(aForm, aDir, aName);
  }
};

TEST_F(BulkDialogsQtTest, PicturesOfTheTeamNameAndRegisterAndPayDialogs) {
  kstest::TempDir dir;
  SetCurrentClubYear("2026-2027");
  SetLastRegistrationDate(EncodeDate(2026, 9, 2));
  for (const char* year : {"2026-2027", "1999-2000"}) {
    SetCurrentClubYear(year);
    auto* d = MakeForm<TFormSelectTeamNameDlg>(Application);
    const bool none = std::string(year) == "1999-2000";
    EXPECT_EQ(d->Height(), none ? 290 : 245);
    Save(*d, dir.path(), none ? "select-team-name-none.png" : "select-team-name.png");
    delete d;
  }
  SetCurrentClubYear("2026-2027");
  ksdb::TKSDBQuery q(nullptr);
  q.SetDatabaseName(RavirDatabaseName);
  q.SetSQL("select min(Household_ID) from Household");
  q.Open();
  const int32_t household = q.Fields().Fields(0)->AsInteger();
  q.Close();
  for (bool on : {true, false}) {
    auto* d = MakeForm<TFormRegisterAndPayDlg>(Application);
    d->FHouseholdID = on ? household : -1;
    d->Show();
    if (on) d->cbPostPayment->Click();
    EXPECT_EQ(d->edtAmount->Enabled(), on);
    Save(*d, dir.path(), on ? "register-and-pay-on.png" : "register-and-pay-off.png");
    delete d;
  }
}

}  // namespace
}  // namespace ks
