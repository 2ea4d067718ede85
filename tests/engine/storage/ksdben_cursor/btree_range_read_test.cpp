// Range reads of the B-trees: a compressed leaf that a range walk reads
// from the file is read in its stored form, only as far as the range goes.
// The records and their order must be those of the decoded pages, with the
// range starting and ending anywhere in a page or on its edges, over
// case-blind, descending and prefix-sharing keys, and the cache must serve
// the same pages decoded afterwards.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "engine/storage/ksdben/indexpage.h"
#include "engine/storage/ksdblb/bitmap.h"
#include "tests/engine/storage/ksdben_cursor/btree_fixture.h"

namespace kstest {
namespace {

using namespace ksdb;

using TKey = std::vector<uint8_t>;

struct TRow {
  std::string Name;
  int32_t Points;
};

// The parameter is the compression of the descending index on Points; the
// index on names is case-blind and compressed, with long shared prefixes and
// trailing zeros, and the primary index is not compressed.
class RangeReadTest : public ::testing::TestWithParam<uint8_t> {
 protected:
  RangeReadTest() : T("RangeRead", 1024, GetParam()) {}

  void SetUp() override {
    const char* stems[] = {"Clubber", "clubber", "CLUBBERS", "Ann", "ann", "Anna", "Zed", "zed"};
    std::mt19937 rng(57);
    std::uniform_int_distribution<int> stem(0, 7), digits(0, 999), points(-3, 60);
    const int32_t count = 3000;
    T.EnsureRecords(count);
    for (int32_t recno = 1; recno <= count; ++recno) {
      std::string name = stems[stem(rng)];
      // Some names end on the stem, so that their keys end in zeros.
      if (recno % 3 != 0) name += std::to_string(digits(rng));
      const TRow row{name, points(rng)};
      for (int slot = 0; slot < 3; ++slot) {
        TKey key = Key(slot, recno, row);
        T.Indexes[slot].Tree->InsertIndexKey(key.data(), recno);
      }
      Rows.push_back(row);
    }
    T.RecordTotal = count;
  }

  TKey Key(int slot, int32_t recno, const TRow& row) const {
    return T.Indexes[slot].KeyOf(T.Record(recno, row.Name, row.Points));
  }

  int Compare(int slot, const TKey& a, const TKey& b) const {
    return T.Indexes[slot].Keys->CompareKeyBuffers(a.data(), b.data(), T.Indexes[slot].Tree->KeySize());
  }

  // The records of the keys from Low to High in the index's order, by the
  // index's own comparison.
  std::vector<int32_t> Expected(int slot, const TKey& low, const TKey& high) const {
    std::vector<std::pair<TKey, int32_t>> keyed;
    for (int32_t recno = 1; recno <= static_cast<int32_t>(Rows.size()); ++recno) {
      TKey key = Key(slot, recno, Rows[recno - 1]);
      if (Compare(slot, key, low) >= 0 && Compare(slot, key, high) <= 0) keyed.push_back({key, recno});
    }
    std::sort(keyed.begin(), keyed.end(),
              [&](const auto& x, const auto& y) { return Compare(slot, x.first, y.first) < 0; });
    std::vector<int32_t> out;
    for (const auto& k : keyed) out.push_back(k.second);
    return out;
  }

  // Empties the index cache, so that the next walk reads every page.
  void ColdCache() {
    T.Index->FlushBuffers();
    T.Index->FreeBuffers();
  }

  int32_t CachedStoredLeaves() const {
    int32_t n = 0;
    for (int32_t i = 0; i < T.Index->BufferCount(); ++i) {
      if (static_cast<const TKSDBPage*>(T.Index->BufferAt(i))->HoldsStoredEntries()) ++n;
    }
    return n;
  }

  std::vector<int32_t> List(int slot, const TKey& low, const TKey& high) {
    std::vector<int32_t> list;
    T.Indexes[slot].Tree->AddKeysInRangeToList(low.data(), high.data(), list);
    return list;
  }

