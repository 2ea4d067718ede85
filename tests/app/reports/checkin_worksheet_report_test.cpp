// The check-in and progress worksheet: the columns the Report_Column rows
// choose and where they stand, the member lines, the groups and their page
// captions, the visitors and notes block and the stored note, over members
// and session rows of the test's own on the club date 11/15/2026.
#include <gtest/gtest.h>

#include <algorithm>

#include "app/foundation/shared_routines_lists.h"
#include "app/main/main_routines.h"
#include "app/reports/checkin_worksheet_report.h"
#include "app/reports/report_columns_dialog.h"
#include "platform/grid/griddriver.h"
#include "platform/runtime/datetime.h"
#include "tests/app/reports/report_fixture.h"

namespace kstest::foundation {
namespace {

struct TCheckInPrinted {
  TPageModel Model;
  std::vector<std::string> Texts(size_t aPage) const {
    std::vector<std::string> out;
    for (const TPageItem& i : Model.Pages.at(aPage).Items)
      if (i.Kind == TPageItemKind::Text) out.push_back(i.Text);
    return out;
  }
  const TPageItem* Find(const std::string& aText) const {
    for (const TPage& p : Model.Pages)
      for (const TPageItem& i : p.Items)
        if (i.Kind == TPageItemKind::Text && i.Text == aText) return &i;
    return nullptr;
  }
  bool Anywhere(const std::string& aText) const { return Find(aText) != nullptr; }
  // A run that starts with aText (a wrapped text's first line).
  bool Starts(const std::string& aText) const {
    for (const TPage& p : Model.Pages)
      for (const TPageItem& i : p.Items)
        if (i.Kind == TPageItemKind::Text && i.Text.rfind(aText, 0) == 0) return true;
    return false;
  }
  int Count(const std::string& aText) const {
    int n = 0;
    for (const TPage& p : Model.Pages)
      for (const TPageItem& i : p.Items) n += i.Kind == TPageItemKind::Text && i.Text == aText;
    return n;
  }
  // The text runs on the line of aName (same page and top), left to right.
  std::vector<std::string> LineOf(const std::string& aName) const {
    for (const TPage& p : Model.Pages)
      for (const TPageItem& name : p.Items) {
        if (name.Kind != TPageItemKind::Text || name.Text != aName) continue;
        std::vector<std::pair<TUnits, std::string>> runs;
        for (const TPageItem& i : p.Items)
          if (i.Kind == TPageItemKind::Text && i.Box.Top == name.Box.Top) runs.push_back({i.Box.Left, i.Text});
        std::sort(runs.begin(), runs.end());
        std::vector<std::string> out;
        for (auto& r : runs) out.push_back(r.second);
        return out;
      }
    return {};
  }
};

class CheckInWorksheetTest : public ReportTest {
 protected:
  void SetUp() override {
    ReportTest::SetUp();
    RegisterReportWindows();
    Exec("delete from Report_Mod where ReportID = 130");
    Exec("delete from Club_Session where Club_Year = '2026-2027'");
    Exec("delete from Person_Session where Club_Year = '2026-2027'");
    Exec("delete from Gen_Club_Name where Club_Year = '2026-2027'");
    Exec("update \"Option\" set DuesAreCollected = True");
    for (const char* club : {"Sparks", "T&T"}) {
      Exec("insert into Gen_Club_Name (Club_Year, Club_Name, Base_Club, Club_Status) values ('2026-2027', " +
           QuotedSqlText(club) + ", " + QuotedSqlText(club) + ", 'Active')");
      for (int week : {5, 6})
        Exec("insert into Club_Session (Club_Year, Club_Name, Session_Date, Week_Number, IsClubDate, Theme) values "
             "('2026-2027', " + QuotedSqlText(club) + ", '2026-11-" + (week == 5 ? "08" : "15") + "', " +
             std::to_string(week) + ", True, " + (week == 6 && std::string(club) == "Sparks" ? "'Pajama Night'" : "''") +
             ")");
    }
    SetClubDate(EncodeDate(2026, 11, 15));
  }

