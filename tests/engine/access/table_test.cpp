// The table component over club tables in a folder: opening and its
// failures, the edit and post errors of two sessions, index choice, key
// searches and ranges, master/detail, and the table's own properties.
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "engine/access/registration.h"
#include "engine/access/table.h"
#include "engine/storage/ksdben/lockfile.h"
#include "engine/storage/ksdben/table_manager.h"
#include "platform/ui/forms.h"
#include "tests/engine/access/access_test.h"
#include "tests/support/ksdb_tables.h"
#include "tests/support/temp_dir.h"

namespace kstest::access {
namespace {

using namespace ks;
using ksdb::TKSDBDatabase;
using ksdb::TKSDBSession;
using ksdb::TKSDBTable;

// The three base fields Name, Code and Points come first, so the added Serial field is the fourth.
constexpr uint16_t kSerial = 4;
// The type and sizes of the first field definition after the data header.
constexpr std::streamoff kDamageOffset = 672;

// Fixture shared by the tests in this file. Members are destroyed in reverse order, so owner goes
// before dir and the tables it owns are gone before the folder is. Databases, sessions and data
// sources local to a test body go earlier still, while those tables exist.
class TableTest : public AccessTest {
 protected:
  void SetUp() override {
    AccessTest::SetUp();
    // Club (Name, Code, Points, Serial auto-increment): codes 1..30, points
    // the code's tens (0..3), names "Clubber<code>".
    tables::TSession maker(dir.path());
    for (const char* name : {"Club", "Other"}) {
      tables::CreateClubTable(
          maker.Db(), name,
          {.ExtraFields = {tables::MakeField(kSerial, "Serial", ksdb::KSDB_TYPE_INTEGER, 0,
                                             ksdb::KSDB_SUBTYPE_AUTOINC)}});
      ksdb::TKSDBCursor* c = maker.Open(name);
      // Integer division gives uneven groups that later counts depend on: codes 1 to 9 have points
      // 0, 10 to 19 have 1, 20 to 29 have 2, and 30 alone has 3. Changing the row count or the
      // divisor breaks the detail, range and index tests.
      for (int32_t code = 1; code <= 30; ++code) {
        std::vector<uint8_t> r = tables::ClubRecord(*c, {"Clubber" + std::to_string(code), code, code / 10});
        // Appending in code order makes record number and code the same, which lets tests call
        // SetRecNo(17) and expect code 17. It also brings the auto-increment Serial to 30.
        c->AppendRecord(r.data());
      }
      c->Destroy();
    }
  }
  // Returns a closed table owned by owner, so a test need not delete it. The database name is the
  // folder path itself; a test that wants a named database overwrites it before opening. Without a
  // session argument the table stays in the default session.
  TKSDBTable* Table(const std::string& name = "Club", TKSDBSession* session = nullptr) {
    auto* t = new TKSDBTable(&owner);
    if (session != nullptr) t->SetSessionName(session->SessionName());
    t->SetDatabaseName(dir.path());
    t->SetTableName(name);
    return t;
  }
  static int Code(TDataSet* t) { return t->FieldByName("Code")->AsInteger(); }

