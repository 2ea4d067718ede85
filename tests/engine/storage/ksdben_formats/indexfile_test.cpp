// The index file of a small table: its size and definitions on disk, pages
// through the cache, definition changes and the header check and repair.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "engine/storage/ksdbcn.h"
#include "engine/storage/ksdben/indexpage.h"
#include "tests/engine/storage/ksdben_formats/table_fixture.h"

namespace kstest {
namespace {

using namespace ksdb;

// Works on real files made by the small-table fixture: it creates a table, reads or patches the
// raw bytes of its files, and opens them through the engine to see what is accepted. Pages are
// taken from the cache with GetBuffer and handed back with PutBuffer; flushing and then freeing
// the buffers makes the next GetBuffer read the file again. The index file depends on the data
// file, which is opened first and supplies the page size. Definition changes happen in memory and
// are written separately from the pages. The log declared here gathers repair messages, so that a
// test can compare their text and order.
struct CollectedLog : TKSDBRepairLog {
  void LogMessage(const std::string& m) override { Lines.push_back(m); }
  std::vector<std::string> Lines;
};

// A non-unique, fully compressed index on the Name field: 12 + 4 bytes.
TKSDBIndexDefinition ByName() {
  TKSDBIndexDefinition d;
  d.IndexName = "ByName";
  d.KeySize = 16;
  d.KeyCompressionType = icFull;
  d.KeyFieldCount = 1;
  d.KeyFields[0] = 1;
  return d;
}

// A new table with the ByName index, and that index's first page read
// through the cache into B; nullptr when it cannot be read.
TKSDBPage* NewByNamePage(TSmallTable& t, TKSDBBuffer*& b) {
  // Small pages of 1024 bytes let a moderate number of keys exceed what a page holds uncompressed.
  t.Create(ClubberFields(), 1024);
  t.Open();
  t.Index->AddSecondaryIndex(ByName());
  if (!t.Index->GetBuffer(nullptr, 1, 1, false, KSDB_DIRECTION_NONE, b)) return nullptr;
  return static_cast<TKSDBPage*>(b);
}

TEST(IndexFileTest, NewFileSizeAndDefinitionsOnDisk) {
  TSmallTable t("GoldenIndex");
  t.Create(ClubberFields());
  std::vector<uint8_t> b = FileBytes(t.IndexName());
  // A header of 512 bytes and 32 definition slots of 768 bytes make 512 + 24576 = 25088. A new
  // file has no pages yet, so the first page will start at this offset.
  EXPECT_EQ(b.size(), 25088u);
  EXPECT_EQ(b[8], 6);
  EXPECT_EQ(KSDBGetInt32(&b[25]), 0);
  EXPECT_EQ(KSDBGetInt32(&b[29]), 1);
  // The count covers the secondary indexes alone: it is zero although slots 0 and 31 are both
  // filled.
  EXPECT_EQ(b[33], 0);
  // Slot 0: the auto primary index.
  const uint8_t* s0 = &b[512];
  EXPECT_EQ(s0[0], 0);
  EXPECT_EQ(KSDBGetUInt16(s0 + 61), 5);
  EXPECT_EQ(s0[128], 1);
  EXPECT_EQ(s0[129], icNone);
  EXPECT_EQ(s0[130], 1);
  // The single key field of the automatic primary index is the record ID, not a column.
  EXPECT_EQ(KSDBGetUInt16(s0 + 259), 0xFFFF);
  // Slot 31: the full-text index.
  const uint8_t* s31 = &b[512 + 31 * 768];
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(s31 + 1), s31[0]), "Sys Text");
  EXPECT_EQ(KSDBGetUInt16(s31 + 61), 68);
  EXPECT_EQ(s31[129], icFull);
  EXPECT_EQ(s31[515], 1);

  t.Open();
  EXPECT_TRUE(t.Index->AutoPrimaryIndex());
  EXPECT_NO_THROW(t.Index->CheckHeader());
  EXPECT_FALSE(t.Index->IndexExists("")) << "the primary index has no name";
  // Page numbers start at 1; zero stands for no page, as in the free-page field checked above.
  EXPECT_EQ(t.Index->GetNextFreePageNumber(), 1);
}

