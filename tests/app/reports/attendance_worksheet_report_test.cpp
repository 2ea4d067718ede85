// The attendance and dues worksheet: the member blocks by the included
// data, a date column per club date with each weekly row under its own
// date, excused absences, the groups, and the print buttons, over club
// dates and session rows of the test's own (weeks 1 to 6 up to 11/15/2026).
#include <gtest/gtest.h>

#include <algorithm>

#include "app/foundation/shared_routines_lists.h"
#include "app/main/main_routines.h"
#include "app/reports/attendance_worksheet_report.h"
#include "platform/runtime/datetime.h"
#include "tests/app/reports/report_fixture.h"

namespace kstest::foundation {
namespace {

class AttendanceWorksheetTest : public ReportTest {
 protected:
  void SetUp() override {
    ReportTest::SetUp();
    RegisterReportWindows();
    Exec("delete from Report_Mod where ReportID = 100");
    Exec("delete from Club_Session where Club_Year = '2026-2027'");
    Exec("delete from Person_Session where Club_Year = '2026-2027'");
    Exec("delete from Gen_Club_Name where Club_Year = '2026-2027'");
    for (const char* club : {"Sparks", "T&T"}) {
      Exec("insert into Gen_Club_Name (Club_Year, Club_Name, Base_Club, Club_Status) values ('2026-2027', " +
           QuotedSqlText(club) + ", " + QuotedSqlText(club) + ", 'Active')");
      for (int w = 1; w <= 6; ++w)
        Exec("insert into Club_Session (Club_Year, Club_Name, Session_Date, Week_Number, IsClubDate) values "
             "('2026-2027', " + QuotedSqlText(club) + ", '" + Iso(Week(w)) + "', " + std::to_string(w) + ", True)");
    }
    SetClubDate(Week(6));
  }
  static TDateTime Week(int aWeek) { return EncodeDate(2026, 10, 4) + 7 * aWeek; }
  static std::string Iso(TDateTime aDate) { return FormatDateTime("yyyy-mm-dd", aDate, DefaultFormatSettings()); }

  // A member of the club with weekly rows from aFirstWeek to week 6.
  void Person(int32_t aID, const std::string& aFirst, const std::string& aLast, const std::string& aClub,
              int aFirstWeek = 1, const std::string& aGrade = "3") {
    Exec("insert into Person (Person_ID, Household_ID, First_Name, Last_Name, Preferred_Name, Mailing_Name, Filing_Name, "
         "Member_Type, Status, Grade, Registration_Current) values (" + std::to_string(aID) + ", " +
         std::to_string(Household) + ", '" + aFirst + "', '" + aLast + "', '" + aFirst + "', '" + aFirst + " " + aLast +
         "', '" + aLast + ", " + aFirst + "', 'Clubber', 'Active', '" + aGrade + "', 'Yes')");
    for (int w = aFirstWeek; w <= 6; ++w)
      Exec("insert into Person_Session (Person_ID, Session_ID, Club_Year, Session_Date, Week_Number, Club_Name, "
           "Team_Name, Team_Color, Member_Type, Person_Status, Attend, Attend_Excused, SS_Attend, SS_Attend_Excused) "
           "values (" + std::to_string(aID) + ", " + std::to_string(++session_) + ", '2026-2027', '" + Iso(Week(w)) +
           "', " + std::to_string(w) + ", " + QuotedSqlText(aClub) + ", 'Eagles', 'Red', 'Clubber', 'Active', 0, 0, 0, 0)");
  }
  void Mark(int32_t aID, int aWeek, const std::string& aSet) {
    Exec("update Person_Session set " + aSet + " where Person_ID = " + std::to_string(aID) + " and Session_Date = '" +
         Iso(Week(aWeek)) + "'");
  }

