// Opens of tables with and without a BLOB field, as the program's start
// makes them: 88 tables of which 15 have a memo, each opened and closed
// through a cursor, the whole set again and again.
//
//   bench_blob_table_opens [--folder DIR] [--rounds N] [--only-blobs]
//
// Prints the time per table open.  --only-blobs opens only the 15 tables with
// a memo, so that a system-call count of the run (strace -c -f) divided by
// 15 x rounds gives the calls of one such open.  The tables are made first,
// in a folder that then stands unchanged for a little over two seconds (as
// the program's start finds its folder).
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "engine/storage/ksdbcn.h"
#include "engine/storage/ksdben.h"
#include "tests/support/ksdb_tables.h"

namespace {

using namespace ksdb;
using kstest::tables::MakeField;

constexpr int kTables = 88;
constexpr int kWithMemo = 15;

bool HasMemo(int i) { return i % 6 == 0 && i / 6 < kWithMemo; }

void CreateTables(kstest::tables::TSession& session) {
  for (int i = 0; i < kTables; ++i) {
    TKSDBTableDefinition d;
    d.FieldDefinitions = {MakeField(1, "ID", KSDB_TYPE_INTEGER, 0, KSDB_SUBTYPE_AUTOINC),
                          MakeField(2, "Name", KSDB_TYPE_STRING, 40)};
    if (HasMemo(i)) d.FieldDefinitions.push_back(MakeField(3, "Notes", KSDB_TYPE_BLOB, 0, KSDB_SUBTYPE_MEMO));
    kstest::tables::LayOutFields(d.FieldDefinitions);
    d.IndexDefinitions[0] = TKSDBIndexDefinition::AutoPrimary();
    d.IndexDefinitions[KSDB_TEXT_INDEX_POS] = TKSDBIndexDefinition::FullText();
    TKSDBTableManager* table = session.Db().CreateTable("T" + std::to_string(i), d, false, true, false);
    session.Db().CloseTable(table, true, false, false, false);
  }
}

}  // namespace

int main(int argc, char** argv) {
  std::string folder = (std::filesystem::temp_directory_path() / "bench_blob_table_opens").string();
  int rounds = 20;
  bool onlyBlobs = false;
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    if (a == "--folder" && i + 1 < argc) {
      folder = argv[++i];
    } else if (a == "--rounds" && i + 1 < argc) {
      rounds = std::max(1, std::atoi(argv[++i]));
    } else if (a == "--only-blobs") {
      onlyBlobs = true;
    } else {
      std::fprintf(stderr, "usage: %s [--folder DIR] [--rounds N] [--only-blobs]\n", argv[0]);
      return 2;
    }
  }
  std::filesystem::remove_all(folder);
  std::filesystem::create_directories(folder);
  {
    kstest::tables::TSession session(folder);
    CreateTables(session);
  }
  std::this_thread::sleep_for(std::chrono::milliseconds(2100));
  kstest::tables::TSession session(folder, "Opens");
  int opens = 0;
  const auto start = std::chrono::steady_clock::now();
  for (int r = 0; r < rounds; ++r) {
    for (int i = 0; i < kTables; ++i) {
      if (onlyBlobs && !HasMemo(i)) continue;
      TKSDBCursor* c = session.Open("T" + std::to_string(i));
      c->CloseCursor();
      c->Destroy();
      ++opens;
    }
  }
  const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  std::printf("%d opens in %.4f s: %.2f us per open\n", opens, seconds, 1e6 * seconds / opens);
  std::filesystem::remove_all(folder);
  return 0;
}
