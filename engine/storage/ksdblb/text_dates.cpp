/*
 * Splits date-times into calendar parts and carries them between three shapes: the ks::TDateTime
 * double, the fixed text form and the numbers kept in records. Text comes in through the Try
 * parsers in the unnamed namespace, which answer false on bad input; the raising, fixed-form
 * testing and in-buffer routines are thin layers over them and so accept the same texts. A time
 * goes out as text by way of its stored millisecond count. Nothing here keeps state, but the local
 * validity tests read the user's format settings.
 */
#include "engine/storage/ksdblb/text_dates.h"

#include <cmath>
#include <cstring>

#include "engine/storage/ksdbcn/types.h"
#include "engine/storage/ksdblb/text_strings.h"
#include "platform/runtime/sysutils.h"

namespace ksdb {

namespace {

// 365 days without leap days, so a unit of duration and not a calendar year; it needs 64 bits.
constexpr int64_t kMSecsPerYear = 31536000000LL;
constexpr int64_t kMSecsPerDay = 86400000LL;

// The whole-day part of a date-time (the date without its time).
double DayOf(ks::TDateTime d) { return std::trunc(d); }

// The Monday of the week that holds 4 January of Year.
double WeekOneStart(int year) {
  ks::TDateTime first;
  if (!ks::TryEncodeDate(year, 1, 1, first)) {
    // Years 0 and 10000: count on from the neighbouring year.
    ks::TryEncodeDate(year < 1 ? 1 : 9999, 1, 1, first);
    first += (year < 1 ? -366.0 : 365.0);  // year 0 is a leap year
  }
  // The search goes forward from 1 January and ends 0 to 6 days later. In 2021 it stops at 4
  // January, 3 days on, and stays; in 2020 it stops at 6 January, 5 days on, and goes back to 30
  // December 2019.
  double monday = first;
  while (KSDBISODayOfWeek(monday) != 1) monday += 1;
  if (monday - first > 3) monday -= 7;  // past 4 January
  return monday;
}

// Digits only (blanks around them allowed), at most nine of them.
bool ReadNumber(const std::string& text, int& value) {
  const std::string t = ks::Trim(text);
  // Nine digits give at most 999,999,999, so the sum below cannot overflow an int.
  if (t.empty() || t.size() > 9) return false;
  int v = 0;
  for (char c : t) {
    if (c < '0' || c > '9') return false;
    v = v * 10 + (c - '0');
  }
  value = v;
  return true;
}

bool TryParseDate(const std::string& s, ks::TDateTime& value) {
  // Only the first two hyphens cut, so a third one lands in the day and fails as a non-digit. The
  // year is taken as written: "24-01-01" is year 24.
  const size_t first = s.find('-');
  if (first == std::string::npos) return false;
  const size_t second = s.find('-', first + 1);
  if (second == std::string::npos) return false;
  int year, month, day;
  if (!ReadNumber(s.substr(0, first), year) || !ReadNumber(s.substr(first + 1, second - first - 1), month) ||
      !ReadNumber(s.substr(second + 1), day))
    return false;
  return ks::TryEncodeDate(year, month, day, value);
}

bool TryParseTime(const std::string& s, ks::TDateTime& value) {
  std::string text = s;
  // The mark is sought in an upper-case copy but erased from the original, so both must have the
  // same byte positions.
  const std::string upper = ks::UpperCase(s);
  bool twelveHour = false, pm = false;
  size_t at = upper.find("AM");
  if (at == std::string::npos) {
    at = upper.find("PM");
    pm = at != std::string::npos;
  }
  if (at != std::string::npos) {
    twelveHour = true;
    text.erase(at, 2);
  }
  text = ks::Trim(text);
  const size_t colon = text.find(':');
  if (colon == std::string::npos) return false;
  int hour, minute, second = 0, msec = 0;
  if (!ReadNumber(text.substr(0, colon), hour)) return false;
  std::string rest = text.substr(colon + 1);
  const size_t colon2 = rest.find(':');
  if (colon2 == std::string::npos) {
    if (!ReadNumber(rest, minute)) return false;
  } else {
    if (!ReadNumber(rest.substr(0, colon2), minute)) return false;
    std::string secs = rest.substr(colon2 + 1);
    const size_t dot = secs.find('.');
    if (dot != std::string::npos) {
      // The digits after the dot count milliseconds and are not a decimal fraction: "10:20:30.5"
      // means 5 ms, as KSDBTimeToAnsiStr writes it.
      if (!ReadNumber(secs.substr(dot + 1), msec)) return false;
      secs.erase(dot);
    }
    if (!ReadNumber(secs, second)) return false;
  }
  if (twelveHour) {
    // 12 AM is hour 0 and 12 PM stays 12; other PM hours gain 12, so 1 PM is 13. 13 PM becomes 25,
    // which the range test below turns away.
    if (hour == 12)
      hour = pm ? 12 : 0;
    else if (pm)
      hour += 12;
  }
  // A time of day: 24:00 would be midnight of the next day.
  if (hour > 23 || minute > 59 || second > 59 || msec > 999) return false;
  return ks::TryEncodeTime(hour, minute, second, msec, value);
}

bool TryParseDateTime(const std::string& s, ks::TDateTime& value) {
  const size_t blank = s.find(' ');
  if (blank != std::string::npos) {
    ks::TDateTime date, time;
    if (!TryParseDate(s.substr(0, blank), date) || !TryParseTime(s.substr(blank + 1), time)) return false;
    value = KSDBCombineDateTime(date, time);
    return true;
  }
  if (s.find(':') != std::string::npos) return TryParseTime(s, value);
  return TryParseDate(s, value);
}

std::string Pad2(int v) {
  std::string s = std::to_string(v);
  return s.size() < 2 ? "0" + s : s;
}

}  // namespace

int KSDBISODayOfWeek(ks::TDateTime d) {
  // Day 1 of the stored calendar, 0001-01-01, was a Monday.
  const int64_t day = static_cast<int64_t>(DayOf(d)) + ks::DateDelta;
  // Counted from day 1, a Monday leaves 0: day 8 gives 7 % 7 = 0 and so 1. A C++ remainder takes
  // the sign of the dividend, hence the lift by 7: day 0 gives -1, then 6, and so Sunday, 7.
  int64_t r = (day - 1) % 7;
  if (r < 0) r += 7;
  return static_cast<int>(r) + 1;
}

int KSDBDayOfYear(ks::TDateTime d) {
  int year, month, day;
  ks::DecodeDate(d, year, month, day);
  ks::TDateTime first = 0;
  ks::TryEncodeDate(year, 1, 1, first);
  return static_cast<int>(DayOf(d) - first) + 1;
}

int KSDBWeekOfYear(ks::TDateTime d) {
  int year, month, day;
  ks::DecodeDate(d, year, month, day);
  const double date = DayOf(d);
  // Early January may belong to the last week of the year before, and late December to week 1 of
  // the next, so up to three week-one Mondays are needed. 2021-01-01 lies before 2021-01-04 and
  // counts from 2019-12-30: day 369, week 53.
  const double next = WeekOneStart(year + 1);
  const double current = WeekOneStart(year);
  double days;
  if (d >= next)
    days = date - next + 1;
  else if (d < current)
    days = date - WeekOneStart(year - 1) + 1;
  else
    days = date - current + 1;
  const uint16_t count = static_cast<uint16_t>(static_cast<int>(days));
  // Adding 6 rounds up: day 7 is still week 1, day 8 is week 2.
  return (count + 6) / 7;
}

// Example for the six routines: 90,061,001 ms is 0 years, 1 day, 1 hour, 1 minute, 1 second and 1
// ms.
int64_t KSDBYearsFromMSecs(int64_t ms) { return ms / kMSecsPerYear; }
int64_t KSDBDaysFromMSecs(int64_t ms) { return ms % kMSecsPerYear / kMSecsPerDay; }
int64_t KSDBHoursFromMSecs(int64_t ms) { return ms % kMSecsPerYear % kMSecsPerDay / 3600000; }
int64_t KSDBMinsFromMSecs(int64_t ms) { return ms % kMSecsPerYear % kMSecsPerDay % 3600000 / 60000; }
int64_t KSDBSecsFromMSecs(int64_t ms) { return ms % kMSecsPerYear % kMSecsPerDay % 3600000 % 60000 / 1000; }
int64_t KSDBMSecsFromMSecs(int64_t ms) { return ms % kMSecsPerYear % kMSecsPerDay % 3600000 % 60000 % 1000; }

std::string KSDBDateToAnsiStr(ks::TDateTime d) {
  int year, month, day;
  ks::DecodeDate(d, year, month, day);
  std::string y = std::to_string(year);
  if (y.size() < 4) y.insert(0, 4 - y.size(), '0');
  return y + "-" + Pad2(month) + "-" + Pad2(day);
}

std::string KSDBTimeToAnsiStr(ks::TDateTime t, bool militaryTime) {
  // Splits the same millisecond count that a record would hold. 47,105,007 ms gives 13, 5, 5 and
  // 7, written "13:05:05.7" or, with 12-hour hours, "01:05:05.7 PM".
  const int32_t ms = KSDBDateTimeToStoredTime(t);
  int hour = ms / 3600000;
  const int minute = ms / 60000 % 60;
  const int second = ms / 1000 % 60;
  const int msec = ms % 1000;
  const char* suffix = "";
  if (!militaryTime) {
    suffix = hour >= 12 ? " PM" : " AM";
    if (hour >= 12) hour -= 12;
    if (hour == 0) hour = 12;
  }
  std::string text = Pad2(hour) + ":" + Pad2(minute);
  if (second != 0) {
    text += ":" + Pad2(second);
    if (msec != 0) text += "." + std::to_string(msec);
  }
  return text + suffix;
}

std::string KSDBDateTimeToAnsiStr(ks::TDateTime dt, bool militaryTime) {
  return KSDBDateToAnsiStr(dt) + " " + KSDBTimeToAnsiStr(dt, militaryTime);
}

ks::TDateTime KSDBAnsiStrToDate(const std::string& s) {
  ks::TDateTime value;
  // Value is set only when the parser succeeds, so the return relies on KSDBRaiseConvertError not
  // coming back.
  if (!TryParseDate(s, value)) KSDBRaiseConvertError("'%s' is not a valid date", s.c_str());
  return value;
}

ks::TDateTime KSDBAnsiStrToTime(const std::string& s) {
  ks::TDateTime value;
  if (!TryParseTime(s, value)) KSDBRaiseConvertError("'%s' is not a valid time", s.c_str());
  return value;
}

ks::TDateTime KSDBAnsiStrToDateTime(const std::string& s) {
  ks::TDateTime value;
  if (!TryParseDateTime(s, value)) KSDBRaiseConvertError("'%s' is not a valid date and time", s.c_str());
  return value;
}

bool KSDBIsValidDate(const std::string& s) {
  ks::TDateTime v;
  return TryParseDate(s, v);
}

bool KSDBIsValidTime(const std::string& s) {
  ks::TDateTime v;
  return TryParseTime(s, v);
}

bool KSDBIsValidDateTime(const std::string& s) {
  ks::TDateTime v;
  return TryParseDateTime(s, v);
}

bool KSDBIsValidLocalDate(const std::string& s) {
  ks::TDateTime v;
  return ks::TryStrToDate(s, v, ks::DefaultFormatSettings());
}

bool KSDBIsValidLocalTime(const std::string& s) {
  ks::TDateTime v;
  return ks::TryStrToTime(s, v, ks::DefaultFormatSettings());
}

bool KSDBIsValidLocalDateTime(const std::string& s) {
  ks::TDateTime v;
  return ks::TryStrToDateTime(s, v, ks::DefaultFormatSettings());
}

ks::TDateTime KSDBCombineDateTime(ks::TDateTime date, ks::TDateTime time) {
  // Before day 0 the fraction counts away from zero: date -2 with 06:00 (0.25) gives -2.25, while
  // -1.75 would fall on day -1. Whole days in Time are dropped; Date must be whole, as its own
  // fraction is kept.
  const double fraction = std::fabs(time - std::trunc(time));
  return date < 0 ? date - fraction : date + fraction;
}

int32_t KSDBDateTimeToStoredDate(ks::TDateTime d) { return ks::DateTimeToTimeStamp(d).Date; }
int32_t KSDBDateTimeToStoredTime(ks::TDateTime t) { return ks::DateTimeToTimeStamp(t).Time; }

double KSDBDateTimeToStoredTimeStamp(ks::TDateTime dt) {
  const ks::TTimeStamp ts = ks::DateTimeToTimeStamp(dt);
  // The factors become doubles first, since the product passes 32 bits. Day numbers up to year
  // 9999 give about 3.2 x 10^14, far below 2^53, so the milliseconds stay exact.
  return static_cast<double>(ts.Date) * static_cast<double>(kMSecsPerDay) + ts.Time;
}

ks::TDateTime KSDBStoredDateToDateTime(int32_t date) { return ks::TimeStampToDateTime({0, date}); }
ks::TDateTime KSDBStoredTimeToDateTime(int32_t time) { return ks::TimeStampToDateTime({time, ks::DateDelta}); }
ks::TDateTime KSDBStoredTimeStampToDateTime(double timeStamp) {
  return ks::TimeStampToDateTime(ks::MSecsToTimeStamp(timeStamp));
}

bool KSDBConvertDateTimeLiteral(char* buffer, uint8_t dataType) {
  if (dataType != KSDB_TYPE_DATE && dataType != KSDB_TYPE_TIME && dataType != KSDB_TYPE_TIMESTAMP) return true;
  // The text is copied out before the buffer is overwritten, and nothing is written until parsing
  // has succeeded, so after false the text is still there.
  const std::string text(buffer);
  ks::TDateTime value;
  if (dataType == KSDB_TYPE_DATE) {
    if (!TryParseDate(text, value)) return false;
    const int32_t stored = KSDBDateTimeToStoredDate(value);
    std::memcpy(buffer, &stored, 4);
  } else if (dataType == KSDB_TYPE_TIME) {
    if (!TryParseTime(text, value)) return false;
    const int32_t stored = KSDBDateTimeToStoredTime(value);
    std::memcpy(buffer, &stored, 4);
  } else {
    if (!TryParseDateTime(text, value)) return false;
    const double stored = KSDBDateTimeToStoredTimeStamp(value);
    std::memcpy(buffer, &stored, 8);
  }
  return true;
}

}  // namespace ksdb
