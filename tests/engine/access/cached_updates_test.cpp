// Cached updates of the table component: edits applied in one step, the
// per-record error handler's answers, and the filters and range put back.
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "engine/access/record.h"
#include "engine/access/table.h"
#include "platform/runtime/sysutils.h"
#include "tests/engine/access/access_test.h"
#include "tests/support/ksdb_tables.h"
#include "tests/support/temp_dir.h"

namespace kstest::access {
namespace {

using namespace ks;
using ksdb::TKSDBTable;

// Every test works on a fresh ten-row table. The component under test caches its edits, while
// Stored and AddElsewhere open components of their own on the same folder, and so see or change
// what is really written.
class CachedUpdatesTest : public AccessTest {
 protected:
  void SetUp() override {
    AccessTest::SetUp();
    // Club (Name, Code, Points): codes 1..10, points the code's tens.
    tables::TSession maker(dir.path());
    tables::CreateFilledClubTable(maker, "Club", 10, [](int32_t code) { return code / 10; });
  }
  // The table comes back closed, with ByCode as its index, so FindKey and SetRange take codes. It
  // belongs to owner and is freed with the fixture unless a caller deletes it sooner, as the
  // unique_ptr in the helpers does.
  TKSDBTable* Table() {
    auto* t = new TKSDBTable(&owner);
    t->SetDatabaseName(dir.path());
    t->SetTableName("Club");
    t->SetIndexName("ByCode");
    return t;
  }
  // Code -> name as a second component reads the table.
  std::map<int, std::string> Stored() {
    std::unique_ptr<TKSDBTable> t(Table());
    t->Open();
    std::map<int, std::string> rows;
    for (t->First(); !t->Eof(); t->Next()) {
      rows[t->FieldByName("Code")->AsInteger()] = t->FieldByName("Name")->AsString();
    }
    return rows;
  }
  // Another user adds a club with Code.
  void AddElsewhere(int code) {
    std::unique_ptr<TKSDBTable> t(Table());
    t->Open();
    t->AppendRecord({Variant("Elsewhere"), Variant(int32_t(code)), Variant(int32_t(0))});
  }

