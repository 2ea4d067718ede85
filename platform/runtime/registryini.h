// TRegistryIniFile: the per-user settings of the program, kept in an INI
// file where a Windows installation would use the registry.
//
// The file is $XDG_CONFIG_HOME (default ~/.config) + "/Quorvel Systems/" +
// the file name.  Every read loads the file afresh; every write takes an
// advisory lock on a lock file beside it, reads the file afresh, changes
// that one value and replaces the file whole.  Two running copies of the
// program therefore never undo each other's values, and a crash never
// leaves half a file.  The file is readable and writable by its owner only,
// as it may hold passwords.
#pragma once

#include <cstdint>
#include <string>

namespace ks {

// $XDG_CONFIG_HOME, else $HOME/.config.
std::string UserConfigFolder();

class TRegistryIniFile {
 public:
  // Name: the file's name in the settings folder ("Keystead.ini").
  explicit TRegistryIniFile(const std::string& Name = "Keystead.ini");
  // The full path of the file (it need not exist).
  const std::string& FileName() const { return FFileName; }

  bool SectionExists(const std::string& Section) const;
  bool ValueExists(const std::string& Section, const std::string& Key) const;
  // Absent values read as Default.
  std::string ReadString(const std::string& Section, const std::string& Key, const std::string& Default) const;
  int64_t ReadInteger(const std::string& Section, const std::string& Key, int64_t Default) const;
  // Each write reaches the file before it returns.  Raises Exception when
  // the folder or the file cannot be written.
  void WriteString(const std::string& Section, const std::string& Key, const std::string& Value);
  void WriteInteger(const std::string& Section, const std::string& Key, int64_t Value);
  // Nothing is buffered: kept for the callers' "write, then flush" order.
  void UpdateFile() {}

 private:
  std::string FFileName;
};

}  // namespace ks
