// "Assign to Household": the member moves to another household or to a new
// one, with his fees and their payments, and his phones when he was the
// household's only member; a household left without members hands its
// remaining payments and fees to the target and is deleted.  The move runs
// in one whole-database transaction, so a failure leaves both households
// as they were.
#include <exception>
#include <string>
#include <utility>
#include <vector>

#include "app/foundation/database_transaction.h"
#include "app/foundation/error_log.h"
#include "app/foundation/form_manager.h"
#include "app/foundation/ravir_query.h"
#include "app/foundation/session_state.h"
#include "app/foundation/shared_routines_members.h"
#include "app/main/main_routines.h"
#include "app/members/member_window.h"
#include "app/members/member_window_dialogs.h"
#include "platform/runtime/sysutils.h"
#include "platform/ui/application.h"
#include "platform/ui/dialogs.h"

namespace ks {

using TBox = TDatabaseTransaction::TBox;

// Moves the rows by direct SQL between two household keys and turns back to the window's own
// fields and tables once that work has succeeded; on failure the handler at the end rebuilds the
// window from the stored rows instead.
void TFormMember::ActionAssignHouseholdExecute(TPersistent*) {
  TCursorGuard cursor;
  if (!qryOther_Persons->Active()) RefreshOtherPersons();
  // Counted before anything moves: 1 is read in step 4 as the member being alone in the household.
  const int32_t members = qryOther_Persons->RecordCount();
  const int32_t oldHousehold = FFormHousehold_ID;
  {
    TRavirQuery pick(SelectHouseholdSql(0));
    if (pick.Int("vCurrent_Household_ID", oldHousehold).RowCount() == 0) return;
  }
  if (!RunSelectHouseholdDialog(FMailingName, oldHousehold)) return;
  TMainWindowRoutines* main = FormMain();
  // The choice is read from the main window after the dialog closes; 0, which also results when
  // there is no main window, leads to a new household.
  int32_t target = main != nullptr ? main->ReassignedHousehold_ID : 0;
  // Open edits are stored first, since the SQL below writes to the same rows without going through
  // these tables. The posts come before the transaction begins, so a failed move does not undo
  // them.
  if (IsEditMode(tblPerson->State())) tblPerson->Post();
  if (tblHousehold->Active() && IsEditMode(tblHousehold->State())) tblHousehold->Post();
  const std::string firstName = tblPerson->FieldByName("First_Name")->AsString();
  // The boxes of the steps, shown once the move is committed: a move
  // rolled back announces nothing.
  std::vector<std::pair<TBox, std::string>> boxes;
  try {
    // Declared inside the try block, so an exception destroys it before the handler runs and
    // rereads the member.
    TDatabaseTransaction transaction;
    const TDateTime now = UiNow();
    const int32_t user = CurrentUserID();
    // 3. the target, a new household named after the member when 0
    if (target == 0) {
      CreateNewHousehold();
      // CreateNewHousehold puts the new key in FFormHousehold_ID. It is copied out and the field
      // set back, so the window stays on the old household until the commit: with 12 as the old
      // key and 40 as the new, target becomes 40 and the field is 12 again.
      target = FFormHousehold_ID;
      FFormHousehold_ID = oldHousehold;
    }
    // 4. phones and e-mail
    if (members == 1) {
      // Rows with an empty or null Display_As do not match and stay behind. The moved ones lose
      // IsPrimary, so they cannot bring a second primary entry into the target.
      const int32_t moved =
          TRavirQuery(
              "update Communication set Household_ID = :vNewHousehold_ID, IsPrimary = :vPrimary, Modified = "
              ":vModified, Modified_By = :vModified_By where Household_ID = :vOldHousehold_ID and Display_As <> ''")
              .Int("vNewHousehold_ID", target)
              .Bool("vPrimary", false)
              .Stamp("vModified", now)
              .Int("vModified_By", user)
              .Int("vOldHousehold_ID", oldHousehold)
              .Exec();
      if (moved > 0)
        boxes.emplace_back(TBox::Information, "All Phone and Email records have been transferred to the new household.");
    } else {
      boxes.emplace_back(TBox::Warning,
                       "Phone and Email records will NOT be transferred to the new household because there are still "
                       "members in the former household that may be using them. You will need to manually delete old "
                       "Phone/Email records from the old household and then enter them into the new household.");
    }
    // 5. fees
    TRavirQuery("update Fee set Household_ID = :vHousehold_ID, Modified = :vModified, Modified_By = :vModified_By "
                "where Person_ID = :vPerson_ID")
        .Int("vHousehold_ID", target)
        .Stamp("vModified", now)
        .Int("vModified_By", user)
        .Int("vPerson_ID", FFormPerson_ID)
        .Exec();
    // 6. payments applied to his fees
    std::vector<int32_t> payments;
    {
      // Payments are found through the fees they were applied to, so one that also covers another
      // person's fee moves as a whole. The join goes by Fee.Person_ID and is not disturbed by the
      // Household_ID set in step 5.
      TRavirQuery q(
          "select Payment.Payment_ID from Payment, Fee_Payment, Fee where Payment.Payment_ID = Fee_Payment.Payment_ID "
          "and Fee_Payment.Fee_ID = Fee.Fee_ID and Fee.Person_ID = :vPerson_ID and Fee_Payment.Payment_ID = "
          "Payment.Payment_ID");
      // The keys are gathered first and the query goes out of scope before the updates start, so
      // Payment is not written while this result is still being read.
      for (ksdb::TKSDBQuery& r = q.Int("vPerson_ID", FFormPerson_ID).Open(); !r.Eof(); r.Next())
        payments.push_back(r.Fields().Fields(0)->AsInteger());
    }
    for (int32_t payment : payments)
      TRavirQuery("update Payment set Household_ID = :vHousehold_ID, Modified = :vModified, Modified_By = "
                  ":vModified_By where Payment_ID = :vPayment_ID ")
          .Int("vHousehold_ID", target)
          .Stamp("vModified", now)
          .Int("vModified_By", user)
          .Int("vPayment_ID", payment)
          .Exec();
    if (!payments.empty())
      boxes.emplace_back(
          TBox::Information,
          "IMPORTANT: There are " + IntToStr(static_cast<int>(payments.size())) + " payment(s) associated to " +
              FMailingName + ". These payment records have been moved to the new household along with " + firstName +
              "'s Fees.\r\rIt is important to consider the effect of this action. Remember it is possible that a "
              "single Payment may have been applied to multiple Fees for multiple persons in the same household. "
              "Thus, moving Payments from the old household to the new will cause the Payment to not show up in the "
              "old household, and this may cause some confusion if you are viewing Fees in the old household and "
              "they show paid, but you do not see any obvious Payment as you normally do. \r\rIf this concerns you, "
              "you may want to review the Household Ledgers for both and make adjustments to split a Payment and "
              "enter a Note in each for clarity.");
    // 7. the person
    TRavirQuery("update Person set Household_ID = :vHousehold_ID, Modified = :vModified, Modified_By = :vModified_By "
                "where Person_ID = :vPerson_ID")
        .Int("vHousehold_ID", target)
        .Stamp("vModified", now)
        .Int("vModified_By", user)
        .Int("vPerson_ID", FFormPerson_ID)
        .Exec();
    // 8. names and statuses
    UpdateHouseholdFilingName(oldHousehold);
    UpdateHouseholdFilingName(target);
    SetHouseholdStatus(oldHousehold);
    SetHouseholdStatus(target);
    // 9. the emptied household
    if (CountOf("select count(*) from Person where Household_ID = " + IntToStr(oldHousehold)) == 0) {
      // Taken after the target's filing name was updated, so the boxes name the household as it is
      // called after the move.
      const std::string targetName = GetHouseholdFilingName(target);
      // Counts the payments step 6 did not reach: of payments 5, 6 and 7, where just 5 was applied
      // to his fees, 6 and 7 are left.
      const int32_t leftPayments = CountOf("select count(*) from Payment where Household_ID = " + IntToStr(oldHousehold));
      if (leftPayments > 0) {
        boxes.emplace_back(TBox::Information,
                         IntToStr(leftPayments) +
                             " payment record(s) were found still associated to the old household so they will be "
                             "moved to the new household of " +
                             targetName + ". You should review the Payment records of this household's Ledger.");
        TRavirQuery("update Payment set Household_ID = :vNewHousehold_ID where Household_ID = :vOldHousehold_ID")
            .Int("vNewHousehold_ID", target)
            .Int("vOldHousehold_ID", oldHousehold)
            .Exec();
      }
      // Step 5 has moved the fees carrying his Person_ID, so those counted here carry another one
      // or none.
      const int32_t leftFees = CountOf("select count(*) from Fee where Household_ID = " + IntToStr(oldHousehold));
      if (leftFees > 0) {
        boxes.emplace_back(TBox::Information,
                         IntToStr(leftFees) +
                             " Fee record(s) were found still associated to the old household so they will be moved "
                             "to the new household of " +
                             targetName + ". You should review the Fee records of this household's Ledger.");
        TRavirQuery("update Fee set Household_ID = :vNewHousehold_ID where Household_ID = :vOldHousehold_ID")
            .Int("vNewHousehold_ID", target)
            .Int("vOldHousehold_ID", oldHousehold)
            .Exec();
      }
      // Deleted after the payments and fees have been handed over, so that they do not point at a
      // missing household. The Communication rows removed next include those step 4 passed over.
      TRavirQuery("Delete from Household where Household_ID = :vHousehold_ID").Int("vHousehold_ID", oldHousehold).Exec();
      TRavirQuery("Delete from Communication where Household_ID = :vHousehold_ID")
          .Int("vHousehold_ID", oldHousehold)
          .Exec();
    }
    transaction.Commit();
  } catch (const std::exception& e) {
    const std::string text = std::string("Member.AssignHousehold: ") + e.what();
    WriteErrorLog(text);
    ShowErrorMessage(text);
    if (tblHousehold->Active() && IsEditMode(tblHousehold->State())) tblHousehold->Cancel();
    tblHousehold->SetMasterSource(dsPerson);
    tblHousehold->EnableControls();
    // Matters when the failure came after CreateNewHousehold had set this field and before it was
    // put back.
    FFormHousehold_ID = oldHousehold;
    // Closing the table and setting the record up again makes the window show the stored state,
    // not the values of the abandoned move.
    tblPerson->Close();
    SetupRecord(FFormPerson_ID, FFormMemberType);
    return;
  }
  for (const auto& [kind, text] : boxes) {
    if (kind == TBox::Warning)
      ShowWarningMessage(text);
    else
      ShowInformationMessage(text);
  }
  FFormHousehold_ID = target;
  FHouseholdIDOfLastReassignment = target;
  tblPerson->Refresh();
  tblPerson->Locate("Person_ID", Variant(FFormPerson_ID), {});
  // Reopened because the row it held is that of the old household, which may have been deleted.
  tblHousehold->Close();
  tblHousehold->Open();
  RefreshHouseholdData();
  RefreshOtherPersons();
  if (TFormManager* manager = FormManager()) {
    manager->RefreshMembersOf(oldHousehold);
    manager->RefreshMembersOf(target);
    manager->RefreshAList(10);
  }
  RederiveHouseholdFilingName();
  // Read after the rederiving call, so the copy holds the name that call leaves in the table.
  FHouseholdName = tblHousehold->FieldByName("Filing_Name")->AsString();
  // Makes the next SaveAll run its full sequence instead of returning early as unchanged.
  FNeedToSave = true;
  SetStatusBarState();
}

}  // namespace ks
