// The deletion journal and the deletions that write it: the family of a
// member's rows, fees, applications and payments in whole-database
// transactions, guest visits and user accounts.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "app/foundation/error_log.h"
#include "app/foundation/form_manager.h"
#include "app/foundation/form_manager_windows.h"
#include "app/foundation/form_user.h"
#include "platform/ui/application.h"
#include "tests/app/main/business_fixture.h"

namespace kstest::foundation {
namespace {

using namespace ks;

// Checks that deleting a member's records writes matching Deletion_Log rows, and that a deletion
// which fails leaves both the data and the journal as they were. The tests insert rows by SQL,
// position a table on one with At, pass it to a routine of the main form, and read the result back
// by SQL. Failures come from a second copy of the database that holds a row or a whole table. Each
// message box has to be announced with ui().Expect before the call that shows it. The last test
// covers user accounts, which are marked as deleted instead of removed.
class DeletionTest : public BusinessTest {
 protected:
  void SetUp() override {
    BusinessTest::SetUp();
    Member(1203, "Ann", "T&T");
    Member(1204, "Ben", "T&T");
    // The 7 is the last column of the expected journal rows. Being nonzero, it can be told from
    // the 0 that GetCheckoutKeyForPerson gives for a person it cannot find.
    Exec("update Person set Checkout_Key = 7 where Person_ID = 1203");
    ks::SetIsPrimaryDatabase(true);
    ksdb::TKSDBSession& session = *Dm0().KSDBDatabase1->Session();
    // In the lock tests the other copy holds its lock during the whole call, so trying again
    // cannot succeed. One retry and a short wait bring the failure quickly.
    session.SetLockRetryCount(1);
    session.SetLockWaitTime(10);
  }
  // A table of its own positioned on the row.
  ksdb::TKSDBTable& At(const std::string& aTable, const std::string& aKey, int32_t aID) {
    FTables.push_back(std::make_unique<ksdb::TKSDBTable>(nullptr));
    ksdb::TKSDBTable& t = *FTables.back();
    t.SetDatabaseName(RavirDatabaseName);
    t.SetTableName(aTable);
    t.Open();
    // EXPECT_TRUE does not stop the test: a key that is not found is reported with its table and
    // number, and the table is still returned.
    EXPECT_TRUE(t.Locate(aKey, Variant(aID), {})) << aTable << " " << aID;
    return t;
  }
  // Takes the highest key as that of the newest row, so it has to be read right after the insert.
  int32_t LastID(const char* aTable, const char* aKey) {
    return std::stoi(Value(std::string("select max(") + aKey + ") from " + aTable));
  }
  // Both lists are pasted into the statement as they are, so text and date values must bring their
  // own quotes.
  int32_t Insert(const char* aTable, const char* aKey, const std::string& aColumns, const std::string& aValues) {
    Exec(std::string("insert into ") + aTable + " (" + aColumns + ") values (" + aValues + ")");
    return LastID(aTable, aKey);
  }
  // Leaves out the journal's own key and time stamp, so that a whole row can be compared with
  // fixed text. Fields are joined by commas and rows by a bar.
  std::string Journal() {
    return Rows("select TableName, Primary_Key_Fields, Primary_Key_Values, Description, Person_ID, Household_ID, "
                "Checkout_Key from Deletion_Log");
  }
  // The fee starts wholly unpaid, with Balance_Due equal to Amount, and is not for dues. Its
  // description, Book, is what the journal shows after DeleteFee.
  int32_t Fee(const std::string& aAmount, const std::string& aItem = "KS0101") {
    return Insert("Fee", "Fee_ID",
                  "Person_ID, Household_ID, For_Dues, Item_Number, Fee_Description, Club_Year, Amount, Balance_Due, "
                  "Waived",
                  "1203, 9001, False, '" + aItem + "', 'Book', '2026-2027', " + aAmount + ", " + aAmount + ", False");
  }
  // Nothing is applied yet, so Unapplied_Amt starts as the full amount. The type matters to the
  // tests below: Waived makes the payment a waiver.
  int32_t Payment(const std::string& aAmount, const std::string& aType = "Check") {
    return Insert("Payment", "Payment_ID", "Household_ID, Person_ID, Amount, Unapplied_Amt, Type, Date_Received, Club_Year",
                  "9001, 1203, " + aAmount + ", " + aAmount + ", '" + aType + "', '2026-11-11', '2026-2027'");
  }
  // The application must be written first, because the payment's unapplied amount follows from
  // what has been applied. A payment of 10 with 6 applied is left with 4.
  void Apply(int32_t aFee, int32_t aPayment, const std::string& aAmount) {
    Main().CreateOrEditFeePaymentRecord(aFee, aPayment, 1203, 0, Cur(aAmount.c_str()), false);
    Main().UpdateTheUnappliedPaymentAmountOnPayment(aPayment);
  }

