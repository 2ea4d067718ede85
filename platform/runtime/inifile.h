// TMemIniFile: an INI text held in memory (sections of key=value lines).
//
// Section and key names match without regard to case; sections and keys
// keep the order they were first written in.  Reading is forgiving, as
// files written by hand or by an older program must be: lines that are
// neither "[section]" nor "key=value" (outside a section, or without "=")
// are skipped and counted in SkippedLines().  Values are kept as written
// (no quoting, surrounding blanks of the key removed).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace ks {

class TMemIniFile {
 public:
  TMemIniFile() = default;
  void SetText(const std::string& text);
  // Lines end with CR LF.
  std::string GetText() const;
  // Reads a file; false (and an empty object) when it cannot be read.
  bool LoadFromFile(const std::string& path);

  bool SectionExists(const std::string& section) const;
  bool ValueExists(const std::string& section, const std::string& key) const;
  std::vector<std::string> ReadSections() const;
  std::vector<std::string> ReadSection(const std::string& section) const;  // the keys
  std::string ReadString(const std::string& section, const std::string& key, const std::string& def) const;
  // The default when missing or not a whole number.
  int64_t ReadInteger(const std::string& section, const std::string& key, int64_t def) const;
  bool ReadBool(const std::string& section, const std::string& key, bool def) const;
  void WriteString(const std::string& section, const std::string& key, const std::string& value);
  void WriteInteger(const std::string& section, const std::string& key, int64_t value);
  void WriteBool(const std::string& section, const std::string& key, bool value);
  void EraseSection(const std::string& section);
  void Clear() { sections_.clear(); }
  int SkippedLines() const { return skipped_; }

 private:
  struct Section {
    std::string name;
    std::vector<std::pair<std::string, std::string>> values;
  };
  const Section* Find(const std::string& name) const;
  Section& Get(const std::string& name);
  std::vector<Section> sections_;
  int skipped_ = 0;
};

// Writes `bytes` to `path` through a temporary file in the same folder that
// is renamed over the target, so that a failed write leaves no partial file
// and an earlier file unchanged.  The new file is created with `mode` (less
// the process's umask).  Raises EFCreateError-style Exception
// ("Cannot create file \"%s\". %s") on failure.
void WriteFileReplacing(const std::string& path, const std::string& bytes, unsigned mode = 0666);

}  // namespace ks
