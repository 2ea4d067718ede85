/*
 * Holds one index page in memory as an array of fixed-width entries and converts it to and from
 * its file form. Read checks the header against the key layout that Reset set, then either decodes
 * the entries at once or keeps a leaf's bytes as stored. Such a leaf is decoded by the first
 * operation that needs its entries, so edits work on the decoded form. Edits mark the page dirty,
 * and Write encodes the entries again and clears the mark. Entry positions count from 1, and a
 * position or page that does not fit raises the index-corrupt error.
 */
#include "engine/storage/ksdben/indexpage.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <vector>

#include "engine/storage/ksdben/engine_error.h"
#include "engine/storage/ksdben/indexfile.h"

namespace ksdb {

TKSDBPage::TKSDBPage(TKSDBIndexFile* owner) : TKSDBBuffer(owner) { SetSize(0); }

// Callers go straight on after this call without a return, so they depend on the raise leaving the
// function.
void TKSDBPage::Corrupt() const {
  KSDBRaiseError(KSDB_INDEXCORRUPT,
                 {.DatabaseName = FBufferedFile->ProperDatabaseName(), .TableName = FBufferedFile->TableName()});
}

bool TKSDBPage::IsNodeWithCounts() const { return KSDBIsNodePage(FHeader.PageType) && !FKeyInfo.NoKeyStatistics; }

// On an empty page every position fails, which is why the number and count accessors test for zero
// keys before they ask for an entry.
void TKSDBPage::CheckKeyCounter(int32_t keyCounter) const {
  if (keyCounter < 1 || keyCounter > FHeader.NumberOfKeys) Corrupt();
}

// The pointer leads into FBuffer and holds only until the next resize, which may move the buffer.
uint8_t* TKSDBPage::Entry(int32_t keyCounter) {
  CheckKeyCounter(keyCounter);
  if (FStored) DecodeStored();
  return KSDBPageEntry(FBuffer.data(), FKeyInfo, keyCounter);
}

void TKSDBPage::ResizeEntries() {
  int32_t size = FHeader.PageType == ptData ? FBufferedFile->GetBufferSize()
                                            : FHeader.NumberOfKeys * KSDBPageEntrySize(FKeyInfo);
  if (static_cast<size_t>(size) > FBuffer.capacity()) {
    // The entries grow a key at a time up to the split: a page whose
    // entries have a fixed stored size grows by a quarter of a full page at
    // a time, up to a full page and the one key over it that makes it
    // split.  Growing by doubling would leave many pages with half their
    // allocation unused, and room for a full page at once stays unused in
    // the half of each split that fills no further (keys in ascending
    // order).  Compressed leaves hold as many keys as their compression
    // allows, and grow by half each time, as does a page that holds more
    // than a full one.
    size_t room = static_cast<size_t>(size);
    if (FHeader.PageType != ptData) {
      const size_t full = KSDBIsCompressedLeaf(FHeader.PageType, FKeyInfo)
                              ? 0
                              : static_cast<size_t>(std::max(MaximumKeys(), 0) + 1) *
                                    static_cast<size_t>(KSDBPageEntrySize(FKeyInfo));
      // For example, with 20-byte entries and MaximumKeys of 203, full is 204 * 20 = 4080 bytes
      // and a step is 1020. The first key reserves 1020 bytes, the 52nd asks for 1040 and gets
      // 2040, and later steps stop at 4080. With full at 0, a compressed leaf always takes the
      // other branch.
      room = room <= full ? std::min(full, std::max(room, FBuffer.capacity() + full / 4)) : room + room / 2;
    }
    FBuffer.reserve(room);
  }
  SetEntriesSize(size);
}

// FUsedBytes is a high-water mark: it stays up when the page shrinks, so ClearContents also
// reaches bytes that deleted entries left behind.
void TKSDBPage::SetEntriesSize(int32_t value) {
  SetSize(value);
  FUsedBytes = std::max(FUsedBytes, FSize);
}

void TKSDBPage::ClearContents() {
  const size_t used = std::min(static_cast<size_t>(std::max(FUsedBytes, 0)), FBuffer.size());
  if (used > 0) std::memset(FBuffer.data(), 0, used);
  FUsedBytes = 0;
}

void TKSDBPage::ReleaseSpareRoom() {
  if (FBuffer.capacity() == static_cast<size_t>(FSize)) return;
  // The resize comes first because shrink_to_fit trims towards the vector's size, not towards
  // FSize. Entry pointers taken earlier may be stale afterwards.
  FBuffer.resize(static_cast<size_t>(FSize));
  FBuffer.shrink_to_fit();
}

void TKSDBPage::Copy(const TKSDBBuffer& other) {
  const auto* page = dynamic_cast<const TKSDBPage*>(&other);
  if (page == nullptr) {
    TKSDBBuffer::Copy(other);
    return;
  }
  FHeader = page->FHeader;
  FCompressedSize = page->FCompressedSize;
  // A copy holding stored entries decodes them when it is first used.
  FStored = page->FStored;
  // The one scan offered by TakeStoredScan stays with the page that was read; a copy does not
  // offer it again.
  FStoredUnscanned = false;
  FKeyInfo = page->FKeyInfo;
  FIsDirty = page->FIsDirty;
  FNumber = page->FNumber;
  // The size is taken from the source instead of being computed from the key count, since a stored
  // leaf's bytes differ in length from its decoded entries.
  SetEntriesSize(page->FSize);
  if (FSize > 0) std::memcpy(FBuffer.data(), page->FBuffer.data(), static_cast<size_t>(FSize));
}

// The key layout set here must be in place before Read, which checks and decodes by it. A position
// outside the index slots leaves the default layout.
void TKSDBPage::Reset(int32_t definitionPos) {
  TKSDBBuffer::Reset(definitionPos);
  FStored = false;
  FStoredUnscanned = false;
  FHeader = TKSDBPageHeader{};
  FCompressedSize = 0;
  FKeyInfo = TKSDBPageKeyInfo{};
  auto* file = static_cast<TKSDBIndexFile*>(FBufferedFile);
  if (definitionPos >= 0 && definitionPos < KSDB_INDEX_SLOTS) {
    const TKSDBIndexDefinition& d = file->GetIndexDefinition(definitionPos);
    FKeyInfo.KeySize = d.KeySize;
    FKeyInfo.KeyUnique = d.KeyUnique;
    FKeyInfo.KeyCompressionType = d.KeyCompressionType;
    FKeyInfo.NoKeyStatistics = d.NoKeyStatistics;
  }
  SetSize(0);
}

void TKSDBPage::AllocateBuffer() {
  // DecodeStored takes FSize as the length of the stored bytes, so it has to run before the size
  // changes.
  if (FStored) DecodeStored();
  SetEntriesSize(FBufferedFile->GetBufferSize());
}

void TKSDBPage::Read(const uint8_t* readBuffer) {
  if (KeepsContentsOnRead()) return;
  const int32_t dataSize = FBufferedFile->GetBufferSize();
  TKSDBPageHeader header;
  header.Decode(readBuffer);
  // Nothing in the page has changed yet, so a header that fails here leaves the previous contents
  // as they were.
  if (!KSDBCheckPageShape(header, FKeyInfo, dataSize)) Corrupt();
  const uint8_t* data = readBuffer + KSDB_PAGE_HEADER_SIZE;
  FStored = false;
  FStoredUnscanned = false;
  FHeader = header;
  if (header.NumberOfKeys > 0 && KSDBIsLeafPage(header.PageType) &&
      static_cast<TKSDBIndexFile*>(FBufferedFile)->ReadsLeavesStored()) {
    // An uncompressed leaf that passed the shape check decodes; a compressed
    // one is checked entry by entry as the decoder would.
    int32_t used = header.NumberOfKeys * KSDBUncompressedEntrySize(header.PageType, FKeyInfo);
    if (KSDBIsCompressedLeaf(header.PageType, FKeyInfo) &&
        !KSDBCheckCompressedEntries(header, FKeyInfo, data, dataSize, used)) {
      // FHeader already describes the new page while the buffer still has the old entries.
      // Emptying the header first makes ResizeEntries drop them before the raise.
      FHeader = TKSDBPageHeader{};
      ResizeEntries();
      Corrupt();
    }
    // ResizeEntries would size the buffer for decoded entries; here it holds exactly the stored
    // bytes.
    SetEntriesSize(used);
    std::memcpy(FBuffer.data(), data, static_cast<size_t>(used));
    FStored = true;
    FStoredUnscanned = true;
  } else {
    ResizeEntries();
    // A data page is decoded even with no keys, because its contents are not measured by the key
    // count.
    if ((header.NumberOfKeys > 0 || header.PageType == ptData) &&
        !KSDBDecodePageEntries(header, FKeyInfo, data, dataSize, FBuffer.data())) {
      // Leave no half-decoded page behind: the next reader sees an empty one.
      FHeader = TKSDBPageHeader{};
      ResizeEntries();
      Corrupt();
    }
  }
  FCompressedSize = header.CompressedSize;
  FIsDirty = false;
}

// Turns a stored leaf into decoded entries in place. FIsDirty is left alone, as the contents stay
// the same. If decoding fails, the page is left empty and no longer marked as stored, so a later
// access does not decode it again.
void TKSDBPage::DecodeStored() {
  // The stored bytes move aside so that the entries can take the buffer.
  thread_local std::vector<uint8_t> stored;
  stored.assign(FBuffer.begin(), FBuffer.begin() + FSize);
  FStored = false;
  FStoredUnscanned = false;
  ResizeEntries();
  if (!KSDBDecodePageEntries(FHeader, FKeyInfo, stored.data(), static_cast<int32_t>(stored.size()),
                             FBuffer.data())) {
    FHeader = TKSDBPageHeader{};
    ResizeEntries();
    Corrupt();
  }
}

// Answers true at most once for each Read that kept a leaf stored, and false once the leaf has
// been decoded.
bool TKSDBPage::TakeStoredScan() {
  if (!FStoredUnscanned) return false;
  FStoredUnscanned = false;
  return true;
}

uint8_t* TKSDBPage::Buffer() {
  if (FStored) DecodeStored();
  return FBuffer.data();
}

// Even through a const page this may decode, and so replace the contents of FBuffer.
const uint8_t* TKSDBPage::Buffer() const { return const_cast<TKSDBPage*>(this)->Buffer(); }

// Meaningful only while the page is still stored. The reader is given FBuffer's address, so it
// must not be used after a call that decodes or resizes the page.
TKSDBStoredLeafReader TKSDBPage::StoredEntries() const {
  return TKSDBStoredLeafReader(FKeyInfo, FBuffer.data(), FSize, FHeader.NumberOfKeys);
}

void TKSDBPage::CopyBuffer(const uint8_t* bufferToCopy) {
  // If the stored mark survived the copy, the next access would decode the new bytes as if they
  // were stored ones.
  if (FStored) DecodeStored();
  TKSDBBuffer::CopyBuffer(bufferToCopy);
}

void TKSDBPage::CopyToBuffer(uint8_t* bufferToCopyTo) const {
  if (FStored) const_cast<TKSDBPage*>(this)->DecodeStored();
  TKSDBBuffer::CopyToBuffer(bufferToCopyTo);
}

// Both sides are decoded first; otherwise a stored leaf and a decoded one with the same entries
// would be compared in different forms.
bool TKSDBPage::IsEqualTo(const TKSDBBuffer& toCompare) const {
  if (FStored) const_cast<TKSDBPage*>(this)->DecodeStored();
  if (const auto* page = dynamic_cast<const TKSDBPage*>(&toCompare); page != nullptr && page->FStored) {
    const_cast<TKSDBPage*>(page)->DecodeStored();
  }
  return TKSDBBuffer::IsEqualTo(toCompare);
}

bool TKSDBPage::IsEqualToBuffer(const uint8_t* bufferToCompare) const {
  if (FStored) const_cast<TKSDBPage*>(this)->DecodeStored();
  return TKSDBBuffer::IsEqualToBuffer(bufferToCompare);
}

void TKSDBPage::Write(uint8_t* writeBuffer) {
  if (FStored) DecodeStored();
  const int32_t dataSize = FBufferedFile->GetBufferSize();
  // The compressed size goes into this copy only; FHeader keeps its own value.
  TKSDBPageHeader header = FHeader;
  uint16_t encoded = 0;
  if (!KSDBEncodePageEntries(header, FKeyInfo, FBuffer.data(), writeBuffer + KSDB_PAGE_HEADER_SIZE, dataSize,
                             encoded)) {
    Corrupt();
  }
  if (KSDBIsCompressedLeaf(header.PageType, FKeyInfo) && header.NumberOfKeys > 0) {
    header.CompressedSize = encoded;
  } else if (header.NumberOfKeys == 0 && header.PageType != ptData) {
    header.CompressedSize = 0;
  }
  // The header is encoded last because the compressed size is known only after the entries are
  // encoded. The flags are cleared after that, so a failed encoding leaves the page dirty.
  header.Encode(writeBuffer);
  FWriteFlag = false;
  FIsDirty = false;
}

uint8_t* TKSDBPage::GetKey(int32_t keyCounter) { return Entry(keyCounter); }

// On entry keyCounter is the number of keys that stay in front of the new one, 0 to NumberOfKeys;
// on return it is the new key's position. With 3 keys and keyCounter 1, keys 2 and 3 move up one
// entry and keyCounter becomes 2. The 65535 limit keeps the 16-bit count from wrapping to 0.
// newBuffer must not point into this page, whose entries move before the copy.
void TKSDBPage::InsertKey(const uint8_t* newBuffer, int32_t& keyCounter) {
  if (keyCounter < 0 || keyCounter > FHeader.NumberOfKeys || FHeader.NumberOfKeys == UINT16_MAX) Corrupt();
  if (FStored) DecodeStored();
  const int32_t width = KSDBPageEntrySize(FKeyInfo);
  ++FHeader.NumberOfKeys;
  ResizeEntries();
  // Computed after ResizeEntries, which may have moved the buffer.
  uint8_t* at = FBuffer.data() + static_cast<size_t>(keyCounter) * width;
  size_t tail = static_cast<size_t>(FHeader.NumberOfKeys - 1 - keyCounter) * width;
  std::memmove(at + width, at, tail);
  // Clears what lies beyond the key as well, so the entry does not inherit the record number or
  // count of the one that stood here.
  std::memset(at, 0, static_cast<size_t>(width));
  std::memcpy(at, newBuffer, FKeyInfo.KeySize);
  ++keyCounter;
  FIsDirty = true;
}

// Replaces only the key bytes; the rest of the entry stays.
void TKSDBPage::UpdateKey(const uint8_t* newBuffer, int32_t keyCounter) {
  std::memcpy(Entry(keyCounter), newBuffer, FKeyInfo.KeySize);
  FIsDirty = true;
}

// Afterwards keyCounter names the key that followed the deleted one. Deleting the last of 3 keys
// gives 2, and deleting the only key gives 0.
void TKSDBPage::DeleteKey(int32_t& keyCounter) {
  uint8_t* at = Entry(keyCounter);
  const int32_t width = KSDBPageEntrySize(FKeyInfo);
  size_t tail = static_cast<size_t>(FHeader.NumberOfKeys - keyCounter) * width;
  std::memmove(at, at + width, tail);
  --FHeader.NumberOfKeys;
  ResizeEntries();
  if (keyCounter > FHeader.NumberOfKeys) keyCounter = FHeader.NumberOfKeys;
  FIsDirty = true;
}

int32_t TKSDBPage::GetRecordNumber(int32_t keyCounter) {
  if (FHeader.NumberOfKeys == 0) return 0;
  return KSDBEntryNumber(Entry(keyCounter), FKeyInfo);
}

void TKSDBPage::SetRecordNumber(int32_t keyCounter, int32_t value) {
  if (FHeader.NumberOfKeys == 0) return;
  KSDBSetEntryNumber(Entry(keyCounter), FKeyInfo, value);
  FIsDirty = true;
}

int32_t TKSDBPage::GetLowerKeyCount(int32_t keyCounter) {
  if (FHeader.NumberOfKeys == 0) return 0;
  // A leaf entry stands for just itself.
  if (KSDBIsLeafPage(FHeader.PageType)) return 1;
  return KSDBEntryLowerCount(Entry(keyCounter), FKeyInfo);
}

void TKSDBPage::SetLowerKeyCount(int32_t keyCounter, int32_t value) {
  // Pages without counts are passed over silently, so callers need not test the page type first.
  if (!IsNodeWithCounts() || FHeader.NumberOfKeys == 0) return;
  KSDBSetEntryLowerCount(Entry(keyCounter), FKeyInfo, value);
  FIsDirty = true;
}

namespace {

// Counts come from the file and may be damaged: sums and steps stay within
// 32 bits (the index check then finds them wrong) instead of overflowing.
int32_t ClampCount(int64_t value) {
  // The callers add in 64 bits, so 2147483647 + 1 arrives here intact and comes back as
  // 2147483647.
  return static_cast<int32_t>(std::clamp<int64_t>(value, INT32_MIN, INT32_MAX));
}

}  // namespace

void TKSDBPage::IncLowerKeyCount(int32_t keyCounter) {
  if (!IsNodeWithCounts() || FHeader.NumberOfKeys == 0) return;
  uint8_t* e = Entry(keyCounter);
  KSDBSetEntryLowerCount(e, FKeyInfo, ClampCount(static_cast<int64_t>(KSDBEntryLowerCount(e, FKeyInfo)) + 1));
  FIsDirty = true;
}

void TKSDBPage::DecLowerKeyCount(int32_t keyCounter) {
  if (!IsNodeWithCounts() || FHeader.NumberOfKeys == 0) return;
  uint8_t* e = Entry(keyCounter);
  KSDBSetEntryLowerCount(e, FKeyInfo, ClampCount(static_cast<int64_t>(KSDBEntryLowerCount(e, FKeyInfo)) - 1));
  FIsDirty = true;
}

// Counts the keys that come before entry keyCounter. On a node with lower counts 5, 7 and 4,
// position 3 gives 5 + 7 = 12; on a leaf it gives 2.
int32_t TKSDBPage::GetPageKeyCount(int32_t keyCounter) {
  if (KSDBIsLeafPage(FHeader.PageType)) return keyCounter - 1;
  int64_t total = 0;
  int32_t last = std::min<int32_t>(keyCounter - 1, FHeader.NumberOfKeys);
  for (int32_t i = 1; i <= last; ++i) total += KSDBEntryLowerCount(Entry(i), FKeyInfo);
  return ClampCount(total);
}

int32_t TKSDBPage::TotalLowerKeyCount() {
  if (KSDBIsLeafPage(FHeader.PageType)) return FHeader.NumberOfKeys;
  // One position past the end sums every entry: 5 + 7 + 4 = 16 in the same example.
  return GetPageKeyCount(FHeader.NumberOfKeys + 1);
}

// Capacity at the uncompressed stored size of an entry. With a 4096-byte buffer and 12-byte keys,
// a leaf holds 4096 / 16 = 256 keys and a node with counts 4096 / 20 = 204.
int32_t TKSDBPage::MaximumKeys() const {
  const int32_t bufferSize = FBufferedFile->GetBufferSize();
  return bufferSize / (IsNodeWithCounts() ? FKeyInfo.KeySize + 8 : FKeyInfo.KeySize + 4);
}

// For a compressed leaf the answer rests on FCompressedSize, so that must be brought up to date
// after a change of keys. An exactly full page has not overflowed.
bool TKSDBPage::PageDataOverflowed() const {
  if (KSDBIsCompressedLeaf(FHeader.PageType, FKeyInfo)) return FCompressedSize > FBufferedFile->GetBufferSize();
  return FHeader.NumberOfKeys > MaximumKeys();
}

void TKSDBPage::UpdateKeyCompression(int32_t keyCounter, bool inserting, bool countsOnly) {
  if (FStored) DecodeStored();
  KSDBUpdateKeyCompression(FHeader.PageType, FKeyInfo, FBuffer.data(), FHeader.NumberOfKeys, keyCounter, inserting,
                           countsOnly, FCompressedSize);
}

// Works the size out from all the entries. Like UpdateKeyCompression, it does not mark the page
// dirty.
void TKSDBPage::CalcCompressedSize() {
  if (FStored) DecodeStored();
  FCompressedSize = KSDBCalcCompressedSize(FHeader.PageType, FKeyInfo, FBuffer.data(), FHeader.NumberOfKeys);
}

void TKSDBPage::SetPageType(uint8_t value) {
  if (FHeader.PageType == value) return;
  // The decoder goes by the page type, so stored bytes must be decoded under the old one.
  if (FStored) DecodeStored();
  FHeader.PageType = value;
  // Other types share one entry width, which depends on the key layout alone, so only a data page
  // needs a new size.
  if (value == ptData) ResizeEntries();
  FIsDirty = true;
}

void TKSDBPage::SetNumberOfKeys(uint16_t value) {
  if (FHeader.NumberOfKeys == value) return;
  // Decoding needs the old key count. A lower count then drops entries from the end.
  if (FStored) DecodeStored();
  FHeader.NumberOfKeys = value;
  ResizeEntries();
  FIsDirty = true;
}

// The neighbour numbers live in the header, so a stored leaf can stay stored here.
void TKSDBPage::SetLeftNumber(int32_t value) {
  if (FHeader.LeftNumber == value) return;
  FHeader.LeftNumber = value;
  FIsDirty = true;
}

void TKSDBPage::SetRightNumber(int32_t value) {
  if (FHeader.RightNumber == value) return;
  FHeader.RightNumber = value;
  FIsDirty = true;
}

void TKSDBPage::SetCompressedSize(int32_t value) {
  if (FCompressedSize == value) return;
  FCompressedSize = value;
  FIsDirty = true;
}

// Entries already present are not moved to the new width, so they have to be filled in again after
// a change.
void TKSDBPage::SetKeySize(uint16_t value) {
  if (FKeyInfo.KeySize == value) return;
  if (FStored) DecodeStored();
  FKeyInfo.KeySize = value;
  ResizeEntries();
  FIsDirty = true;
}

void TKSDBPage::SetKeyUnique(bool value) {
  if (FKeyInfo.KeyUnique == value) return;
  // The key properties tell the decoder how the stored bytes are laid out, so this setter and the
  // two below decode before changing them.
  if (FStored) DecodeStored();
  FKeyInfo.KeyUnique = value;
  FIsDirty = true;
}

void TKSDBPage::SetKeyCompressionType(uint8_t value) {
  if (FKeyInfo.KeyCompressionType == value) return;
  if (FStored) DecodeStored();
  FKeyInfo.KeyCompressionType = value;
  FIsDirty = true;
}

void TKSDBPage::SetNoKeyStatistics(bool value) {
  if (FKeyInfo.NoKeyStatistics == value) return;
  if (FStored) DecodeStored();
  // On a node this also switches IsNodeWithCounts, and with it MaximumKeys and whether count
  // updates take effect.
  FKeyInfo.NoKeyStatistics = value;
  FIsDirty = true;
}

}  // namespace ksdb
