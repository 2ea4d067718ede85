// The household ledger's filters, its fee rows and fee commands, the
// payments grid's in-place edits and deletions, and its grid previews.
// Household 9001 here also holds a fee of 2025-2026 with a balance (O), a
// paid fee (E, by a $20.00 Cash payment), a fee with a negative balance
// (N, overpaid by an $8.00 "Waived" payment) and an unapplied $3.00 Check
// of 2025-2026.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "app/foundation/dm1.h"
#include "app/foundation/session_state.h"
#include "app/main/main_routines.h"
#include "platform/grid/gridprint.h"
#include "platform/report/preview.h"
#include "platform/runtime/datetime.h"
#include "tests/app/finances/ledger_fixture.h"

namespace kstest::foundation {
namespace {

using namespace ks;
using Calls = std::vector<std::string>;

// The fee dialog that notes how it was set up and answers OK.
class TNotingFeeDialog : public TForm, public IRecordDialog, public IFeeDialog {
 public:
  TNotingFeeDialog(TComponent* Owner, Calls* Log) : TForm(Owner), FLog(Log) {}
  std::string ClassName() const override { return "TNotingFeeDialog"; }
  // The form with two arguments logs nothing, so a ledger that called it would leave the expected
  // entry out of the log.
  void SetupRecord(int, int) override {}
  // An entry reads record, household, person: "0 9001 9101" is a new fee for member 9101 of
  // household 9001.
  void SetupRecord(int aRecord_ID, int aHousehold_ID, int aPerson_ID) override {
    FLog->push_back(IntToStr(aRecord_ID) + " " + IntToStr(aHousehold_ID) + " " + IntToStr(aPerson_ID));
  }

 private:
  // The log belongs to the fixture and must outlive the dialog.
  Calls* FLog;
};

// The base fixture supplies the fees D (35.00), E (20.00) and B (12.50), and SetUp adds O and N
// and three payments. The balance starts at 35 + 0 + 12.50 + 10 - 3 = 54.50, and the status bar
// shows it less the $3.00 unapplied, which is 51.50. The other status texts in these tests are
// built the same way.
class LedgerFeesTest : public LedgerTest {
 protected:
  void SetUp() override {
    LedgerTest::SetUp();
    Exec("insert into Club_Session (Club_Year, Session_Date) values ('2025-2026', '2025-10-01')");
    O = NewFee("OLD", "Last Year", "10", "2025-09-01");
    // NewFee takes no club year, so the fee is moved to the earlier one afterwards.
    Exec("update Fee set Club_Year = '2025-2026' where Fee_ID = " + std::to_string(O));
    N = NewFee("NEG", "Overpaid", "5", "2026-09-12");
    // E is paid in full, 20 - 20 = 0.
    P1 = AppliedPayment("20", "Cash", "2026-10-01", {{E, "20"}});
    // The waiver is larger than the fee, 5 - 8 = -3, which gives the negative balance.
    P2 = AppliedPayment("8", "Waived", "2026-10-02", {{N, "8"}});
    // The payment was inserted by SQL and not posted by the ledger, so the fee's mark has to be
    // set by hand.
    Exec("update Fee set Waived = True where Fee_ID = " + std::to_string(N));
    P3 = UnappliedPayment("3");
    Exec("update Payment set Club_Year = '2025-2026' where Payment_ID = " + std::to_string(P3));
  }
  void TearDown() override {
    // These registrations are static and would last beyond the test. All of them are removed here,
    // whether or not the test just run had made them.
    for (const char* c : {"TFormMember", "TFormInventory"}) TFormManager::UnregisterFormClass(c);
    TFormManager::UnregisterDialogClass("TFormFeeDlg");
    LedgerTest::TearDown();
  }

