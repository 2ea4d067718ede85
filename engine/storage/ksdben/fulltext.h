// Full-text search: the word lists of a table's indexed texts, the search of
// one value (TEXTSEARCH, TEXTOCCURS), the upkeep of the word keys in the
// full-text index when records change, and the index answer of a search.
//
// TKSDBFullText works for one cursor: it holds the table's name and locale
// and refers to the table's full-text parameters (stop words, space and
// include characters), which the cursor reads once.  The key routines work
// on the B-tree of the full-text index (slot 31) that the caller hands in;
// key layout and search ranges come from textkeys.h.
//
// One key per distinct word, field and record: a word repeated in a text
// costs one key.  Stop words get no keys; deleting removes the keys of stop
// words too, in case the list changed since they were written.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "engine/storage/ksdbcn/formats.h"
#include "engine/storage/ksdben/hooks.h"
#include "engine/storage/ksdben/keys.h"
#include "engine/storage/ksdben/textkeys.h"
#include "engine/storage/ksdblb/text_stringlist.h"

namespace ksdb {

class TKSDBBTree;
class TKSDBBlobBuffer;
class TKSDBCursor;
class TKSDBDataFile;
class TKSDBIndexFile;
class TKSDBSparseBitmap;

// A table's full-text parameters.
struct TKSDBTextIndexParams {
  // Sorted, case-insensitive under the table's locale, each word once.
  TKSDBLocaleStringList StopWords;
  TKSDBTextCharSet SpaceChars;
  TKSDBTextCharSet IncludeChars;

  // The engine's default stop words and character sets, under LocaleID.
  void SetDefaults(int32_t LocaleID);
};

// What the per-record upkeep needs of the cursor.
struct TKSDBTextRecordSource {
  // The full-text index's definition: its KeyFields are the indexed fields.
  const TKSDBIndexDefinition* Definition = nullptr;
  // The definition of a field by number, with its Offset in record images.
  TKSDBFieldLookup Lookup;
  // The cursor's open BLOB buffers.
  std::vector<TKSDBBlobBuffer*> Blobs;
  // A result-set cursor's buffers carry the origin field's number.
  bool ResultSet = false;
  // Rebuild and verify: the memo's contents as stored (false when blank).
  std::function<bool(const TKSDBFieldDefinition& Field, const uint8_t* Record, std::string& Text)> ReadMemo;
};

class TKSDBFullText {
 public:
  // The parameters are referred to, not copied: they must outlive this
  // object (a cursor keeps them in its own fields).
  TKSDBFullText(const TKSDBLocaleStringList& StopWords, const TKSDBTextCharSet& SpaceChars,
                const TKSDBTextCharSet& IncludeChars, int32_t LocaleID, std::string TableName);
  TKSDBFullText(const TKSDBTextIndexParams& Params, int32_t LocaleID, std::string TableName)
      : TKSDBFullText(Params.StopWords, Params.SpaceChars, Params.IncludeChars, LocaleID, std::move(TableName)) {}

  int32_t LocaleID() const { return FLocaleID; }
  const std::string& TableName() const { return FTableName; }

  // --- Word lists.
  // The words of Text into List (cleared first, carrying the table's
  // locale): cut at space characters, made of include characters (and '*'
  // in search mode), at most 60 characters, each once; in counting mode
  // each entry's object is its count.
  void BuildTextWordList(const std::string& FieldName, bool SearchMode, bool CountingMode,
                         TKSDBLocaleStringList& List, std::string_view Text) const;
  bool IsStopWord(const std::string& Word) const;
  // Text after the application's text filter.
  std::string FilterText(const std::string& FieldName, std::string_view Text) const;

  // --- Searching one value.
  // True when Value holds every search word that is not a stop word; a
  // word ending in '*' matches every word with that prefix.
  bool TextSearch(const std::string& FieldName, std::string_view Search, std::string_view Value) const;
  // The occurrences of the search words in Value.
  uint32_t TextOccurs(const std::string& FieldName, std::string_view Search, std::string_view Value) const;

  // --- Word keys of one field of one record, in the full-text tree.
  void InsertWordKeys(TKSDBBTree& Tree, uint16_t FieldNum, const std::string& FieldName, int32_t RecordNumber,
                      int32_t RecordID, std::string_view Text) const;
  void DeleteWordKeys(TKSDBBTree& Tree, uint16_t FieldNum, const std::string& FieldName, int32_t RecordID,
                      std::string_view Text) const;
  // KeyCount (may be nullptr) grows by each key found.
  bool WordKeysExist(TKSDBBTree& Tree, uint16_t FieldNum, const std::string& FieldName, int32_t RecordNumber,
                     int32_t RecordID, std::string_view Text, int64_t* KeyCount = nullptr) const;
  // Deletes the keys of the old words and inserts those of the new ones;
  // with an unchanged record ID, words in both texts keep their keys.
  // True when any key was deleted or inserted.
  bool ReplaceWordKeys(TKSDBBTree& Tree, uint16_t FieldNum, const std::string& FieldName, int32_t RecordNumber,
                       int32_t OldRecordID, int32_t NewRecordID, std::string_view OldText,
                       std::string_view NewText) const;

