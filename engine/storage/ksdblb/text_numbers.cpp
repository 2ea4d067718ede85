/*
 * Rounds and converts the engine's numbers, and writes integers and doubles as keys whose byte
 * order follows their value. Currency rounding and decimal conversion work on the scaled integer
 * (value x 10,000) in 128 bits, and CheckedCurrency raises where a result would wrap. Fixed-form
 * text uses '.': output goes through DotSettings, while input has '.' swapped for the user's
 * separator before the ks parsers see it. The integer put and get routines are pairs and must be
 * called with the same invertTopBit.
 */
#include "engine/storage/ksdblb/text_numbers.h"

#include <cmath>
#include <cstring>
#include <limits>

#include "engine/storage/ksdblb/text_strings.h"
#include "platform/runtime/formatsettings.h"
#include "platform/runtime/sysutils.h"

namespace ksdb {

namespace {

// Powers of ten up to 10^20, each exact as a double.
double PowerOfTen(int n) {
  // There is no range check here; callers cap the index at 20.
  static const double kPowers[21] = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,  1e8,  1e9, 1e10,
                                     1e11, 1e12, 1e13, 1e14, 1e15, 1e16, 1e17, 1e18, 1e19, 1e20};
  return kPowers[n];
}

ks::Currency CheckedCurrency(__int128 scaled) {
  // Tested in 128 bits, before the narrowing cast could drop high bits.
  if (scaled > std::numeric_limits<int64_t>::max() || scaled < std::numeric_limits<int64_t>::min())
    KSDBRaiseConvertError("Currency value out of range");
  return ks::Currency::FromScaled(static_cast<int64_t>(scaled));
}

// Rounds (or cuts) a currency value to Decimals in exact integer arithmetic.
ks::Currency ScaleCurrency(uint8_t decimals, ks::Currency c, bool round) {
  if (c.Value == 0) return c;
  const int d = decimals > 4 ? 4 : decimals;
  int64_t unit = 1;
  for (int i = d; i < 4; ++i) unit *= 10;
  const __int128 value = c.Value;
  // With 2 decimals unit is 100: 1.2350 is 12350, q is 123 and r is 50, and since 2 x 50 reaches
  // 100 it becomes 124, that is 1.24. Halves go away from zero, so -1.2350 gives -1.24. With 4 or
  // more decimals unit is 1, r is 0 and nothing changes.
  __int128 q = value / unit;  // toward zero
  const __int128 r = value % unit;
  if (round && 2 * (r < 0 ? -r : r) >= unit) q += value < 0 ? -1 : 1;
  return CheckedCurrency(q * unit);
}

ks::TFormatSettings DotSettings() {
  ks::TFormatSettings fs = ks::DefaultFormatSettings();
  fs.DecimalSeparator = '.';
  return fs;
}

// Every '.' replaced by the user's decimal separator.
std::string ToUserSeparator(const std::string& s) {
  std::string out = s;
  const char separator = ks::DefaultFormatSettings().DecimalSeparator;
  for (char& c : out)
    if (c == '.') c = separator;
  return out;
}

}  // namespace

double KSDBRoundFloat(uint8_t decimals, double x) {
  if (x == 0) return 0;
  const double p = PowerOfTen(decimals > 20 ? 20 : decimals);
  // Halves go away from zero, but on the binary product: 1.005 x 100 comes out just under 100.5
  // and gives 1.00, where KSDBRoundCurr gives 1.01.
  return (x > 0 ? std::trunc(x * p + 0.5) : std::trunc(x * p - 0.5)) / p;
}

double KSDBTruncateFloat(uint8_t decimals, double x) {
  if (x == 0) return 0;
  const double p = PowerOfTen(decimals > 20 ? 20 : decimals);
  return std::trunc(x * p) / p;
}

ks::Currency KSDBRoundCurr(uint8_t decimals, ks::Currency c) { return ScaleCurrency(decimals, c, true); }
ks::Currency KSDBTruncateCurr(uint8_t decimals, ks::Currency c) { return ScaleCurrency(decimals, c, false); }

void KSDBCurrToBCD(uint8_t decimals, ks::Currency c, ks::TBcd& bcd) {
  bcd = ks::TBcd{};
  if (!ks::CurrToBCD(c, bcd, 32, decimals))
    KSDBRaiseConvertError("%s does not fit a decimal of 32 digits with %d decimals", ks::CurrToStr(c, DotSettings()).c_str(),
                          decimals);
}

