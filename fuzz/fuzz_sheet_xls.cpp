// Fuzzes the ".xls" reader: any bytes, written to a file as FreeXL reads
// one, either read to a sheet or raise Exception; nothing crashes or leaks.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>

#include "platform/grid/sheet_readers.h"
#include "platform/runtime/sysutils.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const std::string path = "/tmp/fuzz_sheet_xls_" + std::to_string(getpid()) + ".xls";
  if (FILE* f = std::fopen(path.c_str(), "wb")) {
    std::fwrite(data, 1, size, f);
    std::fclose(f);
  } else {
    return 0;
  }
  try {
    ks::ReadXlsFile(path);
  } catch (const ks::Exception&) {
  }
  std::remove(path.c_str());
  return 0;
}
