// Small tables for the storage engine's tests: an engine with the database
// manager installed, a session with one database over a folder, and the
// "club" table (Name string 16, Code integer, Points integer) with three
// secondary indexes: ByCode unique, ByPoints descending, ByName
// case-insensitive and fully compressed.  Header-only, so that every
// storage test folder can use it without a library of its own.
#pragma once

#include <cstdint>
#include <cstring>
#include <functional>
#include <map>
#include <ostream>
#include <stdexcept>
#include <string>
#include <vector>

#include "engine/storage/ksdbcn.h"
#include "engine/storage/ksdben.h"

namespace kstest::tables {

inline void StartEngine() {
  ksdb::TKSDBEngineManager* engine = ksdb::KSDBGetEngineManager();
  if (!engine->Initialized()) engine->Initialize("ksdb.lck");
  ksdb::KSDBInstallDatabaseManager();
}

// A session of its own with one database open over Folder.
class TSession {
 public:
  explicit TSession(const std::string& Folder, const std::string& Name = "Ravir") {
    StartEngine();
    FSession = ksdb::KSDBGetEngineManager()->StartSession();
    FDb = ksdb::KSDBDatabaseManagerOf(FSession->OpenDatabase(Name, Folder));
    if (FDb == nullptr) throw std::runtime_error("no database manager");
  }
  ~TSession() { Close(); }
  TSession(const TSession&) = delete;
  TSession& operator=(const TSession&) = delete;

  // Closes the session (and its database) now, raising what closing raises;
  // afterwards the object only waits to be destroyed.
  void Close() {
    ksdb::TKSDBSessionManager* session = FSession;
    FSession = nullptr;
    FDb = nullptr;
    if (session != nullptr) ksdb::KSDBGetEngineManager()->CloseSession(session);
  }

  ksdb::TKSDBSessionManager& Session() { return *FSession; }
  ksdb::TKSDBDatabaseManager& Db() { return *FDb; }

  // A cursor of this database opened on Table.
  ksdb::TKSDBCursor* Open(const std::string& Table, bool Exclusive = false) {
    ksdb::TKSDBCursor* c = ksdb::TKSDBCursor::Create(FDb);
    c->SetTableName(Table);
    c->SetExclusive(Exclusive);
    try {
      c->OpenCursor();
    } catch (...) {
      c->Destroy();
      throw;
    }
    return c;
  }

