// The main window's fields that other windows set and the routines they
// call through the main-window seam: log-out, the reset of every account,
// the computer's name, the checked-out clubs, the engine's temporary files
// and the recent DATA folders; and, from its bases, the club calendar
// routines, the attendance counts and the member look-ups with the
// exchange properties they share.  TFormMain is one of these; the tests
// make one without a window.  Registers itself as the main window's
// services and as FormMain() while it exists.
#pragma once

#include <cstdint>
#include <string>

#include "app/foundation/main_window_services.h"
#include "app/main/attendance_counts.h"
#include "app/main/club_calendar_routines.h"
#include "app/main/member_lookups.h"

namespace ks {

// The message of the database utilities until they exist.
inline constexpr const char* UtilitiesNotAvailableMessage = "The database utilities are not available in this version.";

class TMainWindowRoutines : public IMainWindowServices,
                            public TClubCalendarRoutines,
                            public TAttendanceCounts,
                            public TMemberLookups {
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

  // Deletes the engine's leftover temporary files of the DATA folder
  // ("*.tmp?" and files whose name before the first point is a number);
  // files that cannot be deleted are skipped.  A failure is logged.
  void DeleteDatabaseEngineTempFiles();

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
  bool FInMaintenanceMode = false;
  int32_t FMaintenanceModeInvokedBy = 0;
  // Set when a routine decided to end the program.
  bool FProgramEnded = false;
};

// The registered routines object: the main window, or a test's; null
// before one exists.
TMainWindowRoutines* FormMain();

// The operating system's description: the PRETTY_NAME of /etc/os-release
// and the kernel release ("Debian GNU/Linux 12 (bookworm), kernel 6.1.0").
std::string OperatingSystemText();

}  // namespace ks
