// The cursor over a real table: opening and closing, navigation in index
// and physical order, bookmarks, appends, modifications and deletions with
// their checks and errors.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "engine/storage/ksdblb/bitmap.h"
#include "engine/storage/ksdblb/os.h"
#include "engine/storage/ksdben/recordset.h"
#include "tests/support/ksdb_tables.h"
#include "tests/support/temp_dir.h"

namespace kstest {
namespace {

using namespace ksdb;
using namespace kstest::tables;

class CursorTest : public ::testing::Test {
 protected:
  void SetUp() override {
    session = std::make_unique<TSession>(dir.path());
    CreateClubTable(session->Db(), "Club");
    cursor = session->Open("Club");
  }
  void TearDown() override {
    cursor->Destroy();
    session.reset();
  }

  void Append(const TClubber& c) {
    std::vector<uint8_t> r = ClubRecord(*cursor, c);
    cursor->AppendRecord(r.data());
  }
  // The codes of the records in the active order, forward.
  std::vector<int32_t> Forward() {
    std::vector<int32_t> codes;
    std::vector<uint8_t> r(cursor->RecordSize());
    cursor->SetToBegin();
    while (cursor->GetNextRecord(r.data()) == 0) codes.push_back(ReadClubber(*cursor, r.data()).Code);
    return codes;
  }
  std::vector<int32_t> Backward() {
    std::vector<int32_t> codes;
    std::vector<uint8_t> r(cursor->RecordSize());
    cursor->SetToEnd();
    while (cursor->GetPriorRecord(r.data()) == 0) codes.push_back(ReadClubber(*cursor, r.data()).Code);
    return codes;
  }

  // Moves the cursor onto the record of code Code, stepping forward from the
  // start in the active order; R receives it.
  void StandOn(int32_t Code, std::vector<uint8_t>& R) {
    cursor->SetToBegin();
    while (cursor->GetNextRecord(R.data()) == 0 && ReadClubber(*cursor, R.data()).Code != Code) {
    }
    ASSERT_EQ(ReadClubber(*cursor, R.data()).Code, Code);
  }
  // Another session deletes the record of code Code; After, when given, then
  // runs on that session's cursor before it closes.
  void DeleteElsewhere(int32_t Code, const std::function<void(TKSDBCursor&)>& After = {}) {
    TSession other(dir.path());
    TKSDBCursor* o = other.Open("Club");
    o->SetIndexName("ByCode");
    std::vector<uint8_t> key = ClubRecord(*o, {"", Code, 0}), found(o->RecordSize());
    const bool there = o->Find(false, key.data(), 1, false, 0, found.data());
    EXPECT_TRUE(there) << Code;
    if (there) {
      o->DeleteRecord(found.data());
      if (After) After(*o);
    }
    o->Destroy();
  }

