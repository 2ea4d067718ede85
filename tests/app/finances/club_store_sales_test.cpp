// The club store's rules over the business fixture's folder (club year
// 2026-2027, club date 2026-11-11): the filter of a date's rows, the
// available points and the sales and voids on a member's row.
#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

#include "app/finances/club_store_sales.h"
#include "app/foundation/dm0.h"
#include "app/foundation/session_state.h"
#include "engine/access/table.h"
#include "tests/app/foundation/foundation_fixture.h"
#include "tests/app/main/business_fixture.h"

namespace kstest::foundation {
namespace {

using ks::Variant;

// Tests the store's row filter, the yearly net points and the sale and void steps against a real
// Person_Session table. FRows is the table that the filter, the selection and the sales object all
// work through, so the current row decides whose points change. A test seeds points by SQL, calls
// Select to filter, find the member and announce the row, and only then sells or voids. Results
// are read back by SQL, so that they show what was posted and not what FRows has buffered.
const ks::TDateTime kStoreNight = ks::EncodeDate(2026, 11, 11);

class ClubStoreSalesTest : public BusinessTest {
 protected:
  void SetUp() override {
    BusinessTest::SetUp();
    Member(9101, "Ann", "T&T");
    Sessions(9101, "T&T");
    FRows = std::make_unique<ksdb::TKSDBTable>(nullptr);
    FRows->SetDatabaseName(ks::RavirDatabaseName);
    FRows->SetTableName("Person_Session");
  }
  // A failed check can leave the table in edit mode, so a pending edit is cancelled before the
  // close. The table is released before the base fixture tears down the folder's setup.
  void TearDown() override {
    if (FRows->Active()) {
      if (ks::IsEditMode(FRows->State())) FRows->Cancel();
      FRows->Close();
    }
    FRows.reset();
    BusinessTest::TearDown();
  }

  // The store's table filtered as the store does; its row count.
  int Shown(const std::string& aClub, const std::string& aShow, const std::string& aStatus,
            ks::TDateTime aDate = kStoreNight) {
    // The filter is replaced even while the table is open; only the first call opens it. The loop
    // leaves the table at Eof, so a caller that needs a given row must locate it afterwards.
    FRows->SetFilter(ks::ClubStoreFilter(aDate, aClub, aShow, aStatus));
    FRows->SetFilteredValue(true);
    if (!FRows->Active()) FRows->Open();
    int n = 0;
    for (FRows->First(); !FRows->Eof(); FRows->Next()) ++n;
    return n;
  }
  // The store on aPerson's row of the store night.
  void Select(ks::TClubStoreSales& aSales, int32_t aPerson) {
    // The filter holds a single date, so Person_ID alone finds the row. ASSERT_TRUE leaves only
    // this method when it fails: RowChanged is then skipped, but the calling test goes on.
    Shown(ks::ClubStoreAllClubs, "Clubbers", "Active & Visiting");
    ASSERT_TRUE(FRows->Locate("Person_ID", Variant(aPerson), {}));
    aSales.RowChanged(aPerson);
  }
  int Spent(int32_t aPerson) {
    return std::stoi(Value("select Points_Spent from Person_Session where Person_ID = " + std::to_string(aPerson) +
                           " and Session_Date = '2026-11-11'"));
  }
  void SetSpent(int32_t aPerson, int aSpent) {
    Exec("update Person_Session set Points_Spent = " + std::to_string(aSpent) + " where Person_ID = " +
         std::to_string(aPerson) + " and Session_Date = '2026-11-11'");
  }
  // Points earned on three dates and aSpent spent on the store night.
  void GivePoints(int32_t aPerson, int aSpent) {
    // Every date is cleared first, so the earned total is exactly 100 + 60 + 40 = 200 and the net
    // is 200 - aSpent. These are updates, which add no rows: the person's sessions must exist
    // already.
    Exec("update Person_Session set Points = 0, Points_Spent = 0 where Person_ID = " + std::to_string(aPerson));
    const std::vector<std::pair<std::string, int>> earned = {
        {"2026-09-16", 100}, {"2026-09-23", 60}, {"2026-09-30", 40}};
    for (const auto& [date, points] : earned)
      Exec("update Person_Session set Points = " + std::to_string(points) + " where Person_ID = " +
           std::to_string(aPerson) + " and Session_Date = '" + date + "'");
    SetSpent(aPerson, aSpent);
  }

