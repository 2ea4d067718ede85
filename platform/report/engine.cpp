/*
 * Turns a report layout and the datasets behind it into finished pages of positioned items.
 * WalkLayout steps through a dataset, opens and closes groups, and has GenerateBand lay out a band
 * as a strip measured from its own top-left corner. The strips travel in blocks to a sink:
 * PageSink puts them on pages, StripSink stacks those of a sub-report into one strip that its
 * parent band takes in. Engine and PageSink share the report context, so the order of numbering,
 * generating and placing decides what event handlers see. Page numbers and counts go in as
 * placeholder texts and are resolved after the last page is finished.
 */
#include "platform/report/engine.h"

#include <algorithm>
#include <map>

#include "platform/data/dataset.h"
#include "platform/report/images.h"
#include "platform/report/richtext.h"
#include "platform/report/textlayout.h"
#include "platform/runtime/formatfloat.h"
#include "platform/runtime/sysutils.h"

namespace ks {

// A missing field and a null value both give an empty text, so callers can pass the result of a
// lookup straight in. The format is used for number and date types; for other types it is ignored.
std::string FormatFieldText(const TField* field, const std::string& displayFormat) {
  if (field == nullptr || field->IsNull()) return "";
  // AsString, not DisplayText: some field classes answer their class name there.
  if (displayFormat.empty()) return field->AsString();
  switch (field->DataType()) {
    case ftSmallint: case ftInteger: case ftWord: case ftFloat: case ftCurrency: case ftBCD: case ftAutoInc:
    case ftLargeint: case ftFMTBcd: case ftLongWord: case ftShortint: case ftByte: case ftExtended: case ftSingle:
      return FormatFloat(displayFormat, field->AsFloat());
    case ftDate: case ftTime: case ftDateTime: case ftTimeStamp:
      return FormatDateTime(displayFormat, field->AsDateTime());
    default: return field->AsString();
  }
}

namespace {

// ---- strips: measured band instances ----------------------------------------

// A page value to fill in once the pages are known.
struct Placeholder {
  // The box of the component is kept here, not that of the drawn text, because the final text has
  // another width and must be aligned in the box again.
  TSystemValue value;
  TUnits boxLeft, boxWidth;
  TTextAlignment alignment;
};

// The placeholder index counts within the strip that holds the item. Whoever copies an item to
// another strip must renumber it, as Append does.
struct StripItem {
  TPageItem item;
  bool splittable = false;  // a shape that grows with its band may be cut at a page end
  int placeholder = -1;     // index into Strip::placeholders
};

// The height is set by whoever builds the strip and is what the placers reckon with. It can differ
// from the extent of the items, as in a band of fixed height with taller content.
struct Strip {
  TUnits height = 0;
  std::vector<StripItem> items;  // relative to the strip's top-left
  std::vector<std::pair<TUnits, TUnits>> keep;  // spans that must not be cut
  std::vector<Placeholder> placeholders;
};

// A polygon's extent lies in its points and not in its box. For other kinds the smaller edge is
// taken, so a box with top and bottom swapped works too.
TUnits ItemTop(const TPageItem& i) {
  if (i.Kind == TPageItemKind::Polygon && !i.Points.empty()) {
    TUnits t = i.Points[0].Y;
    for (const TPoint& p : i.Points) t = std::min(t, p.Y);
    return t;
  }
  return std::min(i.Box.Top, i.Box.Bottom);
}

TUnits ItemBottom(const TPageItem& i) {
  if (i.Kind == TPageItemKind::Polygon && !i.Points.empty()) {
    TUnits b = i.Points[0].Y;
    for (const TPoint& p : i.Points) b = std::max(b, p.Y);
    return b;
  }
  return std::max(i.Box.Top, i.Box.Bottom);
}

// Moves box and points alike, so the caller need not know which of the two the item's kind uses.
void Translate(TPageItem& i, TUnits dx, TUnits dy) {
  i.Box.Left += dx;
  i.Box.Right += dx;
  i.Box.Top += dy;
  i.Box.Bottom += dy;
  for (TPoint& p : i.Points) {
    p.X += dx;
    p.Y += dy;
  }
}

// Appends `from` to `to`, moved by (dx, dy).
void Append(Strip& to, const Strip& from, TUnits dx, TUnits dy) {
  // Leaves the height of the target alone; the caller sets it.
  for (const StripItem& s : from.items) {
    StripItem c = s;
    Translate(c.item, dx, dy);
    if (c.placeholder >= 0) {
      // The placeholder is copied along and gets a new index: if the target holds two already, the
      // first one copied becomes number 2. Its box moves sideways with the item; the vertical
      // place is read from the item itself later.
      Placeholder p = from.placeholders[static_cast<size_t>(c.placeholder)];
      p.boxLeft += dx;
      to.placeholders.push_back(p);
      c.placeholder = static_cast<int>(to.placeholders.size() - 1);
    }
    to.items.push_back(std::move(c));
  }
  for (const auto& [a, b] : from.keep) to.keep.push_back({a + dy, b + dy});
}

// A band instance ready for placing, with what the placer must know.
struct Block {
  Strip strip;
  bool keepWithNext = false;  // a group header goes with what follows
  bool fullWidth = false;     // title and summary: from the left margin, not a column
  bool body = true;           // counts as page content (a group's new page looks at it)
  bool newPage = false;       // starts on a new page unless the page has no body yet
  bool newPageSet = false;    // and restarts the page numbers
  // Group indexes, or -1 for none. PageSink learns from them which groups are open when a page
  // starts, so these blocks are sent even when their band prints nothing.
  int opensGroup = -1, closesGroup = -1;
};

class Engine;

// Where WalkLayout puts blocks: pages, or the strip of a sub-report.
class Sink {
 public:
  virtual ~Sink() = default;
  virtual void Add(Block block) = 0;
  // Keeps may nest, as with a group inside a group. Blocks wait in the queue until the outermost
  // one ends and are then placed as one unit.
  virtual void BeginKeep() { ++keepDepth_; }
  // If the last waiting block is a header that must stay with what follows, the queue is held
  // further until the next block arrives.
  virtual void EndKeep() {
    if (--keepDepth_ == 0 && (pending_.empty() || !pending_.back().keepWithNext)) Flush();
  }