  // A member with a primary role in the club and his session row of the club date.
  void Person(int32_t aID, const std::string& aFirst, const std::string& aLast, const std::string& aClub,
              const std::string& aType = "Clubber", const std::string& aStatus = "Active",
              const std::string& aGrade = "3", const std::string& aColor = "Red", const std::string& aTeam = "Eagles") {
    Exec("insert into Person (Person_ID, Household_ID, First_Name, Last_Name, Preferred_Name, Mailing_Name, Filing_Name, "
         "Member_Type, Status, Grade, Registration_Current) values (" + std::to_string(aID) + ", " +
         std::to_string(Household) + ", '" + aFirst + "', '" + aLast + "', '" + aFirst + "', '" + aFirst + " " + aLast +
         "', '" + aLast + ", " + aFirst + "', '" + aType + "', '" + aStatus + "', '" + aGrade + "', 'Yes')");
    Role(aID, aClub, aType, true, aColor, aTeam);
    Session(aID, aClub, aType, aStatus, EncodeDate(2026, 11, 15), aColor, aTeam);
  }
  void Role(int32_t aID, const std::string& aClub, const std::string& aRole, bool aPrimary,
            const std::string& aColor = "Red", const std::string& aTeam = "Eagles") {
    Exec("insert into Role (Person_ID, Club_Year, Club_Name, Role_Name, Team_Color, Team_Name, IsPrimary) values (" +
         std::to_string(aID) + ", '2026-2027', " + QuotedSqlText(aClub) + ", '" + aRole + "', '" + aColor + "', '" +
         aTeam + "', " + (aPrimary ? "True" : "False") + ")");
  }
  void Session(int32_t aID, const std::string& aClub, const std::string& aType, const std::string& aStatus,
               TDateTime aDate, const std::string& aColor = "Red", const std::string& aTeam = "Eagles",
               int aAttend = 1) {
    Exec("insert into Person_Session (Person_ID, Session_ID, Club_Year, Session_Date, Week_Number, Club_Name, "
         "Team_Name, Team_Color, Member_Type, Person_Status, Attend, SS_Attend, Uniform, Bible, Handbook, Dues_Pd, "
         "Dues_Pd_Amt, Bonus, Visitors, Visitors_Num, Other_Points, Offering, Custom_Chkbox1, Custom_Chkbox2) values (" +
         std::to_string(aID) + ", " + std::to_string(++session_) + ", '2026-2027', '" +
         FormatDateTime("yyyy-mm-dd", aDate, DefaultFormatSettings()) + "', " +
         std::to_string(TClubCalendarRoutines::GetWeekNumberFromClubDate(aDate)) + ", " + QuotedSqlText(aClub) +
         ", '" + aTeam + "', '" + aColor + "', '" + aType + "', '" + aStatus + "', " + std::to_string(aAttend) +
         ", 1, 0, 1, 0, 1, 0, 0, 0, 0, 0, 0, 0, 0)");
  }
  void Columns(const std::vector<std::string>& aVisible) {
    Exec("update Report_Column set IsVisible = False where ReportID = 130");
    for (const std::string& f : aVisible)
      Exec("update Report_Column set IsVisible = True where ReportID = 130 and FieldName = '" + f + "'");
  }

