/*
 * Lays out the custom filter form and implements the view's three filter dialogs: composing a
 * filter, loading one from a file and saving the current one. Composing and loading both build a
 * separate filter first and assign it to the view only on success, followed by FilterChanged.
 * Combo positions carry the meaning throughout: a column's position is its index in the view, an
 * operator's position its index in the table below.
 */
#include "platform/grid/gridfilterdlg.h"

#include <fstream>
#include <sstream>

#include "platform/grid/griddialog.h"
#include "platform/runtime/inifile.h"
#include "platform/ui/dialogs.h"

namespace ks {

namespace {

// BuildFilter looks the chosen operator up by list position, and the combo texts are made from
// this same table, so entries can be added or moved here without touching either. Every operator
// listed must manage with a single value, since each condition has one edit box.
const std::vector<std::pair<std::string, TGridFilterOperator>>& Operators() {
  static const std::vector<std::pair<std::string, TGridFilterOperator>> ops = {
      {"equals", TGridFilterOperator::foEqual},
      {"does not equal", TGridFilterOperator::foNotEqual},
      {"is less than", TGridFilterOperator::foLess},
      {"is less than or equal to", TGridFilterOperator::foLessEqual},
      {"is greater than", TGridFilterOperator::foGreater},
      {"is greater than or equal to", TGridFilterOperator::foGreaterEqual},
      {"is like", TGridFilterOperator::foLike},
      {"is not like", TGridFilterOperator::foNotLike},
      {"is blank", TGridFilterOperator::foBlanks},
      {"is not blank", TGridFilterOperator::foNonBlanks},
  };
  return ops;
}

}  // namespace

const std::vector<std::string>& FilterDialogOperatorTexts() {
  static const std::vector<std::string> texts = [] {
    std::vector<std::string> t;
    for (const auto& o : Operators()) t.push_back(o.first);
    return t;
  }();
  return texts;
}

TGridFilterDialog::TGridFilterDialog(TComponent* owner, TGridView& view) : TForm(owner), view_(view) {
  SetName("GridFilterDialog");
  SetCaption("Custom Filter");
  SetClientWidth(460);
  SetClientHeight(170);
  ComboColumn1 = MakeDialogControl<TComboBox>(this, "ComboColumn1", 8, 8, 140, 21);
  ComboOperator1 = MakeDialogControl<TComboBox>(this, "ComboOperator1", 156, 8, 140, 21);
  EditValue1 = MakeDialogControl<TEdit>(this, "EditValue1", 304, 8, 148, 21);
  RadioJoin = MakeDialogControl<TRadioGroup>(this, "RadioJoin", 8, 36, 200, 40);
  ComboColumn2 = MakeDialogControl<TComboBox>(this, "ComboColumn2", 8, 84, 140, 21);
  ComboOperator2 = MakeDialogControl<TComboBox>(this, "ComboOperator2", 156, 84, 140, 21);
  EditValue2 = MakeDialogControl<TEdit>(this, "EditValue2", 304, 84, 148, 21);
  ButtonOK = MakeDialogControl<TButton>(this, "ButtonOK", 296, 136, 75, 25);
  ButtonCancel = MakeDialogControl<TButton>(this, "ButtonCancel", 377, 136, 75, 25);
  RadioJoin->SetCaption("Join");
  RadioJoin->Items.Add("AND");
  RadioJoin->Items.Add("OR");
  RadioJoin->SetItemIndex(0);
  ButtonOK->SetCaption("OK");
  ButtonOK->ModalResult = mrOk;
  ButtonOK->Default = true;
  ButtonCancel->SetCaption("Cancel");
  ButtonCancel->ModalResult = mrCancel;
  ButtonCancel->Cancel = true;
  for (TComboBox* c : {ComboColumn1, ComboColumn2}) {
    c->Style = TComboBoxStyle::csDropDownList;
    // All columns are listed, hidden ones too. Leaving any out would break the match between list
    // position and view index that BuildFilter uses.
    for (int i = 0; i < view.ColumnCount(); ++i) c->Items.Add(view.Columns(i)->Caption);
  }
  for (TComboBox* c : {ComboOperator1, ComboOperator2}) {
    c->Style = TComboBoxStyle::csDropDownList;
    for (const std::string& t : FilterDialogOperatorTexts()) c->Items.Add(t);
    c->SetItemIndex(0);
  }
}

// Collects both conditions before touching `filter`, so a false return leaves it as it was.
bool TGridFilterDialog::BuildFilter(TGridFilter& filter) const {
  std::vector<TGridFilterItem> items;
  auto add = [&](TComboBox* col, TComboBox* op, TEdit* value) {
    // A condition without a column counts as left out, not as an error. Either one may be left
    // out; with neither chosen the result is an empty group, which passes all rows.
    if (col->ItemIndex() < 0) return true;
    if (op->ItemIndex() < 0) return false;
    TGridColumn* c = view_.Columns(col->ItemIndex());
    const TGridFilterOperator o = Operators()[static_cast<size_t>(op->ItemIndex())].second;
    // The typed text compares as a number when it reads as one.
    Variant v(value->Text());
    double d;
    if (TryStrToFloat(value->Text(), d)) v = Variant(d);
    // The component name is stored, not the caption, because evaluation and saved filters find
    // columns by name. An empty edit box gives an empty text, not Null, so "equals" then finds
    // empty texts but no Null cells. The blank operators ignore the value.
    items.push_back(TGridFilterItem::Condition(c->Name(), o, {v}));
    return true;
  };
  if (!add(ComboColumn1, ComboOperator1, EditValue1) || !add(ComboColumn2, ComboOperator2, EditValue2)) return false;
  filter.Clear();
  filter.Root = TGridFilterItem::Group(RadioJoin->ItemIndex() == 1, std::move(items));
  return true;
}

// ---- the view's filter dialogs ----

bool TGridView::ShowCustomFilterDialog() {
  // The form does not take over the view's present filter, and the result replaces that filter as
  // a whole instead of adding to it.
  TGridFilterDialog dialog(nullptr, *this);
  if (dialog.ShowModal() != mrOk) return false;
  TGridFilter f;
  if (!dialog.BuildFilter(f)) return false;
  filter_ = f;
  FilterChanged();
  return true;
}

bool TGridView::LoadFilterFromDialog() {
  TOpenDialog dlg(nullptr);
  dlg.Title = "Open";
  dlg.Filter = "Filters (*.flt)|*.flt";
  dlg.DefaultExt = "flt";
  dlg.InitialDir = FilterPath;
  if (!dlg.Execute()) return false;
  std::ifstream in(dlg.FileName, std::ios::binary);
  if (!in) {
    GridLog("filter file " + dlg.FileName + " could not be read");
    return false;
  }
  std::ostringstream ss;
  ss << in.rdbuf();
  TGridFilter f;
  // Column names are checked against this view, so a filter made for another view loses the
  // conditions whose columns are not found here.
  if (!f.LoadFromText(ss.str(), [this](const std::string& n) { return FindColumn(n) != nullptr; })) {
    GridLog("filter file " + dlg.FileName + " is not a grid filter; ignored");
    return false;
  }
  // Reached only after a successful load; cancelling, an unreadable file and a foreign format all
  // return false with the present filter intact.
  filter_ = f;
  FilterChanged();
  return true;
}

bool TGridView::SaveFilterToDialog() {
  TSaveDialog dlg(nullptr);
  dlg.Title = "Save As";
  dlg.Filter = "Filters (*.flt)|*.flt";
  dlg.DefaultExt = "flt";
  dlg.InitialDir = FilterPath;
  if (!dlg.Execute()) return false;
  std::string path = dlg.FileName;
  // The comparison ignores case: "club.FLT" is kept, while "club" and "club.txt" become "club.flt"
  // and "club.txt.flt".
  if (path.size() < 4 || LowerCase(path.substr(path.size() - 4)) != ".flt") path += ".flt";
  WriteFileReplacing(path, filter_.SaveToText());
  return true;
}

}  // namespace ks
