// The money invariants hold after every step of seeded random sequences of
// applications, deletions, waivers, ledger dues payments and dues check
// marks, and over the starting folder as it is built.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <memory>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "tests/app/main/business_fixture.h"

namespace kstest::foundation {
namespace {

using namespace ks;

class MoneyInvariantsTest : public BusinessTest {
 protected:
  void SetUp() override {
    BusinessTest::SetUp();
    for (int32_t person : {9101, 9102}) {
      Member(person, person == 9101 ? "Ann" : "Ben", "T&T");
      Sessions(person, "T&T");
      Main().CreateFeeForAnnualDues(9001, person, "T&T", "Default");
    }
    Exec("insert into Fee (Person_ID, Household_ID, For_Dues, Item_Number, Fee_Description, Club_Year, Amount, "
         "Balance_Due, Waived) values (9101, 9001, False, 'KS0101', 'Book', '2026-2027', 9.5, 9.5, False)");
    for (const char* amount : {"10", "20", "7.5"}) NewPayment(amount);
  }
  int32_t NewPayment(const std::string& aAmount) {
    Exec("insert into Payment (Household_ID, Amount, Unapplied_Amt, Type, Date_Received, Club_Year) values (9001, " +
         aAmount + ", " + aAmount + ", 'Check', '2026-11-11', '2026-2027')");
    return std::stoi(Value("select max(Payment_ID) from Payment"));
  }
  std::vector<std::string> Column(const std::string& aSql) {
    std::vector<std::string> out;
    const std::string rows = Rows(aSql);
    size_t at = 0;
    while (!rows.empty() && at <= rows.size()) {
      const size_t bar = rows.find('|', at);
      out.push_back(rows.substr(at, bar == std::string::npos ? std::string::npos : bar - at));
      if (bar == std::string::npos) break;
      at = bar + 1;
    }
    return out;
  }
  std::vector<int32_t> IDs(const std::string& aSql) {
    std::vector<int32_t> out;
    for (const std::string& s : Column(aSql)) out.push_back(std::stoi(s));
    return out;
  }
  ksdb::TKSDBTable& At(const std::string& aTable, const std::string& aKeys, const Variant& aValues) {
    FTable = std::make_unique<ksdb::TKSDBTable>(nullptr);
    FTable->SetDatabaseName(RavirDatabaseName);
    FTable->SetTableName(aTable);
    FTable->Open();
    EXPECT_TRUE(FTable->Locate(aKeys, aValues, {}));
    return *FTable;
  }
  static std::string Iso(const std::string& aShortDate) {
    int y = 0, m = 0, d = 0;
    DecodeDate(StrToDate(aShortDate), y, m, d);
    char text[16];
    std::snprintf(text, sizeof text, "%04d-%02d-%02d", y, m, d);
    return text;
  }
  std::unique_ptr<ksdb::TKSDBTable> FTable;
};

TEST_F(MoneyInvariantsTest, HoldAfterEveryStepOfRandomSequences) {
  const uint32_t first = std::random_device{}();
  for (uint32_t run = 0; run < 2; ++run) {
    const uint32_t seed = first + run;
    SCOPED_TRACE("seed " + std::to_string(seed));
    std::mt19937 random(seed);
    const auto pick = [&random](const auto& aItems) { return aItems[random() % aItems.size()]; };
    std::set<int32_t> deletedFees, deletedPayments;
    const std::vector<std::string> dates = Column(
        "select Session_Date from Person_Session where Person_ID = 9101 and Session_Date <= '2026-12-16'");
    ASSERT_FALSE(dates.empty());
    for (int step = 0; step < 40 && !HasFailure(); ++step) {
      const int op = static_cast<int>(random() % 8);
      const std::vector<int32_t> fees = IDs("select Fee_ID from Fee");
      const std::vector<int32_t> payments = IDs("select Payment_ID from Payment");
      const int32_t person = random() % 2 ? 9101 : 9102;
      std::string what = "step " + std::to_string(step) + " op " + std::to_string(op);
      if (op == 0 && !fees.empty() && !payments.empty()) {
        const int32_t fee = pick(fees), payment = pick(payments);
        const Currency balance = Money("select Balance_Due from Fee where Fee_ID = " + std::to_string(fee));
        const Currency unapplied = Money("select Unapplied_Amt from Payment where Payment_ID = " + std::to_string(payment));
        Currency amount = Currency::FromInt(1 + random() % 6);
        if (unapplied < amount) amount = unapplied;
        if (balance < amount) amount = balance;
        if (amount > Currency()) {
          const bool dues = Value("select For_Dues from Fee where Fee_ID = " + std::to_string(fee)) == "True";
          const int32_t owner = std::stoi(Value("select Person_ID from Fee where Fee_ID = " + std::to_string(fee)));
          Main().DuesPaymentIsFromLedger = true;
          Main().CreateOrEditFeePaymentRecord(fee, payment, owner, 0, amount, dues);
          Main().DuesPaymentIsFromLedger = false;
          Main().UpdateTheUnappliedPaymentAmountOnPayment(payment);
        }
      } else if (op == 1) {
        const std::vector<std::string> apps = Column("select Fee_ID, Payment_ID from Fee_Payment");
        if (!apps.empty()) {
          const std::string app = pick(apps);
          const int32_t fee = std::stoi(app.substr(0, app.find(','))), payment = std::stoi(app.substr(app.find(',') + 1));
          Main().DeleteFee_Payment(&At("Fee_Payment", "Fee_ID;Payment_ID", VarArrayOf({fee, payment})));
          Main().UpdateTheBalanceDueOnFee(fee);
          Main().UpdateTheUnappliedPaymentAmountOnPayment(payment);
        }
      } else if (op == 2 && !fees.empty()) {
        const int32_t fee = pick(fees);
        if (Main().DeleteFee(&At("Fee", "Fee_ID", Variant(fee)), false)) deletedFees.insert(fee);
      } else if (op == 3 && !payments.empty()) {
        const int32_t payment = pick(payments);
        if (Main().DeletePayment(&At("Payment", "Payment_ID", Variant(payment)))) deletedPayments.insert(payment);
      } else if (op == 4 && !fees.empty()) {
        const int32_t fee = pick(fees);
        if (Money("select Balance_Due from Fee where Fee_ID = " + std::to_string(fee)) > Currency())
          Main().WaiveTheBalanceOnFee(fee);
      } else if (op == 5) {
        int32_t fee = Main().CreateFeeForAnnualDues(9001, person, "T&T", "Default");
        if (fee == 0) fee = std::stoi(Value("select Fee_ID from Fee where For_Dues = True and Person_ID = " +
                                            std::to_string(person)));
        const std::string amount = std::to_string(2 * (1 + random() % 4));
        const int32_t payment = NewPayment(amount);
        Main().DuesPaymentIsFromLedger = true;
        Main().CreateOrEditFeePaymentRecord(fee, payment, person, 0, Cur(amount.c_str()), true);
        Main().DuesPaymentIsFromLedger = false;
        Main().UpdateTheUnappliedPaymentAmountOnPayment(payment);
      } else if (op == 6) {
        const std::string shown = pick(dates), date = Iso(shown);
        if (Value("select Dues_Pd from Person_Session where Person_ID = " + std::to_string(person) +
                  " and Session_Date = '" + date + "'") == "0") {
          Exec("update Person_Session set Attend = 1 where Person_ID = " + std::to_string(person) +
               " and Session_Date = '" + date + "'");
          ksdb::TKSDBTable& t = *Dm1().tblPerson_Session;
          if (!t.Active()) t.Open();
          t.Refresh();
          if (t.Locate("Person_ID;Session_Date", VarArrayOf({person, Variant::FromDateTime(StrToDate(shown))}), {})) {
            t.Edit();
            t.FieldByName("Dues_Pd")->SetAsInteger(1);
            t.FieldByName("Dues_Pd_Amt")->SetAsCurrency(Currency::FromInt(2 * (random() % 3)));
            Main().CreateOrEditDuesPayment(&t, 0);
          }
        }
      } else if (op == 7) {
        const std::vector<std::string> paid = Column("select Session_Date from Person_Session where Dues_Pd = 1 and "
                                                     "Person_ID = " + std::to_string(person));
        if (!paid.empty()) {
          ksdb::TKSDBTable& t = *Dm1().tblPerson_Session;
          if (!t.Active()) t.Open();
          t.Refresh();
          if (t.Locate("Person_ID;Session_Date",
                       VarArrayOf({person, Variant::FromDateTime(StrToDate(pick(paid)))}), {})) {
            t.Edit();
            t.FieldByName("Dues_Pd")->SetAsInteger(0);
            Main().CreateOrEditDuesPayment(&t, 1);
          }
        }
      }
      for (const std::string& b : BrokenMoneyInvariants())
        ADD_FAILURE() << what << ": " << b;
      for (int32_t fee : deletedFees)
        EXPECT_EQ(Count("Deletion_Log where TableName = 'Fee' and Primary_Key_Values = '" + std::to_string(fee) + "'"), 1)
            << what;
      for (int32_t payment : deletedPayments)
        EXPECT_GE(Count("Deletion_Log where TableName = 'Payment' and Primary_Key_Values = '" +
                        std::to_string(payment) + "'"),
                  1)
            << what;
    }
  }
}

}  // namespace
}  // namespace kstest::foundation

