// The household ledger headless: unapplying whole payments and one fee's
// share, waiving fees, posts and unapplies that another copy's lock makes
// fail whole, the close, and the ways the ledger is opened and docked.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/foundation/dm1.h"
#include "app/foundation/session_state.h"
#include "app/main/main_routines.h"
#include "app/members/member_window.h"
#include "app/members/members_registration.h"
#include "app/members/registration_window.h"
#include "platform/runtime/datetime.h"
#include "tests/app/finances/ledger_fixture.h"

namespace kstest::foundation {
namespace {

using namespace ks;

// Adds the steps that the unapply tests share. PayDuesAndBook makes a payment with two
// applications, FocusApplication puts the focus on one of them as the per-fee action requires, and
// MarkedWeeks and PaymentRow read back what became of the dues weeks and of the payment.
class LedgerUnapplyTest : public LedgerTest {
 protected:
  // Posts 47.50 in mode 2 to D and B (35.00 and 12.50); the payment's ID.
  int32_t PayDuesAndBook(TFormHouseholdLedger& w) {
    // The amount equals the two balances exactly, so nothing is left over and no box has to be
    // expected for the click.
    ChooseMode(w, amOnlySelected);
    Tick(w, D);
    Tick(w, B);
    EnterAmount(w, "47.50");
    ui().Click(w.btnPostPayment);
    return LastPayment();
  }
  // The payments grid on its payment row, expanded, and the detail row of
  // the fee under it focused as a user clicks it.
  void FocusApplication(TFormHouseholdLedger& w, int32_t aPayment, int32_t aFee) {
    EXPECT_TRUE(ui().Select(w.cxPageControlLedger, "Payments for 2026-2027"));
    TGridView* v = w.cxGridPaymentsTV1;
    // The key leads to a record index, which the grid must still turn into a visible row; the two
    // need not be the same number.
    const int row = v->RowOfRecord(v->DataController().FindRecordByKey(std::to_string(aPayment)));
    TGridDriver grid(ui());
    // A test may focus two applications of one payment in turn, and the second time the row can
    // already be open.
    if (!w.cxGridPayments->DetailExpanded(v->DataController().FindRecordByKey(std::to_string(aPayment))))
      EXPECT_TRUE(grid.Expand(v, row)) << grid.LastRefusal();
    const std::vector<int> details = w.cxGridPayments->DetailRecords(w.cxGridPaymentsLevel2, v->FocusedRecord());
    // Stays at -1 when the fee has no row under the payment, which the assertion below reports
    // before the index is used.
    int index = -1;
    for (size_t i = 0; i < details.size(); ++i)
      if (VarToStr(w.cxGridPaymentsTV2->DataController().Value(details[i], w.cxGridPaymentsTV2Fee_ID)) ==
          std::to_string(aFee))
        index = static_cast<int>(i);
    // A fatal assertion needs a function returning void, and it leaves just this helper, not the
    // calling test.
    ASSERT_GE(index, 0);
    EXPECT_TRUE(grid.DetailClick(v, row, w.cxGridPaymentsLevel2, index, "cxGridPaymentsTV2Amount")) << grid.LastRefusal();
  }
  int MarkedWeeks(int32_t aPayment) {
    return Count("Person_Session where Dues_Pd = 1 and Payment_ID = " + std::to_string(aPayment));
  }
  // Person_ID and Session_ID come last and are null for a ledger payment, so the row ends in two
  // commas with nothing after them.
  std::string PaymentRow(int32_t aPayment) {
    return Rows("select Payment_ID, Amount, Unapplied_Amt, Type, Created, Created_By, Person_ID, Session_ID from "
                "Payment where Payment_ID = " + std::to_string(aPayment));
  }
};

TEST_F(LedgerUnapplyTest, UnapplyAsksByTheNumberOfSelectedPayments) {
  std::vector<int32_t> payments;
  // Seven payments of 1.00 are applied to E directly by SQL, so the amounts the ledger would keep
  // in step are set by hand below: nothing unapplied, and 20 less 7 leaves 13 due.
  for (int i = 0; i < 7; ++i) {
    payments.push_back(UnappliedPayment("1"));
    Exec("insert into Fee_Payment (Fee_ID, Payment_ID, Amount, Person_ID) values (" + std::to_string(E) + ", " +
         std::to_string(payments.back()) + ", 1, 9101)");
  }
  Exec("update Payment set Unapplied_Amt = 0");
  Exec("update Fee set Balance_Due = 13 where Fee_ID = " + std::to_string(E));
  TFormHouseholdLedger* w = Open();
  EXPECT_TRUE(ui().Select(w->cxPageControlLedger, "Payments for 2026-2027"));
  // The wording depends on the number of selected rows. One payment is described by date, amount
  // and type, two are called both, and three and seven are counted, with a stronger warning for
  // seven.
  const struct {
    std::vector<int> Rows;
    std::string Question;
  } cases[] = {
      {{0}, "Unapply the " + DateToStr(Day(2026, 10, 7)) + " $1.00 Check payment?"},
      {{0, 1}, "Unapply both of the selected payments?"},
      {{0, 1, 2}, "Are you sure you want to unapply all 3 payments?"},
      {{0, 1, 2, 3, 4, 5, 6}, "Wait! Are you SURE you want to UNAPPLY all 7 payments?"},
  };
  TGridDriver grid(ui());
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Question);
    w->cxGridPaymentsTV1->ClearSelection();
    EXPECT_TRUE(grid.Select(w->cxGridPaymentsTV1, c.Rows));
    // Answering No keeps the data as it was, so every case finds the same seven rows and the
    // counts after the loop can check that nothing was unapplied.
    ui().Expect(Box::Question(c.Question)).Answer(mrNo);
    ui().Click(w->dxBarButtonUnapplyPayment);
  }
  EXPECT_EQ(Count("Fee_Payment"), 7);
  EXPECT_EQ(Money("select Sum(Unapplied_Amt) from Payment"), Currency());
}

