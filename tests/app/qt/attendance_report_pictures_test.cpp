// The attendance report under Qt (offscreen) over the starting folder's
// club dates of 2026-2027 up to 11/15/2026 (pictures under $KS_SCREENSHOTS
// when set):
//
// attendance-report-window.png: the attendance report window: the club
// year, the clubs "(All Clubs)", the note on the current club date, and
// the " Chart " options: style "Line Chart", legend "Bottom", 2D, "Show
// values" ticked by a click.
// attendance-report-page1.png: the first page rendered from its PDF: the
// title, the subtitle through the current week, the church's address, the
// line chart "Club Attendance*" of the clubbers (blue) and leaders (red)
// with their values, the averages and the first weeks of the counts.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>

#include "app/foundation/session_state.h"
#include "app/main/club_calendar_routines.h"
#include "app/main/main_routines.h"
#include "app/reports/attendance_report.h"
#include "platform/qt/qtapp.h"
#include "platform/qt/qtreport.h"
#include "platform/report/engine.h"
#include "tests/app/qt/qt_pictures.h"
#include "tests/support/command_output.h"
#include "tests/support/screenshots.h"
#include "tests/support/temp_dir.h"

namespace ks {
namespace {

class AttendanceReportQtTest : public kstest::qtpictures::TDataModulesQtTest {
 protected:
  kstest::TempDir Dir;
};

TEST_F(AttendanceReportQtTest, TheWindowAndItsFirstPageWithTheLineChart) {
  SetCurrentClubYear("2026-2027");
  SetCurrentClubDate(EncodeDate(2026, 11, 15));
  SetCurrentWeekNumber(TClubCalendarRoutines::GetWeekNumberFromClubDate(EncodeDate(2026, 11, 15)));
  TMainWindowRoutines routines;
  auto* w = MakeForm<TReportAttendance>(Application, std::string("Clubber"), std::vector<std::string>{});
  w->Show();
  Application->ProcessMessages();
  qt::TurnEventLoop();
  EXPECT_EQ(w->cxComboBoxClubYear->Text(), "2026-2027");
  EXPECT_EQ(w->cxComboBoxChartStyle->Text(), "Line Chart");
  qt::ClickControl(*w->cxCheckBoxValues, 8, w->cxCheckBoxValues->Height() / 2);
  Application->ProcessMessages();
  qt::TurnEventLoop();
  EXPECT_TRUE(w->cxCheckBoxValues->Checked());
  kstest::qtpictures::SaveWindowPng(*w, Dir.path(), "attendance-report-window.png");

  w->PrepareReport();
  TReportRunOptions options;
  options.PrintDateTime = EncodeDate(2026, 11, 16);
  const TPageModel model = RunReport(w->GetReportToPrint(), options);
  const std::string pdf = Dir.path() + "/attendance-report.pdf";
  qt::WriteReportPdf(model, pdf);
  const std::string text = kstest::PdfPageText(pdf);
  EXPECT_NE(text.find("Club Attendance*"), std::string::npos) << text;
  EXPECT_NE(text.find("Average Attendance"), std::string::npos) << text;
  EXPECT_NE(text.find("Club Year 2026-2027 through Week"), std::string::npos) << text;

  const std::string png = kstest::ScreenshotPath(Dir.path(), "attendance-report-page1.png");
  const std::string prefix = png.substr(0, png.size() - 4);
  EXPECT_EQ(std::system(("pdftoppm -png -r 60 -f 1 -l 1 -singlefile '" + pdf + "' '" + prefix + "'").c_str()), 0);
  EXPECT_TRUE(std::filesystem::exists(png) && std::filesystem::file_size(png) > 0) << png;
  w->Close();
  Application->ProcessMessages();
}

}  // namespace
}  // namespace ks
