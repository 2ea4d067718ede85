/*
 * Checks the conversion of user-formatted dates, times and numbers to stored values and back. The
 * parse functions return a TDateTime, while the import and export functions work in place on one
 * buffer, which holds text on one side of the call and the binary value on the other. The tests
 * therefore move values in and out with memcpy and refill the buffer before a new conversion.
 * Tables cover the formats, with a marker value in the expected result for texts that must be
 * refused.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "engine/storage/ksdbcn/types.h"
#include "engine/storage/ksdblb/text_convert.h"
#include "engine/storage/ksdblb/text_dates.h"
#include "engine/storage/ksdblb/text_numbers.h"
#include "platform/runtime/currency.h"
#include "platform/runtime/formatsettings.h"

namespace ksdb {
namespace {

// The window starts at the current year less the third argument: 2019 - 50 = 1969, so 69 stays
// 1969 and 68 moves on to 2068. A window of 100 starts at 1919 in the same way. 0 is a case of its
// own that keeps the current century, so 99 becomes 2099 and 5 becomes 2005.
TEST(TwoDigitYears, Window) {
  EXPECT_EQ(KSDBExpandTwoDigitYear(68, 2019, 50), 2068);
  EXPECT_EQ(KSDBExpandTwoDigitYear(69, 2019, 50), 1969);
  EXPECT_EQ(KSDBExpandTwoDigitYear(5, 2019, 0), 2005);
  EXPECT_EQ(KSDBExpandTwoDigitYear(99, 2019, 0), 2099);
  EXPECT_EQ(KSDBExpandTwoDigitYear(19, 2019, 100), 1919);
  EXPECT_EQ(KSDBExpandTwoDigitYear(18, 2019, 100), 2018);
}

struct ImportDateCase {
  const char* text;
  const char* format;
  int y, m, d;  // 0 for a text that must fail
};

// Format letters count in either case, and blanks around the separators are accepted. The failing
// rows cover an impossible day, too few or too many parts, a part that is no number, and formats
// lacking a year or separators.
constexpr ImportDateCase kImportDates[] = {
    {"1/2/68", "m/d/yy", 2068, 1, 2},
    {"1/2/69", "m/d/yy", 1969, 1, 2},
    {"12/31/2019", "mm/dd/yyyy", 2019, 12, 31},
    {"31.12.2019", "dd.mm.yyyy", 2019, 12, 31},
    {"2019-02-03", "YYYY-MM-DD", 2019, 2, 3},
    {"2019 - 02 - 03", "yyyy - mm - dd", 2019, 2, 3},
    {"3/2/1901", "d/m/yyyy", 1901, 2, 3},
    {"0005/1/2", "yyyy/m/d", 5, 1, 2},  // four digits: no window
    {"2/30/2019", "m/d/yyyy", 0, 0, 0},
    {"1/2", "m/d/yy", 0, 0, 0},
    {"1/2/3/4", "m/d/yy", 0, 0, 0},
    {"a/2/2019", "m/d/yyyy", 0, 0, 0},
    {"1/2/2019", "m/d", 0, 0, 0},     // two parts only
    {"1/2/2019", "mdyyyy", 0, 0, 0},  // no separator
};

TEST(ImportFormats, Dates) {
  for (const auto& c : kImportDates) {
    ks::TDateTime value = 0;
    // The current year is passed in as 2019, so the two-digit rows do not depend on the day the
    // test runs.
    const bool ok = KSDBParseImportDate(c.text, c.format, 2019, 50, value);
    if (c.y == 0) {
      EXPECT_FALSE(ok) << c.text << " as " << c.format;
    } else {
      ASSERT_TRUE(ok) << c.text << " as " << c.format;
      EXPECT_EQ(value, ks::EncodeDate(c.y, c.m, c.d)) << c.text;
    }
  }
}

struct ImportTimeCase {
  const char* text;
  const char* format;
  int stored;  // milliseconds, -1 for a text that must fail
};

// The expected values count from midnight: 13:05 is 13 * 3600000 + 5 * 60000 = 47100000. With a
// marker, hour 12 is special: 12:15 AM is 900000, a quarter past midnight, and 12:15 PM stays at
// hour 12.
constexpr ImportTimeCase kImportTimes[] = {
    {"13:05", "hh:mm", 47100000},
    {"13:05:07", "hh:mm:ss", 47107000},
    {"13:05:07.250", "hh:mm:ss.zzz", 47107250},
    {"1:30 PM", "h:mm AM/PM", 48600000},
    {"1:30pm", "h:mm ampm", 48600000},
    {"12:15 AM", "hh:mm AMPM", 900000},
    {"12:15 PM", "hh:mm AMPM", 44100000},
    {"13.05.07", "hh.mm.ss", 47107000},
    {"25:00", "hh:mm", -1},
    {"1:x", "hh:mm", -1},
    {"13:05", "", -1},
};

TEST(ImportFormats, Times) {
  for (const auto& c : kImportTimes) {
    ks::TDateTime value = 0;
    const bool ok = KSDBParseImportTime(c.text, c.format, value);
    if (c.stored < 0) {
      EXPECT_FALSE(ok) << c.text << " as " << c.format;
    } else {
      ASSERT_TRUE(ok) << c.text << " as " << c.format;
      // Comparing whole milliseconds avoids a false mismatch from the rounding of a time held as a
      // fraction of a day.
      EXPECT_EQ(KSDBDateTimeToStoredTime(value), c.stored) << c.text;
    }
  }
}

TEST(ImportFormats, TimeStampsInBuffers) {
  ks::TDateTime value;
  // The text has two blanks, and the one before PM must stay with the time. The refused texts
  // below lack a time, a date format or a date.
  ASSERT_TRUE(KSDBParseImportDateTime("10/16/2019 1:05 PM", "m/d/yyyy", "h:mm AMPM", 2019, 50, value));
  EXPECT_EQ(KSDBDateTimeToAnsiStr(value, true), "2019-10-16 13:05");
  EXPECT_FALSE(KSDBParseImportDateTime("10/16/2019", "m/d/yyyy", "h:mm", 2019, 50, value));
  EXPECT_FALSE(KSDBParseImportDateTime("10/16/2019 13:05", "", "h:mm", 2019, 50, value));
  EXPECT_FALSE(KSDBParseImportDateTime(" 13:05", "m/d/yyyy", "h:mm", 2019, 50, value));

  char buffer[64];
  std::strcpy(buffer, "16.10.2019 13:05:30");
  // The text is replaced in place by the 8-byte stored timestamp, so the buffer must hold at least
  // that much whatever the length of the text.
  ASSERT_TRUE(KSDBImportDateTime(buffer, KSDB_TYPE_TIMESTAMP, "dd.mm.yyyy", "hh:mm:ss"));
  double stamp;
  std::memcpy(&stamp, buffer, 8);
  EXPECT_EQ(KSDBDateTimeToAnsiStr(KSDBStoredTimeStampToDateTime(stamp), true), "2019-10-16 13:05:30");
  // And back out with other formats.
  ASSERT_TRUE(KSDBExportDateTime(buffer, sizeof buffer, KSDB_TYPE_TIMESTAMP, "yyyy/mm/dd", "hh:nn"));
  // Minutes are written with nn here, while the import above read them with mm.
  EXPECT_STREQ(buffer, "2019/10/16 13:05");

  std::strcpy(buffer, "02/30/2019");
  EXPECT_FALSE(KSDBImportDateTime(buffer, KSDB_TYPE_DATE, "mm/dd/yyyy", ""));
}

TEST(ExportFormats, DatesAndTimes) {
  char buffer[64];
  const int32_t date = KSDBDateTimeToStoredDate(ks::EncodeDate(2019, 2, 3));
  std::memcpy(buffer, &date, 4);
  ASSERT_TRUE(KSDBExportDateTime(buffer, sizeof buffer, KSDB_TYPE_DATE, "d mmm yyyy", ""));
  EXPECT_STREQ(buffer, "3 Feb 2019");

  const int32_t time = 13 * 3600000 + 5 * 60000;
  std::memcpy(buffer, &time, 4);
  ASSERT_TRUE(KSDBExportDateTime(buffer, sizeof buffer, KSDB_TYPE_TIME, "", "hh:nn"));
  EXPECT_STREQ(buffer, "13:05");

  // A text that does not fit the buffer is refused, not cut or overrun.
  std::memcpy(buffer, &date, 4);
  // The text needs ten characters and a terminator, so six bytes are too few. On refusal the
  // buffer holds an empty string, no longer the stored date.
  EXPECT_FALSE(KSDBExportDateTime(buffer, 6, KSDB_TYPE_DATE, "yyyy-mm-dd", ""));
  EXPECT_STREQ(buffer, "");

  // Stored day numbers start at 1 for 0001-01-01, so 0 names no day and cannot be exported.
  const int32_t noDay = 0;
  std::memcpy(buffer, &noDay, 4);
  EXPECT_FALSE(KSDBExportDateTime(buffer, sizeof buffer, KSDB_TYPE_DATE, "yyyy-mm-dd", ""));
}

TEST(ImportFormats, Numbers) {
  char buffer[64];
  std::strcpy(buffer, "-12,75");
  ASSERT_TRUE(KSDBImportNumber(buffer, KSDB_TYPE_FLOAT, 0, ','));
  double value;
  std::memcpy(&value, buffer, 8);
  EXPECT_DOUBLE_EQ(value, -12.75);

  std::strcpy(buffer, "12.75");  // the dot is no separator here
  EXPECT_FALSE(KSDBImportNumber(buffer, KSDB_TYPE_FLOAT, 0, ','));
  std::memcpy(&value, buffer, 8);
  // A refused number leaves a stored zero in the buffer, not the old text.
  EXPECT_EQ(value, 0);

  std::strcpy(buffer, "1234,5678");
  ASSERT_TRUE(KSDBImportNumber(buffer, KSDB_TYPE_BCD, 2, ','));
  ks::TBcd bcd;
  std::memcpy(&bcd, buffer, sizeof bcd);
  EXPECT_EQ(bcd.SignSpecialPlaces, 2);
  // Surplus decimals are cut, not rounded: 1234.5678 with two places becomes 1234.56, where
  // rounding would give 1234.57. Currency counts ten-thousandths, hence 12345600.
  EXPECT_EQ(KSDBBCDToCurr(bcd).Value, 12345600);

  ASSERT_TRUE(KSDBExportNumber(buffer, sizeof buffer, KSDB_TYPE_BCD, ';'));
  EXPECT_STREQ(buffer, "1234;56");

  const double pi = 3.25;
  std::memcpy(buffer, &pi, 8);
  ASSERT_TRUE(KSDBExportNumber(buffer, sizeof buffer, KSDB_TYPE_FLOAT, ','));
  EXPECT_STREQ(buffer, "3,25");

  std::strcpy(buffer, "not a number");
  // A type that is not numeric counts as success and leaves the text as it was.
  EXPECT_TRUE(KSDBImportNumber(buffer, KSDB_TYPE_STRING, 0, ','));
  EXPECT_STREQ(buffer, "not a number");
}

}  // namespace
}  // namespace ksdb
