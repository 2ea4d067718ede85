/*
 * Enters the six record dialogs in the form manager's dialog table, each under its class name as
 * text, so that callers can have one built by name.
 */
#include "app/foundation/form_manager.h"
#include "app/members/award_dialog.h"
#include "app/members/contact_dialog.h"
#include "app/members/donation_dialog.h"
#include "app/members/event_dialog.h"
#include "app/members/members_registration.h"
#include "app/members/service_dialog.h"
#include "app/members/training_dialog.h"

namespace ks {

namespace {

template <class T>
void RegisterRecordDialog(const char* aClassName) {
  // The lambda captures nothing: T is fixed at compile time, so each registration carries its own
  // maker and only the owner arrives at run time.
  TFormManager::RegisterDialogClass(aClassName, [](TComponent* Owner) -> TForm* { return MakeForm<T>(Owner); });
}

}  // namespace

void RegisterRecordDialogs() {
  RegisterRecordDialog<TFormAwardDlg>("TFormAwardDlg");
  RegisterRecordDialog<TFormContactDlg>("TFormContactDlg");
  RegisterRecordDialog<TFormEventDlg>("TFormEventDlg");
  RegisterRecordDialog<TFormDonationDlg>("TFormDonationDlg");
  RegisterRecordDialog<TFormServiceDlg>("TFormServiceDlg");
  RegisterRecordDialog<TFormTrainingDlg>("TFormTrainingDlg");
}

}  // namespace ks
