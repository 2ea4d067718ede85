// The canvas: what painted controls, charts and reports draw on.
//
// A backend implements it over its painter (the screen, PDF, a printer); the
// recording canvas keeps a display list that tests read.  Text is
// Windows-1252 and measured with the font width table, so layouts agree on
// every canvas.  Coordinates are in the canvas's own units (pixels on the
// screen); the font size stays in points.
#pragma once

#include <string>
#include <vector>

#include "platform/ui/uitypes.h"

namespace ks {

enum class TPenStyle { psSolid, psDash, psDot, psClear };
enum class TBrushStyle { bsSolid, bsClear };

struct TPen {
  TColor Color = clBlack;
  int Width = 1;
  TPenStyle Style = TPenStyle::psSolid;
  bool operator==(const TPen&) const = default;
};

struct TBrush {
  TColor Color = clWhite;
  TBrushStyle Style = TBrushStyle::bsSolid;
  bool operator==(const TBrush&) const = default;
};

class TCanvas {
 public:
  virtual ~TCanvas() = default;
  TFont Font;
  TPen Pen;
  TBrush Brush;

  virtual void MoveTo(int x, int y);
  virtual void LineTo(int x, int y);
  virtual void Line(int x1, int y1, int x2, int y2) = 0;
  // Outline with the pen, filled with the brush.
  virtual void Rectangle(const TRect& r) = 0;
  // Filled with the brush, no outline.
  virtual void FillRect(const TRect& r) = 0;
  virtual void Ellipse(const TRect& r) = 0;
  virtual void Polygon(const std::vector<TPoint>& points) = 0;
  // Text with its top-left corner at (x, y).
  virtual void TextOut(int x, int y, const std::string& text) = 0;
  // Text at (x, y), clipped to r.
  virtual void TextRect(const TRect& r, int x, int y, const std::string& text) = 0;
  virtual void StretchDraw(const TRect& r, const TPicture& picture) = 0;
  // Text turned 90 degrees counter-clockwise, reading upwards from (x, y),
  // which is where the unturned text's top-left corner would be; it covers
  // TextHeight to the right and TextWidth upwards.  A canvas that cannot
  // turn text draws it level.
  virtual void RotatedTextOut(int x, int y, const std::string& text) { TextOut(x, y - TextWidth(text), text); }
  // A rectangle with corners rounded by `radius`; square corners where the
  // canvas has no rounded ones.
  virtual void RoundRect(const TRect& r, int radius) {
    (void)radius;
    Rectangle(r);
  }
  // Makes `r` a link to `url` where the output keeps links (a PDF); no-op
  // elsewhere.
  virtual void Link(const TRect& r, const std::string& url) {
    (void)r;
    (void)url;
  }
  virtual int TextWidth(const std::string& text) const;
  virtual int TextHeight(const std::string& text) const;

 protected:
  TPoint penPos_;
};

// Records every drawing call as one line of a display list.
class TRecordingCanvas : public TCanvas {
 public:
  struct Item {
    enum Kind { Line, Rectangle, FillRect, Ellipse, Polygon, Text, Picture, RoundRect, Link } kind;
    TRect rect;                   // Line: Left,Top -> Right,Bottom
    std::vector<TPoint> points;   // Polygon
    std::string text;             // Text
    TPen pen;
    TBrush brush;
    TFont font;
    TRect clip;                   // Text from TextRect; empty otherwise
    int angle = 0;                // Text: 90 when turned
    int radius = 0;               // RoundRect
  };

  void Line(int x1, int y1, int x2, int y2) override;
  void Rectangle(const TRect& r) override;
  void FillRect(const TRect& r) override;
  void Ellipse(const TRect& r) override;
  void Polygon(const std::vector<TPoint>& points) override;
  void TextOut(int x, int y, const std::string& text) override;
  void TextRect(const TRect& r, int x, int y, const std::string& text) override;
  void StretchDraw(const TRect& r, const TPicture& picture) override;
  void RotatedTextOut(int x, int y, const std::string& text) override;
  void RoundRect(const TRect& r, int radius) override;
  void Link(const TRect& r, const std::string& url) override;

  const std::vector<Item>& Items() const { return items_; }
  void Clear() { items_.clear(); }
  // One line per item: "text 10,20 "Total" Tahoma 8 #000000".
  std::string Dump() const;

 private:
  Item Make(Item::Kind kind, const TRect& r) const;
  std::vector<Item> items_;
};

}  // namespace ks
