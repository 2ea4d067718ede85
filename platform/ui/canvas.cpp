/*
 * Supplies the pen position and text measuring shared by canvases, and turns the drawing calls of
 * a recording canvas into a list that can be read back as text. A recording call builds its item
 * with Make, adds the details its kind needs and appends it to the list. Dump walks that list in
 * drawing order, so the output shows which call came first. The pen position belongs to MoveTo and
 * LineTo alone; the other calls take full coordinates.
 */
#include "platform/ui/canvas.h"

#include "platform/runtime/sysutils.h"
#include "platform/ui/fontmetrics.h"

namespace ks {

void TCanvas::MoveTo(int x, int y) { penPos_ = {x, y}; }

// Goes through the virtual Line, so a canvas has to supply no more than that. Moving the pen
// afterwards lets calls chain: MoveTo(0,0), LineTo(10,0), LineTo(10,5) draws 0,0-10,0 and then
// 10,0-10,5.
void TCanvas::LineTo(int x, int y) {
  Line(penPos_.X, penPos_.Y, x, y);
  penPos_ = {x, y};
}

// The ks:: is needed: inside the class the plain name finds this member, which hides the free
// function.
int TCanvas::TextWidth(const std::string& text) const { return ks::TextWidth(Font, text); }

// The height depends on the font alone, so an empty text is as high as a long one.
int TCanvas::TextHeight(const std::string&) const { return ks::TextHeight(Font); }

TRecordingCanvas::Item TRecordingCanvas::Make(Item::Kind kind, const TRect& r) const {
  // Pen, brush and font are copied, so changing them later leaves recorded items as they were. The
  // values follow the field order of Item; a field inserted there must be inserted here too.
  Item i{kind, r, {}, {}, Pen, Brush, Font, {}, 0, 0};
  return i;
}

// The rect holds the two end points, not a box, so a line drawn leftwards or upwards has a
// negative width or height.
void TRecordingCanvas::Line(int x1, int y1, int x2, int y2) { items_.push_back(Make(Item::Line, TRect{x1, y1, x2, y2})); }

void TRecordingCanvas::Rectangle(const TRect& r) { items_.push_back(Make(Item::Rectangle, r)); }

void TRecordingCanvas::FillRect(const TRect& r) { items_.push_back(Make(Item::FillRect, r)); }

void TRecordingCanvas::Ellipse(const TRect& r) { items_.push_back(Make(Item::Ellipse, r)); }

void TRecordingCanvas::Polygon(const std::vector<TPoint>& points) {
  Item i = Make(Item::Polygon, {});
  i.points = points;
  items_.push_back(i);
}

void TRecordingCanvas::TextOut(int x, int y, const std::string& text) {
  Item i = Make(Item::Text, Bounds(x, y, TextWidth(text), TextHeight(text)));
  i.text = text;
  items_.push_back(i);
}

void TRecordingCanvas::TextRect(const TRect& r, int x, int y, const std::string& text) {
  Item i = Make(Item::Text, Bounds(x, y, TextWidth(text), TextHeight(text)));
  i.text = text;
  i.clip = r;
  items_.push_back(i);
}

void TRecordingCanvas::StretchDraw(const TRect& r, const TPicture& picture) {
  Item i = Make(Item::Picture, r);
  // Keeps the format and size instead of the pixels, which gives Dump something short to compare.
  i.text = picture.Format() + " " + std::to_string(picture.Width()) + "x" + std::to_string(picture.Height());
  items_.push_back(i);
}

void TRecordingCanvas::RotatedTextOut(int x, int y, const std::string& text) {
  // The box the turned text covers: its height across, its width upwards.
  const int w = TextWidth(text);
  // With y growing downwards, a text 40 wide and 13 high turned at (100,200) covers 100,160 to
  // 113,200.
  Item i = Make(Item::Text, TRect{x, y - w, x + TextHeight(text), y});
  i.text = text;
  i.angle = 90;
  items_.push_back(i);
}

void TRecordingCanvas::RoundRect(const TRect& r, int radius) {
  Item i = Make(Item::RoundRect, r);
  i.radius = radius;
  items_.push_back(i);
}

void TRecordingCanvas::Link(const TRect& r, const std::string& url) {
  Item i = Make(Item::Link, r);
  i.text = url;
  items_.push_back(i);
}

std::string TRecordingCanvas::Dump() const {
  auto rect = [](const TRect& r) { return Format("%d,%d %dx%d", r.Left, r.Top, r.Width(), r.Height()); };
  std::string out;
  for (const Item& i : items_) {
    switch (i.kind) {
      case Item::Line:
        // Colours are cut to their low 24 bits here and below, so they print as six hex digits.
        out += Format("line %d,%d-%d,%d pen #%06X/%d", i.rect.Left, i.rect.Top, i.rect.Right, i.rect.Bottom,
                      static_cast<unsigned>(i.pen.Color) & 0xFFFFFF, i.pen.Width);
        break;
      case Item::Rectangle:
        out += "rect " + rect(i.rect) + Format(" pen #%06X brush #%06X", static_cast<unsigned>(i.pen.Color) & 0xFFFFFF,
                                                static_cast<unsigned>(i.brush.Color) & 0xFFFFFF);
        break;
      case Item::FillRect:
        out += "fill " + rect(i.rect) + Format(" brush #%06X", static_cast<unsigned>(i.brush.Color) & 0xFFFFFF);
        break;
      case Item::Ellipse: out += "ellipse " + rect(i.rect); break;
      case Item::Polygon:
        out += "polygon";
        for (const auto& p : i.points) out += Format(" %d,%d", p.X, p.Y);
        out += Format(" brush #%06X", static_cast<unsigned>(i.brush.Color) & 0xFFFFFF);
        break;
      case Item::Text:
        out += "text " + rect(i.rect) + " \"" + i.text + "\" " + i.font.Name + " " + std::to_string(i.font.Size) +
               (i.font.Bold() ? " bold" : "") + Format(" #%06X", static_cast<unsigned>(i.font.Color) & 0xFFFFFF);
        // A clip without width is not printed, so such a TextRect reads like a plain TextOut.
        if (i.clip.Width() > 0) out += " clip " + rect(i.clip);
        if (i.angle != 0) out += " rot" + std::to_string(i.angle);
        break;
      case Item::RoundRect:
        out += "roundrect " + rect(i.rect) + Format(" r%d pen #%06X brush #%06X", i.radius,
                                                     static_cast<unsigned>(i.pen.Color) & 0xFFFFFF,
                                                     static_cast<unsigned>(i.brush.Color) & 0xFFFFFF);
        break;
      case Item::Link: out += "link " + rect(i.rect) + " " + i.text; break;
      case Item::Picture: out += "picture " + rect(i.rect) + " " + i.text; break;
    }
    out += "\n";
  }
  return out;
}

}  // namespace ks
