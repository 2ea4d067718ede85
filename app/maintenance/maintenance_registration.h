#pragma once

// The maintenance windows, registered with the window manager by class
// name so that the main window, the login and the administration window
// make them through CreateDialog.
namespace ks {

// Registers every window of this folder; the program calls it once at
// start, before the main window is made.
void RegisterMaintenanceWindows();

}  // namespace ks