TEST(IndexFileTest, OpenRefusesDamagedHeaders) {
  struct Case {
    int offset;
    std::vector<uint8_t> bytes;
    uint16_t code;
  } cases[] = {{33, {31}, KSDB_HEADERCORRUPT}, {8, {5}, KSDB_OLDVERSION}, {9, {1, 2, 3}, KSDB_BADSIGNATURE}};
  for (const Case& c : cases) {
    TSmallTable t("BadIndex");
    t.Create(ClubberFields());
    PatchFile(t.IndexName(), c.offset, c.bytes);
    // The data file is untouched in these cases and opens normally, so the error can come only
    // from the index file. A count of 31 is refused because slots 1 to 30 are the ones open to
    // secondary indexes.
    t.Data->OpenFile();
    EXPECT_EQ(EngineErrorOf([&] { t.Index->OpenFile(); }), c.code) << c.offset;
  }
  // A page size the engine never creates.
  TSmallTable t("BadPageSize");
  t.Create(ClubberFields(), 4096);
  std::vector<uint8_t> size(4);
  KSDBPutInt32(size.data(), 100);
  // The page size is kept in the data header at offset 59. Patching it there leaves the index file
  // intact, and still the index refuses to open.
  PatchFile(t.DataName(), 59, size);
  t.Data->OpenFile();
  EXPECT_EQ(EngineErrorOf([&] { t.Index->OpenFile(); }), KSDB_HEADERCORRUPT);
}

TEST(IndexFileTest, CompressedLeafThroughTheCache) {
  TSmallTable t("Pages");
  TKSDBBuffer* b = nullptr;
  auto* page = NewByNamePage(t, b);
  ASSERT_NE(page, nullptr);
  TKSDBIndexFile& x = *t.Index;
  EXPECT_EQ(page->KeySize(), 16);
  page->SetPageType(ptRootLeaf);
  std::vector<std::vector<uint8_t>> keys;
  for (int i = 0; i < 80; ++i) {
    // Each key has a leading 1, up to ten name characters from byte 1 and the record-ID suffix in
    // bytes 12 to 15. Three keys in a row share a name, for instance Member1000 for i = 0 to 2,
    // which gives the compression prefixes to drop. Rising i keeps the keys in order.
    std::vector<uint8_t> k(16, 0);
    k[0] = 1;
    std::string name = "Member" + std::to_string(1000 + i / 3);
    std::memcpy(&k[1], name.data(), std::min<size_t>(name.size(), 10));
    KSDBPutInt32(&k[12], i);  // the record-ID suffix, kept whole
    keys.push_back(k);
  }
  int32_t counter = 0;
  for (auto& k : keys) {
    // InsertKey moves counter on to the position of the new key, counted from 1. The record number
    // and the compression update that follow therefore address the key just inserted.
    page->InsertKey(k.data(), counter);
    page->SetRecordNumber(counter, counter * 10);
    page->UpdateKeyCompression(counter, true, false);
  }
  EXPECT_EQ(page->NumberOfKeys(), 80);
  // Stored plain, 80 keys of 16 bytes with 4-byte record numbers would need 1600 bytes, more than
  // the whole 1024-byte page.
  EXPECT_GT(page->NumberOfKeys(), page->MaximumKeys()) << "a compressed leaf holds more than fits plain";
  EXPECT_FALSE(page->PageDataOverflowed());
  // The size kept up to date insert by insert must equal a full recalculation. A difference would
  // make the page seem to overflow too early or too late.
  int32_t counted = page->CompressedSize();
  page->CalcCompressedSize();
  EXPECT_EQ(page->CompressedSize(), counted);
  // The order matters: the page is released, the changed pages are written, then the header, and
  // only then is the cache emptied. The read below therefore has to decode the stored page.
  x.PutBuffer(b);
  x.FlushBuffers();
  x.WriteHeader(false);
  x.FreeBuffers();

  ASSERT_TRUE(x.GetBuffer(nullptr, 1, 1, false, KSDB_DIRECTION_NONE, b));
  page = static_cast<TKSDBPage*>(b);
  ASSERT_EQ(page->NumberOfKeys(), 80);
  for (int i = 1; i <= 80; ++i) {
    ASSERT_EQ(0, std::memcmp(page->GetKey(i), keys[i - 1].data(), 16)) << i;
    ASSERT_EQ(page->GetRecordNumber(i), i * 10);
  }
  EXPECT_EQ(page->CompressedSize(), counted);
  // Positions run from 1 to the number of keys; one past the end raises an error instead of
  // returning neighbouring memory.
  EXPECT_EQ(EngineErrorOf([&] { page->GetKey(81); }), KSDB_INDEXCORRUPT);
  x.PutBuffer(b);
  x.FreeBuffers();

  // A trailing count beyond the key size is damage, not a read past the page.
  PatchFile(t.IndexName(), 25088 + 13 + 1, {200});
  // Page 1 starts at 25088 and its header takes 13 bytes. A fully compressed entry begins with the
  // shared-prefix count and then the trailing count, so the patch hits the first key's trailing
  // count: 200 against a key of 16 bytes.
  EXPECT_EQ(EngineErrorOf([&] { x.GetBuffer(nullptr, 1, 1, false, KSDB_DIRECTION_NONE, b); }), KSDB_INDEXCORRUPT);
}

