#include "engine/storage/ksdben/indexpage_reader.h"

namespace ksdb {

TKSDBStoredLeafReader::TKSDBStoredLeafReader(const TKSDBPageKeyInfo& Info, const uint8_t* Data, int32_t DataSize,
                                             int32_t Count)
    : FInfo(Info), FData(Data), FDataSize(DataSize), FCount(Count) {
  if (Info.KeyCompressionType == icNone) {
    FStride = KSDBUncompressedEntrySize(ptLeaf, Info);
    if (static_cast<int64_t>(Count) * FStride > DataSize) FDamaged = true;
  }
}

bool TKSDBStoredLeafReader::Next() {
  if (FDamaged || FRead >= FCount) return false;
  if (FStride > 0) {
    FCurrent = KeyAt(FRead);
    FNumber = NumberAt(FRead);
    ++FRead;
    return true;
  }
  TKSDBCompressedEntry c;
  if (!KSDBParseCompressedEntry(FInfo, FData, FDataSize, FPos, FRead == 0, c)) {
    FDamaged = true;
    return false;
  }
  // The key's first Leading bytes are those the previous key left in the
  // buffer; the first key is stored whole.
  KSDBRebuildCompressedKey(FInfo, c, FData, FPos, FKey.data());
  FCurrent = FKey.data();
  FNumber = KSDBGetInt32(FData + FPos);
  FPos += 4;
  ++FRead;
  return true;
}

}  // namespace ksdb