 protected:
  void Queue(Block b) {
    // Read before the move, since the block must not be looked at once it has been moved into the
    // queue.
    const bool kwn = b.keepWithNext;
    pending_.push_back(std::move(b));
    if (keepDepth_ == 0 && !kwn) Flush();
  }
  void Flush() {
    if (pending_.empty()) return;
    std::vector<Block> unit = std::move(pending_);
    pending_.clear();
    PlaceUnit(unit);
  }
  virtual void PlaceUnit(std::vector<Block>& unit) = 0;
  std::vector<Block> pending_;
  int keepDepth_ = 0;
};

// ---- the engine ---------------------------------------------------------------

class Engine {
 public:
  // Holds references only: the layout and the context must outlive the engine, and the run changes
  // both.
  Engine(TReportLayout& layout, TReportContext& ctx) : L_(layout), ctx_(ctx) {}

  TPageModel Run();

  // Generates one band instance; false when nothing prints.
  bool GenerateBand(const TReportBand& tmpl, TDataSet* pipe, Strip& out);
  // Walks a layout's pipeline into `sink`.
  void WalkLayout(TReportLayout& layout, Sink& sink);

  TReportLayout& L_;
  TReportContext& ctx_;
  // Run sets an estimate before any page exists; StartPage replaces it with the value for the page
  // it begins.
  TUnits bodyHeight_ = 0;  // of a page, for sub-report columns

 private:
  // Sum and count are both kept up whatever the kind; the kind decides in ItemText which of them
  // is printed.
  struct Calc {
    TCalcKind kind;
    std::string field, reset;
    TDataSet* pipe;
    double sum = 0;
    int count = 0;
  };
  // Lays components out from (x0, y0); returns the bottom of what they took
  // relative to y0.  Sets `skip` when a sub-report asks for its band to go.
  TUnits LayoutItems(std::vector<TReportItem>& items, TDataSet* pipe, TUnits x0, TUnits y0, Strip& out, bool& skip);
  TUnits LayoutText(const TReportItem& item, const std::string& text, TUnits x, TUnits y, Strip& out, int placeholder);
  TUnits LayoutRich(const TReportItem& item, const std::string& text, TUnits x, TUnits y, Strip& out);
  TUnits LayoutSubReport(TReportItem& item, TUnits x, TUnits y, Strip& out, bool& skip);
  std::string ItemText(TReportItem& item, TDataSet* pipe, int& placeholder, Strip& out);
  void CollectCalcs(TReportLayout& layout, std::map<std::string, Calc>& calcs);
  void CollectCalcs(std::vector<TReportItem>& items, TDataSet* pipe, std::map<std::string, Calc>& calcs);

