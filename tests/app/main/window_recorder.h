// The window manager over stand-in windows that note what is asked of
// them: docked lists by number ("L8" for each refresh of list 8) and record
// windows of a member ("close 1203", "refresh 1203").
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "app/foundation/form_manager.h"
#include "app/foundation/form_manager_windows.h"
#include "platform/ui/application.h"
#include "platform/ui/containers.h"
#include "platform/ui/forms.h"
#include "tests/app/main/member_window_stand_in.h"

namespace kstest::foundation {

// The recorder installs a form manager of its own and lets tests compare, in order, what that
// manager asks of its windows. The manager creates the docked lists through registered factories,
// while OpenMember adds record windows; both kinds write short lines into the recorder's one Log.
// They hold a bare pointer to it, so no window may outlive the recorder. The manager and the
// registrations are global, so a test needs the recorder in place before the code it watches runs,
// and just one at a time.
class TRecordingList : public ks::TForm, public ks::IManagedList {
 public:
  TRecordingList(ks::TComponent* Owner, int No, std::vector<std::string>* Log) : TForm(Owner), FNo(No), FLog(Log) {}
  ks::TForm* ListForm() override { return this; }
  void TryToRefreshTheList(bool) override { FLog->push_back("L" + std::to_string(FNo)); }
  // This and AutoRefresh answer true, so a refresh is not passed over because the list calls
  // itself up to date or manual.
  bool NeedsRefreshing() const override { return true; }
  bool AutoRefresh() const override { return true; }

 private:
  int FNo;
  std::vector<std::string>* FLog;
};

// Stands for one member's open window. "close" is noted when the manager asks it to drop its
// changes and "closed" when the form really closes, so a log can tell the request from the event.
class TRecordingMemberWindow : public TMemberWindowStandIn {
 public:
  TRecordingMemberWindow(ks::TComponent* Owner, int Person, int Household, std::vector<std::string>* Log)
      : TMemberWindowStandIn(Owner), FPerson(Person), FHousehold(Household), FLog(Log) {
    Tag = Person;
    OnClose = [this](ks::TPersistent*, ks::TCloseAction&) { Note("closed"); };
  }
  void CancelAllChanges() override { Note("close"); }
  int PersonID() const override { return FPerson; }
  int HouseholdID() const override { return FHousehold; }
  void RefreshMemberData() override { Note("refresh"); }

 private:
  void Note(const std::string& aWhat) { FLog->push_back(aWhat + " " + std::to_string(FPerson)); }
  int FPerson, FHousehold;
  std::vector<std::string>* FLog;
};

// Installs a window manager with recording lists of the given numbers
// docked on a host form; takes it all down again.
class TWindowRecorder {
 public:
  // Factories must be registered before the tabs are displayed, because that is when the manager
  // looks for them.
  explicit TWindowRecorder(const std::vector<int>& aLists) : FLists(aLists) {
    FManager = std::make_unique<ks::TFormManager>();
    ks::SetFormManager(FManager.get());
    FHost = new ks::TForm(ks::Application);
    for (int no : FLists) {
      // The factory captures this and is kept in a static registry, so the destructor must take it
      // out again; a later call would write to a Log that is gone.
      ks::TFormManager::RegisterListClass(no, [this, no](ks::TComponent* Owner, ks::TTabSheet* Tab, int) -> ks::TForm* {
        auto* list = new TRecordingList(Owner, no, &Log);
        list->SetParent(Tab);
        return list;
      });
    }
    for (const char* name : {"TabSheetAwards", "TabSheetEvents", "TabSheetContacts", "TabSheetLedgerFees",
                             "TabSheetDonationsDonations", "TabSheetLeadersService", "TabSheetLeadersTraining",
                             "TabSheetLeadersRoles", "TabSheetClubbers", "TabSheetLeadersLeaders", "TabSheetHouseholds",
                             "TabSheetCheckIn", "TabSheetPaymentsReceived", "TabSheetPaymentsApplied",
                             "TabSheetPaymentsUnapplied", "TabSheetAdoptedClubs", "TabSheetReports",
                             "TabSheetInventoryItems", "TabSheetOrders"}) {
      auto* tab = new ks::TTabSheet(FHost);
      tab->SetName(name);
      tab->Tag = -1;
      // The manager picks the list for a tab by the tab's name, so the names above must match its
      // own exactly.
      FManager->DisplayListOnTabSheet(tab);
    }
    // Docking may already refresh the lists. Emptying the log lets a test start from nothing.
    Log.clear();
  }
  ~TWindowRecorder() {
    // Messages still waiting are delivered while the windows and the manager they may concern
    // exist.
    ks::Application->ProcessMessages();
    for (ks::TForm* f : FManager->Windows()) delete f;
    for (int no : FLists) ks::TFormManager::UnregisterListClass(no);
    delete FHost;
    // The global pointer is cleared here because FManager is freed right after this body, when the
    // members are destroyed.
    ks::SetFormManager(nullptr);
  }
  // An open member window of the member.
  void OpenMember(int aPerson, int aHousehold) {
    FManager->AddWindow(new TRecordingMemberWindow(ks::Application, aPerson, aHousehold, &Log), true);
  }
  ks::TFormManager& Manager() { return *FManager; }
  std::vector<std::string> Log;

 private:
  std::vector<int> FLists;
  std::unique_ptr<ks::TFormManager> FManager;
  ks::TForm* FHost = nullptr;
};

}  // namespace kstest::foundation
