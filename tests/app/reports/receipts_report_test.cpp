// The receipts report: its date criteria and titles, the summary figures
// over one range of payments, offerings and donations, and the printed
// groups of the "Detail" and "Summary" types.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/foundation/shared_routines_lists.h"
#include "app/reports/receipts_report.h"
#include "platform/runtime/datetime.h"
#include "tests/app/reports/report_fixture.h"

namespace kstest::foundation {
namespace {

const std::string kLongDescription = "Handbook and workbook set, large print, with carry bag";  // 55

class ReceiptsTest : public ReportTest {
 protected:
  void SetUp() override {
    ReportTest::SetUp();
    RegisterReportWindows();
    Member(9101, "Ann", "T&T");
  }

  // September 2026: Cash 50.00 (30.00 to a dues fee, 20.00 to a book fee),
  // Check 25.00 unapplied, Waived 20.00 and Discount 5.00 each paying a fee
  // whole, 4.00 of check-in offerings, a donation of 10.00 entered by hand
  // and an offering donation of 3.00; in October a payment of 99.00.
  void September() {
    const int32_t dues = Fee(9101, "Annual Dues", "30", true);
    const int32_t book = Fee(9101, kLongDescription, "20", false);
    const int32_t uniform = Fee(9101, "Uniform", "20", false);
    const int32_t trip = Fee(9101, "Trip", "5", false);
    const int32_t cash = Payment("Cash", "50", "0", "2026-09-13");
    Apply(dues, cash, "30");
    Apply(book, cash, "20");
    Payment("Check", "25", "25", "2026-09-13");
    Apply(uniform, Payment("Waived", "20", "0", "2026-09-14"), "20");
    Apply(trip, Payment("Discount", "5", "0", "2026-09-14"), "5");
    Payment("Cash", "99", "0", "2026-10-07");
    Exec("delete from Donation");
    Exec("insert into Person_Session (Person_ID, Session_ID, Person_Status, Session_Date, Club_Year, Offering) values "
         "(9101, 1, 'Active', '2026-09-13', '2026-2027', 4)");
    Exec("insert into Gen_Donation_Fund (Fund_ID, Fund, IsDefault) values (71, 'Building', False)");
    Exec("insert into Gen_Donation_Fund (Fund_ID, Fund, IsDefault) values (72, 'Missions Abroad', False)");
    Donation(71, "10", false, "2026-09-20");
    Donation(72, "3", true, "2026-09-13");
  }
  int32_t Fee(int32_t aPerson, const std::string& aDescription, const std::string& anAmount, bool aForDues) {
    Exec("insert into Fee (Household_ID, Person_ID, Club_Year, Fee_Description, Item_Number, Amount, Balance_Due, "
         "For_Dues, Waived, IsSelected) values (9001, " + std::to_string(aPerson) + ", '2026-2027', " +
         QuotedSqlText(aDescription) + ", 'X', " + anAmount + ", 0, " + (aForDues ? "True" : "False") + ", False, False)");
    return std::stoi(Value("select max(Fee_ID) from Fee"));
  }
  int32_t Payment(const std::string& aType, const std::string& anAmount, const std::string& anUnapplied,
                  const std::string& aDate) {
    Exec("insert into Payment (Household_ID, Amount, Unapplied_Amt, Type, Date_Received, Club_Year) values (9001, " +
         anAmount + ", " + anUnapplied + ", '" + aType + "', '" + aDate + "', '2026-2027')");
    return std::stoi(Value("select max(Payment_ID) from Payment"));
  }
  void Apply(int32_t aFee, int32_t aPayment, const std::string& anAmount) {
    Exec("insert into Fee_Payment (Fee_ID, Payment_ID, Amount, Person_ID) values (" + std::to_string(aFee) + ", " +
         std::to_string(aPayment) + ", " + anAmount + ", 9101)");
  }
  void Donation(int32_t aFund, const std::string& anAmount, bool anAuto, const std::string& aDate) {
    Exec("insert into Donation (Person_ID, Date_Received, Amount, Fund_ID, Club_Year, AutoCreated) values (9101, '" +
         aDate + "', " + anAmount + ", " + std::to_string(aFund) + ", '2026-2027', " + (anAuto ? "True" : "False") + ")");
  }