  TReportCheckInProgressRptWksheet* Open() {
    auto* w = MakeForm<TReportCheckInProgressRptWksheet>(Application, std::string("Clubber"), std::vector<std::string>{});
    w->Show();
    return w;
  }
  void Close(TReportCheckInProgressRptWksheet* w) {
    ui().Click(w->btnClose);
    ui().Pump();
  }
  TCheckInPrinted Run(TReportCheckInProgressRptWksheet* w) {
    w->PrepareReport();
    TReportRunOptions options;
    options.PrintDateTime = EncodeDate(2026, 11, 16);
    return TCheckInPrinted{RunReport(w->GetReportToPrint(), options)};
  }
  // The run's layout after its start: columns placed, orientation set.
  TReportLayout Started(TReportCheckInProgressRptWksheet* w) {
    w->PrepareReport();
    TReportLayout l = w->GetReportToPrint();
    TReportContext ctx;
    l.BeforePrint(l, ctx);
    return l;
  }
  int session_ = 880000;
};

TEST_F(CheckInWorksheetTest, VisibleColumnsStandLeftToRightInTheFixedOrderWithTheirSteps) {
  EXPECT_TRUE(TFormManager::ReportClassRegistered("TReportCheckInProgressRptWksheet"));
  Person(8101, "Lily", "Adams", "Sparks");
  struct Case {
    std::vector<std::string> visible;
    std::vector<std::pair<const char*, double>> at;  // component, inches from the band's left
    double area;                                     // the books' left
  } cases[] = {
      {{"Grade"}, {{"ppDBTextGrade", 1.4}, {"ppLabelGrade2", 1.335}}, 1.655},
      {{"Dues_Pd", "Offering"},
       {{"ppDBCheckBoxDues", 1.36}, {"ppLabelDues1", 1.36}, {"ppLabelPdInFull", 1.4}, {"ppDBTextDuesAmt", 1.47},
        {"ppDBTextOffering", 1.93}, {"ppLabelOffering1", 1.88}, {"ppLabelOffering2", 1.97}},
       2.46},
      {{"Visitors"}, {{"ppDBCheckBoxVisitors", 1.4}, {"ppLabelVisitors1", 1.38}, {"ppDBTextVisitorsNum", 1.57}}, 1.93},
      {{"Grade", "Team_Name", "Team_Color", "Attend", "SS_Attend", "Dues_Pd", "Offering", "Uniform", "Bible",
        "Handbook", "Bonus", "Custom_Chkbox1", "Custom_Chkbox2", "Visitors", "Other_Points", "vPoints"},
       {{"ppDBTextGrade", 1.4},          {"ppDBTextTeamName", 1.655},    {"ppDBTextTeamColor", 2.1},
        {"ppDBCheckBoxAttend", 2.595},   {"ppDBCheckBoxSSAttend", 2.99}, {"ppDBCheckBoxDues", 3.355},
        {"ppDBTextOffering", 3.925},     {"ppDBCheckBoxUniform", 4.495}, {"ppDBCheckBoxBible", 4.9},
        {"ppDBCheckBoxHandbook", 5.345}, {"ppDBCheckBoxBonus", 5.79},    {"ppDBCheckBoxCustom1", 6.235},
        {"ppDBCheckBoxCustom2", 6.68},   {"ppDBCheckBoxVisitors", 7.125}, {"ppDBTextOtherPoints", 7.655},
        {"ppDBTextPoints", 8.1},         {"ppLabelTeamName1", 1.59},     {"ppLabelAttend2", 2.41}},
       8.545},
  };
  TReportCheckInProgressRptWksheet* w = Open();
  for (const Case& c : cases) {
    Columns(c.visible);
    TReportLayout mutableLayout = Started(w);
    for (const auto& [name, inches] : c.at) {
      const TReportItem* item = mutableLayout.FindItem(name);
      ASSERT_NE(item, nullptr) << name;
      EXPECT_EQ(item->Left, Inches(inches)) << c.visible.size() << " " << name;
    }
    EXPECT_EQ(mutableLayout.FindItem("ppSubReportBook")->Left, Inches(c.area)) << c.visible.size();
    // The night's sections an inch at least, the book up to 2.5 in.
    EXPECT_EQ(mutableLayout.FindItem("ppLabelSectionsToday")->Left,
              Inches(c.area + std::clamp(9.75 - c.area - 1.0, 1.2, 2.5)));
    // Every column and caption not chosen is hidden.
    for (const TCheckInColumn& col : CheckInColumns()) {
      const bool chosen = std::find(c.visible.begin(), c.visible.end(), col.FieldName) != c.visible.end();
      EXPECT_EQ(mutableLayout.FindItem(col.Item)->Visible, chosen) << col.FieldName;
    }
  }
  Close(w);
}

TEST_F(CheckInWorksheetTest, DuesNeverPrintWithoutCollectingDuesAndCustomCaptionsTakeTheirNames) {
  Person(8101, "Lily", "Adams", "Sparks");
  Exec("update \"Option\" set DuesAreCollected = False");
  Exec("delete from Custom_Field where Field_Name in ('SS_Attend', 'Custom_Chkbox1', 'Custom_Chkbox2')");
  Exec("insert into Custom_Field (Table_Name, Field_Name, Display_Name) values ('Person_Session', 'SS_Attend', 'Chapel')");
  Exec("insert into Custom_Field (Table_Name, Field_Name, Display_Name) values ('Person_Session', 'Custom_Chkbox1', 'Snack')");
  Exec("insert into Custom_Field (Table_Name, Field_Name, Display_Name) values ('Person_Session', 'Custom_Chkbox2', 'Memory Verse')");
  Columns({"Dues_Pd", "SS_Attend", "Custom_Chkbox1", "Custom_Chkbox2"});
  TReportCheckInProgressRptWksheet* w = Open();
  TReportLayout l = Started(w);
  EXPECT_FALSE(l.FindItem("ppDBCheckBoxDues")->Visible);
  EXPECT_FALSE(l.FindItem("ppDBTextDuesAmt")->Visible);
  EXPECT_FALSE(l.FindItem("ppLabelDues1")->Visible);
  // The church column comes first then.
  EXPECT_EQ(l.FindItem("ppDBCheckBoxSSAttend")->Left, Inches(1.4));
  const TCheckInPrinted printed = Run(w);
  EXPECT_FALSE(printed.Anywhere("Dues"));
  EXPECT_TRUE(printed.Anywhere("Chapel"));
  EXPECT_TRUE(printed.Anywhere("Snack"));
  EXPECT_TRUE(printed.Anywhere("Memory"));
  EXPECT_TRUE(printed.Anywhere("Verse"));
  Close(w);
}

TEST_F(CheckInWorksheetTest, WithoutAVisibleColumnTheChooserOpensAndLeftWithNoneNothingPrints) {
  Person(8101, "Lily", "Adams", "Sparks");
  Columns({});
  TReportCheckInProgressRptWksheet* w = Open();
  ui().Expect(Box::Error("You must select at least one column to be included on the report."));
  bool chooser = false;
  ui().ExpectModal<TFormReportColumnsDlg>([&](TFormReportColumnsDlg& d, TUiDriver& drv) {
    chooser = true;
    EXPECT_EQ(d.ReportID(), 130);
    drv.Click(d.btnOK);
  });
  ui().Click(w->btnPreview);
  EXPECT_TRUE(chooser);
  EXPECT_TRUE(devices_->Jobs.empty());
  EXPECT_TRUE(w->Visible());
  // Chosen there, the run goes on with that column.
  ui().Expect(Box::Error("You must select at least one column to be included on the report."));
  ui().ExpectModal<TFormReportColumnsDlg>([&](TFormReportColumnsDlg& d, TUiDriver& drv) {
    TGridDriver grid(drv);
    grid.ClickCell(d.cxGrid1DBTableView1, 0, "colIsVisible");
    drv.Click(d.btnOK);
  });
  const TCheckInPrinted printed = Run(w);
  EXPECT_TRUE(printed.Anywhere("Adams, Lily"));
  EXPECT_TRUE(printed.Anywhere("Gr"));
  Close(w);
}

TEST_F(CheckInWorksheetTest, MemberLinesFollowNamesPointsVisitorsLeadersAndDues) {
  Person(8101, "Lily", "Adams", "Sparks");
  Exec("update Person set Registration_Current = 'No' where Person_ID = 8101");
  Person(8102, "Noah", "Brown", "Sparks");
  Person(8103, "Old", "Visitor", "Sparks", "Clubber", "Visitor");
  Session(8103, "Sparks", "Clubber", "Visitor", EncodeDate(2026, 10, 18));
  Person(8104, "New", "Visitor", "Sparks", "Clubber", "Visitor");
  Session(8104, "Sparks", "Clubber", "Visitor", EncodeDate(2026, 11, 8));
  // Neither visitor came on the night itself.
  Exec("update Person_Session set Attend = 0 where Person_ID in (8103, 8104) and Session_Date = '2026-11-15'");
  Person(8105, "Lena", "Leader", "Sparks", "Leader");
  Role(8105, "Sparks", "Secretary", false);
  // Dues: Lily owes $33.00, Noah paid in full, the leader has a fee too.
  for (const auto& [id, balance] : std::vector<std::pair<int, int>>{{8101, 33}, {8102, 0}, {8105, 0}})
    Exec("insert into Fee (Person_ID, Fee_Description, Club_Year, Amount, Balance_Due, For_Dues) values (" + std::to_string(id) +
         ", 'Dues', '2026-2027', 35, " + std::to_string(balance) + ", True)");
  Exec("update Person_Session set Dues_Pd_Amt = 2 where Person_ID = 8101");
  Exec("update Person_Session set Other_Points = 0, Offering = 0 where Person_ID = 8102");
  Exec("update Report_Column set IsVisible = True where ReportID = 130");
  TMainWindowRoutines& main = Main();
  main.OneClubSessionPerWeek = false;

  TReportCheckInProgressRptWksheet* w = Open();
  ui().Select(w->memberTypeComboBox, "Clubbers and Leaders");
  TCheckInPrinted printed = Run(w);
  EXPECT_TRUE(printed.Anywhere("Adams, Lily ~"));
  EXPECT_TRUE(printed.Anywhere("Visitor, Old"));
  // A leader with two roles in the club prints for each.
  EXPECT_EQ(printed.Count("Leader, Lena"), 2);
  EXPECT_TRUE(printed.Anywhere("Pd in Full"));
  EXPECT_EQ(printed.Count("Pd in Full"), 1);
  EXPECT_TRUE(printed.Anywhere("$2.00"));
  const std::vector<std::string> lily = printed.LineOf("Adams, Lily ~");
  EXPECT_NE(std::find(lily.begin(), lily.end(), std::to_string(main.GetPersonNetPoints(8101, "2026-2027"))), lily.end());
  EXPECT_TRUE(printed.Anywhere("~ Registration not current"));

  // The visitor filter leaves out who last came before its date.
  main.OneClubSessionPerWeek = true;
  ui().Select(w->cxRadioGroupSortBy, "First Name");
  ui().Check(w->cxCheckBoxPriorAttendance, true);
  EXPECT_TRUE(w->cxDateEditVisitorAttendanceDate->Enabled());
  EXPECT_EQ(w->cxDateEditVisitorAttendanceDate->Date(), EncodeDate(2026, 11, 1));
  printed = Run(w);
  EXPECT_TRUE(printed.Anywhere("Lily Adams ~"));
  EXPECT_FALSE(printed.Anywhere("Old Visitor"));
  EXPECT_TRUE(printed.Anywhere("New Visitor"));
  EXPECT_TRUE(printed.Anywhere("Noah Brown"));
  EXPECT_EQ(printed.Count("Lena Leader"), 1);
  EXPECT_TRUE(printed.Anywhere("~ Registration not current" + std::string(17, ' ') +
                               "(This report includes visitors who have attended since 11/1/2026)"));
  // Only Active: the filter is off.
  w->memberStatusCheckComboBox->CheckOnly({"Active"});
  EXPECT_FALSE(w->cxCheckBoxPriorAttendance->Enabled());
  EXPECT_FALSE(w->cxDateEditVisitorAttendanceDate->Enabled());
  Close(w);
}

TEST_F(CheckInWorksheetTest, TextColumnsPrintBlanksForZerosAndALineForNoTeam) {
  Person(8101, "Lily", "Adams", "Sparks", "Clubber", "Active", "3", "None", "");
  Columns({"Team_Name", "Team_Color", "Offering", "Other_Points"});
  TReportCheckInProgressRptWksheet* w = Open();
  const TCheckInPrinted printed = Run(w);
  const std::vector<std::string> line = printed.LineOf("Adams, Lily");
  // Name, team name, team colour, offering, other points, the book line.
  ASSERT_GE(line.size(), 5u);
  EXPECT_EQ(line[1], std::string(8, ' '));
  EXPECT_EQ(line[2], std::string(8, ' '));
  EXPECT_EQ(line[3], std::string(7, ' '));
  EXPECT_EQ(line[4], std::string(7, ' '));
  const TPageItem* team = nullptr;
  for (const TPageItem& i : printed.Model.Pages[0].Items)
    if (i.Kind == TPageItemKind::Text && i.Text == std::string(8, ' ')) team = &i;
  ASSERT_NE(team, nullptr);
  EXPECT_TRUE(team->Font.Style & fsUnderline);
  Close(w);
}

TEST_F(CheckInWorksheetTest, BooksShowTheLastRequiredSectionOrAllDoneWithTheSkippedOnes) {
  Person(8101, "Lily", "Adams", "Sparks");
  Person(8102, "Noah", "Brown", "Sparks");
  Columns({"Grade"});
  // An open book: 1.2 done, 1.1 skipped; a completed one at 100 % with an
  // extra section skipped.
  Exec("insert into Book (Person_ID, Book_ID, Book_Name, ClubOrder_BookOrder, IsCurrent, Completed, Percent_Complete, "
       "Person_Status) values (8101, 501, 'Frequent Flyer Book', 1, True, 'No', 40, 'Active')");
  Exec("insert into Book (Person_ID, Book_ID, Book_Name, ClubOrder_BookOrder, IsCurrent, Completed, Percent_Complete, "
       "Person_Status) values (8102, 502, 'Sky Book', 1, True, 'Yes', 100, 'Active')");
  struct Row {
    int person, book, id, order;
    const char *num, *name, *required, *completed;
  } rows[] = {{8101, 501, 90001, 1, "1.1", "Section 1.1", "Yes", "No"},
              {8101, 501, 90002, 2, "1.2", "Section 1.2", "Yes", "Yes"},
              {8102, 502, 90011, 1, "1.1", "Section 1.1", "Yes", "Yes"},
              {8102, 502, 90012, 2, "X1", "Extra 1", "No", "No"},
              {8102, 502, 90013, 3, "X2", "Extra 2", "No", "Yes"}};
  for (const Row& r : rows) {
    Exec("insert into Gen_Section (Section_ID, Book_ID, Unit_Order, Unit_Name, Section_Order, Section_Num, "
         "Section_Name, Required) values (" + std::to_string(r.id) + ", " + std::to_string(r.book) + ", 1, 'Unit 1', " +
         std::to_string(r.order) + ", '" + r.num + "', '" + r.name + "', '" + r.required + "')");
    Exec("insert into Section (Person_ID, Book_ID, Section_ID, Unit_Order, Section_Order, Section_Name, Required, "
         "Completed) values (" + std::to_string(r.person) + ", " + std::to_string(r.book) + ", " + std::to_string(r.id) +
         ", 1, " + std::to_string(r.order) + ", '" + r.name + "', '" + r.required + "', '" + r.completed + "')");
  }
  TMainWindowRoutines& main = Main();
  TReportCheckInProgressRptWksheet* w = Open();
  const TCheckInPrinted printed = Run(w);
  EXPECT_TRUE(printed.Anywhere("FF Book Section 1.2"));
  const std::string skippedRequired = main.GetSkippedSections(8101, 501, "Required");
  EXPECT_FALSE(skippedRequired.empty());
  EXPECT_TRUE(printed.Anywhere(skippedRequired));
  EXPECT_TRUE(printed.Anywhere("Sky Book (All req sections done)"));
  const std::string skippedExtra = main.GetSkippedSections(8102, 502, "Extra");
  EXPECT_FALSE(skippedExtra.empty());
  EXPECT_TRUE(printed.Anywhere(skippedExtra));
  // The completed book's name moves up over its skipped sections.
  EXPECT_LT(printed.Find("Sky Book (All req sections done)")->Box.Top, printed.Find("Brown, Noah")->Box.Top + Inches(0.05));
  Close(w);
}

TEST_F(CheckInWorksheetTest, EachGroupingBreaksPagesWithItsCaptions) {
  Person(8101, "Lily", "Adams", "Sparks", "Clubber", "Active", "3", "Orange", "Eagles");
  Person(8102, "Noah", "Brown", "Sparks", "Clubber", "Active", "", "None", "");
  Person(8103, "Ava", "Cole", "T&T", "Clubber", "Active", "5", "Red", "Hawks");
  Exec("insert into Person (Person_ID, Household_ID, First_Name, Last_Name, Preferred_Name, Mailing_Name, "
       "Filing_Name, Member_Type, Status) values (8199, 9001, 'Mark', 'Miller', 'Mark', 'Mr. Mark Miller', "
       "'Miller, Mark', 'Leader', 'Active')");
  Exec("update Person set Leader_ID = 8199, Leader_Name = 'Mark Miller' where Person_ID = 8101");
  Columns({"Grade"});
  struct Case {
    const char* groupBy;
    size_t pages;
    std::vector<std::string> captions;  // on the pages, in order
  } cases[] = {
      {"<none>", 1, {"(All Clubs)"}},
      {"Club Name", 2, {"Sparks", "T&T"}},
      {"Club Name, Grade", 3, {"<grade unknown>", "Grade 3", "Grade 5"}},
      {"Club Name, Team Color", 3, {"<no team color assigned>", "Orange Team", "Red Team"}},
      {"Club Name, Team Name", 3, {"<no team name assigned>", "Eagles   ", "Hawks   "}},
      {"Club Name, Leader Name", 3, {"<no leader assigned>", "Leader: Mr. Mark Miller", "<no leader assigned>"}},
  };
  TReportCheckInProgressRptWksheet* w = Open();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.groupBy);
    ui().Select(w->cxRadioGroupGroupBy, c.groupBy);
    const TCheckInPrinted printed = Run(w);
    ASSERT_EQ(printed.Model.Pages.size(), c.pages);
    for (size_t p = 0; p < c.pages; ++p) {
      const std::vector<std::string> texts = printed.Texts(p);
      EXPECT_NE(std::find(texts.begin(), texts.end(), c.captions[p]), texts.end()) << p;
      // Each sheet ends with its visitors and notes.
      EXPECT_NE(std::find(texts.begin(), texts.end(), "Visitor's Name"), texts.end()) << p;
    }
  }
  // The page header: subtitle and theme of the first club.
  ui().Select(w->cxRadioGroupGroupBy, "Club Name");
  TCheckInPrinted printed = Run(w);
  EXPECT_TRUE(printed.Anywhere("Club Date: 11/15/2026   Week # 6"));
  EXPECT_TRUE(printed.Anywhere("Theme/Event: Pajama Night"));
  EXPECT_TRUE(printed.Anywhere("Check-in & Progress Report "));

