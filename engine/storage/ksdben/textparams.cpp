/*
 * Stores a table's full-text parameters in a chain of index pages, reads them back, and copies
 * whole pages into a new chain. A small walker holds the current page and a byte position, and
 * moves along the right links whenever the next item does not fit. Reader and writer apply the
 * same fit rule and the same item order, which is what keeps their positions in step. A read can
 * end early with false and must then be repeated from the start, while the writing side treats an
 * unavailable page as corruption.
 */
#include "engine/storage/ksdben/textparams.h"

#include <algorithm>
#include <cstring>
#include <string>

#include "engine/storage/ksdbcn/errors.h"
#include "engine/storage/ksdbcn/formats.h"
#include "engine/storage/ksdbcn/types.h"
#include "engine/storage/ksdben/engine_error.h"
#include "engine/storage/ksdben/engine_manager.h"
#include "engine/storage/ksdben/indexfile.h"
#include "engine/storage/ksdben/indexpage.h"

namespace ksdb {

namespace {

constexpr int32_t kSetBytes = 32;

void SetToBytes(const TKSDBTextCharSet& Set, uint8_t* Bytes) {
  // Byte 5, for example, is bits 8 to 15 of Bits[1]; shifting keeps the stored order independent
  // of the machine's byte order.
  for (int32_t i = 0; i < kSetBytes; ++i) Bytes[i] = static_cast<uint8_t>(Set.Bits[i / 4] >> (8 * (i % 4)));
}

TKSDBTextCharSet BytesToSet(const uint8_t* Bytes, int32_t Count) {
  TKSDBTextCharSet set;
  // Bytes past the 32nd are ignored, and a shorter run leaves the remaining bits clear.
  for (int32_t i = 0; i < std::min(Count, kSetBytes); ++i) {
    set.Bits[i / 4] |= static_cast<uint32_t>(Bytes[i]) << (8 * (i % 4));
  }
  return set;
}

// Walks the parameter chain.  Reading reports a change of the table (the
// caller starts over) by returning false from a step.
class TParamChain {
 public:
  TParamChain(TKSDBIndexFile& Index, TKSDBCursor* Cursor) : FIndex(Index), FCursor(Cursor) {}
  ~TParamChain() { Release(); }
  TParamChain(const TParamChain&) = delete;
  TParamChain& operator=(const TParamChain&) = delete;

  [[noreturn]] void Corrupt() const {
    KSDBRaiseError(KSDB_INDEXCORRUPT, {.DatabaseName = FIndex.ProperDatabaseName(), .TableName = FIndex.TableName()});
  }
  int32_t DataSize() const { return FIndex.GetBufferSize(); }

  // Puts back the held page before fetching the next, so a right link has to be read before the
  // call. After false no page is held and the walk cannot go on.
  bool Open(int32_t PageNumber) {
    Release();
    // A chain never holds more pages than the file: one that does runs in
    // a loop.
    if (PageNumber <= 0 || PageNumber > FIndex.IOBlocksUsed() || ++FPagesOpened > FIndex.IOBlocksUsed()) Corrupt();
    TKSDBBuffer* buffer = nullptr;
    if (!FIndex.GetBuffer(FCursor, KSDB_TEXT_INDEX_POS, PageNumber, false, KSDB_DIRECTION_NONE, buffer)) {
      return false;
    }
    FPage = static_cast<TKSDBPage*>(buffer);
    FPos = 0;
    // The page is already in FPage here, so the destructor puts it back when this check raises.
    if (FPage->PageType() != ptData) Corrupt();
    return true;
  }
  // The bytes the chain can still hold from the current position on, at
  // most: the rest of this page and every page of the file not yet passed.
  int64_t BytesLeft() const {
    // With 10 blocks, 1 page opened, 4000 bytes a page and position 4, this gives 9 x 4000 + 3996
    // = 39996, enough for at most 9999 stop words. The product is formed in 64 bits so that a
    // large file cannot overflow it.
    return static_cast<int64_t>(FIndex.IOBlocksUsed() - FPagesOpened) * DataSize() + (DataSize() - FPos);
  }
  // Makes room for Count bytes: on to the next page of the chain when the
  // current one has less left.
  bool Need(int32_t Count) {
    // An exact fit stays on the page; otherwise the unused tail is skipped. With 4000 bytes a page
    // and position 3990, a run of 12 starts at byte 0 of the next page.
    if (FPos + Count <= DataSize()) return true;
    const int32_t next = FPage->RightNumber();
    if (next == 0) Corrupt();
    return Open(next);
  }
  bool ReadInt(int32_t& Value) {
    if (!Need(4)) return false;
    Value = KSDBGetInt32(FPage->Buffer() + FPos);
    FPos += 4;
    return true;
  }
  bool ReadRun(int32_t Length, std::string& Text) {
    // Need moves on by one page only, so a run longer than a page could never fit, and a negative
    // length would pass its test.
    if (Length < 0 || Length > DataSize()) Corrupt();
    if (!Need(Length)) return false;
    Text.assign(reinterpret_cast<const char*>(FPage->Buffer() + FPos), static_cast<size_t>(Length));
    FPos += Length;
    return true;
  }

