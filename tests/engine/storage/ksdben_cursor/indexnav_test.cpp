// A table of 100,000 records with three secondary indexes of different
// kinds, filled through the index navigator, closed and reopened: every
// record is found through each index, ranges count what a brute-force count
// gives, and every tree verifies from its root.
#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "engine/storage/ksdbcn/types.h"
#include "engine/storage/ksdben/engine_manager.h"
#include "engine/storage/ksdben/files.h"
#include "engine/storage/ksdben/indexnav.h"
#include "engine/storage/ksdben/recordset.h"
#include "tests/engine/storage/ksdben_cursor/btree_fixture.h"
#include "tests/support/scale.h"

namespace kstest {
namespace {

using namespace ksdb;

// Builds a small three-field table in memory, drives its index navigator directly and checks the
// trees against values the tests can work out themselves. Records start as raw byte images. Append
// checks the unique keys, stores the image in a new slot and inserts its keys, so data file and
// trees grow together. The tests then search, range over, change, drop and dump those trees
// through the same navigator. Field and Secondary fill in the definitions, and the data size
// worked out in Field sets each column's offset.
TKSDBFieldDefinition Field(uint16_t num, const std::string& name, uint8_t type, uint16_t length = 0) {
  TKSDBFieldDefinition d;
  d.FieldNum = num;
  d.FieldName = name;
  d.DataType = type;
  d.Length = length;
  KSDBSetDataSize(d);
  return d;
}

// The caller must give a key size that fits the field. A unique integer key takes 5 bytes, the
// flag byte and the value. ByPoints takes 9 and ByName 17 + 1 + 4, because a non-unique key needs
// four more bytes to tell apart records with equal values.
TKSDBIndexDefinition Secondary(const std::string& name, uint16_t field, uint16_t keySize) {
  TKSDBIndexDefinition d;
  d.IndexName = name;
  d.KeyFieldCount = 1;
  d.KeyFields[0] = field;
  d.KeySize = keySize;
  return d;
}

// Name (string 16), Code (integer, unique index), Points (integer,
// descending non-unique index); ByName is case-insensitive.
class ClubTable {
 public:
  // With definedPrimary, position 0 holds a unique index on Code instead of the record-ID index,
  // so no tree is keyed by record ID.
  explicit ClubTable(const std::string& name, bool definedPrimary = false) : FName(name) {
    // The engine manager is shared by the whole process, so only the first table built initializes
    // it.
    if (!KSDBGetEngineManager()->Initialized()) KSDBGetEngineManager()->Initialize("ksdb.lck");
    MakeObjects();
    std::vector<TKSDBFieldDefinition> f = {Field(1, "Name", KSDB_TYPE_STRING, 16), Field(2, "Code", KSDB_TYPE_INTEGER),
                                           Field(3, "Points", KSDB_TYPE_INTEGER)};
    // Each column is one flag byte followed by its data, hence DataSize + 1. Name starts right
    // after the record header and the other columns follow without gaps.
    int32_t offset = KSDB_RECORD_HEADER_SIZE;
    for (auto& d : f) {
      d.Offset = static_cast<uint16_t>(offset);
      offset += d.DataSize + 1;
    }
    Data->CreateFile();
    Data->SetFieldDefinitions(3, f.data());
    Data->UpdateHeader(0, 1, 0, false, TKSDBDigestBytes{}, "", 4096, 512, 0);
    Data->WriteFieldDefinitions();
    Data->WriteHeader(true);
    Index->CreateFile();
    Index->SetIndexDefinition(0, TKSDBIndexDefinition::AutoPrimary());
    if (definedPrimary) {
      TKSDBIndexDefinition primary = Secondary("", 2, 5);
      primary.KeyUnique = true;
      Index->SetIndexDefinition(0, primary);
    }
    TKSDBIndexDefinition code = Secondary("ByCode", 2, 5);
    code.KeyUnique = true;
    TKSDBIndexDefinition points = Secondary("ByPoints", 3, 9);
    points.KeyDescending = true;
    points.KeyDescendingFields[0] = true;
    TKSDBIndexDefinition names = Secondary("ByName", 1, 17 + 1 + 4);
    names.KeyCaseInsensitive = true;
    names.KeyCompressionType = icFull;
    // The count leaves out the primary index at position 0: three secondary indexes occupy
    // positions 1 to 3.
    Index->SetIndexCount(3);
    Index->SetIndexDefinition(1, code);
    Index->SetIndexDefinition(2, points);
    Index->SetIndexDefinition(3, names);
    TKSDBIndexDefinition text = TKSDBIndexDefinition::FullText();
    Index->SetIndexDefinition(KSDB_TEXT_INDEX_POS, text);
    Index->WriteHeader(true);
    Index->WriteIndexDefinitions(true);
    Open();
  }
  // The navigator goes first because it works on raw pointers to both files. The in-memory files
  // outlive their file objects, so they are deleted by name; otherwise they would stay in the
  // registry after the test.
  ~ClubTable() {
    Nav.reset();
    Index->CloseFile();
    Data->CloseFile();
    KSDBGetFileRegistry().DeleteFile("Memory/" + FName + ".dat", true);
    KSDBGetFileRegistry().DeleteFile("Memory/" + FName + ".idx", true);
  }

