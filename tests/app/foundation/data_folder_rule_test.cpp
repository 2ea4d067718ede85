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

// An installed copy (<prefix>/bin/keystead beside <prefix>/share/keystead)
// keeps its DATA folder in the user's own folder: made from the starting
// folder it ships with at the first start, found again at the next, and
// never in place of a folder the user chose and stored.
TEST_F(DataFolderRuleTest, AnInstalledCopyKeepsItsDataFolderInTheUsersOwnFolder) {
  const std::string prefix = Dir().File("usr");
  const std::string shipped = MarkerFolder(prefix + "/share/keystead/Data");
  std::ofstream(shipped + "/Person.dat") << "sample";
  fs::create_directories(prefix + "/bin");
  Application->ExeName = prefix + "/bin/keystead";
  const std::string xdg = Dir().File("xdg");
  const std::string own = xdg + "/keystead/Data";
  const std::string chosen = MarkerFolder(Dir().File("shared club data"));
  setenv("XDG_DATA_HOME", xdg.c_str(), 1);
  struct TCase {
    const char* Name;
    std::string Stored;    // the stored DataPath
    bool OwnExists;        // the user's folder is there from an earlier start
    const char* Xdg;       // XDG_DATA_HOME ("" unsets it)
    std::string Expected;  // the folder chosen ("" : the dialog, then exit)
  };
  const std::string inHome = Home() + "/.local/share/keystead/Data";
  const std::vector<TCase> cases = {
      {"the first start copies the starting folder", "", false, "xdg", own},
      {"the next start finds it and copies nothing", "", true, "xdg", own},
      {"the stored user's folder", own, true, "xdg", own},
      {"a folder the user chose wins", chosen, true, "xdg", chosen},
      {"without XDG_DATA_HOME the home folder's", "", false, "", inHome},
      {"a relative XDG_DATA_HOME counts as unset", "", false, "relative/data", inHome},
      {"a chosen folder that lost its tables asks, never the user's own", Dir().File("gone"), true, "xdg", ""},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    fs::remove_all(xdg);
    fs::remove_all(Home() + "/.local");
    if (std::string(c.Xdg) == "xdg") setenv("XDG_DATA_HOME", xdg.c_str(), 1);
    else if (*c.Xdg) setenv("XDG_DATA_HOME", c.Xdg, 1);
    else unsetenv("XDG_DATA_HOME");
    if (c.OwnExists) {
      MarkerFolder(own);
      std::ofstream(own + "/Person.dat") << "the user's own";
    }
    SetDataPath(c.Stored);
    Main.Calls.clear();
    Main.DialogResult = 2;
    if (c.Expected.empty()) {
      ui().ExpectModal<TDialogDataNotFound>([&](TDialogDataNotFound& d, TUiDriver& drv) {
        EXPECT_EQ(d.lblPath->Caption(), c.Stored);
        drv.Select(d.rgChoice, d.rgChoice->Items.Get(2));
        drv.Click(d.btnOK);
      });
    }
    EXPECT_EQ(ChooseDataFolderAtStart(), !c.Expected.empty());
    ui().VerifyAllUsed();
    if (c.Expected.empty()) {
      EXPECT_EQ(Main.Calls, std::vector<std::string>{"TerminateProgram"});
    } else {
      EXPECT_EQ(Directory(), c.Expected);
      EXPECT_EQ(DataPath(), c.Expected);
    }
    if (c.Expected == own || c.Expected == inHome) {
      std::ifstream in(c.Expected + "/Person.dat");
      std::string text;
      std::getline(in, text);
      EXPECT_EQ(text, c.OwnExists ? "the user's own" : "sample");
      EXPECT_FALSE(fs::exists(c.Expected + ".partial"));
    }
    if (c.Expected == chosen) {
      EXPECT_TRUE(fs::exists(own)) << "left as it was";
    }
  }
  // The installed tree gained nothing.
  std::vector<std::string> files;
  for (const auto& e : fs::recursive_directory_iterator(prefix)) {
    if (e.is_regular_file()) files.push_back(fs::relative(e.path(), prefix).string());
  }
  std::sort(files.begin(), files.end());
  EXPECT_EQ(files, (std::vector<std::string>{"share/keystead/Data/Administration.dat", "share/keystead/Data/Person.dat"}));
  unsetenv("XDG_DATA_HOME");
  fs::remove_all(prefix);
  fs::remove_all(xdg);
  fs::remove_all(Home());
  fs::remove_all(chosen);
}

// A starting folder that cannot be copied (the user's folder of the program
// is a file) is said in plain words, and the data-not-found dialog follows.
TEST_F(DataFolderRuleTest, AStartingFolderThatCannotBeCopiedIsSaid) {
  const std::string prefix = Dir().File("usr");
  MarkerFolder(prefix + "/share/keystead/Data");
  fs::create_directories(prefix + "/bin");
  Application->ExeName = prefix + "/bin/keystead";
  const std::string xdg = Dir().File("xdg");
  fs::create_directories(xdg);
  std::ofstream(xdg + "/keystead") << "not a folder";
  setenv("XDG_DATA_HOME", xdg.c_str(), 1);
  SetDataPath("");
  Main.DialogResult = 2;
  ui().Expect(Box::Error("The starting DATA folder could not be copied to " + xdg + "/keystead/Data: ").Prefix());
  ui().ExpectModal<TDialogDataNotFound>([&](TDialogDataNotFound& d, TUiDriver& drv) {
    EXPECT_EQ(d.lblPath->Caption(), xdg + "/keystead/Data");
    drv.Select(d.rgChoice, d.rgChoice->Items.Get(2));
    drv.Click(d.btnOK);
  });
  EXPECT_FALSE(ChooseDataFolderAtStart());
  ui().VerifyAllUsed();
  unsetenv("XDG_DATA_HOME");
  fs::remove_all(prefix);
  fs::remove_all(xdg);
}

}  // namespace
}  // namespace ks
