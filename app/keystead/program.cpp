#include "app/keystead/program.h"

#include <filesystem>
#include <system_error>

#include "app/finances/finances_registration.h"
#include "app/foundation/component_classes.h"
#include "app/foundation/program_folders.h"
#include "app/foundation/version.h"
#include "app/keystead/program_icon.h"
#include "app/main/formmain.h"
#include "app/maintenance/maintenance_registration.h"
#include "app/members/members_registration.h"
#include "app/reports/reports_registration.h"
#include "app/programme/programme_registration.h"
#include "app/updates/updates_registration.h"
#include "platform/ui/application.h"
#include "platform/ui/embedded_layouts.h"
#include "platform/ui/formloader.h"

namespace ks {

namespace {

// The layouts name their pictures relative to their own folder, so the
// program reads them from its resources folder (the installed one, or the
// source tree's) when it is there; the compiled-in texts serve otherwise.
void FindLayouts() {
  const std::string resources = ProgramResourceFolder();
  const std::string forms = resources + "/forms";
  std::error_code ec;
  if (!resources.empty() && std::filesystem::is_directory(forms, ec)) TLayoutStore::Instance().AddFolder(forms);
  else RegisterEmbeddedLayouts();
}

}  // namespace

void RegisterProgramWindows() {
  RegisterMemberWindows();
  RegisterReportWindows();
  RegisterFinanceWindows();
  RegisterProgrammeWindows();
  RegisterMaintenanceWindows();
  RegisterUpdatesWindows();
}

int RunKeysteadProgram() {
  Application->Title = "Keystead Database";
  // The desktop entry is keystead.desktop (see resources/desktop).
  Application->Backend().SetProgramIdentity("keystead", ProgramIconPngs());
  Application->Version = ProgramVersion();
  FindLayouts();
  RegisterProgramComponentClasses();
  RegisterProgramWindows();
  auto* main = MakeForm<TFormMain>(Application);
  if (main->ProgramEnded() || Application->Terminated()) {
    delete main;
    return 0;
  }
  Application->SetMainForm(main);
  main->Show();
  Application->Run();
  return 0;
}

}  // namespace ks
