// One table with a field of every type and subtype, a primary index and
// secondary indexes of every key compression, descending and
// case-insensitive key fields, a full-text index and BLOBs of several
// blocks, taken through everything the engine does to a table.  After every
// step the table verifies clean and holds exactly the records it should.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "engine/storage/ksdbcn.h"
#include "engine/storage/ksdben.h"
#include "engine/storage/ksdblb/text_numbers.h"
#include "platform/runtime/currency.h"
#include "tests/support/ksdb_tables.h"
#include "tests/support/temp_dir.h"

namespace kstest {
namespace {

using namespace ksdb;
using namespace kstest::tables;

// Builds a Roster table from kFields, fills it with values computed from a member number alone,
// and holds it against snapshots of itself as the engine reworks it. Append and Fill write the
// members; Contents turns the records into text by Code, and Orders lists the Codes in the order
// of each index. Both are taken once the edits are done, and later steps must reproduce them. The
// fixture works through one exclusive cursor at a time, so Close comes before each verification.
// BLOB handles opened by PutBlob stay open until FreeBlobs, which follows the write of the record.
struct TFieldSpec {
  const char* Name;
  uint8_t Type;
  uint16_t Length;
  uint8_t SubType;
};

// Positions 1..23.  Secret is hidden; Spare is dropped by the alteration.
const std::vector<TFieldSpec> kFields = {
    {"Name", KSDB_TYPE_STRING, 20, 0},
    {"Code", KSDB_TYPE_STRING, 8, KSDB_SUBTYPE_FIXED},
    {"Wide", KSDB_TYPE_STRING, 10, KSDB_SUBTYPE_WIDE},
    {"Guid", KSDB_TYPE_STRING, 38, KSDB_SUBTYPE_GUID},
    {"Born", KSDB_TYPE_DATE, 0, 0},
    {"Notes", KSDB_TYPE_BLOB, 0, KSDB_SUBTYPE_MEMO},
    {"Photo", KSDB_TYPE_BLOB, 0, KSDB_SUBTYPE_GRAPHIC},
    {"Data", KSDB_TYPE_BLOB, 0, 0},
    {"Active", KSDB_TYPE_BOOLEAN, 0, 0},
    {"Small", KSDB_TYPE_SMALLINT, 0, 0},
    {"Serial", KSDB_TYPE_INTEGER, 0, KSDB_SUBTYPE_AUTOINC},
    {"Visits", KSDB_TYPE_INTEGER, 0, 0},
    {"Score", KSDB_TYPE_FLOAT, 0, 0},
    {"Fee", KSDB_TYPE_FLOAT, 0, KSDB_SUBTYPE_MONEY},
    {"Balance", KSDB_TYPE_BCD, 0, 0},
    {"Tag", KSDB_TYPE_BYTES, 6, 0},
    {"Start", KSDB_TYPE_TIME, 0, 0},
    {"Stamp", KSDB_TYPE_TIMESTAMP, 0, 0},
    {"Word", KSDB_TYPE_WORD, 0, 0},
    {"Raw", KSDB_TYPE_VARBYTES, 10, 0},
    {"Big", KSDB_TYPE_LARGEINT, 0, 0},
    {"Secret", KSDB_TYPE_INTEGER, 0, 0},
    {"Spare", KSDB_TYPE_INTEGER, 0, 0},
};
// These must agree with the places in kFields. An entry inserted before them moves what Pos
// answers, but not these constants.
constexpr int32_t kNotes = 6, kPhoto = 7, kData = 8;

// Positions count from 1, so Code, the second entry, gives 2; an unknown name gives 0. The answer
// comes from kFields and not from the open table. It still holds for Code in the copy without
// Secret, because Secret is the 22nd field and leaving it out moves nothing before it.
int32_t Pos(const std::string& name) {
  for (size_t i = 0; i < kFields.size(); ++i)
    if (name == kFields[i].Name) return static_cast<int32_t>(i + 1);
  return 0;
}

// The order of the names is the order of the key fields. A misspelt name puts position 0 into the
// key without any error here.
TKSDBIndexDefinition Index(const std::string& name, std::vector<const char*> fields, uint8_t compression,
                           bool unique = false) {
  TKSDBIndexDefinition d;
  d.IndexName = name;
  for (size_t k = 0; k < fields.size(); ++k) d.KeyFields[k] = static_cast<uint16_t>(Pos(fields[k]));
  d.KeyCompressionType = compression;
  d.KeyUnique = unique;
  return d;
}

TKSDBTableDefinition RosterDefinition() {
  TKSDBTableDefinition d;
  d.NewDescription = "Every type";
  // Small blocks make the longer values span several: 1500 bytes need at least six blocks of 256.
  d.NewBlobBlockSize = 256;
  for (size_t i = 0; i < kFields.size(); ++i) {
    const TFieldSpec& f = kFields[i];
    d.FieldDefinitions.push_back(MakeField(static_cast<uint16_t>(i + 1), f.Name, f.Type, f.Length, f.SubType));
  }
  // FieldDefinitions counts from 0 and Pos from 1, hence the minus 1. The two decimals match the 2
  // that Fill passes to KSDBCurrToBCD.
  d.FieldDefinitions[Pos("Balance") - 1].Decimals = 2;
  d.FieldDefinitions[kPhoto - 1].Compression = 6;
  d.FieldDefinitions[Pos("Secret") - 1].Hidden = true;
  d.IndexDefinitions[0] = Index("", {"Code"}, icDuplicateByte, true);
  d.IndexDefinitions[1] = Index("ByName", {"Name", "Born"}, icFull);
  d.IndexDefinitions[1].KeyCaseInsensitive = true;
  d.IndexDefinitions[2] = Index("ByBornDown", {"Born", "Visits"}, icTrailingByte);
  d.IndexDefinitions[2].KeyDescendingFields[0] = true;
  d.IndexDefinitions[3] = Index("ByScore", {"Score", "Balance", "Fee"}, icNone);
  // Unique works here because Stamp rises by 86401000 with each member, so no two members share
  // one.
  d.IndexDefinitions[4] = Index("ByStamp", {"Stamp"}, icNone, true);
  d.IndexDefinitions[5] = Index("BySecret", {"Secret"}, icDuplicateByte);
  d.IndexDefinitions[6] =
      Index("ByMixed", {"Word", "Big", "Small", "Tag", "Raw", "Start", "Active", "Wide", "Guid", "Serial"}, icFull);
  d.IndexDefinitions[6].KeyDescending = true;
  // The bound is the number of key fields in ByMixed and has to follow that list.
  for (int32_t k = 0; k < 10; ++k) d.IndexDefinitions[6].KeyDescendingFields[k] = true;
  // Counts the secondary indexes in slots 1 to 6; the primary index in slot 0 and the full-text
  // index are not part of it.
  d.NumberOfIndexes = 6;
  d.IndexDefinitions[KSDB_TEXT_INDEX_POS] = TKSDBIndexDefinition::FullText();
  d.IndexDefinitions[KSDB_TEXT_INDEX_POS].KeyFields[0] = static_cast<uint16_t>(Pos("Name"));
  d.IndexDefinitions[KSDB_TEXT_INDEX_POS].KeyFields[1] = static_cast<uint16_t>(kNotes);
  return d;
}

// A value of several blocks (256-byte blocks) or a short one.
std::string Text(int32_t seed, size_t length) {
  std::string s;
  while (s.size() < length) s += "sparks" + std::to_string(seed) + " trek ";
  return s.substr(0, length);
}

class EveryType : public ::testing::Test {
 protected:
  void SetUp() override { session = std::make_unique<TSession>(dir.path()); }
  // A step that throws leaves its cursor open, so it is destroyed here, before the session whose
  // database it was created on.
  void TearDown() override {
    if (cursor != nullptr) cursor->Destroy();
    session.reset();
  }

