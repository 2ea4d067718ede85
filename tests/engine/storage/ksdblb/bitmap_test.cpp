/*
 * Tests two bitmaps that hold sets of numbers from 1 to BitCount, a flat one and a sparse one. The
 * searches take their start by reference, leave the start itself out, and put the number found in
 * its place, so a full walk up begins at 0 and a full walk down at BitCount + 1. The sparse tests
 * run once for each value of Minimal. Two of them make the same random changes to a bitmap and a
 * std::set and compare the results.
 */
#include "engine/storage/ksdblb/bitmap.h"

#include <gtest/gtest.h>

#include <iterator>
#include <random>
#include <set>
#include <vector>

namespace ksdb {
namespace {

// Each number found is the start of the next search, which looks above it; the loop ends when
// nothing is left.
std::vector<int32_t> Members(const TKSDBBitmap& Bits) {
  std::vector<int32_t> Result;
  for (int32_t V = 0; Bits.NextBitSet(V);) Result.push_back(V);
  return Result;
}

std::vector<int32_t> Members(const TKSDBSparseBitmap& Bits) {
  std::vector<int32_t> Result;
  for (int32_t V = 0; Bits.NextBitSet(V);) Result.push_back(V);
  return Result;
}

// ---- Flat bitmap ------------------------------------------------------------

TEST(Bitmap, WholeSetOperationsStayWithinBitCount) {
  // Storage past number 40 must stay out of the count after SetBits, and NotBits must not turn it
  // on.
  TKSDBBitmap Bits(40);
  Bits.SetBits();
  EXPECT_EQ(Bits.TotalBitsSet(), 40);
  Bits.NotBits();
  EXPECT_EQ(Bits.TotalBitsSet(), 0);

  Bits.SetBit(40);
  int32_t V = 39;
  // Only 40 is set, so the first clear number above 0 is 1. A search that fails, as the next one
  // does, leaves V where it was.
  EXPECT_TRUE(Bits.NextBitClear(V = 0));
  EXPECT_EQ(V, 1);
  V = 39;
  EXPECT_FALSE(Bits.NextBitClear(V));  // not 41: there is no bit 41
  EXPECT_EQ(V, 39);

  TKSDBBitmap Other(40);
  Other.SetBit(1);
  Other.SetBit(40);
  // {40} xor {1, 40} leaves {1}; or with {1, 40} gives {1, 40}; and with {40} leaves {40}.
  Bits.XorBits(Other);
  EXPECT_EQ(Members(Bits), std::vector<int32_t>{1});
  Bits.OrBits(Other);
  EXPECT_EQ(Members(Bits), (std::vector<int32_t>{1, 40}));
  Other.ClearBit(1);
  Bits.AndBits(Other);
  EXPECT_EQ(Members(Bits), std::vector<int32_t>{40});
}

TEST(Bitmap, ShrinkingAndGrowingBringsNoStaleBitsBack) {
  TKSDBBitmap Bits(100);
  Bits.SetBits();
  // Numbers 41 to 100 were set before the shrink, and must read as clear once the universe takes
  // them in again.
  Bits.SetBitCount(40);
  EXPECT_EQ(Bits.TotalBitsSet(), 40);
  Bits.SetBitCount(100);
  EXPECT_EQ(Bits.TotalBitsSet(), 40);
  int32_t V = 40;
  EXPECT_FALSE(Bits.NextBitSet(V));
  V = 40;
  EXPECT_TRUE(Bits.NextBitClear(V));
  EXPECT_EQ(V, 41);
  // Far past the array's old length too.
  Bits.SetBitCount(1000);
  EXPECT_EQ(Bits.TotalBitsSet(), 40);

  TKSDBBitmap Copy;
  Copy.Assign(Bits);
  EXPECT_EQ(Copy.BitCount(), 1000);
  EXPECT_EQ(Members(Copy), Members(Bits));
}

TEST(Bitmap, SearchesInBothDirections) {
  TKSDBBitmap Bits(200);
  for (int32_t B : {1, 32, 33, 64, 65, 130, 200}) Bits.SetBit(B);
  EXPECT_EQ(Members(Bits), (std::vector<int32_t>{1, 32, 33, 64, 65, 130, 200}));

  std::vector<int32_t> Backward;
  for (int32_t V = 201; Bits.PriorBitSet(V);) Backward.push_back(V);
  EXPECT_EQ(Backward, (std::vector<int32_t>{200, 130, 65, 64, 33, 32, 1}));
  int32_t V = 1;
  EXPECT_FALSE(Bits.PriorBitSet(V));

  V = 33;
  EXPECT_TRUE(Bits.PriorBitClear(V));
  EXPECT_EQ(V, 31);
  V = 2;
  EXPECT_FALSE(Bits.PriorBitClear(V));  // bit 1 is set, nothing below it

  int32_t Counted = 0;
  V = 0;
  EXPECT_TRUE(Bits.NextBitsSet(V, Counted, 3));
  EXPECT_EQ(V, 33);
  EXPECT_EQ(Counted, 3);
  Counted = 0;
  V = 100;
  // Only 130 and 200 lie above 100. The flat bitmap returns true although 10 were asked for; the
  // sparse one returns false when it finds fewer than asked.
  EXPECT_TRUE(Bits.NextBitsSet(V, Counted, 10));  // true: some were visited
  EXPECT_EQ(V, 200);
  EXPECT_EQ(Counted, 2);
  Counted = 0;
  V = 64;
  EXPECT_TRUE(Bits.PriorBitsSet(V, Counted, 2));
  EXPECT_EQ(V, 32);
  Counted = 0;
  V = 1;
  EXPECT_FALSE(Bits.PriorBitsSet(V, Counted, 2));
  EXPECT_EQ(Counted, 0);
}

// ---- Sparse bitmap ----------------------------------------------------------

class SparseBitmap : public ::testing::TestWithParam<bool> {};  // parameter: Minimal

TEST_P(SparseBitmap, SearchesAcrossTheTree) {
  TKSDBSparseBitmap Bits(GetParam());
  Bits.SetBitCount(30000000);
  // The numbers are spread so that powers of 256 lie between them: 65536 between 5 and 70000,
  // 16777216 between 70000 and 20000000.
  for (int32_t B : {5, 70000, 20000000}) Bits.SetBit(B);
  EXPECT_EQ(Members(Bits), (std::vector<int32_t>{5, 70000, 20000000}));
  std::vector<int32_t> Backward;
  for (int32_t V = 30000001; Bits.PriorBitSet(V);) Backward.push_back(V);
  EXPECT_EQ(Backward, (std::vector<int32_t>{20000000, 70000, 5}));

  int32_t V = 0, Counted = 0;
  EXPECT_TRUE(Bits.NextBitsSet(V, Counted, 2));
  EXPECT_EQ(V, 70000);
  EXPECT_EQ(Counted, 2);
  V = 0, Counted = 0;
  // The set has just three numbers, so the answer is false, yet V and Counted still report the
  // last one reached and how many were found.
  EXPECT_FALSE(Bits.NextBitsSet(V, Counted, 5));
  EXPECT_EQ(V, 20000000);
  EXPECT_EQ(Counted, 3);
  V = 20000001, Counted = 0;
  EXPECT_TRUE(Bits.PriorBitsSet(V, Counted, 2));
  EXPECT_EQ(V, 70000);
  EXPECT_EQ(Counted, 2);

  V = 30000000;  // forward searches start below BitCount
  EXPECT_FALSE(Bits.NextBitSet(V));
  V = 0;
  EXPECT_FALSE(Bits.PriorBitSet(V));
}

TEST_P(SparseBitmap, FindsNumbersOnChildBoundaries) {
  // The powers 256, 65536 and 16777216 with both neighbours, so that searches in either direction
  // must step from one child to the next.
  const std::vector<int32_t> Edges = {1, 255, 256, 257, 65535, 65536, 65537, 16777215, 16777216, 16777217};
  TKSDBSparseBitmap Bits(GetParam());
  Bits.SetBitCount(40000000);
  for (int32_t B : Edges) Bits.SetBit(B);
  EXPECT_EQ(Members(Bits), Edges);
  std::vector<int32_t> Backward;
  for (int32_t V = 40000000; Bits.PriorBitSet(V);) Backward.push_back(V);
  EXPECT_EQ(Backward, std::vector<int32_t>(Edges.rbegin(), Edges.rend()));
  for (int32_t B : Edges) {
    int32_t V = B - 1;
    EXPECT_TRUE(Bits.NextBitSet(V) && V == B) << B;
    V = B + 1;
    EXPECT_TRUE(Bits.PriorBitSet(V) && V == B) << B;
  }
  // 65535, 65536 and 65537 are all set, so the search crosses the boundary to 65538; downwards
  // from 16777217 it likewise ends at 16777214.
  int32_t V = 65534;
  EXPECT_TRUE(Bits.NextBitClear(V));
  EXPECT_EQ(V, 65538);
  V = 16777217;
  EXPECT_TRUE(Bits.PriorBitClear(V));
  EXPECT_EQ(V, 16777214);
}

TEST_P(SparseBitmap, WholeSetOperations) {
  TKSDBSparseBitmap Bits(GetParam()), Empty(GetParam());
  Bits.SetBitCount(70000);
  Empty.SetBitCount(70000);
  const std::vector<int32_t> Start = {3, 300, 65536, 69999, 70000};
  for (int32_t B : Start) Bits.SetBit(B);
  Bits.SetBit(70001);  // outside the universe: dropped by whole-set operations

  // The empty set adds nothing; the call shows that OrBits still drops 70001.
  Bits.OrBits(Empty);
  EXPECT_EQ(Members(Bits), Start);
  Bits.NotBits();
  EXPECT_EQ(Bits.TotalBitsSet(), 70000 - 5);
  EXPECT_FALSE(Bits.BitSet(300));
  EXPECT_TRUE(Bits.BitSet(301));
  Bits.NotBits();
  EXPECT_EQ(Members(Bits), Start);

  Bits.SetBits();
  EXPECT_EQ(Bits.TotalBitsSet(), 70000);
  int32_t V = 0;
  EXPECT_FALSE(Bits.NextBitClear(V));
  Bits.AndBits(Empty);
  EXPECT_EQ(Bits.TotalBitsSet(), 0);

  TKSDBSparseBitmap Copy(GetParam());
  for (int32_t B : Start) Bits.SetBit(B);
  // Gives the copy a member the source lacks: Assign has to replace what was there and take over
  // BitCount too.
  Copy.SetBit(12345);
  Copy.Assign(Bits);
  EXPECT_EQ(Copy.BitCount(), 70000);
  EXPECT_EQ(Members(Copy), Start);
  Bits.ClearBits();
  EXPECT_EQ(Bits.TotalBitsSet(), 0);
  EXPECT_EQ(Members(Copy), Start);  // a copy, not shared
}

// A set filled again as its universe grows, the way a table's set follows
// each record added: the children already full are passed over, so a hole
// punched in one of them must still be filled, and the count must follow.
TEST_P(SparseBitmap, FillingAGrowingUniverse) {
  TKSDBSparseBitmap Bits(GetParam());
  struct TStep {
    int32_t BitCount;
    int32_t Hole;  // cleared before the fill; 0 for none
  };
  // Each hole is cleared under the previous step's BitCount. With 65536 numbers full, clearing
  // 65536 and growing to 65537 must fill both the hole and the new number, for a count of 65537.
  // The {70000, 256} step refills without growing, and the last step shrinks.
  const TStep Steps[] = {{255, 0},     {256, 0},     {257, 0},   {65536, 300}, {65537, 65536}, {70000, 1},
                         {70000, 256}, {16777217, 16777216},     {16777300, 0}, {200000, 150000}};
  for (const TStep& Step : Steps) {
    if (Step.Hole != 0) {
      Bits.ClearBit(Step.Hole);
      ASSERT_FALSE(Bits.BitSet(Step.Hole));
    }
    Bits.SetBitCount(Step.BitCount);
    Bits.SetBits();
    EXPECT_EQ(Bits.TotalBitsSet(), Step.BitCount) << Step.BitCount;
    // A search up from 0 finds no hole, one from BitCount finds nothing beyond it, and one down
    // from BitCount + 1 finds BitCount itself.
    int32_t V = 0;
    EXPECT_FALSE(Bits.NextBitClear(V)) << Step.BitCount << " first clear " << V;
    V = Step.BitCount;
    EXPECT_FALSE(Bits.NextBitSet(V));
    V = Step.BitCount + 1;
    EXPECT_TRUE(Bits.PriorBitSet(V));
    EXPECT_EQ(V, Step.BitCount);
  }
  // Shrinking drops the members above the new universe.
  Bits.SetBitCount(1000);
  Bits.SetBits();
  EXPECT_EQ(Bits.TotalBitsSet(), 1000);
  Bits.NotBits();
  EXPECT_EQ(Bits.TotalBitsSet(), 0);
}

TEST_P(SparseBitmap, ClearingTheLastMemberEmptiesTheSet) {
  TKSDBSparseBitmap Bits(GetParam());
  Bits.SetBitCount(30000000);
  Bits.SetBit(20000000);
  Bits.ClearBit(20000000);
  EXPECT_EQ(Bits.TotalBitsSet(), 0);
  int32_t V = 0;
  EXPECT_FALSE(Bits.NextBitSet(V));
  // Set again after the nodes were freed (minimal) or kept cleared.
  Bits.SetBit(20000001);
  EXPECT_EQ(Members(Bits), std::vector<int32_t>{20000001});
}

// The model: a std::set over random single-bit operations and searches, with
// numbers clustered around child boundaries so that leaves fill and empty.
TEST_P(SparseBitmap, AgreesWithASetModel) {
  constexpr int32_t kBitCount = 30000000;
  TKSDBSparseBitmap Bits(GetParam());
  Bits.SetBitCount(kBitCount);
  std::set<int32_t> Model;
  std::mt19937 Rng(GetParam() ? 1234 : 4321);
  const std::vector<int32_t> Hot = {1, 256, 65536, 131072, 16777216, 20000000, kBitCount};
  // About a third of the numbers come from the whole universe, the rest from -300 to +299 around a
  // hot number, clamped into the universe: base 1 with offset -300 gives 1.
  auto Number = [&]() -> int32_t {
    if (Rng() % 3 == 0) return 1 + static_cast<int32_t>(Rng() % kBitCount);
    int32_t Base = Hot[Rng() % Hot.size()];
    int32_t N = Base + static_cast<int32_t>(Rng() % 600) - 300;
    return std::clamp(N, 1, kBitCount);
  };
  // Starts range from 0 to kBitCount + 1, so searches also begin just outside the universe.
  auto Start = [&]() -> int32_t { return Rng() % 50 == 0 ? 0 : Number() + static_cast<int32_t>(Rng() % 3) - 1; };

  for (int Step = 0; Step < 60000; ++Step) {
    int32_t N = Number();
    switch (Rng() % 10) {
      case 0:
      case 1:
      case 2:
        Bits.SetBit(N);
        Model.insert(N);
        break;
      case 3:
      case 4:
        Bits.ClearBit(N);
        Model.erase(N);
        break;
      case 5: {
        ASSERT_EQ(Bits.BitSet(N), Model.count(N) == 1) << N;
        int32_t V = Start();
        int32_t From = V;
        auto It = Model.upper_bound(From);
        bool Expected = From < kBitCount && It != Model.end();
        ASSERT_EQ(Bits.NextBitSet(V), Expected) << From;
        if (Expected) {
          ASSERT_EQ(V, *It) << From;
        }
        break;
      }
      case 6: {
        int32_t V = Start() + 1;
        int32_t From = V;
        // lower_bound gives the first member not below From, so the one before it is the answer,
        // and begin means that there is none.
        auto It = Model.lower_bound(From);
        bool Expected = From > 0 && It != Model.begin();
        ASSERT_EQ(Bits.PriorBitSet(V), Expected) << From;
        if (Expected) {
          ASSERT_EQ(V, *std::prev(It)) << From;
        }
        break;
      }
      case 7: {
        int32_t V = Start(), From = V, MaxBits = 1 + static_cast<int32_t>(Rng() % 40);
        // The expected value starts as From, since V must not move when nothing is found. With
        // members 5 and 9, From 4 and MaxBits 3, the call returns false with Counted 2 and V 9.
        int32_t Counted = 0, ExpectedValue = From, ExpectedCount = 0;
        if (From < kBitCount)
          for (auto It = Model.upper_bound(From); It != Model.end() && ExpectedCount < MaxBits; ++It)
            ExpectedValue = *It, ++ExpectedCount;
        ASSERT_EQ(Bits.NextBitsSet(V, Counted, MaxBits), ExpectedCount == MaxBits) << From;
        ASSERT_EQ(Counted, ExpectedCount) << From;
        ASSERT_EQ(V, ExpectedValue) << From;
        break;
      }
      case 8: {
        int32_t V = Start() + 1, From = V, MaxBits = 1 + static_cast<int32_t>(Rng() % 40);
        int32_t Counted = 0, ExpectedValue = From, ExpectedCount = 0;
        if (From > 0)
          for (auto It = Model.lower_bound(From); It != Model.begin() && ExpectedCount < MaxBits;)
            ExpectedValue = *--It, ++ExpectedCount;
        ASSERT_EQ(Bits.PriorBitsSet(V, Counted, MaxBits), ExpectedCount == MaxBits) << From;
        ASSERT_EQ(Counted, ExpectedCount) << From;
        ASSERT_EQ(V, ExpectedValue) << From;
        break;
      }
      case 9: {
        int32_t V = Start(), From = V;
        // Walks over the run of members after From to the first gap: with 6 and 7 set, From 5
        // gives 8. A run up to kBitCount leaves nothing to find.
        int32_t Expected = From + 1;
        while (Expected <= kBitCount && Model.count(Expected)) ++Expected;
        bool Found = From < kBitCount && Expected <= kBitCount;
        ASSERT_EQ(Bits.NextBitClear(V), Found) << From;
        if (Found) {
          ASSERT_EQ(V, Expected) << From;
        }
        V = From + 1;
        // A start beyond kBitCount + 1 is treated as kBitCount + 1, so the first candidate is
        // never above the universe.
        int32_t Below = std::min(From + 1, kBitCount + 1) - 1;
        while (Below >= 1 && Model.count(Below)) --Below;
        ASSERT_EQ(Bits.PriorBitClear(V), From + 1 > 0 && Below >= 1) << From;
        if (Below >= 1 && From + 1 > 0) {
          ASSERT_EQ(V, Below) << From;
        }
        break;
      }
    }
    if (Step % 5000 == 4999) {
      // Now and then combine with another random set, as filters do.
      TKSDBSparseBitmap Other(GetParam());
      Other.SetBitCount(kBitCount);
      std::set<int32_t> OtherModel;
      for (int I = 0; I < 3000; ++I) {
        int32_t N = Number();
        Other.SetBit(N);
        OtherModel.insert(N);
      }
      // Or runs at steps 4999, 14999 and so on, And at 9999, 19999 and so on, so the set is
      // widened and thinned out by turns.
      if (Step % 10000 == 4999) {
        Bits.OrBits(Other);
        Model.insert(OtherModel.begin(), OtherModel.end());
      } else {
        Bits.AndBits(Other);
        std::set<int32_t> Both;
        for (int32_t N : Model)
          if (OtherModel.count(N)) Both.insert(N);
        Model = std::move(Both);
      }
      ASSERT_EQ(Bits.TotalBitsSet(), static_cast<int32_t>(Model.size()));
    }
  }
  ASSERT_EQ(Bits.TotalBitsSet(), static_cast<int32_t>(Model.size()));
  EXPECT_EQ(Members(Bits), std::vector<int32_t>(Model.begin(), Model.end()));
}

// Whole-set operations against the model, in a universe whose end falls
// inside a leaf.
TEST_P(SparseBitmap, WholeSetOperationsAgreeWithASetModel) {
  // 200003 is 781 * 256 + 67, so it is no multiple of 256.
  constexpr int32_t kBitCount = 200003;
  std::mt19937 Rng(99);
  auto RandomSet = [&](TKSDBSparseBitmap& Bits, std::set<int32_t>& Model, int Count) {
    Bits.SetBitCount(kBitCount);
    for (int I = 0; I < Count; ++I) {
      int32_t N = 1 + static_cast<int32_t>(Rng() % (kBitCount + 500));  // a few beyond the universe
      Bits.SetBit(N);
      // The model keeps the numbers beyond the universe too; Within drops them for comparison with
      // the result of a whole-set operation.
      Model.insert(N);
    }
  };
  auto Within = [&](const std::set<int32_t>& S) {
    std::vector<int32_t> R;
    for (int32_t N : S)
      if (N <= kBitCount) R.push_back(N);
    return R;
  };
  for (int Round = 0; Round < 25; ++Round) {
    TKSDBSparseBitmap A(GetParam()), B(GetParam());
    std::set<int32_t> MA, MB;
    RandomSet(A, MA, 2000);
    // Every fifth round copies B over A, and A should be the fuller one so that there is something
    // to drop.
    RandomSet(B, MB, Round % 5 == 4 ? 300 : 2000);
    switch (Round % 5) {
      case 0: {
        A.AndBits(B);
        std::set<int32_t> R;
        for (int32_t N : MA)
          if (MB.count(N)) R.insert(N);
        EXPECT_EQ(Members(A), Within(R));
        break;
      }
      case 1: {
        A.OrBits(B);
        MA.insert(MB.begin(), MB.end());
        EXPECT_EQ(Members(A), Within(MA));
        break;
      }
      case 2: {
        A.NotBits();
        EXPECT_EQ(A.TotalBitsSet(), kBitCount - static_cast<int32_t>(Within(MA).size()));
        // MA may still have numbers beyond the universe: NotBits must drop them, and the second
        // NotBits must not bring them back.
        for (int32_t N : MA) EXPECT_FALSE(A.BitSet(N));
        A.NotBits();
        EXPECT_EQ(Members(A), Within(MA));
        break;
      }
      case 3: {
        A.SetBits();
        A.AndBits(B);
        EXPECT_EQ(Members(A), Within(MB));
        break;
      }
      case 4: {
        // A copy over a fuller set drops the members the source lacks, and
        // shares nothing with the source afterwards.
        const std::vector<int32_t> Source = Members(B);
        A.Assign(B);
        EXPECT_EQ(Members(A), Source);
        // MB is not filtered here: a copy keeps numbers beyond the universe, and they count until
        // a whole-set operation drops them.
        EXPECT_EQ(A.TotalBitsSet(), static_cast<int32_t>(MB.size()));
        A.ClearBits();
        EXPECT_EQ(Members(B), Source);
        A.Assign(B);
        // A change to A alone must leave B's count as it was; the OrBits that follows also trims A
        // to the universe.
        A.SetBit(*MB.begin() + 1);
        EXPECT_EQ(B.TotalBitsSet(), static_cast<int32_t>(MB.size()));
        A.OrBits(B);
        MB.insert(*MB.begin() + 1);
        EXPECT_EQ(Members(A), Within(MB));
        break;
      }
    }
    EXPECT_EQ(A.TotalBitsSet(), static_cast<int32_t>(Members(A).size()));
  }
}

INSTANTIATE_TEST_SUITE_P(MinimalOrNot, SparseBitmap, ::testing::Bool());

}  // namespace
}  // namespace ksdb
