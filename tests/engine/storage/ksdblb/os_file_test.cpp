// Files by handle and by name, within one process.

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>
#include <utime.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "engine/storage/ksdblb/os.h"
#include "tests/support/temp_dir.h"

namespace {

using namespace ksdb;

std::string ReadAll(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

void WriteAll(const std::string& path, const std::string& bytes) {
  std::ofstream(path, std::ios::binary) << bytes;
}

std::vector<std::string> Entries(const std::string& dir) {
  std::vector<std::string> names;
  for (const auto& e : std::filesystem::directory_iterator(dir)) names.push_back(e.path().filename());
  std::sort(names.begin(), names.end());
  return names;
}

TEST(OSFile, ReadWriteSeekTruncate) {
  kstest::TempDir dir;
  int32_t h = KSDBFileCreate(dir.File("a.dat"), false, false);
  ASSERT_GT(h, 2);
  EXPECT_EQ(KSDBFileWrite(h, "0123456789", 10), 10);
  EXPECT_EQ(KSDBFileSeek(h, KSDBSeekFromEnd, 0), 10);
  EXPECT_EQ(KSDBFileSeek(h, KSDBSeekFromEnd, -3), 7);
  char buf[8] = {};
  EXPECT_EQ(KSDBFileRead(h, buf, 8), 3);  // short at the end
  EXPECT_EQ(std::string(buf, 3), "789");
  EXPECT_EQ(KSDBFileRead(h, buf, 8), 0);
  EXPECT_EQ(KSDBFileSeek(h, KSDBSeekFromStart, 4), 4);
  EXPECT_TRUE(KSDBFileTruncate(h));
  EXPECT_TRUE(KSDBFileFlush(h));
  EXPECT_EQ(KSDBFileSeek(h, KSDBSeekFromEnd, 0), 4);
  EXPECT_EQ(KSDBFileSeek(h, 3, 0), -1);
  EXPECT_TRUE(KSDBFileClose(h));
  EXPECT_EQ(ReadAll(dir.File("a.dat")), "0123");

  // A closed or unknown handle is refused as invalid.
  EXPECT_EQ(KSDBFileRead(h, buf, 1), -1);
  EXPECT_EQ(KSDBOSErrorToEngineCode(), 11014);
  EXPECT_FALSE(KSDBFileClose(h));
  EXPECT_EQ(KSDBFileWrite(1, "x", 1), -1);  // not a handle of ours, whatever it is
}

// The known length follows the handle's own positioned writes and
// truncations; a write from outside (another process) shows only after the
// length is measured again, and a write at the handle's position makes it
// measured again.
TEST(OSFile, KnownSizeFollowsTheHandlesOwnWrites) {
  kstest::TempDir dir;
  const std::string path = dir.File("k.dat");
  int32_t h = KSDBFileCreate(path, false, false);
  ASSERT_GT(h, 2);
  EXPECT_EQ(KSDBFileKnownSize(h), 0);
  EXPECT_EQ(KSDBFileWriteAt(h, 100, "abcd", 4), 4);
  EXPECT_EQ(KSDBFileKnownSize(h), 104);
  EXPECT_EQ(KSDBFileWriteAt(h, 10, "ab", 2), 2);  // inside: no change
  EXPECT_EQ(KSDBFileKnownSize(h), 104);

  {
    std::ofstream other(path, std::ios::binary | std::ios::in | std::ios::out);
    other.seekp(200);
    other << "grown";
  }
  EXPECT_EQ(KSDBFileKnownSize(h), 104);
  EXPECT_EQ(KSDBFileGetSize(h), 205);
  EXPECT_EQ(KSDBFileKnownSize(h), 205);

  EXPECT_EQ(KSDBFileSeek(h, KSDBSeekFromStart, 50), 50);
  EXPECT_TRUE(KSDBFileTruncate(h));
  EXPECT_EQ(KSDBFileKnownSize(h), 50);
  EXPECT_EQ(KSDBFileWrite(h, "0123456789", 10), 10);
  {
    std::ofstream other(path, std::ios::binary | std::ios::in | std::ios::out);
    other.seekp(300);
    other << "x";
  }
  EXPECT_EQ(KSDBFileKnownSize(h), 301);
  EXPECT_TRUE(KSDBFileClose(h));
}

TEST(OSFile, ReadOnlyHandleRefusesWrites) {
  kstest::TempDir dir;
  WriteAll(dir.File("a.dat"), "abc");
  int32_t h = KSDBFileOpen(dir.File("a.dat"), true, false, false, false);
  ASSERT_GT(h, 0);
  EXPECT_EQ(KSDBFileWrite(h, "x", 1), -1);
  EXPECT_EQ(KSDBOSErrorToEngineCode(), 11013);
  EXPECT_FALSE(KSDBFileTruncate(h));
  EXPECT_TRUE(KSDBFileLock(h, 1, 100));  // its locks are exclusive all the same
  int32_t other = KSDBFileOpen(dir.File("a.dat"), true, false, false, false);
  EXPECT_FALSE(KSDBFileLock(other, 1, 100));
  KSDBFileClose(other);
  KSDBFileClose(h);
  EXPECT_EQ(ReadAll(dir.File("a.dat")), "abc");
}

TEST(OSFile, MarkedReadOnlyIsLackOfWritePermission) {
  kstest::TempDir dir;
  const std::string file = dir.File("r.dat");
  WriteAll(file, "abc");
  EXPECT_EQ(KSDBFileAttributes(file), 0);
  ASSERT_EQ(chmod(file.c_str(), 0444), 0);
  EXPECT_EQ(KSDBFileAttributes(file), 1);
  EXPECT_EQ(KSDBFileOpen(file, false, false, false, false), -1);
  EXPECT_EQ(KSDBOSErrorToEngineCode(), 11013);
  EXPECT_EQ(KSDBFileCreate(file, false, false), -1);
  EXPECT_FALSE(KSDBFileDelete(file));
  int32_t h = KSDBFileOpen(file, true, false, false, false);
  EXPECT_GT(h, 0);
  KSDBFileClose(h);
  EXPECT_EQ(ReadAll(file), "abc");

  EXPECT_EQ(KSDBFileAttributes(dir.File("missing/x.dat")), -1);
  EXPECT_EQ(KSDBGetLastOSError(), ENOENT);
}

TEST(OSFile, SharingWithinTheProcess) {
  kstest::TempDir dir;
  const std::string file = dir.File("s.dat");
  WriteAll(file, "abc");
  int32_t shared1 = KSDBFileOpen(file, false, false, false, false);
  int32_t shared2 = KSDBFileOpen(file, true, false, false, false);
  ASSERT_GT(shared1, 0);
  ASSERT_GT(shared2, 0);
  EXPECT_EQ(KSDBFileOpen(file, false, true, false, false), -1);
  EXPECT_EQ(KSDBGetLastOSError(), EBUSY);
  KSDBFileClose(shared1);
  KSDBFileClose(shared2);
  int32_t exclusive = KSDBFileOpen(file, false, true, false, false);
  ASSERT_GT(exclusive, 0);
  EXPECT_EQ(KSDBFileOpen(file, true, false, false, false), -1);
  EXPECT_FALSE(KSDBFileDelete(file));
  KSDBFileClose(exclusive);
  EXPECT_TRUE(KSDBFileDelete(file));
  EXPECT_FALSE(KSDBFileExists(file));
  EXPECT_FALSE(KSDBFileDelete(file));
  EXPECT_EQ(KSDBOSErrorToEngineCode(), 11010);
}

TEST(OSFile, LockRangesOfOneHandle) {
  kstest::TempDir dir;
  int32_t h = KSDBFileCreate(dir.File("l.dat"), false, false);
  ASSERT_GT(h, 0);
  ASSERT_TRUE(KSDBFileLock(h, 10, 1000));  // bytes 1000..1009
  struct Case {
    int64_t length, offset;
    bool ok;
  } cases[] = {
      {1, 1005, false},  // inside
      {1, 1000, false},  // same start
      {20, 995, false},  // covers it
      {6, 995, false},   // reaches its first byte
      {5, 1009, false},  // starts on its last byte
      {5, 1010, true},   // right after it
      {5, 995, true},    // right before it
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.length) + " at " + std::to_string(c.offset));
    EXPECT_EQ(KSDBFileLock(h, c.length, c.offset), c.ok);
  }
  // Ranges that reach the sharing byte, empty or negative ones are invalid.
  EXPECT_FALSE(KSDBFileLock(h, 1, INT64_MAX));
  EXPECT_FALSE(KSDBFileLock(h, 2, INT64_MAX - 1));
  EXPECT_FALSE(KSDBFileLock(h, 0, 50));
  EXPECT_FALSE(KSDBFileLock(h, 1, -1));
  EXPECT_EQ(KSDBGetLastOSError(), EINVAL);
  // Unlocking needs the exact range.
  EXPECT_FALSE(KSDBFileUnlock(h, 9, 1000));
  EXPECT_FALSE(KSDBFileUnlock(h, 10, 1001));
  EXPECT_TRUE(KSDBFileUnlock(h, 10, 1000));
  EXPECT_FALSE(KSDBFileUnlock(h, 10, 1000));
  EXPECT_TRUE(KSDBFileLock(h, 1, 1005));
  KSDBFileClose(h);
}

