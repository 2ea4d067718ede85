// The stored form of index pages and the decoded entry array that a cached
// page holds.
//
// A page on disk is a 13-byte header and a data area of IndexPageSize - 13
// bytes.  In memory every entry has the same width, KeySize + 10 bytes: the
// full key, the number (record number on a leaf, child page on a node; 4
// bytes), the lower key count (4 bytes), the leading-duplicate count L and
// the trailing-zero count T (1 byte each).  So a page can be searched by
// index arithmetic whatever its leaf compression.
//
// The decoder trusts nothing it reads: every entry count, L and T is checked
// against the data area and the key size, and a page that does not fit is
// reported as corrupt instead of being read past its end.  The encoder
// derives L and T from the keys themselves (they equal the counts that the
// bookkeeping keeps), so a page image always decodes back to the same keys.
#pragma once

#include <cstdint>

#include "engine/storage/ksdbcn/formats.h"

namespace ksdb {

// The key properties a page takes from the definition of its index.
struct TKSDBPageKeyInfo {
  uint16_t KeySize = 0;
  bool KeyUnique = false;
  uint8_t KeyCompressionType = icNone;
  bool NoKeyStatistics = false;
};

// Largest L and T a compressed entry stores.
inline constexpr int32_t KSDB_MAX_COMPRESSION_COUNT = 254;

inline int32_t KSDBPageEntrySize(const TKSDBPageKeyInfo& info) { return info.KeySize + 10; }
inline bool KSDBIsLeafPage(uint8_t pageType) { return pageType == ptLeaf || pageType == ptRootLeaf; }
inline bool KSDBIsNodePage(uint8_t pageType) { return pageType == ptRoot || pageType == ptNode; }
inline bool KSDBIsCompressedLeaf(uint8_t pageType, const TKSDBPageKeyInfo& info) {
  return KSDBIsLeafPage(pageType) && info.KeyCompressionType != icNone;
}

// Field access of entry KeyCounter (from 1) of an entry array.
inline uint8_t* KSDBPageEntry(uint8_t* entries, const TKSDBPageKeyInfo& info, int32_t keyCounter) {
  return entries + static_cast<size_t>(keyCounter - 1) * static_cast<size_t>(KSDBPageEntrySize(info));
}
inline const uint8_t* KSDBPageEntry(const uint8_t* entries, const TKSDBPageKeyInfo& info, int32_t keyCounter) {
  return entries + static_cast<size_t>(keyCounter - 1) * static_cast<size_t>(KSDBPageEntrySize(info));
}
inline int32_t KSDBEntryNumber(const uint8_t* entry, const TKSDBPageKeyInfo& info) {
  return KSDBGetInt32(entry + info.KeySize);
}
inline void KSDBSetEntryNumber(uint8_t* entry, const TKSDBPageKeyInfo& info, int32_t v) {
  KSDBPutInt32(entry + info.KeySize, v);
}
inline int32_t KSDBEntryLowerCount(const uint8_t* entry, const TKSDBPageKeyInfo& info) {
  return KSDBGetInt32(entry + info.KeySize + 4);
}
inline void KSDBSetEntryLowerCount(uint8_t* entry, const TKSDBPageKeyInfo& info, int32_t v) {
  KSDBPutInt32(entry + info.KeySize + 4, v);
}
inline uint8_t& KSDBEntryL(uint8_t* entry, const TKSDBPageKeyInfo& info) { return entry[info.KeySize + 8]; }
inline uint8_t& KSDBEntryT(uint8_t* entry, const TKSDBPageKeyInfo& info) { return entry[info.KeySize + 9]; }
inline uint8_t KSDBEntryL(const uint8_t* entry, const TKSDBPageKeyInfo& info) { return entry[info.KeySize + 8]; }
inline uint8_t KSDBEntryT(const uint8_t* entry, const TKSDBPageKeyInfo& info) { return entry[info.KeySize + 9]; }

// The leading bytes two keys share, at most KeySize and at most 254.
int32_t KSDBCommonPrefix(const uint8_t* key1, const uint8_t* key2, const TKSDBPageKeyInfo& info);

// The zero bytes at the end of Key that a compressed entry with leading count
// L may drop: never the record-ID suffix of a non-unique key, at most 254, at
// most what L leaves; 0 for a non-unique key when KeySize - L < 5.
int32_t KSDBTrailingZeros(const uint8_t* key, const TKSDBPageKeyInfo& info, int32_t leading);

// Bytes one entry takes on a compressed leaf with counts L and T.
int32_t KSDBCompressedEntrySize(const TKSDBPageKeyInfo& info, int32_t leading, int32_t trailing);

// Bytes one entry takes on a page that is not a compressed leaf.
int32_t KSDBUncompressedEntrySize(uint8_t pageType, const TKSDBPageKeyInfo& info);

// Whether a page header read from disk describes entries that can be decoded
// into DataSize bytes of data area: known page type, a key size the engine
// can hold, and (except on compressed leaves, which are bounded while they
// are decoded) NumberOfKeys entries that fit.
bool KSDBCheckPageShape(const TKSDBPageHeader& header, const TKSDBPageKeyInfo& info, int32_t dataSize);

// Decodes the data area of a page whose shape passed KSDBCheckPageShape into
// Entries (NumberOfKeys x entry size bytes; a data page's DataSize bytes),
// writing every byte of them: Entries needs no clearing first.  False when an entry runs past the data area or a stored L, T or L + T
// exceeds the key size.
bool KSDBDecodePageEntries(const TKSDBPageHeader& header, const TKSDBPageKeyInfo& info, const uint8_t* data,
                           int32_t dataSize, uint8_t* entries);

// The layout of one stored entry of a compressed leaf: its counts L and T,
// the key bytes stored in one run after the L leading bytes it shares with
// the entry before it (Middle), whether the 4-byte record-ID suffix follows
// apart from the trailing zeros, and the bytes after the counts (key bytes
// and the 4-byte number).
struct TKSDBCompressedEntry {
  int32_t Leading = 0;
  int32_t Trailing = 0;
  int32_t Middle = 0;
  bool Suffix = false;
  int32_t Stored = 0;
};

// Reads the counts of the compressed entry at Pos (First: the page's first
// entry, which is stored whole), moves Pos past them and gives the entry's
// layout.  False when the counts or the entry's bytes do not fit the key
// size or the DataSize bytes of the data area; Pos is then meaningless.
bool KSDBParseCompressedEntry(const TKSDBPageKeyInfo& info, const uint8_t* data, int32_t dataSize, int32_t& pos,
                              bool first, TKSDBCompressedEntry& entry);

// Writes the key bytes of the compressed entry Entry whose stored key bytes
// start at Data + Pos into Key, after the Leading bytes already there (the
// previous key's): the middle run, the trailing zeros and the suffix.  Pos
// moves past them to the entry's number.
void KSDBRebuildCompressedKey(const TKSDBPageKeyInfo& info, const TKSDBCompressedEntry& entry, const uint8_t* data,
                              int32_t& pos, uint8_t* key);

// Checks every entry of a compressed leaf whose shape passed
// KSDBCheckPageShape as KSDBDecodePageEntries would, without decoding it,
// and gives the bytes its entries take from the start of the data area.
// False where the decoder would fail.
bool KSDBCheckCompressedEntries(const TKSDBPageHeader& header, const TKSDBPageKeyInfo& info, const uint8_t* data,
                                int32_t dataSize, int32_t& used);

// Encodes the entries of a page into its data area (DataSize bytes; bytes
// after the last entry are zeroed) and gives the compressed size of a
// compressed leaf (0 otherwise).  False when the entries do not fit, in which
// case the data area holds no meaningful page.
bool KSDBEncodePageEntries(const TKSDBPageHeader& header, const TKSDBPageKeyInfo& info, const uint8_t* entries,
                           uint8_t* data, int32_t dataSize, uint16_t& compressedSize);

// Keeps L, T and the compressed size current around one insert or delete on
// a compressed leaf (no effect on other pages).  Inserting: called after the
// new entry was placed at KeyCounter.  Deleting: called before the entry at
// KeyCounter is removed.  With CountsOnly the counts are updated and
// CompressedSize is left for the caller to recompute.
void KSDBUpdateKeyCompression(uint8_t pageType, const TKSDBPageKeyInfo& info, uint8_t* entries, int32_t count,
                              int32_t keyCounter, bool inserting, bool countsOnly, int32_t& compressedSize);

// The compressed size from the stored counts of all entries; 0 for a page
// that is not a compressed leaf.
int32_t KSDBCalcCompressedSize(uint8_t pageType, const TKSDBPageKeyInfo& info, const uint8_t* entries, int32_t count);

}  // namespace ksdb
