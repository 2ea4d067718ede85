// The custom filter dialog: an ordinary form with two conditions on
// columns of the view, joined by AND or OR.
#pragma once

#include "platform/grid/grid.h"
#include "platform/ui/editors.h"
#include "platform/ui/forms.h"
#include "platform/ui/stdctrls.h"

namespace ks {

class TGridFilterDialog : public TForm {
 public:
  TGridFilterDialog(TComponent* owner, TGridView& view);
  std::string ClassName() const override { return "TGridFilterDialog"; }

  // Each condition: column caption, operator text ("equals", "is less
  // than" ...), value; a second condition when its column is chosen.
  TComboBox* ComboColumn1;
  TComboBox* ComboOperator1;
  TEdit* EditValue1;
  TRadioGroup* RadioJoin;  // "AND", "OR"
  TComboBox* ComboColumn2;
  TComboBox* ComboOperator2;
  TEdit* EditValue2;
  TButton* ButtonOK;
  TButton* ButtonCancel;

  // The filter the dialog describes; false when a chosen condition is
  // incomplete.
  bool BuildFilter(TGridFilter& filter) const;

 private:
  TGridView& view_;
};

// The operator texts of the dialog, in its list order.
const std::vector<std::string>& FilterDialogOperatorTexts();

}  // namespace ks
