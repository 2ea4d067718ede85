// The record component over one engine record buffer: one record shown,
// writes into the bound buffer, old values read-only, hidden fields left out.
#include <memory>
#include <string>
#include <vector>

#include "engine/access/record.h"
#include "tests/engine/access/access_test.h"
#include "tests/support/ksdb_tables.h"
#include "tests/support/temp_dir.h"

namespace kstest::access {
namespace {

using namespace ks;
using ksdb::TKSDBRecordComponent;

// Holds record 2 of a three-row table in two separate buffers, so that a test can change one and
// compare it with the other.
class RecordTest : public AccessTest {
 protected:
  void SetUp() override {
    AccessTest::SetUp();
    maker = std::make_unique<tables::TSession>(dir.path());
    // Secret is the fourth of five fields. With it hidden, a bound component shows four.
    ksdb::TKSDBFieldDefinition secret = tables::MakeField(4, "Secret", ksdb::KSDB_TYPE_INTEGER);
    secret.Hidden = true;
    const ksdb::TKSDBFieldDefinition notes =
        tables::MakeField(5, "Notes", ksdb::KSDB_TYPE_BLOB, 0, ksdb::KSDB_SUBTYPE_MEMO);
    tables::CreateClubTable(maker->Db(), "Club", {.ExtraFields = {secret, notes}});
    cursor = maker->Open("Club");
    for (int32_t code = 1; code <= 3; ++code) {
      std::vector<uint8_t> r = tables::ClubRecord(*cursor, {"Clubber" + std::to_string(code), code, code});
      cursor->AppendRecord(r.data());
    }
    // Code 2 was appended with Points 2, the number the tests expect wherever a record should be
    // unchanged.
    ASSERT_TRUE(tables::FindCode(*cursor, 2, buffer));
    old = buffer;
  }
  // The cursor goes before the session that opened it, and the session before its directory.
  void TearDown() override {
    cursor->Destroy();
    maker.reset();
    AccessTest::TearDown();
  }
  // Reads field 3 from the raw record bytes through the cursor, past the component, so the result
  // shows what the buffer itself holds.
  int32_t Points(const std::vector<uint8_t>& record) {
    int32_t value = 0;
    bool blank = true;
    cursor->GetField(3, record.data(), &value, blank);
    return value;
  }

