// The main window's menus and tool bar: File > New from the shared actions,
// the member search, the kiosk, the Tools and Help items and the windows of
// later parts of the program, each of which says so while it is missing.
#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

#include "app/foundation/app_settings.h"
#include "app/foundation/dialog_select_member.h"
#include "app/foundation/dm1.h"
#include "app/foundation/form_manager.h"
#include "app/foundation/formpassworddlgs.h"
#include "app/foundation/formsmallwindows.h"
#include "app/foundation/messages.h"
#include "app/foundation/program_folders.h"
#include "app/foundation/ravir_query.h"
#include "app/foundation/session_state.h"
#include "app/foundation/shared_tables.h"
#include "app/main/dm_actions_and_images.h"
#include "app/main/formmain.h"
#include "engine/access/query.h"
#include "engine/access/table.h"
#include "platform/data/fields.h"
#include "platform/runtime/registryini.h"
#include "platform/runtime/sysutils.h"
#include "platform/ui/application.h"
#include "platform/ui/containers.h"
#include "platform/ui/dialogs.h"
#include "platform/ui/menus.h"

namespace ks {

namespace {

constexpr const char* kMemberWindowMissing = "The member window is not available in this version.";
constexpr const char* kKioskMissing = "The check-in kiosk is not available in this version.";
constexpr const char* kUserGuide = "KSdbUserGuide.pdf";

// The web page each Help item opens: a setting the installation writes.
const char* WebAddressSetting(const std::string& aActionName) {
  if (aActionName == "ActionOpenOnlineHelp") return "OnlineHelpURL";
  if (aActionName == "ActionDownloadUserGuide") return "UserGuideURL";
  if (aActionName == "ActionOpenSupportPortal") return "SupportPortalURL";
  if (aActionName == "ActionOpenKSForum") return "ForumURL";
  if (aActionName == "ActionOpenKSwebsite") return "WebsiteURL";
  // An unlisted name gives an empty key. Another web action needs a line here as well as an entry
  // in the name list of CreateShellMenus.
  return "";
}

// The error_code overload keeps is_regular_file from throwing on a path that cannot be read: such
// a path, a folder and an empty text all give false.
bool IsFile(const std::string& aPath) {
  std::error_code ec;
  return !aPath.empty() && std::filesystem::is_regular_file(aPath, ec);
}

}  // namespace

// Walks the shared action list and gives each action except ActionManagePhotos a File > New item
// and a tool button. Both point at the same TAction, so one handler serves both. A filled
// mnuFileNew marks the work as done and makes a second call return at once. While the shared
// module is not there yet, nothing is built and a later call can still do it.
void TFormMain::CreateShellMenus() {
  TDMActionsAndImages* shared = DMActionsAndImages();
  if (shared == nullptr || mnuFileNew->Count() > 0) return;
  // The search box ends the tool bar: it steps off while the buttons go on.
  const std::vector<TControl*> search = {ToolButtonSearchSeparator, LabelSearchMembers, dxBarEditSearchMembers,
                                         ToolButtonFindMember};
  // New buttons join the tool bar by taking it as parent. Taking the search controls off first and
  // handing them back after the loop puts them behind the new buttons, in the order of this list.
  for (TControl* c : search) c->SetParent(nullptr);
  TActionList& actions = *shared->ActionManager1;
  for (int i = 0; i < actions.ActionCount(); ++i) {
    TAction* action = actions.Actions(i);
    if (action == shared->ActionManagePhotos) continue;
    // Cuts the leading "Action" off: a name such as "ActionNewFee" gives "NewFee", and so
    // "mnuNewFee" and "ToolButtonNewFee". Every name in the list needs at least those six
    // characters, since substr throws std::out_of_range when the start lies past the end.
    const std::string kind = action->Name().substr(std::string("Action").size());
    auto* item = new TMenuItem(this);
    item->SetName("mnu" + kind);
    item->SetAction(action);
    mnuFileNew->Add(item);
    auto* button = new TToolButton(this);
    button->SetName("ToolButton" + kind);
    button->SetAction(action);
    button->SetParent(ToolBarMain);
  }
  for (TControl* c : search) c->SetParent(ToolBarMain);
  mnuManagePhotos->SetAction(shared->ActionManagePhotos);
  for (const char* name :
       {"ActionOpenOnlineHelp", "ActionDownloadUserGuide", "ActionOpenSupportPortal", "ActionOpenKSForum",
        "ActionOpenKSwebsite"}) {
    // An absent setting is stored as an empty address, and without a settings file no entry is
    // made. ActionOpenWebPageUpdate disables the Help item in both cases.
    if (TRegistryIniFile* settings = SettingsIniFile())
      FWebAddresses[name] = settings->ReadString(SettingsSection, WebAddressSetting(name), "");
  }
}

// ---- the member search

void TFormMain::dxBarEditSearchMembersKeyDown(TPersistent*, TKey& Key, TShiftState) {
  if (Key != VK_RETURN) return;
  Key = 0;
  SearchMembers();
}

void TFormMain::ActionFindMemberExecute(TPersistent*) { SearchMembers(); }

// What happens depends on the number of hits: none gives a message, one opens that member at once,
// and two or more go through the selection dialog. Reading therefore stops at the second row.
void TFormMain::SearchMembers() {
  const std::string text = dxBarEditSearchMembers->Text();
  if (Trim(text).empty() || FormManager() == nullptr) return;
  // Both sides of the comparison are upper case, so letter case does not matter, and the percent
  // signs let the text stand anywhere: "ann" becomes "%ANN%" and finds "Hannah". Trim serves the
  // blank test only; the pattern and the message keep the text as typed.
  const std::string pattern = "%" + UpperCase(text) + "%";
  TRavirQuery search(
      "select Person_ID, Filing_Name from Person where Upper(Filing_Name) like :vFiling "
      "or Upper(First_Name) like :vFirst or Upper(Preferred_Name) like :vPreferred or Upper(Nickname) like :vNick "
      "order by Filing_Name");
  search.Str("vFiling", pattern).Str("vFirst", pattern).Str("vPreferred", pattern).Str("vNick", pattern);
  ksdb::TKSDBQuery& rows = search.Open();
  std::vector<int32_t> found;
  for (; !rows.Eof() && found.size() < 2; rows.Next()) found.push_back(rows.FieldByName("Person_ID")->AsInteger());
  rows.Close();
  const auto keepFocus = [this] {
    if (dxBarEditSearchMembers->CanFocus()) dxBarEditSearchMembers->SetFocus();
  };
  if (found.empty()) {
    ShowInformationMessage("No Member Filing Names contain: \"" + text + "\"");
    keepFocus();
    return;
  }
  if (!WindowClassAvailable("TFormMember", kMemberWindowMissing)) return;
  int32_t personID = found.front();
  if (found.size() > 1) {
    // The chosen ID comes back through this field. Clearing it first keeps the choice of an
    // earlier search from being taken for a new one if the dialog ends with mrOk but sets nothing.
    FFindDialogRecordID = 0;
    auto* picker = MakeForm<TDialogSelectMember>(Application);
    picker->SetSearchText(text);
    if (ShowModalAndFree(picker) != mrOk || FFindDialogRecordID <= 0) {
      keepFocus();
      return;
    }
    personID = FFindDialogRecordID;
  }
  FormManager()->OpenForm("TFormMember", personID);
  // The box is emptied only once a member was opened. After no hit or a cancelled dialog the text
  // stays and the focus returns to the box, so it can be corrected.
  dxBarEditSearchMembers->Clear();
}

// ---- the kiosk

void TFormMain::HideMainFormComponentsForKioskMode(bool ShouldHide) {
  // Only the link to the menu is dropped; MainMenu1 keeps its items, and a call with false puts
  // the menu, the panels and the sizeable border back.
  Menu = ShouldHide ? nullptr : MainMenu1;
  ToolBarMain->SetVisible(!ShouldHide);
  PanelHeader->SetVisible(!ShouldHide);
  PanelBackground->SetVisible(!ShouldHide);
  SetBorderStyle(ShouldHide ? TBorderStyle::bsNone : TBorderStyle::bsSizeable);
}

// When the kiosk cannot be created, FNeedToInvokeKioskMode decides what follows the message: if it
// is set, the session and the program end; otherwise the user stays in the main window.
void TFormMain::InvokeKioskMode() {
  TForm* kiosk = TFormManager::CreateRegisteredForm("TFormKiosk", TFormOpenArgs{});
  if (kiosk == nullptr) {
    Screen.SetCursor(TCursor::crDefault);
    ShowInformationMessage(kKioskMissing);
    // A kiosk account is meant for a self check-in station and must not be
    // handed the full main window.
    if (FNeedToInvokeKioskMode) {
      LogoutUser();
      EndRunningProgram();
    }
    return;
  }
  // The window and both flags are recorded before Show, so code that runs while the kiosk appears
  // already finds the kiosk mode on.
  FKioskForm = kiosk;
  FInKioskMode = true;
  FKioskWasInvoked = true;
  kiosk->Show();
  kiosk->BringToFront();
}

// Turns the separate kiosk window into a borderless child that fills the main window's client
// area. It works on the window stored by InvokeKioskMode and does nothing when there is none.
void TFormMain::EmbedKioskForm() {
  TForm* kiosk = FKioskForm.Get();
  if (kiosk == nullptr) return;
  kiosk->SetBorderStyle(TBorderStyle::bsNone);
  kiosk->SetParent(this);
  kiosk->SetAlign(TAlign::alClient);
  kiosk->Show();
  if (auto* window = dynamic_cast<IKioskWindow*>(kiosk)) window->StartResetTimer();
  SetWindowState(TWindowState::wsMaximized);
}

void TFormMain::ActionActivateKioskModeExecute(TPersistent*) {
  // Asking for the class first keeps a click on a missing kiosk away from the logout branch of
  // InvokeKioskMode.
  if (!WindowClassAvailable("TFormKiosk", kKioskMissing)) return;
  InvokeKioskMode();
}

// ---- File

void TFormMain::ActionNewHandbookExecute(TPersistent*) {
  if (WindowClassAvailable("TFormHandbook", "The handbook editor is not available in this version."))
    FormManager()->OpenForm("TFormHandbook", 0);
}

void TFormMain::ActionChangeMyPasswordExecute(TPersistent*) {
  ShowModalAndFree(MakeForm<TFormChangePasswordDlg>(Application));
}

// ---- Tools

void TFormMain::ActionMaintenanceModeUpdate(TPersistent* Sender) {
  // The administrator rule is applied first. The rest only words the action as the opposite of the
  // present state, so the same menu item offers to enter the mode or to release it.
  ActionAdministratorOnlyUpdate(Sender);
  if (FInMaintenanceMode) {
    ActionInvokeMaintenanceMode->SetCaption("Release the Maintenance Mode");
    ActionInvokeMaintenanceMode->SetHint("Release Maintenance Mode and allow users to log in");
  } else {
    ActionInvokeMaintenanceMode->SetCaption("Invoke the Maintenance Mode");
    ActionInvokeMaintenanceMode->SetHint("Enter Maintenance Mode and logout all other users");
  }
}

void TFormMain::ActionRunAttendanceAwardsExecute(TPersistent*) { TAttendanceCounts::ActionRunAttendanceAwardsExecute(); }

void TFormMain::ActionRecalcTotalPointsExecute(TPersistent*) { TSessionPoints::ActionRecalcTotalPointsExecute(); }

void TFormMain::ActionRunAttendanceAwardsUpdate(TPersistent*) {
  // Camps and Bible schools have no weekly attendance to reward.
  const std::string year = UpperCase(CurrentClubYear());
  // A plain substring test on the upper-case year: "Day Camp 2" becomes "DAY CAMP 2", contains
  // "CAMP" and so disables the action.
  ActionRunAttendanceAwards->SetEnabled(year.find("VBS") == std::string::npos &&
                                        year.find("CAMP") == std::string::npos);
}

void TFormMain::ActionOpenDatabaseUtilitiesExecute(TPersistent*) {
  ShowRegisteredDialogModally(DatabaseUtilitiesDialogClass, UtilitiesNotAvailableMessage);
}

void TFormMain::ActionOpenClubStoreExecute(TPersistent*) {
  if (WindowClassAvailable("TFormClubStore", "The club store is not available in this version."))
    FormManager()->OpenForm("TFormClubStore", 1);
}

void TFormMain::ActionOpenInventoryQuickRefExecute(TPersistent*) {
  if (!WindowClassAvailable("TFormInventoryQuickReference",
                            "The inventory quick reference is not available in this version."))
    return;
  if (TForm* quickReference = TFormManager::CreateRegisteredForm("TFormInventoryQuickReference", TFormOpenArgs{}))
    quickReference->Show();
}

void TFormMain::ActionOpenMemberPhotoListExecute(TPersistent*) {
  if (TDMActionsAndImages* shared = DMActionsAndImages()) shared->ActionManagePhotos->Execute();
}

void TFormMain::ActionGatherEmailAddressesExecute(TPersistent*) {
  ShowRegisteredDialogModally("TFormGatherEmailAddresses",
                              "The e-mail address gatherer is not available in this version.");
}

void TFormMain::RefreshLogs1Click(TPersistent*) {
  if (DM1() != nullptr) RefreshedShared(DM1()->tblError_Log);
}

void TFormMain::ActionDeleteErrorExecute(TPersistent*) {
  if (DM1() == nullptr) return;
  ksdb::TKSDBTable& log = OpenShared(DM1()->tblError_Log);
  if (!log.IsEmpty()) log.Delete();
}

// ---- Help

void TFormMain::ActionOpenHelpContentsExecute(TPersistent*) {
  // The path stored in the administration row is tried first. Only when it does not name a file
  // does the user get a message and a file dialog, and a file picked there is stored for the next
  // time.
  ksdb::TKSDBTable& admin = RefreshedShared(DM1()->tblAdministration);
  admin.First();
  const auto remember = [&admin](const std::string& aPath) {
    admin.Edit();
    admin.FieldByName("Help_Path")->SetAsString(aPath);
    admin.Post();
    SetHelpPath(aPath);
  };
  const std::string stored = admin.IsEmpty() ? std::string() : admin.FieldByName("Help_Path")->AsString();
  if (IsFile(stored)) {
    remember(stored);
    Application->Backend().ShellOpen(stored);
    return;
  }
  ShowInformationMessage(
      std::string("The \"") + kUserGuide +
      "\" file could not be found. The File Browser dialog will now open so you can try to locate the "
      "KSdbUserGuide.pdf file yourself. If you find it, select it and open it manually and Keystead Database will "
      "remember the location. " +
      LineBreak + LineBreak + "Note: Ideally this file should be located in the folder of the program's own files (" +
      ProgramFolderForShippedFiles() +
      "), so if you find it please consider moving it to this folder so it may be reliably updated with a newer "
      "version in a future update.");
  TOpenDialog dialog(nullptr);
  dialog.InitialDir = ProgramFolderForShippedFiles();
  dialog.Title = "Please select the KSdbUserGuide.pdf";
  // Letter case counts in Linux file names.
  dialog.Filter = "PDF files (*.pdf)|*.pdf;*.PDF";
  dialog.FileName = kUserGuide;
  if (!dialog.Execute() || dialog.FileName.empty()) {
    ShowInformationMessage(std::string("Could not locate: ") + kUserGuide);
    return;
  }
  if (!IsFile(dialog.FileName)) {
    ShowInformationMessage(dialog.FileName + " does not exist.");
    return;
  }
  remember(dialog.FileName);
  WritePathSettings();
  Application->Backend().ShellOpen(dialog.FileName);
}

void TFormMain::ActionOpenWebPageExecute(TPersistent* Sender) {
  auto* action = dynamic_cast<TAction*>(Sender);
  if (action == nullptr) return;
  // The name of the action is the key, so one handler serves all the Help pages that
  // CreateShellMenus read an address for.
  const auto it = FWebAddresses.find(action->Name());
  if (it != FWebAddresses.end() && !it->second.empty()) Application->Backend().ShellOpen(it->second);
}

void TFormMain::ActionOpenWebPageUpdate(TPersistent* Sender) {
  auto* action = dynamic_cast<TAction*>(Sender);
  if (action == nullptr) return;
  const auto it = FWebAddresses.find(action->Name());
  // The same test as in ActionOpenWebPageExecute, so an enabled item is one that has a page to
  // open.
  action->SetEnabled(it != FWebAddresses.end() && !it->second.empty());
}

void TFormMain::ActionCheckForUpdatesExecute(TPersistent*) {
  if (TForm* check = TFormManager::CreateDialog("TFormCheckForUpdates", Application)) ShowModalAndFree(check);
}

void TFormMain::dxBarButtonShowOSVersionClick(TPersistent*) {
  ShowInformationMessage(std::string("The version of the operating system is: ") + LineBreak + "    " + FMyComputerOS);
}

void TFormMain::dxBarButtonAboutClick(TPersistent*) { ShowModalAndFree(MakeForm<TFormAboutBox>(Application)); }

// ---- the crash reporter

void TFormMain::madExceptionHandler1Exception(TPersistent*, const Exception&) {}
void TFormMain::madExceptionHandler1ExceptionAction(TPersistent*, const Exception&, bool&) {}

}  // namespace ks
