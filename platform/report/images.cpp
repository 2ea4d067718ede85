/*
 * Decides whether picture bytes can be printed and works out the rectangle a picture fills. Both
 * functions turn away sizes of zero or less, so the scaling never divides by zero.
 */
#include "platform/report/images.h"

#include <cmath>

#include "platform/runtime/sysutils.h"
#include "platform/ui/pictures.h"

namespace ks {

bool ReadPrintablePicture(const std::vector<uint8_t>& bytes, TPicture& picture) {
  if (bytes.empty()) return false;
  try {
    picture.SetBytes(bytes);
  } catch (const Exception&) {
    // A decoding exception ends here as a plain false; picture should then not be used.
    return false;
  }
  if (picture.Width() <= 0 || picture.Height() <= 0) return false;
  if (picture.Format() == "JPEG" && !JpegHeaderReadable(bytes)) return false;
  return true;
}

TRect PictureBox(const TRect& box, int w, int h, bool stretch, bool keepProportions, bool center) {
  if (w <= 0 || h <= 0) return box;
  TUnits pw, ph;
  if (stretch && !keepProportions) return box;
  if (stretch) {
    // The smaller ratio wins so both sides fit: 400 x 100 pixels in a 20000 x 10000 box gives
    // min(50, 100) = 50, hence 20000 x 5000.
    const double s = std::min(static_cast<double>(box.Width()) / w, static_cast<double>(box.Height()) / h);
    pw = static_cast<TUnits>(std::lround(w * s));
    ph = static_cast<TUnits>(std::lround(h * s));
  } else {
    pw = static_cast<TUnits>(std::lround(w * 10000.0 / 96));
    ph = static_cast<TUnits>(std::lround(h * 10000.0 / 96));
  }
  // An unstretched picture may be larger than the box; centring then starts it left of or above
  // the box.
  const TUnits x = center ? box.Left + (box.Width() - pw) / 2 : box.Left;
  const TUnits y = center ? box.Top + (box.Height() - ph) / 2 : box.Top;
  return Bounds(x, y, pw, ph);
}

}  // namespace ks
