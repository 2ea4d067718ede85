// bench_sql_insert_growth: single-row INSERTs, each its own statement and
// transaction, into a table that grows, on our engine and on SQLite.
//
// The table has the shape of the program's attendance rows: a two-column
// primary key and a second index whose keys repeat thousands of times.
// The rows come as the program's sample folder makes them, member by member
// over the club dates.  Each band of rows is timed on its own, so a cost
// that grows with the table shows as a falling rate: a sound engine keeps
// about the same rows per second from the first band to the last.  Our
// side runs twice: with the statement prepared once, and prepared anew for
// each row as the dataset layer's ExecSQL does (which opens and closes the
// table each time).
//
//   bench_sql_insert_growth [--rows N] [--band N] [--folder DIR]
#include <sqlite3.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

#include "bench/child_run.h"
#include "engine/sql/ksdbsql.h"
#include "engine/storage/ksdbcn.h"
#include "engine/storage/ksdben.h"
#include "tests/support/ksdb_tables.h"

namespace {

constexpr int kDates = 33;
const char* const kClubs[] = {"Puggles", "Sparks", "T&T", "Trek"};

const char* const kCreate =
    "CREATE TABLE Person_Session (Person_ID INTEGER NOT NULL, Session_ID INTEGER NOT NULL, Club_Year VARCHAR(10), "
    "Session_Date DATE, Week_Number SMALLINT, Club_Name VARCHAR(20), Member_Type VARCHAR(10), "
    "Person_Status VARCHAR(10) NOT NULL, Attend SMALLINT, Sections INTEGER, Note VARCHAR(50), "
    "PRIMARY KEY (Person_ID, Session_Date))";
const char* const kIndex = "CREATE INDEX SessionDate_ClubName_ndx ON Person_Session (Session_Date, Club_Name)";
const char* const kInsert =
    "INSERT INTO Person_Session (Person_ID, Session_ID, Club_Year, Session_Date, Week_Number, Club_Name, "
    "Member_Type, Person_Status, Attend, Sections) VALUES (?, ?, '2026-2027', ?, ?, ?, ?, 'Active', ?, ?)";

struct Row {
  int32_t Person, Session, Day, Week, Attend, Sections;
  std::string Club, Type;
};

Row MakeRow(int32_t i) {
  const int32_t person = i / kDates + 1, date = i % kDates;
  return {person, date + 1, 739000 + date * 7, date + 1, i % 3 != 0 ? 1 : 0, i % 4, kClubs[person % 4],
          person % 10 == 0 ? "Leader" : "Clubber"};
}

// Our side: one prepared statement, its parameters in one block.
class KsdbSide {
 public:
  KsdbSide(const std::string& Folder, bool PrepareEachRow) : FSession(Folder), FPrepareEachRow(PrepareEachRow) {
    Exec(kCreate);
    Exec(kIndex);
    Prepare();
    const uint8_t types[] = {ksdb::KSDB_TYPE_INTEGER, ksdb::KSDB_TYPE_INTEGER, ksdb::KSDB_TYPE_DATE,
                             ksdb::KSDB_TYPE_INTEGER, ksdb::KSDB_TYPE_STRING,  ksdb::KSDB_TYPE_STRING,
                             ksdb::KSDB_TYPE_INTEGER, ksdb::KSDB_TYPE_INTEGER};
    FDefs.resize(8);
    uint16_t offset = 0;
    for (size_t i = 0; i < FDefs.size(); ++i) {
      ksdb::TKSDBFieldDefinition& d = FDefs[i];
      d.FieldNum = static_cast<uint16_t>(i + 1);
      d.DataType = types[i];
      d.Length = d.DataType == ksdb::KSDB_TYPE_STRING ? 20 : 0;
      ksdb::KSDBSetDataSize(d);
      d.Offset = offset;
      offset = static_cast<uint16_t>(offset + d.DataSize + 1);
      FPointers.push_back(&d);
    }
    FBuffer.assign(offset, 0);
  }
  ~KsdbSide() { FInsert->Destroy(); }

  void Insert(const Row& r) {
    if (FPrepareEachRow) Prepare();
    std::fill(FBuffer.begin(), FBuffer.end(), 0);
    Put(0, &r.Person, 4);
    Put(1, &r.Session, 4);
    Put(2, &r.Day, 4);
    Put(3, &r.Week, 4);
    Put(4, r.Club.data(), r.Club.size());
    Put(5, r.Type.data(), r.Type.size());
    Put(6, &r.Attend, 4);
    Put(7, &r.Sections, 4);
    ksdb::TKSDBCursor* result = nullptr;
    ksdb::TKSDBParameterBlock block;
    block.RecordBuffer = FBuffer.data();
    block.RecordSize = FBuffer.size();
    FInsert->ExecuteStatement(result, static_cast<uint16_t>(FPointers.size()), FPointers.data(), &block);
    if (FInsert->RowsAffected() != 1) throw std::runtime_error("ksdb: the row was not inserted");
  }

 private:
  void Prepare() {
    if (FInsert != nullptr) FInsert->Destroy();
    FInsert = ksdb::TKSDBStatementManager::Create(&FSession.Db());
    FInsert->PrepareStatement(kInsert);
  }
  void Exec(const char* Sql) {
    ksdb::TKSDBStatementManager* s = ksdb::TKSDBStatementManager::Create(&FSession.Db());
    ksdb::TKSDBCursor* result = nullptr;
    s->PrepareStatement(Sql);
    s->ExecuteStatement(result, 0, nullptr, nullptr);
    s->Destroy();
  }
  void Put(size_t Param, const void* Value, size_t Bytes) {
    uint8_t* at = FBuffer.data() + FDefs[Param].Offset;
    at[0] = 1;
    std::memcpy(at + 1, Value, Bytes);
  }

