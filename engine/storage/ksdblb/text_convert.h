// Conversions of table import and export: dates, times and numbers under
// formats and decimal characters that the caller gives, in value buffers.
//
// Buffers hold the text (null-terminated) on one side and the stored form
// (as records keep it: 4-byte date and time, 8-byte timestamp and
// float, 34-byte BCD) on the other; an import buffer holds at least the value
// buffer size of its type.  None of these raise: they answer false.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "platform/runtime/datetime.h"

namespace ksdb {

// The two-digit-year window of the user's settings: a two-digit year is
// taken in the century that puts it at or after (current year - window).
// 0 puts every two-digit year in the current century.  Process-wide; set it
// at start-up.
int KSDBTwoDigitYearCenturyWindow();
void KSDBSetTwoDigitYearCenturyWindow(int window);
// Year (at most two digits) completed with the window, as of CurrentYear.
int KSDBExpandTwoDigitYear(int year, int currentYear, int window);

// Date format: the letters D, M and Y (either case) give the order of the
// three parts, runs of one letter filling one part; blanks are ignored and
// the first other character separates the parts.  Time format: H, M, S and Z
// (hours, minutes, seconds, milliseconds); "AM"/"PM" (A or P followed by M)
// selects the 12-hour form; a '.' ends the seconds when no separator is left.
// The explicit forms take the current year and window for two-digit years.
bool KSDBParseImportDate(const std::string& text, const std::string& dateFormat, int currentYear, int window,
                         ks::TDateTime& value);
bool KSDBParseImportTime(const std::string& text, const std::string& timeFormat, ks::TDateTime& value);
// "date time", cut at the first blank.
bool KSDBParseImportDateTime(const std::string& text, const std::string& dateFormat,
                             const std::string& timeFormat, int currentYear, int window, ks::TDateTime& value);

// Date (2), time (10) or timestamp (11) text in Buffer to the stored form in
// Buffer, by the formats; any other type: true, Buffer untouched.
bool KSDBImportDateTime(char* buffer, uint8_t dataType, const std::string& dateFormat,
                        const std::string& timeFormat);
// Stored form in Buffer to text in Buffer (BufferSize bytes, terminator
// included): a date by DateFormat, a time by TimeFormat, a timestamp by both
// joined by a blank.  False, with an empty text, when formatting fails or the
// text does not fit.
bool KSDBExportDateTime(char* buffer, size_t bufferSize, uint8_t dataType, const std::string& dateFormat,
                        const std::string& timeFormat);

// Float (7): text with DecimalChar as the separator to a double; BCD (8): to
// currency, then to the packed decimal with Decimals.  False (and a zero
// value) on bad text; other types true.
bool KSDBImportNumber(char* buffer, uint8_t dataType, uint8_t decimals, char decimalChar);
// Float or BCD to text in the user's number format with DecimalChar as the
// decimal separator; false (empty text) when it does not fit.
bool KSDBExportNumber(char* buffer, size_t bufferSize, uint8_t dataType, char decimalChar);

}  // namespace ksdb
