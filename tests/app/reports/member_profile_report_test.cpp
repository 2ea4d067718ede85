// The member profile report: its opening states, the choice and order of
// the members, the calculated values, the handbook progress figures, the
// attendance grid, the awards, the handbook status pages, the photo and
// the logo, over a club "Stars" of twelve Wednesdays and members of the
// test's own.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "app/foundation/ravir_query.h"
#include "app/foundation/shared_routines_lists.h"
#include "app/reports/member_profile_report.h"
#include "platform/runtime/datetime.h"
#include "platform/ui/pictures.h"
#include "tests/app/reports/report_fixture.h"

namespace kstest::foundation {
namespace {

// The page model of a run, searched by text.
struct TProfilePages {
  TPageModel Model;
  // Returns the first text item equal to aText as a whole, not as a part, or null when the page
  // does not exist or lacks it. The pointer leads into Model, so it must not be used after this
  // object is assigned a new run.
  const TPageItem* Find(size_t aPage, const std::string& aText) const {
    if (aPage >= Model.Pages.size()) return nullptr;
    for (const TPageItem& i : Model.Pages[aPage].Items)
      if (i.Kind == TPageItemKind::Text && i.Text == aText) return &i;
    return nullptr;
  }
  bool OnPage(size_t aPage, const std::string& aText) const { return Find(aPage, aText) != nullptr; }
  // Since Find compares whole texts, looking for "Allergies: " finds a label printed without a
  // value and not "Allergies: Peanuts".
  bool Anywhere(const std::string& aText) const {
    for (size_t p = 0; p < Model.Pages.size(); ++p)
      if (OnPage(p, aText)) return true;
    return false;
  }
  // Keeps the order of the page model, which the photo test relies on to tell the photo from the
  // logo. A page past the end gives an empty list, and the pointers last as long as those from
  // Find.
  std::vector<const TPageItem*> Items(size_t aPage, TPageItemKind aKind) const {
    std::vector<const TPageItem*> out;
    if (aPage < Model.Pages.size())
      for (const TPageItem& i : Model.Pages[aPage].Items)
        if (i.Kind == aKind) out.push_back(&i);
    return out;
  }
  // The texts on a page left to right on the line of the run aText.
  std::string LineOf(size_t aPage, const std::string& aText) const {
    // The first match decides the line, so aText should be unique on the page or occur first on
    // the line that is wanted.
    const TPageItem* at = Find(aPage, aText);
    if (at == nullptr) return "";
    std::vector<const TPageItem*> line;
    // Items belong to the line when their top edges are exactly equal, whatever column or band
    // they come from. Turned texts, such as the dates of the attendance grid, are left out.
    for (const TPageItem& i : Model.Pages[aPage].Items)
      if (i.Kind == TPageItemKind::Text && i.Angle == 0 && i.Box.Top == at->Box.Top) line.push_back(&i);
    // The model lists items in its own order, so they are sorted by their left edge to read as on
    // paper.
    std::sort(line.begin(), line.end(), [](auto* a, auto* b) { return a->Box.Left < b->Box.Left; });
    std::string out;
    // Joins with a bar between texts, for example "Suffix:|Age:|9". A label without a value shows
    // up as two neighbouring labels.
    for (const TPageItem* i : line) out += (out.empty() ? "" : "|") + i->Text;
    return out;
  }
};

// Paints the upper half red and the lower half blue. The tests choose the width and height to give
// the picture known proportions.
std::vector<uint8_t> ProfileJpeg(int aWidth, int aHeight) {
  TBitmap b(aWidth, aHeight);
  for (int y = 0; y < aHeight; ++y)
    for (int x = 0; x < aWidth; ++x) b.SetPixelColor(x, y, y < aHeight / 2 ? clRed : clBlue);
  return EncodeJpeg(b, 90);
}

// Shared ground for the report tests: a club with known dates, two handbooks and four people, with
// helpers that insert further rows, work the window and run the report into a searchable page
// model. Rows a test needs go in before Run, which prepares the report anew each time.
class MemberProfileTest : public ReportTest {
 protected:
  void SetUp() override {
    ReportTest::SetUp();
    RegisterReportWindows();
    // Drops the saved settings of this report, so a test starts from the window's defaults and not
    // from choices stored earlier.
    Exec("delete from Report_Mod where ReportID = 195");
    // Stars meets on the twelve Wednesdays from 9/2/2026 to 11/18/2026.
    Exec("delete from Gen_Club_Name where Club_Name = 'Stars'");
    Exec("insert into Gen_Club_Name (Club_Year, Club_Name, Base_Club, Logical_Order, Club_Status, Meeting_Day) values "
         "('2026-2027', 'Stars', 'Sparks', 90, 'Active', 'Wednesday')");
    // Week numbers start at 1 while the index starts at 0: index 0 is week 1 on 9/2/2026, index 11
    // is week 12 on 11/18/2026.
    for (int i = 0; i < 12; ++i)
      Exec("insert into Club_Session (Club_Year, Club_Name, Session_Date, Week_Number, Quarter, Meeting_Day, "
           "IsClubDate) values ('2026-2027', 'Stars', '" + Iso(StarsDate(i)) + "', " + std::to_string(i + 1) +
           ", '1st', 'Wednesday', True)");
    // The address and the phone row below are what the calculated values test later looks for on
    // Zoe's page.
    Exec("update Household set Parent_Name = 'Pat Tester', Address_Line1 = '1 Main St', City = 'Springfield', "
         "State = 'IL', Postal_Code = '62701', Church_Name = 'Grace Church' where Household_ID = 9001");
    Exec("insert into Communication (Household_ID, Category, Type, Display_As, Contact_Person) values "
         "(9001, 'Phone', 'Home', '555-0100', 'Pat Tester')");
    // Book 501 is the one entrance booklet, 502 a handbook of four
    // required sections.
    Exec("update Gen_Book set IsEntranceBooklet = False");
    // Clears both ids before the inserts, so that rows already stored under them cannot collide
    // with the test's own.
    Exec("delete from Gen_Book where Book_ID in (501, 502)");
    Exec("insert into Gen_Book (Book_ID, Book_Name, Base_Club, ClubOrder_BookOrder, IsEntranceBooklet, "
         "Req_Section_Count) values (501, 'Test Entrance Booklet', 'Sparks', 99001, True, 2)");
    Exec("insert into Gen_Book (Book_ID, Book_Name, Base_Club, ClubOrder_BookOrder, IsEntranceBooklet, "
         "Req_Section_Count) values (502, 'Test Handbook', 'Sparks', 99002, False, 4)");
    // Zoe Adams and Max Baker in Stars, Amy Cole in T&T, Lee Hill a leader.
    Person(9501, "Zoe", "Adams", "Stars", "Blue", "Rockets", "Mr. Hill");
    // The values are picked so that the sort orders differ. Amber and Comets put Max before Zoe by
    // color and by team, while "Mr. Hill" before "Ms. Young" puts Zoe first by leader.
    Person(9502, "Max", "Baker", "Stars", "Amber", "Comets", "Ms. Young");
    Person(9503, "Amy", "Cole", "T&T", "Green", "Arrows", "Ms. Allen");
    // A leader in the same club as Zoe and Max shows that the member type narrows the choice: he
    // must not turn up among the clubbers of Stars.
    Person(9504, "Lee", "Hill", "Stars", "", "", "", "Leader");
  }

