// The DATA folder at start: the folder beside the program, the stored
// folder, and the data-not-found dialog with its three choices and the
// browse for the folder.
#include "app/foundation/data_folder_rule.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "app/foundation/app_settings.h"
#include "app/foundation/browse_folder.h"
#include "app/foundation/data_not_found_dialog.h"
#include "app/foundation/session_state.h"
#include "engine/access/database.h"
#include "platform/runtime/inifile.h"
#include "platform/ui/application.h"
#include "platform/ui/headless.h"
#include "tests/app/foundation/foundation_fixture.h"

namespace ks {
namespace {

namespace fs = std::filesystem;
using kstest::foundation::CopyStartingDataFolder;
using kstest::foundation::TRecordingMainWindow;

const char* const kNotFound = "The data files were not found in folder ";
const char* const kNoneChosen = "No folder was chosen.";
const char* const kTryAgain = "Do you want to try again to locate the Data folder using the Directory Browser?";
const char* const kMustTerminate = "Since the Keystead's DATA folder was not found, the application must terminate.";

class DataFolderRuleTest : public kstest::foundation::FoundationTest {
 protected:
  void SetUp() override {
    FoundationTest::SetUp();
    const char* home = std::getenv("HOME");
    FOldHome = home != nullptr ? home : "";
    fs::create_directories(Home());
    setenv("HOME", Home().c_str(), 1);
    FOldExe = Application->ExeName;
    FDm0 = new TDM0(Application);
  }
  void TearDown() override {
    delete FDm0;
    Application->ExeName = FOldExe;
    setenv("HOME", FOldHome.c_str(), 1);
    FoundationTest::TearDown();
  }

  std::string Home() { return Dir().File("home"); }
  std::string ProgramFolder() { return Dir().File("program"); }
  // A folder holding only the marker file, under the given name.
  std::string MarkerFolder(const std::string& Folder, const std::string& Marker = "Administration.dat") {
    fs::create_directories(Folder);
    std::ofstream(fs::path(Folder) / Marker) << "x";
    return Folder;
  }
  std::string EmptyFolder(const std::string& Folder) {
    fs::create_directories(Folder);
    return Folder;
  }
  // The section of the settings file as stored (nothing before any write).
  std::vector<std::string> StoredKeys() {
    if (!fs::exists(SettingsFile().FileName())) return {};
    TMemIniFile ini;
    ini.LoadFromFile(SettingsFile().FileName());
    return ini.ReadSection(SettingsSection);
  }
  ksdb::TKSDBDatabase& Dm0Database() { return *FDm0->KSDBDatabase1; }
  std::string Directory() { return Dm0Database().Directory(); }
  bool TranscriptHas(const std::string& Text) {
    for (const std::string& line : ui().Transcript())
      if (line.find(Text) != std::string::npos) return true;
    return false;
  }

  TRecordingMainWindow Main;

