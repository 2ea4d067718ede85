// The club programme's windows, registered with the window manager.
#pragma once

namespace ks {

// List 11 (the check-in list) and the point recalculation dialog.
void RegisterProgrammeWindows();

}  // namespace ks
