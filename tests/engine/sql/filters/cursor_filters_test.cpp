// Filters on a real cursor: the record count and navigation in every order
// under active filters agree with brute force after the cursor's own
// appends, modifications and deletions, and a callback filter added with
// UseExisting sees only the records the filters before it kept.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <map>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "engine/storage/ksdben/blobops.h"
#include "tests/support/ksdb_tables.h"
#include "tests/support/temp_dir.h"

namespace kstest {
namespace {

using namespace ksdb;
using namespace kstest::tables;

// Gives each test an empty club table, a cursor on it and a map that mirrors the records. The map
// is the reference for the brute-force answers, so a test that uses Check must update it together
// with each change made through the cursor.
class CursorFiltersTest : public ::testing::Test {
 public:
  void SetUp() override {
    session = std::make_unique<TSession>(dir.path());
    CreateClubTable(session->Db(), "Club");
    c = session->Open("Club", true);
  }
  void TearDown() override {
    // The cursor is a raw pointer that the session opened, so it is destroyed while the session
    // still exists.
    c->Destroy();
    session.reset();
  }

  // Restates in C++ the three filters that FollowOwnChanges installs, two expressions and one
  // callback. Changing a filter there without changing this makes the comparison meaningless.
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
  // Walks from one end until a fetch returns something other than 0. The backward walk is reversed
  // afterwards, so both directions can be held to the same expected order.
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
  // Compares the cursor with the model in three index orders and in physical order, both ways. The
  // assertions return from this function alone, so a caller that wants to stop must test for a
  // fatal failure. It leaves the cursor in physical order.
  void Check(const std::string& when) {
    const std::set<int32_t> want = Expected();
    for (int32_t slot : {1, 2, 3, KSDB_PHYSICAL_ORDER}) {
      c->SetIndexPos(slot);
      ASSERT_EQ(c->RecordCount(), static_cast<int32_t>(want.size())) << when << " slot " << slot;
      for (bool backwards : {false, true}) {
        const std::vector<int32_t> got = Codes(backwards);
        ASSERT_EQ(std::set<int32_t>(got.begin(), got.end()), want) << when << " slot " << slot;
        // The set comparison hides a record that was visited twice; the count of the walk brings
        // it to light.
        ASSERT_EQ(got.size(), want.size()) << when << " slot " << slot;
        // Slot 1 orders by code, the one order that can be checked from the codes alone.
        if (slot == 1) {
          ASSERT_TRUE(std::is_sorted(got.begin(), got.end())) << when;
        }
      }
    }
  }
  // Makes ByCode the active index as a side effect. The key record needs just the code, since one
  // key field is searched.
  void GoTo(int32_t code) {
    c->SetIndexName("ByCode");
    std::vector<uint8_t> key = ClubRecord(*c, {"", code, 0});
    ASSERT_TRUE(c->Find(false, key.data(), 1, false, 0, nullptr)) << code;
  }

