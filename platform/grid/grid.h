// The data-aware grid: TGrid -> levels -> views (table, banded, card).
//
// What the classes promise:
// - A view shows the rows of its data controller.  Bound, the controller
//   snapshots its dataset's rows (through a data source) on open, refresh,
//   filter and the other structural data events, walking the dataset with
//   its controls disabled and returning to the record that was current; a
//   record change updates that one row; a move over the same records (a
//   scroll, First, Last, a bookmark, a Locate) only moves the focus.  While the dataset's controls are
//   disabled nothing happens; enabling them gives one reload.  Unbound, the
//   rows are typed cells set by code (text, number, date, empty).
// - On the snapshot the view filters (its TGridFilter), sorts (ICU collation,
//   case ignored; numbers and dates by value), groups by the columns with a
//   group index, and computes footer and group summaries.  What a user sees
//   is the list of visible rows: group rows and data rows of expanded groups.
// - Focus and the dataset's current record follow each other by key fields:
//   the dataset moving moves the focus, focusing a row moves the dataset.
//   A reload keeps the focused record and clears the selection; groups keep
//   their expanded state by group value.
// - Columns are named components (owned by the window, found by name);
//   bands, summary items, card rows' settings and editor definitions are
//   owned by their view or repository.
// - The user's entry points (ClickCell, KeyDown, KeyPress, ...) are what the
//   headless driver and the Qt peer call; each answers "" or the reason it
//   refused, and refuses what a user could not do.
// - Nothing here paints through a toolkit: Paint draws on a TCanvas, with
//   the columns where ShownColumns places them (HitTest finds them there):
//   ColumnGeometry moved sideways by the view's LeftPos, the columns of
//   fixed bands pinned at their edge.  Moving the focus brings the focused
//   cell into sight.
#pragma once

#include <functional>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "platform/data/datasource.h"
#include "platform/grid/gridfilter.h"
#include "platform/runtime/variant.h"
#include "platform/ui/controls.h"
#include "platform/ui/dbctrls.h"

namespace ks {

class TGrid;
class TGridLevel;
class TGridView;
class TGridColumn;
class TGridDataController;
class TGridSummaryItem;
class TClassRegistry;
class TImageList;
struct TGridSortKeys;

enum class TGridSortOrder { soNone, soAscending, soDescending };
enum class TGridSummaryKind { skNone, skCount, skSum, skAverage, skMin, skMax };
enum class TGridEditorKind {
  ekText,
  ekCheckBox,
  ekComboBox,
  ekLookupComboBox,
  ekImageComboBox,
  ekDate,
  ekCurrency,
  ekSpin,
  ekMemo
};
enum class TGridFilterBoxPosition { fpTop, fpNone };

struct TGridImageComboItem {
  std::string Value;
  int ImageIndex = -1;
  std::string Description;
};

// How a column's cells are edited and shown.  Several columns (and grids)
// may share one through a TGridEditRepositoryItem.
struct TGridEditorProperties {
  TGridEditorKind Kind = TGridEditorKind::ekText;
  // Writes the field at once (check boxes, combos) instead of on leaving
  // the cell.
  bool ImmediatePost = false;
  std::string ValueChecked = "1", ValueUnchecked = "0";
  std::vector<std::string> Items;                  // fixed-list combo
  std::vector<TGridImageComboItem> ImageItems;     // image combo
  // An image combo's pictures (drawn left of the text), and what it shows
  // for a value that is none of its items.
  TImageList* Images = nullptr;
  std::string DefaultDescription;
  int DefaultImageIndex = -1;
  // The key that empties an image combo cell's value (0: none); with
  // ImmediatePost the empty value is written at once.
  TShortCut ClearKey = 0;
  // The rows a combo's list shows before it scrolls.
  int DropDownRows = 8;
  TDataSource* ListSource = nullptr;               // lookup combo
  // A lookup's list fields, ";"-separated: the first is the text the cell
  // shows; with several the drop-down shows each in a column of its own,
  // headed by ListColumnCaptions (";"-separated; the field name where a
  // caption is missing).
  std::string KeyFieldNames, ListFieldNames;
  std::string ListColumnCaptions;
  std::string DisplayFormat;                       // number pattern or date format
  int MemoLines = 0;                               // card memo rows
  // Before a lookup combo's list opens.
  std::function<void(TGridColumn* column)> OnInitPopup;
  // A value about to be written: set `error` (and `errorText`) to refuse,
  // or change `value`.
  std::function<void(TGridColumn* column, Variant& value, std::string& errorText, bool& error)> OnValidate;
};

// A lookup combo whose list shows another field than its key stores (a
// member's name for a Person_ID) translates both ways; one whose key is the
// shown field, or whose list is closed, passes values through unchanged.
// A key missing from the list reads as an empty text.
bool LookupShowsOtherField(const TGridEditorProperties& p);
std::string LookupTextOfKey(const TGridEditorProperties& p, const Variant& key);
Variant LookupKeyOfText(const TGridEditorProperties& p, const std::string& text);

class TGridEditRepository : public TComponent {
 public:
  explicit TGridEditRepository(TComponent* owner) : TComponent(owner) {}
  std::string ClassName() const override { return "TGridEditRepository"; }
};

class TGridEditRepositoryItem : public TComponent {
 public:
  explicit TGridEditRepositoryItem(TComponent* owner) : TComponent(owner) {}
  std::string ClassName() const override { return "TGridEditRepositoryItem"; }
  TGridEditorProperties Properties;
};

class TGridColumn : public TComponent {
 public:
  explicit TGridColumn(TComponent* owner);
  ~TGridColumn() override;
  std::string ClassName() const override { return "TGridColumn"; }

