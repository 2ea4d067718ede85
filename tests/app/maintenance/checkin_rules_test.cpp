// The check-in's row rules (copy by position, newer wins, the value
// comparison, the changed-from text) and its ID maps, over tables of the
// engine's memory database.
#include <memory>

#include "app/foundation/dm0.h"
#include "app/maintenance/checkin_id_maps.h"
#include "app/maintenance/checkin_rules.h"
#include "engine/access/table.h"
#include "platform/runtime/datetime.h"
#include "tests/app/main/business_fixture.h"

namespace kstest::foundation {
namespace {

using namespace ks;

class CheckinRulesTest : public BusinessTest {
 protected:
  // A memory table of one row: ID, Name, Count, Modified, Picture.
  std::unique_ptr<ksdb::TKSDBTable> Row(const std::string& aName) {
    auto t = std::make_unique<ksdb::TKSDBTable>(nullptr);
    t->SetDatabaseName(MemoryDatabaseName);
    t->SetTableName(aName);
    t->FieldDefs().Clear();
    t->FieldDefs().Add("ID", ftAutoInc, 0, true);
    t->FieldDefs().Add("Name", ftString, 20);
    t->FieldDefs().Add("Count", ftInteger);
    t->FieldDefs().Add("Modified", ftDateTime);
    t->FieldDefs().Add("Picture", ftGraphic);
    t->IndexDefs().Clear();
    t->IndexDefs().Add("", "ID", TIndexOptions{ixPrimary});
    if (t->Exists()) t->DeleteTable();
    t->CreateTable(0, 1, 0, false, {}, {}, 4096, 512);
    t->Open();
    t->Append();
    t->Post();
    t->Edit();
    return t;
  }
  void TearDown() override {
    for (ksdb::TKSDBTable* t : {FPrimary.get(), FSecondary.get()}) {
      if (t == nullptr) continue;
      t->Close();
      t->DeleteTable();
    }
    FPrimary.reset();
    FSecondary.reset();
    BusinessTest::TearDown();
  }
  void Make() {
    FPrimary = Row("RulesPrimary");
    FSecondary = Row("RulesSecondary");
  }
  ksdb::TKSDBTable& P() { return *FPrimary; }
  ksdb::TKSDBTable& S() { return *FSecondary; }

