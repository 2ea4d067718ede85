// Stored forms of the table file records: every field at its offset, and a
// decode of damaged bytes that stays inside the record.
#include <gtest/gtest.h>

#include <array>
#include <vector>

#include "engine/storage/ksdbcn.h"

namespace ksdb {
namespace {

// Fills each record type with distinct values, encodes it and compares bytes, integers and texts
// at fixed offsets, so that a field which moves, grows or changes its byte order fails a check.
// The small readers here pick values out of the encoded bytes. The data header and the field
// definition are also decoded again, to show what a read restores and what it drops. The last two
// tests feed Decode oversized length bytes and compare the data size and key width of the column
// types. The offsets are those of stored tables, so changing an expected value means changing the
// file format.
int32_t Int32At(const uint8_t* b, int offset) { return KSDBGetInt32(b + offset); }
uint16_t UInt16At(const uint8_t* b, int offset) { return KSDBGetUInt16(b + offset); }
// Stored text is a length byte followed by its characters, so the characters begin one byte after
// the offset. The length is taken as it stands, which suits bytes that Encode has just written.
std::string TextAt(const uint8_t* b, int offset) {
  return std::string(reinterpret_cast<const char*>(b + offset + 1), b[offset]);
}

// Sixteen consecutive values: DigestOf(0xA0) runs from 0xA0 to 0xAF. Checking the first and last
// stored byte therefore fixes both the position and the direction of the digest.
TKSDBDigestBytes DigestOf(uint8_t first) {
  TKSDBDigestBytes d;
  for (int i = 0; i < 16; ++i) d[i] = static_cast<uint8_t>(first + i);
  return d;
}

TEST(FormatsTest, DataHeaderFieldsAtTheirOffsets) {
  TKSDBDataHeader h;
  h.UpdateStamp = -2;
  h.VersionNum = 6;
  h.FileSignature = DigestOf(0xA0);
  h.NextFreeRecord = 3;
  h.NextEndingRecord = 11;
  // Four different bytes make the byte order visible: 0x04 has to land at offset 33 and 0x01 at
  // offset 36.
  h.LastRecordID = 0x01020304;
  h.LastAutoIncID = 77;
  h.RecordCount = 9;
  h.RecordLength = 40;
  h.FieldCount = 2;
  h.BlobFieldCount = 1;
  h.BlobBlockSize = 512;
  h.LastBlobSignature = 5;
  h.IndexPageSize = 4096;
  h.LastUpdated = 1.5;
  h.Description = "Clubbers";
  h.Encrypted = true;
  h.Digest = DigestOf(0x10);
  h.LocaleID = 0x0409;
  h.UserMajorVersion = 3;
  h.UserMinorVersion = 14;
  h.IsDirty = true;

  std::array<uint8_t, KSDB_DATA_HEADER_SIZE> b;
  // The buffer starts with a non-zero pattern, so a byte that Encode skips stays 0xEE and fails
  // the zero checks below.
  b.fill(0xEE);
  h.Encode(b.data());
  EXPECT_EQ(Int32At(b.data(), 0), -2);
  // Bytes 4 to 7 hold none of the values set above and are stored as zero; the version follows at
  // 8.
  EXPECT_EQ(Int32At(b.data(), 4), 0);
  EXPECT_EQ(b[8], 6);
  EXPECT_EQ(b[9], 0xA0);
  EXPECT_EQ(b[24], 0xAF);
  EXPECT_EQ(Int32At(b.data(), 25), 3);
  EXPECT_EQ(Int32At(b.data(), 29), 11);
  EXPECT_EQ(b[33], 0x04);  // little-endian
  EXPECT_EQ(b[36], 0x01);
  EXPECT_EQ(Int32At(b.data(), 37), 77);
  EXPECT_EQ(Int32At(b.data(), 41), 9);
  EXPECT_EQ(UInt16At(b.data(), 45), 40);
  EXPECT_EQ(UInt16At(b.data(), 47), 2);
  EXPECT_EQ(UInt16At(b.data(), 49), 1);
  EXPECT_EQ(Int32At(b.data(), 51), 512);
  EXPECT_EQ(Int32At(b.data(), 55), 5);
  EXPECT_EQ(Int32At(b.data(), 59), 4096);
  // 1.5 as an IEEE double, little-endian.
  const uint8_t oneAndHalf[8] = {0, 0, 0, 0, 0, 0, 0xF8, 0x3F};
  EXPECT_EQ(0, std::memcmp(b.data() + 63, oneAndHalf, 8));
  EXPECT_EQ(TextAt(b.data(), 71), "Clubbers");
  // The description takes a length byte and 100 characters from offset 71, so the next field is at
  // 172. With eight characters stored, 71 + 9 is the first unused byte.
  EXPECT_EQ(b[71 + 9], 0);  // rest of the description zero
  EXPECT_EQ(b[172], 1);
  EXPECT_EQ(b[173], 0x10);
  EXPECT_EQ(b[188], 0x1F);
  EXPECT_EQ(Int32At(b.data(), 189), 0x0409);
  EXPECT_EQ(UInt16At(b.data(), 193), 3);
  EXPECT_EQ(UInt16At(b.data(), 195), 14);
  EXPECT_EQ(b[197], 1);
  for (int i = 198; i < 512; ++i) ASSERT_EQ(b[i], 0) << i;

  TKSDBDataHeader back;
  back.Decode(b.data());
  EXPECT_EQ(back.LastRecordID, h.LastRecordID);
  EXPECT_EQ(back.Description, "Clubbers");
  EXPECT_EQ(back.Digest, h.Digest);
  EXPECT_EQ(back.LastUpdated, 1.5);
  // The flag was stored as 1 at offset 197, yet Decode leaves it false: a header that has been
  // read starts out unmodified.
  EXPECT_FALSE(back.IsDirty);  // cleared on every read
}

TEST(FormatsTest, FieldDefinitionStoresOnlyStoredFields) {
  TKSDBFieldDefinition d;
  d.FieldNum = 2;
  d.FieldName = "First_Name";
  d.Description = "Given name";
  d.DataType = KSDB_TYPE_STRING;
  d.SubType = KSDB_SUBTYPE_FIXED;
  d.Length = 10;
  d.Decimals = 0;
  // The size is derived from the type, subtype and length, so these must be set first. A string of
  // length 10 gives 11, one byte more than its characters.
  KSDBSetDataSize(d);
  d.DataDecimals = 0;
  d.Offset = 25;
  d.Required = true;
  d.CharCase = 2;
  d.Minimum = "A";
  d.Maximum = "Z";
  d.Default = "Bob";
  d.Compression = 6;
  d.Hidden = true;
  // From here on the values live in memory only. None of them may reach the encoded bytes, and a
  // decoded definition comes back without them.
  d.ExpressionField = true;
  d.FieldOrigin = "Person.First_Name";
  d.OriginFieldNum = 7;
  d.FieldPos = 3;
  d.FieldDatabaseOrigin = "Ravir";
  EXPECT_EQ(d.DataSize, 11);

  std::array<uint8_t, KSDB_FIELD_DEFINITION_SIZE> b;
  b.fill(0xEE);
  d.Encode(b.data());
  EXPECT_EQ(UInt16At(b.data(), 0), 2);
  EXPECT_EQ(TextAt(b.data(), 2), "First_Name");
  // The name is a length byte plus 60 characters from offset 2, which puts the description at 63.
  // That one has 100 characters, so the type byte follows at 63 + 101 = 164.
  EXPECT_EQ(TextAt(b.data(), 63), "Given name");
  EXPECT_EQ(b[164], 1);
  EXPECT_EQ(b[165], 31);
  EXPECT_EQ(UInt16At(b.data(), 166), 10);
  EXPECT_EQ(b[168], 0);
  EXPECT_EQ(UInt16At(b.data(), 169), 11);
  EXPECT_EQ(b[171], 0);
  EXPECT_EQ(UInt16At(b.data(), 172), 25);
  EXPECT_EQ(b[174], 1);
  EXPECT_EQ(b[175], 2);
  // Minimum, maximum and default are texts of 101 bytes each, at 176, 277 and 378; the compression
  // byte follows directly at 479.
  EXPECT_EQ(TextAt(b.data(), 176), "A");
  EXPECT_EQ(TextAt(b.data(), 277), "Z");
  EXPECT_EQ(TextAt(b.data(), 378), "Bob");
  EXPECT_EQ(b[479], 6);
  EXPECT_EQ(b[485], 1);
  // In-memory fields and the reserved tail are zero on disk.
  for (int i = 480; i < 485; ++i) EXPECT_EQ(b[i], 0) << i;
  for (int i = 486; i < 768; ++i) ASSERT_EQ(b[i], 0) << i;

  TKSDBFieldDefinition back;
  back.Decode(b.data());
  EXPECT_EQ(back.FieldName, "First_Name");
  EXPECT_EQ(back.Default, "Bob");
  EXPECT_TRUE(back.Hidden);
  EXPECT_FALSE(back.ExpressionField);
  EXPECT_TRUE(back.FieldOrigin.empty());
}

TEST(FormatsTest, RecordHeaderAndBlobRecords) {
  TKSDBRecordHeader r;
  r.Status = KSDB_RECORD_FREE;
  r.Number = 7;
  r.ID = -1;
  r.Hash = DigestOf(0x40);
  // Status, number, ID and hash lie without gaps: 1 + 4 + 4 + 16 bytes, so the hash ends at offset
  // 24.
  std::array<uint8_t, KSDB_RECORD_HEADER_SIZE> rb{};
  r.Encode(rb.data());
  EXPECT_EQ(rb[0], 1);
  EXPECT_EQ(Int32At(rb.data(), 1), 7);
  EXPECT_EQ(Int32At(rb.data(), 5), -1);
  EXPECT_EQ(rb[9], 0x40);
  EXPECT_EQ(rb[24], 0x4F);

  TKSDBBlobHeader h;
  h.UpdateStamp = 12;
  h.VersionNum = 6;
  h.FileSignature = DigestOf(0x80);
  h.NextFreeBlock = 4;
  h.NextEndingBlock = 9;
  h.IsDirty = true;
  std::array<uint8_t, KSDB_BLOB_HEADER_SIZE> hb;
  hb.fill(0xEE);
  h.Encode(hb.data());
  EXPECT_EQ(Int32At(hb.data(), 0), 12);
  EXPECT_EQ(Int32At(hb.data(), 4), 0);
  EXPECT_EQ(hb[8], 6);
  EXPECT_EQ(hb[9], 0x80);
  EXPECT_EQ(hb[24], 0x8F);
  EXPECT_EQ(Int32At(hb.data(), 25), 4);
  EXPECT_EQ(Int32At(hb.data(), 29), 9);
  // The first 33 bytes are laid out as in the data header, but here the dirty flag follows at
  // once, where the data header has its last record ID.
  EXPECT_EQ(hb[33], 1);
  for (int i = 34; i < 512; ++i) ASSERT_EQ(hb[i], 0) << i;

  TKSDBBlockHeader k;
  k.PrevNumber = 1;
  k.NextNumber = 3;
  // The block header's fields end at byte 18, and 18 + 494 makes 512. The total is one byte larger
  // than this block's length, so mixing up the two fields would show.
  k.Length = 494;
  k.Signature = 42;
  k.TotalLength = 495;
  std::array<uint8_t, KSDB_BLOCK_HEADER_SIZE> kb{};
  k.Encode(kb.data());
  EXPECT_EQ(Int32At(kb.data(), 0), 1);
  EXPECT_EQ(Int32At(kb.data(), 4), 3);
  EXPECT_EQ(UInt16At(kb.data(), 8), 494);
  EXPECT_EQ(Int32At(kb.data(), 10), 42);
  EXPECT_EQ(Int32At(kb.data(), 14), 495);
}

TEST(FormatsTest, IndexHeaderDefinitionAndPageHeader) {
  TKSDBIndexHeader h;
  h.UpdateStamp = 3;
  h.VersionNum = 6;
  h.FileSignature = DigestOf(0x20);
  h.NextFreePage = 0;
  h.NextEndingPage = 5;
  h.IndexCount = 2;
  // Slot i of the root pages is at 34 + 4 * i, and the data root pages repeat the pattern from
  // 162. Slot 31 is the last of each array, at 158 and 286, so both array lengths are checked too.
  h.RootPages[0] = 1;
  h.RootPages[2] = 4;
  h.RootPages[31] = 3;
  h.DataRootPages[31] = 2;
  std::array<uint8_t, KSDB_INDEX_HEADER_SIZE> b;
  b.fill(0xEE);
  h.Encode(b.data());
  EXPECT_EQ(Int32At(b.data(), 0), 3);
  EXPECT_EQ(b[8], 6);
  EXPECT_EQ(b[9], 0x20);
  EXPECT_EQ(Int32At(b.data(), 25), 0);
  EXPECT_EQ(Int32At(b.data(), 29), 5);
  EXPECT_EQ(b[33], 2);
  EXPECT_EQ(Int32At(b.data(), 34), 1);
  EXPECT_EQ(Int32At(b.data(), 34 + 8), 4);
  EXPECT_EQ(Int32At(b.data(), 34 + 124), 3);
  EXPECT_EQ(Int32At(b.data(), 162 + 124), 2);
  EXPECT_EQ(b[290], 0);
  for (int i = 291; i < 512; ++i) ASSERT_EQ(b[i], 0) << i;

  TKSDBIndexDefinition d;
  d.IndexName = "ByName";
  d.KeySize = 16;
  d.KeyDescending = true;
  d.KeyCaseInsensitive = true;
  d.KeyUnique = false;
  d.KeyCompressionType = icFull;
  d.KeyFieldCount = 2;
  d.KeyDescendingFields[1] = true;
  d.KeyFields[0] = 2;
  // The record ID can be a key field without being a column; its field number is stored as 0xFFFF.
  d.KeyFields[1] = KSDB_RECORDID_FIELDNUM;
  d.NoKeyStatistics = true;
  d.IndexChanged = true;
  d.RemoveIndex = true;
  std::array<uint8_t, KSDB_INDEX_DEFINITION_SIZE> db;
  db.fill(0xEE);
  d.Encode(db.data());
  EXPECT_EQ(TextAt(db.data(), 0), "ByName");
  EXPECT_EQ(UInt16At(db.data(), 61), 16);
  EXPECT_EQ(db[63], 0);
  EXPECT_EQ(db[65], 0);
  EXPECT_EQ(db[126], 1);
  EXPECT_EQ(db[127], 1);
  EXPECT_EQ(db[128], 0);
  EXPECT_EQ(db[129], 3);
  EXPECT_EQ(db[130], 2);
  EXPECT_EQ(db[131], 0);
  // The descending flags start at 131 with one byte per key field, so the second field's flag is
  // here. Room for 128 flags puts the field numbers at 259, two bytes each, and these end at 515.
  EXPECT_EQ(db[132], 1);
  EXPECT_EQ(UInt16At(db.data(), 259), 2);
  EXPECT_EQ(UInt16At(db.data(), 261), 0xFFFF);
  EXPECT_EQ(UInt16At(db.data(), 263), 0);
  EXPECT_EQ(db[515], 1);
  EXPECT_EQ(db[516], 1);
  EXPECT_EQ(db[517], 1);
  for (int i = 518; i < 768; ++i) ASSERT_EQ(db[i], 0) << i;

  TKSDBPageHeader p;
  p.PageType = ptLeaf;
  p.NumberOfKeys = 300;
  p.LeftNumber = 6;
  p.RightNumber = -7;
  p.CompressedSize = 1000;
  std::array<uint8_t, KSDB_PAGE_HEADER_SIZE> pb{};
  p.Encode(pb.data());
  EXPECT_EQ(pb[0], 2);
  EXPECT_EQ(UInt16At(pb.data(), 1), 300);
  EXPECT_EQ(Int32At(pb.data(), 3), 6);
  EXPECT_EQ(Int32At(pb.data(), 7), -7);
  EXPECT_EQ(UInt16At(pb.data(), 11), 1000);

  TKSDBIndexDefinition autoPrimary = TKSDBIndexDefinition::AutoPrimary();
  EXPECT_TRUE(autoPrimary.IsAutoPrimary());
  EXPECT_EQ(autoPrimary.KeySize, 5);
  EXPECT_TRUE(autoPrimary.KeyUnique);
}

// Length bytes beyond their fields are cut, never read past the field.
TEST(FormatsTest, OverlongLengthBytesAreCut) {
  // The buffer is exactly one record long. Its other length bytes are 'x', which is 120 and so
  // also more than the 100 characters that the later texts can hold.
  std::vector<uint8_t> b(KSDB_FIELD_DEFINITION_SIZE, 'x');
  b[2] = 255;
  b[63] = 255;
  TKSDBFieldDefinition d;
  d.Decode(b.data());
  // A stored length of 255 is cut to the field's capacity: 60 characters for the name, 100 for the
  // description.
  EXPECT_EQ(d.FieldName.size(), 60u);
  EXPECT_EQ(d.Description.size(), 100u);

  std::vector<uint8_t> h(KSDB_DATA_HEADER_SIZE, 0);
  h[71] = 200;
  TKSDBDataHeader header;
  header.Decode(h.data());
  EXPECT_EQ(header.Description.size(), 100u);
}

TEST(FormatsTest, DataSizesAndKeyWidths) {
  struct Case {
    uint8_t type, subType;
    // The length is the declared one, the data size is what the record stores and the key width is
    // what an index key takes. A wide string of 10 stores 2 * 10 + 1 = 21 bytes. BCD is the case
    // where the two results differ: 34 bytes in the record, 8 in a key.
    uint16_t length, dataSize, keyWidth;
  } cases[] = {
      {KSDB_TYPE_STRING, 0, 10, 11, 11},       {KSDB_TYPE_STRING, KSDB_SUBTYPE_WIDE, 10, 21, 21},
      {KSDB_TYPE_DATE, 0, 0, 4, 4},            {KSDB_TYPE_BLOB, KSDB_SUBTYPE_MEMO, 0, 8, 8},
      {KSDB_TYPE_BOOLEAN, 0, 0, 2, 2},         {KSDB_TYPE_SMALLINT, 0, 0, 2, 2},
      {KSDB_TYPE_INTEGER, 29, 0, 4, 4},        {KSDB_TYPE_FLOAT, 21, 0, 8, 8},
      {KSDB_TYPE_BCD, 0, 0, 34, 8},            {KSDB_TYPE_BYTES, 0, 16, 16, 16},
      {KSDB_TYPE_TIME, 0, 0, 4, 4},            {KSDB_TYPE_TIMESTAMP, 0, 0, 8, 8},
      {KSDB_TYPE_WORD, 0, 0, 2, 2},            {KSDB_TYPE_VARBYTES, 0, 20, 20, 20},
      {KSDB_TYPE_LARGEINT, 0, 0, 8, 8},
  };
  for (const Case& c : cases) {
    TKSDBFieldDefinition d;
    d.DataType = c.type;
    d.SubType = c.subType;
    d.Length = c.length;
    KSDBSetDataSize(d);
    // The type number is added to the message because the cases share one loop and a failure would
    // not otherwise tell which one it was.
    EXPECT_EQ(d.DataSize, c.dataSize) << int(c.type);
    EXPECT_EQ(KSDBKeyWidth(d), c.keyWidth) << int(c.type);
  }
}

}  // namespace
}  // namespace ksdb