  // Dates count in days, so adding 7 * i steps by weeks: index 2 is 9/16/2026 and index 4 is
  // 9/30/2026.
  static TDateTime StarsDate(int i) { return EncodeDate(2026, 9, 2) + 7 * i; }
  static std::string Iso(TDateTime aDate) { return FormatDateTime("yyyy-mm-dd", aDate, DefaultFormatSettings()); }
  // Builds the name as the member list shows it: "Zoe" and "Adams" give "Adams, Zoe".
  static std::string Filing(const std::string& aFirst, const std::string& aLast) { return aLast + ", " + aFirst; }

  // Creates the member through the fixture's Member, then overwrites the names and the team. The
  // Role update matches by person alone, so a role for another year has to be inserted after this
  // call or it would get the same team.
  void Person(int32_t aID, const std::string& aFirst, const std::string& aLast, const std::string& aClub,
              const std::string& aColor, const std::string& aTeam, const std::string& aLeader,
              const std::string& aType = "Clubber") {
    Member(aID, aFirst, aClub, aType);
    const std::string id = std::to_string(aID);
    Exec("update Person set Last_Name = '" + aLast + "', Filing_Name = '" + Filing(aFirst, aLast) +
         "', Mailing_Name = '" + aFirst + " " + aLast + "', Leader_Name = '" + aLeader + "' where Person_ID = " + id);
    Exec("update Role set Team_Color = '" + aColor + "', Team_Name = '" + aTeam + "' where Person_ID = " + id);
  }
  // Records one club date for a person in Stars. The index is the one StarsDate takes, so 0 to 11
  // match the sessions made in SetUp. The attendance flags are 1 or 0, and the church pair goes
  // into the SS_ columns.
  void Attendance(int32_t aPerson, int aIndex, int aAttend, int aExcused, int aChurch, int aChurchExcused) {
    Exec("insert into Person_Session (Person_ID, Session_ID, Club_Year, Session_Date, Week_Number, Club_Name, "
         "Member_Type, Person_Status, Attend, Attend_Excused, SS_Attend, SS_Attend_Excused) values (" +
         std::to_string(aPerson) + ", " + std::to_string(90000 + aIndex) + ", '2026-2027', '" + Iso(StarsDate(aIndex)) +
         "', " + std::to_string(aIndex + 1) + ", 'Stars', 'Clubber', 'Active', " + std::to_string(aAttend) + ", " +
         std::to_string(aExcused) + ", " + std::to_string(aChurch) + ", " + std::to_string(aChurchExcused) + ")");
  }
  // Inserts an award that counts as received. An empty aBook is stored as null, the case of an
  // award that belongs to no book.
  void Award(int32_t aPerson, const std::string& aName, const std::string& aSource, const std::string& aBook,
             const std::string& aYear, const std::string& aReceived) {
    Exec("insert into Award (Person_ID, Award_Name, Award_Source, Book_ID, Club_Year, Award_Received, Date_Received) "
         "values (" + std::to_string(aPerson) + ", " + QuotedSqlText(aName) + ", '" + aSource + "', " +
         (aBook.empty() ? "null" : aBook) + ", '" + aYear + "', 'Yes', '" + aReceived + "')");
  }
  // An empty aCompleted means the book is still open: Completed becomes 'No' and the date null, so
  // the two cannot disagree. The order value is derived from the id, 502 giving 99002, the same as
  // in Gen_Book.
  void Book(int32_t aPerson, int32_t aBook, const std::string& aName, bool aCurrent, int aPercent,
            const std::string& aCompleted) {
    Exec("insert into Book (Person_ID, Book_ID, Book_Name, Book_Order, ClubOrder_BookOrder, Item_Number, IsCurrent, "
         "Percent_Complete, Completed, Completed_Date, Person_Status) values (" + std::to_string(aPerson) + ", " +
         std::to_string(aBook) + ", '" + aName + "', 1, " + std::to_string(99000 + aBook % 100) + ", 'T" +
         std::to_string(aBook) + "', " + (aCurrent ? "True" : "False") + ", " + std::to_string(aPercent) + ", '" +
         (aCompleted.empty() ? "No" : "Yes") + "', " + (aCompleted.empty() ? "null" : "'" + aCompleted + "'") +
         ", 'Active')");
  }
  // Completion follows the same rule as in Book: an empty date gives 'No' and null. All sections
  // go into unit 1, so aOrder alone sets their sequence.
  void Section(int32_t aPerson, int32_t aBook, int aOrder, const std::string& aName, bool aRequired,
               const std::string& aCompleted) {
    Exec("insert into Section (Person_ID, Book_ID, Unit_Order, Section_Order, Section_Name, Required, Completed, "
         "Completed_Date) values (" + std::to_string(aPerson) + ", " + std::to_string(aBook) + ", 1, " +
         std::to_string(aOrder) + ", '" + aName + "', '" + (aRequired ? "Yes" : "No") + "', '" +
         (aCompleted.empty() ? "No" : "Yes") + "', " + (aCompleted.empty() ? "null" : "'" + aCompleted + "'") + ")");
  }

