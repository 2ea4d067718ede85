/*
 * Applies payments to fees through Fee_Payment rows and derives the balances by summing those rows
 * again. CreateOrEditFeePaymentRecord is the central path: it posts the application, has the fee's
 * Balance_Due recomputed and, for dues, passes the amount on to UpdatePrepaidDues. Waiving a fee
 * goes down the same path with a payment made for the purpose. The tables are shared through DM1,
 * so methods locate their row before editing it and must not count on the cursor staying put
 * across calls. The sums run on queries kept as members and bound anew at each call.
 */
#include "app/main/fee_payments.h"

#include "app/foundation/dm1.h"
#include "app/foundation/error_log.h"
#include "app/foundation/ravir_query.h"
#include "app/foundation/session_state.h"
#include "app/foundation/shared_routines_inventory.h"
#include "app/foundation/shared_routines_members.h"
#include "app/foundation/shared_tables.h"
#include "app/main/club_calendar_routines.h"
#include "app/main/main_routines.h"
#include "engine/access/query.h"
#include "engine/access/table.h"
#include "platform/runtime/sysutils.h"
#include "platform/ui/dialogs.h"

namespace ks {

namespace {

// The row must already be in edit or insert state, and the caller posts it. The stamp thus goes
// out in the same Post as the change it describes.
void StampModified(TDataSet& aRow) {
  aRow.FieldByName("Modified")->SetAsDateTime(UiNow());
  aRow.FieldByName("Modified_By")->SetAsInteger(CurrentUserID());
}

}  // namespace

// The parameter names in these texts must match the names handed to Sum. The two texts with
// :vClub_Year also need its aClubYear argument. The household dues texts have no year condition
// and so span all club years, while the dues texts for a person cover one.
TFeePayments::TFeePayments()
    : FHouseholdFee("select Sum(Amount) as Total from Fee where Household_ID = :vHousehold_ID "),
      FHouseholdFeeForDues(
          "select Sum(Amount) as Total from Fee where Household_ID = :vHousehold_ID "
          "and Fee.For_Dues = True"),
      FFee("select Sum(Amount) as Total from Fee where Person_ID = :vPerson_ID "),
      FHouseholdPayment("select Sum(Amount) as Total From Payment where Household_ID = :vHousehold_ID "),
      FFee_Payment(
          "select Sum(Amount) as Total from Fee_Payment where Fee_ID in (select Fee_ID from Fee where Person_ID = "
          ":vPerson_ID)"),
      FFeeForDues(
          "select Sum(Amount) as Total from Fee where Person_ID = :vPerson_ID "
          "and Fee.For_Dues = True and Club_Year = :vClub_Year"),
      FHouseholdPaymentForDues(
          "select Sum(Amount) as Total From Fee_Payment, Fee where Fee_Payment.Fee_ID = Fee.Fee_ID "
          "and Fee.For_Dues = True and Fee.Household_ID = :vHousehold_ID "),
      FFee_PaymentForDues(
          "select Sum(Amount) as Total from Fee_Payment where Fee_ID in (select Fee_ID from Fee where Person_ID = "
          ":vPerson_ID and Fee.For_Dues = True and Club_Year = :vClub_Year)"),
      FUnappliedPayment("select Sum(Unapplied_Amt) as Total From Payment where Household_ID = :vHousehold_ID "),
      FSumOfPayment(
          "Select Sum(Amount) as SumOfPayments from Fee_Payment "
          "where Fee_ID = :vFee_ID "),
      FSumOfPaymentsOfPayment(
          "Select Sum(Amount) as SumOfPayments from Fee_Payment "
          "where Payment_ID = :vPayment_ID ") {}

TFeePayments::~TFeePayments() = default;

// Binds the one id, and the current club year if asked, then reads the single total. The query is
// closed before returning, so the next call starts from a closed query and sees rows posted in
// between.
Currency TFeePayments::Sum(TKeptQuery& aQuery, const char* aParam, int32_t aValue, bool aClubYear) {
  TRavirQuery& q = aQuery.Use();
  q.Int(aParam, aValue);
  if (aClubYear) q.Str("vClub_Year", CurrentClubYear());
  const Currency total = q.MoneyScalar();
  q.Query().Close();
  return total;
}

// anAmount is a change, not the new total: 40 already applied plus 10 gives 50, and -15 then gives
// 35. Only an amount of exactly 0 deletes the row; -40 on an application of 40 leaves a row of 0.
// The payment's Unapplied_Amt is not touched here, so a caller that changes what is applied has to
// see to it, for instance with UpdateTheUnappliedPaymentAmountOnPayment.
void TFeePayments::CreateOrEditFeePaymentRecord(int32_t aFee_ID, int32_t aPayment_ID, int32_t aPerson_ID,
                                                int32_t aSession_ID, Currency anAmount, bool For_Dues) {
  ksdb::TKSDBTable& applications = RefreshedShared(DM1()->tblFee_Payment);
  // Fee and payment together identify an application, so a second amount for the same pair is
  // added to the row found, which keeps its Person_ID and Session_ID.
  if (applications.Locate("Fee_ID;Payment_ID", VarArrayOf({aFee_ID, aPayment_ID}), {})) {
    if (anAmount != Currency()) {
      applications.Edit();
      applications.FieldByName("Amount")->SetAsCurrency(applications.FieldByName("Amount")->AsCurrency() + anAmount);
      StampModified(applications);
      applications.Post();
    } else {
      applications.Delete();
    }
  } else if (anAmount > Currency()) {
    applications.Append();
    applications.FieldByName("Fee_ID")->SetAsInteger(aFee_ID);
    applications.FieldByName("Payment_ID")->SetAsInteger(aPayment_ID);
    applications.FieldByName("Amount")->SetAsCurrency(anAmount);
    applications.FieldByName("Person_ID")->SetAsInteger(aPerson_ID);
    applications.FieldByName("Session_ID")->SetAsInteger(aSession_ID);
    StampCreatedAndModified(&applications);
    applications.Post();
  }
  ksdb::TKSDBTable& fees = RefreshedShared(DM1()->tblFee);
  // Must follow the Post or Delete above, because the balance is summed from the stored
  // applications.
  UpdateTheBalanceDueOnFee(aFee_ID);
  if (!For_Dues || !fees.Locate("Fee_ID", Variant(aFee_ID), {})) return;
  const std::string year = fees.FieldByName("Club_Year")->AsString();
  // The club of the member's session on the current club date comes first; the primary club stands
  // in when there is none.
  std::string club = TClubCalendarRoutines::GetClubNameFromPersonSession(aPerson_ID, CurrentClubDate());
  if (club.empty()) club = RoutinesOf(*this).GetPrimaryClubNameForMember(aPerson_ID);
  // Passes on the change just made, not the application's new total, so dates paid by earlier
  // amounts are not counted again.
  RoutinesOf(*this).UpdatePrepaidDues(aPerson_ID, aPayment_ID, year, club, anAmount);
}

// Recomputed from the rows rather than adjusted, so calling it twice does no harm. A fee of 120
// with applications of 50 and 30 gets 40; more applied than charged gives a negative balance. An
// unknown fee is left without a message.
void TFeePayments::UpdateTheBalanceDueOnFee(int32_t aFee_ID) {
  ksdb::TKSDBTable& fees = OpenShared(DM1()->tblFee);
  const Currency paid = GetSumOfPaymentsOnFee(aFee_ID);
  if (!fees.Locate("Fee_ID", Variant(aFee_ID), {})) return;
  fees.Edit();
  fees.FieldByName("Balance_Due")->SetAsCurrency(fees.FieldByName("Amount")->AsCurrency() - paid);
  StampModified(fees);
  fees.Post();
}

// Works like the fee's balance but from the payment's side: a payment of 100 with 60 applied keeps
// 40 unapplied. Call it after the applications are posted.
void TFeePayments::UpdateTheUnappliedPaymentAmountOnPayment(int32_t aPayment_ID) {
  ksdb::TKSDBTable& payments = RefreshedShared(DM1()->tblPayment);
  const Currency applied = aPayment_ID == 0 ? Currency() : Sum(FSumOfPaymentsOfPayment, "vPayment_ID", aPayment_ID);
  if (!payments.Locate("Payment_ID", Variant(aPayment_ID), {})) return;
  payments.Edit();
  payments.FieldByName("Unapplied_Amt")->SetAsCurrency(payments.FieldByName("Amount")->AsCurrency() - applied);
  payments.Post();
}

// Sets the flag alone; no payment is made and Balance_Due stays as it is. WaiveTheBalanceOnFee is
// the one that settles the fee.
void TFeePayments::SetFeeWaivedValue(int32_t aFee_ID, bool IsWaived) {
  ksdb::TKSDBTable& fees = OpenShared(DM1()->tblFee);
  if (!fees.Locate("Fee_ID", Variant(aFee_ID), {})) return;
  fees.Edit();
  fees.FieldByName("Waived")->SetAsBoolean(IsWaived);
  StampModified(fees);
  fees.Post();
}

// Settles the fee with a payment of type "Waived" for what is still due, so the ordinary
// recomputation brings the balance to zero. For a fee of 120 with 45 paid, the payment and its
// application are 75, and 120 less 45 and 75 leaves 0.
void TFeePayments::WaiveTheBalanceOnFee(int32_t aFee_ID) {
  ksdb::TKSDBTable& option = OpenShared(DM1()->tblOption);
  option.First();
  ksdb::TKSDBTable& fees = OpenShared(DM1()->tblFee);
  if (!fees.Locate("Fee_ID", Variant(aFee_ID), {})) return;
  const int32_t person = fees.FieldByName("Person_ID")->AsInteger();
  // Taken before the application is recorded, since that step rewrites Balance_Due.
  const Currency balance = fees.FieldByName("Balance_Due")->AsCurrency();
  const bool forDues = fees.FieldByName("For_Dues")->AsBoolean();
  ksdb::TKSDBTable& payments = OpenShared(DM1()->tblPayment);
  payments.Append();
  payments.FieldByName("Household_ID")->SetAsInteger(fees.FieldByName("Household_ID")->AsInteger());
  payments.FieldByName("Amount")->SetAsCurrency(balance);
  // Zero from the start, because the whole amount is applied to the fee below and that call does
  // not recompute this column.
  payments.FieldByName("Unapplied_Amt")->SetAsCurrency(Currency());
  payments.FieldByName("Date_Received")->SetAsDateTime(CurrentClubDate());
  payments.FieldByName("Club_Year")->SetAsString(CurrentClubYear());
  payments.FieldByName("Type")->SetAsString("Waived");
  payments.FieldByName("Reference")->SetAsString("");
  payments.FieldByName("Payor")->SetAsString(option.IsEmpty() ? std::string()
                                                              : option.FieldByName("PayorNameForWaivedFees")->AsString());
  payments.FieldByName("Note")->SetAsString("");
  StampCreatedAndModified(&payments);
  payments.Post();
  // The new payment's key is read after its Post; the application below needs it.
  const int32_t paymentID = payments.LastAutoIncValue();
  // Finds the fee again so that Edit works on this row wherever the shared cursor now stands.
  fees.Locate("Fee_ID", Variant(aFee_ID), {});
  fees.Edit();
  fees.FieldByName("Waived")->SetAsBoolean(true);
  StampModified(fees);
  fees.Post();
  // The waiver pays for every date the fee covers, none of which a check
  // box marked first: the dates are spread as for a ledger payment,
  // whoever waives.
  TMainWindowRoutines& main = RoutinesOf(*this);
  const bool fromLedger = main.DuesPaymentIsFromLedger;
  // Puts the flag back when the function is left, by an exception too. It restores the earlier
  // value rather than false, so a caller that had already set the flag keeps it.
  struct TRestore {
    TMainWindowRoutines& Main;
    bool Value;
    ~TRestore() { Main.DuesPaymentIsFromLedger = Value; }
  } restore{main, fromLedger};
  main.DuesPaymentIsFromLedger = true;
  // Session 0, as the waiver belongs to no session row. The call must come while the flag is set,
  // because the spreading of dues happens inside it.
  CreateOrEditFeePaymentRecord(aFee_ID, paymentID, person, 0, balance, forDues);
}

// Only creates the fee; applying a payment to it is left to the caller, who must check for -1
// before using the result as a Fee_ID.
int32_t TFeePayments::CreateFeeForDonation(int32_t aHousehold_ID, Currency anAmount) {
  ksdb::TKSDBTable& fees = RefreshedShared(DM1()->tblFee);
  ksdb::TKSDBQuery* items = DM1()->qryInventoryFee;
  // Reopened so that the lookup sees the inventory as it is now. The check comes before Append, so
  // a missing item leaves no half-made fee row.
  items->Close();
  items->Open();
  if (!items->Locate("Item_Number", Variant(std::string("Donation")), {})) {
    ShowInformationMessage(
        "There is no Inventory record with an Item_Number value of \"Donation\", therefore the Fee record (which "
        "would have been used for tracking an unapplied payment amount as a donation) was not created.");
    return -1;
  }
  fees.Append();
  fees.FieldByName("Household_ID")->SetAsInteger(aHousehold_ID);
  // The column takes no NULL; 0 is the household-level value.
  fees.FieldByName("Person_ID")->SetAsInteger(0);
  fees.FieldByName("For_Dues")->SetAsBoolean(false);
  fees.FieldByName("Item_Number")->SetAsString("Donation");
  fees.FieldByName("Fee_Description")->SetAsString(GetInventoryDescription("Donation"));
  fees.FieldByName("Fee_Category")->SetAsString(items->FieldByName("Fee_Category")->AsString());
  fees.FieldByName("Expense_Category")->SetAsString(items->FieldByName("Expense_Category")->AsString());
  fees.FieldByName("AdjustInventory")->SetAsBoolean(false);
  fees.FieldByName("Item_Received")->SetAsString("Yes");
  fees.FieldByName("Date_Received")->SetAsDateTime(CurrentClubDate());
  fees.FieldByName("Club_Year")->SetAsString(CurrentClubYear());
  fees.FieldByName("Amount")->SetAsCurrency(anAmount);
  // Nothing is applied yet, so the full amount is due until an application is recorded.
  fees.FieldByName("Balance_Due")->SetAsCurrency(anAmount);
  StampCreatedAndModified(&fees);
  fees.Post();
  return fees.LastAutoIncValue();
}

// Reads the balance from a freshly run query instead of the shared fee table, whose cursor stays
// where it is. A result of 0 can mean a settled fee as well as an unknown one.
Currency TFeePayments::GetBalanceDueOnFee(int32_t aFee_ID) {
  ksdb::TKSDBQuery* balances = DM1()->qryFeeBalance;
  balances->Close();
  balances->Open();
  if (!balances->Locate("Fee_ID", Variant(aFee_ID), {})) {
    WriteErrorLog("FormMain.GetBalanceDueOnFee could not locate Fee_ID = " + IntToStr(aFee_ID));
    ShowErrorMessage("FormMain.GetBalanceDueOnFee could not locate Fee_ID " + IntToStr(aFee_ID));
    return Currency();
  }
  return balances->FieldByName("Balance_Due")->AsCurrency();
}

Currency TFeePayments::GetSumOfPaymentsOnFee(int32_t aFee_ID) {
  return aFee_ID == 0 ? Currency() : Sum(FSumOfPayment, "vFee_ID", aFee_ID);
}
Currency TFeePayments::GetSumOfFeesInHousehold(int32_t aHousehold_ID) {
  return Sum(FHouseholdFee, "vHousehold_ID", aHousehold_ID);
}
Currency TFeePayments::GetSumOfFeesForDuesInHousehold(int32_t aHousehold_ID) {
  return Sum(FHouseholdFeeForDues, "vHousehold_ID", aHousehold_ID);
}
Currency TFeePayments::GetSumOfFeesForPerson(int32_t aPerson_ID) { return Sum(FFee, "vPerson_ID", aPerson_ID); }
Currency TFeePayments::GetSumOfPaymentsInHousehold(int32_t aHousehold_ID) {
  return Sum(FHouseholdPayment, "vHousehold_ID", aHousehold_ID);
}
// Adds up applications to the person's fees, not payments: a payment of 100 with 60 applied to
// them counts as 60.
Currency TFeePayments::GetSumOfPaymentsOnFeesForPerson(int32_t aPerson_ID) {
  return Sum(FFee_Payment, "vPerson_ID", aPerson_ID);
}
// Current club year only, as is its counterpart for payments, so the two can be subtracted from
// each other.
Currency TFeePayments::GetSumOfFeesForDuesForPerson(int32_t aPerson_ID) {
  return Sum(FFeeForDues, "vPerson_ID", aPerson_ID, true);
}
Currency TFeePayments::GetSumOfPaymentsForDuesInHousehold(int32_t aHousehold_ID) {
  return Sum(FHouseholdPaymentForDues, "vHousehold_ID", aHousehold_ID);
}
Currency TFeePayments::GetSumOfPaymentsOnFeesForDuesForPerson(int32_t aPerson_ID) {
  return Sum(FFee_PaymentForDues, "vPerson_ID", aPerson_ID, true);
}
Currency TFeePayments::GetSumOfUnappliedPaymentsInHousehold(int32_t aHousehold_ID) {
  return Sum(FUnappliedPayment, "vHousehold_ID", aHousehold_ID);
}

// Payments count in full, applied or not: fees of 200 against payments of 250 give -50, a credit.
Currency TFeePayments::GetHouseholdBalance(int32_t aHousehold_ID) {
  return (GetSumOfFeesInHousehold(aHousehold_ID) - GetSumOfPaymentsInHousehold(aHousehold_ID)).RoundTo(2);
}

// With dues of 200 and a payment of 150 of which 100 is applied to dues, the result is 100; the
// other 50 does not lower it.
Currency TFeePayments::GetHouseholdBalanceForDues(int32_t aHousehold_ID) {
  return GetSumOfFeesForDuesInHousehold(aHousehold_ID) - GetSumOfPaymentsForDuesInHousehold(aHousehold_ID);
}

// Empty when the join finds no person, as for an unknown fee, or when the name is NULL.
std::string TFeePayments::GetPersonPreferredNameFromFeeID(int32_t aFee_ID) {
  TRavirQuery q(
      "select P.Preferred_Name from Person P, Fee F "
      "where P.Person_ID = F.Person_ID and F.Fee_ID = :vFee_ID");
  q.Int("vFee_ID", aFee_ID);
  const Variant v = q.Scalar();
  return v.IsClear() ? std::string() : v.AsString();
}

// Fetches just the person's id and leaves the composing of the name to GetPersonPreferredFullName;
// an id of 0 is taken as no person found.
std::string TFeePayments::GetPersonPreferredandLastNameFromFeeID(int32_t aFee_ID) {
  TRavirQuery q(
      "select P.Person_ID from Person P, Fee F "
      "where P.Person_ID = F.Person_ID and F.Fee_ID = :vFee_ID");
  q.Int("vFee_ID", aFee_ID);
  const int32_t person = q.IntScalar();
  return person == 0 ? std::string() : GetPersonPreferredFullName(person);
}

}  // namespace ks
