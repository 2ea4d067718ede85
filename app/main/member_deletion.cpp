/*
 * Deletes one member together with the rows that depend on it, and brings the household and the
 * open lists up to date afterwards. DeletePerson does the checks and the optional question, and
 * reads what it will still need while the person row exists. PerformPersonDeletion then runs the
 * deletes in order inside one transaction and turns a failure into false. RunningMergeOrCheckin
 * changes both steps: it skips the lock check and removes fees and donations instead of keeping
 * them under another Person_ID. The journal row, the list refresh and the household's new filing
 * name come after the transaction has ended.
 */
#include "app/main/member_deletion.h"

#include <exception>
#include <memory>
#include <set>
#include <utility>
#include <vector>

#include "app/foundation/database_transaction.h"
#include "app/foundation/dm1.h"
#include "app/foundation/error_log.h"
#include "app/foundation/form_manager.h"
#include "app/foundation/member_delete_dialog.h"
#include "app/foundation/ravir_query.h"
#include "app/foundation/session_state.h"
#include "app/foundation/shared_routines_members.h"
#include "app/foundation/shared_tables.h"
#include "app/main/main_routines.h"
#include "engine/access/query.h"
#include "engine/access/table.h"
#include "platform/runtime/sysutils.h"
#include "platform/ui/application.h"
#include "platform/ui/dialogs.h"
#include "platform/ui/forms.h"

