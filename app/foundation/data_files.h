// Files of a DATA folder by name.  Table files are matched without regard
// to letter case inside their folder, as the engine opens them.
#pragma once

#include <string>

namespace ks {

// True when Folder holds a regular file named FileName in any letter case
// ("Administration.DAT" finds "Administration.dat").
bool DataFileExists(const std::string& Folder, const std::string& FileName);

}  // namespace ks
