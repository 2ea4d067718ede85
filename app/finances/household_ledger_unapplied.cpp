// The ledger's unapplied money: re-using an unapplied payment, turning it
// into a donation, making paid payments (or one payment's share on one
// fee) unapplied again, and waiving fees.
#include "app/finances/household_ledger.h"
#include "app/foundation/database_transaction.h"
#include "app/foundation/dm1.h"
#include "app/foundation/error_log.h"
#include "app/foundation/form_manager.h"
#include "app/foundation/general_helpers.h"
#include "app/foundation/ravir_query.h"
#include "app/foundation/session_state.h"
#include "app/foundation/shared_routines_inventory.h"
#include "app/foundation/shared_routines_members.h"
#include "app/foundation/shared_tables.h"
#include "app/main/calendar_values.h"
#include "app/main/main_routines.h"
#include "platform/runtime/sysutils.h"
#include "platform/ui/dialogs.h"

namespace ks {

namespace {

// Moves money between fees and the Unapplied_Amt of payments. Re-use copies an unapplied payment
// into the entry area and raises FNowUsingAnUnappliedPayment for the later post; a donation starts
// the same way but books its own fee at once. UnapplyOneFeeOfPayment takes back one application,
// and UnapplyOnePayment repeats that for a whole payment. Both throw on failure, so they need a
// caller that holds a transaction and rolls it back, as the action handlers and UnapplyPayments
// do. Waiving leaves the bookings to the main form, with one transaction for each fee.
const char* const kCR = "\r";

// Grid cells arrive as variants; an empty, null or non-numeric one becomes 0.
int32_t IntValue(const Variant& v) { return v.IsClear() || v.IsNull() ? 0 : StrToIntDef(VarToStr(v), 0); }

// Something the ledger's own steps found wrong inside a transaction.
class ELedgerStep : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

}  // namespace

// ---- selections ------------------------------------------------------------

std::vector<int32_t> TFormHouseholdLedger::SelectedPaymentIDs() {
  std::vector<int32_t> ids;
  std::vector<int> records = cxGridPaymentsTV1->SelectedRecords();
  // Without a selection the focused row stands in, so the list is empty only if no row has the
  // focus either. Deleting payments is stricter and insists on a real selection.
  if (records.empty() && cxGridPaymentsTV1->FocusedRecord() >= 0) records.push_back(cxGridPaymentsTV1->FocusedRecord());
  for (int r : records) ids.push_back(IntValue(cxGridPaymentsTV1->DataController().Value(r, cxGridPaymentsTV1Payment_ID)));
  return ids;
}

std::vector<int32_t> TFormHouseholdLedger::SelectedFeeIDs() {
  std::vector<int32_t> ids;
  std::vector<int> records = cxGridFeesTV1->SelectedRecords();
  // The same fallback as for payments: the focused fee counts when none is selected.
  if (records.empty() && cxGridFeesTV1->FocusedRecord() >= 0) records.push_back(cxGridFeesTV1->FocusedRecord());
  for (int r : records) ids.push_back(IntValue(cxGridFeesTV1->DataController().Value(r, cxGridFeesTV1Fee_ID)));
  return ids;
}

// ---- re-using an unapplied payment -------------------------------------------

void TFormHouseholdLedger::UseUnappliedPayment() {
  // Only fills the entry area; nothing is written until the post or the donation. The query must
  // stand on a row, which both callers check first.
  ksdb::TKSDBQuery& q = *qryUnappliedPayments;
  FUnappliedPaymentIDInUse = q.FieldByName("Payment_ID")->AsInteger();
  SetEnteredAmount(q.FieldByName("Unapplied_Amt")->AsCurrency());
  cxDateEditDateReceived->SetDate(q.FieldByName("Date_Received")->AsDateTime());
  // A stored type that the list does not hold gives -1, which leaves the box without a selection.
  const int type = cxComboBoxPaymentType->Items.IndexOf(q.FieldByName("Type")->AsString());
  // With the flag up the type's change handler does nothing. Otherwise a stored "Waived" would
  // replace the amount with the sum of the ticked fees.
  FSettingUpRecord = true;
  cxComboBoxPaymentType->SetItemIndex(type);
  FSettingUpRecord = false;
  cxTextEditReference->SetText(q.FieldByName("Reference")->AsString());
  cxComboBoxPayor->SetText(q.FieldByName("Payor")->AsString());
  cxTextEditNote->SetText(q.FieldByName("Note")->AsString());
  SetEntryFieldsLocked(true);
  // From here on the post takes its money from the payment in FUnappliedPaymentIDInUse instead of
  // adding a new row.
  FNowUsingAnUnappliedPayment = true;
  ActionClearPrefilledValues->SetEnabled(true);
  RefreshSelectionHint();
  RefreshPostButton();
}

void TFormHouseholdLedger::ClearPrefilledValues() {
  SetEntryFieldsLocked(false);
  SetEnteredAmount(Currency());
  cxDateEditDateReceived->SetDate(DefaultDate());
  // The earlier value is put back rather than plain false, so a caller that has already raised the
  // flag keeps it raised.
  const bool setting = FSettingUpRecord;
  FSettingUpRecord = true;
  cxComboBoxPaymentType->SetItemIndex(0);
  FSettingUpRecord = setting;
  cxTextEditReference->SetText("");
  cxComboBoxPayor->SetItemIndex(-1);
  cxComboBoxPayor->SetText("");
  cxTextEditNote->SetText("");
  // Flag and ID go together: a post after this point adds a new payment.
  FNowUsingAnUnappliedPayment = false;
  FUnappliedPaymentIDInUse = 0;
  ActionClearPrefilledValues->SetEnabled(false);
}

void TFormHouseholdLedger::ActionUseUnappliedPaymentExecute(TPersistent*) {
  if (!qryUnappliedPayments->Active() || qryUnappliedPayments->IsEmpty()) return;
  UseUnappliedPayment();
}

void TFormHouseholdLedger::ActionClearPrefilledValuesExecute(TPersistent*) {
  ClearPrefilledValues();
  RefreshPostButton();
}

void TFormHouseholdLedger::ActionApplyAsDonationExecute(TPersistent*) {
  if (!qryUnappliedPayments->Active() || qryUnappliedPayments->IsEmpty() || FormMain() == nullptr) return;
  // The amount is fixed here, so the question, the new fee and the application all use the same
  // figure.
  const Currency U = qryUnappliedPayments->FieldByName("Unapplied_Amt")->AsCurrency();
  const std::string amount = CurrToStr(U);
  if (!AskYesNo("Are you sure you want to convert the $" + amount + " unapplied payment amount " + "to a donation?" +
                kCR + kCR + "Note: This action will create a Fee record with Item_Number = \"Donation\" and Amount = $" +
                amount + " and this payment amount will " + "be applied to it."))
    return;
  // Done only after the Yes. It sets the payment ID read below and shows the payment's type in the
  // box, where ApplyToFee looks for it.
  UseUnappliedPayment();
  // The fee and its application are one: without both, neither.
  const int32_t payment = FUnappliedPaymentIDInUse;
  int32_t fee = 0;
  // Without the inventory item the routine explains itself in a box and
  // writes nothing: it runs before the database is held.
  TRavirQuery item("select Item_Number from Inventory where Item_Number = 'Donation' and Is_Fee = True");
  if (item.RowCount() == 0) {
    fee = FormMain()->CreateFeeForDonation(FFormHousehold_ID, U);
  } else {
    TDatabaseTransaction transaction;
    try {
      fee = FormMain()->CreateFeeForDonation(FFormHousehold_ID, U);
      // A result below 1 means that no fee was made; nothing is applied, and the message further
      // down tells the user.
      if (fee >= 1) {
        // R starts at the full amount and ApplyToFee lowers it by what the fee takes. With 25
        // unapplied and a fee of 25, R ends at 0 and the payment has nothing unapplied left;
        // anything not taken would stay on the payment.
        Currency R = U;
        FTickedHere = {fee};
        ApplyToFee(fee, payment, U, R);
        TRavirQuery("update Payment set Unapplied_Amt = :vUnapplied_Amt where Payment_ID = :vPayment_ID")
            .Money("vUnapplied_Amt", R)
            .Int("vPayment_ID", payment)
            .Exec();
      }
      transaction.Commit();
    } catch (const std::exception& e) {
      transaction.Rollback(e.what());
      for (ksdb::TKSDBTable* t : {DM1()->tblFee, DM1()->tblFee_Payment, DM1()->tblPayment})
        if (t->Active()) t->Refresh();
      WriteErrorLog(std::string("FormHouseholdLedger.ActionApplyAsDonationExecute: ") + e.what());
      // The fee number may already have been set when a later step threw. After the rollback that
      // fee is gone, so 0 sends the flow to the failure message.
      fee = 0;
    }
  }
  FTickedHere.clear();
  if (fee < 1) {
    ShowInformationMessage(DonationFailedText);
    ClearPrefilledValues();
    RefreshPostButton();
    return;
  }
  ClearPrefilledValues();
  RefreshTheList();
  RefreshOtherWindows();
  RefreshMessageLine();
  RefreshPostButton();
}

// ---- unapplying --------------------------------------------------------------

void TFormHouseholdLedger::FreeDuesDates(int32_t aPayment_ID, int32_t aPerson_ID, const std::string& aClub_Year) {
  // One condition serves both the select and the update, so the dates collected are those of the
  // rows that are changed.
  const std::string where = "where Payment_ID = :vPayment_ID and Person_ID = :vPerson_ID and Club_Year = :vClub_Year";
  // The dates must be read before the update: it sets Payment_ID to null, and the condition would
  // then find nothing.
  TRavirQuery dates("select Person_ID, Session_Date from Person_Session " + where);
  std::vector<TDateTime> freed;
  ksdb::TKSDBQuery& d = dates.Int("vPayment_ID", aPayment_ID).Int("vPerson_ID", aPerson_ID).Str("vClub_Year", aClub_Year).Open();
  for (; !d.Eof(); d.Next()) freed.push_back(d.FieldByName("Session_Date")->AsDateTime());
  d.Close();
  if (freed.empty()) return;
  TRavirQuery("update Person_Session set Dues_Pd = 0, Dues_Pd_Amt = 0, Payment_ID = null, Modified = :vModified, "
              "Modified_By = :vModified_By " + where)
      .Stamp("vModified", UiNow())
      .Int("vModified_By", CurrentUserID())
      .Int("vPayment_ID", aPayment_ID)
      .Int("vPerson_ID", aPerson_ID)
      .Str("vClub_Year", aClub_Year)
      .Exec();
  // The dues points of the freed dates no longer count.
  ksdb::TKSDBTable& rows = RefreshedShared(DM1()->tblPerson_Session);
  for (TDateTime date : freed) {
    // A date whose row cannot be found is skipped, and the others still get their points.
    if (!rows.Locate("Person_ID;Session_Date", VarArrayOf({aPerson_ID, DateKey(date)}), {})) continue;
    FormMain()->CalculateCategoryPoints(&rows);
    // Posts the row only if the calculation left it in edit mode; a row without changes needs no
    // post.
    if (rows.State() == dsEdit) rows.Post();
  }
}

void TFormHouseholdLedger::UnapplyOneFeeOfPayment(int32_t aFee_ID, int32_t aPayment_ID, Currency anAmount) {
  TRavirQuery fee("select Person_ID, Club_Year, For_Dues from Fee where Fee_ID = :vFee_ID");
  ksdb::TKSDBQuery& f = fee.Int("vFee_ID", aFee_ID).Open();
  // A fee that no longer exists reads as person 0, no year and not for dues, so the dues step is
  // skipped and the application itself is still looked up.
  const int32_t person = f.Eof() || f.FieldByName("Person_ID")->IsNull() ? 0 : f.FieldByName("Person_ID")->AsInteger();
  const std::string year = f.Eof() ? std::string() : f.FieldByName("Club_Year")->AsString();
  const bool forDues = !f.Eof() && !f.FieldByName("For_Dues")->IsNull() && f.FieldByName("For_Dues")->AsBoolean();
  f.Close();
  // A dues fee also marks session dates as paid by this payment; they are freed only for the fee's
  // own person and club year.
  if (forDues) FreeDuesDates(aPayment_ID, person, year);
  // Rows may have been changed through SQL or other tables, so the table is refreshed before the
  // lookup. A missing row is an error and undoes the dates freed above as well.
  tblFee_Payment->Refresh();
  if (!tblFee_Payment->Locate("Fee_ID;Payment_ID", VarArrayOf({aFee_ID, aPayment_ID}), {}))
    throw ELedgerStep(MissingFeePaymentText);
  if (!FormMain()->DeleteFee_Payment(tblFee_Payment)) throw ELedgerStep("The application could not be deleted.");
  // An amount of 0 means that the caller sets the unapplied figure itself, as UnapplyOnePayment
  // does. Otherwise the freed amount goes back to the payment, which must still exist to receive
  // it.
  if (anAmount != Currency()) {
    TRavirQuery check("select Payment_ID from Payment where Payment_ID = :vPayment_ID");
    if (check.Int("vPayment_ID", aPayment_ID).IntScalar() == 0) {
      const std::string text = "FormMain.UpdatePaymentUnappliedAmt proc could not locate the expected Payment_ID: " +
                               IntToStr(aPayment_ID) + ", therefore its Unapplied_Amt was not " + "updated properly.";
      throw ELedgerStep(text + kCR + kCR + "Please examine this Payment record in the Household Ledger. You may need to " +
                        "delete and re-enter the Payment.");
    }
    FormMain()->UpdatePaymentUnappliedAmt(aPayment_ID, anAmount);
  }
  // Last, because the balance depends on the applications that remain once this one is gone.
  FormMain()->UpdateTheBalanceDueOnFee(aFee_ID);
}

void TFormHouseholdLedger::UnapplyOnePayment(int32_t aPayment_ID) {
  TRavirQuery payment("select Type, Amount from Payment where Payment_ID = :vPayment_ID");
  ksdb::TKSDBQuery& p = payment.Int("vPayment_ID", aPayment_ID).Open();
  if (p.Eof()) throw ELedgerStep("The payment " + IntToStr(aPayment_ID) + " no longer exists.");
  const bool waived = p.FieldByName("Type")->AsString() == "Waived";
  p.Close();
  struct TApplication {
    int32_t Fee;
    Currency Amount;
  };
  // The applications are copied into a list first, since the loop below deletes the very rows that
  // the query reads.
  std::vector<TApplication> applications;
  TRavirQuery rows("select Fee_ID, Amount from Fee_Payment where Payment_ID = :vPayment_ID");
  for (ksdb::TKSDBQuery& a = rows.Int("vPayment_ID", aPayment_ID).Open(); !a.Eof(); a.Next())
    applications.push_back({a.FieldByName("Fee_ID")->AsInteger(), a.FieldByName("Amount")->AsCurrency()});
  // The payment stays (a deleted and re-inserted row would reach a
  // Secondary's check-in as a deletion); each application goes as one fee
  // of it would.
  for (const TApplication& a : applications) UnapplyOneFeeOfPayment(a.Fee, aPayment_ID, Currency());
  // Runs after the payment's own applications are gone, so the query finds only other waivers. A
  // fee covered by a second Waived payment keeps its mark; one without loses it.
  if (waived) {
    for (const TApplication& a : applications) {
      TRavirQuery others(
          "select Payment_ID from Payment where Type = 'Waived' and Payment_ID in (select Payment_ID from Fee_Payment "
          "where Fee_ID = :vFee_ID)");
      FormMain()->SetFeeWaivedValue(a.Fee, others.Int("vFee_ID", a.Fee).RowCount() > 0);
    }
  }
  // The full amount is set outright instead of adding up the parts: a payment of 100 with 70
  // applied and 30 unapplied ends at 100. This is why the loop above passes 0 for each fee.
  TRavirQuery("update Payment set Unapplied_Amt = Amount, Person_ID = null, Session_ID = null, Modified = :vModified, "
              "Modified_By = :vModified_By where Payment_ID = :vPayment_ID")
      .Stamp("vModified", UiNow())
      .Int("vModified_By", CurrentUserID())
      .Int("vPayment_ID", aPayment_ID)
      .Exec();
}

void TFormHouseholdLedger::ActionUnapplyPaymentExecute(TPersistent*) {
  if (FormMain() == nullptr) return;
  const std::vector<int32_t> ids = SelectedPaymentIDs();
  const size_t k = ids.size();
  if (k == 0) {
    ShowInformationMessage("Please select one or more payments to be unapplied.");
    return;
  }
  std::string question;
  if (k == 1) {
    TRavirQuery p("select Date_Received, Amount, Type from Payment where Payment_ID = :vPayment_ID");
    ksdb::TKSDBQuery& r = p.Int("vPayment_ID", ids.front()).Open();
    question = "Unapply the " + DateToStr(r.FieldByName("Date_Received")->AsDateTime()) + " " +
               MoneyText(r.FieldByName("Amount")->AsCurrency()) + " " + r.FieldByName("Type")->AsString() + " payment?";
  } else if (k == 2) {
    question = "Unapply both of the selected payments?";
  } else if (k <= 6) {
    question = "Are you sure you want to unapply all " + IntToStr(static_cast<int64_t>(k)) + " payments?";
  } else {
    question = "Wait! Are you SURE you want to UNAPPLY all " + IntToStr(static_cast<int64_t>(k)) + " payments?";
  }
  if (!AskYesNo(question)) return;
  // The question belongs to this handler alone; UnapplyPayments asks nothing, so another caller
  // has to get its own consent first.
  UnapplyPayments(ids);
}

void TFormHouseholdLedger::UnapplyPayments(const std::vector<int32_t>& aPayment_IDs) {
  if (FormMain() == nullptr) return;
  SaveAllChanges();
  TCursorGuard hourglass;
  ProgressBar->SetMax(static_cast<int>(aPayment_IDs.size()));
  int done = 0;
  for (int32_t id : aPayment_IDs) {
    Progress(++done);
    // Each payment has its own transaction, opened inside the loop. If the third of five fails,
    // its steps are undone and reported, and the other four are still unapplied.
    TDatabaseTransaction transaction;
    try {
      UnapplyOnePayment(id);
      transaction.Commit();
    } catch (const std::exception& e) {
      transaction.Rollback(e.what());
      // The shared tables may still show rows that the rollback has undone; the next payment in
      // the loop works with the same tables.
      for (ksdb::TKSDBTable* t : {DM1()->tblFee, DM1()->tblFee_Payment, DM1()->tblPayment, DM1()->tblPerson_Session})
        if (t->Active()) t->Refresh();
      WriteErrorLog(std::string("FormHouseholdLedger.ActionUnapplyPaymentExecute: ") + e.what());
      ShowErrorMessage(e.what());
    }
  }
  // The bar returns to its usual scale before the reloads, whether or not some payments failed.
  ProgressBar->SetMax(100);
  Progress(-1);
  cxGridPaymentsTV1->ClearSelection();
  RefreshTheList();
  RefreshOtherWindows();
  RefreshMessageLine();
}

void TFormHouseholdLedger::ActionUnapplyPymtOnSelectedFeeOnlyExecute(TPersistent*) {
  if (FormMain() == nullptr) return;
  // Works on the focused row of the second payments view, where a row is one payment's share on
  // one fee, so the selection in the main view plays no part.
  const int rec = cxGridPaymentsTV2->FocusedRecord();
  if (rec < 0) return;
  const TGridDataController& rows = cxGridPaymentsTV2->DataController();
  const int32_t fee = IntValue(rows.Value(rec, cxGridPaymentsTV2Fee_ID));
  const int32_t payment = IntValue(rows.Value(rec, cxGridPaymentsTV2Payment_ID));
  const Variant amountValue = rows.Value(rec, cxGridPaymentsTV2Amount);
  // An empty cell is read as 0. In that case UnapplyOneFeeOfPayment removes the application but
  // leaves the payment's unapplied figure alone.
  const Currency X = StrToCurr(VarToStr(amountValue).empty() ? std::string("0") : VarToStr(amountValue));
  TRavirQuery member("select Person_ID from Fee where Fee_ID = :vFee_ID");
  const int32_t person = member.Int("vFee_ID", fee).IntScalar();
  if (!AskYesNo("Are you sure you want to un-apply the " + MoneyText(X) + " paid" + kCR + "toward the " +
                GetFeeDescription(fee) + kCR + "for " + GetPersonMailingName(person) + "?"))
    return;
  // Pending edits are saved before the transaction opens, so a rollback does not take them along.
  SaveAllChanges();
  TCursorGuard hourglass;
  {
    TDatabaseTransaction transaction;
    try {
      UnapplyOneFeeOfPayment(fee, payment, X);
      transaction.Commit();
    } catch (const ELedgerStep& e) {
      // This handler must stand before the general one, which would catch the type too. The text
      // of these errors is written for the user and is shown as it is.
      transaction.Rollback(e.what());
      WriteErrorLog(std::string("FormHouseholdLedger.ActionUnapplyPymtOnSelectedFeeOnlyExecute: ") + e.what());
      ShowErrorMessage(e.what());
    } catch (const std::exception& e) {
      transaction.Rollback(e.what());
      for (ksdb::TKSDBTable* t : {DM1()->tblFee, DM1()->tblFee_Payment, DM1()->tblPayment, DM1()->tblPerson_Session})
        if (t->Active()) t->Refresh();
      WriteErrorLog(std::string("FormHouseholdLedger.ActionUnapplyPymtOnSelectedFeeOnlyExecute: ") + e.what());
      // Other errors come from the database or the libraries, so the message first names the
      // action that failed.
      ShowErrorMessage(std::string("ActionUnapplyPymtOnSelectedFeeOnly could not be completed...") + kCR + e.what());
    }
  }
  RefreshTheList();
  RefreshOtherWindows();
  RefreshMessageLine();
}

// ---- waiving -----------------------------------------------------------------

void TFormHouseholdLedger::ActionWaiveFeeExecute(TPersistent*) {
  if (FormMain() == nullptr) return;
  const std::vector<int32_t> ids = SelectedFeeIDs();
  const size_t k = ids.size();
  if (k == 0) return;
  // Three wordings: one fee, both fees, or the number from three upwards. The count covers the
  // whole selection, including fees that turn out to owe nothing.
  std::string question = k == 1   ? std::string("Are you sure you want to waive the balance due on this Fee?")
                         : k == 2 ? std::string("Are you sure you want to waive the balance due on both Fees?")
                                  : "Are you sure you want to waive the balance due on all " +
                                        IntToStr(static_cast<int64_t>(k)) + " Fees?";
  question += std::string(kCR) + kCR + "Note: The current club date of " + DateToStr(CurrentClubDate()) +
              " will be used as the Date " +
              "Received value when creating the Waived payment record to offset the Balance Due. " +
              "The Payor will be listed as \"" + WaivedPayorName() +
              "\". This Payor name is editable under Admin > Options > Fees and Dues if you need to change " +
              "it prior to performing this action.";
  if (!AskYesNo(question)) return;
  // Comes before the balances are read, so edits to a fee that are still open count in what is
  // waived.
  SaveAllChanges();
  ProgressBar->SetMax(static_cast<int>(k));
  int done = 0;
  for (int32_t fee : ids) {
    Progress(++done);
    // Asked anew for each fee at its turn. One that is paid or overpaid is passed over without a
    // message, so no waiver of 0 is recorded, while the progress still moves on.
    if (FormMain()->GetBalanceDueOnFee(fee) <= Currency()) continue;
    // One transaction for each fee: a failure takes back that fee's waiver only, and the loop goes
    // on with the next.
    TDatabaseTransaction transaction;
    try {
      FormMain()->WaiveTheBalanceOnFee(fee);
      transaction.Commit();
    } catch (const std::exception& e) {
      transaction.Rollback(e.what());
      for (ksdb::TKSDBTable* t : {DM1()->tblFee, DM1()->tblFee_Payment, DM1()->tblPayment, DM1()->tblPerson_Session})
        if (t->Active()) t->Refresh();
      WriteErrorLog(std::string("FormHouseholdLedger.ActionWaiveFeeExecute: ") + e.what());
      ShowErrorMessage(e.what());
    }
  }
  ProgressBar->SetMax(100);
  Progress(-1);
  // The selection is dropped before the reload, so it cannot carry over to the fees shown
  // afterwards.
  cxGridFeesTV1->ClearSelection();
  RefreshTheList();
  RefreshOtherWindows();
  RefreshMessageLine();
}

}  // namespace ks