namespace ks {

namespace {

// The IDs the first column of Sql (with the member as vPerson_ID) gives.
std::vector<int32_t> IdsOf(const std::string& aSql, const char* aParam, int32_t aValue) {
  // The value is bound to whichever parameter aParam names, so the same helper serves person, fee,
  // payment and household keys.
  TRavirQuery q(aSql);
  q.Int(aParam, aValue);
  std::vector<int32_t> ids;
  // The rows are read to the end before the IDs are returned, so a caller can delete from the same
  // table while it walks the result.
  for (ksdb::TKSDBQuery& r = q.Open(); !r.Eof(); r.Next()) ids.push_back(r.Fields().Fields(0)->AsInteger());
  return ids;
}

// aParam must match the parameter written in aSql. A value that matches no row simply deletes
// nothing.
void DeleteWhere(const std::string& aSql, const char* aParam, int32_t aValue) {
  TRavirQuery(aSql).Int(aParam, aValue).Exec();
}

bool PersonExists(int32_t aPerson_ID) {
  TRavirQuery q("select Person_ID from Person where Person_ID = :vBrought_By_ID");
  q.Int("vBrought_By_ID", aPerson_ID);
  return !q.Open().Eof();
}

// The visits of the member (as guest, or as bringer) whose other side is
// not an existing person.
std::vector<int32_t> VisitsWithoutTheOtherSide(int32_t aPerson_ID, bool aAsGuest) {
  // As guest the member is matched on Person_ID and the other side is Brought_By_ID; as bringer
  // the two columns swap roles.
  TRavirQuery q(std::string("Select Visitor_ID, Person_ID, Brought_By_ID from Visitor ") +
                (aAsGuest ? "where Person_ID = :vPerson_ID" : "where Brought_By_ID = :vPerson_ID"));
  q.Int("vPerson_ID", aPerson_ID);
  // The visits are collected first and checked afterwards, so PersonExists does not open its own
  // query while this one is still being read.
  std::vector<std::pair<int32_t, int32_t>> visits;
  for (ksdb::TKSDBQuery& r = q.Open(); !r.Eof(); r.Next()) {
    TField* other = r.FieldByName(aAsGuest ? "Brought_By_ID" : "Person_ID");
    // A visit without a recorded other side counts as ID 0 and is dropped unless a person 0
    // exists.
    visits.emplace_back(r.FieldByName("Visitor_ID")->AsInteger(), other->IsNull() ? 0 : other->AsInteger());
  }
  std::vector<int32_t> gone;
  for (const auto& [visit, other] : visits)
    if (!PersonExists(other)) gone.push_back(visit);
  return gone;
}

// One row in either table is enough, and Payment is asked only when Fee has nothing for the
// household.
bool HouseholdHasMoney(int32_t aHousehold_ID) {
  for (const char* table : {"Fee", "Payment"}) {
    if (!IdsOf(std::string("select Household_ID from ") + table + " where Household_ID = :vHousehold_ID",
               "vHousehold_ID", aHousehold_ID)
             .empty())
      return true;
  }
  return false;
}

}  // namespace

bool TMemberDeletion::PerformPersonDeletion(int32_t aPerson_ID) {
  TMainWindowRoutines& main = RoutinesOf(*this);
  TCursorGuard hourglass;
  // The filing name is read before the row goes, because the note on the kept fees and donations
  // is built from it.
  TRavirQuery filing("select Filing_Name from Person where Person_ID = :vPerson_ID");
  filing.Int("vPerson_ID", aPerson_ID);
  const Variant name = filing.Scalar();
  const std::string filingName = name.IsClear() ? std::string() : name.AsString();
  if (FormManager() != nullptr) FormManager()->CloseMemberForm(aPerson_ID);
  TDatabaseTransaction transaction;
  try {
    TRavirQuery household("Select Household_ID from Person where Person_ID = :vPersonID");
    household.Int("vPersonID", aPerson_ID);
    const int32_t householdID = household.IntScalar();
    TRavirQuery persons("Select Count(Household_ID) from Person where Household_ID = :vHousehold_ID");
    persons.Int("vHousehold_ID", householdID);
    // The member's own row is still there and is counted, so 1 means that nobody else is in the
    // household.
    const int32_t personsInHousehold = persons.IntScalar();
    // The last person's household goes unless fees or payments still name
    // it: its ledger is the family's money history.
    const bool last = personsInHousehold == 1 && !RunningMergeOrCheckin;
    // The money check runs only for a last person. During a merge or check-in last is false, so
    // the household row is not deleted here.
    const bool keptForItsMoney = last && HouseholdHasMoney(householdID);
    if (last && !keptForItsMoney) {
      // The contact entries go before the household row whose ID they carry.
      DeleteWhere("Delete from Communication where Household_ID = :vHousehold_ID", "vHousehold_ID", householdID);
      DeleteWhere("Delete from Household where Household_ID = :vHousehold_ID", "vHousehold_ID", householdID);
    }
    // The table names are fixed words joined into the text, since a query parameter can stand for
    // a value but not for a table.
    for (const char* table : {"Contact", "Leader_Service", "Leader_Training", "Role"})
      DeleteWhere(std::string("Delete from ") + table + " where Person_ID = :PersonID", "PersonID", aPerson_ID);
    if (RunningMergeOrCheckin) {
      // Only the member's own applications go; a payment that also paid
      // another member's fee (one check for two siblings) stays with
      // what it still pays.
      std::set<int32_t> payments;
      // The payment IDs must be gathered before the Fee_Payment rows go, as those rows are what
      // links a fee to its payments. The set keeps a payment that covered several of the member's
      // fees from being handled twice.
      for (int32_t fee : IdsOf("select Fee_ID from Fee where Person_ID = :vPerson_ID", "vPerson_ID", aPerson_ID)) {
        for (int32_t payment :
             IdsOf("select Payment_ID from Fee_Payment where Fee_ID = :vFee_ID", "vFee_ID", fee))
          payments.insert(payment);
        DeleteWhere("Delete from Fee_Payment where Fee_ID = :vFee_ID", "vFee_ID", fee);
        DeleteWhere("Delete from Fee where Fee_ID = :vFee_ID", "vFee_ID", fee);
      }
      for (int32_t payment : payments) {
        // Example: payment 7 paid fees 1 and 2 of this member and fee 3 of a sibling. After the
        // loop above only the row for fee 3 is left, so the payment stays and its unapplied amount
        // is worked out again. Without fee 3 it would be deleted.
        if (IdsOf("select Fee_ID from Fee_Payment where Payment_ID = :vPayment_ID", "vPayment_ID", payment).empty())
          DeleteWhere("Delete from Payment where Payment_ID = :vPayment_ID", "vPayment_ID", payment);
        else
          main.UpdateTheUnappliedPaymentAmountOnPayment(payment);
      }
      DeleteWhere("Delete from Donation where Person_ID = :PersonID", "PersonID", aPerson_ID);
      // Here the visits go on both sides, whether or not the other person still exists.
      DeleteWhere("Delete from Visitor where Brought_By_ID = :vVisitor_ID", "vVisitor_ID", aPerson_ID);
      DeleteWhere("Delete from Visitor where Person_ID = :vVisitor_ID", "vVisitor_ID", aPerson_ID);
    } else {
      const std::string note = "Deleted Member: " + filingName;
      for (const char* table : {"Fee", "Donation"}) {
        // Only the person, the note and the modification stamps change. A fee keeps its
        // Household_ID, so HouseholdHasMoney still finds it when the household's last person is
        // deleted later.
        TRavirQuery(std::string("Update ") + table +
                    " Set Person_ID = -2, Note = :vFilingName, Modified = :vModified, Modified_By = :vModified_By "
                    "where Person_ID = :PersonID ")
            .Str("vFilingName", note)
            .Stamp("vModified", UiNow())
            .Int("vModified_By", CurrentUserID())
            .Int("PersonID", aPerson_ID)
            .Exec();
      }
    }
    for (const char* table : {"Photo", "Award", "Event"})
      DeleteWhere(std::string("Delete from ") + table + " where Person_ID = :PersonID", "PersonID", aPerson_ID);
    // A visit stays while its other side exists. Example: guest 12 was brought by 40. Deleting 12
    // keeps the row because 40 is there; deleting 40 later finds 12 gone and removes it.
    for (bool asGuest : {true, false})
      for (int32_t visit : VisitsWithoutTheOtherSide(aPerson_ID, asGuest))
        DeleteWhere("Delete from Visitor where Visitor_ID = :vVisitor_ID", "vVisitor_ID", visit);
    DeleteWhere("Delete from Section where Person_ID = :vPerson_ID ", "vPerson_ID", aPerson_ID);
    DeleteWhere("Delete from Book where Person_ID = :vPerson_ID ", "vPerson_ID", aPerson_ID);
    DeleteWhere("Delete from Person_Session where Person_ID = :PersonID", "PersonID", aPerson_ID);
    // The person row goes last, after the rows that refer to it.
    DeleteWhere("Delete from Person where Person_ID = :PersonID", "PersonID", aPerson_ID);
    // This runs after the person row is gone and before the commit, so it shares the fate of the
    // deletes. It is skipped when a household of one was deleted, and for a household of one
    // during a merge or check-in.
    if (personsInHousehold > 1 || keptForItsMoney) SetHouseholdStatus(householdID);
    transaction.Commit();
    return true;
  } catch (const std::exception& e) {
    // The exception ends here: the message is handed to the transaction before the rollback, and
    // DeletePerson learns of the failure only through false.
    transaction.Keep(TDatabaseTransaction::TBox::Error,
                     std::string("The Delete transaction failed due to a database error.") + "\r\n" + e.what());
    transaction.Rollback();
    WriteErrorLog(std::string("FormMain.PerformPersonDeletion: ") + e.what());
    return false;
  }
}

bool TMemberDeletion::DeletePerson(int32_t aPerson_ID, const std::string& aMailingName, bool confirm) {
  TMainWindowRoutines& main = RoutinesOf(*this);
  int32_t journal = 0;
  bool deleted = false;
  try {
    std::unique_ptr<TCursorGuard> hourglass = std::make_unique<TCursorGuard>();
    ksdb::TKSDBTable& persons = RefreshedShared(DM1()->tblPerson);
    if (!RunningMergeOrCheckin && PersonIsLocked(aPerson_ID)) {
      // The wait cursor is released before a message or dialog opens, and taken again once the
      // user has confirmed.
      hourglass.reset();
      ShowWarningMessage("The member record for " + aMailingName + " is locked and cannot be deleted.");
      return false;
    }
    // An unknown ID ends the call without a message.
    if (!persons.Locate("Person_ID", Variant(aPerson_ID), {})) return false;
    // Household, member type and check-out key are read now because the steps after the deletion
    // need them and the person row will be gone by then.
    const int32_t household = persons.FieldByName("Household_ID")->AsInteger();
    const std::string memberType = persons.FieldByName("Member_Type")->AsString();
    const int32_t key = TDeletionLog::GetCheckoutKeyForPerson(aPerson_ID);
    const std::string club = TClubCalendarRoutines::GetClubNameForClubber(aPerson_ID, CurrentClubYear());
    main.SetClubSessionNeedsToBeUpdatedFlag(CurrentClubDate(), club);
    if (confirm) {
      hourglass.reset();
      auto* dialog = MakeForm<TFormMemberDeleteDlg>(Application);
      dialog->FMemberName = aMailingName;
      if (ShowModalAndFree(dialog) != mrOk) return false;
      hourglass = std::make_unique<TCursorGuard>();
      deleted = PerformPersonDeletion(aPerson_ID);
      // The journal row is written only after the cascade has committed, so a rolled-back deletion
      // leaves none. The branch without confirm writes none at all; a caller that wants one writes
      // it itself.
      if (deleted)
        journal = main.LogDeletedRecord("Person", "Person_ID", IntToStr(aPerson_ID), aMailingName, aPerson_ID,
                                        household, key);
    } else {
      deleted = PerformPersonDeletion(aPerson_ID);
    }
    // The lists are refreshed after a failed deletion too. List 10 is refreshed once more below,
    // when the household's filing name may have changed.
    if (TFormManager* manager = FormManager()) {
      if (memberType == "Clubber") manager->RefreshAList(8);
      if (memberType == "Leader") manager->RefreshAList(9);
      manager->RefreshAList(11);
      manager->RefreshAList(10);
    }
    // The deletes ran as separate statements, so the shared person table is refreshed before the
    // household's name is built.
    RefreshedShared(DM1()->tblPerson);
    // A household kept for its money after its last person keeps its name:
    // built from nobody it would be blank and its ledger lost from the lists.
    if (deleted && !BuildHouseholdFilingName(household).empty()) UpdateHouseholdFilingName(household);
    if (TFormManager* manager = FormManager()) {
      manager->RefreshMembersOf(household);
      manager->RefreshAList(10);
    }
    return deleted;
  } catch (const std::exception& e) {
    WriteErrorLog(std::string("TFormMain.DeletePerson: ") + e.what());
    if (Application != nullptr) Application->HandleException(nullptr, e);
    TDeletionLog::DeleteDeletionLogRecord(journal);
    return false;
  }
}

}  // namespace ks
