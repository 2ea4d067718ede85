// The database utilities' tests: the business fixture's folder and routines
// as the sample administrator, version 5.8.0.5, a program folder of the
// test's own, and the window registered as the program registers it.
#pragma once

#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "app/foundation/session_state.h"
#include "app/main/kept_query.h"
#include "app/maintenance/database_utilities_dialog.h"
#include "app/maintenance/maintenance_registration.h"
#include "platform/ui/dialogs.h"
#include "tests/app/main/business_fixture.h"

namespace kstest::foundation {

class UtilitiesTest : public BusinessTest {
 protected:
  using Dlg = ks::TFormDatabaseUtilitiesDlg;
  using Mode = std::function<void(Dlg&)>;
  using Script = std::function<void(Dlg&, ks::TUiDriver&)>;

  // The folders are made under the test's own directory, so the base set-up runs first. The
  // utilities' state is shared by the whole process and is emptied here, so that flags such as
  // WorkDone do not leak from one test into the next.
  void SetUp() override {
    BusinessTest::SetUp();
    ks::SetVersion("5.8.0.5", 5080005);
    ks::SetIsPrimaryDatabase(true);
    std::filesystem::create_directories(ProgramFolder());
    ks::SetExePath(ProgramFolder());
    ks::SetTempPath(Dir().File("temp") + "/");
    std::filesystem::create_directories(Dir().File("temp"));
    ks::DatabaseUtilitiesState() = {};
    ks::RegisterMaintenanceWindows();
  }

  std::string ProgramFolder() { return Dir().File("program"); }

  // Shows the window in the mode Set makes, with Body driving it; the
  // script closes it with Close unless Body did.
  void Run(const Mode& Set, const Script& Body) {
    ks::TForm* form = ks::TFormManager::CreateDialog(ks::DatabaseUtilitiesDialogClass, ks::Application);
    ASSERT_NE(form, nullptr);
    auto* dialog = dynamic_cast<Dlg*>(form);
    ASSERT_NE(dialog, nullptr);
    if (Set) Set(*dialog);
    ui().ExpectModal<Dlg>([Body](Dlg& d, ks::TUiDriver& drv) {
      Body(d, drv);
      // Close is clicked only if the script left the window open and the button has a modal
      // result, which means that it closes the window.
      if (d.ModalResult() == ks::mrNone && d.Visible() && d.cxButtonCancel->Enabled() &&
          d.cxButtonCancel->ModalResult != ks::mrNone) {
        drv.Click(d.cxButtonCancel);
      }
    });
    ks::ShowModalAndFree(dialog);
    ui().Pump();
  }

  static Mode BackupOnly() {
    return [](Dlg& d) { d.SetIsBackupOnly(true); };
  }
  static Mode RestoreOnly() {
    return [](Dlg& d) { d.SetIsRestoreOnly(true); };
  }
  // Both setters are needed: the first alone shows the Optimize and the Repair tab, and the second
  // narrows that to Optimize.
  static Mode OptimizeOnly() {
    return [](Dlg& d) {
      d.SetIsOptimizeAndRepair(true);
      d.SetIsOptimizeOnly(true);
    };
  }
  // This is the repair as reached from the login. The administration's repair also sets the
  // optimize and repair mode, and only that one is barred while a second account is logged in.
  static Mode RepairOnly() {
    return [](Dlg& d) { d.SetIsRepairOnly(true); };
  }

  static std::vector<std::string> LogLines(Dlg& d) {
    std::vector<std::string> lines;
    const ks::TStringList memo = d.LogLines();
    for (int i = 0; i < memo.Count(); ++i) lines.push_back(memo[i]);
    return lines;
  }
  static bool HasLine(Dlg& d, const std::string& Line) {
    for (const std::string& l : LogLines(d)) {
      if (l == Line) return true;
    }
    return false;
  }
  static bool HasLineStarting(Dlg& d, const std::string& Start) {
    for (const std::string& l : LogLines(d)) {
      // Searching backwards from position 0 can match only at the very start, so this tests for a
      // prefix without scanning the whole line.
      if (l.rfind(Start, 0) == 0) return true;
    }
    return false;
  }

  // An existing file is overwritten, but a missing folder is not created, so MakeFolder has to
  // come first.
  void Touch(const std::string& Path, const std::string& Bytes = "x") {
    std::ofstream out(Path, std::ios::binary);
    out << Bytes;
  }
  bool Exists(const std::string& Path) {
    std::error_code ec;
    // The error code form answers false where the path cannot be examined, instead of throwing out
    // of a test.
    return std::filesystem::exists(Path, ec);
  }
  std::string MakeFolder(const std::string& Name) {
    const std::string path = Dir().File(Name);
    std::filesystem::create_directories(path);
    return path;
  }
};

// "12-16-2026": the virtual clock's day as file names end.
inline constexpr const char* kDateText = "12-16-2026";

}  // namespace kstest::foundation
