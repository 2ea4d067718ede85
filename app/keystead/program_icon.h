// The program's icon, compiled in from resources/icons.
#pragma once

#include <string>
#include <vector>

namespace ks {

// The icon as PNG files, smallest first (16 to 256 pixels).
std::vector<std::string> ProgramIconPngs();

}  // namespace ks
