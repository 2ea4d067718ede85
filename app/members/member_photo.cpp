// The member window's photo box: the primary photo first, the count label,
// the rules of a photo row posted from the window, and "View/Edit the
// photo", which opens the photo list on the photo shown.
#include <exception>

#include "app/foundation/form_manager.h"
#include "app/foundation/session_state.h"
#include "app/foundation/shared_routines_members.h"
#include "app/main/main_routines.h"
#include "app/members/member_window.h"
#include "platform/runtime/sysutils.h"
#include "platform/ui/application.h"
#include "platform/ui/dialogs.h"

namespace ks {

// Connects the photo table's events. A new row marks the member's record as changed, posting it
// fills in its fixed fields and makes it the primary photo, and both posting and deleting bring
// the member's stored count up to date.
void TFormMember::SetupPhotoBox() {
  tblPhoto->AfterOpen = [this](TDataSet* d) { tblPhotoAfterOpen(d); };
  tblPhoto->BeforePost = [this](TDataSet* d) { tblPhotoBeforePost(d); };
  tblPhoto->AfterPost = [this](TDataSet* d) { tblPhotoAfterPost(d); };
  tblPhoto->AfterInsert = [this](TDataSet*) {
    FPersonRecordHasChanged = true;
    SetStatusBarState();
  };
  tblPhoto->AfterDelete = [this](TDataSet*) { UpdatePhotoCount(); };
}

void TFormMember::tblPhotoAfterOpen(TDataSet*) {
  tblPhoto->Locate("IsPrimary", Variant(true), {});
  SetPhotoCountLabel();
}

void TFormMember::SetPhotoCountLabel() {
  const int count = tblPhoto->Active() ? tblPhoto->RecordCount() : 0;
  lblPhotoCount->SetCaption(std::to_string(count) + " photos");
}

// The label is set here as well because the handler that sets it on opening is tied to AfterOpen,
// not to a refresh.
void TFormMember::RefreshPhoto() {
  if (!tblPhoto->Active()) return;
  tblPhoto->Refresh();
  tblPhoto->First();
  SetPhotoCountLabel();
}

// Runs for edited rows as well as new ones, so changing a photo also gives it the current date and
// club year and marks it as primary.
void TFormMember::tblPhotoBeforePost(TDataSet* DataSet) {
  DataSet->FieldByName("Person_ID")->SetAsInteger(FFormPerson_ID);
  DataSet->FieldByName("Photo_Date")->SetAsDateTime(UiNow());
  DataSet->FieldByName("Club_Year")->SetAsString(CurrentClubYear());
  DataSet->FieldByName("IsPrimary")->SetAsBoolean(true);
  StampCreatedAndModified(DataSet);
}

void TFormMember::tblPhotoAfterPost(TDataSet* DataSet) {
  TField* image = DataSet->FieldByName("Image");
  // A null image counts as 0 bytes, like an empty one. Such a row goes to DeletePhoto and leaves
  // before the step that would make it the member's primary photo.
  const size_t size = image->IsNull() ? 0 : image->AsBytes().size();
  if (size < 1) {
    if (TMainWindowRoutines* main = FormMain()) main->DeletePhoto(DataSet);
    return;
  }
  // The photo list shrinks what it stores; only a picture put straight into
  // this box is warned about.
  if (!FNowOpeningPhotoDlg && size > 50000)
    ShowWarningMessage(
        "The image size for this photo is BIG!  Storing large image sizes is not necessary and will bloat your data "
        "folder and reduce performance. Double-click the photo to open the Photo List dialog and then click the "
        "Resize button.");
  // The id is read before the refresh, which can move the cursor, and then leads back to the same
  // photo.
  const int32_t photo = DataSet->FieldByName("Photo_ID")->AsInteger();
  TMainWindowRoutines::SetPrimaryPhotoForMember(FFormPerson_ID, photo);
  tblPhoto->Refresh();
  tblPhoto->Locate("Photo_ID", Variant(photo), {});
  UpdatePhotoCount();
}

// Copies the number of photo rows to the member's Photos field. An equal value is not written, so
// the member is not posted without need; a null is replaced even when the count is 0. With 2
// stored and 3 rows, 3 is written.
void TFormMember::UpdatePhotoCount() {
  SetPhotoCountLabel();
  if (!tblPhoto->Active() || !tblPerson->Active() || tblPerson->IsEmpty()) return;
  TField* photos = tblPerson->FieldByName("Photos");
  const int count = tblPhoto->RecordCount();
  if (!photos->IsNull() && photos->AsInteger() == count) return;
  // Pending changes of the member stay for the save and its checks.
  const bool wasEditing = IsEditMode(tblPerson->State());
  if (!wasEditing) tblPerson->Edit();
  photos->SetAsInteger(count);
  if (!wasEditing) tblPerson->Post();
}

// Saves the window first and gives up if that fails. FNowOpeningPhotoDlg keeps a second call from
// opening another list and also silences the size warning for photos posted meanwhile.
void TFormMember::ActionViewPhotoExecute(TPersistent*) {
  if (FNowOpeningPhotoDlg || FIsLocked) return;
  if (!SaveAll()) return;
  if (!TFormManager::DialogClassRegistered(PhotoListDialogClass)) {
    ShowInformationMessage("The photo list is not available in this version.");
    return;
  }
  FNowOpeningPhotoDlg = true;
  TForm* dialog = nullptr;
  try {
    if (tblPhoto->Active() && IsEditMode(tblPhoto->State())) tblPhoto->Post();
    // The list reads the photo to show first as it is made.
    if (TMainWindowRoutines* main = FormMain())
      main->PhotoIDForPhotoList =
          tblPhoto->Active() && !tblPhoto->IsEmpty() ? tblPhoto->FieldByName("Photo_ID")->AsInteger() : 0;
    dialog = TFormManager::CreateDialog(PhotoListDialogClass, Application);
    if (auto* photos = dynamic_cast<IPhotoList*>(dialog)) photos->SetupRecord(FFormPerson_ID);
  } catch (...) {
    // The flag must be lowered on failure too, or the command would refuse to run again.
    FNowOpeningPhotoDlg = false;
    if (dialog != nullptr) dialog->Release();
    throw;
  }
  if (dialog != nullptr) ShowModalAndFree(dialog);
  FNowOpeningPhotoDlg = false;
  // The list may have changed photos and the member's count, so both tables are read again.
  if (tblPhoto->Active()) RefreshPhoto();
  if (tblPerson->Active()) tblPerson->Refresh();
}

void TFormMember::cxDBNavigatorPhotoButtonClick(TPersistent*, TNavigateBtn Button, bool& Handled) {
  if (Button != TNavigateBtn::nbCustom) return;
  // Marked as handled even when the action is disabled, so the navigator adds no handling of its
  // own for this button.
  Handled = true;
  if (ActionViewPhoto->Enabled()) ActionViewPhotoExecute(nullptr);
}

}  // namespace ks
