// The check-in list's tests: the business routines over a copy of the
// starting DATA folder with its sample activity (club year 2026-2027, club
// date 11 November 2026, the demonstration Administrator), a stand-in main
// window with the Check-in and Administration tabs and the club-date
// selector, on whose Check-in tab the window manager docks list 11.
#pragma once

#include <memory>
#include <string>

#include "app/foundation/form_manager.h"
#include "app/foundation/main_window_shell.h"
#include "app/foundation/session_state.h"
#include "app/programme/checkin_list.h"
#include "app/programme/programme_registration.h"
#include "platform/grid/griddriver.h"
#include "platform/ui/containers.h"
#include "platform/ui/editors.h"
#include "tests/app/main/business_fixture.h"

namespace kstest::foundation {

// The main window as the check-in list sees it.
class TCheckInShell : public ks::IMainWindowShell {
 public:
  TCheckInShell() {
    Main = new ks::TForm(ks::Application);
    Main->SetName("FormMain");
    DateCombo = new ks::TComboBox(Main);
    DateCombo->SetName("cxComboBoxCurrentClubDate");
    DateCombo->SetParent(Main);
    DateCombo->Items.Add("11/11/2026");
    DateCombo->SetItemIndex(0);
    auto* pc = new ks::TPageControl(Main);
    pc->SetName("cxPageControlMain");
    pc->SetParent(Main);
    Home = Tab(pc, "TabSheetHome", "Home");
    CheckIn = Tab(pc, "TabSheetCheckIn", "Check-in");
    Admin = Tab(pc, "TabSheetAdministration", "Admin");
    pc->SetActivePage(CheckIn);
    Pages = pc;
    pc->SetAlign(ks::TAlign::alClient);
    Main->SetBounds(0, 0, 1200, 760);
    Main->Show();
    ks::RegisterMainWindowShell(this);
  }
  ~TCheckInShell() override { ks::RegisterMainWindowShell(nullptr); }
  ks::TForm* ShellForm() override { return Main; }
  ks::TStrings& WindowsList() override { return Items; }
  void SetdxBarListWindowsCaption() override {}
  void SwitchMinuteTimerOn() override {}
  bool UsesNativeStyle() override { return true; }
  ks::TForm* LastActiveForm() override { return nullptr; }
  void SetLastActiveForm(ks::TForm*) override {}

  ks::TForm* Main;
  ks::TComboBox* DateCombo;
  ks::TPageControl* Pages;
  ks::TTabSheet *Home, *CheckIn, *Admin;
  ks::TStringList Items;

 private:
  ks::TTabSheet* Tab(ks::TPageControl* aPages, const char* aName, const char* aCaption) {
    auto* t = new ks::TTabSheet(Main);
    t->SetName(aName);
    t->SetCaption(aCaption);
    t->SetPageControl(aPages);
    t->Tag = -1;
    return t;
  }
};

inline constexpr const char* kDateReminder =
    "Reminder: Check the Current Club Date to be sure you are editing the correct set of records. (Just in case you "
    "are working with last week's data)";

class CheckInTest : public BusinessTest {
 protected:
  std::string SourceDataFolder() override { return StartingDataFolder(); }
  void SetUp() override {
    BusinessTest::SetUp();
    ks::SetIsPrimaryDatabase(true);
    Exec("update \"Option\" set AutoCheckAttend = False");
    FManager = std::make_unique<ks::TFormManager>();
    ks::SetFormManager(FManager.get());
    FShell = std::make_unique<TCheckInShell>();
    ks::RegisterProgrammeWindows();
  }
  void TearDown() override {
    if (ks::TForm* list = FManager->FormsWithList(11)) delete list;
    FShell.reset();
    ks::SetFormManager(nullptr);
    FManager.reset();
    BusinessTest::TearDown();
  }
  ks::TFormManager& Manager() { return *FManager; }
  TCheckInShell& Shell() { return *FShell; }

  // List 11 docked on the Check-in tab (null when it closed itself).
  ks::TFormCheckInList* Dock() {
    Manager().DisplayListOnTabSheet(Shell().CheckIn);
    ks::Application->ProcessMessages();
    return dynamic_cast<ks::TFormCheckInList*>(Manager().FormsWithList(11));
  }
  // The rows of the date as the count query sees them.
  int SessionCount(ks::TDateTime aDate, const std::string& aWhere) {
    return Count("Person_Session where Session_Date = '" + IsoDate(aDate) + "'" + aWhere);
  }
  // The grid row of the member (-1 when not shown).
  static int RowOf(ks::TFormCheckInList* w, int32_t aPerson) {
    ks::TGridBandedTableView* tv = w->cxGridBandedTV;
    ks::TGridColumn* id = tv->ColumnByFieldName("Person_ID");
    for (int r = 0; r < tv->RowCount(); ++r)
      if (tv->Row(r).kind == ks::TGridRow::Data && tv->DataController().Value(tv->Row(r).record, id).AsInteger() == aPerson)
        return r;
    return -1;
  }
  static int DataRows(ks::TFormCheckInList* w) {
    ks::TGridBandedTableView* tv = w->cxGridBandedTV;
    int n = 0;
    for (int r = 0; r < tv->RowCount(); ++r) n += tv->Row(r).kind == ks::TGridRow::Data;
    return n;
  }
  // One stored column of the member's row of the date.
  std::string SessionValue(int32_t aPerson, ks::TDateTime aDate, const std::string& aColumns) {
    return Rows("select " + aColumns + " from Person_Session where Person_ID = " + std::to_string(aPerson) +
                " and Session_Date = '" + IsoDate(aDate) + "'");
  }
  // The club date moved as the main window's header does.
  void MoveClubDate(ks::TDateTime aDate) {
    SetClubDate(aDate);
    Manager().SetClubDateOnForms();
  }

 private:
  std::unique_ptr<ks::TFormManager> FManager;
  std::unique_ptr<TCheckInShell> FShell;
};

}  // namespace kstest::foundation
