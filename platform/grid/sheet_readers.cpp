#include "platform/grid/sheet_readers.h"

#include <freexl.h>
#include <minizip/unzip.h>

#include <pugixml.hpp>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <map>
#include <sstream>

#include "platform/runtime/datetime.h"
#include "platform/runtime/encoding.h"
#include "platform/runtime/formatsettings.h"
#include "platform/runtime/sysutils.h"

namespace ks {
namespace {

// A sheet is refused past this many cells rather than take all memory.
constexpr long long kMaxSheetCells = 20'000'000;
constexpr int kMaxColumns = 16384;
constexpr int kMaxRows = 1048576;
// An ".xlsx" part is refused past this size once inflated.
constexpr unsigned long kMaxPartBytes = 256ul << 20;

std::string SheetFileExtension(const std::string& path) {
  size_t slash = path.find_last_of("/\\");
  size_t dot = path.rfind('.');
  if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) return "";
  std::string ext = path.substr(dot);
  for (char& c : ext) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return ext;
}

std::string CutCellText(std::string text) {
  if (text.size() > static_cast<size_t>(kSheetMaxCellChars)) text.resize(kSheetMaxCellChars);
  return text;
}

TSheetCell TextCell(std::string win1252) {
  TSheetCell c;
  c.text = CutCellText(std::move(win1252));
  c.kind = c.text.empty() ? TSheetCell::Empty : TSheetCell::Text;
  return c;
}

TSheetCell NumberCell(double value) {
  TSheetCell c;
  c.kind = TSheetCell::Number;
  c.number = value;
  c.text = FloatToStr(value);
  return c;
}

TSheetCell DateCell(TDateTime value) {
  TSheetCell c;
  c.kind = TSheetCell::Date;
  c.number = value;
  double whole = std::floor(value);
  c.text = value - whole > 1e-9 ? DateTimeToStr(value) : DateToStr(value);
  return c;
}

bool IsBlank(const TSheetCell& c) {
  if (c.kind != TSheetCell::Empty && c.kind != TSheetCell::Text) return false;
  return c.text.find_first_not_of(" \t") == std::string::npos;
}

// Cells placed by row and column, then cut to the sheet's extent.
class TSheetBuilder {
 public:
  void Put(long long row, long long column, TSheetCell cell) {
    if (row < 0 || column < 0 || row >= kMaxRows || column >= kMaxColumns) return;
    if (cell.kind == TSheetCell::Empty && cell.text.empty()) return;
    cells_[{static_cast<int>(row), static_cast<int>(column)}] = std::move(cell);
  }

  TSheet Build() {
    TSheet sheet;
    int columns = 0;
    for (auto it = cells_.begin(); it != cells_.end() && it->first.first == 0; ++it)
      if (!IsBlank(it->second)) columns = it->first.second + 1;
    int rows = 0;
    for (const auto& [at, cell] : cells_)
      if (at.second < columns && cell.kind != TSheetCell::Empty) rows = std::max(rows, at.first + 1);
    if (static_cast<long long>(rows) * columns > kMaxSheetCells)
      throw Exception("The sheet holds more cells than can be loaded.");
    sheet.columns = columns;
    sheet.rows.assign(static_cast<size_t>(rows), std::vector<TSheetCell>(static_cast<size_t>(columns)));
    for (auto& [at, cell] : cells_)
      if (at.first < rows && at.second < columns)
        sheet.rows[static_cast<size_t>(at.first)][static_cast<size_t>(at.second)] = std::move(cell);
    return sheet;
  }

