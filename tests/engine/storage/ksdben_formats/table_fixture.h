// A small table for the tests of the table files: the three files of one
// table in the in-memory database, a table-manager double that owns them,
// and raw access to the bytes they put on "disk".
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "engine/storage/ksdben/blobfile.h"
#include "engine/storage/ksdben/buffers.h"
#include "engine/storage/ksdben/datafile.h"
#include "engine/storage/ksdben/engine_error.h"
#include "engine/storage/ksdben/files.h"
#include "engine/storage/ksdben/indexfile.h"
#include "tests/support/file_owner.h"
#include "tests/support/ksdb_tables.h"

namespace kstest {

// The table manager's side of the three files.  Its cipher is a stand-in:
// every whole 8-byte block is XORed with a running byte, a tail under 8
// bytes stays plain, like the engine's cipher does.
using TFakeTableManager = TFakeFileOwner;

// The raw bytes of a file of the in-memory database, and patches to them.
std::vector<uint8_t> FileBytes(const std::string& Name);
void PatchFile(const std::string& Name, int64_t Offset, const std::vector<uint8_t>& Bytes);
void TruncateFile(const std::string& Name, int64_t Size);
void DeleteMemoryFile(const std::string& Name);

using tables::EngineErrorOf;

// A string field, a memo BLOB field and an integer field.
std::vector<ksdb::TKSDBFieldDefinition> ClubberFields();
using tables::MakeField;
// Sets every definition's Offset from its DataSize, in order.
void LayOut(std::vector<ksdb::TKSDBFieldDefinition>& Fields);

// The three files of one table, created with Fields (none for no BLOB file).
class TSmallTable {
 public:
  explicit TSmallTable(const std::string& Name, bool Encrypted = false);
  ~TSmallTable();

  // Creates the files of a table of Fields, writes and closes them.
  void Create(std::vector<ksdb::TKSDBFieldDefinition> Fields, int32_t IndexPageSize = 4096,
              int32_t BlobBlockSize = 512);
  // Opens the files again (data file first).
  void Open();
  void Close();

  std::string DataName() const { return "Memory/" + FName + ".dat"; }
  std::string IndexName() const { return "Memory/" + FName + ".idx"; }
  std::string BlobName() const { return "Memory/" + FName + ".blb"; }

  TFakeTableManager Manager;
  std::unique_ptr<ksdb::TKSDBDataFile> Data;
  std::unique_ptr<ksdb::TKSDBIndexFile> Index;
  std::unique_ptr<ksdb::TKSDBBlobFile> Blob;

 private:
  void MakeObjects();
  std::string FName;
};

}  // namespace kstest
