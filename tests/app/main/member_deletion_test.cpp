// Member deletion: the cascade over a member's rows in one transaction, the
// money history kept (or, during a check-in replay, removed), the household
// that goes with its last person, and DeletePerson's lock check, dialog,
// journal row and refreshes.
#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

#include "app/foundation/error_log.h"
#include "app/foundation/member_delete_dialog.h"
#include "tests/app/main/business_fixture.h"
#include "tests/app/main/window_recorder.h"

namespace kstest::foundation {
namespace {

using namespace ks;

// Builds two households with fully furnished members, deletes one member and compares rows before
// and after. SetUp creates the people and Dress hangs rows on Ann (1203) and Cal (1301), while Ben
// (1204) stays bare as the surviving relative. Footprint and Visits turn tables into text, so a
// whole state can be compared in one line. The parameterized cascade covers the variants without a
// dialog; the single tests add shared payments, locks, the dialog with its journal row, and a
// failure halfway. RunningMergeOrCheckin on the main window is the switch between keeping and
// removing the money rows.
class MemberDeletionTest : public BusinessTest {
 protected:
  void SetUp() override {
    BusinessTest::SetUp();
    ks::SetIsPrimaryDatabase(true);
    Member(1203, "Ann", "T&T");
    Member(1204, "Ben", "T&T");
    // Ben is inactive while the household is marked active, so a recomputed status after Ann's
    // deletion is visible as a change.
    Exec("update Person set Status = 'Inactive' where Person_ID = 1204");
    Exec("update Household set Status = 'Active' where Household_ID = 9001");
    Exec("insert into Household (Household_ID, Filing_Name, Mailing_Name) values (9002, 'Solo - Cal', 'Cal Solo')");
    // Member puts the new person into the household named by this field; it is set back afterwards
    // so later calls use 9001 again.
    Household = 9002;
    Member(1301, "Cal", "T&T");
    Household = 9001;
    for (int32_t p : {1203, 1301}) Dress(p, p == 1301 ? 9002 : 9001);
  }
  void Exec2(const std::string& aTable, const std::string& aColumns, const std::string& aValues) {
    Exec("insert into " + aTable + " (" + aColumns + ") values (" + aValues + ")");
  }
  // One row of each table a member's records hang on, a fee of 10.00 paid
  // 6.00, a donation, and four visits: with an existing and a missing
  // person on each side.
  void Dress(int32_t aPerson, int32_t aHousehold) {
    const std::string p = std::to_string(aPerson), h = std::to_string(aHousehold);
    Exec2("Communication", "Household_ID, Person_ID, Type, Display_As", h + ", " + p + ", 'Home Phone', '555-0110'");
    Exec2("Contact", "Person_ID, Contact_By_ID, Contact_Type", p + ", 1204, 'Call'");
    Exec2("Leader_Service", "Person_ID, Club_Year, Club_Name", p + ", '2026-2027', 'T&T'");
    Exec2("Leader_Training", "Person_ID, Club_Year, Description", p + ", '2026-2027', 'CPR'");
    // The three money rows agree with each other: the fee of 10.00 less the application of 6.00
    // leaves 4.00 due, and the payment of 6.00 has nothing unapplied.
    Exec2("Fee", "Person_ID, Household_ID, Fee_Description, Club_Year, Amount, Balance_Due, For_Dues",
          p + ", " + h + ", 'Book', '2026-2027', 10.00, 4.00, False");
    // Read straight after the insert, while the newest fee still has the highest key; the payment
    // key below is fetched the same way.
    const std::string fee = Value("select max(Fee_ID) from Fee");
    Exec2("Payment", "Household_ID, Person_ID, Type, Amount, Unapplied_Amt", h + ", " + p + ", 'Cash', 6.00, 0.00");
    const std::string payment = Value("select max(Payment_ID) from Payment");
    Exec2("Fee_Payment", "Fee_ID, Payment_ID, Amount", fee + ", " + payment + ", 6.00");
    Exec2("Donation", "Person_ID, Date_Received, Amount, Fund_ID, Fund", p + ", '2026-11-11', 5.00, 1, 'General'");
    // The name tells the expected fate in a normal deletion. A visit stays while the person on its
    // other side exists, here Ben, and goes when that number belongs to nobody.
    Exec2("Visitor", "Person_ID, Brought_By_ID, Visitor_Name", p + ", 1204, 'stays'");
    Exec2("Visitor", "Person_ID, Brought_By_ID, Visitor_Name", p + ", 999999, 'goes'");
    Exec2("Visitor", "Person_ID, Brought_By_ID, Visitor_Name", "1204, " + p + ", 'stays'");
    Exec2("Visitor", "Person_ID, Brought_By_ID, Visitor_Name", "888888, " + p + ", 'goes'");
    Exec2("Photo", "Person_ID, Description", p + ", 'Portrait'");
    Exec2("Award", "Person_ID, Award_Name", p + ", 'Gold Badge'");
    Exec2("Event", "Person_ID, Event_Name", p + ", 'Pinewood'");
    Exec2("Book", "Person_ID, Book_ID, Book_Name, Person_Status", p + ", 77, 'Start Zone', 'Active'");
    Exec2("Section", "Person_ID, Book_ID", p + ", 77");
    Sessions(aPerson, "T&T");
  }
  // The member's own rows, table by table.
  std::string Footprint(int32_t aPerson) {
    std::string out;
    for (const char* t : {"Person", "Contact", "Leader_Service", "Leader_Training", "Role", "Photo", "Award", "Event",
                          "Section", "Book", "Person_Session", "Fee", "Donation"})
      out += std::string(out.empty() ? "" : " ") + t + "=" +
             std::to_string(Count(std::string(t) + " where Person_ID = " + std::to_string(aPerson)));
    return out;
  }
  // Sorted by key, so two readings can be compared as plain text.
  std::string Visits() { return Rows("select Visitor_ID, Person_ID, Brought_By_ID from Visitor order by Visitor_ID"); }
  // Must list the tables in the order and format Footprint uses, as the two are compared as
  // strings.
  static constexpr const char* Gone =
      "Person=0 Contact=0 Leader_Service=0 Leader_Training=0 Role=0 Photo=0 Award=0 Event=0 Section=0 Book=0 "
      "Person_Session=0 Fee=0 Donation=0";
};

// One deletion and the state expected after it. The three counts are rows left; the texts use the
// form Rows returns, with commas between fields and a bar between rows.
struct TCascadeCase {
  const char* what;
  int32_t person, household;
  bool checkin, locked;
  int households, phones, applications;
  std::string fees, payments, donations, visits;
  // The household's fees and payments taken away first.
  bool penniless = false;
};

// Lets the test framework print a case by its name instead of its raw bytes.
void PrintTo(const TCascadeCase& c, std::ostream* os) { *os << c.what; }

class CascadeTest : public MemberDeletionTest, public ::testing::WithParamInterface<TCascadeCase> {};

TEST_P(CascadeTest, RowsBeforeAndAfter) {
  const TCascadeCase& c = GetParam();
  const std::string p = std::to_string(c.person), h = std::to_string(c.household);
  // Confirms the starting rows first, so the zeros afterwards come from the deletion. The number
  // of sessions depends on the calendar set-up and is therefore read from the table.
  ASSERT_EQ(Footprint(c.person),
            "Person=1 Contact=1 Leader_Service=1 Leader_Training=1 Role=1 Photo=1 Award=1 Event=1 Section=1 Book=1 "
            "Person_Session=" + Value("select count(*) from Person_Session where Person_ID = " + p) +
                " Fee=1 Donation=1");
  ASSERT_GT(Count("Person_Session where Person_ID = " + p), 0);
  if (c.locked) Exec("update Person set IsCheckedOut = True, Checkout_Key = 5 where Person_ID = " + p);
  if (c.penniless) {
    // The applications are found through their fees, so they have to go before the fees do.
    Exec("delete from Fee_Payment where Fee_ID in (select Fee_ID from Fee where Household_ID = " + h + ")");
    for (const char* t : {"Fee", "Payment"}) Exec(std::string("delete from ") + t + " where Household_ID = " + h);
  }
  // Taken before the deletion, since the household's balance may not move when its money rows are
  // kept.
  const Currency balance = Main().GetHouseholdBalance(c.household);
  Main().RunningMergeOrCheckin = c.checkin;
  EXPECT_TRUE(Main().DeletePerson(c.person, "Cal", false));
  EXPECT_EQ(Footprint(c.person), Gone);
  EXPECT_EQ(Count("Household where Household_ID = " + h), c.households);
  EXPECT_EQ(Count("Communication where Household_ID = " + h), c.phones);
  // Counted over both households: two applications at the start, one fewer if the case removed
  // them beforehand or the check-in replay deletes them.
  EXPECT_EQ(Count("Fee_Payment"), c.applications);
  EXPECT_EQ(Rows("select Person_ID, Note, Amount, Balance_Due from Fee where Household_ID = " + h), c.fees);
  EXPECT_EQ(Rows("select Amount, Unapplied_Amt from Payment where Household_ID = " + h), c.payments);
  // Donations are kept under person -2 with the member's name in the note, so the history stays
  // readable.
  EXPECT_EQ(Rows("select Note, Amount from Donation where Person_ID = -2"), c.donations);
  EXPECT_EQ(Rows("select Person_ID, Brought_By_ID, Visitor_Name from Visitor where Person_ID = " + p +
                 " or Brought_By_ID = " + p),
            c.visits);
  // A check-in replay deletes the fee and payment, so the balance is compared only in the other
  // cases.
  if (!c.checkin) EXPECT_EQ(Main().GetHouseholdBalance(c.household), balance);
  // With the last argument false there is neither a dialog nor a journal row.
  EXPECT_EQ(Count("Deletion_Log"), 0);
  EXPECT_TRUE(BrokenMoneyInvariants().empty());
  // The other member of the first household keeps every row.
  EXPECT_EQ(Count("Award where Person_ID = " + std::string(c.person == 1203 ? "1301" : "1203")), 1);
}

// Cal's fee shows the kept form: person -2, a note with his name, 10 charged and 4 due. His
// household survives for that money, and goes with its phone once the money is taken away first.
// In the check-in case the lock is no obstacle, the fee, payment, donation and visits all vanish,
// yet the household and phone stay.
INSTANTIATE_TEST_SUITE_P(
    Members, CascadeTest,
    ::testing::Values(
        TCascadeCase{"OnlyPersonOfTheHouseholdKeepsItForItsMoney", 1301, 9002, false, false, 1, 1, 2,
                     "-2,Deleted Member: Tester, Cal,10,4", "6,0", "Deleted Member: Tester, Cal,5",
                     "1301,1204,stays|1204,1301,stays"},
        TCascadeCase{"OnlyPersonOfAHouseholdWithoutMoney", 1301, 9002, false, false, 0, 0, 1, "", "",
                     "Deleted Member: Tester, Cal,5", "1301,1204,stays|1204,1301,stays", true},
        TCascadeCase{"OneOfTwo", 1203, 9001, false, false, 1, 1, 2, "-2,Deleted Member: Tester, Ann,10,4",
                     "6,0", "Deleted Member: Tester, Ann,5", "1203,1204,stays|1204,1203,stays"},
        TCascadeCase{"LockedAndReplayedAtCheckIn", 1301, 9002, true, true, 1, 1, 1, "", "", "", ""}),
    [](const ::testing::TestParamInfo<TCascadeCase>& i) { return std::string(i.param.what); });

TEST_F(MemberDeletionTest, OneOfTwoRecomputesTheHouseholdsStatusAndFilingName) {
  EXPECT_TRUE(Main().DeletePerson(1203, "Ann Tester", false));
  // Only inactive Ben is left, so the household turns from Active to Inactive and is filed under
  // his name.
  EXPECT_EQ(Rows("select Status, Filing_Name from Household where Household_ID = 9001"), "Inactive,Tester - Ben");
}

// The last person of a household that has a donation fee of its own and
// its payment: the household stays, inactive and under its name, with its
// phone and its ledger, and the orphan clean-up keeps them all.
TEST_F(MemberDeletionTest, TheLastPersonsHouseholdKeepsItsMoneyHistory) {
  // Clears the fee and payment from the set-up, applications first, so that the donation fee is
  // the only money left in the household.
  Exec("delete from Fee_Payment where Fee_ID in (select Fee_ID from Fee where Household_ID = 9002)");
  for (const char* t : {"Fee", "Payment"}) Exec(std::string("delete from ") + t + " where Household_ID = 9002");
  const int32_t fee = Main().CreateFeeForDonation(9002, Cur("15"));
  ASSERT_GT(fee, 0);
  Exec2("Payment", "Household_ID, Type, Amount, Unapplied_Amt", "9002, 'Check', 15.00, 15.00");
  const std::string payment = Value("select max(Payment_ID) from Payment");
  Main().CreateOrEditFeePaymentRecord(fee, std::stoi(payment), 0, 0, Cur("15"), false);
  Main().UpdateTheUnappliedPaymentAmountOnPayment(std::stoi(payment));
  // The join yields a row only while the fee, the payment and the application all exist, so one
  // comparison guards the three.
  const std::string ledger = "select F.Fee_ID, F.Person_ID, F.Balance_Due, P.Payment_ID, P.Unapplied_Amt, A.Amount "
                             "from Fee F, Payment P, Fee_Payment A where F.Household_ID = 9002 and "
                             "A.Fee_ID = F.Fee_ID and A.Payment_ID = P.Payment_ID";
  // Person 0, nothing due, nothing unapplied and 15 applied: the fee belongs to the household and
  // not to Cal.
  ASSERT_EQ(Rows(ledger), std::to_string(fee) + ",0,0," + payment + ",0,15");

  EXPECT_TRUE(Main().DeletePerson(1301, "Cal Solo", false));
  EXPECT_EQ(Count("Person where Household_ID = 9002"), 0);
  // With nobody left to derive a name from, the filing name stays as it was and only the status
  // changes.
  EXPECT_EQ(Rows("select Status, Filing_Name from Household where Household_ID = 9002"), "Inactive,Solo - Cal");
  EXPECT_EQ(Count("Communication where Household_ID = 9002"), 1);
  EXPECT_EQ(Rows(ledger), std::to_string(fee) + ",0,0," + payment + ",0,15");
  // The clean-up also runs with no memo and no progress bar. It must not take the childless
  // household for an orphan, because its ledger remains.
  Main().RunOrphanRecordCleanup(nullptr, nullptr, "FormDatabaseUtilitiesDlg");
  EXPECT_EQ(Count("Household where Household_ID = 9002"), 1);
  EXPECT_EQ(Count("Communication where Household_ID = 9002"), 1);
  EXPECT_EQ(Rows(ledger), std::to_string(fee) + ",0,0," + payment + ",0,15");
  EXPECT_EQ(BrokenMoneyInvariants(), std::vector<std::string>{});
}

// A check of 20.00 paid the 10.00 fees of two siblings; replaying the
// deletion of one at a check-in takes only her fee and its application:
// the check stays with what it still pays.  Her own payment, which paid
// nothing else, goes.
TEST_F(MemberDeletionTest, AtACheckInReplayASharedPaymentStaysWithWhatItStillPays) {
  // Fetched now, because the payment is found through Ann's number and the check must later look
  // for it by its own key.
  const std::string own = Value("select Payment_ID from Payment where Person_ID = 1203");
  int32_t fees[2] = {};
  for (int i = 0; i < 2; ++i) {
    Exec2("Fee", "Person_ID, Household_ID, Fee_Description, Club_Year, Amount, Balance_Due, For_Dues",
          std::string(i == 0 ? "1203" : "1204") + ", 9001, 'Uniform', '2026-2027', 10.00, 10.00, False");
    fees[i] = std::stoi(Value("select max(Fee_ID) from Fee"));
  }
  Exec2("Payment", "Household_ID, Type, Amount, Unapplied_Amt", "9001, 'Check', 20.00, 20.00");
  const int32_t check = std::stoi(Value("select max(Payment_ID) from Payment"));
  // After both rounds the check has 20.00 - 10.00 - 10.00 = 0 unapplied and each fee is settled.
  for (int32_t fee : fees) {
    Main().CreateOrEditFeePaymentRecord(fee, check, 0, 0, Cur("10"), false);
    Main().UpdateTheUnappliedPaymentAmountOnPayment(check);
  }
  // Proves the hand-made money rows agree before the deletion, so a broken balance later is the
  // deletion's doing.
  ASSERT_EQ(BrokenMoneyInvariants(), std::vector<std::string>{});

  Main().RunningMergeOrCheckin = true;
  EXPECT_TRUE(Main().DeletePerson(1203, "Ann Tester", false));
  // Switched off again at once, so the checks that follow run under the normal rules.
  Main().RunningMergeOrCheckin = false;
  EXPECT_EQ(Count("Payment where Payment_ID = " + own), 0);
  // Ann's share is released: 20 less the 10 still applied to Ben's fee leaves 10 unapplied.
  EXPECT_EQ(Rows("select Amount, Unapplied_Amt from Payment where Payment_ID = " + std::to_string(check)), "20,10");
  EXPECT_EQ(Rows("select Fee_ID, Amount from Fee_Payment where Payment_ID = " + std::to_string(check)),
            std::to_string(fees[1]) + ",10");
  EXPECT_EQ(Rows("select Balance_Due from Fee where Fee_ID = " + std::to_string(fees[1])), "0");
  EXPECT_EQ(Count("Fee where Fee_ID = " + std::to_string(fees[0])), 0);
  EXPECT_EQ(BrokenMoneyInvariants(), std::vector<std::string>{});
}

TEST_F(MemberDeletionTest, ALockedMemberShowsTheWarningAndNothingElse) {
  Exec("update Person set IsCheckedOut = True, Checkout_Key = 5 where Person_ID = 1203");
  // Records what the main window tells the others; an empty log at the end means the refusal came
  // before any window was closed or refreshed.
  TWindowRecorder windows({8, 9, 10, 11});
  ui().Expect(Box::Warning("The member record for Ann Tester is locked and cannot be deleted."));
  // Confirmation is requested here, yet only the warning is expected: the lock is tested before
  // the dialog opens.
  EXPECT_FALSE(Main().DeletePerson(1203, "Ann Tester", true));
  EXPECT_EQ(Count("Person where Person_ID = 1203"), 1);
  EXPECT_TRUE(windows.Log.empty());
}

TEST_F(MemberDeletionTest, TheDialogDecidesAndOnlyADoneDeletionIsJournaled) {
  TWindowRecorder windows({8, 9, 10, 11});
  windows.OpenMember(1203, 9001);
  // A key without IsCheckedOut does not lock the member. It is set so the journal row has a value
  // to carry over.
  Exec("update Person set Checkout_Key = 7 where Person_ID = 1203");
  ui().ExpectModal<TFormMemberDeleteDlg>([](TFormMemberDeleteDlg& d, TUiDriver& drv) {
    EXPECT_EQ(d.lblMemberName->Caption(), "Ann Tester");
    drv.Click(d.btnCancel);
  });
  EXPECT_FALSE(Main().DeletePerson(1203, "Ann Tester", true));
  // After Cancel the person is still there; only the start of the footprint is compared.
  EXPECT_EQ(Footprint(1203).rfind("Person=1 ", 0), 0u);
  EXPECT_EQ(Count("Deletion_Log"), 0);
  // Drops the entries of opening and cancelling, so the final list holds the second attempt alone.
  windows.Log.clear();
  // The box is ticked before the button is pressed, as a user confirming the deletion would do.
  ui().ExpectModal<TFormMemberDeleteDlg>([](TFormMemberDeleteDlg& d, TUiDriver& drv) {
    drv.Click(d.cbSure);
    drv.Click(d.btnDelete);
  });
  EXPECT_TRUE(Main().DeletePerson(1203, "Ann Tester", true));
  EXPECT_EQ(Footprint(1203), Gone);
  // The journal keeps the household and checkout key as well as the name, although the person's
  // row they came from is gone by now.
  EXPECT_EQ(Rows("select TableName, Primary_Key_Fields, Primary_Key_Values, Description, Person_ID, Household_ID, "
                 "Checkout_Key from Deletion_Log"),
            "Person,Person_ID,1203,Ann Tester,1203,9001,7");
  // The order matters: the member's window closes before the refreshes, so it never reloads a
  // deleted person. Number 9 was recorded too and must not appear.
  EXPECT_EQ(windows.Log, (std::vector<std::string>{"close 1203", "closed 1203", "L8", "L11", "L10", "refresh 1203", "L10"}));
}

TEST_F(MemberDeletionTest, AFailedCascadeLeavesEverythingAndWritesNoJournalRow) {
  // Another copy of the Book table holds Ann's book row in edit, so the cascade fails partway
  // through its tables.
  TOtherCopy other(DataFolder(), "Book");
  ASSERT_TRUE(other.Table.Locate("Person_ID;Book_ID", VarArrayOf({1203, 77}), {}));
  other.Table.Edit();
  ksdb::TKSDBSession& session = *Dm0().KSDBDatabase1->Session();
  // Fails after one short wait instead of the usual lock patience.
  session.SetLockRetryCount(1);
  session.SetLockWaitTime(10);
  // Footprint covers her own rows, Visits the links to others, and the last query the household's
  // status and name, so a partial change in these shows up.
  const std::string before = Footprint(1203) + Visits() + Rows("select * from Household");
  ui().ExpectModal<TFormMemberDeleteDlg>([](TFormMemberDeleteDlg& d, TUiDriver& drv) {
    drv.Click(d.cbSure);
    drv.Click(d.btnDelete);
  });
  ui().Expect(Box::Error("The Delete transaction failed due to a database error.\r\n.+").Regex());
  EXPECT_FALSE(Main().DeletePerson(1203, "Ann Tester", true));
  // The lock is released before the tables are read again.
  other.Table.Cancel();
  EXPECT_EQ(Footprint(1203) + Visits() + Rows("select * from Household"), before);
  // The user did confirm, but a journal row for a deletion that was rolled back would report
  // something that never happened.
  EXPECT_EQ(Count("Deletion_Log"), 0);
  // The log entry starts with the name of the routine that runs the cascade, not with
  // DeletePerson.
  EXPECT_EQ(ErrorLogDescriptions().back().rfind("FormMain.PerformPersonDeletion: ", 0), 0u);
}

}  // namespace
}  // namespace kstest::foundation
