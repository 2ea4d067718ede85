// Decoded pictures: a bitmap of RGB pixels and a JPEG image that decodes
// and encodes through libturbojpeg.  TPicture keeps only encoded bytes and
// their header size; these are for the places that change the pixels
// (the photo list's resize, a pasted screen picture).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/ui/uitypes.h"

namespace ks {

class TJPEGImage;

// Rows of RGB pixels, top row first, three bytes a pixel.
class TBitmap {
 public:
  TBitmap() = default;
  TBitmap(int width, int height) { SetSize(width, height); }
  int Width() const { return width_; }
  int Height() const { return height_; }
  bool Empty() const { return width_ <= 0 || height_ <= 0; }
  // Resizing keeps no pixels: the new bitmap is black.
  void SetSize(int width, int height);
  void SetWidth(int width) { SetSize(width, height_); }
  void SetHeight(int height) { SetSize(width_, height); }
  // Raises EConvertError when the buffer does not hold width x height pixels.
  void SetPixels(int width, int height, std::vector<uint8_t> rgb);
  const std::vector<uint8_t>& Pixels() const { return rgb_; }
  // The pixel as TColor (BGR).
  TColor PixelColor(int x, int y) const;
  void SetPixelColor(int x, int y, TColor color);
  // Draws the picture stretched over the rectangle (clipped to the bitmap):
  // each target pixel is the mean of the source area it covers, so a large
  // photo shrinks without the aliasing of point sampling.
  void StretchDraw(const TRect& rect, const TBitmap& source);
  void StretchDraw(const TRect& rect, const TJPEGImage& source);
  bool operator==(const TBitmap&) const = default;

 private:
  int width_ = 0;
  int height_ = 0;
  std::vector<uint8_t> rgb_;
};

// A JPEG picture: the encoded bytes and, once decoded, its pixels.
class TJPEGImage {
 public:
  // 1..100, used by Compress.
  int CompressionQuality = 90;
  bool Empty() const { return bitmap_.Empty(); }
  int Width() const { return bitmap_.Width(); }
  int Height() const { return bitmap_.Height(); }
  // Decodes JPEG bytes; EConvertError for anything else (the image is then
  // empty).  An empty vector clears the image.
  void LoadFromBytes(const std::vector<uint8_t>& bytes);
  void LoadFromPicture(const TPicture& picture) { LoadFromBytes(picture.Bytes()); }
  void LoadFromFile(const std::string& fileName);
  // Takes the bitmap's pixels; the bytes follow at the next Compress.
  void Assign(const TBitmap& bitmap);
  // Encodes the pixels at CompressionQuality.
  void Compress();
  const std::vector<uint8_t>& Bytes() const { return bytes_; }
  void SaveToFile(const std::string& fileName) const;
  const TBitmap& Bitmap() const { return bitmap_; }
  void Clear();

 private:
  TBitmap bitmap_;
  std::vector<uint8_t> bytes_;
};

// The bitmap encoded as JPEG at the quality.
std::vector<uint8_t> EncodeJpeg(const TBitmap& bitmap, int quality);

// Whether the JPEG library reads a picture of at least 1 x 1 pixels from
// the bytes' header, without decoding the pixels; false too when the codec
// cannot start.
bool JpegHeaderReadable(const std::vector<uint8_t>& bytes);

}  // namespace ks
