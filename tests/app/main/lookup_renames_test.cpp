// The maintenance routines: renaming a lookup value wherever MetaDataSupport
// says it is stored, the orphan clean-up, the highest key below the
// Secondary copies' ranges and a table's row count.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "app/foundation/error_log.h"
#include "app/main/lookup_renames.h"
#include "engine/access/table.h"
#include "platform/ui/containers.h"
#include "platform/ui/editors.h"
#include "platform/ui/forms.h"
#include "tests/app/main/business_fixture.h"
#include "tests/app/main/window_recorder.h"

namespace kstest::foundation {
namespace {

using namespace ks;

// Drives table-wide maintenance against a real database folder and reads the tables back with SQL.
// The rename tests plant rows holding an old value, add MetaDataSupport rows through Support where
// the starting ones do not serve, and call the rename directly; the training test reaches it by
// posting an edit to a dataset. OrphanTest plants rows with broken references, runs the clean-up
// against a memo and a progress bar, and compares the messages, the bar's steps and the surviving
// rows. Message boxes are announced to ui() before the call that shows them, because the call does
// not return until they are answered.
class RenameTest : public BusinessTest {
 protected:
  void Rename(const std::string& aTable, const std::string& aField, const std::string& aBefore,
              const std::string& aAfter, bool aMessage = false) {
    Main().GlobalUpdateOfGenericValue(aTable, aField, aBefore, aAfter, aMessage);
  }
  // Adds one more place where values of aField are stored, next to the rows the starting folder
  // brings. The arguments are joined into the statement unescaped, so none may contain a single
  // quote.
  void Support(const std::string& aField, const std::string& aTable, const std::string& aColumn, bool aYearOnly = false) {
    Exec("insert into MetaDataSupport (SupportFieldName, EntityTableName, EntityFieldName, ModifyCurrentYearOnly) "
         "values ('" + aField + "', '" + aTable + "', '" + aColumn + "', " + (aYearOnly ? "True" : "False") + ")");
  }
};

TEST_F(RenameTest, AnExpenseCategoryKeepsTheHistoryOfFeesAndOrderLines) {
  // Three tables get the same old value. Inventory is to follow the rename, while Fee and Item
  // record what was charged at the time and must keep it.
  Exec("insert into Inventory (Item_Number, Description, Expense_Category) values ('R1', 'Crayons', 'Supplies')");
  Exec("insert into Fee (Person_ID, Household_ID, Fee_Description, Expense_Category) values (0, 9001, 'Crayons', "
       "'Supplies')");
  Exec("insert into Item (Order_ID, Item_Number, Expense_Category) values (1, 'R1', 'Supplies')");
  // The note about fees and order lines belongs to this field's message: the training rename
  // further down expects the same text without it.
  ui().Expect(Box::Information(
      "All records using the old value of: \r   \"Supplies\"\rwill be updated to: \r   \"Club Supplies\"\r\r"
      "Note: Fee and Order Line Item records will not be updated to preserve historical accuracy."));
  Rename("Gen_Expense_Category", "Expense_Category", "Supplies", "Club Supplies", true);
  EXPECT_EQ(Value("select Expense_Category from Inventory where Item_Number = 'R1'"), "Club Supplies");
  // Joining the two values checks both tables at once: each must still read "Supplies".
  EXPECT_EQ(Value("select Expense_Category from Fee") + Value("select Expense_Category from Item"), "SuppliesSupplies");
}

TEST_F(RenameTest, AClubIsRenamedInTheCurrentYearQuotesAndAll) {
  // The doubled quote is SQL escaping, so the stored name is Kid's Club. The rename below gets the
  // plain name with one quote and has to match it.
  Exec("insert into Role (Person_ID, Club_Year, Club_Name, Role_Name) values (990001, '2026-2027', 'Kid''s Club', "
       "'Leader')");
  // Same club, earlier year. The Role support row for Club_Name has ModifyCurrentYearOnly set, so
  // this row must keep the old name.
  Exec("insert into Role (Person_ID, Club_Year, Club_Name, Role_Name) values (990002, '2025-2026', 'Kid''s Club', "
       "'Leader')");
  Rename("Gen_Club_Name", "Club_Name", "Kid's Club", "Kid's Corner");
  EXPECT_EQ(Rows("select Person_ID, Club_Name from Role where Person_ID > 990000 order by Person_ID"),
            "990001,Kid's Corner|990002,Kid's Club");
}

TEST_F(RenameTest, AValueLikeSqlIsStoredAsGiven) {
  Support("Name_Check", "Household", "Mailing_Name");
  const int persons = Count("Person"), households = Count("Household");
  // Pasted into a statement, this text would close the string literal and begin a delete. It has
  // to arrive in Mailing_Name character for character.
  const std::string injected = "x'); delete from Person; --";
  Rename("Gen_Name_Check", "Name_Check", "The Testers", injected);
  EXPECT_EQ(Value("select Mailing_Name from Household where Household_ID = 9001"), injected);
  // Renaming back uses the same text as the old value, so the search side of the update is tested
  // as well as the assigned side.
  Rename("Gen_Name_Check", "Name_Check", injected, "The Testers");
  EXPECT_EQ(Value("select Mailing_Name from Household where Household_ID = 9001"), "The Testers");
  // Unchanged row counts show that the delete inside the text never ran.
  EXPECT_EQ(Count("Person"), persons);
  EXPECT_EQ(Count("Household"), households);
}

TEST_F(RenameTest, AColumnThatWouldBreakItsKeyOrNamesNoColumnIsSkipped) {
  // Three support rows for one field: a column that does not exist, the lookup table's own Title
  // column, and an ordinary column. The first two must be passed over without stopping the third.
  Support("Title_Check", "Person", "No_Such_Column");
  Support("Title_Check", "Gen_Title", "Title");
  Support("Title_Check", "Person", "Title");
  // Gives at least one person the old title, so the zero count after the rename means something.
  Exec("update Person set Title = 'Mr' where Person_ID = " + Value("select min(Person_ID) from Person"));
  const int mr = Count("Person where Title = 'Mr'");
  ASSERT_GT(mr, 0);
  Rename("Gen_Lookup_Check", "Title_Check", "Mr", "Mrs");
  // The 'Mr' row of Gen_Title stays under its old title, while the line below shows that the
  // persons did change.
  EXPECT_EQ(Count("Gen_Title where Title = 'Mr'"), 1);
  EXPECT_EQ(Count("Person where Title = 'Mr'"), 0);
  // The missing column leaves an entry in the error log but shows no box, as none is announced
  // here.
  EXPECT_EQ(ErrorLogDescriptions().back(),
            "FormMain.GlobalUpdateOfGenericValue: MetaDataSupport names no column Person.No_Such_Column");
}

TEST_F(RenameTest, AnyOtherFailureRollsTheWholeRenameBack) {
  // Two places to update: the Person rows are free, but the Household row is about to be held by
  // another user. The first must not keep its change when the second fails.
  Support("Title_Check", "Person", "Title");
  Support("Title_Check", "Household", "Mailing_Name");
  Exec("update Person set Title = 'Mr' where Person_ID = " + Value("select min(Person_ID) from Person"));
  Exec("update Household set Mailing_Name = 'Mr' where Household_ID = 9001");
  // A second copy of the table on the same folder stands in for another workstation. Its Edit
  // holds household 9001 until the Cancel below, so the rename cannot write that row.
  TOtherCopy other(DataFolder(), "Household");
  ASSERT_TRUE(other.Table.Locate("Household_ID", Variant(9001), {}));
  other.Table.Edit();
  ksdb::TKSDBSession& session = *Dm0().KSDBDatabase1->Session();
  // One retry and a short wait let the blocked update fail quickly instead of stalling the test.
  session.SetLockRetryCount(1);
  session.SetLockWaitTime(10);
  // The failure shows two boxes in this order: one whose wording is left open, then the rollback
  // message, compared only by its beginning.
  ui().Expect(Box::Error(".+").Regex());
  ui().Expect(Box::Error(
                  "The database encountered an error while running procedure GlobalUpdateOfGenericValue and the "
                  "transaction was rolled back.\r\n")
                  .Prefix());
  Rename("Gen_Title", "Title_Check", "Mr", "Dr");
  other.Table.Cancel();
  // The persons still carry 'Mr', so an update made earlier in the same transaction was undone
  // too.
  EXPECT_GT(Count("Person where Title = 'Mr'"), 0);
  // rfind with start position 0 can only match at the very beginning, so this is a prefix test on
  // the newest log entry.
  EXPECT_EQ(ErrorLogDescriptions().back().rfind("FormMain.GlobalUpdateOfGenericValue: ", 0), 0u);
}

TEST_F(RenameTest, TheStartingFoldersSupportRowsAllNameAColumn) {
  ksdb::TKSDBQuery q(nullptr);
  q.SetDatabaseName(RavirDatabaseName);
  q.SetSQL("select * from MetaDataSupport");
  q.Open();
  int rows = 0;
  std::set<std::string> fields;
  // Walks the support rows as delivered, so a misspelt table or column fails here by name instead
  // of being skipped at run time.
  for (q.First(); !q.Eof(); q.Next(), ++rows) {
    fields.insert(q.FieldByName("SupportFieldName")->AsString());
    EXPECT_TRUE(TableHasColumn(q.FieldByName("EntityTableName")->AsString(), q.FieldByName("EntityFieldName")->AsString(),
                               q.FieldByName("ModifyCurrentYearOnly")->AsBoolean()))
        << q.FieldByName("EntityTableName")->AsString() << "." << q.FieldByName("EntityFieldName")->AsString();
  }
  EXPECT_GT(rows, 40);
  for (const char* f : {"Club_Name", "Expense_Category", "Description", "Inventory.Description", "Inventory.Item_Number",
                        "Fund", "Leadership_Role"})
    EXPECT_TRUE(fields.count(f)) << f;
  // The plain name "Description" belongs to trainings alone; item descriptions use
  // "Inventory.Description". Mixing the two would let a renamed training change inventory texts.
  EXPECT_EQ(Rows("select EntityTableName, EntityFieldName from MetaDataSupport where SupportFieldName = 'Description'"),
            "Leader_Training,Description");
  // Fee and Item keep their history because no support row leads to them. Adding one would break
  // the promise made in the rename message.
  EXPECT_EQ(Count("MetaDataSupport where SupportFieldName = 'Expense_Category' and EntityTableName in ('Fee', 'Item')"),
            0);
  // Only Role is limited to the current year; Administration follows a club rename in every year.
  EXPECT_EQ(Rows("select EntityTableName, ModifyCurrentYearOnly from MetaDataSupport where SupportFieldName = "
                 "'Club_Name' and EntityTableName in ('Role', 'Administration') order by EntityTableName"),
            "Administration,False|Role,True");
}

// The shared Gen_Training table, edited as the administration window does.
class TrainingRenameTest : public RenameTest {};

TEST_F(TrainingRenameTest, ARenamedTrainingFollowsIntoTheLeadersRows) {
  Exec("insert into Gen_Training (Description, Base_Club) values ('CPR', 'Ravir')");
  Exec("insert into Leader_Training (Person_ID, Club_Year, Description) values (1, '2026-2027', 'CPR')");
  Exec("insert into Leader_Training (Person_ID, Club_Year, Description) values (2, '2026-2027', 'First Aid')");
  TWindowRecorder windows({});
  windows.OpenMember(1, 9001);
  ksdb::TKSDBTable& t = *Dm1().tblGen_Training;
  if (!t.Active()) t.Open();
  // The CPR row was inserted by SQL behind the table's back; Refresh makes it visible to Locate.
  t.Refresh();
  ASSERT_TRUE(t.Locate("Description", Variant(std::string("CPR")), {}));
  // Posting the edit shows this box, so the expectation must stand before Post.
  ui().Expect(Box::Information("All records using the old value of: \r   \"CPR\"\rwill be updated to: \r   \"CPR and "
                               "First Aid\""));
  t.Edit();
  t.FieldByName("Description")->SetAsString("CPR and First Aid");
  t.Post();
  EXPECT_EQ(Rows("select Person_ID, Description from Leader_Training order by Person_ID"), "1,CPR and First Aid|2,First Aid");
  // The member window opened above is closed by the rename.
  EXPECT_EQ(windows.Log, (std::vector<std::string>{"closed 1"}));
  // Both remembered values are empty again after the post, so a later post cannot repeat this
  // rename.
  EXPECT_EQ(Dm1().GenericTrainingValueBeforeEdit() + Dm1().GenericTrainingValueAfterEdit(), "");
  // An edit that keeps the text, a cancelled edit and a new row rename nothing.
  t.Edit();
  t.FieldByName("Note")->SetAsString("yearly");
  t.Post();
  t.Edit();
  t.Cancel();
  t.Append();
  t.FieldByName("Description")->SetAsString("Fire Safety");
  t.Post();
  EXPECT_EQ(Rows("select Person_ID, Description from Leader_Training order by Person_ID"), "1,CPR and First Aid|2,First Aid");
}

class OrphanTest : public BusinessTest {
 protected:
  // The base set-up comes first because Member writes into the database it prepares. The memo and
  // the bar are owned by Host, so deleting Host in TearDown frees them too.
  void SetUp() override {
    BusinessTest::SetUp();
    Member(1203, "Ann", "T&T");
    Host = new TForm(Application);
    Memo = new TMemo(Host);
    Bar = new TProgressBar(Host);
  }
  void TearDown() override {
    delete Host;
    BusinessTest::TearDown();
  }
  // The run, with the progress bar's position at each pump.
  std::vector<int> Run() {
    // The watch outlives the run by one pump: it keeps its state itself.
    struct TWatch {
      std::vector<int> Positions;
      bool Done = false;
    };
    // Shared state, because the last scheduled callback fires after Run has returned, when a local
    // variable would be gone.
    auto state = std::make_shared<TWatch>();
    TProgressBar* bar = Bar;
    // The function reschedules itself through a weak pointer. A strong one would make it own
    // itself and never be freed.
    auto watch = std::make_shared<std::function<void()>>();
    *watch = [this, state, bar, weak = std::weak_ptr<std::function<void()>>(watch)] {
      // The callback left over after the run ends here without recording a position.
      if (state->Done) return;
      state->Positions.push_back(bar->Position());
      if (auto again = weak.lock()) ui().AtNextPump(*again);
    };
    // This queues a copy; the shared pointer stays alive in Run until it returns, so the weak
    // pointer can be locked for as long as the clean-up is running.
    ui().AtNextPump(*watch);
    Main().RunOrphanRecordCleanup(Memo, Bar, "FormDatabaseUtilitiesDlg");
    state->Done = true;
    return state->Positions;
  }
  std::vector<std::string> Memo2() {
    std::vector<std::string> out;
    const TStringList lines = Memo->Lines();
    for (int i = 0; i < lines.Count(); ++i) out.push_back(lines.Get(i));
    return out;
  }
  // Values go into the statement as written, so text has to bring its own quotes.
  void Exec2(const std::string& aTable, const std::string& aColumns, const std::string& aValues) {
    Exec("insert into " + aTable + " (" + aColumns + ") values (" + aValues + ")");
  }
  TForm* Host = nullptr;
  TMemo* Memo = nullptr;
  TProgressBar* Bar = nullptr;
};

TEST_F(OrphanTest, TheStartingFolderHasNoOrphans) {
  Run();
  EXPECT_EQ(Memo2(), (std::vector<std::string>{" ", "Checking for Orphan records... ", "Done."}));
  // The bar's range is 28, one less than the 29 messages the next test expects, and it is back at
  // 0 once the run ends.
  EXPECT_EQ(Bar->Max(), 28);
  EXPECT_EQ(Bar->Position(), 0);
}

TEST_F(OrphanTest, OneOrphanOfEachCheckInTheirOrder) {
  // Numbers from 990001 up stand for rows that do not exist, so each reference to one of them is
  // broken on purpose.
  const std::string gone = "990001";
  Exec2("Award", "Person_ID, Award_Name", gone + ", 'Pin'");
  Exec2("Book", "Person_ID, Book_ID, Book_Name, Person_Status", gone + ", 77, 'Start', 'Active'");
  Exec2("Communication", "Household_ID, Type", "990002, 'Home Phone'");
  Exec2("Contact", "Person_ID", gone);
  Exec2("Donation", "Person_ID, Amount", gone + ", 1.00");
  // Person -2 is the number money rows get when their member is deleted. Neither this donation nor
  // the fee of -2 below may count as an orphan.
  Exec2("Donation", "Person_ID, Amount", "-2, 2.00");
  Exec2("Event", "Person_ID, Event_Name", gone + ", 'Pinewood'");
  Exec2("Fee", "Person_ID, Household_ID, Fee_Description, Amount, Balance_Due", gone + ", 9001, 'Book', 1.00, 1.00");
  Exec2("Fee", "Person_ID, Household_ID, Fee_Description, Amount, Balance_Due", "-2, 9001, 'Kept', 3.00, 3.00");
  // A fee of 10.00 that lost a payment of 6.00, and a payment of 6.00 that
  // lost its fee.
  Exec2("Fee", "Person_ID, Household_ID, Fee_Description, Amount, Balance_Due", "1203, 9001, 'Uniform', 10.00, 4.00");
  // The highest key is that of the row just inserted; it must be read before another fee is added.
  const std::string fee = Value("select max(Fee_ID) from Fee");
  Exec2("Payment", "Household_ID, Amount, Unapplied_Amt", "9001, 6.00, 0.00");
  const std::string payment = Value("select max(Payment_ID) from Payment");
  Exec2("Fee_Payment", "Fee_ID, Payment_ID, Amount", fee + ", 990003, 6.00");
  Exec2("Fee_Payment", "Fee_ID, Payment_ID, Amount", "990004, " + payment + ", 6.00");
  Exec2("Gen_Event_Award", "Event_Name, Award_Name", "'No Such Event', 'Pin'");
  Exec2("Gen_Section", "Book_ID", "990005");
  Exec2("Gen_Book_Club", "Base_Club, Book_ID", "'Sparks', 990005");
  Exec2("Gen_Book_Translation", "Book_ID, Translation", "990005, 'NIV'");
  Exec2("Gen_Section_Group_Award", "Book_ID, Group_Name", "990005, 'Gone'");
  // A household with no persons, fees or payments is an orphan by itself, without pointing at
  // anything missing.
  Exec2("Household", "Household_ID, Filing_Name", "9101, 'Empty'");
  Exec2("Inventory_Photo", "Item_Number", "'ZZZ'");
  Exec2("Item", "Order_ID, Item_Number", "990006, 'ZZZ'");
  Exec2("Leader_Service", "Person_ID", gone);
  Exec2("Leader_Training", "Person_ID", gone);
  Exec2("Payment", "Household_ID, Amount, Unapplied_Amt", "990002, 1.00, 1.00");
  Exec2("Person", "Person_ID, Household_ID, First_Name, Last_Name, Member_Type", "990010, 990002, 'Lo', 'St', 'Clubber'");
  Exec2("Person_Session", "Person_ID, Session_ID, Session_Date, Person_Status", gone + ", 1, '2026-11-11', 'Active'");
  // Ann exists, so this row can only fail on its session, which is the second check on
  // Person_Session.
  Exec2("Person_Session", "Person_ID, Session_ID, Session_Date, Person_Status", "1203, 2, '2001-01-03', 'Active'");
  Exec2("Photo", "Person_ID", gone);
  Exec2("Role", "Person_ID, Club_Year, Club_Name", gone + ", '2026-2027', 'T&T'");
  // A valid book for Ann. The two Section rows that follow then fail for different reasons: the
  // first on a missing book, the second on a missing person.
  Exec2("Book", "Person_ID, Book_ID, Book_Name, Person_Status", "1203, 78, 'Start', 'Active'");
  Exec2("Section", "Person_ID, Book_ID", "1203, 990007");
  Exec2("Section", "Person_ID, Book_ID", "990008, 78");
  Exec2("User_Club_Access", "User_ID, Club_Name", "100, 'No Such Club'");
  Exec2("Visitor", "Person_ID, Brought_By_ID", gone + ", 990009");
  // One side of this visit, Ann, exists, so the row stays. The row above has nobody left on either
  // side and goes.
  Exec2("Visitor", "Person_ID, Brought_By_ID", gone + ", 1203");
  const std::vector<int> positions = Run();
  // One message for each check that found something, in the order the checks run. A row caught
  // twice or missed would change a number or a line.
  std::vector<std::string> expected = {" ", "Checking for Orphan records... "};
  for (const char* t : {"Award", "Book", "Communication", "Contact", "Donation", "Event", "Fee", "Fee_Payment",
                        "Fee_Payment", "Gen_Event_Award", "Gen_Section", "Gen_Book_Club", "Gen_Book_Translation",
                        "Gen_Section_Group_Award", "Household", "Inventory_Photo", "Item", "Leader_Service",
                        "Leader_Training", "Payment", "Person", "Person_Session", "Person_Session", "Photo", "Role",
                        "Section", "Section", "User_Club_Access", "Visitor"})
    expected.push_back(std::string(" > 1 Orphan records were found and deleted from ") + t);
  expected.push_back("Done.");
  EXPECT_EQ(Memo2(), expected);
  std::vector<int> steps;
  // There are 29 steps but the bar stops at 28, so the last two positions are both 28.
  for (int i = 1; i <= 29; ++i) steps.push_back(std::min(i, 28));
  EXPECT_EQ(positions, steps);
  EXPECT_EQ(Bar->Position(), 0);
  EXPECT_EQ(Count("Fee where Person_ID = -2") + Count("Donation where Person_ID = -2"), 2);
  EXPECT_EQ(Count("Visitor"), 1);
  // The fee had 10.00 less 6.00, so 4.00 due. Removing the application to the missing payment
  // brings it back to 10.
  EXPECT_EQ(Value("select Balance_Due from Fee where Fee_ID = " + fee), "10");
  // Likewise the payment of 6.00 had nothing unapplied; with its application gone the whole 6 is
  // free again.
  EXPECT_EQ(Value("select Unapplied_Amt from Payment where Payment_ID = " + payment), "6");
  EXPECT_TRUE(BrokenMoneyInvariants().empty());
}

TEST_F(OrphanTest, AnEmptyHouseholdLosesItsRowAtOnceAndItsPhonesInTheNextRun) {
  Exec2("Household", "Household_ID, Filing_Name", "9101, 'Empty'");
  // Communication is checked before Household. In the first run the household still exists when
  // its phone is looked at, so the phone only becomes an orphan afterwards.
  Exec2("Communication", "Household_ID, Type", "9101, 'Home Phone'");
  Run();
  EXPECT_EQ(Count("Household where Household_ID = 9101"), 0);
  EXPECT_EQ(Count("Communication where Household_ID = 9101"), 1);
  Run();
  EXPECT_EQ(Count("Communication where Household_ID = 9101"), 0);
}

// A household without persons that still has a fee or a payment keeps its
// row, its phones and its ledger; a payment of a household that is gone
// still goes.
TEST_F(OrphanTest, AnEmptyHouseholdWithMoneyKeepsItsLedger) {
  Exec2("Household", "Household_ID, Filing_Name", "9101, 'Paid'");
  Exec2("Payment", "Household_ID, Amount, Unapplied_Amt", "9101, 1.00, 1.00");
  Exec2("Household", "Household_ID, Filing_Name", "9102, 'Charged'");
  Exec2("Fee", "Person_ID, Household_ID, Fee_Description, Amount, Balance_Due", "-2, 9102, 'Kept', 3.00, 3.00");
  // A fee with no household at all sits among the rows while the checks run; it must not keep the
  // payment of the missing household 990002 from being deleted.
  Exec2("Fee", "Person_ID, Fee_Description, Amount, Balance_Due", "-2, 'No household', 1.00, 1.00");
  Exec2("Payment", "Household_ID, Amount, Unapplied_Amt", "990002, 1.00, 1.00");
  for (const char* h : {"9101", "9102"}) Exec2("Communication", "Household_ID, Type", std::string(h) + ", 'Home Phone'");
  // Phones go one run after their household, so a single run would not reveal a household lost by
  // mistake.
  for (int run = 0; run < 2; ++run) Run();
  EXPECT_EQ(Count("Household where Household_ID in (9101, 9102)"), 2);
  EXPECT_EQ(Count("Communication where Household_ID in (9101, 9102)"), 2);
  EXPECT_EQ(Count("Payment where Household_ID = 9101") + Count("Fee where Household_ID = 9102"), 2);
  EXPECT_EQ(Count("Payment where Household_ID = 990002"), 0);
}

// A household's own fee (a donation fee, Person_ID 0) belongs to no person:
// it and its application stay, and its payment stays fully applied.
TEST_F(OrphanTest, AHouseholdLevelFeeIsNoOrphan) {
  const int32_t fee = Main().CreateFeeForDonation(9001, Cur("12"));
  ASSERT_GT(fee, 0);
  Exec2("Payment", "Household_ID, Type, Amount, Unapplied_Amt", "9001, 'Check', 12.00, 12.00");
  const int32_t payment = std::stoi(Value("select max(Payment_ID) from Payment"));
  // The payment starts with 12.00 unapplied. Applying it to the fee and then recomputing leaves
  // 12.00 - 12.00 = 0, so the second call must follow the first.
  Main().CreateOrEditFeePaymentRecord(fee, payment, 0, 0, Cur("12"), false);
  Main().UpdateTheUnappliedPaymentAmountOnPayment(payment);
  Exec2("Donation", "Person_ID, Amount", "0, 4.00");
  Run();
  EXPECT_EQ(Memo2(), (std::vector<std::string>{" ", "Checking for Orphan records... ", "Done."}));
  EXPECT_EQ(Rows("select Person_ID, Balance_Due from Fee where Fee_ID = " + std::to_string(fee)), "0,0");
  // Were the fee taken for an orphan, its application would fall with it and the payment would
  // show 12.00 unapplied again.
  EXPECT_EQ(Count("Fee_Payment where Fee_ID = " + std::to_string(fee)), 1);
  EXPECT_EQ(Money("select Unapplied_Amt from Payment where Payment_ID = " + std::to_string(payment)), Currency());
  EXPECT_EQ(Count("Donation where Person_ID = 0"), 1);
  EXPECT_TRUE(BrokenMoneyInvariants().empty());
}

class KeyRangeTest : public BusinessTest {};

TEST_F(KeyRangeTest, TheLastNormalKeyBeforeTheSecondaryRanges) {
  struct Case {
    const char* what;
    std::vector<std::pair<int, int>> ranges;
    int32_t expected;
  };
  // From 540 to 200001 is a step of more than 100000, so the search stops at 540. From 540 to
  // 100540 is exactly 100000, which still counts as normal, so the answer is 100545. An empty
  // table gives 0.
  for (const Case& c : std::vector<Case>{{"a Secondary range", {{1, 540}, {200001, 200007}}, 540},
                                         {"a step of exactly 100000", {{1, 540}, {100540, 100545}}, 100545},
                                         {"no range", {{1, 540}}, 540},
                                         {"empty", {}, 0}}) {
    SCOPED_TRACE(c.what);
    // Each case starts from an empty table, or keys of the case before would fill its gaps.
    Exec("delete from Contact");
    for (const auto& [from, to] : c.ranges)
      for (int key = from; key <= to; ++key)
        Exec("insert into Contact (Contact_ID, Person_ID) values (" + std::to_string(key) + ", 1)");
    EXPECT_EQ(TLookupRenames::GetTheLastNormalAutoIncValue("Contact"), c.expected);
  }
  // Gen_Title gives -1, which callers can tell apart from the 0 of an empty table.
  EXPECT_EQ(TLookupRenames::GetTheLastNormalAutoIncValue("Gen_Title"), -1);
  EXPECT_EQ(TLookupRenames::GetRecordCountOfTable("Person"), std::stoi(Value("select count(*) from Person")));
}

}  // namespace
}  // namespace kstest::foundation
