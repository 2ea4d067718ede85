// BLOB files from outside bytes: opening, the header check and repair, and a
// reader that follows block chains the way the cursor does must refuse or
// read every file without leaving its blocks or looping.
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <vector>

#include "engine/storage/ksdbcr/md5.h"
#include "engine/storage/ksdben/blobfile.h"
#include "engine/storage/ksdben/datafile.h"
#include "engine/storage/ksdben/engine_error.h"
#include "engine/storage/ksdben/engine_manager.h"
#include "engine/storage/ksdben/files.h"

using namespace ksdb;

namespace {

class FuzzTable : public TKSDBTableFileOwner {
 public:
  std::string GetProperTableName() const override { return "Fuzz"; }
  std::string GetProperDatabaseName() const override { return "Memory"; }
  bool GetIsRemote() const override { return false; }
  bool GetInTransaction() const override { return false; }
  bool GetWrittenTo() const override { return false; }
  void SetWrittenTo() override {}
  bool GetStrictChangeDetection() const override { return true; }
  bool GetForceBufferFlush() const override { return false; }
  bool DetectChanges(TKSDBCursor*) override { return false; }
  bool GetEncrypted() const override { return false; }
  void Encrypt(uint8_t*, int32_t) override {}
  void Decrypt(uint8_t*, int32_t) override {}
};

const char* kName = "Memory/fuzz_blob.blb";

// Reads the value whose chain starts at First, with the cursor's checks:
// the size from the first block, then min(block data, bytes still missing)
// from each block of the chain.
void ReadValue(TKSDBBlobFile& file, int32_t first) {
  std::vector<uint8_t> value;
  size_t done = 0;
  int32_t number = first;
  int32_t steps = 0;
  do {
    // A number outside the blocks used is damage; a value never takes more
    // blocks than its length needs, however its chain runs.
    if (number <= 0 || number > file.IOBlocksUsed()) file.BuffersCorrupt();
    if (++steps > 1 && steps > KSDBBlobBlocksNeeded(static_cast<int64_t>(value.size()), file.IOBlockSize())) break;
    TKSDBBuffer* b = nullptr;
    if (!file.GetBuffer(nullptr, 0, number, true, KSDB_DIRECTION_FORWARD, b)) return;
    auto* block = static_cast<TKSDBBlock*>(b);
    if (steps == 1) value.resize(static_cast<size_t>(std::clamp<int32_t>(block->TotalLength(), 0, 1 << 16)));
    int32_t want = static_cast<int32_t>(std::min<size_t>(file.BufferSize(), value.size() - done));
    try {
      done += static_cast<size_t>(block->GetBlockData(0, want, value.data() + done));
    } catch (...) {
      file.PutBuffer(b);
      throw;
    }
    number = block->NextNumber();
    file.PutBuffer(b);
  } while (done < value.size() && number != 0);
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
    for (int32_t first = 1; first <= 4 && first <= file.IOBlocksUsed(); ++first) {
      try {
        ReadValue(file, first);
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
