// The compressed copy-stream format of the file registry's copy routines.
//
// A compressed stream is the marker (the MD5 digest of the ASCII text
// "KSDB_COMP"), one level byte 1..9, and then pieces: a signed 32-bit
// little-endian length and that many bytes of one zlib stream holding up to
// KSDB_COPY_PIECE_SIZE bytes of the file.  A stream without the marker is the
// file's bytes as they are.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

namespace ksdb {

constexpr int32_t KSDB_COPY_MARKER_SIZE = 16;
// Bytes of the source in one piece.
constexpr int32_t KSDB_COPY_PIECE_SIZE = 65536;
// The largest stored piece a reader accepts (zlib's worst case for a piece
// stays far below it).
constexpr int32_t KSDB_COPY_COMPRESSED_BUFFER_SIZE = 131072;

const std::array<uint8_t, KSDB_COPY_MARKER_SIZE>& KSDBCopyStreamMarker();

// One piece through the engine manager's compression hooks; failures raise
// 15001 and 15002.
void KSDBCompressCopyPiece(const uint8_t* In, int32_t InBytes, uint8_t Level, std::vector<uint8_t>& Out);
void KSDBDecompressCopyPiece(const uint8_t* In, int32_t InBytes, std::vector<uint8_t>& Out);

}  // namespace ksdb
