// The table stream: records of a table in one contiguous byte buffer, as a
// cursor saves them and loads them back (also the carrier of cached updates).
//
// Layout (little-endian):
//   signature        16  the engine's signature digest
//   engine version    8  ten-thousandths (44800 is 4.48)
//   field count       2  N, at most 1024
//   N descriptions       data type (1), data size (2; 1 in streams below
//                        4.02), data decimals (1), name length L (1), name (L)
//   records              until the end of the buffer
// A record (modes 1 and 2) opens with a header: physical record number (4),
// record ID (4), record hash (16; not in streams below 4.18), status (1).
// Then per stream field a not-blank byte (1 value follows, 0 blank) and the
// value: a BLOB field's 4-byte length and bytes, any other field its
// data-size bytes.
//
// A stream comes from outside (a caller's buffer, a peer): the reader checks
// every count and length against the bytes left, never reads past the
// buffer, and reports damage as engine error 11312 naming the table (and the
// field where there is one).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "engine/storage/ksdbcn/formats.h"

namespace ksdb {

inline constexpr int64_t KSDB_STREAM_VERSION = 44800;
// Streams below these versions lack the 2-byte data size and the record hash.
inline constexpr int64_t KSDB_STREAM_WIDE_SIZE_VERSION = 40200;
inline constexpr int64_t KSDB_STREAM_HASH_VERSION = 41800;
inline constexpr int32_t KSDB_STREAM_MAX_FIELDS = 1024;
inline constexpr int32_t KSDB_STREAM_WORK_BUFFER = 65536;

// Stream modes.
inline constexpr uint8_t KSDB_STREAM_PLAIN = 0;    // range and filters, no record headers
inline constexpr uint8_t KSDB_STREAM_HEADERS = 1;  // the same with record headers
inline constexpr uint8_t KSDB_STREAM_CHANGES = 2;  // every slot whose status is not 0

// Status bytes of a cached-updates table.
inline constexpr uint8_t KSDB_CACHE_UNCHANGED = 0;
inline constexpr uint8_t KSDB_CACHE_DELETED = 1;
inline constexpr uint8_t KSDB_CACHE_CHANGED = 3;

struct TKSDBStreamField {
  uint8_t DataType = 0;
  uint16_t DataSize = 0;
  uint8_t DataDecimals = 0;
  std::string Name;
};

struct TKSDBStreamRecordHeader {
  int32_t RecordNumber = 0;
  int32_t RecordID = 0;
  TKSDBDigestBytes Hash{};
  // False for streams older than 4.18: the loader computes the hash.
  bool HasHash = true;
  uint8_t Status = 0;
};

// Writes a stream.  Small items are collected in a 64 KiB work buffer that
// is appended to the destination when the next item would not fit; a BLOB
// value goes straight to the destination after a flush.
class TKSDBStreamWriter {
 public:
  TKSDBStreamWriter();

  void WriteHeader(const std::vector<TKSDBStreamField>& Fields);
  void WriteRecordHeader(const TKSDBStreamRecordHeader& Header);
  void WriteBlank();
  // A non-BLOB value: its not-blank byte and Size bytes.
  void WriteValue(const uint8_t* Value, int32_t Size);
  void WriteBlob(const uint8_t* Data, int32_t Length);
  // The whole stream; the writer is empty afterwards.
  std::vector<uint8_t> Finish();

 private:
  void Put(const void* Bytes, size_t Count);
  void Flush();

  std::vector<uint8_t> FDest;
  std::vector<uint8_t> FWork;
};

// One value as the reader found it; Data points into the stream.
struct TKSDBStreamValue {
  bool Blank = true;
  const uint8_t* Data = nullptr;
  int32_t Length = 0;
};

// Reads a stream without copying it.  The buffer must outlive the reader.
class TKSDBStreamReader {
 public:
  TKSDBStreamReader(const uint8_t* Buffer, int64_t Size, const std::string& TableName);

  // Signature, version and field descriptions.
  void ReadHeader();
  const std::vector<TKSDBStreamField>& Fields() const { return FFields; }
  int64_t Version() const { return FVersion; }
  bool HasRecordHashes() const { return FVersion >= KSDB_STREAM_HASH_VERSION; }

  bool AtEnd() const { return FPos >= FSize; }
  int64_t Position() const { return FPos; }
  int64_t Size() const { return FSize; }

  // Starts the next record: false at the end of the stream; with
  // WithHeader its header is read.  A stream whose records hold no bytes at
  // all (no fields and no headers) but has bytes left raises, so that no
  // caller loops over it without end.
  bool NextRecord(bool WithHeader, TKSDBStreamRecordHeader& Header);
  void ReadRecordHeader(TKSDBStreamRecordHeader& Header);
  // The value of stream field FieldIndex (0-based), read by the stream
  // field's own type.
  TKSDBStreamValue ReadValue(int32_t FieldIndex);
  // Reads every value of a record and drops them (a deleted record of the
  // cache).
  void SkipValues();

  [[noreturn]] void Raise(const std::string& Message, const std::string& FieldName = {}) const;

 private:
  bool Has(int64_t Count) const { return Count >= 0 && FSize - FPos >= Count; }
  const uint8_t* Take(int64_t Count);

  const uint8_t* FBuffer;
  int64_t FSize;
  int64_t FPos = 0;
  std::string FTableName;
  int64_t FVersion = 0;
  std::vector<TKSDBStreamField> FFields;
};

}  // namespace ksdb
