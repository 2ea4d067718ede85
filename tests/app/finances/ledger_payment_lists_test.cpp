// The payments lists (12 to 14) over the business fixture, docked on a
// stand-in main window.  Payments of the test's own (club date 11/11/2026):
//   A  Tester  11/11/2026  Cash   50.00: 30.00 to Dues, 20.00 to Book
//   B  Tester  11/4/2026   Check  25.00: all of it unapplied
//   C  Other   11/11/2026  Cash   12.02: 12.00 to Camp, 0.02 unapplied
//   D  Other   11/4/2026   Cash   10.01: 10.00 to Camp, 0.01 unapplied
//   E  Tester  10/1/2025   Cash    5.00 of 2025-2026, unapplied
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "app/finances/finances_registration.h"
#include "app/finances/ledger_payment_lists.h"
#include "app/foundation/form_manager.h"
#include "app/foundation/session_state.h"
#include "platform/grid/griddriver.h"
#include "platform/runtime/sysutils.h"
#include "platform/ui/containers.h"
#include "platform/ui/editors.h"
#include "tests/app/foundation/tabbed_main_shell.h"
#include "tests/app/main/business_fixture.h"

namespace ks {
namespace ledger_payments_test {
namespace {

using kstest::foundation::Day;
using kstest::foundation::TTabbedMainShell;

constexpr int32_t kAnn = 9401, kCal = 9403;

bool GReceiptsShown = false;
class TRecordingReceipts : public TForm {
 public:
  using TForm::TForm;
};

class LedgerPaymentListsTest : public kstest::foundation::BusinessTest {
 protected:
  void SetUp() override {
    BusinessTest::SetUp();
    SetIsPrimaryDatabase(true);
    FManager = std::make_unique<TFormManager>();
    SetFormManager(FManager.get());
    FShell = std::make_unique<TTabbedMainShell>(TTabbedMainShell::TTabs{{"TabSheetPaymentsReceived", "Received"},
                                                                        {"TabSheetPaymentsApplied", "Applied"},
                                                                        {"TabSheetPaymentsUnapplied", "Unapplied"}},
                                                TTabbedMainShell::TLook{.Width = 1200, .Height = 700});
    RegisterFinanceWindows();
    TFormManager::RegisterReportClass(
        "TReportReceipts", [](TComponent* Owner, const std::vector<std::string>&, const std::string&) -> TForm* {
          GReceiptsShown = true;
          return new TRecordingReceipts(Owner);
        });
    GReceiptsShown = false;
    Member(kAnn, "Ann", "Sparks");
    Exec("insert into Household (Household_ID, Filing_Name, Mailing_Name) values (9002, 'Other', 'The Others')");
    Household = 9002;
    Member(kCal, "Cal", "Sparks");
    Household = 9001;
    const int32_t dues = Fee(9001, kAnn, "Dues", "30", true);
    const int32_t book = Fee(9001, kAnn, "Book", "20");
    const int32_t camp = Fee(9002, kCal, "Camp", "22");
    A = Payment(9001, "2026-2027", "2026-11-11", "Cash", "50", "0");
    Apply(dues, A, "30", kAnn);
    Apply(book, A, "20", kAnn);
    B = Payment(9001, "2026-2027", "2026-11-04", "Check", "25", "25");
    C = Payment(9002, "2026-2027", "2026-11-11", "Cash", "12.02", "0.02");
    Apply(camp, C, "12", kCal);
    D = Payment(9002, "2026-2027", "2026-11-04", "Cash", "10.01", "0.01");
    Apply(camp, D, "10", kCal);
    E = Payment(9001, "2025-2026", "2025-10-01", "Cash", "5", "5");
    ASSERT_TRUE(kstest::foundation::BrokenMoneyInvariants().empty());
  }
  void TearDown() override {
    for (TForm* f : FManager->Windows()) {
      if (auto* w = dynamic_cast<IRecordWindow*>(f)) w->CancelAllChanges();
      delete f;
    }
    for (int n : {12, 13, 14})
      if (TForm* list = FManager->FormsWithList(n)) delete list;
    TFormManager::UnregisterReportClass("TReportReceipts");
    FShell.reset();
    SetFormManager(nullptr);
    FManager.reset();
    BusinessTest::TearDown();
  }
  int32_t Fee(int32_t aHousehold, int32_t aPerson, const std::string& aDescription, const std::string& anAmount,
              bool aDues = false) {
    Exec("insert into Fee (Household_ID, Person_ID, Club_Year, Fee_Description, Amount, Balance_Due, For_Dues, "
         "Waived) values (" + std::to_string(aHousehold) + ", " + std::to_string(aPerson) + ", '2026-2027', '" +
         aDescription + "', " + anAmount + ", 0, " + (aDues ? "True" : "False") + ", False)");
    return std::stoi(Value("select max(Fee_ID) from Fee"));
  }
  int32_t Payment(int32_t aHousehold, const std::string& aYear, const std::string& aDate, const std::string& aType,
                  const std::string& anAmount, const std::string& anUnapplied) {
    Exec("insert into Payment (Household_ID, Person_ID, Club_Year, Date_Received, Type, Amount, Unapplied_Amt, "
         "Payor) values (" + std::to_string(aHousehold) + ", 0, '" + aYear + "', '" + aDate + "', '" + aType +
         "', " + anAmount + ", " + anUnapplied + ", 'Payor')");
    return std::stoi(Value("select max(Payment_ID) from Payment"));
  }
  void Apply(int32_t aFee, int32_t aPayment, const std::string& anAmount, int32_t aPerson) {
    Exec("insert into Fee_Payment (Fee_ID, Payment_ID, Amount, Person_ID) values (" + std::to_string(aFee) + ", " +
         std::to_string(aPayment) + ", " + anAmount + ", " + std::to_string(aPerson) + ")");
  }
  template <class T>
  T* Dock(int aTab, int aList) {
    FShell->Pages->SetActivePage(FShell->Tabs[aTab]);
    FManager->DisplayListOnTabSheet(FShell->Tabs[aTab]);
    Application->ProcessMessages();
    return dynamic_cast<T*>(FManager->FormsWithList(aList));
  }
  TGridDriver& Grid() {
    if (!FGrid) FGrid = std::make_unique<TGridDriver>(ui());
    return *FGrid;
  }
  // The letters of the payments (and for the applied list ":" and the fee
  // description) the grid shows, sorted, joined by "|".
  std::string Shown(TFormLedgerPaymentsListBase* w) {
    TGridView* tv = w->View();
    std::vector<std::string> out;
    for (int r = 0; r < tv->RowCount(); ++r) {
      if (tv->Row(r).kind != TGridRow::Data) continue;
      const int record = tv->Row(r).record;
      const int32_t id = tv->DataController().Value(record, tv->ColumnByFieldName("Payment_ID")).AsInteger();
      std::string text = id == A ? "A" : id == B ? "B" : id == C ? "C" : id == D ? "D" : id == E ? "E" : "?";
      if (const TGridColumn* fee = tv->ColumnByFieldName("Fee_Description")) text += ":" + tv->CellText(record, fee);
      out.push_back(text);
    }
    std::sort(out.begin(), out.end());
    std::string joined;
    for (const std::string& s : out) joined += (joined.empty() ? "" : "|") + s;
    return joined;
  }
  static std::string Items(TComboBox* aCombo) {
    std::string out;
    for (int i = 0; i < aCombo->Items.Count(); ++i) out += (i ? "|" : "") + aCombo->Items[i];
    return out;
  }
  int RowOf(TFormLedgerPaymentsListBase* w, int32_t aPayment) {
    TGridView* tv = w->View();
    for (int r = 0; r < tv->RowCount(); ++r)
      if (tv->Row(r).kind == TGridRow::Data &&
          tv->DataController().Value(tv->Row(r).record, tv->ColumnByFieldName("Payment_ID")).AsInteger() == aPayment)
        return r;
    return -1;
  }
  // Selects exactly these rows, as a user does with Ctrl+click.
  bool Reselect(TFormLedgerPaymentsListBase* w, const std::vector<int>& aRows) {
    w->View()->ClearSelection();
    return Grid().Select(w->View(), aRows);
  }
  std::string Title(TFormLedgerPaymentsListBase* w) {
    w->SetPrintLinkTitles();
    return w->PrintLink()->ReportTitle;
  }
  std::unique_ptr<TFormManager> FManager;
  std::unique_ptr<TTabbedMainShell> FShell;
  std::unique_ptr<TGridDriver> FGrid;
  int32_t A = 0, B = 0, C = 0, D = 0, E = 0;
};

TEST_F(LedgerPaymentListsTest, TheReceivedListsSelectorsQueryAndTitles) {
  auto* w = Dock<TFormLedgerPaymentsReceivedList>(0, 12);
  ASSERT_NE(w, nullptr);
  EXPECT_EQ(w->Caption(), "Payments Received");
  EXPECT_TRUE(w->ActionDelete->Visible());
  EXPECT_FALSE(w->ActionNew->Visible());
  EXPECT_EQ(w->cbClubYear->Text(), "2026-2027");
  EXPECT_EQ(Items(w->cbClubDate), "All Dates|11/4/2026|11/11/2026");
  EXPECT_EQ(w->cbClubDate->Text(), "11/11/2026");
  EXPECT_EQ(Shown(w), "A|C");
  EXPECT_EQ(Title(w), "Payments received on 11/11/2026 in 2026-2027");
  // The fees a payment paid are its detail rows.
  std::vector<int> details = w->cxGrid->DetailRecords(w->cxGridLevel2, w->View()->Row(RowOf(w, A)).record);
  EXPECT_EQ(details.size(), 2u);
  EXPECT_EQ(w->cxGridDetailTV->DataController().Value(details[0], w->colDetailvMember_Name).AsString(), "Ann");
  struct TCase {
    const char* Year;
    const char* Date;
    const char* Shown;
    const char* Title;
  };
  const TCase cases[] = {
      {"(All)", "All Dates", "A|B|C|D|E", "Payments for All Club Years"},
      {"2026-2027", "All Dates", "A|B|C|D", "Payments received on All Dates in 2026-2027"},
      {"2026-2027", "11/4/2026", "B|D", "Payments received on 11/4/2026 in 2026-2027"},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(std::string(c.Year) + " " + c.Date);
    if (w->cbClubYear->Text() != c.Year) {
      ASSERT_TRUE(ui().Select(w->cbClubYear, c.Year));
      // A year change offers that year's club dates and "All Dates".
      EXPECT_EQ(w->cbClubDate->Text(), "All Dates");
    }
    ASSERT_TRUE(ui().Select(w->cbClubDate, c.Date));
    EXPECT_EQ(Shown(w), c.Shown);
    EXPECT_EQ(Title(w), c.Title);
  }
  ASSERT_TRUE(ui().Select(w->cbClubDate, "All Dates"));
  EXPECT_GE(w->cbClubDate->Items.IndexOf("11/18/2026"), 1);
  EXPECT_EQ(w->View()->FooterText(w->colDate_Received), "4 pymts");
  EXPECT_EQ(w->View()->FooterText(w->colAmount), "$97.03");
  EXPECT_EQ(w->View()->FooterText(w->colUnapplied_Amt), "$25.03");
}

TEST_F(LedgerPaymentListsTest, TheAppliedAndUnappliedLists) {
  auto* applied = Dock<TFormLedgerPaymentsAppliedList>(1, 13);
  ASSERT_NE(applied, nullptr);
  EXPECT_EQ(applied->cbClubDate->Text(), "11/11/2026");
  // With a date only what was applied then.
  EXPECT_EQ(Shown(applied), "A:Book|A:Dues|C:Camp");
  EXPECT_EQ(applied->View()->FooterText(applied->colApplied), "$62.00 Total");
  EXPECT_EQ(applied->View()->FooterText(applied->colDate_Received), "3 items paid");
  TGridView* tv = applied->View();
  const int row = RowOf(applied, C);
  EXPECT_EQ(tv->CellText(tv->Row(row).record, applied->colvHousehold_Name), "Other");
  EXPECT_EQ(tv->CellText(tv->Row(row).record, applied->colvMember_Name), "Cal");
  EXPECT_EQ(tv->CellText(tv->Row(row).record, applied->colvClub_Name), "Sparks");
  // All dates: one row per payment and fee, a payment with nothing applied too.
  ASSERT_TRUE(ui().Select(applied->cbClubDate, "All Dates"));
  EXPECT_EQ(Shown(applied), "A:Book|A:Dues|B:|C:Camp|D:Camp");
  EXPECT_EQ(Title(applied), "Payment Amounts Applied on All Dates in 2026-2027");

  auto* unapplied = Dock<TFormLedgerPaymentsUnappliedList>(2, 14);
  ASSERT_NE(unapplied, nullptr);
  // Only the received list deletes payments; none of the three makes one.
  EXPECT_FALSE(applied->ActionDelete->Visible());
  EXPECT_FALSE(unapplied->ActionDelete->Visible());
  EXPECT_FALSE(unapplied->ActionNew->Visible());
  // 0.02 counts as unapplied, 0.01 does not; nothing of 11/11 but C.
  EXPECT_EQ(Shown(unapplied), "C");
  ASSERT_TRUE(ui().Select(unapplied->cbClubDate, "All Dates"));
  EXPECT_EQ(Shown(unapplied), "B|C");
  ASSERT_TRUE(ui().Select(unapplied->cbClubYear, "(All)"));
  EXPECT_EQ(Shown(unapplied), "B|C|E");
  EXPECT_EQ(Title(unapplied), "Unapplied Payment Amounts received on All Dates in (All)");
}

TEST_F(LedgerPaymentListsTest, ClubYearAndDatePushesSelectTheCurrentOnes) {
  auto* received = Dock<TFormLedgerPaymentsReceivedList>(0, 12);
  auto* applied = Dock<TFormLedgerPaymentsAppliedList>(1, 13);
  ASSERT_NE(received, nullptr);
  ASSERT_NE(applied, nullptr);
  FShell->Pages->SetActivePage(FShell->Tabs[0]);
  ASSERT_TRUE(ui().Select(received->cbClubYear, "(All)"));
  FShell->Pages->SetActivePage(FShell->Tabs[1]);
  ASSERT_TRUE(ui().Select(applied->cbClubYear, "(All)"));
  FManager->SetClubYearOnForms();
  EXPECT_EQ(received->cbClubYear->Text(), "2026-2027");
  EXPECT_EQ(applied->cbClubYear->Text(), "2026-2027");
  // A club date of the year's calendar: both select it.
  SetClubDate(Day(2026, 11, 18));
  FManager->SetClubDateOnForms();
  EXPECT_EQ(received->cbClubDate->Text(), "11/18/2026");
  EXPECT_EQ(applied->cbClubDate->Text(), "11/18/2026");
  // A date not in the lists: the received list falls back to the first
  // entry, the applied list keeps its date.
  SetClubDate(Day(2026, 11, 19));
  FManager->SetClubDateOnForms();
  EXPECT_EQ(received->cbClubDate->Text(), "All Dates");
  EXPECT_EQ(applied->cbClubDate->Text(), "11/18/2026");
}

TEST_F(LedgerPaymentListsTest, DoubleClickOpensTheLedgerAndTheReportButtonTheReceipts) {
  auto* w = Dock<TFormLedgerPaymentsReceivedList>(0, 12);
  ASSERT_NE(w, nullptr);
  ASSERT_TRUE(Grid().DoubleClick(w->View(), RowOf(w, C)));
  Application->ProcessMessages();
  bool opened = false;
  for (TForm* f : FManager->Windows()) opened = opened || (f->ClassName() == "TFormHouseholdLedger" && f->Tag == 9002);
  EXPECT_TRUE(opened);
  ui().ExpectModal<TRecordingReceipts>([](TRecordingReceipts& d, TUiDriver&) { d.SetModalResult(mrCancel); });
  w->ActionGenerateReceiptsReport->Execute();
  EXPECT_TRUE(GReceiptsShown);
}

TEST_F(LedgerPaymentListsTest, DeleteAsksByCountAndReportsAPaymentGoneMeanwhile) {
  auto* w = Dock<TFormLedgerPaymentsReceivedList>(0, 12);
  ASSERT_NE(w, nullptr);
  ASSERT_TRUE(ui().Select(w->cbClubDate, "All Dates"));
  // One: its date, amount and household; No keeps it.
  ASSERT_TRUE(Reselect(w, {RowOf(w, B)}));
  ui().Expect(Box::Question("Delete the 11/4/2026 $25.00 payment from the Tester household?")).Answer(mrNo);
  w->ActionDelete->Execute();
  ASSERT_TRUE(Reselect(w, {RowOf(w, B), RowOf(w, D)}));
  ui().Expect(Box::Question("Are you sure you want to delete both Payments?")).Answer(mrNo);
  w->ActionDelete->Execute();
  EXPECT_EQ(Count("Payment"), 5);
  // Three, one of them deleted meanwhile elsewhere: the others still go.
  ASSERT_TRUE(Reselect(w, {RowOf(w, A), RowOf(w, B), RowOf(w, D)}));
  Exec("delete from Payment where Payment_ID = " + std::to_string(B));
  ui().Expect(Box::Question("Are you sure you want to delete all 3 Payments?")).Answer(mrYes);
  ui().Expect(Box::Error("FormLedgerList.DeletePayment: FormMain.Table1 could not locate Payment_ID " +
                         std::to_string(B)));
  w->ActionDelete->Execute();
  EXPECT_EQ(Rows("select Payment_ID from Payment order by Payment_ID"), std::to_string(C) + "|" + std::to_string(E));
  EXPECT_EQ(Count("Fee_Payment where Payment_ID in (" + std::to_string(A) + ", " + std::to_string(D) + ")"), 0);
  EXPECT_EQ(Count("Deletion_Log where TableName = 'Payment'"), 2);
  EXPECT_EQ(Shown(w), "C");
  EXPECT_EQ(w->View()->SelectedRowCount(), 0);
}

TEST_F(LedgerPaymentListsTest, ExpandAllAsksFirstAboveFiveHundredPayments) {
  for (int i = 0; i < 495; ++i) Payment(9001, "2026-2027", "2026-11-04", "Cash", "1", "1");
  auto* w = Dock<TFormLedgerPaymentsReceivedList>(0, 12);
  ASSERT_NE(w, nullptr);
  ASSERT_TRUE(ui().Select(w->cbClubDate, "All Dates"));
  ASSERT_EQ(w->View()->DataController().RecordCount(), 499);
  Payment(9001, "2026-2027", "2026-11-04", "Cash", "1", "1");
  w->ActionRefresh->Execute();
  ASSERT_EQ(w->View()->DataController().RecordCount(), 500);
  w->ActionExpandAll->Execute();
  EXPECT_TRUE(w->cxGrid->DetailExpanded(w->View()->Row(RowOf(w, A)).record));
  w->ActionCollapseAll->Execute();
  EXPECT_FALSE(w->cxGrid->DetailExpanded(w->View()->Row(RowOf(w, A)).record));
  Payment(9001, "2026-2027", "2026-11-04", "Cash", "1", "1");
  w->ActionRefresh->Execute();
  ASSERT_EQ(w->View()->DataController().RecordCount(), 501);
  ui().Expect(Box::Question("Expanding all of the Payment grid's nodes may take several seconds. \rYou can expand "
                            "individual nodes instantly by clicking the \"+\" next to each node.\r\rIf you want to "
                            "view all of the Payment details for a particular household,you should open the Household "
                            "Ledger.\r\rAre you sure you want to expand all nodes?"))
      .Answer(mrNo);
  w->ActionExpandAll->Execute();
  EXPECT_FALSE(w->cxGrid->DetailExpanded(w->View()->Row(RowOf(w, A)).record));
}

}  // namespace
}  // namespace ledger_payments_test
}  // namespace ks
