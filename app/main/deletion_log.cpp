/*
 * Deletes club records on behalf of the forms and keeps a journal row in Deletion_Log for what was
 * removed. The simpler routines hand DeleteJournaled two callbacks, one describing the row and one
 * removing it; a failed delete takes its journal row back. Fees and payments also touch balances,
 * paid dates and link rows, so they run in a database transaction and keep the journal IDs
 * themselves for the failure path. User accounts are the exception: they are marked as deleted,
 * not removed or journaled. Much of the work goes through shared tables in DM1, whose cursor and
 * edit state other code can also see.
 */
#include "app/main/deletion_log.h"

#include <memory>
#include <stdexcept>
#include <vector>

#include "app/foundation/database_transaction.h"
#include "app/foundation/dm0.h"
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
#include "engine/access/query.h"
#include "engine/access/table.h"
#include "platform/runtime/sysutils.h"
#include "platform/ui/application.h"
#include "platform/ui/dialogs.h"

namespace ks {

namespace {

// The widths of Deletion_Log's text columns: a longer description is cut
// rather than failing the journal write.
constexpr size_t kJournalDescriptionWidth = 60;

const char* const kCR = "\r";
const char* const kCRLF = "\r\n";

// A null column reads as 0, which the routines below treat as no ID: GetCheckoutKeyForPerson, for
// one, answers 0 for person 0 without running a query.
int32_t IntOf(TDataSet* aRow, const char* aName) {
  TField* f = aRow->FieldByName(aName);
  return f->IsNull() ? 0 : f->AsInteger();
}

std::string TextOf(TDataSet* aRow, const char* aName) { return aRow->FieldByName(aName)->AsString(); }

// A null date gives an empty string, so a journal description simply lacks the date instead of
// showing a made-up one.
std::string DateOf(TDataSet* aRow, const char* aName) {
  TField* f = aRow->FieldByName(aName);
  return f->IsNull() ? std::string() : DateToStr(f->AsDateTime());
}

// A live result on database "Ravir" whose current row a family routine
// deletes.
std::unique_ptr<ksdb::TKSDBQuery> LiveQuery(const std::string& aSql) {
  // The query comes back closed, because the callers still have to bind their parameters before
  // they open it.
  auto q = std::make_unique<ksdb::TKSDBQuery>(nullptr);
  q->SetDatabaseName(RavirDatabaseName);
  q->SetSQL(aSql);
  q->SetRequestLive(true);
  return q;
}

// The dataset shows the rows the rollback brought back.
void RefreshAfterRollback(TDataSet* aDataSet) {
  // This runs inside catch blocks that still have journal rows to remove and an error to log, so a
  // failing refresh is logged here and must not escape.
  try {
    if (aDataSet->Active()) aDataSet->Refresh();
  } catch (const std::exception& e) {
    WriteErrorLog(std::string("FormMain: refresh after a rollback: ") + e.what());
  }
}

// The row must already be in edit state, and the caller posts it; nothing is saved here.
void StampModifiedRow(TDataSet& aRow) {
  aRow.FieldByName("Modified")->SetAsDateTime(UiNow());
  aRow.FieldByName("Modified_By")->SetAsInteger(CurrentUserID());
}

}  // namespace

// Appends one journal row and returns its new Deletion_Log_ID, which callers keep so that
// DeleteDeletionLogRecord can take the row back if the deletion fails. A failed write does not
// throw: it is logged and gives -1.
int32_t TDeletionLog::LogDeletedRecord(const std::string& aTablename, const std::string& aPrimaryKeyFields,
                                       const std::string& aPrimaryKeyValues, const std::string& aDescription,
                                       int32_t aPersonID, int32_t aHouseholdID, int32_t aCheckoutKey) {
  ksdb::TKSDBTable* log = DM1()->tblDeletion_Log;
  try {
    OpenShared(log);
    log->Append();
    log->FieldByName("TableName")->SetAsString(aTablename);
    log->FieldByName("Primary_Key_Fields")->SetAsString(aPrimaryKeyFields);
    log->FieldByName("Primary_Key_Values")->SetAsString(aPrimaryKeyValues);
    log->FieldByName("Description")->SetAsString(aDescription.substr(0, kJournalDescriptionWidth));
    log->FieldByName("Person_ID")->SetAsInteger(aPersonID);
    log->FieldByName("Household_ID")->SetAsInteger(aHouseholdID);
    log->FieldByName("Checkout_Key")->SetAsInteger(aCheckoutKey);
    log->FieldByName("Created")->SetAsDateTime(UiNow());
    log->FieldByName("Created_By")->SetAsInteger(CurrentUserID());
    log->Post();
    // The ID exists only once the row has been posted, so it is read after Post and before
    // anything else can append to this shared table.
    return log->LastAutoIncValue();
  } catch (const std::exception& e) {
    try {
      // The journal table is shared, so a half-filled row is cancelled here; otherwise the next
      // user of the table would find it still in insert state.
      if (log->Active() && (log->State() == dsInsert || log->State() == dsEdit)) log->Cancel();
    } catch (...) {
      // The write's own failure is the one logged.
    }
    WriteErrorLog(std::string("FormMain.LogDeletedRecord: ") + e.what());
    return -1;
  }
}

// IDs of 0 and below are ignored. Callers can therefore pass the 0 they started with, or the -1 of
// a failed journal write, without checking first.
void TDeletionLog::DeleteDeletionLogRecord(int32_t aDeletion_Log_ID) {
  if (aDeletion_Log_ID <= 0) return;
  TRavirQuery q("Delete from Deletion_Log where Deletion_Log_ID = :vDeletion_Log_ID");
  q.Int("vDeletion_Log_ID", aDeletion_Log_ID).Exec();
}

// Returns 0 for person 0, for a person who is not found and for a null key. Only the missing
// person is logged, since a null key is an ordinary value.
int32_t TDeletionLog::GetCheckoutKeyForPerson(int32_t aPerson_ID) {
  if (aPerson_ID == 0) return 0;
  TRavirQuery q("select Checkout_Key from Person where Person_ID = :vPerson_ID");
  q.Int("vPerson_ID", aPerson_ID);
  ksdb::TKSDBQuery& r = q.Open();
  if (r.Eof()) {
    WriteErrorLog("FormMain.GetCheckoutKeyForPerson: could not locate Person_ID: " + IntToStr(aPerson_ID));
    return 0;
  }
  TField* key = r.Fields().Fields(0);
  return key->IsNull() ? 0 : key->AsInteger();
}

// Runs the shared sequence: describe, journal, delete. The description has to come first because
// it is read from the row that aDelete is about to remove. An exception from either callback is
// shown, logged and turned into false, so callers test the result and need no handler of their own
// for it.
bool TDeletionLog::DeleteJournaled(const std::string& aRoutine, const std::function<TJournalRow()>& aJournal,
                                   const std::function<void()>& aDelete) {
  // Stays 0 if aJournal throws, and the cleanup below then has nothing to remove.
  int32_t kept = 0;
  try {
    const TJournalRow row = aJournal();
    kept = LogDeletedRecord(row.Table, row.KeyFields, row.KeyValues, row.Description, row.Person, row.Household,
                            row.CheckoutKey);
    aDelete();
    return true;
  } catch (const std::exception& e) {
    const std::string text = "FormMain." + aRoutine + ": " + e.what();
    ShowGuardedError(text);
    WriteErrorLog(text);
    try {
      // The journal must not report a deletion that did not happen. This has its own handler so
      // that a second database failure is logged and the routine still returns false.
      DeleteDeletionLogRecord(kept);
    } catch (const std::exception& again) {
      WriteErrorLog("FormMain." + aRoutine + ": " + again.what());
    }
    return false;
  }
}

// Fills a journal row from the current row of aDataSet, which must have a Person_ID column and an
// integer key in aKey. The household and checkout key are looked up from that person. Routines
// whose table differs change the result afterwards, as DeletePerson_Session does with its two-part
// key.
TDeletionLog::TJournalRow TDeletionLog::MemberRow(TDataSet* aDataSet, const char* aTable, const char* aKey,
                                                  const std::string& aDescription) {
  TJournalRow row;
  row.Table = aTable;
  row.KeyFields = aKey;
  row.KeyValues = IntToStr(IntOf(aDataSet, aKey));
  row.Description = aDescription;
  row.Person = IntOf(aDataSet, "Person_ID");
  row.Household = GetHouseholdIDOfPerson(row.Person);
  row.CheckoutKey = GetCheckoutKeyForPerson(row.Person);
  return row;
}

// Deletes the current award and, when AdjustInventory is set, adds one back to the stock of its
// item. The result tells whether the award was deleted; a stock update that fails brings a warning
// but still returns true.
bool TDeletionLog::DeleteAward(TDataSet* aDataSet, bool AdjustInventory) {
  // Both texts are copied now because the dataset stands on another row, or on none, once the
  // award is deleted, and the stock update and the warning still need them.
  const std::string item = TextOf(aDataSet, "Item_Number");
  const std::string name = TextOf(aDataSet, "Award_Name");
  const bool deleted = DeleteJournaled(
      "DeleteAward", [&] { return MemberRow(aDataSet, "Award", "Award_ID", name); }, [&] { aDataSet->Delete(); });
  if (!deleted || !AdjustInventory) return deleted;
  bool putBack = false;
  // The award is already gone at this point, so an inventory error is only logged and leaves
  // putBack false, which leads to the warning below.
  try {
    putBack = UpdateInventoryCount(item, 1);
  } catch (const std::exception& e) {
    WriteErrorLog(std::string("FormMain.DeleteAward: ") + e.what());
  }
  if (!putBack) {
    ShowGuardedWarning(std::string("When this ") + name + " award record was created the \"Qty in Stock\" for " +
                       "Inventory Item Number " + item + " was reduced. Now that the award has " +
                       "been deleted, the system attempted to add the item back into Inventory and increase " +
                       "the \"Qty in Stock\", but was unable to do so. " + kCR + kCR + "This may happen if: " + kCR +
                       "   a) the Inventory Item record is currently locked because you or another user is " +
                       "editing it, or " + kCR +
                       "   b) the Item no longer exists in your Inventory file. In either case, you should " +
                       "examine the Admin > Error Log for more information and take the appropriate action " +
                       "which may involve a manual adjustment to your Qty in Stock for this item.");
  }
  return true;
}

// Deletes a person's awards tied to one event or donation. aColumn is pasted into the SQL as a
// column name, so it must be a fixed name from the code, as the two callers here pass; the values
// go in as parameters. Stock counts are left alone.
bool TDeletionLog::DeleteAwardsOf(int32_t aPerson_ID, const char* aColumn, int32_t aID) {
  auto awards = LiveQuery(std::string("select * from Award where (Person_ID = :vPerson_ID) and (") + aColumn +
                          " = :vID)");
  awards->ParamByName("vPerson_ID")->SetAsInteger(aPerson_ID);
  awards->ParamByName("vID")->SetAsInteger(aID);
  awards->Open();
  // There is no Next call because Delete moves the cursor on to the following row. A failed delete
  // leaves the cursor where it was, so the loop has to return then or it would try the same row
  // forever.
  while (!awards->IsEmpty() && !awards->Eof()) {
    if (!DeleteAward(awards.get(), false)) return false;
  }
  return true;
}

bool TDeletionLog::DeleteEvent(TDataSet* aDataSet) {
  // The awards go first, while the row still supplies their IDs. If one of them cannot be deleted,
  // the event stays.
  if (!DeleteAwardsOf(IntOf(aDataSet, "Person_ID"), "Event_ID", IntOf(aDataSet, "Event_ID"))) return false;
  return DeleteJournaled(
      "DeleteEvent", [&] { return MemberRow(aDataSet, "Event", "Event_ID", TextOf(aDataSet, "Event_Name")); },
      [&] { aDataSet->Delete(); });
}

bool TDeletionLog::DeleteDonation(TDataSet* aDataSet) {
  // As with events, the linked awards are removed before the donation, and a failure among them
  // leaves the donation in place.
  if (!DeleteAwardsOf(IntOf(aDataSet, "Person_ID"), "Donation_ID", IntOf(aDataSet, "Donation_ID"))) return false;
  return DeleteJournaled(
      "DeleteDonation",
      [&] {
        return MemberRow(aDataSet, "Donation", "Donation_ID",
                         "Donation Received: " + DateOf(aDataSet, "Date_Received") + "  Amount: " +
                             MoneyText(aDataSet->FieldByName("Amount")->AsCurrency()) + " from " +
                             GetPersonMailingName(IntOf(aDataSet, "Person_ID")));
      },
      [&] { aDataSet->Delete(); });
}

// Removes the row with its own SQL statement instead of through aDataSet, so an open dataset can
// go on showing it until it is refreshed. The key is read from the current row when the statement
// runs, so the cursor must not move between journaling and deleting.
bool TDeletionLog::DeleteLeader_Service(TDataSet* aDataSet) {
  return DeleteJournaled(
      "DeleteLeader_Service",
      [&] {
        return MemberRow(aDataSet, "Leader_Service", "Leader_Service_ID",
                         TextOf(aDataSet, "Club_Year") + " - " + TextOf(aDataSet, "Club_Name") + " " +
                             TextOf(aDataSet, "Leadership_Role"));
      },
      [&] {
        TRavirQuery("delete from Leader_Service where Leader_Service_ID = :vLeader_Service_ID")
            .Int("vLeader_Service_ID", IntOf(aDataSet, "Leader_Service_ID"))
            .Exec();
      });
}

// Works like DeleteLeader_Service: the row is removed by SQL on its key, and aDataSet itself is
// not told.
bool TDeletionLog::DeleteLeader_Training(TDataSet* aDataSet) {
  return DeleteJournaled(
      "DeleteLeader_Training",
      [&] {
        return MemberRow(aDataSet, "Leader_Training", "Leader_Training_ID",
                         TextOf(aDataSet, "Club_Year") + " - " + TextOf(aDataSet, "Description"));
      },
      [&] {
        TRavirQuery("delete from Leader_Training where Leader_Training_ID = :vLeader_Training_ID")
            .Int("vLeader_Training_ID", IntOf(aDataSet, "Leader_Training_ID"))
            .Exec();
      });
}

bool TDeletionLog::DeleteCommunication(TDataSet* aDataSet) {
  return DeleteJournaled(
      "DeleteCommunication",
      [&] {
        TJournalRow row = MemberRow(aDataSet, "Communication", "Communication_ID",
                                    TextOf(aDataSet, "Type") + " - " + TextOf(aDataSet, "Display_As") + "  (" +
                                        TextOf(aDataSet, "Contact_Person") + ")");
        // A communication row carries its own Household_ID, which replaces the one MemberRow
        // looked up from the person.
        row.Household = IntOf(aDataSet, "Household_ID");
        return row;
      },
      [&] { aDataSet->Delete(); });
}

bool TDeletionLog::DeletePerson_Session(TDataSet* aDataSet) {
  return DeleteJournaled(
      "DeletePerson_Session",
      [&] {
        TJournalRow row = MemberRow(aDataSet, "Person_Session", "Person_ID",
                                    "Session Date: " + DateOf(aDataSet, "Session_Date") + "  Week " +
                                        IntToStr(IntOf(aDataSet, "Week_Number")));
        // This table is keyed by two columns, so the single key from MemberRow is replaced. Names
        // and values are joined by semicolons in the same order: person 7 in session 31 is
        // journaled as "7;31".
        row.KeyFields = "Person_ID;Session_ID";
        row.KeyValues = IntToStr(row.Person) + ";" + IntToStr(IntOf(aDataSet, "Session_ID"));
        return row;
      },
      [&] { aDataSet->Delete(); });
}

bool TDeletionLog::DeletePhoto(TDataSet* aDataSet) {
  return DeleteJournaled(
      "DeletePhoto",
      [&] {
        return MemberRow(aDataSet, "Photo", "Photo_ID",
                         "Photo Dated: " + DateOf(aDataSet, "Photo_Date") + " " + TextOf(aDataSet, "Description"));
      },
      [&] { aDataSet->Delete(); });
}

bool TDeletionLog::DeleteContact(TDataSet* aDataSet) {
  return DeleteJournaled(
      "DeleteContact",
      [&] {
        // Two people are involved: the journal row belongs to the member in Person_ID, while the
        // description names the one in Contact_By_ID who made the contact.
        return MemberRow(aDataSet, "Contact", "Contact_ID",
                         DateOf(aDataSet, "Contact_Date") + " " + TextOf(aDataSet, "Contact_Type") + " contact by " +
                             GetPersonMailingName(IntOf(aDataSet, "Contact_By_ID")));
      },
      [&] { aDataSet->Delete(); });
}

bool TDeletionLog::DeleteVisitor(TDataSet* aDataSet) {
  return DeleteJournaled(
      "DeleteVisitor",
      [&] {
        TJournalRow row = MemberRow(aDataSet, "Visitor", "Visitor_ID",
                                    DateOf(aDataSet, "Date_Visited") + " Visit by " + TextOf(aDataSet, "Visitor_Name") +
                                        " guest of " + TextOf(aDataSet, "Brought_By_Name"));
        // The visit is journaled under the member who brought the guest, not under the row's
        // Person_ID. The checkout key has to be looked up again to match that member.
        row.Person = IntOf(aDataSet, "Brought_By_ID");
        row.CheckoutKey = GetCheckoutKeyForPerson(row.Person);
        return row;
      },
      [&] { aDataSet->Delete(); });
}

bool TDeletionLog::DeleteRole(TDataSet* aDataSet) {
  return DeleteJournaled(
      "DeleteRole", [&] { return MemberRow(aDataSet, "Role", "Role_ID", TextOf(aDataSet, "Role_Name")); },
      [&] { aDataSet->Delete(); });
}

// Gives money back to a payment when its application to a fee is removed: with 5.00 unapplied and
// 20.00 released, Unapplied_Amt becomes 25.00. A payment that cannot be found is logged and shown
// but does not throw, so the caller's transaction carries on.
void TDeletionLog::UpdatePaymentUnappliedAmt(int32_t aPayment_ID, Currency anAmount) {
  ksdb::TKSDBTable& payments = RefreshedShared(DM1()->tblPayment);
  if (!payments.Locate("Payment_ID", Variant(aPayment_ID), {})) {
    const std::string text = "FormMain.UpdatePaymentUnappliedAmt proc could not locate the expected Payment_ID: " +
                             IntToStr(aPayment_ID) + ", therefore its Unapplied_Amt was not updated properly.";
    WriteErrorLog(text);
    ShowGuardedError(text + kCR + kCR + "Please examine the Household Ledger Payments " +
                     "related to the Fee you just deleted. You may need to delete and re-enter the Payment.");
    return;
  }
  payments.Edit();
  payments.FieldByName("Unapplied_Amt")->SetAsCurrency(payments.FieldByName("Unapplied_Amt")->AsCurrency() + anAmount);
  StampModifiedRow(payments);
  payments.Post();
}

// Clears the dues marks from the session dates a payment paid, then has the points of those rows
// worked out again. Person 0 or an empty club year means no filter on that column: DeleteFee
// narrows the work to one member and year, while DeletePayment names just the payment.
void TDeletionLog::FreeDatesPaidBy(int32_t aPayment_ID, int32_t aPerson_ID, const std::string& aClub_Year) {
  std::string where = "where Payment_ID = :vPayment_ID";
  if (aPerson_ID != 0) where += " and Person_ID = :vPerson_ID";
  if (!aClub_Year.empty()) where += " and Club_Year = :vClub_Year";
  // Binds a parameter under the same condition that put its clause into the WHERE text. The two
  // must change together, or a query would have a parameter without a value or a value without a
  // parameter.
  const auto bind = [&](TRavirQuery& q) -> TRavirQuery& {
    q.Int("vPayment_ID", aPayment_ID);
    if (aPerson_ID != 0) q.Int("vPerson_ID", aPerson_ID);
    if (!aClub_Year.empty()) q.Str("vClub_Year", aClub_Year);
    return q;
  };
  TRavirQuery dates("select Person_ID, Session_ID, Session_Date from Person_Session " + where);
  // The rows are remembered before the update, because the update sets Payment_ID to null and the
  // same WHERE clause would no longer find them.
  std::vector<std::pair<int32_t, TDateTime>> freed;
  ksdb::TKSDBQuery& d = bind(dates).Open();
  for (; !d.Eof(); d.Next())
    freed.emplace_back(d.FieldByName("Person_ID")->AsInteger(), d.FieldByName("Session_Date")->AsDateTime());
  d.Close();
  if (freed.empty()) return;
  TRavirQuery clear(
      "update Person_Session set Dues_Pd = 0, Dues_Pd_Amt = 0, Payment_ID = null, Modified = :vModified, "
      "Modified_By = :vModified_By " + where);
  bind(clear).Stamp("vModified", UiNow()).Int("vModified_By", CurrentUserID()).Exec();
  TMainWindowRoutines& main = RoutinesOf(*this);
  // Refreshed after the update so that the points are worked out from the cleared dues fields and
  // not from buffered old values.
  ksdb::TKSDBTable& rows = RefreshedShared(DM1()->tblPerson_Session);
  for (const auto& [who, date] : freed) {
    // Rows are found again by person and date; one that is no longer there is skipped without an
    // error.
    if (!rows.Locate("Person_ID;Session_Date", VarArrayOf({who, DateKey(date)}), {})) continue;
    main.CalculateCategoryPoints(&rows);
    // The calculation may or may not leave the row in edit state, so it is posted only when there
    // is an edit to save.
    if (rows.State() == dsEdit) rows.Post();
  }
}

// Deletes a fee together with its Fee_Payment links, returns the applied money to the payments
// and, for a dues fee, frees the dates they paid. On an exception the transaction is rolled back,
// the journal rows are removed and the result is false. A locked member record or a failed stock
// update brings a message but does not stop the deletion.
bool TDeletionLog::DeleteFee(TDataSet* aDataSet, bool AdjustInventory) {
  // Everything needed later is copied out first, since after the delete aDataSet no longer stands
  // on this fee.
  const std::string item = TextOf(aDataSet, "Item_Number");
  const int32_t fee = IntOf(aDataSet, "Fee_ID");
  const int32_t person = IntOf(aDataSet, "Person_ID");
  const std::string description = TextOf(aDataSet, "Fee_Description");
  const bool forDues = !aDataSet->FieldByName("For_Dues")->IsNull() && aDataSet->FieldByName("For_Dues")->AsBoolean();
  const std::string year = TextOf(aDataSet, "Club_Year");
  // The question comes before the transaction: nothing waits on the user
  // while every other copy is held.
  bool clearUniform = false;
  // The question comes up only for a uniform item charged in the current club year, and then only
  // if the member's recorded uniform has the same description as the item. An older fee therefore
  // does not clear a uniform issued since.
  if (GetInventoryIsUniform(item) && TextOf(aDataSet, "Club_Year") == CurrentClubYear()) {
    TRavirQuery uniform("select Uniform_Description from Person where Person_ID = :vPerson_ID");
    uniform.Int("vPerson_ID", person);
    const Variant has = uniform.Scalar();
    if (!has.IsClear() && has.AsString() == GetInventoryDescription(item)) {
      clearUniform = AskYesNo(
          "This uniform is assigned to this member.  Would you like to clear the \"Has Uniform\" checkbox and "
          "description?");
    }
  }
  TDatabaseTransaction transaction;
  // Collects the journal ID of the fee and of each payment application, so that the failure path
  // can take back all of them.
  std::vector<int32_t> journal;
  try {
    const int32_t household = GetHouseholdIDOfPerson(person);
    const int32_t key = GetCheckoutKeyForPerson(person);
    journal.push_back(LogDeletedRecord("Fee", "Fee_ID", IntToStr(fee), description, person, household, key));
    if (clearUniform && !SetPersonUniformValues(person, "No", "")) {
      // The message is handed to the transaction instead of being shown here, in keeping with the
      // rule that nothing waits on the user while the transaction is open.
      transaction.Keep(TDatabaseTransaction::TBox::Warning,
                       GetPersonMailingName(person) + "'s member record is currently locked, therefore " +
                           "the Uniform fields on the Misc tab of the Member form could not be cleared.");
    }
    aDataSet->Delete();
    if (AdjustInventory) {
      bool putBack = false;
      // Has its own handler so that an inventory error ends in a message and does not reach the
      // outer catch, which would undo the whole fee deletion.
      try {
        putBack = UpdateInventoryCount(item, 1);
      } catch (const std::exception& e) {
        WriteErrorLog(std::string("FormMain.DeleteFee: ") + e.what());
      }
      if (!putBack) {
        transaction.Keep(
            TDatabaseTransaction::TBox::Information,
            std::string("When this Fee record was created the \"Qty in Stock\" for Inventory Item Number ") + item +
                " was reduced. Now that the Fee has been deleted, the system " +
                "attempted to add the item back into Inventory and increase the \"Qty in Stock\", but " +
                "was unable to do so." + kCR + kCR + "This may happen if: " + kCR +
                "   a) the Inventory Item record is currently locked because you or another user " +
                "is editing it, or " + kCR +
                "   b) the Item no longer exists in your Inventory file. In either case, you " +
                "should examine the Admin > Error Log for more information and take the appropriate " +
                "action which may involve a manual adjustment to your Qty in Stock for this item.");
      }
    }
    TRavirQuery applications("select * from Fee_Payment where Fee_ID = :Fee_ID");
    applications.Int("Fee_ID", fee);
    ksdb::TKSDBQuery& a = applications.Open();
    std::vector<int32_t> payments;
    // Walks the links before they are deleted below, as they are the only place this routine
    // learns which payments were applied and for how much. An amount of zero is journaled too, but
    // leaves the payment untouched.
    for (; !a.Eof(); a.Next()) {
      const Currency amount = a.FieldByName("Amount")->AsCurrency();
      payments.push_back(a.FieldByName("Payment_ID")->AsInteger());
      journal.push_back(LogDeletedRecord("Fee_Payment", "Fee_ID", IntToStr(fee), "Amount: " + CurrToStr(amount),
                                         person, household, key));
      if (amount != Currency()) UpdatePaymentUnappliedAmt(payments.back(), amount);
    }
    a.Close();
    TRavirQuery("delete from Fee_Payment where Fee_ID = :Fee_ID").Int("Fee_ID", fee).Exec();
    // The dates these payments paid on this fee are free again: a later
    // dues fee paid by the same money would otherwise mark them twice.
    if (forDues)
      for (int32_t payment : payments) FreeDatesPaidBy(payment, person, year);
    transaction.Commit();
    RefreshedShared(DM1()->tblFee_Payment);
    if (forDues) RefreshedShared(DM1()->tblPerson_Session);
    return true;
  } catch (const std::exception& e) {
    transaction.Keep(TDatabaseTransaction::TBox::Error,
                     std::string("The DeleteFee transaction failed due to a database error.") + kCRLF + e.what());
    transaction.Rollback();
    RefreshAfterRollback(aDataSet);
    // The journal rows are removed one by one after the rollback. Entries of -1 from failed
    // journal writes are passed over by DeleteDeletionLogRecord.
    for (int32_t id : journal) DeleteDeletionLogRecord(id);
    WriteErrorLog(std::string("FormMain.DeleteFee: ") + e.what());
    return false;
  }
}

// Deletes one link between a fee and a payment, journaled under both keys: fee 12 and payment 34
// give "12;34". This routine makes no call to update the fee's balance or the payment's
// Unapplied_Amt, unlike DeleteFee and DeletePayment, which adjust the other side themselves.
bool TDeletionLog::DeleteFee_Payment(TDataSet* aDataSet) {
  TDatabaseTransaction transaction;
  int32_t journal = 0;
  try {
    const int32_t person = IntOf(aDataSet, "Person_ID");
    journal = LogDeletedRecord("Fee_Payment", "Fee_ID;Payment_ID",
                               IntToStr(IntOf(aDataSet, "Fee_ID")) + ";" + IntToStr(IntOf(aDataSet, "Payment_ID")),
                               "Amount " + MoneyText(aDataSet->FieldByName("Amount")->AsCurrency()) + "  Session_ID:" +
                                   IntToStr(IntOf(aDataSet, "Session_ID")),
                               person, GetHouseholdIDOfPerson(person), GetCheckoutKeyForPerson(person));
    aDataSet->Delete();
    transaction.Commit();
    return true;
  } catch (const std::exception& e) {
    transaction.Keep(TDatabaseTransaction::TBox::Error,
                     std::string("The DeleteFee_Payment transaction failed due to a database error.") + kCRLF +
                         e.what());
    transaction.Rollback();
    RefreshAfterRollback(aDataSet);
    DeleteDeletionLogRecord(journal);
    WriteErrorLog(std::string("FormMain.DeleteFee_Payment: ") + e.what());
    return false;
  }
}

// Deletes a payment, frees the dates it paid, removes its links to fees and has the balance of
// those fees worked out again. If the payment was a waiver, the Waived mark on its fees is cleared
// and then set again where another waiver still applies. An exception rolls everything back and
// returns false.
bool TDeletionLog::DeletePayment(TDataSet* aDataSet) {
  TMainWindowRoutines& main = RoutinesOf(*this);
  TDatabaseTransaction transaction;
  int32_t journal = 0;
  try {
    const int32_t payment = IntOf(aDataSet, "Payment_ID");
    const std::string type = TextOf(aDataSet, "Type");
    const int32_t person = IntOf(aDataSet, "Person_ID");
    // Builds the journal text from the parts that are filled in: 25 by check with reference 1042
    // starts as "$25 Check 1042 Rcvd". A blank reference or payor is left out, with its leading
    // space or "from".
    std::string description = "$" + CurrToStr(aDataSet->FieldByName("Amount")->AsCurrency()) + " " + type;
    if (!Trim(TextOf(aDataSet, "Reference")).empty()) description += " " + TextOf(aDataSet, "Reference");
    description += " Rcvd " + DateOf(aDataSet, "Date_Received");
    if (!Trim(TextOf(aDataSet, "Payor")).empty()) description += " from " + TextOf(aDataSet, "Payor");
    journal = LogDeletedRecord("Payment", "Payment_ID", IntToStr(payment), description, person,
                               IntOf(aDataSet, "Household_ID"), GetCheckoutKeyForPerson(person));
    aDataSet->Delete();
    const bool waived = type == "Waived";
    ksdb::TKSDBTable& fees = RefreshedShared(DM1()->tblFee);
    // The fee IDs are gathered before the links are deleted, because the balance and waiver steps
    // that follow can no longer get them from Fee_Payment.
    std::vector<int32_t> feesOfPayment;
    TRavirQuery applications("select * from Fee_Payment where Payment_ID = :vPayment_ID ");
    applications.Int("vPayment_ID", payment);
    ksdb::TKSDBQuery& a = applications.Open();
    for (; !a.Eof(); a.Next()) feesOfPayment.push_back(a.FieldByName("Fee_ID")->AsInteger());
    a.Close();
    // The dates the payment paid are freed whether or not its application
    // to the dues fee is still there: a date must never name a payment
    // that is gone.
    FreeDatesPaidBy(payment);
    for (int32_t fee : feesOfPayment) {
      // A link may name a fee that is not in the table; it is passed over so that the payment can
      // still be deleted.
      if (!fees.Locate("Fee_ID", Variant(fee), {})) continue;
      if (waived) {
        fees.Edit();
        fees.FieldByName("Waived")->SetAsBoolean(false);
        fees.Post();
      }
    }
    TRavirQuery("Delete from Fee_Payment where Payment_ID = :vPayment_ID").Int("vPayment_ID", payment).Exec();
    // Runs after the links are gone, so any application it reads is one that remains.
    for (int32_t fee : feesOfPayment) main.UpdateTheBalanceDueOnFee(fee);
    if (waived) {
      // A fee can be waived by more than one payment. If payments 3 and 5 both waived fee 8 and
      // payment 3 is deleted, the mark was cleared above, but payment 5 is still found here with
      // type "Waived" and the mark is set again.
      for (int32_t fee : feesOfPayment) {
        TRavirQuery still(
            "select * from Payment where Payment_ID in (select Payment_ID from Fee_Payment where Fee_ID = :vFee_ID) ");
        still.Int("vFee_ID", fee);
        ksdb::TKSDBQuery& s = still.Open();
        bool anotherWaiver = false;
        for (; !s.Eof() && !anotherWaiver; s.Next()) anotherWaiver = s.FieldByName("Type")->AsString() == "Waived";
        s.Close();
        if (anotherWaiver && fees.Locate("Fee_ID", Variant(fee), {})) {
          fees.Edit();
          fees.FieldByName("Waived")->SetAsBoolean(true);
          fees.Post();
        }
      }
    }
    transaction.Commit();
    RefreshedShared(DM1()->tblFee_Payment);
    RefreshedShared(DM1()->tblPerson_Session);
    return true;
  } catch (const std::exception& e) {
    const std::string text = std::string("FormMain.DeletePayment: ") + e.what();
    transaction.Keep(TDatabaseTransaction::TBox::Error, text);
    transaction.Rollback();
    RefreshAfterRollback(aDataSet);
    DeleteDeletionLogRecord(journal);
    WriteErrorLog(text);
    return false;
  }
}

// Removes a member's sessions for one club and year row by row instead of with a single SQL
// delete, so that DeletePerson_Session journals each one. It returns nothing; errors are shown and
// logged by DeleteJournaled.
void TDeletionLog::DeletePersonSessionRecordsForMember(int32_t aPerson_ID, const std::string& aClub_Year,
                                                       const std::string& aClub_Name) {
  auto rows = LiveQuery(
      "select * from Person_Session where Person_ID = :vPerson_ID "
      "and Club_Name = :vClub_Name and Club_Year = :vClub_Year");
  rows->ParamByName("vPerson_ID")->SetAsInteger(aPerson_ID);
  rows->ParamByName("vClub_Name")->SetAsString(aClub_Name);
  rows->ParamByName("vClub_Year")->SetAsString(aClub_Year);
  rows->Open();
  while (!rows->IsEmpty() && !rows->Eof()) {
    // A successful delete moves the cursor on by itself. After a failure the same row would come
    // up again, so the loop must end.
    if (!DeletePerson_Session(rows.get())) break;
  }
}

// Deletes the Visitor rows that carry this ID within one transaction, each through DeleteVisitor
// and so with its own journal row. Having no matching row is not an error: the loop does nothing
// and the result is true.
bool TDeletionLog::DeleteGuestRelationship(int32_t aVisitor_ID) {
  TCursorGuard hourglass;
  // Held by pointer and created inside the try, so the handler can tell whether the transaction
  // ever started. If starting it failed, there is nothing to roll back and the message is shown
  // directly.
  std::unique_ptr<TDatabaseTransaction> transaction;
  try {
    transaction = std::make_unique<TDatabaseTransaction>();
    auto visits = LiveQuery("select * from Visitor where Visitor_ID = :vVisitor_ID ");
    visits->ParamByName("vVisitor_ID")->SetAsInteger(aVisitor_ID);
    visits->Open();
    while (!visits->IsEmpty() && !visits->Eof()) {
      if (!DeleteVisitor(visits.get())) break;
    }
    visits->Close();
    transaction->Commit();
    return true;
  } catch (const std::exception& e) {
    if (transaction != nullptr) {
      transaction->Keep(TDatabaseTransaction::TBox::Error,
                        "The Delete Guest Relationship transaction failed due to a database error.");
      transaction->Rollback();
    } else {
      ShowErrorMessage("The Delete Guest Relationship transaction failed due to a database error.");
    }
    WriteErrorLog(std::string("FormMain.PerformGuestRelationshipDeletion: ") + e.what());
    return false;
  }
}

// Marks a user as deleted after confirmation and keeps the row in the table. The last active
// administrator is refused. The unnamed flag has no effect, and no result is returned, so a caller
// cannot tell a refusal or an error from success.
void TDeletionLog::DeleteUser(int32_t aUserID, bool) {
  TMainWindowRoutines& main = RoutinesOf(*this);
  // The minute timer is off while the dialogs are open and the shared user table is being edited.
  // It is switched on again at the end, past the handler, so the refused, declined and failed
  // cases all reach that line.
  main.SetMinuteTimerEnabled(false);
  {
    TCursorGuard hourglass;
    if (Application != nullptr) Application->ProcessMessages();
    try {
      ksdb::TKSDBTable& users = RefreshedShared(DM1()->tblDB_User);
      if (!users.Locate("User_ID", Variant(aUserID), {}))
        throw std::runtime_error("TFormUserList.DeleteUser procedure could not find a record for " + IntToStr(aUserID));
      const std::string fullName = users.FieldByName("User_Full_Name")->AsString();
      // All three conditions must hold for a refusal: with one active administrator left, an
      // inactive administrator or an ordinary user can still be deleted.
      if (users.FieldByName("Account_Type")->AsString() == "Administrator" &&
          users.FieldByName("Active_Ind")->AsString() == "Yes" && GetActiveAdministratorCount() == 1) {
        ShowInformationMessage("You are not allowed to delete the User record for " + fullName +
                               " since it is the only active Administrator Account remaining. ");
      } else if (AskYesNo("Are you sure you want to delete the User record for " + std::string(kCR) + fullName +
                          " ?" + kCR + kCR +
                          "Note: It is recommended that you NOT delete User records, instead simply change " +
                          "their Status to Inactive.")) {
        if (FormManager() != nullptr) FormManager()->CloseUserForm(aUserID);
        // Closing the user's form may move the cursor of this shared table, so the row is located
        // again before it is edited.
        users.Locate("User_ID", Variant(aUserID), {});
        users.Edit();
        // The suffix changes the stored login, so "office" becomes "office (deleted)" and the old
        // login text no longer matches this row.
        users.FieldByName("Login_ID")->SetAsString(users.FieldByName("Login_ID")->AsString() + " (deleted)");
        users.FieldByName("Deleted")->SetAsString("Yes");
        users.FieldByName("Active_Ind")->SetAsString("No");
        users.FieldByName("Is_Logged_In")->SetAsBoolean(false);
        users.Post();
        if (FormManager() != nullptr) FormManager()->RefreshUserList();
      }
    } catch (const std::exception& e) {
      // Drops an unfinished edit so that the shared user table is not left in edit state for the
      // next code that uses it.
      if (DM1()->tblDB_User->Active() && DM1()->tblDB_User->State() == dsEdit) DM1()->tblDB_User->Cancel();
      WriteErrorLog(std::string("FormAdmin.DeleteUser: ") + e.what());
    }
  }
  main.SetMinuteTimerEnabled(true);
}

}  // namespace ks