  TGridView* View() const { return view_; }
  // Adds the column at the end of `view` (nullptr: removes it).
  void SetView(TGridView* view);

  std::string Caption;
  const std::string& FieldName() const { return fieldName_; }
  void SetFieldName(const std::string& name);
  // The dataset's field, nullptr for an unbound column or a missing field.
  TField* Field() const;
  bool Visible() const { return visible_; }
  void SetVisible(bool v);
  int Width() const { return width_; }
  void SetWidth(int w);
  // The narrowest the column is drawn when the view scales widths to fit.
  int MinWidth = 20;
  int BandIndex() const { return bandIndex_; }
  void SetBandIndex(int b);
  // Position among the view's columns.
  int Index() const;
  void SetIndex(int index);
  TGridSortOrder SortOrder() const { return sortOrder_; }
  void SetSortOrder(TGridSortOrder o);
  int SortIndex() const { return sortIndex_; }
  void SetSortIndex(int i);
  int GroupIndex() const { return groupIndex_; }
  void SetGroupIndex(int i);
  // Switches that handlers change at any time.
  bool ReadOnly = false;
  bool Editing = true;
  std::string HeaderHint;
  // Painted with the highlight colour.
  bool Highlighted = false;
  // Card rows: caption shown, bold text.
  bool CaptionVisible = true;
  bool Bold = false;
  // How the cells' texts sit in their cells.  Unless set (a layout may),
  // numbers, money and dates are right-aligned, as a desktop grid does:
  // by the editor kind (currency, spin, date), else the field's type, else
  // (unbound) each value's type; everything else is left-aligned.
  bool AlignmentSet() const { return alignmentSet_; }
  TAlignment Alignment() const { return alignment_; }
  void SetAlignment(TAlignment a);

  // The editor: the repository item's when one is set, else the column's own.
  TGridEditorProperties& Properties();
  const TGridEditorProperties& Properties() const;
  TGridEditRepositoryItem* RepositoryItem() const { return repositoryItem_; }
  void SetRepositoryItem(TGridEditRepositoryItem* item);

  std::function<void(TGridColumn* column, int record, std::string& text)> OnGetDisplayText;

  // The snapshot slot of this column's values.
  int Slot() const { return slot_; }

 protected:
  void Notification(TComponent* component, TOperation operation) override;

 private:
  friend class TGridView;
  TGridView* view_ = nullptr;
  std::string fieldName_;
  bool visible_ = true;
  int width_ = 64;
  int bandIndex_ = 0;
  TGridSortOrder sortOrder_ = TGridSortOrder::soNone;
  int sortIndex_ = -1;
  int groupIndex_ = -1;
  int slot_ = -1;
  TGridEditorProperties properties_;
  TGridEditRepositoryItem* repositoryItem_ = nullptr;
  TAlignment alignment_ = TAlignment::taLeftJustify;
  bool alignmentSet_ = false;
};

// Card view rows are columns shown one below the other.
class TGridCardRow : public TGridColumn {
 public:
  explicit TGridCardRow(TComponent* owner) : TGridColumn(owner) {}
  std::string ClassName() const override { return "TGridCardRow"; }
};

class TGridBand : public TComponent {
 public:
  explicit TGridBand(TComponent* owner) : TComponent(owner) {}
  std::string ClassName() const override { return "TGridBand"; }
  std::string Caption;
  bool Visible = true;
  int Width = 0;  // 0: the sum of its columns
  enum TFixedKind { fkNone, fkLeft, fkRight } FixedKind = fkNone;
};

class TGridSummaryItem : public TComponent {
 public:
  explicit TGridSummaryItem(TComponent* owner) : TComponent(owner) {}
  ~TGridSummaryItem() override;
  std::string ClassName() const override { return "TGridSummaryItem"; }
  TGridSummaryKind Kind = TGridSummaryKind::skSum;
  // The column whose values are summed (for a count, any column).
  TGridColumn* Column() const { return column_; }
  void SetColumn(TGridColumn* c);
  // Where the text is shown; the summed column when not set.
  TGridColumn* DisplayColumn() const { return displayColumn_ ? displayColumn_ : column_; }
  void SetDisplayColumn(TGridColumn* c);
  std::string Format;
  bool Group = false;  // a group summary (else a footer summary)

 protected:
  void Notification(TComponent* component, TOperation operation) override;

 private:
  TGridColumn* column_ = nullptr;
  TGridColumn* displayColumn_ = nullptr;
};

// One record of the snapshot.
struct TGridRecord {
  std::vector<Variant> Values;  // by column slot
  std::string Key;              // the key fields' values, as text
  std::string LinkKey;          // master-detail: the values the detail level links on
  TBookmark Bookmark;
};

// What a visible row is.
struct TGridRow {
  enum Kind { Data, Group } kind = Data;
  int record = -1;  // Data
  int group = -1;   // Group: index into the view's groups
  int level = 0;    // nesting depth
};

struct TGridGroup {
  int column = -1;  // index into the grouping columns
  Variant value;
  std::string text;
  std::string path;  // the values of this group and its parents (expanded state)
  int parent = -1;
  std::vector<int> children;  // groups
  std::vector<int> records;   // records of this group (all levels below)
  bool expanded = false;
};

// The rows of a view, bound to a dataset or set by code.
class TGridDataController {
 public:
  explicit TGridDataController(TGridView& view);
  ~TGridDataController();
  TGridDataController(const TGridDataController&) = delete;
  TGridDataController& operator=(const TGridDataController&) = delete;

