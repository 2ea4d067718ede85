// The preview and the print dialog, driven headless; print-to-file names.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "platform/report/output.h"
#include "platform/report/preview.h"
#include "tests/platform/report/report_fixtures.h"
#include "tests/platform/ui/ui_test.h"

namespace kstest {
namespace {

using namespace ks;

// HOME and XDG_CONFIG_HOME pointed at a test folder for the test's length.
class TestHome {
 public:
  // Saves both variables, points them at the temporary folder, then writes user-dirs.dirs. An
  // empty documentsLine writes no such file, which is how a test gets a home with no documents
  // folder configured.
  explicit TestHome(const std::string& documentsLine) {
    // The order matters, since the destructor restores HOME from index 0 and XDG_CONFIG_HOME from
    // index 1. A variable that was not set is saved as an empty string, because std::string cannot
    // be built from the null that getenv returns.
    for (const char* v : {"HOME", "XDG_CONFIG_HOME"}) saved_.push_back(std::getenv(v) ? std::getenv(v) : "");
    setenv("HOME", dir_.path().c_str(), 1);
    setenv("XDG_CONFIG_HOME", (dir_.path() + "/.config").c_str(), 1);
    std::filesystem::create_directories(dir_.path() + "/.config");
    if (!documentsLine.empty()) std::ofstream(dir_.path() + "/.config/user-dirs.dirs") << "# made by the test\n" << documentsLine << "\n";
  }
  // The body runs before dir_ is destroyed, so the environment stops pointing at the folder before
  // the folder's owner goes away. An empty saved XDG_CONFIG_HOME is taken to mean that it was not
  // set.
  ~TestHome() {
    setenv("HOME", saved_[0].c_str(), 1);
    if (saved_[1].empty()) unsetenv("XDG_CONFIG_HOME"); else setenv("XDG_CONFIG_HOME", saved_[1].c_str(), 1);
  }
  const std::string& path() const { return dir_.path(); }

