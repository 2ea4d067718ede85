// The award list report: its criteria lists, the date lists, the award and
// member conditions, the groups, names, spacing, titles and shading, over
// a few members and awards of the test's own.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>

#include "app/foundation/shared_routines_lists.h"
#include "app/reports/award_list_report.h"
#include "platform/runtime/datetime.h"
#include "tests/app/reports/report_fixture.h"

namespace kstest::foundation {
namespace {

// Stands in for the attendance awards dialog, which opens the report.
class TFormAttendanceAwardsDlg : public TForm {
 public:
  using TForm::TForm;
  // Answers with the dialog's own class name, so code that tells an owner by ClassName() takes
  // this empty form for the dialog.
  std::string ClassName() const override { return "TFormAttendanceAwardsDlg"; }
};

// The text runs of a model by page, one line per run: "left text".
struct TPrinted {
  // The finished pages as RunReport returned them. The helpers below search the text in them;
  // tests that need rectangles or the page count read the model directly.
  TPageModel Model;
  // The runs under a column heading (same left edge, not bold), in order.
  std::vector<std::string> Column(const std::string& aHeading) const {
    std::vector<std::string> out;
    // The first bold run with the heading's text fixes the column: its left edge is then used for
    // every page. The pointer leads into Model.Pages, so it holds only while the model is left
    // unchanged.
    const TPageItem* heading = nullptr;
    for (const TPage& p : Model.Pages)
      for (const TPageItem& i : p.Items)
        if (heading == nullptr && i.Kind == TPageItemKind::Text && i.Text == aHeading && i.Font.Bold()) heading = &i;
    // A missing heading gives an empty list, just as a heading with no rows does, so a test that
    // must tell the two apart has to look for the heading itself.
    if (heading == nullptr) return out;
    // Rows are gathered from all pages in print order and equal texts are kept, because callers
    // count them. Left edges must match exactly, so a run that is indented under its heading is
    // not part of the column.
    for (const TPage& p : Model.Pages)
      for (const TPageItem& i : p.Items)
        if (i.Kind == TPageItemKind::Text && !i.Font.Bold() && i.Box.Left == heading->Box.Left) out.push_back(i.Text);
    return out;
  }
  // Whether a page holds a run of exactly that text.
  bool OnPage(size_t aPage, const std::string& aText) const {
    // A page past the end counts as not holding the text, so a report with too few pages fails the
    // expectation instead of reading outside the list.
    if (aPage >= Model.Pages.size()) return false;
    for (const TPageItem& i : Model.Pages[aPage].Items)
      if (i.Kind == TPageItemKind::Text && i.Text == aText) return true;
    return false;
  }
  bool Anywhere(const std::string& aText) const {
    for (size_t p = 0; p < Model.Pages.size(); ++p)
      if (OnPage(p, aText)) return true;
    return false;
  }
};

// The tests compare complete lists and counts against the members and awards made in SetUp, so one
// more 2026-2027 award there changes the expected names, rows and groups in several tests.
class AwardListTest : public ReportTest {
 protected:
  void SetUp() override {
    ReportTest::SetUp();
    RegisterReportWindows();
    // Report_Mod keeps a report's saved criteria by control name. A row left for report 115 would
    // be laid over the defaults that the tests expect on opening.
    Exec("delete from Report_Mod where ReportID = 115");
    // Book 501 is the one entrance booklet, 502 a handbook.
    Exec("update Gen_Book set IsEntranceBooklet = False");
    // Clears both IDs first, so the inserts cannot meet rows that already use them.
    Exec("delete from Gen_Book where Book_ID in (501, 502)");
    Exec("insert into Gen_Book (Book_ID, Book_Name, Base_Club, ClubOrder_BookOrder, IsEntranceBooklet) values "
         "(501, 'Test Entrance Booklet', 'Sparks', 99001, True)");
    Exec("insert into Gen_Book (Book_ID, Book_Name, Base_Club, ClubOrder_BookOrder, IsEntranceBooklet) values "
         "(502, 'Test Handbook', 'Sparks', 99002, False)");
    // Lily Adams and Noah Baker in Sparks, Ava Cole in T&T, Leo Dunn (a
    // leader) in T&T; Mia Evans in Sparks earned nothing in the range.
    Person(9201, "Lily", "Adams", "Sparks", "K", "Red", "Sparks Red", "Ms. Hall");
    // The colour "None" and the blank team and leader put Noah under "<no team color>", "<no team
    // name>" and "<no leader>" in the grouping test.
    Person(9202, "Noah", "Baker", "Sparks", "1", "None", "", "");
    // Ava's blank grade is what prints as "<grade unknown>" when the groups go by grade.
    Person(9203, "Ava", "Cole", "T&T", "", "Blue", "T&T Blue", "Mr. Reed");
    Person(9204, "Leo", "Dunn", "T&T", "", "", "", "", "Leader");
    Person(9205, "Mia", "Evans", "Sparks", "2", "Red", "Sparks Red", "Ms. Hall");
    // This name has an apostrophe, to try the quoting in the name condition, and it is given to
    // two members, to show that the name list holds it once.
    Award(9201, "Builder's Award", "Other", "10/7/2026", "No", "", "");
    // The link to book 501, not the award's name, is what makes this an entrance booklet award for
    // the exclusion box.
    Award(9201, "Entrance Booklet", "Book", "10/14/2026", "Yes", "10/21/2026", "501");
    Award(9201, "Perfect Attendance", "Club Attendance", "11/11/2026", "No", "", "");
    Award(9202, "Sparks Handbook", "Book", "9/16/2026", "Yes", "9/23/2026", "502");
    Award(9202, "Section 1", "Section", "11/11/2026", "No", "", "");
    Award(9203, "Section Group A", "Section Group", "10/7/2026", "Yes", "10/14/2026", "");
    Award(9203, "Builder's Award", "Other", "11/11/2026", "No", "", "");
    Award(9204, "Service Pin", "Service", "10/21/2026", "No", "", "");
    // The award has last year's Club_Year as well as an old date, so it must stay out even when no
    // date range applies, as the last test checks.
    Award(9205, "Section 2", "Section", "9/2/2025", "No", "", "", "2025-2026");
  }

