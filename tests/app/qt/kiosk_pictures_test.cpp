// The self check-in kiosk shown for real (Qt, offscreen, 1024 x 600) over
// the starting folder's sample activity on 11 November 2026, as the kiosk
// account (pictures under $KS_SCREENSHOTS when set):
//
// kiosk-search.png: page 0 after a search: the welcome text, the club date,
// the menu button, the instructions panel and the family grid with its
// rows 60 pixels high.
// kiosk-members.png: page 1 for a household with three members or more
// listed, only the first one ticked "Present".
// kiosk-credentials.png: the name and password page opened by "Admin
// Options...", with its explanation.
// kiosk-options.png: the options page after the kiosk account's name and
// password: the instructions, the reset interval, the style and the
// disabled label-printing controls.
#include <gtest/gtest.h>

#include <string>

#include "app/foundation/form_manager.h"
#include "app/foundation/ravir_query.h"
#include "app/foundation/session_state.h"
#include "app/main/main_routines.h"
#include "app/programme/kiosk.h"
#include "engine/access/query.h"
#include "engine/access/table.h"
#include "platform/qt/qtapp.h"
#include "tests/app/foundation/login_fixture.h"
#include "tests/app/qt/qt_pictures.h"
#include "tests/support/temp_dir.h"

namespace ks {
namespace {

class KioskQtTest : public kstest::qtpictures::TDataModulesQtTest {
 protected:
  kstest::TempDir Dir;
};

TEST_F(KioskQtTest, PicturesOfTheFourPages) {
  SetCurrentClubYear("2026-2027");
  SetCurrentClubDate(EncodeDate(2026, 11, 11));
  SetIsPrimaryDatabase(true);
  SetCurrentUser(102, "kiosk", "Kiosk", "Kiosk", 0);
  TMainWindowRoutines routines;
  TFormManager manager;
  SetFormManager(&manager);
  // A household with three members or more listed on the date.
  TRavirQuery q(
      "select H.Filing_Name, count(*) as N from Household H, Person P, Person_Session S where P.Household_ID = "
      "H.Household_ID and S.Person_ID = P.Person_ID and S.Session_Date = :vDate and H.Status = 'Active' "
      "group by H.Filing_Name having count(*) >= 3 order by H.Filing_Name");
  q.Date("vDate", CurrentClubDate());
  ksdb::TKSDBQuery& r = q.Open();
  ASSERT_FALSE(r.Eof());
  const std::string family = r.FieldByName("Filing_Name")->AsString();
  r.Close();

  auto* k = MakeForm<TFormKiosk>(Application);
  k->SetBounds(0, 0, 1024, 600);
  k->Show();
  qt::TurnEventLoop();
  k->editSearch->SetText(family);
  qt::ClickControl(*k->btnSearch, k->btnSearch->Width() / 2, k->btnSearch->Height() / 2);
  qt::TurnEventLoop();
  ASSERT_TRUE(k->qrySearch->Active());
  ASSERT_FALSE(k->qrySearch->IsEmpty());
  EXPECT_TRUE(k->btnNext->Enabled());
  kstest::qtpictures::SaveWindowPng(*k, Dir.path(), "kiosk-search.png");

  qt::ClickControl(*k->btnNext, k->btnNext->Width() / 2, k->btnNext->Height() / 2);
  qt::TurnEventLoop();
  ASSERT_EQ(k->PageControl1->ActivePage(), k->tsMembers);
  ASSERT_GE(k->memTableMembers->RecordCount(), 1);
  // The first member ticked, the others not (the sample has them all present).
  bool first = true;
  for (k->memTableMembers->First(); !k->memTableMembers->Eof(); k->memTableMembers->Next(), first = false) {
    k->memTableMembers->Edit();
    k->memTableMembers->FieldByName("Attend")->SetAsInteger(first ? 1 : 0);
    k->memTableMembers->Post();
  }
  k->memTableMembers->First();
  qt::TurnEventLoop();
  kstest::qtpictures::SaveWindowPng(*k, Dir.path(), "kiosk-members.png");
  // Back without Done: nothing of the sample's rows is written.
  qt::ClickControl(*k->btnBack, k->btnBack->Width() / 2, k->btnBack->Height() / 2);
  qt::TurnEventLoop();

  k->mnuAdminOptions->Click();
  qt::TurnEventLoop();
  ASSERT_EQ(k->PageControl1->ActivePage(), k->tsCredentials);
  kstest::qtpictures::SaveWindowPng(*k, Dir.path(), "kiosk-credentials.png");
  k->editUserName->SetText("kiosk");
  k->editPassword->SetText(kstest::foundation::KioskPassword);
  qt::ClickControl(*k->btnContinue, k->btnContinue->Width() / 2, k->btnContinue->Height() / 2);
  qt::TurnEventLoop();
  ASSERT_EQ(k->PageControl1->ActivePage(), k->tsOptions);
  kstest::qtpictures::SaveWindowPng(*k, Dir.path(), "kiosk-options.png");
  delete k;
  SetFormManager(nullptr);
}

}  // namespace
}  // namespace ks
