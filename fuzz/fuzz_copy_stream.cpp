// Reads arbitrary bytes as a copy stream: as a whole file, and as a stream of
// a recorded size inside a larger file (copied, then skipped).  Damage must
// end in an engine error, never in a crash, a hang or a read out of bounds.
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "engine/storage/ksdben/engine_error.h"
#include "engine/storage/ksdben/files.h"

namespace {

void CreateWith(ksdb::TKSDBEngineFile& File, const char* Name, const uint8_t* Data, size_t Size) {
  File.SetFileName(Name);
  File.SetInMemory(true);
  File.CreateFile();
  if (Size > 0) File.Write(Data, static_cast<int32_t>(Size));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size) {
  if (Size < 4 || Size > (1 << 20)) return 0;
  // The first four bytes are the recorded size of the stream, up to 4 MB.
  uint32_t recorded = 0;
  std::memcpy(&recorded, Data, 4);
  const int64_t totalBytes = static_cast<int64_t>(recorded % (4u << 20)) - (recorded >> 31 ? 1 : 0);
  Data += 4;
  Size -= 4;
  try {
    ksdb::TKSDBEngineFile source;
    CreateWith(source, "Memory/fuzz.bak", Data, Size);
    source.CloseFile();
    ksdb::TKSDBEngineFile target;
    CreateWith(target, "Memory/fuzz.dat", nullptr, 0);
    try {
      target.CopyFromFile("Memory/fuzz.bak", nullptr, 0);
    } catch (const ksdb::EKSDBEngineError&) {
    }
    source.OpenFile();
    try {
      target.CopyFrom(source, totalBytes, nullptr, 0);
    } catch (const ksdb::EKSDBEngineError&) {
    }
    source.Seek(0, ksdb::KSDB_SEEK_FROM_START);
    try {
      source.SkipFrom(source, totalBytes);
    } catch (const ksdb::EKSDBEngineError&) {
    }
    source.CloseFile();
    target.CloseFile();
    ksdb::KSDBGetFileRegistry().DeleteFile("Memory/fuzz.bak", true);
    ksdb::KSDBGetFileRegistry().DeleteFile("Memory/fuzz.dat", true);
  } catch (const ksdb::EKSDBEngineError&) {
    ksdb::KSDBGetFileRegistry().DeleteFile("Memory/fuzz.bak", true);
    ksdb::KSDBGetFileRegistry().DeleteFile("Memory/fuzz.dat", true);
  }
  return 0;
}
