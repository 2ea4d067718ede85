// Number patterns: the platform's float-format texts, shared by the grids'
// summaries and column display formats and by the reports.
//
// A pattern has up to three sections separated by ";": for positive values,
// for negative values and for zero.  An empty or missing section falls back
// to the first; the negative section writes no minus sign of its own (the
// first section used for a negative value puts "-" in front of the text).
// Inside a section:
//   "0"   a digit, always written (leading and trailing zeros kept)
//   "#"   a digit, written only when significant
//   "."   the decimal separator (the first one counts)
//   ","   anywhere: group the integer digits in thousands
//   "E+0" / "E-0" (or "e"): scientific notation, "+" always signs the
//         exponent, "-" only a negative one; the zeros give its digits
//   '…' and "…"  literal text
// Every other character is literal.  Values are rounded half away from zero
// on their 15 significant digits, as the platform does.  A value that rounds
// to zero in its section writes no minus sign.  An empty pattern gives
// FloatToStr; NaN and infinities give "NAN", "INF" and "-INF".
#pragma once

#include <string>

#include "platform/runtime/formatsettings.h"

namespace ks {

std::string FormatFloat(const std::string& pattern, double value);
std::string FormatFloat(const std::string& pattern, double value, const TFormatSettings& fs);

// The pattern of a money text in the settings' currency: "'$',0.00;('$',0.00)"
// (the currency's decimals; a negative amount in brackets).
std::string CurrencyPattern(const TFormatSettings& fs);

}  // namespace ks
