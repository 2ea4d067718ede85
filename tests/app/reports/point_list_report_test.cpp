// The point list: the members' net points of the current year in two
// columns, the name order, the club groups on shared or separate pages and
// the titles, over members of the test's own (code "PLT").
#include <gtest/gtest.h>

#include "app/reports/point_list_report.h"
#include "app/foundation/ravir_query.h"
#include "platform/runtime/datetime.h"
#include "tests/app/reports/printed_lines.h"
#include "tests/app/reports/report_fixture.h"

namespace kstest::foundation {
namespace {

class PointListTest : public ReportTest {
 protected:
  void SetUp() override {
    ReportTest::SetUp();
    RegisterReportWindows();
    Exec("delete from Report_Mod where ReportID = 105");
    // Points minus spent: Lily 300, Noah 120, Ava 75, Leo (no club) 40.
    Person(9301, "Lily", "Adams", "Sparks", 350, 50);
    Person(9302, "Noah", "Baker", "T&T", 120, 0);
    Person(9303, "Ava", "Cole", "Sparks", 100, 25);
    Person(9304, "Leo", "Dunn", "", 40, 0);
  }
  // A clubber with code PLT whose first club date holds the points.
  void Person(int32_t aID, const std::string& aPreferred, const std::string& aLast, const std::string& aClub,
              int aPoints, int aSpent) {
    Member(aID, aPreferred + "x", aClub.empty() ? "Sparks" : aClub);
    const std::string id = std::to_string(aID);
    Exec("update Person set Preferred_Name = '" + aPreferred + "', Last_Name = '" + aLast +
         "', Code = 'PLT' where Person_ID = " + id);
    Sessions(aID, aClub.empty() ? "Sparks" : aClub);
    Exec("update Person_Session set Points = " + std::to_string(aPoints) + ", Points_Spent = " + std::to_string(aSpent) +
         " where Person_ID = " + id + " and Week_Number = 1");
    if (aClub.empty()) Exec("update Role set Club_Name = '' where Person_ID = " + id);
  }
  TReportPointList* Open() {
    auto* w = MakeForm<TReportPointList>(Application, "Clubber", std::vector<std::string>{});
    w->Show();
    ui().Retype(w->memberCodeText, "PLT");
    return w;
  }
  void Close(TReportPointList* w) {
    ui().Click(w->btnClose);
    ui().Pump();
  }
  TPageModel Run(TReportPointList* w) {
    w->PrepareReport();
    TReportRunOptions options;
    options.PrintDateTime = EncodeDate(2026, 11, 12);
    return RunReport(w->GetReportToPrint(), options);
  }
  static std::string Today() { return DateToStr(static_cast<double>(static_cast<int64_t>(UiNow()))); }
};

TEST_F(PointListTest, NetPointsByClubWithTheSpentColumnEmpty) {
  TReportPointList* w = Open();
  EXPECT_EQ(w->Caption(), "Report:  Point List");
  EXPECT_FALSE(w->applyShadingCheckBox->Visible());
  const TPageModel model = Run(w);
  ASSERT_EQ(model.Pages.size(), 1u);
  const std::vector<std::string> lines = ReportLines(model);
  EXPECT_EQ(lines[0].rfind("Point Listing as of " + Today() + " | ", 0), 0u) << lines[0];
  EXPECT_TRUE(HasLine(lines, "Team: (All Teams)"));
  // Both columns' headings.
  EXPECT_TRUE(HasLine(lines, "Name | Spent | Points | Name | Spent | Points"));
  // The clubs in name order, the empty club first; each member's net
  // points and nothing in the Spent column.
  const std::vector<std::string> body(std::find(lines.begin(), lines.end(), "<no club name> "), lines.end() - 1);
  EXPECT_EQ(body, (std::vector<std::string>{"<no club name> ", "Dunn, Leo | 40", "Sparks ", "Adams, Lily | 300",
                                            "Cole, Ava | 75", "T&T ", "Baker, Noah | 120"}));
  // By first name: the preferred name first.
  ui().Select(w->cxRadioGroupSortBy, "First Name");
  ui().Select(w->cxRadioGroupGroupBy, "<none>");
  const std::vector<std::string> ungrouped = ReportLines(Run(w));
  const std::vector<std::string> names(std::find(ungrouped.begin(), ungrouped.end(), "Ava Cole | 75"), ungrouped.end() - 1);
  EXPECT_EQ(names, (std::vector<std::string>{"Ava Cole | 75", "Leo Dunn | 40", "Lily Adams | 300", "Noah Baker | 120"}));
  Close(w);
}

TEST_F(PointListTest, ALongListFillsTheFirstColumnAndThenTheSecond) {
  for (int i = 0; i < 45; ++i) Person(9400 + i, "Kid" + std::to_string(100 + i), "Zed", "Sparks", i, 0);
  TReportPointList* w = Open();
  ui().Select(w->cxRadioGroupGroupBy, "<none>");
  const TPageModel model = Run(w);
  ASSERT_EQ(model.Pages.size(), 1u);
  TUnits firstLeft = -1, secondLeft = -1;
  std::string lastOfFirst, firstOfSecond;
  for (const TPageItem& i : model.Pages[0].Items) {
    if (i.Kind != TPageItemKind::Text || i.Text.rfind("Zed, Kid", 0) != 0) continue;
    if (firstLeft < 0) firstLeft = i.Box.Left;
    if (i.Box.Left == firstLeft) lastOfFirst = i.Text;
    else if (secondLeft < 0) secondLeft = i.Box.Left, firstOfSecond = i.Text;
  }
  EXPECT_EQ(secondLeft - firstLeft, Inches(4));
  // Down the first column, then on in the second.
  EXPECT_LT(lastOfFirst, firstOfSecond);
  EXPECT_FALSE(firstOfSecond.empty());
  Close(w);
}

TEST_F(PointListTest, SeparatePagesNameTheirClubAndUngroupedIgnoresTheBox) {
  TReportPointList* w = Open();
  ui().Check(w->cxCheckBoxSeparatePages, true);
  const TPageModel model = Run(w);
  ASSERT_EQ(model.Pages.size(), 3u);
  const char* const clubs[] = {"<no club name>", "Sparks", "T&T"};
  for (size_t p = 0; p < 3; ++p) EXPECT_TRUE(HasLine(PageLines(model.Pages[p]), clubs[p])) << p;
  // The teams label names the checked teams.
  Exec("update Role set Team_Name = 'Red' where Person_ID = 9301");
  w->teamNameCheckComboBox->CheckOnly({"Red"});
  EXPECT_TRUE(HasLine(ReportLines(Run(w)), "Team: Red"));
  Close(w);

  // "<none>" saved with the box checked: the box stays disabled, one page.
  Exec("delete from Report_Mod where ReportID = 105");
  Exec("insert into Report_Mod (ReportID, Component_Name, Component_Property, Component_Value) values "
       "(105, 'cxRadioGroupGroupBy', 'ItemIndex', '0')");
  Exec("insert into Report_Mod (ReportID, Component_Name, Component_Property, Component_Value) values "
       "(105, 'cxCheckBoxSeparatePages', 'Checked', 'True')");
  w = Open();
  EXPECT_EQ(w->cxRadioGroupGroupBy->ItemIndex(), 0);
  EXPECT_FALSE(w->cxCheckBoxSeparatePages->Enabled());
  const TPageModel ungrouped = Run(w);
  EXPECT_EQ(ungrouped.Pages.size(), 1u);
  EXPECT_TRUE(w->Layout().Groups.empty());
  EXPECT_FALSE(HasLine(ReportLines(ungrouped), "Sparks "));
  Close(w);
}

TEST_F(PointListTest, NoMemberIsTold) {
  TReportPointList* w = Open();
  ui().Retype(w->memberCodeText, "NONE");
  ui().Expect(Box::Information("No records match the selection criteria."));
  ui().Click(w->btnPreview);
  EXPECT_TRUE(devices_->Jobs.empty());
  Close(w);
}

}  // namespace
}  // namespace kstest::foundation
