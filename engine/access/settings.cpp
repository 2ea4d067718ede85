#include "engine/access/settings.h"

#include "platform/runtime/registryini.h"

namespace ksdb {

namespace {

constexpr const char* kSection = "Keystead";
// The value both keys have on an installation that sets neither.
constexpr const char* kShippedEngineKey = "marrowquilt";

std::string ReadSetting(const char* key, const std::string& def) {
  return ks::TRegistryIniFile().ReadString(kSection, key, def);
}

}  // namespace

std::string KSDBAccessSettingsFileName() { return ks::TRegistryIniFile().FileName(); }

std::string KSDBEngineEncryptionPassword() { return ReadSetting("EngineEncryptionPassword", kShippedEngineKey); }

std::string KSDBEngineConfigPassword() { return ReadSetting("EngineConfigPassword", kShippedEngineKey); }

}  // namespace ksdb