  TempDir dir;
  TComponent owner;
};

// Runs opens that must fail and checks that each gives back what it took: the table's database
// pointer, the reference on a named database, and the temporary database made for a folder path.
TEST_F(TableTest, FailedOpensLeaveNothingHeld) {
  {
    // The inner scope ends the maker session before the file of Broken is overwritten directly.
    tables::TSession maker(dir.path());
    tables::CreateClubTable(maker.Db(), "Secret", {.Encrypted = true, .Password = "Hidden1"});
    tables::CreateClubTable(maker.Db(), "Broken");
  }
  dir.AddPassword("Hidden1");
  dir.MarkDamaged("Broken");
  {
    // Field definitions that no longer fit the records.
    std::fstream data(dir.path() + "/Broken" + ksdb::KSDBGetEngineManager()->DataExtension(),
                      std::ios::in | std::ios::out | std::ios::binary);
    // Opening with both in and out keeps the existing contents, so only the 64 bytes from 672 to
    // 735 change.
    data.seekp(kDamageOffset);
    const std::string junk(64, '\xEE');
    data.write(junk.data(), static_cast<std::streamsize>(junk.size()));
  }
  TKSDBDatabase db(nullptr);
  db.SetDatabaseName("Ravir");
  db.SetDirectory(dir.path());
  db.Open();
  // The holder keeps Club open in shared mode throughout, which is what makes the exclusive case
  // fail. The reference count is read after it opens, so uses already includes the holder.
  TKSDBTable* holder = Table();
  holder->SetDatabaseName("Ravir");
  holder->Open();
  const int uses = db.RefCount();
  struct Case {
    const char* what;
    std::function<void(TKSDBTable*)> setUp;
    uint16_t code;
  } cases[] = {
      {"missing table", [](TKSDBTable* t) { t->SetTableName("Nowhere"); }, ksdb::KSDB_OSENOENT},
      {"exclusive while held", [](TKSDBTable* t) { t->SetExclusive(true); }, ksdb::KSDB_OSEACCES},
      {"encrypted without its password", [](TKSDBTable* t) { t->SetTableName("Secret"); },
       ksdb::KSDB_NOTSUFFTABLERIGHTS},
      {"damaged header", [](TKSDBTable* t) { t->SetTableName("Broken"); }, ksdb::KSDB_HEADERCORRUPT},
  };
  for (const Case& c : cases) {
    // Every case runs twice. Through "Ravir" a leak would show in db.RefCount(); through the
    // folder path it would show as an extra database in the default session.
    for (const std::string& database : {std::string("Ravir"), dir.path()}) {
      TKSDBTable* t = Table();
      t->SetDatabaseName(database);
      // The case's change comes after the defaults from Table(), so it overrides the table name or
      // the exclusive flag but keeps the database chosen by the loop.
      c.setUp(t);
      // Counted again before each open, so a database left behind by one case is not blamed on the
      // next.
      const int databases = ksdb::GetDefaultSession()->DatabaseCount();
      EXPECT_EQ(EngineErrorOf([&] { t->Open(); }), c.code) << c.what;
      EXPECT_FALSE(t->Active()) << c.what;
      EXPECT_EQ(t->Database(), nullptr) << c.what;
      EXPECT_EQ(db.RefCount(), uses) << c.what;
      EXPECT_EQ(ksdb::GetDefaultSession()->DatabaseCount(), databases) << c.what << " " << database;
      delete t;
    }
  }
  EXPECT_EQ(ErrorOf([&] { Table("")->Open(); }), "Missing table name");
  // A shared table cannot be emptied; its records stay.
  EXPECT_EQ(EngineErrorOf([&] { holder->EmptyTable(); }), ksdb::KSDB_NEEDEXCLACCESS);
  EXPECT_EQ(holder->RecordCount(), 30);
}

TEST_F(TableTest, FailedOpenInASessionThatKeepsNoConnections) {
  // The temporary database made for the open goes with the failure, once.
  TKSDBSession session(nullptr);
  session.SetSessionName("Passing");
  session.SetKeepConnections(false);
  session.Open();
  // The failing name comes first, so the good open that follows also shows that the session still
  // works after a failure. In both passes the database count must return to 0.
  for (const char* name : {"Nowhere", "Club"}) {
    TKSDBTable* t = Table(name, &session);
    if (std::string(name) == "Nowhere") {
      EXPECT_EQ(EngineErrorOf([&] { t->Open(); }), ksdb::KSDB_OSENOENT);
      EXPECT_FALSE(t->Active());
    } else {
      t->Open();
      EXPECT_EQ(t->RecordCount(), 30);
      t->Close();
    }
    EXPECT_EQ(t->Database(), nullptr) << name;
    EXPECT_EQ(session.DatabaseCount(), 0) << name;
    delete t;
  }
}

// Two sessions meet on one record, first over its lock and then over a duplicate key, and the
// handlers' answers decide whether the call raises EAbort or tries again.
TEST_F(TableTest, EditAndPostErrorsOfTwoSessions) {
  TKSDBSession second(nullptr);
  second.SetSessionName("Second");
  second.Open();
  TKSDBTable* mine = Table();
  TKSDBTable* theirs = Table("Club", &second);
  mine->Open();
  theirs->Open();
  mine->SetIndexName("ByCode");
  theirs->SetIndexName("ByCode");
  ASSERT_TRUE(mine->FindKey({Variant(int32_t(5))}));
  ASSERT_TRUE(theirs->FindKey({Variant(int32_t(5))}));
  theirs->Edit();  // holds the record's lock

  int calls = 0;
  // The handler captures answer by reference, so assigning it later changes the reply without
  // installing a new handler.
  TDataAction answer = daRetry;
  mine->OnEditError = [&](TDataSet*, EDatabaseError& e, TDataAction& action) {
    ++calls;
    EXPECT_EQ(dynamic_cast<ksdb::EKSDBEngineError&>(e).ErrorCode(), ksdb::KSDB_RECLOCKFAILED);
    // The count runs across both Edit calls. The aborted first one makes it 1, so the cancel
    // happens in the failure of the second Edit, and the retry then finds the lock free.
    if (calls == 2) theirs->Cancel();  // the other user lets go before the retry
    action = answer;
  };
  answer = daAbort;
  EXPECT_THROW(mine->Edit(), EAbort);
  EXPECT_EQ(mine->State(), dsBrowse);
  EXPECT_EQ(mine->FieldByName("Name")->AsString(), "Clubber5");
  answer = daRetry;
  // The handler has not cancelled theirs yet, so the record is still locked when mine tries again.
  // A retry answer without that cancel would keep meeting the same lock.
  theirs->Edit();
  mine->Edit();  // the first try fails, the retry after the cancel edits
  EXPECT_EQ(calls, 2);
  EXPECT_EQ(mine->State(), dsEdit);
  mine->Cancel();

  // A duplicate key: abort keeps the edit and the user's values.
  mine->OnPostError = [&](TDataSet*, EDatabaseError& e, TDataAction& action) {
    EXPECT_EQ(dynamic_cast<ksdb::EKSDBEngineError&>(e).ErrorCode(), ksdb::KSDB_KEYVIOL);
    action = daAbort;
  };
  mine->Edit();
  // Code 6 belongs to another record and the index on Code is unique, so the post must fail with a
  // key violation.
  mine->FieldByName("Code")->SetAsInteger(6);
  mine->FieldByName("Name")->SetAsString("Changed");
  EXPECT_THROW(mine->Post(), EAbort);
  EXPECT_EQ(mine->State(), dsEdit);
  EXPECT_EQ(mine->FieldByName("Name")->AsString(), "Changed");
  mine->Cancel();
  // Cancel drops both changed fields and the cursor is still on the record it was editing, so Code
  // reads 5 again.
  EXPECT_EQ(Code(mine), 5);
}

// Under the optimistic protocol mine can begin an edit without shutting out theirs. The conflict
// comes to light when mine posts, after theirs has already changed the record.
TEST_F(TableTest, OptimisticPostOfAChangedRecordWritesNothing) {
  TKSDBSession second(nullptr);
  second.SetSessionName("Second");
  second.SetLockProtocol(ksdb::lpOptimistic);
  second.Open();
  TKSDBTable* mine = Table("Club", &second);
  TKSDBTable* theirs = Table();
  mine->SetIndexName("ByCode");
  theirs->SetIndexName("ByCode");
  mine->Open();
  theirs->Open();
  ASSERT_TRUE(mine->FindKey({Variant(int32_t(7))}));
  ASSERT_TRUE(theirs->FindKey({Variant(int32_t(7))}));
  mine->Edit();
  mine->FieldByName("Name")->SetAsString("Mine");
  theirs->Edit();
  theirs->FieldByName("Name")->SetAsString("Theirs");
  theirs->Post();
  // The program's answer: cancel, refresh, retry.
  mine->OnPostError = [&](TDataSet* d, EDatabaseError& e, TDataAction& action) {
    EXPECT_EQ(dynamic_cast<ksdb::EKSDBEngineError&>(e).ErrorCode(), ksdb::KSDB_KEYORRECDELETED);
    // Order matters here: Cancel discards "Mine" and ends the edit, then Refresh reads the other
    // user's values. The retried post has no edit left to write, so it ends quietly in browse
    // state with "Theirs" kept.
    d->Cancel();
    d->Refresh();
    action = daRetry;
  };
  mine->Post();
  EXPECT_EQ(mine->State(), dsBrowse);
  EXPECT_EQ(mine->FieldByName("Name")->AsString(), "Theirs");
  EXPECT_EQ(mine->RecordCount(), 30);
  theirs->Refresh();
  EXPECT_EQ(theirs->FieldByName("Name")->AsString(), "Theirs");
}

// A walk that only reads (a box or a grid filled) holds the table's read
// lock from its first record to its last, so that no record it reads looks
// for other users' changes again; the walks nest, and a close within one
// gives its lock back.  The content stamp stands over moves and follows a
// record posted through another table component.
TEST_F(TableTest, AReadWalkLooksForChangesOnceAndTheStampFollowsOtherComponents) {
  TKSDBTable* t = Table();
  t->Open();
  TKSDBTable* other = Table();
  other->Open();
  // The lock manager is reached through t's handle once and read again after t closes and reopens,
  // while other stays open on the same table.
  ksdb::TKSDBTableLockManager& locks = *t->Handle()->TableManager()->TableLockManager();
  EXPECT_EQ(locks.LockStates(), 0);
  t->BeginReadWalk();
  t->BeginReadWalk();
  int rows = 0, unlocked = 0;
  for (t->First(); !t->Eof(); t->Next()) {
    ++rows;
    // Counts the rows read while the lock was missing, so one check after the loop covers the
    // whole walk.
    unlocked += locks.Has(ksdb::lsReadLocked) ? 0 : 1;
  }
  EXPECT_EQ(rows, 30);
  EXPECT_EQ(unlocked, 0);
  t->EndReadWalk();
  // Two walks were begun, so the first end must leave the lock in place and the second must
  // release it.
  EXPECT_TRUE(locks.Has(ksdb::lsReadLocked));
  t->EndReadWalk();
  EXPECT_EQ(locks.LockStates(), 0);

  const uint64_t stamp = t->ContentStamp();
  t->First();
  t->MoveBy(5);
  EXPECT_EQ(t->ContentStamp(), stamp);
  // The edit goes through a separate component, so t's stamp has to notice a change that t did not
  // make itself.
  other->Edit();
  other->FieldByName("Points")->SetAsInteger(9);
  other->Post();
  EXPECT_NE(t->ContentStamp(), stamp);

  t->BeginReadWalk();
  EXPECT_TRUE(locks.Has(ksdb::lsReadLocked));
  t->Close();
  EXPECT_EQ(locks.LockStates(), 0);
  // Close has already given the lock back, so this late partner of the BeginReadWalk must do
  // nothing. The reopened table then runs one balanced pair and ends at 0, which shows that no
  // nesting count was left over.
  t->EndReadWalk();
  t->Open();
  t->BeginReadWalk();
  t->EndReadWalk();
  EXPECT_EQ(locks.LockStates(), 0);
}

TEST_F(TableTest, IndexChoiceSearchesAndRanges) {
  TKSDBTable* t = Table();
  t->Open();
  t->SetRecNo(17);
  // Changing the order keeps the current record: code 17 stays current through both index changes.
  // Index name and index field names exclude each other, so setting one empties the other.
  t->SetIndexName("ByPoints");  // descending points, then record order
  EXPECT_EQ(Code(t), 17);
  t->SetIndexFieldNames("Name");
  EXPECT_EQ(t->IndexName(), "");
  EXPECT_EQ(Code(t), 17);
  // A field list without a matching index raises an error and leaves the cursor on its record.
  EXPECT_EQ(ErrorOf([&] { t->SetIndexFieldNames("Points;Code"); }), "No index for fields 'Points;Code'");
  EXPECT_EQ(Code(t), 17);
  t->SetIndexName("ByCode");
  EXPECT_EQ(t->IndexFieldNames(), "");

  EXPECT_TRUE(t->FindKey({Variant(int32_t(12))}));
  EXPECT_EQ(Code(t), 12);
  // A failed exact search must not move the cursor, so code 12 remains current.
  EXPECT_FALSE(t->FindKey({Variant(int32_t(99))}));
  EXPECT_EQ(Code(t), 12);
  // After SetKey the field assignments go to a search key, and Post stores that key instead of a
  // record. The key 40 serves both GotoKey, which fails in place, and GotoNearest, which moves.
  t->SetKey();
  t->FieldByName("Code")->SetAsInteger(40);
  t->Post();
  EXPECT_FALSE(t->GotoKey());
  EXPECT_EQ(Code(t), 12);
  t->GotoNearest();  // no greater key: the last record
  EXPECT_EQ(Code(t), 30);
  t->SetIndexName("ByPoints");
  t->FindNearest({Variant(int32_t(2))});  // descending: the first record with points 2
  EXPECT_EQ(t->FieldByName("Points")->AsInteger(), 2);
  // Records with equal points keep record order, so the first match for points 1 is code 10 out of
  // 10 to 19.
  EXPECT_TRUE(t->FindKey({Variant(int32_t(1))}));
  EXPECT_EQ(Code(t), 10);

  t->SetIndexName("ByCode");
  // Both ends are inclusive: 5 to 9 gives five records, and the cursor lands on the first of them.
  t->SetRange({Variant(int32_t(5))}, {Variant(int32_t(9))});
  EXPECT_TRUE(t->Ranged());
  EXPECT_EQ(t->RecordCount(), 5);
  EXPECT_EQ(Code(t), 5);
  // Only the end is edited, the start of 5 stays, so applying gives codes 5 and 6.
  t->SetRangeEnd();
  t->FieldByName("Code")->SetAsInteger(6);
  t->Post();
  t->ApplyRange();
  EXPECT_EQ(t->RecordCount(), 2);
  t->CancelRange();
  // A range with only a start is open at its end.
  t->SetRangeStart();
  t->FieldByName("Code")->SetAsInteger(25);
  t->Post();
  t->ApplyRange();
  EXPECT_EQ(t->RecordCount(), 6);
  t->Last();
  EXPECT_EQ(Code(t), 30);
  t->CancelRange();
  // A second cancel with no range set is harmless.
  t->CancelRange();
  EXPECT_FALSE(t->Ranged());
  EXPECT_EQ(t->RecordCount(), 30);
  EXPECT_EQ(t->PhysicalRecordCount(), 30);
}

// The detail's index on Points is restricted to the value of the master's Points field, and it
// must follow whenever the master moves. Both tables hold the same rows, so a master record
// selects the codes with the same points.
TEST_F(TableTest, DetailFollowsItsMaster) {
  TKSDBTable* master = Table("Other");
  master->SetIndexName("ByCode");
  TDataSource source;
  source.SetDataSet(master);
  TKSDBTable* detail = Table();
  detail->SetIndexName("ByPoints");
  detail->SetMasterSource(&source);
  detail->SetMasterFields("Points");
  master->Open();
  detail->Open();
  auto codes = [&] {
    std::vector<int> seen;
    for (detail->First(); !detail->Eof(); detail->Next()) seen.push_back(Code(detail));
    return seen;
  };
  EXPECT_EQ(codes(), (std::vector<int>{1, 2, 3, 4, 5, 6, 7, 8, 9}));  // master Points 0
  ASSERT_TRUE(master->FindKey({Variant(int32_t(25))}));                // Points 2
  EXPECT_EQ(codes(), (std::vector<int>{20, 21, 22, 23, 24, 25, 26, 27, 28, 29}));
  // Appending in a detail fills the linked field from the master, which stands on code 25 with
  // points 2. The new record therefore falls inside the current range, and the ten records become
  // eleven.
  detail->Append();
  EXPECT_EQ(detail->FieldByName("Points")->AsInteger(), 2);
  detail->FieldByName("Code")->SetAsInteger(31);
  detail->Post();
  EXPECT_EQ(detail->RecordCount(), 11);

  TDataSource own;
  own.SetDataSet(detail);
  // The link is refused both when a table would be its own master and when the loop runs through a
  // second table, as master to detail and back does below.
  EXPECT_EQ(ErrorOf([&] { detail->SetMasterSource(&own); }), "Circular data links are not allowed");
  TDataSource back;
  back.SetDataSet(detail);
  EXPECT_EQ(ErrorOf([&] { master->SetMasterSource(&back); }), "Circular data links are not allowed");
}

TEST_F(TableTest, TablePropertiesAndCurrentRecords) {
  TKSDBTable* t = Table();
  // The last serial can be read from a closed table, and the checks that follow confirm that
  // asking did not leave it open.
  EXPECT_EQ(t->LastAutoIncValue(), 30);
  EXPECT_TRUE(t->Exists());
  EXPECT_FALSE(t->Active());
  t->Open();
  t->Append();
  t->FieldByName("Code")->SetAsInteger(31);
  t->Post();
  EXPECT_EQ(t->LastAutoIncValue(), 31);
  EXPECT_EQ(t->FieldByName("Serial")->AsInteger(), 31);
  t->FlushBuffers();

  TKSDBTable* same = Table();
  TKSDBTable* other = Table("Other");
  same->Open();
  other->Open();
  t->SetRecNo(12);
  // GotoCurrent takes over the position of another component on the same table. Other has the same
  // fields and rows but is a different table, so the call is refused.
  same->GotoCurrent(t);
  EXPECT_EQ(Code(same), 12);
  EXPECT_EQ(ErrorOf([&] { other->GotoCurrent(t); }), "Source and destination tables are incompatible");

  // An open table exists even when its files are gone; a closed one over
  // the same name does not.
  same->Close();
  t->Close();
  // A table name with a folder in it is split: the last part becomes the table name and the rest,
  // with its trailing slash, replaces the database name.
  t->SetTableName(dir.path() + "/Club");
  EXPECT_EQ(t->TableName(), "Club");
  EXPECT_EQ(t->DatabaseName(), dir.path() + "/");
  t->Open();
  for (const auto& f : std::filesystem::directory_iterator(dir.path())) {
    // Comparing the stem ignores the extension, so every file named Club goes while those of Other
    // stay. It relies on POSIX behaviour, where a deleted file remains usable through handles
    // already open.
    if (f.path().stem() == "Club") std::filesystem::remove(f.path());
  }
  EXPECT_TRUE(t->Exists());
  t->Close();
  EXPECT_FALSE(t->Exists());
  dir.MarkDamaged("Club");
}

}  // namespace
}  // namespace kstest::access