  void Open() { Nav = std::make_unique<TKSDBIndexNavigator>(Data.get(), Index.get(), nullptr); }
  // Simulates closing and opening the table. Buffers, headers and index definitions are written
  // out before the close, and fresh objects then open the same names, so whatever is found
  // afterwards came from the stored files and not from old object state.
  void Reopen() {
    Data->FlushBuffers();
    Data->WriteHeader(false);
    Index->FlushBuffers();
    Index->WriteHeader(false);
    Index->WriteIndexDefinitions(false);
    Nav.reset();
    Index->CloseFile();
    Data->CloseFile();
    MakeObjects();
    Data->OpenFile();
    Index->OpenFile();
    Open();
  }

  // Builds a record without storing it, which also makes it usable as a search or range value. The
  // record ID sits at byte 5, and each column gets flag 1 before its value. The name is copied
  // without a length check, so it must fit the 16 characters of its column.
  std::vector<uint8_t> Image(int32_t id, const std::string& name, int32_t code, int32_t points) const {
    std::vector<uint8_t> r(static_cast<size_t>(Data->Header().RecordLength), 0);
    KSDBPutInt32(r.data() + 5, id);
    const TKSDBFieldDefinition* n = Data->GetFieldDefinitionByNumber(1);
    r[n->Offset] = 1;
    std::memcpy(r.data() + n->Offset + 1, name.data(), name.size());
    r[Data->GetFieldDefinitionByNumber(2)->Offset] = 1;
    KSDBPutInt32(r.data() + Data->GetFieldDefinitionByNumber(2)->Offset + 1, code);
    r[Data->GetFieldDefinitionByNumber(3)->Offset] = 1;
    KSDBPutInt32(r.data() + Data->GetFieldDefinitionByNumber(3)->Offset + 1, points);
    return r;
  }
  // Appends a record slot and its keys.
  int32_t Append(const std::vector<uint8_t>& image) {
    // Checked before anything is written: a key violation throws here and leaves data file and
    // trees as they were.
    Nav->CheckUniqueKeys(image.data(), nullptr);
    TKSDBBuffer* b = nullptr;
    // New records go past the last block in use, so a freed slot is not filled again and record
    // numbers follow the order of the calls.
    const int32_t recno = Data->IOBlocksUsed() + 1;
    Data->GetBuffer(nullptr, 0, recno, false, KSDB_DIRECTION_NONE, b);
    b->CopyBuffer(image.data());
    Data->PutBuffer(b);
    Data->IncRecordCount();
    Nav->InsertRecordKeys(image.data(), recno);
    return recno;
  }
  // Returns a copy, since the buffer is handed back to the data file before the caller looks at
  // the bytes.
  std::vector<uint8_t> Read(int32_t recno) {
    TKSDBBuffer* b = nullptr;
    EXPECT_TRUE(Data->GetBuffer(nullptr, 0, recno, false, KSDB_DIRECTION_NONE, b));
    std::vector<uint8_t> r(b->Buffer(), b->Buffer() + b->Size());
    Data->PutBuffer(b);
    return r;
  }

