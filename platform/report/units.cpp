/*
 * Converts font table values to report units and prints lengths. The three measuring functions
 * share Scale and round once, at the end.
 */
#include "platform/report/units.h"

#include <cstdlib>

#include "platform/runtime/sysutils.h"
#include "platform/ui/fontmetrics.h"

namespace ks {

std::string UnitsText(TUnits u) {
  // The sign is printed apart because -5000 / 10000 is 0 and would lose it; the result is
  // "-0.5000".
  const char* sign = u < 0 ? "-" : "";
  const int64_t a = std::llabs(static_cast<int64_t>(u));
  return Format("%s%lld.%04lld", sign, static_cast<long long>(a / kUnitsPerInch), static_cast<long long>(a % kUnitsPerInch));
}

namespace {
// Font units of the face to 1/10000 inch at the font's point size.
double Scale(const TFontFace& face, const TFont& font) {
  // At 12 points and 2048 units per em, an advance of 1024 gives 833 after rounding.
  return font.Size * static_cast<double>(kUnitsPerInch) / 72.0 / face.unitsPerEm;
}
}  // namespace

TUnits TextWidthUnits(const TFont& font, const std::string& text) {
  const TFontFace& face = FontFaceFor(font);
  int64_t sum = 0;
  for (unsigned char c : text) {
    // The width table starts at the blank, so lower codes must not index it.
    if (c >= 0x20) sum += face.widths[c - 0x20];
  }
  return static_cast<TUnits>(std::lround(static_cast<double>(sum) * Scale(face, font)));
}

TUnits LineHeightUnits(const TFont& font) {
  const TFontFace& face = FontFaceFor(font);
  return static_cast<TUnits>(std::lround((face.winAscent + face.winDescent) * Scale(face, font)));
}

TUnits AscentUnits(const TFont& font) {
  const TFontFace& face = FontFaceFor(font);
  return static_cast<TUnits>(std::lround(face.winAscent * Scale(face, font)));
}

}  // namespace ks