 private:
  TDM0* FDm0 = nullptr;
  std::string FOldHome, FOldExe;
};

TEST_F(DataFolderRuleTest, TheFolderBesideTheProgramOrTheStoredOne) {
  struct TCase {
    const char* Name;
    const char* ProgramFile;
    const char* BesideProgram;  // "" for none; else the marker's name in program/Data
    const char* InHome;         // the marker in ~/Data ("" for none)
    bool StoredHolds;           // the stored DataPath holds the marker
    const char* Chosen;         // "program", "home" or "stored"
  };
  const TCase cases[] = {
      {"beside the program wins over the stored folder", "keystead", "Administration.dat", "", true, "program"},
      {"the marker in any letter case", "keystead", "ADMINISTRATION.DAT", "", true, "program"},
      {"no marker beside the program: the stored folder", "keystead", "", "Administration.dat", true, "stored"},
      {"another program file looks in the home folder", "keystead-old", "Administration.dat", "Administration.dat",
       true, "home"},
      {"another program file without ~/Data: the stored folder", "keystead-old", "Administration.dat", "", true,
       "stored"},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    fs::remove_all(ProgramFolder());
    fs::remove_all(Home() + "/Data");
    fs::create_directories(ProgramFolder());
    Application->ExeName = ProgramFolder() + "/" + c.ProgramFile;
    if (*c.BesideProgram) MarkerFolder(ProgramFolder() + "/Data", c.BesideProgram);
    if (*c.InHome) MarkerFolder(Home() + "/Data", c.InHome);
    const std::string stored = MarkerFolder(Dir().File("stored"));
    SetDataPath(stored);
    const std::string expected = std::string(c.Chosen) == "program" ? ProgramFolder() + "/Data"
                                 : std::string(c.Chosen) == "home"  ? Home() + "/Data"
                                                                    : stored;
    EXPECT_TRUE(ChooseDataFolderAtStart());
    EXPECT_EQ(Directory(), expected);
    EXPECT_EQ(DataPath(), expected);
    EXPECT_TRUE(Main.Calls.empty());
  }
  EXPECT_TRUE(StoredKeys().empty());
  // The markers are no tables for the check of the tables a test leaves.
  fs::remove_all(ProgramFolder());
  fs::remove_all(Home());
  fs::remove_all(Dir().File("stored"));
}

TEST_F(DataFolderRuleTest, TheDialogAndItsChoices) {
  const std::string data = Dir().File("club data");
  CopyStartingDataFolder(data);
  const std::string empty = EmptyFolder(Dir().File("empty"));
  struct TCase {
    const char* Name;
    int Choice;                     // -1: the close box
    std::vector<std::string> Browse;  // the folders chosen, in order ("" cancels)
    bool Again;                     // the answer to the second chance
    bool GoesOn;
    std::vector<std::string> Calls;
  };
  const std::vector<TCase> cases = {
      // The database's connect refreshes the status bar.
      {"browse to the folder", 0, {data}, false, true, {"SetStatusBar"}},
      {"the close box browses too", -1, {data}, false, true, {"SetStatusBar"}},
      {"a folder without tables, then a second browse", 0, {empty, data}, true, true, {"SetStatusBar"}},
      {"a cancelled browse and no second chance", 0, {""}, false, false, {"TerminateProgram"}},
      // Told in the Part's words, not as the engine's missing table later.
      {"a folder without tables twice", 0, {empty, empty}, true, false, {"TerminateProgram"}},
      {"restore from a backup", 1, {}, false, true, {"RestoreFromBackup"}},
      {"exit", 2, {}, false, false, {"TerminateProgram"}},
  };
  Application->ExeName = ProgramFolder() + "/keystead";
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    fs::remove(SettingsFile().FileName());
    Main.Calls.clear();
    Main.DialogResult = 0;
    Main.NeedToUpdateAdminDataPath = false;
    SetDataPath(Dir().File("gone"));
    std::string shownPath;
    ui().ExpectModal<TDialogDataNotFound>([&](TDialogDataNotFound& d, TUiDriver& drv) {
      shownPath = d.lblPath->Caption();
      EXPECT_EQ(d.rgChoice->ItemIndex(), 0);
      if (c.Choice < 0) {
        drv.CloseWindow(&d);
        return;
      }
      drv.Select(d.rgChoice, d.rgChoice->Items.Get(c.Choice));
      drv.Click(d.btnOK);
    });
    if (!c.Browse.empty()) {
      TExpectation& browse = ui().Expect(Folder("Select the location of the DATA folder"));
      if (c.Browse[0].empty()) browse.Cancel();
      else browse.Answer(c.Browse[0]);
    }
    if (c.Browse.size() == 1 && c.Browse[0] != data) {
      // A cancelled browse looked in no folder: it says so, never a blank.
      const std::string notFound = c.Browse[0].empty() ? std::string(kNoneChosen) : kNotFound + c.Browse[0];
      ui().Expect(Box::Question(notFound + "\n\n" + kTryAgain)).Answer(mrNo);
      ui().Expect(Box::Error(kMustTerminate));
    }
    if (c.Browse.size() == 2) {
      ui().Expect(Box::Question(kNotFound + c.Browse[0] + "\n\n" + kTryAgain)).Answer(mrYes);
      ui().Expect(Folder("Select the location of the Database DATA folder")).Answer(c.Browse[1]);
      if (c.Browse[1] != data) {
        ui().Expect(Box::Error(kNotFound + c.Browse[1]));
        ui().Expect(Box::Error("An error was encountered when trying to open the data files in the selected folder.").Prefix());
      }
    }
    EXPECT_EQ(ChooseDataFolderAtStart(), c.GoesOn);
    EXPECT_EQ(shownPath, Dir().File("gone"));
    EXPECT_EQ(Main.Calls, c.Calls);
    if (!c.Browse.empty()) {
      EXPECT_TRUE(Main.NeedToUpdateAdminDataPath);
      EXPECT_EQ(ui().LastFileDialog().initialDir, Home());
    }
    if (c.Browse.size() == 1 && c.Browse[0] != data) {
      EXPECT_TRUE(TranscriptHas("box Error \"" + std::string(c.Browse[0].empty() ? kNoneChosen : kNotFound)));
    }
    if (c.GoesOn && !c.Browse.empty()) {
      // Opened on the chosen folder, and the folder stored.
      EXPECT_TRUE(Dm0Database().Connected());
      EXPECT_EQ(DataPath(), data);
      TMemIniFile ini;
      ini.LoadFromFile(SettingsFile().FileName());
      EXPECT_EQ(ini.ReadString(SettingsSection, "DataPath", ""), data);
      Dm0Database().Close();
    } else {
      EXPECT_TRUE(StoredKeys().empty());
    }
    ui().VerifyAllUsed();
  }
}

// Without a stored folder the dialog names the folder beside the program,
// the one place looked in; after a cancelled second browse it names the
// folder last looked in.
TEST_F(DataFolderRuleTest, TheDialogNamesTheFolderLookedInNeverABlank) {
  Application->ExeName = ProgramFolder() + "/keystead";
  fs::create_directories(ProgramFolder());
  SetDataPath("");
  std::vector<std::string> shown;
  ui().OnEveryModal<TDialogDataNotFound>([&](TDialogDataNotFound& d, TUiDriver& drv) {
    shown.push_back(d.lblPath->Caption());
    drv.Select(d.rgChoice, d.rgChoice->Items.Get(shown.size() == 1 ? 0 : 2));
    drv.Click(d.btnOK);
  });
  ui().Expect(Folder("Select the location of the DATA folder")).Cancel();
  ui().Expect(Box::Question(kNoneChosen + std::string("\n\n") + kTryAgain)).Answer(mrYes);
  ui().Expect(Folder("Select the location of the Database DATA folder")).Cancel();
  EXPECT_FALSE(ChooseDataFolderAtStart());
  EXPECT_EQ(shown, (std::vector<std::string>{ProgramFolder() + "/Data", ProgramFolder() + "/Data"}));
  fs::remove_all(ProgramFolder());
}

// The browse goes through the program's folder browser, whose limit makes a
// path longer than 260 characters no choice; a cancelled second browse
// opens nothing and asks again what to do.
TEST_F(DataFolderRuleTest, ATooLongPathAndACancelledSecondBrowseAskAgain) {
  const std::string data = Dir().File("club data");
  CopyStartingDataFolder(data);
  const std::string empty = EmptyFolder(Dir().File("empty"));
  const std::string tooLong = "/" + std::string(MaxBrowsedPathLength, 'd');
  Application->ExeName = ProgramFolder() + "/keystead";
  SetDataPath(Dir().File("gone"));
  std::vector<std::string> shown;
  auto browse = [&] {
    ui().ExpectModal<TDialogDataNotFound>([&](TDialogDataNotFound& d, TUiDriver& drv) {
      shown.push_back(d.lblPath->Caption());
      drv.Click(d.btnOK);
    });
  };
  browse();
  ui().Expect(Folder("Select the location of the DATA folder")).Answer(tooLong);
  ui().Expect(Box::Question(kNoneChosen + std::string("\n\n") + kTryAgain)).Answer(mrYes);
  ui().Expect(Folder("Select the location of the Database DATA folder")).Answer(data);
  EXPECT_TRUE(ChooseDataFolderAtStart());
  EXPECT_EQ(DataPath(), data);
  Dm0Database().Close();

  SetDataPath(Dir().File("gone"));
  browse();
  ui().Expect(Folder("Select the location of the DATA folder")).Answer(empty);
  ui().Expect(Box::Question(kNotFound + empty + "\n\n" + kTryAgain)).Answer(mrYes);
  ui().Expect(Folder("Select the location of the Database DATA folder")).Cancel();
  browse();
  ui().Expect(Folder("Select the location of the DATA folder")).Answer(data);
  EXPECT_TRUE(ChooseDataFolderAtStart());
  EXPECT_EQ(shown, (std::vector<std::string>{Dir().File("gone"), Dir().File("gone"), empty}));
  EXPECT_TRUE(Dm0Database().Connected());
  EXPECT_EQ(Directory(), data);
  EXPECT_EQ(DataPath(), data);
  EXPECT_EQ(std::count(Main.Calls.begin(), Main.Calls.end(), "TerminateProgram"), 0);
  Dm0Database().Close();
}

}  // namespace
}  // namespace ks