  // Names the table without opening it, so that the caller can either create the table or open it.
  TKSDBCursor* Exclusive(const std::string& table) {
    TKSDBCursor* c = TKSDBCursor::Create(&session->Db());
    c->SetTableName(table);
    c->SetExclusive(true);
    return c;
  }
  void Open(const std::string& table) {
    cursor = Exclusive(table);
    cursor->OpenCursor();
  }
  void Close() {
    cursor->Destroy();
    cursor = nullptr;
  }

  // Truncating first makes the new value replace the old one even when it is shorter; an empty
  // value stops there and leaves the BLOB empty. The handle stays open in the record buffer for
  // the append or modify that follows.
  void PutBlob(std::vector<uint8_t>& r, int32_t field, const std::string& value) {
    int32_t size = 0;
    cursor->OpenBlob(field, r.data(), KSDB_BLOB_READWRITE, false, false, size);
    cursor->TruncateBlob(field, r.data(), 0);
    if (!value.empty()) cursor->PutBlob(field, r.data(), 0, value.data(), static_cast<int32_t>(value.size()));
  }
  // The size reported by OpenBlob sets the length of the string before the read. The handle is
  // freed here, so the buffer can take the next record.
  std::string GetBlob(std::vector<uint8_t>& r, int32_t field) {
    int32_t size = 0;
    cursor->OpenBlob(field, r.data(), KSDB_BLOB_READ, false, false, size);
    std::string value(static_cast<size_t>(size), '\0');
    int32_t got = 0;
    if (size > 0) cursor->GetBlob(field, r.data(), 0, value.data(), size, got);
    cursor->FreeBlob(field, r.data(), false, false);
    return value;
  }
  // Which BLOBs were opened depends on the member, so each handle is tested before it is freed.
  void FreeBlobs(std::vector<uint8_t>& r) {
    for (int32_t field : {kNotes, kPhoto, kData})
      if (cursor->ValidBlobHandle(field, r.data())) cursor->FreeBlob(field, r.data(), false, false);
  }