  TDataSource* DataSource() const;
  void SetDataSource(TDataSource* source);
  TDataSet* DataSet() const;
  // Fields that identify a record, separated by ";".
  std::string KeyFieldNames;
  bool Bound() const { return DataSource() != nullptr; }

  int RecordCount() const { return static_cast<int>(records_.size()); }
  const TGridRecord& Record(int index) const { return records_.at(static_cast<size_t>(index)); }
  Variant Value(int record, const TGridColumn* column) const;
  std::string DisplayText(int record, const TGridColumn* column) const;

  // Reloads every row from the dataset now.
  void Refresh();
  void BeginUpdate();
  void EndUpdate();
  bool Updating() const { return updateCount_ > 0; }
  // How many full walks of the dataset have run (for tests and benchmarks).
  int LoadCount() const { return loadCount_; }

  // ---- unbound rows
  void SetRecordCount(int count);
  void SetValue(int record, TGridColumn* column, const Variant& value);
  void Clear();

  // The record whose key fields hold `key` (text form), -1 when none.
  int FindRecordByKey(const std::string& key) const;
  // The current dataset record's key text.
  std::string CurrentKey() const;

 private:
  friend class TGridView;
  class Link;
  // The fields a record is read from, found by name once for a reload
  // rather than once per record: a column's field by its slot, the key
  // fields (a null entry: no such field) and the master-detail link's.
  struct TReadPlan {
    std::vector<std::pair<size_t, TField*>> Columns;
    bool KeyByFields = false;
    std::vector<TField*> Key;
    bool HasLink = false;
    std::vector<TField*> Link;
  };
  TReadPlan PlanRead() const;
  void Load();
  void ReadRecord(TGridRecord& rec, const TReadPlan& plan);
  void UpdateCurrentRecord();
  void DataSetScrolled();
  void StructureChanged();
  void ApplyChange(bool structural);
  std::string KeyOf() const;

  TGridView& view_;
  std::unique_ptr<Link> link_;
  std::vector<TGridRecord> records_;
  std::map<std::string, int> byKey_;
  int updateCount_ = 0;
  bool pendingReload_ = false;
  bool pendingFocus_ = false;
  bool syncing_ = false;
  int loadCount_ = 0;
};

// The view base: what the list ancestor's CurrentTV holds.
class TGridView : public TComponent {
 public:
  explicit TGridView(TComponent* owner);
  ~TGridView() override;
  std::string ClassName() const override { return "TGridView"; }

  TGrid* Grid() const { return grid_; }
  TGridLevel* Level() const { return level_; }
  TGridDataController& DataController() { return *controller_; }
  const TGridDataController& DataController() const { return *controller_; }

  // ---- columns, bands, summaries
  int ColumnCount() const { return static_cast<int>(columns_.size()); }
  TGridColumn* Columns(int i) const { return columns_.at(static_cast<size_t>(i)); }
  TGridColumn* FindColumn(const std::string& name) const;
  TGridColumn* ColumnByFieldName(const std::string& fieldName) const;
  // Creates a column owned by the view's owner.
  virtual TGridColumn* CreateColumn();
  // The visible columns in display order (bands first, then index).
  std::vector<TGridColumn*> VisibleColumns() const;
  // The band a column shows under (one it names that is missing: the first);
  // -1 in a view without bands.
  int ColumnBand(const TGridColumn* column) const;
  int BandCount() const { return static_cast<int>(bands_.size()); }
  TGridBand* Bands(int i) const { return bands_.at(static_cast<size_t>(i)); }
  TGridBand* AddBand();
  // Takes a band or summary item made elsewhere (the layout loader).
  void AdoptBand(TGridBand* band);
  void AdoptSummary(TGridSummaryItem* item);
  const std::vector<TGridSummaryItem*>& SummaryItems() const { return summaries_; }
  TGridSummaryItem* AddSummary(TGridSummaryKind kind, TGridColumn* column, const std::string& format, bool group);
  void RemoveSummaries();

  // ---- options
  bool Editing = false;          // cell editing allowed at all
  bool CellSelect = true;        // false: rows are selected only, no cell focus
  bool MultiSelect = false;
  bool GroupByBox = true;
  bool AlternateGroupStyle = false;
  bool EvenRowColoring = false;
  bool Footer = true;
  bool IncSearch = false;
  TGridColumn* IncSearchItem = nullptr;
  bool GoToNextCellOnEnter = false;
  // The visible columns are scaled to fill the view's width (see
  // ColumnGeometry); the columns' own widths keep their proportions.
  bool ColumnAutoWidth = false;
  std::string NoDataText = "<No data to display>";
  TGridFilterBoxPosition FilterBoxPosition = TGridFilterBoxPosition::fpTop;
  // The preview row: under the cells of each data row, one line of
  // PreviewHeight pixels showing PreviewColumn's text across the row's
  // width.  The column shows there whatever its Visible says; a layout
  // hides it among the cells.
  bool Preview = false;
  TGridColumn* PreviewColumn = nullptr;
  int PreviewHeight = 18;
  // Whether data rows carry the preview line.
  bool ShowsPreview() const { return Preview && PreviewColumn != nullptr; }
  // The height of a data row: its cells and, when shown, its preview line.
  int DataRowHeight() const { return RowHeight + (ShowsPreview() ? PreviewHeight : 0); }
  // A data row's preview text (its column's cell text).
  std::string PreviewText(int record) const;

