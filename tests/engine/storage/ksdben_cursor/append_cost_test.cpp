// Appends in physical order without a walk of the table's record set: the
// combined set of every record is grown by each appended record, and a
// filter dropped takes back the set of every record instead of setting it
// again.  The sets are compared with the ones a fresh cursor builds, and the
// instructions of a run of appends are counted under callgrind at two table
// sizes (the count, not the time).
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <unistd.h>

#include "tests/support/ksdb_tables.h"
#include "tests/support/scale.h"
#include "tests/support/temp_dir.h"

namespace kstest {
namespace append_cost {
namespace {

using namespace ksdb;
using namespace kstest::tables;

std::vector<int32_t> Members(const TKSDBSparseBitmap& Set) {
  std::vector<int32_t> members;
  int32_t n = 0;
  while (Set.NextBitSet(n)) members.push_back(n);
  return members;
}

std::vector<int32_t> OneTo(int32_t Count) {
  std::vector<int32_t> all(static_cast<size_t>(Count));
  for (int32_t n = 1; n <= Count; ++n) all[static_cast<size_t>(n - 1)] = n;
  return all;
}

// The combined set a cursor opened now builds over the table, in physical
// order.
std::vector<int32_t> RebuiltSet(TSession& Session) {
  TKSDBCursor* fresh = Session.Open("Club");
  fresh->SetIndexPos(KSDB_PHYSICAL_ORDER);
  std::vector<int32_t> members = Members(fresh->RecordSet().FilterBitmap());
  fresh->Destroy();
  return members;
}

void AppendClubber(TKSDBCursor& Cursor, int32_t Code) {
  std::vector<uint8_t> r = ClubRecord(Cursor, {"Clubber" + std::to_string(Code), Code, Code % 100});
  Cursor.AppendRecord(r.data());
}

TEST(AppendCombinedSetTest, AppendsOneAtATimeKeepTheSetARebuildMakes) {
  TempDir dir;
  TSession session(dir.path());
  CreateClubTable(session.Db(), "Club");
  TKSDBCursor* c = session.Open("Club");
  c->SetIndexPos(KSDB_PHYSICAL_ORDER);
  constexpr int32_t kRecords = Scaled(100000);
  int32_t code = 0;
  auto appendUpTo = [&](int32_t Count) {
    while (code < Count) AppendClubber(*c, ++code);
  };

  for (int32_t through : {1, 255, 256, 257, 1000, kRecords / 2}) {
    appendUpTo(through);
    ASSERT_EQ(Members(c->RecordSet().FilterBitmap()), OneTo(through)) << through;
    EXPECT_EQ(c->RecordCount(), through);
  }
  ASSERT_EQ(Members(c->RecordSet().FilterBitmap()), RebuiltSet(session));

  // Under a filter the appended records join as they pass; once it is
  // dropped every record is in the set again, those appended meanwhile too.
  TKSDBFilterCallback lowPoints = [](TKSDBCursor* cursor, uint16_t, const uint8_t* record, int32_t) {
    return ReadClubber(*cursor, record).Points < 10;
  };
  const uint32_t filter = c->AddFilter(nullptr, nullptr, false, lowPoints, false, true, false, false);
  c->ActivateFilter(filter);
  appendUpTo(kRecords / 2 + 700);
  std::vector<int32_t> passing;
  for (int32_t n = 1; n <= code; ++n) {
    if (n % 100 < 10) passing.push_back(n);
  }
  EXPECT_EQ(Members(c->RecordSet().FilterBitmap()), passing);
  EXPECT_EQ(c->RecordCount(), static_cast<int32_t>(passing.size()));
  c->DropFilter(filter);
  EXPECT_EQ(Members(c->RecordSet().FilterBitmap()), OneTo(code));
  EXPECT_EQ(c->RecordCount(), code);

  // A deleted slot stays a member of the set of every record, as in the set
  // a rebuild makes (navigation passes over it); the slot's reuse adds
  // nothing, the next append past the end adds its number.
  std::vector<uint8_t> r(c->RecordSize());
  c->SetCurrentRecord(code / 3);
  ASSERT_EQ(c->GetCurrentRecord(r.data()), 0);
  c->DeleteRecord(r.data());
  EXPECT_EQ(c->RecordCount(), code - 1);
  AppendClubber(*c, ++code);
  appendUpTo(kRecords);
  EXPECT_EQ(c->PhysicalRecordsUsed(), kRecords - 1);
  EXPECT_EQ(Members(c->RecordSet().FilterBitmap()), OneTo(kRecords - 1));
  EXPECT_EQ(Members(c->RecordSet().FilterBitmap()), RebuiltSet(session));
  EXPECT_EQ(c->RecordCount(), kRecords - 1);
  c->Destroy();
}

// --- The instruction count.

constexpr int32_t kCountedAppends = 10000;
constexpr const char* kCountFolder = "KS_APPEND_COUNT_FOLDER";

// The appends the count covers: callgrind collects only inside this
// function.
[[gnu::noinline]] void CountedAppendBatch(TKSDBCursor& Cursor, int32_t FirstCode) {
  for (int32_t code = FirstCode; code < FirstCode + kCountedAppends; ++code) AppendClubber(Cursor, code);
}

// The club table without its secondary indexes and with pages of 16 KB, so
// that its one index, the one of the record IDs, is two levels deep at both
// sizes: a descent costs the same, and what is left to grow with the table
// is the appends' own work.
void FillUnindexedTable(const std::string& Folder, int32_t Records) {
  TSession session(Folder);
  TTableOptions options;
  options.Indexes = false;
  options.IndexPageSize = 16384;
  CreateClubTable(session.Db(), "Club", options);
  TKSDBCursor* c = session.Open("Club", true);
  session.Db().StartTransaction(false);
  for (int32_t code = 1; code <= Records; ++code) AppendClubber(*c, code);
  session.Db().CommitTransaction(false, true, false);
  c->Destroy();
}

bool ValgrindAvailable() { return std::system("valgrind --version > /dev/null 2>&1") == 0; }

// The instructions of kCountedAppends appends to a table of Records records,
// counted by callgrind in a run of this test program over the table.
int64_t InstructionsOfAppends(const std::string& Folder, int32_t Records) {
  FillUnindexedTable(Folder, Records);
  const std::string out = Folder + "/callgrind.out";
  std::ostringstream command;
  // The run takes the one test whole, whatever shard or report the test
  // program was started for.
  command << "env -u GTEST_TOTAL_SHARDS -u GTEST_SHARD_INDEX -u GTEST_OUTPUT " << kCountFolder << "='" << Folder
          << "' valgrind --tool=callgrind --collect-atstart=no"
          << " --toggle-collect='*CountedAppendBatch*' --callgrind-out-file='" << out << "'"
          << " /proc/" << getpid() << "/exe --gtest_filter=AppendInstructionCountTest.* > '" << Folder
          << "/valgrind.log' 2>&1";
  if (std::system(command.str().c_str()) != 0) return -1;
  std::ifstream in(out);
  std::string line;
  while (std::getline(in, line)) {
    if (line.rfind("totals:", 0) == 0 || line.rfind("summary:", 0) == 0) return std::stoll(line.substr(line.find(':') + 1));
  }
  return -1;
}

TEST(AppendInstructionCountTest, TenThousandAppendsCostTheSameAtTenAndAHundredThousandRecords) {
  if (const char* folder = std::getenv(kCountFolder)) {
    // The run under callgrind: the appends alone are counted.
    TSession session(folder);
    TKSDBCursor* c = session.Open("Club");
    c->SetIndexPos(KSDB_PHYSICAL_ORDER);
    // In one transaction, as a statement's appends run: the commit's writes
    // are the same at both sizes and would hide the appends' own work.
    session.Db().StartTransaction(false);
    CountedAppendBatch(*c, c->PhysicalRecordsUsed() + 1);
    session.Db().RollbackTransaction(false);
    c->Destroy();
    return;
  }
#ifdef KSTEST_UNDER_SANITIZER
  GTEST_SKIP() << "callgrind does not run the sanitizers' build";
#endif
  if (!ValgrindAvailable()) GTEST_SKIP() << "valgrind is not installed";
  TempDir small, large;
  const int64_t atTen = InstructionsOfAppends(small.path(), 10000);
  const int64_t atHundred = InstructionsOfAppends(large.path(), 100000);
  ASSERT_GT(atTen, 0);
  ASSERT_GT(atHundred, 0);
  const double perAppendTen = static_cast<double>(atTen) / kCountedAppends;
  const double perAppendHundred = static_cast<double>(atHundred) / kCountedAppends;
  // The index is as deep at both sizes; its root holds more keys at the
  // larger one, a few more comparisons a descent.  A walk of the table's
  // record set at every append grows with the records and costs the larger
  // table some thousand instructions an append more.
  EXPECT_LT(perAppendHundred - perAppendTen, 0.05 * perAppendTen)
      << perAppendTen << " instructions an append at 10,000 records, " << perAppendHundred << " at 100,000";
}

}  // namespace
}  // namespace append_cost
}  // namespace kstest