 private:
  ksdb::TKSDBSessionManager* FSession = nullptr;
  ksdb::TKSDBDatabaseManager* FDb = nullptr;
};

inline ksdb::TKSDBFieldDefinition MakeField(uint16_t Num, const std::string& Name, uint8_t Type,
                                            uint16_t Length = 0, uint8_t SubType = 0) {
  ksdb::TKSDBFieldDefinition d;
  d.FieldNum = Num;
  d.FieldName = Name;
  d.DataType = Type;
  d.SubType = SubType;
  d.Length = Length;
  ksdb::KSDBSetDataSize(d);
  return d;
}

// Sets every definition's Offset from its DataSize, in order.
inline void LayOutFields(std::vector<ksdb::TKSDBFieldDefinition>& Fields) {
  int32_t offset = ksdb::KSDB_RECORD_HEADER_SIZE;
  for (auto& f : Fields) {
    f.Offset = static_cast<uint16_t>(offset);
    offset += f.DataSize + 1;
  }
}

// A one-field secondary index; the key size follows the field's key width
// (and the record-ID suffix of a non-unique index).
inline ksdb::TKSDBIndexDefinition MakeIndex(const std::string& Name, const ksdb::TKSDBFieldDefinition& Field,
                                            bool Unique, bool Descending = false, bool CaseInsensitive = false) {
  ksdb::TKSDBIndexDefinition d;
  d.IndexName = Name;
  d.KeyFieldCount = 1;
  d.KeyFields[0] = Field.FieldNum;
  d.KeyUnique = Unique;
  d.KeyDescending = Descending;
  d.KeyDescendingFields[0] = Descending;
  d.KeyCaseInsensitive = CaseInsensitive;
  d.KeySize = static_cast<uint16_t>(ksdb::KSDBKeyWidth(Field) + 1 + (Unique ? 0 : 4));
  return d;
}

struct TTableOptions {
  bool Indexes = true;
  bool Encrypted = false;
  std::string Password{};
  // Extra fields after the three of the club table (numbers 4, 5, ...).
  std::vector<ksdb::TKSDBFieldDefinition> ExtraFields{};
  int32_t IndexPageSize = 4096;
};

// Creates the club table closed.  Fields: 1 Name, 2 Code, 3 Points.
inline void CreateClubTable(ksdb::TKSDBDatabaseManager& Db, const std::string& Table,
                            const TTableOptions& Options = {}) {
  using namespace ksdb;
  TKSDBTableDefinition definition;
  definition.NewDescription = "Clubbers";
  definition.NewEncrypted = Options.Encrypted;
  definition.NewPassword = Options.Password;
  definition.NewIndexPageSize = Options.IndexPageSize;
  definition.FieldDefinitions = {MakeField(1, "Name", KSDB_TYPE_STRING, 16), MakeField(2, "Code", KSDB_TYPE_INTEGER),
                                 MakeField(3, "Points", KSDB_TYPE_INTEGER)};
  for (const auto& f : Options.ExtraFields) definition.FieldDefinitions.push_back(f);
  LayOutFields(definition.FieldDefinitions);
  definition.IndexDefinitions[0] = TKSDBIndexDefinition::AutoPrimary();
  if (Options.Indexes) {
    const auto& f = definition.FieldDefinitions;
    definition.NumberOfIndexes = 3;
    definition.IndexDefinitions[1] = MakeIndex("ByCode", f[1], true);
    definition.IndexDefinitions[2] = MakeIndex("ByPoints", f[2], false, true);
    definition.IndexDefinitions[3] = MakeIndex("ByName", f[0], false, false, true);
    definition.IndexDefinitions[3].KeyCompressionType = icFull;
  }
  TKSDBIndexDefinition text = TKSDBIndexDefinition::FullText();
  definition.IndexDefinitions[KSDB_TEXT_INDEX_POS] = text;
  TKSDBTableManager* table = Db.CreateTable(Table, definition, false, true, false);
  Db.CloseTable(table, true, false, false, false);
}

// One club record as the cursor's field access writes it.
struct TClubber {
  std::string Name;
  int32_t Code = 0;
  int32_t Points = 0;
};

inline std::vector<uint8_t> ClubRecord(ksdb::TKSDBCursor& Cursor, const TClubber& C) {
  std::vector<uint8_t> record(Cursor.RecordSize(), 0);
  Cursor.InitRecord(record.data());
  Cursor.PutField(1, record.data(), C.Name.c_str());
  Cursor.PutField(2, record.data(), &C.Code);
  Cursor.PutField(3, record.data(), &C.Points);
  return record;
}

// A new Club table of the clubbers 1..Count: "Clubber<code>", the code and
// the points Points gives for it.
inline void CreateFilledClubTable(TSession& Session, const std::string& Table, int32_t Count,
                                  const std::function<int32_t(int32_t)>& Points) {
  CreateClubTable(Session.Db(), Table);
  ksdb::TKSDBCursor* c = Session.Open(Table);
  for (int32_t code = 1; code <= Count; ++code) {
    std::vector<uint8_t> r = ClubRecord(*c, {"Clubber" + std::to_string(code), code, Points(code)});
    c->AppendRecord(r.data());
  }
  c->Destroy();
}

inline TClubber ReadClubber(const ksdb::TKSDBCursor& Cursor, const uint8_t* Record) {
  TClubber c;
  char name[17] = {};
  bool blank = false;
  Cursor.GetField(1, Record, name, blank);
  c.Name = blank ? std::string() : std::string(name);
  Cursor.GetField(2, Record, &c.Code, blank);
  Cursor.GetField(3, Record, &c.Points, blank);
  return c;
}

// Records keyed by their Code.  A code read a second time is not folded
// into the first one: it is counted in Duplicates, so that a table holding
// a record twice never compares equal to a model that holds it once.
template <class Value>
class TByCode : public std::map<int32_t, Value> {
 public:
  using std::map<int32_t, Value>::map;

  int32_t Duplicates = 0;

  void Add(int32_t Code, const Value& Row) {
    if (!this->emplace(Code, Row).second) ++Duplicates;
  }
  bool operator==(const TByCode&) const = default;