TEST(OSFile, NeighbouringRangesStayHeld) {
  kstest::TempDir dir;
  WriteAll(dir.File("l.dat"), "");
  int32_t h = KSDBFileOpen(dir.File("l.dat"), false, false, false, false);
  int32_t other = KSDBFileOpen(dir.File("l.dat"), false, false, false, false);
  ASSERT_TRUE(KSDBFileLock(h, 1, 10));
  ASSERT_TRUE(KSDBFileLock(h, 1, 11));
  ASSERT_TRUE(KSDBFileLock(h, 1, 12));
  ASSERT_TRUE(KSDBFileUnlock(h, 1, 11));
  EXPECT_FALSE(KSDBFileLock(other, 1, 10));
  EXPECT_TRUE(KSDBFileLock(other, 1, 11));
  EXPECT_FALSE(KSDBFileLock(other, 1, 12));
  KSDBFileClose(other);
  KSDBFileClose(h);
}

// Single bytes locked side by side (record locks) are held as runs: each
// byte still goes on its own, a range release takes the bytes within it
// and leaves its neighbours, and nothing else of the rules changes.
TEST(OSFile, NeighbouringSingleBytes) {
  kstest::TempDir dir;
  WriteAll(dir.File("l.dat"), "");
  int32_t h = KSDBFileOpen(dir.File("l.dat"), false, false, false, false);
  int32_t other = KSDBFileOpen(dir.File("l.dat"), false, false, false, false);
  // 100..119 in an order that joins runs from both sides, a range beside them.
  for (int64_t b : {100, 102, 101, 119, 103, 118, 104, 105, 106, 107, 108, 109, 110, 111, 112, 113, 114, 115, 116,
                    117}) {
    ASSERT_TRUE(KSDBFileLock(h, 1, b)) << b;
  }
  ASSERT_TRUE(KSDBFileLock(h, 5, 120));  // 120..124
  EXPECT_FALSE(KSDBFileLock(h, 1, 110));
  EXPECT_FALSE(KSDBFileLock(h, 3, 98));   // reaches 100
  EXPECT_FALSE(KSDBFileUnlock(h, 2, 110));  // held as two single bytes
  EXPECT_FALSE(KSDBFileUnlock(h, 1, 99));
  EXPECT_FALSE(KSDBFileUnlock(h, 1, 122));  // inside the range
  ASSERT_TRUE(KSDBFileUnlock(h, 1, 110));
  EXPECT_FALSE(KSDBFileUnlock(h, 1, 110));
  EXPECT_FALSE(KSDBFileLock(other, 1, 109));
  EXPECT_TRUE(KSDBFileLock(other, 1, 110));
  EXPECT_FALSE(KSDBFileLock(other, 1, 111));
  ASSERT_TRUE(KSDBFileUnlock(other, 1, 110));
  // A range release may not cut the longer range, and needs a held byte.
  EXPECT_FALSE(KSDBFileUnlockWithin(h, 8, 115));  // 115..122 would cut 120..124
  EXPECT_FALSE(KSDBFileUnlockWithin(h, 3, 121));
  EXPECT_FALSE(KSDBFileUnlockWithin(h, 5, 90));
  EXPECT_EQ(KSDBGetLastOSError(), ENOLCK);
  ASSERT_TRUE(KSDBFileUnlockWithin(h, 8, 104));  // 104..111: 110 is gone already
  for (int64_t b = 103; b <= 113; ++b) EXPECT_EQ(KSDBFileLock(other, 1, b), b >= 104 && b <= 111) << b;
  ASSERT_TRUE(KSDBFileUnlockWithin(h, 25, 100));  // the rest, range and all
  for (int64_t b = 98; b <= 126; ++b) {
    const bool mine = b >= 104 && b <= 111;
    if (!mine) {
      EXPECT_TRUE(KSDBFileLock(other, 1, b)) << b;
    }
  }
  KSDBFileClose(other);
  KSDBFileClose(h);
}

