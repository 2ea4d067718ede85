// The engine's buffer limits: the six editors show the running engine's
// values; OK restarts the engine with the new ones, reopens the database
// and stores them in the settings, from which every later start loads them.
//
// Record windows are closed first, each through its own close query: with
// one still open (an edit its user kept) the engine is left alone.
#pragma once

#include <vector>

#include "layouts/TFormDatabaseConfigDlg.layout.h"

namespace ks {

inline constexpr const char* DatabaseConfigDialogClass = "TFormDatabaseConfigDlg";

class TFormDatabaseConfigDlg : public TFormDatabaseConfigDlgLayout<TFormDatabaseConfigDlg> {
  friend TFormDatabaseConfigDlgLayout;

 public:
  using TFormDatabaseConfigDlgLayout::TFormDatabaseConfigDlgLayout;

  // The six editors in the order the settings store them.
  std::vector<TSpinEdit*> Editors() const;

 protected:
  void Created() override;

 private:
  void SpinEditExit(TPersistent* Sender);
  void btnOKClick(TPersistent* Sender);
  void FormClose(TPersistent* Sender, TCloseAction& Action);
};

// Registers the dialog with the window manager as "TFormDatabaseConfigDlg".
void RegisterDatabaseConfigDialog();

}  // namespace ks
