/*
 * Shows and edits one household's fees and payments in a tabbed window, or docked inside the
 * registration window. SetupRecord closes the datasets, sets the household and filters, reopens
 * them and then refreshes the balances, buttons and notes, and RefreshTheList repeats the reload
 * later. Edits pass through the dataset events wired in Created, which recompute a fee's balance,
 * stamp rows and pass the news on to other windows. Work that would reload this window from inside
 * a post is put off with AtNextPump. The setup, selection and cancelling flags keep the code's own
 * changes from being taken for the user's.
 */
#include "app/finances/household_ledger.h"

#include <memory>

#include "app/foundation/dm1.h"
#include "app/foundation/error_log.h"
#include "app/foundation/form_manager.h"
#include "app/foundation/form_utilities.h"
#include "app/foundation/general_helpers.h"
#include "app/foundation/ravir_query.h"
#include "app/foundation/session_state.h"
#include "app/foundation/shared_routines_inventory.h"
#include "app/foundation/shared_routines_lists.h"
#include "app/foundation/shared_routines_members.h"
#include "app/foundation/shared_tables.h"
#include "app/main/main_routines.h"
#include "platform/runtime/sysutils.h"
#include "platform/ui/dialogs.h"

namespace ks {

namespace {

constexpr TColor kMoneyGreen = 0xC0DCC0;
// This text is both the first item of the year list and the value ApplyFilters and
// RefreshMessageLine compare with, so the item and the tests must stay the same string.
constexpr const char* kAllYears = "(All)";

// Wraps a text in single quotes and doubles those inside it, so O'Neil becomes 'O''Neil' and a
// quote in the value cannot end the filter's literal early.
std::string Quoted(const std::string& aText) {
  std::string out = "'";
  for (char c : aText) {
    out += c;
    if (c == '\'') out += '\'';
  }
  return out + "'";
}

}  // namespace

// Gives one fee's part of an amount split over aCount fees, rounded to whole cents. 10.00 over 3
// has a scaled value of 100000 and a divisor of 300, so q is 333 and the share 3.33; three shares
// make 9.99, so shares need not add up to the amount. A count of zero or less gives zero rather
// than a division by zero.
Currency EvenShare(Currency anAmount, int aCount) {
  if (aCount <= 0) return Currency();
  // Cents: the scaled value over 100 per fee, halves to even.
  const int64_t divisor = 100 * static_cast<int64_t>(aCount);
  int64_t q = anAmount.Value / divisor;
  const int64_t r = anAmount.Value % divisor;
  const int64_t twice = 2 * (r < 0 ? -r : r);
  // An exact half goes to the even cent: 0.25 over 2 leaves q at 12 and gives 0.12, while 0.35
  // over 2 moves q from 17 to 18 and gives 0.18. Division truncates toward zero, so a negative
  // amount steps down by one instead of up.
  if (twice > divisor || (twice == divisor && (q % 2 != 0))) q += anAmount.Value < 0 ? -1 : 1;
  return Currency::FromScaled(q * 100);
}

// ---- creation --------------------------------------------------------------

void TFormHouseholdLedger::Created() {
  // The ancestor's own creation runs before the handlers and controls below are set up.
  TFormDataEntryAncestor::Created();
  // The datasets' events.
  tblFee->BeforeEdit = [this](TDataSet* d) { tblFeeBeforeEdit(d); };
  tblFee->BeforePost = [this](TDataSet* d) { tblFeeBeforePost(d); };
  tblFee->AfterPost = [this](TDataSet* d) { tblFeeAfterPost(d); };
  tblFee->AfterOpen = [this](TDataSet* d) { tblFeeAfterOpen(d); };
  // "Save Fee" and "Save Payment" follow their rows' edits.
  for (TDataSet* d : std::initializer_list<TDataSet*>{tblFee, qryPaymentGrid}) {
    d->AfterEdit = [this](TDataSet*) { RefreshActions(); };
    d->AfterCancel = [this](TDataSet*) { RefreshActions(); };
  }
  tblFee_Payment->BeforePost = [this](TDataSet* d) { tblFee_PaymentBeforePost(d); };
  tblPayment->BeforePost = [this](TDataSet* d) { tblPaymentBeforePost(d); };
  qryPaymentGrid->BeforeEdit = [this](TDataSet* d) { qryPaymentGridBeforeEdit(d); };
  qryPaymentGrid->BeforePost = [this](TDataSet* d) { qryPaymentGridBeforePost(d); };
  qryPaymentGrid->AfterPost = [this](TDataSet* d) { qryPaymentGridAfterPost(d); };
  qryPaymentGrid->AfterOpen = [this](TDataSet* d) { qryPaymentGridAfterOpen(d); };
  // "Unapply Payment on selected Fee" follows the row a user is on.
  cxGridPayments->OnFocusedViewChanged = [this](TPersistent*) { RefreshActions(); };
  cxGridPaymentsTV2->OnFocusedRecordChanged = [this](TGridView*, int, int) { RefreshActions(); };
  cxGridPaymentsTV1->OnFocusedRecordChanged = [this](TGridView*, int, int Record) {
    // Only a row focused on the tab itself: a reload elsewhere moves it too.
    if (Record >= 0 && cxPageControlLedger->ActivePage() == cxTabSheetPayments)
      FFocusedPayment_ID = StrToIntDef(VarToStr(cxGridPaymentsTV1->DataController().Value(Record, cxGridPaymentsTV1Payment_ID)), 0);
    RefreshActions();
  };
  // The record buttons this window has no use for: its tabs save, delete
  // and print their own rows (the shortcuts reach them).
  for (TToolButton* b : {dxBarButtonSaveAndClose, dxBarButtonSave, dxBarButtonDelete, dxBarButtonPrint})
    b->SetVisible(false);
  StatusBar->Panels(0)->SetWidth(40);
  StatusBar->Panels(1)->SetWidth(150);
  StatusBar->Panels(2)->SetWidth(160);
  StatusBar->Panels(2)->SetControl(ProgressBar);
  ProgressBar->Hide();
  // While this flag is up, cxComboBoxApplyPaymentChange returns at once, so a mode set by code is
  // not recorded as the user's choice. LoadApplyMode uses the same guard.
  FLoadingApplyMode = true;
  cxComboBoxApplyPayment->SetItemIndex(amAllUnpaid);
  FLoadingApplyMode = false;
  ApplySelectionLayout();
  lblSelectionHint->SetCaption("");
  cxComboBoxShow->SetItemIndex(0);
  cxComboBoxPaymentType->SetItemIndex(0);
  FillHouseholds();
  FillClubYears();
  OpenShared(DM1()->tblOption);
  OpenShared(DM1()->tblGen_Book_Translation);
  // The query belongs to the shared data module and may already be open, so it is opened only when
  // it is not.
  if (!DM1()->qryInventoryFee->Active()) DM1()->qryInventoryFee->Open();
  // The tab stays disabled until RefreshUnappliedTab finds unapplied payments for the household.
  cxTabSheetUnapplied->SetEnabled(false);
  cxDateEditDateReceived->SetDate(DefaultDate());
  cxPageControlLedger->SetActivePage(cxTabSheetFees);
  // Cleared last: until then the year, household, show and amount handlers and RefreshMessageLine
  // return early, so the values set above start no filtering or notes.
  FSettingUpForm = false;
}

// Turns the window into a panel of the registration window: it fills its parent and hides the
// household choice and the buttons that make sense only for a window of its own. SetupRecord later
// reads the flag to leave out BringToFront.
void TFormHouseholdLedger::SetupFormWithRegistrationAsParent() {
  SetAlign(TAlign::alClient);
  for (TToolButton* b : {dxBarButtonClose, dxBarButtonSaveAndClose, dxBarButtonAccountStatement, dxBarButtonStayOnTop})
    b->SetVisible(false);
  for (TControl* c : std::initializer_list<TControl*>{lblHousehold, cxComboBoxHousehold}) c->SetVisible(false);
  FRegistrationFormIsParent = true;
  // Created has already set this date with the flag down. It is set again after the flag goes up
  // because DefaultDate answers differently for a docked ledger.
  cxDateEditDateReceived->SetDate(DefaultDate());
  // Shown inside its parent's page for as long as that window.
  Show();
}

// A docked ledger takes the main window's registration date when one is set. A value of 1 or less
// counts as unset, and then, as for a standalone ledger, the current club date is used.
TDateTime TFormHouseholdLedger::DefaultDate() const {
  if (FRegistrationFormIsParent && FormMain() != nullptr && FormMain()->DefaultRegistrationDate > 1)
    return FormMain()->DefaultRegistrationDate;
  return CurrentClubDate();
}

// The combo's items and FHouseholdIDs grow in the same pass, so item 4 of the list and
// FHouseholdIDs[4] are the same household. cxComboBoxHouseholdSelect depends on this match, so
// anything that changes one list must change the other.
void TFormHouseholdLedger::FillHouseholds() {
  cxComboBoxHousehold->Items.Clear();
  FHouseholdIDs.clear();
  qryHouseholds->Close();
  qryHouseholds->Open();
  for (qryHouseholds->First(); !qryHouseholds->Eof(); qryHouseholds->Next()) {
    cxComboBoxHousehold->Items.Add(qryHouseholds->FieldByName("Filing_Name")->AsString());
    FHouseholdIDs.push_back(qryHouseholds->FieldByName("Household_ID")->AsInteger());
  }
}

void TFormHouseholdLedger::FillClubYears() {
  // The earlier state of the flag is kept and put back, because SetupRecord calls this with the
  // flag already up and still needs it up afterwards.
  const bool setting = FSettingUpRecord;
  FSettingUpRecord = true;
  cxComboBoxClubYear->Items.Clear();
  cxComboBoxClubYear->Items.Add(kAllYears);
  TRavirQuery years("select distinct Club_Year from Club_Session order by Club_Year desc");
  for (ksdb::TKSDBQuery& q = years.Open(); !q.Eof(); q.Next()) cxComboBoxClubYear->Items.Add(q.Fields().Fields(0)->AsString());
  const int current = cxComboBoxClubYear->Items.IndexOf(CurrentClubYear());
  // When the current club year has no session, IndexOf gives a negative index and the list falls
  // back to item 0, which shows all years.
  cxComboBoxClubYear->SetItemIndex(current < 0 ? 0 : current);
  FSettingUpRecord = setting;
}

// Takes the apply mode from the shared option row, refreshed first so that a value stored since it
// was last read is seen. A missing row or null value reads as 0, and a number outside amAllUnpaid
// to amNone becomes amAllUnpaid.
void TFormHouseholdLedger::LoadApplyMode() {
  ksdb::TKSDBTable& option = OpenShared(DM1()->tblOption);
  option.Refresh();
  option.First();
  int mode = option.IsEmpty() || option.FieldByName("HHLedger_ApplyPaymentIndex")->IsNull()
                 ? 0
                 : option.FieldByName("HHLedger_ApplyPaymentIndex")->AsInteger();
  if (mode < amAllUnpaid || mode > amNone) mode = amAllUnpaid;
  FLoadingApplyMode = true;
  cxComboBoxApplyPayment->SetItemIndex(mode);
  FLoadingApplyMode = false;
  ApplySelectionLayout();
}

// ---- loading ---------------------------------------------------------------

void TFormHouseholdLedger::SetupRecord(int aHousehold_ID) {
  TCursorGuard hourglass;
  FSettingUpRecord = true;
  try {
    cxPageControlLedger->SetActivePage(cxTabSheetFees);
    dxBarButtonStayOnTop->SetDown(false);
    // The datasets are closed before the household id changes, so no open dataset still shows the
    // old household under the new id.
    CloseAllDatasets();
    FFormHousehold_ID = aHousehold_ID;
    Tag = aHousehold_ID;
    FHousehold_Name = GetHouseholdFilingName(aHousehold_ID);
    FillClubYears();
    if (aHousehold_ID > 0) {
      FillComboWithHouseholdPayors(cxComboBoxPayor, aHousehold_ID);
      const int at = cxComboBoxHousehold->Items.IndexOf(FHousehold_Name);
      cxComboBoxHousehold->SetItemIndex(at);
      cxComboBoxShow->SetItemIndex(0);
      // The filters are set while tblFee is closed, so it opens already limited to this household,
      // and FooterBalance below adds up only the rows that pass.
      ApplyFilters();
      OpenDatasets();
      ReadHouseholdBalance();
      FFooter_Summary_Balance = FooterBalance();
      SetCaption("Household Ledger: " + FHousehold_Name);
      Show();
      if (!FRegistrationFormIsParent) BringToFront();
      NewPayment();
      LoadApplyMode();
      RefreshActions();
      RefreshUnappliedTab();
      RefreshStatusBar();
      // Lowered before the last call because RefreshMessageLine does nothing while the flag is up.
      FSettingUpRecord = false;
      RefreshMessageLine();
    }
  } catch (const std::exception& e) {
    WriteErrorLog(std::string("FormHouseholdLedger.SetupRecord: ") + e.what());
  }
  // This also runs after a caught exception; a flag left up would silence the filter and household
  // handlers for good.
  FSettingUpRecord = false;
}

void TFormHouseholdLedger::OpenDatasets() {
  // These queries get the household as a parameter, which must be set before they open, whereas
  // tblFee is limited by the filter that ApplyFilters builds.
  for (ksdb::TKSDBQuery* q : {qryMemberNames, qryPaymentGrid, qryFeesOfPayments, qryPaymentsOfFees, qryUnappliedPayments}) {
    q->Close();
    q->ParamByName("vHousehold_ID")->SetAsInteger(FFormHousehold_ID);
    q->Open();
  }
  tblFee->Open();
  tblFee_Payment->Open();
  tblPayment->Open();
}

void TFormHouseholdLedger::CloseAllDatasets() {
  for (TDataSet* d : std::initializer_list<TDataSet*>{tblFee, tblFee_Payment, tblPayment, qryPaymentGrid, qryFeesOfPayments,
                                                     qryPaymentsOfFees, qryUnappliedPayments, qryMemberNames})
    d->Close();
}

// Reloads the household on display. If tblFee is closed there is nothing to refresh, so it goes
// through the whole of SetupRecord instead, which also resets the tab and the filters.
void TFormHouseholdLedger::RefreshTheList() {
  if (!tblFee->Active()) {
    SetupRecord(FFormHousehold_ID);
    return;
  }
  ++FListReloads;
  for (ksdb::TKSDBQuery* q : {qryMemberNames, qryPaymentGrid, qryFeesOfPayments, qryPaymentsOfFees, qryUnappliedPayments}) {
    q->Close();
    q->Open();
  }
  tblFee->Close();
  // Reopening runs tblFeeAfterOpen again, which attaches the tick handler to the IsSelected field.
  tblFee->Open();
  tblFee_Payment->Close();
  tblFee_Payment->Open();
  tblPayment->Refresh();
  // The household balance is read before RefreshStatusBar, which only prints the stored
  // FHousehold_Balance.
  ReadHouseholdBalance();
  RecountSelectedFees();
  RefreshUnappliedTab();
  RefreshActions();
  RefreshStatusBar();
}

// The lighter reload for a change to fees alone: tblFee is refreshed in place and the payment
// queries are left as they are.
void TFormHouseholdLedger::RefreshFeeTable() {
  if (!tblFee->Active()) return;
  tblFee->Refresh();
  ReadHouseholdBalance();
  RefreshStatusBar();
  RefreshMessageLine();
}

void TFormHouseholdLedger::DoRefresh() {
  // The pending fee edit is stored first because RefreshTheList closes tblFee. If the save is
  // refused, the reload is given up and the row stays open for the user.
  if (!SaveFee()) return;
  RefreshTheList();
  RefreshMessageLine();
}

// Builds the grid filters from the year and show lists. Household 12 with year 2024 and show item
// 2 gives Household_ID = 12 and Club_Year = '2024' and Balance_Due > 0. Show item 1 keeps balances
// of exactly zero and item 0 sets no balance condition, so a fee with a negative balance appears
// only under item 0.
void TFormHouseholdLedger::ApplyFilters() {
  const std::string year = cxComboBoxClubYear->Text();
  const bool all = year.empty() || year == kAllYears;
  std::string filter = "Household_ID = " + IntToStr(FFormHousehold_ID);
  if (!all) filter += " and Club_Year = " + Quoted(year);
  if (cxComboBoxShow->ItemIndex() == 1) filter += " and Balance_Due = 0";
  if (cxComboBoxShow->ItemIndex() == 2) filter += " and Balance_Due > 0";
  tblFee->SetFilter(filter);
  tblFee->SetFilteredValue(true);
  // Payments follow the year but not the show list. For all years the filter is a condition that
  // ids from 0 up meet, and the household itself comes in through the query's parameter.
  qryPaymentGrid->SetFilter(all ? std::string("Payment_ID > -1") : "Club_Year = " + Quoted(year));
  qryPaymentGrid->SetFilteredValue(true);
  cxTabSheetFees->SetCaption(all ? std::string("Fees for All Club Years") : "Fees for " + year);
  cxTabSheetPayments->SetCaption(all ? std::string("Payments for All Club Years") : "Payments for " + year);
  // The year column appears only when fees of several years can be mixed in the grid; otherwise
  // the tab's caption already names the year.
  cxGridFeesTV1Club_Year->SetVisible(all);
  cxGridPaymentsTV1Club_Year->SetVisible(all);
}

void TFormHouseholdLedger::ReadHouseholdBalance() {
  // With no main window the last balance read stays in place.
  if (FormMain() != nullptr) FHousehold_Balance = FormMain()->GetHouseholdBalance(FFormHousehold_ID);
}

// Adds up the balances of the rows that pass the current filter, so the result changes with the
// year and show lists, unlike FHousehold_Balance. The walk moves the table's cursor, hence the
// disabled controls and the bookmark that brings the user back to the same row. An empty table has
// no row to mark.
Currency TFormHouseholdLedger::FooterBalance() {
  if (!tblFee->Active()) return Currency();
  Currency total;
  tblFee->DisableControls();
  const TBookmark mark = tblFee->IsEmpty() ? TBookmark{} : tblFee->Bookmark();
  for (tblFee->First(); !tblFee->Eof(); tblFee->Next()) total += tblFee->FieldByName("Balance_Due")->AsCurrency();
  if (!mark.empty()) tblFee->GotoBookmark(mark);
  tblFee->EnableControls();
  return total.RoundTo(2);
}

// ---- display ---------------------------------------------------------------

void TFormHouseholdLedger::RefreshActions() {
  // Each command follows the state of its dataset at this moment, which is why edits, cancels,
  // posts and focus changes all call this method.
  const bool fees = tblFee->Active() && !tblFee->IsEmpty();
  ActionOpenFee->SetEnabled(fees);
  ActionOpenMember->SetEnabled(fees);
  ActionOpenInventoryItem->SetEnabled(fees);
  ActionWaiveFee->SetEnabled(fees);
  ActionDeleteFee->SetEnabled(fees && !tblFee->ReadOnly());
  ActionSaveFee->SetEnabled(tblFee->Active() && IsEditMode(tblFee->State()));
  const bool payments = qryPaymentGrid->Active() && !qryPaymentGrid->IsEmpty();
  const bool applied = qryFeesOfPayments->Active() && !qryFeesOfPayments->IsEmpty();
  ActionDeletePayment->SetEnabled(payments && qryPaymentGrid->CanModify());
  ActionPaymentsPreview->SetEnabled(payments);
  ActionUnapplyPayment->SetEnabled(payments && qryPaymentGrid->CanModify() && applied);
  ActionSavePayment->SetEnabled(qryPaymentGrid->Active() && IsEditMode(qryPaymentGrid->State()));
  // Taking a payment off a single fee needs one row of the detail view, so that view must have the
  // focus and a focused record.
  ActionUnapplyPymtOnSelectedFeeOnly->SetEnabled(cxGridPayments->FocusedView() == cxGridPaymentsTV2 &&
                                                 cxGridPaymentsTV2->FocusedRecord() >= 0);
}

void TFormHouseholdLedger::RefreshStatusBar() {
  StatusBar->Panels(1)->SetText("Household ID: " + IntToStr(FFormHousehold_ID));
  std::string text = "Household Balance: " + MoneyText(FHousehold_Balance);
  if (FormMain() != nullptr) {
    const Currency unapplied = FormMain()->GetSumOfUnappliedPaymentsInHousehold(FFormHousehold_ID).RoundTo(2);
    // FromScaled(100) is one cent, so an unapplied sum of 0.01 is left out and 0.02 is shown.
    if (unapplied > Currency::FromScaled(100)) text += "    " + MoneyText(unapplied) + " is Unapplied";
  }
  StatusBar->Panels(3)->SetText(text);
}

void TFormHouseholdLedger::RefreshUnappliedTab() {
  const bool rows = qryUnappliedPayments->Active() && !qryUnappliedPayments->IsEmpty();
  cxTabSheetUnapplied->SetEnabled(rows);
  ActionUseUnappliedPayment->SetEnabled(rows);
  ActionApplyAsDonation->SetEnabled(rows);
}

// Shows at most one note. The tests run from the weakest to the strongest and each match replaces
// the text before it, so a Waived payment type wins over the others. Moving a test changes which
// note the user sees.
void TFormHouseholdLedger::RefreshMessageLine() {
  if (FSettingUpForm || FSettingUpRecord) return;
  std::string text;
  const Currency amount = EnteredAmount();
  // The footer is counted anew because a filter change or a post may have altered the rows since
  // the last note.
  FFooter_Summary_Balance = FooterBalance();
  // With 30.00 in the visible rows and a household balance of 50.00, the other 20.00 lies in fees
  // the filter leaves out.
  if (FFooter_Summary_Balance < FHousehold_Balance)
    text = "Note: The Household Balance includes unpaid amounts from ALL club years. (You may want to waive Fees you "
           "do not intend to collect.)";
  if (amount > FHousehold_Balance) {
    text = "Note: The Payment Amount you have entered is greater than the current Household balance. ";
    if (FormMain() != nullptr && FormMain()->GetSumOfUnappliedPaymentsInHousehold(FFormHousehold_ID) > Currency())
      text += " (Also notice there are Unapplied Payments)";
  }
  const std::string year = cxComboBoxClubYear->Text();
  if (year != kAllYears && !year.empty() && ApplyMode() == amAllUnpaid && FFooter_Summary_Balance < FHousehold_Balance)
    text = "Note: This payment will be applied to unpaid Fees which may not be visible in the Fee grid because they are "
           "from other Club Years.";
  if (cxComboBoxPaymentType->Text() == "Waived")
    text = "To waive the Balance on a Fee, select it and then click \"Post the Payment\". To un-waive, delete the "
           "related \"waived\" payment.";
  lblHouseholdMessage->SetCaption(text);
  lblHouseholdMessage->SetColor(text.empty() ? kMoneyGreen : clYellow);
}

void TFormHouseholdLedger::RefreshPostButton() {
  const int mode = ApplyMode();
  // The three selection modes look at the balance of the ticked fees, the other modes at the
  // amount typed in. Handlers that change either value must call this method.
  if (mode == amStartingWithSelected || mode == amOnlySelected || mode == amEvenly)
    btnPostPayment->SetEnabled(FSumOfSelectedFeesBalance > Currency());
  else
    btnPostPayment->SetEnabled(EnteredAmount() > Currency());
}

void TFormHouseholdLedger::RefreshSelectionHint() {
  const int mode = ApplyMode();
  const Currency amount = EnteredAmount();
  const Currency cent = Currency::FromScaled(100);
  std::string text;
  if (mode == amStartingWithSelected || mode == amOnlySelected) {
    if (amount < cent) text = "Enter a Payment Amount, then select the Fee(s) the payment should be applied to.";
    else if (amount > cent) text = "Select the Fee(s) the payment should be applied to.";
    else text = "Total balance of the selected fees is " + MoneyText(FSumOfSelectedFeesBalance);
  } else if (mode == amEvenly) {
    // The case of no ticked fee is answered first, so the division by n is reached only with at
    // least one. An amount of 30.00 over 4 ticked fees is shown as 7.50 for each.
    const int n = static_cast<int>(SelectedUnpaidFees().size());
    if (n == 0)
      text = amount < cent ? "Enter a Payment Amount, then select the Fee(s) the payment should be applied to."
                           : "Select the Fee(s) the payment should be applied to.";
    else if (amount < cent)
      text = "Enter aPayment Amount that should be applied to the selected Fee(s).";
    else
      text = MoneyText(amount / n) + " will be applied to each of the " + IntToStr(n) + " selected fees ";
  }
  lblSelectionHint->SetCaption(text);
  lblSelectionHint->SetVisible(mode != amAllUnpaid && mode != amNone);
}

void TFormHouseholdLedger::ApplySelectionLayout() {
  const int mode = ApplyMode();
  // This mode keeps the layout of the mode before it, including whether the tick column is shown.
  if (mode == amNone) return;
  const bool selecting = mode != amAllUnpaid;
  cxGridFeesTV1IsSelected->SetVisible(selecting);
  cxGridFeesTV1->CellSelect = true;
  lblSelectionHint->SetVisible(selecting);
  cxGridFees->SetEnabled(true);
}

// A negative position ends the display by hiding the bar; any other value shows it at that
// position.
void TFormHouseholdLedger::Progress(int aPosition) {
  if (aPosition < 0) {
    ProgressBar->Hide();
    return;
  }
  ProgressBar->Show();
  ProgressBar->SetPosition(aPosition);
  // Repainted only: no message may run while a post holds the database.
  ProgressBar->MarkChanged();
}

// Callers inside a post reach this through AtNextPump, because refreshing list 3 reloads this
// window as well.
void TFormHouseholdLedger::RefreshOtherWindows() {
  if (FormManager() == nullptr) return;
  FormManager()->RefreshAList(3);
  FormManager()->RefreshAList(11);
  FormManager()->RefreshMemberAttendanceData();
}

Currency TFormHouseholdLedger::EnteredAmount() const {
  // Rounding to cents here lets the callers compare the amount with one cent or zero without stray
  // fractions from the floating-point editor value.
  return Currency::FromDouble(cxCurrencyEditAmount->Value()).RoundTo(2);
}

void TFormHouseholdLedger::SetEnteredAmount(Currency anAmount) { cxCurrencyEditAmount->SetValue(anAmount.ToDouble()); }

std::string TFormHouseholdLedger::WaivedPayorName() const {
  ksdb::TKSDBTable& option = OpenShared(DM1()->tblOption);
  option.First();
  return option.IsEmpty() ? std::string() : option.FieldByName("PayorNameForWaivedFees")->AsString();
}

// ---- saving and closing ----------------------------------------------------

bool TFormHouseholdLedger::SaveFee() {
  if (!tblFee->Active() || !IsEditMode(tblFee->State())) return true;
  try {
    const std::string problem = FeeRowProblem(tblFee);
    // Checked ahead of Post, because the same check in tblFeeBeforePost ends in Abort rather than
    // in a plain refusal.
    if (!problem.empty()) {
      ShowErrorMessage(problem);
      return false;
    }
    tblFee->Post();
    FRecordHasChanged = false;
    return true;
  } catch (const std::exception& e) {
    WriteErrorLog(std::string("FormHouseholdLedger.SaveFee: ") + e.what());
    ShowErrorMessage(e.what());
    return false;
  }
}

void TFormHouseholdLedger::SaveAllChanges() {
  PostComponentEditValues();
  SaveFee();
  if (qryPaymentGrid->Active() && IsEditMode(qryPaymentGrid->State())) qryPaymentGrid->Post();
}

void TFormHouseholdLedger::CancelAllChanges() {
  // Only datasets that are open and in edit mode are touched, so this can be called at any stage
  // of loading.
  for (TDataSet* d : std::initializer_list<TDataSet*>{tblFee, qryPaymentGrid, tblPayment})
    if (d->Active() && IsEditMode(d->State())) d->Cancel();
}

void TFormHouseholdLedger::DoClose() {
  PostComponentEditValues();
  if (tblFee->Active() && IsEditMode(tblFee->State())) {
    if (AskYesNo("Do you want to save changes to the Fee record?")) {
      // A failed save keeps the window open with the row still in edit.
      if (!SaveFee()) return;
    } else {
      // Cancelled here so that SaveFee in DoFormClose finds no edit and does not store what the
      // user just declined.
      tblFee->Cancel();
    }
  }
  Close();
}

void TFormHouseholdLedger::DoSave() {
  // The shared record commands act on the active tab: the payment command on the payments tab, the
  // fee command on any other. DoDelete and DoPrint choose the same way.
  if (cxPageControlLedger->ActivePage() == cxTabSheetPayments) ActionSavePaymentExecute(this);
  else ActionSaveFeeExecute(this);
}

void TFormHouseholdLedger::DoDelete() {
  if (cxPageControlLedger->ActivePage() == cxTabSheetPayments) ActionDeletePaymentExecute(this);
  else ActionDeleteFeeExecute(this);
}

void TFormHouseholdLedger::DoPrint() {
  if (cxPageControlLedger->ActivePage() == cxTabSheetPayments) ActionPaymentsPreviewExecute(this);
  else ActionFeesPreviewExecute(this);
}

// Writes the mode back only when the user changed it. The shared row is refreshed before the edit,
// and nothing is stored when the table has no row.
void TFormHouseholdLedger::SaveApplyPaymentIndex() {
  if (!FApplyPaymentIndexHasChanged) return;
  ksdb::TKSDBTable& option = OpenShared(DM1()->tblOption);
  option.Refresh();
  option.First();
  if (option.IsEmpty()) return;
  option.Edit();
  option.FieldByName("HHLedger_ApplyPaymentIndex")->SetAsInteger(ApplyMode());
  option.Post();
  // Cleared only after the post, so a post that throws leaves the change marked for the next
  // close.
  FApplyPaymentIndexHasChanged = false;
}

void TFormHouseholdLedger::ClearAnySelectedFees(bool aRefreshFees) {
  // The update goes straight to the database and covers the whole household, so ticks on fees
  // hidden by the year or show filter are cleared too.
  TRavirQuery("update Fee set IsSelected = False where Household_ID = :vHousehold_ID")
      .Int("vHousehold_ID", FFormHousehold_ID)
      .Exec();
  FTickedHere.clear();
  if (aRefreshFees && !FCancelling && tblFee->Active()) {
    // The flag makes the tick handler and the fee post events ignore what the refresh sets off, so
    // clearing ticks is not taken for user input.
    FUpdatingSelectedCheckbox = true;
    tblFee->Refresh();
    FUpdatingSelectedCheckbox = false;
  }
  FSumOfSelectedFeesBalance = Currency();
}

// Closes in a fixed order: the apply mode, the pending fee, the ticks, then the datasets. A
// refused save or an exception turns the action into caNone and the window stays open.
void TFormHouseholdLedger::DoFormClose(TCloseAction& Action) {
  try {
    SaveApplyPaymentIndex();
    if (!SaveFee()) {
      Action = TCloseAction::caNone;
      return;
    }
    // Raised before the ticks are cleared, so ClearAnySelectedFees skips refreshing a table that
    // is closed on the next line.
    FCancelling = true;
    if (tblFee->Active() && !tblFee->IsEmpty()) ClearAnySelectedFees();
    CloseAllDatasets();
  } catch (const std::exception& e) {
    WriteErrorLog(std::string("FormHouseholdLedger.FormClose: ") + e.what());
    ShowErrorMessage(e.what());
    // The window stays open after a failure, so later calls must be able to refresh the fees
    // again.
    FCancelling = false;
    Action = TCloseAction::caNone;
    return;
  }
  TFormDataEntryAncestor::DoFormClose(Action);
}

// ---- the datasets' handlers --------------------------------------------------

void TFormHouseholdLedger::tblFeeBeforeEdit(TDataSet*) {}

void TFormHouseholdLedger::tblFeeBeforePost(TDataSet* DataSet) {
  // A tick is stored as it is: the fee's money is not touched.
  if (FUpdatingSelectedCheckbox || FormMain() == nullptr) return;
  // A row without its item number or description is not stored: the
  // edit stays for the user to finish.
  const std::string problem = FeeRowProblem(DataSet);
  if (!problem.empty()) {
    ShowErrorMessage(problem);
    Abort();
  }
  // The balance is derived anew at each post, whatever the row held: an amount of 40.00 with 15.00
  // in payments stores 25.00. An edited amount therefore needs no separate correction of the
  // balance.
  const int32_t fee = DataSet->FieldByName("Fee_ID")->AsInteger();
  DataSet->FieldByName("Balance_Due")
      ->SetAsCurrency(DataSet->FieldByName("Amount")->AsCurrency() - FormMain()->GetSumOfPaymentsOnFee(fee));
  StampCreatedAndModified(DataSet);
}

// Queues a step to run once the current event is over. The step holds a component reference
// instead of a bare pointer, and if that no longer yields a ledger when the turn comes, the step
// is dropped.
void TFormHouseholdLedger::AtNextPump(std::function<void(TFormHouseholdLedger&)> aStep) {
  auto self = std::make_shared<TComponentRef<TForm>>(this);
  Application->Post([self, aStep = std::move(aStep)] {
    if (auto* ledger = dynamic_cast<TFormHouseholdLedger*>(self->Get())) aStep(*ledger);
  });
}

// Runs once the fee is stored. The fee's balance is updated before the household balance is read,
// and the note, buttons and status bar come after, since they show those figures. Stored ticks
// skip all of it.
void TFormHouseholdLedger::tblFeeAfterPost(TDataSet* DataSet) {
  if (FUpdatingSelectedCheckbox || FormMain() == nullptr) return;
  RefreshedShared(DM1()->tblFee);
  FormMain()->UpdateTheBalanceDueOnFee(DataSet->FieldByName("Fee_ID")->AsInteger());
  ReadHouseholdBalance();
  OfferToAssignBookForFee(DataSet->FieldByName("Person_ID")->AsInteger(), DataSet->FieldByName("Item_Number")->AsString());
  RefreshMessageLine();
  RefreshActions();
  RefreshStatusBar();
  // The refresh of list 3 reloads this window too: not inside the post.
  AtNextPump([](TFormHouseholdLedger&) {
    if (FormManager() == nullptr) return;
    FormManager()->RefreshInventoryItem();
    FormManager()->RefreshAList(3);
    FormManager()->RefreshAList(11);
  });
}

void TFormHouseholdLedger::tblFeeAfterOpen(TDataSet* DataSet) {
  TField* selected = DataSet->FindField("IsSelected");
  if (selected == nullptr) return;
  // The tick is taken up once the grid has stored it, at the next pump.
  selected->OnChange = [this](TField* f) {
    if (FUpdatingSelectedCheckbox) return;
    // The fee id is taken now and carried into the delayed step, because the table may stand on
    // another row by then.
    const int32_t fee = f->DataSet()->FieldByName("Fee_ID")->AsInteger();
    AtNextPump([fee](TFormHouseholdLedger& l) { l.SelectionTicked(fee); });
  };
}

void TFormHouseholdLedger::tblFee_PaymentBeforePost(TDataSet* DataSet) { StampCreatedAndModified(DataSet); }

void TFormHouseholdLedger::tblPaymentBeforePost(TDataSet* DataSet) {
  // The household is set at each post, so a payment belongs to the ledger it was entered in
  // whatever the row held before.
  DataSet->FieldByName("Household_ID")->SetAsInteger(FFormHousehold_ID);
  StampCreatedAndModified(DataSet);
}

// Keeps the type and date as they were before the edit; qryPaymentGridAfterPost compares the
// stored row with them to see what changed.
void TFormHouseholdLedger::qryPaymentGridBeforeEdit(TDataSet* DataSet) {
  FPaymentTypeBeforeEdit = DataSet->FieldByName("Type")->AsString();
  FPaymentDateReceivedBeforeEdit = DataSet->FieldByName("Date_Received")->AsDateTime();
}

void TFormHouseholdLedger::qryPaymentGridBeforePost(TDataSet* DataSet) { StampCreatedAndModified(DataSet); }

void TFormHouseholdLedger::qryPaymentGridAfterPost(TDataSet* DataSet) {
  // A changed date also stamps the Person_Session rows tied to this payment as modified, though
  // the post itself touches only the payment.
  if (DataSet->FieldByName("Date_Received")->AsDateTime() != FPaymentDateReceivedBeforeEdit) {
    TRavirQuery("update Person_Session set Modified = :vModified, Modified_By = :vModified_By where Payment_ID = "
                ":vPayment_ID")
        .Stamp("vModified", UiNow())
        .Int("vModified_By", CurrentUserID())
        .Int("vPayment_ID", DataSet->FieldByName("Payment_ID")->AsInteger())
        .Exec();
  }
  // The waiver marks of the fees it pays follow a type changed to or from
  // "Waived".
  const std::string type = DataSet->FieldByName("Type")->AsString();
  // Only a crossing of the Waived line counts: Cash to Waived compares true with false and
  // re-marks the fees, while Cash to Check compares false with false and does nothing.
  if ((type == "Waived") != (FPaymentTypeBeforeEdit == "Waived"))
    RemarkWaivedFeesOfPayment(DataSet->FieldByName("Payment_ID")->AsInteger());
  // Put off until the post is over, since the refresh closes and reopens the very query being
  // posted.
  AtNextPump([](TFormHouseholdLedger& l) { l.RefreshOtherWindows(); });
}

void TFormHouseholdLedger::qryPaymentGridAfterOpen(TDataSet* DataSet) {
  if (!DataSet->IsEmpty()) DataSet->Last();
}

// ---- the controls' handlers --------------------------------------------------

void TFormHouseholdLedger::cxComboBoxClubYearChange(TPersistent*) {
  // FillClubYears and SetupRecord change this list themselves; without the guard, each such change
  // would filter and recount in the middle of loading.
  if (FSettingUpRecord || FSettingUpForm || !tblFee->Active()) return;
  ApplyFilters();
  RefreshMessageLine();
}

void TFormHouseholdLedger::cxComboBoxShowChange(TPersistent*) {
  if (FSettingUpRecord || FSettingUpForm || !tblFee->Active()) return;
  ApplyFilters();
}

void TFormHouseholdLedger::cxComboBoxHouseholdSelect(TPersistent*) {
  if (FSettingUpRecord || FSettingUpForm) return;
  const int at = cxComboBoxHousehold->ItemIndex();
  // Covers both an empty choice, index -1, and an index past the id list.
  if (at < 0 || at >= static_cast<int>(FHouseholdIDs.size())) return;
  const int id = FHouseholdIDs[static_cast<size_t>(at)];
  if (id == FFormHousehold_ID) return;
  // With the edits dropped, the fee save in DoFormClose has nothing to post when this window
  // closes below.
  CancelAllChanges();
  if (FormManager() != nullptr) FormManager()->OpenForm(HouseholdLedgerFormClass, id);
  Close();
}

void TFormHouseholdLedger::cxComboBoxHouseholdKeyDown(TPersistent*, TKey& Key, TShiftState) {
  if (Key != VK_TAB) return;
  // The key is consumed so that the usual Tab handling does not move the focus on from the amount
  // field.
  Key = 0;
  cxCurrencyEditAmount->SetFocus();
}

void TFormHouseholdLedger::cxDateEditDateReceivedExit(TPersistent*) {
  // As in DefaultDate, a date of 1 or less counts as blank. The user is warned and the focus
  // returns to the field.
  if (cxDateEditDateReceived->Date() > 1) return;
  MessageDlg(DateReceivedBlankText, TMsgDlgType::Warning, mbOK);
  cxDateEditDateReceived->SetFocus();
}

void TFormHouseholdLedger::cxCurrencyEditAmountChange(TPersistent*) {
  if (FSettingUpForm) return;
  // The hint, the post button and the note all depend on the amount, so each keystroke that
  // changes it renews the three of them.
  RefreshSelectionHint();
  RefreshPostButton();
  RefreshMessageLine();
}

void TFormHouseholdLedger::cxCurrencyEditAmountExit(TPersistent*) {
  RecountSelectedFees();
  RefreshPostButton();
}

void TFormHouseholdLedger::cxComboBoxApplyPaymentChange(TPersistent*) {
  if (FLoadingApplyMode || FSettingUpForm) return;
  // Marks a change for SaveApplyPaymentIndex, but not one made while a household is loading.
  if (!FSettingUpRecord) FApplyPaymentIndexHasChanged = true;
  cxPageControlLedger->SetActivePage(cxTabSheetFees);
  ApplySelectionLayout();
  RefreshMessageLine();
  RefreshSelectionHint();
  RefreshPostButton();
}

void TFormHouseholdLedger::cxComboBoxApplyPaymentCloseUp(TPersistent*) {
  cxPageControlLedger->SetActivePage(cxTabSheetFees);
  ApplySelectionLayout();
}

void TFormHouseholdLedger::cxPageControlLedgerChange(TPersistent*) {
  RefreshPostButton();
  if (cxPageControlLedger->ActivePage() == cxTabSheetPayments && cxGridPaymentsTV1->RowCount() > 0) {
    // Back on the payment row focused before (the first when none).
    const int row = FFocusedPayment_ID == 0 ? -1
                                            : cxGridPaymentsTV1->RowOfRecord(cxGridPaymentsTV1->DataController().FindRecordByKey(
                                                  IntToStr(FFocusedPayment_ID)));
    // A negative row, from no remembered payment or one not found, falls back to the first row,
    // which exists because RowCount was checked above.
    cxGridPaymentsTV1->SetFocusedRow(row >= 0 ? row : 0);
  }
  RefreshActions();
}

void TFormHouseholdLedger::cxGridFeesExit(TPersistent*) {
  // Leaving the grid stores the pending row, except while a tick is being handled, whose code does
  // its own posting or refresh.
  if (tblFee->Active() && IsEditMode(tblFee->State()) && !FUpdatingSelectedCheckbox) SaveFee();
}

void TFormHouseholdLedger::cxGridFeesTV1FocusedRecordChanged(TGridView*, int, int) { RefreshActions(); }

void TFormHouseholdLedger::cxGridFeesTV1Editing(TGridView*, int, TGridColumn* Column, bool& Allow) {
  // Only the tick and the category can be edited in the grid; the other columns are for display.
  Allow = Column == cxGridFeesTV1IsSelected || Column == cxGridFeesTV1Fee_Category;
}

void TFormHouseholdLedger::cxGridFeesTV1SummaryText(TGridView*, TGridSummaryItem* Item, const Variant&,
                                                    std::string& Text) {
  // The paid total is the fees' amounts less their balances.
  if (Item->Column() != cxGridFeesTV1vTotal_Paid || !tblFee->Active()) return;
  // Two fees of 40.00 and 25.00 with balances of 10.00 and 0.00 give 55.00 paid. The walk covers
  // the filtered rows only, and the bookmark restores the user's row.
  Currency amount, balance;
  tblFee->DisableControls();
  const TBookmark mark = tblFee->IsEmpty() ? TBookmark{} : tblFee->Bookmark();
  for (tblFee->First(); !tblFee->Eof(); tblFee->Next()) {
    amount += tblFee->FieldByName("Amount")->AsCurrency();
    balance += tblFee->FieldByName("Balance_Due")->AsCurrency();
  }
  if (!mark.empty()) tblFee->GotoBookmark(mark);
  tblFee->EnableControls();
  Text = MoneyText(amount - balance);
}

// The cell's text arrives as a fee id and is replaced by the sum of that fee's payments. Text that
// is not a number is looked up as fee 0.
void TFormHouseholdLedger::cxGridFeesTV1vTotal_PaidGetDisplayText(TGridColumn*, int, std::string& Text) {
  if (FormMain() == nullptr || Text.empty()) return;
  Text = MoneyText(FormMain()->GetSumOfPaymentsOnFee(StrToIntDef(Text, 0)));
}

void TFormHouseholdLedger::cxGridPaymentsTV1SelectionChanged(TGridView*) { RefreshActions(); }

void TFormHouseholdLedger::cxGridPaymentsTV1SummaryText(TGridView* View, TGridSummaryItem* Item, const Variant&,
                                                        std::string& Text) {
  // With three rows selected, a count of 12 reads 12  [3]; a single selected row adds nothing.
  if (Item->Kind == TGridSummaryKind::skCount && View->SelectedRowCount() > 1)
    Text += "  [" + IntToStr(View->SelectedRowCount()) + "]";
}

void TFormHouseholdLedger::cxGridPaymentsTV2DblClick(TPersistent*) {
  const int rec = cxGridPaymentsTV2->FocusedRecord();
  if (rec < 0 || FormManager() == nullptr) return;
  const int fee = StrToIntDef(VarToStr(cxGridPaymentsTV2->DataController().Value(rec, cxGridPaymentsTV2Fee_ID)), 0);
  // The lists are reloaded only when the dialog reports true, so a dialog that reports false
  // leaves the grids as they stand.
  if (FormManager()->ShowFeeDialog(fee, FFormHousehold_ID, 0)) {
    FormManager()->RefreshAList(3);
    RefreshTheList();
  }
}

void TFormHouseholdLedger::cxGridPaymentsTV2vMember_NameGetDisplayText(TGridColumn*, int, std::string& Text) {
  if (FormMain() == nullptr || Text.empty()) return;
  // As in the paid column, the incoming text is a fee id, here exchanged for the preferred name of
  // the fee's member.
  Text = FormMain()->GetPersonPreferredNameFromFeeID(StrToIntDef(Text, 0));
}

// ---- the other commands -------------------------------------------------------

void TFormHouseholdLedger::ActionAccountStatementExecute(TPersistent*) {
  // A pending fee edit is stored before the report is shown, and a refused save stops the command.
  if (!SaveFee()) return;
  TFormManager::ShowReport("TReportHouseholdAccountStatement", "Household Account Statement", {FHousehold_Name},
                           "Clubber");
}
void TFormHouseholdLedger::ActionFeesExpandAllExecute(TPersistent*) { cxGridFees->ExpandAllDetails(true); }
void TFormHouseholdLedger::ActionFeesCollapseAllExecute(TPersistent*) { cxGridFees->ExpandAllDetails(false); }
void TFormHouseholdLedger::ActionPaymentsExpandAllExecute(TPersistent*) { cxGridPayments->ExpandAllDetails(true); }
void TFormHouseholdLedger::ActionPaymentsCollapseAllExecute(TPersistent*) { cxGridPayments->ExpandAllDetails(false); }

void TFormHouseholdLedger::ActionSaveFeeExecute(TPersistent*) {
  SaveFee();
  RefreshActions();
}

void TFormHouseholdLedger::ActionSavePaymentExecute(TPersistent*) {
  // A pending fee edit comes first, and if it cannot be stored the payment is not posted either.
  if (!SaveFee()) return;
  if (!qryPaymentGrid->Active() || !IsEditMode(qryPaymentGrid->State())) return;
  // Dates count in days from 30 December 1899, which puts this limit at day 100. An unset date of
  // zero falls below it and is refused as blank.
  if (qryPaymentGrid->FieldByName("Date_Received")->AsDateTime() < EncodeDate(1900, 4, 9)) {
    ShowErrorMessage("The Date Received cannot be left blank.");
    return;
  }
  if (Trim(qryPaymentGrid->FieldByName("Type")->AsString()).empty()) {
    ShowErrorMessage("The Payment Type cannot be left blank.");
    return;
  }
  qryPaymentGrid->Post();
  RefreshActions();
}

}  // namespace ks
