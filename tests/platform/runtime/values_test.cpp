// Dates, currency, BCD, variants and the number texts.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "platform/runtime/currency.h"
#include "platform/runtime/datetime.h"
#include "platform/runtime/variant.h"

namespace {

using namespace ks;

TEST(DateTime, DayNumbersOfTheTimeStampCalendar) {
  EXPECT_EQ(DateTimeToTimeStamp(0).Date, 693594);  // 1899-12-30
  EXPECT_EQ(DateTimeToTimeStamp(0).Time, 0);
  EXPECT_EQ(DateTimeToTimeStamp(EncodeDate(1, 1, 1)).Date, 1);
  // The two day counts differ by a constant: 693594 + 36526 = 730120.
  EXPECT_EQ(DateTimeToTimeStamp(EncodeDate(2000, 1, 1)).Date, 730120);
  EXPECT_DOUBLE_EQ(EncodeDate(2000, 1, 1), 36526.0);
  EXPECT_DOUBLE_EQ(EncodeDate(1899, 12, 30), 0.0);
  EXPECT_DOUBLE_EQ(EncodeDate(1899, 12, 29), -1.0);
}

TEST(DateTime, TimeStampRoundTripsEveryMillisecondExactly) {
  struct Case {
    int y, m, d, h, n, s, z;
  } cases[] = {{2026, 12, 16, 22, 33, 16, 999}, {1899, 12, 30, 0, 0, 0, 1}, {1899, 12, 29, 18, 0, 0, 0},
               {1, 1, 1, 0, 0, 0, 0},           {9999, 12, 31, 23, 59, 59, 999}, {2000, 2, 29, 12, 0, 0, 500}};
  for (const Case& c : cases) {
    TDateTime dt = EncodeDate(c.y, c.m, c.d);
    TDateTime t = EncodeTime(c.h, c.n, c.s, c.z);
    // Before day 0 the time still counts away from zero, so it must be subtracted: 18:00 on
    // 1899-12-29 is -1 - 0.75 = -1.75. Adding would give -0.25, which reads as 06:00 on day 0.
    dt = dt < 0 ? dt - t : dt + t;
    TTimeStamp ts = DateTimeToTimeStamp(dt);
    // Time is milliseconds since midnight, so 18:00 is 64800000. The comparison is exact, although
    // the date value is a double.
    EXPECT_EQ(ts.Time, ((c.h * 60 + c.n) * 60 + c.s) * 1000 + c.z) << c.y;
    TDateTime back = TimeStampToDateTime(ts);
    EXPECT_EQ(DateTimeToTimeStamp(back).Date, ts.Date);
    EXPECT_EQ(DateTimeToTimeStamp(back).Time, ts.Time);
    // The second route packs date and time into one millisecond count and must return the same
    // pair.
    TTimeStamp viaMs = MSecsToTimeStamp(TimeStampToMSecs(ts));
    EXPECT_EQ(viaMs.Date, ts.Date);
    EXPECT_EQ(viaMs.Time, ts.Time);
    int y, m, d, h, n, s, z;
    DecodeDate(back, y, m, d);
    DecodeTime(back, h, n, s, z);
    // Packing the parts into one number, such as 20261216, checks year, month and day in one
    // comparison.
    EXPECT_EQ(y * 10000 + m * 100 + d, c.y * 10000 + c.m * 100 + c.d);
    EXPECT_EQ(((h * 60 + n) * 60 + s) * 1000 + z, ts.Time);
  }
  // 23:59:59.9999 rounds to the next day, never to a time of 86400000.
  TTimeStamp ts = DateTimeToTimeStamp(1.0 - 0.0000001 / 86400);
  // The rounding carries into the date: the value lies on day 693594, just short of midnight, and
  // comes out as the start of 693595.
  EXPECT_EQ(ts.Date, 693595);
  EXPECT_EQ(ts.Time, 0);
}

TEST(DateTime, EncodeRefusesInvalidParts) {
  EXPECT_THROW(EncodeDate(2023, 2, 29), EConvertError);
  // There is no year 0; the calendar starts at year 1.
  EXPECT_THROW(EncodeDate(0, 1, 1), EConvertError);
  EXPECT_THROW(EncodeTime(12, 60, 0, 0), EConvertError);
  EXPECT_NO_THROW(EncodeDate(2024, 2, 29));
}

TEST(DateTime, FormatAndParseWithExplicitSettings) {
  TFormatSettings us;
  TDateTime dt = EncodeDate(2026, 3, 7) + EncodeTime(14, 5, 9, 42);
  EXPECT_EQ(DateToStr(dt, us), "3/7/2026");
  EXPECT_EQ(TimeToStr(dt, us), "2:05:09 PM");
  EXPECT_EQ(DateTimeToStr(dt, us), "3/7/2026 2:05:09 PM");
  // A time of exactly midnight is left out of the text, so a pure date prints as a date alone.
  EXPECT_EQ(DateTimeToStr(EncodeDate(2026, 3, 7), us), "3/7/2026");
  EXPECT_EQ(FormatDateTime("yyyy-mm-dd hh:nn:ss.zzz", dt, us), "2026-03-07 14:05:09.042");
  // mm means minutes when it follows an hour, while mmmm is the month name. The am/pm marker also
  // switches h to the 12-hour clock, so 14:05 becomes 2:05, and quoted text is copied unchanged.
  EXPECT_EQ(FormatDateTime("dddd, mmmm d \"at\" h:mm am/pm", dt, us), "Saturday, March 7 at 2:05 pm");

  TFormatSettings de = us;
  de.DateSeparator = '.';
  de.ShortDateFormat = "dd/mm/yyyy";
  de.DecimalSeparator = ',';
  // The slash in a format stands for DateSeparator, so dd/mm/yyyy prints with points.
  EXPECT_EQ(DateToStr(dt, de), "07.03.2026");
  // The order of day and month comes from ShortDateFormat: the same date is 7.3 here and 3/7 with
  // the other settings. Leading zeros are not required.
  EXPECT_DOUBLE_EQ(StrToDate("7.3.2026", de), EncodeDate(2026, 3, 7));
  EXPECT_DOUBLE_EQ(StrToDate("3/7/2026", us), EncodeDate(2026, 3, 7));
  // The text carries no milliseconds, so the expected time ends in 0 rather than the 42 of dt.
  EXPECT_DOUBLE_EQ(StrToDateTime("3/7/2026 2:05:09 PM", us), EncodeDate(2026, 3, 7) + EncodeTime(14, 5, 9, 0));
  // 12 AM is hour 0, not hour 12.
  EXPECT_DOUBLE_EQ(StrToTime("12:30 AM", us), EncodeTime(0, 30, 0, 0));

  try {
    StrToDate("2/30/2026", us);
    FAIL();
  } catch (const EConvertError& e) {
    EXPECT_EQ(e.Message(), "'2/30/2026' is not a valid date");
  }
  EXPECT_THROW(StrToDate("hello", us), EConvertError);
  EXPECT_THROW(StrToTime("25:00", us), EConvertError);
}

TEST(Numbers, FloatAndIntegerTexts) {
  TFormatSettings fs;
  struct Case {
    double v;
    const char* text;
  } cases[] = {{0, "0"},       {0.1, "0.1"},         {-2.5, "-2.5"},     {1e20, "1E20"},
               {123456789012345.0, "123456789012345"}, {1.5e-7, "1.5E-7"}, {0.0001, "0.0001"}, {100, "100"}};
  // Very large and very small values switch to an exponent, as 1E20 and 1.5E-7 do, while 0.0001
  // and a 15-digit whole number stay plain.
  for (const Case& c : cases) EXPECT_EQ(FloatToStr(c.v, fs), c.text) << c.v;
  EXPECT_DOUBLE_EQ(StrToFloat(" 12.5 ", fs), 12.5);
  EXPECT_DOUBLE_EQ(StrToFloat("-1.5e3", fs), -1500);
  fs.DecimalSeparator = ',';
  EXPECT_EQ(FloatToStr(2.25, fs), "2,25");
  EXPECT_DOUBLE_EQ(StrToFloat("2,25", fs), 2.25);
  // With a comma as separator the point is refused rather than read as a second decimal sign.
  EXPECT_THROW(StrToFloat("2.25", fs), EConvertError);
  try {
    StrToInt("12a");
    FAIL();
  } catch (const EConvertError& e) {
    EXPECT_EQ(e.Message(), "'12a' is not a valid integer value");
  }
  EXPECT_EQ(StrToInt(" -42"), -42);
  EXPECT_EQ(StrToIntDef("x", 7), 7);
  // This is one more than the largest 32-bit value, so it must raise instead of wrapping to a
  // negative number.
  EXPECT_THROW(StrToInt("2147483648"), EConvertError);
  EXPECT_EQ(StrToInt64("-9223372036854775808"), INT64_MIN);
}

TEST(CurrencyArithmetic, DividesMultipliesAndRoundsHalvesToEven) {
  // Value counts ten-thousandths, so 55.00 is 550000 and the smallest step, 0.0001, is 1. Building
  // from scaled integers keeps doubles out of these checks.
  const auto c = [](int64_t scaled) { return Currency::FromScaled(scaled); };
  struct Case {
    const char* what;
    int64_t got, expected;
  } cases[] = {
      {"55.00 / 30 keeps four decimals", (c(550000) / 30).Value, 18333},
      {"0.0005 / 2 halves to even (down)", (c(5) / 2).Value, 2},
      {"0.0015 / 2 halves to even (up)", (c(15) / 2).Value, 8},
      {"-0.0005 / 2", (c(-5) / 2).Value, -2},
      {"5.00 / 2.00", (c(50000) / c(20000)).Value, 25000},
      {"10.00 / 3.00", (c(100000) / c(30000)).Value, 33333},
      {"1.8333 * 13", (c(18333) * 13).Value, 238329},
      {"23.8329 to one decimal", c(238329).RoundTo(1).Value, 238000},
      {"0.25 to one decimal (even)", c(2500).RoundTo(1).Value, 2000},
      {"0.35 to one decimal (even)", c(3500).RoundTo(1).Value, 4000},
      {"-0.25 to one decimal", c(-2500).RoundTo(1).Value, -2000},
      {"12.345 to two decimals", c(123450).RoundTo(2).Value, 123400},
      {"2.5 to a whole number", c(25000).RoundToWhole(), 2},
      {"3.5 to a whole number", c(35000).RoundToWhole(), 4},
      {"-2.5 to a whole number", c(-25000).RoundToWhole(), -2},
      {"2.5001 to a whole number", c(25001).RoundToWhole(), 3},
  };
  // Ties go to the even neighbour: 5 / 2 = 2.5 gives 2, and 15 / 2 = 7.5 gives 8. Anything past
  // the tie rounds up as usual, so 2.5001 gives 3.
  for (const Case& k : cases) EXPECT_EQ(k.got, k.expected) << k.what;
  EXPECT_THROW(c(1) / 0, EConvertError);
  // Division by an integer and by a Currency are separate operations, and each has to refuse zero.
  EXPECT_THROW(c(1) / Currency(), EConvertError);
  // A product that does not fit in 64 bits raises instead of wrapping.
  EXPECT_THROW(c(std::numeric_limits<int64_t>::max()) * 2, EConvertError);
}

TEST(CurrencyAndBcd, RoundTrips) {
  TFormatSettings fs;
  EXPECT_EQ(Currency::FromDouble(12.34565).Value, 123456);  // half to even at the fifth decimal
  EXPECT_EQ(CurrToStr(Currency::FromScaled(-1), fs), "-0.0001");
  EXPECT_EQ(CurrToStr(Currency::FromScaled(125000), fs), "12.5");
  // The fifth decimal rounds here as well: 123456.7 becomes 123457.
  EXPECT_EQ(StrToCurr("12.34567", fs).Value, 123457);
  EXPECT_THROW(StrToCurr("12.3.4", fs), EConvertError);

  for (int64_t scaled : {int64_t(0), int64_t(125000), int64_t(-1), int64_t(922337203685477580), int64_t(-50)}) {
    TBcd bcd;
    ASSERT_TRUE(CurrToBCD(Currency::FromScaled(scaled), bcd, 32, 4));
    EXPECT_EQ(bcd.Precision, 32);
    // The mask keeps the low six bits, which hold the number of decimal places, so the check also
    // works for the negative amounts in the list.
    EXPECT_EQ(bcd.SignSpecialPlaces & 0x3F, 4);
    Currency back;
    ASSERT_TRUE(BCDToCurr(bcd, back));
    EXPECT_EQ(back.Value, scaled);
  }
  // Two decimal places: 12.5 is the digits ...001250; the third and fourth decimals are cut.
  TBcd bcd;
  // Rounding 12.5099 to two places would give 12.51; the expected 12.50 shows that the extra
  // decimals are dropped.
  ASSERT_TRUE(CurrToBCD(Currency::FromScaled(125099), bcd, 32, 2));
  EXPECT_EQ(bcd.Fraction[15], 0x50);
  EXPECT_EQ(bcd.Fraction[14], 0x12);
  EXPECT_EQ(BcdToStr(bcd), "12.5");
  Currency c;
  ASSERT_TRUE(BCDToCurr(bcd, c));
  EXPECT_EQ(c.Value, 125000);
  // Too few integer digits, malformed nibbles.
  EXPECT_FALSE(CurrToBCD(Currency::FromInt(1000), bcd, 5, 2));
  TBcd bad;
  bad.Precision = 2;
  // Each byte holds two decimal digits, and the high half here is A, which is not a digit. A
  // precision of 2 makes both halves count.
  bad.Fraction[0] = 0xA1;
  EXPECT_FALSE(BCDToCurr(bad, c));
}

TEST(Variants, ConversionsAndErrors) {
  EXPECT_EQ(Variant(int32_t(42)).AsString(), "42");
  EXPECT_EQ(Variant("17").AsInteger(), 17);
  EXPECT_EQ(Variant(2.5).AsInteger(), 2);  // halves to even
  // True converts to -1, not 1, so code that compares the integer with 1 would miss it.
  EXPECT_EQ(Variant(true).AsInteger(), -1);
  EXPECT_EQ(Variant(true).AsString(), "True");
  EXPECT_TRUE(Variant("true").AsBoolean());
  EXPECT_EQ(Variant(Currency::FromScaled(15000)).AsDouble(), 1.5);
  EXPECT_EQ(Variant().AsInteger(), 0);
  EXPECT_EQ(Variant().AsString(), "");
  // VarToStr turns Null into empty text, whereas AsString on Null raises, as checked below. An
  // unassigned variant converts without error either way.
  EXPECT_EQ(VarToStr(Variant::Null()), "");
  EXPECT_DOUBLE_EQ(Variant::FromDateTime(EncodeDate(2026, 1, 2)).AsDouble(), EncodeDate(2026, 1, 2));
  EXPECT_EQ(Variant::FromDateTime(EncodeDate(2026, 1, 2)).AsString(), "1/2/2026");

  struct Bad {
    Variant v;
    const char* message;
  } bad[] = {{Variant("abc"), "Could not convert variant of type (String) into type (Integer)"},
             {Variant::Null(), "Could not convert variant of type (Null) into type (Integer)"}};
  for (const Bad& b : bad) {
    try {
      b.v.AsInteger();
      FAIL();
    } catch (const EVariantTypeCastError& e) {
      EXPECT_EQ(e.Message(), b.message);
    }
  }
  EXPECT_THROW(Variant::Null().AsString(), EVariantTypeCastError);
  EXPECT_THROW(Variant("x").AsBoolean(), EVariantTypeCastError);
  // The type converts but the value does not fit: 2 to the power 40 is beyond 32 bits.
  EXPECT_THROW(Variant(int64_t(1) << 40).AsInteger(), EVariantError);

  Variant a = VarArrayOf({Variant(int32_t(1)), Variant("Smith")});
  Variant copy = a;
  EXPECT_EQ(copy.ArrayCount(), 2);
  EXPECT_EQ(copy[1].AsString(), "Smith");
  // Arrays compare by their contents, so a copy counts as the same value.
  EXPECT_TRUE(VarSameValue(a, copy));
  // Numbers compare by value across types, so the integer 3 equals 3.0. Null differs from 0 but
  // equals another Null, unlike in SQL.
  EXPECT_TRUE(VarSameValue(Variant(int32_t(3)), Variant(3.0)));
  EXPECT_FALSE(VarSameValue(Variant::Null(), Variant(int32_t(0))));
  EXPECT_TRUE(VarSameValue(Variant::Null(), Variant::Null()));
}

}  // namespace
