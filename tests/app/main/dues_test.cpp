// Fee applications, balances, waivers and donation fees; the dues engine's
// payments, fees and prepaid dates; the dues fee amount.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/foundation/error_log.h"
#include "app/main/dues_engine.h"
#include "platform/ui/application.h"
#include "tests/app/main/business_fixture.h"

namespace kstest::foundation {
namespace {

using namespace ks;

// Checks how money is spread over fees, payments and meeting dates. Dues arrive in two ways:
// CheckDues acts like a tick on the check-in row, and LedgerDues like a payment entered for the
// household. Either way the result lands in Payment, Fee, Fee_Payment and the dues fields of
// Person_Session, which the tests read back by SQL. In most cases T&T charges 35.00 a year and
// 2.00 a date, and the expected numbers follow from that.
class DuesTest : public BusinessTest {
 protected:
  void SetUp() override {
    BusinessTest::SetUp();
    Member(9101, "Ann", "T&T");
    Sessions(9101, "T&T");
  }
  int32_t LastID(const char* aTable, const char* aKey) {
    return std::stoi(Value(std::string("select max(") + aKey + ") from " + aTable));
  }
  // Written directly by SQL, so no pro-rating or other dues logic is involved. The club year is
  // fixed at 2026-2027 whatever the current year is.
  int32_t Fee(const std::string& aAmount, bool aForDues, int32_t aPerson = 9101) {
    Exec("insert into Fee (Person_ID, Household_ID, For_Dues, Fee_Description, Club_Year, Amount, Balance_Due, "
         "Waived) values (" + std::to_string(aPerson) + ", 9001, " + (aForDues ? "True" : "False") +
         ", 'Fee', '2026-2027', " + aAmount + ", " + aAmount + ", False)");
    return LastID("Fee", "Fee_ID");
  }
  // The payment belongs to the household and names no person. Its whole amount starts out
  // unapplied.
  int32_t Payment(const std::string& aAmount, const char* aType = "Check") {
    Exec("insert into Payment (Household_ID, Amount, Unapplied_Amt, Type, Club_Year) values (9001, " + aAmount + ", " +
         aAmount + ", '" + aType + "', '2026-2027')");
    return LastID("Payment", "Payment_ID");
  }
  // A payment entered in the household ledger and applied to the dues fee.
  int32_t LedgerDues(int32_t aPerson, const std::string& aClub, const std::string& aAmount) {
    // CreateFeeForAnnualDues returns 0 when the member already has the year's dues fee. The
    // existing one is then looked up, so repeated calls pay towards the same fee.
    int32_t fee = Main().CreateFeeForAnnualDues(9001, aPerson, aClub, "Default");
    if (fee == 0) fee = std::stoi(Value("select Fee_ID from Fee where For_Dues = True and Person_ID = " +
                                        std::to_string(aPerson)));
    const int32_t payment = Payment(aAmount);
    // The flag marks the application as coming from the household ledger. It is raised for this
    // one call only, so that later check-in steps are not taken for ledger entries.
    Main().DuesPaymentIsFromLedger = true;
    Main().CreateOrEditFeePaymentRecord(fee, payment, aPerson, 0, Cur(aAmount.c_str()), true);
    Main().DuesPaymentIsFromLedger = false;
    // Has to follow the application, since the unapplied rest is worked out from it.
    Main().UpdateTheUnappliedPaymentAmountOnPayment(payment);
    return payment;
  }
  // Gives the dates in order, separated by bars, or an empty text when none is paid.
  std::string PaidDates(int32_t aPerson = 9101) {
    return Rows("select Session_Date from Person_Session where Dues_Pd = 1 and Person_ID = " + std::to_string(aPerson) +
                " order by Session_Date");
  }
  // Session rows stay and only lose their marks. Attendance is cleared too, because it influences
  // which dates a payment covers.
  void ClearMoney() {
    for (const char* t : {"Payment", "Fee", "Fee_Payment"}) Exec(std::string("delete from ") + t);
    Exec("update Person_Session set Dues_Pd = 0, Dues_Pd_Amt = 0, Payment_ID = null, Attend = 0");
  }
  // Uses its own query to get a real date value, which CheckDues needs, where Value would return
  // text.
  ks::TDateTime FirstDate(int32_t aPerson) {
    ksdb::TKSDBQuery q(nullptr);
    q.SetDatabaseName(ks::RavirDatabaseName);
    q.SetSQL("select min(Session_Date) from Person_Session where Person_ID = " + std::to_string(aPerson));
    q.Open();
    return q.Fields().Fields(0)->AsDateTime();
  }
  void Attend(const std::string& aDate, int32_t aPerson = 9101) {
    Exec("update Person_Session set Attend = 1 where Person_ID = " + std::to_string(aPerson) + " and Session_Date = '" +
         aDate + "'");
  }
};

// The steps share one fee and one payment, so each expected amount builds on the calls before it.
TEST_F(DuesTest, ApplicationsBalancesWaiversAndDonations) {
  const int32_t fee = Fee("100", false), payment = Payment("37.50");
  Main().CreateOrEditFeePaymentRecord(fee, payment, 9101, 0, Cur("5"), false);
  // A second application of the same payment to the same fee adds to the existing row: 5 + 5 = 10
  // in one row, which leaves 100 - 10 = 90 due.
  Main().CreateOrEditFeePaymentRecord(fee, payment, 9101, 0, Cur("5"), false);
  EXPECT_EQ(Rows("select Amount from Fee_Payment"), "10");
  EXPECT_EQ(Main().GetBalanceDueOnFee(fee), Cur("90"));
  // Zero removes the application, and a negative amount does not create one, so the balance
  // returns to 100.
  Main().CreateOrEditFeePaymentRecord(fee, payment, 9101, 0, Currency(), false);
  EXPECT_EQ(Count("Fee_Payment"), 0);
  Main().CreateOrEditFeePaymentRecord(fee, payment, 9101, 0, Cur("-3"), false);
  EXPECT_EQ(Count("Fee_Payment"), 0);
  EXPECT_EQ(Main().GetBalanceDueOnFee(fee), Cur("100"));

  // The fee of 100 less the 37.50 received, although none of that is applied at this point.
  EXPECT_EQ(Main().GetHouseholdBalance(9001), Cur("62.50"));
  const int32_t dues = Fee("60", true);
  // Leaves 37.50 - 20 = 17.50 unapplied and 60 - 20 = 40 due on dues, while the person's fees add
  // up to 100 + 60 = 160.
  Main().CreateOrEditFeePaymentRecord(dues, payment, 9101, 0, Cur("20"), false);
  Main().UpdateTheUnappliedPaymentAmountOnPayment(payment);
  EXPECT_EQ(Money("select Unapplied_Amt from Payment"), Cur("17.50"));
  EXPECT_EQ(Main().GetHouseholdBalanceForDues(9001), Cur("40"));
  EXPECT_EQ(Main().GetSumOfPaymentsOnFee(0), Currency());
  EXPECT_EQ(Main().GetSumOfFeesForPerson(9101), Cur("160"));
  EXPECT_EQ(Main().GetSumOfUnappliedPaymentsInHousehold(9001), Cur("17.50"));
  EXPECT_EQ(Main().GetPersonPreferredandLastNameFromFeeID(fee), "Ann Tester");

  const int32_t small = Fee("12.50", false);
  // A waiver is recorded as a payment of type Waived for the open balance. It is fully applied at
  // once and names no person.
  Main().WaiveTheBalanceOnFee(small);
  EXPECT_EQ(Rows("select Type, Amount, Unapplied_Amt, Payor, Person_ID from Payment where Type = 'Waived'"),
            "Waived,12.5,0,Waived,");
  EXPECT_EQ(Rows("select Waived, Balance_Due from Fee where Fee_ID = " + std::to_string(small)), "True,0");

  // A donation fee needs the Inventory item called Donation. Without it the user is told and -1 is
  // returned in place of a fee key.
  Exec("delete from Inventory where Item_Number = 'Donation'");
  ui().Expect(Box::Information("There is no Inventory record with an Item_Number value of \"Donation\"").Prefix());
  EXPECT_EQ(Main().CreateFeeForDonation(9001, Cur("4")), -1);
  Exec("insert into Inventory (Item_Number, Description, Is_Fee, Fee_Category, Expense_Category) values "
       "('Donation', 'Donation', True, 'Donation', 'Donation')");
  // The fee belongs to the household alone, so its Person_ID is 0.
  const int32_t donation = Main().CreateFeeForDonation(9001, Cur("4"));
  EXPECT_EQ(Rows("select Person_ID, Amount, Balance_Due, Fee_Description from Fee where Fee_ID = " +
                 std::to_string(donation)),
            "0,4,4,Donation");

  // The box and the log differ slightly: only the log line has an equals sign before 999.
  ui().Expect(Box::Error("FormMain.GetBalanceDueOnFee could not locate Fee_ID 999"));
  EXPECT_EQ(Main().GetBalanceDueOnFee(999), Currency());
  EXPECT_EQ(ErrorLogDescriptions().back(), "FormMain.GetBalanceDueOnFee could not locate Fee_ID = 999");
}

TEST_F(DuesTest, ACheckMarkMakesACashPaymentTheDuesFeeAndItsApplication) {
  Attend("2026-11-11");
  // No amount is given, so the club's weekly 2.00 is used. That makes a cash payment of 2 with
  // nothing left over and lowers the new dues fee from 35 to 33.
  CheckDues(9101, Day(2026, 11, 11), 1);
  EXPECT_EQ(Rows("select Type, Amount, Unapplied_Amt, Person_ID from Payment"), "Cash,2,0,9101");
  EXPECT_EQ(Rows("select Fee_Description, Item_Number, Amount, Balance_Due, Fee_Category from Fee"),
            "Dues for the 2026-2027 Club Year,Fee2627,35,33,Dues");
  EXPECT_EQ(Rows("select Amount from Fee_Payment"), "2");
  EXPECT_EQ(PaidDates(), "11/11/2026");
  EXPECT_EQ(Rows("select Dues_Pd_Amt from Person_Session where Dues_Pd = 1"), "2");
  EXPECT_EQ(Main().GetStringTextSummaryOfDues(9101, "1999-2000"), "Dues: Total $35.00   Paid $2.00   Balance $33.00");
  EXPECT_FALSE(Main().RunningCreateOrEditDuesPaymentProc);

  // Unchecking a date its own payment paid: the payment and its
  // application go, with their journal rows.
  CheckDues(9101, Day(2026, 11, 11), 0);
  EXPECT_EQ(Count("Payment"), 0);
  EXPECT_EQ(Count("Fee_Payment"), 0);
  EXPECT_EQ(Rows("select TableName, Primary_Key_Fields from Deletion_Log order by TableName"),
            "Fee_Payment,Fee_ID;Payment_ID|Payment,Payment_ID");
  // The dues fee remains, and its balance goes from 33 back to 35.
  EXPECT_EQ(Money("select Balance_Due from Fee"), Cur("35"));
  EXPECT_EQ(PaidDates(), "");
}

TEST_F(DuesTest, LargerPaymentsMarkTheComingDates) {
  // A count of -1 stands for every date from 11-11 on. At 2.00 a date, 10.00 gives five dates, and
  // 5.00 gives 2.5, which rounds to the even number 2.
  struct Case {
    const char* what;
    bool ledger;
    const char* amount;
    int dates;
  } cases[] = {
      {"10.00 on the check-in row", false, "10", 5},
      {"10.00 from the ledger", true, "10", 5},
      {"5.00 from the ledger (2.5 to even)", true, "5", 2},
      {"the annual dues", true, "35", -1},
  };
  const int all = Count("Person_Session where Person_ID = 9101 and Session_Date >= '2026-11-11'");
  for (const Case& c : cases) {
    for (const char* t : {"Payment", "Fee", "Fee_Payment"}) Exec(std::string("delete from ") + t);
    Exec("update Person_Session set Dues_Pd = 0, Dues_Pd_Amt = 0, Payment_ID = null, Attend = 0 where Person_ID = 9101");
    Attend("2026-11-11");
    if (c.ledger) {
      LedgerDues(9101, "T&T", c.amount);
    } else {
      CheckDues(9101, Day(2026, 11, 11), 1, Cur(c.amount));
    }
    EXPECT_EQ(Count("Person_Session where Person_ID = 9101 and Dues_Pd = 1"), c.dates < 0 ? all : c.dates) << c.what;
    // 11-11 is the only date attended, so no earlier date may be marked.
    EXPECT_EQ(Count("Person_Session where Person_ID = 9101 and Dues_Pd = 1 and Session_Date < '2026-11-11'"), 0)
        << c.what;
  }

  // A payment that brings the balance to 0 marks every unpaid date.
  for (const char* t : {"Payment", "Fee", "Fee_Payment"}) Exec(std::string("delete from ") + t);
  // Attendance is left alone here, so 11-11 is still the attended date and the count taken above
  // still applies.
  Exec("update Person_Session set Dues_Pd = 0, Dues_Pd_Amt = 0, Payment_ID = null where Person_ID = 9101");
  LedgerDues(9101, "T&T", "30");
  // The second payment goes to the same fee, so its balance falls from 35 to 5 and then to 0.
  LedgerDues(9101, "T&T", "5");
  EXPECT_EQ(Count("Person_Session where Person_ID = 9101 and Dues_Pd = 1"), all);
}

TEST_F(DuesTest, SkippedAbsencesJourneyAndUncheckingAPrepaidDate) {
  Exec("update \"Option\" set SkipDuesForPriorWeeksIfAbsent = True");
  Attend("2026-10-28");
  // At 2.00 a date, 6.00 pays for three dates.
  LedgerDues(9101, "T&T", "6");
  // 10-28 was attended, 11-04 not (a past date, skipped), then 11-11 and 11-18.
  EXPECT_EQ(PaidDates(), "10/28/2026|11/11/2026|11/18/2026");

  Member(9102, "Jo", "Journey");
  Sessions(9102, "Journey");
  // In Journey 3.00 covers three dates, where the 2.00 of T&T would give only two, 1.5 rounded to
  // even.
  LedgerDues(9102, "Journey", "3");
  EXPECT_EQ(Count("Person_Session where Person_ID = 9102 and Dues_Pd = 1"), 3);

  // Unchecking one prepaid date releases that date only.
  const int32_t payment = std::stoi(Value("select Payment_ID from Payment where Amount = 6"));
  // The ledger payment stays and only gives up this date's 2.00: 4 of its 6 remain applied, 2
  // become unapplied, and the fee's balance rises from 29 to 31.
  CheckDues(9101, Day(2026, 11, 11), 0);
  EXPECT_EQ(PaidDates(), "10/28/2026|11/18/2026");
  EXPECT_EQ(Money("select Amount from Fee_Payment where Payment_ID = " + std::to_string(payment)), Cur("4"));
  EXPECT_EQ(Money("select Unapplied_Amt from Payment where Payment_ID = " + std::to_string(payment)), Cur("2"));
  EXPECT_EQ(Money("select Balance_Due from Fee where Person_ID = 9101"), Cur("31"));
  EXPECT_EQ(Rows("select Dues_Pd_Amt, Payment_ID from Person_Session where Person_ID = 9101 and Session_Date = "
                 "'2026-11-11'"),
            "0,");
}

// Without a weekly amount there is nothing to derive a payment from, so a bare tick records
// nothing, while a typed amount is accepted.
TEST_F(DuesTest, ATickWithoutAmountInAClubWithoutWeeklyDuesAsksForTheAmount) {
  Member(9102, "Jo", "Journey");
  Sessions(9102, "Journey");
  const TDateTime date = FirstDate(9102);
  const std::string row = "select Dues_Pd, Dues_Pd_Amt, Payment_ID from Person_Session where Person_ID = 9102";
  ui().Expect(Box::Information("The Journey club has no weekly dues amount for the 2026-2027 club year, therefore no "
                               "dues payment was recorded for this date. Type the amount paid in the Dues column to "
                               "record it."));
  CheckDues(9102, date, 1);
  EXPECT_EQ(Count("Payment"), 0);
  EXPECT_EQ(Count("Fee_Payment"), 0);
  EXPECT_EQ(Count("Person_Session where Person_ID = 9102 and (Dues_Pd <> 0 or Payment_ID is not null)"), 0);
  // The early way out must lower this flag as well, as the normal one does.
  EXPECT_FALSE(Main().RunningCreateOrEditDuesPaymentProc);

  // The whole 5.00 goes to the one date, since the amount was typed for it. The payment, its
  // application to a dues fee and the date must all refer to the same payment.
  CheckDues(9102, date, 1, Cur("5"));
  EXPECT_EQ(Rows("select Type, Amount, Unapplied_Amt, Person_ID from Payment"), "Cash,5,0,9102");
  const std::string payment = Value("select Payment_ID from Payment");
  EXPECT_EQ(Rows("select F.For_Dues, A.Amount, A.Payment_ID from Fee_Payment A, Fee F where A.Fee_ID = F.Fee_ID"),
            "True,5," + payment);
  EXPECT_EQ(Rows(row + " and Session_Date = '" + FormatDateTime("yyyy-mm-dd", date) + "'"), "1,5," + payment);
  EXPECT_TRUE(BrokenMoneyInvariants().empty());
}

TEST_F(DuesTest, ThePrepaidWalkReadsTheBalanceOfTheFeesOwnYear) {
  // Last year's dues paid in part after the new year began.
  const int32_t fee = Fee("35", true), payment = Payment("2");
  // The fee belongs to 2026-2027 and still has 33 due. A balance read for the new year would find
  // no fee and could pass for 0, which marks every date instead of one.
  SetCurrentClubYear("2027-2028");
  Main().DuesPaymentIsFromLedger = true;
  Main().CreateOrEditFeePaymentRecord(fee, payment, 9101, 0, Cur("2"), true);
  Main().DuesPaymentIsFromLedger = false;
  Main().UpdateTheUnappliedPaymentAmountOnPayment(payment);
  EXPECT_EQ(Count("Person_Session where Person_ID = 9101 and Dues_Pd = 1"), 1);
  EXPECT_TRUE(BrokenMoneyInvariants().empty());
}

TEST_F(DuesTest, AWaivedDuesFeeMarksEveryDateItCovers) {
  // Nobody has attended in this test, so all dates of the member count, earlier ones included.
  const int all = Count("Person_Session where Person_ID = 9101");
  // The member window leaves the flag lowered, the household ledger raises it.
  for (const bool fromLedger : {false, true}) {
    ClearMoney();
    const int32_t fee = Main().CreateFeeForAnnualDues(9001, 9101, "T&T", "Default");
    Main().DuesPaymentIsFromLedger = fromLedger;
    Main().WaiveTheBalanceOnFee(fee);
    // Waiving may use the flag while it works, but has to leave it as it found it.
    EXPECT_EQ(Main().DuesPaymentIsFromLedger, fromLedger);
    EXPECT_EQ(Rows("select Amount, Type from Payment"), "35,Waived");
    EXPECT_EQ(Count("Person_Session where Person_ID = 9101 and Dues_Pd = 1"), all) << fromLedger;
    EXPECT_TRUE(BrokenMoneyInvariants().empty()) << fromLedger;
  }
  // The second round ends with the flag raised, so it is lowered here.
  Main().DuesPaymentIsFromLedger = false;
}

TEST_F(DuesTest, ADateThatCannotBeLocatedIsReportedAndTheWalkGoesOn) {
  // A window bound to the shared session table hides one of the dates.
  Attend("2026-11-11");
  const std::string hidden =
      Value("select Session_ID from Person_Session where Person_ID = 9101 and Session_Date = '2026-11-18'");
  ksdb::TKSDBTable& shared = *Dm1().tblPerson_Session;
  if (!shared.Active()) shared.Open();
  // The filter keeps the walk from locating 11-18, though the row still exists and SQL queries
  // still see it.
  shared.SetFilter("Session_ID <> " + hidden);
  shared.SetFilteredValue(true);
  ui().Expect(Box::Error("The UpdatePrepaidDues procedure was unable to locate the expected Session record, "
                         "(Person_ID=9101 Session_ID=" + hidden + ") therefore the prepaid dues may not appear "
                         "accurately. Contact Tech Support if this happens again. For now, if you are entering "
                         "payments, clear the last Dues payment entry and reapply it."));
  LedgerDues(9101, "T&T", "10");
  shared.SetFilteredValue(false);
  // 10.00 covers five dates. The hidden 11-18 uses up one of them and is not replaced by a later
  // date, so four are marked.
  EXPECT_EQ(PaidDates(), "11/11/2026|12/2/2026|12/9/2026|12/16/2026");
  EXPECT_EQ(ErrorLogDescriptions().back(), "FormMain.UpdatePrepaidDues was unable to locate a tblPerson_Session record.");
}

// The amount is the annual fee times the dates remaining, divided by all dates: 60 * 17 / 30 = 34.
// For 55 * 13 / 30 = 23.83 the last setting decides between 24 and 23.8. With no dates at all the
// annual amount is returned, which avoids dividing by zero.
TEST_F(DuesTest, TheDuesFeeAmount) {
  struct Case {
    const char* annual;
    int dates, remaining;
    bool half;
    const char* expected;
  } cases[] = {
      {"60", 30, 17, true, "34"},   {"60", 30, 17, false, "34"}, {"60", 30, 19, true, "38"},
      {"55", 30, 13, true, "24"},   {"55", 30, 13, false, "23.8"}, {"55", 0, 13, true, "55"},
      {"36.60", 30, 10, true, "12"}, {"38.40", 30, 10, true, "13"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(dues::ProRated(Cur(c.annual), c.dates, c.remaining, c.half), Cur(c.expected))
        << c.annual << " " << c.dates << " " << c.remaining;

  // The after-week setting: the week itself is charged in full.
  Exec("update \"Option\" set ProRateAnnualDues = True, ProRateAnnualDues_AfterWeek = " +
       std::to_string(CurrentWeekNumber()));
  EXPECT_GT(Main().CreateFeeForAnnualDues(9001, 9101, "T&T", "Weekly"), 0);
  EXPECT_EQ(Rows("select Amount, Note from Fee"), "35,");
  // The fee for the year already exists, so no second one is made and 0 is returned.
  EXPECT_EQ(Main().CreateFeeForAnnualDues(9001, 9101, "T&T", "Weekly"), 0);
  Exec("delete from Fee");
  // Moves the limit to the week before, so the current week lies past it and the fee is pro-rated.
  Exec("update \"Option\" set ProRateAnnualDues_AfterWeek = " + std::to_string(CurrentWeekNumber() - 1));
  Main().CreateFeeForAnnualDues(9001, 9101, "T&T", "Weekly");
  const int n = Count("Club_Session where Club_Name = 'T&T' and Club_Year = '2026-2027' and IsClubDate = True");
  const int r = Main().GetNumberOfSessionsRemainingInClubYearForClub("2026-2027", "T&T");
  // The expected amount is worked out from the club's own dates, so the check does not depend on a
  // particular calendar.
  EXPECT_EQ(Rows("select Amount, Note from Fee"),
            CurrToStr(dues::ProRated(Cur("35"), n, r, true)) + ",Amount was pro-rated");

  // A club without dates is charged in full, with a log line.
  Exec("delete from Fee");
  // Pro-rating is still switched on, so only the missing dates lead to the full 35.
  Exec("update Club_Session set IsClubDate = False where Club_Name = 'T&T'");
  Main().CreateFeeForAnnualDues(9001, 9101, "T&T", "Weekly");
  EXPECT_EQ(Rows("select Amount from Fee"), "35");
  EXPECT_NE(ErrorLogDescriptions().back().find("has no club dates"), std::string::npos);

  Exec("delete from Fee");
  // With this interval the fee's Item_Number is the club year itself, not the Fee2627 seen in the
  // check mark test.
  Main().Current_Meeting_Interval = 1;
  Main().CreateFeeForAnnualDues(9001, 9101, "T&T", "Weekly");
  EXPECT_EQ(Rows("select Item_Number from Fee"), "2026-2027");
}

}  // namespace
}  // namespace kstest::foundation