namespace kstest::access {
namespace {

// Active stands first in both table definitions, before the names the open needs, so opening has
// to wait until the rest is loaded.
TEST_F(TableTest, LayoutOpensMasterAndDetailWhateverTheOrder) {
  ksdb::RegisterAccessClasses(ks::TClassRegistry::Instance());
  const std::string database = "  TKSDBDatabase Db { DatabaseName = \"Ravir\"; Directory = \"" + dir.path() + "\" }\n";
  const std::string master =
      "  TKSDBTable Master { Active = true; TableName = \"Other\"; IndexName = \"ByCode\"; DatabaseName = \"Ravir\" }\n"
      "  TDataSource MasterSource { DataSet = Master }\n";
  const std::string detail =
      "  TKSDBTable Detail {\n"
      "    Active = true; MasterFields = \"Points\"; MasterSource = MasterSource\n"
      "    DatabaseName = \"Ravir\"; TableName = \"Club\"; IndexName = \"ByPoints\"\n"
      "  }\n";
  // With the detail first, its MasterSource refers to a component that comes later in the text.
  // Both orders must end with two open, linked tables. The root is made anew in each pass, so the
  // names do not collide.
  for (bool detailFirst : {false, true}) {
    ks::TDataModule root(nullptr);
    root.SetName("DM1");
    ks::LoadLayoutText(root,
                       "TDataModule DM1 {\n" + database + (detailFirst ? detail + master : master + detail) + "}\n",
                       "dm1.form");
    root.EndLoading();
    auto* m = dynamic_cast<TKSDBTable*>(root.FindComponent("Master"));
    auto* d = dynamic_cast<TKSDBTable*>(root.FindComponent("Detail"));
    ASSERT_TRUE(m != nullptr && d != nullptr);
    ASSERT_TRUE(m->Active() && d->Active()) << detailFirst;
    EXPECT_EQ(d->RecordCount(), 9) << detailFirst;  // master code 1: points 0
    // Moving the master to code 30 gives points 3, a value one detail record has.
    ASSERT_TRUE(m->FindKey({Variant(int32_t(31 - 1))}));
    EXPECT_EQ(d->RecordCount(), 1) << detailFirst;  // points 3: code 30
    EXPECT_EQ(Code(d), 30);
  }
}

TEST_F(TableTest, LayoutBindsTheRecordFilter) {
  ksdb::RegisterAccessClasses(ks::TClassRegistry::Instance());
  ks::TDataModule root(nullptr);
  root.SetName("DM2");
  ks::LoadLayoutText(root,
                     "TDataModule DM2 {\n"
                     "  TKSDBTable Low {\n"
                     "    Active = true; Filtered = true; OnFilterRecord = KeepLowCodes\n"
                     "    DatabaseName = \"" + dir.path() + "\"; TableName = \"Club\"\n"
                     "  }\n"
                     "}\n",
                     "dm2.form");
  ks::TFormBinder binder(&root);
  // The layout holds only the handler's name. The function is registered under it, bound to the
  // loaded tree, and only then does EndLoading run, so the filter is in place when the records are
  // counted: codes 1 to 5.
  binder.HandlerOf<ks::TFilterRecordEvent>(
      "KeepLowCodes", [](TDataSet* d, bool& accept) { accept = d->FieldByName("Code")->AsInteger() <= 5; });
  ks::BindLoadedTree(&root, binder);
  root.EndLoading();
  auto* low = dynamic_cast<TKSDBTable*>(root.FindComponent("Low"));
  ASSERT_TRUE(low != nullptr && low->Active());
  EXPECT_EQ(low->RecordCount(), 5);
  low->Last();
  EXPECT_EQ(Code(low), 5);
}

}  // namespace
}  // namespace kstest::access