// A range taken over single bytes the handle holds inside it: only with the
// right count of them and no other handle's byte there; the range then
// holds them, and its release frees them all, not a byte held beside it.
TEST(OSFile, RangeOverHeldBytes) {
  kstest::TempDir dir;
  WriteAll(dir.File("l.dat"), "");
  int32_t h = KSDBFileOpen(dir.File("l.dat"), false, false, false, false);
  int32_t other = KSDBFileOpen(dir.File("l.dat"), false, false, false, false);
  for (int64_t b : {99, 100, 101, 140}) ASSERT_TRUE(KSDBFileLock(h, 1, b)) << b;  // 99 lies below the range
  ASSERT_TRUE(KSDBFileLock(other, 1, 120));
  EXPECT_FALSE(KSDBFileLockOver(h, 50, 100, 2)) << "the other handle's byte";
  ASSERT_TRUE(KSDBFileUnlock(other, 1, 120));
  EXPECT_FALSE(KSDBFileLockOver(h, 50, 100, 2)) << "three are held inside";
  EXPECT_EQ(KSDBGetLastOSError(), EAGAIN);
  ASSERT_TRUE(KSDBFileLockOver(h, 50, 100, 3));
  EXPECT_FALSE(KSDBFileLock(other, 1, 120));
  EXPECT_FALSE(KSDBFileUnlock(h, 1, 140)) << "taken in by the range";
  ASSERT_TRUE(KSDBFileUnlock(h, 50, 100));
  for (int64_t b : {100, 101, 120, 140, 149}) EXPECT_TRUE(KSDBFileLock(other, 1, b)) << b;
  EXPECT_FALSE(KSDBFileLock(other, 1, 99)) << "held beside the range";
  KSDBFileClose(other);
  KSDBFileClose(h);
}

