// The program's version, set in the build (project VERSION in CMake).
#pragma once

#include <string>

namespace ks {

// "major.minor.release.build", such as "1.0.0.1".
const std::string& ProgramVersion();

}  // namespace ks
