// Breaking text into lines that fit a width, measured with the width table.
#pragma once

#include <string>
#include <vector>

#include "platform/report/richtext.h"
#include "platform/report/units.h"

namespace ks {

// The lines of `text` within `width`: line ends (CR LF, LF, CR) always
// break; words move to the next line when they do not fit; a word wider
// than the whole width is broken between characters.  An empty text gives
// one empty line.
std::vector<std::string> WrapText(const TFont& font, const std::string& text, TUnits width);

// A piece of a laid-out rich-text line.
struct TRichPiece {
  TUnits X = 0;        // from the line's left
  TUnits Baseline = 0; // from the line's top
  TFont Font;
  std::string Text;
};
struct TRichLine {
  TUnits Height = 0;
  std::vector<TRichPiece> Pieces;
};

// Lays paragraphs out within `width`: runs take `base` with their own style
// and size; a line is as high as its largest font and its pieces share one
// baseline.
std::vector<TRichLine> LayoutRichText(const std::vector<TRichParagraph>& paragraphs, const TFont& base, TUnits width);

}  // namespace ks