  // Owns the tables that At hands out. Each one sits behind its own pointer, so a reference stays
  // valid when the vector grows, and the tables live as long as the fixture.
  std::vector<std::unique_ptr<ksdb::TKSDBTable>> FTables;
};

// LogDeletedRecord returns the key of the new journal row, or -1 with an error log line when the
// row cannot be written.
TEST_F(DeletionTest, TheJournalRowAndTheCheckoutKey) {
  const int32_t id = Main().LogDeletedRecord("Award", "Award_ID", "5", "Badge", 1203, 9001, 7);
  // The database formats the expected time itself, through a cast on a row known to exist, so both
  // sides of the comparison have the same date format. The 100 is the user the entry is credited
  // to.
  EXPECT_EQ(Rows("select Deletion_Log_ID, Created, Created_By from Deletion_Log"),
            std::to_string(id) + "," + Value("select cast('2026-12-16 19:00:00' as timestamp) from Person where Person_ID = 1203") + ",100");
  EXPECT_EQ(Main().GetCheckoutKeyForPerson(0), 0);
  EXPECT_EQ(Main().GetCheckoutKeyForPerson(1203), 7);
  // Person 0 and an unknown person both give 0. The unknown one comes last because the next check
  // reads the newest error log line, which must name 999.
  EXPECT_EQ(Main().GetCheckoutKeyForPerson(999), 0);
  EXPECT_EQ(ErrorLogDescriptions().back(), "FormMain.GetCheckoutKeyForPerson: could not locate Person_ID: 999");

  // A write that fails: the journal's table cannot be opened.
  ksdb::TKSDBTable& log = *Dm1().tblDeletion_Log;
  // The name is changed while the table is closed, so the next opening looks for a table that does
  // not exist.
  log.Close();
  log.SetTableName("Deletion_Log_Missing");
  EXPECT_EQ(Main().LogDeletedRecord("Award", "Award_ID", "5", "Badge", 1203, 9001, 7), -1);
  // The table belongs to the shared data module, so it gets its real name back before anything
  // else uses it.
  log.SetTableName("Deletion_Log");
  // With position 0, rfind can only match at the very start, which makes this a starts-with test.
  // The rest of the message is left unchecked.
  EXPECT_EQ(ErrorLogDescriptions().back().rfind("FormMain.LogDeletedRecord: ", 0), 0u);
}

// Gives the member one row of each kind, deletes each through its own routine and compares the
// complete journal row, including the description built from the deleted record.
TEST_F(DeletionTest, EachOfTheFamilyJournalsItsRow) {
  Sessions(1203, "T&T");
  // Fixed values make the journal text predictable: 88 becomes the second half of the key 1203;88,
  // and 10 appears as Week 10.
  Exec("update Person_Session set Session_ID = 88, Week_Number = 10 where Person_ID = 1203 and Session_Date = '2026-11-11'");
  // The deletion is kept as a function, so At opens and positions its table only when the case
  // runs, not while the list is built.
  struct Case {
    const char* routine;
    std::function<bool()> run;
    std::string journal;
  };
  const int32_t award = Insert("Award", "Award_ID", "Person_ID, Award_Name, Item_Number", "1203, 'Gold Badge', 'KS0101'");
  const int32_t service = Insert("Leader_Service", "Leader_Service_ID", "Person_ID, Club_Year, Club_Name, Leadership_Role",
                                 "1203, '2026-2027', 'T&T', 'Director'");
  const int32_t training = Insert("Leader_Training", "Leader_Training_ID", "Person_ID, Club_Year, Description",
                                  "1203, '2026-2027', 'First aid'");
  // The household here is 9002 although the member belongs to 9001. The journal must show 9002,
  // which proves that the household is taken from the deleted row.
  const int32_t phone = Insert("Communication", "Communication_ID",
                               "Household_ID, Person_ID, Type, Display_As, Contact_Person",
                               "9002, 1203, 'Home', '555-0101', 'Mum'");
  const int32_t photo = Insert("Photo", "Photo_ID", "Person_ID, Photo_Date, Description", "1203, '2026-10-01', 'Camp'");
  // The row stores only the number of the person who made the contact. The journal must turn 1204
  // into Ben Tester.
  const int32_t contact = Insert("Contact", "Contact_ID", "Person_ID, Contact_By_ID, Contact_Date, Contact_Type",
                                 "1203, 1204, '2026-10-02', 'Phone'");
  // The row is stored under the guest, 1204, but the journal must name 1203, the member who
  // brought him.
  const int32_t visit = Insert("Visitor", "Visitor_ID",
                               "Person_ID, Visitor_Name, Brought_By_ID, Brought_By_Name, Date_Visited",
                               "1204, 'Ben Tester', 1203, 'Ann Tester', '2026-10-03'");
  // No role is inserted here, since the fixture's helpers have already made one. The journal
  // describes it as Clubber.
  const int32_t role = std::stoi(Value("select Role_ID from Role where Person_ID = 1203"));
  const int32_t donation = Insert("Donation", "Donation_ID", "Person_ID, Date_Received, Amount", "1203, '2026-10-04', 12.5");
  const std::string who = ",1203,9001,7";
  // The texts are compared exactly, spaces included. Dates lose their leading zeros, so 2026-10-01
  // reads 10/1/2026, and the donation of 12.5 reads $12.50.
  const std::vector<Case> cases = {
      {"DeleteAward", [&] { return Main().DeleteAward(&At("Award", "Award_ID", award), false); },
       "Award,Award_ID," + std::to_string(award) + ",Gold Badge" + who},
      {"DeleteLeader_Service",
       [&] { return Main().DeleteLeader_Service(&At("Leader_Service", "Leader_Service_ID", service)); },
       "Leader_Service,Leader_Service_ID," + std::to_string(service) + ",2026-2027 - T&T Director" + who},
      {"DeleteLeader_Training",
       [&] { return Main().DeleteLeader_Training(&At("Leader_Training", "Leader_Training_ID", training)); },
       "Leader_Training,Leader_Training_ID," + std::to_string(training) + ",2026-2027 - First aid" + who},
      {"DeleteCommunication",
       [&] { return Main().DeleteCommunication(&At("Communication", "Communication_ID", phone)); },
       "Communication,Communication_ID," + std::to_string(phone) + ",Home - 555-0101  (Mum),1203,9002,7"},
      {"DeletePerson_Session",
       [&] {
         // At finds a row by one integer key, while a session row is looked up here by person and
         // date, so the fixture's Row positions the table instead.
         ksdb::TKSDBTable& t = Row(1203, Day(2026, 11, 11));
         return Main().DeletePerson_Session(&t);
       },
       "Person_Session,Person_ID;Session_ID,1203;88,Session Date: 11/11/2026  Week 10" + who},
      {"DeletePhoto", [&] { return Main().DeletePhoto(&At("Photo", "Photo_ID", photo)); },
       "Photo,Photo_ID," + std::to_string(photo) + ",Photo Dated: 10/1/2026 Camp" + who},
      {"DeleteContact", [&] { return Main().DeleteContact(&At("Contact", "Contact_ID", contact)); },
       "Contact,Contact_ID," + std::to_string(contact) + ",10/2/2026 Phone contact by Ben Tester" + who},
      {"DeleteVisitor", [&] { return Main().DeleteVisitor(&At("Visitor", "Visitor_ID", visit)); },
       "Visitor,Visitor_ID," + std::to_string(visit) + ",10/3/2026 Visit by Ben Tester guest of Ann Tester" + who},
      {"DeleteRole", [&] { return Main().DeleteRole(&At("Role", "Role_ID", role)); },
       "Role,Role_ID," + std::to_string(role) + ",Clubber" + who},
      {"DeleteDonation", [&] { return Main().DeleteDonation(&At("Donation", "Donation_ID", donation)); },
       "Donation,Donation_ID," + std::to_string(donation) + ",Donation Received: 10/4/2026  Amount: $12.50 from Ann Tester" + who},
  };
  for (const Case& c : cases) {
    // Starting from an empty journal shows that the routine wrote exactly one row. A second one
    // would appear after a bar and fail the comparison.
    Exec("delete from Deletion_Log");
    EXPECT_TRUE(c.run()) << c.routine;
    EXPECT_EQ(Journal(), c.journal) << c.routine;
  }
  // Counts cannot be negative, so a sum of 0 means that each of them is 0. The visit is counted
  // under 1204, the guest it was stored for.
  EXPECT_EQ(Count("Award") + Count("Leader_Service where Person_ID = 1203") + Count("Photo where Person_ID = 1203") +
                Count("Visitor where Person_ID = 1204") + Count("Role where Person_ID = 1203"),
            0);
}

// The deletion and its journal row stand or fall together: when the award cannot be deleted, the
// user sees an error box and no journal row may remain.
TEST_F(DeletionTest, ALockedRowStaysWithoutAJournalRow) {
  const int32_t award = Insert("Award", "Award_ID", "Person_ID, Award_Name, Item_Number", "1203, 'Gold Badge', 'KS0101'");
  TOtherCopy other(DataFolder(), "Award");
  ASSERT_TRUE(other.Table.Locate("Award_ID", Variant(award), {}));
  // Edit makes the second copy hold the row until Cancel, so the deletion meets a lock it cannot
  // get past.
  other.Table.Edit();
  ui().Expect(Box::Error("FormMain.DeleteAward: ").Prefix());
  EXPECT_FALSE(Main().DeleteAward(&At("Award", "Award_ID", award), false));
  other.Table.Cancel();
  EXPECT_EQ(Count("Award"), 1);
  EXPECT_EQ(Count("Deletion_Log"), 0);
  EXPECT_EQ(ErrorLogDescriptions().back().rfind("FormMain.DeleteAward: ", 0), 0u);
}

// The second argument of DeleteAward decides whether the item goes back into stock. DeleteEvent
// removes the awards of the event along with the event, and each gets its own journal row.
TEST_F(DeletionTest, AnEventTakesItsAwardsAndAnAwardItsStockBack) {
  const int32_t event = Insert("Event", "Event_ID", "Person_ID, Event_Name", "1203, 'Pinewood'");
  for (const char* name : {"'First'", "'Second'"})
    Insert("Award", "Award_ID", "Person_ID, Award_Name, Event_ID, Item_Number",
           std::string("1203, ") + name + ", " + std::to_string(event) + ", 'KS0101'");
  EXPECT_TRUE(Main().DeleteEvent(&At("Event", "Event_ID", event)));
  EXPECT_EQ(Rows("select TableName from Deletion_Log order by TableName"), "Award|Award|Event");
  EXPECT_EQ(Count("Award"), 0);

  // The stock is read only now, after the event's awards are gone, so the difference of 1 comes
  // from this one award.
  const int stock = std::stoi(Value("select qty_in_stock from Inventory where Item_Number = 'KS0101'"));
  const int32_t award = Insert("Award", "Award_ID", "Person_ID, Award_Name, Item_Number", "1203, 'Gold Badge', 'KS0101'");
  EXPECT_TRUE(Main().DeleteAward(&At("Award", "Award_ID", award), true));
  EXPECT_EQ(std::stoi(Value("select qty_in_stock from Inventory where Item_Number = 'KS0101'")), stock + 1);
  // For an item number like NOPE there is no stock to raise. The user is warned, but the deletion
  // still goes through and returns true.
  const int32_t lost = Insert("Award", "Award_ID", "Person_ID, Award_Name, Item_Number", "1203, 'Lost Badge', 'NOPE'");
  ui().Expect(Box::Warning("When this Lost Badge award record was created the \"Qty in Stock\" for Inventory Item "
                           "Number NOPE was reduced.")
                  .Prefix());
  EXPECT_TRUE(Main().DeleteAward(&At("Award", "Award_ID", lost), true));
  EXPECT_EQ(Count("Award"), 0);
}

// Deleting a fee removes its applications and returns their amounts to the payments. The payments
// themselves stay, since the money was still received.
TEST_F(DeletionTest, DeleteFeeGivesTheApplicationsBackInOneTransaction) {
  const int32_t fee = Fee("20"), p1 = Payment("10"), p2 = Payment("15");
  Apply(fee, p1, "5");
  Apply(fee, p2, "7");
  EXPECT_TRUE(Main().DeleteFee(&At("Fee", "Fee_ID", fee), false));
  // The fee is journaled first and its applications after it. DeleteFee records them under Fee_ID
  // alone, whereas DeleteFee_Payment uses the pair of Fee_ID and Payment_ID.
  EXPECT_EQ(Rows("select TableName, Primary_Key_Fields, Primary_Key_Values, Description from Deletion_Log"),
            "Fee,Fee_ID," + std::to_string(fee) + ",Book|Fee_Payment,Fee_ID," + std::to_string(fee) +
                ",Amount: 5|Fee_Payment,Fee_ID," + std::to_string(fee) + ",Amount: 7");
  // Before the deletion the payments had 10 - 5 = 5 and 15 - 7 = 8 left. Giving back the 5 and the
  // 7 restores 10 and 15.
  EXPECT_EQ(Rows("select Unapplied_Amt from Payment"), "10|15");
  EXPECT_EQ(Count("Fee_Payment") + Count("Fee"), 0);

  // A uniform of this year assigned to the member: the question before the
  // transaction, its answer applied inside.
  Exec("update Inventory set Is_Uniform = True where Item_Number = 'KS0101'");
  const std::string item = Value("select Description from Inventory where Item_Number = 'KS0101'");
  // The fee is deleted whichever answer is given; the answer only decides whether the member's
  // uniform fields are cleared.
  for (TModalResult answer : {mrNo, mrYes}) {
    // Set again in each round, with the item's own description, so that the fee's item and the
    // assigned uniform agree and the question is asked.
    Exec("update Person set Has_Uniform = 'Yes', Uniform_Description = '" + item + "' where Person_ID = 1203");
    const int32_t uniform = Fee("9");
    ui().Expect(Box::Question("This uniform is assigned to this member.  Would you like to clear the \"Has Uniform\" "
                              "checkbox and description?"))
        .Answer(answer);
    EXPECT_TRUE(Main().DeleteFee(&At("Fee", "Fee_ID", uniform), false));
    EXPECT_EQ(Rows("select Has_Uniform, Uniform_Description from Person where Person_ID = 1203"),
              answer == mrYes ? "No," : "Yes," + item);
  }

  // A locked payment half-way: everything rolls back.
  Exec("delete from Deletion_Log");
  const int32_t again = Fee("20");
  Apply(again, p1, "5");
  Apply(again, p2, "7");
  TOtherCopy other(DataFolder(), "Payment");
  ASSERT_TRUE(other.Table.Locate("Payment_ID", Variant(p2), {}));
  // Only the second payment is held. The work on the first application may already be done when
  // the error comes, so the rollback has something to undo.
  other.Table.Edit();
  ui().Expect(Box::Error(std::string("The DeleteFee transaction failed due to a database error.") + "\r\n").Prefix());
  EXPECT_FALSE(Main().DeleteFee(&At("Fee", "Fee_ID", again), false));
  other.Table.Cancel();
  EXPECT_EQ(Count("Fee where Fee_ID = " + std::to_string(again)), 1);
  EXPECT_EQ(Count("Fee_Payment"), 2);
  EXPECT_EQ(Count("Deletion_Log"), 0);
  // These are the amounts from before the attempt, 10 - 5 and 15 - 7. A first payment of 10 would
  // mean that half of the work had stayed.
  EXPECT_EQ(Rows("select Unapplied_Amt from Payment"), "5|8");
  EXPECT_EQ(ErrorLogDescriptions().back().rfind("FormMain.DeleteFee: ", 0), 0u);
  // If the transaction were still open, later changes would become part of it.
  EXPECT_FALSE(Dm0().KSDBDatabase1->InTransaction());
}

// 10.00 on the 35.00 dues fee marks five dates; the fee taken away, by
// DeleteFee or by the unregister of the same day, frees them, so the same
// money on a new dues fee marks five again, not ten.
TEST_F(DeletionTest, DeletingADuesFeeFreesTheDatesItsPaymentsPaid) {
  // The table name is quoted because OPTION is also an SQL keyword.
  Exec("update \"Option\" set DuesAreCollected = True");
  Sessions(1203, "T&T");
  Sessions(1204, "T&T");
  // The fee is looked up each time because registering a member does not hand back its key, and
  // the second fee of a round has a new one.
  const auto duesFee = [this] {
    return std::stoi(Value("select Fee_ID from Fee where For_Dues = True and Person_ID = 1203"));
  };
  // The flag is raised just around the application, the way the household ledger enters dues, and
  // lowered again so that later steps do not count as ledger entries.
  const auto ledger = [this](int32_t aFee, int32_t aPayment) {
    Main().DuesPaymentIsFromLedger = true;
    Main().CreateOrEditFeePaymentRecord(aFee, aPayment, 1203, 0, Cur("10"), true);
    Main().DuesPaymentIsFromLedger = false;
    Main().UpdateTheUnappliedPaymentAmountOnPayment(aPayment);
  };
  const auto marked = [this] { return Count("Person_Session where Person_ID = 1203 and Dues_Pd = 1"); };
  for (bool unregister : {false, true}) {
    SCOPED_TRACE(unregister ? "unregistered the same day" : "DeleteFee");
    // Both rounds use the same members, so money, journal and session marks from the first round
    // must go before the second begins.
    for (const char* t : {"Fee", "Fee_Payment", "Payment", "Deletion_Log"}) Exec(std::string("delete from ") + t);
    Exec("update Person_Session set Dues_Pd = 0, Dues_Pd_Amt = 0, Payment_ID = null, Attend = 0");
    Exec("update Person_Session set Attend = 1 where Session_Date = '2026-11-11'");
    if (unregister) {
      // Registering the member creates the dues fee as a side effect. The other branch creates the
      // same fee directly.
      Main().UpdatePersonRegistration(1203, "T&T", "Yes", Day(2026, 9, 2));
    } else {
      Main().CreateFeeForAnnualDues(9001, 1203, "T&T", "Default");
    }
    const int32_t fee = duesFee(), payment = Payment("10");
    ledger(fee, payment);
    // At 2.00 a date, 10.00 pays for five dates. This is an ASSERT because the checks on freeing
    // them would prove nothing if none had been marked.
    ASSERT_EQ(marked(), 5);
    // Ben's date paid by the same check stays his.
    Exec("update Person_Session set Dues_Pd = 1, Dues_Pd_Amt = 2, Payment_ID = " + std::to_string(payment) +
         " where Person_ID = 1204 and Session_Date = '2026-11-11'");
    // 99 is a deliberately wrong value. Only a fresh calculation during the deletion can turn the
    // attended date's points back into 100.
    Exec("update Person_Session set Points = 99 where Person_ID = 1203");
    if (unregister) {
      Main().UpdatePersonRegistration(1203, "T&T", "No", Day(2026, 9, 2));
    } else {
      EXPECT_TRUE(Main().DeleteFee(&At("Fee", "Fee_ID", fee), false));
    }
    EXPECT_EQ(Count("Fee where For_Dues = True and Person_ID = 1203"), 0);
    // The conditions are joined with or, so a date on which just one of the three fields was left
    // behind is still counted.
    EXPECT_EQ(Count("Person_Session where Person_ID = 1203 and (Dues_Pd = 1 or Payment_ID is not null or "
                    "Dues_Pd_Amt <> 0)"),
              0);
    EXPECT_EQ(Rows("select Points from Person_Session where Person_ID = 1203 and Session_Date = '2026-11-11'"), "100");
    EXPECT_EQ(Count("Person_Session where Person_ID = 1204 and Payment_ID = " + std::to_string(payment)), 1);
    // The payment outlives the fee, with its full 10.00 free to be applied again.
    EXPECT_EQ(Money("select Unapplied_Amt from Payment where Payment_ID = " + std::to_string(payment)), Cur("10"));
    // Ben's mark was written directly, with no application of his own behind it, so it is removed
    // before the money invariants are checked.
    Exec("update Person_Session set Dues_Pd = 0, Dues_Pd_Amt = 0, Payment_ID = null where Person_ID = 1204");

    Main().CreateFeeForAnnualDues(9001, 1203, "T&T", "Default");
    ledger(duesFee(), payment);
    EXPECT_EQ(marked(), 5);
    EXPECT_EQ(BrokenMoneyInvariants(), std::vector<std::string>{});
  }
}

// Covers removing one application and removing a whole payment, which also has to restore the
// fee's balance, its waived state and the session dates that the payment covered.
TEST_F(DeletionTest, DeleteFeePaymentAndDeletePayment) {
  const int32_t fee = Fee("20"), pay = Payment("10");
  Apply(fee, pay, "6");
  ksdb::TKSDBTable& application = At("Fee_Payment", "Payment_ID", pay);
  EXPECT_TRUE(Main().DeleteFee_Payment(&application));
  EXPECT_EQ(Journal(), "Fee_Payment,Fee_ID;Payment_ID," + std::to_string(fee) + ";" + std::to_string(pay) +
                           ",Amount $6.00  Session_ID:0,1203,9001,7");

  // An application that another copy holds: the rollback keeps it and
  // leaves no journal row.
  Exec("delete from Deletion_Log");
  Apply(fee, pay, "6");
  {
    // The inner block limits the other copy to this one attempt, so the steps that follow find the
    // application free.
    TOtherCopy other(DataFolder(), "Fee_Payment");
    ASSERT_TRUE(other.Table.Locate("Payment_ID", Variant(pay), {}));
    other.Table.Edit();
    ui().Expect(
        Box::Error(std::string("The DeleteFee_Payment transaction failed due to a database error.") + "\r\n").Prefix());
    EXPECT_FALSE(Main().DeleteFee_Payment(&At("Fee_Payment", "Payment_ID", pay)));
    other.Table.Cancel();
  }
  EXPECT_EQ(Rows("select Amount from Fee_Payment where Payment_ID = " + std::to_string(pay)), "6");
  EXPECT_EQ(Count("Deletion_Log"), 0);
  EXPECT_EQ(ErrorLogDescriptions().back().rfind("FormMain.DeleteFee_Payment: ", 0), 0u);
  EXPECT_FALSE(Dm0().KSDBDatabase1->InTransaction());
  // An amount of zero removes the application, so the fee is back at its full 20 before the
  // waivers are applied.
  Main().CreateOrEditFeePaymentRecord(fee, pay, 1203, 0, Currency(), false);

  // Waivers: the fee stays waived while another waiver still applies.
  const int32_t w1 = Payment("3", "Waived"), w2 = Payment("4", "Waived");
  Apply(fee, w1, "3");
  Apply(fee, w2, "4");
  // The waivers of 3 and 4 leave 13 due. Without the first the balance is 20 - 4 = 16 and the fee
  // stays waived; without the second it is 20 and the mark goes.
  Main().SetFeeWaivedValue(fee, true);
  EXPECT_TRUE(Main().DeletePayment(&At("Payment", "Payment_ID", w1)));
  EXPECT_EQ(Rows("select Waived, Balance_Due from Fee"), "True,16");
  EXPECT_TRUE(Main().DeletePayment(&At("Payment", "Payment_ID", w2)));
  EXPECT_EQ(Rows("select Waived, Balance_Due from Fee"), "False,20");
  EXPECT_EQ(Rows("select Primary_Key_Values, Description from Deletion_Log where TableName = 'Payment'"),
            std::to_string(w1) + ",$3 Waived Rcvd 11/11/2026|" + std::to_string(w2) + ",$4 Waived Rcvd 11/11/2026");

  // A dues payment frees its dates and their points.
  Sessions(1203, "T&T");
  Exec("update Person_Session set Attend = 1 where Person_ID = 1203 and Session_Date = '2026-11-11'");
  // At 2.00 a date, 6.00 covers the checked date and two more. The call also creates the cash
  // payment, the only one of that type here, which is how the next line finds it.
  CheckDues(1203, Day(2026, 11, 11), 1, Cur("6"));
  const int32_t dues = std::stoi(Value("select Payment_ID from Payment where Type = 'Cash'"));
  EXPECT_EQ(Count("Person_Session where Payment_ID = " + std::to_string(dues)), 3);
  Exec("update Person_Session set Points = 99 where Person_ID = 1203");
  EXPECT_TRUE(Main().DeletePayment(&At("Payment", "Payment_ID", dues)));
  EXPECT_EQ(Count("Person_Session where Dues_Pd = 1 or Payment_ID is not null or Dues_Pd_Amt <> 0"), 0);
  EXPECT_EQ(Rows("select Points from Person_Session where Person_ID = 1203 and Session_Date = '2026-11-11'"), "100");
  // The dues fee itself stays and is owed in full again.
  EXPECT_EQ(Money("select Balance_Due from Fee where For_Dues = True"), Cur("35"));

  // An error half-way changes nothing.
  const int32_t p = Payment("5");
  Apply(fee, p, "5");
  TOtherCopy other(DataFolder(), "Fee");
  ASSERT_TRUE(other.Table.Locate("Fee_ID", Variant(fee), {}));
  // Deleting the payment means raising the fee's balance again, and the held Fee row prevents
  // that.
  other.Table.Edit();
  Exec("delete from Deletion_Log");
  ui().Expect(Box::Error("FormMain.DeletePayment: ").Prefix());
  EXPECT_FALSE(Main().DeletePayment(&At("Payment", "Payment_ID", p)));
  other.Table.Cancel();
  EXPECT_EQ(Count("Payment where Payment_ID = " + std::to_string(p)), 1);
  EXPECT_EQ(Count("Fee_Payment where Payment_ID = " + std::to_string(p)), 1);
  EXPECT_EQ(Count("Deletion_Log"), 0);
}

// DeleteGuestRelationship takes the key of the visit instead of a positioned table, and runs in a
// transaction of its own.
TEST_F(DeletionTest, GuestVisitsAndSessionRowsOfAClub) {
  const int32_t visit = Insert("Visitor", "Visitor_ID",
                               "Person_ID, Visitor_Name, Brought_By_ID, Brought_By_Name, Date_Visited",
                               "1204, 'Ben Tester', 1203, 'Ann Tester', '2026-10-03'");
  EXPECT_TRUE(Main().DeleteGuestRelationship(visit));
  EXPECT_EQ(Count("Visitor where Visitor_ID = " + std::to_string(visit)), 0);
  EXPECT_EQ(Rows("select TableName from Deletion_Log"), "Visitor");

  // The table held by another copy: the visit stays, and the box comes
  // after the transaction.
  const int32_t kept = Insert("Visitor", "Visitor_ID",
                              "Person_ID, Visitor_Name, Brought_By_ID, Brought_By_Name, Date_Visited",
                              "1204, 'Ben Tester', 1203, 'Ann Tester', '2026-10-10'");
  Exec("delete from Deletion_Log");
  {
    TOtherCopy other(DataFolder(), "Visitor");
    // The mode applies when a table is opened, so it is closed, switched to exclusive and opened
    // again. This shuts out the whole table, not just one row.
    other.Table.Close();
    other.Table.SetExclusive(true);
    other.Table.Open();
    ui().Expect(Box::Error("The Delete Guest Relationship transaction failed due to a database error."));
    EXPECT_FALSE(Main().DeleteGuestRelationship(kept));
  }
  // Counted after the block, since the exclusive hold would keep these queries off the table as
  // well.
  EXPECT_EQ(Count("Visitor where Visitor_ID = " + std::to_string(kept)), 1);
  EXPECT_EQ(Count("Deletion_Log"), 0);
  EXPECT_EQ(ErrorLogDescriptions().back().rfind("FormMain.PerformGuestRelationshipDeletion: ", 0), 0u);
  EXPECT_FALSE(Dm0().KSDBDatabase1->InTransaction());

  Sessions(1203, "T&T");
  // Counted beforehand, because afterwards the journal must hold one row for each session row that
  // was removed.
  const int rows = Count("Person_Session where Person_ID = 1203");
  Main().DeletePersonSessionRecordsForMember(1203, "2026-2027", "T&T");
  EXPECT_EQ(Count("Person_Session where Person_ID = 1203"), 0);
  EXPECT_EQ(Count("Deletion_Log where TableName = 'Person_Session'"), rows);
}

// The administration window as DeleteUser sees it: its user list.
class TStandInAdmin : public TForm, public IAdminWindow {
 public:
  TStandInAdmin(TComponent* Owner, int* Refreshes) : TForm(Owner), FRefreshes(Refreshes) {}
  void RefreshAdmin() override {}
  void ApplySecuritySettings() override {}
  // Only counts the calls. DeleteUser must get here once after a Yes, and not at all after a No.
  void RefreshUserList() override { ++*FRefreshes; }
  void SetClubYear() override {}
  void SetCustomFieldDisplayName() override {}
  TTabSheet* AdminTabSheet(const std::string&) override { return nullptr; }

