// Currency and BCD values.
//
// Currency is a signed 64-bit integer scaled by 10,000 (four decimals), so
// amounts add up without binary rounding.  TBcd is the platform's 34-byte
// packed decimal: Precision digits in nibbles, most significant first, of
// which the low six bits of SignSpecialPlaces say how many are decimals; bit
// 7 is the sign.  The database engine keeps BCD fields in this form.
#pragma once

#include <cstdint>
#include <string>

#include "platform/runtime/formatsettings.h"

namespace ks {

struct Currency {
  int64_t Value = 0;  // amount * 10000

  Currency() = default;
  static Currency FromScaled(int64_t scaled) {
    Currency c;
    c.Value = scaled;
    return c;
  }
  // Rounds to four decimals, halves to even; EConvertError when out of range.
  static Currency FromDouble(double d);
  static Currency FromInt(int64_t v);
  double ToDouble() const { return static_cast<double>(Value) / 10000.0; }

  friend bool operator==(Currency a, Currency b) { return a.Value == b.Value; }
  friend auto operator<=>(Currency a, Currency b) { return a.Value <=> b.Value; }
  Currency operator+(Currency o) const { return FromScaled(Value + o.Value); }
  Currency operator-(Currency o) const { return FromScaled(Value - o.Value); }
  Currency operator-() const { return FromScaled(-Value); }
  Currency& operator+=(Currency o) { return *this = *this + o; }
  Currency& operator-=(Currency o) { return *this = *this - o; }
  // Exact on the scaled integers; the quotients keep four decimals, halves
  // to even.  EConvertError on a zero divisor or out of range.
  Currency operator*(int64_t n) const;
  Currency operator/(int64_t n) const;
  // The ratio of two amounts as a currency value (2.5 for 5.00 / 2.00).
  Currency operator/(Currency divisor) const;
  // Halves to even, to 0..4 decimals.
  Currency RoundTo(int decimals) const;
  // The nearest whole number, halves to even.
  int64_t RoundToWhole() const;
};

// "12.5", "-0.0001", "3" (no trailing zeros, the settings' decimal separator).
std::string CurrToStr(Currency c);
std::string CurrToStr(Currency c, const TFormatSettings& fs);
bool TryStrToCurr(const std::string& s, Currency& value, const TFormatSettings& fs);
Currency StrToCurr(const std::string& s);
Currency StrToCurr(const std::string& s, const TFormatSettings& fs);

#pragma pack(push, 1)
struct TBcd {
  uint8_t Precision = 0;          // 1..64 digits
  uint8_t SignSpecialPlaces = 0;  // bit 7 sign, bits 0..5 decimal places
  uint8_t Fraction[32] = {};      // two digits a byte, high nibble first
};
#pragma pack(pop)
static_assert(sizeof(TBcd) == 34, "the engine stores 34-byte BCD values");

// Writes `value` with `precision` digits of which `decimals` are decimals.
// False (and `bcd` untouched) when the integer part does not fit.
bool CurrToBCD(Currency value, TBcd& bcd, int precision = 32, int decimals = 4);
// False when `bcd` is malformed (a nibble above 9, places above precision)
// or its value does not fit a currency.  Decimals past the fourth are cut.
bool BCDToCurr(const TBcd& bcd, Currency& value);
std::string BcdToStr(const TBcd& bcd);

}  // namespace ks
