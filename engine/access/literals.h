// The engine's own text forms of values in SQL literals, the same whatever
// the user's regional settings: dates "yyyy-mm-dd", times "hh:nn[:ss[.z]]"
// with " AM"/" PM" unless on the 24-hour clock, "True"/"False", and numbers
// with "." as the decimal separator.
//
// Each To form reads back through its AnsiStrTo form to the same value.  A
// text that does not read, or a part out of range (month 13, minute 60,
// "13:00 PM"), raises EConvertError "'%s' is not a valid date", "... time",
// "... date and time" or "... boolean".
#pragma once

#include <string>

#include "platform/runtime/currency.h"
#include "platform/runtime/datetime.h"

namespace ksdb {

// The text as a quoted literal: quotes doubled; a run of control characters
// closes the literal and is written as +#13+#10, an ordinary character after
// it reopens it with +'.  A text ending in control characters ends without a
// closing quote; the empty text gives ''.
std::string KSDBQuotedSQLStr(const std::string& value);
std::string KSDBDateToAnsiStr(ks::TDateTime value);
// Seconds only when not 0, milliseconds (unpadded) only when not 0.
std::string KSDBTimeToAnsiStr(ks::TDateTime value, bool militaryTime);
std::string KSDBDateTimeToAnsiStr(ks::TDateTime value, bool militaryTime);
ks::TDateTime KSDBAnsiStrToDate(const std::string& value);
ks::TDateTime KSDBAnsiStrToTime(const std::string& value);
ks::TDateTime KSDBAnsiStrToDateTime(const std::string& value);
std::string KSDBBooleanToAnsiStr(bool value);
bool KSDBAnsiStrToBoolean(const std::string& value);
std::string KSDBFloatToAnsiStr(double value);
double KSDBAnsiStrToFloat(const std::string& value);
std::string KSDBCurrToAnsiStr(ks::Currency value);
ks::Currency KSDBAnsiStrToCurr(const std::string& value);

}  // namespace ksdb
