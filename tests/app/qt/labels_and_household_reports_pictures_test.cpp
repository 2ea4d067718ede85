// The mailing labels, the name tags, the leader histories and the household
// lists under Qt (offscreen) over the starting folder, 2026-2027 (pictures
// under $KS_SCREENSHOTS when set):
//
// mailing-labels-window.png: the labels' window on "Households" by the
// criteria, with the attendance controls disabled.
// mailing-labels-page1.png: the first sheet rendered from its PDF: three
// columns of labels filled down, each the household's mailing name, its
// parent line, address and city line.
// name-tags-window.png: the name tags' window on the simple type with the
// colour printer option checked.
// name-tags-page1.png: the first sheet of simple tags: three columns of ten,
// each with the preferred and last names, the team colour in its coloured
// block, the team name and the club's logo.
// photo-badges-window.png and photo-badges-page1.png: the window on the
// photo type, size 3 (2 x 4 in), and the first sheet of ten badges with the
// photo area, the names, the team colour and name and the logo.
// leader-service-window.png and leader-service-page1.png: the service
// history's window on the current club year and "Active", and its detailed
// first page: each leader's line with his service rows of the year.
// leader-training-window.png and leader-training-page1.png: the training
// history's window and its first page: each leader with his training rows.
// household-list-window.png and household-list-page1.png: the household
// list's window on "Active" and "(All Churches)" and its first page: the
// confidential text at the top and the bottom, each household with parents,
// address, family church, public contacts and members.
// household-id-list-window.png and household-id-list-page1.png: the ID
// list's window with the signature line chosen, and its first page: every
// household with its external ID and parents, its clubbers each with a
// signature line under the heading "Signature".
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>

#include "app/foundation/session_state.h"
#include "app/main/main_routines.h"
#include "app/reports/household_list_reports.h"
#include "app/reports/leader_history_reports.h"
#include "app/reports/mailing_labels_report.h"
#include "app/reports/name_tags_report.h"
#include "engine/access/table.h"
#include "platform/qt/qtapp.h"
#include "platform/qt/qtreport.h"
#include "platform/report/engine.h"
#include "platform/ui/pictures.h"
#include "tests/app/qt/qt_pictures.h"
#include "tests/support/command_output.h"
#include "tests/support/screenshots.h"
#include "tests/support/temp_dir.h"

