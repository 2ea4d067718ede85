// The ledger's payment entry: the entry area, the fee ticks, and the post
// that spreads a payment over the household's fees by the apply mode.
#include <algorithm>

#include "app/finances/household_ledger.h"
#include "app/foundation/database_transaction.h"
#include "app/foundation/dm0.h"
#include "app/foundation/dm1.h"
#include "app/foundation/error_log.h"
#include "app/foundation/form_manager.h"
#include "app/foundation/general_helpers.h"
#include "app/foundation/ravir_query.h"
#include "app/foundation/session_state.h"
#include "app/foundation/shared_routines_clubs.h"
#include "app/foundation/shared_routines_inventory.h"
#include "app/foundation/shared_routines_lists.h"
#include "app/foundation/shared_routines_members.h"
#include "app/foundation/shared_tables.h"
#include "app/main/main_routines.h"
#include "platform/runtime/sysutils.h"
#include "platform/ui/dialogs.h"

namespace ks {

namespace {

// Takes a payment from the entry area and spreads it over the household's unpaid fees. Ticks in
// the fee grid reach SelectionTicked, which keeps FTickedHere and the sum that a waiver uses.
// PostThePayment stores or re-uses the payment, ApplyByMode picks the fees, and ApplyToFee books
// each share and lowers R, the money not yet spent. What remains of R is stored as Unapplied_Amt
// in the same transaction. The reloads follow the commit, with FListReloads telling whether they
// have already happened, and NewPayment empties the entry area again.
constexpr TColor kLockedColor = clBtnFace;

// Raises the main window's flag for one application of the ledger and
// lowers it again, whatever happens inside.
class TLedgerDuesFlag {
 public:
  // The flag is a plain bool without a count, so guards must not be nested: the inner one would
  // lower it while the outer one still needs it.
  TLedgerDuesFlag() {
    if (FormMain() != nullptr) FormMain()->DuesPaymentIsFromLedger = true;
  }
  ~TLedgerDuesFlag() {
    if (FormMain() != nullptr) FormMain()->DuesPaymentIsFromLedger = false;
  }
  // A copy would lower the flag a second time, at the end of its own life.
  TLedgerDuesFlag(const TLedgerDuesFlag&) = delete;
  TLedgerDuesFlag& operator=(const TLedgerDuesFlag&) = delete;
};

// With four decimals to the unit, a scaled 100 is 0.01, the smallest amount PostThePayment
// accepts.
const Currency kCent = Currency::FromScaled(100);

}  // namespace

// ---- the entry area --------------------------------------------------------

void TFormHouseholdLedger::NewPayment() {
  // Ends any re-use of an unapplied payment first, which also unlocks the fields that are filled
  // below.
  ClearPrefilledValues();
  ReadHouseholdBalance();
  cxDateEditDateReceived->SetDate(DefaultDate());
  cxComboBoxPaymentType->SetItemIndex(0);
  SetAmountAndModeLocked(false);
  cxTextEditReference->SetText("");
  cxTextEditNote->SetText("");
  // The household's last payor is preselected only if the list holds that name; otherwise the box
  // is emptied.
  const std::string payor = GetLastPayorOfHousehold(FFormHousehold_ID);
  const int at = cxComboBoxPayor->Items.IndexOf(payor);
  if (at >= 0) cxComboBoxPayor->SetItemIndex(at);
  else cxComboBoxPayor->SetText("");
  // The flag marks this change of mode as made by code; the layout, the hint and the button are
  // refreshed explicitly below.
  FLoadingApplyMode = true;
  cxComboBoxApplyPayment->SetItemIndex(amAllUnpaid);
  FLoadingApplyMode = false;
  ApplySelectionLayout();
  RefreshSelectionHint();
  RefreshPostButton();
}

// Used while a stored payment is being re-used: its own details may not change, but the apply mode
// is left out of the list so that the user can still choose where the money goes.
void TFormHouseholdLedger::SetEntryFieldsLocked(bool aLocked) {
  for (TCustomEdit* e : std::initializer_list<TCustomEdit*>{cxDateEditDateReceived, cxCurrencyEditAmount,
                                                           cxComboBoxPaymentType, cxTextEditReference,
                                                           cxComboBoxPayor, cxTextEditNote}) {
    e->ReadOnly = aLocked;
    e->SetColor(aLocked ? kLockedColor : clWindow);
    e->TabStop = !aLocked;
  }
  cxComboBoxPaymentType->SetEnabled(!aLocked);
}

// For a waiver, whose amount and mode follow from the ticked fees. The other entry fields stay
// open.
void TFormHouseholdLedger::SetAmountAndModeLocked(bool aLocked) {
  cxCurrencyEditAmount->ReadOnly = aLocked;
  cxCurrencyEditAmount->SetColor(aLocked ? kLockedColor : clWindow);
  cxCurrencyEditAmount->TabStop = !aLocked;
  cxComboBoxApplyPayment->ReadOnly = aLocked;
  cxComboBoxApplyPayment->SetEnabled(!aLocked);
  cxComboBoxApplyPayment->SetColor(aLocked ? clYellow : clWindow);
}

void TFormHouseholdLedger::ActionNewPaymentExecute(TPersistent*) { NewPayment(); }

void TFormHouseholdLedger::cxComboBoxPaymentTypeChange(TPersistent*) {
  // UseUnappliedPayment and ClearPrefilledValues set the type under FSettingUpRecord, so the payor
  // and amount they fill in are not replaced here.
  if (FSettingUpForm || FSettingUpRecord) return;
  // Starting from unlocked reopens the amount and the mode when the user leaves "Waived"; that
  // branch locks them again.
  SetAmountAndModeLocked(false);
  const std::string type = cxComboBoxPaymentType->Text();
  const std::string waivedPayor = WaivedPayorName();
  const auto payWaivedPayor = [&] {
    if (cxComboBoxPayor->Items.IndexOf(waivedPayor) < 0) cxComboBoxPayor->Items.Add(waivedPayor);
    cxComboBoxPayor->SetItemIndex(cxComboBoxPayor->Items.IndexOf(waivedPayor));
  };
  // A waiver pays exactly what the ticked fees owe: two ticked fees with 30 and 20 due give an
  // amount of 50, which the user cannot edit.
  if (type == "Waived") {
    payWaivedPayor();
    cxComboBoxApplyPayment->SetItemIndex(amOnlySelected);
    SetAmountAndModeLocked(true);
    SetEnteredAmount(FSumOfSelectedFeesBalance);
  } else if (type == "Discount") {
    payWaivedPayor();
    cxComboBoxApplyPayment->SetItemIndex(amEvenly);
    ClearAnySelectedFees();
  } else if (!waivedPayor.empty() && cxComboBoxPayor->Text() == waivedPayor) {
    // Any other type drops the waiver's payor name, while a different payor already entered stays.
    cxComboBoxPayor->SetItemIndex(-1);
    cxComboBoxPayor->SetText("");
  }
  RefreshSelectionHint();
  RefreshPostButton();
  RefreshMessageLine();
}

// ---- the ticks -------------------------------------------------------------

std::string TFormHouseholdLedger::TickedHereCondition() const {
  // Limits a query to the ticks made in this window, since the stored IsSelected may hold others.
  // Ticks on 7 and 9 give "Fee_ID in (7, 9)"; without ticks the -1 keeps the SQL valid and matches
  // no fee.
  std::string ids;
  for (int32_t id : FTickedHere) ids += (ids.empty() ? "" : ", ") + IntToStr(id);
  return "Fee_ID in (" + (ids.empty() ? std::string("-1") : ids) + ")";
}

void TFormHouseholdLedger::RecountSelectedFees() {
  if (FFormHousehold_ID <= 0) return;
  TRavirQuery sum("select Sum(Balance_Due) from Fee where Household_ID = :vHousehold_ID and IsSelected = True and " +
                  TickedHereCondition());
  FSumOfSelectedFeesBalance = sum.Int("vHousehold_ID", FFormHousehold_ID).MoneyScalar();
  RefreshSelectionHint();
  // A waiver's amount follows each tick; for other types the sum is only kept for the hint and for
  // a later change to "Waived".
  if (cxComboBoxPaymentType->Text() == "Waived") SetEnteredAmount(FSumOfSelectedFeesBalance);
}

void TFormHouseholdLedger::SelectionTicked(int32_t aFee_ID) {
  if (!tblFee->Active()) return;
  FUpdatingSelectedCheckbox = true;
  try {
    // The tick may still sit in the edit buffer. It is posted first because the sums and the walks
    // read the stored IsSelected.
    if (IsEditMode(tblFee->State())) tblFee->Post();
    if (tblFee->Locate("Fee_ID", Variant(aFee_ID), {})) {
      const bool ticked = !tblFee->FieldByName("IsSelected")->IsNull() && tblFee->FieldByName("IsSelected")->AsBoolean();
      // Rounded to cents, a balance of 0.004 counts as nothing due. The tick is then taken back in
      // the table as well as in FTickedHere, so the two agree.
      if (ticked && tblFee->FieldByName("Balance_Due")->AsCurrency().RoundTo(2) <= Currency()) {
        tblFee->Edit();
        tblFee->FieldByName("IsSelected")->SetAsBoolean(false);
        tblFee->Post();
        FTickedHere.erase(aFee_ID);
        ShowInformationMessage(NoBalanceDueText);
      } else if (ticked) {
        FTickedHere.insert(aFee_ID);
      } else {
        FTickedHere.erase(aFee_ID);
      }
    }
  } catch (const std::exception& e) {
    // The flag is lowered by hand on this path too, before the message box opens, or later ticks
    // would still find it raised.
    FUpdatingSelectedCheckbox = false;
    WriteErrorLog(std::string("FormHouseholdLedger.SelectionTicked: ") + e.what());
    ShowErrorMessage(e.what());
    return;
  }
  FUpdatingSelectedCheckbox = false;
  RecountSelectedFees();
  RefreshPostButton();
}

// ---- the walks -------------------------------------------------------------

std::vector<int32_t> TFormHouseholdLedger::SelectedUnpaidFees() {
  std::vector<int32_t> fees;
  // No ticks, no query: the result would be empty anyway.
  if (FTickedHere.empty()) return fees;
  // Oldest first, then by ID: the stored order of the ticks is no order.
  TRavirQuery q("select Fee_ID, Created from Fee where Household_ID = :vHousehold_ID and Balance_Due > 0 and "
                "IsSelected = True and " + TickedHereCondition() + " order by Created, Fee_ID");
  for (ksdb::TKSDBQuery& r = q.Int("vHousehold_ID", FFormHousehold_ID).Open(); !r.Eof(); r.Next())
    fees.push_back(r.FieldByName("Fee_ID")->AsInteger());
  return fees;
}

std::vector<int32_t> TFormHouseholdLedger::UnpaidFees(bool aNonDuesOnly) {
  std::vector<int32_t> fees;
  // A null For_Dues counts as not for dues, so such a fee is paid in the first walk of mode 0.
  TRavirQuery q(std::string("select Fee_ID, Created from Fee where Household_ID = :vHousehold_ID and Balance_Due > 0") +
                (aNonDuesOnly ? " and (For_Dues = False or For_Dues is null)" : "") + " order by Created, Fee_ID");
  for (ksdb::TKSDBQuery& r = q.Int("vHousehold_ID", FFormHousehold_ID).Open(); !r.Eof(); r.Next())
    fees.push_back(r.FieldByName("Fee_ID")->AsInteger());
  return fees;
}

Currency TFormHouseholdLedger::ApplyToFee(int32_t aFee_ID, int32_t aPayment_ID, Currency anOffer, Currency& R) {
  // The balance is asked for again at each fee, because an earlier step of the same post may have
  // paid it. The fee takes the least of offer, remainder and balance: an offer of 40 with 25 left
  // and 30 due takes 25 and leaves R at 0.
  const Currency balance = FormMain()->GetBalanceDueOnFee(aFee_ID).RoundTo(2);
  Currency take = std::min(anOffer, R);
  take = std::min(take, balance);
  // A fee paid meanwhile (by the first walk of mode 0) takes nothing; an
  // application of 0 would delete the payment's earlier one.
  if (take <= Currency()) return Currency();
  TRavirQuery fee("select Person_ID, For_Dues from Fee where Fee_ID = :vFee_ID");
  ksdb::TKSDBQuery& f = fee.Int("vFee_ID", aFee_ID).Open();
  const int32_t person = f.FieldByName("Person_ID")->IsNull() ? 0 : f.FieldByName("Person_ID")->AsInteger();
  const bool forDues = !f.FieldByName("For_Dues")->IsNull() && f.FieldByName("For_Dues")->AsBoolean();
  f.Close();
  {
    // The guard's block ends right after this one call, so the flag is down again before the
    // waiver mark is set.
    TLedgerDuesFlag flag;
    FormMain()->CreateOrEditFeePaymentRecord(aFee_ID, aPayment_ID, person, 0, take, forDues);
  }
  // The type comes from the entry box, not from the payment row, so a re-used payment must have
  // been shown there first.
  if (cxComboBoxPaymentType->Text() == "Waived") FormMain()->SetFeeWaivedValue(aFee_ID, true);
  R -= take;
  return take;
}

void TFormHouseholdLedger::WalkFees(const std::vector<int32_t>& aFees, int32_t aPayment_ID, Currency& R) {
  for (int32_t fee : aFees) {
    if (R <= Currency()) return;
    // R is passed twice: by value as the offer and by reference as the remainder to lower. With
    // 100 for fees of 60, 30 and 50, the walk pays 60, 30 and 10.
    ApplyToFee(fee, aPayment_ID, R, R);
  }
}

void TFormHouseholdLedger::ApplyByMode(int aMode, int32_t aPayment_ID, Currency anAmount, Currency& R) {
  // Fees that are not for dues come first, then a new query brings in the dues as well. Fees
  // settled by the first walk take nothing in the second.
  const auto modeZero = [&] {
    if (R > Currency()) WalkFees(UnpaidFees(true), aPayment_ID, R);
    Progress(70);
    if (R > Currency()) WalkFees(UnpaidFees(false), aPayment_ID, R);
  };
  switch (aMode) {
    case amAllUnpaid: modeZero(); break;
    case amStartingWithSelected:
      // Ticked fees have first call on the money; the rest is spread as in mode 0.
      WalkFees(SelectedUnpaidFees(), aPayment_ID, R);
      Progress(50);
      modeZero();
      break;
    case amOnlySelected: WalkFees(SelectedUnpaidFees(), aPayment_ID, R); break;
    case amEvenly: {
      const std::vector<int32_t> fees = SelectedUnpaidFees();
      // The share is fixed before the loop and is not raised later. If it is 30 and a fee owes
      // only 20, the other 10 stays in R instead of going to the next fee.
      const Currency share = EvenShare(anAmount, static_cast<int>(fees.size()));
      // Each fee is offered the share, never more than is left: the
      // applications never exceed the amount.
      for (int32_t fee : fees) {
        if (R <= Currency()) break;
        ApplyToFee(fee, aPayment_ID, share, R);
      }
      break;
    }
    // Any other mode applies nothing, so the whole amount remains in R and is stored as unapplied.
    default: break;
  }
  Progress(80);
}

// ---- the post --------------------------------------------------------------

bool TFormHouseholdLedger::PostThePayment() {
  // False means that no payment was stored, and the entry area is left filled for a correction.
  // True comes only after the commit.
  if (FormMain() == nullptr) return false;
  PostComponentEditValues();
  const Currency amount = EnteredAmount();
  if (amount < kCent) {
    ShowInformationMessage(PaymentAmountRequiredText);
    cxCurrencyEditAmount->SetFocus();
    return false;
  }
  // A date value of 1 or less stands for a blank box, as day 0 is 30 December 1899. A re-used
  // payment brings its stored date and skips the test.
  if (!FNowUsingAnUnappliedPayment && cxDateEditDateReceived->Date() <= 1) {
    MessageDlg(DateReceivedBlankText, TMsgDlgType::Warning, mbOK);
    cxDateEditDateReceived->SetFocus();
    return false;
  }
  // Everything pending is saved before the database is held.
  if (FormManager() != nullptr) FormManager()->PostAnyUnpostedPersonSessionRecords();
  if (tblFee->Active() && IsEditMode(tblFee->State())) tblFee->Post();
  // Mode and re-use are noted now, because the flag is lowered and the entry area reset before the
  // last messages have been chosen.
  const int mode = ApplyMode();
  const bool reusing = FNowUsingAnUnappliedPayment;
  Progress(10);
  Currency R;
  int32_t payment = 0;
  {
    TDatabaseTransaction transaction;
    try {
      if (reusing) {
        payment = FUnappliedPaymentIDInUse;
        // The money left on a re-used payment is read from the table inside the transaction, not
        // from the entry box.
        TRavirQuery unapplied("select Unapplied_Amt from Payment where Payment_ID = :vPayment_ID");
        R = unapplied.Int("vPayment_ID", payment).MoneyScalar();
      } else {
        const TDateTime received = cxDateEditDateReceived->Date();
        // The payment belongs to the club year of its date received; the current year serves only
        // if none is found for that date.
        std::string year = GetClubYearOfSessionDate(received);
        if (year.empty()) year = CurrentClubYear();
        tblPayment->Append();
        tblPayment->FieldByName("Household_ID")->SetAsInteger(FFormHousehold_ID);
        tblPayment->FieldByName("Amount")->SetAsCurrency(amount);
        tblPayment->FieldByName("Unapplied_Amt")->SetAsCurrency(Currency());
        tblPayment->FieldByName("Date_Received")->SetAsDateTime(received);
        tblPayment->FieldByName("Club_Year")->SetAsString(year);
        tblPayment->FieldByName("Type")->SetAsString(cxComboBoxPaymentType->Text());
        tblPayment->FieldByName("Reference")->SetAsString(cxTextEditReference->Text());
        tblPayment->FieldByName("Payor")->SetAsString(cxComboBoxPayor->Text());
        tblPayment->FieldByName("Note")->SetAsString(cxTextEditNote->Text());
        tblPayment->Post();
        // The new ID exists only after the Post, and each application needs it.
        payment = tblPayment->LastAutoIncValue();
        R = amount;
      }
      Progress(30);
      ApplyByMode(mode, payment, amount, R);
      // A new payment was stored with 0 unapplied, so it needs an update only if something is
      // left: 100 against fees of 80 writes 20. A re-used one is written each time, since its old
      // figure must fall, down to 0 when spent.
      if (reusing || R > Currency()) {
        TRavirQuery("update Payment set Unapplied_Amt = :vUnapplied_Amt where Payment_ID = :vPayment_ID")
            .Money("vUnapplied_Amt", R)
            .Int("vPayment_ID", payment)
            .Exec();
      }
      transaction.Commit();
    } catch (const std::exception& e) {
      // The rollback comes first, then the unfinished append is cancelled, and only then are the
      // tables refreshed, so they reload the rows as they were before the post.
      transaction.Rollback(e.what());
      if (tblPayment->Active() && IsEditMode(tblPayment->State())) tblPayment->Cancel();
      for (ksdb::TKSDBTable* t : {DM1()->tblFee, DM1()->tblFee_Payment, DM1()->tblPayment, DM1()->tblPerson_Session})
        if (t->Active()) t->Refresh();
      if (tblPayment->Active()) tblPayment->Refresh();
      if (tblFee->Active()) tblFee->Refresh();
      Progress(-1);
      WriteErrorLog(std::string("FormHouseholdLedger.PostThePayment: ") + e.what());
      ShowErrorMessage(e.what());
      return false;
    }
  }
  RefreshedShared(DM1()->tblPayment);
  RefreshedShared(DM1()->tblFee_Payment);
  if (reusing) FNowUsingAnUnappliedPayment = false;
  Progress(90);
  // The payor just typed may be new to the household, so the list is filled again.
  FillComboWithHouseholdPayors(cxComboBoxPayor, FFormHousehold_ID);
  // The refresh of list 3 reloads this window too when the manager holds
  // it; a docked ledger reloads what the post changed itself.
  const int reloads = FListReloads;
  // The ticks are spent: cleared before the reload shows the fees again.
  ClearAnySelectedFees(false);
  RefreshOtherWindows();
  if (FListReloads == reloads) {
    if (tblFee->Active()) tblFee->Refresh();
    qryUnappliedPayments->Close();
    qryUnappliedPayments->Open();
  }
  // Only a new payment with money left switches to the unapplied page; a re-used one leaves the
  // active page alone.
  if (!reusing && R > Currency()) cxPageControlLedger->SetActivePage(cxTabSheetUnapplied);
  RefreshUnappliedTab();
  if (R > Currency()) {
    if (mode == amEvenly)
      ShowInformationMessage("There was " + MoneyText(R) + " left after applying the payment " +
                             "evenly to the selected fees. This over-payment amount has been recorded as an " +
                             "\"Unapplied Payment\".");
    else
      ShowInformationMessage("There was " + MoneyText(R) + " left after paying all fees.  " +
                             "This over-payment amount has been recorded as an \"Unapplied Payment\".");
  }
  // The note stays until the click's own refresh of the balance.
  StatusBar->Panels(3)->SetText(" A payment of " + MoneyText(amount) + " was successfully posted.");
  Progress(100);
  Progress(-1);
  FSumOfSelectedFeesBalance = Currency();
  FUnappliedPaymentIDInUse = 0;
  // Also unlocks the fields that a re-used payment had locked.
  NewPayment();
  return true;
}

void TFormHouseholdLedger::btnPostPaymentClick(TPersistent*) {
  // Noted before the post, so that a reload at any point inside it shows as a changed count.
  const int reloads = FListReloads;
  if (!PostThePayment()) return;
  // The refresh of list 3 reloaded them already when it reached this
  // window (a docked ledger is not among the manager's windows).
  if (FListReloads == reloads) {
    for (ksdb::TKSDBQuery* q : {qryPaymentGrid, qryFeesOfPayments, qryPaymentsOfFees}) {
      // Closing and reopening runs the query again, which brings in the new payment and its
      // applications.
      q->Close();
      q->Open();
    }
  }
  ApplySelectionLayout();
  if (FListReloads == reloads) ClearAnySelectedFees();
  ReadHouseholdBalance();
  RefreshActions();
  RefreshStatusBar();
  RefreshUnappliedTab();
  RefreshMessageLine();
  RefreshPostButton();
}

}  // namespace ks
