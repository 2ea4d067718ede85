// The data import window's run tests: the business fixture's folder as the
// only logged-in administrator in the Primary, a backup an hour old, the
// window manager with the maintenance windows registered, and the data
// import window opened as the administration window opens it.
#pragma once

#include <memory>
#include <vector>

#include "app/foundation/form_manager.h"
#include "app/foundation/session_state.h"
#include "app/maintenance/data_import_dialog.h"
#include "app/maintenance/maintenance_registration.h"
#include "tests/app/main/business_fixture.h"

namespace kstest::foundation {

class DataImportWindowTest : public BusinessTest {
 protected:
  void SetUp() override {
    BusinessTest::SetUp();
    ks::SetIsPrimaryDatabase(true);
    FManager = std::make_unique<ks::TFormManager>();
    ks::SetFormManager(FManager.get());
    ks::RegisterMaintenanceWindows();
    Exec("update DB_User set Is_Logged_In = False");
    Exec("update DB_User set Is_Logged_In = True where User_ID = 100");
    ExecAt("update Administration set Last_Backup = :vMoment", ks::UiNow() - 1.0 / 24.0);
  }
  void TearDown() override {
    for (ks::TForm* f : std::vector<ks::TForm*>(FManager->Windows())) f->Close();
    ui().Pump();
    ks::SetIsPrimaryDatabase(true);
    ks::SetFormManager(nullptr);
    FManager.reset();
    BusinessTest::TearDown();
  }

  // The open data import window, or null.
  ks::TFormDataImportDlg* Window() {
    for (ks::TForm* f : FManager->Windows())
      if (auto* w = dynamic_cast<ks::TFormDataImportDlg*>(f)) return w;
    return nullptr;
  }

  std::unique_ptr<ks::TFormManager> FManager;
};

}  // namespace kstest::foundation
