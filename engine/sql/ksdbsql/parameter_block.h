// The values of a statement's parameters as they are handed over: the
// form the prepared statement reads and the query component packs.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

namespace ksdb {

// The values of one execution's parameters.  Parameter i stands at the
// Offset of its definition in RecordBuffer: a byte that is 1 when it has a
// value, then the value (DataSize bytes), or for a BLOB a 32-bit length and
// a 32-bit handle, 1 for Blobs[0] and so on (0 with length 0 for none).
// Every offset, size, length and handle is checked against the block before
// a byte is read.  Nothing is owned.
struct TKSDBParameterBlock {
  const uint8_t* RecordBuffer = nullptr;
  size_t RecordSize = 0;
  std::vector<std::string_view> Blobs;
};
// The handle of Blobs[Index] in a BLOB slot, and back (an index past the
// list for 0, which stands for no block).
inline uint32_t KSDBParameterBlobHandle(size_t Index) { return static_cast<uint32_t>(Index + 1); }
inline size_t KSDBParameterBlobIndex(uint32_t Handle) {
  return Handle == 0 ? static_cast<size_t>(-1) : static_cast<size_t>(Handle - 1);
}

}  // namespace ksdb
