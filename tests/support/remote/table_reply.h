// The items of a server's replies that describe one of its tables, built
// from the stored bytes of a table of this engine: what an open reply
// carries ahead of the cursor information (the read-only flags, the data
// header, the table password from 4.16, the field definitions, the index
// header and the slots in use, the full-text slot, the BLOB header), and
// the variable information and cursor information that most cursor
// replies end with.  The small server and the scripted peers' tests build
// their replies with it.
#pragma once

#include <cstdint>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <string>
#include <vector>

#include "engine/storage/ksdbcn/formats.h"
#include "engine/storage/ksdben/engine_manager.h"
#include "tests/support/remote/peer_wire.h"

namespace kstest::remote {

struct TableReply {
  std::vector<std::string> StaticInfo;
  ksdb::TKSDBDataHeader Data;
  ksdb::TKSDBIndexHeader Index;
  std::vector<uint16_t> KeySizes;  // by slot 0..IndexCount

  // The day count a reply carries for the last update.
  static constexpr double kDateOffset = 693594;

  std::vector<std::string> VariableInfo() const {
    return {WireBytes<int32_t>(Data.NextEndingRecord - 1), WireBytes<int32_t>(Data.LastAutoIncID),
            WireBytes<double>(Data.LastUpdated + kDateOffset), WireBytes<int32_t>(Data.RecordCount)};
  }
  // Sequence number, record number, record count, the variable
  // information, the bookmark, BOF and EOF.
  std::vector<std::string> CursorInfo(int32_t sequence, int32_t record, int32_t count, const std::string& bookmark,
                                      bool bof, bool eof) const {
    std::vector<std::string> items{WireBytes<int32_t>(sequence), WireBytes<int32_t>(record),
                                   WireBytes<int32_t>(count)};
    for (const std::string& v : VariableInfo()) items.push_back(v);
    items.push_back(bookmark);
    items.push_back(std::string(1, bof ? '\1' : '\0'));
    items.push_back(std::string(1, eof ? '\1' : '\0'));
    return items;
  }
};

inline std::string FileBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) throw std::runtime_error("cannot read " + path);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Table in Folder (closed), as a server of Version describes it.
inline TableReply ReadTableReply(const std::string& folder, const std::string& table, int64_t version,
                                 const std::string& password = {}) {
  using namespace ksdb;
  TKSDBEngineManager* engine = KSDBGetEngineManager();
  const std::string base = folder + "/" + table;
  const std::string data = FileBytes(base + engine->DataExtension());
  const std::string index = FileBytes(base + engine->IndexExtension());
  // A table without BLOB fields has no BLOB file: its header is blank.
  std::ifstream hasBlobs(base + engine->BlobExtension());
  const std::string blob =
      hasBlobs ? FileBytes(base + engine->BlobExtension()) : std::string(KSDB_BLOB_HEADER_SIZE, '\0');
  TableReply r;
  if (data.size() < static_cast<size_t>(KSDB_DATA_HEADER_SIZE)) throw std::runtime_error("short data file");
  r.Data.Decode(reinterpret_cast<const uint8_t*>(data.data()));
  r.StaticInfo = {std::string(1, '\0'), std::string(1, '\0'), data.substr(0, KSDB_DATA_HEADER_SIZE)};
  if (version >= 41600) r.StaticInfo.push_back(password);
  for (int i = 0; i < r.Data.FieldCount; ++i)
    r.StaticInfo.push_back(data.substr(KSDB_DATA_HEADER_SIZE + static_cast<size_t>(i) * KSDB_FIELD_DEFINITION_SIZE,
                                       KSDB_FIELD_DEFINITION_SIZE));
  r.Index.Decode(reinterpret_cast<const uint8_t*>(index.data()));
  r.StaticInfo.push_back(index.substr(0, KSDB_INDEX_HEADER_SIZE));
  auto slot = [&](int n) {
    return index.substr(KSDB_INDEX_HEADER_SIZE + static_cast<size_t>(n) * KSDB_INDEX_DEFINITION_SIZE,
                        KSDB_INDEX_DEFINITION_SIZE);
  };
  for (int n = 0; n <= r.Index.IndexCount; ++n) {
    const std::string bytes = slot(n);
    TKSDBIndexDefinition d;
    d.Decode(reinterpret_cast<const uint8_t*>(bytes.data()));
    r.KeySizes.push_back(d.KeySize);
    r.StaticInfo.push_back(bytes);
  }
  r.StaticInfo.push_back(slot(KSDB_TEXT_INDEX_POS));
  r.StaticInfo.push_back(blob.substr(0, KSDB_BLOB_HEADER_SIZE));
  return r;
}

}  // namespace kstest::remote
