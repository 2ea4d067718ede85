/*
 * Provides the runtime's basic routines: raising exceptions and handling those that reach the top,
 * printf-style formatting, and 8-bit text and integer conversion. Case-blind comparison rests on
 * UpCase, applied byte by byte without regard to the locale. The integer readers all go through
 * TryStrToInt64; the Try forms report failure by their result, the plain ones raise EConvertError.
 */
#include "platform/runtime/sysutils.h"

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <limits>

namespace ks {

void Abort() { throw EAbort(); }

std::string DatabaseErrorText(const std::string& message, const std::string& ownerName,
                              const std::string& componentName) {
  // The owner is used only together with a component: "Main" and "Query" give "Main.Query:
  // message", but an owner alone is dropped.
  if (componentName.empty()) return message;
  if (ownerName.empty()) return componentName + ": " + message;
  return ownerName + "." + componentName + ": " + message;
}

void DatabaseError(const std::string& message) { throw EDatabaseError(message); }

void DatabaseError(const std::string& message, const std::string& componentName) {
  throw EDatabaseError(DatabaseErrorText(message, std::string(), componentName));
}

void DatabaseError(const std::string& message, const std::string& ownerName,
                   const std::string& componentName) {
  throw EDatabaseError(DatabaseErrorText(message, ownerName, componentName));
}

}  // namespace ks

// ---- text and number routines ----

