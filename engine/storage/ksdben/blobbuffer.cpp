/*
 * Resizes, copies and converts the value of one open BLOB in memory; each conversion takes its
 * result from the engine in a separate block and exchanges the value in Replace, after the engine
 * call has returned.
 */
#include "engine/storage/ksdben/blobbuffer.h"

#include <cstdlib>
#include <cstring>

#include "engine/storage/ksdben/engine_manager.h"

namespace ksdb {

void TKSDBBlobBuffer::SetSize(int32_t value) {
  if (value < 0) value = 0;
  // An unchanged size leaves the dirty flag as it was.
  if (value == Size()) return;
  FBuffer.resize(static_cast<size_t>(value), 0);
  FIsDirty = true;
}

void TKSDBBlobBuffer::SaveBuffer() { FOldBuffer = FBuffer; }

void TKSDBBlobBuffer::Replace(void* bytes, int32_t count) {
  // The engine's compression hands out malloc'd memory.
  struct Freer {
    void* p;
    // Runs even if assign throws for lack of memory, so the block is not leaked.
    ~Freer() { std::free(p); }
  } owned{bytes};
  const auto* begin = static_cast<const uint8_t*>(bytes);
  // A negative count is taken as 0 and leaves the value empty.
  FBuffer.assign(begin, begin + (count > 0 ? count : 0));
}

void TKSDBBlobBuffer::CompressBuffer() {
  if (Compression() == 0 || FBuffer.empty()) return;
  void* out = nullptr;
  int32_t outBytes = 0;
  KSDBGetEngineManager()->Compress(FBuffer.data(), Size(), Compression(), out, outBytes);
  Replace(out, outBytes);
}

void TKSDBBlobBuffer::DecompressBuffer() {
  if (Compression() == 0 || FBuffer.empty()) return;
  void* out = nullptr;
  int32_t outBytes = 0;
  KSDBGetEngineManager()->Decompress(FBuffer.data(), Size(), out, outBytes);
  Replace(out, outBytes);
}

}  // namespace ksdb
