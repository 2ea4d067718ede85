// The birthday, medical and photo lists and the e-mail address gatherer
// under Qt (offscreen) over the starting folder (pictures under
// $KS_SCREENSHOTS when set):
//
// birthday-list-window.png: the birthday list's window: "Date Range . . . .
// From:" 11/11/2026 "To:" 11/17/2026 with "The date years are ignored!",
// the three Sort By choices ("Club, Birthday" chosen), the three age
// choices and the shading option under the base's criteria.
// birthday-list-page1.png: the members with a birthday from 11/1 to 11/30:
// "Birthday List - 11/1/2026 to 11/30/2026", the page captions, each
// member's name, birth date, weekday, "will be" or "just turned" age,
// club, team, gender and address.
// medical-list-window.png and medical-list-page1.png: the window with the
// note on "Include on Medical Listing"; "Medical Listing" with
// "- CONFIDENTIAL -" at the top and bottom, a grey bar over each marked
// member, his contacts, "Allergic To:", the special-needs box and the
// doctor.
// photo-list-window.png and photo-list-page1.png: the window with Group By
// and Sort By; the Active members by last name in two columns of cards,
// each with its photo frame (empty for the sample members, who have no
// photo), name, age, birth date, grade, club, team, parents, address and
// phones.
// email-gatherer-selection.png: the gatherer after a run over the Active
// households: the addresses in the memo with the first ones selected,
// "Cut Selection to Clipboard" enabled and "Copy Selection to Clipboard",
// the count under Run, the household-status choice and the five tips.
// On a real X display (Xvfb with a window manager, scales 1 and 2) the
// gatherer's picture goes to <pictures>/xvfb-<scale>/ after the same
// selection by the mouse and copy.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>

#include "app/foundation/session_state.h"
#include "app/main/main_routines.h"
#include "app/reports/email_gatherer_dialog.h"
#include "app/reports/member_lists_report.h"
#include "engine/access/query.h"
#include "engine/access/table.h"
#include "platform/qt/qtapp.h"
#include "platform/qt/qtreport.h"
#include "platform/report/engine.h"
#include "platform/ui/pictures.h"
#include "tests/app/qt/qt_pictures.h"
#include "tests/support/command_output.h"
#include "tests/support/screenshots.h"
#include "tests/support/temp_dir.h"
#include "tests/support/xvfb.h"

