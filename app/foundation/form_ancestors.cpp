/*
 * Gives the two base windows their common set-up, showing and closing, and posts edits still
 * pending in their controls. Created raises the set-up flags and nothing here lowers them, so that
 * is left to the descendants. A closing window leaves the window manager first, so that no list
 * still offers a window that is about to go.
 */
#include "app/foundation/form_ancestors.h"

#include <set>

#include "app/foundation/form_manager.h"
#include "app/foundation/main_window_shell.h"
#include "platform/grid/grid.h"
#include "platform/ui/dbctrls.h"

namespace ks {

// ---- TFormDataEntryAncestor -------------------------------------------------

void TFormDataEntryAncestor::Created() {
  FSettingUpForm = true;
  panelClientArea->SetAlign(TAlign::alClient);
  dxBarButtonStayOnTop->SetDown(false);
}

void TFormDataEntryAncestor::FormShow(TPersistent*) {
  BringToFront();
  MarkChanged();
}

void TFormDataEntryAncestor::DoFormClose(TCloseAction& Action) {
  // The manager can be null, before it is set or after its destructor has run; the window then
  // closes without unregistering.
  if (FormManager() != nullptr) FormManager()->RemoveWindow(this);
  Action = TCloseAction::caFree;
}

void TFormDataEntryAncestor::FormClose(TPersistent*, TCloseAction& Action) { DoFormClose(Action); }

void TFormDataEntryAncestor::dxBarButtonStayOnTopClick(TPersistent*) {
  const bool down = dxBarButtonStayOnTop->Down();
  SetFormStyle(down ? TFormStyle::fsStayOnTop : TFormStyle::fsNormal);
  dxBarButtonStayOnTop->ImageIndex = down ? 200 : 153;
}

void PostComponentEditValuesOf(TComponent& aOwner) {
  // Exact kinds: a descendant kind of editor keeps its pending value.
  static const std::set<std::string> kinds = {"TDBEdit",    "TDBComboBox",  "TDBLookupComboBox",
                                              "TDBCheckBox", "TDateEdit",   "TDBDateEdit",
                                              "TSpinEdit",   "TDBSpinEdit", "TDBMemo"};
  for (int i = 0; i < aOwner.ComponentCount(); ++i) {
    TComponent* c = aOwner.Components(i);
    if (auto* grid = dynamic_cast<TGrid*>(c)) {
      // Grids are matched by type, so descendants of TGrid are posted too, unlike the editors
      // below, which are matched by exact class name.
      grid->PostEditValue();
      continue;
    }
    if (kinds.count(c->ClassName()) == 0) continue;
    if (auto* pending = dynamic_cast<IPendingEditValue*>(c)) pending->PostEditValue();
  }
}

void TFormDataEntryAncestor::PostComponentEditValues() { PostComponentEditValuesOf(*this); }

// ---- TQuorSysForm -----------------------------------------------------------

void TQuorSysForm::Created() {
  FSettingUpForm = true;
  FSettingUpRecord = true;
  FRecordHasChanged = false;
  panelClientArea->SetAlign(TAlign::alClient);
  // Without a shell or a main window the form keeps the position its layout gave it.
  if (IMainWindowShell* shell = MainWindowShell())
    if (TForm* main = shell->ShellForm()) {
      SetTop(main->Height() + 1);
      SetLeft(main->Left());
    }
  StatusBar->Panels(1)->SetControl(ProgressBar);
  ProgressBar->Hide();
  ProgressBar->SetWidth(0);
  StatusBar->Panels(0)->SetWidth(0);
}

void TQuorSysForm::FormClose(TPersistent*, TCloseAction&) {
  if (FormManager() != nullptr) FormManager()->RemoveWindow(this);
  // The shell must not keep a pointer to a closing window; an entry for another window stays.
  if (IMainWindowShell* shell = MainWindowShell())
    if (shell->LastActiveForm() == this) shell->SetLastActiveForm(nullptr);
}

}  // namespace ks
