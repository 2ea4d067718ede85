// The household list: the households of a status and family church in
// filing-name order, each with its public contacts and members, the
// external IDs and birth data by the options, and the confidential text.
#include <gtest/gtest.h>

#include "app/reports/household_list_reports.h"
#include "platform/runtime/datetime.h"
#include "tests/app/reports/printed_lines.h"
#include "tests/app/reports/report_fixture.h"

namespace kstest::foundation {
namespace {

class HouseholdListTest : public ReportTest {
 protected:
  void SetUp() override {
    ReportTest::SetUp();
    RegisterReportWindows();
    Exec("delete from Report_Mod where ReportID = 150");
    Exec("insert into Gen_Church_Name (Church_Name) values ('St. Anne''s Chapel')");
    House(9601, "Zeller", "Active", "'St. Anne''s Chapel'", "Z-1");
    House(9602, "Abbott", "Active", "'St. Anne''s Chapel'", "A-7");
    House(9603, "Moss", "Inactive", "'St. Anne''s Chapel'", "M-2");
    House(9604, "Quillfeather", "Archived", "null", "Q-1");
    House(9605, "Rookwood", "Archived", "'Grace Chapel'", "R-1");
    Exec("insert into Communication (Household_ID, Type, Display_As, Contact_Person, IsPrivate) values "
         "(9602, 'Home Phone', '555-0101', 'Ada', False)");
    Exec("insert into Communication (Household_ID, Type, Display_As, Contact_Person, IsPrivate) values "
         "(9602, 'Email', 'secret@abbott.test', 'Ada', True)");
    Household = 9602;
    Member(9611, "Amy", "Sparks");
    Exec("update Person set Last_Name = 'Abbott', Grade = '3', Birth_Date = '2018-05-04', External_ID = 'P-11' "
         "where Person_ID = 9611");
    Member(9612, "Art", "Sparks", "Leader");
    Exec("update Person set Last_Name = 'Abbott', Birth_Date = '1980-01-02' where Person_ID = 9612");
  }
  void House(int32_t aID, const std::string& aName, const std::string& aStatus, const std::string& aChurch,
             const std::string& aExternal) {
    Exec("insert into Household (Household_ID, Filing_Name, Parent_Name, Address_Line1, City, State, Postal_Code, "
         "Church_Name, External_ID, Status) values (" + std::to_string(aID) + ", '" + aName + "', 'Ada " + aName +
         "', '1 Elm St', 'Millbrook', 'IL', '60199', " + aChurch + ", '" + aExternal + "', '" + aStatus + "')");
  }
  TReportHouseholdList* Open() {
    auto* w = MakeForm<TReportHouseholdList>(Application, "Clubber", std::vector<std::string>{});
    w->Show();
    return w;
  }
  void Close(TReportHouseholdList* w) {
    ui().Click(w->btnClose);
    ui().Pump();
  }
  std::vector<std::string> Run(TReportHouseholdList* w) {
    w->PrepareReport();
    TReportRunOptions options;
    options.PrintDateTime = EncodeDate(2026, 11, 12);
    return ReportLines(RunReport(w->GetReportToPrint(), options));
  }
  static std::vector<std::string> Names(const std::vector<std::string>& aLines) {
    std::vector<std::string> out;
    for (const std::string& l : aLines)
      for (const char* n : {"Zeller", "Abbott", "Moss", "Quillfeather", "Rookwood"})
        if (l.rfind(n, 0) == 0 && l.rfind(std::string(n) + ",", 0) != 0) out.push_back(l.substr(0, l.find(" | ")));
    return out;
  }
};

TEST_F(HouseholdListTest, OneChurchsHouseholdsWithPublicContactsAndMembers) {
  TReportHouseholdList* w = Open();
  EXPECT_EQ(w->Caption(), "Report:  Household List");
  EXPECT_EQ(w->cboStatus->Text(), "Active");
  EXPECT_EQ(w->cxComboBoxChurchName->Text(), "(All Churches)");
  // A church name with an apostrophe.
  ui().Select(w->cxComboBoxChurchName, "St. Anne's Chapel");
  std::vector<std::string> lines = Run(w);
  EXPECT_EQ(Names(lines), (std::vector<std::string>{"Abbott", "Zeller"}));
  EXPECT_TRUE(HasLine(lines, "Household List - Contact Information | Millbrook Ravir Clubs"));
  EXPECT_EQ(w->GetReportToPrint().FindItem("ppLabelSubTitle")->Caption,
            "Status = 'Active' and Church_Name = 'St. Anne''s Chapel'");
  const std::string all = [&] {
    std::string s;
    for (const std::string& l : lines) s += l + "\n";
    return s;
  }();
  // The public contact only; the members with status, club as a clubber
  // and type, and birth data for the clubber alone; the confidential text
  // at the top and the bottom.
  const std::vector<std::string> abbott(std::find(lines.begin(), lines.end(), "Abbott | Home Phone | 555-0101 | Ada"),
                                        std::find(lines.begin(), lines.end(), "Zeller"));
  EXPECT_EQ(abbott, (std::vector<std::string>{"Abbott | Home Phone | 555-0101 | Ada", "Ada Abbott | Family Church:",
                                              "1 Elm St | St. Anne's Chapel", "Millbrook, IL 60199",
                                              "Abbott, Amy | Active Sparks Clubber | Grade: 3 | dob:  | 5/4/2018 | Age: 8",
                                              "Abbott, Art | Active  Leader"}));
  EXPECT_EQ(all.find("secret@abbott.test"), std::string::npos);
  EXPECT_EQ(std::count(lines.begin(), lines.end(), "Confidential: for club leaders only"), 2);

  // External IDs after the household name and as "ID: ..."; birth data
  // for every member.
  ui().Check(w->cxCheckBoxExternalID, true);
  ui().Select(w->cxRadioGroupAge, "Show for all members");
  lines = Run(w);
  EXPECT_TRUE(HasLine(lines, "Abbott  A-7 | Home Phone | 555-0101 | Ada"));
  EXPECT_TRUE(HasLine(lines, "Abbott, Amy | Active Sparks Clubber | Grade: 3 | dob:  | 5/4/2018 | Age: 8 | ID: P-11"));
  EXPECT_TRUE(HasLine(lines, "Abbott, Art | Active  Leader | dob:  | 1/2/1980 | Age: 46 | ID: "));
  ui().Select(w->cxRadioGroupAge, "Do not show for anyone");
  EXPECT_TRUE(HasLine(Run(w), "Abbott, Amy | Active Sparks Clubber | Grade: 3 | ID: P-11"));
  Close(w);
}

TEST_F(HouseholdListTest, ArchivedWithoutChurchNoHouseholdAndNoConfidentialText) {
  Exec("update Option set Report_Confidential_Text = ''");
  TReportHouseholdList* w = Open();
  ui().Select(w->cboStatus, "Archived");
  ui().Select(w->cxComboBoxChurchName, "(blank)");
  const std::vector<std::string> lines = Run(w);
  EXPECT_TRUE(HasLine(lines, "Quillfeather"));
  EXPECT_FALSE(HasLine(lines, "Rookwood"));
  EXPECT_FALSE(HasLine(lines, "Confidential: for club leaders only"));
  EXPECT_FALSE(HasLine(lines, ""));
  ui().Select(w->cboStatus, "Inactive");
  ui().Select(w->cxComboBoxChurchName, "(blank)");
  Exec("update Household set Church_Name = 'Grace Chapel' where Status = 'Inactive'");
  ui().Expect(Box::Information("No records match the selection criteria."));
  ui().Click(w->btnPreview);
  Close(w);
}

}  // namespace
}  // namespace kstest::foundation

