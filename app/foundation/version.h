// The program's version, set in the build (project VERSION in CMake), and
// the comparison of two version texts.
#pragma once

#include <string>

namespace ks {

// "major.minor.release.build", such as "1.0.0.1".
const std::string& ProgramVersion();

// Compares two version texts part by part: each part between the points is
// a whole number and a missing part counts as 0, so "5.8" equals "5.8.0.0"
// and "5.8.0.12" is newer than "5.8.0.5".  Negative when A is older than B,
// 0 when equal, positive when newer.  A text that is empty or has a part
// that is not a whole number raises EConvertError
// "'<text>' is not a valid version number".
int CompareVersions(const std::string& A, const std::string& B);

}  // namespace ks
