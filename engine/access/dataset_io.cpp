// The dataset's many-record routines over a caller's cursor: import from
// and export to delimited text, and the table image to and from a stream.
#include <vector>

#include "engine/access/dataset.h"
#include "engine/access/operation_hooks.h"
#include "engine/storage/ksdben/engine_error.h"

namespace ksdb {

using namespace ks;

namespace {

// A field list longer than the engine's definition array is refused before
// anything is copied.
void CheckFieldListSize(const TKSDBCursor& Cursor, const std::vector<std::string>* Names) {
  if (Names != nullptr && Names->size() > static_cast<size_t>(KSDB_MAX_FIELDS)) {
    KSDBRaiseError(KSDB_FLDLIMIT, {.TableName = Cursor.TableName()});
  }
}

std::vector<const TKSDBFieldDefinition*> AllFieldDefinitions(const TKSDBCursor& Cursor) {
  std::vector<const TKSDBFieldDefinition*> list;
  for (int32_t n = 1; n <= Cursor.FieldCount(); ++n) list.push_back(Cursor.GetFieldDefinition(n));
  return list;
}

}  // namespace

void TKSDBDataSet::ResyncAfterBulk(TKSDBCursor& Cursor, bool Resynchronise) {
  if (!Active() || &Cursor != FHandle) return;
  PositionCursorOnActive();
  if (Resynchronise) Resync(TResyncMode{});
}

template <class TProgressEvent, class TAction>
void TKSDBDataSet::RunBulk(TKSDBCursor& Cursor, bool Resynchronise, const TProgressEvent& OnProgress,
                           TAction&& Action) {
  struct TAfter {
    TKSDBDataSet& DataSet;
    TKSDBCursor& Cursor;
    bool Resynchronise;
    ~TAfter() {
      try {
        DataSet.ResyncAfterBulk(Cursor, Resynchronise);
      } catch (...) {
        // The operation's own outcome is what the caller hears of.
      }
    }
  } after{*this, Cursor, Resynchronise};
  TCursorHooks hooks(Cursor, this);
  Action(hooks.Progress(OnProgress));
}

void TKSDBDataSet::ImportFromFile(TKSDBCursor& Cursor, const std::string& FileToImport, char Delimiter,
                                  bool ReadHeaders, const std::vector<std::string>* FieldsToImport,
                                  const std::string& DateFormat, const std::string& TimeFormat, char DecSeparator) {
  if (Active()) CheckBrowseMode();
  CheckFieldListSize(Cursor, FieldsToImport);
  // The engine takes the columns from the file's first line with headers,
  // and skips the column of a name the table lacks (an empty entry).
  std::vector<const TKSDBFieldDefinition*> definitions;
  if (!ReadHeaders) {
    if (FieldsToImport == nullptr) {
      definitions = AllFieldDefinitions(Cursor);
    } else {
      for (const std::string& name : *FieldsToImport) {
        definitions.push_back(Cursor.FieldExists(name) ? Cursor.GetFieldDefinitionByName(name) : nullptr);
      }
    }
  }
  RunBulk(Cursor, true, OnImportProgress, [&](bool progress) {
    Cursor.ImportTable(FileToImport, Delimiter, definitions, DateFormat, TimeFormat, DecSeparator, ReadHeaders,
                       progress);
  });
}

void TKSDBDataSet::ExportToFile(TKSDBCursor& Cursor, const std::string& ExportToFile, char Delimiter, bool WriteHeaders,
                                const std::vector<std::string>* FieldsToExport, const std::string& DateFormat,
                                const std::string& TimeFormat, char DecSeparator) {
  if (Active()) CheckBrowseMode();
  CheckFieldListSize(Cursor, FieldsToExport);
  std::vector<const TKSDBFieldDefinition*> definitions;
  if (FieldsToExport == nullptr) {
    definitions = AllFieldDefinitions(Cursor);
  } else {
    // An unknown name raises 9985.
    for (const std::string& name : *FieldsToExport) definitions.push_back(Cursor.GetFieldDefinitionByName(name));
  }
  RunBulk(Cursor, false, OnExportProgress, [&](bool progress) {
    Cursor.ExportTable(ExportToFile, Delimiter, definitions, DateFormat, TimeFormat, DecSeparator, WriteHeaders,
                       progress);
  });
}

void TKSDBDataSet::LoadCursorFromStream(TKSDBCursor& Cursor, TStream& SourceStream) {
  if (Active()) CheckBrowseMode();
  // The whole stream first: the engine's reader is bounded by the size it
  // is given, so it sees exactly the bytes there are.
  std::vector<uint8_t> buffer(static_cast<size_t>(SourceStream.Size()));
  SourceStream.SetPosition(0);
  if (!buffer.empty()) SourceStream.ReadBuffer(buffer.data(), static_cast<int64_t>(buffer.size()));
  RunBulk(Cursor, true, OnLoadFromStreamProgress, [&](bool progress) {
    Cursor.LoadFromStream(buffer.data(), static_cast<int64_t>(buffer.size()), 0, progress, false);
  });
}

void TKSDBDataSet::SaveCursorToStream(TKSDBCursor& Cursor, TStream& DestStream) {
  if (Active()) CheckBrowseMode();
  std::vector<uint8_t> image;
  {
    RunBulk(Cursor, false, OnSaveToStreamProgress, [&](bool progress) { Cursor.SaveToStream(image, 0, progress); });
  }
  // Only a complete image replaces what the stream held.
  DestStream.SetSize(0);
  DestStream.SetPosition(0);
  if (!image.empty()) DestStream.WriteBuffer(image.data(), static_cast<int64_t>(image.size()));
}

}  // namespace ksdb
