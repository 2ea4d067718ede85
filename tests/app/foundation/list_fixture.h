// A test list of the sample folder's members and a stand-in main window
// with the clubbers' tab, on which the window manager docks it (the list
// ancestor's tests and its picture under Qt).
#pragma once

#include <string>
#include <vector>

#include "app/foundation/dm0.h"
#include "app/foundation/list_ancestor.h"
#include "app/foundation/main_window_shell.h"
#include "engine/access/query.h"
#include "platform/grid/grid.h"
#include "platform/ui/application.h"
#include "platform/ui/containers.h"

namespace ks {

// The list's query: every member, or none.
inline std::string GListSql = "select Person_ID, Household_ID, Last_Name, First_Name from Person order by Person_ID";

// Supplies what the ancestor leaves to a concrete list: SetupTheList builds query and columns,
// while opening and refreshing are merely noted in Calls for the tests to compare.
class TFormTestList : public TFormListAncestor {
 public:
  using TFormListAncestor::TFormListAncestor;
  std::string ClassName() const override { return "TFormTestList"; }
  // Differs from ClassName on purpose: the form goes by the ancestor's resource, while its class
  // keeps a name of its own.
  std::string ResourceName() const override { return "TFormListAncestor"; }
  std::vector<std::string> Calls;
  bool DockedAtSetup = true;
  TGridColumn* colLast = nullptr;

 protected:
  // GListSql is read here once, so a change to it affects only lists created later. It must select
  // the four fields named below. Column names are "col" plus the field, as in "colLast_Name", and
  // the tests look them up by these names.
  void SetupTheList() override {
    DockedAtSetup = Parent() != nullptr;
    SetCaption("Clubbers");
    // Owned by the form, which frees it; the member is just a pointer to it.
    Query = new ksdb::TKSDBQuery(this);
    Query->SetDatabaseName(RavirDatabaseName);
    Query->SetSQL(GListSql);
    Query->Open();
    DataSet = Query;
    dsList->SetDataSet(Query);
    for (const char* f : {"Person_ID", "Household_ID", "Last_Name", "First_Name"}) {
      TGridColumn* c = CurrentTV->CreateColumn();
      c->SetName(std::string("col") + f);
      c->SetFieldName(f);
      c->Caption = f;
    }
    colLast = CurrentTV->FindColumn("colLast_Name");
    CurrentTV->AddSummary(TGridSummaryKind::skCount, colLast, "0 members", false);
    CurrentTV->DataController().Refresh();
  }
  void RefreshTheList() override {
    Calls.push_back("RefreshTheList");
    // Clears the ancestor's flag without reopening the query, so the rows stay as they were.
    FNeedsRefreshing = false;
  }
  void DoOpen() override { Calls.push_back("Open"); }

 private:
  ksdb::TKSDBQuery* Query = nullptr;
};

// Registers itself last in the constructor, when window and tab exist, and withdraws in the
// destructor. The window belongs to Application and is not deleted here. Tests read MinuteTimerOn
// and change Native directly.
class TShell : public IMainWindowShell {
 public:
  TShell() {
    Main = new TForm(Application);
    Main->SetName("FormMain");
    auto* pc = new TPageControl(Main);
    pc->SetName("cxPageControlMain");
    pc->SetParent(Main);
    Clubbers = new TTabSheet(Main);
    Clubbers->SetName("TabSheetClubbers");
    Clubbers->SetCaption("Clubbers");
    Clubbers->SetPageControl(pc);
    Clubbers->Tag = -1;
    pc->SetActivePage(Clubbers);
    RegisterMainWindowShell(this);
  }
  ~TShell() override { RegisterMainWindowShell(nullptr); }
  TForm* ShellForm() override { return Main; }
  TStrings& WindowsList() override { return Items; }
  void SetdxBarListWindowsCaption() override {}
  void SwitchMinuteTimerOn() override { MinuteTimerOn = true; }
  bool UsesNativeStyle() override { return Native; }
  TForm* LastActiveForm() override { return nullptr; }
  void SetLastActiveForm(TForm*) override {}
  TForm* Main;
  TTabSheet* Clubbers;
  TStringList Items;
  bool MinuteTimerOn = false;
  bool Native = true;
};

}  // namespace ks
