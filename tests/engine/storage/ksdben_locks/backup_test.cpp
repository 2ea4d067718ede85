// Backup and restore of a database: byte-identical round trips, the log,
// restores that must leave a table alone, and backup files that lie.
#include <fstream>

#include "gtest/gtest.h"
#include "tests/engine/storage/ksdben_locks/locks_fixture.h"
#include "tests/support/child_process.h"
#include "tests/support/temp_dir.h"

using namespace ksdb;
using kstest::ReadFileBytes;
using kstest::TSessionDb;

namespace {

// Judges Backup and Restore by their return value, their log lines and the bytes on disk, since
// both report a failure as false plus a log line. A test fills a source folder with closed tables,
// writes a backup file there, and restores it into a second, empty folder or over the source
// itself. A Log is attached before the call it is to witness, so its last line tells how that call
// ended. Failed calls are also checked for leftovers, the .tmp name of a backup and the .rst name
// of a restore.
const std::vector<std::string> kTables = {"Award", "Clubber", "Leader"};
// Only Clubber has a .blb file, because MakeThreeTables passes true to CreateTable for that name
// alone.
const std::vector<std::string> kFiles = {"Award.dat",   "Award.idx",  "Clubber.dat", "Clubber.idx",
                                         "Clubber.blb", "Leader.dat", "Leader.idx"};

// Closes each table after its 40 records, so a test starts with none held open and the files can
// be compared byte for byte.
void MakeThreeTables(TSessionDb& db) {
  for (const std::string& name : kTables) {
    kstest::CreateTable(db.Db(), name, name == "Clubber");
    TKSDBTableManager* table = db.Open(name);
    for (int i = 0; i < 40; ++i) kstest::AppendRecord(*table, i);
    db.Close(table);
  }
}

// Replaces what the path held. The temporary stream is destroyed at the end of the statement, so
// the file is flushed and closed before the caller goes on.
void WriteFile(const std::string& path, const std::vector<uint8_t>& bytes) {
  std::ofstream(path, std::ios::binary)
      .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

struct Log {
  std::vector<std::string> Lines;
  // The callback keeps a pointer to this Log, so the object must stay in place for as long as db
  // may still log.
  void Attach(TKSDBDatabaseManager& db) {
    db.OnLog = [this](const std::string& line) { Lines.push_back(line); };
  }
  bool Has(const std::string& part) const {
    for (const auto& l : Lines)
      if (l.find(part) != std::string::npos) return true;
    return false;
  }
};

}  // namespace

TEST(BackupTest, RoundTripsThreeTablesByteForByteAtLevels0And6) {
  kstest::TempDir source;
  TSessionDb db(source.path());
  MakeThreeTables(db);
  // Both backups go into the source folder under names of their own, club0.bkp and club6.bkp, and
  // each is restored into a fresh folder.
  for (uint8_t level : {uint8_t{0}, uint8_t{6}}) {
    SCOPED_TRACE(static_cast<int>(level));
    const std::string backup = source.File("club" + std::to_string(level) + ".bkp");
    Log log;
    log.Attach(db.Db());
    std::vector<std::string> progress;
    // Keeps only the steps that reached 100 percent and drops a repeat of the step before, which
    // leaves the finished files in the order they were written.
    db.Db().OnSteppedProgress = [&](const std::string& text, uint16_t percent) {
      // One file may report its 100 more than once.
      if (percent == 100 && (progress.empty() || progress.back() != text)) progress.push_back(text);
    };
    ASSERT_TRUE(db.Db().Backup(backup, "Weekly backup", level, kTables, false, false)) << log.Lines.back();
    // A search backwards from position 0 can match only at the very start, so a result of 0 means
    // the line begins with this text.
    EXPECT_EQ(log.Lines.front().rfind("Backup of database " + db.Db().ProperDatabaseName() + " started at ", 0), 0u);
    EXPECT_EQ(log.Lines[1], "Backup file " + backup + " created");
    EXPECT_TRUE(log.Has("Backing up table Clubber (BLOBs) "));
    EXPECT_FALSE(log.Has("Backing up table Award (BLOBs)"));
    EXPECT_EQ(progress, (std::vector<std::string>{"Award (data)", "Award (indexes)", "Clubber (data)",
                                                  "Clubber (indexes)", "Clubber (BLOBs)", "Leader (data)",
                                                  "Leader (indexes)"}));
    EXPECT_FALSE(std::ifstream(backup + ".tmp").good()) << "the temporary name is gone";

    std::string description;
    double when = 0;
    std::vector<std::string> names;
    ASSERT_TRUE(db.Db().BackupInfo(backup, description, when, names));
    EXPECT_EQ(description, "Weekly backup");
    EXPECT_GT(when, 40000.0);
    EXPECT_EQ(names, kTables);

    kstest::TempDir target;
    TSessionDb restored(target.path());
    Log restoreLog;
    restoreLog.Attach(restored.Db());
    ASSERT_TRUE(restored.Db().Restore(backup, kTables, false, false)) << restoreLog.Lines.back();
    EXPECT_TRUE(restoreLog.Has("Restoring table Clubber (indexes) "));
    for (const std::string& file : kFiles) {
      const std::vector<uint8_t> original = ReadFileBytes(source.File(file));
      // Without this check an empty original and an equally empty copy would pass as a good round
      // trip.
      ASSERT_FALSE(original.empty()) << file;
      EXPECT_EQ(ReadFileBytes(target.File(file)), original) << file;
    }
    std::vector<std::string> listed;
    restored.Db().ListTableNames(listed);
    EXPECT_EQ(listed, kTables) << "no restore file is left behind";
    TKSDBTableManager* clubber = restored.Open("Clubber");
    EXPECT_EQ(clubber->RecordCount(), 40);
    restored.Close(clubber);
  }
}

TEST(BackupTest, RestoringOneTablePassesOverTheOthersExactly) {
  kstest::TempDir source;
  TSessionDb db(source.path());
  MakeThreeTables(db);
  const std::string backup = source.File("club.bkp");
  // The description is 300 characters long on purpose: BackupInfo below must give back its first
  // 255, and the sections after it must still be found.
  ASSERT_TRUE(db.Db().Backup(backup, std::string(300, 'd'), 6, kTables, false, false));
  std::string description;
  double when = 0;
  std::vector<std::string> names;
  ASSERT_TRUE(db.Db().BackupInfo(backup, description, when, names));
  EXPECT_EQ(description, std::string(255, 'd'));

  kstest::TempDir target;
  TSessionDb restored(target.path());
  // The table is asked for in lower case and with its extension, and must still match Leader; a
  // name the backup does not hold is no failure. Leader is the last of the three, so a wrong step
  // over Award or Clubber would show in its bytes.
  ASSERT_TRUE(restored.Db().Restore(backup, {"leader.dat", "NotThere"}, false, false));
  std::vector<std::string> listed;
  restored.Db().ListTableNames(listed);
  EXPECT_EQ(listed, std::vector<std::string>{"Leader"});
  EXPECT_EQ(ReadFileBytes(target.File("Leader.idx")), ReadFileBytes(source.File("Leader.idx")));
}

TEST(BackupTest, FailedBackupLeavesNoFileAndKeepsAnOldOne) {
  kstest::TempDir source;
  TSessionDb db(source.path());
  MakeThreeTables(db);
  const std::string backup = source.File("club.bkp");
  WriteFile(backup, {1, 2, 3});
  Log log;
  log.Attach(db.Db());
  // Award exists and Missing does not, so the backup as a whole has to fail although one of its
  // tables could be saved.
  EXPECT_FALSE(db.Db().Backup(backup, "x", 0, {"Award", "Missing"}, false, false));
  EXPECT_EQ(log.Lines.back().rfind("Error during backup of database " + db.Db().ProperDatabaseName() + " - ", 0), 0u);
  EXPECT_EQ(ReadFileBytes(backup), (std::vector<uint8_t>{1, 2, 3})) << "the old backup is untouched";
  EXPECT_FALSE(std::ifstream(backup + ".tmp").good());

  // A table that a cursor of the same database holds exclusively.
  TKSDBTableManager* held = db.Db().OpenTable("Award", "Award", true, false, false, false, false, true);
  EXPECT_FALSE(db.Db().Backup(backup, "x", 0, {"Award"}, false, false));
  EXPECT_TRUE(log.Has("11013"));
  db.Close(held);
}

TEST(BackupTest, RestoreOverATableAnotherProcessHasOpenLeavesItIntact) {
  kstest::TempDir source;
  TSessionDb db(source.path());
  MakeThreeTables(db);
  const std::string backup = source.File("club.bkp");
  ASSERT_TRUE(db.Db().Backup(backup, "", 0, kTables, false, false));
  // Change Clubber after the backup, so a restore would change its bytes.
  TKSDBTableManager* clubber = db.Open("Clubber");
  kstest::AppendRecord(*clubber, 99);
  db.Close(clubber);
  std::vector<std::vector<uint8_t>> before;
  // Taken after the extra record, so these bytes hold 41 records while the backup holds 40; even a
  // partly done restore would differ from them.
  for (const char* f : {"Clubber.dat", "Clubber.idx", "Clubber.blb"}) before.push_back(ReadFileBytes(source.File(f)));

  kstest::ChildProcess child("locks_child");
  child.Expect("open " + source.path(), "ok");
  // Makes the child open Clubber and keep it open. Its reply is read before the restore starts,
  // because until then the table might not be open yet.
  child.Send("ids Clubber");
  child.ReadLine();
  Log log;
  log.Attach(db.Db());
  EXPECT_FALSE(db.Db().Restore(backup, {"Clubber"}, false, false));
  ASSERT_FALSE(log.Lines.empty());
  EXPECT_EQ(log.Lines.back().rfind("Error during restore of database ", 0), 0u);
  EXPECT_TRUE(log.Has("11013")) << log.Lines.back();
  int i = 0;
  for (const char* f : {"Clubber.dat", "Clubber.idx", "Clubber.blb"})
    EXPECT_EQ(ReadFileBytes(source.File(f)), before[i++]) << f;
  std::vector<std::string> listed;
  db.Db().ListTableNames(listed);
  EXPECT_EQ(listed, kTables);
  EXPECT_FALSE(std::ifstream(source.File("Clubber.dat.rst")).good());

  // The child answers after it has closed its tables, so waiting for the line keeps the restore
  // below from meeting a table still in use.
  child.Send("close");
  child.ReadLine();
  EXPECT_TRUE(db.Db().Restore(backup, {"Clubber"}, false, false)) << log.Lines.back();
  clubber = db.Open("Clubber");
  EXPECT_EQ(clubber->RecordCount(), 40) << "the restored table is the backed-up one";
  db.Close(clubber);
  child.Send("quit");
  EXPECT_EQ(child.Wait(), 0);
}

TEST(BackupTest, BackupFilesThatLieAreRefused) {
  kstest::TempDir source;
  TSessionDb db(source.path());
  kstest::CreateTable(db.Db(), "Award");
  const std::string backup = source.File("club.bkp");
  ASSERT_TRUE(db.Db().Backup(backup, "", 0, {"Award"}, false, false));
  const std::vector<uint8_t> good = ReadFileBytes(backup);

  kstest::TempDir target;
  TSessionDb restored(target.path());
  Log log;
  log.Attach(restored.Db());
  std::string description;
  double when = 0;
  std::vector<std::string> names;

  // Flipping every bit of the first byte is sure to change it, whatever it was, while the rest of
  // the file stays good.
  std::vector<uint8_t> foreign = good;
  foreign[0] ^= 0xFF;
  WriteFile(target.File("foreign.bkp"), foreign);
  EXPECT_FALSE(restored.Db().BackupInfo(target.File("foreign.bkp"), description, when, names));
  EXPECT_FALSE(restored.Db().Restore(target.File("foreign.bkp"), {"Award"}, false, false));
  EXPECT_TRUE(log.Has("12036"));
  EXPECT_FALSE(restored.Db().Restore(target.File("missing.bkp"), {"Award"}, false, false));
  EXPECT_TRUE(log.Has("11010"));

  // The section's data file name, rewritten to point out of the folder: the
  // head is 16 + 16 + 1 (empty description) + 4 + 6 ("Award") bytes long.
  const size_t section = 16 + 16 + 1 + 4 + 6;
  // Guards the sum above: if the head were laid out otherwise, the patches below would hit the
  // wrong bytes and prove nothing.
  ASSERT_EQ(good[section], 9);  // "Award.dat"
  for (const std::string& evil : {std::string("../x.dat"), std::string("a/b.dat"), std::string("ksdb.lck")}) {
    std::vector<uint8_t> bytes(good.begin(), good.begin() + static_cast<long>(section));
    bytes.push_back(static_cast<uint8_t>(evil.size()));
    bytes.insert(bytes.end(), evil.begin(), evil.end());
    // Goes on behind the old name, 1 length byte and 9 characters, at 43 + 10 = 53. The new name
    // may be shorter, as "a/b.dat" is with 7, since its own length byte goes in front of it.
    bytes.insert(bytes.end(), good.begin() + static_cast<long>(section) + 10, good.end());
    WriteFile(target.File("evil.bkp"), bytes);
    // Asks for the table by the rewritten name, to aim at this very section. A name that matches
    // nothing does not fail a restore, so false here has to come from a refusal.
    const std::string bare = TKSDBDatabaseManager::BareTableName(evil, ".dat");
    EXPECT_FALSE(restored.Db().Restore(target.File("evil.bkp"), {bare}, false, false)) << evil;
  }
  EXPECT_FALSE(std::ifstream(target.path() + "/../x.dat").good());
  EXPECT_FALSE(std::ifstream(target.path() + "/../x.dat.rst").good());

  // Truncated anywhere: false, never a crash, nothing restored.
  for (size_t cut : {size_t{10}, section + 3, good.size() / 2, good.size() - 1}) {
    // The cuts fall inside the first 16 bytes, at 43 + 3 = 46 after two letters of the data file
    // name, in the middle, and one byte before the end.
    WriteFile(target.File("short.bkp"), std::vector<uint8_t>(good.begin(), good.begin() + static_cast<long>(cut)));
    EXPECT_FALSE(restored.Db().Restore(target.File("short.bkp"), {"Award"}, false, false)) << cut;
  }
  std::vector<std::string> listed;
  restored.Db().ListTableNames(listed);
  EXPECT_TRUE(listed.empty());
}
