// Pictures that reports print, from layouts and from BLOB fields.
#pragma once

#include <cstdint>
#include <vector>

#include "platform/report/units.h"
#include "platform/ui/uitypes.h"

namespace ks {

// The picture in `bytes`, or false when they hold none that prints: empty,
// of an unknown format, or a JPEG whose header the JPEG library refuses.
// A damaged photo prints nothing instead of failing the report.
bool ReadPrintablePicture(const std::vector<uint8_t>& bytes, TPicture& picture);

// The box a picture of w x h pixels takes in `box`: the whole box when
// stretched; scaled into it with its proportions kept (centred when
// `center`); or at 96 pixels per inch (centred or at the top left) when not
// stretched.  Lengths in 1/10000 inch.
TRect PictureBox(const TRect& box, int w, int h, bool stretch, bool keepProportions, bool center);

}  // namespace ks
