// The leader service history: the leaders of a year or of every year, the
// service rows each prints by the year, pin and role choices, the club
// condition, the six sorts and their lines, the attendance text and the
// summary form, over leaders of the test's own (code "LSH").
#include <gtest/gtest.h>

#include "app/reports/leader_history_reports.h"
#include "platform/runtime/datetime.h"
#include "tests/app/reports/printed_lines.h"
#include "tests/app/reports/report_fixture.h"

namespace kstest::foundation {
namespace {

class LeaderServiceHistoryTest : public ReportTest {
 protected:
  void SetUp() override {
    ReportTest::SetUp();
    RegisterReportWindows();
    Exec("delete from Report_Mod where ReportID = 165");
    // Ann: one year (this one); Bob: three years, two of them pin years,
    // one as Director; Cal: two years, none this year, one in each club.
    Leader(9401, "Ann", "Adams", "Sparks", 1, 0);
    Leader(9402, "Bob", "Baker", "T&T", 3, 2);
    Leader(9403, "Cal", "Cole", "Sparks", 2, 1);
    Service(9401, "2026-2027", "Sparks", "Leader", 0);
    Service(9402, "2024-2025", "T&T", "Director", 1);
    Service(9402, "2025-2026", "T&T", "Leader", 1);
    Service(9402, "2026-2027", "T&T", "Leader", 0);
    Service(9403, "2024-2025", "Sparks", "Leader", 1);
    Service(9403, "2025-2026", "T&T", "Secretary", 0);
  }
  void Leader(int32_t aID, const std::string& aPreferred, const std::string& aLast, const std::string& aClub, int aYears,
              int aPins) {
    Member(aID, aPreferred, aClub, "Leader");
    Exec("update Person set Last_Name = '" + aLast + "', Code = 'LSH', Yrs_of_Service = " + std::to_string(aYears) +
         ", Service_Pin_Yrs = " + std::to_string(aPins) + " where Person_ID = " + std::to_string(aID));
  }
  void Service(int32_t aID, const std::string& aYear, const std::string& aClub, const std::string& aRole, int aPin) {
    Exec("insert into Leader_Service (Person_ID, Club_Year, Club_Name, Leadership_Role, Yr_Count, Service_Pin) values (" +
         std::to_string(aID) + ", '" + aYear + "', '" + aClub + "', '" + aRole + "', 1, " + std::to_string(aPin) + ")");
  }
  TReportLeaderServiceHistory* Open() {
    auto* w = MakeForm<TReportLeaderServiceHistory>(Application, "Leader", std::vector<std::string>{});
    w->Show();
    ui().Retype(w->memberCodeText, "LSH");
    ui().Check(w->memberStatusCheckComboBox, {"Active"});
    return w;
  }
  void Close(TReportLeaderServiceHistory* w) {
    ui().Click(w->btnClose);
    ui().Pump();
  }
  std::vector<std::string> Run(TReportLeaderServiceHistory* w) {
    w->PrepareReport();
    TReportRunOptions options;
    options.PrintDateTime = EncodeDate(2026, 11, 12);
    std::vector<std::string> lines = ReportLines(RunReport(w->GetReportToPrint(), options));
    // Without the title block and the page header.
    const auto first = std::find_if(lines.begin(), lines.end(), [](const std::string& l) {
      return l.find(" Yr Pin") != std::string::npos || l.find(" Yr Total") != std::string::npos ||
             l.find(" Yrs Total") != std::string::npos;
    });
    return std::vector<std::string>(first, lines.end() - 1);
  }
  static std::vector<std::string> LeaderLines(const std::vector<std::string>& aBody) {
    std::vector<std::string> out;
    for (const std::string& l : aBody)
      if (l.find(" Yr Pin") != std::string::npos) out.push_back(l);
    return out;
  }
};

TEST_F(LeaderServiceHistoryTest, YearsAndIncludeAllRecordsChooseLeadersAndRows) {
  TReportLeaderServiceHistory* w = Open();
  EXPECT_EQ(w->Caption(), "Report:  Leader Service History");
  EXPECT_EQ(w->cxComboBoxClubYear->Text(), "2026-2027");
  EXPECT_EQ(w->cxCheckComboBoxRole->Text(), "(All Roles)");
  EXPECT_FALSE(w->teamNameCheckComboBox->Visible());
  EXPECT_FALSE(w->memberTypeComboBox->Visible());
  EXPECT_TRUE(w->cxCheckBoxIncludeAllRecords->Enabled());
  // This year: Ann and Bob, each with this year's row only.
  EXPECT_EQ(Run(w), (std::vector<std::string>{"Adams, Ann - 1 Yr Total - 0 Yr Pin ", "2026-2027 | Sparks | Leader | 1",
                                              "Baker, Bob - 3 Yrs Total - 2 Yr Pin ", "2026-2027 | T&T | Leader | 1"}));
  EXPECT_EQ(w->GetReportToPrint().FindItem("ppLabelSubTitle")->Caption, "Active Leaders Code LSH who served in 2026-2027");
  EXPECT_EQ(w->Layout().PageHeader.Height, Inches(1.125));
  // Every year's rows of those two.
  ui().Check(w->cxCheckBoxIncludeAllRecords, true);
  EXPECT_EQ(Run(w), (std::vector<std::string>{"Adams, Ann - 1 Yr Total - 0 Yr Pin ", "2026-2027 | Sparks | Leader | 1",
                                              "Baker, Bob - 3 Yrs Total - 2 Yr Pin ", "2024-2025 | T&T | Director | 1",
                                              "2025-2026 | T&T | Leader | 1", "2026-2027 | T&T | Leader | 1"}));
  // The pin years only: Ann stays, with no row.
  ui().Select(w->cxComboBoxServicePin, "Yes");
  EXPECT_EQ(Run(w), (std::vector<std::string>{"Adams, Ann - 1 Yr Total - 0 Yr Pin ", "Baker, Bob - 3 Yrs Total - 2 Yr Pin ",
                                              "2024-2025 | T&T | Director | 1", "2025-2026 | T&T | Leader | 1"}));
  ui().Select(w->cxComboBoxServicePin, "(All)");
  // Any year: Cal too; choosing it unchecks and disables the option.
  ui().Click(w->cxRadioButtonAllClubYears);
  EXPECT_FALSE(w->cxCheckBoxIncludeAllRecords->Checked());
  EXPECT_FALSE(w->cxCheckBoxIncludeAllRecords->Enabled());
  EXPECT_FALSE(w->cxComboBoxClubYear->Enabled());
  EXPECT_EQ(LeaderLines(Run(w)), (std::vector<std::string>{"Adams, Ann - 1 Yr Total - 0 Yr Pin ",
                                                           "Baker, Bob - 3 Yrs Total - 2 Yr Pin ",
                                                           "Cole, Cal - 2 Yrs Total - 1 Yr Pin "}));
  EXPECT_EQ(w->GetReportToPrint().FindItem("ppLabelSubTitle")->Caption, "Active Leaders Code LSH who served in any club year");
  ui().Click(w->cxRadioButtonSingleClubYear);
  EXPECT_TRUE(w->cxCheckBoxIncludeAllRecords->Enabled());
  ui().Select(w->cxRadioGroupDetail, "Summary - Includes Name, Total Years of Service and Service Pin years");
  EXPECT_FALSE(w->cxCheckBoxIncludeAllRecords->Enabled());
  Close(w);
}

TEST_F(LeaderServiceHistoryTest, RolesLimitLeadersAndRowsAndClubsOnlyLeaders) {
  TReportLeaderServiceHistory* w = Open();
  ui().Click(w->cxRadioButtonAllClubYears);
  // A role checked unchecks "(All Roles)".
  ui().Check(w->cxCheckComboBoxRole, {"(All Roles)", "Director"});
  EXPECT_EQ(w->cxCheckComboBoxRole->Text(), "Director");
  EXPECT_EQ(Run(w), (std::vector<std::string>{"Baker, Bob - 3 Yrs Total - 2 Yr Pin ", "2024-2025 | T&T | Director | 1"}));
  EXPECT_EQ(w->GetReportToPrint().FindItem("ppLabelRoles")->Caption, "Director");
  // "(All Roles)" unchecks every role.
  ui().Check(w->cxCheckComboBoxRole, {"Director", "Secretary", "(All Roles)"});
  EXPECT_EQ(w->cxCheckComboBoxRole->Text(), "(All Roles)");
  // T&T's leaders, Cal with his Sparks row too.
  ui().Check(w->clubNameCheckComboBox, {"T&T"});
  const std::vector<std::string> body = Run(w);
  EXPECT_EQ(LeaderLines(body), (std::vector<std::string>{"Baker, Bob - 3 Yrs Total - 2 Yr Pin ",
                                                         "Cole, Cal - 2 Yrs Total - 1 Yr Pin "}));
  EXPECT_TRUE(HasLine(body, "2024-2025 | Sparks | Leader | 1"));
  Close(w);
}

TEST_F(LeaderServiceHistoryTest, SortsOrderAndWordTheLeaderLines) {
  struct Case {
    int Sort;
    std::vector<std::string> Lines;
  };
  const std::vector<Case> cases = {
      {0, {"Adams, Ann - 1 Yr Total - 0 Yr Pin ", "Baker, Bob - 3 Yrs Total - 2 Yr Pin ", "Cole, Cal - 2 Yrs Total - 1 Yr Pin "}},
      {1, {"Adams, Ann - 0 Yr Pin - 1 Yr Total", "Baker, Bob - 2 Yr Pin - 3 Yrs Total", "Cole, Cal - 1 Yr Pin - 2 Yrs Total"}},
      {2, {"1 Yr Total - Adams, Ann - 0 Yr Pin ", "2 Yrs Total - Cole, Cal - 1 Yr Pin ", "3 Yrs Total - Baker, Bob - 2 Yr Pin "}},
      {3, {"3 Yrs Total - Baker, Bob - 2 Yr Pin ", "2 Yrs Total - Cole, Cal - 1 Yr Pin ", "1 Yr Total - Adams, Ann - 0 Yr Pin "}},
      {4, {"0 Yr Pin  - 1 Yr Total - Adams, Ann", "1 Yr Pin  - 2 Yrs Total  - Cole, Cal", "2 Yr Pin  - 3 Yrs Total  - Baker, Bob"}},
      {5, {"2 Yr Pin  - 3 Yrs Total  - Baker, Bob", "1 Yr Pin  - 2 Yrs Total  - Cole, Cal", "0 Yr Pin  - 1 Yr Total - Adams, Ann"}},
  };
  const char* captions[] = {"Leader Name - Total Years Served - Service Pin Years",
                            "Leader Name - Service Pin Years - Total Years Served",
                            "Total Years Served - Leader Name - Service Pin Years",
                            "Total Years Served - Leader Name - Service Pin Years",
                            "Service Pin Years - Total Years Served - Leader Name",
                            "Service Pin Years - Total Years Served - Leader Name"};
  TReportLeaderServiceHistory* w = Open();
  ui().Click(w->cxRadioButtonAllClubYears);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Sort);
    ui().Select(w->cxRadioGroupSortBy, w->cxRadioGroupSortBy->Items[c.Sort]);
    EXPECT_EQ(LeaderLines(Run(w)), c.Lines);
    EXPECT_EQ(w->GetReportToPrint().FindItem("ppLabelLeaderCaption")->Caption, captions[c.Sort]);
  }
  Close(w);
}