namespace kstest::access {
namespace {

// The program's way with its tables: encrypted tables of the database
// "Ravir" in the default session, components on an index by name or by
// fields, two master/detail pairs, a filter, searches, an edit, an append
// with its new ID, a flush, and an exclusive open refused.
TEST_F(TableTest, TheProgramsTableSequence) {
  dir.AddPassword("Hidden1");
  {
    tables::TSession maker(dir.path());
    const struct {
      const char* name;
      // households is the number of master rows that the points are spread over; 0 marks a table
      // without a master.
      int32_t rows, households;
    } tablesToMake[] = {{"Household", 5, 0}, {"Person", 30, 5}, {"Person_Session", 60, 30}};
    for (const auto& t : tablesToMake) {
      tables::CreateClubTable(
          maker.Db(), t.name,
          {.Encrypted = true,
           .Password = "Hidden1",
           .ExtraFields = {tables::MakeField(kSerial, "Serial", ksdb::KSDB_TYPE_INTEGER, 0,
                                             ksdb::KSDB_SUBTYPE_AUTOINC)}});
      // The tables are encrypted, so the maker's session needs the password before it can open one
      // to fill it.
      maker.Session().AddPassword("Hidden1");
      ksdb::TKSDBCursor* c = maker.Open(t.name);
      for (int32_t code = 1; code <= t.rows; ++code) {
        // Points name the row's master: a household for a person, a person
        // for a session.
        const int32_t points = t.households == 0 ? 0 : code % t.households + 1;
        std::vector<uint8_t> r = tables::ClubRecord(*c, {"Clubber" + std::to_string(code), code, points});
        c->AppendRecord(r.data());
      }
      c->Destroy();
    }
  }
  TKSDBSession* session = ksdb::GetDefaultSession();
  session->Open();
  session->AddPassword("Hidden1");
  TKSDBDatabase ravir(nullptr);
  ravir.SetDatabaseName("Ravir");
  ravir.SetDirectory(dir.path());
  ravir.Open();
  auto table = [&](const char* name) {
    auto* t = new TKSDBTable(&owner);
    t->SetDatabaseName("Ravir");
    t->SetTableName(name);
    return t;
  };
  TKSDBTable* households = table("Household");
  households->SetIndexName("ByCode");
  TDataSource householdSource;
  householdSource.SetDataSet(households);
  TKSDBTable* people = table("Person");
  people->SetIndexFieldNames("Points");
  // The link pairs the master's Code with the detail's indexed Points. Sessions hang on people the
  // same way, so a move in households passes down through both levels.
  people->SetMasterSource(&householdSource);
  people->SetMasterFields("Code");
  TDataSource personSource;
  personSource.SetDataSet(people);
  TKSDBTable* sessions = table("Person_Session");
  sessions->SetIndexName("ByPoints");
  sessions->SetMasterSource(&personSource);
  sessions->SetMasterFields("Code");
  households->Open();
  people->Open();
  sessions->Open();
  EXPECT_EQ(ravir.RefCount(), 3);

  // Household 3 selects the people with code % 5 == 2, the first being person 2. That in turn
  // selects the sessions with code % 30 == 1.
  ASSERT_TRUE(households->FindKey({Variant(int32_t(3))}));
  EXPECT_EQ(people->RecordCount(), 6);  // codes 2, 7, 12, 17, 22, 27
  EXPECT_EQ(Code(people), 2);
  EXPECT_EQ(sessions->RecordCount(), 2);  // codes 1 and 31
  EXPECT_EQ(Code(sessions), 1);

  households->SetFilter("Code > 3");
  households->SetFilteredValue(true);
  EXPECT_EQ(households->RecordCount(), 2);
  households->SetFilteredValue(false);
  EXPECT_EQ(households->RecordCount(), 5);
  // Record 3 was outside the filter, so the cursor had left it. Finding it again restores the
  // people of household 3 for the steps below.
  ASSERT_TRUE(households->FindKey({Variant(int32_t(3))}));

  ASSERT_TRUE(people->Locate("Name", Variant("clubber12"), {loCaseInsensitive}));
  EXPECT_EQ(Code(people), 12);
  // Locate in the middle table moves its own detail too: person 12 owns sessions 11 and 41, and
  // the first is current.
  EXPECT_EQ(Code(sessions), 11);
  ASSERT_TRUE(people->Locate("Name;Code", VarArrayOf({Variant("Clubber17"), Variant(int32_t(17))}), {}));
  // Person 13 has points 13 % 5 + 1 = 4, so it lies outside the current detail range. The failed
  // search leaves person 17 current, and that is the record renamed next.
  EXPECT_FALSE(people->Locate("Name", Variant("Clubber13"), {}));  // another household's
  EXPECT_EQ(Code(people), 17);

  people->Edit();
  people->FieldByName("Name")->SetAsString("Renamed");
  people->Post();
  people->Append();
  EXPECT_EQ(people->FieldByName("Points")->AsInteger(), 3);
  people->FieldByName("Code")->SetAsInteger(31);
  people->FieldByName("Name")->SetAsString("Newcomer");
  people->Post();
  EXPECT_EQ(people->LastAutoIncValue(), 31);
  EXPECT_EQ(people->FieldByName("Serial")->AsInteger(), 31);
  EXPECT_EQ(people->RecordCount(), 7);
  people->FlushBuffers();

  TKSDBTable* alone = table("Household");
  alone->SetExclusive(true);
  // The households component still has the table open in shared mode, so the exclusive open fails,
  // and the reference count shows that it added no use of the database.
  EXPECT_EQ(EngineErrorOf([&] { alone->Open(); }), ksdb::KSDB_OSEACCES);
  EXPECT_EQ(ravir.RefCount(), 3);
  sessions->Close();
  people->Close();
  // Households still stands on 3, so the reopened detail shows the same people and the rename can
  // be read back.
  people->Open();
  ASSERT_TRUE(people->Locate("Code", Variant(int32_t(17)), {}));
  EXPECT_EQ(people->FieldByName("Name")->AsString(), "Renamed");
}

}  // namespace
}  // namespace kstest::access