  // Every field but the BLOBs and Serial of member I, and its BLOBs.
  void Fill(std::vector<uint8_t>& r, int32_t i) {
    char text[64];
    // The case changes with i % 3 and the number repeats after 17, so members 1, 18 and 35 are
    // "member 1", "MEMBER 1" and "Member 1". They are equal to the case-insensitive ByName, which
    // then has to order them by Born.
    const std::string name = (i % 3 == 0 ? "MEMBER " : i % 3 == 1 ? "member " : "Member ") + std::to_string(i % 17);
    cursor->PutField(Pos("Name"), r.data(), name.c_str());
    std::snprintf(text, sizeof text, "C%05d", i);
    cursor->PutField(Pos("Code"), r.data(), text);
    std::snprintf(text, sizeof text, "W%d", i * 7);
    cursor->PutField(Pos("Wide"), r.data(), text);
    // The text is exactly the 38 characters of the field. The product is unsigned and wraps at 32
    // bits, so it fits the eight digits.
    std::snprintf(text, sizeof text, "{%08X-0000-4000-8000-%012X}", i * 2654435761u, i);
    cursor->PutField(Pos("Guid"), r.data(), text);
    // 37 and 400 have no common factor, so members 1 to 64 all get different Born values, out of
    // step with the order of appending: member 10 gets 730370 and member 11 gets 730007.
    const int32_t born = 730000 + (i * 37) % 400, visits = i % 5, start = i * 61000 % 86400000, secret = i * 13;
    cursor->PutField(Pos("Born"), r.data(), &born);
    const uint16_t active = i % 2;
    cursor->PutField(Pos("Active"), r.data(), &active);
    // Starts below zero, so the keys have to sort signed values: member 16 gets -2 and member 17
    // gets 1.
    const int16_t small = static_cast<int16_t>(i * 3 - 50);
    cursor->PutField(Pos("Small"), r.data(), &small);
    cursor->PutField(Pos("Visits"), r.data(), &visits);
    const double score = i * 1.5 - 20, fee = (i % 9) * 2.25, stamp = (730000.0 + i) * 86400000.0 + i * 1000;
    cursor->PutField(Pos("Score"), r.data(), &score);
    cursor->PutField(Pos("Fee"), r.data(), &fee);
    ks::TBcd balance;
    KSDBCurrToBCD(2, ks::Currency::FromScaled((i * 137 % 1000 - 300) * 100), balance);
    cursor->PutField(Pos("Balance"), r.data(), &balance);
    const uint8_t tag[6] = {static_cast<uint8_t>(i), 1, 2, 3, static_cast<uint8_t>(i * 5), 0xFF};
    cursor->PutField(Pos("Tag"), r.data(), tag);
    cursor->PutField(Pos("Start"), r.data(), &start);
    cursor->PutField(Pos("Stamp"), r.data(), &stamp);
    const uint16_t word = static_cast<uint16_t>(i * 11 % 7);
    cursor->PutField(Pos("Word"), r.data(), &word);
    uint8_t raw[10] = {};
    for (int k = 0; k < 10; ++k) raw[k] = static_cast<uint8_t>(i + k);
    cursor->PutField(Pos("Raw"), r.data(), raw);
    // Needs more than 32 bits and crosses zero: member 4 gets -9999999972 and member 5 gets 35.
    const int64_t big = static_cast<int64_t>(i) * 10000000007LL - 50000000000LL;
    cursor->PutField(Pos("Big"), r.data(), &big);
    // Spare gets no value here either, so it stays as InitRecord left it.
    cursor->PutField(Pos("Secret"), r.data(), &secret);
    // The three conditions mix long, short and blank BLOBs. Member 5 has Notes of 900 bytes, a
    // Photo and Data; member 6 has only Notes of 40 bytes; member 12 has none of the three.
    if (i % 4 != 0) PutBlob(r, kNotes, Text(i, i % 2 ? 900 : 40));
    if (i % 3 != 0) PutBlob(r, kPhoto, Text(i * 3, 1500));
    if (i % 5 == 0) PutBlob(r, kData, std::string(700, static_cast<char>('a' + i % 26)));
  }

