// Format settings: the separators and date and time formats that number and
// date texts are written and read with.
//
// The settings are an explicit object so that code that writes a file format
// (a fixed "." or "yyyy-mm-dd") never depends on what the user's settings are.
// DefaultFormatSettings() is the process's settings object, used by the
// overloads without one; it starts with the United States settings.
#pragma once

#include <string>

namespace ks {

struct TFormatSettings {
  char DecimalSeparator = '.';
  char ThousandSeparator = ',';
  char DateSeparator = '/';
  char TimeSeparator = ':';
  char ListSeparator = ',';
  // Date and time format patterns (d, dd, ddd, dddd, m, mm, mmm, mmmm, yy,
  // yyyy, h, hh, n, nn, s, ss, z, zzz, am/pm, ampm, "/" and ":" for the
  // separators, quoted literal text).
  std::string ShortDateFormat = "m/d/yyyy";
  std::string LongDateFormat = "dddd, mmmm d, yyyy";
  std::string ShortTimeFormat = "h:nn AMPM";
  std::string LongTimeFormat = "h:nn:ss AMPM";
  std::string TimeAMString = "AM";
  std::string TimePMString = "PM";
  std::string CurrencyString = "$";
  int CurrencyDecimals = 2;
  std::string ShortMonthNames[12] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                     "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
  std::string LongMonthNames[12] = {"January", "February", "March",     "April",   "May",      "June",
                                    "July",    "August",   "September", "October", "November", "December"};
  std::string ShortDayNames[7] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
  std::string LongDayNames[7] = {"Sunday", "Monday", "Tuesday", "Wednesday", "Thursday", "Friday", "Saturday"};
};

// The process's settings (mutable; not synchronised: set it at start-up).
TFormatSettings& DefaultFormatSettings();

// Floating-point texts.  FloatToStr writes the shortest general form with 15
// significant digits ("0.1", "1E20", "-2.5E-7"); StrToFloat accepts an
// optional sign, digits with the decimal separator and an exponent, and
// raises EConvertError "'%s' is not a valid floating point value".
std::string FloatToStr(double value);
std::string FloatToStr(double value, const TFormatSettings& fs);
double StrToFloat(const std::string& s);
double StrToFloat(const std::string& s, const TFormatSettings& fs);
bool TryStrToFloat(const std::string& s, double& value);
bool TryStrToFloat(const std::string& s, double& value, const TFormatSettings& fs);

}  // namespace ks