namespace ks {
namespace {

class MemberListsQtTest : public kstest::qtpictures::TDataModulesQtTest {
 protected:
  template <class W>
  W* Shown() {
    return kstest::qtpictures::ShowReportWindow<W>();
  }
  // The first page of the report as PDF and PNG; the PDF's text.
  template <class W>
  std::string FirstPage(W* w, const std::string& aName) {
    return kstest::qtpictures::SaveReportPages(w, Dir.path(), aName, true);
  }
  template <class W>
  void Done(W* w) {
    kstest::qtpictures::CloseReportWindow(w);
  }
  kstest::TempDir Dir;
};

TEST_F(MemberListsQtTest, TheThreeWindowsAndTheirFirstPages) {
  StartOnTheClubDate();
  TMainWindowRoutines routines;
  Exec("update \"Option\" set Report_Confidential_Text = '- CONFIDENTIAL -'");
  const std::string clubber = Value(
      "select min(P.Person_ID) from Person P, Role R where P.Person_ID = R.Person_ID and R.IsPrimary = True and "
      "R.Club_Year = '2026-2027' and P.Member_Type = 'Clubber' and P.Status = 'Active'");
  ASSERT_FALSE(clubber.empty());
  Exec("update Person set Birth_Date = '2016-11-18', BDate_Hidden = '2000-11-18', MedList_Print = 'Yes', "
       "Allergies = 'Peanuts', Special_Needs = 'Yes', Doctor_Name_Phone = 'Dr. Hall 555-0101' where Person_ID = " +
       clubber);
  {
    TBitmap picture(120, 160);
    for (int y = 0; y < 160; ++y)
      for (int x = 0; x < 120; ++x) picture.SetPixelColor(x, y, (y / 40) % 2 == 0 ? clNavy : clYellow);
    ksdb::TKSDBTable t(nullptr);
    t.SetDatabaseName(RavirDatabaseName);
    t.SetTableName("Photo");
    t.Open();
    t.Append();
    t.FieldByName("Person_ID")->SetAsInteger(std::stoi(clubber));
    t.FieldByName("Image")->SetAsBytes(EncodeJpeg(picture, 90));
    t.FieldByName("Club_Year")->SetAsString("2026-2027");
    t.FieldByName("IsPrimary")->SetAsBoolean(true);
    t.Post();
  }

  auto* b = Shown<TReportBirthdayList>();
  kstest::qtpictures::SaveWindowPng(*b, Dir.path(), "birthday-list-window.png");
  b->dateeditFrom->SetDate(EncodeDate(2026, 11, 1));
  b->dateeditTo->SetDate(EncodeDate(2026, 11, 30));
  const std::string birthdays = FirstPage(b, "birthday-list");
  EXPECT_NE(birthdays.find("Birthday List - 11/1/2026 to 11/30/2026"), std::string::npos) << birthdays;
  EXPECT_NE(birthdays.find("Wednesday"), std::string::npos) << birthdays;
  Done(b);

  auto* m = Shown<TReportMedicalList>();
  kstest::qtpictures::SaveWindowPng(*m, Dir.path(), "medical-list-window.png");
  const std::string medical = FirstPage(m, "medical-list");
  EXPECT_NE(medical.find("Medical Listing"), std::string::npos) << medical;
  EXPECT_NE(medical.find("- CONFIDENTIAL -"), std::string::npos);
  EXPECT_NE(medical.find("Peanuts"), std::string::npos);
  Done(m);

  auto* p = Shown<TReportMemberListWithPhotos>();
  kstest::qtpictures::SaveWindowPng(*p, Dir.path(), "photo-list-window.png");
  p->memberStatusCheckComboBox->CheckOnly({"Active"});
  const std::string photos = FirstPage(p, "photo-list");
  EXPECT_NE(photos.find("Member List with Photos"), std::string::npos) << photos;
  EXPECT_NE(photos.find("Parent:"), std::string::npos);
  Done(p);
}

class GathererQtTest : public kstest::qtpictures::TDataModulesQtTest {};

// A run, a selection by the mouse, Copy: the buttons follow the selection
// and the system clipboard holds exactly the selected text.
TEST_F(GathererQtTest, TheSelectionMadeByTheMouseIsCopied) {
  StartOnTheClubDate();
  kstest::TempDir dir;
  Exec("delete from Communication");
  const std::string household = Value("select min(Household_ID) from Household where Status = 'Active'");
  ASSERT_FALSE(household.empty());
  for (int i = 0; i < 30; ++i)
    Exec("insert into Communication (Household_ID, Category, Type, Display_As) values (" + household +
         ", 'E-mail', 'Home', 'member" + std::to_string(10 + i) + "@example.org')");
  auto* d = MakeForm<TFormGatherEmailAddresses>(Application);
  d->Show();
  Application->ProcessMessages();
  qt::TurnEventLoop();
  qt::ClickControl(*d->cxButtonRun, 10, 10);
  Application->ProcessMessages();
  EXPECT_EQ(d->cxLabelNumberOfAddresses->Caption(), "30 e-mail addresses found");
  EXPECT_EQ(d->cxButtonCopyToClipboard->Caption(), "Copy All to Clipboard");
  // A drag along the first line from its start.
  qt::DragControl(*d->cxMemo1, 4, 8, 150, 0);
  Application->ProcessMessages();
  ASSERT_GE(d->cxMemo1->SelLength(), 2);
  EXPECT_EQ(d->cxMemo1->SelStart(), 0);
  EXPECT_EQ(d->cxButtonCutToClipboard->Caption(), "Cut Selection to Clipboard");
  EXPECT_TRUE(d->cxButtonCutToClipboard->Enabled());
  EXPECT_EQ(d->cxButtonCopyToClipboard->Caption(), "Copy Selection to Clipboard");
  const std::string selected = d->cxMemo1->SelText();
  EXPECT_EQ(selected, d->cxMemo1->Text().substr(0, selected.size()));
  kstest::qtpictures::SaveWindowPng(*d, dir.path(), "email-gatherer-selection.png");
  qt::ClickControl(*d->cxButtonCopyToClipboard, 10, 10);
  Application->ProcessMessages();
  EXPECT_EQ(Application->Backend().ClipboardText(), selected);
  EXPECT_EQ(d->cxMemo1->SelLength(), 0);
  EXPECT_EQ(d->cxButtonCopyToClipboard->Caption(), "Copy All to Clipboard");
  qt::ClickControl(*d->cxButtonCopyToClipboard, 10, 10);
  Application->ProcessMessages();
  EXPECT_EQ(Application->Backend().ClipboardText(), d->cxMemo1->Text());
  delete d;
}

TEST_F(GathererQtTest, OnARealDisplay) {
  if (kstest::UnderXvfb()) GTEST_SKIP() << "already on the virtual display";
  if (!kstest::HaveXvfb()) GTEST_SKIP() << "xvfb-run is not installed (scripts/setup.sh installs it)";
  kstest::TempDir dir;
  for (const char* scale : {"1", "2"}) {
    SCOPED_TRACE(scale);
    const std::string pictures = kstest::ScreenshotPath(dir.path(), std::string("xvfb-") + scale);
    std::filesystem::create_directories(pictures);
    std::string output;
    EXPECT_EQ(kstest::RunUnderXvfb("GathererQtTest.TheSelectionMadeByTheMouseIsCopied", pictures, scale, output,
                                   kstest::WindowManager()),
              0)
        << output;
    EXPECT_TRUE(std::filesystem::exists(pictures + "/email-gatherer-selection.png"));
  }
}

}  // namespace
}  // namespace ks