  // ---- the structured filter
  TGridFilter& Filter() { return filter_; }
  const TGridFilter& Filter() const { return filter_; }
  // Call after changing Filter().
  void FilterChanged();
  // The distinct display texts of a column over the rows (its value drop-down).
  std::vector<std::string> ColumnFilterValues(const TGridColumn* column) const;
  // A user's pick in the value drop-down: the column's filter becomes "= text".
  void SetColumnFilterValue(TGridColumn* column, const std::string& text);
  // The folder filter files are saved to and loaded from.
  std::string FilterPath;
  // The filter dialogs (modal); false when cancelled or refused.
  bool ShowCustomFilterDialog();
  bool LoadFilterFromDialog();
  bool SaveFilterToDialog();

  // ---- column customisation
  // The customisation form (modal, see gridcustomize.h); true when it showed
  // a hidden column or band again.
  bool ShowCustomizationForm();
  // Shows a hidden column again before `before` (in its band), or, without
  // one, after every column of band `band` (-1: of the view).
  void ShowColumnAt(TGridColumn* column, TGridColumn* before, int band = -1);

  // ---- the shown rows
  int RowCount() const { return static_cast<int>(rows_.size()); }
  const TGridRow& Row(int i) const { return rows_.at(static_cast<size_t>(i)); }
  // Records passing the filter, sorted (all groups).
  const std::vector<int>& SortedRecords() const { return sorted_; }
  const std::vector<TGridGroup>& Groups() const { return groups_; }
  std::vector<TGridColumn*> GroupingColumns() const;
  std::vector<TGridColumn*> SortingColumns() const;
  void Expand(int row, bool expand);
  void FullExpand();
  void FullCollapse();
  // The row showing `record`, -1 when it is filtered out or collapsed.
  int RowOfRecord(int record) const;

  // ---- focus and selection
  int FocusedRow() const { return focusedRow_; }
  int FocusedRecord() const;
  TGridColumn* FocusedColumn() const { return focusedColumn_; }
  void SetFocusedColumn(TGridColumn* column);
  // Focuses a row and moves the dataset there; false when it cannot.
  bool SetFocusedRow(int row);
  // Selected records in the order they were selected.
  const std::vector<int>& SelectedRecords() const { return selected_; }
  int SelectedRowCount() const { return static_cast<int>(selected_.size()); }
  void SelectRow(int row, bool add);
  void ClearSelection();
  bool IsRecordSelected(int record) const;

  // ---- summaries
  // The footer text under a column (several items joined by "  ").
  std::string FooterText(const TGridColumn* column) const;
  // The same over some of the records (a master row's detail records).
  std::string FooterText(const TGridColumn* column, const std::vector<int>& records) const;
  // A footer item's value (Null without rows for min/max/average).
  Variant SummaryValue(const TGridSummaryItem* item, const std::vector<int>& records) const;
  std::string SummaryText(const TGridSummaryItem* item, const std::vector<int>& records) const;
  std::string GroupSummaryText(int group, const TGridColumn* column) const;
  std::string GroupRowText(int group) const;

  // ---- user's entry points ("" or the reason for the refusal)
  // A click on a cell: focuses and selects it (Ctrl, Shift as a click
  // takes them), and a plain click on a check box toggles it.
  std::string ClickCell(int row, TGridColumn* column, TShiftState shift = 0);
  // The same without the toggle: the cell the keys move to.
  std::string FocusCell(int row, TGridColumn* column, TShiftState shift = 0);
  std::string ClickHeader(TGridColumn* column, TShiftState shift = 0);
  std::string DoubleClick(int row);
  // A master row's expand button, or a group row: expands or collapses it.
  std::string ToggleExpand(int row);
  // A click of the pointer: on the focused cell (without Ctrl or Shift, not
  // a check box) it opens the cell's editor, refused as ShowEditor refuses
  // (the refusal is also LastRefusal, as a key's is); elsewhere it is
  // ClickCell.
  std::string MouseClickCell(int row, TGridColumn* column, TShiftState shift = 0);
  // Keys reach handlers first (OnKeyDown of the grid), then the view.
  void KeyDown(TKey& key, TShiftState shift);
  void KeyPress(char& key);
  // Header gestures: dragging a header's right border to `width` (at least
  // the column's MinWidth); dragging a header onto another, the column goes before
  // `target` (after it with `after`) and, banded, into its band; dragging a
  // band's header onto another moves the band; dragging a header onto the
  // group-by box groups by the column at `position` among the grouping
  // columns, -1 (dragged out of the box) ungroups it.
  std::string ResizeColumn(TGridColumn* column, int width);
  // A header's right border dragged to `right` (from the view's left) in a
  // view `viewWidth` wide: with ColumnAutoWidth the column's own width is
  // set so that the scaled geometry puts the border there, as near as whole
  // pixels allow (the last column's border stays at the view's edge);
  // otherwise ResizeColumn to `right` less the column's left.
  std::string DragColumnBorder(TGridColumn* column, int right, int viewWidth);
  std::string MoveColumn(TGridColumn* column, TGridColumn* target, bool after = false);
  std::string MoveBand(TGridBand* band, TGridBand* target, bool after = false);
  std::string GroupByColumn(TGridColumn* column, int position);
  // Incremental search on the search column from the focused row.
  bool IncrementalSearch(const std::string& text);
  // Why the last key typed did nothing ("" when it acted).
  std::string LastRefusal;
  std::string IncSearchText() const { return incSearch_; }

