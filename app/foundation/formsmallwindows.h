// Two small windows of the shell: the maintenance message that every other
// running copy shows when maintenance work begins (it stays on top and
// closes itself a minute after it appeared), and the about box with the
// program's version.  Both free themselves when closed.
#pragma once

#include "layouts/TFormAboutBox.layout.h"
#include "layouts/TFormMaintenanceModeMessageDlg.layout.h"

namespace ks {

class TFormMaintenanceModeMessageDlg : public TFormMaintenanceModeMessageDlgLayout<TFormMaintenanceModeMessageDlg> {
  friend TFormMaintenanceModeMessageDlgLayout;

 public:
  using TFormMaintenanceModeMessageDlgLayout::TFormMaintenanceModeMessageDlgLayout;

 protected:
  // Shows itself, modeless.
  void Created() override { Show(); }

 private:
  void Timer1Timer(TPersistent*) {
    Timer1->SetEnabled(false);
    Close();
  }
  void FormClose(TPersistent*, TCloseAction& Action) {
    Timer1->SetEnabled(false);
    Action = TCloseAction::caFree;
  }
};

class TFormAboutBox : public TFormAboutBoxLayout<TFormAboutBox> {
  friend TFormAboutBoxLayout;

 public:
  using TFormAboutBoxLayout::TFormAboutBoxLayout;

 protected:
  void Created() override;

 private:
  void FormClose(TPersistent*, TCloseAction& Action) { Action = TCloseAction::caFree; }
};

}  // namespace ks
