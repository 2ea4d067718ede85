// The B-trees against an in-memory model: random appends, modifies and
// deletes on three indexes of different kinds, with the whole order, the
// ordinals, bookmarks, ranges and the page structure compared after every
// batch.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "engine/storage/ksdblb/bitmap.h"
#include "tests/engine/storage/ksdben_cursor/btree_fixture.h"
#include "tests/support/scale.h"

namespace kstest {
namespace {

using namespace ksdb;

struct ModelRecord {
  int32_t ID;
  std::string Name;
  int32_t Points;
};

class BTreeModel {
 public:
  explicit BTreeModel(TTreeTable& t) : T(t) {}

  std::vector<uint8_t> Image(const ModelRecord& r) const { return T.Record(r.ID, r.Name, r.Points); }
  std::vector<uint8_t> Key(int slot, const ModelRecord& r) const { return T.Indexes[slot].KeyOf(Image(r)); }

  void Append(const ModelRecord& r, int32_t recno) {
    T.EnsureRecords(recno);
    for (int slot = 0; slot < 3; ++slot) {
      TKSDBBTree& tree = *T.Indexes[slot].Tree;
      std::vector<uint8_t> key = Key(slot, r);
      ASSERT_FALSE(tree.IndexKeyExists(key.data()));
      tree.InsertIndexKey(key.data(), recno);
    }
    Records[recno] = r;
    T.RecordTotal = static_cast<int32_t>(Records.size());
  }
  void Modify(int32_t recno, const ModelRecord& next) {
    const ModelRecord old = Records[recno];
    for (int slot = 0; slot < 3; ++slot) {
      std::vector<uint8_t> a = Key(slot, old), b = Key(slot, next);
      TKSDBBTree& tree = *T.Indexes[slot].Tree;
      if (T.Indexes[slot].Keys->CompareKeyBuffers(a.data(), b.data(), tree.KeySize()) != 0) {
        tree.ModifyIndexKey(a.data(), b.data(), recno);
      }
    }
    Records[recno] = next;
  }
  void Delete(int32_t recno) {
    for (int slot = 0; slot < 3; ++slot) {
      std::vector<uint8_t> key = Key(slot, Records[recno]);
      T.Indexes[slot].Tree->DeleteIndexKey(key.data());
    }
    Records.erase(recno);
    T.RecordTotal = static_cast<int32_t>(Records.size());
  }

  // Record numbers in the order of the index, by the index's own comparison.
  std::vector<int32_t> Sorted(int slot) const {
    std::vector<std::pair<std::vector<uint8_t>, int32_t>> keyed;
    for (const auto& [recno, r] : Records) keyed.push_back({Key(slot, r), recno});
    const TKSDBIndexKeys& keys = *T.Indexes[slot].Keys;
    const int32_t size = T.Indexes[slot].Tree->KeySize();
    std::sort(keyed.begin(), keyed.end(), [&](const auto& x, const auto& y) {
      return keys.CompareKeyBuffers(x.first.data(), y.first.data(), size) < 0;
    });
    std::vector<int32_t> out;
    for (const auto& k : keyed) out.push_back(k.second);
    return out;
  }

