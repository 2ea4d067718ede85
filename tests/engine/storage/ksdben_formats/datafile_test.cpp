// The data file of a small table: its bytes on disk, record lengths, the
// checks on open and the header check and repair.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/storage/ksdbcn.h"
#include "engine/storage/ksdbcr/md5.h"
#include "engine/storage/ksdben/engine_manager.h"
#include "tests/engine/storage/ksdben_formats/table_fixture.h"

namespace kstest {
namespace {

using namespace ksdb;

// Checks the data file of a small table, from its raw bytes to slot allocation and locks. The file
// is a 512-byte header, 768 bytes for each field definition, then the record slots. Tests create a
// table through the fixture and either read its bytes or patch them and open it. CheckHeader
// raises on damage, while RepairHeaderTo reports it to a log, here CollectedLog, and changes
// things only when not verifying. Repaired definitions live in memory until the definitions and
// the header are written, so a test that re-reads them has to do both first.
struct CollectedLog : TKSDBRepairLog {
  void LogMessage(const std::string& m) override { Lines.push_back(m); }
  std::vector<std::string> Lines;
};

TEST(DataFileTest, SmallTableBytesOnDisk) {
  TSmallTable t("GoldenData");
  t.Create(ClubberFields());
  std::vector<uint8_t> b = FileBytes(t.DataName());
  // The header and three definitions, 2816 bytes in all; a new table has no record slots yet.
  ASSERT_EQ(b.size(), 512u + 3 * 768u);

  EXPECT_EQ(KSDBGetInt32(&b[0]), 1) << "written once";
  EXPECT_EQ(b[8], 6);
  uint8_t signature[16];
  KSDBMD5DigestToBytes(KSDBGetEngineManager()->SignatureDigest(), signature);
  EXPECT_EQ(0, std::memcmp(&b[9], signature, 16));
  EXPECT_EQ(KSDBGetInt32(&b[25]), 0);   // NextFreeRecord
  EXPECT_EQ(KSDBGetInt32(&b[29]), 1);   // NextEndingRecord
  // The 25 bytes are the slot's own header. Each field takes its data size plus one byte: 11 + 1
  // for the string, 8 + 1 for the memo reference and 4 + 1 for the integer. That makes 51, and the
  // next multiple of 8 is 56.
  EXPECT_EQ(KSDBGetUInt16(&b[45]), 56);  // 25 + 12 + 9 + 5, rounded up to 8
  EXPECT_EQ(KSDBGetUInt16(&b[47]), 3);
  EXPECT_EQ(KSDBGetUInt16(&b[49]), 1);
  EXPECT_EQ(KSDBGetInt32(&b[51]), 512);
  EXPECT_EQ(KSDBGetInt32(&b[59]), 4096);
  EXPECT_GT(KSDBGetDouble(&b[63]), 40000.0 - 693594) << "last written now, minus the day offset";
  EXPECT_EQ(b[71], 20);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(&b[72]), 20), "Clubbers of the year");
  // This byte tells whether the table is encrypted; the encrypted table further down has 1 here.
  EXPECT_EQ(b[172], 0);
  EXPECT_EQ(KSDBGetInt32(&b[189]), 0);
  EXPECT_EQ(KSDBGetUInt16(&b[193]), 1);
  EXPECT_EQ(KSDBGetUInt16(&b[195]), 2);