TEST_F(LedgerUnapplyTest, UnapplyKeepsThePaymentAndReleasesEachApplication) {
  // Taken before the payment, to show that paying and unapplying leave the member's points as they
  // were.
  const std::string pointsBefore = Value("select Sum(Points) from Person_Session where Person_ID = 9101");
  TFormHouseholdLedger* w = Open();
  const int32_t p = PayDuesAndBook(*w);
  // Without marked weeks the later check for zero would pass even if the unapply released nothing.
  ASSERT_GT(MarkedWeeks(p), 0);
  const std::string created = Value("select Created from Payment where Payment_ID = " + std::to_string(p));
  // Emptied here so that the log counts below cover the unapply alone.
  Exec("delete from Deletion_Log");
  EXPECT_TRUE(ui().Select(w->cxPageControlLedger, "Payments for 2026-2027"));
  ui().Expect(Box::Question("Unapply the " + DateToStr(Day(2026, 11, 11)) + " $47.50 Cash payment?")).Answer(mrYes);
  ui().Click(w->dxBarButtonUnapplyPayment);
  // The payment keeps its ID, amount, type and creation stamp; what changes is the unapplied
  // amount, which rises from 0 to the full 47.50.
  EXPECT_EQ(PaymentRow(p), std::to_string(p) + ",47.5,47.5,Cash," + created + ",100,,");
  EXPECT_EQ(MarkedWeeks(p), 0);
  EXPECT_EQ(Count("Person_Session where Payment_ID = " + std::to_string(p)), 0);
  EXPECT_EQ(Value("select Sum(Points) from Person_Session where Person_ID = 9101"), pointsBefore);
  EXPECT_EQ(Balance(D), Cur("35"));
  EXPECT_EQ(Balance(B), Cur("12.5"));
  // One log entry for each released application, D and B. The payment row itself is not deleted
  // and therefore must not be logged.
  EXPECT_EQ(Count("Deletion_Log where TableName = 'Fee_Payment'"), 2);
  EXPECT_EQ(Count("Deletion_Log where TableName = 'Payment'"), 0);
  EXPECT_TRUE(w->cxTabSheetUnapplied->Enabled());
}

