// The table component's import, export and streams: the dataset's routines
// on the open cursor, else on a temporary shared one.
#include "engine/access/table.h"

namespace ksdb {

namespace {
// The import, export and stream routines below pass this flag with ocOwnOrOpened. An open table
// therefore works on its own cursor, and a closed one gets a temporary shared cursor that takes
// over the component's ReadOnly setting.
constexpr int kTableIOFlag = 3;
}  // namespace

void TKSDBTable::ImportTable(const std::string& FileToImport, char Delimiter, bool ReadHeaders,
                             const std::vector<std::string>* FieldsToImport, const std::string& DateFormat,
                             const std::string& TimeFormat, char DecSeparator) {
  // Capturing by reference is enough: WithOperationCursor runs the action before it returns, so
  // the arguments outlive it.
  WithOperationCursor(kTableIOFlag, ocOwnOrOpened, false, [&](TKSDBCursor& c, bool) {
    ImportFromFile(c, FileToImport, Delimiter, ReadHeaders, FieldsToImport, DateFormat, TimeFormat, DecSeparator);
  });
}

void TKSDBTable::ExportTable(const std::string& ExportToFile, char Delimiter, bool WriteHeaders,
                             const std::vector<std::string>* FieldsToExport, const std::string& DateFormat,
                             const std::string& TimeFormat, char DecSeparator) {
  WithOperationCursor(kTableIOFlag, ocOwnOrOpened, false, [&](TKSDBCursor& c, bool) {
    // The class name is needed here. The string parameter is also called ExportToFile and hides
    // the inherited method inside this function.
    TKSDBDataSet::ExportToFile(c, ExportToFile, Delimiter, WriteHeaders, FieldsToExport, DateFormat, TimeFormat, DecSeparator);
  });
}

void TKSDBTable::LoadFromStream(ks::TStream& SourceStream) {
  WithOperationCursor(kTableIOFlag, ocOwnOrOpened, false,
                      [&](TKSDBCursor& c, bool) { LoadCursorFromStream(c, SourceStream); });
}

void TKSDBTable::SaveToStream(ks::TStream& DestStream) {
  WithOperationCursor(kTableIOFlag, ocOwnOrOpened, false,
                      [&](TKSDBCursor& c, bool) { SaveCursorToStream(c, DestStream); });
}

}  // namespace ksdb
