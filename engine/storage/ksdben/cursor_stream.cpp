// Moving records in and out of a table through a cursor: delimited import
// and export, table streams, and cached updates (a private in-memory copy of
// the table whose changes are applied back as a stream).
#include <algorithm>
#include <cstring>
#include <memory>

#include "engine/storage/ksdbcn/errors.h"
#include "engine/storage/ksdbcn/types.h"
#include "engine/storage/ksdben/blobbuffer.h"
#include "engine/storage/ksdben/blobfile.h"
#include "engine/storage/ksdben/blobops.h"
#include "engine/storage/ksdben/cursor.h"
#include "engine/storage/ksdben/datafile.h"
#include "engine/storage/ksdben/delimited_text.h"
#include "engine/storage/ksdben/engine_error.h"
#include "engine/storage/ksdben/engine_manager.h"
#include "engine/storage/ksdben/expressions.h"
#include "engine/storage/ksdben/files.h"
#include "engine/storage/ksdben/indexfile.h"
#include "engine/storage/ksdben/services.h"
#include "engine/storage/ksdben/table_maintenance.h"
#include "engine/storage/ksdben/table_manager.h"
#include "engine/storage/ksdben/table_stream.h"

namespace ksdb {

namespace {

// The records of a cursor for export, in its order within range and filters.
class TCursorSource : public TKSDBExportSource {
 public:
  explicit TCursorSource(TKSDBCursor& Cursor) : FCursor(Cursor), FRecord(Cursor.RecordSize()) {
    // The walk starts in the constructor, so the first NextRecord yields the first record.
    // Creating a source therefore moves the cursor it is given, and nothing here puts the old
    // position back.
    FCursor.SetToBegin();
  }
  bool NextRecord() override { return FCursor.GetNextRecord(FRecord.data()) == 0; }
  const uint8_t* Record() override { return FRecord.data(); }
  int32_t RecordCount() override { return FCursor.RecordCount(); }

 private:
  // Borrowed, not owned: the cursor must outlive the adapter, which holds only its own one-record
  // buffer.
  TKSDBCursor& FCursor;
  std::vector<uint8_t> FRecord;
};

// A cursor's table as the target of an import.
class TCursorTarget : public TKSDBImportTarget {
 public:
  explicit TCursorTarget(TKSDBCursor& Cursor) : FCursor(Cursor), FRecord(Cursor.RecordSize()) {}
  const TKSDBFieldDefinition* FieldByName(const std::string& Name) override {
    const TKSDBFieldDefinition* f = FCursor.GetFieldDefinitionByName(Name);
    if (f == nullptr) FCursor.RaiseError(KSDB_OUTOFRANGE, Name);
    return f;
  }
  void NewRecord() override { FCursor.InitRecord(FRecord.data()); }
  void PutField(const TKSDBFieldDefinition& Field, const uint8_t* Value) override {
    FCursor.PutField(Field.FieldNum, FRecord.data(), Value);
  }
  void AppendRecord() override { FCursor.AppendRecord(FRecord.data(), false, true, false, false, false); }

