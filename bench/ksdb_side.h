// Our engine's side of the storage benchmark: the workloads at the cursor
// level (table, index and record calls), as the dataset layer makes them.
#pragma once

#include <cstring>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "bench/workload.h"
#include "engine/storage/ksdbcn.h"
#include "engine/storage/ksdben.h"
#include "engine/storage/ksdblb/os.h"
#include "tests/support/ksdb_tables.h"

namespace bench {

// The bytes of each table's data cache and of its index cache when the run
// asks for them (--ksdb-cache); 0 keeps the engine's defaults.
inline int32_t& KsdbCacheBytes() {
  // The function-local static is one object for the whole program, shared by each source file that
  // includes this header. Assign through the reference before constructing a KsdbSide: the
  // constructor reads the value once, and a later change does not reach an object already built.
  static int32_t bytes = 0;
  return bytes;
}

// The engine's transaction memory limit when the run asks for one
// (--ksdb-txn-memory); 0 keeps the default.
inline int64_t& KsdbTransactionMemory() {
  // Read once by the KsdbSide constructor, so it too has to be set beforehand.
  static int64_t bytes = 0;
  return bytes;
}

// Keeps one session and one cursor on the table Member. CreateMain or Reopen must have run before
// the row workloads, which use FCursor without a null check. FRecord is the shared record buffer:
// a successful find leaves the record there, and update and delete carry on from it.
class KsdbSide {
 public:
  KsdbSide(const std::string& folder, bool flush, bool journal = true) : FFolder(folder) {
    // Journaling is set by a free function, not through the session, so the choice is made before
    // the session exists.
    ksdb::KSDBSetJournaling(journal);
    FSession = std::make_unique<kstest::tables::TSession>(folder);
    FSession->Session().SetForceBufferFlush(flush);
    // The limits belong to the engine manager, not to this object, and are set before this class
    // creates or opens a table. Zero or less skips the call.
    if (KsdbTransactionMemory() > 0) ksdb::KSDBGetEngineManager()->SetTransactionMemoryLimit(KsdbTransactionMemory());
    if (KsdbCacheBytes() > 0) {
      ksdb::TKSDBEngineManager* engine = ksdb::KSDBGetEngineManager();
      engine->SetMaxDataBufferSize(KsdbCacheBytes());
      engine->SetMaxIndexBufferSize(KsdbCacheBytes());
    }
  }
  ~KsdbSide() {
    // The cursor was opened through the session, so it is closed and destroyed while the session
    // still exists.
    CloseCursor();
    FSession.reset();
  }

  ksdb::TKSDBDatabaseManager& Db() { return FSession->Db(); }

  void ClearCounts() { ksdb::KSDBClearFileCallCounts(); }
  ksdb::TKSDBFileCallCounts Counts() const { return ksdb::KSDBFileCallCounts(); }

  void CreateMain() {
    using namespace ksdb;
    using kstest::tables::MakeField;
    using kstest::tables::MakeIndex;
    TKSDBTableDefinition d;
    d.FieldDefinitions = {MakeField(1, "Key", KSDB_TYPE_INTEGER),
                          MakeField(2, "Name", KSDB_TYPE_STRING, 30),
                          MakeField(3, "City", KSDB_TYPE_STRING, 30),
                          MakeField(4, "Day", KSDB_TYPE_DATE),
                          MakeField(5, "Amount", KSDB_TYPE_FLOAT, 0, KSDB_SUBTYPE_MONEY),
                          MakeField(6, "Notes", KSDB_TYPE_STRING, 100),
                          MakeField(7, "Flag", KSDB_TYPE_INTEGER)};
    // Has to come before the MakeIndex calls: it gives the fields their offsets, and it also
    // writes index slot 0, which would undo the primary index set below.
    LayOut(d);
    const auto& f = d.FieldDefinitions;
    d.IndexDefinitions[0] = MakeIndex("", f[0], true);
    // Counts only the indexes after the primary one: 2 stands for slots 1 and 2, with slot 0 left
    // out.
    d.NumberOfIndexes = 2;
    d.IndexDefinitions[1] = MakeIndex("ByName", f[1], true);
    d.IndexDefinitions[2] = MakeIndex("ByCity", f[2], false);
    Create("Member", d);
    FCursor = FSession->Open("Member");
    FRecord.assign(FCursor->RecordSize(), 0);
  }