  // Declared first so that it is destroyed last, after whatever still works in the directory.
  TempDir dir;
  std::unique_ptr<TSession> session;
  TKSDBCursor* c = nullptr;
  std::map<int32_t, TClubber> model;  // by code
};

// Appends 2000 records, filters them and changes them at random, checking
// count and navigation in every order as it goes.
void FollowOwnChanges(CursorFiltersTest& t);

TEST_F(CursorFiltersTest, CountAndNavigationFollowTheCursorsOwnChanges) { FollowOwnChanges(*this); }

// With the filter key list kept for any share of the table, navigation in
// index order walks that list instead of the tree: it must agree all the same.
TEST_F(CursorFiltersTest, NavigationOverTheFilterKeyListFollowsTheCursorsOwnChanges) {
  TKSDBEngineManager& engine = *KSDBGetEngineManager();
  // The engine manager is shared by the whole process, so the threshold would carry over into
  // other tests if it were not put back.
  const uint8_t saved = engine.FilterIndexThreshhold();
  engine.SetFilterIndexThreshhold(100);
  // Restores the threshold in a destructor, so it also happens when the test returns early.
  struct TRestore {
    TKSDBEngineManager& Engine;
    uint8_t Value;
    ~TRestore() { Engine.SetFilterIndexThreshhold(Value); }
  } restore{engine, saved};
  FollowOwnChanges(*this);
}

// Runs as a free function so that two tests can share it under different engine settings. The
// local names repeat the fixture's members so the body reads like a test body.
void FollowOwnChanges(CursorFiltersTest& t) {
  auto& c = t.c;
  auto& model = t.model;
  auto Check = [&](const std::string& when) { t.Check(when); };
  auto GoTo = [&](int32_t code) { t.GoTo(code); };
  auto Expected = [&] { return t.Expected(); };
  auto Codes = [&] { return t.Codes(); };
  // The fixed seed repeats the same sequence of changes on each run, so a failure at operation N
  // can be reproduced.
  std::mt19937 rng(8);
  int32_t nextCode = 1;
  auto randomValues = [&](int32_t code) {
    // Names are drawn from 50 values and points from 0 to 999, so 2000 records bring many
    // duplicates into the orders by those fields, while codes stay unique.
    return TClubber{"Clubber" + std::to_string(rng() % 50), code, static_cast<int32_t>(rng() % 1000)};
  };
  for (int i = 0; i < 2000; ++i) {
    TClubber m = randomValues(nextCode++);
    std::vector<uint8_t> r = ClubRecord(*c, m);
    c->AppendRecord(r.data());
    model[m.Code] = m;
  }

  // Collects the code of each record offered to the callback, which shows what had already been
  // filtered out before it was asked.
  std::set<int32_t> seen;
  TKSDBFilterCallback notThirds = [&](TKSDBCursor* cursor, uint16_t, const uint8_t* record, int32_t) {
    const TClubber m = ReadClubber(*cursor, record);
    seen.insert(m.Code);
    return m.Code % 3 != 0;
  };
  const std::string points = "Points < 600", either = "Code > 100 OR Points > 500";
  c->AddFilter(&points, nullptr, true, {}, false, true, false, false);
  const uint32_t callback = c->AddFilter(nullptr, nullptr, false, notThirds, true, true, false, false);
  // Added after the callback filter, yet the loop below demands that the records the callback saw
  // satisfy this one too. Both expressions therefore have to be applied before the callback is
  // asked.
  c->AddFilter(&either, nullptr, true, {}, false, true, false, false);
  // An index cannot answer a callback, so its level is none, and the three filters together reach
  // no more than partial.
  EXPECT_EQ(c->FindFilter(callback)->OptimizeLevel(), olNone);
  EXPECT_EQ(c->GetFilterOptimizeLevel(), olPartial);
  // Handle 0 addresses all the filters at once, here and in the drop at the end.
  c->ActivateFilter(0);
  for (int32_t code : seen) {
    const TClubber& m = model[code];
    ASSERT_TRUE(m.Points < 600 && (m.Code > 100 || m.Points > 500)) << code;
  }
  Check("after activation");

  std::vector<uint8_t> r(c->RecordSize());
  for (int op = 1; op <= 400; ++op) {
    // Recomputed from the model before each change, so the record picked below is one the cursor
    // can reach under its filters.
    const std::set<int32_t> visible = Expected();
    const uint32_t kind = rng() % 3;
    // Below 20 visible records it appends whatever was drawn, so modifications and deletions
    // cannot empty the view.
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
        // The code stays and the other values are drawn again, so a visible record may now fail
        // the filters and has to leave both the count and the walk.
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
    // Comparing costs eight full walks of the table, so it is done every 50 operations, eight
    // times in all.
    if (op % 50 == 0) {
      Check("operation " + std::to_string(op));
      // A failed assertion inside Check returns only from Check; without this test the loop would
      // go on with a cursor known to disagree.
      if (::testing::Test::HasFatalFailure()) return;
    }
  }
  // Without filters every record is back.
  c->DropFilter(0);
  // The last Check left the cursor in physical order, so an index order is chosen again before
  // counting.
  c->SetIndexPos(1);
  EXPECT_EQ(c->RecordCount(), static_cast<int32_t>(model.size()));
  EXPECT_EQ(Codes().size(), model.size());
}

TEST_F(CursorFiltersTest, IndexedComparisonIsAnsweredByTheIndex) {
  for (int32_t code = 1; code <= 300; ++code) {
    // Points is the code modulo 40, so 7 occurs at 7, 47 and so on up to 287, eight times among
    // 300 codes.
    std::vector<uint8_t> r = ClubRecord(*c, {"Name" + std::to_string(code % 7), code, code % 40});
    c->AppendRecord(r.data());
  }
  const std::string text = "Points = 7";
  const uint32_t h = c->AddFilter(&text, nullptr, true, {}, false, true, false, false);
  // Full means that the index alone decides the filter. The answer is then read in the order of
  // slot 1, so the filter has to hold in an order other than that of the index on points.
  EXPECT_EQ(c->FindFilter(h)->OptimizeLevel(), olFull);
  EXPECT_EQ(c->GetFilterOptimizeLevel(), olFull);
  c->ActivateFilter(h);
  c->SetIndexPos(1);
  EXPECT_EQ(c->RecordCount(), 8);
  std::vector<int32_t> codes = Codes();
  EXPECT_EQ(codes, (std::vector<int32_t>{7, 47, 87, 127, 167, 207, 247, 287}));
  c->DeactivateFilter(h);
  // Deactivating is enough to bring the records back; the filter itself is still attached.
  EXPECT_EQ(c->RecordCount(), 300);
}

// The range's own count and position come back when its last filter is
// dropped or deactivated.
TEST_F(CursorFiltersTest, RangeCountsAgainWhenItsLastFilterLeaves) {
  for (int32_t code = 1; code <= 20; ++code) {
    std::vector<uint8_t> r = ClubRecord(*c, {"Name", code, code});
    c->AppendRecord(r.data());
  }
  c->SetIndexName("ByCode");
  // Just the code matters in the two bounds, as the range uses one key field. Codes 5 to 12 make
  // eight records.
  std::vector<uint8_t> low = ClubRecord(*c, {"", 5}), high = ClubRecord(*c, {"", 12});
  c->SetRange(false, low.data(), 1, high.data(), 1);
  const std::string text = "Points > 8";
  // Deactivation runs first and drops its filter at the end of the pass, so the second pass again
  // starts with the bare range.
  for (bool drop : {false, true}) {
    SCOPED_TRACE(drop ? "dropped" : "deactivated");
    const uint32_t h = c->AddFilter(&text, nullptr, true, {}, false, false, false, false);
    c->ActivateFilter(h);
    // Points equals the code, so within the range the filter keeps 9 to 12.
    EXPECT_EQ(c->RecordCount(), 4);
    GoTo(10);
    if (drop) c->DropFilter(h);
    else c->DeactivateFilter(h);
    EXPECT_EQ(c->RecordCount(), 8);
    // Record numbers count from the start of the range: code 10 is the sixth record from 5. Under
    // the filter it was the second, so a number left over from then would show.
    EXPECT_EQ(c->RecordNumber(), 6);
    EXPECT_EQ(Codes(), (std::vector<int32_t>{5, 6, 7, 8, 9, 10, 11, 12}));
    if (!drop) c->DropFilter(h);
  }
}

TEST_F(CursorFiltersTest, HandedOverHandlerServesEveryCallbackFilterAndNoExpressionFilter) {
  for (int32_t code = 1; code <= 30; ++code) {
    std::vector<uint8_t> r = ClubRecord(*c, {"Name", code, code * 10});
    c->AppendRecord(r.data());
  }
  int32_t oldCalls = 0;
  // Builds a handler that keeps codes of one parity. The counter is optional and held by pointer,
  // so the variable behind it must outlive the filters.
  auto parity = [](int32_t remainder, int32_t* calls) {
    return [remainder, calls](TKSDBCursor* cursor, uint16_t, const uint8_t* record, int32_t) {
      if (calls != nullptr) ++*calls;
      return ReadClubber(*cursor, record).Code % 2 == remainder;
    };
  };
  const std::string points = "Points > 100";
  // Two callback filters with the same handler surround an expression filter, so the handover has
  // to reach more than the first and skip the one between.
  c->AddFilter(nullptr, nullptr, false, parity(0, &oldCalls), false, false, false, false);
  c->AddFilter(&points, nullptr, true, {}, false, true, false, false);
  c->AddFilter(nullptr, nullptr, false, parity(0, &oldCalls), false, false, false, false);
  c->ActivateFilter(0);
  c->SetIndexPos(1);
  // Points is ten times the code, so the expression keeps codes from 11 on and the handlers keep
  // the even ones.
  EXPECT_EQ(Codes(), (std::vector<int32_t>{12, 14, 16, 18, 20, 22, 24, 26, 28, 30}));

  c->SetFilterEventHandlers(parity(1, nullptr));
  // An empty handler could not be asked: the filters keep the one they have.
  c->SetFilterEventHandlers({});
  // Code 7 is refused by the old handler and accepted by the new one, so a direct call tells which
  // of them a filter holds.
  std::vector<uint8_t> odd = ClubRecord(*c, {"Name", 7, 70});
  for (int32_t i = 0; i < c->CursorFilters().FilterCount(); ++i) {
    const TKSDBFilter* f = c->CursorFilters().FilterAt(i);
    SCOPED_TRACE(i);
    if (f->IsCallbackFilter()) {
      ASSERT_TRUE(f->OnFilter());
      EXPECT_TRUE(f->OnFilter()(c, static_cast<uint16_t>(c->RecordSize()), odd.data(), 7));
    } else {
      EXPECT_FALSE(f->OnFilter());
      EXPECT_EQ(f->FilterExpr(), points);
    }
  }
  // Taken after the direct calls, so it isolates what the reactivation does.
  const int32_t callsBefore = oldCalls;
  c->DeactivateFilter(0);
  c->ActivateFilter(0);
  // Had one callback filter kept the old handler, even and odd would both be required and the
  // result would be empty.
  EXPECT_EQ(Codes(), (std::vector<int32_t>{11, 13, 15, 17, 19, 21, 23, 25, 27, 29}));
  EXPECT_EQ(oldCalls, callsBefore);
}

}  // namespace
}  // namespace kstest

