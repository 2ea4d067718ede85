// Two processes on one table through their cursors: change detection in
// strict and non-strict mode, edit conflicts in both lock protocols, and a
// rolled-back transaction that leaves every record and key as it was.
#include <gtest/gtest.h>

#include <algorithm>
#include <sstream>
#include <string>
#include <vector>

#include "engine/storage/ksdblb/os.h"
#include "tests/support/child_process.h"
#include "tests/support/ksdb_tables.h"
#include "tests/support/temp_dir.h"

namespace kstest {
namespace {

using namespace ksdb;
using namespace kstest::tables;

// Every record in every order: the codes per index slot and physical order,
// then each record's values and ID in code order.
std::string Dump(TKSDBCursor& c) {
  std::string text;
  std::vector<uint8_t> r(c.RecordSize());
  const int32_t saved = c.IndexPos();
  for (int32_t slot : {0, 1, 2, 3, KSDB_PHYSICAL_ORDER}) {
    c.SetIndexPos(slot);
    text += std::to_string(slot) + ":";
    c.SetToBegin();
    while (c.GetNextRecord(r.data()) == 0) {
      const TClubber m = ReadClubber(c, r.data());
      text += std::to_string(m.Code) + ",";
      if (slot == 1) {
        text += "[" + m.Name + "/" + std::to_string(m.Points) + "/" +
                std::to_string(TKSDBCursor::GetRecordID(r.data())) + "]";
      }
    }
    text += ";";
  }
  text += c.VerifyAllIndexes() ? "verified" : "damaged";
  c.SetIndexPos(saved);
  return text;
}

bool GoToCode(TKSDBCursor& c, int32_t code) {
  c.SetIndexName("ByCode");
  std::vector<uint8_t> key = ClubRecord(c, {"", code, 0});
  return c.Find(false, key.data(), 1, false, 0, nullptr);
}

std::string Outcome(const std::function<void()>& action) {
  try {
    action();
  } catch (const EKSDBEngineError& e) {
    return "err " + std::to_string(e.ErrorCode());
  }
  return "ok";
}

// The other process: one session and one cursor on "Club", driven by lines.
KS_CHILD(cursor_child) {
  std::unique_ptr<TSession> session;
  TKSDBCursor* cursor = nullptr;
  std::vector<uint8_t> edit;
  for (;;) {
    const std::string line = ChildReadLine();
    if (line.empty() || line == "quit") break;
    std::stringstream in(line);
    std::string command, a, b, d;
    in >> command >> a >> b >> d;
    if (command == "open") {  // open <folder> <strict 0/1> <p|o>
      ChildWriteLine(Outcome([&] {
        session = std::make_unique<TSession>(a);
        session->Session().SetStrictChangeDetection(b == "1");
        session->Session().SetLockProtocol(d == "o" ? lpOptimistic : lpPessimistic);
        session->Session().SetLockRetries(2);
        session->Session().SetLockWait(10);
        cursor = session->Open("Club");
      }));
    } else if (command == "append") {  // append <code> <points>
      ChildWriteLine(Outcome([&] {
        std::vector<uint8_t> r = ClubRecord(*cursor, {"Child" + a, std::stoi(a), std::stoi(b)});
        cursor->AppendRecord(r.data());
      }));
    } else if (command == "edit") {  // edit <code>: starts an edit
      ChildWriteLine(Outcome([&] {
        if (!GoToCode(*cursor, std::stoi(a))) throw std::runtime_error("no record");
        edit.assign(cursor->RecordSize(), 0);
        cursor->GetCurrentRecord(edit.data());
        cursor->GetCurrentRecord(edit.data(), true);
      }));
    } else if (command == "post") {  // post <points>
      ChildWriteLine(Outcome([&] {
        const int32_t points = std::stoi(a);
        cursor->PutField(3, edit.data(), &points);
        cursor->ModifyRecord(edit.data());
      }));
    } else if (command == "timeout") {  // timeout <seconds>: of the table and transaction locks
      KSDBGetEngineManager()->SetWriteLockTimeout(static_cast<uint16_t>(std::stoi(a)));
      KSDBGetEngineManager()->SetTransLockTimeout(static_cast<uint16_t>(std::stoi(a)));
      ChildWriteLine("ok");
    } else if (command == "begin") {  // a transaction over the whole database
      ChildWriteLine(Outcome([&] { session->Db().StartTransaction(false); }));
    } else if (command == "rollback") {
      ChildWriteLine(Outcome([&] { session->Db().RollbackTransaction(false); }));
    } else if (command == "cancel") {
      ChildWriteLine(Outcome([&] { cursor->CancelRecord(); }));
    } else if (command == "dump") {
      // Without strict detection a cursor whose cache holds every page it
      // walks sees changes once it refreshes.
      std::string text;
      const std::string outcome = Outcome([&] {
        cursor->Refresh();
        text = Dump(*cursor);
      });
      ChildWriteLine(outcome == "ok" ? text : outcome);
    }
  }
  if (cursor != nullptr) cursor->Destroy();
  session.reset();
  return 0;
}

class CursorProcessTest : public ::testing::TestWithParam<bool> {
 protected:
  void Start(TKSDBLockProtocol protocol, const TTableOptions& options = {}) {
    session = std::make_unique<TSession>(dir.path());
    CreateClubTable(session->Db(), "Club", options);
    session->Session().SetStrictChangeDetection(GetParam());
    session->Session().SetLockProtocol(protocol);
    session->Session().SetLockRetries(2);
    session->Session().SetLockWait(10);
    cursor = session->Open("Club");
    for (int32_t code : {1, 2, 3}) {
      std::vector<uint8_t> r = ClubRecord(*cursor, {"Parent" + std::to_string(code), code, code * 10});
      cursor->AppendRecord(r.data());
    }
    child = std::make_unique<ChildProcess>("cursor_child");
    child->Expect("open " + dir.path() + " " + (GetParam() ? "1" : "0") + " " +
                      (protocol == lpOptimistic ? "o" : "p"),
                  "ok");
  }
  void TearDown() override {
    if (child) child->Send("quit");
    child.reset();
    if (cursor != nullptr) cursor->Destroy();
    session.reset();
  }

