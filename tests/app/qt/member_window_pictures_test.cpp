// The member window and its two dialogs shown for real (Qt, offscreen) over
// the starting folder, club year 2026-2027 (pictures under $KS_SCREENSHOTS
// when set):
//
// member-clubber-main.png: the Main tab of the first active sample clubber:
// his names, club, team and leader boxes, the household part with its
// phones and the household members' grid.
// member-clubber-misc.png: the "Misc " tab of the same clubber.
// member-clubber-attendance.png: his Attendance tab: the year box, the
// bar with the ratios and his session rows of the year.
// member-clubber-handbooks.png: his Handbooks tab: the bar with the primary
// book and the entry mode, his books, the required sections of the primary
// one and the statistics panel.
// member-leader-main.png: the Main tab of the first active sample leader:
// no grade, club or team boxes, the roles grid under "Leadership Roles for
// 2026-2027".
// member-locked.png: a checked-out clubber: the caption ending in
// "   [ Locked ]", "Locked" in the status bar, the Unlock button shown.
// unlock-member-dialog.png, select-household-dialog.png: the two dialogs
// for the first clubber.
#include <gtest/gtest.h>

#include <string>

#include "app/foundation/form_manager.h"
#include "app/foundation/session_state.h"
#include "app/main/main_routines.h"
#include "app/members/member_window.h"
#include "app/members/member_window_dialogs.h"
#include "app/members/members_registration.h"
#include "platform/qt/qtapp.h"
#include "tests/app/qt/qt_pictures.h"
#include "tests/support/temp_dir.h"

namespace ks {
namespace {

class MemberWindowQtTest : public kstest::qtpictures::TDataModulesQtTest {
 protected:
  void Save(TForm& aForm, const std::string& aName) { kstest::qtpictures::SaveWindowPng(aForm, Dir.path(), aName); }
  TFormMember* Open(TFormManager& aManager, const std::string& aID) {
    aManager.OpenForm("TFormMember", std::stoi(aID));
    for (TForm* f : aManager.Windows())
      if (auto* m = dynamic_cast<TFormMember*>(f); m != nullptr && m->PersonID() == std::stoi(aID)) return m;
    return nullptr;
  }
  kstest::TempDir Dir;
};

TEST_F(MemberWindowQtTest, PicturesOfTheWindowAndItsDialogs) {
  SetCurrentClubYear("2026-2027");
  SetCurrentClubDate(EncodeDate(2026, 11, 11));
  SetIsPrimaryDatabase(true);
  TMainWindowRoutines routines;
  TFormManager manager;
  SetFormManager(&manager);
  RegisterMemberWindow();
  const std::string clubber =
      Value("select min(Person_ID) from Person where Status = 'Active' and Member_Type = 'Clubber' and IsCheckedOut "
            "= False");
  const std::string leader =
      Value("select min(Person_ID) from Person where Status = 'Active' and Member_Type = 'Leader' and IsCheckedOut "
            "= False");
  const std::string locked =
      Value("select max(Person_ID) from Person where Status = 'Active' and Member_Type = 'Clubber'");
  Exec("update Person set IsCheckedOut = True where Person_ID = " + locked);

  TFormMember* w = Open(manager, clubber);
  ASSERT_NE(w, nullptr);
  Save(*w, "member-clubber-main.png");
  // A screen reader hears every shown grid and combo box by its label (for
  // a row of boxes, the row's label), never by the rows or the choice it
  // holds, and every button (the date boxes' arrows too) by a name.
  for (const ks::qt::TAccessibleNode& n : ks::qt::AccessibleTree(*w)) {
    if (!n.Shown || (n.Role != "table" && n.Role != "combo box" && n.Role != "button")) continue;
    EXPECT_FALSE(n.Name.empty()) << n.Role << " holding \"" << n.Value << "\" has no name";
    if (!n.Value.empty()) EXPECT_NE(n.Name, n.Value) << n.Role << " named after its value";
  }
  w->cxPageControlMember->SetActivePage(w->cxTabSheetMisc);
  Save(*w, "member-clubber-misc.png");
  w->cxPageControlMember->SetActivePage(w->cxTabSheetAttendance);
  Save(*w, "member-clubber-attendance.png");
  w->cxPageControlMember->SetActivePage(w->cxTabSheetHandbooks);
  EXPECT_TRUE(w->tblBook->Active());
  Save(*w, "member-clubber-handbooks.png");

  const std::string name = w->tblPerson->FieldByName("Mailing_Name")->AsString();
  auto* unlock = MakeForm<TFormUnlockMemberDlg>(Application);
  unlock->FMemberName = name;
  unlock->Show();
  Save(*unlock, "unlock-member-dialog.png");
  delete unlock;
  auto* select = MakeForm<TFormSelectHouseholdDlg>(Application);
  select->FMemberName = name;
  select->FHouseholdID = w->HouseholdID();
  select->Show();
  Save(*select, "select-household-dialog.png");
  delete select;

  TFormMember* l = Open(manager, leader);
  ASSERT_NE(l, nullptr);
  EXPECT_TRUE(l->cxGridRoles->Visible());
  Save(*l, "member-leader-main.png");

  TFormMember* k = Open(manager, locked);
  ASSERT_NE(k, nullptr);
  EXPECT_TRUE(k->IsLocked());
  Save(*k, "member-locked.png");

  for (TForm* f : manager.Windows()) {
    if (auto* m = dynamic_cast<TFormMember*>(f)) m->CancelAllChanges();
    delete f;
  }
  TFormManager::UnregisterFormClass("TFormMember");
  TFormManager::UnregisterDialogClass("TFormUnlockMemberDlg");
  TFormManager::UnregisterDialogClass("TFormSelectHouseholdDlg");
  SetFormManager(nullptr);
}

}  // namespace
}  // namespace ks
