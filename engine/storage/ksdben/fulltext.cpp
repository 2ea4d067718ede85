/*
 * Splits field values and search text into words, keeps a B-tree key per field, word and record
 * ID, and answers searches from those keys or from a value directly. TKSDBTextIndexTree opens the
 * tree on first use; TKSDBFullText holds the word rules and works on the tree it is handed. Values
 * pass through the text filter, the word splitter and the stop-word test, while search text skips
 * the filter. Add, Update and Delete take memo text from dirty BLOB buffers; Rebuild, Remove and
 * Verify read it through the source's ReadMemo. A key is found again only under the word rules and
 * record ID it was made with.
 */
#include "engine/storage/ksdben/fulltext.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <memory>

#include "engine/storage/ksdbcn/types.h"
#include "engine/storage/ksdben/blobbuffer.h"
#include "engine/storage/ksdben/btree.h"
#include "engine/storage/ksdben/datafile.h"
#include "engine/storage/ksdben/indexfile.h"
#include "engine/storage/ksdben/engine_manager.h"
#include "engine/storage/ksdblb/bitmap.h"
#include "engine/storage/ksdblb/text_compare.h"

namespace ksdb {

namespace {

// The list's object slot carries a plain number here, not a pointer: the occurrences of the word,
// as filled in counting mode.
uint32_t CountOf(const TKSDBLocaleStringList& list, int index) {
  return static_cast<uint32_t>(reinterpret_cast<uintptr_t>(list.GetObject(index)));
}

// A string field's text in a record image: up to its first zero.
std::string_view StringValue(const TKSDBFieldDefinition& field, const uint8_t* record) {
  // The byte at Offset is the blank flag that IsBlank tests, so the text starts one byte later.
  const char* text = reinterpret_cast<const char*>(record + field.Offset + 1);
  const size_t width = field.DataSize > 0 ? static_cast<size_t>(field.DataSize) : 0;
  const void* zero = std::memchr(text, 0, width);
  // A value that fills its field has no terminating zero, so the width bounds it: in a field of 10
  // bytes, "abc" and a zero give length 3, while ten letters give 10. The view points into the
  // record image and is valid only as long as that buffer.
  return {text, zero ? static_cast<size_t>(static_cast<const char*>(zero) - text) : width};
}

bool IsBlank(const TKSDBFieldDefinition& field, const uint8_t* record) { return record[field.Offset] == 0; }

bool IsMemo(const TKSDBFieldDefinition& field) {
  return field.DataType == KSDB_TYPE_BLOB && field.SubType == KSDB_SUBTYPE_MEMO;
}

// The record ID is part of every word key. It is the ID stored in the image at byte 5, not the
// physical record number that the tree keeps with the key.
int32_t RecordIDOf(const uint8_t* record) { return KSDBGetInt32(record + 5); }

// A negative size counts as empty, which keeps the cast to size_t from turning it into a huge
// length.
std::string_view Contents(const uint8_t* bytes, int32_t size) {
  return {reinterpret_cast<const char*>(bytes), static_cast<size_t>(std::max(size, 0))};
}

// Walks the indexed fields of Source in order.
template <class Visit>
void ForEachTextField(const TKSDBTextRecordSource& source, Visit visit) {
  // A source without a definition or a field lookup has no text fields, so callers do nothing for
  // it and need no check of their own.
  if (source.Definition == nullptr || !source.Lookup) return;
  for (int i = 0; i < KSDB_MAX_KEY_FIELDS; ++i) {
    const uint16_t number = source.Definition->KeyFields[i];
    // The first zero ends the field list; entries after it are not looked at. A number the lookup
    // doesn't know is skipped and the walk goes on.
    if (number == 0) break;
    const TKSDBFieldDefinition* field = source.Lookup(number);
    if (field != nullptr) visit(*field);
  }
}

// The dirty BLOB buffers of Field.
template <class Visit>
void ForEachDirtyBlob(const TKSDBTextRecordSource& source, const TKSDBFieldDefinition& field, Visit visit) {
  for (TKSDBBlobBuffer* blob : source.Blobs) {
    // Clean buffers are passed over: the memo text has not changed, so there are no word keys to
    // exchange for it.
    if (blob == nullptr || !blob->IsDirty() || blob->FieldDefinition() == nullptr) continue;
    const TKSDBFieldDefinition& of = *blob->FieldDefinition();
    // In a result set the buffer's field is numbered by the result's own columns, so the origin
    // number is the one to compare with the table's field.
    const uint16_t number = source.ResultSet ? of.OriginFieldNum : of.FieldNum;
    if (number == field.FieldNum) visit(*blob);
  }
}

}  // namespace

void TKSDBTextIndexParams::SetDefaults(int32_t localeID) {
  // The locale is set while the list is empty, before the engine manager fills it, so the words
  // enter under the locale they are later looked up with.
  StopWords.Clear();
  StopWords.SetLocaleID(localeID);
  KSDBGetEngineManager()->GetDefaultTextIndexParams(&StopWords, SpaceChars, IncludeChars);
}

TKSDBTextIndexTree::TKSDBTextIndexTree(TKSDBIndexFile* indexFile, TKSDBDataFile* dataFile, TKSDBCursor* cursor,
                                       const uint8_t* charMap)
    : FIndexFile(indexFile), FDataFile(dataFile), FCursor(cursor), FCharMap(charMap) {}

TKSDBTextIndexTree::~TKSDBTextIndexTree() = default;

const TKSDBIndexDefinition& TKSDBTextIndexTree::Definition() const {
  return FIndexFile->GetIndexDefinition(KSDB_TEXT_INDEX_POS);
}

bool TKSDBTextIndexTree::HasFields() const { return Definition().KeyFields[0] != 0; }

// Does nothing once the tree exists, so each accessor can call it first. The tree keeps pointers
// to FProps and to the FKeys object, which is why both are set up before it and must outlive it.
void TKSDBTextIndexTree::Load() {
  if (FTree) return;
  KSDBLoadKeyProperties(
      FProps, KSDB_TEXT_INDEX_POS, Definition(),
      [this](uint16_t n) -> const TKSDBFieldDefinition* { return FDataFile->GetFieldDefinitionByNumber(n); },
      FDataFile->LocaleID(), FCharMap, FIndexFile->TableName());
  FKeys = std::make_unique<TKSDBIndexKeys>(*this);
  FTree = std::make_unique<TKSDBBTree>(FIndexFile, FCursor, &FProps, FKeys.get());
  FTree->SetIndexPos(KSDB_TEXT_INDEX_POS);
  // Asked at each call, so the tree sees the data file's present record count and not the one at
  // load time.
  FTree->TotalRecordCount = [this] { return FDataFile->RecordCount(); };
  FTree->ClearRange();
}

// The reference is good until Reset, which destroys the tree; the next call to Tree or Keys then
// loads it anew from the current index definition.
TKSDBBTree& TKSDBTextIndexTree::Tree() {
  Load();
  return *FTree;
}

const TKSDBIndexKeys& TKSDBTextIndexTree::Keys() {
  Load();
  return *FKeys;
}

void TKSDBTextIndexTree::Reset() {
  // The tree goes first because it holds a raw pointer to the keys.
  FTree.reset();
  FKeys.reset();
}

bool KSDBIsTextIndexField(const TKSDBIndexDefinition& definition, uint16_t fieldNum) {
  // Zero marks the end of the key field list and is no field number.
  if (fieldNum == 0) return false;
  for (int i = 0; i < KSDB_MAX_KEY_FIELDS && definition.KeyFields[i] != 0; ++i) {
    if (definition.KeyFields[i] == fieldNum) return true;
  }
  return false;
}

TKSDBFullText::TKSDBFullText(const TKSDBLocaleStringList& stopWords, const TKSDBTextCharSet& spaceChars,
                             const TKSDBTextCharSet& includeChars, int32_t localeID, std::string tableName)
    : FStopWords(stopWords),
      FSpaceChars(spaceChars),
      FIncludeChars(includeChars),
      FLocaleID(localeID),
      FTableName(std::move(tableName)) {}

// Fills the list with the distinct words of the text in sorted order. Sorting is what lets the
// callers use Find, and ignoring duplicates leaves one entry per word however often it occurs.
// Both are set before any word goes in.
void TKSDBFullText::BuildTextWordList(const std::string& fieldName, bool searchMode, bool countingMode,
                                      TKSDBLocaleStringList& list, std::string_view text) const {
  list.SetLocaleID(FLocaleID);
  list.Duplicates = ks::dupIgnore;
  list.SetSorted(true);
  KSDBGetEngineManager()->BuildWordList(FTableName, fieldName, text.data(), static_cast<int32_t>(text.size()), list,
                                        FSpaceChars, FIncludeChars, countingMode, searchMode);
}

// An empty stop list makes every word an indexed one. Only whether Find succeeds matters; the
// index it returns is dropped.
bool TKSDBFullText::IsStopWord(const std::string& word) const {
  int index = 0;
  return FStopWords.Count() > 0 && FStopWords.Find(word, index);
}

// Runs the engine's text filter over a value and returns the result as a string of its own, empty
// when the filter yields nothing.
std::string TKSDBFullText::FilterText(const std::string& fieldName, std::string_view text) const {
  char* out = nullptr;
  int32_t outBytes = 0;
  KSDBGetEngineManager()->TextIndexFilter(FTableName, fieldName, text.data(), static_cast<int32_t>(text.size()), out,
                                          outBytes);
  // The manager may hand the input pointer back as its answer. This must be tested before the
  // buffer is taken over, or the caller's memory would be passed to free.
  if (out == text.data()) return std::string(text);
  std::unique_ptr<char, decltype(&std::free)> owned(out, &std::free);
  return out != nullptr && outBytes > 0 ? std::string(out, static_cast<size_t>(outBytes)) : std::string();
}

// Inserting, deleting, verifying and searching a value all get their words here. They must keep
// sharing this path: a word split differently on one side would give keys the other side can't
// find.
void TKSDBFullText::ValueWords(const std::string& fieldName, std::string_view value, bool countingMode,
                               TKSDBLocaleStringList& list) const {
  BuildTextWordList(fieldName, false, countingMode, list, FilterText(fieldName, value));
}

// Returns the words a search must match. PartialLength tells their kind: 0 is a whole word, a
// positive number is the length of a prefix to compare, and a negative one matches any word.
std::vector<std::string> TKSDBFullText::SearchWords(const std::string& fieldName, std::string_view search) const {
  TKSDBLocaleStringList list;
  BuildTextWordList(fieldName, true, false, list, search);
  std::vector<std::string> words;
  for (int i = 0; i < list.Count(); ++i) {
    std::string word = list.Get(i);
    // Only whole words are dropped as stop words. A prefix stays even if its letters spell a stop
    // word, since longer words that begin with it can have keys.
    if (KSDBSplitSearchWord(word).PartialLength == 0 && IsStopWord(word)) continue;
    words.push_back(std::move(word));
  }
  return words;
}

// Stop words have no keys in the index, so a prefix never matches one on a
// value either: the index answer and the value's search agree.
bool TKSDBFullText::TextSearch(const std::string& fieldName, std::string_view search, std::string_view value) const {
  const std::vector<std::string> words = SearchWords(fieldName, search);
  // With no words left there is no condition to fail, so the value passes.
  if (words.empty()) return true;
  TKSDBLocaleStringList valueWords;
  ValueWords(fieldName, value, false, valueWords);
  for (const std::string& word : words) {
    const TKSDBTextSearchWord split = KSDBSplitSearchWord(word);
    if (split.PartialLength == 0) {
      int index = 0;
      // Every search word has to match, so the first miss decides. Stop words need no test here
      // because SearchWords has already removed the whole ones.
      if (!valueWords.Find(word, index)) return false;
      continue;
    }
    bool found = false;
    for (int i = 0; i < valueWords.Count() && !found; ++i) {
      const std::string entry = valueWords.Get(i);
      // A prefix can't use Find, so the value's words are walked until one fits. A negative
      // PartialLength accepts the first word that is not a stop word.
      found = !IsStopWord(entry) &&
              (split.PartialLength < 0 ||
               KSDBLocaleCompareStr(FLocaleID, entry, split.Word, true, split.PartialLength) == 0);
    }
    if (!found) return false;
  }
  return true;
}

// Adds up how often the search words occur in the value. Each search word counts on its own: if an
// entry occurring 3 times matches both a whole word and a prefix of the search, it adds 6. Unlike
// TextSearch, a word without a match just adds nothing.
uint32_t TKSDBFullText::TextOccurs(const std::string& fieldName, std::string_view search,
                                   std::string_view value) const {
  const std::vector<std::string> words = SearchWords(fieldName, search);
  if (words.empty()) return 0;
  TKSDBLocaleStringList valueWords;
  ValueWords(fieldName, value, true, valueWords);
  uint64_t total = 0;
  for (const std::string& word : words) {
    const TKSDBTextSearchWord split = KSDBSplitSearchWord(word);
    if (split.PartialLength == 0) {
      int index = 0;
      if (valueWords.Find(word, index)) total += CountOf(valueWords, index);
      continue;
    }
    for (int i = 0; i < valueWords.Count(); ++i) {
      const std::string entry = valueWords.Get(i);
      if (IsStopWord(entry)) continue;
      if (split.PartialLength < 0 ||
          KSDBLocaleCompareStr(FLocaleID, entry, split.Word, true, split.PartialLength) == 0) {
        total += CountOf(valueWords, i);
      }
    }
  }
  // The sum is kept in 64 bits and capped at the largest uint32_t, so a huge total does not wrap
  // round to a small one.
  return static_cast<uint32_t>(std::min<uint64_t>(total, std::numeric_limits<uint32_t>::max()));
}

void TKSDBFullText::Key(uint8_t* key, uint16_t fieldNum, const std::string& word, int32_t recordID) const {
  KSDBBuildTextKey(key, fieldNum, word, recordID, FLocaleID);
}

// Adds one key per distinct word, whatever its number of occurrences. Stop words get none, and the
// searches rely on that.
void TKSDBFullText::InsertWordKeys(TKSDBBTree& tree, uint16_t fieldNum, const std::string& fieldName,
                                   int32_t recordNumber, int32_t recordID, std::string_view text) const {
  TKSDBLocaleStringList words;
  ValueWords(fieldName, text, false, words);
  uint8_t key[KSDB_MAX_KEY_SIZE];
  for (int i = 0; i < words.Count(); ++i) {
    const std::string word = words.Get(i);
    if (IsStopWord(word)) continue;
    Key(key, fieldNum, word, recordID);
    tree.InsertIndexKey(key, recordNumber);
  }
}

void TKSDBFullText::DeleteWordKeys(TKSDBBTree& tree, uint16_t fieldNum, const std::string& fieldName,
                                   int32_t recordID, std::string_view text) const {
  TKSDBLocaleStringList words;
  ValueWords(fieldName, text, false, words);
  uint8_t key[KSDB_MAX_KEY_SIZE];
  for (int i = 0; i < words.Count(); ++i) {
    Key(key, fieldNum, words.Get(i), recordID);
    // Stop words are not skipped here. Their keys are looked up like the others, and the existence
    // test passes over a word that has no key.
    if (tree.IndexKeyExists(key)) tree.DeleteIndexKey(key);
  }
}

// Checks that each indexable word has its key under this very record number, not merely the same
// key. Stops at the first one missing.
bool TKSDBFullText::WordKeysExist(TKSDBBTree& tree, uint16_t fieldNum, const std::string& fieldName,
                                  int32_t recordNumber, int32_t recordID, std::string_view text,
                                  int64_t* keyCount) const {
  TKSDBLocaleStringList words;
  ValueWords(fieldName, text, false, words);
  uint8_t key[KSDB_MAX_KEY_SIZE];
  for (int i = 0; i < words.Count(); ++i) {
    const std::string word = words.Get(i);
    if (IsStopWord(word)) continue;
    Key(key, fieldNum, word, recordID);
    if (!tree.IndexKeyExistsForRecord(key, recordNumber)) return false;
    // Adds to the caller's total and never resets it, so one counter can run over many records.
    // After a failure it includes the keys found before the missing one.
    if (keyCount != nullptr) ++*keyCount;
  }
  return true;
}

// Exchanges the keys of the old text for those of the new and returns whether it touched the tree.
// With an unchanged record ID only the difference is written: from "red blue" to "red green", the
// key of "red" stays, "blue" is deleted and "green" inserted. With a changed ID no key can stay,
// so the lists are left whole.
bool TKSDBFullText::ReplaceWordKeys(TKSDBBTree& tree, uint16_t fieldNum, const std::string& fieldName,
                                    int32_t recordNumber, int32_t oldRecordID, int32_t newRecordID,
                                    std::string_view oldText, std::string_view newText) const {
  TKSDBLocaleStringList newWords, oldWords;
  ValueWords(fieldName, newText, false, newWords);
  ValueWords(fieldName, oldText, false, oldWords);
  // Cancelling common words is valid only under the same ID, because the ID is part of the key.
  if (oldRecordID == newRecordID) {
    // Lists compare without regard to case: a word whose case alone changed
    // keeps its (upper-cased) key.
    for (int i = newWords.Count() - 1; i >= 0; --i) {
      // The loop runs downwards because deleting entry i shifts the later ones, which have been
      // handled by then.
      int index = 0;
      const std::string word = newWords.Get(i);
      // Find goes by the list's comparison, which can treat different spellings as equal; the
      // lengths must match too before the old key is kept.
      if (oldWords.Find(word, index) && oldWords.Get(index).size() == word.size()) {
        oldWords.Delete(index);
        newWords.Delete(i);
      }
    }
  }
  bool changed = false;
  uint8_t key[KSDB_MAX_KEY_SIZE];
  // The old keys carry the old record ID: keys formed with the new one
  // would miss them and leave them behind when the ID changed.
  for (int i = 0; i < oldWords.Count(); ++i) {
    const std::string word = oldWords.Get(i);
    if (IsStopWord(word)) continue;
    Key(key, fieldNum, word, oldRecordID);
    if (tree.IndexKeyExists(key)) {
      tree.DeleteIndexKey(key);
      changed = true;
    }
  }
  // Inserting comes after deleting. If an old and a new word form the same key, the reverse order
  // would remove the key just added.
  for (int i = 0; i < newWords.Count(); ++i) {
    const std::string word = newWords.Get(i);
    if (IsStopWord(word)) continue;
    Key(key, fieldNum, word, newRecordID);
    tree.InsertIndexKey(key, recordNumber);
    changed = true;
  }
  return changed;
}

// Adds the keys of a new record. Memo text comes from the dirty buffers, since the record image
// does not hold it; a blank string field gives no keys.
void TKSDBFullText::AddTextKeys(TKSDBBTree& tree, const TKSDBTextRecordSource& source, const uint8_t* record,
                                int32_t recordNumber) const {
  const int32_t id = RecordIDOf(record);
  ForEachTextField(source, [&](const TKSDBFieldDefinition& field) {
    if (IsMemo(field)) {
      ForEachDirtyBlob(source, field, [&](TKSDBBlobBuffer& blob) {
        InsertWordKeys(tree, field.FieldNum, field.FieldName, recordNumber, id, Contents(blob.Buffer(), blob.Size()));
      });
    } else if (!IsBlank(field, record)) {
      InsertWordKeys(tree, field.FieldNum, field.FieldName, recordNumber, id, StringValue(field, record));
    }
  });
}

// Updates the keys field by field and returns whether any changed. The record IDs are read from
// both images because the old keys must be found under the old ID.
bool TKSDBFullText::UpdateTextKeys(TKSDBBTree& tree, const TKSDBTextRecordSource& source, const uint8_t* newRecord,
                                   const uint8_t* oldRecord, int32_t recordNumber) const {
  const int32_t oldID = RecordIDOf(oldRecord);
  const int32_t newID = RecordIDOf(newRecord);
  bool changed = false;
  ForEachTextField(source, [&](const TKSDBFieldDefinition& field) {
    if (IsMemo(field)) {
      ForEachDirtyBlob(source, field, [&](TKSDBBlobBuffer& blob) {
        // The compound assignment evaluates its right side even when changed is already true, so
        // later fields are still updated. A short-circuiting || in its place would skip them.
        changed |= ReplaceWordKeys(tree, field.FieldNum, field.FieldName, recordNumber, oldID, newID,
                                   Contents(blob.OldBuffer(), blob.OldSize()), Contents(blob.Buffer(), blob.Size()));
      });
      return;
    }
    const bool oldBlank = IsBlank(field, oldRecord);
    const bool newBlank = IsBlank(field, newRecord);
    if (oldBlank && newBlank) return;
    // A blank side counts as empty text, whatever bytes the field still holds. Going from blank to
    // "red" therefore only inserts, and going back only deletes.
    changed |= ReplaceWordKeys(tree, field.FieldNum, field.FieldName, recordNumber, oldID, newID,
                               oldBlank ? std::string_view() : StringValue(field, oldRecord),
                               newBlank ? std::string_view() : StringValue(field, newRecord));
  });
  return changed;
}

void TKSDBFullText::DeleteTextKeys(TKSDBBTree& tree, const TKSDBTextRecordSource& source,
                                   const uint8_t* record) const {
  const int32_t id = RecordIDOf(record);
  ForEachTextField(source, [&](const TKSDBFieldDefinition& field) {
    if (IsMemo(field)) {
      ForEachDirtyBlob(source, field, [&](TKSDBBlobBuffer& blob) {
        // The old contents are used because the keys in the tree were made from the text before
        // the edit; the buffer's current text may have other words.
        DeleteWordKeys(tree, field.FieldNum, field.FieldName, id, Contents(blob.OldBuffer(), blob.OldSize()));
      });
    } else if (!IsBlank(field, record)) {
      DeleteWordKeys(tree, field.FieldNum, field.FieldName, id, StringValue(field, record));
    }
  });
}

// Visits the stored text of each indexed field: strings from the record image, memos through
// ReadMemo. Blank fields and memos that can't be read are passed over. The text is valid only
// during the visit, as a memo's string is local to it.
void TKSDBFullText::ForEachStoredText(
    const TKSDBTextRecordSource& source, const uint8_t* record,
    const std::function<bool(const TKSDBFieldDefinition& Field, std::string_view Text)>& visit) const {
  bool more = true;
  ForEachTextField(source, [&](const TKSDBFieldDefinition& field) {
    // The field walk can't be broken off, so once a visit has returned false the remaining fields
    // are skipped here, before any memo is read.
    if (!more) return;
    if (IsMemo(field)) {
      std::string text;
      if (source.ReadMemo && source.ReadMemo(field, record, text)) more = visit(field, text);
    } else if (!IsBlank(field, record)) {
      more = visit(field, StringValue(field, record));
    }
  });
}

// Differs from AddTextKeys in where memo text comes from: it reads the stored value and so needs
// no dirty buffer, only a source with ReadMemo. It deletes nothing, so keys already in the tree
// stay.
void TKSDBFullText::RebuildTextKeys(TKSDBBTree& tree, const TKSDBTextRecordSource& source, const uint8_t* record,
                                    int32_t recordNumber) const {
  const int32_t id = RecordIDOf(record);
  ForEachStoredText(source, record, [&](const TKSDBFieldDefinition& field, std::string_view text) {
    InsertWordKeys(tree, field.FieldNum, field.FieldName, recordNumber, id, text);
    return true;
  });
}

// The counterpart of RebuildTextKeys: the stored text is split again to learn which keys to
// delete, so it must run while that text can still be read.
void TKSDBFullText::RemoveTextKeys(TKSDBBTree& tree, const TKSDBTextRecordSource& source,
                                   const uint8_t* record) const {
  const int32_t id = RecordIDOf(record);
  ForEachStoredText(source, record, [&](const TKSDBFieldDefinition& field, std::string_view text) {
    DeleteWordKeys(tree, field.FieldNum, field.FieldName, id, text);
    return true;
  });
}

bool TKSDBFullText::VerifyTextKeys(TKSDBBTree& tree, const TKSDBTextRecordSource& source, const uint8_t* record,
                                   int32_t recordNumber, int64_t* keyCount) const {
  const int32_t id = RecordIDOf(record);
  bool valid = true;
  ForEachStoredText(source, record, [&](const TKSDBFieldDefinition& field, std::string_view text) {
    // Plain assignment is enough: a false result ends the visits, so no later field can overwrite
    // it.
    valid = WordKeysExist(tree, field.FieldNum, field.FieldName, recordNumber, id, text, keyCount);
    return valid;
  });
  return valid;
}

// Each search word becomes a key range, and the records in all the ranges remain. If one word
// gives records 2, 5 and 9 and the next 5, 9 and 11, the set ends as 5 and 9.
void TKSDBFullText::BuildTextSearchSet(TKSDBBTree& tree, const TKSDBIndexKeys& keys, TKSDBSparseBitmap& set,
                                       uint16_t fieldNum, const std::string& fieldName,
                                       std::string_view search) const {
  const std::vector<std::string> words = SearchWords(fieldName, search);
  set.ClearBits();
  uint8_t low[KSDB_MAX_KEY_SIZE];
  uint8_t high[KSDB_MAX_KEY_SIZE];
  bool first = true;
  for (const std::string& word : words) {
    KSDBTextWordRange(keys, fieldNum, KSDBSplitSearchWord(word), FLocaleID, low, high);
    if (first) {
      // The first word fills the set itself. Combining it by AND with the cleared set would always
      // leave nothing.
      tree.AddKeysInRangeToSet(low, high, set);
      first = false;
    } else {
      TKSDBSparseBitmap part;
      // The partial set takes the size of the result set before it is filled, so that both cover
      // the same record numbers in the AND.
      part.SetBitCount(set.BitCount());
      tree.AddKeysInRangeToSet(low, high, part);
      set.AndBits(part);
    }
  }
}

// Estimates the result size without building a set. Every word must match, so the result can't
// exceed the rarest word's count: 120 and 7 keys give 7. It is an upper bound, as a record with
// two words under the same prefix has two keys in the range. Without words or a counting function
// the estimate is 0.
int32_t TKSDBFullText::GetTextSearchOptimizationCount(
    const TKSDBIndexKeys& keys, uint16_t fieldNum, const std::string& fieldName, std::string_view search,
    const std::function<int32_t(const uint8_t*, const uint8_t*)>& countKeysInRange) const {
  const std::vector<std::string> words = SearchWords(fieldName, search);
  if (words.empty() || !countKeysInRange) return 0;
  uint8_t low[KSDB_MAX_KEY_SIZE];
  uint8_t high[KSDB_MAX_KEY_SIZE];
  int32_t best = std::numeric_limits<int32_t>::max();
  for (const std::string& word : words) {
    KSDBTextWordRange(keys, fieldNum, KSDBSplitSearchWord(word), FLocaleID, low, high);
    best = std::min(best, countKeysInRange(low, high));
  }
  return best;
}

}  // namespace ksdb
