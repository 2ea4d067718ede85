// The household ledger's tests: the business fixture's folder (club year
// 2026-2027, club date 2026-11-11) with the finance windows registered and
// household 9001 holding Ann (T&T, her session rows unpaid) and three fees:
// her dues D 35.00 (created 1 September), an event E 20.00 (5 September)
// and a book B 12.50 (10 September), no payments.  The money invariants
// hold at the end of every case.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "app/finances/finances_registration.h"
#include "app/finances/household_ledger.h"
#include "app/foundation/form_manager.h"
#include "app/foundation/session_state.h"
#include "platform/grid/griddriver.h"
#include "tests/app/main/business_fixture.h"

namespace kstest::foundation {

class LedgerTest : public BusinessTest {
 protected:
  void SetUp() override {
    BusinessTest::SetUp();
    ks::SetIsPrimaryDatabase(true);
    FManager = std::make_unique<ks::TFormManager>();
    ks::SetFormManager(FManager.get());
    ks::RegisterFinanceWindows();
    Member(9101, "Ann", "T&T");
    Sessions(9101, "T&T");
    D = NewFee("DUES", "Annual Dues", "35", "2026-09-01", true);
    E = NewFee("EVT", "Fall Event", "20", "2026-09-05");
    B = NewFee("BOOK", "Handbook", "12.5", "2026-09-10");
  }
  void TearDown() override {
    CloseLedgers();
    EXPECT_EQ(BrokenMoneyInvariants(), std::vector<std::string>{});
    ks::SetFormManager(nullptr);
    FManager.reset();
    BusinessTest::TearDown();
  }

  // A fee of Ann's; its ID.
  int32_t NewFee(const std::string& anItem, const std::string& aDescription, const std::string& anAmount,
                 const std::string& aCreated, bool aForDues = false) {
    Exec("insert into Fee (Household_ID, Person_ID, Club_Year, Fee_Description, Item_Number, Amount, Balance_Due, "
         "For_Dues, Waived, IsSelected, Created) values (9001, 9101, '2026-2027', '" + aDescription + "', '" + anItem +
         "', " + anAmount + ", " + anAmount + ", " + (aForDues ? "True" : "False") + ", False, False, '" + aCreated +
         " 10:00:00')");
    return std::stoi(Value("select max(Fee_ID) from Fee"));
  }
  // A payment of the household, all of it unapplied; its ID.
  int32_t UnappliedPayment(const std::string& anAmount, const std::string& aType = "Check") {
    Exec("insert into Payment (Household_ID, Amount, Unapplied_Amt, Type, Reference, Payor, Note, Date_Received, "
         "Club_Year, Created, Created_By) values (9001, " + anAmount + ", " + anAmount + ", '" + aType +
         "', '1001', 'Pat Tester', 'spring', '2026-10-07', '2026-2027', '2026-10-07 09:00:00', 100)");
    return std::stoi(Value("select max(Payment_ID) from Payment"));
  }

  ks::TFormHouseholdLedger* Ledger() const {
    for (ks::TForm* f : FManager->Windows())
      if (auto* l = dynamic_cast<ks::TFormHouseholdLedger*>(f)) return l;
    return nullptr;
  }
  ks::TFormHouseholdLedger* Open(int32_t aHousehold = 9001) {
    FManager->OpenForm(ks::HouseholdLedgerFormClass, aHousehold);
    return Ledger();
  }
  void CloseLedgers() {
    for (ks::TForm* f : FManager->Windows()) {
      if (auto* l = dynamic_cast<ks::TFormHouseholdLedger*>(f)) l->CancelAllChanges();
      delete f;
    }
  }
  ks::TFormManager& Manager() { return *FManager; }

  // The fee's row of the fee grid.
  int FeeRow(ks::TFormHouseholdLedger& w, int32_t aFee) {
    ks::TGridView* v = w.cxGridFeesTV1;
    return v->RowOfRecord(v->DataController().FindRecordByKey(std::to_string(aFee)));
  }
  // Ticks (or unticks) the fee as a user clicks its selection cell.
  void Tick(ks::TFormHouseholdLedger& w, int32_t aFee) {
    ks::TGridDriver grid(ui());
    EXPECT_TRUE(grid.ClickCell(w.cxGridFeesTV1, FeeRow(w, aFee), "cxGridFeesTV1IsSelected")) << grid.LastRefusal();
  }
  void ChooseMode(ks::TFormHouseholdLedger& w, int aMode) {
    EXPECT_TRUE(ui().Select(w.cxComboBoxApplyPayment, w.cxComboBoxApplyPayment->Items[aMode]));
  }
  void EnterAmount(ks::TFormHouseholdLedger& w, const std::string& anAmount) {
    EXPECT_TRUE(ui().Retype(w.cxCurrencyEditAmount, anAmount));
  }
  ks::Currency Applied(int32_t aFee) {
    return Money("select Sum(Amount) from Fee_Payment where Fee_ID = " + std::to_string(aFee));
  }
  ks::Currency Balance(int32_t aFee) {
    return Money("select Balance_Due from Fee where Fee_ID = " + std::to_string(aFee));
  }
  int32_t LastPayment() { return std::stoi(Value("select max(Payment_ID) from Payment")); }

  int32_t D = 0, E = 0, B = 0;

 private:
  std::unique_ptr<ks::TFormManager> FManager;
};

}  // namespace kstest::foundation
