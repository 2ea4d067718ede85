// An Excel 97 (BIFF8) workbook of one sheet in our own compound-file
// writer: what the grid export writes.
//
// Cells are values only (never formulas): texts go through the shared
// string table (continued past 8,224 bytes of a record), numbers are
// numbers, money is a number with a money format, dates are day numbers
// with a date format, empty cells are not written.  The first row may be
// bold.  Limits of the format: 65,536 rows, 256 columns, 32,767
// characters in a cell; BuildXlsWorkbook refuses more, raising Exception.
#pragma once

#include <string>
#include <vector>

namespace ks {

struct TXlsCell {
  enum Kind { Empty, Text, Number, Money, Date, DateTime } kind = Empty;
  std::string text;  // Windows-1252
  double number = 0;
  static TXlsCell OfText(std::string t) { return TXlsCell{Text, std::move(t), 0}; }
  static TXlsCell OfNumber(double d, Kind k = Number) { return TXlsCell{k, {}, d}; }
};

constexpr int kXlsMaxRows = 65536;
constexpr int kXlsMaxColumns = 256;
constexpr int kXlsMaxCellChars = 32767;

// The bytes of the compound file.
std::string BuildXlsWorkbook(const std::string& sheetName, const std::vector<std::vector<TXlsCell>>& rows,
                             bool boldFirstRow);

// The compound file (version 3, 512-byte sectors) holding one stream.
std::string BuildCompoundFile(const std::string& streamName, const std::string& stream);

}  // namespace ks