namespace kstest {
namespace {

using namespace ksdb;
using namespace kstest::tables;

// Name (string 40) and Notes (memo), both in the full-text index.
TEST(CursorMemoFiltersTest, MemoValuesAndTextSearchesThroughTheCursor) {
  TempDir dir;
  TSession session(dir.path());
  TKSDBTableDefinition definition;
  definition.FieldDefinitions = {MakeField(1, "Name", KSDB_TYPE_STRING, 40),
                                 MakeField(2, "Notes", KSDB_TYPE_BLOB, 0, KSDB_SUBTYPE_MEMO)};
  // The fields get their place in the record here, before the definition is used to create the
  // table.
  LayOutFields(definition.FieldDefinitions);
  definition.IndexDefinitions[0] = TKSDBIndexDefinition::AutoPrimary();
  TKSDBIndexDefinition text = TKSDBIndexDefinition::FullText();
  text.KeyFieldCount = 2;
  text.KeyFields[0] = 1;
  text.KeyFields[1] = 2;
  definition.IndexDefinitions[KSDB_TEXT_INDEX_POS] = text;
  // The handle from creation is closed at once; the test works through a cursor opened by the
  // session.
  session.Db().CloseTable(session.Db().CreateTable("Notes", definition, false, true, false), true, false, false,
                          false);
  TKSDBCursor* c = session.Open("Notes", true);

  const char* words[] = {"apple", "berry", "cherry", "the", "and"};
  std::mt19937 rng(4);
  std::map<std::string, std::string> notesByName;
  for (int i = 0; i < 60; ++i) {
    std::string notes;
    for (int w = 0; w < 3; ++w) notes += std::string(w ? " " : "") + words[rng() % 5];
    // Cleared after the words were drawn, so the random sequence does not depend on it. Records 0,
    // 10 and so on up to 50 have no notes.
    if (i % 10 == 0) notes.clear();
    const std::string name = "N" + std::to_string(i);
    notesByName[name] = notes;
    std::vector<uint8_t> r(c->RecordSize(), 0);
    c->InitRecord(r.data());
    c->PutField(1, r.data(), name.c_str());
    // For empty notes the BLOB is not opened at all, so those records are appended with an
    // untouched memo field.
    if (!notes.empty()) {
      int32_t size = 0;
      c->OpenBlob(2, r.data(), KSDB_BLOB_READWRITE, false, false, size);
      c->PutBlob(2, r.data(), 0, notes.data(), static_cast<int32_t>(notes.size()));
    }
    c->AppendRecord(r.data());
    // The BLOB opened for writing is released after the append, which still needs its content. The
    // check skips records whose memo was not opened.
    if (c->ValidBlobHandle(2, r.data())) c->FreeBlob(2, r.data(), false, false);
  }
  // Answers a filter by walking the cursor and also holds the record count to what the walk found.
  // The filter is dropped before returning, so the calls do not influence each other.
  auto names = [&](const std::string& filter) {
    const uint32_t h = c->AddFilter(&filter, nullptr, true, {}, false, true, false, false);
    c->ActivateFilter(h);
    std::set<std::string> out;
    std::vector<uint8_t> r(c->RecordSize());
    c->SetToBegin();
    while (c->GetNextRecord(r.data()) == 0) {
      // Room for the 40 characters of the column and a terminator.
      char name[41] = {};
      bool blank = false;
      c->GetField(1, r.data(), name, blank);
      out.insert(name);
    }
    EXPECT_EQ(c->RecordCount(), static_cast<int32_t>(out.size())) << filter;
    c->DropFilter(h);
    return out;
  };
  // The brute-force answer over the notes in memory. A plain substring search is enough, because
  // none of the words contains another.
  auto where = [&](const std::function<bool(const std::string&)>& keep) {
    std::set<std::string> out;
    for (const auto& [name, notes] : notesByName) {
      if (keep(notes)) out.insert(name);
    }
    return out;
  };
  // A memo read record by record.
  EXPECT_EQ(names("Notes LIKE '%cherry%'"),
            where([](const std::string& n) { return n.find("cherry") != std::string::npos; }));
  // Text searches answered through the full-text index: the set and the
  // count come from the index alone (records appended in order, so record
  // number i + 1 is "N<i>").
  auto indexAnswer = [&](const std::string& filter) {
    // Reads the filter's bitmap directly instead of walking, so a later test of each record cannot
    // hide a wrong answer from the index.
    const uint32_t h = c->AddFilter(&filter, nullptr, true, {}, false, true, false, false);
    EXPECT_EQ(c->FindFilter(h)->OptimizeLevel(), olFull) << filter;
    c->ActivateFilter(h);
    std::set<std::string> out;
    // Starts before the first record number. Each step moves on to the next set bit, and bit 1
    // stands for N0.
    int32_t n = 0;
    while (c->CursorFilters().FilterBitmap().NextBitSet(n)) out.insert("N" + std::to_string(n - 1));
    EXPECT_EQ(c->RecordCount(), static_cast<int32_t>(out.size())) << filter;
    c->DropFilter(h);
    return out;
  };
  // Two words in one search must both occur, in either order and not necessarily side by side.
  EXPECT_EQ(indexAnswer("TEXTSEARCH('apple berry' IN Notes)"), where([](const std::string& n) {
              return n.find("apple") != std::string::npos && n.find("berry") != std::string::npos;
            }));
  // The star searches by prefix: of the five words just berry begins with ber.
  EXPECT_EQ(indexAnswer("TEXTSEARCH('ber*' IN Notes)"),
            where([](const std::string& n) { return n.find("berry") != std::string::npos; }));
  // Only stop words: no record through the index.
  EXPECT_TRUE(indexAnswer("TEXTSEARCH('the and' IN Notes)").empty());
  // Navigation tests each record again by the search of its value.
  std::set<std::string> cherryOrN1 =
      where([](const std::string& n) { return n.find("cherry") != std::string::npos; });
  // N1 belongs to the answer through its name, whatever its notes hold; if it already qualified,
  // the set absorbs the duplicate.
  cherryOrN1.insert("N1");
  EXPECT_EQ(names("TEXTSEARCH('cherry' IN Notes) OR Name = 'N1'"), cherryOrN1);
  // The session is a local object here, so the cursor has to be destroyed by hand before the end
  // of the scope.
  c->Destroy();
}

}  // namespace
}  // namespace kstest