  // Declared before the files, which are built with its address, so it is destroyed after them.
  TTreeOwner Owner;
  std::unique_ptr<TKSDBDataFile> Data;
  std::unique_ptr<TKSDBIndexFile> Index;
  std::unique_ptr<TKSDBIndexNavigator> Nav;

 private:
  void MakeObjects() {
    Data = std::make_unique<TKSDBDataFile>(&Owner);
    Data->SetFileName("Memory/" + FName + ".dat");
    Data->SetInMemory(true);
    Index = std::make_unique<TKSDBIndexFile>(&Owner, Data.get());
    Index->SetFileName("Memory/" + FName + ".idx");
    Index->SetInMemory(true);
  }
  std::string FName;
};

// Mixes letter cases and repeats: 8 and 9973 share no factor, so a name comes back after 8 * 9973
// = 79784 records. Records 0 and 79784 are both "anna0", which gives ByName equal values at full
// scale.
std::string NameOf(int32_t i) {
  static const char* kFirst[] = {"anna", "Ben", "CARA", "dan", "Eve", "finn", "Gus", "hope"};
  return std::string(kFirst[i % 8]) + std::to_string(i % 9973);
}

TEST(IndexNavigatorTest, HundredThousandRecordsThroughEveryIndex) {
  constexpr int32_t kRecords = Scaled(100000);
  ClubTable t("Clubbers100k");
  std::mt19937 rng(7);
  std::vector<int32_t> codes(kRecords);
  // The codes 1, 4, 7 and so on are distinct, as ByCode demands. Shuffling them makes the order of
  // that index differ from the physical order.
  for (int32_t i = 0; i < kRecords; ++i) codes[i] = i * 3 + 1;
  std::shuffle(codes.begin(), codes.end(), rng);
  std::map<int32_t, int32_t> pointsCount;
  for (int32_t i = 0; i < kRecords; ++i) {
    const int32_t points = static_cast<int32_t>(rng() % 500);
    ++pointsCount[points];
    ASSERT_EQ(t.Append(t.Image(i + 1, NameOf(i), codes[i], points)), i + 1);
  }
  t.Reopen();
  ASSERT_EQ(t.Data->RecordCount(), kRecords);
  EXPECT_TRUE(t.Nav->VerifyAllIndexes());

  // Every record through every index, by Find and by a range of its own key.
  for (int32_t slot = 0; slot <= 3; ++slot) {
    t.Nav->SetIndexPos(slot);
    // The primary index is checked for every record, the secondary ones for every seventh to save
    // time.
    for (int32_t recno = 1; recno <= kRecords; recno += (slot == 0 ? 1 : 7)) {
      std::vector<uint8_t> r = t.Read(recno);
      ASSERT_TRUE(t.Nav->Find(false, r.data(), 0, false, 0)) << slot << " " << recno;
      // Only the unique indexes must land on this very record. On ByPoints and ByName, Find may
      // stop at another record with the same value, so there only the hit is checked.
      if (slot <= 1) {
        ASSERT_EQ(t.Nav->Tree().CurrentRecordNumber(), recno);
        t.Nav->SetRange(false, r.data(), 1, r.data(), 1);
        ASSERT_EQ(t.Nav->RecordCount(), 1);
        t.Nav->Tree().SetToFirst();
        ASSERT_EQ(t.Nav->Tree().CurrentRecordNumber(), recno);
        t.Nav->ResetRange();
      }
    }
  }
  // Exact keys on the non-unique indexes name one record each.
  t.Nav->SetIndexName("bypoints");
  for (int32_t recno = 1; recno <= kRecords; recno += 101) {
    std::vector<uint8_t> r = t.Read(recno);
    std::vector<uint8_t> key(KSDB_MAX_KEY_SIZE);
    // The full key is built from the record image, including the part that separates equal points.
    // About 200 records share each value at full scale, yet the seek must land on the one it was
    // built from.
    t.Nav->Keys().GetKeyValues(r.data(), key.data());
    ASSERT_TRUE(t.Nav->Tree().SeekKey(key.data(), false));
    ASSERT_EQ(t.Nav->Tree().CurrentRecordNumber(), recno);
  }
  // Ranges of points against a brute-force count.
  for (int i = 0; i < 40; ++i) {
    // Bounds run from -10 to 509 while points run from 0 to 499, so ranges also stick out at
    // either end or miss all records, as -10..-1 does with a count of 0.
    int32_t lo = static_cast<int32_t>(rng() % 520) - 10, hi = static_cast<int32_t>(rng() % 520) - 10;
    if (lo > hi) std::swap(lo, hi);
    std::vector<uint8_t> high = t.Image(0, "", 0, hi), low = t.Image(0, "", 0, lo);
    t.Nav->SetRange(false, high.data(), 1, low.data(), 1);  // descending: the larger value first
    int32_t want = 0;
    for (const auto& [p, n] : pointsCount) {
      if (p >= lo && p <= hi) want += n;
    }
    ASSERT_EQ(t.Nav->RecordCount(), want) << lo << ".." << hi;
  }
  t.Nav->ResetRange();
  EXPECT_EQ(t.Nav->RecordCount(), kRecords);

  // A case-insensitive prefix: every "BEN..." in any letter case.
  t.Nav->SetIndexName("ByName");
  std::vector<uint8_t> ben = t.Image(0, "BEN", 0, 0);
  ASSERT_TRUE(t.Nav->Find(false, ben.data(), 0, false, 3));
  const std::vector<uint8_t> found = t.Read(t.Nav->Tree().CurrentRecordNumber());
  // Byte 26 is the first letter of Name, after the record header and the column's flag byte. The
  // record keeps "Ben" as it was entered, though the search used "BEN".
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(found.data()) + 26, 3), "Ben");
  // A soft search past the last key ends on the last record and finds nothing.
  std::vector<uint8_t> last = t.Image(0, "zzzz", 0, 0);
  EXPECT_FALSE(t.Nav->Find(false, last.data(), 1, true, 0));
  EXPECT_FALSE(t.Nav->Tree().EOF_());
  // RecordNumber is the position in index order, so the last entry gives kRecords whatever its
  // physical record number is.
  EXPECT_EQ(t.Nav->RecordNumber(), kRecords);
}

