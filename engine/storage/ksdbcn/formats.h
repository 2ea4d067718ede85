// The record types of the table file formats: the data file's header, field
// definitions and record header, the BLOB file's header and block header, and
// the index file's header, index definitions and page header.
//
// Each record is held in memory as plain fields and turned into its stored
// bytes, and back, by Encode and Decode.  The stored forms are fixed: all
// integers little-endian, texts a length byte followed by up to the stated
// number of 8-bit characters and zeros after them, reserved areas zero.
// Decode reads exactly the record's size in bytes and never fails: a length
// byte larger than its field is cut to the field's maximum, so a damaged
// record can still be decoded and judged by the checks of the file that holds
// it.  Encode writes exactly the record's size; fields that live only in
// memory are written as zeros.
#pragma once

#include <array>
#include <cstdint>
#include <cstring>
#include <string>

namespace ksdb {

// The format version of this engine's table files ("4.00").
inline constexpr uint8_t KSDB_TABLE_VERSION = 6;

inline constexpr int32_t KSDB_DATA_HEADER_SIZE = 512;
inline constexpr int32_t KSDB_FIELD_DEFINITION_SIZE = 768;
inline constexpr int32_t KSDB_RECORD_HEADER_SIZE = 25;
inline constexpr int32_t KSDB_BLOB_HEADER_SIZE = 512;
inline constexpr int32_t KSDB_BLOCK_HEADER_SIZE = 18;
inline constexpr int32_t KSDB_INDEX_HEADER_SIZE = 512;
inline constexpr int32_t KSDB_INDEX_DEFINITION_SIZE = 768;
inline constexpr int32_t KSDB_PAGE_HEADER_SIZE = 13;

// Limits that follow from the layouts.
inline constexpr int32_t KSDB_MAX_FIELDS = 1024;
inline constexpr int32_t KSDB_MAX_BLOB_FIELDS = 256;
inline constexpr int32_t KSDB_MAX_RECORD_LENGTH = 65534;
inline constexpr int32_t KSDB_INDEX_SLOTS = 32;
inline constexpr int32_t KSDB_MAX_SECONDARY_INDEXES = 30;
inline constexpr int32_t KSDB_TEXT_INDEX_POS = 31;
inline constexpr int32_t KSDB_PHYSICAL_ORDER_POS = 255;
inline constexpr int32_t KSDB_MAX_KEY_FIELDS = 128;
// The largest key: 4,106 bytes of fields plus the record-ID suffix.  Every
// buffer that holds a key holds this many bytes.
inline constexpr int32_t KSDB_MAX_KEY_FIELDS_SIZE = 4106;
inline constexpr int32_t KSDB_MAX_KEY_SIZE = 4110;
inline constexpr int32_t KSDB_TEXT_KEY_SIZE = 68;

// Definition block of the index file: 32 slots after the header.
inline constexpr int32_t KSDB_INDEX_DEFINITIONS_SIZE = KSDB_INDEX_SLOTS * KSDB_INDEX_DEFINITION_SIZE;
inline constexpr int32_t KSDB_INDEX_FILE_HEADER_SIZE = KSDB_INDEX_HEADER_SIZE + KSDB_INDEX_DEFINITIONS_SIZE;

// Field numbers of the two pseudo-fields every table has.  As key fields of
// an index they are stored as 65535 (-1) and 65534 (-2).
inline constexpr uint16_t KSDB_RECORDID_FIELDNUM = 0xFFFF;
inline constexpr uint16_t KSDB_RECORDHASH_FIELDNUM = 0xFFFE;
inline constexpr const char* KSDB_RECORDID_FIELDNAME = "RecordID";
inline constexpr const char* KSDB_RECORDHASH_FIELDNAME = "RecordHash";
// The subtype of the record hash pseudo-field.
inline constexpr uint8_t KSDB_SUBTYPE_RECORDHASH = 100;

// Name of the full-text index in slot 31.
inline constexpr const char* KSDB_TEXT_INDEX_NAME = "Sys Text";

// Record slot status values of the data file.
inline constexpr uint8_t KSDB_RECORD_USED = 0;
inline constexpr uint8_t KSDB_RECORD_FREE = 1;

using TKSDBDigestBytes = std::array<uint8_t, 16>;

// Leaf-page compression of an index.
enum TIndexCompression : uint8_t { icNone = 0, icDuplicateByte = 1, icTrailingByte = 2, icFull = 3 };

// Page types of the index file.
enum TKSDBPageType : uint8_t { ptRoot = 0, ptNode = 1, ptLeaf = 2, ptRootLeaf = 3, ptData = 4 };

// Little-endian stores and loads of the stored forms.
inline uint16_t KSDBGetUInt16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | (p[1] << 8)); }
inline int32_t KSDBGetInt32(const uint8_t* p) {
  return static_cast<int32_t>(static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) |
                              (static_cast<uint32_t>(p[2]) << 16) | (static_cast<uint32_t>(p[3]) << 24));
}
inline void KSDBPutUInt16(uint8_t* p, uint16_t v) {
  p[0] = static_cast<uint8_t>(v);
  p[1] = static_cast<uint8_t>(v >> 8);
}
inline void KSDBPutInt32(uint8_t* p, int32_t value) {
  uint32_t v = static_cast<uint32_t>(value);
  p[0] = static_cast<uint8_t>(v);
  p[1] = static_cast<uint8_t>(v >> 8);
  p[2] = static_cast<uint8_t>(v >> 16);
  p[3] = static_cast<uint8_t>(v >> 24);
}
double KSDBGetDouble(const uint8_t* p);
void KSDBPutDouble(uint8_t* p, double value);