  // Points to maps that are locals of the running WalkLayout calls, so each call must pop its own
  // before it returns. While a sub-report is walked, the totals of its master lie below its own.
  std::vector<std::map<std::string, Calc>*> calcStack_;  // innermost last
};

// ---- text -----------------------------------------------------------------------

std::string SystemValueText(TSystemValue v, const TReportContext& ctx) {
  // Page values come out empty here. ItemText sorts them out beforehand, because they are not
  // known until the pages are counted.
  switch (v) {
    case TSystemValue::PrintDate: return DateToStr(ctx.PrintDateTime);
    case TSystemValue::PrintTime: return FormatDateTime("h:nn AM/PM", ctx.PrintDateTime);
    case TSystemValue::PrintDateTime:
      return DateToStr(ctx.PrintDateTime) + " " + FormatDateTime("h:nn AM/PM", ctx.PrintDateTime);
    default: return "";
  }
}

bool IsPageValue(TSystemValue v) {
  return v == TSystemValue::PageNumber || v == TSystemValue::PageCount || v == TSystemValue::PageNoDesc ||
         v == TSystemValue::PageSetDesc;
}

// No dataset, no field name and a closed dataset all give null, so callers have one case to test.
TField* FieldOf(TDataSet* pipe, const std::string& name) {
  if (pipe == nullptr || name.empty() || !pipe->Active()) return nullptr;
  return pipe->FindField(name);
}

std::string Engine::ItemText(TReportItem& item, TDataSet* pipe, int& placeholder, Strip& out) {
  placeholder = -1;
  // A component's own pipeline goes before that of its band.
  TDataSet* p = item.Pipeline != nullptr ? item.Pipeline : pipe;
  switch (item.Kind) {
    case TReportItemKind::Label:
    case TReportItemKind::Hyperlink: return item.Caption;
    case TReportItemKind::DBText:
      return (p != nullptr && p->Active() && !p->IsEmpty()) ? FormatFieldText(FieldOf(p, item.DataField), item.DisplayFormat)
                                                            : "";
    case TReportItemKind::Memo:
    case TReportItemKind::RichText:
      if (item.DataField.empty()) return item.Caption;
      return (p != nullptr && p->Active() && !p->IsEmpty()) ? FormatFieldText(FieldOf(p, item.DataField), "") : "";
    case TReportItemKind::DBCalc: {
      // Searches from the innermost layout outwards, so a component in a sub-report can show a
      // total of its master, and an equal name further in hides the outer one.
      for (auto it = calcStack_.rbegin(); it != calcStack_.rend(); ++it) {
        auto f = (*it)->find(item.Name);
        if (f == (*it)->end()) continue;
        const Calc& c = f->second;
        const double v = c.kind == TCalcKind::Count ? c.count : c.sum;
        if (!item.DisplayFormat.empty()) return FormatFloat(item.DisplayFormat, v);
        return FloatToStr(v);
      }
      return "";
    }
    case TReportItemKind::SystemVar:
      if (IsPageValue(item.SystemValue)) {
        // The left edge is not known yet and is filled in by LayoutText. The entry must go into
        // the same strip that will receive the text item, as the index refers to it.
        out.placeholders.push_back({item.SystemValue, 0, item.Width, item.Alignment});
        placeholder = static_cast<int>(out.placeholders.size() - 1);
        return "Page 8 of 8";  // stands in until the pages are counted
      }
      return SystemValueText(item.SystemValue, ctx_);
    default: return "";
  }
}

TUnits Engine::LayoutText(const TReportItem& item, const std::string& text, TUnits x, TUnits y, Strip& out,
                          int placeholder) {
  // Returns the height the component takes up, which can be more than its template height;
  // LayoutItems uses it to push down what follows.
  const TUnits lh = LineHeightUnits(item.Font);
  if (item.Angle == 90) {
    // Turned: the text reads upwards from the box's bottom-left corner.
    const TUnits w = TextWidthUnits(item.Font, text);
    const TUnits h = item.AutoSize ? w : item.Height;
    TPageItem t;
    t.Kind = TPageItemKind::Text;
    t.Text = text;
    t.Font = item.Font;
    t.Angle = 90;
    // The box is as wide as a line is high and as tall as the text is long, and it ends at the
    // bottom of the component. With y 0, height 1000 and a text 600 long it runs from 400 to 1000.
    t.Box = TRect{x, y + h - w, x + lh, y + h};
    out.items.push_back({t});
    return std::max(h, item.Height);
  }
  std::vector<std::string> lines;
  const bool wraps = item.WordWrap || item.Kind == TReportItemKind::Memo;
  if (wraps) {
    lines = WrapText(item.Font, text, item.Width);
    // A fixed box shows the lines that fit (at least one); growing ones show all.
    const bool grows = item.AutoSize || item.Kind == TReportItemKind::Memo;
    if (!grows) {
      // Whole lines only: a height of 1000 with lines of 300 shows 3 of them, and a height of 200
      // still shows 1. The inner maximum guards against dividing by a line height of zero.
      const size_t fit = static_cast<size_t>(std::max<TUnits>(1, item.Height / std::max<TUnits>(1, lh)));
      if (lines.size() > fit) lines.resize(fit);
    }
  } else {
    lines.push_back(text);
  }
  TUnits ty = y;
  for (const std::string& line : lines) {
    const TUnits w = TextWidthUnits(item.Font, line);
    TUnits tx = x;
    if (item.Alignment == TTextAlignment::Center) tx = x + (item.Width - w) / 2;
    if (item.Alignment == TTextAlignment::Right) tx = x + item.Width - w;
    TPageItem t;
    t.Kind = TPageItemKind::Text;
    t.Text = line;
    t.Font = item.Font;
    t.Box = Bounds(tx, ty, w, lh);
    StripItem s{t};
    if (placeholder >= 0) {
      out.placeholders[static_cast<size_t>(placeholder)].boxLeft = x;
      s.placeholder = placeholder;
    }
    // A blank line makes no item but still moves ty on, so empty lines within a memo keep their
    // space.
    if (!line.empty() || placeholder >= 0) out.items.push_back(s);
    // A link is an item of its own with the box of the line it belongs to, so a wrapped link gets
    // one area per line.
    if (item.Kind == TReportItemKind::Hyperlink && !item.Url.empty()) {
      TPageItem l;
      l.Kind = TPageItemKind::Link;
      l.Text = item.Url;
      l.Box = t.Box;
      out.items.push_back({l});
    }
    ty += lh;
  }
  const TUnits used = ty - y;
  // Wrapped text that may grow takes the height of its lines but never less than the template's.
  // Otherwise the template height counts, with room for at least one line if the component sizes
  // itself.
  return wraps && (item.AutoSize || item.Kind == TReportItemKind::Memo) ? std::max(used, item.Height)
                                                                        : std::max(item.Height, item.AutoSize ? lh : 0);
}

TUnits Engine::LayoutRich(const TReportItem& item, const std::string& text, TUnits x, TUnits y, Strip& out) {
  const std::vector<TRichLine> lines = LayoutRichText(ParseRichText(text), item.Font, item.Width);
  TUnits ty = y;
  for (const TRichLine& line : lines) {
    for (const TRichPiece& p : line.Pieces) {
      if (p.Text.empty()) continue;
      TPageItem t;
      t.Kind = TPageItemKind::Text;
      t.Text = p.Text;
      t.Font = p.Font;
      // Pieces in fonts of different size stand on one baseline. With the baseline 150 below the
      // line's top, a piece whose ascent is 100 starts 50 down.
      const TUnits top = ty + p.Baseline - AscentUnits(p.Font);
      t.Box = Bounds(x + p.X, top, TextWidthUnits(p.Font, p.Text), LineHeightUnits(p.Font));
      out.items.push_back({t});
    }
    ty += line.Height;
  }
  return std::max(ty - y, item.Height);
}

// ---- components -------------------------------------------------------------

TUnits Engine::LayoutItems(std::vector<TReportItem>& items, TDataSet* pipe, TUnits x0, TUnits y0, Strip& out,
                           bool& skip) {
  // Keeps where components end in the template and where they really ended. If A ends at 200 in
  // the template but grew to 500, a B at 250 that shifts with A lands at 500 + 50 = 550. A must
  // stand before B in the list, otherwise B stays at its template place.
  std::map<std::string, std::pair<TUnits, TUnits>> placed;  // name -> template bottom, actual bottom
  std::vector<size_t> stretching;                            // shapes that take the final height
  TUnits bottom = 0;
  for (TReportItem& item : items) {
    // Runs before position, visibility and content are read, so the handler can change any of them
    // for this instance.
    if (item.OnPrint) item.OnPrint(item, ctx_);
    TUnits top = item.Top;
    if (!item.ShiftRelativeTo.empty()) {
      auto it = placed.find(item.ShiftRelativeTo);
      if (it != placed.end()) top = it->second.second + std::max<TUnits>(0, item.Top - it->second.first);
    }
    if (!item.Visible) {
      // A hidden component counts as having no height, so those that shift with it close up.
      // Hidden at 100 with height 200, it lets a follower at 350 move to 100 + 50 = 150.
      placed[item.Name] = {item.Top + item.Height, top};
      continue;
    }
    const TUnits x = x0 + item.Left, y = y0 + top;
    TUnits h = item.Height;
    switch (item.Kind) {
      case TReportItemKind::Label: case TReportItemKind::DBText: case TReportItemKind::DBCalc:
      case TReportItemKind::Memo: case TReportItemKind::SystemVar: case TReportItemKind::Hyperlink: {
        int ph = -1;
        std::string text = ItemText(item, pipe, ph, out);
        if (item.OnGetText) item.OnGetText(item, text, ctx_);
        h = LayoutText(item, text, x, y, out, ph);
        break;
      }
      case TReportItemKind::RichText: {
        int ph = -1;
        std::string text = ItemText(item, pipe, ph, out);
        if (item.OnGetText) item.OnGetText(item, text, ctx_);
        h = LayoutRich(item, text, x, y, out);
        break;
      }
      case TReportItemKind::Image: case TReportItemKind::DBImage: {
        TPicture pic;
        bool ok = false;
        if (item.Kind == TReportItemKind::Image) {
          pic = item.Picture;
          ok = !pic.Empty();
        } else {
          TDataSet* p = item.Pipeline != nullptr ? item.Pipeline : pipe;
          TField* f = p != nullptr && !p->IsEmpty() ? FieldOf(p, item.DataField) : nullptr;
          ok = f != nullptr && !f->IsNull() && ReadPrintablePicture(f->AsBytes(), pic);
        }
        // A missing, null or unreadable picture draws nothing, yet the component keeps its height
        // so that the rest of the band does not move.
        if (ok) {
          TPageItem im;
          im.Kind = TPageItemKind::Image;
          im.Box = PictureBox(Bounds(x, y, item.Width, item.Height), pic.Width(), pic.Height(), item.Stretch,
                              item.KeepProportions, item.Center);
          // The size is read above, before the picture is moved away. The picture is shared, so
          // copying the item from strip to strip and on to the page does not copy the image.
          im.Picture = std::make_shared<const TPicture>(std::move(pic));
          out.items.push_back({im});
        }
        break;
      }
      case TReportItemKind::Shape: {
        TPageItem s;
        s.Kind = item.Shape == TShapeKind::RoundRect ? TPageItemKind::RoundRect : TPageItemKind::Rectangle;
        s.Box = Bounds(x, y, item.Width, item.Height);
        s.Pen = item.Pen;
        if (s.Pen.Style == TPenStyle::psClear) s.Pen.Width = 0;
        s.Brush = item.Brush;
        s.Radius = item.Radius;
        // Remembers the index the shape is about to get. A pointer would not do, because the
        // vector may move its items as it grows.
        if (item.StretchWithParent) stretching.push_back(out.items.size());
        out.items.push_back({s, item.StretchWithParent});
        break;
      }
      case TReportItemKind::Line: {
        TPageItem l;
        l.Kind = TPageItemKind::Line;
        l.Box = item.Vertical ? TRect{x, y, x, y + item.Height} : TRect{x, y, x + item.Width, y};
        l.Pen = item.Pen;
        out.items.push_back({l});
        break;
      }
      case TReportItemKind::CheckBox: {
        bool checked = item.Checked;
        if (!item.DataField.empty()) {
          TDataSet* p = item.Pipeline != nullptr ? item.Pipeline : pipe;
          TField* f = p != nullptr && !p->IsEmpty() ? FieldOf(p, item.DataField) : nullptr;
          const std::string v = f != nullptr && !f->IsNull() ? Trim(f->AsString()) : "";
          // A data field decides alone and the Checked property is then ignored; a null value or a
          // missing field leaves the box empty.
          checked = SameText(v, "Yes") || SameText(v, "True") || SameText(v, "T") || v == "1";
        }
        TPageItem c;
        c.Kind = TPageItemKind::CheckBox;
        c.Box = Bounds(x, y, item.Width, item.Height);
        c.Checked = checked;
        out.items.push_back({c});
        break;
      }
      case TReportItemKind::Region: {
        Strip region;
        // The children are laid out at the region's final place in the parent strip, hence the
        // append without an offset below. The height returned is relative to y.
        const TUnits content = LayoutItems(item.Children, pipe, x, y, region, skip);
        h = item.Grows ? std::max(item.Height, content) : item.Height;
        // The region's growing shapes take its height.
        for (StripItem& si : region.items) {
          // Only shapes that reached the bottom of the content follow the region. With content of
          // 800 in a region 1000 high they go from 800 to 1000; in a fixed region lower than its
          // content they are shortened to fit.
          if (si.splittable && si.item.Box.Bottom == y + content) si.item.Box.Bottom = y + h;
        }
        Append(out, region, 0, 0);
        if (item.KeepTogether) out.keep.push_back({y, y + h});
        break;
      }
      case TReportItemKind::SubReport: h = LayoutSubReport(item, x, y, out, skip); break;
      case TReportItemKind::Custom:
        if (item.Paint) {
          TPage tmp;
          // The handler draws on a scratch page through a canvas whose origin is the component's
          // corner; the items recorded there then move into the strip.
          TPageCanvas canvas(tmp, TPoint{x, y});
          // The handler gets its area in pixels at 96 to the inch, so a component two inches wide
          // is 192 across.
          const TRect px{0, 0, static_cast<int>(item.Width * 96 / kUnitsPerInch),
                         static_cast<int>(item.Height * 96 / kUnitsPerInch)};
          item.Paint(item, canvas, px);
          for (TPageItem& i : tmp.Items) out.items.push_back({std::move(i)});
        }
        break;
    }
    // A sub-report without detail calls off the whole band, so the layout stops here. What is
    // already in the strip does not matter, as GenerateBand throws it away.
    if (skip) return 0;
    placed[item.Name] = {item.Top + item.Height, top + h};
    bottom = std::max(bottom, top + h);
  }
  // Growing shapes of this level reach the final bottom (the caller's band
  // height may be larger still; GenerateBand stretches them again).
  for (size_t i : stretching) out.items[i].item.Box.Bottom = std::max(out.items[i].item.Box.Bottom, y0 + bottom);
  return bottom;
}

// A sub-report's blocks stacked into one strip, with columns filled down
// to a page's body height and then across.
class StripSink : public Sink {
 public:
  StripSink(const TReportLayout& layout, TUnits width, TUnits limit) : layout_(layout), width_(width), limit_(limit) {}
  void Add(Block b) override { Queue(std::move(b)); }
  // Taken from the longest column, because the last one may end higher up. Hands the strip over,
  // so it is called once, after the walk.
  Strip Finish() {
    Flush();
    strip_.height = std::max(y_, setBottom_);
    return std::move(strip_);
  }