  // Writing: the page after the current one, taken from the free pages
  // when the chain ends there.
  void StartWrite(int32_t PageNumber) {
    if (PageNumber == 0) {
      Append();
    } else if (!Open(PageNumber)) {
      Corrupt();
    }
    FPage->SetIsDirty(true);
  }
  void Room(int32_t Count) {
    if (FPos + Count <= DataSize()) return;
    const int32_t next = FPage->RightNumber();
    // An existing chain is overwritten page by page with its links kept. Pages beyond the new end
    // stay linked, and the reader stops by its counts before reaching them.
    if (next != 0) {
      if (!Open(next)) Corrupt();
    } else {
      Append();
    }
    FPage->SetIsDirty(true);
  }
  // A new page after the current one (the first of a new chain when there
  // is none yet).
  void Append() {
    // The previous page is kept out of FPage while the new one is fetched, because its right link
    // can be set only once the new number is known.
    TKSDBPage* previous = FPage;
    FPage = nullptr;
    Allocate();
    if (previous == nullptr) {
      FIndex.SetDataRootPageNumber(KSDB_TEXT_INDEX_POS, FPage->Number());
      return;
    }
    previous->SetRightNumber(FPage->Number());
    previous->SetIsDirty(true);
    FIndex.PutBuffer(previous);
  }
  void WriteInt(int32_t Value) {
    Room(4);
    KSDBPutInt32(FPage->Buffer() + FPos, Value);
    FPos += 4;
  }
  void WriteRun(const uint8_t* Bytes, int32_t Length) {
    Room(Length);
    if (Length > 0) std::memcpy(FPage->Buffer() + FPos, Bytes, static_cast<size_t>(Length));
    FPos += Length;
  }
  TKSDBPage& Page() { return *FPage; }

 private:
  void Allocate() {
    const int32_t number = FIndex.GetNextFreePageNumber();
    TKSDBBuffer* buffer = nullptr;
    if (!FIndex.GetBuffer(FCursor, KSDB_TEXT_INDEX_POS, number, false, KSDB_DIRECTION_NONE, buffer)) Corrupt();
    FPage = static_cast<TKSDBPage*>(buffer);
    // Free pages are chained by their right links, so the next free number must be taken before
    // the link is reset to 0 below.
    FIndex.SetNextFreePageNumber(FPage->RightNumber());
    FPage->Initialize(KSDB_TEXT_INDEX_POS);
    FPage->SetPageType(ptData);
    FPage->AllocateBuffer();
    FPage->SetRightNumber(0);
    FPage->SetLeftNumber(0);
    FPage->SetIsDirty(true);
    FPos = 0;
  }
  void Release() {
    if (FPage != nullptr) FIndex.PutBuffer(FPage);
    FPage = nullptr;
  }

