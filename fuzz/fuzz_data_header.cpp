// Data files from outside bytes: opening, the header check and the header
// repair must refuse or accept every header and set of field definitions
// without reading outside what the file holds, and the key builder must stay
// inside the records of whatever definitions were accepted.
#include <cstdint>
#include <cstring>
#include <vector>

#include "engine/storage/ksdbcr/md5.h"
#include "engine/storage/ksdben/datafile.h"
#include "engine/storage/ksdben/engine_error.h"
#include "engine/storage/ksdben/engine_manager.h"
#include "engine/storage/ksdben/files.h"
#include "tests/support/file_owner.h"
#include "engine/storage/ksdben/keys.h"

using namespace ksdb;

namespace {

using FuzzTable = kstest::TFakeFileOwner;

class Cursor : public TKSDBKeyCursor {
 public:
  const TKSDBKeyProperties& KeyProperties() const override { return Props; }
  const uint8_t* CurrentRecordBuffer() const override { return Record.data(); }
  TKSDBKeyProperties Props;
  std::vector<uint8_t> Record;
};

const char* kName = "Memory/fuzz_data.dat";

void WriteFile(const std::vector<uint8_t>& bytes) {
  KSDBGetFileRegistry().DeleteFile(kName, true);
  TKSDBEngineFile file;
  file.SetFileName(kName);
  file.SetInMemory(true);
  file.CreateFile();
  if (!bytes.empty()) file.Write(bytes.data(), static_cast<int32_t>(bytes.size()));
  file.CloseFile();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static bool initialized = [] {
    KSDBGetEngineManager()->Initialize("ksdb.lck");
    return true;
  }();
  (void)initialized;
  if (size > 512 + 768 * 64 + 4096) return 0;
  std::vector<uint8_t> bytes(data, data + size);
  // Most inputs get this engine's version and signature, so that the
  // definitions behind them are reached; a first byte of 0xFF keeps them raw.
  if (bytes.size() >= 25 && bytes[0] != 0xFF) {
    bytes[8] = KSDB_TABLE_VERSION;
    KSDBMD5DigestToBytes(KSDBGetEngineManager()->SignatureDigest(), bytes.data() + 9);
  }
  WriteFile(bytes);

  FuzzTable table;
  TKSDBDataFile file(&table);
  file.SetFileName(kName);
  file.SetInMemory(true);
  try {
    file.OpenFile();
  } catch (const EKSDBEngineError&) {
    file.CloseFile();
    KSDBGetFileRegistry().DeleteFile(kName, true);
    return 0;
  }
  try {
    file.CheckHeader();
  } catch (const EKSDBEngineError&) {
  }
  try {
    file.RepairHeaderTo(nullptr, true);
  } catch (const EKSDBEngineError&) {
    // Definitions that do not fit the records are refused, not walked.
    file.CloseFile();
    KSDBGetFileRegistry().DeleteFile(kName, true);
    return 0;
  }

  // A one-field index on every field, keys built from a record of zeros.
  Cursor cursor;
  cursor.Record.assign(file.Header().RecordLength, 0);
  TKSDBIndexKeys keys(cursor);
  std::vector<uint8_t> key(KSDB_MAX_KEY_SIZE);
  for (int32_t pos = 1; pos <= file.FieldCount(); ++pos) {
    const TKSDBFieldDefinition* f = file.GetFieldDefinitionByPos(pos);
    TKSDBIndexDefinition d;
    d.KeyUnique = pos % 2 == 0;
    d.KeyFieldCount = 1;
    d.KeyFields[0] = f->FieldNum;
    d.KeySize = static_cast<uint16_t>(KSDBKeyWidth(*f) + 1 + (d.KeyUnique ? 0 : 4));
    d.KeyCaseInsensitive = pos % 3 == 0;
    try {
      KSDBLoadKeyProperties(cursor.Props, 1, d, [&](uint16_t n) { return file.GetFieldDefinitionByNumber(n); }, 0,
                            nullptr, "Fuzz", file.Header().RecordLength);
    } catch (const EKSDBEngineError&) {
      continue;
    }
    keys.GetKeyValues(cursor.Record.data(), key.data());
    keys.FillHighKeyFrom(key.data(), 1);
    keys.CompareCurrentRecordToKey(key.data(), cursor.Props.FKeySize);
  }

  // The first records through the cache.
  for (int32_t n = 1; n <= 3 && n <= file.IOBlocksUsed(); ++n) {
    TKSDBBuffer* b = nullptr;
    try {
      if (file.GetBuffer(nullptr, 0, n, true, KSDB_DIRECTION_FORWARD, b)) file.PutBuffer(b);
    } catch (const EKSDBEngineError&) {
    }
  }
  try {
    file.RepairHeaderTo(nullptr, false);
  } catch (const EKSDBEngineError&) {
  }
  file.CloseFile();
  KSDBGetFileRegistry().DeleteFile(kName, true);
  return 0;
}
