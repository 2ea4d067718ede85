/*
 * Lays a grid view out as a page model and hands it to the report preview. BuildPages works out
 * the column widths and positions once, then walks the view's rows with one running height, y.
 * Before each row it checks the room left, and where there is too little it starts a new page,
 * whose header sets y again. The page footers come last, because they need the page count. The
 * link does not own its view: a free notification clears the pointer when the view goes away.
 */
#include "platform/grid/gridprint.h"

#include <algorithm>

#include "platform/report/preview.h"
#include "platform/report/units.h"
#include "platform/ui/ui.h"

namespace ks {

namespace {

constexpr TUnits kPad = Inches(0.03);

// The text cut to fit `width` (whole characters).
std::string Fit(const TFont& font, const std::string& text, TUnits width) {
  std::string t = text;
  while (!t.empty() && TextWidthUnits(font, t) > width) t.pop_back();
  return t;
}

// The box shrinks to the measured text, so text starts at the left of its cell whatever the
// column's alignment. A cell narrower than two pads gets width 0 and so an empty text, not a
// negative width.
TPageItem TextItem(const TFont& font, TUnits left, TUnits top, TUnits width, TUnits height, const std::string& text) {
  TPageItem item;
  item.Kind = TPageItemKind::Text;
  item.Font = font;
  item.Text = Fit(font, text, std::max<TUnits>(0, width - 2 * kPad));
  const TUnits w = TextWidthUnits(font, item.Text);
  item.Box = TRect{left + kPad, top, left + kPad + w, top + std::min(height, LineHeightUnits(font))};
  return item;
}

TPageItem Frame(TUnits left, TUnits top, TUnits width, TUnits height, TColor fill) {
  TPageItem item;
  item.Kind = TPageItemKind::Rectangle;
  item.Box = TRect{left, top, left + width, top + height};
  item.Pen.Color = clGray;
  item.Pen.Width = Inches(0.005);
  item.Brush.Color = fill;
  return item;
}

// A check-box cell as the screen shows it: a box in the middle of the cell
// and, checked, a tick drawn with the grid's own check mark.
void AddCheckBox(TPage& page, TUnits left, TUnits top, TUnits width, TUnits height, bool checked) {
  // Rows are one text line plus 0.04 inch high, so the box is never taller than the line, nor
  // larger than 0.12 inch.
  const TUnits side = std::min<TUnits>(height - Inches(0.04), Inches(0.12));
  const TUnits bx = left + (width - side) / 2, by = top + (height - side) / 2;
  page.Items.push_back(Frame(bx, by, side, side, clWhite));
  if (!checked) return;
  // The points are joined in pairs, so three points give two lines. Testing i + 1 rather than
  // size() - 1 keeps an empty list from wrapping round. For a line, Box holds the two end points,
  // not a sorted rectangle.
  const std::vector<TPoint> tick = TGridView::CheckMarkPoints(TRect{bx, by, bx + side, by + side});
  for (size_t i = 0; i + 1 < tick.size(); ++i) {
    TPageItem line;
    line.Kind = TPageItemKind::Line;
    line.Box = TRect{tick[i].X, tick[i].Y, tick[i + 1].X, tick[i + 1].Y};
    line.Pen.Color = clBlack;
    line.Pen.Width = Inches(0.012);
    page.Items.push_back(line);
  }
}

}  // namespace

// Takes the link off the view's notification list, so that a view that outlives it does not notify
// a destroyed object.
TGridPrintLink::~TGridPrintLink() { SetView(nullptr); }

TReportPageSetup TGridPrintLink::LandscapeLetter() {
  TReportPageSetup p;
  p.Landscape = true;
  p.LeftMargin = p.RightMargin = p.TopMargin = p.BottomMargin = Inches(0.5);
  return p;
}

void TGridPrintLink::SetView(TGridView* view) {
  if (view_ != nullptr) view_->RemoveFreeNotification(this);
  view_ = view;
  if (view != nullptr) view->FreeNotification(this);
}

void TGridPrintLink::Notification(TComponent* component, TOperation operation) {
  TComponent::Notification(component, operation);
  if (operation == opRemove && component == view_) view_ = nullptr;
}

TPageModel TGridPrintLink::BuildPages(TDateTime printed) const {
  TPageModel model;
  model.DocumentName = Caption.empty() ? ReportTitle : Caption;
  // Without a view the model has a name but no pages; a view without rows still gets one page with
  // its headers.
  if (view_ == nullptr) return model;
  const TGridView& v = *view_;
  const std::vector<TGridColumn*> cols = v.VisibleColumns();
  const TUnits pageW = Page.Width(), pageH = Page.Height();
  const TUnits left = Page.LeftMargin, right = pageW - Page.RightMargin;
  const TUnits top = Page.TopMargin, bottom = pageH - Page.BottomMargin;
  // Column widths: screen pixels at 96 per inch, scaled down to the width.
  TUnits total = 0;
  std::vector<TUnits> widths;
  for (TGridColumn* c : cols) {
    widths.push_back(Inches(c->Width() / 96.0));
    total += widths.back();
  }
  const TUnits printable = right - left;
  // For example, columns of 480 and 960 pixels are 5 and 10 inches; on 10 printable inches they
  // become about 3.33 and 6.67. The product is taken in 64 bits against overflow. Each division
  // rounds down, so total is summed again and group rows end flush with the last column.
  if (total > printable && total > 0) {
    TUnits sum = 0;
    for (TUnits& w : widths) {
      w = static_cast<TUnits>(static_cast<int64_t>(w) * printable / total);
      sum += w;
    }
    total = sum;
  }
  std::vector<TUnits> xs;
  TUnits x = left;
  for (TUnits w : widths) {
    xs.push_back(x);
    x += w;
  }
  TFont titleFont = Font;
  titleFont.Size = Font.Size + 4;
  titleFont.Style = fsBold;
  TFont headFont = Font;
  headFont.Style = fsBold;
  const TUnits rowH = LineHeightUnits(Font) + Inches(0.04);
  const TUnits footerTop = bottom - LineHeightUnits(Font);

  // The reference is good only until the next page is added, so the caller must take the new one
  // each time.
  auto newPage = [&]() -> TPage& {
    model.Pages.emplace_back();
    TPage& p = model.Pages.back();
    p.Width = pageW;
    p.Height = pageH;
    p.Number = static_cast<int>(model.Pages.size());
    return p;
  };
  TUnits y = 0;
  auto header = [&](TPage& p) {
    y = top;
    if (!ReportTitle.empty()) {
      p.Items.push_back(TextItem(titleFont, left, y, printable, LineHeightUnits(titleFont), ReportTitle));
      y += LineHeightUnits(titleFont) + Inches(0.08);
    }
    if (v.BandCount() > 0) {
      int last = -1;
      TUnits start = 0, end = 0;
      // Draws one caption over a finished run of neighbouring columns of the same band: bands 0,
      // 0, 1 give one frame over two columns and one over the third. It must run before start
      // moves on, and once more after the loop for the last run.
      auto close = [&](int b) {
        if (b < 0) return;
        p.Items.push_back(Frame(start, y, end - start, rowH, clBtnFace));
        p.Items.push_back(TextItem(headFont, start, y, end - start, rowH, v.Bands(b)->Caption));
      };
      for (size_t i = 0; i < cols.size(); ++i) {
        int b = cols[i]->BandIndex();
        if (b < 0 || b >= v.BandCount()) b = 0;
        if (b != last) {
          close(last);
          last = b;
          start = xs[i];
        }
        end = xs[i] + widths[i];
      }
      close(last);
      y += rowH;
    }
    for (size_t i = 0; i < cols.size(); ++i) {
      p.Items.push_back(Frame(xs[i], y, widths[i], rowH, clBtnFace));
      p.Items.push_back(TextItem(headFont, xs[i], y, widths[i], rowH, cols[i]->Caption));
    }
    y += rowH;
  };
  TPage* page = &newPage();
  header(*page);
  // The check is made once per row, so a row too high even for a fresh page is still placed there
  // and cannot loop.
  auto room = [&](TUnits h) {
    if (y + h <= footerTop - Inches(0.05)) return;
    page = &newPage();
    header(*page);
  };
  for (int i = 0; i < v.RowCount(); ++i) {
    const TGridRow& row = v.Row(i);
    room(rowH);
    if (row.kind == TGridRow::Group) {
      // Only the left edge moves in: a level 2 row starts 0.3 inch further right and is 0.3 inch
      // narrower, so the right edges stay in line.
      const TUnits indent = Inches(0.15) * row.level;
      page->Items.push_back(Frame(left + indent, y, total - indent, rowH, clBtnFace));
      page->Items.push_back(TextItem(headFont, left + indent, y, total - indent, rowH, v.GroupRowText(row.group)));
    } else {
      for (size_t c = 0; c < cols.size(); ++c) {
        std::string t = v.CellText(row.record, cols[c]);
        if (cols[c]->Properties().Kind == TGridEditorKind::ekCheckBox) {
          const bool checked =
              SameText(VarToStr(v.DataController().Value(row.record, cols[c])), cols[c]->Properties().ValueChecked);
          AddCheckBox(*page, xs[c], y, widths[c], rowH, checked);
          continue;
        }
        if (!t.empty()) page->Items.push_back(TextItem(Font, xs[c], y, widths[c], rowH, t));
      }
    }
    y += rowH;
  }
  if (v.Footer) {
    room(rowH);
    for (size_t c = 0; c < cols.size(); ++c) {
      const std::string t = v.FooterText(cols[c]);
      page->Items.push_back(Frame(xs[c], y, widths[c], rowH, clBtnFace));
      if (!t.empty()) page->Items.push_back(TextItem(headFont, xs[c], y, widths[c], rowH, t));
    }
    y += rowH;
  }
  // Page footers, now that the count is known.
  const std::string when = DateTimeToStr(printed);
  const int count = static_cast<int>(model.Pages.size());
  for (TPage& p : model.Pages) {
    p.Items.push_back(TextItem(Font, left, footerTop, printable / 2, LineHeightUnits(Font), when));
    const std::string n = "Page " + IntToStr(p.Number) + " of " + IntToStr(count);
    // TextItem takes two pads off the width it is given; adding them here keeps the page number
    // from being cut.
    const TUnits w = TextWidthUnits(Font, n) + 2 * kPad;
    p.Items.push_back(TextItem(Font, right - w, footerTop, w, LineHeightUnits(Font), n));
  }
  return model;
}

void TGridPrintLink::Preview() {
  RegisterReportClasses(TClassRegistry::Instance());
  TReportLayout layout;
  layout.Name = Name();
  layout.Page = Page;
  layout.DocumentName = Caption.empty() ? ReportTitle : Caption;
  layout.FileTitle = ReportTitle;
  // The form is made without an owner, so this pointer frees it after ShowModal returns or if
  // anything throws.
  std::unique_ptr<TFormReportPreview> preview(MakeForm<TFormReportPreview>(nullptr));
  preview->SetModel(BuildPages(Application != nullptr ? Application->Now() : Now()), layout);
  if (!Caption.empty()) preview->SetCaption(Caption);
  preview->ShowModal();
}

}  // namespace ks
