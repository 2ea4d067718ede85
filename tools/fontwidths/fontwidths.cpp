// Writes the checked-in font width table (platform/ui/fontwidths_table.cpp)
// from the Debian font files, reading their TrueType tables itself: head
// (units per em), OS/2 (Windows ascent and descent), hhea and hmtx (advance
// widths) and the Unicode BMP cmap (format 4).  Run it by hand after
// installing fonts-liberation, fonts-wine and fonts-dejavu-core:
//   ks_fontwidths platform/ui/fontwidths_table.cpp
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <iostream>
#include <map>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "platform/runtime/encoding.h"

namespace {

struct FaceSpec {
  const char* family;
  int style;  // 1 bold, 2 italic
  const char* file;
  const char* ident;
};

const FaceSpec kFaces[] = {
    {"Tahoma", 0, "/usr/share/wine/fonts/tahoma.ttf", "Tahoma"},
    {"Tahoma", 1, "/usr/share/wine/fonts/tahomabd.ttf", "TahomaBold"},
    {"Liberation Sans", 0, "/usr/share/fonts/truetype/liberation/LiberationSans-Regular.ttf", "LiberationSans"},
    {"Liberation Sans", 1, "/usr/share/fonts/truetype/liberation/LiberationSans-Bold.ttf", "LiberationSansBold"},
    {"Liberation Sans", 2, "/usr/share/fonts/truetype/liberation/LiberationSans-Italic.ttf", "LiberationSansItalic"},
    {"Liberation Sans", 3, "/usr/share/fonts/truetype/liberation/LiberationSans-BoldItalic.ttf",
     "LiberationSansBoldItalic"},
    {"Liberation Sans Narrow", 0, "/usr/share/fonts/truetype/liberation/LiberationSansNarrow-Regular.ttf",
     "LiberationSansNarrow"},
    {"Liberation Sans Narrow", 1, "/usr/share/fonts/truetype/liberation/LiberationSansNarrow-Bold.ttf",
     "LiberationSansNarrowBold"},
    {"Liberation Mono", 0, "/usr/share/fonts/truetype/liberation/LiberationMono-Regular.ttf", "LiberationMono"},
    {"Liberation Mono", 1, "/usr/share/fonts/truetype/liberation/LiberationMono-Bold.ttf", "LiberationMonoBold"},
    {"DejaVu Sans", 0, "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf", "DejaVuSans"},
    {"DejaVu Sans", 1, "/usr/share/fonts/truetype/dejavu/DejaVuSans-Bold.ttf", "DejaVuSansBold"},
};

class Font {
 public:
  explicit Font(const std::string& path) : path_(path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) throw std::runtime_error("cannot open " + path);
    data_.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    const uint32_t numTables = U16(4);
    for (uint32_t i = 0; i < numTables; ++i) {
      const size_t rec = 12 + 16 * i;
      std::string tag(reinterpret_cast<const char*>(&data_[Check(rec, 16)]), 4);
      tables_[tag] = {U32(rec + 8), U32(rec + 12)};
    }
  }

  int UnitsPerEm() { return U16(Table("head") + 18); }
  int WinAscent() { return U16(Table("OS/2") + 74); }
  int WinDescent() { return U16(Table("OS/2") + 76); }

  int Advance(uint32_t glyph) {
    const uint32_t count = U16(Table("hhea") + 34);
    const size_t hmtx = Table("hmtx");
    if (count == 0) throw std::runtime_error(path_ + ": no horizontal metrics");
    return U16(hmtx + 4 * (glyph < count ? glyph : count - 1));
  }

