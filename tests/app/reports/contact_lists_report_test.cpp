// The clubber and leader contact lists: who is listed, the household's
// public contacts only, the visitor follow-up, the page groups with their
// subtitles and the confidential captions.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "app/main/member_lookups.h"
#include "app/reports/contact_lists_report.h"
#include "app/reports/visitor_report.h"
#include "platform/runtime/datetime.h"
#include "tests/app/reports/report_fixture.h"

namespace kstest::foundation {
namespace {

using TPages = std::vector<std::vector<std::string>>;

class ContactListsTest : public ReportTest {
 protected:
  void SetUp() override {
    ReportTest::SetUp();
    RegisterReportWindows();
    Exec("delete from Report_Mod where ReportID in (140, 160)");
    Exec("update \"Option\" set Report_Confidential_Text = ''");
    Exec("update Household set Parent_Name = 'Pat and Sam Tester', Address_Line1 = '1 Elm St', City = 'Springfield', "
         "State = 'IL', Postal_Code = '62701' where Household_ID = 9001");
    Contact("Home", "555-0101", false);
    Contact("Cell", "555-0199", true);
    Contact("E-mail", "pat@example.org", false);
  }
  void Contact(const std::string& aType, const std::string& aText, bool aPrivate) {
    Exec("insert into Communication (Household_ID, Category, Type, Display_As, IsPrimary, IsPrivate) values (9001, "
         "'Phone', '" + aType + "', '" + aText + "', False, " + (aPrivate ? "True" : "False") + ")");
  }
  // A member of the fixture's code ZQ, which no member of the folder has.
  void Coded(int32_t aID, const std::string& aFirst, const std::string& aClub, const std::string& aType,
             const std::string& aSet) {
    Member(aID, aFirst, aClub, aType);
    Exec("update Person set Code = 'ZQ', " + aSet + " where Person_ID = " + std::to_string(aID));
  }
  void Clubbers() {
    Coded(9101, "Ann", "T&T", "Clubber", "Grade = '3', Gender = 'F', Birth_Date = '2017-03-04', Leader_Name = 'Mrs Lee'");
    Coded(9102, "Bob", "T&T", "Clubber", "Grade = '5', Gender = 'M'");
    Exec("update Role set Team_Color = '' where Person_ID = 9102");
  }

