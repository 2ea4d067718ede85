// Moving values between engine data types.
//
// Three converters with rules of their own, which must not be merged:
// ConvertFieldValue converts a field-sized buffer in place (through text
// where one side is a string; out-of-range integers keep their low bits),
// ConvertNumericValue converts between numeric types with clamping and an
// overflow flag (constant folding, filter ranges), and AssignConvertedValue
// assigns one node's value to a node of another type with NULL handling.
// Text produced here uses the decimal separator of the active format
// settings for BCD values and the engine's fixed forms otherwise.
#pragma once

#include <cstdint>

#include "engine/sql/ksdbexpr/tree.h"

namespace ksdb {

// The size of the scratch buffer the converters need.
inline constexpr int32_t kKSDBConvertBufferSize = 513;

// Converts the value in Buffer (at least 513 bytes) in place; false when it
// cannot be converted.  Never raises.
bool ConvertFieldValue(uint8_t sourceType, uint16_t sourceSize, uint8_t sourceDecimals,
                       uint8_t targetType, uint16_t targetSize, uint8_t targetDecimals,
                       uint8_t* buffer);

// Converts between numeric, boolean and date-time types, clamping to the
// target's range; Overflow tells whether it clamped.  Pairs it does not
// cover leave Target untouched.
void ConvertNumericValue(uint8_t sourceType, const uint8_t* sourceValue, uint8_t targetType,
                         uint8_t targetDecimals, uint8_t* targetValue, bool& overflow);

// Target takes Source's value converted to Target's type, size and decimals;
// a value that does not convert makes Target NULL.
void AssignConvertedValue(TKSDBExprToken* target, const TKSDBExprToken* source);

// The currency value (value x 10,000) of a 34-byte BCD, and back.
int64_t KSDBExprBCDToCurr(const uint8_t* bcd);
void KSDBExprCurrToBCD(uint8_t decimals, int64_t curr, uint8_t* bcd);

uint16_t NormalizeBoolean(uint16_t value);
int32_t NormalizeCompareResult(int32_t value);
long double GetNumericValueAsFloat(uint8_t dataType, const uint8_t* value);
int32_t GetNumericValueAsInteger(uint8_t dataType, const uint8_t* value);

}  // namespace ksdb