  void Person(int32_t aID, const std::string& aFirst, const std::string& aLast, const std::string& aClub,
              const std::string& aGrade, const std::string& aColor, const std::string& aTeam,
              const std::string& aLeader, const std::string& aType = "Clubber") {
    Member(aID, aFirst, aClub, aType);
    const std::string id = std::to_string(aID);
    Exec("update Person set Last_Name = '" + aLast + "', Grade = '" + aGrade + "', Leader_Name = '" + aLeader +
         "' where Person_ID = " + id);
    // Team colour and team name are kept in Role, while the names, grade and leader are in Person.
    // The update reaches every Role row of this member.
    Exec("update Role set Team_Color = '" + aColor + "', Team_Name = '" + aTeam + "' where Person_ID = " + id);
  }
  void Award(int32_t aPerson, const std::string& aName, const std::string& aSource, const std::string& aEarned,
             const std::string& aReceived, const std::string& aDateReceived, const std::string& aBook,
             const std::string& aYear = "2026-2027") {
    // Gives a complete SQL value: "10/7/2026" becomes '2026-10-07' with its quotes, and an empty
    // text becomes the bare word null, so the caller must not add quotes.
    const auto date = [](const std::string& d) { return d.empty() ? std::string("null") : "'" + Iso(d) + "'"; };
    Exec("insert into Award (Person_ID, Award_Name, Award_Source, Book_ID, Club_Year, Date_Earned, Award_Received, "
         "Date_Received) values (" + std::to_string(aPerson) + ", " + QuotedSqlText(aName) + ", '" + aSource + "', " +
         (aBook.empty() ? "null" : aBook) + ", '" + aYear + "', " + date(aEarned) + ", '" + aReceived + "', " +
         date(aDateReceived) + ")");
  }
  static std::string Iso(const std::string& aDate) {
    // Turns the month/day/year form used in the lists and test tables into the year-first form
    // used in the SQL texts: "10/7/2026" gives "2026-10-07".
    return FormatDateTime("yyyy-mm-dd", StrToDate(aDate), DefaultFormatSettings());
  }