  TempDir dir;
  std::unique_ptr<TSession> session;
  TKSDBCursor* cursor = nullptr;
};

TEST_F(CursorTest, EmptyTableTakesTheEmptyPosition) {
  std::vector<uint8_t> r(cursor->RecordSize(), 0xAB);
  EXPECT_TRUE(cursor->IsBOF());
  EXPECT_TRUE(cursor->IsEOF());
  EXPECT_EQ(cursor->GetNextRecord(r.data()), KSDB_EOF);
  EXPECT_TRUE(std::all_of(r.begin(), r.end(), [](uint8_t b) { return b == 0; }));
  EXPECT_EQ(cursor->GetCurrentRecord(r.data()), KSDB_NOCURRREC);
  EXPECT_EQ(cursor->RecordCount(), 0);
  // A shared cursor cannot lock record 0.
  EXPECT_EQ(EngineErrorOf([&] { cursor->DeleteRecord(r.data()); }), KSDB_RECLOCKFAILED);
}

TEST_F(CursorTest, NavigatesEveryOrder) {
  Append({"Ruth", 30, 5});
  Append({"abel", 10, 9});
  Append({"Caleb", 20, 1});
  EXPECT_EQ(cursor->RecordCount(), 3);
  EXPECT_EQ(Forward(), (std::vector<int32_t>{30, 10, 20}));  // record ID order
  EXPECT_EQ(Backward(), (std::vector<int32_t>{20, 10, 30}));
  cursor->SetIndexName("ByCode");
  EXPECT_EQ(Forward(), (std::vector<int32_t>{10, 20, 30}));
  cursor->SetIndexName("ByPoints");
  EXPECT_EQ(Forward(), (std::vector<int32_t>{10, 30, 20}));
  cursor->SetIndexName("byname");
  EXPECT_EQ(Forward(), (std::vector<int32_t>{10, 20, 30}));
  cursor->SetIndexPos(KSDB_PHYSICAL_ORDER);
  EXPECT_EQ(cursor->RecordCount(), 3);
  EXPECT_EQ(Forward(), (std::vector<int32_t>{30, 10, 20}));
  EXPECT_EQ(Backward(), (std::vector<int32_t>{20, 10, 30}));
  EXPECT_EQ(EngineErrorOf([&] { cursor->SetIndexName("Nothing"); }), KSDB_INVALIDINDEXNAME);
}

// A cursor that holds its table alone stands before the first record of
// every order as a shared one does: the first record loaded, BOF alone set,
// the next read the first record and the prior read none; also when the
// first record of the order went away through it.
TEST_F(CursorTest, SetToBeginOfAnExclusiveCursorStandsBeforeTheFirstRecord) {
  Append({"Ruth", 30, 5});
  Append({"abel", 10, 9});
  Append({"Caleb", 20, 1});
  cursor->Destroy();
  cursor = session->Open("Club", true);
  std::vector<uint8_t> r(cursor->RecordSize());
  const struct {
    int32_t Order;
    std::vector<int32_t> Firsts;  // the first code, then after each deletion of it
  } orders[] = {{KSDB_PHYSICAL_ORDER, {30, 10, 20}}, {0, {30, 10, 20}}, {1, {10, 20, 30}}};
  for (const auto& o : orders) {
    SCOPED_TRACE(o.Order);
    cursor->SetIndexPos(o.Order);
    for (size_t i = 0; i < o.Firsts.size(); ++i) {
      cursor->SetToBegin();
      EXPECT_TRUE(cursor->IsBOF());
      EXPECT_FALSE(cursor->IsEOF());
      EXPECT_EQ(ReadClubber(*cursor, cursor->CurrentRecord()).Code, o.Firsts[i]);
      EXPECT_EQ(cursor->GetPriorRecord(r.data()), KSDB_BOF);
      cursor->SetToBegin();
      ASSERT_EQ(cursor->GetNextRecord(r.data()), 0);
      EXPECT_EQ(ReadClubber(*cursor, r.data()).Code, o.Firsts[i]);
      if (i + 1 < o.Firsts.size()) cursor->DeleteRecord(r.data());
    }
    cursor->SetToBegin();
    ASSERT_EQ(cursor->GetNextRecord(r.data()), 0);
    cursor->DeleteRecord(r.data());
    cursor->SetToBegin();
    EXPECT_TRUE(cursor->IsBOF() && cursor->IsEOF());
    EXPECT_EQ(cursor->GetNextRecord(r.data()), KSDB_EOF);
    Append({"Ruth", 30, 5});
    Append({"abel", 10, 9});
    Append({"Caleb", 20, 1});
  }
}

TEST_F(CursorTest, MoveByStopsAtTheEnds) {
  for (int32_t i = 1; i <= 3; ++i) Append({"N" + std::to_string(i), i, i});
  for (int32_t order : {0, KSDB_PHYSICAL_ORDER}) {
    cursor->SetIndexPos(order);
    cursor->SetToBegin();
    cursor->MoveBy(5);
    cursor->RefreshCurrentRecord(0);
    EXPECT_TRUE(cursor->IsEOF()) << order;
    EXPECT_EQ(ReadClubber(*cursor, cursor->CurrentRecord()).Code, 3) << order;
    cursor->MoveBy(-7);
    cursor->RefreshCurrentRecord(0);
    EXPECT_TRUE(cursor->IsBOF()) << order;
    EXPECT_EQ(ReadClubber(*cursor, cursor->CurrentRecord()).Code, 1) << order;
  }
}

TEST_F(CursorTest, BookmarksComeBackToTheirRecord) {
  for (int32_t i = 1; i <= 20; ++i) Append({"N" + std::to_string(i), i, i % 4});
  for (int32_t order : {0, 2, 3, KSDB_PHYSICAL_ORDER}) {
    cursor->SetIndexPos(order);
    std::vector<uint8_t> r(cursor->RecordSize()), mark(KSDB_MAX_KEY_SIZE), other(KSDB_MAX_KEY_SIZE);
    cursor->SetToBegin();
    for (int i = 0; i < 7; ++i) ASSERT_EQ(cursor->GetNextRecord(r.data()), 0);
    const int32_t code = ReadClubber(*cursor, r.data()).Code;
    cursor->GetBookmark(mark.data());
    cursor->SetToEnd();
    cursor->GetPriorRecord(r.data());
    cursor->GetBookmark(other.data());
    EXPECT_LT(cursor->CompareBookmarks(mark.data(), other.data()), 0) << order;
    EXPECT_TRUE(cursor->SetToBookmark(mark.data()));
    ASSERT_EQ(cursor->GetCurrentRecord(r.data()), 0);
    EXPECT_EQ(ReadClubber(*cursor, r.data()).Code, code) << order;
  }
  cursor->SetIndexPos(KSDB_PHYSICAL_ORDER);
  std::vector<uint8_t> mark(4, 0);
  KSDBPutInt32(mark.data(), 1000);  // beyond the last record: the last one
  cursor->SetToBookmark(mark.data(), true);
  EXPECT_EQ(cursor->PhysicalRecordNumber(), 20);
}

TEST_F(CursorTest, NearBookmarksAndEmptyRanges) {
  for (int32_t i = 1; i <= 5; ++i) Append({"N" + std::to_string(i), i * 10, i});
  cursor->SetIndexName("ByCode");
  std::vector<uint8_t> r(cursor->RecordSize()), mark(KSDB_MAX_KEY_SIZE);
  cursor->SetToBegin();
  cursor->GetNextRecord(r.data());
  cursor->GetNextRecord(r.data());  // code 20
  cursor->GetBookmark(mark.data());
  cursor->DeleteRecord(r.data());
  EXPECT_FALSE(cursor->SetToBookmark(mark.data()));
  EXPECT_TRUE(cursor->SetToBookmark(mark.data(), true));
  ASSERT_EQ(cursor->GetCurrentRecord(r.data()), 0);
  EXPECT_EQ(ReadClubber(*cursor, r.data()).Code, 30);
  // A range between two codes holds nothing.
  std::vector<uint8_t> low = ClubRecord(*cursor, {"", 31, 0}), high = ClubRecord(*cursor, {"", 39, 0});
  cursor->SetRange(false, low.data(), 1, high.data(), 1);
  EXPECT_EQ(cursor->RecordCount(), 0);
  cursor->SetToBegin();
  EXPECT_TRUE(cursor->IsBOF() && cursor->IsEOF());
  EXPECT_EQ(cursor->GetNextRecord(r.data()), KSDB_EOF);
  // Physical order: a bookmark of 0 leaves the position alone.
  cursor->SetIndexPos(KSDB_PHYSICAL_ORDER);
  cursor->SetToBegin();
  cursor->GetNextRecord(r.data());
  const int32_t at = cursor->PhysicalRecordNumber();
  std::vector<uint8_t> zero(4, 0);
  cursor->SetToBookmark(zero.data(), true);
  EXPECT_EQ(cursor->PhysicalRecordNumber(), at);
}

// A cursor builds an index's tree only when it first uses the index.  Each
// index, first used after another session added records, and used again
// after the cursor switched away from it, finds and ranges over all of them.
TEST_F(CursorTest, IndexesFirstUsedLateFindAndRangeOverEveryRecord) {
  for (int32_t code = 1; code <= 30; ++code) Append({"Clubber" + std::to_string(code), code, code % 7});
  cursor->Destroy();
  cursor = session->Open("Club");
  {
    TSession other(dir.path());
    TKSDBCursor* o = other.Open("Club");
    for (int32_t code = 31; code <= 40; ++code) {
      std::vector<uint8_t> r = ClubRecord(*o, {"Clubber" + std::to_string(code), code, code % 7});
      o->AppendRecord(r.data());
    }
    o->Destroy();
  }
  struct TCase {
    std::string Index;
    TClubber Key, Low, High;
    int32_t Found;
    std::vector<int32_t> InRange;
  };
  const TCase cases[] = {
      {"ByName", {"CLUBBER37", 0, 0}, {"clubber2", 0, 0}, {"CLUBBER3", 0, 0}, 37,
       {2, 20, 21, 22, 23, 24, 25, 26, 27, 28, 29, 3}},
      {"ByCode", {"", 35, 0}, {"", 8, 0}, {"", 12, 0}, 35, {8, 9, 10, 11, 12}},
      {"ByPoints", {"", 0, 6}, {"", 0, 6}, {"", 0, 5}, 6, {6, 13, 20, 27, 34, 5, 12, 19, 26, 33, 40}},
      {"ByName", {"clubber4", 0, 0}, {"Clubber39", 0, 0}, {"clubber4", 0, 0}, 4, {39, 4}},
  };
  std::vector<uint8_t> r(cursor->RecordSize());
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Index + " " + c.Key.Name + std::to_string(c.Key.Code));
    cursor->SetIndexName(c.Index);
    std::vector<uint8_t> key = ClubRecord(*cursor, c.Key);
    ASSERT_TRUE(cursor->Find(false, key.data(), 1, false, 0, r.data()));
    EXPECT_EQ(ReadClubber(*cursor, r.data()).Code, c.Found);
    std::vector<uint8_t> low = ClubRecord(*cursor, c.Low), high = ClubRecord(*cursor, c.High);
    cursor->SetRange(false, low.data(), 1, high.data(), 1);
    EXPECT_EQ(cursor->RecordCount(), static_cast<int32_t>(c.InRange.size()));
    EXPECT_EQ(Forward(), c.InRange);
    cursor->ResetRange();
    EXPECT_EQ(cursor->RecordCount(), 40);
  }
}

