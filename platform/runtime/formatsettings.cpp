/*
 * Floating-point numbers are turned into text and back under a TFormatSettings, of which these
 * functions use only the decimal separator. The overloads without settings pass on the one shared
 * object from DefaultFormatSettings. Writing limits a number to 15 significant digits, so reading
 * the text back need not give the identical double.
 */
#include "platform/runtime/formatsettings.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "platform/runtime/sysutils.h"

namespace ks {

TFormatSettings& DefaultFormatSettings() {
  // Built on the first call and handed out by reference, so a change made through it affects later
  // calls that rely on the defaults.
  static TFormatSettings settings;
  return settings;
}

std::string FloatToStr(double value) { return FloatToStr(value, DefaultFormatSettings()); }

std::string FloatToStr(double value, const TFormatSettings& fs) {
  if (std::isnan(value)) return "NAN";
  if (std::isinf(value)) return value > 0 ? "INF" : "-INF";
  // Also catches negative zero, which therefore gets no sign.
  if (value == 0) return "0";
  char buf[64];
  bool neg = value < 0;
  std::string s;
  size_t e;
  int exp;
  std::string digits;
  // Round to 15 significant digits.
  std::snprintf(buf, sizeof buf, "%.14e", neg ? -value : value);
  s = buf;
  e = s.find('e');
  exp = std::atoi(s.c_str() + e + 1);
  // Leaves out the point at index 1. Rounding to 15 digits hides binary noise: 0.1 + 0.2 ends up
  // as the single digit 3 and prints as 0.3.
  digits = s.substr(0, 1) + s.substr(2, e - 2);
  while (digits.size() > 1 && digits.back() == '0') digits.pop_back();
  std::string out;
  // Fixed notation covers exponents -5 to 14: 0.00001 is written out, 0.000001 becomes 1E-6 and 10
  // to the 15th becomes 1E15.
  if (exp >= 15 || exp < -5) {
    out = digits.substr(0, 1);
    if (digits.size() > 1) out += fs.DecimalSeparator + digits.substr(1);
    out += "E";
    out += exp < 0 ? "-" : "";
    out += std::to_string(std::abs(exp));
  } else if (exp < 0) {
    out = "0";
    out += fs.DecimalSeparator;
    out += std::string(static_cast<size_t>(-exp - 1), '0') + digits;
  } else {
    size_t intLen = static_cast<size_t>(exp) + 1;
    if (digits.size() <= intLen) {
      out = digits + std::string(intLen - digits.size(), '0');
    } else {
      out = digits.substr(0, intLen) + fs.DecimalSeparator + digits.substr(intLen);
    }
  }
  return neg ? "-" + out : out;
}

bool TryStrToFloat(const std::string& s, double& value) { return TryStrToFloat(s, value, DefaultFormatSettings()); }

// Leaves value untouched on failure. Group separators are not accepted, nor are the "NAN" and
// "INF" texts that FloatToStr writes.
bool TryStrToFloat(const std::string& s, double& value, const TFormatSettings& fs) {
  std::string t = Trim(s);
  if (t.empty()) return false;
  std::string c;  // normalised to the C form
  size_t i = 0;
  if (t[i] == '+' || t[i] == '-') c += t[i++];
  bool digits = false, sep = false;
  for (; i < t.size(); ++i) {
    char ch = t[i];
    if (ch >= '0' && ch <= '9') {
      c += ch;
      digits = true;
    } else if (ch == fs.DecimalSeparator && !sep) {
      c += '.';
      sep = true;
    } else {
      break;
    }
  }
  // One digit on either side of the separator is enough: "5." and ".5" pass when the separator is
  // a point, a lone "." does not.
  if (!digits) return false;
  if (i < t.size() && (t[i] == 'e' || t[i] == 'E')) {
    c += 'e';
    ++i;
    if (i < t.size() && (t[i] == '+' || t[i] == '-')) c += t[i++];
    bool expDigits = false;
    for (; i < t.size() && t[i] >= '0' && t[i] <= '9'; ++i) {
      c += t[i];
      expDigits = true;
    }
    if (!expDigits) return false;
  }
  // Anything left over, such as a second separator, fails the whole text.
  if (i != t.size()) return false;
  char* end = nullptr;
  double v = std::strtod(c.c_str(), &end);
  // An overflowing number such as 1E999 comes back from strtod as infinity and is refused.
  if (end == nullptr || *end != 0 || std::isinf(v)) return false;
  value = v;
  return true;
}

double StrToFloat(const std::string& s) { return StrToFloat(s, DefaultFormatSettings()); }

double StrToFloat(const std::string& s, const TFormatSettings& fs) {
  double v;
  // The message quotes the text as given, before trimming.
  if (!TryStrToFloat(s, v, fs)) throw EConvertError("'" + s + "' is not a valid floating point value");
  return v;
}

}  // namespace ks
