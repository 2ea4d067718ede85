/*
 * Builds full-text keys and turns a search word into the two keys that bound its matches. A
 * trailing star becomes a partial length, the partial length becomes a fill position, and one
 * built key is then padded from that position downwards for the low end and upwards for the high
 * end.
 */
#include "engine/storage/ksdben/textkeys.h"

#include <algorithm>
#include <cstring>
#include <string>

#include "engine/storage/ksdben/hooks.h"
#include "engine/storage/ksdben/keys.h"
#include "engine/storage/ksdblb/text_compare.h"

namespace ksdb {

TKSDBTextKeyPart KSDBTextKeyPartAt(int32_t position) {
  if (position < KSDB_TEXT_KEY_WORD_START) return TKSDBTextKeyPart::tkHeader;
  if (position < KSDB_TEXT_KEY_ID_START) return TKSDBTextKeyPart::tkWord;
  return TKSDBTextKeyPart::tkRecordID;
}

int32_t KSDBTextKeyFillPosition(int32_t partialLength) {
  // The key routines fill word bytes from 3 + (position - 1) on.
  if (partialLength < 0) return 1;
  if (partialLength == 0) return KSDB_TEXT_KEY_WIDTH + 1;
  // For the prefix "AB" the result is 3, and 3 + (3 - 1) is byte 5, the first after the two kept
  // letters. A prefix beyond 60 characters is held at 61, which is byte 63, the last of the word.
  return std::min<int32_t>(partialLength, static_cast<int32_t>(KSDB_MAX_TEXT_WORD)) + 1;
}

void KSDBBuildTextKey(uint8_t* key, uint16_t fieldNum, std::string_view word, int32_t recordID, int32_t localeID) {
  std::memset(key, 0, KSDB_TEXT_KEY_SIZE);
  key[0] = 1;
  key[KSDB_TEXT_KEY_FIELD_START] = static_cast<uint8_t>(fieldNum >> 8);
  key[KSDB_TEXT_KEY_FIELD_START + 1] = static_cast<uint8_t>(fieldNum);
  std::string upper(word.substr(0, std::min(word.size(), KSDB_MAX_TEXT_WORD)));
  // A zero byte would end the word early in the comparisons; words never
  // hold one, but a caller's text might.
  upper.erase(std::find(upper.begin(), upper.end(), '\0'), upper.end());
  KSDBStrUpper(localeID, upper);
  // The length is bounded again because the cut came before upper-casing; bytes not copied keep
  // the zeros set above.
  std::memcpy(key + KSDB_TEXT_KEY_WORD_START, upper.data(),
              std::min<size_t>(upper.size(), KSDB_MAX_TEXT_WORD));
  // Flipping the sign bit makes unsigned byte order follow signed order: -1 becomes 7FFFFFFF and
  // sorts before 0, which becomes 80000000.
  const uint32_t id = static_cast<uint32_t>(recordID) ^ 0x80000000u;
  for (int i = 0; i < 4; ++i) key[KSDB_TEXT_KEY_ID_START + i] = static_cast<uint8_t>(id >> (8 * (3 - i)));
}

TKSDBTextSearchWord KSDBSplitSearchWord(std::string_view word) {
  if (word.empty() || word.back() != '*') return {word, 0};
  word.remove_suffix(1);
  // A lone star may not give 0, since that stands for a whole word.
  return {word, word.empty() ? -1 : static_cast<int32_t>(word.size())};
}

void KSDBTextWordRange(const TKSDBIndexKeys& keys, uint16_t fieldNum, const TKSDBTextSearchWord& search,
                       int32_t localeID, uint8_t* low, uint8_t* high) {
  KSDBBuildTextKey(low, fieldNum, search.Word, 0, localeID);
  std::memcpy(high, low, KSDB_TEXT_KEY_SIZE);
  const int32_t fill = KSDBTextKeyFillPosition(search.PartialLength);
  keys.FillLowKeyFrom(low, fill);
  keys.FillHighKeyFrom(high, fill);
}

}  // namespace ksdb
