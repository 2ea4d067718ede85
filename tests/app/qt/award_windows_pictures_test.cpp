// The award windows shown for real (Qt, offscreen) over the starting
// folder's sample data (pictures under $KS_SCREENSHOTS when set):
//
// admin-awards-books.png: the rules window on "Book Awards" >
// "Book-specific Awards for all grades" with "Cubbies" chosen, its books
// on the left and the focused book's awards on the right.
// admin-awards-attendance.png: "Attendance Awards" > "Club Attendance".
// admin-awards-events.png: "Event Awards", the events and their awards.
// admin-awards-service.png: "Leadership Service Awards" with the sample's
// attendance requirement.
// admin-awards-journey-pins.png: "Journey Pin Awards".
// award-list.png: the award list on the main window's Awards tab, on
// 2026-2027, "All Awards" and "All Dates", with the header's date field.
// award-list-member.png: one member's awards on a member's Awards tab,
// without the member columns and "On Date:".
// award-message.png: the award message dialog with two awards of one
// member, the inventory caption and the suppress box.
#include <gtest/gtest.h>

#include <string>

#include "app/foundation/award_message_dialog.h"
#include "app/foundation/dm0.h"
#include "app/foundation/form_manager.h"
#include "app/foundation/session_state.h"
#include "app/main/main_routines.h"
#include "app/programme/admin_awards.h"
#include "app/programme/award_list.h"
#include "app/programme/award_message_dialog.h"
#include "app/programme/programme_registration.h"
#include "engine/access/query.h"
#include "platform/qt/qtapp.h"
#include "platform/ui/containers.h"
#include "tests/app/qt/qt_pictures.h"
#include "tests/support/temp_dir.h"
#include "tests/app/foundation/tabbed_main_shell.h"

namespace ks {
namespace {

using kstest::foundation::TTabbedMainShell;

class AwardWindowsQtTest : public kstest::qtpictures::TDataModulesQtTest {
 protected:
  void SetUp() override {
    TDataModulesQtTest::SetUp();
    SetCurrentClubYear("2026-2027");
    SetCurrentClubDate(EncodeDate(2026, 11, 11));
    SetIsPrimaryDatabase(true);
  }
  kstest::TempDir Dir;
};

TEST_F(AwardWindowsQtTest, PicturesOfTheRulesWindowTheListAndTheMessage) {
  TMainWindowRoutines routines;
  TFormManager manager;
  SetFormManager(&manager);
  RegisterProgrammeWindows();

  {
    auto* admin = new TForm(Application);
    admin->SetCaption("Administration");
    admin->SetBounds(0, 0, 1000, 600);
    manager.OpenAdminAwardsForm();
    auto* w = dynamic_cast<TFormAdminAwards*>(manager.FormAdminAwards());
    ASSERT_NE(w, nullptr);
    w->SetParent(admin);
    admin->Show();
    w->Show();
    w->OpenAllDatasets();
    qt::TurnEventLoop();
    EXPECT_EQ(w->cbBookBaseClub->Text(), "Cubbies");
    EXPECT_GT(w->qryBook->RecordCount(), 0);
    kstest::qtpictures::SaveWindowPng(*admin, Dir.path(), "admin-awards-books.png");
    const struct {
      TTabSheet* Page;
      const char* File;
    } pages[] = {{w->tsAttendance, "admin-awards-attendance.png"},
                 {w->tsEvents, "admin-awards-events.png"},
                 {w->tsLeaderService, "admin-awards-service.png"},
                 {w->tsJourneyPins, "admin-awards-journey-pins.png"}};
    for (const auto& p : pages) {
      w->cxPageControlAwards->SetActivePage(p.Page);
      qt::TurnEventLoop();
      EXPECT_EQ(w->cxPageControlAwards->ActivePage(), p.Page);
      kstest::qtpictures::SaveWindowPng(*admin, Dir.path(), p.File);
    }
    delete w;
    delete admin;
  }

  {
    TTabbedMainShell shell(TTabbedMainShell::TTabs{{"TabSheetAwards", "Awards"}, {"cxTabSheetAwards", "Member Awards"}},
                           {.Width = 1280, .Height = 640, .Caption = "Keystead Database", .DeleteMain = true});
    manager.DisplayListOnTabSheet(shell.Tabs[0]);
    auto* list = dynamic_cast<TFormAwardList*>(manager.FormsWithList(0));
    ASSERT_NE(list, nullptr);
    list->cbClubDate->UserSelect(0);
    qt::TurnEventLoop();
    EXPECT_GT(list->View()->RowCount(), 0);
    kstest::qtpictures::SaveWindowPng(*shell.Main, Dir.path(), "award-list.png");
    const int32_t person = std::stoi(Value("select Person_ID from Award order by Person_ID"));
    shell.Pages->SetActivePage(shell.Tabs[1]);
    auto* mine = MakeForm<TFormAwardList>(Application, shell.Tabs[1], person);
    qt::TurnEventLoop();
    EXPECT_FALSE(mine->cbClubDate->Visible());
    kstest::qtpictures::SaveWindowPng(*shell.Main, Dir.path(), "award-list-member.png");
    delete mine;
    manager.CloseAllLists();
    Application->ProcessMessages();
  }

  {
    const std::string person = Value("select Person_ID from Award where Book_ID > 0 order by Person_ID");
    ASSERT_FALSE(person.empty());
    {
      ksdb::TKSDBQuery q(nullptr);
      q.SetDatabaseName(RavirDatabaseName);
      q.SetSQL("select Award_ID from Award where Person_ID = " + person + " order by Award_ID");
      q.Open();
      for (int n = 0; !q.Eof() && n < 2; q.Next(), ++n) routines.aListOfNewAwardIDs.Add(q.Fields().Fields(0)->AsString());
    }
    const int32_t book = std::stoi(Value("select Book_ID from Award where Person_ID = " + person + " and Book_ID > 0"));
    TForm* d = TFormManager::CreateDialog(AwardMessageDialogClass, Application);
    ASSERT_NE(d, nullptr);
    auto* award = dynamic_cast<IAwardMessageDialog*>(d);
    award->SetDefaultDateReceived(EncodeDate(2026, 11, 11));
    award->SetBase_Club(Value("select Base_Club from Gen_Book where Book_ID = " + std::to_string(book)));
    award->SetFormAward_Set("Standard");
    award->SetFormBook_ID(book);
    award->SetFormPerson_ID(std::stoi(person));
    award->SetFormSection_ID(0);
    d->Show();
    qt::TurnEventLoop();
    auto* dialog = dynamic_cast<TFormAwardMessageEditDlg*>(d);
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(dialog->qryAward->RecordCount(), routines.aListOfNewAwardIDs.Count());
    kstest::qtpictures::SaveWindowPng(*d, Dir.path(), "award-message.png");
    delete d;
    EXPECT_EQ(routines.aListOfNewAwardIDs.Count(), 0);
  }
  SetFormManager(nullptr);
}

}  // namespace
}  // namespace ks
