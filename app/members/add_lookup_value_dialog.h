// TFormAddLookupValueDlg: adds one value to a lookup table when "<new>" was
// chosen in one of its drop-down lists.  The caller sets FLookupTableName
// (and the group's caption), shows it modally and, on OK, selects the main
// window's LastNewLookupValueAdded.
//
// A value the table already holds in any letter case adds no row (the
// lookup keys ignore case): the dialog hands back the stored spelling.
#pragma once

#include <string>

#include "app/foundation/dialog_ancestor.h"
#include "app/foundation/form_ancestors.h"
// After the kinds it names.
#include "layouts/TFormAddLookupValueDlg.layout.h"

namespace ks {

inline constexpr const char* AddLookupValueDialogClass = "TFormAddLookupValueDlg";

class TFormAddLookupValueDlg : public TFormAddLookupValueDlgLayout<TFormAddLookupValueDlg, TDialogAncestor> {
  friend TFormAddLookupValueDlgLayout;

 public:
  using TFormAddLookupValueDlgLayout::TFormAddLookupValueDlgLayout;

  std::string FLookupTableName;
  // The group box's caption (" Church Name ").
  void SetGroupCaption(const std::string& aCaption) { cxGroupBox1->SetCaption(aCaption); }
  // Writes the pending value of each data-aware editor of the dialog.
  void PostComponentEditValues() { PostComponentEditValuesOf(*this); }

 private:
  void FormShow(TPersistent* Sender);
  void cxTextEditValueChange(TPersistent* Sender);
  void cxButtonOkClick(TPersistent* Sender);
};

// Shows the dialog for aLookupTableName (owner: the application); true
// when it closed with OK, the value then in LastNewLookupValueAdded.
bool ShowAddLookupValueDialog(const std::string& aLookupTableName, const std::string& aGroupCaption);

// Registers the dialog with the window manager's dialog registry.
void RegisterAddLookupValueDialog();

}  // namespace ks
