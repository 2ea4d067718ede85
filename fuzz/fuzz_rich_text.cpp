// The rich-text subset reader over any bytes, and the layout of what it read.
#include <cstddef>
#include <cstdint>
#include <string>

#include "platform/report/richtext.h"
#include "platform/report/textlayout.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string text = "{\\rtf1 ";
  text.append(reinterpret_cast<const char*>(data), size);
  const auto paragraphs = ks::ParseRichText(text);
  ks::TFont font{"Arial", 10, 0, 0};
  ks::LayoutRichText(paragraphs, font, ks::Inches(2));
  // And as given, which may be plain text.
  ks::ParseRichText(std::string(reinterpret_cast<const char*>(data), size));
  return 0;
}
