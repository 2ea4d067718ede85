// Shared pieces of the table maintenance tests: an engine with the database
// manager installed, a session with one database over a fresh folder, and a
// small club table whose records are written the way the record layer
// writes them (slot, ID, hash, keys in every index, BLOB chain).
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "engine/storage/ksdbcn.h"
#include "engine/storage/ksdben.h"
#include "engine/storage/ksdben/fulltext.h"
#include "engine/storage/ksdben/headercheck.h"
#include "tests/support/ksdb_tables.h"
#include "tests/support/temp_dir.h"

namespace kstest {

class TMaintDb {
 public:
  TMaintDb();
  ~TMaintDb();
  TMaintDb(const TMaintDb&) = delete;
  TMaintDb& operator=(const TMaintDb&) = delete;

  ksdb::TKSDBDatabaseManager& Db() { return *FDb; }
  const std::string& Folder() const { return FDir.path(); }
  // The folder's check leaves Table alone (see TempDir).
  void MarkDamaged(const std::string& Table) { FDir.MarkDamaged(Table); }
  // A password the folder's check opens encrypted tables with.
  void AddPassword(const std::string& Password) { FDir.AddPassword(Password); }
  // Exclusive, without header checks.
  ksdb::TKSDBTableManager* Open(const std::string& Table);
  void Close(ksdb::TKSDBTableManager* Table);

 private:
  TempDir FDir;
  ksdb::TKSDBSessionManager* FSession = nullptr;
  ksdb::TKSDBDatabaseManager* FDb = nullptr;
};

// Creates the closed table Club: Name (string 20), Points (integer, unique
// index ByPoints), Notes (memo), Serial (auto-increment); with FullText,
// Name and Notes are in the full-text index.
void CreateClubTable(ksdb::TKSDBDatabaseManager& Db, const std::string& Name, bool FullText = false);

// Appends a record; Note empty leaves the memo blank, Serial 0 blank.  The
// words of the full-text fields get their keys under the table's stored
// full-text parameters.  Returns its record number.
int32_t AppendClubRecord(ksdb::TKSDBTableManager& Table, const std::string& Name, int32_t Points,
                         const std::string& Note, int32_t Serial = 0);

// The table's full-text parameters as its index file holds them.
ksdb::TKSDBTextIndexParams TextParams(ksdb::TKSDBTableManager& Table);
// The record numbers whose field FieldNum holds every word of Search, as
// the full-text index answers.
std::vector<int32_t> TextSearch(ksdb::TKSDBTableManager& Table, uint16_t FieldNum, const std::string& Search);

// A record's image, and writing one back as it is (no hash, no keys).
std::vector<uint8_t> ReadSlot(ksdb::TKSDBTableManager& Table, int32_t Number);
void WriteSlot(ksdb::TKSDBTableManager& Table, int32_t Number, const std::vector<uint8_t>& Image);
void EditBlock(ksdb::TKSDBTableManager& Table, int32_t Number, const std::function<void(ksdb::TKSDBBlock&)>& Edit);

// The value of Name in a record image, and the memo's text read from its chain.
std::string NameOf(ksdb::TKSDBTableManager& Table, const std::vector<uint8_t>& Image);
std::string NoteOf(ksdb::TKSDBTableManager& Table, const std::vector<uint8_t>& Image, int32_t FieldPos = 3);

// Collects log lines; the first and last (started / completed) are kept
// apart.
class TLines : public ksdb::TKSDBRepairLog {
 public:
  void LogMessage(const std::string& Message) override { All.push_back(Message); }
  // The lines between the start and the completion line.
  std::vector<std::string> Findings() const;
  std::vector<std::string> All;
};

uint16_t ErrorOf(const std::function<void()>& Action);

}  // namespace kstest
