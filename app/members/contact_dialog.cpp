/*
 * Edits one contact and starts further contacts from it, either for the same member or with the
 * same content for another member. The base class drives loading and saving and calls the
 * overrides here for lookups, required fields and the last changes before a post. FSettingUpRecord
 * is raised while code fills a row, so that the change handlers react to the user's edits only.
 * Both copy buttons save first and stop when that fails.
 */
#include "app/members/contact_dialog.h"

#include "app/foundation/dm1.h"
#include "app/foundation/form_manager.h"
#include "app/foundation/session_state.h"
#include "app/foundation/shared_routines_clubs.h"
#include "app/main/formmain.h"
#include "platform/runtime/sysutils.h"

namespace ks {

// The flag raised here stays up after this method returns; SetupRecord lowers it on success and on
// failure alike, so it has to follow.
void TFormContactDlg::Created() {
  AppSettingUpForm = true;
  TRecordDialog::Created();
}

void TFormContactDlg::SetupRecord(int aRecord_ID, int aPerson_ID) {
  try {
    TRecordDialog::SetupRecord(aRecord_ID, aPerson_ID);
  } catch (...) {
    AppSettingUpForm = false;
    throw;
  }
  AppSettingUpForm = false;
}

void TFormContactDlg::OpenLookups() {
  if (!DM1()->tblMember->Active()) DM1()->tblMember->Open();
  cbMember->SetListSource(DM1()->dsMember);
  FillItems(cbContactType, DM1()->tblGen_Contact_Type, "Contact_Type");
  FillItems(cbPurpose, DM1()->tblGen_Contact_Purpose, "Contact_Purpose");
  qryLeader->Close();
  qryLeader->SetSQL("select Person_ID, Filing_Name from Person where Member_Type = 'Leader' order by Filing_Name");
  qryLeader->Open();
}

void TFormContactDlg::RecordReady() {
  // The handler is tied to the field, so it runs however the date is changed. Loading a row and
  // clearing the date are passed over, which leaves the club year as it was.
  tblContact->FieldByName("Contact_Date")->OnChange = [this](TField* f) {
    if (FSettingUpRecord || f->IsNull()) return;
    ClubYearFromDate(f->AsDateTime());
  };
}

std::vector<TRecordDialog::TRequired> TFormContactDlg::RequiredFields() {
  // The entry "<new>" counts as no name, the same as an empty box.
  const std::string by = cbContactBy->Text();
  return {{cbMember->Text().empty(), cbMember, "A Member Name is required"},
          {by.empty() || by == "<new>", cbContactBy, "A Contact Name is required"},
          {cbContactType->Text().empty(), cbContactType, "A Contact Type is required"}};
}

void TFormContactDlg::BeforePostRow() {
  TField* date = tblContact->FieldByName("Contact_Date");
  const std::string year = date->IsNull() ? std::string() : GetClubYearEncompassingADate(date->AsDateTime());
  // The current club year stands in when the date is null or no club year encompasses it.
  tblContact->FieldByName("Club_Year")->SetAsString(year.empty() ? CurrentClubYear() : year);
}

void TFormContactDlg::cbMemberSelect(TPersistent*) {
  if (FSettingUpRecord) return;
  MemberPicked();
  FRecordHasChanged = true;
  UpdateStatusPanel();
}

void TFormContactDlg::dsContactStateChange(TPersistent*) {
  if (FSettingUpRecord || FSettingUpForm) return;
  FRecordHasChanged = true;
  UpdateStatusPanel();
}

bool TFormContactDlg::SaveBeforeCopy() {
  // With no change noted and no edit open there is nothing to save, and the copy may go ahead.
  if (!FRecordHasChanged && !Editing()) return true;
  if (!SaveAllChanges()) return false;
  if (FormManager() != nullptr) FormManager()->RefreshAList(2);
  return true;
}

void TFormContactDlg::btnNewSameMemberClick(TPersistent*) {
  if (!SaveBeforeCopy()) return;
  // Raised until the defaults are in: otherwise the insert would mark the untouched row as
  // changed, and setting the date would run the club year handler.
  FSettingUpRecord = true;
  FNewRecord = true;
  tblContact->Insert();
  if (FFormPerson_ID != 0) tblContact->FieldByName("Person_ID")->SetAsInteger(FFormPerson_ID);
  tblContact->FieldByName("Contact_Date")->SetAsDateTime(CurrentClubDate());
  tblContact->FieldByName("Club_Year")->SetAsString(CurrentClubYear());
  FSettingUpRecord = false;
  StartedNewRow();
  SetActiveControl(cbContactBy);
}

void TFormContactDlg::btnSameContactNewMemberClick(TPersistent*) {
  if (!SaveBeforeCopy()) return;
  ksdb::TKSDBTable* t = tblContact;
  // Everything to be copied is read before Insert, since afterwards the same fields belong to the
  // new, blank row.
  TField* byField = t->FieldByName("Contact_By_ID");
  const bool hasBy = !byField->IsNull();
  const int32_t by = hasBy ? byField->AsInteger() : 0;
  const std::string type = t->FieldByName("Contact_Type")->AsString();
  const std::string purpose = t->FieldByName("Contact_Purpose")->AsString();
  TField* dateField = t->FieldByName("Contact_Date");
  const TDateTime date = !dateField->IsNull() && dateField->AsDateTime() > 1 ? dateField->AsDateTime() : CurrentClubDate();
  const std::string code = t->FieldByName("Code")->AsString();
  const std::string note = t->FieldByName("Note")->AsString();
  const std::string year = t->FieldByName("Club_Year")->AsString();
  FSettingUpRecord = true;
  SetMemberListFilter(false);
  FNewRecord = true;
  t->Insert();
  // A missing contact person stays null in the copy and does not become id 0.
  if (hasBy) byField->SetAsInteger(by);
  t->FieldByName("Contact_Type")->SetAsString(type);
  t->FieldByName("Contact_Purpose")->SetAsString(purpose);
  dateField->SetAsDateTime(date);
  t->FieldByName("Code")->SetAsString(code);
  t->FieldByName("Note")->SetAsString(note);
  t->FieldByName("Club_Year")->SetAsString(year);
  FSettingUpRecord = false;
  FFormPerson_ID = 0;
  StartedNewRow();
  UpdateCaption();
  SetActiveControl(cbMember);
}

}  // namespace ks