  // ---- in-cell editing (see gridedit.cpp)
  bool IsEditing() const { return editing_; }
  const std::string& EditText() const { return editText_; }
  // The editor's whole text as a real editor holds it (a paste, a deletion
  // at its caret, a pick from a combo's list); a pick (`chosen`) of an
  // immediate-post editor is written at once.  False when no editor is open
  // or the pick could not be written.
  bool SetEditText(const std::string& text, bool chosen = false);
  // Why the focused cell cannot be edited ("" when it can).
  std::string EditRefusal(int row, const TGridColumn* column) const;
  // Opens the editor on the focused cell; "" or the refusal.
  std::string ShowEditor();
  // Writes the editor's value to the field; false when it does not convert
  // or the validate event refuses (the focus stays in the cell).
  bool PostEditValue();
  void HideEditor(bool post);
  // Writes the focused row when the dataset is editing it.
  void PostRow();
  // The editor's value of a lookup or fixed-list combo (texts of its list).
  std::vector<std::string> EditorListItems(TGridColumn* column);
  // A lookup combo's drop-down: one row per list record, one text per list
  // field (the first is EditorListItems' text), and the columns' captions.
  std::vector<std::vector<std::string>> EditorListRows(TGridColumn* column);
  static std::vector<std::string> EditorListCaptions(const TGridColumn* column);

  // ---- events (handlers first)
  std::function<void(TGridView* view, int record, TGridColumn* column, bool& allow)> OnEditing;
  std::function<void(TGridView* view, int previousRecord, int record)> OnFocusedRecordChanged;
  // The focus moved from one column to another (either may be null).
  std::function<void(TGridView* view, TGridColumn* previous, TGridColumn* column)> OnFocusedItemChanged;
  std::function<void(TGridView* view)> OnSelectionChanged;
  // A click on a data row's cell, once the focus is there (column null for
  // a click that names none).
  std::function<void(TGridView* view, int record, TGridColumn* column)> OnCellClick;
  std::function<void(TGridView* view, TGridSummaryItem* item, const Variant& value, std::string& text)>
      OnSummaryText;
  // Style of one cell: colour and bold; change them.
  std::function<void(TGridView* view, int record, TGridColumn* column, TColor& color, bool& bold)> OnCellStyle;
  TNotifyEvent OnDblClick;
  TKeyEvent OnKeyDown;
  // Unbound rows: before a cell's editor opens.
  std::function<void(TGridView* view, int record, TGridColumn* column)> OnEditStart;

  // A cell's text as shown (display format, editor items, OnGetDisplayText).
  std::string CellText(int record, const TGridColumn* column) const;
  // The picture an image combo cell draws: its item's, else the default
  // image; -1 for none (no image list, or another kind of cell).
  int CellImageIndex(int record, const TGridColumn* column) const;
  // How a cell's text sits (see TGridColumn::Alignment).
  TAlignment CellAlignment(int record, const TGridColumn* column) const;
  // `text` as a cell `width` pixels wide shows it in `font`, the padding
  // taken off both sides: whole when it fits, else cut and ended with "...".
  static std::string FitCellText(const TFont& font, const std::string& text, int width);
  // The three points of a check mark (a tick) drawn in `box`, as the cells
  // and the printed grid draw it.
  static std::vector<TPoint> CheckMarkPoints(const TRect& box);
  // A text picture of what is shown: headers, rows, group rows, footers.
  virtual std::string Dump() const;

  // ---- column geometry
  // Where a visible column is drawn across a view `viewWidth` pixels wide,
  // in display order: its left edge from the view's left and its width.
  // Paint and HitTest place columns by it.  With ColumnAutoWidth the widths
  // fill the view exactly, in the proportions of the columns' own widths,
  // none below its MinWidth (columns whose minimums exceed the view overflow
  // it); otherwise they are the columns' own widths.
  struct TColumnPlace {
    TGridColumn* column = nullptr;
    int left = 0;
    int width = 0;
    int band = -1;  // the band it shows under; -1 in a view without bands
    // ShownColumns: the part of the column in sight, [clipLeft, clipRight)
    // from the view's left (a column scrolled partly under a fixed band is
    // cut there).
    int clipLeft = 0;
    int clipRight = 0;
  };
  std::vector<TColumnPlace> ColumnGeometry(int viewWidth) const;

