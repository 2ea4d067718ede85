/*
 * Sets up the storage that the lock and transaction tests work on, then fills and reads it. A
 * TSessionDb starts the engine if needed, opens its own session and takes the database manager
 * from it; tables are created, opened and closed through that manager. Records go in through a
 * cursor, either a short-lived one made for the call or one the test keeps open. File contents are
 * read straight from disk, past the engine, so tests can compare bytes before and after.
 */
#include "tests/engine/storage/ksdben_locks/locks_fixture.h"

#include <fstream>
#include <iterator>

#include "gtest/gtest.h"

namespace kstest {

using namespace ksdb;

void StartEngine() {
  TKSDBEngineManager* engine = KSDBGetEngineManager();
  // The first call in a process settles the lock file name; later sessions share that engine.
  if (!engine->Initialized()) engine->Initialize("ksdb.lck");
  KSDBInstallDatabaseManager();
}

TSessionDb::TSessionDb(const std::string& Folder, const std::string& Name) {
  StartEngine();
  FSession = KSDBGetEngineManager()->StartSession();
  // A constructor that throws gets no destructor call, so the session must be closed here.
  try {
    FDb = KSDBDatabaseManagerOf(FSession->OpenDatabase(Name, Folder));
    if (FDb == nullptr) throw std::runtime_error("no database manager");
  } catch (...) {
    KSDBGetEngineManager()->CloseSession(FSession);
    throw;
  }
}

TSessionDb::~TSessionDb() { KSDBGetEngineManager()->CloseSession(FSession); }

TKSDBTableManager* TSessionDb::Open(const std::string& Table) {
  return FDb->OpenTable(Table, Table, false, false, false, false, false, true);
}

void TSessionDb::Close(TKSDBTableManager* Table) { FDb->CloseTable(Table, true, false, false, false); }

using tables::MakeField;

void CreateTable(TKSDBDatabaseManager& Db, const std::string& Name, bool Blobs, bool Encrypted,
                 const std::string& Password) {
  TKSDBTableDefinition definition;
  definition.NewDescription = "Clubbers";
  definition.NewEncrypted = Encrypted;
  definition.NewPassword = Password;
  definition.FieldDefinitions.push_back(MakeField(1, "Name", KSDB_TYPE_STRING, 20));
  definition.FieldDefinitions.push_back(MakeField(2, "Points", KSDB_TYPE_INTEGER, 0));
  if (Blobs) definition.FieldDefinitions.push_back(MakeField(3, "Notes", KSDB_TYPE_BLOB, 0, KSDB_SUBTYPE_MEMO));
  // Runs after the optional memo field is added, so that the layout covers it too.
  tables::LayOutFields(definition.FieldDefinitions);
  definition.IndexDefinitions[0] = TKSDBIndexDefinition::AutoPrimary();
  TKSDBIndexDefinition text = TKSDBIndexDefinition::FullText();
  definition.IndexDefinitions[KSDB_TEXT_INDEX_POS] = text;
  TKSDBTableManager* table = Db.CreateTable(Name, definition, false, true, false);
  Db.CloseTable(table, true, false, false, false);
}

void AppendRecord(TKSDBTableManager& Table, int32_t Value) {
  TKSDBCursor* cursor = TKSDBCursor::Create(Table.DatabaseManager());
  cursor->SetTableName(Table.TableName());
  // Takes over the table's own open mode, since an exclusive open of a table in shared use is
  // refused.
  cursor->SetExclusive(Table.Exclusive());
  try {
    cursor->OpenCursor();
    AppendRecord(*cursor, Value);
  } catch (...) {
    cursor->Destroy();
    throw;
  }
  cursor->Destroy();
}

void AppendRecord(TKSDBCursor& Cursor, int32_t Value) {
  const bool blobs = Cursor.TableManager()->HasBlobs();
  std::vector<uint8_t> record(Cursor.RecordSize());
  Cursor.InitRecord(record.data());
  const std::string name = "Member " + std::to_string(Value);
  Cursor.PutField(1, record.data(), name.c_str());
  Cursor.PutField(2, record.data(), &Value);
  if (blobs) {
    const std::string note = "Memory verse " + std::to_string(Value);
    int32_t size = 0;
    Cursor.OpenBlob(3, record.data(), KSDB_BLOB_READWRITE, false, false, size);
    // The length leaves out the terminating null: Value 7 stores "Memory verse 7", 14 bytes.
    Cursor.PutBlob(3, record.data(), 0, note.data(), static_cast<int32_t>(note.size()));
  }
  Cursor.AppendRecord(record.data());
  if (blobs && Cursor.ValidBlobHandle(3, record.data())) Cursor.FreeBlob(3, record.data(), false, false);
}

std::vector<uint8_t> ReadFileBytes(const std::string& Path) {
  std::ifstream in(Path, std::ios::binary);
  // A file that cannot be opened gives an empty vector, not an error.
  return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

}  // namespace kstest
