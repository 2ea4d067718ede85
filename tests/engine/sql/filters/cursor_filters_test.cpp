// Filters on a real cursor: the record count and navigation in every order
// under active filters agree with brute force after the cursor's own
// appends, modifications and deletions, and a callback filter added with
// UseExisting sees only the records the filters before it kept.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "engine/sql/ksdbexpr/services.h"
#include "tests/support/ksdb_tables.h"
#include "tests/support/temp_dir.h"

namespace kstest {
namespace {

using namespace ksdb;
using namespace kstest::tables;

class CursorFiltersTest : public ::testing::Test {
 protected:
  void SetUp() override {
    KSDBInstallExpressionServices();
    session = std::make_unique<TSession>(dir.path());
    CreateClubTable(session->Db(), "Club");
    c = session->Open("Club", true);
  }
  void TearDown() override {
    c->Destroy();
    session.reset();
  }

  static bool Passes(const TClubber& m) {
    return m.Points < 600 && (m.Code > 100 || m.Points > 500) && m.Code % 3 != 0;
  }
  std::set<int32_t> Expected() const {
    std::set<int32_t> out;
    for (const auto& [code, m] : model) {
      if (Passes(m)) out.insert(code);
    }
    return out;
  }
  std::vector<int32_t> Codes(bool backwards = false) {
    std::vector<int32_t> codes;
    std::vector<uint8_t> r(c->RecordSize());
    if (backwards) {
      c->SetToEnd();
      while (c->GetPriorRecord(r.data()) == 0) codes.push_back(ReadClubber(*c, r.data()).Code);
      std::reverse(codes.begin(), codes.end());
    } else {
      c->SetToBegin();
      while (c->GetNextRecord(r.data()) == 0) codes.push_back(ReadClubber(*c, r.data()).Code);
    }
    return codes;
  }
  void Check(const std::string& when) {
    const std::set<int32_t> want = Expected();
    for (int32_t slot : {1, 2, 3, KSDB_PHYSICAL_ORDER}) {
      c->SetIndexPos(slot);
      ASSERT_EQ(c->RecordCount(), static_cast<int32_t>(want.size())) << when << " slot " << slot;
      for (bool backwards : {false, true}) {
        const std::vector<int32_t> got = Codes(backwards);
        ASSERT_EQ(std::set<int32_t>(got.begin(), got.end()), want) << when << " slot " << slot;
        ASSERT_EQ(got.size(), want.size()) << when << " slot " << slot;
        if (slot == 1) ASSERT_TRUE(std::is_sorted(got.begin(), got.end())) << when;
      }
    }
  }
  void GoTo(int32_t code) {
    c->SetIndexName("ByCode");
    std::vector<uint8_t> key = ClubRecord(*c, {"", code, 0});
    ASSERT_TRUE(c->Find(false, key.data(), 1, false, 0, nullptr)) << code;
  }

  TempDir dir;
  std::unique_ptr<TSession> session;
  TKSDBCursor* c = nullptr;
  std::map<int32_t, TClubber> model;  // by code
};

TEST_F(CursorFiltersTest, CountAndNavigationFollowTheCursorsOwnChanges) {
  std::mt19937 rng(8);
  int32_t nextCode = 1;
  auto randomValues = [&](int32_t code) {
    return TClubber{"Clubber" + std::to_string(rng() % 50), code, static_cast<int32_t>(rng() % 1000)};
  };
  for (int i = 0; i < 2000; ++i) {
    TClubber m = randomValues(nextCode++);
    std::vector<uint8_t> r = ClubRecord(*c, m);
    c->AppendRecord(r.data());
    model[m.Code] = m;
  }

  std::set<int32_t> seen;
  TKSDBFilterCallback notThirds = [&](TKSDBCursor* cursor, uint16_t, const uint8_t* record, int32_t) {
    const TClubber m = ReadClubber(*cursor, record);
    seen.insert(m.Code);
    return m.Code % 3 != 0;
  };
  const std::string points = "Points < 600", either = "Code > 100 OR Points > 500";
  c->AddFilter(&points, nullptr, true, {}, false, true, false, false);
  const uint32_t callback = c->AddFilter(nullptr, nullptr, false, notThirds, true, true, false, false);
  c->AddFilter(&either, nullptr, true, {}, false, true, false, false);
  EXPECT_EQ(c->FindFilter(callback)->OptimizeLevel(), olNone);
  EXPECT_EQ(c->GetFilterOptimizeLevel(), olPartial);
  c->ActivateFilter(0);
  for (int32_t code : seen) {
    const TClubber& m = model[code];
    ASSERT_TRUE(m.Points < 600 && (m.Code > 100 || m.Points > 500)) << code;
  }
  Check("after activation");

  std::vector<uint8_t> r(c->RecordSize());
  for (int op = 1; op <= 400; ++op) {
    const std::set<int32_t> visible = Expected();
    const uint32_t kind = rng() % 3;
    if (kind == 0 || visible.size() < 20) {
      TClubber m = randomValues(nextCode++);
      std::vector<uint8_t> record = ClubRecord(*c, m);
      c->AppendRecord(record.data());
      model[m.Code] = m;
    } else {
      auto it = visible.begin();
      std::advance(it, static_cast<long>(rng() % visible.size()));
      const int32_t code = *it;
      GoTo(code);
      if (kind == 1) {
        ASSERT_EQ(c->GetCurrentRecord(r.data(), true), 0) << code;
        TClubber changed = randomValues(code);
        std::vector<uint8_t> record = ClubRecord(*c, changed);
        c->ModifyRecord(record.data());
        model[code] = changed;
      } else {
        ASSERT_EQ(c->GetCurrentRecord(r.data()), 0) << code;
        c->DeleteRecord(r.data());
        model.erase(code);
      }
    }
    if (op % 50 == 0) {
      Check("operation " + std::to_string(op));
      if (HasFatalFailure()) return;
    }
  }
  // Without filters every record is back.
  c->DropFilter(0);
  c->SetIndexPos(1);
  EXPECT_EQ(c->RecordCount(), static_cast<int32_t>(model.size()));
  EXPECT_EQ(Codes().size(), model.size());
}

TEST_F(CursorFiltersTest, IndexedComparisonIsAnsweredByTheIndex) {
  for (int32_t code = 1; code <= 300; ++code) {
    std::vector<uint8_t> r = ClubRecord(*c, {"Name" + std::to_string(code % 7), code, code % 40});
    c->AppendRecord(r.data());
  }
  const std::string text = "Points = 7";
  const uint32_t h = c->AddFilter(&text, nullptr, true, {}, false, true, false, false);
  EXPECT_EQ(c->FindFilter(h)->OptimizeLevel(), olFull);
  EXPECT_EQ(c->GetFilterOptimizeLevel(), olFull);
  c->ActivateFilter(h);
  c->SetIndexPos(1);
  EXPECT_EQ(c->RecordCount(), 8);
  std::vector<int32_t> codes = Codes();
  EXPECT_EQ(codes, (std::vector<int32_t>{7, 47, 87, 127, 167, 207, 247, 287}));
  c->DeactivateFilter(h);
  EXPECT_EQ(c->RecordCount(), 300);
}

}  // namespace
}  // namespace kstest