  // ---- sideways scrolling
  // Pixels the scrolling columns are moved left by; the columns of fixed
  // bands stay at their edge of the view.  Within [0, MaxLeftPos] of the
  // view width it is used with.
  int LeftPos() const { return leftPos_; }
  // Clamped to the range of the grid's view width; asks for a repaint.
  void SetLeftPos(int pos);
  // How far the columns can scroll in a view `viewWidth` wide (0 when they
  // fit).
  int MaxLeftPos(int viewWidth) const;
  // Where the visible columns are shown in a view `viewWidth` wide, in
  // display order: the fixed-left columns at their places, the scrolling
  // ones moved by LeftPos and cut to the room between the fixed bands (one
  // scrolled wholly out of it is left out), the fixed-right ones at the
  // view's right edge.  Columns that fit are shown as ColumnGeometry has
  // them.
  std::vector<TColumnPlace> ShownColumns(int viewWidth) const;
  // Scrolls the least that shows the column whole (its left edge when it
  // is wider than the room between the fixed bands).
  void MakeColumnVisible(const TGridColumn* column);
  // The font cells and headers are painted and measured with.
  TFont PaintFont() const;
  // A column's width fitting its caption (as the header shows it) and the
  // texts of the rows shown, measured as Paint draws them (bold where the
  // cell style event makes them bold), with the cell
  // padding on both sides; never below MinWidth.
  int BestFitWidth(const TGridColumn* column) const;
  // Sets the column's width to BestFitWidth (nullptr: every visible column).
  void ApplyBestFit(TGridColumn* column = nullptr);
  // A header's text: the caption and the sort mark.
  std::string HeaderText(const TGridColumn* column) const;
  // Space between a cell's edge and its text; the indent of a group level;
  // a check box's side.
  static constexpr int kCellPadding = 3;
  static constexpr int kGroupIndent = 16;
  static constexpr int kCheckBoxSize = 12;
  static constexpr int kExpandButtonSize = 11;
  static constexpr int kSortArrowSize = 8;

  // ---- lines: what the view scrolls by
  // A row is one line; under an expanded master row its detail levels take
  // lines of their own (each level's column headers, its records, its
  // footer).  Paint, HitTest, CellRect, ExpandButtonRect and RowShown take
  // the first line shown, so a master with more details than fit can be
  // scrolled through.  A card view scrolls by cards: its lines are its rows.
  virtual int LineCount() const;
  // The line a row is painted on (RowCount(): the line count).
  virtual int LineOfRow(int row) const;
  // The scroll range: the highest first line, from which the last line is
  // shown at the bottom.
  virtual int LastFirstLine(const TRect& rect) const;
  // The first line that keeps `row` shown whole: `firstLine` itself when it
  // does, else the nearest one that does.
  virtual int FirstLineShowing(const TRect& rect, int firstLine, int row) const;

  // Paint of the shown lines from `firstLine` on the rectangle.
  virtual void Paint(TCanvas& canvas, const TRect& rect, int firstLine) const;
  // What a point of the painted rectangle shows (for mouse gestures).  In a
  // card view a card is a Row and its card rows are its columns.
  struct THit {
    enum Area { None, GroupByBox, Band, Header, Row, Detail, Footer } area = None;
    // Row: the row; Detail: the master row the detail line is under.
    int row = -1;
    // The column under x; in the group-by box, the grouped column whose
    // button is there (nullptr between buttons).
    TGridColumn* column = nullptr;
    // Band and Header: the band under x.
    TGridBand* band = nullptr;
    // Header: on the column's right border (a drag there resizes it).
    bool border = false;
    // Group-by box: the grouping position a header dropped here takes.
    int groupPosition = -1;
    // Row: on a master row's expand button.
    bool expandButton = false;
    // Detail: the detail level and the index among the master row's detail
    // records (-1: the line of the detail's column headers); `column` is
    // the detail view's column under x.
    TGridLevel* detail = nullptr;
    int detailIndex = -1;
    // Detail: the detail view's footer line (its summaries of the master
    // row's detail records).
    bool detailFooter = false;
  };
  virtual THit HitTest(const TRect& rect, int firstLine, int x, int y) const;
  // Where things are painted on the rectangle: a cell of a shown row (empty
  // when scrolled out or not shown; in a card view the card row), a master
  // row's expand button (empty for other rows), the group-by box's button of
  // each grouping column.
  virtual TRect CellRect(const TRect& rect, int firstLine, int row, const TGridColumn* column) const;
  TRect ExpandButtonRect(const TRect& rect, int firstLine, int row) const;
  std::vector<TRect> GroupByButtons(const TRect& rect) const;
  // How many lines (cards) the rectangle shows at once (the page step).
  virtual int RowsInView(const TRect& rect) const;
  // Whether a row (card) is shown whole from `firstLine` on.
  virtual bool RowShown(const TRect& rect, int firstLine, int row) const;
  // Rows of the active view whose level has detail levels are master rows:
  // each has an expand button, and its expanded details are painted under it.
  bool ShowsDetails() const;
  int RowHeight = 18;
  int HeaderHeight = 18;
  // Off: no column headers (the rows start at the top) and no line under
  // each row.
  bool ShowHeader = true;
  bool GridLines = true;

  // Set by the layout loader; the grid attaches the view.
  void SetGrid(TGrid* grid) { grid_ = grid; }
  void SetLevel(TGridLevel* level) { level_ = level; }
  // Called whenever rows, sorting, grouping, filter or summaries change.
  void Rebuild();
  void ColumnsChanged();
  // Forgets the prepared sort values of one record (-1: of all).
  void InvalidateSortKeys(int record);
  // Asks the grid's peer to repaint (held during BeginUpdate).
  void Invalidate();
  int PaintCount() const { return paintCount_; }

