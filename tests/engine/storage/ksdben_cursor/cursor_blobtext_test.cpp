// BLOB values and full-text words through the cursor's own appends,
// modifications and deletions on a real table.
#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "engine/storage/ksdben/blobfile.h"
#include "engine/storage/ksdben/table_manager.h"
#include "engine/storage/ksdblb/os.h"
#include "tests/support/ksdb_tables.h"
#include "tests/support/temp_dir.h"

namespace kstest {
namespace {

using namespace ksdb;
using namespace kstest::tables;

// Name (string 40) and Notes (memo) in the full-text index, Photo (BLOB,
// compressed) outside it.
class CursorBlobText : public ::testing::Test {
 protected:
  void SetUp() override {
    session = std::make_unique<TSession>(dir.path());
    CreateNotes("Notes");
    cursor = session->Open("Notes");
  }
  void TearDown() override {
    if (cursor != nullptr) cursor->Destroy();
    session.reset();
  }

  void CreateNotes(const std::string& table) {
    TKSDBTableDefinition definition;
    definition.NewDescription = "Club notes";
    definition.FieldDefinitions = {MakeField(1, "Name", KSDB_TYPE_STRING, 40),
                                   MakeField(2, "Notes", KSDB_TYPE_BLOB, 0, KSDB_SUBTYPE_MEMO),
                                   MakeField(3, "Photo", KSDB_TYPE_BLOB, 0, KSDB_SUBTYPE_GRAPHIC)};
    definition.FieldDefinitions[2].Compression = 6;
    LayOutFields(definition.FieldDefinitions);
    definition.IndexDefinitions[0] = TKSDBIndexDefinition::AutoPrimary();
    TKSDBIndexDefinition text = TKSDBIndexDefinition::FullText();
    text.KeyFieldCount = 2;
    text.KeyFields[0] = 1;
    text.KeyFields[1] = 2;
    definition.IndexDefinitions[KSDB_TEXT_INDEX_POS] = text;
    TKSDBTableManager* made = session->Db().CreateTable(table, definition, false, true, false);
    session->Db().CloseTable(made, true, false, false, false);
  }

  // Sets the memo of Record (opened for writing and posted by the caller).
  void SetBlob(std::vector<uint8_t>& record, int32_t field, const std::string& value) {
    int32_t size = 0;
    cursor->OpenBlob(field, record.data(), KSDB_BLOB_READWRITE, false, false, size);
    cursor->TruncateBlob(field, record.data(), 0);
    cursor->PutBlob(field, record.data(), 0, value.data(), static_cast<int32_t>(value.size()));
  }
  void FreeBlobs(std::vector<uint8_t>& record) {
    for (int32_t field : {2, 3}) {
      if (cursor->ValidBlobHandle(field, record.data())) cursor->FreeBlob(field, record.data(), false, false);
    }
  }
  std::string GetBlob(std::vector<uint8_t>& record, int32_t field) {
    int32_t size = 0;
    cursor->OpenBlob(field, record.data(), KSDB_BLOB_READ, false, false, size);
    std::string value(static_cast<size_t>(size), '\0');
    int32_t actual = 0;
    if (size > 0) cursor->GetBlob(field, record.data(), 0, value.data(), size, actual);
    cursor->FreeBlob(field, record.data(), false, false);
    return value;
  }
  void Append(const std::string& name, const std::string& notes) {
    std::vector<uint8_t> r(cursor->RecordSize(), 0);
    cursor->InitRecord(r.data());
    cursor->PutField(1, r.data(), name.c_str());
    if (!notes.empty()) SetBlob(r, 2, notes);
    cursor->AppendRecord(r.data());
    FreeBlobs(r);
  }
  // Goes to the record with physical number N (in physical order).
  // With Edit an edit starts (the record is locked until the post).
  std::vector<uint8_t> Record(int32_t n, bool edit = false) {
    cursor->SetIndexPos(KSDB_PHYSICAL_ORDER);
    cursor->SetCurrentRecord(n);
    std::vector<uint8_t> r(cursor->RecordSize());
    EXPECT_EQ(cursor->GetCurrentRecord(r.data()), 0);
    if (edit) {
      EXPECT_EQ(cursor->GetCurrentRecord(r.data(), true), 0);
    }
    return r;
  }
  std::set<int32_t> Found(uint16_t field, const std::string& search) {
    TKSDBSparseBitmap set;
    set.SetBitCount(cursor->PhysicalRecordsUsed());
    cursor->BuildTextSearchSet(set, field, search, field == 1 ? "Name" : "Notes");
    std::set<int32_t> out;
    int32_t n = 0;
    while (set.NextBitSet(n)) out.insert(n);
    return out;
  }
  int32_t BlocksUsed() { return cursor->PhysicalBlocksUsed(); }

