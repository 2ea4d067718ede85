// The program's two data modules over a DATA folder, without the main
// window: what a bench of one report or window needs around it.
#pragma once

#include <filesystem>
#include <string>

#include "app/foundation/component_classes.h"
#include "app/foundation/dm0.h"
#include "app/foundation/dm1.h"
#include "app/foundation/session_state.h"
#include "engine/access/database.h"
#include "engine/access/session.h"
#include "platform/runtime/sysutils.h"
#include "platform/ui/application.h"
#include "platform/ui/embedded_layouts.h"

namespace kbench {

// Opens both data modules over `aData` (private files in a "Temp" folder
// beside it) as the sample's administrator on its club date, 11 November
// 2026, in the Primary copy.
inline void OpenDataModulesAsAdministrator(const std::string& aData) {
  ks::RegisterEmbeddedLayouts();
  ks::RegisterProgramComponentClasses();
  auto* dm0 = new ks::TDM0(ks::Application);
  ks::SetDataPath(aData);
  dm0->KSDBDatabase1->SetDirectory(aData);
  dm0->KSDBDatabase1->Open();
  const std::string temp = (std::filesystem::path(aData).parent_path() / "Temp").string();
  std::filesystem::create_directories(temp);
  dm0->KSDBDatabase1->Session()->SetPrivateDir(temp);
  new ks::TDM1(ks::Application);
  ks::SetCurrentUser(100, "Demo", "Demonstration Administrator", "Administrator", 2);
  ks::SetCurrentClubYear("2026-2027");
  ks::SetCurrentClubDate(ks::EncodeDate(2026, 11, 11));
  ks::SetIsPrimaryDatabase(true);
}

}  // namespace kbench