// Two locks of one handle go back in one call only when the handle holds
// nothing between them: the call would release that as well.
TEST(OSFile, TwoLocksReleasedTogether) {
  kstest::TempDir dir;
  WriteAll(dir.File("l.dat"), "");
  int32_t h = KSDBFileOpen(dir.File("l.dat"), false, false, false, false);
  int32_t other = KSDBFileOpen(dir.File("l.dat"), false, false, false, false);
  ASSERT_TRUE(KSDBFileLock(h, 10, 1000));  // 1000..1009
  ASSERT_TRUE(KSDBFileLock(h, 1, 1050));
  ASSERT_TRUE(KSDBFileLock(h, 1, 1030));  // between them
  EXPECT_FALSE(KSDBFileUnlockTwo(h, 10, 1000, 1, 1050));
  for (int64_t b : {1000, 1009, 1030, 1050}) EXPECT_FALSE(KSDBFileLock(other, 1, b)) << "still held: " << b;
  ASSERT_TRUE(KSDBFileUnlock(h, 1, 1030));
  struct Case {
    int64_t Length1, Offset1, Length2, Offset2;
  };
  for (const Case& c : {Case{1, 1050, 10, 1000},  // the higher one first
                        Case{5, 1000, 1, 1050},   // not the held range
                        Case{10, 1000, 1, 1051}, Case{10, 1000, 41, 1009}}) {
    EXPECT_FALSE(KSDBFileUnlockTwo(h, c.Length1, c.Offset1, c.Length2, c.Offset2)) << c.Offset1 << " " << c.Offset2;
  }
  EXPECT_FALSE(KSDBFileLock(other, 1, 1000));
  EXPECT_FALSE(KSDBFileLock(other, 1, 1050));
  ASSERT_TRUE(KSDBFileUnlockTwo(h, 10, 1000, 1, 1050));
  EXPECT_FALSE(KSDBFileUnlock(h, 10, 1000)) << "the handle no longer counts it held";
  ASSERT_TRUE(KSDBFileLock(other, 51, 1000));  // the whole span is free
  ASSERT_TRUE(KSDBFileUnlock(other, 51, 1000));
  EXPECT_TRUE(KSDBFileLock(h, 10, 1000));
  EXPECT_TRUE(KSDBFileLock(h, 1, 1050));
  KSDBFileClose(other);
  KSDBFileClose(h);
}

