// The household account statement: the household selection, the fees,
// members and footnotes of each household's letter, the zero-balance
// filter, page numbering per household, the address block's placement and
// the opening paragraph, over households of the test's own.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "app/foundation/shared_routines_lists.h"
#include "app/reports/household_account_statement.h"
#include "platform/runtime/datetime.h"
#include "tests/app/reports/report_fixture.h"

namespace kstest::foundation {
namespace {

// The text runs of a model.
struct TStatementPages {
  // The printed pages are held by value, and Find returns pointers into them, so a found item is
  // good only while this object lives and Model is not replaced.
  TPageModel Model;
  // Compares the whole run, not a part of it, and returns the first match in page order. aFrom is
  // a zero-based page to start at; one past the end gives nullptr rather than an error.
  const TPageItem* Find(const std::string& aText, size_t aFrom = 0) const {
    for (size_t p = aFrom; p < Model.Pages.size(); ++p)
      for (const TPageItem& i : Model.Pages[p].Items)
        if (i.Kind == TPageItemKind::Text && i.Text == aText) return &i;
    return nullptr;
  }
  // A page index past the end answers false, just like a text that is absent. An EXPECT_FALSE on a
  // page that was never printed would therefore pass, which is why tests assert the page count
  // before relying on absence.
  bool OnPage(size_t aPage, const std::string& aText) const {
    if (aPage >= Model.Pages.size()) return false;
    for (const TPageItem& i : Model.Pages[aPage].Items)
      if (i.Kind == TPageItemKind::Text && i.Text == aText) return true;
    return false;
  }
  // Counts equal runs over the pages together. Because whole runs are compared, Times("*") counts
  // the marks beside fees and not the footnote, which merely begins with an asterisk.
  int Times(const std::string& aText) const {
    int n = 0;
    for (const TPage& p : Model.Pages)
      for (const TPageItem& i : p.Items)
        if (i.Kind == TPageItemKind::Text && i.Text == aText) ++n;
    return n;
  }
  // The runs whose left edge is the heading's (the heading itself left
  // out), top to bottom, page after page: a column of the fees.
  std::vector<std::string> Column(const std::string& aHeading) const {
    std::vector<std::string> out;
    // The first occurrence of the heading sets the edge and height for all the pages; a heading
    // that was not printed gives an empty column, so the caller's comparison fails instead of
    // crashing.
    const TPageItem* h = Find(aHeading);
    if (h == nullptr) return out;
    for (const TPage& p : Model.Pages)
      for (const TPageItem& i : p.Items)
        if (i.Kind == TPageItemKind::Text && i.Text != aHeading && i.Box.Right == h->Box.Right && i.Box.Top > h->Box.Top)
          out.push_back(i.Text);
    return out;
  }
  // The fee rows' runs under a heading that stands at the left of its
  // column, on the rows of the money columns.
  std::vector<std::string> LeftColumn(const std::string& aHeading) const {
    std::vector<std::string> out;
    const TPageItem* h = Find(aHeading);
    // The Amount column serves as the witness of what a fee row is, so without that heading no row
    // can be recognized and the result is empty.
    const TPageItem* amount = Find("Amount");
    if (h == nullptr || amount == nullptr) return out;
    for (const TPage& p : Model.Pages)
      for (const TPageItem& i : p.Items) {
        // Sharing the heading's left edge is not enough, as other text of the letter may start
        // there too; the test below it decides.
        if (i.Kind != TPageItemKind::Text || i.Text == aHeading || i.Box.Left != h->Box.Left || i.Box.Top <= h->Box.Top)
          continue;
        // A run counts when the same page has a non-bold run at exactly the same top that ends at
        // Amount's right edge. Text without such an amount beside it is dropped, and so is a row
        // whose amount is bold.
        bool feeRow = false;
        for (const TPageItem& m : p.Items)
          feeRow = feeRow || (m.Kind == TPageItemKind::Text && !m.Font.Bold() && m.Box.Right == amount->Box.Right &&
                              m.Box.Top == i.Box.Top);
        if (feeRow) out.push_back(i.Text);
      }
    return out;
  }
};

// Sets up four households that differ in one respect or another: Tester (9001) has fees in many
// states, Zero is settled, O'Brien has a discount and an apostrophe, and Gone is inactive. The
// expected sums in the tests come from these rows, so changing an amount here means recalculating
// them there.
class AccountStatementTest : public ReportTest {
 protected:
  // Household 9001 is updated rather than inserted, so its row must already exist once the base
  // SetUp has run.
  void SetUp() override {
    ReportTest::SetUp();
    RegisterReportWindows();
    Exec("delete from Report_Mod where ReportID = 155");
    Exec("update Household set Status = 'Active', Address_Line1 = '12 Elm St', City = 'Springfield', State = 'IL', "
         "Postal_Code = '62701' where Household_ID = 9001");
    // Tester: Ann (T&T) and Ben (Sparks, inactive); a 2025-2026 fee still
    // owed, this year's handbook paid, dues unpaid, a waived uniform and an
    // overpaid trip, the trip's payment leaving $5.00 unapplied.
    Member(9101, "Ann", "T&T");
    // Ben is made inactive by the next statement but still has a fee, so the fee list must name
    // him while the members section leaves him out by default.
    Member(9102, "Ben", "Sparks");
    Exec("update Person set Status = 'Inactive' where Person_ID = 9102");
    // This fee is of the earlier club year and still owed, which makes it the one that the
    // current-year option has to drop.
    Fee(9001, 9101, "2025-2026", "Old Book", "10", "10", false, false, "2025-10-01");
    // The balance is written by hand and must agree with what is applied further down: 12.5
    // charged less 12.5 applied leaves 0. The returned key is kept to link the payment.
    const int32_t book = Fee(9001, 9101, "2026-2027", "Handbook", "12.5", "0", false, false, "2026-09-10");
    // The empty date is stored as null, which puts the dues ahead of the dated fees in the
    // expected order although they are inserted third.
    Fee(9001, 9101, "2026-2027", "Annual Dues", "35", "35", true, false, "");
    const int32_t uniform = Fee(9001, 9102, "2026-2027", "Uniform", "20", "0", false, true, "2026-09-20");
    // An overpaid fee has a negative balance: 5 charged less 7 applied is -2. The household then
    // owes 35 + 10 + 0 + 0 - 2 = 43, which is also 82.50 charged less 39.50 paid.
    const int32_t trip = Fee(9001, 9101, "2026-2027", "Trip", "5", "-2", false, false, "2026-09-25");
    Apply(book, Payment(9001, "12.5", "0", "Cash"), "12.5");
    Apply(uniform, Payment(9001, "20", "0", "Waived"), "20");
    // Of the $12 check, $7 goes to the trip and the remaining $5 matches the unapplied amount
    // stored with the payment, the figure quoted in the letter's note.
    Apply(trip, Payment(9001, "12", "5", "Check"), "7");
    // Zero: its one fee paid.  O'Brien: a fee with a discount.  Gone: an
    // inactive household that owes.
    Home(9002, "Zero", "Active");
    // Person 0 makes this a fee of the household with no member behind it. Charge and payment are
    // both 10, so the zero-balance option must drop Zero.
    Apply(Fee(9002, 0, "2026-2027", "Snack Fee", "10", "0", false, false, "2026-09-12"), Payment(9002, "10", "0", "Cash"),
          "10");
    Home(9003, "O'Brien", "Active");
    Apply(Fee(9003, 0, "2026-2027", "Camp", "30", "20", false, false, "2026-09-14"), Payment(9003, "10", "0", "Discount"),
          "10");
    // Gone owes $15, so the zero-balance filter would keep it; its absence from a run by status
    // can be due to its status alone.
    Home(9004, "Gone", "Inactive");
    Fee(9004, 0, "2026-2027", "Late Fee", "15", "15", false, false, "2026-09-15");
  }

