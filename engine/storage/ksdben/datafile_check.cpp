// The header checks of the data file: CheckHeader raises at the first fault,
// RepairHeader reports every fault and, unless it only verifies, mends it.
#include <algorithm>

#include "engine/storage/ksdbcn/types.h"
#include "engine/storage/ksdben/datafile.h"
#include "engine/storage/ksdben/definition_store.h"
#include "engine/storage/ksdben/engine_error.h"
#include "engine/storage/ksdblb/text_strings.h"
#include "engine/storage/ksdben/engine_manager.h"
#include "engine/storage/ksdben/files.h"
#include "engine/storage/ksdben/tablefile_support.h"
#include "platform/runtime/sysutils.h"

namespace ksdb {

namespace {

bool IsSizedFieldType(uint8_t type) {
  return type == KSDB_TYPE_STRING || type == KSDB_TYPE_BYTES || type == KSDB_TYPE_VARBYTES;
}

int32_t MaxLength(const TKSDBFieldDefinition& d) { return d.SubType == KSDB_SUBTYPE_WIDE ? 256 : 512; }

// Whether another field than Self has the same trimmed name, compared without
// regard to case.
bool HasDuplicateName(const std::vector<std::unique_ptr<TKSDBFieldDefinition>>& fields,
                      const TKSDBFieldDefinition* self) {
  std::string name = ks::Trim(self->FieldName);
  for (const auto& f : fields) {
    if (f.get() != self && ks::SameText(ks::Trim(f->FieldName), name)) return true;
  }
  return false;
}

bool HasDuplicateNumber(const std::vector<std::unique_ptr<TKSDBFieldDefinition>>& fields,
                        const TKSDBFieldDefinition* self) {
  for (const auto& f : fields) {
    if (f.get() != self && f->FieldNum == self->FieldNum) return true;
  }
  return false;
}

bool ValidConstant(const std::string& text, uint8_t dataType) { return KSDBIsValidConstant(text, dataType); }

// One fault line: the start of the message, then the verify or repair ending.
class FaultLog {
 public:
  FaultLog(TKSDBRepairLog* log, bool verifyOnly) : FLog(log), FVerifyOnly(verifyOnly) {}

  // "<start> in table header" / "..., error fixed".
  void Field(const std::string& start) { Line(start + " in table header" + (FVerifyOnly ? "" : KSDB_ERROR_FIXED)); }
  void FieldNotFixable(const std::string& start) {
    Line(start + " in table header" + (FVerifyOnly ? "" : KSDB_ERROR_NOT_FIXED));
  }
  // A whole message; the repair form adds ", error fixed".
  void Whole(const std::string& message) { Line(message + (FVerifyOnly ? "" : KSDB_ERROR_FIXED)); }
  void Line(const std::string& text) {
    FFound = true;
    if (FLog) FLog->LogMessage(text);
  }
  bool Found() const { return FFound; }