  friend void PrintTo(const TByCode& Rows, std::ostream* Out) {
    *Out << Rows.size() << " records";
    if (Rows.Duplicates != 0) *Out << " and " << Rows.Duplicates << " duplicates";
    *Out << " {";
    for (const auto& [code, row] : Rows) *Out << ' ' << code << ": " << row << ';';
    *Out << " }";
  }
};

// Code -> points: the contents of one club table.
using TContents = TByCode<int32_t>;

// The record with Code through the unique ByCode index, into Record.
inline bool FindCode(ksdb::TKSDBCursor& Cursor, int32_t Code, std::vector<uint8_t>& Record) {
  std::vector<uint8_t> key(Cursor.RecordSize(), 0);
  Cursor.InitRecord(key.data());
  Cursor.PutField(2, key.data(), &Code);
  Cursor.SetIndexName("ByCode");
  Record.assign(Cursor.RecordSize(), 0);
  return Cursor.Find(false, key.data(), 1, false, 0, Record.data());
}

// Calls Visit with every record of the table, in the order of Index, or in
// physical order (every active slot, whatever the indexes say) when Index is
// empty.
inline void ForEachRecord(ksdb::TKSDBCursor& Cursor, const std::string& Index,
                          const std::function<void(uint8_t* Record)>& Visit) {
  std::vector<uint8_t> r(Cursor.RecordSize());
  if (Index.empty()) {
    Cursor.SetIndexPos(ksdb::KSDB_PHYSICAL_ORDER);
  } else {
    Cursor.SetIndexName(Index);
  }
  Cursor.SetToBegin();
  while (Cursor.GetNextRecord(r.data()) == 0) Visit(r.data());
}

// The value of a memo field of Record, read through the cursor's BLOB calls.
inline std::string ReadMemo(ksdb::TKSDBCursor& Cursor, uint16_t FieldNum, uint8_t* Record) {
  int32_t size = 0;
  Cursor.OpenBlob(FieldNum, Record, ksdb::KSDB_BLOB_READ, false, false, size);
  std::string memo(static_cast<size_t>(size), '\0');
  int32_t got = 0;
  if (size > 0) Cursor.GetBlob(FieldNum, Record, 0, memo.data(), size, got);
  Cursor.FreeBlob(FieldNum, Record, false, false);
  return memo;
}

// Every record of the table, walked in the order of Index (ByCode unless
// another is named; empty for physical order).
inline TContents ReadContents(ksdb::TKSDBCursor& Cursor, const std::string& Index = "ByCode") {
  TContents contents;
  ForEachRecord(Cursor, Index, [&](uint8_t* r) {
    TClubber c = ReadClubber(Cursor, r);
    contents.Add(c.Code, c.Points);
  });
  return contents;
}

// While it lives, the engine keeps one record of each table's data in its
// cache, so every changed record is written out at once.
class TOneRecordDataCache {
 public:
  TOneRecordDataCache() {
    ksdb::TKSDBEngineManager& e = *ksdb::KSDBGetEngineManager();
    FSize = e.MaxDataBufferSize();
    FCount = e.MaxDataBufferCount();
    e.SetMaxDataBufferSize(1);
    e.SetMaxDataBufferCount(1);
  }
  ~TOneRecordDataCache() {
    ksdb::TKSDBEngineManager& e = *ksdb::KSDBGetEngineManager();
    e.SetMaxDataBufferSize(FSize);
    e.SetMaxDataBufferCount(FCount);
  }
  TOneRecordDataCache(const TOneRecordDataCache&) = delete;
  TOneRecordDataCache& operator=(const TOneRecordDataCache&) = delete;

 private:
  int32_t FSize = 0;
  int32_t FCount = 0;
};

// The engine's verify of Table in Db (closed there): whether it is sound,
// and its log lines in Log.
inline bool VerifyTable(ksdb::TKSDBDatabaseManager& Db, const std::string& Table, std::vector<std::string>& Log) {
  ksdb::TKSDBCursor* cursor = ksdb::TKSDBCursor::Create(&Db);
  cursor->SetTableName(Table);
  cursor->SetExclusive(true);
  cursor->OnLog = [&Log](const std::string& line) { Log.push_back(line); };
  bool sound = false;
  try {
    sound = cursor->RepairTable(true, false, false, false, false, false);
  } catch (...) {
    cursor->Destroy();
    throw;
  }
  cursor->Destroy();
  return sound;
}

// The engine error code Action raises, 0 when it raises none.
inline uint16_t EngineErrorOf(const std::function<void()>& Action) {
  try {
    Action();
  } catch (const ksdb::EKSDBEngineError& e) {
    return e.ErrorCode();
  }
  return 0;
}

}  // namespace kstest::tables