  // Both names pass through QuotedSqlText, which is what lets O'Brien's apostrophe into the
  // statement. The mailing name is derived, "Zero" giving "The Zero Family", and the tests look
  // for that form on the page.
  void Home(int32_t aID, const std::string& aName, const std::string& aStatus) {
    Exec("insert into Household (Household_ID, Filing_Name, Mailing_Name, Status) values (" + std::to_string(aID) + ", " +
         QuotedSqlText(aName) + ", " + QuotedSqlText("The " + aName + " Family") + ", '" + aStatus + "')");
  }
  // Stores amount and balance exactly as given, without deriving one from the other. Year,
  // description and date go between plain quotes, so they must not contain an apostrophe; an empty
  // date becomes null.
  int32_t Fee(int32_t aHousehold, int32_t aPerson, const std::string& aYear, const std::string& aDescription,
              const std::string& anAmount, const std::string& aBalance, bool aForDues, bool aWaived,
              const std::string& aReceived) {
    Exec("insert into Fee (Household_ID, Person_ID, Club_Year, Fee_Description, Item_Number, Amount, Balance_Due, "
         "For_Dues, Waived, IsSelected, Date_Received) values (" + std::to_string(aHousehold) + ", " +
         std::to_string(aPerson) + ", '" + aYear + "', '" + aDescription + "', 'X', " + anAmount + ", " + aBalance +
         ", " + (aForDues ? "True" : "False") + ", " + (aWaived ? "True" : "False") + ", False, " +
         (aReceived.empty() ? std::string("null") : "'" + aReceived + "'") + ")");
    // The new key is read back as the highest one, which holds as long as keys rise and no other
    // insert comes in between.
    return std::stoi(Value("select max(Fee_ID) from Fee"));
  }
  // The unapplied amount is the caller's to work out: the payment less what Apply will link.
  // Received date and club year are fixed, so tests that depend on dates must vary the fee's date
  // instead.
  int32_t Payment(int32_t aHousehold, const std::string& anAmount, const std::string& anUnapplied, const std::string& aType) {
    Exec("insert into Payment (Household_ID, Amount, Unapplied_Amt, Type, Date_Received, Club_Year) values (" +
         std::to_string(aHousehold) + ", " + anAmount + ", " + anUnapplied + ", '" + aType +
         "', '2026-10-07', '2026-2027')");
    return std::stoi(Value("select max(Payment_ID) from Payment"));
  }
  // Inserts the link between fee and payment and nothing else. The fee's balance and the payment's
  // unapplied amount are not touched by this statement, so the caller passes figures to Fee and
  // Payment that already allow for it.
  void Apply(int32_t aFee, int32_t aPayment, const std::string& anAmount) {
    Exec("insert into Fee_Payment (Fee_ID, Payment_ID, Amount, Person_ID) values (" + std::to_string(aFee) + ", " +
         std::to_string(aPayment) + ", " + anAmount + ", 0)");
  }

