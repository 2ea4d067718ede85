#include "app/foundation/form_manager.h"

#include <algorithm>
#include <exception>

#include "app/foundation/dm1.h"
#include "app/foundation/error_log.h"
#include "app/foundation/general_helpers.h"
#include "app/foundation/main_window_shell.h"
#include "app/foundation/session_state.h"
#include "app/foundation/shared_routines_clubs.h"
#include "app/foundation/shared_routines_inventory.h"
#include "app/foundation/shared_routines_members.h"
#include "engine/access/query.h"
#include "engine/access/table.h"
#include "platform/runtime/sysutils.h"
#include "platform/ui/containers.h"
#include "platform/ui/dialogs.h"
#include "platform/ui/stdctrls.h"

namespace ks {

namespace {

// An administrator whose check-in list found no club date goes to the main
// window's Administration tab, where the club dates are set up.
void ShowAdministrationTabAfterCheckInList() {
  if (CurrentAccountType() != "Administrator") return;
  IMainWindowShell* shell = MainWindowShell();
  TForm* main = shell != nullptr ? shell->ShellForm() : nullptr;
  if (main == nullptr) return;
  auto* admin = dynamic_cast<TTabSheet*>(main->FindComponent("TabSheetAdministration"));
  if (admin != nullptr && admin->PageControl() != nullptr) admin->PageControl()->SetActivePage(admin);
}

TFormManager* GManager = nullptr;
IMainWindowShell* GShell = nullptr;
// True while one OpenForm runs. A second call made in that time, for example by a creator that
// opens another window, returns at once without opening anything.
bool GOpenFormInProgress = false;

// The maps are function-local statics, built at first use, so a registration made while other
// source files are still initializing their globals finds a usable map.
std::map<std::string, TFormCreator>& FormClasses() {
  static std::map<std::string, TFormCreator> classes;
  return classes;
}
std::map<int, TListCreator>& ListClasses() {
  static std::map<int, TListCreator> classes;
  return classes;
}
std::map<std::string, TReportCreator>& ReportClasses() {
  static std::map<std::string, TReportCreator> classes;
  return classes;
}

std::map<std::string, TDialogCreator>& DialogClasses() {
  static std::map<std::string, TDialogCreator> classes;
  return classes;
}

// Where each list is shown: its tab sheet, the outer tab whose selection
// fills it, and the same on a member window.  Empty names: not shown there.
struct TListTab {
  // Serves as the key in ListClasses, the index into FFormsWithList and the value of Tag on a
  // filled tab sheet, so these numbers must stay in step with the numbers used in the refresh
  // methods below.
  int No;
  const char* Tab;
  const char* OuterTab;
  const char* MemberTab;
  const char* MemberOuterTab;
};

// The searches take the first row that matches either name. Selecting TabSheetLedger matches row 3
// by its outer name, so list 3 is docked on TabSheetLedgerFees; selecting TabSheetLedgerFees
// itself leads to the same row.
constexpr TListTab kListTabs[] = {
    {0, "TabSheetAwards", "", "cxTabSheetAwards", ""},
    {1, "TabSheetEvents", "", "cxTabSheetEvents", ""},
    {2, "TabSheetContacts", "", "cxTabSheetContacts", ""},
    {3, "TabSheetLedgerFees", "TabSheetLedger", "cxTabSheetFees", ""},
    {4, "TabSheetDonationsDonations", "TabSheetDonations", "cxTabSheetDonations", ""},
    {5, "TabSheetLeadersService", "", "cxTabSheetService", "cxTabSheetLeadership"},
    {6, "TabSheetLeadersTraining", "", "cxTabSheetTraining", ""},
    {7, "TabSheetLeadersRoles", "", "", ""},
    {8, "TabSheetClubbers", "", "", ""},
    {9, "TabSheetLeadersLeaders", "TabSheetLeaders", "", ""},
    {10, "TabSheetHouseholds", "", "", ""},
    {11, "TabSheetCheckIn", "", "", ""},
    {12, "TabSheetPaymentsReceived", "TabSheetLedgerPayments", "", ""},
    {13, "TabSheetPaymentsApplied", "", "", ""},
    {14, "TabSheetPaymentsUnapplied", "", "", ""},
    {15, "TabSheetAdoptedClubs", "", "", ""},
    {16, "TabSheetReports", "", "", ""},
    {17, "TabSheetInventoryItems", "TabSheetInventory", "", ""},
    {18, "TabSheetOrders", "", "", ""},
};
// On the administration window.
constexpr TListTab kAdminListTab = {19, "TabSheetBooks", "TabSheetCurriculum", "", ""};

// ListIsOnActivePage tries these names one after another; a name that the window does not have
// simply counts as not active.
constexpr const char* kMainPageControls[] = {"cxPageControlMain",      "cxPageControlLeaders",
                                             "cxPageControlLedger",    "cxPageControlPayments",
                                             "cxPageControlDonations", "cxPageControlInventory"};
constexpr const char* kMemberPageControls[] = {"cxPageControlMember", "cxPageControlLeadership"};

bool IsActivePageOf(const TComponent* Owner, const char* PageControlName, const TTabSheet* Sheet) {
  if (Owner == nullptr) return false;
  auto* pc = dynamic_cast<TPageControl*>(Owner->FindComponent(PageControlName));
  return pc != nullptr && pc->ActivePage() == Sheet;
}

// True when every tab sheet that holds the control is the active page of
// its page control: an inner page control keeps its active page while its
// outer tab is not shown.
bool OuterPagesActive(const TControl* Control) {
  // The walk starts at the parent, so the control's own page is not tested here;
  // ListIsOnActivePage tests that one first.
  for (const TControl* c = Control->Parent(); c != nullptr; c = c->Parent())
    if (auto* sheet = dynamic_cast<const TTabSheet*>(c))
      if (sheet->PageControl() == nullptr || sheet->PageControl()->ActivePage() != sheet) return false;
  return true;
}

// A null form gives null, as does a form that is not a list, so callers need one test for both
// cases.
IManagedList* AsList(TForm* f) { return dynamic_cast<IManagedList*>(f); }

// Sets the guard for the length of one OpenForm.
class TOpenFormGuard {
 public:
  // Must be constructed after OpenForm has tested the flag, or that call would block itself. The
  // destructor clears the flag on early returns and exceptions too; a flag left set would stop
  // later opens.
  TOpenFormGuard() { GOpenFormInProgress = true; }
  ~TOpenFormGuard() { GOpenFormInProgress = false; }
};

}  // namespace

TFormManager* FormManager() { return GManager; }
void SetFormManager(TFormManager* aManager) { GManager = aManager; }
IMainWindowShell* MainWindowShell() { return GShell; }
void RegisterMainWindowShell(IMainWindowShell* Shell) { GShell = Shell; }

TFormManager::TFormManager() {
  // The item passed to the hook is ignored, because RefreshInventoryItem reloads all open
  // inventory windows. The lambda captures this manager, so the hook must not outlive it; the
  // destructor removes it.
  SetRefreshInventoryItemHook([this](const std::string&) { RefreshInventoryItem(); });
}
TFormManager::~TFormManager() {
  SetRefreshInventoryItemHook(nullptr);
  // Only the current manager clears the global pointer; destroying another instance leaves the
  // current one in place.
  if (GManager == this) GManager = nullptr;
}

void TFormManager::RegisterFormClass(const std::string& aClassName, TFormCreator Creator) {
  // Registering a name a second time replaces the earlier creator; the same holds for lists,
  // dialogs and reports.
  FormClasses()[aClassName] = std::move(Creator);
}
void TFormManager::RegisterListClass(int aListNo, TListCreator Creator) { ListClasses()[aListNo] = std::move(Creator); }
void TFormManager::RegisterDialogClass(const std::string& aClassName, TDialogCreator Creator) {
  DialogClasses()[aClassName] = std::move(Creator);
}
bool TFormManager::FormClassRegistered(const std::string& aClassName) { return FormClasses().count(aClassName) != 0; }
bool TFormManager::ListClassRegistered(int aListNo) { return ListClasses().count(aListNo) != 0; }
bool TFormManager::DialogClassRegistered(const std::string& aClassName) {
  return DialogClasses().count(aClassName) != 0;
}
int TFormManager::ListNumberOfTabSheet(const std::string& aTabSheetName) {
  // Most lists have no outer tab: an empty name is none of them.
  if (aTabSheetName.empty()) return -1;
  // Only main window names are compared here: "TabSheetLedger" and "TabSheetLedgerFees" both give
  // 3, while the member window's "cxTabSheetFees" gives -1.
  for (const TListTab& t : kListTabs)
    if (aTabSheetName == t.Tab || aTabSheetName == t.OuterTab) return t.No;
  if (aTabSheetName == kAdminListTab.Tab || aTabSheetName == kAdminListTab.OuterTab) return kAdminListTab.No;
  return -1;
}
TForm* TFormManager::CreateRegisteredForm(const std::string& aClassName, const TFormOpenArgs& Args) {
  const auto it = FormClasses().find(aClassName);
  // The form is only created. Unlike OpenForm, this adds nothing to the manager's windows, and an
  // unknown name gives null without a message.
  return it == FormClasses().end() ? nullptr : it->second(Application, Args);
}
TForm* TFormManager::CreateDialog(const std::string& aClassName, TComponent* aOwner) {
  const auto it = DialogClasses().find(aClassName);
  return it == DialogClasses().end() ? nullptr : it->second(aOwner);
}
void TFormManager::RegisterReportClass(const std::string& aClassName, TReportCreator Creator) {
  ReportClasses()[aClassName] = std::move(Creator);
}
void TFormManager::UnregisterReportClass(const std::string& aClassName) { ReportClasses().erase(aClassName); }

bool TFormManager::ReportClassRegistered(const std::string& aClassName) {
  return ReportClasses().count(aClassName) != 0;
}

bool TFormManager::ShowReport(const std::string& aClassName, const std::string& aTitle,
                              const std::vector<std::string>& aNames, const std::string& aMemberType,
                              TComponent* aOwner) {
  const auto it = ReportClasses().find(aClassName);
  if (it == ReportClasses().end()) {
    ShowInformationMessage("The report \"" + aTitle + "\" is not available in this version.");
    return false;
  }
  // The application becomes the owner when the caller names none. True tells the caller that the
  // report window was shown, not how it was closed.
  ShowModalAndFree(it->second(aOwner != nullptr ? aOwner : Application, aNames, aMemberType));
  return true;
}

// The result says whether the dialog existed and ran; its modal result is dropped, so a cancelled
// dialog also gives true.
bool ShowRegisteredDialogModally(const std::string& aClassName, const std::string& aMissingText) {
  TForm* dialog = TFormManager::CreateDialog(aClassName, Application);
  if (dialog == nullptr) {
    ShowInformationMessage(aMissingText);
    return false;
  }
  ShowModalAndFree(dialog);
  return true;
}

TModalResult ShowModalAndFree(TForm* aDialog) {
  // The dialog's owner is its one owner: a dialog still there after its
  // modal run goes to the release, as the record dialogs do.
  TComponentRef<TForm> dialog(aDialog);
  TModalResult result = mrNone;
  try {
    // The dialog may be gone when ShowModal returns or throws, so from here on it is reached only
    // through the reference, not through aDialog.
    result = aDialog->ShowModal();
  } catch (...) {
    if (TForm* d = dialog.Get()) d->Release();
    throw;
  }
  if (TForm* d = dialog.Get()) d->Release();
  return result;
}
TFormManager::TRegistry TFormManager::SavedRegistry() {
  // These are copies of the four maps. Putting them back drops registrations made since then and
  // brings back those removed in the meantime.
  return {FormClasses(), ListClasses(), DialogClasses(), ReportClasses()};
}

void TFormManager::RestoreRegistry(const TRegistry& aRegistry) {
  FormClasses() = aRegistry.Forms;
  ListClasses() = aRegistry.Lists;
  DialogClasses() = aRegistry.Dialogs;
  ReportClasses() = aRegistry.Reports;
}

void TFormManager::UnregisterFormClass(const std::string& aClassName) { FormClasses().erase(aClassName); }
void TFormManager::UnregisterListClass(int aListNo) { ListClasses().erase(aListNo); }
void TFormManager::UnregisterDialogClass(const std::string& aClassName) { DialogClasses().erase(aClassName); }
bool TFormManager::OpenFormInProgress() { return GOpenFormInProgress; }

TForm* TFormManager::ShellForm() const { return GShell != nullptr ? GShell->ShellForm() : nullptr; }

std::vector<TForm*> TFormManager::Windows() const {
  std::vector<TForm*> out;
  // The result is a copy in opening order, without windows that are already gone. A caller can
  // close windows while looping over it, although RemoveWindow changes FWindowForms during the
  // loop.
  for (const auto& ref : FWindowForms)
    if (TForm* f = ref->Get()) out.push_back(f);
  return out;
}

template <class T>
std::vector<T*> TFormManager::OpenWindowsOf() const {
  // T is usually an interface that TForm does not know, so the dynamic cast goes across from the
  // form to the interface and keeps only the windows whose class implements it.
  std::vector<T*> out;
  for (TForm* f : Windows())
    if (T* t = dynamic_cast<T*>(f)) out.push_back(t);
  return out;
}

// ---- registry of record windows -------------------------------------------

void TFormManager::AddWindow(TForm* aForm, bool ShowInList) {
  if (aForm == nullptr) return;
  // A form added twice gets two entries; RemoveWindow takes out all entries of a form in one go.
  FWindowForms.push_back(std::make_unique<TComponentRef<TForm>>(aForm));
  if (ShowInList && GShell != nullptr) {
    // The form is stored beside its caption, which is how RemoveWindow and
    // UpdateWindowsListCaption find the row again, whatever the caption has become by then.
    GShell->WindowsList().AddObject(DoubleAmpersands(aForm->Caption()), aForm);
    GShell->SetdxBarListWindowsCaption();
  }
}

void TFormManager::RemoveWindow(TForm* aForm) {
  // References whose form is already gone are swept out along the way, so windows that were freed
  // without unregistering do not pile up.
  std::erase_if(FWindowForms, [aForm](const auto& ref) { return ref->Get() == aForm || ref->Get() == nullptr; });
  if (GShell == nullptr) return;
  TStrings& list = GShell->WindowsList();
  const int i = list.IndexOfObject(aForm);
  if (i >= 0) {
    list.Delete(i);
    GShell->SetdxBarListWindowsCaption();
  }
}

bool TFormManager::WindowIsOpen(const TForm* aForm) const {
  if (aForm == nullptr) return false;
  // Only addresses are compared and the form itself is not used, so the answer does not depend on
  // the state of the window.
  return std::any_of(FWindowForms.begin(), FWindowForms.end(), [aForm](const auto& ref) { return ref->Get() == aForm; });
}

void TFormManager::UpdateWindowsListCaption(TForm* aForm) {
  if (GShell == nullptr) return;
  TStrings& list = GShell->WindowsList();
  const int i = list.IndexOfObject(aForm);
  if (i < 0) return;
  list.Put(i, aForm->Caption());
  // The main window's menu shows the new caption.
  GShell->SetdxBarListWindowsCaption();
}

void TFormManager::CascadeWindows() {
  TForm* main = ShellForm();
  // With the main window at top 0 and left 0, the windows land at 80/0, 104/24, 128/48 and so on.
  // Minimized windows are passed over and use up no step; without a main window the cascade starts
  // from the same 80/0.
  int top = (main != nullptr ? main->Top() : 0) + 80;
  int left = main != nullptr ? main->Left() : 0;
  for (TForm* f : Windows()) {
    if (f->WindowState() == TWindowState::wsMinimized) continue;
    f->SetTop(top);
    f->SetLeft(left);
    // Raising them in the order of placement leaves the last and lowest window on top, so the
    // title bars above it stay visible.
    f->BringToFront();
    top += 24;
    left += 24;
  }
}

void TFormManager::MinimizeWindows() {
  for (TForm* f : Windows()) f->Minimize();
}

void TFormManager::RestoreWindows() {
  for (TForm* f : Windows())
    if (f->WindowState() == TWindowState::wsMinimized) f->Restore();
}

void TFormManager::CloseAllWindows() {
  std::vector<TForm*> windows = Windows();
  // The newest window is closed first. The loop runs over a copy, since a closing window may take
  // itself out of the registry.
  for (auto it = windows.rbegin(); it != windows.rend(); ++it) (*it)->Close();
}

namespace {

// Brings the first window of kind T for the record forward, cancels its
// changes and closes it unless KeepNew and it holds a new record.
template <class T>
void CloseRecordWindow(const std::vector<T*>& Windows, int aRecordID, bool KeepNew) {
  for (T* w : Windows) {
    auto* f = dynamic_cast<TForm*>(w);
    if (f == nullptr || f->Tag != aRecordID) continue;
    f->BringToFront();
    w->CancelAllChanges();
    // Changes are already cancelled at this point. With KeepNew, a window on a record that is
    // still new stays open; otherwise it is closed. Member and user windows are closed with
    // KeepNew set, inventory windows without it.
    if (!(KeepNew && w->HoldsNewRecord())) f->Close();
    return;
  }
}

}  // namespace

void TFormManager::CloseMemberForm(int aRecordID) {
  CloseRecordWindow(OpenWindowsOf<IMemberWindow>(), aRecordID, true);
}
void TFormManager::CloseUserForm(int AUserID) { CloseRecordWindow(OpenWindowsOf<IUserWindow>(), AUserID, true); }
void TFormManager::CloseInventoryForm(int aRecord_ID) {
  CloseRecordWindow(OpenWindowsOf<IInventoryWindow>(), aRecord_ID, false);
}

void TFormManager::CloseOrderForm(int aRecord_ID) {
  for (IOrderWindow* w : OpenWindowsOf<IOrderWindow>()) {
    auto* f = dynamic_cast<TForm*>(w);
    if (f->Tag != aRecord_ID) continue;
    f->BringToFront();
    w->CancelAllChanges();
    // An order window is closed only while its order is being deleted; in other cases it comes
    // forward, loses its changes and stays open. Unlike CloseRecordWindow, the loop goes on to
    // further windows with the same ID.
    if (w->DeletionInProgress()) f->Close();
  }
}

void TFormManager::CloseKioskForm() {
  for (TForm* f : Application->Forms())
    if (dynamic_cast<IKioskWindow*>(f) != nullptr) {
      // Close can change the application's list of forms, which this loop walks directly, so the
      // method has to return right after it.
      f->Close();
      return;
    }
}

void TFormManager::CloseSomeForms(bool CloseAdmin, bool CloseSQL) {
  if (CloseSQL) {
    for (TForm* f : std::vector<TForm*>(Application->Forms()))
      if (dynamic_cast<ISQLWorkbenchWindow*>(f) != nullptr) f->Close();
  }
  if (CloseAdmin && FFormAdmin) FFormAdmin->Close();
  for (int i = 0; i < kListCount; ++i)
    if (TForm* list = FFormsWithList[static_cast<size_t>(i)].Get()) list->Close();
}

// ---- OpenForm ---------------------------------------------------------------

void TFormManager::OpenForm(const std::string& aClassName, int aRecordID) {
  // Brings the window already open for this class and record forward, or else creates one and
  // registers it. Problems are logged and shown here, so standard exceptions do not reach the
  // caller, who cannot tell from the call whether a window opened.
  if (GOpenFormInProgress) return;
  TOpenFormGuard guard;
  TCursorGuard cursor;
  try {
    for (TForm* f : Windows()) {
      // Class name and Tag together identify a window, so one record can be open in windows of
      // different classes at once. A minimized window is restored before it is raised.
      if (f->ClassName() != aClassName || f->Tag != aRecordID) continue;
      if (f->WindowState() == TWindowState::wsMinimized) f->Restore();
      f->BringToFront();
      return;
    }
    const auto it = FormClasses().find(aClassName);
    if (it == FormClasses().end()) {
      const std::string text = "FormManager.OpenForm was unable to find the ClassName: " + aClassName;
      WriteErrorLog(text);
      ShowErrorMessage(text);
      return;
    }
    TFormOpenArgs args;
    args.RecordID = aRecordID;
    // An empty filing name is taken to mean that the household no longer exists. IDs of 0 and
    // below skip this test and go on to the creator.
    if (aClassName == "TFormHouseholdLedger" && aRecordID > 0 && GetHouseholdFilingName(aRecordID).empty()) {
      ShowErrorMessage(
          "The Household Ledger cannot be displayed because it was unable to locate a Household record for "
          "Household_ID: " +
          IntToStr(aRecordID) + "\r\n\r\nNote: If you see this message after you clicked the \"Household Ledger\" "
          "button on the Fees tab of the main Ledger List, it is likely the Household and all person records "
          "have been deleted.");
      return;
    }
    if (aClassName == "TFormMember") {
      TForm* main = ShellForm();
      auto* leaders = main != nullptr ? dynamic_cast<TTabSheet*>(main->FindComponent("TabSheetLeaders")) : nullptr;
      // The tab showing in the main window decides the member type: "Leader" while TabSheetLeaders
      // is the active page, and "Clubber" on other tabs or when there is no main window.
      args.MemberType = leaders != nullptr && IsActivePageOf(main, "cxPageControlMain", leaders) ? "Leader" : "Clubber";
    }
    TForm* form = it->second(Application, args);
    // A creator may return null; nothing is registered then, and no message comes from here.
    if (form == nullptr) return;
    if (aRecordID == -1) {
      WriteErrorLog("FormManager.OpenForm did not add a window because RecordID was -1: " + aClassName);
    } else {
      // This has to follow the creator, because the windows list takes the caption as it stands
      // now. A later change of caption reaches the list through UpdateWindowsListCaption.
      AddWindow(form, true);
    }
  } catch (const std::exception& e) {
    WriteErrorLog("TFormManager.OpenForm error creating " + aClassName + " " + e.what());
    Application->HandleException(nullptr, e);
  }
}

void TFormManager::OpenAdminForm() {
  // There is one administration window at a time. The reference reads empty once the window is
  // gone, so the next call creates a new one.
  if (FFormAdmin) return;
  const auto it = FormClasses().find("TFormAdmin");
  // Unlike OpenForm, a missing class is thrown to the caller here instead of being logged and
  // shown.
  if (it == FormClasses().end()) throw Exception("The administration window TFormAdmin is not available");
  TCursorGuard cursor;
  // The window is kept in its own reference and is not put into FWindowForms here, so the methods
  // that loop over Windows() do not count on finding it there.
  FFormAdmin = it->second(Application, TFormOpenArgs{});
}

void TFormManager::RefreshAdminForm() {
  // With no administration window open the cast gives null and the call does nothing; the other
  // calls to this window below work the same way.
  if (auto* a = dynamic_cast<IAdminWindow*>(FFormAdmin.Get())) a->RefreshAdmin();
}
void TFormManager::ApplySecurityToAdminForm() {
  if (auto* a = dynamic_cast<IAdminWindow*>(FFormAdmin.Get())) a->ApplySecuritySettings();
}
void TFormManager::RefreshUserList() {
  if (auto* a = dynamic_cast<IAdminWindow*>(FFormAdmin.Get())) a->RefreshUserList();
}

void TFormManager::OpenAdminAwardsForm() {
  if (FFormAdminAwards) return;
  const auto it = FormClasses().find("TFormAdminAwards");
  if (it == FormClasses().end()) throw Exception("The award administration window TFormAdminAwards is not available");
  FFormAdminAwards = it->second(Application, TFormOpenArgs{});
}

// ---- docked lists -----------------------------------------------------------

TForm* TFormManager::FormsWithList(int aIndex) const {
  // Numbers outside the range give null, so the -1 of an unfilled tab can be passed in without a
  // test beforehand.
  if (aIndex < 0 || aIndex >= kListCount) return nullptr;
  return FFormsWithList[static_cast<size_t>(aIndex)].Get();
}

IManagedList* TFormManager::List(int aIndex) const { return AsList(FormsWithList(aIndex)); }

void TFormManager::DisplayListOnTabSheet(TTabSheet* aTabSheet) {
  if (aTabSheet == nullptr) return;
  // The first display creates the list and stores its number in Tag; later displays end here and
  // only offer the existing list a refresh. Passing false leaves it unforced, where RefreshAList
  // passes true.
  if (aTabSheet->Tag != -1) {
    if (IManagedList* list = List(static_cast<int>(aTabSheet->Tag))) list->TryToRefreshTheList(false);
    return;
  }
  TCursorGuard cursor;
  const std::string name = aTabSheet->Name();
  // The home tab holds no list; without this exit it would be logged as an unmatched tab.
  if (name == "TabSheetHome") return;
  try {
    const TListTab* entry = nullptr;
    bool outer = false;
    for (const TListTab& t : kListTabs) {
      if (name == t.Tab || name == t.OuterTab) {
        entry = &t;
        outer = name == t.OuterTab;
        break;
      }
    }
    // An administration tab only while the administration window exists.
    if (entry == nullptr && FFormAdmin && aTabSheet->Owner() == FFormAdmin.Get() &&
        (name == kAdminListTab.Tab || name == kAdminListTab.OuterTab)) {
      entry = &kAdminListTab;
      outer = name == kAdminListTab.OuterTab;
    }
    if (entry == nullptr) {
      const TComponent* owner = aTabSheet->Owner();
      WriteErrorLog("TFormManager.DisplayListOnTabSheet(aTabSheet): Did not find a matching tabSheet for Form: " +
                    (owner != nullptr ? owner->Name() : std::string()) + " Tabsheet: " + aTabSheet->Caption());
      return;
    }
    TTabSheet* target = aTabSheet;
    // An outer tab only triggers the fill. The list belongs on the inner sheet, found by name on
    // the same owner, so selecting TabSheetInventory docks list 17 on TabSheetInventoryItems.
    if (outer) {
      const TComponent* owner = aTabSheet->Owner();
      target = owner != nullptr ? dynamic_cast<TTabSheet*>(owner->FindComponent(entry->Tab)) : nullptr;
      if (target == nullptr) throw Exception(std::string("the tab sheet ") + entry->Tab + " does not exist");
    }
    const auto it = ListClasses().find(entry->No);
    if (it == ListClasses().end()) return;  // the list's window is not built yet
    // The last argument is the person the list is limited to: 0 here, and the member window's
    // PersonID in the overload below.
    TForm* list = it->second(Application, target, 0);
    if (auto* checkIn = dynamic_cast<ICheckInList*>(list); checkIn != nullptr && checkIn->NeedToClose()) {
      // Without a club date the list cannot work: the tab tries again once
      // one is chosen, and an administrator is sent to set one up.
      CloseListForm(list);
      // No Tag and no registry slot has been set yet, so the tab still reads -1 and the next
      // display starts afresh. Hiding and undocking happen now because the form itself is freed
      // later.
      list->Hide();
      list->SetParent(nullptr);
      ShowAdministrationTabAfterCheckInList();
      return;
    }
    // Set only after the creator has succeeded, so a failure leaves -1 and the next display tries
    // again. For an outer tab both sheets get the number: TabSheetLedger and TabSheetLedgerFees
    // both become 3, and selecting either one then refreshes the same list.
    target->Tag = entry->No;
    aTabSheet->Tag = entry->No;
    FFormsWithList[static_cast<size_t>(entry->No)] = list;
  } catch (const std::exception& e) {
    WriteErrorLog("TFormManager.DisplayFormOnTabSheet error creating a form on " + aTabSheet->Caption() + " " +
                  e.what());
    Application->HandleException(nullptr, e);
  }
}

TLabel* TFormManager::ShowNotAvailableOnTab(TComponent* aOwner, TTabSheet* aTab, const std::string& aText) {
  const std::string name = "LabelNotAvailable" + aTab->Name();
  // The label's name is built from the tab's name, so repeated displays find the first label
  // instead of stacking new ones. An existing label keeps its old text.
  if (auto* existing = dynamic_cast<TLabel*>(aOwner->FindComponent(name))) return existing;
  auto* l = new TLabel(aOwner);
  l->SetName(name);
  l->SetParent(aTab);
  l->SetAlign(TAlign::alClient);
  l->Alignment = TAlignment::taCenter;
  l->SetCaption(aText);
  return l;
}

void TFormManager::DisplayListOnTabSheet(TForm* aMemberForm, TTabSheet* aTabSheet) {
  auto* member = dynamic_cast<IMemberWindow*>(aMemberForm);
  if (member == nullptr || aTabSheet == nullptr) return;
  if (aTabSheet->Tag != -1) {
    const int no = static_cast<int>(aTabSheet->Tag);
    // Member windows keep only the first kMemberListCount lists, so the number is checked before
    // MemberList is asked for it.
    if (no >= 0 && no < kMemberListCount)
      if (IManagedList* list = AsList(member->MemberList(no).Get())) list->TryToRefreshTheList(false);
    return;
  }
  TCursorGuard cursor;
  const std::string name = aTabSheet->Name();
  try {
    const TListTab* entry = nullptr;
    bool outer = false;
    for (const TListTab& t : kListTabs) {
      // Rows without a member tab are skipped by the first test; list 7, for example, is not shown
      // on member windows. The name cxTabSheetLeadership matches row 5 as its outer tab, and the
      // list then goes on cxTabSheetService.
      if (*t.MemberTab != '\0' && (name == t.MemberTab || name == t.MemberOuterTab)) {
        entry = &t;
        outer = name == t.MemberOuterTab;
        break;
      }
    }
    if (entry == nullptr) {
      WriteErrorLog("TFormManager.DisplayFormOnTabSheet(aMemberForm): Did not find a matching tabSheet for " +
                    aTabSheet->Caption());
      return;
    }
    TTabSheet* target = outer ? dynamic_cast<TTabSheet*>(aMemberForm->FindComponent(entry->MemberTab)) : aTabSheet;
    if (target == nullptr) throw Exception(std::string("the tab sheet ") + entry->MemberTab + " does not exist");
    const auto it = ListClasses().find(entry->No);
    // Both Tags stay -1 on this path, so a later display looks for the creator again.
    if (it == ListClasses().end()) {
      // The list's window is not built yet: the tab says so.
      ShowNotAvailableOnTab(aMemberForm, target, kListNotAvailableText);
      return;
    }
    TForm* list = it->second(Application, target, member->PersonID());
    target->Tag = entry->No;
    aTabSheet->Tag = entry->No;
    // The reference lives in the member window and not in FFormsWithList, so several member
    // windows can show the same list number side by side, each for its own person.
    member->MemberList(entry->No) = list;
  } catch (const std::exception& e) {
    WriteErrorLog("TFormManager.DisplayFormOnTabSheet error creating a form on " + aTabSheet->Caption() + " " +
                  e.what());
    Application->HandleException(nullptr, e);
  }
}

bool TFormManager::ListIsOnActivePage(TTabSheet* aTabSheet) const {
  if (aTabSheet == nullptr) return false;
  TForm* main = ShellForm();
  bool active = false;
  // The sheet is not asked which page control it sits on; the known ones of the main window are
  // tried first, then those of the open member windows.
  for (const char* pc : kMainPageControls) active = active || IsActivePageOf(main, pc, aTabSheet);
  for (IMemberWindow* m : OpenWindowsOf<IMemberWindow>())
    for (const char* pc : kMemberPageControls) active = active || IsActivePageOf(dynamic_cast<TForm*>(m), pc, aTabSheet);
  // Being the active page of its own page control is not enough, since the sheet may sit on an
  // outer tab that is not selected.
  return active && OuterPagesActive(aTabSheet);
}

namespace {

// A list finds its tab through its parent, so it must be unregistered while still docked; after
// SetParent(nullptr) this gives null and the tab's number would stay behind.
TTabSheet* TabOf(TForm* aList) { return aList != nullptr ? dynamic_cast<TTabSheet*>(aList->Parent()) : nullptr; }

// The outer tab that fills the list's tab carries its number too; it goes
// back to -1 with it, so its next display creates the list again.
void ClearTabTags(TTabSheet* Tab, int No) {
  Tab->Tag = -1;
  const TComponent* owner = Tab->Owner();
  if (owner == nullptr) return;
  // Only tabs with the same owner are searched, so closing list 3 resets both TabSheetLedger and
  // TabSheetLedgerFees but leaves tabs of other windows that carry a 3 untouched.
  for (int i = 0; i < owner->ComponentCount(); ++i)
    if (auto* t = dynamic_cast<TTabSheet*>(owner->Components(i)); t != nullptr && t->Tag == No) t->Tag = -1;
}

}  // namespace

void TFormManager::CloseAList(TForm* aList) {
  TTabSheet* tab = TabOf(aList);
  // A Tag of -1 means that the list has already been unregistered, so a repeated call ends here
  // without harm to a later list.
  if (tab == nullptr || tab->Tag < 0 || tab->Tag >= kListCount) return;
  const int no = static_cast<int>(tab->Tag);
  // The slot is emptied only if it still holds this very list; a replacement stored there in the
  // meantime is kept.
  if (FFormsWithList[static_cast<size_t>(no)].Get() == aList) FFormsWithList[static_cast<size_t>(no)] = nullptr;
  ClearTabTags(tab, no);
}

void TFormManager::CloseAMemberList(TForm* aList) {
  TTabSheet* tab = TabOf(aList);
  if (tab == nullptr || tab->Tag < 0 || tab->Tag >= kMemberListCount) return;
  const int no = static_cast<int>(tab->Tag);
  for (IMemberWindow* m : OpenWindowsOf<IMemberWindow>()) {
    // The Tag gives the list's number but not its member window, so the window holding this exact
    // form is searched for.
    if (m->MemberList(no).Get() != aList) continue;
    m->MemberList(no) = nullptr;
    ClearTabTags(tab, no);
  }
}

void TFormManager::CloseListForm(TForm* aList) {
  // The list's close handler unregisters it; the free follows at the next
  // pump, so the registry is cleared here for a list that lacks one.
  aList->Close();
  // The list is still found here only if its close handler did not unregister it; otherwise the
  // slot is already empty and nothing is left to do.
  if (std::find_if(FFormsWithList.begin(), FFormsWithList.end(), [aList](const auto& r) { return r.Get() == aList; }) !=
      FFormsWithList.end())
    CloseAList(aList);
}

void TFormManager::CloseAllLists() {
  for (int i = kListCount - 1; i >= 0; --i)
    if (TForm* list = FormsWithList(i)) CloseListForm(list);
}

void TFormManager::CloseCheckInList() {
  // 11 is the check-in list's number in kListTabs, used for the same list in the calls further
  // down.
  if (TForm* list = FormsWithList(11)) CloseListForm(list);
}

void TFormManager::ReloadAList(TTabSheet* aTabSheet) {
  // An unfilled tab has nothing to reload; its list is created when the tab is first displayed.
  if (aTabSheet == nullptr || aTabSheet->Tag == -1) return;
  if (TForm* list = FormsWithList(static_cast<int>(aTabSheet->Tag))) {
    // This must come before the undocking below, because unregistering finds the tab through the
    // list's parent.
    CloseListForm(list);
    // The old list goes before its replacement is docked on the tab.
    list->Hide();
    list->SetParent(nullptr);
  }
  // Needed even when no list was found: with any other value the display below would try to
  // refresh the old list instead of creating a new one.
  aTabSheet->Tag = -1;
  DisplayListOnTabSheet(aTabSheet);
}

void TFormManager::ReloadAMemberList(TTabSheet* aTabSheet) {
  if (aTabSheet == nullptr || aTabSheet->Tag == -1) return;
  const int no = static_cast<int>(aTabSheet->Tag);
  for (IMemberWindow* m : OpenWindowsOf<IMemberWindow>()) {
    auto* form = dynamic_cast<TForm*>(m);
    // The tab's owner tells which member window it belongs to; a tab owned by none of the open
    // ones is left as it is.
    if (aTabSheet->Owner() != form) continue;
    if (no >= 0 && no < kMemberListCount)
      if (TForm* list = m->MemberList(no).Get()) {
        list->Close();
        // The slot is emptied here without relying on the list's close handler, so the old form is
        // not offered as the window's list any more.
        m->MemberList(no) = nullptr;
        list->Hide();
        list->SetParent(nullptr);
      }
    // Reset so that the display below creates a new list for the same person instead of refreshing
    // the old one.
    aTabSheet->Tag = -1;
    DisplayListOnTabSheet(form, aTabSheet);
    return;
  }
}

// Refreshes the copies of a list on member windows, then the main window's list and what depends
// on it. Numbers out of range are ignored.
void TFormManager::RefreshAList(int aIndex, bool checkAutoRefresh) {
  if (aIndex < 0 || aIndex >= kListCount) return;
  // These copies are refreshed whatever checkAutoRefresh says, and also when the main window's own
  // list is not open. For list 3 the open household ledgers follow as well.
  if (aIndex < kMemberListCount) {
    for (TForm* f : Windows()) {
      if (auto* m = dynamic_cast<IMemberWindow*>(f))
        if (IManagedList* list = AsList(m->MemberList(aIndex).Get())) list->TryToRefreshTheList(true);
      if (aIndex == 3)
        if (auto* ledger = dynamic_cast<IHouseholdLedgerWindow*>(f)) ledger->RefreshTheList();
    }
  }
  IManagedList* list = List(aIndex);
  if (list == nullptr) return;
  // A list with automatic refresh switched off also holds back the lookup tables and payment lists
  // below, since the method ends here.
  if (checkAutoRefresh && !list->AutoRefresh()) return;
  list->TryToRefreshTheList(true);
  TDM1* dm = DM1();
  switch (aIndex) {
    case 8:
      if (dm != nullptr) dm->RefreshMemberLookupTable();
      break;
    case 9:
      if (dm != nullptr && dm->tblLeader->Active()) dm->tblLeader->Refresh();
      // Closing and opening runs the query again. A query that is not active stays closed, so no
      // lookup is opened merely because a list was refreshed.
      if (dm != nullptr && dm->qryLeaderLookup->Active()) {
        dm->qryLeaderLookup->Close();
        dm->qryLeaderLookup->Open();
      }
      break;
    case 10:
      if (dm != nullptr && dm->tblHousehold->Active()) dm->tblHousehold->Refresh();
      break;
    case 3:
      // The payment lists follow the fees list. They are refreshed directly, so their own
      // AutoRefresh settings are not asked.
      for (int n : {12, 13, 14})
        if (IManagedList* payments = List(n)) payments->TryToRefreshTheList(true);
      break;
    default:
      break;
  }
}

void TFormManager::RefreshAllOpenLists() {
  for (int i = 0; i < kListCount; ++i) RefreshAList(i);
}

// ---- pushing state ----------------------------------------------------------

void TFormManager::SetClubDateOnForms() {
  // A list that is not open or does not take a club date is passed over. The check-in list comes
  // after these and gets its club year before its date.
  for (int n : {3, 12, 13, 14, 0})
    if (auto* l = ListAs<IClubDateList>(n)) l->SetClubDate();
  if (auto* c = ListAs<ICheckInList>(11)) c->SetRelevantClubYear();
  if (auto* l = ListAs<IClubDateList>(11)) l->SetClubDate();
}

void TFormManager::SetClubYearOnForms() {
  // The check-in list, 11, is absent here; it is given its year in SetClubDateOnForms.
  for (int n : {3, 12, 13, 14, 0, 1, 2, 4, 18})
    if (auto* l = ListAs<IClubYearList>(n)) l->SetClubYear();
  if (auto* a = dynamic_cast<IAdminWindow*>(FFormAdmin.Get())) a->SetClubYear();
}

void TFormManager::SetCheckInListCurrentPersonID() {
  if (auto* c = ListAs<ICheckInList>(11)) c->SetCurrentPersonID();
}
void TFormManager::RefreshCheckInComboBoxes() {
  if (auto* c = ListAs<ICheckInList>(11)) c->PopulateComboBoxes();
}
void TFormManager::PostCheckInListChanges() {
  if (auto* c = ListAs<ICheckInList>(11)) c->PostCheckInChanges();
}

void TFormManager::PostAnyUnpostedPersonSessionRecords() {
  // Unsaved edits can sit both in the check-in list and in open member windows, so both are told
  // to save.
  if (auto* c = ListAs<ICheckInList>(11)) c->SaveAllChanges();
  for (IMemberWindow* m : OpenWindowsOf<IMemberWindow>()) m->SaveAllChanges();
}
void TFormManager::PostAnyUnpostedPersonRecords() { PostAnyUnpostedPersonSessionRecords(); }

void TFormManager::SaveAllInventoryRecords() {
  for (IInventoryWindow* w : OpenWindowsOf<IInventoryWindow>()) w->SaveAllChanges();
}

void TFormManager::RefreshHouseholdListWithID(int aHousehold_ID) {
  IManagedList* list = List(10);
  auto* households = dynamic_cast<IHouseholdList*>(list);
  // The first test also covers a list that is not open, since the cast of null gives null; list is
  // used only after it.
  if (households == nullptr || !list->NeedsRefreshing()) return;
  TForm* main = ShellForm();
  // The refresh is made only while the households tab is showing. Otherwise the method returns and
  // the list still reports that it needs refreshing.
  if (!IsActivePageOf(main, "cxPageControlMain",
                      main ? dynamic_cast<TTabSheet*>(main->FindComponent("TabSheetHouseholds")) : nullptr))
    return;
  households->RefreshTheListWithID(aHousehold_ID);
}

void TFormManager::RefreshHandbookForms() {
  for (IHandbookWindow* w : OpenWindowsOf<IHandbookWindow>()) w->RefreshHandbook();
}

void TFormManager::RefreshInventoryItem() {
  for (IInventoryWindow* w : OpenWindowsOf<IInventoryWindow>()) w->RefreshData();
  // The inventory list and the handbook windows show item data too, so they follow the item
  // windows.
  RefreshAList(17);
  RefreshHandbookForms();
}

void TFormManager::RefreshOrders() {
  for (IOrderWindow* w : OpenWindowsOf<IOrderWindow>()) w->RefreshData();
}

void TFormManager::RefreshRegistrationForm() {
  for (IRegistrationWindow* w : OpenWindowsOf<IRegistrationWindow>()) w->RefreshData();
  RefreshAList(3);
}

void TFormManager::RefreshAttendanceRelatedData() {
  for (IMemberWindow* m : OpenWindowsOf<IMemberWindow>()) m->RefreshAttendanceData();
  for (IHouseholdLedgerWindow* l : OpenWindowsOf<IHouseholdLedgerWindow>()) l->RefreshTheList();
}

void TFormManager::RefreshMemberAttendanceData() {
  for (IMemberWindow* m : OpenWindowsOf<IMemberWindow>()) m->RefreshAttendanceData();
}

void TFormManager::RefreshMemberHandbookData() {
  for (IMemberWindow* m : OpenWindowsOf<IMemberWindow>()) {
    m->RefreshHandbookData();
    m->RefreshAttendanceData();
  }
}

void TFormManager::RefreshMemberHandbookDataForPersonID(int aPerson_ID) {
  for (IMemberWindow* m : OpenWindowsOf<IMemberWindow>()) {
    // There is no return after a match, so further windows for the same person are refreshed as
    // well.
    if (m->PersonID() != aPerson_ID) continue;
    m->RefreshHandbookData();
    m->RefreshAttendanceData();
  }
}

void TFormManager::RefreshMembersOf(int aHouseholdID) {
  for (IMemberWindow* m : OpenWindowsOf<IMemberWindow>()) {
    if (m->HouseholdID() != aHouseholdID) continue;
    m->RefreshMemberData();
    m->RefreshOtherPersons();
    m->RefreshHouseholdData();
  }
}

void TFormManager::RefreshMemberData() {
  for (IMemberWindow* m : OpenWindowsOf<IMemberWindow>()) m->RefreshMemberData();
}
void TFormManager::RefreshMemberPhotos() {
  for (IMemberWindow* m : OpenWindowsOf<IMemberWindow>()) m->RefreshPhoto();
}
void TFormManager::RefreshMemberRoleData() {
  for (IMemberWindow* m : OpenWindowsOf<IMemberWindow>()) m->RefreshRoleData();
}
void TFormManager::RefreshMemberVisitorData() {
  for (IMemberWindow* m : OpenWindowsOf<IMemberWindow>()) m->RefreshVisitorData();
}

void TFormManager::SetCustomFieldDisplayNamesOnForms() {
  TCursorGuard cursor;
  // Searching backwards from position 0 is a test for a prefix: a window named "FormMember_2" is
  // included, one named "OldFormMember" is not.
  for (IMemberWindow* m : OpenWindowsOf<IMemberWindow>())
    if (dynamic_cast<TForm*>(m)->Name().rfind("FormMember", 0) == 0) m->SetCustomFieldDisplayName();
  if (auto* a = dynamic_cast<IAdminWindow*>(FFormAdmin.Get())) a->SetCustomFieldDisplayName();
  if (auto* c = ListAs<ICheckInList>(11)) c->SetCustomFieldDisplayName();
}

void TFormManager::SetFocusOnOrderLineItem(int anOrder_ID, const std::string& anItem_Number) {
  // The order ID is kept in the window's Tag; only the first window with that ID gets the focus,
  // and without one nothing happens.
  for (IOrderWindow* w : OpenWindowsOf<IOrderWindow>())
    if (dynamic_cast<TForm*>(w)->Tag == anOrder_ID) {
      w->SetFocusOnLineItem(anItem_Number);
      return;
    }
}

// ---- record dialogs ---------------------------------------------------------

bool TFormManager::ShowRecordDialog(const std::string& aClassName, const std::function<void(TForm*)>& Setup) {
  // Creates the dialog, lets Setup load the record, runs it modally and returns true only for
  // mrOk. A cancelled dialog and one whose record did not load both give false; a missing class
  // throws.
  const auto it = DialogClasses().find(aClassName);
  if (it == DialogClasses().end()) throw Exception("The dialog " + aClassName + " is not available in this version.");
  // The application is the dialog's one owner (see TDialogCreator): the
  // manager only watches it, and hands one that stays after its modal run
  // (a dialog that hides) or fails its set-up to the same release.
  TComponentRef<TForm> dialog(it->second(Application));
  bool ok = false;
  try {
    Setup(dialog.Get());
    // A record dialog that could not load its row reported it at set-up
    // and is not shown: it offers no other row in its place.
    auto* record = dynamic_cast<IRecordDialog*>(dialog.Get());
    // Fee dialogs have an interface of their own, so both kinds are asked whether the record
    // loaded. A dialog that implements neither is shown without this test.
    auto* fee = dynamic_cast<IFeeDialog*>(dialog.Get());
    if (dialog.Get() != nullptr && (record == nullptr || record->RecordLoaded()) &&
        (fee == nullptr || fee->RecordLoaded()))
      ok = dialog.Get()->ShowModal() == mrOk;
  } catch (...) {
    // An exception from the set-up or the modal run still releases the dialog before it goes on to
    // the caller.
    if (TForm* d = dialog.Get()) d->Release();
    throw;
  }
  if (TForm* d = dialog.Get()) d->Release();
  return ok;
}

namespace {

std::function<void(TForm*)> SetupWith(int aRecord_ID, int aPerson_ID) {
  // The IDs are captured by value, so the function stays valid after SetupWith has returned. A
  // dialog of the wrong kind throws, and ShowRecordDialog then releases it.
  return [=](TForm* d) {
    auto* r = dynamic_cast<IRecordDialog*>(d);
    if (r == nullptr) throw Exception(d->ClassName() + " is not a record dialog");
    r->SetupRecord(aRecord_ID, aPerson_ID);
  };
}

}  // namespace

bool TFormManager::ShowAwardDialog(int aRecord_ID, int aPerson_ID) {
  // Nothing is refreshed unless the dialog ended with OK; the other record dialogs below follow
  // the same pattern.
  if (!ShowRecordDialog("TFormAwardDlg", SetupWith(aRecord_ID, aPerson_ID))) return false;
  RefreshAList(0);
  return true;
}

bool TFormManager::ShowContactDialog(int aRecord_ID, int aPerson_ID) {
  if (!ShowRecordDialog("TFormContactDlg", SetupWith(aRecord_ID, aPerson_ID))) return false;
  RefreshAList(2);
  return true;
}

bool TFormManager::ShowDonationDialog(int aRecord_ID, int aPerson_ID) {
  if (!ShowRecordDialog("TFormDonationDlg", SetupWith(aRecord_ID, aPerson_ID))) return false;
  RefreshAList(4);
  // The awards list, 0, is refreshed after a donation too, and likewise after an event.
  RefreshAList(0);
  return true;
}

bool TFormManager::ShowEventDialog(int aRecord_ID, int aPerson_ID) {
  if (!ShowRecordDialog("TFormEventDlg", SetupWith(aRecord_ID, aPerson_ID))) return false;
  RefreshAList(1);
  RefreshAList(0);
  return true;
}

bool TFormManager::ShowFeeDialog(int aRecord_ID, int aHousehold_ID, int aPerson_ID) {
  // A fee needs a household ID besides the record and the person, so it brings its own set-up
  // instead of using SetupWith.
  const bool ok = ShowRecordDialog("TFormFeeDlg", [=](TForm* d) {
    auto* r = dynamic_cast<IFeeDialog*>(d);
    if (r == nullptr) throw Exception(d->ClassName() + " is not a fee dialog");
    r->SetupRecord(aRecord_ID, aHousehold_ID, aPerson_ID);
  });
  if (!ok) return false;
  // A fee reaches furthest: list 3 brings the ledgers and payment lists along, then attendance
  // data on member windows and the inventory windows follow.
  RefreshAList(3);
  RefreshMemberAttendanceData();
  RefreshInventoryItem();
  return true;
}

bool TFormManager::ShowServiceDialog(int aRecord_ID, int aPerson_ID) {
  if (!ShowRecordDialog("TFormServiceDlg", SetupWith(aRecord_ID, aPerson_ID))) return false;
  // Both updates run before the lists are refreshed, so that the refreshed rows can show the new
  // values.
  UpdatePersonYearsOfService(aPerson_ID);
  UpdatePersonServicePinYears(aPerson_ID);
  // Passing true respects the AutoRefresh setting of the main window's lists, unlike the award,
  // contact, donation and event dialogs, which leave that argument at its default.
  RefreshAList(9, true);
  RefreshAList(5, true);
  return true;
}

bool TFormManager::ShowTrainingDialog(int aRecord_ID, int aPerson_ID) {
  if (!ShowRecordDialog("TFormTrainingDlg", SetupWith(aRecord_ID, aPerson_ID))) return false;
  // Training changes nothing in the years of service here, so only the leaders list and the
  // training list are refreshed, again subject to AutoRefresh.
  RefreshAList(9, true);
  RefreshAList(6, true);
  return true;
}

}  // namespace ks
