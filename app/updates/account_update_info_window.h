// TFormAccountAndUpdateInfo: the update information window.  Made by the
// reminder's "Check for updates now"; it shows itself (not modally, on top
// of other windows), gathers the counts, tests the conditions of applying
// an update and reads the maker's server: the offer for this version, the
// global message and the news.  On closing after a successful connection
// it sends one connection-log row.  A window that could not connect stays
// on its first page with the failure texts until it is closed.
//
// All remote calls run on the user-interface thread; the two one-second
// timers only tick while it is free.  Timer1 shows the elapsed time of the
// connection and gives up at 60; Timer2 counts down from 240 and closes
// the window.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "app/updates/update_server_module.h"
#include "layouts/TFormAccountAndUpdateInfo.layout.h"

namespace ks {

class TFormAccountAndUpdateInfo;

// What the window's showing runs in place of StartRemoteDatabaseConnection
// (an empty function gives the window's own back): a stand-in that never
// ends its reads keeps the window connecting.
void ReplaceRemoteReads(std::function<void(TFormAccountAndUpdateInfo&)> Reads);

// The largest installer the apply downloads (1 GB unless lowered).
void SetInstallerDownloadLimit(uint64_t Bytes);

class TFormAccountAndUpdateInfo : public TFormAccountAndUpdateInfoLayout<TFormAccountAndUpdateInfo> {
  friend TFormAccountAndUpdateInfoLayout;

 public:
  using TFormAccountAndUpdateInfoLayout::TFormAccountAndUpdateInfoLayout;

  // The counts of the connection-log row, gathered once when it shows.
  struct TUsageCounts {
    int32_t ActiveClubbers = 0, ActiveLeaders = 0, ActiveUsers = 0;
    int32_t Persons = 0, PersonSessions = 0, Households = 0, Communications = 0, Orders = 0, Photos = 0;
    int32_t Payments = 0, Contacts = 0, Fees = 0, Events = 0, Donations = 0, Awards = 0;
    int32_t LeaderServices = 0, LeaderTrainings = 0, Books = 0, Deletions = 0;
    int32_t FailedUpdates = 0;
    std::string ActiveBaseClubs, ActiveClubNames;
  };

  void StartRemoteDatabaseConnection();
  void CheckUpdateConditions();
  void GatherUsageCounts();
  // Sends the connection-log row; raises what the insert raised.
  void WriteConnectionLogRecord();

  // The apply's steps.  RunBackup writes the system backup of every table
  // into the program folder and releases maintenance mode afterwards; false
  // when it failed (its status line or error box told the user).
  bool RunBackup();
  // The running program file, copied beside the backup unless a copy of
  // that name is there already; a failed copy is not reported.
  void CopyExecutable();
  // The DATA folder's "temp_*.*" files; a failure is logged.
  void DeleteTemp_Files();
  // The download's events: the bar's size and position, and its end.
  void InternetDownLoadURL1DownloadProgress(int64_t Expected, int64_t Received);
  void InternetDownLoadURL1AfterDownload();

  bool Connected() const { return FConnected; }
  bool ConnectionLogRecordWasWritten() const { return FConnectionLogRecordWasWritten; }
  bool UpdateWasDisabled() const { return FUpdateWasDisabled; }
  bool LinkWasUsed() const { return FLinkWasUsed; }
  int Countdown() const { return FCountdown; }
  const TUsageCounts& Counts() const { return FCounts; }
  const std::string& UpdateFilename() const { return FUpdateFilename; }
  const std::string& DownloadLink() const { return FDownloadLink; }
  const std::string& NewVersion() const { return FNewVersion; }
  const TUpdateServerSettings& ServerSettings() const { return FSettings; }

  // "Account and Update Information".
  static constexpr const char* BaseCaption = "Account and Update Information";
  // The name of the running program file ("keystead").
  static std::string ProgramFileName();
  // Administration.Version without its dots, as a number; raises for a
  // text that is not one.
  static int32_t VersionDigits(const std::string& aVersion);

 protected:
  void Created() override;

 private:
  void FormCreate();
  void FormShow();
  void FormClose(TPersistent* Sender, TCloseAction& Action);
  void cxButtonCloseClick(TPersistent* Sender);
  void cxButtonApplyUpdateClick(TPersistent* Sender);
  void Timer1Timer(TPersistent* Sender);
  void Timer2Timer(TPersistent* Sender);
  // The failure texts of lines 2 and 3.
  void ShowFailureLines();
  // Message with every configured password taken out.
  std::string WithoutSecrets(const std::string& aMessage) const;

  TUpdateServerSettings FSettings;
  TUsageCounts FCounts;
  bool FConnected = false;
  bool FConnectionLogRecordWasWritten = false;
  bool FUpdateWasDisabled = false;
  bool FLinkWasUsed = false;
  bool FClosing = false;
  int FCountdown = 240;
  std::string FUpdateFilename, FDownloadLink, FDestinationFilename, FNewVersion;
};

}  // namespace ks
