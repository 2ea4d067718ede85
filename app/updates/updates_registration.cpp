#include "app/updates/updates_registration.h"

#include "app/main/content_updates.h"
#include "app/updates/form_updates.h"
#include "platform/ui/application.h"

namespace ks {

void RegisterUpdatesWindows() {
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
