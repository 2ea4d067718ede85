// The copy of the check-out: the program file and the DATA folder's table,
// index, BLOB and grid layout files written to the drive while no table of
// the Primary is open.  Each file is on the device before the next one,
// since the user pulls the drive once the run has finished.
#include <algorithm>
#include <filesystem>
#include <system_error>

#include "app/foundation/data_folder_rule.h"
#include "app/foundation/dm0.h"
#include "app/foundation/error_log.h"
#include "app/foundation/file_copy.h"
#include "app/foundation/general_helpers.h"
#include "app/foundation/session_state.h"
#include "app/main/kept_query.h"
#include "app/maintenance/data_merge_dialog.h"
#include "platform/runtime/sysutils.h"
#include "platform/ui/application.h"

namespace ks {

namespace fs = std::filesystem;

namespace {

void LetCopyMessagesThrough() {
  if (Application != nullptr) Application->ProcessMessages();
}

bool MatchesDataPattern(const std::string& aName) {
  const std::string lower = LowerCase(aName);
  for (const char* ext : {".dat", ".idx", ".blb", ".ini"}) {
    const size_t n = std::char_traits<char>::length(ext);
    if (lower.size() > n && lower.compare(lower.size() - n, n, ext) == 0) return true;
  }
  return false;
}

}  // namespace

bool TFormDataMergeDlg::CreateFoldersAndCopyFiles() {
  const std::string folder = FSecondaryFolder;
  const std::string dataFolder = folder + "/Data";
  FCopyError.clear();
  Screen.SetCursor(TCursor::crHourGlass);
  std::error_code ec;
  fs::create_directories(folder, ec);
  if (!fs::is_directory(folder)) throw std::runtime_error("Cannot create " + folder);
  fs::create_directories(dataFolder, ec);
  if (!fs::is_directory(dataFolder)) throw std::runtime_error("Cannot create " + dataFolder);

  cxGrid1->SetEnabled(false);
  cxDBShellComboBoxDrive->SetEnabled(false);
  dbCheckedOut->Close();
  dbImport->Close();
  TKeptQuery::ReleaseAll();
  DM0()->KSDBDatabase1->Close();
  const auto fail = [&](const std::string& aText) {
    FCopyError = aText;
    AddStatusLine(" - " + aText);
    ReopenPrimary();
    WriteErrorLog("FormDataMergeDlg.RunCheckout.CreateFoldersAndCopyFiles: " + aText);
    cxGrid1->SetEnabled(true);
    cxDBShellComboBoxDrive->SetEnabled(true);
    Screen.SetCursor(TCursor::crDefault);
    return false;
  };

  const std::string program = folder + "/" + ProgramFileName;
  try {
    const std::string source = Application->ExeName;
    const std::string sourceVersion = GetFileVersionString(source);
    const bool present = FileHasAttributes(program, faNormal);
    const std::string targetVersion = present ? GetFileVersionString(program) : "No version info found";
    AddLogLine("The version of " + std::string(ProgramFileName) + " in the source folder is ....: " + sourceVersion);
    AddLogLine("The version of " + std::string(ProgramFileName) + " in the destination folder is: " + targetVersion);
    if (!present || sourceVersion != targetVersion) {
      cxProgressBar1->SetPosition(10);
      SetMessage("Now copying the " + std::string(ProgramFileName) + " file... please wait, do not interrupt this process!");
      LetCopyMessagesThrough();
      CopyFileInBlocks(source, program, true);
      fs::permissions(program, fs::status(source).permissions(), fs::perm_options::replace);
      const std::string copied = "The " + std::string(ProgramFileName) + " file was successfully copied to " + folder;
      SetMessage(copied);
      AddLogLine(" - " + copied);
      AddStatusLine("- " + copied);
      cxProgressBar1->SetPosition(40);
    } else {
      const std::string current = "A current version of " + std::string(ProgramFileName) + " file already exists on " + folder;
      SetMessage(current);
      AddLogLine(current);
      AddStatusLine("A current version of the EXE already exists.");
    }
  } catch (const std::exception& e) {
    return fail("- ERROR: Cannot copy " + std::string(ProgramFileName) + " to " + folder + " Due to: " + e.what());
  }

  try {
    cxButtonRun->SetEnabled(false);
    cxProgressBar1->SetPosition(40);
    SetMessage("Now copying the DATA... please wait, do not interrupt this process!");
    AddLogLine(" ");
    AddLogLine("Now copying the DATA files to the Secondary database on " + folder);
    FFileList.clear();
    for (const fs::directory_entry& entry : fs::directory_iterator(DataPath())) {
      const std::string name = entry.path().filename().string();
      if (entry.is_regular_file() && MatchesDataPattern(name)) FFileList.push_back(name);
    }
    std::sort(FFileList.begin(), FFileList.end());
    cxProgressBar1->SetMax(static_cast<int>(FFileList.size()));
    int index = 0;
    for (const std::string& name : FFileList) {
      if (LowerCase(name) != "ksdb.lck") {
        SetMessage("Please wait, do not interrupt the process of copying file:  " + name);
        CopyFileInBlocks((fs::path(DataPath()) / name).string(), dataFolder + "/" + name, true);
      }
      cxProgressBar1->SetPosition(index++);
    }
    if (!FlushFolder(dataFolder) || !FlushFolder(folder)) {
      throw std::runtime_error("Cannot write the folder " + dataFolder);
    }
    const std::string copied = " - The Data files were successfully copied to " + dataFolder;
    SetMessage("The Data files were successfully copied to " + dataFolder);
    AddLogLine(copied);
    AddStatusLine(copied);
    cxProgressBar1->SetPosition(0);
    UpdateRunButton();
  } catch (const std::exception& e) {
    UpdateRunButton();
    return fail("- ERROR: Cannot copy the Data files to " + dataFolder + " Due to: \r\n" + e.what());
  }
  cxGrid1->SetEnabled(true);
  cxDBShellComboBoxDrive->SetEnabled(true);
  Screen.SetCursor(TCursor::crDefault);
  return true;
}

}  // namespace ks