  TempDir dir;
  // Declared after dir and therefore destroyed before it, so the tables it still owns are gone
  // when the folder is cleaned up.
  TComponent owner;
};

TEST_F(CachedUpdatesTest, AppliedEditsReachTheTable) {
  TKSDBTable* t = Table();
  t->Open();
  // Outside caching, applying and cancelling do nothing: neither raises, and caching stays off.
  t->ApplyCachedUpdates();
  t->CancelCachedUpdates();
  EXPECT_FALSE(t->CachingUpdates());

  t->BeginCachedUpdates();
  ASSERT_TRUE(t->CachingUpdates());
  for (int code : {2, 4, 6}) {
    ASSERT_TRUE(t->FindKey({Variant(int32_t(code))}));
    t->Edit();
    t->FieldByName("Name")->SetAsString("Edited" + std::to_string(code));
    t->Post();
  }
  t->AppendRecord({Variant("New"), Variant(int32_t(11)), Variant(int32_t(1))});
  ASSERT_TRUE(t->FindKey({Variant(int32_t(9))}));
  t->Delete();
  // The count alone proves little at this point, since one added and one deleted row would also
  // give ten; the lookups of 11 and 9 after the apply tell the two apart.
  EXPECT_EQ(Stored().size(), 10u);  // nothing written yet
  t->ApplyCachedUpdates();
  EXPECT_FALSE(t->CachingUpdates());

  const std::map<int, std::string> rows = Stored();
  // Ten clubs, plus code 11, minus code 9, gives ten again.
  EXPECT_EQ(rows.size(), 10u);
  EXPECT_EQ(rows.at(2), "Edited2");
  EXPECT_EQ(rows.at(6), "Edited6");
  EXPECT_EQ(rows.at(11), "New");
  EXPECT_EQ(rows.count(9), 0u);
  EXPECT_EQ(t->RecordCount(), 10);
}

TEST_F(CachedUpdatesTest, RefreshReadsTheTableIntoTheCacheAgain) {
  TKSDBTable* t = Table();
  t->Open();
  t->BeginCachedUpdates();
  ASSERT_TRUE(t->FindKey({Variant(int32_t(5))}));
  // This row is written after caching began, so the cache lacks it until Refresh.
  AddElsewhere(11);
  t->Refresh();
  // The refresh keeps the current record, code 5, while the count goes from 10 to 11.
  EXPECT_EQ(t->FieldByName("Code")->AsInteger(), 5);
  EXPECT_EQ(t->RecordCount(), 11);
  ASSERT_TRUE(t->FindKey({Variant(int32_t(11))}));
  EXPECT_EQ(t->FieldByName("Name")->AsString(), "Elsewhere");
  // What the cache holds after the refresh is what is applied.
  t->Edit();
  t->FieldByName("Name")->SetAsString("Cached");
  t->Post();
  t->ApplyCachedUpdates();
  EXPECT_EQ(Stored()[11], "Cached");
  EXPECT_EQ(Stored().size(), 11u);
}

// The cached insert of code 20 meets a code 20 that another component stored in the meantime. The
// handler changes the record's code to 12 each time, but only uaRetry writes it again, which
// leaves both 12 and 20. uaSkip and uaAbort drop the record, and uaAbort also raises EAbort.
// Caching has ended after all three.
TEST_F(CachedUpdatesTest, KeyViolationAnswers) {
  struct Case {
    ksdb::TUpdateAction answer;
    bool aborts;
    std::map<int, std::string> expected;
  } cases[] = {
      {ksdb::uaRetry, false, {{12, "Late"}, {20, "Elsewhere"}}},
      {ksdb::uaAbort, true, {{20, "Elsewhere"}}},
      {ksdb::uaSkip, false, {{20, "Elsewhere"}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.answer));
    TKSDBTable* t = Table();
    t->Open();
    t->BeginCachedUpdates();
    t->AppendRecord({Variant("Late"), Variant(int32_t(20)), Variant(int32_t(2))});
    // Must come after BeginCachedUpdates and before the apply, so that the clash is met only when
    // the cache is written.
    AddElsewhere(20);
    int calls = 0;
    t->OnCachedUpdateError = [&](TPersistent* sender, ksdb::TKSDBRecordComponent* record, const std::exception&,
                                 ksdb::TUpdateType type, ksdb::TUpdateAction& action) {
      EXPECT_EQ(sender, t);
      EXPECT_EQ(type, ksdb::utInsert);
      // Guards against a retry that keeps failing: on a third call the assertion fails and leaves
      // the handler before it sets an answer again.
      ASSERT_LT(++calls, 3);
      record->FieldByName("Code")->SetAsInteger(12);
      action = c.answer;
    };
    if (c.aborts) {
      EXPECT_THROW(t->ApplyCachedUpdates(), EAbort);
    } else {
      t->ApplyCachedUpdates();
    }
    EXPECT_EQ(calls, 1);
    EXPECT_FALSE(t->CachingUpdates());
    std::map<int, std::string> rows = Stored();
    // With the ten original codes removed, only the rows this case added are compared.
    for (int code = 1; code <= 10; ++code) rows.erase(code);
    EXPECT_EQ(rows, c.expected);
    t->Close();
    // Back to the ten clubs for the next case.
    t->Open();
    while (t->FindKey({Variant(int32_t(20))}) || t->FindKey({Variant(int32_t(12))})) t->Delete();
    delete t;
  }

  // Without a handler the engine's error comes out, and caching ends.
  TKSDBTable* t = Table();
  t->Open();
  t->BeginCachedUpdates();
  t->AppendRecord({Variant("Late"), Variant(int32_t(30)), Variant(int32_t(3))});
  // Code 30 is used by no earlier case, so the violation comes from this pair alone.
  AddElsewhere(30);
  EXPECT_EQ(EngineErrorOf([&] { t->ApplyCachedUpdates(); }), ksdb::KSDB_KEYVIOL);
  EXPECT_FALSE(t->CachingUpdates());
}

TEST_F(CachedUpdatesTest, CancelRestoresFiltersAndRange) {
  TKSDBTable* t = Table();
  t->Open();
  t->SetFilter("Code <> 6");
  t->SetFilteredValue(true);
  t->SetRange({Variant(int32_t(3))}, {Variant(int32_t(8))});
  // Codes 3 to 8 are six records and the filter takes out 6, which leaves 3, 4, 5, 7 and 8.
  ASSERT_EQ(t->RecordCount(), 5);
  t->BeginCachedUpdates();
  // While caching, the component reports no filter at all; the cancel below has to bring back the
  // text, the switch and the range together.
  EXPECT_EQ(t->Filter(), "");
  EXPECT_FALSE(t->Filtered());
  t->Edit();
  t->FieldByName("Name")->SetAsString("Dropped");
  t->Post();
  t->CancelCachedUpdates();
  EXPECT_FALSE(t->CachingUpdates());
  EXPECT_EQ(t->Filter(), "Code <> 6");
  EXPECT_TRUE(t->Filtered());
  EXPECT_TRUE(t->Ranged());
  EXPECT_EQ(t->RecordCount(), 5);
  t->First();
  // The range starts at code 3 again, and the name is the one the table was filled with, not the
  // cached one.
  EXPECT_EQ(t->FieldByName("Code")->AsInteger(), 3);
  EXPECT_EQ(t->FieldByName("Name")->AsString(), "Clubber3");
}

}  // namespace
}  // namespace kstest::access
