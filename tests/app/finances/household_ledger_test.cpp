// The household ledger headless: its opening, the five apply modes with
// their hints, ticks and remainders, the payment types of their own, the
// ticks of another copy, re-used unapplied money and donations, unapplying
// and waiving, a post that fails whole, and the close.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "app/foundation/dm1.h"
#include "app/foundation/session_state.h"
#include "app/main/main_routines.h"
#include "tests/app/finances/ledger_fixture.h"

namespace kstest::foundation {
namespace {

using namespace ks;

// Expected when 15.00 is posted against fee B alone: 12.50 settles B and the remaining 2.50 has no
// other fee to go to.
const char* const kLeftAfterAll =
    "There was $2.50 left after paying all fees.  This over-payment amount has been recorded as an \"Unapplied "
    "Payment\".";

// The expected figures rest on three open fees, E with 20.00, B with 12.50 and D with 35.00, which
// add up to the 67.50 in the status bar. A test that adds or settles a fee shifts that total.
TEST_F(LedgerTest, OpeningShowsTheHouseholdTheCurrentYearAndItsBalance) {
  TFormHouseholdLedger* w = Open();
  ASSERT_NE(w, nullptr);
  EXPECT_EQ(w->Caption(), "Household Ledger: Tester");
  EXPECT_EQ(w->cxPageControlLedger->ActivePage(), w->cxTabSheetFees);
  EXPECT_EQ(w->cxComboBoxClubYear->Items[0], "(All)");
  EXPECT_EQ(w->cxComboBoxClubYear->Text(), "2026-2027");
  EXPECT_EQ(w->StatusBar->Panels(1)->Text(), "Household ID: 9001");
  EXPECT_EQ(w->StatusBar->Panels(3)->Text(), "Household Balance: $67.50");
  EXPECT_FALSE(w->cxTabSheetUnapplied->Enabled());
  EXPECT_EQ(w->ApplyMode(), amAllUnpaid);
  EXPECT_FALSE(w->cxGridFeesTV1IsSelected->Visible());
  EXPECT_EQ(w->cxDateEditDateReceived->Date(), Day(2026, 11, 11));
  EXPECT_EQ(w->cxComboBoxPaymentType->Text(), "Cash");
  // A second request brings the same window forward.
  Manager().OpenForm(HouseholdLedgerFormClass, 9001);
  // The count stays at one because the manager finds the ledger already open for household 9001
  // and does not build a second one.
  EXPECT_EQ(Manager().Windows().size(), 1u);
}

TEST_F(LedgerTest, TheStoredApplyModeOpensWithTheSelectionColumnAndTheLastPayor) {
  // The option has to be written before Open, since the ledger picks up its apply mode while
  // opening. Index 2 comes back as amOnlySelected.
  Exec("update \"Option\" set HHLedger_ApplyPaymentIndex = 2");
  UnappliedPayment("5");
  TFormHouseholdLedger* w = Open();
  EXPECT_EQ(w->ApplyMode(), amOnlySelected);
  EXPECT_TRUE(w->cxGridFeesTV1IsSelected->Visible());
  EXPECT_EQ(w->cxComboBoxPayor->Text(), "Pat Tester");
  EXPECT_TRUE(w->cxTabSheetUnapplied->Enabled());
  // Unapplied money counts in the household's favour: 67.50 due less 5.00 unapplied shows as
  // 62.50, with the 5.00 named separately.
  EXPECT_EQ(w->StatusBar->Panels(3)->Text(), "Household Balance: $62.50    $5.00 is Unapplied");
}

TEST_F(LedgerTest, EachApplyModeSpreadsThePaymentOverItsFees) {
  struct TCase {
    // The stored index of the apply mode. With B ticked and 15.00 entered, mode 1 pays B its 12.50
    // and lets the last 2.50 run on to E, while mode 2 stops after B and leaves 2.50 unapplied.
    // Mode 4 applies nothing, so the whole 25.00 stays on the payment.
    int Mode;
    std::vector<std::string> ExtraFees;  // amounts of fees X0, X1, ...
    std::vector<std::string> Ticked;     // "B" or "X0" ...
    std::string Amount;
    // Expected share by fee name. A zero entry matters as much as an amount, since it proves that
    // the mode passed that fee by.
    std::map<std::string, std::string> Applied;
    std::string Unapplied;
    // Empty means that the post must finish without showing a box.
    std::string Message;
  };
  // The even mode rounds to the cent and caps a share at the fee's balance. 100.00 over three fees
  // gives 33.33 each and 0.01 over. 90.00 gives shares of 30.00, but X0 takes just its 10.00, and
  // the other 20.00 stays unapplied instead of being spread over X1 and X2. 0.05 gives 0.0167,
  // rounded up to 0.02, so the last fee receives the 0.01 that is left.
  const std::vector<TCase> cases = {
      {0, {}, {}, "40.00", {{"E", "20"}, {"B", "12.5"}, {"D", "7.5"}}, "0", ""},
      {1, {}, {"B"}, "15.00", {{"B", "12.5"}, {"E", "2.5"}, {"D", "0"}}, "0", ""},
      {2, {}, {"B"}, "15.00", {{"B", "12.5"}, {"E", "0"}, {"D", "0"}}, "2.5", kLeftAfterAll},
      {3, {"50", "50", "50"}, {"X0", "X1", "X2"}, "100.00", {{"X0", "33.33"}, {"X1", "33.33"}, {"X2", "33.33"}}, "0.01",
       "There was $0.01 left after applying the payment evenly to the selected fees. This over-payment amount has "
       "been recorded as an \"Unapplied Payment\"."},
      {3, {"10", "50", "50"}, {"X0", "X1", "X2"}, "90.00", {{"X0", "10"}, {"X1", "30"}, {"X2", "30"}}, "20",
       "There was $20.00 left after applying the payment evenly to the selected fees. This over-payment amount has "
       "been recorded as an \"Unapplied Payment\"."},
      {3, {"5", "5", "5"}, {"X0", "X1", "X2"}, "0.05", {{"X0", "0.02"}, {"X1", "0.02"}, {"X2", "0.01"}}, "0", ""},
      {4, {}, {}, "25.00", {{"E", "0"}, {"B", "0"}, {"D", "0"}}, "25", "There was $25.00 left after paying all fees.  "
       "This over-payment amount has been recorded as an \"Unapplied Payment\"."},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE("mode " + std::to_string(c.Mode) + " amount " + c.Amount);
    // All cases share one database, so each starts by undoing what the case before it posted. The
    // applications go before the payments they refer to.
    for (const char* t : {"Fee_Payment", "Payment", "Deletion_Log"}) Exec(std::string("delete from ") + t);
    // Removes the extra fees of an earlier case. This relies on D, E and B having IDs no higher
    // than B, and on fees added later being numbered above it.
    Exec("delete from Fee where Fee_ID > " + std::to_string(B));
    Exec("update Fee set Balance_Due = Amount, IsSelected = False, Waived = False");
    // Weeks still marked as paid by an earlier case would distort the dues checks of mode 0.
    Exec("update Person_Session set Dues_Pd = 0, Dues_Pd_Amt = 0, Payment_ID = null");
    // Translates the names used in the cases into IDs. It is rebuilt for every case because the
    // extra fees get new IDs each time.
    std::map<std::string, int32_t> fee = {{"D", D}, {"E", E}, {"B", B}};
    // The extra fees get rising dates, X0 on 2026-10-01, X1 on 2026-10-02 and so on, so they have
    // a definite order. The 0.05 case needs one, as the fee that comes last gets the smaller
    // share.
    for (size_t i = 0; i < c.ExtraFees.size(); ++i)
      fee["X" + std::to_string(i)] = NewFee("X" + std::to_string(i), "Extra", c.ExtraFees[i], "2026-10-0" + std::to_string(i + 1));
    TFormHouseholdLedger* w = Open();
    ChooseMode(*w, c.Mode);
    EnterAmount(*w, c.Amount);
    for (const std::string& t : c.Ticked) Tick(*w, fee[t]);
    // The expectation must be in place before the click, because the box opens while the post is
    // still running.
    if (!c.Message.empty()) ui().Expect(Box::Information(c.Message));
    ASSERT_TRUE(w->btnPostPayment->Enabled());
    ui().Click(w->btnPostPayment);
    const int32_t payment = LastPayment();
    for (const auto& [name, amount] : c.Applied) EXPECT_EQ(Applied(fee[name]), Cur(amount.c_str())) << name;
    EXPECT_EQ(Money("select Unapplied_Amt from Payment where Payment_ID = " + std::to_string(payment)),
              Cur(c.Unapplied.c_str()));
    EXPECT_EQ(Count("Payment"), 1);
    // The two sides are compared as booleans: the ledger turns to the unapplied page exactly when
    // money is left over. Currency() is zero.
    EXPECT_EQ(w->cxPageControlLedger->ActivePage() == w->cxTabSheetUnapplied, Cur(c.Unapplied.c_str()) > Currency());
    // Ticks are stored in the Fee table, so a post has to clear them there or they would steer the
    // next payment.
    EXPECT_EQ(Count("Fee where IsSelected = True"), 0);
    EXPECT_EQ(BrokenMoneyInvariants(), std::vector<std::string>{});
    if (c.Mode == 0) {
      // The dues fee's share marks the weeks it covers with the payment.
      EXPECT_GT(Count("Person_Session where Dues_Pd = 1 and Payment_ID = " + std::to_string(payment)), 0);
      // An upper bound, not an equality: the amounts marked on the weeks may add up to less than
      // the 7.50 that D received, but not to more.
      EXPECT_LE(Money("select Sum(Dues_Pd_Amt) from Person_Session where Payment_ID = " + std::to_string(payment)),
                Cur("7.5"));
    }
    CloseLedgers();
  }
}

TEST_F(LedgerTest, APostWritesThePaymentResetsTheEntryAndLowersTheDuesFlag) {
  TFormHouseholdLedger* w = Open();
  EnterAmount(*w, "40.00");
  // Fourteen characters are typed and the edit keeps the first ten, which is also what the payment
  // row must hold below.
  ui().Retype(w->cxTextEditReference, "12345678901234");
  EXPECT_EQ(w->cxTextEditReference->Text(), "1234567890");
  ui().Retype(w->cxComboBoxPayor, "Pat Tester");
  ui().Retype(w->cxTextEditNote, "fall fees");
  ASSERT_TRUE(w->PostThePayment());
  // Both sides are read through the database, so dates and amounts are formatted alike. The date
  // itself is checked by the where clause: with any other Date_Received the second query finds no
  // row and the comparison fails.
  EXPECT_EQ(Rows("select Household_ID, Amount, Unapplied_Amt, Date_Received, Club_Year, Type, Reference, Payor, Note, "
                 "Created_By from Payment"),
            Rows("select 9001, 40, 0, Date_Received, '2026-2027', 'Cash', '1234567890', 'Pat Tester', 'fall fees', 100 "
                 "from Payment where Date_Received = '2026-11-11'"));
  // A ledger payment belongs to the household as a whole, so it names neither a person nor a
  // session.
  EXPECT_EQ(Value("select Count(*) from Payment where Person_ID is null and Session_ID is null"), "1");
  EXPECT_FALSE(FormMain()->DuesPaymentIsFromLedger);
  EXPECT_EQ(w->StatusBar->Panels(3)->Text(), " A payment of $40.00 was successfully posted.");
  EXPECT_EQ(w->EnteredAmount(), Currency());
  // The payor survives the reset for the next entry, while the amount and the note are emptied.
  EXPECT_EQ(w->cxComboBoxPayor->Text(), "Pat Tester");
  EXPECT_EQ(w->cxTextEditNote->Text(), "");
}

TEST_F(LedgerTest, ThePostButtonAndTheRequiredAmount) {
  TFormHouseholdLedger* w = Open();
  EXPECT_FALSE(w->btnPostPayment->Enabled());
  EnterAmount(*w, "10");
  EXPECT_TRUE(w->btnPostPayment->Enabled());
  // The amount of 10 is still entered here. Both modes pay ticked fees, and with nothing ticked
  // the button has to go off again.
  for (int mode : {amOnlySelected, amEvenly}) {
    ChooseMode(*w, mode);
    EXPECT_FALSE(w->btnPostPayment->Enabled()) << mode;
  }
  // Back to a mode that needs no ticks, so that the zero amount is the one reason left for
  // refusing the post.
  ChooseMode(*w, amAllUnpaid);
  EnterAmount(*w, "0.00");
  ui().Expect(Box::Information(PaymentAmountRequiredText));
  EXPECT_FALSE(w->PostThePayment());
  EXPECT_EQ(Count("Payment"), 0);
  // An empty date received posts nothing either.
  EnterAmount(*w, "10");
  ui().Retype(w->cxDateEditDateReceived, "");
  ui().Expect(Box::Warning(DateReceivedBlankText));
  EXPECT_FALSE(w->PostThePayment());
  EXPECT_EQ(Count("Payment"), 0);
}

TEST_F(LedgerTest, TheSelectionHintFollowsModeAmountAndTicks) {
  const int32_t third = NewFee("CAMP", "Camp", "10", "2026-09-20");
  struct TCase {
    int Mode;
    std::string Amount;
    std::vector<int32_t> Ticked;
    std::string Hint;
  };
  // In mode 2 the hint adds up the ticked balances whatever the amount is: 12.50 for B and 20.00
  // for E make 32.50, although just 0.01 is entered. In mode 3 it shows the share instead, 30 over
  // three fees being 10.00 each.
  const std::vector<TCase> cases = {
      {1, "0", {}, "Enter a Payment Amount, then select the Fee(s) the payment should be applied to."},
      {2, "5", {}, "Select the Fee(s) the payment should be applied to."},
      {2, "0.01", {B, E}, "Total balance of the selected fees is $32.50"},
      {3, "0", {}, "Enter a Payment Amount, then select the Fee(s) the payment should be applied to."},
      {3, "5", {}, "Select the Fee(s) the payment should be applied to."},
      {3, "0", {B}, "Enter aPayment Amount that should be applied to the selected Fee(s)."},
      {3, "30", {B, E, third}, "$10.00 will be applied to each of the 3 selected fees "},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Hint);
    Exec("update Fee set IsSelected = False");
    TFormHouseholdLedger* w = Open();
    ChooseMode(*w, c.Mode);
    // The ticks come before the amount here, the reverse of the apply mode test, so the hint must
    // be brought up to date by the amount as well.
    for (int32_t f : c.Ticked) Tick(*w, f);
    EnterAmount(*w, c.Amount);
    EXPECT_EQ(w->lblSelectionHint->Caption(), c.Hint);
    EXPECT_TRUE(w->lblSelectionHint->Visible());
    CloseLedgers();
  }
  TFormHouseholdLedger* w = Open();
  EXPECT_FALSE(w->lblSelectionHint->Visible());
}

TEST_F(LedgerTest, AFeeWithoutBalanceCannotBeTicked) {
  Exec("update Fee set Balance_Due = 0 where Fee_ID = " + std::to_string(B));
  // A matching payment and application of 12.50 back the zero balance, so that B is a properly
  // paid fee and the stored amounts agree with each other.
  Exec("insert into Payment (Household_ID, Amount, Unapplied_Amt, Type, Date_Received, Club_Year) values (9001, 12.5, "
       "0, 'Cash', '2026-10-01', '2026-2027')");
  Exec("insert into Fee_Payment (Fee_ID, Payment_ID, Amount, Person_ID) values (" + std::to_string(B) + ", " +
       std::to_string(LastPayment()) + ", 12.5, 9101)");
  TFormHouseholdLedger* w = Open();
  ChooseMode(*w, amOnlySelected);
  ui().Expect(Box::Information(NoBalanceDueText));
  Tick(*w, B);
  // The refused tick must leave no trace in the table, in the sum of the selected balances or on
  // the post button.
  EXPECT_EQ(Count("Fee where IsSelected = True"), 0);
  EXPECT_EQ(w->SumOfSelectedFeesBalance(), Currency());
  EXPECT_FALSE(w->btnPostPayment->Enabled());
}

TEST_F(LedgerTest, WaivedAndDiscountTypes) {
  const int32_t small = NewFee("PATCH", "Patch", "7.5", "2026-09-12");
  TFormHouseholdLedger* w = Open();
  EXPECT_TRUE(ui().Select(w->cxComboBoxPaymentType, "Waived"));
  EXPECT_EQ(w->ApplyMode(), amOnlySelected);
  EXPECT_FALSE(w->cxComboBoxApplyPayment->Enabled());
  EXPECT_TRUE(w->cxCurrencyEditAmount->ReadOnly);
  EXPECT_EQ(w->cxComboBoxPayor->Text(), "Waived");
  EXPECT_EQ(w->lblHouseholdMessage->Caption(),
            "To waive the Balance on a Fee, select it and then click \"Post the Payment\". To un-waive, delete the "
            "related \"waived\" payment.");
  Tick(*w, B);
  Tick(*w, small);
  // The amount is read-only for this type and follows the ticks: 12.50 for B plus 7.50 for the
  // patch.
  EXPECT_EQ(w->EnteredAmount(), Cur("20"));
  ui().Click(w->btnPostPayment);
  // Both fees are waived through a single payment of 20, with nothing left unapplied.
  EXPECT_EQ(Rows("select Type, Amount, Unapplied_Amt, Payor from Payment"), "Waived,20,0,Waived");
  EXPECT_EQ(Rows("select Waived, Balance_Due from Fee where Fee_ID in (" + std::to_string(B) + ", " +
                 std::to_string(small) + ")"),
            "True,0|True,0");
  // Discount: the even mode, the waiver payor, the ticks cleared; Cash
  // clears the payor again.
  EXPECT_TRUE(ui().Select(w->cxComboBoxApplyPayment, "ONLY to the fee(s) selected below"));
  // Gives the change to Discount a tick to clear; without it the count of zero below would prove
  // nothing.
  Tick(*w, E);
  EXPECT_TRUE(ui().Select(w->cxComboBoxPaymentType, "Discount"));
  EXPECT_EQ(w->ApplyMode(), amEvenly);
  EXPECT_TRUE(w->cxComboBoxApplyPayment->Enabled());
  EXPECT_EQ(w->cxComboBoxPayor->Text(), "Waived");
  EXPECT_EQ(Count("Fee where IsSelected = True"), 0);
  EXPECT_TRUE(ui().Select(w->cxComboBoxPaymentType, "Cash"));
  EXPECT_EQ(w->cxComboBoxPayor->Text(), "");
}

TEST_F(LedgerTest, TicksOfAnotherCopyReceiveNothing) {
  TFormHouseholdLedger* w = Open();
  ChooseMode(*w, amOnlySelected);
  {
    // The other copy's ledger ticks E.
    TOtherCopy other(DataFolder(), "Fee");
    ASSERT_TRUE(other.Table.Locate("Fee_ID", Variant(E), {}));
    other.Table.Edit();
    other.Table.FieldByName("IsSelected")->SetAsBoolean(true);
    other.Table.Post();
  }
  // Now E and B are both marked in the shared table, but this window ticked B alone. If the stored
  // marks decided, E would take the 2.50 left from 15.00; instead it must end up unapplied.
  Tick(*w, B);
  EnterAmount(*w, "15.00");
  ui().Expect(Box::Information(kLeftAfterAll));
  ui().Click(w->btnPostPayment);
  EXPECT_EQ(Applied(B), Cur("12.5"));
  EXPECT_EQ(Applied(E), Currency());
}

TEST_F(LedgerTest, AnUnappliedPaymentIsAppliedAgainWithoutANewPayment) {
  const int32_t payment = UnappliedPayment("25");
  TFormHouseholdLedger* w = Open();
  EXPECT_TRUE(ui().Select(w->cxPageControlLedger, "Unapplied Payments"));
  ui().Click(w->dxBarButtonUseUnapplied);
  EXPECT_EQ(w->EnteredAmount(), Cur("25"));
  EXPECT_EQ(w->cxComboBoxPaymentType->Text(), "Check");
  EXPECT_EQ(w->cxTextEditReference->Text(), "1001");
  EXPECT_EQ(w->cxComboBoxPayor->Text(), "Pat Tester");
  // These values belong to a payment that is already stored, so they are locked while it is being
  // used again.
  for (TCustomEdit* e : std::initializer_list<TCustomEdit*>{w->cxDateEditDateReceived, w->cxCurrencyEditAmount,
                                                           w->cxTextEditReference, w->cxComboBoxPayor, w->cxTextEditNote})
    EXPECT_TRUE(e->ReadOnly) << e->Name();
  EXPECT_TRUE(w->ActionClearPrefilledValues->Enabled());
  // Cleared again: editable, the default date and "Cash".
  ui().Click(w->dxBarButtonClearPrefilled);
  EXPECT_FALSE(w->cxCurrencyEditAmount->ReadOnly);
  EXPECT_EQ(w->cxDateEditDateReceived->Date(), Day(2026, 11, 11));
  EXPECT_EQ(w->cxComboBoxPaymentType->Text(), "Cash");
  EXPECT_EQ(w->EnteredAmount(), Currency());
  // Used and posted in mode 0: 20.00 to E and 5.00 to B.
  ui().Click(w->dxBarButtonUseUnapplied);
  ui().Click(w->btnPostPayment);
  // Still one payment: the post adds applications to the existing row instead of writing a new
  // one, and its 25.00 is used up by 20.00 and 5.00.
  EXPECT_EQ(Count("Payment"), 1);
  EXPECT_EQ(Money("select Unapplied_Amt from Payment where Payment_ID = " + std::to_string(payment)), Currency());
  EXPECT_EQ(Applied(E), Cur("20"));
  EXPECT_EQ(Applied(B), Cur("5"));
  EXPECT_FALSE(w->cxTabSheetUnapplied->Enabled());
  EXPECT_FALSE(w->NowUsingAnUnappliedPayment());
}

TEST_F(LedgerTest, AnUnappliedAmountBecomesAPaidDonation) {
  // Deleting first makes sure that exactly one donation item exists after the insert, whatever the
  // fixture brought along.
  Exec("delete from Inventory where Item_Number = 'Donation'");
  Exec("insert into Inventory (Item_Number, Description, Is_Fee, In_Use, Fee_Category) values ('Donation', "
       "'Donation', True, True, 'Donation')");
  // Closed so that the next use reads the inventory again; an open query could still show the rows
  // from before the change.
  DM1()->qryInventoryFee->Close();
  const int32_t payment = UnappliedPayment("8");
  TFormHouseholdLedger* w = Open();
  ui().Expect(Box::Question("Are you sure you want to convert the $8 unapplied payment amount to a donation?\r\rNote: "
                            "This action will create a Fee record with Item_Number = \"Donation\" and Amount = $8 and "
                            "this payment amount will be applied to it."))
      .Answer(mrYes);
  EXPECT_TRUE(ui().Select(w->cxPageControlLedger, "Unapplied Payments"));
  ui().Click(w->dxBarButtonApplyAsDonation);
  // The donation is a fee of 8 that is settled at once, so its balance is already zero.
  EXPECT_EQ(Rows("select Item_Number, Amount, Balance_Due from Fee where Item_Number = 'Donation'"), "Donation,8,0");
  EXPECT_EQ(Count("Fee where IsSelected = True"), 0);
  // The new fee is paid from the payment that held the money, and no share of it reaches the older
  // open fees.
  EXPECT_EQ(Rows("select Payment_ID, Amount from Fee_Payment"), std::to_string(payment) + ",8");
  EXPECT_EQ(Money("select Unapplied_Amt from Payment"), Currency());
  EXPECT_FALSE(w->NowUsingAnUnappliedPayment());
}

TEST_F(LedgerTest, ADonationWithoutItsInventoryItemChangesNothing) {
  Exec("delete from Inventory where Item_Number = 'Donation'");
  DM1()->qryInventoryFee->Close();
  UnappliedPayment("8");
  TFormHouseholdLedger* w = Open();
  ui().Expect(Box::Question("Are you sure you want to convert the $8 unapplied payment amount").Prefix()).Answer(mrYes);
  // The boxes come in this order: the question, the missing item, then the failure of the whole
  // action.
  ui().Expect(Box::Information("There is no Inventory record with an Item_Number value of \"Donation\"").Prefix());
  ui().Expect(Box::Information(DonationFailedText));
  EXPECT_TRUE(ui().Select(w->cxPageControlLedger, "Unapplied Payments"));
  ui().Click(w->dxBarButtonApplyAsDonation);
  // Still the fixture's three fees, so no donation fee was left behind by the failed attempt.
  EXPECT_EQ(Count("Fee"), 3);
  EXPECT_EQ(Count("Fee_Payment"), 0);
  EXPECT_EQ(Money("select Unapplied_Amt from Payment"), Cur("8"));
  // The entry fields must be released too; otherwise the failed donation would leave the ledger
  // locked on the old payment.
  EXPECT_FALSE(w->cxCurrencyEditAmount->ReadOnly);
}

}  // namespace
}  // namespace kstest::foundation