  TKSDBIndexFile& FIndex;
  TKSDBCursor* FCursor;
  TKSDBPage* FPage = nullptr;
  int32_t FPos = 0;
  int32_t FPagesOpened = 0;
};

}  // namespace

bool KSDBReadTextIndexParams(TKSDBIndexFile& index, TKSDBCursor* cursor, TKSDBLocaleStringList& stopWords,
                             TKSDBTextCharSet& spaceChars, TKSDBTextCharSet& includeChars) {
  // The results are emptied first, so a repeated read does not add to the stop words of one that
  // broke off.
  stopWords.Clear();
  spaceChars = TKSDBTextCharSet{};
  includeChars = TKSDBTextCharSet{};
  const int32_t first = index.GetDataRootPageNumber(KSDB_TEXT_INDEX_POS);
  if (first == 0) {
    KSDBGetEngineManager()->GetDefaultTextIndexParams(&stopWords, spaceChars, includeChars);
    return true;
  }
  TParamChain chain(index, cursor);
  int32_t count = 0, length = 0;
  std::string text;
  if (!chain.Open(first) || !chain.ReadInt(count)) return false;
  // Every stop word takes at least its 4-byte length.
  if (count < 0 || static_cast<int64_t>(count) * 4 > chain.BytesLeft()) chain.Corrupt();
  for (int32_t i = 0; i < count; ++i) {
    if (!chain.ReadInt(length) || !chain.ReadRun(length, text)) return false;
    stopWords.Add(text);
  }
  if (!chain.ReadInt(length) || !chain.ReadRun(length, text)) return false;
  // ReadRun has made the text exactly this long, so the count stays within its bytes.
  spaceChars = BytesToSet(reinterpret_cast<const uint8_t*>(text.data()), length);
  if (!chain.ReadInt(length) || !chain.ReadRun(length, text)) return false;
  includeChars = BytesToSet(reinterpret_cast<const uint8_t*>(text.data()), length);
  return true;
}

void KSDBWriteTextIndexParams(TKSDBIndexFile& index, TKSDBCursor* cursor, const TKSDBLocaleStringList& stopWords,
                              const TKSDBTextCharSet& spaceChars, const TKSDBTextCharSet& includeChars) {
  TParamChain chain(index, cursor);
  chain.StartWrite(index.GetDataRootPageNumber(KSDB_TEXT_INDEX_POS));
  const int32_t area = chain.DataSize();
  chain.WriteInt(stopWords.Count());
  for (int32_t i = 0; i < stopWords.Count(); ++i) {
    std::string word = stopWords.Get(i);
    // A word is cut to one page's data area because its run may not span pages and ReadRun rejects
    // a longer one.
    if (static_cast<int32_t>(word.size()) > area) word.resize(static_cast<size_t>(area));
    chain.WriteInt(static_cast<int32_t>(word.size()));
    chain.WriteRun(reinterpret_cast<const uint8_t*>(word.data()), static_cast<int32_t>(word.size()));
  }
  uint8_t bytes[kSetBytes];
  for (const TKSDBTextCharSet* set : {&spaceChars, &includeChars}) {
    SetToBytes(*set, bytes);
    chain.WriteInt(kSetBytes);
    chain.WriteRun(bytes, kSetBytes);
  }
}

void KSDBPutTextIndexParamPages(TKSDBIndexFile& index, TKSDBCursor* cursor,
                                const std::vector<std::vector<uint8_t>>& pages) {
  // The walker starts without a page, so the first Append makes its page the slot's data root. An
  // empty list changes nothing.
  TParamChain chain(index, cursor);
  const auto size = static_cast<size_t>(KSDB_PAGE_HEADER_SIZE + chain.DataSize());
  for (const std::vector<uint8_t>& image : pages) {
    // The size is checked before the header is decoded, which also keeps the copy below inside
    // both the image and the page.
    if (image.size() != size) chain.Corrupt();
    TKSDBPageHeader header;
    header.Decode(image.data());
    if (header.PageType != ptData) chain.Corrupt();
    chain.Append();
    TKSDBPage& page = chain.Page();
    // Only these two header values are carried over. Page numbers and links in the image belong to
    // the old file, and Append has already set new ones in list order.
    page.SetNumberOfKeys(header.NumberOfKeys);
    page.SetCompressedSize(header.CompressedSize);
    std::memcpy(page.Buffer(), image.data() + KSDB_PAGE_HEADER_SIZE, size - KSDB_PAGE_HEADER_SIZE);
    page.SetIsDirty(true);
  }
}

}  // namespace ksdb
