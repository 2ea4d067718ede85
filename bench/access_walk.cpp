// The table component against the cursor under it and against SQLite:
// walking 100,000 rows reading three fields, and 10,000 look-ups of the
// indexed name.
//
//   bench_access_walk [--scale N] [--folder DIR] [--rounds N]
//
// Rows (the storage benchmark's data, bench/workload.h): the walk from First
// to Eof through TField pointers with no control attached and with a
// 30-record data link as a grid has, the same walk at the cursor level, and
// SQLite stepping the same three columns; then Locate on the name through
// the component, Find on the name's index at the cursor level, and an
// indexed SELECT prepared once in SQLite.  Each time is the least of the
// rounds (three by default).  Ratios are against the cursor level for the
// component's rows and against SQLite for every row.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "bench/child_run.h"
#include "bench/ksdb_side.h"
#include "bench/sqlite_side.h"
#include "bench/workload.h"
#include "engine/access/ksdbaccess.h"
#include "engine/access/table.h"

namespace {

using ksbench::Time;

// The walks and look-ups of our side, over the access layer's components.
class AccessSide {
 public:
  explicit AccessSide(const std::string& folder) {
    FDb.SetDatabaseName("Bench");
    FDb.SetDirectory(folder);
    FDb.Open();
  }

  int64_t CursorWalk() {
    ksdb::TKSDBCursor* c = ksdb::TKSDBCursor::Create(FDb.Handle());
    c->SetTableName("Member");
    c->OpenCursor();
    std::vector<uint8_t> record(c->RecordSize());
    int32_t key = 0;
    char name[31];
    double amount = 0;
    bool blank = false;
    int64_t sum = 0;
    c->SetToBegin();
    while (c->GetNextRecord(record.data()) == 0) {
      c->GetField(1, record.data(), &key, blank);
      c->GetField(2, record.data(), name, blank);
      c->GetField(5, record.data(), &amount, blank);
      sum += key + static_cast<int64_t>(amount) + name[0];
    }
    c->Destroy();
    return sum;
  }

  int64_t TableWalk(int linkBuffers) {
    ks::TComponent owner;
    auto* t = Table(owner);
    ks::TDataSource source;
    ks::TDataLink link;
    if (linkBuffers > 0) {
      source.SetDataSet(t);
      link.SetBufferCount(linkBuffers);
      link.SetDataSource(&source);
    }
    ks::TField* key = t->FieldByName("Key");
    ks::TField* name = t->FieldByName("Name");
    ks::TField* amount = t->FieldByName("Amount");
    int64_t sum = 0;
    for (t->First(); !t->Eof(); t->Next()) {
      sum += key->AsInteger() + static_cast<int64_t>(amount->AsFloat()) + name->AsString()[0];
    }
    link.SetDataSource(nullptr);
    return sum;
  }

  int64_t CursorFinds(const std::vector<std::string>& names) {
    ksdb::TKSDBCursor* c = ksdb::TKSDBCursor::Create(FDb.Handle());
    c->SetTableName("Member");
    c->OpenCursor();
    c->SetIndexName("ByName");
    std::vector<uint8_t> key(c->RecordSize()), record(c->RecordSize());
    int64_t found = 0;
    for (const std::string& n : names) {
      c->InitRecord(key.data());
      c->PutField(2, key.data(), n.c_str());
      if (c->Find(false, key.data(), 1, false, 0, record.data())) ++found;
    }
    c->Destroy();
    return found;
  }

  int64_t TableLocates(const std::vector<std::string>& names) {
    ks::TComponent owner;
    auto* t = Table(owner);
    int64_t found = 0;
    for (const std::string& n : names) found += t->Locate("Name", ks::Variant(n), {}) ? 1 : 0;
    return found;
  }

 private:
  ksdb::TKSDBTable* Table(ks::TComponent& owner) {
    auto* t = new ksdb::TKSDBTable(&owner);
    t->SetDatabaseName("Bench");
    t->SetTableName("Member");
    t->Open();
    return t;
  }