  TReportAwardList* Open(TComponent* aOwner = nullptr, const std::string& aDate = "") {
    auto* w = MakeForm<TReportAwardList>(aOwner != nullptr ? aOwner : Application, aDate);
    // The window is shown without a modal loop, so the test keeps control and can go on working
    // its controls.
    w->Show();
    return w;
  }
  void Close(TReportAwardList* w) {
    // Closing goes through the window's own button, and the pump lets work queued by the click
    // finish before the test goes on.
    ui().Click(w->btnClose);
    ui().Pump();
  }
  // Both dates over the whole of the awards' range.
  void WholeYear(TReportAwardList* w) {
    // The lists run from the oldest date to the newest. The last date cannot be before From and
    // the first cannot be after To, so neither choice moves the other list.
    ui().Select(w->cxComboBoxToDate, w->cxComboBoxToDate->Items[w->cxComboBoxToDate->Items.Count() - 1]);
    ui().Select(w->cxComboBoxFromDate, w->cxComboBoxFromDate->Items[0]);
  }
  TPrinted Run(TReportAwardList* w) {
    // Preparing on every run makes the report take up what the controls and tables hold now. Tests
    // rely on this when they change a criterion or a row and run the same window again.
    w->PrepareReport();
    TReportRunOptions options;
    // A fixed print time keeps the printed pages independent of the clock.
    options.PrintDateTime = EncodeDate(2026, 11, 12);
    return TPrinted{RunReport(w->GetReportToPrint(), options)};
  }
};

TEST_F(AwardListTest, FromTheReportListTheListsHoldTheYearsAwardsAndTheHandbookSources) {
  TReportAwardList* w = Open();
  EXPECT_EQ(w->Caption(), "Report:  Award List");
  std::vector<std::string> names;
  // The names are copied out one by one so that the comparison covers their order and number as
  // well as their presence.
  for (int i = 0; i < w->cxComboBoxAwardName->Items.Count(); ++i) names.push_back(w->cxComboBoxAwardName->Items[i]);
  // The 2025-2026 award is not among them; each name once.
  EXPECT_EQ(names, (std::vector<std::string>{"(All Awards)", "Builder's Award", "Entrance Booklet", "Perfect Attendance",
                                             "Section 1", "Section Group A", "Service Pin", "Sparks Handbook"}));
  EXPECT_EQ(w->cxComboBoxAwardName->Text(), "(All Awards)");
  EXPECT_EQ(w->cxComboBoxAwardStatus->Text(), "(All)");
  // This is the preselection for a window that Application owns. The next test opens the report
  // from the attendance dialog and gets other sources.
  EXPECT_EQ(w->cxCheckComboBoxAwardSource->CheckedItems(), (std::vector<std::string>{"Book", "Section", "Section Group"}));
  EXPECT_EQ(w->cxComboBoxFromDate->Text(), "11/11/2026");
  EXPECT_EQ(w->cxComboBoxToDate->Text(), "11/11/2026");
  EXPECT_EQ(w->cxRadioGroupGroupBy->Items[w->cxRadioGroupGroupBy->ItemIndex()], "Club Name");
  EXPECT_TRUE(w->cxCheckBoxNewPage->Enabled());
  // Without a group there is nothing to start a new page for, so the box is disabled; choosing a
  // grouping enables it again.
  ui().Select(w->cxRadioGroupGroupBy, "<none>");
  EXPECT_FALSE(w->cxCheckBoxNewPage->Enabled());
  ui().Select(w->cxRadioGroupGroupBy, "Club Name, Grade");
  EXPECT_TRUE(w->cxCheckBoxNewPage->Enabled());
  Close(w);
}

TEST_F(AwardListTest, TheAttendanceAwardsDialogOpensItOnTheAttendanceSourcesAndItsDate) {
  // A saved check of "Donation" (the fifth source) joins the preselection.
  Exec("insert into Report_Mod (ReportID, Component_Name, Component_Property, Component_Value) values "
       "(115, 'cxCheckComboBoxAwardSource', 'CheckComboValues', '00001000000')");
  auto* dialog = new TFormAttendanceAwardsDlg(Application);
  // 10/7/2026 is in the date list and is taken for both ends. 10/8/2026 is not, so both fall back
  // to 11/11/2026, as they do when no date is given.
  const struct {
    std::string date, shown;
  } cases[] = {{"10/7/2026", "10/7/2026"}, {"10/8/2026", "11/11/2026"}, {"", "11/11/2026"}};
  for (const auto& c : cases) {
    // The handler has to be in place before ShowReport: that call does not return until the modal
    // window is closed, and the click at the handler's end closes it.
    ui().ExpectModal<TReportAwardList>([&](TReportAwardList& w, TUiDriver& d) {
      EXPECT_EQ(w.ReportOwner(), dialog);
      // The two attendance sources come from the owner and "Donation" from the saved row, whose
      // eleven flags have their 1 in fifth place. The set must be the same at all three openings.
      EXPECT_EQ(w.cxCheckComboBoxAwardSource->CheckedItems(),
                (std::vector<std::string>{"Church Attendance", "Club Attendance", "Donation"}));
      EXPECT_EQ(w.cxComboBoxFromDate->Text(), c.shown) << c.date;
      EXPECT_EQ(w.cxComboBoxToDate->Text(), c.shown) << c.date;
      d.Click(w.btnClose);
    });
    // An empty date is passed as no parameter at all, not as one empty text.
    EXPECT_TRUE(TFormManager::ShowReport("TReportAwardList", "Award List", c.date.empty() ? std::vector<std::string>{}
                                                                                          : std::vector<std::string>{c.date},
                                         "", dialog));
  }
  // The dialog goes last, since the report windows opened above had it as their owner.
  delete dialog;
}

TEST_F(AwardListTest, ADateListNeverPassesTheOther) {
  TReportAwardList* w = Open();
  // From moves back to 10/7 while To stands at 11/11. The two do not cross, so To stays.
  ui().Select(w->cxComboBoxFromDate, "10/7/2026");
  EXPECT_EQ(w->cxComboBoxToDate->Text(), "11/11/2026");
  // To now falls before From (9/16 against 10/7), so From is pulled back to the same day.
  ui().Select(w->cxComboBoxToDate, "9/16/2026");
  EXPECT_EQ(w->cxComboBoxFromDate->Text(), "9/16/2026");
  // The other direction: From passes To (10/21 against 9/16), so To is pushed forward to the same
  // day.
  ui().Select(w->cxComboBoxFromDate, "10/21/2026");
  EXPECT_EQ(w->cxComboBoxToDate->Text(), "10/21/2026");
  Close(w);
}

TEST_F(AwardListTest, TheAwardConditionsChooseTheRowsAndMembersWithoutAPassingAwardDoNotPrint) {
  TReportAwardList* w = Open();
  // The window opens on clubbers only. Leaders are added so that Leo's award prints too and the
  // printed rows can be compared with a plain count of the Award table.
  ui().Select(w->memberTypeComboBox, "Clubbers and Leaders");
  const std::vector<std::string> all = {"Book",  "Achievement", "Church Attendance", "Club Attendance",
                                        "Donation", "Event", "Other", "Section", "Section Group", "Service", "Training"};
  const struct {
    const char* name;
    const char* award;
    const char* status;
    std::vector<std::string> sources;
    bool exclude;
    const char *from, *to;
    std::string where;  // of the test's own count
    std::vector<std::string> members;
  } cases[] = {
      {"every award", "(All Awards)", "(All)", {}, false, "9/16/2026", "11/11/2026", "", {"Adams, Lily", "Baker, Noah", "Cole, Ava", "Dunn, Leo"}},
      {"one name, with an apostrophe", "Builder's Award", "(All)", {}, false, "9/16/2026", "11/11/2026",
       "Award_Name = 'Builder''s Award'", {"Adams, Lily", "Cole, Ava"}},
      {"not received", "(All Awards)", "Not Received", {}, false, "9/16/2026", "11/11/2026", "Award_Received = 'No'",
       {"Adams, Lily", "Baker, Noah", "Cole, Ava", "Dunn, Leo"}},
      {"received", "(All Awards)", "Received", {}, false, "9/16/2026", "11/11/2026", "Award_Received = 'Yes'",
       {"Adams, Lily", "Baker, Noah", "Cole, Ava"}},
      {"a source set", "(All Awards)", "(All)", {"Book", "Section"}, false, "9/16/2026", "11/11/2026",
       "Award_Source in ('Book', 'Section')", {"Adams, Lily", "Baker, Noah"}},
      {"from and to inclusive", "(All Awards)", "(All)", {}, false, "10/7/2026", "10/21/2026",
       "Date_Earned >= '2026-10-07' and Date_Earned <= '2026-10-21'", {"Adams, Lily", "Cole, Ava", "Dunn, Leo"}},
      {"entrance booklets excluded, bookless awards kept", "(All Awards)", "(All)", {"Book", "Club Attendance"}, true,
       "9/16/2026", "11/11/2026", "Award_Source in ('Book', 'Club Attendance') and (Book_ID is null or Book_ID <> 501)", {"Adams, Lily", "Baker, Noah"}},
  };
  // All cases run in one window, so each sets every criterion again; one left out would carry over
  // from the case before.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ui().Select(w->cxComboBoxAwardName, c.award);
    ui().Select(w->cxComboBoxAwardStatus, c.status);
    w->cxCheckComboBoxAwardSource->CheckOnly(c.sources.empty() ? all : c.sources);
    // An empty set ends with no source checked. The expected counts then have no source condition,
    // so nothing checked must mean every source.
    if (c.sources.empty()) w->cxCheckComboBoxAwardSource->CheckOnly({});
    ui().Check(w->cxCheckBoxExcludeEntranceBooklets, c.exclude);
    // With To first at the latest date, choosing From cannot push it. Each case has from no later
    // than to, so the last choice leaves From where it was put.
    ui().Select(w->cxComboBoxToDate, "11/11/2026");
    ui().Select(w->cxComboBoxFromDate, c.from);
    ui().Select(w->cxComboBoxToDate, c.to);
    const TPrinted printed = Run(w);
    // The same range written as SQL, with both ends included. From 10/7 to 10/21 it finds four
    // awards: two of Lily's, one of Ava's and Leo's pin on the last day.
    const std::string range = "Club_Year = '2026-2027' and Date_Earned >= '" + Iso(c.from) + "' and Date_Earned <= '" +
                              Iso(c.to) + "'";
    // One printed row is expected for each award that the test's own query counts. With every
    // award that is 3 for Lily, 2 for Noah, 2 for Ava and 1 for Leo, so 8.
    EXPECT_EQ(static_cast<int>(printed.Column("Award Name").size()),
              Count("Award where " + range + (std::string(c.where).empty() ? "" : " and " + c.where)));
    // Each member is named once however many awards print, and a member with no passing award is
    // absent, as Noah is between 10/7 and 10/21.
    EXPECT_EQ(printed.Column("Member Name"), c.members);
  }
  // The entrance booklet's award goes, Lily's attendance award stays.
  w->cxCheckComboBoxAwardSource->CheckOnly({"Book", "Club Attendance"});
  // The window still holds the last case's criteria: the exclusion box checked and the dates from
  // 9/16 to 11/11/2026. The attendance award has no book, and a null Book_ID must not count as
  // excluded.
  TPrinted printed = Run(w);
  EXPECT_FALSE(printed.Anywhere("Entrance Booklet"));
  EXPECT_TRUE(printed.Anywhere("Perfect Attendance"));
  // Without any entrance booklet the box removes nothing.
  Exec("update Gen_Book set IsEntranceBooklet = False");
  // The exclusion box is still checked here; only the table has changed, and the new run reads it
  // without reopening the window.
  printed = Run(w);
  EXPECT_TRUE(printed.Anywhere("Entrance Booklet"));
  Close(w);
}

TEST_F(AwardListTest, NoPassingAwardAndNoListedMemberAreToldInThatOrder) {
  TReportAwardList* w = Open();
  // 11/11/2026 has no Service award.
  w->cxCheckComboBoxAwardSource->CheckOnly({"Service"});
  // The expected message is registered before the click that brings it up. With no passing award,
  // this message comes alone and the members are not reported on.
  ui().Expect(Box::Information("No Award records match the selection criteria."));
  ui().Click(w->btnPreview);
  // Leo's Service award passes, but he is a leader and the list is of clubbers.
  ui().Select(w->cxComboBoxFromDate, "10/21/2026");
  // Moving From back to 10/21 leaves To at 11/11, so the range now takes in the Service Pin.
  // Awards are found, and the second check, on members, is the one that stops the preview.
  ui().Expect(Box::Information("No Member records match the selection criteria."));
  ui().Click(w->btnPreview);
  // Both previews ended at their message, so no job reached a device.
  EXPECT_TRUE(devices_->Jobs.empty());
  Close(w);
}

TEST_F(AwardListTest, EachGroupByKeepsItsGroupsAndTheHeadersNameThem) {
  TReportAwardList* w = Open();
  WholeYear(w);
  const struct {
    const char* groupBy;
    bool newPage;
    std::vector<std::string> groups;
    const char* grouping;            // the grouping label of the first page
    std::vector<std::string> pages;  // with new page: each page's club and group label
  } cases[] = {
      {"<none>", false, {"NoGroup"}, "", {}},
      {"Club Name", false, {"Club_Name"}, "Grouped by: Club Name", {}},
      {"Club Name", true, {"Club_Name"}, "Grouped by: Club Name", {"Sparks", "T&T"}},
      {"Club Name, Grade", false, {"Club_Name", "Grade"}, "Grouped by: Club Name and Grade", {}},
      {"Club Name, Grade", true, {"Grade"}, "Grade 1", {"Sparks Grade 1", "Sparks Grade K", "T&T <grade unknown>"}},
      {"Club Name, Team Color", false, {"Club_Name", "vClubNameTeamColor"}, "Grouped by: Club Name and Team Color", {}},
      {"Club Name, Team Color", true, {"vClubNameTeamColor"}, "<no team color>",
       {"Sparks <no team color>", "Sparks Red Team", "T&T Blue Team"}},
      {"Club Name, Team Name", false, {"Club_Name", "vClubNameTeamName"}, "Grouped by: Club Name and Team Name", {}},
      {"Club Name, Team Name", true, {"vClubNameTeamName"}, "<no team name>",
       {"Sparks <no team name>", "Sparks Sparks Red", "T&T T&T Blue"}},
      {"Club Name, Leader Name", false, {"Club_Name", "vClubNameLeaderName"}, "Grouped by: Club Name and Leader Name", {}},
      {"Club Name, Leader Name", true, {"vClubNameLeaderName"}, "<no leader>",
       {"Sparks <no leader>", "Sparks Ms. Hall", "T&T Mr. Reed"}},
  };
  // With a new page per group only the finer group remains in the layout: "Club Name, Grade" goes
  // from Club_Name and Grade to Grade alone, and the club's name is looked for on each page
  // instead.
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.groupBy) + (c.newPage ? " new page" : ""));
    ui().Select(w->cxRadioGroupGroupBy, c.groupBy);
    if (w->cxCheckBoxNewPage->Enabled()) ui().Check(w->cxCheckBoxNewPage, c.newPage);
    const TPrinted printed = Run(w);
    std::vector<std::string> groups;
    for (const TReportGroup& g : w->Layout().Groups) groups.push_back(g.Name);
    EXPECT_EQ(groups, c.groups);
    ASSERT_FALSE(printed.Model.Pages.empty());
    EXPECT_TRUE(c.grouping[0] == 0 || printed.OnPage(0, c.grouping)) << printed.Model.DumpPage(0);
    if (!c.newPage) {
      EXPECT_EQ(printed.Model.Pages.size(), 1u);
      continue;
    }
    // The page count is settled first, so a missing or extra group stops the case with a dump of
    // the whole report.
    ASSERT_EQ(printed.Model.Pages.size(), c.pages.size()) << printed.Model.Dump();
    for (size_t p = 0; p < c.pages.size(); ++p) {
      const std::string& page = c.pages[p];
      // The text is cut at its first blank, because club and group are separate runs: "T&T T&T
      // Blue" is looked for as "T&T" and "T&T Blue". A lone "Sparks" has no second part.
      const size_t blank = page.find(' ');
      EXPECT_TRUE(printed.OnPage(p, page.substr(0, blank))) << printed.Model.DumpPage(p);
      if (blank != std::string::npos) EXPECT_TRUE(printed.OnPage(p, page.substr(blank + 1))) << printed.Model.DumpPage(p);
      // Numbered within its group.
      EXPECT_TRUE(printed.OnPage(p, "Page 1 of 1")) << printed.Model.DumpPage(p);
    }
  }
  Close(w);
}

