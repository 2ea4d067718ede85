// The handbook reports under Qt (offscreen) over the starting folder's
// club year 2026-2027 on its club date 11/11/2026 (pictures under
// $KS_SCREENSHOTS when set); each window and the first page of its report
// rendered from its PDF:
//
// achievement-report-window.png, achievement-report-page1.png: the three
// report types, the club dates from 9/6/2026 to 11/11/2026, Group By
// "Date, Club Name", Sort By "Last Name"; the first page: the title with
// both dates, the headings, the first club date with its clubs' members
// and their sections and points, each club's and the date's totals.
// point-list-window.png, point-list-page1.png: Group By "Club Name", Sort
// By "Last Name", the separate-pages box; the page: "Point Listing as of",
// the church's address, "Team: (All Teams)", two columns of members under
// the silver bars of their clubs with the empty "Spent" box and the net
// points.
// completed-handbooks-window.png, completed-handbooks-page1.png: "Completed
// in ..." the year 2026-2027, the entrance-booklet note, Group By "Club
// Name"; the page: the clubs' members and the handbooks they completed.
// citation-progress-window.png, citation-progress-page1.png: the two
// selection radios, the names box "None selected", the Bible reading
// option; the page: "Citation Award Progress Report", "for" and the name
// of the sample's first reader of the Journey Bible readings, his books on
// the left, the other requirements on the right with the first Bible
// reading book, all of whose sections he read, under the Journey's.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>

#include "app/foundation/session_state.h"
#include "app/main/main_routines.h"
#include "app/reports/achievement_report.h"
#include "app/reports/citation_progress_report.h"
#include "app/reports/completed_handbooks_report.h"
#include "app/reports/point_list_report.h"
#include "platform/qt/qtapp.h"
#include "platform/qt/qtreport.h"
#include "platform/report/engine.h"
#include "tests/app/qt/qt_pictures.h"
#include "tests/support/command_output.h"
#include "tests/support/screenshots.h"
#include "tests/support/temp_dir.h"

namespace ks {
namespace {

class HandbookReportsQtTest : public kstest::qtpictures::TDataModulesQtTest {
 protected:
  template <class T>
  T* Shown(const std::string& aPicture) {
    auto* w = MakeForm<T>(Application, std::string("Clubber"), std::vector<std::string>{});
    w->Show();
    Application->ProcessMessages();
    qt::TurnEventLoop();
    kstest::qtpictures::SaveWindowPng(*w, Dir.path(), aPicture + "-window.png");
    return w;
  }
  // The report's first page as a PNG from its PDF; the PDF's text.
  template <class T>
  std::string FirstPage(T* w, const std::string& aPicture) {
    w->PrepareReport();
    TReportRunOptions options;
    options.PrintDateTime = EncodeDate(2026, 11, 12);
    const TPageModel model = RunReport(w->GetReportToPrint(), options);
    const std::string pdf = Dir.path() + "/" + aPicture + ".pdf";
    qt::WriteReportPdf(model, pdf);
    const std::string png = kstest::ScreenshotPath(Dir.path(), aPicture + "-page1.png");
    const std::string prefix = png.substr(0, png.size() - 4);
    EXPECT_EQ(std::system(("pdftoppm -png -r 60 -f 1 -l 1 -singlefile '" + pdf + "' '" + prefix + "'").c_str()), 0);
    EXPECT_TRUE(std::filesystem::exists(png) && std::filesystem::file_size(png) > 0) << png;
    w->Close();
    Application->ProcessMessages();
    return kstest::PdfPageText(pdf);
  }
  kstest::TempDir Dir;
};

TEST_F(HandbookReportsQtTest, TheFourWindowsAndTheirFirstPages) {
  StartOnTheClubDate();
  TMainWindowRoutines routines;

  auto* a = Shown<TReportAchievement>("achievement-report");
  a->cxComboBoxFromDate->SetItemIndex(0);
  std::string text = FirstPage(a, "achievement-report");
  EXPECT_NE(text.find("Achievement Report: 9/6/2026 - 11/11/2026"), std::string::npos) << text;
  EXPECT_NE(text.find("Required Sections"), std::string::npos) << text;

  auto* p = Shown<TReportPointList>("point-list");
  text = FirstPage(p, "point-list");
  EXPECT_NE(text.find("Point Listing as of"), std::string::npos) << text;
  EXPECT_NE(text.find("Team: (All Teams)"), std::string::npos) << text;

  // A handbook completed this year, so that there is one to list.
  const std::string member = Value("select Min(Person_ID) from Book where IsEntranceBooklet = False");
  Exec("update Book set Completed = 'Yes', Completed_Date = '2026-10-14' where Person_ID = " + member +
       " and IsEntranceBooklet = False");
  auto* c = Shown<TReportCompletedHandbooks>("completed-handbooks");
  qt::ClickControl(*c->cxRadioButtonClubYear, 8, c->cxRadioButtonClubYear->Height() / 2);
  Application->ProcessMessages();
  EXPECT_TRUE(c->cxRadioButtonClubYear->Checked());
  text = FirstPage(c, "completed-handbooks");
  EXPECT_NE(text.find("Completed in Club Year: 2026-2027"), std::string::npos) << text;

  // The first Journey clubber of the sample's citation books, by name.
  const std::string reader = Value("select Filing_Name from Person where Person_ID = " +
                                   Value("select Min(Person_ID) from Book where Book_ID = 350"));
  ASSERT_FALSE(reader.empty());
  auto* t = Shown<TReportCitationAwardProgress>("citation-progress");
  qt::ClickControl(*t->cxRadioButtonSpecificNames, 8, t->cxRadioButtonSpecificNames->Height() / 2);
  Application->ProcessMessages();
  t->cxCheckComboBoxMembers->CheckOnly({reader});
  text = FirstPage(t, "citation-progress");
  EXPECT_NE(text.find("Citation Award Progress Report"), std::string::npos) << text;
  EXPECT_NE(text.find("Journey Bible Readings 1"), std::string::npos) << text;
  EXPECT_NE(text.find("Share Your Faith*"), std::string::npos) << text;
}

}  // namespace
}  // namespace ks