  // Field 2, the memo, right after field 1.
  const uint8_t* f = &b[512 + 768];
  EXPECT_EQ(KSDBGetUInt16(f + 0), 2);
  EXPECT_EQ(f[2], 5);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(f + 3), 5), "Notes");
  EXPECT_EQ(f[164], KSDB_TYPE_BLOB);
  EXPECT_EQ(f[165], KSDB_SUBTYPE_MEMO);
  EXPECT_EQ(KSDBGetUInt16(f + 169), 8);
  // The memo starts where the first field ends, 25 + 12 = 37, counted from the start of the slot.
  EXPECT_EQ(KSDBGetUInt16(f + 172), 25 + 12);
  // Field 1 carries its default.
  const uint8_t* n = &b[512];
  EXPECT_EQ(KSDBGetUInt16(n + 169), 11);
  EXPECT_EQ(KSDBGetUInt16(n + 172), 25);
  EXPECT_EQ(n[378], 3);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(n + 379), 3), "Sam");

  t.Open();
  EXPECT_NO_THROW(t.Data->CheckHeader());
  // Names are matched without regard to case, and RecordID is found as a system field that is not
  // among the three stored definitions.
  EXPECT_EQ(t.Data->GetFieldDefinitionByName("notes")->FieldNum, 2);
  EXPECT_EQ(t.Data->GetFieldNumber("RECORDID"), KSDB_RECORDID_FIELDNUM);
  // Negative positions address the system fields. Offset 9 lies inside the 25-byte slot header,
  // before the first table field.
  EXPECT_EQ(t.Data->GetFieldDefinitionByPos(-2)->Offset, 9);
  EXPECT_EQ(t.Data->GetFieldDefinitionByNumber(3)->FieldPos, 3);
  EXPECT_EQ(t.Data->GetFieldDefinitionByPos(4), nullptr);
}

TEST(DataFileTest, RecordLengths) {
  TKSDBDataFile file(nullptr);
  std::vector<TKSDBFieldDefinition> one = {MakeField(1, "Name", KSDB_TYPE_STRING, 10)};
  LayOut(one);
  file.SetFieldDefinitions(1, one.data());
  EXPECT_EQ(one[0].DataSize, 11);
  EXPECT_EQ(one[0].Offset, 25);
  // 25 + 11 + 1 = 37, rounded up to 40.
  EXPECT_EQ(file.Header().RecordLength, 40);

  std::vector<TKSDBFieldDefinition> blobs;
  for (int i = 1; i <= 257; ++i) blobs.push_back(MakeField(uint16_t(i), "B" + std::to_string(i), KSDB_TYPE_BLOB));
  // An error code of 0 means that nothing was raised. 256 BLOB fields need just 25 + 256 * 9 =
  // 2329 bytes, so the refusal of one more comes from the field limit and not from the record
  // length.
  EXPECT_EQ(EngineErrorOf([&] { file.SetFieldDefinitions(256, blobs.data()); }), 0);
  EXPECT_EQ(file.BlobFieldCount(), 256);
  EXPECT_EQ(EngineErrorOf([&] { file.SetFieldDefinitions(257, blobs.data()); }), KSDB_BLOBLIMIT);

  // 127 strings of 512 characters: 25 + 127 x 514 = 65303, rounded 65304.
  std::vector<TKSDBFieldDefinition> wide(128, MakeField(1, "S", KSDB_TYPE_STRING, 512));
  EXPECT_EQ(EngineErrorOf([&] { file.SetFieldDefinitions(127, wide.data()); }), 0);
  EXPECT_EQ(file.Header().RecordLength, 65304);
  // One more string gives 25 + 128 * 514 = 65817, which no longer fits the 16-bit record length in
  // the header.
  EXPECT_EQ(EngineErrorOf([&] { file.SetFieldDefinitions(128, wide.data()); }), KSDB_RECTOOBIG);
}

TEST(DataFileTest, OpenRefusesForeignAndDamagedHeaders) {
  struct Case {
    int offset;
    std::vector<uint8_t> bytes;
    uint16_t code;
  } cases[] = {
      {8, {5}, KSDB_OLDVERSION},
      {8, {7}, KSDB_BADSIGNATURE},
      {9, {0xDE, 0xAD}, KSDB_BADSIGNATURE},
      {47, {0x01, 0x04}, KSDB_HEADERCORRUPT},  // FieldCount 1025
      {45, {24, 0}, KSDB_HEADERCORRUPT},       // slots shorter than their header
  };
  // Every case patches a table of its own. At offset 8 an older format number (5) and an unknown
  // one (7) give different errors, and the two bytes at 47 are stored low byte first, 0x0401 =
  // 1025.
  for (const Case& c : cases) {
    TSmallTable t("Damaged");
    t.Create(ClubberFields());
    PatchFile(t.DataName(), c.offset, c.bytes);
    EXPECT_EQ(EngineErrorOf([&] { t.Data->OpenFile(); }), c.code) << "offset " << c.offset;
  }
}

