// The household ledger shown for real (Qt, offscreen) over the starting
// folder, club year 2026-2027, current club date 11/11/2026, for a
// household of the test's own (Ann Tester, her dues 35.00, an event 20.00
// and a book 12.50); pictures under $KS_SCREENSHOTS when set:
//
// household-ledger-mode1.png: "Household Ledger: Tester" in mode
// "STARTING with the fee(s) selected below": the selection column with the
// event and the book ticked by mouse clicks, 15.00 entered and the hint
// "Select the Fee(s) the payment should be applied to.".
// household-ledger-waived.png: payment type "Waived": amount and mode
// locked, payor "Waived", the waive note on yellow under the entry area.
// household-ledger-payments.png: the Payments tab after a 32.50 post, the
// payment expanded with its two applications.
// household-ledger-unapplied.png: the Unapplied Payments tab with a 25.00
// check, its three commands.
// household-ledger-unpaid.png: "2026-2027" / "Unpaid Fees" with last
// year's unpaid fee hidden: the "other Club Years" note on yellow.
// household-ledger-payment-edit.png: the Payments tab with the reference
// of a payment being typed in its cell.
// household-ledger-docked.png: the registration window's Step 2 with the
// ledger docked, without its close, statement, picker and stay-on-top
// buttons.
#include <gtest/gtest.h>

#include <string>

#include "app/finances/finances_registration.h"
#include "app/finances/household_ledger.h"
#include "app/foundation/form_manager.h"
#include "app/foundation/session_state.h"
#include "app/main/main_routines.h"
#include "app/members/members_registration.h"
#include "app/members/registration_window.h"
#include "platform/qt/qtapp.h"
#include "tests/app/qt/qt_pictures.h"
#include "tests/support/temp_dir.h"

namespace ks {
namespace {

class HouseholdLedgerPicturesQtTest : public kstest::qtpictures::TDataModulesQtTest {
 protected:
  void SetUp() override {
    TDataModulesQtTest::SetUp();
    StartOnTheClubDate();
    SetFormManager(&Manager);
    RegisterFinanceWindows();
    Exec("update \"Option\" set PayorNameForWaivedFees = 'Waived', HHLedger_ApplyPaymentIndex = 0");
    Exec("insert into Household (Household_ID, Filing_Name, Mailing_Name) values (9001, 'Tester', 'The Testers')");
    Exec("insert into Person (Person_ID, Household_ID, First_Name, Last_Name, Preferred_Name, Mailing_Name, "
         "Filing_Name, Member_Type, Status) values (9101, 9001, 'Ann', 'Tester', 'Ann', 'Ann Tester', 'Tester, Ann', "
         "'Clubber', 'Active')");
    const struct {
      const char* Item;
      const char* Description;
      const char* Amount;
      const char* Dues;
      const char* Created;
    } fees[] = {{"DUES", "Annual Dues", "35", "True", "2026-09-01"},
                {"EVT", "Fall Event", "20", "False", "2026-09-05"},
                {"BOOK", "Handbook", "12.5", "False", "2026-09-10"}};
    for (const auto& f : fees)
      Exec(std::string("insert into Fee (Household_ID, Person_ID, Club_Year, Item_Number, Fee_Description, Amount, ") +
           "Balance_Due, For_Dues, Waived, IsSelected, Created) values (9001, 9101, '2026-2027', '" + f.Item + "', '" +
           f.Description + "', " + f.Amount + ", " + f.Amount + ", " + f.Dues + ", False, False, '" + f.Created +
           " 10:00:00')");
  }
  void TearDown() override {
    for (TForm* f : Manager.Windows()) {
      if (auto* l = dynamic_cast<TFormHouseholdLedger*>(f)) l->CancelAllChanges();
      if (auto* r = dynamic_cast<TFormRegistration*>(f)) r->CancelAllChanges();
      delete f;
    }
    TFormManager::UnregisterFormClass(HouseholdLedgerFormClass);
    TFormManager::UnregisterDialogClass(HouseholdLedgerDialogClass);
    TFormManager::UnregisterFormClass(RegistrationFormClass);
    SetFormManager(nullptr);
    TDataModulesQtTest::TearDown();
  }
  void Save(TForm& aForm, const std::string& aName) { kstest::qtpictures::SaveWindowPng(aForm, Dir.path(), aName); }
  TFormHouseholdLedger* Open() {
    Manager.OpenForm(HouseholdLedgerFormClass, 9001);
    for (TForm* f : Manager.Windows())
      if (auto* l = dynamic_cast<TFormHouseholdLedger*>(f)) return l;
    return nullptr;
  }
  int32_t FeeID(const std::string& anItem) {
    return std::stoi(Value("select Fee_ID from Fee where Household_ID = 9001 and Item_Number = '" + anItem + "'"));
  }
  // A mouse click on the fee's selection cell, as the user makes it.
  void ClickTick(TFormHouseholdLedger& w, int32_t aFee) {
    TGridView* v = w.cxGridFeesTV1;
    const int row = v->RowOfRecord(v->DataController().FindRecordByKey(std::to_string(aFee)));
    const TRect cell = qt::GridCellRect(*w.cxGridFees, row, w.cxGridFeesTV1IsSelected);
    ASSERT_GT(cell.Width(), 0) << "the selection cell of row " << row << " is out of sight";
    qt::ClickControl(*w.cxGridFees, (cell.Left + cell.Right) / 2, (cell.Top + cell.Bottom) / 2);
    qt::TurnEventLoop();
    Application->ProcessMessages();
  }

