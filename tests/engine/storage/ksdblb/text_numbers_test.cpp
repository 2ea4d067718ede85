/*
 * Checks rounding, packed decimals, sortable key bytes and the number texts of the engine.
 * Currency values appear as integers scaled by 10000, which lets the expected results be compared
 * exactly. Key forms are judged by memcmp, because their purpose is that byte order equals value
 * order, and are then read back. The text tests contrast the fixed form, always with a dot, with
 * the form that follows the user's settings, and those global settings are put back after use.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <string>

#include "engine/storage/ksdblb/text_numbers.h"
#include "engine/storage/ksdblb/text_strings.h"
#include "platform/runtime/formatsettings.h"
#include "platform/runtime/sysutils.h"

namespace ksdb {
namespace {

// Takes ten-thousandths: 25000 stands for 2.5.
ks::Currency Curr(int64_t scaled) { return ks::Currency::FromScaled(scaled); }

struct RoundCase {
  double x;
  uint8_t decimals;
  double rounded;
  double truncated;
};

// Halves round away from zero, so 2.5 gives 3 and -2.5 gives -3. Truncation goes toward zero:
// -2.99 with one decimal becomes -2.9, while rounding gives -3.0.
constexpr RoundCase kRoundCases[] = {
    {2.5, 0, 3, 2},
    {-2.5, 0, -3, -2},
    {2.99, 0, 3, 2},
    {-2.99, 1, -3.0, -2.9},
    {2.999, 2, 3.0, 2.99},
    {1.25, 1, 1.3, 1.2},
    {-1.25, 1, -1.3, -1.2},
    {0.4, 0, 0, 0},
    {-0.4, 0, 0, 0},
    {0, 5, 0, 0},
    {123.456, 200, 123.456, 123.456},  // decimals above 20 count as 20
};

TEST(Rounding, RoundAndTruncateFloats) {
  for (const auto& c : kRoundCases) {
    EXPECT_DOUBLE_EQ(KSDBRoundFloat(c.decimals, c.x), c.rounded) << "ROUND(" << c.x << ", " << int(c.decimals) << ")";
    EXPECT_DOUBLE_EQ(KSDBTruncateFloat(c.decimals, c.x), c.truncated)
        << "TRUNCATE(" << c.x << ", " << int(c.decimals) << ")";
  }
  EXPECT_DOUBLE_EQ(KSDBRoundFloat(0, 1e300), 1e300);  // no integer overflow on the way
}

struct CurrRoundCase {
  int64_t scaled;
  uint8_t decimals;
  int64_t rounded;
  int64_t truncated;
};

// The scaled value is rounded to a step set by the decimals. With two decimals the step is 100:
// 12350 lies halfway and goes up to 12400, 12345 goes down to 12300.
constexpr CurrRoundCase kCurrCases[] = {
    {25000, 0, 30000, 20000},     // 2.5
    {-25000, 0, -30000, -20000},  // -2.5
    {12345, 2, 12300, 12300},     // 1.2345
    {12350, 2, 12400, 12300},     // 1.235
    {-12350, 2, -12400, -12300},
    {12349, 3, 12350, 12340},
    {12349, 9, 12349, 12349},  // decimals capped at 4
    {0, 0, 0, 0},
};

TEST(Rounding, RoundAndTruncateCurrency) {
  for (const auto& c : kCurrCases) {
    EXPECT_EQ(KSDBRoundCurr(c.decimals, Curr(c.scaled)).Value, c.rounded) << c.scaled << " to " << int(c.decimals);
    EXPECT_EQ(KSDBTruncateCurr(c.decimals, Curr(c.scaled)).Value, c.truncated) << c.scaled;
  }
  // The largest value ends in 5807, so rounding to a whole unit would go up past the 64-bit range.
  // That has to raise an error instead of wrapping to a negative amount.
  EXPECT_THROW(KSDBRoundCurr(0, Curr(std::numeric_limits<int64_t>::max())), ks::EConvertError);
}

TEST(Decimals, CurrencyAndPackedDecimal) {
  ks::TBcd bcd;
  // Filling the record with 0xEE first exposes any byte the conversion forgets to write.
  std::memset(static_cast<void*>(&bcd), 0xEE, sizeof bcd);
  // The third decimal is cut: -12.345 is stored as -12.34. The 32 digits are packed two to a byte
  // and aligned right, so the last pair lands in byte 15. In SignSpecialPlaces 0x80 marks the
  // minus sign and the low bits hold the number of decimals.
  KSDBCurrToBCD(2, Curr(-123450), bcd);  // -12.345 with 2 decimals
  EXPECT_EQ(bcd.Precision, 32);
  EXPECT_EQ(bcd.SignSpecialPlaces, 0x80 | 2);
  EXPECT_EQ(bcd.Fraction[15], 0x34);  // ...1234: the last two digits are decimals
  EXPECT_EQ(bcd.Fraction[14], 0x12);
  EXPECT_EQ(bcd.Fraction[16], 0);  // bytes past the 32 digits are cleared
  EXPECT_EQ(KSDBBCDToCurr(bcd).Value, -123400);

  KSDBCurrToBCD(6, Curr(123456), bcd);  // 12.3456 with six decimals
  EXPECT_EQ(KSDBBCDToCurr(bcd).Value, 123456);

  // More than four decimals round half away from zero.
  ks::TBcd five{};
  five.Precision = 6;
  five.SignSpecialPlaces = 0x80 | 5;
  five.Fraction[0] = 0x12;  // -1.23455
  five.Fraction[1] = 0x34;
  five.Fraction[2] = 0x55;
  // -1.23455 is -12345.5 ten-thousandths, exactly halfway, and becomes -12346.
  EXPECT_EQ(KSDBBCDToCurr(five).Value, -12346);
  EXPECT_EQ(KSDBBCDToCurr(ks::TBcd{}).Value, 0);  // precision 0: no value

  ks::TBcd bad{};
  bad.Precision = 2;
  // The high half of 0xA1 is 10, which is no decimal digit.
  bad.Fraction[0] = 0xA1;
  EXPECT_THROW(KSDBBCDToCurr(bad), ks::EConvertError);
  bad.Precision = 65;
  EXPECT_THROW(KSDBBCDToCurr(bad), ks::EConvertError);
  EXPECT_THROW(KSDBCurrToBCD(30, Curr(10000000000LL), bcd), ks::EConvertError);  // 1,000,000 in 2 integer digits
}

// The last decimal digit gives the number of decimals and the rest are the digits: 12342 is 1234
// with 2 decimals, so 12.34. In the same way 53 is 5 with 3 decimals, so 0.005 or 50 scaled.
TEST(Decimals, OldTableFormatDecimals) {
  EXPECT_EQ(KSDBOldDecimalToCurr(12342).Value, 123400);   // 12.34
  EXPECT_EQ(KSDBOldDecimalToCurr(-12342).Value, -123400);
  EXPECT_EQ(KSDBOldDecimalToCurr(53).Value, 50);          // 0.005
  EXPECT_EQ(KSDBOldDecimalToCurr(70).Value, 70000);       // 7
  EXPECT_EQ(KSDBOldDecimalToCurr(0).Value, 0);
  EXPECT_EQ(KSDBOldDecimalToCurr(5).Value, 0);            // no digits before the count
}

TEST(Counters, NextCounterAndHandles) {
  // After the largest 32-bit value the counter starts again at 1, skipping 0 and the negative
  // numbers.
  EXPECT_EQ(KSDBNextCounter(2147483647), 1);
  EXPECT_EQ(KSDBNextCounter(41), 42);
  EXPECT_EQ(KSDBNegateHandle(7), -7);
  EXPECT_EQ(KSDBNegateHandle(-7), 7);
  EXPECT_EQ(KSDBMaxCurr(Curr(1), Curr(-5)).Value, 1);
  EXPECT_EQ(KSDBMinSmallInt(-3, 2), -3);
}

TEST(KeyCompression, CountsAreCapped) {
  uint8_t a[300], b[300];
  std::memset(a, 0, sizeof a);
  std::memset(b, 0, sizeof b);
  // The arrays are longer than the cap of 254 on purpose; a capped count fits in one byte.
  EXPECT_EQ(KSDBCountEqualBytes(a, b, 300), 254);
  b[3] = 1;
  EXPECT_EQ(KSDBCountEqualBytes(a, b, 300), 3);
  EXPECT_EQ(KSDBCountEqualBytes(a, b, 2), 2);
  a[10] = 9;
  // The pointer names the last byte and the count runs backwards from it. Bytes 20 down to 11 are
  // zero and a[10] stops it at 10. From a + 299 there are 289 zeros, which the cap cuts to 254.
  EXPECT_EQ(KSDBCountTrailingZeros(a + 20, 100), 10);
  EXPECT_EQ(KSDBCountTrailingZeros(a + 20, 4), 4);
  EXPECT_EQ(KSDBCountTrailingZeros(a + 299, 300), 254);
  std::memset(a, 7, sizeof a);
  KSDBZeroBytes(a, 255);
  EXPECT_EQ(a[254], 0);
  EXPECT_EQ(a[255], 7);
}

TEST(SortableForms, ByteOrderIsValueOrder) {
  uint8_t key[8];
  KSDBPutIntegerKey(key, -1);
  // Signed integers are stored high byte first with the sign bit flipped, so -1 becomes 7F FF FF
  // FF and sorts just before 0 at 80 00 00 00. The unsigned word below needs only the byte order.
  EXPECT_EQ(std::memcmp(key, "\x7F\xFF\xFF\xFF", 4), 0);
  KSDBPutIntegerKey(key, 0);
  EXPECT_EQ(std::memcmp(key, "\x80\x00\x00\x00", 4), 0);
  KSDBPutIntegerKey(key, 1);
  EXPECT_EQ(std::memcmp(key, "\x80\x00\x00\x01", 4), 0);
  KSDBPutWordKey(key, 0x1234);
  EXPECT_EQ(std::memcmp(key, "\x12\x34", 2), 0);
  KSDBPutSmallIntKey(key, -32768);
  EXPECT_EQ(std::memcmp(key, "\x00\x00", 2), 0);
  // Passing true undoes the sign flip when reading back.
  EXPECT_EQ(static_cast<int16_t>(KSDBGetBigEndian16(key, true)), -32768);
  KSDBPutLargeIntKey(key, -2);
  EXPECT_EQ(static_cast<int64_t>(KSDBGetBigEndian64(key, true)), -2);

  // The values must stay in ascending order, as each key is compared with the one before it.
  // Negative doubles are the hard part: their magnitude bits grow as the value falls, so flipping
  // the sign bit alone would sort them backwards.
  const double values[] = {-std::numeric_limits<double>::infinity(), -1e300, -2.5, -1e-300, 0.0, 1e-300, 2.5, 1e300};
  uint8_t previous[8];
  KSDBPutFloatKey(previous, values[0]);
  for (size_t i = 1; i < std::size(values); ++i) {
    KSDBPutFloatKey(key, values[i]);
    EXPECT_LT(std::memcmp(previous, key, 8), 0) << values[i];
    EXPECT_EQ(KSDBGetFloatKey(key), values[i]);
    std::memcpy(previous, key, 8);
  }
  uint8_t zero[8], negativeZero[8];
  KSDBPutFloatKey(zero, 0.0);
  KSDBPutFloatKey(negativeZero, -0.0);
  EXPECT_EQ(negativeZero[0] & 0x80, 0x80);  // -0.0 takes the non-negative form
}

// Most types are tried at the edge of their range and one step beyond, so a check that merely
// looks for digits would not pass.
TEST(Validity, NumberTexts) {
  EXPECT_TRUE(KSDBIsValidWord("65535"));
  EXPECT_FALSE(KSDBIsValidWord("65536"));
  EXPECT_FALSE(KSDBIsValidWord("-1"));
  EXPECT_TRUE(KSDBIsValidSmallInt("-32768"));
  EXPECT_FALSE(KSDBIsValidSmallInt("32768"));
  EXPECT_TRUE(KSDBIsValidInteger("-2147483648"));
  EXPECT_FALSE(KSDBIsValidInteger("2147483648"));
  EXPECT_TRUE(KSDBIsValidLargeInt("9223372036854775807"));
  EXPECT_FALSE(KSDBIsValidLargeInt("12a"));
  EXPECT_TRUE(KSDBIsValidFloat("-1.5E3"));
  EXPECT_FALSE(KSDBIsValidFloat("1.5.3"));
  EXPECT_FALSE(KSDBIsValidFloat(""));
  EXPECT_TRUE(KSDBIsValidCurr("12.3456"));
  EXPECT_FALSE(KSDBIsValidCurr("abc"));
  EXPECT_TRUE(KSDBIsValidBoolean("tRuE"));
  EXPECT_FALSE(KSDBIsValidBoolean("yes"));
}

// The user's settings with a decimal comma, restored afterwards.
class DecimalComma : public ::testing::Test {
 protected:
  void SetUp() override {
    // The settings are shared by the whole process, so a full copy is kept. TearDown restores it
    // even when an assertion ends the test early.
    saved_ = ks::DefaultFormatSettings();
    ks::DefaultFormatSettings().DecimalSeparator = ',';
    ks::DefaultFormatSettings().ThousandSeparator = '.';
  }
  void TearDown() override { ks::DefaultFormatSettings() = saved_; }
  ks::TFormatSettings saved_;
};

TEST_F(DecimalComma, FixedNumberTextsKeepTheDot) {
  EXPECT_EQ(KSDBFloatToAnsiStr(-1234.5), "-1234.5");
  EXPECT_EQ(KSDBFloatToStr(-1234.5), "-1234,5");  // the user's own form
  EXPECT_EQ(KSDBCurrToAnsiStr(Curr(123450)), "12.345");
  EXPECT_DOUBLE_EQ(KSDBAnsiStrToFloat("2.25"), 2.25);
  // One ten-thousandth is the smallest currency step, so the scaled result is -1.
  EXPECT_EQ(KSDBAnsiStrToCurr("-0.0001").Value, -1);
  EXPECT_TRUE(KSDBIsValidFloat("2.25"));
  EXPECT_THROW(KSDBAnsiStrToFloat("2.2.5"), ks::EConvertError);
}

TEST(FixedTexts, Booleans) {
  EXPECT_EQ(KSDBBooleanToAnsiStr(true), "True");
  EXPECT_EQ(KSDBBooleanToAnsiStr(false), "False");
  EXPECT_TRUE(KSDBAnsiStrToBoolean("TRUE"));
  EXPECT_FALSE(KSDBAnsiStrToBoolean("false"));
  // A try block is used because EXPECT_THROW would not show the message. FAIL covers the case that
  // nothing is thrown.
  try {
    KSDBAnsiStrToBoolean("Yes");
    FAIL() << "no conversion error";
  } catch (const ks::EConvertError& e) {
    EXPECT_EQ(e.Message(), "'Yes' is not a valid boolean");
  }
}

}  // namespace
}  // namespace ksdb
