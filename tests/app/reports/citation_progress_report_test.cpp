// The citation award progress report: a page per member with his books and
// the other requirements, the Journey Bible readings footer, the Bible
// reading page and its name rule, the choice of members by name, over a
// catalogue and members of the test's own.
#include <gtest/gtest.h>

#include <set>

#include "app/reports/citation_progress_report.h"
#include "platform/runtime/datetime.h"
#include "tests/app/reports/printed_lines.h"
#include "tests/app/reports/report_fixture.h"

namespace kstest::foundation {
namespace {

class CitationProgressTest : public ReportTest {
 protected:
  void SetUp() override {
    ReportTest::SetUp();
    RegisterReportWindows();
    Exec("delete from Report_Mod where ReportID = 120");
    // Two Journey Bible reading books of sections named after books of the Bible.
    Exec("delete from Gen_Section where Book_ID in (350, 360)");
    Exec("delete from Gen_Book where Book_ID in (350, 360)");
    for (const auto& [id, name] : {std::pair{350, "Journey Bible Readings A"}, std::pair{360, "Journey Bible Readings B"}})
      Exec("insert into Gen_Book (Book_ID, Book_Name, Base_Club, ClubOrder_BookOrder, IsEntranceBooklet, IsBibleReading) "
           "values (" + std::to_string(id) + ", '" + name + "', 'Journey', " + std::to_string(id * 10) + ", False, True)");
    GenSection(350, 35001, "Genesis");
    GenSection(350, 35002, "1 John");
    GenSection(350, 35003, "John");
    GenSection(360, 36001, "1 Timothy");
    GenSection(360, 36002, "Genesis 2");
    GenSection(360, 36003, "Luke");
    // Mia has books of every kind and the fixed sections; Sam has nothing.
    Member(9801, "Mia", "Journey");
    Member(9802, "Sam", "Journey");
    Exec("update Person set Last_Name = 'Evans', Filing_Name = 'Evans, Mia', Code = 'CIT' where Person_ID = 9801");
    Exec("update Person set Last_Name = 'Ford', Filing_Name = 'Ford, Sam', Code = 'CIT' where Person_ID = 9802");
    Book(9801, 402, "T&T Challenge", "2024-05-01", 100);
    Book(9801, 190, "Trek 1 Bible Study", "2025-03-01", 100);
    Book(9801, 195, "Trek Bible Reading Book", "2025-04-01", 100);
    Book(9801, 340, "Journey Study Guide 1", "", 50);
    Book(9801, 350, "Journey Bible Readings A", "", 100);
    Book(9801, 360, "Journey Bible Readings B", "", 50);
    Section(9801, 350, 35001, "Genesis", "2026-10-04");
    Section(9801, 350, 35002, "1 John", "2026-10-18");
    Section(9801, 350, 35003, "John", "2026-10-11");
    Section(9801, 360, 36001, "1 Timothy", "2026-11-01");
    Section(9801, 360, 36002, "Genesis 2", "2026-11-08");
    Section(9801, 190, 5630, "Bring a Friend", "2025-02-01");
    Section(9801, 190, 4856, "Share your faith", "2025-02-08");
    Section(9801, 190, 4857, "Food drive", "2025-02-15");
    Section(9801, 190, 4858, "Seminar", "2025-02-22");
  }
  void GenSection(int aBook, int aID, const std::string& aName) {
    Exec("insert into Gen_Section (Section_ID, Book_ID, Unit_Order, Unit_Name, Section_Order, Section_Name, Group_Name) "
         "values (" + std::to_string(aID) + ", " + std::to_string(aBook) + ", 1, 'Bible Reading', " +
         std::to_string(aID % 100) + ", '" + aName + "', 'Bible Reading')");
  }
  void Book(int32_t aPerson, int aBook, const std::string& aName, const std::string& aCompleted, int aPercent) {
    Exec("insert into Book (Person_ID, Book_ID, Book_Name, Book_Order, IsEntranceBooklet, Completed, Completed_Date, "
         "Percent_Complete, Person_Status) values (" + std::to_string(aPerson) + ", " + std::to_string(aBook) + ", '" +
         aName + "', 1, False, '" + (aCompleted.empty() ? "No" : "Yes") + "', " +
         (aCompleted.empty() ? "null" : "'" + aCompleted + "'") + ", " + std::to_string(aPercent) + ", 'Active')");
  }
  void Section(int32_t aPerson, int aBook, int aID, const std::string& aName, const std::string& aCompleted) {
    Exec("insert into Section (Person_ID, Book_ID, Section_ID, Section_Name, Group_Name, Completed, Completed_Date) "
         "values (" + std::to_string(aPerson) + ", " + std::to_string(aBook) + ", " + std::to_string(aID) + ", '" + aName +
         "', '" + (aID > 30000 ? "Bible Reading" : "Unit 1") + "', 'Yes', '" + aCompleted + "')");
  }
  TReportCitationAwardProgress* Open() {
    auto* w = MakeForm<TReportCitationAwardProgress>(Application, "Clubber", std::vector<std::string>{});
    w->Show();
    return w;
  }
  void Close(TReportCitationAwardProgress* w) {
    ui().Click(w->btnClose);
    ui().Pump();
  }
  void CheckNames(TReportCitationAwardProgress* w, const std::vector<std::string>& aNames) {
    ui().Click(w->cxRadioButtonSpecificNames);
    ui().Check(w->cxCheckComboBoxMembers, aNames);
  }
  TPageModel Run(TReportCitationAwardProgress* w) {
    w->PrepareReport();
    TReportRunOptions options;
    options.PrintDateTime = EncodeDate(2026, 11, 12);
    return RunReport(w->GetReportToPrint(), options);
  }
  static std::set<std::string> Texts(const TPage& aPage) {
    std::set<std::string> out;
    for (const TPageItem& i : aPage.Items)
      if (i.Kind == TPageItemKind::Text) out.insert(i.Text);
    return out;
  }
};

TEST_F(CitationProgressTest, APagePerMemberWithHisBooksAndOtherRequirements) {
  TReportCitationAwardProgress* w = Open();
  EXPECT_FALSE(w->applyShadingCheckBox->Visible());
  CheckNames(w, {"Evans, Mia", "Ford, Sam"});
  const TPageModel model = Run(w);
  ASSERT_EQ(model.Pages.size(), 2u);
  const std::set<std::string> mia = Texts(model.Pages[0]);
  for (const char* text :
       {"Citation Award Progress Report", "Mia Evans", "Truth & Training ", "T&T Challenge", "5/1/2024", "100",
        "Trek ", "Trek 1 Bible Study", "Journey ", "Journey Study Guide 1", "50", "Bible Readings",
        "Trek Bible Reading Book", "4/1/2025", "Bring a Friend", "2/1/2025", "Share Your Faith*", "2/8/2025",
        "Service Projects*", "2/15/2025", "Attend Christian Seminars*", "2/22/2025",
        "* includes relevant sections from Service and Training 1, 2a, and 2b"})
    EXPECT_EQ(mia.count(text), 1u) << text;
  EXPECT_EQ(mia.count("prepared on " + DateToStr(static_cast<double>(static_cast<int64_t>(UiNow())))), 1u);
  // Every Bible reading section of book 350 done: its name and the latest
  // date; of 360 one is missing.
  const auto runs = [&](const std::string& aText) {
    return std::count_if(model.Pages[0].Items.begin(), model.Pages[0].Items.end(),
                         [&](const TPageItem& i) { return i.Kind == TPageItemKind::Text && i.Text == aText; });
  };
  EXPECT_EQ(runs("Journey Bible Readings A"), 2) << "the plan's row and the footer";
  EXPECT_EQ(runs("Journey Bible Readings B"), 1) << "the plan's row alone";
  EXPECT_EQ(mia.count("10/18/2026"), 1u);
  const std::set<std::string> sam = Texts(model.Pages[1]);
  EXPECT_EQ(sam.count("Sam Ford"), 1u);
  EXPECT_EQ(sam.count("T&T Challenge"), 0u);
  EXPECT_EQ(sam.count("10/18/2026"), 0u);
  Close(w);
}

TEST_F(CitationProgressTest, TheBibleReadingPageFollowsTheNameRule) {
  TReportCitationAwardProgress* w = Open();
  const auto lines = w->FillBibleReadingDetails(9801, NewTestamentBooks());
  ASSERT_EQ(lines.size(), 27u);
  std::map<std::string, std::string> by;
  for (const auto& l : lines) by[l.Book] = l.Completed + " in " + l.In;
  // "John" is only the section named so; "1 John" needs both "1" and
  // "John"; "1 Timothy" both "1" and "Timothy".
  EXPECT_EQ(by["John"], "10/11/2026 in Journey B.R. A");
  EXPECT_EQ(by["1 John"], "10/18/2026 in Journey B.R. A");
  EXPECT_EQ(by["1 Timothy"], "11/1/2026 in Journey B.R. B");
  EXPECT_EQ(by["2 Timothy"], "  in  ");
  const auto old = w->FillBibleReadingDetails(9801, OldTestamentBooks());
  ASSERT_EQ(old.size(), 39u);
  // Two sections found: the first, marked.
  EXPECT_EQ(old[0].Book, "Genesis");
  EXPECT_EQ(old[0].Completed + " in " + old[0].In, "10/4/2026 in Journey B.R. A *");
  EXPECT_EQ(old[1].Completed, " ");

  // Printed: each member's second page, the books one line each.
  CheckNames(w, {"Evans, Mia", "Ford, Sam"});
  ui().Check(w->cxCheckBoxInclBibleReadingDetail, true);
  const TPageModel model = Run(w);
  ASSERT_EQ(model.Pages.size(), 4u);
  const std::set<std::string> details = Texts(model.Pages[1]);
  for (const char* text : {"Bible Reading Details", "Mia Evans", "Old Testament", "New Testament", "Genesis", "Malachi",
                           "Revelation", "Journey B.R. A *", "* other completed curriculum sections were also found "})
    EXPECT_EQ(details.count(text), 1u) << text;
  EXPECT_EQ(details.count("T&T Challenge"), 0u);
  EXPECT_EQ(Texts(model.Pages[3]).count("Bible Reading Details"), 1u);
  EXPECT_EQ(Texts(model.Pages[2]).count("Bible Reading Details"), 0u);
  Close(w);
}

TEST_F(CitationProgressTest, ACheckedMemberWithoutARoleOfTheYearPrintsAndNoRowIsWritten) {
  Exec("delete from Role where Person_ID = 9802");
  const int roles = Count("Role");
  TReportCitationAwardProgress* w = Open();
  EXPECT_FALSE(w->cxCheckComboBoxMembers->Enabled());
  ui().Click(w->cxRadioButtonSpecificNames);
  EXPECT_FALSE(w->clubNameCheckComboBox->Enabled());
  EXPECT_TRUE(w->memberTypeComboBox->Enabled());
  // Nothing checked: no printing.
  EXPECT_FALSE(w->btnPreview->Enabled());
  ui().Check(w->cxCheckComboBoxMembers, {"Ford, Sam"});
  EXPECT_TRUE(w->btnPreview->Enabled());
  const TPageModel model = Run(w);
  ASSERT_EQ(model.Pages.size(), 1u);
  EXPECT_EQ(Texts(model.Pages[0]).count("Sam Ford"), 1u);
  EXPECT_EQ(Count("Role"), roles);
  Close(w);
  // The checked names are not kept for the next time.
  EXPECT_EQ(Count("Report_Mod where ReportID = 120 and Component_Name = 'cxCheckComboBoxMembers'"), 0);
  EXPECT_GT(Count("Report_Mod where ReportID = 120"), 0);
}

TEST_F(CitationProgressTest, NoMemberIsTold) {
  TReportCitationAwardProgress* w = Open();
  ui().Type(w->memberCodeText, "NONE");
  ui().Expect(Box::Information("No member records match the selection criteria."));
  ui().Click(w->btnPreview);
  EXPECT_TRUE(devices_->Jobs.empty());
  Close(w);
}

}  // namespace
}  // namespace kstest::foundation
