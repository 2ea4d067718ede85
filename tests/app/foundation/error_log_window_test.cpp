// The error log window over 120 rows: newest first with each description
// on its preview line, the footer with the selection, printing, and the
// two delete actions with who may use them.
#include "app/foundation/error_log_window.h"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "app/foundation/session_state.h"
#include "engine/access/query.h"
#include "engine/access/session.h"
#include "engine/access/table.h"
#include "platform/grid/griddriver.h"
#include "platform/report/preview.h"
#include "platform/runtime/sysutils.h"
#include "platform/ui/application.h"
#include "tests/app/foundation/foundation_fixture.h"

namespace ks {
namespace {

// Enough rows for the print preview to need more than one page. Some expectations spell the number
// out, such as "120 errors", "117 errors" and the IDs looked up in the dump, and have to change
// along with it.
constexpr int kRows = 120;

class ErrorLogWindowTest : public kstest::foundation::FoundationTest {
 protected:
  void SetUp() override {
    FoundationTest::SetUp();
    OpenDataModules();
    // Row i logged i minutes after 8:00 on 1 December, by user 100 + i % 3.
    ksdb::TKSDBTable& log = *Dm1().tblError_Log;
    log.Open();
    for (int i = 1; i <= kRows; ++i) {
      // The ID is not set here but left to the table. The tests rely on row i getting ID i, which
      // holds because the log starts empty.
      log.Append();
      // A day has 1440 minutes, so i / 1440.0 adds i minutes: row 1 is stamped 8:01 and row 120 is
      // stamped 10:00.
      log.FieldByName("Error_Timestamp")->SetAsDateTime(EncodeDate(2026, 12, 1) + EncodeTime(8, 0, 0, 0) + i / 1440.0);
      log.FieldByName("User_ID")->SetAsInteger(100 + i % 3);
      log.FieldByName("User_Screen_Name")->SetAsString("user" + IntToStr(i % 3));
      log.FieldByName("Error_Description")->SetAsString("FormMember.Save: failure number " + IntToStr(i));
      log.FieldByName("Version")->SetAsString("1.0.0.1");
      log.Post();
    }
    log.Close();
  }
  TFormErrorLogDlg* Open(const std::string& AccountType = "Administrator") {
    // The user is set before the form is made, because the account type decides whether the delete
    // actions are enabled.
    SetCurrentUser(100, "admin", "The Administrator", AccountType, 2);
    auto* f = MakeForm<TFormErrorLogDlg>(Application);
    f->Show();
    return f;
  }
  // The IDs left in Error_Log.
  std::set<int> Ids() {
    // A query of its own reads what is really in the database, whatever the grid shows, and leaves
    // the window's focus and selection alone.
    ksdb::TKSDBQuery q(nullptr);
    q.SetDatabaseName(RavirDatabaseName);
    q.SetSQL("select Error_Log_ID, Error_Description from Error_Log");
    q.Open();
    std::set<int> out;
    for (q.First(); !q.Eof(); q.Next()) out.insert(q.FieldByName("Error_Log_ID")->AsInteger());
    return out;
  }
  int IdOfRow(TFormErrorLogDlg* f, int row) {
    // Goes from the row on screen to the record behind it before reading the ID, since a row
    // number in the view is not a record number in the data controller.
    return f->tvErrorLog->DataController().Value(f->tvErrorLog->Row(row).record, f->colErrorLogID).AsInteger();
  }
};

TEST_F(ErrorLogWindowTest, NewestFirstWithDescriptionsFooterAndPrintPreview) {
  TFormErrorLogDlg* f = Open();
  EXPECT_EQ(f->Caption(), "Error Log");
  EXPECT_EQ(f->Width(), 760);
  EXPECT_EQ(f->Height(), 540);
  TGridView* v = f->tvErrorLog;
  ASSERT_EQ(v->RowCount(), kRows);
  EXPECT_EQ(v->DataRowHeight(), 36);
  // Row 0 has to hold ID 120 and row 119 has to hold ID 1.
  for (int row = 0; row < kRows; ++row) EXPECT_EQ(IdOfRow(f, row), kRows - row);
  // The table is positioned on its last row, the newest.
  EXPECT_EQ(v->FocusedRow(), 0);
  // The dump: each row, then its description on the preview line.
  const std::string dump = v->Dump();
  for (int id : {120, 61, 1}) {
    SCOPED_TRACE(id);
    const std::string row = IntToStr(id) + " | " + IntToStr(100 + id % 3) + " | user" + IntToStr(id % 3) + " | ";
    // The line break and indent tie the match to the start of a line. Without them the text for ID
    // 1, "1 | 101 | user1 | ", would also be found inside the line of ID 61.
    size_t at = dump.find("\n   " + row);
    if (at == std::string::npos) at = dump.find("\n>  " + row);  // the focused row
    ASSERT_NE(at, std::string::npos) << dump.substr(0, 600);
    // The position found is the line break before the row, so the search for the row's own end
    // starts one character later. The line after that end is the preview line.
    const size_t next = dump.find('\n', at + 1);
    EXPECT_EQ(dump.substr(next + 1, dump.find('\n', next + 1) - next - 1),
              "    preview: FormMember.Save: failure number " + IntToStr(id));
  }

  TGridDriver grid(ui());
  EXPECT_EQ(grid.Footer(v, "colErrorTimestamp"), "120 errors");
  grid.Select(v, {4, 9, 17});
  EXPECT_EQ(grid.Footer(v, "colErrorTimestamp"), "120 errors  [3]");

  size_t pages = 0;
  // Queued before the key is pressed, because the preview is modal and runs within the key press.
  // The script has to close it, or Key would not return.
  ui().ExpectModal<TFormReportPreview>([&](TFormReportPreview& p, TUiDriver& drv) {
    pages = p.Model().Pages.size();
    for (const TPage& page : p.Model().Pages) {
      bool titled = false;
      for (const TPageItem& i : page.Items) titled = titled || (i.Kind == TPageItemKind::Text && i.Text == "Error Log");
      EXPECT_TRUE(titled) << "page " << page.Number;
    }
    drv.Click(p.btnClose);
  });
  ui().Key(f, 'P', ssCtrl);
  // pages stays 0 if the script never runs, so this also proves that the preview was shown.
  EXPECT_GE(pages, 2u);
  f->Close();
}

TEST_F(ErrorLogWindowTest, OnlyAnAdministratorMayDelete) {
  for (const char* account : {"Administrator", "User", "Kiosk"}) {
    SCOPED_TRACE(account);
    TFormErrorLogDlg* f = Open(account);
    const bool administrator = std::string(account) == "Administrator";
    EXPECT_EQ(f->ActionDeleteSelected->Enabled(), administrator);
    EXPECT_EQ(f->ActionDeleteAll->Enabled(), administrator);
    // Each account type gets a window of its own, so the form is deleted before the next one is
    // opened.
    delete f;
  }
}

TEST_F(ErrorLogWindowTest, DeleteSelectedRemovesExactlyTheSelectedRows) {
  TFormErrorLogDlg* f = Open();
  TGridView* v = f->tvErrorLog;
  TGridDriver grid(ui());
  grid.Select(v, {2, 50, 7});
  // The IDs are read before the deletion, because afterwards the same row numbers belong to other
  // records. Rows 2, 50 and 7 are IDs 118, 70 and 113.
  const std::set<int> chosen = {IdOfRow(f, 2), IdOfRow(f, 50), IdOfRow(f, 7)};
  // No deletes nothing.
  ui().Expect(Box::Question("Delete the selected record(s)?")).Answer(mrNo);
  ui().Click(f->btnDeleteSelected);
  EXPECT_EQ(Ids().size(), static_cast<size_t>(kRows));

  // The rows are not selected again, so answering No must have left the selection as it was.
  ui().Expect(Box::Question("Delete the selected record(s)?")).Answer(mrYes);
  ui().Click(f->btnDeleteSelected);
  const std::set<int> left = Ids();
  EXPECT_EQ(left.size(), static_cast<size_t>(kRows - 3));
  for (int id : chosen) EXPECT_EQ(left.count(id), 0u) << id;
  EXPECT_EQ(v->RowCount(), kRows - 3);
  EXPECT_EQ(v->SelectedRowCount(), 0);
  EXPECT_EQ(grid.Footer(v, "colErrorTimestamp"), "117 errors");
  EXPECT_FALSE(f->ProgressBar1->Visible());
  // The bar's maximum is the number of selected rows and not the size of the log.
  EXPECT_EQ(f->ProgressBar1->Max(), 3);
  EXPECT_EQ(Screen.Cursor(), TCursor::crDefault);
  f->Close();
}

TEST_F(ErrorLogWindowTest, DeleteAllEmptiesTheLogOrSaysWhyItCannot) {
  TFormErrorLogDlg* f = Open();
  const char* const question = "Are you sure you want to delete all Error_Log records?";
  {
    // Another copy of the program holds a row: the deletion fails.
    kstest::foundation::TOtherCopy other(DataFolder(), "Error_Log");
    ksdb::TKSDBSession& session = *Dm0().KSDBDatabase1->Session();
    const uint8_t retries = session.LockRetryCount();
    const uint16_t wait = session.LockWaitTime();
    // One short try for the lock makes the deletion fail quickly. The usual values are put back
    // before the deletion that is meant to succeed.
    session.SetLockRetryCount(1);
    session.SetLockWaitTime(10);
    other.Table.Edit();
    ui().Expect(Box::Question(question)).Answer(mrYes);
    // Only the beginning is compared, because the reason given by the engine follows it.
    ui().Expect(Box::Error("Database Error: Unable to clear the Error_Log table due to: ").Prefix());
    ui().Click(f->btnDeleteAll);
    other.Table.Cancel();
    session.SetLockRetryCount(retries);
    session.SetLockWaitTime(wait);
  }
  ksdb::TKSDBQuery q(nullptr);
  q.SetDatabaseName(RavirDatabaseName);
  q.SetSQL("select Error_Description from Error_Log where Error_Description like 'FormAdmin.ClearErrorLog%'");
  q.Open();
  // The failure is itself logged in the table that could not be cleared, exactly once.
  EXPECT_EQ(q.RecordCount(), 1);
  // rfind with position 0 can match only at the very start, so this checks how the description
  // begins.
  EXPECT_EQ(q.FieldByName("Error_Description")->AsString().rfind("FormAdmin.ClearErrorLog failed due to: ", 0), 0u);
  q.Close();

  ui().Expect(Box::Question(question)).Answer(mrYes);
  ui().Click(f->btnDeleteAll);
  // The row logged by the failed attempt has to be gone as well as the first 120.
  EXPECT_TRUE(Ids().empty());
  EXPECT_EQ(f->tvErrorLog->RowCount(), 0);
  f->Close();
}

}  // namespace
}  // namespace ks
