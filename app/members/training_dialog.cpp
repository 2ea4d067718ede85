/*
 * Links a training row's completed state, date and club year: RecordReady hooks the date field so
 * that a new date sets the club year, and EnableCompleted unlocks both editors only for "Yes".
 */
#include "app/members/training_dialog.h"

#include "app/foundation/dm1.h"
#include "platform/runtime/sysutils.h"

namespace ks {

void TFormTrainingDlg::OpenLookups() {
  if (!DM1()->tblMember->Active()) DM1()->tblMember->Open();
  cbMember->SetListSource(DM1()->dsMember);
  FillItems(cbDescription, DM1()->tblGen_Training, "Description");
}

void TFormTrainingDlg::RecordReady() {
  tblTraining->FieldByName("Date_Completed")->OnChange = [this](TField* f) {
    // During record setup, or when the date is cleared, the club year stays as it is.
    if (FSettingUpRecord || f->IsNull()) return;
    ClubYearFromDate(f->AsDateTime());
  };
  EnableCompleted();
}

void TFormTrainingDlg::EnableCompleted() {
  const bool completed = cbCompleted->Text() == "Yes";
  for (TControl* c : std::initializer_list<TControl*>{deDateCompleted, lblDateCompleted, cbClubYear, lblClubYear})
    c->SetEnabled(completed);
}

void TFormTrainingDlg::cbCompletedSelect(TPersistent*) {
  if (!FSettingUpRecord) PostComponentEditValues();
  EnableCompleted();
}

void TFormTrainingDlg::cbMemberSelect(TPersistent*) { MemberPicked(); }

}  // namespace ks
