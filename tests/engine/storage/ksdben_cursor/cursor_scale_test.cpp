// The cursor at scale: a 100,000-record table with three secondary indexes
// found record by record through each index, and a randomized model test of
// appends, modifications and deletions checked after every batch by
// navigation in each order and by bookmarks.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <map>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "tests/support/ksdb_tables.h"
#include "tests/support/temp_dir.h"
#include "tests/support/scale.h"

namespace kstest {
namespace {

using namespace ksdb;
using namespace kstest::tables;

// Checks cursors on a table with one primary and three secondary indexes against plain in-memory
// copies of the same records. The first test appends shuffled records in one session, reopens the
// table in another, and compares finds and ranges through the secondary indexes with the copy. The
// second drives a fixture whose map, sorted code list and table change together, operation by
// operation. After each batch the fixture sorts its copy with the engine's own key comparison and
// walks the table both ways in each index order. Both use fixed seeds, so a failure repeats with
// the same data.
std::string Upper(std::string s) {
  for (char& c : s) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return s;
}

// A name of a few hundred spellings, letter case at random.
std::string RandomName(std::mt19937& rng) {
  // Draws give Clubber0 to Clubber699, so at full scale about 143 records share each name apart
  // from case, for example "cLUbbeR42" and "CLubBEr42".
  std::string s = "Clubber" + std::to_string(rng() % 700);
  for (char& c : s) {
    if (rng() % 2) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    else c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  }
  return s;
}

// The codes of the records in the cursor's range, forward.
std::vector<int32_t> CodesInOrder(TKSDBCursor& c) {
  std::vector<int32_t> codes;
  std::vector<uint8_t> r(c.RecordSize());
  // The walk moves the cursor and leaves it past the last record of the range, so callers must
  // position it again before reading a current record.
  c.SetToBegin();
  while (c.GetNextRecord(r.data()) == 0) codes.push_back(ReadClubber(c, r.data()).Code);
  return codes;
}

TEST(CursorScaleTest, HundredThousandRecordsAreFoundThroughEveryIndex) {
  TempDir dir;
  constexpr int32_t kRecords = Scaled(100000);
  std::mt19937 rng(20261217);
  std::vector<TClubber> model;
  std::vector<int32_t> codes(kRecords);
  // The codes 7, 10, 13 and so on are distinct, as the unique ByCode index requires; the shuffle
  // then keeps append order from matching code order.
  for (int32_t i = 0; i < kRecords; ++i) codes[i] = i * 3 + 7;
  std::shuffle(codes.begin(), codes.end(), rng);
  {
    // This session ends with the block, so the checks below work on a table opened afresh rather
    // than on the cursor that wrote it.
    TSession s(dir.path());
    CreateClubTable(s.Db(), "Club");
    TKSDBCursor* c = s.Open("Club", true);
    for (int32_t i = 0; i < kRecords; ++i) {
      model.push_back({RandomName(rng), codes[i], static_cast<int32_t>(rng() % 1000)});
      std::vector<uint8_t> r = ClubRecord(*c, model.back());
      c->AppendRecord(r.data());
    }
    c->Destroy();
  }
  TSession s(dir.path());
  TKSDBCursor* c = s.Open("Club");
  ASSERT_EQ(c->TotalRecordCount(), kRecords);
  EXPECT_TRUE(c->VerifyAllIndexes());

  std::map<int32_t, std::set<int32_t>> byPoints;
  std::map<std::string, std::set<int32_t>> byName;
  for (const TClubber& m : model) {
    byPoints[m.Points].insert(m.Code);
    // Names are folded because ByName treats spellings that differ only in case as equal keys.
    byName[Upper(m.Name)].insert(m.Code);
  }
  std::vector<uint8_t> found(c->RecordSize());
  for (const char* index : {"ByCode", "ByPoints", "ByName"}) {
    c->SetIndexName(index);
    const std::string name = index;
    for (const TClubber& m : model) {
      std::vector<uint8_t> key = ClubRecord(*c, m);
      // Many records share a name or a points value, so a find may land on any of them; only the
      // indexed field is compared below.
      ASSERT_TRUE(c->Find(false, key.data(), 1, false, 0, found.data())) << index << " " << m.Code;
      const TClubber got = ReadClubber(*c, found.data());
      if (name == "ByCode") {
        ASSERT_EQ(got.Code, m.Code);
      } else if (name == "ByPoints") {
        ASSERT_EQ(got.Points, m.Points);
      } else if (name == "ByName") {
        ASSERT_EQ(Upper(got.Name), Upper(m.Name));
      }
    }
  }

  // Every record through a range of its own value; the ranges' counts equal
  // brute-force counts.
  auto rangeCodes = [&](const TClubber& low, const TClubber& high) {
    std::vector<uint8_t> a = ClubRecord(*c, low), b = ClubRecord(*c, high);
    c->SetRange(false, a.data(), 1, b.data(), 1);
    const std::vector<int32_t> got = CodesInOrder(*c);
    // EXPECT rather than ASSERT, since a fatal assertion cannot be used in a lambda that returns a
    // value.
    EXPECT_EQ(c->RecordCount(), static_cast<int32_t>(got.size()));
    // Returned as a set because records with equal keys come in record ID order, which has nothing
    // to do with their shuffled codes.
    return std::set<int32_t>(got.begin(), got.end());
  };
  c->SetIndexName("ByCode");
  for (int i = 0; i < 2000; ++i) {
    const TClubber& m = model[rng() % kRecords];
    ASSERT_EQ(rangeCodes(m, m), std::set<int32_t>{m.Code});
  }
  c->SetIndexName("ByPoints");
  for (const auto& [points, members] : byPoints) {
    ASSERT_EQ(rangeCodes({"", 0, points}, {"", 0, points}), members) << points;
  }
  c->SetIndexName("ByName");
  for (const auto& [name, members] : byName) {
    // The key is the upper-case spelling, yet the range must hold the records of every spelling of
    // that name.
    ASSERT_EQ(rangeCodes({name, 0, 0}, {name, 0, 0}), members) << name;
  }
  for (int i = 0; i < 100; ++i) {
    int32_t lo = static_cast<int32_t>(rng() % 1000), hi = static_cast<int32_t>(rng() % 1000);
    // Descending: the range runs from the larger value to the smaller one.
    if (lo < hi) std::swap(lo, hi);
    c->SetIndexName("ByPoints");
    std::vector<uint8_t> a = ClubRecord(*c, {"", 0, lo}), b = ClubRecord(*c, {"", 0, hi});
    c->SetRange(false, a.data(), 1, b.data(), 1);
    const auto expected = std::count_if(model.begin(), model.end(),
                                        [&](const TClubber& m) { return m.Points <= lo && m.Points >= hi; });
    ASSERT_EQ(c->RecordCount(), expected) << lo << ".." << hi;
  }
  c->ResetRange();
  EXPECT_EQ(c->RecordCount(), kRecords);
  EXPECT_TRUE(c->VerifyAllIndexes());
  c->Destroy();
}

// --- The model test ----------------------------------------------------------

struct ModelRecord {
  TClubber Values;
  // Assigned by the engine at append and kept through modifications; zero until the append is
  // done.
  int32_t ID = 0;
};

class CursorModelTest : public ::testing::Test {
 protected:
  void SetUp() override {
    session = std::make_unique<TSession>(dir.path());
    CreateClubTable(session->Db(), "Club");
    c = session->Open("Club", true);
  }
  void TearDown() override {
    // The cursor goes before the session it was opened from.
    c->Destroy();
    session.reset();
  }