  // The team colour block: only with the colour printer and that grouping.
  const auto blocks = [](const TCheckInPrinted& p) {
    std::vector<TColor> fills;
    for (const TPage& page : p.Model.Pages)
      for (const TPageItem& i : page.Items)
        if (i.Kind == TPageItemKind::RoundRect) fills.push_back(i.Brush.Color);
    return fills;
  };
  EXPECT_TRUE(blocks(printed).empty());
  ui().Check(w->cxCheckBoxColorPrinter, true);
  EXPECT_TRUE(blocks(Run(w)).empty());
  ui().Select(w->cxRadioGroupGroupBy, "Club Name, Team Color");
  printed = Run(w);
  EXPECT_EQ(blocks(printed), (std::vector<TColor>{clWhite, static_cast<TColor>(0x0080FF), static_cast<TColor>(0x0000FF)}));
  Close(w);
}

TEST(CheckInWorksheetColours, TeamColoursFillWithTheirRgbValuesKeptAsTColor) {
  EXPECT_EQ(TeamColorFill("Orange"), static_cast<TColor>(0x0080FF));
  EXPECT_EQ(TeamColorFill("Red"), clRed);
  EXPECT_EQ(TeamColorFill("Brown"), static_cast<TColor>(0x2D52A0));
  EXPECT_EQ(TeamColorFill("Gold"), static_cast<TColor>(0x00D7FF));
  EXPECT_EQ(TeamColorFill("Plaid"), clWhite);
  EXPECT_EQ(TeamColorFill(""), clWhite);
}

