// The attendance report: the counts of the club dates up to the current
// club date, the table by the clubs checked, the titles, the chart and the
// averages, over club dates and session rows of the test's own.
#include <gtest/gtest.h>

#include "app/foundation/shared_routines_lists.h"
#include "app/reports/attendance_report.h"
#include "platform/chart/reportchart.h"
#include "platform/runtime/datetime.h"
#include "tests/app/reports/report_fixture.h"

namespace kstest::foundation {
namespace {

struct TAttendancePrinted {
  TPageModel Model;
  bool Anywhere(const std::string& aText) const {
    for (const TPage& p : Model.Pages)
      for (const TPageItem& i : p.Items)
        if (i.Kind == TPageItemKind::Text && i.Text == aText) return true;
    return false;
  }
  // The texts of the runs whose left edge is that of the first run of aHeading.
  std::vector<std::string> Column(const std::string& aHeading) const {
    std::vector<std::string> out;
    const TPageItem* heading = nullptr;
    for (const TPage& p : Model.Pages)
      for (const TPageItem& i : p.Items) {
        if (i.Kind != TPageItemKind::Text) continue;
        if (heading == nullptr && i.Text == aHeading) heading = &i;
        else if (heading != nullptr && i.Box.Right == heading->Box.Right && i.Box.Top > heading->Box.Top)
          out.push_back(i.Text);
      }
    return out;
  }
};

class AttendanceReportTest : public ReportTest {
 protected:
  void SetUp() override {
    ReportTest::SetUp();
    RegisterReportWindows();
    Exec("delete from Report_Mod where ReportID = 111");
    Exec("delete from Club_Session where Club_Year in ('2025-2026', '2026-2027')");
    Exec("delete from Person_Session where Club_Year in ('2025-2026', '2026-2027')");
    Exec("delete from Gen_Club_Name where Club_Year in ('2025-2026', '2026-2027')");
    for (const char* club : {"Sparks", "T&T", "Ravir"}) Club("2026-2027", club);
    Club("2025-2026", "Sparks");
    // Weeks 1 to 5 up to the current club date 11/15/2026, week 6 after it.
    for (int w = 1; w <= 6; ++w) {
      const TDateTime date = EncodeDate(2026, 10, 11) + 7 * w;
      ClubDate("2026-2027", "Sparks", date, w, 10 + w, 2, w == 1 ? 3 : 0);
      ClubDate("2026-2027", "T&T", date, w, 5, 1, 0);
    }
    ClubDate("2026-2027", "Ravir", EncodeDate(2026, 10, 18), 1, 0, 4, 0);
    SetCurrentClubDate(EncodeDate(2026, 11, 15));
    SetCurrentWeekNumber(5);
    // Present rows in weeks 1 to 5: Sparks 10 clubbers and 3 leaders,
    // T&T 2 clubbers, Ravir 5 leaders; absent rows and week 6 do not count.
    Present("2026-2027", "Sparks", "Clubber", 10, 5);
    Present("2026-2027", "Sparks", "Leader", 3, 5);
    Present("2026-2027", "T&T", "Clubber", 2, 5);
    Present("2026-2027", "Ravir", "Leader", 5, 5);
    Present("2026-2027", "Sparks", "Clubber", 4, 5, 0);
    Present("2026-2027", "T&T", "Clubber", 3, 6, 1, 6);
  }

  void Club(const std::string& aYear, const std::string& aClub) {
    Exec("insert into Gen_Club_Name (Club_Year, Club_Name, Base_Club, Club_Status) values ('" + aYear + "', " +
         QuotedSqlText(aClub) + ", " + QuotedSqlText(aClub) + ", 'Active')");
  }
  void ClubDate(const std::string& aYear, const std::string& aClub, TDateTime aDate, int aWeek, int aClubbers,
                int aLeaders, int aVisitors) {
    Exec("insert into Club_Session (Club_Year, Club_Name, Session_Date, Week_Number, IsClubDate, Clubbers, Leaders, "
         "Visitors) values ('" + aYear + "', " + QuotedSqlText(aClub) + ", '" +
         FormatDateTime("yyyy-mm-dd", aDate, DefaultFormatSettings()) + "', " + std::to_string(aWeek) + ", True, " +
         std::to_string(aClubbers) + ", " + std::to_string(aLeaders) + ", " + std::to_string(aVisitors) + ")");
  }
  // aRows session rows of the club spread over weeks aFirstWeek to aWeeks.
  void Present(const std::string& aYear, const std::string& aClub, const std::string& aType, int aRows, int aWeeks,
               int aAttend = 1, int aFirstWeek = 1) {
    for (int i = 0; i < aRows; ++i) {
      const int week = aFirstWeek + i % (aWeeks - aFirstWeek + 1);
      Exec("insert into Person_Session (Person_ID, Session_ID, Club_Year, Week_Number, Club_Name, Member_Type, "
           "Person_Status, Attend) values (" + std::to_string(++next_) + ", 1, '" + aYear + "', " +
           std::to_string(week) + ", " + QuotedSqlText(aClub) + ", '" + aType + "', 'Active', " +
           std::to_string(aAttend) + ")");
    }
  }

