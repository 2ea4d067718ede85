// The leader picker: the active leaders and leaders in training with a
// primary role in the current club year.  OK hands back the chosen row's
// Person_ID (two leaders may share a filing name), -1 when the box was
// left empty.
#pragma once

#include <cstdint>

#include "app/foundation/dialog_ancestor.h"
#include "layouts/TFormSelectLeaderDlg.layout.h"

namespace ks {

class TFormSelectLeaderDlg : public TFormSelectLeaderDlgLayout<TFormSelectLeaderDlg, TDialogAncestor> {
  friend TFormSelectLeaderDlgLayout;

 public:
  using TFormSelectLeaderDlgLayout::TFormSelectLeaderDlgLayout;

  int32_t SelectedLeader_ID = -1;
  // Where OK also writes the choice: the dialog frees itself on closing.
  int32_t* ResultTarget = nullptr;

 protected:
  void Created() override;

 private:
  void btnOKClick(TPersistent* Sender);
};

}  // namespace ks