 protected:
  void Notification(TComponent* component, TOperation operation) override;
  void Loaded() override;
  std::string DumpTable() const;
  // The top of the column headers and of the first row.
  int HeaderTop(const TRect& rect) const;
  int RowsTop(const TRect& rect) const;
  int FooterTop(const TRect& rect) const;
  // The lines painted from `firstLine` on, down to the footer: each row, and
  // under an expanded master row its detail lines.
  struct TRowLine {
    int row = -1;
    int top = 0;
    TGridLevel* detail = nullptr;  // a detail line under `row`
    int detailIndex = -1;          // -1: the detail's column headers
    int detailRecord = -1;
    bool detailFooter = false;     // the detail's footer (detailIndex -1)
  };
  std::vector<TRowLine> RowLines(const TRect& rect, int firstLine) const;
  // How high a line is painted: a data row of this view with its preview.
  int LineHeight(const TRowLine& line) const;
  // The detail lines under a row (none unless it is an expanded master row),
  // their tops not set.
  std::vector<TRowLine> DetailLines(int row) const;
  // The indent of a row's first cell: its group level, and a master row's
  // expand button.
  int RowIndent(const TGridRow& row) const;
  void PaintDetailLine(TCanvas& canvas, const TRect& rect, const TRowLine& line) const;
  // Where a master row's detail lines start across.
  int DetailLeft(const TRect& rect, int row) const;
  void PaintHeader(TCanvas& canvas, const TColumnPlace& place, int left, int y) const;
  void PaintCells(TCanvas& canvas, const std::vector<TColumnPlace>& cols, int left, int y, int record, bool focused,
                  bool shaded, int indent) const;
  void PaintFooter(TCanvas& canvas, const std::vector<TColumnPlace>& cols, const TRect& area,
                   const std::vector<int>& records) const;
  // The dump's footer texts over `records` ("" without any).
  std::string FooterDump(const std::vector<int>& records) const;

 private:
  friend class TGridColumn;
  friend class TGridDataController;
  friend class TGridCardView;
  void AddColumn(TGridColumn* column);
  void RemoveColumn(TGridColumn* column);
  // ColumnGeometry with `column` given its own width `width`.
  std::vector<TColumnPlace> ColumnGeometryWith(int viewWidth, const TGridColumn* column, int width) const;
  void Sort();
  void BuildGroups();
  void BuildRows();
  void AfterReload(const std::string& focusKey);
  void SyncFocusToDataSet();
  void MoveDataSetToFocus();
  bool RowMatchesFilter(int record) const;
  std::string CellRefusal(int row, TGridColumn* column) const;
  bool MoveFocusedCell(int delta);
  bool LeaveRow();
  bool StartEdit(const std::string& initialText, bool replace);
  bool ToggleCheck();

  TGrid* grid_ = nullptr;
  TGridLevel* level_ = nullptr;
  std::unique_ptr<TGridDataController> controller_;
  std::vector<TGridColumn*> columns_;
  std::vector<TGridBand*> bands_;
  std::vector<TGridSummaryItem*> summaries_;
  int nextSlot_ = 0;
  TGridFilter filter_;

  std::vector<int> sorted_;
  std::unique_ptr<TGridSortKeys> sortKeys_;
  std::vector<TGridGroup> groups_;
  std::vector<int> topGroups_;
  std::vector<TGridRow> rows_;
  std::map<std::string, bool> expandedPaths_;
  int focusedRow_ = -1;
  std::string focusedKey_;
  TGridColumn* focusedColumn_ = nullptr;
  std::vector<int> selected_;
  int anchorRow_ = -1;
  std::string incSearch_;
  bool editing_ = false;
  std::string editText_;
  bool rowEdited_ = false;
  int paintCount_ = 0;
  bool invalidatePending_ = false;
  int leftPos_ = 0;
};

class TGridTableView : public TGridView {
 public:
  explicit TGridTableView(TComponent* owner) : TGridView(owner) {}
  std::string ClassName() const override { return "TGridTableView"; }
};

class TGridBandedTableView : public TGridTableView {
 public:
  explicit TGridBandedTableView(TComponent* owner) : TGridTableView(owner) {}
  std::string ClassName() const override { return "TGridBandedTableView"; }
};

class TGridCardView : public TGridView {
 public:
  explicit TGridCardView(TComponent* owner);
  std::string ClassName() const override { return "TGridCardView"; }
  TGridColumn* CreateColumn() override;
  int CardWidth = 200;
  TColor CardBorderColor = clGray;
  TColor SelectedColor = clNavy;
  std::string Dump() const override;
  void Paint(TCanvas& canvas, const TRect& rect, int firstRow) const override;
  THit HitTest(const TRect& rect, int firstRow, int x, int y) const override;
  TRect CellRect(const TRect& rect, int firstRow, int row, const TGridColumn* column) const override;
  int RowsInView(const TRect& rect) const override;
  bool RowShown(const TRect& rect, int firstRow, int row) const override;
  int LineCount() const override;
  int LineOfRow(int row) const override;
  int LastFirstLine(const TRect& rect) const override;
  int FirstLineShowing(const TRect& rect, int firstLine, int row) const override;
  // Where the cards from `firstRow` on are painted: top to bottom, then in
  // the next column of cards, as far as the rectangle reaches.
  struct TCardPlace {
    int row = -1;
    TRect rect;
  };
  std::vector<TCardPlace> CardPlaces(const TRect& rect, int firstRow) const;
  // A card row's place in a card.
  TRect CardRowRect(const TRect& card, const TGridColumn* column) const;
  // A memo row's text as its lines: broken at line breaks and wrapped at
  // word boundaries to the row's width (a word wider than the row is cut
  // at that width).
  std::vector<std::string> MemoTextLines(int record, const TGridColumn* column) const;
  // The first of a memo row's lines shown; the rest scrolls.
  int MemoTopLine(int record, const TGridColumn* column) const;
  // The wheel over a card's memo row: `notches` lines down (negative: up),
  // kept within its text; false when the row has nothing to scroll.
  bool MemoWheel(int row, const TGridColumn* column, int notches);

