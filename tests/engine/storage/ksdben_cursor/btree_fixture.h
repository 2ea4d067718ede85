// A table's data and index files in the in-memory database with three
// B-trees over them, driven straight, without a table manager: the record-ID
// primary index, a non-unique descending index on Points and a non-unique,
// case-insensitive, fully compressed index on Name.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "engine/storage/ksdbcn/formats.h"
#include "engine/storage/ksdben/btree.h"
#include "engine/storage/ksdben/buffers.h"
#include "engine/storage/ksdben/datafile.h"
#include "engine/storage/ksdben/engine_error.h"
#include "engine/storage/ksdben/indexfile.h"
#include "engine/storage/ksdben/keys.h"
#include "tests/support/file_owner.h"
#include "tests/support/ksdb_tables.h"

namespace kstest {

using TTreeOwner = TFakeFileOwner;

// One index of the fixture: its key properties, key routines and tree.
struct TTreeIndex : ksdb::TKSDBKeyCursor {
  const ksdb::TKSDBKeyProperties& KeyProperties() const override { return Props; }
  const uint8_t* CurrentRecordBuffer() const override { return Record; }
  ksdb::TKSDBKeyProperties Props;
  std::unique_ptr<ksdb::TKSDBIndexKeys> Keys;
  std::unique_ptr<ksdb::TKSDBBTree> Tree;
  const uint8_t* Record = nullptr;
  std::vector<uint8_t> KeyOf(const std::vector<uint8_t>& RecordImage) const;
};

class TTreeTable {
 public:
  // Field 1 Name (string 20), field 2 Points (integer); PointsCompression
  // is the key compression of the index on Points.
  explicit TTreeTable(const std::string& Name, int32_t PageSize = 1024, uint8_t PointsCompression = ksdb::icNone);
  ~TTreeTable();

  // Closes and reopens the files (buffers flushed first).
  void Reopen();
  // A record image with the given ID and values.
  std::vector<uint8_t> Record(int32_t ID, const std::string& Name, int32_t Points) const;
  // Makes sure the data file has at least RecordNumber slots.
  void EnsureRecords(int32_t RecordNumber);

  TTreeOwner Owner;
  std::unique_ptr<ksdb::TKSDBDataFile> Data;
  std::unique_ptr<ksdb::TKSDBIndexFile> Index;
  TTreeIndex Indexes[3];
  int32_t RecordTotal = 0;

 private:
  void OpenFiles();
  void MakeTrees();
  std::string FName;
};

using tables::EngineErrorOf;

}  // namespace kstest
