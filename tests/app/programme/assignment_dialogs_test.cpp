// The item assignment dialogs driven as a user does: the uniform dialog
// (the base behaviour: stock, fee and received mark, in one transaction)
// and the handbook dialog for one member and for several, with the Start
// Zone caution and the entrance booklet's stock.  Each case shows the rows
// before and after.
#include <gtest/gtest.h>

#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "app/foundation/error_log.h"
#include "app/foundation/form_manager.h"
#include "app/foundation/messages.h"
#include "app/foundation/ravir_query.h"
#include "app/members/people_list_seams.h"
#include "app/programme/handbook_assignment_dialog.h"
#include "app/programme/programme_registration.h"
#include "app/programme/uniform_assignment_dialog.h"
#include "platform/grid/griddriver.h"
#include "platform/ui/application.h"
#include "tests/app/main/business_fixture.h"

namespace kstest::foundation {
namespace {

using namespace ks;

// The same ids are written out as literals in many SQL strings below (9201 for Sam, 9401 and 9402
// for the two books), so a changed constant must be changed in those strings too.
constexpr int32_t kSam = 9201, kLit = 9202, kBea = 9203, kCal = 9204;
constexpr int32_t kSparksBook = 9401, kEntrance = 9402, kStartZoneBook = 156;

class AssignmentTest : public BusinessTest {
 protected:
  // The base fixture comes first because the steps after it write to its database. The club date
  // of 11/18/2026 fixes the values the tests expect later: club year 2026-2027 and a Date_Received
  // of 11/18/2026.
  void SetUp() override {
    BusinessTest::SetUp();
    SetClubDate(EncodeDate(2026, 11, 18));
    FManager = std::make_unique<TFormManager>();
    SetFormManager(FManager.get());
    RegisterProgrammeWindows();
    SetIsPrimaryDatabase(true);
    // The sample's uniforms and curriculum stay out of the lists.
    Exec("update Inventory set In_Use = False, Is_Uniform = False where Is_Uniform = True");
    // Every translation row is switched off here, so the handbook lists hold just the books that
    // Book() adds afterwards with In_Use = True. Running this after the Book() calls would empty
    // the lists.
    Exec("update Gen_Book_Translation set In_Use = False");
    // These defaults decide which boxes start ticked. The uniform dialog opens with all three
    // clear, while the handbook dialog opens with stock and fee ticked and received clear. Tests
    // that click OK without touching a box depend on it.
    Exec("update \"Option\" set Inventory_Reduction_Enabled = True, UseDefaultExpenseCategoryOnFees = False, "
         "AssignUniformInventoryReductionDefault = False, AssignUniformFeeDefault = False, "
         "AssignUniformFeeDlg_Item_Received = False, AssignHandbookInventoryReductionDefault = True, "
         "AssignHandbookFeeDefault = True, AssignHandbookFeeDlg_Item_Received = False");
    Exec("update Administration set Default_Translation = 'KJV'");
    Member(kSam, "Sam", "Sparks");
    // Sam's translation matches the KJV books below, so assigning one to him does not raise the
    // question about a differing preferred translation. The grade appears in the dialog header
    // that a later test compares.
    Exec("update Person set Grade = '1', Translation = 'KJV' where Person_ID = 9201");
    // The prices 0.01 and 0.02 sit on either side of the fee limit: an item at 0.01 gets no fee
    // and one at 0.02 does.
    Item("KU001", "Sparks Cap", "0.01", "Sparks", true);
    Item("KU002", "Sparks Vest", "0.02", "Sparks", true);
    Item("0", "Sparks Sticker", "5.00", "Sparks", true);
    Item("KUPDF", "Sparks Patch PDF", "5.00", "Sparks", true);
    // Apart from number and price, this row and the next differ from the other Sparks uniforms
    // only in the description. The tests expect this one to stay out of a clubber's list, and the
    // Student Leader one to show up for a Leader-in-Training.
    Item("KU003", "Sparks Leader Shirt", "20.00", "Sparks", true);
    Item("KU004", "Sparks Student Leader Shirt", "15.00", "Sparks", true);
    Item("KU005", "T&T Vest", "18.00", "Truth & Training", true);
    Item("KU006", "T&T Commander Vest", "25.00", "Truth & Training", true);
    // The curriculum of the tests: a Sparks handbook of five required and
    // two extra sections and a Truth & Training entrance booklet.
    Item("KB401", "Sparks Test Book", "12.50", "Sparks", false);
    Item("KB402", "T&T Test Entrance Booklet", "3.00", "Truth & Training", false);
    Book(kSparksBook, "Sparks Test Book", "Sparks", false, "KB401", 9100);
    Book(kEntrance, "T&T Test Entrance", "Truth & Training", true, "KB402", 9101);
    // Section ids run from 94001 to 94007; sections 1 to 5 are required, 6 and 7 are not.
    // Assigning the book is expected to copy all seven to the member, not just the required five.
    for (int s = 1; s <= 7; ++s)
      Exec("insert into Gen_Section (Section_ID, Book_ID, Unit_Order, Section_Order, Section_Name, Section_Points, "
           "Required) values (" + std::to_string(94000 + s) + ", 9401, 1, " + std::to_string(s) + ", 'Section " +
           std::to_string(s) + "', 10, '" + (s <= 5 ? "Yes" : "No") + "')");
    // The Start Zone test marks this section, 94020, as completed for Cal to bring up the caution.
    Exec("insert into Gen_Section (Section_ID, Book_ID, Unit_Order, Section_Order, Section_Name, Section_Points, "
         "Required) values (94020, 9402, 1, 1, 'Entrance 1', 10, 'Yes')");
  }
  // The global pointer is cleared before the manager is destroyed, so nothing can reach a dead
  // object through it. The base teardown goes last, mirroring SetUp.
  void TearDown() override {
    SetFormManager(nullptr);
    FManager.reset();
    BusinessTest::TearDown();
  }
  // Deleting first lets a test replace a row that already has this number. Each item starts with
  // 10 in stock, the figure the stock checks count down from. The aUniform flag fills two columns
  // at once: Is_Uniform and its opposite, Is_Book.
  void Item(const std::string& aNumber, const std::string& aDescription, const std::string& aPrice,
            const std::string& aBase, bool aUniform) {
    Exec("delete from Inventory where Item_Number = '" + aNumber + "'");
    Exec("insert into Inventory (Item_Number, Description, Sell_Price, qty_in_stock, In_Use, Obsolete, Is_Uniform, "
         "Is_Book, Base_Club, Fee_Category, Expense_Category) values ('" + aNumber + "', '" + aDescription + "', " +
         aPrice + ", 10, True, False, " + (aUniform ? "True, False" : "False, True") + ", '" + aBase +
         "', 'Supplies', 'Books')");
  }
  // The book gets a single KJV translation row that carries the item number. Neither an inventory
  // row nor sections are created here: a test that needs them adds them itself, and one test
  // leaves the inventory row out on purpose.
  void Book(int32_t anID, const std::string& aName, const std::string& aBase, bool anEntrance,
            const std::string& anItem, int anOrder) {
    Exec("delete from Gen_Book_Translation where Book_ID = " + std::to_string(anID));
    Exec("delete from Gen_Book where Book_ID = " + std::to_string(anID));
    Exec("insert into Gen_Book (Book_ID, Book_Name, Base_Club, Book_Order, ClubOrder_BookOrder, Required, "
         "IsEntranceBooklet, IsSelected) values (" + std::to_string(anID) + ", '" + aName + "', '" + aBase + "', 1, " +
         std::to_string(anOrder) + ", 'Yes', " + (anEntrance ? "True" : "False") + ", False)");
    Exec("insert into Gen_Book_Translation (Book_ID, Translation, Item_Number, In_Use) values (" +
         std::to_string(anID) + ", 'KJV', '" + anItem + "', True)");
  }
  // The item must exist with a stock value, since std::stoi throws on text without a number.
  int Stock(const std::string& anItem) {
    return std::stoi(Value("select qty_in_stock from Inventory where Item_Number = '" + anItem + "'"));
  }
  // Yields one comma-separated line in the order of this column list, with nulls as empty text,
  // and "" when the person has no fee. Expected strings must follow the same order. There is no
  // order by, so compare it only where at most one fee is expected.
  std::string Fees(int32_t aPerson) {
    return Rows("select Person_ID, Household_ID, Fee_Description, Due_Date, Amount, Balance_Due, AdjustInventory, "
                "Item_Number, Fee_Category, Expense_Category, Club_Year, Item_Received, Date_Received from Fee "
                "where Person_ID = " + std::to_string(aPerson));
  }
  // Null and empty cells both become "", so grid values can be compared as plain strings.
  static std::string Text(const Variant& aValue) { return aValue.IsNull() || aValue.IsEmpty() ? "" : aValue.AsString(); }
  // The grid row showing aValue in aField (-1 when none).
  static int RowOf(TGridView* aView, const std::string& aField, const std::string& aValue) {
    // Two indexes are in play: r counts the rows of the view, while the value is fetched through
    // the row's record index. The view index is what gets returned, because FocusRow takes that
    // one. Look the row up again after changing the display choice or the translation, since the
    // list may have changed.
    TGridColumn* column = aView->ColumnByFieldName(aField);
    for (int r = 0; r < aView->RowCount(); ++r)
      if (aView->Row(r).kind == TGridRow::Data && Text(aView->DataController().Value(aView->Row(r).record, column)) == aValue)
        return r;
    return -1;
  }
  // Values come back in the order the view shows them, so comparing with a list checks the sorting
  // as well as the content.
  static std::vector<std::string> Column(TGridView* aView, const std::string& aField) {
    std::vector<std::string> out;
    TGridColumn* column = aView->ColumnByFieldName(aField);
    for (int r = 0; r < aView->RowCount(); ++r)
      if (aView->Row(r).kind == TGridRow::Data)
        out.push_back(Text(aView->DataController().Value(aView->Row(r).record, column)));
    return out;
  }
  // Computed from the UI clock rather than written as a fixed date, and formatted with DateToStr
  // to match the text of the fee rows.
  static std::string DueIn(int aDays) { return DateToStr(ks::UiNow() + aDays); }