  // A payment of the year applied whole to the fees; its ID.
  int32_t AppliedPayment(const std::string& anAmount, const std::string& aType, const std::string& aDate,
                         const std::vector<std::pair<int32_t, std::string>>& anApplied) {
    // Unapplied_Amt is stored as 0 without adding up the parts, so the caller must pass parts that
    // make up the whole amount.
    Exec("insert into Payment (Household_ID, Amount, Unapplied_Amt, Type, Reference, Date_Received, Club_Year, "
         "Created, Created_By) values (9001, " + anAmount + ", 0, '" + aType + "', 'R1', '" + aDate +
         "', '2026-2027', '" + aDate + " 09:00:00', 100)");
    // The ID is read straight after the insert, before another payment can become the last one.
    const int32_t id = LastPayment();
    for (const auto& [fee, amount] : anApplied) {
      Exec("insert into Fee_Payment (Fee_ID, Payment_ID, Amount, Person_ID) values (" + std::to_string(fee) + ", " +
           std::to_string(id) + ", " + amount + ", 9101)");
      // The balance is worked out from Amount, not from the balance before. A second payment on
      // the same fee therefore replaces the effect of the first: two of $1 on a $35 fee leave 34,
      // not 33.
      Exec("update Fee set Balance_Due = Amount - " + amount + " where Fee_ID = " + std::to_string(fee));
    }
    return id;
  }
  void RegisterFeeDialog() {
    TFormManager::RegisterDialogClass("TFormFeeDlg", [this](TComponent* Owner) -> TForm* {
      return new TNotingFeeDialog(Owner, &Log);
    });
    // Whenever the ledger shows this dialog, it is answered with OK at once, so a test needs no
    // script for it.
    ui().OnEveryModal<TNotingFeeDialog>([](TNotingFeeDialog& d, TUiDriver&) { d.SetModalResult(mrOk); });
  }
  // The registered window is an empty form. Opening it logs the class and the record ID, such as
  // "TFormMember 9101", which is all the tests look at.
  void RegisterWindow(const std::string& aClassName) {
    TFormManager::RegisterFormClass(aClassName, [this, aClassName](TComponent* Owner, const TFormOpenArgs& Args) {
      Log.push_back(aClassName + " " + IntToStr(Args.RecordID));
      return new TForm(Owner);
    });
  }
  // The IDs the view shows, in ascending order.
  static std::vector<int32_t> Shown(TGridView* aView, TGridColumn* anID) {
    std::vector<int32_t> ids;
    // Rows that are not data rows carry no record of their own and are skipped. The IDs are sorted
    // so that the result does not depend on the grid's order.
    for (int r = 0; r < aView->RowCount(); ++r)
      if (aView->Row(r).kind == TGridRow::Data)
        ids.push_back(StrToIntDef(VarToStr(aView->DataController().Value(aView->Row(r).record, anID)), 0));
    std::sort(ids.begin(), ids.end());
    return ids;
  }
  // Finds the row by the payment's ID. Rows shift after an edit, a deletion or a reload, so ask
  // again instead of keeping the number.
  int PaymentRow(TFormHouseholdLedger& w, int32_t aPayment) {
    TGridView* v = w.cxGridPaymentsTV1;
    return v->RowOfRecord(v->DataController().FindRecordByKey(std::to_string(aPayment)));
  }
  void ShowPayments(TFormHouseholdLedger& w) {
    // The tab is chosen by its current caption, because the caption changes with the year. A
    // failed ASSERT leaves this helper but not the test that called it.
    ASSERT_TRUE(ui().Select(w.cxPageControlLedger, w.cxTabSheetPayments->Caption()));
  }
  bool Waived(int32_t aFee) { return Value("select Waived from Fee where Fee_ID = " + std::to_string(aFee)) == "True"; }