TEST_F(CursorTest, ARecordDeletedInAnotherSessionIsPassedOver) {
  for (int32_t i = 1; i <= 4; ++i) Append({"N" + std::to_string(i), i, i});
  session->Session().SetStrictChangeDetection(true);
  cursor->SetIndexName("ByCode");
  std::vector<uint8_t> r(cursor->RecordSize());
  cursor->SetToBegin();
  cursor->GetNextRecord(r.data());
  cursor->GetNextRecord(r.data());  // code 2
  DeleteElsewhere(2);
  ASSERT_EQ(cursor->GetCurrentRecord(r.data()), 0);
  EXPECT_EQ(ReadClubber(*cursor, r.data()).Code, 3);
  EXPECT_EQ(cursor->RecordCount(), 3);
}

// The last record ID and AUTOINC value set through a shared cursor reach
// the table at once: another session reads them, and this cursor's own
// next change detection does not take them back.
TEST_F(CursorTest, CountersSetThroughASharedCursorReachTheTable) {
  Append({"Ann", 1, 1});
  cursor->SetLastRecordID(900);
  cursor->SetLastAutoIncID(500);
  {
    TSession other(dir.path());
    TKSDBCursor* o = other.Open("Club");
    EXPECT_EQ(o->LastRecordID(), 900);
    EXPECT_EQ(o->LastAutoIncID(), 500);
    std::vector<uint8_t> r = ClubRecord(*o, {"Ben", 2, 2});
    o->AppendRecord(r.data());
    EXPECT_EQ(TKSDBCursor::GetRecordID(o->CurrentRecord()), 901);
    o->Destroy();
  }
  std::vector<uint8_t> r = ClubRecord(*cursor, {"Cy", 3, 3});
  cursor->AppendRecord(r.data());
  EXPECT_EQ(TKSDBCursor::GetRecordID(cursor->CurrentRecord()), 902);
  EXPECT_EQ(cursor->LastAutoIncID(), 500);
}

