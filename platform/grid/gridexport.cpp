/*
 * Turns the rows and columns a grid view shows into a workbook, an HTML page or delimited text.
 * WhatIsShown settles the columns and records once, and each format walks those same lists, so
 * captions and values line up. HTML and text use the displayed cell text and are converted from
 * Windows-1252 to UTF-8 at the end, while the workbook keeps numbers and dates as typed cells.
 * ExportGrid adds the file handling around GridExportBytes.
 */
#include "platform/grid/gridexport.h"

#include "platform/data/dataset.h"
#include "platform/grid/xlswriter.h"
#include "platform/runtime/encoding.h"
#include "platform/runtime/inifile.h"

namespace ks {

namespace {

// The columns are borrowed from the view, and the records are record indexes rather than row
// numbers, so neither should outlive a change to the view.
struct Shown {
  std::vector<TGridColumn*> columns;
  std::vector<int> records;
  bool header = true;
};

// Group rows are dropped, so the grouping columns are put in front to keep their values. Skipping
// grouped columns in the second loop prevents duplicates: A, B, C grouped by B gives B, A, C.
Shown WhatIsShown(const TGridView& view) {
  Shown s;
  s.columns = view.GroupingColumns();
  for (TGridColumn* c : view.VisibleColumns())
    if (c->GroupIndex() < 0) s.columns.push_back(c);
  for (int i = 0; i < view.RowCount(); ++i)
    if (view.Row(i).kind == TGridRow::Data) s.records.push_back(view.Row(i).record);
  s.header = view.DataController().Bound();
  return s;
}

std::string Quoted(const std::string& v) {
  std::string out = "\"";
  for (char c : v) {
    if (c == '"') out += '"';
    out += c;
  }
  return out + "\"";
}

// Comma files quote every value, even empty ones. With a tilde as separator, a~b is quoted but a|b
// stays bare.
std::string TextValue(const std::string& v, char sep) {
  if (sep == ',') return Quoted(v);
  // Bare, a value holding the separator, a quote or a line break would
  // shift its row's columns.
  if (v.find_first_of(std::string(1, sep) + "\"\r\n") != std::string::npos) return Quoted(v);
  return v;
}

// Works one character at a time, so the ampersands it inserts are not escaped again.
std::string Html(const std::string& v) {
  std::string out;
  for (char c : v) {
    switch (c) {
      case '&': out += "&amp;"; break;
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      case '"': out += "&quot;"; break;
      case '\'': out += "&#39;"; break;
      default: out += c;
    }
  }
  return out;
}

// The column's editor decides first, then the field: a float field by its flag, a BCD field in
// every case.
bool IsMoney(const TGridColumn* c) {
  if (c->Properties().Kind == TGridEditorKind::ekCurrency) return true;
  const TField* f = c->Field();
  if (f == nullptr) return false;
  if (auto* ff = dynamic_cast<const TFloatField*>(f)) return ff->IsCurrency;
  return dynamic_cast<const TBCDField*>(f) != nullptr;
}

TXlsCell XlsCell(const TGridView& view, int record, const TGridColumn* c) {
  const Variant v = view.DataController().Value(record, c);
  if (v.IsClear()) return TXlsCell{};
  const TGridEditorKind kind = c->Properties().Kind;
  // In these columns the stored value may be a key or code that differs from what the user sees,
  // so the displayed text is exported even when the value is a number or a date.
  const bool textual = kind == TGridEditorKind::ekImageComboBox || kind == TGridEditorKind::ekComboBox ||
                       kind == TGridEditorKind::ekLookupComboBox || static_cast<bool>(c->OnGetDisplayText);
  switch (v.VarType()) {
    case varDate: {
      if (textual) break;
      const TField* f = c->Field();
      // A bound column goes by its field type, so a date-time at midnight keeps its time format.
      // Without a field the fraction decides: 45000.0 is a date, 45000.25 a date with time.
      const bool withTime = f != nullptr ? f->DataType() == ftDateTime : v.AsDouble() != static_cast<int64_t>(v.AsDouble());
      return TXlsCell::OfNumber(v.AsDouble(), withTime ? TXlsCell::DateTime : TXlsCell::Date);
    }
    case varSmallint:
    case varInteger:
    case varDouble:
    case varCurrency:
    case varByte:
    case varWord:
    case varLongWord:
    case varInt64:
      if (textual) break;
      return TXlsCell::OfNumber(v.AsDouble(), IsMoney(c) ? TXlsCell::Money : TXlsCell::Number);
    default: break;
  }
  const std::string t = view.CellText(record, c);
  return t.empty() ? TXlsCell{} : TXlsCell::OfText(t);
}

}  // namespace

const char* GridExportExtension(TGridExportType type) {
  switch (type) {
    case TGridExportType::etExcel: return "xls";
    case TGridExportType::etHtml: return "html";
    default: return "txt";
  }
}

std::string GridExportBytes(const TGridView& view, TGridExportType type) {
  const Shown s = WhatIsShown(view);
  if (type == TGridExportType::etExcel) {
    std::vector<std::vector<TXlsCell>> cells;
    // The caption row counts too: 65,536 records fit without captions but are refused with them.
    // Checking first avoids building cells for nothing.
    if (s.records.size() + (s.header ? 1 : 0) > static_cast<size_t>(kXlsMaxRows))
      throw Exception("The export has " + IntToStr(static_cast<int64_t>(s.records.size() + (s.header ? 1 : 0))) +
                      " rows; a workbook holds at most 65,536.");
    if (s.header) {
      cells.emplace_back();
      for (TGridColumn* c : s.columns) cells.back().push_back(TXlsCell::OfText(c->Caption));
    }
    for (int r : s.records) {
      cells.emplace_back();
      for (TGridColumn* c : s.columns) cells.back().push_back(XlsCell(view, r, c));
    }
    return BuildXlsWorkbook(view.Name(), cells, s.header);
  }
  if (type == TGridExportType::etHtml) {
    std::string out =
        "<!DOCTYPE html>\r\n<html>\r\n<head>\r\n<meta charset=\"UTF-8\">\r\n<title>" + Html(view.Name()) +
        "</title>\r\n</head>\r\n<body>\r\n<table border=\"1\">\r\n";
    if (s.header) {
      out += "<tr>";
      for (TGridColumn* c : s.columns) out += "<th>" + Html(c->Caption) + "</th>";
      out += "</tr>\r\n";
    }
    for (int r : s.records) {
      out += "<tr>";
      for (TGridColumn* c : s.columns) out += "<td>" + Html(view.CellText(r, c)) + "</td>";
      out += "</tr>\r\n";
    }
    out += "</table>\r\n</body>\r\n</html>\r\n";
    // The markup is plain ASCII, the same in both encodings, so converting the whole page at once
    // changes only the cell texts, captions and name.
    return Win1252ToUtf8(out);
  }
  const char sep = type == TGridExportType::etTextComma ? ',' : type == TGridExportType::etTextTilde ? '~' : '|';
  std::string out;
  // Captions and records share this function, so both follow the same quoting and the separator
  // count matches.
  auto line = [&](const std::vector<std::string>& values) {
    for (size_t i = 0; i < values.size(); ++i) {
      if (i > 0) out += sep;
      out += TextValue(values[i], sep);
    }
    out += "\r\n";
  };
  if (s.header) {
    std::vector<std::string> caps;
    for (TGridColumn* c : s.columns) caps.push_back(c->Caption);
    line(caps);
  }
  for (int r : s.records) {
    std::vector<std::string> vals;
    for (TGridColumn* c : s.columns) vals.push_back(view.CellText(r, c));
    line(vals);
  }
  return Win1252ToUtf8(out);
}

// The extension is always appended, so a path of report.txt exported to a workbook becomes
// report.txt.xls. Callers should use the returned name.
std::string ExportGrid(const TGridView& view, TGridExportType type, const std::string& path) {
  const std::string target = path + "." + GridExportExtension(type);
  // Built whole before anything is written: a refusal leaves no file.
  const std::string bytes = GridExportBytes(view, type);
  WriteFileReplacing(target, bytes);
  return target;
}

}  // namespace ks
