#include "app/foundation/log_report.h"

#include <fstream>

#include "platform/runtime/sysutils.h"

namespace ks {

void SaveLogLinesToFile(const TStrings& Lines, const std::string& FileName) {
  std::ofstream out(FileName, std::ios::binary | std::ios::trunc);
  if (!out) throw Exception("Cannot create the file " + FileName);
  for (int i = 0; i < Lines.Count(); ++i) {
    const std::string& line = Lines[i];
    out.write(line.data(), static_cast<std::streamsize>(line.size()));
    out.write("\r\n", 2);
  }
  out.close();
  if (!out) throw Exception("Cannot write the file " + FileName);
}

}  // namespace ks
