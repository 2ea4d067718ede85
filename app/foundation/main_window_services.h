// What the foundation calls on the main window.  The main window sits in a
// higher layer: it implements this interface and registers itself at its
// creation; the foundation reaches it only through MainWindowServices().
// Each routine of the foundation that needs the main window asks for it and
// does without it when none is registered (tests, tools).
#pragma once

#include <cstdint>
#include <stdexcept>
#include <string>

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
  // Brings the leader's Leader_Service row of the current club year up to
  // date (after the leader was made "Active").
  virtual void UpdateLeaderServiceRecord(int32_t aPersonID);
  // Adds the item to the open supply order; aCaller names the routine that
  // asks.
  virtual void AddItemToAnOrder(const std::string& aItemNumber, const std::string& aCaller, bool aShowMessage);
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
