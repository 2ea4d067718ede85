// The household ledger's "Account Statement": a fee row being edited is
// saved first, then the household account statement opens on this
// household alone.
#include <gtest/gtest.h>

#include "app/reports/household_account_statement.h"
#include "app/reports/reports_registration.h"
#include "tests/app/finances/ledger_fixture.h"

namespace kstest::foundation {
namespace {

TEST_F(LedgerTest, AccountStatementSavesTheFeeBeingEditedAndOpensTheStatement) {
  ks::RegisterReportWindows();
  ks::TFormHouseholdLedger* w = Open();
  ASSERT_NE(w, nullptr);
  ASSERT_TRUE(w->tblFee->Locate("Fee_ID", ks::Variant(E), {}));
  w->tblFee->Edit();
  w->tblFee->FieldByName("Note")->SetAsString("paid at the door");
  ui().ExpectModal<ks::TReportHouseholdAccountStatement>([](ks::TReportHouseholdAccountStatement& f, ks::TUiDriver& d) {
    EXPECT_TRUE(f.cxRadioButtonHousehold->Checked());
    EXPECT_EQ(f.cxTextEditHousehold->Text(), "Tester");
    d.Click(f.btnClose);
  });
  ui().Click(w->dxBarButtonAccountStatement);
  EXPECT_EQ(Value("select Note from Fee where Fee_ID = " + std::to_string(E)), "paid at the door");
}

}  // namespace
}  // namespace kstest::foundation
