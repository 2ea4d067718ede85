// Reads arbitrary bytes as a table stream, with and without record headers
// (the first byte chooses).  Damage must end in engine error 11312, never in
// a crash or a read past the buffer.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "engine/storage/ksdben/engine_error.h"
#include "engine/storage/ksdben/engine_manager.h"
#include "engine/storage/ksdben/table_stream.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size) {
  if (Size < 1 || Size > (1 << 20)) return 0;
  if (!ksdb::KSDBGetEngineManager()->Initialized()) ksdb::KSDBGetEngineManager()->Initialize("ksdb.lck");
  const bool headers = (Data[0] & 1) != 0;
  // A copy of exactly the stream's bytes, so that any read beyond it is seen.
  const std::vector<uint8_t> stream(Data + 1, Data + Size);
  try {
    ksdb::TKSDBStreamReader reader(stream.data(), static_cast<int64_t>(stream.size()), "fuzz");
    reader.ReadHeader();
    ksdb::TKSDBStreamRecordHeader header;
    while (reader.NextRecord(headers, header)) reader.SkipValues();
  } catch (const ksdb::EKSDBEngineError& e) {
    if (e.ErrorCode() != ksdb::KSDB_LOADSTREAMERROR) __builtin_trap();
  }
  return 0;
}