TEST_F(AwardListTest, NamesHeadingsSpacingAndAnEmptyDateReceived) {
  TReportAwardList* w = Open();
  // The window opens on 11/11/2026 alone, so the range is widened to take in all the clubbers'
  // awards of the year.
  WholeYear(w);
  ui().Select(w->cxRadioGroupGroupBy, "<none>");
  ui().Select(w->memberTypeComboBox, "Clubber");
  w->cxCheckComboBoxAwardSource->CheckOnly({});
  ui().Select(w->cxRadioGroupSortBy, "First Name");
  TPrinted printed = Run(w);
  // The sort choice also sets how names are written: "Ava Cole" when sorted by first name, "Cole,
  // Ava" when sorted by last name.
  EXPECT_EQ(printed.Column("Clubber Name"), (std::vector<std::string>{"Ava Cole", "Lily Adams", "Noah Baker"}));
  ui().Select(w->cxRadioGroupSortBy, "Last Name");
  // Perfect Attendance had no date received. It now gets the zero date instead, to show that the
  // two print alike.
  Exec("update Award set Date_Received = '1899-12-30' where Award_Name = 'Perfect Attendance'");
  printed = Run(w);
  EXPECT_EQ(printed.Column("Clubber Name"), (std::vector<std::string>{"Adams, Lily", "Baker, Noah", "Cole, Ava"}));
  // Lily's awards by date earned; only the received ones have a date
  // received, a date of 0 (12/30/1899) printing blank as no date does.
  const std::vector<std::string> earned = printed.Column("Earned");
  // Adams sorts first, so the first three rows are Lily's. As dates they are in order; sorted as
  // text, 10/14 would come before 10/7.
  EXPECT_EQ(std::vector<std::string>(earned.begin(), earned.begin() + 3),
            (std::vector<std::string>{"10/7/2026", "10/14/2026", "11/11/2026"}));
  // The three are the Entrance Booklet, the Sparks Handbook and Section Group A. A fourth entry
  // would mean that the zero date had been printed.
  EXPECT_EQ(printed.Column("Received").size(), 3u);

  const struct {
    const char* type;
    const char* heading;
  } headings[] = {{"Clubber", "Clubber Name"}, {"Leader", "Leader Name"}, {"Clubbers and Leaders", "Member Name"}};
  for (const auto& h : headings) {
    ui().Select(w->memberTypeComboBox, h.type);
    // A heading that is not found gives an empty column, so this one check covers both the
    // heading's wording and at least one name below it.
    EXPECT_FALSE(Run(w).Column(h.heading).empty()) << h.type;
  }

  const struct {
    const char* spacing;
    double inches;
  } spacings[] = {{"Single", 0.22}, {"Double", 0.5}, {"Triple", 0.75}, {"Quadruple", 1.0}};
  ui().Select(w->memberTypeComboBox, "Clubber");
  for (const auto& s : spacings) {
    ui().Select(w->cxRadioGroupVerticalSpacing, s.spacing);
    printed = Run(w);
    // The step between Lily's first two award rows (Ava's Builder's
    // Award comes after them, on the next page at the widest spacing).
    std::vector<TUnits> tops;
    // Only the first page is searched, since positions on different pages cannot be subtracted.
    // Lily comes first by last name, so the first two matches are her rows.
    for (const TPageItem& i : printed.Model.Pages[0].Items)
      if (i.Kind == TPageItemKind::Text && (i.Text == "Builder's Award" || i.Text == "Entrance Booklet"))
        tops.push_back(i.Box.Top);
    // Both rows must be there before the step between them is taken.
    ASSERT_GE(tops.size(), 2u) << s.spacing;
    EXPECT_EQ(tops[1] - tops[0], Inches(s.inches)) << s.spacing;
  }
  Close(w);
}

