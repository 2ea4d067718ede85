// The money invariants hold after every step of seeded random sequences of
// applications, deletions, waivers, ledger dues payments, dues check marks
// and dues fees made again, and over the starting folder as it is built.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <memory>
#include <random>
#include <set>
#include <string>
#include <utility>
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
    }
    Dates = Column("select Session_Date from Person_Session where Person_ID = 9101 and Session_Date <= '2026-12-16'");
  }
  // The ledger every sequence starts from: both dues fees, a book fee and
  // three checks, the first of them paying five of Ann's dates.
  void Start() {
    for (const char* t : {"Fee_Payment", "Fee", "Payment", "Deletion_Log"}) Exec(std::string("delete from ") + t);
    Exec("update Person_Session set Dues_Pd = 0, Dues_Pd_Amt = 0, Payment_ID = null, Attend = 0");
    for (int32_t person : {9101, 9102}) Main().CreateFeeForAnnualDues(9001, person, "T&T", "Default");
    Exec("insert into Fee (Person_ID, Household_ID, For_Dues, Item_Number, Fee_Description, Club_Year, Amount, "
         "Balance_Due, Waived) values (9101, 9001, False, 'KS0101', 'Book', '2026-2027', 9.5, 9.5, False)");
    for (const char* amount : {"10", "20", "7.5"}) NewPayment(amount);
    LedgerApply(DuesFeeOf(9101), std::stoi(Value("select min(Payment_ID) from Payment")), Cur("10"));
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
  // The shared session table on the member's row of the date as shown.
  ksdb::TKSDBTable* SessionRow(int32_t aPerson, const std::string& aShownDate) {
    ksdb::TKSDBTable& t = *Dm1().tblPerson_Session;
    if (!t.Active()) t.Open();
    t.Refresh();
    return t.Locate("Person_ID;Session_Date", VarArrayOf({aPerson, Variant::FromDateTime(StrToDate(aShownDate))}), {})
               ? &t
               : nullptr;
  }
  static std::string Iso(const std::string& aShortDate) {
    int y = 0, m = 0, d = 0;
    DecodeDate(StrToDate(aShortDate), y, m, d);
    char text[16];
    std::snprintf(text, sizeof text, "%04d-%02d-%02d", y, m, d);
    return text;
  }
  Currency Balance(int32_t aFee) { return Money("select Balance_Due from Fee where Fee_ID = " + std::to_string(aFee)); }
  Currency Unapplied(int32_t aPayment) {
    return Money("select Unapplied_Amt from Payment where Payment_ID = " + std::to_string(aPayment));
  }
  // Applies the amount as the household ledger does.
  void LedgerApply(int32_t aFee, int32_t aPayment, Currency anAmount) {
    const std::string fee = std::to_string(aFee);
    const bool dues = Value("select For_Dues from Fee where Fee_ID = " + fee) == "True";
    const int32_t owner = std::stoi(Value("select Person_ID from Fee where Fee_ID = " + fee));
    Main().DuesPaymentIsFromLedger = true;
    Main().CreateOrEditFeePaymentRecord(aFee, aPayment, owner, 0, anAmount, dues);
    Main().DuesPaymentIsFromLedger = false;
    Main().UpdateTheUnappliedPaymentAmountOnPayment(aPayment);
  }
  int32_t DuesFeeOf(int32_t aPerson) {
    const std::string fee =
        Value("select Fee_ID from Fee where For_Dues = True and Person_ID = " + std::to_string(aPerson));
    return fee.empty() ? 0 : std::stoi(fee);
  }

  // What one step of a sequence works with, and what the sequence keeps.
  struct TStep {
    std::mt19937& Random;
    int32_t Person;
    std::vector<int32_t> Fees, Payments;
    std::set<int32_t>& DeletedFees;
    std::set<int32_t>& DeletedPayments;
    template <typename T>
    const T& Pick(const std::vector<T>& aItems) {
      return aItems[Random() % aItems.size()];
    }
  };
  using TOperation = void (MoneyInvariantsTest::*)(TStep&);
  // The operations a sequence draws from, each with its name for the trace;
  // a new operation is one more member and one more line here.
  static const std::vector<std::pair<const char*, TOperation>>& Operations() {
    static const std::vector<std::pair<const char*, TOperation>> operations = {
        {"apply", &MoneyInvariantsTest::ApplySome},
        {"unapply from a fee", &MoneyInvariantsTest::UnapplyFromAFee},
        {"delete a fee", &MoneyInvariantsTest::DeleteAFee},
        {"delete a payment", &MoneyInvariantsTest::DeleteAPayment},
        {"waive", &MoneyInvariantsTest::Waive},
        {"ledger dues payment", &MoneyInvariantsTest::LedgerDuesPayment},
        {"tick dues", &MoneyInvariantsTest::TickDues},
        {"untick dues", &MoneyInvariantsTest::UntickDues},
        {"delete the dues fee, then apply its payments again", &MoneyInvariantsTest::DeleteTheDuesFeeAndApplyAgain},
    };
    return operations;
  }

  void ApplySome(TStep& s) {
    if (s.Fees.empty() || s.Payments.empty()) return;
    const int32_t fee = s.Pick(s.Fees), payment = s.Pick(s.Payments);
    Currency amount = Currency::FromInt(1 + s.Random() % 6);
    if (Unapplied(payment) < amount) amount = Unapplied(payment);
    if (Balance(fee) < amount) amount = Balance(fee);
    if (amount > Currency()) LedgerApply(fee, payment, amount);
  }
  // "Unapply Payment on selected Fee" of the ledger: the dates the payment
  // paid are cleared first, then the application goes.
  void UnapplyFromAFee(TStep& s) {
    const std::vector<std::string> apps = Column("select Fee_ID, Payment_ID from Fee_Payment");
    if (apps.empty()) return;
    const std::string app = s.Pick(apps);
    const int32_t fee = std::stoi(app.substr(0, app.find(','))), payment = std::stoi(app.substr(app.find(',') + 1));
    Exec("update Person_Session set Dues_Pd = 0, Dues_Pd_Amt = 0, Payment_ID = null where Payment_ID = " +
         std::to_string(payment));
    Main().DeleteFee_Payment(&At("Fee_Payment", "Fee_ID;Payment_ID", VarArrayOf({fee, payment})));
    Main().UpdateTheBalanceDueOnFee(fee);
    Main().UpdateTheUnappliedPaymentAmountOnPayment(payment);
  }
  void DeleteAFee(TStep& s) {
    if (s.Fees.empty()) return;
    const int32_t fee = s.Pick(s.Fees);
    if (Main().DeleteFee(&At("Fee", "Fee_ID", Variant(fee)), false)) s.DeletedFees.insert(fee);
  }
  void DeleteAPayment(TStep& s) {
    if (s.Payments.empty()) return;
    const int32_t payment = s.Pick(s.Payments);
    if (Main().DeletePayment(&At("Payment", "Payment_ID", Variant(payment)))) s.DeletedPayments.insert(payment);
  }
  void Waive(TStep& s) {
    if (s.Fees.empty()) return;
    const int32_t fee = s.Pick(s.Fees);
    if (Balance(fee) > Currency()) Main().WaiveTheBalanceOnFee(fee);
  }
  void LedgerDuesPayment(TStep& s) {
    int32_t fee = Main().CreateFeeForAnnualDues(9001, s.Person, "T&T", "Default");
    if (fee == 0) fee = DuesFeeOf(s.Person);
    const std::string amount = std::to_string(2 * (1 + s.Random() % 4));
    LedgerApply(fee, NewPayment(amount), Cur(amount.c_str()));
  }
  void TickDues(TStep& s) {
    const std::string shown = s.Pick(Dates), date = Iso(shown);
    const std::string where = " where Person_ID = " + std::to_string(s.Person) + " and Session_Date = '" + date + "'";
    if (Value("select Dues_Pd from Person_Session" + where) != "0") return;
    Exec("update Person_Session set Attend = 1" + where);
    if (ksdb::TKSDBTable* t = SessionRow(s.Person, shown)) {
      t->Edit();
      t->FieldByName("Dues_Pd")->SetAsInteger(1);
      t->FieldByName("Dues_Pd_Amt")->SetAsCurrency(Currency::FromInt(2 * (s.Random() % 3)));
      Main().CreateOrEditDuesPayment(t, 0);
    }
  }
  void UntickDues(TStep& s) {
    const std::vector<std::string> paid =
        Column("select Session_Date from Person_Session where Dues_Pd = 1 and Person_ID = " + std::to_string(s.Person));
    if (paid.empty()) return;
    if (ksdb::TKSDBTable* t = SessionRow(s.Person, s.Pick(paid))) {
      t->Edit();
      t->FieldByName("Dues_Pd")->SetAsInteger(0);
      Main().CreateOrEditDuesPayment(t, 1);
    }
  }
  // The dues fee deleted and made again: the money it gave back goes onto
  // the new fee from the ledger.
  void DeleteTheDuesFeeAndApplyAgain(TStep& s) {
    const int32_t fee = DuesFeeOf(s.Person);
    if (fee == 0) return;
    const std::vector<int32_t> payments =
        IDs("select Payment_ID from Fee_Payment where Fee_ID = " + std::to_string(fee));
    if (!Main().DeleteFee(&At("Fee", "Fee_ID", Variant(fee)), false)) return;
    s.DeletedFees.insert(fee);
    const int32_t again = Main().CreateFeeForAnnualDues(9001, s.Person, "T&T", "Default");
    for (int32_t payment : payments) {
      Currency amount = Unapplied(payment);
      if (Balance(again) < amount) amount = Balance(again);
      if (amount > Currency()) LedgerApply(again, payment, amount);
    }
  }

  std::vector<std::string> Dates;
  std::unique_ptr<ksdb::TKSDBTable> FTable;
};