TEST_F(LedgerUnapplyTest, UnapplyingAWaiverUnwaivesOnlyFeesNoOtherWaiverPays) {
  // Two waivers of 6 and 6.50 together cover the 12.50 of B, so taking back one of them still
  // leaves the other paying the fee.
  const int32_t first = UnappliedPayment("6", "Waived");
  const int32_t second = UnappliedPayment("6.5", "Waived");
  Exec("update Payment set Unapplied_Amt = 0");
  for (const auto& [payment, amount] : {std::pair{first, "6"}, std::pair{second, "6.5"}})
    Exec("insert into Fee_Payment (Fee_ID, Payment_ID, Amount, Person_ID) values (" + std::to_string(B) + ", " +
         std::to_string(payment) + ", " + amount + ", 9101)");
  Exec("update Fee set Balance_Due = 0, Waived = True where Fee_ID = " + std::to_string(B));
  TFormHouseholdLedger* w = Open();
  EXPECT_TRUE(ui().Select(w->cxPageControlLedger, "Payments for 2026-2027"));
  TGridDriver grid(ui());
  // The order matters: after the first unapply the second waiver still pays B and the flag stays
  // True; after the second one no waiver is left and it turns False.
  for (const auto& [payment, waived] : {std::pair{first, "True"}, std::pair{second, "False"}}) {
    TGridView* v = w->cxGridPaymentsTV1;
    v->ClearSelection();
    // The row is looked up by key in each round, since its position may have changed when the grid
    // reloaded.
    EXPECT_TRUE(grid.Select(v, {v->RowOfRecord(v->DataController().FindRecordByKey(std::to_string(payment)))}));
    ui().Expect(Box::Question("Unapply the ").Prefix()).Answer(mrYes);
    ui().Click(w->dxBarButtonUnapplyPayment);
    EXPECT_EQ(Value("select Waived from Fee where Fee_ID = " + std::to_string(B)), waived) << payment;
  }
  EXPECT_EQ(Balance(B), Cur("12.5"));
}

TEST_F(LedgerUnapplyTest, UnapplyOnOneFeeReleasesOnlyThatShare) {
  TFormHouseholdLedger* w = Open();
  const int32_t p = PayDuesAndBook(*w);
  const int marked = MarkedWeeks(p);
  ASSERT_GT(marked, 0);
  FocusApplication(*w, p, B);
  ui().Expect(Box::Question("Are you sure you want to un-apply the $12.50 paid\rtoward the Handbook\rfor Ann Tester?"))
      .Answer(mrYes);
  ui().Click(w->dxBarButtonUnapplyOnFee);
  EXPECT_EQ(Applied(D), Cur("35"));
  // B is not the dues fee, so releasing its share must leave all the weeks marked by D's share
  // alone.
  EXPECT_EQ(MarkedWeeks(p), marked);
  EXPECT_EQ(Balance(B), Cur("12.5"));
  EXPECT_EQ(Money("select Unapplied_Amt from Payment"), Cur("12.5"));
  EXPECT_EQ(BrokenMoneyInvariants(), std::vector<std::string>{});
  // On the dues fee: its member's weeks are free again.
  FocusApplication(*w, p, D);
  ui().Expect(Box::Question("Are you sure you want to un-apply the $35.00 paid").Prefix()).Answer(mrYes);
  ui().Click(w->dxBarButtonUnapplyOnFee);
  EXPECT_EQ(MarkedWeeks(p), 0);
  // The released shares add up: 12.50 from B and 35.00 from D give back the full 47.50.
  EXPECT_EQ(Money("select Unapplied_Amt from Payment"), Cur("47.5"));
  EXPECT_EQ(Count("Fee_Payment"), 0);
}

TEST_F(LedgerUnapplyTest, UnapplyOnAFeeWhoseApplicationWentChangesNothing) {
  TFormHouseholdLedger* w = Open();
  const int32_t p = PayDuesAndBook(*w);
  FocusApplication(*w, p, B);
  // Another copy took the application away meanwhile.
  Exec("delete from Fee_Payment where Fee_ID = " + std::to_string(B));
  Exec("update Payment set Unapplied_Amt = 12.5");
  Exec("update Fee set Balance_Due = 12.5 where Fee_ID = " + std::to_string(B));
  ui().Expect(Box::Question("Are you sure you want to un-apply the $12.50 paid").Prefix()).Answer(mrYes);
  ui().Expect(Box::Error(MissingFeePaymentText));
  ui().Click(w->dxBarButtonUnapplyOnFee);
  // The 12.50 must not be credited a second time, which would make 25.00, and the dues share with
  // its weeks stays in place.
  EXPECT_EQ(Money("select Unapplied_Amt from Payment"), Cur("12.5"));
  EXPECT_EQ(Applied(D), Cur("35"));
  EXPECT_GT(MarkedWeeks(p), 0);
}

