// Plain routines over the engine's 8-bit (Windows-1252) text: splitting,
// padding and cutting strings, the null-terminated buffer routines behind
// the SQL string functions, the quoting of SQL literals, character classes
// and character sets.  None keeps state.
//
// Positions in strings are 1-based; 0 means absent.  A character is one byte
// (the engine's code page is never a double-byte one).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace ksdb {

// Piece := the text before the first Delimiter, Text := the text after it;
// without a Delimiter, Piece := Text and Text := empty.
void KSDBSplitFirst(std::string& text, char delimiter, std::string& piece);
// The pieces of Text cut at every Delimiter: empty pieces inside are kept, a
// trailing delimiter adds no empty last piece.  List is cleared first.
void KSDBSplitStr(const std::string& text, char delimiter, std::vector<std::string>& list);

// Text without the blanks and control characters (bytes up to 32) at either
// end.
std::string_view KSDBTrimmedView(std::string_view text);

std::string KSDBPadLeft(const std::string& s, int length, char fill);
std::string KSDBPadRight(const std::string& s, int length, char fill);
std::string KSDBReplicateStr(const std::string& s, int n);  // empty for n <= 0
std::string KSDBLeftStr(const std::string& s, int n);
std::string KSDBRightStr(const std::string& s, int n);
// Count characters from the 1-based Start (clipped to the string).
std::string KSDBCopyStr(const std::string& s, int start, int count);
int KSDBPos(const std::string& sub, const std::string& s);
int KSDBLastPos(const std::string& sub, const std::string& s);
// Every CR removed, then every LF.
std::string KSDBRemoveLineBreaks(const std::string& s);
// Scanning from the end, each pair of equal adjacent quotes becomes one: only
// double quotes when QuoteChar is '"', only single quotes when it is '\'',
// both kinds for any other QuoteChar.
std::string KSDBCollapseDoubledQuotes(char quoteChar, const std::string& s);
// S as an SQL string literal: quotes doubled, control characters (below 32)
// written as +#<code> outside the quotes, so 'a' + #13 + 'b' is "'a'+#13+'b'".
std::string KSDBQuotedSQLStr(const std::string& s);

std::string KSDBIntToStr(int32_t value);
std::string KSDBInt64ToStr(int64_t value);
// General format of the user's number settings, up to 15 significant digits.
std::string KSDBFloatToStr(double value);
// Raises the platform's conversion error (ks::EConvertError) on bad text.
int32_t KSDBStrToInt(const std::string& s);

// Null-terminated buffer routines behind the SQL string functions.  The
// caller sizes Out (the SQL evaluator computes each result's length first);
// the routines trust that size.
void KSDBStrTrimLeading(char* str, char c);
void KSDBStrTrimTrailing(char* str, char c);
void KSDBStrTrimBoth(char* str, char c);
// At most the first N characters (all of Str when shorter).
void KSDBStrLeft(const char* str, int n, char* out);
// The last N characters; empty when Str is shorter than N.
void KSDBStrRight(const char* str, int n, char* out);
// Str N times; callers pass N >= 1.
void KSDBStrRepeat(const char* str, int n, char* out);
int KSDBStrPos(const char* sub, const char* str);
// Non-overlapping occurrences, scanning on after each one (0 for an empty Sub).
int KSDBStrOccurs(const char* sub, const char* str);
int KSDBStrReplaceLength(const char* oldStr, const char* newStr, const char* str);
// Every non-overlapping Old replaced by New, left to right.
void KSDBStrReplace(const char* oldStr, const char* newStr, const char* str, char* out);

// Character classes.
bool KSDBIsIdentStartChar(char c);  // A-Z, a-z, '_', codes 128 to 254
bool KSDBIsDigit(char c);
bool KSDBIsIdentChar(char c);       // identifier start characters and digits
bool KSDBIsExtraIdentChar(char c);  // '!', '$', '@'
bool KSDBIsOperatorChar(char c);    // * + , - . / : ; < = > \ `

// A set of the 256 character codes: bit c of byte c / 8.
struct TKSDBCharSet {
  uint8_t Bits[32] = {};
  bool Contains(uint8_t c) const { return (Bits[c / 8] >> (c % 8)) & 1; }
  void Include(uint8_t c) { Bits[c / 8] |= static_cast<uint8_t>(1u << (c % 8)); }
};
static_assert(sizeof(TKSDBCharSet) == 32);

// The members, codes 1 to 255 ascending (code 0 is never listed).
std::string KSDBCharSetToStr(const TKSDBCharSet& set);
// The set of the characters of S.
TKSDBCharSet KSDBStrToCharSet(const std::string& s);

// Bit N (0 to 31) of a 32-bit set; other N read false and change nothing.
bool KSDBIsBitSet(uint32_t set, int n);
void KSDBSetBit(uint32_t& set, int n, bool on);

}  // namespace ksdb

namespace ksdb {

// Raises the conversion error (ks::EConvertError, not an engine error) with
// the printf-formatted message; the text parsers report bad input with it.
[[noreturn]] void KSDBRaiseConvertError(const char* format, ...) __attribute__((format(printf, 1, 2)));

}  // namespace ksdb