TEST(OSFile, ThreadsRacingForOneByteOfOneHandle) {
  kstest::TempDir dir;
  int32_t h = KSDBFileCreate(dir.File("l.dat"), false, false);
  ASSERT_GT(h, 0);
  for (int round = 0; round < 20; ++round) {
    std::atomic<int> winners{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < 8; ++t) {
      threads.emplace_back([&] {
        if (KSDBFileLock(h, 4, INT64_MAX - 10)) winners++;
      });
    }
    for (auto& t : threads) t.join();
    EXPECT_EQ(winners.load(), 1);
    ASSERT_TRUE(KSDBFileUnlock(h, 4, INT64_MAX - 10));
  }
  KSDBFileClose(h);
}

TEST(OSFile, CaseInsensitiveNames) {
  kstest::TempDir dir;
  WriteAll(dir.File("Person.DAT"), "abc");
  WriteAll(dir.File("\xC3\x9C" "bung.dat"), "u");  // "Übung.dat" on disk, in UTF-8
  EXPECT_TRUE(KSDBFileExists(dir.File("person.dat")));
  EXPECT_TRUE(KSDBFileExists(dir.File("\xFC" "BUNG.DAT")));  // "üBUNG.DAT" in Windows-1252
  EXPECT_EQ(KSDBFileAttributes(dir.File("PERSON.dat")), 0);

  int32_t h = KSDBFileOpen(dir.File("PERSON.dat"), true, false, false, false);
  ASSERT_GT(h, 0);
  char buf[3];
  EXPECT_EQ(KSDBFileRead(h, buf, 3), 3);
  KSDBFileClose(h);

  // Creating over an existing name under another case empties that file;
  // a new name is created as given.
  h = KSDBFileCreate(dir.File("person.dat"), false, false);
  ASSERT_GT(h, 0);
  KSDBFileClose(h);
  h = KSDBFileCreate(dir.File("New.Dat"), false, false);
  KSDBFileClose(h);
  EXPECT_EQ(Entries(dir.path()),
            (std::vector<std::string>{"New.Dat", "Person.DAT", "\xC3\x9C" "bung.dat"}));
  EXPECT_EQ(ReadAll(dir.File("Person.DAT")), "");

  // Rename never replaces, under any case; a change of case alone is fine.
  EXPECT_FALSE(KSDBFileRename(dir.File("new.dat"), dir.File("PERSON.DAT")));
  EXPECT_EQ(KSDBGetLastOSError(), EEXIST);
  EXPECT_EQ(KSDBOSErrorToEngineCode(), 11013);
  EXPECT_TRUE(KSDBFileRename(dir.File("new.dat"), dir.File("NEW.DAT")));
  EXPECT_TRUE(KSDBFileRename(dir.File("NEW.dat"), dir.File("Other.dat")));
  EXPECT_TRUE(KSDBFileDelete(dir.File("OTHER.DAT")));
  EXPECT_EQ(Entries(dir.path()), (std::vector<std::string>{"Person.DAT", "\xC3\x9C" "bung.dat"}));
  EXPECT_FALSE(KSDBFileRename(dir.File("gone.dat"), dir.File("x.dat")));
  EXPECT_EQ(KSDBOSErrorToEngineCode(), 11010);
}

