// Byte-range locks and sharing between two real processes.

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <sstream>
#include <string>

#include "engine/storage/ksdblb/os.h"
#include "tests/support/child_process.h"
#include "tests/support/temp_dir.h"

namespace {

using namespace ksdb;

constexpr int64_t kHighByte = INT64_MAX - 1;  // 2^63-2, the highest lockable byte

// A second process that runs file operations on request, one a line, and
// answers "ok" or "fail <engine code>".
KS_CHILD(os_peer) {
  int32_t handle = -1;
  for (;;) {
    std::istringstream command(kstest::ChildReadLine());
    std::string verb, a, b;
    command >> verb >> a >> b;
    if (verb.empty() || verb == "quit") return 0;
    bool ok = false;
    if (verb == "attr") {
      kstest::ChildWriteLine("attr " + std::to_string(KSDBFileAttributes(a)));
      continue;
    }
    if (verb == "drop") {  // become a user who may not write the test's files
      ok = setgid(65534) == 0 && setuid(65534) == 0;
    } else if (verb == "openro") {
      handle = KSDBFileOpen(a, true, false, false, false);
      ok = handle > 0;
    } else if (verb == "open" || verb == "openex") {
      handle = KSDBFileOpen(a, false, verb == "openex", false, false);
      ok = handle > 0;
    } else if (verb == "create") {
      handle = KSDBFileCreate(a, false, false);
      ok = handle > 0;
    } else if (verb == "close") {
      ok = KSDBFileClose(handle);
    } else if (verb == "lock") {
      ok = KSDBFileLock(handle, std::stoll(a), std::stoll(b));
    } else if (verb == "unlock") {
      ok = KSDBFileUnlock(handle, std::stoll(a), std::stoll(b));
    } else if (verb == "delete") {
      ok = KSDBFileDelete(a);
    } else if (verb == "rename") {
      ok = KSDBFileRename(a, b);
    }
    kstest::ChildWriteLine(ok ? "ok" : "fail " + std::to_string(KSDBOSErrorToEngineCode()));
  }
}

std::string ReadAll(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

void WriteAll(const std::string& path, const std::string& bytes) {
  std::ofstream(path, std::ios::binary) << bytes;
}

// A lock failing in the other process must answer at once, never wait.
constexpr int kPromptly = 5000;

TEST(OSLocksBetweenProcesses, FarBeyondTheEndAndPerHandle) {
  kstest::TempDir dir;
  const std::string file = dir.File("t.dat");
  WriteAll(file, "abcd");
  const std::string lock_high = "lock 1 " + std::to_string(kHighByte);

  int32_t a = KSDBFileOpen(file, false, false, false, false);
  ASSERT_GT(a, 0);
  ASSERT_TRUE(KSDBFileLock(a, 1, kHighByte));

  kstest::ChildProcess b("os_peer");
  b.Expect("open " + file, "ok");
  b.Send(lock_high);
  EXPECT_EQ(b.ReadLine(kPromptly), "fail 11047");

  // Opening and closing another descriptor of the file keeps A's lock; that
  // descriptor cannot take the byte either.
  int32_t second = KSDBFileOpen(file, true, false, false, false);
  ASSERT_GT(second, 0);
  EXPECT_FALSE(KSDBFileLock(second, 1, kHighByte));
  EXPECT_TRUE(KSDBFileClose(second));
  b.Send(lock_high);
  EXPECT_EQ(b.ReadLine(kPromptly), "fail 11047");

  // The same handle refuses an overlapping second lock.
  EXPECT_FALSE(KSDBFileLock(a, 1, kHighByte));
  EXPECT_FALSE(KSDBFileLock(a, 10, kHighByte - 9));
  EXPECT_EQ(KSDBGetLastOSError(), EAGAIN);

  ASSERT_TRUE(KSDBFileUnlock(a, 1, kHighByte));
  b.Expect(lock_high, "ok");
  EXPECT_FALSE(KSDBFileLock(a, 1, kHighByte));  // now B holds it
  b.Expect("unlock 1 " + std::to_string(kHighByte), "ok");
  EXPECT_TRUE(KSDBFileLock(a, 1, kHighByte));
  b.Send("quit");
  EXPECT_EQ(b.Wait(), 0);
  EXPECT_TRUE(KSDBFileClose(a));
}

TEST(OSLocksBetweenProcesses, LocksEndWithTheProcess) {
  kstest::TempDir dir;
  const std::string file = dir.File("t.dat");
  WriteAll(file, "abcd");
  {
    kstest::ChildProcess b("os_peer");
    b.Expect("open " + file, "ok");
    b.Expect("lock 65535 " + std::to_string(INT64_MAX - 65535), "ok");
    int32_t a = KSDBFileOpen(file, false, false, false, false);
    ASSERT_GT(a, 0);
    EXPECT_FALSE(KSDBFileLock(a, 1, INT64_MAX - 100));
    b.Kill(9);
    b.Wait();
    EXPECT_TRUE(KSDBFileLock(a, 1, INT64_MAX - 100));
    KSDBFileClose(a);
  }
}

TEST(OSLocksBetweenProcesses, ReadOnlyDescriptorTakesReadLocks) {
  if (geteuid() != 0) GTEST_SKIP() << "needs to start a process as another user";
  kstest::TempDir dir;
  ASSERT_EQ(chmod(dir.path().c_str(), 0755), 0);
  const std::string file = dir.File("t.dat");
  WriteAll(file, "abcd");
  ASSERT_EQ(chmod(file.c_str(), 0644), 0);

  kstest::ChildProcess b("os_peer");
  b.Expect("drop", "ok");
  b.Expect("attr " + file, "attr 1");
  b.Expect("open " + file, "fail 11013");
  b.Expect("openro " + file, "ok");
  b.Expect("lock 1 100", "ok");
  b.Expect("lock 1 100", "fail 11047");  // still refused through the same handle

  // The reader's lock keeps a writer out, and its open keeps exclusive
  // openers out.
  int32_t a = KSDBFileOpen(file, false, false, false, false);
  ASSERT_GT(a, 0);
  EXPECT_FALSE(KSDBFileLock(a, 1, 100));
  EXPECT_TRUE(KSDBFileLock(a, 1, 101));
  EXPECT_EQ(KSDBFileOpen(file, false, true, false, false), -1);
  b.Expect("unlock 1 100", "ok");
  EXPECT_TRUE(KSDBFileLock(a, 1, 100));
  b.Expect("lock 1 100", "fail 11047");
  KSDBFileClose(a);
}

TEST(OSSharingBetweenProcesses, SharedHolderKeepsOthersOut) {
  for (bool read_only : {false, true}) {
    SCOPED_TRACE(read_only ? "A holds it read-only" : "A holds it read-write");
    kstest::TempDir dir;
    const std::string file = dir.File("Shared.dat");
    const std::string other = dir.File("Other.dat");
    WriteAll(file, "keep these bytes");

    int32_t a = KSDBFileOpen(file, read_only, false, false, false);
    ASSERT_GT(a, 0);
    kstest::ChildProcess b("os_peer");
    b.Expect("openex " + file, "fail 11013");
    b.Expect("create " + file, "fail 11013");
    b.Expect("delete " + file, "fail 11013");
    b.Expect("rename " + file + " " + other, "fail 11013");
    EXPECT_EQ(ReadAll(file), "keep these bytes");
    EXPECT_FALSE(KSDBFileExists(other));

    // Shared openers live side by side.
    b.Expect("open " + file, "ok");
    b.Expect("close", "ok");

    ASSERT_TRUE(KSDBFileClose(a));
    b.Expect("openex " + file, "ok");
    // Now B holds it exclusively: A can open it in no way.
    EXPECT_EQ(KSDBFileOpen(file, true, false, false, false), -1);
    EXPECT_EQ(KSDBOSErrorToEngineCode(), 11013);
    b.Expect("close", "ok");
    b.Expect("rename " + file + " " + other, "ok");
    EXPECT_EQ(ReadAll(other), "keep these bytes");
  }
}

}  // namespace
