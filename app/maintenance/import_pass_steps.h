// What every pass of the data import does between its steps: pending
// window messages let through, and the pause after a pass that lets the
// log be read.
#pragma once

#include <cmath>

#include "platform/runtime/datetime.h"
#include "platform/ui/application.h"

namespace ks {

inline void LetImportMessagesThrough() {
  if (Application != nullptr) Application->ProcessMessages();
}

inline void PauseImportOneSecond() {
  LetImportMessagesThrough();
  if (Application != nullptr) Application->Sleep(1000);
  LetImportMessagesThrough();
}

// The day of a moment, without its time.
inline TDateTime DayOfMoment(TDateTime aMoment) { return TDateTime(std::floor(static_cast<double>(aMoment))); }

}  // namespace ks