// Lower-key counts come from the file: damaged ones as large as a count can
// be add up and step within 32 bits rather than overflow.
TEST(IndexFileTest, DamagedKeyCountsStayWithin32Bits) {
  TSmallTable t("Counts");
  TKSDBBuffer* b = nullptr;
  auto* page = NewByNamePage(t, b);
  ASSERT_NE(page, nullptr);
  TKSDBIndexFile& x = *t.Index;
  page->SetPageType(ptRoot);
  std::vector<uint8_t> key(16, 0);
  int32_t counter = 0;
  for (int i = 0; i < 3; ++i) {
    key[1] = static_cast<uint8_t>('a' + i);
    page->InsertKey(key.data(), counter);
    page->SetLowerKeyCount(counter, i == 2 ? INT32_MIN : INT32_MAX);
  }
  // The first two counts alone add up to 4294967294, which a 32-bit integer cannot hold. The total
  // stops at INT32_MAX instead of wrapping to a negative number.
  EXPECT_EQ(page->GetPageKeyCount(3), INT32_MAX);
  page->IncLowerKeyCount(1);
  EXPECT_EQ(page->GetLowerKeyCount(1), INT32_MAX);
  page->DecLowerKeyCount(3);
  EXPECT_EQ(page->GetLowerKeyCount(3), INT32_MIN);
  x.PutBuffer(b);
  x.FreeBuffers();
}

TEST(IndexFileTest, AddingIndexesIsChecked) {
  TSmallTable t("Adds");
  t.Create(ClubberFields());
  t.Open();
  TKSDBIndexFile& x = *t.Index;
  // The definition is passed by value, so one attempt cannot alter the definition used for the
  // next. A result of 0 means that no engine error was raised.
  auto add = [&](TKSDBIndexDefinition d) { return EngineErrorOf([&] { x.AddSecondaryIndex(d); }); };
  TKSDBIndexDefinition d = ByName();
  d.IndexName = "";
  EXPECT_EQ(add(d), KSDB_INDEXNAMEREQUIRED);
  d.IndexName = "1st";
  EXPECT_EQ(add(d), KSDB_INVALIDINDEXNAME);
  d.IndexName = "ByNotes";
  d.KeyFields[0] = 2;
  EXPECT_EQ(add(d), KSDB_SEARCHCOLREQD);
  d.KeyFieldCount = 129;
  // The definition still names the column refused just before, so this result also shows that the
  // field count is checked ahead of the columns. A definition has room for 128 key fields.
  EXPECT_EQ(add(d), KSDB_INDEXLIMIT);
  EXPECT_EQ(add(ByName()), 0);
  d = ByName();
  // Index names are compared without regard to case or trailing spaces, so this one clashes with
  // ByName.
  d.IndexName = "BYNAME ";
  EXPECT_EQ(add(d), KSDB_INDEXEXISTS);
  for (int i = 2; i <= 30; ++i) {
    d.IndexName = "I" + std::to_string(i);
    ASSERT_EQ(add(d), 0) << i;
  }
  d.IndexName = "I31";
  EXPECT_EQ(add(d), KSDB_INDEXLIMIT);

  // Deleting index 1 moves 2..30 down with their root pages.
  for (int i = 1; i <= 30; ++i) x.SetRootPageNumber(i, 100 + i);
  x.DeleteIndex(1, true);
  EXPECT_EQ(x.IndexCount(), 29);
  EXPECT_EQ(x.GetIndexDefinition(1).IndexName, "I2");
  EXPECT_EQ(x.GetRootPageNumber(1), 102);
  EXPECT_EQ(x.GetIndexDefinition(29).IndexName, "I30");
  EXPECT_EQ(x.GetRootPageNumber(29), 130);
  // The slot freed at the end is cleared along with its root page, so no two slots refer to the
  // same pages.
  EXPECT_EQ(x.GetIndexDefinition(30).KeySize, 0);
  EXPECT_EQ(x.GetRootPageNumber(30), 0);

  TKSDBIndexDefinition primary = ByName();
  primary.IndexName = "";
  // The key is the 12 bytes of the Name field without the 4-byte record-ID suffix that ByName
  // carries.
  primary.KeySize = 12;
  EXPECT_EQ(EngineErrorOf([&] { x.AddPrimaryIndex(primary); }), 0);
  EXPECT_FALSE(x.AutoPrimaryIndex());
  EXPECT_EQ(EngineErrorOf([&] { x.AddPrimaryIndex(primary); }), KSDB_PRIMARYKEYREDEFINE);
  // Slot 0 is not closed up like a secondary slot: deleting a defined primary index puts the
  // automatic one back.
  x.DeleteIndex(0, true);
  EXPECT_TRUE(x.AutoPrimaryIndex());

  // Definitions written and read back.
  x.WriteIndexDefinitions(false);
  x.WriteHeader(false);
  t.Close();
  t.Open();
  EXPECT_EQ(t.Index->IndexCount(), 29);
  EXPECT_EQ(t.Index->GetIndexDefinition(29).IndexName, "I30");
}

