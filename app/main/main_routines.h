// The main window's fields that other windows set and the routines they
// call through the main-window seam: log-out, the reset of every account,
// the computer's name, the checked-out clubs, the engine's temporary files
// and the recent DATA folders; and, from its bases, the club calendar
// routines, the attendance counts and the member look-ups with the
// exchange properties they share, handbook section progress and the
// section award engine.  TFormMain is one of these; the tests
// make one without a window.  Registers itself as the main window's
// services and as FormMain() while it exists.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "app/foundation/main_window_services.h"
#include "app/main/attendance_counts.h"
#include "app/main/book_awards.h"
#include "app/main/handbook_assignment.h"
#include "app/main/club_calendar_routines.h"
#include "app/main/deletion_log.h"
#include "app/main/dues_engine.h"
#include "app/main/fee_payments.h"
#include "app/main/home_page_routines.h"
#include "app/main/lookup_renames.h"
#include "app/main/main_services.h"
#include "app/main/member_deletion.h"
#include "app/main/offerings.h"
#include "app/main/registration_routines.h"
#include "app/main/roles_routines.h"
#include "app/main/supply_orders.h"
#include "app/main/member_lookups.h"
#include "app/main/section_awards.h"
#include "app/main/section_progress.h"
#include "app/main/session_points.h"
#include "platform/runtime/stringlist.h"

