#include "app/foundation/browse_folder.h"

#include <cstdlib>

#include "platform/ui/dialogs.h"

namespace ks {

std::string HomeFolder() {
  const char* home = std::getenv("HOME");
  return home != nullptr && *home != 0 ? std::string(home) : std::string("/");
}

std::string BrowseForFolderFromHome(const std::string& Title) {
  std::string chosen = BrowseForFolder(Title, HomeFolder());
  if (chosen.size() > MaxBrowsedPathLength) chosen.clear();
  return chosen;
}

}  // namespace ks
