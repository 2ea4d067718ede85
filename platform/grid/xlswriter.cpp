/*
 * Builds a workbook entirely in memory as byte strings. BuildXlsWorkbook first checks the limits
 * and gathers the distinct texts, then writes two runs of records, the workbook-wide ones and the
 * sheet's, and hands both joined to BuildCompoundFile, which lays them out in sectors behind a
 * header. The small Put and Record helpers only append, so the order of calls is the order of
 * bytes in the file. Cell formats, fonts and strings are referred to by position, so records
 * written in another order would change what the cells point at.
 */
#include "platform/grid/xlswriter.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <map>
#include <unordered_map>

#include "platform/runtime/sysutils.h"

namespace ks {

namespace {

// Unicode of the Windows-1252 bytes 0x80..0x9F (the rest map to themselves).
const uint16_t kCp1252High[32] = {0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
                                  0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0x008D, 0x017D, 0x008F,
                                  0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
                                  0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178};

// The cast comes first because a plain char may be signed: byte 0x80 would then be negative and
// miss the range test. As unsigned it picks entry 0 of the table, 0x20AC.
uint16_t Unicode(char c) {
  const auto b = static_cast<unsigned char>(c);
  return b >= 0x80 && b < 0xA0 ? kCp1252High[b - 0x80] : b;
}

// Low byte first, whatever the machine's own order: 0x0809 becomes 09 08. Bits above the sixteenth
// are dropped.
void Put16(std::string& out, uint32_t v) {
  out += static_cast<char>(v & 0xFF);
  out += static_cast<char>((v >> 8) & 0xFF);
}

void Put32(std::string& out, uint32_t v) {
  Put16(out, v & 0xFFFF);
  Put16(out, v >> 16);
}

// Copies the bit pattern instead of converting the value, then writes its low half first, as for
// the integers.
void PutDouble(std::string& out, double d) {
  uint64_t bits;
  std::memcpy(&bits, &d, 8);
  Put32(out, static_cast<uint32_t>(bits));
  Put32(out, static_cast<uint32_t>(bits >> 32));
}

// The length counts the data only, not the four bytes of type and length before it. It has 16
// bits, so data that can grow large must be split before it gets here, as SharedStrings does.
void Record(std::string& out, uint16_t type, const std::string& data) {
  Put16(out, type);
  Put16(out, static_cast<uint32_t>(data.size()));
  out += data;
}

// Whether a text needs 16-bit characters (a Windows-1252 byte outside
// Latin-1).
bool Wide(const std::string& s) {
  // One such character makes the whole text wide: byte 0xE9 alone stays narrow, while 0x80 maps to
  // 0x20AC and needs 16 bits.
  return std::any_of(s.begin(), s.end(), [](char c) { return Unicode(c) > 0xFF; });
}

// The characters of a text in the form its flags byte says.
std::string Chars(const std::string& s, bool wide) {
  std::string out;
  for (char c : s) {
    // The narrow form can copy bytes unchanged because Wide has found no character above 0xFF, and
    // those bytes equal their Unicode values.
    if (wide) Put16(out, Unicode(c));
    else out += c;
  }
  return out;
}

// XLUnicodeString with a 16-bit count (FORMAT) or an 8-bit count (FONT,
// BOUNDSHEET).
std::string UnicodeString(const std::string& s, bool shortCount) {
  std::string out;
  const bool wide = Wide(s);
  // The count is in characters, so it is the same for the narrow and the wide form. With the short
  // count a text must stay within 255 characters.
  if (shortCount) out += static_cast<char>(s.size());
  else Put16(out, static_cast<uint32_t>(s.size()));
  out += static_cast<char>(wide ? 1 : 0);
  return out + Chars(s, wide);
}

// Limit for the data of one record, without its four-byte header.
constexpr int kMaxRecordData = 8224;

// The shared string table: one SST record and as many CONTINUE records as
// it needs.  A string's count and flags never split; its characters may,
// and the continued part starts with a flags byte of its own.
void SharedStrings(std::string& out, const std::vector<std::string>& strings, uint32_t total) {
  std::vector<std::string> records(1);
  // The first record opens with eight bytes of counts: every text cell of the sheet, then the
  // distinct strings. It is therefore written even when there are no texts.
  Put32(records[0], total);
  Put32(records[0], static_cast<uint32_t>(strings.size()));
  for (const std::string& s : strings) {
    const bool wide = Wide(s);
    const size_t unit = wide ? 2 : 1;
    // Three bytes for count and flags plus one character must fit, or the string starts in a new
    // record. At 8,220 bytes a narrow string still fits (8,224), a wide one does not (8,225).
    if (records.back().size() + 3 + unit > kMaxRecordData) records.emplace_back();
    std::string& head = records.back();
    Put16(head, static_cast<uint32_t>(s.size()));
    head += static_cast<char>(wide ? 1 : 0);
    size_t done = 0;
    while (done < s.size()) {
      // Fetched anew on each pass, because emplace_back may move the records and leave an older
      // reference dangling.
      std::string& r = records.back();
      // Rounds down for wide texts, so a 16-bit character is never cut in half: 3 bytes left give
      // room for 1 character and one byte stays unused.
      const size_t room = (kMaxRecordData - r.size()) / unit;
      if (room == 0) {
        // Reached only while characters remain, so a continued record never holds a flags byte
        // alone. After that byte it has room for 8,223 narrow or 4,111 wide characters.
        records.emplace_back();
        records.back() += static_cast<char>(wide ? 1 : 0);
        continue;
      }
      const size_t n = std::min(room, s.size() - done);
      r += Chars(s.substr(done, n), wide);
      done += n;
    }
  }
  Record(out, 0x00FC, records[0]);
  for (size_t i = 1; i < records.size(); ++i) Record(out, 0x003C, records[i]);
}

// Heights are in twentieths of a point, so 200 is 10 points. The two weights, 400 and 700, are all
// that tells the fonts apart.
std::string Font(bool bold) {
  std::string f;
  Put16(f, 200);             // 10 points
  Put16(f, 0);               // attributes
  Put16(f, 0x7FFF);          // automatic colour
  Put16(f, bold ? 700 : 400);
  Put16(f, 0);               // no super- or subscript
  f += '\0';                 // no underline
  f += '\0';                 // family
  f += '\0';                 // character set
  f += '\0';
  return f + UnicodeString("Arial", true);
}

// Twenty bytes in a fixed order. The font and format arguments are not checked here: they must
// match a font record and a number format that the workbook really has.
std::string Xf(uint16_t font, uint16_t format, bool style) {
  std::string x;
  Put16(x, font);
  Put16(x, format);
  Put16(x, style ? 0xFFF5 : 0x0001);  // locked; a style's parent is none
  x += '\x20';                       // bottom aligned
  x += '\0';
  x += '\0';
  x += static_cast<char>(style ? 0xF4 : 0xF8);
  Put32(x, 0);
  Put32(x, 0);
  Put16(x, 0x20C0);
  return x;
}

// Cell formats of the workbook (indexes of its XF records).
constexpr uint16_t kXfGeneral = 15, kXfBold = 16, kXfMoney = 17, kXfDate = 18, kXfDateTime = 19;
// Written both in the format record and in the money cell format; the shared number is what ties
// the two together.
constexpr uint16_t kFormatMoney = 164;

}  // namespace

// Goes over the cells twice, because the string table stands before the sheet in the stream: the
// first pass numbers the texts, the second writes cells that refer to those numbers.
std::string BuildXlsWorkbook(const std::string& sheetName, const std::vector<std::vector<TXlsCell>>& rows,
                             bool boldFirstRow) {
  // Checked before anything is built. Row numbers are written in 16 bits, so 65,536 rows, numbered
  // 0 to 65,535, are the most that fit.
  if (rows.size() > static_cast<size_t>(kXlsMaxRows))
    throw Exception("The export has " + IntToStr(static_cast<int64_t>(rows.size())) +
                    " rows; a workbook holds at most 65,536.");
  // Rows may differ in length; the longest one sets the column count.
  size_t columns = 0;
  for (const auto& r : rows) columns = std::max(columns, r.size());
  if (columns > static_cast<size_t>(kXlsMaxColumns))
    throw Exception("The export has " + IntToStr(static_cast<int64_t>(columns)) +
                    " columns; a workbook holds at most 256.");
  // Shared strings, in first-use order.
  std::vector<std::string> strings;
  // Parallel to `rows`. Cells that are not texts keep 0 here, which the second pass never reads.
  std::vector<std::vector<uint32_t>> index(rows.size());
  std::unordered_map<std::string, uint32_t> ids;
  uint32_t total = 0;
  for (size_t r = 0; r < rows.size(); ++r) {
    index[r].assign(rows[r].size(), 0);
    for (size_t c = 0; c < rows[r].size(); ++c) {
      const TXlsCell& cell = rows[r][c];
      if (cell.kind != TXlsCell::Text) continue;
      if (cell.text.size() > static_cast<size_t>(kXlsMaxCellChars))
        throw Exception("A cell holds more than 32,767 characters.");
      // Counts repeats too: cells A, B, A give a total of 3, two strings and the indexes 0, 1, 0.
      ++total;
      auto it = ids.find(cell.text);
      if (it == ids.end()) {
        // The size is taken before the push, so the id equals the position the string is about to
        // get.
        it = ids.emplace(cell.text, static_cast<uint32_t>(strings.size())).first;
        strings.push_back(cell.text);
      }
      index[r][c] = it->second;
    }
  }

  std::string globals;
  std::string bof;
  Put16(bof, 0x0600);
  Put16(bof, 0x0005);
  Put16(bof, 0x0DBB);
  Put16(bof, 0x07CC);
  Put32(bof, 0);
  Put32(bof, 0x00000006);
  Record(globals, 0x0809, bof);
  std::string cp;
  Put16(cp, 1200);
  Record(globals, 0x0042, cp);
  std::string win;
  for (uint32_t v : {0u, 0u, 0x3000u, 0x2000u, 0x0038u, 0u, 0u, 1u, 0x0258u}) Put16(win, v);
  Record(globals, 0x003D, win);
  // Four equal fonts come first, so the bold one is the fifth record, which the bold cell format
  // names as 5.
  for (int i = 0; i < 4; ++i) Record(globals, 0x0031, Font(false));
  Record(globals, 0x0031, Font(true));  // index 5: readers skip index 4
  std::string fmt;
  Put16(fmt, kFormatMoney);
  fmt += UnicodeString("\"$\"#,##0.00;\\(\"$\"#,##0.00\\)", false);
  Record(globals, 0x041E, fmt);
  // These fifteen style formats take the indexes 0 to 14. Adding or removing one would shift the
  // cell formats below away from the kXf constants.
  for (int i = 0; i < 15; ++i) Record(globals, 0x00E0, Xf(0, 0, true));
  Record(globals, 0x00E0, Xf(0, 0, false));             // 15 general
  Record(globals, 0x00E0, Xf(5, 0, false));             // 16 bold
  Record(globals, 0x00E0, Xf(0, kFormatMoney, false));  // 17 money
  Record(globals, 0x00E0, Xf(0, 14, false));            // 18 m/d/yyyy
  Record(globals, 0x00E0, Xf(0, 22, false));            // 19 m/d/yyyy h:mm
  std::string style;
  Put16(style, 0x8000);
  style += '\0';
  style += '\xFF';
  Record(globals, 0x0293, style);
  // Must be taken before the sheet record is appended. The 4 skips that record's type and length,
  // so this is where the sheet's position field will lie.
  const size_t sheetOffsetAt = globals.size() + 4;
  std::string sheetRec;
  Put32(sheetRec, 0);  // patched below
  sheetRec += '\0';
  sheetRec += '\0';
  // Excel allows 31 characters in a sheet name; the cut also keeps the 8-bit count valid. An empty
  // name is replaced by Sheet1.
  const std::string name = sheetName.substr(0, 31);
  sheetRec += UnicodeString(name.empty() ? std::string("Sheet1") : name, true);
  Record(globals, 0x0085, sheetRec);
  SharedStrings(globals, strings, total);
  Record(globals, 0x000A, "");

  std::string sheet;
  std::string sbof;
  Put16(sbof, 0x0600);
  Put16(sbof, 0x0010);
  Put16(sbof, 0x0DBB);
  Put16(sbof, 0x07CC);
  Put32(sbof, 0);
  Put32(sbof, 0x00000006);
  Record(sheet, 0x0809, sbof);
  std::string dim;
  // First row and one past the last, then the same for columns, so the sizes go in as they are: 10
  // rows of 3 columns give 0, 10, 0, 3.
  Put32(dim, 0);
  Put32(dim, static_cast<uint32_t>(rows.size()));
  Put16(dim, 0);
  Put16(dim, static_cast<uint32_t>(columns));
  Put16(dim, 0);
  Record(sheet, 0x0200, dim);
  std::string w2;
  for (uint32_t v : {0x06B6u, 0u, 0u}) Put16(w2, v);
  Put32(w2, 0x40);
  Put16(w2, 0);
  Put16(w2, 0);
  Put32(w2, 0);
  Record(sheet, 0x023E, w2);
  for (size_t r = 0; r < rows.size(); ++r) {
    for (size_t c = 0; c < rows[r].size(); ++c) {
      const TXlsCell& cell = rows[r][c];
      if (cell.kind == TXlsCell::Empty) continue;
      std::string d;
      Put16(d, static_cast<uint32_t>(r));
      Put16(d, static_cast<uint32_t>(c));
      if (cell.kind == TXlsCell::Text) {
        // Only texts of the first row turn bold; a number or date there keeps the format of its
        // own kind.
        Put16(d, r == 0 && boldFirstRow ? kXfBold : kXfGeneral);
        Put32(d, index[r][c]);
        Record(sheet, 0x00FD, d);
        continue;
      }
      // Plain numbers stay with the general format.
      uint16_t xf = kXfGeneral;
      if (cell.kind == TXlsCell::Money) xf = kXfMoney;
      else if (cell.kind == TXlsCell::Date) xf = kXfDate;
      else if (cell.kind == TXlsCell::DateTime) xf = kXfDateTime;
      Put16(d, xf);
      PutDouble(d, cell.number);
      Record(sheet, 0x0203, d);
    }
  }
  Record(sheet, 0x000A, "");

  // The sheet follows the globals directly, so their final length is its position. Taken after the
  // last append to them; overwriting four bytes in place moves nothing. Position 0x1234 is written
  // as 34 12 00 00.
  const uint32_t sheetPos = static_cast<uint32_t>(globals.size());
  for (int i = 0; i < 4; ++i) globals[sheetOffsetAt + static_cast<size_t>(i)] = static_cast<char>((sheetPos >> (8 * i)) & 0xFF);
  return BuildCompoundFile("Workbook", globals + sheet);
}

// Sectors are numbered after the 512-byte header in this order: stream, directory, allocation
// table, then the extra sectors listing the table's own sectors. All start positions are worked
// out before any byte is written.
std::string BuildCompoundFile(const std::string& streamName, const std::string& streamIn) {
  constexpr uint32_t kSector = 512;
  constexpr uint32_t kFree = 0xFFFFFFFF, kEnd = 0xFFFFFFFE, kFatSect = 0xFFFFFFFD, kDifSect = 0xFFFFFFFC;
  // Streams below the cutoff would live in a mini stream; padding the one
  // stream to the cutoff keeps every stream in ordinary sectors.
  std::string stream = streamIn;
  if (stream.size() < 4096) stream.resize(4096, '\0');
  // Rounds up to whole sectors: 4,096 bytes take 8, 4,097 take 9.
  const uint32_t dataSectors = static_cast<uint32_t>((stream.size() + kSector - 1) / kSector);
  const uint32_t dirSectors = 1;
  uint32_t fat = 1, difat = 0;
  // The table has an entry for its own sectors too, so its size is found by repetition. With 127
  // data sectors, one table sector is too few (129 entries), and two hold the 130 then needed. The
  // size only grows until it suffices.
  for (;;) {
    // The header lists the first 109 table sectors; each extra sector lists 127 more and a link.
    // So 109 need none and 110 need one.
    difat = fat > 109 ? (fat - 109 + 126) / 127 : 0;
    const uint32_t need = (dataSectors + dirSectors + fat + difat + 127) / 128;
    if (need <= fat) break;
    fat = need;
  }
  const uint32_t dirStart = dataSectors;
  const uint32_t fatStart = dirStart + dirSectors;
  const uint32_t difatStart = fatStart + fat;
  std::vector<uint32_t> table(static_cast<size_t>(fat) * 128, kFree);
  // Each entry names the next sector of the stream: with 8 sectors, 0 leads to 1 and so on, and
  // entry 7 ends the chain.
  for (uint32_t i = 0; i < dataSectors; ++i) table[i] = i + 1 < dataSectors ? i + 1 : kEnd;
  table[dirStart] = kEnd;
  for (uint32_t i = 0; i < fat; ++i) table[fatStart + i] = kFatSect;
  for (uint32_t i = 0; i < difat; ++i) table[difatStart + i] = kDifSect;

  std::string out;
  out += std::string("\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1", 8);
  out += std::string(16, '\0');
  Put16(out, 0x003E);
  Put16(out, 0x0003);
  Put16(out, 0xFFFE);
  // Sector sizes as powers of two: 2^9 is 512, which must agree with kSector, and 2^6 is 64 for
  // mini sectors.
  Put16(out, 9);
  Put16(out, 6);
  out += std::string(6, '\0');
  Put32(out, 0);  // directory sectors (version 3: 0)
  Put32(out, fat);
  Put32(out, dirStart);
  Put32(out, 0);
  Put32(out, 4096);
  Put32(out, kEnd);
  Put32(out, 0);
  Put32(out, difat > 0 ? difatStart : kEnd);
  Put32(out, difat);
  // These 109 slots bring the header to exactly 512 bytes; unused ones are marked free.
  for (uint32_t i = 0; i < 109; ++i) Put32(out, i < fat ? fatStart + i : kFree);

  std::string body = stream;
  // Fills the last data sector, so that the directory starts on a sector boundary.
  body.resize(static_cast<size_t>(dataSectors) * kSector, '\0');
  // Directory: the root, the stream, two unused entries.
  auto entry = [](const std::string& name, uint8_t type, uint32_t child, uint32_t start, uint32_t size) {
    // Each entry is 128 bytes, so the four below fill one sector. The name has 64 bytes including
    // its terminator, and its length counts that terminator: Workbook gives (8 + 1) * 2 = 18.
    std::string e;
    for (char c : name) Put16(e, static_cast<unsigned char>(c));
    e.resize(64, '\0');
    Put16(e, name.empty() ? 0 : static_cast<uint32_t>((name.size() + 1) * 2));
    e += static_cast<char>(type);
    e += static_cast<char>(name.empty() ? 0 : 1);  // black
    Put32(e, 0xFFFFFFFF);
    Put32(e, 0xFFFFFFFF);
    Put32(e, child);
    e += std::string(16 + 4 + 16, '\0');  // class, state, times
    Put32(e, start);
    Put32(e, size);
    Put32(e, 0);
    return e;
  };
  // Child 1 is the stream's entry, the second in the directory. The root has no data of its own,
  // so its chain is ended at once.
  body += entry("Root Entry", 5, 1, kEnd, 0);
  body += entry(streamName, 2, 0xFFFFFFFF, 0, static_cast<uint32_t>(stream.size()));
  body += entry("", 0, 0xFFFFFFFF, 0, 0);
  body += entry("", 0, 0xFFFFFFFF, 0, 0);
  for (uint32_t v : table) Put32(body, v);
  for (uint32_t d = 0; d < difat; ++d) {
    for (uint32_t k = 0; k < 127; ++k) {
      // Carries on where the header's list stops: the first slot of the first extra sector is
      // table sector number 109, counted from 0.
      const uint32_t n = 109 + d * 127 + k;
      Put32(body, n < fat ? fatStart + n : kFree);
    }
    Put32(body, d + 1 < difat ? difatStart + d + 1 : kEnd);
  }
  return out + body;
}

}  // namespace ks