// The header and the definitions are read together as far as a first read
// reaches; a table with more fields reads the rest, and a file that ends
// before its definitions do is refused however far it reaches.
TEST(DataFileTest, OpenReadsEveryDefinitionAndRefusesAFileCutInThem) {
  // Ten definitions end at 512 + 7680 = 8192 bytes exactly and eleven at 8960, so the counts cover
  // both sides of that size as well as a small and a much larger table.
  for (int count : {3, 10, 11, 24}) {
    SCOPED_TRACE(count);
    std::vector<TKSDBFieldDefinition> fields;
    for (int i = 1; i <= count; ++i)
      fields.push_back(MakeField(static_cast<uint16_t>(i), "Field" + std::to_string(i), KSDB_TYPE_INTEGER));
    LayOut(fields);
    const int64_t definitionsEnd = 512 + 768 * static_cast<int64_t>(count);
    // Zero stands for an uncut file. 300 ends inside the header, and the last value removes a
    // single byte from the final definition.
    for (int64_t cut : {int64_t{0}, int64_t{300}, definitionsEnd - 1}) {
      TSmallTable t("Wide");
      t.Create(fields);
      if (cut == 0) {
        t.Data->OpenFile();
        ASSERT_EQ(t.Data->FieldCount(), count);
        EXPECT_EQ(t.Data->GetFieldDefinitionByPos(count)->FieldName, "Field" + std::to_string(count));
        continue;
      }
      TruncateFile(t.DataName(), cut);
      EXPECT_EQ(EngineErrorOf([&] { t.Data->OpenFile(); }), KSDB_READERR) << "cut at " << cut;
    }
  }
}

TEST(DataFileTest, CheckAndRepairAPartialSlot) {
  TSmallTable t("Partial");
  t.Create(ClubberFields());
  t.Open();
  // Two records, then half of a third.
  TKSDBBuffer* b = nullptr;
  for (int n = 1; n <= 2; ++n) {
    ASSERT_TRUE(t.Data->GetBuffer(nullptr, 0, n, false, KSDB_DIRECTION_NONE, b));
    // The slots do not exist yet; marking the new buffers dirty is what gets them written by the
    // flush.
    b->SetIsDirty(true);
    t.Data->PutBuffer(b);
  }
  t.Data->FlushBuffers();
  t.Data->WriteHeader(true);
  EXPECT_NO_THROW(t.Data->CheckHeader());
  // 512 + 2304 + 112 = 2928 is the end of the second slot. The 20 bytes patched in behind it are
  // less than one slot of 56.
  const int64_t full = 512 + 3 * 768 + 2 * 56;
  PatchFile(t.DataName(), full, std::vector<uint8_t>(20, 0x77));
  EXPECT_EQ(EngineErrorOf([&] { t.Data->CheckHeader(); }), KSDB_HEADERCORRUPT);

  CollectedLog verify;
  EXPECT_FALSE(t.Data->RepairHeaderTo(&verify, true));
  EXPECT_EQ(verify.Lines, std::vector<std::string>{"Physical records not aligned on even record size boundaries"});
  EXPECT_EQ(FileBytes(t.DataName()).size(), size_t(full + 20)) << "verifying changes nothing";

  CollectedLog repair;
  EXPECT_FALSE(t.Data->RepairHeaderTo(&repair, false));
  EXPECT_EQ(repair.Lines[0], "Physical records not aligned on even record size boundaries, error fixed");
  EXPECT_EQ(FileBytes(t.DataName()).size(), size_t(full));
  // The number after the last whole slot, so 3 for two records.
  EXPECT_EQ(t.Data->Header().NextEndingRecord, 3);
  EXPECT_NO_THROW(t.Data->CheckHeader());
}

