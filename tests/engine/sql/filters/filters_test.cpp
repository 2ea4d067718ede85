// Filters and the filter optimizer over a table of real files and indexes:
// random filter trees against brute-force evaluation, the levels and index
// answers the optimizer gives, the answers for NULLs and stop words, the
// upkeep of sets after the table's own changes, and the errors.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <iterator>
#include <map>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "engine/storage/ksdbcn/errors.h"
#include "engine/storage/ksdbcn/types.h"
#include "engine/storage/ksdben/engine_error.h"
#include "engine/storage/ksdben/optimizer.h"
#include "tests/engine/sql/filters/filter_fixture.h"
#include "tests/support/scale.h"

namespace kstest {
namespace {

using namespace ksdb;

// Runs the action and gives the code of the engine error it throws, or 0 if it returns normally.
// An exception of another type passes through and fails the test. When nothing is thrown, the
// message string keeps what an earlier call left in it, so test the code before the text.
uint16_t CodeOf(const std::function<void()>& action, std::string* message = nullptr) {
  try {
    action();
  } catch (const EKSDBEngineError& e) {
    if (message != nullptr) *message = e.ErrorMessage();
    return e.ErrorCode();
  }
  return 0;
}

// Holds exactly the eight words that RandomRow draws by index, so a change in length must be
// matched there. Two words begin with "ber", which gives the prefix search "ber*" more than one
// word to find, and "the" and "and" serve as the stop words of the text search test.
const char* const kVocabulary[] = {"apple", "berry", "cherry", "bertha", "date", "the", "and", "of"};

// Builds a row from successive draws of the caller's generator. Adding, removing or reordering a
// draw changes all later rows of a test with a fixed seed, and several tests rely on how many rows
// hold a given value.
TRow RandomRow(std::mt19937& rng) {
  // Gives 0 to n - 1, so n must be at least 1. For example, pick(101) - 50 below covers -50 to 50
  // inclusive.
  auto pick = [&](int n) { return static_cast<int32_t>(rng() % static_cast<uint32_t>(n)); };
  auto letters = [&](const char* alphabet, int from, int to) {
    // The length has both ends included: letters("ABCD", 1, 3) draws pick(3), which is 0 to 2, and
    // adds 1. With a lower end of 1 the text is never empty, so a blank value comes only from
    // leaving the optional unset.
    std::string s;
    const int length = from + pick(to - from + 1);
    for (int i = 0; i < length; ++i) s += alphabet[pick(static_cast<int>(std::strlen(alphabet)))];
    return s;
  };
  TRow r;
  // About one row in ten keeps this field unset, which stores a blank. Mixing upper and lower case
  // makes the case-sensitive and the case-insensitive index give different answers for the same
  // letters.
  if (pick(10) != 0) r.Name = letters("ABCabc", 1, 3);
  r.Code = letters("ABCD", 1, 3);
  if (pick(10) != 0) r.Qty = pick(101) - 50;
  if (pick(10) != 0) r.Points = pick(101);
  if (pick(10) != 0) r.Ratio = pick(10000) / 100.0;
  r.Flag = pick(2) == 0;
  const int words = pick(4);
  // Joins up to three words with single spaces. A word may repeat, and with no draws the field
  // stays empty.
  for (int i = 0; i < words; ++i) r.Words += std::string(i ? " " : "") + kVocabulary[pick(8)];
  return r;
}

// Random filter text.  String columns that may be blank are compared only
// by = and <> (and their prefix and IN forms): ordering comparisons of them
// and comparisons with a NULL string are pinned separately below.
class TreeMaker {
 public:
  explicit TreeMaker(uint32_t seed) : rng(seed) {}

  // Each level below the given depth either stops at a single comparison or nests one or two
  // subtrees. Depth 0 forces a comparison, so Tree(3) ends after at most three levels with no more
  // than eight comparisons. The parentheses keep the drawn structure independent of operator
  // precedence.
  std::string Tree(int depth) {
    if (depth <= 0 || pick(3) == 0) return Atom();
    switch (pick(5)) {
      case 0: return "NOT (" + Tree(depth - 1) + ")";
      case 1: case 2: return "(" + Tree(depth - 1) + ") AND (" + Tree(depth - 1) + ")";
      // Takes 3 and 4, so OR is drawn as often as AND, each twice as often as NOT.
      default: return "(" + Tree(depth - 1) + ") OR (" + Tree(depth - 1) + ")";
    }
  }