 private:
  // Points to a counter that belongs to the test and must outlive the window.
  int* FRefreshes;
};

// The main window's routines with a minute timer to watch.
struct TTimedRoutines : TMainWindowRoutines {
  void SetMinuteTimerEnabled(bool Value) override { TimerRunning = Value; }
  // Starts out running, so a true after DeleteUser means the timer was not left stopped. This is
  // checked after a refusal, a No, a Yes and an unknown user.
  bool TimerRunning = true;
};

// An account is kept in DB_User and marked instead of deleted. The last active administrator is
// refused, and answering No changes nothing.
TEST_F(DeletionTest, DeleteUserMarksTheAccount) {
  TTimedRoutines main;
  TFormManager manager;
  // The manager is a local object reached through a global pointer, so the pointer must be reset
  // before the test returns.
  SetFormManager(&manager);
  RegisterFormUser();
  int refreshes = 0;
  TFormManager::RegisterFormClass("TFormAdmin", [&refreshes](TComponent* Owner, const TFormOpenArgs&) -> TForm* {
    return new TStandInAdmin(Owner, &refreshes);
  });
  manager.OpenAdminForm();
  // The window's Tag carries the user number. The cast leaves out other kinds of window that might
  // have the same number.
  const auto accountWindowOpen = [&manager](int aUserID) {
    for (TForm* f : manager.Windows())
      if (f->Tag == aUserID && dynamic_cast<TFormUser*>(f) != nullptr) return true;
    return false;
  };

  // Leaves user 100 as the only active administrator, which is the condition for the refusal.
  Exec("update DB_User set Active_Ind = 'No' where Account_Type = 'Administrator' and User_ID <> 100");
  const std::string name = Value("select User_Full_Name from DB_User where User_ID = 100");
  ui().Expect(Box::Information("You are not allowed to delete the User record for " + name +
                               " since it is the only active Administrator Account remaining. "));
  main.DeleteUser(100, true);
  EXPECT_TRUE(main.TimerRunning);

  Exec("update DB_User set Login_ID = 'ann' where User_ID = 101");
  manager.OpenForm("TFormUser", 101);
  ASSERT_TRUE(accountWindowOpen(101));
  ui().Expect(Box::Question("Are you sure you want to delete the User record for ").Prefix()).Answer(mrNo);
  main.DeleteUser(101, true);
  EXPECT_EQ(Value("select Login_ID from DB_User where User_ID = 101"), "ann");
  EXPECT_TRUE(main.TimerRunning);
  EXPECT_TRUE(accountWindowOpen(101));
  EXPECT_EQ(refreshes, 0);
  ui().Expect(Box::Question("Are you sure you want to delete the User record for ").Prefix()).Answer(mrYes);
  main.DeleteUser(101, true);
  EXPECT_EQ(Rows("select Login_ID, Deleted, Active_Ind, Is_Logged_In from DB_User where User_ID = 101"),
            "ann (deleted),Yes,No,False");
  EXPECT_TRUE(main.TimerRunning);
  // The account window goes away through the message queue, so pending messages are handled before
  // looking for it.
  Application->ProcessMessages();
  EXPECT_FALSE(accountWindowOpen(101));
  EXPECT_EQ(refreshes, 1);

  // An unknown user leads to an error log line without any question or box.
  main.DeleteUser(999, true);
  EXPECT_EQ(ErrorLogDescriptions().back(),
            "FormAdmin.DeleteUser: TFormUserList.DeleteUser procedure could not find a record for 999");
  EXPECT_TRUE(main.TimerRunning);

  // Windows go first, then their registered classes, and the global pointer last. The manager and
  // the counter are locals, so no window may survive the test.
  for (TForm* f : manager.Windows()) delete f;
  delete manager.FormAdmin();
  TFormManager::UnregisterFormClass("TFormUser");
  TFormManager::UnregisterFormClass("TFormAdmin");
  SetFormManager(nullptr);
}

}  // namespace
}  // namespace kstest::foundation