 private:
  std::map<std::pair<int, const TGridColumn*>, int> memoTop_;
};

// A level shows one view; child levels are detail levels whose views hold the
// detail rows of every master row, linked by key fields.
class TGridLevel : public TComponent {
 public:
  explicit TGridLevel(TComponent* owner);
  ~TGridLevel() override;
  std::string ClassName() const override { return "TGridLevel"; }
  TGridView* GridView() const { return view_; }
  void SetGridView(TGridView* view);
  TGridLevel* ParentLevel() const { return parent_; }
  void SetParentLevel(TGridLevel* parent);
  const std::vector<TGridLevel*>& Levels() const { return children_; }
  TGrid* Grid() const { return grid_; }
  void SetGrid(TGrid* grid) { grid_ = grid; }
  bool Visible = true;
  std::string Caption;
  // Master-detail: the master view's fields and this view's fields that hold
  // the same values.
  std::string MasterKeyFieldNames, DetailKeyFieldNames;

 protected:
  void Notification(TComponent* component, TOperation operation) override;

 private:
  TGrid* grid_ = nullptr;
  TGridView* view_ = nullptr;
  TGridLevel* parent_ = nullptr;
  std::vector<TGridLevel*> children_;
};

class TGrid : public TWindowedControl, public IPendingEditValue {
 public:
  explicit TGrid(TComponent* owner);
  ~TGrid() override;
  std::string ClassName() const override { return "TGrid"; }

  const std::vector<TGridLevel*>& Levels() const { return levels_; }
  void AddLevel(TGridLevel* level);
  // The view of the first level (what a user works in).
  TGridView* ActiveView() const;
  void SetActiveView(TGridView* view);
  // The view the user works in now: the first level's view, or the detail
  // view last clicked; keys go to it.  A click on a master row gives the
  // first level's view back.
  TGridView* FocusedView() const;
  void SetFocusedView(TGridView* view);
  TNotifyEvent OnFocusedViewChanged;
  const std::vector<TGridView*>& Views() const { return views_; }
  void AddView(TGridView* view);

  // ---- master-detail (a detail level under the active view's level)
  // The detail records of a master row in `detail`'s view.
  std::vector<int> DetailRecords(TGridLevel* detail, int masterRecord) const;
  bool DetailExpanded(int masterRecord) const;
  // Expands or collapses a master row's details; the expanding event runs
  // before a row first expands and may open the detail dataset.
  void SetDetailExpanded(int masterRecord, bool expanded);
  void ExpandAllDetails(bool expanded);
  std::function<void(TGrid* grid, int masterRecord, bool& allow)> OnDetailExpanding;
  // A click on a detail row focuses its view on that record (the cell's
  // column, Ctrl and Shift as ClickCell takes them); a double-click also
  // reaches the detail view's double-click.
  std::string DetailClick(TGridLevel* detail, int masterRecord, int detailIndex, TGridColumn* column = nullptr,
                          TShiftState shift = 0);
  std::string DetailDoubleClick(TGridLevel* detail, int masterRecord, int detailIndex);

  // Writes the value of every view's open cell editor (a value that does
  // not convert stays in its editor).
  void PostEditValue() override;
  // The width the views are painted across: what a backend shows inside
  // its scroll bars (set by its peer), else (headless) the control's.
  int ViewWidth() const { return viewportWidth_ > 0 ? viewportWidth_ : Width(); }
  void SetViewportWidth(int width);

  void KeyDown(TKey& key, TShiftState shift) override;
  void KeyPress(char& key) override;
  void Paint(TCanvas& canvas) override;
  std::string DescribeState() const override;
  std::string Dump() const;
  void Changed(const char* property) { TControl::Changed(property); }

 protected:
  void Notification(TComponent* component, TOperation operation) override;

 private:
  TGridView* active_ = nullptr;
  TGridView* focused_ = nullptr;
  std::vector<TGridLevel*> levels_;
  std::vector<TGridView*> views_;
  std::set<std::string> expandedMasters_;  // by the master record's key
  std::set<std::string> expandedOnce_;
  int viewportWidth_ = 0;
  // The detail view's row of a master row's detail record; -1 and `why`.
  int DetailRow(TGridLevel* detail, int masterRecord, int detailIndex, std::string& why) const;
};

// The grid's log: a layout or filter file that could not be used, an item
// skipped.  Defaults to standard error; tests catch the lines.
void SetGridLogHandler(std::function<void(const std::string& line)> handler);
void GridLog(const std::string& line);

// Registers the grid's component kinds with the layout loader.
void RegisterGridClasses(TClassRegistry& registry);

}  // namespace ks
