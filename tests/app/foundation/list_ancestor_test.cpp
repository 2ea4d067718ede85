// The list ancestor over a test list of the sample folder's members, docked
// by the window manager on the clubbers' tab of a stand-in main window.
#include "app/foundation/list_ancestor.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "app/foundation/form_manager.h"
#include "app/foundation/formexportdlg.h"
#include "app/foundation/main_window_shell.h"
#include "app/foundation/session_state.h"
#include "app/foundation/shared_routines_members.h"
#include "engine/access/query.h"
#include "platform/grid/griddriver.h"
#include "platform/report/preview.h"
#include "platform/runtime/sysutils.h"
#include "platform/ui/application.h"
#include "platform/ui/containers.h"
#include "tests/app/foundation/foundation_fixture.h"
#include "tests/app/foundation/list_fixture.h"

namespace ks {
namespace {

// Each case gets a fresh shell and window manager, with TFormTestList registered as list 8. Cases
// take the docked list through Docked(), or make a member's list directly with MakeForm and delete
// it themselves.
class ListAncestorTest : public kstest::foundation::FoundationTest {
 protected:
  void SetUp() override {
    FoundationTest::SetUp();
    // The data modules come first because the test list opens its query on their database while it
    // is being created.
    OpenDataModules();
    SetCurrentUser(100, "admin", "The Administrator", "Administrator", 2);
    Shell = std::make_unique<TShell>();
    Manager = std::make_unique<TFormManager>();
    SetFormManager(Manager.get());
    // The manager calls this factory when list 8 is wanted on a tab, so the registration must
    // precede the first Docked().
    TFormManager::RegisterListClass(8, [](TComponent* Owner, TTabSheet* Tab, int PersonID) -> TForm* {
      return MakeForm<TFormTestList>(Owner, Tab, PersonID);
    });
  }
  void TearDown() override {
    TFormManager::UnregisterListClass(8);
    // GListSql is shared by the whole program and ActionUpdateRules changes it, so the full query
    // is put back for the next case.
    GListSql = "select Person_ID, Household_ID, Last_Name, First_Name from Person order by Person_ID";
    // The manager goes before the shell, and both go before the base class closes the data
    // modules.
    Manager.reset();
    Shell.reset();
    FoundationTest::TearDown();
  }
  // Returns the list already open, or has the manager create one on the clubbers' tab. After a
  // list has closed and the messages have run, the next call therefore gives a new object, and
  // pointers from earlier calls must not be used. The result is null if the manager holds no list
  // 8 or one of another class.
  TFormTestList* Docked() {
    if (!Manager->FormsWithList(8)) Manager->DisplayListOnTabSheet(Shell->Clubbers);
    return dynamic_cast<TFormTestList*>(Manager->FormsWithList(8));
  }
  // Gives names instead of column pointers, so that layouts can be compared even between two
  // different list objects.
  std::vector<std::string> VisibleColumns(TFormTestList* l) {
    std::vector<std::string> out;
    for (TGridColumn* c : l->View()->VisibleColumns()) out.push_back(c->Name());
    return out;
  }
  std::unique_ptr<TShell> Shell;
  std::unique_ptr<TFormManager> Manager;
};

TEST_F(ListAncestorTest, DockedListFillsItsTabAndFollowsItsSize) {
  TPageControl* pc = Shell->Clubbers->PageControl();
  // The page control has to fill the main window, or resizing the window would not reach the tab
  // and the second half would prove nothing.
  pc->SetAlign(TAlign::alClient);
  Shell->Main->SetBounds(0, 0, 1400, 900);
  TFormTestList* l = Docked();
  ASSERT_NE(l, nullptr);
  // Guards the comparisons below: without it they would also hold if the tab had stayed at some
  // small default size.
  EXPECT_GT(Shell->Clubbers->ClientWidth(), 900);
  EXPECT_EQ(l->Width(), Shell->Clubbers->ClientWidth());
  EXPECT_EQ(l->Height(), Shell->Clubbers->ClientHeight());
  Shell->Main->SetBounds(0, 0, 1100, 700);
  EXPECT_EQ(l->Width(), Shell->Clubbers->ClientWidth());
  EXPECT_EQ(l->Height(), Shell->Clubbers->ClientHeight());
}

TEST_F(ListAncestorTest, CreationSetsUpBeforeDockingAndShowsTheList) {
  TFormTestList* l = Docked();
  ASSERT_NE(l, nullptr);
  // The flag starts as true and SetupTheList overwrites it, so false proves both that the setup
  // ran and that the list had no parent then.
  EXPECT_FALSE(l->DockedAtSetup);
  EXPECT_EQ(l->Parent(), Shell->Clubbers);
  EXPECT_TRUE(l->Visible());
  EXPECT_TRUE(Shell->MinuteTimerOn);
  // The shell creates the tab with Tag -1; docking replaces it with the number of the list.
  EXPECT_EQ(Shell->Clubbers->Tag, 8);
  EXPECT_GT(l->View()->RowCount(), 10);
  EXPECT_EQ(l->View()->FocusedRow(), 0);
  EXPECT_EQ(l->Caption(), "Clubbers");
  EXPECT_TRUE(l->ActionOpenMember->Visible());

  // With no tab and a person ID the form is the list of one member. The caption set in
  // SetupTheList gains the prefix "Member ", and the actions that lead to the member or the ledger
  // are hidden.
  auto* member = MakeForm<TFormTestList>(Application, static_cast<TTabSheet*>(nullptr), 105);
  EXPECT_EQ(member->Caption(), "Member Clubbers");
  EXPECT_FALSE(member->ActionOpenMember->Visible());
  EXPECT_FALSE(member->ActionOpenLedger->Visible());
  delete member;
}

TEST_F(ListAncestorTest, ActionUpdateRules) {
  TFormTestList* l = Docked();
  TGridDriver grid(ui());
  struct TCase {
    int Selected;
    bool Open, Delete, OpenMember;
  };
  // The rows probe the limits: Open needs exactly one selected row, so 2 turns it off; Delete
  // accepts all four counts; opening members is still allowed for 10 rows and refused for 11.
  const std::vector<TCase> cases = {
      {1, true, true, true}, {2, false, true, true}, {10, false, true, true}, {11, false, true, false}};
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Selected);
    std::vector<int> rows;
    for (int i = 0; i < c.Selected; ++i) rows.push_back(i);
    // Each pass starts from an empty selection, so that its count is that of its own rows alone.
    l->View()->ClearSelection();
    ASSERT_TRUE(grid.Select(l->View(), rows));
    l->UpdateActions();
    EXPECT_EQ(l->ActionOpen->Enabled(), c.Open);
    EXPECT_EQ(l->ActionDelete->Enabled(), c.Delete);
    EXPECT_EQ(l->ActionOpenMember->Enabled(), c.OpenMember);
    EXPECT_TRUE(l->ActionPrint->Enabled());
    EXPECT_FALSE(l->ActionExpandAll->Enabled()) << "not grouped";
  }
  l->View()->ClearSelection();
  ASSERT_TRUE(grid.Select(l->View(), {0, 1, 2}));
  const std::string footer = grid.Footer(l->View(), "colLast_Name");
  // The footer ends with the number of selected rows in brackets. The last five characters are two
  // spaces and "[3]" for the three rows selected above.
  EXPECT_EQ(footer.substr(footer.size() - 5), "  [3]");
  ASSERT_TRUE(grid.GroupBy(l->View(), "colHousehold_ID", 0));
  l->UpdateActions();
  EXPECT_TRUE(l->ActionExpandAll->Enabled());
  // The two style actions are shown only while the shell reports the native style, and
  // UpdateActions has to notice the change on an open list.
  Shell->Native = false;
  l->UpdateActions();
  EXPECT_FALSE(l->ActionUseAlternateGroupingStyle->Visible());
  EXPECT_FALSE(l->ActionDisplayEvenRowColoring->Visible());

