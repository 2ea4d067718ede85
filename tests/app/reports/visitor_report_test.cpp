// The visitor report: the three report types over one set of visits, the
// groupings, the period of each mode and the typed dates.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "app/main/club_calendar_routines.h"
#include "app/reports/visitor_report.h"
#include "platform/runtime/datetime.h"
#include "tests/app/reports/report_fixture.h"

namespace kstest::foundation {
namespace {

class VisitorReportTest : public ReportTest {
 protected:
  void SetUp() override {
    ReportTest::SetUp();
    RegisterReportWindows();
    Exec("delete from Visitor");
    Exec("delete from Report_Mod where ReportID = 145");
    // Two bringing members, two visiting clubbers of grades 3 and 5.
    Member(9101, "Ann", "T&T");
    Member(9102, "Bob", "Sparks");
    Member(9201, "Cara", "T&T");
    Member(9202, "Dan", "T&T");
    Exec("update Person set Grade = '4' where Person_ID = 9101");
    Exec("update Person set Grade = '6' where Person_ID = 9102");
    Exec("update Person set Grade = '3', Status = 'Visitor' where Person_ID = 9201");
    Exec("update Person set Grade = '5', Status = 'Visitor' where Person_ID = 9202");
    // Cara came three times with Ann, Dan once with Bob; a guest whose
    // person row is gone once with Ann; one visit outside the range.
    Visit(9201, "Cara Tester", 9101, "Ann Tester", "2026-10-05", "T&T");
    Visit(9201, "Cara Tester", 9101, "Ann Tester", "2026-10-12", "T&T");
    Visit(9201, "Cara Tester", 9101, "Ann Tester", "2026-11-15", "T&T");
    Visit(9299, "Gone Guest", 9101, "Ann Tester", "2026-10-12", "T&T");
    Visit(9202, "Dan Tester", 9102, "Bob Tester", "2026-10-12", "Sparks");
    Visit(9202, "Dan Tester", 9102, "Bob Tester", "2026-12-06", "Sparks");
  }
  void Visit(int32_t aPerson, const std::string& aName, int32_t aBy, const std::string& aByName,
             const std::string& aDate, const std::string& aClub) {
    Exec("insert into Visitor (Person_ID, Visitor_Name, Brought_By_ID, Brought_By_Name, Date_Visited, Club_Visited, "
         "Club_Year) values (" + std::to_string(aPerson) + ", '" + aName + "', " + std::to_string(aBy) + ", '" +
         aByName + "', '" + aDate + "', '" + aClub + "', '2026-2027')");
  }

