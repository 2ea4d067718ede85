// QtCanvas: the canvas over a QPainter, for the screen, images and PDF.
//
// It draws what the recording canvas records, at the same places: text is
// measured with the width table (as every core layout is) and each
// character is placed at the table's advance, so a text ends exactly where
// core measurement says, whatever Qt's own hinting would make of it.
// Rectangles, fills and ellipses cover r.Left..r.Right-1 and
// r.Top..r.Bottom-1, as the core's rectangles mean.
//
// Coordinates are canvas units: pixels at 96 per inch on the screen; a PDF
// or a printer may use any number of units per inch, and fonts and text
// widths scale with it.
#pragma once

#include <QImage>
#include <QPainter>
#include <functional>
#include <memory>
#include <string>

#include "platform/ui/canvas.h"

class QPdfWriter;

namespace ks::qt {

class QtCanvas : public TCanvas {
 public:
  explicit QtCanvas(QPainter& painter, double unitsPerInch = 96.0);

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
  int TextWidth(const std::string& text) const override;
  int TextHeight(const std::string& text) const override;

  QPainter& Painter() { return painter_; }

 private:
  void ApplyPen();
  void ApplyBrush();
  void DrawText(int x, int y, const std::string& text);
  QPainter& painter_;
  double scale_;  // canvas units per 96-per-inch pixel
};

// Paints into a width x height image (white first) and returns it.
QImage PaintImage(int width, int height, const std::function<void(TCanvas&)>& paint);
// As PaintImage, written as a PNG file; false when the file cannot be written.
bool PaintPng(const std::string& fileName, int width, int height, const std::function<void(TCanvas&)>& paint);

// A PDF file written page by page through a QtCanvas, fonts embedded.
// Page sizes are in inches; canvas units are 1/unitsPerInch inch from the
// page's top-left corner (no margins).
class TPdfDocument {
 public:
  TPdfDocument(const std::string& fileName, double pageWidthInches, double pageHeightInches,
               int unitsPerInch = 96, const std::string& title = "");
  ~TPdfDocument();
  TPdfDocument(const TPdfDocument&) = delete;
  TPdfDocument& operator=(const TPdfDocument&) = delete;

  // The canvas of the current page (the first page exists from the start).
  TCanvas& Canvas() { return *canvas_; }
  void NewPage();
  // Ends the file; false when it could not be written.
  bool Finish();

 private:
  std::unique_ptr<QPdfWriter> writer_;
  std::unique_ptr<QPainter> painter_;
  std::unique_ptr<QtCanvas> canvas_;
  bool ok_ = true;
};

}  // namespace ks::qt