  // A window over the names; without the criteria saved before unless asked.
  TReportHouseholdAccountStatement* OpenStatement(const std::vector<std::string>& aNames, bool aSaved = false) {
    // Closing a window saves its criteria, so a second window in the same test would otherwise
    // start with the check boxes of the first. Passing aSaved keeps the rows for the test of
    // saving itself.
    if (!aSaved) Exec("delete from Report_Mod where ReportID = 155");
    auto* w = MakeForm<TReportHouseholdAccountStatement>(Application, "Clubber", aNames);
    w->Show();
    return w;
  }
  // The pump after the click lets the closing finish before the test goes on to read the saved
  // criteria or open another window. Callers do not use w afterwards.
  void Close(TReportHouseholdAccountStatement* w) {
    ui().Click(w->btnClose);
    ui().Pump();
  }
  // PrepareReport comes before the report is fetched, and it runs anew on each call, so a test can
  // click an option and call Run again on the same window to see the effect.
  TStatementPages Run(TReportHouseholdAccountStatement* w) {
    w->PrepareReport();
    TReportRunOptions options;
    // A fixed print date keeps the pages from depending on the day the test is run.
    options.PrintDateTime = EncodeDate(2026, 11, 12);
    return TStatementPages{RunReport(w->GetReportToPrint(), options)};
  }
};

TEST_F(AccountStatementTest, TheNamesHandedOverChooseTheSelection) {
  struct TCase {
    std::vector<std::string> names;
    const char* chosen;  // the radio button checked
    std::vector<std::string> checked;
  };
  // The checked names are expected in the list's order, not in the order handed over. Gone is
  // passed first but expected after Zero, since a name that was not in the list is added at its
  // end.
  const TCase cases[] = {
      {{"Tester"}, "household", {}},
      // Three rows of two households: each checked once.
      {{"Tester", "O'Brien", "Tester"}, "selected", {"O'Brien", "Tester"}},
      // An inactive household is not in the list: added and checked.
      {{"Gone", "Zero"}, "selected", {"Zero", "Gone"}},
      {{}, "status", {}},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.names.empty() ? std::string("(none)") : c.names.front());
    TReportHouseholdAccountStatement* w = OpenStatement(c.names);
    EXPECT_EQ(w->Caption(), "Report:  Household Account Statement");
    // Reduces the three radio buttons to one word; with none checked the word is empty, which
    // matches no case and fails the comparison.
    const std::string chosen = w->cxRadioButtonHousehold->Checked() ? "household"
                               : w->cxRadioButtonStatus->Checked()  ? "status"
                               : w->cxRadioButtonSelected->Checked() ? "selected"
                                                                     : "";
    EXPECT_EQ(chosen, c.chosen);
    EXPECT_EQ(w->cxCheckComboBoxHouseholds->CheckedItems(), c.checked);
    // "The Household of:" is usable only while chosen.
    EXPECT_EQ(w->cxRadioButtonHousehold->Enabled(), chosen == "household");
    if (chosen == "household") EXPECT_EQ(w->cxTextEditHousehold->Text(), c.names.front());
    if (chosen == "status") EXPECT_EQ(w->cxComboBoxStatus->Text(), "Active");
    EXPECT_TRUE(w->btnPreview->Enabled());
    Close(w);
  }
  // The list holds the Active households in name order.
  TReportHouseholdAccountStatement* w = OpenStatement({});
  std::vector<std::string> items;
  for (int i = 0; i < w->cxCheckComboBoxHouseholds->Items.Count(); ++i) items.push_back(w->cxCheckComboBoxHouseholds->Items[i]);
  // The order checked is std::string's plain comparison, so it is case-sensitive.
  EXPECT_TRUE(std::is_sorted(items.begin(), items.end()));
  for (const char* name : {"O'Brien", "Tester", "Zero"})
    EXPECT_NE(std::find(items.begin(), items.end(), name), items.end()) << name;
  EXPECT_EQ(std::find(items.begin(), items.end(), "Gone"), items.end());
  // Nothing checked under "Only the Households selected below": no run.
  ui().Click(w->cxRadioButtonSelected);
  // The window was opened without names and so began under the status choice with nothing checked.
  // Switching to the list leaves no household to print, and switching back to the status must
  // enable the buttons again.
  EXPECT_FALSE(w->btnPrint->Enabled());
  EXPECT_FALSE(w->btnPreview->Enabled());
  ui().Click(w->cxRadioButtonStatus);
  EXPECT_TRUE(w->btnPreview->Enabled());
  Close(w);
}

TEST_F(AccountStatementTest, TheHouseholdListIsNotSavedWithTheOtherCriteria) {
  // Two names are handed over so that the list has checked entries at closing; otherwise the
  // absence of its saved row would prove nothing. The members box is the counterpart that must be
  // saved.
  TReportHouseholdAccountStatement* w = OpenStatement({"Tester", "Zero"});
  ui().Click(w->cxCheckBoxMembers);
  Close(w);
  EXPECT_EQ(Count("Report_Mod where ReportID = 155 and Component_Name = 'cxCheckComboBoxHouseholds'"), 0);
  EXPECT_EQ(Value("select Component_Value from Report_Mod where ReportID = 155 and Component_Name = 'cxCheckBoxMembers'"),
            "True");
  // A check-list string saved by an older copy checks nobody.
  Exec("insert into Report_Mod (ReportID, Component_Name, Component_Property, Component_Value) values (155, "
       "'cxCheckComboBoxHouseholds', 'CheckComboValues', '1,1,1')");
  // Opened with the saved rows kept, both the members box from the first window and the list
  // string inserted above.
  w = OpenStatement({}, true);
  EXPECT_TRUE(w->cxCheckComboBoxHouseholds->CheckedItems().empty());
  EXPECT_TRUE(w->cxCheckBoxMembers->Checked());
  // Inactive depends on the members box, so restoring that box must also enable it, as a click
  // would.
  EXPECT_TRUE(w->cxCheckBoxInactive->Enabled());
  Close(w);
}

TEST_F(AccountStatementTest, AHouseholdsLetterListsItsFeesPaymentsAndMembers) {
  TReportHouseholdAccountStatement* w = OpenStatement({"Tester"});
  ui().Click(w->cxCheckBoxMembers);
  TStatementPages pages = Run(w);
  // Later checks index page 0, so the test stops here on a wrong count and prints the model to
  // show what came out.
  ASSERT_EQ(pages.Model.Pages.size(), 1u) << pages.Model.Dump();
  EXPECT_TRUE(pages.OnPage(0, "Household Account Statement"));
  EXPECT_TRUE(pages.OnPage(0, "The Testers"));
  EXPECT_TRUE(pages.OnPage(0, "12 Elm St"));
  EXPECT_TRUE(pages.OnPage(0, "Springfield, IL  62701"));
  // By date received (none first), with the members' first names.
  EXPECT_EQ(pages.LeftColumn("Description"),
            (std::vector<std::string>{"Annual Dues", "Old Book", "Handbook", "Uniform", "Trip"}));
  // Names follow the fees in the same order, so the fourth, Ben's, belongs to the uniform.
  EXPECT_EQ(pages.LeftColumn("Member"), (std::vector<std::string>{"Ann", "Ann", "Ann", "Ben", "Ann"}));
  // The last entry in this and the two columns below is the total. The waived uniform counts as
  // $20.00 paid, because its waiver is a payment of type Waived applied to the fee.
  EXPECT_EQ(pages.Column("Total Pd"), (std::vector<std::string>{"$0.00", "$0.00", "$12.50", "$20.00", "$7.00", "$39.50"}));
  EXPECT_EQ(pages.Column("Balance"), (std::vector<std::string>{"$35.00", "$10.00", "$0.00", "$0.00", "-$2.00", "$43.00"}));
  EXPECT_EQ(pages.Column("Amount"), (std::vector<std::string>{"$35.00", "$10.00", "$12.50", "$20.00", "$5.00", "$82.50"}));
  // The waived uniform's asterisk; the footnote once.
  EXPECT_EQ(pages.Times("*"), 1);
  EXPECT_EQ(pages.Times("* The Total Pd amount includes funds contributed by the church to cover discounted and/or "
                        "waived fees"),
            1);
  // The two leading spaces are part of the run and must be matched, because the comparison is
  // exact.
  EXPECT_TRUE(pages.OnPage(0, "  There are currently $5.00 in unapplied payments."));
  // Active members only, unless asked.
  EXPECT_TRUE(pages.OnPage(0, "Household Members"));
  EXPECT_TRUE(pages.OnPage(0, "Ann Tester"));
  EXPECT_FALSE(pages.OnPage(0, "Ben Tester"));
  // The same window is run again with inactive members included; Ben and his club must now appear.
  ui().Click(w->cxCheckBoxInactive);
  pages = Run(w);
  EXPECT_TRUE(pages.OnPage(0, "Ben Tester"));
  EXPECT_TRUE(pages.OnPage(0, "Sparks"));
  // Without the section, no members.
  ui().Click(w->cxCheckBoxMembers);
  // Unchecking the members section also clears the inactive box that was checked a moment ago, so
  // the dependent option does not stay on unseen.
  EXPECT_FALSE(w->cxCheckBoxInactive->Checked());
  pages = Run(w);
  EXPECT_FALSE(pages.OnPage(0, "Household Members"));
  EXPECT_FALSE(pages.OnPage(0, "Ann Tester"));
  Close(w);
}

TEST_F(AccountStatementTest, TheFeeOptionsDropFees) {
  struct TCase {
    // A pointer to member lets one loop click a different check box of each new window.
    TCheckBox* TReportHouseholdAccountStatement::*box;
    std::vector<std::string> descriptions;
  };
  // Each option removes exactly one of Tester's five fees: the current-year box drops Old Book of
  // 2025-2026, and the dues box drops Annual Dues, the one stored with For_Dues true.
  const TCase cases[] = {
      {&TReportHouseholdAccountStatement::cxCheckBoxCurrentYear, {"Annual Dues", "Handbook", "Uniform", "Trip"}},
      {&TReportHouseholdAccountStatement::cxCheckBoxExcludeDues, {"Old Book", "Handbook", "Uniform", "Trip"}},
  };
  for (const TCase& c : cases) {
    // A new window for each case, so that the option of the previous case is not still checked.
    TReportHouseholdAccountStatement* w = OpenStatement({"Tester"});
    ui().Click(w->*c.box);
    EXPECT_EQ(Run(w).LeftColumn("Description"), c.descriptions);
    Close(w);
  }
}

TEST_F(AccountStatementTest, ADiscountPaymentMarksItsFeeAndTheFootnoteFollowsEachHousehold) {
  // Camp is not flagged as waived, so its mark can come only from the payment of type Discount.
  // Zero's fee was paid in cash and serves as the contrast on the next page.
  TReportHouseholdAccountStatement* w = OpenStatement({"O'Brien", "Zero"});
  const TStatementPages pages = Run(w);
  ASSERT_EQ(pages.Model.Pages.size(), 2u);
  // O'Brien (found with its apostrophe) first: its camp is marked.
  EXPECT_TRUE(pages.OnPage(0, "The O'Brien Family"));
  EXPECT_TRUE(pages.OnPage(0, "*"));
  const std::string footnote =
      "* The Total Pd amount includes funds contributed by the church to cover discounted and/or waived fees";
  EXPECT_TRUE(pages.OnPage(0, footnote));
  // Zero's page has neither, nor an unapplied note.
  EXPECT_TRUE(pages.OnPage(1, "The Zero Family"));
  EXPECT_FALSE(pages.OnPage(1, "*"));
  EXPECT_FALSE(pages.OnPage(1, footnote));
  // Neither household has unapplied money, so the note must be left out altogether and not printed
  // with a zero amount.
  EXPECT_EQ(pages.Times("  There are currently $0.00 in unapplied payments."), 0);
  Close(w);
}

TEST_F(AccountStatementTest, TheZeroBalanceOptionDropsSettledHouseholds) {
  TReportHouseholdAccountStatement* w = OpenStatement({});
  ui().Click(w->cxCheckBoxZeroBalance);
  TStatementPages pages = Run(w);
  // Of the active households, Tester owes 43 and O'Brien 20, while Zero comes to 10 - 10 = 0 and
  // drops out.
  EXPECT_EQ(w->qryHousehold->RecordCount(), 2);
  EXPECT_NE(pages.Find("The O'Brien Family"), nullptr);
  EXPECT_NE(pages.Find("The Testers"), nullptr);
  EXPECT_EQ(pages.Find("The Zero Family"), nullptr);
  Close(w);
  // With nobody left, the message names the check box.
  w = OpenStatement({"Zero", "Zero"});
  ui().Click(w->cxCheckBoxZeroBalance);
  // The expected message is registered before the click because the box appears while the click is
  // being handled.
  ui().Expect(Box::Information("No households match the selection criteria.\r\rNote: Be mindful of the \"Do not print "
                               "statements for households with a zero balance\" checkbox."));
  ui().Click(w->btnPreview);
  // A refused preview must not leave a job at the devices.
  EXPECT_TRUE(devices_->Jobs.empty());
  Close(w);
}

// The fees and members of the households printed together are read at
// once: each letter shows its own rows, a household without fees or
// members none of the others'.
TEST_F(AccountStatementTest, HouseholdsPrintedTogetherKeepTheirOwnFeesAndMembers) {
  // Empty gets neither fee nor member, to show that its letter does not pick up rows read for its
  // neighbors.
  Home(9005, "Empty", "Active");
  Member(9103, "Cal", "Sparks");
  // Cal is moved to O'Brien's household but keeps the last name Tester, so his full name on a page
  // tells whether members are matched by household key and not by name.
  Exec("update Person set Household_ID = 9003 where Person_ID = 9103");
  // O'Brien's charges now come to 30 + 8 = 38, the "$38.00" expected on that page.
  Fee(9003, 9103, "2026-2027", "Vest", "8", "8", false, false, "2026-09-01");
  TReportHouseholdAccountStatement* w = OpenStatement({"Tester", "Zero", "O'Brien", "Empty"});
  ui().Click(w->cxCheckBoxMembers);
  const TStatementPages pages = Run(w);
  ASSERT_EQ(pages.Model.Pages.size(), 4u) << pages.Model.Dump();
  struct TCase {
    const char* mailing;
    std::vector<std::string> shown;
    std::vector<std::string> hidden;
  };
  // Listed in name order, which is the order of the pages, although the window receives the names
  // in another. Empty must still get a letter, with zero totals. "Cal" and "Cal Tester" are
  // separate entries because one is the run in the fee's member column and the other the run in
  // the members section.
  const TCase cases[] = {
      {"The Empty Family", {"$0.00"}, {"Vest", "Camp", "Snack Fee", "Handbook", "Cal Tester", "Ann Tester", "*", "Cal"}},
      {"The O'Brien Family", {"Vest", "Camp", "Cal", "Cal Tester", "$38.00", "*"}, {"Snack Fee", "Handbook", "Ann Tester"}},
      {"The Testers",
       {"Handbook", "Trip", "Ann Tester", "$82.50", "*", "  There are currently $5.00 in unapplied payments."},
       {"Vest", "Camp", "Snack Fee", "Cal Tester"}},
      {"The Zero Family", {"Snack Fee", "$10.00"}, {"Vest", "Camp", "Handbook", "Cal Tester", "Ann Tester", "*"}},
  };
  // The index is both the case and the page, so a household out of order fails on its mailing name
  // first.
  for (size_t p = 0; p < std::size(cases); ++p) {
    const TCase& c = cases[p];
    SCOPED_TRACE(c.mailing);
    EXPECT_TRUE(pages.OnPage(p, c.mailing));
    for (const std::string& text : c.shown) EXPECT_TRUE(pages.OnPage(p, text)) << text;
    for (const std::string& text : c.hidden) EXPECT_FALSE(pages.OnPage(p, text)) << text;
  }
  EXPECT_EQ(pages.Times("  There are currently $5.00 in unapplied payments."), 1);
  // A second statement open beside it keeps its rows apart.
  TReportHouseholdAccountStatement* other = OpenStatement({"Zero"});
  EXPECT_TRUE(Run(other).OnPage(0, "Snack Fee"));
  // The first window is run again after the second has read its own rows; it must still give four
  // letters, with Vest on O'Brien's page. The second is then run once more to check the other
  // direction.
  const TStatementPages again = Run(w);
  ASSERT_EQ(again.Model.Pages.size(), 4u);
  EXPECT_TRUE(again.OnPage(1, "Vest"));
  EXPECT_FALSE(Run(other).OnPage(0, "Vest"));
  Close(other);
  Close(w);
}

TEST_F(AccountStatementTest, EachHouseholdStartsAPageAndNumbersItsOwnPages) {
  // With Camp, the 45 added fees make 46 rows, enough to carry O'Brien's letter onto a second
  // page.
  for (int i = 0; i < 45; ++i)
    Fee(9003, 0, "2026-2027", "Extra " + std::to_string(i), "1", "1", false, false, "2026-10-01");
  TReportHouseholdAccountStatement* w = OpenStatement({"O'Brien", "Tester"});
  const TStatementPages pages = Run(w);
  // Two pages for O'Brien and one for Tester. Numbering starts over with the household, so the
  // third sheet reads "Page 1 of 1" and not "Page 3 of 3".
  ASSERT_EQ(pages.Model.Pages.size(), 3u) << pages.Model.Dump();
  EXPECT_TRUE(pages.OnPage(0, "Page 1 of 2"));
  EXPECT_TRUE(pages.OnPage(1, "Page 2 of 2"));
  EXPECT_TRUE(pages.OnPage(2, "Page 1 of 1"));
  EXPECT_TRUE(pages.OnPage(2, "The Testers"));
  EXPECT_FALSE(pages.OnPage(1, "The Testers"));
  Close(w);
}

TEST_F(AccountStatementTest, TheAddressBlockSitsInTheEnvelopesWindow) {
  struct TCase {
    bool envelope;
    double left, top;                   // the spin boxes
    double nameLeft, nameTop, paragraph;  // in the detail, inches
  };
  // With the envelope, the name's left is the spin value less 0.75 and its top the value less 2.0:
  // 1.5 and 2.5 give 0.75 and 0.5. The paragraph follows 1.25 below the name, so 0.5 + 1.25 =
  // 1.75. The plain case has the same spin values as the second but expects fixed positions, 0.26
  // + 0.75 = 1.01.
  const TCase cases[] = {
      {true, 1.0, 2.0, 0.25, 0.0, 1.25},
      {true, 1.5, 2.5, 0.75, 0.5, 1.75},
      {false, 1.5, 2.5, 0.0, 0.26, 1.01},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.envelope ? "envelope" : "plain");
    TReportHouseholdAccountStatement* w = OpenStatement({"Tester"});
    if (c.envelope) ui().Click(w->cxCheckBoxEnvelope);
    EXPECT_EQ(w->cxSpinEditLeft->Enabled(), c.envelope);
    // The values are set in the plain case too, although the boxes are disabled, to show that they
    // have no effect there.
    w->cxSpinEditLeft->SetValue(c.left);
    w->cxSpinEditTop->SetValue(c.top);
    const TStatementPages pages = Run(w);
    // The layout is read after the run, so it reflects the placement made for the chosen options.
    TReportLayout layout = w->Layout();
    const TReportItem* name = layout.FindItem("ppDBTextMailingName");
    EXPECT_EQ(name->Left, Inches(c.nameLeft));
    EXPECT_EQ(name->Top, Inches(c.nameTop));
    // The address lines move with the name at a step of 0.19 inch, the city line being two steps
    // down, so the block keeps its shape wherever it is placed.
    EXPECT_EQ(layout.FindItem("ppDBTextAddressLine1")->Top - name->Top, Inches(0.19));
    EXPECT_EQ(layout.FindItem("ppLabelCityLine")->Top - name->Top, Inches(0.38));
    EXPECT_EQ(layout.FindItem("ppDBTextAddressLine1")->Left, name->Left);
    EXPECT_EQ(layout.FindItem("ppMemoParagraph")->Top, Inches(c.paragraph));
    // On the page: the margins and the one-inch header above the detail.
    const TPageItem* printed = pages.Find("The Testers");
    ASSERT_NE(printed, nullptr);
    // Adding the 0.75 margin gives back the spin value in the envelope cases: 0.75 + 0.25 = 1.0
    // inch from the paper's edge.
    EXPECT_EQ(printed->Box.Left, Inches(0.75 + c.nameLeft));
    Close(w);
  }
}

