// The engine dataset over a table of 200 records: the events and change
// kinds each operation sends, record counts and numbers, searches, index
// switches, ranges and filters, and BLOBs through the BLOB stream.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "engine/access/blob_stream.h"
#include "platform/data/datasource.h"
#include "platform/runtime/sysutils.h"
#include "tests/engine/access/cursor_dataset.h"
#include "tests/support/temp_dir.h"

namespace kstest {
namespace {

using namespace ks;
using Log = std::vector<std::string>;

// A link of 20 buffers, as a grid has, that tells reloads from moves.
class CountingLink : public TDataLink {
 public:
  // Goes up when the link is told that the whole set of records may differ, as after a filter, a
  // range or a refresh.
  int Reloads = 0;
  // Goes up for a repositioning as well as for a scroll, so a test row that expects one move
  // accepts either notice but not both.
  int Moves = 0;

 protected:
  void DataSetChanged() override { ++Reloads; }
  void DataSetRepositioned() override { ++Moves; }
  void DataSetScrolled(int) override { ++Moves; }
};

// Builds the table Club with IDs 1 to 200 and gives each test a closed dataset on it, so filters
// can be set before the first Open. A test that watches notices calls Show for a data source with
// a link and Record for the event log; the others work on the dataset alone.
class DataSetTest : public ::testing::Test {
 protected:
  void SetUp() override {
    session = std::make_unique<tables::TSession>(dir.path());
    std::vector<TConformanceValues> rows;
    for (int i = 1; i <= 200; ++i) {
      // The zeros pad the number to three digits, so 7 gives Name007 and 42 gives Name042, and the
      // order by name is the order by ID. The index test relies on that. The day i % 28 + 1 stays
      // within 1 to 28, which January has.
      rows.push_back({i, "Name" + std::string(i < 10 ? "00" : i < 100 ? "0" : "") + std::to_string(i), i * 1.5,
                      EncodeDate(2000, 1, i % 28 + 1), ""});
    }
    CreateConformanceTable(session->Db(), "Club", rows);
    ds = new TCursorDataSet(&owner, session->Db(), "Club");
  }
  void TearDown() override {
    // The link goes before the source it is attached to.
    link.reset();
    source.reset();
  }
  // Called after Open where notices are counted. The buffer count is set before the link is
  // attached, so the link has its full window from the first notice on.
  void Show() {
    source = std::make_unique<TDataSource>();
    source->SetDataSet(ds);
    link = std::make_unique<CountingLink>();
    link->SetBufferCount(20);
    link->SetDataSource(source.get());
  }
  // Each handler keeps a reference to the log, so the log must live as long as the dataset can
  // still raise these events. The name is captured as a copy of the pointer, because the parameter
  // of the outer lambda is gone when the handler runs.
  void Record(Log& log) {
    auto on = [&log](const char* name) { return [&log, name](TDataSet*) { log.push_back(name); }; };
    ds->BeforeScroll = on("BeforeScroll");
    ds->AfterScroll = on("AfterScroll");
    ds->BeforeRefresh = on("BeforeRefresh");
    ds->AfterRefresh = on("AfterRefresh");
  }
  int Id() { return ds->FieldByName("ID")->AsInteger(); }