  std::map<int32_t, ModelRecord> Records;
  TTreeTable& T;
};

std::vector<int32_t> Forward(TKSDBBTree& tree) {
  std::vector<int32_t> out;
  tree.SetToBegin();
  if (tree.BOF() && tree.EOF_()) return out;
  tree.SetToFirst();
  while (!tree.EOF_()) {
    out.push_back(tree.CurrentRecordNumber());
    tree.MoveBy(1);
    if (out.size() > 1000000) break;
  }
  return out;
}

std::vector<int32_t> Backward(TKSDBBTree& tree) {
  std::vector<int32_t> out;
  tree.SetToLast();
  if (tree.BOF() && tree.EOF_()) return out;
  while (!tree.BOF()) {
    out.push_back(tree.CurrentRecordNumber());
    tree.MoveBy(-1);
    if (out.size() > 1000000) break;
  }
  std::reverse(out.begin(), out.end());
  return out;
}

void CheckAgainstModel(BTreeModel& m, std::mt19937& rng) {
  const auto count = static_cast<int32_t>(m.Records.size());
  for (int slot = 0; slot < 3; ++slot) {
    SCOPED_TRACE("slot " + std::to_string(slot));
    TKSDBBTree& tree = *m.T.Indexes[slot].Tree;
    tree.ClearRange();
    tree.CalcRangeSequenceNumbers();
    const std::vector<int32_t> want = m.Sorted(slot);
    ASSERT_EQ(Forward(tree), want);
    ASSERT_EQ(Backward(tree), want);
    EXPECT_EQ(tree.RecordCount(), count);
    const int32_t root = m.T.Index->GetRootPageNumber(slot);
    if (count == 0) {
      EXPECT_EQ(root, 0);
      continue;
    }
    EXPECT_TRUE(tree.VerifyIndexPage(root, nullptr, count));
    // Ordinals and bookmarks.
    std::uniform_int_distribution<int32_t> pick(1, count);
    for (int i = 0; i < 5; ++i) {
      const int32_t n = pick(rng);
      tree.SetToSequenceNumber(n);
      ASSERT_EQ(tree.CurrentRecordNumber(), want[n - 1]) << n;
      EXPECT_EQ(tree.RecordNumber(), n);
      std::vector<uint8_t> bookmark(tree.CurrentKey(), tree.CurrentKey() + tree.KeySize());
      tree.SetToFirst();
      EXPECT_TRUE(tree.SeekKey(bookmark.data(), false));
      EXPECT_EQ(tree.CurrentRecordNumber(), want[n - 1]);
      EXPECT_TRUE(tree.IndexKeyExistsForRecord(bookmark.data(), want[n - 1]));
    }
  }
  // A range on Points (descending, so the begin key holds the larger value).
  TTreeIndex& ix = m.T.Indexes[1];
  TKSDBBTree& tree = *ix.Tree;
  std::uniform_int_distribution<int32_t> value(-5, 105);
  int32_t hi = value(rng), lo = value(rng);
  if (hi < lo) std::swap(hi, lo);
  std::vector<uint8_t> begin = ix.KeyOf(m.T.Record(0, "", hi));
  std::vector<uint8_t> end = ix.KeyOf(m.T.Record(0, "", lo));
  const int32_t length = ix.Keys->CompareLength(1);
  ix.Keys->FillLowKeyFrom(begin.data(), length);
  ix.Keys->FillHighKeyFrom(end.data(), length);
  tree.SetRangeKeys(begin.data(), end.data());
  tree.CalcRangeSequenceNumbers();
  std::vector<int32_t> inRange;
  for (int32_t recno : m.Sorted(1)) {
    const int32_t p = m.Records[recno].Points;
    if (p >= lo && p <= hi) inRange.push_back(recno);
  }
  EXPECT_EQ(tree.RecordCount(), static_cast<int32_t>(inRange.size())) << lo << ".." << hi;
  EXPECT_EQ(Forward(tree), inRange);
  EXPECT_EQ(Backward(tree), inRange);
  TKSDBSparseBitmap set;
  set.SetBitCount(m.T.Data->IOBlocksUsed() + 1);
  tree.AddKeysInRangeToSet(begin.data(), end.data(), set);
  EXPECT_EQ(set.TotalBitsSet(), static_cast<int32_t>(inRange.size()));
  for (int32_t recno : inRange) EXPECT_TRUE(set.BitSet(recno));
  tree.ClearRange();
  tree.CalcRangeSequenceNumbers();
}

std::string RandomName(std::mt19937& rng) {
  static const char* kStems[] = {"ann", "Ann", "ben", "BEN", "cara", "Dan", "eve", "zed"};
  std::uniform_int_distribution<int> stem(0, 7), len(0, 8), letter(0, 25), upper(0, 1);
  std::string s = kStems[stem(rng)];
  for (int i = len(rng); i > 0; --i) s += static_cast<char>((upper(rng) ? 'A' : 'a') + letter(rng));
  return s;
}

TEST(BTreeModelTest, RandomChangesAgreeWithTheModel) {
  TTreeTable t("ModelTree", 1024);
  BTreeModel m(t);
  std::mt19937 rng(20261216);
  std::uniform_int_distribution<int> op(0, 99), points(0, 100);
  int32_t nextID = 1, nextRecno = 1;
  std::vector<int32_t> freeRecnos;
  const int kOps = Scaled(50000), kBatch = 2500;
  for (int i = 1; i <= kOps; ++i) {
    const int o = op(rng);
    // Grow in the first half, shrink in the second, so that merges happen too.
    const int appendShare = i <= kOps / 2 ? 55 : 25;
    if (o < appendShare || m.Records.empty()) {
      int32_t recno;
      if (!freeRecnos.empty()) {
        recno = freeRecnos.back();
        freeRecnos.pop_back();
      } else {
        recno = nextRecno++;
      }
      ASSERT_NO_FATAL_FAILURE(m.Append({nextID++, RandomName(rng), points(rng)}, recno));
    } else {
      auto it = m.Records.begin();
      std::advance(it, std::uniform_int_distribution<size_t>(0, m.Records.size() - 1)(rng));
      const int32_t recno = it->first;
      if (o < 70) {
        ModelRecord r = it->second;
        if (o % 2 == 0) r.Points = points(rng);
        else r.Name = RandomName(rng);
        m.Modify(recno, r);
      } else {
        m.Delete(recno);
        freeRecnos.push_back(recno);
      }
    }
    if (i % kBatch == 0) {
      SCOPED_TRACE("after " + std::to_string(i) + " changes");
      ASSERT_NO_FATAL_FAILURE(CheckAgainstModel(m, rng));
      if (i % (kBatch * 4) == 0) t.Reopen();
    }
  }
  // Emptying every index frees every page: the free chain covers the file.
  while (!m.Records.empty()) m.Delete(m.Records.begin()->first);
  ASSERT_NO_FATAL_FAILURE(CheckAgainstModel(m, rng));
  int32_t freePages = 0;
  for (int32_t p = t.Index->GetNextFreePageNumber(); p != 0 && p <= t.Index->IOBlocksUsed(); ++freePages) {
    TKSDBPageRef page;
    ASSERT_TRUE(t.Indexes[0].Tree->GetPage(p, page));
    p = page->RightNumber();
    ASSERT_LE(freePages, t.Index->IOBlocksUsed());
  }
  EXPECT_EQ(freePages, t.Index->IOBlocksUsed());
}

// A check that finds a key absent keeps its path for the insert of the key
// that follows.  Whatever another cursor changed in between (the leaf split
// under new neighbours, its neighbours gone, the tree a level deeper, the
// key itself inserted), the check and the insert still find what a search
// finds: the keys stay in order and the pages' structure holds.
TEST(BTreeModelTest, AKeysCheckedPathSurvivesOtherCursorsChanges) {
  enum Change { kNeighbours, kNeighboursGone, kDeeper, kKeyItself };
  for (Change change : {kNeighbours, kNeighboursGone, kDeeper, kKeyItself}) {
    SCOPED_TRACE("change " + std::to_string(change));
    TTreeTable t("Hinted", 1024);
    BTreeModel m(t);
    TTreeIndex& ix = t.Indexes[0];
    TKSDBBTree other(t.Index.get(), nullptr, &ix.Props, ix.Keys.get());
    other.SetIndexPos(0);
    other.TotalRecordCount = [&t] { return t.RecordTotal; };
    std::set<int32_t> ids;
    auto keyOf = [&](int32_t id) { return m.Key(0, {id, "", 0}); };
    auto insert = [&](TKSDBBTree& tree, int32_t id) {
      t.EnsureRecords(id);
      std::vector<uint8_t> key = keyOf(id);
      ASSERT_FALSE(tree.IndexKeyExists(key.data())) << id;
      tree.InsertIndexKey(key.data(), id);
      ids.insert(id);
    };
    // Two levels: a root over some twenty leaves.
    for (int32_t id = 10; id <= 20000; id += 10) insert(*ix.Tree, id);

    const int32_t hinted = 10005;
    std::vector<uint8_t> key = keyOf(hinted);
    ASSERT_FALSE(ix.Tree->IndexKeyExists(key.data()));
    if (change == kNeighbours) {
      for (int32_t id = 9901; id <= 10099; ++id) {
        if (id % 10 != 0 && id != hinted) insert(other, id);
      }
    } else if (change == kNeighboursGone) {
      for (int32_t id : {10000, 10010}) {
        std::vector<uint8_t> gone = keyOf(id);
        other.DeleteIndexKey(gone.data());
        ids.erase(id);
      }
    } else if (change == kDeeper) {
      for (int32_t id = 20001; id <= 40000; ++id) insert(other, id);
    } else {
      insert(other, hinted);
    }
    t.RecordTotal = static_cast<int32_t>(ids.size());
    if (change == kKeyItself) {
      EXPECT_TRUE(ix.Tree->IndexKeyExists(key.data()));
    } else {
      // The insert follows the stale path, no check in between.
      ix.Tree->InsertIndexKey(key.data(), hinted);
      ids.insert(hinted);
      t.RecordTotal = static_cast<int32_t>(ids.size());
    }
    ix.Tree->ClearRange();
    ix.Tree->CalcRangeSequenceNumbers();
    EXPECT_EQ(Forward(*ix.Tree), std::vector<int32_t>(ids.begin(), ids.end()));
    EXPECT_TRUE(ix.Tree->VerifyIndexPage(t.Index->GetRootPageNumber(0), nullptr, t.RecordTotal));
  }
}

// Inserts made through other cursors split the page a cursor stands on; its
// next step still reaches the next key in order.
TEST(BTreeModelTest, StepsAfterAnotherCursorSplitThePage) {
  TTreeTable t("TwoCursors", 1024);
  BTreeModel m(t);
  for (int32_t id = 1; id <= 200; ++id) m.Append({id * 10, "n", 0}, id);
  TTreeIndex& ix = t.Indexes[0];
  ix.Tree->CalcRangeSequenceNumbers();
  std::vector<uint8_t> key = m.Key(0, {1500, "", 0});
  ASSERT_TRUE(ix.Tree->SeekKey(key.data(), false));
  ASSERT_EQ(ix.Tree->CurrentRecordNumber(), 150);
  // Keys below the cursor's push its key to another page.
  int32_t recno = 201;
  for (int32_t id = 1; id < 1500; id += 10) {
    for (int32_t j = 1; j <= 9; ++j) m.Append({id + j - 1, "n", 0}, recno++);
  }
  ix.Tree->CalcRangeSequenceNumbers();
  ix.Tree->MoveBy(1);
  EXPECT_EQ(ix.Tree->CurrentRecordNumber(), 151);
  ix.Tree->MoveBy(-1);
  EXPECT_EQ(ix.Tree->CurrentRecordNumber(), 150);
}

// Ascending appends split the leaves; descending ones carry each new first
// key up the leftmost path; a nearest search past the end sets EOF.
TEST(BTreeModelTest, EdgesOfSplitsAndSearches) {
  TTreeTable t("EdgeTree", 1024);
  BTreeModel m(t);
  TKSDBBTree& primary = *t.Indexes[0].Tree;
  m.Append({1, "a", 1}, 1);
  EXPECT_EQ(t.Index->GetRootPageNumber(0), 1);
  TKSDBPageRef root;
  ASSERT_TRUE(primary.GetPage(1, root));
  EXPECT_EQ(root->PageType(), ptRootLeaf);
  root.Release();
  m.Delete(1);
  EXPECT_EQ(t.Index->GetRootPageNumber(0), 0);
  // The three indexes used pages 1 to 3; the last one freed heads the chain.
  EXPECT_EQ(t.Index->Header().NextFreePage, 3);

  for (int32_t id = 1000; id >= 1; --id) m.Append({id, "n", static_cast<int32_t>(id % 7)}, 1001 - id);
  const int32_t rootNumber = t.Index->GetRootPageNumber(0);
  ASSERT_TRUE(primary.GetPage(rootNumber, root));
  EXPECT_EQ(root->PageType(), ptRoot);
  std::vector<uint8_t> first = m.Key(0, m.Records[1000]);
  EXPECT_EQ(std::vector<uint8_t>(root->GetKey(1), root->GetKey(1) + 5), std::vector<uint8_t>(first.begin(), first.begin() + 5));
  root.Release();
  primary.CalcRangeSequenceNumbers();
  EXPECT_TRUE(primary.VerifyIndexPage(rootNumber, nullptr, 1000));
  {
    // A root whose first child pointer leads back to itself (its first key
    // matches, as a child's would) fails the check instead of recursing.
    ASSERT_TRUE(primary.GetPage(rootNumber, root));
    const int32_t child = root->GetRecordNumber(1);
    root->SetRecordNumber(1, rootNumber);
    root.Release();
    EXPECT_FALSE(primary.VerifyIndexPage(rootNumber, nullptr, 1000));
    ASSERT_TRUE(primary.GetPage(rootNumber, root));
    root->SetRecordNumber(1, child);
    root.Release();
    EXPECT_TRUE(primary.VerifyIndexPage(rootNumber, nullptr, 1000));
  }

  std::vector<uint8_t> beyond = m.Key(0, {5000, "", 0});
  EXPECT_FALSE(primary.SeekKey(beyond.data(), true));
  EXPECT_TRUE(primary.EOF_());
  EXPECT_EQ(primary.CurrentRecordNumber(), 1);  // ID 1000 is record 1
  std::vector<uint8_t> below = m.Key(0, {0, "", 0});
  EXPECT_FALSE(primary.SeekKey(below.data(), true));
  EXPECT_FALSE(primary.EOF_());
  EXPECT_EQ(primary.CurrentRecordNumber(), 1000);  // ID 1

  // Under a range of IDs 100..200, a search past its end key ends on its last key.
  std::vector<uint8_t> b = m.Key(0, {100, "", 0}), e = m.Key(0, {200, "", 0});
  primary.SetRangeKeys(b.data(), e.data());
  primary.CalcRangeSequenceNumbers();
  EXPECT_EQ(primary.RecordCount(), 101);
  EXPECT_FALSE(primary.SeekKey(beyond.data(), true));
  EXPECT_FALSE(primary.EOF_());
  EXPECT_EQ(primary.CurrentRecordNumber(), 1001 - 200);
  // An empty range: begin above end.
  primary.SetRangeKeys(e.data(), b.data());
  primary.CalcRangeSequenceNumbers();
  EXPECT_EQ(primary.RecordCount(), 0);
  primary.SetToFirst();
  EXPECT_TRUE(primary.BOF() && primary.EOF_());

  // A key that is not there cannot be deleted.
  primary.ClearRange();
  std::vector<uint8_t> missing = m.Key(0, {4242, "", 0});
  EXPECT_EQ(EngineErrorOf([&] { primary.DeleteIndexKey(missing.data()); }), KSDB_INDEXCORRUPT);
  EXPECT_EQ(EngineErrorOf([&] { primary.RaiseKeyViolation(); }), KSDB_KEYVIOL);
  try {
    primary.RaiseKeyViolation();
  } catch (const EKSDBEngineError& err) {
    EXPECT_EQ(err.ErrorIndexName(), "Primary");
  }
}

}  // namespace
}  // namespace kstest
