// The family of the six record dialogs of a member's rows (award, contact,
// event, donation, leadership service, training).  Each edits one row of
// its table that belongs to one member, opened only through the window
// manager's Show...Dialog operations with a record ID (0: a new row) and
// the member's Person_ID; OK means saved.
//
// TRecordDialog holds what the six share: the set-up of a row, the lock
// rule (a member checked out to another copy opens read-only and can only
// be cancelled), the status panel, the created and modified panels, the
// caption, the validation in the order the dialog gives, the audit stamps
// before and the panels, the row's ID and the list refresh after every
// post, and closing.  What differs between them (table, key column, texts,
// sizes, lists) is one row of the family table, RecordDialogFamily().
//
// A row that is not found, or a set-up that raises, is reported with the
// family's error box and log line; RecordLoaded() then answers false and
// the window manager frees the dialog without showing it.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "app/foundation/dialog_ancestor.h"
#include "app/foundation/form_manager_windows.h"
#include "engine/access/query.h"
#include "engine/access/table.h"
#include "layouts/TRecordDialog.layout.h"
#include "platform/ui/dbctrls.h"

namespace ks {

// One row of the family table.
struct TRecordDialogFamily {
  const char* ClassName;        // "TFormAwardDlg"
  const char* LogName;          // the prefix of its log lines, "FormAwardDlg"
  const char* KeyField;         // "Award_ID"
  const char* NotFoundText;     // error box of a row not found, before the ID
  const char* NotFoundLog;      // its log line, before the ID
  const char* RecordLogName;    // "Award": the table as its log lines name it
  const char* StatusBarLogName; // prefix of a failure filling the panels
  const char* CaptionWithMember;  // "Award for: "
  const char* CaptionNew;         // "Award: <New>"
  int Width, Height;
  int ListNo;                   // refreshed after every post; -1 for none
  bool NothingChangedCancels;   // "Save and Close" without a change cancels
};

// The six rows: award, contact, event, donation, service, training.
const std::vector<TRecordDialogFamily>& RecordDialogFamily();
const TRecordDialogFamily& RecordDialogFamilyOf(const std::string& aClassName);

// "   [ Locked ]": the end of a locked dialog's caption.
inline constexpr const char* LockedCaptionSuffix = "   [ Locked ]";

class TRecordDialog : public TRecordDialogLayout<TRecordDialog, TDialogAncestor>, public IRecordDialog {
  friend TRecordDialogLayout;

 public:
  using TRecordDialogLayout::TRecordDialogLayout;

  void SetupRecord(int aRecord_ID, int aPerson_ID) override;
  bool RecordLoaded() const override { return FRecordLoaded; }
  // Validates, posts a pending edit or insert; true on success.  A post
  // that fails is logged and shown, and the row stays in editing.
  virtual bool SaveAllChanges();
  // Writes the pending value of every editor.
  void PostComponentEditValues();

  const TRecordDialogFamily& Family() const { return RecordDialogFamilyOf(ClassName()); }
  int RecordID() const { return FFormRecord_ID; }
  int PersonID() const { return FFormPerson_ID; }
  bool IsLocked() const { return FIsLocked; }
  bool RecordHasChanged() const { return FRecordHasChanged; }
  bool NewRecord() const { return FNewRecord; }

 protected:
  // One required value: empty, the editor to focus and the message.
  struct TRequired {
    bool Empty;
    TWindowedControl* Editor;
    std::string Message;
  };

  void Created() override;

  // ---- what each dialog supplies
  virtual ksdb::TKSDBTable* RecordTable() const = 0;
  virtual TDBLookupComboBox* MemberBox() const = 0;
  // Focused after set-up when a member was given.
  virtual TWindowedControl* FirstEditor() const = 0;
  // In the dialog's order.
  virtual std::vector<TRequired> RequiredFields() = 0;
  // The buttons a lock disables (default: Save).
  virtual std::vector<TControl*> LockedButtons() { return {btnOK}; }
  virtual void OpenLookups() {}
  virtual void SetNewRowDefaults() {}
  // The row is loaded (or inserted), the lock rule applied.
  virtual void RecordReady() {}
  // Whether set-up sets the shared member lookup's filter.
  virtual bool UsesMemberFilter() const { return true; }
  // The club-year list of the dialog (filled at set-up), or null.
  virtual TComboBox* ClubYearBox() const { return nullptr; }
  virtual void BeforePostRow() {}
  virtual void AfterPostRow() {}
  // "Save and Close" and "Cancel and Close".
  virtual void SaveAndClose();
  virtual void CancelAndClose();
  // The member's lock: every dataset the dialog owns read-only, the
  // editors read-only, the buttons disabled, the row located again.
  virtual void ApplyLock();

  // ---- the family's shared steps
  bool Validate();
  void UpdateStatusPanel();
  void SetStatusBarModifiedBy();
  void UpdateCaption();
  // An empty entry, then every club year in order.
  void FillClubYearList(TComboBox* aBox);
  // The club year of the date into the row's Club_Year (the row put into
  // editing) when the date has one; false when it has none.
  bool ClubYearFromDate(TDateTime aDate);
  bool Editing() const;
  void CancelPending();
  void CloseWith(TModalResult aResult);
  void RefreshFamilyList();
  // The shared member list: every member, or the active and visiting.
  void SetMemberListFilter(bool aAllMembers);
  // A copy button started a new row: no ID yet, changed, status shown.
  void StartedNewRow();
  // The member box's pick: FFormPerson_ID follows it, and the caption.
  void MemberPicked();
  std::string MemberText() const;
  ksdb::TKSDBQuery* OwnQuery();
  // The list's items: the leading entries, then aField of every row of
  // aDataSet (opened when closed) in its order.
  static void FillItems(TComboBox* aBox, TDataSet* aDataSet, const std::string& aField,
                        const std::vector<std::string>& aLeading = {""});

  int FFormRecord_ID = 0;
  int FFormPerson_ID = 0;
  bool FNewRecord = false;
  bool FRecordHasChanged = false;
  bool FNeedToSave = false;
  bool FSettingUpRecord = false;
  bool FFormClosing = false;
  bool FRequiredFieldIsEmpty = false;
  bool FIsLocked = false;
  bool FRecordLoaded = false;

 private:
  void btnOKClick(TPersistent* Sender);
  void btnCancelClick(TPersistent* Sender);
  void TableBeforePost();
  void TableAfterPost();
  void TableAfterEdit();
  ksdb::TKSDBQuery* FOwnQuery = nullptr;
};

}  // namespace ks