TEST(IndexFileTest, CheckAndRepairDefinitions) {
  TSmallTable t("RepairIndex");
  t.Create(ClubberFields());
  t.Open();
  TKSDBIndexFile& x = *t.Index;
  x.AddSecondaryIndex(ByName());
  TKSDBIndexDefinition wide = ByName();
  wide.IndexName = "Wide";
  x.AddSecondaryIndex(wide);
  EXPECT_NO_THROW(x.CheckHeader());

  // GetIndexDefinition gives access to the definition itself, so these assignments damage the open
  // index file in memory.
  x.GetIndexDefinition(0).IndexName = "Oops";
  x.GetIndexDefinition(1).IndexName = "2nd";
  x.GetIndexDefinition(1).KeySize = 15;
  x.GetIndexDefinition(2).KeyFields[0] = 99;  // no such field: nothing left
  x.SetRootPageNumber(1, 5);                   // no pages yet
  EXPECT_EQ(EngineErrorOf([&] { x.CheckHeader(); }), KSDB_HEADERCORRUPT);

  CollectedLog verify;
  // With true as the second argument the errors are only reported. The repair run below finds the
  // same damage again, which shows that nothing was changed here.
  EXPECT_FALSE(x.RepairHeaderTo(&verify, true));
  std::vector<std::string> expected = {
      "Invalid primary index definition",
      "Invalid index name for index 2nd",
      "Invalid key size of 15 for index 2nd",
      "Invalid root page pointer for index 2nd",
      "Invalid field number 99 in index Wide",
      "Invalid key size of 0 for index Wide",
      "Invalid key field count of 1 for index Wide",
  };
  EXPECT_EQ(verify.Lines, expected);

  CollectedLog repair;
  // The result is false because errors were found, even though they have now been fixed. A further
  // run over the repaired definitions returns true.
  EXPECT_FALSE(x.RepairHeaderTo(&repair, false));
  EXPECT_EQ(repair.Lines[1], "Invalid index name for index 2nd, error fixed");
  EXPECT_EQ(repair.Lines[4], "Invalid field number 99 in index Wide, error fixed and field removed from index");
  EXPECT_EQ(repair.Lines[5], "Invalid key size of 0 for index Wide, error fixed and index removed");
  EXPECT_EQ(x.GetIndexDefinition(0).IndexName, "");
  // A name that starts with a digit gets an underscore in front. The key size is worked out again
  // from the fields, 12 + 4 = 16, and the root page that does not exist is set to zero.
  EXPECT_EQ(x.GetIndexDefinition(1).IndexName, "_2nd");
  EXPECT_EQ(x.GetIndexDefinition(1).KeySize, 16);
  EXPECT_EQ(x.GetRootPageNumber(1), 0);
  EXPECT_EQ(x.IndexCount(), 1) << "the index without fields is removed";
  EXPECT_TRUE(x.IndexesAreDirty());
  EXPECT_NO_THROW(x.CheckHeader());
  EXPECT_TRUE(x.RepairHeaderTo(nullptr, true));
}

TEST(IndexFileTest, EncryptedHeaderAndDefinitions) {
  TSmallTable t("SecretIndex", true);
  t.Create(ClubberFields());
  std::vector<uint8_t> b = FileBytes(t.IndexName());
  // In a plain file these two places hold the version 6 and the key size 5. Finding other values
  // shows that both the header and the definition slots are encrypted, and opening the table must
  // bring the plain values back.
  EXPECT_NE(b[8], 6);
  EXPECT_NE(KSDBGetUInt16(&b[512 + 61]), 5);
  t.Open();
  EXPECT_EQ(t.Index->Header().VersionNum, 6);
  EXPECT_TRUE(t.Index->AutoPrimaryIndex());
}

}  // namespace
}  // namespace kstest