TEST_F(CheckInWorksheetTest, PortraitNarrowsTheVisitorsBlockAndTheNotePrintsOnlyWhenChosen) {
  Person(8101, "Lily", "Adams", "Sparks");
  Columns({"Grade"});
  TReportCheckInProgressRptWksheet* w = Open();
  const std::string note = "Remember to record each visitor's name and the name of the clubber who brought them.";
  EXPECT_EQ(w->cxMemo1->Text(), note);
  TCheckInPrinted printed = Run(w);
  EXPECT_EQ(printed.Model.Pages[0].Width, Inches(11));
  EXPECT_TRUE(printed.Anywhere("1st Time?"));
  EXPECT_TRUE(printed.Anywhere("Notes / Sections Completed"));
  EXPECT_TRUE(printed.Starts("Remember to record"));
  EXPECT_EQ(printed.Find("Brought By")->Box.Left, Inches(0.25 + 6.0));

  ui().Select(w->cxComboBoxOrientation, "Portrait");
  ui().Check(w->cxCheckBoxIncludeNote, false);
  EXPECT_FALSE(w->cxMemo1->Enabled());
  printed = Run(w);
  EXPECT_EQ(printed.Model.Pages[0].Width, Inches(8.5));
  EXPECT_FALSE(printed.Anywhere("1st Time?"));
  EXPECT_TRUE(printed.Anywhere("Sections Completed"));
  EXPECT_FALSE(printed.Starts("Remember to record"));
  EXPECT_EQ(printed.Find("Brought By")->Box.Left, Inches(0.25 + 5.45));
  EXPECT_EQ(printed.Find("Note from the Leader:")->Box.Left, Inches(0.25 + 4.4));
  EXPECT_EQ(printed.Find("Date")->Box.Left, Inches(0.25 + 6.2));
  Close(w);
}

