// The photo list: opening on a member, the member and photo rows, the
// photo count, deleting, saving and closing.  The resizing is in
// photo_list_resize.cpp.
#include "app/members/photo_list.h"

#include <exception>
#include <filesystem>

#include "app/foundation/dm0.h"
#include "app/foundation/error_log.h"
#include "app/foundation/form_manager.h"
#include "app/foundation/ravir_query.h"
#include "app/foundation/session_state.h"
#include "app/foundation/shared_routines_clubs.h"
#include "app/foundation/shared_routines_members.h"
#include "app/main/main_routines.h"
#include "app/members/list_fields.h"
#include "platform/runtime/sysutils.h"
#include "platform/ui/application.h"
#include "platform/ui/dialogs.h"

namespace ks {

namespace {

// Shared by Recaption and MakeWindowReadOnly, so a locked member's caption reads the same
// whichever of them sets it.
constexpr const char* kLockedSuffix = "   [ Locked ]";

}  // namespace

// The factory only constructs the window; no member is chosen until the caller runs SetupRecord.
void RegisterPhotoList() {
  TFormManager::RegisterDialogClass(PhotoListDialogClass,
                                    [](TComponent* Owner) -> TForm* { return MakeForm<TFormPhotoList>(Owner); });
}

// Hooks the dataset handlers and adds the calculated fields before SetupRecord opens the tables,
// because the first open already needs them.
void TFormPhotoList::Created() {
  FSettingUpForm = true;
  cxProgressBar1->SetVisible(false);
  dxStatusBarContainer->SetControl(cxProgressBar1);
  SetBounds(Left(), Top(), 970, 590);
  // Taken over once, at creation. FormClose sets the main window's value back to 0, so a later
  // photo list does not start on this photo.
  if (TMainWindowRoutines* main = FormMain()) FFormAward_ID = main->PhotoIDForPhotoList;
  FJPEGOriginal.CompressionQuality = 90;
  FJPEGResized.CompressionQuality = 90;
  // Both fields exist only in this window. tblPersonCalcFields fills them for each row, so their
  // names must match the ones used there.
  CreateListFields(*tblPerson, {{"vClub_Name", 30}, {"vHousehold_Name", 60}});
  tblPerson->OnCalcFields = [this](TDataSet* d) { tblPersonCalcFields(d); };
  // The clubs are read again on the first row each open calculates.
  tblPerson->BeforeOpen = [this](TDataSet*) { FPrimaryClubsRead = false; };
  // A photo being edited is kept when another member is chosen.
  tblPerson->BeforeScroll = [this](TDataSet*) { PostPendingPhoto(); };
  tblPhoto->AfterInsert = [this](TDataSet* d) { tblPhotoAfterInsert(d); };
  tblPhoto->BeforeEdit = [this](TDataSet* d) { tblPhotoBeforeEdit(d); };
  tblPhoto->BeforePost = [this](TDataSet* d) { tblPhotoBeforePost(d); };
  tblPhoto->AfterPost = [this](TDataSet* d) { tblPhotoAfterPost(d); };
  tblPhoto->BeforeDelete = [this](TDataSet* d) { tblPhotoBeforeDelete(d); };
  tblPhoto->AfterDelete = [this](TDataSet* d) { tblPhotoAfterDelete(d); };
  tblPhoto->AfterScroll = [this](TDataSet* d) { tblPhotoAfterScroll(d); };
  // Here the resize table gets only the audit stamp. The picture check, photo count and primary
  // handling are hooked to tblPhoto, so a post through this table does not run them.
  tblPhotoForResizeOp->BeforePost = [](TDataSet* d) { StampCreatedAndModified(d); };
  FSettingUpForm = false;
}

// While FSettingUpRecord is set, the row-change handlers return at once, so opening and
// positioning the tables causes no half-filled display. MemberSelected then fills the window in
// one pass at the end.
void TFormPhotoList::SetupRecord(int aPerson_ID) {
  FSettingUpRecord = true;
  {
    TCursorGuard cursor;
    try {
      if (!tblPerson->Active()) tblPerson->Open();
      // With an ID of 0 or less, such as -1, the Locate is skipped by the short circuit. An
      // unknown ID ends up on the first row in the same way.
      if (aPerson_ID <= 0 || !tblPerson->Locate("Person_ID", Variant(aPerson_ID), {})) tblPerson->First();
      // Read back from the table, since the row reached may not be the one asked for; 0 stands for
      // an empty member table.
      FFormPerson_ID = tblPerson->IsEmpty() ? 0 : tblPerson->FieldByName("Person_ID")->AsInteger();
      if (!tblPhoto->Active()) tblPhoto->Open();
      // The primary photo is the first of the index.
      if (FFormAward_ID > 0) tblPhoto->Locate("Photo_ID", Variant(FFormAward_ID), {});
      Tag = FFormPerson_ID;
    } catch (const std::exception& e) {
      const std::string message = "Person_ID: " + std::to_string(aPerson_ID) + ", " + e.what();
      ShowErrorMessage("Error: " + message);
      CancelPendingPhoto();
      WriteErrorLog("FormPhotoDlg.SetupRecord: " + message);
    }
  }
  // Outside the try block, so the handlers work again even after a failed open has been reported.
  FSettingUpRecord = false;
  MemberSelected();
  if (cxGridPerson->CanFocus()) cxGridPerson->SetFocus();
}

// ---- the member and his photo --------------------------------------------------

void TFormPhotoList::cxGridPersonTV1FocusedRecordChanged(TGridView*, int, int) {
  // SetupRecord calls MemberSelected itself, and while FResizingAll is set the focus changes must
  // not reload the window for each row.
  if (FSettingUpRecord || FResizingAll) return;
  MemberSelected();
}

// Brings the window in line with the current member row. The lock is settled first, because the
// state text, the caption and the commands enabled through PhotoShown all read IsLocked.
void TFormPhotoList::MemberSelected() {
  if (!tblPerson->Active()) return;
  FFormPerson_ID = tblPerson->IsEmpty() ? 0 : tblPerson->FieldByName("Person_ID")->AsInteger();
  Tag = FFormPerson_ID;
  IsLocked = FFormPerson_ID > 0 && PersonIsLocked(FFormPerson_ID);
  cxDBImage1->SetReadOnly(IsLocked);
  // The Original labels are written on a change of member and PhotoShown leaves them alone, so
  // they can be compared with the Current labels, which it rewrites for each picture shown.
  lblOriginalSize->SetCaption(cxDBImage1->Picture.Empty() ? std::string()
                                                          : std::to_string(cxDBImage1->Picture.Width()) + "x" +
                                                                std::to_string(cxDBImage1->Picture.Height()));
  lblOriginalBytes->SetCaption(std::to_string(cxDBImage1->Picture.Bytes().size()) + " bytes");
  SetStateText();
  Recaption();
  PhotoShown();
}

// The common refresh after a scroll, a new picture, a delete or a change of member. It reads the
// image control and not the Image field, so the control must already show the row.
void TFormPhotoList::PhotoShown() {
  const TPicture& picture = cxDBImage1->Picture;
  lblCurrentSize->SetCaption(picture.Empty() ? std::string()
                                             : std::to_string(picture.Width()) + "x" + std::to_string(picture.Height()));
  lblCurrentBytes->SetCaption(std::to_string(picture.Bytes().size()) + " bytes");
  SetStatusBarModifiedBy();
  CheckFrame();
  EnableCommands();
}

void TFormPhotoList::tblPhotoAfterScroll(TDataSet*) {
  if (FSettingUpRecord) return;
  PhotoShown();
  // Undo holds the picture from before the last resize, which belongs to the row just left; it
  // must not be put into another row.
  ActionUndo->SetEnabled(false);
}

// Resize depends on the picture now shown, while Resize All is open for any unlocked member, since
// it does not concern the current picture alone.
void TFormPhotoList::EnableCommands() {
  const bool hasPhotos = tblPhoto->Active() && !tblPhoto->IsEmpty();
  ActionResize->SetEnabled(!IsLocked && PictureIsLargerThanFrame());
  ActionResizeAll->SetEnabled(!IsLocked);
  ActionDeletePhoto->SetEnabled(!IsLocked && hasPhotos);
}

void TFormPhotoList::SetStatusBarModifiedBy() {
  try {
    TField* created = tblPhoto->Active() && !tblPhoto->IsEmpty() ? tblPhoto->FieldByName("Created") : nullptr;
    // A row whose Created is null is reported like an empty table; this also keeps the date
    // conversions below from running on it.
    if (created == nullptr || created->IsNull()) {
      dxStatusBarCreated->SetText("No photo exists");
      dxStatusBarModified->SetText("");
      return;
    }
    dxStatusBarCreated->SetText("Created " + DateTimeToStr(created->AsDateTime()));
    dxStatusBarModified->SetText("Modified " + DateTimeToStr(tblPhoto->FieldByName("Modified")->AsDateTime()) +
                                 " by " + GetUserScreenName(tblPhoto->FieldByName("Modified_By")->AsInteger()));
  } catch (const std::exception& e) {
    const std::string text = std::string("FormPhotoDlg.SetStatusBarModifiedBy: ") + e.what();
    WriteErrorLog(text);
    ShowErrorMessage(text);
  }
}

// The lock takes precedence over the edit state, so a locked member reads "Locked" whatever state
// the photo table is in.
void TFormPhotoList::SetStateText() {
  dxStatusBarState->SetText(IsLocked                                          ? "Locked"
                            : tblPhoto->Active() && IsEditMode(tblPhoto->State()) ? "Edit"
                                                                                   : "Browse");
}

void TFormPhotoList::dsPhotoStateChange(TPersistent*) { SetStateText(); }

void TFormPhotoList::Recaption() {
  if (!tblPerson->Active() || tblPerson->IsEmpty()) {
    SetCaption("Photo List");
    return;
  }
  SetCaption("Photo of: " + tblPerson->FieldByName("Mailing_Name")->AsString() + (IsLocked ? kLockedSuffix : ""));
}

// Only the width counts, with 10 pixels of slack: for a control 285 wide, a picture of 295 passes
// as fitting and one of 296 is too large.
bool TFormPhotoList::PictureIsLargerThanFrame() const {
  return !cxDBImage1->Picture.Empty() && cxDBImage1->Picture.Width() > cxDBImage1->Width() + 10;
}

bool TFormPhotoList::CheckFrame() {
  const bool larger = PictureIsLargerThanFrame();
  lblLargerThanFrame->SetVisible(larger);
  cxDBImage1->BorderColor = larger ? clYellow : clNavy;
  return larger;
}

// Runs for each calculated member row. The club map is loaded by the first row after an open and
// then only searched. Without a main window the club field is not set and the flag stays false, so
// a later row tries again.
void TFormPhotoList::tblPersonCalcFields(TDataSet* DataSet) {
  TMainWindowRoutines* main = FormMain();
  if (!FPrimaryClubsRead && main != nullptr) {
    FPrimaryClubs = main->GetPrimaryClubNamesOfMembers();
    FPrimaryClubsRead = true;
  }
  if (main != nullptr) {
    const auto it = FPrimaryClubs.find(DataSet->FieldByName("Person_ID")->AsInteger());
    // A member without an entry in the map gets an empty club name, not the value of another row.
    DataSet->FieldByName("vClub_Name")->SetAsString(it != FPrimaryClubs.end() ? it->second : std::string());
  }
  DataSet->FieldByName("vHousehold_Name")
      ->SetAsString(GetHouseholdFilingName(DataSet->FieldByName("Household_ID")->AsInteger()));
}

// ---- photo rows ----------------------------------------------------------------

void TFormPhotoList::ActionNewPhotoExecute(TPersistent*) {
  if (!tblPerson->Active() || tblPerson->IsEmpty()) return;
  // If the pending row has no picture, its post is aborted and the abort is swallowed in
  // PostPendingPhoto, so the insert below still goes ahead.
  PostPendingPhoto();
  tblPhoto->Insert();
}

// The flag covers the assignment of Photo_Date, which could otherwise set off the date editor's
// handler and have it work out Club_Year while the defaults are still being filled in.
void TFormPhotoList::tblPhotoAfterInsert(TDataSet* DataSet) {
  FSettingDefaults = true;
  DataSet->FieldByName("Person_ID")->SetAsInteger(tblPerson->FieldByName("Person_ID")->AsInteger());
  DataSet->FieldByName("Photo_Date")->SetAsDateTime(UiNow());
  DataSet->FieldByName("Club_Year")->SetAsString(CurrentClubYear());
  // A new photo starts as the primary one; tblPhotoAfterPost passes this on through
  // SetPrimaryPhotoForMember once the row has been stored.
  DataSet->FieldByName("IsPrimary")->SetAsBoolean(true);
  FSettingDefaults = false;
}

void TFormPhotoList::tblPhotoBeforeEdit(TDataSet*) {
  if (!IsLocked) return;
  // The tables cannot close inside their own edit: the switch follows it.
  Application->Post([this] { MakeWindowReadOnly(); });
  // Raises EAbort, which stops the dataset before it enters edit state.
  Abort();
}

// The tables are closed around the switch to read-only. The member table is then reopened and
// positioned before the photo table, the same order as in SetupRecord.
void TFormPhotoList::MakeWindowReadOnly() {
  for (ksdb::TKSDBTable* t : {tblPhoto, tblPerson, tblPhotoForResizeOp}) {
    t->Close();
    t->SetReadOnly(true);
  }
  qryPhotoCount->Close();
  qryPhotoCount->SetReadOnly(true);
  for (TAction* a : {ActionSaveAndClose, ActionResize, ActionResizeAll, ActionDeletePhoto, ActionUndo})
    a->SetEnabled(false);
  cxDBDateEdit1->SetEnabled(false);
  cxDBTextEditDescription->SetEnabled(false);
  tblPerson->Open();
  tblPerson->Locate("Person_ID", Variant(FFormPerson_ID), {});
  tblPhoto->Open();
  SetCaption("Photo of: " + tblPerson->FieldByName("Mailing_Name")->AsString() + kLockedSuffix);
}

void TFormPhotoList::tblPhotoBeforePost(TDataSet* DataSet) {
  TField* image = DataSet->FieldByName("Image");
  if (image->IsNull() || image->AsBytes().empty()) {
    // A row without a picture is never stored.
    DataSet->Cancel();
    // Cancel has already ended the edit: a new row is gone, and an existing row whose picture was
    // cleared keeps its stored one. The Abort below then stops the post that called this handler,
    // and PostPendingPhoto catches it.
    UpdatePhotoCount();
    Abort();
  }
  // The defaults from the insert may have been cleared by the user, so date and club year are
  // filled again just before storing.
  if (DataSet->FieldByName("Photo_Date")->IsNull()) DataSet->FieldByName("Photo_Date")->SetAsDateTime(UiNow());
  if (DataSet->FieldByName("Club_Year")->AsString().empty())
    DataSet->FieldByName("Club_Year")->SetAsString(CurrentClubYear());
  StampCreatedAndModified(DataSet);
}

// Keeps Club_Year in step with a date the user changes. It does nothing unless the photo row is
// being edited, as it writes to that row.
void TFormPhotoList::cxDBDateEdit1PropertiesEditValueChanged(TPersistent*) {
  if (FSettingUpRecord || FSettingDefaults || !tblPhoto->Active() || !IsEditMode(tblPhoto->State())) return;
  // Moves the editor's value into the field first; otherwise the year would be worked out from the
  // previous date.
  cxDBDateEdit1->PostEditValue();
  TField* date = tblPhoto->FieldByName("Photo_Date");
  std::string year = date->IsNull() ? std::string() : GetClubYearEncompassingADate(date->AsDateTime());
  // Covers both a cleared date and a date for which no club year was found.
  if (year.empty()) year = CurrentClubYear();
  tblPhoto->FieldByName("Club_Year")->SetAsString(year);
}

// Both IDs are taken before anything else, because the refresh may leave the cursor on another
// row. The refresh follows the primary change so that the rows show it, and the Locate returns to
// the photo just stored.
void TFormPhotoList::tblPhotoAfterPost(TDataSet* DataSet) {
  const int32_t photo = DataSet->FieldByName("Photo_ID")->AsInteger();
  const int32_t person = DataSet->FieldByName("Person_ID")->AsInteger();
  UpdatePhotoCount();
  if (DataSet->FieldByName("IsPrimary")->AsBoolean()) TMainWindowRoutines::SetPrimaryPhotoForMember(person, photo);
  tblPhoto->Refresh();
  tblPhoto->Locate("Photo_ID", Variant(photo), {});
}

void TFormPhotoList::cxDBImage1PropertiesAssignPicture(TPersistent*) {
  // A new picture is stored at once.
  PostPendingPhoto();
  // Called even when nothing was pending, so the size labels and the frame warning follow the new
  // picture in either case.
  PhotoShown();
}

// Only EAbort is swallowed. Any other failure of the post goes on to the caller, so steps that
// rely on the photo being stored are not reached.
void TFormPhotoList::PostPendingPhoto() {
  if (!tblPhoto->Active() || !IsEditMode(tblPhoto->State())) return;
  try {
    tblPhoto->Post();
  } catch (const EAbort&) {
    // The row had no picture and was dropped.
  }
}

void TFormPhotoList::CancelPendingPhoto() {
  if (tblPhoto->Active() && IsEditMode(tblPhoto->State())) tblPhoto->Cancel();
}

// ---- deleting ------------------------------------------------------------------

void TFormPhotoList::cxDBNavigatorPhotoButtonsButtonClick(TPersistent*, TNavigateBtn Button, bool& Handled) {
  if (Button != TNavigateBtn::nbDelete) return;
  // Keeps the navigator from deleting the row itself, so the lock check and the question below
  // cannot be bypassed.
  Handled = true;
  ActionDeletePhotoExecute(nullptr);
}

void TFormPhotoList::cxGridPersonTV1KeyDown(TPersistent*, TKey& Key, TShiftState) {
  if (Key != VK_DELETE) return;
  // The key is swallowed even when deleting is disabled; passed on, it would reach the grid of
  // members, not the photo.
  Key = 0;
  if (ActionDeletePhoto->Enabled()) ActionDeletePhotoExecute(nullptr);
}

void TFormPhotoList::ActionDeletePhotoExecute(TPersistent*) {
  if (IsLocked || !tblPhoto->Active() || tblPhoto->IsEmpty()) return;
  CancelPendingPhoto();
  // Tested a second time because cancelling an unsaved new row can leave the member with no
  // photos.
  if (tblPhoto->IsEmpty()) return;
  if (!AskYesNo("Delete the photo for " + tblPerson->FieldByName("Mailing_Name")->AsString() + "?")) return;
  if (TMainWindowRoutines* main = FormMain()) main->DeletePhoto(tblPhoto);
}

// The row can no longer be read after the delete, so its IDs are noted here for
// tblPhotoAfterDelete. For a photo that is not primary both are 0, which means no successor is
// needed.
void TFormPhotoList::tblPhotoBeforeDelete(TDataSet* DataSet) {
  const bool primary = DataSet->FieldByName("IsPrimary")->AsBoolean();
  FDeletedPrimaryPhoto_ID = primary ? DataSet->FieldByName("Photo_ID")->AsInteger() : 0;
  FDeletedPrimaryPerson_ID = primary ? DataSet->FieldByName("Person_ID")->AsInteger() : 0;
}

// A successor is promoted before the refresh, so the reloaded rows already show the new primary
// photo. The IDs are then zeroed so that they cannot act on a later delete.
void TFormPhotoList::tblPhotoAfterDelete(TDataSet*) {
  if (FDeletedPrimaryPhoto_ID > 0) PromoteNewestPhoto(FDeletedPrimaryPerson_ID);
  FDeletedPrimaryPhoto_ID = FDeletedPrimaryPerson_ID = 0;
  UpdatePhotoCount();
  tblPhoto->Refresh();
  PhotoShown();
}

// Sorted by Modified descending, the first row is the latest one. When the last photo has been
// deleted the query is empty and no primary is set.
void TFormPhotoList::PromoteNewestPhoto(int32_t aPerson_ID) {
  TRavirQuery newest("select * from Photo where Person_ID = :vPerson_ID order by Modified desc");
  newest.Int("vPerson_ID", aPerson_ID);
  ksdb::TKSDBQuery& q = newest.Open();
  if (q.Eof()) return;
  TMainWindowRoutines::SetPrimaryPhotoForMember(aPerson_ID, q.FieldByName("Photo_ID")->AsInteger());
}

// ---- the photo count -----------------------------------------------------------

void TFormPhotoList::UpdatePhotoCount() {
  if (!tblPerson->Active() || tblPerson->IsEmpty()) return;
  const int32_t person = tblPerson->FieldByName("Person_ID")->AsInteger();
  // Closed before the parameter changes and opened again, so the count is read afresh for this
  // member.
  qryPhotoCount->Close();
  qryPhotoCount->ParamByName("vPerson_ID")->SetAsInteger(person);
  qryPhotoCount->Open();
  const int32_t count = qryPhotoCount->FieldByName("aCount")->AsInteger();
  qryPhotoCount->Close();
  TField* photos = tblPerson->FieldByName("Photos");
  // An unchanged count is not written, which spares the member row a new Modified stamp. A null
  // Photos counts as different, so with no photos it is still set to 0.
  if (!photos->IsNull() && photos->AsInteger() == count) return;
  tblPerson->Edit();
  photos->SetAsInteger(count);
  // Stamped here by hand, since Created hooks no BeforePost handler to tblPerson; it must come
  // between Edit and Post.
  StampCreatedAndModified(tblPerson);
  tblPerson->Post();
}

void TFormPhotoList::ActionUpdateCountExecute(TPersistent*) { UpdatePhotoCount(); }

// ---- saving and closing --------------------------------------------------------

void TFormPhotoList::SaveChanges() {
  PostPendingPhoto();
  // Comes after the post, so that a refresh elsewhere can find the stored photo.
  if (TFormManager* manager = FormManager()) manager->RefreshMemberPhotos();
}

void TFormPhotoList::SaveAndClose() {
  SaveChanges();
  tblPhoto->Close();
  tblPerson->Close();
  Close();
}

void TFormPhotoList::ActionSaveExecute(TPersistent*) { SaveChanges(); }
void TFormPhotoList::ActionSaveAndCloseExecute(TPersistent*) { SaveAndClose(); }

// Unlike Save and Close, this drops a pending photo edit and does not ask for the member photos to
// be refreshed.
void TFormPhotoList::ActionCloseExecute(TPersistent*) {
  CancelPendingPhoto();
  Close();
}

void TFormPhotoList::ActionOpenMemberExecute(TPersistent*) {
  if (FFormPerson_ID <= 0) return;
  // Stored before the member window opens, so that window can read the new photo. SaveAndClose
  // then finds nothing left to post and only refreshes and closes.
  PostPendingPhoto();
  if (TFormManager* manager = FormManager()) manager->OpenForm("TFormMember", FFormPerson_ID);
  SaveAndClose();
}

void TFormPhotoList::cxGridPersonTV1DblClick(TPersistent*) { ActionOpenMemberExecute(nullptr); }

// Shows the working folder in place of the Modified text until SetStatusBarModifiedBy next writes
// that panel.
void TFormPhotoList::StatusBarDblClick(TPersistent*) { dxStatusBarModified->SetText("TempPath = " + TempPath()); }

// Pending edits are cancelled before the tables close. Callers that want to keep an edit must post
// it first, as SaveChanges does.
void TFormPhotoList::FormClose(TPersistent*, TCloseAction& Action) {
  CancelPendingPhoto();
  FBitmap = TBitmap();
  FJPEGOriginal.Clear();
  FJPEGResized.Clear();
  for (ksdb::TKSDBTable* t : {tblPhoto, tblPerson, tblPhotoForResizeOp}) t->Close();
  for (const char* name : {kOriginalFileName, kResizedFileName}) {
    std::error_code ignored;
    // With an empty TempPath the name would become "/KS_tempPhoto_1.jpg", a file in the root
    // folder, hence the test. The error code overload keeps a missing file from raising an
    // exception during the close.
    if (!TempPath().empty()) std::filesystem::remove(TempFile(name), ignored);
  }
  if (TMainWindowRoutines* main = FormMain()) main->PhotoIDForPhotoList = 0;
  Action = TCloseAction::caFree;
}

std::string TFormPhotoList::TempFile(const char* aName) const { return TempPath() + "/" + aName; }

}  // namespace ks
