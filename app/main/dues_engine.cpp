/*
 * Works out what a member owes in club dues and keeps fees, payments, applications and attendance
 * rows in step. Ticking a date as paid leads to a payment, the year's dues fee if there is none,
 * and an application joining the two; clearing the tick takes these back or releases one date's
 * share of a prepayment. A prepayment is spread over unpaid dates, oldest first. The work runs on
 * shared tables of the data module, whose cursors other code also moves, so rows are located again
 * before they are changed. Deletions are journaled first, and fee and payment totals are
 * recomputed after the applications change.
 */
#include "app/main/dues_engine.h"

#include <memory>

#include "app/foundation/dm0.h"
#include "app/foundation/dm1.h"
#include "app/foundation/error_log.h"
#include "app/foundation/form_manager.h"
#include "app/foundation/general_helpers.h"
#include "app/foundation/ravir_query.h"
#include "app/foundation/session_state.h"
#include "app/foundation/shared_routines_clubs.h"
#include "app/foundation/shared_routines_members.h"
#include "app/foundation/shared_tables.h"
#include "app/main/calendar_values.h"
#include "app/main/club_calendar_routines.h"
#include "app/main/main_routines.h"
#include "engine/access/query.h"
#include "engine/access/table.h"
#include "platform/runtime/sysutils.h"
#include "platform/ui/dialogs.h"

namespace ks {

namespace {

const Currency kOneUnit = Currency::FromInt(1);
// Currency counts ten-thousandths, so 5000 is 0.50.
const Currency kHalfUnit = Currency::FromScaled(5000);

// The statement passed in must use both parameters, vClub_Name and vClub_Year.
Currency ClubAmount(const char* aSql, const std::string& aClub_Name, const std::string& aClub_Year) {
  TRavirQuery q(aSql);
  q.Str("vClub_Name", aClub_Name).Str("vClub_Year", aClub_Year);
  return q.MoneyScalar();
}

// The member's dues fee of the year: its ID (0 when none), amount and
// balance (both 0 when none).
int32_t DuesFeeOf(int32_t aPerson_ID, const std::string& aClub_Year, Currency* aAmount = nullptr,
                  Currency* aBalance = nullptr) {
  // With no fee the function returns before writing to the outputs, so callers must pass amounts
  // that already start at zero, as UpdatePrepaidDues does. If several fees match, the first row
  // counts.
  TRavirQuery q(
      "select Fee_ID, Amount, Balance_Due from Fee "
      "where Person_ID = :vPerson_ID and For_Dues = True and Club_Year = :vClub_Year");
  q.Int("vPerson_ID", aPerson_ID).Str("vClub_Year", aClub_Year);
  ksdb::TKSDBQuery& r = q.Open();
  if (r.Eof()) return 0;
  if (aAmount != nullptr) *aAmount = r.FieldByName("Amount")->AsCurrency();
  if (aBalance != nullptr) *aBalance = r.FieldByName("Balance_Due")->AsCurrency();
  return r.FieldByName("Fee_ID")->AsInteger();
}

// Moves to the first row on each call because the shared cursor may stand elsewhere. The table can
// be empty, so callers test that before reading a field.
ksdb::TKSDBTable& OptionRow() {
  ksdb::TKSDBTable& option = OpenShared(DM1()->tblOption);
  option.First();
  return option;
}

// A missing option row reads as false here and as 0 in OptionNumber, so without options nothing is
// pro-rated and fees fall due at once.
bool OptionFlag(const char* aName) {
  ksdb::TKSDBTable& option = OptionRow();
  return !option.IsEmpty() && option.FieldByName(aName)->AsBoolean();
}

int32_t OptionNumber(const char* aName) {
  ksdb::TKSDBTable& option = OptionRow();
  return option.IsEmpty() ? 0 : option.FieldByName(aName)->AsInteger();
}

// Null becomes 0, which the callers read as "no payment".
int32_t IntOrZero(TDataSet& aRow, const char* aName) {
  TField* f = aRow.FieldByName(aName);
  return f->IsNull() ? 0 : f->AsInteger();
}

// Clears RunningCreateOrEditDuesPaymentProc however the routine ends.
class TRunningFlag {
 public:
  // The flag is held by reference and set to false at the end, not restored to its former value,
  // so a nested guard on the same flag would clear it too early. Copying is disabled for the same
  // reason: the copy's destructor would clear it.
  explicit TRunningFlag(bool& aFlag) : FFlag(aFlag) { FFlag = true; }
  ~TRunningFlag() { FFlag = false; }
  TRunningFlag(const TRunningFlag&) = delete;
  TRunningFlag& operator=(const TRunningFlag&) = delete;

