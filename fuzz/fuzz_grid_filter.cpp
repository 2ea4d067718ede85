// Fuzzes the grid filter reader and the evaluation of what it reads.
#include <cstddef>
#include <cstdint>
#include <string>

#include "platform/grid/grid.h"
#include "platform/grid/gridfilter.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // A static initializer runs once, so the silent log handler is in place before the first filter
  // is read and is not set again for later inputs.
  static bool quiet = [] {
    ks::SetGridLogHandler([](const std::string&) {});
    return true;
  }();
  (void)quiet;
  const std::string text(reinterpret_cast<const char*>(data), size);
  ks::TGridFilter filter;
  // Just two column names count as known here; text that fails to load ends the run.
  if (!filter.LoadFromText(text, [](const std::string& n) { return n == "colA" || n == "colB"; })) return 0;
  const ks::Variant values[] = {ks::Variant("Sparks"), ks::Variant(3.5), ks::Variant::Null(),
                                ks::Variant::FromDateTime(46000)};
  // Every column yields the same value in one pass, so each condition meets text, a number, null
  // and a date in turn.
  for (const ks::Variant& v : values) (void)filter.Matches([&](const std::string&) { return v; });
  (void)filter.Text([](const std::string& n) { return n; });
  ks::TGridFilter again;
  again.LoadFromText(filter.SaveToText(), [](const std::string&) { return true; });
  return 0;
}
