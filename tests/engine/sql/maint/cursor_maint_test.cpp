// Maintenance through the cursor over real tables: streams between tables of
// different field sizes, cached updates applied back with the cache-error
// handler's answers, optimizing into an index's order, verification through
// the cursor's log, BLOB space and positioning one cursor on another's
// record.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "engine/storage/ksdben/blobops.h"
#include "engine/storage/ksdben/cursor.h"
#include "engine/storage/ksdben/table_stream.h"
#include "tests/support/ksdb_tables.h"
#include "tests/support/temp_dir.h"

namespace kstest {
namespace {

using namespace ksdb;
using namespace kstest::tables;

// Holds one shared cursor on Club open during a test. A test that needs the table exclusively
// destroys that cursor first and sets it to null, so that TearDown does not destroy it again.
class CursorMaint : public ::testing::Test {
 protected:
  void SetUp() override {
    session = std::make_unique<TSession>(dir.path());
    CreateClubTable(session->Db(), "Club");
    cursor = session->Open("Club");
    for (const TClubber& c : std::vector<TClubber>{{"Ann", 1, 30}, {"Ben", 2, 10}, {"Cy", 3, 50}, {"Dee", 4, 20}})
      Append(*cursor, c);
    // A shared cursor leaves its last appended record in the cache until the
    // next flush.
    cursor->FlushBuffers(true, false, true, true, true);
  }
  void TearDown() override {
    // The cursors go before the session whose database they work on.
    for (TKSDBCursor* c : extra) c->Destroy();
    if (cursor) cursor->Destroy();
    session.reset();
  }

  static void Append(TKSDBCursor& c, const TClubber& clubber) {
    std::vector<uint8_t> r = ClubRecord(c, clubber);
    c.AppendRecord(r.data());
  }
  // The fixture owns the cursor and destroys it in TearDown. A test that destroys one earlier must
  // first take it out of the list.
  TKSDBCursor* Open(const std::string& table, bool exclusive = false) {
    extra.push_back(session->Open(table, exclusive));
    return extra.back();
  }
  // Name and points of every record in the cursor's order.
  static std::vector<std::pair<std::string, int32_t>> Rows(TKSDBCursor& c) {
    // Follows whatever index the cursor is set to, so callers choose one first when the order
    // matters. The cursor stands behind the last record afterwards.
    std::vector<std::pair<std::string, int32_t>> rows;
    std::vector<uint8_t> r(c.RecordSize());
    c.SetToBegin();
    while (c.GetNextRecord(r.data()) == 0) {
      const TClubber k = ReadClubber(c, r.data());
      rows.emplace_back(k.Name, k.Points);
    }
    return rows;
  }
  // A closed, exclusive cursor for the maintenance operations.
  TKSDBCursor* Closed(const std::string& table) {
    // Only prepared, not opened, because optimizing, altering and repairing open the table
    // themselves and refuse a cursor that is already open.
    TKSDBCursor* c = TKSDBCursor::Create(&session->Db());
    c->SetTableName(table);
    c->SetExclusive(true);
    extra.push_back(c);
    return c;
  }