  // Reads the range cold (stored leaves), then again through the pages the
  // first read left in the cache, then as a set; each must give Want.
  void CheckRange(int slot, const TKey& low, const TKey& high, const std::string& what) {
    SCOPED_TRACE(what);
    const std::vector<int32_t> want = Expected(slot, low, high);
    ColdCache();
    ASSERT_EQ(List(slot, low, high), want);
    EXPECT_FALSE(T.Index->ReadsLeavesStored());
    if (CachedStoredLeaves() > 0) ++StoredReads;
    ASSERT_EQ(List(slot, low, high), want) << "through the cached pages";
    ColdCache();
    TKSDBSparseBitmap set;
    set.SetBitCount(static_cast<int32_t>(Rows.size()) + 1);
    T.Indexes[slot].Tree->AddKeysInRangeToSet(low.data(), high.data(), set);
    std::vector<int32_t> bits;
    for (int32_t recno = 1; recno <= static_cast<int32_t>(Rows.size()); ++recno) {
      if (set.BitSet(recno)) bits.push_back(recno);
    }
    std::vector<int32_t> sorted = want;
    std::sort(sorted.begin(), sorted.end());
    ASSERT_EQ(bits, sorted) << "as a set";
  }

  // The keys of the index in order and, for each, its leaf's page number.
  void LeafOrder(int slot, std::vector<TKey>& keys, std::vector<int32_t>& pages) {
    TKSDBBTree& tree = *T.Indexes[slot].Tree;
    tree.ClearRange();
    tree.CalcRangeSequenceNumbers();
    tree.SetToFirst();
    while (!tree.EOF_()) {
      keys.emplace_back(tree.CurrentKey(), tree.CurrentKey() + tree.KeySize());
      pages.push_back(tree.CurrentPage()->Number());
      tree.MoveBy(1);
    }
  }