// Another session empties the table and fills it again: the index pages come
// back from the free chain for other indexes.  This cursor still holds its old
// position and finds the change only while it steps; the page number of that
// position must not bring a page into the cache read as one of its own index
// when another index now owns it, or the next change of that index spoils it.
TEST_F(CursorTest, AStalePositionLeavesThePagesOfOtherIndexesSound) {
  constexpr int32_t kCount = 40;
  std::vector<uint8_t> r(cursor->RecordSize());
  // The cursor reads its table while it is still empty; a first read after
  // the fill would bring the records of its first keys into the cache.
  ASSERT_EQ(cursor->GetNextRecord(r.data()), KSDB_EOF);
  {
    TSession other(dir.path());
    TKSDBCursor* o = other.Open("Club");
    for (int32_t code = kCount; code >= 1; --code) {
      std::vector<uint8_t> record = ClubRecord(*o, {"N" + std::to_string(code), code, code * 10});
      o->AppendRecord(record.data());
    }
    o->Destroy();
  }
  // This session has the ByCode page cached, but not the record of its first
  // key (code 1 is the last record).
  cursor->Refresh();
  ASSERT_TRUE(FindCode(*cursor, kCount / 2, r));
  {
    TSession other(dir.path());
    TKSDBCursor* o = other.Open("Club");
    for (int32_t code = 1; code <= kCount; ++code) {
      ASSERT_TRUE(FindCode(*o, code, r));
      o->DeleteRecord(r.data());
    }
    std::vector<uint8_t> fresh = ClubRecord(*o, {"N50", 50, 500});
    o->AppendRecord(fresh.data());
    o->Destroy();
  }
  cursor->SetToBegin();
  ASSERT_EQ(cursor->GetNextRecord(r.data()), 0);
  EXPECT_EQ(ReadClubber(*cursor, r.data()).Code, 50);
  Append({"N60", 60, 600});
  Append({"N70", 70, 700});
  TSession check(dir.path());
  TKSDBCursor* c = check.Open("Club");
  EXPECT_TRUE(c->VerifyAllIndexes());
  EXPECT_EQ(ReadContents(*c), (TContents{{50, 500}, {60, 600}, {70, 700}}));
  c->Destroy();
}