 private:
  void PlaceUnit(std::vector<Block>& unit) override {
    const TUnits top = Y();
    TUnits total = 0;
    for (const Block& b : unit) total += b.strip.height;
    const int cols = std::clamp(layout_.Columns, 1, 5);
    // A unit that does not fit moves on whole. With a limit of 9000 and a column filled to 8000, a
    // unit of 1500 goes to the next one. At the top of a column it is placed whatever its height,
    // since another column would not give it more room.
    if (cols > 1 && y_ - setTop_ + total > limit_ && y_ > setTop_) NextColumn(cols);
    const TUnits unitTop = y_;
    for (const Block& b : unit) {
      if (b.fullWidth || cols == 1) {
        // A full-width block ends the columns and starts below the longest of them.
        if (cols > 1 && col_ != 0) EndColumnSet();
        Append(strip_, b.strip, 0, y_);
      } else {
        Append(strip_, b.strip, ColumnX(), y_);
      }
      y_ += b.strip.height;
      setBottom_ = std::max(setBottom_, y_);
    }
    // The page sink sees just the finished strip and not its blocks, so what belongs together is
    // noted as a span for FindBreak to respect.
    if (unit.size() > 1 || keepDepth_ > 0) strip_.keep.push_back({unitTop, y_});
    (void)top;
  }
  TUnits Y() const { return y_; }
  TUnits ColumnX() const {
    // Listed positions go first, then the column width, then an even split: a width of 6000 in 3
    // columns puts the second one at 2000.
    if (static_cast<size_t>(col_) < layout_.ColumnPositions.size()) return layout_.ColumnPositions[static_cast<size_t>(col_)];
    const TUnits w = layout_.ColumnWidth > 0 ? layout_.ColumnWidth : width_ / std::max(1, layout_.Columns);
    return col_ * w;
  }
  void NextColumn(int cols) {
    if (col_ + 1 < cols) {
      ++col_;
      y_ = setTop_;
    } else {
      EndColumnSet();
    }
  }
  void EndColumnSet() {
    col_ = 0;
    // The next set of columns starts at the bottom of the longest column so far, not where the
    // last one stopped.
    y_ = setTop_ = setBottom_;
  }
  const TReportLayout& layout_;
  TUnits width_, limit_;
  Strip strip_;
  TUnits y_ = 0, setTop_ = 0, setBottom_ = 0;
  int col_ = 0;
};

// Opens a closed dataset and leaves an open one where it is. Nothing here closes it, so WalkLayout
// must go to the first record itself.
void OpenPipeline(TDataSet* pipe) {
  if (pipe != nullptr && !pipe->Active()) pipe->Open();
}

TUnits Engine::LayoutSubReport(TReportItem& item, TUnits x, TUnits y, Strip& out, bool& skip) {
  if (!item.SubReport) return item.Height;
  TReportLayout& child = *item.SubReport;
  OpenPipeline(child.Pipeline);
  const bool empty = child.Pipeline != nullptr && child.Pipeline->IsEmpty();
  // Tells the master's band to drop out; LayoutItems and GenerateBand pass this on.
  if (empty && item.SkipMasterWithoutDetail) {
    skip = true;
    return 0;
  }
  // The walk of the child overwrites the context's pipeline and group values. Handlers of the
  // master band that run afterwards must find their own again.
  TDataSet* const savedPipe = ctx_.Pipeline;
  const std::vector<std::string> savedGroups = ctx_.GroupValues;
  StripSink sink(child, item.Width, bodyHeight_);
  WalkLayout(child, sink);
  ctx_.Pipeline = savedPipe;
  ctx_.GroupValues = savedGroups;
  Strip s = sink.Finish();
  // A sub-report that may not grow takes up its template height, although all of its strip is
  // still appended.
  const TUnits h = item.Grows ? std::max(item.Height, s.height) : item.Height;
  Append(out, s, x, y);
  if (item.KeepTogether) out.keep.push_back({y, y + h});
  return h;
}

bool Engine::GenerateBand(const TReportBand& tmpl, TDataSet* pipe, Strip& out) {
  if (!tmpl.Present()) return false;
  // Handlers change the copy, so a component hidden or recoloured for one record is back to normal
  // for the next.
  TReportBand band = tmpl;  // this instance's own copy
  ctx_.Pipeline = pipe;
  if (band.BeforeGenerate) band.BeforeGenerate(band, ctx_);
  if (band.BeforePrint) band.BeforePrint(band, ctx_);
  // Tested after the handlers, so that they can show or hide the band.
  if (!band.Visible) return false;
  bool skip = false;
  Strip strip;
  const TUnits content = LayoutItems(band.Items, pipe, 0, 0, strip, skip);
  // On every return of false the caller's strip is untouched. StartPage relies on this: a header
  // that does not print leaves a height of 0.
  if (skip) return false;
  out = std::move(strip);
  out.height = band.Grows ? std::max(band.Height, content) : band.Height;
  // The band's own growing shapes reach its bottom.
  for (StripItem& s : out.items) {
    // With content of 800 in a band of 1000, a shape that ends at 800 is drawn down to 1000. One
    // that ends higher, such as a shape in a small region, keeps its size.
    if (s.splittable && s.item.Box.Bottom >= content && s.item.Box.Top < out.height) {
      s.item.Box.Bottom = std::max(s.item.Box.Bottom, out.height);
    }
  }
  if (band.AfterPrint) band.AfterPrint(band, ctx_);
  return true;
}

// ---- walking a pipeline -----------------------------------------------------------

void Engine::CollectCalcs(std::vector<TReportItem>& items, TDataSet* pipe, std::map<std::string, Calc>& calcs) {
  for (TReportItem& i : items) {
    if (i.Kind == TReportItemKind::DBCalc) {
      // Totals are keyed by component name, so two components with the same name share the entry
      // of the later one.
      calcs[i.Name] = Calc{i.Calc, i.DataField, i.ResetGroup, i.Pipeline != nullptr ? i.Pipeline : pipe};
    }
    // Goes into regions but not into sub-reports, which collect their own totals when they are
    // walked.
    CollectCalcs(i.Children, pipe, calcs);
  }
}

void Engine::CollectCalcs(TReportLayout& layout, std::map<std::string, Calc>& calcs) {
  for (TReportBand* b : {&layout.Title, &layout.PageHeader, &layout.PageFooter, &layout.Detail, &layout.Summary}) {
    CollectCalcs(b->Items, layout.Pipeline, calcs);
  }
  for (TReportGroup& g : layout.Groups) {
    CollectCalcs(g.Header.Items, layout.Pipeline, calcs);
    CollectCalcs(g.Footer.Items, layout.Pipeline, calcs);
  }
}

void Engine::WalkLayout(TReportLayout& layout, Sink& sink) {
  std::map<std::string, Calc> calcs;
  CollectCalcs(layout, calcs);
  // Stacked before the title is made, so its components find their totals, still at zero.
  calcStack_.push_back(&calcs);
  TDataSet* pipe = layout.Pipeline;
  OpenPipeline(pipe);

  auto add = [&](const TReportBand& band, Block b) {
    // The band is generated before it is placed. Its handlers therefore see the number of the page
    // being filled, even if the band then moves to the next one.
    if (GenerateBand(band, pipe, b.strip)) sink.Add(std::move(b));
  };
  {
    Block title;
    title.fullWidth = true;
    title.body = false;
    add(layout.Title, std::move(title));
  }

  // Groups beyond the eighth are ignored.
  const size_t groups = std::min<size_t>(layout.Groups.size(), 8);
  auto openGroup = [&](size_t g) {
    TReportGroup& grp = layout.Groups[g];
    for (auto& [name, c] : calcs) {
      // Totals are reset when a group opens and not when it closes, so the footer can still print
      // them.
      if (c.reset == grp.Name) c.sum = 0, c.count = 0;
    }
    if (grp.KeepTogether) sink.BeginKeep();
    Block b;
    b.keepWithNext = true;
    b.newPage = grp.NewPage || grp.ResetPageNumbers;
    b.newPageSet = grp.ResetPageNumbers;
    b.opensGroup = static_cast<int>(g);
    GenerateBand(grp.Header, pipe, b.strip);  // an empty block still carries the group's page rules
    sink.Add(std::move(b));
  };
  auto closeGroup = [&](size_t g) {
    TReportGroup& grp = layout.Groups[g];
    Block b;
    b.closesGroup = static_cast<int>(g);
    // The result is not needed: a block without a footer goes to the sink all the same, to tell it
    // that the group is closed.
    GenerateBand(grp.Footer, pipe, b.strip);
    sink.Add(std::move(b));
    // Ended after the footer is added, so the footer stays with its group.
    if (grp.KeepTogether) sink.EndKeep();
  };

  const bool empty = pipe != nullptr && pipe->IsEmpty();
  if (empty) {
    if (!layout.NoDataText.empty()) {
      Block b;
      TReportItem t = MakeLabel("NoData", 0, 0, 0, 0, layout.NoDataText);
      t.Font = layout.Detail.Items.empty() ? t.Font : layout.Detail.Items.front().Font;
      int ph = -1;
      LayoutText(t, t.Caption, 0, 0, b.strip, ph);
      // The label has no height of its own, so the block gets that of one line.
      b.strip.height = LineHeightUnits(t.Font);
      sink.Add(std::move(b));
    }
  } else {
    // The dataset may stand anywhere: a sub-report is walked again for each master record, and a
    // second pass walks everything again.
    if (pipe != nullptr) pipe->First();
    std::vector<std::string> prev;
    bool first = true;
    while (pipe == nullptr || !pipe->Eof()) {
      std::vector<std::string> vals;
      for (size_t g = 0; g < groups; ++g) {
        TField* f = FieldOf(pipe, layout.Groups[g].BreakField);
        // A break field that is not found always gives an empty text, so its group opens once and
        // never breaks by itself.
        vals.push_back(f != nullptr ? f->AsString() : "");
      }
      size_t from = groups;
      if (first) {
        from = 0;
      } else {
        for (size_t g = 0; g < groups; ++g) {
          if (vals[g] != prev[g]) {
            // The outermost changed group takes all inner ones with it. If the values go from (A,
            // 1, x) to (A, 2, x), from is 1: groups 2 and 1 close, then 1 and 2 open, although x
            // is the same.
            from = g;
            break;
          }
        }
        // Counts down from the innermost group. The test comes before the decrement takes effect,
        // so the unsigned index can reach 0 without wrapping round.
        for (size_t g = groups; g-- > from;) closeGroup(g);
      }
      // Set after the closing, so that footer handlers still see the values of the group that
      // ends.
      ctx_.GroupValues = vals;
      for (size_t g = from; g < groups; ++g) openGroup(g);
      for (auto& [name, c] : calcs) {
        // Added after the groups are opened and before the detail prints: a detail band shows a
        // running total that includes its own record. A null adds to the count but not to the sum,
        // so 10, null and 5 give 3 and 15.
        ++c.count;
        if (TField* f = FieldOf(c.pipe, c.field); f != nullptr && !f->IsNull()) c.sum += f->AsFloat();
      }
      Block d;
      add(layout.Detail, std::move(d));
      prev = std::move(vals);
      first = false;
      // Without a dataset the detail prints exactly once.
      if (pipe == nullptr) break;
      pipe->Next();
    }
    if (!first) {
      for (size_t g = groups; g-- > 0;) closeGroup(g);
    }
  }
  Block summary;
  summary.fullWidth = true;
  summary.body = false;
  add(layout.Summary, std::move(summary));
  calcStack_.pop_back();
}

// ---- placing on pages ---------------------------------------------------------------

struct PagePlaceholder {
  // Indexes and not pointers, because pages and items are still being added while these are
  // collected.
  size_t page, item;
  Placeholder ph;
};

class PageSink : public Sink {
 public:
  PageSink(Engine& e, TPageModel& model) : e_(e), L_(e.L_), model_(model) {}

