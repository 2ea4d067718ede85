// The ancestor of the small modal dialogs (the member picker, the order's
// contact and ship-to dialog): "OK" and "Cancel", a set-up flag, and a
// dialog that frees itself when it closes.
#pragma once

#include "app/foundation/component_classes.h"
#include "engine/access/query.h"
#include "layouts/TDialogAncestor.layout.h"
#include "platform/grid/grid.h"

namespace ks {

class TDialogAncestor : public TDialogAncestorLayout<TDialogAncestor> {
  friend TDialogAncestorLayout;

 public:
  // Descendants' layouts may hold the access layer's components and grids.
  explicit TDialogAncestor(TComponent* Owner) : TDialogAncestorLayout(Owner) {
    RegisterProgramComponentClasses();
  }

 protected:
  bool FSettingUpForm = false;

 private:
  void FormClose(TPersistent*, TCloseAction& Action) { Action = TCloseAction::caFree; }
};

}  // namespace ks