// Seeded: a failure names the sequence that shows it again.  The 200
// sequences run in blocks of 20, each block a test of its own.
class MoneyInvariantsSequencesTest : public MoneyInvariantsTest, public ::testing::WithParamInterface<uint32_t> {};

TEST_P(MoneyInvariantsSequencesTest, HoldAfterEveryStep) {
  constexpr uint32_t kSequencesPerBlock = 20;
  constexpr int kSteps = 10;
  ASSERT_FALSE(Dates.empty());
  const auto& operations = Operations();
  for (uint32_t n = 0; n < kSequencesPerBlock && !HasFailure(); ++n) {
    const uint32_t seed = 1 + GetParam() * kSequencesPerBlock + n;
    SCOPED_TRACE("seed " + std::to_string(seed));
    Start();
    ASSERT_EQ(BrokenMoneyInvariants(), std::vector<std::string>{});
    std::mt19937 random(seed);
    std::set<int32_t> deletedFees, deletedPayments;
    for (int step = 0; step < kSteps && !HasFailure(); ++step) {
      const auto& [name, operation] = operations[random() % operations.size()];
      TStep s{random, random() % 2 ? 9101 : 9102, IDs("select Fee_ID from Fee"), IDs("select Payment_ID from Payment"),
              deletedFees, deletedPayments};
      (this->*operation)(s);
      for (const std::string& b : BrokenMoneyInvariants())
        ADD_FAILURE() << "step " << step << " " << name << ": " << b;
    }
    // Every deletion the sequence made is in the journal.
    for (int32_t fee : deletedFees)
      EXPECT_EQ(
          Count("Deletion_Log where TableName = 'Fee' and Primary_Key_Values = '" + std::to_string(fee) + "'"), 1);
    for (int32_t payment : deletedPayments)
      EXPECT_GE(
          Count("Deletion_Log where TableName = 'Payment' and Primary_Key_Values = '" + std::to_string(payment) + "'"),
          1);
  }
}

INSTANTIATE_TEST_SUITE_P(Blocks, MoneyInvariantsSequencesTest, ::testing::Range(0u, 10u));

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