 private:
  std::map<std::pair<int, int>, TSheetCell> cells_;
};

// "yyyy-mm-dd", "yyyy-mm-ddThh:nn:ss" or "yyyy-mm-dd hh:nn:ss"; false when
// the text is no such date.
bool ParseIsoDateTime(const std::string& text, TDateTime& out) {
  int y = 0, m = 0, d = 0, h = 0, n = 0, s = 0;
  char sep = 0;
  int got = std::sscanf(text.c_str(), "%4d-%2d-%2d%c%2d:%2d:%2d", &y, &m, &d, &sep, &h, &n, &s);
  if (got < 3) return false;
  TDateTime date;
  if (!TryEncodeDate(y, m, d, date)) return false;
  TDateTime time = 0;
  if (got >= 6 && (sep == 'T' || sep == ' ') && !TryEncodeTime(h, n, got == 7 ? s : 0, 0, time)) return false;
  out = date + time;
  return true;
}

// "hh:nn:ss" as a fraction of a day.
bool ParseTime(const std::string& text, TDateTime& out) {
  int h = 0, n = 0, s = 0;
  if (std::sscanf(text.c_str(), "%2d:%2d:%2d", &h, &n, &s) < 2) return false;
  return TryEncodeTime(h, n, s, 0, out);
}

// ---- ".xls"

std::string FreeXlError(int code) {
  switch (code) {
    case FREEXL_FILE_NOT_FOUND: return "The file was not found.";
    case FREEXL_INSUFFICIENT_MEMORY: return "There is not enough memory to read the file.";
    default: return "The file is not a readable Excel 97-2003 workbook (error " + std::to_string(code) + ").";
  }
}

struct TFreeXlHandle {
  const void* handle = nullptr;
  ~TFreeXlHandle() {
    if (handle) freexl_close(handle);
  }
};

// ---- ".xlsx"

// minizip reads the package from memory.
struct TMemoryZip {
  const std::string* data = nullptr;
  uint64_t pos = 0;
};

voidpf ZipOpen(voidpf opaque, const void*, int) { return opaque; }
uLong ZipRead(voidpf, voidpf stream, void* buf, uLong size) {
  auto* z = static_cast<TMemoryZip*>(stream);
  uint64_t left = z->pos < z->data->size() ? z->data->size() - z->pos : 0;
  uLong n = static_cast<uLong>(std::min<uint64_t>(left, size));
  if (n) std::memcpy(buf, z->data->data() + z->pos, n);
  z->pos += n;
  return n;
}
uLong ZipWrite(voidpf, voidpf, const void*, uLong) { return 0; }
ZPOS64_T ZipTell(voidpf, voidpf stream) { return static_cast<TMemoryZip*>(stream)->pos; }
long ZipSeek(voidpf, voidpf stream, ZPOS64_T offset, int origin) {
  auto* z = static_cast<TMemoryZip*>(stream);
  uint64_t base = origin == ZLIB_FILEFUNC_SEEK_CUR ? z->pos
                  : origin == ZLIB_FILEFUNC_SEEK_END ? z->data->size() : 0;
  if (offset > z->data->size() + base) return -1;
  uint64_t to = base + offset;
  if (to > z->data->size()) return -1;
  z->pos = to;
  return 0;
}
int ZipClose(voidpf, voidpf) { return 0; }
int ZipError(voidpf, voidpf) { return 0; }

class TZipReader {
 public:
  explicit TZipReader(const std::string& bytes) {
    mem_.data = &bytes;
    zlib_filefunc64_def def{};
    def.zopen64_file = ZipOpen;
    def.zread_file = ZipRead;
    def.zwrite_file = ZipWrite;
    def.ztell64_file = ZipTell;
    def.zseek64_file = ZipSeek;
    def.zclose_file = ZipClose;
    def.zerror_file = ZipError;
    def.opaque = &mem_;
    zip_ = unzOpen2_64("", &def);
    if (!zip_) throw Exception("The file is not a readable Excel workbook (.xlsx): it is no zip package.");
  }
  ~TZipReader() {
    if (zip_) unzClose(zip_);
  }
  TZipReader(const TZipReader&) = delete;
  TZipReader& operator=(const TZipReader&) = delete;

