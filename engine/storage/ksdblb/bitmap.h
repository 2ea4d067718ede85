// Bitmaps and sparse bitmaps of record numbers.
//
// Bit numbers are 1-based everywhere.  A search "from Value" looks at the
// numbers strictly above (Next*) or strictly below (Prior*) Value, so 0
// starts a forward search before the first bit.
//
// Counted visits (NextBitsSet, PriorBitsSet) step over set bits one by one:
// for each, Value becomes it and ResultValue grows by 1 (ResultValue is not
// reset: callers set it to 0), stopping as soon as ResultValue reaches
// MaxBits.  So a cursor that moves by N members passes MaxBits = N; a
// ResultValue below N then means the end of the set was reached, with Value
// on the last member passed.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "engine/storage/ksdblb/base.h"

namespace ksdb {

using TKSDBLongWordArray = std::vector<uint32_t>;

// A flat, resizable set of the bit numbers 1..BitCount, held in 32-bit words
// (bit N in word (N-1)/32 at position (N-1) mod 32).
//
// Invariants: the words in use are BitCount rounded up to 32, divided by 32;
// the array's length is that rounded up to 8 words; every bit above
// BitCount is clear.  Single-bit operations do not check their argument:
// callers keep it within 1..BitCount.
class TKSDBBitmap : public TKSDBBaseObject {
 public:
  TKSDBBitmap() = default;
  explicit TKSDBBitmap(int32_t ABitCount) { SetBitCount(ABitCount); }

  int32_t BitCount() const { return FBitCount; }
  // Keeps the bits below the new count; bits that come back after a shrink
  // are clear.
  void SetBitCount(int32_t Value);

  bool BitSet(int32_t Value) const {
    uint32_t N = static_cast<uint32_t>(Value - 1);
    return (FBitmap[N >> 5] >> (N & 31)) & 1u;
  }
  void SetBit(int32_t Value) {
    uint32_t N = static_cast<uint32_t>(Value - 1);
    FBitmap[N >> 5] |= 1u << (N & 31);
  }
  void ClearBit(int32_t Value) {
    uint32_t N = static_cast<uint32_t>(Value - 1);
    FBitmap[N >> 5] &= ~(1u << (N & 31));
  }

  int32_t TotalBitsSet() const;
  // True when no bit is set.
  bool Empty() const;

  // The nearest set (clear) bit above Value; Value becomes it.  False, with
  // Value unchanged, when there is none within 1..BitCount.
  bool NextBitSet(int32_t& Value) const;
  bool NextBitClear(int32_t& Value) const;
  // True when MaxBits was reached or at least one bit was visited.
  bool NextBitsSet(int32_t& Value, int32_t& ResultValue, int32_t MaxBits) const;
  // The nearest set (clear) bit below Value (a Value above BitCount searches
  // from BitCount down).
  bool PriorBitSet(int32_t& Value) const;
  bool PriorBitClear(int32_t& Value) const;
  bool PriorBitsSet(int32_t& Value, int32_t& ResultValue, int32_t MaxBits) const;

  // Word-wise with Source over this bitmap's 1..BitCount (a shorter Source
  // counts as clear beyond its end).
  void AndBits(const TKSDBBitmap& Source);
  void OrBits(const TKSDBBitmap& Source);
  void XorBits(const TKSDBBitmap& Source);
  void NotBits();
  void ClearBits();
  void SetBits();
  void Assign(const TKSDBBitmap& Source);

 private:
  uint32_t SourceWord(const TKSDBBitmap& Source, int32_t Index) const {
    return Index < Source.FWordCount ? Source.FBitmap[static_cast<size_t>(Index)] : 0u;
  }
  void ClearEdge();

  TKSDBLongWordArray FBitmap;
  int32_t FWordCount = 0;
  int32_t FCapacity = 0;
  int32_t FBitCount = 0;
  int32_t FAllocatedBitCount = 0;
  int32_t FEdgeBitCount = 0;
};

// One node of a sparse bitmap: level 0 is the root, level 3 a leaf.  An inner
// node of level L splits its span into 256 children of 256^(3-L) numbers
// each; its directory bit c is set exactly when child c exists and is not
// empty.  A leaf holds 256 member bits.
//
// Positions are relative to the node (1 = its first number); for searches, 0
// means before the first position going forwards and after the last going
// backwards.  Whole-set operations take a bound B: only positions 1..B are
// covered, and members above B are dropped.
//
// A minimal node destroys a child that becomes empty; otherwise it keeps it,
// cleared, for reuse.
//
// Each node keeps the count of its members, so that the count of a set is
// read at once and a whole-set operation passes over the children it
// leaves as they are (a full child under SetBits) without visiting them.
class TKSDBSparseBitmapNode : public TKSDBBaseObject {
 public:
  TKSDBSparseBitmapNode(TKSDBSparseBitmapNode* Owner, int32_t NodeLevel, bool Minimal);
  ~TKSDBSparseBitmapNode() override;

  int32_t Level() const { return FLevel; }
  bool Minimal() const { return FMinimal; }
  TKSDBSparseBitmapNode* UpperNode() const { return FUpperNode; }
  bool IsLeaf() const { return FLevel >= 3; }
  bool Empty() const { return FBitmap.Empty(); }
  // The numbers covered by one child (1 in a leaf).
  int64_t ChildSpan() const;

