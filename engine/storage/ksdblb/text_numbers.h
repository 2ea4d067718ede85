// Numbers: SQL rounding and truncation, currency and packed decimals, the
// counters, the sortable byte forms of index keys, validity tests and the
// engine's fixed number texts.
//
// Fixed texts use '.' as the decimal separator whatever the user's settings;
// "the user's number format" is the platform's process-wide format settings
// (ks::DefaultFormatSettings), never the C library's locale.
#pragma once

#include <cstdint>
#include <string>

#include "platform/runtime/currency.h"

namespace ksdb {

// SQL ROUND and TRUNCATE.  Decimals above 20 count as 20; halves round away
// from zero (ROUND(-2.5) is -3); truncation cuts toward zero.
double KSDBRoundFloat(uint8_t decimals, double x);
double KSDBTruncateFloat(uint8_t decimals, double x);
// The same for currency values, Decimals capped at 4.  A result beyond the
// currency range raises the conversion error.
ks::Currency KSDBRoundCurr(uint8_t decimals, ks::Currency c);
ks::Currency KSDBTruncateCurr(uint8_t decimals, ks::Currency c);

// The 34-byte packed decimal of C, precision 32 with the given decimals (the
// bytes cleared first; decimals beyond the value's four are zeros, fewer cut
// it).  Raises the conversion error when the value does not fit.
void KSDBCurrToBCD(uint8_t decimals, ks::Currency c, ks::TBcd& bcd);
// The currency of a packed decimal, rounded half away from zero to four
// decimals; 0 when the precision byte is 0.  A malformed decimal or one
// beyond the currency range raises the conversion error.
ks::Currency KSDBBCDToCurr(const ks::TBcd& bcd);
// A decimal of the version 0-4 table formats: the last decimal digit of V
// is the number of decimals of the digits before it.
ks::Currency KSDBOldDecimalToCurr(int64_t v);

// N + 1, except that the largest 32-bit value is followed by 1.
int32_t KSDBNextCounter(int32_t n);
// -N (wrapping for the smallest value, which no handle ever is).
int32_t KSDBNegateHandle(int32_t n);

inline int32_t KSDBMaxInt(int32_t a, int32_t b) { return a > b ? a : b; }
inline int32_t KSDBMinInt(int32_t a, int32_t b) { return a < b ? a : b; }
inline int64_t KSDBMaxInt64(int64_t a, int64_t b) { return a > b ? a : b; }
inline int64_t KSDBMinInt64(int64_t a, int64_t b) { return a < b ? a : b; }
inline uint16_t KSDBMaxWord(uint16_t a, uint16_t b) { return a > b ? a : b; }
inline uint16_t KSDBMinWord(uint16_t a, uint16_t b) { return a < b ? a : b; }
inline int16_t KSDBMaxSmallInt(int16_t a, int16_t b) { return a > b ? a : b; }
inline int16_t KSDBMinSmallInt(int16_t a, int16_t b) { return a < b ? a : b; }
inline uint8_t KSDBMaxByte(uint8_t a, uint8_t b) { return a > b ? a : b; }
inline uint8_t KSDBMinByte(uint8_t a, uint8_t b) { return a < b ? a : b; }
inline double KSDBMaxFloat(double a, double b) { return a > b ? a : b; }
inline double KSDBMinFloat(double a, double b) { return a < b ? a : b; }
inline ks::Currency KSDBMaxCurr(ks::Currency a, ks::Currency b) { return a > b ? a : b; }
inline ks::Currency KSDBMinCurr(ks::Currency a, ks::Currency b) { return a < b ? a : b; }

// Key compression of index pages.  The common-prefix length of A and B, at
// most Count and at most 254; the number of zero bytes ending at LastByte
// (scanning backwards), at most Count and at most 254; zero-filling.
int KSDBCountEqualBytes(const void* a, const void* b, int count);
int KSDBCountTrailingZeros(const void* lastByte, int count);
void KSDBZeroBytes(void* p, uint8_t count);

// The sortable byte forms of index keys: most significant byte first, so
// that unsigned byte order is value order.  Signed forms invert the top bit;
// a double >= 0 (and -0.0) has its top bit set, a negative one every bit
// inverted.  The Get... routines read the forms back.
void KSDBPutBigEndian16(uint8_t* dest, uint16_t value, bool invertTopBit);
void KSDBPutBigEndian32(uint8_t* dest, uint32_t value, bool invertTopBit);
void KSDBPutBigEndian64(uint8_t* dest, uint64_t value, bool invertTopBit);
uint16_t KSDBGetBigEndian16(const uint8_t* src, bool invertTopBit);
uint32_t KSDBGetBigEndian32(const uint8_t* src, bool invertTopBit);
uint64_t KSDBGetBigEndian64(const uint8_t* src, bool invertTopBit);
inline void KSDBPutSmallIntKey(uint8_t* d, int16_t v) { KSDBPutBigEndian16(d, static_cast<uint16_t>(v), true); }
inline void KSDBPutWordKey(uint8_t* d, uint16_t v) { KSDBPutBigEndian16(d, v, false); }
inline void KSDBPutIntegerKey(uint8_t* d, int32_t v) { KSDBPutBigEndian32(d, static_cast<uint32_t>(v), true); }
inline void KSDBPutLargeIntKey(uint8_t* d, int64_t v) { KSDBPutBigEndian64(d, static_cast<uint64_t>(v), true); }
void KSDBPutFloatKey(uint8_t* dest, double value);
double KSDBGetFloatKey(const uint8_t* src);

// Validity tests: true when the text converts; they never raise.  Floats
// and currency take '.' as the decimal separator.
bool KSDBIsValidWord(const std::string& s);      // 0 to 65535
bool KSDBIsValidSmallInt(const std::string& s);  // -32768 to 32767
bool KSDBIsValidInteger(const std::string& s);
bool KSDBIsValidLargeInt(const std::string& s);
bool KSDBIsValidFloat(const std::string& s);
bool KSDBIsValidCurr(const std::string& s);
bool KSDBIsValidBoolean(const std::string& s);

// The fixed texts: "True"/"False"; numbers in the user's general format with
// '.' as the decimal separator.  The parsers replace every '.' by the user's
// decimal separator and then convert with the user's settings (raising the
// platform's conversion error on bad text); "TRUE"/"FALSE" in any case, else
// "'%s' is not a valid boolean".
std::string KSDBBooleanToAnsiStr(bool value);
std::string KSDBFloatToAnsiStr(double value);
std::string KSDBCurrToAnsiStr(ks::Currency value);
bool KSDBAnsiStrToBoolean(const std::string& s);
double KSDBAnsiStrToFloat(const std::string& s);
ks::Currency KSDBAnsiStrToCurr(const std::string& s);

}  // namespace ksdb
