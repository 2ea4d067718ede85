/*
 * Converts field values between import or export text and their stored binary form, in place in
 * the caller's buffer. For dates and times, the format is first reduced to a layout of slot
 * letters and one separator; the text is then split by that layout, each part read as plain
 * digits, and the result range-checked and encoded. Two-digit years are placed by a process-wide
 * century window. Numbers go through the runtime's conversions with the caller's decimal
 * character. Types a routine does not handle return true with the buffer untouched.
 */
#include "engine/storage/ksdblb/text_convert.h"

#include <atomic>
#include <cmath>
#include <cstring>
#include <vector>

#include "engine/storage/ksdbcn/types.h"
#include "engine/storage/ksdblb/text_dates.h"
#include "engine/storage/ksdblb/text_numbers.h"
#include "platform/runtime/currency.h"
#include "platform/runtime/sysutils.h"

namespace ksdb {

namespace {

std::atomic<int> g_window{50};

bool IsLetter(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }
char Upper(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 32) : c; }

// Accepts digits only, with blanks around them; a sign or an empty part fails. At most nine digits
// are taken, so the value cannot overflow an int. The digit count, leading zeros included, lets
// the caller tell year "07" from "0007".
bool ReadDigits(const std::string& text, int& value, size_t& digits) {
  const std::string t = ks::Trim(text);
  if (t.empty() || t.size() > 9) return false;
  int v = 0;
  for (char c : t) {
    if (c < '0' || c > '9') return false;
    v = v * 10 + (c - '0');
  }
  value = v;
  digits = t.size();
  return true;
}

// The slot letters of a format and its separator (0 when none).
struct Layout {
  std::vector<char> slots;
  char separator = 0;
  bool twelveHour = false;
};

// A run of one letter makes one slot, so "DD/MM/YYYY" gives D, M, Y and '/'. The first character
// that is neither a letter nor a space is the separator. Spaces are skipped and do not end a run.
Layout ReadDateLayout(const std::string& format) {
  Layout layout;
  char run = 0;
  for (char raw : format) {
    const char c = Upper(raw);
    if (c == ' ') continue;
    if (c == 'D' || c == 'M' || c == 'Y') {
      if (c != run && layout.slots.size() < 3) layout.slots.push_back(c);
      run = c;
      continue;
    }
    run = 0;
    if (!IsLetter(c) && layout.separator == 0) layout.separator = raw;
  }
  return layout;
}

Layout ReadTimeLayout(const std::string& format) {
  Layout layout;
  char run = 0;
  for (size_t i = 0; i < format.size(); ++i) {
    const char c = Upper(format[i]);
    if (c == ' ') continue;
    // Tested before the slot letters, otherwise the M of AM or PM would open a minutes slot.
    // "hh:mm AM/PM" gives H and M with the twelve-hour flag.
    if ((c == 'A' || c == 'P') && i + 1 < format.size() && Upper(format[i + 1]) == 'M') {
      layout.twelveHour = true;
      ++i;  // that M is no part
      run = 0;
      continue;
    }
    if (c == 'H' || c == 'M' || c == 'S' || c == 'Z') {
      if (c != run && layout.slots.size() < 4) layout.slots.push_back(c);
      run = c;
      continue;
    }
    run = 0;
    if (!IsLetter(c) && layout.separator == 0) layout.separator = format[i];
  }
  return layout;
}

}  // namespace

int KSDBTwoDigitYearCenturyWindow() { return g_window.load(); }
void KSDBSetTwoDigitYearCenturyWindow(int window) { g_window.store(window); }

// Puts the year into the hundred years that start at currentYear - window. With 2024 and 50 the
// pivot is 1974: 80 becomes 1980, while 30 first becomes 1930, lies below the pivot and moves to
// 2030. A window of 0 leaves the year in the current century.
int KSDBExpandTwoDigitYear(int year, int currentYear, int window) {
  const int pivot = currentYear - window;
  int floorCentury = pivot / 100;
  // Integer division truncates toward zero, so a pivot of -30 gives 0 and needs the step down to
  // -1.
  if (pivot < 0 && pivot % 100 != 0) --floorCentury;  // rounded down
  int result = floorCentury * 100 + year;
  if (window > 0 && result < pivot) result += 100;
  return result;
}

bool KSDBParseImportDate(const std::string& text, const std::string& dateFormat, int currentYear, int window,
                         ks::TDateTime& value) {
  const Layout layout = ReadDateLayout(dateFormat);
  if (layout.slots.size() != 3 || layout.separator == 0) return false;
  std::string rest = text;
  int year = 0, month = 0, day = 0;
  bool haveYear = false, haveMonth = false, haveDay = false;
  for (size_t slot = 0; slot < 3; ++slot) {
    std::string part;
    // The last slot takes all that remains, so a surplus separator ends up in its digits and
    // fails. When a separator is missing, this slot takes the rest and the next one fails on an
    // empty part.
    const size_t at = slot < 2 ? rest.find(layout.separator) : std::string::npos;
    if (at == std::string::npos) {
      part = rest;
      rest.clear();
    } else {
      part = rest.substr(0, at);
      rest.erase(0, at + 1);
    }
    int number;
    size_t digits;
    if (!ReadDigits(part, number, digits)) return false;
    switch (layout.slots[slot]) {
      case 'Y':
        // Only one or two typed digits are expanded; "0024" stays the year 24.
        year = digits <= 2 ? KSDBExpandTwoDigitYear(number, currentYear, window) : number;
        haveYear = true;
        break;
      case 'M':
        month = number;
        haveMonth = true;
        break;
      default:
        day = number;
        haveDay = true;
        break;
    }
  }
  // Three slots can still repeat a letter, as in "D/M/D", which leaves a part unset.
  if (!haveYear || !haveMonth || !haveDay) return false;
  return ks::TryEncodeDate(year, month, day, value);
}

