// Full-text words of records, full-text search, and the full-text
// parameters of the table (kept in the index file's parameter chain of
// slot 31, textparams.h).  The word upkeep and the searches are
// TKSDBFullText's (fulltext.h), over the full-text index's own tree.
#include <algorithm>
#include <cstring>

#include "engine/storage/ksdbcn/errors.h"
#include "engine/storage/ksdbcn/types.h"
#include "engine/storage/ksdben/btree.h"
#include "engine/storage/ksdben/cursor.h"
#include "engine/storage/ksdben/engine_manager.h"
#include "engine/storage/ksdben/hooks.h"
#include "engine/storage/ksdben/indexfile.h"
#include "engine/storage/ksdben/table_manager.h"
#include "engine/storage/ksdben/textparams.h"

namespace ksdb {

// Keeps the full-text index in step with the table's records, answers full-text searches, and
// loads and stores the parameters both depend on. Word operations build a short-lived
// TKSDBFullText from the cached stop words and character sets, and pair it with the cached key
// tree and, where record text is needed, a source that fetches it. FTextParamsRead governs
// loading: the first use with an open table reads the parameters from the index file, and later
// uses take the cached ones. SetTextIndexParams fills the same cache and marks it dirty for
// WriteTextIndexParams.
TKSDBFullText TKSDBCursor::FullText() {
  GetTextIndexParams();
  return TKSDBFullText(*FTextStopWords, FTextSpaceChars, FTextIncludeChars, FLocaleID, ProperTableName());
}

// The tree is bound to one index file, so it is kept together with that file's address and rebuilt
// when the table manager brings a different one. Without a table manager this raises, so a caller
// that must tolerate a closed table has to test FTableManager first.
TKSDBTextIndexTree& TKSDBCursor::TextTree() {
  if (FTableManager == nullptr) RaiseError(KSDB_INDEXCORRUPT);
  TKSDBIndexFile* file = &FTableManager->IndexFile();
  if (!FTextTree || FTextTreeFile != file) {
    FTextTree = std::make_unique<TKSDBTextIndexTree>(file, &FTableManager->DataFile(), this, FCharMap);
    FTextTreeFile = file;
  }
  return *FTextTree;
}

// The source holds pointers and callbacks, not text: Definition points into the cached tree,
// Lookup captures the data file and ReadMemo captures this cursor. It must not outlive any of
// them, which is why each operation builds a fresh one.
TKSDBTextRecordSource TKSDBCursor::TextSource() {
  TKSDBTextRecordSource source;
  source.Definition = &TextTree().Definition();
  TKSDBDataFile* data = &FTableManager->DataFile();
  source.Lookup = [data](uint16_t n) -> const TKSDBFieldDefinition* { return data->GetFieldDefinitionByNumber(n); };
  source.Blobs = Blobs().Buffers();
  source.ResultSet = FResultSet;
  source.ReadMemo = [this](const TKSDBFieldDefinition& field, const uint8_t* record, std::string& text) {
    // A zero byte at the field's offset marks a null value, for which no BLOB is opened. An empty
    // BLOB differs: it returns true with empty text.
    if (record[field.Offset] == 0) return false;
    // The BLOB calls need a writable record, and the caller's is const, so they work on a private
    // copy.
    std::vector<uint8_t> copy(record, record + FRecordSize);
    int32_t size = 0;
    OpenBlob(field.FieldNum, copy.data(), KSDB_BLOB_READWRITE, true, true, size);
    try {
      text.assign(static_cast<size_t>(size), '\0');
      int32_t actual = 0;
      if (size > 0) GetBlob(field.FieldNum, copy.data(), 0, text.data(), size, actual, true);
    } catch (...) {
      // The BLOB is freed with the same copy it was opened on, on the failing path as well, or it
      // would stay open.
      FreeBlob(field.FieldNum, copy.data(), true, true);
      throw;
    }
    FreeBlob(field.FieldNum, copy.data(), true, true);
    return true;
  };
  return source;
}

void TKSDBCursor::TextIndexAddRecord(const uint8_t* RecordBuffer, int32_t RecordNumber) {
  // Testing for fields first spares a table without full-text fields the parameter load that
  // FullText() brings.
  if (!TextTree().HasFields()) return;
  FullText().AddTextKeys(TextTree().Tree(), TextSource(), RecordBuffer, RecordNumber);
}

bool TKSDBCursor::TextIndexModifyRecord(const uint8_t* OldRecordBuffer, const uint8_t* NewRecordBuffer,
                                        int32_t RecordNumber) {
  if (!TextTree().HasFields()) return false;
  // The new record is passed ahead of the old one, the reverse of this method's own parameter
  // order.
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
  // Without full-text fields there are no keys that could be wrong, so the check passes.
  if (!TextTree().HasFields()) return true;
  return FullText().VerifyTextKeys(TextTree().Tree(), TextSource(), RecordBuffer, RecordNumber);
}

bool TKSDBCursor::IsTextIndexField(uint16_t FieldNum) {
  // The null test must come first because TextTree() raises without a table manager; a closed
  // table answers false instead.
  return FTableManager != nullptr && KSDBIsTextIndexField(TextTree().Definition(), FieldNum);
}

void TKSDBCursor::BuildTextWordList(const std::string& FieldName, bool SearchMode, bool CountingMode,
                                    TKSDBLocaleStringList& List, const char* Text, int32_t Length) {
  // A negative length counts as zero. Cast straight to size_t, -1 would become a huge length and
  // the view would run past the buffer. The two searches below guard their sizes the same way.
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
  // The bitmap is sized by the blocks the data file uses, with 1 as the floor for an empty table.
  const int32_t bits = std::max(FTableManager->DataFile().IOBlocksUsed(), 1);
  return FullText().GetTextSearchOptimizationCount(
      tree.Keys(), FieldNum, FieldName, SearchText, [&tree, bits](const uint8_t* low, const uint8_t* high) {
        TKSDBSparseBitmap set;
        set.SetBitCount(bits);
        tree.Tree().AddKeysInRangeToSet(low, high, set);
        // Keys that set the same bit count once, so the result is a number of bits, not of keys.
        return set.TotalBitsSet();
      });
}

// Without a table manager the engine's defaults are filled in but FTextParamsRead stays false, so
// the table's own parameters are still read once one is attached.
void TKSDBCursor::GetTextIndexParams() {
  if (FTextParamsRead) return;
  if (IsRemote()) {
    RemoteGetTextIndexParams();
    return;
  }
  FTextStopWords->SetLocaleID(FLocaleID);
  if (FTableManager == nullptr) {
    FTextStopWords->Clear();
    KSDBGetEngineManager()->GetDefaultTextIndexParams(FTextStopWords.get(), FTextSpaceChars, FTextIncludeChars);
    return;
  }
  TOperationCheck check(*this);
  TKSDBIndexFile& index = FTableManager->IndexFile();
  // A false result asks for another read, so the loop repeats until one succeeds. The cache is
  // marked as read only after that; an exception leaves the mark off and the next use starts over.
  while (!KSDBReadTextIndexParams(index, this, *FTextStopWords, FTextSpaceChars, FTextIncludeChars)) {
  }
  FTextParamsRead = true;
}

void TKSDBCursor::WriteTextIndexParams() {
  FTextParamsDirty = false;
  if (FTableManager == nullptr || FReadOnly) return;
  // The parameters are written and flushed under one write lock, which is given back on the
  // failing path too.
  WriteLockTable();
  try {
    KSDBWriteTextIndexParams(FTableManager->IndexFile(), this, *FTextStopWords, FTextSpaceChars, FTextIncludeChars);
    FlushBuffers(true, false, false, true, false);
  } catch (...) {
    WriteUnlockTable();
    throw;
  }
  WriteUnlockTable();
}

// The reference is to the cursor's own list, so a later SetTextIndexParams changes what the caller
// sees. Copy the words to keep them.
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

// A null StopWords gives an empty list, not the engine's defaults. Marking the parameters as read
// keeps the next getter from replacing them with those still stored in the index file.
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