 private:
  std::unique_ptr<ksdb::TKSDBTable> FPrimary, FSecondary;
};

TEST_F(CheckinRulesTest, ValuesDifferAsTypedValuesAndNullsOnlyMatchNulls) {
  Make();
  struct Case {
    const char* Name;
    std::function<void(ksdb::TKSDBTable&)> Primary, Secondary;
    bool Differ;
  };
  auto name = [](const char* v) { return [v](ksdb::TKSDBTable& t) { t.FieldByName("Name")->SetAsString(v); }; };
  auto count = [](int v) { return [v](ksdb::TKSDBTable& t) { t.FieldByName("Count")->SetAsInteger(v); }; };
  auto picture = [](std::string v) {
    return [v](ksdb::TKSDBTable& t) { t.FieldByName("Picture")->SetAsBytes(TBytes(v.begin(), v.end())); };
  };
  auto none = [](ksdb::TKSDBTable&) {};
  const Case cases[] = {
      {"two nulls", none, none, false},
      {"equal texts", name("Ann"), name("Ann"), false},
      {"texts of another case", name("Ann"), name("ANN"), true},
      {"a text and a null", name("Ann"), none, true},
      {"a null and a text", none, name("Ann"), true},
      {"equal numbers", count(3), count(3), false},
      {"zero and a null", count(0), none, true},
      {"other numbers", count(3), count(4), true},
      {"equal pictures", picture("abc"), picture("abc"), false},
      {"other pictures", picture("abc"), picture("abd"), true},
  };
  for (const Case& c : cases) {
    for (ksdb::TKSDBTable* t : {&P(), &S()}) {
      for (const char* f : {"Name", "Count", "Picture"}) t->FieldByName(f)->Clear();
    }
    c.Primary(P());
    c.Secondary(S());
    bool differ = false;
    for (const char* f : {"Name", "Count", "Picture"})
      differ = differ || CheckinValuesDiffer(*P().FieldByName(f), *S().FieldByName(f));
    EXPECT_EQ(differ, c.Differ) << c.Name;
  }
}

TEST_F(CheckinRulesTest, OnlyAStrictlyLaterSecondaryStampIsNewer) {
  Make();
  const TDateTime day = EncodeDate(2026, 12, 5);
  struct Case {
    const char* Name;
    double Primary, Secondary;  // hours into the day; < 0 for a null
    bool Newer;
  };
  const Case cases[] = {
      {"later", 17, 18, true},        {"equal", 17, 17, false},        {"earlier", 17, 8, false},
      {"Primary null", -1, 8, true}, {"Secondary null", 17, -1, false}, {"both null", -1, -1, false},
  };
  for (const Case& c : cases) {
    for (auto [t, h] : {std::pair{&P(), c.Primary}, std::pair{&S(), c.Secondary}}) {
      if (h < 0)
        t->FieldByName("Modified")->Clear();
      else
        t->FieldByName("Modified")->SetAsDateTime(day + h / 24.0);
    }
    EXPECT_EQ(SecondaryIsNewer(S(), P()), c.Newer) << c.Name;
  }
}

TEST_F(CheckinRulesTest, CopiesByPositionAfterTheFirstColumnAndWritesOnlyDifferingColumns) {
  Make();
  const std::string bytes = "\x01\x02picture";
  S().FieldByName("Name")->SetAsString("Ann");
  S().FieldByName("Count")->SetAsInteger(7);
  S().FieldByName("Picture")->SetAsBytes(TBytes(bytes.begin(), bytes.end()));
  P().FieldByName("Count")->SetAsInteger(1);
  const int32_t ownID = P().FieldByName("ID")->AsInteger();
  CopyRowByPosition(S(), P(), {"Count"});
  EXPECT_EQ(P().FieldByName("ID")->AsInteger(), ownID);
  EXPECT_EQ(P().FieldByName("Name")->AsString(), "Ann");
  EXPECT_EQ(P().FieldByName("Count")->AsInteger(), 1);
  EXPECT_EQ(P().FieldByName("Picture")->AsBytes(), TBytes(bytes.begin(), bytes.end()));

  // Newer wins: only Count differs now; Name is skipped when named.
  S().FieldByName("Name")->SetAsString("Bea");
  std::vector<std::string> logged;
  const int written = CopyDifferingColumns(S(), P(), {"Name"}, [&](const TField& aPrimary, const TField& aSecondary) {
    logged.push_back(ChangedFromText(aPrimary.FieldName(), CheckinValueText(aPrimary), CheckinValueText(aSecondary)));
  });
  EXPECT_EQ(written, 1);
  EXPECT_EQ(logged, std::vector<std::string>{"Count changed from \"1\" to \"7\""});
  EXPECT_EQ(P().FieldByName("Count")->AsInteger(), 7);
  EXPECT_EQ(P().FieldByName("Name")->AsString(), "Ann");
}

TEST_F(CheckinRulesTest, IdMapsTranslateOldIdsAndForgetWhatFollowsAMark) {
  TCheckinIdMaps maps;
  maps.Create();
  EXPECT_EQ(maps.Lookup(TCheckinIdMap::Person, 5), -1);
  maps.Add(TCheckinIdMap::Person, 5, 905);
  maps.Add(TCheckinIdMap::Household, 5, 77);
  EXPECT_EQ(maps.Lookup(TCheckinIdMap::Person, 5), 905);
  EXPECT_EQ(maps.Lookup(TCheckinIdMap::Household, 5), 77);
  EXPECT_EQ(maps.Lookup(TCheckinIdMap::Donation, 5), -1);

  const TCheckinIdMaps::TMark mark = maps.Mark();
  maps.Add(TCheckinIdMap::Person, 6, 906);
  maps.Add(TCheckinIdMap::Donation, 40, 140);
  maps.RemoveSince(mark);
  EXPECT_EQ(maps.Lookup(TCheckinIdMap::Person, 6), -1);
  EXPECT_EQ(maps.Lookup(TCheckinIdMap::Donation, 40), -1);
  EXPECT_EQ(maps.Lookup(TCheckinIdMap::Person, 5), 905);

  maps.Clear();
  for (int i = 0; i < 5; ++i) EXPECT_EQ(maps.Count(static_cast<TCheckinIdMap>(i)), 0);
  maps.Free();
  ksdb::TKSDBTable t(nullptr);
  t.SetDatabaseName(MemoryDatabaseName);
  t.SetTableName("memTablePersonIDs");
  EXPECT_FALSE(t.Exists());
}

}  // namespace
}  // namespace kstest::foundation