  // A list without rows.
  l->Close();
  // Running the messages lets the closed list go away; otherwise Docked() would return it, still
  // filled by the old query.
  Application->ProcessMessages();
  GListSql = "select Person_ID, Household_ID, Last_Name, First_Name from Person where Person_ID < 0";
  TFormTestList* empty = Docked();
  empty->UpdateActions();
  EXPECT_FALSE(empty->ActionPrint->Enabled());
  EXPECT_FALSE(empty->ActionExport->Enabled());
}

TEST_F(ListAncestorTest, ALockedMembersListRefusesNewAndDelete) {
  // Takes the lowest Person_ID. The lambda ends the query's life before the row is updated below.
  const int person = [] {
    ksdb::TKSDBQuery q(nullptr);
    q.SetDatabaseName(RavirDatabaseName);
    q.SetSQL("select Person_ID from Person order by Person_ID");
    q.Open();
    return q.FieldByName("Person_ID")->AsInteger();
  }();
  // In a Secondary copy a member that is not checked out to it is locked.
  SetIsPrimaryDatabase(false);
  Exec("update Person set IsCheckedOut = false where Person_ID = " + IntToStr(person));
  ASSERT_TRUE(PersonIsLocked(person));
  auto* l = MakeForm<TFormTestList>(Application, static_cast<TTabSheet*>(nullptr), person);
  TGridDriver grid(ui());
  // One selected row would normally enable Delete as well as Open, so a disabled Delete can come
  // only from the lock.
  ASSERT_TRUE(grid.Select(l->View(), {0}));
  l->UpdateActions();
  EXPECT_FALSE(l->ActionNew->Enabled());
  EXPECT_FALSE(l->ActionDelete->Enabled());
  EXPECT_TRUE(l->ActionOpen->Enabled());
  delete l;
}

