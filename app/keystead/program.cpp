#include "app/keystead/program.h"

#include <filesystem>
#include <system_error>

#include "app/foundation/component_classes.h"
#include "app/foundation/version.h"
#include "app/main/formmain.h"
#include "app/maintenance/maintenance_registration.h"
#include "app/members/members_registration.h"
#include "platform/ui/application.h"
#include "platform/ui/embedded_layouts.h"
#include "platform/ui/formloader.h"

#ifndef KEYSTEAD_RESOURCE_DIR
#define KEYSTEAD_RESOURCE_DIR ""
#endif

namespace ks {

namespace {

// The layouts name their pictures relative to their own folder, so the
// program reads them from the source tree's resources when it is there;
// the compiled-in texts serve otherwise.
void FindLayouts() {
  const std::string forms = std::string(KEYSTEAD_RESOURCE_DIR) + "/forms";
  std::error_code ec;
  if (std::filesystem::is_directory(forms, ec)) TLayoutStore::Instance().AddFolder(forms);
  else RegisterEmbeddedLayouts();
}

}  // namespace

void RegisterProgramWindows() {
  RegisterMemberWindows();
  RegisterMaintenanceWindows();
}

int RunKeysteadProgram() {
  Application->Title = "Keystead Database";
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