// Free temporary names and tables not yet created are looked for again and
// again: a name that is not there costs one reading of its folder while the
// folder stays as it was, and every change to the folder is seen at once.
TEST(OSFile, NamesNotThereReadTheirFolderOnce) {
  kstest::TempDir dir;
  kstest::TempDir network;
  for (int i = 0; i < 200; ++i) WriteAll(dir.File("T" + std::to_string(i) + ".DAT"), "x");
  WriteAll(network.File("T.DAT"), "x");
  const auto walks = [] { return KSDBFileCallCounts().FolderWalks; };
  // Until then a change in the same tick of the folder's clock could leave
  // its time stamps as they were: the folder is read at every look-up.
  KSDBClearFileCallCounts();
  for (int i = 0; i < 3; ++i) EXPECT_FALSE(KSDBFileExists(dir.File("none.dat")));
  EXPECT_EQ(walks(), 3);
  std::this_thread::sleep_for(std::chrono::milliseconds(2100));
  KSDBClearFileCallCounts();
  for (int i = 0; i < 50; ++i) EXPECT_FALSE(KSDBFileExists(dir.File("KSDB" + std::to_string(i) + ".TMP")));
  EXPECT_TRUE(KSDBFileExists(dir.File("t7.dat")));
  EXPECT_EQ(walks(), 1);

  // A network folder is read at every look-up: its time stamps may lag.
  KSDBSetNetworkOverride(1);
  KSDBClearFileCallCounts();
  for (int i = 0; i < 3; ++i) EXPECT_FALSE(KSDBFileExists(network.File("none.dat")));
  KSDBSetNetworkOverride(-1);
  EXPECT_EQ(walks(), 3);

  // Changes made behind the engine's back.
  WriteAll(dir.File("Late.Dat"), "y");
  EXPECT_TRUE(KSDBFileExists(dir.File("LATE.DAT")));
  std::filesystem::rename(dir.File("Late.Dat"), dir.File("Later.Dat"));
  EXPECT_FALSE(KSDBFileExists(dir.File("LATE.DAT")));
  EXPECT_TRUE(KSDBFileExists(dir.File("LATER.DAT")));
  std::filesystem::remove(dir.File("Later.Dat"));
  EXPECT_FALSE(KSDBFileExists(dir.File("later.dat")));
  int32_t h = KSDBFileOpen(dir.File("t9.DAT"), true, false, false, false);
  EXPECT_GT(h, 0);
  KSDBFileClose(h);
}

// A name of few letters (a temporary table's number and extension) is
// looked up in each of its spellings instead of reading its folder, with
// the folder's answer: any letter case, and of two entries that differ only
// in case the lower in byte order.
TEST(OSFile, NamesOfFewLettersAreLookedUpByTheirSpellings) {
  kstest::TempDir dir;
  WriteAll(dir.File("12_0.Dat"), "x");
  WriteAll(dir.File("12_3.dat"), "lower");
  WriteAll(dir.File("12_3.DAT"), "upper");
  std::filesystem::create_directory(dir.File("12_4.dat"));
  const auto walks = [] { return KSDBFileCallCounts().FolderWalks; };
  KSDBClearFileCallCounts();
  EXPECT_TRUE(KSDBFileExists(dir.File("12_0.dAT")));
  EXPECT_FALSE(KSDBFileExists(dir.File("12_1.dat")));
  EXPECT_FALSE(KSDBFileExists(dir.File("12_4.DAT")));
  const int32_t h = KSDBFileOpen(dir.File("12_3.Dat"), true, false, false, false);
  ASSERT_GT(h, 0);
  char text[8] = {};
  EXPECT_EQ(KSDBFileRead(h, text, 5), 5);
  KSDBFileClose(h);
  EXPECT_EQ(std::string(text), "upper");
  EXPECT_EQ(walks(), 0);
  // More letters than that: the folder is read (it changed just now).
  EXPECT_FALSE(KSDBFileExists(dir.File("none.dat")));
  EXPECT_EQ(walks(), 1);
}