TEST_F(LedgerUnapplyTest, WaiveFeeAsksByTheNumberOfFeesAndSkipsPaidOnes) {
  // A fee of zero has nothing to waive. It counts in the question's "all 3 Fees" but must come out
  // without a payment and without the waived flag.
  const int32_t paid = NewFee("PAID", "Paid Fee", "0", "2026-09-15");
  TFormHouseholdLedger* w = Open();
  const std::string note =
      "\r\rNote: The current club date of " + DateToStr(Day(2026, 11, 11)) + " will be used as the Date Received value "
      "when creating the Waived payment record to offset the Balance Due. The Payor will be listed as \"Waived\". "
      "This Payor name is editable under Admin > Options > Fees and Dues if you need to change it prior to performing "
      "this action.";
  TGridDriver grid(ui());
  TGridView* v = w->cxGridFeesTV1;
  const struct {
    std::vector<int32_t> Fees;
    std::string Question;
  } cases[] = {
      {{B}, "Are you sure you want to waive the balance due on this Fee?"},
      {{B, E}, "Are you sure you want to waive the balance due on both Fees?"},
      {{B, E, paid}, "Are you sure you want to waive the balance due on all 3 Fees?"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Question);
    std::vector<int> rows;
    // Rows are looked up for each case, as selection works by position while the cases name fees
    // by ID.
    for (int32_t f : c.Fees) rows.push_back(FeeRow(*w, f));
    v->ClearSelection();
    EXPECT_TRUE(grid.Select(v, rows));
    const bool last = c.Fees.size() == 3;
    // The first two questions are declined so that B and E are still open when the last case
    // waives them.
    ui().Expect(Box::Question(c.Question + note)).Answer(last ? mrYes : mrNo);
    ui().Click(w->dxBarButtonWaiveFee);
  }
  // Waiving from the fees grid writes one payment per fee, 12.50 and 20.00, unlike posting with
  // the Waived type, which covers the ticked fees with one payment.
  EXPECT_EQ(Rows("select Type, Amount, Payor from Payment order by Amount"), "Waived,12.5,Waived|Waived,20,Waived");
  EXPECT_EQ(Rows("select Fee_ID, Waived, Balance_Due from Fee where Fee_ID in (" + std::to_string(B) + ", " +
                 std::to_string(E) + ") order by Fee_ID"),
            std::to_string(E) + ",True,0|" + std::to_string(B) + ",True,0");
  EXPECT_EQ(Value("select Waived from Fee where Fee_ID = " + std::to_string(paid)), "False");
  EXPECT_EQ(Balance(D), Cur("35"));
}

TEST_F(LedgerUnapplyTest, APostThatMeetsALockedFeeKeepsNothingOfIt) {
  TFormHouseholdLedger* w = Open();
  // Modified is part of the snapshot, so a fee that was written and then set back to its old
  // balance would still be noticed.
  const std::string fees = Rows("select Fee_ID, Balance_Due, Waived, Modified from Fee order by Fee_ID");
  const std::string weeks = Rows("select Person_ID, Session_Date, Dues_Pd, Payment_ID, Points from Person_Session "
                                 "order by Person_ID, Session_Date");
  {
    TOtherCopy other(DataFolder(), "Fee");
    ASSERT_TRUE(other.Table.Locate("Fee_ID", Variant(B), {}));
    // The edit left open in the other copy holds the lock on B. The 40.00 goes to E first and then
    // to B, so the post fails after E's share was worked out, and that share must be undone too.
    other.Table.Edit();
    EnterAmount(*w, "40.00");
    // An empty prefix matches any text: the test requires an error box but does not fix its
    // wording.
    ui().Expect(Box::Error("").Prefix());
    EXPECT_FALSE(w->PostThePayment());
    EXPECT_EQ(Count("Payment"), 0);
    EXPECT_EQ(Count("Fee_Payment"), 0);
    EXPECT_EQ(Rows("select Fee_ID, Balance_Due, Waived, Modified from Fee order by Fee_ID"), fees);
    EXPECT_EQ(Rows("select Person_ID, Session_Date, Dues_Pd, Payment_ID, Points from Person_Session order by "
                   "Person_ID, Session_Date"),
              weeks);
    const std::vector<std::string> log = ErrorLogDescriptions();
    ASSERT_FALSE(log.empty());
    // A search result of 0 means that the latest log entry starts with the name of the failing
    // method.
    EXPECT_EQ(log.back().rfind("FormHouseholdLedger.PostThePayment: ", 0), 0u) << log.back();
    // The flag has to come down after a failure as well, or later dues changes would still be
    // taken as coming from the ledger.
    EXPECT_FALSE(FormMain()->DuesPaymentIsFromLedger);
    other.Table.Cancel();
  }
  // Once the lock is gone the same post succeeds without retyping, which shows that the failed
  // attempt kept the entered amount.
  EXPECT_TRUE(w->PostThePayment());
  EXPECT_EQ(Applied(E), Cur("20"));
  EXPECT_EQ(Applied(B), Cur("12.5"));
  EXPECT_EQ(Applied(D), Cur("7.5"));
}

