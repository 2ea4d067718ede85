// What the window manager calls on the windows it opens and pushes state
// into.  The windows live in later subsystems: each implements the
// interface of its kind when it is built, and the manager finds it among
// its windows by dynamic_cast, so a kind that does not exist yet is simply
// never found ("not open").
#pragma once

#include <string>

#include "platform/ui/application.h"

namespace ks {

class TTabSheet;

inline constexpr int kListCount = 22;
inline constexpr int kMemberListCount = 7;

// A docked list window (TFormListAncestor implements it).
class IManagedList {
 public:
  virtual ~IManagedList() = default;
  virtual TForm* ListForm() = 0;
  // Marks the list when the argument is true; refreshes a marked list whose
  // tab is on an active page.
  virtual void TryToRefreshTheList(bool ReallyNeedsRefreshing) = 0;
  virtual bool NeedsRefreshing() const = 0;
  // The state of the list's auto-refresh switch.
  virtual bool AutoRefresh() const = 0;
};

// Lists that follow the main window's club date or club year (awards,
// ledgers, events, contacts, donations, orders, check-in).
class IClubDateList {
 public:
  virtual ~IClubDateList() = default;
  virtual void SetClubDate() = 0;
};
class IClubYearList {
 public:
  virtual ~IClubYearList() = default;
  virtual void SetClubYear() = 0;
};

// List 11.
class ICheckInList {
 public:
  virtual ~ICheckInList() = default;
  virtual void SetRelevantClubYear() = 0;
  // Remembers the member of its current row, to select again after a
  // club-date change.
  virtual void SetCurrentPersonID() = 0;
  virtual void PopulateComboBoxes() = 0;
  // Posts tblCheckIn when it is in edit state.
  virtual void PostCheckInChanges() = 0;
  virtual void SaveAllChanges() = 0;
  virtual void SetCustomFieldDisplayName() = 0;
  // Its set-up found no current club date: the manager closes it again.
  virtual bool NeedToClose() const { return false; }
};

// List 10.
class IHouseholdList {
 public:
  virtual ~IHouseholdList() = default;
  virtual void RefreshTheListWithID(int aHousehold_ID) = 0;
};

// A record window opened by class name: its record ID is its Tag.
class IRecordWindow {
 public:
  virtual ~IRecordWindow() = default;
  // Throws away the pending changes of the window.
  virtual void CancelAllChanges() {}
  // The window holds a new record that was never saved.
  virtual bool HoldsNewRecord() const { return false; }
  // Writes the pending changes.
  virtual void SaveAllChanges() {}
  // Reads the record again (inventory, order, registration windows).
  virtual void RefreshData() {}
};

// TFormMember.
class IMemberWindow : public IRecordWindow {
 public:
  virtual void SetupRecord(int aRecordID, const std::string& aMemberType) = 0;
  // After the new-member set-up of its creation: takes over the household
  // values of member aPerson_ID for a new member of aMemberType (the main
  // window's "new member in household").
  virtual void LoadValuesFromExistingMember(int aPerson_ID, const std::string& aMemberType) = 0;
  virtual int PersonID() const = 0;
  virtual int HouseholdID() const = 0;
  // The member is read-only by the lock rule.
  virtual bool IsLocked() const { return false; }
  // Its own lists 0 to 6 (FormsWithList of the member window), by list
  // number; empty when not created.
  virtual TComponentRef<TForm>& MemberList(int aIndex) = 0;
  virtual void RefreshAttendanceData() = 0;
  virtual void RefreshHandbookData() = 0;
  virtual void RefreshMemberData() = 0;
  virtual void RefreshOtherPersons() = 0;
  virtual void RefreshHouseholdData() = 0;
  virtual void RefreshPhoto() = 0;
  virtual void RefreshRoleData() = 0;
  virtual void RefreshVisitorData() = 0;
  virtual void SetCustomFieldDisplayName() = 0;
};

// TFormHouseholdLedger.
class IHouseholdLedgerWindow : public IRecordWindow {
 public:
  virtual void RefreshTheList() = 0;
};

// The household ledger docked on the registration window's Step 2: a bare
// ledger made with CreateDialog("TFormHouseholdLedger", ...).
inline constexpr const char* HouseholdLedgerDialogClass = "TFormHouseholdLedger";
class IRegistrationLedger : public IHouseholdLedgerWindow {
 public:
  // Before its first SetupRecord: the ledger lives inside the registration
  // window.
  virtual void SetupFormWithRegistrationAsParent() = 0;
  virtual void SetupRecord(int aHousehold_ID) = 0;
  // Refreshes its fee table (tblFee).
  virtual void RefreshFeeTable() = 0;
};

// TFormHandbook.
class IHandbookWindow : public IRecordWindow {
 public:
  // Its refresh action.
  virtual void RefreshHandbook() = 0;
};

// TFormInventory, TFormRegistration: RefreshData and SaveAllChanges of
// IRecordWindow.
class IInventoryWindow : public IRecordWindow {};
class IRegistrationWindow : public IRecordWindow {};

// TFormOrder.
class IOrderWindow : public IRecordWindow {
 public:
  // True while the window deletes its own order.
  virtual bool DeletionInProgress() const = 0;
  virtual void SetFocusOnLineItem(const std::string& anItem_Number) = 0;
};

// TFormUser.
class IUserWindow : public IRecordWindow {};

// TFormPhotoList, a dialog made by CreateDialog.
inline constexpr const char* PhotoListDialogClass = "TFormPhotoList";
class IPhotoList {
 public:
  virtual ~IPhotoList() = default;
  // Starts at the member; -1: the first member.
  virtual void SetupRecord(int aPerson_ID) = 0;
};

// Windows closed by kind: the kiosk and the SQL workbench.
class IKioskWindow {
 public:
  virtual ~IKioskWindow() = default;
  // Starts the timer that brings the kiosk back to its first page when
  // nobody touches it.
  virtual void StartResetTimer() = 0;
};
class ISQLWorkbenchWindow {
 public:
  virtual ~ISQLWorkbenchWindow() = default;
};

// TFormAdmin.
class IAdminWindow {
 public:
  virtual ~IAdminWindow() = default;
  virtual void RefreshAdmin() = 0;
  // Selects its first page, then applies the security settings.
  virtual void ApplySecuritySettings() = 0;
  virtual void RefreshUserList() = 0;
  virtual void SetClubYear() = 0;
  virtual void SetCustomFieldDisplayName() = 0;
  // Its tab sheet of that name (TabSheetCurriculum, TabSheetBooks), or null.
  virtual TTabSheet* AdminTabSheet(const std::string& aName) = 0;
  // Posts its pending changes (the main window's close asks for them).
  virtual void PostAdminChanges() {}
  // Disables its "SQL Workbench" button (the workbench, once it ran SQL).
  virtual void DisableSQLWorkbenchButton() {}
};

// TFormAdminAwards, docked by the administration window on its Awards tab:
// its datasets are closed at every tab change and opened again when the tab
// is shown.
class IAdminAwardsWindow {
 public:
  virtual ~IAdminAwardsWindow() = default;
  virtual void OpenAllDatasets() = 0;
  virtual void CloseAllDatasets() = 0;
  // Posts the pending edits of the rule grids.
  virtual void Save() = 0;
  // Reads the rules again.
  virtual void Refresh() = 0;
};

// TFormDatabaseUtilitiesDlg, made by the dialog registry's CreateDialog:
// its opener sets the mode (the tabs it shows) before showing it; no mode
// shows every tab.
inline constexpr const char* DatabaseUtilitiesDialogClass = "TFormDatabaseUtilitiesDlg";
class IDatabaseUtilitiesDialog {
 public:
  virtual ~IDatabaseUtilitiesDialog() = default;
  // Set before the dialog is shown: only the restore, or only the repair.
  virtual void SetIsRestoreOnly(bool Value) = 0;
  virtual void SetIsRepairOnly(bool Value) = 0;
  // The backup alone, the backup with the restore, and the optimize and
  // repair (with SetIsOptimizeOnly or SetIsRepairOnly: one of the two).
  virtual void SetIsBackupOnly(bool Value) { (void)Value; }
  virtual void SetIsBackupAndRestore(bool Value) { (void)Value; }
  virtual void SetIsOptimizeAndRepair(bool Value) { (void)Value; }
  virtual void SetIsOptimizeOnly(bool Value) { (void)Value; }
};

// TFormDataMergeDlg, made by the dialog registry's CreateDialog: its opener
// sets the interface mode ("CheckOutIn": the check-out and check-in of a
// copy) before showing it.
inline constexpr const char* DataMergeDialogClass = "TFormDataMergeDlg";
class IDataMergeDialog {
 public:
  virtual ~IDataMergeDialog() = default;
  virtual void SetInterfaceMode(const std::string& aMode) = 0;
};

// A record dialog shown by a Show...Dialog operation.
class IRecordDialog {
 public:
  virtual ~IRecordDialog() = default;
  virtual void SetupRecord(int aRecord_ID, int aPerson_ID) = 0;
  // False when the set-up could not load its row (it said so itself): the
  // dialog is then freed without being shown.
  virtual bool RecordLoaded() const { return true; }
};
// The fee dialog is set up with the household too.
class IFeeDialog {
 public:
  virtual ~IFeeDialog() = default;
  virtual void SetupRecord(int aRecord_ID, int aHousehold_ID, int aPerson_ID) = 0;
  // False when the set-up could not load its fee (it said so itself).
  virtual bool RecordLoaded() const { return true; }
};

}  // namespace ks