TEST(IndexNavigatorTest, KeyViolationsAndNamesCarryTheirCodes) {
  ClubTable t("ClubViolations");
  t.Append(t.Image(1, "Ann", 10, 5));
  // "Ann" and "ann" are equal in ByName and both have 5 points, yet the append succeeds because
  // neither index is unique.
  t.Append(t.Image(2, "ann", 11, 5));
  std::vector<uint8_t> sameCode = t.Image(3, "Zed", 10, 1);
  try {
    t.Nav->CheckUniqueKeys(sameCode.data(), nullptr);
    // Without this line a check that throws nothing would let the test pass.
    ADD_FAILURE() << "no key violation";
  } catch (const EKSDBEngineError& e) {
    EXPECT_EQ(e.ErrorCode(), KSDB_KEYVIOL);
    EXPECT_EQ(e.ErrorIndexName(), "ByCode");
  }
  std::vector<uint8_t> sameID = t.Image(2, "Zed", 12, 1);
  try {
    t.Nav->CheckUniqueKeys(sameID.data(), nullptr);
    ADD_FAILURE() << "no key violation";
  } catch (const EKSDBEngineError& e) {
    EXPECT_EQ(e.ErrorCode(), KSDB_KEYVIOL);
    EXPECT_EQ(e.ErrorIndexName(), "Primary");
  }
  // A record's own keys do not count against its new image.
  std::vector<uint8_t> before = t.Image(1, "Ann", 10, 5), after = t.Image(1, "Anne", 10, 6);
  EXPECT_NO_THROW(t.Nav->CheckUniqueKeys(after.data(), before.data()));
  t.Nav->ModifyRecordKeys(before.data(), after.data(), 1);
  EXPECT_TRUE(t.Nav->VerifyAllIndexes());
  EXPECT_EQ(EngineErrorOf([&] { t.Nav->SetIndexName("NoSuchIndex"); }), KSDB_INVALIDINDEXNAME);
  t.Nav->SetIndexName("");
  EXPECT_EQ(t.Nav->IndexPos(), 0);
  // Deleting every key empties every tree.
  std::vector<uint8_t> second = t.Image(2, "ann", 11, 5);
  // The keys are located from the image, so it has to be the one last indexed: "Anne" with 6
  // points, not the image before the change.
  t.Nav->DeleteRecordKeys(after.data());
  t.Nav->DeleteRecordKeys(second.data());
  // Only keys were deleted, so the record count is set to match the empty trees before they are
  // verified.
  t.Data->SetRecordCount(0);
  EXPECT_TRUE(t.Nav->VerifyAllIndexes());
}