 private:
  TempDir dir_;
  std::vector<std::string> saved_;
};

// The table fixes the cleaning rules. Backslashes in the folder become slashes, while either kind
// of slash in the title becomes a space, so a title can never add a folder level. Control
// characters are dropped, an existing .PDF ending is kept in its own case, and an empty title
// still gets the extension.
TEST(PrintFileName, FolderAndCleanedTitle) {
  // $HOME stays literal in the file, so the code under test has to expand it. The two
  // ($MyDocuments) cases expect the result under Papers.
  TestHome home("XDG_DOCUMENTS_DIR=\"$HOME/Papers\"");
  const struct {
    const char* folder;
    const char* title;
    std::string expected;
  } cases[] = {
      {"/srv/reports", "Award List", "/srv/reports/Award List.pdf"},
      {"/srv/reports/", "Award List.PDF", "/srv/reports/Award List.PDF"},
      {"C:\\Reports", "Clubs/Teams\\Leaders", "C:/Reports/Clubs Teams Leaders.pdf"},
      {"/srv", "Tab\there\x01", "/srv/Tabhere.pdf"},
      {"($MyDocuments)", "Mailing Labels", home.path() + "/Papers/Mailing Labels.pdf"},
      {"($MyDocuments)\\Club", "Name Tags", home.path() + "/Papers/Club/Name Tags.pdf"},
      {"/srv", "", "/srv/.pdf"},
  };
  for (const auto& c : cases) EXPECT_EQ(PrintFileName(c.folder, c.title), c.expected) << c.title;
}

TEST(PrintFileName, DocumentsFolderFallsBackToHome) {
  TestHome home("");
  EXPECT_EQ(ExpandReportFolder("($MyDocuments)"), home.path());
  // This second TestHome is built while the first is alive and destroyed before it. It therefore
  // saves and restores the first one's variables, and the first then restores the real ones.
  TestHome relative("XDG_DOCUMENTS_DIR=\"Documents\"");  // not absolute: ignored
  EXPECT_EQ(ExpandReportFolder("($MyDocuments)"), relative.path());
}

// Gives each test a headless set of print devices and a five-row layout that makes three pages.
// Tests adjust layout_, register what they will do in each dialog, and then call PrintReport.
class PreviewTest : public TUiTest {
 protected:
  void SetUp() override {
    TUiTest::SetUp();
    // SetReportDevices takes ownership through the unique_ptr. The raw pointer is kept only so
    // that tests can read Jobs, and it is not used after TearDown hands over nullptr.
    devices_ = new THeadlessReportDevices;
    SetReportDevices(std::unique_ptr<TReportDevices>(devices_));
    rows_ = Names({"Ann", "Bob", "Cy", "Di", "Ed"});
    layout_ = Page();
    layout_.DocumentName = "Club List";
    layout_.FileFolder = "($MyDocuments)";
    // The slash is there on purpose: cleaned by the file name rules, this title gives "Club List"
    // and not a folder named Club.
    layout_.FileTitle = "Club/List";
    layout_.Pipeline = rows_.get();
    // Letter is 11 in high and the margins take 0.5 in each, leaving 10 in. Two 4 in rows fit and
    // a third would need 12 in, so five rows fall as 2, 2 and 1.
    layout_.Detail.Height = Inches(4);  // two rows a page: three pages
    layout_.Detail.Add(MakeDBText("Name", 0, 0, Inches(2), Inches(0.2), "Name"));
  }
  void TearDown() override {
    SetReportDevices(nullptr);
    TUiTest::TearDown();
  }
  THeadlessReportDevices* devices_ = nullptr;
  // layout_.Pipeline is a plain pointer to this dataset. Being declared before layout_, the
  // dataset is destroyed after it.
  std::unique_ptr<TMemoryDataSet> rows_;
  TReportLayout layout_;
};

// The modal handler is registered before PrintReport, since that call does not come back until the
// preview has closed. The checks inside the handler therefore run in the middle of the PrintReport
// call below.
TEST_F(PreviewTest, ModalPreviewPagesZoomsAndHidesPrintFromItsCreateHandler) {
  // The event passes a plain TForm, so the handler casts it down to reach the button. The change
  // is made before the preview is driven, which is why the button is already hidden there.
  layout_.OnPreviewFormCreate = [](TForm& f) { static_cast<TFormReportPreview&>(f).btnPrint->SetVisible(false); };
  ui().ExpectModal<TFormReportPreview>([](TFormReportPreview& p, TUiDriver& d) {
    EXPECT_EQ(p.lblPage->Caption(), "Page 1 of 3");
    EXPECT_FALSE(p.btnPrior->Enabled());
    EXPECT_FALSE(p.btnPrint->Visible());
    d.Click(p.btnNext);
    EXPECT_EQ(p.lblPage->Caption(), "Page 2 of 3");
    EXPECT_EQ(p.PageView->PageIndex, 1u);
    d.Click(p.btnLast);
    EXPECT_EQ(p.lblPage->Caption(), "Page 3 of 3");
    EXPECT_FALSE(p.btnNext->Enabled());
    d.Click(p.btnFirst);
    // PageIndex counts from 0 while the caption counts from 1.
    EXPECT_EQ(p.PageIndex(), 0u);
    // Whole page fits the view; page width fills its width; 100 % is 96 pixels an inch.
    const double whole = p.Scale();
    EXPECT_LE(Inches(11) * whole, p.PageView->Height());
    d.Select(p.cbZoom, "Page Width");
    EXPECT_EQ(p.Zoom(), TPreviewZoom::PageWidth);
    EXPECT_GT(p.Scale(), whole);
    // Page Width leaves 8 pixels of margin on each side, hence the 16. The tolerance of one pixel
    // allows for rounding.
    EXPECT_NEAR(Inches(8.5) * p.Scale(), p.PageView->Width() - 16, 1);
    d.Select(p.cbZoom, "100 %");
    // Scale is in pixels per report unit, so 96 pixels an inch is divided by the units in an inch.
    EXPECT_DOUBLE_EQ(p.PageView->Scale(), 96.0 / kUnitsPerInch);
    // The page view draws the current page with the page renderer.
    TRecordingCanvas canvas;
    // The click on btnFirst above matters here: Ann is in the first row and so appears on page 1
    // only.
    p.PageView->Paint(canvas);
    EXPECT_NE(canvas.Dump().find("\"Ann\""), std::string::npos);
    d.Click(p.btnClose);
  });
  const TPageModel m = PrintReport(layout_, TReportDevice::Screen);
  EXPECT_EQ(m.Pages.size(), 3u);
  // Previewing alone must not send anything to a device.
  EXPECT_TRUE(devices_->Jobs.empty());
}

TEST_F(PreviewTest, APageLargerThanTheViewScrollsAndPageKeysTurnPages) {
  ui().ExpectModal<TFormReportPreview>([](TFormReportPreview& p, TUiDriver& d) {
    TReportPreviewPage* v = p.PageView;
    EXPECT_EQ(v->MaxScrollX(), 0);  // the whole page fits
    EXPECT_EQ(v->MaxScrollY(), 0);
    d.Select(p.cbZoom, "100 %");
    // Letter at 96 pixels an inch with its grey margin, in an 820 by 866 view.
    EXPECT_EQ(v->ContentSize().X, 816 + 16);
    EXPECT_EQ(v->ContentSize().Y, 1056 + 16);
    // The scroll range is the content size less the view size. With the 820 by 866 view that is
    // 832 - 820 = 12 pixels across and 1072 - 866 = 206 down.
    EXPECT_EQ(v->MaxScrollX(), 832 - v->Width());
    EXPECT_EQ(v->MaxScrollY(), 1072 - v->Height());
    v->MouseWheel(-120);  // a notch towards the user: down the page
    EXPECT_EQ(v->ScrollY(), TReportPreviewPage::kWheelStep);
    // Far more notches than the 206 pixel range needs, so the position has to stop at the maximum.
    for (int i = 0; i < 20; ++i) v->MouseWheel(-120);
    EXPECT_EQ(v->ScrollY(), v->MaxScrollY());
    // Scrolled to the end, the page's foot and its margin are in sight.
    EXPECT_EQ(v->PageOrigin().Y + 1056 + TReportPreviewPage::kMargin, v->Height());
    TRecordingCanvas canvas;
    v->Paint(canvas);
    // At the end of the range the page's top is at 8 - 206 = -198, so its foot is at -198 + 1056 =
    // 858. That is 8 pixels above the bottom of the 866 pixel view, and a filled rectangle must
    // end exactly there.
    bool pageDrawn = false;
    for (const auto& item : canvas.Items())
      pageDrawn = pageDrawn || (item.kind == TRecordingCanvas::Item::FillRect && item.rect.Bottom == v->Height() - 8);
    EXPECT_TRUE(pageDrawn);
    // Positions outside the range are clamped at both ends: -5 becomes 0 and 100000 becomes the
    // maximum.
    v->ScrollTo(-5, 100000);
    EXPECT_EQ(v->ScrollX(), 0);
    EXPECT_EQ(v->ScrollY(), v->MaxScrollY());
    // The scale becomes about (820 - 16) / 816, or 0.985, so the page is still some 1040 pixels
    // high. It fits across but has to scroll down.
    d.Select(p.cbZoom, "Page Width");
    EXPECT_EQ(v->MaxScrollX(), 0);
    EXPECT_GT(v->MaxScrollY(), 0);
    // Page Down and Page Up turn pages, each shown from its top.
    d.Key(p.cbZoom, VK_NEXT);
    EXPECT_EQ(p.PageIndex(), 1u);
    EXPECT_EQ(v->ScrollY(), 0);
    d.Key(p.cbZoom, VK_NEXT);
    // The press before this one reached the last page, index 2. This one has nowhere to go and
    // must leave the index there.
    d.Key(p.cbZoom, VK_NEXT);
    EXPECT_EQ(p.PageIndex(), 2u);
    d.Key(p.cbZoom, VK_PRIOR);
    EXPECT_EQ(p.PageIndex(), 1u);
    d.Click(p.btnClose);
  });
  PrintReport(layout_, TReportDevice::Screen);
}

TEST_F(PreviewTest, ModelessPreviewStaysOpenUntilClosed) {
  layout_.Preview.Modal = false;
  TFormReportPreview* shown = nullptr;
  // A modeless preview has no modal handler to receive the form, so the create event is used to
  // get hold of it.
  layout_.OnPreviewFormCreate = [&](TForm& f) { shown = static_cast<TFormReportPreview*>(&f); };
  PrintReport(layout_, TReportDevice::Screen);
  ASSERT_NE(shown, nullptr);
  EXPECT_TRUE(shown->Visible());
  EXPECT_FALSE(shown->IsModal());
  // The reference is taken while the form is alive and becomes null when the form is freed. The
  // raw pointer must not be touched after that, so the last check goes through the reference.
  TComponentRef<TFormReportPreview> ref(shown);
  ui().Click(shown->btnClose);
  ui().Pump();
  EXPECT_EQ(ref.Get(), nullptr);  // freed when it closed
}

TEST_F(PreviewTest, PrintToFileProposesTheNameAndTheCloseEventReceivesTheChoice) {
  TestHome home("XDG_DOCUMENTS_DIR=\"$HOME/Docs\"");
  std::vector<std::string> closed;
  layout_.OnPrintDialogClose = [&](const std::string& name) { closed.push_back(name); };
  const std::string chosen = home.path() + "/elsewhere/List.pdf";
  ui().ExpectModal<TFormReportPrintDialog>([&](TFormReportPrintDialog& dlg, TUiDriver& d) {
    // The folder is the user's documents folder from the line above, and the proposal is there
    // even while the box is disabled. Only ticking print-to-file makes it editable.
    EXPECT_EQ(dlg.edFileName->Text(), home.path() + "/Docs/Club List.pdf");
    EXPECT_FALSE(dlg.edFileName->Enabled());
    d.Check(dlg.cbPrintToFile, true);
    EXPECT_TRUE(dlg.edFileName->Enabled());
    // Emptied first so that the typed path is the whole name and is not mixed with the proposed
    // one.
    dlg.edFileName->SetText("");
    d.Type(dlg.edFileName, chosen);
    d.Click(dlg.btnOK);
  });
  PrintReport(layout_, TReportDevice::Printer);
  // The event fires once, with the same path that the job carries below.
  EXPECT_EQ(closed, (std::vector<std::string>{chosen}));
  ASSERT_EQ(devices_->Jobs.size(), 1u);
  EXPECT_TRUE(devices_->Jobs[0].job.ToFile);
  EXPECT_EQ(devices_->Jobs[0].job.FileName, chosen);
  EXPECT_EQ(devices_->Jobs[0].job.DocumentName, "Club List");
}

TEST_F(PreviewTest, PrintingToAPrinterRecordsThePageModelOfTheChosenPages) {
  layout_.Page.PaperBin = "Manual Feed (Tray 1)";
  std::vector<std::string> closed;
  layout_.OnPrintDialogClose = [&](const std::string& name) { closed.push_back(name); };
  ui().ExpectModal<TFormReportPrintDialog>([](TFormReportPrintDialog& dlg, TUiDriver& d) {
    EXPECT_EQ(dlg.cbPrinter->Items.Count(), 2);
    d.Select(dlg.cbPrinter, "Headless Label Printer");
    // The range is picked before its limits are set. Both limits count from 1 and are included, so
    // 2 to 3 means two pages.
    d.Select(dlg.rgRange, "Pages");
    dlg.seFromPage->SetValue(2);
    dlg.seToPage->SetValue(3);
    d.Click(dlg.btnOK);
  });
  // PrintReport returns the model of the whole report, while the recorded job holds only the
  // chosen pages. That lets the two be compared.
  const TPageModel all = PrintReport(layout_, TReportDevice::Printer);
  ASSERT_EQ(devices_->Jobs.size(), 1u);
  const auto& job = devices_->Jobs[0];
  EXPECT_EQ(job.job.Printer, "Headless Label Printer");
  EXPECT_EQ(job.job.PaperBin, "Manual Feed (Tray 1)");
  EXPECT_FALSE(job.job.ToFile);
  // The event is also raised when printing to paper, with an empty name.
  EXPECT_EQ(closed, (std::vector<std::string>{""}));
  ASSERT_EQ(job.model.Pages.size(), 2u);
  // The job numbers its pages afresh, so its first page is the report's second. The six characters
  // cut off are the "page 2" heading, and everything after it must match.
  EXPECT_EQ(job.model.DumpPage(0), "page 1" + all.DumpPage(1).substr(6));

  // Cancel prints nothing and tells nobody.
  ui().ExpectModal<TFormReportPrintDialog>([](TFormReportPrintDialog& dlg, TUiDriver& d) { d.Click(dlg.btnCancel); });
  PrintReport(layout_, TReportDevice::Printer);
  // Both counts still stand at 1 from the first print, so the cancelled one added nothing.
  EXPECT_EQ(devices_->Jobs.size(), 1u);
  EXPECT_EQ(closed.size(), 1u);
}

TEST_F(PreviewTest, PreviewPrintButtonOpensThePrintDialog) {
  // The click on btnPrint opens the dialog from inside this handler. The next click, on btnClose,
  // comes after the dialog has been answered by the handler registered below.
  ui().ExpectModal<TFormReportPreview>([](TFormReportPreview& p, TUiDriver& d) { d.Click(p.btnPrint); d.Click(p.btnClose); });
  ui().ExpectModal<TFormReportPrintDialog>([](TFormReportPrintDialog& dlg, TUiDriver& d) { d.Click(dlg.btnOK); });
  PrintReport(layout_, TReportDevice::Screen);
  ASSERT_EQ(devices_->Jobs.size(), 1u);
  // The range was left alone in the dialog, so all three pages are printed.
  EXPECT_EQ(devices_->Jobs[0].model.Pages.size(), 3u);
}

}  // namespace
}  // namespace kstest