 private:
  bool& FFlag;
};

}  // namespace

namespace dues {

// Takes the share per date, multiplies by the dates left and rounds to one decimal. For 36.00 a
// year, 30 dates and 11 left: 1.20 x 11 = 13.20. With half units, 13.20 / 0.50 = 26.4 becomes 26,
// giving 13.00. Without dates the full amount is returned, which also avoids dividing by zero.
Currency ProRated(Currency aAnnual, int32_t aDates, int32_t aRemaining, bool aToHalfUnits) {
  if (aDates <= 0) return aAnnual;
  Currency p = ((aAnnual / aDates) * aRemaining).RoundTo(1);
  if (aToHalfUnits) p = kHalfUnit * (p / kHalfUnit).RoundToWhole();
  return p;
}

}  // namespace dues

Currency TDuesEngine::GetWeeklyDuesAmt(const std::string& aClub_Name, const std::string& aClub_Year) {
  return ClubAmount(
      "select Dues_Amt from gen_club_Name where club_name = :vClub_Name and club_year = :vClub_Year ", aClub_Name,
      aClub_Year);
}

Currency TDuesEngine::GetAnnualDuesAmt(const std::string& aClub_Name, const std::string& aClub_Year) {
  return ClubAmount(
      "select Dues_Amt_Annual from gen_club_Name where club_name = :vClub_Name and club_year = :vClub_Year ",
      aClub_Name, aClub_Year);
}

// The club and the year make no difference to the answer.
std::string TDuesEngine::GetDefaultDuesMode(const std::string&, const std::string&) { return "Annual"; }

// Looks at the current club year only; a balance left from an earlier year is not included.
Currency TDuesEngine::GetPersonBalanceForDues(int32_t aPerson_ID) {
  TRavirQuery q(
      "select Balance_Due from Fee "
      "where Person_ID = :vPerson_ID and For_Dues = True and Club_Year = :vClub_Year");
  q.Int("vPerson_ID", aPerson_ID).Str("vClub_Year", CurrentClubYear());
  return q.MoneyScalar();
}

// aProRated tells the caller whether to add the note to the fee; it stays false on every path that
// returns the full annual amount.
Currency TDuesEngine::DuesFeeAmount(const std::string& aClub_Name, bool aToHalfUnits, bool& aProRated) {
  const Currency annual = GetAnnualDuesAmt(aClub_Name, CurrentClubYear());
  aProRated = false;
  // The full amount still applies in the named week itself: with 10 in the option, week 10 pays in
  // full and pro-rating begins in week 11.
  if (!OptionFlag("ProRateAnnualDues") || OptionNumber("ProRateAnnualDues_AfterWeek") >= CurrentWeekNumber())
    return annual;
  const int32_t dates = TClubCalendarRoutines::GetNumberOfSessionsByClubYearForClub(CurrentClubYear(), aClub_Name);
  // ProRated would also return the full amount here, but testing first allows the log line and
  // keeps aProRated false.
  if (dates <= 0) {
    WriteErrorLog("FormMain.CreateFeeForAnnualDues: the club " + aClub_Name + " has no club dates in the " +
                  CurrentClubYear() + " club year, therefore the annual dues were not pro-rated.");
    return annual;
  }
  const int32_t remaining =
      TClubCalendarRoutines::GetNumberOfSessionsRemainingInClubYearForClub(CurrentClubYear(), aClub_Name);
  aProRated = true;
  return dues::ProRated(annual, dates, remaining, aToHalfUnits);
}

// Returns the new fee's ID, or 0 when the member already has a dues fee for the year. A caller
// that needs the existing ID must look it up first, as CreateOrEditDuesPayment does.
int32_t TDuesEngine::CreateFeeForAnnualDues(int32_t aHousehold_ID, int32_t aPerson_ID, const std::string& aClub_Name,
                                            const std::string&) {
  const std::string& year = CurrentClubYear();
  // For the year "2024-2025" the pieces are "24" and "25", giving "Fee2425". The length test
  // guarantees that both digits at position 7 exist; a shorter year, or another meeting interval,
  // uses the year itself as item number.
  const std::string item =
      Current_Meeting_Interval == 7 && year.size() >= 9 ? "Fee" + year.substr(2, 2) + year.substr(7, 2) : year;
  ksdb::TKSDBQuery* items = DM1()->qryInventoryFee;
  // Reopened so that the lookup sees the current inventory items. An item that is not found leaves
  // the expense category blank and does not stop the fee.
  items->Close();
  items->Open();
  const std::string expense = items->Locate("Item_Number", Variant(item), {})
                                  ? items->FieldByName("Expense_Category")->AsString()
                                  : std::string();
  if (DuesFeeOf(aPerson_ID, year) != 0) return 0;
  bool proRated = false;
  const Currency amount = DuesFeeAmount(aClub_Name, true, proRated);
  ksdb::TKSDBTable& fees = OpenShared(DM1()->tblFee);
  fees.Append();
  fees.FieldByName("Person_ID")->SetAsInteger(aPerson_ID);
  fees.FieldByName("Household_ID")->SetAsInteger(aHousehold_ID);
  fees.FieldByName("For_Dues")->SetAsBoolean(true);
  fees.FieldByName("Item_Number")->SetAsString(item);
  fees.FieldByName("Fee_Description")->SetAsString("Dues for the " + year + " Club Year");
  fees.FieldByName("Due_Date")->SetAsDateTime(UiNow() + OptionNumber("Bal_Due_Days"));
  fees.FieldByName("Fee_Category")->SetAsString("Dues");
  fees.FieldByName("Expense_Category")->SetAsString(expense);
  fees.FieldByName("AdjustInventory")->SetAsBoolean(false);
  fees.FieldByName("Item_Received")->SetAsString("Yes");
  fees.FieldByName("Date_Received")->SetAsDateTime(CurrentClubDate());
  fees.FieldByName("Club_Year")->SetAsString(year);
  fees.FieldByName("Amount")->SetAsCurrency(amount);
  // Nothing has been applied yet, so the balance starts equal to the amount.
  fees.FieldByName("Balance_Due")->SetAsCurrency(amount);
  if (proRated) fees.FieldByName("Note")->SetAsString("Amount was pro-rated");
  StampCreatedAndModified(&fees);
  fees.Post();
  return fees.LastAutoIncValue();
}

// Fills in the amount for the member's primary club and leaves posting to the caller. It asks for
// no half units, so the example in ProRated would stay at 13.20.
void TDuesEngine::CalculateAnnualDuesAmount(TDataSet* aTable) {
  const int32_t person = aTable->FieldByName("Person_ID")->AsInteger();
  bool proRated = false;
  const Currency amount = DuesFeeAmount(RoutinesOf(*this).GetPrimaryClubNameForMember(person), false, proRated);
  // Fields can be set only in an edit or insert state; a row already in one keeps its pending
  // changes.
  if (aTable->State() != dsEdit && aTable->State() != dsInsert) aTable->Edit();
  aTable->FieldByName("Amount")->SetAsCurrency(amount);
  if (proRated) aTable->FieldByName("Note")->SetAsString("Amount was pro-rated");
}

// aDataSet stands on an attendance row whose Dues_Pd already holds the new value, while
// aStartingDuesPdValue is the value before the change. Three cases follow: ticked with nothing to
// pay, ticked with an amount, and cleared.
void TDuesEngine::CreateOrEditDuesPayment(TDataSet* aDataSet, int32_t aStartingDuesPdValue) {
  TRunningFlag running(RunningCreateOrEditDuesPaymentProc);
  TMainWindowRoutines& main = RoutinesOf(*this);
  TDataSet& row = *aDataSet;
  const int32_t person = row.FieldByName("Person_ID")->AsInteger();
  const int32_t session = row.FieldByName("Session_ID")->AsInteger();
  const TDateTime date = row.FieldByName("Session_Date")->AsDateTime();
  const std::string club = row.FieldByName("Club_Name")->AsString();
  const std::string year = row.FieldByName("Club_Year")->AsString();
  const int32_t duesPd = row.FieldByName("Dues_Pd")->AsInteger();
  const int32_t household = GetHouseholdIDOfPerson(person);
  const Currency weekly = GetWeeklyDuesAmt(club, year);
  const int32_t checkoutKey = main.GetCheckoutKeyForPerson(person);
  // The old payment and amount are read now because the row is cleared before ReleasePrepaidDate
  // needs them.
  const int32_t paidBy = IntOrZero(row, "Payment_ID");
  const Currency paidAmount = row.FieldByName("Dues_Pd_Amt")->AsCurrency();
  if (row.State() != dsEdit && row.State() != dsInsert) row.Edit();
  // A tick without a typed amount means the club's weekly dues; a typed amount is kept.
  if (duesPd == 1 && row.FieldByName("Dues_Pd_Amt")->AsCurrency() == Currency())
    row.FieldByName("Dues_Pd_Amt")->SetAsCurrency(weekly);
  const Currency amount = row.FieldByName("Dues_Pd_Amt")->AsCurrency();
  // The branches below use these tables directly, without opening them, so they must be open and
  // current from here on.
  RefreshedShared(DM1()->tblPayment);
  RefreshedShared(DM1()->tblFee_Payment);
  RefreshedShared(DM1()->tblFee);

  if (duesPd == 1 && amount == Currency()) {
    // A club without weekly dues gives a tick with no amount typed nothing
    // to record: a payment of nothing would show the date paid while
    // nothing was paid.
    row.FieldByName("Dues_Pd")->SetAsInteger(0);
    row.FieldByName("Dues_Pd_Amt")->SetAsCurrency(Currency());
    row.FieldByName("Payment_ID")->Clear();
    row.Post();
    ShowInformationMessage("The " + club + " club has no weekly dues amount for the " + year +
                           " club year, therefore no dues payment was recorded for this date. Type the amount paid "
                           "in the Dues column to record it.");
  } else if (duesPd == 1) {
    // A payment belongs to a date through member and session. An existing one is reused so that
    // changing a date does not create a second payment; its own Amount is not altered here.
    TRavirQuery own("select Payment_ID from Payment where Person_ID = :vPerson_ID and Session_ID = :vSession_ID");
    own.Int("vPerson_ID", person).Int("vSession_ID", session);
    int32_t payment = own.IntScalar();
    if (payment == 0) {
      ksdb::TKSDBTable& payments = *DM1()->tblPayment;
      payments.Append();
      payments.FieldByName("Household_ID")->SetAsInteger(household);
      payments.FieldByName("Person_ID")->SetAsInteger(person);
      payments.FieldByName("Session_ID")->SetAsInteger(session);
      payments.FieldByName("Date_Received")->SetAsDateTime(date);
      payments.FieldByName("Club_Year")->SetAsString(year);
      payments.FieldByName("Type")->SetAsString("Cash");
      payments.FieldByName("Amount")->SetAsCurrency(amount);
      // Zero from the start, because the whole amount is applied to the dues fee further down.
      payments.FieldByName("Unapplied_Amt")->SetAsCurrency(Currency());
      payments.FieldByName("Payor")->SetAsString("");
      StampCreatedAndModified(&payments);
      payments.Post();
      payment = payments.LastAutoIncValue();
    }
    // The payment must be posted before this, since its generated ID exists only then.
    row.FieldByName("Payment_ID")->SetAsInteger(payment);
    row.Post();
    int32_t fee = DuesFeeOf(person, year);
    // No fee exists at this point, so the call creates one and does not return its "already there"
    // 0.
    if (fee == 0) fee = CreateFeeForAnnualDues(household, person, club, "Weekly");
    main.CreateOrEditFeePaymentRecord(fee, payment, person, session, amount, true);
    // A payment of this date that was already there may now be applied
    // beyond its amount's unapplied part.
    main.UpdateTheUnappliedPaymentAmountOnPayment(payment);
  } else {
    row.FieldByName("Dues_Pd_Amt")->SetAsCurrency(Currency());
    row.FieldByName("Payment_ID")->Clear();
    row.Post();
    // A date that was not paid before has nothing to take back; clearing the row is enough.
    if (aStartingDuesPdValue == 1) {
      // An application carrying this date's session means the date was paid on its own. If there
      // is none but the row named a payment, the date was covered by a prepayment.
      TRavirQuery applied(
          "select * from Fee_Payment where Session_ID = :vSession_ID "
          "and Person_ID = :vPerson_ID");
      applied.Int("vSession_ID", session).Int("vPerson_ID", person);
      ksdb::TKSDBQuery& a = applied.Open();
      if (!a.Eof()) {
        const int32_t fee = a.FieldByName("Fee_ID")->AsInteger();
        const int32_t payment = a.FieldByName("Payment_ID")->AsInteger();
        const Currency applicationAmount = a.FieldByName("Amount")->AsCurrency();
        // The values are copied out before the query closes, as both the journal text and the
        // deletions need them.
        a.Close();
        main.LogDeletedRecord("Fee_Payment", "Fee_ID;Payment_ID", IntToStr(fee) + ";" + IntToStr(payment),
                              "Amount: " + CurrToStr(applicationAmount) + "  Person_ID: " + IntToStr(person) +
                                  "  Session_ID: " + IntToStr(session),
                              person, household, checkoutKey);
        ksdb::TKSDBTable& applications = *DM1()->tblFee_Payment;
        if (applications.Locate("Fee_ID;Payment_ID", VarArrayOf({fee, payment}), {})) applications.Delete();
        ksdb::TKSDBTable& payments = *DM1()->tblPayment;
        // Falls back on the application's payment when no payment carries this member and session.
        int32_t ownPayment = payment;
        if (payments.Locate("Person_ID;Session_ID", VarArrayOf({person, session}), {})) {
          ownPayment = payments.FieldByName("Payment_ID")->AsInteger();
          // Journaled too: the check-in of a Secondary copy must not keep
          // in the Primary a payment the family no longer made.
          main.LogDeletedRecord("Payment", "Payment_ID", IntToStr(ownPayment),
                                "$" + CurrToStr(payments.FieldByName("Amount")->AsCurrency()) + " Cash Rcvd " +
                                    DateToStr(date),
                                person, household, checkoutKey);
          payments.Delete();
        }
        main.CreateOrEditFeePaymentRecord(fee, ownPayment, person, session, Currency(), true);
      } else if (paidBy != 0) {
        // UpdatePrepaidDues fills Dues_Pd_Amt only when the payment equals one week's dues, so a
        // prepaid date can hold zero; the weekly amount then says how much to release.
        a.Close();
        ReleasePrepaidDate(person, paidBy, year, paidAmount == Currency() ? weekly : paidAmount, household,
                           checkoutKey);
      }
    }
  }
  // The views are refreshed last, after all rows are posted, and the name of the data set decides
  // which extra ones follow.
  if (FormManager() != nullptr) {
    FormManager()->RefreshAList(3);
    if (aDataSet->Name() == "tblCheckIn") FormManager()->RefreshMemberAttendanceData();
    if (aDataSet->Name() == "tblPerson_Session") FormManager()->RefreshAList(11);
  }
}

// Gives back one date's share of a prepayment. With 30.00 applied and 2.00 for the date, the
// application drops to 28.00; with 2.00 applied, nothing would be left, so the row is journaled
// and deleted.
void TDuesEngine::ReleasePrepaidDate(int32_t aPerson_ID, int32_t aPayment_ID, const std::string& aClub_Year,
                                     Currency aAmount, int32_t aHousehold_ID, int32_t aCheckoutKey) {
  TMainWindowRoutines& main = RoutinesOf(*this);
  const int32_t fee = DuesFeeOf(aPerson_ID, aClub_Year);
  ksdb::TKSDBTable& applications = RefreshedShared(DM1()->tblFee_Payment);
  if (fee != 0 && applications.Locate("Fee_ID;Payment_ID", VarArrayOf({fee, aPayment_ID}), {})) {
    const Currency applied = applications.FieldByName("Amount")->AsCurrency();
    // Never more than was applied, so the application cannot go below zero.
    const Currency released = aAmount < applied ? aAmount : applied;
    if (applied - released <= Currency()) {
      main.LogDeletedRecord("Fee_Payment", "Fee_ID;Payment_ID", IntToStr(fee) + ";" + IntToStr(aPayment_ID),
                            "Amount: " + CurrToStr(applied) + "  Person_ID: " + IntToStr(aPerson_ID) +
                                "  Session_ID: " + IntToStr(applications.FieldByName("Session_ID")->AsInteger()),
                            aPerson_ID, aHousehold_ID, aCheckoutKey);
      applications.Delete();
    } else {
      applications.Edit();
      applications.FieldByName("Amount")->SetAsCurrency(applied - released);
      applications.FieldByName("Modified")->SetAsDateTime(UiNow());
      applications.FieldByName("Modified_By")->SetAsInteger(CurrentUserID());
      applications.Post();
    }
  }
  // Both totals are recomputed after the application has changed; the payment's even when no fee
  // or application was found.
  main.UpdateTheUnappliedPaymentAmountOnPayment(aPayment_ID);
  if (fee != 0) main.UpdateTheBalanceDueOnFee(fee);
}

// Marks as paid the dates that a payment covers, or clears its marks when the amount is zero or
// less. Without a club name there are no dates to choose, so nothing happens.
void TDuesEngine::UpdatePrepaidDues(int32_t aPerson_ID, int32_t aPayment_ID, const std::string& aClub_Year,
                                    const std::string& aClub_Name, Currency aPaymentAmount) {
  if (aClub_Name.empty()) return;
  TDateTime first = TClubCalendarRoutines::GetFirstAttendDateInClubYearForClub(aPerson_ID, aClub_Year, aClub_Name);
  // A date below 1 counts as "no attendance yet", and the club's first date of the year is used
  // instead.
  if (first < 1) first = TClubCalendarRoutines::GetFirstDateInClubYearForClub(aClub_Year, aClub_Name);
  ksdb::TKSDBTable& rows = RefreshedShared(DM1()->tblPerson_Session);
  RefreshedShared(DM1()->tblPayment);
  if (aPaymentAmount <= Currency()) {
    TRavirQuery clear(
        "update Person_Session set Dues_Pd = 0, Dues_Pd_Amt = 0, Payment_ID = null "
        "where Person_ID = :vPerson_ID and Payment_ID = :vPayment_ID");
    clear.Int("vPerson_ID", aPerson_ID).Int("vPayment_ID", aPayment_ID).Exec();
    // The update went straight to the database, so the shared table must be read again to show it.
    rows.Refresh();
    return;
  }
  // The fee the payment was applied to is the one of the payment's own
  // year: a payment on last year's dues says nothing of this year's fee.
  Currency due, balance;
  DuesFeeOf(aPerson_ID, aClub_Year, &due, &balance);
  balance = balance.RoundTo(2);
  // Without a fee amount, the club's annual dues serve in the comparisons below.
  if (due == Currency()) due = GetAnnualDuesAmt(aClub_Name, aClub_Year);
  const Currency weekly = GetWeeklyDuesAmt(aClub_Name, aClub_Year);
  int64_t k = 0;
  // A payment of the full dues, or a fee with nothing left to pay, covers every club date of the
  // year.
  if (due <= aPaymentAmount || balance == Currency()) {
    k = TClubCalendarRoutines::GetNumberOfSessionsByClubYearForClub(aClub_Year, aClub_Name);
  } else {
    // Otherwise the payment buys whole weeks: 10.00 at 2.00 a week gives 5 dates. Where the club
    // has no weekly amount the divisor is 1, giving 10 dates and no division by zero.
    k = (aPaymentAmount / (weekly <= Currency() ? kOneUnit : weekly)).RoundToWhole();
  }
  if (k < 1) return;
  // Outside the ledger one date fewer is marked: 5 becomes 4. A count of 1 becomes 0 and the loop
  // does not run.
  if (!DuesPaymentIsFromLedger) --k;
  const bool skipAbsent = OptionFlag("SkipDuesForPriorWeeksIfAbsent");
  // Dates already paid are left out, so an earlier payment keeps its marks, and the order makes
  // the oldest unpaid dates come first.
  TRavirQuery unpaid(
      "select * from Person_Session where Person_ID = :vPerson_ID and Club_Year = :vClub_Year and Club_Name = "
      ":vClub_Name and Session_Date >= :vFirstAttendDate and Dues_Pd <> 1  order by Session_Date ");
  unpaid.Int("vPerson_ID", aPerson_ID).Str("vClub_Year", aClub_Year).Str("vClub_Name", aClub_Name);
  unpaid.Date("vFirstAttendDate", first);
  ksdb::TKSDBQuery& u = unpaid.Open();
  for (; !u.Eof() && k > 0; u.Next()) {
    const TDateTime date = u.FieldByName("Session_Date")->AsDateTime();
    // A past date without attendance is passed over before k is reduced, so it uses up none of the
    // payment. A payment of exactly the full dues marks such dates as well.
    if (skipAbsent && date < CurrentClubDate() && u.FieldByName("Attend")->AsInteger() != 1 && aPaymentAmount != due)
      continue;
    --k;
    const int32_t session = u.FieldByName("Session_ID")->AsInteger();
    // The query only lists the dates; the change is made on the shared table. The session is
    // compared too, because the same member and date could lead to a row of another session.
    if (!rows.Locate("Person_ID;Session_Date", VarArrayOf({aPerson_ID, DateKey(date)}), {}) ||
        rows.FieldByName("Session_ID")->AsInteger() != session) {
      WriteErrorLog("FormMain.UpdatePrepaidDues was unable to locate a tblPerson_Session record.");
      ShowErrorMessage("The UpdatePrepaidDues procedure was unable to locate the expected Session record, (Person_ID=" +
                       IntToStr(aPerson_ID) + " Session_ID=" + IntToStr(session) +
                       ") therefore the prepaid dues may not appear accurately. " +
                       "Contact Tech Support if this happens again. For now, if you are entering " +
                       "payments, clear the last Dues payment entry and reapply it.");
      continue;
    }
    rows.Edit();
    rows.FieldByName("Dues_Pd")->SetAsInteger(1);
    // The amount is stored only for a payment of exactly one week. For a larger payment the row
    // names the payment alone, and ReleasePrepaidDate later counts the weekly amount.
    if (aPaymentAmount == weekly) rows.FieldByName("Dues_Pd_Amt")->SetAsCurrency(aPaymentAmount);
    rows.FieldByName("Payment_ID")->SetAsInteger(aPayment_ID);
    rows.FieldByName("Modified")->SetAsDateTime(UiNow());
    rows.FieldByName("Modified_By")->SetAsInteger(CurrentUserID());
    // Must come after Dues_Pd is set and before Post, so that the points are saved with the mark
    // they depend on.
    RoutinesOf(*this).CalculateCategoryPoints(&rows);
    rows.Post();
  }
}

// Uses its own table object, so the position and state of the shared payment table stay untouched.
// Returns the new payment's ID.
int32_t TDuesEngine::PostAnUnappliedPayment(int32_t aPerson_ID, Currency anAmount, TDateTime aDate_Received) {
  ksdb::TKSDBTable payments(nullptr);
  payments.SetDatabaseName(RavirDatabaseName);
  payments.SetTableName("Payment");
  payments.Open();
  std::string year = GetClubYearOfSessionDate(aDate_Received);
  // A date outside any known club year is booked to the current one.
  if (year.empty()) year = CurrentClubYear();
  payments.Append();
  payments.FieldByName("Person_ID")->SetAsInteger(aPerson_ID);
  payments.FieldByName("Household_ID")->SetAsInteger(GetHouseholdIDOfPerson(aPerson_ID));
  payments.FieldByName("Amount")->SetAsCurrency(anAmount);
  // Nothing is applied yet, so the whole amount is open.
  payments.FieldByName("Unapplied_Amt")->SetAsCurrency(anAmount);
  payments.FieldByName("Date_Received")->SetAsDateTime(aDate_Received);
  payments.FieldByName("Club_Year")->SetAsString(year);
  payments.FieldByName("Type")->SetAsString("Cash");
  payments.FieldByName("Reference")->SetAsString("");
  payments.FieldByName("Payor")->SetAsString(GetPersonMailingName(aPerson_ID));
  payments.FieldByName("Note")->SetAsString("from overpayment of Dues entered on Check-In");
  StampCreatedAndModified(&payments);
  payments.Post();
  const int32_t id = payments.LastAutoIncValue();
  payments.Close();
  return id;
}

// Moves every date of one payment to another and leaves the paid marks and amounts alone. The
// shared attendance table is not refreshed here.
void TDuesEngine::UpdatePersonSessionPaymentIDs(int32_t aPerson_ID, int32_t anOldPayment_ID, int32_t aNewPayment_ID) {
  TRavirQuery q(
      "update Person_Session set Payment_ID = :vNewPayment_ID "
      "where Person_ID = :vPerson_ID and Payment_ID = :vOldPayment_ID ");
  q.Int("vNewPayment_ID", aNewPayment_ID).Int("vPerson_ID", aPerson_ID).Int("vOldPayment_ID", anOldPayment_ID).Exec();
}

// The balance is total less paid, 60.00 - 25.00 = 35.00, computed from the two sums and not read
// from Balance_Due. The second argument has no effect.
std::string TDuesEngine::GetStringTextSummaryOfDues(int32_t aPerson_ID, const std::string&) {
  TMainWindowRoutines& main = RoutinesOf(*this);
  const Currency total = main.GetSumOfFeesForDuesForPerson(aPerson_ID);
  const Currency paid = main.GetSumOfPaymentsOnFeesForDuesForPerson(aPerson_ID);
  return "Dues: Total " + MoneyText(total) + "   Paid " + MoneyText(paid) + "   Balance " + MoneyText(total - paid);
}

}  // namespace ks
