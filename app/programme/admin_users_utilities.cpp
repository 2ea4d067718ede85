// The administration window's Users and Database Utilities tabs: the user
// accounts and their logout, the launchers of the maintenance windows and
// the two support-only tools.
#include <exception>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "app/foundation/dm1.h"
#include "app/foundation/error_log_window.h"
#include "app/foundation/form_manager.h"
#include "app/foundation/main_window_shell.h"
#include "app/foundation/messages.h"
#include "app/foundation/ravir_query.h"
#include "app/foundation/session_state.h"
#include "app/foundation/shared_tables.h"
#include "app/main/formmain.h"
#include "app/main/main_routines.h"
#include "app/programme/admin_window.h"
#include "app/programme/new_year_setup_window.h"
#include "platform/data/fields.h"
#include "platform/runtime/sysutils.h"
#include "platform/ui/application.h"
#include "platform/ui/dialogs.h"

namespace ks {

namespace {

void ShowMissing(const char* aText) { ShowInformationMessage(aText); }

}  // namespace

// ---- Users --------------------------------------------------------------------------------------

void TFormAdmin::UpdateUserActions() {
  const bool users = UtilitiesAllowed() && cxPageControlAdmin->ActivePage() == TabSheetUsers;
  for (TAction* a : {ActionNewUser, ActionOpenUser, ActionDeleteUser, ActionLogoutUser}) a->SetEnabled(users);
}

void TFormAdmin::RefreshUserList() {
  if (TDM1* dm = DM1(); dm != nullptr && dm->tblDB_User->Active()) dm->tblDB_User->Refresh();
  if (qryDB_User->Active()) {
    qryDB_User->Close();
    qryDB_User->Open();
  } else if (cxPageControlAdmin->ActivePage() == TabSheetUsers) {
    qryDB_User->Open();
  }
}

int TFormAdmin::SelectedUserID() const {
  if (!qryDB_User->Active() || qryDB_User->IsEmpty()) return 0;
  return qryDB_User->FieldByName("User_ID")->AsInteger();
}

void TFormAdmin::ActionNewUserExecute(TPersistent*) {
  if (cxPageControlAdmin->ActivePage() == TabSheetUsers) NewUser();
}

void TFormAdmin::ActionDeleteUserExecute(TPersistent*) {
  if (cxPageControlAdmin->ActivePage() == TabSheetUsers) DeleteUser();
}

void TFormAdmin::cxGridUsersTV1KeyDown(TPersistent*, TKey& Key, TShiftState) {
  if (Key != VK_RETURN) return;
  Key = 0;
  OpenUser();
}

void TFormAdmin::NewUser() {
  if (!UtilitiesAllowed() || FormManager() == nullptr) return;
  if (cxPageControlAdmin->ActivePage() != TabSheetUsers) cxPageControlAdmin->SetActivePage(TabSheetUsers);
  FormManager()->OpenForm("TFormUser", 0);
}

void TFormAdmin::OpenUser() {
  if (!UtilitiesAllowed() || FormManager() == nullptr) return;
  if (const int id = SelectedUserID(); id > 0) FormManager()->OpenForm("TFormUser", id);
}

void TFormAdmin::DeleteUser() {
  if (!UtilitiesAllowed()) return;
  const int id = SelectedUserID();
  if (id <= 0) return;
  if (TMainWindowRoutines* main = FormMain()) main->DeleteUser(id, true);
}

void TFormAdmin::LogoutUser() {
  if (!UtilitiesAllowed()) return;
  const int id = SelectedUserID();
  if (id <= 0) return;
  const std::string name = qryDB_User->FieldByName("User_Full_Name")->AsString();
  if (AskYesNo("Logout the user account for " + name + "?" + LineBreak + LineBreak +
               "Note: This may be necessary if the user did not (or was unable) to log out successfully and the "
               "system thinks they are still logged in.")) {
    TRavirQuery q(
        "update DB_User set Is_Logged_In = False, Last_Logout = :vLast_Logout, Reset_By = :vReset_By where User_ID = "
        ":vUser_ID");
    q.Stamp("vLast_Logout", UiNow()).Str("vReset_By", CurrentUserScreenName()).Int("vUser_ID", id);
    q.Exec();
    RefreshUserList();
    ShowInformationMessage(name + " has been logged out.");
  }
  if (TMainWindowRoutines* main = FormMain()) main->SetFormCaption();
}

// ---- Database Utilities -------------------------------------------------------------------------

void TFormAdmin::ShowDatabaseUtilitiesDialog(int aMode) {
  TMainWindowRoutines* main = FormMain();
  // A backup is to hold the edits on screen.
  PostAdminChanges();
  TForm* dialog = TFormManager::CreateDialog(DatabaseUtilitiesDialogClass, this);
  if (dialog == nullptr) {
    ShowInformationMessage(UtilitiesNotAvailableMessage);
    return;
  }
  if (auto* utilities = dynamic_cast<IDatabaseUtilitiesDialog*>(dialog)) {
    if (aMode == 0) {
      utilities->SetIsBackupAndRestore(true);
    } else {
      utilities->SetIsOptimizeAndRepair(true);
      if (aMode == 1) utilities->SetIsOptimizeOnly(true);
      else utilities->SetIsRepairOnly(true);
    }
  }
  ShowModalAndFree(dialog);
  // A restored folder is another database: the program ends as after the
  // main window's own restore.
  if (aMode == 0 && main != nullptr && main->DatabaseWasJustRestored()) {
    main->LogOffAllUsers(false);
    main->EndRunningProgram();
  }
}

void TFormAdmin::btnSQLWorkbenchClick(TPersistent*) {
  if (!(UtilitiesAllowed() || SupportAccount()) || !btnSQLWorkbench->Enabled()) return;
  if (!TFormManager::FormClassRegistered("TFormSQLWorkbench") || FormManager() == nullptr) {
    ShowMissing("The SQL workbench is not available in this version.");
    return;
  }
  FormManager()->OpenForm("TFormSQLWorkbench", 1);
}

void TFormAdmin::btnDataImportClick(TPersistent*) {
  if (!UtilitiesAllowed()) return;
  if (!TFormManager::FormClassRegistered("TFormDataImportDlg") || FormManager() == nullptr) {
    ShowMissing("The data import is not available in this version.");
    return;
  }
  FormManager()->OpenForm("TFormDataImportDlg", 0);
}

void TFormAdmin::btnDatabaseConfigurationClick(TPersistent*) {
  if (!UtilitiesAllowed()) return;
  ShowRegisteredDialogModally("TFormDatabaseConfigDlg", "The database configuration dialog is not available in this version.");
}

void TFormAdmin::btnMiscProceduresClick(TPersistent*) {
  if (!UtilitiesAllowed()) return;
  ShowRegisteredDialogModally("TFormDBMiscUtils", "The misc procedures dialog is not available in this version.");
}

void TFormAdmin::btnPurgeSampleDataClick(TPersistent*) {
  if (!UtilitiesAllowed()) return;
  // The purge dialog shows itself.
  if (TFormManager::CreateDialog("TFormDataPurgeDlg", Application) == nullptr)
    ShowMissing("The sample data purge is not available in this version.");
}

void TFormAdmin::btnCheckOutCheckInClick(TPersistent*) {
  if (!FEditingAllowed) return;
  TForm* dialog = nullptr;
  {
    TCursorGuard wait;
    dialog = TFormManager::CreateDialog(DataMergeDialogClass, Application);
  }
  if (dialog == nullptr) {
    ShowMissing("The check-out and check-in dialog is not available in this version.");
    return;
  }
  if (auto* merge = dynamic_cast<IDataMergeDialog*>(dialog)) merge->SetInterfaceMode("CheckOutIn");
  ShowModalAndFree(dialog);
  if (auto* main = dynamic_cast<TFormMain*>(FormMain())) main->RefreshHomePage();
}

void TFormAdmin::btnUpdateHistoryClick(TPersistent*) {
  TForm* dialog = TFormManager::CreateDialog("TFormUpdateHistoryDlg", Application);
  if (dialog == nullptr) {
    ShowMissing("The update history is not available in this version.");
    return;
  }
  dialog->Show();
}

void TFormAdmin::btnErrorLogClick(TPersistent*) {
  auto* dialog = MakeForm<TFormErrorLogDlg>(Application);
  ShowModalAndFree(dialog);
}

void TFormAdmin::btnNewYearSetupClick(TPersistent*) {
  if (!UtilitiesAllowed()) return;
  TCursorGuard wait;
  ShowNewYearSetup();
}

// ---- the support tools --------------------------------------------------------------------------

std::string TFormAdmin::ProgramFolder() const {
  const std::filesystem::path exe(Application->ExeName);
  return exe.has_parent_path() ? exe.parent_path().string() : std::filesystem::current_path().string();
}

void TFormAdmin::ExportPhotos() {
  if (!SupportAccount()) return;
  const std::string folder = ProgramFolder();
  if (!AskYesNo("This utility will export all member photos into a \"Photos\" folder that will be created under: " +
                folder))
    return;
  IMainWindowShell* shell = MainWindowShell();
  try {
    const std::filesystem::path photos = std::filesystem::path(folder) / "Photos";
    std::error_code failed;
    if (!std::filesystem::is_directory(photos, failed)) {
      std::filesystem::create_directories(photos, failed);
      if (failed || !std::filesystem::is_directory(photos)) throw std::runtime_error("Cannot create " + photos.string());
    }
    TRavirQuery q("select Photo_ID, Image from Photo");
    ksdb::TKSDBQuery& r = q.Open();
    if (shell != nullptr) shell->LongProcessPrepare(nullptr, q.RowCount());
    for (r.First(); !r.Eof(); r.Next()) {
      const std::filesystem::path file = photos / (r.FieldByName("Photo_ID")->AsString() + ".jpg");
      const TBytes bytes = r.FieldByName("Image")->AsBytes();
      std::ofstream out(file, std::ios::binary | std::ios::trunc);
      out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
      if (!out) throw std::runtime_error("Cannot write " + file.string());
      if (shell != nullptr) shell->LongProcessProgress();
    }
    if (shell != nullptr) shell->LongProcessCleanup(nullptr);
    ShowInformationMessage("Done. All member photos have been exported.");
  } catch (const std::exception& e) {
    if (shell != nullptr) shell->LongProcessCleanup(nullptr);
    ShowErrorMessage(e.what());
  }
}

void TFormAdmin::UpdateTempInventory() {
  if (!SupportAccount()) return;
  // Inventory changed outside the Primary is not carried back to it.
  if (!IsPrimaryDatabase()) {
    ShowInformationMessage("This utility can only be run in the Primary database.");
    return;
  }
  if (!AskYesNo("This utility will loop through the source inventory.dat file and update the destination "
                "temp_inventory.detailed_description values. Note: BOTH tables need to be in the current \\Data "
                "folder.   Ready to run it?"))
    return;
  IMainWindowShell* shell = MainWindowShell();
  try {
    std::map<std::string, std::string> descriptions;
    {
      TRavirQuery source("select Item_Number, Detailed_Description from temp_Inventory");
      for (ksdb::TKSDBQuery& r = source.Open(); !r.Eof(); r.Next())
        descriptions[r.Fields().Fields(0)->AsString()] = r.Fields().Fields(1)->AsString();
    }
    if (shell != nullptr) shell->LongProcessPrepare(nullptr, static_cast<int>(descriptions.size()));
    for (const auto& [item, text] : descriptions) {
      TRavirQuery update("update Inventory set Detailed_Description = :vText where Item_Number = :vItem_Number");
      update.Str("vText", text).Str("vItem_Number", item);
      update.Exec();
      if (shell != nullptr) shell->LongProcessProgress();
    }
    if (shell != nullptr) shell->LongProcessCleanup(nullptr);
    if (TDM1* dm = DM1()) dm->RefreshDataSetsUsingTableName("Inventory");
    ShowInformationMessage("Done. All inventory.detailed_decriptions have been updated.");
  } catch (const std::exception& e) {
    if (shell != nullptr) shell->LongProcessCleanup(nullptr);
    ShowErrorMessage(e.what());
  }
}

}  // namespace ks
