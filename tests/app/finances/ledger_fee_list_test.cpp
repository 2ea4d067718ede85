// The fee list (list 3) over the business fixture, docked on a stand-in main
// window's Ledger Fees tab and for one member.  Fees of the test's own:
//   Dues    Ann  2026-2027  35.00, unpaid, a dues fee
//   Book    Ann  2026-2027  10.00, paid by a 10.00 cash payment
//   Vest    Bob  2026-2027  20.00, unpaid, a uniform item (ZU01)
//   Old     Bob  2025-2026   5.00, unpaid
//   Family  the household   15.00, unpaid, no member
//   Camp    Cal  2026-2027  12.00, unpaid, of a second household
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "app/finances/finances_registration.h"
#include "app/finances/ledger_fee_list.h"
#include "app/foundation/form_manager.h"
#include "app/foundation/session_state.h"
#include "app/members/member_window.h"
#include "app/members/members_registration.h"
#include "platform/grid/griddriver.h"
#include "platform/runtime/sysutils.h"
#include "platform/ui/containers.h"
#include "platform/ui/editors.h"
#include "platform/ui/menus.h"
#include "tests/app/foundation/tabbed_main_shell.h"
#include "tests/app/main/business_fixture.h"

namespace ks {
namespace ledger_fee_list_test {
namespace {

using kstest::foundation::TTabbedMainShell;

constexpr int32_t kAnn = 9401, kBob = 9402, kCal = 9403;

// Stands in for the fee dialog: records what it was set up with.
struct TFeeCall {
  int Fee = -1, Household = -1, Person = -1;
};
TFeeCall GFeeCall;
class TRecordingFeeDlg : public TForm, public IFeeDialog {
 public:
  using TForm::TForm;
  void SetupRecord(int aRecord_ID, int aHousehold_ID, int aPerson_ID) override {
    GFeeCall = {aRecord_ID, aHousehold_ID, aPerson_ID};
  }
};

// Stands in for the account statement: records the names it was made with.
std::vector<std::string> GStatementNames;
class TRecordingStatement : public TForm {
 public:
  using TForm::TForm;
};

class LedgerFeeListTest : public kstest::foundation::BusinessTest {
 protected:
  void SetUp() override {
    BusinessTest::SetUp();
    SetIsPrimaryDatabase(true);
    FManager = std::make_unique<TFormManager>();
    SetFormManager(FManager.get());
    FShell = std::make_unique<TTabbedMainShell>(
        TTabbedMainShell::TTabs{{"TabSheetLedgerFees", "Fees"}, {"cxTabSheetFees", "Member Fees"}},
        TTabbedMainShell::TLook{.Width = 1200, .Height = 700});
    RegisterFinanceWindows();
    TFormManager::RegisterDialogClass("TFormFeeDlg",
                                      [](TComponent* Owner) -> TForm* { return new TRecordingFeeDlg(Owner); });
    TFormManager::RegisterReportClass(
        "TReportHouseholdAccountStatement",
        [](TComponent* Owner, const std::vector<std::string>& aNames, const std::string&) -> TForm* {
          GStatementNames = aNames;
          return new TRecordingStatement(Owner);
        });
    GFeeCall = {};
    GStatementNames.clear();
    Member(kAnn, "Ann", "Sparks");
    Member(kBob, "Bob", "T&T");
    Exec("update Role set Team_Name = 'Eagles' where Person_ID = 9401");
    Exec("insert into Household (Household_ID, Filing_Name, Mailing_Name) values (9002, 'Other', 'The Others')");
    Household = 9002;
    Member(kCal, "Cal", "Sparks");
    Household = 9001;
    Exec("delete from Inventory where Item_Number in ('ZU01', 'ZB01')");
    Exec("insert into Inventory (Item_Number, Description, Sell_Price, qty_in_stock, Is_Fee, In_Use, For_Dues, "
         "Is_Uniform, Vendor_ID, Obsolete, Multipack_Available, Order_Qty) values ('ZU01', 'Red Vest', 20, 3, True, "
         "True, False, True, 1, False, False, 1)");
    Exec("insert into Inventory (Item_Number, Description, Sell_Price, qty_in_stock, Is_Fee, In_Use, For_Dues, "
         "Is_Uniform, Vendor_ID, Obsolete, Multipack_Available, Order_Qty) values ('ZB01', 'Trail Book', 10, 3, True, "
         "True, False, False, 1, False, False, 1)");
    Fee(9001, kAnn, "2026-2027", "Dues", "", "35", "35", true);
    Fee(9001, kAnn, "2026-2027", "Book", "ZB01", "10", "0");
    Fee(9001, kBob, "2026-2027", "Vest", "ZU01", "20", "20");
    Fee(9001, kBob, "2025-2026", "Old", "", "5", "5");
    Fee(9001, 0, "2026-2027", "Family", "", "15", "15");
    Fee(9002, kCal, "2026-2027", "Camp", "", "12", "12");
    Exec("insert into Payment (Household_ID, Person_ID, Club_Year, Date_Received, Type, Amount, Unapplied_Amt, "
         "Payor) values (9001, 0, '2026-2027', '2026-11-04', 'Cash', 10, 0, 'Ann')");
    Exec("insert into Fee_Payment (Fee_ID, Payment_ID, Amount, Person_ID) values (" + FeeID("Book") + ", " +
         Value("select max(Payment_ID) from Payment") + ", 10, 9401)");
  }
  void TearDown() override {
    for (TForm* f : FManager->Windows()) {
      if (auto* w = dynamic_cast<IRecordWindow*>(f)) w->CancelAllChanges();
      delete f;
    }
    if (TForm* list = FManager->FormsWithList(3)) delete list;
    delete FMemberList;
    TFormManager::UnregisterReportClass("TReportHouseholdAccountStatement");
    FShell.reset();
    SetFormManager(nullptr);
    FManager.reset();
    BusinessTest::TearDown();
  }
  void Fee(int32_t aHousehold, int32_t aPerson, const std::string& aYear, const std::string& aDescription,
           const std::string& anItem, const std::string& anAmount, const std::string& aBalance, bool aDues = false) {
    Exec("insert into Fee (Household_ID, Person_ID, Club_Year, Fee_Description, Fee_Category, Item_Number, Amount, "
         "Balance_Due, For_Dues, Waived, AdjustInventory, Item_Received) values (" +
         std::to_string(aHousehold) + ", " + std::to_string(aPerson) + ", '" + aYear + "', '" + aDescription +
         "', 'Other', '" + anItem + "', " + anAmount + ", " + aBalance + ", " + (aDues ? "True" : "False") +
         ", False, False, 'No')");
  }
  std::string FeeID(const std::string& aDescription) {
    return Value("select Fee_ID from Fee where Fee_Description = '" + aDescription + "'");
  }
  TFormLedgerFeeList* Dock() {
    FManager->DisplayListOnTabSheet(FShell->Tabs[0]);
    Application->ProcessMessages();
    return dynamic_cast<TFormLedgerFeeList*>(FManager->FormsWithList(3));
  }
  TFormLedgerFeeList* DockForMember(int32_t aPerson) {
    FShell->Pages->SetActivePage(FShell->Tabs[1]);
    FMemberList = MakeForm<TFormLedgerFeeList>(Application, FShell->Tabs[1], aPerson);
    Application->ProcessMessages();
    return FMemberList;
  }
  TGridDriver& Grid() {
    if (!FGrid) FGrid = std::make_unique<TGridDriver>(ui());
    return *FGrid;
  }
  // The fee descriptions the grid shows, sorted, joined by "|".
  static std::string Shown(TFormLedgerFeeList* w) {
    TGridView* tv = w->View();
    TGridColumn* c = tv->ColumnByFieldName("Fee_Description");
    std::vector<std::string> names;
    for (int r = 0; r < tv->RowCount(); ++r)
      if (tv->Row(r).kind == TGridRow::Data) names.push_back(tv->DataController().Value(tv->Row(r).record, c).AsString());
    std::sort(names.begin(), names.end());
    std::string out;
    for (const std::string& n : names) out += (out.empty() ? "" : "|") + n;
    return out;
  }
  // The same of a query on Fee.
  std::string Expected(const std::string& aWhere) {
    return Rows("select Fee_Description from Fee where " + aWhere + " order by Fee_Description");
  }
  static int RowOf(TFormLedgerFeeList* w, const std::string& aDescription) {
    TGridView* tv = w->View();
    TGridColumn* c = tv->ColumnByFieldName("Fee_Description");
    for (int r = 0; r < tv->RowCount(); ++r)
      if (tv->Row(r).kind == TGridRow::Data &&
          tv->DataController().Value(tv->Row(r).record, c).AsString() == aDescription)
        return r;
    return -1;
  }
  std::string Cell(TFormLedgerFeeList* w, const std::string& aDescription, const char* aField) {
    TGridView* tv = w->View();
    const int row = RowOf(w, aDescription);
    if (row < 0) return "<no row>";
    return tv->CellText(tv->Row(row).record, tv->ColumnByFieldName(aField));
  }
  bool SelectFees(TFormLedgerFeeList* w, const std::vector<std::string>& aDescriptions) {
    std::vector<int> rows;
    for (const std::string& d : aDescriptions) rows.push_back(RowOf(w, d));
    w->View()->ClearSelection();
    return Grid().Select(w->View(), rows);
  }
  std::string PrintTitle(TFormLedgerFeeList* w) {
    w->SetPrintLinkTitles();
    return w->PrintLink()->ReportTitle;
  }
  std::unique_ptr<TFormManager> FManager;
  std::unique_ptr<TTabbedMainShell> FShell;
  std::unique_ptr<TGridDriver> FGrid;
  TFormLedgerFeeList* FMemberList = nullptr;
};

TEST_F(LedgerFeeListTest, OpensOnTheYearsUnpaidFeesAndFiltersByShowAndYear) {
  TFormLedgerFeeList* w = Dock();
  ASSERT_NE(w, nullptr);
  EXPECT_EQ(w->Caption(), "Fees");
  EXPECT_EQ(w->cbShow->Text(), "Unpaid Fees");
  EXPECT_EQ(w->cbClubYear->Text(), "2026-2027");
  EXPECT_EQ(w->cbDateReceived->Text(), "11/11/2026");
  EXPECT_EQ(Shown(w), Expected("Club_Year = '2026-2027' and Balance_Due > 0"));
  EXPECT_EQ(w->View()->RowCount(), Count("Fee where Club_Year = '2026-2027' and Balance_Due > 0"));
  EXPECT_EQ(PrintTitle(w), "Unpaid Fees for 2026-2027");
  struct TCase {
    const char* Show;
    const char* Year;
    const char* Where;
    const char* Title;
  };
  const TCase cases[] = {
      {"Paid Fees", "2026-2027", "Club_Year = '2026-2027' and Balance_Due = 0", "Paid Fees for 2026-2027"},
      {"All Fees", "2026-2027", "Club_Year = '2026-2027'", "All Fees for 2026-2027"},
      {"All Fees", "(All)", "Fee_ID > 0", "All Fees for All Club Years"},
      {"Unpaid Fees", "(All)", "Balance_Due > 0", "Unpaid Fees for All Club Years"},
      {"Paid Fees", "(All)", "Balance_Due = 0", "Paid Fees for All Club Years"},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(std::string(c.Show) + " " + c.Year);
    ASSERT_TRUE(ui().Select(w->cbShow, c.Show));
    ASSERT_TRUE(ui().Select(w->cbClubYear, c.Year));
    EXPECT_EQ(Shown(w), Expected(c.Where));
    EXPECT_EQ(PrintTitle(w), c.Title);
  }
  // The footers over "All Fees" of every year agree with the table.
  ASSERT_TRUE(ui().Select(w->cbShow, "All Fees"));
  TGridView* tv = w->View();
  ASSERT_EQ(Count("Fee"), 6);
  ASSERT_EQ(Money("select sum(Amount) from Fee"), StrToCurr("97"));
  ASSERT_EQ(Money("select sum(Balance_Due) from Fee"), StrToCurr("87"));
  EXPECT_EQ(tv->FooterText(w->colvHousehold_Filing_Name), "6 records");
  EXPECT_EQ(tv->FooterText(w->colAmount), "$97.00");
  EXPECT_EQ(tv->FooterText(w->colBalance_Due), "$87.00");
  EXPECT_EQ(tv->FooterText(w->colvTotal_Paid), "$10.00");
}

TEST_F(LedgerFeeListTest, ClubYearAndDatePushesSelectTheCurrentOnes) {
  TFormLedgerFeeList* w = Dock();
  ASSERT_NE(w, nullptr);
  ASSERT_TRUE(ui().Select(w->cbClubYear, "(All)"));
  EXPECT_EQ(Shown(w), Expected("Balance_Due > 0"));
  FManager->SetClubYearOnForms();
  EXPECT_EQ(w->cbClubYear->Text(), "2026-2027");
  EXPECT_EQ(Shown(w), Expected("Club_Year = '2026-2027' and Balance_Due > 0"));
  // The received date follows the club date, or takes the first date.
  SetClubDate(kstest::foundation::Day(2026, 11, 18));
  FManager->SetClubDateOnForms();
  EXPECT_EQ(w->cbDateReceived->Text(), "11/18/2026");
  SetClubDate(kstest::foundation::Day(2026, 11, 19));
  FManager->SetClubDateOnForms();
  EXPECT_EQ(w->cbDateReceived->ItemIndex(), 0);
}

TEST_F(LedgerFeeListTest, CalculatedColumnsAndGroupFooters) {
  TFormLedgerFeeList* w = Dock();
  ASSERT_NE(w, nullptr);
  ASSERT_TRUE(ui().Select(w->cbShow, "All Fees"));
  EXPECT_EQ(Cell(w, "Book", "vHousehold_Filing_Name"), "Tester");
  EXPECT_EQ(Cell(w, "Book", "vFiling_Name"), "Tester, Ann");
  EXPECT_EQ(Cell(w, "Book", "vMember_Type"), "Clubber");
  EXPECT_EQ(Cell(w, "Book", "vClub_Name"), "Sparks");
  EXPECT_EQ(Cell(w, "Book", "vTeam_Name"), "Eagles");
  EXPECT_EQ(Cell(w, "Book", "vTotal_Paid"), "$10.00");
  EXPECT_EQ(Cell(w, "Camp", "vHousehold_Filing_Name"), "Other");
  // A household's own fee has no member.
  EXPECT_EQ(Cell(w, "Family", "vHousehold_Filing_Name"), "Tester");
  EXPECT_EQ(Cell(w, "Family", "vFiling_Name"), "");
  EXPECT_EQ(Cell(w, "Family", "vClub_Name"), "");
  // Grouped by household: each group's sums and count (the year's fees).
  TGridView* tv = w->View();
  tv->GroupByColumn(w->colvHousehold_Filing_Name, 0);
  tv->FullExpand();
  int tester = -1;
  for (size_t g = 0; g < tv->Groups().size(); ++g)
    if (tv->Groups()[g].value.AsString() == "Tester") tester = static_cast<int>(g);
  ASSERT_GE(tester, 0);
  EXPECT_EQ(tv->GroupSummaryText(tester, w->colAmount), "Total Amount $80.00");
  EXPECT_EQ(tv->GroupSummaryText(tester, w->colvTotal_Paid), "Total Paid $10.00");
  EXPECT_EQ(tv->GroupSummaryText(tester, w->colBalance_Due), "Balance $70.00");
  EXPECT_EQ(tv->GroupSummaryText(tester, w->colFee_Description), "4 Fees");
}

TEST_F(LedgerFeeListTest, AMembersTabShowsAllHisFeesWithoutTheMemberColumns) {
  TFormLedgerFeeList* w = DockForMember(kBob);
  ASSERT_NE(w, nullptr);
  EXPECT_EQ(w->Caption(), "Member Fees");
  EXPECT_EQ(w->cbShow->Text(), "All Fees");
  EXPECT_EQ(Shown(w), Expected("Person_ID = 9402"));
  for (TGridColumn* c :
       {w->colvHousehold_Filing_Name, w->colvFiling_Name, w->colvMember_Type, w->colvClub_Name, w->colvTeam_Name})
    EXPECT_FALSE(c->Visible()) << c->Caption;
  EXPECT_EQ(PrintTitle(w), "All Fees for All Club Years incurred by Bob Tester");
  ASSERT_TRUE(ui().Select(w->cbClubYear, "2026-2027"));
  EXPECT_EQ(Shown(w), "Vest");
  EXPECT_EQ(PrintTitle(w), "All Fees for 2026-2027 incurred by Bob Tester");
}

TEST_F(LedgerFeeListTest, TheMemberWindowsFeesTabDocksHisList) {
  RegisterMemberWindow();
  FManager->OpenForm("TFormMember", kBob);
  TFormMember* member = nullptr;
  for (TForm* f : FManager->Windows())
    if (auto* m = dynamic_cast<TFormMember*>(f)) member = m;
  ASSERT_NE(member, nullptr);
  ASSERT_TRUE(ui().Select(member->cxPageControlMember, member->cxTabSheetFees->Caption()));
  auto* w = dynamic_cast<TFormLedgerFeeList*>(member->MemberList(3).Get());
  ASSERT_NE(w, nullptr);
  EXPECT_EQ(w->Parent(), member->cxTabSheetFees);
  EXPECT_EQ(Shown(w), Expected("Person_ID = 9402"));
}

TEST_F(LedgerFeeListTest, NewAndOpenHandTheFeeDialogItsFeeMemberAndHousehold) {
  TFormLedgerFeeList* w = Dock();
  ASSERT_NE(w, nullptr);
  const auto cancel = [](TRecordingFeeDlg& d, TUiDriver&) { d.SetModalResult(mrCancel); };
  ui().ExpectModal<TRecordingFeeDlg>(cancel);
  w->ActionNew->Execute();
  EXPECT_EQ(GFeeCall.Fee, 0);
  EXPECT_EQ(GFeeCall.Household, 0);
  EXPECT_EQ(GFeeCall.Person, 0);
  // A double-click opens the fee of the row.
  ui().ExpectModal<TRecordingFeeDlg>(cancel);
  ASSERT_TRUE(Grid().DoubleClick(w->View(), RowOf(w, "Camp")));
  EXPECT_EQ(GFeeCall.Fee, std::stoi(FeeID("Camp")));
  EXPECT_EQ(GFeeCall.Household, 9002);
  EXPECT_EQ(GFeeCall.Person, kCal);
  // A member without a fee: the dialog still gets him and his household.
  Exec("delete from Fee where Person_ID = 9403");
  TFormLedgerFeeList* m = DockForMember(kCal);
  ASSERT_EQ(m->View()->RowCount(), 0);
  ui().ExpectModal<TRecordingFeeDlg>(cancel);
  m->ActionNew->Execute();
  EXPECT_EQ(GFeeCall.Fee, 0);
  EXPECT_EQ(GFeeCall.Household, 9002);
  EXPECT_EQ(GFeeCall.Person, kCal);
  // Without a selection his household's statement.
  ui().ExpectModal<TRecordingStatement>([](TRecordingStatement& d, TUiDriver&) { d.SetModalResult(mrCancel); });
  m->ActionAccountStatement->Execute();
  EXPECT_EQ(GStatementNames, std::vector<std::string>{"Other"});
}

TEST_F(LedgerFeeListTest, DeleteAsksSkipsALockedMemberAndOffersThePutBack) {
  Exec("update \"Option\" set Inventory_Reduction_Enabled = True");
  Exec("update Fee set AdjustInventory = True where Fee_Description = 'Family'");
  TFormLedgerFeeList* w = Dock();
  ASSERT_NE(w, nullptr);
  // One fee: its own question; No keeps it.
  ASSERT_TRUE(SelectFees(w, {"Dues"}));
  ui().Expect(Box::Question("Delete the Dues Fee record for Ann Tester?")).Answer(mrNo);
  w->ActionDelete->Execute();
  EXPECT_EQ(Count("Fee where Fee_Description = 'Dues'"), 1);
  // Three, one of a checked-out member and one that took an item from stock.
  Exec("update Person set IsCheckedOut = True where Person_ID = 9402");
  ASSERT_TRUE(SelectFees(w, {"Dues", "Vest", "Family"}));
  ui().Expect(Box::Question("Delete all of the selected Fees?")).Answer(mrYes);
  ui().Expect(Box::Information("The record for Bob Tester is locked and cannot be deleted."));
  ui().Expect(Box::Question("When this Fee was created, Item number  - \rFamily was removed from Inventory. \r\rDo you "
                            "want this item added back into Inventory?"))
      .Answer(mrNo);
  w->ActionDelete->Execute();
  EXPECT_EQ(Expected("Fee_ID > 0"), "Book|Camp|Old|Vest");
  EXPECT_EQ(Count("Deletion_Log where TableName = 'Fee'"), 2);
  EXPECT_EQ(Shown(w), Expected("Club_Year = '2026-2027' and Balance_Due > 0"));
  EXPECT_EQ(w->View()->SelectedRowCount(), 0);
  EXPECT_TRUE(kstest::foundation::BrokenMoneyInvariants().empty());
}

TEST_F(LedgerFeeListTest, BulkActionsSkipALockedMemberAndAPaidFee) {
  Exec("insert into Gen_Expense_Category (Expense_Category) values ('Vest Supply')");
  Exec("insert into Gen_Expense_Category (Expense_Category) values ('Camp Supply')");
  TFormLedgerFeeList* w = Dock();
  ASSERT_NE(w, nullptr);
  ASSERT_TRUE(ui().Select(w->cbShow, "All Fees"));
  Exec("update Person set IsCheckedOut = True where Person_ID = 9403");
  const std::string locked = "The record for Cal Tester is locked and cannot be changed.";
  const std::string annsUniform = Value("select Has_Uniform from Person where Person_ID = 9401");
  // Rcvd on the second bar's date: the vest also on Bob, the book nothing
  // on Ann.
  ASSERT_TRUE(ui().Select(w->cbDateReceived, "11/4/2026"));
  ASSERT_TRUE(SelectFees(w, {"Vest", "Book", "Camp"}));
  ui().Expect(Box::Information(locked));
  w->ActionRcvd->Execute();
  EXPECT_EQ(Rows("select Fee_Description, Item_Received, Date_Received, Modified_By from Fee where Fee_Description "
                 "in ('Vest', 'Book', 'Camp') order by Fee_Description"),
            "Book,Yes,11/4/2026,100|Camp,No,,|Vest,Yes,11/4/2026,100");
  EXPECT_EQ(Value("select Has_Uniform from Person where Person_ID = 9402"), "Yes");
  EXPECT_EQ(Value("select Has_Uniform from Person where Person_ID = 9401"), annsUniform);
  EXPECT_EQ(w->View()->SelectedRowCount(), 0);
  // Not Rcvd: "No" and no date.
  ASSERT_TRUE(SelectFees(w, {"Vest", "Book"}));
  w->ActionNotRcvd->Execute();
  EXPECT_EQ(Count("Fee where Fee_Description in ('Vest', 'Book') and Item_Received = 'No' and Date_Received is null"),
            2);
  // The expense category of the pop-up's submenu.
  ASSERT_TRUE(SelectFees(w, {"Vest", "Book", "Camp"}));
  ui().Expect(Box::Information(locked));
  ASSERT_TRUE(ui().Menu(w->dxBarPopupMenu1, "Expense Category|Vest Supply"));
  EXPECT_EQ(w->mnuExpenseCategory->Count(), Count("Gen_Expense_Category"));
  EXPECT_EQ(Rows("select Fee_Description, Expense_Category from Fee where Fee_Description in ('Vest', 'Book', 'Camp') "
                 "order by Fee_Description"),
            "Book,Vest Supply|Camp,|Vest,Vest Supply");
  EXPECT_EQ(w->View()->SelectedRowCount(), 0);
  // Waive: the ledger's question, each unlocked fee with a balance waived.
  Exec("update Person set IsCheckedOut = False where Person_ID = 9403");
  Exec("update Person set IsCheckedOut = True where Person_ID = 9402");
  ASSERT_TRUE(SelectFees(w, {"Dues", "Book", "Vest"}));
  ui().Expect(Box::Question(
                  "Are you sure you want to waive the balance due on all 3 Fees?\r\rNote: The current club date of "
                  "11/11/2026 will be used as the Date Received value when creating the Waived payment record to "
                  "offset the Balance Due. \r\rThe Payor will be listed as \"Waived\". This Payor name is editable "
                  "under Admin > Options > Fees and Dues if you need to change it prior to performing this action."))
      .Answer(mrYes);
  ui().Expect(Box::Information("The record for Bob Tester is locked and cannot be changed."));
  w->ActionWaive->Execute();
  EXPECT_EQ(Rows("select Fee_Description, Balance_Due, Waived from Fee where Fee_Description in ('Dues', 'Book', "
                 "'Vest') order by Fee_Description"),
            "Book,0,False|Dues,0,True|Vest,20,False");
  EXPECT_EQ(Rows("select Type, Amount, Payor from Payment where Type = 'Waived'"), "Waived,35,Waived");
  EXPECT_EQ(w->View()->SelectedRowCount(), 0);
  EXPECT_TRUE(kstest::foundation::BrokenMoneyInvariants().empty());
}

TEST_F(LedgerFeeListTest, TheStatementGetsTheSelectedRowsHouseholds) {
  TFormLedgerFeeList* w = Dock();
  ASSERT_NE(w, nullptr);
  ASSERT_TRUE(SelectFees(w, {"Dues", "Camp", "Vest"}));
  ui().ExpectModal<TRecordingStatement>([](TRecordingStatement& d, TUiDriver&) { d.SetModalResult(mrCancel); });
  w->ActionAccountStatement->Execute();
  std::vector<std::string> names = GStatementNames;
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<std::string>{"Other", "Tester"}));
}

}  // namespace
}  // namespace ledger_fee_list_test
}  // namespace ks