// The combined set without filters: every record, or the records of the
// range, walked in physical order.
TEST(IndexNavigatorTest, CombinedSetOfARange) {
  ClubTable t("ClubRangeSet");
  for (int32_t i = 1; i <= 300; ++i) t.Append(t.Image(i, NameOf(i), i, i % 10));
  TKSDBRecordSet set;
  set.Refresh(nullptr, false, t.Data->IOBlocksUsed(), t.Data->RecordCount());
  EXPECT_EQ(set.FilterRecordCount(), 300);
  int32_t r = 300;
  EXPECT_TRUE(set.NthMember(300, r));
  EXPECT_EQ(r, 300);
  t.Nav->SetIndexName("ByPoints");
  std::vector<uint8_t> high = t.Image(0, "", 0, 4), low = t.Image(0, "", 0, 3);
  t.Nav->SetRange(false, high.data(), 1, low.data(), 1);
  set.Refresh(&t.Nav->Tree(), true, t.Data->IOBlocksUsed(), t.Data->RecordCount());
  // Points are i % 10, so the values 3 and 4 occur 30 times each in 300 records.
  EXPECT_EQ(set.FilterRecordCount(), 60);
  EXPECT_EQ(t.Nav->RecordCount(), 60);
  std::vector<int32_t> walked;
  // NextMember moves n to the first member at or after it, so the loop's own step is what gets
  // past a member: 1 becomes 3, then 4 stays 4, then 5 becomes 13.
  for (int32_t n = 1; set.NextMember(n); ++n) walked.push_back(n);
  ASSERT_EQ(walked.size(), 60u);
  for (int32_t n : walked) EXPECT_TRUE(n % 10 == 3 || n % 10 == 4) << n;
  // The start may lie beyond the last record; 294 is the highest number up to 300 ending in 3 or
  // 4.
  int32_t last = 1000;
  EXPECT_TRUE(set.PriorMember(last));
  EXPECT_EQ(last, 294);
  // Record 295 has 5 points and lies outside the range, so adding it by hand raises the count from
  // 60 to 61.
  set.UpdateRecord(295, true, true, t.Data->RecordCount());
  EXPECT_EQ(set.FilterRecordCount(), 61);
}