  TReportAttendanceWorksheet* Open() {
    auto* w = MakeForm<TReportAttendanceWorksheet>(Application, std::string("Clubber"), std::vector<std::string>{});
    w->Show();
    return w;
  }
  void Close(TReportAttendanceWorksheet* w) {
    ui().Click(w->btnClose);
    ui().Pump();
  }
  TPageModel Run(TReportAttendanceWorksheet* w) {
    w->PrepareReport();
    TReportRunOptions options;
    options.PrintDateTime = EncodeDate(2026, 11, 16);
    return RunReport(w->GetReportToPrint(), options);
  }
  static const TPageItem* Text(const TPage& aPage, const std::string& aText) {
    for (const TPageItem& i : aPage.Items)
      if (i.Kind == TPageItemKind::Text && i.Text == aText) return &i;
    return nullptr;
  }
  static bool Anywhere(const TPageModel& aModel, const std::string& aText) {
    for (const TPage& p : aModel.Pages)
      if (Text(p, aText) != nullptr) return true;
    return false;
  }
  // The boxes on the block of the member's name, left to right: ' ' empty,
  // 'v' ticked, 'x' crossed (drawn as the printed page draws them).
  static std::string Boxes(const TPageModel& aModel, const std::string& aName, bool aChurch = false) {
    const TPage& page = aModel.Pages[0];
    const TPageItem* name = Text(page, aName);
    if (name == nullptr) return "?";
    const TUnits top = name->Box.Top + (aChurch ? Inches(0.2) : 0);
    std::vector<std::pair<TUnits, char>> boxes;
    for (const TPageItem& b : page.Items) {
      if (b.Kind != TPageItemKind::Rectangle || std::abs(b.Box.Top - top) >= Inches(0.03) ||
          b.Box.Right - b.Box.Left >= Inches(0.2))
        continue;
      // Its marks: a cross starts in the top corner, a tick half-way down.
      char mark = ' ';
      for (const TPageItem& l : page.Items)
        if (l.Kind == TPageItemKind::Line && l.Box.Left > b.Box.Left && l.Box.Left < b.Box.Right &&
            l.Box.Top > b.Box.Top && l.Box.Top < b.Box.Bottom) {
          mark = l.Box.Top - b.Box.Top < (b.Box.Bottom - b.Box.Top) / 3 ? 'x' : 'v';
          break;
        }
      boxes.push_back({b.Box.Left, mark});
    }
    std::sort(boxes.begin(), boxes.end());
    std::string s;
    for (auto& b : boxes) s += b.second;
    return s;
  }
  int session_ = 870000;
};

TEST_F(AttendanceWorksheetTest, TheBlockGrowsWithTheIncludedDataAndDuesAloneHasNoBoxes) {
  EXPECT_TRUE(TFormManager::ReportClassRegistered("TReportAttendanceWorksheet"));
  Person(8201, "Lily", "Adams", "Sparks");
  Exec("insert into Fee (Person_ID, Fee_Description, Club_Year, Amount, Balance_Due, For_Dues) values (8201, 'Dues', '2026-2027', 35, 35, True)");
  struct Case {
    bool club, church, dues;
    double height;
  } cases[] = {{true, false, false, 0.26}, {true, true, false, 0.48}, {true, true, true, 0.66}, {false, false, true, 0.22},
               {false, true, true, 0.44}};
  TReportAttendanceWorksheet* w = Open();
  for (const Case& c : cases) {
    ui().Check(w->cxCheckBoxClubAttend, c.club);
    ui().Check(w->cxCheckBoxChurchAttend, c.church);
    ui().Check(w->cxCheckBoxDues, c.dues);
    const TPageModel model = Run(w);
    EXPECT_EQ(w->Layout().Detail.Height, Inches(c.height)) << c.club << c.church << c.dues;
    EXPECT_EQ(Anywhere(model, "Club"), c.club);
    EXPECT_EQ(Anywhere(model, "Church"), c.church);
    EXPECT_EQ(Anywhere(model, Main().GetStringTextSummaryOfDues(8201, "2026-2027")), c.dues);
    EXPECT_EQ(Anywhere(model, "Amount Paid This Week: $______"), c.dues);
    EXPECT_EQ(Boxes(model, "Adams, Lily").size(), c.club ? 6u : c.church ? 6u : 0u);
  }
  EXPECT_EQ(Main().GetStringTextSummaryOfDues(8201, "2026-2027").rfind("Dues: Total $35.00   Paid ", 0), 0u);
  Close(w);
}

TEST_F(AttendanceWorksheetTest, EachWeeklyRowFillsTheColumnOfItsOwnDateAndExcusedAbsencesAreCrossed) {
  Person(8201, "Lily", "Adams", "Sparks");
  Person(8202, "Noah", "Brown", "Sparks", 5);
  Mark(8201, 1, "Attend = 1");
  Mark(8201, 2, "Attend_Excused = 1");
  Mark(8201, 3, "Attend = 1, SS_Attend = 1");
  Mark(8201, 4, "SS_Attend_Excused = 1");
  Mark(8202, 5, "Attend = 1");
  TReportAttendanceWorksheet* w = Open();
  ui().Check(w->cxCheckBoxChurchAttend, true);
  const TPageModel model = Run(w);
  // The date columns, turned, from 1.5 in by 0.175 in.
  for (int i = 0; i < 6; ++i) {
    const TPageItem* label = Text(model.Pages[0], FormatDateTime("m/d", Week(i + 1), DefaultFormatSettings()));
    ASSERT_NE(label, nullptr) << i;
    EXPECT_EQ(label->Angle, 90);
    EXPECT_EQ(label->Box.Left, Millimetres(6.35) + Inches(1.5 + 0.175 * i));
  }
  EXPECT_EQ(Boxes(model, "Adams, Lily"), "vxv   ");
  EXPECT_EQ(Boxes(model, "Adams, Lily", true), "  vx  ");
  // Joined in week 5: his mark stands under week 5, the boxes before it are empty.
  EXPECT_EQ(Boxes(model, "Brown, Noah"), "    v ");
  // The footer's legend shows the crossed box too.
  EXPECT_TRUE(Anywhere(model, "excused absence"));
  // A second run has one set of date columns.
  const TPageModel again = Run(w);
  int labels = 0;
  for (const TPageItem& i : again.Pages[0].Items) labels += i.Kind == TPageItemKind::Text && i.Angle == 90;
  EXPECT_EQ(labels, 6);
  EXPECT_EQ(Boxes(again, "Adams, Lily"), "vxv   ");
  Close(w);
}

TEST_F(AttendanceWorksheetTest, GroupingsBreakPagesWithTheirCaptions) {
  Person(8201, "Lily", "Adams", "Sparks", 1, "3");
  Person(8202, "Noah", "Brown", "T&T", 1, "");
  Exec("update Person set Registration_Current = 'No' where Person_ID = 8202");
  struct Case {
    const char* groupBy;
    std::vector<std::string> captions;  // a page each
  } cases[] = {{"<none>", {"(All Clubs)"}},
               {"Club Name", {"Sparks", "T&T"}},
               {"Grade", {"<grade unknown>", "Grade 3"}},
               {"Club Name and Team Color", {"Red Team", "Red Team"}},
               {"Leader", {"<no leader assigned>"}}};
  TReportAttendanceWorksheet* w = Open();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.groupBy);
    ui().Select(w->cxRadioGroupGroupBy, c.groupBy);
    const TPageModel model = Run(w);
    ASSERT_EQ(model.Pages.size(), c.captions.size());
    for (size_t p = 0; p < c.captions.size(); ++p) EXPECT_NE(Text(model.Pages[p], c.captions[p]), nullptr) << p;
  }
  const TPageModel model = Run(w);
  EXPECT_TRUE(Anywhere(model, "Attendance  Worksheet"));
  EXPECT_TRUE(Anywhere(model, "Club Year: 2026-2027"));
  EXPECT_TRUE(Anywhere(model, "Current Club Date: 11/15/2026"));
  EXPECT_TRUE(Anywhere(model, "Brown, Noah ~"));
  Close(w);
}

TEST_F(AttendanceWorksheetTest, WithoutIncludedDataPrintAndPreviewAreDisabled) {
  Person(8201, "Lily", "Adams", "Sparks");
  TReportAttendanceWorksheet* w = Open();
  EXPECT_TRUE(w->btnPrint->Enabled());
  ui().Check(w->cxCheckBoxClubAttend, false);
  EXPECT_FALSE(w->btnPrint->Enabled());
  EXPECT_FALSE(w->btnPreview->Enabled());
  ui().Check(w->cxCheckBoxDues, true);
  EXPECT_TRUE(w->btnPreview->Enabled());
  Close(w);
}

}  // namespace
}  // namespace kstest::foundation
