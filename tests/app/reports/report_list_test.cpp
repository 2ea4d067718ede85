// The report list on the Reports tab (list 16).
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>

#include "app/foundation/main_window_shell.h"
#include "app/reports/report_list.h"
#include "app/reports/reports_registration.h"
#include "platform/grid/griddriver.h"
#include "platform/ui/containers.h"
#include "tests/app/foundation/foundation_fixture.h"
#include "tests/app/foundation/shell_stand_in.h"
#include "tests/app/reports/report_fixture.h"

namespace kstest::foundation {
namespace {

// The main window's tab sheets as far as the list needs them.
class TReportsShell : public TShellStandIn {
 public:
  // Main owns the page control and both sheets, so they go when it goes. Two sheets are needed so
  // that a test can leave the Reports tab and come back to it.
  TReportsShell() {
    Main->SetName("FormMain");
    Pages = new TPageControl(Main);
    Pages->SetName("cxPageControlMain");
    Pages->SetParent(Main);
    for (const char* name : {"TabSheetHome", "TabSheetReports"}) {
      auto* tab = new TTabSheet(Main);
      tab->SetName(name);
      tab->SetCaption(name);
      tab->SetPageControl(Pages);
      tab->Tag = -1;
      Tabs[name] = tab;
    }
    Main->Show();
  }
  TPageControl* Pages;
  std::map<std::string, TTabSheet*> Tabs;
};

class ReportListTest : public BusinessTest {
 protected:
  // The shell comes first because the lists dock on its sheets, and the manager is made current
  // before the windows are registered. TReportPointList is then taken out, which leaves that name
  // free for RegisterStandIn.
  void SetUp() override {
    BusinessTest::SetUp();
    Shell = std::make_unique<TReportsShell>();
    Manager = std::make_unique<TFormManager>();
    SetFormManager(Manager.get());
    RegisterReportWindows();
    TFormManager::UnregisterReportClass("TReportPointList");
  }
  // Reverse order of SetUp. The lists are closed and the messages pumped while the manager and the
  // sheets they are docked on still exist; only then is the global manager pointer cleared and its
  // object destroyed.
  void TearDown() override {
    Manager->CloseAllLists();
    ui().Pump();
    SetFormManager(nullptr);
    Manager.reset();
    Shell.reset();
    BusinessTest::TearDown();
  }
  // The Reports tab shown, its list docked.
  TFormReportList* Show() {
    // Going through the Home tab makes the second call a real page change even when Reports was
    // already active.
    Shell->Pages->SetActivePage(Shell->Tabs.at("TabSheetHome"));
    Shell->Pages->SetActivePage(Shell->Tabs.at("TabSheetReports"));
    Manager->DisplayListOnTabSheet(Shell->Tabs.at("TabSheetReports"));
    // Gives null when no list 16 is open or it is of another class, hence the ASSERT_NE after the
    // calls.
    return dynamic_cast<TFormReportList*>(Manager->FormsWithList(16));
  }
  // The titles of the cards, in the order shown.
  std::vector<std::string> Titles(TFormReportList* l) {
    // Walks the list's own query, so the cursor is left at the end and the focused card may have
    // moved. Call it before focusing a card, as FocusCard does.
    std::vector<std::string> titles;
    for (l->qryReport->First(); !l->qryReport->Eof(); l->qryReport->Next())
      titles.push_back(l->qryReport->FieldByName("Title")->AsString());
    return titles;
  }
  // Focuses the card of that title.
  void FocusCard(TFormReportList* l, const std::string& aTitle) {
    const std::vector<std::string> titles = Titles(l);
    const auto it = std::find(titles.begin(), titles.end(), aTitle);
    // A fatal assertion leaves only this helper; the calling test runs on with the focus
    // unchanged.
    ASSERT_NE(it, titles.end()) << aTitle;
    TGridDriver grid(ui());
    // The position among the titles serves as the row number, which holds as long as the view
    // shows the cards in the query's order.
    grid.FocusRow(l->cxGridCardView, static_cast<int>(it - titles.begin()));
  }
  // A stand-in report window under TReportPointList; counts its showings.
  void RegisterStandIn() {
    // The factory keeps a pointer to this fixture for its counter, so it may run only while the
    // fixture lives. The next SetUp unregisters the name again.
    TFormManager::RegisterReportClass("TReportPointList", [this](TComponent* Owner, const std::vector<std::string>&,
                                                                 const std::string&) -> TForm* {
      ++Opened;
      auto* f = new TForm(Owner);
      f->SetName("StandInReport");
      return f;
    });
  }