  bool BitSet(int64_t Position) const;
  void SetBit(int64_t Position);
  // True when the node is empty afterwards.
  bool ClearBit(int64_t Position);
  int64_t TotalBitsSet() const { return FCount; }

  bool NextBitSet(int64_t& Position) const;
  bool NextBitClear(int64_t& Position) const;
  // True only when ResultValue reached MaxBits.
  bool NextBitsSet(int64_t& Position, int32_t& ResultValue, int32_t MaxBits) const;
  bool PriorBitSet(int64_t& Position) const;
  bool PriorBitClear(int64_t& Position) const;
  bool PriorBitsSet(int64_t& Position, int32_t& ResultValue, int32_t MaxBits) const;

  // Each returns whether the node holds any member afterwards.
  bool AndBits(const TKSDBSparseBitmapNode& Source, int64_t Bound);
  bool OrBits(const TKSDBSparseBitmapNode& Source, int64_t Bound);
  bool NotBits(int64_t Bound);
  bool SetBits(int64_t Bound);
  bool Restrict(int64_t Bound);
  void ClearBits();
  void Assign(const TKSDBSparseBitmapNode& Source);

 private:
  TKSDBSparseBitmapNode* Child(int32_t C) const {
    return C < static_cast<int32_t>(FNodes.size()) ? FNodes[static_cast<size_t>(C)].get() : nullptr;
  }
  TKSDBSparseBitmapNode* MakeChild(int32_t C);
  void RemoveChild(int32_t C);
  void RemoveChildrenAbove(int32_t CLast);
  // Runs ChildOp (true when the child holds members afterwards) on child C,
  // made when absent, and keeps the count and the directory bit in step.
  template <class Op>
  bool OnChild(int32_t C, Op ChildOp);
  // Child number and child-relative position of Position.
  void ChildPosition(int64_t Position, bool Forward, int32_t& C, int64_t& ChildPos) const;
  // The last child within Bound (0 when Bound <= 0) and the bound of child C.
  int32_t LastChild(int64_t Bound) const;
  int64_t ChildBound(int64_t Bound, int32_t C, int32_t CLast) const;
  // Runs a flat operation on a leaf cut to Bound bits, then grows it back
  // to 256 (which clears every bit above Bound).
  template <class Op>
  bool OnLeafWithin(int64_t Bound, Op FlatOp);

  int32_t FLevel;
  TKSDBBitmap FBitmap;
  TKSDBSparseBitmapNode* FUpperNode;
  int64_t FCount = 0;
  bool FMinimal;
  std::vector<std::unique_ptr<TKSDBSparseBitmapNode>> FNodes;  // by child number 1..256
};

// A set of positive 32-bit numbers as a four-level tree of 256-way nodes, so
// that a few members out of millions cost a few kilobytes.
//
// BitCount is the universe 1..BitCount.  It bounds the start of forward
// searches and the whole-set operations (AndBits, OrBits, NotBits, SetBits
// give their result within 1..BitCount); single-bit operations take any
// positive number, and 0 or negative numbers are never members.
//
// Members carry no stored objects: no engine path stores one, so OwnsObjects
// is accepted for the callers' sake and has no effect.
class TKSDBSparseBitmap : public TKSDBBaseObject {
 public:
  explicit TKSDBSparseBitmap(bool Minimal = false, bool OwnsObjects = true, int32_t InitialLevel = 0);
  ~TKSDBSparseBitmap() override;

  int32_t BitCount() const { return FBitCount; }
  void SetBitCount(int32_t Value) { FBitCount = Value; }

  bool BitSet(int32_t Value) const;
  void SetBit(int32_t Value);
  void ClearBit(int32_t Value, bool FreeStoredObject = true);
  int32_t TotalBitsSet() const;

  // False at once when Value >= BitCount.  NextBitClear reports nothing
  // above BitCount.
  bool NextBitSet(int32_t& Value) const;
  bool NextBitClear(int32_t& Value) const;
  // True only when ResultValue reached MaxBits.
  bool NextBitsSet(int32_t& Value, int32_t& ResultValue, int32_t MaxBits) const;
  // False at once when Value <= 0.  PriorBitClear searches from BitCount
  // down when Value lies above it.
  bool PriorBitSet(int32_t& Value) const;
  bool PriorBitClear(int32_t& Value) const;
  bool PriorBitsSet(int32_t& Value, int32_t& ResultValue, int32_t MaxBits) const;

  // Intersection and union with Source (made with the same InitialLevel),
  // within 1..BitCount of this bitmap.
  void AndBits(const TKSDBSparseBitmap& Source);
  void OrBits(const TKSDBSparseBitmap& Source);
  // Complement within 1..BitCount.
  void NotBits();
  void ClearBits();
  // The full set 1..BitCount.
  void SetBits();
  // BitCount and members copied.
  void Assign(const TKSDBSparseBitmap& Source);
  // BitCount and members exchanged with Other's, in constant time.
  void Swap(TKSDBSparseBitmap& Other) noexcept;

 private:
  int32_t FBitCount = 0;
  std::unique_ptr<TKSDBSparseBitmapNode> FRootNode;
};

}  // namespace ksdb
