/*
 * Writes table records into one byte buffer and reads them back. On the writing side, items pass
 * through Put into the work buffer FWork and reach FDest in order, until Finish hands the result
 * over. On the reading side, one position, FPos, moves forward over the caller's buffer: Has tests
 * the bytes left and Take then steps over them. ReadHeader has to come first, because the version
 * and field descriptions it stores decide how later records are read.
 */
#include "engine/storage/ksdben/table_stream.h"

#include <cstring>
#include <limits>

#include "engine/storage/ksdbcn/errors.h"
#include "engine/storage/ksdbcn/types.h"
#include "engine/storage/ksdben/engine_error.h"
#include "engine/storage/ksdben/tablefile_support.h"

namespace ksdb {

namespace {

// Stores the low byte first whatever the host's byte order: 44800 (0xAF00) becomes 00 AF followed
// by six zero bytes.
void PutInt64(uint8_t* p, int64_t value) {
  const auto v = static_cast<uint64_t>(value);
  for (int i = 0; i < 8; ++i) p[i] = static_cast<uint8_t>(v >> (8 * i));
}

// Starts at the highest byte, so that p[0] ends up as the lowest one, the reverse of PutInt64.
int64_t GetInt64(const uint8_t* p) {
  uint64_t v = 0;
  for (int i = 7; i >= 0; --i) v = (v << 8) | p[i];
  return static_cast<int64_t>(v);
}

}  // namespace

// --- Writer.

TKSDBStreamWriter::TKSDBStreamWriter() { FWork.reserve(KSDB_STREAM_WORK_BUFFER); }

void TKSDBStreamWriter::Flush() {
  FDest.insert(FDest.end(), FWork.begin(), FWork.end());
  FWork.clear();
}

// Pending bytes are flushed before an oversized item goes directly to FDest; otherwise the item
// would land ahead of bytes written earlier.
void TKSDBStreamWriter::Put(const void* bytes, size_t count) {
  if (FWork.size() + count > static_cast<size_t>(KSDB_STREAM_WORK_BUFFER)) Flush();
  const auto* p = static_cast<const uint8_t*>(bytes);
  if (count > static_cast<size_t>(KSDB_STREAM_WORK_BUFFER)) {
    FDest.insert(FDest.end(), p, p + count);
    return;
  }
  FWork.insert(FWork.end(), p, p + count);
}

void TKSDBStreamWriter::WriteHeader(const std::vector<TKSDBStreamField>& fields) {
  const TKSDBDigestBytes signature = KSDBEngineSignatureBytes();
  Put(signature.data(), signature.size());
  uint8_t version[8];
  PutInt64(version, KSDB_STREAM_VERSION);
  Put(version, sizeof version);
  uint8_t count[2];
  KSDBPutUInt16(count, static_cast<uint16_t>(fields.size()));
  Put(count, sizeof count);
  for (const TKSDBStreamField& f : fields) {
    uint8_t d[5];
    d[0] = f.DataType;
    KSDBPutUInt16(d + 1, f.DataSize);
    d[3] = f.DataDecimals;
    // The length has to fit the single byte d[4], so a longer name is cut to 255 bytes and the
    // same cut length is used for the copy.
    const size_t nameLength = std::min<size_t>(f.Name.size(), 255);
    d[4] = static_cast<uint8_t>(nameLength);
    Put(d, sizeof d);
    Put(f.Name.data(), nameLength);
  }
}

// The 25 bytes are 4 + 4 + 16 + 1. The hash is written unconditionally, which agrees with the
// version WriteHeader stores, as 44800 is above the hash limit of 41800.
void TKSDBStreamWriter::WriteRecordHeader(const TKSDBStreamRecordHeader& header) {
  uint8_t h[25];
  KSDBPutInt32(h, header.RecordNumber);
  KSDBPutInt32(h + 4, header.RecordID);
  std::memcpy(h + 8, header.Hash.data(), 16);
  h[24] = header.Status;
  Put(h, sizeof h);
}

void TKSDBStreamWriter::WriteBlank() {
  const uint8_t blank = 0;
  Put(&blank, 1);
}

// The size itself is not stored. ReadValue takes DataSize bytes from the field description, so
// size must equal that or the following values shift.
void TKSDBStreamWriter::WriteValue(const uint8_t* value, int32_t size) {
  const uint8_t notBlank = 1;
  Put(&notBlank, 1);
  if (size > 0) Put(value, static_cast<size_t>(size));
}

void TKSDBStreamWriter::WriteBlob(const uint8_t* data, int32_t length) {
  uint8_t h[5];
  h[0] = 1;
  KSDBPutInt32(h + 1, length);
  Put(h, sizeof h);
  // A length of 0 ends here with only the 5-byte head written, which reads back as a value that is
  // present but has no bytes, unlike a blank.
  if (length <= 0) return;
  // The head just put in FWork must reach FDest before the data that is appended there directly.
  Flush();
  FDest.insert(FDest.end(), data, data + length);
}

std::vector<uint8_t> TKSDBStreamWriter::Finish() {
  Flush();
  std::vector<uint8_t> result;
  result.swap(FDest);
  return result;
}

// --- Reader.

TKSDBStreamReader::TKSDBStreamReader(const uint8_t* buffer, int64_t size, const std::string& tableName)
    : FBuffer(buffer), FSize(buffer == nullptr || size < 0 ? 0 : size), FTableName(tableName) {}

void TKSDBStreamReader::Raise(const std::string& message, const std::string& fieldName) const {
  KSDBRaiseError(KSDB_LOADSTREAMERROR, {.TableName = FTableName, .FieldName = fieldName, .Message = message});
}

// Does no check of its own, so a successful Has with the same count must come first.
const uint8_t* TKSDBStreamReader::Take(int64_t count) {
  const uint8_t* p = FBuffer + FPos;
  FPos += count;
  return p;
}

void TKSDBStreamReader::ReadHeader() {
  // Position and fields are reset, so the header can be read again from the start.
  FPos = 0;
  FFields.clear();
  TKSDBDigestBytes signature{};
  if (!Has(16)) Raise("Invalid signature in stream data");
  std::memcpy(signature.data(), Take(16), 16);
  if (!KSDBAcceptedSignature(signature)) Raise("Invalid signature in stream data");
  if (!Has(8)) Raise("Invalid engine version number in stream data");
  FVersion = GetInt64(Take(8));
  if (!Has(2)) Raise("Invalid field count in stream data");
  const uint16_t count = KSDBGetUInt16(Take(2));
  if (count > KSDB_STREAM_MAX_FIELDS) Raise("Invalid field count in stream data");
  const bool wideSize = FVersion >= KSDB_STREAM_WIDE_SIZE_VERSION;
  // The narrow form is type, size, decimals and name length in one byte each; the wide form has
  // one more byte for the size, which moves decimals and name length up by one.
  const int64_t fixedBytes = wideSize ? 5 : 4;
  FFields.reserve(count);
  for (uint16_t i = 0; i < count; ++i) {
    if (!Has(fixedBytes)) Raise("Invalid field definitions in stream data");
    const uint8_t* d = Take(fixedBytes);
    TKSDBStreamField f;
    f.DataType = d[0];
    f.DataSize = wideSize ? KSDBGetUInt16(d + 1) : d[1];
    f.DataDecimals = wideSize ? d[3] : d[2];
    const uint8_t nameLength = wideSize ? d[4] : d[3];
    if (!Has(nameLength)) Raise("Invalid field definitions in stream data");
    f.Name.assign(reinterpret_cast<const char*>(Take(nameLength)), nameLength);
    FFields.push_back(std::move(f));
  }
}

bool TKSDBStreamReader::NextRecord(bool withHeader, TKSDBStreamRecordHeader& header) {
  if (AtEnd()) return false;
  if (withHeader) {
    // Only this branch consumes bytes. Without headers the caller must read the values itself to
    // move on to the next record.
    ReadRecordHeader(header);
  } else if (FFields.empty()) {
    Raise("Invalid field count in stream data");
  }
  return true;
}

void TKSDBStreamReader::ReadRecordHeader(TKSDBStreamRecordHeader& header) {
  // A header cut short by the end of the stream is reported like a value
  // that does not fit.
  const int64_t bytes = HasRecordHashes() ? 25 : 9;
  if (!Has(bytes)) Raise("Invalid data value in stream data");
  const uint8_t* h = Take(bytes);
  header.RecordNumber = KSDBGetInt32(h);
  header.RecordID = KSDBGetInt32(h + 4);
  header.HasHash = HasRecordHashes();
  if (header.HasHash) {
    std::memcpy(header.Hash.data(), h + 8, 16);
    header.Status = h[24];
  } else {
    header.Hash = {};
    header.Status = h[8];
  }
}

TKSDBStreamValue TKSDBStreamReader::ReadValue(int32_t fieldIndex) {
  // The index selects only the description, not a place in the stream, so values have to be read
  // in field order. An index out of range makes at() throw.
  const TKSDBStreamField& f = FFields.at(static_cast<size_t>(fieldIndex));
  TKSDBStreamValue v;
  if (!Has(1)) Raise("Invalid NULL byte in stream data", f.Name);
  const uint8_t notBlank = *Take(1);
  // A blank takes up just this one byte; no length or data follows it.
  if (notBlank == 0) return v;
  v.Blank = false;
  if (f.DataType == KSDB_TYPE_BLOB) {
    if (!Has(4)) Raise("Invalid BLOB field size in stream data", f.Name);
    const int32_t length = KSDBGetInt32(Take(4));
    if (length < 0 || !Has(length)) Raise("Invalid BLOB data value in stream data", f.Name);
    v.Data = Take(length);
    v.Length = length;
    return v;
  }
  if (!Has(f.DataSize)) Raise("Invalid data value in stream data", f.Name);
  v.Data = Take(f.DataSize);
  v.Length = f.DataSize;
  return v;
}

// Each value has to be parsed to get past it, since blanks and BLOB lengths make the size of a
// record known only while reading.
void TKSDBStreamReader::SkipValues() {
  for (size_t i = 0; i < FFields.size(); ++i) ReadValue(static_cast<int32_t>(i));
}

}  // namespace ksdb
