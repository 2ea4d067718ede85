#include "app/main/formmain.h"

#include <filesystem>

#include "app/foundation/app_settings.h"
#include "app/foundation/data_files.h"
#include "app/foundation/data_folder_rule.h"
#include "app/foundation/dm0.h"
#include "app/foundation/dm1.h"
#include "app/foundation/error_log.h"
#include "app/foundation/formlogin.h"
#include "app/foundation/formmaintenancelogin.h"
#include "app/foundation/form_user.h"
#include "app/foundation/formsplash.h"
#include "app/foundation/general_helpers.h"
#include "app/foundation/messages.h"
#include "app/foundation/session_state.h"
#include "app/main/dm_actions_and_images.h"
#include "engine/access/database.h"
#include "engine/access/engine.h"
#include "engine/access/session.h"
#include "engine/access/table.h"
#include "engine/storage/ksdben/engine_error.h"
#include "platform/data/dataset.h"
#include "platform/runtime/registryini.h"
#include "platform/ui/application.h"
#include "platform/ui/containers.h"
#include "platform/ui/menus.h"
#include "platform/ui/dialogs.h"

namespace ks {

bool MainFormIsLoading = false;
bool AppSettingUpForm = false;

namespace {

// The engine's errors of a damaged table: header, data record buffers,
// BLOB block buffers, index page buffers.
bool IsDamagedTableError(uint16_t Code) { return Code == 8961 || Code == 8962 || Code == 8963 || Code == 8965; }

void LogTheStartUpFailure(const std::exception& E) {
  try {
    WriteErrorLog(std::string("FormMain.FormCreate: ") + E.what());
  } catch (const std::exception&) {
    // The log may be the damaged table; the box still tells the user.
  }
}

void CloseAllEngineSessions() {
  ksdb::TKSDBEngine* engine = ksdb::GetDefaultEngine();
  if (engine == nullptr) return;
  for (int i = engine->GetSessionCount(); i-- > 0;) {
    if (ksdb::TKSDBSession* session = engine->GetSession(i)) session->Close();
  }
}

}  // namespace

TFormMain::~TFormMain() {
  ReleaseSharedObjects();
  if (MainWindowShell() == this) RegisterMainWindowShell(nullptr);
}

void TFormMain::Created() {
  dxStatusBarMainContainer2->SetControl(cxProgressBar);
  cxProgressBar->Hide();
  CreateSkinMenu();
  CreateNotAvailableLabels();
  RegisterMainWindowShell(this);
  SetdxBarListWindowsCaption();
  CreateHomePage();
  FormCreate();
}

void TFormMain::LongProcessPrepare(TDataSet* aDataSet, int aMaxNum) {
  cxProgressBar->SetMax(aMaxNum);
  cxProgressBar->SetPosition(0);
  cxProgressBar->Show();
  Screen.SetCursor(TCursor::crHourGlass);
  Application->ProcessMessages();
  if (aDataSet != nullptr) aDataSet->DisableControls();
}

void TFormMain::LongProcessProgress(int aProgressValue) {
  cxProgressBar->SetPosition(aProgressValue);
}

void TFormMain::LongProcessProgress() { LongProcessProgress(cxProgressBar->Position() + 1); }

void TFormMain::LongProcessCleanup(TDataSet* aDataSet) {
  if (aDataSet != nullptr) aDataSet->EnableControls();
  Screen.SetCursor(TCursor::crDefault);
  cxProgressBar->Hide();
}

void TFormMain::SetMinuteTimerEnabled(bool Value) { Timer1->SetEnabled(Value); }

void TFormMain::FormCreate() {
  // 1 to 5: the timer, the locale, the settings file and the window
  // manager, the splash.
  Timer1->SetEnabled(false);
  FLocaleCode = GetLocaleInfoString(LOCALE_ILANGUAGE);
  FSettingsIniFile = std::make_unique<TRegistryIniFile>();
  SetSettingsIniFile(FSettingsIniFile.get());
  FFormManager = std::make_unique<TFormManager>();
  SetFormManager(FFormManager.get());
  // The record windows built so far, for OpenForm.
  RegisterFormUser();
  MainFormIsLoading = true;
  FSplash = MakeForm<TFormSplash>(this);
  FSplash->DisplayMessage("now loading, please wait...");
  FSplash->Show();
  Application->ProcessMessages();
  aListOfNewAwardIDs.Clear();
  FNumberOfTimerLoops = 0;
  FSwitchUserWasInvoked = false;
  FOkToRunUpdates = true;

  try {
    // The shared actions and images, before the data modules that the
    // windows' icons outlive.
    if (DMActionsAndImages() == nullptr) new TDMActionsAndImages(Application);
    CreateShellMenus();
    // 7 and 8: the engine data module (its session's private folder is the
    // TEMP folder), the paths and the engine's buffers.
    new TDM0(Application);
    ReadPathSettings();
    LoadEngineBufferSettings();

    // 9: the DATA folder.
    if (!ChooseDataFolderAtStart()) {
      ReleaseSharedObjects();
      return;
    }
    ksdb::TKSDBDatabase& db = *DM0()->KSDBDatabase1;

    // 10 to 12: the database, the tables data module, DB_User and
    // Administration.
    db.Open();
    new TDM1(Application);
    DM1()->tblAdministration->DisableControls();
    if (FDatabaseWasJustRestored) {
      TerminateProgram();
      ReleaseSharedObjects();
      return;
    }
    if (!db.Connected()) db.Open();
    DM1()->tblDB_User->Open();
    DM1()->tblAdministration->Open();

    // 13 and 14: maintenance mode.
    if (DM1()->tblAdministration->FieldByName("InMaintenanceMode")->AsBoolean()) {
      DM1()->tblDB_User->Close();
      DM1()->tblAdministration->Close();
      FSplash->Hide();
      auto* notice = MakeForm<TFormMaintenanceModeLoginMsgDlg>(this);
      notice->ShowModal();
      delete notice;
    }
    if (FApplicationIsTerminating) {
      TerminateProgram();
      ReleaseSharedObjects();
      Screen.SetCursor(TCursor::crDefault);
      return;
    }

    // 15 and 16: the shared tables, the login with the timer on around it.
    DM1()->tblOption->Open();
    DM1()->tblNext_ID->Open();
    DM1()->tblError_Log->Open();
    DM1()->tblDefault_CSZ->Open();
    FSplash->Hide();
    WarnOfUnwritableDataFiles(db.Directory());
    Timer1->SetEnabled(true);
    ShowLoginDialog();
    Timer1->SetEnabled(false);
    FMyComputerOS = OperatingSystemText();
    if (FProgramEnded) {
      // The repair chosen at the login has ended the program.
      ReleaseSharedObjects();
      return;
    }

    // 17 and 18.
    FSplash->DisplayMessage("now loading the local database, please wait...");
    FSplash->Show();
    Screen.SetCursor(TCursor::crHourGlass);
    Application->ProcessMessages();
    if (FLoginFailed) {
      ShutDownAfterFailedLogin();
      return;
    }

    // 19 to 33.
    if (!FinishStartUp()) {
      ReleaseAtClose();
      Screen.SetCursor(TCursor::crDefault);
    }
  } catch (const std::exception& e) {
    StartUpFailed(e);
  }
}

void TFormMain::StartUpFailed(const std::exception& E) {
  Screen.SetCursor(TCursor::crDefault);
  if (FSplash != nullptr) FSplash->Hide();
  const auto* engine = dynamic_cast<const ksdb::EKSDBEngineError*>(&E);
  if (const std::string plain = PlainEngineErrorAdvice(E); !plain.empty()) {
    // One message the user can act on; the engine's own words go to the log.
    LogTheStartUpFailure(E);
    ShowErrorMessage(plain);
    if (engine != nullptr && IsDamagedTableError(engine->ErrorCode())) {
      LogOffAllUsers(false);
      if (TFormManager::DialogClassRegistered(DatabaseUtilitiesDialogClass)) RunRepair();
    } else if (CurrentUserID() > 0) {
      LogoutUser();
    }
    aListOfNewAwardIDs.Clear();
    FreeMemTableAward();
    TerminateProgram();
    ReleaseSharedObjects();
    return;
  }
  if (engine == nullptr) {
    // Not the engine's: perhaps the folder has lost its tables.
    const std::string folder = DM0() != nullptr ? DM0()->KSDBDatabase1->Directory() : DataPath();
    if (!DataFileExists(folder, "Administration.DAT")) {
      try {
        AskForTheDataFolder(folder);
      } catch (const std::exception& e) {
        ShowErrorMessage(e.what());
      }
    }
  }
  ShowErrorMessage(std::string("The following error has prevented the application from running:") + LineBreak +
                   LineBreak + E.what());
  // A start that fails after the login leaves the account free for the
  // next one.
  if (CurrentUserID() > 0) LogoutUser();
  aListOfNewAwardIDs.Clear();
  FreeMemTableAward();
  TerminateProgram();
  ReleaseSharedObjects();
}

void TFormMain::ShowLoginDialog() {
  auto* login = MakeForm<TFormLogin>(Application);
  TComponentRef<TFormLogin> ref(login);
  const TModalResult result = login->ShowModal();
  // The login frees itself when it closes; make sure it is gone now.
  Application->ProcessMessages();
  if (ref.Get() != nullptr) delete ref.Get();
  if (result != mrOk) {
    FOkToRunUpdates = false;
    FLoginFailed = true;
    if (FSwitchUserWasInvoked) ShutDownAfterFailedLogin();
  }
}

void TFormMain::ShutDownAfterFailedLogin() {
  Hide();
  SetHeight(1);
  Application->ProcessMessages();
  Application->Sleep(1000);
  DeleteDatabaseEngineTempFiles();
  FreeMemTableAward();
  aListOfNewAwardIDs.Clear();
  ReleaseSharedObjects();
  Screen.SetCursor(TCursor::crDefault);
  TerminateProgram();
}

void TFormMain::ReleaseSharedObjects() {
  if (FReleased) return;
  FReleased = true;
  if (FSplash != nullptr) {
    delete FSplash;
    FSplash = nullptr;
  }
  FFormManager.reset();
  if (SettingsIniFile() == FSettingsIniFile.get()) SetSettingsIniFile(nullptr);
  FSettingsIniFile.reset();
  CloseAllEngineSessions();
}

}  // namespace ks