  // The part's bytes; false when the package has no such part.
  bool Read(const std::string& name, std::string& out) {
    if (unzLocateFile(zip_, name.c_str(), 2) != UNZ_OK) return false;
    unz_file_info64 info{};
    if (unzGetCurrentFileInfo64(zip_, &info, nullptr, 0, nullptr, 0, nullptr, 0) != UNZ_OK) return false;
    if (info.uncompressed_size > kMaxPartBytes) throw Exception("A part of the workbook is too large: " + name);
    if (unzOpenCurrentFile(zip_) != UNZ_OK) throw Exception("A part of the workbook cannot be read: " + name);
    out.clear();
    char buf[65536];
    int n;
    while ((n = unzReadCurrentFile(zip_, buf, sizeof buf)) > 0) {
      out.append(buf, static_cast<size_t>(n));
      if (out.size() > kMaxPartBytes) break;
    }
    int closed = unzCloseCurrentFile(zip_);
    if (n < 0 || closed != UNZ_OK || out.size() > kMaxPartBytes)
      throw Exception("A part of the workbook is damaged: " + name);
    return true;
  }

 private:
  TMemoryZip mem_;
  unzFile zip_ = nullptr;
};

// Element names compared without their namespace prefix.
const char* LocalName(const pugi::xml_node& node) {
  const char* name = node.name();
  const char* colon = std::strchr(name, ':');
  return colon ? colon + 1 : name;
}

pugi::xml_node Child(const pugi::xml_node& node, const char* name) {
  for (pugi::xml_node c = node.first_child(); c; c = c.next_sibling())
    if (c.type() == pugi::node_element && std::strcmp(LocalName(c), name) == 0) return c;
  return {};
}

template <typename F>
void ForChildren(const pugi::xml_node& node, const char* name, F f) {
  for (pugi::xml_node c = node.first_child(); c; c = c.next_sibling())
    if (c.type() == pugi::node_element && std::strcmp(LocalName(c), name) == 0) f(c);
}

// An attribute by its local name (r:id and id alike).
pugi::xml_attribute Attribute(const pugi::xml_node& node, const char* name) {
  for (pugi::xml_attribute a = node.first_attribute(); a; a = a.next_attribute()) {
    const char* n = a.name();
    const char* colon = std::strchr(n, ':');
    if (std::strcmp(colon ? colon + 1 : n, name) == 0) return a;
  }
  return {};
}

void ParseXml(pugi::xml_document& doc, const std::string& bytes, const std::string& part) {
  if (!doc.load_buffer(bytes.data(), bytes.size(), pugi::parse_default, pugi::encoding_utf8))
    throw Exception("A part of the workbook is damaged: " + part);
}

// The texts of <t> under a string item, leaving out phonetic runs.
void AppendTexts(const pugi::xml_node& node, std::string& out) {
  for (pugi::xml_node c = node.first_child(); c; c = c.next_sibling()) {
    if (c.type() != pugi::node_element) continue;
    const char* n = LocalName(c);
    if (std::strcmp(n, "t") == 0) out += c.text().get();
    else if (std::strcmp(n, "r") == 0) AppendTexts(c, out);
  }
}

std::string XlsxText(const std::string& utf8) { return CutCellText(Utf8ToWin1252Lossy(utf8)); }

// "AB12" as a 0-based row and column; false when it names no cell.
bool ParseCellRef(const char* ref, long long& row, long long& column) {
  long long col = 0, r = 0;
  const char* p = ref;
  int letters = 0;
  while (*p && std::isalpha(static_cast<unsigned char>(*p))) {
    col = col * 26 + (std::toupper(static_cast<unsigned char>(*p)) - 'A' + 1);
    if (++letters > 3) return false;
    ++p;
  }
  int digits = 0;
  while (*p && std::isdigit(static_cast<unsigned char>(*p))) {
    r = r * 10 + (*p - '0');
    if (++digits > 7) return false;
    ++p;
  }
  if (*p || letters == 0 || digits == 0 || r == 0) return false;
  row = r - 1;
  column = col - 1;
  return true;
}

// A day number of the workbook's date system as our day number.
TDateTime ExcelSerialToDate(double serial, bool date1904) {
  if (date1904) return serial + 1462;
  // The 1900 system counts a 29 February 1900 that never was.
  return serial < 60 ? serial + 1 : serial;
}

}  // namespace

