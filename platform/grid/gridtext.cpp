// Cell texts, the text picture of a view (Dump) and painting.
#include <algorithm>

#include "platform/data/dataset.h"
#include "platform/grid/grid.h"
#include "platform/runtime/formatfloat.h"
#include "platform/ui/canvas.h"
#include "platform/ui/fontmetrics.h"
#include "platform/ui/imglist.h"

namespace ks {

namespace {

// Decides which values go through number patterns and right alignment. Dates are left out because
// the callers test varDate themselves, and a text such as "12" counts as text, so it keeps its own
// spelling.
bool IsNumber(const Variant& v) {
  switch (v.VarType()) {
    case varSmallint:
    case varInteger:
    case varDouble:
    case varCurrency:
    case varByte:
    case varWord:
    case varLongWord:
    case varInt64: return true;
    default: return false;
  }
}

// Read anew on each call, so a change to the default settings shows in the next text built.
// Currency columns and currency fields share it and so look alike.
std::string MoneyPattern() { return CurrencyPattern(DefaultFormatSettings()); }


}  // namespace

// Returns -1 for no picture, which PaintCells takes as leave to start the text further left. The
// value is compared as text, and the loop runs to the end: of two items with the same Value the
// last one gives the picture, just as the last one gives the description in CellText.
int TGridView::CellImageIndex(int record, const TGridColumn* column) const {
  if (column == nullptr) return -1;
  const TGridEditorProperties& p = column->Properties();
  if (p.Kind != TGridEditorKind::ekImageComboBox || p.Images == nullptr) return -1;
  const std::string raw = VarToStr(controller_->Value(record, column));
  int index = p.DefaultImageIndex;
  for (const auto& item : p.ImageItems)
    if (item.Value == raw) index = item.ImageIndex;
  // Item and default indexes come from the column's settings and may lie outside the list. With 5
  // images an index of 5 becomes -1, so PaintCells does not ask the list for it.
  return index >= 0 && index < p.Images->Count() ? index : -1;
}

// The branches are a ranking, and the first that applies wins: image item, lookup, empty value,
// the column's own format, the currency kind, the field's settings, then the plain value. Moving a
// branch changes which setting overrides which. The result feeds the dump, the painting, the
// preview line and the memo wrapping, so they show the same text.
std::string TGridView::CellText(int record, const TGridColumn* column) const {
  if (column == nullptr) return "";
  const Variant v = controller_->Value(record, column);
  const TGridEditorProperties& p = column->Properties();
  std::string text;
  if (p.Kind == TGridEditorKind::ekImageComboBox) {
    const std::string raw = VarToStr(v);
    bool found = false;
    for (const auto& item : p.ImageItems)
      if (item.Value == raw) {
        text = item.Description;
        found = true;
      }
    // This branch stands before the test for an empty value, so an empty value that matches no
    // item also shows the default description.
    if (!found) text = p.DefaultDescription;
  } else if (LookupShowsOtherField(p)) {
    // The key is handed over even when it is empty, since this test too comes before the one for
    // empty values.
    text = LookupTextOfKey(p, v);
  } else if (v.IsClear()) {
    // Empty values stop here, so the date and boolean conversions further down do not see them.
    // Without this an empty boolean would be shown by one of the two display texts instead of as
    // blank.
    text.clear();
  } else if (!p.DisplayFormat.empty() && v.VarType() == varDate) {
    text = FormatDateTime(p.DisplayFormat, v.AsDateTime());
  } else if (!p.DisplayFormat.empty() && IsNumber(v)) {
    text = FormatFloat(p.DisplayFormat, v.AsDouble());
  } else if (p.Kind == TGridEditorKind::ekCurrency && IsNumber(v)) {
    text = FormatFloat(MoneyPattern(), v.AsDouble());
  } else if (TField* f = column->Field()) {
    // The field's formats are reached when the column has none of its own. A numeric field's
    // display format is tried before the currency flag, so a currency field with its own format
    // does not get the money pattern.
    if (auto* nf = dynamic_cast<TNumericField*>(f); nf != nullptr && !nf->DisplayFormat.empty() && IsNumber(v)) {
      text = FormatFloat(nf->DisplayFormat, v.AsDouble());
    } else if (auto* ff = dynamic_cast<TFloatField*>(f); ff != nullptr && ff->IsCurrency && IsNumber(v)) {
      text = FormatFloat(MoneyPattern(), v.AsDouble());
    } else if (auto* df = dynamic_cast<TDateTimeField*>(f)) {
      const TDateTime dt = v.AsDateTime();
      if (!df->DisplayFormat.empty()) text = FormatDateTime(df->DisplayFormat, dt);
      else if (f->DataType() == ftDate) text = DateToStr(dt);
      else if (f->DataType() == ftTime) text = TimeToStr(dt);
      else text = DateTimeToStr(dt);
    } else if (auto* bf = dynamic_cast<TBooleanField*>(f)) {
      const std::string dv = bf->DisplayValues();
      const size_t semi = dv.find(';');
      // The part before the semicolon is for true, the rest for false: "Yes;No" gives "Yes" and
      // "No". With no semicolon, as in "Yes", semi is npos, so substr takes the whole text for
      // true, and false shows as blank.
      text = v.AsBoolean() ? dv.substr(0, semi) : (semi == std::string::npos ? "" : dv.substr(semi + 1));
    } else {
      // Numeric fields with neither a format nor the currency flag end up here too, along with
      // text fields.
      text = VarToStr(v);
    }
  } else if (v.VarType() == varDate) {
    text = DateToStr(v.AsDateTime());
  } else {
    text = VarToStr(v);
  }
  // Runs last, on the finished text, and also for blanks and image items. The cast is needed
  // because this method is const while the event takes a column it may change.
  if (column->OnGetDisplayText) column->OnGetDisplayText(const_cast<TGridColumn*>(column), record, text);
  return text;
}

// An alignment set on the column wins, then the editor kind, then the field's type, and last the
// value itself. A record of -1 asks for the column's alignment without a value, as PaintFooter
// does.
TAlignment TGridView::CellAlignment(int record, const TGridColumn* column) const {
  if (column->AlignmentSet()) return column->Alignment();
  switch (column->Properties().Kind) {
    case TGridEditorKind::ekCurrency:
    case TGridEditorKind::ekSpin:
    case TGridEditorKind::ekDate: return TAlignment::taRightJustify;
    case TGridEditorKind::ekCheckBox: return TAlignment::taCenter;
    // Plain text columns say nothing about their content, so they go on to the field and the value
    // below; the kinds not named here are left aligned.
    case TGridEditorKind::ekText: break;
    default: return TAlignment::taLeftJustify;
  }
  if (TField* f = column->Field()) {
    const bool right = dynamic_cast<TNumericField*>(f) != nullptr || dynamic_cast<TDateTimeField*>(f) != nullptr;
    return right ? TAlignment::taRightJustify : TAlignment::taLeftJustify;
  }
  // A negative record must not reach the Value call below. A column that names a field but has
  // none at hand is left aligned too, without a look at its value.
  if (record < 0 || column->FieldName() != "") return TAlignment::taLeftJustify;
  const Variant v = controller_->Value(record, column);
  return IsNumber(v) || v.VarType() == varDate ? TAlignment::taRightJustify : TAlignment::taLeftJustify;
}

std::string TGridView::FitCellText(const TFont& font, const std::string& text, int width) {
  // `width` is the full cell, padding on both sides included, so callers pass the column's width
  // less whatever they have put before the text.
  const int room = width - 2 * kCellPadding;
  if (TextWidth(font, text) <= room) return text;
  static const std::string kEllipsis = "...";
  // The longest start of the text that leaves room for the ellipsis.
  size_t lo = 0, hi = text.size();
  // Binary search in which the start of length lo is known to fit, or is 0, and lengths above hi
  // are known not to. Rounding mid up is what ends the loop: with lo 3 and hi 4, rounding down
  // would give 3 again and lo would stay there.
  while (lo < hi) {
    const size_t mid = (lo + hi + 1) / 2;
    if (TextWidth(font, text.substr(0, mid) + kEllipsis) <= room) lo = mid;
    else hi = mid - 1;
  }
  // When even the bare ellipsis is too wide the cell stays blank; when the ellipsis alone fits, it
  // is shown alone.
  return lo == 0 && TextWidth(font, kEllipsis) > room ? std::string() : text.substr(0, lo) + kEllipsis;
}

std::vector<TPoint> TGridView::CheckMarkPoints(const TRect& box) {
  // A tick: down from the left third to the bottom middle, then up to the
  // top right, as a check box shows it.
  const int w = box.Width(), h = box.Height();
  // Multiplying before dividing keeps the integer steps fine. A box of 12 by 12 at 0,0 gives
  // (2,6), (5,9) and (10,2), which PaintCells joins with two lines.
  return {TPoint{box.Left + w / 6, box.Top + h / 2}, TPoint{box.Left + 5 * w / 12, box.Top + 3 * h / 4},
          TPoint{box.Left + 5 * w / 6, box.Top + h / 6}};
}

// Writes the whole view as text, not just the rows that would fit on screen. In front of a row ">"
// marks the focus and "*" the selection, and group rows show "[-]" or "[+]". The cells come from
// CellText as in painting, but are not cut to the column width.
std::string TGridView::DumpTable() const {
  std::string out = ClassName() + " " + Name() + ": " + IntToStr(RowCount()) + " rows";
  if (!selected_.empty()) out += ", " + IntToStr(SelectedRowCount()) + " selected";
  out += "\n";
  const std::vector<TGridColumn*> cols = VisibleColumns();
  const std::vector<TGridColumn*> sorting = SortingColumns();
  if (!sorting.empty()) {
    out += "sort:";
    for (TGridColumn* c : sorting)
      out += " " + c->Caption + (c->SortOrder() == TGridSortOrder::soDescending ? " desc" : " asc");
    out += "\n";
  }
  const std::vector<TGridColumn*> grouping = GroupingColumns();
  if (!grouping.empty()) {
    out += "group:";
    for (TGridColumn* c : grouping) out += " " + c->Caption;
    out += "\n";
  }
  if (!filter_.IsEmpty()) {
    // The filter holds column names; captions are put in their place for the reader, and a name
    // with no column stays as it is.
    out += "filter: " + filter_.Text([this](const std::string& n) {
      const TGridColumn* c = FindColumn(n);
      return c != nullptr ? c->Caption : n;
    }) + "\n";
  }
  if (!bands_.empty()) {
    out += "bands:";
    // -2 stands for no band written yet, which picks the blank before the first band and the bar
    // before later ones. A band is named again when it changes from one column to the next:
    // columns x and y in A and z in B give "bands: A: x y | B: z".
    int last = -2;
    for (TGridColumn* c : cols) {
      const int b = ColumnBand(c);
      if (b != last) {
        out += (last == -2 ? " " : " | ") + bands_[static_cast<size_t>(b)]->Caption + ":";
        last = b;
      }
      out += " " + c->Caption;
    }
    out += "\n";
  }
  out += "header:";
  for (size_t i = 0; i < cols.size(); ++i) out += (i ? " | " : " ") + cols[i]->Caption;
  out += "\n";
  if (rows_.empty()) out += "  " + NoDataText + "\n";
  for (int i = 0; i < RowCount(); ++i) {
    const TGridRow& row = rows_[static_cast<size_t>(i)];
    std::string line(static_cast<size_t>(row.level) * 2, ' ');
    line += i == focusedRow_ ? ">" : " ";
    if (row.kind == TGridRow::Group) {
      const TGridGroup& g = groups_[static_cast<size_t>(row.group)];
      line += (g.expanded ? "[-] " : "[+] ") + GroupRowText(row.group);
    } else {
      line += IsRecordSelected(row.record) ? "* " : "  ";
      for (size_t c = 0; c < cols.size(); ++c) {
        std::string t = CellText(row.record, cols[c]);
        // A check box column drops the text CellText gave, including what the display text event
        // made of it, and shows the state by comparing the raw value with ValueChecked.
        if (cols[c]->Properties().Kind == TGridEditorKind::ekCheckBox)
          t = SameText(VarToStr(controller_->Value(row.record, cols[c])), cols[c]->Properties().ValueChecked) ? "[x]"
                                                                                                           : "[ ]";
        // Comes after the check box step so that the text being typed wins over it. The braces
        // tell unsaved input from a stored value.
        if (i == focusedRow_ && cols[c] == focusedColumn_ && editing_) t = "{" + editText_ + "}";
        line += (c ? " | " : "") + t;
      }
      if (ShowsPreview())
        line += "\n" + std::string(static_cast<size_t>(row.level) * 2 + 4, ' ') + "preview: " + PreviewText(row.record);
      // Unlike ShowsDetails this does not ask whether the view is the active one, so a view dumped
      // while another is on show still lists its expanded details.
      if (grid_ != nullptr && level_ != nullptr && !level_->Levels().empty() && grid_->DetailExpanded(row.record)) {
        for (TGridLevel* dl : level_->Levels()) {
          if (!dl->Visible || dl->GridView() == nullptr) continue;
          TGridView* dv = dl->GridView();
          const std::vector<TGridColumn*> dcols = dv->VisibleColumns();
          std::string detail = "\n" + std::string(static_cast<size_t>(row.level) * 2 + 4, ' ') + dl->Caption + ":";
          for (size_t c = 0; c < dcols.size(); ++c) detail += (c ? " | " : " ") + dcols[c]->Caption;
          // The grid picks the detail records that belong to this master record. The numbers are
          // records of the detail view, so its own CellText, selection and focus are asked about
          // them, not this view's.
          const std::vector<int> recs = grid_->DetailRecords(dl, row.record);
          const int focused = dv->FocusedRecord();
          for (int dr : recs) {
            detail += "\n" + std::string(static_cast<size_t>(row.level) * 2 + 4, ' ') + (dr == focused ? ">" : " ") +
                      (dv->IsRecordSelected(dr) ? "*" : " ");
            for (size_t c = 0; c < dcols.size(); ++c) detail += (c ? " | " : "") + dv->CellText(dr, dcols[c]);
          }
          const std::string foot = dv->Footer ? dv->FooterDump(recs) : std::string();
          if (!foot.empty()) detail += "\n" + std::string(static_cast<size_t>(row.level) * 2 + 6, ' ') + "footer:" + foot;
          line += detail;
        }
      }
    }
    out += line + "\n";
  }
  if (Footer) {
    // Summed over sorted_, as Paint does, and not over rows_, which has group rows mixed in with
    // the data rows.
    const std::string foot = FooterDump(sorted_);
    if (!foot.empty()) out += "footer:" + foot + "\n";
  }
  return out;
}

// The result begins with a blank so that callers can put it straight after "footer:", as in "
// Price: 12 | Count: 3". It is empty when no column has a summary, and callers then leave out the
// whole line.
std::string TGridView::FooterDump(const std::vector<int>& records) const {
  std::string foot;
  for (TGridColumn* c : VisibleColumns()) {
    const std::string t = FooterText(c, records);
    if (!t.empty()) foot += (foot.empty() ? " " : " | ") + c->Caption + ": " + t;
  }
  return foot;
}

std::string TGridView::Dump() const { return DumpTable(); }

std::string TGridView::PreviewText(int record) const {
  return PreviewColumn != nullptr ? CellText(record, PreviewColumn) : std::string();
}

TGridCardView::TGridCardView(TComponent* owner) : TGridView(owner) { CellSelect = true; }

TGridColumn* TGridCardView::CreateColumn() {
  // The new row gets the view's owner, so it sits beside the view in the component tree; a view
  // without an owner owns its rows itself.
  auto* c = new TGridCardRow(Owner() != nullptr ? Owner() : this);
  c->SetView(this);
  return c;
}

std::string TGridCardView::Dump() const {
  std::string out = ClassName() + " " + Name() + ": " + IntToStr(RowCount()) + " cards, width " +
                    IntToStr(CardWidth) + "\n";
  if (rows_.empty()) out += "  " + NoDataText + "\n";
  const std::vector<TGridColumn*> cols = VisibleColumns();
  for (int i = 0; i < RowCount(); ++i) {
    const TGridRow& row = rows_[static_cast<size_t>(i)];
    // Group rows make no card. The number printed below is the row index and not a running count
    // of cards, so it can jump where groups lie between.
    if (row.kind != TGridRow::Data) continue;
    out += std::string(i == focusedRow_ ? ">" : " ") + (IsRecordSelected(row.record) ? "* " : "  ") + "card " +
           IntToStr(i) + "\n";
    for (TGridColumn* c : cols) {
      std::string t = CellText(row.record, c);
      const int lines = c->Properties().MemoLines;
      std::string label = c->CaptionVisible ? c->Caption + ": " : "";
      if (c->Bold) label = "**" + label;
      if (lines > 0) {
        // A memo row shows n lines of its wrapped text from its scroll
        // position; the rest is behind its scroll bar.
        const std::vector<std::string> parts = MemoTextLines(row.record, c);
        const int top = MemoTopLine(row.record, c);
        out += "    " + label + "(memo, " + IntToStr(lines) + " lines" +
               (static_cast<int>(parts.size()) > lines ? ", scroll bar" : "") +
               (top > 0 ? ", from line " + IntToStr(top + 1) : "") + ")\n";
        for (int l = top; l < top + lines; ++l)
          out += "      | " + (l < static_cast<int>(parts.size()) ? parts[static_cast<size_t>(l)] : "") + "\n";
      } else {
        out += "    " + label + t + (c->Bold ? "**" : "") + "\n";
      }
    }
  }
  return out;
}

// ---- painting ----

void TGridView::Paint(TCanvas& canvas, const TRect& rect, int firstLine) const {
  // From here y moves down past the group box, bands, headers and filter line. HeaderTop and
  // RowsTop add up the same heights for hit testing and row placing, so a changed height must be
  // changed there too, or clicks land on other rows than the ones seen.
  const std::vector<TColumnPlace> cols = ShownColumns(rect.Width());
  canvas.Font = PaintFont();
  canvas.Brush.Color = clWindow;
  canvas.FillRect(rect);
  int y = rect.Top;
  if (GroupByBox) {
    canvas.Brush.Color = clBtnFace;
    canvas.FillRect(TRect{rect.Left, y, rect.Right, y + HeaderHeight + 8});
    const std::vector<TGridColumn*> grouped = GroupingColumns();
    const std::vector<TRect> buttons = GroupByButtons(rect);
    if (grouped.empty()) {
      canvas.Font.Color = clGray;
      canvas.TextOut(rect.Left + 4, y + 4, "Drag a column header here to group by that column");
    }
    // buttons and grouped run side by side: GroupByButtons makes one rectangle per grouping column
    // in the same order.
    for (size_t i = 0; i < grouped.size(); ++i) {
      canvas.Pen.Color = clGray;
      canvas.Rectangle(buttons[i]);
      canvas.Font.Color = clBlack;
      canvas.TextRect(buttons[i], buttons[i].Left + 6, buttons[i].Top + 2, grouped[i]->Caption);
    }
    y += HeaderHeight + 8;
  }
  // Bands over the runs of their columns, then column headers.
  if (!bands_.empty()) {
    // j stops one past the run of neighbours that share a band, and one box covers the run.
    // Columns in bands 0, 0, 1, 0 give three boxes, the first two columns wide. The clip edges
    // keep the box within what is shown of its columns.
    for (size_t i = 0; i < cols.size();) {
      size_t j = i + 1;
      while (j < cols.size() && cols[j].band == cols[i].band) ++j;
      const int start = rect.Left + cols[i].clipLeft, endX = rect.Left + cols[j - 1].clipRight;
      canvas.Brush.Color = clBtnFace;
      canvas.Pen.Color = clGray;
      canvas.Rectangle(TRect{start, y, endX, y + HeaderHeight});
      canvas.Font.Color = clBlack;
      canvas.TextRect(TRect{start, y, endX, y + HeaderHeight}, start + kCellPadding, y + 2,
                      bands_[static_cast<size_t>(cols[i].band)]->Caption);
      i = j;
    }
    y += HeaderHeight;
  }
  if (ShowHeader)
    for (const TColumnPlace& p : cols) PaintHeader(canvas, p, rect.Left, y);
  // The right edge of the last shown column. The filter line, group rows and previews end there
  // and not at the view's edge; without columns they have no width.
  const int width = cols.empty() ? 0 : cols.back().clipRight;
  if (ShowHeader) y += HeaderHeight;
  if (FilterBoxPosition == TGridFilterBoxPosition::fpTop && !filter_.IsEmpty()) {
    canvas.Brush.Color = clInfoBk;
    canvas.FillRect(TRect{rect.Left, y, rect.Left + width, y + RowHeight});
    canvas.Font.Color = clBlack;
    canvas.TextOut(rect.Left + 4, y + 2, filter_.Text([this](const std::string& n) {
      const TGridColumn* c = FindColumn(n);
      return c != nullptr ? c->Caption : n;
    }));
    y += RowHeight;
  }
  const int footerTop = FooterTop(rect);
  if (rows_.empty()) {
    canvas.Font.Color = clGray;
    canvas.TextOut(rect.Left + 8, y + 8, NoDataText);
  }
  const bool masters = ShowsDetails();
  // firstLine counts lines, in which an expanded row's details count as well, not rows. Each line
  // brings its own top, so from here on y is taken from the line.
  for (const TRowLine& line : RowLines(rect, firstLine)) {
    if (line.detail != nullptr) {
      PaintDetailLine(canvas, rect, line);
      continue;
    }
    const int i = line.row;
    y = line.top;
    const TGridRow& row = rows_[static_cast<size_t>(i)];
    const int indent = RowIndent(row);
    if (row.kind == TGridRow::Group) {
      canvas.Brush.Color = AlternateGroupStyle ? clSilver : clBtnFace;
      canvas.FillRect(TRect{rect.Left + indent, y, rect.Left + width, y + RowHeight});
      canvas.Font.Color = clBlack;
      canvas.Font.Style = fsBold;
      const TGridGroup& g = groups_[static_cast<size_t>(row.group)];
      canvas.TextOut(rect.Left + indent + 4, y + 2, std::string(g.expanded ? "- " : "+ ") + GroupRowText(row.group));
      // The canvas keeps its font between calls, and detail headers and the footer do not set a
      // style, so they would come out bold after a group row.
      canvas.Font.Style = 0;
    } else {
      PaintCells(canvas, cols, rect.Left, y, row.record, i == focusedRow_, EvenRowColoring && i % 2 == 1, indent);
      if (ShowsPreview()) {
        // The preview line across the row, its text cut to the row's width.
        const bool selected = i == focusedRow_ || IsRecordSelected(row.record);
        const TRect area{rect.Left + indent, y + RowHeight, rect.Left + width, y + RowHeight + PreviewHeight};
        canvas.Brush.Color = selected ? clNavy : clWindow;
        canvas.FillRect(area);
        canvas.Font.Color = selected ? clWhite : clNavy;
        // The text starts one group indent further in than a cell's, so the same amount is taken
        // off the width it is fitted to.
        canvas.TextRect(area, area.Left + kCellPadding + kGroupIndent, area.Top + 2,
                        FitCellText(canvas.Font, PreviewText(row.record), area.Width() - kGroupIndent));
        canvas.Pen.Color = clSilver;
        canvas.Line(area.Left, area.Bottom - 1, area.Right, area.Bottom - 1);
      }
      if (masters && !cols.empty()) {
        const TRect b = ExpandButtonRect(rect, firstLine, i);
        canvas.Brush.Color = clWindow;
        // Must follow PaintCells, whose first cell fills the indent with its own colour. This
        // clears a strip from the column's left to just past the button, so the button stands on
        // plain background in selected rows too.
        canvas.FillRect(TRect{rect.Left + cols.front().left, y, b.Right + 2, y + RowHeight});
        canvas.Pen.Color = clGray;
        canvas.Rectangle(b);
        canvas.Pen.Color = clBlack;
        const int mx = (b.Left + b.Right) / 2, my = (b.Top + b.Bottom) / 2;
        canvas.Line(b.Left + 2, my, b.Right - 2, my);
        // The level stroke alone is a minus for an open row; the upright one added here makes a
        // plus for a closed row.
        if (!grid_->DetailExpanded(row.record)) canvas.Line(mx, b.Top + 2, mx, b.Bottom - 2);
      }
    }
  }
  if (Footer) PaintFooter(canvas, cols, TRect{rect.Left, footerTop, rect.Right, rect.Bottom}, sorted_);
  // Painting is const, yet it is counted, hence the cast.
  ++const_cast<TGridView*>(this)->paintCount_;
}

// A column's header: its caption (cut with an ellipsis when too long) and,
// sorted, the sort arrow at its right end.
void TGridView::PaintHeader(TCanvas& canvas, const TColumnPlace& p, int left, int y) const {
  // x is the column's full left edge, which may lie outside the clip when the column is partly
  // hidden. The caption is placed from it and cut by the clip, so it does not shift as the column
  // slides out of view.
  const int x = left + p.left;
  const TRect clip{left + p.clipLeft, y, left + p.clipRight, y + HeaderHeight};
  canvas.Brush.Color = clBtnFace;
  canvas.Pen.Color = clGray;
  canvas.Rectangle(clip);
  canvas.Font.Color = clBlack;
  const TGridSortOrder order = p.column->SortOrder();
  // Taken off the caption's width so that the ellipsis comes before the arrow and not under it.
  const int arrowRoom = order == TGridSortOrder::soNone ? 0 : kSortArrowSize + kCellPadding;
  canvas.TextRect(clip, x + kCellPadding, y + 2, FitCellText(canvas.Font, p.column->Caption, p.width - arrowRoom));
  if (order == TGridSortOrder::soNone) return;
  const int ax = x + p.width - kCellPadding - kSortArrowSize;
  const int ay = y + (HeaderHeight - kSortArrowSize / 2) / 2;
  // Polygon gets no clip rectangle as TextRect does, so an arrow that would stick out of the
  // visible part is left out altogether.
  if (ax < clip.Left || ax + kSortArrowSize > clip.Right) return;
  canvas.Brush.Color = clGray;
  canvas.Pen.Color = clGray;
  // y grows downwards: ascending has its base at ay + half and its tip at ay, so it points up, and
  // descending is the reverse.
  const int half = kSortArrowSize / 2;
  if (order == TGridSortOrder::soAscending)
    canvas.Polygon({TPoint{ax, ay + half}, TPoint{ax + kSortArrowSize, ay + half}, TPoint{ax + half, ay}});
  else
    canvas.Polygon({TPoint{ax, ay}, TPoint{ax + kSortArrowSize, ay}, TPoint{ax + half, ay + half}});
}

// One data row's cells from `left` (a master row's, or a detail line's in
// its detail view): the focused and selected rows in the selection colour,
// check boxes drawn, the cell style event asked; the first cell's text after
// `indent`.
void TGridView::PaintCells(TCanvas& canvas, const std::vector<TColumnPlace>& cols, int left, int y, int record,
                           bool focused, bool shaded, int indent) const {
  // Selection, row height, columns and events are those of the view this is called on.
  // PaintDetailLine calls it on the detail view, so `record` must be a record of that same view.
  const bool selected = focused || IsRecordSelected(record);
  for (const TColumnPlace& p : cols) {
    TGridColumn* c = p.column;
    const int cx = left + p.left;
    const TRect cell{left + p.clipLeft, y, left + p.clipRight, y + RowHeight};
    TColor color = selected ? clNavy : shaded ? clBtnFace : clWindow;
    // A highlighted column beats the shading of alternate rows but gives way to the selection.
    if (c->Highlighted && !selected) color = clInfoBk;
    bool bold = false;
    // Called once the default colour and style are in place and before either is used. The cast is
    // there because the event takes a view it may change.
    if (OnCellStyle) OnCellStyle(const_cast<TGridView*>(this), record, c, color, bold);
    canvas.Brush.Color = color;
    canvas.FillRect(cell);
    // Text on a system colour follows the skin (light on a dark skin's
    // rows); on a colour of the program's own it stays black.
    canvas.Font.Color = selected ? clWhite : color < 0 ? clWindowText : clBlack;
    canvas.Font.Style = bold ? fsBold : 0;
    if (c->Properties().Kind == TGridEditorKind::ekCheckBox) {
      const int bx = cx + p.width / 2 - kCheckBoxSize / 2;
      const TRect box{bx, y + 3, bx + kCheckBoxSize, y + 3 + kCheckBoxSize};
      // Drawn whole or not at all, since Rectangle is not clipped to the cell.
      if (box.Left >= cell.Left && box.Right <= cell.Right) {
        canvas.Pen.Color = clGray;
        canvas.Brush.Color = clWhite;
        canvas.Rectangle(box);
        if (SameText(VarToStr(controller_->Value(record, c)), c->Properties().ValueChecked)) {
          canvas.Pen.Color = clBlack;
          const std::vector<TPoint> tick = CheckMarkPoints(box);
          canvas.Line(tick[0].X, tick[0].Y, tick[1].X, tick[1].Y);
          canvas.Line(tick[1].X, tick[1].Y, tick[2].X, tick[2].Y);
        }
      }
    } else {
      std::string t = focused && c == focusedColumn_ && editing_ ? editText_ : CellText(record, c);
      // Compares addresses to find the first column, which works because p is a reference into
      // cols; with a copy in the loop the indent would be lost.
      int in = &p == &cols.front() ? indent : 0;
      if (const int image = CellImageIndex(record, c); image >= 0) {
        const TImageList& images = *c->Properties().Images;
        // A picture lower than the row is centred in it, and a higher one is squeezed to the row's
        // height, so it does not run into the next row.
        const TRect picture = Bounds(cx + kCellPadding + in, y + std::max(0, (RowHeight - images.Height) / 2),
                                     images.Width, std::min(images.Height, RowHeight));
        if (picture.Right <= cell.Right) canvas.StretchDraw(picture, images.Image(image));
        in += images.Width + kCellPadding;
      }
      // Measured with the canvas font, so the bold style must be set before this, or bold text
      // would be cut too late.
      t = FitCellText(canvas.Font, t, p.width - in);
      const int tw = canvas.TextWidth(t);
      const TAlignment align = CellAlignment(record, c);
      // The right aligned case needs no `in`: the text has already been cut to the width less `in`
      // and both paddings, so its start cannot reach back into the picture.
      const int tx = align == TAlignment::taRightJustify ? cx + p.width - kCellPadding - tw
                     : align == TAlignment::taCenter    ? cx + in + (p.width - in - tw) / 2
                                                        : cx + kCellPadding + in;
      canvas.TextRect(TRect{std::max(cell.Left, cx + in), y, cell.Right, y + RowHeight}, tx, y + 2, t);
    }
    canvas.Font.Style = 0;
  }
  if (!cols.empty() && GridLines) {
    canvas.Pen.Color = clSilver;
    const int right = left + cols.back().clipRight;
    // Drawn after the cells, whose fill would cover it, on the last pixel line of the cell row.
    canvas.Line(left, y + RowHeight - 1, right, y + RowHeight - 1);
  }
}

// The footer band over `area` (as wide as the columns): each column's
// footer summaries over `records`.
void TGridView::PaintFooter(TCanvas& canvas, const std::vector<TColumnPlace>& cols, const TRect& area,
                            const std::vector<int>& records) const {
  const int width = cols.empty() ? 0 : cols.back().clipRight;
  canvas.Brush.Color = clBtnFace;
  canvas.FillRect(TRect{area.Left, area.Top, area.Left + width, area.Bottom});
  for (const TColumnPlace& p : cols) {
    // Cut to the column like a cell. Columns without a summary give an empty text and are skipped.
    const std::string t = FitCellText(canvas.Font, FooterText(p.column, records), p.width);
    if (t.empty()) continue;
    const int fx = area.Left + p.left;
    canvas.Font.Color = clBlack;
    const int tw = canvas.TextWidth(t);
    // There is no record behind a summary, so -1 keeps CellAlignment from reading a value and the
    // summary follows the column's settings or field.
    const TAlignment align = CellAlignment(-1, p.column);
    const int tx = align == TAlignment::taRightJustify ? fx + p.width - kCellPadding - tw
                   : align == TAlignment::taCenter    ? fx + (p.width - tw) / 2
                                                      : fx + kCellPadding;
    canvas.TextRect(TRect{area.Left + p.clipLeft, area.Top, area.Left + p.clipRight, area.Bottom}, tx, area.Top + 3, t);
  }
}

// Top of the column headers, whether or not they are shown. HitTest finds the bands by going one
// HeaderHeight up from here.
int TGridView::HeaderTop(const TRect& rect) const {
  return rect.Top + (GroupByBox ? HeaderHeight + 8 : 0) + (bands_.empty() ? 0 : HeaderHeight);
}

// With rect.Top 0, HeaderHeight 20, RowHeight 18, a group box and bands, HeaderTop is 28 + 20 =
// 48, the rows start at 68, and a filter line moves them to 86.
int TGridView::RowsTop(const TRect& rect) const {
  return HeaderTop(rect) + (ShowHeader ? HeaderHeight : 0) +
         (FilterBoxPosition == TGridFilterBoxPosition::fpTop && !filter_.IsEmpty() ? RowHeight : 0);
}

// Without a footer this is the bottom of the view, so it serves as the lower limit for rows in
// both cases.
int TGridView::FooterTop(const TRect& rect) const { return rect.Bottom - (Footer ? RowHeight + 2 : 0); }

// A view that is not the active one shows no details of its own, and its lines are then simply its
// rows.
bool TGridView::ShowsDetails() const {
  return grid_ != nullptr && level_ != nullptr && !level_->Levels().empty() && grid_->ActiveView() == this;
}

// Data rows get one more step when details are shown, to make room for the expand button: at level
// 2 that is 3 indents, while a group row at level 2 has 2.
int TGridView::RowIndent(const TGridRow& row) const {
  return row.level * kGroupIndent + (row.kind == TGridRow::Data && ShowsDetails() ? kGroupIndent : 0);
}

std::vector<TGridView::TRowLine> TGridView::DetailLines(int row) const {
  std::vector<TRowLine> out;
  const TGridRow& r = rows_[static_cast<size_t>(row)];
  if (!ShowsDetails() || r.kind != TGridRow::Data || !grid_->DetailExpanded(r.record)) return out;
  for (TGridLevel* dl : level_->Levels()) {
    if (!dl->Visible || dl->GridView() == nullptr) continue;
    const std::vector<int> recs = grid_->DetailRecords(dl, r.record);
    // Starts at -1 for the header line, which is there even when no record belongs to the master.
    // Two records and a footer give four lines: -1, 0, 1 and the footer. Header and footer share
    // the index -1, so the footer flag tells them apart. The top stays 0 until RowLines sets it.
    for (int d = -1; d < static_cast<int>(recs.size()); ++d)
      out.push_back(TRowLine{row, 0, dl, d, d < 0 ? -1 : recs[static_cast<size_t>(d)]});
    if (dl->GridView()->Footer) out.push_back(TRowLine{row, 0, dl, -1, -1, true});
  }
  return out;
}

int TGridView::LineCount() const { return LineOfRow(RowCount()); }

int TGridView::LineOfRow(int row) const {
  if (!ShowsDetails()) return row;
  int line = 0;
  for (int i = 0; i < row && i < RowCount(); ++i) line += 1 + static_cast<int>(DetailLines(i).size());
  return line;
}

int TGridView::LastFirstLine(const TRect& rect) const { return std::max(0, LineCount() - RowsInView(rect)); }

int TGridView::FirstLineShowing(const TRect& rect, int firstLine, int row) const {
  const int line = LineOfRow(row), shown = RowsInView(rect);
  if (line < firstLine) return line;
  if (line >= firstLine + shown) return line - shown + 1;
  return firstLine;
}

std::vector<TGridView::TRowLine> TGridView::RowLines(const TRect& rect, int firstLine) const {
  // Painting, hit testing, CellRect and RowShown take their lines from here, which keeps them in
  // step. Lines are placed whole: one that would reach into the footer is not included.
  std::vector<TRowLine> out;
  const int footerTop = FooterTop(rect);
  const int first = std::max(0, firstLine);
  const bool masters = ShowsDetails();
  int y = RowsTop(rect);
  // Without details a row is a line; with them, whole rows before the first
  // line are stepped over.
  int line = masters ? 0 : first;
  for (int i = line; i < RowCount() && y + RowHeight <= footerTop; ++i) {
    std::vector<TRowLine> lines{TRowLine{i}};
    if (masters) {
      const std::vector<TRowLine> details = DetailLines(i);
      lines.insert(lines.end(), details.begin(), details.end());
    }
    for (TRowLine& l : lines) {
      // Counts skipped and shown lines alike. With first 2 and three detail lines under row 0, the
      // row and its first detail line are passed over and the list starts at the second detail
      // line.
      if (line++ < first) continue;
      const int h = LineHeight(l);
      if (y + h > footerTop) break;
      l.top = y;
      out.push_back(l);
      y += h;
    }
  }
  return out;
}

// Detail lines and group rows have no preview, so they take a plain row's height; a data row's may
// differ. RowLines stacks by this height and HitTest compares against it.
int TGridView::LineHeight(const TRowLine& line) const {
  if (line.detail != nullptr || rows_[static_cast<size_t>(line.row)].kind != TGridRow::Data) return RowHeight;
  return DataRowHeight();
}

// A detail line: under the master row's expand button, the detail view's
// column headers, then one line per detail record painted as the detail
// view paints its rows (its focus and selection), then its footer.
void TGridView::PaintDetailLine(TCanvas& canvas, const TRect& rect, const TRowLine& line) const {
  const TGridView* dv = line.detail->GridView();
  const int left = DetailLeft(rect, line.row);
  const int y = line.top;
  // The detail view lays out its columns in the width left after the indent, with its own
  // settings. HitTest must use the same left and width to find the same columns.
  const std::vector<TColumnPlace> cols = dv->ColumnGeometry(rect.Right - left);
  // Asked before the index, because a footer line carries the index -1 like a header line.
  if (line.detailFooter) {
    dv->PaintFooter(canvas, cols, TRect{left, y, rect.Right, y + RowHeight},
                    grid_->DetailRecords(line.detail, rows_[static_cast<size_t>(line.row)].record));
  } else if (line.detailIndex >= 0) {
    // Focus is compared by record number, while shading goes by the place among this master's
    // records, so each detail block starts unshaded.
    dv->PaintCells(canvas, cols, left, y, line.detailRecord, line.detailRecord == dv->FocusedRecord(),
                   dv->EvenRowColoring && line.detailIndex % 2 == 1, 0);
  } else {
    for (const TColumnPlace& p : cols) {
      const int x = left + p.left;
      const TRect r{x, y, x + p.width, y + RowHeight};
      canvas.Font.Color = clBlack;
      canvas.Brush.Color = clBtnFace;
      canvas.Pen.Color = clGray;
      canvas.Rectangle(r);
      canvas.TextRect(r, x + kCellPadding, y + 2, dv->HeaderText(p.column));
    }
  }
}

// One step further in than the row's level, which is past the master's expand button. Both
// painting and hit testing start from it.
int TGridView::DetailLeft(const TRect& rect, int row) const {
  return rect.Left + rows_[static_cast<size_t>(row)].level * kGroupIndent + kGroupIndent;
}

TRect TGridView::CellRect(const TRect& rect, int firstLine, int row, const TGridColumn* column) const {
  for (const TRowLine& line : RowLines(rect, firstLine)) {
    // Detail lines carry their master's row number, so they have to be passed over to find the
    // row's own line.
    if (line.row != row || line.detail != nullptr) continue;
    for (const TColumnPlace& p : ShownColumns(rect.Width()))
      if (p.column == column)
        return TRect{rect.Left + p.clipLeft, line.top, rect.Left + p.clipRight, line.top + RowHeight};
    break;
  }
  // An empty rectangle tells the caller that the row or the column is not on show. A found cell is
  // one RowHeight high, without the preview under it.
  return TRect{};
}

TRect TGridView::ExpandButtonRect(const TRect& rect, int firstLine, int row) const {
  if (!ShowsDetails() || row < 0 || row >= RowCount() || rows_[static_cast<size_t>(row)].kind != TGridRow::Data)
    return TRect{};
  const std::vector<TColumnPlace> cols = ShownColumns(rect.Width());
  if (cols.empty()) return TRect{};
  for (const TRowLine& line : RowLines(rect, firstLine)) {
    if (line.row != row || line.detail != nullptr) continue;
    // Centred in the indent before the first cell's text.
    const int left = rect.Left + cols.front().left + rows_[static_cast<size_t>(row)].level * kGroupIndent +
                     (kGroupIndent - kExpandButtonSize) / 2;
    const int top = line.top + (RowHeight - kExpandButtonSize) / 2;
    return TRect{left, top, left + kExpandButtonSize, top + kExpandButtonSize};
  }
  return TRect{};
}

std::vector<TRect> TGridView::GroupByButtons(const TRect& rect) const {
  std::vector<TRect> out;
  int x = rect.Left + 4;
  const TFont font = PaintFont();
  for (TGridColumn* c : GroupingColumns()) {
    // 6 pixels on either side of the caption, matching the offset at which Paint writes it.
    const int w = TextWidth(font, c->Caption) + 12;
    out.push_back(TRect{x, rect.Top + 4, x + w, rect.Top + 4 + HeaderHeight});
    x += w + 4;
  }
  return out;
}

TGridView::THit TGridView::HitTest(const TRect& rect, int firstLine, int x, int y) const {
  THit hit;
  if (GroupByBox && y >= rect.Top && y < rect.Top + HeaderHeight + 8) {
    hit.area = THit::GroupByBox;
    const std::vector<TGridColumn*> grouped = GroupingColumns();
    const std::vector<TRect> buttons = GroupByButtons(rect);
    hit.groupPosition = 0;
    for (size_t i = 0; i < buttons.size(); ++i) {
      // Counts the buttons whose middle is at or left of x, which is the place a dropped column
      // would take. With buttons at 4 to 44 and 48 to 88, x 10 gives 0, 30 gives 1 and 70 gives 2.
      if (x >= buttons[i].Left + buttons[i].Width() / 2) hit.groupPosition = static_cast<int>(i) + 1;
      if (x >= buttons[i].Left && x < buttons[i].Right && y >= buttons[i].Top && y < buttons[i].Bottom)
        hit.column = grouped[i];
    }
    return hit;
  }
  const int headerTop = HeaderTop(rect);
  const int rowsTop = RowsTop(rect);
  const int footerTop = FooterTop(rect);
  TRowLine at;
  if (!bands_.empty() && y >= headerTop - HeaderHeight && y < headerTop) {
    hit.area = THit::Band;
  } else if (ShowHeader && y >= headerTop && y < headerTop + HeaderHeight) {
    hit.area = THit::Header;
  } else if (y >= rowsTop && y < footerTop) {
    for (const TRowLine& line : RowLines(rect, firstLine))
      if (y >= line.top && y < line.top + LineHeight(line)) at = line;
    // Below the last line no line matches, at keeps its starting row, and the hit has no area of
    // its own.
    if (at.row >= 0) {
      hit.area = at.detail != nullptr ? THit::Detail : THit::Row;
      hit.row = at.row;
    }
  } else if (Footer && y >= footerTop && y < rect.Bottom) {
    hit.area = THit::Footer;
  }
  // A header's last few pixels are its border.
  constexpr int kBorder = 4;
  const std::vector<TColumnPlace> cols = ShownColumns(rect.Width());
  for (const TColumnPlace& p : cols) {
    if (x < rect.Left + p.clipLeft || x >= rect.Left + p.clipRight) continue;
    const int right = rect.Left + p.left + p.width;
    // The column is filled in whatever the area, so a point below the last row still has one. The
    // band is taken back further down outside the band and header lines.
    hit.column = p.column;
    hit.band = p.band >= 0 ? bands_[static_cast<size_t>(p.band)] : nullptr;
    // With a right edge at 100 the border is x 96 to 99. It does not count when that edge is cut
    // off, because the pixels seen there are not the column's real end.
    hit.border = hit.area == THit::Header && x >= right - kBorder && right <= rect.Left + p.clipRight;
  }
  if (hit.area != THit::Band && hit.area != THit::Header) hit.band = nullptr;
  if (hit.area == THit::Row && ShowsDetails() && !cols.empty() &&
      rows_[static_cast<size_t>(at.row)].kind == TGridRow::Data) {
    // The expand button's whole indent takes the click.
    const int left = rect.Left + cols.front().left + rows_[static_cast<size_t>(at.row)].level * kGroupIndent;
    hit.expandButton = x >= left && x < left + kGroupIndent;
  }
  if (hit.area == THit::Detail) {
    hit.detail = at.detail;
    hit.detailIndex = at.detailIndex;
    hit.detailFooter = at.detailFooter;
    // The loop above found a column of this view, which means nothing on a detail line, so it is
    // replaced by the detail view's column at that place, or by none.
    hit.column = nullptr;
    const int left = DetailLeft(rect, at.row);
    for (const TColumnPlace& p : at.detail->GridView()->ColumnGeometry(rect.Right - left))
      if (x >= left + p.left && x < left + p.left + p.width) hit.column = p.column;
  }
  return hit;
}

int TGridView::RowsInView(const TRect& rect) const {
  const int used = RowsTop(rect) - rect.Top + (Footer ? RowHeight + 2 : 0);
  // Counts whole rows at the height of a data row: 150 free pixels and rows of 20 give 7. The
  // floor of 1 matters to FirstLineShowing, which with 0 would scroll to the line after the wanted
  // one.
  return std::max(1, (rect.Height() - used) / DataRowHeight());
}

bool TGridView::RowShown(const TRect& rect, int firstLine, int row) const {
  for (const TRowLine& line : RowLines(rect, firstLine))
    if (line.row == row && line.detail == nullptr) return true;
  return false;
}

// ---- cards ----

std::vector<TGridCardView::TCardPlace> TGridCardView::CardPlaces(const TRect& rect, int firstRow) const {
  std::vector<TCardPlace> out;
  int lines = 0;
  for (TGridColumn* c : VisibleColumns()) lines += std::max(1, c->Properties().MemoLines);
  // Cards are equally high, as the sum does not depend on the record. With three lines of 20 a
  // card takes 68 and the next starts 76 lower, so in a height of 200 cards start at 4 and 80; 156
  // would run past the end, and the next column begins.
  const int h = lines * RowHeight + 8;
  int x = rect.Left + 4, y = rect.Top + 4;
  for (int i = std::max(0, firstRow); i < RowCount(); ++i) {
    if (rows_[static_cast<size_t>(i)].kind != TGridRow::Data) continue;
    if (y + h > rect.Bottom) {
      y = rect.Top + 4;
      x += CardWidth + 8;
      // A column that starts inside the view is kept even if its right part is cut off. It is
      // painted that way, while RowShown and RowsInView check the right edge and do not count it.
      if (x >= rect.Right) break;
    }
    out.push_back(TCardPlace{i, TRect{x, y, x + CardWidth, y + h}});
    y += h + 8;
  }
  return out;
}

// Walks the same columns with the same heights as CardPlaces adds up; the 4 pixels above are half
// of the 8 added there. A column that is not visible gives an empty rectangle.
TRect TGridCardView::CardRowRect(const TRect& card, const TGridColumn* column) const {
  int ry = card.Top + 4;
  for (TGridColumn* c : VisibleColumns()) {
    const int h = RowHeight * std::max(1, c->Properties().MemoLines);
    if (c == column) return TRect{card.Left + 2, ry, card.Right - 2, ry + h};
    ry += h;
  }
  return TRect{};
}

void TGridCardView::Paint(TCanvas& canvas, const TRect& rect, int firstRow) const {
  canvas.Brush.Color = clWindow;
  canvas.FillRect(rect);
  const std::vector<TGridColumn*> cols = VisibleColumns();
  for (const TCardPlace& card : CardPlaces(rect, firstRow)) {
    const int record = rows_[static_cast<size_t>(card.row)].record;
    canvas.Pen.Color = card.row == focusedRow_ || IsRecordSelected(record) ? SelectedColor : CardBorderColor;
    canvas.Brush.Color = clWindow;
    canvas.Rectangle(card.rect);
    for (TGridColumn* c : cols) {
      const TRect r = CardRowRect(card.rect, c);
      canvas.Font.Style = c->Bold ? fsBold : 0;
      canvas.Font.Color = clBlack;
      const std::string label = c->CaptionVisible ? c->Caption + ": " : "";
      if (c->Properties().MemoLines > 0) {
        const std::vector<std::string> parts = MemoTextLines(record, c);
        const int top = MemoTopLine(record, c);
        // Ends at the row's line count or the text's end, whichever comes first, starting from the
        // scroll position.
        for (int l = 0; l < c->Properties().MemoLines && top + l < static_cast<int>(parts.size()); ++l) {
          const TRect line{r.Left, r.Top + l * RowHeight, r.Right, r.Top + (l + 1) * RowHeight};
          canvas.TextRect(line, line.Left + 2, line.Top, parts[static_cast<size_t>(top + l)]);
        }
        continue;
      }
      canvas.TextRect(r, r.Left + 2, r.Top, label + CellText(record, c));
    }
    canvas.Font.Style = 0;
  }
  ++const_cast<TGridCardView*>(this)->paintCount_;
}

std::vector<std::string> TGridCardView::MemoTextLines(int record, const TGridColumn* column) const {
  const std::string t = CellText(record, column);
  TFont font = PaintFont();
  // Must match the style Paint sets for the row, or lines broken for the plain font would be too
  // wide in bold.
  font.Style = column->Bold ? fsBold : 0;
  // The row's width less the card's border and the text's padding.
  const int width = std::max(1, CardWidth - 4 - 4);
  std::vector<std::string> out;
  size_t pos = 0;
  // The <= gives an empty text one empty line, and a text ending in a line break a last empty one:
  // for "a\n" pos becomes 2, equal to the size, and the loop runs once more.
  while (pos <= t.size()) {
    size_t nl = t.find('\n', pos);
    if (nl == std::string::npos) nl = t.size();
    std::string piece = t.substr(pos, nl - pos);
    // Takes off the carriage return of a two-character line break, which would otherwise be
    // measured and drawn as part of the line.
    if (!piece.empty() && piece.back() == '\r') piece.pop_back();
    pos = nl + 1;
    // Words onto lines as long as they fit.
    std::string line;
    size_t at = 0;
    bool any = false;
    while (at < piece.size()) {
      size_t end = piece.find(' ', at);
      if (end == std::string::npos) end = piece.size();
      // Two blanks in a row give an empty word between them, which joins as one more blank, so "a
      // b" keeps both blanks when it fits on a line.
      std::string word = piece.substr(at, end - at);
      at = end < piece.size() ? end + 1 : end;
      const std::string joined = line.empty() ? word : line + " " + word;
      if (TextWidth(font, joined) <= width) {
        line = joined;
        continue;
      }
      if (!line.empty()) {
        // The blanks at a break end neither line.
        while (!line.empty() && line.back() == ' ') line.pop_back();
        out.push_back(line);
        any = true;
      }
      // A word wider than the row goes in pieces of the row's width.
      while (TextWidth(font, word) > width && word.size() > 1) {
        // n does not go below 1, so each turn takes at least one character and the loop ends even
        // if a single character is wider than the row. What is left becomes the start of the next
        // line.
        size_t n = word.size() - 1;
        while (n > 1 && TextWidth(font, word.substr(0, n)) > width) --n;
        out.push_back(word.substr(0, n));
        any = true;
        word = word.substr(n);
      }
      line = word;
    }
    // `any` tells a blank source line, which must give one empty line, from a piece whose lines
    // are already out and which has nothing left over.
    if (!line.empty() || !any) out.push_back(line);
  }
  return out;
}

int TGridCardView::MemoTopLine(int record, const TGridColumn* column) const {
  // Kept by record and column and not by row, so a memo's scroll position stays with its record
  // when the rows are put in another order. No entry means the top.
  const auto it = memoTop_.find({record, column});
  return it == memoTop_.end() ? 0 : it->second;
}

bool TGridCardView::MemoWheel(int row, const TGridColumn* column, int notches) {
  if (row < 0 || row >= RowCount() || column == nullptr || column->Properties().MemoLines <= 0) return false;
  const int record = rows_[static_cast<size_t>(row)].record;
  const int count = static_cast<int>(MemoTextLines(record, column).size());
  // The furthest top that still fills the row: 10 lines with 4 shown give 6, so from 5 a turn of 3
  // stops at 6. Where the whole text fits this is 0, nothing scrolls and the result is false; at
  // either end the result is still true.
  const int last = std::max(0, count - column->Properties().MemoLines);
  if (last == 0) return false;
  const int top = std::clamp(MemoTopLine(record, column) + notches, 0, last);
  memoTop_[{record, column}] = top;
  Invalidate();
  return true;
}

TGridView::THit TGridCardView::HitTest(const TRect& rect, int firstRow, int x, int y) const {
  THit hit;
  for (const TCardPlace& card : CardPlaces(rect, firstRow)) {
    const TRect& r = card.rect;
    // The gaps between cards hit nothing. Inside a card but above or below its rows, the hit has a
    // row and no column.
    if (x < r.Left || x >= r.Right || y < r.Top || y >= r.Bottom) continue;
    hit.area = THit::Row;
    hit.row = card.row;
    for (TGridColumn* c : VisibleColumns()) {
      const TRect cr = CardRowRect(r, c);
      if (y >= cr.Top && y < cr.Bottom) hit.column = c;
    }
  }
  return hit;
}

TRect TGridCardView::CellRect(const TRect& rect, int firstRow, int row, const TGridColumn* column) const {
  for (const TCardPlace& card : CardPlaces(rect, firstRow))
    if (card.row == row) return CardRowRect(card.rect, column);
  return TRect{};
}

bool TGridCardView::RowShown(const TRect& rect, int firstRow, int row) const {
  for (const TCardPlace& card : CardPlaces(rect, firstRow))
    if (card.row == row) return card.rect.Right <= rect.Right;
  return false;
}

int TGridCardView::LineCount() const { return RowCount(); }

// A line is a row here, group rows included, though CardPlaces skips those.
int TGridCardView::LineOfRow(int row) const { return row; }

// The lowest first card from which `row` is still shown whole.
static int LowestFirstShowing(const TGridCardView& view, const TRect& rect, int row) {
  // Starts with the row itself as first card and goes back while it is still whole in view. Each
  // step lays out the cards again.
  int first = std::max(0, row);
  while (first > 0 && view.RowShown(rect, first - 1, row)) --first;
  return first;
}

// With no rows this asks for row -1, which the helper raises to 0.
int TGridCardView::LastFirstLine(const TRect& rect) const { return LowestFirstShowing(*this, rect, RowCount() - 1); }

int TGridCardView::FirstLineShowing(const TRect& rect, int firstLine, int row) const {
  // A card above the first becomes the first; one already whole in view leaves the scrolling
  // alone; one further on is brought in at the far end, with as many cards before it as fit.
  if (row < firstLine) return std::max(0, row);
  return RowShown(rect, firstLine, row) ? firstLine : LowestFirstShowing(*this, rect, row);
}

int TGridCardView::RowsInView(const TRect& rect) const {
  int whole = 0;
  // Laid out from the first row and not from the scroll position, so a short list gives the number
  // of its whole cards and not the room there would be.
  for (const TCardPlace& card : CardPlaces(rect, 0)) whole += card.rect.Right <= rect.Right ? 1 : 0;
  return std::max(1, whole);
}

}  // namespace ks