// A shared table's post that fails half-way (here: a read of a page fails
// while its keys go in) leaves nothing behind that the next post would write:
// the table holds exactly the posts that were reported done.
TEST(CursorFailedPost, LeavesNoHalfChangeForTheNextPost) {
  // Run 0 counts the reads of the posts; run n fails the nth of them.
  int64_t reads = 0;
  for (int64_t n = 0; n == 0 || n <= reads; ++n) {
    TempDir dir;
    {
      TSession maker(dir.path());
      CreateClubTable(maker.Db(), "Club");
      TKSDBCursor* m = maker.Open("Club");
      for (int32_t code = 1; code <= 3; ++code) {
        std::vector<uint8_t> record = ClubRecord(*m, {"N" + std::to_string(code), code, code * 10});
        m->AppendRecord(record.data());
      }
      m->Destroy();
    }
    TContents expected{{1, 10}, {2, 20}, {3, 30}};
    {
      TSession s(dir.path());
      TKSDBCursor* c = s.Open("Club");
      std::vector<uint8_t> r(c->RecordSize());
      KSDBDisarmFileFaults();
      KSDBArmFileFault(fkRead, n);
      bool done = false;
      for (const TClubber& change : {TClubber{"N4", 4, 40}, TClubber{"N2", 2, 25}, TClubber{"N1", 1, 0}}) {
        done = EngineErrorOf([&] {
                 if (change.Code == 4) {
                   r = ClubRecord(*c, change);
                   c->AppendRecord(r.data());
                 } else if (!FindCode(*c, change.Code, r)) {
                   throw std::runtime_error("gone");
                 } else if (change.Points == 0) {
                   c->DeleteRecord(r.data());
                 } else {
                   ASSERT_EQ(c->GetCurrentRecord(r.data(), true), 0);
                   c->PutField(3, r.data(), &change.Points);
                   c->ModifyRecord(r.data());
                 }
               }) == 0;
        if (!done) break;
        if (change.Points == 0) expected.erase(change.Code);
        else expected[change.Code] = change.Points;
      }
      if (n == 0) {
        ASSERT_TRUE(done);
        reads = KSDBFileFaultCalls(fkRead);
      }
      KSDBDisarmFileFaults();
      if (!done) c->CancelRecord();
      std::vector<uint8_t> later = ClubRecord(*c, {"N9", 9, 90});
      EXPECT_EQ(EngineErrorOf([&] { c->AppendRecord(later.data()); }), 0) << "read " << n;
      expected[9] = 90;
      c->Destroy();
    }
    TSession check(dir.path());
    TKSDBCursor* c = check.Open("Club");
    EXPECT_TRUE(c->VerifyAllIndexes()) << "read " << n;
    EXPECT_EQ(ReadContents(*c), expected) << "read " << n;
    c->Destroy();
  }
}

TEST_F(CursorTest, ModifyAndDeleteMoveTheKeys) {
  for (int32_t i = 1; i <= 5; ++i) Append({"N" + std::to_string(i), i, i});
  cursor->SetIndexName("ByCode");
  std::vector<uint8_t> r(cursor->RecordSize());
  cursor->SetToBegin();
  cursor->GetNextRecord(r.data());
  ASSERT_EQ(cursor->GetCurrentRecord(r.data(), true), 0);
  const int32_t code = 99;
  cursor->PutField(2, r.data(), &code);
  cursor->ModifyRecord(r.data());
  EXPECT_EQ(Forward(), (std::vector<int32_t>{2, 3, 4, 5, 99}));
  // Delete code 3.
  cursor->SetToBegin();
  cursor->GetNextRecord(r.data());
  cursor->GetNextRecord(r.data());
  cursor->DeleteRecord(r.data());
  EXPECT_EQ(Forward(), (std::vector<int32_t>{2, 4, 5, 99}));
  EXPECT_EQ(cursor->RecordCount(), 4);
  EXPECT_TRUE(cursor->VerifyAllIndexes());
  cursor->SetIndexPos(KSDB_PHYSICAL_ORDER);
  EXPECT_EQ(Forward(), (std::vector<int32_t>{99, 2, 4, 5}));
}