  TTreeTable T;
  std::vector<TRow> Rows;
  int32_t StoredReads = 0;
};

TEST_P(RangeReadTest, RangesThatStartAndEndOnLeafEdgesOrWithinLeaves) {
  for (int slot = 0; slot < 3; ++slot) {
    std::vector<TKey> keys;
    std::vector<int32_t> pages;
    LeafOrder(slot, keys, pages);
    ASSERT_EQ(keys.size(), Rows.size());
    // The first and last key of each leaf, and their neighbours.
    std::vector<size_t> edges = {0, keys.size() - 1};
    for (size_t i = 1; i < keys.size(); ++i) {
      if (pages[i] != pages[i - 1]) {
        edges.push_back(i - 1);
        edges.push_back(i);
      }
    }
    ASSERT_GT(edges.size(), 8u) << "the index spans several leaves";
    std::mt19937 rng(slot + 1);
    for (int round = 0; round < 40; ++round) {
      const size_t a = edges[std::uniform_int_distribution<size_t>(0, edges.size() - 1)(rng)];
      const int shift = std::uniform_int_distribution<int>(-2, 2)(rng);
      size_t b = static_cast<size_t>(std::clamp<int64_t>(static_cast<int64_t>(a) + shift, 0, keys.size() - 1));
      // Within a leaf, across one edge, and across many leaves.
      if (round % 4 == 3) b = std::uniform_int_distribution<size_t>(0, keys.size() - 1)(rng);
      const size_t lo = std::min(a, b), hi = std::max(a, b);
      CheckRange(slot, keys[lo], keys[hi], "slot " + std::to_string(slot) + " keys " + std::to_string(lo) + ".." +
                                               std::to_string(hi));
    }
    // Ranges that start just above the last key of a leaf: no key of the
    // leaf that the descent reaches is in the range.
    for (size_t i = 0; i + 1 < keys.size(); ++i) {
      if (pages[i] == pages[i + 1]) continue;
      TKey above = keys[i];
      for (size_t j = above.size(); j-- > 0 && ++above[j] == 0;) {
      }
      CheckRange(slot, above, keys[std::min(i + 3, keys.size() - 1)], "slot " + std::to_string(slot) + " above key " +
                                                                          std::to_string(i));
    }
  }
  EXPECT_GT(StoredReads, 100);
}

TEST_P(RangeReadTest, PrefixRangesOverCaseBlindAndDescendingKeys) {
  // As the filters build them: a field value, filled low and high.
  auto range = [&](int slot, const TRow& from, const TRow& to, TKey& low, TKey& high) {
    TTreeIndex& ix = T.Indexes[slot];
    low = Key(slot, 0, from);
    high = Key(slot, 0, to);
    const int32_t length = ix.Keys->CompareLength(1);
    ix.Keys->FillLowKeyFrom(low.data(), length);
    ix.Keys->FillHighKeyFrom(high.data(), length);
  };
  struct TCase {
    int Slot;
    TRow From, To;
  };
  const TCase cases[] = {
      {2, {"clubber", 0}, {"clubber", 0}},       // one name, whatever its case
      {2, {"CLUBBER5", 0}, {"clubber7", 0}},     // a span of one stem
      {2, {"ann", 0}, {"ANNA", 0}},              // duplicates of three spellings
      {2, {"Aardvark", 0}, {"Aardvark", 0}},     // below every key
      {2, {"zz", 0}, {"zzz", 0}},                // above every key
      {2, {"A", 0}, {"Zzzz", 0}},                // nearly every key
      {1, {"", 30}, {"", 30}},                   // one value of the descending index
      {1, {"", 60}, {"", 45}},                   // its begin key holds the larger value
      {1, {"", 100}, {"", -100}},                // every key
      {1, {"", -50}, {"", -60}},                 // beyond the lowest
  };
  for (const TCase& c : cases) {
    TKey low, high;
    range(c.Slot, c.From, c.To, low, high);
    CheckRange(c.Slot, low, high, "slot " + std::to_string(c.Slot) + " from " + c.From.Name +
                                      std::to_string(c.From.Points) + " to " + c.To.Name + std::to_string(c.To.Points));
  }
  EXPECT_GT(StoredReads, 0);
}

TEST_P(RangeReadTest, StoredLeavesServeNavigationAndChangesAfterwards) {
  const int slot = 2;
  TKSDBBTree& tree = *T.Indexes[slot].Tree;
  TKey low(tree.KeySize(), 0x00), high(tree.KeySize(), 0xFF);
  std::vector<TKey> keys;
  std::vector<int32_t> pages;
  LeafOrder(slot, keys, pages);
  // A short range in the middle leaves its leaf in the cache undecoded.
  ColdCache();
  const size_t mid = keys.size() / 2;
  ASSERT_EQ(List(slot, keys[mid], keys[mid + 1]).size(), 2u);
  ASSERT_GT(CachedStoredLeaves(), 0);
  // The tree's other uses decode it: the order, a seek, changes.
  std::vector<int32_t> order;
  tree.SetToFirst();
  while (!tree.EOF_()) {
    order.push_back(tree.CurrentRecordNumber());
    tree.MoveBy(1);
  }
  EXPECT_EQ(order, Expected(slot, low, high));
  ColdCache();
  ASSERT_EQ(List(slot, keys[mid], keys[mid]).size(), 1u);
  EXPECT_TRUE(tree.SeekKey(keys[mid].data(), false));
  ColdCache();
  ASSERT_EQ(List(slot, keys[mid], keys[mid + 5]).size(), 6u);
  for (int32_t recno = 1; recno <= 600; ++recno) {
    TRow& row = Rows[recno - 1];
    TKey before = Key(slot, recno, row);
    row.Name = "Clubber" + std::to_string(recno % 40);
    TKey after = Key(slot, recno, row);
    tree.ModifyIndexKey(before.data(), after.data(), recno);
  }
  CheckRange(slot, low, high, "after changes");
  CheckRange(slot, keys[mid], keys[mid + 40], "a middle span after changes");
  EXPECT_TRUE(tree.VerifyIndexPage(T.Index->GetRootPageNumber(slot), nullptr, static_cast<int32_t>(Rows.size())));
}

INSTANTIATE_TEST_SUITE_P(PointsCompression, RangeReadTest, ::testing::Values(icNone, icFull));

}  // namespace
}  // namespace kstest
