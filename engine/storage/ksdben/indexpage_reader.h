// The keys of a leaf read straight from its stored form.
//
// A range read needs the keys of a leaf only from the range's start to its
// end, where decoding the page writes every entry out whole.  An
// uncompressed leaf stores its entries at a fixed width, so any of them can
// be read where it lies.  A compressed entry keeps only the bytes it does not
// share with the entry before it, so its key is known only once every key
// before it is: TKSDBStoredLeafReader rebuilds those keys one after the
// other in a single key buffer, each from the bytes the previous key left
// there.
#pragma once

#include <array>
#include <cstdint>

#include "engine/storage/ksdben/indexpage_codec.h"

namespace ksdb {

class TKSDBStoredLeafReader {
 public:
  // Data is the stored entries of a leaf of Count keys (DataSize bytes of
  // them may be read); nothing is read before the first Next.
  TKSDBStoredLeafReader(const TKSDBPageKeyInfo& Info, const uint8_t* Data, int32_t DataSize, int32_t Count);

  // Whether any entry can be read where it lies (an uncompressed leaf):
  // then KeyAt and NumberAt may be used.
  bool RandomAccess() const { return FStride > 0; }
  int32_t Count() const { return FCount; }
  // The key and the record number of entry Index (from 0) of an
  // uncompressed leaf.
  const uint8_t* KeyAt(int32_t Index) const { return FData + static_cast<size_t>(Index) * FStride; }
  int32_t NumberAt(int32_t Index) const { return KSDBGetInt32(KeyAt(Index) + FInfo.KeySize); }

  // Steps to the next entry.  False after the last one, or at an entry that
  // does not fit the data area or the key size (then Damaged).
  bool Next();
  bool Damaged() const { return FDamaged; }
  // The current entry's key (KeySize bytes) and record number.
  const uint8_t* Key() const { return FCurrent; }
  int32_t Number() const { return FNumber; }

 private:
  const TKSDBPageKeyInfo& FInfo;
  const uint8_t* FData;
  int32_t FDataSize;
  int32_t FCount;
  // The width of an uncompressed leaf's entries, 0 on a compressed leaf.
  int32_t FStride = 0;
  int32_t FRead = 0;
  int32_t FPos = 0;
  int32_t FNumber = 0;
  bool FDamaged = false;
  const uint8_t* FCurrent = nullptr;
  std::array<uint8_t, KSDB_MAX_KEY_SIZE> FKey;
};

}  // namespace ksdb
