// TFormPhotoList: the members' photos.  A modal window made by the window
// manager's CreateDialog as "TFormPhotoList" and set up for a member
// (SetupRecord; -1 starts at the first member by filing name); the caller
// shows it modally and it frees itself when closed.
//
// It keeps, for each member, his Photo rows (one JPEG picture each, the
// primary one shown first) and his photo count Person.Photos, which it
// brings up to date after every change it makes.  It shrinks a picture to
// the frame's width of 285 pixels (Resize, Resize All), keeping the picture
// from before the last resize in the working folder for Undo; the working
// folder is the database session's private folder, and the window refuses
// to write there when that is the user's home folder.  Both temporary files
// are deleted when the window closes.
#pragma once

#include <cstdint>
#include <string>
#include <unordered_map>

#include "app/foundation/component_classes.h"
#include "app/foundation/form_manager_windows.h"
#include "app/members/members_registration.h"
#include "engine/access/query.h"
#include "engine/access/table.h"
#include "platform/grid/grid.h"
#include "platform/ui/dbctrls.h"
#include "platform/ui/pictures.h"
// After the kinds it names.
#include "layouts/TFormPhotoList.layout.h"

namespace ks {

class TFormPhotoList : public TFormPhotoListLayout<TFormPhotoList>, public IPhotoList {
  friend TFormPhotoListLayout;

 public:
  // The layout holds the access layer's tables and queries.
  explicit TFormPhotoList(TComponent* Owner) : TFormPhotoListLayout(Owner) { RegisterProgramComponentClasses(); }

  // ---- IPhotoList
  void SetupRecord(int aPerson_ID) override;

  // The width of the frame; pictures are shrunk to it.
  static constexpr int kFrameWidth = 285;
  // The files of the last resize in the working folder.
  static constexpr const char* kOriginalFileName = "KS_tempPhoto_1.jpg";
  static constexpr const char* kResizedFileName = "KS_tempPhoto_2.jpg";

  enum class TResizeResult { Failed, Resized, Deleted };
  // Shrinks the picture of aPhoto's current row to the frame's width (a
  // picture under 30 pixels either way is a blank row and is deleted).
  // Failures are shown and logged.
  TResizeResult ResizeToStandard(ksdb::TKSDBTable* aPhoto);
  int32_t PersonID() const { return FFormPerson_ID; }
  bool MemberIsLocked() const { return IsLocked; }
  // Whether the frame shows a picture wider than itself (with 10 pixels
  // to spare).
  bool PictureIsLargerThanFrame() const;

 protected:
  void Created() override;

 private:
  void FormClose(TPersistent* Sender, TCloseAction& Action);
  void StatusBarDblClick(TPersistent* Sender);
  void dsPhotoStateChange(TPersistent* Sender);
  void cxDBImage1PropertiesAssignPicture(TPersistent* Sender);
  void cxDBDateEdit1PropertiesEditValueChanged(TPersistent* Sender);
  void cxDBNavigatorPhotoButtonsButtonClick(TPersistent* Sender, TNavigateBtn Button, bool& Handled);
  void cxGridPersonTV1FocusedRecordChanged(TGridView* View, int PreviousRecord, int Record);
  void cxGridPersonTV1DblClick(TPersistent* Sender);
  void cxGridPersonTV1KeyDown(TPersistent* Sender, TKey& Key, TShiftState Shift);
  void ActionCloseExecute(TPersistent* Sender);
  void ActionSaveAndCloseExecute(TPersistent* Sender);
  void ActionSaveExecute(TPersistent* Sender);
  void ActionOpenMemberExecute(TPersistent* Sender);
  void ActionNewPhotoExecute(TPersistent* Sender);
  void ActionResizeExecute(TPersistent* Sender);
  void ActionResizeAllExecute(TPersistent* Sender);
  void ActionUndoExecute(TPersistent* Sender);
  void ActionDeletePhotoExecute(TPersistent* Sender);
  void ActionUpdateCountExecute(TPersistent* Sender);

  void tblPersonCalcFields(TDataSet* DataSet);
  void tblPhotoAfterInsert(TDataSet* DataSet);
  void tblPhotoBeforeEdit(TDataSet* DataSet);
  void tblPhotoBeforePost(TDataSet* DataSet);
  void tblPhotoAfterPost(TDataSet* DataSet);
  void tblPhotoBeforeDelete(TDataSet* DataSet);
  void tblPhotoAfterDelete(TDataSet* DataSet);
  void tblPhotoAfterScroll(TDataSet* DataSet);

  // The selected member's lock, labels, commands and caption.
  void MemberSelected();
  // The shown photo's labels, audit stamps and frame check.
  void PhotoShown();
  void SetStatusBarModifiedBy();
  void SetStateText();
  void Recaption();
  // Shows the frame's warning and border; true when the picture is
  // larger than the frame.
  bool CheckFrame();
  void EnableCommands();
  // Posts a pending photo edit; a row without a picture is dropped there.
  void PostPendingPhoto();
  void CancelPendingPhoto();
  // Person.Photos of the current member row made equal to his rows.
  void UpdatePhotoCount();
  // The member's most recently changed photo becomes his primary one.
  void PromoteNewestPhoto(int32_t aPerson_ID);
  // After an edit of a locked member's photo was tried: the whole window
  // read-only.
  void MakeWindowReadOnly();
  // The session's private folder, which becomes TempPath; empty (after the
  // error box) when it may not hold the files.
  std::string WorkingFolder();
  std::string TempFile(const char* aName) const;
  void SaveChanges();
  void SaveAndClose();

  // Person_ID -> the club of the member's primary role of the year, read
  // once for each open of the member rows (when the main window is there to
  // tell the year): one statement instead of a search of the roles per row.
  std::unordered_map<int32_t, std::string> FPrimaryClubs;
  bool FPrimaryClubsRead = false;
  int32_t FFormPerson_ID = 0;
  // The photo to show first (the member window's choice).
  int32_t FFormAward_ID = 0;
  bool IsLocked = false;
  bool FSettingUpForm = false;
  bool FSettingUpRecord = false;
  // Set while a new row gets its defaults, so the date rule stays out.
  bool FSettingDefaults = false;
  bool FResizingAll = false;
  // The primary photo about to be deleted and its member.
  int32_t FDeletedPrimaryPhoto_ID = 0;
  int32_t FDeletedPrimaryPerson_ID = 0;
  // The working images.
  TBitmap FBitmap;
  TJPEGImage FJPEGOriginal;
  TJPEGImage FJPEGResized;
};

}  // namespace ks
