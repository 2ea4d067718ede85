// The error log window shown for real (Qt, offscreen): a picture of it with
// two rows selected, each row's description painted on its preview line.
//
// The picture (error-log-window.png, under $KS_SCREENSHOTS when set) shows
// the tool bar (Close, Refresh, Print Preview, Delete Selected Error(s),
// Delete All), the grid's headers ID, User_ID, User, Error Timestamp and
// Version, twelve rows newest first, each with its description in navy on
// the line under its cells, rows 2 and 4 selected, and the footer
// "12 errors  [2]" under the timestamp column.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "app/foundation/dm0.h"
#include "app/foundation/dm1.h"
#include "app/foundation/error_log_window.h"
#include "app/foundation/session_state.h"
#include "engine/access/table.h"
#include "platform/report/output.h"
#include "platform/runtime/sysutils.h"
#include "tests/app/foundation/foundation_fixture.h"
#include "tests/app/qt/qt_pictures.h"
#include "tests/support/temp_dir.h"

namespace ks {
namespace {

class ErrorLogWindowQtTest : public kstest::qtpictures::TDataModulesQtTest {
 protected:
  void SetUp() override {
    TDataModulesQtTest::SetUp();
    ksdb::TKSDBTable& log = *Dm1().tblError_Log;
    log.Open();
    for (int i = 1; i <= 12; ++i) {
      log.Append();
      log.FieldByName("Error_Timestamp")->SetAsDateTime(EncodeDate(2026, 12, 1) + EncodeTime(8, i, 0, 0));
      log.FieldByName("User_ID")->SetAsInteger(100);
      log.FieldByName("User_Screen_Name")->SetAsString("admin");
      log.FieldByName("Error_Description")->SetAsString("FormMember.Save: the member could not be saved (" +
                                                       IntToStr(i) + ")");
      log.FieldByName("Version")->SetAsString("1.0.0.1");
      log.Post();
    }
  }
};

TEST_F(ErrorLogWindowQtTest, PictureWithTheDescriptionsOnTheirPreviewLines) {
  auto* f = MakeForm<TFormErrorLogDlg>(Application);
  f->Show();
  TGridView* v = f->tvErrorLog;
  v->SelectRow(2, true);
  v->SelectRow(4, true);
  kstest::TempDir dir;
  kstest::qtpictures::SaveWindowPng(*f, dir.path(), "error-log-window.png");
  // What the picture shows: 12 rows, each a whole row (cells and preview
  // line) below the one before it, the footer with the selection.
  const TRect rect{0, 0, f->cxGrid1->Width(), f->cxGrid1->Height()};
  const TRect row1 = v->CellRect(rect, 0, 1, f->colUser);
  ASSERT_GT(row1.Bottom, 0);
  EXPECT_EQ(v->CellRect(rect, 0, 2, f->colUser).Top, row1.Top + 36);
  EXPECT_TRUE(v->RowShown(rect, 0, 11));
  EXPECT_EQ(v->FooterText(f->colErrorTimestamp), "12 errors  [2]");
  EXPECT_NE(f->cxGrid1->Dump().find("preview: FormMember.Save: the member could not be saved (12)"), std::string::npos);
  delete f;
}

}  // namespace
}  // namespace ks
