#include "app/updates/check_for_updates_dialog.h"

#include <string>

#include "app/foundation/dm1.h"
#include "app/foundation/shared_tables.h"
#include "app/updates/account_update_info_window.h"
#include "app/updates/update_server_module.h"
#include "engine/access/table.h"
#include "platform/ui/application.h"

namespace ks {

void TFormCheckForUpdates::Created() {
  const TUpdateServerSettings settings = ReadUpdateServerSettings();
  Label1->SetCaption("This utility will communicate with a server at " + settings.MakerDisplayName +
                     " to check for updates.");
  std::string tip = "You can adjust the frequency of this reminder under Admin > Options > Misc. ";
  bool remind = false;
  int interval = 0;
  if (DM1() != nullptr) {
    ksdb::TKSDBTable& option = OpenShared(DM1()->tblOption);
    option.First();
    if (!option.IsEmpty()) {
      remind = option.FieldByName("CheckForUpdates")->AsBoolean();
      interval = option.FieldByName("CheckForUpdatesInterval")->AsInteger();
    }
  }
  if (remind)
    tip += "  Your current settings will show this reminder every " + std::to_string(interval) + " days.";
  else
    tip += "  Currently your preferences are set to never show this reminder.";
  LabelTip->SetCaption(tip);
}

void TFormCheckForUpdates::cxButton1Click(TPersistent*) {
  cxButton1->SetEnabled(false);
  Application->ProcessMessages();
  // The window shows itself; the application object owns it.
  MakeForm<TFormAccountAndUpdateInfo>(Application);
  SetModalResult(mrOk);
}

void TFormCheckForUpdates::cxButton2Click(TPersistent*) { SetModalResult(mrCancel); }

}  // namespace ks
