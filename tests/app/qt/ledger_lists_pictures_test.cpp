// The ledger lists and the receipts report under Qt (offscreen) over the
// starting folder's sample fees and payments of 2026-2027, the lists docked
// on a stand-in main window (pictures under $KS_SCREENSHOTS when set):
//
// ledger-fee-list.png: the Fees tab on "All Fees" of 2026-2027 grouped by
// household, the groups expanded with their "Total Amount", "Total Paid",
// "Balance" and "# Fees" footers, and both bars (the second with its
// received date).
// payments-received.png: the Payments Received tab on "All Dates" with its
// first two payments expanded to the fees they paid.
// receipts-window.png: the receipts report window over the whole club
// year, "Detail" chosen.
// receipts-summary.png: the last page of that report, rendered from its
// PDF: the summary with its counts and sums and the offerings by fund.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "app/finances/finances_registration.h"
#include "app/finances/ledger_fee_list.h"
#include "app/finances/ledger_payment_lists.h"
#include "app/foundation/form_manager.h"
#include "app/foundation/session_state.h"
#include "app/main/main_routines.h"
#include "app/reports/receipts_report.h"
#include "platform/qt/qtapp.h"
#include "platform/qt/qtreport.h"
#include "platform/report/engine.h"
#include "platform/ui/editors.h"
#include "tests/app/foundation/tabbed_main_shell.h"
#include "tests/app/qt/qt_pictures.h"
#include "tests/support/command_output.h"
#include "tests/support/screenshots.h"
#include "tests/support/temp_dir.h"

namespace ks {
namespace {

using kstest::foundation::TTabbedMainShell;

class LedgerListsQtTest : public kstest::qtpictures::TDataModulesQtTest {
 protected:
  kstest::TempDir Dir;
};

TEST_F(LedgerListsQtTest, PicturesOfTheListsAndTheReceiptsSummary) {
  StartOnTheClubDate();
  TMainWindowRoutines routines;
  TFormManager manager;
  SetFormManager(&manager);
  RegisterFinanceWindows();
  {
    TTabbedMainShell shell({{"TabSheetLedgerFees", "Fees"}, {"TabSheetPaymentsReceived", "Payments Received"}},
                           TTabbedMainShell::TLook{.Width = 1200, .Height = 600});
    shell.Pages->SetActivePage(shell.Tabs[0]);
    manager.DisplayListOnTabSheet(shell.Tabs[0]);
    auto* fees = dynamic_cast<TFormLedgerFeeList*>(manager.FormsWithList(3));
    ASSERT_NE(fees, nullptr);
    fees->cbShow->SetItemIndex(fees->cbShow->Items.IndexOf("All Fees"));
    fees->cbShow->OnChange(fees->cbShow);
    ASSERT_GT(fees->View()->RowCount(), 0);
    EXPECT_EQ(fees->View()->GroupByColumn(fees->colvHousehold_Filing_Name, 0), "");
    fees->View()->FullExpand();
    kstest::qtpictures::SaveWindowPng(*shell.Main, Dir.path(), "ledger-fee-list.png");

    shell.Pages->SetActivePage(shell.Tabs[1]);
    manager.DisplayListOnTabSheet(shell.Tabs[1]);
    auto* received = dynamic_cast<TFormLedgerPaymentsReceivedList*>(manager.FormsWithList(12));
    ASSERT_NE(received, nullptr);
    received->cbClubDate->SetItemIndex(0);
    received->cbClubDate->OnChange(received->cbClubDate);
    int expanded = 0;
    TGridView* tv = received->View();
    for (int r = 0; r < tv->RowCount() && expanded < 2; ++r) {
      const int record = tv->Row(r).record;
      if (tv->Row(r).kind != TGridRow::Data || received->cxGrid->DetailRecords(received->cxGridLevel2, record).empty())
        continue;
      received->cxGrid->SetDetailExpanded(record, true);
      ++expanded;
    }
    EXPECT_EQ(expanded, 2);
    kstest::qtpictures::SaveWindowPng(*shell.Main, Dir.path(), "payments-received.png");
    for (int n : {3, 12})
      if (TForm* f = manager.FormsWithList(n)) delete f;
  }
  SetFormManager(nullptr);

  Exec("delete from Report_Mod where ReportID = 158");
  auto* w = MakeForm<TReportReceipts>(Application, "Clubber", std::vector<std::string>{});
  w->Show();
  w->cxDateEditFrom->SetText("9/1/2026");
  w->cxDateEditTo->SetText("6/30/2027");
  kstest::qtpictures::SaveWindowPng(*w, Dir.path(), "receipts-window.png");
  w->PrepareReport();
  TReportRunOptions options;
  options.PrintDateTime = EncodeDate(2026, 11, 12);
  const TPageModel model = RunReport(w->GetReportToPrint(), options);
  ASSERT_FALSE(model.Pages.empty());
  const std::string pdf = Dir.path() + "/receipts.pdf";
  qt::WriteReportPdf(model, pdf);
  const int last = static_cast<int>(model.Pages.size());
  const std::string first = kstest::PdfPageText(pdf, 1);
  EXPECT_NE(first.find("Receipts Report"), std::string::npos) << first;
  EXPECT_NE(first.find("Payments received from 9/1/2026 to 6/30/2027"), std::string::npos) << first;
  const std::string summary = kstest::PdfPageText(pdf, last);
  EXPECT_NE(summary.find("Sum of Actual* Payments and Offerings:"), std::string::npos) << summary;
  EXPECT_NE(summary.find("payment records in total"), std::string::npos) << summary;
  const std::string png = kstest::ScreenshotPath(Dir.path(), "receipts-summary.png");
  const std::string prefix = png.substr(0, png.size() - 4);
  const std::string page = std::to_string(last);
  EXPECT_EQ(std::system(("pdftoppm -png -r 60 -f " + page + " -l " + page + " -singlefile '" + pdf + "' '" + prefix +
                         "'")
                            .c_str()),
            0);
  EXPECT_TRUE(std::filesystem::exists(png) && std::filesystem::file_size(png) > 0) << png;
  w->Close();
  Application->ProcessMessages();
}

}  // namespace
}  // namespace ks
