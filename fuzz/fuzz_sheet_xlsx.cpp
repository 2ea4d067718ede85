// Fuzzes the ".xlsx" reader: any bytes either read to a sheet or raise
// Exception; nothing crashes, leaks or loops.
#include <cstddef>
#include <cstdint>
#include <string>

#include "platform/grid/sheet_readers.h"
#include "platform/runtime/sysutils.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  try {
    ks::ReadXlsxBytes(std::string(reinterpret_cast<const char*>(data), size));
  } catch (const ks::Exception&) {
  }
  return 0;
}