// A length-prefixed text of at most MaxLength characters at P (MaxLength + 1
// bytes).  Get cuts a length byte above MaxLength; Put cuts the text and zeroes
// the rest of the field.
std::string KSDBGetShortString(const uint8_t* p, int maxLength);
void KSDBPutShortString(uint8_t* p, const std::string& text, int maxLength);

// The data file header, the first 512 bytes of a data file.  Never enciphered.
struct TKSDBDataHeader {
  int32_t UpdateStamp = 0;
  uint8_t VersionNum = 0;
  TKSDBDigestBytes FileSignature{};
  int32_t NextFreeRecord = 0;
  int32_t NextEndingRecord = 0;
  int32_t LastRecordID = 0;
  int32_t LastAutoIncID = 0;
  int32_t RecordCount = 0;
  uint16_t RecordLength = 0;
  uint16_t FieldCount = 0;
  uint16_t BlobFieldCount = 0;
  int32_t BlobBlockSize = 0;
  int32_t LastBlobSignature = 0;
  int32_t IndexPageSize = 0;
  double LastUpdated = 0;  // days since 1899-12-30 minus 693594
  std::string Description;  // up to 100 characters
  bool Encrypted = false;
  TKSDBDigestBytes Digest{};
  int32_t LocaleID = 0;
  uint16_t UserMajorVersion = 0;
  uint16_t UserMinorVersion = 0;
  bool IsDirty = false;

  static constexpr int kDescriptionLength = 100;

  void Decode(const uint8_t* bytes);  // KSDB_DATA_HEADER_SIZE bytes
  void Encode(uint8_t* bytes) const;
};

// One field definition of the data file (768 bytes stored).  The fields after
// Compression that are marked in-memory take part in query results only and
// are stored as zeros.
struct TKSDBFieldDefinition {
  uint16_t FieldNum = 0;
  std::string FieldName;    // up to 60 characters
  std::string Description;  // up to 100
  uint8_t DataType = 0;
  uint8_t SubType = 0;
  uint16_t Length = 0;
  uint8_t Decimals = 0;
  uint16_t DataSize = 0;
  uint8_t DataDecimals = 0;
  uint16_t Offset = 0;
  bool Required = false;
  uint8_t CharCase = 0;
  std::string Minimum;  // up to 100
  std::string Maximum;  // up to 100
  std::string Default;  // up to 100
  uint8_t Compression = 0;
  // In memory only.
  bool ExpressionField = false;
  void* ExpressionTokens = nullptr;  // not owned
  bool Hidden = false;               // stored
  std::string FieldOrigin;           // up to 100, in memory only
  uint16_t OriginFieldNum = 0;       // in memory only
  uint16_t FieldPos = 0;             // in memory only
  std::string FieldDatabaseOrigin;   // up to 100, in memory only

  static constexpr int kFieldNameLength = 60;
  static constexpr int kTextLength = 100;

  // The stored fields only; the in-memory ones are left as they are (Decode)
  // or written as zeros (Encode).
  void Decode(const uint8_t* bytes);  // KSDB_FIELD_DEFINITION_SIZE bytes
  void Encode(uint8_t* bytes) const;
};

// The first 25 bytes of a record slot.
struct TKSDBRecordHeader {
  uint8_t Status = 0;
  int32_t Number = 0;  // next free slot (free slot) or the record's own number
  int32_t ID = 0;
  TKSDBDigestBytes Hash{};