TEST_F(ListAncestorTest, SavedResetAndDefaultLayouts) {
  TFormTestList* l = Docked();
  const std::string file = l->GridLayoutFileName();
  // A layout file left in place would shape the list later; removing a file that does not exist is
  // no error.
  std::filesystem::remove(file);
  const std::vector<std::string> designed = VisibleColumns(l);
  TGridDriver grid(ui());
  ASSERT_TRUE(grid.MoveColumn(l->View(), "colFirst_Name", "colPerson_ID"));
  l->View()->FindColumn("colHousehold_ID")->SetVisible(false);
  const std::vector<std::string> saved = VisibleColumns(l);
  l->ActionSaveGridLayout->Execute();
  ASSERT_TRUE(std::filesystem::exists(file));
  // The view is changed again after saving, so that the reset has something to undo: it must
  // return to the saved layout, not to the designed one.
  l->View()->FindColumn("colLast_Name")->SetVisible(false);
  ASSERT_TRUE(grid.MoveColumn(l->View(), "colPerson_ID", "colFirst_Name"));
  l->ActionResetLayout->Execute();
  EXPECT_EQ(VisibleColumns(l), saved);

  l->ActionRestoreDefaultLayout->Execute();
  // Restoring the default deletes the file and replaces the list. The old form goes while the
  // messages run, so from here on l serves only for comparing addresses.
  Application->ProcessMessages();
  EXPECT_FALSE(std::filesystem::exists(file));
  TFormTestList* fresh = Docked();
  ASSERT_NE(fresh, l);
  EXPECT_EQ(VisibleColumns(fresh), designed);
  EXPECT_EQ(fresh->Parent(), Shell->Clubbers);
  // Without a file the reset recreates the list too.
  fresh->View()->FindColumn("colLast_Name")->SetVisible(false);
  fresh->ActionResetLayout->Execute();
  Application->ProcessMessages();
  // The reset has replaced the list once more, so the new one is fetched instead of using fresh.
  EXPECT_EQ(VisibleColumns(Docked()), designed);
}

TEST_F(ListAncestorTest, PrintAutoRefreshEnterAndTheFilterFolder) {
  SetFilterPath(Dir().File("Filters"));
  Shell->Main->Show();
  TFormTestList* l = Docked();
  EXPECT_EQ(l->View()->FilterPath, Dir().File("Filters"));
  std::string caption, title;
  // The script is registered before the print action because the preview is modal and Execute
  // returns only after it closes. Caption and title are copied out, as the preview cannot be asked
  // afterwards; title stays empty if page one has no such text.
  ui().ExpectModal<TFormReportPreview>([&](TFormReportPreview& p, TUiDriver& drv) {
    caption = p.Caption();
    for (const TPageItem& i : p.Model().Pages.at(0).Items)
      if (i.Kind == TPageItemKind::Text && i.Text == "Clubbers") title = i.Text;
    drv.Click(p.btnClose);
  });
  l->ActionPrint->Execute();
  EXPECT_EQ(caption, "Clubbers - Grid View");
  EXPECT_EQ(title, "Clubbers");

  // "Export..." proposes the caption as file name and writes the list's own
  // view.
  const std::string reports = Dir().File("Reports");
  std::filesystem::create_directories(reports);
  SetReportPath(reports);
  std::string proposed;
  ui().ExpectModal<TFormExportDlg>([&](TFormExportDlg& d, TUiDriver& drv) {
    proposed = d.cxTextEditFileName->Text();
    // Index 2 is the choice that makes the export write "Clubbers.txt", which is read back below.
    d.cxComboBoxFileType->SetItemIndex(2);
    // The box is announced before the click that raises it, and Cancel then closes the dialog,
    // which stays open after an export.
    drv.Expect(Box::Information("The export procedure has completed."));
    drv.Click(d.cxButtonRun);
    drv.Click(d.cxButtonCancel);
  });
  l->ActionExport->Execute();
  ui().Pump();
  EXPECT_EQ(proposed, "Clubbers");
  std::ifstream in(std::filesystem::path(reports) / "Clubbers.txt", std::ios::binary);
  // The extra parentheses around the first iterator keep this from being parsed as a function
  // declaration.
  const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  EXPECT_NE(bytes.find("\"Last_Name\""), std::string::npos) << bytes.substr(0, 80);
  SetReportPath("");

  EXPECT_TRUE(l->AutoRefresh());
  ASSERT_TRUE(ui().Click(l->dxBarButtonAutoRefresh));
  EXPECT_FALSE(l->AutoRefresh());
  // Turning the refresh off shows no box, turning it on shows this tip, so the box is expected
  // only before the second click.
  ui().Expect(Box::Information(
                  "Tip: When this Auto-refresh feature is turned on, you may notice a delay when saving Member records."))
      .Answer(mrOk);
  ASSERT_TRUE(ui().Click(l->dxBarButtonAutoRefresh));
  EXPECT_TRUE(l->AutoRefresh());

  TGridDriver grid(ui());
  ASSERT_TRUE(grid.FocusRow(l->View(), 2));
  ASSERT_TRUE(grid.Key(l->View(), VK_RETURN));
  // Comparing the whole record shows that Enter opened exactly once and that nothing had refreshed
  // the list before.
  EXPECT_EQ(l->Calls, std::vector<std::string>({"Open"}));

  // The manager's refresh reaches the visible list.
  Manager->RefreshAList(8);
  EXPECT_EQ(l->Calls.back(), "RefreshTheList");
}

}  // namespace
}  // namespace ks