  TempDir dir;
  std::unique_ptr<TSession> session;
  TKSDBCursor* cursor = nullptr;
};

TEST_F(CursorBlobText, PostedValuesReadBackAndFreedChainsAreReused) {
  const std::string longText(5000, 'x');
  Append("Ann", "Trek night");
  Append("Bob", longText);
  std::vector<uint8_t> r = Record(2, true);
  EXPECT_EQ(GetBlob(r, 2), longText);

  // A compressed BLOB written through a modify.  A rewrite goes into a
  // chain of its own and the record's old chain is freed once the record is
  // written: after the first rewrite, rewrites of one size take freed blocks
  // and the file stops growing.
  std::string photo;
  for (int i = 0; i < 3000; ++i) photo += static_cast<char>(i * 7 % 251);
  SetBlob(r, 3, photo);
  cursor->ModifyRecord(r.data());
  FreeBlobs(r);
  int32_t used = 0;
  for (const char c : {'w', 'v', 'y'}) {
    r = Record(2, true);
    SetBlob(r, 2, std::string(5000, c));
    cursor->ModifyRecord(r.data());
    FreeBlobs(r);
    if (c != 'w') {
      EXPECT_EQ(BlocksUsed(), used) << c;
    }
    used = BlocksUsed();
  }
  cursor->CloseCursor();
  cursor->OpenCursor();
  r = Record(2);
  EXPECT_EQ(GetBlob(r, 3), photo);
  EXPECT_EQ(GetBlob(r, 2), std::string(5000, 'y'));
  int32_t actual = 0;
  char byte = 0;
  EXPECT_EQ(EngineErrorOf([&] { cursor->GetBlob(2, r.data(), -1, &byte, 1, actual); }), KSDB_INVALIDBLOBHANDLE)
      << "a field that holds no open BLOB";

  // Table properties of the open and of the closed table.
  EXPECT_EQ(cursor->Description(), "Club notes");
  EXPECT_FALSE(cursor->Encrypted());
  EXPECT_GT(cursor->PhysicalPagesUsed(), 0);
  const double updated = cursor->LastUpdated();
  EXPECT_GT(updated, 40000.0);
  cursor->CloseCursor();
  EXPECT_EQ(cursor->Description(), "Club notes");
  EXPECT_DOUBLE_EQ(cursor->LastUpdated(), updated);
  EXPECT_EQ(cursor->PhysicalBlocksUsed(), 0);
  cursor->OpenCursor();
  r = Record(2);

  // Deleting frees the record's chains: the next record set into its slot
  // takes freed blocks, and a memo the new record never set stays blank.
  cursor->DeleteRecord(r.data());
  Append("Cy", "");
  EXPECT_EQ(BlocksUsed(), used);
  r = Record(2, true);
  std::vector<uint8_t> name(41);
  bool blank = false;
  cursor->GetField(2, r.data(), name.data(), blank);
  EXPECT_TRUE(blank);
  EXPECT_EQ(GetBlob(r, 2), "");
  SetBlob(r, 2, std::string(4000, 'z'));
  cursor->ModifyRecord(r.data());
  FreeBlobs(r);
  EXPECT_EQ(BlocksUsed(), used) << "the new record did not reuse the deleted record's blocks";
  r = Record(2);
  EXPECT_EQ(GetBlob(r, 2), std::string(4000, 'z'));
}

// Another session rewrites a memo after this one read the record, and gives
// the old chain's blocks to another record.  Reading the memo through the
// record read before finds the record's new chain (or, while this session
// still holds the old chain unchanged in its cache and does not check the
// files at every operation, the old value): never a memo reported damaged.
TEST_F(CursorBlobText, AMemoRewrittenElsewhereIsReadFromTheRecordsNewChain) {
  const std::string before(900, 'a');
  const std::string after(2500, 'A');
  int tables = 0;
  for (const bool strict : {false, true}) {
    for (const bool cached : {false, true}) {
      SCOPED_TRACE(std::string(strict ? "strict" : "default") + (cached ? ", old chain cached" : ""));
      session->Session().SetStrictChangeDetection(strict);
      const std::string table = "Shared" + std::to_string(++tables);
      CreateNotes(table);
      TSession other(dir.path());
      // Runs Change on the other session's cursor.
      auto elsewhere = [&](const std::function<void()>& Change) {
        TKSDBCursor* mine = cursor;
        cursor = other.Open(table);
        Change();
        cursor->Destroy();
        cursor = mine;
      };
      elsewhere([&] {
        Append("Ann", before);
        Append("Ben", "short");
      });
      cursor->Destroy();
      cursor = session->Open(table);
      std::vector<uint8_t> stale = Record(1);
      if (cached) {
        ASSERT_EQ(GetBlob(stale, 2), before);
      }
      elsewhere([&] {
        for (const auto& [n, value] : {std::pair{1, after}, std::pair{2, std::string(before.size(), 'b')}}) {
          std::vector<uint8_t> r = Record(n, true);
          SetBlob(r, 2, value);
          cursor->ModifyRecord(r.data());
          FreeBlobs(r);
        }
      });
      std::string read;
      EXPECT_EQ(EngineErrorOf([&] { read = GetBlob(stale, 2); }), 0);
      if (cached && !strict) {
        EXPECT_TRUE(read == before || read == after) << read.size();
      } else {
        EXPECT_EQ(read, after);
      }
    }
  }
}

TEST_F(CursorBlobText, IndexAnswerEqualsValueSearchAfterOwnChanges) {
  std::mt19937 rng(81);
  const std::vector<std::string> words = {"sparks", "trek",  "t&t",    "cubbies", "puggles", "the",
                                          "and",    "spark", "tracks", "journey", "club",    "clubs"};
  auto pick = [&](size_t n) { return std::uniform_int_distribution<size_t>(0, n - 1)(rng); };
  auto text = [&](size_t most) {
    std::string s;
    const size_t n = pick(most);
    for (size_t i = 0; i < n; ++i) s += words[pick(words.size())] + " ";
    return s;
  };
  std::map<int32_t, std::pair<std::string, std::string>> live;  // by record number
  for (int i = 0; i < 60; ++i) {
    const std::string name = text(4), notes = text(12);
    Append(name, notes);
    live[cursor->PhysicalRecordNumber()] = {name, notes};
  }
  for (int step = 0; step < 60; ++step) {
    auto it = live.begin();
    std::advance(it, static_cast<long>(pick(live.size())));
    const bool remove = pick(4) == 0;
    std::vector<uint8_t> r = Record(it->first, !remove);
    if (remove) {
      cursor->DeleteRecord(r.data());
      live.erase(it);
      continue;
    }
    const std::string name = text(4);
    cursor->PutField(1, r.data(), name.c_str());
    it->second.first = name;
    if (pick(2) == 0) {
      it->second.second = text(12);
      SetBlob(r, 2, it->second.second);
    }
    cursor->ModifyRecord(r.data());
    FreeBlobs(r);
  }
  for (int round = 0; round < 60; ++round) {
    std::string search = words[pick(words.size())];
    if (pick(3) == 0) search = search.substr(0, 1 + pick(search.size())) + "*";
    if (pick(2) == 0) search += " " + words[pick(words.size())];
    for (uint16_t field : {uint16_t{1}, uint16_t{2}}) {
      TKSDBLocaleStringList list;
      cursor->BuildTextWordList("Name", true, false, list, search.data(), static_cast<int32_t>(search.size()));
      bool onlyStops = true;
      for (int i = 0; i < list.Count(); ++i) {
        const std::string w = list.Get(i);
        onlyStops &= w.back() != '*' && (w == "the" || w == "and");
      }
      if (onlyStops) continue;
      std::set<int32_t> expected;
      for (const auto& [number, values] : live) {
        const std::string& value = field == 1 ? values.first : values.second;
        if (cursor->TextSearch(field, "", search.data(), static_cast<int32_t>(search.size()), value.data(),
                               static_cast<int32_t>(value.size()))) {
          expected.insert(number);
        }
      }
      ASSERT_EQ(Found(field, search), expected) << search << " in field " << field;
    }
  }
  EXPECT_TRUE(cursor->IsTextIndexField(2));
  EXPECT_FALSE(cursor->IsTextIndexField(3));
  EXPECT_EQ(cursor->GetTextSearchOptimizationCount(1, "Name", "the"), 0);
  EXPECT_TRUE(cursor->VerifyAllIndexes());
}

// A BLOB field that has no block is blank in the record: after a
// modification that empties a value which never had blocks, and in the slot
// of a deleted record whose values never had any.
TEST_F(CursorBlobText, AFieldWithoutBlocksIsWrittenBlank) {
  Append("Ann", "");
  Append("Bob", "");
  Append("Cy", "trek");
  std::vector<uint8_t> r = Record(1, true);
  SetBlob(r, 2, "");
  cursor->ModifyRecord(r.data());
  FreeBlobs(r);
  r = Record(2);
  cursor->DeleteRecord(r.data());
  r = Record(1);
  EXPECT_EQ(r[cursor->GetFieldDefinition(2)->Offset], 0) << "the emptied memo";
  cursor->Destroy();
  cursor = nullptr;
  std::vector<std::string> log;
  EXPECT_TRUE(VerifyTable(session->Db(), "Notes", log)) << ::testing::PrintToString(log);
  cursor = session->Open("Notes");
}

// A record dropped for breaking a new unique index loses its words too.
TEST_F(CursorBlobText, ARecordDroppedByAUniqueIndexLosesItsWords) {
  cursor->Destroy();
  cursor = session->Open("Notes", true);
  Append("Ann", "sparks trek");
  Append("Ann", "sparks journey");
  ASSERT_EQ(Found(2, "sparks"), (std::set<int32_t>{1, 2}));
  const TKSDBFieldDefinition name = *cursor->GetFieldDefinition(1);
  cursor->AddSecondaryIndex(MakeIndex("ByName", name, true), true, false, false);
  EXPECT_EQ(cursor->TotalRecordCount(), 1);
  const std::set<int32_t> left = Found(2, "sparks");
  ASSERT_EQ(left.size(), 1u);
  EXPECT_EQ(Found(2, "trek").size() + Found(2, "journey").size(), 1u);
  std::vector<uint8_t> r = Record(*left.begin());
  EXPECT_TRUE(cursor->VerifyTextKeys(r.data(), *left.begin()));
  EXPECT_TRUE(cursor->VerifyAllIndexes());
}

// The drops of records that break a new unique index are all or nothing:
// whichever write fails, the table either has the index and lost exactly
// the breaking records, or is as it was, and verifies clean either way.
TEST_F(CursorBlobText, DropsForANewUniqueIndexAreAllOrNothing) {
  cursor->Destroy();
  cursor = nullptr;
  const std::string longText(3000, 'v');
  auto attempt = [&](const std::string& table, int64_t failingWrite) {
    CreateNotes(table);
    cursor = session->Open(table, true);
    for (const char* name : {"Ann", "Bob", "Ann", "Cy", "Bob", "Ann"}) Append(name, std::string(name) + longText);
    const TKSDBFieldDefinition field = *cursor->GetFieldDefinition(1);
    KSDBDisarmFileFaults();
    if (failingWrite > 0) KSDBArmFileFault(fkWrite, failingWrite);
    const bool failed =
        EngineErrorOf([&] { cursor->AddSecondaryIndex(MakeIndex("ByName", field, true), true, false, false); }) != 0;
    const int64_t writes = KSDBFileFaultCalls(fkWrite);
    KSDBDisarmFileFaults();
    EXPECT_EQ(cursor->IndexCount(), failed ? 0 : 1) << failingWrite;
    EXPECT_EQ(cursor->TotalRecordCount(), failed ? 6 : 3) << failingWrite;
    for (int32_t n = 1; n <= cursor->PhysicalRecordsUsed(); ++n) {
      std::vector<uint8_t> r(cursor->RecordSize());
      cursor->ReadRecord(n, r.data());
      if (r[0] == KSDB_RECORD_FREE) continue;
      char name[41] = {};
      bool blank = false;
      cursor->GetField(1, r.data(), name, blank);
      EXPECT_EQ(GetBlob(r, 2), std::string(name) + longText) << failingWrite;
    }
    cursor->Destroy();
    cursor = nullptr;
    std::vector<std::string> log;
    EXPECT_TRUE(VerifyTable(session->Db(), table, log)) << failingWrite << ::testing::PrintToString(log);
    return writes;
  };
  const int64_t writes = attempt("Clean", 0);
  ASSERT_GT(writes, 0);
  for (int64_t n = 1; n <= writes; ++n) attempt("Fails" + std::to_string(n), n);
}

}  // namespace
}  // namespace kstest