  // Without names the window opens on the criteria; with names it opens on the specific names. It
  // is shown non-modally, so the test goes on working with it and ends with Close.
  TReportMemberProfile* Open(const std::vector<std::string>& aNames = {}, const std::string& aType = "Clubber") {
    auto* w = MakeForm<TReportMemberProfile>(Application, aType, aNames);
    w->Show();
    return w;
  }
  // The pump lets the pending messages of the closing run before the test goes on. By then the
  // choices that are kept between openings have been saved, as the tests that reopen the window
  // show.
  void Close(TReportMemberProfile* w) {
    ui().Click(w->btnClose);
    ui().Pump();
  }
  // The names checked, in specific-names mode.
  void Names(TReportMemberProfile* w, const std::vector<std::string>& aNames) {
    // The mode has to be switched first, because the list of names is disabled while the criteria
    // are chosen.
    ui().Click(w->cxRadioButtonSpecificNames);
    ui().Check(w->cxCheckComboBoxMembers, aNames);
  }
  TProfilePages Run(TReportMemberProfile* w) {
    // Preparing comes before fetching the report: it applies the choices now set in the window, so
    // a test can change a box and simply run again.
    w->PrepareReport();
    TReportRunOptions options;
    // A fixed print time keeps the pages independent of the day the test runs.
    options.PrintDateTime = EncodeDate(2026, 11, 12);
    return TProfilePages{RunReport(w->GetReportToPrint(), options)};
  }
  // The mailing names of the member pages, in page order.
  std::vector<std::string> Printed(const TProfilePages& aPages) {
    // Yields one name per member page, so a test can compare both who was printed and in what
    // order.
    std::vector<std::string> out;
    for (size_t p = 0; p < aPages.Model.Pages.size(); ++p) {
      // Status pages belong to a member already counted by the page before them.
      if (aPages.OnPage(p, "Current Handbook Status Report")) continue;
      const std::string line = aPages.LineOf(p, "for");
      // Takes the text after "for|" up to the next bar. In "for|Zoe Adams|x" the bar is at 13, and
      // 13 - 4 gives the nine characters of the name. With no further bar the length becomes huge
      // and substr stops at the end of the line.
      if (line.rfind("for|", 0) == 0) out.push_back(line.substr(4, line.find('|', 4) - 4));
    }
    return out;
  }
};

TEST_F(MemberProfileTest, OpeningChoosesTheModeTheMemberTypeAndTheCheckedNames) {
  // Opened without names: the criteria are active and the list of names is disabled.
  TReportMemberProfile* w = Open();
  EXPECT_EQ(w->Caption(), "Report:  Member Profile");
  EXPECT_TRUE(w->cxRadioButtonCriteria->Checked());
  EXPECT_FALSE(w->cxCheckComboBoxMembers->Enabled());
  EXPECT_TRUE(w->clubNameCheckComboBox->Enabled());
  EXPECT_FALSE(w->applyShadingCheckBox->Visible());
  // The default sort is the second choice. The first one is selected further down, so a saved
  // order can be told from the default.
  EXPECT_EQ(w->cxRadioGroupSortBy->ItemIndex(), 1);
  // Specific names with nothing checked cannot print.
  ui().Click(w->cxRadioButtonSpecificNames);
  EXPECT_FALSE(w->clubNameCheckComboBox->Enabled());
  EXPECT_FALSE(w->btnPrint->Enabled());
  EXPECT_FALSE(w->btnPreview->Enabled());
  ui().Check(w->cxCheckComboBoxMembers, {Filing("Max", "Baker")});
  EXPECT_TRUE(w->btnPreview->Enabled());
  // Changed just before closing, so that the windows opened next can show whether the order was
  // stored.
  ui().Select(w->cxRadioGroupSortBy, "First Name");
  Close(w);

  // The second case mixes a real leader with an unknown name: the unknown one is dropped without
  // stopping the other. In the third nothing matches, so the window opens in specific-names mode
  // with no one checked.
  const struct {
    std::vector<std::string> names;
    const char* type;
    const char* shown;
    std::vector<std::string> checked;
  } cases[] = {
      {{Filing("Zoe", "Adams")}, "Clubber", "Clubber", {Filing("Zoe", "Adams")}},
      {{Filing("Lee", "Hill"), "Nobody, Here"}, "Leader", "Leader", {Filing("Lee", "Hill")}},
      // The exact name only: another case is another name.
      {{"adams, zoe"}, "Clubber", "Clubber", {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.names.front());
    w = Open(c.names, c.type);
    EXPECT_EQ(w->memberTypeComboBox->Text(), c.shown);
    EXPECT_TRUE(w->cxRadioButtonSpecificNames->Checked());
    EXPECT_TRUE(w->cxCheckComboBoxMembers->Enabled());
    EXPECT_EQ(w->cxCheckComboBoxMembers->CheckedItems(), c.checked);
    // Printing hangs on a checked name, so the case with no match must leave the button disabled.
    EXPECT_EQ(w->btnPrint->Enabled(), !c.checked.empty());
    // The saved sort order is back; the saved names are not.
    EXPECT_EQ(w->cxRadioGroupSortBy->ItemIndex(), 0);
    Close(w);
  }
  // The pattern covers the stored component names that begin with cx and end with Members; no row
  // means the checked names were never written.
  EXPECT_EQ(Count("Report_Mod where ReportID = 195 and Component_Name like 'cx%Members'"), 0);
  // From the report list: the criteria, with the saved sort order.
  ui().ExpectModal<TReportMemberProfile>([](TReportMemberProfile& m, TUiDriver& d) {
    EXPECT_TRUE(m.cxRadioButtonCriteria->Checked());
    EXPECT_FALSE(m.cxCheckComboBoxMembers->Enabled());
    EXPECT_TRUE(m.btnPrint->Enabled());
    EXPECT_EQ(m.cxRadioGroupSortBy->ItemIndex(), 0);
    d.Click(m.btnClose);
  });
  // An empty name list and an empty type lead to the criteria. The expectation above must already
  // be in place, since this call shows the window modally.
  EXPECT_TRUE(TFormManager::ShowReport("TReportMemberProfile", "Member Profile", {}, ""));
  // The leaders' list holds the leaders, not archived.
  Exec("update Person set Status = 'Archived' where Person_ID = 9502");
  // Opened after Max was archived, so the list of names is filled from the changed data.
  w = Open();
  ui().Click(w->cxRadioButtonSpecificNames);
  EXPECT_EQ(w->cxCheckComboBoxMembers->Items.IndexOf(Filing("Max", "Baker")), -1);
  EXPECT_GE(w->cxCheckComboBoxMembers->Items.IndexOf(Filing("Zoe", "Adams")), 0);
  // Changing the type refills the list: Lee appears and Zoe, a clubber, disappears.
  ui().Select(w->memberTypeComboBox, "Leader");
  EXPECT_GE(w->cxCheckComboBoxMembers->Items.IndexOf(Filing("Lee", "Hill")), 0);
  EXPECT_EQ(w->cxCheckComboBoxMembers->Items.IndexOf(Filing("Zoe", "Adams")), -1);
  Close(w);
}

TEST_F(MemberProfileTest, SourcesDefaultToAllButSectionAndTheAttendanceBoxesStartChecked) {
  TReportMemberProfile* w = Open();
  // Collects the expected sources from the list itself, in list order, leaving out "Section". The
  // count of ten guards against a list that came up short or empty.
  std::vector<std::string> all;
  for (int i = 0; i < w->cxCheckComboBoxAwardSource->Items.Count(); ++i)
    if (w->cxCheckComboBoxAwardSource->Items[i] != "Section") all.push_back(w->cxCheckComboBoxAwardSource->Items[i]);
  EXPECT_EQ(all.size(), 10u);
  EXPECT_EQ(w->cxCheckComboBoxAwardSource->CheckedItems(), all);
  // Unchecking the attendance unchecks and disables the church box.
  ui().Check(w->cxCheckBoxIncludeAttendance, false);
  EXPECT_FALSE(w->cxCheckBoxIncludeChurchAttendance->Checked());
  EXPECT_FALSE(w->cxCheckBoxIncludeChurchAttendance->Enabled());
  // Checking attendance again enables the church box but does not check it: the earlier uncheck is
  // not undone.
  ui().Check(w->cxCheckBoxIncludeAttendance, true);
  EXPECT_TRUE(w->cxCheckBoxIncludeChurchAttendance->Enabled());
  EXPECT_FALSE(w->cxCheckBoxIncludeChurchAttendance->Checked());
  // Two kinds of choice are changed before closing. After reopening, the award sources are as left
  // here, while both attendance boxes are checked again.
  ui().Check(w->cxCheckComboBoxAwardSource, {"Book", "Club Attendance"});
  ui().Check(w->cxCheckBoxIncludeAttendance, false);
  Close(w);
  w = Open();
  EXPECT_EQ(w->cxCheckComboBoxAwardSource->CheckedItems(), (std::vector<std::string>{"Book", "Club Attendance"}));
  EXPECT_TRUE(w->cxCheckBoxIncludeAttendance->Checked());
  EXPECT_TRUE(w->cxCheckBoxIncludeChurchAttendance->Checked());
  EXPECT_TRUE(w->cxCheckBoxIncludeChurchAttendance->Enabled());
  Close(w);
}

TEST_F(MemberProfileTest, TheSelectionPrintsTheChosenMembersInTheSortOrder) {
  TReportMemberProfile* w = Open();
  // Lee is in Stars too, but the type is still Clubber, so just Zoe and Max are printed.
  ui().Check(w->clubNameCheckComboBox, {"Stars"});
  EXPECT_EQ(Printed(Run(w)), (std::vector<std::string>{"Zoe Adams", "Max Baker"}));

  const std::vector<std::string> three = {Filing("Zoe", "Adams"), Filing("Max", "Baker"), Filing("Amy", "Cole")};
  // In the orders that begin with the club, Stars comes before T&T, so Amy is last whatever the
  // second key. Within Stars, Amber before Blue and Comets before Rockets put Max first, while the
  // last name and the leader put Zoe first.
  const struct {
    const char* sort;
    std::vector<std::string> order;
  } sorts[] = {
      {"First Name", {"Amy Cole", "Max Baker", "Zoe Adams"}},
      {"Last Name", {"Zoe Adams", "Max Baker", "Amy Cole"}},
      {"Club Name, Last Name", {"Zoe Adams", "Max Baker", "Amy Cole"}},
      {"Club Name, Team Color", {"Max Baker", "Zoe Adams", "Amy Cole"}},
      {"Club Name, Team Name", {"Max Baker", "Zoe Adams", "Amy Cole"}},
      {"Club Name, Leader Name", {"Zoe Adams", "Max Baker", "Amy Cole"}},
  };
  Names(w, three);
  for (const auto& s : sorts) {
    // The same window is used for all the orders, so a run must not keep the order of the one
    // before.
    ui().Select(w->cxRadioGroupSortBy, s.sort);
    EXPECT_EQ(Printed(Run(w)), s.order) << s.sort;
  }
  // The shared flag must read false after these runs, the one by first name among them, so that
  // the report's choice does not linger.
  EXPECT_FALSE(SortByFirstName);
  // Preview runs the same pages in the preview window.
  size_t previewed = 0;
  ui().ExpectModal<TFormReportPreview>([&](TFormReportPreview& p, TUiDriver& d) {
    // The count is copied out while the preview is open. It starts at 0, so the check for three
    // pages also proves that the preview appeared.
    previewed = p.Model().Pages.size();
    d.Click(p.btnClose);
  });
  ui().Click(w->btnPreview);
  EXPECT_EQ(previewed, 3u);

  // Without a role of the year: printed, with no club, and no row added.
  Exec("delete from Role where Person_ID = 9503");
  // Counted after the delete, so the later comparison catches a role that the run might add for
  // Amy.
  const int roles = Count("Role");
  ui().Check(w->cxCheckComboBoxMembers, {Filing("Amy", "Cole")});
  const TProfilePages pages = Run(w);
  EXPECT_EQ(Printed(pages), (std::vector<std::string>{"Amy Cole"}));
  // Two labels side by side mean that nothing was printed after "Current Club:".
  EXPECT_EQ(pages.LineOf(0, "Current Club:"), "Nickname:|Current Club:") << pages.Model.DumpPage(0);
  EXPECT_EQ(Count("Role"), roles);

  // A club criterion still needs the role: Amy alone has code Z1, and
  // without her role she is in no club.
  Exec("update Person set Code = 'Z1' where Person_ID = 9503");
  ui().Click(w->cxRadioButtonCriteria);
  // The club choice made at the start is cleared, so the code alone selects. This is the control
  // case: Amy is found without a role as long as no club is asked for.
  ui().Check(w->clubNameCheckComboBox, {});
  ui().Type(w->memberCodeText, "Z1");
  EXPECT_EQ(Printed(Run(w)), (std::vector<std::string>{"Amy Cole"}));
  ui().Check(w->clubNameCheckComboBox, {"T&T"});
  // The message has to be expected before the click that raises it. No print job may result
  // either.
  ui().Expect(Box::Information("No member records match the selection criteria."));
  ui().Click(w->btnPreview);
  EXPECT_TRUE(devices_->Jobs.empty());
  Close(w);
}

TEST_F(MemberProfileTest, TheMembersCalculatedValues) {
  // The birth date lies 9 * 365 + 4 = 3289 days before today, with the time of day cut off. Nine
  // years hold at most three leap days, 3288 days in all, so the ninth birthday is always past and
  // the tenth far off. The age is 9 on whatever day the test runs.
  Exec("update Person set Leader_ID = 9504, Allergies = 'Peanuts', Birth_Date = '" +
       Iso(static_cast<double>(static_cast<int64_t>(UiNow())) - 1 - 365 * 9 - 3) + "' where Person_ID = 9501");
  // A blank team name and the color 'None' both count as no value, so the combined text shrinks to
  // "Stars" without a dash or a color label.
  Exec("update Role set Team_Name = '', Team_Color = 'None' where Person_ID = 9502");
  // An earlier year and a role that is not primary: the student leader note has to look beyond the
  // current role.
  Exec("insert into Role (Person_ID, Club_Year, Club_Name, Role_Name, IsPrimary) values "
       "(9501, '2024-2025', 'Stars', 'Leader-in-Training', False)");
  // Indexes 0 to 6 are attended, seven of twelve. Max gets no rows at all.
  for (int i = 0; i < 12; ++i) Attendance(9501, i, i < 7 ? 1 : 0, 0, 0, 0);
  TReportMemberProfile* w = Open();
  Names(w, {Filing("Zoe", "Adams"), Filing("Max", "Baker")});
  const TProfilePages pages = Run(w);
  // The window's query still holds the members after the run. Calculated values belong to the
  // current row, so the test must locate a person before reading them.
  ksdb::TKSDBQuery* m = w->qryMember;
  ASSERT_TRUE(m->Locate("Person_ID", Variant(9501), {}));
  EXPECT_EQ(m->FieldByName("vClubNameTeamName")->AsString(), "Stars - Rockets   Team Color - Blue");
  // The name comes from the person Leader_ID points to, not from the stored Leader_Name "Mr.
  // Hill". Max has a Leader_Name but was given no Leader_ID, and his text is empty.
  EXPECT_EQ(m->FieldByName("vLeaderName")->AsString(), "Leader: Lee Hill");
  EXPECT_EQ(m->FieldByName("vAge")->AsInteger(), 9);
  EXPECT_EQ(m->FieldByName("vAttendanceRatio")->AsString(), "7/12");
  ASSERT_TRUE(m->Locate("Person_ID", Variant(9502), {}));
  EXPECT_EQ(m->FieldByName("vClubNameTeamName")->AsString(), "Stars");
  EXPECT_EQ(m->FieldByName("vLeaderName")->AsString(), "");
  EXPECT_TRUE(m->FieldByName("vAge")->IsNull());
  // Twelve without any attendance row: the second figure comes from the club's dates, not from the
  // rows a member has.
  EXPECT_EQ(m->FieldByName("vAttendanceRatio")->AsString(), "0/12");

  EXPECT_TRUE(pages.OnPage(0, "Allergies: Peanuts")) << pages.Model.DumpPage(0);
  EXPECT_TRUE(pages.OnPage(0, "Note: Zoe has served as a Student Leader"));
  EXPECT_EQ(pages.LineOf(0, "Age:"), "Suffix:|Age:|9");
  EXPECT_TRUE(pages.OnPage(0, "Springfield, IL 62701"));
  EXPECT_EQ(pages.LineOf(0, "Home"), "Filing Name:|Tester|Home|555-0100|Pat Tester");
  // A member without allergies gets no bare label.
  EXPECT_FALSE(pages.Anywhere("Allergies: "));
  EXPECT_FALSE(pages.OnPage(1, "Note: Max has served as a Student Leader"));
  // Page numbers start again with each member, so Max's page, the second of the run, is 1 of 1.
  EXPECT_TRUE(pages.OnPage(1, "Page 1 of 1")) << pages.Model.DumpPage(1);
  Close(w);
}

// Checks the progress rule without a window or a database. One base case is copied and changed in
// a few values per variant, so a differing result can be traced to those values.
TEST(MemberProfileFigures, TheHandbookProgressRule) {
  const TDateTime today = EncodeDate(2026, 11, 11);
  THandbookProgressInput part;
  part.RequiredCount = 20;
  part.CompletedRequired = 8;
  part.CompletedThisYear = 6;
  part.FirstWeekThisYear = 3;
  part.CurrentWeek = 7;
  part.ClubDates = 30;
  part.BookID = 502;
  part.PercentComplete = 40;
  part.CurrentClubDate = today;
  const THandbookProgress p = ComputeHandbookProgress(part);
  // Both ends count: weeks 3 to 7 are 7 - 3 + 1 = 5 weeks. The weeks left are 30 - 7 = 23.
  EXPECT_EQ(p.WeeksElapsed, 5);
  EXPECT_EQ(p.WeeksLeft, 23);
  // Six sections in five weeks make 1.2 a week. Over 23 weeks that is 27.6, more than the 12 still
  // open, so the book is on schedule.
  EXPECT_DOUBLE_EQ(p.AverageSectionsPerWeek, 1.2);
  EXPECT_EQ(FormatSectionsPerWeek(p.AverageSectionsPerWeek), "1.2");
  EXPECT_TRUE(p.OnSchedule);
  // The 12 open sections at 1.2 a week take 10 weeks, or 70 days from the current club date.
  EXPECT_EQ(p.FinishDate, today + 70);
  EXPECT_EQ(p.SummaryText, "8 of 20");

  // The last club date of the year: a week earlier.
  THandbookProgressInput last = part;
  last.CurrentIsLastClubDate = true;
  EXPECT_EQ(ComputeHandbookProgress(last).FinishDate, today + 63);
  // Behind: 1 a week for 2 weeks left and 12 to go.
  THandbookProgressInput behind = part;
  // Five sections in five weeks lower the pace to 1 a week, and with 8 club dates in the year the
  // 12 open sections no longer fit.
  behind.CompletedThisYear = 5;
  behind.ClubDates = 8;
  EXPECT_FALSE(ComputeHandbookProgress(behind).OnSchedule);
  // A completed book finishes on its date.
  THandbookProgressInput done = part;
  done.Completed = true;
  // The actual date replaces the estimate, although the counts of the base case are still there.
  done.CompletedDate = EncodeDate(2026, 10, 7);
  EXPECT_EQ(ComputeHandbookProgress(done).FinishDate, EncodeDate(2026, 10, 7));
  // At 0 %: no figures.
  THandbookProgressInput none = part;
  // The counts stay as they were, so it is the percentage that switches the figures off.
  none.PercentComplete = 0;
  const THandbookProgress n = ComputeHandbookProgress(none);
  EXPECT_FALSE(n.Figures);
  EXPECT_FALSE(n.OnSchedule);
  EXPECT_EQ(n.SummaryText, "");
  // All done, nothing this year: on schedule, no finish date.
  THandbookProgressInput full = part;
  full.CompletedRequired = 20;
  // No sections this year means a pace of 0, from which no finish date can be worked out. With
  // nothing left to do, the book still counts as on schedule.
  full.CompletedThisYear = 0;
  full.PercentComplete = 100;
  const THandbookProgress f = ComputeHandbookProgress(full);
  EXPECT_TRUE(f.OnSchedule);
  EXPECT_EQ(f.SummaryText, "20 of 20");
  EXPECT_FALSE(f.HasFinishDate);
  // A half rounds to even: 5 / 4 = 1.25 gives 1.2, 7 / 4 = 1.75 gives 1.8.
  THandbookProgressInput half = part;
  // Starting in week 4 makes the elapsed time 7 - 4 + 1 = 4 weeks, the divisor that brings the
  // averages exactly onto a half.
  half.FirstWeekThisYear = 4;
  half.CompletedThisYear = 5;
  EXPECT_DOUBLE_EQ(ComputeHandbookProgress(half).AverageSectionsPerWeek, 1.2);
  half.CompletedThisYear = 7;
  EXPECT_DOUBLE_EQ(ComputeHandbookProgress(half).AverageSectionsPerWeek, 1.8);

  // One decimal is kept where there is one, and a whole number is written without it.
  EXPECT_EQ(FormatSectionsNeeded(1.5), "1.5");
  EXPECT_EQ(FormatSectionsNeeded(3), "3");
  // The full bar is 0.6 inch wide, so 45 percent gives 0.27 inch. Half a percent draws no bar.
  EXPECT_EQ(ProgressBarWidth(45), Inches(0.27));
  EXPECT_EQ(ProgressBarWidth(100), Inches(0.6));
  EXPECT_EQ(ProgressBarWidth(0.5), 0);
}

TEST_F(MemberProfileTest, TheAttendanceGrid) {
  // Zoe: 12 dates, 7 attended, church on the even ones, the third date
  // excused at club and the fifth at church.
  for (int i = 0; i < 12; ++i) Attendance(9501, i, i < 7 ? 1 : 0, i == 2 ? 1 : 0, i % 2 == 0 ? 1 : 0, i == 4 ? 1 : 0);
  // Max is printed along with Zoe although he has no attendance rows, to show how the grid looks
  // without data.
  TReportMemberProfile* w = Open();
  Names(w, {Filing("Zoe", "Adams"), Filing("Max", "Baker")});
  TProfilePages pages = Run(w);
  const TPageItem* heading = pages.Find(0, "2026-2027 Attendance ");
  ASSERT_NE(heading, nullptr) << pages.Model.DumpPage(0);
  // Copied as a value because pages is assigned again further down, after which the heading
  // pointer would be invalid.
  const TUnits top = heading->Box.Top;
  std::vector<const TPageItem*> labels;
  // The dates are the texts turned by 90 degrees, which tells them from the rest of the page.
  for (const TPageItem& i : pages.Model.Pages[0].Items)
    if (i.Kind == TPageItemKind::Text && i.Angle == 90) labels.push_back(&i);
  ASSERT_EQ(labels.size(), 12u);
  for (size_t i = 0; i < labels.size(); ++i) {
    EXPECT_EQ(labels[i]->Text, FormatDateTime("m/d", StarsDate(static_cast<int>(i))));
    // Columns are 0.175 inch apart: the first starts 1 inch from the left, the twelfth 11 * 0.175
    // = 1.925 inches further on.
    EXPECT_EQ(labels[i]->Box.Left, Inches(0.5) + Inches(0.5 + 0.175 * static_cast<double>(i)));
    EXPECT_EQ(labels[i]->Font.Size, 8);
  }
  int club = 0, church = 0, clubChecked = 0, churchChecked = 0;
  for (const TPageItem* b : pages.Items(0, TPageItemKind::CheckBox)) {
    // The two rows of boxes are told apart by their distance below the heading, 0.57 inch for club
    // and 0.75 for church. The comma keeps both counts under the one condition.
    if (b->Box.Top == top + Inches(0.57)) ++club, clubChecked += b->Checked;
    if (b->Box.Top == top + Inches(0.75)) ++church, churchChecked += b->Checked;
  }
  EXPECT_EQ(club, 12);
  EXPECT_EQ(clubChecked, 7);
  EXPECT_EQ(church, 12);
  // The even indexes from 0 to 10 are six dates.
  EXPECT_EQ(churchChecked, 6);
  EXPECT_TRUE(pages.OnPage(0, "(club attendance ratio: 7/12)"));
  EXPECT_TRUE(pages.OnPage(0, "Church:"));
  // Index 2 is 9/16 and index 4 is 9/30. Both dates are also marked as attended, so the line
  // follows the excused flags alone.
  EXPECT_TRUE(pages.OnPage(0, "Attendance was excused on:  9/16/2026(club) 9/30/2026(church)")) << pages.Model.DumpPage(0);
  // With the excuse line the next heading is 1.25 inches down. Max, who has no excuses, gets 1
  // inch below.
  EXPECT_EQ(pages.Find(0, "Handbook History ")->Box.Top - top, Inches(1.25));
  // Max has no rows: an empty grid, and nothing of Zoe's on his page.
  EXPECT_TRUE(pages.OnPage(1, "2026-2027 Attendance "));
  EXPECT_TRUE(pages.Items(1, TPageItemKind::CheckBox).empty());
  EXPECT_EQ(pages.Find(1, "Handbook History ")->Box.Top - pages.Find(1, "2026-2027 Attendance ")->Box.Top,
            Inches(1.0));

  // Without the church: no church boxes, label or ratio; the club excuse only.
  ui().Check(w->cxCheckBoxIncludeChurchAttendance, false);
  pages = Run(w);
  int boxes = 0;
  // Uses the height taken from the first run. The total of twelve boxes checked next confirms that
  // the club row is still there and the church row is gone.
  for (const TPageItem* b : pages.Items(0, TPageItemKind::CheckBox)) boxes += b->Box.Top == top + Inches(0.75);
  EXPECT_EQ(boxes, 0);
  EXPECT_EQ(pages.Items(0, TPageItemKind::CheckBox).size(), 12u);
  EXPECT_FALSE(pages.OnPage(0, "Church:"));
  EXPECT_FALSE(pages.OnPage(0, "(club attendance ratio: 7/12)"));
  // The whole text has to match, so this also proves that the church excuse of 9/30 is no longer
  // appended.
  EXPECT_TRUE(pages.OnPage(0, "Attendance was excused on:  9/16/2026(club)"));
  // Without attendance: no grid.
  ui().Check(w->cxCheckBoxIncludeAttendance, false);
  pages = Run(w);
  EXPECT_FALSE(pages.Anywhere("2026-2027 Attendance "));
  EXPECT_TRUE(pages.Items(0, TPageItemKind::CheckBox).empty());
  Close(w);
}

TEST_F(MemberProfileTest, TheAwardsFollowTheSourcesAndTheEntranceBooklets) {
  Award(9501, "Entrance Booklet", "Book", "501", "2026-2027", "2026-09-23");
  // This award has no book. In SQL a null is not "not in" a list, so a plain exclusion of book 501
  // would drop this row too; the test expects it to stay.
  Award(9501, "Perfect Attendance", "Club Attendance", "", "2026-2027", "2026-11-04");
  Award(9501, "Handbook Award", "Book", "502", "2025-2026", "2026-05-06");
  Award(9501, "Section Sticker", "Section", "502", "2026-2027", "2026-10-07");
  // Inserted last although it is the earliest of its year, so the order by date cannot come from
  // the order of the inserts.
  Award(9501, "First Year Pin", "Club Attendance", "", "2026-2027", "2026-09-09");
  TReportMemberProfile* w = Open();
  Names(w, {Filing("Zoe", "Adams")});
  // Leaving "Section" out is what keeps the Section Sticker off the page. The entrance booklet
  // award has the source Book and disappears through the exclusion box, which is already checked
  // when the window opens.
  ui().Check(w->cxCheckComboBoxAwardSource, {"Book", "Club Attendance"});
  TProfilePages pages = Run(w);
  EXPECT_TRUE(pages.OnPage(0, "Award Source(s): Book, Club Attendance")) << pages.Model.DumpPage(0);
  EXPECT_TRUE(pages.OnPage(0, " (excluding entrance booklets) "));
  EXPECT_FALSE(pages.Anywhere("Entrance Booklet"));
  EXPECT_FALSE(pages.Anywhere("Section Sticker"));
  // By club year, then by the date received.
  std::vector<std::string> years;
  for (const char* a : {"Handbook Award", "First Year Pin", "Perfect Attendance"}) {
    ASSERT_NE(pages.Find(0, a), nullptr) << a;
    // A line reads year, award, date received, which ties each award to its own year and date. The
    // heights compared below then prove the order down the page.
    years.push_back(pages.LineOf(0, a));
  }
  EXPECT_EQ(years, (std::vector<std::string>{"2025-2026|Handbook Award|5/6/2026", "2026-2027|First Year Pin|9/9/2026",
                                             "2026-2027|Perfect Attendance|11/4/2026"}));
  EXPECT_LT(pages.Find(0, "Handbook Award")->Box.Top, pages.Find(0, "First Year Pin")->Box.Top);
  EXPECT_LT(pages.Find(0, "First Year Pin")->Box.Top, pages.Find(0, "Perfect Attendance")->Box.Top);

  ui().Check(w->cxCheckBoxExcludeEntranceBooklets, false);
  pages = Run(w);
  EXPECT_TRUE(pages.Anywhere("Entrance Booklet"));
  EXPECT_FALSE(pages.Anywhere(" (excluding entrance booklets) "));
  // No entrance booklet at all: the box leaves every award.
  ui().Check(w->cxCheckBoxExcludeEntranceBooklets, true);
  // With no book marked as an entrance booklet there is nothing to exclude, and the award query
  // must carry no "not in" condition.
  Exec("update Gen_Book set IsEntranceBooklet = False");
  pages = Run(w);
  EXPECT_TRUE(pages.Anywhere("Entrance Booklet"));
  EXPECT_TRUE(pages.Anywhere("Perfect Attendance"));
  EXPECT_EQ(w->AwardSql().find("not in"), std::string::npos);
  Close(w);
}

TEST_F(MemberProfileTest, TheHandbookHistoryAndTheStatusPages) {
  // Two books for Zoe: a finished one that is not current and a current one at 50 percent. The
  // section details apply to the current one.
  Book(9501, 501, "Test Entrance Booklet", false, 100, "2026-09-16");
  Book(9501, 502, "Test Handbook", true, 50, "");
  // Tied to book 501, which is how it ends up on that book's line in the history.
  Award(9501, "Entrance Booklet", "Book", "501", "2026-2027", "2026-09-23");
  Section(9501, 502, 1, "Unit 1 Section 1", true, "2026-10-07");
  Section(9501, 502, 2, "Unit 1 Section 2", true, "2026-10-14");
  // Two of the four required sections stay open, matching the 50 percent of the book and giving "2
  // of 4". The extras below are not required and do not enter that figure.
  Section(9501, 502, 3, "Unit 1 Section 3", true, "");
  Section(9501, 502, 4, "Unit 1 Section 4", true, "");
  Section(9501, 502, 5, "Extra 1", false, "2026-10-21");
  Section(9501, 502, 6, "Extra 2", false, "");
  TReportMemberProfile* w = Open();
  Names(w, {Filing("Zoe", "Adams"), Filing("Max", "Baker")});
  TProfilePages pages = Run(w);
  ASSERT_EQ(pages.Model.Pages.size(), 2u);
  EXPECT_EQ(pages.LineOf(0, "Test Entrance Booklet"), "T501|Test Entrance Booklet|100|9/16/2026|2026-2027|Entrance Booklet");
  // An open book without an award ends after its percentage: no date, year or award follows.
  EXPECT_EQ(pages.LineOf(0, "Test Handbook"), "T502|Test Handbook|50");
  EXPECT_FALSE(pages.Anywhere("Current Handbook Status Report"));

  ui().Check(w->cxCheckBoxIncludeSectionDetails, true);
  pages = Run(w);
  // Zoe's page, her one current book's page, then Max's page.
  ASSERT_EQ(pages.Model.Pages.size(), 3u);
  EXPECT_TRUE(pages.OnPage(1, "Current Handbook Status Report"));
  // The status page counts as part of Zoe's own pages, so it is 2 of 2, while Max starts again at
  // 1.
  EXPECT_TRUE(pages.OnPage(1, "Page 2 of 2"));
  EXPECT_TRUE(pages.OnPage(2, "Page 1 of 1"));
  EXPECT_TRUE(pages.OnPage(1, "Test Handbook"));
  EXPECT_TRUE(pages.OnPage(1, "2 of 4"));
  EXPECT_TRUE(pages.OnPage(1, "Club:"));
  EXPECT_TRUE(pages.OnPage(1, "Stars - Rockets   Team Color - Blue"));
  // Four required sections, one a column, each date and name.
  for (int i = 0; i < 4; ++i) {
    const TPageItem* name = pages.Find(1, "Unit 1 Section " + std::to_string(i + 1));
    ASSERT_NE(name, nullptr) << pages.Model.DumpPage(1);
    // Columns are 1.875 inches apart and the name stands 0.67 inch into its column; for the fourth
    // that makes 3 * 1.875 + 0.67 = 6.295 inches.
    EXPECT_EQ(name->Box.Left, Inches(0.5) + Inches(1.875 * i + 0.67));
    EXPECT_EQ(name->Font.Name, "Arial Narrow");
  }
  // Finished sections have their date in front of the name; the two open ones follow with the name
  // alone.
  EXPECT_EQ(pages.LineOf(1, "Unit 1 Section 1"), "10/7/2026|Unit 1 Section 1|10/14/2026|Unit 1 Section 2|Unit 1 Section 3|Unit 1 Section 4");
  EXPECT_EQ(pages.LineOf(1, "Extra 1"), "10/21/2026|Extra 1|Extra 2");
  EXPECT_LT(pages.Find(1, "Required Sections ")->Box.Top, pages.Find(1, "Review/Extra Credit Sections ")->Box.Top);
  // The progress bar at 50 %.
  bool bar = false;
  // At 50 percent the bar is half of the full 0.6 inch. Color and width together pick it out from
  // the other rectangles on the page.
  for (const TPageItem* r : pages.Items(1, TPageItemKind::Rectangle))
    bar = bar || (r->Brush.Color == clSilver && r->Box.Width() == Inches(0.3));
  EXPECT_TRUE(bar) << pages.Model.DumpPage(1);
  // Max has no current book: no page of it.
  EXPECT_FALSE(pages.OnPage(2, "Current Handbook Status Report"));
  // Zoe printed last: her book's page still follows her own.
  ui().Select(w->cxRadioGroupSortBy, "First Name");
  pages = Run(w);
  ASSERT_EQ(pages.Model.Pages.size(), 3u);
  // Printed skips the status page, so the three pages yield two names.
  EXPECT_EQ(Printed(pages), (std::vector<std::string>{"Max Baker", "Zoe Adams"}));
  EXPECT_TRUE(pages.OnPage(2, "Current Handbook Status Report"));
  EXPECT_TRUE(pages.OnPage(2, "2 of 4"));

  // A current book at 0 %: no figures, the box unticked.
  Exec("update Book set Percent_Complete = 0 where Person_ID = 9501 and Book_ID = 502");
  pages = Run(w);
  // The page is still printed, because the book remains current; it is the progress figures that
  // drop out.
  ASSERT_TRUE(pages.OnPage(2, "Current Handbook Status Report"));
  EXPECT_FALSE(pages.OnPage(2, "2 of 4"));
  for (const TPageItem* b : pages.Items(2, TPageItemKind::CheckBox)) EXPECT_FALSE(b->Checked);
  Close(w);
}

TEST_F(MemberProfileTest, ThePrimaryPhotoKeepsItsProportionsAndTheClubsLogoPrints) {
  // Writes through a table instead of an SQL text, so the picture can be handed over as raw bytes.
  const auto add = [](int32_t aPerson, const std::vector<uint8_t>& aBytes, bool aPrimary) {
    ksdb::TKSDBTable t(nullptr);
    t.SetDatabaseName(RavirDatabaseName);
    t.SetTableName("Photo");
    t.Open();
    t.Append();
    t.FieldByName("Person_ID")->SetAsInteger(aPerson);
    t.FieldByName("Image")->SetAsBytes(aBytes);
    t.FieldByName("IsPrimary")->SetAsBoolean(aPrimary);
    t.Post();
  };
  add(9501, ProfileJpeg(200, 100), true);
  // A picture that is not primary. Max must get an empty frame in spite of it.
  add(9502, ProfileJpeg(50, 50), false);
  {
    ksdb::TKSDBTable t(nullptr);
    t.SetDatabaseName(RavirDatabaseName);
    t.SetTableName("Gen_Club_Name");
    t.Open();
    // The row has to be found first, since Edit changes whichever row is current. Both key fields
    // are given, so the logo goes to Stars of this club year; T&T receives none here.
    ASSERT_TRUE(t.Locate("Club_Year;Club_Name", VarArrayOf({"2026-2027", "Stars"}), {}));
    t.Edit();
    t.FieldByName("Logo")->SetAsBytes(ProfileJpeg(40, 20));
    t.Post();
  }
  TReportMemberProfile* w = Open();
  Names(w, {Filing("Zoe", "Adams"), Filing("Max", "Baker"), Filing("Amy", "Cole")});
  const TProfilePages pages = Run(w);
  ASSERT_EQ(pages.Model.Pages.size(), 3u);
  // The frame is 1.06 inches wide and 1.28 high. It is compared as a whole further down, so the
  // rectangle on Max's page has to match on all four edges.
  const TRect frame{Inches(6.8), Inches(1.5), Inches(6.8) + Inches(1.06), Inches(1.5) + Inches(1.28)};
  // Zoe: her photo within the frame, twice as wide as high, and the logo.
  std::vector<const TPageItem*> images = pages.Items(0, TPageItemKind::Image);
  // The photo comes first in the page model and the logo second; the checks below depend on that
  // order.
  ASSERT_EQ(images.size(), 2u) << pages.Model.DumpPage(0);
  const TRect photo = images[0]->Box;
  // At 200 by 100 the width is the limit: the photo fills the 1.06 inches and is 0.53 high, well
  // inside the 1.28 of the frame. The tolerance of 2 units allows for rounding.
  EXPECT_EQ(photo.Width(), frame.Width());
  EXPECT_NEAR(static_cast<double>(photo.Height()), frame.Width() / 2.0, 2);
  EXPECT_GE(photo.Top, frame.Top);
  EXPECT_LE(photo.Bottom, frame.Bottom);
  EXPECT_GE(images[1]->Box.Left, Inches(6.8));
  EXPECT_LE(images[1]->Box.Width(), Inches(0.99));
  // Max: no primary photo, an empty frame, the logo of Stars.
  EXPECT_EQ(pages.Items(1, TPageItemKind::Image).size(), 1u);
  bool framed = false;
  for (const TPageItem* r : pages.Items(1, TPageItemKind::Rectangle)) framed = framed || r->Box == frame;
  EXPECT_TRUE(framed) << pages.Model.DumpPage(1);
  // Amy: T&T has no logo, she has no photo.
  EXPECT_TRUE(pages.Items(2, TPageItemKind::Image).empty());
  Close(w);
}

}  // namespace
}  // namespace kstest::foundation
