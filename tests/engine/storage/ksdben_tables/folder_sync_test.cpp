// The folder of a database is synced after every change of its entries: a
// table created, deleted or renamed, and the file swaps of alter, optimize,
// repair, backup and restore.  A folder that cannot be synced fails the
// operation with the write error.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "engine/storage/ksdbcn.h"
#include "engine/storage/ksdben.h"
#include "engine/storage/ksdblb/os.h"
#include "tests/support/ksdb_tables.h"
#include "tests/support/temp_dir.h"

namespace kstest {
namespace {

using namespace ksdb;
using namespace kstest::tables;

class FolderSync : public ::testing::Test {
 protected:
  void TearDown() override {
    KSDBDisarmFileFaults();
    session.reset();
  }

  // An empty folder with Club of five records, and a backup of it.
  void Fresh() {
    session.reset();
    std::filesystem::remove_all(dir.path());
    std::filesystem::create_directory(dir.path());
    session = std::make_unique<TSession>(dir.path());
    session->Db().OnLog = [this](const std::string& line) { log.push_back(line); };
    CreateClubTable(session->Db(), "Club");
    TKSDBCursor* c = session->Open("Club", true);
    for (int32_t i = 1; i <= 5; ++i) {
      std::vector<uint8_t> r = ClubRecord(*c, {"M" + std::to_string(i), i, i * 10});
      c->AppendRecord(r.data());
    }
    c->Destroy();
    ASSERT_TRUE(session->Db().Backup(Backup(), "Club", 0, {"Club"}, false, false));
    log.clear();
  }
  std::string Backup() const { return dir.File("club.bkp"); }

  // Runs Action on a closed, exclusive cursor on Club.
  void OnClub(const std::function<void(TKSDBCursor&)>& action) {
    TKSDBCursor* c = TKSDBCursor::Create(&session->Db());
    c->SetTableName("Club");
    c->SetExclusive(true);
    try {
      action(*c);
    } catch (...) {
      c->Destroy();
      throw;
    }
    c->Destroy();
  }
  // Backup and restore answer false and log the error: raised here again
  // with the code the log names.
  void Raise(bool done) {
    if (done) return;
    ASSERT_FALSE(log.empty());
    const std::string& line = log.back();
    const size_t at = line.find("Error # ");
    ASSERT_NE(at, std::string::npos) << line;
    KSDBRaiseError(static_cast<uint16_t>(std::stoi(line.substr(at + 8))));
  }

  struct TCase {
    const char* Name;
    std::function<void()> Action;
  };
  // Each operation that changes the entries of the folder.
  std::vector<TCase> Cases() {
    return {
        {"create", [this] { CreateClubTable(session->Db(), "Second"); }},
        {"rename", [this] { OnClub([](TKSDBCursor& c) { c.RenameTable("Renamed"); }); }},
        {"delete", [this] { OnClub([](TKSDBCursor& c) { c.DeleteTable(); }); }},
        {"alter",
         [this] {
           OnClub([](TKSDBCursor& c) {
             c.OpenCursor();
             TKSDBTableDefinition d;
             for (int32_t pos = 1; pos <= c.FieldCount(); ++pos)
               d.FieldDefinitions.push_back(*c.GetFieldDefinition(pos));
             d.FieldDefinitions.push_back(MakeField(4, "Badge", KSDB_TYPE_STRING, 8));
             d.NumberOfIndexes = c.IndexCount();
             d.IndexDefinitions = c.CurrentIndexDefinitions();
             c.CloseCursor();
             c.AlterTable(d, true, false, false);
           });
         }},
        {"optimize", [this] { OnClub([](TKSDBCursor& c) { c.OptimizeTable("", true, false); }); }},
        {"repair of a lost index file",
         [this] { OnClub([](TKSDBCursor& c) { c.RepairTable(false, false, false, false, false, false); }); }},
        {"backup", [this] { Raise(session->Db().Backup(Backup(), "Club", 0, {"Club"}, false, false)); }},
        {"restore", [this] { Raise(session->Db().Restore(Backup(), {"Club"}, false, false)); }},
    };
  }
  void Prepare(const TCase& c) {
    Fresh();
    if (std::string(c.Name) == "repair of a lost index file") std::filesystem::remove(dir.File("Club.idx"));
    KSDBDisarmFileFaults();
  }

  TempDir dir;
  std::unique_ptr<TSession> session;
  std::vector<std::string> log;
};

TEST_F(FolderSync, EveryChangeOfTheFolderSyncsIt) {
  for (const TCase& c : Cases()) {
    Prepare(c);
    c.Action();
    EXPECT_GE(KSDBFileFaultCalls(fkFolderSync), 1) << c.Name;
  }
}

TEST_F(FolderSync, AFolderThatCannotBeSyncedFailsWithTheWriteError) {
  for (const TCase& c : Cases()) {
    Prepare(c);
    KSDBArmFileFault(fkFolderSync, 1, true);
    EXPECT_EQ(EngineErrorOf(c.Action), KSDB_WRITEERR) << c.Name;
    KSDBDisarmFileFaults();
  }
}

}  // namespace
}  // namespace kstest