TEST_F(CursorTest, AnEditLockLeavesNoTableLockBehind) {
  Append({"A", 1, 1});
  std::vector<uint8_t> r(cursor->RecordSize());
  cursor->SetToBegin();
  ASSERT_EQ(cursor->GetNextRecord(r.data()), 0);
  ASSERT_EQ(cursor->GetCurrentRecord(r.data(), true), 0);
  EXPECT_TRUE(cursor->RecordIsLocked());
  // The read lock that detected changes is gone, so the post can write.
  EXPECT_EQ(cursor->TableManager()->TableLockManager()->LockStates(), 0);
  cursor->ModifyRecord(r.data());
  EXPECT_FALSE(cursor->RecordIsLocked());
}

// A read operation keeps the table read lock from its start to its end:
// the reads, refreshes and nested read operations in between neither give
// it back nor take it again.  Another session's change before it started
// is seen.
TEST_F(CursorTest, AReadOperationHoldsTheReadLockToItsEnd) {
  for (int32_t i = 1; i <= 3; ++i) Append({"N" + std::to_string(i), i, i});
  TKSDBTableLockManager& locks = *cursor->TableManager()->TableLockManager();
  std::vector<uint8_t> r(cursor->RecordSize());
  for (const bool strict : {false, true}) {
    session->Session().SetStrictChangeDetection(strict);
    {
      TSession other(dir.path());
      TKSDBCursor* o = other.Open("Club");
      std::vector<uint8_t> added = ClubRecord(*o, {"M" + std::to_string(strict), 10 + strict, 1});
      o->AppendRecord(added.data());
      o->Destroy();
    }
    cursor->BeginReadOperation();
    EXPECT_TRUE(locks.Has(lsReadLocked)) << strict;
    EXPECT_EQ(cursor->RecordCount(), strict ? 5 : 4) << strict;
    cursor->BeginReadOperation();
    int32_t rows = 0;
    cursor->SetToBegin();
    while (cursor->GetNextRecord(r.data()) == 0) ++rows;
    EXPECT_EQ(rows, strict ? 5 : 4) << strict;
    cursor->Refresh();
    cursor->EndReadOperation();
    EXPECT_TRUE(locks.Has(lsReadLocked)) << strict;
    cursor->EndReadOperation();
    EXPECT_EQ(locks.LockStates(), 0) << strict;
    cursor->EndReadOperation();  // one too many does nothing
    EXPECT_EQ(locks.LockStates(), 0) << strict;
  }
}

// The change check that starts a read operation may move the cursor off a
// record another session deleted: a read that goes on from there steps as
// it would without the read operation (under strict change detection, where
// each read checks), and a walk from the start returns each record once.
TEST_F(CursorTest, AReadOperationAfterAnotherSessionsDeleteReadsEachRecordOnce) {
  for (int32_t i = 1; i <= 8; ++i) Append({"N" + std::to_string(i), i, i});
  cursor->SetIndexName("ByCode");
  std::vector<uint8_t> r(cursor->RecordSize());
  auto code = [&] { return ReadClubber(*cursor, r.data()).Code; };
  session->Session().SetStrictChangeDetection(true);
  StandOn(2, r);
  DeleteElsewhere(2);
  ASSERT_EQ(cursor->GetNextRecord(r.data()), 0);
  const int32_t without = code();
  StandOn(4, r);
  DeleteElsewhere(4);
  cursor->BeginReadOperation();
  ASSERT_EQ(cursor->GetNextRecord(r.data()), 0);
  EXPECT_EQ(code() - 4, without - 2);
  cursor->EndReadOperation();
  for (const bool strict : {true, false}) {
    session->Session().SetStrictChangeDetection(strict);
    StandOn(strict ? 6 : 7, r);
    DeleteElsewhere(strict ? 6 : 7);
    cursor->BeginReadOperation();
    const std::vector<int32_t> codes = Forward();
    cursor->EndReadOperation();
    EXPECT_EQ(codes, strict ? (std::vector<int32_t>{1, 3, 5, 7, 8}) : (std::vector<int32_t>{1, 3, 5, 8})) << strict;
  }
}