  std::unique_ptr<ksdb::TKSDBTable> FRows;
};

TEST_F(ClubStoreSalesTest, TheFilterShowsTheRowsOfTheDateTypeStatusAndClub) {
  Member(9102, "Ben", "T&T");
  Sessions(9102, "T&T");
  Member(9103, "Cal", "T&T");
  Sessions(9103, "T&T");
  Member(9104, "Dee", "T&T");
  Sessions(9104, "T&T");
  // Each of the three differs from Ann in one condition or two: Ben by status, Cal by status and
  // type, Dee by club. The updates touch all their dates, so only the date condition separates the
  // nights.
  Exec("update Person_Session set Person_Status = 'Visitor' where Person_ID = 9102");
  Exec("update Person_Session set Person_Status = 'Inactive', Member_Type = 'Leader' where Person_ID = 9103");
  Exec("update Person_Session set Club_Name = 'O''Brien Club' where Person_ID = 9104");
  struct Case {
    const char* club;
    const char* show;
    const char* status;
    const char* where;
  };
  // The last column says in hand-written SQL what the filter should select; the date is added in
  // the loop. "(All Clubs)" means no club condition. The O'Brien row has no status in its SQL,
  // which holds while that club's clubbers of the night are all active.
  const Case cases[] = {
      {"(All Clubs)", "Clubbers", "Active & Visiting", "Member_Type = 'Clubber' and Person_Status in ('Active', 'Visitor')"},
      {"(All Clubs)", "Clubbers", "Active", "Member_Type = 'Clubber' and Person_Status = 'Active'"},
      {"(All Clubs)", "Clubbers", "Visiting", "Member_Type = 'Clubber' and Person_Status = 'Visitor'"},
      {"(All Clubs)", "Clubbers", "Active & Inactive", "Member_Type = 'Clubber' and Person_Status in ('Active', 'Inactive')"},
      {"(All Clubs)", "Leaders", "Inactive", "Member_Type = 'Leader' and Person_Status = 'Inactive'"},
      {"(All Clubs)", "Leaders", "Active", "Member_Type = 'Leader' and Person_Status = 'Active'"},
      {"T&T", "Clubbers", "Active & Visiting",
       "Member_Type = 'Clubber' and Person_Status in ('Active', 'Visitor') and Club_Name = 'T&T'"},
      {"O'Brien Club", "Clubbers", "Active", "Member_Type = 'Clubber' and Club_Name = 'O''Brien Club'"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.club) + " / " + c.show + " / " + c.status);
    const int expected =
        std::stoi(Value(std::string("select count(*) from Person_Session where Session_Date = '2026-11-11' and ") + c.where));
    EXPECT_EQ(Shown(c.club, c.show, c.status), expected);
  }
  // Equal counts could both be zero, so fixed numbers follow for the rows changed above.
  EXPECT_EQ(Shown("(All Clubs)", "Leaders", "Inactive"), 1);
  // Shown has just run to Eof. With one row in the filter the table still stands on it, so the
  // field can be read without a Locate.
  EXPECT_EQ(FRows->FieldByName("Person_ID")->AsInteger(), 9103);
  EXPECT_EQ(Shown("O'Brien Club", "Clubbers", "Active"), 1);
  EXPECT_EQ(Shown("(All Clubs)", "Clubbers", "Active", ks::EncodeDate(2026, 11, 12)), 0);
}

TEST_F(ClubStoreSalesTest, NetPointsOfTheYearFollowTheMembersRule) {
  Member(9102, "Ben", "T&T");
  Sessions(9102, "T&T");
  GivePoints(9101, 160);
  GivePoints(9102, 0);
  // A negative amount checks that the bulk load and the single-person routine treat it alike; the
  // loop below compares the two and assumes no figure for Ben.
  Exec("update Person_Session set Points_Spent = -5 where Person_ID = 9102 and Session_Date = '2026-11-11'");
  const std::map<int32_t, int32_t> net = ks::LoadNetPointsOfYear("2026-2027");
  // 200 earned less 160 spent.
  EXPECT_EQ(net.at(9101), 40);
  for (int32_t p : {9101, 9102}) EXPECT_EQ(net.at(p), Main().GetPersonNetPoints(p, "2026-2027")) << p;
  EXPECT_TRUE(ks::LoadNetPointsOfYear("2025-2026").empty());
}

TEST_F(ClubStoreSalesTest, SalesAddTheirCostAndAVoidGivesThePointsBack) {
  // Starting from 7 as well as 0 tells a void that restores the earlier value from one that merely
  // writes zero.
  for (int before : {0, 7}) {
    SCOPED_TRACE(before);
    GivePoints(9101, before);
    ks::TClubStoreSales sales(*FRows);
    Select(sales, 9101);
    sales.Sale(15);
    sales.Sale(10);
    // For a start of 7 this is 7 + 15 + 10 = 32, which leaves 200 - 32 = 168 net points below.
    EXPECT_EQ(Spent(9101), before + 25);
    EXPECT_EQ(sales.Items(), (std::vector<std::string>{"Item 1:  15", "Item 2:  10"}));
    EXPECT_EQ(Value("select Modified_By from Person_Session where Person_ID = 9101 and Session_Date = '2026-11-11'"),
              std::to_string(ks::CurrentUserID()));
    EXPECT_FALSE(Value("select Modified from Person_Session where Person_ID = 9101 and Session_Date = '2026-11-11'")
                     .empty());
    EXPECT_EQ(Main().GetPersonNetPoints(9101, "2026-2027"), 200 - before - 25);
    // One void takes back both sales: it returns to the value before the first of them, not to the
    // one before the last.
    sales.Void();
    EXPECT_EQ(Spent(9101), before);
    EXPECT_TRUE(sales.Items().empty());
    // A second void gives the same value again.
    sales.Void();
    EXPECT_EQ(Spent(9101), before);
  }
}

TEST_F(ClubStoreSalesTest, AVoidWithoutASaleResetsTheDateAndAnotherMemberStartsANewList) {
  Member(9102, "Ben", "T&T");
  Sessions(9102, "T&T");
  GivePoints(9101, 0);
  ks::TClubStoreSales sales(*FRows);
  Select(sales, 9101);
  sales.Sale(30);
  Select(sales, 9102);
  EXPECT_TRUE(sales.Items().empty());
  Select(sales, 9101);
  EXPECT_TRUE(sales.Items().empty());
  // Ann's row still holds the 30, but moving to Ben and back has dropped the list and the void
  // point. A void with no sale since then sets the date's spent points to 0.
  sales.Void();
  EXPECT_EQ(Spent(9101), 0);
  // The same member again keeps his list; the move still discards the void point.
  sales.Sale(4);
  ASSERT_TRUE(FRows->Locate("Person_ID", Variant(9101), {}));
  sales.RowChanged(9101);
  EXPECT_EQ(sales.Items(), std::vector<std::string>{"Item 1:  4"});
  // The row goes from 4 to 9, and the void returns to 4, because the void point is taken at the
  // first sale after the move.
  sales.Sale(5);
  sales.Void();
  EXPECT_EQ(Spent(9101), 4);
}

TEST_F(ClubStoreSalesTest, ASaleAddsToWhatAnotherCopyPostedSinceTheRowWasShown) {
  GivePoints(9101, 3);
  ks::TClubStoreSales sales(*FRows);
  Select(sales, 9101);
  {
    TOtherCopy other(DataFolder(), "Person_Session");
    // This table has no store filter, so the date is needed beside the person to reach the right
    // row.
    ASSERT_TRUE(other.Table.Locate("Person_ID;Session_Date", ks::VarArrayOf({9101, Variant::FromDateTime(kStoreNight)}),
                                   {}));
    other.Table.Edit();
    other.Table.FieldByName("Points_Spent")->SetAsInteger(8);
    other.Table.Post();
  }
  // The row showed 3 when it was selected, but 8 is stored by now. The sale must add to the stored
  // value, 8 + 10 = 18; adding to the shown one would give 13 and lose the other copy's 5 points.
  // The void point is likewise 8, not 3.
  sales.Sale(10);
  EXPECT_EQ(Spent(9101), 18);
  EXPECT_EQ(FRows->FieldByName("Points_Spent")->AsInteger(), 18);
  sales.Void();
  EXPECT_EQ(Spent(9101), 8);
}

TEST_F(ClubStoreSalesTest, AFailedSaleOrVoidLeavesNothingHalfDone) {
  GivePoints(9101, 6);
  ks::TClubStoreSales sales(*FRows);
  Select(sales, 9101);
  sales.Sale(2);
  const std::string stamp =
      Rows("select Points_Spent, Modified from Person_Session where Person_ID = 9101 and Session_Date = '2026-11-11'");
  // Selecting Ann again discards the void point of the first sale but keeps her list.
  // VoidPointTaken can therefore show below whether the failed sale set one.
  Select(sales, 9101);
  {
    TOtherCopy other(DataFolder(), "Person_Session");
    ASSERT_TRUE(other.Table.Locate("Person_ID;Session_Date", ks::VarArrayOf({9101, Variant::FromDateTime(kStoreNight)}),
                                   {}));
    // The open edit holds the record, so that neither the sale nor the void can write to it until
    // the Cancel.
    other.Table.Edit();
    EXPECT_ANY_THROW(sales.Sale(10));
    EXPECT_FALSE(ks::IsEditMode(FRows->State()));
    EXPECT_EQ(FRows->FieldByName("Points_Spent")->AsInteger(), 8);
    EXPECT_EQ(sales.Items(), std::vector<std::string>{"Item 1:  2"});
    EXPECT_FALSE(sales.VoidPointTaken());
    // Without a void point this would have written 0; the stored 8 has to survive.
    EXPECT_ANY_THROW(sales.Void());
    EXPECT_FALSE(ks::IsEditMode(FRows->State()));
    EXPECT_EQ(FRows->FieldByName("Points_Spent")->AsInteger(), 8);
    other.Table.Cancel();
  }
  // Modified is compared too, so a failed attempt may not even leave a new time stamp.
  EXPECT_EQ(Rows("select Points_Spent, Modified from Person_Session where Person_ID = 9101 and Session_Date = '2026-11-11'"),
            stamp);
  // Once the other copy let go, a sale and a void work from the stored value.
  sales.Sale(5);
  EXPECT_EQ(Spent(9101), 13);
  sales.Void();
  EXPECT_EQ(Spent(9101), 8);
}

TEST_F(ClubStoreSalesTest, ASaleOnARowAnotherCopyDeletedChangesNothing) {
  Member(9102, "Ben", "T&T");
  Sessions(9102, "T&T");
  GivePoints(9101, 3);
  // Ben's 4 points reveal a sale that lands on a neighbouring row once Ann's is gone.
  GivePoints(9102, 4);
  ks::TClubStoreSales sales(*FRows);
  Select(sales, 9101);
  // The row is deleted by SQL behind FRows, after the sales object was told of it.
  Exec("delete from Person_Session where Person_ID = 9101 and Session_Date = '2026-11-11'");
  try {
    sales.Sale(10);
    // ADD_FAILURE records the failure without throwing, so the catch below sees only what the sale
    // raises.
    ADD_FAILURE() << "the sale was made";
  } catch (const std::exception& e) {
    EXPECT_EQ(std::string(e.what()), ks::ClubStoreRowGoneText);
  }
  EXPECT_TRUE(sales.Items().empty());
  EXPECT_FALSE(sales.VoidPointTaken());
  EXPECT_EQ(Spent(9102), 4);
  // The sale must not bring the deleted row back either.
  EXPECT_EQ(Count("Person_Session where Person_ID = 9101 and Session_Date = '2026-11-11'"), 0);
}

}  // namespace
}  // namespace kstest::foundation