TEST(DataFileTest, RepairMendsFieldDefinitions) {
  auto fields = ClubberFields();
  fields[0].FieldName = "";
  fields[1].FieldName = "9Notes";
  fields[2].FieldName = "name";
  fields[2].Length = 4;          // integers have no length
  fields[2].Minimum = "abc";
  fields[2].Offset = 99;
  TSmallTable t("Mend");
  t.Create(fields);
  t.Open();
  // The broken definitions can be created and opened; CheckHeader is what refuses them.
  EXPECT_EQ(EngineErrorOf([&] { t.Data->CheckHeader(); }), KSDB_HEADERCORRUPT);

  CollectedLog log;
  EXPECT_FALSE(t.Data->RepairHeaderTo(&log, false));
  // Messages come field by field, and for the third field in the order name, length, minimum,
  // offset. The blank first field is named by its number because it has no name to show.
  std::vector<std::string> expected = {
      "Invalid field name (blank) for field # 1 in table header, error fixed",
      "Invalid field name (first character) for field 9Notes in table header, error fixed",
      "Invalid field length for field name in table header, error fixed",
      "Invalid minimum value for field name in table header, error fixed",
      "Invalid field offset for field name in table header, error fixed",
  };
  EXPECT_EQ(log.Lines, expected);
  EXPECT_EQ(t.Data->GetFieldDefinitionByPos(1)->FieldName, "Repaired_Fld1");
  EXPECT_EQ(t.Data->GetFieldDefinitionByPos(2)->FieldName, "_9Notes");
  // The offset is worked out again from the fields before it, 25 + 12 + 9 = 46, and the stored 99
  // is dropped.
  EXPECT_EQ(t.Data->GetFieldDefinitionByPos(3)->Offset, 25 + 12 + 9);
  // So far the repair has changed the definitions in memory. The dirty flags show that both the
  // definitions and the header still have to be written.
  EXPECT_TRUE(t.Data->FieldsAreDirty());
  EXPECT_TRUE(t.Data->IsDirty());
  EXPECT_NO_THROW(t.Data->CheckHeader());

  // Written and read back, the mended definitions stay mended.
  t.Data->WriteFieldDefinitions();
  t.Data->WriteHeader(false);
  t.Close();
  t.Open();
  CollectedLog again;
  EXPECT_TRUE(t.Data->RepairHeaderTo(&again, true));
  EXPECT_TRUE(again.Lines.empty());
}

TEST(DataFileTest, RepairAlwaysDropsTheFreeChain) {
  TSmallTable t("Chain");
  t.Create(ClubberFields());
  t.Open();
  TKSDBBuffer* b = nullptr;
  ASSERT_TRUE(t.Data->GetBuffer(nullptr, 0, 1, false, KSDB_DIRECTION_NONE, b));
  auto* r = static_cast<TKSDBRecord*>(b);
  r->SetStatus(KSDB_RECORD_FREE);
  r->SetNextFreeNumber(0);
  t.Data->PutBuffer(b);
  t.Data->FlushBuffers();
  t.Data->SetNextFreeRecordNumber(1);
  t.Data->WriteHeader(false);
  // An intact free chain does not count as damage, so the result is true even though the chain is
  // cleared. Slot 1 keeps its free status but is no longer reachable from the header.
  EXPECT_TRUE(t.Data->RepairHeaderTo(nullptr, false)) << "nothing wrong";
  EXPECT_EQ(t.Data->Header().NextFreeRecord, 0);
}

