// The view's customisation form: an ordinary form listing the hidden
// columns (and, in a view with bands, the hidden bands), which shows them
// again.  A hidden column goes back at the place chosen in the place list:
// before a shown column (in that column's band), or at the end of a band
// (of the view, without bands).  Each Show acts at once, as dragging an item
// back onto the headers would; Close ends the form.
#pragma once

#include <vector>

#include "platform/grid/grid.h"
#include "platform/ui/editors.h"
#include "platform/ui/forms.h"
#include "platform/ui/stdctrls.h"

namespace ks {

class TGridCustomizeDialog : public TForm {
 public:
  TGridCustomizeDialog(TComponent* owner, TGridView& view);
  std::string ClassName() const override { return "TGridCustomizeDialog"; }

  // Hidden columns by caption ("<band>: <caption>" in a view with bands);
  // a double-click shows one at the chosen place.
  TListBox* ListColumns;
  // "before <column>" for each shown column, then "at the end" (one per
  // shown band: "at the end of <band>").
  TComboBox* ComboPlace;
  TButton* ButtonShowColumn;
  // Hidden bands; not shown for a view without bands.
  TListBox* ListBands;
  TButton* ButtonShowBand;
  TButton* ButtonClose;

  // Whether anything was shown again.
  bool Changed() const { return changed_; }

 private:
  struct Place {
    TGridColumn* before;
    int band;
  };
  void Fill();
  void ShowColumn();
  void ShowBand();
  std::string ColumnText(const TGridColumn* column) const;

  TGridView& view_;
  std::vector<TGridColumn*> hiddenColumns_;
  std::vector<TGridBand*> hiddenBands_;
  std::vector<Place> places_;
  bool changed_ = false;
};

}  // namespace ks