  TReportReceipts* OpenReceipts() {
    Exec("delete from Report_Mod where ReportID = 158");
    auto* w = MakeForm<TReportReceipts>(Application, "Clubber", std::vector<std::string>{});
    w->Show();
    return w;
  }
  void Close(TReportReceipts* w) {
    ui().Click(w->btnClose);
    ui().Pump();
  }
  // Types the range as a user does, leaving each editor.
  void Range(TReportReceipts* w, const std::string& aFrom, const std::string& aTo) {
    ui().Retype(w->cxDateEditFrom, aFrom);
    ui().Focus(w->cxDateEditTo);
    ui().Retype(w->cxDateEditTo, aTo);
    ui().Focus(w->cxDateEditFrom);
  }
  TPageModel Run(TReportReceipts* w) {
    w->PrepareReport();
    TReportRunOptions options;
    options.PrintDateTime = EncodeDate(2026, 11, 12);
    return RunReport(w->GetReportToPrint(), options);
  }
  static std::vector<std::string> Texts(const TPageModel& aModel) {
    std::vector<std::string> out;
    for (const TPage& p : aModel.Pages)
      for (const TPageItem& i : p.Items)
        if (i.Kind == TPageItemKind::Text) out.push_back(i.Text);
    return out;
  }
  static bool Has(const std::vector<std::string>& aTexts, const std::string& aText) {
    return std::find(aTexts.begin(), aTexts.end(), aText) != aTexts.end();
  }
  static int Times(const std::vector<std::string>& aTexts, const std::string& aText) {
    return static_cast<int>(std::count(aTexts.begin(), aTexts.end(), aText));
  }
};

TEST_F(ReceiptsTest, TheDatesStartOnTheClubDateAndStayInOrder) {
  auto* w = OpenReceipts();
  EXPECT_EQ(w->Caption(), "Report:  Receipts Report");
  EXPECT_EQ(w->cxDateEditFrom->Text(), "11/11/2026");
  EXPECT_EQ(w->cxDateEditTo->Text(), "11/11/2026");
  // From after To moves To to From.
  ui().Retype(w->cxDateEditFrom, "11/20/2026");
  ui().Focus(w->cxDateEditTo);
  EXPECT_EQ(w->cxDateEditTo->Text(), "11/20/2026");
  // A To before From follows From too.
  ui().Retype(w->cxDateEditTo, "11/2/2026");
  ui().Focus(w->cxDateEditFrom);
  EXPECT_EQ(w->cxDateEditTo->Text(), "11/20/2026");
  Close(w);
}

TEST_F(ReceiptsTest, TheTitleNamesTheRangeOrTheDay) {
  September();
  auto* w = OpenReceipts();
  Range(w, "9/1/2026", "9/30/2026");
  std::vector<std::string> texts = Texts(Run(w));
  EXPECT_TRUE(Has(texts, "Receipts Report"));
  EXPECT_TRUE(Has(texts, "Payments received from 9/1/2026 to 9/30/2026"));
  EXPECT_TRUE(Has(texts, "Report Summary for 9/1/2026 to 9/30/2026 "));
  Range(w, "9/13/2026", "9/13/2026");
  texts = Texts(Run(w));
  EXPECT_TRUE(Has(texts, "Payments received on 9/13/2026"));
  EXPECT_TRUE(Has(texts, "Report Summary for 9/13/2026 "));
  Close(w);
}

TEST_F(ReceiptsTest, TheSummaryAccountsForTheRange) {
  September();
  auto* w = OpenReceipts();
  Range(w, "9/1/2026", "9/30/2026");
  const std::vector<std::string> texts = Texts(Run(w));
  const TReportReceipts::TFigures& f = w->Figures();
  EXPECT_EQ(f.ActualCount, 2);
  EXPECT_EQ(f.ActualAmount, StrToCurr("75"));
  EXPECT_EQ(f.ActualUnapplied, StrToCurr("25"));
  // The waiver and the discount are listed but are not money received.
  EXPECT_EQ(f.AppliedToDues, StrToCurr("30"));
  EXPECT_EQ(f.AppliedToOther, StrToCurr("20"));
  EXPECT_EQ(f.ActualAndOfferings, StrToCurr("89"));
  EXPECT_EQ(f.AllCount, 4);
  EXPECT_EQ(f.AllAmount, StrToCurr("100"));
  EXPECT_EQ(f.AllUnapplied, StrToCurr("25"));
  for (const char* text : {"$75.00", "$25.00", "$30.00", "$20.00", "$89.00", "$100.00", "actual* payments received",
                           "payment records in total", "Amount applied to Dues:", "Sum of Actual* Payments and Offerings:"})
    EXPECT_TRUE(Has(texts, text)) << text;
  // One offerings row per fund, the offering donation included, and their sum.
  for (const char* text : {"Building", "$10.00", "Missions Abroad", "$3.00", "$0,013.00"}) EXPECT_TRUE(Has(texts, text)) << text;
  // The October payment is outside the range.
  EXPECT_FALSE(Has(texts, "$99.00"));
  // The scratch rows keep a fee description of Fee's full width.
  EXPECT_EQ(Value("select Fee_Description from \"\\Memory\\" + w->memTableDetail->TableName() + "\" where Applied = 20 "
                  "and Type = 'Cash'"),
            kLongDescription);
  Close(w);
}

TEST_F(ReceiptsTest, DetailGroupsByDateAndTypeAndSummaryPrintsOnlyTheSummary) {
  September();
  auto* w = OpenReceipts();
  Range(w, "9/1/2026", "9/30/2026");
  std::vector<std::string> texts = Texts(Run(w));
  for (const char* title : {"ID", "Household", "Type", "Ref", "Amount", "Unapplied", "Payor", "Note"})
    EXPECT_TRUE(Has(texts, title)) << title;
  // Type footers: "Checks" for "Check", "Cash" for "Cash".
  EXPECT_TRUE(Has(texts, "Checks"));
  EXPECT_FALSE(Has(texts, "Cashs"));
  EXPECT_TRUE(Has(texts, "payment records for 9/13/2026"));
  EXPECT_TRUE(Has(texts, "payment records for 9/14/2026"));
  // One row per payment of the range.
  EXPECT_EQ(Times(texts, "Tester"), 4);

  ui().Select(w->cxRadioGroupReportType, w->cxRadioGroupReportType->Items[0]);
  texts = Texts(Run(w));
  EXPECT_TRUE(Has(texts, "Payments received from 9/1/2026 to 9/30/2026"));
  EXPECT_TRUE(Has(texts, "$89.00"));
  EXPECT_FALSE(Has(texts, "Tester"));
  EXPECT_FALSE(Has(texts, "Checks"));
  EXPECT_FALSE(Has(texts, "payment records for 9/13/2026"));
  Close(w);
}

TEST_F(ReceiptsTest, OnlyDonationsPrintTheSummaryAndNothingIsNoRecords) {
  September();
  auto* w = OpenReceipts();
  // Only the hand-entered donation of 9/20.
  Range(w, "9/20/2026", "9/21/2026");
  const std::vector<std::string> texts = Texts(Run(w));
  EXPECT_EQ(w->Figures().AllCount, 0);
  EXPECT_EQ(w->Figures().ActualAndOfferings, StrToCurr("10"));
  EXPECT_TRUE(Has(texts, "Building"));
  EXPECT_TRUE(Has(texts, "payment records in total"));
  // Nothing in range.
  Range(w, "8/1/2026", "8/2/2026");
  ui().Expect(Box::Information("No records match the selection criteria."));
  ui().Click(w->btnPreview);
  ui().Pump();
  Close(w);
}

TEST_F(ReceiptsTest, TheReportSeamOpensThisWindowOnTheClubDate) {
  ui().ExpectModal<TReportReceipts>([](TReportReceipts& f, TUiDriver& d) {
    EXPECT_EQ(f.cxDateEditFrom->Text(), "11/11/2026");
    d.Click(f.btnClose);
  });
  EXPECT_TRUE(TFormManager::ShowReport("TReportReceipts", "Receipts Report", {}, "Clubber"));
}

}  // namespace
}  // namespace kstest::foundation
