// The engine's data types: their codes and subtypes, the stored size of a
// field of each type and the size of a value buffer of each type.
//
// A field definition and an expression value carry a type code and a
// subtype (both unsigned 8-bit).  The stored size is what a field occupies in
// a record; the value buffer size is the buffer that holds a value of the
// type outside a record (a custom function's result, an expression value).
#pragma once

#include <cstdint>
#include <string>

namespace ksdb {

// Type codes.
inline constexpr uint8_t KSDB_TYPE_STRING = 1;
inline constexpr uint8_t KSDB_TYPE_DATE = 2;
inline constexpr uint8_t KSDB_TYPE_BLOB = 3;
inline constexpr uint8_t KSDB_TYPE_BOOLEAN = 4;
inline constexpr uint8_t KSDB_TYPE_SMALLINT = 5;
inline constexpr uint8_t KSDB_TYPE_INTEGER = 6;
inline constexpr uint8_t KSDB_TYPE_FLOAT = 7;
inline constexpr uint8_t KSDB_TYPE_BCD = 8;
inline constexpr uint8_t KSDB_TYPE_BYTES = 9;
inline constexpr uint8_t KSDB_TYPE_TIME = 10;
inline constexpr uint8_t KSDB_TYPE_TIMESTAMP = 11;
inline constexpr uint8_t KSDB_TYPE_WORD = 12;
inline constexpr uint8_t KSDB_TYPE_VARBYTES = 15;
inline constexpr uint8_t KSDB_TYPE_LARGEINT = 18;

// Subtypes.  String: fixed (CHAR), wide (WIDECHAR), GUID; any other string
// subtype is VARCHAR.  BLOB: memo, graphic; any other is a plain BLOB.
// Integer: auto-increment.  Float: money.
inline constexpr uint8_t KSDB_SUBTYPE_NONE = 0;
inline constexpr uint8_t KSDB_SUBTYPE_MONEY = 21;
inline constexpr uint8_t KSDB_SUBTYPE_MEMO = 22;
inline constexpr uint8_t KSDB_SUBTYPE_GRAPHIC = 26;
inline constexpr uint8_t KSDB_SUBTYPE_AUTOINC = 29;
inline constexpr uint8_t KSDB_SUBTYPE_FIXED = 31;
inline constexpr uint8_t KSDB_SUBTYPE_WIDE = 32;
inline constexpr uint8_t KSDB_SUBTYPE_GUID = 50;

// The stored size of a BCD value.
inline constexpr int32_t KSDB_BCD_SIZE = 34;

// The size of a value buffer of DataType/SubType; 0 for an unknown type.
int32_t KSDBGetDataTypeSize(uint8_t dataType, uint8_t subType);

// The stored size in a record of a field of DataType/SubType with Length:
// a string Length + 1 (a wide string 2 x Length + 1), bytes, varbytes and
// unknown types Length, every other type its fixed size.
int32_t KSDBGetStoredDataSize(uint8_t dataType, uint8_t subType, int32_t length);



// True when Text is a valid default, minimum or maximum of DataType: always
// for strings, bytes and varbytes and for an empty text; for dates, times
// and timestamps the CURRENT_... keywords (any case) or a valid text of the
// type; never for a non-empty BLOB constant; for numbers and booleans a text
// that converts (with "." as decimal separator).
bool KSDBIsValidConstant(const std::string& text, uint8_t dataType);

}  // namespace ksdb
