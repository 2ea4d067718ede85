// The optimize procedure's ledger steps: applications larger than their
// payment or without one, then the payments' unapplied amounts and the
// fees' balances of the chosen club years.
#include <vector>

#include "app/foundation/general_helpers.h"
#include "app/foundation/ravir_query.h"
#include "app/foundation/session_state.h"
#include "app/foundation/shared_routines_members.h"
#include "app/main/main_routines.h"
#include "app/maintenance/database_utilities_dialog.h"
#include "app/maintenance/row_checks_common.h"
#include "engine/access/query.h"
#include "platform/data/fields.h"
#include "platform/runtime/sysutils.h"
#include "platform/ui/application.h"

namespace ks {

namespace {

std::vector<int32_t> IDsOf(const std::string& aTable, const std::string& aKey, bool aCurrentYearOnly) {
  std::vector<int32_t> ids;
  TRavirQuery q("select " + aKey + " from " + aTable + (aCurrentYearOnly ? " where Club_Year = :vClub_Year" : "") +
                " order by " + aKey);
  if (aCurrentYearOnly) q.Str("vClub_Year", CurrentClubYear());
  for (ksdb::TKSDBQuery& r = q.Open(); !r.Eof(); r.Next()) ids.push_back(r.FieldByName(aKey)->AsInteger());
  return ids;
}

}  // namespace

void TFormDatabaseUtilitiesDlg::CleanUpErrantFee_PaymentAmounts() {
  TMainWindowRoutines& main = RowChecksMain();
  TCursorGuard hourglass;
  AddLogLine(" - Verifying Fee_Payment Amounts with corresponding Payments...");
  SetStatus("Verifying Fee_Payment Amounts with corresponding Payments...");
  struct TApplication {
    int32_t Fee, Payment, Person;
    Currency Amount;
  };
  std::vector<TApplication> rows;
  {
    TRavirQuery q("select Fee_ID, Payment_ID, Person_ID, Amount from Fee_Payment order by Fee_ID, Payment_ID");
    for (ksdb::TKSDBQuery& r = q.Open(); !r.Eof(); r.Next())
      rows.push_back({r.FieldByName("Fee_ID")->AsInteger(), r.FieldByName("Payment_ID")->AsInteger(),
                      r.FieldByName("Person_ID")->AsInteger(), r.FieldByName("Amount")->AsCurrency()});
  }
  StartTableProgress(rows.size());
  for (const TApplication& a : rows) {
    TRavirQuery payment("select Amount from Payment where Payment_ID = :vPayment_ID");
    payment.Int("vPayment_ID", a.Payment);
    ksdb::TKSDBQuery& p = payment.Open();
    if (!p.Eof()) {
      const Currency paid = p.FieldByName("Amount")->AsCurrency();
      if (paid < a.Amount) {
        TRavirQuery(
            "update Fee_Payment set Amount = :vAmount, Modified = :vModified, Modified_By = :vModified_By where "
            "Fee_ID = :vFee_ID and Payment_ID = :vPayment_ID")
            .Money("vAmount", paid)
            .Stamp("vModified", UiNow())
            .Int("vModified_By", CurrentUserID())
            .Int("vFee_ID", a.Fee)
            .Int("vPayment_ID", a.Payment)
            .Exec();
        // The fee's balance and the payment's remainder follow at once: the
        // recalculation of the chosen years may not reach this fee.
        main.UpdateTheBalanceDueOnFee(a.Fee);
        main.UpdateTheUnappliedPaymentAmountOnPayment(a.Payment);
      }
    } else {
      const std::string mailing = GetPersonMailingName(a.Person);
      if (!LeftAsCheckedOut(a.Person, mailing)) {
        AddLogLine("CleanUpErrantFee_PaymentAmounts: Could not locate Payment.Payment_ID = " + IntToStr(a.Payment) +
                   " so the errant Fee_Payment record has been deleted. This will affect a Fee record for " + mailing +
                   " with Fee_ID = " + IntToStr(a.Fee) + ". Please review this Fee record and any associated Payments.");
        if (!IsPrimaryDatabase())
          main.LogDeletedRecord("Fee_Payment", "Fee_ID;Payment_ID", IntToStr(a.Fee) + ";" + IntToStr(a.Payment),
                                "Amount " + MoneyText(a.Amount), a.Person, GetHouseholdIDOfPerson(a.Person),
                                TDeletionLog::GetCheckoutKeyForPerson(a.Person));
        TRavirQuery("delete from Fee_Payment where Fee_ID = :vFee_ID and Payment_ID = :vPayment_ID")
            .Int("vFee_ID", a.Fee)
            .Int("vPayment_ID", a.Payment)
            .Exec();
        main.UpdateTheBalanceDueOnFee(a.Fee);
      }
    }
    cxProgressBar1->StepBy(1);
    if (Application != nullptr) Application->ProcessMessages();
  }
  cxProgressBar1->SetPosition(0);
}

void TFormDatabaseUtilitiesDlg::RecalculateUnappliedPaymentAmounts() {
  TMainWindowRoutines& main = RowChecksMain();
  TDatabaseUtilitiesState& state = DatabaseUtilitiesState();
  TCursorGuard hourglass;
  const bool current = cxRadioButtonCurrentClubYear->Checked();
  const std::string text = std::string("Recalculating the Unapplied Payment Amount for all Payments in ") +
                           (current ? "the current club year..." : "all club years...");
  SetStatus(text);
  AddLogLine(" - " + text);
  const std::vector<int32_t> payments = IDsOf("Payment", "Payment_ID", current);
  state.CancelRequested = false;
  StartTableProgress(payments.size());
  for (int32_t id : payments) {
    main.UpdateTheUnappliedPaymentAmountOnPayment(id);
    cxProgressBar1->StepBy(1);
    if (CancelConfirmed("Do you want to cancel the recalculation of any Unapplied Payment Amounts?")) {
      AddLogLine("Recalculation of Unapplied Payment Amounts was cancelled.");
      break;
    }
  }
  cxProgressBar1->SetPosition(0);
}

void TFormDatabaseUtilitiesDlg::RecalculateFeeBalances() {
  TMainWindowRoutines& main = RowChecksMain();
  TDatabaseUtilitiesState& state = DatabaseUtilitiesState();
  TCursorGuard hourglass;
  const bool current = cxRadioButtonCurrentClubYear->Checked();
  const std::string text = std::string("Recalculating the Balance Due on all Fees in ") +
                           (current ? "the current club year..." : "all club years...");
  SetStatus(text);
  AddLogLine(" - " + text);
  const std::vector<int32_t> fees = IDsOf("Fee", "Fee_ID", current);
  state.CancelRequested = false;
  StartTableProgress(fees.size());
  for (int32_t id : fees) {
    main.UpdateTheBalanceDueOnFee(id);
    cxProgressBar1->StepBy(1);
    if (CancelConfirmed("Do you want to cancel the recalculation of Fee Balances?")) {
      AddLogLine("Recalculation of Fee Balances was cancelled.");
      break;
    }
  }
  cxProgressBar1->SetPosition(0);
}

}  // namespace ks
