// Error mapping, the fault hook and the names of the process's surroundings.

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <regex>
#include <thread>
#include <string>

#include "engine/storage/ksdblb/os.h"
#include "tests/support/temp_dir.h"

namespace {

using namespace ksdb;

// The last four rows share 11047, so a full disk, an I/O error, a retryable error and the value 0
// come out as one code. The table passes the error explicitly, while the call without an argument
// further down reads the one stored by KSDBSetLastOSError.
TEST(OSErrors, MapToEngineCodes) {
  struct Case {
    int error;
    uint16_t code;
  } cases[] = {
      {ENOENT, 11010}, {ENOTDIR, 11010}, {ENAMETOOLONG, 11010}, {EMFILE, 11012},
      {ENFILE, 11012}, {EACCES, 11013},  {EPERM, 11013},        {EBUSY, 11013},
      {EEXIST, 11013}, {EROFS, 11013},   {EISDIR, 11013},       {EBADF, 11014},
      {ENOMEM, 11016}, {ENODEV, 11023},  {ENXIO, 11023},        {EXDEV, 11025},
      {ENOSPC, 11047}, {EIO, 11047},     {EAGAIN, 11047},       {0, 11047},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.error);
    EXPECT_EQ(KSDBOSErrorToEngineCode(c.error), c.code);
  }
  KSDBSetLastOSError(EXDEV);
  EXPECT_EQ(KSDBGetLastOSError(), EXDEV);
  EXPECT_EQ(KSDBOSErrorToEngineCode(), 11025);
  EXPECT_EQ(KSDBSysErrorMessage(ENOENT), "No such file or directory");
  // A number the system does not know must still give some text, so a caller can put the message
  // into a report unchecked.
  EXPECT_FALSE(KSDBSysErrorMessage(123456).empty());
}

TEST(OSErrors, LastErrorIsPerThread) {
  KSDBSetLastOSError(EACCES);
  int32_t seen = -1;
  // The worker stores its own error after the main thread has stored EACCES. Shared storage would
  // leave ENOENT behind for the last check. join() also makes it safe to read seen without a lock.
  std::thread([&] {
    KSDBSetLastOSError(ENOENT);
    seen = KSDBGetLastOSError();
  }).join();
  EXPECT_EQ(seen, ENOENT);
  EXPECT_EQ(KSDBGetLastOSError(), EACCES);
}

class OSFileFaults : public ::testing::Test {
 public:
  void SetUp() override {
    handle_ = KSDBFileCreate(dir_.File("f.dat"), false, false);
    ASSERT_GT(handle_, 0);
  }
  void TearDown() override {
    // Arming takes no handle, so a fault left armed would reach beyond this file. It is disarmed
    // first, before the close and before the next test.
    KSDBDisarmFileFaults();
    KSDBFileClose(handle_);
  }
  bool Write() { return KSDBFileWrite(handle_, "ab", 2) == 2; }
  bool Read() {
    char buf[2];
    // Rewinding keeps repeated reads independent of where the previous call left the position. A
    // count of 0 would also pass as success, since only a negative result means failure.
    KSDBFileSeek(handle_, KSDBSeekFromStart, 0);
    return KSDBFileRead(handle_, buf, 2) >= 0;
  }
  bool Flush() { return KSDBFileFlush(handle_); }

  kstest::TempDir dir_;
  int32_t handle_ = -1;
};

