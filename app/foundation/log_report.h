// The logs of the maintenance windows: saved as a text file on request.
#pragma once

#include <string>

#include "platform/runtime/stringlist.h"

namespace ks {

// Writes Lines to FileName, each ended by CR LF, as the program's 8-bit
// text (Windows-1252); an existing file is replaced.  Raises on a failure.
void SaveLogLinesToFile(const TStrings& Lines, const std::string& FileName);

}  // namespace ks
