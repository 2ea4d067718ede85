// BLOB files from outside bytes: opening, the header check and repair, and
// the cursor's chain reader and writer must refuse or handle every file
// without leaving its blocks, reading outside them or looping.
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <vector>

#include "engine/storage/ksdbcr/md5.h"
#include "engine/storage/ksdben/blobbuffer.h"
#include "engine/storage/ksdben/blobfile.h"
#include "engine/storage/ksdben/blobops.h"
#include "engine/storage/ksdben/datafile.h"
#include "engine/storage/ksdben/engine_error.h"
#include "engine/storage/ksdben/engine_manager.h"
#include "engine/storage/ksdben/files.h"
#include "tests/support/file_owner.h"

using namespace ksdb;

namespace {

using FuzzTable = kstest::TFakeFileOwner;

const char* kName = "Memory/fuzz_blob.blb";

// Reads the value whose chain starts at First through the cursor's chain
// reader (with the first block's own signature, so that the chain is
// followed), then writes a value of a few blocks back over the chain.
void ReadAndWriteValue(TKSDBBlobFile& file, int32_t first, uint8_t compression, int32_t writeSize) {
  TKSDBFieldDefinition field;
  field.FieldNum = 1;
  field.DataType = 3;
  field.Compression = compression;
  TKSDBBlobBuffer value(nullptr);
  value.SetFieldDefinition(&field);
  value.SetBlockNumber(first);
  TKSDBBuffer* b = nullptr;
  if (!file.GetBuffer(nullptr, 0, first, false, KSDB_DIRECTION_NONE, b)) return;
  value.SetSignature(static_cast<TKSDBBlock*>(b)->Signature());
  file.PutBuffer(b);
  try {
    KSDBReadBlobChain(file, nullptr, value, nullptr);
  } catch (const EKSDBEngineError&) {
  }
  value.SetSize(writeSize);
  KSDBWriteBlobChain(file, nullptr, value);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static bool initialized = [] {
    KSDBGetEngineManager()->Initialize("ksdb.lck");
    return true;
  }();
  (void)initialized;
  if (size < 1 || size > 512 + 64 * 1024) return 0;
  static const int32_t kBlockSizes[] = {64, 128, 512, 1024, 4096};
  const int32_t blockSize = kBlockSizes[data[0] % 5];
  std::vector<uint8_t> bytes(data + 1, data + size);
  if (bytes.size() >= 25 && data[0] < 0xF0) {
    bytes[8] = KSDB_TABLE_VERSION;
    KSDBMD5DigestToBytes(KSDBGetEngineManager()->SignatureDigest(), bytes.data() + 9);
  }
  KSDBGetFileRegistry().DeleteFile(kName, true);
  {
    TKSDBEngineFile raw;
    raw.SetFileName(kName);
    raw.SetInMemory(true);
    raw.CreateFile();
    if (!bytes.empty()) raw.Write(bytes.data(), static_cast<int32_t>(bytes.size()));
    raw.CloseFile();
  }

  FuzzTable table;
  TKSDBDataFile dataFile(&table);
  dataFile.UpdateHeader(0, 0, 0, false, TKSDBDigestBytes{}, "", 4096, blockSize, 0);
  TKSDBBlobFile file(&table, &dataFile);
  file.SetFileName(kName);
  file.SetInMemory(true);
  try {
    file.OpenFile();
    try {
      file.CheckHeader();
    } catch (const EKSDBEngineError&) {
    }
    file.RepairHeaderTo(nullptr, true);
    const uint8_t compression = data[0] & 1 ? 6 : 0;
    for (int32_t first = 1; first <= 4 && first <= file.IOBlocksUsed(); ++first) {
      try {
        ReadAndWriteValue(file, first, compression, first * blockSize * 2 / 3);
      } catch (const EKSDBEngineError&) {
      }
    }
    file.RepairHeaderTo(nullptr, false);
  } catch (const EKSDBEngineError&) {
  }
  file.CloseFile();
  KSDBGetFileRegistry().DeleteFile(kName, true);
  return 0;
}