TEST(OSFile, ExistsAndAge) {
  kstest::TempDir dir;
  WriteAll(dir.File("a.dat"), "x");
  std::filesystem::create_directory(dir.File("folder.dat"));
  EXPECT_TRUE(KSDBFileExists(dir.File("a.dat")));
  EXPECT_FALSE(KSDBFileExists(dir.File("folder.dat")));
  EXPECT_EQ(KSDBFileAge(dir.File("folder.dat")), -1);
  EXPECT_EQ(KSDBFileOpen(dir.File("folder.dat"), true, false, false, false), -1);
  EXPECT_EQ(KSDBOSErrorToEngineCode(), 11013);
  // Nor is a pipe a file; opening one must not wait for a writer.
  ASSERT_EQ(mkfifo(dir.File("pipe.dat").c_str(), 0666), 0);
  EXPECT_FALSE(KSDBFileExists(dir.File("pipe.dat")));
  EXPECT_EQ(KSDBFileOpen(dir.File("pipe.dat"), true, false, false, false), -1);
  EXPECT_EQ(KSDBFileCreate(dir.File("pipe.dat"), false, false), -1);

  // 2021-06-15 10:20:30 local time.
  struct tm when = {};
  when.tm_year = 121;
  when.tm_mon = 5;
  when.tm_mday = 15;
  when.tm_hour = 10;
  when.tm_min = 20;
  when.tm_sec = 30;
  when.tm_isdst = -1;
  struct utimbuf times = {mktime(&when), mktime(&when)};
  ASSERT_EQ(utime(dir.File("a.dat").c_str(), &times), 0);
  uint32_t age = static_cast<uint32_t>(KSDBFileAge(dir.File("a.dat")));
  // The age encodes the time the file system reports.  A tool that shifts
  // the process's clock (faketime) reports file times shifted as well, so
  // then the expectation is the reported time.
  struct stat st = {};
  ASSERT_EQ(stat(dir.File("a.dat").c_str(), &st), 0);
  if (st.st_mtime == times.modtime) {
    EXPECT_EQ(age >> 16, (41u << 9) | (6u << 5) | 15u);
    EXPECT_EQ(age & 0xFFFF, (10u << 11) | (20u << 5) | 15u);
  } else {
    struct tm shown = {};
    ASSERT_NE(localtime_r(&st.st_mtime, &shown), nullptr);
    const auto field = [](int value) { return static_cast<uint32_t>(value); };
    EXPECT_EQ(age >> 16, (field(shown.tm_year - 80) << 9) | (field(shown.tm_mon + 1) << 5) | field(shown.tm_mday));
    EXPECT_EQ(age & 0xFFFF, (field(shown.tm_hour) << 11) | (field(shown.tm_min) << 5) | field(shown.tm_sec / 2));
  }

  // A file dated before 1980 has no DOS time, yet it exists.
  times = {86400, 86400};
  ASSERT_EQ(utime(dir.File("a.dat").c_str(), &times), 0);
  EXPECT_EQ(KSDBFileAge(dir.File("a.dat")), -1);
  EXPECT_TRUE(KSDBFileExists(dir.File("a.dat")));
}

TEST(OSFile, FindFiles) {
  kstest::TempDir dir;
  for (const char* name : {"b.dat", "A.DAT", "c.idx", "ksdb.lck", "ab.dat.bak", "noext"}) {
    WriteAll(dir.File(name), "");
  }
  std::filesystem::create_directory(dir.File("sub.dat"));
  std::vector<std::string> list = {"stale"};
  KSDBFindFiles(list, dir.File("*.dat"), true);
  EXPECT_EQ(list, (std::vector<std::string>{"A.DAT", "b.dat"}));
  KSDBFindFiles(list, dir.File("*.DAT"), false);
  EXPECT_EQ(list, (std::vector<std::string>{"A", "b"}));
  KSDBFindFiles(list, dir.File("?.*"), true);
  EXPECT_EQ(list, (std::vector<std::string>{"A.DAT", "b.dat", "c.idx"}));
  KSDBFindFiles(list, dir.File("*.*"), true);
  EXPECT_EQ(list.size(), 6u);
  KSDBFindFiles(list, dir.File("missing/*.*"), true);
  EXPECT_TRUE(list.empty());
}


