// A main window's services that do nothing: what a test registers in place
// of the main window to see which of the optional services a routine calls.
#pragma once

#include <string>

#include "app/foundation/main_window_services.h"

namespace kstest::foundation {

class TMainWindowServicesStandIn : public ks::IMainWindowServices {
 public:
  bool MainWindowVisible() override { return Visible; }
  void SetStatusBar() override {}
  std::string fsGetTempPath() override { return "/tmp/"; }
  std::string LocaleCode() override { return "0409"; }
  int DataDialogModalResult() override { return 0; }
  void SetDataDialogModalResult(int) override {}
  void SetNeedToUpdateAdminDataPath(bool) override {}
  void RestoreFromBackup() override {}
  void TerminateProgram() override {}
  bool Visible = true;
};

}  // namespace kstest::foundation
