// The household account statement under Qt (offscreen) over the starting
// folder's sample fees of 2026-2027 (pictures under $KS_SCREENSHOTS when
// set):
//
// account-statement-window.png: the statement window opened on one
// household: "The Household of:" chosen with its filing name, the status
// list and the household check list disabled, the members section and the
// window envelope ticked by mouse clicks with the envelope's Left and Top
// boxes enabled.
// account-statement-page1.png: the household's statement rendered from its
// PDF: the rule and "Household Account Statement" with the church's
// heading at the right, the mailing name and address in the envelope's
// window, the opening paragraph, the fees with their member, amount, total
// paid and balance and the sums, the members section, and the footer's
// print date and "Page 1 of 1".
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>

#include "app/foundation/session_state.h"
#include "app/foundation/shared_routines_lists.h"
#include "app/main/main_routines.h"
#include "app/reports/household_account_statement.h"
#include "engine/access/query.h"
#include "platform/qt/qtapp.h"
#include "platform/qt/qtreport.h"
#include "platform/report/engine.h"
#include "tests/app/qt/qt_pictures.h"
#include "tests/support/command_output.h"
#include "tests/support/screenshots.h"
#include "tests/support/temp_dir.h"

namespace ks {
namespace {

std::string FirstValue(const std::string& aSql) {
  ksdb::TKSDBQuery q(nullptr);
  q.SetDatabaseName(RavirDatabaseName);
  q.SetSQL(aSql);
  q.Open();
  return q.Eof() ? std::string() : q.Fields().Fields(0)->AsString();
}

class AccountStatementQtTest : public kstest::qtpictures::TDataModulesQtTest {
 protected:
  kstest::TempDir Dir;
};

TEST_F(AccountStatementQtTest, TheWindowAndAHouseholdsStatementPage) {
  StartOnTheClubDate();
  TMainWindowRoutines routines;
  // The first Active household with a fee of the year.
  const std::string household = FirstValue(
      "select H.Filing_Name from Household H where H.Status = 'Active' and H.Household_ID in (select Household_ID "
      "from Fee where Club_Year = '2026-2027') order by H.Filing_Name");
  ASSERT_FALSE(household.empty());
  const std::string mailing = FirstValue("select Mailing_Name from Household where Filing_Name = " + QuotedSqlText(household));
  auto* w = MakeForm<TReportHouseholdAccountStatement>(Application, "Clubber", std::vector<std::string>{household});
  w->Show();
  Application->ProcessMessages();
  qt::TurnEventLoop();
  qt::ClickControl(*w->cxCheckBoxMembers, 8, w->cxCheckBoxMembers->Height() / 2);
  qt::ClickControl(*w->cxCheckBoxEnvelope, 8, w->cxCheckBoxEnvelope->Height() / 2);
  Application->ProcessMessages();
  qt::TurnEventLoop();
  ASSERT_TRUE(w->cxCheckBoxMembers->Checked());
  ASSERT_TRUE(w->cxCheckBoxEnvelope->Checked());
  EXPECT_TRUE(w->cxSpinEditTop->Enabled());
  EXPECT_TRUE(w->cxRadioButtonHousehold->Checked());
  kstest::qtpictures::SaveWindowPng(*w, Dir.path(), "account-statement-window.png");

  w->PrepareReport();
  TReportRunOptions options;
  options.PrintDateTime = EncodeDate(2026, 11, 12);
  const TPageModel model = RunReport(w->GetReportToPrint(), options);
  ASSERT_FALSE(model.Pages.empty());
  const std::string pdf = Dir.path() + "/account-statement.pdf";
  qt::WriteReportPdf(model, pdf);
  const std::string text = kstest::PdfPageText(pdf);
  for (const std::string& expected :
       {std::string("Household Account Statement"), mailing, std::string("Total Pd"), std::string("Item Rcvd"),
        std::string("Household Members"), std::string("Page 1 of")})
    EXPECT_NE(text.find(expected), std::string::npos) << expected << "\n" << text;

  const std::string png = kstest::ScreenshotPath(Dir.path(), "account-statement-page1.png");
  const std::string prefix = png.substr(0, png.size() - 4);
  EXPECT_EQ(std::system(("pdftoppm -png -r 60 -f 1 -l 1 -singlefile '" + pdf + "' '" + prefix + "'").c_str()), 0);
  EXPECT_TRUE(std::filesystem::exists(png) && std::filesystem::file_size(png) > 0) << png;
  w->Close();
  Application->ProcessMessages();
}

}  // namespace
}  // namespace ks
