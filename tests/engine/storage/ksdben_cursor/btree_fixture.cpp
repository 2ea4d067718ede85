/*
 * Sets up a two-field table with its index file in memory and keeps one B-tree for each of the
 * index slots 0 to 2. The constructor writes the definitions, closes both files and opens them
 * through the same path that a reopen uses, which also builds the trees. Trees point into the
 * index file and their key objects, so they are dropped before the files close.
 */
#include "tests/engine/storage/ksdben_cursor/btree_fixture.h"

#include <cstring>

#include "engine/storage/ksdbcn/types.h"
#include "engine/storage/ksdben/engine_manager.h"
#include "engine/storage/ksdben/files.h"

namespace kstest {

using namespace ksdb;

// The result has the maximum key size, not the index's own, so comparisons must be given the
// tree's key size. The key routines exist only once the trees have been made.
std::vector<uint8_t> TTreeIndex::KeyOf(const std::vector<uint8_t>& record) const {
  std::vector<uint8_t> key(KSDB_MAX_KEY_SIZE);
  Keys->GetKeyValues(record.data(), key.data());
  return key;
}

namespace {

// The data size is worked out from the type and length, so both are set before that call.
TKSDBFieldDefinition Field(uint16_t num, const std::string& name, uint8_t type, uint16_t length, uint16_t offset) {
  TKSDBFieldDefinition d;
  d.FieldNum = num;
  d.FieldName = name;
  d.DataType = type;
  d.Length = length;
  KSDBSetDataSize(d);
  d.Offset = offset;
  return d;
}

}  // namespace

TTreeTable::TTreeTable(const std::string& name, int32_t pageSize, uint8_t pointsCompression) : FName(name) {
  // The manager is shared by the whole process, so a second fixture finds it initialized and skips
  // this.
  if (!KSDBGetEngineManager()->Initialized()) KSDBGetEngineManager()->Initialize("ksdb.lck");
  Data = std::make_unique<TKSDBDataFile>(&Owner);
  Data->SetFileName("Memory/" + name + ".dat");
  Data->SetInMemory(true);
  Index = std::make_unique<TKSDBIndexFile>(&Owner, Data.get());
  Index->SetFileName("Memory/" + name + ".idx");
  Index->SetInMemory(true);

  std::vector<TKSDBFieldDefinition> fields = {Field(1, "Name", KSDB_TYPE_STRING, 20, KSDB_RECORD_HEADER_SIZE),
                                              Field(2, "Points", KSDB_TYPE_INTEGER, 0, 0)};
  // Each value follows a flag byte, so Points begins one byte plus the data size of Name after the
  // start of Name.
  fields[1].Offset = static_cast<uint16_t>(fields[0].Offset + fields[0].DataSize + 1);
  Data->CreateFile();
  Data->SetFieldDefinitions(2, fields.data());
  Data->UpdateHeader(0, 1, 0, false, TKSDBDigestBytes{}, "", pageSize, 512, 0);
  Data->WriteFieldDefinitions();
  Data->WriteHeader(true);

  Index->CreateFile();
  Index->SetIndexDefinition(0, TKSDBIndexDefinition::AutoPrimary());
  TKSDBIndexDefinition points;
  points.IndexName = "ByPoints";
  points.KeyFieldCount = 1;
  points.KeyFields[0] = 2;
  points.KeyDescendingFields[0] = true;
  points.KeyDescending = true;
  // The flag byte and the 4-byte integer make 5; the key on Name below adds the same further 4.
  points.KeySize = 5 + 4;
  points.KeyCompressionType = pointsCompression;
  TKSDBIndexDefinition names;
  names.IndexName = "ByName";
  names.KeyFieldCount = 1;
  names.KeyFields[0] = 1;
  names.KeyCaseInsensitive = true;
  names.KeyCompressionType = icFull;
  names.KeySize = static_cast<uint16_t>(fields[0].DataSize + 1 + 4);
  // Counts only the slots 1 and 2; the primary index in slot 0 and the text index are set apart
  // from it.
  Index->SetIndexCount(2);
  Index->SetIndexDefinition(1, points);
  Index->SetIndexDefinition(2, names);
  TKSDBIndexDefinition text = TKSDBIndexDefinition::FullText();
  Index->SetIndexDefinition(KSDB_TEXT_INDEX_POS, text);
  Index->WriteHeader(true);
  Index->WriteIndexDefinitions(true);
  Index->CloseFile();
  Data->CloseFile();
  OpenFiles();
}

TTreeTable::~TTreeTable() {
  for (auto& i : Indexes) i.Tree.reset();
  if (Index->IsOpen()) Index->CloseFile();
  if (Data->IsOpen()) Data->CloseFile();
  // Removes the in-memory files by name, so that a later fixture of the same name starts with an
  // empty table.
  KSDBGetFileRegistry().DeleteFile("Memory/" + FName + ".dat", true);
  KSDBGetFileRegistry().DeleteFile("Memory/" + FName + ".idx", true);
}

void TTreeTable::OpenFiles() {
  Data->OpenFile();
  Index->OpenFile();
  MakeTrees();
}

void TTreeTable::MakeTrees() {
  for (int32_t slot = 0; slot < 3; ++slot) {
    TTreeIndex& ix = Indexes[slot];
    KSDBLoadKeyProperties(
        ix.Props, slot, Index->GetIndexDefinition(slot),
        [this](uint16_t n) -> const TKSDBFieldDefinition* { return Data->GetFieldDefinitionByNumber(n); }, 0,
        nullptr, "Clubber");
    // The key object refers to its own array element and the tree to both, so the elements must
    // stay where they are.
    ix.Keys = std::make_unique<TKSDBIndexKeys>(ix);
    ix.Tree = std::make_unique<TKSDBBTree>(Index.get(), nullptr, &ix.Props, ix.Keys.get());
    ix.Tree->SetIndexPos(slot);
    // Read at each call, so tests have to keep RecordTotal up to date as they add and delete keys.
    ix.Tree->TotalRecordCount = [this] { return RecordTotal; };
    ix.Tree->ClearRange();
  }
}

// The trees are new afterwards, so a range or position set on them is lost, while RecordTotal
// stays.
void TTreeTable::Reopen() {
  Data->FlushBuffers();
  Data->WriteHeader(false);
  Index->FlushBuffers();
  Index->WriteHeader(false);
  Index->WriteIndexDefinitions(false);
  for (auto& i : Indexes) i.Tree.reset();
  Index->CloseFile();
  Data->CloseFile();
  OpenFiles();
}

std::vector<uint8_t> TTreeTable::Record(int32_t id, const std::string& name, int32_t points) const {
  std::vector<uint8_t> r(static_cast<size_t>(Data->Header().RecordLength), 0);
  KSDBPutInt32(r.data() + 5, id);
  TKSDBFieldDefinition* n = Data->GetFieldDefinitionByNumber(1);
  TKSDBFieldDefinition* p = Data->GetFieldDefinitionByNumber(2);
  r[n->Offset] = 1;
  // Longer names are cut to 20 bytes and shorter ones leave zeros behind them.
  std::memcpy(r.data() + n->Offset + 1, name.data(), std::min<size_t>(name.size(), 20));
  r[p->Offset] = 1;
  KSDBPutInt32(r.data() + p->Offset + 1, points);
  return r;
}

// Each pass takes the slot just past the last: with 3 in use and 5 wanted, it adds 4 and 5.
// RecordTotal does not change.
void TTreeTable::EnsureRecords(int32_t recordNumber) {
  while (Data->IOBlocksUsed() < recordNumber) {
    TKSDBBuffer* b = nullptr;
    Data->GetBuffer(nullptr, 0, Data->IOBlocksUsed() + 1, false, KSDB_DIRECTION_NONE, b);
    b->SetIsDirty(true);
    Data->PutBuffer(b);
  }
}

}  // namespace kstest
