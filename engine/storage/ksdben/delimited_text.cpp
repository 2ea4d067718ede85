/*
 * Writes table records as delimited text lines and reads such lines back into records. Export
 * turns each field's stored bytes into text and gathers the pieces in a buffer that must be
 * flushed at the end. Import reads the file in chunks, cuts each after its last line break, and
 * lets a parser split the lines into tokens, which are converted and put into the target's current
 * record. The column list links both directions: its order is the order of the columns, and a null
 * entry stands for a column without a field.
 */
#include "engine/storage/ksdben/delimited_text.h"

#include <algorithm>
#include <cstring>
#include <memory>

#include "engine/storage/ksdbcn/errors.h"
#include "engine/storage/ksdbcn/types.h"
#include "engine/storage/ksdben/engine_error.h"
#include "engine/storage/ksdben/expressions.h"
#include "engine/storage/ksdben/files.h"
#include "engine/storage/ksdblb/text_convert.h"

namespace ksdb {

namespace {

constexpr int32_t kChunk = 65536;
constexpr int32_t kMaxLine = 65535;
// Import cuts text to this length before converting it, so text and terminator fit the 513 bytes
// the conversions need.
constexpr size_t kMaxImportText = 512;
// Value conversions work in place in a buffer of at least 513 bytes.
constexpr size_t kConvertBuffer = 1100;

bool IsNarrowString(const TKSDBFieldDefinition& f) {
  return f.DataType == KSDB_TYPE_STRING && f.SubType != KSDB_SUBTYPE_WIDE;
}

// Calls back when the percentage has grown by at least step since the last call. With step 10 and
// last 0, 99 of 1000 gives 9 and stays silent; 100 of 1000 gives 10, is reported and becomes the
// new last. A total of 0 returns before the division.
void Report(const TKSDBPercentProgress& progress, int64_t done, int64_t total, int32_t step, int32_t& last) {
  if (!progress || total <= 0) return;
  const auto percent = static_cast<int32_t>(std::min<int64_t>(done * 100 / total, 100));
  if (percent >= last + step) {
    last = percent;
    progress(percent);
  }
}

// The output buffer of export: written out when the next piece would take
// it beyond 65535 bytes.
class TLineWriter {
 public:
  // Nothing is written on destruction, so the owner must end with Flush or the last pieces are
  // lost.
  explicit TLineWriter(TKSDBEngineFile& file) : FFile(file) { FBuffer.reserve(kChunk + 1); }
  void Put(const std::string& text) {
    if (FBuffer.size() + text.size() > static_cast<size_t>(kMaxLine)) Flush();
    // A piece too large for the buffer goes straight to the file. The Flush above has already
    // written what came before it, which keeps the order.
    if (text.size() > static_cast<size_t>(kMaxLine)) {
      FFile.Write(text.data(), static_cast<int32_t>(text.size()));
      return;
    }
    FBuffer.append(text);
  }
  void Flush() {
    if (!FBuffer.empty()) FFile.Write(FBuffer.data(), static_cast<int32_t>(FBuffer.size()));
    FBuffer.clear();
  }

