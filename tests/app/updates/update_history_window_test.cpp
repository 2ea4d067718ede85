// The update history window over the folder's rows 321 to 348: the grid,
// Refresh, who may turn on Edit Mode, editing and posting, closing with a
// pending change, two windows at once, an empty table and the preview.
#include "app/updates/update_history_window.h"

#include <gtest/gtest.h>

#include <string>

#include "app/foundation/form_manager.h"
#include "app/foundation/session_state.h"
#include "engine/access/table.h"
#include "platform/grid/griddriver.h"
#include "platform/report/preview.h"
#include "platform/ui/application.h"
#include "tests/app/updates/updates_fixture.h"

namespace kstest::foundation {
namespace {

using namespace ks;

const std::string kCaution = "Caution! Do not edit these records unless instructed to do so by tech support.";

class UpdateHistoryWindowTest : public UpdatesTest {
 protected:
  void SetUp() override {
    UpdatesTest::SetUp();
    // 330 failed; 335 ran without a recorded outcome.
    Exec("update Update_History set Update_Success = False where Update_ID = 330");
    Exec("update Update_History set Update_Success = null, Update_Description = 'Catalogue 2027' "
         "where Update_ID = 335");
    Exec("update Update_History set Update_Description = 'The last update' where Update_ID = 348");
  }
  // A window as the administration window opens it.
  TFormUpdateHistoryDlg* Open() {
    TForm* f = TFormManager::CreateDialog("TFormUpdateHistoryDlg", Application);
    auto* w = dynamic_cast<TFormUpdateHistoryDlg*>(f);
    EXPECT_NE(w, nullptr);
    w->Show();
    ui().Pump();
    return w;
  }
  // The grid row of the update.
  static int RowOf(TFormUpdateHistoryDlg* w, int aUpdateID) {
    TGridView* v = w->tvUpdateHistory;
    for (int row = 0; row < v->RowCount(); ++row)
      if (v->DataController().Value(v->Row(row).record, w->colUpdateID).AsInteger() == aUpdateID) return row;
    return -1;
  }
  static std::string Cell(TFormUpdateHistoryDlg* w, int aUpdateID, TGridColumn* aColumn) {
    TGridView* v = w->tvUpdateHistory;
    return v->CellText(v->Row(RowOf(w, aUpdateID)).record, aColumn);
  }
  static int FocusedID(TFormUpdateHistoryDlg* w) { return w->tblUpdateHistory->FieldByName("Update_ID")->AsInteger(); }
  std::string Success(int aUpdateID) {
    return Value("select Update_Success from Update_History where Update_ID = " + std::to_string(aUpdateID));
  }
  // Turns Edit Mode on through the tool bar, with its caution.
  void EditModeOn(TFormUpdateHistoryDlg* w) {
    ui().Expect(Box::Warning(kCaution));
    ui().Click(w->btnEditMode);
    EXPECT_TRUE(w->EditMode());
  }
};

TEST_F(UpdateHistoryWindowTest, TheGridShowsSixColumnsHighestFirstWithTheDescriptionBelow) {
  TFormUpdateHistoryDlg* w = Open();
  EXPECT_EQ(w->Caption(), "Update History");
  EXPECT_EQ(w->Width(), 840);
  EXPECT_EQ(w->Height(), 570);
  TGridView* v = w->tvUpdateHistory;
  std::string captions;
  for (TGridColumn* c : {w->colUpdateID, w->colApplied, w->colSuccess, w->colVersion, w->colTimestamp, w->colErrors})
    captions += c->Caption + ";";
  EXPECT_EQ(captions, "ID;Applied;Success;Version;Timestamp;Errors;");
  ASSERT_EQ(v->RowCount(), 28);
  EXPECT_EQ(RowOf(w, 348), 0);
  EXPECT_EQ(RowOf(w, 321), 27);
  // On the last row of the table: the highest update, first in the grid.
  EXPECT_EQ(FocusedID(w), 348);
  EXPECT_EQ(w->memoDescription->Text(), "The last update");
  const std::string dump = v->Dump();
  auto line = [&](int id) {
    const size_t at = dump.find(std::to_string(id) + " | ");
    return at == std::string::npos ? std::string() : dump.substr(at, dump.find('\n', at) - at);
  };
  EXPECT_EQ(line(330).substr(0, 15), "330 | [x] | [ ]");
  EXPECT_EQ(line(335).substr(0, 15), "335 | [x] | [ ]");
  EXPECT_EQ(line(334).substr(0, 15), "334 | [x] | [x]");
  // Moving to a row shows its description.
  TGridDriver grid(ui());
  grid.FocusRow(v, RowOf(w, 335));
  EXPECT_EQ(w->memoDescription->Text(), "Catalogue 2027");

  // Refresh reads a row changed elsewhere.
  Exec("update Update_History set Update_Applied_To_Version = '5.9.9.9' where Update_ID = 347");
  ui().Key(w, 'R', ssCtrl);
  EXPECT_EQ(Cell(w, 347, w->colVersion), "5.9.9.9");
  ui().Key(w, 'W', ssCtrl);
  ui().Pump();
}

TEST_F(UpdateHistoryWindowTest, OnlyAnAdministratorOfThePrimaryMayEdit) {
  struct Case {
    const char* Account;
    bool Primary;
    bool MayEdit;
  };
  for (const Case& c : {Case{"User", true, false}, Case{"Administrator", false, false},
                        Case{"Administrator", true, true}}) {
    SCOPED_TRACE(std::string(c.Account) + (c.Primary ? " in the Primary" : " in a Secondary"));
    SetCurrentUser(100, "Demo", "Demonstration Administrator", c.Account, 2);
    SetIsPrimaryDatabase(c.Primary);
    TFormUpdateHistoryDlg* w = Open();
    EXPECT_EQ(w->btnEditMode->Enabled(), c.MayEdit);
    EXPECT_EQ(w->miEditMode->Enabled, c.MayEdit);
    EXPECT_EQ(w->btnEditMode->Hint(), "Turn Edit Mode on/off");
    // Browsing: the cells and the description are read-only.
    EXPECT_FALSE(w->tvUpdateHistory->Editing);
    EXPECT_TRUE(w->memoDescription->IsReadOnly());
    EXPECT_EQ(w->tblUpdateHistory->State(), TDataSetState::dsBrowse);
    // Closing with nothing pending asks nothing.
    ui().Click(w->btnClose);
    ui().Pump();
  }
}

TEST_F(UpdateHistoryWindowTest, AnEditIsPostedWhenEditModeIsReleased) {
  TFormUpdateHistoryDlg* w = Open();
  EditModeOn(w);
  EXPECT_TRUE(w->tvUpdateHistory->Editing);
  EXPECT_FALSE(w->memoDescription->IsReadOnly());
  TGridDriver grid(ui());
  ASSERT_TRUE(grid.ClickCell(w->tvUpdateHistory, RowOf(w, 325), "colSuccess")) << grid.LastRefusal();
  EXPECT_EQ(w->tblUpdateHistory->State(), TDataSetState::dsEdit);
  EXPECT_EQ(Success(325), "True");
  // Released: posted, on the last row, read-only again.
  ui().Click(w->btnEditMode);
  EXPECT_FALSE(w->EditMode());
  EXPECT_EQ(Success(325), "False");
  EXPECT_EQ(FocusedID(w), 348);
  EXPECT_FALSE(w->tvUpdateHistory->Editing);
  EXPECT_TRUE(w->memoDescription->IsReadOnly());
  // The pop-up menu turns it on as well.
  ui().Expect(Box::Warning(kCaution));
  ui().Menu(w->PopupMenu1, "Edit Mode");
  EXPECT_TRUE(w->EditMode());
  ui().Click(w->btnClose);
  ui().Pump();
}

TEST_F(UpdateHistoryWindowTest, ClosingWithAPendingChangeAsksWhetherToSaveIt) {
  struct Case {
    TModalResult Answer;
    const char* Stored;
  };
  for (const Case& c : {Case{mrYes, "False"}, Case{mrNo, "True"}}) {
    SCOPED_TRACE(c.Answer == mrYes ? "Yes" : "No");
    Exec("update Update_History set Update_Success = True where Update_ID = 325");
    TFormUpdateHistoryDlg* w = Open();
    TComponentRef<TFormUpdateHistoryDlg> ref(w);
    EditModeOn(w);
    TGridDriver grid(ui());
    ASSERT_TRUE(grid.ClickCell(w->tvUpdateHistory, RowOf(w, 325), "colSuccess")) << grid.LastRefusal();
    ui().Expect(Box::Question("Save changes?")).Answer(c.Answer);
    ui().Key(w, 'W', ssCtrl);
    ui().Pump();
    EXPECT_EQ(ref.Get(), nullptr);
    EXPECT_EQ(Success(325), c.Stored);
  }
}

TEST_F(UpdateHistoryWindowTest, TwoWindowsKeepTheirOwnCursorsAndTheEngineKeepsTheirEditsApart) {
  TFormUpdateHistoryDlg* a = Open();
  TFormUpdateHistoryDlg* b = Open();
  TGridDriver grid(ui());
  grid.FocusRow(b->tvUpdateHistory, RowOf(b, 340));
  EXPECT_EQ(FocusedID(b), 340);
  EditModeOn(a);
  ASSERT_TRUE(grid.ClickCell(a->tvUpdateHistory, RowOf(a, 325), "colSuccess")) << grid.LastRefusal();
  EXPECT_EQ(a->tblUpdateHistory->State(), TDataSetState::dsEdit);
  // The other window is where it was, with the stored values.
  EXPECT_EQ(FocusedID(b), 340);
  EXPECT_EQ(b->tblUpdateHistory->State(), TDataSetState::dsBrowse);
  EXPECT_EQ(Cell(b, 325, b->colSuccess), Cell(b, 324, b->colSuccess));
  // Its edit of the same row meets the lock; giving up leaves it unchanged.
  EditModeOn(b);
  ui().Expect(Box::Question("The record you are trying to edit is currently locked. Do you want to try to edit this "
                            "record again? ").Prefix())
      .Answer(mrNo);
  grid.ClickCell(b->tvUpdateHistory, RowOf(b, 325), "colSuccess");
  EXPECT_EQ(b->tblUpdateHistory->State(), TDataSetState::dsBrowse);
  ui().Click(a->btnEditMode);
  EXPECT_EQ(Success(325), "False");
  ui().Click(b->btnEditMode);
  ui().Click(a->btnClose);
  ui().Click(b->btnClose);
  ui().Pump();
}

TEST_F(UpdateHistoryWindowTest, AnEmptyHistoryGivesAnEmptyGridAndAnEmptyPreview) {
  Exec("delete from Update_History");
  TFormUpdateHistoryDlg* w = Open();
  EXPECT_EQ(w->tvUpdateHistory->RowCount(), 0);
  EXPECT_EQ(w->memoDescription->Text(), "");
  bool seen = false;
  ui().ExpectModal<TFormReportPreview>([&](TFormReportPreview& p, TUiDriver& drv) {
    seen = true;
    ASSERT_EQ(p.Model().Pages.size(), 1u);
    bool titled = false, numbered = false;
    for (const TPageItem& i : p.Model().Pages[0].Items) {
      titled = titled || (i.Kind == TPageItemKind::Text && i.Text == "Update History");
      numbered = numbered || (i.Kind == TPageItemKind::Text && i.Text == "Page 1 of 1");
    }
    EXPECT_TRUE(titled);
    EXPECT_TRUE(numbered);
    drv.Click(p.btnClose);
  });
  ui().Key(w, 'P', ssCtrl);
  EXPECT_TRUE(seen);
  const TReportPageSetup& page = w->PrintLink().Page;
  EXPECT_TRUE(page.Landscape);
  EXPECT_EQ(page.PaperWidth, Inches(8.5));
  EXPECT_EQ(page.LeftMargin, Inches(0.5));
  EXPECT_EQ(page.BottomMargin, Inches(0.5));
  ui().Click(w->btnClose);
  ui().Pump();
}

}  // namespace
}  // namespace kstest::foundation
