// Comparison and casing of the engine's 8-bit text, the SQL LIKE matcher and
// the wild-card match of names.
//
// Locale 0 ("ANSI Standard") compares unsigned bytes and cases letters with
// the fixed Windows-1252 case table below; it never depends on the process's
// C locale.  Any other locale identifier (a Windows locale identifier, as
// table headers store them) goes to the locale services that the engine's
// locale layer registers with KSDBSetLocaleServices; until it does, every
// locale behaves as locale 0.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace ksdb {

// The fixed Windows-1252 case table: ASCII letters, the accented Latin-1
// letters (0xC0-0xDE <-> 0xE0-0xFE, except the signs 0xD7 and 0xF7) and the
// pairs 0x8A/0x9A, 0x8C/0x9C, 0x8E/0x9E, 0x9F/0xFF.  0xDF and 0xB5 have no
// capital form in the code page and stay as they are.
const uint8_t* KSDBUpperCaseTable();  // 256 entries
const uint8_t* KSDBLowerCaseTable();
inline char KSDBUpCase(char c) { return static_cast<char>(KSDBUpperCaseTable()[static_cast<uint8_t>(c)]); }
inline char KSDBLoCase(char c) { return static_cast<char>(KSDBLowerCaseTable()[static_cast<uint8_t>(c)]); }

// Collation and casing of the locales other than 0.  The locale layer
// implements it (over ICU collators) and registers one instance for the
// process; the instance must outlive every comparison.
class TKSDBLocaleServices {
 public:
  virtual ~TKSDBLocaleServices() = default;
  // -1, 0 or 1: the locale's string-sort order with non-spacing marks
  // ignored, and case too when asked.  The texts carry no terminator.
  virtual int CompareStr(int32_t locale, std::string_view a, std::string_view b, bool caseInsensitive) = 0;
  // The locale's linguistic casing, in place; the length never changes.
  virtual void ToUpper(int32_t locale, char* str, size_t length) = 0;
  virtual void ToLower(int32_t locale, char* str, size_t length) = 0;
};

// Registers the services (nullptr withdraws them).  Set once at start-up,
// before comparisons run on other threads.
void KSDBSetLocaleServices(TKSDBLocaleServices* services);
TKSDBLocaleServices* KSDBGetLocaleServices();

// Case-insensitive comparison of names (tables, fields, indexes, databases,
// files): -1, 0 or 1, by the case table.
int KSDBCompareText(std::string_view a, std::string_view b);

// -1, 0 or 1.  With a locale: that locale's comparison; Length 0 compares the
// whole texts, else at most the first Length characters of each.  Locale 0:
// unsigned bytes; Length 0 compares the texts as null-terminated strings,
// else exactly Length bytes, a text shorter than Length reading as if padded
// with zero bytes (so key buffers compare as their raw bytes).  A text is
// cut at its first zero byte except for the Length bytes of locale 0.
int KSDBLocaleCompareStr(int32_t locale, std::string_view a, std::string_view b, bool caseInsensitive,
                         int length);
// The same rule for two single characters, case-sensitive.
int KSDBLocaleCompareChar(int32_t locale, char a, char b);
// Unsigned comparison over Count bytes; A greater gives 1 (-1 when
// Descending); an absent A compares greater (1).
int KSDBCompareBytes(const void* a, const void* b, uint16_t count, bool descending);

// In place, up to the terminator; locale 0 by the case table.
void KSDBStrUpper(int32_t locale, char* str);
void KSDBStrLower(int32_t locale, char* str);
void KSDBStrUpper(int32_t locale, std::string& str);
void KSDBStrLower(int32_t locale, std::string& str);

// SQL LIKE: '%' any run, '_' one character, Escape (0 for none) makes the
// next pattern character literal.  Case-sensitive under the locale; callers
// upper-case both sides for a case-insensitive LIKE.  Only the most recent
// '%' is remembered for backtracking.
bool KSDBStrLike(int32_t locale, std::string_view value, std::string_view pattern, char escape);

// Wild-card match of a name.  Outside SQL style only '*' is special; in SQL
// style '%' and '_'.  Escape (0 for none) makes the next mask character
// literal.  Case-insensitive by the case table unless CaseSensitive.
bool KSDBWildcardMatch(std::string_view name, std::string_view mask, bool sqlStyle, bool caseSensitive,
                       char escape);

}  // namespace ksdb
