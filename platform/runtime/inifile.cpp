/*
 * Parses INI text into an ordered list of sections with their key and value pairs, answers lookups
 * on it and turns it back into text. SetText and the Write methods reach a section through Get,
 * which adds a missing one; the readers use Find or list the sections directly, and so add
 * nothing. Lookups are linear scans that ignore case. WriteFileReplacing stands apart from the
 * class and puts finished bytes on disk.
 */
#include "platform/runtime/inifile.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <sstream>
#include <fcntl.h>
#include <unistd.h>

#include "platform/runtime/sysutils.h"

namespace ks {

void TMemIniFile::SetText(const std::string& text) {
  sections_.clear();
  skipped_ = 0;
  Section* current = nullptr;
  size_t pos = 0;
  // Text that ends in a newline yields one last empty line, which is ignored. The last line sets
  // pos to size + 1, which ends the loop.
  while (pos <= text.size()) {
    size_t end = text.find('\n', pos);
    if (end == std::string::npos) end = text.size();
    std::string line = text.substr(pos, end - pos);
    pos = end + 1;
    if (!line.empty() && line.back() == '\r') line.pop_back();
    const std::string t = Trim(line);
    if (t.empty() || t[0] == ';') continue;
    if (t[0] == '[') {
      if (t.back() != ']') {
        ++skipped_;
        // Keys under a broken header must not land in the section before it, so they are skipped
        // and counted until the next good header.
        current = nullptr;
        continue;
      }
      // A header that appears twice leads back to the first section of that name, so the two
      // merge. Get may move the vector's elements, but current is set anew here and so never
      // points at an old place.
      current = &Get(Trim(t.substr(1, t.size() - 2)));
      continue;
    }
    const size_t eq = line.find('=');
    if (current == nullptr || eq == std::string::npos || Trim(line.substr(0, eq)).empty()) {
      ++skipped_;
      continue;
    }
    // Only the first "=" splits the line, and only the key is trimmed: "a = b=c" gives the key "a"
    // and the value " b=c".
    const std::string key = Trim(line.substr(0, eq));
    const std::string value = line.substr(eq + 1);
    bool replaced = false;
    // A repeated key takes the last value but keeps its first position and spelling.
    for (auto& kv : current->values) {
      if (SameText(kv.first, key)) {
        kv.second = value;
        replaced = true;
      }
    }
    if (!replaced) current->values.emplace_back(key, value);
  }
}

// Comments and skipped lines are not stored, so text that goes through SetText and GetText comes
// back without them.
std::string TMemIniFile::GetText() const {
  std::string out;
  for (const Section& s : sections_) {
    out += "[" + s.name + "]\r\n";
    for (const auto& kv : s.values) out += kv.first + "=" + kv.second + "\r\n";
    out += "\r\n";
  }
  return out;
}

bool TMemIniFile::LoadFromFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    sections_.clear();
    return false;
  }
  std::ostringstream ss;
  ss << in.rdbuf();
  SetText(ss.str());
  return true;
}

const TMemIniFile::Section* TMemIniFile::Find(const std::string& name) const {
  for (const Section& s : sections_)
    if (SameText(s.name, name)) return &s;
  return nullptr;
}

// The reference holds only until sections_ next gains or loses an element.
TMemIniFile::Section& TMemIniFile::Get(const std::string& name) {
  for (Section& s : sections_)
    if (SameText(s.name, name)) return s;
  sections_.push_back({name, {}});
  return sections_.back();
}

bool TMemIniFile::SectionExists(const std::string& section) const { return Find(section) != nullptr; }

bool TMemIniFile::ValueExists(const std::string& section, const std::string& key) const {
  const Section* s = Find(section);
  if (s == nullptr) return false;
  for (const auto& kv : s->values)
    if (SameText(kv.first, key)) return true;
  return false;
}

std::vector<std::string> TMemIniFile::ReadSections() const {
  std::vector<std::string> out;
  for (const Section& s : sections_) out.push_back(s.name);
  return out;
}

std::vector<std::string> TMemIniFile::ReadSection(const std::string& section) const {
  std::vector<std::string> out;
  if (const Section* s = Find(section))
    for (const auto& kv : s->values) out.push_back(kv.first);
  return out;
}

std::string TMemIniFile::ReadString(const std::string& section, const std::string& key,
                                    const std::string& def) const {
  const Section* s = Find(section);
  if (s == nullptr) return def;
  for (const auto& kv : s->values)
    if (SameText(kv.first, key)) return kv.second;
  return def;
}

int64_t TMemIniFile::ReadInteger(const std::string& section, const std::string& key, int64_t def) const {
  int64_t v;
  // A missing key reads as "", which is no number, so it falls back to def just as bad text does.
  // The trim lets "a = 1" read as 1.
  return TryStrToInt64(Trim(ReadString(section, key, "")), v) ? v : def;
}

bool TMemIniFile::ReadBool(const std::string& section, const std::string& key, bool def) const {
  // Any number but 0 is true. A word such as "true" is not a number and gives def.
  return ReadInteger(section, key, def ? 1 : 0) != 0;
}

void TMemIniFile::WriteString(const std::string& section, const std::string& key, const std::string& value) {
  Section& s = Get(section);
  for (auto& kv : s.values) {
    if (SameText(kv.first, key)) {
      kv.second = value;
      return;
    }
  }
  s.values.emplace_back(key, value);
}

void TMemIniFile::WriteInteger(const std::string& section, const std::string& key, int64_t value) {
  WriteString(section, key, IntToStr(value));
}

void TMemIniFile::WriteBool(const std::string& section, const std::string& key, bool value) {
  WriteString(section, key, value ? "1" : "0");
}

void TMemIniFile::EraseSection(const std::string& section) {
  for (auto it = sections_.begin(); it != sections_.end(); ++it) {
    if (SameText(it->name, section)) {
      sections_.erase(it);
      return;
    }
  }
}

void WriteFileReplacing(const std::string& path, const std::string& bytes, unsigned mode) {
  const std::string temp = path + ".tmp" + IntToStr(static_cast<int64_t>(getpid()));
  // Never returns. The error number comes in as an argument, so it is read before std::remove can
  // change errno.
  auto fail = [&](int err) {
    std::remove(temp.c_str());
    throw Exception(Format("Cannot create file \"%s\". %s", path.c_str(), std::strerror(err)));
  };
  // O_EXCL below refuses an existing file, so a leftover with the same process id has to go first.
  // A newly created file is also what makes mode take effect.
  std::remove(temp.c_str());
  const int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, static_cast<mode_t>(mode));
  if (fd < 0) fail(errno);
  FILE* f = ::fdopen(fd, "wb");
  if (f == nullptr) {
    const int e = errno;
    ::close(fd);
    fail(e);
  }
  const bool written = bytes.empty() || std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
  // The first error is the one reported; the later steps still run so that the stream gets closed.
  int err = written ? 0 : errno;
  if (std::fflush(f) != 0 && err == 0) err = errno;
  // The bytes must be on disk before the rename, or a crash could leave the new name on incomplete
  // content.
  if (fsync(fileno(f)) != 0 && err == 0) err = errno;
  if (std::fclose(f) != 0 && err == 0) err = errno;
  if (!written && err == 0) err = EIO;
  if (err != 0) fail(err);
  if (std::rename(temp.c_str(), path.c_str()) != 0) fail(errno);
}

}  // namespace ks