  TempDir dir;
  std::unique_ptr<tables::TSession> session;
  // Frees the dataset. Members are destroyed in reverse order, so standing after the session makes
  // the dataset go while its database is still there.
  TComponent owner;
  TCursorDataSet* ds = nullptr;
  std::unique_ptr<TDataSource> source;
  std::unique_ptr<CountingLink> link;
};

// The rows form one sequence on one dataset: each starts at the record and with the filter or
// range the row before left. Adding or moving a row changes what the later ones must expect.
TEST_F(DataSetTest, EachOperationSendsItsEventsAndChangeKind) {
  ds->Open();
  Show();
  Log log;
  Record(log);
  const Log scroll = {"BeforeScroll", "AfterScroll"};
  struct Row {
    const char* what;
    std::function<void()> run;
    // The expected events in order. A failed search sends BeforeScroll without AfterScroll, since
    // the cursor never moves, while Lookup sends nothing.
    Log events;
    // The expected counts of the link, and the ID of the current record afterwards. A new filter
    // or range gives one reload and no move, and puts the dataset on its first record, such as 191
    // for ID > 190.
    int reloads, moves, id;
  } rows[] = {
      {"locate", [&] { EXPECT_TRUE(ds->Locate("ID", Variant(int32_t(120)), {})); }, scroll, 0, 1, 120},
      {"locate missing", [&] { EXPECT_FALSE(ds->Locate("ID", Variant(int32_t(999)), {})); }, {"BeforeScroll"}, 0, 0,
       120},
      {"lookup", [&] { EXPECT_EQ(ds->Lookup("ID", Variant(int32_t(7)), "Name").AsString(), "Name007"); }, {}, 0, 0,
       120},
      {"find first", [&] { EXPECT_TRUE(ds->FindFirst()); }, scroll, 0, 1, 1},
      {"record number", [&] { ds->SetRecNo(150); }, scroll, 0, 1, 150},
      {"filter text while unfiltered", [&] { ds->SetFilter("ID > 100"); }, {}, 0, 0, 150},
      {"filtered on", [&] { ds->SetFilteredValue(true); }, scroll, 1, 0, 101},
      {"filter changed", [&] { ds->SetFilter("ID > 190"); }, scroll, 1, 0, 191},
      {"filtered off", [&] { ds->SetFilteredValue(false); }, scroll, 1, 0, 1},
      {"range", [&] { EXPECT_TRUE(ds->Range({Variant(int32_t(50))}, {Variant(int32_t(60))})); }, scroll, 1, 0, 50},
      {"same range", [&] { EXPECT_FALSE(ds->Range({Variant(int32_t(50))}, {Variant(int32_t(60))})); }, {}, 0, 0, 50},
      {"refresh", [&] { ds->Refresh(); }, {"BeforeRefresh", "AfterRefresh"}, 1, 0, 50},
  };
  for (const Row& r : rows) {
    log.clear();
    // Zeroed for each row, so the counts belong to that operation alone.
    link->Reloads = link->Moves = 0;
    r.run();
    EXPECT_EQ(log, r.events) << r.what;
    EXPECT_EQ(link->Reloads, r.reloads) << r.what;
    EXPECT_EQ(link->Moves, r.moves) << r.what;
    EXPECT_EQ(Id(), r.id) << r.what;
  }
  // Two rows asked for the range 50 to 60. The second returned false and was not counted, as the
  // range was already in force.
  EXPECT_EQ(ds->RangeCalls, 1);
  // Both bounds belong to the range: 50 to 60 are 11 records.
  EXPECT_EQ(ds->RecordCount(), 11);
}

TEST_F(DataSetTest, RecordCountsFollowTheFilterCountSetting) {
  // Amount is 1.5 times the ID, so ID 19 has 28.5 and passes, while ID 20 has exactly 30 and does
  // not.
  ds->SetFilter("Amount < 30");  // IDs 1 to 19
  ds->SetFilteredValue(true);
  for (bool counted : {true, false}) {
    // Set while the dataset is closed, so each pass opens with its own setting.
    ds->CountFiltered = counted;
    ds->Open();
    // With the setting off the count is that of the whole table, 200, although the filter is on.
    EXPECT_EQ(ds->RecordCount(), counted ? 19 : 200) << counted;
    // Record numbers can serve as positions when the count is the table's own, but not when it is
    // the count of the filtered records.
    EXPECT_EQ(ds->IsSequenced(), !counted) << counted;
    // Counts the matching records whatever the setting says.
    EXPECT_EQ(ds->FilterRecordCount(), 19) << counted;
    ds->Close();
  }
  ds->SetFilteredValue(false);
  ds->Open();
  EXPECT_TRUE(ds->IsSequenced());
  ds->SetRecNo(150);
  EXPECT_EQ(Id(), 150);
  EXPECT_EQ(ds->RecNo(), 150);
  ds->Append();
  // A record not yet posted has no number, which reads as 0.
  EXPECT_EQ(ds->RecNo(), 0);
  ds->Cancel();
  // The hash is a text of 32 upper-case hexadecimal digits; the next check rules out any other
  // character.
  EXPECT_EQ(ds->RecordHash().size(), 32u);
  EXPECT_EQ(ds->RecordHash().find_first_not_of("0123456789ABCDEF"), std::string::npos);
  // Append moved to the end, so the cancel leaves the dataset on the last record. The rows were
  // added in ID order, which makes its record ID 200 too.
  EXPECT_EQ(ds->RecordID(), 200);
}

TEST_F(DataSetTest, IndexSwitchesRangesAndFilteredSearches) {
  ds->Open();
  ASSERT_TRUE(ds->Locate("ID", Variant(int32_t(42)), {}));
  ds->SwitchToIndex("ByName");
  // The switch changes the order under the buffers, so they are filled again around the current
  // record, which must still be 42.
  ds->Resync(TResyncMode{});
  EXPECT_EQ(Id(), 42);
  EXPECT_EQ(ds->IndexFieldCount(), 1);
  EXPECT_EQ(ds->IndexFields(0)->FieldName(), "Name");
  ds->Next();
  // The next name after Name042 is Name043, so the new order shows no gap.
  EXPECT_EQ(Id(), 43);
  // Partial, case-insensitive, through the index of the name.
  ASSERT_TRUE(ds->Locate("Name", Variant("name01"), {loPartialKey, loCaseInsensitive}));
  // The ten names Name010 to Name019 begin with the key once case is ignored; the search stops at
  // the first in index order.
  EXPECT_EQ(Id(), 10);
  ds->SwitchToIndex("");
  ds->Resync(TResyncMode{});
  // The record found through the name index stays current when the order changes back.
  EXPECT_EQ(Id(), 10);

  EXPECT_TRUE(ds->Range({Variant(int32_t(10))}, {Variant(int32_t(12))}));
  EXPECT_EQ(ds->RecordCount(), 3);
  EXPECT_TRUE(ds->ClearCursorRange());
  // The first call removed the range and said so. The second finds none and returns false.
  EXPECT_FALSE(ds->ClearCursorRange());
  EXPECT_EQ(ds->RecordCount(), 200);
  // After a cancel the same range is new again.
  EXPECT_TRUE(ds->Range({Variant(int32_t(10))}, {Variant(int32_t(12))}));
  // Counts both ranges of this test, although their bounds are equal, because the first was
  // cleared in between.
  EXPECT_EQ(ds->RangeCalls, 2);
  ds->ClearCursorRange();

  // A filter given while closed is only kept; FindFirst and FindNext search
  // with it while it is off.
  ds->Close();
  ds->SetFilter("Name = 'Name017' or Name = 'Name170'");
  ds->Open();
  // The filter is off, so its text leaves the count at 200.
  EXPECT_EQ(ds->RecordCount(), 200);
  EXPECT_TRUE(ds->FindFirst());
  EXPECT_EQ(Id(), 17);
  EXPECT_TRUE(ds->FindNext());
  EXPECT_EQ(Id(), 170);
  // After the last match the search fails and leaves the dataset on 170, not at the end of the
  // table.
  EXPECT_FALSE(ds->FindNext());
  EXPECT_EQ(Id(), 170);
  EXPECT_EQ(ds->RecordCount(), 200);
  ds->Close();
  ds->SetFilteredValue(true);
  ds->Open();
  // The same text now hides every record except Name017 and Name170.
  EXPECT_EQ(ds->RecordCount(), 2);
}

TEST_F(DataSetTest, RefusalsLeaveTheStateAsItWas) {
  ds->SetFilter("ID < 5");
  ds->SetFilteredValue(true);
  ds->Open();
  // The text is parsed when it is set, so the error comes from SetFilter and carries the column at
  // which parsing stopped.
  try {
    ds->SetFilter("ID <");
    FAIL() << "a filter that does not parse was taken";
  } catch (const ksdb::EKSDBEngineError& e) {
    EXPECT_EQ(e.ErrorCode(), ksdb::KSDB_INVALIDFILTER);
    EXPECT_GT(e.ErrorColumn(), 0);
  }
  // The old filter is still the one in force: IDs 1 to 4 remain visible.
  EXPECT_EQ(ds->Filter(), "ID < 5");
  EXPECT_EQ(ds->RecordCount(), 4);

  struct Refusal {
    const char* what;
    std::function<void()> run;
    std::string text;
  } refusals[] = {
      {"no fields", [&] { ds->Locate("", Variant(int32_t(1)), {}); }, "No fields specified for locate"},
      {"too many", [&] {
         std::string names = "ID";
         // One name and 128 more make 129, which is over the limit for one search. The repeated
         // name does not matter here.
         for (int i = 0; i < 128; ++i) names += ";ID";
         ds->Locate(names, Variant(int32_t(1)), {});
       }, "Too many fields for locate"},
      {"blob", [&] { ds->Locate("Notes", Variant("x"), {}); }, "Blob field 'Notes' not allowed in locate or lookup"},
      {"browse write", [&] { ds->FieldByName("Name")->SetAsString("x"); }, "Dataset is not in edit or insert mode"},
      {"key field", [&] {
         // Key values may be written just to fields of the current index. The dataset stands in ID
         // order, so Name is refused.
         ds->BeginKeyEdit(TCursorDataSet::kiRangeStart, true);
         try {
           ds->FieldByName("Name")->SetAsString("x");
         } catch (...) {
           // Leaves the key edit without keeping it before the error goes on; otherwise the
           // dataset would not be in browse state for the check below.
           ds->EndKeyEdit(false);
           throw;
         }
       }, "Field 'Name' is not in the current index"},
  };
  for (const Refusal& r : refusals) {
    try {
      r.run();
      ADD_FAILURE() << r.what << ": nothing raised";
    } catch (const EDatabaseError& e) {
      // Searches for the text within the message, which may hold more around it.
      EXPECT_NE(e.Message().find(r.text), std::string::npos) << r.what << ": " << e.Message();
    }
    EXPECT_EQ(ds->State(), dsBrowse) << r.what;
  }
}

TEST_F(DataSetTest, BlobsGoThroughTheBlobStream) {
  ds->Open();
  TField* notes = ds->FieldByName("Notes");
  std::vector<uint8_t> picture(1 << 20);
  // The first term repeats every 256 bytes, and the second adds one for each 4096. Byte 0 is 0 and
  // byte 4096 is 1, so a block stored twice or in the wrong place shows in the comparison.
  for (size_t i = 0; i < picture.size(); ++i) picture[i] = static_cast<uint8_t>(i * 7 + i / 4096);
  ds->Edit();
  {
    // The inner scope destroys the stream before Post, so the write is complete while the record
    // is still being edited.
    std::unique_ptr<TStream> s = ds->CreateBlobStream(notes, bmWrite);
    s->WriteBuffer(picture.data(), static_cast<int64_t>(picture.size()));
  }
  ds->Post();
  // Records posted afterwards keep their own BLOBs, and this one its own.
  ds->Append();
  ds->FieldByName("ID")->SetAsInteger(500);
  ds->Post();
  ds->Append();
  ds->FieldByName("ID")->SetAsInteger(501);
  const std::string memo(600, 'm');
  notes->SetAsString(memo);
  ds->Post();
  EXPECT_EQ(notes->AsString(), memo);
  ds->Prior();
  // Record 500 was posted without a memo and must not show one from its neighbours.
  EXPECT_TRUE(notes->IsNull());
  ds->First();
  EXPECT_EQ(notes->AsBytes(), picture);

  // Copied whole into another table's field.
  CreateConformanceTable(session->Db(), "Copy", {{1, "One", 1, 0, "old"}});
  auto* copy = new TCursorDataSet(&owner, session->Db(), "Copy");
  copy->Open();
  copy->Edit();
  // Replaces the stored text "old" with the whole picture, across two tables.
  copy->FieldByName("Notes")->Assign(*notes);
  copy->Post();
  EXPECT_EQ(copy->FieldByName("Notes")->AsBytes(), picture);

  // The stream's own rules.
  EXPECT_THROW(ds->CreateBlobStream(notes, bmReadWrite), EDatabaseError);
  {
    std::unique_ptr<TStream> s = ds->CreateBlobStream(notes, bmRead);
    EXPECT_EQ(s->Size(), static_cast<int64_t>(picture.size()));
    EXPECT_THROW(s->Seek(-1, soBeginning), EDatabaseError);
    // 1 shifted by 31 is 2,147,483,648, one more than a signed 32-bit position can hold.
    EXPECT_THROW(s->Seek(int64_t(1) << 31, soBeginning), EDatabaseError);
    // A refused Seek leaves the position where it was.
    EXPECT_EQ(s->Position(), 0);
    s->Seek(-10, soEnd);
    uint8_t tail[32];
    // Ten bytes are left after the seek, so a read of 32 returns 10, and the next returns 0
    // instead of raising.
    EXPECT_EQ(s->Read(tail, sizeof tail), 10);
    EXPECT_EQ(s->Read(tail, sizeof tail), 0);
  }
  ds->Edit();
  {
    std::unique_ptr<TStream> s = ds->CreateBlobStream(notes, bmWrite);
    // A stream opened for writing starts empty and does not show the stored picture. The cancel
    // after it brings the picture back.
    EXPECT_EQ(s->Size(), 0);
    EXPECT_THROW(s->SetSize(-1), EDatabaseError);
  }
  ds->Cancel();
  EXPECT_EQ(notes->AsBytes(), picture);

  // What a handler of the closing stream's change raises reaches the
  // application's exception handler.
  std::vector<std::string> reported;
  SetApplicationExceptionHandler([&](const std::exception& e) { reported.push_back(e.what()); });
  TDataSource source(nullptr);
  // A change of one field passes that field, a change of the record passes null. Raising just for
  // a field leaves the attaching and the edit undisturbed.
  source.OnDataChange = [](TPersistent*, TField* field) {
    if (field != nullptr) throw EDatabaseError("Notes refused");
  };
  source.SetDataSet(ds);
  ds->Edit();
  {
    // The change is announced as the stream is destroyed. A destructor cannot normally let an
    // exception out, which is why the error has to take the route of the handler.
    std::unique_ptr<TStream> s = ds->CreateBlobStream(notes, bmWrite);
    s->WriteBuffer("new", 3);
  }
  // Removed before the local list it writes to goes out of scope.
  SetApplicationExceptionHandler(nullptr);
  source.SetDataSet(nullptr);
  ds->Post();
  EXPECT_EQ(reported, std::vector<std::string>{"Notes refused"});
  // The handler's error did not undo the write: the post stored the new bytes.
  EXPECT_EQ(notes->AsString(), "new");
}

// A control that shows the memo reads it as soon as the post ends the edit,
// before the dataset reads the stored record again.
TEST_F(DataSetTest, TheMemoReadsAtTheEndOfThePostWhatWasStored) {
  ds->Open();
  TField* notes = ds->FieldByName("Notes");
  std::vector<std::string> shown;
  TDataSource source(nullptr);
  source.SetDataSet(ds);
  source.OnStateChange = [&](TPersistent*) {
    // The state turns to browse at the end of each post, so each of the four posts adds one text.
    if (ds->State() == dsBrowse) shown.push_back(notes->AsString());
  };
  ds->Edit();
  notes->SetAsString("first");
  ds->Post();
  ds->Edit();
  notes->SetAsString(std::string(2000, 'x'));
  ds->Post();
  ds->Append();
  ds->FieldByName("ID")->SetAsInteger(500);
  notes->SetAsString("appended");
  ds->Post();
  ds->Edit();
  notes->Clear();
  ds->Post();
  // The last post stored a cleared memo, which reads as an empty text.
  EXPECT_EQ(shown, (std::vector<std::string>{"first", std::string(2000, 'x'), "appended", ""}));
  source.SetDataSet(nullptr);
  ds->First();
  // The posts for record 500 left the memo of the first record alone.
  EXPECT_EQ(notes->AsString(), std::string(2000, 'x'));
  ASSERT_TRUE(ds->Locate("ID", Variant(500), {}));
  EXPECT_TRUE(notes->IsNull());
}

}  // namespace
}  // namespace kstest