  TempDir dir;
  std::unique_ptr<TSession> session;
  TKSDBCursor* cursor = nullptr;
  std::vector<TKSDBCursor*> extra;
};

TEST_F(CursorMaint, StreamLoadsIntoWiderFieldsAndDamageRaises) {
  // Wide: Name is a string of 30, Points a large integer, and no Code.
  TKSDBTableDefinition wide;
  wide.FieldDefinitions = {MakeField(1, "Name", KSDB_TYPE_STRING, 30), MakeField(2, "Points", KSDB_TYPE_LARGEINT)};
  LayOutFields(wide.FieldDefinitions);
  wide.IndexDefinitions[0] = TKSDBIndexDefinition::AutoPrimary();
  wide.IndexDefinitions[KSDB_TEXT_INDEX_POS].IndexName = KSDB_TEXT_INDEX_NAME;
  wide.IndexDefinitions[KSDB_TEXT_INDEX_POS].KeySize = KSDB_TEXT_KEY_SIZE;
  wide.IndexDefinitions[KSDB_TEXT_INDEX_POS].KeyCompressionType = icFull;
  wide.IndexDefinitions[KSDB_TEXT_INDEX_POS].NoKeyStatistics = true;
  // CreateTable hands back an open table. It is closed at once, and the test then opens it through
  // a cursor.
  session->Db().CloseTable(session->Db().CreateTable("Wide", wide, false, true, false), true, false, false, false);
  TKSDBCursor* target = Open("Wide");

  cursor->SetIndexName("ByPoints");
  std::vector<uint8_t> stream;
  cursor->SaveToStream(stream, KSDB_STREAM_PLAIN, false);
  // The stream names a field that the target lacks and is refused as a whole: the exact row list
  // checked further down has no record from this attempt.
  EXPECT_EQ(EngineErrorOf([&] { target->LoadFromStream(stream.data(), static_cast<int64_t>(stream.size()), 0, false, false); }),
            KSDB_OUTOFRANGE);  // Code is not in Wide

  // The same records without Code: a table of Name and Points only.
  TKSDBTableDefinition narrow = wide;
  // Both fields are narrower than in Wide, so the load has to move a string of 10 into one of 30
  // and a four-byte integer into an eight-byte one.
  narrow.FieldDefinitions = {MakeField(1, "Name", KSDB_TYPE_STRING, 10), MakeField(2, "Points", KSDB_TYPE_INTEGER)};
  LayOutFields(narrow.FieldDefinitions);
  session->Db().CloseTable(session->Db().CreateTable("Narrow", narrow, false, true, false), true, false, false, false);
  TKSDBCursor* source = Open("Narrow");
  for (const char* name : {"Ann", "Ben", "Cy"}) {
    std::vector<uint8_t> r(source->RecordSize());
    source->InitRecord(r.data());
    source->PutField(1, r.data(), name);
    // Three letters give 300 and two give 200, which explains the rows expected below.
    const int32_t points = static_cast<int32_t>(std::strlen(name)) * 100;
    source->PutField(2, r.data(), &points);
    source->AppendRecord(r.data());
  }
  source->SaveToStream(stream, KSDB_STREAM_PLAIN, false);
  target->LoadFromStream(stream.data(), static_cast<int64_t>(stream.size()), KSDB_STREAM_PLAIN, false, false);
  std::vector<uint8_t> r(target->RecordSize());
  std::vector<std::pair<std::string, int64_t>> rows;
  target->SetToBegin();
  while (target->GetNextRecord(r.data()) == 0) {
    // Thirty characters and the terminator, the widest value the target field can hold.
    char name[31] = {};
    int64_t points = 0;
    bool blank = false;
    target->GetField(1, r.data(), name, blank);
    target->GetField(2, r.data(), &points, blank);
    rows.emplace_back(name, points);
  }
  EXPECT_EQ(rows, (std::vector<std::pair<std::string, int64_t>>{{"Ann", 300}, {"Ben", 300}, {"Cy", 200}}));

  // Cut inside the last record: the records before it are in, then 11312.
  const size_t recordBytes = (1 + 11) + (1 + 4);
  // 17 / 2 is 8, so the stream ends 8 bytes early and only 9 bytes of the third record are left.
  const size_t cut = stream.size() - recordBytes / 2;
  EXPECT_EQ(EngineErrorOf([&] { target->LoadFromStream(stream.data(), static_cast<int64_t>(cut), 0, false, false); }),
            KSDB_LOADSTREAMERROR);
  // Three records from the full load and the two whole ones before the cut. The failed load does
  // not take back what it had already added.
  EXPECT_EQ(target->RecordCount(), 5);
  // Cut at a record boundary: only whole records, no error.
  target->LoadFromStream(stream.data(), static_cast<int64_t>(stream.size() - recordBytes), 0, false, false);
  // Without its last 17 bytes the stream holds two whole records, which brings 5 to 7. The stream
  // has no end mark that would tell a cut at this point from a normal end.
  EXPECT_EQ(target->RecordCount(), 7);
  // Ten bytes do not even hold the description of the fields, so the error comes before any
  // record.
  EXPECT_EQ(EngineErrorOf([&] { target->LoadFromStream(stream.data(), 10, 0, false, false); }), KSDB_LOADSTREAMERROR);
}

TEST_F(CursorMaint, CachedUpdatesApplyBackAndTheHandlerDecidesOnADeletedRecord) {
  TKSDBCursor* cache = cursor->GetCachedUpdatesCursor();
  ASSERT_NE(cache, nullptr);
  EXPECT_EQ(cache->RecordCount(), 4);
  // In the cache: Ann and Ben get new points, Eve comes.
  std::vector<uint8_t> r(cache->RecordSize());
  // Walks the cursor to the named record and runs the change while the cursor still stands on it,
  // with the record in the shared buffer r. A name that is not found fails the test instead of
  // changing a wrong record.
  auto edit = [&](TKSDBCursor& c, const std::string& name, const std::function<void()>& change) {
    c.SetIndexName("ByCode");
    c.SetToBegin();
    while (c.GetNextRecord(r.data()) == 0) {
      if (ReadClubber(c, r.data()).Name == name) return change();
    }
    FAIL() << name;
  };
  auto addPoint = [&](TKSDBCursor& c) {
    // The record is fetched again from the cursor's position, so the change starts from its
    // present bytes. Field 3 is Points.
    c.GetCurrentRecord(r.data(), true);
    const int32_t points = ReadClubber(c, r.data()).Points + 1;
    c.PutField(3, r.data(), &points);
    c.ModifyRecord(r.data());
  };
  edit(*cache, "Ann", [&] { addPoint(*cache); });
  edit(*cache, "Ben", [&] { addPoint(*cache); });
  Append(*cache, {"Eve", 5, 40});
  // Meanwhile another cursor deletes Ann from the table.
  TKSDBCursor* other = Open("Club");
  edit(*other, "Ann", [&] { other->DeleteRecord(r.data()); });
  // The flush makes the deletion visible in the table before the cached changes are applied; the
  // other cursor is a shared one and could hold it back.
  other->FlushBuffers(true, false, true, true, true);

  std::vector<std::pair<uint8_t, bool>> calls;
  cursor->OnCacheError = [&](int32_t, uint16_t, const uint8_t*, const uint8_t*, const std::exception& E,
                             uint8_t OperationType, bool Retrying, uint8_t& Response) {
    EXPECT_EQ(dynamic_cast<const EKSDBEngineError&>(E).ErrorCode(), KSDB_KEYORRECDELETED);
    calls.emplace_back(OperationType, Retrying);
    // Ann's change fails first with Retrying false, answered with 2 for a retry. The retry fails
    // as well and arrives with Retrying true, answered with 3 to skip. Without the switch on
    // Retrying the record would be tried without end, as it stays deleted.
    Response = Retrying ? 3 : 2;  // retry once, then skip
  };
  cache->ApplyCachedUpdatesToCursor(cursor, false);
  EXPECT_EQ(calls, (std::vector<std::pair<uint8_t, bool>>{{1, false}, {1, true}}));
  cursor->SetIndexName("ByCode");
  // Skipping Ann does not stop the rest: Ben's point and the new record Eve, which come later in
  // the cache, are both applied.
  EXPECT_EQ(Rows(*cursor),
            (std::vector<std::pair<std::string, int32_t>>{{"Ben", 11}, {"Cy", 50}, {"Dee", 20}, {"Eve", 40}}));

  // Without a handler the first failure is raised and what was applied
  // before it stays: Cy's deletion goes through, Dee's change meets her
  // deletion by the other cursor.
  cursor->OnCacheError = nullptr;
  // The cache is filled again from the table, which now has Ben, Cy, Dee and Eve.
  cache = cursor->GetCachedUpdatesCursor();
  EXPECT_EQ(cache->RecordCount(), 4);
  // The order of these two edits matters. Cy's deletion is applied first and succeeds, then Dee's
  // change fails, which is what shows that earlier changes stay.
  edit(*cache, "Cy", [&] { cache->DeleteRecord(r.data()); });
  edit(*cache, "Dee", [&] { addPoint(*cache); });
  edit(*other, "Dee", [&] { other->DeleteRecord(r.data()); });
  other->FlushBuffers(true, false, true, true, true);
  EXPECT_EQ(EngineErrorOf([&] { cache->ApplyCachedUpdatesToCursor(cursor, false); }), KSDB_KEYORRECDELETED);
  cursor->SetIndexName("ByCode");
  EXPECT_EQ(Rows(*cursor), (std::vector<std::pair<std::string, int32_t>>{{"Ben", 11}, {"Eve", 40}}));
}

TEST_F(CursorMaint, OptimizeOnASecondaryIndexLaysRecordsOutInItsOrder) {
  std::vector<uint8_t> r(cursor->RecordSize());
  // Record IDs by name from before the optimizing, to compare with those in the new layout.
  std::map<std::string, int32_t> ids;
  cursor->SetToBegin();
  while (cursor->GetNextRecord(r.data()) == 0) ids[ReadClubber(*cursor, r.data()).Name] = TKSDBCursor::GetRecordID(r.data());
  cursor->SetIndexName("ByCode");
  cursor->SetToBegin();
  cursor->GetNextRecord(r.data());
  cursor->GetNextRecord(r.data());
  ASSERT_EQ(ReadClubber(*cursor, r.data()).Name, "Ben");
  // Ben is second by code. Deleting him leaves a free slot among the records, so the optimizing
  // has a gap to close.
  cursor->DeleteRecord(r.data());
  cursor->Destroy();
  cursor = nullptr;
  TKSDBCursor* c = Closed("Club");
  // The result is the number of records carried over.
  EXPECT_EQ(c->OptimizeTable("ByPoints", true, false), 3);
  c->OpenCursor();
  // Four slots were in use before; now there are as many slots as records, so Ben's gap is gone.
  EXPECT_EQ(c->PhysicalRecordsUsed(), 3);
  EXPECT_EQ(c->TotalRecordCount(), 3);
  c->SetIndexPos(KSDB_PHYSICAL_ORDER);
  std::vector<std::string> physical;
  c->SetToBegin();
  while (c->GetNextRecord(r.data()) == 0) {
    const TClubber k = ReadClubber(*c, r.data());
    physical.push_back(k.Name);
    // Records change their slot but keep their ID, so anything that remembers an ID still finds
    // the same record.
    EXPECT_EQ(TKSDBCursor::GetRecordID(r.data()), ids[k.Name]);
  }
  EXPECT_EQ(physical, (std::vector<std::string>{"Cy", "Ann", "Dee"}));  // points 50, 30, 20 (descending)
  EXPECT_TRUE(c->VerifyAllIndexes());
  c->CloseCursor();

  CreateClubTable(session->Db(), "Empty");
  // A table without records must go through as well, with nothing carried over.
  EXPECT_EQ(Closed("Empty")->OptimizeTable("", true, false), 0);
  EXPECT_FALSE(std::filesystem::exists(dir.path() + "/Club" + KSDBGetEngineManager()->DataBackupExtension()));
}

// The optimized copy takes the table's full-text parameters along: its own
// stop words and word characters stay, and its words are found as before.
TEST_F(CursorMaint, OptimizeKeepsTheFullTextParameters) {
  Append(*cursor, {"Eve_Lyn", 5, 60});
  TKSDBTableDefinition d;
  for (int32_t pos = 1; pos <= cursor->PhysicalFieldCount(); ++pos)
    d.FieldDefinitions.push_back(*cursor->GetPhysicalFieldDefinitionByPos(pos));
  d.NumberOfIndexes = cursor->IndexCount();
  for (int32_t slot = 0; slot <= d.NumberOfIndexes; ++slot) d.IndexDefinitions[slot] = cursor->GetIndexDefinition(slot);
  d.IndexDefinitions[KSDB_TEXT_INDEX_POS] = cursor->GetIndexDefinition(KSDB_TEXT_INDEX_POS);
  // Turns on the full text over Name, which the table was created without.
  d.IndexDefinitions[KSDB_TEXT_INDEX_POS].KeyFields[0] = 1;
  d.NewDescription = "Clubbers";
  d.NewLastAutoIncID = -1;
  d.NewTextIndexStopWords = std::vector<std::string>{"cy", "dee"};
  d.NewTextIndexSpaceChars = cursor->GetTextSpaceChars();
  // Making the underscore a space character and taking it out of the word characters splits
  // "Eve_Lyn" into "eve" and "lyn". Both changes are needed for that, and the search for "lyn"
  // depends on it.
  d.NewTextIndexSpaceChars.Include('_');
  d.NewTextIndexIncludeChars = cursor->GetTextIncludeChars();
  d.NewTextIndexIncludeChars.Exclude('_');
  // AlterTable needs the table exclusively, so the fixture's cursor goes first. The definition was
  // copied out of it before and stays valid.
  cursor->Destroy();
  cursor = nullptr;
  Closed("Club")->AlterTable(d, true, false, false);

  struct TParams {
    std::vector<std::string> StopWords;
    TKSDBTextCharSet Space, Include;
    std::vector<int32_t> Found;  // records found for "lyn", "eve", "ann", "cy"
    bool operator==(const TParams&) const = default;
  };
  auto params = [&] {
    // The cursor lives only for this reading. It is destroyed at the end so that the optimizing
    // can have the table exclusively, and taken out of the list first so that TearDown does not
    // destroy it twice.
    TKSDBCursor* c = Open("Club");
    TParams p;
    for (int32_t i = 0; i < c->GetTextStopWords().Count(); ++i) p.StopWords.push_back(c->GetTextStopWords().Get(i));
    p.Space = c->GetTextSpaceChars();
    p.Include = c->GetTextIncludeChars();
    for (const char* word : {"lyn", "eve", "ann", "cy"}) {
      TKSDBSparseBitmap set;
      set.SetBitCount(c->PhysicalRecordsUsed());
      c->BuildTextSearchSet(set, 1, word, "Name");
      p.Found.push_back(static_cast<int32_t>(set.TotalBitsSet()));
    }
    extra.erase(std::find(extra.begin(), extra.end(), c));
    c->Destroy();
    return p;
  };
  const TParams altered = params();
  // "lyn", "eve" and "ann" are found in one record each. "cy" is a stop word, so it has no key
  // although the record is there. Checking this first makes sure that the comparison after the
  // optimizing is not between two wrong states.
  ASSERT_EQ(altered, (TParams{{"cy", "dee"}, d.NewTextIndexSpaceChars, d.NewTextIndexIncludeChars, {1, 1, 1, 0}}));
  EXPECT_EQ(Closed("Club")->OptimizeTable("ByName", true, false), 5);
  const TParams optimized = params();
  EXPECT_EQ(optimized.StopWords, altered.StopWords);
  EXPECT_TRUE(optimized.Space == altered.Space);
  EXPECT_TRUE(optimized.Include == altered.Include);
  EXPECT_EQ(optimized.Found, altered.Found);
  TKSDBCursor* c = Open("Club");
  std::vector<uint8_t> r(c->RecordSize());
  // The records lie in new slots after the optimizing, so the text keys are checked slot by slot
  // against the numbers they must now carry.
  for (int32_t n = 1; n <= c->PhysicalRecordsUsed(); ++n) {
    c->ReadRecord(n, r.data());
    EXPECT_TRUE(c->VerifyTextKeys(r.data(), n)) << n;
  }
  EXPECT_TRUE(c->VerifyAllIndexes());
}

TEST_F(CursorMaint, RepairThroughTheCursorLogsAndNeedsItClosedAndExclusive) {
  // The fixture's cursor is open, and that is reported although it is not exclusive either.
  EXPECT_EQ(EngineErrorOf([&] { cursor->RepairTable(true, false, false, false, false, false); }), KSDB_TABLEOPEN);
  cursor->Destroy();
  cursor = nullptr;
  TKSDBCursor* shared = Closed("Club");
  // Closed prepares an exclusive cursor; taking that back leaves the missing exclusive use as the
  // only thing wrong.
  shared->SetExclusive(false);
  EXPECT_EQ(EngineErrorOf([&] { shared->RepairTable(true, false, false, false, false, false); }), KSDB_NEEDEXCLACCESS);
  TKSDBCursor* c = Closed("Club");
  std::vector<std::string> lines;
  std::vector<std::string> steps;
  c->OnLog = [&](const std::string& line) { lines.push_back(line); };
  c->OnSteppedProgress = [&](const std::string& step, uint16_t) { steps.push_back(step); };
  EXPECT_TRUE(c->RepairTable(true, false, true, true, false, false));
  ASSERT_EQ(lines.size(), 2u);
  // rfind with position 0 matches only at the start of the line. The time that follows differs
  // from run to run and is not compared.
  EXPECT_EQ(lines[0].rfind("Verification of table Club started at ", 0), 0u);
  // Progress may report the same step many times, so the list is searched for the step and not
  // compared as a whole.
  EXPECT_NE(std::find(steps.begin(), steps.end(), "Verifying record, index, and BLOB data"), steps.end());
  EXPECT_FALSE(c->Repairing());
}

TEST_F(CursorMaint, BlobSpaceCountsValueBlocksAndFreeBlocks) {
  EXPECT_EQ(cursor->GetBlobSpaceUsed(), 0);  // no BLOB fields
  TTableOptions options;
  options.Indexes = false;
  options.ExtraFields = {MakeField(4, "Notes", KSDB_TYPE_BLOB, 0, KSDB_SUBTYPE_MEMO)};
  CreateClubTable(session->Db(), "Notes", options);
  TKSDBCursor* notes = Open("Notes");
  // Values come in through a stream: 1000 bytes fill two 512-byte blocks
  // (494 data bytes each... and a third), 10 bytes one.
  TKSDBStreamWriter w;
  // The stream carries only Name and Notes. The table's Code and Points are not in it, which a
  // load accepts; it is a field missing from the table that is refused.
  w.WriteHeader({{KSDB_TYPE_STRING, 17, 0, "Name"}, {KSDB_TYPE_BLOB, 0, 0, "Notes"}});
  const std::string big(1000, 'v');
  w.WriteValue(reinterpret_cast<const uint8_t*>("Ann\0\0\0\0\0\0\0\0\0\0\0\0\0\0"), 17);
  w.WriteBlob(reinterpret_cast<const uint8_t*>(big.data()), 1000);
  w.WriteValue(reinterpret_cast<const uint8_t*>("Ben\0\0\0\0\0\0\0\0\0\0\0\0\0\0"), 17);
  w.WriteBlob(reinterpret_cast<const uint8_t*>("ten bytes!"), 10);
  w.WriteValue(reinterpret_cast<const uint8_t*>("Cy\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0"), 17);
  // Cy's note is blank and must take no block.
  w.WriteBlank();
  const std::vector<uint8_t> stream = w.Finish();
  notes->LoadFromStream(stream.data(), static_cast<int64_t>(stream.size()), KSDB_STREAM_PLAIN, false, false);
  const int64_t block = notes->BlobBlockSize();
  const int64_t perBlock = block - 18;
  // Rounded up per value. With blocks of 512 bytes, 18 of them are the block's own and 494 hold
  // data: (1000 + 493) / 494 is 3 blocks for Ann, and 1 for Ben makes 4 blocks or 2048 bytes.
  EXPECT_EQ(notes->GetBlobSpaceUsed(), ((1000 + perBlock - 1) / perBlock + 1) * block);
  // Reading the values back through a stream gives them whole.
  std::vector<uint8_t> out;
  notes->SaveToStream(out, KSDB_STREAM_PLAIN, false);
  TKSDBStreamReader reader(out.data(), static_cast<int64_t>(out.size()), "Notes");
  reader.ReadHeader();
  TKSDBStreamRecordHeader h;
  ASSERT_TRUE(reader.NextRecord(false, h));
  // The reader goes through a record front to back, so the three values before Notes have to be
  // read even though they are not used.
  for (int32_t i = 0; i < 3; ++i) reader.ReadValue(i);
  const TKSDBStreamValue note = reader.ReadValue(3);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(note.Data), static_cast<size_t>(note.Length)), big);

