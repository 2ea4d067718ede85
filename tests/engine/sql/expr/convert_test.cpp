#include "expr_test_util.h"

namespace ksdbtest {
namespace {

struct Buffer {
  uint8_t bytes[kKSDBConvertBufferSize] = {};
  explicit Buffer(const char* text) { std::strncpy(reinterpret_cast<char*>(bytes), text, sizeof bytes - 1); }
  template <typename T>
  static Buffer Of(T v) {
    Buffer b("");
    std::memcpy(b.bytes, &v, sizeof v);
    return b;
  }
  static Buffer Bcd(int64_t curr, uint8_t decimals) {
    Buffer b("");
    KSDBExprCurrToBCD(decimals, curr, b.bytes);
    return b;
  }
  template <typename T>
  T As() const {
    T v;
    std::memcpy(&v, bytes, sizeof v);
    return v;
  }
  std::string Text() const { return reinterpret_cast<const char*>(bytes); }
};

constexpr uint8_t S = KSDB_TYPE_STRING, D = KSDB_TYPE_DATE, BO = KSDB_TYPE_BOOLEAN,
                  SI = KSDB_TYPE_SMALLINT, I = KSDB_TYPE_INTEGER, F = KSDB_TYPE_FLOAT, BC = KSDB_TYPE_BCD,
                  TI = KSDB_TYPE_TIME, TS = KSDB_TYPE_TIMESTAMP, W = KSDB_TYPE_WORD, LI = KSDB_TYPE_LARGEINT,
                  BY = KSDB_TYPE_BYTES, B = KSDB_TYPE_BLOB;

constexpr int32_t kDay20190704 = 693594 + 43650;

TEST(ExprConvert, FieldValueFromText) {
  struct Case {
    const char* text;
    uint8_t type;
    uint8_t decimals;
    bool ok;
    int64_t value;  // integer view of the result (BCD: currency)
  };
  const Case cases[] = {
      {"2019-7-4", D, 0, true, kDay20190704},
      {"07/04/2019", D, 0, false, 693594},
      {"10:30", TI, 0, true, 37800000},
      {"2:05 PM", TI, 0, true, 50700000},
      {"12:00 AM", TI, 0, true, 0},
      {"25:00", TI, 0, false, 0},
      {"true", BO, 0, true, 1},
      {"FALSE", BO, 0, true, 0},
      {"yes", BO, 0, false, 0},
      {"70000", SI, 0, true, 4464},
      {"-5", W, 0, true, 65531},
      {"123456", I, 0, true, 123456},
      {"12x", I, 0, false, 0},
      {"9223372036854775807", LI, 0, true, INT64_MAX},
      {"1.25", BC, 2, true, 12500},
      {"1.23456", BC, 4, true, 12346},
      {"-0.5", BC, 1, true, -5000},
      {"abc", BC, 2, false, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    Buffer b(c.text);
    uint16_t size = static_cast<uint16_t>(KSDBGetDataTypeSize(c.type, 0));
    EXPECT_EQ(ConvertFieldValue(S, static_cast<uint16_t>(std::strlen(c.text) + 1), 0, c.type, size, c.decimals, b.bytes),
              c.ok);
    int64_t v = 0;
    switch (c.type) {
      case SI: v = b.As<int16_t>(); break;
      case W: case BO: v = b.As<uint16_t>(); break;
      case D: case TI: case I: v = b.As<int32_t>(); break;
      case LI: v = b.As<int64_t>(); break;
      case BC: v = c.ok ? KSDBExprBCDToCurr(b.bytes) : 0; break;
    }
    EXPECT_EQ(v, c.value);
  }
  Buffer f("2.5");
  EXPECT_TRUE(ConvertFieldValue(S, 4, 0, F, 8, 0, f.bytes));
  EXPECT_DOUBLE_EQ(f.As<double>(), 2.5);
  Buffer ts("14:30");
  EXPECT_TRUE(ConvertFieldValue(S, 6, 0, TS, 8, 0, ts.bytes));
  EXPECT_DOUBLE_EQ(ts.As<double>(), 693594.0 * 86400000 + 52200000);
}

TEST(ExprConvert, FieldValueToText) {
  struct Case {
    Buffer value;
    uint8_t type;
    uint8_t decimals;
    const char* text;
  };
  const Case cases[] = {
      {Buffer::Of<int32_t>(kDay20190704), D, 0, "2019-07-04"},
      {Buffer::Of<int32_t>(37800250), TI, 0, "10:30"},
      {Buffer::Of<int32_t>(37805007), TI, 0, "10:30:05.7"},
      {Buffer::Of<int32_t>(37805000), TI, 0, "10:30:05"},
      {Buffer::Of<double>(static_cast<double>(kDay20190704) * 86400000 + 52200000), TS, 0, "2019-07-04 14:30"},
      {Buffer::Of<uint16_t>(1), BO, 0, "True"},
      {Buffer::Of<int16_t>(-7), SI, 0, "-7"},
      {Buffer::Of<uint16_t>(65535), W, 0, "65535"},
      {Buffer::Of<int64_t>(-10000000000), LI, 0, "-10000000000"},
      {Buffer::Of<double>(0.1), F, 0, "0.1"},
      {Buffer::Bcd(12500, 2), BC, 2, "1.25"},
      {Buffer::Bcd(-5000, 1), BC, 1, "-0.5"},
      {Buffer::Bcd(70000, 0), BC, 0, "7"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    Buffer b = c.value;
    EXPECT_TRUE(ConvertFieldValue(c.type, static_cast<uint16_t>(KSDBGetDataTypeSize(c.type, 0)), c.decimals, S, 513,
                                  0, b.bytes));
    EXPECT_EQ(b.Text(), c.text);
  }
}

TEST(ExprConvert, FieldAgainstNumericConversion) {
  // Out-of-range values: the field converter keeps the low bits, the numeric
  // converter clamps and says so.
  struct Case {
    Buffer source;
    uint8_t sourceType;
    uint8_t targetType;
    int64_t field;
    bool fieldOk;
    int64_t numeric;
    bool overflow;
  };
  const Case cases[] = {
      {Buffer::Of<int32_t>(70000), I, SI, 4464, true, 32767, true},
      {Buffer::Of<int32_t>(-5), I, W, 65531, true, 0, true},
      {Buffer::Of<int32_t>(-40000), I, SI, 25536, true, -32768, true},
      {Buffer::Of<int64_t>(5000000000), LI, I, 705032704, true, INT32_MAX, true},
      {Buffer::Of<double>(1e30), F, I, 0, false, INT32_MAX, true},
      {Buffer::Of<double>(-2.9), F, I, -2, true, -2, false},
      {Buffer::Of<double>(1e30), F, LI, 0, false, INT64_MAX, true},
      {Buffer::Of<uint16_t>(40000), W, SI, -25536, true, 32767, true},
      {Buffer::Of<int16_t>(-1), SI, LI, -1, true, -1, false},
      {Buffer::Bcd(-123456, 4), BC, I, -12, true, -12, false},
  };
  auto read = [](const uint8_t* p, uint8_t type) -> int64_t {
    switch (type) {
      case SI: return KSDBReadValue<int16_t>(p);
      case W: return KSDBReadValue<uint16_t>(p);
      case I: return KSDBReadValue<int32_t>(p);
      default: return KSDBReadValue<int64_t>(p);
    }
  };
  for (size_t i = 0; i < std::size(cases); ++i) {
    const Case& c = cases[i];
    SCOPED_TRACE(i);
    Buffer field = c.source;
    uint16_t size = static_cast<uint16_t>(KSDBGetDataTypeSize(c.targetType, 0));
    EXPECT_EQ(ConvertFieldValue(c.sourceType, static_cast<uint16_t>(KSDBGetDataTypeSize(c.sourceType, 0)), 4,
                                c.targetType, size, 0, field.bytes),
              c.fieldOk);
    if (c.fieldOk) {
      EXPECT_EQ(read(field.bytes, c.targetType), c.field);
    }
    Buffer target("");
    bool overflow = false;
    ConvertNumericValue(c.sourceType, c.source.bytes, c.targetType, 0, target.bytes, overflow);
    EXPECT_EQ(read(target.bytes, c.targetType), c.numeric);
    EXPECT_EQ(overflow, c.overflow);
  }
}

TEST(ExprConvert, BooleansBcdAndBytes) {
  Buffer small = Buffer::Of<int16_t>(7);
  EXPECT_TRUE(ConvertFieldValue(SI, 2, 0, BO, 2, 0, small.bytes));
  EXPECT_EQ(small.As<int16_t>(), -1);
  Buffer f = Buffer::Of<double>(2.5);
  EXPECT_TRUE(ConvertFieldValue(F, 8, 0, BC, 34, 2, f.bytes));
  EXPECT_EQ(KSDBExprBCDToCurr(f.bytes), 25000);
  EXPECT_EQ(f.bytes[1] & 63, 2);
  // Float to BCD rounds at the fourth decimal.
  Buffer fine = Buffer::Of<double>(1.23456);
  EXPECT_TRUE(ConvertFieldValue(F, 8, 0, BC, 34, 4, fine.bytes));
  EXPECT_EQ(KSDBExprBCDToCurr(fine.bytes), 12346);
  Buffer huge = Buffer::Of<double>(1e20);
  EXPECT_FALSE(ConvertFieldValue(F, 8, 0, BC, 34, 4, huge.bytes));
  Buffer bcd = Buffer::Bcd(-27500, 2);
  EXPECT_TRUE(ConvertFieldValue(BC, 34, 2, F, 8, 0, bcd.bytes));
  EXPECT_DOUBLE_EQ(bcd.As<double>(), -2.75);
  bool overflow = false;
  Buffer numericTarget("");
  Buffer money = Buffer::Of<int32_t>(3);
  ConvertNumericValue(I, money.bytes, BC, 2, numericTarget.bytes, overflow);
  EXPECT_EQ(KSDBExprBCDToCurr(numericTarget.bytes), 30000);
  // Strings are cut to the target size; bytes keep what fits.
  Buffer text("abcdefghi");
  EXPECT_TRUE(ConvertFieldValue(S, 11, 0, S, 6, 0, text.bytes));
  EXPECT_EQ(text.Text(), "abcde");
  Buffer bytes("abcdefgh");
  EXPECT_TRUE(ConvertFieldValue(S, 9, 0, BY, 4, 0, bytes.bytes));
  EXPECT_EQ(std::string(reinterpret_cast<char*>(bytes.bytes), 5), std::string("abcd\0", 5));
  EXPECT_FALSE(ConvertFieldValue(BY, 4, 0, B, 8, 0, bytes.bytes));
  EXPECT_EQ(NormalizeBoolean(0xFFFF), 1);
  EXPECT_EQ(NormalizeCompareResult(-42), -1);
}

TEST(ExprConvert, AssignConvertedValue) {
  TKSDBExprToken target, source;
  target.FDataType = I;
  target.SetDataSize(4);
  KSDBWriteValue<int32_t>(target.Value(), 99);
  source.FIsNull = true;
  AssignConvertedValue(&target, &source);
  EXPECT_TRUE(target.FIsNull);
  EXPECT_EQ(KSDBReadValue<int32_t>(target.Value()), 0);
  TKSDBExprToken blob;
  blob.FDataType = B;
  blob.FSubType = KSDB_SUBTYPE_MEMO;
  blob.SetDataSize(8);
  AssignConvertedValue(&blob, &source);
  EXPECT_EQ(blob.FDataSize, 1);
  // Text into a short string target is cut; a boolean target is normalised.
  TKSDBExprToken text, shortTarget, flag;
  text.FDataType = S;
  text.SetDataSize(10);
  std::strcpy(reinterpret_cast<char*>(text.Value()), "abcdefghi");
  shortTarget.FDataType = S;
  shortTarget.SetDataSize(4);
  AssignConvertedValue(&shortTarget, &text);
  EXPECT_STREQ(reinterpret_cast<const char*>(shortTarget.Value()), "abc");
  TKSDBExprToken seven;
  seven.FDataType = SI;
  seven.SetDataSize(2);
  KSDBWriteValue<int16_t>(seven.Value(), 7);
  flag.FDataType = BO;
  flag.SetDataSize(2);
  AssignConvertedValue(&flag, &seven);
  EXPECT_EQ(KSDBReadValue<uint16_t>(flag.Value()), 1);
  // A text that is no number makes the target NULL.
  TKSDBExprToken word;
  word.FDataType = I;
  word.SetDataSize(4);
  AssignConvertedValue(&word, &text);
  EXPECT_TRUE(word.FIsNull);
}

TEST(ExprConvert, NumericReaders) {
  Buffer li = Buffer::Of<int64_t>(0x100000005LL);
  EXPECT_EQ(GetNumericValueAsInteger(LI, li.bytes), 5);
  Buffer w = Buffer::Of<uint16_t>(65535);
  EXPECT_EQ(GetNumericValueAsInteger(W, w.bytes), 65535);
  Buffer bcd = Buffer::Bcd(15000, 2);
  EXPECT_DOUBLE_EQ(static_cast<double>(GetNumericValueAsFloat(BC, bcd.bytes)), 1.5);
  EXPECT_EQ(GetNumericValueAsInteger(F, li.bytes), 0);
}

}  // namespace
}  // namespace ksdbtest