  // Appends the first count rows, so count must not exceed rows.size(). For 500 rows,
  // oneTransaction gives a single commit; otherwise there are 500, one after each append.
  void Insert(const std::vector<Row>& rows, size_t count, bool oneTransaction) {
    auto& db = FSession->Db();
    if (oneTransaction) db.StartTransaction(false);
    for (size_t i = 0; i < count; ++i) {
      const Row& r = rows[i];
      if (!oneTransaction) db.StartTransaction(false);
      uint8_t* rec = FRecord.data();
      // The same buffer serves each row, so it is initialised again before the fields are put in.
      // Numbers are passed by address, strings as zero-terminated characters.
      FCursor->InitRecord(rec);
      FCursor->PutField(1, rec, &r.Key);
      FCursor->PutField(2, rec, r.Name.c_str());
      FCursor->PutField(3, rec, r.City.c_str());
      FCursor->PutField(4, rec, &r.Day);
      FCursor->PutField(5, rec, &r.Amount);
      FCursor->PutField(6, rec, r.Notes.c_str());
      FCursor->PutField(7, rec, &r.Flag);
      FCursor->AppendRecord(rec);
      if (!oneTransaction) db.CommitTransaction(false, true, false);
    }
    if (oneTransaction) db.CommitTransaction(false, true, false);
  }

  int64_t LookupKeys(const std::vector<int32_t>& keys) {
    // FindKey fills only field 1, so the primary index in slot 0 must be the active one. A key
    // listed twice is counted twice.
    FCursor->SetIndexPos(0);
    int64_t found = 0;
    for (int32_t k : keys) found += FindKey(k) ? 1 : 0;
    return found;
  }

  int64_t LookupNames(const std::vector<std::string>& names) {
    FCursor->SetIndexName("ByName");
    int64_t found = 0;
    // The search key has a buffer of its own because Find is handed FRecord for the record it
    // finds.
    std::vector<uint8_t> key(FCursor->RecordSize(), 0);
    for (const std::string& n : names) {
      FCursor->InitRecord(key.data());
      FCursor->PutField(2, key.data(), n.c_str());
      if (FCursor->Find(false, key.data(), 1, false, 0, FRecord.data())) ++found;
    }
    return found;
  }

  // A filter on the unindexed Flag field, in physical order.
  int64_t ScanFlag(int32_t flag);

  // Adds 1 to Amount for each entry of keys, so a key listed twice gains 2. A missing key throws,
  // so these keys must still be there: run this before DeleteKeys removes any of them.
  void UpdateAmounts(const std::vector<int32_t>& keys) {
    FCursor->SetIndexPos(0);
    for (int32_t k : keys) {
      if (!FindKey(k)) throw std::runtime_error("ksdb: update: key not found");
      // The record is read again here, with a nonzero result ending the workload, before it is
      // changed and written back.
      if (FCursor->GetCurrentRecord(FRecord.data(), true) != 0) throw std::runtime_error("ksdb: lock");
      double amount = 0;
      bool blank = false;
      // The blank flag is not looked at, since Insert gives each row an Amount.
      FCursor->GetField(5, FRecord.data(), &amount, blank);
      amount += 1;
      FCursor->PutField(5, FRecord.data(), &amount);
      FCursor->ModifyRecord(FRecord.data());
    }
  }

  void DeleteKeys(const std::vector<int32_t>& keys) {
    FCursor->SetIndexPos(0);
    for (int32_t k : keys) {
      if (!FindKey(k)) continue;  // updated and deleted sets overlap; a key goes once
      // The delete takes the record lock itself.
      FCursor->DeleteRecord(FRecord.data());
    }
  }

