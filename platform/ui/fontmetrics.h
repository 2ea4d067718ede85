// Text measurement from the width table of the fonts the layouts name.
//
// The table (fontwidths_table.cpp) is generated once by tools/fontwidths from
// the Debian font files and checked in; the build never reads a font file.
// Windows font names map to the free fonts with the same metrics where one
// exists: Arial -> Liberation Sans, Arial Narrow -> Liberation Sans Narrow,
// Courier and Courier New -> Liberation Mono, Tahoma -> Wine's Tahoma,
// Segoe UI -> DejaVu Sans; any other name is measured as Tahoma, the
// platform's default dialog font.
//
// Sizes are in points at 96 pixels per inch: the em is round(size * 96 / 72)
// pixels, each character's advance is rounded to whole pixels on its own (as
// hinted screen text advances), and a text's width is the sum.  Italic is
// measured with the upright face of the same weight when the table has no
// italic face.
#pragma once

#include <cstdint>
#include <string>

#include "platform/ui/uitypes.h"

namespace ks {

struct TFontFace {
  const char* family;   // "Liberation Sans"
  uint8_t style;        // fsBold | fsItalic
  int unitsPerEm;
  int winAscent;        // OS/2 usWinAscent
  int winDescent;       // OS/2 usWinDescent
  const uint16_t* widths;  // advances of Windows-1252 bytes 0x20..0xFF, font units
};

// The Debian font file of each face of the table, in the table's order: the
// generator reads them, and a real backend registers them so that what it
// draws has the widths the table measures.
struct TFontFile {
  const char* family;
  uint8_t style;
  const char* path;
  const char* ident;  // the generated array's name
};

namespace fontdata {
extern const TFontFace kFontFaces[];
extern const int kFontFaceCount;
extern const TFontFile kFontFiles[];
extern const int kFontFileCount;
}  // namespace fontdata

// The face that measures `font`; never nullptr.
const TFontFace& FontFaceFor(const TFont& font);
// The free family a Windows font name maps to.
std::string FreeFamilyFor(const std::string& windowsName);

int FontEmPixels(int pointSize);
// Width in pixels of Windows-1252 `text`; control characters measure 0.
int TextWidth(const TFont& font, const std::string& text);
// Line height in pixels (ascent + descent).
int TextHeight(const TFont& font);

}  // namespace ks