TEST_F(AwardListTest, TheTitlesNameTheCriteria) {
  // Only Lily and Noah get the code, so the code criterion has members to leave out.
  Exec("update Person set Code = 'A1' where Person_ID in (9201, 9202)");
  TReportAwardList* w = Open();
  // Setting To to 10/7 pulls From back from 11/11 with it, and From is then moved on its own to
  // 9/16. In this range and the preselected sources, Noah's Sparks Handbook is the one award of a
  // member with code A1.
  ui().Select(w->cxComboBoxToDate, "10/7/2026");
  ui().Select(w->cxComboBoxFromDate, "9/16/2026");
  ui().Check(w->memberStatusCheckComboBox, {"Active"});
  ui().Type(w->memberCodeText, "A1");
  ui().Check(w->cxCheckBoxExcludeEntranceBooklets, true);
  const TPrinted printed = Run(w);
  // Runs are compared whole, so the double blanks and the blanks at the end of these titles are
  // part of what is checked.
  for (const char* text : {"Award List", "Active Clubbers  Code A1  ", "Awards earned from 9/16/2026 to 10/7/2026",
                           "Award Selection: (All Awards)     Source(s): Book, Section, Section Group      "
                           "(Entrance booklet awards have been excluded)",
                           "Page 1 of 1"})
    EXPECT_TRUE(printed.OnPage(0, text)) << text << "\n" << printed.Model.DumpPage(0);
  Close(w);
}

