// Column geometry: where the visible columns sit across the view, the
// widths scaled to fill it (auto width), and a column's best-fit width.
#include <algorithm>
#include <cstdint>

#include "platform/grid/grid.h"
#include "platform/ui/fontmetrics.h"

namespace ks {

namespace {

// Widths filling `target` in proportion to `natural`, none below its
// minimum.  Columns whose share would fall below their minimum are held
// there and the rest share what is left; rounding leftovers go to the
// largest fractions, so the widths add up to `target` exactly unless the
// minimums alone exceed it.
std::vector<int> FillWidths(const std::vector<int>& natural, const std::vector<int>& minimum, int target) {
  const size_t n = natural.size();
  std::vector<int> out(n, 0);
  std::vector<char> held(n, 0);
  for (;;) {
    int64_t left = target, weight = 0;
    size_t freeCount = 0;
    for (size_t i = 0; i < n; ++i) {
      if (held[i]) left -= minimum[i];
      else {
        weight += natural[i];
        ++freeCount;
      }
    }
    if (freeCount == 0 || left <= 0) {
      for (size_t i = 0; i < n; ++i) out[i] = minimum[i];
      return out;
    }
    // Exact shares as fractions of `weight` (equal shares when every free
    // column has no width of its own).
    auto share = [&](size_t i) -> std::pair<int64_t, int64_t> {
      if (weight <= 0) return {left, static_cast<int64_t>(freeCount)};
      return {left * natural[i], weight};
    };
    bool changed = false;
    for (size_t i = 0; i < n; ++i) {
      if (held[i]) continue;
      const auto [num, den] = share(i);
      if (num < static_cast<int64_t>(minimum[i]) * den) {
        held[i] = 1;
        changed = true;
      }
    }
    if (changed) continue;
    int64_t used = 0;
    std::vector<std::pair<int64_t, size_t>> fractions;
    for (size_t i = 0; i < n; ++i) {
      if (held[i]) {
        out[i] = minimum[i];
        continue;
      }
      const auto [num, den] = share(i);
      out[i] = static_cast<int>(num / den);
      used += out[i];
      // Fractions compared over a common denominator (den is the same for
      // every free column).
      fractions.emplace_back(num % den, i);
    }
    std::stable_sort(fractions.begin(), fractions.end(),
                     [](const auto& a, const auto& b) { return a.first > b.first; });
    for (size_t k = 0; used < left && k < fractions.size(); ++k, ++used) ++out[fractions[k].second];
    return out;
  }
}

}  // namespace

std::vector<TGridView::TColumnPlace> TGridView::ColumnGeometry(int viewWidth) const {
  return ColumnGeometryWith(viewWidth, nullptr, 0);
}

std::vector<TGridView::TColumnPlace> TGridView::ColumnGeometryWith(int viewWidth, const TGridColumn* column,
                                                                    int width) const {
  std::vector<TColumnPlace> places;
  for (TGridColumn* c : VisibleColumns()) {
    TColumnPlace p;
    p.column = c;
    p.width = c == column ? width : c->Width();
    p.band = ColumnBand(c);
    places.push_back(p);
  }
  if (ColumnAutoWidth && viewWidth > 0 && !places.empty()) {
    std::vector<int> natural, minimum;
    for (const TColumnPlace& p : places) {
      natural.push_back(p.width);
      minimum.push_back(std::max(0, p.column->MinWidth));
    }
    const std::vector<int> w = FillWidths(natural, minimum, viewWidth);
    for (size_t i = 0; i < places.size(); ++i) places[i].width = w[i];
  }
  int x = 0;
  for (TColumnPlace& p : places) {
    p.left = x;
    p.clipLeft = x;
    p.clipRight = x + p.width;
    x += p.width;
  }
  return places;
}

namespace {

TGridBand::TFixedKind FixedKindOf(const TGridView& v, const TGridView::TColumnPlace& p) {
  return p.band >= 0 && p.band < v.BandCount() ? v.Bands(p.band)->FixedKind : TGridBand::fkNone;
}

// The widths of the fixed-left and fixed-right columns of `places`.
std::pair<int, int> FixedWidths(const TGridView& v, const std::vector<TGridView::TColumnPlace>& places) {
  int left = 0, right = 0;
  for (const TGridView::TColumnPlace& p : places) {
    const TGridBand::TFixedKind k = FixedKindOf(v, p);
    if (k == TGridBand::fkLeft) left += p.width;
    if (k == TGridBand::fkRight) right += p.width;
  }
  return {left, right};
}

int TotalWidth(const std::vector<TGridView::TColumnPlace>& places) {
  return places.empty() ? 0 : places.back().left + places.back().width;
}

}  // namespace

int TGridView::MaxLeftPos(int viewWidth) const { return std::max(0, TotalWidth(ColumnGeometry(viewWidth)) - viewWidth); }

void TGridView::SetLeftPos(int pos) {
  pos = std::max(0, pos);
  if (grid_ != nullptr) pos = std::min(pos, MaxLeftPos(grid_->ViewWidth()));
  if (pos == leftPos_) return;
  leftPos_ = pos;
  Invalidate();
}

std::vector<TGridView::TColumnPlace> TGridView::ShownColumns(int viewWidth) const {
  std::vector<TColumnPlace> places = ColumnGeometry(viewWidth);
  const int total = TotalWidth(places);
  const int pos = std::min(leftPos_, std::max(0, total - viewWidth));
  const auto [fixedLeft, fixedRight] = FixedWidths(*this, places);
  std::vector<TColumnPlace> out;
  for (TColumnPlace p : places) {
    const TGridBand::TFixedKind kind = total > viewWidth ? FixedKindOf(*this, p) : TGridBand::fkNone;
    if (kind == TGridBand::fkRight) {
      // Pinned to the view's right edge.
      p.left = viewWidth - (total - p.left);
    } else if (kind == TGridBand::fkNone) {
      p.left -= pos;
    }
    p.clipLeft = p.left;
    p.clipRight = p.left + p.width;
    if (kind == TGridBand::fkNone && total > viewWidth) {
      p.clipLeft = std::max(p.clipLeft, fixedLeft);
      p.clipRight = std::min(p.clipRight, viewWidth - fixedRight);
      if (p.clipLeft >= p.clipRight) continue;
    }
    out.push_back(p);
  }
  return out;
}

void TGridView::MakeColumnVisible(const TGridColumn* column) {
  if (grid_ == nullptr || column == nullptr) return;
  const int viewWidth = grid_->ViewWidth();
  const std::vector<TColumnPlace> places = ColumnGeometry(viewWidth);
  const auto at = std::find_if(places.begin(), places.end(), [&](const TColumnPlace& p) { return p.column == column; });
  if (at == places.end() || FixedKindOf(*this, *at) != TGridBand::fkNone) return;
  const auto [fixedLeft, fixedRight] = FixedWidths(*this, places);
  // Shown at [left - pos, right - pos), which must lie between the bands.
  int pos = leftPos_;
  if (at->left + at->width - pos > viewWidth - fixedRight) pos = at->left + at->width - (viewWidth - fixedRight);
  if (at->left - pos < fixedLeft) pos = at->left - fixedLeft;
  SetLeftPos(pos);
}

TFont TGridView::PaintFont() const { return grid_ != nullptr ? grid_->Font() : TFont{}; }

std::string TGridView::HeaderText(const TGridColumn* column) const {
  std::string cap = column->Caption;
  if (column->SortOrder() == TGridSortOrder::soAscending) cap += " \x5e";
  if (column->SortOrder() == TGridSortOrder::soDescending) cap += " v";
  return cap;
}

std::string TGridView::DragColumnBorder(TGridColumn* column, int right, int viewWidth) {
  const std::vector<TColumnPlace> now = ColumnGeometry(viewWidth);
  const auto at = std::find_if(now.begin(), now.end(), [&](const TColumnPlace& p) { return p.column == column; });
  if (column == nullptr || column->View() != this || at == now.end()) return "the column is not shown";
  if (!ColumnAutoWidth) return ResizeColumn(column, right - at->left);
  // Auto width: the last column's border is the view's edge.
  if (at + 1 == now.end()) return "";
  // The border moves right as the column's own width grows: the smallest
  // width that puts it at or past `right`, or the one before when nearer.
  auto border = [&](int w) {
    for (const TColumnPlace& p : ColumnGeometryWith(viewWidth, column, w))
      if (p.column == column) return p.left + p.width;
    return 0;
  };
  int lo = std::max(0, column->MinWidth), hi = 1 << 20;
  if (border(hi) < right) lo = hi;
  while (lo < hi) {
    const int mid = lo + (hi - lo) / 2;
    if (border(mid) >= right) hi = mid;
    else lo = mid + 1;
  }
  if (lo > std::max(0, column->MinWidth) && right - border(lo - 1) < border(lo) - right) --lo;
  return ResizeColumn(column, lo);
}

int TGridView::BestFitWidth(const TGridColumn* column) const {
  TFont font = PaintFont();
  font.Style = 0;
  int widest = TextWidth(font, HeaderText(column));
  const std::vector<TGridColumn*> cols = VisibleColumns();
  const bool first = !cols.empty() && cols.front() == column;
  const bool check = column->Properties().Kind == TGridEditorKind::ekCheckBox;
  TFont bold = font;
  bold.Style = fsBold;
  for (const TGridRow& row : rows_) {
    if (row.kind != TGridRow::Data) continue;
    // The first column's texts are indented (group level, expand button),
    // and a cell the style event makes bold is measured bold, as painted.
    const int indent = first ? RowIndent(row) : 0;
    bool isBold = false;
    if (OnCellStyle && !check) {
      TColor color = clWindow;
      OnCellStyle(const_cast<TGridView*>(this), row.record, const_cast<TGridColumn*>(column), color, isBold);
    }
    const int w = check ? kCheckBoxSize : TextWidth(isBold ? bold : font, CellText(row.record, column));
    widest = std::max(widest, indent + w);
  }
  return std::max(column->MinWidth, widest + 2 * kCellPadding);
}

void TGridView::ApplyBestFit(TGridColumn* column) {
  if (column != nullptr) {
    if (column->View() == this) column->SetWidth(BestFitWidth(column));
    return;
  }
  for (TGridColumn* c : VisibleColumns()) c->SetWidth(BestFitWidth(c));
}

}  // namespace ks
