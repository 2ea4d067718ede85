// The people lists shown for real (Qt, offscreen) over the starting folder,
// club year 2026-2027, each docked on its tab of a stand-in main window
// (pictures under $KS_SCREENSHOTS when set):
//
// clubber-list.png: the Clubbers tab with the search edit, the "Show:" box
// on "Active", "Calculations:" on "On" and the "Action" button, over the
// banded grid of the eleven bands with the calculated columns filled.
// leader-list.png: the Leaders list with its twelve bands.
// service-history.png: one leader's service history with "Total Years of
// Service: 7" and "Service Pin Years: 5", no "Show:" box, and the footer's
// "3 records" and sums.
// training-history.png, roles-list.png, contact-list.png: the training
// history (two rows), the leadership roles of the active leaders and the
// contacts of 2026-2027 with the header text.
// household-list.png: the households with the first two expanded, their
// members nested below.  leader-picker.png: "Select a Leader" with its box
// and tip.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "app/foundation/form_manager.h"
#include "app/foundation/session_state.h"
#include "app/main/main_routines.h"
#include "app/members/clubber_list.h"
#include "app/members/contact_household_lists.h"
#include "app/members/leader_record_lists.h"
#include "app/members/members_registration.h"
#include "app/members/select_leader_dlg.h"
#include "engine/access/query.h"
#include "platform/qt/qtapp.h"
#include "tests/app/members/people_lists_fixture.h"
#include "tests/app/qt/qt_pictures.h"

namespace ks {
namespace {

class PeopleListsQtTest : public kstest::qtpictures::TDataModulesQtTest {
 protected:
  // Without the pump of SaveWindowPng: the pictures show the tool bars as
  // the lists leave them, before the actions' update.
  void Save(TForm& aForm, const std::string& aName) {
    qt::TurnEventLoop();
    kstest::qtpictures::SaveControlPicture(aForm, Dir.path(), aName);
  }
  kstest::TempDir Dir;
};

TEST_F(PeopleListsQtTest, PicturesOfTheLists) {
  SetCurrentClubYear("2026-2027");
  SetCurrentClubDate(EncodeDate(2026, 11, 11));
  SetIsPrimaryDatabase(true);
  TMainWindowRoutines routines;
  kstest::members::TListShell shell;
  shell.Main->SetBounds(0, 0, 1200, 560);
  shell.Pages->SetAlign(TAlign::alClient);
  TFormManager manager;
  SetFormManager(&manager);
  RegisterPeopleLists();
  const std::string leader =
      Value("select Person_ID from Person where Member_Type = 'Leader' and Status = 'Active' order by Person_ID");
  Exec("delete from Leader_Service where Person_ID = " + leader);
  for (const char* row : {"'2024-2025', 'T&T', 'Director', 2, 1", "'2025-2026', 'T&T', 'Leader', 3, 1",
                          "'2026-2027', 'Sparks', 'Leader', 2, 0"})
    Exec("insert into Leader_Service (Person_ID, Club_Year, Club_Name, Leadership_Role, Yr_Count, Service_Pin) values (" +
         leader + ", " + row + ")");
  for (const char* d : {"'Child Safety', '2026-2027'", "'First Aid', '2025-2026'"})
    Exec("insert into Leader_Training (Person_ID, Description, Club_Year) values (" + leader + ", " + d + ")");
  Exec("insert into Contact (Person_ID, Contact_By_ID, Contact_Date, Contact_Type, Contact_Purpose, Club_Year) select "
       "Person_ID, " + leader + ", '2026-10-01', 'Phone', 'Welcome', '2026-2027' from Person where Person_ID < 6");

  auto dock = [&](int aNo, const char* aTab) {
    TTabSheet* tab = shell.Tabs.at(aTab);
    shell.Pages->SetActivePage(tab);
    manager.DisplayListOnTabSheet(tab);
    return manager.FormsWithList(aNo);
  };
  auto* clubbers = dynamic_cast<TFormClubberList*>(dock(8, "TabSheetClubbers"));
  ASSERT_NE(clubbers, nullptr);
  clubbers->cbCalculations->SetItemIndex(1);
  Save(*shell.Main, "clubber-list.png");
  ASSERT_NE(dock(9, "TabSheetLeadersLeaders"), nullptr);
  Save(*shell.Main, "leader-list.png");
  shell.Pages->SetActivePage(shell.Tabs.at("TabSheetLeadersService"));
  auto* service = MakeForm<TFormLeaderServiceList>(Application, shell.Tabs.at("TabSheetLeadersService"), std::stoi(leader));
  Save(*shell.Main, "service-history.png");
  service->Close();
  ASSERT_NE(dock(6, "TabSheetLeadersTraining"), nullptr);
  Save(*shell.Main, "training-history.png");
  ASSERT_NE(dock(7, "TabSheetLeadersRoles"), nullptr);
  Save(*shell.Main, "roles-list.png");
  ASSERT_NE(dock(2, "TabSheetContacts"), nullptr);
  Save(*shell.Main, "contact-list.png");
  auto* households = dynamic_cast<TFormHouseholdList*>(dock(10, "TabSheetHouseholds"));
  ASSERT_NE(households, nullptr);
  for (int r = 0; r < 2; ++r) households->cxGrid->SetDetailExpanded(households->View()->Row(r).record, true);
  Save(*shell.Main, "household-list.png");
  auto* picker = MakeForm<TFormSelectLeaderDlg>(Application);
  picker->Show();
  Save(*picker, "leader-picker.png");
  picker->Close();
  manager.CloseAllLists();
  Application->ProcessMessages();
  for (int n : {2, 5, 6, 7, 8, 9, 10}) TFormManager::UnregisterListClass(n);
  SetFormManager(nullptr);
}

}  // namespace
}  // namespace ks
