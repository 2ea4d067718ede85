/*
 * Builds small in-memory tables for tests and lets a test read, patch or cut their files byte by
 * byte. TSmallTable owns the data, index and blob file objects, which share one Manager. Create
 * writes the files and closes them, so a test calls Open before it uses the table; in between, the
 * helpers can damage a file by name. The destructor closes the objects and deletes the files,
 * which keeps tables from leaking into later tests.
 */
#include "tests/engine/storage/ksdben_formats/table_fixture.h"

#include "engine/storage/ksdbcn/types.h"
#include "engine/storage/ksdben/engine_manager.h"

namespace kstest {

using namespace ksdb;

namespace {

// The name and the in-memory setting must be in place before the file is opened.
void OpenRaw(TKSDBEngineFile& file, const std::string& name) {
  file.SetFileName(name);
  file.SetInMemory(true);
  file.OpenFile();
}

}  // namespace

std::vector<uint8_t> FileBytes(const std::string& name) {
  TKSDBEngineFile file;
  OpenRaw(file, name);
  std::vector<uint8_t> bytes(static_cast<size_t>(file.GetSize()));
  file.Seek(0, KSDB_SEEK_FROM_START);
  // An empty file is not read, since an empty vector may have no buffer to pass.
  if (!bytes.empty()) file.Read(bytes.data(), static_cast<int32_t>(bytes.size()), false);
  file.CloseFile();
  return bytes;
}

void PatchFile(const std::string& name, int64_t offset, const std::vector<uint8_t>& bytes) {
  TKSDBEngineFile file;
  OpenRaw(file, name);
  file.Seek(offset, KSDB_SEEK_FROM_START);
  file.Write(bytes.data(), static_cast<int32_t>(bytes.size()));
  file.CloseFile();
}

void TruncateFile(const std::string& name, int64_t size) {
  TKSDBEngineFile file;
  OpenRaw(file, name);
  file.Seek(size, KSDB_SEEK_FROM_START);
  // The cut relies on a write of zero bytes ending the file at the position just sought.
  file.Write(nullptr, 0);
  file.CloseFile();
}

void DeleteMemoryFile(const std::string& name) { KSDBGetFileRegistry().DeleteFile(name, true); }

void LayOut(std::vector<TKSDBFieldDefinition>& fields) { tables::LayOutFields(fields); }

std::vector<TKSDBFieldDefinition> ClubberFields() {
  // The memo field makes Create and Open use a blob file as well.
  std::vector<TKSDBFieldDefinition> fields = {MakeField(1, "Name", KSDB_TYPE_STRING, 10),
                                              MakeField(2, "Notes", KSDB_TYPE_BLOB, 0, KSDB_SUBTYPE_MEMO),
                                              MakeField(3, "Points", KSDB_TYPE_INTEGER)};
  fields[0].Default = "Sam";
  fields[2].Minimum = "0";
  LayOut(fields);
  return fields;
}

TSmallTable::TSmallTable(const std::string& name, bool encrypted) : FName(name) {
  // The engine's limits and lock layout come with its initialisation.
  if (!KSDBGetEngineManager()->Initialized()) KSDBGetEngineManager()->Initialize("ksdb.lck");
  // Create reads this flag when it writes the header, so it is set before any file exists.
  Manager.Encrypted = encrypted;
  MakeObjects();
}

TSmallTable::~TSmallTable() {
  Close();
  DeleteMemoryFile(DataName());
  DeleteMemoryFile(IndexName());
  DeleteMemoryFile(BlobName());
}

void TSmallTable::MakeObjects() {
  // The data file comes first because the other two are constructed with a pointer to it.
  Data = std::make_unique<TKSDBDataFile>(&Manager);
  Data->SetFileName(DataName());
  Data->SetInMemory(true);
  Index = std::make_unique<TKSDBIndexFile>(&Manager, Data.get());
  Index->SetFileName(IndexName());
  Index->SetInMemory(true);
  Blob = std::make_unique<TKSDBBlobFile>(&Manager, Data.get());
  Blob->SetFileName(BlobName());
  Blob->SetInMemory(true);
}

void TSmallTable::Create(std::vector<TKSDBFieldDefinition> fields, int32_t indexPageSize, int32_t blobBlockSize) {
  Data->CreateFile();
  // The definitions must be set before BlobFieldCount is asked below, as its answer decides
  // whether a blob file is created.
  Data->SetFieldDefinitions(static_cast<int32_t>(fields.size()), fields.data());
  TKSDBDigestBytes digest{};
  if (Manager.Encrypted) digest.fill(0x11);
  Data->UpdateHeader(0, 1, 2, Manager.Encrypted, digest, "Clubbers of the year", indexPageSize, blobBlockSize, 0);
  Data->WriteFieldDefinitions();
  Data->WriteHeader(true);

  Index->CreateFile();
  Index->SetIndexDefinition(0, TKSDBIndexDefinition::AutoPrimary());
  TKSDBIndexDefinition text = TKSDBIndexDefinition::FullText();
  Index->SetIndexDefinition(KSDB_TEXT_INDEX_POS, text);
  Index->WriteHeader(true);
  Index->WriteIndexDefinitions(true);

  if (Data->BlobFieldCount() > 0) {
    Blob->CreateFile();
    Blob->WriteHeader(true);
  }
  Close();
}

void TSmallTable::Open() {
  // The data file is opened first, so that its field definitions can tell whether there is a blob
  // file to open.
  Data->OpenFile();
  Index->OpenFile();
  if (Data->BlobFieldCount() > 0) Blob->OpenFile();
}

void TSmallTable::Close() {
  // The null and open checks allow repeated calls, such as the destructor's after a test has
  // closed the table itself.
  if (Blob && Blob->IsOpen()) Blob->CloseFile();
  if (Index && Index->IsOpen()) Index->CloseFile();
  if (Data && Data->IsOpen()) Data->CloseFile();
}

}  // namespace kstest
