// The household ledger's fee commands: opening and adding fees through the
// fee dialog, deleting a fee, and opening the fee's member or inventory
// item.
#include <string>

#include "app/finances/household_ledger.h"
#include "app/foundation/dm1.h"
#include "app/foundation/error_log.h"
#include "app/foundation/form_manager.h"
#include "app/foundation/messages.h"
#include "app/foundation/ravir_query.h"
#include "app/foundation/shared_routines_inventory.h"
#include "app/foundation/shared_routines_members.h"
#include "app/foundation/shared_tables.h"
#include "app/main/main_routines.h"
#include "platform/runtime/sysutils.h"
#include "platform/ui/dialogs.h"

namespace ks {

namespace {

// Reads a null field as 0, so callers can treat a fee without a person the same as "no ID".
int32_t IntOf(TDataSet* aDataSet, const char* aField) {
  TField* f = aDataSet->FieldByName(aField);
  return f->IsNull() ? 0 : f->AsInteger();
}

}  // namespace

// Checks run in order and stop at the first failure: a row with both fields blank reports only the
// item number. Values are trimmed, so "   " counts as blank. An empty result means the row may be
// stored.
std::string TFormHouseholdLedger::FeeRowProblem(TDataSet* aFee) {
  if (Trim(aFee->FieldByName("Item_Number")->AsString()).empty()) return "An Item Number is required";
  if (Trim(aFee->FieldByName("Fee_Description")->AsString()).empty()) return "A Fee Description is required";
  return {};
}

// The grid's focus and the table's cursor are separate, so commands call this before reading
// tblFee; otherwise they could act on another fee.
bool TFormHouseholdLedger::FocusFeeRow() {
  if (!tblFee->Active() || tblFee->IsEmpty()) return false;
  const int rec = cxGridFeesTV1->FocusedRecord();
  // With no grid row focused, the table's current row stands as the target.
  if (rec < 0) return true;
  const Variant id = cxGridFeesTV1->DataController().Value(rec, cxGridFeesTV1Fee_ID);
  return tblFee->Locate("Fee_ID", id, {});
}

// Members that tie on both type and status come in no fixed order, as the query has no further
// sort key.
int32_t TFormHouseholdLedger::FirstMemberOfHousehold() const {
  TRavirQuery first("select Person_ID, Member_Type, Status from Person where Household_ID = :vHousehold_ID order by "
                    "Member_Type, Status");
  ksdb::TKSDBQuery& q = first.Int("vHousehold_ID", FFormHousehold_ID).Open();
  return q.Eof() ? 0 : q.FieldByName("Person_ID")->AsInteger();
}

void TFormHouseholdLedger::ActionNewFeeExecute(TPersistent*) {
  if (FormManager() == nullptr) return;
  // A pending fee edit is stored first; if that fails, the dialog does not open and the edit
  // stays.
  if (!SaveFee()) return;
  // Fee_ID 0 asks for a new fee. Active is tested after the dialog returns, so a table closed in
  // the meantime is not reloaded.
  if (FormManager()->ShowFeeDialog(0, FFormHousehold_ID, FirstMemberOfHousehold()) && tblFee->Active())
    RefreshFeeTable();
}

void TFormHouseholdLedger::ActionOpenFeeExecute(TPersistent*) {
  // The order matters: the edit is saved before FocusFeeRow moves the cursor to the focused fee.
  if (FormManager() == nullptr || !SaveFee() || !FocusFeeRow()) return;
  const int32_t fee = IntOf(tblFee, "Fee_ID");
  const int32_t person = IntOf(tblFee, "Person_ID");
  if (FormManager()->ShowFeeDialog(fee, FFormHousehold_ID, person) && tblFee->Active()) RefreshFeeTable();
}

void TFormHouseholdLedger::ActionDeleteFeeExecute(TPersistent*) {
  if (FormMain() == nullptr || !FocusFeeRow()) return;
  // Unlike the open and new commands, deleting drops a pending edit instead of saving it, even if
  // the user then answers No.
  if (IsEditMode(tblFee->State())) tblFee->Cancel();
  // Copied out now because the questions below need them.
  const std::string description = tblFee->FieldByName("Fee_Description")->AsString();
  const std::string item = tblFee->FieldByName("Item_Number")->AsString();
  const int32_t person = IntOf(tblFee, "Person_ID");
  if (!AskYesNo("Delete the \"" + description + "\"" + LineBreak + "Fee record for " + GetPersonFirstName(person) + " ?"))
    return;
  ksdb::TKSDBTable& option = OpenShared(DM1()->tblOption);
  option.Refresh();
  option.First();
  // An empty option table or a null setting counts as disabled, so the inventory question is
  // skipped and putBack stays false.
  const bool reduction = !option.IsEmpty() && !option.FieldByName("Inventory_Reduction_Enabled")->IsNull() &&
                         option.FieldByName("Inventory_Reduction_Enabled")->AsBoolean();
  TField* adjustField = tblFee->FieldByName("AdjustInventory");
  bool putBack = false;
  // Asked only when the setting is on and this fee is itself marked as having adjusted inventory.
  if (reduction && !adjustField->IsNull() && adjustField->AsBoolean())
    putBack = AskYesNo("When this Fee was created, Item number " + item + " - " + LineBreak + description +
                       " was removed from Inventory. " + LineBreak + "Do you want this item added back into Inventory?");
  // The routine reports its own failure; the window reloads either way.
  FormMain()->DeleteFee(tblFee, putBack);
  // Closing and reopening runs each query again, so payments and unapplied amounts reflect the
  // deletion.
  for (ksdb::TKSDBQuery* q : {qryPaymentGrid, qryFeesOfPayments, qryUnappliedPayments}) {
    q->Close();
    q->Open();
  }
  tblPayment->Refresh();
  tblFee->Refresh();
  // The balance and selected-fee totals are recomputed after the reloads and before the displays
  // are refreshed.
  ReadHouseholdBalance();
  RecountSelectedFees();
  RefreshActions();
  RefreshUnappliedTab();
  RefreshStatusBar();
  RefreshMessageLine();
  // Other windows are refreshed at the next pump, after this handler has finished; the form
  // manager is tested again because it may be gone by then.
  AtNextPump([](TFormHouseholdLedger&) {
    if (FormManager() == nullptr) return;
    FormManager()->RefreshAList(3);
    FormManager()->RefreshAList(11);
    FormManager()->RefreshInventoryItem();
    FormManager()->RefreshMemberAttendanceData();
    FormManager()->RefreshRegistrationForm();
  });
}

void TFormHouseholdLedger::ActionOpenMemberExecute(TPersistent*) {
  if (FormManager() == nullptr || !FocusFeeRow()) return;
  const int32_t person = IntOf(tblFee, "Person_ID");
  // A fee without a person gives 0, and the command quietly does nothing.
  if (person > 0) FormManager()->OpenForm("TFormMember", person);
}

void TFormHouseholdLedger::ActionOpenInventoryItemExecute(TPersistent*) {
  if (FormManager() == nullptr || !FocusFeeRow()) return;
  const std::string item = tblFee->FieldByName("Item_Number")->AsString();
  // The fee holds an item number while the inventory form opens by ID, hence the lookup; a result
  // of 0 or less is reported as not found.
  const int32_t id = GetInventoryIDByItemNumber(item);
  if (id <= 0) {
    ShowErrorMessage("Unable to locate an Inventory record matching Item Number " + item);
    return;
  }
  FormManager()->OpenForm("TFormInventory", id);
}

}  // namespace ks
