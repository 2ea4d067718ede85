// The achievement report: the three types over the session rows of members
// of the test's own (code "ACH"), their sums against sums the test
// computes, the titles, the team note and the criteria's interplay.
#include <gtest/gtest.h>

#include <map>

#include "app/reports/achievement_report.h"
#include "platform/runtime/datetime.h"
#include "tests/app/reports/printed_lines.h"
#include "tests/app/reports/report_fixture.h"

namespace kstest::foundation {
namespace {

constexpr const char* kMembers = "(9501, 9502, 9503, 9504)";
constexpr const char* kRange = "Session_Date >= '2026-09-13' and Session_Date <= '2026-09-23'";

class AchievementTest : public ReportTest {
 protected:
  void SetUp() override {
    ReportTest::SetUp();
    RegisterReportWindows();
    Exec("delete from Report_Mod where ReportID = 116");
    // T&T meets on Wednesdays, Trek on Sundays; Leo is in both.
    Person(9501, "Lily", "Adams", "T&T", "3", "Red", "T&T Red");
    Person(9502, "Noah", "Baker", "T&T", "4", "None", "");
    Person(9503, "Ava", "Cole", "Trek", "7", "Silver", "Silver");
    Person(9504, "Leo", "Dunn", "T&T", "3", "Red", "T&T Red");
    Exec("insert into Role (Person_ID, Club_Year, Club_Name, Role_Name, Team_Color, IsPrimary) values "
         "(9504, '2026-2027', 'Trek', 'Clubber', 'Gold', False)");
    Main().CreateSessionPointRecords(9504, "Trek", "Clubber", false);
    Exec("update Person_Session set Team_Color = 'Gold', Team_Name = 'Gold' where Person_ID = 9504 and Club_Name = 'Trek'");
    // Figures that differ per member and week; Noah and Ava tie on points.
    Exec("update Person_Session set Req_Section_Num = Week_Number, Req_Section_Points = 50 * Week_Number, "
         "Extra_Section_Num = 1, Extra_Section_Points = 25, Sections = Week_Number + 1, "
         "Points = 100 + Person_ID - 9500 where Person_ID in " + std::string(kMembers));
    Exec("update Person_Session set Points = 150 where Person_ID in (9502, 9503)");
  }
  void Person(int32_t aID, const std::string& aPreferred, const std::string& aLast, const std::string& aClub,
              const std::string& aGrade, const std::string& aColor, const std::string& aTeam) {
    Member(aID, aPreferred, aClub);
    const std::string id = std::to_string(aID);
    Exec("update Person set Last_Name = '" + aLast + "', Grade = '" + aGrade + "', Code = 'ACH' where Person_ID = " + id);
    Exec("update Role set Team_Color = '" + aColor + "', Team_Name = '" + aTeam + "' where Person_ID = " + id);
    Sessions(aID, aClub);
    Exec("update Person_Session set Team_Color = '" + aColor + "', Team_Name = '" + aTeam + "' where Person_ID = " + id);
  }
  TReportAchievement* Open() {
    auto* w = MakeForm<TReportAchievement>(Application, "Clubber", std::vector<std::string>{});
    w->Show();
    ui().Retype(w->memberCodeText, "ACH");
    ui().Select(w->cxComboBoxToDate, "9/23/2026");
    ui().Select(w->cxComboBoxFromDate, "9/13/2026");
    return w;
  }
  void Close(TReportAchievement* w) {
    ui().Click(w->btnClose);
    ui().Pump();
  }
  std::vector<std::string> Run(TReportAchievement* w) {
    w->PrepareReport();
    TReportRunOptions options;
    options.PrintDateTime = EncodeDate(2026, 11, 12);
    return ReportLines(RunReport(w->GetReportToPrint(), options));
  }
  // The lines that end in a figure.
  static std::vector<std::string> Figures(const std::vector<std::string>& aLines) {
    std::vector<std::string> out;
    for (const std::string& l : aLines) {
      const size_t bar = l.rfind(" | ");
      if (bar == std::string::npos) continue;
      const std::string last = l.substr(bar + 3);
      if (!last.empty() && last.find_first_not_of("0123456789") == std::string::npos) out.push_back(l);
    }
    return out;
  }
  // " | " and the six sums of the rows of a condition, in print order.
  std::string Sums(const std::string& aWhere) {
    return " | " + Bars(Rows("select Sum(Req_Section_Num), Sum(Req_Section_Points), Sum(Extra_Section_Num), "
                        "Sum(Extra_Section_Points), Sum(Sections), Sum(Points) from Person_Session where Person_ID in " +
                        std::string(kMembers) + " and " + kRange + (aWhere.empty() ? "" : " and " + aWhere)));
  }
  static std::string Bars(std::string aRow) {
    for (size_t at = aRow.find(','); at != std::string::npos; at = aRow.find(',', at)) aRow.replace(at, 1, " | ");
    return aRow;
  }
};

TEST_F(AchievementTest, MembersByDateAndClubWithEveryFooterSummed) {
  TReportAchievement* w = Open();
  EXPECT_EQ(w->Caption(), "Report:  Achievement Report");
  const std::vector<std::string> lines = Run(w);
  EXPECT_EQ(lines[0].rfind("Achievement Report: 9/13/2026 - 9/23/2026", 0), 0u) << lines[0];
  // What the test expects: each row, then the club's and the date's totals.
  std::vector<std::string> expected;
  ksdb::TKSDBQuery q(nullptr);
  q.SetDatabaseName(RavirDatabaseName);
  q.SetSQL("select PS.Session_Date, PS.Club_Name, P.Last_Name, P.Preferred_Name, PS.Req_Section_Num, "
           "PS.Req_Section_Points, PS.Extra_Section_Num, PS.Extra_Section_Points, PS.Sections, PS.Points "
           "from Person_Session PS, Person P where PS.Person_ID = P.Person_ID and PS.Person_ID in " +
           std::string(kMembers) + " and " + kRange + " order by Session_Date, Club_Name, Last_Name");
  q.Open();
  std::string date, club;
  const auto iso = [](TDateTime d) { return "'" + FormatDateTime("yyyy-mm-dd", d, DefaultFormatSettings()) + "'"; };
  for (; !q.Eof(); q.Next()) {
    const TDateTime d = q.FieldByName("Session_Date")->AsDateTime();
    const std::string c = q.FieldByName("Club_Name")->AsString();
    if (!club.empty() && (c != club || DateToStr(d) != date)) {
      expected.push_back(club + " Totals:" + Sums("Session_Date = " + iso(StrToDate(date)) + " and Club_Name = '" + club + "'"));
      if (DateToStr(d) != date) expected.push_back("Club Date Totals:" + Sums("Session_Date = " + iso(StrToDate(date))));
    }
    date = DateToStr(d);
    club = c;
    std::string row = q.FieldByName("Last_Name")->AsString() + ", " + q.FieldByName("Preferred_Name")->AsString();
    for (const char* f : {"Req_Section_Num", "Req_Section_Points", "Extra_Section_Num", "Extra_Section_Points",
                          "Sections", "Points"})
      row += " | " + q.FieldByName(f)->AsString();
    expected.push_back(row);
  }
  q.Close();
  expected.push_back(club + " Totals:" + Sums("Session_Date = " + iso(StrToDate(date)) + " and Club_Name = '" + club + "'"));
  expected.push_back("Club Date Totals:" + Sums("Session_Date = " + iso(StrToDate(date))));
  expected.push_back("Grand Totals:" + Sums(""));
  // Two T&T dates of three members, two Trek dates of two; a club's and a
  // date's totals for each date; the grand totals.
  ASSERT_EQ(expected.size(), 2u * 3 + 2 * 2 + 4 * 2 + 1);
  EXPECT_EQ(Figures(lines), expected);
  // Leo under each of his clubs.
  EXPECT_TRUE(HasLine(lines, "Trek"));
  Close(w);
}

TEST_F(AchievementTest, TypeTwoListsEachMemberOnceByPointsAndTypeThreeOnlyTotals) {
  TReportAchievement* w = Open();
  ui().Select(w->cxRadioGroupReportType, w->cxRadioGroupReportType->Items[1]);
  EXPECT_FALSE(w->cxRadioGroupGroupBy->Enabled());
  EXPECT_TRUE(w->cxRadioGroupSortBy->Enabled());
  ui().Select(w->cxRadioGroupSortBy, "Points Earned (high to low)");
  std::vector<std::string> lines = Run(w);
  // Each member once with his sums over both clubs; Noah and Ava tie on
  // points, and go by last name.
  std::vector<std::string> expected;
  for (const char* member : {"9504", "9502", "9503", "9501"}) {
    const std::string name = Rows("select Last_Name || ', ' || Preferred_Name from Person where Person_ID = " +
                                  std::string(member));
    expected.push_back(name + (Sums(std::string("Person_ID = ") + member)));
  }
  expected.push_back("Grand Totals:" + (Sums("")));
  EXPECT_EQ(Figures(lines), expected);
  EXPECT_TRUE(HasLine(lines, "Summary"));

  ui().Select(w->cxRadioGroupReportType, w->cxRadioGroupReportType->Items[2]);
  EXPECT_TRUE(w->cxRadioGroupGroupBy->Enabled());
  EXPECT_FALSE(w->cxRadioGroupSortBy->Enabled());
  EXPECT_FALSE(w->applyShadingCheckBox->Enabled());
  lines = Run(w);
  for (const std::string& l : Figures(lines)) EXPECT_EQ(l.find(", "), std::string::npos) << "a member line: " << l;
  EXPECT_TRUE(HasLine(lines, "9/13/2026"));
  EXPECT_FALSE(HasLine(lines, "Trek")) << "no club header";
  EXPECT_EQ(Figures(lines).size(), 4u * 2 + 1);
  EXPECT_EQ(Figures(lines).back(), "Grand Totals:" + (Sums("")));
  Close(w);
}

TEST_F(AchievementTest, TeamGroupsNameMissingColoursAndTeamsAndTheNoteWarnsOverSeveralDates) {
  TReportAchievement* w = Open();
  EXPECT_EQ(w->cxLabelMessage->Caption(), "");
  ui().Select(w->cxRadioGroupGroupBy, "Date, Club Name, Team Color");
  EXPECT_NE(w->cxLabelMessage->Caption().find("Team Names and Team Colors may change"), std::string::npos);
  std::vector<std::string> lines = Run(w);
  EXPECT_TRUE(HasLine(lines, "<no team color>"));
  EXPECT_TRUE(HasLine(lines, "<no team color> Team Totals:" + (Sums("Person_ID = 9502 and Session_Date = '2026-09-16'"))));
  ui().Select(w->cxRadioGroupGroupBy, "Date, Club Name, Team Name");
  lines = Run(w);
  EXPECT_TRUE(HasLine(lines, "<no team name>"));
  EXPECT_TRUE(HasLine(lines, "T&T Red Totals:" + (Sums("Person_ID in (9501, 9504) and Session_Date = '2026-09-16'"))));
  ui().Select(w->cxRadioGroupGroupBy, "Date, Club Name, Grade");
  EXPECT_EQ(w->cxLabelMessage->Caption(), "");
  EXPECT_TRUE(HasLine(Run(w), "Grade 3 Totals:" + (Sums("Person_ID in (9501, 9504) and Session_Date = '2026-09-16'"))));
  // One date: one date in the title and no note.
  ui().Select(w->cxRadioGroupGroupBy, "Date, Club Name, Team Name");
  ui().Select(w->cxComboBoxFromDate, "9/16/2026");
  ui().Select(w->cxComboBoxToDate, "9/16/2026");
  EXPECT_EQ(w->cxLabelMessage->Caption(), "");
  EXPECT_EQ(Run(w)[0].rfind("Achievement Report: 9/16/2026 | ", 0), 0u);
  // A from date after the to date takes the to date along.
  ui().Select(w->cxComboBoxFromDate, "9/20/2026");
  EXPECT_EQ(w->cxComboBoxToDate->Text(), "9/20/2026");
  Close(w);
}

TEST_F(AchievementTest, AYearWithoutClubDatesCannotPrint) {
  SetCurrentClubYear("2027-2028");
  auto* w = MakeForm<TReportAchievement>(Application, "Clubber", std::vector<std::string>{});
  w->Show();
  EXPECT_EQ(w->cxComboBoxFromDate->Items.Count(), 0);
  EXPECT_FALSE(w->btnPrint->Enabled());
  EXPECT_FALSE(w->btnPreview->Enabled());
  Close(w);
}

}  // namespace
}  // namespace kstest::foundation
