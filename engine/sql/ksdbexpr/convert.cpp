/*
 * Turns values held as raw bytes with a type code from one engine type into another. Small helpers
 * parse and print text, and decimals pass through a 64-bit integer scaled by 10,000, which limits
 * them to four places. AssignConvertedValue copies a node's value to a scratch buffer, has
 * ConvertFieldValue change it in place and copies the result into the target node.
 * ConvertNumericValue works apart from these two, from a source to a separate target, and clamps
 * instead of keeping low bits. In-place conversion requires that a value is read before its buffer
 * is cleared.
 */
#include "engine/sql/ksdbexpr/convert.h"

#include <charconv>
#include <cmath>
#include <cstring>
#include <ctime>
#include <limits>
#include <string>

#include "engine/sql/ksdbexpr/datetime.h"
#include "engine/storage/ksdblb/text.h"
#include "platform/runtime/currency.h"

namespace ksdb {

namespace {

// Short aliases for the switch labels below. B alone is the BLOB; BO, BC and BY are boolean, BCD
// and bytes.
constexpr uint8_t S = KSDB_TYPE_STRING, D = KSDB_TYPE_DATE, B = KSDB_TYPE_BLOB,
                  BO = KSDB_TYPE_BOOLEAN, SI = KSDB_TYPE_SMALLINT, I = KSDB_TYPE_INTEGER,
                  F = KSDB_TYPE_FLOAT, BC = KSDB_TYPE_BCD, BY = KSDB_TYPE_BYTES,
                  TI = KSDB_TYPE_TIME, TS = KSDB_TYPE_TIMESTAMP, W = KSDB_TYPE_WORD,
                  VB = KSDB_TYPE_VARBYTES, LI = KSDB_TYPE_LARGEINT;

// Booleans and BCD are left out although ReadInteger can read a boolean, so callers handle those
// two separately.
bool IsIntegerType(uint8_t t) { return t == SI || t == I || t == W || t == LI; }

// Reads up to the first NUL but at most 512 bytes, so a buffer without a terminator is not read
// past its end.
std::string TextOf(const uint8_t* buffer) {
  return std::string(reinterpret_cast<const char*>(buffer),
                     strnlen(reinterpret_cast<const char*>(buffer), kKSDBConvertBufferSize - 1));
}

// Cuts the text to 512 bytes so that the terminator still fits; the buffer must hold 513.
void WriteText(uint8_t* buffer, const std::string& text) {
  size_t n = std::min<size_t>(text.size(), kKSDBConvertBufferSize - 1);
  std::memcpy(buffer, text.data(), n);
  buffer[n] = 0;
}

// Strips control characters as well as spaces. The cast to unsigned keeps bytes from 128 up, which
// would compare as negative where char is signed.
std::string Trim(const std::string& s) {
  size_t b = 0, e = s.size();
  while (b < e && static_cast<unsigned char>(s[b]) <= 32) ++b;
  while (e > b && static_cast<unsigned char>(s[e - 1]) <= 32) --e;
  return s.substr(b, e - b);
}

// Accepts surrounding blanks and a leading plus, which from_chars itself would reject.
template <typename T>
bool ParseInteger(const std::string& raw, T& out) {
  std::string s = Trim(raw);
  const char* b = s.data();
  const char* e = b + s.size();
  if (b != e && *b == '+') ++b;
  auto r = std::from_chars(b, e, out);
  // The whole text must be consumed, so "12a" fails, as do empty text and a number too large for
  // T.
  return b != e && r.ec == std::errc() && r.ptr == e;
}

// Puts a point in place of the active separator because from_chars knows no other: with a comma
// active, "1,5" is read as 1.5. The finite check turns away "inf" and "nan", which from_chars
// accepts.
bool ParseFloat(const std::string& raw, double& out) {
  std::string s = Trim(raw);
  char sep = KSDBExprDecimalSeparator();
  for (char& c : s) {
    if (c == sep) c = '.';
  }
  const char* b = s.data();
  const char* e = b + s.size();
  if (b != e && *b == '+') ++b;
  auto r = std::from_chars(b, e, out);
  return b != e && r.ec == std::errc() && r.ptr == e && std::isfinite(out);
}

// A decimal text with the active decimal separator as a currency value
// (rounded to four places, halves away from zero).
bool ParseCurrency(const std::string& raw, int64_t& out) {
  std::string s = Trim(raw);
  char sep = KSDBExprDecimalSeparator();
  size_t i = 0;
  bool negative = false;
  if (i < s.size() && (s[i] == '-' || s[i] == '+')) negative = s[i++] == '-';
  __int128 units = 0;
  int digits = 0, fraction = 0;
  bool inFraction = false, roundUp = false;
  // One above the largest int64, so that the magnitude of the most negative value can pass the
  // loop; the signed range is checked at the end.
  const __int128 limit = static_cast<__int128>(std::numeric_limits<int64_t>::max()) + 1;
  for (; i < s.size(); ++i) {
    char c = s[i];
    if (c == sep && !inFraction) {
      inFraction = true;
      continue;
    }
    if (c < '0' || c > '9') return false;
    ++digits;
    if (inFraction) {
      // Only four fraction digits enter units. The fifth decides the rounding and later ones are
      // merely checked to be digits: "1.23455" gives 12345, then 12346 after rounding.
      if (fraction >= 4) {
        if (fraction == 4 && c >= '5') roundUp = true;
        ++fraction;
        continue;
      }
      ++fraction;
    }
    units = units * 10 + (c - '0');
    // Stopping here keeps a long run of digits from overflowing the 128-bit accumulator.
    if (units > limit) return false;
  }
  // Turns away empty text, a lone sign and a lone separator.
  if (digits == 0) return false;
  // Scales short fractions up to four places: "1.5" arrives as 15 with one fraction digit and
  // becomes 15000.
  for (; fraction < 4; ++fraction) units *= 10;
  // Rounds the magnitude before the sign is applied, which is what moves halves away from zero:
  // "-0.00005" becomes -1, not 0.
  if (roundUp) units += 1;
  if (negative) units = -units;
  if (units > std::numeric_limits<int64_t>::max() || units < std::numeric_limits<int64_t>::min()) {
    return false;
  }
  out = static_cast<int64_t>(units);
  return true;
}

// Fixed-point text of a currency value with Decimals places.
std::string CurrencyText(int64_t curr, uint8_t decimals) {
  // The fraction text below has just four digits to copy from.
  if (decimals > 4) decimals = 4;
  bool negative = curr < 0;
  // Widened before negation, because the smallest int64 has no positive counterpart in 64 bits.
  unsigned __int128 mag = negative ? static_cast<unsigned __int128>(-(static_cast<__int128>(curr)))
                                   : static_cast<unsigned __int128>(curr);
  uint64_t whole = static_cast<uint64_t>(mag / 10000);
  uint64_t frac = static_cast<uint64_t>(mag % 10000);
  std::string text = (negative ? "-" : "") + std::to_string(whole);
  if (decimals > 0) {
    char buf[8];
    std::snprintf(buf, sizeof buf, "%04llu", static_cast<unsigned long long>(frac));
    text += KSDBExprDecimalSeparator();
    // Surplus places are cut, not rounded: 12999 with two decimals prints 1.29. The zero padding
    // above keeps 5 as "0005" instead of "5".
    text.append(buf, decimals);
  }
  return text;
}

// value x 10,000 rounded half to even, as a currency value.
bool ToCurrency(long double value, int64_t& out) {
  long double scaled = value * 10000.0L;
  if (!std::isfinite(scaled)) return false;
  long double r = std::nearbyint(scaled);  // default rounding mode: halves to even
  // The upper bound is excluded because 2^63 itself does not fit in int64, while -2^63 does.
  if (r >= 9223372036854775808.0L || r < -9223372036854775808.0L) return false;
  out = static_cast<int64_t>(r);
  return true;
}

// Reads just the width that belongs to the type. Words are zero-extended, booleans collapse to 0
// or 1, and a type not listed gives 0 without touching the bytes.
int64_t ReadInteger(uint8_t type, const uint8_t* v) {
  switch (type) {
    case SI: return KSDBReadValue<int16_t>(v);
    case W: return KSDBReadValue<uint16_t>(v);
    case I: return KSDBReadValue<int32_t>(v);
    case LI: return KSDBReadValue<int64_t>(v);
    case BO: return KSDBReadValue<uint16_t>(v) != 0 ? 1 : 0;
    default: return 0;
  }
}

// Does no range check; narrowing keeps the low bits, so 70000 written as a SMALLINT is stored as
// 4464. Types not listed write nothing.
void WriteInteger(uint8_t type, uint8_t* v, int64_t x) {
  switch (type) {
    case SI: KSDBWriteValue<int16_t>(v, static_cast<int16_t>(x)); break;
    case W: KSDBWriteValue<uint16_t>(v, static_cast<uint16_t>(x)); break;
    case I: KSDBWriteValue<int32_t>(v, static_cast<int32_t>(x)); break;
    case LI: KSDBWriteValue<int64_t>(v, x); break;
    default: break;
  }
}

void WriteBCD(uint8_t* v, int64_t curr, uint8_t decimals) { KSDBExprCurrToBCD(decimals, curr, v); }

// Turns an exception from the BCD conversion into false, so that ConvertNumericValue, which has no
// handler of its own, does not raise for it.
bool WriteBCDChecked(uint8_t* v, int64_t curr, uint8_t decimals) {
  try {
    WriteBCD(v, curr, decimals);
    return true;
  } catch (...) {
    return false;
  }
}

// Caps the size at the 513 bytes that callers guarantee, since a declared field size can be
// larger.
void Zero(uint8_t* buffer, uint16_t size) {
  std::memset(buffer, 0, std::min<size_t>(size, kKSDBConvertBufferSize));
}

bool FromString(uint8_t targetType, uint16_t sourceSize, uint16_t targetSize, uint8_t targetDecimals,
                uint8_t* buffer) {
  // Takes a copy of the text first, because the result is written over the same buffer.
  std::string text = TextOf(buffer);
  switch (targetType) {
    case D: {
      int32_t day;
      bool ok = KSDBExprTextToDay(text, day);
      Zero(buffer, targetSize);
      // A failed date leaves kKSDBDateDelta in the buffer instead of zero, and a failed timestamp
      // the same day in milliseconds. Callers must go by the return value, not by the content.
      KSDBWriteValue<int32_t>(buffer, ok ? day : kKSDBDateDelta);
      return ok;
    }
    case TI: {
      int32_t ms;
      bool ok = KSDBExprTextToTime(text, ms);
      Zero(buffer, targetSize);
      KSDBWriteValue<int32_t>(buffer, ok ? ms : 0);
      return ok;
    }
    case TS: {
      double ts;
      bool ok = KSDBExprTextToTimestamp(text, ts);
      Zero(buffer, targetSize);
      KSDBWriteValue<double>(buffer, ok ? ts : static_cast<double>(kKSDBDateDelta) * kKSDBMSecsPerDay);
      return ok;
    }
    case BO: {
      std::string t = Trim(text);
      bool isTrue = KSDBCompareText(t, "TRUE") == 0;
      bool isFalse = KSDBCompareText(t, "FALSE") == 0;
      Zero(buffer, targetSize);
      if (!isTrue && !isFalse) return false;
      KSDBWriteValue<uint16_t>(buffer, isTrue ? 1 : 0);
      return true;
    }
    case SI:
    case W:
    case I: {
      int32_t v;
      // The two 16-bit targets are parsed as 32-bit numbers too: "70000" succeeds and keeps its
      // low bits, while "3000000000" fails for all three.
      bool ok = ParseInteger(text, v);
      Zero(buffer, targetSize);
      if (!ok) return false;
      WriteInteger(targetType, buffer, v);
      return true;
    }
    case LI: {
      int64_t v;
      bool ok = ParseInteger(text, v);
      Zero(buffer, targetSize);
      if (!ok) return false;
      KSDBWriteValue<int64_t>(buffer, v);
      return true;
    }
    case F: {
      double v;
      bool ok = ParseFloat(text, v);
      Zero(buffer, targetSize);
      if (!ok) return false;
      KSDBWriteValue<double>(buffer, v);
      return true;
    }
    case BC: {
      int64_t c;
      // Goes through the scaled integer, so digits past the fourth place are rounded away even
      // when targetDecimals asks for more.
      bool ok = ParseCurrency(text, c);
      Zero(buffer, targetSize);
      if (!ok) return false;
      if (!WriteBCDChecked(buffer, c, targetDecimals)) {
        Zero(buffer, targetSize);
        return false;
      }
      return true;
    }
    case BY:
    case VB: {
      // The text's bytes stay where they are; only the tail beyond the
      // shorter size is cleared.
      size_t keep = sourceSize >= targetSize ? targetSize : sourceSize;
      if (keep < kKSDBConvertBufferSize) {
        std::memset(buffer + keep, 0, kKSDBConvertBufferSize - keep);
      }
      return true;
    }
    default:
      Zero(buffer, targetSize);
      return false;
  }
}

// Builds the text completely before clearing the buffer that holds the value. The target size
// plays no part here; AssignConvertedValue does the cutting. Types without a text form, such as
// bytes, return false and leave the buffer as it was.
bool ToString(uint8_t sourceType, uint8_t sourceDecimals, uint8_t* buffer) {
  std::string text;
  switch (sourceType) {
    case D: text = KSDBExprDayToText(KSDBReadValue<int32_t>(buffer)); break;
    case TI: text = KSDBExprTimeToText(KSDBReadValue<int32_t>(buffer)); break;
    case TS: text = KSDBExprTimestampToText(KSDBReadValue<double>(buffer)); break;
    case BO: text = KSDBReadValue<uint16_t>(buffer) != 0 ? "True" : "False"; break;
    case SI: case W: case I: case LI: text = std::to_string(ReadInteger(sourceType, buffer)); break;
    case F: text = KSDBFloatToAnsiStr(KSDBReadValue<double>(buffer)); break;
    case BC: text = CurrencyText(KSDBExprBCDToCurr(buffer), sourceDecimals); break;
    default: return false;
  }
  std::memset(buffer, 0, kKSDBConvertBufferSize);
  WriteText(buffer, text);
  return true;
}

}  // namespace

int64_t KSDBExprBCDToCurr(const uint8_t* bcd) {
  // Copied into a local because the byte pointer need not be aligned for the structure.
  ks::TBcd value;
  std::memcpy(&value, bcd, sizeof value);
  return KSDBBCDToCurr(value).Value;
}

void KSDBExprCurrToBCD(uint8_t decimals, int64_t curr, uint8_t* bcd) {
  ks::TBcd value;
  KSDBCurrToBCD(decimals, ks::Currency::FromScaled(curr), value);
  // Copied out only after the conversion has returned, so an exception leaves the target bytes as
  // they were.
  std::memcpy(bcd, &value, sizeof value);
}

uint16_t NormalizeBoolean(uint16_t value) { return value == 0 ? 0 : 1; }

int32_t NormalizeCompareResult(int32_t value) { return value < 0 ? -1 : (value > 0 ? 1 : 0); }

// BCD values are limited to four places by the scaled integer. Types outside the list, booleans
// included, give 0.
long double GetNumericValueAsFloat(uint8_t dataType, const uint8_t* value) {
  switch (dataType) {
    case SI: case I: case W: case LI: return static_cast<long double>(ReadInteger(dataType, value));
    case F: return KSDBReadValue<double>(value);
    case BC: return static_cast<long double>(KSDBExprBCDToCurr(value)) / 10000.0L;
    default: return 0;
  }
}

// A LARGEINT keeps only its low 32 bits, so 4294967301 gives 5. Float and BCD values give 0, not a
// truncated number.
int32_t GetNumericValueAsInteger(uint8_t dataType, const uint8_t* value) {
  switch (dataType) {
    case SI: return KSDBReadValue<int16_t>(value);
    case I: return KSDBReadValue<int32_t>(value);
    case W: return KSDBReadValue<uint16_t>(value);
    case LI: return static_cast<int32_t>(static_cast<uint32_t>(KSDBReadValue<int64_t>(value)));
    default: return 0;
  }
}

// The order of the tests matters: equal types, then BLOB and string sources, then string and bytes
// targets, and only then the switch over the remaining pairs. A branch that changes the
// representation reads the value first and clears the buffer afterwards, as both share the same
// bytes.
bool ConvertFieldValue(uint8_t sourceType, uint16_t sourceSize, uint8_t sourceDecimals,
                       uint8_t targetType, uint16_t targetSize, uint8_t targetDecimals,
                       uint8_t* buffer) {
  try {
    if (sourceType == targetType) {
      // Cuts a string by moving its terminator: "HELLO" going to size 4 becomes "HEL".
      if (sourceType == S && targetSize < sourceSize && targetSize > 0) buffer[targetSize - 1] = 0;
      return true;
    }
    if (sourceType == B) return true;
    if (sourceType == S) return FromString(targetType, sourceSize, targetSize, targetDecimals, buffer);
    if (targetType == S) return ToString(sourceType, sourceDecimals, buffer);
    if (targetType == BY || targetType == VB) {
      // The bytes are kept as they are up to the shorter size, and the rest of the buffer up to
      // 513 is cleared so that nothing old shows in a longer target.
      size_t keep = sourceSize >= targetSize ? targetSize : sourceSize;
      if (keep < kKSDBConvertBufferSize) std::memset(buffer + keep, 0, kKSDBConvertBufferSize - keep);
      return true;
    }
    if (sourceType == BY || sourceType == VB) {
      if (targetType == B) {
        Zero(buffer, targetSize);
        return false;
      }
      if (targetSize < sourceSize && targetSize > 0) buffer[targetSize - 1] = 0;
      return true;
    }
    switch (sourceType) {
      case D:
        if (targetType == TS) {
          // Dates and timestamps count from the same base, so midnight of a day is its number
          // times the milliseconds per day.
          double ts = static_cast<double>(KSDBReadValue<int32_t>(buffer)) * kKSDBMSecsPerDay;
          Zero(buffer, targetSize);
          KSDBWriteValue<double>(buffer, ts);
          return true;
        }
        break;
      case TI:
        if (targetType == TS) {
          // A time has no date of its own and is placed on today's, so the result depends on when
          // the call is made.
          double ts = static_cast<double>(KSDBExprToday()) * kKSDBMSecsPerDay +
                      KSDBReadValue<int32_t>(buffer);
          Zero(buffer, targetSize);
          KSDBWriteValue<double>(buffer, ts);
          return true;
        }
        break;
      case TS: {
        // Rounded to whole milliseconds first, so that the quotient below is the day and the
        // remainder the time within it.
        double ms = std::round(KSDBReadValue<double>(buffer));
        if (targetType == D || targetType == TI) {
          int64_t total = static_cast<int64_t>(ms);
          int64_t day = total / kKSDBMSecsPerDay;
          int64_t rest = total % kKSDBMSecsPerDay;
          Zero(buffer, targetSize);
          KSDBWriteValue<int32_t>(buffer, static_cast<int32_t>(targetType == D ? day : rest));
          return true;
        }
        break;
      }
      case BO: {
        int64_t v = KSDBReadValue<uint16_t>(buffer) != 0 ? 1 : 0;
        if (IsIntegerType(targetType)) {
          Zero(buffer, targetSize);
          WriteInteger(targetType, buffer, v);
          return true;
        }
        if (targetType == F) {
          Zero(buffer, targetSize);
          KSDBWriteValue<double>(buffer, static_cast<double>(v));
          return true;
        }
        if (targetType == BC) {
          Zero(buffer, targetSize);
          // True becomes 10000, the scaled form of 1.
          return WriteBCDChecked(buffer, v * 10000, targetDecimals);
        }
        break;
      }
      case SI:
      case W:
      case I:
      case LI:
      case F:
      case BC: {
        long double value;
        // Holds the exact source for integers and the value times 10,000 for BCD; a float source
        // leaves it at 0 and uses only value.
        int64_t integer = 0;
        if (sourceType == F) {
          value = KSDBReadValue<double>(buffer);
        } else if (sourceType == BC) {
          integer = KSDBExprBCDToCurr(buffer);
          value = static_cast<long double>(integer) / 10000.0L;
        } else {
          integer = ReadInteger(sourceType, buffer);
          value = static_cast<long double>(integer);
        }
        if (targetType == BO) {
          // Testing the scaled integer makes a BCD of 0.0001 count as true.
          bool nonZero = sourceType == F ? value != 0 : integer != 0;
          Zero(buffer, targetSize);
          // True is stored as -1, all bits set, whereas the string and integer paths write 1.
          // AssignConvertedValue evens this out for its target.
          KSDBWriteValue<int16_t>(buffer, nonZero ? -1 : 0);
          return true;
        }
        if (targetType == F) {
          Zero(buffer, targetSize);
          KSDBWriteValue<double>(buffer, static_cast<double>(value));
          return true;
        }
        if (targetType == BC) {
          int64_t curr;
          bool ok = true;
          if (sourceType == BC) {
            curr = integer;
          } else if (IsIntegerType(sourceType)) {
            // Multiplied in 128 bits so that the range test sees the true product: a LARGEINT of
            // 10^15 would need 10^19 and is refused.
            __int128 c = static_cast<__int128>(integer) * 10000;
            ok = c <= std::numeric_limits<int64_t>::max() && c >= std::numeric_limits<int64_t>::min();
            curr = ok ? static_cast<int64_t>(c) : 0;
          } else {
            ok = ToCurrency(value, curr);
          }
          Zero(buffer, targetSize);
          if (!ok || !WriteBCDChecked(buffer, curr, targetDecimals)) {
            Zero(buffer, targetSize);
            return false;
          }
          return true;
        }
        if (IsIntegerType(targetType)) {
          int64_t v;
          if (sourceType == F) {
            long double t = std::trunc(value);
            // Written as a negated range test so that NaN, which fails both comparisons, is
            // refused as well.
            if (!(t >= -9223372036854775808.0L && t < 9223372036854775808.0L)) {
              Zero(buffer, targetSize);
              return false;
            }
            v = static_cast<int64_t>(t);
          } else if (sourceType == BC) {
            // Integer division drops the fraction toward zero like trunc above: -27000, which is
            // -2.7, gives -2.
            v = integer / 10000;
          } else {
            v = integer;
          }
          Zero(buffer, targetSize);
          // Narrow targets keep the low bits: a float of 70000.9 stored as SMALLINT gives 4464 and
          // still returns true, where ConvertNumericValue would clamp to 32767.
          WriteInteger(targetType, buffer, v);
          return true;
        }
        break;
      }
      default:
        return true;
    }
    // Pairs that no case covers, such as a date to an integer, end here with a cleared buffer.
    Zero(buffer, targetSize);
    return false;
  } catch (...) {
    Zero(buffer, targetSize);
    return false;
  }
}

// Picks the target type first and then a way to read the source. When a value is clamped, the
// bound is still written: an INTEGER of 70000 going to SMALLINT stores 32767 and sets overflow, so
// callers that care must test the flag.
void ConvertNumericValue(uint8_t sourceType, const uint8_t* source, uint8_t targetType,
                         uint8_t targetDecimals, uint8_t* target, bool& overflow) {
  overflow = false;
  auto clamp = [&](long double v, long double lo, long double hi) -> int64_t {
    if (v < lo) {
      overflow = true;
      return static_cast<int64_t>(lo);
    }
    if (v > hi) {
      overflow = true;
      return static_cast<int64_t>(hi);
    }
    return static_cast<int64_t>(v);
  };
  // Stays in 64-bit integers so that large LARGEINT values are compared exactly on any platform,
  // whatever the precision of long double.
  auto clampInt = [&](int64_t v, int64_t lo, int64_t hi) -> int64_t {
    if (v < lo) {
      overflow = true;
      return lo;
    }
    if (v > hi) {
      overflow = true;
      return hi;
    }
    return v;
  };
  // A float or BCD source truncated toward zero.
  auto truncated = [&]() -> long double {
    // Anything that is not a float is read here as BCD, so this may be called only after the
    // source type has been checked to be one of the two.
    if (sourceType == F) return std::trunc(static_cast<long double>(KSDBReadValue<double>(source)));
    return static_cast<long double>(KSDBExprBCDToCurr(source) / 10000);
  };
  bool fromInteger = sourceType == SI || sourceType == I || sourceType == LI || sourceType == W;
  switch (targetType) {
    case D:
      if (sourceType == TS) {
        int64_t ms = static_cast<int64_t>(std::round(KSDBReadValue<double>(source)));
        KSDBWriteValue<int32_t>(target, static_cast<int32_t>(ms / kKSDBMSecsPerDay));
      }
      return;
    case TS:
      if (sourceType == D) {
        KSDBWriteValue<double>(target, static_cast<double>(KSDBReadValue<int32_t>(source)) * kKSDBMSecsPerDay);
      }
      return;
    case BO:
      // Writes 1 for true, unlike ConvertFieldValue, which writes -1 for numeric sources.
      if (fromInteger) KSDBWriteValue<uint16_t>(target, ReadInteger(sourceType, source) != 0 ? 1 : 0);
      return;
    case SI:
      if (sourceType == BO) {
        KSDBWriteValue<int16_t>(target, KSDBReadValue<uint16_t>(source) != 0 ? 1 : 0);
      } else if (sourceType == I || sourceType == LI) {
        KSDBWriteValue<int16_t>(target, static_cast<int16_t>(clampInt(ReadInteger(sourceType, source), -32768, 32767)));
      } else if (sourceType == F || sourceType == BC) {
        // The fraction goes before the range is tested, so 32767.9 becomes 32767 without setting
        // overflow.
        KSDBWriteValue<int16_t>(target, static_cast<int16_t>(clamp(truncated(), -32768, 32767)));
      } else if (sourceType == W) {
        KSDBWriteValue<int16_t>(target, static_cast<int16_t>(clampInt(ReadInteger(W, source), -32768, 32767)));
      }
      return;
    case W:
      if (sourceType == BO) {
        KSDBWriteValue<uint16_t>(target, KSDBReadValue<uint16_t>(source) != 0 ? 1 : 0);
      } else if (sourceType == SI || sourceType == I || sourceType == LI) {
        // Negative numbers clamp to 0 and set overflow instead of wrapping round to a large word.
        KSDBWriteValue<uint16_t>(target, static_cast<uint16_t>(clampInt(ReadInteger(sourceType, source), 0, 65535)));
      } else if (sourceType == F || sourceType == BC) {
        KSDBWriteValue<uint16_t>(target, static_cast<uint16_t>(clamp(truncated(), 0, 65535)));
      }
      return;
    case I:
      if (sourceType == BO) {
        KSDBWriteValue<int32_t>(target, KSDBReadValue<uint16_t>(source) != 0 ? 1 : 0);
      } else if (sourceType == SI || sourceType == W) {
        KSDBWriteValue<int32_t>(target, static_cast<int32_t>(ReadInteger(sourceType, source)));
      } else if (sourceType == F || sourceType == BC) {
        KSDBWriteValue<int32_t>(target, static_cast<int32_t>(clamp(truncated(), -2147483648.0L, 2147483647.0L)));
      } else if (sourceType == LI) {
        KSDBWriteValue<int32_t>(target, static_cast<int32_t>(clampInt(ReadInteger(LI, source), INT32_MIN, INT32_MAX)));
      }
      return;
    case LI:
      if (sourceType == BO) {
        KSDBWriteValue<int64_t>(target, KSDBReadValue<uint16_t>(source) != 0 ? 1 : 0);
      } else if (sourceType == SI || sourceType == I || sourceType == W) {
        KSDBWriteValue<int64_t>(target, ReadInteger(sourceType, source));
      } else if (sourceType == F || sourceType == BC) {
        long double t = truncated();
        int64_t v;
        if (t >= 9223372036854775807.0L) {
          overflow = true;
          v = INT64_MAX;
        } else if (t <= -9223372036854775808.0L) {
          // The lowest int64 is itself a valid result, so the flag is set only for values below
          // it.
          overflow = t < -9223372036854775808.0L;
          v = INT64_MIN;
        } else {
          v = static_cast<int64_t>(t);
        }
        KSDBWriteValue<int64_t>(target, v);
      }
      return;
    case F:
      if (fromInteger) {
        // Integers beyond 2^53 may lose their lowest digits, and overflow does not report that.
        KSDBWriteValue<double>(target, static_cast<double>(ReadInteger(sourceType, source)));
      } else if (sourceType == BC) {
        KSDBWriteValue<double>(target, static_cast<double>(KSDBExprBCDToCurr(source)) / 10000.0);
      }
      return;
    case BC:
      if (fromInteger) {
        __int128 c = static_cast<__int128>(ReadInteger(sourceType, source)) * 10000;
        int64_t curr = static_cast<int64_t>(clamp(static_cast<long double>(c), -9223372036854775808.0L,
                                                  9223372036854775807.0L));
        // When nothing was clamped, the exact 128-bit product replaces the number that passed
        // through long double and may have been rounded there.
        if (!overflow) curr = static_cast<int64_t>(c);
        WriteBCDChecked(target, curr, targetDecimals);
      } else if (sourceType == F) {
        int64_t curr;
        if (!ToCurrency(KSDBReadValue<double>(source), curr)) {
          overflow = true;
          // A value that does not fit takes the bound of its own sign. NaN is not below zero and
          // takes the upper one.
          curr = KSDBReadValue<double>(source) < 0 ? INT64_MIN : INT64_MAX;
        }
        WriteBCDChecked(target, curr, targetDecimals);
      }
      return;
    default:
      return;
  }
}

// Handles NULL first, then pairs without a BLOB through ConvertFieldValue, and last pairs with a
// BLOB, whose bytes are copied without conversion.
void AssignConvertedValue(TKSDBExprToken* target, const TKSDBExprToken* source) {
  // Brings a boolean target to 0 or 1, since the conversion may have left -1 or some other nonzero
  // word.
  auto finish = [&] {
    if (target->FDataType == BO && !target->FIsNull) {
      KSDBWriteValue<uint16_t>(target->Value(), NormalizeBoolean(KSDBReadValue<uint16_t>(target->Value())));
    }
  };
  if (source->FIsNull) {
    target->FIsNull = true;
    // A NULL BLOB shrinks to one zero byte instead of keeping its former size.
    if (target->FDataType == B) target->SetDataSize(1);
    std::memset(target->Value(), 0, static_cast<size_t>(target->ValueBufferSize()));
    return;
  }
  target->FIsNull = false;
  const bool sourceBlob = source->FDataType == B;
  const bool targetBlob = target->FDataType == B;
  if (!sourceBlob && !targetBlob) {
    // The converter overwrites its input, so it gets a copy and the source node stays unchanged.
    // Starting from zeros also ends a short string properly.
    uint8_t scratch[kKSDBConvertBufferSize] = {};
    int32_t n = std::min<int32_t>(source->FDataSize, kKSDBConvertBufferSize);
    if (n > 0) std::memcpy(scratch, source->Value(), static_cast<size_t>(n));
    uint8_t sourceType = source->FDataType;
    // A source without a type is taken to have the target's, which makes this a plain copy of the
    // bytes.
    if (sourceType == 0) sourceType = target->FDataType;
    // The converter takes 16-bit sizes, so larger ones are capped instead of wrapping.
    bool ok = ConvertFieldValue(sourceType, static_cast<uint16_t>(std::min(source->FDataSize, 65535)),
                                source->FDataDecimals, target->FDataType,
                                static_cast<uint16_t>(std::min(target->FDataSize, 65535)),
                                target->FDataDecimals, scratch);
    std::memset(target->Value(), 0, static_cast<size_t>(target->ValueBufferSize()));
    if (!ok) {
      // The value was cleared just above, so a failed conversion leaves a NULL with no remains of
      // the old value.
      target->FIsNull = true;
      return;
    }
    int32_t size = std::min(target->FDataSize, kKSDBConvertBufferSize);
    if (size > 0) std::memcpy(target->Value(), scratch, static_cast<size_t>(size));
    // The last byte is reserved for the terminator: a string target of size 6 holds five
    // characters at most.
    if (target->FDataType == S && target->FDataSize > 0) target->Value()[target->FDataSize - 1] = 0;
    finish();
    return;
  }
  // With no BLOB on either side the function has already returned, so the source here is a BLOB.
  // Its bytes are cut to the target's size, and the last one gives way to the terminator.
  if (target->FDataType == S) {
    std::memset(target->Value(), 0, static_cast<size_t>(target->ValueBufferSize()));
    int32_t n = std::min(source->FDataSize, target->FDataSize);
    if (n > 0) std::memcpy(target->Value(), source->Value(), static_cast<size_t>(n));
    if (target->FDataSize > 0) target->Value()[target->FDataSize - 1] = 0;
    return;
  }
  // A BLOB target takes the bytes as they are.
  const bool memo = target->FSubType == KSDB_SUBTYPE_MEMO;
  int32_t size = source->FDataSize;
  // Makes room for a terminator when other bytes become a memo: a 10-byte BLOB of another subtype
  // grows to 11, with the NUL at index 10. Strings and memos keep their size, and their last byte
  // is set to NUL below.
  if (memo && source->FDataType != S && source->FSubType != target->FSubType) size += 1;
  target->SetDataSize(size);
  std::memset(target->Value(), 0, static_cast<size_t>(target->ValueBufferSize()));
  int32_t n = std::min(source->FDataSize, size);
  if (n > 0) std::memcpy(target->Value(), source->Value(), static_cast<size_t>(n));
  if (memo && size > 0) target->Value()[size - 1] = 0;
  finish();
}

}  // namespace ksdb