namespace kstest::foundation {
namespace {

// The ID list: every household, its members of the year who meet the
// criteria (code "IDL"), those present on a club date by default.
class HouseholdIDListTest : public ReportTest {
 protected:
  void SetUp() override {
    ReportTest::SetUp();
    RegisterReportWindows();
    Exec("delete from Report_Mod where ReportID = 135");
    Exec("insert into Household (Household_ID, Filing_Name, Parent_Name, External_ID, Non_Parent_Pickup, Status) values "
         "(9701, 'Yarrow', 'Pat Yarrow', 'Y-1', 'Grandma Yarrow', 'Active')");
    Exec("insert into Household (Household_ID, Filing_Name, Parent_Name, External_ID, Status) values "
         "(9702, 'Yardley', 'Sam Yardley', 'Y-2', 'Active')");
    Household = 9701;
    Person(9711, "Ivy", "Clubber");
    Person(9712, "Ian", "Clubber");
    Person(9713, "Lou", "Leader");
    // Lou is also a clubber elsewhere, on a second role.
    Exec("insert into Role (Person_ID, Club_Year, Club_Name, Role_Name, Team_Color, IsPrimary) values "
         "(9713, '2026-2027', 'T&T', 'Clubber', 'Red', False)");
    Exec("update Role set Role_Name = 'Leader-in-Training' where Person_ID = 9713 and IsPrimary = True");
    Household = 9702;
    Person(9714, "Jo", "Clubber");
  }
  void Person(int32_t aID, const std::string& aFirst, const std::string& aType) {
    Member(aID, aFirst, "Sparks", aType);
    Exec("update Person set Last_Name = 'Yarrow', Code = 'IDL', External_ID = 'M" + std::to_string(aID) +
         "' where Person_ID = " + std::to_string(aID));
    Sessions(aID, "Sparks");
  }
  TReportHouseholdIDList* Open() {
    auto* w = MakeForm<TReportHouseholdIDList>(Application, "Clubber", std::vector<std::string>{});
    w->Show();
    ui().Retype(w->memberCodeText, "IDL");
    ui().Check(w->memberStatusCheckComboBox, {"Active"});
    return w;
  }
  std::vector<std::string> Run(TReportHouseholdIDList* w) {
    w->PrepareReport();
    TReportRunOptions options;
    options.PrintDateTime = EncodeDate(2026, 11, 12);
    return ReportLines(RunReport(w->GetReportToPrint(), options));
  }
  // The lines of the two test households.
  static std::vector<std::string> Ours(const std::vector<std::string>& aLines) {
    std::vector<std::string> out;
    for (const std::string& l : aLines)
      if (l.find("Yarrow") != std::string::npos || l.find("Yardley") != std::string::npos) out.push_back(l);
    return out;
  }
};

TEST_F(HouseholdIDListTest, MembersPresentOnTheDateUnderEachHousehold) {
  TReportHouseholdIDList* w = Open();
  EXPECT_EQ(w->Caption(), "Report:  Household ID List");
  ASSERT_GE(w->cxComboBoxClubDate->Items.Count(), 2);
  const std::string date = w->cxComboBoxClubDate->Items[1];
  ui().Select(w->cxComboBoxClubDate, date);
  // Nobody attended yet.
  ui().Expect(Box::Information("You have indicated you want to include only members who were present on " + date +
                               ". No members meeting the selection criteria were present on that date."));
  ui().Click(w->btnPreview);
  ksdb::TKSDBTable& row = Row(9711, StrToDate(date));
  row.Edit();
  row.FieldByName("Attend")->SetAsInteger(1);
  row.Post();
  ui().Retype(w->cxTextEditColumnHeading, "Signature");
  std::vector<std::string> lines = Run(w);
  // Every household, Yardley's with nobody listed.
  EXPECT_EQ(Ours(lines), (std::vector<std::string>{"Y-2 | Yardley", "Sam Yardley", "Y-1 | Yarrow | M9711 | Ivy Yarrow | Sparks",
                                                   "Pat Yarrow", "Grandma Yarrow"}));
  EXPECT_EQ(w->GetReportToPrint().FindItem("ppLabelSubTitle")->Caption,
            "Code: IDL  Active Clubbers who were present on " + date);
  EXPECT_TRUE(HasLine(lines, "ID | Household Name / Parents & Others | ID | Members Name and Club | Signature"));
  EXPECT_TRUE(HasLine(lines, "Authorized to Pick Up the Children"));
  ui().Click(w->cxRadioButton3);
  lines = Run(w);
  EXPECT_TRUE(HasLine(lines, "ID | Household Name / Parents & Others | ID | Members Name and Club"));
  ui().Click(w->btnClose);
  ui().Pump();
}

// Households alternate shading, starting with a shaded one.
TEST_F(HouseholdIDListTest, ShadingAlternatesPerHouseholdStartingShaded) {
  TReportHouseholdIDList* w = Open();
  ui().Check(w->cxCheckBoxIncludeMembersPresent, false);
  ui().Check(w->applyShadingCheckBox, true);
  ui().Select(w->applyShadingColorCombo, "LightBlue");
  w->PrepareReport();
  TReportRunOptions options;
  options.PrintDateTime = EncodeDate(2026, 11, 12);
  const TPageModel model = RunReport(w->GetReportToPrint(), options);
  // Whether a shaded rectangle lies under the text run on its page.
  auto shaded = [&](const std::function<bool(const TPageItem&)>& aText) {
    for (const TPage& page : model.Pages)
      for (const TPageItem& t : page.Items) {
        if (t.Kind != TPageItemKind::Text || !aText(t)) continue;
        for (const TPageItem& r : page.Items)
          if (r.Kind == TPageItemKind::Rectangle && r.Brush.Color == TColor(0xE6D8AD) && r.Box.Top <= t.Box.Top &&
              r.Box.Bottom >= t.Box.Bottom)
            return true;
        return false;
      }
    ADD_FAILURE() << "no such text";
    return false;
  };
  EXPECT_NE(shaded([](const TPageItem& t) { return t.Text == "Yardley"; }),
            shaded([](const TPageItem& t) { return t.Text == "Yarrow"; }));
  // The first household of the report: the topmost text below the title
  // block (which follows the page header on the first page).
  TUnits titleBottom = 0;
  for (const TPageItem& t : model.Pages[0].Items)
    if (t.Text.find("Active Clubbers") != std::string::npos) titleBottom = t.Box.Bottom + Inches(0.3);
  ASSERT_GT(titleBottom, 0);
  const TPageItem* first = nullptr;
  for (const TPageItem& t : model.Pages[0].Items)
    if (t.Kind == TPageItemKind::Text && !t.Text.empty() && t.Box.Top > titleBottom && (first == nullptr || t.Box.Top < first->Box.Top))
      first = &t;
  ASSERT_NE(first, nullptr);
  EXPECT_TRUE(shaded([&](const TPageItem& t) { return &t == first; })) << first->Text;
  ui().Click(w->btnClose);
  ui().Pump();
}

TEST_F(HouseholdIDListTest, MemberTypesSelectByRole) {
  TReportHouseholdIDList* w = Open();
  ui().Check(w->cxCheckBoxIncludeMembersPresent, false);
  EXPECT_FALSE(w->cxComboBoxClubDate->Enabled());
  struct Case {
    const char* Type;
    std::vector<std::string> Members;
  };
  const Case cases[] = {
      // Yardley's Jo first (filing name), then Yarrow's in name order; Lou
      // as a clubber of T&T, as a leader in training, and once on his
      // primary role.
      {"Clubber", {"M9714 | Jo Yarrow | Sparks", "M9712 | Ian Yarrow | Sparks", "M9711 | Ivy Yarrow | Sparks",
                   "M9713 | Lou Yarrow | T&T"}},
      {"Leader", {"M9713 | Lou Yarrow | Sparks"}},
      {"Clubbers and Leaders", {"M9714 | Jo Yarrow | Sparks", "M9712 | Ian Yarrow | Sparks", "M9711 | Ivy Yarrow | Sparks",
                                "M9713 | Lou Yarrow | Sparks"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Type);
    ui().Select(w->memberTypeComboBox, c.Type);
    std::vector<std::string> members;
    for (const std::string& l : Ours(Run(w))) {
      const size_t at = l.find(" | M97");
      if (at != std::string::npos) members.push_back(l.substr(at + 3));
      else if (l.rfind("M97", 0) == 0) members.push_back(l);
    }
    EXPECT_EQ(members, c.Members);
  }
  ui().Click(w->btnClose);
  ui().Pump();
}

}  // namespace
}  // namespace kstest::foundation