ks::Currency KSDBBCDToCurr(const ks::TBcd& bcd) {
  const int precision = bcd.Precision;
  if (precision == 0) return {};
  const int places = bcd.SignSpecialPlaces & 0x3F;
  if (precision > 64 || places > precision) KSDBRaiseConvertError("Invalid decimal value");
  __int128 scaled = 0;  // value x 10,000
  bool roundUp = false;
  for (int i = 0; i < precision; ++i) {
    const uint8_t b = bcd.Fraction[i / 2];
    const int digit = i % 2 == 0 ? b >> 4 : b & 0x0F;
    if (digit > 9) KSDBRaiseConvertError("Invalid decimal value");
    // 1.23456 has precision 6 and 5 places, so its digits take positions 0 to 5: the first five
    // build 12345 and the last only decides the rounding, giving 12346 or 1.2346. Digits beyond
    // position 5 are checked but do not count.
    const int decimalPlace = i - (precision - places) + 1;  // 1 for the first decimal
    if (decimalPlace <= 4) {
      scaled = scaled * 10 + digit;
      // Tested at each digit, since 64 digits would overflow even 128 bits.
      if (scaled > std::numeric_limits<int64_t>::max()) KSDBRaiseConvertError("Decimal value out of range");
    } else if (decimalPlace == 5) {
      roundUp = digit >= 5;
    }
  }
  for (int i = places; i < 4; ++i) scaled *= 10;
  if (roundUp) ++scaled;
  // The sign comes after the rounding, so halves go away from zero.
  if (bcd.SignSpecialPlaces & 0x80) scaled = -scaled;
  return CheckedCurrency(scaled);
}

ks::Currency KSDBOldDecimalToCurr(int64_t v) {
  std::string digits = std::to_string(v);
  bool negative = false;
  if (!digits.empty() && digits[0] == '-') {
    negative = true;
    digits.erase(0, 1);
  }
  // The last digit of the number is its count of decimals: 12342 is 1234 with 2, so 12.34. Short
  // values are padded: -53 is 5 with 3, padded to "005", so -0.005.
  const size_t n = static_cast<size_t>(digits.back() - '0');
  digits.pop_back();
  if (digits.size() < n) digits.insert(0, n - digits.size(), '0');
  std::string text;
  if (n == 0) {
    text = digits.empty() ? "0" : digits;
  } else {
    const std::string whole = digits.substr(0, digits.size() - n);
    text = (whole.empty() ? "0" : whole) + "." + digits.substr(digits.size() - n);
  }
  if (negative) text.insert(0, "-");
  return ks::StrToCurr(text, DotSettings());
}

// Wrapping to 1 avoids signed overflow and skips 0.
int32_t KSDBNextCounter(int32_t n) { return n == std::numeric_limits<int32_t>::max() ? 1 : n + 1; }

// Unsigned arithmetic avoids overflow for the lowest int32_t, which maps to itself.
int32_t KSDBNegateHandle(int32_t n) { return static_cast<int32_t>(0u - static_cast<uint32_t>(n)); }

int KSDBCountEqualBytes(const void* a, const void* b, int count) {
  const uint8_t* x = static_cast<const uint8_t*>(a);
  const uint8_t* y = static_cast<const uint8_t*>(b);
  // The cap keeps the result within one byte; a count of 0 or less gives 0 without reading.
  const int limit = count < 254 ? count : 254;
  int n = 0;
  while (n < limit && x[n] == y[n]) ++n;
  return n;
}

int KSDBCountTrailingZeros(const void* lastByte, int count) {
  const uint8_t* p = static_cast<const uint8_t*>(lastByte);
  // Reads backward, so the count bytes that end at lastByte must be readable.
  const int limit = count < 254 ? count : 254;
  int n = 0;
  while (n < limit && *(p - n) == 0) ++n;
  return n;
}

void KSDBZeroBytes(void* p, uint8_t count) { std::memset(p, 0, count); }

void KSDBPutBigEndian16(uint8_t* dest, uint16_t value, bool invertTopBit) {
  // Flipping the sign bit puts negatives first in byte order: -1 goes from FF FF to 7F FF, 0 from
  // 00 00 to 80 00.
  if (invertTopBit) value ^= 0x8000u;
  dest[0] = static_cast<uint8_t>(value >> 8);
  dest[1] = static_cast<uint8_t>(value);
}

