// The reports' windows shown for real (Qt, offscreen) over the starting
// folder, club year 2026-2027, driven by real mouse clicks (pictures under
// $KS_SCREENSHOTS when set):
//
// reports-tab.png: a stand-in main window with its "Reports" tab and on it
// the report list: the tool bar with "Open the selected report", "Hide
// Descriptions", the Layout drop-down and the tip, and the 25 report cards
// in title order, each with its bold title and up to four wrapped lines of
// its description.
// reports-tab-titles.png: the same after a click on "Hide Descriptions":
// titles only, the button now "Show Descriptions".
// report-window.png: a test report window with every control of the base:
// the description, the selection criteria (clubs, teams, member type,
// status, code with its note), the shading option with its colour list
// enabled after a click on its check box, and Print, Preview and Close.
// report-columns-dialog.png: the column chooser of report 130 over four
// columns, the first unchecked by a click and the second focused, the two
// yellow notes (dues are not collected).
// The same pictures are taken again on a virtual display with a window
// manager, at scales 1 and 2, under "xvfb-1" and "xvfb-2".
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>

#include "app/foundation/form_manager.h"
#include "app/foundation/session_state.h"
#include "app/reports/report_columns_dialog.h"
#include "app/reports/report_list.h"
#include "app/reports/report_window_base.h"
#include "app/reports/reports_registration.h"
#include "platform/qt/qtapp.h"
#include "platform/ui/containers.h"
#include "tests/app/qt/qt_pictures.h"
#include "tests/support/screenshots.h"
#include "tests/support/temp_dir.h"
#include "tests/support/xvfb.h"
#include "tests/app/foundation/tabbed_main_shell.h"

