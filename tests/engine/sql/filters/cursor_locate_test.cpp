// Locating club records by field values on a real cursor: through a
// serving index (the case-insensitive ByName, a two-field index added for
// the test), through the active one over the leading fields with the rest
// compared on its records, or through a temporary filter where none serves,
// inside and outside a range; the active index never changes and a search
// that finds nothing keeps the position.
#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "tests/support/ksdb_tables.h"
#include "tests/support/temp_dir.h"

namespace kstest {
namespace {

using namespace ksdb;
using namespace kstest::tables;

class CursorLocateTest : public ::testing::Test {
 protected:
  void SetUp() override {
    session = std::make_unique<TSession>(dir.path());
    CreateClubTable(session->Db(), "Club");
    c = session->Open("Club", true);
    // The codes are the record IDs' order, so ties in an index go by code.
    for (const TClubber& m : std::vector<TClubber>{{"Smith", 1, 10},
                                                   {"smith", 2, 20},
                                                   {"Smithers", 3, 10},
                                                   {"Jones", 4, 30},
                                                   {"Adams", 5, 20},
                                                   {"", 6, 40}}) {
      std::vector<uint8_t> r = ClubRecord(*c, m);
      if (m.Name.empty()) r[c->GetFieldDefinition(1)->Offset] = 0;
      c->AppendRecord(r.data());
    }
    TKSDBIndexDefinition both = MakeIndex("ByPointsCode", *c->GetFieldDefinition(3), true);
    both.KeyFieldCount = 2;
    both.KeyFields[1] = 2;
    both.KeySize = static_cast<uint16_t>(both.KeySize + KSDBKeyWidth(*c->GetFieldDefinition(2)) + 1);
    c->AddSecondaryIndex(both, false, false, false);
    c->SetIndexName("ByCode");
  }
  void TearDown() override {
    c->Destroy();
    session.reset();
  }

  int32_t CurrentCode() {
    std::vector<uint8_t> r(c->RecordSize());
    EXPECT_EQ(c->GetCurrentRecord(r.data()), 0);
    return ReadClubber(*c, r.data()).Code;
  }
  // Walks the active order (and range) to the record with Code.
  void StandOn(int32_t code) {
    std::vector<uint8_t> r(c->RecordSize());
    c->SetToBegin();
    while (c->GetNextRecord(r.data()) == 0) {
      if (ReadClubber(*c, r.data()).Code == code) return;
    }
    FAIL() << "no record " << code;
  }

  // The code located, or nothing; the record copied out must be the one the
  // cursor stands on.
  std::optional<int32_t> Locate(std::vector<uint16_t> fields, const TClubber& values, bool nullName,
                                bool caseInsensitive, int32_t partial) {
    std::vector<uint8_t> search = ClubRecord(*c, values);
    if (nullName) search[c->GetFieldDefinition(1)->Offset] = 0;
    fields.resize(128);
    std::vector<uint8_t> out(c->RecordSize(), 0);
    const std::string index = c->IndexName();
    const bool found = c->Locate(static_cast<int32_t>(std::count_if(fields.begin(), fields.end(),
                                                                    [](uint16_t f) { return f != 0; })),
                                 fields.data(), search.data(), caseInsensitive, partial, out.data());
    EXPECT_EQ(c->IndexName(), index);
    if (!found) return std::nullopt;
    EXPECT_EQ(ReadClubber(*c, out.data()).Code, CurrentCode());
    return ReadClubber(*c, out.data()).Code;
  }

