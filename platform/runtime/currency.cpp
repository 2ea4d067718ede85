/*
 * Does decimal arithmetic on integers scaled by 10,000 and converts them to and from text and
 * packed decimals. Products and quotients pass through one helper that works in 128 bits, rounds,
 * and checks the result against 64 bits. The text and BCD writers split off the sign and work on
 * an unsigned magnitude, while the readers build a magnitude and apply the sign last. Try-style
 * readers write their output only on success.
 */
#include "platform/runtime/currency.h"

#include <cmath>
#include <cstring>
#include <limits>

#include "platform/runtime/sysutils.h"

namespace ks {

Currency Currency::FromDouble(double d) {
  // nearbyint follows the current rounding mode, by default halves to even: 0.03125 scales to
  // 312.5 and becomes 312.
  double scaled = std::nearbyint(d * 10000.0);
  // Written as a negated range test so that NaN, for which each comparison is false, is refused
  // too. The upper bound is excluded because 2^63 itself does not fit an int64_t.
  if (!(scaled >= -9.2233720368547758e18 && scaled < 9.2233720368547758e18))
    throw EConvertError("Floating point value out of range for a currency value");
  return FromScaled(static_cast<int64_t>(scaled));
}

Currency Currency::FromInt(int64_t v) {
  // Tested by division before multiplying, since the product could overflow; the largest accepted
  // value is 922337203685477.
  if (v > std::numeric_limits<int64_t>::max() / 10000 || v < std::numeric_limits<int64_t>::min() / 10000)
    throw EConvertError("Integer value out of range for a currency value");
  return FromScaled(v * 10000);
}

namespace {

// num / den rounded to the nearest whole number, halves to even.
int64_t DivideHalfEven(__int128 num, __int128 den) {
  if (den == 0) throw EConvertError("Division of a currency value by zero");
  if (den < 0) {
    num = -num;
    den = -den;
  }
  __int128 q = num / den, r = num % den;
  // C++ division truncates toward zero, so a negative remainder is turned into a floored quotient
  // with 0 <= r < den. One rounding test then serves both signs: -25 / 10 gives q = -2, r = -5,
  // then q = -3, r = 5, a tie on an odd q, so the result is -2.
  if (r < 0) {
    --q;
    r += den;
  }
  if (2 * r > den || (2 * r == den && (q & 1) != 0)) ++q;
  if (q > std::numeric_limits<int64_t>::max() || q < std::numeric_limits<int64_t>::min())
    throw EConvertError("Currency value out of range");
  return static_cast<int64_t>(q);
}

}  // namespace

// Dividing by 1 rounds nothing; the call is there for its range check on the 128-bit product.
Currency Currency::operator*(int64_t n) const { return FromScaled(DivideHalfEven(static_cast<__int128>(Value) * n, 1)); }

Currency Currency::operator/(int64_t n) const { return FromScaled(DivideHalfEven(Value, n)); }

Currency Currency::operator/(Currency divisor) const {
  // Both amounts carry the factor 10,000, which would cancel out, so the numerator gets it once
  // more: 5.00 / 2.00 is 50000 * 10000 / 20000 = 25000, that is 2.5.
  return FromScaled(DivideHalfEven(static_cast<__int128>(Value) * 10000, divisor.Value));
}

Currency Currency::RoundTo(int decimals) const {
  if (decimals >= 4) return *this;
  int64_t step = 1;
  // The step is the scaled size of the last kept digit. For two decimals it is 100, so 1.2250 goes
  // from 12250 to 122.5, to 122, and back to 12200. Negative `decimals` count as 0.
  for (int i = decimals < 0 ? 0 : decimals; i < 4; ++i) step *= 10;
  return FromScaled(DivideHalfEven(Value, step) * step);
}

int64_t Currency::RoundToWhole() const { return DivideHalfEven(Value, 10000); }

std::string CurrToStr(Currency c) { return CurrToStr(c, DefaultFormatSettings()); }

std::string CurrToStr(Currency c, const TFormatSettings& fs) {
  bool neg = c.Value < 0;
  // Negated as unsigned, because the lowest int64_t has no positive counterpart.
  uint64_t v = neg ? 0 - static_cast<uint64_t>(c.Value) : static_cast<uint64_t>(c.Value);
  std::string out = std::to_string(v / 10000);
  uint64_t frac = v % 10000;
  if (frac != 0) {
    // Leading zeros must be restored before trailing ones are dropped: 120050 leaves 50, then
    // "0050", then "005", giving 12.005.
    std::string f = std::to_string(frac);
    while (f.size() < 4) f = "0" + f;
    while (f.back() == '0') f.pop_back();
    out += fs.DecimalSeparator + f;
  }
  return neg ? "-" + out : out;
}

bool TryStrToCurr(const std::string& s, Currency& value, const TFormatSettings& fs) {
  std::string t = Trim(s);
  size_t i = 0;
  bool neg = false;
  if (i < t.size() && (t[i] == '-' || t[i] == '+')) neg = t[i++] == '-';
  uint64_t whole = 0;
  bool digits = false;
  for (; i < t.size() && t[i] >= '0' && t[i] <= '9'; ++i) {
    whole = whole * 10 + static_cast<uint64_t>(t[i] - '0');
    // Stops the accumulation early, so that neither `whole` nor the later multiplication by 10,000
    // can overflow 64 bits.
    if (whole > 922337203685477ULL) return false;
    digits = true;
  }
  uint64_t frac = 0;
  int places = 0;
  bool roundUp = false;
  if (i < t.size() && t[i] == fs.DecimalSeparator) {
    for (++i; i < t.size() && t[i] >= '0' && t[i] <= '9'; ++i) {
      digits = true;
      if (places < 4) {
        frac = frac * 10 + static_cast<uint64_t>(t[i] - '0');
        ++places;
      } else if (places == 4) {
        // The fifth decimal alone decides the rounding of the magnitude; later digits are only
        // checked to be digits. "1.23456" gives 12345 plus 1.
        roundUp = t[i] >= '5';
        ++places;
      }
    }
  }
  if (!digits || i != t.size()) {
    // Exponent forms go through the floating-point reader.
    double d;
    if (!TryStrToFloat(s, d, fs)) return false;
    try {
      value = Currency::FromDouble(d);
    } catch (const EConvertError&) {
      return false;
    }
    return true;
  }
  // Fills up to four decimals, so "1.5" turns frac 5 into 5000.
  while (places < 4) {
    frac *= 10;
    ++places;
  }
  uint64_t total = whole * 10000 + frac + (roundUp ? 1 : 0);
  if (total > static_cast<uint64_t>(std::numeric_limits<int64_t>::max())) return false;
  value = Currency::FromScaled(neg ? -static_cast<int64_t>(total) : static_cast<int64_t>(total));
  return true;
}

Currency StrToCurr(const std::string& s) { return StrToCurr(s, DefaultFormatSettings()); }

Currency StrToCurr(const std::string& s, const TFormatSettings& fs) {
  Currency c;
  if (!TryStrToCurr(s, c, fs)) throw EConvertError("'" + s + "' is not a valid floating point value");
  return c;
}

bool CurrToBCD(Currency value, TBcd& bcd, int precision, int decimals) {
  if (precision < 1 || precision > 64 || decimals < 0 || decimals > precision) return false;
  bool neg = value.Value < 0;
  uint64_t v = neg ? 0 - static_cast<uint64_t>(value.Value) : static_cast<uint64_t>(value.Value);
  // Digits of v, scaled from 4 decimals to `decimals` (extra decimals are 0,
  // missing ones are cut).
  std::string digits = std::to_string(v);
  // At least five digits leave one for the integer part: a scaled 5 becomes "00005", split into
  // "0" and "0005".
  if (digits.size() < 5) digits = std::string(5 - digits.size(), '0') + digits;
  std::string intPart = digits.substr(0, digits.size() - 4);
  std::string fracPart = digits.substr(digits.size() - 4);
  if (decimals < 4) fracPart.resize(static_cast<size_t>(decimals));
  else fracPart += std::string(static_cast<size_t>(decimals - 4), '0');
  size_t intDigits = static_cast<size_t>(precision - decimals);
  // Only significant digits count against the room available. A lone "0" is therefore accepted,
  // and trimmed away below, when all digits are decimals.
  size_t firstNonZero = intPart.find_first_not_of('0');
  if (firstNonZero != std::string::npos && intPart.size() - firstNonZero > intDigits) return false;
  if (intPart.size() > intDigits) intPart = intPart.substr(intPart.size() - intDigits);
  // Padded to exactly `precision` digits. For 12.5 with precision 6 and 2 decimals this is
  // "001250", packed as the bytes 00 12 50 in hex.
  std::string all = std::string(intDigits - intPart.size(), '0') + intPart + fracPart;
  TBcd out;
  out.Precision = static_cast<uint8_t>(precision);
  out.SignSpecialPlaces = static_cast<uint8_t>(decimals) | (neg && v != 0 ? 0x80 : 0);
  for (size_t i = 0; i < all.size(); ++i) {
    uint8_t d = static_cast<uint8_t>(all[i] - '0');
    if (i % 2 == 0) out.Fraction[i / 2] = static_cast<uint8_t>(d << 4);
    else out.Fraction[i / 2] |= d;
  }
  bcd = out;
  return true;
}

bool BCDToCurr(const TBcd& bcd, Currency& value) {
  int precision = bcd.Precision;
  int places = bcd.SignSpecialPlaces & 0x3F;
  if (precision > 64 || places > precision) return false;
  __int128 v = 0;
  for (int i = 0; i < precision; ++i) {
    uint8_t b = bcd.Fraction[i / 2];
    int d = i % 2 == 0 ? b >> 4 : b & 0x0F;
    if (d > 9) return false;
    int digitPlace = precision - 1 - i;  // power of ten of this digit relative to the point + places
    // Power of ten of this digit in the scaled result. With 5 places the last digit gets -1 and is
    // skipped, but only after its nibble has been checked.
    int scaledExp = digitPlace - places + 4;
    if (scaledExp < 0) continue;  // decimals past the fourth
    v = v * 10 + d;
    // The 128-bit accumulator has room for one more digit beyond the limit, so checking after each
    // multiplication is enough.
    if (v > static_cast<__int128>(std::numeric_limits<int64_t>::max())) return false;
  }
  if (places < 4) {
    for (int i = places; i < 4; ++i) {
      v *= 10;
      if (v > static_cast<__int128>(std::numeric_limits<int64_t>::max())) return false;
    }
  }
  if (bcd.SignSpecialPlaces & 0x80) v = -v;
  value = Currency::FromScaled(static_cast<int64_t>(v));
  return true;
}

std::string BcdToStr(const TBcd& bcd) {
  int precision = bcd.Precision;
  int places = bcd.SignSpecialPlaces & 0x3F;
  std::string digits;
  for (int i = 0; i < precision && i < 64; ++i) {
    uint8_t b = bcd.Fraction[i / 2];
    digits += static_cast<char>('0' + (i % 2 == 0 ? b >> 4 : b & 0x0F));
  }
  // Keeps the substr positions below inside the string when the places exceed the digits.
  if (places > precision) places = precision;
  std::string ip = digits.substr(0, digits.size() - static_cast<size_t>(places));
  std::string fp = digits.substr(digits.size() - static_cast<size_t>(places));
  size_t nz = ip.find_first_not_of('0');
  ip = nz == std::string::npos ? "0" : ip.substr(nz);
  while (!fp.empty() && fp.back() == '0') fp.pop_back();
  std::string out = ip;
  if (!fp.empty()) out += DefaultFormatSettings().DecimalSeparator + fp;
  // A sign on a value whose digits are all zero is dropped, so "-0" does not appear.
  if ((bcd.SignSpecialPlaces & 0x80) && out != "0") out = "-" + out;
  return out;
}

}  // namespace ks
