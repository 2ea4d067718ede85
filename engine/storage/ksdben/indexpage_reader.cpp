#include "engine/storage/ksdben/indexpage_reader.h"

#include <cstring>

namespace ksdb {

TKSDBStoredLeafReader::TKSDBStoredLeafReader(const TKSDBPageKeyInfo& Info, const uint8_t* Data, int32_t DataSize,
                                             int32_t Count)
    : FInfo(Info), FData(Data), FDataSize(DataSize), FCount(Count) {}

bool TKSDBStoredLeafReader::Next() {
  if (FDamaged || FRead >= FCount) return false;
  TKSDBCompressedEntry c;
  if (!KSDBParseCompressedEntry(FInfo, FData, FDataSize, FPos, FRead == 0, c)) {
    FDamaged = true;
    return false;
  }
  // The key's first Leading bytes are those the previous key left in the
  // buffer; the first key is stored whole.
  KSDBRebuildCompressedKey(FInfo, c, FData, FPos, FKey.data());
  FNumber = KSDBGetInt32(FData + FPos);
  FPos += 4;
  ++FRead;
  return true;
}

}  // namespace ksdb
