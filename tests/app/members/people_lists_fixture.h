// The people lists over the business fixture's copy of the starting folder
// (club year 2026-2027), each docked by the window manager on its tab of a
// stand-in main window, with stand-ins of the dialogs and report windows
// they open.
#pragma once

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "app/foundation/form_manager.h"
#include "app/foundation/main_window_shell.h"
#include "app/foundation/session_state.h"
#include "app/members/members_registration.h"
#include "app/members/people_list_seams.h"
#include "platform/grid/grid.h"
#include "platform/ui/containers.h"
#include "tests/app/foundation/shell_stand_in.h"
#include "tests/app/main/business_fixture.h"

namespace kstest::members {

// A main window with a tab sheet per docked list.
class TListShell : public kstest::foundation::TShellStandIn {
 public:
  // Builds one sheet per name and files it in Tabs under that same name. PeopleListTest::Dock
  // looks sheets up with at(), so a list on a further tab needs its sheet name added here first,
  // or the lookup throws std::out_of_range.
  TListShell() {
    Main->SetName("FormMain");
    Pages = new ks::TPageControl(Main);
    Pages->SetName("cxPageControlMain");
    Pages->SetParent(Main);
    for (const char* name : {"TabSheetClubbers", "TabSheetLeadersLeaders", "TabSheetLeadersService",
                             "TabSheetLeadersTraining", "TabSheetLeadersRoles", "TabSheetContacts",
                             "TabSheetHouseholds"}) {
      auto* tab = new ks::TTabSheet(Main);
      tab->SetName(name);
      tab->SetCaption(name);
      tab->SetPageControl(Pages);
      tab->Tag = -1;
      Tabs[name] = tab;
    }
    Main->Show();
  }
  // Progress calls are kept as text in call order, so a test can compare the whole sequence: a
  // maximum of 12 gives "prepare 12", and the end of the run adds "cleanup". The data set is
  // ignored.
  void LongProcessPrepare(ks::TDataSet*, int aMax) override { Progress.push_back("prepare " + std::to_string(aMax)); }
  void LongProcessCleanup(ks::TDataSet*) override { Progress.push_back("cleanup"); }

  // Plain pointers: the page control and its sheets are created with Main as their owner, so
  // nothing here deletes them.
  ks::TPageControl* Pages;
  std::map<std::string, ks::TTabSheet*> Tabs;
  std::vector<std::string> Progress;
};

// What a stand-in dialog or report window was given.
struct TStandInLog {
  std::vector<std::string> Calls;
};
inline TStandInLog& StandIns() {
  static TStandInLog log;
  return log;
}

class TStandInAssignment : public ks::TForm, public ks::IAssignmentDialog {
 public:
  using ks::TForm::TForm;
  void SetupAssignment(const std::string& aClub, int32_t aPerson) override {
    StandIns().Calls.push_back("setup " + aClub + " " + std::to_string(aPerson));
  }
  void AddPersonID(const std::string& aPerson) override { StandIns().Calls.push_back("add " + aPerson); }
};

// An empty window. What the report was asked for is noted by the factory in RegisterStandInReport,
// before the window exists.
class TStandInReport : public ks::TForm {
 public:
  using ks::TForm::TForm;
};

class PeopleListTest : public kstest::foundation::BusinessTest {
 protected:
  void SetUp() override {
    BusinessTest::SetUp();
    ks::SetIsPrimaryDatabase(true);
    Shell = std::make_unique<TListShell>();
    Manager = std::make_unique<ks::TFormManager>();
    ks::SetFormManager(Manager.get());
    ks::RegisterPeopleLists();
    StandIns().Calls.clear();
  }
  void TearDown() override {
    for (int n : {2, 5, 6, 7, 8, 9, 10}) ks::TFormManager::UnregisterListClass(n);
    for (const char* d : {ks::HandbookAssignmentDialogClass, ks::UniformAssignmentDialogClass})
      ks::TFormManager::UnregisterDialogClass(d);
    for (const char* r : {ks::MemberProfileReportClass, "TReportRegistrationForm"})
      ks::TFormManager::UnregisterReportClass(r);
    // The lists are closed while the manager and the tabs they sit on still exist, and the message
    // pump then runs what closing has queued. The global pointer is cleared before the manager is
    // destroyed, so nothing can reach it half gone.
    Manager->CloseAllLists();
    ks::Application->ProcessMessages();
    ks::SetFormManager(nullptr);
    Manager.reset();
    Shell.reset();
    BusinessTest::TearDown();
  }

