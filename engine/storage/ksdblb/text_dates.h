// Dates and times: calendar parts, ISO weeks, millisecond parts, and the
// engine's fixed, locale-independent text forms with their parsers.
//
// Date-time values are ks::TDateTime (days since 1899-12-30, the time of day
// as the fraction).  The stored forms in records: a date is a 32-bit day
// number with 0001-01-01 as day 1, a time 32-bit milliseconds since
// midnight, a timestamp a double of day number x 86,400,000 + milliseconds.
//
// Fixed forms: "yyyy-mm-dd"; "hh:mm" with ":ss" when the seconds are not 0
// and ".<ms>" (plain decimal) when then the milliseconds are not 0, and
// " AM"/" PM" with 12-hour hours unless military time; a date and a time
// joined by a blank.  The parsers raise the conversion error with the whole
// input: "'%s' is not a valid date", "... time", "... date and time".
#pragma once

#include <cstdint>
#include <string>

#include "platform/runtime/datetime.h"

namespace ksdb {

int KSDBISODayOfWeek(ks::TDateTime d);  // Monday 1 to Sunday 7
int KSDBDayOfYear(ks::TDateTime d);     // 1 for 1 January
int KSDBWeekOfYear(ks::TDateTime d);    // ISO 8601 week number

// Successive whole parts of a millisecond count: years of 365 days, days,
// hours, minutes, seconds and the milliseconds left, each what is left after
// the larger ones (64-bit division toward zero).
int64_t KSDBYearsFromMSecs(int64_t ms);
int64_t KSDBDaysFromMSecs(int64_t ms);
int64_t KSDBHoursFromMSecs(int64_t ms);
int64_t KSDBMinsFromMSecs(int64_t ms);
int64_t KSDBSecsFromMSecs(int64_t ms);
int64_t KSDBMSecsFromMSecs(int64_t ms);

std::string KSDBDateToAnsiStr(ks::TDateTime d);
std::string KSDBTimeToAnsiStr(ks::TDateTime t, bool militaryTime);
std::string KSDBDateTimeToAnsiStr(ks::TDateTime dt, bool militaryTime);

ks::TDateTime KSDBAnsiStrToDate(const std::string& s);
ks::TDateTime KSDBAnsiStrToTime(const std::string& s);
// "date time", a time alone (it holds ':') or a date alone.
ks::TDateTime KSDBAnsiStrToDateTime(const std::string& s);

// Validity tests of the fixed forms, and of the user's own date and time
// settings (ks::DefaultFormatSettings); they never raise.
bool KSDBIsValidDate(const std::string& s);
bool KSDBIsValidTime(const std::string& s);
bool KSDBIsValidDateTime(const std::string& s);
bool KSDBIsValidLocalDate(const std::string& s);
bool KSDBIsValidLocalTime(const std::string& s);
bool KSDBIsValidLocalDateTime(const std::string& s);

// A date, time or timestamp combined from its parts: the time of day is added
// on the date's side of day 0, so dates before 1899-12-30 keep their day.
ks::TDateTime KSDBCombineDateTime(ks::TDateTime date, ks::TDateTime time);

// Stored forms.
int32_t KSDBDateTimeToStoredDate(ks::TDateTime d);
int32_t KSDBDateTimeToStoredTime(ks::TDateTime t);
double KSDBDateTimeToStoredTimeStamp(ks::TDateTime dt);
ks::TDateTime KSDBStoredDateToDateTime(int32_t date);
ks::TDateTime KSDBStoredTimeToDateTime(int32_t time);
ks::TDateTime KSDBStoredTimeStampToDateTime(double timeStamp);

// For a date (2), time (10) or timestamp (11) literal: parses the
// null-terminated fixed-form text in Buffer and overwrites Buffer with the
// stored form (4, 4 or 8 bytes; Buffer holds at least 8).  False when the
// text is invalid; any other type: true, Buffer untouched.
bool KSDBConvertDateTimeLiteral(char* buffer, uint8_t dataType);

}  // namespace ksdb
