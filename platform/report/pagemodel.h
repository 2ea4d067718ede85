// The page model: what a report run produces, before any output.
//
// A page is a list of positioned items in 1/10000 inch from the paper's
// top-left corner.  Text runs are measured with the font width table, so
// their boxes are the ones every canvas draws.  Images keep their encoded
// bytes.  Page numbers and counts are resolved before a model is handed
// out, so a model never holds a placeholder.
//
// Dump() gives one line per item, inches to four decimals; tests compare it.
// RenderPage draws one page on any canvas (the recording canvas, a PDF, a
// printer, the preview) at a given scale: the one renderer all outputs share.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "platform/report/units.h"
#include "platform/ui/canvas.h"

namespace ks {

enum class TPageItemKind { Text, Line, Rectangle, RoundRect, Polygon, Image, CheckBox, Link };

struct TPageItem {
  TPageItemKind Kind = TPageItemKind::Text;
  // Text: the run's box (for a turned run, the box it covers).  Line: from
  // (Left, Top) to (Right, Bottom).  Others: their box.
  TRect Box;
  std::string Text;  // text run; Link: the address
  TFont Font;        // Text
  int Angle = 0;     // Text: 0 or 90 (reading upwards)
  TPen Pen;          // Line and shapes; Width in 1/10000 inch, 0 for none
  TBrush Brush;      // shapes
  TUnits Radius = 0; // RoundRect
  std::vector<TPoint> Points;  // Polygon
  // Image: the encoded bytes (shared between the items that show one picture).
  std::shared_ptr<const TPicture> Picture;
  bool Checked = false;  // CheckBox

  // One line of the dump.
  std::string Describe() const;
};

struct TPage {
  TUnits Width = Inches(8.5);
  TUnits Height = Inches(11);
  int Number = 1;         // within its page set
  int PageSet = 1;        // 1-based; a group that restarts numbering starts a set
  std::vector<TPageItem> Items;
};

struct TPageModel {
  std::string DocumentName;
  std::string PaperBin;
  std::vector<TPage> Pages;
  // "page 1 8.5000x11.0000" and then one line per item, for every page.
  std::string Dump() const;
  // The dump of one page (0-based index).
  std::string DumpPage(size_t index) const;
};

// Draws `page` on `canvas`: a canvas unit is `scale` of 1/10000 inch
// (96 / 10000.0 for screen pixels), and the paper's corner sits at `origin`.
void RenderPage(const TPage& page, TCanvas& canvas, double scale, TPoint origin = {});

// A canvas that adds what is drawn on it to a page, so code that paints on
// canvases (the chart) gives vector items.  Canvas coordinates are pixels
// at 96 per inch from `origin` (in 1/10000 inch on the page); fonts keep
// their point sizes.
class TPageCanvas : public TCanvas {
 public:
  TPageCanvas(TPage& page, TPoint origin) : page_(page), origin_(origin) {}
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

 private:
  TUnits U(int pixels) const;
  TPoint P(int x, int y) const;
  TRect R(const TRect& r) const;
  TPageItem Shape(TPageItemKind kind, const TRect& r, bool outline) const;
  TPage& page_;
  TPoint origin_;
};

}  // namespace ks