  TempDir dir;
  std::unique_ptr<tables::TSession> maker;
  ksdb::TKSDBCursor* cursor = nullptr;
  std::vector<uint8_t> buffer, old;
};

TEST_F(RecordTest, ShowsOneRecordWithoutHiddenFields) {
  TKSDBRecordComponent record;
  // The same component is bound twice without a reset between, and both values of the flag must
  // show the same fields.
  for (bool physical : {false, true}) {
    record.Bind(cursor, 2, buffer.data(), old.data(), physical);
    EXPECT_EQ(record.FieldCount(), 4) << physical;
    EXPECT_EQ(record.FindField("Secret"), nullptr) << physical;
    EXPECT_EQ(record.FieldByName("Name")->AsString(), "Clubber2") << physical;
  }
  ksdb::TKSDBRecordDataSet& ds = record.RecordDataSet();
  EXPECT_EQ(ds.RecordCount(), 1);
  // With a single record, one Next already reaches the end and one Prior the beginning.
  ds.First();
  ds.Next();
  EXPECT_TRUE(ds.Eof());
  ds.Prior();
  EXPECT_TRUE(ds.Bof());
  EXPECT_EQ(ds.FieldByName("Code")->AsInteger(), 2);
  // The number given to Bind comes back as it is, while the ID is read from the buffer's bytes.
  EXPECT_EQ(record.RecNo(), 2);
  EXPECT_EQ(record.RecordID(), ksdb::TKSDBCursor::GetRecordID(buffer.data()));
  EXPECT_EQ(record.RecordHash().size(), 32u);
}

TEST_F(RecordTest, EditsGoIntoTheBoundBufferAndOldValuesStay) {
  TKSDBRecordComponent record;
  record.Bind(cursor, 2, buffer.data(), old.data(), false);
  EXPECT_FALSE(record.IsEditing());
  // Outside an edit a write is ignored.
  record.FieldByName("Points")->SetAsInteger(5);
  // The ignored write raises no error either, otherwise the test would have stopped before this
  // line.
  EXPECT_EQ(Points(buffer), 2);

  record.BeginEdit();
  EXPECT_TRUE(record.IsEditing());
  record.SetFieldValue("Points", Variant(int32_t(9)));
  record.EndEdit();
  EXPECT_FALSE(record.IsEditing());
  EXPECT_EQ(Points(buffer), 9);
  // The old value comes from the second buffer given to Bind, so it stays 2 while the bound record
  // holds 9.
  EXPECT_EQ(record.FieldByName("Points")->OldValue().AsInteger(), 2);

  record.BeginEdit();
  // A write aimed at the old value is dropped even during an edit: neither buffer changes.
  record.RecordDataSet().SetStateFieldValue(dsOldValue, record.FieldByName("Points"), Variant(int32_t(4)));
  record.EndEdit();
  EXPECT_EQ(Points(old), 2);
  EXPECT_EQ(Points(buffer), 9);
}

// A BLOB field writes the bound buffer's BLOB, which the engine stores with
// the record; outside an edit it cannot be written.
TEST_F(RecordTest, BlobFieldsWriteTheBoundRecord) {
  TKSDBRecordComponent record;
  for (bool physical : {false, true}) {
    SCOPED_TRACE(physical);
    ASSERT_TRUE(tables::FindCode(*cursor, 2, buffer));
    record.Bind(cursor, 2, buffer.data(), buffer.data(), physical);
    // Unlike the integer write of the test before, which is silently ignored, a BLOB write outside
    // an edit raises an error.
    EXPECT_NE(ErrorOf([&] { record.FieldByName("Notes")->SetAsString("refused"); }), "");
    // 704 characters, with another letter in the second pass, so text left over from the first
    // pass cannot satisfy it.
    const std::string text = std::string(700, physical ? 'p' : 'c') + " end";
    record.BeginEdit();
    record.FieldByName("Notes")->SetAsString(text);
    record.EndEdit();
    EXPECT_EQ(record.FieldByName("Notes")->AsString(), text);
    // The edit changed the buffer alone. This call puts the record in the table, and the cursor's
    // BLOBs are released after it.
    cursor->ModifyRecord(buffer.data());
    cursor->FreeAllBlobs(true, false);

    // Reading into a fresh buffer makes the text below come from the table and not from the buffer
    // that was edited.
    std::vector<uint8_t> stored;
    ASSERT_TRUE(tables::FindCode(*cursor, 2, stored));
    record.Bind(cursor, 2, stored.data(), stored.data(), physical);
    EXPECT_EQ(record.FieldByName("Notes")->AsString(), text);
    EXPECT_EQ(Points(stored), 2);
    // A stream asked for writing on a record that is not editing reads it.
    for (TBlobStreamMode mode : {bmReadWrite, bmWrite}) {
      // The stream is gone at the end of each pass, so the check after the loop also covers what
      // closing it might write.
      std::unique_ptr<TStream> s =
          record.RecordDataSet().CreateBlobStream(record.FieldByName("Notes"), mode);
      std::string read(static_cast<size_t>(s->Size()), '\0');
      EXPECT_EQ(s->Read(read.data(), static_cast<int64_t>(read.size())), static_cast<int64_t>(text.size()));
      EXPECT_EQ(read, text);
    }
    EXPECT_EQ(record.FieldByName("Notes")->AsString(), text);
    cursor->FreeAllBlobs(true, false);
  }
}

}  // namespace
}  // namespace kstest::access
