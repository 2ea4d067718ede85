// The sparse bitmap: a tree of 256-way nodes over the positive 32-bit
// numbers.
#include <algorithm>
#include <limits>
#include <utility>

#include "engine/storage/ksdblb/bitmap.h"

namespace ksdb {

namespace {

// Positions and child numbers are one-based, running from 1 to 256 in a node. A root at level 0
// has levels 0 to 3 below each other and so spans 256^4 = 2^32 positions, more than a positive
// int32_t can reach. A root started at a deeper level spans less.
constexpr int32_t kFanOut = 256;
constexpr int32_t kLeafLevel = 3;
constexpr int32_t kNodeArrayStep = 32;

}  // namespace

// ---- TKSDBSparseBitmapNode: structure --------------------------------------

TKSDBSparseBitmapNode::TKSDBSparseBitmapNode(TKSDBSparseBitmapNode* Owner, int32_t NodeLevel, bool Minimal)
    : FLevel(std::clamp(NodeLevel, 0, kLeafLevel)), FBitmap(kFanOut), FUpperNode(Owner), FMinimal(Minimal) {}

TKSDBSparseBitmapNode::~TKSDBSparseBitmapNode() = default;

// Number of positions one child covers: 2^24 at level 0, 65536 at level 1, 256 at level 2. In a
// leaf each bit stands for one position.
int64_t TKSDBSparseBitmapNode::ChildSpan() const {
  return IsLeaf() ? 1 : int64_t{1} << (8 * (kLeafLevel - FLevel));
}

// Growing FNodes moves the owning pointers but not the nodes, so references to existing children
// stay valid. Slots are added in steps of 32: child 40 needs 41 slots and gets 64. Slot 0 stays
// unused because C starts at 1. The directory bit is not set here, so the caller must settle it
// afterwards.
TKSDBSparseBitmapNode* TKSDBSparseBitmapNode::MakeChild(int32_t C) {
  if (C >= static_cast<int32_t>(FNodes.size()))
    FNodes.resize(static_cast<size_t>(KSDBRoundUpToMultiple(C + 1, kNodeArrayStep)));
  auto& Slot = FNodes[static_cast<size_t>(C)];
  if (!Slot) Slot = std::make_unique<TKSDBSparseBitmapNode>(this, FLevel + 1, FMinimal);
  return Slot.get();
}

// A child without its directory bit is always empty: a minimal node destroys
// it, any other keeps it cleared for reuse.
void TKSDBSparseBitmapNode::RemoveChild(int32_t C) {
  if (C < static_cast<int32_t>(FNodes.size())) {
    auto& Slot = FNodes[static_cast<size_t>(C)];
    // The child's members leave this node's count first, because clearing or destroying the child
    // loses the number to subtract.
    if (Slot) FCount -= Slot->FCount;
    if (FMinimal)
      Slot.reset();
    else if (Slot)
      Slot->ClearBits();
  }
  FBitmap.ClearBit(C);
}

// Runs a change on child C, creating it if absent, and keeps three things in step: the child's
// content, this node's FCount and the directory bit. ChildOp must return whether the child still
// has members; on false the child is removed again.
template <class Op>
bool TKSDBSparseBitmapNode::OnChild(int32_t C, Op ChildOp) {
  TKSDBSparseBitmapNode* Node = MakeChild(C);
  const int64_t Before = Node->FCount;
  const bool Holds = ChildOp(*Node);
  // Only the difference is carried up, so a child going from 3 to 5 members adds 2 here, and each
  // level above does the same with its own child.
  FCount += Node->FCount - Before;
  if (Holds)
    FBitmap.SetBit(C);
  else
    RemoveChild(C);
  return Holds;
}

// The search continues strictly after C, so clearing C's bit inside the loop does not disturb it.
// With CLast 0 it removes every child.
void TKSDBSparseBitmapNode::RemoveChildrenAbove(int32_t CLast) {
  int32_t C = CLast;
  while (FBitmap.NextBitSet(C)) RemoveChild(C);
}

// Splits a position into a child number and a position inside that child. A ChildPos of 0 marks a
// search start outside the child: before its first position going forward, past its last going
// backward. A real position never gives 0, since the remainder runs from 1 to S.
void TKSDBSparseBitmapNode::ChildPosition(int64_t Position, bool Forward, int32_t& C, int64_t& ChildPos) const {
  const int64_t S = ChildSpan();
  if (Position <= 0) {
    C = Forward ? 1 : kFanOut;
    ChildPos = 0;
    return;
  }
  // With S = 256, position 300 gives child 2 and ChildPos 44, while position 256 gives child 1 and
  // ChildPos 256.
  int64_t Child = (Position + S - 1) / S;  // a multiple of S stays in the child it ends
  if (Child > kFanOut) {
    // Beyond this node: nothing above it, and everything below it.
    C = Forward ? kFanOut + 1 : kFanOut;
    ChildPos = 0;
    return;
  }
  C = static_cast<int32_t>(Child);
  ChildPos = Position - S * (Child - 1);
}

// The child in which Bound falls, or 0 when no position is allowed, which makes the callers' loops
// do nothing and RemoveChildrenAbove empty the node. With S = 256, a bound of 600 gives child 3.
int32_t TKSDBSparseBitmapNode::LastChild(int64_t Bound) const {
  if (Bound <= 0) return 0;
  const int64_t S = ChildSpan();
  return static_cast<int32_t>(std::min<int64_t>((Bound + S - 1) / S, kFanOut));
}

// Children before the last are covered whole. For a bound of 600 and S = 256, child 3 gets 600 -
// 512 = 88. The minimum matters when the bound lies beyond this node and CLast was capped at 256.
int64_t TKSDBSparseBitmapNode::ChildBound(int64_t Bound, int32_t C, int32_t CLast) const {
  const int64_t S = ChildSpan();
  if (C < CLast) return S;
  return std::min(Bound - S * (C - 1), S);
}

// Narrows the leaf's bitmap to the bound, runs the operation, then restores the full 256-bit width
// that the other methods rely on. The count is taken afresh afterwards because a flat operation
// does not report how many bits it changed.
template <class Op>
bool TKSDBSparseBitmapNode::OnLeafWithin(int64_t Bound, Op FlatOp) {
  FBitmap.SetBitCount(static_cast<int32_t>(std::clamp<int64_t>(Bound, 0, kFanOut)));
  try {
    FlatOp(FBitmap);
  } catch (...) {
    // Width and count are restored on this path too, so the leaf agrees with itself before the
    // exception goes on.
    FBitmap.SetBitCount(kFanOut);
    FCount = FBitmap.TotalBitsSet();
    throw;
  }
  FBitmap.SetBitCount(kFanOut);
  FCount = FBitmap.TotalBitsSet();
  return FCount != 0;
}

// ---- Membership -------------------------------------------------------------

bool TKSDBSparseBitmapNode::BitSet(int64_t Position) const {
  if (IsLeaf()) return Position >= 1 && Position <= kFanOut && FBitmap.BitSet(static_cast<int32_t>(Position));
  int32_t C;
  int64_t ChildPos;
  ChildPosition(Position, true, C, ChildPos);
  // Position must be tested by itself, because ChildPosition maps 0 and below to child 1. C is
  // checked against 256 before it is used as a directory index. A set directory bit guarantees
  // that the child exists.
  if (Position <= 0 || C > kFanOut || !FBitmap.BitSet(C)) return false;
  return Child(C)->BitSet(ChildPos);
}

void TKSDBSparseBitmapNode::SetBit(int64_t Position) {
  if (Position <= 0) return;
  if (IsLeaf()) {
    // The count rises only when the bit was clear, so setting a member twice leaves the totals
    // right at every level.
    if (Position <= kFanOut && !FBitmap.BitSet(static_cast<int32_t>(Position))) {
      FBitmap.SetBit(static_cast<int32_t>(Position));
      ++FCount;
    }
    return;
  }
  int32_t C;
  int64_t ChildPos;
  ChildPosition(Position, true, C, ChildPos);
  if (C > kFanOut) return;
  // Returning true is correct even if the bit was already set: after this call the child holds at
  // least that one member.
  OnChild(C, [&](TKSDBSparseBitmapNode& Node) {
    Node.SetBit(ChildPos);
    return true;
  });
}

// Returns true when the node is left empty, the opposite sense of the whole-set operations, which
// is why the result is negated for OnChild.
bool TKSDBSparseBitmapNode::ClearBit(int64_t Position) {
  if (IsLeaf()) {
    if (Position >= 1 && Position <= kFanOut && FBitmap.BitSet(static_cast<int32_t>(Position))) {
      FBitmap.ClearBit(static_cast<int32_t>(Position));
      --FCount;
    }
    return FCount == 0;
  }
  int32_t C;
  int64_t ChildPos;
  ChildPosition(Position, true, C, ChildPos);
  // Testing the directory bit first keeps the clearing of a non-member from creating nodes on the
  // way down.
  if (Position > 0 && C <= kFanOut && FBitmap.BitSet(C))
    OnChild(C, [&](TKSDBSparseBitmapNode& Node) { return !Node.ClearBit(ChildPos); });
  return FCount == 0;
}

// ---- Searches ---------------------------------------------------------------

bool TKSDBSparseBitmapNode::NextBitSet(int64_t& Position) const {
  if (IsLeaf()) {
    if (Position >= kFanOut) return false;
    int32_t V = static_cast<int32_t>(std::max<int64_t>(Position, 0));
    if (!FBitmap.NextBitSet(V)) return false;
    Position = V;
    return true;
  }
  int32_t C;
  int64_t ChildPos;
  ChildPosition(Position, true, C, ChildPos);
  if (C > kFanOut) return false;
  const int64_t S = ChildSpan();
  for (;;) {
    if (FBitmap.BitSet(C)) {
      int64_t Q = ChildPos;
      // A directory bit only says that the child has some member, perhaps none after ChildPos, so
      // the search may have to go on. With S = 256, starting at 256 finds nothing more in child 1;
      // if child 3 holds 5 next, the answer is 512 + 5 = 517.
      if (Child(C)->NextBitSet(Q)) {
        Position = S * (C - 1) + Q;
        return true;
      }
    }
    if (!FBitmap.NextBitSet(C)) return false;  // skips whole empty children
    ChildPos = 0;
  }
}

// Finds the last member strictly before Position. A position of 0 or less, or one past the node,
// starts from the end, which lets the loop pass 0 to each earlier child.
bool TKSDBSparseBitmapNode::PriorBitSet(int64_t& Position) const {
  if (IsLeaf()) {
    int32_t V = Position <= 0 || Position > kFanOut ? kFanOut + 1 : static_cast<int32_t>(Position);
    if (!FBitmap.PriorBitSet(V)) return false;
    Position = V;
    return true;
  }
  int32_t C;
  int64_t ChildPos;
  ChildPosition(Position, false, C, ChildPos);
  const int64_t S = ChildSpan();
  for (;;) {
    if (FBitmap.BitSet(C)) {
      int64_t Q = ChildPos;
      if (Child(C)->PriorBitSet(Q)) {
        Position = S * (C - 1) + Q;
        return true;
      }
    }
    if (!FBitmap.PriorBitSet(C)) return false;
    ChildPos = 0;  // from the end of the previous child
  }
}

bool TKSDBSparseBitmapNode::NextBitClear(int64_t& Position) const {
  if (IsLeaf()) {
    if (Position >= kFanOut) return false;
    int32_t V = static_cast<int32_t>(std::max<int64_t>(Position, 0));
    if (!FBitmap.NextBitClear(V)) return false;
    Position = V;
    return true;
  }
  int32_t C;
  int64_t ChildPos;
  ChildPosition(Position, true, C, ChildPos);
  const int64_t S = ChildSpan();
  // Children are stepped one by one, since a child without a directory bit is itself an answer and
  // one with the bit may be completely full.
  for (; C <= kFanOut; ++C, ChildPos = 0) {
    if (!FBitmap.BitSet(C)) {
      // An empty child: its next position is not a member.
      if (ChildPos < S) {
        Position = S * (C - 1) + ChildPos + 1;
        return true;
      }
    } else {
      int64_t Q = ChildPos;
      if (Child(C)->NextBitClear(Q)) {
        Position = S * (C - 1) + Q;
        return true;
      }
    }
  }
  return false;
}

bool TKSDBSparseBitmapNode::PriorBitClear(int64_t& Position) const {
  if (IsLeaf()) {
    int32_t V = Position <= 0 || Position > kFanOut ? kFanOut + 1 : static_cast<int32_t>(Position);
    if (!FBitmap.PriorBitClear(V)) return false;
    Position = V;
    return true;
  }
  int32_t C;
  int64_t ChildPos;
  ChildPosition(Position, false, C, ChildPos);
  const int64_t S = ChildSpan();
  for (; C >= 1; --C, ChildPos = 0) {
    if (!FBitmap.BitSet(C)) {
      // From the end the candidate is the child's last position, otherwise the one just before the
      // start. Starting at 257 with S = 256 gives child 2 and ChildPos 1, so Q is 0 and the loop
      // moves to child 1, where an empty child yields 256.
      int64_t Q = ChildPos == 0 ? S : ChildPos - 1;
      if (Q >= 1) {
        Position = S * (C - 1) + Q;
        return true;
      }
    } else {
      int64_t Q = ChildPos;
      if (Child(C)->PriorBitClear(Q)) {
        Position = S * (C - 1) + Q;
        return true;
      }
    }
  }
  return false;
}

// Walks forward over members, adding to ResultValue across children until it reaches MaxBits; the
// return value says whether it did. ResultValue is a running total, so the caller sets its
// starting value.
bool TKSDBSparseBitmapNode::NextBitsSet(int64_t& Position, int32_t& ResultValue, int32_t MaxBits) const {
  if (IsLeaf()) {
    if (Position >= kFanOut) return false;
    int32_t V = static_cast<int32_t>(std::max<int64_t>(Position, 0));
    int32_t Before = ResultValue;
    FBitmap.NextBitsSet(V, ResultValue, MaxBits);
    if (ResultValue != Before) Position = V;
    return ResultValue >= MaxBits;
  }
  int32_t C;
  int64_t ChildPos;
  ChildPosition(Position, true, C, ChildPos);
  if (C > kFanOut) return false;
  const int64_t S = ChildSpan();
  for (;;) {
    if (FBitmap.BitSet(C)) {
      int64_t Q = ChildPos;
      int32_t Before = ResultValue;
      bool Reached = Child(C)->NextBitsSet(Q, ResultValue, MaxBits);
      // Position moves only if this child added to the count; otherwise it would be overwritten by
      // a child that contributed nothing.
      if (ResultValue != Before) Position = S * (C - 1) + Q;
      if (Reached) return true;
    }
    if (!FBitmap.NextBitSet(C)) return false;
    ChildPos = 0;
  }
}

// The backward twin of NextBitsSet, with the same running total and with 0 meaning from the end.
bool TKSDBSparseBitmapNode::PriorBitsSet(int64_t& Position, int32_t& ResultValue, int32_t MaxBits) const {
  if (IsLeaf()) {
    int32_t V = Position <= 0 || Position > kFanOut ? kFanOut + 1 : static_cast<int32_t>(Position);
    int32_t Before = ResultValue;
    FBitmap.PriorBitsSet(V, ResultValue, MaxBits);
    if (ResultValue != Before) Position = V;
    return ResultValue >= MaxBits;
  }
  int32_t C;
  int64_t ChildPos;
  ChildPosition(Position, false, C, ChildPos);
  const int64_t S = ChildSpan();
  for (;;) {
    if (FBitmap.BitSet(C)) {
      int64_t Q = ChildPos;
      int32_t Before = ResultValue;
      bool Reached = Child(C)->PriorBitsSet(Q, ResultValue, MaxBits);
      if (ResultValue != Before) Position = S * (C - 1) + Q;
      if (Reached) return true;
    }
    if (!FBitmap.PriorBitSet(C)) return false;
    ChildPos = 0;
  }
}

// ---- Whole-set operations ---------------------------------------------------

bool TKSDBSparseBitmapNode::AndBits(const TKSDBSparseBitmapNode& Source, int64_t Bound) {
  if (IsLeaf()) return OnLeafWithin(Bound, [&](TKSDBBitmap& Bits) { Bits.AndBits(Source.FBitmap); });
  int32_t CLast = LastChild(Bound);
  int32_t C = 0;
  while (FBitmap.NextBitSet(C) && C <= CLast) {
    if (!Source.FBitmap.BitSet(C))
      RemoveChild(C);
    else
      OnChild(C, [&](TKSDBSparseBitmapNode& Node) {
        return Node.AndBits(*Source.Child(C), ChildBound(Bound, C, CLast));
      });
  }
  RemoveChildrenAbove(CLast);
  return FCount != 0;
}

// A child present only in the source is made empty by OnChild and then filled by the recursion, so
// nodes are never shared between the two trees.
bool TKSDBSparseBitmapNode::OrBits(const TKSDBSparseBitmapNode& Source, int64_t Bound) {
  if (IsLeaf()) return OnLeafWithin(Bound, [&](TKSDBBitmap& Bits) { Bits.OrBits(Source.FBitmap); });
  int32_t CLast = LastChild(Bound);
  // Only the children the source holds change, and the last one, which
  // alone can hold members past the bound.
  int32_t C = 0;
  while (Source.FBitmap.NextBitSet(C) && C <= CLast) {
    OnChild(C, [&](TKSDBSparseBitmapNode& Node) {
      return Node.OrBits(*Source.Child(C), ChildBound(Bound, C, CLast));
    });
  }
  // The loop skips a last child the source lacks, so its members past the bound are cut here. For
  // a bound of 600 and S = 256, child 3 is cut to its first 88 positions.
  if (CLast > 0 && !Source.FBitmap.BitSet(CLast) && FBitmap.BitSet(CLast))
    OnChild(CLast, [&](TKSDBSparseBitmapNode& Node) { return Node.Restrict(ChildBound(Bound, CLast, CLast)); });
  RemoveChildrenAbove(CLast);
  return FCount != 0;
}

// Every child up to the last is visited, held or not, because an absent child turns into a full
// one. A full child turns empty and is removed again. Complementing an empty level 2 node with a
// bound of 600 gives leaves of 256, 256 and 88 members.
bool TKSDBSparseBitmapNode::NotBits(int64_t Bound) {
  if (IsLeaf()) return OnLeafWithin(Bound, [](TKSDBBitmap& Bits) { Bits.NotBits(); });
  int32_t CLast = LastChild(Bound);
  for (int32_t C = 1; C <= CLast; ++C)
    OnChild(C, [&](TKSDBSparseBitmapNode& Node) { return Node.NotBits(ChildBound(Bound, C, CLast)); });
  RemoveChildrenAbove(CLast);
  return FCount != 0;
}

bool TKSDBSparseBitmapNode::SetBits(int64_t Bound) {
  if (IsLeaf()) return OnLeafWithin(Bound, [](TKSDBBitmap& Bits) { Bits.SetBits(); });
  int32_t CLast = LastChild(Bound);
  const int64_t S = ChildSpan();
  for (int32_t C = 1; C <= CLast; ++C) {
    // A child below the last is covered whole: one that is full already
    // stays as it is, so that setting a set that grew by a few numbers
    // costs what it gained.
    const int64_t ChildBits = ChildBound(Bound, C, CLast);
    const TKSDBSparseBitmapNode* Node = Child(C);
    // Comparing ChildBits with S keeps a partly covered last child from being skipped: even if it
    // is full, it must be cut back to the bound.
    if (ChildBits == S && Node != nullptr && Node->FCount == S) continue;
    OnChild(C, [&](TKSDBSparseBitmapNode& Made) { return Made.SetBits(ChildBits); });
  }
  RemoveChildrenAbove(CLast);
  return FCount != 0;
}

// Drops the members past Bound. Children below the last lie wholly inside it, so only the last one
// needs work. In a leaf the operation is empty, as narrowing the width and counting again do the
// job.
bool TKSDBSparseBitmapNode::Restrict(int64_t Bound) {
  if (IsLeaf()) return OnLeafWithin(Bound, [](TKSDBBitmap&) {});
  int32_t CLast = LastChild(Bound);
  if (CLast > 0 && FBitmap.BitSet(CLast))
    OnChild(CLast, [&](TKSDBSparseBitmapNode& Node) { return Node.Restrict(ChildBound(Bound, CLast, CLast)); });
  RemoveChildrenAbove(CLast);
  return FCount != 0;
}

void TKSDBSparseBitmapNode::ClearBits() {
  if (!IsLeaf()) {
    int32_t C = 0;
    while (FBitmap.NextBitSet(C)) RemoveChild(C);
  }
  FBitmap.ClearBits();
  FCount = 0;
}

// Makes this node hold the same members as Source, of the same level, reusing its own children
// where it can.
void TKSDBSparseBitmapNode::Assign(const TKSDBSparseBitmapNode& Source) {
  if (&Source == this) return;
  if (IsLeaf()) {
    FBitmap.Assign(Source.FBitmap);
    FCount = Source.FCount;
    return;
  }
  // A child without its directory bit is already empty (or absent), so
  // only the children either side holds are visited: the copy costs what
  // the two sets hold, not the 256 slots of every node.
  int32_t Own = 0, Theirs = 0;
  bool HaveOwn = FBitmap.NextBitSet(Own), HaveTheirs = Source.FBitmap.NextBitSet(Theirs);
  while (HaveOwn || HaveTheirs) {
    // Merges two ascending lists of child numbers. With own children 2 and 5 and source children 2
    // and 7, child 2 is copied over, 5 is removed and 7 is created.
    const int32_t C = !HaveOwn ? Theirs : !HaveTheirs ? Own : std::min(Own, Theirs);
    if (HaveTheirs && Theirs == C) {
      MakeChild(C)->Assign(*Source.Child(C));
      HaveTheirs = Source.FBitmap.NextBitSet(Theirs);
    } else {
      RemoveChild(C);
    }
    if (HaveOwn && Own == C) HaveOwn = FBitmap.NextBitSet(Own);
  }
  // The loop bypasses OnChild, and RemoveChild changes the directory and count as it goes, so both
  // are settled only here, from the source.
  FBitmap.Assign(Source.FBitmap);
  FCount = Source.FCount;
}

// ---- TKSDBSparseBitmap ------------------------------------------------------

TKSDBSparseBitmap::TKSDBSparseBitmap(bool Minimal, bool /*OwnsObjects*/, int32_t InitialLevel)
    : FRootNode(std::make_unique<TKSDBSparseBitmapNode>(nullptr, InitialLevel, Minimal)) {}

TKSDBSparseBitmap::~TKSDBSparseBitmap() = default;

bool TKSDBSparseBitmap::BitSet(int32_t Value) const { return Value > 0 && FRootNode->BitSet(Value); }

void TKSDBSparseBitmap::SetBit(int32_t Value) {
  if (Value > 0) FRootNode->SetBit(Value);
}

void TKSDBSparseBitmap::ClearBit(int32_t Value, bool /*FreeStoredObject*/) {
  if (Value > 0) FRootNode->ClearBit(Value);
}

// Members are positive 32-bit numbers, so the count is at most 2^31 - 1 and fits the narrower
// type.
int32_t TKSDBSparseBitmap::TotalBitsSet() const { return static_cast<int32_t>(FRootNode->TotalBitsSet()); }

bool TKSDBSparseBitmap::NextBitSet(int32_t& Value) const {
  if (Value >= FBitCount) return false;
  int64_t Position = std::max(Value, 0);
  if (!FRootNode->NextBitSet(Position)) return false;
  Value = static_cast<int32_t>(Position);
  return true;
}

bool TKSDBSparseBitmap::NextBitClear(int32_t& Value) const {
  if (Value >= FBitCount) return false;
  int64_t Position = std::max(Value, 0);
  // The tree spans positions beyond FBitCount, and those look clear to it, so a hit past the bound
  // counts as none.
  if (!FRootNode->NextBitClear(Position) || Position > FBitCount) return false;
  Value = static_cast<int32_t>(Position);
  return true;
}

bool TKSDBSparseBitmap::NextBitsSet(int32_t& Value, int32_t& ResultValue, int32_t MaxBits) const {
  if (Value >= FBitCount) return false;
  int64_t Position = std::max(Value, 0);
  int32_t Before = ResultValue;
  bool Reached = FRootNode->NextBitsSet(Position, ResultValue, MaxBits);
  if (ResultValue != Before) Value = static_cast<int32_t>(Position);
  return Reached;
}

bool TKSDBSparseBitmap::PriorBitSet(int32_t& Value) const {
  // Zero must stop here, because to the nodes it means searching from the end.
  if (Value <= 0) return false;
  int64_t Position = Value;
  if (!FRootNode->PriorBitSet(Position)) return false;
  Value = static_cast<int32_t>(Position);
  return true;
}

bool TKSDBSparseBitmap::PriorBitClear(int32_t& Value) const {
  if (Value <= 0) return false;
  // Starting no higher than FBitCount + 1 makes FBitCount the first candidate: with 100 bits, a
  // Value of 500 becomes 101. The sum is done in 64 bits so that the largest FBitCount does not
  // overflow.
  int64_t Position = std::min<int64_t>(Value, int64_t{FBitCount} + 1);
  if (Position <= 1 || !FRootNode->PriorBitClear(Position)) return false;
  Value = static_cast<int32_t>(Position);
  return true;
}

bool TKSDBSparseBitmap::PriorBitsSet(int32_t& Value, int32_t& ResultValue, int32_t MaxBits) const {
  if (Value <= 0) return false;
  int64_t Position = Value;
  int32_t Before = ResultValue;
  bool Reached = FRootNode->PriorBitsSet(Position, ResultValue, MaxBits);
  if (ResultValue != Before) Value = static_cast<int32_t>(Position);
  return Reached;
}

void TKSDBSparseBitmap::AndBits(const TKSDBSparseBitmap& Source) {
  // A set combined with itself keeps its members, so only the cut at FBitCount remains. This also
  // avoids changing a tree that is being read as the source.
  if (&Source == this)
    FRootNode->Restrict(FBitCount);
  else
    FRootNode->AndBits(*Source.FRootNode, FBitCount);
}

void TKSDBSparseBitmap::OrBits(const TKSDBSparseBitmap& Source) {
  if (&Source == this)
    FRootNode->Restrict(FBitCount);
  else
    FRootNode->OrBits(*Source.FRootNode, FBitCount);
}

void TKSDBSparseBitmap::NotBits() { FRootNode->NotBits(FBitCount); }

void TKSDBSparseBitmap::ClearBits() { FRootNode->ClearBits(); }

void TKSDBSparseBitmap::SetBits() { FRootNode->SetBits(FBitCount); }

void TKSDBSparseBitmap::Assign(const TKSDBSparseBitmap& Source) {
  if (&Source == this) return;
  FBitCount = Source.FBitCount;
  // Node assignment pairs nodes level by level, so the roots must start at the same one. The new
  // root takes the source's level but keeps this bitmap's own Minimal setting.
  if (FRootNode->Level() != Source.FRootNode->Level())
    FRootNode = std::make_unique<TKSDBSparseBitmapNode>(nullptr, Source.FRootNode->Level(), FRootNode->Minimal());
  FRootNode->Assign(*Source.FRootNode);
}

// Exchanges only the root pointers. The nodes do not move, so the children's links to their owners
// stay valid.
void TKSDBSparseBitmap::Swap(TKSDBSparseBitmap& Other) noexcept {
  std::swap(FBitCount, Other.FBitCount);
  std::swap(FRootNode, Other.FRootNode);
}

}  // namespace ksdb