bool IsDateNumberFormat(int formatId, const std::string& formatCode) {
  if ((formatId >= 14 && formatId <= 22) || (formatId >= 45 && formatId <= 47)) return true;
  if (formatCode.empty()) return false;
  bool quoted = false;
  for (size_t i = 0; i < formatCode.size(); ++i) {
    char c = formatCode[i];
    if (quoted) {
      if (c == '"') quoted = false;
      continue;
    }
    if (c == '"') quoted = true;
    else if (c == '[') {
      size_t close = formatCode.find(']', i);
      if (close == std::string::npos) return false;
      i = close;
    } else if (c == '\\' || c == '_' || c == '*') ++i;
    else if (c == ';') return false;  // only the first section decides
    else {
      char l = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
      if (l == 'd' || l == 'm' || l == 'y') return true;
    }
  }
  return false;
}

TSheet ReadXlsFile(const std::string& path) {
  TFreeXlHandle xls;
  int rc = freexl_open(path.c_str(), &xls.handle);
  if (rc != FREEXL_OK) {
    xls.handle = nullptr;
    throw Exception(FreeXlError(rc));
  }
  rc = freexl_select_active_worksheet(xls.handle, 0);
  if (rc != FREEXL_OK) throw Exception(FreeXlError(rc));
  unsigned int rows = 0;
  unsigned short columns = 0;
  rc = freexl_worksheet_dimensions(xls.handle, &rows, &columns);
  if (rc != FREEXL_OK) throw Exception(FreeXlError(rc));
  TSheetBuilder builder;
  for (unsigned int r = 0; r < rows && r < static_cast<unsigned>(kMaxRows); ++r) {
    for (unsigned short c = 0; c < columns; ++c) {
      FreeXL_CellValue v{};
      if (freexl_get_cell_value(xls.handle, r, c, &v) != FREEXL_OK) continue;
      TDateTime dt;
      switch (v.type) {
        case FREEXL_CELL_INT: builder.Put(r, c, NumberCell(v.value.int_value)); break;
        case FREEXL_CELL_DOUBLE: builder.Put(r, c, NumberCell(v.value.double_value)); break;
        case FREEXL_CELL_TEXT:
        case FREEXL_CELL_SST_TEXT:
          if (v.value.text_value) builder.Put(r, c, TextCell(Utf8ToWin1252Lossy(v.value.text_value)));
          break;
        case FREEXL_CELL_DATE:
        case FREEXL_CELL_DATETIME:
          if (v.value.text_value && ParseIsoDateTime(v.value.text_value, dt)) builder.Put(r, c, DateCell(dt));
          else if (v.value.text_value) builder.Put(r, c, TextCell(v.value.text_value));
          break;
        case FREEXL_CELL_TIME:
          if (v.value.text_value && ParseTime(v.value.text_value, dt)) builder.Put(r, c, DateCell(dt));
          break;
        default: break;
      }
    }
  }
  return builder.Build();
}