TEST_F(CheckInWorksheetTest, LeavingTheEditedNoteStoresItAndCreatesAMissingRow) {
  const auto stored = [this]() {
    return Value("select Text_Value from Report_Text where ReportID = 130 and Text_Name = 'Last_Report_Message'");
  };
  TReportCheckInProgressRptWksheet* w = Open();
  ui().Focus(w->cxMemo1);
  ui().Retype(w->cxMemo1, "Bring the permission slips.");
  ui().Focus(w->cxButtonColumns);
  EXPECT_EQ(stored(), "Bring the permission slips.");
  Close(w);

  Exec("delete from Report_Text where ReportID = 130");
  w = Open();
  EXPECT_EQ(w->cxMemo1->Text(), "");
  ui().Focus(w->cxMemo1);
  ui().Type(w->cxMemo1, "Snacks at eight.");
  ui().Focus(w->cxButtonColumns);
  EXPECT_EQ(stored(), "Snacks at eight.");
  EXPECT_EQ(Count("Report_Text where ReportID = 130 and Modified is not null and Created is not null"), 1);
  Close(w);
}

TEST_F(CheckInWorksheetTest, NoMemberOnTheDateGivesTheExtendedMessage) {
  TReportCheckInProgressRptWksheet* w = Open();
  ui().Expect(Box::Information(
      "No records match the selection criteria.\n\nNote: If you recently ran the New Year Setup, you may have set all "
      "clubbers to an \"Inactive\" status and that is why there are no records that match the criteria. Or, you may "
      "have multiple club dates per week and you have selected an invalid Club Date/Club Name combination."));
  ui().Click(w->btnPreview);
  EXPECT_TRUE(devices_->Jobs.empty());
  Close(w);
}

}  // namespace
}  // namespace kstest::foundation
