#include "app/updates/updates_registration.h"

#include "app/foundation/form_manager.h"
#include "app/main/content_updates.h"
#include "app/updates/check_for_updates_dialog.h"
#include "app/updates/form_updates.h"
#include "app/updates/update_history_window.h"
#include "platform/ui/application.h"

namespace ks {

void RegisterUpdatesWindows() {
  // Dialogs registered before the program's windows (stand-ins) stay too.
  if (!TFormManager::DialogClassRegistered("TFormCheckForUpdates"))
    TFormManager::RegisterDialogClass("TFormCheckForUpdates",
                                      [](TComponent* Owner) -> TForm* { return MakeForm<TFormCheckForUpdates>(Owner); });
  if (!TFormManager::DialogClassRegistered("TFormUpdateHistoryDlg"))
    TFormManager::RegisterDialogClass("TFormUpdateHistoryDlg",
                                      [](TComponent* Owner) -> TForm* { return MakeForm<TFormUpdateHistoryDlg>(Owner); });
  // A runner registered before the program's windows (a stand-in) stays.
  if (ContentUpdateRunnerRegistered()) return;
  RegisterContentUpdateRunner([] {
    // The creation runs the whole series; a window that ran nothing because
    // other users are logged in is not kept.
    auto* window = MakeForm<TFormUpdates>(Application);
    if (window->RefusedForOtherUsers()) delete window;
  });
}

}  // namespace ks