  // Owns the manager; SetFormManager is only handed the raw pointer, so this must outlive every
  // dialog a test runs.
  std::unique_ptr<TFormManager> FManager;
};

// ---- the uniform dialog: the base behaviour

TEST_F(AssignmentTest, TheTicksDecideTheStockAndTheFee) {
  // Each case gives the boxes to tick and the result expected. For example, KU002 with stock, fee
  // and received ticked goes from 10 to 9 and gets a fee with AdjustInventory True, Yes and
  // 11/18/2026. With only the fee ticked the stock stays 10, AdjustInventory is False, and the
  // default expense category option fills in Books.
  struct Case {
    const char* item;
    bool reduce, fee, received, defaultExpense;
    int stock;
    const char* fee_row;  // with the due date in place of %
  } cases[] = {
      // $0.01 makes no fee.
      {"KU001", true, true, false, false, 9, ""},
      {"KU002", true, true, true, false, 9,
       "9201,9001,Sparks Vest,%,0.02,0.02,True,KU002,Supplies,,2026-2027,Yes,11/18/2026"},
      {"KU002", false, true, false, true, 10,
       "9201,9001,Sparks Vest,%,0.02,0.02,False,KU002,Supplies,Books,2026-2027,No,"},
      // Item "0" and a PDF item take no stock and warn nothing.
      {"0", true, true, false, false, 10, "9201,9001,Sparks Sticker,%,5,5,False,0,Supplies,,2026-2027,No,"},
      {"KUPDF", true, false, false, false, 10, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.item);
    // All cases share one database, so fees and stock are put back each time. KU002 is used twice,
    // and a fee left over from its first case would raise the question about creating another one.
    Exec("delete from Fee");
    Exec("update Inventory set qty_in_stock = 10");
    Exec(std::string("update \"Option\" set UseDefaultExpenseCategoryOnFees = ") + (c.defaultExpense ? "True" : "False"));
    ASSERT_EQ(Stock(c.item), 10);
    ASSERT_EQ(Fees(kSam), "");
    // The script is registered before the dialog is opened and runs while RunAssignmentDialog is
    // inside its modal loop. Capturing by reference works because both happen within the same pass
    // of the loop.
    ui().ExpectModal<TFormUniformAssignmentDlg>([&](TFormUniformAssignmentDlg& d, TUiDriver& u) {
      TGridDriver g(u);
      EXPECT_TRUE(u.Select(d.rgDisplayOptions, d.rgDisplayOptions->Items[1]));
      const int row = RowOf(d.tvItems, "Item_Number", c.item);
      // A failed ASSERT inside a lambda leaves only the lambda, not the test. It still keeps a row
      // of -1 from reaching FocusRow.
      ASSERT_GE(row, 0);
      EXPECT_TRUE(g.FocusRow(d.tvItems, row));
      EXPECT_TRUE(u.Check(d.cbReduceInventory, c.reduce));
      EXPECT_TRUE(u.Check(d.cbCreateFee, c.fee));
      if (c.fee) EXPECT_TRUE(u.Check(d.cbItemReceived, c.received));
      EXPECT_TRUE(u.Click(d.btnOK));
    });
    EXPECT_EQ(RunAssignmentDialog(UniformAssignmentDialogClass, "uniform", "Sparks", kSam), mrOk);
    EXPECT_EQ(Stock(c.item), c.stock);
    std::string row = c.fee_row;
    // Cases that expect no fee have an empty string without a %, so they pass through unchanged.
    // The others get the date 30 days ahead.
    if (const size_t at = row.find('%'); at != std::string::npos) row.replace(at, 1, DueIn(30));
    EXPECT_EQ(Fees(kSam), row);
  }
}

// Declining the second fee also gives up the stock reduction, yet the dialog still closes with
// mrOk. The old fee therefore stays the only one and the stock remains 10.
TEST_F(AssignmentTest, AFeeOfTheItemAlreadyThereIsAskedAboutFirst) {
  Exec("insert into Fee (Person_ID, Household_ID, Fee_Description, Item_Number, Amount, Balance_Due) values (9201, "
       "9001, 'Sparks Vest', 'KU002', 0.02, 0.02)");
  ASSERT_EQ(Stock("KU002"), 10);
  ui().ExpectModal<TFormUniformAssignmentDlg>([&](TFormUniformAssignmentDlg& d, TUiDriver& u) {
    TGridDriver g(u);
    EXPECT_TRUE(g.FocusRow(d.tvItems, RowOf(d.tvItems, "Item_Number", "KU002")));
    EXPECT_TRUE(u.Check(d.cbReduceInventory, true));
    EXPECT_TRUE(u.Check(d.cbCreateFee, true));
    // A box has to be announced before the click that raises it, because the click does not return
    // until the box has been answered.
    ui().Expect(Box::Question(std::string("There is already a Fee for Item Number KU002 \"Sparks Vest\" for Sam "
                                          "Tester.") +
                              LineBreak + LineBreak + "Are you sure you want to create another Fee?" + LineBreak +
                              "(Clicking \"No\" will also prevent inventory from being reduced.)"))
        .Answer(mrNo);
    EXPECT_TRUE(u.Click(d.btnOK));
  });
  EXPECT_EQ(RunAssignmentDialog(UniformAssignmentDialogClass, "uniform", "Sparks", kSam), mrOk);
  EXPECT_EQ(Stock("KU002"), 10);
  EXPECT_EQ(Count("Fee where Person_ID = 9201"), 1);
}

// A fee whose post fails after the stock was reduced.
class TFailingUniformDlg : public TFormUniformAssignmentDlg {
 public:
  using TFormUniformAssignmentDlg::TFormUniformAssignmentDlg;

