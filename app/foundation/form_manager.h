// TFormManager: the one registry of the program's windows.  It opens record
// windows by class name and record ID (a second request brings the open
// window forward), keeps the main window's "Windows" list, creates the
// docked lists by list number on first display and refreshes them by number
// afterwards, pushes the club year and date and other changes into the open
// windows, and shows the record dialogs.
//
// The windows belong to later subsystems.  Each window's unit registers
// its creation with the manager (record windows by class name, lists by
// list number, record dialogs by class name) and implements the small
// interface of its kind (form_manager_windows.h); a kind that is not built
// yet is never found open, so a push to it does nothing.
//
// Invariants: WindowForms and FormsWithList hold references that clear
// themselves when their window is freed; a tab sheet's Tag is the number of
// the list docked on it, -1 before one was created.
#pragma once

#include <array>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "app/foundation/form_manager_windows.h"
#include "platform/ui/application.h"
#include "platform/ui/forms.h"

namespace ks {

class TLabel;
class TTabSheet;

// What OpenForm hands the creation of a window.
struct TFormOpenArgs {
  int RecordID = 0;
  // For "TFormMember": "Leader" while the main window shows its leaders,
  // else "Clubber".
  std::string MemberType;
};

// Creates the window (owned by Owner) and runs its set-up.  A creation
// that raises frees what it made.
using TFormCreator = std::function<TForm*(TComponent* Owner, const TFormOpenArgs& Args)>;
// Creates a list window owned by Owner, docked on TabSheet, for the member
// aPersonID (0: the main or administration window's list).
using TListCreator = std::function<TForm*(TComponent* Owner, TTabSheet* TabSheet, int aPersonID)>;
// Creates a record dialog owned by Owner; it implements IRecordDialog (the
// fee dialog IFeeDialog).
//
// Ownership of a record dialog: the owner (the application) is its only
// owner.  The dialog frees itself when it closes (OnClose sets caFree; the
// platform frees it at the next pump, never inside the close).  Whoever
// shows it keeps at most a TComponentRef and never deletes it; a dialog
// still there after its modal run, or one whose set-up failed, is handed to
// the application's release (TForm::Release), which frees it once.
using TDialogCreator = std::function<TForm*(TComponent* Owner)>;
// Creates a report window owned by Owner for the names (filing names) it
// reports on and the member type; the window is shown modally and freed.
using TReportCreator = std::function<TForm*(TComponent* Owner, const std::vector<std::string>& aNames,
                                            const std::string& aMemberType)>;

class TFormManager {
 public:
  TFormManager();
  ~TFormManager();
  TFormManager(const TFormManager&) = delete;
  TFormManager& operator=(const TFormManager&) = delete;

  // ---- registration by the windows' units (process-wide).
  static void RegisterFormClass(const std::string& aClassName, TFormCreator Creator);
  // A record window made with MakeForm whose SetupRecord(ID) leaves a
  // negative Tag when its record is not there: such a window is freed at
  // once and not kept (a raising SetupRecord frees it too).
  template <class TWindow>
  static void RegisterRecordFormClass(const std::string& aClassName) {
    RegisterFormClass(aClassName, [](TComponent* Owner, const TFormOpenArgs& Args) -> TForm* {
      auto* f = MakeForm<TWindow>(Owner);
      try {
        f->SetupRecord(Args.RecordID);
      } catch (...) {
        delete f;
        throw;
      }
      if (f->Tag < 0) {
        delete f;
        return nullptr;
      }
      return f;
    });
  }
  static void RegisterListClass(int aListNo, TListCreator Creator);
  static void RegisterDialogClass(const std::string& aClassName, TDialogCreator Creator);
  // Whether a unit registered the record window, list or dialog class.
  static bool FormClassRegistered(const std::string& aClassName);
  static bool ListClassRegistered(int aListNo);
  static bool DialogClassRegistered(const std::string& aClassName);
  // The number of the list a tab sheet of that name shows (an outer tab:
  // the list of its inner tab), or -1.
  static int ListNumberOfTabSheet(const std::string& aTabSheetName);
  // The stand-in text of a tab whose window no unit registered: a centred
  // label named "LabelNotAvailable" + the tab's name, owned by aOwner (the
  // tab's window); made once.
  static TLabel* ShowNotAvailableOnTab(TComponent* aOwner, TTabSheet* aTab, const std::string& aText);
  static constexpr const char* kListNotAvailableText = "This list is not available in this version.";
  // A new record window of the class owned by the application, outside the
  // registry and the "Windows" list (the caller decides where it goes), or
  // null while no unit registered it.
  static TForm* CreateRegisteredForm(const std::string& aClassName, const TFormOpenArgs& Args);
  // A new dialog of the class owned by aOwner, or null while no unit
  // registered it.  The caller shows it modally (ShowModalAndFree) and,
  // as with the record dialogs, never deletes it: aOwner is its one owner.
  static TForm* CreateDialog(const std::string& aClassName, TComponent* aOwner);
  // ---- report windows (TReportRegistrationForm and the others)
  static void RegisterReportClass(const std::string& aClassName, TReportCreator Creator);
  static void UnregisterReportClass(const std::string& aClassName);
  // Shows the registered report modally and frees it; until one is
  // registered, the information "The report "<aTitle>" is not available in
  // this version.".  False when it was missing.  The window's owner is
  // aOwner, the application when null.
  static bool ShowReport(const std::string& aClassName, const std::string& aTitle,
                         const std::vector<std::string>& aNames, const std::string& aMemberType,
                         TComponent* aOwner = nullptr);
  static bool ReportClassRegistered(const std::string& aClassName);
  // Every registration of every kind, taken and put back as a whole, so a
  // test that starts the program leaves the next one the classes it found.
  struct TRegistry {
    std::map<std::string, TFormCreator> Forms;
    std::map<int, TListCreator> Lists;
    std::map<std::string, TDialogCreator> Dialogs;
    std::map<std::string, TReportCreator> Reports;
  };
  static TRegistry SavedRegistry();
  static void RestoreRegistry(const TRegistry& aRegistry);
  // Takes a registration back (tests).
  static void UnregisterFormClass(const std::string& aClassName);
  static void UnregisterListClass(int aListNo);
  static void UnregisterDialogClass(const std::string& aClassName);
  // True while an OpenForm runs, anywhere in the program.
  static bool OpenFormInProgress();

