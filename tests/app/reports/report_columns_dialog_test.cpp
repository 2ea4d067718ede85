// The column chooser over report 130's columns.
#include <gtest/gtest.h>

#include "app/reports/report_columns_dialog.h"
#include "platform/grid/griddriver.h"
#include "tests/app/foundation/foundation_fixture.h"
#include "tests/app/reports/report_fixture.h"

namespace kstest::foundation {
namespace {

// Drives the column chooser through its real modal loop and checks what it leaves in
// Report_Column. SetUp replaces the table's rows with four visible columns of report 130 and one
// row of report 100. Choose opens the dialog for 130, hands it to a script that clicks grid cells
// and buttons, and returns the modal result. Visible then reads the whole table back, so one
// string comparison covers both the edited rows and the other report's row.
class ReportColumnsTest : public BusinessTest {
 protected:
  void SetUp() override {
    BusinessTest::SetUp();
    Exec("delete from Report_Column");
    int order = 1;
    for (const char* field : {"Attend", "Dues", "Bible", "Book"}) {
      Exec("insert into Report_Column (ReportID, SortOrder, FieldName, IsVisible, DisplayName) values (130, " +
           std::to_string(order++) + ", '" + field + "', True, '" + field + "')");
    }
    // A row of another report: it must neither appear among the chooser's four rows nor change on
    // OK.
    Exec("insert into Report_Column (ReportID, SortOrder, FieldName, IsVisible, DisplayName) values "
         "(100, 1, 'Other', True, 'Other')");
  }
  // Shows the chooser for report 130 with Script driving it.
  TModalResult Choose(std::function<void(TFormReportColumnsDlg&, TGridDriver&, TUiDriver&)> Script) {
    auto* dlg = MakeForm<TFormReportColumnsDlg>(Application);
    dlg->SetReportID(130);
    // The script has to be registered before ShowModalAndFree, which returns only once the dialog
    // is closed.
    ui().ExpectModal<TFormReportColumnsDlg>([Script](TFormReportColumnsDlg& d, TUiDriver& drv) {
      TGridDriver grid(drv);
      Script(d, grid, drv);
    });
    const TModalResult r = ShowModalAndFree(dlg);
    ui().Pump();
    return r;
  }
  std::string Visible() { return Rows("select ReportID, SortOrder, FieldName, IsVisible from Report_Column order by ReportID, SortOrder"); }
};

TEST_F(ReportColumnsTest, TheDuesNoteShowsWhenDuesAreNotCollected) {
  for (bool collected : {true, false}) {
    Exec(std::string("update \"Option\" set DuesAreCollected = ") + (collected ? "True" : "False"));
    // The option was changed by SQL behind the table's back; closing tblOption keeps an already
    // open copy of the record from answering with the old value.
    DM1()->tblOption->Close();
    Choose([&](TFormReportColumnsDlg& d, TGridDriver&, TUiDriver& drv) {
      EXPECT_EQ(d.pnlNoteDues->Visible(), !collected);
      EXPECT_TRUE(d.pnlNoteSpace->Visible());
      EXPECT_EQ(d.cxGrid1DBTableView1->RowCount(), 4);
      drv.Click(d.btnCancel);
    });
  }
}

TEST_F(ReportColumnsTest, OkStoresEveryChangeAndUncheckingAllIsAllowed) {
  EXPECT_EQ(Choose([](TFormReportColumnsDlg& d, TGridDriver& grid, TUiDriver& drv) {
              // Rows count from 0 and start visible, so clicking rows 0 and 2 clears Attend and
              // Bible.
              grid.ClickCell(d.cxGrid1DBTableView1, 0, "colIsVisible");
              grid.ClickCell(d.cxGrid1DBTableView1, 2, "colIsVisible");
              drv.Click(d.btnOK);
            }),
            mrOk);
  EXPECT_EQ(Visible(), "100,1,Other,True|130,1,Attend,False|130,2,Dues,True|130,3,Bible,False|130,4,Book,True");
  Choose([](TFormReportColumnsDlg& d, TGridDriver& grid, TUiDriver& drv) {
    // The second dialog starts from the stored state: only Dues and Book are still checked, and
    // clearing them leaves no visible column.
    for (int row : {1, 3}) grid.ClickCell(d.cxGrid1DBTableView1, row, "colIsVisible");
    drv.Click(d.btnOK);
  });
  EXPECT_EQ(Visible(), "100,1,Other,True|130,1,Attend,False|130,2,Dues,False|130,3,Bible,False|130,4,Book,False");
}

TEST_F(ReportColumnsTest, CancelKeepsTheRowThatWasLeftAndDropsTheCurrentOne) {
  EXPECT_EQ(Choose([](TFormReportColumnsDlg& d, TGridDriver& grid, TUiDriver& drv) {
              grid.ClickCell(d.cxGrid1DBTableView1, 0, "colIsVisible");
              // Clicking row 1 leaves row 0, which stores its change at once. The change to Dues
              // is still pending when Cancel comes, so only Attend ends as False.
              grid.ClickCell(d.cxGrid1DBTableView1, 1, "colIsVisible");
              drv.Click(d.btnCancel);
            }),
            mrCancel);
  EXPECT_EQ(Visible(), "100,1,Other,True|130,1,Attend,False|130,2,Dues,True|130,3,Bible,True|130,4,Book,True");
}

}  // namespace
}  // namespace kstest::foundation
