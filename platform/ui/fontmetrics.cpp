#include "platform/ui/fontmetrics.h"

#include <cmath>

#include "platform/runtime/sysutils.h"

namespace ks {

std::string FreeFamilyFor(const std::string& name) {
  if (SameText(name, "Arial")) return "Liberation Sans";
  if (SameText(name, "Arial Narrow")) return "Liberation Sans Narrow";
  if (SameText(name, "Courier") || SameText(name, "Courier New")) return "Liberation Mono";
  if (SameText(name, "Segoe UI")) return "DejaVu Sans";
  for (int i = 0; i < fontdata::kFontFaceCount; ++i) {
    if (SameText(name, fontdata::kFontFaces[i].family)) return fontdata::kFontFaces[i].family;
  }
  return "Tahoma";
}

const TFontFace& FontFaceFor(const TFont& font) {
  const std::string family = FreeFamilyFor(font.Name);
  const uint8_t want = font.Style & (fsBold | fsItalic);
  const TFontFace* best = nullptr;
  int bestScore = -1;
  for (int i = 0; i < fontdata::kFontFaceCount; ++i) {
    const TFontFace& f = fontdata::kFontFaces[i];
    if (family != f.family) continue;
    // Weight matters more than slant.
    int score = ((f.style & fsBold) == (want & fsBold) ? 2 : 0) + ((f.style & fsItalic) == (want & fsItalic) ? 1 : 0);
    if (score > bestScore) {
      best = &f;
      bestScore = score;
    }
  }
  return best != nullptr ? *best : fontdata::kFontFaces[0];
}

int FontEmPixels(int pointSize) { return static_cast<int>(std::lround(pointSize * 96.0 / 72.0)); }

int TextWidth(const TFont& font, const std::string& text) {
  const TFontFace& face = FontFaceFor(font);
  const double scale = static_cast<double>(FontEmPixels(font.Size)) / face.unitsPerEm;
  int width = 0;
  for (unsigned char c : text) {
    if (c < 0x20) continue;
    width += static_cast<int>(std::lround(face.widths[c - 0x20] * scale));
  }
  return width;
}

int TextHeight(const TFont& font) {
  const TFontFace& face = FontFaceFor(font);
  const double scale = static_cast<double>(FontEmPixels(font.Size)) / face.unitsPerEm;
  return static_cast<int>(std::lround((face.winAscent + face.winDescent) * scale));
}

}  // namespace ks