  std::vector<int32_t> Codes() {
    std::vector<int32_t> codes;
    std::vector<uint8_t> r(cursor->RecordSize());
    cursor->SetToBegin();
    while (cursor->GetNextRecord(r.data()) == 0) codes.push_back(ReadClubber(*cursor, r.data()).Code);
    return codes;
  }

  void LargeTransaction(bool SmallLimit);

  TempDir dir;
  std::unique_ptr<TSession> session;
  TKSDBCursor* cursor = nullptr;
  std::unique_ptr<ChildProcess> child;
};

TEST_P(CursorProcessTest, AnAppendOfTheOtherProcessIsSeen) {
  Start(lpPessimistic);
  cursor->SetIndexName("ByCode");
  EXPECT_EQ(Codes(), (std::vector<int32_t>{1, 2, 3}));
  child->Expect("append 100 5", "ok");
  // Without strict detection the cursor sees changes when a read misses
  // its cache or when it refreshes; with it, every read checks.
  if (!GetParam()) cursor->Refresh();
  EXPECT_EQ(Codes(), (std::vector<int32_t>{1, 2, 3, 100}));
  EXPECT_EQ(cursor->RecordCount(), 4);
}

// A cursor opened but not yet moved when the other process appends: its
// first read, a look-up or a read from the end, finds the table as the
// other process left it.
TEST_P(CursorProcessTest, ACursorNotYetMovedSeesTheOtherProcesssAppend) {
  Start(lpPessimistic);
  const std::function<std::string(TKSDBCursor&)> reads[] = {
      [](TKSDBCursor& c) {
        std::vector<uint8_t> r(c.RecordSize());
        std::string codes;
        while (c.GetNextRecord(r.data()) == 0) codes += std::to_string(ReadClubber(c, r.data()).Code) + ",";
        return codes + std::to_string(c.RecordCount());
      },
      [](TKSDBCursor& c) { return GoToCode(c, 101) ? "found" : "none"; },
      [](TKSDBCursor& c) {
        std::vector<uint8_t> r(c.RecordSize());
        c.SetToEnd();
        return c.GetPriorRecord(r.data()) == 0 ? std::to_string(ReadClubber(c, r.data()).Code) : "none";
      },
  };
  const std::string expected[] = {"1,2,3,100,4", "found", "102"};
  for (size_t i = 0; i < std::size(reads); ++i) {
    SCOPED_TRACE(i);
    TKSDBCursor* fresh = session->Open("Club");
    child->Expect("append " + std::to_string(100 + i) + " 5", "ok");
    if (!GetParam()) fresh->Refresh();
    EXPECT_EQ(reads[i](*fresh), expected[i]);
    fresh->Destroy();
  }
}

TEST_P(CursorProcessTest, PessimisticEditConflictCannotLock) {
  Start(lpPessimistic);
  ASSERT_TRUE(GoToCode(*cursor, 2));
  std::vector<uint8_t> r(cursor->RecordSize());
  ASSERT_EQ(cursor->GetCurrentRecord(r.data()), 0);
  ASSERT_EQ(cursor->GetCurrentRecord(r.data(), true), 0);
  child->Expect("edit 2", "err " + std::to_string(KSDB_RECLOCKFAILED));
  child->Expect("edit 3", "ok");
  child->Expect("cancel", "ok");
  const int32_t points = 77;
  cursor->PutField(3, r.data(), &points);
  cursor->ModifyRecord(r.data());
  // Without strict detection the other process read its stale copy; the
  // record lock finds the change and the edit refuses that copy once.
  if (!GetParam()) child->Expect("edit 2", "err " + std::to_string(KSDB_KEYORRECDELETED));
  child->Expect("edit 2", "ok");
  child->Expect("post 78", "ok");
}

TEST_P(CursorProcessTest, OptimisticEditConflictFindsTheRecordChanged) {
  Start(lpOptimistic);
  ASSERT_TRUE(GoToCode(*cursor, 2));
  std::vector<uint8_t> r(cursor->RecordSize());
  ASSERT_EQ(cursor->GetCurrentRecord(r.data()), 0);
  ASSERT_EQ(cursor->GetCurrentRecord(r.data(), true), 0);
  child->Expect("edit 2", "ok");
  child->Expect("post 55", "ok");
  const int32_t points = 66;
  cursor->PutField(3, r.data(), &points);
  EXPECT_EQ(EngineErrorOf([&] { cursor->ModifyRecord(r.data()); }), KSDB_KEYORRECDELETED);
  // Read again, the record carries the other process's change.
  ASSERT_TRUE(GoToCode(*cursor, 2));
  ASSERT_EQ(cursor->GetCurrentRecord(r.data()), 0);
  EXPECT_EQ(ReadClubber(*cursor, r.data()).Points, 55);
}

TEST_P(CursorProcessTest, RollbackLeavesEveryRecordAndKeyAsItWas) {
  Start(lpPessimistic);
  for (int32_t code = 10; code < 200; ++code) {
    std::vector<uint8_t> r = ClubRecord(*cursor, {"Before" + std::to_string(code % 17), code, code % 7});
    cursor->AppendRecord(r.data());
  }
  const std::string before = Dump(*cursor);
  ASSERT_NE(before.find("verified"), std::string::npos);
  child->Expect("dump", before);

  session->Db().StartTransaction(false);
  std::vector<uint8_t> r(cursor->RecordSize());
  for (int32_t code = 200; code < 400; ++code) {
    std::vector<uint8_t> n = ClubRecord(*cursor, {"During", code, 3});
    cursor->AppendRecord(n.data());
  }
  for (int32_t code = 10; code < 100; code += 2) {
    ASSERT_TRUE(GoToCode(*cursor, code));
    ASSERT_EQ(cursor->GetCurrentRecord(r.data()), 0);
  ASSERT_EQ(cursor->GetCurrentRecord(r.data(), true), 0);
    const int32_t points = 1000 + code;
    cursor->PutField(3, r.data(), &points);
    cursor->PutField(1, r.data(), "Changed");
    cursor->ModifyRecord(r.data());
  }
  for (int32_t code = 101; code < 200; code += 3) {
    ASSERT_TRUE(GoToCode(*cursor, code));
    ASSERT_EQ(cursor->GetCurrentRecord(r.data()), 0);
    cursor->DeleteRecord(r.data());
  }
  ASSERT_NE(Dump(*cursor), before);
  session->Db().RollbackTransaction(false);

  EXPECT_EQ(Dump(*cursor), before);
  child->Expect("dump", before);
}

// A transaction whose records outgrow what the cache keeps of them in
// memory (800 records of 2 KB) reads them back in every order and changes
// and deletes them again; the other process sees none of it before the
// commit, and a rollback leaves the table as it was.  With a small memory
// limit and an index cache of two pages its index pages spill too.
void CursorProcessTest::LargeTransaction(bool SmallLimit) {
  TKSDBEngineManager& engine = *KSDBGetEngineManager();
  struct TRestore {
    TKSDBEngineManager& Engine;
    int32_t IndexCount = Engine.MaxIndexBufferCount();
    ~TRestore() {
      Engine.SetTransactionMemoryLimit(0);
      Engine.SetMaxIndexBufferCount(IndexCount);
    }
  } restore{engine};
  if (SmallLimit) {
    engine.SetTransactionMemoryLimit(64 * 1024);
    engine.SetMaxIndexBufferCount(2);
  }
  TTableOptions options;
  for (uint16_t f = 4; f <= 7; ++f) {
    options.ExtraFields.push_back(MakeField(f, "Notes" + std::to_string(f), KSDB_TYPE_STRING, 500));
  }
  Start(lpPessimistic, options);
  auto notes = [](int32_t code, uint16_t field) { return std::string(400, static_cast<char>('a' + (code + field) % 26)); };
  // Records whose notes are not those their code gives.
  auto wrongNotes = [&] {
    int32_t wrong = 0;
    std::vector<uint8_t> r(cursor->RecordSize());
    std::vector<char> text(501);
    cursor->SetIndexPos(KSDB_PHYSICAL_ORDER);
    cursor->SetToBegin();
    while (cursor->GetNextRecord(r.data()) == 0) {
      const int32_t code = ReadClubber(*cursor, r.data()).Code;
      for (uint16_t f = 4; f <= 7 && code >= 1000; ++f) {
        bool blank = false;
        cursor->GetField(f, r.data(), text.data(), blank);
        if (text.data() != notes(code, f)) ++wrong;
      }
    }
    return wrong;
  };
  const std::string before = Dump(*cursor);
  for (const bool commit : {false, true}) {
    SCOPED_TRACE(commit ? "commit" : "rollback");
    session->Db().StartTransaction(false);
    for (int32_t code = 1000; code < 1800; ++code) {
      std::vector<uint8_t> r = ClubRecord(*cursor, {"Big" + std::to_string(code % 13), code, code % 11});
      for (uint16_t f = 4; f <= 7; ++f) cursor->PutField(f, r.data(), notes(code, f).c_str());
      cursor->AppendRecord(r.data());
    }
    std::vector<uint8_t> r(cursor->RecordSize());
    for (int32_t code = 1000; code < 1400; code += 20) {
      ASSERT_TRUE(GoToCode(*cursor, code));
      ASSERT_EQ(cursor->GetCurrentRecord(r.data()), 0);
      ASSERT_EQ(cursor->GetCurrentRecord(r.data(), true), 0);
      const int32_t points = 5000 + code;
      cursor->PutField(3, r.data(), &points);
      cursor->ModifyRecord(r.data());
    }
    for (int32_t code = 1001; code < 1400; code += 50) {
      ASSERT_TRUE(GoToCode(*cursor, code));
      ASSERT_EQ(cursor->GetCurrentRecord(r.data()), 0);
      cursor->DeleteRecord(r.data());
    }
    const std::string during = Dump(*cursor);
    ASSERT_NE(during.find("verified"), std::string::npos);
    EXPECT_NE(during.find("1020,[Big6/6020/"), std::string::npos);
    EXPECT_EQ(during.find("1051,"), std::string::npos);
    EXPECT_EQ(wrongNotes(), 0);
    child->Expect("dump", before);
    EXPECT_GT(cursor->TableManager()->DataFile().SpilledCount(), 0);
    if (SmallLimit) {
      EXPECT_GT(cursor->TableManager()->IndexFile().SpilledCount(), 0);
    }
    if (commit) {
      session->Db().CommitTransaction(false, true, false);
      EXPECT_EQ(Dump(*cursor), during);
      child->Expect("dump", during);
      EXPECT_EQ(wrongNotes(), 0);
    } else {
      session->Db().RollbackTransaction(false);
      EXPECT_EQ(Dump(*cursor), before);
      child->Expect("dump", before);
    }
  }
}

TEST_P(CursorProcessTest, ATransactionLargerThanTheCacheRollsBackOrCommitsWhole) { LargeTransaction(false); }

TEST_P(CursorProcessTest, ATransactionWhoseIndexPagesSpillRollsBackOrCommitsWhole) { LargeTransaction(true); }

// A post of this process whose read fails part-way (every read of it in
// turn) gives back the table's write lock and the record lock it took: the
// other process's append, right after, goes through without waiting.
TEST_P(CursorProcessTest, AFailedReadOfAPostLeavesNoLockBehind) {
  Start(lpPessimistic);
  child->Expect("timeout 2", "ok");
  int32_t childCode = 1000;
  std::vector<uint8_t> r(cursor->RecordSize());
  for (const char* kind : {"append", "modify", "delete"}) {
    bool done = false;
    for (int64_t n = 1; !done; ++n) {
      int32_t target = 0;
      if (std::string(kind) != "append") {
        cursor->SetIndexName("ByCode");
        cursor->SetToBegin();
        ASSERT_EQ(cursor->GetNextRecord(r.data()), 0);
        target = ReadClubber(*cursor, r.data()).Code;
      }
      KSDBArmFileFault(fkRead, n);
      const uint16_t code = EngineErrorOf([&] {
        if (std::string(kind) == "append") {
          r = ClubRecord(*cursor, {"Parent", 500 + static_cast<int32_t>(n), 1});
          cursor->AppendRecord(r.data());
        } else if (std::string(kind) == "modify") {
          ASSERT_EQ(cursor->GetCurrentRecord(r.data(), true), 0);
          const int32_t points = 7000 + static_cast<int32_t>(n);
          cursor->PutField(3, r.data(), &points);
          cursor->ModifyRecord(r.data());
        } else {
          cursor->DeleteRecord(r.data());
        }
      });
      KSDBDisarmFileFaults();
      done = code == 0;
      if (!done) cursor->CancelRecord();
      child->Send("append " + std::to_string(++childCode) + " 1");
      ASSERT_EQ(child->ReadLine(), "ok") << kind << " of " << target << " failing at read " << n;
    }
  }
}

// A commit whose flush fails gives back the record locks of its
// transaction, though the rollback after it passes the table by: the other
// process can edit the record at once.
TEST_P(CursorProcessTest, AFailedCommitLeavesNoRecordLockBehind) {
  Start(lpPessimistic);
  std::vector<uint8_t> r(cursor->RecordSize());
  session->Db().StartTransaction(false);
  ASSERT_TRUE(GoToCode(*cursor, 2));
  ASSERT_EQ(cursor->GetCurrentRecord(r.data()), 0);
  ASSERT_EQ(cursor->GetCurrentRecord(r.data(), true), 0);
  const int32_t points = 777;
  cursor->PutField(3, r.data(), &points);
  cursor->ModifyRecord(r.data());
  KSDBArmFileFault(fkWrite, 1, true);
  const uint16_t code = EngineErrorOf([&] { session->Db().CommitTransaction(false, true, false); });
  KSDBDisarmFileFaults();
  ASSERT_NE(code, 0);
  session->Db().RollbackTransaction(false);
  child->Expect("edit 2", "ok");
  child->Expect("cancel", "ok");
}

// A transaction's append whose read fails, then a rollback whose reads fail
// as well (the disk stays bad): the rollback still gives back every lock of
// the transaction, so the other process can start one over the whole
// database, and this one posts again once the disk is back.
TEST_P(CursorProcessTest, ARollbackWhoseReadsFailLeavesNoLockBehind) {
  Start(lpPessimistic);
  child->Expect("timeout 1", "ok");
  std::vector<uint8_t> r(cursor->RecordSize());
  int32_t failedAppends = 0;
  int32_t failedRollbacks = 0;
  for (int64_t n = 1;; ++n) {
    // The other process's append makes the transaction read the table anew.
    child->Expect("append " + std::to_string(100 + n) + " 1", "ok");
    session->Db().StartTransaction(false);
    KSDBArmFileFault(fkRead, n, true);
    const uint16_t append = EngineErrorOf([&] {
      r = ClubRecord(*cursor, {"Parent", 500 + static_cast<int32_t>(n), 1});
      cursor->AppendRecord(r.data());
    });
    if (append != 0) {
      ++failedAppends;
      cursor->CancelRecord();
    }
    const uint16_t rollback = EngineErrorOf([&] { session->Db().RollbackTransaction(false); });
    KSDBDisarmFileFaults();
    if (rollback != 0) ++failedRollbacks;
    const std::string point = "read " + std::to_string(n);
    EXPECT_FALSE(session->Db().InTransaction()) << point;
    child->Expect("begin", "ok");
    child->Expect("rollback", "ok");
    EXPECT_EQ(EngineErrorOf([&] {
                r = ClubRecord(*cursor, {"Parent", 900 + static_cast<int32_t>(n), 1});
                cursor->AppendRecord(r.data());
              }),
              0)
        << point << " (rollback raised " << rollback << ")";
    if (append == 0) break;
  }
  EXPECT_GT(failedAppends, 0);
  EXPECT_GT(failedRollbacks, 0);
  cursor->SetIndexName("ByCode");
  const std::vector<int32_t> codes = Codes();
  EXPECT_EQ(std::count_if(codes.begin(), codes.end(), [](int32_t c) { return c >= 500 && c < 900; }), 0);
  EXPECT_TRUE(cursor->VerifyAllIndexes());
}

INSTANTIATE_TEST_SUITE_P(ChangeDetection, CursorProcessTest, ::testing::Values(true, false),
                         [](const ::testing::TestParamInfo<bool>& info) {
                           return info.param ? "Strict" : "NotStrict";
                         });

}  // namespace
}  // namespace kstest