// Another session takes away the record a scan stands on (and, in physical
// order, may give its slot to a new record): the next read goes on with the
// record after it, forward and backward, in physical and in index order.
// Strict change detection finds the change at the next read; the default
// finds it at a cache miss, which the same repositioning then follows.
TEST_F(CursorTest, AScanGoesOnAfterAnotherSessionTookItsCurrentRecord) {
  for (int32_t i = 1; i <= 40; ++i) Append({"N" + std::to_string(i), i, i});
  session->Session().SetStrictChangeDetection(true);
  std::vector<uint8_t> r(cursor->RecordSize());
  auto code = [&] { return ReadClubber(*cursor, r.data()).Code; };
  auto useOrder = [&](TKSDBCursor& C, bool Physical) {
    if (Physical) C.SetIndexPos(KSDB_PHYSICAL_ORDER);
    else C.SetIndexName("ByCode");
  };
  struct TCase {
    bool Physical, Forward, Reuse;
  };
  const TCase cases[] = {{true, true, false}, {true, false, false}, {true, true, true},
                         {true, false, true}, {false, true, false}, {false, false, false}};
  int32_t victim = 0;
  for (const TCase& k : cases) {
    victim += 3;
    SCOPED_TRACE(testing::Message() << "physical " << k.Physical << " forward " << k.Forward << " reuse " << k.Reuse);
    useOrder(*cursor, k.Physical);
    const std::vector<int32_t> before = Forward();
    const auto place = std::find(before.begin(), before.end(), victim) - before.begin();
    StandOn(victim, r);
    std::vector<int32_t> now;  // the order after the other session's change
    DeleteElsewhere(victim, [&](TKSDBCursor& o) {
      if (k.Reuse) {
        std::vector<uint8_t> added = ClubRecord(o, {"New", 1000 + victim, 0});
        o.AppendRecord(added.data());
      }
      useOrder(o, k.Physical);
      std::vector<uint8_t> x(o.RecordSize());
      o.SetToBegin();
      while (o.GetNextRecord(x.data()) == 0) now.push_back(ReadClubber(o, x.data()).Code);
    });
    // The scan meets what lies after the victim's place in the table as it
    // is now: in physical order a record given its slot comes first.
    std::vector<int32_t> expected;
    if (k.Forward) {
      expected.assign(now.begin() + place, now.end());
    } else {
      expected.assign(now.begin(), now.begin() + place);
      std::reverse(expected.begin(), expected.end());
    }
    if (k.Reuse && k.Forward) {
      ASSERT_EQ(expected.front(), 1000 + victim);
    }
    std::vector<int32_t> met;
    while ((k.Forward ? cursor->GetNextRecord(r.data()) : cursor->GetPriorRecord(r.data())) == 0) met.push_back(code());
    EXPECT_EQ(met, expected);
  }
}

TEST_F(CursorTest, ModifyWithoutACurrentRecordWritesNothing) {
  std::vector<uint8_t> r = ClubRecord(*cursor, {"A", 1, 1});
  EXPECT_EQ(EngineErrorOf([&] { cursor->ModifyRecord(r.data()); }), KSDB_NOCURRREC);
  EXPECT_EQ(cursor->TotalRecordCount(), 0);
  EXPECT_EQ(cursor->PhysicalRecordsUsed(), 0);
}

TEST_F(CursorTest, DuplicateUniqueKeyNamesTheIndex) {
  Append({"A", 1, 1});
  std::vector<uint8_t> r = ClubRecord(*cursor, {"B", 1, 2});
  try {
    cursor->AppendRecord(r.data());
    FAIL() << "no key violation";
  } catch (const EKSDBEngineError& e) {
    EXPECT_EQ(e.ErrorCode(), KSDB_KEYVIOL);
    EXPECT_EQ(e.ErrorIndexName(), "ByCode");
  }
  EXPECT_EQ(cursor->RecordCount(), 1);
  EXPECT_TRUE(cursor->VerifyAllIndexes());
}