  TReportAttendance* Open() {
    auto* w = MakeForm<TReportAttendance>(Application, std::string("Clubber"), std::vector<std::string>{});
    w->Show();
    return w;
  }
  void Close(TReportAttendance* w) {
    ui().Click(w->btnClose);
    ui().Pump();
  }
  TAttendancePrinted Run(TReportAttendance* w) {
    w->PrepareReport();
    TReportRunOptions options;
    options.PrintDateTime = EncodeDate(2026, 11, 16);
    return TAttendancePrinted{RunReport(w->GetReportToPrint(), options)};
  }
  TChartModel Chart(TReportAttendance* w) {
    TReportLayout layout = w->GetReportToPrint();
    return *ReportChartModel(*layout.FindItem("ppTeeChart1"));
  }
  int next_ = 970000;
};

TEST(AttendanceAverages, TenthsRoundToTheEvenNeighbourAndWholeNumbersToo) {
  struct Case {
    int rows, weeks, tenths, whole;
    const char* text;
  } cases[] = {{2, 5, 4, 0, "0.4"}, {3, 2, 15, 2, "1.5"}, {1, 2, 5, 0, "0.5"}, {5, 2, 25, 2, "2.5"},
               {1, 40, 0, 0, "0"},  {3, 40, 1, 0, "0.1"}, {33, 40, 8, 1, "0.8"}, {1, 20, 0, 0, "0"},  {10, 5, 20, 2, "2"},
               {7, 0, 0, 0, "0"}};
  for (const Case& c : cases) {
    const int32_t tenths = AttendanceTenths(c.rows, c.weeks);
    EXPECT_EQ(tenths, c.tenths) << c.rows << "/" << c.weeks;
    EXPECT_EQ(TenthsToWhole(tenths), c.whole) << c.rows << "/" << c.weeks;
    EXPECT_EQ(TenthsText(tenths), c.text) << c.rows << "/" << c.weeks;
  }
}

TEST_F(AttendanceReportTest, AllClubsListTheDatesUpToTheClubDateByWeekWithSumsAndTheAverages) {
  EXPECT_TRUE(TFormManager::ReportClassRegistered("TReportAttendance"));
  TReportAttendance* w = Open();
  EXPECT_EQ(w->cxComboBoxClubYear->Text(), "2026-2027");
  const TAttendancePrinted printed = Run(w);
  EXPECT_TRUE(printed.Anywhere("Attendance Report"));
  EXPECT_TRUE(printed.Anywhere("Club Year 2026-2027 through Week 5  (11/15/2026)"));
  EXPECT_TRUE(printed.Anywhere("Average Attendance through Week 5"));
  // 12 clubbers and 8 leaders a week over the clubs; Ravir closes the
  // leaders; T&T's 0.4 clubbers print as 0 and leave it out.
  EXPECT_TRUE(printed.Anywhere("Clubbers: 2.4    Sparks 2"));
  EXPECT_TRUE(printed.Anywhere("Leaders:   1.6    Sparks 1     Ravir 1"));
  // The week groups: a line per club, then the sums (week 1: 11 + 5 + 0).
  const std::vector<std::string> clubbers = printed.Column("Clubbers*");
  ASSERT_GE(clubbers.size(), 4u);
  EXPECT_EQ(std::vector<std::string>(clubbers.begin(), clubbers.begin() + 4),
            (std::vector<std::string>{"0", "11", "5", "16"}));
  EXPECT_TRUE(printed.Anywhere("10/18/2026"));
  EXPECT_TRUE(printed.Anywhere("11/15/2026"));
  EXPECT_FALSE(printed.Anywhere("11/22/2026"));
  EXPECT_TRUE(w->GetReportToPrint().FindItem("ppSubReportAllClubs")->Visible);
  EXPECT_FALSE(w->GetReportToPrint().FindItem("ppSubReportSingleClub")->Visible);
  Close(w);
}

TEST_F(AttendanceReportTest, OneClubPrintsItsDatesAndItsOwnAverages) {
  TReportAttendance* w = Open();
  w->clubNameCheckComboBox->CheckOnly({"T&T"});
  const TAttendancePrinted printed = Run(w);
  EXPECT_TRUE(w->GetReportToPrint().FindItem("ppSubReportSingleClub")->Visible);
  EXPECT_FALSE(w->GetReportToPrint().FindItem("ppSubReportAllClubs")->Visible);
  EXPECT_EQ(printed.Column("Clubbers*"), (std::vector<std::string>{"5", "5", "5", "5", "5"}));
  // The overall line keeps the tenth the per-club list rounds away.
  EXPECT_TRUE(printed.Anywhere("Clubbers: 0.4    "));
  // Two checked clubs print by week again.
  w->clubNameCheckComboBox->CheckOnly({"Sparks", "T&T"});
  Run(w);
  EXPECT_TRUE(w->GetReportToPrint().FindItem("ppSubReportAllClubs")->Visible);
  Close(w);
}

TEST_F(AttendanceReportTest, TheChartHoldsAPointPerWeekInTheChosenStyleLegendAndView) {
  TReportAttendance* w = Open();
  EXPECT_TRUE(w->cxRadioButton2D->Checked());
  Run(w);
  TChartModel chart = Chart(w);
  ASSERT_EQ(chart.Series.size(), 2u);
  EXPECT_EQ(chart.Title, "Club Attendance*");
  EXPECT_EQ(chart.Foot, "Weeks");
  EXPECT_EQ(chart.LeftAxisTitle, "Present");
  EXPECT_EQ(chart.Series[0].Title, "Clubbers");
  EXPECT_EQ(chart.Series[0].Color, clBlue);
  EXPECT_EQ(chart.Series[1].Title, "Leaders");
  EXPECT_EQ(chart.Series[1].Color, clRed);
  EXPECT_EQ(chart.Series[0].Kind, TSeriesKind::Line);
  ASSERT_EQ(chart.Series[0].Points.size(), 5u);
  EXPECT_EQ(chart.Series[0].Points[0].Label, "1");
  EXPECT_EQ(chart.Series[0].Points[0].Value, 16);
  EXPECT_EQ(chart.Series[0].Points[4].Value, 20);
  EXPECT_EQ(chart.Series[1].Points[0].Value, 7);
  EXPECT_TRUE(chart.LegendVisible);
  EXPECT_EQ(chart.LegendAlignment, TLegendAlignment::laBottom);
  EXPECT_FALSE(chart.Series[0].MarksVisible);

  ui().Select(w->cxComboBoxChartStyle, "Bar Chart");
  ui().Select(w->cxComboBoxLegendPosition, "<no legend>");
  ui().Click(w->cxRadioButton3D);
  ui().Click(w->cxCheckBoxValues);
  Run(w);
  chart = Chart(w);
  EXPECT_EQ(chart.Series[0].Kind, TSeriesKind::Bar);
  EXPECT_EQ(chart.Series[1].Kind, TSeriesKind::Bar);
  EXPECT_FALSE(chart.LegendVisible);
  EXPECT_TRUE(chart.View3D);
  EXPECT_TRUE(chart.Series[1].MarksVisible);
  // A second run has its own points, not twice as many.
  EXPECT_EQ(chart.Series[0].Points.size(), 5u);
  Close(w);
}

TEST_F(AttendanceReportTest, ThreeDFollowsTheHomePageChartAndASavedChoiceOverIt) {
  Exec("update Option set Chart1_View3D = True");
  TReportAttendance* w = Open();
  EXPECT_TRUE(w->cxRadioButton3D->Checked());
  ui().Click(w->cxRadioButton2D);
  Close(w);
  w = Open();
  EXPECT_TRUE(w->cxRadioButton2D->Checked());
  EXPECT_FALSE(w->cxRadioButton3D->Checked());
  Close(w);
}

TEST_F(AttendanceReportTest, APastYearListsAllItsDatesAndDividesByItsWeeks) {
  for (int w = 1; w <= 30; ++w) ClubDate("2025-2026", "Sparks", EncodeDate(2025, 9, 3) + 7 * (w - 1), w, 3, 1, 0);
  Present("2025-2026", "Sparks", "Clubber", 45, 30);
  TReportAttendance* w = Open();
  ui().Select(w->cxComboBoxClubYear, "2025-2026");
  const TAttendancePrinted printed = Run(w);
  EXPECT_EQ(w->AverageWeeks(), 30);
  EXPECT_TRUE(printed.Anywhere("Club Year 2025-2026"));
  EXPECT_TRUE(printed.Anywhere("Average Attendance "));
  EXPECT_TRUE(printed.Anywhere("Clubbers: 1.5    Sparks 2"));
  EXPECT_TRUE(printed.Anywhere("9/3/2025"));
  EXPECT_TRUE(printed.Anywhere("3/25/2026"));
  Close(w);
}

TEST_F(AttendanceReportTest, WeekZeroAveragesNothingAndNoDateUpToTheClubDateIsTold) {
  SetCurrentWeekNumber(0);
  TReportAttendance* w = Open();
  TAttendancePrinted printed = Run(w);
  EXPECT_TRUE(printed.Anywhere("Clubbers: 0    "));
  EXPECT_TRUE(printed.Anywhere("Leaders:   0    "));
  SetCurrentClubDate(EncodeDate(2026, 10, 4));
  ui().Expect(Box::Information("No records match the selection criteria."));
  ui().Click(w->btnPreview);
  EXPECT_TRUE(devices_->Jobs.empty());
  Close(w);
}

}  // namespace
}  // namespace kstest::foundation
