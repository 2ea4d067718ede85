#include "platform/runtime/encoding.h"

#include <cstdint>

namespace ks {
namespace {

// Unicode code points of bytes 0x80..0x9F; the rest of the code page equals
// Latin-1.
const uint16_t kHigh[32] = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
    0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0x008D, 0x017D, 0x008F,
    0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
    0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178};

// Has no four-byte form: the callers pass only Latin-1 values and kHigh entries, all below
// 0x10000. 0x20AC becomes E2 82 AC.
void AppendUtf8(std::string& out, uint32_t cp) {
  if (cp < 0x80) {
    out += static_cast<char>(cp);
  } else if (cp < 0x800) {
    out += static_cast<char>(0xC0 | (cp >> 6));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else {
    out += static_cast<char>(0xE0 | (cp >> 12));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  }
}

// Gives the byte, or -1 when there is none. Code points 0x80..0x9F must go through the table: 0x81
// is found there as itself, but 0x80 is not and gives -1.
int ToWin1252(uint32_t cp) {
  if (cp < 0x80 || (cp >= 0xA0 && cp <= 0xFF)) return static_cast<int>(cp);
  for (int i = 0; i < 32; ++i)
    if (kHigh[i] == cp) return 0x80 + i;
  return -1;
}

// Decodes one UTF-8 sequence at text[i]; returns false when it is invalid.
bool Decode(const std::string& text, size_t& i, uint32_t& cp) {
  auto b = [&](size_t k) { return static_cast<unsigned char>(text[k]); };
  unsigned char c = b(i);
  int len;
  if (c < 0x80) { cp = c; len = 1; }
  else if ((c & 0xE0) == 0xC0) { cp = c & 0x1F; len = 2; }
  else if ((c & 0xF0) == 0xE0) { cp = c & 0x0F; len = 3; }
  else if ((c & 0xF8) == 0xF0) { cp = c & 0x07; len = 4; }
  else return false;
  if (i + len > text.size()) return false;
  for (int k = 1; k < len; ++k) {
    if ((b(i + k) & 0xC0) != 0x80) return false;
    cp = (cp << 6) | (b(i + k) & 0x3F);
  }
  static const uint32_t kMin[5] = {0, 0, 0x80, 0x800, 0x10000};
  // Refuses overlong forms (C0 80 would yield 0, below the two-byte minimum 0x80), surrogates and
  // values past the Unicode range.
  if (cp < kMin[len] || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return false;
  // Moves only on success; after a failure the caller still stands on the offending byte.
  i += len;
  return true;
}

}  // namespace

std::string Win1252ToUtf8(const std::string& text) {
  std::string out;
  out.reserve(text.size() + text.size() / 4);
  // Unsigned, since a negative char would pass the ASCII test below.
  for (unsigned char c : text) {
    if (c < 0x80) out += static_cast<char>(c);
    else if (c < 0xA0) AppendUtf8(out, kHigh[c - 0x80]);
    else AppendUtf8(out, c);
  }
  return out;
}

std::optional<std::string> Utf8ToWin1252(const std::string& text) {
  std::string out;
  out.reserve(text.size());
  size_t i = 0;
  while (i < text.size()) {
    uint32_t cp;
    if (!Decode(text, i, cp)) return std::nullopt;
    int c = ToWin1252(cp);
    if (c < 0) return std::nullopt;
    out += static_cast<char>(c);
  }
  return out;
}

std::string Utf8ToWin1252Lossy(const std::string& text) {
  std::string out;
  size_t i = 0;
  while (i < text.size()) {
    uint32_t cp;
    // Skips a single byte, so a truncated E2 82 gives two '?', while a valid but unmappable
    // character gives one.
    if (!Decode(text, i, cp)) { out += '?'; ++i; continue; }
    int c = ToWin1252(cp);
    out += c < 0 ? '?' : static_cast<char>(c);
  }
  return out;
}

bool IsValidUtf8(const std::string& text) {
  size_t i = 0;
  uint32_t cp;
  while (i < text.size())
    if (!Decode(text, i, cp)) return false;
  return true;
}

}  // namespace ks