  TReportVisitorList* Open() {
    auto* w = MakeForm<TReportVisitorList>(Application, "Clubber", std::vector<std::string>{});
    w->Show();
    return w;
  }
  void Close(TReportVisitorList* w) {
    ui().Click(w->btnClose);
    ui().Pump();
  }
  void Range(TReportVisitorList* w, const std::string& aFrom, const std::string& aTo) {
    ui().Click(w->cxRadioButtonDateRange);
    ui().Retype(w->cxComboBoxFromDate, aFrom);
    ui().Retype(w->cxComboBoxToDate, aTo);
  }
  static std::vector<std::string> Run(TReportVisitorList* w) {
    w->PrepareReport();
    TReportRunOptions options;
    options.PrintDateTime = EncodeDate(2026, 11, 12);
    std::vector<std::string> out;
    for (const TPage& p : RunReport(w->GetReportToPrint(), options).Pages)
      for (const TPageItem& i : p.Items)
        if (i.Kind == TPageItemKind::Text) out.push_back(i.Text);
    return out;
  }
  static bool Has(const std::vector<std::string>& t, const std::string& s) {
    return std::find(t.begin(), t.end(), s) != t.end();
  }
  static int Times(const std::vector<std::string>& t, const std::string& s) {
    return static_cast<int>(std::count(t.begin(), t.end(), s));
  }
  static int At(const std::vector<std::string>& t, const std::string& s) {
    return static_cast<int>(std::find(t.begin(), t.end(), s) - t.begin());
  }
};

TEST_F(VisitorReportTest, TypeOneListsEachBringingMemberWithHisVisits) {
  auto* w = Open();
  EXPECT_EQ(w->cxComboBoxFromDate->Text(), "11/11/2026");
  Range(w, "10/5/2026", "11/15/2026");
  const std::vector<std::string> t = Run(w);
  EXPECT_TRUE(Has(t, "Clubbers who brought visitors from 10/5/2026 to 11/15/2026"));
  // Each member once, by last name then preferred name: Ann before Bob.
  EXPECT_EQ(Times(t, "Tester, Ann"), 1);
  EXPECT_EQ(Times(t, "Tester, Bob"), 1);
  EXPECT_LT(At(t, "Tester, Ann"), At(t, "Tester, Bob"));
  // Ann's visits: three of Cara (grade 3) and the deleted guest's typed name.
  EXPECT_EQ(Times(t, "Cara Tester"), 3);
  EXPECT_TRUE(Has(t, "Gone Guest"));
  EXPECT_TRUE(Has(t, "3"));
  EXPECT_TRUE(Has(t, "10/5/2026"));
  EXPECT_FALSE(Has(t, "12/6/2026"));
  EXPECT_EQ(Times(t, "Dan Tester"), 1);
  EXPECT_TRUE(Has(t, "Number of Members:"));
  EXPECT_TRUE(Has(t, "2"));
  EXPECT_TRUE(Has(t, "Number of Visitors: 5"));
  EXPECT_TRUE(Has(t, "Note: This Report Type 1 will include visitor names even if the visitor has been deleted."));
  EXPECT_TRUE(Has(t, "Sorted by Last Name, First Name "));
  EXPECT_EQ(w->RoleYear(), "2026-2027");
  // By first name.
  ui().Select(w->cxRadioGroupSortBy, "First Name");
  const std::vector<std::string> first = Run(w);
  EXPECT_TRUE(Has(first, "Ann Tester"));
  EXPECT_TRUE(Has(first, "Sorted by First Name, Last Name "));
  Close(w);
}

TEST_F(VisitorReportTest, TheGroupingsKeepTheirGroupsAndHeaders) {
  auto* w = Open();
  Range(w, "10/5/2026", "11/15/2026");
  struct Case {
    const char* GroupBy;
    std::vector<std::string> Groups;
    bool DateCaption;
    const char* NameCaption;
  };
  const Case cases[] = {
      {"<none>", {"NoGroup", "Brought_By_ID"}, false, "Member Name"},
      {"Date", {"Date_Visited", "Brought_By_ID"}, true, "Member Name"},
      {"Club Name", {"Club_Name", "Brought_By_ID"}, false, "Club and Member Name"},
      {"Date, Club Name", {"Date_Visited", "Club_Name", "Brought_By_ID"}, true, "Club and Member Name"},
      {"Date, Club Name, Team Color", {"Date_Visited", "Club_Name", "Team_Color", "Brought_By_ID"}, true,
       "Club and Member Name"},
      {"Date, Club Name, Team Name", {"Date_Visited", "Club_Name", "Team_Name", "Brought_By_ID"}, true,
       "Club and Member Name"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.GroupBy);
    ui().Select(w->cxRadioGroupGroupBy, c.GroupBy);
    const std::vector<std::string> t = Run(w);
    std::vector<std::string> groups;
    for (const TReportGroup& g : w->Layout().Groups) groups.push_back(g.Name);
    EXPECT_EQ(groups, c.Groups);
    EXPECT_EQ(Has(t, "Grouped by " + std::string(c.GroupBy)), std::string(c.GroupBy) != "<none>");
    EXPECT_EQ(Has(t, "Date"), c.DateCaption);
    EXPECT_TRUE(Has(t, c.NameCaption));
    EXPECT_EQ(Has(t, "Team Color:"), std::string(c.GroupBy) == "Date, Club Name, Team Color");
  }
  // Type 2 and back: each print has its own groups.
  ui().Select(w->cxRadioGroupGroupBy, "Club Name");
  for (int round = 0; round < 2; ++round) {
    ui().Select(w->cxRadioGroupReportType, w->cxRadioGroupReportType->Items[1]);
    Run(w);
    EXPECT_EQ(w->Layout().Groups.size(), 2u);
    EXPECT_EQ(w->Layout().Groups.front().Name, "NoGroup");
    ui().Select(w->cxRadioGroupReportType, w->cxRadioGroupReportType->Items[0]);
    ui().Select(w->cxRadioGroupGroupBy, "Date, Club Name");
    Run(w);
    EXPECT_EQ(w->Layout().Groups.size(), 3u);
  }
  Close(w);
}

TEST_F(VisitorReportTest, TypeTwoListsEachVisitorWithWhoBroughtHim) {
  // A visitor without a role of the year is left out.
  Member(9203, "Eve", "T&T");
  Exec("delete from Role where Person_ID = 9203");
  Visit(9203, "Eve Tester", 9101, "Ann Tester", "2026-10-05", "T&T");
  auto* w = Open();
  Range(w, "10/5/2026", "11/15/2026");
  ui().Select(w->cxRadioGroupGroupBy, "Date");
  ui().Select(w->cxRadioGroupReportType, w->cxRadioGroupReportType->Items[1]);
  EXPECT_EQ(w->cxRadioGroupGroupBy->ItemIndex(), 0);
  EXPECT_FALSE(w->cxRadioGroupGroupBy->Enabled());
  EXPECT_EQ(w->cxLabel1->Caption(), "The Visiting Member's");
  const std::vector<std::string> t = Run(w);
  EXPECT_TRUE(Has(t, "Visitors attending from 10/5/2026 to 11/15/2026"));
  EXPECT_EQ(Times(t, "Tester, Cara"), 1);
  EXPECT_EQ(Times(t, "Tester, Dan"), 1);
  EXPECT_FALSE(Has(t, "Tester, Eve"));
  EXPECT_FALSE(Has(t, "Gone Guest"));
  // Who brought them and when, with the bringer's grade.
  EXPECT_EQ(Times(t, "Ann Tester"), 3);
  EXPECT_TRUE(Has(t, "Bob Tester"));
  EXPECT_TRUE(Has(t, "4"));
  EXPECT_TRUE(Has(t, "6"));
  EXPECT_TRUE(Has(t, "Brought By"));
  EXPECT_TRUE(Has(t, "Number of Visitors:"));
  EXPECT_TRUE(Has(t, "Note: This Report Type 2 will not include the names of visitors who have been deleted."));
  Close(w);
}

TEST_F(VisitorReportTest, TypeThreeCountsEachDateWhateverTheMemberCriteria) {
  auto* w = Open();
  Range(w, "10/5/2026", "11/15/2026");
  ui().Retype(w->memberCodeText, "NOBODY");
  ui().Select(w->cxRadioGroupReportType, w->cxRadioGroupReportType->Items[2]);
  for (TControl* c : std::initializer_list<TControl*>{w->clubNameCheckComboBox, w->teamNameCheckComboBox,
                                                      w->memberTypeComboBox, w->memberCodeText, w->cxRadioGroupSortBy,
                                                      w->cxRadioGroupGroupBy})
    EXPECT_FALSE(c->Enabled()) << c->Name();
  const std::vector<std::string> t = Run(w);
  EXPECT_TRUE(Has(t, "Visitor List Summary"));
  EXPECT_TRUE(Has(t, "Number of Visitors from 10/5/2026 to 11/15/2026"));
  // 10/5 one visit, 10/12 three, 11/15 one; 12/6 is outside.
  const int oct5 = At(t, "10/5/2026"), oct12 = At(t, "10/12/2026"), nov15 = At(t, "11/15/2026");
  ASSERT_LT(nov15, static_cast<int>(t.size()));
  EXPECT_EQ(t[oct5 + 1], "1");
  EXPECT_EQ(t[oct12 + 1], "3");
  EXPECT_EQ(t[nov15 + 1], "1");
  EXPECT_FALSE(Has(t, "12/6/2026"));
  EXPECT_EQ(t[At(t, "Total:") + 1], "5");
  Close(w);
}

TEST_F(VisitorReportTest, PeriodsOfTheYearAndOfARange) {
  auto* w = Open();
  // The club year: its first to its last club date.
  ui().Click(w->cxRadioButtonClubYear);
  EXPECT_TRUE(w->cxComboBoxClubYear->Enabled());
  EXPECT_FALSE(w->cxComboBoxFromDate->Enabled());
  const std::vector<std::string> year = Run(w);
  EXPECT_EQ(w->FromDate(), TClubCalendarRoutines::GetFirstDateInClubYear("2026-2027"));
  EXPECT_EQ(w->ToDate(), TClubCalendarRoutines::GetLastDateInClubYear("2026-2027"));
  EXPECT_TRUE(Has(year, "Clubbers who brought visitors during the 2026-2027 Club Year"));
  EXPECT_TRUE(Has(year, "Number of Visitors: 6"));
  // A range without a to date: to the last club date of the year combo's year.
  Range(w, "10/12/2026", "");
  const std::vector<std::string> open = Run(w);
  EXPECT_EQ(w->ToDate(), TClubCalendarRoutines::GetLastDateInClubYear("2026-2027"));
  EXPECT_TRUE(Has(open, "Number of Visitors: 5"));  // 10/5 is before the range
  // A text that is no date stops the run in its combo.
  ui().Retype(w->cxComboBoxFromDate, "13/45/2026");
  ui().Expect(Box::Information("13/45/2026 is not a valid date."));
  ui().Click(w->btnPreview);
  ui().Pump();
  EXPECT_TRUE(devices_->Jobs.empty());
  EXPECT_EQ(w->ActiveControl(), w->cxComboBoxFromDate);
  // No visits in the range.
  Range(w, "8/2/2026", "8/3/2026");
  ui().Expect(Box::Information("No records match the selection criteria."));
  ui().Click(w->btnPreview);
  ui().Pump();
  Close(w);
}

}  // namespace
}  // namespace kstest::foundation
