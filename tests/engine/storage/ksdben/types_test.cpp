/*
 * Checks the size rules for field types: how many bytes a value takes in a record, and how large a
 * buffer is needed for its type. Each case goes through the size functions directly and then
 * through the helpers that fill in a field definition.
 */
#include <gtest/gtest.h>

#include "engine/storage/ksdbcn.h"
#include "engine/storage/ksdbcn/formats.h"

namespace ksdb {
namespace {

TEST(DataTypes, StoredAndValueBufferSizes) {
  // Strings store one byte more than their length, so 40 gives 41, and wide ones two bytes a
  // character plus one, so 10 gives 21. Bytes are stored without an extra one. An unknown type
  // keeps the given length and has buffer size 0.
  const struct {
    uint8_t type, subType;
    int32_t length, stored, buffer;
  } cases[] = {
      {KSDB_TYPE_STRING, 0, 40, 41, 513},
      {KSDB_TYPE_STRING, KSDB_SUBTYPE_FIXED, 10, 11, 513},
      {KSDB_TYPE_STRING, KSDB_SUBTYPE_WIDE, 10, 21, 256},
      {KSDB_TYPE_STRING, KSDB_SUBTYPE_GUID, 38, 39, 39},
      {KSDB_TYPE_DATE, 0, 0, 4, 4},
      {KSDB_TYPE_BLOB, KSDB_SUBTYPE_MEMO, 0, 8, 513},
      {KSDB_TYPE_BOOLEAN, 0, 0, 2, 2},
      {KSDB_TYPE_SMALLINT, 0, 0, 2, 2},
      {KSDB_TYPE_INTEGER, KSDB_SUBTYPE_AUTOINC, 0, 4, 4},
      {KSDB_TYPE_FLOAT, KSDB_SUBTYPE_MONEY, 0, 8, 8},
      {KSDB_TYPE_BCD, 0, 0, 34, 34},
      {KSDB_TYPE_BYTES, 0, 16, 16, 513},
      {KSDB_TYPE_TIME, 0, 0, 4, 4},
      {KSDB_TYPE_TIMESTAMP, 0, 0, 8, 8},
      {KSDB_TYPE_WORD, 0, 0, 2, 2},
      {KSDB_TYPE_VARBYTES, 0, 100, 100, 513},
      {KSDB_TYPE_LARGEINT, 0, 0, 8, 8},
      {13, 0, 7, 7, 0},  // unknown type
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::Message() << int(c.type) << "/" << int(c.subType));
    EXPECT_EQ(KSDBGetStoredDataSize(c.type, c.subType, c.length), c.stored);
    EXPECT_EQ(KSDBGetDataTypeSize(c.type, c.subType), c.buffer);
    TKSDBFieldDefinition field;
    field.DataType = c.type;
    field.SubType = c.subType;
    field.Length = static_cast<uint16_t>(c.length);
    field.Decimals = 3;
    // The helpers work from the fields set above, so those must be filled in first.
    KSDBSetDataSize(field);
    KSDBSetDataDecimals(field);
    EXPECT_EQ(field.DataSize, c.stored);
    EXPECT_EQ(field.DataDecimals, 3);
  }
}

}  // namespace
}  // namespace ksdb