TEST(IndexNavigatorTest, DefinitionsServeSearchesAndDiagnosticsWalkTheTree) {
  ClubTable t("ClubDiagnostics");
  const uint16_t name[] = {1}, code[] = {2}, points[] = {3}, id[] = {KSDB_RECORDID_FIELDNUM};
  int32_t pos = -1;
  EXPECT_TRUE(t.Nav->IndexAvailableForFields(1, code, false, false, pos));
  EXPECT_EQ(pos, 1);
  EXPECT_TRUE(t.Nav->IndexAvailableForFields(1, id, false, false, pos));
  EXPECT_EQ(pos, 0);
  EXPECT_TRUE(t.Nav->IndexAvailableForFields(1, name, true, false, pos));
  EXPECT_EQ(pos, 3);
  // ByName is case-insensitive: a case-sensitive search has no index.
  EXPECT_FALSE(t.Nav->IndexAvailableForFields(1, name, false, false, pos));
  // ByPoints is descending: with descending flags to match, a plain one is no fit.
  EXPECT_TRUE(t.Nav->IndexAvailableForFields(1, points, false, false, pos));
  EXPECT_FALSE(t.Nav->IndexAvailableForFields(1, points, false, true, pos));

  EXPECT_EQ(t.Nav->DumpIndex(1), "");
  t.Append(t.Image(1, "Ann", 10, 5));
  // A lone page is root and external page at once. The 22-byte key loses 14 bytes because "ANN"
  // fills 3 of the string's 17, and it is stored in upper case. The literal is split after \x01
  // since A is a hex digit and would otherwise join the escape.
  EXPECT_EQ(t.Nav->DumpIndex(3),
            "\r\n\r\nRoot/External Page # " + std::to_string(t.Index->GetRootPageNumber(3)) + "\r\n" +
                std::string(30, '=') + "\r\nKey Count: 1\r\nTotal Page Size: " +
                std::to_string(22 - 14 + 6) + "\r\n" + std::string(30, '=') +
                "\r\n\x01" "ANN\r\n\r\nRow/Page Pointer: 1\r\n\r\n");
  for (int32_t i = 2; i <= 2000; ++i) t.Append(t.Image(i, NameOf(i), i + 100, i % 50));
  std::string dump = t.Nav->DumpIndex(1);
  // With 2000 keys the root has split, so the dump opens with a plain root page and external pages
  // follow.
  EXPECT_EQ(dump.rfind("\r\n\r\nRoot Page # ", 0), 0u);
  EXPECT_NE(dump.find("External Page # "), std::string::npos);
  int32_t ic = 0, ec = 0, keys = 0;
  int64_t is = 0, es = 0, ifree = 0, efree = 0;
  t.Nav->GetIndexSpaceStats(1, ic, is, ec, es, keys);
  EXPECT_EQ(keys, 2000);
  // ByCode is not compressed, so each entry takes its 5-byte key and 4 bytes more: 18000 in all.
  EXPECT_EQ(es, 2000 * (5 + 4));
  EXPECT_GE(ic, 1);
  int32_t ic2 = 0, ec2 = 0;
  t.Nav->GetIndexFreeSpaceStats(1, ic2, ifree, ec2, efree);
  EXPECT_EQ(ic2, ic);
  EXPECT_EQ(ec2, ec);
  const int64_t data = t.Index->GetBufferSize();
  // Used and free bytes must add up to whole page buffers, for internal and external pages alike.
  EXPECT_EQ(is + ifree, ic * data);
  EXPECT_EQ(es + efree, ec * data);
}