  ksdb::TKSDBDatabase FDb{nullptr};
};

int64_t SqliteWalk(bench::SqliteSide& side) {
  sqlite3_stmt* s = nullptr;
  sqlite3_prepare_v2(side.Handle(), "SELECT Key, Name, Amount FROM Member ORDER BY Key", -1, &s, nullptr);
  int64_t sum = 0;
  while (sqlite3_step(s) == SQLITE_ROW) {
    sum += sqlite3_column_int(s, 0) + static_cast<int64_t>(sqlite3_column_double(s, 2)) +
           reinterpret_cast<const char*>(sqlite3_column_text(s, 1))[0];
  }
  sqlite3_finalize(s);
  return sum;
}

int64_t SqliteFinds(bench::SqliteSide& side, const std::vector<std::string>& names) {
  sqlite3_stmt* s = nullptr;
  sqlite3_prepare_v2(side.Handle(), "SELECT Key, Name, Amount FROM Member WHERE Name = ?", -1, &s, nullptr);
  int64_t found = 0;
  for (const std::string& n : names) {
    sqlite3_bind_text(s, 1, n.c_str(), static_cast<int>(n.size()), SQLITE_STATIC);
    if (sqlite3_step(s) == SQLITE_ROW) ++found;
    sqlite3_reset(s);
  }
  sqlite3_finalize(s);
  return found;
}

}  // namespace

int main(int argc, char** argv) {
  int scale = 1, rounds = 3;
  std::string folder = std::filesystem::temp_directory_path() / "bench_access_walk";
  for (int i = 1; i + 1 < argc; i += 2) {
    const std::string option = argv[i];
    if (option == "--scale") scale = std::max(1, std::atoi(argv[i + 1]));
    else if (option == "--folder") folder = argv[i + 1];
    else if (option == "--rounds") rounds = std::max(1, std::atoi(argv[i + 1]));
  }
  const int32_t n = 100000 * scale;
  std::filesystem::remove_all(folder);
  std::filesystem::create_directories(folder);
  const std::vector<bench::Row> rows = bench::MakeRows(n);
  {
    bench::KsdbSide maker(folder, false);
    maker.CreateMain();
    maker.Insert(rows, rows.size(), true);
  }
  bench::SqliteSide sqlite(folder, false);
  sqlite.CreateMain();
  sqlite.Insert(rows, rows.size(), true);
  std::vector<std::string> names;
  for (int32_t k : bench::ShuffledKeys(n, 5)) {
    if (names.size() == 10000) break;
    names.push_back(rows[static_cast<size_t>(k - 1)].Name);
  }

  AccessSide ours(folder);
  struct Line {
    const char* what;
    std::function<int64_t()> run;
    double best = 1e9;
    int64_t check = 0;
  } lines[] = {
      {"walk: table, no control", [&] { return ours.TableWalk(0); }},
      {"walk: table, 30-record link", [&] { return ours.TableWalk(30); }},
      {"walk: cursor", [&] { return ours.CursorWalk(); }},
      {"walk: SQLite", [&] { return SqliteWalk(sqlite); }},
      {"10,000 look-ups: table Locate", [&] { return ours.TableLocates(names); }},
      {"10,000 look-ups: cursor Find", [&] { return ours.CursorFinds(names); }},
      {"10,000 look-ups: SQLite SELECT", [&] { return SqliteFinds(sqlite, names); }},
  };
  for (int round = 0; round < rounds; ++round) {
    for (Line& l : lines) l.best = std::min(l.best, Time([&] { l.check = l.run(); }));
  }
  std::printf("%-34s %10s %12s %12s %8s\n", "", "seconds", "vs cursor", "vs SQLite", "check");
  for (int i = 0; i < 7; ++i) {
    const Line& l = lines[i];
    const double cursor = i < 4 ? lines[2].best : lines[5].best;
    const double peer = i < 4 ? lines[3].best : lines[6].best;
    std::printf("%-34s %10.4f %12.2f %12.2f %8lld\n", l.what, l.best, l.best / cursor, l.best / peer,
                static_cast<long long>(l.check));
  }
  std::filesystem::remove_all(folder);
  return 0;
}
