// The report preview and the print dialog as real windows: the page in a
// scrolling area whose bars mirror the core's scroll range, the wheel and
// the bars scrolling it, and the print dialog's radio items under their
// caption.
#include <QAbstractScrollArea>
#include <QGroupBox>
#include <QImage>
#include <QRadioButton>
#include <QScrollBar>
#include <QStyleOptionGroupBox>
#include <QWheelEvent>

#include "platform/report/output.h"
#include "platform/report/preview.h"
#include "tests/platform/qt/qt_test.h"
#include "tests/platform/report/report_fixtures.h"
#include "tests/support/temp_dir.h"

namespace kstest {
namespace {

using namespace ks;

// Opens the two report windows and checks that core and widgets agree on geometry. The preview
// test prints a small report to the screen, catches the preview form in a callback, then scrolls
// it by wheel and by bar and reads the offsets on both sides. The print dialog test asks the
// widget style where the group box caption lies and compares the radio buttons with that.
class PreviewWindowTest : public QtUiTest {};

TEST_F(PreviewWindowTest, ThePageScrollsInBothDirectionsAtOneHundredPercent) {
  TempDir dir;
  // The layout gets only a raw pointer to this data set, so it has to outlive the report and the
  // preview, which is deleted at the end of the test.
  std::unique_ptr<TMemoryDataSet> rows = Names({"Ann", "Bob", "Cy"});
  TReportLayout layout = Page();
  layout.DocumentName = "Club List";
  layout.Pipeline = rows.get();
  layout.Detail.Height = Inches(0.3);
  layout.Detail.Add(MakeDBText("Name", 0, 0, Inches(2), Inches(0.2), "Name"));
  // Lets PrintReport return with the preview still open, so the test can go on working with it.
  layout.Preview.Modal = false;
  TFormReportPreview* preview = nullptr;
  // The callback passes the form as a plain TForm; the static_cast relies on it being the report
  // preview. The pointer is kept for the rest of the test.
  layout.OnPreviewFormCreate = [&](TForm& f) { preview = static_cast<TFormReportPreview*>(&f); };
  PrintReport(layout, TReportDevice::Screen);
  ASSERT_NE(preview, nullptr);
  preview->SetClientWidth(700);
  preview->SetClientHeight(600);
  preview->SetZoom(TPreviewZoom::Actual);
  Application->ProcessMessages();
  auto* area = qobject_cast<QAbstractScrollArea*>(W(preview->PageView));
  ASSERT_NE(area, nullptr);
  TReportPreviewPage* page = preview->PageView;
  // The core is told the viewport inside the bars, and the bars its range.
  EXPECT_EQ(page->ViewWidth(), area->viewport()->width());
  EXPECT_EQ(page->ViewHeight(), area->viewport()->height());
  // The range is the content's extent less what the viewport shows. With a viewport 680 wide, the
  // maximum would be 832 - 680 = 152.
  EXPECT_EQ(area->horizontalScrollBar()->maximum(), 816 + 16 - area->viewport()->width());
  EXPECT_EQ(area->verticalScrollBar()->maximum(), 1056 + 16 - area->viewport()->height());
  EXPECT_GT(area->verticalScrollBar()->maximum(), 0);
  const QImage shot = W(preview)->grab().toImage();
  EXPECT_TRUE(shot.save(QString::fromStdString(ScreenshotPath(dir.path(), "preview-100.png"))));

  // A notch of the wheel towards the user scrolls down; a drag of the bar scrolls across.
  const QPointF at(100, 100);
  // 120 is one notch in Qt's units, and the minus sign means towards the user. The event goes to
  // the viewport, which is the part of a scroll area that receives the wheel.
  QWheelEvent wheel(at, area->viewport()->mapToGlobal(at), QPoint(), QPoint(0, -120), Qt::NoButton, Qt::NoModifier,
                    Qt::NoScrollPhase, false);
  QApplication::sendEvent(area->viewport(), &wheel);
  EXPECT_EQ(page->ScrollY(), TReportPreviewPage::kWheelStep);
  EXPECT_EQ(area->verticalScrollBar()->value(), TReportPreviewPage::kWheelStep);
  area->horizontalScrollBar()->setValue(area->horizontalScrollBar()->maximum());
  EXPECT_EQ(page->ScrollX(), page->MaxScrollX());
  // Unscrolled, the page starts at the margin; scrolling right moves its origin left by the
  // offset, below zero once the offset exceeds the margin.
  EXPECT_EQ(page->PageOrigin().X, TReportPreviewPage::kMargin - page->MaxScrollX());

  delete preview;
}

TEST_F(PreviewWindowTest, PrintDialogRadioItemsSitUnderTheCaption) {
  TempDir dir;
  RegisterReportClasses(TClassRegistry::Instance());
  auto* dialog = MakeForm<TFormReportPrintDialog>(Application);
  dialog->SetUp({"Office Laser"}, 3, true, "/home/ann/Documents/Club List.pdf");
  dialog->Show();
  Application->ProcessMessages();
  auto* box = qobject_cast<QGroupBox*>(W(dialog->rgRange));
  ASSERT_NE(box, nullptr);
  // QGroupBox keeps its own initStyleOption protected, so the option is filled by hand. initFrom
  // sets just the general widget state; the title, line width and parts have to be added for the
  // style to work out the caption's rectangle.
  QStyleOptionGroupBox option;
  option.initFrom(box);
  option.text = box->title();
  option.lineWidth = 1;
  option.subControls = QStyle::SC_GroupBoxLabel | QStyle::SC_GroupBoxFrame;
  const QRect label = box->style()->subControlRect(QStyle::CC_GroupBox, &option, QStyle::SC_GroupBoxLabel, box);
  const QList<QRadioButton*> items = box->findChildren<QRadioButton*>();
  ASSERT_EQ(items.size(), 2);
  for (QRadioButton* item : items) {
    // QRect::bottom() is top + height - 1: a caption at 0 with a height of 16 gives 15, and an
    // item may not start above that.
    EXPECT_GE(item->geometry().top(), label.bottom()) << item->text().toStdString();
    EXPECT_TRUE(box->rect().contains(item->geometry())) << item->text().toStdString();
  }
  const QImage shot = W(dialog)->grab().toImage();
  EXPECT_TRUE(shot.save(QString::fromStdString(ScreenshotPath(dir.path(), "print-dialog.png"))));
  delete dialog;
}

}  // namespace
}  // namespace kstest