 protected:
  // The inherited method runs first, so the fee work is already done inside the transaction when
  // the exception comes. Throwing before it would leave the rollback of the fee untested.
  void CreateFeeForItem(const std::string& anItem_Number, bool aReduced) override {
    TFormUniformAssignmentDlg::CreateFeeForItem(anItem_Number, aReduced);
    throw std::runtime_error("the fee could not be posted");
  }
};

TEST_F(AssignmentTest, AFailingFeeRollsBackTheStockAndKeepsTheDialogOpen) {
  // Registered under the normal dialog name after SetUp has registered the real one, so
  // RunAssignmentDialog creates the failing class. ExpectModal can still ask for the base type,
  // since the failing dialog derives from it.
  TFormManager::RegisterDialogClass(UniformAssignmentDialogClass,
                                    [](TComponent* Owner) -> TForm* { return MakeForm<TFailingUniformDlg>(Owner); });
  ASSERT_EQ(Stock("KU002"), 10);
  ui().ExpectModal<TFormUniformAssignmentDlg>([&](TFormUniformAssignmentDlg& d, TUiDriver& u) {
    TGridDriver g(u);
    EXPECT_TRUE(g.FocusRow(d.tvItems, RowOf(d.tvItems, "Item_Number", "KU002")));
    EXPECT_TRUE(u.Check(d.cbReduceInventory, true));
    EXPECT_TRUE(u.Check(d.cbCreateFee, true));
    ui().Expect(Box::Error(std::string("An error was encountered and the transaction has been rolled back. ") +
                           LineBreak + "Error: the fee could not be posted"));
    EXPECT_TRUE(u.Click(d.btnOK));
    // With mrNone the modal loop keeps running, so the script must click Cancel itself to let
    // RunAssignmentDialog return.
    EXPECT_EQ(d.ModalResult(), mrNone);
    EXPECT_TRUE(u.Click(d.btnCancel));
  });
  EXPECT_EQ(RunAssignmentDialog(UniformAssignmentDialogClass, "uniform", "Sparks", kSam), mrCancel);
  EXPECT_EQ(Stock("KU002"), 10);
  EXPECT_EQ(Fees(kSam), "");
  EXPECT_EQ(Value("select Has_Uniform from Person where Person_ID = 9201"), "");
  const std::vector<std::string> log = ErrorLogDescriptions();
  ASSERT_FALSE(log.empty());
  EXPECT_EQ(log.back(), "FormAssignmentDlg.btnOKClick AssignHandbookToMember proc: the fee could not be posted");
}

TEST_F(AssignmentTest, TheUniformDialogShowsTheUniformsOfTheMemberTypeAndRecordsTheUniform) {
  // SetUp leaves these three options off; turning them on shows that the ticks checked below come
  // from the options.
  Exec("update \"Option\" set AssignUniformInventoryReductionDefault = True, AssignUniformFeeDefault = True, "
       "AssignUniformFeeDlg_Item_Received = True");
  Member(kLit, "Lou", "T&T");
  Exec("update Person set LIT = 'Yes' where Person_ID = 9202");
  // Lou is a T&T clubber whose second, non-primary role is in Sparks. His list is expected to join
  // the clubber uniforms of the one club with the student leader uniforms of the other.
  Exec("insert into Role (Person_ID, Club_Year, Club_Name, Role_Name, IsPrimary) values (9202, '2026-2027', "
       "'Sparks', 'Leader-in-Training', False)");
  Member(kBea, "Bea", "T&T", "Leader");
  // The doubled ampersand is how a caption shows a single one, so "T&&T" reads as T&T on screen.
  // The items are listed by description: Patch PDF comes before Sticker and Vest although it was
  // inserted after both.
  struct Case {
    int32_t person;
    const char* club;
    const char* choice;
    std::vector<std::string> items;
  } cases[] = {
      {kSam, "Sparks", "Show \"Sparks\" Clubber uniforms marked as \"In Use\"",
       {"Sparks Cap", "Sparks Patch PDF", "Sparks Sticker", "Sparks Vest"}},
      {kBea, "T&T", "Show \"T&&T\" Leader uniforms marked as \"In Use\"", {"T&T Commander Vest"}},
      {kLit, "T&T", "Show \"T&&T\" Clubber and \"Sparks\" LIT uniforms marked as \"In Use\"",
       {"Sparks Student Leader Shirt", "T&T Vest"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.person);
    ui().ExpectModal<TFormUniformAssignmentDlg>([&](TFormUniformAssignmentDlg& d, TUiDriver& u) {
      EXPECT_EQ(d.rgDisplayOptions->Items[0], c.choice);
      EXPECT_EQ(d.rgDisplayOptions->ItemIndex(), 0);
      EXPECT_EQ(Column(d.tvItems, "Description"), c.items);
      EXPECT_TRUE(d.cbReduceInventory->Checked());
      EXPECT_TRUE(d.cbCreateFee->Checked());
      EXPECT_TRUE(d.cbItemReceived->Checked());
      if (c.person == kSam) EXPECT_EQ(d.lblHeader->Caption(), "Sam Tester, Active Clubber in Sparks,  Grade 1");
      EXPECT_TRUE(u.Click(d.btnCancel));
    });
    EXPECT_EQ(RunAssignmentDialog(UniformAssignmentDialogClass, "uniform", c.club, c.person), mrCancel);
  }
  // OK records the uniform on the member.
  ui().ExpectModal<TFormUniformAssignmentDlg>([&](TFormUniformAssignmentDlg& d, TUiDriver& u) {
    TGridDriver g(u);
    EXPECT_TRUE(g.FocusRow(d.tvItems, RowOf(d.tvItems, "Item_Number", "KU002")));
    // Has_Uniform follows the received box, so clearing it stores No, while the description is
    // recorded either way. The stock box is left ticked by its option, which takes the stock from
    // 10 to 9.
    EXPECT_TRUE(u.Check(d.cbItemReceived, false));
    EXPECT_TRUE(u.Click(d.btnOK));
  });
  EXPECT_EQ(RunAssignmentDialog(UniformAssignmentDialogClass, "uniform", "Sparks", kSam), mrOk);
  EXPECT_EQ(Rows("select Has_Uniform, Uniform_Description from Person where Person_ID = 9201"), "No,Sparks Vest");
  EXPECT_EQ(Stock("KU002"), 9);
}

// ---- the handbook dialog

TEST_F(AssignmentTest, OneMemberGetsTheBookItsSectionsItsFeeAndTheStockOnHisBook) {
  // This second translation of the Sparks book puts NIV into the translation box. Its number
  // KB401N should show up under "(All)" and drop out again once KJV is chosen.
  Exec("insert into Gen_Book_Translation (Book_ID, Translation, Item_Number, In_Use) values (9401, 'NIV', 'KB401N', "
       "True)");
  Exec("insert into Book (Person_ID, Book_ID, Book_Name, ClubOrder_BookOrder, Person_Status) values (9201, 9402, "
       "'T&T Test Entrance', 9101, 'Active')");
  ASSERT_EQ(Stock("KB401"), 10);
  ASSERT_EQ(Count("Book where Person_ID = 9201"), 1);
  ui().ExpectModal<TFormHandbookAssignmentDlg>([&](TFormHandbookAssignmentDlg& d, TUiDriver& u) {
    TGridDriver g(u);
    EXPECT_EQ(d.cbTranslation->Items[0], "(All)");
    EXPECT_NE(d.cbTranslation->Items.IndexOf("NIV"), -1);
    EXPECT_EQ(d.cbTranslation->Items.IndexOf("Any"), -1);
    EXPECT_EQ(d.cbTranslation->Text(), "KJV");
    EXPECT_EQ(Column(d.tvAssigned, "Book_Name"), std::vector<std::string>{"T&T Test Entrance"});
    // The list leaves out the book he has.
    EXPECT_TRUE(u.Select(d.rgDisplayOptions, d.rgDisplayOptions->Items[2]));
    EXPECT_EQ(d.cbTranslation->Text(), "(All)");
    EXPECT_EQ(RowOf(d.tvItems, "Book_ID", "9402"), -1);
    EXPECT_GE(RowOf(d.tvItems, "Item_Number", "KB401N"), 0);
    EXPECT_TRUE(u.Select(d.rgDisplayOptions, d.rgDisplayOptions->Items[0]));
    EXPECT_TRUE(u.Select(d.cbTranslation, "KJV"));
    EXPECT_EQ(Column(d.tvItems, "Item_Number"), std::vector<std::string>{"KB401"});
    // The primary book stays a current book.
    EXPECT_TRUE(u.Check(d.cbCurrent, false));
    // The driver's click succeeds, but the dialog ticks the box again while Primary is set. Only
    // after Primary is cleared can Current be cleared, and ticking Primary again brings Current
    // back by itself.
    EXPECT_TRUE(d.cbCurrent->Checked());
    EXPECT_TRUE(u.Check(d.cbPrimary, false));
    EXPECT_TRUE(u.Check(d.cbCurrent, false));
    EXPECT_TRUE(u.Check(d.cbPrimary, true));
    EXPECT_TRUE(d.cbCurrent->Checked());
    EXPECT_TRUE(g.FocusRow(d.tvItems, 0));
    EXPECT_TRUE(u.Click(d.btnOK));
  });
  EXPECT_EQ(RunAssignmentDialog(HandbookAssignmentDialogClass, "handbook", "Sparks", kSam), mrOk);
  EXPECT_EQ(Rows("select Book_ID, IsCurrent, IsPrimary, AdjustInventory, Item_Number from Book where Person_ID = 9201 "
                 "and Book_ID = 9401"),
            "9401,True,True,True,KB401");
  EXPECT_EQ(Count("Section where Person_ID = 9201 and Book_ID = 9401"), 7);
  // The stock adjustment is marked on one row only: the Book row has AdjustInventory True, so the
  // fee carries False even though the stock went down. The amount of 12.50 reads back as 12.5.
  EXPECT_EQ(Rows("select Fee_Description, Amount, AdjustInventory, Item_Received from Fee where Person_ID = 9201"),
            "Sparks Test Book,12.5,False,No");
  EXPECT_EQ(Stock("KB401"), 9);
}

TEST_F(AssignmentTest, AnItemMissingFromTheInventoryWarnsAfterTheTransactionAndMakesNoFee) {
  // Book() names the item KBNONE but no Item() call follows, so the curriculum points to a number
  // the inventory does not have.
  Book(9403, "Sparks Lost Book", "Sparks", false, "KBNONE", 9103);
  ASSERT_EQ(Count("Inventory where Item_Number = 'KBNONE'"), 0);
  ui().ExpectModal<TFormHandbookAssignmentDlg>([&](TFormHandbookAssignmentDlg& d, TUiDriver& u) {
    TGridDriver g(u);
    EXPECT_TRUE(g.FocusRow(d.tvItems, RowOf(d.tvItems, "Book_ID", "9403")));
    // The two warnings are expected in this order, stock first and then fee. Neither stops the
    // assignment: the dialog ends with mrOk and the book is stored with AdjustInventory False.
    ui().Expect(Box::Warning("An Inventory record could not be located using Item Number KBNONE therefore the "
                             "inventory count will not be updated."));
    ui().Expect(Box::Warning("An Inventory record could not be located using Item Number KBNONE therefore a Fee "
                             "record for this item will not be created."));
    EXPECT_TRUE(u.Click(d.btnOK));
  });
  EXPECT_EQ(RunAssignmentDialog(HandbookAssignmentDialogClass, "handbook", "Sparks", kSam), mrOk);
  EXPECT_EQ(Rows("select Book_ID, AdjustInventory from Book where Person_ID = 9201"), "9403,False");
  EXPECT_EQ(Count("Fee where Person_ID = 9201"), 0);
}

// A fee whose post fails after the book and the stock change.
class TFailingHandbookDlg : public TFormHandbookAssignmentDlg {
 public:
  using TFormHandbookAssignmentDlg::TFormHandbookAssignmentDlg;

 protected:
  // As with the uniform dialog, the inherited work is done before the throw, so the book, its
  // sections, the stock and the fee all have to be undone.
  void CreateFeeForItem(const std::string& anItem_Number, bool aReduced) override {
    TFormHandbookAssignmentDlg::CreateFeeForItem(anItem_Number, aReduced);
    throw std::runtime_error("the fee could not be posted");
  }
};

TEST_F(AssignmentTest, AFailingFeeRollsBackTheBookTooAndTheTranslationIsAskedBefore) {
  TFormManager::RegisterDialogClass(HandbookAssignmentDialogClass,
                                    [](TComponent* Owner) -> TForm* { return MakeForm<TFailingHandbookDlg>(Owner); });
  Exec("update Person set Translation = 'NIV' where Person_ID = 9201");
  ui().ExpectModal<TFormHandbookAssignmentDlg>([&](TFormHandbookAssignmentDlg& d, TUiDriver& u) {
    TGridDriver g(u);
    // Sam now prefers NIV, so KJV is chosen by hand to bring KB401 into the list. That mismatch is
    // what raises the question on OK.
    EXPECT_TRUE(u.Select(d.cbTranslation, "KJV"));
    EXPECT_TRUE(g.FocusRow(d.tvItems, RowOf(d.tvItems, "Item_Number", "KB401")));
    // Prefix() compares only the start of the text. No answer is given here, and the assignment
    // goes on, as the error box after it shows.
    ui().Expect(Box::Question("Sam Tester's preferred translation is NIV, which does not match").Prefix());
    ui().Expect(Box::Error(std::string("An error was encountered and the transaction has been rolled back. ") +
                           LineBreak + "Error: the fee could not be posted"));
    EXPECT_TRUE(u.Click(d.btnOK));
    EXPECT_EQ(d.ModalResult(), mrNone);
    EXPECT_TRUE(u.Click(d.btnCancel));
  });
  EXPECT_EQ(RunAssignmentDialog(HandbookAssignmentDialogClass, "handbook", "Sparks", kSam), mrCancel);
  EXPECT_EQ(Count("Book where Person_ID = 9201"), 0);
  EXPECT_EQ(Count("Section where Person_ID = 9201"), 0);
  EXPECT_EQ(Count("Fee where Person_ID = 9201"), 0);
  EXPECT_EQ(Stock("KB401"), 10);
}

TEST_F(AssignmentTest, StartZoneBooksAskFirstAndReduceTheEntranceBooklet) {
  Book(kStartZoneBook, "T&T Start Zone Book", "Truth & Training", false, "KB156", 9102);
  Item("KB156", "T&T Start Zone Book", "9.00", "Truth & Training", false);
  Member(kCal, "Cal", "T&T");
  Exec("update Person set Translation = 'KJV' where Person_ID = 9204");
  // The caution needs only this completed section dated within club year 2026-2027. Cal has no
  // Book row for the entrance booklet, which is why his book count is still 0 after the No.
  Exec("insert into Section (Person_ID, Book_ID, Section_ID, Completed, Completed_Date) values (9204, 9402, 94020, "
       "'Yes', '2026-10-07')");
  const std::string caution =
      std::string("Caution: Cal Tester has a Start Zone Entrance Booklet already assigned with one or more sections "
                  "completed in the current club year. ") +
      LineBreak + LineBreak +
      "Are you sure you want to assign this main handbook that INCLUDES the Start Zone sections? ";
  // Runs the dialog once for Cal and returns its result. The fee is unticked so that only books
  // and stock change. An answer of mrNo also switches on the branch with two Cancel clicks, so
  // calls that expect no caution must pass something else.
  const auto assign = [&](int32_t aBook, bool aAskCaution, TModalResult aAnswer) {
    ui().ExpectModal<TFormHandbookAssignmentDlg>([&](TFormHandbookAssignmentDlg& d, TUiDriver& u) {
      TGridDriver g(u);
      EXPECT_TRUE(u.Select(d.rgDisplayOptions, d.rgDisplayOptions->Items[1]));
      EXPECT_TRUE(g.FocusRow(d.tvItems, RowOf(d.tvItems, "Book_ID", std::to_string(aBook))));
      EXPECT_TRUE(u.Check(d.cbCreateFee, false));
      if (aAskCaution) ui().Expect(Box::Question(caution)).Answer(aAnswer);
      EXPECT_TRUE(u.Click(d.btnOK));
      if (aAnswer == mrNo) {
        // The first close after it is refused.
        EXPECT_TRUE(u.Click(d.btnCancel));
        EXPECT_EQ(d.ModalResult(), mrNone);
        EXPECT_TRUE(u.Click(d.btnCancel));
      }
    });
    return RunAssignmentDialog(HandbookAssignmentDialogClass, "handbook", "T&T", kCal);
  };
  EXPECT_EQ(assign(kStartZoneBook, true, mrNo), mrCancel);
  EXPECT_EQ(Count("Book where Person_ID = 9204"), 0);
  EXPECT_EQ(Stock("KB156"), 10);
  // Another book asks nothing.
  EXPECT_EQ(assign(kSparksBook, false, mrYes), mrOk);
  EXPECT_EQ(Count("Book where Person_ID = 9204 and Book_ID = 9401"), 1);
  // Yes: the book, its stock and the one entrance booklet's.
  EXPECT_EQ(assign(kStartZoneBook, true, mrYes), mrOk);
  EXPECT_EQ(Count("Book where Person_ID = 9204 and Book_ID = 156"), 1);
  EXPECT_EQ(Stock("KB156"), 9);
  // Three runs have taken just one booklet from the 10: neither the refused run nor the Sparks
  // book touched it.
  EXPECT_EQ(Stock("KB402"), 9);
}

// Cal has no completed entrance section here, so the caution stays away and the information box is
// the only one expected. With zero or two candidates the main handbook is still assigned and
// reduced; only the booklet stock is left alone.
TEST_F(AssignmentTest, TheEntranceBookletsStockNeedsExactlyOneCandidate) {
  Book(kStartZoneBook, "T&T Start Zone Book", "Truth & Training", false, "KB156", 9102);
  Item("KB156", "T&T Start Zone Book", "9.00", "Truth & Training", false);
  Item("KB403", "T&T Second Entrance Booklet", "3.00", "Truth & Training", false);
  Member(kCal, "Cal", "T&T");
  Exec("update Person set Translation = 'KJV' where Person_ID = 9204");
  const std::string none =
      std::string("The system could not identify an Inventory Item Number for a related Entrance Booklet, therefore no "
                  "Quantity in Stock value was reduced.") +
      LineBreak + LineBreak +
      "Recommendation: If you want to reduce your Inventory Quantity in Stock values for the Entrance Booklets that "
      "you are handing out, open the correct Entrance Booklet under Admin > Curriculum and select the \"In Use\" "
      "checkbox for the Translation(s) you are using.";
  // Each candidate number is followed by two spaces, including the last, so the trailing blanks
  // are part of the expected text.
  const std::string two =
      std::string("The system could not reduce the Inventory Quantity in Stock for a related Entrance Booklet because "
                  "there were 2 that may be applicable:  KB402  KB403  ") +
      LineBreak + LineBreak +
      "Recommendation: Determine which item number you DO use for your Entrance Booklets, then Edit the Inventory "
      "record(s) for the other item(s) listed and mark as \"Not In Use\".";
  // The second setup inserts a row that the loop does not delete, and the reset to In_Use = True
  // would cover it as well. A case added after it would therefore start with two candidates.
  struct Case {
    const char* setup;
    const std::string* box;
  } cases[] = {
      {"update Gen_Book_Translation set In_Use = False where Book_ID = 9402", &none},
      {"insert into Gen_Book_Translation (Book_ID, Translation, Item_Number, In_Use) values (9402, 'KJV2', 'KB403', "
       "True)",
       &two},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.setup);
    // Cal received book 156 in the case before, and the list leaves out books a member already
    // has, so his rows must go before the book can be picked again.
    Exec("delete from Book");
    Exec("delete from Section");
    Exec("update Gen_Book_Translation set In_Use = True where Book_ID = 9402");
    Exec(c.setup);
    Exec("update Inventory set qty_in_stock = 10");
    ui().ExpectModal<TFormHandbookAssignmentDlg>([&](TFormHandbookAssignmentDlg& d, TUiDriver& u) {
      TGridDriver g(u);
      EXPECT_TRUE(g.FocusRow(d.tvItems, RowOf(d.tvItems, "Book_ID", "156")));
      EXPECT_TRUE(u.Check(d.cbCreateFee, false));
      ui().Expect(Box::Information(*c.box));
      EXPECT_TRUE(u.Click(d.btnOK));
    });
    EXPECT_EQ(RunAssignmentDialog(HandbookAssignmentDialogClass, "handbook", "T&T", kCal), mrOk);
    EXPECT_EQ(Stock("KB156"), 9);
    EXPECT_EQ(Stock("KB402"), 10);
    EXPECT_EQ(Stock("KB403"), 10);
  }
}

// Passing person 0 with a list of ids selects the mode for several members. The header counts all
// three, but Cal is checked out and skipped with a warning while the others go through: two books,
// two fees, and stock from 10 to 8.
TEST_F(AssignmentTest, SeveralMembersEachGetTheBookAndAFeeAndALockedOneIsSkipped) {
  Member(kBea, "Bea", "Sparks");
  Member(kCal, "Cal", "Sparks");
  Exec("update Person set Translation = 'KJV' where Person_ID in (9203, 9204)");
  Exec("update Person set IsCheckedOut = True where Person_ID = 9204");
  SetIsPrimaryDatabase(true);
  ui().ExpectModal<TFormHandbookAssignmentDlg>([&](TFormHandbookAssignmentDlg& d, TUiDriver& u) {
    TGridDriver g(u);
    EXPECT_EQ(d.lblHeader->Caption(), "The selected book(s) will be assigned to the 3 selected members");
    EXPECT_FALSE(d.cxGridAssigned->Visible());
    EXPECT_FALSE(d.lblHistoryTip->Visible());
    EXPECT_TRUE(d.cbReduceInventory->Checked());
    EXPECT_TRUE(d.cbCreateFee->Checked());
    EXPECT_TRUE(g.FocusRow(d.tvItems, RowOf(d.tvItems, "Book_ID", "9401")));
    ui().Expect(Box::Warning("Cal Tester is currently checked out, so you cannot edit this record at this time."));
    EXPECT_TRUE(u.Click(d.btnOK));
  });
  EXPECT_EQ(RunAssignmentDialog(HandbookAssignmentDialogClass, "handbook", "Sparks", 0, false, {kSam, kBea, kCal}),
            mrOk);
  EXPECT_EQ(Rows("select Person_ID, Item_Number from Fee order by Person_ID"), "9201,KB401|9203,KB401");
  EXPECT_EQ(Rows("select Person_ID, Book_ID from Book order by Person_ID"), "9201,9401|9203,9401");
  EXPECT_EQ(Stock("KB401"), 8);
  // History mode: the three boxes start unticked whatever the options say.
  Exec("update \"Option\" set AssignHandbookFeeDlg_Item_Received = True");
  ui().ExpectModal<TFormHandbookAssignmentDlg>([&](TFormHandbookAssignmentDlg& d, TUiDriver& u) {
    EXPECT_TRUE(d.lblHistoryTip->Visible());
    EXPECT_FALSE(d.cbReduceInventory->Checked());
    EXPECT_FALSE(d.cbCreateFee->Checked());
    EXPECT_FALSE(d.cbItemReceived->Checked());
    EXPECT_TRUE(u.Click(d.btnCancel));
  });
  EXPECT_EQ(RunAssignmentDialog(HandbookAssignmentDialogClass, "handbook", "Sparks", 0, true, {kSam, kBea, kCal}),
            mrCancel);
}

}  // namespace
}  // namespace kstest::foundation
