// What the foundation calls on the main window.  The main window sits in a
// higher layer: it implements this interface and registers itself at its
// creation; the foundation reaches it only through MainWindowServices().
// Each routine of the foundation that needs the main window asks for it and
// does without it when none is registered (tests, tools).
#pragma once

#include <cstdint>
#include <stdexcept>
#include <string>

#include "platform/runtime/datetime.h"

namespace ks {

class IMainWindowServices {
 public:
  virtual ~IMainWindowServices() = default;
  // True when the main window is on the screen.
  virtual bool MainWindowVisible() = 0;
  // Refreshes the status bar (after the database connects or disconnects).
  virtual void SetStatusBar() = 0;
  // The system's TEMP folder, with a trailing delimiter.
  virtual std::string fsGetTempPath() = 0;
  // The user's language code ("0409").
  virtual std::string LocaleCode() = 0;
  // The choice of the data-not-found dialog (0 at start).
  virtual int DataDialogModalResult() = 0;
  virtual void SetDataDialogModalResult(int Value) = 0;
  // Set when the DATA folder was chosen by browsing; the close query then
  // stores it in Administration.
  virtual void SetNeedToUpdateAdminDataPath(bool Value) = 0;
  // Opens the database utilities on their restore function.
  virtual void RestoreFromBackup() = 0;
  // Ends the program: no later start-up step runs.
  virtual void TerminateProgram() = 0;

  // What the login window, the maintenance notices and the member picker
  // call.  A main window that lacks them (the tests' stand-ins) does
  // nothing.
  virtual void SetChurchName(const std::string& Value) { (void)Value; }
  virtual void SetClubName(const std::string& Value) { (void)Value; }
  virtual void SetOkToRunUpdates(bool Value) { (void)Value; }
  virtual void SetApplicationIsTerminating(bool Value) { (void)Value; }
  virtual void SetSwitchUserWasInvoked(bool Value) { (void)Value; }
  virtual void SetNeedToInvokeKioskMode(bool Value) { (void)Value; }
  virtual void SetFindDialogRecordID(int32_t Value) { (void)Value; }
  // The minute timer: the login window stops it while it is up.
  virtual void SetMinuteTimerEnabled(bool Value) { (void)Value; }
  // The skin of the program's windows by its stored name ("Native").
  virtual void SetSkin(const std::string& Name) { (void)Name; }
  // Records the log-out of the current user.
  virtual void LogoutUser() {}
  // Marks every account logged off and releases maintenance mode, after a
  // confirmation when Ask is true; true when it did so.
  virtual bool LogOffAllUsers(bool Ask) { (void)Ask; return false; }
  // Stores this computer's name in the current user's row.
  virtual void LogMyComputerName() {}
  // Opens the database utilities on their repair function, then ends.
  virtual void RunRepair() {}
  // The club names and household letters checked out to Secondary copies,
  // comma-separated.
  virtual std::string GetStringOfCheckedOutClubs(const std::string& aDatabase) { (void)aDatabase; return {}; }
  // The recent DATA folders of table MRU_Path.
  virtual void AddPathToMRU(const std::string& aPath, const std::string& aType) { (void)aPath, (void)aType; }
  virtual void RemovePathToMRU(const std::string& aPath, const std::string& aType) { (void)aPath, (void)aType; }
  // Brings the leader's Leader_Service row of the current club year up to
  // date (after the leader was made "Active").
  virtual void UpdateLeaderServiceRecord(int32_t aPersonID);
  // What the fee offers and the bulk actions on selected members call;
  // without a main window each raises ENotAvailableInThisVersion.
  // Copies the curriculum book to the member (Is_Current and Is_Primary 1
  // for yes); true when assigned.
  virtual bool AssignHandbookToMember(int32_t aBook_ID, int32_t aPerson_ID, int32_t Is_Current, int32_t Is_Primary,
                                      const std::string& anItem_Number);
  // True only when the member was deleted.
  virtual bool DeletePerson(int32_t aPerson_ID, const std::string& aMailingName, bool confirm);
  // The new Deletion_Log_ID; -1 after a failed write.
  virtual int32_t LogDeletedRecord(const std::string& aTablename, const std::string& aPrimaryKeyFields,
                                   const std::string& aPrimaryKeyValues, const std::string& aDescription,
                                   int32_t aPersonID, int32_t aHouseholdID, int32_t aCheckoutKey);
  virtual void DeleteDeletionLogRecord(int32_t aDeletion_Log_ID);
  // aReg_Status "Yes" registers for the current club year, anything else
  // unregisters; aClub_Name decides the dues fee.
  virtual void UpdatePersonRegistration(int32_t aPerson_ID, const std::string& aClub_Name,
                                        const std::string& aReg_Status, TDateTime aDate);
  // Adds the item (its multipack with aMultipack_Param) to the open supply
  // order of the current club year; aSender names the window or routine
  // that asks.  The order's Order_ID, 0 when nothing was added.
  virtual int32_t AddItemToAnOrder(const std::string& anItem_Number, const std::string& aSender,
                                   bool aMultipack_Param);
  // The inventory window's add-to-order command (the multipack offered,
  // the item marked on order); nothing without a main window.
  virtual void AddInventoryItemToAnOrder(const std::string& anItem_Number) { (void)anItem_Number; }
  // Deletes the item and its picture, after the question when confirm,
  // and closes its window; nothing without a main window.
  virtual void DeleteInventory(int32_t aRecord_ID, bool confirm) { (void)aRecord_ID, (void)confirm; }
  // Renames aValueBeforeEdit to aValueAfterEdit in every column that
  // MetaDataSupport lists for aFieldName, except in the edited table
  // aGenericTableName; the information box first with DisplayAMessage.
  // Without a main window nothing is renamed.  False after a failure that
  // rolled the rename back.  The columns listed for one club year only
  // take aClubYear (the current club year when empty).
  virtual bool GlobalUpdateOfGenericValue(const std::string& aGenericTableName, const std::string& aFieldName,
                                          const std::string& aValueBeforeEdit, const std::string& aValueAfterEdit,
                                          bool DisplayAMessage, const std::string& aClubYear = "") {
    (void)aGenericTableName, (void)aFieldName, (void)aValueBeforeEdit, (void)aValueAfterEdit, (void)DisplayAMessage;
    (void)aClubYear;
    return true;
  }