// The read-ahead of a filtered physical walk: the run from the current record
// to the last member it counts, as a slot-by-slot walk gives it: at most
// MaxCount members, no gap of more than MaxCount non-members, and no member
// four times MaxCount slots away or more.  Sets of every density, both ways.
TEST_F(CursorTest, ReadAheadOverAFilterEndsWhereTheSlotWalkEnds) {
  constexpr int32_t kRecords = 1200;
  for (int32_t i = 0; i < kRecords; ++i) Append({"C" + std::to_string(i), i, 0});
  cursor->SetIndexPos(KSDB_PHYSICAL_ORDER);
  auto walk = [](const TKSDBSparseBitmap& set, int32_t from, int32_t max, bool forward) {
    int32_t count = 1;
    int32_t reached = from;
    int32_t missing = 0;
    for (int32_t n = from + (forward ? 1 : -1);
         count < max && n >= 1 && n <= set.BitCount() && std::abs(n - from) < 4 * max; n += forward ? 1 : -1) {
      if (set.BitSet(n)) {
        ++count;
        reached = n;
        missing = 0;
      } else if (++missing > max) {
        break;
      }
    }
    return std::abs(reached - from) + 1;
  };
  std::mt19937 rng(561);
  TKSDBSparseBitmap& set = cursor->RecordSet().MutableFilterBitmap();
  int32_t checked = 0;
  for (int32_t oneIn : {1, 2, 7, 20, 60, 400}) {
    set.ClearBits();
    set.SetBitCount(kRecords);
    for (int32_t n = 1; n <= kRecords; ++n) {
      if (rng() % oneIn == 0) set.SetBit(n);
    }
    for (int32_t max : {1, 4, 16}) {
      cursor->SetReadAheadRecords(1);
      for (int32_t at = 1; at <= kRecords; at += 1 + static_cast<int32_t>(rng() % 9)) {
        cursor->SetCurrentRecord(at);
        for (bool forward : {true, false}) {
          const int32_t direction = forward ? KSDB_DIRECTION_FORWARD : KSDB_DIRECTION_BACKWARD;
          ASSERT_EQ(cursor->GetReadAheadRecords(max, direction), walk(set, at, max, forward))
              << "one in " << oneIn << ", max " << max << ", at " << at << (forward ? " forward" : " backward");
          ++checked;
        }
      }
    }
  }
  EXPECT_GT(checked, 1000);
}

}  // namespace
}  // namespace kstest

namespace kstest {
namespace {

// A table whose primary index is on Code, not on the record IDs: an append
// finds its new ID free without an index to ask.
void CreateCodedTable(TKSDBDatabaseManager& Db) {
  TKSDBTableDefinition d;
  d.FieldDefinitions = {MakeField(1, "Name", KSDB_TYPE_STRING, 16), MakeField(2, "Code", KSDB_TYPE_INTEGER),
                        MakeField(3, "Points", KSDB_TYPE_INTEGER)};
  LayOutFields(d.FieldDefinitions);
  d.IndexDefinitions[0] = MakeIndex("", d.FieldDefinitions[1], true);
  d.IndexDefinitions[KSDB_TEXT_INDEX_POS] = TKSDBIndexDefinition::FullText();
  TKSDBTableManager* table = Db.CreateTable("Coded", d, false, true, false);
  Db.CloseTable(table, true, false, false, false);
}

}  // namespace

// An SQL INSERT opens a cursor, appends one record and closes it again.  The
// new record's ID was found free by a read of every record each time, so an
// INSERT cost grew with the table; now the table is read once per process.
TEST(CursorRecordIDTest, AppendsThroughNewCursorsDoNotReadTheWholeTable) {
  TempDir dir;
  TSession s(dir.path());
  CreateCodedTable(s.Db());
  int32_t code = 0;
  auto append = [&](TKSDBCursor& c) {
    ++code;
    std::vector<uint8_t> r = ClubRecord(c, {"Clubber" + std::to_string(code), code, code % 7});
    c.AppendRecord(r.data());
  };
  auto fillTo = [&](int32_t count) {
    TKSDBCursor* c = s.Open("Coded");
    while (code < count) append(*c);
    c->Destroy();
  };
  auto callsOfTwentyOneRowInserts = [&] {
    KSDBClearFileCallCounts();
    for (int i = 0; i < 20; ++i) {
      TKSDBCursor* c = s.Open("Coded");
      append(*c);
      c->Destroy();
    }
    return KSDBFileCallCounts().Calls;
  };
  fillTo(100);
  const int64_t small = callsOfTwentyOneRowInserts();
  fillTo(20000);
  const int64_t large = callsOfTwentyOneRowInserts();
  EXPECT_LT(large, small * 2) << "a table of 120 rows: " << small << " calls, of 20,020 rows: " << large;

  TKSDBCursor* c = s.Open("Coded");
  std::vector<uint8_t> record(c->RecordSize());
  std::vector<int32_t> ids;
  c->SetToBegin();
  while (c->GetNextRecord(record.data()) == 0) ids.push_back(TKSDBCursor::GetRecordID(record.data()));
  c->Destroy();
  std::sort(ids.begin(), ids.end());
  EXPECT_EQ(ids.size(), 20020u);
  EXPECT_EQ(std::adjacent_find(ids.begin(), ids.end()), ids.end()) << "the IDs are unique";
}

}  // namespace kstest
