/*
 * Converts between calendar fields, text and TDateTime, a count of days whose fraction is the time
 * of day. Decoding goes through a TTimeStamp, a day number plus whole milliseconds, which settles
 * the rounding before any field is taken out. Formatting interprets a pattern letter by letter and
 * calls itself for the patterns held in the settings. Parsing moves one scanner over the text,
 * with the date part first and the time part after it. Before day 0 the fraction still counts
 * forward from midnight, so time is subtracted there instead of added.
 */
#include "platform/runtime/datetime.h"

#include <chrono>
#include <cmath>
#include <ctime>
#include <vector>

#include "platform/runtime/sysutils.h"

namespace ks {

namespace {

const int kMonthDays[2][12] = {{31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31},
                               {31, 29, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31}};

// Day number (0001-01-01 = 1) of a valid date.
int32_t DayNumber(int year, int month, int day) {
  // The leap-year bool picks the row: 0 for a common year, 1 for a leap year.
  const int* days = kMonthDays[IsLeapYear(year)];
  int32_t n = day;
  for (int m = 0; m < month - 1; ++m) n += days[m];
  // Full years before this one give 365 days each plus their leap days. For 2000-01-01, y is 1999:
  // 729635 + 499 - 19 + 4 + 1 = 730120.
  int y = year - 1;
  return y * 365 + y / 4 - y / 100 + y / 400 + n;
}

// Inverse of DayNumber for a day number of at least 1.
void DecodeDayNumber(int32_t d, int& year, int& month, int& day) {
  // Lengths in days of 1, 4, 100 and 400 years: 365, 1461, 36524 and 146097. A century is one day
  // short of 25 four-year blocks, and the 400-year cycle gets that day back once.
  const int32_t D1 = 365, D4 = D1 * 4 + 1, D100 = D4 * 25 - 1, D400 = D100 * 4 + 1;
  int32_t t = d - 1;
  int y = 1;
  y += 400 * (t / D400);
  t %= D400;
  int32_t i = t / D100;
  int32_t r = t % D100;
  // The extra day at the end of a 400-year cycle would otherwise open a fifth century. Day 146097
  // gives t = 146096, i = 4, r = 0; moved back to i = 3, r = 36524 it comes out as 0400-12-31.
  if (i == 4) {
    i = 3;
    r += D100;
  }
  y += static_cast<int>(i) * 100;
  i = r / D4;
  r %= D4;
  y += static_cast<int>(i) * 4;
  i = r / D1;
  r %= D1;
  // The same correction for the last day of a leap year, day 1460 of a four-year block, which
  // would otherwise start a fifth year.
  if (i == 4) {
    i = 3;
    r += D1;
  }
  y += static_cast<int>(i);
  const int* days = kMonthDays[IsLeapYear(y)];
  int m = 0;
  while (r >= days[m]) {
    r -= days[m];
    ++m;
  }
  year = y;
  month = m + 1;
  day = static_cast<int>(r) + 1;
}

}  // namespace

bool IsLeapYear(int year) { return year % 4 == 0 && (year % 100 != 0 || year % 400 == 0); }

// Requires a month from 1 to 12, as it indexes the table without a check.
int DaysInMonth(int year, int month) { return kMonthDays[IsLeapYear(year)][month - 1]; }

bool TryEncodeDate(int year, int month, int day, TDateTime& result) {
  // The order matters: the month range is tested before DaysInMonth uses it as an index. `result`
  // is written only for a valid date.
  if (year < 1 || year > 9999 || month < 1 || month > 12 || day < 1 || day > DaysInMonth(year, month))
    return false;
  result = DayNumber(year, month, day) - DateDelta;
  return true;
}

TDateTime EncodeDate(int year, int month, int day) {
  TDateTime r;
  if (!TryEncodeDate(year, month, day, r)) throw EConvertError("Invalid argument to date encode");
  return r;
}

bool TryEncodeTime(int hour, int min, int sec, int msec, TDateTime& result) {
  if (hour < 0 || hour > 23 || min < 0 || min > 59 || sec < 0 || sec > 59 || msec < 0 || msec > 999) {
    // 24:00:00.000 is accepted as the end of a day.
    if (!(hour == 24 && min == 0 && sec == 0 && msec == 0)) return false;
  }
  // The 60.0 makes the whole sum a double, in milliseconds, before it is divided into a fraction
  // of a day.
  result = (((hour * 60.0 + min) * 60.0 + sec) * 1000.0 + msec) / MSecsPerDay;
  return true;
}

TDateTime EncodeTime(int hour, int min, int sec, int msec) {
  TDateTime r;
  if (!TryEncodeTime(hour, min, sec, msec, r)) throw EConvertError("Invalid argument to time encode");
  return r;
}

void DecodeDate(TDateTime dt, int& year, int& month, int& day) {
  TTimeStamp ts = DateTimeToTimeStamp(dt);
  // Day numbers start at 1 for 0001-01-01, the least DecodeDayNumber accepts; anything earlier is
  // answered with zeros.
  if (ts.Date <= 0) {
    year = month = day = 0;
    return;
  }
  DecodeDayNumber(ts.Date, year, month, day);
}

void DecodeTime(TDateTime dt, int& hour, int& min, int& sec, int& msec) {
  // Takes off hours, minutes and seconds in turn: 45296789 leaves 2096789 after 12 hours and 56789
  // after 34 minutes, giving 12:34:56.789.
  int32_t t = DateTimeToTimeStamp(dt).Time;
  hour = t / 3600000;
  t %= 3600000;
  min = t / 60000;
  t %= 60000;
  sec = t / 1000;
  msec = t % 1000;
}

// Gives 1 for Sunday to 7 for Saturday: day number 1, 0001-01-01, is a Monday and yields 2.
int DayOfWeek(TDateTime dt) { return static_cast<int>(DateTimeToTimeStamp(dt).Date % 7) + 1; }

TTimeStamp DateTimeToTimeStamp(TDateTime dt) {
  // Whole milliseconds first, so that 0.99999999 of a day never gives a
  // time of 86400000 on the same date.  The time of a date before day 0
  // counts forward from that day's midnight, as in the TDateTime itself.
  int64_t ms = static_cast<int64_t>(std::llround(dt * MSecsPerDay));
  TTimeStamp ts;
  // Integer division truncates toward zero, and the time is the remainder without its sign. So
  // -1.25 becomes the day before day 0 at 06:00.
  ts.Date = static_cast<int32_t>(DateDelta + ms / MSecsPerDay);
  ts.Time = static_cast<int32_t>((ms < 0 ? -ms : ms) % MSecsPerDay);
  return ts;
}

TDateTime TimeStampToDateTime(const TTimeStamp& ts) {
  double days = static_cast<double>(ts.Date - DateDelta) * MSecsPerDay;
  // The inverse of the split above: for a day before day 0 the time moves the value further from
  // zero, so -1 day and 06:00 give -1.25 again.
  days = days >= 0 ? days + ts.Time : days - ts.Time;
  return days / MSecsPerDay;
}

double TimeStampToMSecs(const TTimeStamp& ts) {
  return static_cast<double>(ts.Date) * MSecsPerDay + ts.Time;
}

// Undoes TimeStampToMSecs after rounding to whole milliseconds. Both count from the timestamp's
// own day numbers, so DateDelta plays no part.
TTimeStamp MSecsToTimeStamp(double msecs) {
  int64_t ms = static_cast<int64_t>(std::llround(msecs));
  TTimeStamp ts;
  ts.Date = static_cast<int32_t>(ms / MSecsPerDay);
  ts.Time = static_cast<int32_t>(ms % MSecsPerDay);
  return ts;
}

TDateTime Now() {
  auto now = std::chrono::system_clock::now();
  std::time_t t = std::chrono::system_clock::to_time_t(now);
  std::tm lt;
  localtime_r(&t, &lt);
  int ms = static_cast<int>(
      std::chrono::duration_cast<std::chrono::milliseconds>(now.time_since_epoch()).count() % 1000);
  return EncodeDate(lt.tm_year + 1900, lt.tm_mon + 1, lt.tm_mday) +
         EncodeTime(lt.tm_hour, lt.tm_min, std::min(lt.tm_sec, 59), ms);
}

TDateTime Date() { return std::floor(Now()); }

TDateTime Time() {
  // The clock is read once, so the value and its floor belong to the same instant even around
  // midnight.
  TDateTime n = Now();
  return n - std::floor(n);
}

// ---- formatting ----

namespace {

std::string Pad2(int v) { return v < 10 ? "0" + std::to_string(v) : std::to_string(v); }

std::string Pad3(int v) {
  std::string s = std::to_string(v);
  while (s.size() < 3) s = "0" + s;
  return s;
}

// Compares without regard to case from `pos` on; text that ends before `what` does is no match. An
// empty `what` matches anywhere.
bool StartsWithNoCase(const std::string& s, size_t pos, const char* what) {
  for (size_t i = 0; what[i]; ++i) {
    if (pos + i >= s.size() || UpCase(s[pos + i]) != UpCase(what[i])) return false;
  }
  return true;
}

// Appends `dt` to `out` as the pattern says. `depth` counts nested settings patterns: from depth 2
// on, the letters that expand to another pattern add nothing, so a ShortDateFormat that itself
// contains "ddddd" cannot recurse forever. Each nested pattern decides for itself between 12-hour
// and 24-hour time.
void AppendFormatted(std::string& out, const std::string& fmt, TDateTime dt, const TFormatSettings& fs,
                     int depth) {
  int year, month, day, hour, min, sec, msec;
  DecodeDate(dt, year, month, day);
  DecodeTime(dt, hour, min, sec, msec);
  // Does the pattern hold an am/pm marker?  Then hours are 12-hour.
  bool twelve = false;
  for (size_t i = 0; i < fmt.size(); ++i) {
    // Quoted text is literal, so an "a/p" inside quotes must not switch the hours.
    if (fmt[i] == '"' || fmt[i] == '\'') {
      char q = fmt[i++];
      while (i < fmt.size() && fmt[i] != q) ++i;
      continue;
    }
    if (StartsWithNoCase(fmt, i, "am/pm") || StartsWithNoCase(fmt, i, "a/p") || StartsWithNoCase(fmt, i, "ampm"))
      twelve = true;
  }
  // Tells the two meanings of "m" apart. Separators and literals leave it set, so "hh:mm" shows
  // minutes, while date letters, minutes and seconds clear it, so "mm/dd" shows the month.
  bool lastWasHour = false;
  size_t i = 0;
  while (i < fmt.size()) {
    char c = fmt[i];
    char u = UpCase(c);
    // Length of the run of one letter in either case; for most letters it selects the form of the
    // field.
    size_t run = 1;
    while (i + run < fmt.size() && UpCase(fmt[i + run]) == u) ++run;
    if (c == '"' || c == '\'') {
      size_t j = i + 1;
      while (j < fmt.size() && fmt[j] != c) out += fmt[j++];
      // Steps past the closing quote. If there is none, the rest of the pattern has been copied
      // and the loop ends.
      i = j + 1;
      continue;
    }
    switch (u) {
      case 'Y':
        out += run <= 2 ? Pad2(year % 100) : std::to_string(year);
        i += run;
        lastWasHour = false;
        break;
      case 'D':
        // One to four letters give the day, the padded day, the short and the long weekday name.
        // Five stand for the short date pattern, six or more for the long one.
        if (run == 1) out += std::to_string(day);
        else if (run == 2) out += Pad2(day);
        else if (run == 3) out += fs.ShortDayNames[DayOfWeek(dt) - 1];
        else if (run == 4) out += fs.LongDayNames[DayOfWeek(dt) - 1];
        else if (run == 5 && depth < 2) AppendFormatted(out, fs.ShortDateFormat, dt, fs, depth + 1);
        else if (depth < 2) AppendFormatted(out, fs.LongDateFormat, dt, fs, depth + 1);
        i += run;
        lastWasHour = false;
        break;
      case 'M':
        // Only one or two letters can mean minutes; "mmm" right after an hour is still a month
        // name.
        if (lastWasHour && run <= 2) {
          out += run == 1 ? std::to_string(min) : Pad2(min);
        } else if (run == 1) out += std::to_string(month);
        else if (run == 2) out += Pad2(month);
        else if (run == 3) out += fs.ShortMonthNames[month - 1];
        else out += fs.LongMonthNames[month - 1];
        i += run;
        lastWasHour = false;
        break;
      case 'H': {
        int h = hour;
        if (twelve) {
          // On the 12-hour clock both midnight and noon read 12: 0 and 12 become 12, 13 becomes 1.
          h %= 12;
          if (h == 0) h = 12;
        }
        out += run == 1 ? std::to_string(h) : Pad2(h);
        i += run;
        lastWasHour = true;
        break;
      }
      case 'N':
        out += run == 1 ? std::to_string(min) : Pad2(min);
        i += run;
        lastWasHour = false;
        break;
      case 'S':
        out += run == 1 ? std::to_string(sec) : Pad2(sec);
        i += run;
        lastWasHour = false;
        break;
      case 'Z':
        // One or two letters give the bare number, three or more pad it: 7 milliseconds are "7" or
        // "007".
        out += run < 3 ? std::to_string(msec) : Pad3(msec);
        i += run;
        break;
      case 'T':
        if (depth < 2) AppendFormatted(out, run == 1 ? fs.ShortTimeFormat : fs.LongTimeFormat, dt, fs, depth + 1);
        i += run;
        break;
      case 'C':
        if (depth < 2) {
          AppendFormatted(out, fs.ShortDateFormat, dt, fs, depth + 1);
          // At exactly midnight the time is left out, so a pure date prints as a date only.
          if (hour != 0 || min != 0 || sec != 0 || msec != 0) {
            out += ' ';
            AppendFormatted(out, fs.LongTimeFormat, dt, fs, depth + 1);
          }
        }
        i += 1;
        break;
      case 'A':
        if (StartsWithNoCase(fmt, i, "am/pm")) {
          // The case of the pattern's first letter sets the case of the result. Only the "ampm"
          // form below takes its text from the settings.
          out += hour < 12 ? (fmt[i] == 'a' ? "am" : "AM") : (fmt[i] == 'a' ? "pm" : "PM");
          i += 5;
        } else if (StartsWithNoCase(fmt, i, "a/p")) {
          out += hour < 12 ? (fmt[i] == 'a' ? "a" : "A") : (fmt[i] == 'a' ? "p" : "P");
          i += 3;
        } else if (StartsWithNoCase(fmt, i, "ampm")) {
          out += hour < 12 ? fs.TimeAMString : fs.TimePMString;
          i += 4;
        } else {
          // An "a" that starts no marker is an ordinary character.
          out += c;
          i += 1;
        }
        break;
      case '/':
        out += fs.DateSeparator;
        i += 1;
        break;
      case ':':
        out += fs.TimeSeparator;
        i += 1;
        break;
      default:
        out += c;
        i += 1;
        break;
    }
  }
}

}  // namespace

std::string FormatDateTime(const std::string& format, TDateTime dt) {
  return FormatDateTime(format, dt, DefaultFormatSettings());
}

std::string FormatDateTime(const std::string& format, TDateTime dt, const TFormatSettings& fs) {
  std::string out;
  // An empty pattern means "c", the short date followed by the time unless it is midnight.
  AppendFormatted(out, format.empty() ? "c" : format, dt, fs, 0);
  return out;
}

std::string DateToStr(TDateTime dt) { return DateToStr(dt, DefaultFormatSettings()); }
std::string DateToStr(TDateTime dt, const TFormatSettings& fs) { return FormatDateTime("ddddd", dt, fs); }
std::string TimeToStr(TDateTime dt) { return TimeToStr(dt, DefaultFormatSettings()); }
std::string TimeToStr(TDateTime dt, const TFormatSettings& fs) { return FormatDateTime("tt", dt, fs); }
std::string DateTimeToStr(TDateTime dt) { return DateTimeToStr(dt, DefaultFormatSettings()); }
std::string DateTimeToStr(TDateTime dt, const TFormatSettings& fs) { return FormatDateTime("c", dt, fs); }

// ---- parsing ----

namespace {

// A forward-only reader over text it refers to but does not own, so the string must outlive it.
// Its methods skip blanks first and leave them consumed even when they then fail, so a caller that
// wants to try again has to restore `pos`, as TryStrToDateTime does.
struct Scanner {
  const std::string& s;
  size_t pos = 0;
  void SkipBlanks() {
    while (pos < s.size() && s[pos] == ' ') ++pos;
  }
  // Reads at most nine digits, so the value fits an int; a tenth digit stays for the next call.
  // `digits` lets the caller tell "30" from "0030".
  bool Number(int& value, int& digits) {
    SkipBlanks();
    size_t start = pos;
    long v = 0;
    while (pos < s.size() && s[pos] >= '0' && s[pos] <= '9' && pos - start < 9) v = v * 10 + (s[pos++] - '0');
    digits = static_cast<int>(pos - start);
    value = static_cast<int>(v);
    return digits > 0;
  }
  bool Char(char c) {
    SkipBlanks();
    if (pos < s.size() && s[pos] == c) {
      ++pos;
      return true;
    }
    return false;
  }
  bool AtEnd() {
    SkipBlanks();
    return pos >= s.size();
  }
};

enum DateOrder { doMDY, doDMY, doYMD };

// The first y, m or d in the pattern decides, so "dd.mm.yyyy" is day first. A pattern with none of
// them counts as month first.
DateOrder OrderOf(const std::string& fmt) {
  for (char c : fmt) {
    char u = UpCase(c);
    if (u == 'Y') return doYMD;
    if (u == 'M') return doMDY;
    if (u == 'D') return doDMY;
  }
  return doMDY;
}

// Reads two or three numbers between date separators and puts them in the order of
// ShortDateFormat. With two numbers the year is the current one, and a year-first order reads them
// as month and day.
bool ScanDate(Scanner& sc, TDateTime& value, const TFormatSettings& fs) {
  int n[3] = {0, 0, 0}, digits[3] = {0, 0, 0};
  if (!sc.Number(n[0], digits[0])) return false;
  int count = 1;
  while (count < 3 && sc.Char(fs.DateSeparator)) {
    if (!sc.Number(n[count], digits[count])) return false;
    ++count;
  }
  if (count < 2) return false;
  int thisYear, m0, d0;
  DecodeDate(Date(), thisYear, m0, d0);
  int year = thisYear, month, day, yearDigits = 4;
  DateOrder order = OrderOf(fs.ShortDateFormat);
  if (count == 2) {
    if (order == doDMY) {
      day = n[0];
      month = n[1];
    } else {
      month = n[0];
      day = n[1];
    }
  } else if (order == doMDY) {
    month = n[0];
    day = n[1];
    year = n[2];
    yearDigits = digits[2];
  } else if (order == doDMY) {
    day = n[0];
    month = n[1];
    year = n[2];
    yearDigits = digits[2];
  } else {
    year = n[0];
    yearDigits = digits[0];
    month = n[1];
    day = n[2];
  }
  if (yearDigits <= 2 && count == 3) {
    // Within 50 years of now.
    int century = thisYear - 50;
    year += (century / 100) * 100;
    if (year < century) year += 100;
  }
  // Matters only after three numbers, as in "24.12.2023."; after two, the loop above takes the
  // separator and then insists on a number.
  if (sc.pos < sc.s.size() && sc.s[sc.pos] == fs.DateSeparator) ++sc.pos;  // a trailing separator
  return TryEncodeDate(year, month, day, value);
}

// Only the hour is required, so "7" reads as 07:00. Once a separator has been read, a number must
// follow it.
bool ScanTime(Scanner& sc, TDateTime& value, const TFormatSettings& fs) {
  int h, m = 0, s = 0, ms = 0, d;
  if (!sc.Number(h, d)) return false;
  if (sc.Char(fs.TimeSeparator)) {
    if (!sc.Number(m, d)) return false;
    if (sc.Char(fs.TimeSeparator)) {
      if (!sc.Number(s, d)) return false;
      if (sc.Char(fs.DecimalSeparator)) {
        // The digits are taken as a count of milliseconds, not as a decimal fraction of a second.
        if (!sc.Number(ms, d)) return false;
      }
    }
  }
  sc.SkipBlanks();
  int ampm = -1;  // 0 AM, 1 PM
  auto tryMarker = [&](const std::string& marker, int which) {
    // An empty marker is skipped because it would match any text and end the search.
    if (!marker.empty() && StartsWithNoCase(sc.s, sc.pos, marker.c_str())) {
      ampm = which;
      sc.pos += marker.size();
      return true;
    }
    return false;
  };
  // The settings' markers go first, then plain AM and PM; the first match stops the chain.
  if (!tryMarker(fs.TimeAMString, 0) && !tryMarker(fs.TimePMString, 1) && !tryMarker("AM", 0))
    tryMarker("PM", 1);
  if (ampm >= 0) {
    // With a marker the hour must be 1 to 12: "12 AM" becomes 0, "12 PM" stays 12, "1 PM" becomes
    // 13, and "13 PM" is refused.
    if (h < 1 || h > 12) return false;
    if (ampm == 0 && h == 12) h = 0;
    if (ampm == 1 && h < 12) h += 12;
  }
  return TryEncodeTime(h, m, s, ms, value);
}

}  // namespace

bool TryStrToDate(const std::string& s, TDateTime& value, const TFormatSettings& fs) {
  Scanner sc{s};
  TDateTime v;
  // Anything but blanks after the date makes the whole text invalid, and `value` then keeps its
  // old content.
  if (!ScanDate(sc, v, fs) || !sc.AtEnd()) return false;
  value = v;
  return true;
}

bool TryStrToTime(const std::string& s, TDateTime& value, const TFormatSettings& fs) {
  Scanner sc{s};
  TDateTime v;
  if (!ScanTime(sc, v, fs) || !sc.AtEnd()) return false;
  value = v;
  return true;
}

bool TryStrToDateTime(const std::string& s, TDateTime& value, const TFormatSettings& fs) {
  Scanner sc{s};
  TDateTime d = 0, t = 0;
  size_t start = sc.pos;
  // The date is tried first. Once it has been read, the rest must be blank or a complete time;
  // there is no falling back to a time alone.
  if (ScanDate(sc, d, fs)) {
    if (sc.AtEnd()) {
      value = d;
      return true;
    }
    if (!ScanTime(sc, t, fs) || !sc.AtEnd()) return false;
    // Before day 0 the time counts away from zero, as in TimeStampToDateTime.
    value = d < 0 ? d - t : d + t;
    return true;
  }
  // Back to the start for a text that is only a time: in "10:30" the date reader, with "/" as its
  // separator, takes the 10 and then gives up.
  sc.pos = start;
  if (ScanTime(sc, t, fs) && sc.AtEnd()) {
    value = t;
    return true;
  }
  return false;
}

TDateTime StrToDate(const std::string& s) { return StrToDate(s, DefaultFormatSettings()); }
TDateTime StrToDate(const std::string& s, const TFormatSettings& fs) {
  TDateTime v;
  // The throwing forms wrap their Try counterparts, so both accept the same texts, and the message
  // quotes the input unchanged.
  if (!TryStrToDate(s, v, fs)) throw EConvertError("'" + s + "' is not a valid date");
  return v;
}

TDateTime StrToTime(const std::string& s) { return StrToTime(s, DefaultFormatSettings()); }
TDateTime StrToTime(const std::string& s, const TFormatSettings& fs) {
  TDateTime v;
  if (!TryStrToTime(s, v, fs)) throw EConvertError("'" + s + "' is not a valid time");
  return v;
}

TDateTime StrToDateTime(const std::string& s) { return StrToDateTime(s, DefaultFormatSettings()); }
TDateTime StrToDateTime(const std::string& s, const TFormatSettings& fs) {
  TDateTime v;
  if (!TryStrToDateTime(s, v, fs)) throw EConvertError("'" + s + "' is not a valid date and time");
  return v;
}

}  // namespace ks
