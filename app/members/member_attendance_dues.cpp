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
#include "app/main/session_row_edits.h"
#include "app/members/member_window.h"
#include "platform/ui/application.h"
#include "platform/ui/dialogs.h"

namespace ks {

bool TFormMember::DuesPdIsFromLedger() const { return SessionDuesPaidFromLedger(*tblPerson_Session); }

void TFormMember::DuesPdChange(TField*) {
  // Lets through only a change made by the user. The program's own changes to the row, and those
  // made while a payment is being created, would otherwise start the dues work again from inside
  // itself.
  if (FChangingAttendanceRow) return;
  TMainWindowRoutines* main = FormMain();
  if (main == nullptr || main->RunningCreateOrEditDuesPaymentProc) return;
  DuesPaidChanged();
}

void TFormMember::DuesPaidChanged() {
  TMainWindowRoutines* main = FormMain();
  if (main == nullptr) return;
  RecalculateRowPoints();
  // The last argument is run by ApplyDuesPaidChange when the payment has to be made anew; this
  // window then rebuilds it and refreshes the list that shows it.
  const bool acted = ApplyDuesPaidChange(*main, *tblPerson_Session, FStartingDuesPdValue, RelevantAttendanceYear(),
                                         tblPerson->FieldByName("Preferred_Name")->AsString(), FChangingAttendanceRow,
                                         [this] {
                                           RecreateDuesPayment();
                                           if (FormManager() != nullptr) FormManager()->RefreshAList(3);
                                         });
  // The starting value moves on only once the row is out of edit. While the edit is open, the mark
  // is still compared with what it was at the beginning.
  if (acted && !IsEditMode(tblPerson_Session->State()))
    FStartingDuesPdValue = tblPerson_Session->FieldByName("Dues_Pd")->AsInteger();
  ReadPersonDuesBalance();
  ShowAttendanceAndDuesRatios();
}

void TFormMember::RecreateDuesPayment() {
  TMainWindowRoutines* main = FormMain();
  if (main == nullptr) return;
  cxGridMemberAttendanceTV1->DataController().BeginUpdate();
  struct TResume {
    TFormMember& Form;
    // Ends the grid's update on every way out, an exception included; without it the grid would
    // stay frozen.
    ~TResume() { Form.cxGridMemberAttendanceTV1->DataController().EndUpdate(); }
  } resume{*this};
  RebuildDuesPayment(*main, *tblPerson_Session, FChangingAttendanceRow, "FormMember");
  // The rebuilt row is the new starting point, so the next change is measured from it.
  FStartingDuesPdValue = tblPerson_Session->FieldByName("Dues_Pd")->AsInteger();
  FStartingDuesPdAmt = tblPerson_Session->FieldByName("Dues_Pd_Amt")->AsCurrency();
}

void TFormMember::DuesPdAmtValidate(TGridColumn*, Variant& Value, std::string& ErrorText, bool& Error) {
  // An emptied cell counts as zero. A wrong amount is replaced and not refused, so Error is left
  // alone: typing -5 brings a message and leaves 0 in the cell.
  Currency entered = Value.IsNull() || Value.IsEmpty() ? Currency() : Value.AsCurrency();
  (void)ErrorText;
  (void)Error;
  if (entered < Currency()) {
    ShowErrorMessage("Negative amounts are not permitted.");
    Value = Variant(Currency());
    return;
  }
  const TDuesAmountSplit split = SplitTypedDuesAmount(FStartingDuesPdAmt, FPersonDuesBalance, entered);
  if (split.Kept == entered) return;
  // The cell takes the kept part before the main window is asked for, so the amount is cut down
  // even if the rest cannot be offered to the ledger.
  Value = Variant(split.Kept);
  TMainWindowRoutines* main = FormMain();
  if (main == nullptr) return;
  OfferDuesOverpayment(*main, FFormPerson_ID, tblPerson_Session->FieldByName("Session_Date")->AsDateTime(),
                       tblPerson->FieldByName("Preferred_Name")->AsString(), split.Kept, split.Overpaid);
}

void TFormMember::DuesPdAmtChange(TField* Sender) {
  TMainWindowRoutines* main = FormMain();
  if (FChangingAttendanceRow || main == nullptr || main->RunningCreateOrEditDuesPaymentProc) return;
  if (Sender->AsCurrency() != Currency()) {
    // The payment waits for the post: tblPerson_SessionAfterPost sees the flag and rebuilds it
    // from the saved amount.
    FNeedToDeleteAndRecreateDuesPayment = true;
  } else {
    // No amount means no dues paid, so the mark is cleared too. The flag keeps DuesPdChange quiet
    // meanwhile, and is down again before DuesPaidChanged does that work once.
    FChangingAttendanceRow = true;
    tblPerson_Session->FieldByName("Dues_Pd")->SetAsInteger(0);
    FChangingAttendanceRow = false;
    DuesPaidChanged();
  }
  ReadPersonDuesBalance();
  ShowAttendanceAndDuesRatios();
}

}  // namespace ks
