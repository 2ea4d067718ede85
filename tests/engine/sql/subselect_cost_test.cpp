// The cost of an orphan check (NOT IN over a sub-select of every parent's
// key), counted in instructions by callgrind in a run of this test program
// over tables it filled before: the statement's grow with its rows and no
// faster, and its result, larger than the cache, reads back at the cost of
// a table's read.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "engine/sql/ksdbsql.h"
#include "tests/support/ksdb_tables.h"
#include "tests/support/scale.h"
#include "tests/support/temp_dir.h"

namespace kstest {
namespace subselect_cost {
namespace {

using namespace ksdb;

constexpr const char* kCountFolder = "KS_SUBSELECT_COUNT_FOLDER";
constexpr const char* kOrphans = "select * from Children where Parent_ID not in (select Parent_ID from Parents)";

// The rows of Result read through from the first.
int64_t ReadThrough(TKSDBCursor& Result) {
  std::vector<uint8_t> record(Result.RecordSize());
  int64_t rows = 0;
  Result.SetToBegin();
  while (Result.GetNextRecord(record.data()) == 0) ++rows;
  return rows;
}

// Runs Sql on Db; the rows of its result, each read once through Read.
int64_t RowsOf(TKSDBDatabaseManager& Db, const std::string& Sql,
               const std::function<int64_t(TKSDBCursor&)>& Read = ReadThrough) {
  TKSDBStatementManager* s = TKSDBStatementManager::Create(&Db);
  int64_t rows = 0;
  try {
    s->PrepareStatement(Sql);
    TKSDBCursor* result = nullptr;
    s->ExecuteStatement(result);
    if (result != nullptr) rows = Read(*result);
  } catch (...) {
    s->Destroy();
    throw;
  }
  s->Destroy();
  return rows;
}

void Fill(TKSDBDatabaseManager& Db, const std::string& Table, int32_t Rows,
          const std::function<std::vector<int32_t>(int32_t)>& Row) {
  TKSDBCursor* c = TKSDBCursor::Create(&Db);
  c->SetTableName(Table);
  c->OpenCursor();
  std::vector<uint8_t> record(c->RecordSize());
  Db.StartTransaction(false);
  for (int32_t i = 1; i <= Rows; ++i) {
    c->InitRecord(record.data());
    const std::vector<int32_t> values = Row(i);
    for (size_t k = 0; k < values.size(); ++k) c->PutField(static_cast<int32_t>(k) + 1, record.data(), &values[k]);
    c->AppendRecord(record.data());
  }
  Db.CommitTransaction(false, true, false);
  c->Destroy();
}

// Parents keyed 1 to Parents; twice as many children, a sixth of them
// naming a parent past the last (the orphans), in the order the keys of a
// growing club come.
void FillFamilies(const std::string& Folder, int32_t Parents) {
  tables::TSession session(Folder);
  for (const char* ddl : {"CREATE TABLE Parents (Parent_ID INTEGER, PRIMARY KEY (Parent_ID))",
                          "CREATE TABLE Children (Child_ID INTEGER, Parent_ID INTEGER, PRIMARY KEY (Child_ID))"}) {
    RowsOf(session.Db(), ddl);
  }
  Fill(session.Db(), "Parents", Parents, [](int32_t i) { return std::vector<int32_t>{i}; });
  const int32_t children = 2 * Parents;
  Fill(session.Db(), "Children", children,
       [&](int32_t i) { return std::vector<int32_t>{i, static_cast<int32_t>((int64_t{i} * 7) % (Parents + Parents / 5)) + 1}; });
}

// The orphans FillFamilies leaves: children whose parent key is past the
// last parent.
int64_t ExpectedOrphans(int32_t Parents) {
  int64_t orphans = 0;
  for (int32_t i = 1; i <= 2 * Parents; ++i) {
    if ((int64_t{i} * 7) % (Parents + Parents / 5) + 1 > Parents) ++orphans;
  }
  return orphans;
}

// What a count covers: callgrind collects only inside the one function it
// is given.
[[gnu::noinline]] int64_t CountedOrphanCheck(TKSDBDatabaseManager& Db) { return RowsOf(Db, kOrphans); }
[[gnu::noinline]] int64_t CountedReadBack(TKSDBCursor& Result) { return ReadThrough(Result); }
[[gnu::noinline]] int64_t CountedTableRead(TKSDBCursor& Table) { return ReadThrough(Table); }

bool ValgrindAvailable() { return std::system("valgrind --version > /dev/null 2>&1") == 0; }

// The instructions inside Function in a run of this test program's Test
// over the tables of Folder, counted by callgrind; -1 when it fails.
int64_t InstructionsOf(const std::string& Folder, const std::string& Test, const std::string& Function) {
  const std::string out = Folder + "/callgrind." + Function;
  std::ostringstream command;
  // The run takes the one test whole, whatever shard or report the test
  // program was started for.
  command << "env -u GTEST_TOTAL_SHARDS -u GTEST_SHARD_INDEX -u GTEST_OUTPUT " << kCountFolder << "='" << Folder
          << "' valgrind --tool=callgrind --collect-atstart=no"
          << " --toggle-collect='*" << Function << "*' --callgrind-out-file='" << out << "'"
          << " /proc/" << getpid() << "/exe '--gtest_filter=" << Test << "' > '" << out << ".log' 2>&1";
  if (std::system(command.str().c_str()) != 0) return -1;
  std::ifstream in(out);
  std::string line;
  while (std::getline(in, line)) {
    if (line.rfind("totals:", 0) == 0 || line.rfind("summary:", 0) == 0) return std::stoll(line.substr(line.find(':') + 1));
  }
  return -1;
}

// The rows a run under callgrind found, written to Folder.
int64_t RowsFound(const std::string& Folder) {
  int64_t rows = -1;
  std::ifstream(Folder + "/rows.txt") >> rows;
  return rows;
}

#ifdef KSTEST_UNDER_SANITIZER
#define KS_SKIP_WITHOUT_CALLGRIND() GTEST_SKIP() << "callgrind does not run the sanitizers' build"
#else
#define KS_SKIP_WITHOUT_CALLGRIND() \
  if (!ValgrindAvailable()) GTEST_SKIP() << "valgrind is not installed"
#endif

TEST(OrphanCheckCostTest, NotInGrowsInProportionToItsRows) {
  if (const char* folder = std::getenv(kCountFolder)) {
    // The run under callgrind.
    tables::TSession session(folder);
    std::ofstream(std::string(folder) + "/rows.txt") << CountedOrphanCheck(session.Db());
    return;
  }
  KS_SKIP_WITHOUT_CALLGRIND();
  // The sizes span sixteen times the rows.
  const std::vector<int32_t> sizes = {4000, 16000, 64000};
  std::vector<double> perParent;
  for (int32_t parents : sizes) {
    TempDir dir;
    FillFamilies(dir.path(), parents);
    const int64_t count = InstructionsOf(dir.path(), "OrphanCheckCostTest.NotIn*", "CountedOrphanCheck");
    ASSERT_GT(count, 0) << parents;
    EXPECT_EQ(RowsFound(dir.path()), ExpectedOrphans(parents)) << parents;
    perParent.push_back(static_cast<double>(count) / parents);
  }
  // Each parent brings two children: the statement's work per parent stays
  // the same whatever the size (a little more for a deeper index or a
  // larger result is allowed); a cost per row that grows with the rows
  // makes the largest size's figure several times the smallest's.
  for (size_t k = 1; k < perParent.size(); ++k) {
    EXPECT_LT(perParent[k], 1.25 * perParent[0])
        << perParent[0] << " instructions a parent at " << sizes[0] << " parents, " << perParent[k] << " at "
        << sizes[k];
  }
}

// The result is written to its table as the outer rows pass and read back
// from its first row: the rows written last are still waiting in the cache
// then, and reading past them must cost no more than reading a table that
// has been written out.
TEST(OrphanCheckCostTest, ResultLargerThanItsCacheReadsBackAsATableReads) {
  constexpr int32_t kParents = 20000;
  if (const char* folder = std::getenv(kCountFolder)) {
    tables::TSession session(folder);
    const int64_t rows = RowsOf(session.Db(), kOrphans, [](TKSDBCursor& Result) { return CountedReadBack(Result); });
    TKSDBCursor* children = session.Open("Children");
    CountedTableRead(*children);
    children->Destroy();
    std::ofstream(std::string(folder) + "/rows.txt") << rows;
    return;
  }
  KS_SKIP_WITHOUT_CALLGRIND();
  TempDir dir;
  FillFamilies(dir.path(), kParents);
  const std::string test = "OrphanCheckCostTest.ResultLarger*";
  const int64_t readBack = InstructionsOf(dir.path(), test, "CountedReadBack");
  const int64_t tableRead = InstructionsOf(dir.path(), test, "CountedTableRead");
  ASSERT_GT(readBack, 0);
  ASSERT_GT(tableRead, 0);
  const int64_t orphans = ExpectedOrphans(kParents);
  ASSERT_EQ(RowsFound(dir.path()), orphans);
  // The result's rows are the children's own columns; the table has twice
  // as many children as there are parents.
  const double perResultRow = static_cast<double>(readBack) / orphans;
  const double perTableRow = static_cast<double>(tableRead) / (2 * kParents);
  EXPECT_LT(perResultRow, 1.5 * perTableRow)
      << perResultRow << " instructions a result row read back, " << perTableRow << " a table row";
}

}  // namespace
}  // namespace subselect_cost
}  // namespace kstest