  // --- Word keys of a record, over every indexed field.  Memo fields take
  // the dirty BLOB buffers of the field (their saved copy is the old text).
  void AddTextKeys(TKSDBBTree& Tree, const TKSDBTextRecordSource& Source, const uint8_t* Record,
                   int32_t RecordNumber) const;
  // True when the keys of any field changed.
  bool UpdateTextKeys(TKSDBBTree& Tree, const TKSDBTextRecordSource& Source, const uint8_t* NewRecord,
                      const uint8_t* OldRecord, int32_t RecordNumber) const;
  void DeleteTextKeys(TKSDBBTree& Tree, const TKSDBTextRecordSource& Source, const uint8_t* Record) const;
  // Repair and restructuring: memo texts through Source.ReadMemo.
  void RebuildTextKeys(TKSDBBTree& Tree, const TKSDBTextRecordSource& Source, const uint8_t* Record,
                       int32_t RecordNumber) const;
  void RemoveTextKeys(TKSDBBTree& Tree, const TKSDBTextRecordSource& Source, const uint8_t* Record) const;
  // Whether every key of the record's words is in the tree, pointing at
  // RecordNumber; KeyCount (may be nullptr) grows by the keys found.
  bool VerifyTextKeys(TKSDBBTree& Tree, const TKSDBTextRecordSource& Source, const uint8_t* Record,
                      int32_t RecordNumber, int64_t* KeyCount = nullptr) const;

  // --- The index answer of TEXTSEARCH.  Keys are the full-text index's
  // (its key properties).  Set (whose BitCount is kept) becomes the records
  // whose field holds every search word; it is empty when no word is left
  // but stop words.
  void BuildTextSearchSet(TKSDBBTree& Tree, const TKSDBIndexKeys& Keys, TKSDBSparseBitmap& Set, uint16_t FieldNum,
                          const std::string& FieldName, std::string_view Search) const;
  // The smallest count of CountKeysInRange(low, high) over the search
  // words' ranges; 0 when no word is left.
  int32_t GetTextSearchOptimizationCount(const TKSDBIndexKeys& Keys, uint16_t FieldNum, const std::string& FieldName,
                                         std::string_view Search,
                                         const std::function<int32_t(const uint8_t*, const uint8_t*)>& CountKeysInRange) const;

 private:
  // The search words that count: stop words dropped (except prefixes).
  std::vector<std::string> SearchWords(const std::string& FieldName, std::string_view Search) const;
  void ValueWords(const std::string& FieldName, std::string_view Value, bool CountingMode,
                  TKSDBLocaleStringList& List) const;
  void Key(uint8_t* Key, uint16_t FieldNum, const std::string& Word, int32_t RecordID) const;
  // The stored text of each indexed field of Record that is not blank (memo
  // texts through Source.ReadMemo), until Visit returns false.
  void ForEachStoredText(const TKSDBTextRecordSource& Source, const uint8_t* Record,
                         const std::function<bool(const TKSDBFieldDefinition& Field, std::string_view Text)>& Visit)
      const;

  const TKSDBLocaleStringList& FStopWords;
  const TKSDBTextCharSet& FSpaceChars;
  const TKSDBTextCharSet& FIncludeChars;
  int32_t FLocaleID;
  std::string FTableName;
};

// The full-text index (slot 31) of an open table as a cursor works on it:
// its key properties and its B-tree.  Built on first use; a table whose
// full-text index has no fields never builds it.
class TKSDBTextIndexTree : public TKSDBKeyCursor {
 public:
  // Cursor is handed to the cache (may be nullptr); CharMap orders words
  // under the table's locale (nullptr: byte order).
  TKSDBTextIndexTree(TKSDBIndexFile* IndexFile, TKSDBDataFile* DataFile, TKSDBCursor* Cursor,
                     const uint8_t* CharMap);
  ~TKSDBTextIndexTree() override;

  const TKSDBIndexDefinition& Definition() const;
  // Whether the index lists any field.
  bool HasFields() const;
  TKSDBBTree& Tree();
  const TKSDBIndexKeys& Keys();
  // Drops the tree; the next use loads the definition again.
  void Reset();

  const TKSDBKeyProperties& KeyProperties() const override { return FProps; }
  const uint8_t* CurrentRecordBuffer() const override { return nullptr; }

 private:
  void Load();

  TKSDBIndexFile* FIndexFile;
  TKSDBDataFile* FDataFile;
  TKSDBCursor* FCursor;
  const uint8_t* FCharMap;
  TKSDBKeyProperties FProps;
  std::unique_ptr<TKSDBIndexKeys> FKeys;
  std::unique_ptr<TKSDBBTree> FTree;
};

// Whether FieldNum is among the indexed fields (Definition's KeyFields).
bool KSDBIsTextIndexField(const TKSDBIndexDefinition& Definition, uint16_t FieldNum);

}  // namespace ksdb