  // Positions the cursor on the record with Code (through ByCode).
  void GoTo(int32_t code) {
    c->SetIndexName("ByCode");
    std::vector<uint8_t> key = ClubRecord(*c, {"", code, 0});
    ASSERT_TRUE(c->Find(false, key.data(), 1, false, 0, nullptr)) << code;
  }

  // The model's records in the order of index slot Slot: by the key
  // comparison of that index (record IDs complete the non-unique keys).
  std::vector<int32_t> ModelOrder(int32_t Slot) {
    std::vector<std::pair<std::vector<uint8_t>, int32_t>> keyed;
    const TKSDBIndexKeys& keys = c->IndexNavigator().KeysAt(Slot);
    const int32_t size = c->GetIndexDefinition(Slot).KeySize;
    for (const auto& [code, m] : model) {
      std::vector<uint8_t> r = ClubRecord(*c, m.Values), key(KSDB_MAX_KEY_SIZE, 0);
      // The ID must be in the record before the key is built from it. Without it, two records of
      // 150 points would have equal ByPoints keys, and std::sort promises no order between equals.
      TKSDBCursor::PutRecordID(r.data(), m.ID);
      keys.GetKeyValues(r.data(), key.data());
      // Only the key's own bytes are compared.
      key.resize(static_cast<size_t>(size));
      keyed.emplace_back(std::move(key), code);
    }
    std::sort(keyed.begin(), keyed.end(), [&](const auto& a, const auto& b) {
      // Using the engine's comparison brings in case folding and descending order, so this tests
      // the order of the index walk and not the comparison itself.
      return keys.CompareKeyBuffers(a.first.data(), b.first.data(), size) < 0;
    });
    std::vector<int32_t> codes;
    for (const auto& k : keyed) codes.push_back(k.second);
    return codes;
  }

  void CheckAgainstModel(std::mt19937& rng) {
    ASSERT_EQ(c->TotalRecordCount(), static_cast<int32_t>(model.size()));
    // Slot 0 is the primary index, in record ID order; the others are the secondary indexes.
    for (int32_t slot : {0, 1, 2, 3}) {
      c->SetIndexPos(slot);
      const std::vector<int32_t> want = ModelOrder(slot);
      ASSERT_EQ(CodesInOrder(*c), want) << "slot " << slot;
      std::vector<int32_t> back;
      std::vector<uint8_t> r(c->RecordSize());
      c->SetToEnd();
      while (c->GetPriorRecord(r.data()) == 0) back.push_back(ReadClubber(*c, r.data()).Code);
      ASSERT_EQ(back, std::vector<int32_t>(want.rbegin(), want.rend())) << "slot " << slot;
      CheckBookmarks(rng, want.size());
    }
    c->SetIndexPos(KSDB_PHYSICAL_ORDER);
    std::vector<int32_t> physical = CodesInOrder(*c);
    // Physical order depends on which slots were reused, so no sequence is expected; the two sizes
    // together show that no code was met twice.
    ASSERT_EQ(std::set<int32_t>(physical.begin(), physical.end()).size(), model.size());
    ASSERT_EQ(physical.size(), model.size());
    CheckBookmarks(rng, model.size());
  }