TEST_F(LedgerUnapplyTest, AnUnapplyThatMeetsALockedPaymentKeepsNothingOfIt) {
  TFormHouseholdLedger* w = Open();
  const int32_t p = PayDuesAndBook(*w);
  FocusApplication(*w, p, B);
  TOtherCopy other(DataFolder(), "Payment");
  ASSERT_TRUE(other.Table.Locate("Payment_ID", Variant(p), {}));
  // This time the lock is on the payment, so the unapply cannot give the 12.50 back to it and must
  // not remove the application either.
  other.Table.Edit();
  ui().Expect(Box::Question("Are you sure you want to un-apply the $12.50 paid").Prefix()).Answer(mrYes);
  ui().Expect(Box::Error("ActionUnapplyPymtOnSelectedFeeOnly could not be completed...\r").Prefix());
  ui().Click(w->dxBarButtonUnapplyOnFee);
  other.Table.Cancel();
  EXPECT_EQ(Applied(B), Cur("12.5"));
  EXPECT_EQ(Count("Fee_Payment"), 2);
  // The log entry for the deletion belongs to the same unit of work and has to vanish with it.
  EXPECT_EQ(Count("Deletion_Log where TableName = 'Fee_Payment'"), 0);
  EXPECT_EQ(Money("select Unapplied_Amt from Payment"), Currency());
  const std::vector<std::string> log = ErrorLogDescriptions();
  ASSERT_FALSE(log.empty());
  EXPECT_EQ(log.back().rfind("FormHouseholdLedger.ActionUnapplyPymtOnSelectedFeeOnlyExecute: ", 0), 0u) << log.back();
}

TEST_F(LedgerUnapplyTest, ClosingSavesAChangedModeAndClearsTheTicks) {
  // Starts from a known index, so that the 1 found after closing can come from nothing but the
  // chosen mode.
  Exec("update \"Option\" set HHLedger_ApplyPaymentIndex = 0");
  TFormHouseholdLedger* w = Open();
  ChooseMode(*w, amStartingWithSelected);
  Tick(*w, B);
  ASSERT_EQ(Count("Fee where IsSelected = True"), 1);
  ui().CloseWindow(w);
  ui().Pump();
  EXPECT_EQ(Ledger(), nullptr);
  EXPECT_EQ(Value("select HHLedger_ApplyPaymentIndex from \"Option\""), "1");
  EXPECT_EQ(Count("Fee where IsSelected = True"), 0);
  // An unchanged mode writes nothing.
  w = Open();
  // The ledger opened with index 1 and the option is changed behind its back. If closing wrote the
  // mode regardless, the 3 would be overwritten with 1.
  Exec("update \"Option\" set HHLedger_ApplyPaymentIndex = 3");
  ui().CloseWindow(w);
  ui().Pump();
  EXPECT_EQ(Value("select HHLedger_ApplyPaymentIndex from \"Option\""), "3");
}

TEST_F(LedgerUnapplyTest, CloseAsksAboutAFeeLeftInEdit) {
  // No comes first because it leaves the stored category untouched, so the second round starts
  // from the same data. The ledger closes after either answer.
  for (const auto& [answer, category] : {std::pair{mrNo, ""}, std::pair{mrYes, "Events"}}) {
    TFormHouseholdLedger* w = Open();
    TGridDriver grid(ui());
    EXPECT_TRUE(grid.EditCell(w->cxGridFeesTV1, FeeRow(*w, E), "cxGridFeesTV1Fee_Category", "Events"));
    // Makes sure that the edit is really pending; otherwise closing would have no reason to ask.
    ASSERT_TRUE(IsEditMode(w->tblFee->State()));
    ui().Expect(Box::Question("Do you want to save changes to the Fee record?")).Answer(answer);
    ui().Click(w->dxBarButtonClose);
    ui().Pump();
    EXPECT_EQ(Ledger(), nullptr);
    EXPECT_EQ(Value("select Fee_Category from Fee where Fee_ID = " + std::to_string(E)), category);
  }
}

