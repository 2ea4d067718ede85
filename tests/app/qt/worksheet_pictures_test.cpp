// The check-in and progress worksheet and the attendance and dues worksheet
// under Qt (offscreen) over the starting folder on the club date
// 11/15/2026 (pictures under $KS_SCREENSHOTS when set):
//
// checkin-worksheet-window.png: the check-in worksheet window: the club
// date with the criteria, Group By "Club Name", Sort By, the right-hand
// info choice, the options with orientation "Landscape", the note and
// "Select Visible Columns...".
// checkin-worksheet-page1.png: its first page, landscape, grouped by club:
// the title, "Club Date: 11/15/2026   Week # n", the club's caption, the
// church's address, the shipped columns' captions, a line per member with
// his tick boxes, points and book, and the visitors and notes block.
// attendance-worksheet-window.png: the attendance worksheet window with
// club and church attendance and dues included.
// attendance-worksheet-page1.png: its first page: the turned date columns,
// a club and a church line of boxes and the dues line per member, the
// legend with the crossed box.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>

#include "app/foundation/session_state.h"
#include "app/main/club_calendar_routines.h"
#include "app/main/main_routines.h"
#include "app/reports/attendance_worksheet_report.h"
#include "app/reports/checkin_worksheet_report.h"
#include "platform/qt/qtapp.h"
#include "platform/qt/qtreport.h"
#include "platform/report/engine.h"
#include "tests/app/qt/qt_pictures.h"
#include "tests/support/command_output.h"
#include "tests/support/screenshots.h"
#include "tests/support/temp_dir.h"

namespace ks {
namespace {

class WorksheetPicturesQtTest : public kstest::qtpictures::TDataModulesQtTest {
 protected:
  void SetUp() override {
    TDataModulesQtTest::SetUp();
    SetCurrentClubYear("2026-2027");
    SetCurrentClubDate(EncodeDate(2026, 11, 15));
    SetCurrentWeekNumber(TClubCalendarRoutines::GetWeekNumberFromClubDate(EncodeDate(2026, 11, 15)));
  }
  // The report's first page from its PDF; the PDF's text.
  std::string RenderFirstPage(TReportDataEntryAncestor& w, const std::string& aName) {
    w.PrepareReport();
    TReportRunOptions options;
    options.PrintDateTime = EncodeDate(2026, 11, 16);
    const TPageModel model = RunReport(w.GetReportToPrint(), options);
    const std::string pdf = Dir.path() + "/" + aName + ".pdf";
    qt::WriteReportPdf(model, pdf);
    const std::string png = kstest::ScreenshotPath(Dir.path(), aName + "-page1.png");
    const std::string prefix = png.substr(0, png.size() - 4);
    EXPECT_EQ(std::system(("pdftoppm -png -r 60 -f 1 -l 1 -singlefile '" + pdf + "' '" + prefix + "'").c_str()), 0);
    EXPECT_TRUE(std::filesystem::exists(png) && std::filesystem::file_size(png) > 0) << png;
    return kstest::PdfPageText(pdf);
  }
  kstest::TempDir Dir;
};

TEST_F(WorksheetPicturesQtTest, TheCheckInWorksheetWindowAndItsLandscapePageGroupedByClub) {
  TMainWindowRoutines routines;
  auto* w = MakeForm<TReportCheckInProgressRptWksheet>(Application, std::string("Clubber"), std::vector<std::string>{});
  w->Show();
  Application->ProcessMessages();
  qt::TurnEventLoop();
  EXPECT_EQ(w->cxComboBoxClubDate->Text(), "11/15/2026");
  w->cxRadioGroupGroupBy->SetItemIndex(1);
  Application->ProcessMessages();
  kstest::qtpictures::SaveWindowPng(*w, Dir.path(), "checkin-worksheet-window.png");
  const std::string text = RenderFirstPage(*w, "checkin-worksheet");
  EXPECT_NE(text.find("Check-in & Progress Report"), std::string::npos) << text;
  EXPECT_NE(text.find("Club Date: 11/15/2026"), std::string::npos) << text;
  EXPECT_NE(text.find("Sections Done Today"), std::string::npos) << text;
  w->Close();
  Application->ProcessMessages();
}

TEST_F(WorksheetPicturesQtTest, TheAttendanceWorksheetWindowAndItsPageWithClubAndChurchData) {
  TMainWindowRoutines routines;
  auto* w = MakeForm<TReportAttendanceWorksheet>(Application, std::string("Clubber"), std::vector<std::string>{});
  w->Show();
  Application->ProcessMessages();
  qt::TurnEventLoop();
  EXPECT_EQ(w->cxComboBoxClubDate->Text(), "11/15/2026");
  w->cxCheckBoxChurchAttend->SetChecked(true);
  w->cxCheckBoxDues->SetChecked(true);
  Application->ProcessMessages();
  kstest::qtpictures::SaveWindowPng(*w, Dir.path(), "attendance-worksheet-window.png");
  const std::string text = RenderFirstPage(*w, "attendance-worksheet");
  EXPECT_NE(text.find("Attendance and Dues Worksheet"), std::string::npos) << text;
  EXPECT_NE(text.find("excused absence"), std::string::npos) << text;
  w->Close();
  Application->ProcessMessages();
}

}  // namespace
}  // namespace ks