  // Bookmarks of a few records taken while walking come back to them.
  void CheckBookmarks(std::mt19937& rng, size_t count) {
    if (count == 0) return;
    std::vector<std::pair<std::vector<uint8_t>, int32_t>> marks;
    std::vector<uint8_t> r(c->RecordSize());
    c->SetToBegin();
    while (c->GetNextRecord(r.data()) == 0) {
      // Marks about one record in 64; a small table may yield none.
      if (rng() % 64 != 0) continue;
      std::vector<uint8_t> mark(KSDB_MAX_KEY_SIZE, 0);
      c->GetBookmark(mark.data());
      marks.emplace_back(mark, ReadClubber(*c, r.data()).Code);
    }
    // Shuffled so that returning to the marks jumps about instead of retracing the walk.
    std::shuffle(marks.begin(), marks.end(), rng);
    for (const auto& [mark, code] : marks) {
      ASSERT_TRUE(c->SetToBookmark(mark.data()));
      ASSERT_EQ(c->GetCurrentRecord(r.data()), 0);
      ASSERT_EQ(ReadClubber(*c, r.data()).Code, code);
    }
  }

  TempDir dir;
  std::unique_ptr<TSession> session;
  TKSDBCursor* c = nullptr;
  std::map<int32_t, ModelRecord> model;  // by code
  // Gives the n-th code by position, which the map cannot do directly; it must change with the
  // map.
  std::vector<int32_t> codes;             // the model's codes, ascending
};

TEST_F(CursorModelTest, FiftyThousandChangesAgreeWithTheModel) {
  std::mt19937 rng(7);
  constexpr int kOperations = Scaled(50000);
  constexpr int kBatch = 2500;
  // Only grows, so a deleted code never returns and no append or modification breaks the unique
  // ByCode index.
  int32_t nextCode = 1;
  std::vector<uint8_t> r(c->RecordSize());
  // A code of the model, each as likely (the n-th smallest for a draw of n).
  auto randomExisting = [&]() { return codes[rng() % codes.size()]; };
  auto add = [&](const ModelRecord& m) {
    model[m.Values.Code] = m;
    codes.insert(std::lower_bound(codes.begin(), codes.end(), m.Values.Code), m.Values.Code);
  };
  auto remove = [&](int32_t code) {
    model.erase(code);
    // The code must be present, otherwise lower_bound would point at another code or at the end.
    codes.erase(std::lower_bound(codes.begin(), codes.end(), code));
  };
  for (int op = 1; op <= kOperations; ++op) {
    const uint32_t kind = rng() % 10;
    // Half the draws append, three in ten modify and two in ten delete, so the table grows. Under
    // 50 records every operation appends, which also keeps randomExisting from dividing by zero.
    if (model.size() < 50 || kind < 5) {
      ModelRecord m{{RandomName(rng), nextCode++, static_cast<int32_t>(rng() % 200)}, 0};
      std::vector<uint8_t> record = ClubRecord(*c, m.Values);
      c->AppendRecord(record.data());
      // Read straight after the append, while the new record is still the current one.
      m.ID = TKSDBCursor::GetRecordID(c->CurrentRecord());
      add(m);
    } else if (kind < 8) {
      const int32_t code = randomExisting();
      GoTo(code);
      // The true argument takes the edit lock on the record before it is modified.
      ASSERT_EQ(c->GetCurrentRecord(r.data(), true), 0);
      ModelRecord& m = model[code];
      ModelRecord changed = m;
      changed.Values.Points = static_cast<int32_t>(rng() % 200);
      if (rng() % 2) changed.Values.Name = RandomName(rng);
      if (rng() % 3 == 0) changed.Values.Code = nextCode++;
      std::vector<uint8_t> record = ClubRecord(*c, changed.Values);
      c->ModifyRecord(record.data());
      // Must come before remove, which erases the map entry that m refers to.
      ASSERT_EQ(TKSDBCursor::GetRecordID(c->CurrentRecord()), m.ID);
      // Removed under the old code and added under the new one, as the code may have changed; the
      // ID travels along in the copy.
      remove(code);
      add(changed);
    } else {
      const int32_t code = randomExisting();
      GoTo(code);
      ASSERT_EQ(c->GetCurrentRecord(r.data()), 0);
      c->DeleteRecord(r.data());
      remove(code);
    }
    if (op % kBatch == 0) {
      CheckAgainstModel(rng);
      // A fatal assertion in a helper returns only from that helper, so the loop has to stop
      // itself.
      if (HasFatalFailure()) return;
    }
  }
  EXPECT_TRUE(c->VerifyAllIndexes());
}

}  // namespace
}  // namespace kstest
