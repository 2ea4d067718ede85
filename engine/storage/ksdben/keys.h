// Index keys: building the key of a record, comparing keys, and padding
// partial search keys.
//
// A key is KeySize bytes: for each key field a not-blank byte (1 = has a
// value) and the field's value in its key form, then, for a non-unique
// index, the record ID.  The key forms make unsigned byte order equal value
// order for every type; only strings under a table locale and descending
// fields need more than a byte comparison.
//
// The routines work on the active index of a cursor.  The cursor keeps the
// index's key properties (TKSDBKeyProperties, loaded when it selects an index)
// and hands out the buffer of its current record through TKSDBKeyCursor;
// TKSDBIndexKeys is the cursor's set of key operations over that interface.
//
// Invariants: no routine reads or writes a key beyond KeySize bytes, nor a
// record beyond the field definitions it was loaded with; the loader refuses
// definitions whose key does not add up to their KeySize.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <string>

#include "engine/storage/ksdbcn/formats.h"

namespace ksdb {

// The key properties of a cursor's active index and the table's locale.
struct TKSDBKeyProperties {
  int32_t FIndexPos = 0;  // definition slot, 31 for the full-text index
  uint16_t FKeySize = 0;
  uint8_t FKeyFieldCount = 0;
  std::array<uint16_t, KSDB_MAX_KEY_FIELDS> FKeyFields{};
  std::array<const TKSDBFieldDefinition*, KSDB_MAX_KEY_FIELDS> FKeyFieldDefinitions{};
  std::array<bool, KSDB_MAX_KEY_FIELDS> FKeyDescendingFields{};
  bool FKeyDescending = false;
  bool FKeyUnique = false;
  bool FKeyCaseInsensitive = false;
  uint8_t FKeyCompressionType = icNone;
  bool FNoKeyStatistics = false;
  int32_t FLocaleID = 0;
  // The 256 characters in the order of the table's locale; nullptr stands
  // for byte order (the map of locale 0).
  const uint8_t* FCharMap = nullptr;
};

// Finds the definition of a field by its number (the pseudo-fields included).
using TKSDBFieldLookup = std::function<const TKSDBFieldDefinition*(uint16_t FieldNum)>;

// Loads the key properties of definition slot IndexPos.  Raises 8961
// (KSDB_HEADERCORRUPT, with TableName) when a key field is unknown or a BLOB
// field, or when the fields do not add up to the definition's KeySize or
// exceed the largest key.  With the length of the table's records (the
// cursor always knows it) every key field must also lie inside the record
// with at least the size of its type; -1 leaves that to the caller.
void KSDBLoadKeyProperties(TKSDBKeyProperties& Properties, int32_t IndexPos, const TKSDBIndexDefinition& Definition,
                           const TKSDBFieldLookup& Lookup, int32_t LocaleID, const uint8_t* CharMap,
                           const std::string& TableName, int32_t RecordLength = -1);

// What the key routines need of a cursor.
class TKSDBKeyCursor {
 public:
  virtual ~TKSDBKeyCursor() = default;
  virtual const TKSDBKeyProperties& KeyProperties() const = 0;
  // The record image of the current record (RecordLength bytes).
  virtual const uint8_t* CurrentRecordBuffer() const = 0;
};

// The key operations of a cursor on its active index.
class TKSDBIndexKeys {
 public:
  explicit TKSDBIndexKeys(const TKSDBKeyCursor& Cursor) : FCursor(Cursor) {}

  // Builds the key of a record image into KeyBuffer (KeySize bytes).
  void GetKeyValues(const uint8_t* RecordBuffer, uint8_t* KeyBuffer) const;
  // -1, 0 or 1 over the first Length bytes (at most KeySize).
  int CompareKeyBuffers(const uint8_t* Key1, const uint8_t* Key2, int32_t Length) const;
  // Whether the key of the current record equals KeyBuffer over CompareLength.
  bool CompareCurrentRecordToKey(const uint8_t* KeyBuffer, int32_t CompareLength) const;
  // Pad a search key from Length on to the lowest / highest key that starts
  // with its first Length bytes.
  void FillLowKeyFrom(uint8_t* KeyBuffer, int32_t Length) const;
  void FillHighKeyFrom(uint8_t* KeyBuffer, int32_t Length) const;
  // The compare length of FieldCount whole leading key fields and, with
  // PartialLength > 0, that many characters of the next (string) field.
  int32_t CompareLength(int32_t FieldCount, int32_t PartialLength = 0) const;
  // A bookmark on an index is the current key; in physical order the record
  // number.
  int32_t BookmarkSize() const;

 private:
  void Fill(uint8_t* KeyBuffer, int32_t Length, bool High) const;
  const TKSDBKeyProperties& Props() const { return FCursor.KeyProperties(); }

  const TKSDBKeyCursor& FCursor;
};

// The key form of one stored value of a field (KSDBKeyWidth bytes), for the
// key builder and for tests of the orders.  Upper-cases strings when
// CaseInsensitive, under LocaleID.
void KSDBKeyForm(const TKSDBFieldDefinition& Field, const uint8_t* Value, bool CaseInsensitive, int32_t LocaleID,
                 uint8_t* Out);

}  // namespace ksdb
