// Shared pieces of the lock, transaction and backup tests: an engine with
// the database manager installed, sessions over a folder, small tables made
// through the database manager, and records appended through the cursor.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "engine/storage/ksdbcn.h"
#include "engine/storage/ksdben.h"
#include "tests/support/ksdb_tables.h"

namespace kstest {

// Initialises the engine once per process and installs the database manager.
void StartEngine();

// A session of its own with one database open over Folder.
class TSessionDb {
 public:
  explicit TSessionDb(const std::string& Folder, const std::string& Name = "Ravir");
  ~TSessionDb();
  TSessionDb(const TSessionDb&) = delete;
  TSessionDb& operator=(const TSessionDb&) = delete;

  ksdb::TKSDBSessionManager& Session() { return *FSession; }
  ksdb::TKSDBDatabaseManager& Db() { return *FDb; }
  // Opened shared, counted as a client.
  ksdb::TKSDBTableManager* Open(const std::string& Table);
  void Close(ksdb::TKSDBTableManager* Table);

 private:
  ksdb::TKSDBSessionManager* FSession = nullptr;
  ksdb::TKSDBDatabaseManager* FDb = nullptr;
};

// Creates a closed table: a string, an integer and, with Blobs, a memo field.
void CreateTable(ksdb::TKSDBDatabaseManager& Db, const std::string& Name, bool Blobs = false,
                 bool Encrypted = false, const std::string& Password = "");

// Appends a record through a cursor of Table's database (with a BLOB file,
// a memo of one block), as a post does: under the table's write lock,
// written to the files unless a transaction holds it.
void AppendRecord(ksdb::TKSDBTableManager& Table, int32_t Value);
// The same through an open cursor of the table.
void AppendRecord(ksdb::TKSDBCursor& Cursor, int32_t Value);

using tables::EngineErrorOf;

std::vector<uint8_t> ReadFileBytes(const std::string& Path);

}  // namespace kstest
