// The sheet readers: delimited text, ".xls" and ".xlsx" files read to cells,
// and delimited text written back.
#include <gtest/gtest.h>
#include <minizip/zip.h>

#include <fstream>
#include <sstream>

#include "platform/grid/sheet_readers.h"
#include "platform/grid/xlswriter.h"
#include "platform/runtime/datetime.h"
#include "platform/runtime/sysutils.h"
#include "tests/support/temp_dir.h"

namespace kstest {
namespace {

using namespace ks;

// A cell in a test's expectation: "" empty, "#12" a number, "@2026-09-13" a
// date, anything else a text.
std::string Describe(const TSheetCell& c) {
  switch (c.kind) {
    case TSheetCell::Empty: return "";
    case TSheetCell::Number: return "#" + c.text;
    case TSheetCell::Date: return "@" + FormatDateTime("yyyy-mm-dd", c.number);
    case TSheetCell::Text: return c.text;
  }
  return "?";
}

std::vector<std::vector<std::string>> Cells(const TSheet& sheet) {
  std::vector<std::vector<std::string>> out;
  for (const auto& row : sheet.rows) {
    out.emplace_back();
    for (const auto& c : row) out.back().push_back(Describe(c));
  }
  return out;
}

void WriteFile(const std::string& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary);
  out << bytes;
}

std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

// An ".xlsx" package of the given parts, stored through minizip.
std::string BuildXlsx(const std::vector<std::pair<std::string, std::string>>& parts, const std::string& path) {
  zipFile zf = zipOpen(path.c_str(), APPEND_STATUS_CREATE);
  EXPECT_NE(zf, nullptr);
  for (const auto& [name, body] : parts) {
    zip_fileinfo info{};
    EXPECT_EQ(zipOpenNewFileInZip(zf, name.c_str(), &info, nullptr, 0, nullptr, 0, nullptr, Z_DEFLATED,
                                  Z_DEFAULT_COMPRESSION),
              ZIP_OK);
    zipWriteInFileInZip(zf, body.data(), static_cast<unsigned>(body.size()));
    zipCloseFileInZip(zf);
  }
  zipClose(zf, nullptr);
  return path;
}

const char* kWorkbook =
    R"(<workbook xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main" )"
    R"(xmlns:r="http://schemas.openxmlformats.org/officeDocument/2006/relationships">)"
    R"(<sheets><sheet name="Members" sheetId="1" r:id="rId1"/><sheet name="Other" sheetId="2" r:id="rId2"/></sheets>)"
    R"(</workbook>)";
const char* kRels =
    R"(<Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships">)"
    R"(<Relationship Id="rId2" Type="worksheet" Target="worksheets/sheet2.xml"/>)"
    R"(<Relationship Id="rId1" Type="worksheet" Target="worksheets/first.xml"/></Relationships>)";
const char* kStyles =
    R"(<styleSheet xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main">)"
    R"(<numFmts count="1"><numFmt numFmtId="164" formatCode="&quot;Day&quot; dd/mm/yyyy"/></numFmts>)"
    R"(<cellXfs count="4"><xf numFmtId="0"/><xf numFmtId="14"/><xf numFmtId="164"/><xf numFmtId="2"/></cellXfs>)"
    R"(</styleSheet>)";
const char* kShared =
    R"(<sst xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main" count="3" uniqueCount="3">)"
    R"(<si><t>First</t></si><si><t>Birth</t></si><si><r><t>An</t></r><r><t xml:space="preserve">na </t></r></si></sst>)";