  void Add(Block b) override { Queue(std::move(b)); }

  void Finish() {
    Flush();
    // A report that placed nothing still yields one page, with its header and footer.
    if (model_.Pages.empty()) StartPage();
    EndPage();
  }

  std::vector<PagePlaceholder> placeholders;
  // One entry for every page in the model; ResolvePlaceholders numbers the pages from it.
  std::vector<bool> setStarts;

 private:
  TUnits Room() const { return bodyBottom_ - y_; }
  bool AtColumnTop() const { return y_ <= colTop_; }
  int Columns() const { return std::clamp(L_.Columns, 1, 5); }
  TUnits ColumnX() const {
    if (Columns() == 1) return L_.Page.LeftMargin;
    // Listed positions count from the paper's edge, so the left margin is not added to them as it
    // is for computed ones.
    if (static_cast<size_t>(col_) < L_.ColumnPositions.size()) return L_.ColumnPositions[static_cast<size_t>(col_)];
    const TUnits w = L_.ColumnWidth > 0 ? L_.ColumnWidth
                                        : (L_.Page.Width() - L_.Page.LeftMargin - L_.Page.RightMargin) / Columns();
    return L_.Page.LeftMargin + col_ * w;
  }

  void StartPage() {
    TPage page;
    page.Width = L_.Page.Width();
    page.Height = L_.Page.Height();
    model_.Pages.push_back(std::move(page));
    setStarts.push_back(model_.Pages.size() == 1 || pendingSetStart_);
    pendingSetStart_ = false;
    // Numbered before the header is generated, because its handlers read the context.
    NumberPage();
    y_ = L_.Page.TopMargin;
    bodyBottom_ = L_.Page.Height() - L_.Page.BottomMargin - (L_.PageFooter.Visible ? L_.PageFooter.Height : 0);
    e_.bodyHeight_ = bodyBottom_ - y_;
    Strip header;
    if (e_.GenerateBand(L_.PageHeader, L_.Pipeline, header)) Put(header, 0, header.height, L_.Page.LeftMargin, y_);
    y_ += header.height;
    col_ = 0;
    colTop_ = y_;
    body_ = false;
    // The headers of the groups this page continues.
    for (size_t g = 0; g < open_.size(); ++g) {
      // Only groups whose header was already placed on an earlier page are marked open, so a
      // header that itself caused the new page is not printed twice.
      if (!open_[g] || !L_.Groups[g].ReprintHeader) continue;
      Strip h;
      if (e_.GenerateBand(L_.Groups[g].Header, L_.Pipeline, h)) {
        Put(h, 0, h.height, ColumnX(), y_);
        y_ += h.height;
      }
    }
    // The next columns of this page start below the repeated headers too.
    colTop_ = y_;
  }

