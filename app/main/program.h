// The program entry: the application's title, the main window as the main
// form (its creation runs the start-up) and the message loop until the main
// window closes.  The executable calls it over the Qt backend; the tests
// call it over the headless one.  Application must exist, with ExeName set
// to the program file (its folder is the program folder).
#pragma once

namespace ks {

// Returns the program's exit status: 0, also when the start-up ended the
// program before the main window showed.
int RunKeysteadProgram();

}  // namespace ks
