// The access layer's settings from the program's settings file.
//
// The file is the INI file of the desktop conventions:
// $XDG_CONFIG_HOME (default ~/.config) + "/Quorvel Systems/Keystead.ini",
// section "Keystead".  It is read afresh on every call, so a component
// created after the file changed sees the new value.  A missing file or key
// gives the setting's default.
//
// The values read here are keys: callers keep them out of streams, logs,
// traces and exception texts.
#pragma once

#include <string>

namespace ksdb {

// The full name of the settings file (it need not exist).
std::string KSDBAccessSettingsFileName();

// The key of the engine's remote and server encryption ("EngineEncryptionPassword").
std::string KSDBEngineEncryptionPassword();
// The password of the server's configuration file ("EngineConfigPassword").
std::string KSDBEngineConfigPassword();

}  // namespace ksdb
