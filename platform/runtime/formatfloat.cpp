/*
 * A number is formatted in two passes over a pattern section: Analyse counts its placeholders into
 * a SectionShape, Render turns the absolute value into finished digit texts of that shape, and
 * Emit walks the same section again to place those texts among the literals. FormatFloat picks the
 * section by sign first and looks at zero only after rendering, because rounding decides whether a
 * value counts as zero. Sign handling stays in FormatFloat; the helpers see only values of zero or
 * more. Analyse and Emit must read quotes and exponents alike, or the texts would not match their
 * places.
 */
#include "platform/runtime/formatfloat.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <vector>

namespace ks {

namespace {

// The sections of a pattern, split at ";" outside quotes.
std::vector<std::string> SplitSections(const std::string& pattern) {
  // Starts with one empty section, so sections[0] exists even for an empty pattern. Quote marks
  // are kept in the pieces because Analyse and Emit parse them again.
  std::vector<std::string> out(1);
  char quote = 0;
  for (char c : pattern) {
    if (quote != 0) {
      if (c == quote) quote = 0;
    } else if (c == '\'' || c == '"') {
      quote = c;
    } else if (c == ';') {
      out.emplace_back();
      continue;
    }
    out.back() += c;
  }
  return out;
}

// The placeholder counts set how many digits are rounded to; the minimum counts set how many must
// remain, as zeros if need be.
struct SectionShape {
  int intPlaceholders = 0;
  int minIntDigits = 0;
  int fracPlaceholders = 0;
  int minFracDigits = 0;
  bool thousands = false;
  bool scientific = false;
  int expDigits = 0;
};

// An E without a sign after it is no exponent and stays a literal letter.
bool IsExponentAt(const std::string& s, size_t i) {
  return (s[i] == 'E' || s[i] == 'e') && i + 1 < s.size() && (s[i + 1] == '+' || s[i + 1] == '-');
}

SectionShape Analyse(const std::string& s) {
  SectionShape shape;
  bool inFrac = false;
  bool seenIntZero = false;
  char quote = 0;
  for (size_t i = 0; i < s.size(); ++i) {
    char c = s[i];
    if (quote != 0) {
      if (c == quote) quote = 0;
      continue;
    }
    if (c == '\'' || c == '"') {
      quote = c;
    } else if (!shape.scientific && IsExponentAt(s, i)) {
      shape.scientific = true;
      i += 2;
      while (i < s.size() && s[i] == '0') {
        ++shape.expDigits;
        ++i;
      }
      // Steps back onto the last character consumed, as the loop's own increment follows.
      --i;
    } else if (c == '0' || c == '#') {
      if (inFrac) {
        ++shape.fracPlaceholders;
        // The last "0" sets the minimum, so a "#" before it is forced too: "0.0#0" always writes
        // three decimals.
        if (c == '0') shape.minFracDigits = shape.fracPlaceholders;
      } else {
        ++shape.intPlaceholders;
        if (c == '0') seenIntZero = true;
        // From the first "0" on, all integer placeholders are mandatory: "#,##0" needs one digit,
        // "0##" three.
        if (seenIntZero) ++shape.minIntDigits;
      }
    } else if (c == '.') {
      inFrac = true;
    } else if (c == ',') {
      shape.thousands = true;
    }
  }
  return shape;
}

// The 15 significant digits of a >= 0 and its decimal exponent (a =
// 0.d1d2... * 10^(exp10)); zero gives empty digits.
void SignificantDigits(double a, std::string& digits, int& exp10) {
  digits.clear();
  exp10 = 0;
  if (a == 0) return;
  char buf[64];
  // One digit before the point and 14 after give 15. 1234.5 prints as 1.23450000000000e+03, giving
  // digits 12345 padded with zeros and exp10 = 3 + 1 = 4.
  std::snprintf(buf, sizeof buf, "%.14e", a);
  std::string s = buf;
  size_t e = s.find('e');
  digits = s.substr(0, 1) + s.substr(2, e - 2);
  exp10 = std::atoi(s.c_str() + e + 1) + 1;
}

// Rounds a digit string to its first `keep` digits, half away from zero; a
// carry out of the first digit adds one to `exp10`.
void RoundDigits(std::string& digits, int keep, int& exp10) {
  if (keep < 0) {
    digits.clear();
    return;
  }
  // Nothing to round; the string may stay shorter than keep, and callers supply the missing zeros.
  if (static_cast<size_t>(keep) >= digits.size()) return;
  bool up = digits[static_cast<size_t>(keep)] >= '5';
  digits.resize(static_cast<size_t>(keep));
  if (!up) return;
  int i = keep - 1;
  while (i >= 0 && digits[static_cast<size_t>(i)] == '9') digits[static_cast<size_t>(i--)] = '0';
  if (i >= 0) {
    ++digits[static_cast<size_t>(i)];
  } else {
    // Reached when all kept digits were 9 or none were kept. 99 becomes 100 with exp10 one higher;
    // the string is then one digit longer than keep.
    digits.insert(digits.begin(), '1');
    ++exp10;
  }
}

// Fixed notation: integer digits (no leading zeros, "" for none) and
// exactly `decimals` fraction digits.
void FixedParts(double a, int decimals, std::string& intPart, std::string& fracPart) {
  std::string d;
  int exp10;
  SignificantDigits(a, d, exp10);
  // The digits kept are those before the point plus the decimals. 1.005 with two decimals keeps 3
  // of 1005..., and the 5 rounds it up to 1.01, although the stored double lies slightly below
  // 1.005. 0.6 with none keeps 0 digits and carries to 1; a negative count means the value is too
  // small to show.
  RoundDigits(d, exp10 + decimals, exp10);
  intPart.clear();
  fracPart.clear();
  for (int pos = 0; pos < exp10; ++pos) intPart += pos < static_cast<int>(d.size()) ? d[static_cast<size_t>(pos)] : '0';
  for (int k = 0; k < decimals; ++k) {
    int pos = exp10 + k;
    fracPart += pos >= 0 && pos < static_cast<int>(d.size()) ? d[static_cast<size_t>(pos)] : '0';
  }
  size_t nz = intPart.find_first_not_of('0');
  intPart = nz == std::string::npos ? std::string() : intPart.substr(nz);
}

struct Rendered {
  std::string intText, fracText, expText;
  bool zero = true;
};

// Expects a >= 0. The order matters: the zero test comes before padding, and padding before
// grouping, so that added zeros are grouped as well.
Rendered Render(double a, const SectionShape& sh, const TFormatSettings& fs) {
  Rendered r;
  std::string intPart, fracPart;
  int expValue = 0;
  if (sh.scientific) {
    std::string d;
    int exp10;
    SignificantDigits(a, d, exp10);
    const int lead = sh.intPlaceholders > 0 ? sh.intPlaceholders : 1;
    const int keep = std::min(15, lead + sh.fracPlaceholders);
    RoundDigits(d, keep, exp10);
    // The mantissa shows lead digits before the point, so the exponent drops by that many. 1234.5
    // in "0.00E+00" has exp10 4 and lead 1, giving 1.23E+03. Zero has no digits and keeps exponent
    // 0.
    if (!d.empty()) expValue = exp10 - lead;
    // Pads short digits with zeros and also cuts the extra digit a rounding carry leaves.
    d.resize(static_cast<size_t>(lead + sh.fracPlaceholders), '0');
    intPart = d.substr(0, static_cast<size_t>(lead));
    fracPart = d.substr(static_cast<size_t>(lead));
    size_t nz = intPart.find_first_not_of('0');
    intPart = nz == std::string::npos ? std::string() : intPart.substr(nz);
  } else {
    FixedParts(a, sh.fracPlaceholders, intPart, fracPart);
  }
  r.zero = intPart.empty() && fracPart.find_first_not_of('0') == std::string::npos;
  if (static_cast<int>(intPart.size()) < sh.minIntDigits)
    intPart.insert(0, static_cast<size_t>(sh.minIntDigits) - intPart.size(), '0');
  if (sh.thousands && fs.ThousandSeparator != 0) {
    // Works from the right so that the positions still to come stay valid: 1234567 gets separators
    // at 4, then at 1.
    for (int pos = static_cast<int>(intPart.size()) - 3; pos > 0; pos -= 3)
      intPart.insert(static_cast<size_t>(pos), 1, fs.ThousandSeparator);
  }
  while (static_cast<int>(fracPart.size()) > sh.minFracDigits && fracPart.back() == '0') fracPart.pop_back();
  r.intText = intPart;
  r.fracText = fracPart;
  if (sh.scientific) {
    std::string digits = std::to_string(std::abs(expValue));
    if (static_cast<int>(digits.size()) < sh.expDigits)
      digits.insert(0, static_cast<size_t>(sh.expDigits) - digits.size(), '0');
    r.expText = digits;
    if (expValue < 0) r.expText.insert(0, 1, '-');
    else r.expText.insert(0, 1, '+');  // dropped later for "E-"
  }
  return r;
}

// The section must be the one whose shape Render was given: expText is empty for a shape without
// exponent, and substr(1) on it would throw.
std::string Emit(const std::string& s, const Rendered& r, const TFormatSettings& fs) {
  std::string out;
  bool intDone = false, inFrac = false, expDone = false;
  size_t fracPos = 0;
  char quote = 0;
  for (size_t i = 0; i < s.size(); ++i) {
    char c = s[i];
    if (quote != 0) {
      if (c == quote) quote = 0;
      else out += c;
      continue;
    }
    if (c == '\'' || c == '"') {
      quote = c;
    } else if (!expDone && IsExponentAt(s, i)) {
      // The integer text is written whole at the first integer placeholder, point or exponent,
      // whichever comes first. Later integer placeholders add nothing, so "00-00" turns 1234 into
      // "1234-".
      if (!intDone) out += r.intText;
      intDone = true;
      inFrac = true;
      out += c;
      // "E+" writes either sign; "E-" writes only a minus, dropping the plus that Render put in
      // front.
      if (s[i + 1] == '+' || r.expText[0] == '-') out += r.expText[0];
      out += r.expText.substr(1);
      i += 2;
      while (i < s.size() && s[i] == '0') ++i;
      --i;
      expDone = true;
    } else if (c == '0' || c == '#') {
      if (expDone) continue;
      if (!inFrac) {
        if (!intDone) out += r.intText;
        intDone = true;
      } else if (fracPos < r.fracText.size()) {
        out += r.fracText[fracPos++];
      }
    } else if (c == '.') {
      if (inFrac || expDone) continue;
      if (!intDone) out += r.intText;
      intDone = true;
      inFrac = true;
      // With no decimals left the separator goes too: 5 in "0.##" is "5".
      if (!r.fracText.empty()) out += fs.DecimalSeparator;
    } else if (c == ',') {
      continue;
    } else {
      out += c;
    }
  }
  return out;
}

}  // namespace

std::string FormatFloat(const std::string& pattern, double value) {
  return FormatFloat(pattern, value, DefaultFormatSettings());
}

std::string FormatFloat(const std::string& pattern, double value, const TFormatSettings& fs) {
  if (std::isnan(value)) return "NAN";
  if (std::isinf(value)) return value > 0 ? "INF" : "-INF";
  if (pattern.empty()) return FloatToStr(value, fs);
  const std::vector<std::string> sections = SplitSections(pattern);
  const double a = std::fabs(value);
  std::string section = sections[0];
  bool writeMinus = value < 0;
  if (value < 0 && sections.size() > 1 && !sections[1].empty()) {
    section = sections[1];
    writeMinus = false;
  }
  SectionShape shape = Analyse(section);
  Rendered r = Render(a, shape, fs);
  // Tests the rounded result, so -0.01 in "0.0;(0.0);nil" gives "nil". The section is rendered
  // afresh with 0, because its own placeholders could be fine enough to bring the small value
  // back.
  if (r.zero && sections.size() > 2 && !sections[2].empty()) {
    section = sections[2];
    shape = Analyse(section);
    r = Render(0, shape, fs);
    writeMinus = false;
  }
  std::string out = Emit(section, r, fs);
  if (writeMinus && !r.zero) out.insert(0, 1, '-');
  return out;
}

std::string CurrencyPattern(const TFormatSettings& fs) {
  std::string number = ",0";
  // Without decimals the point is left out as well.
  if (fs.CurrencyDecimals > 0) number += "." + std::string(static_cast<size_t>(fs.CurrencyDecimals), '0');
  // The symbol is quoted, so a "$" or "." in it stays literal.
  const std::string symbol = "'" + fs.CurrencyString + "'";
  // The comma sits outside the quotes, where it switches on grouping. With "$", two decimals and
  // the usual separators, -1234.5 gives ($1,234.50).
  return symbol + number + ";(" + symbol + number + ")";
}

}  // namespace ks
