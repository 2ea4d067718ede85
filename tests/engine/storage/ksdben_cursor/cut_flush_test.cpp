// Flushes that fail.  A commit whose writes stop part-way, as a kill or a power cut stops them:
// every write of one commit's flush fails in turn, and from then on every
// write (the process is gone), with and without flushes to disk.  The table
// then verifies or is repaired, and holds each record as it was before the
// commit or as the commit left it, memo included: never a mix, never a
// record twice, never a deleted record back, never a memo that cannot be
// read.
#include <gtest/gtest.h>

#include <cerrno>
#include <cstdlib>
#include <functional>
#include <iterator>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "engine/storage/ksdben/table_repair.h"
#include "engine/storage/ksdblb/os.h"
#include "tests/support/child_process.h"
#include "tests/support/ksdb_tables.h"
#include "tests/support/temp_dir.h"

namespace kstest {
namespace {

using namespace ksdb;
using namespace kstest::tables;

struct TState {
  int32_t Points = 0;
  std::string Note;
  bool operator==(const TState&) const = default;
};
// Code -> every record with that code, in physical order.
using TTable = std::map<int32_t, std::vector<TState>>;

class TRepairLines : public TKSDBRepairLog {
 public:
  void LogMessage(const std::string& Message) override { Text += Message + "\n"; }
  std::string Text;
};

constexpr uint16_t kNotes = 4;

TTableOptions WithNotes() {
  TTableOptions options;
  options.ExtraFields = {MakeField(kNotes, "Notes", KSDB_TYPE_BLOB, 0, KSDB_SUBTYPE_MEMO)};
  return options;
}

void SetNote(TKSDBCursor& c, std::vector<uint8_t>& r, const std::string& note) {
  int32_t size = 0;
  c.OpenBlob(kNotes, r.data(), KSDB_BLOB_READWRITE, false, false, size);
  c.TruncateBlob(kNotes, r.data(), 0);
  c.PutBlob(kNotes, r.data(), 0, note.data(), static_cast<int32_t>(note.size()));
}

void FreeNote(TKSDBCursor& c, std::vector<uint8_t>& r) {
  if (c.ValidBlobHandle(kNotes, r.data())) c.FreeBlob(kNotes, r.data(), false, false);
}

// A note long enough to take a few blocks, different for each version.
std::string Note(int32_t code, int32_t version) {
  return std::string(static_cast<size_t>(300 + 97 * ((code + version) % 5)), static_cast<char>('a' + version)) +
         std::to_string(code);
}

void Append(TKSDBCursor& c, int32_t code, int32_t points, const std::string& note) {
  std::vector<uint8_t> r = ClubRecord(c, {"N" + std::to_string(code), code, points});
  if (!note.empty()) SetNote(c, r, note);
  c.AppendRecord(r.data());
  FreeNote(c, r);
}

void Modify(TKSDBCursor& c, int32_t code, int32_t points, const std::optional<std::string>& note) {
  std::vector<uint8_t> r;
  if (!FindCode(c, code, r)) throw std::runtime_error("no record " + std::to_string(code));
  ASSERT_EQ(c.GetCurrentRecord(r.data(), true), 0);
  c.PutField(3, r.data(), &points);
  if (note) SetNote(c, r, *note);
  c.ModifyRecord(r.data());
  FreeNote(c, r);
}

void Delete(TKSDBCursor& c, int32_t code) {
  std::vector<uint8_t> r;
  if (!FindCode(c, code, r)) throw std::runtime_error("no record " + std::to_string(code));
  c.DeleteRecord(r.data());
}

// Every record in physical order: a record that no index finds is counted
// too, and a record twice shows twice.
TTable ReadTable(TKSDBCursor& c) {
  TTable table;
  std::vector<uint8_t> r(c.RecordSize());
  c.SetIndexPos(KSDB_PHYSICAL_ORDER);
  c.SetToBegin();
  while (c.GetNextRecord(r.data()) == 0) {
    const TClubber m = ReadClubber(c, r.data());
    int32_t size = 0;
    c.OpenBlob(kNotes, r.data(), KSDB_BLOB_READ, false, false, size);
    std::string note(static_cast<size_t>(size), '\0');
    int32_t actual = 0;
    if (size > 0) c.GetBlob(kNotes, r.data(), 0, note.data(), size, actual);
    c.FreeBlob(kNotes, r.data(), false, false);
    table[m.Code].push_back({m.Points, note});
  }
  return table;
}

// The records before the commit: codes 1 to 8, most with a note.
void MakeBefore(TKSDBCursor& c) {
  for (int32_t code = 1; code <= 8; ++code) Append(c, code, code * 10, code == 6 ? "" : Note(code, 0));
  // A deleted slot for the commit's first append to reuse.
  Delete(c, 8);
}

// One commit of every kind of change: appends into a reused slot and at the
// end, memos grown, shrunk, emptied and set, points changed, deletions with
// and without a memo.
void Commit(TKSDBDatabaseManager& db, TKSDBCursor& c) {
  db.StartTransaction(false);
  Append(c, 9, 90, Note(9, 1));
  Append(c, 10, 100, "");
  Modify(c, 1, 11, Note(1, 2) + std::string(900, 'g'));
  Modify(c, 2, 21, std::string("short"));
  Modify(c, 3, 31, std::string());
  Modify(c, 6, 61, Note(6, 3));
  Modify(c, 7, 71, std::nullopt);
  Delete(c, 4);
  Delete(c, 5);
  db.CommitTransaction(false, true, false);
}

TTable Expected(bool after) {
  TTable t;
  for (int32_t code = 1; code <= 7; ++code) t[code] = {{code * 10, code == 6 ? "" : Note(code, 0)}};
  if (!after) return t;
  t[9] = {{90, Note(9, 1)}};
  t[10] = {{100, ""}};
  t[1] = {{11, Note(1, 2) + std::string(900, 'g')}};
  t[2] = {{21, "short"}};
  t[3] = {{31, ""}};
  t[6] = {{61, Note(6, 3)}};
  t[7] = {{71, Note(7, 0)}};
  t.erase(4);
  t.erase(5);
  return t;
}

// Each code of either state holds one record as before or as after (or is
// absent in the state it matches).
std::string CompareBeforeOrAfter(const TTable& got) {
  const TTable before = Expected(false);
  const TTable after = Expected(true);
  std::string faults;
  std::map<int32_t, bool> codes;
  for (const auto* t : {&before, &after, &got}) {
    for (const auto& [code, records] : *t) codes[code] = true;
  }
  auto lookup = [](const TTable& t, int32_t code) {
    auto it = t.find(code);
    return it == t.end() ? std::vector<TState>{} : it->second;
  };
  for (const auto& [code, unused] : codes) {
    const std::vector<TState> g = lookup(got, code);
    if (g != lookup(before, code) && g != lookup(after, code)) {
      faults += "code " + std::to_string(code) + ": " + std::to_string(g.size()) + " record(s)";
      for (const TState& s : g) faults += " [" + std::to_string(s.Points) + ", " + std::to_string(s.Note.size()) + "]";
      faults += "; ";
    }
  }
  return faults;
}

class CutShortCommit : public ::testing::TestWithParam<bool> {};

TEST_P(CutShortCommit, EveryCutLeavesEachRecordAsBeforeOrAfter) {
  const bool forceFlush = GetParam();
  int64_t writes = 0;
  for (int64_t n = 0; n == 0 || n <= writes; ++n) {
    SCOPED_TRACE("cut at write " + std::to_string(n) + " of " + std::to_string(writes));
    TempDir dir;
    {
      TSession s(dir.path());
      CreateClubTable(s.Db(), "Club", WithNotes());
      TKSDBCursor* c = s.Open("Club");
      MakeBefore(*c);
      c->Destroy();
    }
    {
      TSession s(dir.path());
      s.Session().SetForceBufferFlush(forceFlush);
      TKSDBCursor* c = s.Open("Club");
      // The cut: from write n on nothing more reaches the files, until the
      // session is gone.
      KSDBDisarmFileFaults();
      if (n > 0) KSDBArmFileFault(fkWrite, n, true);
      const uint16_t code = EngineErrorOf([&] { Commit(s.Db(), *c); });
      if (n == 0) {
        ASSERT_EQ(code, 0);
        writes = KSDBFileFaultCalls(fkWrite);
        ASSERT_GT(writes, 3);
      }
      try {
        c->Destroy();
      } catch (const std::exception&) {
      }
    }
    KSDBDisarmFileFaults();
    TSession s(dir.path());
    TRepairLines verify;
    if (!KSDBRepairTable(s.Db(), "Club", {.VerifyOnly = true}, &verify)) {
      TRepairLines repair;
      KSDBRepairTable(s.Db(), "Club", {}, &repair);
      TRepairLines again;
      ASSERT_TRUE(KSDBRepairTable(s.Db(), "Club", {.VerifyOnly = true}, &again))
          << verify.Text << repair.Text << again.Text;
    }
    TKSDBCursor* c = s.Open("Club");
    TTable got;
    EXPECT_EQ(EngineErrorOf([&] { got = ReadTable(*c); }), 0) << verify.Text;
    EXPECT_EQ(CompareBeforeOrAfter(got), "") << verify.Text;
    if (n == 0) {
      EXPECT_EQ(got, Expected(true));
    }
    // The free slots and blocks the cut left take new records without
    // overwriting any that is there.
    Append(*c, 50, 500, Note(50, 4));
    Append(*c, 51, 510, Note(51, 4) + std::string(1500, 'm'));
    got[50] = {{500, Note(50, 4)}};
    got[51] = {{510, Note(51, 4) + std::string(1500, 'm')}};
    EXPECT_EQ(ReadTable(*c), got);
    c->Destroy();
    TRepairLines later;
    EXPECT_TRUE(KSDBRepairTable(s.Db(), "Club", {.VerifyOnly = true}, &later)) << later.Text;
    if (HasFailure()) return;
  }
}

// args: folder, n.  Makes the commit with every write from write n on cut
// (none when n is 0) and leaves at once, as a process killed there would;
// reports how many writes the commit made.
KS_CHILD(cut_commit_child) {
  TSession s(args.at(0));
  TKSDBCursor* c = s.Open("Club");
  const int64_t n = std::stoll(args.at(1));
  KSDBDisarmFileFaults();
  if (n > 0) KSDBArmFileFault(fkWrite, n, true);
  (void)EngineErrorOf([&] { Commit(s.Db(), *c); });
  ChildWriteLine(std::to_string(KSDBFileFaultCalls(fkWrite)));
  std::_Exit(0);
}

// A process killed in the middle of a commit while another keeps the table
// open and goes on posting: whatever the cut left in the files, the other
// process's posts must neither take the blocks, slots or pages that the cut
// commit's written records stand on nor fail over them, and a search for a
// record of the cut commit finds that record or none, never one of the
// other process's.
TEST(CutShortCommit, AnotherProcessGoesOnFromWhatEveryCutLeft) {
  int64_t writes = 0;
  for (int64_t n = 0; n == 0 || n <= writes; ++n) {
    SCOPED_TRACE("cut at write " + std::to_string(n) + " of " + std::to_string(writes));
    TempDir dir;
    TTable got;
    std::string log;
    {
      TSession survivor(dir.path());
      CreateClubTable(survivor.Db(), "Club", WithNotes());
      TKSDBCursor* sc = survivor.Open("Club");
      MakeBefore(*sc);
      // Everything the survivor holds now dates from before the commit.
      (void)ReadTable(*sc);
      ChildProcess child("cut_commit_child", {dir.path(), std::to_string(n)});
      const int64_t made = std::stoll(child.ReadLine());
      ASSERT_EQ(child.Wait(), 0);
      if (n == 0) writes = made;
      // Fresh blocks, a chain given back and taken again, and slots of the
      // survivor's own.
      const uint16_t code = EngineErrorOf([&] {
        Append(*sc, 50, 500, Note(50, 4));
        Append(*sc, 51, 510, Note(51, 4) + std::string(1500, 'm'));
        Modify(*sc, 50, 501, Note(50, 5) + std::string(700, 'k'));
        Append(*sc, 52, 520, Note(52, 4));
      });
      ASSERT_EQ(code, 0);
      for (int32_t wanted = 1; wanted <= 10; ++wanted) {
        std::vector<uint8_t> r;
        if (FindCode(*sc, wanted, r)) {
          EXPECT_EQ(ReadClubber(*sc, r.data()).Code, wanted);
        }
      }
      std::map<int32_t, int> walked;
      ForEachRecord(*sc, "ByCode", [&](uint8_t* r) { ++walked[ReadClubber(*sc, r).Code]; });
      for (const auto& [walkedCode, times] : walked) EXPECT_EQ(times, 1) << "code " << walkedCode << " in ByCode order";
      sc->Destroy();
    }
    TSession s(dir.path());
    TRepairLines verify;
    if (!KSDBRepairTable(s.Db(), "Club", {.VerifyOnly = true}, &verify)) {
      TRepairLines repair;
      KSDBRepairTable(s.Db(), "Club", {}, &repair);
      log = verify.Text + repair.Text;
    }
    TKSDBCursor* c = s.Open("Club");
    EXPECT_EQ(EngineErrorOf([&] { got = ReadTable(*c); }), 0) << log;
    c->Destroy();
    const TTable own = {{50, {{501, Note(50, 5) + std::string(700, 'k')}}},
                        {51, {{510, Note(51, 4) + std::string(1500, 'm')}}},
                        {52, {{520, Note(52, 4)}}}};
    for (const auto& [code, records] : own) {
      EXPECT_EQ(got[code], records) << "code " << code << "\n" << log;
      got.erase(code);
    }
    EXPECT_EQ(CompareBeforeOrAfter(got), "") << log;
    if (HasFailure()) return;
  }
}

// A full disk refuses every write that would make a file longer.  A post
// that raises then has not taken effect, neither for this process nor in
// the files, and one that succeeds is there whole; a refused post leaves
// nothing behind for the next one to write.
TEST(FullDisk, APostThatRaisesHasNotTakenEffect) {
  TempDir dir;
  {
    TSession s(dir.path());
    CreateClubTable(s.Db(), "Club", WithNotes());
    TKSDBCursor* c = s.Open("Club");
    for (int32_t code = 1; code <= 6; ++code) Append(*c, code, code, Note(code, 0));
    c->Destroy();
  }
  TTable model;
  for (int32_t code = 1; code <= 6; ++code) model[code] = {{code, Note(code, 0)}};
  int failed = 0;
  int done = 0;
  {
    TSession s(dir.path());
    TKSDBCursor* c = s.Open("Club");
    // The journal keeps its length from one commit to the next: once one
    // commit made it, the posts that fit in it need no more room for it.
    Append(*c, 99, 99, Note(99, 9) + std::string(6000, 'w'));
    Delete(*c, 99);
    KSDBDisarmFileFaults();
    KSDBArmFileFault(fkGrow, 1, true, ENOSPC);
    struct TStep {
      std::function<void()> Post;
      std::function<void()> Effect;
    } steps[] = {
        {[&] { Append(*c, 7, 7, ""); }, [&] { model[7] = {{7, ""}}; }},
        {[&] { Delete(*c, 2); }, [&] { model.erase(2); }},
        {[&] { Modify(*c, 3, 33, std::nullopt); }, [&] { model[3] = {{33, Note(3, 0)}}; }},
        {[&] { Modify(*c, 4, 44, Note(4, 1) + std::string(3000, 'q')); },
         [&] { model[4] = {{44, Note(4, 1) + std::string(3000, 'q')}}; }},
        {[&] { Append(*c, 8, 8, Note(8, 2)); }, [&] { model[8] = {{8, Note(8, 2)}}; }},
        {[&] { Delete(*c, 5); }, [&] { model.erase(5); }},
        {[&] { Modify(*c, 6, 66, std::string("s")); }, [&] { model[6] = {{66, "s"}}; }},
    };
    for (size_t i = 0; i < std::size(steps); ++i) {
      const uint16_t code = EngineErrorOf(steps[i].Post);
      if (code == 0) {
        steps[i].Effect();
        ++done;
      } else {
        EXPECT_EQ(code, KSDB_WRITEERR) << "step " << i;
        c->CancelRecord();
        c->FreeAllBlobs(true, false);
        ++failed;
      }
      TTable seen;
      EXPECT_EQ(EngineErrorOf([&] { seen = ReadTable(*c); }), 0) << "step " << i;
      EXPECT_EQ(seen, model) << "step " << i << (code == 0 ? " done" : " refused");
    }
    KSDBDisarmFileFaults();
    c->Destroy();
  }
  EXPECT_GT(failed, 0);
  EXPECT_GT(done, 0);
  TSession s(dir.path());
  TRepairLines verify;
  EXPECT_TRUE(KSDBRepairTable(s.Db(), "Club", {.VerifyOnly = true}, &verify)) << verify.Text;
  TKSDBCursor* c = s.Open("Club");
  EXPECT_EQ(ReadTable(*c), model);
  c->Destroy();
}

INSTANTIATE_TEST_SUITE_P(Flush, CutShortCommit, ::testing::Values(false, true),
                         [](const ::testing::TestParamInfo<bool>& info) {
                           return info.param ? "ToDisk" : "ToSystem";
                         });

}  // namespace
}  // namespace kstest
