/*
 * Cuts, searches, quotes and classifies byte strings, partly as std::string values and partly in
 * null-terminated buffers that the caller sizes. Small routines carry larger ones: splitting
 * repeats KSDBSplitFirst until no text is left, and KSDBStrReplaceLength counts matches with
 * KSDBStrOccurs to predict how much KSDBStrReplace writes. Counts of zero or less are settled
 * before a conversion to size_t, where a negative number would turn huge.
 */
#include "engine/storage/ksdblb/text_strings.h"

#include <cstring>

#include "platform/runtime/formatsettings.h"
#include "platform/runtime/sysutils.h"

namespace ksdb {

void KSDBSplitFirst(std::string& text, char delimiter, std::string& piece) {
  const size_t at = text.find(delimiter);
  if (at == std::string::npos) {
    piece = text;
    text.clear();
  } else {
    piece = text.substr(0, at);
    text.erase(0, at + 1);
  }
}

void KSDBSplitStr(const std::string& text, char delimiter, std::vector<std::string>& list) {
  list.clear();
  std::string rest = text;
  std::string piece;
  // Each pass removes at least one character, so the loop ends. "a;;b;" gives "a", "" and "b":
  // after "b" nothing is left, just as without the last delimiter.
  while (!rest.empty()) {
    KSDBSplitFirst(rest, delimiter, piece);
    list.push_back(piece);
  }
}

// The view points into the caller's characters and must not outlive them. Comparing as unsigned
// char keeps codes above 127, negative where char is signed, from counting as blanks.
std::string_view KSDBTrimmedView(std::string_view text) {
  size_t first = 0;
  size_t last = text.size();
  while (first < last && static_cast<unsigned char>(text[first]) <= ' ') ++first;
  while (last > first && static_cast<unsigned char>(text[last - 1]) <= ' ') --last;
  return text.substr(first, last - first);
}

std::string KSDBPadLeft(const std::string& s, int length, char fill) {
  // Text already long enough comes back uncut; the test also keeps the subtraction below from
  // wrapping. "7" padded to 3 with '0' becomes "007".
  if (length <= static_cast<int>(s.size())) return s;
  return std::string(static_cast<size_t>(length) - s.size(), fill) + s;
}

std::string KSDBPadRight(const std::string& s, int length, char fill) {
  if (length <= static_cast<int>(s.size())) return s;
  return s + std::string(static_cast<size_t>(length) - s.size(), fill);
}

std::string KSDBReplicateStr(const std::string& s, int n) {
  std::string out;
  if (n <= 0) return out;
  out.reserve(s.size() * static_cast<size_t>(n));
  for (int i = 0; i < n; ++i) out += s;
  return out;
}

std::string KSDBLeftStr(const std::string& s, int n) {
  if (n <= 0) return {};
  return s.substr(0, static_cast<size_t>(n));
}

std::string KSDBRightStr(const std::string& s, int n) {
  if (n <= 0) return {};
  if (static_cast<size_t>(n) >= s.size()) return s;
  return s.substr(s.size() - static_cast<size_t>(n));
}

std::string KSDBCopyStr(const std::string& s, int start, int count) {
  // Start is raised without shortening Count, so Start -1 and Count 2 on "abc" give "ab".
  if (start < 1) start = 1;
  // substr throws when its offset lies beyond the end, so such a Start is answered here.
  if (count <= 0 || static_cast<size_t>(start) > s.size()) return {};
  return s.substr(static_cast<size_t>(start) - 1, static_cast<size_t>(count));
}

int KSDBPos(const std::string& sub, const std::string& s) {
  if (sub.empty()) return 0;
  const size_t at = s.find(sub);
  return at == std::string::npos ? 0 : static_cast<int>(at) + 1;
}

int KSDBLastPos(const std::string& sub, const std::string& s) {
  if (sub.empty()) return 0;
  const size_t at = s.rfind(sub);
  return at == std::string::npos ? 0 : static_cast<int>(at) + 1;
}

std::string KSDBRemoveLineBreaks(const std::string& s) {
  std::string out;
  out.reserve(s.size());
  for (char c : s)
    if (c != '\r' && c != '\n') out += c;
  return out;
}

std::string KSDBCollapseDoubledQuotes(char quoteChar, const std::string& s) {
  auto isQuote = [quoteChar](char c) {
    if (quoteChar == '"') return c == '"';
    if (quoteChar == '\'') return c == '\'';
    return c == '"' || c == '\'';
  };
  std::string out = s;
  for (size_t i = out.size(); i >= 2; --i) {
    const char c = out[i - 1];
    if (isQuote(c) && out[i - 2] == c) {
      out.erase(i - 1, 1);
      // Stepping over the kept quote stops it from pairing again: four equal quotes in a row
      // become two, and three also become two.
      --i;  // the pair is done: go on before it
    }
  }
  return out;
}

std::string KSDBQuotedSQLStr(const std::string& s) {
  std::string out = "'";
  bool textMode = true;
  for (char c : s) {
    const unsigned char u = static_cast<unsigned char>(c);
    if (u < 32) {
      // Closes the open quote once; further control characters in a run only add their codes. CR
      // LF alone becomes ''+#13+#10, the empty literal in front coming from the opening quote.
      if (textMode) out += '\'';
      out += "+#";
      out += std::to_string(u);
      textMode = false;
    } else {
      if (!textMode) out += "+'";
      textMode = true;
      out += c;
      if (c == '\'') out += '\'';
    }
  }
  if (textMode) out += '\'';
  return out;
}

std::string KSDBIntToStr(int32_t value) { return std::to_string(value); }
std::string KSDBInt64ToStr(int64_t value) { return std::to_string(value); }
std::string KSDBFloatToStr(double value) { return ks::FloatToStr(value); }
int32_t KSDBStrToInt(const std::string& s) { return ks::StrToInt(s); }

void KSDBStrTrimLeading(char* str, char c) {
  size_t skip = 0;
  while (str[skip] != '\0' && str[skip] == c) ++skip;
  // The two regions overlap, so this must be memmove; the extra byte carries the terminator along.
  if (skip > 0) std::memmove(str, str + skip, std::strlen(str + skip) + 1);
}

void KSDBStrTrimTrailing(char* str, char c) {
  size_t n = std::strlen(str);
  while (n > 0 && str[n - 1] == c) --n;
  str[n] = '\0';
}

void KSDBStrTrimBoth(char* str, char c) {
  KSDBStrTrimLeading(str, c);
  KSDBStrTrimTrailing(str, c);
}

void KSDBStrLeft(const char* str, int n, char* out) {
  const size_t length = std::strlen(str);
  const size_t take = n <= 0 ? 0 : std::min(length, static_cast<size_t>(n));
  std::memmove(out, str, take);
  out[take] = '\0';
}

void KSDBStrRight(const char* str, int n, char* out) {
  const size_t length = std::strlen(str);
  if (n <= 0 || static_cast<size_t>(n) > length) {
    out[0] = '\0';
    return;
  }
  std::memmove(out, str + length - static_cast<size_t>(n), static_cast<size_t>(n));
  out[n] = '\0';
}

void KSDBStrRepeat(const char* str, int n, char* out) {
  // Out needs N times this length plus one byte and must not overlap Str.
  const size_t length = std::strlen(str);
  char* at = out;
  for (int i = 0; i < n; ++i, at += length) std::memcpy(at, str, length);
  *at = '\0';
}

int KSDBStrPos(const char* sub, const char* str) {
  if (*sub == '\0') return 0;
  const char* at = std::strstr(str, sub);
  return at == nullptr ? 0 : static_cast<int>(at - str) + 1;
}

int KSDBStrOccurs(const char* sub, const char* str) {
  const size_t length = std::strlen(sub);
  // An empty Sub would match at the same place for ever, as the scan advances by its length.
  if (length == 0) return 0;
  int count = 0;
  for (const char* at = std::strstr(str, sub); at != nullptr; at = std::strstr(at + length, sub)) ++count;
  return count;
}

int KSDBStrReplaceLength(const char* oldStr, const char* newStr, const char* str) {
  // The lengths are taken as int because New may be shorter, making the difference negative.
  // Replacing "-" by "::" in "a-b-c" gives 5 + 2 * (2 - 1) = 7; the terminator is not counted, so
  // Out needs one byte more.
  return static_cast<int>(std::strlen(str)) +
         KSDBStrOccurs(oldStr, str) * (static_cast<int>(std::strlen(newStr)) - static_cast<int>(std::strlen(oldStr)));
}

void KSDBStrReplace(const char* oldStr, const char* newStr, const char* str, char* out) {
  const size_t oldLength = std::strlen(oldStr);
  const size_t newLength = std::strlen(newStr);
  // An empty Old would match without moving on; KSDBStrReplaceLength counts no matches then, so
  // the lengths agree. This copy may overlap Str, but the memcpy path below needs a separate Out.
  if (oldLength == 0 || std::strcmp(oldStr, newStr) == 0) {
    std::memmove(out, str, std::strlen(str) + 1);
    return;
  }
  char* to = out;
  const char* from = str;
  for (const char* at = std::strstr(from, oldStr); at != nullptr; at = std::strstr(from, oldStr)) {
    std::memcpy(to, from, static_cast<size_t>(at - from));
    to += at - from;
    std::memcpy(to, newStr, newLength);
    to += newLength;
    // Goes on in the source after Old, so text brought in by New is not searched again.
    from = at + oldLength;
  }
  const size_t rest = std::strlen(from);
  std::memcpy(to, from, rest);
  to[rest] = '\0';
}

bool KSDBIsIdentStartChar(char c) {
  const unsigned char u = static_cast<unsigned char>(c);
  return (u >= 'A' && u <= 'Z') || (u >= 'a' && u <= 'z') || u == '_' || (u >= 128 && u <= 254);
}

bool KSDBIsDigit(char c) { return c >= '0' && c <= '9'; }
bool KSDBIsIdentChar(char c) { return KSDBIsIdentStartChar(c) || KSDBIsDigit(c); }
bool KSDBIsExtraIdentChar(char c) { return c == '!' || c == '$' || c == '@'; }

bool KSDBIsOperatorChar(char c) {
  const unsigned char u = static_cast<unsigned char>(c);
  return (u >= 42 && u <= 47) || (u >= 58 && u <= 62) || u == 92 || u == 96;
}

std::string KSDBCharSetToStr(const TKSDBCharSet& set) {
  std::string out;
  // An int counter, because a byte would wrap after 255 and the loop would not end.
  for (int c = 1; c < 256; ++c)
    if (set.Contains(static_cast<uint8_t>(c))) out += static_cast<char>(c);
  return out;
}

// Repeats collapse and the order is lost: "cabc" read back by KSDBCharSetToStr is "abc".
TKSDBCharSet KSDBStrToCharSet(const std::string& s) {
  TKSDBCharSet set;
  for (char c : s) set.Include(static_cast<uint8_t>(c));
  return set;
}

// The range test comes first, since shifting a 32-bit value by a negative count or by 32 or more
// is undefined.
bool KSDBIsBitSet(uint32_t set, int n) { return n >= 0 && n < 32 && ((set >> n) & 1u) != 0; }

void KSDBSetBit(uint32_t& set, int n, bool on) {
  if (n < 0 || n >= 32) return;
  if (on)
    set |= 1u << n;
  else
    set &= ~(1u << n);
}

}  // namespace ksdb

#include <cstdarg>
#include <cstdio>

namespace ksdb {

void KSDBRaiseConvertError(const char* format, ...) {
  va_list args;
  va_start(args, format);
  va_list copy;
  // Reading the arguments uses up a va_list, so the measuring pass takes the copy and the writing
  // pass the original.
  va_copy(copy, args);
  const int length = std::vsnprintf(nullptr, 0, format, copy);
  va_end(copy);
  std::string message(length > 0 ? static_cast<size_t>(length) : 0, '\0');
  // The size includes the terminator, which lands on the string's own closing null. A zero or
  // negative length leaves the message empty, and the exception is still thrown.
  if (length > 0) std::vsnprintf(message.data(), message.size() + 1, format, args);
  va_end(args);
  throw ks::EConvertError(message);
}

}  // namespace ksdb
