// Dates, times and their texts as the expression engine stores them: a date
// is a day number with 1 January 0001 as day 1, a time milliseconds since
// midnight, a timestamp day number x 86,400,000 + milliseconds (a double).
// The texts are the engine's fixed forms ("yyyy-mm-dd", 24-hour times).
#pragma once

#include <cstdint>
#include <string>

namespace ksdb {

inline constexpr int32_t kKSDBDateDelta = 693594;  // day number of 1899-12-30
inline constexpr int64_t kKSDBMSecsPerDay = 86400000;

bool KSDBExprTextToDay(const std::string& text, int32_t& day);
bool KSDBExprTextToTime(const std::string& text, int32_t& msecs);
bool KSDBExprTextToTimestamp(const std::string& text, double& msecs);
std::string KSDBExprDayToText(int32_t day);
std::string KSDBExprTimeToText(int32_t msecs);
std::string KSDBExprTimestampToText(double msecs);

// Year, month and day of a day number (false outside years 1 to 9999).
bool KSDBExprDecodeDay(int32_t day, int32_t& year, int32_t& month, int32_t& dayOfMonth);
// The date-time value (days since 1899-12-30) of a day number.
double KSDBExprDayToDateTime(int32_t day);

int32_t KSDBExprToday();
int32_t KSDBExprTimeOfDay();
double KSDBExprNow();

// The decimal separator of the active number format.
char KSDBExprDecimalSeparator();

}  // namespace ksdb