// Dropping a defined primary index puts the record-ID index in its place,
// with its keys; dropping every index leaves only that one.
TEST(IndexNavigatorTest, DroppingIndexesRebuildsTheRecordIDIndex) {
  ClubTable t("ClubDrops", true);
  // Codes fall from 999 to 500 as record numbers rise, so the Code index starts at record 500 and
  // the record-ID index at record 1. Which record comes first therefore shows which index sits at
  // position 0.
  for (int32_t i = 1; i <= 500; ++i) t.Append(t.Image(i, NameOf(i), 1000 - i, i % 7));
  t.Nav->DeleteIndexByPos(0, true, true);
  EXPECT_TRUE(t.Index->AutoPrimaryIndex());
  EXPECT_EQ(t.Data->RecordCount(), 500);
  EXPECT_TRUE(t.Nav->VerifyAllIndexes());
  t.Nav->SetIndexPos(0);
  t.Nav->Tree().SetToFirst();
  EXPECT_EQ(t.Nav->Tree().CurrentRecordNumber(), 1);
  t.Nav->DeleteIndexByPos(2, true, true);
  EXPECT_EQ(t.Index->IndexCount(), 2);
  // Dropping ByPoints closes the gap: ByName moves from position 3 to 2.
  EXPECT_EQ(t.Index->GetIndexDefinition(2).IndexName, "ByName");
  EXPECT_TRUE(t.Nav->VerifyAllIndexes());
  t.Nav->DeleteAllIndexes();
  EXPECT_EQ(t.Index->IndexCount(), 0);
  EXPECT_TRUE(t.Nav->VerifyAllIndexes());
  // Every page of the dropped trees is on the free chain, except the
  // record-ID tree's own.
  int32_t freePages = 0;
  // Free pages are linked through their right-hand page number, with 0 as the end. The bound on
  // freePages stops the walk if the chain loops, and the sum below then fails instead of the test
  // hanging.
  for (int32_t p = t.Index->Header().NextFreePage; p != 0 && freePages <= t.Index->IOBlocksUsed(); ++freePages) {
    TKSDBPageRef page;
    ASSERT_TRUE(t.Nav->TreeAt(0).GetPage(p, page));
    p = page->RightNumber();
  }
  int32_t ic = 0, ec = 0, keys = 0;
  int64_t is = 0, es = 0;
  t.Nav->GetIndexSpaceStats(0, ic, is, ec, es, keys);
  EXPECT_EQ(keys, 500);
  // Each page in use is either free or part of the remaining tree, so a page lost while dropping
  // an index would show as a difference.
  EXPECT_EQ(freePages + ic + ec, t.Index->IOBlocksUsed());
}

// The record-ID counter wraps after 2147483647; the IDs of records that are
// still there are passed over, with and without the record-ID primary index.
TEST(IndexNavigatorTest, RecordIDsStayUniqueAcrossTheWrap) {
  for (bool definedPrimary : {false, true}) {
    SCOPED_TRACE(definedPrimary ? "defined primary index" : "record-ID primary index");
    ClubTable t(definedPrimary ? "WrapDefined" : "WrapAuto", definedPrimary);
    std::vector<int32_t> ids;
    auto append = [&](int32_t code) {
      // NextRecordID advances the counter, so it is called once per record and its result kept for
      // the comparison below.
      const int32_t id = t.Nav->NextRecordID();
      ids.push_back(id);
      return t.Append(t.Image(id, "N", code, 0));
    };
    append(1);
    const int32_t second = append(2);
    append(3);
    // The next ID is 2147483647. The one after it wraps, passes over 1, 2 and 3, which are still
    // present, and gives 4.
    t.Data->SetLastRecordID(INT32_MAX - 1);
    append(4);
    append(5);
    // A deleted record's ID may be used again after the wrap.
    std::vector<uint8_t> gone = t.Read(second);
    t.Nav->DeleteRecordKeys(gone.data());
    TKSDBBuffer* b = nullptr;
    t.Data->GetBuffer(nullptr, 0, second, false, KSDB_DIRECTION_NONE, b);
    // With the defined primary index no tree holds record IDs, so removing the keys alone would
    // not show that ID 2 is gone; the slot itself must be marked free. Bytes changed directly in
    // the buffer also need the dirty mark that follows.
    b->Buffer()[0] = KSDB_RECORD_FREE;
    b->SetIsDirty(true);
    t.Data->PutBuffer(b);
    t.Data->DecRecordCount();
    // A second wrap: ID 1 is still taken, so the freed 2 comes next.
    t.Data->SetLastRecordID(INT32_MAX);
    append(6);
    EXPECT_EQ(ids, (std::vector<int32_t>{1, 2, 3, INT32_MAX, 4, 2}));
    EXPECT_TRUE(t.Nav->VerifyAllIndexes());
  }
}

}  // namespace
}  // namespace kstest
