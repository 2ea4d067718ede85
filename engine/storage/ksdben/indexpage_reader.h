// The keys of a compressed leaf read straight from its stored form.
//
// A compressed entry keeps only the bytes it does not share with the entry
// before it, so its key is known only once every key before it is: a page
// decoded whole rebuilds all of them into the entry array.  A range read
// needs the keys only up to the range's end, and TKSDBStoredLeafReader
// rebuilds them one after the other in a single key buffer instead, each
// from the bytes the previous key left there.
#pragma once

#include <array>
#include <cstdint>

#include "engine/storage/ksdben/indexpage_codec.h"

namespace ksdb {

class TKSDBStoredLeafReader {
 public:
  // Data is the stored entries of a compressed leaf of Count keys (DataSize
  // bytes of them may be read); nothing is read before the first Next.
  TKSDBStoredLeafReader(const TKSDBPageKeyInfo& Info, const uint8_t* Data, int32_t DataSize, int32_t Count);

  // Steps to the next entry.  False after the last one, or at an entry that
  // does not fit the data area or the key size (then Damaged).
  bool Next();
  bool Damaged() const { return FDamaged; }
  // The current entry's key (KeySize bytes) and record number.
  const uint8_t* Key() const { return FKey.data(); }
  int32_t Number() const { return FNumber; }

 private:
  const TKSDBPageKeyInfo& FInfo;
  const uint8_t* FData;
  int32_t FDataSize;
  int32_t FCount;
  int32_t FRead = 0;
  int32_t FPos = 0;
  int32_t FNumber = 0;
  bool FDamaged = false;
  std::array<uint8_t, KSDB_MAX_KEY_SIZE> FKey;
};

}  // namespace ksdb
