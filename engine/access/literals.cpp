/*
 * Writes dates, times, booleans, numbers and strings as text for SQL literals, and reads all but
 * the strings back. TryDate and TryTime only report failure, and the public readers turn it into
 * an error quoting the caller's whole text. Dates and times are split and checked digit by digit
 * without regional settings, while numbers go through the platform's routines with the decimal
 * separator swapped on the way out or in.
 */
#include "engine/access/literals.h"

#include <cmath>

#include "platform/runtime/formatsettings.h"
#include "platform/runtime/sysutils.h"

namespace ksdb {

namespace {

// Marked noreturn, so a function such as KSDBAnsiStrToBoolean can end with this call and no return
// value.
[[noreturn]] void NotValid(const char* what, const std::string& value) {
  throw ks::EConvertError(ks::Format("'%s' is not a valid %s", value.c_str(), what));
}

// A whole number of 1 to MaxDigits digits, nothing else.
bool ReadNumber(const std::string& s, size_t maxDigits, int& value) {
  // The limit, at most 4 digits in the calls here, keeps the sum within int. Signs and blanks fail
  // the digit test, so callers trim first where blanks are allowed.
  if (s.empty() || s.size() > maxDigits) return false;
  value = 0;
  for (char c : s) {
    if (c < '0' || c > '9') return false;
    value = value * 10 + (c - '0');
  }
  return true;
}

bool TryDate(const std::string& text, ks::TDateTime& result) {
  // Splits at the first two hyphens; a third falls into the day part and fails there. The year is
  // taken as written, so "24-3-5" means year 24, not 2024.
  size_t first = text.find('-');
  if (first == std::string::npos) return false;
  size_t second = text.find('-', first + 1);
  if (second == std::string::npos) return false;
  int year = 0, month = 0, day = 0;
  if (!ReadNumber(ks::Trim(text.substr(0, first)), 4, year) ||
      !ReadNumber(ks::Trim(text.substr(first + 1, second - first - 1)), 2, month) ||
      !ReadNumber(ks::Trim(text.substr(second + 1)), 2, day))
    return false;
  return ks::TryEncodeDate(year, month, day, result);
}

// Removes the first occurrence of Marker (any case); true when there was one.
bool TakeMarker(std::string& text, const char* marker) {
  // Marker must be two upper-case letters: the search runs on an upper-case copy, and two
  // characters are erased.
  size_t at = ks::UpperCase(text).find(marker);
  if (at == std::string::npos) return false;
  text.erase(at, 2);
  return true;
}

bool TryTime(const std::string& value, ks::TDateTime& result) {
  std::string text = value;
  // The marker goes first so that only digits and separators remain. At most one is removed:
  // "10:00 AM PM" keeps its PM and fails at the minutes.
  bool am = TakeMarker(text, "AM");
  bool pm = !am && TakeMarker(text, "PM");
  text = ks::Trim(text);
  int hour = 0, minute = 0, second = 0, msec = 0;
  size_t c1 = text.find(':');
  if (c1 == std::string::npos || !ReadNumber(text.substr(0, c1), 2, hour)) return false;
  size_t c2 = text.find(':', c1 + 1);
  if (!ReadNumber(text.substr(c1 + 1, c2 == std::string::npos ? std::string::npos : c2 - c1 - 1), 2, minute))
    return false;
  if (c2 != std::string::npos) {
    // The part after the dot is a count of milliseconds, not a decimal fraction: "10:20:30.5" is 5
    // ms, matching how KSDBTimeToAnsiStr writes it.
    std::string rest = text.substr(c2 + 1);
    size_t dot = rest.find('.');
    if (!ReadNumber(rest.substr(0, dot), 2, second)) return false;
    if (dot != std::string::npos && !ReadNumber(rest.substr(dot + 1), 3, msec)) return false;
  }
  if (am || pm) {
    // A 12-hour clock reads 1 to 12 only.
    if (hour < 1 || hour > 12) return false;
    // 12 AM becomes hour 0, 12 PM stays 12, and 1 PM becomes 13.
    if (am && hour == 12) hour = 0;
    if (pm && hour != 12) hour += 12;
  }
  return ks::TryEncodeTime(hour, minute, second, msec, result);
}

std::string TwoDigits(int n) { return ks::Format("%02d", n); }

// The platform's number text with the user's decimal separator turned into
// "." (and back for reading).
std::string ToAnsiDecimal(std::string text) {
  // Fetched on each call, so changed settings apply at once. With "," as the separator, "3,5"
  // becomes "3.5".
  const char sep = ks::DefaultFormatSettings().DecimalSeparator;
  for (char& c : text)
    if (c == sep) c = '.';
  return text;
}

std::string FromAnsiDecimal(std::string text) {
  const char sep = ks::DefaultFormatSettings().DecimalSeparator;
  for (char& c : text)
    if (c == '.') c = sep;
  return text;
}

}  // namespace

std::string KSDBQuotedSQLStr(const std::string& value) {
  // inLiteral tells whether a quote is open. The text a, CR, LF, b gives 'a'+#13+#10+'b', and a
  // leading control character follows an empty literal, as in ''+#10.
  std::string out = "'";
  bool inLiteral = true;
  for (char ch : value) {
    // Without the cast, bytes from 128 up could be negative where char is signed and would be
    // taken for control characters.
    unsigned char c = static_cast<unsigned char>(ch);
    if (c < 32) {
      if (inLiteral) out += '\'';
      out += "+#" + std::to_string(c);
      inLiteral = false;
      continue;
    }
    if (!inLiteral) {
      out += "+'";
      inLiteral = true;
    }
    out += ch;
    if (ch == '\'') out += '\'';
  }
  if (inLiteral) out += '\'';
  return out;
}

std::string KSDBDateToAnsiStr(ks::TDateTime value) {
  int year = 0, month = 0, day = 0;
  ks::DecodeDate(value, year, month, day);
  return ks::Format("%04d-%02d-%02d", year, month, day);
}

std::string KSDBTimeToAnsiStr(ks::TDateTime value, bool militaryTime) {
  int hour = 0, minute = 0, second = 0, msec = 0;
  ks::DecodeTime(value, hour, minute, second, msec);
  // Only the shown hour is converted; the AM/PM choice below needs the 24-hour value. Hour 0 shows
  // as 12 AM and 13 as 01 PM.
  int shownHour = hour;
  if (!militaryTime) {
    if (shownHour == 0) shownHour = 12;
    else if (shownHour > 12) shownHour -= 12;
  }
  std::string out = TwoDigits(shownHour) + ":" + TwoDigits(minute);
  if (second != 0 || msec != 0) {
    // A time with milliseconds but no seconds still shows ":00", or the
    // milliseconds would read back as seconds.
    out += ":" + TwoDigits(second);
    if (msec != 0) out += "." + std::to_string(msec);
  }
  if (!militaryTime) out += hour < 12 ? " AM" : " PM";
  return out;
}

std::string KSDBDateTimeToAnsiStr(ks::TDateTime value, bool militaryTime) {
  // The single blank matters: KSDBAnsiStrToDateTime splits at the first one and leaves a later
  // blank before AM or PM to TryTime.
  return KSDBDateToAnsiStr(value) + " " + KSDBTimeToAnsiStr(value, militaryTime);
}

ks::TDateTime KSDBAnsiStrToDate(const std::string& value) {
  ks::TDateTime result = 0;
  if (!TryDate(value, result)) NotValid("date", value);
  return result;
}

ks::TDateTime KSDBAnsiStrToTime(const std::string& value) {
  ks::TDateTime result = 0;
  if (!TryTime(value, result)) NotValid("time", value);
  return result;
}

// Without a blank, a colon decides between a time, whose date part stays 0, and a date. For a
// negative date the time is subtracted: 1899-12-29 06:00 is -1 and 0.25, giving -1.25.
ks::TDateTime KSDBAnsiStrToDateTime(const std::string& value) {
  const std::string text = ks::Trim(value);
  ks::TDateTime date = 0, time = 0;
  bool ok = false;
  size_t blank = text.find(' ');
  if (blank != std::string::npos)
    ok = TryDate(text.substr(0, blank), date) && TryTime(text.substr(blank + 1), time);
  else if (text.find(':') != std::string::npos)
    ok = TryTime(text, time);
  else
    ok = TryDate(text, date);
  if (!ok) NotValid("date and time", value);
  // Before 1899-12-30 the whole part counts back while the time still adds.
  return date < 0 ? date - time : date + time;
}

std::string KSDBBooleanToAnsiStr(bool value) { return value ? "True" : "False"; }

bool KSDBAnsiStrToBoolean(const std::string& value) {
  // Any letter case is accepted, but the text is not trimmed, so surrounding blanks raise the
  // error.
  if (ks::SameText(value, "TRUE")) return true;
  if (ks::SameText(value, "FALSE")) return false;
  NotValid("boolean", value);
}

std::string KSDBFloatToAnsiStr(double value) { return ToAnsiDecimal(ks::FloatToStr(value)); }

// The user's separator is put back first because the platform's reader expects it.
double KSDBAnsiStrToFloat(const std::string& value) { return ks::StrToFloat(FromAnsiDecimal(value)); }

std::string KSDBCurrToAnsiStr(ks::Currency value) { return ToAnsiDecimal(ks::CurrToStr(value)); }

// Currency has its own platform routines, which avoids a detour through double and its rounding of
// decimal fractions.
ks::Currency KSDBAnsiStrToCurr(const std::string& value) { return ks::StrToCurr(FromAnsiDecimal(value)); }

}  // namespace ksdb
