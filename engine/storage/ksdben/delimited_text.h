// Delimited text files of table import and export: one record per line
// ending in CR LF, values separated by the caller's delimiter.
//
// Export writes string values in double quotes (a double quote inside
// doubled), every other value unquoted, blank and BLOB values as nothing;
// dates, times and timestamps by the caller's date and time formats, float
// and BCD values with the caller's decimal separator, other types in the
// text of the engine's value conversion.  Import reads values unquoted or in
// single or double quotes (the import tokenizer of the expression engine),
// converts them the same ways back and leaves BLOB fields blank.
//
// Both work through 64 KiB buffers and drive a record source or target, so
// that the cursor's import and export (and tests) supply the records.  A
// file is outside input: a line longer than the buffer, a value that does
// not convert or too many values raise 11309 with line and column, and the
// records appended before the error stay.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "engine/storage/ksdbcn/formats.h"

namespace ksdb {

class TKSDBEngineFile;

struct TKSDBDelimitedFormat {
  char Delimiter = ',';
  std::string DateFormat = "m/d/yyyy";
  std::string TimeFormat = "hh:mm:ss.zzz";
  char DecSeparator = '.';
};

// Where export takes its records from (in the order they are written).
class TKSDBExportSource {
 public:
  virtual ~TKSDBExportSource() = default;
  // Moves to the next record; false after the last.
  virtual bool NextRecord() = 0;
  // The image of the current record.
  virtual const uint8_t* Record() = 0;
  // For progress; 0 when unknown.
  virtual int32_t RecordCount() = 0;
};

// Where import puts its records.
class TKSDBImportTarget {
 public:
  virtual ~TKSDBImportTarget() = default;
  // The table's field of that name; raises 9985 for an unknown one.
  virtual const TKSDBFieldDefinition* FieldByName(const std::string& Name) = 0;
  // Starts a new record with the table's defaults.
  virtual void NewRecord() = 0;
  // Value holds the field's value in its stored form (DataSize bytes), or
  // is nullptr for a blank field.
  virtual void PutField(const TKSDBFieldDefinition& Field, const uint8_t* Value) = 0;
  virtual void AppendRecord() = 0;
};

using TKSDBPercentProgress = std::function<void(int32_t PercentDone)>;

// The text of one value of Field (the null byte and value at Value) as
// export writes it, quotes included.  Raises 11310 "Error exporting data
// value" naming the field when it cannot be formatted.
std::string KSDBExportValueText(const TKSDBFieldDefinition& Field, const uint8_t* Value,
                                const TKSDBDelimitedFormat& Format, const std::string& TableName);

// Converts Text into Field's stored form in Out (at least 513 bytes and
// DataSize); false when it does not convert.  BLOB fields never convert.
bool KSDBImportValue(const TKSDBFieldDefinition& Field, const std::string& Text, const TKSDBDelimitedFormat& Format,
                     uint8_t* Out);

// Writes Fields' names (with WriteHeaders) and every record of Source to
// File (created, positioned at its start).  Returns the record lines
// written.  No fields raise 11310 "No fields specified for export data".
int32_t KSDBExportDelimited(TKSDBEngineFile& File, const TKSDBDelimitedFormat& Format,
                            const std::vector<const TKSDBFieldDefinition*>& Fields, bool WriteHeaders,
                            TKSDBExportSource& Source, const std::string& TableName,
                            const TKSDBPercentProgress& Progress, int32_t ProgressStep);

// Reads File (open, positioned at its start) and appends one record per
// data line.  Fields lists the target field of each column (nullptr skips
// the column); with ReadHeaders the first line names them and fills the
// list.  Returns the records appended.
int32_t KSDBImportDelimited(TKSDBEngineFile& File, const TKSDBDelimitedFormat& Format,
                            std::vector<const TKSDBFieldDefinition*>& Fields, bool ReadHeaders,
                            TKSDBImportTarget& Target, const std::string& TableName,
                            const TKSDBPercentProgress& Progress, int32_t ProgressStep);

}  // namespace ksdb