  // InitRecord comes first because Fill leaves some fields alone. The handles are freed only after
  // AppendRecord has taken the record with its BLOBs.
  void Append(int32_t i) {
    std::vector<uint8_t> r(cursor->RecordSize());
    cursor->InitRecord(r.data());
    Fill(r, i);
    cursor->AppendRecord(r.data());
    FreeBlobs(r);
  }
  // The record with Code, being edited.
  std::vector<uint8_t> Edit(int32_t i) {
    char code[16];
    std::snprintf(code, sizeof code, "C%05d", i);
    // Contents and Orders leave the cursor on another order, and the search below is by the
    // primary key.
    cursor->SetIndexPos(0);
    std::vector<uint8_t> key(cursor->RecordSize());
    cursor->InitRecord(key.data());
    cursor->PutField(Pos("Code"), key.data(), code);
    std::vector<uint8_t> r(cursor->RecordSize());
    // The function returns a value, so it cannot use ASSERT; a failed search is reported and the
    // test goes on.
    EXPECT_TRUE(cursor->Find(false, key.data(), 1, false, 0, r.data())) << code;
    EXPECT_EQ(cursor->GetCurrentRecord(r.data(), true), 0);
    return r;
  }

  // Each record by its Code: every field but those named in Skip, as text,
  // with the BLOB values.
  std::map<std::string, std::string> Contents(const std::set<std::string>& skip = {}) {
    std::map<std::string, std::string> contents;
    // Physical order reads the records without relying on an index. Where a record lies does not
    // matter to the result, since the map sorts by Code.
    cursor->SetIndexPos(KSDB_PHYSICAL_ORDER);
    std::vector<uint8_t> r(cursor->RecordSize());
    cursor->SetToBegin();
    while (cursor->GetNextRecord(r.data()) == 0) {
      std::string row;
      for (int32_t pos = 1; pos <= cursor->FieldCount(); ++pos) {
        const TKSDBFieldDefinition& f = *cursor->GetFieldDefinition(pos);
        if (skip.count(f.FieldName) != 0) continue;
        row += f.FieldName + "=";
        if (f.DataType == KSDB_TYPE_BLOB) {
          // The byte at Offset is 0 for a blank field. A BLOB is compared by its value and not by
          // the bytes its field holds in the record.
          row += r[f.Offset] == 0 ? std::string("(blank)") : GetBlob(r, pos);
        } else {
          // Runs through DataSize inclusive: the byte at Offset comes before the data, so a blank
          // field and a stored zero give different text.
          for (int32_t b = 0; b <= f.DataSize; ++b) row += std::to_string(r[f.Offset + b]) + ".";
        }
        row += ";";
      }
      char code[16] = {};
      bool blank = false;
      cursor->GetField(Pos("Code"), r.data(), code, blank);
      contents[code] = row;
    }
    return contents;
  }
  // Each index's record order, by Code; the orders of the indexes named in
  // Skip are left empty.
  std::vector<std::vector<std::string>> Orders(const std::set<std::string>& skip = {}) {
    std::vector<std::vector<std::string>> orders;
    std::vector<uint8_t> r(cursor->RecordSize());
    for (int32_t slot = 0; slot <= cursor->IndexCount(); ++slot) {
      cursor->SetIndexPos(slot);
      if (skip.count(cursor->IndexName()) != 0) {
        // The empty entry keeps the later orders at their slot numbers.
        orders.emplace_back();
        continue;
      }
      std::vector<std::string> order;
      cursor->SetToBegin();
      while (cursor->GetNextRecord(r.data()) == 0) {
        char code[16] = {};
        bool blank = false;
        cursor->GetField(Pos("Code"), r.data(), code, blank);
        order.push_back(code);
      }
      orders.push_back(order);
    }
    return orders;
  }

