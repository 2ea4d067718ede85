// The flat bitmap.
#include <bit>

#include "engine/storage/ksdblb/bitmap.h"

namespace ksdb {

namespace {

constexpr uint32_t kAllOnes = 0xFFFFFFFFu;

// Bit number of word W at position P.
constexpr int32_t BitNumber(int32_t W, int P) { return W * 32 + P + 1; }

}  // namespace

void TKSDBBitmap::SetBitCount(int32_t Value) {
  if (Value < 0) Value = 0;
  if (Value == FBitCount) return;
  int32_t OldWordCount = FWordCount;
  // For 100 bits the edge is 4, the allocation 128 bits, the words in use 4 and the array length
  // 8.
  FEdgeBitCount = Value % 32;
  FAllocatedBitCount = KSDBRoundUpToMultiple(Value, 32);
  FWordCount = FAllocatedBitCount / 32;
  FCapacity = KSDBRoundUpToMultiple(FWordCount, 8);
  FBitmap.resize(static_cast<size_t>(FCapacity), 0u);  // words gained are zero
  // Words between the old and the new end may hold bits from before a
  // shrink that kept the array; they must not reappear.
  for (int32_t W = OldWordCount; W < FWordCount && W < FCapacity; ++W) FBitmap[static_cast<size_t>(W)] = 0;
  FBitCount = Value;
  // After a shrink inside a word this drops the bits above the new count, so that they are clear
  // if the bitmap grows again.
  ClearEdge();
}

void TKSDBBitmap::ClearEdge() {
  // An edge of 4 gives the mask 0xF. An edge of 0 means the last word is full or there are no
  // words; the mask would then be 0 and wipe a full word, so it is skipped.
  if (FEdgeBitCount != 0) FBitmap[static_cast<size_t>(FWordCount - 1)] &= (1u << FEdgeBitCount) - 1u;
}

// Whole words can be counted without a mask because the bits above BitCount are kept clear.
int32_t TKSDBBitmap::TotalBitsSet() const {
  int32_t Total = 0;
  for (int32_t W = 0; W < FWordCount; ++W) Total += std::popcount(FBitmap[static_cast<size_t>(W)]);
  return Total;
}

bool TKSDBBitmap::Empty() const {
  for (int32_t W = 0; W < FWordCount; ++W)
    if (FBitmap[static_cast<size_t>(W)] != 0) return false;
  return true;
}

bool TKSDBBitmap::NextBitSet(int32_t& Value) const {
  if (Value >= FBitCount) return false;
  int32_t Candidate = Value < 0 ? 1 : Value + 1;
  int32_t W = (Candidate - 1) / 32;
  // Bits of the first word below the candidate are masked out; whole zero
  // words are skipped in one step.
  uint32_t Word = FBitmap[static_cast<size_t>(W)] & (kAllOnes << ((Candidate - 1) % 32));
  for (;;) {
    if (Word != 0) {
      // No check against BitCount is needed, as bits above it are clear. With bits 5 and 70 set
      // and Value 5, the mask drops bit 5, word 1 is skipped, and position 5 of word 2 gives 2 *
      // 32 + 5 + 1 = 70.
      Value = BitNumber(W, std::countr_zero(Word));
      return true;
    }
    if (++W >= FWordCount) return false;
    Word = FBitmap[static_cast<size_t>(W)];
  }
}

bool TKSDBBitmap::NextBitClear(int32_t& Value) const {
  if (Value >= FBitCount) return false;
  int32_t Candidate = Value < 0 ? 1 : Value + 1;
  int32_t W = (Candidate - 1) / 32;
  // Inverting turns clear bits into set ones, including the unused bits past the edge. With 40
  // bits all set, the first hit is 41, which the check below rejects.
  uint32_t Word = ~FBitmap[static_cast<size_t>(W)] & (kAllOnes << ((Candidate - 1) % 32));
  for (;;) {
    if (Word != 0) {
      int32_t Found = BitNumber(W, std::countr_zero(Word));
      if (Found > FBitCount) return false;  // the clear bits past the edge do not count
      Value = Found;
      return true;
    }
    if (++W >= FWordCount) return false;
    Word = ~FBitmap[static_cast<size_t>(W)];
  }
}

bool TKSDBBitmap::NextBitsSet(int32_t& Value, int32_t& ResultValue, int32_t MaxBits) const {
  bool Visited = false;
  // The search runs on a copy, so Value moves only when a bit is visited and ends on the last one.
  int32_t Current = Value;
  while (NextBitSet(Current)) {
    Value = Current;
    Visited = true;
    // The limit is tested after the step, so even a MaxBits of 0 visits one bit if there is one.
    if (++ResultValue >= MaxBits) return true;
  }
  return Visited;
}

bool TKSDBBitmap::PriorBitSet(int32_t& Value) const {
  if (Value <= 1 || FBitCount == 0) return false;
  int32_t Candidate = Value > FBitCount ? FBitCount : Value - 1;
  int32_t W = (Candidate - 1) / 32;
  // Keeps the candidate's bit and those below it. For Value 70 the candidate is 69 at position 4
  // of word 2, and the shift by 27 leaves the low five bits, numbers 65 to 69.
  uint32_t Word = FBitmap[static_cast<size_t>(W)] & (kAllOnes >> (31 - (Candidate - 1) % 32));
  for (;;) {
    if (Word != 0) {
      Value = BitNumber(W, 31 - std::countl_zero(Word));
      return true;
    }
    if (--W < 0) return false;
    Word = FBitmap[static_cast<size_t>(W)];
  }
}

bool TKSDBBitmap::PriorBitClear(int32_t& Value) const {
  if (Value <= 1 || FBitCount == 0) return false;
  int32_t Candidate = Value > FBitCount ? FBitCount : Value - 1;
  int32_t W = (Candidate - 1) / 32;
  // No edge check is needed here, since the candidate is at most BitCount and the mask removes
  // everything above it.
  uint32_t Word = ~FBitmap[static_cast<size_t>(W)] & (kAllOnes >> (31 - (Candidate - 1) % 32));
  for (;;) {
    if (Word != 0) {
      Value = BitNumber(W, 31 - std::countl_zero(Word));
      return true;
    }
    if (--W < 0) return false;
    Word = ~FBitmap[static_cast<size_t>(W)];
  }
}

// The backward twin of NextBitsSet, with the same handling of Value and ResultValue.
bool TKSDBBitmap::PriorBitsSet(int32_t& Value, int32_t& ResultValue, int32_t MaxBits) const {
  bool Visited = false;
  int32_t Current = Value;
  while (PriorBitSet(Current)) {
    Value = Current;
    Visited = true;
    if (++ResultValue >= MaxBits) return true;
  }
  return Visited;
}

void TKSDBBitmap::AndBits(const TKSDBBitmap& Source) {
  for (int32_t W = 0; W < FWordCount; ++W) FBitmap[static_cast<size_t>(W)] &= SourceWord(Source, W);
  ClearEdge();
}

void TKSDBBitmap::OrBits(const TKSDBBitmap& Source) {
  for (int32_t W = 0; W < FWordCount; ++W) FBitmap[static_cast<size_t>(W)] |= SourceWord(Source, W);
  // A longer Source may have members above this BitCount in the last shared word; they are dropped
  // here.
  ClearEdge();
}

void TKSDBBitmap::XorBits(const TKSDBBitmap& Source) {
  for (int32_t W = 0; W < FWordCount; ++W) FBitmap[static_cast<size_t>(W)] ^= SourceWord(Source, W);
  ClearEdge();
}

void TKSDBBitmap::NotBits() {
  for (int32_t W = 0; W < FWordCount; ++W) FBitmap[static_cast<size_t>(W)] = ~FBitmap[static_cast<size_t>(W)];
  // The inversion has set the unused bits of the last word, which the searches and counts expect
  // to be clear.
  ClearEdge();
}

void TKSDBBitmap::ClearBits() {
  // Covers the spare words too, and zero words need no edge treatment.
  for (uint32_t& Word : FBitmap) Word = 0;
}

void TKSDBBitmap::SetBits() {
  for (int32_t W = 0; W < FWordCount; ++W) FBitmap[static_cast<size_t>(W)] = kAllOnes;
  ClearEdge();
}

void TKSDBBitmap::Assign(const TKSDBBitmap& Source) {
  if (&Source == this) return;
  SetBitCount(Source.FBitCount);
  // SetBitCount has made the word counts equal and every word in use is overwritten, so no old
  // bits survive. Source's edge is already clear.
  for (int32_t W = 0; W < FWordCount; ++W) FBitmap[static_cast<size_t>(W)] = Source.FBitmap[static_cast<size_t>(W)];
}

}  // namespace ksdb
