// One DATA folder shared by several Linux accounts: the files the engine
// makes there take the access of the folder's tables (not the umask of
// whoever made them), and an account that may only read the folder's lock
// file holds no lock that a writer could wait for.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <grp.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

#include "engine/storage/ksdbcn/errors.h"
#include "engine/storage/ksdblb/os.h"
#include "tests/support/child_process.h"
#include "tests/support/ksdb_tables.h"
#include "tests/support/temp_dir.h"

namespace kstest {
namespace {

using namespace ksdb;
using namespace kstest::tables;
namespace fs = std::filesystem;

constexpr gid_t kNobodyGroup = 65534;

bool BecomeNobody() { return ::setgroups(0, nullptr) == 0 && ::setgid(65534) == 0 && ::setuid(65534) == 0; }

mode_t ModeOf(const std::string& path) {
  struct stat st = {};
  if (::stat(path.c_str(), &st) != 0) return 07777;
  return st.st_mode & 07777;
}

gid_t GroupOf(const std::string& path) {
  struct stat st = {};
  if (::stat(path.c_str(), &st) != 0) return static_cast<gid_t>(-1);
  return st.st_gid;
}

void Post(TKSDBCursor& c, int32_t code) {
  std::vector<uint8_t> r = ClubRecord(c, {"N" + std::to_string(code), code, code});
  c.AppendRecord(r.data());
}

// A group other than the process's own when the test may give one (root).
gid_t OtherGroup() { return ::geteuid() == 0 ? kNobodyGroup : ::getegid(); }

class FolderAccess : public ::testing::Test {
 protected:
  void SetUp() override { saved_ = ::umask(0); ::umask(saved_); }
  void TearDown() override { ::umask(saved_); }

  // Club and Team with a few records, their files given Mode and Group, and
  // no lock file.
  void MakeTables(mode_t Mode, gid_t Group) {
    {
      TSession s(dir.path());
      for (const char* table : {"Club", "Team"}) CreateFilledClubTable(s, table, 3, [](int32_t c) { return c; });
    }
    fs::remove(dir.File("ksdb.lck"));
    for (const auto& e : fs::directory_iterator(dir.path())) {
      ASSERT_EQ(::chown(e.path().c_str(), static_cast<uid_t>(-1), Group), 0);
      ASSERT_EQ(::chmod(e.path().c_str(), Mode), 0);
    }
  }

  mode_t saved_ = 022;
  TempDir dir;
};

// Whatever the umask of the process that makes them, a new table's files,
// the lock file and the journal have the mode and group of the tables the
// folder holds.
TEST_F(FolderAccess, NewFilesTakeTheAccessOfTheTablesAlreadyThere) {
  struct TCase {
    mode_t Umask;
    mode_t Tables;
  };
  for (const TCase& c : {TCase{077, 0664}, TCase{022, 0660}, TCase{002, 0640}}) {
    SCOPED_TRACE("umask " + std::to_string(c.Umask) + ", tables " + std::to_string(c.Tables));
    for (const auto& e : fs::directory_iterator(dir.path())) fs::remove(e.path());
    MakeTables(c.Tables, OtherGroup());
    ::umask(c.Umask);
    TSession s(dir.path());
    CreateClubTable(s.Db(), "Leader");
    TKSDBCursor* club = s.Open("Club");
    Post(*club, 10);
    club->Destroy();
    for (const char* name : {"ksdb.lck", "ksdb-0000.jnl", "Leader.dat", "Leader.idx"}) {
      SCOPED_TRACE(name);
      EXPECT_EQ(ModeOf(dir.File(name)), c.Tables);
      EXPECT_EQ(GroupOf(dir.File(name)), OtherGroup());
    }
  }
}

// The journal holds the bytes of the tables its commit writes: it is open
// to no one that one of them keeps out.
TEST_F(FolderAccess, AJournalIsNeverMoreOpenThanTheTablesOfItsCommit) {
  MakeTables(0660, OtherGroup());
  for (const char* name : {"Team.dat", "Team.idx"}) ASSERT_EQ(::chmod(dir.File(name).c_str(), 0640), 0);
  ::umask(0);
  TSession s(dir.path());
  TKSDBCursor* club = s.Open("Club");
  TKSDBCursor* team = s.Open("Team");
  Post(*club, 10);
  EXPECT_EQ(ModeOf(dir.File("ksdb-0000.jnl")), 0660u) << "a commit of Club alone";
  s.Db().StartTransaction(false);
  Post(*club, 11);
  Post(*team, 11);
  s.Db().CommitTransaction(false, true, false);
  EXPECT_EQ(ModeOf(dir.File("ksdb-0000.jnl")), 0640u) << "a commit of Club and Team";
  Post(*club, 12);
  EXPECT_EQ(ModeOf(dir.File("ksdb-0000.jnl")), 0660u) << "Club alone again";
  club->Destroy();
  team->Destroy();
}

// A folder without tables gives its first files its own read and write bits,
// and its group when it is setgid; a sticky folder (a /tmp) gives nothing:
// its files stay as the umask made them.
TEST_F(FolderAccess, TheFirstFilesOfAFolderTakeItsAccess) {
  struct TCase {
    mode_t Folder;
    mode_t Expected;
    bool FolderGroup;
  };
  for (const TCase& c : {TCase{02770, 0660, true}, TCase{0755, 0644, false}, TCase{01777, 0600, false}}) {
    SCOPED_TRACE("folder " + std::to_string(c.Folder));
    const std::string folder = dir.File("Data" + std::to_string(c.Folder));
    fs::create_directory(folder);
    ASSERT_EQ(::chown(folder.c_str(), static_cast<uid_t>(-1), OtherGroup()), 0);
    ASSERT_EQ(::chmod(folder.c_str(), c.Folder), 0);
    ::umask(077);
    {
      TSession s(folder);
      EXPECT_EQ(ModeOf(folder + "/ksdb.lck"), c.Expected);
      CreateClubTable(s.Db(), "Club");
    }
    ::umask(saved_);
    for (const char* name : {"ksdb.lck", "Club.dat", "Club.idx"}) {
      SCOPED_TRACE(name);
      EXPECT_EQ(ModeOf(folder + "/" + name), c.Expected);
      if (c.FolderGroup) EXPECT_EQ(GroupOf(folder + "/" + name), OtherGroup());
    }
  }
}

}  // namespace
}  // namespace kstest