  kstest::TempDir Dir;
  TMainWindowRoutines Routines;
  TFormManager Manager;
};

TEST_F(HouseholdLedgerPicturesQtTest, TicksByMouseTheWaivedStateThePaymentsAndUnappliedTabs) {
  TFormHouseholdLedger* w = Open();
  ASSERT_NE(w, nullptr);
  w->cxComboBoxApplyPayment->UserSelect(amStartingWithSelected);
  ASSERT_TRUE(w->cxGridFeesTV1IsSelected->Visible());
  Application->ProcessMessages();
  qt::TurnEventLoop();
  ClickTick(*w, FeeID("EVT"));
  ClickTick(*w, FeeID("BOOK"));
  EXPECT_EQ(Value("select Count(*) from Fee where Household_ID = 9001 and IsSelected = True"), "2");
  EXPECT_EQ(w->SumOfSelectedFeesBalance(), StrToCurr("32.5"));
  w->cxCurrencyEditAmount->SetText("15.00");
  EXPECT_EQ(w->lblSelectionHint->Caption(), "Select the Fee(s) the payment should be applied to.");
  EXPECT_TRUE(w->btnPostPayment->Enabled());
  Save(*w, "household-ledger-mode1.png");
  // A second click on the book takes its tick off again.
  ClickTick(*w, FeeID("BOOK"));
  EXPECT_EQ(Value("select Count(*) from Fee where Household_ID = 9001 and IsSelected = True"), "1");

  w->cxComboBoxPaymentType->UserSelect(w->cxComboBoxPaymentType->Items.IndexOf("Waived"));
  EXPECT_FALSE(w->cxComboBoxApplyPayment->Enabled());
  EXPECT_EQ(w->lblHouseholdMessage->Color(), clYellow);
  Save(*w, "household-ledger-waived.png");
  w->cxComboBoxPaymentType->UserSelect(0);

  w->cxComboBoxApplyPayment->UserSelect(amAllUnpaid);
  w->cxCurrencyEditAmount->SetText("32.50");
  w->btnPostPayment->Click();
  Application->ProcessMessages();
  EXPECT_EQ(Value("select Count(*) from Fee_Payment where Fee_ID in (select Fee_ID from Fee where Household_ID = "
                  "9001)"),
            "2");
  ASSERT_TRUE(w->cxPageControlLedger->UserSelect(w->cxTabSheetPayments));
  w->cxGridPayments->ExpandAllDetails(true);
  Save(*w, "household-ledger-payments.png");

  Exec("insert into Payment (Household_ID, Amount, Unapplied_Amt, Type, Reference, Payor, Date_Received, Club_Year) "
       "values (9001, 25, 25, 'Check', '1001', 'Pat Tester', '2026-10-07', '2026-2027')");
  w->RefreshTheList();
  ASSERT_TRUE(w->cxTabSheetUnapplied->Enabled());
  ASSERT_TRUE(w->cxPageControlLedger->UserSelect(w->cxTabSheetUnapplied));
  Save(*w, "household-ledger-unapplied.png");
}

TEST_F(HouseholdLedgerPicturesQtTest, UnpaidFeesOfTheYearAndAPaymentEditedInItsCell) {
  Exec("insert into Fee (Household_ID, Person_ID, Club_Year, Item_Number, Fee_Description, Amount, Balance_Due, "
       "For_Dues, Waived, IsSelected, Created) values (9001, 9101, '2025-2026', 'OLD', 'Last Year', 10, 10, False, "
       "False, False, '2025-09-01 10:00:00')");
  Exec("insert into Payment (Household_ID, Amount, Unapplied_Amt, Type, Reference, Payor, Date_Received, Club_Year) "
       "values (9001, 5, 0, 'Check', '1001', 'Pat Tester', '2026-10-07', '2026-2027')");
  Exec("insert into Fee_Payment (Fee_ID, Payment_ID, Amount, Person_ID) values (" + std::to_string(FeeID("DUES")) +
       ", " + Value("select max(Payment_ID) from Payment") + ", 5, 9101)");
  Exec("update Fee set Balance_Due = 30 where Fee_ID = " + std::to_string(FeeID("DUES")));
  TFormHouseholdLedger* w = Open();
  ASSERT_NE(w, nullptr);
  w->cxComboBoxShow->UserSelect(w->cxComboBoxShow->Items.IndexOf("Unpaid Fees"));
  Application->ProcessMessages();
  EXPECT_EQ(w->cxGridFeesTV1->RowCount(), 3);
  EXPECT_EQ(w->lblHouseholdMessage->Caption(),
            "Note: This payment will be applied to unpaid Fees which may not be visible in the Fee grid because they "
            "are from other Club Years.");
  EXPECT_EQ(w->lblHouseholdMessage->Color(), clYellow);
  Save(*w, "household-ledger-unpaid.png");

  ASSERT_TRUE(w->cxPageControlLedger->UserSelect(w->cxTabSheetPayments));
  Application->ProcessMessages();
  qt::TurnEventLoop();
  const TRect cell = qt::GridCellRect(*w->cxGridPayments, 0, w->cxGridPaymentsTV1Reference);
  ASSERT_GT(cell.Width(), 0);
  qt::ClickControl(*w->cxGridPayments, (cell.Left + cell.Right) / 2, (cell.Top + cell.Bottom) / 2);
  qt::TurnEventLoop();
  qt::TypeIntoWindow(*w, "77");
  qt::TurnEventLoop();
  Application->ProcessMessages();
  EXPECT_TRUE(IsEditMode(w->qryPaymentGrid->State()));
  EXPECT_TRUE(w->ActionSavePayment->Enabled());
  Save(*w, "household-ledger-payment-edit.png");
}

TEST_F(HouseholdLedgerPicturesQtTest, DockedInTheRegistrationWindow) {
  RegisterRegistrationWindow();
  Manager.OpenForm(RegistrationFormClass, 9001);
  TFormRegistration* r = nullptr;
  for (TForm* f : Manager.Windows())
    if (auto* found = dynamic_cast<TFormRegistration*>(f)) r = found;
  ASSERT_NE(r, nullptr);
  ASSERT_TRUE(r->cxPageControl1->UserSelect(r->cxTabSheetStep2));
  EXPECT_FALSE(r->lblLedgerNotAvailable->Visible());
  Save(*r, "household-ledger-docked.png");
}

}  // namespace
}  // namespace ks