TEST(SheetReaders, FilesReadToCells) {
  TempDir dir;
  struct Case {
    const char* name;
    std::string file;     // written as bytes unless made below
    std::string content;  // bytes of a text file
    std::vector<std::vector<std::string>> expected;
  };
  // ".xls": our BIFF8 writer, with a date and a text cell.
  TDateTime birth = EncodeDate(2015, 3, 9);
  WriteFile(dir.File("members.xls"),
            BuildXlsWorkbook("Members", {{TXlsCell::OfText("First"), TXlsCell::OfText("Birth")},
                                         {TXlsCell::OfText("Anna"), TXlsCell::OfNumber(birth, TXlsCell::Date)},
                                         {TXlsCell::OfText("Ben"), TXlsCell::OfNumber(12)}},
                             true));
  // ".xlsx": the first sheet through the relationship, shared and inline
  // strings, a date of style 14 and of a custom date format, a number, a
  // number with a plain format, a boolean, a blank header ending the columns.
  const std::string sheet =
      R"(<worksheet xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main"><sheetData>)"
      R"(<row r="1"><c r="A1" t="s"><v>0</v></c><c r="B1" t="s"><v>1</v></c><c r="C1" t="inlineStr"><is><t>Paid</t></is></c>)"
      R"(<c r="D1" t="inlineStr"><is><t>Here</t></is></c><c r="F1" t="inlineStr"><is><t> </t></is></c></row>)"
      R"(<row r="2"><c r="A2" t="s"><v>2</v></c><c r="B2" s="1"><v>42257</v></c><c r="C2" s="3"><v>12.5</v></c>)"
      R"(<c r="D2" t="b"><v>1</v></c><c r="E2"><v>7</v></c><c r="F2"><v>8</v></c></row>)"
      R"(<row r="4"><c r="A4" t="inlineStr"><is><t>Ben</t></is></c><c r="B4" s="2"><v>45000</v></c></row>)"
      R"(<row r="6"><c r="F6"><v>1</v></c></row>)"
      R"(</sheetData></worksheet>)";
  BuildXlsx({{"xl/workbook.xml", kWorkbook},
             {"xl/_rels/workbook.xml.rels", kRels},
             {"xl/styles.xml", kStyles},
             {"xl/sharedStrings.xml", kShared},
             {"xl/worksheets/sheet2.xml", "<worksheet><sheetData/></worksheet>"},
             {"xl/worksheets/first.xml", sheet}},
            dir.File("members.xlsx"));

  const std::vector<Case> cases = {
      {"quoted comma", "a.csv", "Last,First\r\n\"Smith\",\"Anna, Jo\"\r\n", {{"Last", "First"}, {"Smith", "Anna, Jo"}}},
      {"doubled quote", "b.csv", "Name\r\n\"Jo \"\"JJ\"\" Ray\"\r\n", {{"Name"}, {"Jo \"JJ\" Ray"}}},
      {"quoted line break", "c.csv", "Note,Id\r\n\"two\r\nlines\",7\r\n", {{"Note", "Id"}, {"two\r\nlines", "7"}}},
      {"LF line ends", "d.csv", "A,B\n1,2\n3,4", {{"A", "B"}, {"1", "2"}, {"3", "4"}}},
      {"TAB file", "e.txt", "A\tB,C\r\nx\ty,z\r\n", {{"A", "B,C"}, {"x", "y,z"}}},
      {"UTF-8 with a byte-order mark", "f.csv", "\xEF\xBB\xBFName\r\nRen\xC3\xA9\r\n", {{"Name"}, {"Ren\xE9"}}},
      {"UTF-8 outside Windows-1252", "g.csv", "Name\r\n\xE4\xB8\xAD!\r\n", {{"Name"}, {"?!"}}},
      {"Windows-1252", "h.csv", "Name\r\nRen\xE9 \x80\r\n", {{"Name"}, {"Ren\xE9 \x80"}}},
      {"blank header ends the columns", "i.csv", "A,B,,D\r\n1,2,3,4\r\n", {{"A", "B", "", "D"}, {"1", "2", "3", "4"}}},
      {"cells past the last header dropped", "j.csv", "A,B\r\n1,2,3\r\n,,4\r\n", {{"A", "B"}, {"1", "2"}}},
      {"blank row inside kept", "k.csv", "A,B\r\n1,2\r\n\r\n,\r\n3,4\r\n\r\n", {{"A", "B"}, {"1", "2"}, {"", ""}, {"", ""}, {"3", "4"}}},
      {".xls", "members.xls", "", {{"First", "Birth"}, {"Anna", "@2015-03-09"}, {"Ben", "#12"}}},
      {".xlsx",
       "members.xlsx",
       "",
       {{"First", "Birth", "Paid", "Here"},
        {"Anna ", "@2015-09-10", "#12.5", "TRUE"},
        {"", "", "", ""},
        {"Ben", "@2023-03-15", "", ""}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    if (!c.content.empty()) WriteFile(dir.File(c.file), c.content);
    TSheet read = ReadSheetFile(dir.File(c.file));
    EXPECT_EQ(Cells(read), c.expected);
    for (const auto& row : read.rows) EXPECT_EQ(static_cast<int>(row.size()), read.columns);
  }
}

TEST(SheetReaders, CellTextIsCutAtTheLimit) {
  TSheet sheet = ReadDelimitedText("A\r\n" + std::string(40000, 'x') + "\r\n", ',');
  ASSERT_EQ(sheet.rows.size(), 2u);
  EXPECT_EQ(sheet.rows[1][0].text.size(), static_cast<size_t>(kSheetMaxCellChars));
}

TEST(SheetReaders, DateFormats) {
  struct Case {
    int id;
    const char* code;
    bool date;
  } cases[] = {{14, "", true},           {22, "", true},          {45, "", true},     {47, "", true},
               {13, "", false},          {23, "", false},         {2, "0.00", false}, {164, "dd/mm/yyyy", true},
               {164, "[Red]0.00", false}, {164, "\"Mon\" 0", false}, {164, "0 \\d", false}, {164, "General", false},
               {164, "[$-409]mmm d", true}};
  for (const Case& c : cases) EXPECT_EQ(IsDateNumberFormat(c.id, c.code), c.date) << c.id << " " << c.code;
}

TEST(SheetReaders, WrittenTextReadsBackUnchanged) {
  // One quoting rule both ways: the bytes written are the expected file, and
  // a file written so reads to the same cells and writes the same bytes.
  const std::vector<std::vector<std::string>> rows = {
      {"Last", "First", "Note"}, {"Smith", "Anna, Jo", "say \"hi\""}, {"Ray", "", "two\r\nlines"}, {"", "", ""}, {"Ren\xE9", "x\ty", "z"}};
  struct Case {
    char delimiter;
    TTextFileEncoding encoding;
    std::string expected;
  } cases[] = {
      {',', TTextFileEncoding::Windows1252,
       "Last,First,Note\r\nSmith,\"Anna, Jo\",\"say \"\"hi\"\"\"\r\nRay,,\"two\r\nlines\"\r\n,,\r\nRen\xE9,x\ty,z\r\n"},
      {'\t', TTextFileEncoding::Utf8WithBom,
       "\xEF\xBB\xBFLast\tFirst\tNote\r\nSmith\tAnna, Jo\t\"say \"\"hi\"\"\"\r\nRay\t\t\"two\r\nlines\"\r\n\t\t\r\nRen\xC3\xA9\t\"x\ty\"\tz\r\n"},
  };
  for (const Case& c : cases) {
    std::string bytes = WriteDelimitedText(rows, c.delimiter, c.encoding);
    EXPECT_EQ(bytes, c.expected);
    TSheet back = ReadDelimitedText(bytes, c.delimiter);
    EXPECT_EQ(back.encoding, c.encoding);
    std::vector<std::vector<std::string>> texts;
    for (const auto& row : back.rows) {
      texts.emplace_back();
      for (const auto& cell : row) texts.back().push_back(cell.text);
    }
    EXPECT_EQ(texts, rows);
    EXPECT_EQ(WriteDelimitedText(texts, c.delimiter, back.encoding), bytes);
  }
}

TEST(SheetReaders, DamagedFilesRaise) {
  TempDir dir;
  WriteFile(dir.File("bad.xls"), "this is no workbook at all");
  WriteFile(dir.File("bad.xlsx"), "PK\x03\x04 broken");
  BuildXlsx({{"xl/workbook.xml", "<workbook><sheets>"}}, dir.File("badxml.xlsx"));
  WriteFile(dir.File("notes.doc"), "A,B\r\n");
  for (const char* name : {"bad.xls", "bad.xlsx", "badxml.xlsx", "missing.csv", "notes.doc"}) {
    SCOPED_TRACE(name);
    EXPECT_THROW(ReadSheetFile(dir.File(name)), Exception);
  }
}

}  // namespace
}  // namespace kstest
