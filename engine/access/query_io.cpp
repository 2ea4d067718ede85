// The query component's import, export and streams: the dataset's routines
// on the open result's cursor.
#include "engine/access/query.h"

namespace ksdb {

// Moves rows between the query's open result and files or streams. Each method calls CheckActive
// first and then hands the cursor in FHandle to a shared dataset routine, so the query has to be
// open beforehand and the dereference of FHandle relies on that check. The delimiter, formats and
// field list pass through unchanged.
void TKSDBQuery::ImportTable(const std::string& FileToImport, char Delimiter, bool ReadHeaders,
                             const std::vector<std::string>* FieldsToImport, const std::string& DateFormat,
                             const std::string& TimeFormat, char DecSeparator) {
  CheckActive();
  ImportFromFile(*FHandle, FileToImport, Delimiter, ReadHeaders, FieldsToImport, DateFormat, TimeFormat,
                 DecSeparator);
}

void TKSDBQuery::ExportTable(const std::string& ExportToFile, char Delimiter, bool WriteHeaders,
                             const std::vector<std::string>* FieldsToExport, const std::string& DateFormat,
                             const std::string& TimeFormat, char DecSeparator) {
  CheckActive();
  TKSDBDataSet::ExportToFile(*FHandle, ExportToFile, Delimiter, WriteHeaders, FieldsToExport, DateFormat,
                             TimeFormat, DecSeparator);
}

void TKSDBQuery::LoadFromStream(ks::TStream& SourceStream) {
  CheckActive();
  // Rows go in through the cursor that is already open; the query is neither closed nor run again
  // here.
  LoadCursorFromStream(*FHandle, SourceStream);
}

void TKSDBQuery::SaveToStream(ks::TStream& DestStream) {
  CheckActive();
  SaveCursorToStream(*FHandle, DestStream);
}

}  // namespace ksdb
