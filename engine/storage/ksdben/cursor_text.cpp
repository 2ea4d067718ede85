// Full-text words of records, full-text search, and the full-text
// parameters of the table (kept in the index file's parameter chain of
// slot 31).  The word upkeep and the searches are
// TKSDBFullText's (fulltext.h), over the full-text index's own tree.
#include <algorithm>
#include <cstring>

#include "engine/storage/ksdbcn/errors.h"
#include "engine/storage/ksdbcn/types.h"
#include "engine/storage/ksdben/btree.h"
#include "engine/storage/ksdben/cursor.h"
#include "engine/storage/ksdben/hooks.h"
#include "engine/storage/ksdben/indexfile.h"
#include "engine/storage/ksdben/indexpage.h"
#include "engine/storage/ksdben/table_manager.h"

namespace ksdb {

TKSDBFullText TKSDBCursor::FullText() {
  GetTextIndexParams();
  return TKSDBFullText(*FTextStopWords, FTextSpaceChars, FTextIncludeChars, FLocaleID, ProperTableName());
}

TKSDBTextIndexTree& TKSDBCursor::TextTree() {
  if (FTableManager == nullptr) RaiseError(KSDB_INDEXCORRUPT);
  TKSDBIndexFile* file = &FTableManager->IndexFile();
  if (!FTextTree || FTextTreeFile != file) {
    FTextTree = std::make_unique<TKSDBTextIndexTree>(file, &FTableManager->DataFile(), this, FCharMap);
    FTextTreeFile = file;
  }
  return *FTextTree;
}

TKSDBTextRecordSource TKSDBCursor::TextSource() {
  TKSDBTextRecordSource source;
  source.Definition = &TextTree().Definition();
  TKSDBDataFile* data = &FTableManager->DataFile();
  source.Lookup = [data](uint16_t n) -> const TKSDBFieldDefinition* { return data->GetFieldDefinitionByNumber(n); };
  source.Blobs = Blobs().Buffers();
  source.ResultSet = FResultSet;
  source.ReadMemo = [this](const TKSDBFieldDefinition& field, const uint8_t* record, std::string& text) {
    if (record[field.Offset] == 0) return false;
    std::vector<uint8_t> copy(record, record + FRecordSize);
    int32_t size = 0;
    OpenBlob(field.FieldNum, copy.data(), KSDB_BLOB_READWRITE, true, true, size);
    try {
      text.assign(static_cast<size_t>(size), '\0');
      int32_t actual = 0;
      if (size > 0) GetBlob(field.FieldNum, copy.data(), 0, text.data(), size, actual, true);
    } catch (...) {
      FreeBlob(field.FieldNum, copy.data(), true, true);
      throw;
    }
    FreeBlob(field.FieldNum, copy.data(), true, true);
    return true;
  };
  return source;
}

void TKSDBCursor::TextIndexAddRecord(const uint8_t* RecordBuffer, int32_t RecordNumber) {
  if (!TextTree().HasFields()) return;
  FullText().AddTextKeys(TextTree().Tree(), TextSource(), RecordBuffer, RecordNumber);
}

bool TKSDBCursor::TextIndexModifyRecord(const uint8_t* OldRecordBuffer, const uint8_t* NewRecordBuffer,
                                        int32_t RecordNumber) {
  if (!TextTree().HasFields()) return false;
  return FullText().UpdateTextKeys(TextTree().Tree(), TextSource(), NewRecordBuffer, OldRecordBuffer, RecordNumber);
}

void TKSDBCursor::TextIndexDeleteRecord(const uint8_t* RecordBuffer, int32_t /*RecordNumber*/) {
  if (!TextTree().HasFields()) return;
  FullText().DeleteTextKeys(TextTree().Tree(), TextSource(), RecordBuffer);
}

void TKSDBCursor::RebuildTextKeys(const uint8_t* RecordBuffer, int32_t RecordNumber) {
  if (!TextTree().HasFields()) return;
  FullText().RebuildTextKeys(TextTree().Tree(), TextSource(), RecordBuffer, RecordNumber);
}

bool TKSDBCursor::VerifyTextKeys(const uint8_t* RecordBuffer, int32_t RecordNumber) {
  if (!TextTree().HasFields()) return true;
  return FullText().VerifyTextKeys(TextTree().Tree(), TextSource(), RecordBuffer, RecordNumber);
}

bool TKSDBCursor::IsTextIndexField(uint16_t FieldNum) {
  return FTableManager != nullptr && KSDBIsTextIndexField(TextTree().Definition(), FieldNum);
}

void TKSDBCursor::BuildTextWordList(const std::string& FieldName, bool SearchMode, bool CountingMode,
                                    TKSDBLocaleStringList& List, const char* Text, int32_t Length) {
  FullText().BuildTextWordList(FieldName, SearchMode, CountingMode, List,
                               std::string_view(Text, static_cast<size_t>(std::max(Length, 0))));
}

bool TKSDBCursor::TextSearch(uint16_t /*FieldNum*/, const std::string& FieldName, const char* SearchWordBuffer,
                             int32_t SearchWordBufferSize, const char* ValueWordBuffer, int32_t ValueWordBufferSize) {
  return FullText().TextSearch(FieldName,
                               std::string_view(SearchWordBuffer, static_cast<size_t>(std::max(SearchWordBufferSize, 0))),
                               std::string_view(ValueWordBuffer, static_cast<size_t>(std::max(ValueWordBufferSize, 0))));
}

uint32_t TKSDBCursor::TextOccurs(uint16_t /*FieldNum*/, const std::string& FieldName, const char* SearchWordBuffer,
                                 int32_t SearchWordBufferSize, const char* ValueWordBuffer,
                                 int32_t ValueWordBufferSize) {
  return FullText().TextOccurs(FieldName,
                               std::string_view(SearchWordBuffer, static_cast<size_t>(std::max(SearchWordBufferSize, 0))),
                               std::string_view(ValueWordBuffer, static_cast<size_t>(std::max(ValueWordBufferSize, 0))));
}

void TKSDBCursor::BuildTextSearchSet(TKSDBSparseBitmap& Set, uint16_t FieldNum, const std::string& SearchText,
                                     const std::string& FieldName) {
  if (IsRemote()) RaiseRemote();
  TKSDBTextIndexTree& tree = TextTree();
  FullText().BuildTextSearchSet(tree.Tree(), tree.Keys(), Set, FieldNum, FieldName, SearchText);
}

// The full-text index keeps no key statistics, so the count walks the keys
// of each word's range.
int32_t TKSDBCursor::GetTextSearchOptimizationCount(uint16_t FieldNum, const std::string& FieldName,
                                                    const std::string& SearchText) {
  if (IsRemote()) RaiseRemote();
  TKSDBTextIndexTree& tree = TextTree();
  const int32_t bits = std::max(FTableManager->DataFile().IOBlocksUsed(), 1);
  return FullText().GetTextSearchOptimizationCount(
      tree.Keys(), FieldNum, FieldName, SearchText, [&tree, bits](const uint8_t* low, const uint8_t* high) {
        TKSDBSparseBitmap set;
        set.SetBitCount(bits);
        tree.Tree().AddKeysInRangeToSet(low, high, set);
        return set.TotalBitsSet();
      });
}

namespace {

constexpr int32_t kSetBytes = 32;

void SetToBytes(const TKSDBTextCharSet& Set, uint8_t* Bytes) {
  for (int32_t i = 0; i < kSetBytes; ++i) Bytes[i] = static_cast<uint8_t>(Set.Bits[i / 4] >> (8 * (i % 4)));
}

TKSDBTextCharSet BytesToSet(const uint8_t* Bytes, int32_t Count) {
  TKSDBTextCharSet set;
  for (int32_t i = 0; i < std::min(Count, kSetBytes); ++i) {
    set.Bits[i / 4] |= static_cast<uint32_t>(Bytes[i]) << (8 * (i % 4));
  }
  return set;
}

// Walks the parameter chain of the index file: data pages of slot 31
// linked through their right links.  No length or run of bytes is split
// across pages.  Reading reports a change of the table (the caller starts
// over) by returning false from a step.
class TParamChain {
 public:
  TParamChain(TKSDBCursor& Cursor, TKSDBIndexFile& Index) : FCursor(Cursor), FIndex(Index) {}
  ~TParamChain() { Release(); }