void KSDBPutBigEndian32(uint8_t* dest, uint32_t value, bool invertTopBit) {
  if (invertTopBit) value ^= 0x80000000u;
  for (int i = 0; i < 4; ++i) dest[i] = static_cast<uint8_t>(value >> (24 - 8 * i));
}

void KSDBPutBigEndian64(uint8_t* dest, uint64_t value, bool invertTopBit) {
  if (invertTopBit) value ^= 0x8000000000000000ull;
  for (int i = 0; i < 8; ++i) dest[i] = static_cast<uint8_t>(value >> (56 - 8 * i));
}

uint16_t KSDBGetBigEndian16(const uint8_t* src, bool invertTopBit) {
  const uint16_t value = static_cast<uint16_t>(src[0] << 8 | src[1]);
  return invertTopBit ? static_cast<uint16_t>(value ^ 0x8000u) : value;
}

uint32_t KSDBGetBigEndian32(const uint8_t* src, bool invertTopBit) {
  uint32_t value = 0;
  for (int i = 0; i < 4; ++i) value = value << 8 | src[i];
  return invertTopBit ? value ^ 0x80000000u : value;
}

uint64_t KSDBGetBigEndian64(const uint8_t* src, bool invertTopBit) {
  uint64_t value = 0;
  for (int i = 0; i < 8; ++i) value = value << 8 | src[i];
  return invertTopBit ? value ^ 0x8000000000000000ull : value;
}

// The bits of negative doubles grow as the value falls, so they are all inverted: -1.0 (BFF0...)
// becomes 400F... and -2.0 (C000...) becomes 3FFF..., which sorts before it. Non-negatives get the
// top bit set and so follow the negatives.
void KSDBPutFloatKey(uint8_t* dest, double value) {
  uint64_t bits;
  std::memcpy(&bits, &value, 8);
  // -0.0 compares equal to 0 and takes the form of the non-negatives.
  bits = value >= 0 ? bits | 0x8000000000000000ull : ~bits;
  KSDBPutBigEndian64(dest, bits, false);
}

double KSDBGetFloatKey(const uint8_t* src) {
  uint64_t bits = KSDBGetBigEndian64(src, false);
  // The top bit tells which form was written; -0.0 comes back as 0.0.
  bits = (bits & 0x8000000000000000ull) ? bits & ~0x8000000000000000ull : ~bits;
  double value;
  std::memcpy(&value, &bits, 8);
  return value;
}

bool KSDBIsValidWord(const std::string& s) {
  int64_t v;
  // Parsed in 64 bits and then compared, so 70000 is refused and not wrapped to 4464.
  return ks::TryStrToInt64(s, v) && v >= 0 && v <= 65535;
}

bool KSDBIsValidSmallInt(const std::string& s) {
  int64_t v;
  return ks::TryStrToInt64(s, v) && v >= -32768 && v <= 32767;
}

bool KSDBIsValidInteger(const std::string& s) {
  int32_t v;
  return ks::TryStrToInt(s, v);
}

bool KSDBIsValidLargeInt(const std::string& s) {
  int64_t v;
  return ks::TryStrToInt64(s, v);
}

bool KSDBIsValidFloat(const std::string& s) {
  double v;
  return ks::TryStrToFloat(ToUserSeparator(s), v) && std::isfinite(v);
}

bool KSDBIsValidCurr(const std::string& s) {
  ks::Currency v;
  return ks::TryStrToCurr(ToUserSeparator(s), v, ks::DefaultFormatSettings());
}

bool KSDBIsValidBoolean(const std::string& s) { return ks::SameText(s, "TRUE") || ks::SameText(s, "FALSE"); }

std::string KSDBBooleanToAnsiStr(bool value) { return value ? "True" : "False"; }
std::string KSDBFloatToAnsiStr(double value) { return ks::FloatToStr(value, DotSettings()); }
std::string KSDBCurrToAnsiStr(ks::Currency value) { return ks::CurrToStr(value, DotSettings()); }

bool KSDBAnsiStrToBoolean(const std::string& s) {
  if (ks::SameText(s, "TRUE")) return true;
  if (ks::SameText(s, "FALSE")) return false;
  // This call must not return, as no value follows it.
  KSDBRaiseConvertError("'%s' is not a valid boolean", s.c_str());
}

double KSDBAnsiStrToFloat(const std::string& s) { return ks::StrToFloat(ToUserSeparator(s)); }
ks::Currency KSDBAnsiStrToCurr(const std::string& s) { return ks::StrToCurr(ToUserSeparator(s)); }

}  // namespace ksdb