namespace kstest::foundation {
namespace {

// The starting folder as the builder and its sample activity made it.
class StartingFolderMoneyTest : public LoginTest {};

TEST_F(StartingFolderMoneyTest, TheSampleActivityKeepsTheInvariants) {
  EXPECT_GT(std::stoi(Value("select count(*) from Person_Session")), 0);
  EXPECT_GT(std::stoi(Value("select count(*) from Payment")), 0);
  EXPECT_GT(std::stoi(Value("select count(*) from Fee where Item_Number = 'Fee2627'")), 0);
  EXPECT_EQ(BrokenMoneyInvariants(), std::vector<std::string>{});
}

}  // namespace
}  // namespace kstest::foundation

namespace kstest::foundation {
namespace {

// Seeded random sequences of the leader-to-LIT conversion: a leader record,
// alone in his household or sharing it, with fees, ledger payments and paid
// dates of his own, converted onto a clubber and deleted.  The invariants
// hold after every step, and the orphan clean-up finds nothing of the
// money or phones that moved.
class LeaderConversionMoneyTest : public BusinessTest {
 protected:
  void SetUp() override {
    BusinessTest::SetUp();
    SetIsPrimaryDatabase(true);
  }
  static std::string Id(int32_t aID) { return std::to_string(aID); }
  int32_t LastID(const std::string& aTable) { return std::stoi(Value("select max(" + aTable + "_ID) from " + aTable)); }
  int32_t Fee(int32_t aHousehold, int32_t aPerson, int aAmount) {
    Exec("insert into Fee (Household_ID, Person_ID, For_Dues, Fee_Description, Club_Year, Amount, Balance_Due, "
         "Waived) values (" + Id(aHousehold) + ", " + Id(aPerson) + ", False, 'Shirt', '2026-2027', " +
         Id(aAmount) + ", " + Id(aAmount) + ", False)");
    return LastID("Fee");
  }
  // A payment taken at the household's ledger, naming no member, with
  // aApplied of it applied to the fee.
  void PayAtTheLedger(int32_t aHousehold, int32_t aFee, int aAmount, int aApplied) {
    Exec("insert into Payment (Household_ID, Amount, Unapplied_Amt, Type, Date_Received, Club_Year) values (" +
         Id(aHousehold) + ", " + Id(aAmount) + ", " + Id(aAmount) + ", 'Check', '2026-11-11', '2026-2027')");
    const int32_t payment = LastID("Payment");
    const int32_t owner = std::stoi(Value("select Person_ID from Fee where Fee_ID = " + Id(aFee)));
    Main().CreateOrEditFeePaymentRecord(aFee, payment, owner, 0, Currency::FromInt(aApplied), false);
    Main().UpdateTheUnappliedPaymentAmountOnPayment(payment);
  }
  std::string Counts() {
    std::string out;
    for (const char* table : {"Fee", "Payment", "Fee_Payment", "Communication"})
      out += std::string(table) + " " + Value(std::string("select count(*) from ") + table) + "; ";
    return out;
  }
};

TEST_F(LeaderConversionMoneyTest, HoldAfterEveryStepOfRandomConversions) {
  int32_t next = 9600;
  for (uint32_t seed = 1; seed <= 20 && !HasFailure(); ++seed) {
    SCOPED_TRACE("seed " + std::to_string(seed));
    std::mt19937 random(seed);
    const auto check = [&](const std::string& aStep) {
      for (const std::string& b : BrokenMoneyInvariants()) ADD_FAILURE() << aStep << ": " << b;
    };
    // The clubber, his dues fee partly paid, in the test's household.
    const int32_t clubber = ++next, leader = ++next, partner = ++next, household = ++next;
    Member(clubber, "Lee", "T&T");
    Sessions(clubber, "T&T");
    PayAtTheLedger(9001, Main().CreateFeeForAnnualDues(9001, clubber, "T&T", "Default"), 10,
                   static_cast<int>(random() % 11));
    // The leader record, in Journey (its dates move) or in T&T (every date
    // clashes with the clubber's and stays behind).
    const bool alone = random() % 2 != 0;
    const std::string club = random() % 2 != 0 ? "Journey" : "T&T";
    Exec("insert into Household (Household_ID, Filing_Name, Mailing_Name) values (" + Id(household) +
         ", 'Tester', 'Lee Tester')");
    Exec("insert into Communication (Household_ID, Category, Type, Display_As, IsPrimary) values (" + Id(household) +
         ", 'Phone', 'Home Phone', '555-" + Id(household) + "', True)");
    Household = household;
    Member(leader, "Lee", club, "Leader");
    Main().CreateSessionPointRecords(leader, club, "Leader");
    if (!alone) {
      Member(partner, "Pat", club, "Leader");
      PayAtTheLedger(household, Fee(household, partner, 8), 8, static_cast<int>(1 + random() % 8));
    }
    Household = 9001;
    for (int step = static_cast<int>(random() % 5); step > 0; --step) {
      const int op = static_cast<int>(random() % 3);
      if (op == 0) {
        const int amount = static_cast<int>(1 + random() % 12);
        PayAtTheLedger(household, Fee(household, leader, 12), amount, static_cast<int>(1 + random() % amount));
      } else if (op == 1) {
        Exec("insert into Payment (Household_ID, Person_ID, Amount, Unapplied_Amt, Type, Date_Received, Club_Year) "
             "values (" + Id(household) + ", " + Id(leader) + ", 6, 6, 'Cash', '2026-11-11', '2026-2027')");
      } else {
        const std::string dates = Rows("select Session_Date from Person_Session where Person_ID = " + Id(leader) +
                                       " and Dues_Pd = 0 and Session_Date <= '2026-12-16'");
        if (!dates.empty()) {
          const std::string date = dates.substr(0, dates.find('|'));
          CheckDues(leader, StrToDate(date), 1, Currency::FromInt(static_cast<int>(1 + random() % 3)));
        }
      }
      check("leader's money step " + std::to_string(op));
    }
    if (club == "T&T")
      ui().Expect(Box::Error("The Attendance information cannot be transferrred because it would conflict with the "
                             "Clubber's existing club session records.")
                      .Prefix());
    EXPECT_TRUE(Main().ConvertLeaderToLITClubber(leader, clubber));
    // Clashing dates stay with the leader record until its deletion, paid
    // by payments that moved on with his money.
    if (club == "Journey") check("conversion");
    EXPECT_EQ(Count("Fee where Household_ID = " + Id(household) + " and Person_ID = " + Id(clubber)), 0);
    EXPECT_EQ(Count("Payment where Household_ID = " + Id(household) + " and Person_ID = " + Id(clubber)), 0);
    EXPECT_TRUE(Main().DeletePerson(leader, "Lee Tester", false));
    check("deletion of the leader record");
    EXPECT_EQ(Count("Communication where Display_As = '555-" + Id(household) + "'"), 1);
    EXPECT_EQ(Rows("select Person_ID from Role where Person_ID = " + Id(clubber) + " and IsPrimary = True"),
              Id(clubber));
  }
  const std::string before = Counts();
  Main().RunOrphanRecordCleanup(nullptr, nullptr, "FormDatabaseUtilitiesDlg");
  EXPECT_EQ(Counts(), before);
  for (const std::string& b : BrokenMoneyInvariants()) ADD_FAILURE() << "orphan clean-up: " << b;
}

}  // namespace
}  // namespace kstest::foundation