TEST_F(AwardListTest, ShadedMembersShadeTheirAwardRowsInTheirColour) {
  TReportAwardList* w = Open();
  WholeYear(w);
  ui().Select(w->cxRadioGroupGroupBy, "<none>");
  w->cxCheckComboBoxAwardSource->CheckOnly({});
  ui().Check(w->applyShadingCheckBox, true);
  ui().Select(w->applyShadingColorCombo, "LightBlue");
  const TPrinted printed = Run(w);
  // Rows of Lily (shaded: her band and her three awards), Noah (not) and
  // Ava (shaded: her band and her two awards).
  int shaded = 0;
  // The number is the chosen LightBlue with blue in the high byte: red AD, green D8, blue E6.
  // Rectangles of another colour are not counted.
  for (const TPageItem& i : printed.Model.Pages[0].Items)
    if (i.Kind == TPageItemKind::Rectangle && i.Brush.Color == 0xE6D8AD) ++shaded;
  // The shading changes from member to member, not from row to row. Lily gives 1 + 3 and Ava 1 +
  // 2, so 7, with Noah between them unshaded.
  EXPECT_EQ(shaded, 1 + 3 + 1 + 2) << printed.Model.DumpPage(0);
  Close(w);
}

TEST_F(AwardListTest, AYearWithoutClubDatesListsTheYearsAwards) {
  // The date lists are filled from the year's club dates, so without them both ends of the range
  // are empty and only the club year limits the awards.
  Exec("update Club_Session set IsClubDate = False where Club_Year = '2026-2027'");
  TReportAwardList* w = Open();
  EXPECT_EQ(w->cxComboBoxFromDate->Text(), "");
  w->cxCheckComboBoxAwardSource->CheckOnly({});
  const TPrinted printed = Run(w);
  // The count is of clubbers' awards because the window opens on clubbers: 3 for Lily, 2 for Noah
  // and 2 for Ava. Leo's pin is left out.
  EXPECT_EQ(static_cast<int>(printed.Column("Award Name").size()), Count("Award A, Person P where A.Person_ID = "
                                                                            "P.Person_ID and P.Member_Type = 'Clubber' "
                                                                            "and A.Club_Year = '2026-2027'"));
  EXPECT_FALSE(printed.Anywhere("Section 2"));
  // With no dates chosen the range title must be left out, not printed with two gaps.
  EXPECT_FALSE(printed.OnPage(0, "Awards earned from  to "));
  Close(w);
}

}  // namespace
}  // namespace kstest::foundation
