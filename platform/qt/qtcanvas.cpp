#include "platform/qt/qtcanvas.h"

#include <QFontMetricsF>
#include <QPaintDevice>
#include <QPdfWriter>
#include <QPolygon>
#include <cmath>

#include "platform/qt/qtconvert.h"
#include "platform/ui/fontmetrics.h"

namespace ks::qt {

namespace {

QRect Inner(const TRect& r) { return QRect(r.Left, r.Top, r.Width(), r.Height()); }

}  // namespace

QtCanvas::QtCanvas(QPainter& painter, double unitsPerInch) : painter_(painter), scale_(unitsPerInch / 96.0) {
  RegisterWidthTableFonts();
}

void QtCanvas::ApplyPen() {
  if (Pen.Style == TPenStyle::psClear) {
    painter_.setPen(Qt::NoPen);
    return;
  }
  QPen pen(ToQColor(Pen.Color));
  pen.setWidthF(std::max(1, Pen.Width) * scale_);
  pen.setStyle(Pen.Style == TPenStyle::psDash  ? Qt::DashLine
               : Pen.Style == TPenStyle::psDot ? Qt::DotLine
                                               : Qt::SolidLine);
  pen.setCapStyle(Qt::FlatCap);
  pen.setJoinStyle(Qt::MiterJoin);
  painter_.setPen(pen);
}

void QtCanvas::ApplyBrush() {
  if (Brush.Style == TBrushStyle::bsClear) {
    painter_.setBrush(Qt::NoBrush);
  } else {
    painter_.setBrush(ToQColor(Brush.Color));
  }
}

void QtCanvas::Line(int x1, int y1, int x2, int y2) {
  ApplyPen();
  painter_.drawLine(x1, y1, x2, y2);
}

void QtCanvas::Rectangle(const TRect& r) {
  if (r.Width() <= 0 || r.Height() <= 0) return;
  if (Brush.Style != TBrushStyle::bsClear) painter_.fillRect(Inner(r), ToQColor(Brush.Color));
  if (Pen.Style == TPenStyle::psClear) return;
  // The outline runs along the inside of r, as wide as the pen.
  const QColor color = ToQColor(Pen.Color);
  const int w = std::max(1, static_cast<int>(std::lround(std::max(1, Pen.Width) * scale_)));
  const QRect q = Inner(r);
  if (Pen.Style == TPenStyle::psSolid) {
    painter_.fillRect(QRect(q.left(), q.top(), q.width(), std::min(w, q.height())), color);
    painter_.fillRect(QRect(q.left(), q.bottom() - w + 1, q.width(), std::min(w, q.height())), color);
    painter_.fillRect(QRect(q.left(), q.top(), std::min(w, q.width()), q.height()), color);
    painter_.fillRect(QRect(q.right() - w + 1, q.top(), std::min(w, q.width()), q.height()), color);
    return;
  }
  ApplyPen();
  painter_.setBrush(Qt::NoBrush);
  painter_.drawRect(QRectF(q.left() + w / 2.0, q.top() + w / 2.0, q.width() - w, q.height() - w));
}

void QtCanvas::FillRect(const TRect& r) {
  if (r.Width() <= 0 || r.Height() <= 0 || Brush.Style == TBrushStyle::bsClear) return;
  painter_.fillRect(Inner(r), ToQColor(Brush.Color));
}

void QtCanvas::Ellipse(const TRect& r) {
  ApplyPen();
  ApplyBrush();
  painter_.drawEllipse(QRectF(r.Left, r.Top, r.Width() - 1, r.Height() - 1));
}

void QtCanvas::Polygon(const std::vector<TPoint>& points) {
  if (points.empty()) return;
  ApplyPen();
  ApplyBrush();
  QPolygon polygon;
  for (const TPoint& p : points) polygon << QPoint(p.X, p.Y);
  painter_.drawPolygon(polygon);
}

// Each character stands at the advance the width table gives it, so the
// text ends where core measurement says; PDF readers still join the
// characters into words, since they stand at their font's spacing.  Where
// the drawn glyph is narrower or wider than the table's advance (a bold
// drawn by overstrike, from the regular outlines), it stands in the middle
// of the advance, so the letters keep even gaps.
//
// The table's advances are whole screen pixels at 1x.  Drawn finer (a
// screen scaled to 1.5x or 2x, a page at printer resolution) those rounded
// cells would show: a letter rounded up stands apart, one rounded down
// touches its neighbour ("Da ta").  There each letter stands at its exact
// share of the measured width instead, on the device's own pixels, so the
// gaps are even and the text still ends where it was measured to.
void QtCanvas::DrawText(int x, int y, const std::string& text) {
  const int device = painter_.device() != nullptr ? painter_.device()->devType() : QInternal::Image;
  const bool screen = device == QInternal::Widget || device == QInternal::Pixmap || device == QInternal::Image;
  const bool overstrike = screen && BoldDrawnByOverstrike(Font);
  TFont drawn = Font;
  if (overstrike) drawn.Style &= static_cast<uint8_t>(~fsBold);
  const QFont font = ToQFont(drawn, 96.0 * scale_);
  const double strike = overstrike ? std::max(1.0, std::round(FontEmPixels(Font.Size) / 12.0)) * scale_ : 0.0;
  painter_.setFont(font);
  painter_.setPen(ToQColor(Font.Color));
  const QFontMetricsF metrics(font, painter_.device());
  const TFontFace& face = FontFaceFor(Font);
  const double em = FontEmPixels(Font.Size);
  const double baseline = y + std::lround(face.winAscent * em / face.unitsPerEm) * scale_;
  const double ratio = painter_.device() != nullptr ? painter_.device()->devicePixelRatioF() : 1.0;
  const double fine = ratio * scale_;  // device pixels per 1x pixel
  // Whole 1x pixels: the measured total against the exact one (only drawn
  // finer than 1x does it matter).
  double exact = 0, measured = 0;
  if (fine > 1.0 + 1e-9) {
    for (unsigned char c : text) {
      if (c < 0x20) continue;
      const double e = face.widths[c - 0x20] * em / face.unitsPerEm;
      exact += e;
      measured += std::lround(e);
    }
  }
  const bool spread = exact > 0;
  const double stretch = spread ? measured / exact : 1.0;
  auto onDevice = [ratio](double v) { return std::round(v * ratio) / ratio; };
  double pos = x, exactPos = 0;
  for (unsigned char c : text) {
    if (c < 0x20) continue;
    const double e = face.widths[c - 0x20] * em / face.unitsPerEm;
    const double start = spread ? onDevice(x + exactPos * stretch * scale_) : pos;
    const double advance = spread ? onDevice(x + (exactPos + e) * stretch * scale_) - start : std::lround(e) * scale_;
    if (c != ' ') {
      const QString glyph = ToQt(std::string(1, static_cast<char>(c)));
      const double room = (advance - metrics.horizontalAdvance(glyph) - strike) / 2;
      const double inset = spread ? onDevice(room) : std::trunc(room / scale_) * scale_;
      painter_.drawText(QPointF(start + inset, baseline), glyph);
      if (strike > 0) painter_.drawText(QPointF(start + inset + strike, baseline), glyph);
    }
    pos += advance;
    exactPos += e;
  }
}

void QtCanvas::TextOut(int x, int y, const std::string& text) { DrawText(x, y, text); }

void QtCanvas::TextRect(const TRect& r, int x, int y, const std::string& text) {
  painter_.save();
  painter_.setClipRect(Inner(r), Qt::IntersectClip);
  DrawText(x, y, text);
  painter_.restore();
}

void QtCanvas::StretchDraw(const TRect& r, const TPicture& picture) {
  if (picture.Empty()) return;
  QImage image;
  if (!image.loadFromData(picture.Bytes().data(), static_cast<int>(picture.Bytes().size()))) return;
  painter_.drawImage(Inner(r), image);
}

// Turned a quarter counter-clockwise about (x, y): the text's top-left
// corner stays there and the text runs upwards.
void QtCanvas::RotatedTextOut(int x, int y, const std::string& text) {
  painter_.save();
  painter_.translate(x, y);
  painter_.rotate(-90);
  DrawText(0, 0, text);
  painter_.restore();
}

void QtCanvas::RoundRect(const TRect& r, int radius) {
  if (r.Width() <= 0 || r.Height() <= 0) return;
  ApplyPen();
  ApplyBrush();
  painter_.drawRoundedRect(QRectF(r.Left, r.Top, r.Width() - 1, r.Height() - 1), radius, radius);
}

int QtCanvas::TextWidth(const std::string& text) const {
  return static_cast<int>(std::lround(ks::TextWidth(Font, text) * scale_));
}

int QtCanvas::TextHeight(const std::string&) const {
  return static_cast<int>(std::lround(ks::TextHeight(Font) * scale_));
}

QImage PaintImage(int width, int height, const std::function<void(TCanvas&)>& paint) {
  QImage image(std::max(1, width), std::max(1, height), QImage::Format_RGB32);
  image.fill(Qt::white);
  QPainter painter(&image);
  painter.setRenderHint(QPainter::TextAntialiasing, true);
  QtCanvas canvas(painter);
  paint(canvas);
  painter.end();
  return image;
}

bool PaintPng(const std::string& fileName, int width, int height, const std::function<void(TCanvas&)>& paint) {
  return PaintImage(width, height, paint).save(QString::fromStdString(fileName), "PNG");
}

TPdfDocument::TPdfDocument(const std::string& fileName, double pageWidthInches, double pageHeightInches,
                           int unitsPerInch, const std::string& title)
    : writer_(std::make_unique<QPdfWriter>(QString::fromStdString(fileName))) {
  RegisterWidthTableFonts();
  writer_->setResolution(unitsPerInch);
  writer_->setPageSize(QPageSize(QSizeF(pageWidthInches, pageHeightInches), QPageSize::Inch));
  writer_->setPageMargins(QMarginsF(0, 0, 0, 0));
  writer_->setTitle(ToQt(title));
  writer_->setCreator(QStringLiteral("Keystead Database"));
  painter_ = std::make_unique<QPainter>();
  ok_ = painter_->begin(writer_.get());
  canvas_ = std::make_unique<QtCanvas>(*painter_, unitsPerInch);
}

TPdfDocument::~TPdfDocument() { Finish(); }

void TPdfDocument::NewPage() {
  if (painter_->isActive()) ok_ = writer_->newPage() && ok_;
}

bool TPdfDocument::Finish() {
  if (painter_ && painter_->isActive()) ok_ = painter_->end() && ok_;
  return ok_;
}

}  // namespace ks::qt