namespace ks {

class TDataSet;

// True while the main window starts up; change handlers then do nothing.
extern bool MainFormIsLoading;

// The message of the database utilities until they exist.
inline constexpr const char* UtilitiesNotAvailableMessage = "The database utilities are not available in this version.";

class TMainWindowRoutines : public IMainWindowServices,
                            public TClubCalendarRoutines,
                            public TAttendanceCounts,
                            public TMemberLookups,
                            public TSessionPoints,
                            public TFeePayments,
                            public TDuesEngine,
                            public TDeletionLog,
                            public TSectionProgress,
                            public TSectionAwards,
                            public THandbookAssignment,
                            public TBookAwards,
                            public TMainServices,
                            public THomePageRoutines,
                            public TOfferings,
                            public TMemberDeletion,
                            public TSupplyOrders,
                            public TLookupRenames,
                            public TRolesRoutines,
                            public TRegistrationRoutines {
 public:
  TMainWindowRoutines();
  ~TMainWindowRoutines() override;
  TMainWindowRoutines(const TMainWindowRoutines&) = delete;
  TMainWindowRoutines& operator=(const TMainWindowRoutines&) = delete;

  // ---- IMainWindowServices
  bool MainWindowVisible() override { return false; }
  void SetStatusBar() override {}
  std::string fsGetTempPath() override;
  std::string LocaleCode() override { return FLocaleCode; }
  void SetLocaleCode(const std::string& Value) { FLocaleCode = Value; }
  int DataDialogModalResult() override { return FDataDialogModalResult; }
  void SetDataDialogModalResult(int Value) override { FDataDialogModalResult = Value; }
  void SetNeedToUpdateAdminDataPath(bool Value) override { FNeedToUpdateAdminDataPath = Value; }
  void RestoreFromBackup() override;
  void TerminateProgram() override;
  void SetChurchName(const std::string& Value) override { FChurchName = Value; }
  void SetClubName(const std::string& Value) override { FClubName = Value; }
  void SetOkToRunUpdates(bool Value) override { FOkToRunUpdates = Value; }
  void SetApplicationIsTerminating(bool Value) override { FApplicationIsTerminating = Value; }
  void SetSwitchUserWasInvoked(bool Value) override { FSwitchUserWasInvoked = Value; }
  void SetNeedToInvokeKioskMode(bool Value) override { FNeedToInvokeKioskMode = Value; }
  void SetFindDialogRecordID(int32_t Value) override { FFindDialogRecordID = Value; }
  void SetSkin(const std::string& Name) override;
  void LogoutUser() override;
  bool LogOffAllUsers(bool Ask) override;
  void LogMyComputerName() override;
  void RunRepair() override;
  std::string GetStringOfCheckedOutClubs(const std::string& aDatabase) override;
  void AddPathToMRU(const std::string& aPath, const std::string& aType) override;
  void RemovePathToMRU(const std::string& aPath, const std::string& aType) override;
  void SetDatabaseWasJustRestored(bool Value) override { FDatabaseWasJustRestored = Value; }
  void InvokeMaintenanceModeWithoutMessageDlg() override;
  void ReleaseMaintenanceModeWithoutMessageDlg() override;
  int GetCountOfUsersLoggedIn() override;
  std::string MyComputerName() override { return FMyComputerName; }
  std::string MyComputerOS() override { return FMyComputerOS; }
  bool OneClubSessionPerWeekFlag() override { return OneClubSessionPerWeek; }

  // ---- what the main window's stand-ins and the window give
  // The caption and the status texts (the main window's).
  virtual void SetFormCaption() {}
  // Ends the program by the close handler's steps, without the close
  // query, once the main window has shown; during the start-up only the
  // decision to end (the start-up unwinds).
  virtual void EndRunningProgram() { TerminateProgram(); }

  // ---- start-up and shut-down services
  // True when a supply order has Order_Status "Open".
  bool OpenOrderExists();
  // Persons checked out to this copy (0 without the tables data module).
  int32_t GetNumberOfCheckedOutMembers();
  // The downloaded update installers "updateKSdb*" (a partial download
  // too) of the DATA folder and of the program folder; with ShowNames each
  // deleted file adds a line to the log memo.  A failure is logged.
  void DeleteOldUpdateFiles(bool ShowNames);
  // The backups an update writes ("KSdb v*.*", DATA and program folder) and
  // the copies of the program file ("CopyOf_Keystead*", program folder).
  void DeleteOldSystemBackupFiles(bool ShowNames);
  // The check-out key of a Secondary copy from the check-out group table
  // that Checkout_Basis names; 0 in the Primary.  A Secondary whose key is
  // not one distinct value asks whether to end the program.
  void SetSecondaryDBCheckoutKey();
  // The users logged in, as a box (nothing while the main window loads).
  void ShowUsersLoggedIn();
  // "   - " (Prefix) and the full name of each logged-in account above 9,
  // one a line.
  std::string LoggedInUserLines(const std::string& Prefix);
  // The recovery dialog, restore-only or repair-only; false while no unit
  // registered it.
  bool ShowDatabaseUtilities(bool RestoreOnly);

  void DeleteUser(int32_t aUserID, bool ask) override { TDeletionLog::DeleteUser(aUserID, ask); }
  int32_t AddItemToAnOrder(const std::string& anItem_Number, const std::string& aSender,
                           bool aMultipack_Param) override {
    return TSupplyOrders::AddItemToAnOrder(anItem_Number, aSender, aMultipack_Param);
  }
  void AddInventoryItemToAnOrder(const std::string& anItem_Number) override {
    TSupplyOrders::AddInventoryItemToAnOrder(anItem_Number);
  }
  void DeleteInventory(int32_t aRecord_ID, bool confirm) override { TSupplyOrders::DeleteInventory(aRecord_ID, confirm); }
  bool GlobalUpdateOfGenericValue(const std::string& aGenericTableName, const std::string& aFieldName,
                                  const std::string& aValueBeforeEdit, const std::string& aValueAfterEdit,
                                  bool DisplayAMessage, const std::string& aClubYear = "") override {
    return TLookupRenames::GlobalUpdateOfGenericValue(aGenericTableName, aFieldName, aValueBeforeEdit, aValueAfterEdit,
                                                      DisplayAMessage, aClubYear);
  }
  std::string GetSectionUnitName(int32_t aSection_ID) override {
    return TSectionProgress::GetSectionUnitName(aSection_ID);
  }
  std::string GetSectionNum(int32_t aSection_ID) override { return TSectionProgress::GetSectionNum(aSection_ID); }
  // ---- roles, registration and the deletions the foundation's bulk actions call
  void UpdateLeaderServiceRecord(int32_t aPersonID) override { TRolesRoutines::UpdateLeaderServiceRecord(aPersonID); }
  void UpdatePersonRegistration(int32_t aPerson_ID, const std::string& aClub_Name, const std::string& aReg_Status,
                                TDateTime aDate) override {
    TRegistrationRoutines::UpdatePersonRegistration(aPerson_ID, aClub_Name, aReg_Status, aDate);
  }
  bool AssignHandbookToMember(int32_t aBook_ID, int32_t aPerson_ID, int32_t Is_Current, int32_t Is_Primary,
                              const std::string& anItem_Number) override {
    return THandbookAssignment::AssignHandbookToMember(aBook_ID, aPerson_ID, Is_Current, Is_Primary, anItem_Number);
  }
  bool DeletePerson(int32_t aPerson_ID, const std::string& aMailingName, bool confirm) override {
    return TMemberDeletion::DeletePerson(aPerson_ID, aMailingName, confirm);
  }
  int32_t LogDeletedRecord(const std::string& aTablename, const std::string& aPrimaryKeyFields,
                           const std::string& aPrimaryKeyValues, const std::string& aDescription, int32_t aPersonID,
                           int32_t aHouseholdID, int32_t aCheckoutKey) override {
    return TDeletionLog::LogDeletedRecord(aTablename, aPrimaryKeyFields, aPrimaryKeyValues, aDescription, aPersonID,
                                          aHouseholdID, aCheckoutKey);
  }
  void DeleteDeletionLogRecord(int32_t aDeletion_Log_ID) override {
    TDeletionLog::DeleteDeletionLogRecord(aDeletion_Log_ID);
  }

  // A line of the main window's log memo.  Without a window the lines are
  // kept in FLogMemoLines, where the tests read them.
  virtual void AddLineToLogMemo(const std::string& aLine);
  // Empties the log memo, and its lines.
  virtual void ClearLogMemo();
  virtual std::vector<std::string> LogMemoLines() const;
  // Refreshes the home page's attendance when it is showing.
  virtual void RefreshHomePageAttendance() {}
  std::vector<std::string> FLogMemoLines;

  // Deletes the engine's leftover temporary files of the DATA folder
  // ("*.tmp?" and files whose name before the first point is a number);
  // files that cannot be deleted are skipped.  A failure is logged.
  void DeleteDatabaseEngineTempFiles();

  // Opens Option when closed and copies its nine speed-check columns into
  // the fields of the same names, which the check-in list reads.
  void LoadSpeedCheckValues();
  bool SpeedCheck_Church = false;
  bool SpeedCheck_Dues = false;
  bool SpeedCheck_Uniform = false;
  bool SpeedCheck_Bible = false;
  bool SpeedCheck_Book = false;
  bool SpeedCheck_Bonus = false;
  bool SpeedCheck_Visitor = false;
  bool SpeedCheck_CustomChkbox1 = false;
  bool SpeedCheck_CustomChkbox2 = false;

  // The handbook section grids' shared state: the last default completion
  // date chosen in a History or Speed entry, and the mark that a section
  // completion is being written (the refreshes wait for it).
  TDateTime LastDefaultDate = 0;
  bool UpdatingASectionCompletedValue = false;

  // The fields, readable by everyone.
  std::string FChurchName, FClubName;
  bool FOkToRunUpdates = true;
  bool FApplicationIsTerminating = false;
  bool FSwitchUserWasInvoked = false;
  bool FNeedToInvokeKioskMode = false;
  bool FLoginFailed = false;
  int32_t FFindDialogRecordID = 0;
  std::string FLocaleCode;
  std::string FMyComputerName;
  std::string FMyComputerOS;
  int FDataDialogModalResult = 0;
  bool FNeedToUpdateAdminDataPath = false;
  bool FDatabaseWasJustRestored = false;
  bool DatabaseWasJustRestored() const { return FDatabaseWasJustRestored; }
  bool FInMaintenanceMode = false;
  int32_t FMaintenanceModeInvokedBy = 0;
  // Ticks spent in maintenance mode (the countdown).
  int FNumberOfTimerLoops = 0;
  // Set by the invoke without the question: this copy's next tick resets
  // the other accounts.
  bool FInvokedWithoutMessageDlg = false;
  bool FInKioskMode = false;
  bool FKioskWasInvoked = false;

  // ---- what the start-up sets for the business routines
  int32_t LeaderServicePinAttendanceReq = 0;
  bool CubbiesDefaultReceived = false;
  bool SuppressAwardMessagesForCubbies = false;
  bool SuppressAwardMessagesForAllClubs = false;
  bool SuppressAccumAwardAlreadyExistsMessage = false;
  // True while the award message dialog is shown.
  bool AwardMessageEditDlgIsOpen = false;
  // 0 in the Primary.
  int32_t SecondaryDBCheckout_Key = 0;
  // The awards one run created, shown and cleared by the award message.
  TStringList aListOfNewAwardIDs;

  // Set when a routine decided to end the program.
  bool FProgramEnded = false;

 private:
  // Files of Folder matching Mask; Where names the folder in the lines.
  struct TOldFiles {
    std::string Folder;
    const char* Mask;
    std::string Where;
  };
  void DeleteOldFiles(const char* Routine, bool ShowNames, const std::vector<TOldFiles>& Files);
};

// The registered routines object: the main window, or a test's; null
// before one exists.
TMainWindowRoutines* FormMain();

// Refreshes the shared Administration row (opening it when closed) and
// sets its InMaintenanceMode.
void WriteMaintenanceFlag(bool Value);
// The first column of the first row of Sql on database "Ravir" as a whole
// number; 0 without a row.
int32_t CountOf(const std::string& Sql);

// The operating system's description: the PRETTY_NAME of /etc/os-release
// and the kernel release ("Debian GNU/Linux 12 (bookworm), kernel 6.1.0").
std::string OperatingSystemText();

// True when the start-up offers the update check: an "Administrator" in
// the Primary, CheckForUpdates of Option set, and at least
// CheckForUpdatesInterval whole days between Last_CheckForUpdates of
// Administration and now, either way (a clock set back counts too).  An
// empty last check is due.
bool UpdateCheckReminderDue();

}  // namespace ks