  int32_t O = 0, N = 0, P1 = 0, P2 = 0, P3 = 0;
  // Fee dialogs and registered windows share this log, in the order they were opened.
  Calls Log;
};

TEST_F(LedgerFeesTest, TheYearAndShowFiltersChooseTheRowsAndCaptions) {
  TFormHouseholdLedger* w = Open();
  ASSERT_NE(w, nullptr);
  // The Show choice narrows the fees alone, while payments follow just the year. N, with its
  // balance of -3, counts as neither paid nor unpaid and turns up only under "All Fees".
  const struct {
    std::string Year, Show;
    std::vector<int32_t> Fees, Payments;
    std::string FeesCaption, PaymentsCaption;
  } cases[] = {
      {"2026-2027", "All Fees", {D, E, B, N}, {P1, P2}, "Fees for 2026-2027", "Payments for 2026-2027"},
      {"2026-2027", "Paid Fees", {E}, {P1, P2}, "Fees for 2026-2027", "Payments for 2026-2027"},
      {"2026-2027", "Unpaid Fees", {D, B}, {P1, P2}, "Fees for 2026-2027", "Payments for 2026-2027"},
      {"2025-2026", "Unpaid Fees", {O}, {P3}, "Fees for 2025-2026", "Payments for 2025-2026"},
      {"(All)", "All Fees", {D, E, B, O, N}, {P1, P2, P3}, "Fees for All Club Years", "Payments for All Club Years"},
      {"(All)", "Paid Fees", {E}, {P1, P2, P3}, "Fees for All Club Years", "Payments for All Club Years"},
      {"(All)", "Unpaid Fees", {D, B, O}, {P1, P2, P3}, "Fees for All Club Years", "Payments for All Club Years"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Year + " / " + c.Show);
    EXPECT_TRUE(ui().Select(w->cxComboBoxClubYear, c.Year));
    EXPECT_TRUE(ui().Select(w->cxComboBoxShow, c.Show));
    // The lists above are written in a readable order, so copies are sorted to match what Shown
    // returns.
    std::vector<int32_t> fees = c.Fees, payments = c.Payments;
    std::sort(fees.begin(), fees.end());
    std::sort(payments.begin(), payments.end());
    EXPECT_EQ(Shown(w->cxGridFeesTV1, w->cxGridFeesTV1Fee_ID), fees);
    EXPECT_EQ(Shown(w->cxGridPaymentsTV1, w->cxGridPaymentsTV1Payment_ID), payments);
    EXPECT_EQ(w->cxTabSheetFees->Caption(), c.FeesCaption);
    EXPECT_EQ(w->cxTabSheetPayments->Caption(), c.PaymentsCaption);
    // The year column is needed only when rows of several years are mixed.
    EXPECT_EQ(w->cxGridFeesTV1Club_Year->Visible(), c.Year == "(All)");
    EXPECT_EQ(w->cxGridPaymentsTV1Club_Year->Visible(), c.Year == "(All)");
  }
}

TEST_F(LedgerFeesTest, TheMessageLineFollowsYearAmountAndType) {
  TFormHouseholdLedger* w = Open();
  const std::string allYears =
      "Note: The Household Balance includes unpaid amounts from ALL club years. (You may want to waive Fees you do "
      "not intend to collect.)";
  const std::string otherYears =
      "Note: This payment will be applied to unpaid Fees which may not be visible in the Fee grid because they are "
      "from other Club Years.";
  const std::string above = "Note: The Payment Amount you have entered is greater than the current Household balance. ";
  // For one year at amount 0, the text depends on the mode: amNone gives the note on the balance,
  // amAllUnpaid the one on other years. With all years shown, neither is needed. An amount of 100
  // is above the balance of 51.50. The "Waived" type brings its own text in place of the note on
  // other years.
  const struct {
    std::string Year, Amount, Type;
    int Mode;
    std::string Text;
  } cases[] = {
      {"(All)", "0", "Cash", amAllUnpaid, ""},
      {"(All)", "0", "Cash", amNone, ""},
      {"2026-2027", "0", "Cash", amNone, allYears},
      {"2026-2027", "0", "Cash", amAllUnpaid, otherYears},
      {"(All)", "100", "Cash", amAllUnpaid, above + " (Also notice there are Unapplied Payments)"},
      {"2026-2027", "0", "Waived", amAllUnpaid,
       "To waive the Balance on a Fee, select it and then click \"Post the Payment\". To un-waive, delete the related "
       "\"waived\" payment."},
  };
  // Year, mode, amount and type are all set anew for each case, so nothing entered for the case
  // before it remains.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Year + " " + c.Amount + " " + c.Type + " " + std::to_string(c.Mode));
    EXPECT_TRUE(ui().Select(w->cxComboBoxClubYear, c.Year));
    ChooseMode(*w, c.Mode);
    EnterAmount(*w, c.Amount);
    EXPECT_TRUE(ui().Select(w->cxComboBoxPaymentType, c.Type));
    EXPECT_EQ(w->lblHouseholdMessage->Caption(), c.Text);
    // The line is yellow when it has something to say and goes back to the background colour when
    // it is empty.
    EXPECT_EQ(w->lblHouseholdMessage->Color(), c.Text.empty() ? TColor(0xC0DCC0) : clYellow);
  }
  EXPECT_TRUE(ui().Select(w->cxComboBoxPaymentType, "Cash"));
}

TEST_F(LedgerFeesTest, AnEditedFeeRowIsStoredWithItsBalanceOnlyWhenComplete) {
  // D's balance is stale: the post puts Amount less payments back.
  Exec("update Fee set Balance_Due = 1, Modified = null where Fee_ID = " + std::to_string(D));
  // The ledger is opened after the update, so it loads the wrong balance of 1.
  TFormHouseholdLedger* w = Open();
  TGridDriver grid(ui());
  EXPECT_TRUE(grid.EditCell(w->cxGridFeesTV1, FeeRow(*w, D), "cxGridFeesTV1Fee_Category", "Dues"));
  // The edit itself makes "Save Fee" available.
  EXPECT_TRUE(w->ActionSaveFee->Enabled());
  ui().Click(w->dxBarButtonSaveFee);
  ui().Pump();
  // Nothing was paid on D, so its full 35 comes back although the edit touched only the category.
  EXPECT_EQ(Balance(D), Cur("35"));
  EXPECT_EQ(Value("select Fee_Category from Fee where Fee_ID = " + std::to_string(D)), "Dues");
  // Modified was set to null above, so any value here must come from this save.
  EXPECT_NE(Value("select Modified from Fee where Fee_ID = " + std::to_string(D)), "");
  EXPECT_EQ(w->StatusBar->Panels(3)->Text(), "Household Balance: $51.50    $3.00 is Unapplied");

  // Without its item number the row is not stored, by "Save Fee" or by
  // moving to another row; the edit stays.
  Exec("update Fee set Item_Number = ' ' where Fee_ID = " + std::to_string(B));
  // The item number was blanked behind the ledger's back, and the refresh makes the grid read it.
  ui().Click(w->dxBarButtonRefresh);
  EXPECT_TRUE(grid.EditCell(w->cxGridFeesTV1, FeeRow(*w, B), "cxGridFeesTV1Fee_Category", "Books"));
  ui().Expect(Box::Error("An Item Number is required"));
  ui().Click(w->dxBarButtonSaveFee);
  ui().Expect(Box::Error("An Item Number is required"));
  // The driver is told that the next move will be refused, since this refusal is the expected
  // result.
  grid.ExpectRefusals = true;
  EXPECT_FALSE(grid.FocusRow(w->cxGridFeesTV1, FeeRow(*w, E)));
  // The row is still being edited, and the query below shows that the new category has not reached
  // the table.
  EXPECT_TRUE(IsEditMode(w->tblFee->State()));
  EXPECT_EQ(Value("select Fee_Category from Fee where Fee_ID = " + std::to_string(B)), "");
  // The pending edit is dropped before the item number is put back, so the ledger no longer holds
  // the row.
  w->CancelAllChanges();
  Exec("update Fee set Item_Number = 'BOOK' where Fee_ID = " + std::to_string(B));
}

TEST_F(LedgerFeesTest, DeleteFeeAsksThenPutsTheItemBackWhenTold) {
  // The question about stock needs both this option and the AdjustInventory mark that fee B gets
  // below.
  Exec("update \"Option\" set Inventory_Reduction_Enabled = True");
  Exec("insert into Inventory (Item_Number, Description, Qty_In_Stock, Status) values ('BOOK', 'Handbook', 4, "
       "'Active')");
  Exec("update Fee set AdjustInventory = True where Fee_ID = " + std::to_string(B));
  TFormHouseholdLedger* w = Open();
  TGridDriver grid(ui());
  const std::string question = "Delete the \"Handbook\"\nFee record for Ann ?";
  EXPECT_TRUE(grid.FocusRow(w->cxGridFeesTV1, FeeRow(*w, B)));
  // After No the fee must still be there, and the same question comes again at the next click.
  ui().Expect(Box::Question(question)).Answer(mrNo);
  ui().Click(w->dxBarButtonDeleteFee);
  EXPECT_EQ(Count("Fee where Fee_ID = " + std::to_string(B)), 1);
  ui().Expect(Box::Question(question)).Answer(mrYes);
  // This second question follows the Yes to the first. Both are queued before the click, in the
  // order they appear.
  ui().Expect(Box::Question("When this Fee was created, Item number BOOK - \nHandbook was removed from Inventory. "
                            "\nDo you want this item added back into Inventory?"))
      .Answer(mrYes);
  ui().Click(w->dxBarButtonDeleteFee);
  ui().Pump();
  EXPECT_EQ(Count("Fee where Fee_ID = " + std::to_string(B)), 0);
  // The item goes back into stock: 4 + 1 = 5.
  EXPECT_EQ(Value("select Qty_In_Stock from Inventory where Item_Number = 'BOOK'"), "5");
  // B's 12.50 leaves the balance: 51.50 - 12.50 = 39.00.
  EXPECT_EQ(w->StatusBar->Panels(3)->Text(), "Household Balance: $39.00    $3.00 is Unapplied");
  // O is absent because the ledger is showing 2026-2027.
  EXPECT_EQ(Shown(w->cxGridFeesTV1, w->cxGridFeesTV1Fee_ID), (std::vector<int32_t>{D, E, N}));

  // A paid fee goes with its application: the money is unapplied again.
  EXPECT_TRUE(grid.FocusRow(w->cxGridFeesTV1, FeeRow(*w, E)));
  // E never took anything from stock, so one question is enough here.
  ui().Expect(Box::Question("Delete the \"Fall Event\"\nFee record for Ann ?")).Answer(mrYes);
  ui().Click(w->dxBarButtonDeleteFee);
  // The whole $20.00 that had paid E is free again, and the payment itself stays.
  EXPECT_EQ(Money("select Unapplied_Amt from Payment where Payment_ID = " + std::to_string(P1)), Cur("20"));
  EXPECT_TRUE(w->cxTabSheetUnapplied->Enabled());
}

TEST_F(LedgerFeesTest, PaymentRowsEditedInPlace) {
  // Ann's session rows are linked to P1 with Modified cleared, so a stamp made by saving that
  // payment will show.
  Exec("update Person_Session set Payment_ID = " + std::to_string(P1) + ", Modified = null where Person_ID = 9101");
  TFormHouseholdLedger* w = Open();
  ShowPayments(*w);
  TGridDriver grid(ui());
  const std::string stamped = "Person_Session where Payment_ID = " + std::to_string(P1) + " and Modified is not null";
  // The reference alone leaves the member's session rows as they were.
  EXPECT_TRUE(grid.EditCell(w->cxGridPaymentsTV1, PaymentRow(*w, P1), "cxGridPaymentsTV1Reference", "R2"))
      << grid.LastRefusal();
  ui().Click(w->dxBarButtonSavePayment);
  ui().Pump();
  EXPECT_EQ(Value("select Reference from Payment where Payment_ID = " + std::to_string(P1)), "R2");
  // Saving the reference touched the payment but none of the linked session rows.
  EXPECT_EQ(Count(stamped), 0);
  // A new date stamps them.
  EXPECT_TRUE(grid.EditCell(w->cxGridPaymentsTV1, PaymentRow(*w, P1), "cxGridPaymentsTV1Date_Received",
                            DateToStr(Day(2026, 10, 4))));
  ui().Click(w->dxBarButtonSavePayment);
  ui().Pump();
  EXPECT_GT(Count(stamped), 0);
  // The link is taken away again before the type of another payment is edited.
  Exec("update Person_Session set Payment_ID = null where Person_ID = 9101");
  // The waiver's fee loses its mark with the type and gets it back.
  for (const auto& [type, waived] : {std::pair{"Cash", false}, std::pair{"Waived", true}}) {
    SCOPED_TRACE(type);
    EXPECT_TRUE(grid.EditCell(w->cxGridPaymentsTV1, PaymentRow(*w, P2), "cxGridPaymentsTV1Type", type));
    ui().Click(w->dxBarButtonSavePayment);
    ui().Pump();
    EXPECT_EQ(Value("select Type from Payment where Payment_ID = " + std::to_string(P2)), type);
    // N follows the type of the payment applied to it: "Cash" removes the mark and "Waived" sets
    // it.
    EXPECT_EQ(Waived(N), waived);
    // E was paid by P1, so a change to P2 must not reach it.
    EXPECT_FALSE(Waived(E));
  }
}

TEST_F(LedgerFeesTest, DeletePaymentAsksByTheNumberOfSelectedRows) {
  std::vector<int32_t> extra;
  for (int i = 0; i < 5; ++i) extra.push_back(AppliedPayment("1", "Check", "2026-10-09", {{D, "1"}}));
  // The helper leaves D at 34 after five payments of $1, since it counts from Amount each time.
  // The true balance is 35 - 5 = 30.
  Exec("update Fee set Balance_Due = 30 where Fee_ID = " + std::to_string(D));
  TFormHouseholdLedger* w = Open();
  ShowPayments(*w);
  TGridDriver grid(ui());
  // The wording grows stronger with the number: 2, 4 and 7 rows. Seven is everything the grid
  // shows, five extra payments with P1 and P2, as P3 belongs to the other year.
  const struct {
    std::vector<int> Rows;
    std::string Question;
  } cases[] = {
      {{0, 1}, "Delete both of the selected payments?"},
      {{0, 1, 2, 3}, "Are you sure you want to delete all 4 payments?"},
      {{0, 1, 2, 3, 4, 5, 6}, "Wait! Are you SURE you want to DELETE all 7 payments?"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Question);
    w->cxGridPaymentsTV1->ClearSelection();
    EXPECT_TRUE(grid.Select(w->cxGridPaymentsTV1, c.Rows));
    // No is the answer in all three cases, so the payments stay for the steps below.
    ui().Expect(Box::Question(c.Question)).Answer(mrNo);
    ui().Click(w->dxBarButtonDeletePayment);
  }
  w->cxGridPaymentsTV1->ClearSelection();
  ui().Expect(Box::Information("Please select one or more payments to be deleted."));
  ui().Click(w->dxBarButtonDeletePayment);
  // Three payments from SetUp and five made here: none has been deleted yet.
  EXPECT_EQ(Count("Payment"), 8);

  // One: its date, two blanks, the amount and type; Yes deletes it and
  // frees the fee it paid.
  EXPECT_TRUE(grid.Select(w->cxGridPaymentsTV1, {PaymentRow(*w, P1)}));
  ui().Expect(Box::Question("Delete the " + DateToStr(Day(2026, 10, 1)) + "  $20.00 Cash payment?")).Answer(mrYes);
  ui().Click(w->dxBarButtonDeletePayment);
  ui().Pump();
  EXPECT_EQ(Count("Payment where Payment_ID = " + std::to_string(P1)), 0);
  // E was fully paid by P1 and owes its 20 again.
  EXPECT_EQ(Balance(E), Cur("20"));
  EXPECT_EQ(w->cxGridPaymentsTV1->FocusedRow(), 0);
  // Several: each with its applications; the waiver's fee is unwaived.
  std::vector<int> rows = {PaymentRow(*w, P2)};
  // The rows are looked up now, because deleting P1 has moved them.
  for (int32_t p : {extra[0], extra[1]}) rows.push_back(PaymentRow(*w, p));
  EXPECT_TRUE(grid.Select(w->cxGridPaymentsTV1, rows));
  ui().Expect(Box::Question("Are you sure you want to delete all 3 payments?")).Answer(mrYes);
  ui().Click(w->dxBarButtonDeletePayment);
  ui().Pump();
  // Of eight payments one and then three were deleted. Three of $1 and P3 remain.
  EXPECT_EQ(Count("Payment where Household_ID = 9001"), 4);
  EXPECT_EQ(Count("Fee_Payment where Payment_ID = " + std::to_string(P2)), 0);
  EXPECT_FALSE(Waived(N));
  // Without the waiver N owes its full 5 again instead of -3.
  EXPECT_EQ(Balance(N), Cur("5"));
  // Two payments of $1 came off: 30 + 2 = 32.
  EXPECT_EQ(Balance(D), Cur("32"));
  // D 32 + E 20 + B 12.50 + O 10 + N 5 = 79.50, less the $3.00 unapplied gives 76.50.
  EXPECT_EQ(w->StatusBar->Panels(3)->Text(), "Household Balance: $76.50    $3.00 is Unapplied");
  EXPECT_EQ(w->cxGridPaymentsTV1->FocusedRow(), 0);
}

TEST_F(LedgerFeesTest, TheFeeDialogOpensForNewAndExistingFees) {
  RegisterFeeDialog();
  // A second member gives the new fee a choice to make, and the log must name 9101 and not Bob.
  Member(9102, "Bob", "T&T", "Leader");
  TFormHouseholdLedger* w = Open();
  TGridDriver grid(ui());
  // New: the first member by type (Clubber before Leader).
  ui().Click(w->dxBarButtonNewFee);
  EXPECT_TRUE(grid.FocusRow(w->cxGridFeesTV1, FeeRow(*w, E)));
  ui().Click(w->dxBarButtonOpenFee);
  // A double click on the row must do the same as the button, here for fee B.
  EXPECT_TRUE(grid.DoubleClick(w->cxGridFeesTV1, FeeRow(*w, B)));
  // An applied fee under a payment opens with the household and no member.
  ShowPayments(*w);
  const int row = PaymentRow(*w, P1);
  // The applied fees hang below the payment's row, so it has to be expanded before the first of
  // them, E, can be double-clicked.
  EXPECT_TRUE(grid.Expand(w->cxGridPaymentsTV1, row)) << grid.LastRefusal();
  EXPECT_TRUE(grid.DetailDoubleClick(w->cxGridPaymentsTV1, row, w->cxGridPaymentsLevel2, 0)) << grid.LastRefusal();
  ui().Pump();
  // The log is compared as a whole, so the order of the four openings counts as well. A member of
  // 0 in the last entry means none was given.
  EXPECT_EQ(Log, (Calls{"0 9001 9101", std::to_string(E) + " 9001 9101", std::to_string(B) + " 9001 9101",
                        std::to_string(E) + " 9001 0"}));

  // A household without members: a household-level fee.
  Exec("insert into Household (Household_ID, Filing_Name, Status) values (9002, 'Empty', 'Active')");
  Log.clear();
  TFormHouseholdLedger* empty = nullptr;
  Manager().OpenForm(HouseholdLedgerFormClass, 9002);
  // The first ledger is still open, so the new one is picked out by its household ID.
  for (TForm* f : Manager().Windows())
    if (auto* l = dynamic_cast<TFormHouseholdLedger*>(f); l != nullptr && l->HouseholdID() == 9002) empty = l;
  ASSERT_NE(empty, nullptr);
  ui().Click(empty->dxBarButtonNewFee);
  EXPECT_EQ(Log, (Calls{"0 9002 0"}));
}

TEST_F(LedgerFeesTest, TheFeeOpensItsMemberAndItsInventoryItem) {
  RegisterWindow("TFormMember");
  RegisterWindow("TFormInventory");
  Exec("insert into Inventory (Item_Number, Description, Status) values ('EVT', 'Fall Event', 'Active')");
  // The query is closed after the insert, so that it reads the table afresh and finds the new
  // item.
  Dm1().qryInventoryItem->Close();
  // The database assigns the ID, so it is read back instead of being written into the test.
  const std::string item = Value("select Inventory_ID from Inventory where Item_Number = 'EVT'");
  TFormHouseholdLedger* w = Open();
  TGridDriver grid(ui());
  EXPECT_TRUE(grid.FocusRow(w->cxGridFeesTV1, FeeRow(*w, E)));
  ui().Click(w->dxBarButtonOpenMember);
  ui().Click(w->dxBarButtonOpenInventoryItem);
  EXPECT_EQ(Log, (Calls{"TFormMember 9101", "TFormInventory " + item}));
  EXPECT_TRUE(grid.FocusRow(w->cxGridFeesTV1, FeeRow(*w, N)));
  // No Inventory row was made for NEG, so the button reports an error, and the unchanged size of
  // the log shows that no window opened.
  ui().Expect(Box::Error("Unable to locate an Inventory record matching Item Number NEG"));
  ui().Click(w->dxBarButtonOpenInventoryItem);
  EXPECT_EQ(Log.size(), 2u);
}

TEST_F(LedgerFeesTest, ThePreviewsAreTitledForTheHousehold) {
  TFormHouseholdLedger* w = Open();
  EXPECT_TRUE(ui().Select(w->cxComboBoxShow, "Unpaid Fees"));
  // Clicks a preview button and returns the preview's caption and the texts of its first page
  // joined by bars. A search for "|title|" then matches a whole text and not part of a longer one.
  const auto titleOf = [this](TToolButton* aButton) {
    std::string texts, caption;
    // The script is queued first because the click does not return until the preview has closed.
    ui().ExpectModal<TFormReportPreview>([&](TFormReportPreview& p, TUiDriver& drv) {
      caption = p.Caption();
      for (const TPageItem& i : p.Model().Pages.at(0).Items)
        if (i.Kind == TPageItemKind::Text) texts += i.Text + "|";
      drv.Click(p.btnClose);
    });
    ui().Click(aButton);
    return caption + "|" + texts;
  };
  const std::string fees = titleOf(w->dxBarButtonFeesPreview);
  // Searching backwards from position 0 succeeds only when the text starts with the caption.
  EXPECT_EQ(fees.rfind("Fee List - Grid View|", 0), 0u) << fees;
  // The title takes in the year, the Show choice and the household's name.
  EXPECT_NE(fees.find("|2026-2027 Unpaid Fees for Tester|"), std::string::npos) << fees;
  ShowPayments(*w);
  const std::string payments = titleOf(w->dxBarButtonPaymentsPreview);
  EXPECT_EQ(payments.rfind("Payments|", 0), 0u) << payments;
  EXPECT_NE(payments.find("|2026-2027 Payments received from Tester|"), std::string::npos) << payments;
}

TEST_F(LedgerFeesTest, ThePaymentsTabComesBackToThePaymentFocusedBefore) {
  TFormHouseholdLedger* w = Open();
  ShowPayments(*w);
  TGridDriver grid(ui());
  // P1 is not the payment a reload would focus, so finding it focused later proves that it was
  // remembered.
  EXPECT_TRUE(grid.FocusRow(w->cxGridPaymentsTV1, PaymentRow(*w, P1)));
  EXPECT_TRUE(ui().Select(w->cxPageControlLedger, w->cxTabSheetFees->Caption()));
  // A reload focuses the last payment; the tab brings P1 back.
  ui().Click(w->dxBarButtonRefresh);
  ui().Pump();
  ShowPayments(*w);
  // The row is looked up again, because the reload may have placed P1 elsewhere.
  EXPECT_EQ(w->cxGridPaymentsTV1->FocusedRow(), PaymentRow(*w, P1));
}

TEST_F(LedgerFeesTest, ThePickerOpensTheChosenHouseholdAndClosesThisOne) {
  Exec("insert into Household (Household_ID, Filing_Name, Status) values (9002, 'Another', 'Active')");
  TFormHouseholdLedger* w = Open();
  // Leaving the picker by Tab without a choice keeps this ledger and goes on to the amount.
  EXPECT_TRUE(ui().Key(w->cxComboBoxHousehold, VK_TAB));
  EXPECT_TRUE(w->cxCurrencyEditAmount->Focused());
  EXPECT_TRUE(ui().Select(w->cxComboBoxHousehold, "Another"));
  // The switch finishes only once pending messages have run, so the windows are counted after
  // this.
  ui().Pump();
  // One window is left, so the first ledger has closed and not merely been joined by the new one.
  ASSERT_EQ(Manager().Windows().size(), 1u);
  ASSERT_NE(Ledger(), nullptr);
  EXPECT_EQ(Ledger()->HouseholdID(), 9002);
}

}  // namespace
}  // namespace kstest::foundation