namespace ks {

namespace {
// A static inside the function is built at first use, so a handler can be set even while other
// statics are being initialised.
std::function<void(const std::exception&)>& ExceptionHandler() {
  static std::function<void(const std::exception&)> handler;
  return handler;
}
}  // namespace

void SetApplicationExceptionHandler(std::function<void(const std::exception&)> handler) {
  ExceptionHandler() = std::move(handler);
}

void HandleApplicationException(const std::exception& e) {
  // Works on a copy, so the handler may install another one while it runs.
  auto handler = ExceptionHandler();
  if (handler) {
    handler(e);
    return;
  }
  // EAbort ends an operation silently, but only here: an installed handler receives it like any
  // other exception.
  if (dynamic_cast<const EAbort*>(&e)) return;
  std::fprintf(stderr, "%s\n", e.what());
}

// Formats twice, first only to measure. The first pass uses up ap, hence the copy for the second.
// An empty result or a formatting error gives "".
std::string Format(const char* format, ...) {
  va_list ap;
  va_start(ap, format);
  va_list ap2;
  va_copy(ap2, ap);
  int n = std::vsnprintf(nullptr, 0, format, ap);
  va_end(ap);
  std::string out;
  if (n > 0) {
    // vsnprintf also writes a closing zero byte, which needs room here and is cut off again below.
    out.resize(static_cast<size_t>(n) + 1);
    std::vsnprintf(out.data(), out.size(), format, ap2);
    out.resize(static_cast<size_t>(n));
  }
  va_end(ap2);
  return out;
}

// The mapping mirrors LoCase: 0xE9 becomes 0xC9 and back. 0xF7 is left out here and 0xD7 there, so
// these two never turn into each other.
char UpCase(char c) {
  unsigned char u = static_cast<unsigned char>(c);
  if (u >= 'a' && u <= 'z') return static_cast<char>(u - 32);
  if (u >= 0xE0 && u <= 0xFE && u != 0xF7) return static_cast<char>(u - 32);
  switch (u) {
    case 0x9A: return static_cast<char>(0x8A);
    case 0x9C: return static_cast<char>(0x8C);
    case 0x9E: return static_cast<char>(0x8E);
    case 0xFF: return static_cast<char>(0x9F);
    default: return c;
  }
}

static char LoCase(char c) {
  unsigned char u = static_cast<unsigned char>(c);
  if (u >= 'A' && u <= 'Z') return static_cast<char>(u + 32);
  if (u >= 0xC0 && u <= 0xDE && u != 0xD7) return static_cast<char>(u + 32);
  switch (u) {
    case 0x8A: return static_cast<char>(0x9A);
    case 0x8C: return static_cast<char>(0x9C);
    case 0x8E: return static_cast<char>(0x9E);
    case 0x9F: return static_cast<char>(0xFF);
    default: return c;
  }
}

std::string UpperCase(const std::string& s) {
  std::string r = s;
  for (char& c : r) c = UpCase(c);
  return r;
}

std::string LowerCase(const std::string& s) {
  std::string r = s;
  for (char& c : r) c = LoCase(c);
  return r;
}

// Compares upper-cased bytes as unsigned values, so "a" comes before "_" (65 against 95) and bytes
// from 0x80 up come after ASCII. When one text begins the other, the shorter comes first: "ab"
// against "ABC" gives -1.
int CompareText(std::string_view a, std::string_view b) {
  size_t n = std::min(a.size(), b.size());
  for (size_t i = 0; i < n; ++i) {
    unsigned char x = static_cast<unsigned char>(UpCase(a[i]));
    unsigned char y = static_cast<unsigned char>(UpCase(b[i]));
    if (x != y) return x < y ? -1 : 1;
  }
  if (a.size() == b.size()) return 0;
  return a.size() < b.size() ? -1 : 1;
}

bool SameText(const std::string& a, const std::string& b) {
  return a.size() == b.size() && CompareText(a, b) == 0;
}

// Control characters count as blanks too. The cast keeps bytes from 0x80 up from being negative
// and so trimmed.
static bool IsTrimmed(char c) { return static_cast<unsigned char>(c) <= ' '; }

std::string TrimLeft(const std::string& s) {
  size_t i = 0;
  while (i < s.size() && IsTrimmed(s[i])) ++i;
  return s.substr(i);
}

std::string TrimRight(const std::string& s) {
  size_t n = s.size();
  while (n > 0 && IsTrimmed(s[n - 1])) --n;
  return s.substr(0, n);
}

std::string Trim(const std::string& s) { return TrimLeft(TrimRight(s)); }

std::string IntToStr(int64_t value) { return std::to_string(value); }

// Accepts blanks around the number, a sign, and "$" or "0x" for hexadecimal after the sign, so
// "-$10" is -16. value is written only on success.
bool TryStrToInt64(const std::string& s, int64_t& value) {
  std::string t = Trim(s);
  if (t.empty()) return false;
  size_t i = 0;
  bool neg = false;
  if (t[0] == '-' || t[0] == '+') {
    neg = t[0] == '-';
    i = 1;
  }
  bool hex = false;
  if (i < t.size() && t[i] == '$') {
    hex = true;
    ++i;
  } else if (i + 1 < t.size() && t[i] == '0' && (t[i + 1] == 'x' || t[i + 1] == 'X')) {
    hex = true;
    i += 2;
  }
  // A sign or prefix with no digits after it is not a number.
  if (i >= t.size()) return false;
  uint64_t v = 0;
  // The negative side reaches one further than the positive, to 9223372036854775808.
  const uint64_t limit = neg ? uint64_t(1) << 63 : (uint64_t(1) << 63) - 1;
  for (; i < t.size(); ++i) {
    char c = t[i];
    unsigned d;
    if (c >= '0' && c <= '9') d = static_cast<unsigned>(c - '0');
    else if (hex && c >= 'a' && c <= 'f') d = static_cast<unsigned>(c - 'a' + 10);
    else if (hex && c >= 'A' && c <= 'F') d = static_cast<unsigned>(c - 'A' + 10);
    else return false;
    unsigned base = hex ? 16 : 10;
    // Tests before multiplying, so v cannot overflow. With v at 922337203685477580 a positive
    // number may still take the digit 7, but for 8 the quotient drops to 922337203685477579 and
    // the text is refused.
    if (v > (limit - d) / base) return false;
    v = v * base + d;
  }
  // Negating while still unsigned lets the lowest int64_t value through without signed overflow.
  value = neg ? static_cast<int64_t>(0 - v) : static_cast<int64_t>(v);
  return true;
}

bool TryStrToInt(const std::string& s, int32_t& value) {
  int64_t v;
  if (!TryStrToInt64(s, v)) return false;
  // A number that fits 64 bits but not 32 fails like bad text, so StrToInt raises and StrToIntDef
  // returns def.
  if (v < std::numeric_limits<int32_t>::min() || v > std::numeric_limits<int32_t>::max()) return false;
  value = static_cast<int32_t>(v);
  return true;
}

int64_t StrToInt64(const std::string& s) {
  int64_t v;
  if (!TryStrToInt64(s, v)) throw EConvertError("'" + s + "' is not a valid integer value");
  return v;
}

int32_t StrToInt(const std::string& s) {
  int32_t v;
  if (!TryStrToInt(s, v)) throw EConvertError("'" + s + "' is not a valid integer value");
  return v;
}

int32_t StrToIntDef(const std::string& s, int32_t def) {
  int32_t v;
  return TryStrToInt(s, v) ? v : def;
}

}  // namespace ks
