// Fuzzes the delimited text reader and its writer: any bytes read to a
// sheet whose rows all have its column count, and the cells written again
// in the file's encoding read back to the same texts (unless the bytes kept
// of a Windows-1252 file happen to be valid UTF-8, which then reads as such).
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "platform/grid/sheet_readers.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string bytes(reinterpret_cast<const char*>(data), size);
  for (char delimiter : {',', '\t'}) {
    ks::TSheet sheet = ks::ReadDelimitedText(bytes, delimiter);
    std::vector<std::vector<std::string>> texts;
    for (const auto& row : sheet.rows) {
      if (static_cast<int>(row.size()) != sheet.columns) std::abort();
      texts.emplace_back();
      for (const auto& cell : row) texts.back().push_back(cell.text);
    }
    ks::TSheet back = ks::ReadDelimitedText(ks::WriteDelimitedText(texts, delimiter, sheet.encoding), delimiter);
    if (back.encoding != sheet.encoding) continue;
    if (back.rows.size() != sheet.rows.size()) std::abort();
    for (size_t r = 0; r < back.rows.size(); ++r)
      for (size_t c = 0; c < back.rows[r].size(); ++c)
        if (back.rows[r][c].text != texts[r][c]) std::abort();
  }
  return 0;
}
