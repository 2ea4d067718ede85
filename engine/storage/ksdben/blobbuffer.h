// One open BLOB of a cursor: the whole value in memory, a copy of it as it
// was opened (for cancelling), and where it lives in the table.
//
// The value is held in its stored form while it moves to and from the BLOB
// file's blocks: CompressBuffer turns it into the zlib stream of the field's
// compression level before it is written, DecompressBuffer back after it was
// read.  Size() is always the byte count of Buffer().
#pragma once

#include <cstdint>
#include <vector>

#include "engine/storage/ksdbcn/formats.h"
#include "engine/storage/ksdblb/base.h"

namespace ksdb {

class TKSDBCursor;

class TKSDBBlobBuffer : public TKSDBHandleObject {
 public:
  explicit TKSDBBlobBuffer(TKSDBCursor* Owner) : FCursor(Owner) {}

  // Resizes the value (new bytes zero); a change marks it dirty.
  void SetSize(int32_t Value);
  void IncUseCount() { ++FUseCount; }
  void DecUseCount() {
    if (FUseCount > 0) --FUseCount;
  }
  // The old copy becomes an exact copy of the value.
  void SaveBuffer();
  // With the field's Compression above 0 and a value that is not empty:
  // replaces the value by its compressed (15001 on failure) or decompressed
  // (15002) form.
  void CompressBuffer();
  void DecompressBuffer();

  TKSDBCursor* Cursor() const { return FCursor; }
  uint8_t* Buffer() { return FBuffer.data(); }
  const uint8_t* Buffer() const { return FBuffer.data(); }
  const uint8_t* OldBuffer() const { return FOldBuffer.data(); }
  int32_t Size() const { return static_cast<int32_t>(FBuffer.size()); }
  int32_t OldSize() const { return static_cast<int32_t>(FOldBuffer.size()); }
  bool IsDirty() const { return FIsDirty; }
  void SetIsDirty(bool Value) { FIsDirty = Value; }
  int32_t Signature() const { return FSignature; }
  void SetSignature(int32_t Value) { FSignature = Value; }
  const TKSDBFieldDefinition* FieldDefinition() const { return FFieldDefinition; }
  void SetFieldDefinition(const TKSDBFieldDefinition* Value) { FFieldDefinition = Value; }
  int32_t BlockNumber() const { return FBlockNumber; }
  void SetBlockNumber(int32_t Value) { FBlockNumber = Value; }
  int32_t RecordNumber() const { return FRecordNumber; }
  void SetRecordNumber(int32_t Value) { FRecordNumber = Value; }
  uint8_t OpenMode() const { return FOpenMode; }
  void SetOpenMode(uint8_t Value) { FOpenMode = Value; }
  uint16_t UseCount() const { return FUseCount; }
  bool EngineAllocated() const { return FEngineAllocated; }
  void SetEngineAllocated(bool Value) { FEngineAllocated = Value; }
  int32_t RemoteID() const { return FRemoteID; }
  void SetRemoteID(int32_t Value) { FRemoteID = Value; }

 private:
  uint8_t Compression() const { return FFieldDefinition ? FFieldDefinition->Compression : 0; }
  void Replace(void* Bytes, int32_t Count);

  TKSDBCursor* FCursor;
  bool FIsDirty = false;
  int32_t FSignature = 0;
  const TKSDBFieldDefinition* FFieldDefinition = nullptr;
  int32_t FBlockNumber = 0;
  int32_t FRecordNumber = 0;
  std::vector<uint8_t> FBuffer;
  std::vector<uint8_t> FOldBuffer;
  uint8_t FOpenMode = 0;
  uint16_t FUseCount = 0;
  bool FEngineAllocated = false;
  int32_t FRemoteID = 0;
};

}  // namespace ksdb
