#pragma once

// The content updates' windows, and the runner the start-up calls when
// updates are due; the update check's reminder and the update history
// window, which the main and administration windows open by class name.
namespace ks {

// Registers the runner with the start-up; the program calls it once at
// start, before the main window is made.
void RegisterUpdatesWindows();

}  // namespace ks
