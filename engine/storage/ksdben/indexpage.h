// A cached index page.
//
// TKSDBPage decodes a page into a fixed-width array of entries when it is read
// and encodes it again when it is written (see indexpage_codec.h for the
// forms).  Between the two the entry array is the only copy of the page; the
// B-tree changes it in place and marks it dirty.
//
// A leaf read while its file reads leaves stored (a range walk of the
// B-tree) keeps its stored entries instead, checked as the decoder would
// check them: the walk reads the keys it needs from them once
// (TakeStoredScan, TKSDBStoredLeafReader), and any other use of the entries
// decodes the page first, so it is cached decoded from then on.
//
// Invariants: Size() is always NumberOfKeys x (KeySize + 10), except on a
// data page, whose buffer is the whole data area, and on a page holding its
// stored entries, whose buffer is those bytes.  The key properties are
// those of the definition slot the page was initialised for, zero for none.
// A page read from the file that does not decode raises 8965.  Keys are
// numbered from 1; a key number outside the page raises 8965 instead of
// touching memory outside the entries.
#pragma once

#include <cstdint>

#include "engine/storage/ksdbcn/formats.h"
#include "engine/storage/ksdben/buffers.h"
#include "engine/storage/ksdben/indexpage_codec.h"
#include "engine/storage/ksdben/indexpage_reader.h"

namespace ksdb {

class TKSDBIndexFile;

class TKSDBPage : public TKSDBBuffer {
 public:
  explicit TKSDBPage(TKSDBIndexFile* Owner);

  void Copy(const TKSDBBuffer& BufferToCopy) override;
  void CopyBuffer(const uint8_t* BufferToCopy) override;
  void CopyToBuffer(uint8_t* BufferToCopyTo) const override;
  bool IsEqualTo(const TKSDBBuffer& ToCompare) const override;
  bool IsEqualToBuffer(const uint8_t* BufferToCompare) const override;
  // Resets the buffer and the header and takes the key properties of the
  // definition in slot DefinitionPos (zeros for no slot).
  void Reset(int32_t DefinitionPos) override;
  void Read(const uint8_t* ReadBuffer) override;
  void Write(uint8_t* WriteBuffer) override;

  // Sizes the buffer to the data area (for data pages).
  void AllocateBuffer();
  // Gives back the room beyond the entries held, as after a split: a large
  // transaction keeps thousands of pages in the cache.
  void ReleaseSpareRoom();

  uint8_t* GetKey(int32_t KeyCounter);
  // Inserts an entry after KeyCounter (0 = before the first) holding the key
  // in NewBuffer; KeyCounter moves to the new entry.  Number, counts and
  // compression bytes of the new entry are the caller's.
  void InsertKey(const uint8_t* NewBuffer, int32_t& KeyCounter);
  void UpdateKey(const uint8_t* NewBuffer, int32_t KeyCounter);
  // Removes the entry; when it was the last, KeyCounter becomes the new count.
  void DeleteKey(int32_t& KeyCounter);
  int32_t GetRecordNumber(int32_t KeyCounter);
  void SetRecordNumber(int32_t KeyCounter, int32_t Value);
  int32_t GetLowerKeyCount(int32_t KeyCounter);
  void SetLowerKeyCount(int32_t KeyCounter, int32_t Value);
  void IncLowerKeyCount(int32_t KeyCounter);
  void DecLowerKeyCount(int32_t KeyCounter);
  int32_t GetPageKeyCount(int32_t KeyCounter);
  int32_t TotalLowerKeyCount();
  int32_t MaximumKeys() const;
  bool PageDataOverflowed() const;

  // Keep L, T and CompressedSize current around an insert (after it) or a
  // delete (before it); see indexpage_codec.h.
  void UpdateKeyCompression(int32_t KeyCounter, bool Inserting, bool CountsOnly);
  void CalcCompressedSize();

  const TKSDBPageHeader& Header() const { return FHeader; }
  uint8_t PageType() const { return FHeader.PageType; }
  void SetPageType(uint8_t Value);
  uint16_t NumberOfKeys() const { return FHeader.NumberOfKeys; }
  void SetNumberOfKeys(uint16_t Value);
  int32_t LeftNumber() const { return FHeader.LeftNumber; }
  void SetLeftNumber(int32_t Value);
  int32_t RightNumber() const { return FHeader.RightNumber; }
  void SetRightNumber(int32_t Value);
  int32_t CompressedSize() const { return FCompressedSize; }
  void SetCompressedSize(int32_t Value);
  uint16_t KeySize() const { return FKeyInfo.KeySize; }
  void SetKeySize(uint16_t Value);
  bool KeyUnique() const { return FKeyInfo.KeyUnique; }
  void SetKeyUnique(bool Value);
  uint8_t KeyCompressionType() const { return FKeyInfo.KeyCompressionType; }
  void SetKeyCompressionType(uint8_t Value);
  bool NoKeyStatistics() const { return FKeyInfo.NoKeyStatistics; }
  void SetNoKeyStatistics(bool Value);
  const TKSDBPageKeyInfo& KeyInfo() const { return FKeyInfo; }

  // The entry array (the buffer of a data page), decoded first where the
  // page holds its stored entries.
  uint8_t* Buffer();
  const uint8_t* Buffer() const;

  // Whether the page holds its stored entries, not yet decoded.
  bool HoldsStoredEntries() const { return FStored; }
  // True once for a page that holds its stored entries since it was read:
  // its reader may then read them.  A page met again is decoded instead, as
  // a page read more than once is worth holding decoded.
  bool TakeStoredScan();
  // The stored entries of a page that holds them.
  TKSDBStoredLeafReader StoredEntries() const;

 private:
  // Decodes the stored entries a page holds into the entry array.
  void DecodeStored();
  uint8_t* Entry(int32_t KeyCounter);
  void CheckKeyCounter(int32_t KeyCounter) const;
  void ResizeEntries();
  void SetEntriesSize(int32_t Value);
  void ClearContents() override;
  [[noreturn]] void Corrupt() const;
  bool IsNodeWithCounts() const;

  TKSDBPageHeader FHeader;
  // Kept wider than the header's 16 bits so that an overflowing leaf is seen
  // as overflowing.
  int32_t FCompressedSize = 0;
  TKSDBPageKeyInfo FKeyInfo;
  // The bytes from the start that may be other than zero since the last
  // clearing: the largest size the entries reached.  Clearing the page
  // clears only these, not the whole allocation.
  int32_t FUsedBytes = 0;
  // The buffer holds the stored entries (Size() bytes of them); unscanned
  // until the first TakeStoredScan.
  bool FStored = false;
  bool FStoredUnscanned = false;
};

}  // namespace ksdb