  TempDir dir;
  std::unique_ptr<TSession> session;
  TKSDBCursor* c = nullptr;
};

struct LocateCase {
  const char* what;
  std::vector<uint16_t> fields;  // 1 Name, 2 Code, 3 Points
  TClubber values;
  bool nullName;
  bool caseInsensitive;
  int32_t partial;
  std::optional<int32_t> code;
};

TEST_F(CursorLocateTest, FindsByIndexOrByFilter) {
  const std::vector<LocateCase> cases = {
      // ByName serves case-insensitive searches on Name.
      {"index, whole name", {1}, {"SMITH"}, false, true, 0, 1},
      {"index, partial 2", {1}, {"sm"}, false, true, 2, 1},
      {"index, null name", {1}, {}, true, true, 0, 6},
      {"index, two fields", {3, 2}, {"", 5, 20}, false, false, 0, 5},
      {"index, missing", {1}, {"Zed"}, false, true, 0, std::nullopt},
      // Nothing serves a case-sensitive search on Name: the first match in
      // the active order (ByCode).
      {"filter, whole name", {1}, {"smith"}, false, false, 0, 2},
      {"filter, partial 2", {1}, {"Sm"}, false, false, 2, 1},
      {"filter, partial 2 lower", {1}, {"sm"}, false, false, 2, 2},
      {"filter, null name", {1}, {}, true, false, 0, 6},
      {"filter, two fields", {1, 3}, {"SMITH", 0, 20}, false, true, 0, 2},
      {"filter, missing", {1, 3}, {"Smith", 0, 30}, false, false, 0, std::nullopt},
  };
  for (const LocateCase& k : cases) {
    StandOn(4);
    EXPECT_EQ(Locate(k.fields, k.values, k.nullName, k.caseInsensitive, k.partial), k.code) << k.what;
    if (!k.code) {
      EXPECT_EQ(CurrentCode(), 4) << k.what << ": position kept";
    }
  }
}

// The active index over the leading fields (ByName, case-insensitive) finds
// the candidates and the whole-number fields after it are compared on each,
// with no filter made: it works with every filter slot taken, where the
// filter way is refused.  Hidden records are no candidates; the first match
// in the active order is the one found.
TEST_F(CursorLocateTest, LeadingIndexChecksTheRestOnItsCandidates) {
  std::vector<uint8_t> extra = ClubRecord(*c, {"SMITH", 7, 20});
  c->AppendRecord(extra.data());
  const uint32_t hideTwo = c->AddFilter(
      nullptr, nullptr, false,
      [](TKSDBCursor* cursor, uint16_t, const uint8_t* record, int32_t) {
        return ReadClubber(*cursor, record).Code != 2;
      },
      false, false, false, false);
  uint32_t last = 0;
  while (c->CursorFilters().FilterCount() < KSDB_MAX_FILTERS)
    last = c->AddFilter(nullptr, nullptr, false, [](TKSDBCursor*, uint16_t, const uint8_t*, int32_t) { return true; },
                        false, false, false, false);
  c->SetIndexName("ByName");
  const std::vector<LocateCase> cases = {
      {"one match of three names", {1, 3}, {"SMITH", 0, 10}, false, true, 0, 1},
      {"one match, the other name", {1, 3}, {"smithers", 0, 10}, false, true, 0, 3},
      {"two matches: the first by name", {1, 3}, {"smith", 0, 20}, false, true, 0, 2},
      {"no points match", {1, 3}, {"Smith", 0, 30}, false, true, 0, std::nullopt},
      {"no name match", {1, 3}, {"Zed", 0, 10}, false, true, 0, std::nullopt},
      {"three fields", {1, 3, 2}, {"smith", 7, 20}, false, true, 0, 7},
  };
  for (const LocateCase& k : cases) {
    StandOn(4);
    EXPECT_EQ(Locate(k.fields, k.values, k.nullName, k.caseInsensitive, k.partial), k.code) << k.what;
    EXPECT_EQ(CurrentCode(), k.code.value_or(4)) << k.what;
  }
  c->ActivateFilter(hideTwo);
  StandOn(4);
  EXPECT_EQ(Locate({1, 3}, {"smith", 0, 20}, false, true, 0), 7);
  c->DeactivateFilter(hideTwo);
  // In ByCode order the search is the filter's, which has no slot here;
  // with one free it finds the first of both in that order.
  c->SetIndexName("ByCode");
  EXPECT_EQ(EngineErrorOf([&] { Locate({1, 3}, {"smith", 0, 20}, false, true, 0); }), KSDB_INTERNALLIMIT);
  c->DropFilter(last);
  StandOn(4);
  EXPECT_EQ(Locate({1, 3}, {"smith", 0, 20}, false, true, 0), 2);
  EXPECT_EQ(CurrentCode(), 2);
}

TEST_F(CursorLocateTest, KeepsToTheRange) {
  // A range on the index that serves: the search runs in it.
  c->SetIndexName("ByName");
  std::vector<uint8_t> from = ClubRecord(*c, {"S"}), to = ClubRecord(*c, {"Sz"});
  c->SetRange(false, from.data(), 1, to.data(), 1);
  StandOn(2);
  EXPECT_EQ(Locate({1}, {"smithers"}, false, true, 0), 3);
  EXPECT_EQ(Locate({1}, {"Jones"}, false, true, 0), std::nullopt);
  EXPECT_EQ(CurrentCode(), 3);
  // A range on another index: the filter way, inside that range.
  c->SetIndexName("ByCode");
  int32_t low = 2, high = 4;
  std::vector<uint8_t> begin = ClubRecord(*c, {"", low}), end = ClubRecord(*c, {"", high});
  c->SetRange(false, begin.data(), 1, end.data(), 1);
  StandOn(4);
  EXPECT_EQ(Locate({1}, {"sm"}, false, true, 2), 2);
  EXPECT_EQ(Locate({1}, {"Adams"}, false, true, 0), std::nullopt);
  EXPECT_EQ(CurrentCode(), 2);
  EXPECT_TRUE(c->RangeInEffect());
  EXPECT_EQ(c->RecordCount(), 3);
}

TEST_F(CursorLocateTest, ActiveIndexStaysWhenTheSearchRaises) {
  bool armed = false;
  const uint32_t handle = c->AddFilter(
      nullptr, nullptr, false,
      [&](TKSDBCursor*, uint16_t, const uint8_t*, int32_t) {
        if (armed) throw std::runtime_error("filter failed");
        return true;
      },
      false, false, false, false);
  c->ActivateFilter(handle);
  armed = true;
  std::vector<uint16_t> fields(128, 0);
  fields[0] = 1;
  std::vector<uint8_t> search = ClubRecord(*c, {"Jones"});
  EXPECT_THROW(c->Locate(1, fields.data(), search.data(), true, 0, nullptr), std::runtime_error);
  EXPECT_EQ(c->IndexName(), "ByCode");
  armed = false;
  fields[0] = 99;  // no such field: refused before any filter is made
  EXPECT_EQ(EngineErrorOf([&] { c->Locate(1, fields.data(), search.data(), false, 0, nullptr); }),
            KSDB_OUTOFRANGE);
  EXPECT_EQ(c->IndexName(), "ByCode");
  EXPECT_EQ(c->CursorFilters().FilterCount(), 1);
  EXPECT_FALSE(c->Locate(1, fields.data(), nullptr, false, 0, nullptr));
}

}  // namespace
}  // namespace kstest
