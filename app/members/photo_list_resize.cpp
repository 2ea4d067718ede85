// The photo list's resizing: one photo to the frame's width, Undo, and
// every photo of the database at once.
#include <cmath>
#include <exception>
#include <filesystem>
#include <map>
#include <set>

#include "app/foundation/app_settings.h"
#include "app/foundation/dm0.h"
#include "app/foundation/error_log.h"
#include "app/foundation/messages.h"
#include "app/foundation/session_state.h"
#include "app/foundation/shared_routines_members.h"
#include "app/main/main_routines.h"
#include "app/members/photo_list.h"
#include "engine/access/database.h"
#include "engine/access/session.h"
#include "platform/runtime/classes.h"
#include "platform/runtime/sysutils.h"
#include "platform/ui/application.h"
#include "platform/ui/dialogs.h"

namespace ks {

namespace {

// Reads the whole file through a temporary memory stream and returns the bytes by value, so the
// result outlives the stream.
std::vector<uint8_t> FileBytes(const std::string& aFileName) {
  TMemoryStream m;
  m.LoadFromFile(aFileName);
  return m.Bytes();
}

// The stored picture's width; 0 for none or bytes that are no picture.
int StoredPictureWidth(TDataSet& aPhoto) {
  TField* image = aPhoto.FieldByName("Image");
  if (image->IsNull()) return 0;
  try {
    TPicture picture;
    picture.SetBytes(image->AsBytes());
    return picture.Width();
  } catch (const EConvertError&) {
    // Only EConvertError counts as "no picture"; other exceptions pass on to the caller. The 0
    // falls under the limit of 31 in ActionResizeAllExecute, so there a row without a readable
    // picture is deleted.
    return 0;
  }
}

}  // namespace

// Finds the folder for the resize's temp files: the database session's private folder first, then
// the current temp path. Trailing slashes are dropped, so "/data/tmp/" becomes "/data/tmp", while
// a lone "/" is kept. An empty result means the folder was refused and the user has already been
// told.
std::string TFormPhotoList::WorkingFolder() {
  std::string folder;
  if (TDM0* dm = DM0(); dm != nullptr && dm->KSDBDatabase1 != nullptr && dm->KSDBDatabase1->Session() != nullptr)
    folder = dm->KSDBDatabase1->Session()->PrivateDir();
  if (folder.empty()) folder = TempPath();
  while (folder.size() > 1 && folder.back() == '/') folder.pop_back();
  // Set before the check below, so a refused folder is the current temp path as well, as the
  // message says.
  SetTempPath(folder);
  // The home folder stands for a drive's root folder, where temporary
  // files do not belong.
  if (folder.empty() || folder == HomeFolder()) {
    ShowErrorMessage("The current TempPath is " + folder +
                     " and cannot be used for temp files. Change the folder being used for the temp files under "
                     "Admin > Options > Paths and exit and restart the database and try this action again.");
    return std::string();
  }
  return folder;
}

// Works on the current row of aPhoto, which is either the window's own tblPhoto or the table of
// the resize-all pass. The picture travels row, original file, bitmap, compressed JPEG, resized
// file, row. The result starts as Failed and changes only after a completed post or delete, so a
// refused delete also answers Failed.
TFormPhotoList::TResizeResult TFormPhotoList::ResizeToStandard(ksdb::TKSDBTable* aPhoto) {
  const std::string folder = WorkingFolder();
  if (folder.empty()) return TResizeResult::Failed;
  TResizeResult result = TResizeResult::Failed;
  try {
    TMemoryStream original;
    TField* image = aPhoto->FieldByName("Image");
    if (!image->IsNull()) original.Bytes() = image->AsBytes();
    // ActionUndoExecute reads this file back, so it has to be written before the row changes. A
    // row without a picture writes an empty file.
    original.SaveToFile(TempFile(kOriginalFileName));
    // FJPEGOriginal outlives the call. Without the Clear, a row with no picture would be measured
    // by the one loaded before it.
    FJPEGOriginal.Clear();
    if (original.Size() > 0) FJPEGOriginal.LoadFromFile(TempFile(kOriginalFileName));
    // Both sides must reach 30: a 30 x 30 picture is resized, a 200 x 29 one is treated as blank
    // and its row deleted. Nothing here tests for an upper limit, so a picture narrower than the
    // frame is stretched up to it.
    if (!FJPEGOriginal.Empty() && FJPEGOriginal.Width() >= 30 && FJPEGOriginal.Height() >= 30) {
      // Halves round to even, as the default rounding mode does.
      const int height = static_cast<int>(
          std::nearbyint(static_cast<double>(kFrameWidth) / FJPEGOriginal.Width() * FJPEGOriginal.Height()));
      // The width is always the frame's and the height keeps the proportions: a picture twice as
      // wide as the frame ends at half its height. An exact 100.5 gives 100, and 101.5 gives 102.
      FBitmap.SetSize(kFrameWidth, height);
      FBitmap.StretchDraw(TRect{0, 0, kFrameWidth, height}, FJPEGOriginal);
      FJPEGResized.CompressionQuality = 90;
      FJPEGResized.Assign(FBitmap);
      FJPEGResized.Compress();
      FJPEGResized.SaveToFile(TempFile(kResizedFileName));
      // The row enters editing only once the new picture is complete on disk, so a failure while
      // decoding or encoding leaves the stored photo untouched.
      aPhoto->Edit();
      image->SetAsBytes(FileBytes(TempFile(kResizedFileName)));
      aPhoto->Post();
      result = TResizeResult::Resized;
      // The display and the Undo command follow the window's own table only; the resize-all pass
      // uses another table and skips this.
      if (aPhoto == tblPhoto) {
        PhotoShown();
        ActionUndo->SetEnabled(true);
      }
    } else {
      // Both values are read now because the row is gone after DeletePhoto, and the promotion
      // below still needs them.
      const int32_t person = aPhoto->FieldByName("Person_ID")->AsInteger();
      const bool primary = aPhoto->FieldByName("IsPrimary")->AsBoolean();
      ShowInformationMessage("The blank photo record will be deleted for " + GetPersonFilingName(person));
      TMainWindowRoutines* main = FormMain();
      if (main != nullptr && main->DeletePhoto(aPhoto)) {
        // The photo table's own delete events look after its member.
        if (primary && aPhoto != tblPhoto) PromoteNewestPhoto(person);
        result = TResizeResult::Deleted;
      }
    }
  } catch (const std::exception& e) {
    // A failure between Edit and Post leaves the row in editing; Cancel drops that half-made
    // change. Active is tested first because a closed table has no edit to cancel.
    if (aPhoto->Active() && IsEditMode(aPhoto->State())) aPhoto->Cancel();
    WriteErrorLog(std::string("FormPhotoDlg.ResizeToStandard: ") + e.what());
    ShowErrorMessage(std::string("Unable to resize the photo due to: ") + e.what());
    result = TResizeResult::Failed;
  }
  if (aPhoto == tblPhoto) {
    CheckFrame();
    UpdatePhotoCount();
  }
  return result;
}

void TFormPhotoList::ActionResizeExecute(TPersistent*) {
  if (IsLocked || !tblPhoto->Active() || tblPhoto->IsEmpty()) return;
  // A pending edit is posted first, so that ResizeToStandard starts its own Edit and Post from a
  // settled row.
  PostPendingPhoto();
  SetBounds(Left(), Top(), 970, 590);
  TCursorGuard cursor;
  ResizeToStandard(tblPhoto);
  EnableCommands();
}

// Puts back the bytes ResizeToStandard saved before its change, and returns silently when there is
// no such file or no current photo. The file is not removed here, so it can be read again.
void TFormPhotoList::ActionUndoExecute(TPersistent*) {
  const std::string before = TempFile(kOriginalFileName);
  if (TempPath().empty() || !std::filesystem::exists(before) || !tblPhoto->Active() || tblPhoto->IsEmpty()) return;
  tblPhoto->Edit();
  tblPhoto->FieldByName("Image")->SetAsBytes(FileBytes(before));
  tblPhoto->Post();
  CheckFrame();
  PhotoShown();
}

// Runs in two passes after the user agrees: first over every photo, deleting or shrinking rows,
// then over every member to renew the counts. The window's own tables are closed for the first
// pass, and the earlier member is selected again at the end.
void TFormPhotoList::ActionResizeAllExecute(TPersistent*) {
  if (IsLocked) return;
  if (!AskYesNo(std::string("Resize ALL member photos?") + LineBreak + LineBreak +
                "This process will cycle through all photos and automatically perform the resizing operation for "
                "you." +
                LineBreak + LineBreak +
                "IMPORTANT! This procedure should only be run AFTER YOU HAVE RUN THE BACKUP UTILITY, and at a time "
                "when there are NO OTHER USERS LOGGED IN. " +
                LineBreak + LineBreak +
                "Once the process is complete, be sure to run the Optimize utility found under Admin > Database "
                "Utilities."))
    return;
  TMainWindowRoutines* main = FormMain();
  // A locked member's photos and count belong to the copy that holds him:
  // they are left as they are, and the members whose photos were skipped
  // are counted.
  std::map<int32_t, bool> locked;
  // A set, so a locked member with three photos is counted once in the closing message.
  std::set<int32_t> skipped;
  // Asks PersonIsLocked once for each member and remembers the answer. Both passes therefore treat
  // a member alike, even if his lock changes while they run.
  const auto isLocked = [&locked](int32_t aPerson_ID) {
    auto at = locked.find(aPerson_ID);
    if (at == locked.end()) at = locked.emplace(aPerson_ID, PersonIsLocked(aPerson_ID)).first;
    return at->second;
  };
  {
    TCursorGuard cursor;
    PostPendingPhoto();
    // Kept because tblPerson is closed below and loses its position; the Locate near the end uses
    // it.
    const int32_t selected = FFormPerson_ID;
    // Stays set until both tables are open again and the member is located; MemberSelected runs
    // only after it is cleared.
    FResizingAll = true;
    tblPhoto->Close();
    tblPerson->Close();
    const std::string caption = cxDBImage1->EmptyCaption.Get();
    cxDBImage1->SetDataSource(dsPhotoForResizeOp);
    cxDBImage1->EmptyCaption = std::string();
    tblPhotoForResizeOp->Open();
    // Counted before anything is deleted, and each completed turn steps once whatever its outcome:
    // ten photos with two deleted still take ten steps.
    cxProgressBar1->SetMax(tblPhotoForResizeOp->RecordCount());
    cxProgressBar1->SetPosition(0);
    cxProgressBar1->SetVisible(true);
    tblPhotoForResizeOp->First();
    while (!tblPhotoForResizeOp->Eof()) {
      const int32_t owner = tblPhotoForResizeOp->FieldByName("Person_ID")->AsInteger();
      // Here Resized only means that the row still exists. Skipped rows and pictures of 31 up to
      // the frame's width keep this value and so move on by Next.
      TResizeResult result = TResizeResult::Resized;
      if (isLocked(owner)) {
        skipped.insert(owner);
      } else if (const int width = StoredPictureWidth(*tblPhotoForResizeOp); width < 31) {
        // Too small to be a photo: the row goes, and the member keeps a
        // primary photo when he has another.
        const bool primary = tblPhotoForResizeOp->FieldByName("IsPrimary")->AsBoolean();
        // A refused delete ends the photo pass, since the same row would otherwise stay current;
        // the count pass still runs.
        if (main == nullptr || !main->DeletePhoto(tblPhotoForResizeOp)) break;
        if (primary) PromoteNewestPhoto(owner);
        result = TResizeResult::Deleted;
      } else if (width > kFrameWidth) {
        // Only a picture wider than the frame is encoded again: each
        // encoding loses a little, and narrower ones need no shrinking.
        result = ResizeToStandard(tblPhotoForResizeOp);
        if (result == TResizeResult::Failed) break;
      }
      // A deletion is taken to have made the following row current: with rows A, B and C, deleting
      // A leaves B, and a Next would skip it.
      if (result != TResizeResult::Deleted) tblPhotoForResizeOp->Next();
      cxProgressBar1->StepIt();
      Application->ProcessMessages();
    }
    cxDBImage1->EmptyCaption = caption;
    dxStatusBarModified->SetText(">>> now updating photo counts...");
    tblPhotoForResizeOp->Close();
    tblPerson->Open();
    cxProgressBar1->SetMax(tblPerson->RecordCount());
    cxProgressBar1->SetPosition(0);
    // Keeps the bound controls from following every row of the count pass.
    tblPerson->DisableControls();
    for (tblPerson->First(); !tblPerson->Eof(); tblPerson->Next()) {
      if (!isLocked(tblPerson->FieldByName("Person_ID")->AsInteger())) UpdatePhotoCount();
      cxProgressBar1->StepIt();
    }
    tblPerson->EnableControls();
    cxDBImage1->SetDataSource(dsPhoto);
    tblPhoto->Open();
    // Falls back to the first member when the earlier one cannot be found.
    if (!tblPerson->Locate("Person_ID", Variant(selected), {})) tblPerson->First();
    FResizingAll = false;
    MemberSelected();
  }
  // Leaves the progress bar in view for half a second before it is hidden.
  Application->Sleep(500);
  cxProgressBar1->SetPosition(0);
  cxProgressBar1->SetVisible(false);
  ShowInformationMessage(
      skipped.empty()
          ? std::string("All photos have been resized and photo counts have been updated. Remember to run the "
                        "Optimize utility under Admin > Database Utilities.")
          : "All photos have been resized and photo counts have been updated, except those of " +
                std::to_string(skipped.size()) + (skipped.size() == 1 ? " locked member" : " locked members") +
                ", which were skipped. Remember to run the Optimize utility under Admin > Database Utilities.");
}

}  // namespace ks
