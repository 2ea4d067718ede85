// The stream through which an engine dataset's BLOB, memo and graphic
// fields read and write the BLOB of the active record (the table's or the
// record component's, with the dataset's field numbering).
//
// The stream opens the BLOB on the dataset's active record buffer; a stream
// that changed it leaves it open there, so that the post (or cancel) of the
// record writes (or drops) it.  Positions and sizes are the cursor's 32-bit
// BLOB offsets: a seek outside 0 .. 2^31 - 1 raises and keeps the position.
#pragma once

#include <cstdint>

#include "platform/data/db.h"

namespace ksdb {

class TKSDBBaseDataSet;

class TKSDBBlobStream : public ks::TStream {
 public:
  // Raises "Field '%s' cannot be modified" for a read-only field and
  // "Dataset is not in edit or insert mode" for a writing stream on a
  // dataset that is not editing; bmWrite empties the BLOB.  A record
  // component that is not editing gives a reading stream instead, which
  // writes nothing (Write answers 0).
  TKSDBBlobStream(ks::TField* Field, ks::TBlobStreamMode Mode);
  ~TKSDBBlobStream() override;
  TKSDBBlobStream(const TKSDBBlobStream&) = delete;
  TKSDBBlobStream& operator=(const TKSDBBlobStream&) = delete;

  // Past the end: the bytes up to the end, then 0.
  int64_t Read(void* Buffer, int64_t Count) override;
  int64_t Write(const void* Buffer, int64_t Count) override;
  int64_t Seek(int64_t Offset, ks::TSeekOrigin Origin) override;
  int64_t Size() override;
  void SetSize(int64_t NewSize) override;
  void Truncate();

 private:
  bool Unchanged() const;

  ks::TBlobField* FField;
  TKSDBBaseDataSet* FDataSet;
  bool FPhysical;
  ks::TRecordBuffer FBuffer = nullptr;
  int32_t FFieldNo;
  bool FOpened = false;
  bool FModified = false;
  bool FReadOnly = false;
  int32_t FPosition = 0;
};

}  // namespace ksdb