TEST(DataFileTest, FreeSlotsAreTakenLastFreedFirst) {
  TSmallTable t("Slots");
  t.Create(ClubberFields());
  t.Open();
  TKSDBDataFile& d = *t.Data;
  auto allocate = [&]() {
    int32_t s = d.GetNextFreeRecordNumber();
    TKSDBBuffer* b = nullptr;
    EXPECT_TRUE(d.GetBuffer(nullptr, 0, s, false, KSDB_DIRECTION_NONE, b));
    auto* r = static_cast<TKSDBRecord*>(b);
    // The successor is read while the slot is still free and becomes the new head of the chain.
    // For a brand-new slot it is 0, so the next call extends the file.
    d.SetNextFreeRecordNumber(r->NextFreeNumber());
    r->SetOriginalNumber(s);
    r->SetStatus(KSDB_RECORD_USED);
    d.PutBuffer(b);
    return s;
  };
  auto release = [&](int32_t s) {
    TKSDBBuffer* b = nullptr;
    EXPECT_TRUE(d.GetBuffer(nullptr, 0, s, false, KSDB_DIRECTION_NONE, b));
    auto* r = static_cast<TKSDBRecord*>(b);
    r->SetStatus(KSDB_RECORD_FREE);
    // The slot must take over the old head before the header points to it; the other way round it
    // would link to itself and the rest of the chain would be lost.
    r->SetNextFreeNumber(d.Header().NextFreeRecord);
    d.SetNextFreeRecordNumber(s);
    d.PutBuffer(b);
  };
  for (int i = 1; i <= 8; ++i) EXPECT_EQ(allocate(), i);
  release(3);
  release(7);
  // Releasing 3 and then 7 gives the chain 7, 3, 0. Once both are taken again the chain is empty,
  // and the next slot is a new one, number 9.
  EXPECT_EQ(allocate(), 7);
  EXPECT_EQ(allocate(), 3);
  EXPECT_EQ(allocate(), 9);
}

TEST(DataFileTest, CountersWrap) {
  TKSDBDataFile file(nullptr);
  // The counter starts at the largest 32-bit value, so the next one begins again at 1 and skips
  // zero and the negative numbers. The new numbers also mark the header dirty.
  file.SetLastRecordID(2147483647);
  EXPECT_EQ(file.GetNextRecordID(), 1);
  file.SetLastBlobSignature(2147483647);
  EXPECT_EQ(file.GetNextBlobSignature(), 1);
  EXPECT_TRUE(file.IsDirty());
}

TEST(DataFileTest, EncryptedDefinitionsAreCipheredOnDiskOnly) {
  TSmallTable t("Secret", true);
  t.Create(ClubberFields());
  std::vector<uint8_t> b = FileBytes(t.DataName());
  EXPECT_EQ(b[8], 6) << "the data header is never enciphered";
  EXPECT_EQ(b[172], 1);
  // In clear, these two bytes hold 25, the offset of the first field. Reading something else shows
  // that the definition is enciphered on disk, while opening the table gives back the plain name.
  EXPECT_NE(KSDBGetUInt16(&b[512 + 172]), 25) << "definitions are";
  t.Open();
  EXPECT_EQ(t.Data->GetFieldDefinitionByPos(1)->FieldName, "Name");
  EXPECT_NO_THROW(t.Data->CheckHeader());
}

TEST(DataFileTest, RemoteTablesSayNoRemoteSessionIsAvailable) {
  TKSDBDataFile file(nullptr);
  EXPECT_EQ(EngineErrorOf([&] { file.UnpackStaticTableInfo(); }), KSDB_REMOTECONNECT);
}

}  // namespace
}  // namespace kstest

namespace kstest {
namespace {

using namespace ksdb;

TEST(DataFileTest, RecordTableAndSemaphoreLocks) {
  TSmallTable t("Locks");
  t.Create(ClubberFields());
  t.Open();
  TKSDBDataFile& d = *t.Data;
  EXPECT_TRUE(d.LockRecord(5));
  EXPECT_FALSE(d.LockRecord(5)) << "a held range is refused, even through the same handle";
  EXPECT_TRUE(d.LockRecord(6));
  EXPECT_FALSE(d.LockTable()) << "the table range covers every record byte";
  EXPECT_TRUE(d.UnlockRecord(5));
  EXPECT_TRUE(d.UnlockRecord(6));
  // The table lock is granted now that both record locks have been given back; one left behind
  // would still refuse it.
  EXPECT_TRUE(d.LockTable());
  // The number lies far beyond the records in the file. Locks cover number ranges, not existing
  // slots, so the table lock refuses this one too.
  EXPECT_FALSE(d.LockRecord(1000000000));
  EXPECT_TRUE(d.LockSemaphore(1)) << "semaphores lie below the table range";
  EXPECT_TRUE(d.UnlockSemaphore(1));
  EXPECT_TRUE(d.UnlockTable());
}

}  // namespace
}  // namespace kstest