 private:
  TKSDBRepairLog* FLog;
  bool FVerifyOnly;
  bool FFound = false;
};

}  // namespace

void TKSDBDataFile::CheckHeader() {
  CheckFieldDefinitions();
  // A server's table has no file here to measure.
  if (IsRemote()) return;
  CheckFileSize();
}

void TKSDBDataFile::CheckFieldDefinitions() {
  if (FHeader.LocaleID != 0 && !KSDBGetEngineManager()->IsValidLocale(FHeader.LocaleID)) {
    KSDBRaiseError(KSDB_CANNOTLOADLDDRV, {.DatabaseName = ProperDatabaseName(), .TableName = TableName()});
  }
  // Definitions taken from the process's store passed these checks as they
  // stand, with a record length as long.
  if (FFieldsGeneration != 0 && FCheckedRecordLength == FHeader.RecordLength &&
      FHeader.FieldCount == FFieldDefinitions.size())
    return;
  FFieldsGeneration = 0;
  // Only definitions the checks leave as decoded are kept for later opens.
  bool asDecoded = true;
  int32_t running = KSDB_RECORD_HEADER_SIZE;
  for (size_t i = 0; i < FFieldDefinitions.size(); ++i) {
    TKSDBFieldDefinition* d = FFieldDefinitions[i].get();
    const uint16_t dataSize = d->DataSize;
    const uint8_t dataDecimals = d->DataDecimals;
    KSDBSetDataSize(*d);
    KSDBSetDataDecimals(*d);
    if (d->DataSize != dataSize || d->DataDecimals != dataDecimals) asDecoded = false;
    if (ks::Trim(d->FieldName).empty() || !KSDBIsIdentStartChar(d->FieldName[0]) ||
        d->FieldName.size() > static_cast<size_t>(TKSDBFieldDefinition::kFieldNameLength)) {
      HeaderCorrupt();
    }
    if (HasDuplicateNumber(FFieldDefinitions, d) || HasDuplicateName(FFieldDefinitions, d)) HeaderCorrupt();
    if (d->DataType == 0) HeaderCorrupt();
    if (IsSizedFieldType(d->DataType) ? d->Length > MaxLength(*d) : d->Length != 0) HeaderCorrupt();
    if (!ValidConstant(d->Default, d->DataType) || !ValidConstant(d->Minimum, d->DataType) ||
        !ValidConstant(d->Maximum, d->DataType)) {
      HeaderCorrupt();
    }
    if (d->Decimals != 0 && d->DataType != KSDB_TYPE_BCD) HeaderCorrupt();
    if (d->Offset != running) HeaderCorrupt();
    running += d->DataSize + 1;
    if (d->FieldNum != i + 1) HeaderCorrupt();
  }
  if (FHeader.RecordLength != RoundedRecordLength(running)) HeaderCorrupt();
  if (asDecoded && !FFieldBytes.empty() && FHeader.FieldCount == FFieldDefinitions.size()) {
    FCheckedRecordLength = FHeader.RecordLength;
    FFieldsGeneration =
        definition_store::KeepFields(FileName(), FHeader.RecordLength, std::move(FFieldBytes), FFieldDefinitions);
  }
  FFieldBytes.clear();
}

void TKSDBDataFile::CheckFileSize() {
  const int64_t h = GetHeaderSize();
  const int64_t f = DiskFileSize();
  if (f < h) HeaderCorrupt();
  const int64_t slots = (f - h) / FHeader.RecordLength;
  if ((f - h) % FHeader.RecordLength != 0) HeaderCorrupt();
  if (FHeader.NextEndingRecord != slots + 1) HeaderCorrupt();
  if (FHeader.NextFreeRecord < 0 || FHeader.NextFreeRecord > slots) HeaderCorrupt();
  // More live records than slots, or fewer than none, is a damaged count: a
  // table taken at its word would read as empty or run past its records.
  if (FHeader.RecordCount < 0 || FHeader.RecordCount > slots) HeaderCorrupt();
}

bool TKSDBDataFile::LayoutFitsFile(int32_t RecordLength) {
  const int64_t data = DiskFileSize() - GetHeaderSize();
  return RecordLength > 0 && data >= 0 && data % RecordLength == 0 && data / RecordLength == FHeader.NextEndingRecord - 1;
}

bool TKSDBDataFile::RepairHeader(TKSDBCursor* cursor, bool verifyOnly) {
  return RepairHeaderTo(KSDBCursorRepairLog(cursor), verifyOnly);
}

bool TKSDBDataFile::RepairHeaderTo(TKSDBRepairLog* log, bool verifyOnly) {
  if (IsRemote()) RaiseRemoteNotAvailable();
  FaultLog faults(log, verifyOnly);
  const bool mend = !verifyOnly;
  // Put back when the definitions turn out not to be trusted.
  std::vector<TKSDBFieldDefinition> saved;
  if (mend) {
    for (const auto& d : FFieldDefinitions) saved.push_back(*d);
  }
  const TKSDBDataHeader savedHeader = FHeader;
  int32_t running = KSDB_RECORD_HEADER_SIZE;
  int32_t blobFields = 0;
  for (size_t i = 0; i < FFieldDefinitions.size(); ++i) {
    TKSDBFieldDefinition* d = FFieldDefinitions[i].get();
    const std::string n = ks::IntToStr(d->FieldNum);
    KSDBSetDataSize(*d);
    KSDBSetDataDecimals(*d);
    if (d->DataType == KSDB_TYPE_BLOB) ++blobFields;

    if (ks::Trim(d->FieldName).empty()) {
      faults.Field("Invalid field name (blank) for field # " + n);
      if (mend) d->FieldName = "Repaired_Fld" + n;
    } else if (!KSDBIsIdentStartChar(ks::UpperCase(d->FieldName)[0])) {
      faults.Field("Invalid field name (first character) for field " + d->FieldName);
      if (mend) d->FieldName = ("_" + d->FieldName).substr(0, TKSDBFieldDefinition::kFieldNameLength);
    }
    if (d->FieldName.size() > static_cast<size_t>(TKSDBFieldDefinition::kFieldNameLength)) {
      faults.Field("Invalid field name (too long) for field " + d->FieldName);
      if (mend) d->FieldName.resize(TKSDBFieldDefinition::kFieldNameLength);
    }
    if (HasDuplicateName(FFieldDefinitions, d)) {
      faults.Field("Invalid field name (duplicate) for field " + d->FieldName);
      if (mend) d->FieldName = (n + d->FieldName).substr(0, TKSDBFieldDefinition::kFieldNameLength);
    }
    if (d->DataType == 0) faults.FieldNotFixable("Invalid field data type (Unknown) for field " + d->FieldName);
    if (IsSizedFieldType(d->DataType)) {
      if (d->Length > MaxLength(*d)) {
        faults.Line("Invalid field length for field " + d->FieldName + " in table header (" +
                    ks::IntToStr(d->Length) + ")" + (verifyOnly ? "" : KSDB_ERROR_FIXED));
        if (mend) {
          d->Length = static_cast<uint16_t>(MaxLength(*d));
          KSDBSetDataSize(*d);
        }
      } else if (d->Length == 0) {
        faults.Line("Invalid field length for field " + d->FieldName + " in table header (0)" +
                    (verifyOnly ? "" : KSDB_ERROR_NOT_FIXED));
      }
    } else if (d->Length != 0) {
      faults.Field("Invalid field length for field " + d->FieldName);
      if (mend) {
        d->Length = 0;
        KSDBSetDataSize(*d);
      }
    }
    if (!ValidConstant(d->Default, d->DataType)) {
      faults.Field("Invalid default value for field " + d->FieldName);
      if (mend) d->Default.clear();
    }
    if (!ValidConstant(d->Minimum, d->DataType)) {
      faults.Field("Invalid minimum value for field " + d->FieldName);
      if (mend) d->Minimum.clear();
    }
    if (!ValidConstant(d->Maximum, d->DataType)) {
      faults.Field("Invalid maximum value for field " + d->FieldName);
      if (mend) d->Maximum.clear();
    }
    if (d->Decimals != 0 && d->DataType != KSDB_TYPE_BCD) {
      faults.Field("Invalid field decimals for field " + d->FieldName);
      if (mend) {
        d->Decimals = 0;
        KSDBSetDataDecimals(*d);
      }
    }
    if (d->Offset != running) {
      faults.Field("Invalid field offset for field " + d->FieldName);
      if (mend) d->Offset = static_cast<uint16_t>(running);
    }
    running += d->DataSize + 1;
    if (d->FieldNum != i + 1) {
      faults.Field("Invalid field number for field " + d->FieldName);
      if (mend) d->FieldNum = static_cast<uint16_t>(i + 1);
    }
  }

  const int32_t rounded = RoundedRecordLength(running);
  if (FHeader.RecordLength != rounded && !LayoutFitsFile(rounded)) {
    // The definitions lay records out otherwise than the header and the file
    // do (a damaged field count or length): mended, they would misread every
    // record, and a verification that read the records through them would
    // read past each one.  Nothing is changed; the definitions cannot be
    // trusted.
    for (size_t i = 0; i < FFieldDefinitions.size() && i < saved.size(); ++i) *FFieldDefinitions[i] = saved[i];
    FHeader = savedHeader;
    faults.Line(mend ? "Field definitions in table header do not match the record length" +
                           std::string(KSDB_ERROR_NOT_FIXED) + ", table left as it was"
                     : std::string("Field definitions in table header do not match the record length"));
    HeaderCorrupt();
  }
  if (FHeader.RecordLength != rounded) {
    faults.Whole("Invalid physical record length in table header");
    if (mend && rounded <= KSDB_MAX_RECORD_LENGTH + 1) FHeader.RecordLength = static_cast<uint16_t>(rounded);
  }
  const int64_t h = GetHeaderSize();
  const int32_t length = FHeader.RecordLength;
  int64_t f = DiskFileSize();
  if (length > 0 && f > h && (f - h) % length != 0) {
    faults.Whole("Physical records not aligned on even record size boundaries");
    if (mend) {
      int64_t remainder = (f - h) % length;
      {
        TKSDBFileLockGuard guard(*this);
        Seek(f - remainder, KSDB_SEEK_FROM_START);
        Write(nullptr, 0);
      }
      if (FTableManager && FTableManager->GetForceBufferFlush()) Flush();
    }
  }
  if (length > 0) {
    const int64_t slots = std::max<int64_t>(f - h, 0) / length;
    if (FHeader.NextEndingRecord != slots + 1) {
      faults.Whole("Physical record count not correct");
      if (mend) {
        f = DiskFileSize();
        FHeader.NextEndingRecord = static_cast<int32_t>(std::max<int64_t>(f - h, 0) / length + 1);
      }
    }
    if (FHeader.NextFreeRecord < 0 || FHeader.NextFreeRecord > slots) {
      faults.Whole("Invalid next free record pointer");
      if (mend) FHeader.NextFreeRecord = 0;
    }
  }
  // Open refuses a locale the engine does not know (15878): verify says so.
  // The keys of the indexes were ordered under the lost value, which the
  // header alone cannot tell, so repair leaves it for a person to set.
  if (FHeader.LocaleID != 0 && !KSDBGetEngineManager()->IsValidLocale(FHeader.LocaleID)) {
    faults.Line("Invalid locale identifier " + ks::IntToStr(FHeader.LocaleID) + " in table header" +
                (verifyOnly ? "" : KSDB_ERROR_NOT_FIXED));
  }
  if (FHeader.BlobFieldCount != blobFields) {
    faults.Whole("Invalid BLOB field count in table header");
    if (mend) FHeader.BlobFieldCount = static_cast<uint16_t>(blobFields);
  }
  if (mend) {
    FHeader.VersionNum = KSDB_TABLE_VERSION;
    // The record repair rebuilds the free-slot chain.
    FHeader.NextFreeRecord = 0;
    FHeader.IsDirty = true;
    FFieldsAreDirty = true;
  }
  return !faults.Found();
}

}  // namespace ksdb
