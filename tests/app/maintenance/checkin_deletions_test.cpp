// The check-in's replay of the copy's deletion journal: each row the copy's
// own routines deleted goes from the Primary, and nothing else does.
#include <string>
#include <vector>

#include "app/foundation/shared_routines_members.h"
#include "tests/app/maintenance/checkin_steps_fixture.h"

namespace kstest::foundation {
namespace {

using namespace ks;

class CheckinDeletionsTest : public CheckinStepsTest {
 protected:
  // One row of each kind the journal covers, for Ann and for Zed; the
  // Primary's rows before the check-out.
  struct TRows {
    int32_t Contact = 0, Award = 0, Role = 0, Photo = 0, Visitor = 0, Donation = 0, Fee = 0, PaidFee = 0,
            Payment1 = 0, Payment2 = 0, Payment3 = 0;
  };
  TRows MakeRows(int32_t aPerson, int32_t aHousehold) {
    TRows r;
    const std::string p = std::to_string(aPerson), h = std::to_string(aHousehold);
    r.Contact = Insert("Contact", "insert into Contact (Person_ID, Contact_By_ID, Contact_Date, Contact_Type) values (" +
                                      p + ", 9102, '2026-10-01', 'Phone')");
    Exec("insert into Book (Person_ID, Book_ID, Book_Name, Item_Number, Person_Status) values (" + p +
         ", 5, 'Book Five', 'BK5', 'Active')");
    r.Award = Insert("Award", "insert into Award (Person_ID, Award_Name) values (" + p + ", 'Pin')");
    r.Role = Insert("Role", "insert into Role (Person_ID, Club_Year, Club_Name, Role_Name, IsPrimary) values (" + p +
                                ", '2025-2026', 'Sparks', 'Clubber', False)");
    r.Photo = Insert("Photo", "insert into Photo (Person_ID, Photo_Date, Description) values (" + p +
                                  ", '2026-09-01', 'Smile')");
    r.Visitor = Insert("Visitor", "insert into Visitor (Person_ID, Visitor_Name, Brought_By_ID, Brought_By_Name, "
                                  "Date_Visited) values (9201, 'Guest', " + p + ", 'Host', '2026-10-07')");
    r.Donation = Insert("Donation", "insert into Donation (Person_ID, Date_Received, Amount) values (" + p +
                                        ", '2026-10-01', 5)");
    Exec("insert into Person_Session (Person_ID, Session_ID, Session_Date, Club_Year, Club_Name, Person_Status) "
         "values (" + p + ", 77, '2026-11-04', '2026-2027', 'Sparks', 'Active')");
    const auto fee = [&](const char* aAmount) {
      return Insert("Fee", "insert into Fee (Household_ID, Person_ID, Fee_Description, Amount, Balance_Due) values (" +
                               h + ", " + p + ", 'Uniform', " + aAmount + ", 0)");
    };
    const auto payment = [&](const char* aAmount) {
      return Insert("Payment", "insert into Payment (Household_ID, Person_ID, Date_Received, Type, Amount, "
                               "Unapplied_Amt) values (" + h + ", 0, '2026-10-01', 'Cash', " + aAmount + ", 0)");
    };
    r.Fee = fee("20");
    r.PaidFee = fee("10");
    r.Payment1 = payment("12");
    r.Payment2 = payment("8");
    r.Payment3 = payment("10");
    const auto apply = [&](int32_t aFee, int32_t aPayment, const char* anAmount) {
      Exec("insert into Fee_Payment (Fee_ID, Payment_ID, Person_ID, Amount) values (" + std::to_string(aFee) + ", " +
           std::to_string(aPayment) + ", " + p + ", " + anAmount + ")");
    };
    apply(r.Fee, r.Payment1, "12");
    apply(r.Fee, r.Payment2, "8");
    apply(r.PaidFee, r.Payment3, "10");
    return r;
  }
  // Every row of the member's and household's that the journal can name.
  std::string Snapshot(int32_t aPerson, int32_t aHousehold) {
    const std::string p = std::to_string(aPerson), h = std::to_string(aHousehold);
    return Rows("select Person_ID from Person where Person_ID = " + p) + "/" +
           Rows("select Contact_ID from Contact where Person_ID = " + p) + "/" +
           Rows("select Book_ID from Book where Person_ID = " + p) + "/" +
           Rows("select Award_ID from Award where Person_ID = " + p) + "/" +
           Rows("select Role_ID from Role where Person_ID = " + p + " and Club_Year = '2025-2026'") + "/" +
           Rows("select Photo_ID from Photo where Person_ID = " + p) + "/" +
           Rows("select Visitor_ID from Visitor where Brought_By_ID = " + p) + "/" +
           Rows("select Donation_ID from Donation where Person_ID = " + p) + "/" +
           Rows("select Session_ID from Person_Session where Person_ID = " + p) + "/" +
           Rows("select Fee_ID from Fee where Household_ID = " + h + " order by Fee_ID") + "/" +
           Rows("select Payment_ID from Payment where Household_ID = " + h + " order by Payment_ID") + "/" +
           Rows("select Fee_ID, Payment_ID from Fee_Payment where Person_ID = " + p + " order by Fee_ID, Payment_ID");
  }
};

TEST_F(CheckinDeletionsTest, EachRowTheCopyDeletedGoesFromThePrimaryAndNothingElse) {
  const TRows ann = MakeRows(9101, 9001);
  MakeRows(9201, 9002);
  Dlg& d = CheckOut();
  const std::string zedBefore = Snapshot(9201, 9002);
  ASSERT_EQ(Snapshot(9101, 9001),
            "9101/" + std::to_string(ann.Contact) + "/5/" + std::to_string(ann.Award) + "/" +
                std::to_string(ann.Role) + "/" + std::to_string(ann.Photo) + "/" + std::to_string(ann.Visitor) + "/" +
                std::to_string(ann.Donation) + "/77/" + std::to_string(ann.Fee) + "|" + std::to_string(ann.PaidFee) +
                "/" + std::to_string(ann.Payment1) + "|" + std::to_string(ann.Payment2) + "|" +
                std::to_string(ann.Payment3) + "/" + std::to_string(ann.Fee) + "," + std::to_string(ann.Payment1) +
                "|" + std::to_string(ann.Fee) + "," + std::to_string(ann.Payment2) + "|" +
                std::to_string(ann.PaidFee) + "," + std::to_string(ann.Payment3));
  const std::string bobMailing = GetPersonMailingName(9102);

  // What the copy deleted, each through the routine a window calls.
  struct TCase {
    const char* Name;
    std::string Sql;
    std::function<void(TDataSet*)> Delete;
  };
  const std::string a = "9101";
  const std::vector<TCase> cases = {
      {"contact", "select * from Contact where Contact_ID = " + std::to_string(ann.Contact),
       [&](TDataSet* s) { Main().DeleteContact(s); }},
      {"book", "select * from Book where Person_ID = 9101", [&](TDataSet* s) { Main().DeleteMemberHandbook(s, false); }},
      {"award", "select * from Award where Award_ID = " + std::to_string(ann.Award),
       [&](TDataSet* s) { Main().DeleteAward(s, false); }},
      {"session row", "select * from Person_Session where Person_ID = 9101",
       [&](TDataSet* s) { Main().DeletePerson_Session(s); }},
      {"role", "select * from Role where Role_ID = " + std::to_string(ann.Role),
       [&](TDataSet* s) { Main().DeleteRole(s); }},
      {"photo", "select * from Photo where Photo_ID = " + std::to_string(ann.Photo),
       [&](TDataSet* s) { Main().DeletePhoto(s); }},
      {"visitor", "select * from Visitor where Visitor_ID = " + std::to_string(ann.Visitor),
       [&](TDataSet* s) { Main().DeleteVisitor(s); }},
      {"donation", "select * from Donation where Donation_ID = " + std::to_string(ann.Donation),
       [&](TDataSet* s) { Main().DeleteDonation(s); }},
      {"fee with two applications", "select * from Fee where Fee_ID = " + std::to_string(ann.Fee),
       [&](TDataSet* s) { Main().DeleteFee(s, false); }},
      {"payment", "select * from Payment where Payment_ID = " + std::to_string(ann.Payment3),
       [&](TDataSet* s) { Main().DeletePayment(s); }},
  };
  InCopy([&] {
    for (const TCase& c : cases) {
      auto rows = Live(c.Sql);
      ASSERT_FALSE(rows->Eof()) << c.Name;
      c.Delete(rows.get());
    }
    Main().LogDeletedRecord("Person", "Person_ID", "9102", bobMailing, 9102, 9001, 0);
    ASSERT_TRUE(Main().DeletePerson(9102, bobMailing, false));
  });
  ASSERT_EQ(Count("Deletion_Log"), 0);

  d.ReplayDeletionLog();

  // Ann's rows of every kind are gone but her person row; the payment's
  // fee stays, without the payment's application.
  EXPECT_EQ(Snapshot(9101, 9001), "9101/////////" + std::to_string(ann.PaidFee) + "/" +
                                      std::to_string(ann.Payment1) + "|" + std::to_string(ann.Payment2) + "/");
  EXPECT_EQ(Count("Person where Person_ID = 9102"), 0);
  EXPECT_EQ(Snapshot(9201, 9002), zedBefore);
  EXPECT_EQ(Count("Deletion_Log"), 0);
  const std::vector<std::string> log = Log();
  EXPECT_TRUE(Has(log, "   The following record(s) (if exist) are being removed from the Primary database: "));
  EXPECT_TRUE(Has(log, "    - Ann Tester's Role: Clubber"));
  EXPECT_TRUE(Has(log, "    - Bob Tester's Person: Bob Tester"));
  EXPECT_TRUE(Has(log, "Done."));

  // The ledger step after it leaves the fee that lost its application
  // owing its whole amount again.
  d.SyncFeesAndPayments();
  EXPECT_EQ(Rows("select Fee_ID, Balance_Due from Fee where Household_ID = 9001"),
            std::to_string(ann.PaidFee) + ",10");
}

TEST_F(CheckinDeletionsTest, EntriesNamingRowsThatAreNotTheCopysAreLeftAlone) {
  const TRows ann = MakeRows(9101, 9001);
  const TRows zed = MakeRows(9201, 9002);
  Exec("update Person set LockChanged = True where Person_ID = 9102");
  const int32_t bobContact =
      Insert("Contact", "insert into Contact (Person_ID, Contact_Date, Contact_Type) values (9102, '2026-10-02', 'Visit')");
  Dlg& d = CheckOut();
  int32_t copyAward = 0, copyPerson = 0;
  InCopy([&] {
    // Made and deleted in the copy: an award of Ann's, a member.
    copyAward = Insert("Award", "insert into Award (Person_ID, Award_Name) values (9101, 'Copy pin')");
    Main().DeleteAward(Live("select * from Award where Award_ID = " + std::to_string(copyAward)).get(), false);
    copyPerson = Insert("Person", "insert into Person (Household_ID, First_Name, Last_Name, Mailing_Name, Member_Type, "
                                  "Status, IsCheckedOut, Checkout_Key) values (9001, 'Cy', 'Tester', 'Cy Tester', "
                                  "'Clubber', 'Active', True, 55)");
    Main().LogDeletedRecord("Person", "Person_ID", std::to_string(copyPerson), "Cy Tester", copyPerson, 9001, 0);
    ASSERT_TRUE(Main().DeletePerson(copyPerson, "Cy Tester", false));
    // Bob was unlocked at home meanwhile.
    Main().DeleteContact(Live("select * from Contact where Contact_ID = " + std::to_string(bobContact)).get());
  });
  // Entries the program never writes, and one naming another household's
  // payment or an outsider's row.
  struct TEntry {
    const char* Table;
    const char* Fields;
    std::string Values;
    int32_t Person, Household;
  };
  const std::vector<TEntry> entries = {
      {"Payment", "Payment_ID", std::to_string(zed.Payment1), 9101, 9001},
      {"DB_User", "User_ID", "101", 9101, 9001},
      {"Administration", "Administration_ID", "1", 9101, 9001},
      {"Person", "Person_ID; drop table Award", "9101", 9101, 9001},
      {"Contact", "Contact_ID", std::to_string(zed.Contact), 9201, 9002},
  };
  for (const TEntry& e : entries) {
    ExecImport(std::string("insert into Deletion_Log (TableName, Primary_Key_Fields, Primary_Key_Values, Description, "
                           "Person_ID, Household_ID) values ('") + e.Table + "', '" + e.Fields + "', '" + e.Values +
               "', 'x', " + std::to_string(e.Person) + ", " + std::to_string(e.Household) + ")");
  }
  // Rows created at home after the check-out under the IDs the copy used.
  ASSERT_EQ(Insert("Award", "insert into Award (Person_ID, Award_Name) values (9201, 'Home pin')"), copyAward);
  ASSERT_EQ(Insert("Person", "insert into Person (Household_ID, First_Name, Last_Name, Member_Type, Status) values "
                             "(9002, 'Di', 'Other', 'Clubber', 'Active')"),
            copyPerson);
  const std::string before = Snapshot(9101, 9001) + "#" + Snapshot(9201, 9002) + "#" + Snapshot(9102, 9001) + "#" +
                             Rows("select count(*) from DB_User") + Rows("select count(*) from Administration") +
                             Rows("select Person_ID from Person where Person_ID = " + std::to_string(copyPerson));

  d.ReplayDeletionLog();

  EXPECT_EQ(Snapshot(9101, 9001) + "#" + Snapshot(9201, 9002) + "#" + Snapshot(9102, 9001) + "#" +
                Rows("select count(*) from DB_User") + Rows("select count(*) from Administration") +
                Rows("select Person_ID from Person where Person_ID = " + std::to_string(copyPerson)),
            before);
  EXPECT_EQ(Count("Award where Award_ID = " + std::to_string(copyAward)), 1);
  const std::vector<std::string> log = Log();
  for (const char* line : {"    ... The Deletion_Log entry for table DB_User (User_ID) was not replayed.",
                           "    ... The Deletion_Log entry for table Administration (Administration_ID) was not replayed.",
                           "    ... The Deletion_Log entry for table Person (Person_ID; drop table Award) was not "
                           "replayed.",
                           "    ... Bob Tester was unlocked while it was checked out, so its deletions are not "
                           "replayed."}) {
    EXPECT_TRUE(Has(log, line)) << line;
  }
  (void)ann;
}

}  // namespace
}  // namespace kstest::foundation