 private:
  int pick(int n) { return static_cast<int>(rng() % static_cast<uint32_t>(n)); }
  // Both ends can be drawn: Int(-60, 60) adds pick(121), 0 to 120, to -60.
  std::string Int(int from, int to) { return std::to_string(from + pick(to - from + 1)); }
  std::string Op() {
    static const char* ops[] = {"=", "<>", "<", "<=", ">", ">="};
    return ops[pick(6)];
  }
  // Gives 1 to maxLength letters, so no random tree compares with an empty string. That case is
  // left to the NULL test, where it has fixed answers.
  std::string Text(const char* alphabet, int maxLength) {
    std::string s;
    const int length = 1 + pick(maxLength);
    for (int i = 0; i < length; ++i) s += alphabet[pick(static_cast<int>(std::strlen(alphabet)))];
    return s;
  }
  // Gives one comparison, picked from 18 shapes. Some can be answered by an index, others, such as
  // Ratio or Qty + 1, have to be evaluated record by record, so trees that combine them reach the
  // full, partial and unoptimized levels.
  std::string Atom() {
    switch (pick(18)) {
      // The constants reach past the stored range of -50 to 50, so that some comparisons select no
      // record or all that have a value. Points does the same with -5 to 105 around 0 to 100.
      case 0: return "Qty " + Op() + " " + Int(-60, 60);
      case 1: return "Points " + Op() + " " + Int(-5, 105);
      // The low bound is at most 0 and the high bound at least 0, so the range is never reversed,
      // though it may shrink to the single value 0.
      case 2: return std::string(pick(2) ? "" : "NOT ") + "Qty BETWEEN " + Int(-50, 0) + " AND " + Int(0, 50);
      case 3: return "Qty " + std::string(pick(2) ? "IN" : "NOT IN") + " (" + Int(-50, 50) + ", " + Int(-50, 50) +
                     ", " + Int(-50, 50) + ")";
      case 4: return "Name " + std::string(pick(2) ? "=" : "<>") + " '" + Text("ABCabc", 3) + "'";
      case 5: return "Name " + std::string(pick(2) ? "=" : "<>") + " '" + Text("ABCabc", 2) + "*'";
      case 6: return "UPPER(Name) = UPPER('" + Text("ABCabc", 3) + "')";
      case 7: return "Name IN ('" + Text("ABC", 2) + "', '" + Text("abc", 2) + "')";
      case 8: return "Code " + Op() + " '" + Text("ABCD", 3) + "'";
      case 9: return std::string(pick(2) ? "" : "NOT ") + "Code BETWEEN 'B' AND 'C" + Text("ABCD", 2) + "'";
      case 10: return "Ratio " + Op() + " " + Int(0, 100);
      case 11: return pick(2) ? "Flag" : "Flag = FALSE";
      case 12: return "Qty IS " + std::string(pick(2) ? "" : "NOT ") + "NULL";
      case 13: return "Name IS " + std::string(pick(2) ? "" : "NOT ") + "NULL";
      case 14: return pick(2) ? "TRUE" : "1 = 2";
      case 15: return "Qty + 1 > " + Int(-50, 50);
      case 16: return Int(-50, 50) + " < Qty";
      default: return "Name LIKE '" + Text("ABC", 2) + "%'";
    }
  }
  std::mt19937 rng;
};

class FilterTest : public ::testing::Test {
 protected:
  // Adds a filter by text and returns its handle. The optimizer's results can be read from the
  // filter straight away, but it selects nothing until it is activated.
  static uint32_t Add(TFilterTable& t, const std::string& text, bool costs = true) {
    return t.Filters->AddFilter(&text, nullptr, true, TKSDBFilterCallback(), false, costs, false, false);
  }
  // Adds, activates, reads and drops one filter. The bitmap read here combines the active filters
  // of the table, so it equals the answer to this text only if the caller has no other filter
  // active. The members are copied out before the drop, and the count kept beside the set has to
  // agree with them.
  static std::set<int32_t> Answer(TFilterTable& t, const std::string& text) {
    uint32_t h = Add(t, text);
    t.Filters->ActivateFilter(h);
    std::set<int32_t> out = TFilterTable::Members(t.Filters->FilterBitmap());
    EXPECT_EQ(t.Filters->FilterRecordCount(), static_cast<int32_t>(out.size())) << text;
    t.Filters->DropFilter(h);
    return out;
  }
  // Reads the level without activating the filter, so no set is needed for it. The level is copied
  // before the drop because the filter pointer must not be used after that.
  static TKSDBOptimizeLevel Level(TFilterTable& t, const std::string& text) {
    uint32_t h = Add(t, text);
    TKSDBOptimizeLevel level = t.Filters->FindFilter(h)->OptimizeLevel();
    t.Filters->DropFilter(h);
    return level;
  }
};

// Both tables get the same rows in the same order, so their record numbers match and one
// brute-force answer from the plain table can be compared with both.
TEST_F(FilterTest, RandomTreesEqualBruteForceWithAndWithoutIndexes) {
  TFilterTable indexed("FiltersIndexed", true), plain("FiltersPlain", false);
  std::mt19937 rng(2026);
  for (int i = 0; i < Scaled(20000); ++i) {
    TRow row = RandomRow(rng);
    indexed.Append(row);
    plain.Append(row);
  }
  TreeMaker maker(11);
  std::map<TKSDBOptimizeLevel, int> levels;
  for (int i = 0; i < 200; ++i) {
    const std::string text = maker.Tree(3);
    const std::set<int32_t> want = plain.BruteForce(text);
    ASSERT_EQ(Answer(indexed, text), want) << text;
    ASSERT_EQ(Answer(plain, text), want) << text;
    // Adds the text once more just for its level, after the answers have been compared. The tally
    // guards against a test that passes while every tree is evaluated record by record.
    ++levels[Level(indexed, text)];
  }
  // The index paths were taken, not only evaluation.
  EXPECT_GT(levels[olFull], 20);
  EXPECT_GT(levels[olPartial], 20);
}

// Both tables stay empty, so these levels follow from the shape of the text and the indexes alone.
// With rows present, costs can lower a level: "Qty > 5 AND Points < 10" is full here, while the
// similar "Points > 10 AND Qty = 5" becomes partial in the next test.
TEST_F(FilterTest, LevelsOfTheOptimizer) {
  TFilterTable t("FiltersLevels", true), plain("FiltersLevelsPlain", false);
  struct Case {
    const char* text;
    TKSDBOptimizeLevel indexed;
  } cases[] = {
      {"Qty = 5", olFull},
      {"5 = Qty", olFull},  // the column is moved to the left
      {"Qty > 5 AND Points < 10", olFull},
      {"Qty = 5 AND Ratio > 1", olPartial},
      {"Ratio > 1", olNone},
      {"TRUE", olFull},  // a constant alone
      {"Qty = 5 AND TRUE", olPartial},
      {"Name <> 'A*'", olPartial},
      {"Name = 'A*'", olFull},
      {"Qty IN (1, 2, Points)", olNone},
      {"Qty IN (1, 2)", olFull},
      {"Qty NOT IN (1, 2)", olFull},
      {"Qty NOT BETWEEN 1 AND 5", olFull},
      {"NOT (Qty = 5)", olPartial},
      {"Qty = 5 OR Ratio > 1", olNone},
      {"Qty = 5 OR Points > 3", olFull},
      {"UPPER(Name) = UPPER('ab')", olFull},
      {"UPPER(Name) = 'AB'", olNone},
      {"TEXTSEARCH('apple' IN Words)", olFull},
      {"TEXTSEARCH('apple' IN Name)", olNone},
      {"Qty + 1 = 5", olNone},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Level(t, c.text), c.indexed) << c.text;
    // Without indexes only the bare constant is still full. Joined to an unindexed comparison, as
    // in "Qty = 5 AND TRUE", it does not lift the level above none.
    const bool constant = std::string(c.text) == "TRUE";
    EXPECT_EQ(Level(plain, c.text), constant ? olFull : olNone) << c.text;
  }
  // The cursor's level is the AND of every filter's, active or not.
  EXPECT_EQ(t.Filters->GetFilterOptimizeLevel(), olNone);
  // The filter is never activated, yet it raises the cursor's level from none to full. Adding the
  // unindexed Ratio filter then makes it partial: one side has an index answer and the other does
  // not.
  uint32_t a = Add(t, "Qty = 1");
  EXPECT_EQ(t.Filters->GetFilterOptimizeLevel(), olFull);
  Add(t, "Ratio > 1");
  EXPECT_EQ(t.Filters->GetFilterOptimizeLevel(), olPartial);
  // Handle 0 stands for all filters, so both go at once.
  t.Filters->DropFilter(0);
  EXPECT_EQ(t.Filters->FilterCount(), 0);
  (void)a;
}

TEST_F(FilterTest, IndexChoiceCostsAndReordering) {
  TFilterTable t("FiltersCosts", true);
  std::mt19937 rng(5);
  for (int i = 0; i < 3000; ++i) t.Append(RandomRow(rng));

  // Two indexes lead with Name: a plain comparison takes the case-sensitive
  // one, UPPER on both sides the case-insensitive one.
  uint32_t h = Add(t, "Name = 'ab'");
  // The number is the position of the chosen index: 1 is NameCS and 2 is NameCI, in the same
  // numbering that makes ByQty 4 in later tests.
  EXPECT_EQ(t.Filters->FindFilter(h)->FilterTokens()->FOptimizeNumber, 1);
  h = Add(t, "UPPER(Name) = UPPER('ab')");
  EXPECT_EQ(t.Filters->FindFilter(h)->FilterTokens()->FOptimizeNumber, 2);
  t.Filters->DropFilter(0);

  // The cheap conjunct moves to the left of the chain.
  h = Add(t, "Ratio > 50 AND Qty = 5");
  TKSDBFilter* f = t.Filters->FindFilter(h);
  EXPECT_TRUE(f->Rewritten());
  // The root is the AND, its left child the first comparison and that one's left child the column.
  // The text puts Ratio there, so finding Qty shows that the conjuncts were swapped.
  EXPECT_EQ(f->FilterTokens()->FLeftExpToken->FLeftExpToken->FFieldName, "Qty");
  EXPECT_EQ(f->OptimizeLevel(), olPartial);
  // Few records for Qty = 5, many for Points > 10: testing Qty's records is
  // cheaper than reading Points' keys, so Points is demoted.
  h = Add(t, "Points > 10 AND Qty = 5");
  // Of 3000 rows about 2700 have a Qty, spread over 101 values, so some 27 match Qty = 5. Points >
  // 10 covers 90 of 101 values, or about 2400 rows. Reading that many keys costs more than testing
  // 27 records.
  f = t.Filters->FindFilter(h);
  EXPECT_EQ(f->OptimizeLevel(), olPartial);
  TKSDBExprToken* root = f->FilterTokens();
  EXPECT_EQ(root->FLeftExpToken->FOptimizeLevel, olFull);
  EXPECT_EQ(root->FRightExpToken->FOptimizeLevel, olNone);
  // With Points demoted, the estimate for the whole AND is the count of the one conjunct still
  // answered by its index.
  EXPECT_EQ(root->FOptimizeCount, root->FLeftExpToken->FOptimizeCount);
  // Counts from the index statistics match what the set holds.
  h = Add(t, "Qty = 5");
  f = t.Filters->FindFilter(h);
  t.Filters->ActivateFilter(h);
  // The two filters added before are still in the list but inactive, so the combined count is that
  // of Qty = 5 alone.
  EXPECT_EQ(f->FilterTokens()->FOptimizeCount, t.Filters->FilterRecordCount());
  // The cost is counted in integers, multiplying before dividing. For 27 keys it is 243 plus 972 /
  // 10 = 97, together 340; dividing first would round differently.
  EXPECT_EQ(f->FilterTokens()->FOptimizeCost,
            f->FilterTokens()->FOptimizeCount * 9 + f->FilterTokens()->FOptimizeCount * 9 * 4 / 10);
  t.Filters->DropFilter(0);
  // Swapping and demoting conjuncts may change the cost but must not change the answer.
  EXPECT_EQ(t.BruteForce("Points > 10 AND Qty = 5"), Answer(t, "Points > 10 AND Qty = 5"));
}

// What the index answers for blank values and NULL constants, as the index
// answer is defined: a string column orders blank values as empty text and
// NULL as the empty key, other columns keep NULL apart ("column >= NULL"
// means "column = NULL", "column > NULL" selects nothing).
TEST_F(FilterTest, NullsThroughTheIndex) {
  // One record has Name and Qty blank, three have both set, and Points is blank in all four.
  TFilterTable t("FiltersNulls", true);
  TRow blank;
  blank.Code = "A";
  TRow a = blank, m = blank, z = blank;
  a.Name = "A", a.Qty = 1;
  m.Name = "M", m.Qty = 5;
  z.Name = "Z", z.Qty = 9;
  const int32_t rb = t.Append(blank), ra = t.Append(a), rm = t.Append(m), rz = t.Append(z);
  const std::set<int32_t> all = {rb, ra, rm, rz};
  struct Case {
    const char* text;
    std::set<int32_t> want;
  } cases[] = {
      {"Name < 'M'", {rb, ra}},       {"Name <= 'M'", {rb, ra, rm}},     {"Name > 'M'", {rz}},
      {"Name >= 'M'", {rm, rz}},      {"Name < ''", {}},                 {"Name <= ''", {rb}},
      {"Name > ''", {ra, rm, rz}},    {"Name >= ''", all},               {"Name IS NULL", {rb}},
      {"Name IS NOT NULL", {ra, rm, rz}}, {"Name <> 'M'", {rb, ra, rz}}, {"Qty IS NULL", {rb}},
      {"Qty IS NOT NULL", {ra, rm, rz}},  {"Qty <> 5", {rb, ra, rz}},    {"Qty < 5", {ra}},
      {"Qty NOT BETWEEN 2 AND 9", {rb, ra}},
  };
  // Blank Qty values stay out of a plain ordering but belong to the negated forms: "Qty < 5" gives
  // only the record with 1, while "Qty <> 5" and "Qty NOT BETWEEN 2 AND 9" include the blank one
  // too. The level is checked first, since only a full level shows that the index gave the answer.
  for (const Case& c : cases) {
    EXPECT_EQ(Level(t, c.text), olFull) << c.text;
    EXPECT_EQ(Answer(t, c.text), c.want) << c.text;
  }
  // A NULL constant of another type reaches the filter only in a prepared
  // tree (the SQL engine's parameters).
  struct NullCase {
    const char* text;
    std::set<int32_t> want;
  } nullCases[] = {{"Qty > 0", {}},   {"Qty < 0", {}},       {"Qty >= 0", {rb}},
                   {"Qty <= 0", {rb}}, {"Qty <> 0", {ra, rm, rz}}, {"Points >= 0", all}};
  for (const NullCase& c : nullCases) {
    TKSDBExprToken* tree = t.Prepare(c.text);
    // The 0 in the text only gives the constant its place and type; marking it NULL before the
    // tree is added turns "Qty >= 0" into "Qty >= NULL", which selects the blank record. This
    // expects the constant on the right of the comparison. "Points >= 0" selects all four because
    // no row has Points.
    tree->FRightExpToken->FIsNull = true;
    uint32_t h = t.Filters->AddFilter(nullptr, tree, true, TKSDBFilterCallback(), false, true, false, false);
    EXPECT_EQ(t.Filters->FindFilter(h)->OptimizeLevel(), olFull) << c.text;
    t.Filters->ActivateFilter(h);
    EXPECT_EQ(TFilterTable::Members(t.Filters->FilterBitmap()), c.want) << c.text;
    t.Filters->DropFilter(h);
  }
}

TEST_F(FilterTest, TextSearchThroughTheFullTextIndex) {
  TFilterTable t("FiltersText", true);
  std::mt19937 rng(9);
  for (int i = 0; i < 2000; ++i) t.Append(RandomRow(rng));
  // Works out the expected records from the stored text of each one, without the index tree. Every
  // slot can be read and dereferenced because this test deletes nothing.
  auto byValue = [&](const std::string& search) {
    std::set<int32_t> out;
    const TKSDBFieldDefinition* words = t.Data->GetFieldDefinitionByNumber(7);
    for (int32_t n = 1; n <= t.PhysicalRecordsUsed(); ++n) {
      auto r = t.Read(n);
      // The value starts one byte after the field's offset, behind the byte that tells whether it
      // is set. The length is bounded by the field size, so a value that fills the field is not
      // read past its end.
      const char* value = reinterpret_cast<const char*>(r->data() + words->Offset + 1);
      if (t.Text->TextSearch("Words", search, std::string(value, strnlen(value, words->DataSize)))) out.insert(n);
    }
    return out;
  };
  // The searches cover one word, two words, a prefix and mixed case. The stored words are all
  // lower case, so "CHERRY date" finds records only if case is ignored.
  for (const char* search : {"apple", "apple berry", "ber*", "CHERRY date"}) {
    const std::string text = std::string("TEXTSEARCH('") + search + "' IN Words)";
    EXPECT_EQ(Level(t, text), olFull) << text;
    const std::set<int32_t> want = byValue(search);
    // An empty expectation would let an index that finds nothing pass.
    EXPECT_FALSE(want.empty()) << search;
    EXPECT_EQ(Answer(t, text), want) << text;
    std::set<int32_t> narrowed, qty = t.BruteForce("Qty > 0");
    // The algorithm needs sorted input, which both sets provide.
    std::set_intersection(want.begin(), want.end(), qty.begin(), qty.end(),
                          std::inserter(narrowed, narrowed.end()));
    EXPECT_EQ(Answer(t, text + " AND Qty > 0"), narrowed) << text;
  }
  // A search of stop words alone holds for every value but finds no record
  // through the index.
  EXPECT_TRUE(t.Text->TextSearch("Words", "the and", "cherry date"));
  EXPECT_TRUE(Answer(t, "TEXTSEARCH('the and' IN Words)").empty());
}

TEST_F(FilterTest, SetsStayCurrentAfterTheTablesOwnChanges) {
  TFilterTable t("FiltersUpkeep", true);
  std::mt19937 rng(77);
  std::vector<int32_t> live;
  for (int i = 0; i < 1500; ++i) live.push_back(t.Append(RandomRow(rng)));
  t.Nav->SetIndexPos(4);  // ByQty
  t.Filters->RefreshRangeAndFilters();

  std::set<int32_t> seen;
  // Notes every record it is asked about and keeps those with an even Points value. The leading
  // byte is tested first, so a blank Points is rejected without reading the number behind it.
  TKSDBFilterCallback evenPoints = [&](TKSDBCursor*, uint16_t, const uint8_t* record, int32_t number) {
    seen.insert(number);
    const TKSDBFieldDefinition* p = t.Data->GetFieldDefinitionByNumber(4);
    return record[p->Offset] != 0 && KSDBGetInt32(record + p->Offset + 1) % 2 == 0;
  };
  const std::string byIndex = "Qty > -20", scanned = "Ratio < 60 OR Name = 'A*'";
  uint32_t f1 = Add(t, byIndex);
  // Given neither text nor tree, this filter decides through the callback alone. It is added
  // second but ends up last, so the two text filters narrow the records before it runs.
  uint32_t cb = t.Filters->AddFilter(nullptr, nullptr, false, evenPoints, true, true, false, false);
  uint32_t f2 = Add(t, scanned);
  // Filters without UseExisting stand before those with it.
  ASSERT_EQ(t.Filters->FilterAt(2)->Handle(), static_cast<int32_t>(cb));
  t.Filters->ActivateFilter(0);
  (void)f1;
  (void)f2;

  // Recomputes the answer from the live records. The callback is asked only after both texts hold;
  // otherwise this function would itself add records to the seen set that the check after
  // activation forbids.
  auto expected = [&] {
    std::set<int32_t> a = t.BruteForce(byIndex), b = t.BruteForce(scanned), out;
    for (int32_t n : a) {
      auto r = t.Read(n);
      if (b.count(n) && evenPoints(nullptr, 0, r->data(), n)) out.insert(n);
    }
    return out;
  };
  // Compares four views of the same answer: the combined set, its count, the navigator's count and
  // a walk of the active index.
  auto check = [&](const std::string& when) {
    const std::set<int32_t> want = expected();
    ASSERT_EQ(TFilterTable::Members(t.Filters->FilterBitmap()), want) << when;
    ASSERT_EQ(t.Filters->FilterRecordCount(), static_cast<int32_t>(want.size())) << when;
    ASSERT_EQ(t.Nav->RecordCount(), static_cast<int32_t>(want.size())) << when;
    std::vector<int32_t> walk = t.WalkIndex();
    ASSERT_EQ(std::set<int32_t>(walk.begin(), walk.end()), want) << when;
    // Turning the walk into a set hides a record visited twice, so the length is compared as well.
    ASSERT_EQ(walk.size(), want.size()) << when;
  };
  check("after activation");
  // The callback saw only records the filters before it kept.
  std::set<int32_t> kept = t.BruteForce(byIndex), both = t.BruteForce(scanned);
  // Must come before the first change to the table, because the seen numbers describe the records
  // as they were at activation.
  for (int32_t n : seen) ASSERT_TRUE(kept.count(n) && both.count(n)) << n;

  for (int step = 0; step < 300; ++step) {
    const int kind = static_cast<int>(rng() % 3);
    // Appending when few records are left keeps the list from running empty, which the modulo in
    // the other two branches relies on.
    if (kind == 0 || live.size() < 100) {
      live.push_back(t.Append(RandomRow(rng)));
    } else if (kind == 1) {
      t.Modify(live[rng() % live.size()], RandomRow(rng));
    } else {
      const size_t i = rng() % live.size();
      t.Delete(live[i]);
      live.erase(live.begin() + static_cast<std::ptrdiff_t>(i));
    }
    // A check evaluates both texts over the whole table, so it runs on 15 of the 300 steps. An
    // error in upkeep may therefore lie up to 20 steps before the message that reports it.
    if (step % 20 == 0) check("step " + std::to_string(step));
  }
  check("at the end");
  // A rebuild from scratch agrees with the patched sets.
  t.Filters->RefreshRangeAndFilters();
  check("after a refresh");
  // Deactivating and activating again builds from the table as it is now.
  t.Filters->DeactivateFilter(0);
  t.Filters->ActivateFilter(0);
  check("after activating again");
}

TEST_F(FilterTest, SmallCombinedSetsKeepAKeyList) {
  TFilterTable t("FiltersKeys", true);
  std::mt19937 rng(3);
  for (int i = 0; i < 2000; ++i) t.Append(RandomRow(rng));
  // The key list is tied to an index, so ByQty is made active before the filter is, and its
  // position is expected back below.
  t.Nav->SetIndexPos(4);
  t.Filters->RefreshRangeAndFilters();
  uint32_t h = Add(t, "Qty = 7");
  t.Filters->ActivateFilter(h);
  const int32_t count = t.Filters->FilterRecordCount();
  ASSERT_GT(count, 0);
  // With 2000 records the limit is 20, and Qty = 7 matches about 18 of them. A different seed or
  // row count can push the set over the limit, and then no list would be kept.
  ASSERT_LE(count * 100, t.PhysicalRecordsUsed());  // within the 1 percent
  EXPECT_EQ(static_cast<int32_t>(t.Filters->FilterKeys().size()), count);
  EXPECT_EQ(t.Filters->FilterKeyIndexPos(), 4);
  // A modify moves the record out of the list, an append brings one in.
  const int32_t first = *TFilterTable::Members(t.Filters->FilterBitmap()).begin();
  TRow other;
  other.Qty = 8;
  // The whole row is replaced, and Qty becomes 8, so the record leaves both the set and the list.
  t.Modify(first, other);
  EXPECT_EQ(static_cast<int32_t>(t.Filters->FilterKeys().size()), count - 1);
  TRow seven;
  seven.Qty = 7;
  t.Append(seven);
  EXPECT_EQ(static_cast<int32_t>(t.Filters->FilterKeys().size()), count);
  EXPECT_EQ(t.Filters->FilterRecordCount(), count);
  // A large set keeps none.
  t.Filters->DropFilter(0);
  h = Add(t, "Qty > 0");
  t.Filters->ActivateFilter(h);
  EXPECT_TRUE(t.Filters->FilterKeys().empty());
}

TEST_F(FilterTest, ResetFilterRebuildsOnlyForChangedParameters) {
  TFilterTable t("FiltersReset", true);
  for (int i = 0; i < 50; ++i) {
    TRow r;
    r.Qty = i % 10;
    t.Append(r);
  }
  uint32_t h = Add(t, "Qty = 0");
  // Points into the filter's own tree, so it can be used only while the filter exists.
  TKSDBExprToken* constant = t.Filters->FindFilter(h)->FilterTokens()->FRightExpToken;
  auto* outer = new TKSDBExprToken();
  outer->FTokenType = etFIELD;
  outer->FDataType = KSDB_TYPE_INTEGER;
  // Four bytes hold the 32-bit integer that the handler writes through the token's value.
  outer->SetDataSize(4);
  constant->FParamExpToken = outer;
  int32_t outerValue = 3;
  // Reads outerValue by reference, so assigning a new number is enough for the next reset to see a
  // changed parameter.
  TKSDBFieldValueCallback handler = [&](const void*, TKSDBExprToken* node, void*) {
    node->FIsNull = false;
    KSDBPutInt32(node->Value(), outerValue);
  };
  // The filter was never activated before this call, yet its records are expected in the combined
  // set. The parameter's 3 replaces the 0 of the text, which selects five of the 50 rows.
  t.Filters->ResetFilter(h, nullptr, handler, 0, false);
  EXPECT_EQ(TFilterTable::Members(t.Filters->FilterBitmap()), t.BruteForce("Qty = 3"));
  // Unchanged parameters rebuild nothing: a bit taken out stays out.
  TKSDBSparseBitmap* set = t.Filters->FindFilter(h)->FilterBitmap();
  const int32_t some = *TFilterTable::Members(*set).begin();
  set->ClearBit(some);
  t.Filters->ResetFilter(h, nullptr, handler, 0, false);
  EXPECT_FALSE(set->BitSet(some));
  // The last argument forces a rebuild although the parameter is still 3, which brings the cleared
  // bit back.
  t.Filters->ResetFilter(h, nullptr, handler, 0, true);
  EXPECT_TRUE(set->BitSet(some));
  outerValue = 4;
  t.Filters->ResetFilter(h, nullptr, handler, 0, false);
  EXPECT_EQ(TFilterTable::Members(t.Filters->FilterBitmap()), t.BruteForce("Qty = 4"));
  // The token belongs to the test, and the filter outlives it, so the link is cut before the
  // delete to leave no dangling pointer in the tree.
  constant->FParamExpToken = nullptr;
  delete outer;
}

TEST_F(FilterTest, ErrorsAndLimits) {
  TFilterTable t("FiltersErrors", true);
  std::string message;
  // An empty table builds nothing and counts nothing.
  uint32_t first = Add(t, "Qty = 1");
  t.Filters->ActivateFilter(first);
  EXPECT_EQ(t.Filters->FilterRecordCount(), 0);
  // Starts at 1 because the filter added above already takes one of the 64 places. The next one is
  // refused and leaves the count as it was.
  for (int i = 1; i < KSDB_MAX_FILTERS; ++i) Add(t, "Qty = 1");
  EXPECT_EQ(t.Filters->FilterCount(), 64);
  EXPECT_EQ(CodeOf([&] { Add(t, "Qty = 2"); }), KSDB_INTERNALLIMIT);
  EXPECT_EQ(t.Filters->FilterCount(), 64);
  t.Filters->DropFilter(0);
  EXPECT_EQ(t.Filters->FilterCount(), 0);
  EXPECT_FALSE(t.Filters->FiltersInEffect());

  for (auto op : {std::function<void(uint32_t)>([&](uint32_t h) { t.Filters->DropFilter(h); }),
                  std::function<void(uint32_t)>([&](uint32_t h) { t.Filters->ActivateFilter(h); }),
                  std::function<void(uint32_t)>([&](uint32_t h) { t.Filters->DeactivateFilter(h); })}) {
    // This handle was valid until all filters were dropped, while 999 was never given out; both
    // must be refused alike.
    EXPECT_EQ(CodeOf([&] { op(first); }), KSDB_NOSUCHFILTER);
    EXPECT_EQ(CodeOf([&] { op(999); }), KSDB_NOSUCHFILTER);
  }
  struct Bad {
    const char* text;
    const char* message;
  } bad[] = {{"Qty + 1", "filter expression must be a boolean expression"},
             {"Qty = ", nullptr},
             {"Qty = 1 Points = 2", nullptr},
             {"Nosuch = 1", nullptr}};
  for (const Bad& b : bad) {
    EXPECT_EQ(CodeOf([&] { Add(t, b.text); }, &message), KSDB_INVALIDFILTER) << b.text;
    // Where no text is given, only the error code is fixed and the wording may change.
    if (b.message != nullptr) {
      EXPECT_EQ(message, b.message);
    }
  }
  // With no text, tree or callback there is nothing to decide by, so the call is refused.
  EXPECT_EQ(CodeOf([&] { t.Filters->AddFilter(nullptr, nullptr, false, {}, false, false, false, false); },
                   &message),
            KSDB_INVALIDFILTER);
  EXPECT_EQ(message, "invalid filter specified");
  EXPECT_EQ(t.Filters->FilterCount(), 0);

  // Remote sessions have no filters yet.
  t.Remote = true;
  // The same text was accepted earlier in this test, so the remote flag alone causes the error.
  EXPECT_EQ(CodeOf([&] { Add(t, "Qty = 1"); }), KSDB_REMOTECONNECT);
  EXPECT_EQ(t.Filters->FilterCount(), 0);
}

}  // namespace
}  // namespace kstest
