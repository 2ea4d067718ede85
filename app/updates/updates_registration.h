#pragma once

// The content updates' windows, and the runner the start-up calls when
// updates are due.
namespace ks {

// Registers the runner with the start-up; the program calls it once at
// start, before the main window is made.
void RegisterUpdatesWindows();

}  // namespace ks