TEST_F(LeaderServiceHistoryTest, SummaryWithAttendanceOfTheLitsPrimaryClub) {
  // Ann is a leader in training: her ratio is that of her primary club
  // (Sparks, where she attended once), not of her service row's T&T.
  Exec("update Person set LIT = 'Yes' where Person_ID = 9401");
  Exec("update Leader_Service set Club_Name = 'T&T' where Person_ID = 9401");
  Sessions(9401, "Sparks");
  Exec("update Person_Session set Attend = 1 where Person_ID = 9401 and Week_Number = 1");
  const std::string sparks = Main().GetAttendanceRatioByClub(9401, "2026-2027", "Sparks");
  ASSERT_EQ(sparks.rfind("1/", 0), 0u) << sparks;
  const std::string bob = Main().GetAttendanceRatioByClub(9402, "2026-2027", "T&T");
  TReportLeaderServiceHistory* w = Open();
  ui().Select(w->cxRadioGroupDetail, "Summary - Includes Name, Total Years of Service and Service Pin years");
  ui().Check(w->cxCheckBoxShowAttendanceRatio, true);
  EXPECT_EQ(Run(w), (std::vector<std::string>{"Adams, Ann - 1 Yr Total - 0 Yr Pin  - " + sparks,
                                              "Baker, Bob - 3 Yrs Total - 2 Yr Pin  - " + bob}));
  EXPECT_EQ(w->Layout().PageHeader.Height, Inches(0.85));
  EXPECT_EQ(w->GetReportToPrint().FindItem("ppLabelLeaderCaption")->Caption,
            "Leader Name - Total Years Served - Service Pin Years - Attendance");
  // No leader: the base's message.
  ui().Retype(w->memberCodeText, "NONE");
  ui().Expect(Box::Information("No records match the selection criteria."));
  ui().Click(w->btnPreview);
  Close(w);
}

