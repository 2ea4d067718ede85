// The Attendance tab's dues: the dues-paid mark with its payment, the dues
// amount and the overpayment it may post to the household ledger.
#include <string>

#include "app/foundation/dm1.h"
#include "app/foundation/form_manager.h"
#include "app/foundation/general_helpers.h"
#include "app/foundation/session_state.h"
#include "app/foundation/shared_routines_inventory.h"
#include "app/foundation/shared_routines_members.h"
#include "app/main/main_routines.h"
#include "app/members/member_window.h"
#include "platform/ui/application.h"
#include "platform/ui/dialogs.h"

namespace ks {

bool TFormMember::DuesPdIsFromLedger() const {
  const int32_t payment = tblPerson_Session->FieldByName("Payment_ID")->AsInteger();
  return payment > 0 && GetPaymentSessionID(payment) == 0;
}

void TFormMember::DuesPdChange(TField*) {
  if (FChangingAttendanceRow) return;
  TMainWindowRoutines* main = FormMain();
  if (main == nullptr || main->RunningCreateOrEditDuesPaymentProc) return;
  DuesPaidChanged();
}

void TFormMember::DuesPaidChanged() {
  TMainWindowRoutines* main = FormMain();
  if (main == nullptr) return;
  RecalculateRowPoints();
  const int32_t duesPd = tblPerson_Session->FieldByName("Dues_Pd")->AsInteger();
  ksdb::TKSDBTable& option = *DM1()->tblOption;
  if (!option.Active()) option.Open();
  const std::string year = RelevantAttendanceYear();
  if (option.FieldByName("DuesAreCollected")->AsBoolean() &&
      TDuesEngine::GetAnnualDuesAmt(tblPerson_Session->FieldByName("Club_Name")->AsString(), year) > Currency() &&
      duesPd != FStartingDuesPdValue) {
    main->DuesPaymentIsFromLedger = false;
    TCursorGuard cursor;
    if (GetDuesFeeID(FFormPerson_ID, CurrentClubYear()) != 0) {
      RecreateDuesPayment();
      if (FormManager() != nullptr) FormManager()->RefreshAList(3);
    } else if (AskYesNo(tblPerson->FieldByName("Preferred_Name")->AsString() +
                        " does not have a Fee record representing the Annual Dues. Should one be created now so this "
                        "payment may be applied to it?")) {
      main->CreateOrEditDuesPayment(tblPerson_Session, FStartingDuesPdValue);
      FStartingDuesPdValue = tblPerson_Session->FieldByName("Dues_Pd")->AsInteger();
    } else {
      FChangingAttendanceRow = true;
      if (!IsEditMode(tblPerson_Session->State())) tblPerson_Session->Edit();
      tblPerson_Session->FieldByName("Dues_Pd")->SetAsInteger(0);
      tblPerson_Session->FieldByName("Dues_Pd_Amt")->SetAsCurrency(Currency());
      FChangingAttendanceRow = false;
    }
  }
  ReadPersonDuesBalance();
  ShowAttendanceAndDuesRatios();
}

void TFormMember::RecreateDuesPayment() {
  TMainWindowRoutines* main = FormMain();
  if (main == nullptr) return;
  const int32_t duesPd = tblPerson_Session->FieldByName("Dues_Pd")->AsInteger();
  FChangingAttendanceRow = true;
  struct TResume {
    TFormMember& Form;
    ~TResume() {
      Form.FChangingAttendanceRow = false;
      Form.cxGridMemberAttendanceTV1->DataController().EndUpdate();
    }
  } resume{*this};
  cxGridMemberAttendanceTV1->DataController().BeginUpdate();
  if (duesPd == 0) {
    if (!IsEditMode(tblPerson_Session->State())) tblPerson_Session->Edit();
    tblPerson_Session->FieldByName("Dues_Pd_Amt")->SetAsCurrency(Currency());
  }
  if (IsEditMode(tblPerson_Session->State())) tblPerson_Session->Post();
  const Currency amount = tblPerson_Session->FieldByName("Dues_Pd_Amt")->AsCurrency();
  const int32_t person = tblPerson_Session->FieldByName("Person_ID")->AsInteger();
  const Variant session = Variant(tblPerson_Session->FieldByName("Session_ID")->AsInteger());
  const int32_t payment = tblPerson_Session->FieldByName("Payment_ID")->AsInteger();
  if (payment > 0) {
    ksdb::TKSDBTable& payments = *DM1()->tblPayment;
    if (!payments.Active()) payments.Open();
    payments.Refresh();
    if (payments.Locate("Payment_ID", Variant(payment), {})) main->DeletePayment(&payments);
  }
  tblPerson_Session->Refresh();
  tblPerson_Session->Locate("Person_ID;Session_ID", VarArrayOf({Variant(person), session}), {});
  tblPerson_Session->Edit();
  tblPerson_Session->FieldByName("Dues_Pd")->SetAsInteger(duesPd);
  tblPerson_Session->FieldByName("Dues_Pd_Amt")->SetAsCurrency(amount);
  main->DuesPaymentIsFromLedger = false;
  main->CreateOrEditDuesPayment(tblPerson_Session, duesPd);
  if (IsEditMode(tblPerson_Session->State())) tblPerson_Session->Post();
  FStartingDuesPdValue = tblPerson_Session->FieldByName("Dues_Pd")->AsInteger();
  FStartingDuesPdAmt = tblPerson_Session->FieldByName("Dues_Pd_Amt")->AsCurrency();
}

void TFormMember::DuesPdAmtValidate(TGridColumn*, Variant& Value, std::string& ErrorText, bool& Error) {
  Currency entered = Value.IsNull() || Value.IsEmpty() ? Currency() : Value.AsCurrency();
  if (entered < Currency()) {
    ShowErrorMessage("Negative amounts are not permitted.");
    Value = Variant(Currency());
    return;
  }
  if (entered <= FPersonDuesBalance) return;
  // The most this row may carry is what it held plus what is still owed.
  const Currency most = FStartingDuesPdAmt + FPersonDuesBalance;
  const Currency kept = entered < most ? entered : most;
  const Currency over = entered - kept;
  Value = Variant(kept);
  (void)ErrorText;
  (void)Error;
  if (over <= Currency()) return;
  const std::string who = tblPerson->FieldByName("Preferred_Name")->AsString();
  if (!AskYesNo("An amount entered in this field is applied only to a member's dues. \r" + who +
                " only owes a balance of " + MoneyText(kept) +
                ".\r\rDo you want the overpayment of " + MoneyText(over) +
                " to be posted in the Household Ledger as an unapplied payment? \r\rNote: Answering \"No\" will "
                "result in the overpayment being discarded and only the amount owed as the balance on Dues will be "
                "posted."))
    return;
  TMainWindowRoutines* main = FormMain();
  if (main == nullptr) return;
  if (main->PostAnUnappliedPayment(FFormPerson_ID, over, tblPerson_Session->FieldByName("Session_Date")->AsDateTime()) <
      1)
    ShowErrorMessage(
        "A problem was encountered. The overpayment could not be posted. Please open the Household Ledger and review "
        "the Payments.");
  else
    ShowInformationMessage("A payment of " + MoneyText(over) + " was successfully posted.");
}

void TFormMember::DuesPdAmtChange(TField* Sender) {
  TMainWindowRoutines* main = FormMain();
  if (FChangingAttendanceRow || main == nullptr || main->RunningCreateOrEditDuesPaymentProc) return;
  if (Sender->AsCurrency() != Currency()) {
    FNeedToDeleteAndRecreateDuesPayment = true;
  } else {
    FChangingAttendanceRow = true;
    tblPerson_Session->FieldByName("Dues_Pd")->SetAsInteger(0);
    FChangingAttendanceRow = false;
    DuesPaidChanged();
  }
  ReadPersonDuesBalance();
  ShowAttendanceAndDuesRatios();
}

}  // namespace ks