TEST_F(LedgerUnapplyTest, RefreshingTheFeeListReloadsTheLedger) {
  TFormHouseholdLedger* w = Open();
  // Inserted straight into the database, so the open ledger does not know of it until the list is
  // refreshed. The balance then grows from 67.50 by 4.00 to 71.50.
  NewFee("LATE", "Late Fee", "4", "2026-11-01");
  Manager().RefreshAList(3);
  EXPECT_EQ(w->cxGridFeesTV1->RowCount(), 4);
  EXPECT_EQ(w->StatusBar->Panels(3)->Text(), "Household Balance: $71.50");
}

TEST_F(LedgerUnapplyTest, TheMemberWindowOpensTheLedger) {
  // The member window must be registered before the manager can open it by its class name.
  RegisterMemberWindow();
  Manager().OpenForm("TFormMember", 9101);
  TFormMember* member = nullptr;
  for (TForm* f : Manager().Windows())
    if (auto* m = dynamic_cast<TFormMember*>(f)) member = m;
  ASSERT_NE(member, nullptr);
  ui().Click(member->dxBarButtonLedger);
  ASSERT_NE(Ledger(), nullptr);
  // The window was opened for member 9101, and the ledger must come up for the household that
  // member belongs to.
  EXPECT_EQ(Ledger()->HouseholdID(), 9001);
  member->CancelAllChanges();
}

TEST_F(LedgerUnapplyTest, DockedInTheRegistrationWindow) {
  RegisterRegistrationWindows();
  // Set before the window opens, as the docked ledger takes its date received from it instead of
  // the club date of 2026-11-11.
  FormMain()->DefaultRegistrationDate = Day(2026, 9, 14);
  Manager().OpenForm(RegistrationFormClass, 9001);
  TFormRegistration* r = nullptr;
  for (TForm* f : Manager().Windows())
    if (auto* found = dynamic_cast<TFormRegistration*>(f)) r = found;
  ASSERT_NE(r, nullptr);
  TFormHouseholdLedger* docked = nullptr;
  // The docked ledger is a child control of the second step's tab sheet, so it is searched for
  // there and not among the manager's windows.
  for (int i = 0; i < r->cxTabSheetStep2->ControlCount(); ++i)
    if (auto* l = dynamic_cast<TFormHouseholdLedger*>(r->cxTabSheetStep2->Controls(i))) docked = l;
  ASSERT_NE(docked, nullptr);
  EXPECT_FALSE(r->lblLedgerNotAvailable->Visible());
  EXPECT_TRUE(docked->RegistrationFormIsParent());
  // Closing, choosing a household and the like are left to the registration window while the
  // ledger is docked in it.
  for (TControl* c : std::initializer_list<TControl*>{docked->dxBarButtonClose, docked->dxBarButtonAccountStatement,
                                                     docked->cxComboBoxHousehold, docked->dxBarButtonStayOnTop})
    EXPECT_FALSE(c->Visible()) << c->Name();
  EXPECT_EQ(docked->HouseholdID(), 9001);
  EXPECT_EQ(docked->cxDateEditDateReceived->Date(), Day(2026, 9, 14));
  // A post there reloads the docked ledger itself: the refresh of list 3
  // does not reach it.
  EXPECT_TRUE(ui().Select(r->cxPageControl1, "Step 2: Review Fees and Post Payments"));
  EnterAmount(*docked, "20");
  ui().Click(docked->btnPostPayment);
  EXPECT_EQ(Applied(E), Cur("20"));
  TGridView* v = docked->cxGridFeesTV1;
  // Reads the balance from the grid's own data, not from the table, because the point is that the
  // display was reloaded after the post.
  EXPECT_EQ(VarToStr(v->DataController().Value(v->DataController().FindRecordByKey(std::to_string(E)),
                                               docked->cxGridFeesTV1Balance_Due)),
            "0");
  // 67.50 less the 20.00 just applied to E.
  EXPECT_EQ(docked->StatusBar->Panels(3)->Text(), "Household Balance: $47.50");
  EXPECT_EQ(docked->cxGridPaymentsTV1->DataController().RecordCount(), 1);
  r->CancelAllChanges();
  // The date lives on the main form, outside this window, and is put back to zero so that later
  // ledgers do not pick it up.
  FormMain()->DefaultRegistrationDate = 0;
}

}  // namespace
}  // namespace kstest::foundation
