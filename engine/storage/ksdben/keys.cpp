/*
 * Builds index keys from records, orders them and pads partial search keys. KSDBLoadKeyProperties
 * must run first: it resolves an index definition into key properties and checks that the field
 * widths add up, and the TKSDBIndexKeys methods then walk keys by those widths. Each of them
 * fetches the properties anew through the cursor, so it works on whichever index the cursor
 * reports at that moment. For a search, CompareLength turns a field count into a byte length, Fill
 * pads the key behind that length, and CompareKeyBuffers orders the result against other keys.
 */
#include "engine/storage/ksdben/keys.h"

#include <algorithm>
#include <cstring>

#include "engine/storage/ksdbcn/types.h"
#include "engine/storage/ksdben/engine_error.h"
#include "engine/storage/ksdben/textkeys.h"
#include "engine/storage/ksdblb/text_compare.h"
#include "engine/storage/ksdblb/text_numbers.h"
#include "platform/runtime/currency.h"

namespace ksdb {

namespace {

// Bytes of the record ID that ends the key of a non-unique index; it has no not-blank byte before
// it.
constexpr int32_t kKeySuffixSize = 4;
// Layout of a full-text key: kind byte, field number, word, record ID.
constexpr int32_t kTextWordStart = KSDB_TEXT_KEY_WORD_START;
constexpr int32_t kTextWordLength = KSDB_TEXT_KEY_WORD_LENGTH;
constexpr int32_t kTextIDStart = KSDB_TEXT_KEY_ID_START;

// Writes the low bytes of v with the most significant first, so that memcmp orders the results
// like the numbers: 0x0102 in two bytes becomes 01 02. Higher bits of v are dropped, which lets
// callers pass values wider than the field.
void PutBigEndian(uint8_t* out, uint64_t v, int bytes) {
  for (int i = bytes - 1; i >= 0; --i) {
    out[i] = static_cast<uint8_t>(v);
    v >>= 8;
  }
}

// Assembles the value byte by byte, so p needs no alignment and the host's byte order does not
// matter. The result is not sign-extended; KSDBKeyForm deals with the sign bit itself.
uint64_t GetLittleEndian(const uint8_t* p, int bytes) {
  uint64_t v = 0;
  for (int i = bytes - 1; i >= 0; --i) v = (v << 8) | p[i];
  return v;
}

// Reduces memcmp's result to -1, 0 or 1, which CompareKeyBuffers can negate for descending fields.
// A length of zero or less counts as equal, so callers may pass a remainder that has run out.
int CompareBytes(const uint8_t* a, const uint8_t* b, int32_t n) {
  if (n <= 0) return 0;
  int c = std::memcmp(a, b, static_cast<size_t>(n));
  return c < 0 ? -1 : (c > 0 ? 1 : 0);
}

// Length of a key-form text: up to its first zero, at most Width bytes.
int32_t TextLength(const uint8_t* p, int32_t width) {
  const void* zero = std::memchr(p, 0, static_cast<size_t>(width));
  return zero ? static_cast<int32_t>(static_cast<const uint8_t*>(zero) - p) : width;
}

// Upper-cases a key text in place under the table's locale.
void KSDBKeyUpperText(int32_t localeID, uint8_t* text, int32_t length) {
  std::string t(reinterpret_cast<const char*>(text), static_cast<size_t>(length));
  KSDBStrUpper(localeID, t);
  // The text has to stay within its key field, so a longer result is cut at the old length.
  std::memcpy(text, t.data(), std::min(t.size(), static_cast<size_t>(length)));
}

// Compares two key texts under the table's locale, case-sensitive.
int KSDBKeyCompareText(int32_t localeID, const uint8_t* a, int32_t na, const uint8_t* b, int32_t nb) {
  int c = KSDBLocaleCompareStr(localeID, std::string_view(reinterpret_cast<const char*>(a), static_cast<size_t>(na)),
                               std::string_view(reinterpret_cast<const char*>(b), static_cast<size_t>(nb)), false, 0);
  return c < 0 ? -1 : (c > 0 ? 1 : 0);
}

// The value of a stored BCD field as a fixed-point integer with 4 decimals;
// 0 for no value (precision 0).
int64_t KSDBKeyBCDToScaled(const uint8_t* value) {
  ks::TBcd bcd;
  // The value can start at any offset in a record, so it is copied into an aligned TBcd before
  // use.
  std::memcpy(&bcd, value, sizeof bcd);
  if (bcd.Precision == 0) return 0;
  return KSDBBCDToCurr(bcd).Value;
}

// Whether the key builder may read Field from records of RecordLength bytes:
// its null byte and value inside the record, and at least as many value bytes
// as its type's key form reads.  Field definitions come from the file and are
// only checked by the table's header check, which not every open runs.
bool FieldFitsRecord(const TKSDBFieldDefinition& f, int32_t recordLength) {
  // Stays 0 for types not listed below, strings among them, which sets no minimum size for them.
  int32_t needed = 0;
  switch (f.DataType) {
    case KSDB_TYPE_DATE:
    case KSDB_TYPE_INTEGER:
    case KSDB_TYPE_TIME:
      needed = 4;
      break;
    case KSDB_TYPE_BOOLEAN:
    case KSDB_TYPE_SMALLINT:
    case KSDB_TYPE_WORD:
      needed = 2;
      break;
    case KSDB_TYPE_FLOAT:
    case KSDB_TYPE_TIMESTAMP:
    case KSDB_TYPE_LARGEINT:
      needed = 8;
      break;
    case KSDB_TYPE_BCD:
      needed = KSDB_BCD_SIZE;
      break;
  }
  if (f.DataSize < needed) return false;
  // Pseudo-fields have no null byte in front of the value, so only the end of the value is
  // checked.
  if (KSDBIsPseudoField(f.FieldNum)) return f.Offset + f.DataSize <= recordLength;
  // The value follows its null byte: a 4-byte field at offset 40 takes bytes 40 to 44 and needs a
  // record of at least 45 bytes.
  return f.Offset >= KSDB_RECORD_HEADER_SIZE && f.Offset + 1 + f.DataSize <= recordLength;
}

bool IsStringField(const TKSDBFieldDefinition* f) { return f->DataType == KSDB_TYPE_STRING; }

int32_t FieldKeyWidth(const TKSDBFieldDefinition* f) { return KSDBKeyWidth(*f); }

}  // namespace

void KSDBKeyForm(const TKSDBFieldDefinition& field, const uint8_t* value, bool caseInsensitive, int32_t localeID,
                 uint8_t* out) {
  const int32_t width = KSDBKeyWidth(field);
  switch (field.DataType) {
    case KSDB_TYPE_STRING: {
      int32_t n = TextLength(value, width);
      std::memcpy(out, value, static_cast<size_t>(n));
      // Bytes behind the terminator may differ between equal texts; zeros in their place make
      // equal texts give equal keys.
      std::memset(out + n, 0, static_cast<size_t>(width - n));
      if (caseInsensitive) KSDBKeyUpperText(localeID, out, n);
      return;
    }
    case KSDB_TYPE_DATE:
    case KSDB_TYPE_INTEGER:
    case KSDB_TYPE_TIME:
      // Flipping the sign bit puts negative numbers below the others: -1 (FFFFFFFF) becomes
      // 7FFFFFFF and 0 becomes 80000000. The smaller and larger signed types below use the same
      // step at their own width.
      PutBigEndian(out, GetLittleEndian(value, 4) ^ 0x80000000u, 4);
      return;
    case KSDB_TYPE_BOOLEAN:
    case KSDB_TYPE_WORD:
      // These values are compared as unsigned, so there is no sign bit to flip.
      PutBigEndian(out, GetLittleEndian(value, 2), 2);
      return;
    case KSDB_TYPE_SMALLINT:
      PutBigEndian(out, GetLittleEndian(value, 2) ^ 0x8000u, 2);
      return;
    case KSDB_TYPE_FLOAT:
    case KSDB_TYPE_TIMESTAMP: {
      // For example, 1.0 (3FF0 and zeros) becomes BFF0 and zeros, while -1.0 (BFF0 and zeros) is
      // inverted to 400F followed by FF bytes and so sorts below it. -2.0 inverts to 3FFF and FF
      // bytes, below -1.0.
      uint64_t bits = GetLittleEndian(value, 8);
      double d;
      std::memcpy(&d, &bits, sizeof d);
      // Positive values (and both zeros) above all negative ones; larger
      // magnitudes of negative values first.
      bits = d >= 0 ? (bits | 0x8000000000000000ull) : ~bits;
      PutBigEndian(out, bits, 8);
      return;
    }
    case KSDB_TYPE_BCD:
      // The scaled integer is signed, so its sign bit is flipped as for the integers. A BCD
      // without a value gets the same key bytes as zero; the not-blank byte in front of it is what
      // can tell them apart.
      PutBigEndian(out, static_cast<uint64_t>(KSDBKeyBCDToScaled(value)) ^ 0x8000000000000000ull, 8);
      return;
    case KSDB_TYPE_LARGEINT:
      PutBigEndian(out, GetLittleEndian(value, 8) ^ 0x8000000000000000ull, 8);
      return;
    default:
      std::memcpy(out, value, static_cast<size_t>(width));
      return;
  }
}

// Clears the properties, copies the settings of the definition and then resolves the key fields
// one by one, adding up the key size on the way. The properties are filled before the last checks
// are made, so after an error they must not be used.
void KSDBLoadKeyProperties(TKSDBKeyProperties& p, int32_t indexPos, const TKSDBIndexDefinition& d,
                           const TKSDBFieldLookup& lookup, int32_t localeID, const uint8_t* charMap,
                           const std::string& tableName, int32_t recordLength) {
  // The checks below count on this call not returning: right after the null test f is
  // dereferenced.
  auto corrupt = [&]() { KSDBRaiseError(KSDB_HEADERCORRUPT, {.TableName = tableName}); };
  p = TKSDBKeyProperties{};
  p.FIndexPos = indexPos;
  p.FKeySize = d.KeySize;
  p.FKeyDescending = d.KeyDescending;
  p.FKeyUnique = d.KeyUnique;
  p.FKeyCaseInsensitive = d.KeyCaseInsensitive;
  p.FKeyCompressionType = d.KeyCompressionType;
  p.FNoKeyStatistics = d.NoKeyStatistics;
  p.FLocaleID = localeID;
  p.FCharMap = charMap;

  int32_t sum = 0;
  // The stored count is capped so that a bad one cannot run past the fixed arrays; a field number
  // of 0 ends the list early.
  int count = std::min<int>(d.KeyFieldCount, KSDB_MAX_KEY_FIELDS);
  int walked = 0;
  for (; walked < count && d.KeyFields[walked] != 0; ++walked) {
    uint16_t num = d.KeyFields[walked];
    const TKSDBFieldDefinition* f = nullptr;
    if (num == KSDB_RECORDID_FIELDNUM) {
      f = &KSDBRecordIDField();
    } else if (num == KSDB_RECORDHASH_FIELDNUM) {
      f = &KSDBRecordHashField();
    } else if (lookup) {
      f = lookup(num);
    }
    if (f == nullptr) corrupt();
    // Full-text fields are exempt from these checks and from the sum, because that key holds words
    // and not field values.
    if (indexPos != KSDB_TEXT_INDEX_POS) {
      if (f->DataType == KSDB_TYPE_BLOB) corrupt();
      if (recordLength >= 0 && !FieldFitsRecord(*f, recordLength)) corrupt();
      // One byte more than the width for the not-blank byte. A non-unique key on an integer and a
      // smallint field thus needs 5 + 3 + 4 = 12 bytes.
      sum += FieldKeyWidth(f) + 1;
    }
    p.FKeyFields[walked] = num;
    // Only the pointer is kept, so the definitions that the lookup returns must outlive these
    // properties.
    p.FKeyFieldDefinitions[walked] = f;
    p.FKeyDescendingFields[walked] = d.KeyDescendingFields[walked];
  }
  p.FKeyFieldCount = static_cast<uint8_t>(walked);
  if (indexPos == KSDB_TEXT_INDEX_POS) {
    // The full-text key has a fixed layout; its fields are the indexed texts.
    if (d.KeySize != KSDB_TEXT_KEY_SIZE) corrupt();
    return;
  }
  if (!d.KeyUnique) sum += kKeySuffixSize;
  // GetKeyValues and CompareCurrentRecordToKey rely on this: the first steps through the key by
  // field widths, the second builds it in a buffer of KSDB_MAX_KEY_SIZE bytes.
  if (walked == 0 || sum != d.KeySize || sum > KSDB_MAX_KEY_SIZE) corrupt();
}

void TKSDBIndexKeys::GetKeyValues(const uint8_t* record, uint8_t* key) const {
  const TKSDBKeyProperties& p = Props();
  std::memset(key, 0, p.FKeySize);
  if (p.FIndexPos == KSDB_TEXT_INDEX_POS) return;  // built from words, not records
  int32_t o = 0;
  for (int i = 0; i < p.FKeyFieldCount; ++i) {
    const TKSDBFieldDefinition* f = p.FKeyFieldDefinitions[i];
    const int32_t width = FieldKeyWidth(f);
    if (o + width + 1 > p.FKeySize) return;  // cannot happen for loaded properties
    // A pseudo-field has a value in each record and no null byte, so its flag is fixed at 1 and
    // its value is read at the offset itself.
    if (KSDBIsPseudoField(f->FieldNum)) {
      key[o] = 1;
      KSDBKeyForm(*f, record + f->Offset, false, p.FLocaleID, key + o + 1);
    } else {
      // Any non-zero null byte becomes 1, so that flags compare equal between records; blanks,
      // with 0, sort before values in an ascending field.
      key[o] = record[f->Offset] != 0 ? 1 : 0;
      KSDBKeyForm(*f, record + f->Offset + 1, p.FKeyCaseInsensitive, p.FLocaleID, key + o + 1);
    }
    o += width + 1;
  }
  // The record ID keeps the keys of records with equal field values distinct and orders them by
  // ID.
  if (!p.FKeyUnique && o + kKeySuffixSize <= p.FKeySize) {
    KSDBKeyForm(KSDBRecordIDField(), record + KSDBRecordIDField().Offset, false, p.FLocaleID, key + o);
  }
}

int TKSDBIndexKeys::CompareKeyBuffers(const uint8_t* k1, const uint8_t* k2, int32_t n) const {
  const TKSDBKeyProperties& p = Props();
  if (p.FIndexPos == KSDB_TEXT_INDEX_POS) {
    // Kind byte and field number come first, which keeps the words of one field together. The
    // length n is not used for full-text keys.
    int c = CompareBytes(k1, k2, kTextWordStart);
    if (c != 0) return c;
    if (p.FLocaleID == 0) {
      c = CompareBytes(k1 + kTextWordStart, k2 + kTextWordStart, kTextWordLength);
    } else {
      const uint8_t* w1 = k1 + kTextWordStart;
      const uint8_t* w2 = k2 + kTextWordStart;
      c = KSDBKeyCompareText(p.FLocaleID, w1, TextLength(w1, kTextWordLength), w2, TextLength(w2, kTextWordLength));
    }
    if (c != 0) return c;
    return CompareBytes(k1 + kTextIDStart, k2 + kTextIDStart, std::min<int32_t>(p.FKeySize, KSDB_TEXT_KEY_SIZE) - kTextIDStart);
  }
  // Keeps a caller's length from reaching past the key.
  n = std::min<int32_t>(n, p.FKeySize);
  // Ascending fields in byte form follow one another without gaps: such a
  // key compares as one run of bytes.
  bool plain = true;
  for (int i = 0; i < p.FKeyFieldCount && plain; ++i) {
    plain = !p.FKeyDescendingFields[i] && (p.FLocaleID == 0 || !IsStringField(p.FKeyFieldDefinitions[i]));
  }
  if (plain) return CompareBytes(k1, k2, n);
  int32_t o = 0;
  // Ends when n bytes are compared or a field differs. Behind the last field only the record ID is
  // left, which stays ascending even if every field is descending.
  for (int i = 0;; ++i) {
    if (o >= n) return 0;
    if (i >= p.FKeyFieldCount) return CompareBytes(k1 + o, k2 + o, n - o);
    const TKSDBFieldDefinition* f = p.FKeyFieldDefinitions[i];
    const int32_t width = FieldKeyWidth(f);
    const bool descending = p.FKeyDescendingFields[i];
    int c;
    if (p.FLocaleID == 0 || !IsStringField(f)) {
      int32_t w = std::min(width + 1, n - o);
      c = CompareBytes(k1 + o, k2 + o, w);
      o += w;
    } else {
      c = CompareBytes(k1 + o, k2 + o, 1);
      // Cuts the text at the compare length: with n = 4 and a string as first field, the not-blank
      // byte and three characters count. If n ends right at the not-blank byte, w is 0 and that
      // byte alone decides.
      int32_t w = std::min(width, n - o - 1);
      if (c == 0 && w > 0) {
        const uint8_t* t1 = k1 + o + 1;
        const uint8_t* t2 = k2 + o + 1;
        c = KSDBKeyCompareText(p.FLocaleID, t1, TextLength(t1, w), t2, TextLength(t2, w));
      }
      o += w + 1;
    }
    // The not-blank byte is reversed together with the value, so blanks come last in a descending
    // field.
    if (c != 0) return descending ? -c : c;
  }
}

bool TKSDBIndexKeys::CompareCurrentRecordToKey(const uint8_t* keyBuffer, int32_t compareLength) const {
  uint8_t current[KSDB_MAX_KEY_SIZE];
  GetKeyValues(FCursor.CurrentRecordBuffer(), current);
  return CompareKeyBuffers(keyBuffer, current, compareLength) == 0;
}

void TKSDBIndexKeys::Fill(uint8_t* key, int32_t length, bool high) const {
  const TKSDBKeyProperties& p = Props();
  const uint8_t lowChar = p.FCharMap ? p.FCharMap[0] : 0;
  const uint8_t highChar = p.FCharMap ? p.FCharMap[255] : 255;
  const int32_t size = p.FKeySize;
  length = std::max<int32_t>(length, 0);
  if (p.FIndexPos == KSDB_TEXT_INDEX_POS) {
    if (length + 2 <= kTextIDStart) {
      // The length counts one byte ahead of the word's characters, as CompareLength does for a
      // partial field: length 4 keeps three characters of the word and fills the rest.
      int32_t from = length > 0 ? kTextWordStart + (length - 1) : kTextWordStart;
      std::memset(key + from, high ? highChar : lowChar, static_cast<size_t>(kTextIDStart - from));
    }
    if (size > kTextIDStart) std::memset(key + kTextIDStart, high ? 0xFF : 0x00, static_cast<size_t>(size - kTextIDStart));
    return;
  }
  int32_t o = 0;
  for (int i = 0; i < p.FKeyFieldCount && o < size; ++i) {
    const TKSDBFieldDefinition* f = p.FKeyFieldDefinitions[i];
    const int32_t end = std::min<int32_t>(o + FieldKeyWidth(f) + 1, size);
    // Fields that lie wholly inside the given length are left as they are; the field the length
    // falls into is filled from there on.
    if (end >= length) {
      const bool descending = p.FKeyDescendingFields[i];
      uint8_t byte;
      if (IsStringField(f)) {
        // In a descending field the highest key holds the lowest value, so the fill byte is
        // swapped: an integer field is filled with FF for the high key when ascending, with 00
        // when descending.
        byte = (high != descending) ? highChar : lowChar;
      } else {
        byte = (high != descending) ? 0xFF : 0x00;
      }
      int32_t from = std::max(o, length);
      if (end > from) std::memset(key + from, byte, static_cast<size_t>(end - from));
    }
    o = end;
  }
  int32_t from = std::max(o, length);
  // The record ID has no direction of its own and is filled as ascending.
  if (size > from) std::memset(key + from, high ? 0xFF : 0x00, static_cast<size_t>(size - from));
}

void TKSDBIndexKeys::FillLowKeyFrom(uint8_t* keyBuffer, int32_t length) const { Fill(keyBuffer, length, false); }
void TKSDBIndexKeys::FillHighKeyFrom(uint8_t* keyBuffer, int32_t length) const { Fill(keyBuffer, length, true); }

int32_t TKSDBIndexKeys::CompareLength(int32_t fieldCount, int32_t partialLength) const {
  const TKSDBKeyProperties& p = Props();
  int32_t n = std::clamp<int32_t>(fieldCount, 0, p.FKeyFieldCount);
  int32_t length = 0;
  for (int i = 0; i < n; ++i) length += FieldKeyWidth(p.FKeyFieldDefinitions[i]) + 1;
  // The extra byte is the partial field's not-blank byte: one integer field and three characters
  // of the next give 5 + 4 = 9.
  if (partialLength > 0) length += partialLength + 1;
  return std::min<int32_t>(length, p.FKeySize);
}

int32_t TKSDBIndexKeys::BookmarkSize() const {
  const TKSDBKeyProperties& p = Props();
  return p.FIndexPos == KSDB_PHYSICAL_ORDER_POS ? 4 : p.FKeySize;
}

}  // namespace ksdb
