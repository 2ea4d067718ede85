// The check-in's household ledger: fees, payments and applications of the
// copy come into the Primary under the IDs the Primary gives them, the
// newer row wins, every touched balance is recomputed, and session rows
// follow their payment's new ID; club dates are only flagged.
#include <map>
#include <string>
#include <vector>

#include "app/main/main_routines.h"
#include "tests/app/maintenance/checkin_steps_fixture.h"

namespace kstest::foundation {
namespace {

using namespace ks;

class CheckinLedgerTest : public CheckinStepsTest {
 protected:
  // Inserts into the copy with Modified at the UI clock; the row's ID.
  int32_t CopyInsert(const std::string& aTable, const std::string& aColumns, const std::string& aValues) {
    ksdb::TKSDBQuery q(nullptr);
    q.SetDatabaseName("Import");
    q.SetSQL("insert into " + aTable + " (" + aColumns + ", Modified, Modified_By) values (" + aValues +
             ", :vModified, 101)");
    q.ParamByName("vModified")->SetAsDateTime(UiNow());
    q.ExecSQL();
    ksdb::TKSDBTable t(nullptr);
    t.SetDatabaseName("Import");
    t.SetTableName(aTable);
    t.Open();
    return t.LastAutoIncValue();
  }
  void CopyExec(const std::string& aSql) {
    ksdb::TKSDBQuery q(nullptr);
    q.SetDatabaseName("Import");
    q.SetSQL(aSql);
    if (aSql.find(":vModified") != std::string::npos) q.ParamByName("vModified")->SetAsDateTime(UiNow());
    q.ExecSQL();
  }
  // Each fee and payment whose balance is not its amount less its
  // applications.
  std::vector<std::string> WrongBalances() {
    std::map<std::string, Currency> feeApplied, paymentApplied;
    for (const std::string& row : Split(Rows("select Fee_ID, Payment_ID, Amount from Fee_Payment"))) {
      const std::vector<std::string> c = Split(row, ',');
      feeApplied[c[0]] += Cur(c[2].c_str());
      paymentApplied[c[1]] += Cur(c[2].c_str());
    }
    std::vector<std::string> wrong;
    for (const std::string& row : Split(Rows("select Fee_ID, Amount, Balance_Due from Fee"))) {
      const std::vector<std::string> c = Split(row, ',');
      if (Cur(c[1].c_str()) - Cur(c[2].c_str()) != feeApplied[c[0]]) wrong.push_back("fee " + c[0]);
    }
    for (const std::string& row : Split(Rows("select Payment_ID, Amount, Unapplied_Amt from Payment"))) {
      const std::vector<std::string> c = Split(row, ',');
      if (Cur(c[1].c_str()) - Cur(c[2].c_str()) != paymentApplied[c[0]]) wrong.push_back("payment " + c[0]);
    }
    return wrong;
  }
  static std::vector<std::string> Split(const std::string& aText, char aSeparator = '|') {
    std::vector<std::string> parts;
    if (aText.empty()) return parts;
    std::string part;
    for (char c : aText) {
      if (c == aSeparator) {
        parts.push_back(part);
        part.clear();
      } else {
        part += c;
      }
    }
    parts.push_back(part);
    return parts;
  }
};

TEST_F(CheckinLedgerTest, FeesPaymentsAndApplicationsComeInUnderThePrimarysIDs) {
  const int32_t uniform = Insert("Fee", "insert into Fee (Household_ID, Person_ID, Fee_Description, Amount, Balance_Due, "
                                        "Note) values (9001, 9101, 'Uniform', 20, 20, 'home')");
  const int32_t book = Insert("Fee", "insert into Fee (Household_ID, Person_ID, Fee_Description, Amount, Balance_Due) "
                                     "values (9001, 9101, 'Book', 10, 10)");
  Dlg& d = CheckOut();
  d.cxCheckBoxShowDetails->SetChecked(true);
  // In the copy: a new household with a new member Cy and his fee, a
  // household fee, Ann's uniform fee changed, her book fee changed but
  // changed later at home too, and a payment of $35.00 applied to the
  // uniform fee that two of Ann's club dates name.
  const int32_t copyHousehold = CopyInsert("Household", "Filing_Name, Mailing_Name", "'Newby', 'The Newbys'");
  const int32_t cy = CopyInsert("Person", "Household_ID, First_Name, Last_Name, Member_Type, Status",
                                std::to_string(copyHousehold) + ", 'Cy', 'Newby', 'Clubber', 'Active'");
  const int32_t cyFee = CopyInsert("Fee", "Household_ID, Person_ID, Fee_Description, Amount, Balance_Due",
                                   std::to_string(copyHousehold) + ", " + std::to_string(cy) + ", 'Dues', 15, 15");
  const int32_t householdFee = CopyInsert("Fee", "Household_ID, Person_ID, Fee_Description, Amount, Balance_Due",
                                          "9001, 0, 'Family', 30, 30");
  CopyExec("update Fee set Note = 'copy', Amount = 25, Modified = :vModified where Fee_ID = " + std::to_string(uniform));
  CopyExec("update Fee set Note = 'copy', Modified = :vModified where Fee_ID = " + std::to_string(book));
  const int32_t payment = CopyInsert("Payment", "Household_ID, Person_ID, Date_Received, Type, Amount, Unapplied_Amt",
                                     "9001, 9101, '2026-12-16', 'Cash', 35, 0");
  CopyInsert("Fee_Payment", "Fee_ID, Payment_ID, Person_ID, Amount",
             std::to_string(uniform) + ", " + std::to_string(payment) + ", 9101, 25");
  // At home meanwhile: the book fee changed later, a payment of Zed's.
  ui().Advance(60 * 1000);
  ExecAt("update Fee set Note = 'home later', Modified = :vMoment where Fee_ID = " + std::to_string(book), UiNow());
  const int32_t zedPayment = Insert("Payment", "insert into Payment (Household_ID, Date_Received, Type, Amount, "
                                               "Unapplied_Amt) values (9002, '2026-12-16', 'Check', 5, 5)");
  const int32_t zedFee = Insert("Fee", "insert into Fee (Household_ID, Person_ID, Fee_Description, Amount, "
                                      "Balance_Due) values (9002, 9201, 'Pin', 3, 3)");
  ASSERT_EQ(zedFee, cyFee);
  Exec("insert into Household (Filing_Name, Mailing_Name) values ('Late', 'The Lates')");
  Exec("insert into Person (Household_ID, First_Name, Last_Name, Member_Type, Status) values (9002, 'Di', 'Other', "
       "'Clubber', 'Active')");
  // The member step's work: Cy and his household in the Primary and the
  // maps, and Ann's club dates as the copy has them.
  const int32_t newHousehold = Insert("Household", "insert into Household (Filing_Name, Mailing_Name) values "
                                                   "('Newby', 'The Newbys')");
  const int32_t newCy = Insert("Person", "insert into Person (Household_ID, First_Name, Last_Name, Preferred_Name, "
                                         "Member_Type, Status) values (" + std::to_string(newHousehold) +
                                         ", 'Cy', 'Newby', 'Cy', 'Clubber', 'Active')");
  d.AddIdMapEntry(TCheckinIdMap::Household, copyHousehold, newHousehold);
  d.AddIdMapEntry(TCheckinIdMap::Person, cy, newCy);
  d.AddIdMapEntry(TCheckinIdMap::Person, 9101, 9101);
  for (const char* date : {"'2026-12-02'", "'2026-12-09'"}) {
    Exec(std::string("insert into Person_Session (Person_ID, Session_ID, Session_Date, Club_Name, Person_Status, "
                     "Payment_ID) values (9101, 1, ") + date + ", 'Sparks', 'Active', " + std::to_string(payment) + ")");
  }
  ASSERT_EQ(Rows("select Fee_ID, Note, Amount from Fee order by Fee_ID"),
            std::to_string(uniform) + ",home,20|" + std::to_string(book) + ",home later,10|" + std::to_string(zedFee) +
                ",,3");

  d.SyncFeesAndPayments();

  const int32_t newCyFee = d.GetNewFeeID(cyFee);
  const int32_t newHouseholdFee = d.GetNewFeeID(householdFee);
  const int32_t newPayment = d.GetNewPaymentID(payment);
  ASSERT_GT(newCyFee, 0);
  ASSERT_GT(newHouseholdFee, 0);
  ASSERT_GT(newPayment, zedPayment);
  EXPECT_NE(newCy, cy);
  EXPECT_NE(newHousehold, copyHousehold);
  EXPECT_EQ(Rows("select Fee_ID, Household_ID, Person_ID, Note, Amount, Balance_Due from Fee order by Fee_ID"),
            std::to_string(uniform) + ",9001,9101,copy,25,0|" + std::to_string(book) + ",9001,9101,home later,10,10|" +
                std::to_string(zedFee) + ",9002,9201,,3,3|" + std::to_string(newCyFee) + "," + std::to_string(newHousehold) + "," + std::to_string(newCy) +
                ",,15,15|" + std::to_string(newHouseholdFee) + ",9001,0,,30,30");
  EXPECT_EQ(Rows("select Payment_ID, Household_ID, Amount, Unapplied_Amt from Payment where Household_ID = 9001"),
            std::to_string(newPayment) + ",9001,35,10");
  EXPECT_EQ(Rows("select Fee_ID, Payment_ID, Person_ID, Amount from Fee_Payment"),
            std::to_string(uniform) + "," + std::to_string(newPayment) + ",9101,25");
  EXPECT_EQ(Rows("select Payment_ID from Person_Session where Person_ID = 9101 order by Payment_ID"),
            std::to_string(newPayment) + "|" + std::to_string(newPayment));
  EXPECT_EQ(WrongBalances(), std::vector<std::string>{});
  const std::vector<std::string> log = Log();
  for (const std::string& line :
       {std::string("   Cy Newby's Dues Fee record was added"), std::string("   Ann Tester's Uniform Fee record was modified"),
        std::string("   - Note changed from \"home\" to \"copy\""),
        std::string("     Tester's ") + DateToStr(EncodeDate(2026, 12, 16)) + " $35.00 Cash Payment record was added",
        std::string(" - Fee_Payments have been processed")}) {
    EXPECT_TRUE(Has(log, line)) << line;
  }
  EXPECT_FALSE(Has(log, "   Ann Tester's Book Fee record was modified"));
}

// Two payments made in the copy, the first one's new ID being the second
// one's old ID: each club date ends on its own payment.
TEST_F(CheckinLedgerTest, EachSessionRowMovesOnceToItsPaymentsNewID) {
  const int32_t fee = Insert("Fee", "insert into Fee (Household_ID, Person_ID, Fee_Description, Amount, Balance_Due) "
                                    "values (9001, 9101, 'Dues', 20, 20)");
  Dlg& d = CheckOut();
  std::vector<int32_t> payments;
  for (const char* date : {"'2026-12-02'", "'2026-12-09'"}) {
    payments.push_back(CopyInsert("Payment", "Household_ID, Date_Received, Type, Amount, Unapplied_Amt",
                                  "9001, '2026-12-16', 'Cash', 2, 0"));
    CopyInsert("Fee_Payment", "Fee_ID, Payment_ID, Person_ID, Amount",
               std::to_string(fee) + ", " + std::to_string(payments.back()) + ", 9101, 2");
    Exec(std::string("insert into Person_Session (Person_ID, Session_ID, Session_Date, Club_Name, Person_Status, "
                     "Payment_ID) values (9101, 1, ") + date + ", 'Sparks', 'Active', " +
         std::to_string(payments.back()) + ")");
  }
  // The first payment's old ID is taken at home.
  ASSERT_EQ(Insert("Payment", "insert into Payment (Household_ID, Date_Received, Type, Amount, Unapplied_Amt) values "
                              "(9002, '2026-12-16', 'Check', 5, 5)"),
            payments[0]);
  d.AddIdMapEntry(TCheckinIdMap::Person, 9101, 9101);

  d.SyncFeesAndPayments();

  ASSERT_EQ(d.GetNewPaymentID(payments[0]), payments[1]);
  EXPECT_EQ(Rows("select Session_Date, Payment_ID from Person_Session where Person_ID = 9101 order by Session_Date"),
            DateToStr(EncodeDate(2026, 12, 2)) + "," + std::to_string(payments[1]) + "|" +
                DateToStr(EncodeDate(2026, 12, 9)) + "," + std::to_string(d.GetNewPaymentID(payments[1])));
  EXPECT_EQ(WrongBalances(), std::vector<std::string>{});
}

TEST_F(CheckinLedgerTest, AClubDateTheCopyChangedIsOnlyFlaggedForARecount) {
  Exec("update Club_Session set Clubbers = 3, NeedsToBeUpdated = False where Club_Name = 'Sparks' and Session_Date = "
       "'2026-12-09'");
  const std::string week = Value("select Week_Number from Club_Session where Club_Name = 'Sparks' and Session_Date = "
                                 "'2026-12-09'");
  Dlg& d = CheckOut();
  CopyExec("update Club_Session set Clubbers = 9, Modified = :vModified where Club_Name = 'Sparks' and Session_Date = "
           "'2026-12-09'");

  d.SyncClubSessions();

  EXPECT_EQ(Rows("select Clubbers, NeedsToBeUpdated from Club_Session where Club_Name = 'Sparks' and Session_Date = "
                 "'2026-12-09'"),
            "3,True");
  const std::vector<std::string> log = Log();
  EXPECT_TRUE(Has(log, "Now updating the Club_Session attendance and section values..."));
  EXPECT_TRUE(Has(log, "  - Sparks  " + DateToStr(EncodeDate(2026, 12, 9)) + "  Week " + week));
  EXPECT_TRUE(Has(log, "Done."));
}

}  // namespace
}  // namespace kstest::foundation
