// The program entry and the composition root: the one place that knows
// every folder of the program, so that each folder names only the folders
// below it.  The executable calls RunKeysteadProgram over the Qt backend;
// the tests call it over the headless one.
#pragma once

namespace ks {

// Registers the windows of every folder with the window manager by class
// name or list number; RunKeysteadProgram calls it before the main window
// is made.
void RegisterProgramWindows();

// The application's title, the main window as the main form (its creation
// runs the start-up) and the message loop until the main window closes.
// Application must exist, with ExeName set to the program file (its folder
// is the program folder).  Returns the program's exit status: 0, also when
// the start-up ended the program before the main window showed.
int RunKeysteadProgram();

}  // namespace ks