namespace ks {
namespace {

class LabelsAndHouseholdReportsQtTest : public kstest::qtpictures::TDataModulesQtTest {
 protected:
  template <class W>
  W* Shown() {
    return kstest::qtpictures::ShowReportWindow<W>();
  }
  void Picture(TForm& aForm, const std::string& aName) {
    kstest::qtpictures::SaveWindowPng(aForm, Dir.path(), aName + "-window.png");
  }
  // The report as PDF, its first page as PNG; the text of every page.
  template <class W>
  std::string Pages(W* w, const std::string& aName) {
    return kstest::qtpictures::SaveReportPages(w, Dir.path(), aName);
  }
  template <class W>
  void Done(W* w) {
    kstest::qtpictures::CloseReportWindow(w);
  }
  // A blue square as every club's logo of the year.
  void Logos() {
    TBitmap b(24, 24);
    for (int y = 0; y < 24; ++y)
      for (int x = 0; x < 24; ++x) b.SetPixelColor(x, y, clBlue);
    const std::vector<uint8_t> jpeg = EncodeJpeg(b, 90);
    ksdb::TKSDBTable clubs(nullptr);
    clubs.SetDatabaseName(RavirDatabaseName);
    clubs.SetTableName("Gen_Club_Name");
    clubs.Open();
    for (clubs.First(); !clubs.Eof(); clubs.Next())
      if (clubs.FieldByName("Club_Year")->AsString() == "2026-2027") {
        clubs.Edit();
        clubs.FieldByName("Logo")->SetAsBytes(jpeg);
        clubs.Post();
      }
    clubs.Close();
  }
  kstest::TempDir Dir;
};

TEST_F(LabelsAndHouseholdReportsQtTest, TheLabelAndTagWindowsAndTheirFirstSheets) {
  StartOnTheClubDate();
  TMainWindowRoutines routines;
  Logos();

  auto* labels = Shown<TReportMailingLabels>();
  Picture(*labels, "mailing-labels");
  const std::string sheet = Pages(labels, "mailing-labels");
  // A household of an Active clubber of the year, by its mailing name.
  const std::string name = Value(
      "select min(H.Mailing_Name) from Household H, Person P, Role R where H.Household_ID = P.Household_ID and "
      "P.Person_ID = R.Person_ID and R.Club_Year = '2026-2027' and R.IsPrimary = True and P.Status = 'Active' and "
      "P.Member_Type = 'Clubber' and H.Status = 'Active' and H.Address_Line1 <> ''");
  ASSERT_FALSE(name.empty());
  EXPECT_NE(sheet.find(name), std::string::npos) << name << "\n" << sheet;
  Done(labels);

  auto* tags = Shown<TReportNameTags>();
  tags->cxCheckBoxColorPrinter->SetChecked(true);
  Picture(*tags, "name-tags");
  const std::string simple = Pages(tags, "name-tags");
  const std::string first = Value(
      "select min(P.Preferred_Name) from Person P, Role R where P.Person_ID = R.Person_ID and R.Club_Year = "
      "'2026-2027' and R.IsPrimary = True and P.Status = 'Active' and P.Member_Type = 'Clubber'");
  EXPECT_NE(simple.find(first), std::string::npos) << first;
  Done(tags);

  auto* badges = Shown<TReportNameTags>();
  badges->cxRadioGroupType->SetItemIndex(1);
  badges->cxRadioGroupSize->SetItemIndex(2);
  Application->ProcessMessages();
  Picture(*badges, "photo-badges");
  EXPECT_NE(Pages(badges, "photo-badges").find(first), std::string::npos);
  Done(badges);
}

TEST_F(LabelsAndHouseholdReportsQtTest, TheLeaderAndHouseholdWindowsAndTheirFirstPages) {
  StartOnTheClubDate();
  TMainWindowRoutines routines;
  Exec("update \"Option\" set Report_Confidential_Text = '- CONFIDENTIAL -'");
  // A private number in the first Active household; public ones print.
  const std::string household = Value(
      "select Household_ID, Filing_Name from Household where Status = 'Active' order by Filing_Name");
  ASSERT_FALSE(household.empty());
  Exec("insert into Communication (Household_ID, Category, Type, Display_As, IsPrimary, IsPrivate) values (" +
       household + ", 'Phone', 'Cell', '(999) 864-2000', False, True)");

  auto* service = Shown<TReportLeaderServiceHistory>();
  service->memberStatusCheckComboBox->CheckOnly({"Active"});
  Picture(*service, "leader-service");
  EXPECT_NE(Pages(service, "leader-service").find("Active Leaders who served in 2026-2027"), std::string::npos);
  Done(service);

  auto* training = Shown<TReportLeaderTrainingHistory>();
  Picture(*training, "leader-training");
  EXPECT_NE(Pages(training, "leader-training").find("Leader Training History"), std::string::npos);
  Done(training);

  auto* list = Shown<TReportHouseholdList>();
  Picture(*list, "household-list");
  const std::string households = Pages(list, "household-list");
  EXPECT_NE(households.find("Household List - Contact Information"), std::string::npos) << households;
  EXPECT_NE(households.find("- CONFIDENTIAL -"), std::string::npos);
  EXPECT_EQ(households.find("(999) 864-2000"), std::string::npos);
  Done(list);

  auto* ids = Shown<TReportHouseholdIDList>();
  // Every member of the criteria, whoever attended.
  ids->cxCheckBoxIncludeMembersPresent->SetChecked(false);
  ids->cxTextEditColumnHeading->SetText("Signature");
  Picture(*ids, "household-id-list");
  const std::string members = Pages(ids, "household-id-list");
  EXPECT_NE(members.find("Authorized to Pick Up the Children"), std::string::npos);
  EXPECT_NE(members.find("Signature"), std::string::npos);
  Done(ids);
}

}  // namespace
}  // namespace ks
