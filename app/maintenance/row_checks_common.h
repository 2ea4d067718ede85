// What the optimize procedure's row checks share: the main window's
// routines and the pause that lets the log be read.
#pragma once

#include <stdexcept>

#include "app/main/main_routines.h"
#include "platform/ui/application.h"

namespace ks {

inline TMainWindowRoutines& RowChecksMain() {
  TMainWindowRoutines* main = FormMain();
  if (main == nullptr) throw std::runtime_error("The main window is not available.");
  return *main;
}

inline void RowChecksPause(uint32_t aMs) {
  if (Application != nullptr) Application->Sleep(aMs);
}

}  // namespace ks
