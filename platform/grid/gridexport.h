// Grid export: what a view shows, written to a file of one of the five
// export types (the export dialog's file-type index).
//
// What is shown: the visible columns in their order, after the filter and
// in the sort, the rows of expanded groups only; a grouped column's value
// is written in each row as a leading column, in group order.  One header
// row of column captions comes first, except for an unbound sheet, which is
// written as its cells stand.  Detail levels are not written.
// - Text: UTF-8 without byte-order mark, CR LF line ends, display texts.
//   The "," type encloses every value in double quotes, inner quotes
//   doubled; "~" and "|" write bare values, except that a value holding the
//   separator, a double quote or a line break is enclosed the same way.
// - HTML: one table, UTF-8 declared, every caption and value escaped.
// - Excel: our BIFF8 workbook (xlswriter.h); refused, with no file written,
//   past its limits.
// The type's extension is always appended; the file is written under a
// temporary name and renamed over the target.
#pragma once

#include <string>

#include "platform/grid/grid.h"

namespace ks {

enum class TGridExportType { etExcel = 0, etHtml = 1, etTextComma = 2, etTextTilde = 3, etTextPipe = 4 };

const char* GridExportExtension(TGridExportType type);
// Returns the path written (`path` with the extension).
std::string ExportGrid(const TGridView& view, TGridExportType type, const std::string& path);
// The bytes ExportGrid writes.
std::string GridExportBytes(const TGridView& view, TGridExportType type);

}  // namespace ks