  // What the database utilities and the content updates call.
  // Set after a successful restore: the main window then closes without
  // asking and logs every account off.
  virtual void SetDatabaseWasJustRestored(bool Value) { (void)Value; }
  // Maintenance mode at once, without the question: this copy's next
  // minute resets the other accounts.
  virtual void InvokeMaintenanceModeWithoutMessageDlg() {}
  virtual void ReleaseMaintenanceModeWithoutMessageDlg() {}
  // The accounts marked logged in (0 without the tables data module).
  virtual int GetCountOfUsersLoggedIn() { return 0; }

  // What the update check reports of this computer and the main window:
  // the computer's name, the operating system's name, the skin applied and
  // whether all active clubs meet on one weekday.
  virtual std::string MyComputerName() { return {}; }
  virtual std::string MyComputerOS() { return {}; }
  virtual std::string CurrentSkinName() { return {}; }
  virtual bool OneClubSessionPerWeekFlag() { return false; }

  // Marks the user account deleted, after the question when ask is true
  // (the account window's and the administration window's "Delete").
  virtual void DeleteUser(int32_t aUserID, bool ask);

  // The Unit_Name and Section_Num of a curriculum section (the shared
  // Section table's calculated fields); empty without a main window that
  // knows the curriculum.
  virtual std::string GetSectionUnitName(int32_t aSection_ID) { (void)aSection_ID; return {}; }
  virtual std::string GetSectionNum(int32_t aSection_ID) { (void)aSection_ID; return {}; }
};

// Raised by a main window that does not offer a routine yet.
class ENotAvailableInThisVersion : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// The registered main window, or null.
IMainWindowServices* MainWindowServices();
// Null unregisters.
void RegisterMainWindowServices(IMainWindowServices* Services);

}  // namespace ks