  // The context's page, page set and number for the page being filled.
  void NumberPage() {
    TReportContext& c = e_.ctx_;
    c.Page = static_cast<int>(model_.Pages.size());
    if (c.Page == 1) {
      c.PageSet = 1;
      c.PageNumber = 1;
    } else if (setStarts.back()) {
      ++c.PageSet;
      c.PageNumber = 1;
    } else {
      ++c.PageNumber;
    }
  }
  void MarkSetStart() {
    // A page that already starts a set is left alone, otherwise the set would be counted twice.
    // This lets a group restart the numbers on a page that has no body yet, without wasting a
    // page.
    if (setStarts.back()) return;
    setStarts.back() = true;
    ++e_.ctx_.PageSet;
    e_.ctx_.PageNumber = 1;
  }

  void EndPage() {
    Strip footer;
    if (e_.GenerateBand(L_.PageFooter, L_.Pipeline, footer)) {
      // The footer stands on the bottom margin: on a page 11000 high with a margin of 500, a
      // footer of 300 starts at 10200.
      Put(footer, 0, footer.height, L_.Page.LeftMargin, L_.Page.Height() - L_.Page.BottomMargin - footer.height);
    }
  }

  void NewPage(bool newSet) {
    // The footer must come first, while the old page is still the last one in the model and the
    // context still holds its number.
    EndPage();
    pendingSetStart_ = newSet;
    StartPage();
  }

