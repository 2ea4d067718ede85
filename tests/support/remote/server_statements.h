// What the small server keeps of a session's statements and of the result
// cursors it serves: prepared and run by our own SQL engine, results read
// by next-record requests and their BLOBs opened for the client.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace ksdb {
class TKSDBCursor;
class TKSDBDatabaseManager;
class TKSDBStatementManager;
}  // namespace ksdb

namespace kstest::remote {

class ServedStatements {
 public:
  ServedStatements() = default;
  ServedStatements(const ServedStatements&) = delete;
  ServedStatements& operator=(const ServedStatements&) = delete;
  ~ServedStatements();
  // Requests 790 and 140 (on Db), 800, 810, 820, and of the cursors 150,
  // 160, 170, 190, 200, 230, 250, 260, 330, 340, 640, 650 and 660; false for
  // another code.  A failure raises the engine's error.
  bool Serve(ksdb::TKSDBDatabaseManager* db, uint16_t code, const std::vector<std::string>& items, int64_t version,
             std::vector<std::string>& out);
  // Frees what was served on Db (all, for none) before the database goes,
  // which would free its cursors and statements itself.
  void Forget(ksdb::TKSDBDatabaseManager* db);

 private:
  uint32_t Add(ksdb::TKSDBCursor* cursor);
  static std::vector<std::string> CursorInfo(ksdb::TKSDBCursor& cursor);
  // An open reply's items; the table information only for the client's
  // first cursor on the table.
  std::vector<std::string> OpenItems(ksdb::TKSDBCursor& cursor, int64_t version, bool withStatic);
  static std::vector<std::string> StaticInfo(ksdb::TKSDBCursor& cursor, int64_t version);
  bool FirstClientCursor(ksdb::TKSDBCursor& cursor) const;

  std::map<uint32_t, ksdb::TKSDBStatementManager*> statements_;
  std::map<uint32_t, ksdb::TKSDBCursor*> cursors_;
  std::map<uint32_t, uint32_t> statementDatabases_;  // the client's database ID of a statement
  // Cursors of tables the client opened (results belong to statements).
  std::vector<ksdb::TKSDBCursor*> owned_;
  uint32_t next_ = 31;
};

}  // namespace kstest::remote