  // Called after Close, when the exclusive cursor on the table is gone.
  void ExpectClean(const std::string& table, const std::string& step) {
    std::vector<std::string> log;
    EXPECT_TRUE(VerifyTable(session->Db(), table, log)) << step << ::testing::PrintToString(log);
  }

  TempDir dir;
  std::unique_ptr<TSession> session;
  // Null whenever no cursor is held; TearDown relies on it to avoid destroying one twice.
  TKSDBCursor* cursor = nullptr;
};

TEST_F(EveryType, ATableOfEveryTypeVerifiesCleanThroughEveryOperation) {
  cursor = Exclusive("Roster");
  cursor->CreateTable(RosterDefinition(), false, true);
  for (int32_t i = 1; i <= 60; ++i) Append(i);
  Close();
  ExpectClean("Roster", "after the appends");

  // Grown, shrunk and emptied BLOBs, and a changed primary key.
  Open("Roster");
  // Multiples of 4 were appended with blank Notes, so these grow from nothing to 2500 bytes.
  for (int32_t i : {4, 8, 12}) {
    std::vector<uint8_t> r = Edit(i);
    PutBlob(r, kNotes, Text(i, 2500));
    cursor->ModifyRecord(r.data());
    FreeBlobs(r);
  }
  // Odd members had Notes of 900 bytes, which shrink to 5. Members 1 and 5 lose a Photo of 1500
  // bytes, while member 3 had none.
  for (int32_t i : {1, 3, 5}) {
    std::vector<uint8_t> r = Edit(i);
    PutBlob(r, kNotes, "short");
    PutBlob(r, kPhoto, "");
    cursor->ModifyRecord(r.data());
    FreeBlobs(r);
  }
  {
    std::vector<uint8_t> r = Edit(7);
    const char* code = "C09007";
    cursor->PutField(Pos("Code"), r.data(), code);
    cursor->ModifyRecord(r.data());
    FreeBlobs(r);
  }
  // Deleted slots, then taken again by new records.
  for (int32_t i : {10, 20, 30, 40, 50, 2}) {
    std::vector<uint8_t> r = Edit(i);
    cursor->DeleteRecord(r.data());
  }
  for (int32_t i = 61; i <= 64; ++i) Append(i);
  // 60 appended, 6 deleted and 4 appended again.
  EXPECT_EQ(cursor->TotalRecordCount(), 58);
  const std::map<std::string, std::string> contents = Contents();
  const std::map<std::string, std::string> withoutSecret = Contents({"Secret"});
  // No two members share a whole key in any index, so the keys alone fix each order and a rebuilt
  // index has no ties to arrange differently.
  const std::vector<std::vector<std::string>> orders = Orders();
  EXPECT_EQ(contents.count("C09007"), 1u);
  EXPECT_EQ(contents.count("C00010"), 0u);
  Close();
  ExpectClean("Roster", "after the changes");

  // A copy without the hidden field.
  Open("Roster");
  std::vector<std::string> copyLog;
  cursor->OnLog = [&](const std::string& line) { copyLog.push_back(line); };
  cursor->CopyTable("", "RosterCopy", true, false);
  Close();
  EXPECT_EQ(copyLog.size(), 1u) << "BySecret is left out";
  ExpectClean("RosterCopy", "the copy");
  Open("RosterCopy");
  EXPECT_EQ(cursor->FieldCount(), 22);
  EXPECT_EQ(Contents(), withoutSecret);
  Close();

  // Optimized and repaired, the table keeps its records and orders.
  for (const char* step : {"optimize", "repair"}) {
    Open("Roster");
    // Optimize and repair run on a closed cursor, which keeps its table name and exclusive setting
    // for the reopening below.
    cursor->CloseCursor();
    if (std::string(step) == "optimize") {
      cursor->OptimizeTable("", true, false);
    } else {
      EXPECT_TRUE(cursor->RepairTable(false, false, false, false, true, false));
    }
    cursor->OpenCursor();
    EXPECT_EQ(Contents(), contents) << step;
    EXPECT_EQ(Orders(), orders) << step;
    Close();
    ExpectClean("Roster", step);
  }

  // Backed up, changed, and restored as it was.
  ASSERT_TRUE(session->Db().Backup(dir.File("roster.bkp"), "Roster", 6, {"Roster"}, false, false));
  Open("Roster");
  std::vector<uint8_t> r = Edit(11);
  // The deletion makes the restore visible: the comparison below holds only if C00011 is back.
  cursor->DeleteRecord(r.data());
  Close();
  ASSERT_TRUE(session->Db().Restore(dir.File("roster.bkp"), {"Roster"}, false, false));
  ExpectClean("Roster", "restore");
  Open("Roster");
  EXPECT_EQ(Contents(), contents) << "restore";
  Close();

  // Altered: Spare dropped, Badge added; the rest keeps its values.
  Open("Roster");
  // A hidden field's values do not carry over to the altered table.
  const std::map<std::string, std::string> beforeAlter = Contents({"Spare", "Secret"});
  const std::vector<std::vector<std::string>> ordersBeforeAlter = Orders({"BySecret"});
  TKSDBTableDefinition d;
  for (int32_t pos = 1; pos <= cursor->FieldCount(); ++pos) {
    const TKSDBFieldDefinition& f = *cursor->GetFieldDefinition(pos);
    // Spare is the last field and in no index, so dropping it leaves the positions in the index
    // definitions right.
    if (f.FieldName != "Spare") d.FieldDefinitions.push_back(f);
  }
  // The number 99 is deliberately out of sequence; the altered table must number the field by its
  // place, 22 kept fields plus one.
  d.FieldDefinitions.push_back(MakeField(99, "Badge", KSDB_TYPE_STRING, 8));
  d.NumberOfIndexes = cursor->IndexCount();
  // Fields, indexes and block size are all taken from the cursor while it is open, before
  // CloseCursor below.
  d.IndexDefinitions = cursor->CurrentIndexDefinitions();
  d.NewBlobBlockSize = cursor->BlobBlockSize();
  d.NewEncrypted = false;
  cursor->CloseCursor();
  cursor->AlterTable(d, true, false, false);
  Close();
  ExpectClean("Roster", "alter");
  Open("Roster");
  EXPECT_EQ(cursor->GetFieldDefinition(23)->FieldName, "Badge");
  EXPECT_EQ(cursor->GetFieldDefinition(23)->FieldNum, 23);
  // Badge did not exist in the earlier snapshot, so it is skipped; the kept fields stand in the
  // same order, so the row texts can be equal.
  EXPECT_EQ(Contents({"Badge", "Secret"}), beforeAlter);
  EXPECT_EQ(Orders({"BySecret"}), ordersBeforeAlter) << "alter";
  Close();
}

}  // namespace
}  // namespace kstest