  // The glyph of a BMP code point through the (3,1) or (0,x) format 4 map.
  uint32_t Glyph(uint32_t cp) {
    const size_t cmap = Table("cmap");
    const uint32_t n = U16(cmap + 2);
    size_t sub = 0;
    for (uint32_t i = 0; i < n; ++i) {
      const size_t rec = cmap + 4 + 8 * i;
      const uint32_t platform = U16(rec), encoding = U16(rec + 2);
      const size_t off = cmap + U32(rec + 4);
      if (U16(off) != 4) continue;
      if ((platform == 3 && encoding == 1) || platform == 0) {
        sub = off;
        if (platform == 3) break;
      }
    }
    if (sub == 0) throw std::runtime_error(path_ + ": no Unicode format 4 cmap");
    const uint32_t segX2 = U16(sub + 6);
    const size_t ends = sub + 14, starts = ends + segX2 + 2, deltas = starts + segX2, ranges = deltas + segX2;
    for (uint32_t s = 0; s < segX2 / 2; ++s) {
      const uint32_t end = U16(ends + 2 * s), start = U16(starts + 2 * s);
      if (cp > end) continue;
      if (cp < start) return 0;
      const uint32_t delta = U16(deltas + 2 * s), range = U16(ranges + 2 * s);
      if (range == 0) return (cp + delta) & 0xFFFF;
      const uint32_t g = U16(ranges + 2 * s + range + 2 * (cp - start));
      return g == 0 ? 0 : (g + delta) & 0xFFFF;
    }
    return 0;
  }

 private:
  size_t Check(size_t off, size_t len) const {
    if (off + len > data_.size()) throw std::runtime_error(path_ + ": truncated font file");
    return off;
  }
  uint32_t U16(size_t off) const {
    Check(off, 2);
    return (uint32_t(data_[off]) << 8) | data_[off + 1];
  }
  uint32_t U32(size_t off) const { return (U16(off) << 16) | U16(off + 2); }
  size_t Table(const std::string& tag) {
    auto it = tables_.find(tag);
    if (it == tables_.end()) throw std::runtime_error(path_ + ": no " + tag + " table");
    return it->second.first;
  }

  std::string path_;
  std::vector<uint8_t> data_;
  std::map<std::string, std::pair<uint32_t, uint32_t>> tables_;
};

uint32_t DecodeUtf8(const std::string& s) {
  const auto* p = reinterpret_cast<const unsigned char*>(s.data());
  if (s.size() == 1) return p[0];
  if (s.size() == 2) return ((p[0] & 0x1F) << 6) | (p[1] & 0x3F);
  if (s.size() == 3) return ((p[0] & 0x0F) << 12) | ((p[1] & 0x3F) << 6) | (p[2] & 0x3F);
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::cerr << "usage: ks_fontwidths <output.cpp>\n";
    return 2;
  }
  try {
    std::ostringstream out;
    out << "// Generated by tools/fontwidths from the Debian font files (fonts-liberation,\n"
           "// fonts-wine, fonts-dejavu-core); do not edit.  Advance widths in font units of\n"
           "// the Windows-1252 bytes 0x20..0xFF.\n"
           "#include \"platform/ui/fontmetrics.h\"\n\n"
           "namespace ks::fontdata {\n\nnamespace {\n";
    std::ostringstream faces;
    for (const FaceSpec& spec : kFaces) {
      Font font(spec.file);
      out << "\nconst uint16_t k" << spec.ident << "[224] = {";
      for (int b = 0x20; b <= 0xFF; ++b) {
        const uint32_t cp = DecodeUtf8(ks::Win1252ToUtf8(std::string(1, static_cast<char>(b))));
        if ((b - 0x20) % 12 == 0) out << "\n   ";
        out << " " << font.Advance(font.Glyph(cp)) << ",";
      }
      out << "\n};\n";
      faces << "    {\"" << spec.family << "\", " << spec.style << ", " << font.UnitsPerEm() << ", "
            << font.WinAscent() << ", " << font.WinDescent() << ", k" << spec.ident << "},\n";
    }
    out << "\n}  // namespace\n\nconst TFontFace kFontFaces[] = {\n"
        << faces.str() << "};\n\nconst int kFontFaceCount = "
        << sizeof(kFaces) / sizeof(kFaces[0]) << ";\n\n}  // namespace ks::fontdata\n";
    std::ofstream file(argv[1], std::ios::binary);
    file << out.str();
    if (!file) throw std::runtime_error(std::string("cannot write ") + argv[1]);
  } catch (const std::exception& e) {
    std::cerr << "ks_fontwidths: " << e.what() << "\n";
    return 1;
  }
  return 0;
}