  void NextColumn() {
    if (col_ + 1 < Columns()) {
      ++col_;
      y_ = colTop_;
    } else {
      NewPage(false);
    }
  }

  void PlaceUnit(std::vector<Block>& unit) override {
    if (model_.Pages.empty()) StartPage();
    TUnits total = 0;
    for (const Block& b : unit) total += b.strip.height;
    const Block& first = unit.front();
    // A new page is made only if the current one has content; otherwise the first group of a
    // report would leave an empty page before it. On a page without content a number restart is
    // merely marked.
    if (first.newPage && body_) {
      NewPage(first.newPageSet);
    } else if (first.newPageSet && !body_) {
      // A unit that does not fit moves as a whole. If it is taller than a column, PlaceBlock
      // splits it from there.
      MarkSetStart();
    } else if (total > Room() && !AtColumnTop()) {
      NextColumn();
    }
    for (Block& b : unit) {
      // Nested groups that open together arrive in one unit, each with its own page rules. Those
      // of the first block were dealt with above.
      if (&b != &first && b.newPage && body_) {
        NewPage(b.newPageSet);
      } else if (&b != &first && b.newPageSet && !body_) {
        MarkSetStart();
      }
      PlaceBlock(b);
    }
  }

  void PlaceBlock(Block& b) {
    const TUnits h = b.strip.height;
    TUnits off = 0;
    for (;;) {
      const TUnits x = b.fullWidth ? L_.Page.LeftMargin : ColumnX();
      const TUnits rest = h - off;
      // The second half ends the loop when headers leave no room even at the top of a column: the
      // block is then placed regardless, as moving on would go round for ever.
      if (rest <= Room() || (AtColumnTop() && Room() <= 0)) {
        Put(b.strip, off, h, x, y_);
        y_ += rest;
        break;
      }
      if (!AtColumnTop()) {
        NextColumn();
        continue;
      }
      // Reached only at the top of a column with room left, so the cut lies past off and the loop
      // advances. With 9000 free each time, a strip of 20000 without obstacles is cut at 9000 and
      // 18000.
      const TUnits cut = FindBreak(b.strip, off, off + Room());
      Put(b.strip, off, cut, x, y_);
      off = cut;
      NextColumn();
    }
    if (b.body) body_ = true;
    // Later columns must start below a title that runs across the page.
    if (b.fullWidth && col_ == 0) colTop_ = std::max(colTop_, y_);
    // Marked after placing, so a page begun for this header does not repeat it. In the same way a
    // group is closed after its footer is placed, and a footer that moves to a new page still gets
    // the header above it.
    if (b.opensGroup >= 0) {
      if (open_.size() <= static_cast<size_t>(b.opensGroup)) open_.resize(static_cast<size_t>(b.opensGroup) + 1);
      open_[static_cast<size_t>(b.opensGroup)] = true;
    }
    if (b.closesGroup >= 0 && static_cast<size_t>(b.closesGroup) < open_.size()) {
      open_[static_cast<size_t>(b.closesGroup)] = false;
    }
  }

  // The lowest place in (from, limit] where the strip may be cut: no
  // component other than a growing shape across it, outside every span kept
  // together; `limit` itself when there is none.
  static TUnits FindBreak(const Strip& s, TUnits from, TUnits limit) {
    // Only the limit and the tops of items and kept spans are tried. With items at 0 to 300, 300
    // to 700 and 700 to 1100 and a limit of 1000, the last one crosses 1000, so the cut is at 700.
    std::vector<TUnits> candidates{limit};
    for (const StripItem& i : s.items) {
      const TUnits t = ItemTop(i.item);
      if (t > from && t <= limit) candidates.push_back(t);
    }
    for (const auto& [a, b] : s.keep) {
      if (a > from && a <= limit) candidates.push_back(a);
    }
    // Sorted from the bottom up, so the first place that passes fills the page best.
    std::sort(candidates.rbegin(), candidates.rend());
    for (TUnits c : candidates) {
      bool ok = true;
      for (const StripItem& i : s.items) {
        if (i.splittable) continue;
        const TUnits t = ItemTop(i.item), b = ItemBottom(i.item);
        if (t >= from && t < c && b > c) {
          ok = false;
          break;
        }
      }
      for (const auto& [a, b] : s.keep) {
        if (!ok) break;
        // A span longer than the room on offer, or begun in an earlier part, cannot be kept whole
        // and no longer counts.
        if (a < c && b > c && a >= from && b - a <= limit - from) ok = false;
      }
      if (ok) return c;
    }
    // No place is free, so the cut goes through an item. Put does not slice it but prints it whole
    // in the part that holds its top.
    return limit;
  }

