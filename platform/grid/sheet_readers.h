// Readers of the first sheet of a spreadsheet or delimited text file, and
// the writer of delimited text: what the data import loads into its grid.
//
// ".xls" (Excel 97-2003) is read through FreeXL, ".xlsx" through minizip
// and pugixml, ".csv" (comma) and ".txt" (TAB) by our own reader.  Every
// text comes out in Windows-1252: the texts of FreeXL and of an ".xlsx" are
// UTF-8; a text file's bytes are UTF-8 when they are valid UTF-8 (a
// byte-order mark is dropped), else Windows-1252.  A character Windows-1252
// cannot hold becomes "?", and a cell keeps at most 32,767 characters.
//
// The extent of a sheet: its columns end at the last non-blank cell of the
// first row (the header row), its rows at the last row holding any value in
// those columns; a blank row inside stays a row.
//
// One quoting rule for reading and writing delimited text: a cell that holds
// the delimiter, a quote, a carriage return or a line feed is enclosed in
// quotes, each inner quote doubled; lines end with CR LF (a lone LF is read
// as a line end too).  A file written by this rule is read back unchanged.
#pragma once

#include <string>
#include <vector>

namespace ks {

struct TSheetCell {
  enum Kind { Empty, Text, Number, Date } kind = Empty;
  // The cell as text: the text itself, a number in its shortest form, a
  // date in the short date format (Windows-1252).
  std::string text;
  // A number, or a date's day number (days since 1899-12-30).
  double number = 0;
  bool operator==(const TSheetCell&) const = default;
};

using TSheetRows = std::vector<std::vector<TSheetCell>>;

// How a text file's bytes were written, so that saving it again keeps them.
enum class TTextFileEncoding { Windows1252, Utf8, Utf8WithBom };

struct TSheet {
  // Every row has `columns` cells.
  TSheetRows rows;
  int columns = 0;
  TTextFileEncoding encoding = TTextFileEncoding::Windows1252;
};

constexpr int kSheetMaxCellChars = 32767;

// The first sheet of the file, chosen by the upper-cased extension (".XLS",
// ".XLSX", ".CSV", ".TXT").  Raises Exception with a message for a file that
// cannot be opened or read, or of another extension.
TSheet ReadSheetFile(const std::string& path);

TSheet ReadXlsFile(const std::string& path);
// The bytes of an ".xlsx" package.
TSheet ReadXlsxBytes(const std::string& bytes);
// The bytes of a delimited text file.
TSheet ReadDelimitedText(const std::string& bytes, char delimiter);

// The lines of delimited text of the given rows (Windows-1252 cell texts),
// each ending with CR LF, in the given encoding.
std::string WriteDelimitedText(const std::vector<std::vector<std::string>>& rows, char delimiter,
                               TTextFileEncoding encoding = TTextFileEncoding::Windows1252);

// The text of a cell of a ".xlsx" number format: true when the format code
// shows a date (built-in formats 14 to 22 and 45 to 47, or a custom code with
// d, m or y outside quotes and brackets).
bool IsDateNumberFormat(int formatId, const std::string& formatCode);

}  // namespace ks