// The probe answers as the engine's open of a table file goes: for writing,
// then, refused, for reading, marked read-only when access was denied; or
// for reading only, marked when the user may not write the file.
TEST(OSFile, ProbeOpenAnswersAsAnOpenWould) {
  kstest::TempDir dir;
  WriteAll(dir.File("plain.blb"), "abc");
  WriteAll(dir.File("Upper.BLB"), "abc");
  WriteAll(dir.File("marked.blb"), "abc");
  ASSERT_EQ(chmod(dir.File("marked.blb").c_str(), 0444), 0);
  WriteAll(dir.File("hidden.blb"), "abc");
  ASSERT_EQ(chmod(dir.File("hidden.blb").c_str(), 0), 0);
  std::filesystem::create_directory(dir.File("folder.blb"));
  for (const char* name : {"plain.blb", "upper.blb", "marked.blb", "hidden.blb", "folder.blb", "missing.blb"}) {
    for (bool readOnly : {false, true}) {
      SCOPED_TRACE(std::string(name) + (readOnly ? " for reading" : " for writing"));
      const std::string file = dir.File(name);
      int32_t expected = -1;
      int32_t error = 0;
      if (readOnly) {
        const int32_t attributes = KSDBFileAttributes(file);
        const int32_t h = attributes < 0 ? -1 : KSDBFileOpen(file, true, false, false, false);
        if (h > 0) {
          KSDBFileClose(h);
          expected = attributes == 1 ? 2 : 1;
        } else {
          error = KSDBGetLastOSError();
        }
      } else if (const int32_t h = KSDBFileOpen(file, false, false, false, false); h > 0) {
        KSDBFileClose(h);
        expected = 0;
      } else {
        const bool denied = KSDBGetLastOSError() == EACCES;
        const int32_t r = KSDBFileOpen(file, true, false, false, false);
        if (r > 0) {
          KSDBFileClose(r);
          expected = denied ? 2 : 1;
        } else {
          error = KSDBGetLastOSError();
        }
      }
      EXPECT_EQ(KSDBFileProbeOpen(file, readOnly), expected);
      if (expected < 0) {
        EXPECT_EQ(KSDBGetLastOSError(), error);
      }
    }
  }
}

}  // namespace

// A file made in a folder that several accounts share opens for all of them:
// it takes the folder's group and the folder's group and other write bits;
// a private folder and a sticky one (/tmp) leave the file as the process's
// file mode makes it.
TEST(OSFile, ANewFileTakesTheGroupAndWriteBitsOfASharedFolder) {
  if (::geteuid() != 0) GTEST_SKIP() << "giving a folder another group needs root";
  const gid_t other = 65534;  // nogroup
  const mode_t oldMask = ::umask(022);
  struct Case {
    mode_t folder;
    mode_t file;
    gid_t group;
  };
  const Case cases[] = {
      {0755, 0644, 0},
      {0775, 0664, other},
      {0777, 0666, other},
      {01777, 0644, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.folder);
    kstest::TempDir dir;
    const std::string folder = dir.File("shared");
    ASSERT_EQ(::mkdir(folder.c_str(), 0700), 0);
    ASSERT_EQ(::chown(folder.c_str(), 0, other), 0);
    ASSERT_EQ(::chmod(folder.c_str(), c.folder), 0);
    const int32_t h = KSDBFileCreate(folder + "/Member.dat", false, false);
    ASSERT_GT(h, 2);
    EXPECT_TRUE(KSDBFileClose(h));
    struct stat st;
    ASSERT_EQ(::stat((folder + "/Member.dat").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, c.file);
    EXPECT_EQ(st.st_gid, c.group == 0 ? ::getegid() : c.group);
  }
  ::umask(oldMask);
}