// The training history: the leaders of this year, each once with his
// training rows (code "LTH"), named by the sort.
class LeaderTrainingHistoryTest : public ReportTest {
 protected:
  void SetUp() override {
    ReportTest::SetUp();
    RegisterReportWindows();
    Exec("delete from Report_Mod where ReportID = 167");
    // Dan leads in two clubs; Eve in one; Finn is a clubber.
    Person(9501, "Dan", "Evans", "Sparks", "Leader");
    Exec("insert into Role (Person_ID, Club_Year, Club_Name, Role_Name, Team_Color, IsPrimary) values "
         "(9501, '2026-2027', 'T&T', 'Leader', 'Red', False)");
    Person(9502, "Eve", "Adams", "Sparks", "Leader");
    Person(9503, "Finn", "Boyd", "Sparks", "Clubber");
    Training(9501, "Safety", "Yes", "Yes");
    Training(9501, "CPR", "No", "No");
    Training(9502, "Safety", "Yes", "No");
    Training(9503, "Safety", "Yes", "Yes");
  }
  void Person(int32_t aID, const std::string& aPreferred, const std::string& aLast, const std::string& aClub,
              const std::string& aType) {
    Member(aID, aPreferred, aClub, aType);
    Exec("update Person set Last_Name = '" + aLast + "', Code = 'LTH' where Person_ID = " + std::to_string(aID));
  }
  void Training(int32_t aID, const std::string& aDescription, const std::string& aRequired, const std::string& aDone) {
    Exec("insert into Leader_Training (Person_ID, Description, Required, Completed) values (" + std::to_string(aID) +
         ", '" + aDescription + "', '" + aRequired + "', '" + aDone + "')");
  }
};