bool KSDBParseImportTime(const std::string& text, const std::string& timeFormat, ks::TDateTime& value) {
  const Layout layout = ReadTimeLayout(timeFormat);
  if (layout.slots.empty()) return false;
  std::string rest = text;
  int hour = 0, minute = 0, second = 0, msec = 0;
  bool pm = false;
  for (size_t slot = 0; slot < layout.slots.size(); ++slot) {
    const bool last = slot + 1 == layout.slots.size();
    size_t at = layout.separator != 0 ? rest.find(layout.separator) : std::string::npos;
    // The format keeps only its first separator, so the point before the milliseconds is found
    // here: "10:20:30.250" under "hh:mm:ss.zzz" splits "30" from "250".
    if (at == std::string::npos && !last) at = rest.find('.');
    std::string part;
    if (at == std::string::npos || last) {
      part = rest;
      rest.clear();
    } else {
      part = rest.substr(0, at);
      rest.erase(0, at + 1);
    }
    if (layout.twelveHour) {
      part = ks::TrimRight(part);
      const std::string upper = ks::UpperCase(part);
      if (upper.size() >= 2 && (upper.ends_with("AM") || upper.ends_with("PM"))) {
        // The mark may follow any part, so it is remembered until all slots are read: "02:15 PM"
        // finds it behind the minutes and yields hour 14.
        pm = pm || upper.ends_with("PM");
        part = ks::TrimRight(part.substr(0, part.size() - 2));
      }
    }
    int number;
    size_t digits;
    if (!ReadDigits(part, number, digits)) return false;
    switch (layout.slots[slot]) {
      case 'H': hour = number; break;
      case 'M': minute = number; break;
      case 'S': second = number; break;
      default: msec = number; break;
    }
  }
  if (layout.twelveHour) {
    // 12 AM is hour 0 and 12 PM stays 12; the other PM hours gain 12. The range check has to
    // follow, since 13 PM becomes 25 and must be refused.
    if (hour == 12)
      hour = pm ? 12 : 0;
    else if (pm)
      hour += 12;
  }
  // A time of day: 24:00 would be midnight of the next day.
  if (hour > 23 || minute > 59 || second > 59 || msec > 999) return false;
  return ks::TryEncodeTime(hour, minute, second, msec, value);
}

bool KSDBParseImportDateTime(const std::string& text, const std::string& dateFormat,
                             const std::string& timeFormat, int currentYear, int window, ks::TDateTime& value) {
  if (dateFormat.empty() || timeFormat.empty()) return false;
  // Split at the first blank: the date text can hold none, while the time keeps later ones, as
  // before "PM".
  const size_t blank = text.find(' ');
  if (blank == std::string::npos) return false;
  const std::string datePart = text.substr(0, blank);
  const std::string timePart = text.substr(blank + 1);
  if (datePart.empty() || ks::Trim(timePart).empty()) return false;
  ks::TDateTime date, time;
  if (!KSDBParseImportDate(datePart, dateFormat, currentYear, window, date) ||
      !KSDBParseImportTime(timePart, timeFormat, time))
    return false;
  value = KSDBCombineDateTime(date, time);
  return true;
}

// Replaces the text in the buffer by 4 bytes for a date or time and 8 for a timestamp, so the
// buffer must have room for these however short the text is. A failed parse returns before
// anything is written.
bool KSDBImportDateTime(char* buffer, uint8_t dataType, const std::string& dateFormat,
                        const std::string& timeFormat) {
  if (dataType != KSDB_TYPE_DATE && dataType != KSDB_TYPE_TIME && dataType != KSDB_TYPE_TIMESTAMP) return true;
  // Copied because the result overwrites the same buffer.
  const std::string text(buffer);
  int currentYear, month, day;
  ks::DecodeDate(ks::Date(), currentYear, month, day);
  const int window = KSDBTwoDigitYearCenturyWindow();
  ks::TDateTime value;
  if (dataType == KSDB_TYPE_DATE) {
    if (!KSDBParseImportDate(text, dateFormat, currentYear, window, value)) return false;
    const int32_t stored = KSDBDateTimeToStoredDate(value);
    std::memcpy(buffer, &stored, 4);
  } else if (dataType == KSDB_TYPE_TIME) {
    if (!KSDBParseImportTime(text, timeFormat, value)) return false;
    const int32_t stored = KSDBDateTimeToStoredTime(value);
    std::memcpy(buffer, &stored, 4);
  } else {
    if (!KSDBParseImportDateTime(text, dateFormat, timeFormat, currentYear, window, value)) return false;
    const double stored = KSDBDateTimeToStoredTimeStamp(value);
    std::memcpy(buffer, &stored, 8);
  }
  return true;
}

