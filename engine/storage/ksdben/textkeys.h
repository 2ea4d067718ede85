// The keys of the full-text index (slot 31): their layout, the key of one
// word, and the key range that a search word covers.
//
// A full-text key is 68 bytes:
//   byte 0        1 (the key is never null)
//   bytes 1..2    the field number, most significant byte first
//   bytes 3..63   the word, upper-cased under the table's locale, zero-padded
//                 (at most 60 characters, so a zero always ends it)
//   bytes 64..67  the record ID in the 4-byte integer key form
//
// Every routine that builds, pads or steps through such keys takes its
// positions from here, so that the index and the word lists agree on what a
// prefix search covers: a search for "AB*" keeps the bytes of field number
// and "AB" and pads the rest of the word, so it finds ABC and ABD, not AC.
#pragma once

#include <cstdint>
#include <string_view>

#include "engine/storage/ksdbcn/formats.h"

namespace ksdb {

class TKSDBIndexKeys;

inline constexpr int32_t KSDB_TEXT_KEY_FIELD_START = 1;
inline constexpr int32_t KSDB_TEXT_KEY_WORD_START = 3;
inline constexpr int32_t KSDB_TEXT_KEY_WORD_LENGTH = 61;
inline constexpr int32_t KSDB_TEXT_KEY_ID_START = 64;
// A search compares field number and word: the key without the record ID.
inline constexpr int32_t KSDB_TEXT_KEY_WIDTH = 63;
static_assert(KSDB_TEXT_KEY_ID_START + 4 == KSDB_TEXT_KEY_SIZE);
static_assert(KSDB_TEXT_KEY_WORD_START + KSDB_TEXT_KEY_WORD_LENGTH == KSDB_TEXT_KEY_ID_START);

// The part of a full-text key a byte position belongs to, for the routines
// that step a key up or down: bytes 0..2 are unsigned bytes, 3..63 word
// characters, 64..67 the record ID; no part is descending.
enum class TKSDBTextKeyPart : uint8_t { tkHeader, tkWord, tkRecordID };
TKSDBTextKeyPart KSDBTextKeyPartAt(int32_t Position);

// The fill position (as FillLowKeyFrom and FillHighKeyFrom take it) that
// keeps the first PartialLength characters of the word; 0 keeps the whole
// word.  A prefix of 0 characters (a search for "*") is PartialLength -1:
// only the field number is kept.
int32_t KSDBTextKeyFillPosition(int32_t PartialLength);

// Builds the key of Word (cut to 60 characters) in field FieldNum of the
// record with RecordID into Key (68 bytes).
void KSDBBuildTextKey(uint8_t* Key, uint16_t FieldNum, std::string_view Word, int32_t RecordID, int32_t LocaleID);

// A search word as it stands in a search word list: a trailing '*' asks for
// every word that starts with the rest.  Gives the word without its star
// and the partial length (the rest's length, -1 for a lone "*"), 0 for a
// whole word.
struct TKSDBTextSearchWord {
  std::string_view Word;
  int32_t PartialLength = 0;
};
TKSDBTextSearchWord KSDBSplitSearchWord(std::string_view Word);

// The inclusive range [Low, High] (68 bytes each) of the keys of every
// record whose field FieldNum holds the search word: equal to it, or, with
// a partial length, starting with it.  Keys pads under the full-text
// index's properties (its table locale and character map).
void KSDBTextWordRange(const TKSDBIndexKeys& Keys, uint16_t FieldNum, const TKSDBTextSearchWord& Search,
                       int32_t LocaleID, uint8_t* Low, uint8_t* High);

}  // namespace ksdb