  std::unique_ptr<TReportsShell> Shell;
  std::unique_ptr<TFormManager> Manager;
  int Opened = 0;
};

TEST_F(ReportListTest, TheReportsTabDocksTheCatalogueInTitleOrder) {
  TFormReportList* l = Show();
  ASSERT_NE(l, nullptr);
  EXPECT_EQ(l->Parent(), Shell->Tabs.at("TabSheetReports"));
  EXPECT_EQ(l->View(), l->cxGridCardView);
  EXPECT_EQ(l->cxGridCardView->RowCount(), 25);
  // The sorted copy uses plain byte order, so the titles must be in that order too, capitals
  // before small letters.
  std::vector<std::string> titles = Titles(l), sorted = titles;
  std::sort(sorted.begin(), sorted.end());
  EXPECT_EQ(titles, sorted);
  // Every shipped row names one of the report windows.
  for (l->qryReport->First(); !l->qryReport->Eof(); l->qryReport->Next()) {
    const std::string unit = l->qryReport->FieldByName("UnitName")->AsString();
    EXPECT_NE(std::find(ReportWindowClassNames().begin(), ReportWindowClassNames().end(), unit),
              ReportWindowClassNames().end())
        << unit;
  }
  // The longest description is kept whole.
  const std::string profile = Value("select Description from Report where ReportID = 195");
  EXPECT_GT(profile.size(), 300u);
  // The expected ending is exactly 37 characters long, so a description cut short anywhere fails
  // here even if it passes the length check.
  EXPECT_EQ(profile.substr(profile.size() - 37), "bber transfers to a different church.");
  EXPECT_FALSE(l->lblHeader->Visible());
}

TEST_F(ReportListTest, DescriptionsHideAndTheCaptionFollowsASavedLayout) {
  TFormReportList* l = Show();
  ASSERT_NE(l, nullptr);
  // The caption names what the next click will do, not the present state: while descriptions show
  // it reads Hide.
  EXPECT_EQ(l->dxBarButtonShowDescriptions->Caption(), "Hide Descriptions");
  ui().Click(l->dxBarButtonShowDescriptions);
  EXPECT_FALSE(l->colDescription->Visible());
  EXPECT_EQ(l->dxBarButtonShowDescriptions->Caption(), "Show Descriptions");
  // The dump is searched for the text of one description, which proves that the cards lose it and
  // not just that the column's flag changed.
  EXPECT_EQ(l->cxGridCardView->Dump().find("A listing of Members that have earned awards"), std::string::npos);
  l->ActionSaveGridLayout->Execute();
  // The list made again from the saved layout.
  Manager->CloseAllLists();
  ui().Pump();
  l = Show();
  ASSERT_NE(l, nullptr);
  EXPECT_FALSE(l->colDescription->Visible());
  EXPECT_EQ(l->dxBarButtonShowDescriptions->Caption(), "Show Descriptions");
  // The layout file outlives the form and would hide the descriptions for the next test that opens
  // this list.
  std::filesystem::remove(l->GridLayoutFileName());
}

TEST_F(ReportListTest, EnterADoubleClickAndOpenRunTheReportOnce) {
  RegisterStandIn();
  TFormReportList* l = Show();
  ASSERT_NE(l, nullptr);
  TGridDriver grid(ui());
  for (const char* way : {"Enter", "double-click", "Open"}) {
    SCOPED_TRACE(way);
    // Reset for each way, so a total of 1 means that this way alone opened the report, and not
    // twice.
    Opened = 0;
    FocusCard(l, "Point List");
    // Registered before the key or click, because the report runs modally inside it. Setting the
    // modal result ends that loop.
    ui().ExpectModal<TForm>([](TForm& f, TUiDriver&) {
      EXPECT_EQ(f.Name(), "StandInReport");
      f.SetModalResult(mrCancel);
    });
    if (std::string(way) == "Enter") grid.Key(l->cxGridCardView, VK_RETURN);
    else if (std::string(way) == "double-click") grid.DoubleClick(l->cxGridCardView, l->cxGridCardView->FocusedRow());
    else ui().Click(l->dxBarButtonOpen);
    ui().Pump();
    EXPECT_EQ(Opened, 1);
  }
}

TEST_F(ReportListTest, TheUnitNameDecidesWhatOpens) {
  RegisterStandIn();
  // A report of the catalogue whose window this copy lacks.
  TFormManager::UnregisterReportClass("TReportMemberListWithPhotos");
  const struct {
    const char* unit;
    const char* box;  // empty: the stand-in opens
    bool logged;
  } cases[] = {
      {"  TReportPointList  ", "", false},
      {"treportpointlist", "FormReportList.ActionOpenExecute was unable to find the ClassName: treportpointlist", true},
      {"TReportMemberListWithPhotos", "The report \"Point List\" is not available in this version.", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.unit);
    Exec(std::string("update Report set UnitName = '") + c.unit + "' where ReportID = 105");
    TFormReportList* l = Show();
    ASSERT_NE(l, nullptr);
    l->ActionRefresh->Execute();
    FocusCard(l, "Point List");
    Opened = 0;
    const size_t logged = ErrorLogDescriptions().size();
    if (*c.box == 0) {
      ui().ExpectModal<TForm>([](TForm& f, TUiDriver&) { f.SetModalResult(mrCancel); });
    } else if (c.logged) {
      ui().Expect(Box::Error(c.box));
    } else {
      ui().Expect(Box::Information(c.box));
    }
    ui().Click(l->dxBarButtonOpen);
    ui().Pump();
    EXPECT_EQ(Opened, *c.box == 0 ? 1 : 0);
    const std::vector<std::string> log = ErrorLogDescriptions();
    ASSERT_EQ(log.size(), logged + (c.logged ? 1 : 0));
    if (c.logged) EXPECT_EQ(log.back(), c.box);
  }
  RegisterReportWindows();
}

TEST_F(ReportListTest, AnEmptyCatalogueShowsNoCardsAndOpenIsDisabled) {
  // The rows go before the list is first shown, so its query opens empty and Open has no card to
  // act on.
  Exec("delete from Report");
  TFormReportList* l = Show();
  ASSERT_NE(l, nullptr);
  ui().Pump();
  EXPECT_EQ(l->cxGridCardView->RowCount(), 0);
  EXPECT_FALSE(l->ActionOpen->Enabled());
}

TEST_F(ReportListTest, AQueryClosedFromOutsideIsReopenedAtTheNextShowing) {
  TFormReportList* l = Show();
  ASSERT_NE(l, nullptr);
  EXPECT_FALSE(l->NeedsRefreshing());
  // An inactive query is what makes the list report that it needs refreshing; leaving and
  // re-entering the tab then reopens it.
  l->qryReport->Close();
  EXPECT_TRUE(l->NeedsRefreshing());
  Shell->Pages->SetActivePage(Shell->Tabs.at("TabSheetHome"));
  // The same form must come back: the list is refreshed in place, not made again.
  EXPECT_EQ(Show(), l);
  EXPECT_TRUE(l->qryReport->Active());
  EXPECT_FALSE(l->NeedsRefreshing());
  EXPECT_EQ(l->cxGridCardView->RowCount(), 25);
}

}  // namespace
}  // namespace kstest::foundation
