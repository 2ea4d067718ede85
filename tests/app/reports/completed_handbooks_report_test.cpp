// The completed handbooks report: the books of a club year or a date range
// with their book and achievement awards, entrance booklets left out, the
// shading per member, the groupings and their pages, and the date editors,
// over members and books of the test's own (code "CHB").
#include <gtest/gtest.h>

#include "app/reports/completed_handbooks_report.h"
#include "platform/runtime/datetime.h"
#include "tests/app/reports/printed_lines.h"
#include "tests/app/reports/report_fixture.h"

namespace kstest::foundation {
namespace {

class CompletedHandbooksTest : public ReportTest {
 protected:
  void SetUp() override {
    ReportTest::SetUp();
    RegisterReportWindows();
    Exec("delete from Report_Mod where ReportID = 113");
    Person(9601, "Lily", "Adams", "Sparks", "K", "Red", "Sparks Red", "Ms. Hall");
    Person(9602, "Noah", "Baker", "Sparks", "1", "", "", "");
    Person(9603, "Ava", "Cole", "T&T", "3", "Blue", "T&T Blue", "Mr. Reed");
    Person(9604, "Leo", "Dunn", "T&T", "", "Blue", "T&T Blue", "Mr. Reed");
    Exec("update Person set Status = 'Archived' where Person_ID = 9604");
    Book(9601, 9701, "Sparks Book One", "2026-10-07");
    Book(9601, 9702, "Sparks Book Two", "2026-11-11");
    Book(9601, 9700, "Sparks Entrance", "2026-09-16", true);
    Book(9602, 9701, "Sparks Book One", "2026-10-14");
    Book(9603, 9703, "T&T Book", "2026-09-23");
    Book(9603, 9704, "T&T Old Book", "2025-10-01");
    Book(9604, 9703, "T&T Book", "2026-10-21");
    Award(9601, 9701, "Sparks Book One Award", "Book", "Yes", "2026-10-14");
    Award(9601, 9701, "Achievement Pin", "Achievement", "No", "");
    Award(9601, 9701, "Section Award", "Section", "Yes", "2026-10-14");
  }
  void Person(int32_t aID, const std::string& aPreferred, const std::string& aLast, const std::string& aClub,
              const std::string& aGrade, const std::string& aColor, const std::string& aTeam, const std::string& aLeader) {
    Member(aID, aPreferred, aClub);
    const std::string id = std::to_string(aID);
    Exec("update Person set Last_Name = '" + aLast + "', Grade = '" + aGrade + "', Leader_Name = '" + aLeader +
         "', Code = 'CHB' where Person_ID = " + id);
    Exec("update Role set Team_Color = '" + aColor + "', Team_Name = '" + aTeam + "' where Person_ID = " + id);
  }
  void Book(int32_t aPerson, int32_t aBook, const std::string& aName, const std::string& aCompleted, bool aEntrance = false) {
    Exec("insert into Book (Person_ID, Book_ID, Book_Name, IsEntranceBooklet, Completed, Completed_Date, Person_Status) "
         "values (" + std::to_string(aPerson) + ", " + std::to_string(aBook) + ", '" + aName + "', " +
         (aEntrance ? "True" : "False") + ", 'Yes', '" + aCompleted + "', 'Active')");
  }
  void Award(int32_t aPerson, int32_t aBook, const std::string& aName, const std::string& aSource,
             const std::string& aReceived, const std::string& aDate) {
    Exec("insert into Award (Person_ID, Book_ID, Award_Name, Award_Source, Club_Year, Date_Earned, Award_Received, "
         "Date_Received) values (" + std::to_string(aPerson) + ", " + std::to_string(aBook) + ", '" + aName + "', '" +
         aSource + "', '2026-2027', '2026-10-07', '" + aReceived + "', " + (aDate.empty() ? "null" : "'" + aDate + "'") +
         ")");
  }
  TReportCompletedHandbooks* Open() {
    auto* w = MakeForm<TReportCompletedHandbooks>(Application, "Clubber", std::vector<std::string>{});
    w->Show();
    ui().Retype(w->memberCodeText, "CHB");
    return w;
  }
  void Close(TReportCompletedHandbooks* w) {
    ui().Click(w->btnClose);
    ui().Pump();
  }
  TPageModel Run(TReportCompletedHandbooks* w) {
    w->PrepareReport();
    TReportRunOptions options;
    options.PrintDateTime = EncodeDate(2026, 11, 12);
    return RunReport(w->GetReportToPrint(), options);
  }
};

TEST_F(CompletedHandbooksTest, AYearListsItsBooksWithTheirAwardsAndNoEntranceBooklet) {
  TReportCompletedHandbooks* w = Open();
  EXPECT_FALSE(w->memberStatusCheckComboBox->Visible());
  ui().Click(w->cxRadioButtonClubYear);
  EXPECT_EQ(w->cxComboBoxClubYear->Text(), "2026-2027");
  EXPECT_FALSE(w->cxDateEditFrom->Enabled());
  const TPageModel model = Run(w);
  // The archived member too; not the entrance booklet nor last year's book.
  const std::vector<std::string> lines = ReportLines(model);
  EXPECT_TRUE(HasLine(lines, "Adams, Lily | Sparks Book One | 10/7/2026 | Achievement Pin"));
  EXPECT_TRUE(HasLine(lines, "Sparks Book One Award | 10/14/2026"));
  EXPECT_TRUE(HasLine(lines, "Adams, Lily | Sparks Book Two | 11/11/2026"));
  EXPECT_TRUE(HasLine(lines, "Baker, Noah | Sparks Book One | 10/14/2026"));
  EXPECT_TRUE(HasLine(lines, "Cole, Ava | T&T Book | 9/23/2026"));
  EXPECT_TRUE(HasLine(lines, "Dunn, Leo | T&T Book | 10/21/2026"));
  for (const std::string& l : lines) {
    EXPECT_EQ(l.find("Entrance"), std::string::npos) << l;
    EXPECT_EQ(l.find("Old Book"), std::string::npos) << l;
    EXPECT_EQ(l.find("Section Award"), std::string::npos) << l;
  }
  EXPECT_TRUE(HasLine(lines, "Completed in Club Year: 2026-2027"));
  EXPECT_NE(std::find(lines.begin(), lines.end(), "Club and Member Name | Handbook Name | Completed | Rcvd | Award Name | Rcvd"),
            lines.end());
  // The received award is ticked, the other not.
  std::vector<bool> ticks;
  for (const TPageItem& i : model.Pages[0].Items)
    if (i.Kind == TPageItemKind::CheckBox) ticks.push_back(i.Checked);
  EXPECT_EQ(ticks, (std::vector<bool>{false, true}));
  Close(w);
}

TEST_F(CompletedHandbooksTest, AllBooksOfOneMemberShareOneShade) {
  TReportCompletedHandbooks* w = Open();
  ui().Click(w->cxRadioButtonClubYear);
  ui().Check(w->applyShadingCheckBox, true);
  const TPageModel model = Run(w);
  const TColor shade = w->GetShadingColor();
  std::vector<std::string> shaded;
  for (const TPageItem& row : model.Pages[0].Items) {
    if (row.Kind != TPageItemKind::Text || row.Text.find(", ") == std::string::npos) continue;
    for (const TPageItem& r : model.Pages[0].Items)
      if (r.Kind == TPageItemKind::Rectangle && r.Brush.Color == shade && r.Box.Top <= row.Box.Top &&
          r.Box.Bottom >= row.Box.Bottom)
        shaded.push_back(row.Text);
  }
  // Lily's two books, then Noah unshaded, Ava shaded, Leo not.
  EXPECT_EQ(shaded, (std::vector<std::string>{"Adams, Lily", "Adams, Lily", "Cole, Ava"}));
  Close(w);
}

TEST_F(CompletedHandbooksTest, EachGroupingKeepsItsGroupsAndItsPagesNameThem) {
  TReportCompletedHandbooks* w = Open();
  ui().Click(w->cxRadioButtonClubYear);
  const struct {
    const char* groupBy;
    bool newPage;
    std::vector<std::string> groups;
    std::vector<std::string> pages;  // with new page: each page's club and group label
  } cases[] = {
      {"<none>", false, {"NoGroup"}, {}},
      {"Club Name", false, {"Club_Name"}, {}},
      {"Club Name", true, {"Club_Name"}, {"Sparks", "T&T"}},
      {"Club Name, Grade", false, {"Club_Name", "vClubNameGrade"}, {}},
      {"Club Name, Grade", true, {"vClubNameGrade"}, {"Sparks Grade 1", "Sparks Grade K", "T&T <grade unknown>", "T&T Grade 3"}},
      {"Club Name, Team Color", true, {"vClubNameTeamColor"}, {"Sparks <no team color>", "Sparks Red Team", "T&T Blue Team"}},
      {"Club Name, Team Name", true, {"vClubNameTeamName"}, {"Sparks <no team name>", "Sparks Sparks Red", "T&T T&T Blue"}},
      {"Club Name, Leader Name", true, {"vClubNameLeaderName"}, {"Sparks <no leader>", "Sparks Ms. Hall", "T&T Mr. Reed"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.groupBy) + (c.newPage ? " new page" : ""));
    ui().Select(w->cxRadioGroupGroupBy, c.groupBy);
    EXPECT_EQ(w->cxCheckBoxNewPage->Enabled(), std::string(c.groupBy) != "<none>");
    if (w->cxCheckBoxNewPage->Enabled()) ui().Check(w->cxCheckBoxNewPage, c.newPage);
    const TPageModel model = Run(w);
    std::vector<std::string> groups;
    for (const TReportGroup& g : w->Layout().Groups) groups.push_back(g.Name);
    EXPECT_EQ(groups, c.groups);
    const std::vector<std::string> lines = ReportLines(model);
    EXPECT_EQ(HasLine(lines, "Member Name | Handbook Name | Completed | Rcvd | Award Name | Rcvd"),
              std::string(c.groupBy) == "<none>");
    if (c.pages.empty()) {
      EXPECT_EQ(model.Pages.size(), 1u);
      continue;
    }
    ASSERT_EQ(model.Pages.size(), c.pages.size());
    for (size_t p = 0; p < c.pages.size(); ++p) {
      const std::vector<std::string> page = PageLines(model.Pages[p]);
      const std::string& want = c.pages[p];
      const std::string club = want.substr(0, want.find(' '));
      const std::string label = want.find(' ') == std::string::npos ? "" : want.substr(want.find(' ') + 1);
      EXPECT_TRUE(std::any_of(page.begin(), page.end(), [&](const std::string& l) {
        return l.rfind(club, 0) == 0 && (label.empty() || l.find(label) != std::string::npos);
      })) << "page " << p << " " << want;
      // Each group's pages are numbered from 1.
      EXPECT_TRUE(std::any_of(page.begin(), page.end(),
                              [](const std::string& l) { return l.find("Page 1 of 1") != std::string::npos; }));
    }
  }
  Close(w);
}

TEST_F(CompletedHandbooksTest, DatesNeedBothEndsAndTheToDateStaysInTheFromDatesYear) {
  TReportCompletedHandbooks* w = Open();
  EXPECT_TRUE(w->cxRadioButton2->Checked());
  EXPECT_FALSE(w->btnPrint->Enabled());
  EXPECT_FALSE(w->btnPreview->Enabled());
  // A from date fills an empty to date with today; the to date goes no
  // later than the from date's year's last club date.
  ui().Type(w->cxDateEditFrom, "9/30/2026");
  ui().Focus(w->cxDateEditTo);
  EXPECT_EQ(w->cxDateEditTo->Text(), "12/16/2026");
  EXPECT_EQ(w->cxDateEditTo->MaxDate(), EncodeDate(2027, 5, 26));
  EXPECT_TRUE(w->btnPrint->Enabled());
  ui().Retype(w->cxDateEditTo, "6/2/2027");
  ui().Focus(w->memberCodeText);
  EXPECT_EQ(w->cxDateEditTo->Text(), "12/16/2026");
  const std::vector<std::string> lines = ReportLines(Run(w));
  EXPECT_TRUE(HasLine(lines, "Completed From: 9/30/2026 to: 12/16/2026"));
  EXPECT_TRUE(HasLine(lines, "Dunn, Leo | T&T Book | 10/21/2026"));
  EXPECT_FALSE(HasLine(lines, "Cole, Ava | T&T Book | 9/23/2026"));
  // An empty to date disables printing again.
  ui().Retype(w->cxDateEditTo, "");
  EXPECT_FALSE(w->btnPreview->Enabled());
  // A from date that is no club date finds nothing.
  ui().Retype(w->cxDateEditFrom, "10/1/2026");
  ui().Focus(w->memberCodeText);
  ui().Expect(Box::Information(
      "No records match the selection criteria.\rNote: The \"From\" Date must be within a valid club year."));
  ui().Click(w->btnPreview);
  EXPECT_TRUE(devices_->Jobs.empty());
  Close(w);
}

}  // namespace
}  // namespace kstest::foundation
