// "&Apply the Update": the clean-up, the system backup, the program copy,
// the download of the installer with its publisher signature, and the start
// of the installer, after which the program ends.
//
// The installer is written to "<name>.part" in the program folder (created
// exclusively, readable by this user only), its signature is checked, and
// only then it is renamed to its name, made executable and started as a
// process of its own session, without a shell and without arguments.  A
// file that fails a check is deleted and never started.
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <system_error>

#include "app/foundation/app_settings.h"
#include "app/foundation/data_file_cleanup.h"
#include "app/foundation/dm0.h"
#include "app/foundation/dm1.h"
#include "app/foundation/error_log.h"
#include "app/foundation/form_manager.h"
#include "app/foundation/ravir_query.h"
#include "app/foundation/session_state.h"
#include "app/main/kept_query.h"
#include "app/main/main_routines.h"
#include "app/maintenance/database_utilities_dialog.h"
#include "app/updates/account_update_info_window.h"
#include "app/updates/https_download.h"
#include "app/updates/installer_signature.h"
#include "app/updates/update_server_module.h"
#include "engine/access/database.h"
#include "engine/access/session.h"
#include "platform/runtime/sysutils.h"
#include "platform/ui/application.h"
#include "platform/ui/dialogs.h"

extern char** environ;

namespace ks {

namespace fs = std::filesystem;

namespace {

// The largest signature file fetched.
constexpr uint64_t kMaxSignatureFetch = 1 << 20;

uint64_t& InstallerSizeLimit() {
  static uint64_t limit = uint64_t{1} << 30;
  return limit;
}

// The program folder: ExePath without its blanks, for joining.
std::string ApplyProgramFolder() { return Trim(ExePath()); }

std::string VersionDigitsText() {
  std::string digits;
  for (char c : Version().substr(0, 7))
    if (c != '.') digits += c;
  return digits;
}

// A plain file name "updateKSdb…" of letters, digits, ".", "_" and "-".
bool ValidUpdateFileName(const std::string& Name) {
  if (Name.size() > 100 || Name.rfind("updateKSdb", 0) != 0 || Name.find("..") != std::string::npos) return false;
  for (char c : Name) {
    const bool plain = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '.' ||
                       c == '_' || c == '-';
    if (!plain) return false;
  }
  return true;
}

void PumpAndPause(uint32_t Ms) {
  Application->ProcessMessages();
  if (Ms > 0) Application->Sleep(Ms);
}

// Copies From to To with From's mode bits; never replaces an existing To.
bool CopyProgramFile(const std::string& From, const std::string& To) {
  const int in = open(From.c_str(), O_RDONLY | O_CLOEXEC);
  if (in < 0) return false;
  struct stat st {};
  const int out = fstat(in, &st) == 0 ? open(To.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600) : -1;
  if (out < 0) {
    close(in);
    return false;
  }
  bool ok = true;
  char buffer[1 << 16];
  for (ssize_t n; ok && (n = read(in, buffer, sizeof buffer)) != 0;) {
    if (n < 0) {
      ok = false;
      break;
    }
    for (ssize_t done = 0; ok && done < n;) {
      const ssize_t w = write(out, buffer + done, static_cast<size_t>(n - done));
      ok = w > 0;
      if (ok) done += w;
    }
  }
  if (ok) ok = fchmod(out, st.st_mode & 07777) == 0;
  if (close(out) != 0) ok = false;
  close(in);
  if (!ok) unlink(To.c_str());
  return ok;
}

// Starts File as a process of its own session: no shell, no arguments.
void StartInstaller(const std::string& File) {
  posix_spawnattr_t attr;
  posix_spawnattr_init(&attr);
  sigset_t none;
  sigemptyset(&none);
  sigset_t defaults;
  sigemptyset(&defaults);
  sigaddset(&defaults, SIGPIPE);
  posix_spawnattr_setsigmask(&attr, &none);
  posix_spawnattr_setsigdefault(&attr, &defaults);
  posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSID | POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
  char* argv[] = {const_cast<char*>(File.c_str()), nullptr};
  pid_t pid = 0;
  const int rc = posix_spawn(&pid, File.c_str(), nullptr, &attr, argv, environ);
  posix_spawnattr_destroy(&attr);
  if (rc != 0) throw EHttpsError("The update file could not be started: " + std::string(std::strerror(rc)));
}

}  // namespace

void SetInstallerDownloadLimit(uint64_t Bytes) { InstallerSizeLimit() = Bytes; }

void TFormAccountAndUpdateInfo::InternetDownLoadURL1DownloadProgress(int64_t Expected, int64_t Received) {
  if (Expected >= 0) cxProgressBarDownload->SetMax(static_cast<int>(std::min<int64_t>(Expected, INT32_MAX)));
  cxProgressBarDownload->SetPosition(static_cast<int>(std::min<int64_t>(Received, INT32_MAX)));
  Application->ProcessMessages();
}

void TFormAccountAndUpdateInfo::InternetDownLoadURL1AfterDownload() {
  lblStatus->SetCaption("Download succesful.");
  PumpAndPause(1000);
}

void TFormAccountAndUpdateInfo::DeleteTemp_Files() {
  TCleanupFolders folders;
  folders.DataFolder = DataPath();
  folders.Owner = "TFormAccountAndUpdateInfo";
  ks::DeleteTemp_Files(folders);
}

bool TFormAccountAndUpdateInfo::RunBackup() {
  TMainWindowRoutines* main = FormMain();
  bool ok = false;
  {
    TCursorGuard hourglass;
    cxButtonClose->SetEnabled(false);
    TCleanupFolders folders;
    folders.DataFolder = DataPath();
    folders.ProgramFolder = ApplyProgramFolder();
    folders.Owner = "TFormAccountAndUpdateInfo";
    ks::DeleteStrayFiles(folders, [this](const std::string& Line) {
      TStringList lines = memoInstructions->Lines();
      lines.Add(Line);
      memoInstructions->SetLines(lines);
    });
    lblStatus->SetCaption("Now closing all datasets...");
    PumpAndPause(100);
    TKeptQuery::ReleaseAll();
    if (TDM1* dm1 = DM1()) dm1->CloseAllDataSets();
    lblStatus->SetCaption("Now deleting old temp files...");
    PumpAndPause(100);
    if (main != nullptr) main->DeleteDatabaseEngineTempFiles();
    try {
      ksdb::TKSDBDatabase& db = *DM0()->KSDBDatabase1;
      TStringList tables;
      db.Session()->GetTableNames(RavirDatabaseName, tables);
      if (TFormManager* manager = FormManager()) manager->CloseAllWindows();
      Application->ProcessMessages();
      lblStatus->SetCaption("Backing up files...");
      PumpAndPause(100);
      db.Close();
      const std::string fileName = (fs::path(ApplyProgramFolder()) / ("KSdb v" + VersionDigitsText() + " " +
                                                                 DateTextForFileNames(UiNow()) + ".bkp"))
                                       .string();
      const std::string description =
          "This backup was created by the system before applying the " + FNewVersion + " update.";
      db.SetDatabaseName(RavirDatabaseName);
      db.SetDirectory(DataPath());
      db.Open();
      Application->ProcessMessages();
      // Maintenance mode stays on while the engine writes: no other copy
      // writes a table the backup is reading.
      ok = db.Backup(fileName, description, 6, tables);
      if (ok) {
        lblStatus->SetCaption("Backup file created successfully");
        lblStatus->SetCaption("Backup Complete");
      } else {
        lblStatus->SetCaption("Backup failed. Please contact Tech Support.");
        if (main != nullptr) main->RefreshHomePageAttendance();
        cxButtonClose->SetEnabled(true);
      }
    } catch (const std::exception& e) {
      ok = false;
      WriteErrorLog(std::string("FormAccountAndUpdateInfo.RunBackup: ") + e.what());
      Screen.SetCursor(TCursor::crDefault);
      ShowErrorMessage(std::string("The following error prevented the backup from running successfully. \r\r") +
                       e.what());
      cxButtonClose->SetEnabled(true);
    }
    // Released after the backup, whatever its outcome: the download and the
    // start of the installer run outside maintenance mode.
    if (main != nullptr) main->ReleaseMaintenanceModeWithoutMessageDlg();
  }
  Application->ProcessMessages();
  return ok;
}

void TFormAccountAndUpdateInfo::CopyExecutable() {
  const std::string target = (fs::path(ApplyProgramFolder()) / ("CopyOf_Keystead" + VersionDigitsText())).string();
  std::error_code ec;
  const std::string program = fs::read_symlink("/proc/self/exe", ec).string();
  if (ec || program.empty()) return;
  // Created exclusively: an existing copy stays as it is.
  CopyProgramFile(program, target);
}

void TFormAccountAndUpdateInfo::cxButtonApplyUpdateClick(TPersistent*) {
  TMainWindowRoutines* main = FormMain();
  // 1.
  Timer1->SetEnabled(false);
  Timer2->SetEnabled(false);
  lblStatus->SetCaption("Invoking Maintenance Mode...");
  cxButtonApplyUpdate->SetEnabled(false);
  cxButtonClose->SetEnabled(false);
  PumpAndPause(100);
  // 2. to 4.
  lblStatus->SetCaption("Deleting any old/existing update installation files...");
  PumpAndPause(1000);
  if (main != nullptr) main->DeleteOldUpdateFiles(false);
  lblStatus->SetCaption("Deleting any old/existing temp_ files...");
  PumpAndPause(1000);
  DeleteTemp_Files();
  lblStatus->SetCaption("Deleting any old/existing system backup files...");
  PumpAndPause(1000);
  if (main != nullptr) main->DeleteOldSystemBackupFiles(false);
  // 5. and 6.
  if (main != nullptr) main->InvokeMaintenanceModeWithoutMessageDlg();
  if (!RunBackup()) {
    // No update goes in without a way back: the user may try again later,
    // and the connection-log row goes when the window closes.
    Screen.SetCursor(TCursor::crDefault);
    cxButtonClose->SetEnabled(true);
    Application->ProcessMessages();
    return;
  }
  // 7. and 8.
  lblStatus->SetCaption("Making a copy of the current executable...");
  PumpAndPause(1000);
  CopyExecutable();
  FLinkWasUsed = true;

  // 9.
  const std::string folder = ApplyProgramFolder();
  std::string partial, installer;
  bool started = false;
  try {
    cxProgressBarDownload->Show();
    lblStatus->SetCaption("Downloading the \"" + FUpdateFilename + "\" installation file. Please wait...");
    PumpAndPause(1000);
    if (FDownloadLink.rfind("https://", 0) != 0)
      throw EHttpsError("The address of the update file offered by the server is not a secure (https:) address.");
    if (!ValidUpdateFileName(FUpdateFilename))
      throw EHttpsError("The update file name offered by the server is not valid.");
    FDestinationFilename = (fs::path(folder) / FUpdateFilename).string();
    installer = FDestinationFilename;
    partial = installer + ".part";
    THttpsOptions options;
    options.CAFile = FSettings.TrustedCAFile;
    options.MaxBodyBytes = InstallerSizeLimit();
    options.Progress = [this](int64_t Expected, int64_t Received) {
      InternetDownLoadURL1DownloadProgress(Expected, Received);
    };
    HttpsDownload(FDownloadLink, partial, options);
    InternetDownLoadURL1AfterDownload();

    std::string signature;
    THttpsOptions signatureOptions;
    signatureOptions.CAFile = FSettings.TrustedCAFile;
    signatureOptions.MaxBodyBytes = kMaxSignatureFetch;
    signatureOptions.Progress = [](int64_t, int64_t) { Application->ProcessMessages(); };
    try {
      HttpsGet(FDownloadLink + ".sig", signatureOptions,
               [&signature](const char* Data, size_t Size) { signature.append(Data, Size); });
    } catch (const EHttpsError& e) {
      throw EInstallerSignatureError("The signature of the downloaded update file could not be fetched: " +
                                     std::string(e.what()));
    }
    const int64_t now = static_cast<int64_t>(std::llround((UiNow() - 25569.0) * 86400.0));
    VerifyInstallerSignature(partial, signature, {FSettings.PublisherName, FSettings.PublisherCAFile}, now,
                             [] { Application->ProcessMessages(); });
    if (renameat2(AT_FDCWD, partial.c_str(), AT_FDCWD, installer.c_str(), RENAME_NOREPLACE) != 0)
      throw EHttpsError("The update file could not be put in place: " + std::string(std::strerror(errno)));
    partial.clear();
    if (chmod(installer.c_str(), 0700) != 0)
      throw EHttpsError("The update file could not be made executable: " + std::string(std::strerror(errno)));

    lblStatus->SetCaption("Now exiting KSdb to launch the installation wizard");
    PumpAndPause(500);
    Screen.SetCursor(TCursor::crHourGlass);
    PumpAndPause(500);
    if (TFormManager* manager = FormManager()) manager->CloseAllWindows();
    if (main != nullptr) main->LogoutUser();
    try {
      WriteConnectionLogRecord();
    } catch (const std::exception& logError) {
      // The installer still starts: the row is the server's record only.
      WriteErrorLog("AccountAndUpdateInfo: " + WithoutSecrets(logError.what()));
    }
    if (TDM2* dm = DM2()) dm->CloseRemote();
    Screen.SetCursor(TCursor::crDefault);
    Application->ProcessMessages();
    StartInstaller(installer);
    started = true;
    Application->ProcessMessages();
    if (main != nullptr) main->EndRunningProgram();
  } catch (const std::exception& e) {
    if (started) throw;
    // 10.  A file that failed a check is never left to be started.
    std::error_code ec;
    if (!partial.empty()) fs::remove(partial, ec);
    if (!installer.empty()) fs::remove(installer, ec);
    Screen.SetCursor(TCursor::crDefault);
    cxButtonClose->SetEnabled(true);
    lblStatus->SetCaption("The download failed.");
    cxProgressBarDownload->Hide();
    Application->ProcessMessages();
    const std::string message = WithoutSecrets(e.what());
    WriteErrorLog("FormAccountAndUpdateInfo.ApplyUpdate: " + message);
    ShowErrorMessage(
        "A problem was encountered while trying to download the update file. The Keystead Database application "
        "must now close. Please restart the app, log in and try again to apply the update. If a problem persists, "
        "contact Technical Support at: " +
        FSettings.SupportEmail + " \r\r" + message);
    if (!FConnectionLogRecordWasWritten) {
      try {
        WriteConnectionLogRecord();
      } catch (const std::exception& logError) {
        WriteErrorLog("AccountAndUpdateInfo: " + WithoutSecrets(logError.what()));
      }
    }
    if (TFormManager* manager = FormManager()) manager->CloseAllWindows();
    if (main != nullptr) main->LogoutUser();
    Application->ProcessMessages();
    if (main != nullptr) main->EndRunningProgram();
  }
}

}  // namespace ks