  // Opens the list on the first call and returns the same window on later ones. The manager picks
  // the list from the tab, so aListNo must be the number belonging to aTab; if no such list is
  // open afterwards, or its window is not a T, the result is null.
  template <class T>
  T* Dock(int aListNo, const std::string& aTab) {
    ks::TTabSheet* tab = Shell->Tabs.at(aTab);
    Shell->Pages->SetActivePage(tab);
    if (!Manager->FormsWithList(aListNo)) Manager->DisplayListOnTabSheet(tab);
    return dynamic_cast<T*>(Manager->FormsWithList(aListNo));
  }

  template <class T>
  static void RegisterStandIn(const std::string& aClass) {
    ks::TFormManager::RegisterDialogClass(aClass, [](ks::TComponent* Owner) -> ks::TForm* {
      auto* f = new T(Owner);
      f->OnClose = [](ks::TPersistent*, ks::TCloseAction& a) { a = ks::TCloseAction::caFree; };
      return f;
    });
  }

  // A report window that notes the names and member type it was given.
  static void RegisterStandInReport(const std::string& aClass) {
    ks::TFormManager::RegisterReportClass(
        aClass, [](ks::TComponent* Owner, const std::vector<std::string>& aNames, const std::string& aType) {
          // Names {"Ann", "Bob"} with type "Clubber" are logged as "report Clubber: [Ann] [Bob]";
          // the brackets keep names that contain spaces apart.
          std::string line = "report " + aType + ":";
          for (const std::string& n : aNames) line += " [" + n + "]";
          StandIns().Calls.push_back(line);
          auto* f = new TStandInReport(Owner);
          f->OnClose = [](ks::TPersistent*, ks::TCloseAction& a) { a = ks::TCloseAction::caFree; };
          return static_cast<ks::TForm*>(f);
        });
  }

  // The values of a column in the view's rows, in row order.
  static std::vector<std::string> Column(ks::TGridView* aView, const std::string& aField) {
    std::vector<std::string> out;
    const ks::TGridColumn* c = aView->ColumnByFieldName(aField);
    // A row number is a position in the view and a record number one in the data, so the record is
    // taken from the row. Rows of another kind than Data hold no record to read and are passed
    // over.
    for (int r = 0; r < aView->RowCount(); ++r)
      if (aView->Row(r).kind == ks::TGridRow::Data) out.push_back(aView->DataController().DisplayText(aView->Row(r).record, c));
    return out;
  }
  // Selects the rows whose Person_ID is given, in that order.
  static void SelectPersons(ks::TGridView* aView, const std::vector<int32_t>& aIDs) {
    aView->ClearSelection();
    const ks::TGridColumn* c = aView->ColumnByFieldName("Person_ID");
    // The outer loop runs over the IDs, which makes the selection follow their order and not the
    // view's: {7, 3} selects 7 first and leaves the focus on 3. An ID with no row is skipped
    // silently.
    for (int32_t id : aIDs)
      for (int r = 0; r < aView->RowCount(); ++r)
        if (aView->Row(r).kind == ks::TGridRow::Data &&
            aView->DataController().Value(aView->Row(r).record, c).AsInteger() == id) {
          aView->SetFocusedRow(r);
          aView->SelectRow(r, true);
        }
  }

  std::unique_ptr<TListShell> Shell;
  std::unique_ptr<ks::TFormManager> Manager;
};

}  // namespace kstest::members
