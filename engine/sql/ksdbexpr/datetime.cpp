/*
 * Links the expression engine's date and time numbers with text, calendar parts and the clock. A
 * day is a count in which 0001-01-01 is 1, a time is milliseconds within a day, and a timestamp is
 * the day times the milliseconds per day plus the time. Parsing reports failure as false instead
 * of raising, and today's date and the time of day both derive from KSDBExprNow.
 */
#include "engine/sql/ksdbexpr/datetime.h"

#include <chrono>
#include <cmath>
#include <ctime>

#include "engine/storage/ksdblb/text.h"
#include "platform/runtime/datetime.h"
#include "platform/runtime/formatsettings.h"

namespace ksdb {

namespace {

using namespace std::chrono;

// Day number 1 is 0001-01-01 of the proleptic Gregorian calendar.
constexpr int64_t kDaysToUnixEpoch =
    (sys_days(year{1970} / January / 1) - sys_days(year{1} / January / 1)).count();

}  // namespace

// An exception comes before the assignment, so day keeps its old content on failure and must not
// be used then.
bool KSDBExprTextToDay(const std::string& text, int32_t& day) {
  try {
    day = KSDBDateTimeToStoredDate(KSDBAnsiStrToDate(text));
    return true;
  } catch (...) {
    return false;
  }
}

bool KSDBExprTextToTime(const std::string& text, int32_t& msecs) {
  try {
    msecs = KSDBDateTimeToStoredTime(KSDBAnsiStrToTime(text));
    return true;
  } catch (...) {
    return false;
  }
}

bool KSDBExprTextToTimestamp(const std::string& text, double& msecs) {
  try {
    msecs = KSDBDateTimeToStoredTimeStamp(KSDBAnsiStrToDateTime(text));
    return true;
  } catch (...) {
    return false;
  }
}

double KSDBExprDayToDateTime(int32_t day) { return KSDBStoredDateToDateTime(day); }

std::string KSDBExprDayToText(int32_t day) { return KSDBDateToAnsiStr(KSDBStoredDateToDateTime(day)); }

std::string KSDBExprTimeToText(int32_t msecs) {
  return KSDBTimeToAnsiStr(KSDBStoredTimeToDateTime(msecs), true);
}

std::string KSDBExprTimestampToText(double msecs) {
  // Rounded before the split, so a value a fraction of a millisecond short of midnight prints as
  // the next day at zero.
  int64_t total = static_cast<int64_t>(std::llround(msecs));
  int64_t day = total / kKSDBMSecsPerDay;
  int64_t ms = total % kKSDBMSecsPerDay;
  return KSDBExprDayToText(static_cast<int32_t>(day)) + " " + KSDBExprTimeToText(static_cast<int32_t>(ms));
}

bool KSDBExprDecodeDay(int32_t day, int32_t& y, int32_t& m, int32_t& d) {
  // Takes off 1 because counting starts at 1, not 0.
  sys_days sd{days{static_cast<int64_t>(day) - 1 - kDaysToUnixEpoch}};
  year_month_day ymd{sd};
  y = static_cast<int>(ymd.year());
  m = static_cast<int>(static_cast<unsigned>(ymd.month()));
  d = static_cast<int>(static_cast<unsigned>(ymd.day()));
  // The parts are filled in even when this is false: day 0 falls in year 0 and is reported as out
  // of range.
  return y >= 1 && y <= 9999;
}

int32_t KSDBExprToday() {
  return static_cast<int32_t>(std::floor(KSDBExprNow() / static_cast<double>(kKSDBMSecsPerDay)));
}

int32_t KSDBExprTimeOfDay() {
  auto t = static_cast<int64_t>(KSDBExprNow());
  return static_cast<int32_t>(t % kKSDBMSecsPerDay);
}

double KSDBExprNow() {
  // Local wall-clock time, as the desktop shows it.
  auto now = system_clock::now();
  std::time_t tt = system_clock::to_time_t(now);
  std::tm local{};
  localtime_r(&tt, &local);
  // The broken-down local time stops at seconds, so the milliseconds come from the clock itself.
  int64_t ms = duration_cast<milliseconds>(now.time_since_epoch()).count() % 1000;
  sys_days sd = sys_days(year{local.tm_year + 1900} / (local.tm_mon + 1) / local.tm_mday);
  // Adds the 1 that KSDBExprDecodeDay takes off, so 1970-01-01 is day 719163.
  int64_t day = sd.time_since_epoch().count() + kDaysToUnixEpoch + 1;
  int64_t msOfDay = (local.tm_hour * 3600 + local.tm_min * 60 + local.tm_sec) * int64_t{1000} + ms;
  return static_cast<double>(day) * static_cast<double>(kKSDBMSecsPerDay) + static_cast<double>(msOfDay);
}

char KSDBExprDecimalSeparator() { return ks::DefaultFormatSettings().DecimalSeparator; }

}  // namespace ksdb
