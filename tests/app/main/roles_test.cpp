// Roles, leaders in training, leader service and the conversion of a
// leader record into the clubber's LIT record, over the starting folder's
// 2026-2027 (T&T on Wednesdays, Journey and Trek on Sundays).
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "app/foundation/dm0.h"
#include "app/foundation/ravir_query.h"
#include "app/foundation/session_state.h"
#include "app/foundation/shared_routines_members.h"
#include "engine/access/database.h"
#include "engine/access/query.h"
#include "engine/access/session.h"
#include "platform/runtime/sysutils.h"
#include "tests/app/main/business_fixture.h"

namespace kstest::foundation {
namespace {

using namespace ks;

// Exercises the role, leader service and leader conversion routines on a database and judges them
// by the rows they leave. RolesTest supplies club date lookups and a live role query, and
// ConversionTest builds on it with a leader and a clubber to be merged. Where a service year is
// counted, session rows are created first, attendance is marked on them, and the service record is
// derived last. Many expected dates and counts are read from the club calendar instead of being
// written out. The final test follows phones and money through conversion, deletion and orphan
// cleanup.
class RolesTest : public BusinessTest {
 protected:
  std::string Id(int32_t a) { return std::to_string(a); }
  // The member's roles as a live result, as the roles dialog holds them.
  std::unique_ptr<ksdb::TKSDBQuery> RolesOf(int32_t aPerson) {
    auto q = std::make_unique<ksdb::TKSDBQuery>(nullptr);
    q->SetDatabaseName(RavirDatabaseName);
    q->SetSQL("select * from Role where Person_ID = " + Id(aPerson));
    // The live request has to be set before Open. The caller owns the query and must keep it alive
    // while Main() works on it.
    q->SetRequestLive(true);
    q->Open();
    return q;
  }
  // The dates of the club's club dates of the year, as the date column
  // shows them (ISO for SQL texts).
  std::vector<std::string> ClubDates(const std::string& aClub, bool aIso = false) {
    ksdb::TKSDBQuery q(nullptr);
    q.SetDatabaseName(RavirDatabaseName);
    q.SetSQL("select Session_Date from Club_Session where Club_Year = '2026-2027' and IsClubDate = True and "
             "Club_Name = '" + aClub + "' order by Session_Date");
    q.Open();
    std::vector<std::string> out;
    // The display form matches what Rows returns for a date column, so it can be compared
    // directly; the ISO form is for building SQL conditions.
    for (; !q.Eof(); q.Next())
      out.push_back(aIso ? FormatDateTime("yyyy-mm-dd", q.Fields().Fields(0)->AsDateTime())
                         : q.Fields().Fields(0)->AsString());
    return out;
  }
  void Phone(int32_t aHousehold, const std::string& aNumber) {
    // Each number is stored as its household's primary one, so a phone that moves to a household
    // with its own primary has to give up the flag.
    Exec("insert into Communication (Household_ID, Category, Type, Display_As, IsPrimary) values (" +
         Id(aHousehold) + ", 'Phone', 'Home Phone', '" + aNumber + "', True)");
  }
  void Attend(int32_t aPerson, int aDates) {
    const std::vector<std::string> dates = ClubDates("T&T", true);
    // Marks are cleared first so that exactly the first aDates T&T dates count, even after a call
    // with a higher number. It only updates rows, so the member's session rows must already exist,
    // and aDates may not exceed the number of T&T dates.
    Exec("update Person_Session set Attend = 0 where Person_ID = " + Id(aPerson));
    for (int i = 0; i < aDates; ++i)
      Exec("update Person_Session set Attend = 1 where Person_ID = " + Id(aPerson) + " and Session_Date = '" +
           dates[i] + "'");
  }
};

TEST_F(RolesTest, CreateRoleGivesANewIDOnceForTheSameFiveValues) {
  const int32_t id = Main().CreateRole(9101, "2026-2027", "T&T", "Leader", false);
  EXPECT_GT(id, 0);
  // A repeated role is reported as -1 and not as the existing ID, so a caller cannot use the
  // result to find that role.
  EXPECT_EQ(Main().CreateRole(9101, "2026-2027", "T&T", "Leader", false), -1);
  EXPECT_GT(Main().CreateRole(9101, "2026-2027", "T&T", "Leader", true), id) << "another primary flag";
  EXPECT_EQ(Value("select Team_Color from Role where Role_ID = " + Id(id)), "None");
  EXPECT_EQ(Value("select Created_By from Role where Role_ID = " + Id(id)), "100");
}

TEST_F(RolesTest, ALeaderInTrainingIsMadeOnceMovedAndRemovedWithItsJournal) {
  Member(9101, "Lia", "T&T");
  Sessions(9101, "T&T");
  const std::vector<std::string> journey = ClubDates("Journey");
  auto roles = RolesOf(9101);
  // Lowered first, so that finding it true afterwards shows the call itself raised it.
  Main().NeedToRefreshLeaderServiceData = false;
  Main().CreateLITRoleSessionServiceRecords(roles.get(), "Journey");
  EXPECT_EQ(roles->FieldByName("Role_Name")->AsString(), "Leader-in-Training") << "the dataset is on the new role";
  EXPECT_TRUE(Main().NeedToRefreshLeaderServiceData);
  EXPECT_EQ(Rows("select Club_Name, Role_Name, IsPrimary from Role where Person_ID = 9101 order by Role_Name"),
            "T&T,Clubber,True|Journey,Leader-in-Training,False");
  EXPECT_EQ(Count("Person_Session where Person_ID = 9101 and Club_Name = 'Journey' and Member_Type = 'Leader'"),
            static_cast<int>(journey.size()));
  // The service row spans the club's first to last date of the year. Year count and pin are 0
  // because no Journey date has been attended yet.
  EXPECT_EQ(Rows("select Club_Name, Leadership_Role, From_Date, To_Date, Yr_Count, Service_Pin from Leader_Service "
                 "where Person_ID = 9101"),
            "Journey,Leader-in-Training," + journey.front() + "," + journey.back() + ",0,0");
  // A second call for the same club must add nothing: still two roles, one service row and one
  // session row for each Journey date.
  Main().CreateLITRoleSessionServiceRecords(roles.get(), "Journey");
  EXPECT_EQ(Count("Role where Person_ID = 9101"), 2);
  EXPECT_EQ(Count("Leader_Service where Person_ID = 9101"), 1);
  EXPECT_EQ(Count("Person_Session where Person_ID = 9101 and Club_Name = 'Journey'"),
            static_cast<int>(journey.size()));

  // Moved to Trek from a later current club date: the role, the rows from
  // Trek's first date on and the service row with that date.
  Main().UpdateLITRoleSessionServiceRecords(9101, "Journey", "Trek");
  const std::vector<std::string> trek = ClubDates("Trek");
  EXPECT_EQ(Value("select Club_Name from Role where Person_ID = 9101 and Role_Name = 'Leader-in-Training'"), "Trek");
  EXPECT_EQ(Count("Person_Session where Person_ID = 9101 and Club_Name = 'Trek'"), static_cast<int>(trek.size()));
  EXPECT_EQ(Rows("select Club_Name, From_Date from Leader_Service where Person_ID = 9101"), "Trek," + trek.front());

  // Emptied after the move so that the journal counts below hold only what the deletion writes.
  Exec("delete from Deletion_Log");
  // Counted beforehand because the deletion has to bring the member's total back to exactly these
  // rows.
  const int tt = Count("Person_Session where Person_ID = 9101 and Club_Name = 'T&T'");
  Main().DeleteLITRoleSessionServiceRecords(9101);
  EXPECT_EQ(Count("Person_Session where Person_ID = 9101"), tt) << "the primary club's rows stay";
  EXPECT_EQ(Count("Person_Session where Person_ID = 9101 and Club_Name = 'Trek'"), 0);
  EXPECT_EQ(Count("Leader_Service where Person_ID = 9101"), 0);
  EXPECT_EQ(Rows("select Role_Name from Role where Person_ID = 9101"), "Clubber");
  // The journal holds one row for each Trek date and no more. Together with the total above, this
  // also shows that the move left no Journey rows behind for the deletion to find.
  EXPECT_EQ(Count("Deletion_Log where TableName = 'Person_Session'"), static_cast<int>(trek.size()));
  EXPECT_EQ(Count("Deletion_Log where TableName = 'Leader_Service'"), 1);
  EXPECT_EQ(Count("Deletion_Log where TableName = 'Role'"), 1);
}

TEST_F(RolesTest, ALeaderInTrainingInAClubOfTheSameDayIsRefusedAndMovesNothing) {
  Member(9111, "Tim", "T&T");
  Sessions(9111, "T&T");
  const std::vector<std::string> tt = ClubDates("T&T"), sparks = ClubDates("Sparks");
  // The literal 34 in the checks below rests on this calendar, so a different number of dates
  // stops the test here.
  ASSERT_EQ(tt.size(), 34u);
  // Without a shared date there would be no clash to refuse, and the rest of the test would prove
  // nothing.
  ASSERT_NE(std::find(tt.begin(), tt.end(), sparks.front()), tt.end()) << "both clubs meet on Wednesdays";
  // The points sit on the first T&T date, so if that row were replaced or rebuilt the net points
  // would no longer be 1000.
  Exec("update Person_Session set Points = 1000 where Person_ID = 9111 and Session_Date = '" +
       ClubDates("T&T", true).front() + "'");
  // The two counts catch different damage: the T&T count falls if a row is taken over by the other
  // club, and the total rises if rows are added beside the old ones.
  const auto keptHisYear = [&] {
    EXPECT_EQ(Count("Person_Session where Person_ID = 9111 and Club_Name = 'T&T'"), 34);
    EXPECT_EQ(Count("Person_Session where Person_ID = 9111"), 34);
    EXPECT_EQ(Main().GetPersonNetPoints(9111, "2026-2027"), 1000);
  };
  auto roles = RolesOf(9111);
  // This routine refuses with a box and returns normally, while the direct call to
  // CreateSessionPointRecords below throws.
  ui().Expect(Box::Warning("Tim Tester cannot serve as a Leader-in-Training in Sparks because Sparks meets on the "
                           "same dates as T&T, where this member already has club session records.\n\nNo "
                           "Leader-in-Training role, session records or service record were created for Sparks."));
  Main().CreateLITRoleSessionServiceRecords(roles.get(), "Sparks");
  keptHisYear();
  EXPECT_EQ(Rows("select Club_Name, Role_Name from Role where Person_ID = 9111"), "T&T,Clubber");
  EXPECT_EQ(Count("Leader_Service where Person_ID = 9111"), 0);

  // The session rows of a second club never take the dates of another.
  EXPECT_THROW(Main().CreateSessionPointRecords(9111, "Sparks", "Leader", false), std::exception);
  // The exception must leave no partial rows either, so the same three checks run again.
  keptHisYear();

  // A club of another weekday takes him as before.
  Main().CreateLITRoleSessionServiceRecords(roles.get(), "Journey");
  EXPECT_EQ(Rows("select Club_Name, Role_Name from Role where Person_ID = 9111 order by Role_Name"),
            "T&T,Clubber|Journey,Leader-in-Training");
  EXPECT_EQ(Count("Person_Session where Person_ID = 9111 and Club_Name = 'Journey'"),
            static_cast<int>(ClubDates("Journey").size()));
  EXPECT_EQ(Count("Leader_Service where Person_ID = 9111 and Club_Name = 'Journey'"), 1);
  // The T&T count alone is checked here, because the total now rightly includes the Journey rows.
  EXPECT_EQ(Count("Person_Session where Person_ID = 9111 and Club_Name = 'T&T'"), 34);
}

TEST_F(RolesTest, TheServiceYearAndPinFollowTheAttendedDates) {
  Member(9201, "Lee", "T&T", "Leader");
  // Attend marks existing rows only, so the leader's session rows are created before any
  // attendance is set.
  Main().CreateSessionPointRecords(9201, "T&T", "Leader");
  // Set here so that the cases at 11, 12 and 13 lie around a known limit.
  Main().LeaderServicePinAttendanceReq = 12;
  const std::vector<std::string> tt = ClubDates("T&T");
  // The order matters: 12 reaches the limit and earns 1,1, then 11 must take both back to 0,0, and
  // 13 must give 1,1 again and not add up to 2.
  struct Case {
    int attended;
    std::string counts;
  } cases[] = {{12, "1,1"}, {11, "0,0"}, {13, "1,1"}};
  for (const Case& c : cases) {
    Attend(9201, c.attended);
    Main().UpdateLeaderServiceRecord(9201);
    EXPECT_EQ(Rows("select Yr_Count, Service_Pin from Leader_Service where Person_ID = 9201"), c.counts)
        << c.attended << " dates";
    // The person's totals follow the service row in both directions, so lowering attendance lowers
    // them too.
    EXPECT_EQ(Rows("select Yrs_of_Service, Service_Pin_Yrs from Person where Person_ID = 9201"), c.counts);
  }
  // Made from the primary role at the first call, with the club's dates.
  EXPECT_EQ(Rows("select Club_Name, Leadership_Role, From_Date, To_Date from Leader_Service where Person_ID = 9201"),
            "T&T,Leader," + tt.front() + "," + tt.back());
  EXPECT_EQ(Value("select Church_Name from Leader_Service where Person_ID = 9201"),
            Value("select Church_Name from Administration"));

  // A role without a club: the service row is Ravir's.
  Member(9202, "Lou", "", "Leader");
  Main().UpdateLeaderServiceRecord(9202);
  EXPECT_EQ(Rows("select Club_Name, Yr_Count from Leader_Service where Person_ID = 9202"), "Ravir,0");

  // Made "Active", a leader's service row is brought up to date.
  Member(9203, "Liv", "T&T", "Leader");
  Main().CreateSessionPointRecords(9203, "T&T", "Leader");
  Attend(9203, 12);
  // The status is lowered by SQL so that SetPersonStatus has a real change to make.
  // UpdateLeaderServiceRecord is not called here; the service row has to come from the status
  // change, and 12 dates meet the limit set above.
  Exec("update Person set Status = 'Inactive' where Person_ID = 9203");
  SetPersonStatus(9203, "Active");
  EXPECT_EQ(Rows("select Yr_Count, Service_Pin from Leader_Service where Person_ID = 9203"), "1,1");
  // A clubber without a LIT role has no service row to make.
  Member(9204, "Cal", "T&T");
  Main().UpdateLeaderServiceRecord(9204);
  EXPECT_EQ(Count("Leader_Service where Person_ID = 9204"), 0);
}

TEST_F(RolesTest, LeaderNamesAndClubberCounts) {
  Member(9301, "Ann", "T&T");
  Member(9302, "Bob", "T&T");
  Member(9303, "Lee", "T&T", "Leader");
  // The clock is moved on so that a Modified stamp written by the calls differs from the time the
  // members were added.
  ui().Advance(5 * 60 * 1000);
  TRolesRoutines::AssignLeaderToClubber(9301, 9303, "Tester, Lee");
  // The leader's name contains a comma itself, so this text is three columns: 9303, then Tester,
  // Lee, then 100.
  EXPECT_EQ(Rows("select Leader_ID, Leader_Name, Modified_By from Person where Person_ID = 9301"),
            "9303,Tester, Lee,100");
  EXPECT_EQ(Value("select Modified from Person where Person_ID = 9301"), DateTimeToStr(UiNow()));
  // The second clubber is linked by SQL without a name and with Modified emptied, so both values
  // found later can only come from UpdateLeaderNameInClubbers.
  Exec("update Person set Leader_ID = 9303, Modified = NULL where Person_ID = 9302");
  TRolesRoutines::UpdateLeaderNameInClubbers(9303, "Tester, Leo");
  EXPECT_EQ(Rows("select Person_ID, Leader_Name from Person where Leader_ID = 9303 order by Person_ID"),
            "9301,Tester, Leo|9302,Tester, Leo");
  EXPECT_EQ(Value("select Modified from Person where Person_ID = 9302"), DateTimeToStr(UiNow()));
  // Three members were added, but the leader is not counted. An unknown household gives 0.
  EXPECT_EQ(TRolesRoutines::GetNumberOfClubbersInHousehold(Household), 2);
  EXPECT_EQ(TRolesRoutines::GetNumberOfClubbersInHousehold(-5), 0);
}

// Gives leader 9401 rows in each table that the conversion moves, beside a separate clubber record
// 9402. The leader serves in Journey and the clubber belongs to T&T, which meet on different
// weekdays, so the session rows do not clash unless a test adds some.
class ConversionTest : public RolesTest {
 protected:
  void SetUp() override {
    RolesTest::SetUp();
    Member(9401, "Leo", "Journey", "Leader");
    Main().CreateSessionPointRecords(9401, "Journey", "Leader");
    Member(9402, "Leo", "T&T");
    Sessions(9402, "T&T");
    Exec("insert into Book (Person_ID, Book_ID, Book_Name, Person_Status) values (9401, 77, 'Leader Book', 'Active')");
    Exec("insert into Section (Person_ID, Book_ID, Section_ID) values (9401, 77, 7701)");
    Exec("insert into Award (Person_ID, Award_Name) values (9401, 'Pin')");
    Exec("insert into Fee (Household_ID, Person_ID, Fee_Description, Amount, Balance_Due) values (9001, 9401, "
         "'Shirt', 10, 10)");
    Exec("insert into Payment (Household_ID, Person_ID, Amount, Unapplied_Amt) values (9001, 9401, 10, 10)");
    Exec("insert into Leader_Service (Person_ID, Club_Year, Club_Name) values (9401, '2026-2027', 'Journey')");
    Exec("insert into Leader_Training (Person_ID, Description) values (9401, 'Safety')");
    // Taken after the session rows are made and before any conversion, as the number that has to
    // arrive on the clubber record.
    Leader = Count("Person_Session where Person_ID = 9401");
  }
  // Rows of the leader record in each table the conversion moves.
  int LeftWithLeader() {
    // Counts cannot be negative, so a sum of 0 means that every listed table is empty for the
    // leader. A table the conversion starts to move has to be added here, or its leftovers go
    // unnoticed.
    int n = 0;
    for (const char* t : {"Person_Session", "Book", "Section", "Award", "Role", "Fee", "Payment", "Leader_Service",
                          "Leader_Training"})
      n += Count(std::string(t) + " where Person_ID = 9401");
    return n;
  }
  int Leader = 0;
};

TEST_F(ConversionTest, EveryRowMovesOntoTheClubberRecord) {
  EXPECT_TRUE(Main().ConvertLeaderToLITClubber(9401, 9402));
  EXPECT_EQ(LeftWithLeader(), 0);
  EXPECT_EQ(Value("select LIT from Person where Person_ID = 9402"), "Yes");
  EXPECT_EQ(Count("Person_Session where Person_ID = 9402 and Club_Name = 'Journey'"), Leader);
  EXPECT_EQ(Count("Fee where Person_ID = 9402"), 1);
  // The clubber's own role and the one moved from the leader.
  EXPECT_EQ(Count("Role where Person_ID = 9402"), 2);
  EXPECT_EQ(Count("Person where Person_ID = 9401"), 1) << "the leader's person row stays";
}

TEST_F(ConversionTest, ClashingDatesStayWithTheLeaderAndAreNamedAfterTheCommit) {
  // The same dates are held in two forms: ISO for the inserts, display form for the text of the
  // expected box.
  const std::vector<std::string> tt = ClubDates("T&T"), iso = ClubDates("T&T", true);
  // The third and sixth T&T dates are given to the leader, although the clubber already has rows
  // on them.
  for (int i : {2, 5})
    Exec("insert into Person_Session (Person_ID, Session_ID, Club_Year, Session_Date, Club_Name, Person_Status) "
         "values (9401, 1, '2026-2027', '" + iso[i] + "', 'T&T', 'Active')");
  ui().Expect(Box::Error("The Attendance information cannot be transferrred because it would conflict with the "
                         "Clubber's existing club session records.\n\nDates not transferred: " + tt[2] + ", " +
                         tt[5]));
  // The clash is reported as an error, yet the conversion counts as done: the two rows stay behind
  // while the Journey rows, fee and book move.
  EXPECT_TRUE(Main().ConvertLeaderToLITClubber(9401, 9402));
  EXPECT_EQ(Count("Person_Session where Person_ID = 9401"), 2);
  EXPECT_EQ(Count("Person_Session where Person_ID = 9402 and Club_Name = 'Journey'"), Leader);
  EXPECT_EQ(Count("Fee where Person_ID = 9402") + Count("Book where Person_ID = 9402"), 2);
}

TEST_F(ConversionTest, AnErrorRollsTheWholeConversionBack) {
  const int before = LeftWithLeader();
  {
    // A second copy of the Fee table holds the leader's fee in edit state, so the conversion
    // cannot change that row and fails. The block ends the copy's life before the results are
    // checked.
    TOtherCopy other(DataFolder(), "Fee");
    ASSERT_TRUE(other.Table.Locate("Person_ID", Variant(9401), {}));
    other.Table.Edit();
    ksdb::TKSDBSession& session = *Dm0().KSDBDatabase1->Session();
    // One retry and a short wait make the lock conflict surface quickly.
    session.SetLockRetryCount(1);
    session.SetLockWaitTime(10);
    ui().Expect(Box::Error("The Leader to Clubber LIT conversion process encountered an error and the transaction "
                           "has been rolled back.\n")
                    .Prefix());
    EXPECT_FALSE(Main().ConvertLeaderToLITClubber(9401, 9402));
    other.Table.Cancel();
  }
  EXPECT_EQ(LeftWithLeader(), before);
  EXPECT_EQ(Value("select LIT from Person where Person_ID = 9402"), "");
  // An rfind from position 0 that returns 0 means the text starts with this prefix. The logged
  // routine name is spelled differently from the method called, which matters when searching the
  // log.
  EXPECT_EQ(ErrorLogDescriptions().back().rfind("FormMain.ConvertLITLeaderToClubberLIT: ", 0), 0u);
  EXPECT_FALSE(Dm0().KSDBDatabase1->InTransaction());

  // A zero ID on either side is refused with false, and no box is expected.
  EXPECT_FALSE(Main().ConvertLeaderToLITClubber(0, 9402));
  EXPECT_FALSE(Main().ConvertLeaderToLITClubber(9401, 0));
  EXPECT_EQ(LeftWithLeader(), before);
}

// The conversion and the deletion of the leader record that follows leave
// the leader's phones and money in the clubber's household.
TEST_F(RolesTest, AConvertedLeaderRecordLeavesHisPhonesAndMoneyInTheClubbersHousehold) {
  Exec("insert into Household (Household_ID, Filing_Name, Mailing_Name) values (9003, 'Tester', 'Lee Tester')");
  // Member places new people in the fixture's current Household, so it is switched before each
  // call: the leader goes into 9003, the clubber into 9001.
  Household = 9003;
  Member(9501, "Lee", "T&T", "Leader");
  Household = 9001;
  Member(9502, "Lee", "T&T");
  Phone(9001, "555-0100");
  Phone(9003, "555-0103");
  Exec("insert into Fee (Household_ID, Person_ID, For_Dues, Fee_Description, Club_Year, Amount, Balance_Due, Waived) "
       "values (9003, 9501, False, 'Shirt', '2026-2027', 12, 12, False)");
  // The highest ID is that of the row just inserted, so it must be read before another fee is
  // added.
  const int32_t fee = std::stoi(Value("select max(Fee_ID) from Fee"));
  // Paid at the household's ledger: the payment names no member.
  Exec("insert into Payment (Household_ID, Amount, Unapplied_Amt, Type, Date_Received, Club_Year) values "
       "(9003, 12, 12, 'Check', '2026-11-11', '2026-2027')");
  const int32_t payment = std::stoi(Value("select max(Payment_ID) from Payment"));
  // The payment is first tied to the fee and only then has its unapplied amount worked out: 12
  // paid less 12 applied leaves 0.
  Main().CreateOrEditFeePaymentRecord(fee, payment, 9501, 0, Cur("12"), false);
  Main().UpdateTheUnappliedPaymentAmountOnPayment(payment);

  ASSERT_TRUE(Main().ConvertLeaderToLITClubber(9501, 9502));
  SetIsPrimaryDatabase(true);
  // Deletion comes after the conversion, once the fee, payment and phone have a new home. The
  // leader was alone in 9003, so that household is expected to disappear with him.
  ASSERT_TRUE(Main().DeletePerson(9501, "Lee Tester", false));
  // Joins phones, fee, payment and fee payment into one text, so the same state can be compared
  // again after the cleanup.
  const auto family = [&] {
    return Rows("select Display_As, IsPrimary from Communication where Household_ID = 9001 order by Display_As") +
           " / " + Rows("select Household_ID, Person_ID from Fee where Fee_ID = " + Id(fee)) + " / " +
           Rows("select Household_ID from Payment where Payment_ID = " + Id(payment)) + " / " +
           Rows("select Person_ID from Fee_Payment where Fee_ID = " + Id(fee));
  };
  // The moved phone loses its primary flag because 9001 has its own. Fee and payment change
  // household, and the fee payment names 9502.
  EXPECT_EQ(family(), "555-0100,True|555-0103,False / 9001,9502 / 9001 / 9502");
  EXPECT_EQ(Money("select Balance_Due from Fee where Fee_ID = " + Id(fee)), Currency());
  EXPECT_EQ(Money("select Unapplied_Amt from Payment where Payment_ID = " + Id(payment)), Currency());
  // The leader's role was primary on his own record and arrives as secondary, so the clubber keeps
  // a single primary role.
  EXPECT_EQ(Rows("select Role_Name, IsPrimary from Role where Person_ID = 9502 order by Role_Name"),
            "Clubber,True|Leader,False");
  EXPECT_EQ(Count("Household where Household_ID = 9003"), 0);
  EXPECT_EQ(BrokenMoneyInvariants(), std::vector<std::string>{});
  // The cleanup is run as a cross-check: a moved row still tied to the deleted person or household
  // could be altered or removed by it, so the state must come out the same.
  Main().RunOrphanRecordCleanup(nullptr, nullptr, "FormDatabaseUtilitiesDlg");
  EXPECT_EQ(family(), "555-0100,True|555-0103,False / 9001,9502 / 9001 / 9502");
  EXPECT_EQ(Money("select Balance_Due from Fee where Fee_ID = " + Id(fee)), Currency());

  // A leader record that shares its household leaves the household's
  // phones there; his own fee and the ledger payment that pays only his
  // fee join the clubber's ledger, the payment of another's fee stays.
  Exec("insert into Household (Household_ID, Filing_Name, Mailing_Name) values (9004, 'Tester', 'The Testers')");
  Household = 9004;
  Member(9503, "Kim", "T&T", "Leader");
  Member(9504, "Pat", "T&T", "Leader");
  Household = 9001;
  Member(9505, "Kim", "Journey");
  Phone(9004, "555-0404");
  // Holds the payment IDs in loop order: paid[0] settles the fee of 9503, who is converted, and
  // paid[1] that of 9504, who stays.
  std::vector<int32_t> paid;
  for (int32_t person : {9503, 9504}) {
    Exec("insert into Fee (Household_ID, Person_ID, For_Dues, Fee_Description, Club_Year, Amount, Balance_Due, "
         "Waived) values (9004, " + Id(person) + ", False, 'Cap', '2026-2027', 5, 5, False)");
    const int32_t cap = std::stoi(Value("select max(Fee_ID) from Fee"));
    Exec("insert into Payment (Household_ID, Amount, Unapplied_Amt, Type, Date_Received, Club_Year) values "
         "(9004, 5, 5, 'Cash', '2026-11-11', '2026-2027')");
    paid.push_back(std::stoi(Value("select max(Payment_ID) from Payment")));
    Main().CreateOrEditFeePaymentRecord(cap, paid.back(), person, 0, Cur("5"), false);
    Main().UpdateTheUnappliedPaymentAmountOnPayment(paid.back());
  }
  ASSERT_TRUE(Main().ConvertLeaderToLITClubber(9503, 9505));
  // Sorted by person, so the fee of 9504 in the old household comes first and the moved fee, now
  // of 9505, second.
  EXPECT_EQ(Rows("select Household_ID, Person_ID from Fee where Fee_Description = 'Cap' order by Person_ID"),
            "9004,9504|9001,9505");
  // Neither payment names a member, so the household each one ends up in has to follow from the
  // fee it pays.
  EXPECT_EQ(Rows("select Household_ID from Payment where Payment_ID = " + Id(paid[0])) + "," +
                Rows("select Household_ID from Payment where Payment_ID = " + Id(paid[1])),
            "9001,9004");
  // 9504 still lives in 9004, so the phone stays there and keeps its primary flag.
  EXPECT_EQ(Rows("select Household_ID, IsPrimary from Communication where Display_As = '555-0404'"), "9004,True");
  EXPECT_EQ(Rows("select Club_Name, IsPrimary from Role where Person_ID = 9505 order by Club_Name"),
            "Journey,True|T&T,False");
}

}  // namespace
}  // namespace kstest::foundation