  // W7: the 89 tables of the program's DATA folder, each with an index.
  void CreateTables(int count) {
    using namespace ksdb;
    using kstest::tables::MakeField;
    using kstest::tables::MakeIndex;
    // The names run from T0 to T(count - 1); OpenTables builds the same names.
    for (int i = 0; i < count; ++i) {
      TKSDBTableDefinition d;
      d.FieldDefinitions = {MakeField(1, "ID", KSDB_TYPE_INTEGER, 0, KSDB_SUBTYPE_AUTOINC),
                            MakeField(2, "Name", KSDB_TYPE_STRING, 40),
                            MakeField(3, "Created", KSDB_TYPE_TIMESTAMP),
                            MakeField(4, "Notes", KSDB_TYPE_STRING, 80)};
      LayOut(d);
      d.IndexDefinitions[0] = MakeIndex("", d.FieldDefinitions[0], true);
      d.NumberOfIndexes = 1;
      d.IndexDefinitions[1] = MakeIndex("ByName", d.FieldDefinitions[1], false);
      Create("T" + std::to_string(i), d);
    }
  }

  // Opens the database in a session of its own, then every table, then
  // closes them all, as the program's start and stop do.
  void OpenTables(int count) {
    // All cursors are held open together before the first is closed. The count must not exceed the
    // one given to CreateTables.
    kstest::tables::TSession session(FFolder, "Many");
    std::vector<ksdb::TKSDBCursor*> cursors;
    for (int i = 0; i < count; ++i) cursors.push_back(session.Open("T" + std::to_string(i)));
    for (ksdb::TKSDBCursor* c : cursors) {
      c->CloseCursor();
      c->Destroy();
    }
  }

  // The main table's cursor opened afresh.
  void Reopen() {
    // Without this the old cursor would be lost when FCursor is overwritten.
    CloseCursor();
    FCursor = FSession->Open("Member");
    FRecord.assign(FCursor->RecordSize(), 0);
  }

  void CloseCursor() {
    // The null check and the reset below let this be called twice, as happens when the destructor
    // follows an explicit close.
    if (FCursor) {
      FCursor->CloseCursor();
      FCursor->Destroy();
      FCursor = nullptr;
    }
  }

 private:
  // Places the fields one after another behind the record header, with one extra byte per field: a
  // field of DataSize 4 at offset H puts the next at H + 5. Offsets are stored in 16 bits, so a
  // record must stay below 65,536 bytes.
  static void LayOut(ksdb::TKSDBTableDefinition& d) {
    int32_t offset = ksdb::KSDB_RECORD_HEADER_SIZE;
    for (auto& f : d.FieldDefinitions) {
      f.Offset = static_cast<uint16_t>(offset);
      offset += f.DataSize + 1;
    }
    // Default for slot 0; a caller wanting its own primary index overwrites it after this call.
    d.IndexDefinitions[0] = ksdb::TKSDBIndexDefinition::AutoPrimary();
    d.IndexDefinitions[ksdb::KSDB_TEXT_INDEX_POS] = ksdb::TKSDBIndexDefinition::FullText();
  }

  void Create(const std::string& name, const ksdb::TKSDBTableDefinition& d) {
    auto& db = FSession->Db();
    // CreateTable hands back a table manager, which is closed at once; the workloads reach the
    // table through cursors instead.
    ksdb::TKSDBTableManager* table = db.CreateTable(name, d, false, true, false);
    db.CloseTable(table, true, false, false, false);
  }

  // Searches the active index for field 1, so callers select index 0 first. On success the record
  // is in FRecord.
  bool FindKey(int32_t k) {
    // A member rather than a local, so that after the first lookup the buffer's memory is reused
    // and no allocation is timed.
    std::vector<uint8_t>& key = FKey;
    key.assign(FCursor->RecordSize(), 0);
    FCursor->InitRecord(key.data());
    FCursor->PutField(1, key.data(), &k);
    return FCursor->Find(false, key.data(), 1, false, 0, FRecord.data());
  }

  std::string FFolder;
  std::unique_ptr<kstest::tables::TSession> FSession;
  ksdb::TKSDBCursor* FCursor = nullptr;
  std::vector<uint8_t> FRecord;
  std::vector<uint8_t> FKey;
};

}  // namespace bench