namespace kstest::access {
namespace {

TEST_F(TableTest, ProviderOperations) {
  TKSDBTable* t = Table();
  struct TOp {
    const char* What;
    std::function<void()> Check;
  };
  // The steps share one table and run in order, each starting from the state the previous one
  // left. The first ends on Club again and the second closes the table.
  const std::vector<TOp> ops = {
      {"table name and command text", [&] {
         EXPECT_EQ(t->PSGetTableName(), "Club");
         // Empty command text is ignored and keeps the table name; other text replaces it.
         t->PSSetCommandText("");
         EXPECT_EQ(t->TableName(), "Club");
         t->PSSetCommandText("Other");
         EXPECT_EQ(t->PSGetTableName(), "Other");
         t->PSSetCommandText("Club");
       }},
      {"default order", [&] {
         t->Open();
         // The record-ID primary index has no field in the dataset: the
         // first unique index stands in.
         auto order = t->PSGetDefaultOrder();
         ASSERT_NE(order, nullptr);
         EXPECT_EQ(order->Fields, "Code");
         t->SetIndexName("ByName");
         order = t->PSGetDefaultOrder();
         ASSERT_NE(order, nullptr);
         EXPECT_EQ(order->Name(), "ByName");
         EXPECT_TRUE(order->Options.Contains(ixCaseInsensitive));
         t->Close();
       }},
      {"index definitions of a kind", [&] {
         auto folded = t->PSGetIndexDefs(TIndexOptions{ixCaseInsensitive});
         ASSERT_NE(folded, nullptr);
         ASSERT_EQ(folded->Count(), 1);
         EXPECT_EQ(folded->Items(0)->Name(), "ByName");
         // The record-ID primary index is unique too.
         EXPECT_EQ(t->PSGetIndexDefs(TIndexOptions{ixUnique})->Count(), 2);
         // An empty option set does not filter and returns all four indexes: the record-ID primary
         // and those by name, code and points.
         EXPECT_EQ(t->PSGetIndexDefs(TIndexOptions{})->Count(), 4);
       }},
      {"parameters set and cancel a range", [&] {
         t->SetIndexName("ByCode");
         TParams named;
         named.CreateParam(ftInteger, "Code", ptInput)->SetAsInteger(12);
         // Setting parameters leaves the table open with a range on the current index. A named
         // parameter fills the field of that name, an unnamed one is matched without a name, and
         // an empty list cancels the range.
         t->PSSetParams(&named);
         EXPECT_TRUE(t->Active());
         EXPECT_TRUE(t->Ranged());
         EXPECT_EQ(t->RecordCount(), 1);
         EXPECT_EQ(Code(t), 12);
         TParams unnamed;
         unnamed.CreateParam(ftInteger, "", ptInput)->SetAsInteger(7);
         t->PSSetParams(&unnamed);
         EXPECT_EQ(Code(t), 7);
         TParams none;
         t->PSSetParams(&none);
         EXPECT_FALSE(t->Ranged());
         EXPECT_EQ(t->RecordCount(), 30);
       }},
  };
  for (const TOp& op : ops) {
    SCOPED_TRACE(op.What);
    op.Check();
    // A failed ASSERT only leaves the lambda it is in, so the loop has to stop here itself or
    // later steps would run on a broken state.
    if (HasFatalFailure()) return;
  }
}

TEST_F(TableTest, DatabaseUseFollowsTheOpenTables) {
  TKSDBDatabase ravir(nullptr);
  ravir.SetDatabaseName("Ravir");
  ravir.SetDirectory(dir.path());
  // Without kept connections the database may disconnect once nothing uses it. Closing a must
  // leave it connected, as b still holds one reference.
  ravir.SetKeepConnection(false);
  TKSDBTable* a = Table();
  TKSDBTable* b = Table("Other");
  // A name with the other delimiter is stored with the path delimiter.
  a->SetDatabaseName("Ra\\vir");
  EXPECT_EQ(a->DatabaseName(), "Ra/vir");
  a->SetDatabaseName("Ravir");
  b->SetDatabaseName("Ravir");
  a->SetDatabaseName("Ravir");
  a->Open();
  b->Open();
  EXPECT_EQ(a->Database(), &ravir);
  EXPECT_EQ(b->Database(), &ravir);
  EXPECT_EQ(ravir.RefCount(), 2);
  // The database name cannot change while the table is open, so a caller has to close it first.
  EXPECT_EQ(ErrorOf([&] { a->SetDatabaseName("Elsewhere"); }), "Cannot perform this operation on an open dataset");
  a->Close();
  EXPECT_EQ(a->Database(), nullptr);
  EXPECT_TRUE(ravir.Connected());
  EXPECT_EQ(ravir.RefCount(), 1);
  // The database closes the tables still open on it.
  ravir.Close();
  EXPECT_FALSE(b->Active());
  EXPECT_EQ(b->Database(), nullptr);
  EXPECT_EQ(ravir.RefCount(), 0);

  TKSDBTable* lost = Table();
  lost->SetSessionName("Nobody");
  EXPECT_EQ(ErrorOf([&] { lost->Open(); }), "Session name 'Nobody' is not valid");
  EXPECT_EQ(lost->Database(), nullptr);
}

TEST_F(TableTest, ADatabaseParkedInTheDefaultSessionMovesToItsOwn) {
  TKSDBDatabase ravir(nullptr);
  ravir.SetDatabaseName("Ravir");
  ravir.SetDirectory(dir.path());
  // Its session does not exist yet, so it stays in the default one.
  ravir.SetSessionName("Club");
  ASSERT_EQ(ravir.Session(), ksdb::GetDefaultSession());
  auto club = std::make_unique<TKSDBSession>(nullptr);
  club->SetSessionName("Club");
  // The database is still registered with the default session when this table, in session "Club",
  // asks for "Ravir". Opening must find it there, move it over, and activate the session, which
  // nothing has opened explicitly.
  TKSDBTable* t = Table("Club", club.get());
  t->SetDatabaseName("Ravir");
  t->Open();
  EXPECT_EQ(t->Database(), &ravir);
  EXPECT_EQ(ravir.Session(), club.get());
  EXPECT_TRUE(club->Active());
  EXPECT_EQ(t->RecordCount(), 30);
  t->Close();
}

TEST_F(TableTest, HeaderAndFullTextPropertiesOpenOrClosed) {
  ksdb::GetDefaultSession()->SetActive(true);
  ksdb::GetDefaultSession()->AddPassword("Hidden1");
  dir.AddPassword("Hidden1");
  TKSDBTable* t = Table("Props");
  t->FieldDefs().Add("Name", ftString, 20);
  t->FieldDefs().Add("Notes", ftMemo);
  const TDateTime created = Now();
  // The distinct values 3 and 7 reveal swapped version numbers. The two character sets are passed
  // unsorted and read back in character code order: "- " as " -" and "_#" as "#_".
  t->CreateTable(0, 3, 7, true, "Hidden1", "Scratch", 4096, 512, -1, "Name;Notes", {"and", "the"}, "- ", "_#");
  for (bool open : {false, true}) {
    if (open) t->Open();
    EXPECT_EQ(t->VersionNum(), "4.00") << open;
    EXPECT_EQ(t->UserMajorVersion(), 3) << open;
    EXPECT_EQ(t->UserMinorVersion(), 7) << open;
    EXPECT_EQ(t->LocaleID(), 0) << open;
    EXPECT_EQ(t->Password(), "Hidden1") << open;
    // A TDateTime counts days, so the tolerance of 1.0 is one day.
    EXPECT_NEAR(t->LastUpdated(), created, 1.0) << open;
    EXPECT_EQ(t->TextIndexFields(), "Name;Notes") << open;
    const ks::TStrings& words = t->TextIndexStopWords();
    ASSERT_EQ(words.Count(), 2) << open;
    EXPECT_EQ(words[0] + "," + words[1], "and,the") << open;
    EXPECT_EQ(t->TextIndexSpaceChars(), " -") << open;
    EXPECT_EQ(t->TextIndexIncludeChars(), "#_") << open;
    // Reading the properties neither opens nor closes the table.
    EXPECT_EQ(t->Active(), open);
  }
  t->Close();
  EXPECT_EQ(t->Database(), nullptr);
  EXPECT_EQ(Table()->Password(), "");
  EXPECT_EQ(Table()->TextIndexFields(), "");
}

TEST_F(TableTest, ReadSizesLabelsAndCopiedAppends) {
  TKSDBTable* t = Table();
  t->SetRemoteReadSize(10);
  // Zero and negative sizes are ignored, so the remote size keeps its 10 and the local size its
  // initial 1.
  for (int32_t ignored : {0, -5}) {
    t->SetRemoteReadSize(ignored);
    t->SetLocalReadSize(ignored);
  }
  EXPECT_EQ(t->RemoteReadSize(), 10);
  EXPECT_EQ(t->LocalReadSize(), 1);
  t->Open();
  // The remote size set while closed reaches the cursor on opening, whereas the local size below
  // is passed on at once to the open cursor.
  EXPECT_EQ(t->Handle()->RecordsToRead(), 10);
  t->SetLocalReadSize(8);
  EXPECT_EQ(t->Handle()->ReadAheadRecords(), 8);

  t->SetCopyOnAppend(true);
  t->SetRecNo(4);
  t->Append();
  EXPECT_EQ(t->FieldByName("Name")->AsString(), "Clubber4");
  // A record not yet posted has no record number, so RecNo is 0 during the append even though its
  // fields were copied from record 4.
  EXPECT_EQ(t->RecNo(), 0);
  t->Cancel();
  t->SetCopyOnAppend(false);
  t->Append();
  EXPECT_TRUE(t->FieldByName("Name")->IsNull());
  t->Cancel();
  EXPECT_EQ(t->FilterOptimizeLevel(), ksdb::foNone);
  t->SetFilter("Code = 7");
  t->SetFilteredValue(true);
  // Code has an index, so the condition can be fully optimized; before a filter was set the level
  // was foNone.
  EXPECT_EQ(t->FilterOptimizeLevel(), ksdb::foFull);
}

}  // namespace
}  // namespace kstest::access
