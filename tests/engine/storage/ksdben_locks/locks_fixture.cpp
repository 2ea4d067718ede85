#include "tests/engine/storage/ksdben_locks/locks_fixture.h"

#include <fstream>
#include <iterator>

#include "gtest/gtest.h"

namespace kstest {

using namespace ksdb;

void StartEngine() {
  TKSDBEngineManager* engine = KSDBGetEngineManager();
  if (!engine->Initialized()) engine->Initialize("ksdb.lck");
  KSDBInstallDatabaseManager();
}

TSessionDb::TSessionDb(const std::string& Folder, const std::string& Name) {
  StartEngine();
  FSession = KSDBGetEngineManager()->StartSession();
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
  tables::LayOutFields(definition.FieldDefinitions);
  definition.IndexDefinitions[0] = TKSDBIndexDefinition::AutoPrimary();
  TKSDBIndexDefinition text = TKSDBIndexDefinition::FullText();
  definition.IndexDefinitions[KSDB_TEXT_INDEX_POS] = text;
  TKSDBTableManager* table = Db.CreateTable(Name, definition, false, true, false);
  Db.CloseTable(table, true, false, false, false);
}

void AppendRecord(TKSDBTableManager& Table, int32_t Value) {
  Table.WriteLockTable();
  TKSDBDataFile& data = Table.DataFile();
  const int32_t number = data.GetNextFreeRecordNumber();
  TKSDBBuffer* buffer = nullptr;
  ASSERT_TRUE(data.GetBuffer(nullptr, 0, number, false, KSDB_DIRECTION_NONE, buffer));
  auto* record = static_cast<TKSDBRecord*>(buffer);
  data.SetNextFreeRecordNumber(record->NextFreeNumber());
  record->SetOriginalNumber(number);
  record->SetStatus(KSDB_RECORD_USED);
  record->SetID(data.GetNextRecordID());
  data.PutBuffer(buffer);
  data.IncRecordCount();
  if (Table.HasBlobs()) {
    TKSDBBlobFile& blobs = Table.BlobFile();
    const int32_t blockNumber = blobs.GetNextFreeBlockNumber();
    ASSERT_TRUE(blobs.GetBuffer(nullptr, 0, blockNumber, false, KSDB_DIRECTION_NONE, buffer));
    auto* block = static_cast<TKSDBBlock*>(buffer);
    blobs.SetNextFreeBlockNumber(block->NextNumber());
    block->Initialize(0);
    const std::string note = "Memory verse " + std::to_string(Value);
    block->PutBlockData(0, static_cast<int32_t>(note.size()), reinterpret_cast<const uint8_t*>(note.data()));
    block->SetSignature(data.GetNextBlobSignature());
    block->SetTotalLength(static_cast<int32_t>(note.size()));
    blobs.PutBuffer(buffer);
  }
  Table.FlushBuffers(true, true, false, false, false);
  Table.WriteUnlockTable();
}

std::vector<uint8_t> ReadFileBytes(const std::string& Path) {
  std::ifstream in(Path, std::ios::binary);
  return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

}  // namespace kstest