TEST_F(AccountStatementTest, TheOpeningParagraphComesFromReportText) {
  const std::string text =
      Value("select Text_Value from Report_Text where ReportID = 155 and Text_Name = 'Account_Stmt_Text'");
  // An empty text would make the comparison below pass for a window that reads nothing, so the
  // test stops here.
  ASSERT_FALSE(text.empty());
  TReportHouseholdAccountStatement* w = OpenStatement({"Tester"});
  TStatementPages pages = Run(w);
  EXPECT_EQ(w->OpeningParagraph(), text);
  std::string printed;
  // The paragraph may be printed as several runs, so the pieces found within the text are
  // gathered. Runs of 20 characters or fewer are skipped, since a short word elsewhere on the page
  // could occur in the text by chance.
  for (const TPageItem& i : pages.Model.Pages[0].Items)
    if (i.Kind == TPageItemKind::Text && text.find(i.Text) != std::string::npos && i.Text.size() > 20) printed += i.Text;
  EXPECT_FALSE(printed.empty());
  // Without the row: the error, its log row, and the letter without it.
  Exec("delete from Report_Text where ReportID = 155");
  // Taken before the failing run, so that the later count can show exactly one new log row,
  // whatever the table held already.
  const int logs = Count("Error_Log");
  // Registered before Run, because the error appears during it.
  ui().Expect(Box::Error("Error: DM1.tblReport_Text could not locate \"Account_Stmt_Text\". Contact Tech Support."));
  pages = Run(w);
  EXPECT_EQ(Count("Error_Log where Error_Description like 'ReportHouseholdAccountStatement: DM1.tblReport_Text could not "
                  "locate%'"),
            1);
  EXPECT_EQ(Count("Error_Log"), logs + 1);
  // The second run must clear the paragraph and not keep the text read by the first, while the
  // address and fees still print.
  EXPECT_EQ(w->OpeningParagraph(), "");
  EXPECT_TRUE(pages.OnPage(0, "The Testers"));
  EXPECT_TRUE(pages.OnPage(0, "Handbook"));
  Close(w);
}

TEST_F(AccountStatementTest, TheReportSeamOpensThisWindow) {
  // The handler is registered first because ShowReport opens the window modally; the handler has
  // to close it, or the call below would not return.
  ui().ExpectModal<TReportHouseholdAccountStatement>([](TReportHouseholdAccountStatement& f, TUiDriver& d) {
    EXPECT_TRUE(f.cxRadioButtonHousehold->Checked());
    EXPECT_EQ(f.cxTextEditHousehold->Text(), "Tester");
    d.Click(f.btnClose);
  });
  // The window is asked for by its class name as a string, and a single name handed over this way
  // must select the one household, as it does when the window is made directly.
  EXPECT_TRUE(TFormManager::ShowReport("TReportHouseholdAccountStatement", "Household Account Statement", {"Tester"},
                                       "Clubber"));
}

}  // namespace
}  // namespace kstest::foundation