 private:
  TKSDBEngineFile& FFile;
  std::string FBuffer;
};

}  // namespace

// The first byte of value is the null flag, and the data follows it. A null gives no text at all,
// while an empty narrow string gives a pair of quotes, so the two stay distinct in the file.
std::string KSDBExportValueText(const TKSDBFieldDefinition& field, const uint8_t* value,
                                const TKSDBDelimitedFormat& format, const std::string& tableName) {
  if (value[0] == 0 || field.DataType == KSDB_TYPE_BLOB) return "";
  const uint8_t* bytes = value + 1;
  if (IsNarrowString(field)) {
    const auto* text = reinterpret_cast<const char*>(bytes);
    // The text may fill the field without a terminating zero, so the search for one stops at
    // DataSize.
    const std::string s(text, strnlen(text, field.DataSize));
    std::string quoted = "\"";
    for (char c : s) {
      // A quote inside the text is doubled: a"b is written as "a""b".
      if (c == '"') quoted += '"';
      quoted += c;
    }
    return quoted + "\"";
  }
  // The conversion overwrites the stored bytes with their text, so the buffer must hold the longer
  // of the two. A DataSize of 100 gets the minimum of 1100 bytes, one of 600 gets 1216.
  std::vector<char> buffer(std::max<size_t>(kConvertBuffer, static_cast<size_t>(field.DataSize) * 2 + 16), 0);
  std::memcpy(buffer.data(), bytes, field.DataSize);
  bool ok = false;
  switch (field.DataType) {
    case KSDB_TYPE_FLOAT:
    case KSDB_TYPE_BCD:
      ok = KSDBExportNumber(buffer.data(), buffer.size(), field.DataType, format.DecSeparator);
      break;
    case KSDB_TYPE_DATE:
    case KSDB_TYPE_TIME:
    case KSDB_TYPE_TIMESTAMP:
      ok = KSDBExportDateTime(buffer.data(), buffer.size(), field.DataType, format.DateFormat, format.TimeFormat);
      break;
    default:
      ok = KSDBGetExpressionServices().ConvertFieldValue(field.DataType, field.DataSize, field.DataDecimals,
                                                         KSDB_TYPE_STRING, 512, 0, buffer.data());
      break;
  }
  if (!ok) {
    KSDBRaiseError(KSDB_EXPORTERROR,
                   {.TableName = tableName, .FieldName = field.FieldName, .Message = "Error exporting data value"});
  }
  // Guarantees a terminator inside the buffer for the string built from it.
  buffer.back() = 0;
  return std::string(buffer.data());
}

// Converts text into the stored form of field, without the null flag. out must have room for the
// larger of kConvertBuffer and DataSize bytes, as that much is cleared whatever the type. False
// means the text has no valid value for the field.
bool KSDBImportValue(const TKSDBFieldDefinition& field, const std::string& text, const TKSDBDelimitedFormat& format,
                     uint8_t* out) {
  const std::string t = text.substr(0, kMaxImportText);
  auto* chars = reinterpret_cast<char*>(out);
  // The zeros also terminate the text copied in below, which is at most 512 bytes long.
  std::memset(out, 0, std::max<size_t>(kConvertBuffer, field.DataSize));
  switch (field.DataType) {
    case KSDB_TYPE_BLOB:
      return false;
    case KSDB_TYPE_FLOAT:
    case KSDB_TYPE_BCD:
      std::memcpy(chars, t.data(), t.size());
      return KSDBImportNumber(chars, field.DataType, field.DataDecimals, format.DecSeparator);
    case KSDB_TYPE_DATE:
    case KSDB_TYPE_TIME:
    case KSDB_TYPE_TIMESTAMP:
      std::memcpy(chars, t.data(), t.size());
      return KSDBImportDateTime(chars, field.DataType, format.DateFormat, format.TimeFormat);
    default:
      if (IsNarrowString(field)) {
        // Longer text is cut to the field's length, as a stored value is.
        std::memcpy(chars, t.data(), std::min<size_t>(t.size(), field.DataSize > 0 ? field.DataSize - 1 : 0));
        return true;
      }
      std::memcpy(chars, t.data(), t.size());
      // The length passed counts the terminating zero: "abc" goes in as 4.
      return KSDBGetExpressionServices().ConvertFieldValue(KSDB_TYPE_STRING, static_cast<int32_t>(t.size()) + 1, 0,
                                                          field.DataType, field.DataSize, field.DataDecimals, out);
  }
}

// Returns the number of records written, not counting the header line. A null entry in fields is
// written as an empty column, so the columns after it keep their places.
int32_t KSDBExportDelimited(TKSDBEngineFile& file, const TKSDBDelimitedFormat& format,
                            const std::vector<const TKSDBFieldDefinition*>& fields, bool writeHeaders,
                            TKSDBExportSource& source, const std::string& tableName,
                            const TKSDBPercentProgress& progress, int32_t progressStep) {
  if (fields.empty() || std::all_of(fields.begin(), fields.end(), [](auto* f) { return f == nullptr; })) {
    KSDBRaiseError(KSDB_EXPORTERROR, {.TableName = tableName, .Message = "No fields specified for export data"});
  }
  // With a step of 0 the test in Report would hold for every record.
  const int32_t step = std::max(progressStep, 1);
  TLineWriter out(file);
  const std::string delimiter(1, format.Delimiter);
  auto endOf = [&](size_t i) { return i + 1 == fields.size() ? std::string("\r\n") : delimiter; };
  if (writeHeaders) {
    for (size_t i = 0; i < fields.size(); ++i) out.Put((fields[i] ? fields[i]->FieldName : "") + endOf(i));
  }
  const int32_t total = source.RecordCount();
  int32_t lines = 0;
  int32_t last = 0;
  while (source.NextRecord()) {
    const uint8_t* record = source.Record();
    for (size_t i = 0; i < fields.size(); ++i) {
      // Offset leads to the field's null flag, which KSDBExportValueText reads first.
      const std::string text =
          fields[i] ? KSDBExportValueText(*fields[i], record + fields[i]->Offset, format, tableName) : "";
      out.Put(text + endOf(i));
    }
    ++lines;
    Report(progress, lines, total, step, last);
  }
  out.Flush();
  // Rounding, a large step or an empty table can leave 100 unreported; the test on last avoids
  // sending it twice.
  if (progress && last != 100) progress(100);
  return lines;
}

// Returns the number of records appended. With readHeaders the first line fills fields by name;
// otherwise the caller must supply them in column order. An error stops the import partway, and
// records appended before it are not taken back here.
int32_t KSDBImportDelimited(TKSDBEngineFile& file, const TKSDBDelimitedFormat& format,
                            std::vector<const TKSDBFieldDefinition*>& fields, bool readHeaders,
                            TKSDBImportTarget& target, const std::string& tableName,
                            const TKSDBPercentProgress& progress, int32_t progressStep) {
  std::unique_ptr<TKSDBImportParser> parser = KSDBGetExpressionServices().CreateImportParser(nullptr);
  parser->FFieldDelimiter = format.Delimiter;
  parser->FErrorCode = KSDB_IMPORTERROR;
  parser->FErrorTableName = tableName;
  parser->FErrorContext = "import data";
  const int32_t step = std::max(progressStep, 1);
  const int64_t fileSize = file.GetSize();
  // The extra byte is never read into, so a zero always follows the data.
  std::vector<char> chunk(kChunk + 1, 0);
  std::vector<uint8_t> value(std::max<size_t>(kConvertBuffer, 65536), 0);
  size_t carried = 0;
  int64_t bytesRead = 0;
  bool atEnd = false;
  bool headerLine = readHeaders;
  int32_t appended = 0;
  int32_t last = 0;
  target.NewRecord();
  for (;;) {
    // Reads behind the carried tail: with 34 bytes carried, 65502 are wanted. Getting fewer marks
    // the end of the file; a file of exactly 65536 bytes needs a second, empty read to show it.
    const auto wanted = static_cast<int32_t>(kChunk - carried);
    const int32_t got = atEnd ? 0 : file.Read(chunk.data() + carried, wanted, true);
    bytesRead += got;
    if (got < wanted) atEnd = true;
    const size_t filled = carried + static_cast<size_t>(got);
    std::fill(chunk.begin() + static_cast<std::ptrdiff_t>(filled), chunk.end(), 0);
    // The parser sees whole lines; the unfinished last line of a chunk moves
    // to the front of the next one.
    size_t usable = filled;
    bool wholeLines = true;
    if (!atEnd) {
      const std::string_view view(chunk.data(), filled);
      // Both characters must be present, so a break split between two reads moves on whole. With
      // the last break at 65500 in a full chunk, usable is 65502 and 34 bytes are carried.
      const size_t lastBreak = view.rfind("\r\n");
      wholeLines = lastBreak != std::string_view::npos;
      usable = wholeLines ? lastBreak + 2 : filled;
    }
    // A chunk starts at a line the previous one ended before.
    parser->SetExpression(std::string(chunk.data(), usable), parser->CurLine() > 0 ? parser->CurLine() : 1);
    if (fields.empty() && !readHeaders) parser->InvalidError("No fields specified");
    // Resetting these for each chunk loses nothing, because a chunk that is followed by another
    // ends with a whole line.
    size_t column = 0;
    bool lineHasValue = false;
    bool chunkDone = false;
    while (!chunkDone) {
      const int token = parser->NextToken();
      if (token == 13) {
        if (parser->NextToken() != 10) parser->ExpectedTokenError(10);
        parser->IncLine();
        // A blank data line appends nothing.
        if (lineHasValue || headerLine) {
          if (headerLine) {
            if (std::all_of(fields.begin(), fields.end(), [](auto* f) { return f == nullptr; }))
              parser->InvalidError("No fields specified");
            headerLine = false;
          } else {
            target.AppendRecord();
            ++appended;
          }
        }
        target.NewRecord();
        column = 0;
        lineHasValue = false;
      } else if (token == 0) {
        // In mid-file the end of the chunk is no end of a line, so no record is appended here.
        if (!atEnd) {
          // Nothing of the chunk could be parsed: a single line longer
          // than the buffer.
          if (!wholeLines) parser->InvalidExpressionError();
        } else if (headerLine) {
          if (std::all_of(fields.begin(), fields.end(), [](auto* f) { return f == nullptr; }))
            parser->InvalidError("No fields specified");
        } else if (lineHasValue) {
          // The last line of the file may lack its line break and still counts as a record.
          target.AppendRecord();
          ++appended;
        }
        chunkDone = true;
      } else if (token == static_cast<unsigned char>(format.Delimiter)) {
        ++column;
        // A delimiter alone makes the line a record: a line of two delimiters is appended with its
        // fields as NewRecord left them.
        lineHasValue = true;
      } else if (token == 1 || token == 3 || token == 4) {
        lineHasValue = true;
        const std::string text = parser->TokenAsString();
        if (headerLine) {
          const TKSDBFieldDefinition* f = target.FieldByName(text);
          // Header columns passed over without a name become null entries: names in columns 0 and
          // 2 give three entries, the middle one null.
          if (fields.size() <= column) fields.resize(column + 1, nullptr);
          fields[column] = f;
          continue;
        }
        if (column >= fields.size()) parser->InvalidError("Invalid number of fields");
        const TKSDBFieldDefinition* f = fields[column];
        if (f == nullptr) continue;
        // Handled before the conversion, since KSDBImportValue returns false for a BLOB and the
        // import would stop with an error.
        if (f->DataType == KSDB_TYPE_BLOB) {
          target.PutField(*f, nullptr);
          continue;
        }
        if (!KSDBImportValue(*f, text, format, value.data())) parser->InvalidExpressionError();
        target.PutField(*f, value.data());
      } else {
        parser->InvalidExpressionError();
      }
    }
    Report(progress, bytesRead, fileSize, step, last);
    if (atEnd) break;
    carried = filled - usable;
    // The tail can be longer than the part in front of it, so the two ranges may overlap, which
    // memcpy does not allow.
    std::memmove(chunk.data(), chunk.data() + usable, carried);
  }
  if (progress && last != 100) progress(100);
  return appended;
}

}  // namespace ksdb
