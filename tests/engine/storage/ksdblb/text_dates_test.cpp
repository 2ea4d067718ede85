/*
 * Exercises the date arithmetic and the fixed, locale-independent text forms of dates and times.
 * Values are formatted to text, parsed back and compared, mostly as stored integers so that
 * floating-point fractions do not matter. Refused texts are checked by the full message of the
 * conversion error. The last test turns literals into their stored binary forms inside the same
 * buffer, which ties the parsers to the day and millisecond counts that are stored.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "engine/storage/ksdbcn/types.h"
#include "engine/storage/ksdblb/text_dates.h"
#include "platform/runtime/sysutils.h"

namespace ksdb {
namespace {

ks::TDateTime Date(int y, int m, int d) { return ks::EncodeDate(y, m, d); }
ks::TDateTime Time(int h, int n, int s, int ms) { return ks::EncodeTime(h, n, s, ms); }

// Takes the parser as a function pointer, so the date, time and combined parsers share it. If
// nothing is thrown it returns "no error", which matches none of the expected messages. An
// exception of another type passes through and fails the test.
std::string ConvertErrorOf(ks::TDateTime (*parse)(const std::string&), const std::string& text) {
  try {
    parse(text);
  } catch (const ks::EConvertError& e) {
    return e.Message();
  }
  return "no error";
}

TEST(DateParts, DayOfWeekAndYear) {
  EXPECT_EQ(KSDBISODayOfWeek(Date(2019, 10, 14)), 1);  // a Monday
  EXPECT_EQ(KSDBISODayOfWeek(Date(2019, 10, 20)), 7);
  EXPECT_EQ(KSDBISODayOfWeek(Date(1899, 12, 30)), 6);  // day 0 was a Saturday
  // Dates before day 0 are negative numbers, where a plain remainder would go negative too. The
  // result must still lie in 1 to 7.
  EXPECT_EQ(KSDBISODayOfWeek(Date(1, 1, 1)), 1);
  EXPECT_EQ(KSDBISODayOfWeek(Date(1850, 6, 3)), 1);
  EXPECT_EQ(KSDBDayOfYear(Date(2019, 1, 1)), 1);
  // The added 0.75 is 18:00 on the same day and must not push the count to 367.
  EXPECT_EQ(KSDBDayOfYear(Date(2020, 12, 31) + 0.75), 366);
}

struct WeekCase {
  int y, m, d;
  int week;
};

// ISO 8601 weeks, including the days that belong to the neighbouring year.
constexpr WeekCase kWeeks[] = {
    {2019, 1, 1, 1},   {2018, 12, 31, 1}, {2021, 1, 1, 53},  {2021, 1, 3, 53}, {2021, 1, 4, 1},
    {2020, 12, 31, 53}, {2015, 12, 31, 53}, {2016, 1, 3, 53}, {2016, 1, 4, 1},  {2019, 12, 29, 52},
    {2019, 12, 30, 1},  {2026, 12, 16, 51}, {2027, 1, 1, 53},  {2009, 12, 31, 53}, {2010, 1, 4, 1},
};

// A week belongs to the year that holds its Thursday. 2021-01-01 is a Friday, so it still lies in
// week 53 of 2020, and week 1 starts on Monday 2021-01-04. The second check adds almost a whole
// day to show that the time of day does not round the date up.
TEST(DateParts, IsoWeeks) {
  for (const auto& c : kWeeks) {
    EXPECT_EQ(KSDBWeekOfYear(Date(c.y, c.m, c.d)), c.week) << c.y << "-" << c.m << "-" << c.d;
    EXPECT_EQ(KSDBWeekOfYear(Date(c.y, c.m, c.d) + 0.999), c.week) << "late on " << c.y << "-" << c.m << "-" << c.d;
  }
}

TEST(DateParts, MillisecondParts) {
  // A year here is a flat 365 days, 31536000000 ms, without leap days. Each part is what remains
  // after the larger units are taken out, so the hours come out as 4 and not as the total number
  // of hours.
  const int64_t ms = 2 * 31536000000LL + 3 * 86400000LL + 4 * 3600000LL + 5 * 60000LL + 6 * 1000LL + 7;
  EXPECT_EQ(KSDBYearsFromMSecs(ms), 2);
  EXPECT_EQ(KSDBDaysFromMSecs(ms), 3);
  EXPECT_EQ(KSDBHoursFromMSecs(ms), 4);
  EXPECT_EQ(KSDBMinsFromMSecs(ms), 5);
  EXPECT_EQ(KSDBSecsFromMSecs(ms), 6);
  EXPECT_EQ(KSDBMSecsFromMSecs(ms), 7);
  EXPECT_EQ(KSDBDaysFromMSecs(-ms), -3);  // toward zero
  EXPECT_EQ(KSDBMSecsFromMSecs(-ms), -7);
}

struct TimeTextCase {
  int h, n, s, ms;
  const char* twelveHour;
  const char* military;
};

// Milliseconds are written as a plain count without padding: 40 gives .40 and 5 gives .5, so the
// digits after the dot are not a decimal fraction of a second.
constexpr TimeTextCase kTimeTexts[] = {
    {13, 5, 0, 0, "01:05 PM", "13:05"},
    {13, 5, 7, 40, "01:05:07.40 PM", "13:05:07.40"},
    {0, 30, 0, 0, "12:30 AM", "00:30"},
    {12, 30, 0, 0, "12:30 PM", "12:30"},
    {10, 30, 0, 500, "10:30 AM", "10:30"},  // milliseconds without seconds are not shown
    {23, 59, 59, 5, "11:59:59.5 PM", "23:59:59.5"},
    {9, 0, 1, 500, "09:00:01.500 AM", "09:00:01.500"},
};

TEST(FixedForms, TimeTexts) {
  for (const auto& c : kTimeTexts) {
    // Where the seconds are 0 the text drops the milliseconds, so 10:30:00.500 reads back as 10:30
    // exactly. The expected value below is built without them in that case.
    const ks::TDateTime t = Time(c.h, c.n, c.s, c.ms);
    EXPECT_EQ(KSDBTimeToAnsiStr(t, false), c.twelveHour);
    EXPECT_EQ(KSDBTimeToAnsiStr(t, true), c.military);
    // Every text reads back to the time it came from.
    EXPECT_EQ(KSDBDateTimeToStoredTime(KSDBAnsiStrToTime(c.twelveHour)),
              KSDBDateTimeToStoredTime(c.s == 0 ? Time(c.h, c.n, 0, 0) : t))
        << c.twelveHour;
    EXPECT_EQ(KSDBDateTimeToStoredTime(KSDBAnsiStrToTime(c.military)),
              KSDBDateTimeToStoredTime(c.s == 0 ? Time(c.h, c.n, 0, 0) : t))
        << c.military;
  }
}

// Years are padded to four digits on output, and the parser takes them literally: 0033 is the year
// 33, with no two-digit window. Months and days may be given without a leading zero.
TEST(FixedForms, DateTexts) {
  EXPECT_EQ(KSDBDateToAnsiStr(Date(2019, 2, 3)), "2019-02-03");
  EXPECT_EQ(KSDBDateToAnsiStr(Date(33, 7, 9)), "0033-07-09");
  EXPECT_EQ(KSDBDateTimeToAnsiStr(Date(2019, 10, 16) + Time(13, 5, 0, 0), true), "2019-10-16 13:05");
  EXPECT_EQ(KSDBDateTimeToAnsiStr(Date(2019, 10, 16) + Time(13, 5, 0, 0), false), "2019-10-16 01:05 PM");
  EXPECT_EQ(KSDBAnsiStrToDate("2019-2-3"), Date(2019, 2, 3));
  EXPECT_EQ(KSDBAnsiStrToDate("0033-07-09"), Date(33, 7, 9));
}

struct ParseCase {
  const char* text;
  int h, n, s, ms;
};

// The marker may stand before or after the time and in either case, and outer blanks are ignored.
// Without a marker the hour is read on the 24-hour clock.
constexpr ParseCase kTimeParses[] = {
    {"12:30 AM", 0, 30, 0, 0},   {"12:30 PM", 12, 30, 0, 0}, {"1:30 pm", 13, 30, 0, 0},
    {"13:05", 13, 5, 0, 0},      {"13:05:07", 13, 5, 7, 0},  {"13:05:07.040", 13, 5, 7, 40},
    {" 7:05 am ", 7, 5, 0, 0},   {"PM 1:30", 13, 30, 0, 0},
};

TEST(FixedForms, TimeParser) {
  for (const auto& c : kTimeParses) {
    EXPECT_EQ(KSDBDateTimeToStoredTime(KSDBAnsiStrToTime(c.text)),
              KSDBDateTimeToStoredTime(Time(c.h, c.n, c.s, c.ms)))
        << c.text;
  }
}

// The combined parser must quote the full text and say "date and time" even when just one half is
// wrong, as with 25:00. Other rows show that 1000 milliseconds are out of range, that a sign
// inside a date is refused and that there is no year 0.
TEST(FixedForms, ParserErrorsNameTheWholeInput) {
  EXPECT_EQ(ConvertErrorOf(KSDBAnsiStrToTime, "1230"), "'1230' is not a valid time");
  EXPECT_EQ(ConvertErrorOf(KSDBAnsiStrToTime, "24:00"), "'24:00' is not a valid time");
  EXPECT_EQ(ConvertErrorOf(KSDBAnsiStrToTime, "10:6x"), "'10:6x' is not a valid time");
  EXPECT_EQ(ConvertErrorOf(KSDBAnsiStrToTime, "10:30:00.1000"), "'10:30:00.1000' is not a valid time");
  EXPECT_EQ(ConvertErrorOf(KSDBAnsiStrToDate, "2019-02-30"), "'2019-02-30' is not a valid date");
  EXPECT_EQ(ConvertErrorOf(KSDBAnsiStrToDate, "2019-02"), "'2019-02' is not a valid date");
  EXPECT_EQ(ConvertErrorOf(KSDBAnsiStrToDate, "2019-+2-03"), "'2019-+2-03' is not a valid date");
  EXPECT_EQ(ConvertErrorOf(KSDBAnsiStrToDate, "0000-01-01"), "'0000-01-01' is not a valid date");
  EXPECT_EQ(ConvertErrorOf(KSDBAnsiStrToDateTime, "2019-10-16 25:00"), "'2019-10-16 25:00' is not a valid date and time");
  EXPECT_EQ(ConvertErrorOf(KSDBAnsiStrToDateTime, "x"), "'x' is not a valid date and time");
}

TEST(FixedForms, DateTimeParserChoosesByTheText) {
  EXPECT_EQ(KSDBAnsiStrToDateTime("2019-10-16 13:05"), Date(2019, 10, 16) + Time(13, 5, 0, 0));
  EXPECT_EQ(KSDBAnsiStrToDateTime("13:05"), Time(13, 5, 0, 0));
  EXPECT_EQ(KSDBAnsiStrToDateTime("2019-10-16"), Date(2019, 10, 16));
  // Before day 0 the time still falls on its own day.
  const ks::TDateTime old = KSDBAnsiStrToDateTime("1850-06-03 18:00");
  // This date is a negative number, so adding the time to it carelessly could move it to a
  // neighbouring day. Both halves are checked for that reason.
  EXPECT_EQ(KSDBDateToAnsiStr(old), "1850-06-03");
  EXPECT_EQ(KSDBTimeToAnsiStr(old, true), "18:00");
  EXPECT_TRUE(KSDBIsValidDateTime("2019-10-16 1:05 PM"));
  EXPECT_FALSE(KSDBIsValidDate("16/10/2019"));
  EXPECT_TRUE(KSDBIsValidTime("1:05 PM"));
}

TEST(FixedForms, LiteralsBecomeStoredForms) {
  char buffer[32];
  std::strcpy(buffer, "1899-12-30");
  ASSERT_TRUE(KSDBConvertDateTimeLiteral(buffer, KSDB_TYPE_DATE));
  int32_t date;
  std::memcpy(&date, buffer, 4);
  // Stored dates count from 0001-01-01 as day 1, which puts day 0 of TDateTime at 693594.
  EXPECT_EQ(date, 693594);

  std::strcpy(buffer, "00:00:01.5");
  ASSERT_TRUE(KSDBConvertDateTimeLiteral(buffer, KSDB_TYPE_TIME));
  int32_t time;
  std::memcpy(&time, buffer, 4);
  // The 5 after the dot means five milliseconds, so the result is 1000 + 5 and not 1500.
  EXPECT_EQ(time, 1005);

  std::strcpy(buffer, "0001-01-02 00:00:02");
  ASSERT_TRUE(KSDBConvertDateTimeLiteral(buffer, KSDB_TYPE_TIMESTAMP));
  double stamp;
  std::memcpy(&stamp, buffer, 8);
  // A stored timestamp is the day number times the milliseconds of a day plus the time: day 2 and
  // two seconds give 172802000.
  EXPECT_EQ(stamp, 2.0 * 86400000 + 2000);

  std::strcpy(buffer, "2019-13-01");
  EXPECT_FALSE(KSDBConvertDateTimeLiteral(buffer, KSDB_TYPE_DATE));
  std::strcpy(buffer, "untouched");
  // A type other than date, time or timestamp succeeds without touching the buffer.
  EXPECT_TRUE(KSDBConvertDateTimeLiteral(buffer, KSDB_TYPE_STRING));
  EXPECT_STREQ(buffer, "untouched");
}

}  // namespace
}  // namespace ksdb