namespace kstest::foundation {
namespace {

using namespace ks;

TEST_F(LedgerTest, ACategoryEditedInTheGridIsSavedAndTheLedgerReloads) {
  TFormHouseholdLedger* w = Open();
  TGridDriver grid(ui());
  EXPECT_TRUE(grid.EditCell(w->cxGridFeesTV1, FeeRow(*w, E), "cxGridFeesTV1Fee_Category", "Events"))
      << grid.LastRefusal();
  // The edited cell leaves the fee row in edit mode, and Ctrl+S is what posts it to the table.
  EXPECT_TRUE(ui().Key(w->cxGridFees, 'S', ssCtrl));
  ui().Pump();
  EXPECT_EQ(Value("select Fee_Category from Fee where Fee_ID = " + std::to_string(E)), "Events");
  EXPECT_EQ(Balance(E), Cur("20"));
  EXPECT_EQ(w->cxGridFeesTV1->RowCount(), 3);
  // The amount cannot be edited here.
  grid.ExpectRefusals = true;
  EXPECT_FALSE(grid.EditCell(w->cxGridFeesTV1, FeeRow(*w, E), "cxGridFeesTV1Amount", "1"));
  EXPECT_EQ(Money("select Amount from Fee where Fee_ID = " + std::to_string(E)), Cur("20"));
}

}  // namespace
}  // namespace kstest::foundation
