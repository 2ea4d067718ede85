#include "engine/access/settings.h"

#include <cstdlib>

#include "platform/runtime/inifile.h"

namespace ksdb {

namespace {

constexpr const char* kSection = "Keystead";
// The value both keys have on an installation that sets neither.
constexpr const char* kShippedEngineKey = "marrowquilt";

std::string Env(const char* name) {
  const char* v = std::getenv(name);
  return v != nullptr ? std::string(v) : std::string();
}

std::string ReadSetting(const char* key, const std::string& def) {
  ks::TMemIniFile ini;
  if (!ini.LoadFromFile(KSDBAccessSettingsFileName())) return def;
  return ini.ReadString(kSection, key, def);
}

}  // namespace

std::string KSDBAccessSettingsFileName() {
  std::string config = Env("XDG_CONFIG_HOME");
  if (config.empty()) config = Env("HOME") + "/.config";
  return config + "/Quorvel Systems/Keystead.ini";
}

std::string KSDBEngineEncryptionPassword() { return ReadSetting("EngineEncryptionPassword", kShippedEngineKey); }

std::string KSDBEngineConfigPassword() { return ReadSetting("EngineConfigPassword", kShippedEngineKey); }

}  // namespace ksdb
