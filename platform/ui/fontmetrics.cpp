/*
 * Measures text in pixels from constant width tables. A font name is first mapped to a family of
 * the table, then the face of that family with the best fitting bold and italic bits is chosen,
 * and its font units are scaled by the em in pixels over unitsPerEm. TextWidth and TextHeight both
 * take this path, so they agree on the face and the scale.
 */
#include "platform/ui/fontmetrics.h"

#include <cmath>

#include "platform/runtime/sysutils.h"

namespace ks {

namespace fontdata {

const TFontFile kFontFiles[] = {
    {"Tahoma", 0, "/usr/share/wine/fonts/tahoma.ttf", "Tahoma"},
    {"Tahoma", fsBold, "/usr/share/wine/fonts/tahomabd.ttf", "TahomaBold"},
    {"Liberation Sans", 0, "/usr/share/fonts/truetype/liberation/LiberationSans-Regular.ttf", "LiberationSans"},
    {"Liberation Sans", fsBold, "/usr/share/fonts/truetype/liberation/LiberationSans-Bold.ttf", "LiberationSansBold"},
    {"Liberation Sans", fsItalic, "/usr/share/fonts/truetype/liberation/LiberationSans-Italic.ttf",
     "LiberationSansItalic"},
    {"Liberation Sans", fsBold | fsItalic, "/usr/share/fonts/truetype/liberation/LiberationSans-BoldItalic.ttf",
     "LiberationSansBoldItalic"},
    {"Liberation Sans Narrow", 0, "/usr/share/fonts/truetype/liberation/LiberationSansNarrow-Regular.ttf",
     "LiberationSansNarrow"},
    {"Liberation Sans Narrow", fsBold, "/usr/share/fonts/truetype/liberation/LiberationSansNarrow-Bold.ttf",
     "LiberationSansNarrowBold"},
    {"Liberation Mono", 0, "/usr/share/fonts/truetype/liberation/LiberationMono-Regular.ttf", "LiberationMono"},
    {"Liberation Mono", fsBold, "/usr/share/fonts/truetype/liberation/LiberationMono-Bold.ttf", "LiberationMonoBold"},
    {"DejaVu Sans", 0, "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf", "DejaVuSans"},
    {"DejaVu Sans", fsBold, "/usr/share/fonts/truetype/dejavu/DejaVuSans-Bold.ttf", "DejaVuSansBold"},
};

const int kFontFileCount = sizeof(kFontFiles) / sizeof(kFontFiles[0]);

}  // namespace fontdata

std::string FreeFamilyFor(const std::string& name) {
  if (SameText(name, "Arial")) return "Liberation Sans";
  if (SameText(name, "Arial Narrow")) return "Liberation Sans Narrow";
  if (SameText(name, "Courier") || SameText(name, "Courier New")) return "Liberation Mono";
  if (SameText(name, "Segoe UI")) return "DejaVu Sans";
  // A family of the table maps to itself in the table's own spelling, which FontFaceFor needs
  // because it compares families exactly.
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
    // With regular and bold faces, a bold italic request scores 0 and 2, so bold wins. Starting
    // from -1 lets a face that scores 0 be chosen, and a tie keeps the earlier face.
    if (score > bestScore) {
      best = &f;
      bestScore = score;
    }
  }
  // The fallback for a family without a face needs at least one row in the table.
  return best != nullptr ? *best : fontdata::kFontFaces[0];
}

int FontEmPixels(int pointSize) { return static_cast<int>(std::lround(pointSize * 96.0 / 72.0)); }

int TextWidth(const TFont& font, const std::string& text) {
  const TFontFace& face = FontFaceFor(font);
  const double scale = static_cast<double>(FontEmPixels(font.Size)) / face.unitsPerEm;
  int width = 0;
  for (unsigned char c : text) {
    // The widths start at 0x20, so a lower byte would index before the array.
    if (c < 0x20) continue;
    // Rounding per character adds up: 1000 units of 2048 at an 11 pixel em are 5.37, so ten such
    // characters measure 50, not 54.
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
