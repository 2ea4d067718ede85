/*
 * Moves pictures between JPEG bytes and RGB pixel rows through TurboJPEG and resamples bitmaps by
 * area averaging. Loading reads the header for the size, decodes into a buffer of that size and
 * only then stores pixels and bytes together. New pixels given to Assign drop the old bytes, so
 * Compress has to run before Bytes or SaveToFile can give them. StretchDraw takes the weights for
 * each axis from AreaSpans and applies them in two passes.
 */
#include "platform/ui/pictures.h"

#include <turbojpeg.h>

#include <algorithm>
#include <cmath>
#include <memory>

#include "platform/runtime/classes.h"
#include "platform/runtime/sysutils.h"

namespace ks {

namespace {

// Owns one codec handle, so it is destroyed on the exception paths too. When the constructor
// throws, the destructor does not run and tjDestroy gets no null handle. Copying is deleted
// because two owners would destroy the same handle twice.
struct TjHandle {
  explicit TjHandle(tjhandle h) : handle(h) {
    if (handle == nullptr) throw EConvertError("The JPEG codec could not start");
  }
  ~TjHandle() { tjDestroy(handle); }
  TjHandle(const TjHandle&) = delete;
  TjHandle& operator=(const TjHandle&) = delete;
  tjhandle handle;
};

// The picture's size from its header; false when the library refuses the
// header or it names no pixels.
bool ReadJpegHeader(tjhandle handle, const std::vector<uint8_t>& bytes, int& width, int& height) {
  int subsamp = 0, colorspace = 0;
  return tjDecompressHeader3(handle, bytes.data(), static_cast<unsigned long>(bytes.size()), &width, &height, &subsamp,
                             &colorspace) == 0 &&
         width > 0 && height > 0;
}

// The source pixels a run of target pixels covers, with the share of each:
// target pixel t spans [t * scale, (t + 1) * scale) of the source.
struct Span {
  // weights[k] belongs to source pixel first + k, and the weights of a span add up to 1.
  int first = 0;
  std::vector<double> weights;
};

// Both sizes must be positive; StretchDraw checks this. Example for 5 source pixels on 2 targets:
// scale is 2.5, target 0 covers pixels 0 to 2 with overlaps 1, 1, 0.5, which become 0.4, 0.4, 0.2;
// target 1 starts at pixel 2 with 0.2, 0.4, 0.4.
std::vector<Span> AreaSpans(int sourceSize, int targetSize) {
  std::vector<Span> spans(static_cast<size_t>(targetSize));
  const double scale = static_cast<double>(sourceSize) / targetSize;
  for (int t = 0; t < targetSize; ++t) {
    const double from = t * scale;
    const double to = std::min<double>(sourceSize, (t + 1) * scale);
    Span& s = spans[static_cast<size_t>(t)];
    s.first = std::min(sourceSize - 1, static_cast<int>(std::floor(from)));
    // The span is half open, so an end of exactly 2.0 makes pixel 1 the last one, not pixel 2.
    const int last = std::max(s.first, std::min(sourceSize - 1, static_cast<int>(std::ceil(to)) - 1));
    double total = 0;
    for (int i = s.first; i <= last; ++i) {
      const double w = std::max(0.0, std::min<double>(to, i + 1) - std::max<double>(from, i));
      s.weights.push_back(w);
      total += w;
    }
    // Should rounding leave no overlap at all, the first pixel counts in full; this also keeps the
    // division below from dividing by zero.
    if (total <= 0) {
      s.weights.assign(1, 1.0);
      total = 1;
    }
    // Weights that add up to 1 keep a flat colour unchanged at every scale.
    for (double& w : s.weights) w /= total;
  }
  return spans;
}

}  // namespace

// ---- bitmap --------------------------------------------------------------------------------

void TBitmap::SetSize(int width, int height) {
  width_ = std::max(0, width);
  height_ = std::max(0, height);
  rgb_.assign(static_cast<size_t>(width_) * static_cast<size_t>(height_) * 3, 0);
}

void TBitmap::SetPixels(int width, int height, std::vector<uint8_t> rgb) {
  // Checked before any member changes, so a refused buffer leaves the bitmap as it was. The
  // factors are widened to size_t first because the product could overflow an int.
  if (width < 0 || height < 0 || rgb.size() != static_cast<size_t>(width) * static_cast<size_t>(height) * 3)
    throw EConvertError("The pixel buffer does not match the bitmap size");
  width_ = width;
  height_ = height;
  rgb_ = std::move(rgb);
}

TColor TBitmap::PixelColor(int x, int y) const {
  if (x < 0 || y < 0 || x >= width_ || y >= height_) return 0;
  // Rows follow each other without padding: in a bitmap 10 wide, pixel (3, 2) starts at byte (2 *
  // 10 + 3) * 3 = 69.
  const uint8_t* p = &rgb_[(static_cast<size_t>(y) * width_ + x) * 3];
  // Red goes into the low byte: red 0x12, green 0x34, blue 0x56 give 0x563412.
  return static_cast<TColor>(p[0] | (p[1] << 8) | (p[2] << 16));
}

void TBitmap::SetPixelColor(int x, int y, TColor color) {
  if (x < 0 || y < 0 || x >= width_ || y >= height_) return;
  uint8_t* p = &rgb_[(static_cast<size_t>(y) * width_ + x) * 3];
  p[0] = static_cast<uint8_t>(color & 0xFF);
  p[1] = static_cast<uint8_t>((color >> 8) & 0xFF);
  p[2] = static_cast<uint8_t>((color >> 16) & 0xFF);
}

// The source is read completely into an intermediate buffer before the first target pixel is
// written, so a bitmap can be drawn onto itself.
void TBitmap::StretchDraw(const TRect& rect, const TBitmap& source) {
  const int tw = rect.Width(), th = rect.Height();
  if (source.Empty() || tw <= 0 || th <= 0 || Empty()) return;
  const int sw = source.width_, sh = source.height_;
  // The spans cover the whole rectangle, including parts outside the bitmap, so clipping cuts the
  // picture off but does not change its scale.
  const std::vector<Span> xs = AreaSpans(sw, tw);
  const std::vector<Span> ys = AreaSpans(sh, th);
  // Rows first: each source row shrunk (or widened) to the target width.
  std::vector<double> rows(static_cast<size_t>(sh) * tw * 3);
  // The sums stay doubles here, so each channel is rounded once, at the end of the second pass.
  for (int y = 0; y < sh; ++y) {
    const uint8_t* in = &source.rgb_[static_cast<size_t>(y) * sw * 3];
    double* out = &rows[static_cast<size_t>(y) * tw * 3];
    for (int t = 0; t < tw; ++t) {
      const Span& s = xs[static_cast<size_t>(t)];
      double r = 0, g = 0, b = 0;
      for (size_t k = 0; k < s.weights.size(); ++k) {
        const uint8_t* p = in + (static_cast<size_t>(s.first) + k) * 3;
        r += p[0] * s.weights[k];
        g += p[1] * s.weights[k];
        b += p[2] * s.weights[k];
      }
      out[t * 3] = r;
      out[t * 3 + 1] = g;
      out[t * 3 + 2] = b;
    }
  }
  for (int t = 0; t < th; ++t) {
    const int y = rect.Top + t;
    if (y < 0 || y >= height_) continue;
    const Span& s = ys[static_cast<size_t>(t)];
    for (int u = 0; u < tw; ++u) {
      const int x = rect.Left + u;
      if (x < 0 || x >= width_) continue;
      double c[3] = {0, 0, 0};
      for (size_t k = 0; k < s.weights.size(); ++k) {
        // Same column u in each source row of the span; the horizontal mixing is already done.
        const double* p = &rows[((static_cast<size_t>(s.first) + k) * tw + u) * 3];
        for (int i = 0; i < 3; ++i) c[i] += p[i] * s.weights[k];
      }
      uint8_t* out = &rgb_[(static_cast<size_t>(y) * width_ + x) * 3];
      // Rounds to the nearest value; the clamp keeps a sum that drifted past the ends from
      // wrapping round in the byte.
      for (int i = 0; i < 3; ++i) out[i] = static_cast<uint8_t>(std::clamp(std::lround(c[i]), 0L, 255L));
    }
  }
}

void TBitmap::StretchDraw(const TRect& rect, const TJPEGImage& source) { StretchDraw(rect, source.Bitmap()); }

// ---- JPEG ----------------------------------------------------------------------------------

void TJPEGImage::Clear() {
  bitmap_ = TBitmap();
  bytes_.clear();
}

void TJPEGImage::LoadFromBytes(const std::vector<uint8_t>& bytes) {
  Clear();
  if (bytes.empty()) return;
  TjHandle h(tjInitDecompress());
  int w = 0, ht = 0;
  if (!ReadJpegHeader(h.handle, bytes, w, ht)) throw EConvertError("Not a JPEG picture");
  auto* data = const_cast<unsigned char*>(bytes.data());
  const auto size = static_cast<unsigned long>(bytes.size());
  // Sized for rows without padding, which is what the pitch of 0 in the decode call asks for.
  std::vector<uint8_t> rgb(static_cast<size_t>(w) * static_cast<size_t>(ht) * 3);
  // Accurate DCT: these pictures are re-encoded, so each pass's error adds up.
  if (tjDecompress2(h.handle, data, size, rgb.data(), w, 0, ht, TJPF_RGB, TJFLAG_ACCURATEDCT) != 0 &&
      tjGetErrorCode(h.handle) == TJERR_FATAL)
    throw EConvertError(std::string("The JPEG picture could not be read: ") + tjGetErrorStr2(h.handle));
  // A warning that is not fatal, as for data that ends early, also gets here, and what was decoded
  // is kept.
  bitmap_.SetPixels(w, ht, std::move(rgb));
  bytes_ = bytes;
}

void TJPEGImage::LoadFromFile(const std::string& fileName) {
  TMemoryStream m;
  m.LoadFromFile(fileName);
  LoadFromBytes(m.Bytes());
}

void TJPEGImage::Assign(const TBitmap& bitmap) {
  // The old bytes encode other pixels, so they go; until Compress runs, Bytes is empty although
  // Empty may be false.
  bitmap_ = bitmap;
  bytes_.clear();
}

// An empty bitmap gives empty bytes here, where EncodeJpeg would raise.
void TJPEGImage::Compress() { bytes_ = bitmap_.Empty() ? std::vector<uint8_t>{} : EncodeJpeg(bitmap_, CompressionQuality); }

void TJPEGImage::SaveToFile(const std::string& fileName) const {
  TMemoryStream m;
  m.Write(bytes_.data(), static_cast<int64_t>(bytes_.size()));
  m.SaveToFile(fileName);
}

std::vector<uint8_t> EncodeJpeg(const TBitmap& bitmap, int quality) {
  if (bitmap.Empty()) throw EConvertError("An empty bitmap has no JPEG form");
  TjHandle h(tjInitCompress());
  // A null buffer with size 0 makes the library allocate the output, which must then be released
  // with tjFree.
  unsigned char* out = nullptr;
  unsigned long size = 0;
  const int q = std::clamp(quality, 1, 100);
  const int rc = tjCompress2(h.handle, bitmap.Pixels().data(), bitmap.Width(), 0, bitmap.Height(), TJPF_RGB, &out,
                             &size, TJSAMP_420, q, TJFLAG_ACCURATEDCT);
  // Takes ownership before the result is checked, so the buffer is freed when the next line throws
  // or the copy fails.
  std::unique_ptr<unsigned char, void (*)(unsigned char*)> owned(out, [](unsigned char* p) { tjFree(p); });
  if (rc != 0) throw EConvertError(std::string("The JPEG picture could not be written: ") + tjGetErrorStr2(h.handle));
  return std::vector<uint8_t>(out, out + size);
}

bool JpegHeaderReadable(const std::vector<uint8_t>& bytes) {
  // A plain handle, because TjHandle would raise where this function has to answer false.
  tjhandle h = tjInitDecompress();
  if (h == nullptr) return false;
  int w = 0, ht = 0;
  const bool readable = ReadJpegHeader(h, bytes, w, ht);
  tjDestroy(h);
  return readable;
}

}  // namespace ks