namespace ks {
namespace {

// A report window of the base with nothing of its own.
class TPictureReport : public TReportDataEntryAncestor {
 public:
  using TReportDataEntryAncestor::TReportDataEntryAncestor;
  std::string ClassName() const override { return "TPictureReport"; }
  std::string ResourceName() const override { return "TReportDataEntryAncestor"; }
  void SetupReport() override {
    lblDescription->SetCaption("A listing of Members that have earned awards according to the selection criteria "
                               "entered below.");
  }
  int GetReportID() override { return 115; }
  TReportLayout GetReportToPrint() override { return {}; }
  void BuildAndOpenQuery() override {}
};

using kstest::foundation::TTabbedMainShell;

class ReportsQtTest : public kstest::qtpictures::TDataModulesQtTest {
 protected:
  void Save(TForm& aForm, const std::string& aName) { kstest::qtpictures::SaveWindowPng(aForm, Dir.path(), aName); }
  // A click in the middle of a shown control.
  static void Click(TControl& aControl) {
    qt::ClickControl(aControl, aControl.Width() / 2, aControl.Height() / 2);
    Application->ProcessMessages();
    qt::TurnEventLoop();
  }
  kstest::TempDir Dir;
};

TEST_F(ReportsQtTest, TheReportsTabWithAndWithoutDescriptions) {
  TTabbedMainShell shell(TTabbedMainShell::TTabs{{"TabSheetReports", "Reports"}});
  TFormManager manager;
  SetFormManager(&manager);
  RegisterReportWindows();
  shell.Main->SetBounds(0, 0, 1100, 760);
  shell.Main->Show();
  manager.DisplayListOnTabSheet(shell.Tabs[0]);
  auto* list = dynamic_cast<TFormReportList*>(manager.FormsWithList(16));
  ASSERT_NE(list, nullptr);
  EXPECT_EQ(list->cxGridCardView->RowCount(), 25);
  Save(*shell.Main, "reports-tab.png");
  Click(*list->dxBarButtonShowDescriptions);
  EXPECT_FALSE(list->DescriptionsShown());
  EXPECT_EQ(list->dxBarButtonShowDescriptions->Caption(), "Show Descriptions");
  Save(*shell.Main, "reports-tab-titles.png");
  manager.CloseAllLists();
  Application->ProcessMessages();
  TFormManager::UnregisterListClass(16);
  SetFormManager(nullptr);
}

TEST_F(ReportsQtTest, AReportWindowWithEveryControlOfTheBase) {
  SetCurrentClubYear("2026-2027");
  auto* w = MakeForm<TPictureReport>(Application);
  w->Show();
  Application->ProcessMessages();
  qt::TurnEventLoop();
  EXPECT_FALSE(w->applyShadingColorCombo->Enabled());
  Click(*w->applyShadingCheckBox);
  EXPECT_TRUE(w->applyShadingCheckBox->Checked());
  EXPECT_TRUE(w->applyShadingColorCombo->Enabled());
  Save(*w, "report-window.png");
  // Close by a click saves the criteria.
  Click(*w->btnClose);
  Application->ProcessMessages();
  EXPECT_EQ(Value("select Component_Value from Report_Mod where ReportID = 115 and Component_Name = "
                  "'applyShadingCheckBox'"),
            "True");
}

TEST_F(ReportsQtTest, TheColumnChooser) {
  Exec("delete from Report_Column");
  int order = 1;
  for (const char* field : {"Attendance", "Dues", "Bible", "Handbook"})
    Exec("insert into Report_Column (ReportID, SortOrder, FieldName, IsVisible, DisplayName) values (130, " +
         std::to_string(order++) + ", '" + field + "', True, '" + field + "')");
  Exec("update \"Option\" set DuesAreCollected = False");
  auto* dlg = MakeForm<TFormReportColumnsDlg>(Application);
  dlg->SetReportID(130);
  dlg->Show();
  Application->ProcessMessages();
  qt::TurnEventLoop();
  ASSERT_EQ(dlg->cxGrid1DBTableView1->RowCount(), 4);
  const TRect cell = qt::GridCellRect(*dlg->cxGrid1, 0, dlg->colIsVisible);
  ASSERT_GT(cell.Width(), 0);
  qt::ClickControl(*dlg->cxGrid1, (cell.Left + cell.Right) / 2, (cell.Top + cell.Bottom) / 2);
  Application->ProcessMessages();
  // To the next row, which posts the first.
  const TRect next = qt::GridCellRect(*dlg->cxGrid1, 1, dlg->colDisplayName);
  qt::ClickControl(*dlg->cxGrid1, (next.Left + next.Right) / 2, (next.Top + next.Bottom) / 2);
  Application->ProcessMessages();
  qt::TurnEventLoop();
  EXPECT_EQ(Value("select IsVisible from Report_Column where ReportID = 130 and SortOrder = 1"), "False");
  EXPECT_TRUE(dlg->pnlNoteDues->Visible());
  Save(*dlg, "report-columns-dialog.png");
  Click(*dlg->btnOK);
  Application->ProcessMessages();
  EXPECT_EQ(Value("select IsVisible from Report_Column where ReportID = 130 and SortOrder = 1"), "False");
  EXPECT_EQ(Value("select IsVisible from Report_Column where ReportID = 130 and SortOrder = 2"), "True");
}

TEST_F(ReportsQtTest, PicturesOnARealDisplay) {
  if (kstest::UnderXvfb()) GTEST_SKIP() << "already on the virtual display";
  if (!kstest::HaveXvfb()) GTEST_SKIP() << "xvfb-run is not installed (scripts/setup.sh installs it)";
  for (const char* scale : {"1", "2"}) {
    SCOPED_TRACE(scale);
    const std::string pictures = kstest::ScreenshotPath(Dir.path(), std::string("xvfb-") + scale);
    std::filesystem::create_directories(pictures);
    std::string output;
    EXPECT_EQ(kstest::RunUnderXvfb("ReportsQtTest.The*:ReportsQtTest.AReport*", pictures, scale, output), 0) << output;
    for (const char* png : {"reports-tab.png", "reports-tab-titles.png", "report-window.png", "report-columns-dialog.png"})
      EXPECT_TRUE(std::filesystem::exists(pictures + "/" + png)) << png;
  }
}

}  // namespace
}  // namespace ks
