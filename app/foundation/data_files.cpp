/*
 * Looks a file up under the name as given, then compares each folder entry in upper case.
 */
#include "app/foundation/data_files.h"

#include <filesystem>
#include <system_error>

#include "platform/runtime/sysutils.h"

namespace ks {

namespace fs = std::filesystem;

bool DataFileExists(const std::string& Folder, const std::string& FileName) {
  if (Folder.empty() || FileName.empty()) return false;
  std::error_code ec;
  // Saves walking the folder when the spelling already fits; a folder of that name does not count.
  if (fs::is_regular_file(fs::path(Folder) / FileName, ec)) return true;
  const std::string wanted = UpperCase(FileName);
  for (fs::directory_iterator it(Folder, ec), end; !ec && it != end; it.increment(ec)) {
    if (UpperCase(it->path().filename().string()) == wanted && it->is_regular_file(ec)) return true;
  }
  return false;
}

}  // namespace ks