TSheet ReadXlsxBytes(const std::string& bytes) {
  TZipReader zip(bytes);
  std::string part;

  // The first sheet of the workbook, through its relationship.
  std::string sheetPart = "xl/worksheets/sheet1.xml";
  bool date1904 = false;
  if (zip.Read("xl/workbook.xml", part)) {
    pugi::xml_document wb;
    ParseXml(wb, part, "xl/workbook.xml");
    pugi::xml_node root = wb.document_element();
    if (pugi::xml_node pr = Child(root, "workbookPr")) {
      std::string v = pr.attribute("date1904").value();
      date1904 = v == "1" || v == "true";
    }
    pugi::xml_node first = Child(Child(root, "sheets"), "sheet");
    std::string rid = Attribute(first, "id").value();
    std::string rels;
    if (!rid.empty() && zip.Read("xl/_rels/workbook.xml.rels", rels)) {
      pugi::xml_document rd;
      ParseXml(rd, rels, "xl/_rels/workbook.xml.rels");
      ForChildren(rd.document_element(), "Relationship", [&](const pugi::xml_node& rel) {
        if (rid != rel.attribute("Id").value()) return;
        std::string target = rel.attribute("Target").value();
        if (target.empty()) return;
        sheetPart = target[0] == '/' ? target.substr(1) : "xl/" + target;
      });
    }
  }

  std::vector<std::string> shared;
  if (zip.Read("xl/sharedStrings.xml", part)) {
    pugi::xml_document sd;
    ParseXml(sd, part, "xl/sharedStrings.xml");
    ForChildren(sd.document_element(), "si", [&](const pugi::xml_node& si) {
      std::string text;
      AppendTexts(si, text);
      shared.push_back(XlsxText(text));
    });
  }

  // Which cell styles show a date.
  std::vector<bool> dateStyle;
  if (zip.Read("xl/styles.xml", part)) {
    pugi::xml_document st;
    ParseXml(st, part, "xl/styles.xml");
    pugi::xml_node root = st.document_element();
    std::map<int, std::string> codes;
    ForChildren(Child(root, "numFmts"), "numFmt", [&](const pugi::xml_node& f) {
      codes[f.attribute("numFmtId").as_int(-1)] = f.attribute("formatCode").value();
    });
    ForChildren(Child(root, "cellXfs"), "xf", [&](const pugi::xml_node& xf) {
      int id = xf.attribute("numFmtId").as_int(0);
      auto it = codes.find(id);
      dateStyle.push_back(IsDateNumberFormat(id, it == codes.end() ? std::string() : it->second));
    });
  }

  if (!zip.Read(sheetPart, part)) throw Exception("The workbook holds no sheet: " + sheetPart);
  pugi::xml_document sheetDoc;
  ParseXml(sheetDoc, part, sheetPart);
  TSheetBuilder builder;
  long long rowIndex = -1;
  ForChildren(Child(sheetDoc.document_element(), "sheetData"), "row", [&](const pugi::xml_node& row) {
    long long r = row.attribute("r").as_llong(0);
    rowIndex = r > 0 ? r - 1 : rowIndex + 1;
    long long column = -1;
    ForChildren(row, "c", [&](const pugi::xml_node& c) {
      long long cr = rowIndex, cc = column + 1;
      if (pugi::xml_attribute ref = c.attribute("r")) {
        if (!ParseCellRef(ref.value(), cr, cc)) return;
        cr = rowIndex;  // the row element decides
      }
      column = cc;
      std::string type = c.attribute("t").value();
      std::string v = Child(c, "v").text().get();
      if (type == "s") {
        char* end = nullptr;
        long idx = std::strtol(v.c_str(), &end, 10);
        if (!v.empty() && *end == 0 && idx >= 0 && static_cast<size_t>(idx) < shared.size())
          builder.Put(cr, cc, TextCell(shared[static_cast<size_t>(idx)]));
      } else if (type == "inlineStr") {
        std::string text;
        AppendTexts(Child(c, "is"), text);
        builder.Put(cr, cc, TextCell(XlsxText(text)));
      } else if (type == "b") {
        builder.Put(cr, cc, TextCell(v == "1" || v == "true" ? "TRUE" : "FALSE"));
      } else if (type == "str" || type == "e") {
        builder.Put(cr, cc, TextCell(XlsxText(v)));
      } else if (type == "d") {
        TDateTime dt;
        if (ParseIsoDateTime(v, dt)) builder.Put(cr, cc, DateCell(dt));
        else builder.Put(cr, cc, TextCell(XlsxText(v)));
      } else if (!v.empty()) {
        char* end = nullptr;
        double number = std::strtod(v.c_str(), &end);
        if (*end != 0 || !std::isfinite(number)) {
          builder.Put(cr, cc, TextCell(XlsxText(v)));
          return;
        }
        size_t style = static_cast<size_t>(std::max(0, c.attribute("s").as_int(0)));
        TDateTime dt = ExcelSerialToDate(number, date1904);
        if (style < dateStyle.size() && dateStyle[style] && dt >= -693593 && dt < 2958466)
          builder.Put(cr, cc, DateCell(dt));
        else
          builder.Put(cr, cc, NumberCell(number));
      }
    });
  });
  return builder.Build();
}