  template <class W>
  W* Open() {
    auto* w = MakeForm<W>(Application, "Clubber", std::vector<std::string>{});
    w->Show();
    ui().Retype(w->memberCodeText, "ZQ");
    return w;
  }
  template <class W>
  void Close(W* w) {
    ui().Click(w->btnClose);
    ui().Pump();
  }
  template <class W>
  static TPages Run(W* w) {
    w->PrepareReport();
    TReportRunOptions options;
    options.PrintDateTime = EncodeDate(2026, 11, 12);
    TPages pages;
    for (const TPage& p : RunReport(w->GetReportToPrint(), options).Pages) {
      pages.emplace_back();
      for (const TPageItem& i : p.Items)
        if (i.Kind == TPageItemKind::Text) pages.back().push_back(i.Text);
    }
    return pages;
  }
  static std::vector<std::string> All(const TPages& p) {
    std::vector<std::string> out;
    for (const auto& page : p) out.insert(out.end(), page.begin(), page.end());
    return out;
  }
  static bool Has(const std::vector<std::string>& t, const std::string& s) {
    return std::find(t.begin(), t.end(), s) != t.end();
  }
  static int Times(const std::vector<std::string>& t, const std::string& s) {
    return static_cast<int>(std::count(t.begin(), t.end(), s));
  }
};

TEST_F(ContactListsTest, TheClubberListShowsEachClubberWithHisHouseholdsPublicContacts) {
  Clubbers();
  auto* w = Open<TReportClubberList>();
  EXPECT_FALSE(w->memberTypeComboBox->Visible());
  EXPECT_FALSE(w->cxCheckBoxVisitorFollowUp->Enabled());
  const std::vector<std::string> t = All(Run(w));
  EXPECT_TRUE(Has(t, "Clubber List - Contact Information"));
  EXPECT_TRUE(Has(t, "Tester, Ann"));
  EXPECT_TRUE(Has(t, "Tester, Bob"));
  EXPECT_EQ(Times(t, "Gr:"), 2);
  EXPECT_TRUE(Has(t, "3"));
  EXPECT_TRUE(Has(t, "F"));
  EXPECT_TRUE(Has(t, "3/4/2017"));
  // Only Ann has a birth date and a leader.
  EXPECT_EQ(Times(t, "Age"), 1);
  EXPECT_TRUE(Has(t, std::to_string(TMemberLookups::Age(EncodeDate(2017, 3, 4)))));
  EXPECT_EQ(Times(t, "Leader:"), 1);
  EXPECT_TRUE(Has(t, "Mrs Lee"));
  EXPECT_EQ(Times(t, "Pat and Sam Tester"), 2);
  EXPECT_TRUE(Has(t, "1 Elm St"));
  EXPECT_TRUE(Has(t, "Springfield, IL 62701"));
  EXPECT_EQ(Times(t, "555-0101"), 2);
  EXPECT_TRUE(Has(t, "pat@example.org"));
  EXPECT_FALSE(Has(t, "555-0199"));
  EXPECT_TRUE(Has(t, "(All Statuses) Clubbers "));
  EXPECT_FALSE(Has(t, "Guest of: "));
  // The confidential text prints at the top and bottom of every page.
  EXPECT_FALSE(Has(t, "- CONFIDENTIAL -"));
  Exec("update \"Option\" set Report_Confidential_Text = '- CONFIDENTIAL -'");
  const TPages pages = Run(w);
  for (const auto& page : pages) EXPECT_EQ(Times(page, "- CONFIDENTIAL -"), 2);
  Close(w);
}

TEST_F(ContactListsTest, TheVisitorFollowUpListsTheGuestsOfOneClubDate) {
  Clubbers();
  Coded(9201, "Cara", "T&T", "Clubber", "Grade = '2', Status = 'Visitor'");
  Coded(9202, "Dan", "T&T", "Clubber", "Grade = '2', Status = 'Visitor'");
  for (const char* v : {"9201, 'Cara Tester', 9101, 'Ann Tester', '2026-11-11'",
                        "9201, 'Cara Tester', 9102, 'Bob Tester', '2026-10-14'",
                        "9202, 'Dan Tester', 9102, 'Bob Tester', '2026-10-14'"})
    Exec(std::string("insert into Visitor (Person_ID, Visitor_Name, Brought_By_ID, Brought_By_Name, Date_Visited) "
                     "values (") + v + ")");
  auto* w = Open<TReportClubberList>();
  ui().Check(w->memberStatusCheckComboBox, {"Visitor"});
  EXPECT_TRUE(w->cxCheckBoxVisitorFollowUp->Enabled());
  EXPECT_FALSE(w->cxComboBoxClubDate->Enabled());
  // Without the box: every visit of each visiting clubber.
  std::vector<std::string> t = All(Run(w));
  EXPECT_EQ(Times(t, "Tester, Cara"), 2);
  EXPECT_EQ(Times(t, "Tester, Dan"), 1);
  EXPECT_FALSE(Has(t, "Tester, Ann"));
  EXPECT_TRUE(Has(t, "Guest of: Bob Tester on 10/14/2026"));
  // With it, the guests of the chosen date.
  ui().Check(w->cxCheckBoxVisitorFollowUp, true);
  EXPECT_TRUE(w->cxComboBoxClubDate->Enabled());
  EXPECT_EQ(w->cxComboBoxClubDate->Text(), "11/11/2026");
  t = All(Run(w));
  EXPECT_EQ(Times(t, "Tester, Cara"), 1);
  EXPECT_FALSE(Has(t, "Tester, Dan"));
  EXPECT_TRUE(Has(t, "Guest of: Ann Tester on 11/11/2026"));
  EXPECT_TRUE(Has(t, "Visitors who attended 11/11/2026"));
  // Another status as well turns the follow-up off.
  ui().Check(w->memberStatusCheckComboBox, {"Active", "Visitor"});
  EXPECT_FALSE(w->cxCheckBoxVisitorFollowUp->Enabled());
  EXPECT_FALSE(w->cxComboBoxClubDate->Enabled());
  Close(w);
}

TEST_F(ContactListsTest, TheClubberGroupingsBreakPagesWithTheirSubtitles) {
  Clubbers();
  auto* w = Open<TReportClubberList>();
  struct Case {
    const char* GroupBy;
    std::vector<std::string> Subtitles;  // page by page
  };
  const Case cases[] = {
      {"<none>", {"(All Clubs)"}},
      {"Grade", {"(All Clubs)  -  Grade 3", "(All Clubs)  -  Grade 5"}},
      {"Team Color", {"(All Clubs)  -  <no team color assigned>", "(All Clubs)  -  Red Team"}},
      {"Team Name", {"(All Clubs)  -  <no team assigned>"}},
      {"Leader Name", {"(All Clubs)  -  <no leader assigned>", "(All Clubs)  -  Leader: Mrs Lee"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.GroupBy);
    ui().Select(w->cxRadioGroupGroupBy, c.GroupBy);
    const TPages pages = Run(w);
    ASSERT_EQ(pages.size(), c.Subtitles.size());
    for (size_t i = 0; i < pages.size(); ++i) EXPECT_TRUE(Has(pages[i], c.Subtitles[i])) << i;
  }
  Close(w);
}

TEST_F(ContactListsTest, TheLeaderListShowsEachLeaderOnceWithHisRoles) {
  Coded(9301, "Lee", "T&T", "Leader", "Mailing_Name = 'Mr and Mrs Lee Tester'");
  Exec("insert into Role (Person_ID, Club_Year, Club_Name, Role_Name, IsPrimary) values "
       "(9301, '2026-2027', 'Sparks', 'Director', False)");
  Exec("insert into Role (Person_ID, Club_Year, Club_Name, Role_Name, IsPrimary) values "
       "(9301, '2025-2026', 'Puggles', 'Secretary', True)");
  Coded(9302, "Lita", "Sparks", "Leader", "Mailing_Name = 'Lita Tester'");
  Exec("update Role set Role_Name = 'Leader-in-Training' where Person_ID = 9302");
  Coded(9303, "Nora", "", "Leader", "Mailing_Name = 'Nora Tester'");
  auto* w = Open<TReportLeaderList>();
  EXPECT_FALSE(w->teamNameCheckComboBox->Visible());
  EXPECT_TRUE(w->cxCheckBoxIncludeLITs->Checked());
  std::vector<std::string> t = All(Run(w));
  EXPECT_TRUE(Has(t, "Leader List - Contact Information"));
  EXPECT_TRUE(Has(t, "All Leaders in (All Clubs)"));
  EXPECT_EQ(Times(t, "Tester, Lee"), 1);
  EXPECT_TRUE(Has(t, "Mr and Mrs Lee Tester"));
  // Both roles of the year, none of another.
  EXPECT_TRUE(Has(t, "Director"));
  EXPECT_TRUE(Has(t, "Sparks"));
  EXPECT_FALSE(Has(t, "Secretary"));
  EXPECT_TRUE(Has(t, "Tester, Lita"));
  EXPECT_TRUE(Has(t, "555-0101"));
  EXPECT_FALSE(Has(t, "555-0199"));
  ui().Check(w->cxCheckBoxIncludeLITs, false);
  t = All(Run(w));
  EXPECT_FALSE(Has(t, "Tester, Lita"));
  EXPECT_TRUE(Has(t, "Tester, Lee"));
  // By club, a page each, named in its subtitle.
  ui().Check(w->cxCheckBoxIncludeLITs, true);
  ui().Select(w->cxRadioGroupGroupBy, "Club Name");
  const TPages pages = Run(w);
  ASSERT_EQ(pages.size(), 3u);
  EXPECT_TRUE(Has(pages[0], "All Leaders in <no club assigned>"));
  EXPECT_TRUE(Has(pages[0], "Tester, Nora"));
  EXPECT_TRUE(Has(pages[1], "All Leaders in Sparks") || Has(pages[1], "All Leaders in T&T"));
  ui().Check(w->memberStatusCheckComboBox, {"Active"});
  EXPECT_TRUE(Has(All(Run(w)), "Active Leaders in <no club assigned>"));
  for (const auto& page : Run(w)) EXPECT_FALSE(Has(page, "555-0199"));
  Close(w);
}

TEST_F(ContactListsTest, TheReportSeamOpensTheThreeWindows) {
  ui().ExpectModal<TReportClubberList>([](TReportClubberList& f, TUiDriver& d) { d.Click(f.btnClose); });
  EXPECT_TRUE(TFormManager::ShowReport("TReportClubberList", "Clubber List - Contact Information", {}, "Clubber"));
  ui().ExpectModal<TReportLeaderList>([](TReportLeaderList& f, TUiDriver& d) { d.Click(f.btnClose); });
  EXPECT_TRUE(TFormManager::ShowReport("TReportLeaderList", "Leader List - Contact Information", {}, "Leader"));
  ui().ExpectModal<TReportVisitorList>([](TReportVisitorList& f, TUiDriver& d) {
    EXPECT_EQ(f.cxComboBoxClubYear->Text(), "2026-2027");
    d.Click(f.btnClose);
  });
  EXPECT_TRUE(TFormManager::ShowReport("TReportVisitorList", "Visitor Report", {}, "Clubber"));
}

}  // namespace
}  // namespace kstest::foundation