  kstest::tables::TSession FSession;
  bool FPrepareEachRow;
  ksdb::TKSDBStatementManager* FInsert = nullptr;
  std::vector<ksdb::TKSDBFieldDefinition> FDefs;
  std::vector<const ksdb::TKSDBFieldDefinition*> FPointers;
  std::vector<uint8_t> FBuffer;
};

class SqliteSide {
 public:
  explicit SqliteSide(const std::string& Folder) {
    if (sqlite3_open((Folder + "/sqlite.db").c_str(), &FDb) != SQLITE_OK) throw std::runtime_error("sqlite: open");
    sqlite3_exec(FDb, kCreate, nullptr, nullptr, nullptr);
    sqlite3_exec(FDb, kIndex, nullptr, nullptr, nullptr);
    // The same durability as our side's default: no sync per statement.
    sqlite3_exec(FDb, "PRAGMA synchronous = OFF", nullptr, nullptr, nullptr);
    if (sqlite3_prepare_v2(FDb, kInsert, -1, &FInsert, nullptr) != SQLITE_OK)
      throw std::runtime_error(sqlite3_errmsg(FDb));
  }
  ~SqliteSide() {
    sqlite3_finalize(FInsert);
    sqlite3_close(FDb);
  }
  void Insert(const Row& r) {
    sqlite3_bind_int(FInsert, 1, r.Person);
    sqlite3_bind_int(FInsert, 2, r.Session);
    sqlite3_bind_int(FInsert, 3, r.Day);
    sqlite3_bind_int(FInsert, 4, r.Week);
    sqlite3_bind_text(FInsert, 5, r.Club.c_str(), -1, SQLITE_STATIC);
    sqlite3_bind_text(FInsert, 6, r.Type.c_str(), -1, SQLITE_STATIC);
    sqlite3_bind_int(FInsert, 7, r.Attend);
    sqlite3_bind_int(FInsert, 8, r.Sections);
    if (sqlite3_step(FInsert) != SQLITE_DONE) throw std::runtime_error(sqlite3_errmsg(FDb));
    sqlite3_reset(FInsert);
  }

 private:
  sqlite3* FDb = nullptr;
  sqlite3_stmt* FInsert = nullptr;
};

// What a child brings back through its pipe: a plain struct.
constexpr int kMaxBands = 64;
struct Bands {
  double Seconds[kMaxBands] = {};
  int Count = 0;
  int Failed = 0;
  long PeakKb = 0;
};

template <typename Side>
void InsertBands(Side& side, int32_t rows, int32_t band, Bands& out) {
  for (int32_t first = 0; first < rows && out.Count < kMaxBands; first += band) {
    const auto start = std::chrono::steady_clock::now();
    for (int32_t i = first; i < std::min(rows, first + band); ++i) side.Insert(MakeRow(i));
    out.Seconds[out.Count++] = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  }
}

}  // namespace

int main(int argc, char** argv) {
  std::setvbuf(stdout, nullptr, _IOLBF, 0);
  int32_t rows = 40000, band = 5000;
  std::string base = "/tmp/ks_bench_insert_growth";
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    if (a == "--rows" && i + 1 < argc) {
      rows = std::max(1, std::atoi(argv[++i]));
    } else if (a == "--band" && i + 1 < argc) {
      band = std::max(1, std::atoi(argv[++i]));
    } else if (a == "--folder" && i + 1 < argc) {
      base = argv[++i];
    } else {
      std::fprintf(stderr, "usage: %s [--rows N] [--band N] [--folder DIR]\n", argv[0]);
      return 2;
    }
  }
  std::filesystem::remove_all(base);
  std::filesystem::create_directories(base + "/ksdb");
  std::filesystem::create_directories(base + "/sqlite");
  auto ours = [&](bool eachRow) {
    return ksbench::RunInChild<Bands>([&](Bands& r) {
      KsdbSide side(base + "/ksdb", eachRow);
      InsertBands(side, rows, band, r);
    });
  };
  const Bands once = ours(false);
  std::filesystem::remove_all(base + "/ksdb");
  std::filesystem::create_directories(base + "/ksdb");
  const Bands each = ours(true);
  const Bands theirs = ksbench::RunInChild<Bands>([&](Bands& r) {
    SqliteSide side(base + "/sqlite");
    InsertBands(side, rows, band, r);
  });
  if (once.Failed != 0 || each.Failed != 0 || theirs.Failed != 0) return 1;
  std::printf("rows per second in each band of %d rows\n", band);
  std::printf("%-16s %14s %14s %14s\n", "rows", "ksdb prepared", "ksdb each row", "sqlite");
  for (int b = 0; b < once.Count && b < each.Count && b < theirs.Count; ++b) {
    const int32_t first = b * band, n = std::min(rows, first + band) - first;
    std::printf("%6d-%-9d %14.0f %14.0f %14.0f\n", first + 1, first + n, n / once.Seconds[b], n / each.Seconds[b],
                n / theirs.Seconds[b]);
  }
  auto fall = [](const Bands& r) { return r.Count > 0 ? r.Seconds[0] / r.Seconds[r.Count - 1] : 0.0; };
  std::printf("last band's rate / first band's: ksdb prepared %.2f, ksdb each row %.2f, sqlite %.2f\n", fall(once),
              fall(each), fall(theirs));
  std::filesystem::remove_all(base);
  return 0;
}
