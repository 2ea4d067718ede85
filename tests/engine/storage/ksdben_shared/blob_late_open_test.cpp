// A shared table's BLOB file is opened at its first use, not at the table's
// open: each process still sees the BLOB changes of the others, a missing or
// damaged BLOB file gives the error it gave, and a commit cut short is
// rolled back whether the file was opened before or after the cut.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "engine/storage/ksdbcn/errors.h"
#include "engine/storage/ksdben/table_repair.h"
#include "engine/storage/ksdblb/os.h"
#include "tests/support/child_process.h"
#include "tests/support/ksdb_tables.h"
#include "tests/support/temp_dir.h"

namespace kstest::lateblob {
namespace {

using namespace ksdb;
using namespace kstest::tables;
namespace fs = std::filesystem;

constexpr uint16_t kMemo = 4;

// Code -> memo of every record.
using TMemos = std::map<int32_t, std::string>;

std::string Memo(int32_t code, int32_t version) {
  return std::string(static_cast<size_t>(150 + 90 * (code % 3)), static_cast<char>('a' + version)) +
         std::to_string(code);
}

TMemos Before() {
  TMemos memos;
  for (int32_t code = 1; code <= 12; ++code) memos[code] = Memo(code, 0);
  return memos;
}

void Post(TKSDBCursor& c, int32_t code, const std::string& memo) {
  std::vector<uint8_t> r = ClubRecord(c, {"N" + std::to_string(code), code, code});
  int32_t size = 0;
  c.OpenBlob(kMemo, r.data(), KSDB_BLOB_READWRITE, false, false, size);
  c.PutBlob(kMemo, r.data(), 0, memo.data(), static_cast<int32_t>(memo.size()));
  c.AppendRecord(r.data());
  c.FreeBlob(kMemo, r.data(), false, false);
}

// Replaces the memo of the record with Code; nothing else of it changes.
void SetMemo(TKSDBCursor& c, int32_t code, const std::string& memo) {
  std::vector<uint8_t> r;
  if (!FindCode(c, code, r)) throw std::runtime_error("no record " + std::to_string(code));
  c.GetCurrentRecord(r.data(), true);
  int32_t size = 0;
  c.OpenBlob(kMemo, r.data(), KSDB_BLOB_READWRITE, false, false, size);
  c.TruncateBlob(kMemo, r.data(), 0);
  c.PutBlob(kMemo, r.data(), 0, memo.data(), static_cast<int32_t>(memo.size()));
  c.ModifyRecord(r.data());
  c.FreeBlob(kMemo, r.data(), false, false);
}

TMemos Memos(TKSDBCursor& c) {
  TMemos memos;
  ForEachRecord(c, "", [&](uint8_t* r) { memos[ReadClubber(c, r).Code] = ReadMemo(c, kMemo, r); });
  return memos;
}

bool BlobFileOpen(TKSDBCursor& c) { return c.TableManager()->BlobFileOpen(); }

std::string Bytes(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// args: folder, code, version.  Gives the record with code the memo of that
// version and posts the record 100 + version with its memo, the BLOB file
// opened by the first of them.
KS_CHILD(late_blob_writer) {
  TSession s(args.at(0));
  const int32_t code = std::stoi(args.at(1));
  const int32_t version = std::stoi(args.at(2));
  TKSDBCursor* c = s.Open("Club");
  if (BlobFileOpen(*c)) return 2;
  SetMemo(*c, code, Memo(code, version));
  Post(*c, 100 + version, Memo(100 + version, version));
  c->Destroy();
  return 0;
}

// args: folder, code.  Finds the record with code, then prints whether the
// BLOB file was open before its memo was read, and the memo.
KS_CHILD(late_blob_reader) {
  TSession s(args.at(0));
  TKSDBCursor* c = s.Open("Club");
  std::vector<uint8_t> r;
  if (!FindCode(*c, std::stoi(args.at(1)), r)) return 2;
  const bool open = BlobFileOpen(*c);
  ChildWriteLine(std::string(open ? "open " : "closed ") + ReadMemo(*c, kMemo, r.data()));
  c->Destroy();
  return 0;
}

// args: folder, n.  Changes only the memos of 3 and 4 in one transaction and
// dies at the commit's n-th write; exits 0 when the commit had fewer.
KS_CHILD(late_blob_cut) {
  TSession s(args.at(0));
  TKSDBCursor* c = s.Open("Club");
  if (BlobFileOpen(*c)) return 2;
  s.Db().StartTransaction(false);
  SetMemo(*c, 3, Memo(3, 1));
  SetMemo(*c, 4, Memo(4, 1) + std::string(2000, 'x'));
  KSDBArmKillAtWrite(std::stoll(args.at(1)), false);
  s.Db().CommitTransaction(false, true, false);
  KSDBArmKillAtWrite(0, false);
  c->Destroy();
  return 0;
}

class LateBlobFile : public ::testing::Test {
 protected:
  void SetUp() override {
    TSession s(dir.path());
    TTableOptions options;
    options.ExtraFields = {MakeField(kMemo, "Memo", KSDB_TYPE_BLOB, 0, KSDB_SUBTYPE_MEMO)};
    CreateClubTable(s.Db(), "Club", options);
    TKSDBCursor* c = s.Open("Club");
    for (int32_t code = 1; code <= 12; ++code) Post(*c, code, Memo(code, 0));
    c->Destroy();
    s.Close();
    for (const auto& e : fs::directory_iterator(dir.path())) original[e.path().filename().string()] = Bytes(e.path());
  }

  void PutBackOriginal() const {
    for (const auto& e : fs::directory_iterator(dir.path())) {
      if (original.count(e.path().filename().string()) == 0) fs::remove(e.path());
    }
    for (const auto& [name, bytes] : original)
      std::ofstream(dir.File(name), std::ios::binary | std::ios::trunc) << bytes;
  }

  void RunChild(const std::string& name, const std::vector<std::string>& args) {
    ChildProcess child(name, args);
    ASSERT_EQ(child.Wait(), 0) << name;
  }

  TempDir dir;
  std::map<std::string, std::string> original;
};

TEST_F(LateBlobFile, EachProcessSeesTheOthersBlobChanges) {
  TSession s(dir.path());
  TKSDBCursor* reader = s.Open("Club");
  // A second cursor takes its stamps before the file is opened.
  TKSDBCursor* second = s.Open("Club");
  ASSERT_EQ(ReadContents(*reader).size(), 12u);
  ASSERT_FALSE(BlobFileOpen(*reader)) << "records read without their memos leave the BLOB file closed";

  TMemos expected = Before();
  RunChild("late_blob_writer", {dir.path(), "3", "1"});
  expected[3] = Memo(3, 1);
  expected[101] = Memo(101, 1);
  EXPECT_EQ(Memos(*reader), expected);
  ASSERT_TRUE(BlobFileOpen(*reader));

  // Once open, the file's blocks are cached: another change must drop them.
  RunChild("late_blob_writer", {dir.path(), "3", "2"});
  expected[3] = Memo(3, 2);
  expected[102] = Memo(102, 2);
  EXPECT_EQ(Memos(*second), expected);
  EXPECT_EQ(Memos(*reader), expected);

  // This side's changes, the first in a transaction that opened the file in
  // a fresh session, reach a process that opens the file late.
  reader->Destroy();
  second->Destroy();
  s.Close();
  TSession t(dir.path());
  TKSDBCursor* writer = t.Open("Club");
  t.Db().StartTransaction(false);
  SetMemo(*writer, 5, Memo(5, 3));
  ASSERT_TRUE(BlobFileOpen(*writer));
  t.Db().CommitTransaction(false, true, false);
  SetMemo(*writer, 6, Memo(6, 4));
  for (int32_t code : {5, 6}) {
    ChildProcess child("late_blob_reader", {dir.path(), std::to_string(code)});
    EXPECT_EQ(child.ReadLine(), "closed " + Memo(code, code - 2));
    EXPECT_EQ(child.Wait(), 0);
  }
  writer->Destroy();
}

TEST_F(LateBlobFile, ARollbackReadsBackTheHeaderOfAFileOpenedInItsTransaction) {
  TSession s(dir.path());
  TKSDBCursor* c = s.Open("Club");
  s.Db().StartTransaction(false);
  SetMemo(*c, 2, Memo(2, 5) + std::string(3000, 'y'));
  Post(*c, 40, Memo(40, 5));
  s.Db().RollbackTransaction(false);
  EXPECT_EQ(Memos(*c), Before());
  // The blocks the transaction took are not counted in the header it wrote
  // next, which must match the file.
  SetMemo(*c, 2, Memo(2, 6));
  TMemos expected = Before();
  expected[2] = Memo(2, 6);
  EXPECT_EQ(Memos(*c), expected);
  c->Destroy();
  std::vector<std::string> log;
  EXPECT_TRUE(VerifyTable(s.Db(), "Club", log)) << ::testing::PrintToString(log);
}

// The error an open that reads the BLOB file (an exclusive one) gives is the
// error of a shared open when the file is missing or unreadable, and of the
// first memo read when its header is damaged.
TEST_F(LateBlobFile, AMissingOrDamagedFileGivesTheErrorOfAnOpenThatReadsIt) {
  struct TCase {
    const char* Name;
    std::function<void(const fs::path&)> Damage;
    bool AtOpen;
  };
  auto patch = [](int64_t offset, std::string bytes) {
    return [offset, bytes](const fs::path& file) {
      std::fstream f(file, std::ios::binary | std::ios::in | std::ios::out);
      f.seekp(offset);
      f.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    };
  };
  const TCase cases[] = {
      {"missing", [](const fs::path& file) { fs::remove(file); }, true},
      {"a folder", [](const fs::path& file) { fs::remove(file), fs::create_directory(file); }, true},
      {"cut short", [](const fs::path& file) { fs::resize_file(file, 100); }, false},
      {"foreign signature", patch(9, std::string(16, 'Q')), false},
      {"free block past the end", patch(25, std::string("\x7f\0\0\0", 4)), false},
  };
  for (const TCase& test : cases) {
    SCOPED_TRACE(test.Name);
    if (fs::is_directory(dir.File("Club.blb"))) fs::remove(dir.File("Club.blb"));
    PutBackOriginal();
    test.Damage(dir.File("Club.blb"));
    TSession s(dir.path());
    const uint16_t before = EngineErrorOf([&] { s.Open("Club", true)->Destroy(); });
    ASSERT_NE(before, 0);
    TKSDBCursor* c = nullptr;
    const uint16_t atOpen = EngineErrorOf([&] { c = s.Open("Club"); });
    if (test.AtOpen) {
      EXPECT_EQ(atOpen, before);
      continue;
    }
    ASSERT_EQ(atOpen, 0);
    EXPECT_EQ(ReadContents(*c).size(), 12u);
    std::vector<uint8_t> r;
    ASSERT_TRUE(FindCode(*c, 7, r));
    EXPECT_EQ(EngineErrorOf([&] { ReadMemo(*c, kMemo, r.data()); }), before);
    // Asked again, the file is tried again and refused again.
    EXPECT_EQ(EngineErrorOf([&] { ReadMemo(*c, kMemo, r.data()); }), before);
    c->Destroy();
  }
  PutBackOriginal();
}

TEST_F(LateBlobFile, AFileThatMayNotBeWrittenMakesTheTableMarkedReadOnlyAtOpen) {
  fs::permissions(dir.File("Club.blb"), fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
  TSession s(dir.path());
  TKSDBCursor* c = s.Open("Club");
  EXPECT_TRUE(c->TableManager()->MarkedReadOnly());
  EXPECT_TRUE(c->TableManager()->ReadOnly());
  EXPECT_EQ(c->TableManager()->TableLockManager(), nullptr);
  EXPECT_FALSE(BlobFileOpen(*c));
  EXPECT_EQ(Memos(*c), Before());
  c->Destroy();
  fs::permissions(dir.File("Club.blb"), fs::perms::owner_write, fs::perm_options::add);
}

// A commit that changes only memos, cut at each of its writes, leaves the
// memos as before (its journal rolled back) or as after, never between:
// for a reader that had the table open, BLOB file unopened, before the cut
// and one that opens it after.
TEST_F(LateBlobFile, ACommitOfMemosCutShortRollsBackForLateOpeners) {
  TMemos after = Before();
  after[3] = Memo(3, 1);
  after[4] = Memo(4, 1) + std::string(2000, 'x');
  int rolledBack = 0;
  bool completed = false;
  for (int64_t n = 1; !completed && n < 40; ++n) {
    for (bool openBefore : {true, false}) {
      SCOPED_TRACE(testing::Message() << "write " << n << (openBefore ? ", opened before" : ", opened after"));
      PutBackOriginal();
      TSession s(dir.path());
      TKSDBCursor* c = openBefore ? s.Open("Club") : nullptr;
      if (c != nullptr) {
        ASSERT_EQ(ReadContents(*c).size(), 12u);
      }
      ChildProcess child("late_blob_cut", {dir.path(), std::to_string(n)});
      const int exit = child.Wait();
      ASSERT_TRUE(exit == 0 || exit == KSDB_KILLED_EXIT) << exit;
      completed = exit == 0;
      const bool hot = std::any_of(fs::directory_iterator(dir.path()), fs::directory_iterator(),
                                   [](const fs::directory_entry& e) { return e.path().extension() == ".jnl"; });
      if (c == nullptr) c = s.Open("Club");
      const TMemos memos = Memos(*c);
      if (completed) {
        EXPECT_EQ(memos, after);
      } else if (memos == Before()) {
        rolledBack += hot ? 1 : 0;
      } else {
        EXPECT_EQ(memos, after);
      }
      c->Destroy();
      std::vector<std::string> log;
      EXPECT_TRUE(VerifyTable(s.Db(), "Club", log)) << ::testing::PrintToString(log);
    }
  }
  EXPECT_TRUE(completed);
  EXPECT_GT(rolledBack, 0) << "some cut left a journal to roll back";
}

}  // namespace
}  // namespace kstest::lateblob
