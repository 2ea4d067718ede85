// The database component: opening over folders and in memory, names,
// temporary databases, transactions, backup and restore.
#include <filesystem>
#include <map>
#include <memory>

#include "engine/storage/ksdben.h"
#include "platform/runtime/stringlist.h"
#include "tests/engine/access/access_test.h"
#include "tests/support/ksdb_tables.h"
#include "tests/support/temp_dir.h"

namespace kstest::access {
namespace {

using ksdb::TKSDBDatabase;
using ksdb::TKSDBSession;

// Three club tables with a few rows each in Folder.
void MakeClubTables(const std::string& folder) {
  // Each name is the table's name plus the row number, so the tables differ in content: the second
  // row of Beta is Beta2 with code 2 and 20 points. A restore that mixed up tables would show.
  kstest::tables::TSession maker(folder);
  for (const char* table : {"Alpha", "Beta", "Gamma"}) {
    kstest::tables::CreateClubTable(maker.Db(), table);
    ksdb::TKSDBCursor* c = maker.Open(table);
    for (int32_t i = 1; i <= 3; ++i) {
      std::vector<uint8_t> record =
          kstest::tables::ClubRecord(*c, {std::string(table) + std::to_string(i), i, 10 * i});
      c->AppendRecord(record.data());
    }
    c->Destroy();
  }
}

// Name to (code, points) of every row of Table.
std::map<std::string, std::pair<int32_t, int32_t>> Rows(TKSDBDatabase& db, const std::string& table) {
  // Keyed by name, so two databases can be compared whatever order their records come in. Database
  // must be open, because the cursor is created on its handle.
  std::map<std::string, std::pair<int32_t, int32_t>> rows;
  ksdb::TKSDBCursor* c = ksdb::TKSDBCursor::Create(db.Handle());
  c->SetTableName(table);
  c->OpenCursor();
  std::vector<uint8_t> record(c->RecordSize());
  c->SetToBegin();
  // GetNextRecord returns 0 as long as it has read a record; any other result ends the loop.
  while (c->GetNextRecord(record.data()) == 0) {
    kstest::tables::TClubber r = kstest::tables::ReadClubber(*c, record.data());
    rows[r.Name] = {r.Code, r.Points};
  }
  c->Destroy();
  return rows;
}

TEST_F(AccessTest, DatabasesOverOneFolderShareTheirManager) {
  kstest::TempDir dir;
  TKSDBDatabase a(nullptr), b(nullptr);
  a.SetDatabaseName("First");
  b.SetDatabaseName("Second");
  // The trailing slashes are dropped when the directory is set. Both databases then name the same
  // folder and get the same manager, despite their different database names.
  a.SetDirectory(dir.path() + "//");
  b.SetDirectory(dir.path());
  EXPECT_EQ(a.Directory(), dir.path());
  a.Open();
  b.Open();
  EXPECT_EQ(a.Session(), ksdb::GetDefaultSession());
  ASSERT_NE(a.Handle(), nullptr);
  EXPECT_EQ(a.Handle(), b.Handle());
  // The manager counts the open databases that use it: two here, and one after b closes, while a
  // goes on working.
  EXPECT_EQ(a.Handle()->UseCount(), 2);
  b.Close();
  EXPECT_EQ(a.Handle()->UseCount(), 1);

  TKSDBDatabase memory(nullptr);
  memory.SetDatabaseName("memory");
  memory.Open();
  EXPECT_TRUE(memory.Handle()->InMemory());

  // A server's name keeps its backslash form without the outer backslashes.
  TKSDBDatabase remote(nullptr);
  remote.SetRemoteDatabase("/Accounts/");
  EXPECT_EQ(remote.RemoteDatabase(), "Accounts");
}

TEST_F(AccessTest, TemporaryDatabasesOfASession) {
  kstest::TempDir dir;
  MakeClubTables(dir.path());
  TKSDBSession session(nullptr);
  session.SetSessionName("Lists");
  ks::TStringList names;

  // With connections kept, asking for the tables of a bare folder leaves behind the temporary
  // database that was opened for it, still connected but with a reference count of 0.
  session.SetKeepConnections(true);
  session.GetTableNames(dir.path(), names);
  EXPECT_EQ(names.CommaText(), "Alpha,Beta,Gamma");
  ASSERT_EQ(session.DatabaseCount(), 1);
  TKSDBDatabase* kept = session.Databases(0);
  EXPECT_TRUE(kept->Temporary());
  EXPECT_TRUE(kept->Connected());
  EXPECT_EQ(kept->RefCount(), 0);
  // Not listed among the declared databases.
  session.GetDatabaseNames(names);
  EXPECT_EQ(names.Count(), 0);
  // A declared database takes the name of an unused temporary one, which goes.
  TKSDBDatabase declared(&session);
  declared.SetTemporary(true);
  // Taking the folder's name removes the kept temporary database, so the count stays at 1 and the
  // pointer kept must not be used from here on.
  declared.SetDatabaseName(dir.path());
  EXPECT_EQ(session.DatabaseCount(), 1);
  EXPECT_EQ(session.Databases(0), &declared);
  declared.SetTemporary(false);

  TKSDBSession other(nullptr);
  other.SetSessionName("Once");
  // With connections not kept, the temporary database is gone as soon as the names are read, so
  // the count is already 0.
  other.SetKeepConnections(false);
  other.GetTableNames(dir.path(), names);
  EXPECT_EQ(names.Count(), 3);
  EXPECT_EQ(other.DatabaseCount(), 0);

  other.SetKeepConnections(true);
  other.GetTableNames(dir.path(), names);
  EXPECT_EQ(other.DatabaseCount(), 1);
  // Drops the unused temporary database that the kept connection left, without closing the session
  // itself.
  other.DropConnections();
  EXPECT_EQ(other.DatabaseCount(), 0);
}

TEST_F(AccessTest, DestroyingASessionMovesItsDatabaseToDefault) {
  kstest::TempDir dir;
  // Held by a pointer so that the session can be destroyed while the database that uses it lives
  // on.
  auto session = std::make_unique<TKSDBSession>(nullptr);
  session->SetSessionName("Sales");
  TKSDBDatabase db(nullptr);
  db.SetSessionName("Sales");
  db.SetDatabaseName("Ledger");
  db.SetDirectory(dir.path());
  db.Open();
  EXPECT_EQ(db.Session(), session.get());
  EXPECT_EQ(session->DatabaseCount(), 1);
  // The database is not destroyed with its session: it is closed and handed to the default
  // session.
  session.reset();
  EXPECT_FALSE(db.Connected());
  EXPECT_EQ(db.Session(), ksdb::GetDefaultSession());
  EXPECT_EQ(db.SessionName(), "");
  // The directory is the database's own setting, so it can be opened again without being set up
  // anew.
  db.Open();
  EXPECT_TRUE(db.Connected());
}

TEST_F(AccessTest, TransactionsOverTheStates) {
  kstest::TempDir dir;
  MakeClubTables(dir.path());
  TKSDBDatabase db(nullptr);
  db.SetDatabaseName("Club");
  db.SetDirectory(dir.path());
  std::vector<std::string> events;
  // Records whether the transaction already counts as active when the event fires. The plain
  // "start" expected below means that the event comes before the state changes.
  db.OnStartTransaction = [&](ks::TPersistent*) {
    events.push_back(db.InTransaction() ? "start in transaction" : "start");
  };
  db.OnCommit = [&](ks::TPersistent*) { events.push_back("commit"); };
  db.OnRollback = [&](ks::TPersistent*) { events.push_back("rollback"); };

  // The trace prints these as numbers, so "commit in state 1" means a commit on an open database
  // without a transaction.
  enum State { closed, open, inTransaction };
  const std::string none = "Database 'Club' has no active transaction";
  const std::string already = "Database 'Club' already has an active transaction";
  struct Case {
    State state;
    const char* op;
    std::string error;
    std::vector<std::string> events;
  };
  // Every operation in every state, four times three cases. A failing operation fires no event,
  // and "end" closes the transaction without one, unlike "commit" and "rollback".
  const Case cases[] = {
      {closed, "start", ksdb::SDatabaseClosed, {}},
      {closed, "commit", ksdb::SDatabaseClosed, {}},
      {closed, "rollback", ksdb::SDatabaseClosed, {}},
      {closed, "end", ksdb::SDatabaseClosed, {}},
      {open, "start", "", {"start"}},
      {open, "commit", none, {}},
      {open, "rollback", none, {}},
      {open, "end", none, {}},
      {inTransaction, "start", already, {}},
      {inTransaction, "commit", "", {"commit"}},
      {inTransaction, "rollback", "", {"rollback"}},
      {inTransaction, "end", "", {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.op) + " in state " + std::to_string(c.state));
    // Closing first gives each case the same starting point, whatever the one before it left.
    db.Close();
    if (c.state != closed) db.Open();
    if (c.state == inTransaction) db.StartTransaction();
    // Cleared after the state is set up, since StartTransaction above has itself recorded a
    // "start".
    events.clear();
    const bool wasIn = db.InTransaction();
    const std::string op = c.op;
    const std::string error = ErrorOf([&] {
      if (op == "start") db.StartTransaction();
      if (op == "commit") db.Commit(true);
      if (op == "rollback") db.Rollback();
      if (op == "end") db.EndTransaction(true, true);
    });
    EXPECT_EQ(error, c.error);
    EXPECT_EQ(events, c.events);
    // Only a successful start or end changes the state.
    EXPECT_EQ(db.InTransaction(), error.empty() ? op == "start" : wasIn);
    // A case may leave its transaction active, as a successful "start" does; it is ended here so
    // that the next Close does not meet it.
    if (db.InTransaction()) db.EndTransaction(false, false);
  }
  // A transaction over a list of tables, ended by a rollback without its event.
  db.Open();
  ks::TStringList tables;
  tables.Add("Alpha");
  // Given a list, the transaction covers only those tables, and the manager reports it as
  // restricted.
  db.StartTransaction(&tables);
  EXPECT_TRUE(db.Handle()->RestrictedTransaction());
  events.clear();
  db.EndTransaction(false, false);
  EXPECT_FALSE(db.InTransaction());
  EXPECT_TRUE(events.empty());
}

TEST_F(AccessTest, BackupAndRestore) {
  kstest::TempDir dir;
  MakeClubTables(dir.path() + "");
  TKSDBDatabase db(nullptr);
  db.SetDatabaseName("Club");
  db.SetDirectory(dir.path());
  db.Open();
  ks::TStringList tables;
  tables.SetCommaText("Alpha,Beta,Gamma");
  const std::string backup = dir.File("club.bkp");

  // Without events the engine is asked for neither progress nor log lines.
  EXPECT_TRUE(db.Backup(dir.File("quiet.bkp"), "Quiet", 6, tables));
  // The backup's callbacks sit on the manager, which databases over the same folder share, so none
  // may remain there once the call returns.
  EXPECT_FALSE(db.Handle()->OnSteppedProgress);
  EXPECT_FALSE(db.Handle()->OnLog);

  int progress = 0;
  std::vector<std::string> log;
  // The sender is the database component, not the manager that does the work.
  db.OnBackupProgress = [&](ks::TPersistent* sender, const std::string&, uint16_t) {
    EXPECT_EQ(sender, &db);
    ++progress;
  };
  db.OnBackupLog = [&](ks::TPersistent*, const std::string& line) { log.push_back(line); };
  EXPECT_TRUE(db.Backup(backup, "Weekly", 6, tables));
  EXPECT_GT(progress, 0);
  EXPECT_FALSE(log.empty());
  // The component's own events are still assigned here; only their connection to the manager has
  // been taken off.
  EXPECT_FALSE(db.Handle()->OnSteppedProgress);
  EXPECT_FALSE(db.Handle()->OnLog);

  std::string description;
  ks::TDateTime when = 0;
  ks::TStringList listed;
  EXPECT_TRUE(db.BackupInfo(backup, description, when, listed));
  EXPECT_EQ(description, "Weekly");
  EXPECT_GT(when, 0);
  EXPECT_EQ(listed.CommaText(), "Alpha,Beta,Gamma");

  // A folder that does not exist: false and one error line, nothing raised.
  log.clear();
  // The backup does not create the missing folder. The log was cleared before, so the lines
  // counted below belong to this attempt.
  EXPECT_FALSE(db.Backup(dir.File("missing/club.bkp"), "Lost", 6, tables));
  int errorLines = 0;
  // The comparison adds 1 for a line that starts with the prefix and 0 otherwise, so other log
  // lines are allowed.
  for (const std::string& line : log) errorLines += line.rfind("Error during backup of database ", 0) == 0;
  EXPECT_EQ(errorLines, 1) << ks::Format("%zu lines", log.size());

  // Restored into an empty folder, the tables hold the same rows.
  const std::string target = dir.File("restored");
  std::filesystem::create_directory(target);
  TKSDBDatabase restored(nullptr);
  restored.SetDatabaseName("Restored");
  restored.SetDirectory(target);
  restored.Open();
  int restoreLines = 0;
  restored.OnRestoreLog = [&](ks::TPersistent*, const std::string&) { ++restoreLines; };
  // The list still holds all three names; the source database stays open because its rows are read
  // for the comparison below.
  EXPECT_TRUE(restored.Restore(backup, tables));
  EXPECT_GT(restoreLines, 0);
  EXPECT_FALSE(restored.Handle()->OnLog);
  for (const char* table : {"Alpha", "Beta", "Gamma"}) EXPECT_EQ(Rows(restored, table), Rows(db, table)) << table;

  db.Close();
  // A closed database raises an error, whereas a backup that fails on its file returns false.
  EXPECT_EQ(ErrorOf([&] { db.Backup(backup, "Closed", 6, tables); }), ksdb::SDatabaseClosed);
}

}  // namespace
}  // namespace kstest::access
