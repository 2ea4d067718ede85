#include "app/updates/account_update_info_window.h"

#include <filesystem>
#include <system_error>

#include "app/foundation/error_log.h"
#include "app/foundation/main_window_services.h"
#include "app/updates/update_server_module.h"
#include "engine/access/query.h"
#include "platform/ui/application.h"
#include "platform/ui/dialogs.h"

namespace ks {

namespace {

std::function<void(TFormAccountAndUpdateInfo&)>& ReplacedReads() {
  static std::function<void(TFormAccountAndUpdateInfo&)> reads;
  return reads;
}

void SetMinuteTimer(bool Enabled) {
  if (IMainWindowServices* main = MainWindowServices()) main->SetMinuteTimerEnabled(Enabled);
}

}  // namespace

void ReplaceRemoteReads(std::function<void(TFormAccountAndUpdateInfo&)> Reads) { ReplacedReads() = std::move(Reads); }

std::string TFormAccountAndUpdateInfo::ProgramFileName() {
  std::error_code ec;
  const std::filesystem::path exe = std::filesystem::read_symlink("/proc/self/exe", ec);
  return ec || exe.filename().empty() ? std::string("keystead") : exe.filename().string();
}

void TFormAccountAndUpdateInfo::Created() {
  FormCreate();
  FormShow();
}

void TFormAccountAndUpdateInfo::FormCreate() {
  FSettings = ReadUpdateServerSettings();
  FConnected = false;
  FConnectionLogRecordWasWritten = false;
  FLinkWasUsed = false;
  FUpdateWasDisabled = false;
  FUpdateFilename.clear();
  FDownloadLink.clear();
  FDestinationFilename.clear();
  FNewVersion.clear();
  FCountdown = 240;
  lblMessage1->SetCaption("");
  lblMessage2->SetCaption("");
  lblMessage3->SetCaption("");
  memoConditions->SetText("");
  lblStatus->SetCaption("");
  SetMinuteTimer(false);
  const std::string& maker = FSettings.MakerDisplayName;
  gbNews->SetCaption(" News from " + maker + " ");
  // The pages' tabs stay hidden (HideTabs); the window turns the pages.
  cxPageControl1->SetActivePage(tsConnecting);
  lblHeading->SetCaption("The database is now trying to communicate with a server at " + maker + ", please wait ... ");
  Application->ProcessMessages();
  SetBounds(Left(), Top(), 836, 568);
  SetFormStyle(TFormStyle::fsStayOnTop);
  Show();
}

void TFormAccountAndUpdateInfo::FormShow() {
  cxProgressBarDownload->Hide();
  cxProgressBarConnection->Show();
  cxProgressBarConnection->SetPosition(5);
  Timer1->SetEnabled(true);
  Application->ProcessMessages();
  EnsureDM2();
  GatherUsageCounts();
  CheckUpdateConditions();
  if (ReplacedReads())
    ReplacedReads()(*this);
  else
    StartRemoteDatabaseConnection();
}

void TFormAccountAndUpdateInfo::ShowFailureLines() {
  const std::string& maker = FSettings.MakerDisplayName;
  lblMessage2->SetCaption(
      "Note: You must have an Internet connection to use this feature. If you are confident that you have a working "
      "connection, make sure your firewall is not blocking the " +
      ProgramFileName() + ".");
  lblMessage3->SetCaption("If you still get this message after checking both of the above issues, the server at " +
                          maker + " may be offline. Please try again later. If this problem persists, please contact "
                                  "Tech Support at " +
                          maker + ".");
}

std::string TFormAccountAndUpdateInfo::WithoutSecrets(const std::string& aMessage) const {
  std::string text = aMessage;
  for (const std::string* secret : {&FSettings.Password, &FSettings.EncryptionPassword}) {
    if (secret->empty()) continue;
    for (size_t at = text.find(*secret); at != std::string::npos; at = text.find(*secret, at + 4))
      text.replace(at, secret->size(), "****");
  }
  return text;
}

void TFormAccountAndUpdateInfo::Timer1Timer(TPersistent*) {
  const int position = cxProgressBarConnection->Position() + 1;
  cxProgressBarConnection->SetPosition(position);
  switch (position) {
    case 10: lblMessage1->SetCaption("Elapsed time: 10 seconds"); break;
    case 20: lblMessage1->SetCaption("Elapsed time: 20 seconds"); break;
    case 30: lblMessage1->SetCaption("Elapsed time: 30 seconds"); break;
    case 40: lblMessage1->SetCaption("Elapsed time: 40 seconds  (we will give up at 60 seconds)"); break;
    case 50: lblMessage1->SetCaption("Elapsed time: 50 seconds. Bummer, only 10 seconds left."); break;
    case 60:
      lblMessage1->SetCaption("Elapsed time: 60 seconds, giving up.");
      Application->ProcessMessages();
      Application->Sleep(1000);
      break;
    default: break;
  }
  if (position >= 60) {
    Timer1->SetEnabled(false);
    cxProgressBarConnection->SetPosition(0);
    const std::string& maker = FSettings.MakerDisplayName;
    lblHeading->SetCaption("Unable to connect to the server at " + maker +
                           " within 60 seconds. Please try again later. ");
    lblMessage1->SetCaption("Could not connect within 60 seconds.");
    ShowFailureLines();
    Timer2->SetEnabled(true);
  }
  Application->ProcessMessages();
}

void TFormAccountAndUpdateInfo::Timer2Timer(TPersistent*) {
  --FCountdown;
  if (FCountdown == 60 || FCountdown == 30 || FCountdown == 20 || FCountdown == 10)
    SetCaption(std::string(BaseCaption) + std::string(21, ' ') + "*** This dialog will close in " +
               std::to_string(FCountdown) + " seconds *** ");
  if (FCountdown <= 0) {
    Timer2->SetEnabled(false);
    Close();
  }
}

void TFormAccountAndUpdateInfo::cxButtonCloseClick(TPersistent*) {
  cxButtonClose->SetEnabled(false);
  Application->ProcessMessages();
  Close();
}

void TFormAccountAndUpdateInfo::FormClose(TPersistent*, TCloseAction& Action) {
  Action = TCloseAction::caFree;
  if (FClosing) return;
  FClosing = true;
  Timer1->SetEnabled(false);
  Timer2->SetEnabled(false);
  SetMinuteTimer(true);
  TDM2* dm = DM2();
  if (dm != nullptr) {
    dm->qryVersion->Close();
    dm->tblGlobalMessage->Close();
    dm->tblNews->Close();
  }
  Application->ProcessMessages();
  if (FConnected && !FConnectionLogRecordWasWritten && dm != nullptr) {
    try {
      WriteConnectionLogRecord();
    } catch (const std::exception& e) {
      try {
        WriteErrorLog("AccountAndUpdateInfo: " + WithoutSecrets(e.what()));
      } catch (...) {
        // The window closes whatever the error log does.
      }
      dm->qryConnection_Log->Close();
    }
  }
  // No keep-alive goes out once the window is gone.
  if (dm != nullptr) {
    try {
      dm->CloseRemote();
    } catch (...) {
      // A server that is gone already needs no goodbye.
    }
  }
}

}  // namespace ks
