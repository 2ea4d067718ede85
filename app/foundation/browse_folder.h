// The program's folder browser over the platform's folder picker: the
// picker starts in the user's home folder (where a drive's root folder would
// be), and a chosen path longer than 260 characters is no usable choice.
#pragma once

#include <string>

namespace ks {

// The longest folder path the browser gives.
inline constexpr size_t MaxBrowsedPathLength = 260;

// The chosen folder's full path, or empty text when the user cancels or the
// path is too long.
std::string BrowseForFolderFromHome(const std::string& Title);

}  // namespace ks
