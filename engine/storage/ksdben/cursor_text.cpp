// Full-text words of records and the full-text parameters of the table.
//
// Seam: the word upkeep of the full-text index is built on the three
// TextIndex calls, which append, modify and delete make for every record;
// until then they change nothing.
#include "engine/storage/ksdben/cursor.h"
#include "engine/storage/ksdben/hooks.h"

namespace ksdb {

void TKSDBCursor::TextIndexAddRecord(const uint8_t* /*RecordBuffer*/, int32_t /*RecordNumber*/) {}

bool TKSDBCursor::TextIndexModifyRecord(const uint8_t* /*OldRecordBuffer*/, const uint8_t* /*NewRecordBuffer*/,
                                        int32_t /*RecordNumber*/) {
  return false;
}

void TKSDBCursor::TextIndexDeleteRecord(const uint8_t* /*RecordBuffer*/, int32_t /*RecordNumber*/) {}

void TKSDBCursor::GetTextIndexParams() {
  if (FTextParamsRead) return;
  if (IsRemote()) RaiseRemote();
  FTextStopWords->SetLocaleID(FLocaleID);
  FTextStopWords->Clear();
  for (const std::string& word : KSDBDefaultStopWords()) FTextStopWords->Add(word);
  FTextSpaceChars = KSDBDefaultTextSpaceChars();
  FTextIncludeChars = KSDBDefaultTextIncludeChars();
  FTextParamsRead = true;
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

void TKSDBCursor::WriteTextIndexParams() {
  // The parameter chain of the index file is written by the full-text
  // layer; until it exists the parameters live as long as the cursor.
  FTextParamsDirty = false;
}

}  // namespace ksdb
