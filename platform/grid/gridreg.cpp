// The grid's component kinds for the layout loader.
//
//   TGrid cxGrid {
//     TGridBandedTableView cxGridBandedTV {
//       DataSource = dsCheckIn; KeyFieldNames = "Person_ID;Session_ID"
//       TGridBand { Caption = "Name" }
//       TGridColumn colLast { Caption = "Last"; FieldName = "vLast_Name"; Band = 0 }
//       TGridSummaryItem { Kind = skCount; Column = colLast; Format = "# mbrs" }
//     }
//     TGridLevel cxGridLevel1 { GridView = cxGridBandedTV
//       TGridLevel lvlDetail { GridView = tvDetail; MasterKeyFieldNames = "Payment_ID"; DetailKeyFieldNames = "Payment_ID" }
//     }
//   }
//   TGridEditRepository repo { TGridEditRepositoryItem riFlag { Properties.Kind = ekImageComboBox ... } }
//
// Image combo items are texts "value;image index;description".
#include "platform/grid/grid.h"
#include "platform/ui/formloader.h"
#include "platform/ui/imglist.h"
#include "platform/ui/layoutprops.h"

namespace ks {

namespace {

using layout::AsInt;

// The names a layout may give for Properties.Kind. A new editor kind can be set from a layout only
// once it has a row here.
const std::vector<std::pair<const char*, TGridEditorKind>> kEditorKinds = {
    {"ekText", TGridEditorKind::ekText},
    {"ekCheckBox", TGridEditorKind::ekCheckBox},
    {"ekComboBox", TGridEditorKind::ekComboBox},
    {"ekLookupComboBox", TGridEditorKind::ekLookupComboBox},
    {"ekImageComboBox", TGridEditorKind::ekImageComboBox},
    {"ekDate", TGridEditorKind::ekDate},
    {"ekCurrency", TGridEditorKind::ekCurrency},
    {"ekSpin", TGridEditorKind::ekSpin},
    {"ekMemo", TGridEditorKind::ekMemo},
};

// Layout names for a column's SortOrder. They differ from the words the saved INI layouts use
// (None, Ascending, Descending), so the two sets must not be mixed up.
const std::vector<std::pair<const char*, TGridSortOrder>> kSortOrders = {
    {"soNone", TGridSortOrder::soNone},
    {"soAscending", TGridSortOrder::soAscending},
    {"soDescending", TGridSortOrder::soDescending},
};

// Layout names for a summary item's Kind, with the sk prefix that the INI file's words (Count,
// Sum) lack.
const std::vector<std::pair<const char*, TGridSummaryKind>> kSummaryKinds = {
    {"skNone", TGridSummaryKind::skNone}, {"skCount", TGridSummaryKind::skCount},
    {"skSum", TGridSummaryKind::skSum},   {"skAverage", TGridSummaryKind::skAverage},
    {"skMin", TGridSummaryKind::skMin},   {"skMax", TGridSummaryKind::skMax},
};

// Splits at the first two semicolons only, so later ones stay in the description. "1;4;Paid" gives
// value "1", image 4 and description "Paid"; "1;4" has no description and shows its value "1"
// instead; "1" alone also leaves ImageIndex at its default.
TGridImageComboItem ParseImageItem(const std::string& text) {
  TGridImageComboItem item;
  const size_t a = text.find(';');
  const size_t b = a == std::string::npos ? std::string::npos : text.find(';', a + 1);
  item.Value = text.substr(0, a);
  // Without a second semicolon b is npos, the length comes out huge, and substr stops at the end
  // of the text. An index that is not a number becomes -1.
  if (a != std::string::npos) item.ImageIndex = StrToIntDef(text.substr(a + 1, b - a - 1), -1);
  item.Description = b == std::string::npos ? item.Value : text.substr(b + 1);
  return item;
}

// The editor properties, as "Properties.X" on columns and repository items.
template <class T, class Get>
void EditorProps(TClassInfo& info, Get get) {
  Enum<T, TGridEditorKind>(info, "Properties.Kind", kEditorKinds,
                           [get](T* c, TGridEditorKind k) { get(c).Kind = k; });
  Bool<T>(info, "Properties.ImmediatePost", [get](T* c, bool b) { get(c).ImmediatePost = b; });
  Str<T>(info, "Properties.ValueChecked", [get](T* c, const std::string& s) { get(c).ValueChecked = s; });
  Str<T>(info, "Properties.ValueUnchecked", [get](T* c, const std::string& s) { get(c).ValueUnchecked = s; });
  Strings<T>(info, "Properties.Items", [get](T* c, const std::vector<std::string>& s) { get(c).Items = s; });
  Strings<T>(info, "Properties.ImageItems", [get](T* c, const std::vector<std::string>& s) {
    get(c).ImageItems.clear();
    for (const std::string& t : s) get(c).ImageItems.push_back(ParseImageItem(t));
  });
  Ref<T, TImageList>(info, "Properties.Images", [get](T* c, TImageList* i) { get(c).Images = i; });
  Ref<T, TDataSource>(info, "Properties.ListSource", [get](T* c, TDataSource* s) { get(c).ListSource = s; });
  Str<T>(info, "Properties.KeyFieldNames", [get](T* c, const std::string& s) { get(c).KeyFieldNames = s; });
  Str<T>(info, "Properties.ListFieldNames", [get](T* c, const std::string& s) { get(c).ListFieldNames = s; });
  Str<T>(info, "Properties.ListColumnCaptions",
         [get](T* c, const std::string& s) { get(c).ListColumnCaptions = s; });
  Str<T>(info, "Properties.DisplayFormat", [get](T* c, const std::string& s) { get(c).DisplayFormat = s; });
  Prop<T>(info, "Properties.MemoLines",
          [get](T* c, const TLayoutValue& v, TLayoutContext& x) { get(c).MemoLines = AsInt(v, x); });
}

template <class T>
void ViewProps(TClassInfo& v) {
  Ref<T, TDataSource>(v, "DataSource", [](T* c, TDataSource* s) { c->DataController().SetDataSource(s); });
  Str<T>(v, "KeyFieldNames", [](T* c, const std::string& s) { c->DataController().KeyFieldNames = s; });
  Bool<T>(v, "Editing", [](T* c, bool b) { c->Editing = b; });
  Bool<T>(v, "CellSelect", [](T* c, bool b) { c->CellSelect = b; });
  Bool<T>(v, "MultiSelect", [](T* c, bool b) { c->MultiSelect = b; });
  Bool<T>(v, "GroupByBox", [](T* c, bool b) { c->GroupByBox = b; });
  Bool<T>(v, "AlternateGroupStyle", [](T* c, bool b) { c->AlternateGroupStyle = b; });
  Bool<T>(v, "EvenRowColoring", [](T* c, bool b) { c->EvenRowColoring = b; });
  Bool<T>(v, "Footer", [](T* c, bool b) { c->Footer = b; });
  Bool<T>(v, "ShowHeader", [](T* c, bool b) { c->ShowHeader = b; });
  Bool<T>(v, "GridLines", [](T* c, bool b) { c->GridLines = b; });
  Bool<T>(v, "IncSearch", [](T* c, bool b) { c->IncSearch = b; });
  Ref<T, TGridColumn>(v, "IncSearchItem", [](T* c, TGridColumn* col) { c->IncSearchItem = col; });
  Bool<T>(v, "GoToNextCellOnEnter", [](T* c, bool b) { c->GoToNextCellOnEnter = b; });
  Bool<T>(v, "ColumnAutoWidth", [](T* c, bool b) { c->ColumnAutoWidth = b; });
  Str<T>(v, "NoDataText", [](T* c, const std::string& s) { c->NoDataText = s; });
  Prop<T>(v, "RowHeight", [](T* c, const TLayoutValue& val, TLayoutContext& x) { c->RowHeight = AsInt(val, x); });
  Bool<T>(v, "Preview", [](T* c, bool b) { c->Preview = b; });
  Ref<T, TGridColumn>(v, "PreviewColumn", [](T* c, TGridColumn* col) { c->PreviewColumn = col; });
  Prop<T>(v, "PreviewHeight",
          [](T* c, const TLayoutValue& val, TLayoutContext& x) { c->PreviewHeight = AsInt(val, x); });
  Enum<T, TGridFilterBoxPosition>(v, "FilterBox",
                                  {{"fpTop", TGridFilterBoxPosition::fpTop}, {"fpNone", TGridFilterBoxPosition::fpNone}},
                                  [](T* c, TGridFilterBoxPosition p) { c->FilterBoxPosition = p; });
  Event<T>(v, "OnDblClick", &T::OnDblClick);
  Event<T>(v, "OnKeyDown", &T::OnKeyDown);
  Event<T>(v, "OnFocusedRecordChanged", &T::OnFocusedRecordChanged);
  Event<T>(v, "OnSelectionChanged", &T::OnSelectionChanged);
  Event<T>(v, "OnCellClick", &T::OnCellClick);
  Event<T>(v, "OnEditing", &T::OnEditing);
  Event<T>(v, "OnSummaryText", &T::OnSummaryText);
  Event<T>(v, "OnCellStyle", &T::OnCellStyle);
  Event<T>(v, "OnEditStart", &T::OnEditStart);
}

}  // namespace

// Can be called more than once: TGrid is registered first, and finding it means the whole set has
// been done. A class added here must stay below that check, and below the parent class it names.
void RegisterGridClasses(TClassRegistry& r) {
  if (r.Find("TGrid") != nullptr) return;
  auto& grid = r.Register<TGrid>("TGrid", "TWindowedControl");
  // The hook is registered for TGrid, so parent is cast without a check; the child can be anything
  // the layout nests here and is tested. A grid takes views and levels, and anything else throws
  // with the class name in the message.
  grid.adopt = [](TComponent* parent, TComponent* child) {
    auto* g = static_cast<TGrid*>(parent);
    if (auto* v = dynamic_cast<TGridView*>(child)) g->AddView(v);
    else if (auto* l = dynamic_cast<TGridLevel*>(child)) g->AddLevel(l);
    else throw EInvalidOperation("A " + child->ClassName() + " cannot be placed in a grid");
  };

  auto& level = r.Register<TGridLevel>("TGridLevel", "TComponent");
  // A level nested in another becomes its detail level. In the example above, lvlDetail gets
  // cxGridLevel1 as its parent level, and the MasterKeyFieldNames and DetailKeyFieldNames set on
  // it name the fields that tie the two together.
  level.adopt = [](TComponent* parent, TComponent* child) {
    auto* l = dynamic_cast<TGridLevel*>(child);
    if (l == nullptr) throw EInvalidOperation("A " + child->ClassName() + " cannot be placed in a grid level");
    l->SetParentLevel(static_cast<TGridLevel*>(parent));
  };
  // Setting the view of the grid's first top-level level also makes that view the active one.
  // Later levels and nested ones leave the active view alone, so in the example cxGridBandedTV is
  // shown and tvDetail is not. The level must already be in its grid when this runs, or the active
  // view is not set.
  Ref<TGridLevel, TGridView>(level, "GridView", [](TGridLevel* l, TGridView* v) {
    l->SetGridView(v);
    if (l->Grid() != nullptr && l->ParentLevel() == nullptr && l->Grid()->Levels().front() == l)
      l->Grid()->SetActiveView(v);
  });
  Bool<TGridLevel>(level, "Visible", [](TGridLevel* l, bool b) { l->Visible = b; });
  Str<TGridLevel>(level, "Caption", [](TGridLevel* l, const std::string& s) { l->Caption = s; });
  Str<TGridLevel>(level, "MasterKeyFieldNames", [](TGridLevel* l, const std::string& s) { l->MasterKeyFieldNames = s; });
  Str<TGridLevel>(level, "DetailKeyFieldNames", [](TGridLevel* l, const std::string& s) { l->DetailKeyFieldNames = s; });

  auto& view = r.Register<TGridView>("TGridView", "TComponent", false);
  // Columns join through SetView, while bands and summary items take two steps. The tests go by
  // dynamic_cast, so classes derived from these three are accepted as well. A child of another
  // type throws.
  view.adopt = [](TComponent* parent, TComponent* child) {
    auto* v = static_cast<TGridView*>(parent);
    if (auto* c = dynamic_cast<TGridColumn*>(child)) {
      c->SetView(v);
    } else if (auto* b = dynamic_cast<TGridBand*>(child)) {
      // Bands and summary items belong to their view.
      v->InsertComponent(b);
      // Comes after InsertComponent, so the view already owns the band when it is adopted; the
      // summary branch keeps the same order.
      v->AdoptBand(b);
    } else if (auto* s = dynamic_cast<TGridSummaryItem*>(child)) {
      v->InsertComponent(s);
      v->AdoptSummary(s);
    } else {
      throw EInvalidOperation("A " + child->ClassName() + " cannot be placed in a grid view");
    }
  };
  ViewProps<TGridView>(view);
  // The parent names form a chain: TGridBandedTableView to TGridTableView to TGridView. Neither
  // table class registers properties of its own, so a DataSource set on a banded view is found
  // only by following the chain up.
  r.Register<TGridTableView>("TGridTableView", "TGridView");
  r.Register<TGridBandedTableView>("TGridBandedTableView", "TGridTableView");
  auto& card = r.Register<TGridCardView>("TGridCardView", "TGridView");
  // These three exist for card views alone; the other view classes do not know the names.
  Prop<TGridCardView>(card, "CardWidth",
                      [](TGridCardView* c, const TLayoutValue& v, TLayoutContext& x) { c->CardWidth = AsInt(v, x); });
  Prop<TGridCardView>(card, "CardBorderColor", [](TGridCardView* c, const TLayoutValue& v, TLayoutContext& x) {
    c->CardBorderColor = layout::AsColor(v, x);
  });
  Prop<TGridCardView>(card, "SelectedColor", [](TGridCardView* c, const TLayoutValue& v, TLayoutContext& x) {
    c->SelectedColor = layout::AsColor(v, x);
  });

  // Properties with a setter must be set through it and not by writing a field; the others, such
  // as Caption, MinWidth and ReadOnly, are plain members.
  auto& col = r.Register<TGridColumn>("TGridColumn", "TComponent");
  Str<TGridColumn>(col, "Caption", [](TGridColumn* c, const std::string& s) { c->Caption = s; });
  Str<TGridColumn>(col, "FieldName", [](TGridColumn* c, const std::string& s) { c->SetFieldName(s); });
  Bool<TGridColumn>(col, "Visible", [](TGridColumn* c, bool b) { c->SetVisible(b); });
  Prop<TGridColumn>(col, "Width", [](TGridColumn* c, const TLayoutValue& v, TLayoutContext& x) { c->SetWidth(AsInt(v, x)); });
  Prop<TGridColumn>(col, "MinWidth", [](TGridColumn* c, const TLayoutValue& v, TLayoutContext& x) { c->MinWidth = AsInt(v, x); });
  // Band is a number, not a component reference, counted from 0. Printing puts a column whose
  // number fits no band under band 0.
  Prop<TGridColumn>(col, "Band", [](TGridColumn* c, const TLayoutValue& v, TLayoutContext& x) { c->SetBandIndex(AsInt(v, x)); });
  Enum<TGridColumn, TGridSortOrder>(col, "SortOrder", kSortOrders, [](TGridColumn* c, TGridSortOrder o) { c->SetSortOrder(o); });
  Prop<TGridColumn>(col, "SortIndex",
                    [](TGridColumn* c, const TLayoutValue& v, TLayoutContext& x) { c->SetSortIndex(AsInt(v, x)); });
  Prop<TGridColumn>(col, "GroupIndex",
                    [](TGridColumn* c, const TLayoutValue& v, TLayoutContext& x) { c->SetGroupIndex(AsInt(v, x)); });
  Bool<TGridColumn>(col, "ReadOnly", [](TGridColumn* c, bool b) { c->ReadOnly = b; });
  Enum<TGridColumn, TAlignment>(col, "Alignment", layout::AlignmentNames(), [](TGridColumn* c, TAlignment a) { c->SetAlignment(a); });
  Bool<TGridColumn>(col, "Editing", [](TGridColumn* c, bool b) { c->Editing = b; });
  Str<TGridColumn>(col, "HeaderHint", [](TGridColumn* c, const std::string& s) { c->HeaderHint = s; });
  Bool<TGridColumn>(col, "Highlighted", [](TGridColumn* c, bool b) { c->Highlighted = b; });
  Bool<TGridColumn>(col, "CaptionVisible", [](TGridColumn* c, bool b) { c->CaptionVisible = b; });
  Bool<TGridColumn>(col, "Bold", [](TGridColumn* c, bool b) { c->Bold = b; });
  Ref<TGridColumn, TGridEditRepositoryItem>(col, "RepositoryItem",
                                            [](TGridColumn* c, TGridEditRepositoryItem* i) { c->SetRepositoryItem(i); });
  // The lambda is called again for each property that is set, so it uses whatever Properties()
  // returns at that moment and keeps no reference between calls.
  EditorProps<TGridColumn>(col, [](TGridColumn* c) -> TGridEditorProperties& { return c->Properties(); });
  Event<TGridColumn>(col, "OnGetDisplayText", &TGridColumn::OnGetDisplayText);
  // Card rows are columns under another name: they add no properties, and a view adopts them
  // through the same branch as columns.
  r.Register<TGridCardRow>("TGridCardRow", "TGridColumn");

  auto& band = r.Register<TGridBand>("TGridBand", "TComponent");
  Str<TGridBand>(band, "Caption", [](TGridBand* b, const std::string& s) { b->Caption = s; });
  Bool<TGridBand>(band, "Visible", [](TGridBand* b, bool v) { b->Visible = v; });
  Prop<TGridBand>(band, "Width", [](TGridBand* b, const TLayoutValue& v, TLayoutContext& x) { b->Width = AsInt(v, x); });
  Enum<TGridBand, TGridBand::TFixedKind>(
      band, "FixedKind", {{"fkNone", TGridBand::fkNone}, {"fkLeft", TGridBand::fkLeft}, {"fkRight", TGridBand::fkRight}},
      [](TGridBand* b, TGridBand::TFixedKind k) { b->FixedKind = k; });

  auto& sum = r.Register<TGridSummaryItem>("TGridSummaryItem", "TComponent");
  Enum<TGridSummaryItem, TGridSummaryKind>(sum, "Kind", kSummaryKinds,
                                           [](TGridSummaryItem* s, TGridSummaryKind k) { s->Kind = k; });
  // Column and DisplayColumn are separate references to columns, and setting one here does not
  // fill in the other.
  Ref<TGridSummaryItem, TGridColumn>(sum, "Column", [](TGridSummaryItem* s, TGridColumn* c) { s->SetColumn(c); });
  Ref<TGridSummaryItem, TGridColumn>(sum, "DisplayColumn",
                                     [](TGridSummaryItem* s, TGridColumn* c) { s->SetDisplayColumn(c); });
  Str<TGridSummaryItem>(sum, "Format", [](TGridSummaryItem* s, const std::string& f) { s->Format = f; });
  Bool<TGridSummaryItem>(sum, "Group", [](TGridSummaryItem* s, bool b) { s->Group = b; });

  auto& repo = r.Register<TGridEditRepository>("TGridEditRepository", "TComponent");
  // Only checks the type. The repository keeps no list of its own here; a column reaches an item
  // through its RepositoryItem reference.
  repo.adopt = [](TComponent*, TComponent* child) {
    if (dynamic_cast<TGridEditRepositoryItem*>(child) == nullptr)
      throw EInvalidOperation("A " + child->ClassName() + " cannot be placed in an editor repository");
  };
  auto& item = r.Register<TGridEditRepositoryItem>("TGridEditRepositoryItem", "TComponent");
  // Gives repository items the same "Properties." names as columns, so a property added to
  // EditorProps reaches both. Here Properties is a plain member, where a column has a method.
  EditorProps<TGridEditRepositoryItem>(item,
                                       [](TGridEditRepositoryItem* i) -> TGridEditorProperties& { return i->Properties; });
}

}  // namespace ks