TSheet ReadDelimitedText(const std::string& bytes, char delimiter) {
  TSheet sheet;
  std::string text;
  if (bytes.size() >= 3 && bytes.compare(0, 3, "\xEF\xBB\xBF") == 0 && IsValidUtf8(bytes.substr(3))) {
    sheet.encoding = TTextFileEncoding::Utf8WithBom;
    text = Utf8ToWin1252Lossy(bytes.substr(3));
  } else if (IsValidUtf8(bytes)) {
    sheet.encoding = TTextFileEncoding::Utf8;
    text = Utf8ToWin1252Lossy(bytes);
  } else {
    sheet.encoding = TTextFileEncoding::Windows1252;
    text = bytes;
  }

  TSheetBuilder builder;
  long long row = 0, column = 0;
  size_t i = 0;
  const size_t n = text.size();
  while (i < n) {
    std::string cell;
    if (text[i] == '"') {
      ++i;
      while (i < n) {
        if (text[i] == '"') {
          if (i + 1 < n && text[i + 1] == '"') {
            cell += '"';
            i += 2;
            continue;
          }
          ++i;
          break;
        }
        cell += text[i++];
      }
    }
    // Unquoted text, or what follows a closing quote, up to the cell's end.
    while (i < n && text[i] != delimiter && text[i] != '\r' && text[i] != '\n') cell += text[i++];
    builder.Put(row, column, TextCell(std::move(cell)));
    if (i >= n) break;
    if (text[i] == delimiter) {
      ++i;
      ++column;
      if (i == n) break;
      continue;
    }
    // A line end: CR LF, LF or a lone CR.
    if (text[i] == '\r' && i + 1 < n && text[i + 1] == '\n') ++i;
    ++i;
    ++row;
    column = 0;
  }
  TSheet built = builder.Build();
  built.encoding = sheet.encoding;
  return built;
}

std::string WriteDelimitedText(const std::vector<std::vector<std::string>>& rows, char delimiter,
                               TTextFileEncoding encoding) {
  std::string out;
  for (const auto& row : rows) {
    for (size_t c = 0; c < row.size(); ++c) {
      if (c) out += delimiter;
      const std::string& cell = row[c];
      if (cell.find_first_of(std::string{delimiter, '"', '\r', '\n'}) == std::string::npos) {
        out += cell;
        continue;
      }
      out += '"';
      for (char ch : cell) {
        if (ch == '"') out += '"';
        out += ch;
      }
      out += '"';
    }
    out += "\r\n";
  }
  switch (encoding) {
    case TTextFileEncoding::Windows1252: return out;
    case TTextFileEncoding::Utf8: return Win1252ToUtf8(out);
    case TTextFileEncoding::Utf8WithBom: return "\xEF\xBB\xBF" + Win1252ToUtf8(out);
  }
  return out;
}

TSheet ReadSheetFile(const std::string& path) {
  std::string ext = SheetFileExtension(path);
  if (ext == ".XLS") return ReadXlsFile(path);
  if (ext != ".XLSX" && ext != ".CSV" && ext != ".TXT")
    throw Exception("The file is not a .csv, .txt, .xls or .xlsx file.");
  std::ifstream in(path, std::ios::binary);
  if (!in) throw Exception("The file cannot be opened: " + path);
  std::ostringstream bytes;
  bytes << in.rdbuf();
  if (in.bad()) throw Exception("The file cannot be read: " + path);
  if (ext == ".XLSX") return ReadXlsxBytes(bytes.str());
  return ReadDelimitedText(bytes.str(), ext == ".TXT" ? '\t' : ',');
}

}  // namespace ks
