// One DATA folder shared by several Linux accounts: the files the engine
// makes there take the access of the folder's tables (not the umask of
// whoever made them), and an account that may only read the folder's lock
// file holds no lock that a writer could wait for.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <grp.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <string>
#include <thread>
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

// args: folder.  As nobody: opens Club, appends a record, then reads the
// table over and over until the parent's next line.  Writes a line for the
// open, one for the append, "reading" and "read".
KS_CHILD(lock_file_reader) {
  if (!BecomeNobody()) {
    ChildWriteLine("cannot become nobody");
    return 1;
  }
  // A wait that happens fails the test rather than holding it long.
  KSDBGetEngineManager()->SetWriteLockTimeout(20);
  KSDBGetEngineManager()->SetReadLockTimeout(20);
  TSession s(args.at(0));
  TKSDBCursor* c = nullptr;
  try {
    c = s.Open("Club");
    ChildWriteLine("open ok");
  } catch (const std::exception& e) {
    ChildWriteLine(e.what());
    return 0;
  }
  try {
    Post(*c, 99);
    ChildWriteLine("append ok");
  } catch (const std::exception& e) {
    ChildWriteLine(e.what());
  }
  std::atomic<bool> stop{false};
  std::thread waiter([&] {
    ChildReadLine();
    stop = true;
  });
  ChildWriteLine("reading");
  int64_t records = 0;
  while (!stop) ForEachRecord(*c, "", [&](uint8_t*) { ++records; });
  waiter.join();
  c->Destroy();
  ChildWriteLine(records > 0 ? "read" : "read nothing");
  return 0;
}

// Whether another descriptor of the file sees any byte of the locks'
// area held (the sharing byte at the very end aside).
bool AnyLockHeld(const std::string& path) {
  const int fd = ::open(path.c_str(), O_RDWR | O_CLOEXEC);
  if (fd < 0) return true;
  struct flock probe = {};
  probe.l_type = F_WRLCK;
  probe.l_whence = SEEK_SET;
  probe.l_start = 0;
  probe.l_len = INT64_MAX;
  const bool held = ::fcntl(fd, F_OFD_GETLK, &probe) != 0 || probe.l_type != F_UNLCK;
  ::close(fd);
  return held;
}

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
// a restored table's, the lock file and the journal have the mode and group
// of the tables the folder holds.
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
    TempDir elsewhere;
    const std::string backup = elsewhere.File("team.bkp");
    ASSERT_TRUE(s.Db().Backup(backup, "Team", 0, {"Team"}, false, false));
    ASSERT_TRUE(s.Db().Restore(backup, {"Team"}, false, false));
    for (const char* name : {"ksdb.lck", "ksdb-0000.jnl", "Leader.dat", "Leader.idx", "Team.dat", "Team.idx"}) {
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
      if (c.FolderGroup) {
        EXPECT_EQ(GroupOf(folder + "/" + name), OtherGroup());
      }
    }
  }
}

// An account that may not read the lock file is refused every table at
// once, and one that may not write it in a folder it may write is refused
// every write at once, the error naming the lock file and the permission.
// One that may only read it holds no lock there while it reads: no writer
// of another account can wait for it.
TEST_F(FolderAccess, ALockFileThisAccountMayNotReadOrWriteIsNamedAtOnce) {
  if (::geteuid() != 0) GTEST_SKIP() << "a second account needs root";
  MakeTables(0666, ::getegid());
  for (fs::path p = dir.path(); p != p.root_path(); p = p.parent_path())
    fs::permissions(p, fs::perms::others_exec, fs::perm_options::add);
  ASSERT_EQ(::chmod(dir.path().c_str(), 0777), 0);
  { TSession s(dir.path()); }
  struct TCase {
    mode_t LockFile;
    const char* Open;
    const char* Append;
  };
  for (const TCase& c :
       {TCase{0600, "11048", ""}, TCase{0644, "open ok", "11049"}, TCase{0666, "open ok", "append ok"}}) {
    SCOPED_TRACE("lock file " + std::to_string(c.LockFile));
    ASSERT_EQ(::chmod(dir.File("ksdb.lck").c_str(), c.LockFile), 0);
    ChildProcess child("lock_file_reader", {dir.path()});
    const std::string open = child.ReadLine();
    EXPECT_NE(open.find(c.Open), std::string::npos) << open;
    if (std::string(c.Open) != "open ok") {
      EXPECT_NE(open.find("ksdb.lck cannot be opened for reading: Permission denied"), std::string::npos) << open;
      EXPECT_EQ(child.Wait(), 0);
      continue;
    }
    const std::string append = child.ReadLine();
    EXPECT_NE(append.find(c.Append), std::string::npos) << append;
    if (std::string(c.Append) != "append ok") {
      EXPECT_NE(append.find("ksdb.lck cannot be opened for writing: Permission denied"), std::string::npos) << append;
    }
    EXPECT_EQ(child.ReadLine(), "reading");
    if (c.LockFile == 0644) {
      // Nothing of the lock file's area is ever held by the reader while it
      // reads, and a writer here takes the table's write lock at once.
      for (int32_t i = 0; i < 200; ++i) {
        ASSERT_FALSE(AnyLockHeld(dir.File("ksdb.lck"))) << i;
        std::this_thread::yield();
      }
      KSDBGetEngineManager()->SetWriteLockTimeout(1);
      TSession s(dir.path());
      TKSDBCursor* club = s.Open("Club");
      for (int32_t i = 0; i < 50; ++i) Post(*club, 100 + i);
      club->Destroy();
      KSDBGetEngineManager()->SetWriteLockTimeout(90);
    }
    child.Send("stop");
    EXPECT_EQ(child.ReadLine(), "read");
    EXPECT_EQ(child.Wait(), 0);
  }
}

}  // namespace
}  // namespace kstest