TEST_F(LeaderTrainingHistoryTest, EachLeaderOnceWithHisTrainingUnderBothSorts) {
  auto* w = MakeForm<TReportLeaderTrainingHistory>(Application, "Leader", std::vector<std::string>{});
  w->Show();
  EXPECT_EQ(w->Caption(), "Report:  Leader Training History");
  ui().Retype(w->memberCodeText, "LTH");
  ui().Check(w->memberStatusCheckComboBox, {"Active"});
  struct Case {
    const char* Sort;
    std::vector<std::string> Lines;
  };
  const Case cases[] = {
      {"Last Name", {"Adams, Eve | Safety | Yes | No", "Evans, Dan | Safety | Yes | Yes", "CPR | No | No"}},
      {"First Name", {"Dan Evans | Safety | Yes | Yes", "CPR | No | No", "Eve Adams | Safety | Yes | No"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Sort);
    ui().Select(w->cxRadioGroupSortBy, c.Sort);
    EXPECT_EQ(SortByFirstName, std::string(c.Sort) == "First Name");
    w->PrepareReport();
    TReportLayout layout = w->GetReportToPrint();
    TReportRunOptions options;
    options.PrintDateTime = EncodeDate(2026, 11, 12);
    const std::vector<std::string> lines = ReportLines(RunReport(layout, options));
    const auto first = std::find_if(lines.begin(), lines.end(), [](const std::string& l) { return l.find(" | Safety") != std::string::npos; });
    EXPECT_EQ(std::vector<std::string>(first, lines.end() - 1), c.Lines);
    EXPECT_EQ(layout.FindItem("ppLabelTitle")->Caption, "Leader Training History");
    EXPECT_EQ(layout.FindItem("ppLabelSubTitle")->Caption,
              "Active Code LTH  Leaders  as of " + DateToStr(static_cast<double>(static_cast<int64_t>(UiNow()))));
  }
  SortByFirstName = false;
  ui().Click(w->btnClose);
  ui().Pump();
}

}  // namespace
}  // namespace kstest::foundation
