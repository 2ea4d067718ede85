// The BLOB stream of the engine datasets.
#include "engine/access/blob_stream.h"

#include <limits>

#include "engine/access/dataset.h"
#include "engine/storage/ksdben/blobops.h"
#include "platform/runtime/sysutils.h"

namespace ksdb {

using namespace ks;

namespace {

// BLOB offsets and sizes are 32-bit in the cursor calls, so 2147483647 is the highest position and
// size the stream accepts.
constexpr int64_t kLargestOffset = std::numeric_limits<int32_t>::max();

}  // namespace

// FPhysical is worked out from FDataSet, so FDataSet must stay declared before it in the class:
// members are initialised in declaration order.
TKSDBBlobStream::TKSDBBlobStream(TField* Field, TBlobStreamMode Mode)
    : FField(dynamic_cast<TBlobField*>(Field)), FDataSet(dynamic_cast<TKSDBBaseDataSet*>(Field->DataSet())),
      FPhysical(FDataSet != nullptr && FDataSet->UsesPhysicalFields()), FFieldNo(Field->FieldNo()) {
  if (FField == nullptr || FDataSet == nullptr) throw Exception("Invalid class typecast");
  // Without an active record buffer the stream stays unopened: Read, Write and Size then answer 0
  // and the destructor does nothing.
  if (!FDataSet->GetActiveRecordBuffer(FBuffer)) return;
  const TDataSetState state = FDataSet->State();
  // A field already marked modified skips the mode checks and the open, because the stream that
  // changed it left the BLOB open on this record buffer.
  if (Unchanged()) {
    uint8_t openMode = KSDB_BLOB_READ;
    if (Mode != bmRead) {
      if (FField->ReadOnly) {
        DatabaseError(Format("Field '%s' cannot be modified", FField->DisplayName().c_str()), FDataSet->Name());
      }
      openMode = KSDB_BLOB_READWRITE;
      if (state != dsEdit && state != dsInsert && state != dsSetKey) {
        // A record handed to a trigger or handler that is not editing it
        // can still be read.
        if (dynamic_cast<TKSDBDataSet*>(FDataSet) != nullptr) {
          DatabaseError("Dataset is not in edit or insert mode", FDataSet->Name());
        }
        // Mode is lowered along with openMode, so that a bmWrite request no longer reaches the
        // Truncate at the end.
        openMode = KSDB_BLOB_READ;
        Mode = bmRead;
        FReadOnly = true;
      }
    }
    if (TKSDBCursor* cursor = FDataSet->Handle()) {
      int32_t size = 0;
      cursor->OpenBlob(FFieldNo, FBuffer, openMode, FPhysical, false, size, false);
    }
  }
  FOpened = true;
  // FPosition is still 0 here, so this empties the BLOB and marks the stream modified even if
  // nothing is written afterwards.
  if (Mode == bmWrite) Truncate();
}

TKSDBBlobStream::~TKSDBBlobStream() {
  if (!FOpened) return;
  try {
    // The field is marked before Unchanged is asked, so in an editing state a changed BLOB is not
    // freed here and waits for the record's post or cancel.
    if (FModified) FField->SetModified(true);
    if (Unchanged()) {
      if (TKSDBCursor* cursor = FDataSet->Handle()) cursor->FreeBlob(FFieldNo, FBuffer, FPhysical, false);
    }
  } catch (...) {
    // A destructor cannot raise: a failed release stays with the record,
    // whose post or cancel settles the BLOB.
  }
  if (!FModified) return;
  try {
    FDataSet->DataEvent(deFieldChange, reinterpret_cast<intptr_t>(FField));
  } catch (const std::exception& e) {
    // What the change's handlers raise is the application's to hear of; a
    // destructor still cannot pass it on.
    try {
      FDataSet->HandleException(e);
    } catch (...) {
    }
  } catch (...) {
    // Not an exception object: nothing to report.
  }
}

bool TKSDBBlobStream::Unchanged() const {
  // In the filter and old-value states the field's modified flag is ignored, so a stream opened
  // there opens and frees the BLOB itself.
  const TDataSetState state = FDataSet->State();
  return state == dsFilter || state == dsOldValue || !FField->Modified();
}

int64_t TKSDBBlobStream::Read(void* Buffer, int64_t Count) {
  if (!FOpened || Count <= 0) return 0;
  int32_t read = 0;
  if (TKSDBCursor* cursor = FDataSet->Handle()) {
    // The count is clamped before the cast to 32 bits; a larger request simply gives a short read.
    const int32_t wanted = static_cast<int32_t>(std::min<int64_t>(Count, kLargestOffset));
    cursor->GetBlob(FFieldNo, FBuffer, FPosition, Buffer, wanted, read, FPhysical);
  }
  FPosition += read;
  return read;
}

int64_t TKSDBBlobStream::Write(const void* Buffer, int64_t Count) {
  // A stream that fell back to reading writes nothing.
  if (!FOpened || FReadOnly) return 0;
  // The sum is taken in 64 bits: at position 2147483640 a write of 7 bytes passes and one of 8
  // raises before anything is stored.
  if (Count < 0 || FPosition + Count > kLargestOffset) {
    DatabaseError("BLOB size limit exceeded", FDataSet->Name());
  }
  if (TKSDBCursor* cursor = FDataSet->Handle()) {
    cursor->PutBlob(FFieldNo, FBuffer, FPosition, Buffer, static_cast<int32_t>(Count), FPhysical);
  }
  FPosition += static_cast<int32_t>(Count);
  FModified = true;
  return Count;
}

int64_t TKSDBBlobStream::Seek(int64_t Offset, TSeekOrigin Origin) {
  int64_t target = Offset;
  // With a BLOB of 100 bytes, an offset of -10 from soEnd gives position 90. A target past the end
  // is accepted up to the limit.
  if (Origin == soCurrent) target += FPosition;
  else if (Origin == soEnd) target += Size();
  if (target < 0 || target > kLargestOffset) {
    DatabaseError("Invalid BLOB stream position", FDataSet->Name());
  }
  FPosition = static_cast<int32_t>(target);
  return FPosition;
}

int64_t TKSDBBlobStream::Size() {
  if (!FOpened) return 0;
  int32_t size = 0;
  if (TKSDBCursor* cursor = FDataSet->Handle()) cursor->GetBlobSize(FFieldNo, FBuffer, size, FPhysical);
  return size;
}

void TKSDBBlobStream::SetSize(int64_t NewSize) {
  if (NewSize < 0 || NewSize > kLargestOffset) DatabaseError("Invalid BLOB size", FDataSet->Name());
  const int64_t current = Size();
  if (!FOpened || FReadOnly || NewSize == current) return;
  TKSDBCursor* cursor = FDataSet->Handle();
  if (cursor != nullptr) {
    // Growing puts zero bytes of data at offset NewSize, shrinking cuts there. FPosition is left
    // alone, so after a cut from 100 to 40 a position of 80 lies past the end.
    if (NewSize > current) cursor->PutBlob(FFieldNo, FBuffer, static_cast<int32_t>(NewSize), nullptr, 0, FPhysical);
    else cursor->TruncateBlob(FFieldNo, FBuffer, static_cast<int32_t>(NewSize), FPhysical);
  }
  FModified = true;
}

void TKSDBBlobStream::Truncate() {
  if (!FOpened || FReadOnly) return;
  // Cuts at the current position, keeping the bytes before it.
  if (TKSDBCursor* cursor = FDataSet->Handle()) cursor->TruncateBlob(FFieldNo, FBuffer, FPosition, FPhysical);
  FModified = true;
}

}  // namespace ksdb
