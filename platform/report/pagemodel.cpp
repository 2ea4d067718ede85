/*
 * Writes page models as text, draws them on a canvas, and records canvas drawing back into page
 * items. Dump goes through DumpPage and Describe to give one line per item, while RenderPage
 * scales each item to canvas pixels and calls the matching drawing method. TPageCanvas works the
 * other way: it converts pixels at 96 per inch to page units and appends an item per call, taking
 * pen, brush and font as they stand at that moment. A pen width of 0 means "no outline" in all
 * three, so a change to that rule has to be made in each.
 */
#include "platform/report/pagemodel.h"

#include <cmath>

#include "platform/runtime/sysutils.h"

namespace ks {

namespace {

// The mask keeps the text at six digits when the top byte is set: 0xFF000005 prints as #000005.
std::string Colour(TColor c) { return Format("#%06X", static_cast<unsigned>(c) & 0xFFFFFF); }

std::string BoxText(const TRect& r) {
  return UnitsText(r.Left) + "," + UnitsText(r.Top) + " " + UnitsText(r.Width()) + "x" + UnitsText(r.Height());
}

std::string PenText(const TPen& pen) {
  // A clear style and a zero width print alike, because neither draws an outline.
  if (pen.Style == TPenStyle::psClear || pen.Width <= 0) return "pen none";
  return "pen " + Colour(pen.Color) + "/" + UnitsText(pen.Width);
}

std::string BrushText(const TBrush& brush) {
  return brush.Style == TBrushStyle::bsClear ? "brush none" : "brush " + Colour(brush.Color);
}

std::string FontText(const TFont& f) {
  std::string s = f.Name + " " + std::to_string(f.Size);
  if (f.Style & fsBold) s += " bold";
  if (f.Style & fsItalic) s += " italic";
  if (f.Style & fsUnderline) s += " underline";
  return s + " " + Colour(f.Color);
}

}  // namespace

std::string TPageItem::Describe() const {
  switch (Kind) {
    case TPageItemKind::Text:
      return "text " + BoxText(Box) + " \"" + Text + "\" " + FontText(Font) + (Angle != 0 ? " rot" + std::to_string(Angle) : "");
    case TPageItemKind::Line:
      return "line " + UnitsText(Box.Left) + "," + UnitsText(Box.Top) + "-" + UnitsText(Box.Right) + "," +
             UnitsText(Box.Bottom) + " " + PenText(Pen);
    case TPageItemKind::Rectangle: return "rect " + BoxText(Box) + " " + PenText(Pen) + " " + BrushText(Brush);
    case TPageItemKind::RoundRect:
      return "roundrect " + BoxText(Box) + " r" + UnitsText(Radius) + " " + PenText(Pen) + " " + BrushText(Brush);
    case TPageItemKind::Polygon: {
      std::string s = "polygon";
      for (const TPoint& p : Points) s += " " + UnitsText(p.X) + "," + UnitsText(p.Y);
      return s + " " + PenText(Pen) + " " + BrushText(Brush);
    }
    case TPageItemKind::Image:
      // An image item without a picture still gets its line, with "none" in place of format and
      // size.
      return "image " + BoxText(Box) + " " + (Picture ? Picture->Format() + " " + std::to_string(Picture->Width()) + "x" +
                                                         std::to_string(Picture->Height())
                                                   : std::string("none"));
    case TPageItemKind::CheckBox: return "check " + BoxText(Box) + (Checked ? " on" : " off");
    case TPageItemKind::Link: return "link " + BoxText(Box) + " " + Text;
  }
  return "";
}

std::string TPageModel::DumpPage(size_t index) const {
  // at() throws std::out_of_range for an index past the last page. The number printed is the
  // position in the model, not TPage::Number, so it does not restart with a page set.
  const TPage& p = Pages.at(index);
  std::string out = "page " + std::to_string(index + 1) + " " + UnitsText(p.Width) + "x" + UnitsText(p.Height) + "\n";
  for (const TPageItem& i : p.Items) out += i.Describe() + "\n";
  return out;
}

std::string TPageModel::Dump() const {
  std::string out;
  for (size_t i = 0; i < Pages.size(); ++i) out += DumpPage(i);
  return out;
}

// ---- rendering -------------------------------------------------------------

namespace {

// Turns page units into canvas pixels. R rounds the edges, not the width, so boxes that touch on
// the page touch on the canvas: at 0.0096, boxes 0-1000 and 1000-2000 become 0-10 and 10-19. L
// leaves out the origin because it measures a length, such as a corner radius.
struct Scaler {
  double scale;
  TPoint origin;
  int X(TUnits u) const { return origin.X + static_cast<int>(std::lround(u * scale)); }
  int Y(TUnits u) const { return origin.Y + static_cast<int>(std::lround(u * scale)); }
  int L(TUnits u) const { return static_cast<int>(std::lround(u * scale)); }
  TRect R(const TRect& r) const { return TRect{X(r.Left), Y(r.Top), X(r.Right), Y(r.Bottom)}; }
};

// Canvas pens are as wide as pixels at 96 per inch on every canvas.
void SetPen(TCanvas& c, const TPen& pen) {
  c.Pen = pen;
  if (pen.Width <= 0) {
    c.Pen.Style = TPenStyle::psClear;
    c.Pen.Width = 0;
  } else {
    // The width does not follow the render scale: 100 units give 0.96, so 1 pixel, at every zoom.
    // The lower limit keeps thinner pens visible.
    c.Pen.Width = std::max(1, static_cast<int>(std::lround(pen.Width * 96.0 / kUnitsPerInch)));
  }
}

}  // namespace

void RenderPage(const TPage& page, TCanvas& canvas, double scale, TPoint origin) {
  const Scaler s{scale, origin};
  // Items are drawn in list order, so later ones cover earlier ones. The cases set the pen, brush
  // or font they use, since the canvas still holds what the previous item left.
  for (const TPageItem& i : page.Items) {
    switch (i.Kind) {
      case TPageItemKind::Text:
        // Only the position is scaled here; the font goes to the canvas with its point size
        // unchanged.
        canvas.Font = i.Font;
        if (i.Angle == 90) {
          // Turned text is anchored at the bottom left of its box and runs upwards, the same
          // corner TPageCanvas::RotatedTextOut records.
          canvas.RotatedTextOut(s.X(i.Box.Left), s.Y(i.Box.Bottom), i.Text);
        } else {
          canvas.TextOut(s.X(i.Box.Left), s.Y(i.Box.Top), i.Text);
        }
        break;
      case TPageItemKind::Line:
        SetPen(canvas, i.Pen);
        canvas.Line(s.X(i.Box.Left), s.Y(i.Box.Top), s.X(i.Box.Right), s.Y(i.Box.Bottom));
        break;
      case TPageItemKind::Rectangle:
        SetPen(canvas, i.Pen);
        canvas.Brush = i.Brush;
        canvas.Rectangle(s.R(i.Box));
        break;
      case TPageItemKind::RoundRect:
        SetPen(canvas, i.Pen);
        canvas.Brush = i.Brush;
        canvas.RoundRect(s.R(i.Box), s.L(i.Radius));
        break;
      case TPageItemKind::Polygon: {
        SetPen(canvas, i.Pen);
        canvas.Brush = i.Brush;
        std::vector<TPoint> pts;
        pts.reserve(i.Points.size());
        for (const TPoint& p : i.Points) pts.push_back({s.X(p.X), s.Y(p.Y)});
        canvas.Polygon(pts);
        break;
      }
      case TPageItemKind::Image:
        if (i.Picture) canvas.StretchDraw(s.R(i.Box), *i.Picture);
        break;
      case TPageItemKind::CheckBox: {
        // A check box ignores the item's own pen and brush: its frame is 0.01 inch wide and
        // unfilled, so what lies beneath shows through.
        TPen pen;
        pen.Width = Inches(0.01);
        SetPen(canvas, pen);
        canvas.Brush = TBrush{clWhite, TBrushStyle::bsClear};
        const TRect r = s.R(i.Box);
        canvas.Rectangle(r);
        if (i.Checked) {
          // A cross, which reads as a tick on every output.
          const int m = std::max(1, r.Width() / 5);
          // The cross is inset by a fifth of the width, at least 1 pixel: in a box 15 pixels wide,
          // m is 3 and the strokes run from 3 to 12.
          canvas.Line(r.Left + m, r.Top + m, r.Right - m, r.Bottom - m);
          canvas.Line(r.Left + m, r.Bottom - m, r.Right - m, r.Top + m);
        }
        break;
      }
      case TPageItemKind::Link: canvas.Link(s.R(i.Box), i.Text); break;
    }
  }
}

// ---- the canvas that records into a page ------------------------------------

TUnits TPageCanvas::U(int pixels) const { return static_cast<TUnits>(std::lround(pixels * kUnitsPerInch / 96.0)); }
// The origin is already in page units, so it is added after the conversion: pixel 96 from an
// origin of 5000 lies at 15000.
TPoint TPageCanvas::P(int x, int y) const { return {origin_.X + U(x), origin_.Y + U(y)}; }
TRect TPageCanvas::R(const TRect& r) const {
  const TPoint a = P(r.Left, r.Top), b = P(r.Right, r.Bottom);
  return TRect{a.X, a.Y, b.X, b.Y};
}

// Builds the common part of a line or shape item from the canvas's current pen and brush, so
// callers must set both before drawing.
TPageItem TPageCanvas::Shape(TPageItemKind kind, const TRect& r, bool outline) const {
  TPageItem i;
  i.Kind = kind;
  i.Box = R(r);
  i.Pen = Pen;
  // Converts the pen from pixels to units: 1 pixel becomes 104, which SetPen turns back into 1. A
  // pen of width 0 is stored as 1 unit and so still draws, while 0 is kept for fills and clear
  // pens.
  i.Pen.Width = outline && Pen.Style != TPenStyle::psClear ? std::max<TUnits>(1, U(Pen.Width)) : 0;
  i.Brush = Brush;
  return i;
}

void TPageCanvas::Line(int x1, int y1, int x2, int y2) {
  // The box holds the end points in drawing order, so Right may be less than Left and Bottom less
  // than Top.
  TPageItem i = Shape(TPageItemKind::Line, TRect{x1, y1, x2, y2}, true);
  page_.Items.push_back(std::move(i));
}

void TPageCanvas::Rectangle(const TRect& r) { page_.Items.push_back(Shape(TPageItemKind::Rectangle, r, true)); }

void TPageCanvas::FillRect(const TRect& r) { page_.Items.push_back(Shape(TPageItemKind::Rectangle, r, false)); }

void TPageCanvas::RoundRect(const TRect& r, int radius) {
  TPageItem i = Shape(TPageItemKind::RoundRect, r, true);
  i.Radius = U(radius);
  page_.Items.push_back(std::move(i));
}

void TPageCanvas::Ellipse(const TRect& r) {
  // The page model has no ellipses; a 24-sided polygon prints the same.
  std::vector<TPoint> pts;
  const double cx = (r.Left + r.Right) / 2.0, cy = (r.Top + r.Bottom) / 2.0;
  for (int k = 0; k < 24; ++k) {
    // Steps of 15 degrees, starting at the right edge: in a box from 0 to 100 both ways, k = 0
    // gives (100, 50) and k = 6 gives (50, 100).
    const double a = k * 3.14159265358979 / 12;
    pts.push_back({static_cast<int>(std::lround(cx + r.Width() / 2.0 * std::cos(a))),
                   static_cast<int>(std::lround(cy + r.Height() / 2.0 * std::sin(a)))});
  }
  Polygon(pts);
}

void TPageCanvas::Polygon(const std::vector<TPoint>& points) {
  // The empty rectangle leaves Box as a mere point at the canvas origin; a polygon's position is
  // in Points alone.
  TPageItem i = Shape(TPageItemKind::Polygon, {}, true);
  for (const TPoint& p : points) i.Points.push_back(P(p.X, p.Y));
  page_.Items.push_back(std::move(i));
}

void TPageCanvas::TextOut(int x, int y, const std::string& text) {
  TPageItem i;
  i.Kind = TPageItemKind::Text;
  const TPoint a = P(x, y);
  // The box is measured from the font, because the caller gives only the top-left corner.
  i.Box = Bounds(a.X, a.Y, TextWidthUnits(Font, text), LineHeightUnits(Font));
  i.Text = text;
  i.Font = Font;
  page_.Items.push_back(std::move(i));
}

// A page item has no clip area, so the rectangle is dropped and the text is recorded whole.
void TPageCanvas::TextRect(const TRect&, int x, int y, const std::string& text) { TextOut(x, y, text); }

void TPageCanvas::RotatedTextOut(int x, int y, const std::string& text) {
  TPageItem i;
  i.Kind = TPageItemKind::Text;
  const TPoint a = P(x, y);
  const TUnits w = TextWidthUnits(Font, text);
  // The text's width extends upwards from the anchor and the line height goes to the right: anchor
  // (1000, 5000), width 800 and line height 150 give (1000, 4200) to (1150, 5000).
  i.Box = TRect{a.X, a.Y - w, a.X + LineHeightUnits(Font), a.Y};
  i.Text = text;
  i.Font = Font;
  i.Angle = 90;
  page_.Items.push_back(std::move(i));
}

void TPageCanvas::StretchDraw(const TRect& r, const TPicture& picture) {
  if (picture.Empty()) return;
  TPageItem i;
  i.Kind = TPageItemKind::Image;
  i.Box = R(r);
  // The item gets its own copy, so the caller's picture need not outlive the page.
  i.Picture = std::make_shared<const TPicture>(picture);
  page_.Items.push_back(std::move(i));
}

}  // namespace ks
