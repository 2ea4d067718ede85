// Decompression of outside bytes (compressed copy streams, BLOBs and
// packets): any input either decompresses or raises 15002, never more.
#include <cstdint>
#include <cstdlib>

#include "engine/storage/ksdben.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > (1 << 20)) return 0;
  void* out = nullptr;
  int32_t outBytes = 0;
  try {
    ksdb::KSDBGetEngineManager()->Decompress(data, static_cast<int32_t>(size), out, outBytes);
  } catch (const ksdb::EKSDBEngineError& e) {
    if (e.ErrorCode() != ksdb::KSDB_UNCOMPRESS) std::abort();
    return 0;
  }
  if (outBytes < 0 || (outBytes > 0 && out == nullptr)) std::abort();
  std::free(out);
  return 0;
}