 private:
  TKSDBCursor& FCursor;
  std::vector<uint8_t> FRecord;
};

// The returned callback keeps a reference to the event, so the event must live as long as the
// callback is used; callers pass the cursor's own OnProgress. An unset event gives an empty
// callback.
TKSDBPercentProgress PercentProgress(const TKSDBProgressEvent& event) {
  if (!event) return {};
  return [&event](int32_t percent) { event(static_cast<uint16_t>(percent)); };
}

}  // namespace

int32_t TKSDBCursor::ImportTable(const std::string& FileToImport, char Delimiter,
                                 std::vector<const TKSDBFieldDefinition*>& FieldDefinitions,
                                 const std::string& DateFormat, const std::string& TimeFormat, char DecSeparator,
                                 bool ReadHeaders, bool /*SendProgress*/) {
  if (IsRemote()) RaiseRemote();
  TKSDBEngineFile file;
  file.SetFileName(FileToImport);
  file.SetExclusive(true);
  file.SetReadOnly(true);
  // Refreshes the cursor on each way out from here on, including a failed open or an import that
  // stops halfway. Exceptions are swallowed because one leaving a destructor during unwinding
  // would end the process.
  struct TRefresh {
    TKSDBCursor& C;
    ~TRefresh() {
      try {
        C.ForceRefresh();
      } catch (const std::exception&) {
      }
    }
  } refresh{*this};
  file.OpenFile();
  TCursorTarget target(*this);
  try {
    const int32_t n = KSDBImportDelimited(file, {Delimiter, DateFormat, TimeFormat, DecSeparator}, FieldDefinitions,
                                          ReadHeaders, target, ProperTableName(), PercentProgress(OnProgress),
                                          FDatabaseManager->ProgressPercent());
    file.CloseFile();
    return n;
  } catch (...) {
    file.CloseFile();
    throw;
  }
}

int32_t TKSDBCursor::ExportTable(const std::string& ExportToFile, char Delimiter,
                                 const std::vector<const TKSDBFieldDefinition*>& FieldDefinitions,
                                 const std::string& DateFormat, const std::string& TimeFormat, char DecSeparator,
                                 bool WriteHeaders, bool /*SendProgress*/) {
  if (IsRemote()) RaiseRemote();
  // Checked before CreateFile, so a request without fields fails without touching the target file.
  if (FieldDefinitions.empty()) {
    KSDBRaiseError(KSDB_EXPORTERROR,
                   {.TableName = ProperTableName(), .Message = "No fields specified for export data"});
  }
  TKSDBEngineFile file;
  file.SetFileName(ExportToFile);
  file.SetExclusive(true);
  file.CreateFile();
  try {
    // Built inside the try because its constructor already moves the cursor and may throw; the
    // file is then still closed.
    TCursorSource source(*this);
    const int32_t n = KSDBExportDelimited(file, {Delimiter, DateFormat, TimeFormat, DecSeparator}, FieldDefinitions,
                                          WriteHeaders, source, ProperTableName(), PercentProgress(OnProgress),
                                          FDatabaseManager->ProgressPercent());
    file.CloseFile();
    return n;
  } catch (...) {
    file.CloseFile();
    throw;
  }
}

// Serialises the table in one of three modes. Plain writes field values only, the other two put a
// record header before each record, and changes mode visits slots by number and keeps only altered
// ones. DestBuffer is cleared first and filled only at the end, so it stays empty if something
// throws midway.
void TKSDBCursor::SaveToStream(std::vector<uint8_t>& DestBuffer, uint8_t Mode, bool /*SendProgress*/) {
  if (IsRemote()) RaiseRemote();
  DestBuffer.clear();
  const int32_t savedIndex = IndexPos();
  const bool changes = Mode == KSDB_STREAM_CHANGES;
  if (changes) SetIndexPos(KSDB_PHYSICAL_ORDER);
  // Puts the index order back after a changes run, on success or failure. The other modes never
  // switch it, so Active is false and the destructor does nothing.
  struct TRestore {
    TKSDBCursor& C;
    bool Active;
    int32_t Index;
    ~TRestore() {
      if (!Active) return;
      try {
        C.SetIndexPos(Index);
      } catch (const std::exception&) {
      }
    }
  } restore{*this, changes, savedIndex};

  std::vector<TKSDBStreamField> fields;
  for (int32_t pos = 1; pos <= FFieldCount; ++pos) {
    const TKSDBFieldDefinition* d = GetFieldDefinitionByPos(pos);
    // A blob column is declared with size 0, since each blob value is written with its own length.
    fields.push_back({d->DataType, d->DataType == KSDB_TYPE_BLOB ? uint16_t{0} : d->DataSize, d->DataDecimals,
                      d->FieldName});
  }
  TKSDBStreamWriter writer;
  writer.WriteHeader(fields);
  std::vector<uint8_t> record(FRecordSize);
  const int32_t total = changes ? PhysicalRecordsUsed() : RecordCount();
  int32_t done = 0;
  int32_t last = 0;
  // At least 1, because a step of 0 would report progress for every record. With 400 records and a
  // step of 5, the first report comes at record 20 (20 * 100 / 400 = 5).
  const int32_t step = std::max<int32_t>(FDatabaseManager->ProgressPercent(), 1);
  // Works on the shared record buffer, so the caller must have read the record into it before each
  // call.
  auto writeRecord = [&](int32_t physicalNumber) {
    if (Mode != KSDB_STREAM_PLAIN) {
      TKSDBStreamRecordHeader h;
      h.RecordNumber = physicalNumber;
      h.RecordID = GetRecordID(record.data());
      h.Hash = GetRecordHash(record.data());
      h.Status = GetRecordStatus(record.data());
      writer.WriteRecordHeader(h);
    }
    for (int32_t pos = 1; pos <= FFieldCount; ++pos) {
      const TKSDBFieldDefinition* d = GetFieldDefinitionByPos(pos);
      // The byte at a field's offset is its flag: 0 means blank, and the value itself starts one
      // byte later.
      if (record[d->Offset] == 0) {
        writer.WriteBlank();
      } else if (d->DataType == KSDB_TYPE_BLOB) {
        const std::vector<uint8_t> value = KSDBReadBlobValue(*this, *d, record.data());
        writer.WriteBlob(value.data(), static_cast<int32_t>(value.size()));
      } else {
        writer.WriteValue(record.data() + d->Offset + 1, d->DataSize);
      }
    }
    ++done;
    if (total > 0) {
      // Multiplied in 64 bits, since done * 100 would overflow 32 bits beyond 21,474,836 records.
      const auto percent = static_cast<int32_t>(static_cast<int64_t>(done) * 100 / total);
      if (percent >= last + step) DoProgress(static_cast<uint16_t>(last = percent));
    }
  };
  if (changes) {
    for (int32_t n = 1; n <= PhysicalRecordsUsed(); ++n) {
      ReadRecord(n, record.data());
      if (GetRecordStatus(record.data()) == KSDB_CACHE_UNCHANGED) continue;
      // The slot keeps the number of the record it came from (0 for one
      // inserted in the cache).
      writeRecord(GetRecordNo(record.data()));
    }
  } else {
    // The physical number written with each record is what ties a cached row to its origin. A
    // record in slot 7 travels as 7, is stored in the cache by PutRecordNo, comes back out through
    // GetRecordNo in changes mode, and is finally located with SetCurrentRecord(7).
    SetToBegin();
    while (GetNextRecord(record.data()) == 0) writeRecord(PhysicalRecordNumber());
  }
  DestBuffer = writer.Finish();
}

// Reads a stream made by SaveToStream into this table. The mode must match the one used for
// saving, because it decides whether record headers are expected. An empty source only reports 100
// percent and leaves the table as it is.
void TKSDBCursor::LoadFromStream(const uint8_t* SourceBuffer, int64_t SourceBufferSize, uint8_t Mode,
                                 bool /*SendProgress*/, bool /*SendErrors*/) {
  ResolvePendingBegin();
  if (IsRemote()) RaiseRemote();
  if (SourceBuffer == nullptr || SourceBufferSize <= 0) {
    DoProgress(100);
    return;
  }
  TKSDBStreamReader reader(SourceBuffer, SourceBufferSize, ProperTableName());
  reader.ReadHeader();
  // Stream columns are matched by name, so their order may differ from the table's. All are
  // resolved before the first record is read, so an unknown name fails before any row is changed.
  // Entry i belongs to stream field i.
  std::vector<const TKSDBFieldDefinition*> targets;
  for (const TKSDBStreamField& f : reader.Fields()) {
    const TKSDBFieldDefinition* d = GetFieldDefinitionByName(f.Name);
    if (d == nullptr) RaiseError(KSDB_OUTOFRANGE, f.Name);
    targets.push_back(d);
  }
  const bool changes = Mode == KSDB_STREAM_CHANGES;
  const int32_t savedIndex = IndexPos();
  if (changes) SetIndexPos(KSDB_PHYSICAL_ORDER);
  // Rows in this mode bring their own record IDs from the stream. The guard below clears the flag,
  // so keep calls that can throw from coming between the two.
  if (Mode == KSDB_STREAM_HEADERS) FSuppressRecordIDs = true;
  struct TRestore {
    TKSDBCursor& C;
    bool Changes;
    int32_t Index;
    uint8_t Mode;
    ~TRestore() {
      C.FSuppressRecordIDs = false;
      try {
        if (Changes) C.SetIndexPos(Index);
        // A headers load skips the refresh; PopulateCachedUpdates does its own once the cache is
        // set up again.
        if (Mode != KSDB_STREAM_HEADERS) C.ForceRefresh();
      } catch (const std::exception&) {
      }
    }
  } restore{*this, changes, savedIndex, Mode};

  std::vector<uint8_t> record(FRecordSize);
  std::vector<uint8_t> copy(FRecordSize);
  std::vector<uint8_t> old(FRecordSize);
  std::vector<uint8_t> value(65536 + 1024);
  int32_t last = 0;
  const int32_t step = std::max<int32_t>(FDatabaseManager->ProgressPercent(), 1);
  // Declared after the restore guard and so destroyed before it: blobs are released first, then
  // the index order is restored and the cursor refreshed.
  struct TFreeBlobs {
    TKSDBCursor& C;
    ~TFreeBlobs() {
      try {
        C.FreeAllBlobs(true, true);
      } catch (const std::exception&) {
      }
    }
  } freeBlobs{*this};
  TKSDBStreamRecordHeader header;
  while (reader.NextRecord(Mode != KSDB_STREAM_PLAIN, header)) {
    InitRecord(record.data());
    const bool deleted = changes && header.Status == KSDB_CACHE_DELETED;
    for (size_t i = 0; i < targets.size(); ++i) {
      // Read even for a deleted record, whose values are then ignored, so that the reader still
      // passes over them.
      const TKSDBStreamValue v = reader.ReadValue(static_cast<int32_t>(i));
      if (deleted) continue;
      const TKSDBStreamField& sf = reader.Fields()[i];
      const TKSDBFieldDefinition& t = *targets[i];
      if (v.Blank) {
        PutField(t.FieldNum, record.data(), nullptr);
      } else if (t.DataType == KSDB_TYPE_BLOB) {
        if (sf.DataType != KSDB_TYPE_BLOB) reader.Raise("Invalid data value in stream data", t.FieldName);
        KSDBWriteBlobValue(*this, t, record.data(), v.Data, v.Length);
      } else {
        if (sf.DataType == KSDB_TYPE_BLOB) reader.Raise("Invalid data value in stream data", t.FieldName);
        // Conversion happens in place, so the buffer must hold both the incoming and the converted
        // value, plus one zero byte. A 20-byte value for a 40-byte field gives room 513, and 514
        // bytes are cleared. Clearing also removes what a longer earlier value left behind.
        const size_t room = std::max<size_t>({static_cast<size_t>(v.Length), t.DataSize, 513});
        if (value.size() < room + 1) value.resize(room + 1);
        std::fill(value.begin(), value.begin() + static_cast<std::ptrdiff_t>(room + 1), 0);
        std::memcpy(value.data(), v.Data, static_cast<size_t>(v.Length));
        if ((sf.DataType != t.DataType || sf.DataSize != t.DataSize) &&
            !KSDBGetExpressionServices().ConvertFieldValue(sf.DataType, sf.DataSize, sf.DataDecimals, t.DataType,
                                                           t.DataSize, t.DataDecimals, value.data())) {
          reader.Raise("Invalid data value in stream data", t.FieldName);
        }
        PutField(t.FieldNum, record.data(), value.data());
      }
    }
    if (Mode == KSDB_STREAM_PLAIN) {
      AppendRecord(record.data(), false, true, false, false, false);
    } else if (Mode == KSDB_STREAM_HEADERS) {
      PutRecordNo(record.data(), header.RecordNumber);
      PutRecordID(record.data(), header.RecordID);
      // A stream without a hash gets one computed from the record, which is why this comes after
      // all fields are filled.
      PutRecordHash(record.data(), header.HasHash ? header.Hash : CalcRecordHash(record.data()));
      AppendRecord(record.data(), false, false, false, false, true);
    } else {
      PutRecordNo(record.data(), header.RecordNumber);
      PutRecordID(record.data(), header.RecordID);
      PutRecordHash(record.data(), header.HasHash ? header.Hash : CalcRecordHash(record.data()));
      // 0 is an insert, 1 an edit, 2 a delete. Number 0 marks a row born in the cache, so one
      // inserted and then deleted there gets operation 0 with deleted set, and neither branch
      // below touches the table.
      const uint8_t operation = header.RecordNumber == 0 ? 0 : deleted ? 2 : 1;
      bool retrying = false;
      bool oldRead = false;
      for (;;) {
        try {
          // Each attempt works on a fresh copy, so a retry and the error handler both see the
          // record as it came from the stream.
          copy = record;
          if (operation == 2) {
            SetCurrentRecord(header.RecordNumber);
            try {
              DeleteRecord(copy.data(), false);
            } catch (...) {
              // For a failed delete, the handler is shown the cursor's current record as the old
              // one.
              std::memcpy(old.data(), FCurrentRecord.data(), FRecordSize);
              throw;
            }
          } else if (operation == 1) {
            SetCurrentRecord(header.RecordNumber);
            if (!oldRead) {
              // The edit starts from the record as the cache took it: its
              // hash tells whether another user changed or deleted it since.
              old = record;
              oldRead = true;
            }
            // A scratch copy, so whatever the read writes into it leaves old, with its original
            // hash, intact for a retry.
            std::vector<uint8_t> edit = old;
            const uint16_t rc = GetCurrentRecord(edit.data(), true);
            if (rc != 0) RaiseError(rc);
            ModifyRecord(copy.data(), true, false, false);
          } else if (!deleted) {
            old = record;
            AppendRecord(copy.data(), false, false, false, false, false);
          }
          break;
        } catch (const std::exception& e) {
          uint8_t response = 0;
          CacheError(header.RecordNumber, record.data(), old.data(), e, operation, retrying, response);
          // 0 passes the error on, 1 ends the load quietly with earlier rows left applied, 2 tries
          // the same record again, and any other value skips it.
          if (response == 0) throw;
          if (response == 1) return;
          if (response == 2) {
            retrying = true;
            continue;
          }
          break;
        }
      }
    }
    // Released only after the record is stored or skipped, since the record refers to its blobs
    // until then.
    FreeAllBlobs(true, true);
    const auto percent = static_cast<int32_t>(reader.Position() * 100 / reader.Size());
    if (percent >= last + step) DoProgress(static_cast<uint16_t>(last = percent));
  }
}

void TKSDBCursor::CacheError(int32_t RecordNumber, const uint8_t* RecordBuffer, const uint8_t* OldRecordBuffer,
                             const std::exception& E, uint8_t OperationType, bool Retrying, uint8_t& Response) {
  // Preset to 0, so without a handler the error reaches the caller of LoadFromStream.
  Response = 0;
  if (OnCacheError)
    OnCacheError(RecordNumber, FRecordSize, RecordBuffer, OldRecordBuffer, E, OperationType, Retrying, Response);
}

// Creates the in-memory copy on first use and reuses it later, but refills it on every call.
// Changes still waiting in the cache are discarded by that, so apply them before calling again.
TKSDBCursor* TKSDBCursor::GetCachedUpdatesCursor() {
  if (FCacheCursor == nullptr) {
    try {
      TKSDBEngineManager& engine = *KSDBGetEngineManager();
      if (FCacheSessionManager == nullptr) FCacheSessionManager = engine.StartSession();
      if (FCacheDatabaseManager == nullptr) {
        FCacheDatabaseManager = KSDBDatabaseManagerOf(FCacheSessionManager->OpenDatabase("Memory", "Temp"));
        if (FCacheDatabaseManager == nullptr) RaiseError(KSDB_OSENOENT);
      }
      std::vector<TKSDBFieldDefinition> fields;
      for (int32_t pos = 1; pos <= FFieldCount; ++pos) fields.push_back(*GetFieldDefinitionByPos(pos));
      TKSDBTableDefinition definition =
          KSDBCopyDefinition(fields, FTableManager->IndexFile().IndexCount(), CurrentIndexDefinitions(), true);
      PutTableOptions(definition, FTableManager->DataFile().Header());
      const std::string name =
          TKSDBDatabaseManager::BareTableName(FCacheDatabaseManager->GetTempTableName(), engine.DataExtension());
      TKSDBTableManager* table = FCacheDatabaseManager->CreateTable(name, definition, false, true, false);
      FCacheDatabaseManager->CloseTable(table, true, false, false, false);
      FCacheCursor = Create(FCacheDatabaseManager);
      FCacheCursor->SetTableName(name);
      FCacheCursor->SetErrorTableName(ProperTableName());
      FCacheCursor->SetCachedUpdates(true);
      FCacheCursor->SetTemporary(true);
      FCacheCursor->SetExclusive(true);
      FCacheCursor->SetSuppressTriggers(true);
      FCacheCursor->OpenCursor();
    } catch (...) {
      // FCacheCursor is assigned before it is configured and opened, so a failure must be cleaned
      // up here; otherwise the next call would take the half-built cursor as ready.
      FreeCachedUpdates();
      throw;
    }
  }
  if (IsPhysicalNavigation()) {
    FCacheCursor->SetIndexPos(KSDB_PHYSICAL_ORDER);
  } else {
    FCacheCursor->SetIndexName(IndexName());
  }
  PopulateCachedUpdates();
  return FCacheCursor;
}

// The order matters: the source is read before the cache is emptied, and cached updates stay off
// until the rows are in, so the copy itself does not count as changes.
void TKSDBCursor::PopulateCachedUpdates() {
  if (FCacheCursor == nullptr) return;
  FCacheCursor->SetCachedUpdates(false);
  std::vector<uint8_t> stream;
  SaveToStream(stream, KSDB_STREAM_HEADERS, false);
  FCacheCursor->TableManager()->EmptyTable();
  FCacheCursor->ForceRefresh();
  FCacheCursor->LoadFromStream(stream.data(), static_cast<int64_t>(stream.size()), KSDB_STREAM_HEADERS, false, false);
  // Lets rows inserted in the cache continue from the source table's last number.
  FCacheCursor->SetLastAutoIncID(LastAutoIncID());
  FCacheCursor->SetCachedUpdates(true);
  FCacheCursor->ForceRefresh();
}

// Called on the cache cursor, with the real table's cursor as destination; without cached updates
// it does nothing. It does not reset the change marks here, and errors the handler does not absorb
// propagate to the caller.
void TKSDBCursor::ApplyCachedUpdatesToCursor(TKSDBCursor* DestCursor, bool /*SendErrors*/) {
  if (!FCachedUpdates || DestCursor == nullptr) return;
  std::vector<uint8_t> stream;
  SaveToStream(stream, KSDB_STREAM_CHANGES, false);
  DestCursor->LoadFromStream(stream.data(), static_cast<int64_t>(stream.size()), KSDB_STREAM_CHANGES, false, false);
}

}  // namespace ksdb