  [[noreturn]] void Corrupt() const { FCursor.RaiseError(KSDB_INDEXCORRUPT); }
  int32_t DataSize() const { return FIndex.GetBufferSize(); }

  bool Open(int32_t PageNumber) {
    Release();
    TKSDBBuffer* buffer = nullptr;
    if (PageNumber <= 0 || PageNumber > FIndex.IOBlocksUsed()) Corrupt();
    if (!FIndex.GetBuffer(&FCursor, KSDB_TEXT_INDEX_POS, PageNumber, false, KSDB_DIRECTION_NONE, buffer)) {
      return false;
    }
    FPage = static_cast<TKSDBPage*>(buffer);
    FPos = 0;
    if (FPage->PageType() != ptData) Corrupt();
    return true;
  }
  // Makes room for Count bytes: on to the next page of the chain when the
  // current one has less left.
  bool Need(int32_t Count) {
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
    if (Length < 0 || Length > DataSize()) Corrupt();
    if (!Need(Length)) return false;
    Text.assign(reinterpret_cast<const char*>(FPage->Buffer() + FPos), static_cast<size_t>(Length));
    FPos += Length;
    return true;
  }

  // Writing: the page after the current one, taken from the free chain
  // when the chain ends there.
  void StartWrite(int32_t PageNumber) {
    if (PageNumber == 0) {
      Allocate();
      FIndex.SetDataRootPageNumber(KSDB_TEXT_INDEX_POS, FPage->Number());
    } else if (!Open(PageNumber)) {
      Corrupt();
    }
    FPage->SetIsDirty(true);
  }
  void Room(int32_t Count) {
    if (FPos + Count <= DataSize()) return;
    const int32_t next = FPage->RightNumber();
    if (next != 0) {
      if (!Open(next)) Corrupt();
    } else {
      TKSDBPage* previous = FPage;
      FPage = nullptr;
      Allocate();
      previous->SetRightNumber(FPage->Number());
      previous->SetIsDirty(true);
      FIndex.PutBuffer(previous);
    }
    FPage->SetIsDirty(true);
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

 private:
  void Allocate() {
    const int32_t number = FIndex.GetNextFreePageNumber();
    TKSDBBuffer* buffer = nullptr;
    if (!FIndex.GetBuffer(&FCursor, KSDB_TEXT_INDEX_POS, number, false, KSDB_DIRECTION_NONE, buffer)) Corrupt();
    FPage = static_cast<TKSDBPage*>(buffer);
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

  TKSDBCursor& FCursor;
  TKSDBIndexFile& FIndex;
  TKSDBPage* FPage = nullptr;
  int32_t FPos = 0;
};

}  // namespace

void TKSDBCursor::GetTextIndexParams() {
  if (FTextParamsRead) return;
  if (IsRemote()) RaiseRemote();
  auto defaults = [this] {
    FTextStopWords->Clear();
    for (const std::string& word : KSDBDefaultStopWords()) FTextStopWords->Add(word);
    FTextSpaceChars = KSDBDefaultTextSpaceChars();
    FTextIncludeChars = KSDBDefaultTextIncludeChars();
  };
  FTextStopWords->SetLocaleID(FLocaleID);
  if (FTableManager == nullptr) {
    defaults();
    return;
  }
  TOperationCheck check(*this);
  TKSDBIndexFile& index = FTableManager->IndexFile();
  for (;;) {
    FTextStopWords->Clear();
    FTextSpaceChars = TKSDBTextCharSet{};
    FTextIncludeChars = TKSDBTextCharSet{};
    const int32_t first = index.GetDataRootPageNumber(KSDB_TEXT_INDEX_POS);
    if (first == 0) {
      defaults();
      break;
    }
    TParamChain chain(*this, index);
    int32_t count = 0, length = 0;
    std::string text;
    if (!chain.Open(first) || !chain.ReadInt(count)) continue;
    if (count < 0) chain.Corrupt();
    bool changed = false;
    for (int32_t i = 0; i < count && !changed; ++i) {
      changed = !chain.ReadInt(length) || !chain.ReadRun(length, text);
      if (!changed) FTextStopWords->Add(text);
    }
    if (changed || !chain.ReadInt(length) || !chain.ReadRun(length, text)) continue;
    FTextSpaceChars = BytesToSet(reinterpret_cast<const uint8_t*>(text.data()), length);
    if (!chain.ReadInt(length) || !chain.ReadRun(length, text)) continue;
    FTextIncludeChars = BytesToSet(reinterpret_cast<const uint8_t*>(text.data()), length);
    break;
  }
  FTextParamsRead = true;
}

void TKSDBCursor::WriteTextIndexParams() {
  FTextParamsDirty = false;
  if (FTableManager == nullptr || FReadOnly) return;
  WriteLockTable();
  try {
    TKSDBIndexFile& index = FTableManager->IndexFile();
    {
      TParamChain chain(*this, index);
      chain.StartWrite(index.GetDataRootPageNumber(KSDB_TEXT_INDEX_POS));
      const int32_t area = chain.DataSize();
      chain.WriteInt(FTextStopWords->Count());
      for (int32_t i = 0; i < FTextStopWords->Count(); ++i) {
        std::string word = FTextStopWords->Get(i);
        if (static_cast<int32_t>(word.size()) > area) word.resize(static_cast<size_t>(area));
        chain.WriteInt(static_cast<int32_t>(word.size()));
        chain.WriteRun(reinterpret_cast<const uint8_t*>(word.data()), static_cast<int32_t>(word.size()));
      }
      uint8_t bytes[kSetBytes];
      for (const TKSDBTextCharSet* set : {&FTextSpaceChars, &FTextIncludeChars}) {
        SetToBytes(*set, bytes);
        chain.WriteInt(kSetBytes);
        chain.WriteRun(bytes, kSetBytes);
      }
    }
    FlushBuffers(true, false, false, true, false);
  } catch (...) {
    WriteUnlockTable();
    throw;
  }
  WriteUnlockTable();
}

const TKSDBLocaleStringList& TKSDBCursor::GetTextStopWords() {
  GetTextIndexParams();
  return *FTextStopWords;
}

TKSDBTextCharSet TKSDBCursor::GetTextSpaceChars() {
  GetTextIndexParams();
  return FTextSpaceChars;
}

TKSDBTextCharSet TKSDBCursor::GetTextIncludeChars() {
  GetTextIndexParams();
  return FTextIncludeChars;
}

void TKSDBCursor::SetTextIndexParams(const std::vector<std::string>* StopWords, const TKSDBTextCharSet& SpaceChars,
                                     const TKSDBTextCharSet& IncludeChars) {
  FTextStopWords->Clear();
  if (StopWords != nullptr) {
    for (const std::string& word : *StopWords) FTextStopWords->Add(word);
  }
  FTextSpaceChars = SpaceChars;
  FTextIncludeChars = IncludeChars;
  FTextParamsRead = true;
  FTextParamsDirty = true;
}


}  // namespace ksdb
