// Dates and times.
//
// A TDateTime is a double: the whole part counts days since 1899-12-30 (day
// 0), the fraction is the time of day.  A TTimeStamp is the form the
// database engine stores: Date is the day number with 0001-01-01 as day 1
// (so 1899-12-30 is day 693594, DateDelta) and Time the milliseconds since
// midnight.  Conversions between the two are exact to the millisecond.
#pragma once

#include <cstdint>
#include <string>

#include "platform/runtime/formatsettings.h"

namespace ks {

using TDateTime = double;

constexpr int32_t DateDelta = 693594;  // days from 0001-01-01 (day 1) to 1899-12-30
constexpr int32_t MSecsPerDay = 86400000;
constexpr int32_t SecsPerDay = 86400;

struct TTimeStamp {
  int32_t Time = 0;  // milliseconds since midnight
  int32_t Date = 0;  // day number, 0001-01-01 = 1
};

bool IsLeapYear(int year);
int DaysInMonth(int year, int month);

// Valid years are 1..9999.  EncodeDate / EncodeTime raise EConvertError
// ("Invalid argument to date encode", "Invalid argument to time encode").
bool TryEncodeDate(int year, int month, int day, TDateTime& result);
TDateTime EncodeDate(int year, int month, int day);
bool TryEncodeTime(int hour, int min, int sec, int msec, TDateTime& result);
TDateTime EncodeTime(int hour, int min, int sec, int msec);
void DecodeDate(TDateTime dt, int& year, int& month, int& day);
void DecodeTime(TDateTime dt, int& hour, int& min, int& sec, int& msec);
// 1 = Sunday .. 7 = Saturday.
int DayOfWeek(TDateTime dt);

TTimeStamp DateTimeToTimeStamp(TDateTime dt);
TDateTime TimeStampToDateTime(const TTimeStamp& ts);
// Milliseconds since the start of day 0 of the time-stamp calendar.
double TimeStampToMSecs(const TTimeStamp& ts);
TTimeStamp MSecsToTimeStamp(double msecs);

TDateTime Now();
TDateTime Date();
TDateTime Time();

// FormatDateTime patterns: see TFormatSettings.  "c" is the short date and,
// when the time is not midnight, a blank and the long time.
std::string FormatDateTime(const std::string& format, TDateTime dt);
std::string FormatDateTime(const std::string& format, TDateTime dt, const TFormatSettings& fs);
std::string DateToStr(TDateTime dt);
std::string DateToStr(TDateTime dt, const TFormatSettings& fs);
std::string TimeToStr(TDateTime dt);
std::string TimeToStr(TDateTime dt, const TFormatSettings& fs);
std::string DateTimeToStr(TDateTime dt);
std::string DateTimeToStr(TDateTime dt, const TFormatSettings& fs);

// Text to date: the numbers in the order of ShortDateFormat (month, day and
// year for "m/d/yyyy"), separated by DateSeparator; a missing year is this
// year; a two-digit year is taken within 50 years of now.  Errors:
// EConvertError "'%s' is not a valid date", "'%s' is not a valid time",
// "'%s' is not a valid date and time".
bool TryStrToDate(const std::string& s, TDateTime& value, const TFormatSettings& fs);
bool TryStrToTime(const std::string& s, TDateTime& value, const TFormatSettings& fs);
bool TryStrToDateTime(const std::string& s, TDateTime& value, const TFormatSettings& fs);
TDateTime StrToDate(const std::string& s);
TDateTime StrToDate(const std::string& s, const TFormatSettings& fs);
TDateTime StrToTime(const std::string& s);
TDateTime StrToTime(const std::string& s, const TFormatSettings& fs);
TDateTime StrToDateTime(const std::string& s);
TDateTime StrToDateTime(const std::string& s, const TFormatSettings& fs);

}  // namespace ks