namespace {

// bufferSize counts the terminator. A text that does not fit is not cut short: the buffer becomes
// empty and the result is false.
bool PutText(char* buffer, size_t bufferSize, const std::string& text) {
  if (bufferSize == 0) return false;
  if (text.size() + 1 > bufferSize) {
    buffer[0] = '\0';
    return false;
  }
  std::memcpy(buffer, text.c_str(), text.size() + 1);
  return true;
}

// An empty text and false.
bool Fail(char* buffer, size_t bufferSize) {
  if (bufferSize > 0) buffer[0] = '\0';
  return false;
}

}  // namespace

// Reads the stored value out of the buffer before writing the text over it. A value out of range,
// a formatting exception or a text too long leaves an empty text and returns false.
bool KSDBExportDateTime(char* buffer, size_t bufferSize, uint8_t dataType, const std::string& dateFormat,
                        const std::string& timeFormat) {
  if (dataType != KSDB_TYPE_DATE && dataType != KSDB_TYPE_TIME && dataType != KSDB_TYPE_TIMESTAMP) return true;
  std::string text;
  try {
    if (dataType == KSDB_TYPE_DATE) {
      int32_t stored;
      std::memcpy(&stored, buffer, 4);
      if (stored <= 0) return Fail(buffer, bufferSize);
      text = ks::FormatDateTime(dateFormat, KSDBStoredDateToDateTime(stored));
    } else if (dataType == KSDB_TYPE_TIME) {
      int32_t stored;
      std::memcpy(&stored, buffer, 4);
      if (stored < 0 || stored >= 86400000) return Fail(buffer, bufferSize);
      text = ks::FormatDateTime(timeFormat, KSDBStoredTimeToDateTime(stored));
    } else {
      double stored;
      std::memcpy(&stored, buffer, 8);
      // Written as a negated range so that NaN, which fails every comparison, is refused as well.
      if (!(stored >= 86400000.0 && stored < 3652060.0 * 86400000.0))
        return Fail(buffer, bufferSize);
      const ks::TDateTime dt = KSDBStoredTimeStampToDateTime(stored);
      text = ks::FormatDateTime(dateFormat, dt) + " " + ks::FormatDateTime(timeFormat, dt);
    }
  } catch (const ks::Exception&) {
    return Fail(buffer, bufferSize);
  }
  return PutText(buffer, bufferSize, text);
}

// Unlike the date import, a failed conversion does write: the buffer receives a zero or an empty
// BCD value, and the result is false.
bool KSDBImportNumber(char* buffer, uint8_t dataType, uint8_t decimals, char decimalChar) {
  if (dataType != KSDB_TYPE_FLOAT && dataType != KSDB_TYPE_BCD) return true;
  const std::string text(buffer);
  ks::TFormatSettings fs = ks::DefaultFormatSettings();
  fs.DecimalSeparator = decimalChar;
  if (dataType == KSDB_TYPE_FLOAT) {
    double value = 0;
    const bool ok = ks::TryStrToFloat(text, value, fs) && std::isfinite(value);
    if (!ok) value = 0;
    std::memcpy(buffer, &value, 8);
    return ok;
  }
  ks::TBcd bcd;
  ks::Currency value;
  bool ok = ks::TryStrToCurr(text, value, fs);
  if (ok) {
    try {
      // The conversion to the field's decimals can throw for a value that parsed well; that counts
      // as a failed import and does not reach the caller.
      KSDBCurrToBCD(decimals, value, bcd);
    } catch (const ks::EConvertError&) {
      ok = false;
    }
  }
  if (!ok) bcd = ks::TBcd{};
  std::memcpy(buffer, &bcd, sizeof bcd);
  return ok;
}

bool KSDBExportNumber(char* buffer, size_t bufferSize, uint8_t dataType, char decimalChar) {
  if (dataType != KSDB_TYPE_FLOAT && dataType != KSDB_TYPE_BCD) return true;
  const char userSeparator = ks::DefaultFormatSettings().DecimalSeparator;
  std::string text;
  if (dataType == KSDB_TYPE_FLOAT) {
    double value;
    std::memcpy(&value, buffer, 8);
    text = ks::FloatToStr(value);
  } else {
    ks::TBcd bcd;
    std::memcpy(&bcd, buffer, sizeof bcd);
    if (bcd.Precision > 64) return Fail(buffer, bufferSize);
    text = bcd.Precision == 0 ? std::string("0") : ks::BcdToStr(bcd);
  }
  // The conversions above were given no settings, so the default separator is exchanged
  // afterwards: with ',' as default and '.' requested, "3,5" becomes "3.5".
  for (char& c : text)
    if (c == userSeparator) c = decimalChar;
  return PutText(buffer, bufferSize, text);
}

}  // namespace ksdb
