/*
 * Lets the user pick a folder, starting at home; a path over MaxBrowsedPathLength comes back
 * empty.
 */
#include "app/foundation/browse_folder.h"

#include "app/foundation/app_settings.h"
#include "platform/ui/dialogs.h"

namespace ks {

std::string BrowseForFolderFromHome(const std::string& Title) {
  std::string chosen = BrowseForFolder(Title, HomeFolder());
  if (chosen.size() > MaxBrowsedPathLength) chosen.clear();
  return chosen;
}

}  // namespace ks
