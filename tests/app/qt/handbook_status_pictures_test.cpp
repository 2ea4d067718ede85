// The current handbook status report under Qt (offscreen) over the
// starting folder (pictures under $KS_SCREENSHOTS when set):
//
// handbook-status-window.png: the window in Summary after a Summary run,
// the data area shown: the grid of the award rows and the projected award
// counts.
// handbook-status-summary.png, handbook-status-detail.png,
// handbook-status-quickview.png: the first page of each layout rendered
// from its PDF.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>

#include "app/foundation/session_state.h"
#include "app/main/club_calendar_routines.h"
#include "app/main/main_routines.h"
#include "app/reports/handbook_status_report.h"
#include "platform/qt/qtapp.h"
#include "platform/qt/qtreport.h"
#include "platform/report/engine.h"
#include "tests/app/qt/qt_pictures.h"
#include "tests/support/command_output.h"
#include "tests/support/screenshots.h"
#include "tests/support/temp_dir.h"

namespace ks {
namespace {

class HandbookStatusQtTest : public kstest::qtpictures::TDataModulesQtTest {
 protected:
  kstest::TempDir Dir;

  // The layout's pages as a PDF, its first page as a picture; the PDF's
  // first page as text.
  std::string Render(TReportCurrentHandbookStatus* w, const std::string& aName) {
    w->PrepareReport();
    TReportRunOptions options;
    options.PrintDateTime = EncodeDate(2026, 11, 12);
    const TPageModel model = RunReport(w->GetReportToPrint(), options);
    EXPECT_GE(model.Pages.size(), 1u);
    const std::string pdf = Dir.path() + "/" + aName + ".pdf";
    qt::WriteReportPdf(model, pdf);
    const std::string png = kstest::ScreenshotPath(Dir.path(), aName + ".png");
    const std::string prefix = png.substr(0, png.size() - 4);
    EXPECT_EQ(std::system(("pdftoppm -png -r 60 -f 1 -l 1 -singlefile '" + pdf + "' '" + prefix + "'").c_str()), 0);
    EXPECT_TRUE(std::filesystem::exists(png) && std::filesystem::file_size(png) > 0) << png;
    std::string text;
    for (size_t p = 1; p <= model.Pages.size(); ++p) text += kstest::PdfPageText(pdf, static_cast<int>(p));
    return text;
  }
};

TEST_F(HandbookStatusQtTest, TheWindowWithItsDataAreaAndTheFirstPageOfEachLayout) {
  SetCurrentClubYear("2026-2027");
  SetCurrentClubDate(EncodeDate(2026, 11, 11));
  SetCurrentWeekNumber(TClubCalendarRoutines::GetWeekNumberFromClubDate(EncodeDate(2026, 11, 11)));
  TMainWindowRoutines routines;
  auto* w = MakeForm<TReportCurrentHandbookStatus>(Application, std::string("Clubber"), std::vector<std::string>{});
  w->Show();
  Application->ProcessMessages();
  qt::TurnEventLoop();

  w->cxRadioButtonSummary->SetChecked(true);
  w->cxRadioButtonSummary->Click();
  const std::string summary = Render(w, "handbook-status-summary");
  EXPECT_NE(summary.find("Projected Award Counts for those On Schedule:"), std::string::npos) << summary;
  EXPECT_NE(summary.find("Current Handbook Status as of"), std::string::npos);
  ASSERT_TRUE(w->cxButtonShowData->Enabled());
  w->cxButtonShowData->Click();
  Application->ProcessMessages();
  qt::TurnEventLoop();
  EXPECT_EQ(w->ClientWidth(), 1014);
  kstest::qtpictures::SaveWindowPng(*w, Dir.path(), "handbook-status-window.png");

  w->cxRadioButtonDetail->SetChecked(true);
  w->cxRadioButtonDetail->Click();
  EXPECT_NE(Render(w, "handbook-status-detail").find("Required Sections"), std::string::npos);
  w->cxRadioButtonQuickView->SetChecked(true);
  w->cxRadioButtonQuickView->Click();
  EXPECT_NE(Render(w, "handbook-status-quickview").find("Report Type: Quick View"), std::string::npos);
  w->Close();
  Application->ProcessMessages();
}

}  // namespace
}  // namespace ks