  // Copies the part [from, to) of a strip to the page with its top at y.
  void Put(const Strip& s, TUnits from, TUnits to, TUnits x, TUnits y) {
    TPage& page = model_.Pages.back();
    for (const StripItem& i : s.items) {
      TPageItem item = i.item;
      if (i.splittable) {
        // A growing shape is clipped to this part, so its parts on successive pages join up.
        const TUnits t = std::max(item.Box.Top, from), b = std::min(item.Box.Bottom, to);
        if (b <= t) continue;
        item.Box.Top = t;
        item.Box.Bottom = b;
      } else {
        // Other items go by their top alone. One that starts at or below the end of a fixed band
        // is therefore left out.
        const TUnits t = ItemTop(item);
        // Items of zero height at the very end belong to this part.
        if (t < from || t >= to) {
          // A line along the bottom edge of a strip 1000 high has its top at 1000, which no part
          // would include without this exception.
          if (!(t == to && to == s.height && ItemBottom(item) == t)) continue;
        }
      }
      Translate(item, x, y - from);
      page.Items.push_back(std::move(item));
      if (i.placeholder >= 0) {
        Placeholder ph = s.placeholders[static_cast<size_t>(i.placeholder)];
        ph.boxLeft += x;
        // Recorded right after the item is added, when it is the last one on the last page.
        placeholders.push_back({model_.Pages.size() - 1, page.Items.size() - 1, ph});
      }
    }
  }

  Engine& e_;
  TReportLayout& L_;
  TPageModel& model_;
  // The next free place, the top of the current columns, and the end of the body above the footer,
  // all measured from the top of the paper.
  TUnits y_ = 0, colTop_ = 0, bodyBottom_ = 0;
  int col_ = 0;
  // Whether body content stands on the current page; headers and title do not count.
  bool body_ = false;
  bool pendingSetStart_ = false;
  std::vector<bool> open_;
};

void ResolvePlaceholders(TPageModel& model, const std::vector<PagePlaceholder>& phs, const std::vector<bool>& starts) {
  const int count = static_cast<int>(model.Pages.size());
  // With five pages and sets starting at pages 1 and 4, the numbers are 1, 2, 3, 1, 2 and the sets
  // hold 3 and 2 pages. Page 4 then reads "Page 1 of 2" within its set and "Page 4 of 5" overall.
  std::vector<int> setOf(static_cast<size_t>(count)), setCount;
  int set = 0, number = 0;
  for (int p = 0; p < count; ++p) {
    if (p == 0 || starts[static_cast<size_t>(p)]) {
      ++set;
      number = 0;
      setCount.push_back(0);
    }
    ++number;
    ++setCount.back();
    model.Pages[static_cast<size_t>(p)].Number = number;
    model.Pages[static_cast<size_t>(p)].PageSet = set;
    setOf[static_cast<size_t>(p)] = set;
  }
  for (const PagePlaceholder& ph : phs) {
    TPage& page = model.Pages[ph.page];
    TPageItem& item = page.Items[ph.item];
    std::string text;
    switch (ph.ph.value) {
      case TSystemValue::PageNumber: text = std::to_string(page.Number); break;
      case TSystemValue::PageCount: text = std::to_string(count); break;
      case TSystemValue::PageNoDesc: text = Format("Page %d of %d", static_cast<int>(ph.page) + 1, count); break;
      case TSystemValue::PageSetDesc:
        // Sets are numbered from 1, their counts are stored from 0.
        text = Format("Page %d of %d", page.Number, setCount[static_cast<size_t>(setOf[ph.page] - 1)]);
        break;
      default: break;
    }
    item.Text = text;
    const TUnits w = TextWidthUnits(item.Font, text);
    TUnits x = ph.ph.boxLeft;
    if (ph.ph.alignment == TTextAlignment::Center) x += (ph.ph.boxWidth - w) / 2;
    if (ph.ph.alignment == TTextAlignment::Right) x += ph.ph.boxWidth - w;
    item.Box = Bounds(x, item.Box.Top, w, item.Box.Height());
  }
}

TPageModel Engine::Run() {
  TPageModel model;
  model.DocumentName = L_.DocumentName;
  model.PaperBin = L_.Page.PaperBin;
  PageSink sink(*this, model);
  // What a page's body holds, for sub-report columns laid out before the
  // first page exists.
  bodyHeight_ = L_.Page.Height() - L_.Page.TopMargin - L_.Page.BottomMargin -
                (L_.PageHeader.Visible ? L_.PageHeader.Height : 0) - (L_.PageFooter.Visible ? L_.PageFooter.Height : 0);
  WalkLayout(L_, sink);
  sink.Finish();
  // Must follow Finish: the total is known only when the last page is closed.
  ResolvePlaceholders(model, sink.placeholders, sink.setStarts);
  return model;
}

}  // namespace

TPageModel RunReport(const TReportLayout& layout, const TReportRunOptions& options) {
  // Page totals printed by system components need just one pass. The second is for handlers that
  // read the context's page count, which is 0 in the first pass and the first pass's result in the
  // second.
  const int passes = layout.TwoPass ? 2 : 1;
  TPageModel model;
  int pageCount = 0;
  for (int pass = 1; pass <= passes; ++pass) {
    TReportLayout run = layout;  // what this run changes is gone for the next
    TReportContext ctx;
    ctx.Pass = pass;
    ctx.TwoPass = layout.TwoPass;
    ctx.PageCount = pageCount;
    ctx.PrintDateTime = options.PrintDateTime != 0 ? options.PrintDateTime : Now();
    // Points to the copy made for this pass, so it must not be kept beyond it.
    ctx.Layout = &run;
    if (run.BeforePrint) run.BeforePrint(run, ctx);
    Engine engine(run, ctx);
    model = engine.Run();
    pageCount = static_cast<int>(model.Pages.size());
    if (run.AfterPrint) run.AfterPrint(run, ctx);
  }
  return model;
}

}  // namespace ks