  // Optimizing carries the values into fresh chains of the same size.
  const int64_t used = notes->GetBlobSpaceUsed();
  extra.erase(std::find(extra.begin(), extra.end(), notes));
  notes->Destroy();
  EXPECT_EQ(Closed("Notes")->OptimizeTable("", true, false), 3);
  notes = Open("Notes");
  // Equal space shows that no block was left over or counted twice in the copy. The streams
  // compared below show that the values and the record order came through as well.
  EXPECT_EQ(notes->GetBlobSpaceUsed(), used);
  std::vector<uint8_t> again;
  notes->SaveToStream(again, KSDB_STREAM_PLAIN, false);
  EXPECT_EQ(again, out);
}

TEST_F(CursorMaint, SetToCursorFindsTheOtherCursorsRecord) {
  TKSDBCursor* other = Open("Club");
  cursor->SetIndexName("ByCode");
  // The two cursors use different indexes, so the record has to be found by what identifies it and
  // not by its place in the order.
  other->SetIndexName("ByPoints");
  std::vector<uint8_t> r(cursor->RecordSize());
  cursor->SetToBegin();
  cursor->GetNextRecord(r.data());
  cursor->GetNextRecord(r.data());  // Ben
  other->SetToCursor(*cursor);
  other->GetCurrentRecord(r.data());
  EXPECT_EQ(ReadClubber(*other, r.data()).Name, "Ben");
  // Another cursor deletes Ben: the key is gone.
  TKSDBCursor* third = Open("Club");
  third->SetIndexName("ByCode");
  third->SetToBegin();
  third->GetNextRecord(r.data());
  third->GetNextRecord(r.data());
  // The first cursor is not moved and still stands on Ben, so the failure comes from looking up a
  // record that has gone from the table.
  third->DeleteRecord(r.data());
  EXPECT_EQ(EngineErrorOf([&] { other->SetToCursor(*cursor); }), KSDB_RECNOTFOUND);
}

}  // namespace
}  // namespace kstest
