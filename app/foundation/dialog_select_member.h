// The member picker: the members whose filing name, first name, preferred
// name or nickname holds the search text, in any letter case; OK or a double-click puts the chosen row's Person_ID
// into the main window's FFindDialogRecordID.  The main window's member
// search shows it when more than one member matches.
#pragma once

#include <string>

#include "app/foundation/dialog_ancestor.h"
#include "layouts/TDialogSelectMember.layout.h"

namespace ks {

class TDialogSelectMember : public TDialogSelectMemberLayout<TDialogSelectMember, TDialogAncestor> {
  friend TDialogSelectMemberLayout;

 public:
  using TDialogSelectMemberLayout::TDialogSelectMemberLayout;

  // Shows the text in the search edit and fills the list.
  void SetSearchText(const std::string& aText);

 protected:
  void Created() override;

 private:
  void FillList();
  void ChooseFocusedMember();
  void cxTextEditSearchKeyUp(TPersistent* Sender, TKey& Key, TShiftState Shift);
  void btnOKClick(TPersistent* Sender);
  void cxGrid1DBTableView1DblClick(TPersistent* Sender);

  std::string FSearchString;
};

}  // namespace ks
