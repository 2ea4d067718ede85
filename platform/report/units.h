// Lengths of the report layer and text measured in them.
//
// A length is an integer count of 1/10000 inch: exact for the inch values
// the layouts use and for the label positions given in millimetres (6.35,
// 77.724, 147.32 mm), and fine enough that rounding other millimetre values
// to the nearest unit loses nothing that prints.
//
// Text is measured with the font width table at print resolution: a
// character's advance is the font's own (no per-pixel rounding, as screen
// text has), so the widths that wrap and size text on a page are the ones a
// PDF draws.
#pragma once

#include <cmath>
#include <cstdint>
#include <string>

#include "platform/ui/uitypes.h"

namespace ks {

using TUnits = int32_t;
constexpr TUnits kUnitsPerInch = 10000;

constexpr TUnits Inches(double in) { return static_cast<TUnits>(in * kUnitsPerInch + (in < 0 ? -0.5 : 0.5)); }
constexpr TUnits Millimetres(double mm) { return Inches(mm / 25.4); }
constexpr TUnits Points(double pt) { return Inches(pt / 72.0); }

// "1.2345": inches to four decimals.
std::string UnitsText(TUnits u);

// Width of Windows-1252 `text` in `font`; control characters measure 0.
TUnits TextWidthUnits(const TFont& font, const std::string& text);
// The line height (ascent + descent) and the ascent of `font`.
TUnits LineHeightUnits(const TFont& font);
TUnits AscentUnits(const TFont& font);

}  // namespace ks
