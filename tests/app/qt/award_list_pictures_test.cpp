// The award list report under Qt (offscreen) over the starting folder's
// sample awards of 2026-2027 (pictures under $KS_SCREENSHOTS when set):
//
// award-list-window.png: the award list window with every control of the
// base and its own: award name "(All Awards)", status "(All)", the sources
// "Book,Section,Section Group", the entrance-booklet box, the earned-date
// range over the whole year, Group By "Club Name", Sort By "Last Name",
// vertical spacing "Single" with its note, and the shading option turned
// on by a click with its colour list enabled.
// award-list-page1.png: the first page of the report grouped by club and
// shaded, rendered from its PDF: the title, subtitles and the church's
// address, the column headings, the club's silver bar, and the members
// with their awards, every other member on a shaded band.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>

#include "app/main/main_routines.h"
#include "app/reports/award_list_report.h"
#include "app/foundation/session_state.h"
#include "platform/qt/qtapp.h"
#include "platform/qt/qtreport.h"
#include "platform/report/engine.h"
#include "tests/app/qt/qt_pictures.h"
#include "tests/support/command_output.h"
#include "tests/support/screenshots.h"
#include "tests/support/temp_dir.h"

namespace ks {
namespace {

class AwardListQtTest : public kstest::qtpictures::TDataModulesQtTest {
 protected:
  kstest::TempDir Dir;
};

TEST_F(AwardListQtTest, TheWindowAndItsFirstPageGroupedByClubAndShaded) {
  SetCurrentClubYear("2026-2027");
  SetCurrentClubDate(EncodeDate(2026, 11, 11));
  TMainWindowRoutines routines;
  auto* w = MakeForm<TReportAwardList>(Application, std::string());
  w->Show();
  Application->ProcessMessages();
  qt::TurnEventLoop();
  // The whole year.
  w->cxComboBoxToDate->SetItemIndex(w->cxComboBoxToDate->Items.Count() - 1);
  w->cxComboBoxFromDate->SetItemIndex(0);
  qt::ClickControl(*w->applyShadingCheckBox, 8, w->applyShadingCheckBox->Height() / 2);
  Application->ProcessMessages();
  qt::TurnEventLoop();
  ASSERT_TRUE(w->applyShadingCheckBox->Checked());
  EXPECT_TRUE(w->applyShadingColorCombo->Enabled());
  w->applyShadingColorCombo->SetItemIndex(w->applyShadingColorCombo->Items.IndexOf("LightBlue"));
  kstest::qtpictures::SaveWindowPng(*w, Dir.path(), "award-list-window.png");

  w->PrepareReport();
  w->qryPerson->First();
  const std::string member = w->qryPerson->FieldByName("vMemberReportName")->AsString();
  ASSERT_FALSE(member.empty());
  TReportRunOptions options;
  options.PrintDateTime = EncodeDate(2026, 11, 12);
  const TPageModel model = RunReport(w->GetReportToPrint(), options);
  const std::string pdf = Dir.path() + "/award-list.pdf";
  qt::WriteReportPdf(model, pdf);
  const std::string text = kstest::PdfPageText(pdf);
  EXPECT_NE(text.find("Award List"), std::string::npos) << text;
  EXPECT_NE(text.find(member), std::string::npos) << member << "\n" << text;
  EXPECT_NE(text.find("Grouped by: Club Name"), std::string::npos) << text;

  const std::string png = kstest::ScreenshotPath(Dir.path(), "award-list-page1.png");
  const std::string prefix = png.substr(0, png.size() - 4);
  EXPECT_EQ(std::system(("pdftoppm -png -r 60 -f 1 -l 1 -singlefile '" + pdf + "' '" + prefix + "'").c_str()), 0);
  EXPECT_TRUE(std::filesystem::exists(png) && std::filesystem::file_size(png) > 0) << png;
  w->Close();
  Application->ProcessMessages();
}

}  // namespace
}  // namespace ks