  // ---- registry of record windows
  void AddWindow(TForm* aForm, bool ShowInList);
  void RemoveWindow(TForm* aForm);
  // True while aForm is a registered window that has not been freed.
  bool WindowIsOpen(const TForm* aForm) const;
  void UpdateWindowsListCaption(TForm* aForm);
  void CascadeWindows();
  void MinimizeWindows();
  void RestoreWindows();
  void CloseAllWindows();
  void CloseMemberForm(int aRecordID);
  void CloseUserForm(int AUserID);
  void CloseInventoryForm(int aRecord_ID);
  void CloseOrderForm(int aRecord_ID);
  void CloseKioskForm();
  void CloseSomeForms(bool CloseAdmin, bool CloseSQL);
  // The open record windows, in registration order.
  std::vector<TForm*> Windows() const;

  void OpenForm(const std::string& aClassName, int aRecordID);
  void OpenAdminForm();
  void RefreshAdminForm();
  void ApplySecurityToAdminForm();
  void RefreshUserList();
  void OpenAdminAwardsForm();
  TForm* FormAdmin() const { return FFormAdmin.Get(); }
  TForm* FormAdminAwards() const { return FFormAdminAwards.Get(); }

  // ---- docked lists
  void DisplayListOnTabSheet(TTabSheet* aTabSheet);
  void DisplayListOnTabSheet(TForm* aMemberForm, TTabSheet* aTabSheet);
  bool ListIsOnActivePage(TTabSheet* aTabSheet) const;
  void CloseAList(TForm* aList);
  void CloseAMemberList(TForm* aList);
  void CloseAllLists();
  void CloseCheckInList();
  void ReloadAList(TTabSheet* aTabSheet);
  void ReloadAMemberList(TTabSheet* aTabSheet);
  void RefreshAList(int aIndex, bool checkAutoRefresh = false);
  void RefreshAllOpenLists();
  // The main or administration window's list of that number, or null.
  TForm* FormsWithList(int aIndex) const;

  // ---- pushing state into open windows
  void SetClubDateOnForms();
  void SetClubYearOnForms();
  // The check-in list remembers its current member across a club-date
  // change.
  void SetCheckInListCurrentPersonID();
  void RefreshCheckInComboBoxes();
  void PostCheckInListChanges();
  void PostAnyUnpostedPersonSessionRecords();
  void PostAnyUnpostedPersonRecords();
  void SaveAllInventoryRecords();
  void RefreshHouseholdListWithID(int aHousehold_ID);
  void RefreshHandbookForms();
  void RefreshInventoryItem();
  void RefreshOrders();
  void RefreshRegistrationForm();
  void RefreshAttendanceRelatedData();
  void RefreshMemberAttendanceData();
  void RefreshMemberHandbookData();
  void RefreshMemberHandbookDataForPersonID(int aPerson_ID);
  void RefreshMembersOf(int aHouseholdID);
  void RefreshMemberData();
  void RefreshMemberPhotos();
  void RefreshMemberRoleData();
  void RefreshMemberVisitorData();
  void SetCustomFieldDisplayNamesOnForms();
  void SetFocusOnOrderLineItem(int anOrder_ID, const std::string& anItem_Number);

  // ---- record dialogs (true when answered OK)
  bool ShowAwardDialog(int aRecord_ID, int aPerson_ID);
  bool ShowContactDialog(int aRecord_ID, int aPerson_ID);
  bool ShowDonationDialog(int aRecord_ID, int aPerson_ID);
  bool ShowEventDialog(int aRecord_ID, int aPerson_ID);
  bool ShowFeeDialog(int aRecord_ID, int aHousehold_ID, int aPerson_ID);
  bool ShowServiceDialog(int aRecord_ID, int aPerson_ID);
  bool ShowTrainingDialog(int aRecord_ID, int aPerson_ID);

 private:
  template <class T>
  std::vector<T*> OpenWindowsOf() const;
  IManagedList* List(int aIndex) const;
  template <class T>
  T* ListAs(int aIndex) const {
    return dynamic_cast<T*>(List(aIndex));
  }
  bool ShowRecordDialog(const std::string& aClassName, const std::function<void(TForm*)>& Setup);
  void CloseListForm(TForm* aList);
  TForm* ShellForm() const;

  std::vector<std::unique_ptr<TComponentRef<TForm>>> FWindowForms;
  std::array<TComponentRef<TForm>, kListCount> FFormsWithList;
  TComponentRef<TForm> FFormAdmin;
  TComponentRef<TForm> FFormAdminAwards;
};

// Shows a dialog of CreateDialog modally and hands it, when it is still
// there afterwards, to the application's release; the dialog's answer.
TModalResult ShowModalAndFree(TForm* aDialog);
// The registered dialog of the class, made with CreateDialog (owner: the
// application) and shown through ShowModalAndFree; until the class is
// registered, the information aMissingText.  False when it was missing.
bool ShowRegisteredDialogModally(const std::string& aClassName, const std::string& aMissingText);

// The program's one manager (null before the start-up creates it).
TFormManager* FormManager();
void SetFormManager(TFormManager* aManager);

}  // namespace ks