TEST_F(OSFileFaults, FailTheNthCall) {
  struct Case {
    TKSDBFileFaultKind kind;
    bool (OSFileFaults::*call)();
  } cases[] = {{fkWrite, &OSFileFaults::Write},
               {fkRead, &OSFileFaults::Read},
               {fkFlush, &OSFileFaults::Flush}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.kind);
    EXPECT_TRUE((this->*c.call)());  // off by default
    // Counting starts afresh when the fault is armed. With 2, the first call passes, the second
    // fails with the default EIO and the third passes again, which makes three counted calls, the
    // failed one included.
    KSDBArmFileFault(c.kind, 2);
    EXPECT_TRUE((this->*c.call)());
    EXPECT_FALSE((this->*c.call)());
    EXPECT_EQ(KSDBGetLastOSError(), EIO);
    EXPECT_TRUE((this->*c.call)());  // once only
    EXPECT_EQ(KSDBFileFaultCalls(c.kind), 3);

    // The fourth argument replaces EIO, and true keeps the fault active from the first call on
    // instead of using it up.
    KSDBArmFileFault(c.kind, 1, true, ENOSPC);
    EXPECT_FALSE((this->*c.call)());
    EXPECT_FALSE((this->*c.call)());
    EXPECT_EQ(KSDBOSErrorToEngineCode(), 11047);
    KSDBDisarmFileFaults();
    EXPECT_TRUE((this->*c.call)());
    // Two calls failed before the disarm, yet the count is 1: disarming resets it, and calls are
    // still counted while no fault is armed.
    EXPECT_EQ(KSDBFileFaultCalls(c.kind), 1);
    KSDBDisarmFileFaults();
  }
  // The failed writes left nothing behind.
  EXPECT_EQ(KSDBFileSeek(handle_, KSDBSeekFromEnd, 0), 2 * 4);
}

TEST(OSNames, ProcessSurroundings) {
  std::string guid = KSDBCreateGUIDStr();
  // The fixed 4 and the [89AB] are the version and variant digits of a random GUID. Braces and
  // capital letters are part of the expected form.
  EXPECT_TRUE(std::regex_match(
      guid, std::regex("\\{[0-9A-F]{8}-[0-9A-F]{4}-4[0-9A-F]{3}-[89AB][0-9A-F]{3}-[0-9A-F]{12}\\}")))
      << guid;
  EXPECT_NE(KSDBCreateGUIDStr(), guid);

  EXPECT_LE(KSDBGetComputerName().size(), 15u);
  EXPECT_FALSE(KSDBGetComputerName().empty());
  EXPECT_EQ(KSDBGetProcessID(), getpid());
  EXPECT_GT(KSDBGetThreadID(), 0);

  char cwd[4096];
  ASSERT_NE(getcwd(cwd, sizeof cwd), nullptr);
  EXPECT_EQ(KSDBGetCurrentDir(), cwd);

  const char* saved = std::getenv("TMPDIR");
  // The text is copied because setenv may invalidate the pointer that getenv returned. A variable
  // that was not set at the start stays unset at the end.
  std::string restore = saved ? saved : "";
  setenv("TMPDIR", "/var/tmp", 1);
  EXPECT_EQ(KSDBGetTempDir(), "/var/tmp/");
  unsetenv("TMPDIR");
  EXPECT_EQ(KSDBGetTempDir(), "/tmp/");
  if (saved) setenv("TMPDIR", restore.c_str(), 1);
}

TEST(OSNames, LocaleIdentifiers) {
  // The sublanguage sits above the ten bits of the primary language: (1 << 10) | 9 = 0x0409. The
  // sort order goes above the 16 bits of the language, so sort 1 with 0x0407 gives 0x10407.
  uint16_t lang = KSDBMakeLangID(0x09, 0x01);  // English, United States
  EXPECT_EQ(lang, 0x0409);
  EXPECT_EQ(KSDBPrimaryLangID(lang), 0x09);
  EXPECT_EQ(KSDBSubLangID(lang), 0x01);
  EXPECT_EQ(KSDBMakeLCID(0x0407, 1), 0x10407u);  // German, phone-book sort
  EXPECT_TRUE(KSDBIsValidLocale(0x0409));
  EXPECT_TRUE(KSDBIsValidLocale(0x10407));
  EXPECT_FALSE(KSDBIsValidLocale(0));
  EXPECT_FALSE(KSDBIsValidLocale(0x7777));
}

}  // namespace
