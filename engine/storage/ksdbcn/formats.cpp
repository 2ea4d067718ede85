/*
 * Converts the table file records between memory structs and their fixed byte layouts, using
 * literal byte offsets instead of copying structs, so compiler padding and host byte order don't
 * affect the files. The number, text and digest helpers at the top do the byte work, and the
 * Decode and Encode pair of a record must name the same offset for the same field. Encoders of
 * records with reserved areas zero the whole buffer first, then fill in fields. The rest builds
 * ready-made index definitions and the two pseudo-fields, and works out field and key widths.
 */
#include "engine/storage/ksdbcn/formats.h"

#include <algorithm>

#include "engine/storage/ksdbcn/types.h"

namespace ksdb {

// Shifts in the highest byte first, so p[0] ends up in the low 8 bits whatever the host's byte
// order. The value 1.0 has the bits 0x3FF0000000000000 and is stored as six zero bytes, then F0,
// then 3F. The bits move into the double by memcpy because reading them through a cast pointer
// would break C++ aliasing rules.
double KSDBGetDouble(const uint8_t* p) {
  uint64_t bits = 0;
  for (int i = 7; i >= 0; --i) bits = (bits << 8) | p[i];
  double value;
  std::memcpy(&value, &bits, sizeof value);
  return value;
}

void KSDBPutDouble(uint8_t* p, double value) {
  uint64_t bits;
  std::memcpy(&bits, &value, sizeof bits);
  for (int i = 0; i < 8; ++i) p[i] = static_cast<uint8_t>(bits >> (8 * i));
}

// Cutting the length keeps the read inside the field's maxLength + 1 bytes: a length byte of 200
// in a 60-character field gives 60 characters. The text ends by count, so zero bytes within it are
// kept.
std::string KSDBGetShortString(const uint8_t* p, int maxLength) {
  int length = std::min<int>(p[0], maxLength);
  return std::string(reinterpret_cast<const char*>(p + 1), static_cast<size_t>(length));
}

// The length is stored in one byte, so maxLength must not exceed 255; the callers here pass 60 or
// 100. A 70-character name in a 60-character field is stored as length 60 and its first 60 bytes.
void KSDBPutShortString(uint8_t* p, const std::string& text, int maxLength) {
  size_t length = std::min(text.size(), static_cast<size_t>(maxLength));
  // Clearing has to come before the length and text are written. It removes the tail of a longer
  // text that the buffer may have held.
  std::memset(p, 0, static_cast<size_t>(maxLength) + 1);
  p[0] = static_cast<uint8_t>(length);
  std::memcpy(p + 1, text.data(), length);
}

namespace {

// Digests are copied byte for byte in array order, with no endian conversion. The array's own
// size, 16, sets the count.
void GetDigest(const uint8_t* p, TKSDBDigestBytes& digest) { std::memcpy(digest.data(), p, digest.size()); }
void PutDigest(uint8_t* p, const TKSDBDigestBytes& digest) { std::memcpy(p, digest.data(), digest.size()); }

}  // namespace

// Data header -------------------------------------------------------------

void TKSDBDataHeader::Decode(const uint8_t* b) {
  // Bytes 4 to 7 are skipped here and left zero by Encode. The data, BLOB and index headers share
  // this layout for their first 33 bytes: stamp, version, signature, then two 32-bit numbers at 25
  // and 29.
  UpdateStamp = KSDBGetInt32(b + 0);
  VersionNum = b[8];
  GetDigest(b + 9, FileSignature);
  NextFreeRecord = KSDBGetInt32(b + 25);
  NextEndingRecord = KSDBGetInt32(b + 29);
  LastRecordID = KSDBGetInt32(b + 33);
  LastAutoIncID = KSDBGetInt32(b + 37);
  RecordCount = KSDBGetInt32(b + 41);
  RecordLength = KSDBGetUInt16(b + 45);
  FieldCount = KSDBGetUInt16(b + 47);
  BlobFieldCount = KSDBGetUInt16(b + 49);
  BlobBlockSize = KSDBGetInt32(b + 51);
  LastBlobSignature = KSDBGetInt32(b + 55);
  IndexPageSize = KSDBGetInt32(b + 59);
  LastUpdated = KSDBGetDouble(b + 63);
  // The text takes 101 bytes, a length byte and 100 characters, so it covers 71 to 171 and the
  // next field starts at 172. Changing kDescriptionLength would therefore shift the stored layout.
  Description = KSDBGetShortString(b + 71, kDescriptionLength);
  // Any nonzero byte reads as true, while Encode writes exactly 1, so a stored 7 would come back
  // as 1 after a round trip.
  Encrypted = b[172] != 0;
  GetDigest(b + 173, Digest);
  LocaleID = KSDBGetInt32(b + 189);
  UserMajorVersion = KSDBGetUInt16(b + 193);
  UserMinorVersion = KSDBGetUInt16(b + 195);
  // The stored flag means nothing: a header just read has no unwritten changes.
  IsDirty = false;
}

void TKSDBDataHeader::Encode(uint8_t* b) const {
  std::memset(b, 0, KSDB_DATA_HEADER_SIZE);
  KSDBPutInt32(b + 0, UpdateStamp);
  b[8] = VersionNum;
  PutDigest(b + 9, FileSignature);
  KSDBPutInt32(b + 25, NextFreeRecord);
  KSDBPutInt32(b + 29, NextEndingRecord);
  KSDBPutInt32(b + 33, LastRecordID);
  KSDBPutInt32(b + 37, LastAutoIncID);
  KSDBPutInt32(b + 41, RecordCount);
  KSDBPutUInt16(b + 45, RecordLength);
  KSDBPutUInt16(b + 47, FieldCount);
  KSDBPutUInt16(b + 49, BlobFieldCount);
  KSDBPutInt32(b + 51, BlobBlockSize);
  KSDBPutInt32(b + 55, LastBlobSignature);
  KSDBPutInt32(b + 59, IndexPageSize);
  KSDBPutDouble(b + 63, LastUpdated);
  KSDBPutShortString(b + 71, Description, kDescriptionLength);
  b[172] = Encrypted ? 1 : 0;
  PutDigest(b + 173, Digest);
  KSDBPutInt32(b + 189, LocaleID);
  KSDBPutUInt16(b + 193, UserMajorVersion);
  KSDBPutUInt16(b + 195, UserMinorVersion);
  // The flag is written as it stands in memory, although Decode doesn't read it back. A header
  // decoded and encoded again without setting IsDirty therefore stores 0 here.
  b[197] = IsDirty ? 1 : 0;
}

// Field definition --------------------------------------------------------

void TKSDBFieldDefinition::Decode(const uint8_t* b) {
  FieldNum = KSDBGetUInt16(b + 0);
  FieldName = KSDBGetShortString(b + 2, kFieldNameLength);
  Description = KSDBGetShortString(b + 63, kTextLength);
  DataType = b[164];
  SubType = b[165];
  Length = KSDBGetUInt16(b + 166);
  Decimals = b[168];
  DataSize = KSDBGetUInt16(b + 169);
  DataDecimals = b[171];
  Offset = KSDBGetUInt16(b + 172);
  Required = b[174] != 0;
  CharCase = b[175];
  Minimum = KSDBGetShortString(b + 176, kTextLength);
  Maximum = KSDBGetShortString(b + 277, kTextLength);
  Default = KSDBGetShortString(b + 378, kTextLength);
  Compression = b[479];
  // Hidden sits apart from Compression because bytes 480 to 484 belong to no stored field; Encode
  // leaves them zero.
  Hidden = b[485] != 0;
}

void TKSDBFieldDefinition::Encode(uint8_t* b) const {
  std::memset(b, 0, KSDB_FIELD_DEFINITION_SIZE);
  KSDBPutUInt16(b + 0, FieldNum);
  KSDBPutShortString(b + 2, FieldName, kFieldNameLength);
  KSDBPutShortString(b + 63, Description, kTextLength);
  b[164] = DataType;
  b[165] = SubType;
  KSDBPutUInt16(b + 166, Length);
  b[168] = Decimals;
  KSDBPutUInt16(b + 169, DataSize);
  b[171] = DataDecimals;
  KSDBPutUInt16(b + 172, Offset);
  b[174] = Required ? 1 : 0;
  b[175] = CharCase;
  KSDBPutShortString(b + 176, Minimum, kTextLength);
  KSDBPutShortString(b + 277, Maximum, kTextLength);
  KSDBPutShortString(b + 378, Default, kTextLength);
  b[479] = Compression;
  b[485] = Hidden ? 1 : 0;
}

// Record header -----------------------------------------------------------

void TKSDBRecordHeader::Decode(const uint8_t* b) {
  Status = b[0];
  Number = KSDBGetInt32(b + 1);
  ID = KSDBGetInt32(b + 5);
  GetDigest(b + 9, Hash);
}

// No clearing is needed, since the fields fill the slot header exactly: 1 + 4 + 4 + 16 = 25 bytes.
// A field added here would run into the record data that follows.
void TKSDBRecordHeader::Encode(uint8_t* b) const {
  b[0] = Status;
  KSDBPutInt32(b + 1, Number);
  KSDBPutInt32(b + 5, ID);
  PutDigest(b + 9, Hash);
}

// BLOB header and block header ---------------------------------------------

void TKSDBBlobHeader::Decode(const uint8_t* b) {
  UpdateStamp = KSDBGetInt32(b + 0);
  VersionNum = b[8];
  GetDigest(b + 9, FileSignature);
  NextFreeBlock = KSDBGetInt32(b + 25);
  NextEndingBlock = KSDBGetInt32(b + 29);
  IsDirty = false;
}

void TKSDBBlobHeader::Encode(uint8_t* b) const {
  std::memset(b, 0, KSDB_BLOB_HEADER_SIZE);
  KSDBPutInt32(b + 0, UpdateStamp);
  b[8] = VersionNum;
  PutDigest(b + 9, FileSignature);
  KSDBPutInt32(b + 25, NextFreeBlock);
  KSDBPutInt32(b + 29, NextEndingBlock);
  b[33] = IsDirty ? 1 : 0;
}

void TKSDBBlockHeader::Decode(const uint8_t* b) {
  PrevNumber = KSDBGetInt32(b + 0);
  NextNumber = KSDBGetInt32(b + 4);
  Length = KSDBGetUInt16(b + 8);
  Signature = KSDBGetInt32(b + 10);
  TotalLength = KSDBGetInt32(b + 14);
}

// These fields also cover their record without gaps, 4 + 4 + 2 + 4 + 4 = 18 bytes, so nothing is
// cleared first.
void TKSDBBlockHeader::Encode(uint8_t* b) const {
  KSDBPutInt32(b + 0, PrevNumber);
  KSDBPutInt32(b + 4, NextNumber);
  KSDBPutUInt16(b + 8, Length);
  KSDBPutInt32(b + 10, Signature);
  KSDBPutInt32(b + 14, TotalLength);
}

// Index header, definition and page header ---------------------------------

void TKSDBIndexHeader::Decode(const uint8_t* b) {
  UpdateStamp = KSDBGetInt32(b + 0);
  VersionNum = b[8];
  GetDigest(b + 9, FileSignature);
  NextFreePage = KSDBGetInt32(b + 25);
  NextEndingPage = KSDBGetInt32(b + 29);
  IndexCount = b[33];
  // The two arrays lie one after the other, not interleaved. For slot 31 the root page is at 34 +
  // 124 = 158 and the data root page at 162 + 124 = 286, which ends just before the dirty byte at
  // 290.
  for (int i = 0; i < KSDB_INDEX_SLOTS; ++i) {
    RootPages[i] = KSDBGetInt32(b + 34 + 4 * i);
    DataRootPages[i] = KSDBGetInt32(b + 162 + 4 * i);
  }
  IsDirty = false;
}

void TKSDBIndexHeader::Encode(uint8_t* b) const {
  std::memset(b, 0, KSDB_INDEX_HEADER_SIZE);
  KSDBPutInt32(b + 0, UpdateStamp);
  b[8] = VersionNum;
  PutDigest(b + 9, FileSignature);
  KSDBPutInt32(b + 25, NextFreePage);
  KSDBPutInt32(b + 29, NextEndingPage);
  b[33] = IndexCount;
  for (int i = 0; i < KSDB_INDEX_SLOTS; ++i) {
    KSDBPutInt32(b + 34 + 4 * i, RootPages[i]);
    KSDBPutInt32(b + 162 + 4 * i, DataRootPages[i]);
  }
  b[290] = IsDirty ? 1 : 0;
}

void TKSDBIndexDefinition::Decode(const uint8_t* b) {
  IndexName = KSDBGetShortString(b + 0, kIndexNameLength);
  KeySize = KSDBGetUInt16(b + 61);
  KeyForeign = b[63];
  KeyForeignRule = b[64];
  KeyForeignTable = KSDBGetShortString(b + 65, kIndexNameLength);
  KeyDescending = b[126] != 0;
  KeyCaseInsensitive = b[127] != 0;
  KeyUnique = b[128] != 0;
  KeyCompressionType = b[129];
  KeyFieldCount = b[130];
  // All 128 entries are copied whatever KeyFieldCount says, so entries past the count survive a
  // round trip. The flags take one byte each from 131 and the field numbers two bytes each from
  // 259, ending at 514.
  for (int i = 0; i < KSDB_MAX_KEY_FIELDS; ++i) {
    KeyDescendingFields[i] = b[131 + i] != 0;
    KeyFields[i] = KSDBGetUInt16(b + 259 + 2 * i);
  }
  NoKeyStatistics = b[515] != 0;
  IndexChanged = b[516] != 0;
  RemoveIndex = b[517] != 0;
}

void TKSDBIndexDefinition::Encode(uint8_t* b) const {
  std::memset(b, 0, KSDB_INDEX_DEFINITION_SIZE);
  KSDBPutShortString(b + 0, IndexName, kIndexNameLength);
  KSDBPutUInt16(b + 61, KeySize);
  b[63] = KeyForeign;
  b[64] = KeyForeignRule;
  KSDBPutShortString(b + 65, KeyForeignTable, kIndexNameLength);
  b[126] = KeyDescending ? 1 : 0;
  b[127] = KeyCaseInsensitive ? 1 : 0;
  b[128] = KeyUnique ? 1 : 0;
  b[129] = KeyCompressionType;
  b[130] = KeyFieldCount;
  for (int i = 0; i < KSDB_MAX_KEY_FIELDS; ++i) {
    b[131 + i] = KeyDescendingFields[i] ? 1 : 0;
    KSDBPutUInt16(b + 259 + 2 * i, KeyFields[i]);
  }
  b[515] = NoKeyStatistics ? 1 : 0;
  b[516] = IndexChanged ? 1 : 0;
  b[517] = RemoveIndex ? 1 : 0;
}

// Must reset every member, so a new member needs a line here as well as its default in the struct.
// Zeroing KeyFields also makes IsAutoPrimary return false for a cleared slot.
void TKSDBIndexDefinition::Clear() {
  IndexName.clear();
  KeySize = 0;
  KeyForeign = 0;
  KeyForeignRule = 0;
  KeyForeignTable.clear();
  KeyDescending = false;
  KeyCaseInsensitive = false;
  KeyUnique = false;
  KeyCompressionType = icNone;
  KeyFieldCount = 0;
  KeyDescendingFields.fill(false);
  KeyFields.fill(0);
  NoKeyStatistics = false;
  IndexChanged = false;
  RemoveIndex = false;
}

TKSDBIndexDefinition TKSDBIndexDefinition::AutoPrimary() {
  TKSDBIndexDefinition d;
  d.KeyUnique = true;
  d.KeyFieldCount = 1;
  d.KeyFields[0] = KSDB_RECORDID_FIELDNUM;
  // One byte more than the 4 that KSDBKeyWidth gives for the record ID field, so the key size is
  // not just the sum of the field widths.
  d.KeySize = 5;
  return d;
}

// KeyFieldCount stays 0 and KeyUnique stays false, as the struct defaults set them.
TKSDBIndexDefinition TKSDBIndexDefinition::FullText() {
  TKSDBIndexDefinition d;
  d.IndexName = KSDB_TEXT_INDEX_NAME;
  d.KeySize = KSDB_TEXT_KEY_SIZE;
  d.KeyCompressionType = icFull;
  d.NoKeyStatistics = true;
  return d;
}

void TKSDBPageHeader::Decode(const uint8_t* b) {
  PageType = b[0];
  NumberOfKeys = KSDBGetUInt16(b + 1);
  LeftNumber = KSDBGetInt32(b + 3);
  RightNumber = KSDBGetInt32(b + 7);
  CompressedSize = KSDBGetUInt16(b + 11);
}

// The fields fill the header exactly, 1 + 2 + 4 + 4 + 2 = 13 bytes, so bytes after it in the page
// are left untouched.
void TKSDBPageHeader::Encode(uint8_t* b) const {
  b[0] = PageType;
  KSDBPutUInt16(b + 1, NumberOfKeys);
  KSDBPutInt32(b + 3, LeftNumber);
  KSDBPutInt32(b + 7, RightNumber);
  KSDBPutUInt16(b + 11, CompressedSize);
}

// Pseudo-fields ----------------------------------------------------------

const TKSDBFieldDefinition& KSDBRecordIDField() {
  // Built once on the first call, which C++ makes thread-safe, and then shared. The returned
  // reference stays valid until program exit.
  static const TKSDBFieldDefinition field = [] {
    TKSDBFieldDefinition d;
    d.FieldNum = KSDB_RECORDID_FIELDNUM;
    d.FieldName = KSDB_RECORDID_FIELDNAME;
    d.DataType = KSDB_TYPE_INTEGER;
    d.DataSize = 4;
    // Must match where TKSDBRecordHeader stores ID, since the value is read straight from the
    // record header.
    d.Offset = 5;
    return d;
  }();
  return field;
}

const TKSDBFieldDefinition& KSDBRecordHashField() {
  static const TKSDBFieldDefinition field = [] {
    TKSDBFieldDefinition d;
    d.FieldNum = KSDB_RECORDHASH_FIELDNUM;
    d.FieldName = KSDB_RECORDHASH_FIELDNAME;
    d.DataType = KSDB_TYPE_BYTES;
    d.SubType = KSDB_SUBTYPE_RECORDHASH;
    d.Length = 16;
    d.DataSize = 16;
    // The position of Hash in TKSDBRecordHeader; 9 + 16 = 25 reaches the end of that header.
    d.Offset = 9;
    return d;
  }();
  return field;
}

// Field sizes ------------------------------------------------------------

void KSDBSetDataSize(TKSDBFieldDefinition& d) {
  d.DataSize = static_cast<uint16_t>(KSDBGetStoredDataSize(d.DataType, d.SubType, d.Length));
}

// Relies on DataSize being set already, except for BCD. An integer field with DataSize 4 gives 4,
// while a BCD field gives 8 whatever its DataSize.
uint16_t KSDBKeyWidth(const TKSDBFieldDefinition& d) { return d.DataType == KSDB_TYPE_BCD ? 8 : d.DataSize; }

}  // namespace ksdb
