// TDialogDataNotFound: shown at start when the DATA folder holds no tables.
// It shows the folder looked in and offers to browse for the folder, to
// restore a backup or to exit.  OK hands the choice (0, 1 or 2) to the main
// window (its FDataDialogModalResult); closing the dialog any other way
// leaves the main window's value as it was.  The dialog frees itself when
// closed.
#pragma once

#include <string>

#include "layouts/TDialogDataNotFound.layout.h"
#include "platform/ui/ui.h"

namespace ks {

class TDialogDataNotFound : public TDialogDataNotFoundLayout<TDialogDataNotFound> {
  friend TDialogDataNotFoundLayout;

 public:
  using TDialogDataNotFoundLayout::TDialogDataNotFoundLayout;

  // The folder shown on the path label.
  void SetPath(const std::string& Folder);

 private:
  void btnOKClick(TPersistent* Sender);
  void FormClose(TPersistent* Sender, TCloseAction& Action);
};

}  // namespace ks
