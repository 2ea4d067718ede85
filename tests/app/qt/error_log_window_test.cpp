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

#include <QAbstractScrollArea>
#include <QImage>
#include <QWidget>
#include <string>

#include "app/foundation/dm0.h"
#include "app/foundation/dm1.h"
#include "app/foundation/error_log_window.h"
#include "app/foundation/session_state.h"
#include "engine/access/table.h"
#include "platform/report/output.h"
#include "platform/runtime/sysutils.h"
#include "tests/app/foundation/foundation_fixture.h"
#include "tests/platform/qt/qt_test.h"
#include "tests/support/temp_dir.h"

namespace ks {
namespace {

class ErrorLogWindowQtTest : public kstest::QtUiTest {
 protected:
  void SetUp() override {
    QtUiTest::SetUp();
    kstest::foundation::ResetEngine();
    ResetSessionState();
    RegisterGridClasses(TClassRegistry::Instance());
    RegisterReportClasses(TClassRegistry::Instance());
    kstest::foundation::CopyStartingDataFolder(FDir.File("Data"));
    FDm0 = new TDM0(Application);
    FDm0->KSDBDatabase1->SetDirectory(FDir.File("Data"));
    FDm0->KSDBDatabase1->Open();
    FDm1 = new TDM1(Application);
    ksdb::TKSDBTable& log = *FDm1->tblError_Log;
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
    SetCurrentUser(100, "admin", "The Administrator", "Administrator", 2);
  }
  void TearDown() override {
    delete FDm1;
    FDm0->KSDBDatabase1->Close();
    delete FDm0;
    ResetSessionState();
    kstest::foundation::ResetEngine();
    QtUiTest::TearDown();
  }

 private:
  kstest::TempDir FDir;
  TDM0* FDm0 = nullptr;
  TDM1* FDm1 = nullptr;
};

TEST_F(ErrorLogWindowQtTest, PictureWithTheDescriptionsOnTheirPreviewLines) {
  auto* f = MakeForm<TFormErrorLogDlg>(Application);
  f->Show();
  QApplication::processEvents();
  TGridView* v = f->tvErrorLog;
  v->SelectRow(2, true);
  v->SelectRow(4, true);
  QApplication::processEvents();
  kstest::TempDir dir;
  QWidget* window = W(f);
  ASSERT_NE(window, nullptr);
  const QImage shot = window->grab().toImage();
  EXPECT_TRUE(shot.save(QString::fromStdString(kstest::ScreenshotPath(dir.path(), "error-log-window.png"))));

  // In the grid's viewport: the preview line under row 1 (neither focused
  // nor selected) holds navy text, and row 2's cells start a whole row
  // (cells and preview line) below row 1's.
  auto* area = dynamic_cast<QAbstractScrollArea*>(W(f->cxGrid1));
  ASSERT_NE(area, nullptr);
  QWidget* viewport = area->viewport();
  const QImage grid = viewport->grab().toImage();
  const TRect rect{0, 0, viewport->width(), viewport->height()};
  const TRect row1 = v->CellRect(rect, 0, 1, f->colUser);
  ASSERT_GT(row1.Bottom, 0);
  int navy = 0;  // the text's pixels, smoothed: clearly blue ones
  for (int y = row1.Bottom; y < row1.Bottom + v->PreviewHeight; ++y) {
    for (int x = 0; x < grid.width(); ++x) {
      const QColor c = grid.pixelColor(x, y);
      navy += c.blue() > c.red() + 60 ? 1 : 0;
    }
  }
  EXPECT_GT(navy, 100);
  EXPECT_EQ(v->CellRect(rect, 0, 2, f->colUser).Top, row1.Top + 36);
  EXPECT_NE(f->cxGrid1->Dump().find("preview: FormMember.Save: the member could not be saved (12)"), std::string::npos);
  delete f;
}

}  // namespace
}  // namespace ks
