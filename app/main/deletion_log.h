// The deletion journal (Deletion_Log) and the deletions that write it: a
// member's awards, events, donations, leader service and training, phones
// and e-mail addresses, session rows, photos, contacts, guest visits and
// roles; fees, applications and payments; and the marking of a user
// account as deleted.  Every deleted row a Secondary copy journals is
// replayed against the Primary at check-in, so each journal row holds the
// row's key as whole numbers.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "app/main/main_window_state.h"
#include "platform/runtime/currency.h"

namespace ks {

class TDataSet;

class TDeletionLog : public virtual TMainWindowState {
 public:
  // The new Deletion_Log_ID; -1 after logging a failed write (no box).
  int32_t LogDeletedRecord(const std::string& aTablename, const std::string& aPrimaryKeyFields,
                           const std::string& aPrimaryKeyValues, const std::string& aDescription, int32_t aPersonID,
                           int32_t aHouseholdID, int32_t aCheckoutKey);
  static void DeleteDeletionLogRecord(int32_t aDeletion_Log_ID);
  // 0 for member 0 and, after a log line, for an unknown member.
  static int32_t GetCheckoutKeyForPerson(int32_t aPerson_ID);

  // The family: each deletes aDataSet's current row with its journal row;
  // false (after the box and the log line, the journal row taken back)
  // when the row stays.
  bool DeleteAward(TDataSet* aDataSet, bool AdjustInventory);
  bool DeleteEvent(TDataSet* aDataSet);
  bool DeleteDonation(TDataSet* aDataSet);
  bool DeleteLeader_Service(TDataSet* aDataSet);
  bool DeleteLeader_Training(TDataSet* aDataSet);
  bool DeleteCommunication(TDataSet* aDataSet);
  bool DeletePerson_Session(TDataSet* aDataSet);
  bool DeletePhoto(TDataSet* aDataSet);
  bool DeleteContact(TDataSet* aDataSet);
  bool DeleteVisitor(TDataSet* aDataSet);
  bool DeleteRole(TDataSet* aDataSet);

  // Each in one whole-database transaction; true when committed.
  bool DeletePayment(TDataSet* aDataSet);
  bool DeleteFee(TDataSet* aDataSet, bool AdjustInventory);
  bool DeleteFee_Payment(TDataSet* aDataSet);
  // Adds anAmount to the payment's Unapplied_Amt.
  void UpdatePaymentUnappliedAmt(int32_t aPayment_ID, Currency anAmount);
  void DeletePersonSessionRecordsForMember(int32_t aPerson_ID, const std::string& aClub_Year,
                                           const std::string& aClub_Name);
  bool DeleteGuestRelationship(int32_t aVisitor_ID);
  void DeleteUser(int32_t aUserID, bool ask);

 private:
  // What one member of the family journals.
  struct TJournalRow {
    std::string Table, KeyFields, KeyValues, Description;
    int32_t Person = 0, Household = 0, CheckoutKey = 0;
  };
  // The common steps: the journal row, the deletion, and on any failure
  // the box, the log line and the journal row taken back.
  bool DeleteJournaled(const std::string& aRoutine, const std::function<TJournalRow()>& aJournal,
                       const std::function<void()>& aDelete);
  // The journal row of a row of a member's own table.
  TJournalRow MemberRow(TDataSet* aDataSet, const char* aTable, const char* aKey, const std::string& aDescription);
  // Deletes, through DeleteAward, the member's awards that name the event
  // or donation; false when one stays.
  bool DeleteAwardsOf(int32_t aPerson_ID, const char* aColumn, int32_t aID);
  // Clears the dues marks of the dates that name the payment (only the
  // member's and the year's when given) and recomputes their points.
  void FreeDatesPaidBy(int32_t aPayment_ID, int32_t aPerson_ID = 0, const std::string& aClub_Year = {});
};

}  // namespace ks
