// The club programme's windows, registered with the window manager.
#pragma once

namespace ks {

// List 11 (the check-in list), the point recalculation dialog and the
// handbook and uniform assignment dialogs.
void RegisterProgrammeWindows();

}  // namespace ks
