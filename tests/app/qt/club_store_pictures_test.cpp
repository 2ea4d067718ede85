// The club store shown for real (Qt, offscreen) over the starting folder's
// sample activity on 11 November 2026 (pictures under $KS_SCREENSHOTS when
// set):
//
// club-store-sales.png: "Club Store: 11/11/2026", all clubs, clubbers
// active and visiting, a member with 25 points or more selected after two
// sales of 15 and 10: the items sold, the available points less 25, the
// open lock in the status bar and the footer's count and sums.
// club-store-locked.png: a member checked out to a Secondary copy
// selected: the closed lock, Sale and Void disabled.
// club-store-leaders.png: "Show: Leaders" of the date.
#include <gtest/gtest.h>

#include <string>

#include "app/finances/club_store.h"
#include "app/finances/finances_registration.h"
#include "app/foundation/form_manager.h"
#include "app/foundation/session_state.h"
#include "app/main/main_routines.h"
#include "platform/qt/qtapp.h"
#include "tests/app/qt/qt_pictures.h"
#include "tests/support/temp_dir.h"

namespace ks {
namespace {

class ClubStorePicturesQtTest : public kstest::qtpictures::TDataModulesQtTest {
 protected:
  void SetUp() override {
    TDataModulesQtTest::SetUp();
    StartOnTheClubDate();
    SetFormManager(&Manager);
    RegisterFinanceWindows();
  }
  void TearDown() override {
    for (TForm* f : Manager.Windows()) delete f;
    TFormManager::UnregisterFormClass(ClubStoreFormClass);
    SetFormManager(nullptr);
    TDataModulesQtTest::TearDown();
  }
  void Save(TForm& aForm, const std::string& aName) { kstest::qtpictures::SaveWindowPng(aForm, Dir.path(), aName); }
  void Click(TButton* aButton) {
    qt::ClickControl(*aButton, aButton->Width() / 2, aButton->Height() / 2);
    qt::TurnEventLoop();
    Application->ProcessMessages();
  }

  kstest::TempDir Dir;
  TMainWindowRoutines Routines;
  TFormManager Manager;
};

TEST_F(ClubStorePicturesQtTest, TwoSalesALockedMemberAndTheLeaders) {
  Manager.OpenForm(ClubStoreFormClass, 1);
  TFormClubStore* w = nullptr;
  for (TForm* f : Manager.Windows())
    if (auto* s = dynamic_cast<TFormClubStore*>(f)) w = s;
  ASSERT_NE(w, nullptr);
  qt::TurnEventLoop();
  TGridTableView* v = w->cxGridStoreTV1;
  int rich = -1, other = -1;
  for (int row = 0; row < v->RowCount() && (rich < 0 || other < 0); ++row) {
    const int points = StrToIntDef(v->CellText(v->Row(row).record, w->cxGridStoreTV1vNet_Points), 0);
    if (rich < 0 && points >= 25) rich = row;
    else if (other < 0) other = row;
  }
  ASSERT_GE(rich, 0);
  ASSERT_GE(other, 0);
  ASSERT_TRUE(v->SetFocusedRow(rich));
  qt::TurnEventLoop();
  const std::string before = w->lblAvailablePoints->Caption();
  for (const char* cost : {"15", "10"}) {
    w->cxSpinEditItemPointCost->SetText(cost);
    Click(w->btnSale);
  }
  EXPECT_EQ(w->cxListBoxItemsSold->Items.Count(), 2);
  EXPECT_EQ(w->lblAvailablePoints->Caption(), std::to_string(std::stoi(before) - 25));
  EXPECT_TRUE(w->imgLockOpen->Visible());
  Save(*w, "club-store-sales.png");

  const int32_t person = StrToIntDef(VarToStr(v->DataController().Value(v->Row(other).record,
                                                                          w->cxGridStoreTV1vLast_Name)), 0);
  ASSERT_GT(person, 0);
  Exec("update Person set IsCheckedOut = True where Person_ID = " + std::to_string(person));
  ASSERT_TRUE(v->SetFocusedRow(other));
  qt::TurnEventLoop();
  EXPECT_TRUE(w->imgLockClosed->Visible());
  EXPECT_FALSE(w->btnSale->Enabled());
  Save(*w, "club-store-locked.png");

  w->cxComboBoxShow->UserSelect(1);
  qt::TurnEventLoop();
  EXPECT_EQ(w->cxComboBoxShow->Text(), "Leaders");
  EXPECT_GT(v->RowCount(), 0);
  Save(*w, "club-store-leaders.png");
}

}  // namespace
}  // namespace ks