  void Decode(const uint8_t* bytes);  // KSDB_RECORD_HEADER_SIZE bytes
  void Encode(uint8_t* bytes) const;
};

// The BLOB file header (512 bytes).
struct TKSDBBlobHeader {
  int32_t UpdateStamp = 0;
  uint8_t VersionNum = 0;
  TKSDBDigestBytes FileSignature{};
  int32_t NextFreeBlock = 0;
  int32_t NextEndingBlock = 0;
  bool IsDirty = false;

  void Decode(const uint8_t* bytes);  // KSDB_BLOB_HEADER_SIZE bytes
  void Encode(uint8_t* bytes) const;
};

// The first 18 bytes of every BLOB block.
struct TKSDBBlockHeader {
  int32_t PrevNumber = 0;
  int32_t NextNumber = 0;
  uint16_t Length = 0;
  int32_t Signature = 0;
  int32_t TotalLength = 0;

  void Decode(const uint8_t* bytes);  // KSDB_BLOCK_HEADER_SIZE bytes
  void Encode(uint8_t* bytes) const;
};

// The index file header (512 bytes).
struct TKSDBIndexHeader {
  int32_t UpdateStamp = 0;
  uint8_t VersionNum = 0;
  TKSDBDigestBytes FileSignature{};
  int32_t NextFreePage = 0;
  int32_t NextEndingPage = 0;
  uint8_t IndexCount = 0;
  std::array<int32_t, KSDB_INDEX_SLOTS> RootPages{};
  std::array<int32_t, KSDB_INDEX_SLOTS> DataRootPages{};
  bool IsDirty = false;

  void Decode(const uint8_t* bytes);  // KSDB_INDEX_HEADER_SIZE bytes
  void Encode(uint8_t* bytes) const;
};

// One index definition slot (768 bytes).
struct TKSDBIndexDefinition {
  std::string IndexName;  // up to 60 characters; empty for the primary index
  uint16_t KeySize = 0;
  uint8_t KeyForeign = 0;
  uint8_t KeyForeignRule = 0;
  std::string KeyForeignTable;  // up to 60
  bool KeyDescending = false;
  bool KeyCaseInsensitive = false;
  bool KeyUnique = false;
  uint8_t KeyCompressionType = icNone;
  uint8_t KeyFieldCount = 0;
  std::array<bool, KSDB_MAX_KEY_FIELDS> KeyDescendingFields{};
  std::array<uint16_t, KSDB_MAX_KEY_FIELDS> KeyFields{};
  bool NoKeyStatistics = false;
  bool IndexChanged = false;
  bool RemoveIndex = false;

  static constexpr int kIndexNameLength = 60;

  void Decode(const uint8_t* bytes);  // KSDB_INDEX_DEFINITION_SIZE bytes
  void Encode(uint8_t* bytes) const;
  // Back to an empty slot, as a new definition is.
  void Clear();

  // The definition of the index a table without a defined primary key has
  // in slot 0: unique, one ascending key field, the record ID.
  static TKSDBIndexDefinition AutoPrimary();
  // The full-text slot's definition, "Sys Text", over no field yet.
  static TKSDBIndexDefinition FullText();
  bool IsAutoPrimary() const { return KeyFields[0] == KSDB_RECORDID_FIELDNUM; }
};

// The header of an index page (13 bytes).
struct TKSDBPageHeader {
  uint8_t PageType = 0;
  uint16_t NumberOfKeys = 0;
  int32_t LeftNumber = 0;
  int32_t RightNumber = 0;
  uint16_t CompressedSize = 0;

  void Decode(const uint8_t* bytes);  // KSDB_PAGE_HEADER_SIZE bytes
  void Encode(uint8_t* bytes) const;
};

// The two pseudo-fields of every table, read from the record header: the
// record ID (an integer at byte 5) and the record hash (16 bytes at byte 9).
// Neither has a null byte.
const TKSDBFieldDefinition& KSDBRecordIDField();
const TKSDBFieldDefinition& KSDBRecordHashField();
inline bool KSDBIsPseudoField(uint16_t fieldNum) { return fieldNum >= KSDB_RECORDHASH_FIELDNUM; }

// The stored size of a field (its DataSize) from its type, subtype and length.
void KSDBSetDataSize(TKSDBFieldDefinition& definition);
inline void KSDBSetDataDecimals(TKSDBFieldDefinition& definition) { definition.DataDecimals = definition.Decimals; }

// The width of a field's value in an index key: its DataSize, except BCD
// fields, whose key form is 8 bytes.
uint16_t KSDBKeyWidth(const TKSDBFieldDefinition& definition);

}  // namespace ksdb
