/*
 * Builds a modal form over a live grid view and puts its hidden columns and bands back on display.
 * Fill reads the view into three lists of pointers and, in step with them, the texts of the list
 * boxes and the place box, so a selected row number is also the index of its pointer. The show
 * handlers turn that number into a change of the view and then call Fill again, since the change
 * makes the lists stale. ShowColumnAt does the actual move, working out the target index and band.
 */
#include "platform/grid/gridcustomize.h"

#include <algorithm>

#include "platform/grid/griddialog.h"

namespace ks {

TGridCustomizeDialog::TGridCustomizeDialog(TComponent* owner, TGridView& view) : TForm(owner), view_(view) {
  SetName("GridCustomizeDialog");
  SetCaption("Customize");
  SetClientWidth(420);
  SetClientHeight(300);
  auto* columns = MakeDialogControl<TLabel>(this, "LabelColumns", 8, 8, 200, 13);
  columns->SetCaption("Hidden columns:");
  ListColumns = MakeDialogControl<TListBox>(this, "ListColumns", 8, 24, 200, 200);
  auto* place = MakeDialogControl<TLabel>(this, "LabelPlace", 8, 232, 200, 13);
  place->SetCaption("Show it:");
  ComboPlace = MakeDialogControl<TComboBox>(this, "ComboPlace", 8, 248, 200, 21);
  ComboPlace->Style = TComboBoxStyle::csDropDownList;
  ButtonShowColumn = MakeDialogControl<TButton>(this, "ButtonShowColumn", 8, 272, 75, 25);
  ButtonShowColumn->SetCaption("Show");
  auto* bands = MakeDialogControl<TLabel>(this, "LabelBands", 216, 8, 196, 13);
  bands->SetCaption("Hidden bands:");
  ListBands = MakeDialogControl<TListBox>(this, "ListBands", 216, 24, 196, 200);
  ButtonShowBand = MakeDialogControl<TButton>(this, "ButtonShowBand", 216, 232, 75, 25);
  ButtonShowBand->SetCaption("Show");
  ButtonClose = MakeDialogControl<TButton>(this, "ButtonClose", 337, 272, 75, 25);
  ButtonClose->SetCaption("Close");
  ButtonClose->ModalResult = mrOk;
  ButtonClose->Cancel = true;
  // Read once, as the form is built: the band controls are still created for a view without bands,
  // so Fill can use ListBands either way.
  const bool banded = view.BandCount() > 0;
  bands->SetVisible(banded);
  ListBands->SetVisible(banded);
  ButtonShowBand->SetVisible(banded);
  ButtonShowColumn->OnClick = [this](TPersistent*) { ShowColumn(); };
  ListColumns->OnDblClick = [this](TPersistent*) { ShowColumn(); };
  ButtonShowBand->OnClick = [this](TPersistent*) { ShowBand(); };
  ListBands->OnDblClick = [this](TPersistent*) { ShowBand(); };
  Fill();
}

std::string TGridCustomizeDialog::ColumnText(const TGridColumn* column) const {
  const int b = view_.ColumnBand(column);
  return b < 0 ? column->Caption : view_.Bands(b)->Caption + ": " + column->Caption;
}

// Each item is added together with its pointer; adding one without the other would make the
// handlers act on the wrong column or band.
void TGridCustomizeDialog::Fill() {
  hiddenColumns_.clear();
  hiddenBands_.clear();
  places_.clear();
  ListColumns->Clear();
  ListBands->Items.Clear();
  ComboPlace->Items.Clear();
  for (int i = 0; i < view_.ColumnCount(); ++i) {
    TGridColumn* c = view_.Columns(i);
    if (c->Visible()) continue;
    hiddenColumns_.push_back(c);
    ListColumns->Items.Add(ColumnText(c));
  }
  for (int b = 0; b < view_.BandCount(); ++b) {
    if (view_.Bands(b)->Visible) continue;
    hiddenBands_.push_back(view_.Bands(b));
    ListBands->Items.Add(view_.Bands(b)->Caption);
  }
  const std::vector<TGridColumn*> shown = view_.VisibleColumns();
  for (TGridColumn* c : shown) {
    places_.push_back({c, view_.ColumnBand(c)});
    ComboPlace->Items.Add("before " + ColumnText(c));
  }
  if (view_.BandCount() == 0) {
    places_.push_back({nullptr, -1});
    ComboPlace->Items.Add("at the end");
  } else {
    // The ends of the shown bands, in the order they are shown.
    std::vector<int> order;
    auto add = [&order](int b) {
      if (std::find(order.begin(), order.end(), b) == order.end()) order.push_back(b);
    };
    for (TGridColumn* c : shown) add(view_.ColumnBand(c));
    // Visible bands with no shown column follow in index order. With shown columns in bands 1, 1,
    // 0 and an empty visible band 2, the order is 1, 0, 2.
    for (int b = 0; b < view_.BandCount(); ++b)
      if (view_.Bands(b)->Visible) add(b);
    for (int b : order) {
      places_.push_back({nullptr, b});
      ComboPlace->Items.Add("at the end of " + view_.Bands(b)->Caption);
    }
  }
  // Preselects the last place after every refill. With no places this gives -1, which ShowColumn
  // turns away.
  ComboPlace->SetItemIndex(ComboPlace->Items.Count() - 1);
}

void TGridCustomizeDialog::ShowColumn() {
  const int i = ListColumns->ItemIndex();
  const int p = ComboPlace->ItemIndex();
  if (i < 0 || p < 0) return;
  // The reference points into places_, which Fill clears, so it must be used before that call.
  const Place& place = places_[static_cast<size_t>(p)];
  view_.ShowColumnAt(hiddenColumns_[static_cast<size_t>(i)], place.before, place.band);
  changed_ = true;
  Fill();
}

// The refill also offers the end of the band just shown as a place for columns.
void TGridCustomizeDialog::ShowBand() {
  const int i = ListBands->ItemIndex();
  if (i < 0) return;
  hiddenBands_[static_cast<size_t>(i)]->Visible = true;
  view_.Invalidate();
  changed_ = true;
  Fill();
}

// ---- the view's side ----

void TGridView::ShowColumnAt(TGridColumn* column, TGridColumn* before, int band) {
  if (column == nullptr || column->View() != this) return;
  if (before != nullptr && before->View() == this && before != column) {
    if (BandCount() > 0) column->SetBandIndex(ColumnBand(before));
    int target = before->Index();
    // Moving from 1 to before 4 gives 3, as the removal shifts the others down; from 5 to before 2
    // stays 2.
    if (column->Index() < target) --target;  // it leaves its place first
    column->SetIndex(target);
  } else {
    // A band of -1 or out of range leaves the column in its present band.
    if (band >= 0 && band < BandCount()) column->SetBandIndex(band);
    column->SetIndex(ColumnCount() - 1);
  }
  column->SetVisible(true);
}

bool TGridView::ShowCustomizationForm() {
  // The form has no owner and lives on the stack, so the result is read before it goes.
  TGridCustomizeDialog dialog(nullptr, *this);
  dialog.ShowModal();
  return dialog.Changed();
}

}  // namespace ks
