// The donation, adopted-club and event lists under Qt (offscreen) over the
// starting folder's sample, 2026-2027, docked on a stand-in main window
// (pictures under $KS_SCREENSHOTS when set):
//
// donation-list.png: the Donations tab on "(All)" grouped by fund, the
// groups expanded with their sums, the "# donations" and amount footers.
// adopted-club-list.png: the Adopted Clubs tab with two clubs.
// adopted-club-dialog.png: the dialog open on the first club.
// event-list.png: the Events tab on "(All)" with its header text.
// member-events-tab.png: a member window's Events tab, his events only.
// member-donations-tab.png: the same member's Donations tab, his offering
// row and two hand-entered donations, without the member columns, with the
// "# donations" and sum footers.
#include <gtest/gtest.h>

#include <string>

#include "app/finances/adopt_a_club_dialog.h"
#include "app/finances/donation_lists.h"
#include "app/finances/finances_registration.h"
#include "app/foundation/form_manager.h"
#include "app/foundation/session_state.h"
#include "app/main/main_routines.h"
#include "app/members/member_window.h"
#include "app/members/members_registration.h"
#include "app/programme/event_list.h"
#include "app/programme/programme_registration.h"
#include "platform/qt/qtapp.h"
#include "platform/ui/editors.h"
#include "tests/app/foundation/tabbed_main_shell.h"
#include "tests/app/qt/qt_pictures.h"
#include "tests/support/temp_dir.h"

namespace ks {
namespace {

using kstest::foundation::TTabbedMainShell;

class DonationEventListsQtTest : public kstest::qtpictures::TDataModulesQtTest {
 protected:
  void Save(TForm& aForm, const std::string& aName) { kstest::qtpictures::SaveWindowPng(aForm, Dir.path(), aName); }
  kstest::TempDir Dir;
};

TEST_F(DonationEventListsQtTest, PicturesOfTheListsTheDialogAndAMembersEventsTab) {
  SetCurrentClubYear("2026-2027");
  SetCurrentClubDate(EncodeDate(2026, 11, 11));
  SetIsPrimaryDatabase(true);
  TMainWindowRoutines routines;
  TFormManager manager;
  SetFormManager(&manager);
  RegisterFinanceWindows();
  RegisterProgrammeWindows();
  RegisterMemberWindow();
  const std::string member =
      Value("select min(Person_ID) from Person where Status = 'Active' and Member_Type = 'Clubber' and IsCheckedOut "
            "= False");
  for (const char* e : {"Bible Quiz", "Campout", "Pinewood Derby"})
    Exec("insert into Event (Person_ID, Club_Year, Event_Name, Event_Date, Location) values (" + member +
         ", '2026-2027', '" + e + "', '2026-10-03', 'Church')");
  Exec("insert into Event (Person_ID, Club_Year, Event_Name, Event_Date) values (" + member +
       ", null, 'Summer Picnic', '2026-07-04')");
  for (const char* fund : {"Missions", "Building"})
    Exec("insert into Donation (Person_ID, Club_Year, Date_Received, Amount, Fund, AutoCreated) values (" + member +
         ", '2026-2027', '2026-10-07', 25, '" + std::string(fund) + "', False)");
  Exec("insert into AdoptAClub (Club_Name, Location, Date_Adopted, Status, Notes) values ('Hope Club', 'Lima, "
       "Peru', '2024-09-01', 'Active', 'Handbooks sent each fall')");
  Exec("insert into AdoptAClub (Club_Name, Location, Status) values ('Grace Club', 'Quito, Ecuador', 'Inactive')");
  {
    TTabbedMainShell shell({{"TabSheetDonationsDonations", "Donations"},
                            {"TabSheetAdoptedClubs", "Adopted Clubs"},
                            {"TabSheetEvents", "Events"}},
                           TTabbedMainShell::TLook{.Width = 1200, .Height = 600});
    shell.Pages->SetActivePage(shell.Tabs[0]);
    manager.DisplayListOnTabSheet(shell.Tabs[0]);
    auto* donations = dynamic_cast<TFormDonationList*>(manager.FormsWithList(4));
    ASSERT_NE(donations, nullptr);
    donations->cbClubYear->SetItemIndex(0);
    donations->cbClubYear->OnChange(donations->cbClubYear);
    ASSERT_GT(donations->View()->RowCount(), 0);
    EXPECT_EQ(donations->View()->GroupByColumn(donations->colFund, 0), "");
    donations->View()->FullExpand();
    Save(*shell.Main, "donation-list.png");

    shell.Pages->SetActivePage(shell.Tabs[1]);
    manager.DisplayListOnTabSheet(shell.Tabs[1]);
    auto* clubs = dynamic_cast<TFormDonationsAdoptedClubList*>(manager.FormsWithList(15));
    ASSERT_NE(clubs, nullptr);
    EXPECT_EQ(std::to_string(clubs->View()->RowCount()), Value("select count(*) from AdoptAClub"));
    Save(*shell.Main, "adopted-club-list.png");
    auto* dialog = MakeForm<TFormAdoptAClubDlg>(clubs);
    dialog->SetDataSource(clubs->dsList);
    dialog->Show();
    EXPECT_FALSE(dialog->edClubName->Text().empty());
    Save(*dialog, "adopted-club-dialog.png");
    delete dialog;

    shell.Pages->SetActivePage(shell.Tabs[2]);
    manager.DisplayListOnTabSheet(shell.Tabs[2]);
    auto* events = dynamic_cast<TFormEventList*>(manager.FormsWithList(1));
    ASSERT_NE(events, nullptr);
    events->cbClubYear->SetItemIndex(0);
    events->cbClubYear->OnChange(events->cbClubYear);
    EXPECT_GE(events->View()->RowCount(), 4);
    Save(*shell.Main, "event-list.png");
    for (int n : {4, 15, 1}) delete manager.FormsWithList(n);
  }
  manager.OpenForm("TFormMember", std::stoi(member));
  TFormMember* w = nullptr;
  for (TForm* f : manager.Windows())
    if (auto* m = dynamic_cast<TFormMember*>(f)) w = m;
  ASSERT_NE(w, nullptr);
  w->cxPageControlMember->SetActivePage(w->cxTabSheetEvents);
  auto* mine = dynamic_cast<TFormEventList*>(w->MemberList(1).Get());
  ASSERT_NE(mine, nullptr);
  EXPECT_EQ(mine->View()->RowCount(), 3);
  Save(*w, "member-events-tab.png");
  w->cxPageControlMember->SetActivePage(w->cxTabSheetDonations);
  auto* given = dynamic_cast<TFormDonationList*>(w->MemberList(4).Get());
  ASSERT_NE(given, nullptr);
  EXPECT_EQ(std::to_string(given->View()->RowCount()),
            Value("select count(*) from Donation where Person_ID = " + member));
  EXPECT_FALSE(given->colvMemberName->Visible());
  Save(*w, "member-donations-tab.png");
  w->CancelAllChanges();
  delete w;
  SetFormManager(nullptr);
}

}  // namespace
}  // namespace ks
