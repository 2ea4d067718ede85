// BLOB values of records as append, modify, delete and close see them.
//
// Seam: the BLOB buffers of the cursor (FBlobBuffers) and the operations
// that open, read, write and free them are built on these calls.  Until
// then no BLOB buffer is ever open, so every reference in a record is a
// block number already and stays as it is.
#include "engine/storage/ksdben/cursor.h"

namespace ksdb {

void TKSDBCursor::CopyBlobBlocks(const uint8_t* /*SourceRecordBuffer*/, uint8_t* /*DestRecordBuffer*/,
                                 bool /*UsePhysicalFields*/) {}

void TKSDBCursor::UpdateBlobBlocks(uint8_t* /*RecordBuffer*/, bool /*ReuseBlockNumbers*/,
                                   bool /*UsePhysicalFields*/) {}

void TKSDBCursor::UpdateBlobSignatures(uint8_t* /*RecordBuffer*/, bool /*UsePhysicalFields*/) {}

bool TKSDBCursor::WriteAllBlobs(uint8_t* /*RecordBuffer*/, bool /*UsePhysicalFields*/) { return false; }

void TKSDBCursor::DeleteAllBlobs(uint8_t* /*RecordBuffer*/) {}

void TKSDBCursor::FreeAllBlobs(bool /*ForceFree*/, bool /*NoRemoteCall*/) { FBlobBuffers->FreeObjects(); }

void TKSDBCursor::CancelAllBlobs(uint8_t* /*RecordBuffer*/) {}

void TKSDBCursor::ReleaseRecordBlobs(uint8_t* /*RecordBuffer*/) {}

}  // namespace ksdb
