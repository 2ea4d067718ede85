/*
 * Fills the dialog's controls when it opens, keeps them consistent while the user edits, and
 * copies their values out on OK. The date decides whether OK and the payment check box decides
 * whether the payment controls are enabled. The payment members are written only when a payment is
 * to be posted, so a caller must test FPostPayment before reading them.
 */
#include "app/foundation/register_and_pay_dialog.h"

#include "app/foundation/dm1.h"
#include "app/foundation/session_state.h"
#include "app/foundation/shared_routines_inventory.h"
#include "app/foundation/shared_routines_lists.h"
#include "app/foundation/shared_tables.h"
#include "engine/access/table.h"
#include "platform/data/fields.h"

namespace ks {

namespace {

// An Option table without a row and a blank column both give empty text, which cbTypeChange takes
// as no waived payor.
std::string WaivedPayorName() {
  ksdb::TKSDBTable& option = OpenShared(DM1()->tblOption);
  option.First();
  return option.IsEmpty() ? std::string() : option.FieldByName("PayorNameForWaivedFees")->AsString();
}

}  // namespace

void TFormRegisterAndPayDlg::FormShow(TPersistent*) {
  edtRegistrationDate->SetDate(LastRegistrationDate());
  cbType->SetItemIndex(0);
  if (FHouseholdID == -1) {
    cbPostPayment->SetEnabled(false);
    lblMoreThanOneHousehold->SetVisible(true);
  } else {
    FillComboWithHouseholdPayors(cbPayor, FHouseholdID);
    cbPayor->SetText(GetLastPayorOfHousehold(FHouseholdID));
  }
  EnablePaymentFields(false);
  // Called directly so that OK and the date label agree with the starting date without relying on
  // a change event.
  edtRegistrationDateChange(nullptr);
}

void TFormRegisterAndPayDlg::edtRegistrationDateChange(TPersistent*) {
  const bool dated = edtRegistrationDate->Date() > 0;
  btnOK->SetEnabled(dated);
  lblDateRequired->SetVisible(!dated);
}

void TFormRegisterAndPayDlg::EnablePaymentFields(bool aEnabled) {
  for (TControl* c : std::initializer_list<TControl*>{lblType, cbType, lblAmount, edtAmount, lblReference,
                                                      edtReference, lblPayor, cbPayor, lblNote, edtNote})
    c->SetEnabled(aEnabled);
}

void TFormRegisterAndPayDlg::cbPostPaymentClick(TPersistent*) {
  EnablePaymentFields(cbPostPayment->Enabled() && cbPostPayment->Checked());
}

void TFormRegisterAndPayDlg::cbTypeChange(TPersistent*) {
  const std::string waived = WaivedPayorName();
  if (waived.empty()) return;
  if (cbType->Text() == "Discount") {
    // Added only when absent, so switching types repeatedly does not pile up duplicates.
    if (cbPayor->Items.IndexOf(waived) < 0) cbPayor->Items.Add(waived);
    cbPayor->SetItemIndex(cbPayor->Items.IndexOf(waived));
  } else if (cbPayor->Text() == waived) {
    cbPayor->SetText("");
  }
}

void TFormRegisterAndPayDlg::btnOKClick(TPersistent*) {
  // Stored before the payment test, so the date is remembered without a payment too.
  SetLastRegistrationDate(edtRegistrationDate->Date());
  FPostPayment = cbPostPayment->Enabled() && cbPostPayment->Checked();
  if (!FPostPayment) return;
  FPaymentType = cbType->Text();
  FAmount = Currency::FromDouble(edtAmount->Value()).RoundTo(2);
  FReference = edtReference->Text();
  FPayor = cbPayor->Text();
  FNote = edtNote->Text();
}

}  // namespace ks
