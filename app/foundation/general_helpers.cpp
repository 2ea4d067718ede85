/*
 * Provides stateless text, file, locale and editor routines, and also embeds the program's own
 * version in its binary. TVersionNote is placed in an ELF section at build time, and
 * GetFileVersionString finds such a note again by walking a file's section table through
 * ReadVersionNote. The locale lookup takes its name from the environment and lets ICU turn it into
 * a language number. Failures come back as empty text, a zero or partial total, or a fixed
 * message.
 */
#include "app/foundation/general_helpers.h"

#include "platform/runtime/formatfloat.h"

#include <elf.h>
#include <sys/stat.h>
#include <unicode/uloc.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <system_error>
#include <vector>

#include "engine/storage/ksdbcn/locale_ids.h"
#include "platform/ui/dbctrls.h"
#include "platform/ui/editors.h"

#ifndef KEYSTEAD_VERSION
// Must be a string literal, because kNoteText joins it to its prefix at compile time.
#define KEYSTEAD_VERSION "0.0.0.0"
#endif

namespace ks {

namespace fs = std::filesystem;

namespace {

// The version note of the program file: an ELF note named "Keystead"
// whose text holds "name=value" entries, each ended by a zero byte.
constexpr char kNoteSection[] = ".note.keystead.version";
constexpr char kNoteName[] = "Keystead";
constexpr char kNoteText[] = "FileVersion=" KEYSTEAD_VERSION;
// Rounds up to a multiple of four, the alignment of note fields: the 9 bytes of "Keystead" with
// its zero take 12.
constexpr uint32_t Padded(uint32_t n) { return (n + 3u) & ~3u; }

// Mirrors the ELF note layout that ReadVersionNote walks: three 4-byte words, then name and text,
// each padded to four bytes. The two sizes hold the unpadded lengths and count the terminating
// zero, so the field order and types must not change.
struct TVersionNote {
  uint32_t NameSize = sizeof(kNoteName);
  uint32_t TextSize = sizeof(kNoteText);
  uint32_t Type = 1;
  char Name[Padded(sizeof(kNoteName))] = {};
  char Text[Padded(sizeof(kNoteText))] = {};
  constexpr TVersionNote() {
    for (size_t i = 0; i < sizeof(kNoteName); ++i) Name[i] = kNoteName[i];
    for (size_t i = 0; i < sizeof(kNoteText); ++i) Text[i] = kNoteText[i];
  }
};
// Nothing refers to this object by name, so the "used" attribute keeps the compiler from dropping
// it. The section name repeats kNoteSection and must stay equal to it, or the reader finds no
// note.
[[gnu::section(".note.keystead.version"), gnu::used, gnu::aligned(4)]] constexpr TVersionNote kVersionNote{};

// A short read sets the stream's fail state and gives false; the state then stays set, so callers
// give up at the first false.
bool ReadAt(std::ifstream& f, uint64_t offset, void* into, size_t size) {
  f.seekg(static_cast<std::streamoff>(offset));
  f.read(static_cast<char*>(into), static_cast<std::streamsize>(size));
  return f.good();
}

// The text of the file's version note; false when the file has none.
bool ReadVersionNote(const std::string& FileName, std::string& Text) {
  std::ifstream f(FileName, std::ios::binary);
  Elf64_Ehdr header{};
  if (!f || !ReadAt(f, 0, &header, sizeof header)) return false;
  if (std::memcmp(header.e_ident, ELFMAG, SELFMAG) != 0 || header.e_ident[EI_CLASS] != ELFCLASS64) return false;
  // The table is read straight into an Elf64_Shdr array, so the entry size must agree. The index
  // test also turns away a file with no sections, as no index is below 0.
  if (header.e_shentsize != sizeof(Elf64_Shdr) || header.e_shstrndx >= header.e_shnum) return false;
  std::vector<Elf64_Shdr> sections(header.e_shnum);
  if (!ReadAt(f, header.e_shoff, sections.data(), sections.size() * sizeof(Elf64_Shdr))) return false;
  const Elf64_Shdr& names = sections[header.e_shstrndx];
  // Limits the allocation below to 1 MiB, since the size comes from the file.
  if (names.sh_size > (1u << 20)) return false;
  std::string nameBytes(names.sh_size, '\0');
  if (!ReadAt(f, names.sh_offset, nameBytes.data(), nameBytes.size())) return false;
  for (const Elf64_Shdr& s : sections) {
    // The offset test keeps strcmp inside nameBytes; the string's own closing zero stops it even
    // if the last name is unterminated.
    if (s.sh_type != SHT_NOTE || s.sh_name >= nameBytes.size()) continue;
    if (std::strcmp(nameBytes.c_str() + s.sh_name, kNoteSection) != 0 || s.sh_size > 4096) continue;
    std::string bytes(s.sh_size, '\0');
    if (!ReadAt(f, s.sh_offset, bytes.data(), bytes.size())) return false;
    size_t pos = 0;
    // Each note needs at least its 12 header bytes. With a 9-byte name at pos 0, the name starts
    // at 12 and the text at 12 + 12 = 24.
    while (pos + 12 <= bytes.size()) {
      uint32_t nameSize, textSize;
      std::memcpy(&nameSize, bytes.data() + pos, 4);
      std::memcpy(&textSize, bytes.data() + pos + 4, 4);
      const size_t name = pos + 12, text = name + Padded(nameSize);
      if (text + textSize > bytes.size()) break;
      // The comparison takes in the terminating zero, as the stored name size does.
      if (bytes.compare(name, nameSize, kNoteName, sizeof(kNoteName)) == 0) {
        Text.assign(bytes, text, textSize);
        return true;
      }
      // Another owner's note is stepped over with its padding; the step is at least 12 bytes, so
      // the loop ends.
      pos = text + Padded(textSize);
    }
  }
  return false;
}

// The ICU name of the user's locale: LC_ALL, else LANG, without its
// encoding and modifier ("en_AU.UTF-8" gives "en_AU").
std::string UserLocaleName() {
  std::string name;
  // An empty variable counts as unset, but LC_ALL set to "C" still wins over LANG and leads to an
  // empty name.
  for (const char* var : {"LC_ALL", "LANG"}) {
    const char* v = std::getenv(var);
    if (v != nullptr && *v != '\0') {
      name = v;
      break;
    }
  }
  // Cutting comes before the test below, so "C.UTF-8" is also recognised as "C".
  name = name.substr(0, name.find_first_of(".@"));
  if (name == "C" || name == "POSIX") name.clear();
  return name;
}

}  // namespace

std::string MoneyText(Currency aAmount) {
  return FormatFloat(CurrencyPattern(DefaultFormatSettings()), aAmount.ToDouble());
}

std::string GetDayOfWeekName(TDateTime aDate) {
  static const char* const names[] = {"Sunday", "Monday", "Tuesday", "Wednesday", "Thursday", "Friday", "Saturday"};
  // DayOfWeek counts from 1 for Sunday, the array from 0.
  return names[DayOfWeek(aDate) - 1];
}

std::string DoubleAmpersands(const std::string& aText) {
  std::string out;
  for (char c : aText) {
    out += c;
    if (c == '&') out += '&';
  }
  return out;
}

void SetDBEditReadOnly(TControl* aControl) {
  // The editors share no cast-free route to SetReadOnly here, so each class is tried in turn. A
  // null control matches none of them and is left alone too.
  IDataAwareControl* editor = nullptr;
  if (auto* e = dynamic_cast<TDBEdit*>(aControl)) editor = e;
  else if (auto* d = dynamic_cast<TDBDateEdit*>(aControl)) editor = d;
  else if (auto* c = dynamic_cast<TDBComboBox*>(aControl)) editor = c;
  else if (auto* l = dynamic_cast<TDBLookupComboBox*>(aControl)) editor = l;
  else if (auto* m = dynamic_cast<TDBMemo*>(aControl)) editor = m;
  else if (auto* s = dynamic_cast<TDBSpinEdit*>(aControl)) editor = s;
  if (editor == nullptr) return;
  editor->SetReadOnly(true);
  aControl->SetColor(clBtnFace);
}

std::string GetRightmostChars(const std::string& aText, int aCount) {
  // Must precede the cast, which would turn a negative count into a huge one and return the whole
  // text.
  if (aCount <= 0) return std::string();
  const size_t count = static_cast<size_t>(aCount);
  return count >= aText.size() ? aText : aText.substr(aText.size() - count);
}

std::string GetFileVersionString(const std::string& aFileName) {
  std::string text;
  if (!ReadVersionNote(aFileName, text)) return "No version info found";
  size_t pos = 0;
  while (pos < text.size()) {
    size_t end = text.find('\0', pos);
    // The last entry may lack its closing zero; it then runs to the end of the text.
    if (end == std::string::npos) end = text.size();
    const std::string entry = text.substr(pos, end - pos);
    if (entry.rfind("FileVersion=", 0) == 0) return entry.substr(12);
    pos = end + 1;
  }
  return std::string();
}

std::string ReplaceLineBreaksWithSpaces(const std::string& aText) {
  std::string out;
  for (char c : aText) {
    // A CR LF pair thus gives one blank, "a\r\nb" becoming "a b", while a lone line feed leaves
    // "ab".
    if (c == '\r') out += ' ';
    else if (c != '\n') out += c;
  }
  return out;
}

std::string RemoveLineBreaks(const std::string& aText) {
  std::string out;
  for (char c : aText) {
    if (c != '\r' && c != '\n') out += c;
  }
  return out;
}

int64_t GetFolderSize(const std::string& aFolder) {
  int64_t total = 0;
  std::error_code ec;
  // The error-code forms keep the walk from throwing; an error midway ends it with the total so
  // far. A file whose size cannot be read is left out.
  for (fs::directory_iterator it(aFolder, ec), end; !ec && it != end; it.increment(ec)) {
    std::error_code sizeError;
    if (!it->is_regular_file(sizeError)) continue;
    const uintmax_t size = it->file_size(sizeError);
    if (!sizeError) total += static_cast<int64_t>(size);
  }
  return total;
}

std::string GetLocaleInfoString(int aInfoType) {
  const std::string name = UserLocaleName();
  if (name.empty()) return std::string();
  const uint32_t lcid = uloc_getLCID(name.c_str());
  if (aInfoType == LOCALE_ILANGUAGE) {
    if (lcid == 0) return std::string();
    char text[16];
    // The low 16 bits hold the language identifier: 1033 gives "0409".
    std::snprintf(text, sizeof text, "%04x", lcid & 0xFFFFu);
    return text;
  }
  if (aInfoType == LOCALE_SABBREVLANGNAME) {
    if (const ksdb::TKSDBLocaleIdentifier* id = ksdb::KSDBFindLocaleIdentifier(static_cast<int32_t>(lcid))) {
      return id->ShortName;
    }
    // Fallback for a locale the table lacks: the three-letter ISO language code in capitals, which
    // carries no country, such as "ENG" for English.
    std::string iso3 = uloc_getISO3Language(name.c_str());
    for (char& c : iso3) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return iso3;
  }
  return std::string();
}

std::string GetFileDateTimeString(const std::string& aFileName) {
  struct stat st {};
  if (::stat(aFileName.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return std::string();
  std::tm local{};
  const time_t seconds = st.st_mtime;
  localtime_r(&seconds, &local);
  // The C library counts years from 1900 and months from 0, so 126 and 0 mean January 2026.
  const TDateTime when = EncodeDate(local.tm_year + 1900, local.tm_mon + 1, local.tm_mday) +
                         EncodeTime(local.tm_hour, local.tm_min, local.tm_sec, 0);
  return DateTimeToStr(when);
}

}  // namespace ks
