#include "app/foundation/version.h"

namespace ks {

const std::string& ProgramVersion() {
  static const std::string version = KEYSTEAD_VERSION;
  return version;
}

}  // namespace ks
