// The check-in's household ledger and club dates: the fees, payments and
// applications the Secondary changed after the check-out come into the
// Primary (rows made in the copy under new IDs, rows on both sides by the
// newer one), every fee and payment touched gets its balance recomputed
// from its applications, and the club dates whose marks the copy changed
// are flagged for a recount.
#include <map>
#include <set>
#include <tuple>
#include <utility>
#include <vector>

#include "app/foundation/general_helpers.h"
#include "app/foundation/ravir_query.h"
#include "app/foundation/session_state.h"
#include "app/foundation/shared_routines_inventory.h"
#include "app/foundation/shared_routines_members.h"
#include "app/main/main_routines.h"
#include "app/maintenance/checkin_rules.h"
#include "app/maintenance/checkin_steps.h"
#include "app/maintenance/data_merge_dialog.h"
#include "engine/access/query.h"
#include "engine/access/table.h"
#include "platform/runtime/sysutils.h"
#include "platform/ui/application.h"

namespace ks {

namespace {

// The Primary's table aName, opened for writing.
std::unique_ptr<ksdb::TKSDBTable> PrimaryTable(const std::string& aName) {
  auto t = std::make_unique<ksdb::TKSDBTable>(nullptr);
  t->SetDatabaseName(RavirDatabaseName);
  t->SetTableName(aName);
  t->Open();
  return t;
}

// The Secondary's rows of aTable changed after the check-out.
std::unique_ptr<ksdb::TKSDBQuery> ChangedSince(const std::string& aTable, TDateTime aCheckedOut,
                                               const std::string& anOrder = {}) {
  auto q = CheckinImportQuery("select * from " + aTable + " where Modified > :vCheckedOut" + anOrder);
  q->ParamByName("vCheckedOut")->SetAsDateTime(aCheckedOut);
  q->Open();
  return q;
}

template <class TBar>
void StartProgress(TBar* aBar, int aMax) {
  aBar->SetMin(0);
  aBar->SetMax(aMax < 1 ? 1 : aMax);
  aBar->SetPosition(0);
}

}  // namespace

void TFormDataMergeDlg::SyncFeesAndPayments() {
  AddLogLine(" ");
  AddLogLine("Now synchronizing Fee and Payment information from the Secondary database...");
  SetMessage("Now synchronizing Fee and Payment information from the Secondary database...");
  SyncFeeRecords();
  AddLogLine(" - Fees have been processed, now processing Payments...");
  SetMessage("Now processing Payments...");
  SyncPaymentRecords();
  AddLogLine(" - Payments have been processed, now processing Fee_Payments...");
  SetMessage("Now processing Fee_Payments...");
  SyncFeePaymentRecords();
  RecomputeTouchedLedgerBalances();
  AddLogLine(" - Fee_Payments have been processed");
  AddLogLine("Done.");
}

void TFormDataMergeDlg::RecomputeTouchedLedgerBalances() {
  TMainWindowRoutines* main = FormMain();
  if (main == nullptr) return;
  for (int32_t fee : FCheckinTouchedFees) main->UpdateTheBalanceDueOnFee(fee);
  for (int32_t payment : FCheckinTouchedPayments) main->UpdateTheUnappliedPaymentAmountOnPayment(payment);
  FCheckinTouchedFees.clear();
  FCheckinTouchedPayments.clear();
}

void TFormDataMergeDlg::SyncFeeRecords() {
  auto rows = ChangedSince("Fee", FCheckoutTimestamp);
  StartProgress(cxProgressBar1, rows->RecordCount());
  auto fees = PrimaryTable("Fee");
  const bool details = ShowDetailsInLog();
  for (; !rows->Eof(); rows->Next()) {
    const int32_t fee = rows->FieldByName("Fee_ID")->AsInteger();
    const int32_t oldHousehold = CheckinIntOf(*rows, "Household_ID");
    const int32_t oldPerson = CheckinIntOf(*rows, "Person_ID");
    const int32_t newHousehold = GetNewHouseholdID(oldHousehold);
    const int32_t household = newHousehold >= 1 ? newHousehold : oldHousehold;
    // A household fee (0) or a deleted member's (-2) is never translated.
    const int32_t newPerson = oldPerson > 0 ? GetNewPersonID(oldPerson) : -1;
    const int32_t person = newPerson >= 1 ? newPerson : oldPerson;
    const std::string description = rows->FieldByName("Fee_Description")->AsString();
    const auto place = [&] {
      fees->FieldByName("Household_ID")->SetAsInteger(household);
      fees->FieldByName("Person_ID")->SetAsInteger(person);
    };
    const auto append = [&] {
      if (details) AddLogLine("   " + GetPersonPreferredFullName(person) + "'s " + description + " Fee record was added");
      fees->Append();
      CopyRowByPosition(*rows, *fees);
      place();
      fees->Post();
      const int32_t added = fees->LastAutoIncValue();
      AddIdMapEntry(TCheckinIdMap::Fee, fee, added);
      FCheckinTouchedFees.insert(added);
    };
    if (fee > FFeeMark) {
      append();
    } else if (fees->Locate("Fee_ID;Household_ID", VarArrayOf({fee, oldHousehold}), {})) {
      if (SecondaryIsNewer(*rows, *fees)) {
        if (details)
          AddLogLine("   " + GetPersonPreferredFullName(oldPerson) + "'s " +
                     fees->FieldByName("Fee_Description")->AsString() + " Fee record was modified");
        fees->Edit();
        CopyDifferingColumns(*rows, *fees, {}, [&](const TField& aPrimary, const TField& aSecondary) {
          if (details && !IsUnloggedColumn(aPrimary.FieldName()))
            AddLogLine("   - " + ChangedFromText(aPrimary.FieldName(), CheckinValueText(aPrimary),
                                                 CheckinValueText(aSecondary)));
        });
        place();
        fees->Post();
        FCheckinTouchedFees.insert(fee);
      }
    } else {
      append();
    }
    cxProgressBar1->SetPosition(cxProgressBar1->Position() + 1);
    CheckinLetMessagesThrough();
  }
  cxProgressBar1->SetPosition(0);
}

void TFormDataMergeDlg::SyncPaymentRecords() {
  auto rows = ChangedSince("Payment", FCheckoutTimestamp);
  StartProgress(cxProgressBar1, rows->RecordCount());
  auto payments = PrimaryTable("Payment");
  const bool details = ShowDetailsInLog();
  const auto line = [&](TDataSet& aRow, int32_t aHousehold, const char* anEnd) {
    return "     " + GetHouseholdFilingName(aHousehold) + "'s " +
           DateToStr(aRow.FieldByName("Date_Received")->AsDateTime()) + " " +
           MoneyText(aRow.FieldByName("Amount")->AsCurrency()) + " " + aRow.FieldByName("Type")->AsString() + anEnd;
  };
  for (; !rows->Eof(); rows->Next()) {
    const int32_t payment = rows->FieldByName("Payment_ID")->AsInteger();
    const int32_t oldHousehold = CheckinIntOf(*rows, "Household_ID");
    const int32_t newHousehold = GetNewHouseholdID(oldHousehold);
    const int32_t household = newHousehold >= 1 ? newHousehold : oldHousehold;
    const auto append = [&] {
      payments->Append();
      CopyRowByPosition(*rows, *payments);
      payments->FieldByName("Household_ID")->SetAsInteger(household);
      payments->Post();
      const int32_t added = payments->LastAutoIncValue();
      AddIdMapEntry(TCheckinIdMap::Payment, payment, added);
      FCheckinTouchedPayments.insert(added);
      if (details) AddLogLine(line(*rows, household, " Payment record was added"));
    };
    if (payment > FPaymentMark) {
      append();
    } else if (payments->Locate("Payment_ID;Household_ID", VarArrayOf({payment, household}), {})) {
      if (SecondaryIsNewer(*rows, *payments)) {
        if (details) AddLogLine(line(*payments, household, " Payment record was modified"));
        payments->Edit();
        CopyDifferingColumns(*rows, *payments, {}, [&](const TField& aPrimary, const TField& aSecondary) {
          if (details)
            AddLogLine("     - " + ChangedFromText(aPrimary.FieldName(), CheckinValueText(aPrimary),
                                                   CheckinValueText(aSecondary)));
        });
        payments->FieldByName("Household_ID")->SetAsInteger(household);
        payments->Post();
        FCheckinTouchedPayments.insert(payment);
      }
    } else {
      append();
    }
    cxProgressBar1->SetPosition(cxProgressBar1->Position() + 1);
    CheckinLetMessagesThrough();
  }
  cxProgressBar1->SetPosition(0);
}

void TFormDataMergeDlg::SyncFeePaymentRecords() {
  auto rows = ChangedSince("Fee_Payment", FCheckoutTimestamp);
  StartProgress(cxProgressBar1, rows->RecordCount());
  auto applications = PrimaryTable("Fee_Payment");
  const bool details = ShowDetailsInLog();
  TMainWindowRoutines* main = FormMain();
  // The session rows to move from a payment's old ID to its new one, by
  // member: gathered here, written once at the end.
  std::set<std::tuple<int32_t, int32_t, int32_t>> moves;
  for (; !rows->Eof(); rows->Next()) {
    const int32_t oldFee = rows->FieldByName("Fee_ID")->AsInteger();
    const int32_t oldPayment = rows->FieldByName("Payment_ID")->AsInteger();
    const int32_t oldPerson = CheckinIntOf(*rows, "Person_ID");
    const int32_t newFee = GetNewFeeID(oldFee);
    const int32_t newPayment = GetNewPaymentID(oldPayment);
    const int32_t newPerson = oldPerson > 0 ? GetNewPersonID(oldPerson) : -1;
    const int32_t fee = newFee >= 1 ? newFee : oldFee;
    const int32_t payment = newPayment >= 1 ? newPayment : oldPayment;
    const int32_t person = newPerson >= 1 ? newPerson : oldPerson;
    const std::string amount = MoneyText(rows->FieldByName("Amount")->AsCurrency());
    const bool madeInCopy = oldFee > FFeeMark || oldPayment > FPaymentMark;
    const auto name = [&] {
      if (main == nullptr) return std::string();
      return madeInCopy ? main->GetPersonPreferredNameFromFeeID(fee) : main->GetPersonPreferredandLastNameFromFeeID(fee);
    };
    const auto ids = [&](int32_t aPayment) {
      return " [IDs:" + std::to_string(oldFee) + " " + std::to_string(aPayment) + "]";
    };
    const auto append = [&] {
      applications->Append();
      CopyRowByPosition(*rows, *applications, {"Payment_ID"});
      applications->FieldByName("Fee_ID")->SetAsInteger(fee);
      applications->FieldByName("Payment_ID")->SetAsInteger(payment);
      applications->FieldByName("Person_ID")->SetAsInteger(person);
      applications->Post();
      if (details)
        AddLogLine("     " + amount + " was applied to " + name() + "'s " + GetFeeDescription(fee) + ids(oldPayment));
    };
    if (!madeInCopy && applications->Locate("Fee_ID;Payment_ID", VarArrayOf({fee, payment}), {})) {
      if (SecondaryIsNewer(*rows, *applications)) {
        if (details)
          AddLogLine("     " + amount + " payment toward " + name() + "'s " + GetFeeDescription(fee) + ids(oldPayment) +
                     " was modified");
        applications->Edit();
        CopyDifferingColumns(*rows, *applications, {"Payment_ID"},
                             [&](const TField& aPrimary, const TField& aSecondary) {
                               if (details)
                                 AddLogLine("     - " + ChangedFromText(aPrimary.FieldName(),
                                                                        CheckinValueText(aPrimary),
                                                                        CheckinValueText(aSecondary)));
                             });
        applications->Post();
      } else {
        cxProgressBar1->SetPosition(cxProgressBar1->Position() + 1);
        continue;
      }
    } else {
      append();
      if (madeInCopy && newPayment >= 1 && newPerson >= 1) moves.emplace(person, oldPayment, newPayment);
    }
    FCheckinTouchedFees.insert(fee);
    FCheckinTouchedPayments.insert(payment);
    cxProgressBar1->SetPosition(cxProgressBar1->Position() + 1);
    CheckinLetMessagesThrough();
  }
  MoveSessionRowsToNewPayments(moves);
  cxProgressBar1->SetPosition(0);
}

void TFormDataMergeDlg::MoveSessionRowsToNewPayments(const std::set<std::tuple<int32_t, int32_t, int32_t>>& aMoves) {
  // Each session row moves once, from the payment it named in the copy:
  // a new ID equal to another payment's old ID must not move it again.
  std::map<std::pair<int32_t, double>, int32_t> rows;
  for (const auto& [person, oldPayment, newPayment] : aMoves) {
    TRavirQuery q("select Session_Date from Person_Session where Person_ID = :vPerson_ID and Payment_ID = :vPayment_ID");
    ksdb::TKSDBQuery& r = q.Int("vPerson_ID", person).Int("vPayment_ID", oldPayment).Open();
    for (; !r.Eof(); r.Next()) rows.emplace(std::make_pair(person, r.FieldByName("Session_Date")->AsDateTime()), newPayment);
  }
  for (const auto& [row, payment] : rows) {
    TRavirQuery("update Person_Session set Payment_ID = :vPayment_ID where Person_ID = :vPerson_ID and "
                "Session_Date = :vSession_Date")
        .Int("vPayment_ID", payment)
        .Int("vPerson_ID", row.first)
        .Date("vSession_Date", row.second)
        .Exec();
  }
}

void TFormDataMergeDlg::SyncClubSessions() {
  auto rows = ChangedSince("Club_Session", FCheckoutTimestamp, " order by Club_Name, Session_Date");
  TMainWindowRoutines* main = FormMain();
  for (; !rows->Eof(); rows->Next()) {
    const std::string club = rows->FieldByName("Club_Name")->AsString();
    const TDateTime date = rows->FieldByName("Session_Date")->AsDateTime();
    AddLogLine("Now updating the Club_Session attendance and section values...");
    AddLogLine("  - " + club + "  " + DateToStr(date) + "  Week " +
               std::to_string(CheckinIntOf(*rows, "Week_Number")));
    if (main != nullptr) main->SetClubSessionNeedsToBeUpdatedFlag(date, club);
    CheckinLetMessagesThrough();
  }
  AddLogLine("Done.");
}

}  // namespace ks
