#include "app/foundation/data_folder_rule.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <string>

#include "app/foundation/app_settings.h"
#include "app/foundation/browse_folder.h"
#include "app/foundation/data_files.h"
#include "app/foundation/data_not_found_dialog.h"
#include "app/foundation/dm0.h"
#include "app/foundation/dm1.h"
#include "app/foundation/error_log.h"
#include "app/foundation/main_window_services.h"
#include "app/foundation/messages.h"
#include "app/foundation/program_folders.h"
#include "app/foundation/session_state.h"
#include "engine/access/database.h"
#include "engine/access/table.h"
#include "platform/runtime/encoding.h"
#include "platform/runtime/sysutils.h"
#include "platform/ui/application.h"
#include "platform/ui/dialogs.h"

namespace ks {

namespace fs = std::filesystem;

namespace {

// The program file's fixed name; any other name leaves the program folder
// empty.
constexpr const char* ProgramFileName = kProgramFileName;
// The file that tells a DATA folder.
constexpr const char* MarkerFileName = "Administration.dat";

// True when Folder holds the marker file, its name in any letter case.
bool HoldsMarkerFile(const std::string& Folder) { return DataFileExists(Folder, MarkerFileName); }

// The folder of the running program file when the file has the program's
// name, else empty (which stands for the home folder).
std::string ProgramFolder() {
  if (Application == nullptr || fs::path(Application->ExeName).filename() != ProgramFileName) return std::string();
  return RunningProgramFolder();
}

ksdb::TKSDBDatabase& RavirDatabase() {
  if (DM0() == nullptr) throw Exception("The engine data module does not exist");
  return *DM0()->KSDBDatabase1;
}

void EndProgram() {
  if (IMainWindowServices* main = MainWindowServices()) main->TerminateProgram();
  else if (Application != nullptr) Application->Terminate();
}

// A DATA folder the user cannot work in, said in plain words that name it
// (the engine's own would name a table or a temporary file).
class EDataFolderProblem : public Exception {
 public:
  using Exception::Exception;
};

// What is wrong with Folder before it is opened, or empty: no tables, or
// not writable for this user (the program records every login).
std::string DataFolderProblem(const std::string& Folder) {
  if (!HoldsMarkerFile(Folder)) return "The data files were not found in folder " + Folder;
  const std::string native = Win1252ToUtf8(Folder);
  bool writable = ::faccessat(AT_FDCWD, native.c_str(), W_OK | X_OK, AT_EACCESS) == 0;
  std::error_code ec;
  for (const fs::directory_entry& e : fs::directory_iterator(native, ec)) {
    if (writable && SameText(e.path().filename().string(), MarkerFileName)) {
      writable = ::faccessat(AT_FDCWD, e.path().c_str(), W_OK, AT_EACCESS) == 0;
    }
  }
  if (writable) return std::string();
  return "The folder " + Folder + " is read-only for you: ask your administrator for write access.";
}

// How a browse for the DATA folder ended.
enum class TBrowseOutcome { Opened, Ended, Cancelled };

TBrowseOutcome BrowseAndOpen() {
  try {
    ksdb::TKSDBDatabase& database = RavirDatabase();
    database.Close();
    if (IMainWindowServices* main = MainWindowServices()) main->SetNeedToUpdateAdminDataPath(true);
    SetDataPath(BrowseForFolderFromHome("Select the location of the DATA folder"));
    if (!HoldsMarkerFile(DataPath())) {
      // A cancelled (or refused) browse looked in no folder at all.
      const std::string notFound = DataPath().empty() ? std::string("No folder was chosen.")
                                                      : "The data files were not found in folder " + DataPath();
      const bool again = MessageDlg(notFound + LineBreak + LineBreak +
                                        "Do you want to try again to locate the Data folder using the Directory "
                                        "Browser?",
                                    TMsgDlgType::Error, mbYes | mbNo) == mrYes;
      if (!again) {
        ShowErrorMessage("Since the Keystead's DATA folder was not found, the application must terminate.");
        EndProgram();
        return TBrowseOutcome::Ended;
      }
      // An empty path would open the database on the working folder.
      const std::string chosen = BrowseForFolderFromHome("Select the location of the Database DATA folder");
      if (chosen.empty()) return TBrowseOutcome::Cancelled;
      SetDataPath(chosen);
    }
    if (const std::string problem = DataFolderProblem(DataPath()); !problem.empty()) throw EDataFolderProblem(problem);
    database.SetDirectory(DataPath());
    database.Open();
    SetPrivateDirectoryPath();
    WritePathSettings();
    return TBrowseOutcome::Opened;
  } catch (const std::exception& e) {
    const bool plain = dynamic_cast<const EDataFolderProblem*>(&e) != nullptr;
    ShowErrorMessage(plain ? std::string(e.what()) : std::string("Error: FormMain.ResetDataConnection: ") + e.what());
    ShowErrorMessage(std::string("An error was encountered when trying to open the data files in the selected "
                                 "folder. The application must terminate.") +
                     LineBreak + LineBreak + LineBreak + LineBreak +
                     "Note: You may try to run the application again and use the directorybrowser to locate the "
                     "DATA folder.");
    EndProgram();
    return TBrowseOutcome::Ended;
  }
}

}  // namespace

bool AskForTheDataFolder(std::string Folder) {
  for (;;) {
    auto* dialog = MakeForm<TDialogDataNotFound>(Application);
    dialog->SetPath(Folder);
    dialog->ShowModal();
    IMainWindowServices* main = MainWindowServices();
    switch (main != nullptr ? main->DataDialogModalResult() : 0) {
      case 1:
        main->RestoreFromBackup();
        return true;
      case 2:
        EndProgram();
        return false;
      default: {
        const TBrowseOutcome outcome = BrowseAndOpen();
        if (outcome != TBrowseOutcome::Cancelled) return outcome == TBrowseOutcome::Opened;
        // The folder last looked in; a cancelled browse looked in none.
        if (!DataPath().empty()) Folder = DataPath();
      }
    }
  }
}


namespace {

// Copies the starting DATA folder From to To (which does not exist yet):
// into a folder beside To first, renamed to To when whole, so that a copy
// cut short is never taken for a DATA folder.  The problem in plain words,
// or empty.  Nothing to copy (a copy that ships no starting folder) is no
// problem: the data-not-found dialog follows.
std::string CopyStartingDataFolder(const std::string& From, const std::string& To) {
  if (From.empty() || !HoldsMarkerFile(From)) return std::string();
  const fs::path source(Win1252ToUtf8(From)), target(Win1252ToUtf8(To));
  const fs::path partial = target.string() + ".partial";
  std::error_code ec;
  fs::remove_all(partial, ec);
  fs::create_directories(target.parent_path(), ec);
  if (!ec) fs::copy(source, partial, fs::copy_options::recursive, ec);
  if (!ec) fs::rename(partial, target, ec);
  if (!ec) return std::string();
  std::error_code ignored;
  fs::remove_all(partial, ignored);
  return "The starting DATA folder could not be copied to " + To + ": " + ec.message();
}

// Opens database "Ravir" on the folder chosen at start, or asks for one
// (LookedIn: the folder named when none was stored).
bool OpenTheFolderChosenAtStart(ksdb::TKSDBDatabase& Database, const std::string& LookedIn) {
  if (HoldsMarkerFile(Database.Directory())) {
    const std::string problem = DataFolderProblem(Database.Directory());
    if (problem.empty()) return true;
    ShowErrorMessage(problem);
    EndProgram();
    return false;
  }
  return AskForTheDataFolder(Database.Directory().empty() ? LookedIn : Database.Directory());
}

// An installed copy (or one whose folder its user may not write): the
// stored folder (a shared one the user chose) when there is one; else the
// user's own DATA folder, made from the starting folder the copy ships
// with at the first start.  A stored folder that has lost its tables gets
// the data-not-found dialog, never the user's own folder in its place.
bool ChooseTheUsersOwnDataFolder(ksdb::TKSDBDatabase& Database) {
  const std::string own = UserProgramFolder() + "/Data";
  if (DataPath().empty() || SameFolderName(DataPath(), own)) {
    if (!HoldsMarkerFile(own)) {
      if (const std::string problem = CopyStartingDataFolder(ShippedStartingDataFolder(), own); !problem.empty()) {
        ShowErrorMessage(problem);
      }
    }
    if (HoldsMarkerFile(own)) SetDataPath(own);
  }
  try {
    Database.SetDirectory(DataPath());
  } catch (const std::exception&) {
  }
  return OpenTheFolderChosenAtStart(Database, own);
}

}  // namespace

bool ChooseDataFolderAtStart() {
  ksdb::TKSDBDatabase& database = RavirDatabase();
  database.Close();
  const std::string programFolder = ProgramFolder();
  const std::string besideProgram = (programFolder.empty() ? HomeFolder() : programFolder) + "/Data";
  // A folder beside the program is taken first, also where its users may
  // not write the program's folder (a shared installation); without one,
  // such a copy and an installed one keep theirs in the user's own folder.
  if (!programFolder.empty() && !ProgramWritesBesideItself() && !HoldsMarkerFile(besideProgram)) {
    return ChooseTheUsersOwnDataFolder(database);
  }
  try {
    if (HoldsMarkerFile(besideProgram)) {
      SetDataPath(besideProgram);
      database.SetDirectory(besideProgram);
    } else {
      database.SetDirectory(DataPath());
    }
  } catch (const std::exception&) {
    database.SetDirectory(DataPath());
  }
  // Without a stored folder the one beside the program was the only place
  // looked in.
  return OpenTheFolderChosenAtStart(database, besideProgram);
}

bool ResetDataConnection() {
  const TBrowseOutcome outcome = BrowseAndOpen();
  if (outcome == TBrowseOutcome::Cancelled) return AskForTheDataFolder(DataPath());
  return outcome == TBrowseOutcome::Opened;
}

void StoreDataPathInAdministration() {
  TDM1* dm1 = DM1();
  if (dm1 == nullptr) return;
  ksdb::TKSDBTable& admin = *dm1->tblAdministration;
  try {
    if (!admin.Active()) admin.Open();
    admin.Edit();
    admin.FieldByName("Data_Path")->SetAsString(DataPath());
    admin.Post();
  } catch (...) {
    if (admin.Active() && admin.State() == dsEdit) admin.Cancel();
    throw;
  }
}

std::vector<std::string> UnwritableDataFiles(const std::string& Folder) {
  std::vector<std::string> names;
  const std::string native = Win1252ToUtf8(Folder);
  if (::faccessat(AT_FDCWD, native.c_str(), W_OK | X_OK, AT_EACCESS) != 0) return names;
  std::error_code ec;
  for (const fs::directory_entry& e : fs::directory_iterator(native, ec)) {
    const std::string name = e.path().filename().string();
    const std::string extension = e.path().extension().string();
    const bool ours = SameText(name, "ksdb.lck") || SameText(extension, ".dat") || SameText(extension, ".idx") ||
                      SameText(extension, ".blb");
    if (!ours || !e.is_regular_file(ec)) continue;
    if (::faccessat(AT_FDCWD, e.path().c_str(), W_OK, AT_EACCESS) != 0) names.push_back(Utf8ToWin1252Lossy(name));
  }
  std::sort(names.begin(), names.end());
  return names;
}

void WarnOfUnwritableDataFiles(const std::string& Folder) {
  const std::vector<std::string> names = UnwritableDataFiles(Folder);
  if (names.empty()) return;
  std::string list;
  for (const std::string& name : names) list += (list.empty() ? "" : ", ") + name;
  const std::string message = "Your account may write the DATA folder " + Folder +
                              " but not these files in it: " + list +
                              ". What they hold cannot be changed from this account. Ask your administrator to "
                              "give the group of the program's users write access to every file of the folder.";
  try {
    WriteErrorLog("Start: " + message);
  } catch (const std::exception&) {
    // A log the account may not write either: the box says it.
  }
  ShowWarningMessage(message);
}

}  // namespace ks
