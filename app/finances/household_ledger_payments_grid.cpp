// The household ledger's payments grid: the waiver marks a changed payment
// type leaves on its fees, and deleting the selected payments.
#include <string>
#include <vector>

#include "app/finances/household_ledger.h"
#include "app/foundation/dm1.h"
#include "app/foundation/error_log.h"
#include "app/foundation/form_manager.h"
#include "app/foundation/general_helpers.h"
#include "app/foundation/ravir_query.h"
#include "app/foundation/shared_tables.h"
#include "app/main/main_routines.h"
#include "platform/runtime/sysutils.h"
#include "platform/ui/dialogs.h"

namespace ks {

// Keeps the waiver marks on fees in step with payment types, and deletes the payments selected in
// the grid. The re-marking counts the Waived payments stored for each fee, so it has to run after
// a changed type has been saved. The deletion collects its IDs first, asks once, saves pending
// edits and then hands the rows one by one to the main form; the reloads wait until all rows are
// done.
void TFormHouseholdLedger::RemarkWaivedFeesOfPayment(int32_t aPayment_ID) {
  std::vector<int32_t> fees;
  TRavirQuery applied("select Fee_ID from Fee_Payment where Payment_ID = :vPayment_ID");
  for (ksdb::TKSDBQuery& q = applied.Int("vPayment_ID", aPayment_ID).Open(); !q.Eof(); q.Next())
    fees.push_back(q.FieldByName("Fee_ID")->AsInteger());
  for (int32_t fee : fees) {
    // Waived while any "Waived" payment still pays the fee.
    TRavirQuery waivers("select count(*) from Payment where Type = 'Waived' and Payment_ID in (select Payment_ID from "
                        "Fee_Payment where Fee_ID = :vFee_ID)");
    const bool waived = waivers.Int("vFee_ID", fee).IntScalar() > 0;
    TRavirQuery("update Fee set Waived = :vWaived where Fee_ID = :vFee_ID")
        .Bool("vWaived", waived)
        .Int("vFee_ID", fee)
        .Exec();
  }
  if (fees.empty()) return;
  // The SQL update went past the open tables, so they still show the old mark. The form's own
  // table is left alone while it is being edited, because a refresh would disturb the pending
  // edit.
  RefreshedShared(DM1()->tblFee);
  if (tblFee->Active() && !IsEditMode(tblFee->State())) tblFee->Refresh();
}

void TFormHouseholdLedger::ActionDeletePaymentExecute(TPersistent*) {
  if (FormMain() == nullptr || !qryPaymentGrid->Active()) return;
  std::vector<int32_t> ids;
  // The IDs are taken before anything is deleted, since record positions in the grid shift once
  // rows go. A value that is no number becomes 0.
  for (int r : cxGridPaymentsTV1->SelectedRecords())
    ids.push_back(StrToIntDef(VarToStr(cxGridPaymentsTV1->DataController().Value(r, cxGridPaymentsTV1Payment_ID)), 0));
  const size_t k = ids.size();
  if (k == 0) {
    ShowInformationMessage("Please select one or more payments to be deleted.");
    return;
  }
  std::string question;
  if (k == 1) {
    TRavirQuery p("select Date_Received, Amount, Type from Payment where Payment_ID = :vPayment_ID");
    ksdb::TKSDBQuery& r = p.Int("vPayment_ID", ids.front()).Open();
    question = "Delete the " + DateToStr(r.FieldByName("Date_Received")->AsDateTime()) + "  " +
               MoneyText(r.FieldByName("Amount")->AsCurrency()) + " " + r.FieldByName("Type")->AsString() + " payment?";
  } else if (k == 2) {
    question = "Delete both of the selected payments?";
  } else if (k <= 6) {
    question = "Are you sure you want to delete all " + IntToStr(static_cast<int64_t>(k)) + " payments?";
  } else {
    question = "Wait! Are you SURE you want to DELETE all " + IntToStr(static_cast<int64_t>(k)) + " payments?";
  }
  if (!AskYesNo(question)) return;
  // Pending edits are stored only after a Yes; a refusal leaves them as they were.
  SaveAllChanges();
  {
    TCursorGuard hourglass;
    ProgressBar->SetMax(static_cast<int>(k));
    int done = 0;
    for (int32_t id : ids) {
      Progress(++done);
      // The routine reports its own failure; the others still go.
      if (qryPaymentGrid->Locate("Payment_ID", Variant(id), {})) FormMain()->DeletePayment(qryPaymentGrid);
    }
    // Back to a scale of 100, which the fixed steps of the posting code, such as Progress(30),
    // count on.
    ProgressBar->SetMax(100);
    Progress(-1);
  }
  cxGridPaymentsTV1->ClearSelection();
  RefreshTheList();
  RefreshMessageLine();
  cxGridPaymentsTV1->SetFocusedRow(0);
  // The other windows' refresh reloads this window too: the first row is
  // focused again after it.
  AtNextPump([](TFormHouseholdLedger& l) {
    l.RefreshOtherWindows();
    l.cxGridPaymentsTV1->SetFocusedRow(0);
  });
}

}  // namespace ks
