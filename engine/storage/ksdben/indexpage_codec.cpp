/*
 * Converts index pages between their stored bytes and the fixed-width entry array, and keeps the
 * compression counts of that array current. Decoding and checking a compressed leaf both go
 * through KSDBParseCompressedEntry, so they accept and reject the same entries. Encoding and the
 * bookkeeping around inserts and deletes take L and T from the same two functions,
 * KSDBCommonPrefix and KSDBTrailingZeros, which keeps the running size equal to what is written.
 * Compressed entries are handled front to back, since each key builds on the one before it. No
 * state is kept here: buffers and sizes belong to the caller.
 */
#include "engine/storage/ksdben/indexpage_codec.h"

#include <algorithm>
#include <cstring>

namespace ksdb {

namespace {

// Part of KeySize: the last 4 bytes of a non-unique key. The 4-byte number stored after each key
// is separate.
constexpr int32_t kSuffixSize = 4;

// Whether a compressed entry with leading count L keeps the record-ID suffix
// apart from the trailing zeros.
bool KeepsSuffix(const TKSDBPageKeyInfo& info, int32_t leading) {
  // Strictly greater: with KeySize 20, L = 15 leaves 5 bytes and the suffix stands apart, while L
  // = 16 leaves 4, which are stored as one plain run. Reader and writer must share this test or
  // they would disagree on where an entry ends.
  return !info.KeyUnique && info.KeySize - leading > kSuffixSize;
}

}  // namespace

int32_t KSDBCommonPrefix(const uint8_t* key1, const uint8_t* key2, const TKSDBPageKeyInfo& info) {
  // The cap keeps the count within its single stored byte; shared bytes beyond it are simply
  // stored again.
  int32_t limit = std::min<int32_t>(info.KeySize, KSDB_MAX_COMPRESSION_COUNT);
  int32_t n = 0;
  while (n < limit && key1[n] == key2[n]) ++n;
  return n;
}

int32_t KSDBTrailingZeros(const uint8_t* key, const TKSDBPageKeyInfo& info, int32_t leading) {
  int32_t k = info.KeySize;
  int32_t end;    // one past the last byte that may be dropped
  int32_t limit;  // bytes that L leaves
  if (info.KeyUnique) {
    end = k;
    limit = k - leading;
  } else {
    // With no suffix kept apart, T is 0 and all bytes after L are stored.
    if (!KeepsSuffix(info, leading)) return 0;
    end = k - kSuffixSize;
    // Bounding the scan by what L leaves keeps L and T from claiming the same byte. For a
    // non-unique key of 20 bytes with L = 6, bytes 15 down to 6 may be dropped, 10 at most.
    limit = k - leading - kSuffixSize;
  }
  limit = std::min(limit, KSDB_MAX_COMPRESSION_COUNT);
  int32_t t = 0;
  while (t < limit && key[end - 1 - t] == 0) ++t;
  return t;
}

// The constants cover the 4-byte number plus one byte for each count stored; the suffix is already
// within KeySize. Full compression with KeySize 20, L = 6 and T = 3 gives 17: two counts, 7 middle
// bytes, 4 suffix bytes and the number.
int32_t KSDBCompressedEntrySize(const TKSDBPageKeyInfo& info, int32_t leading, int32_t trailing) {
  int32_t k = info.KeySize;
  switch (info.KeyCompressionType) {
    case icDuplicateByte:
      return k - leading + 5;
    case icTrailingByte:
      return k - trailing + 5;
    case icFull:
      return k - leading - trailing + 6;
    default:
      return k + 4;
  }
}

int32_t KSDBUncompressedEntrySize(uint8_t pageType, const TKSDBPageKeyInfo& info) {
  if (KSDBIsNodePage(pageType) && !info.NoKeyStatistics) return info.KeySize + 8;
  return info.KeySize + 4;
}

bool KSDBCheckPageShape(const TKSDBPageHeader& header, const TKSDBPageKeyInfo& info, int32_t dataSize) {
  if (dataSize < 0) return false;
  if (header.PageType == ptData) return true;
  int32_t n = header.NumberOfKeys;
  // Accepted ahead of the type and key size tests, so an empty page passes whatever those fields
  // hold.
  if (n == 0) return true;  // a free or empty page: nothing is decoded
  if (header.PageType > ptData) return false;
  if (info.KeySize == 0 || info.KeySize > KSDB_MAX_KEY_SIZE) return false;
  int64_t minimum;
  if (KSDBIsCompressedLeaf(header.PageType, info)) {
    if (info.KeyCompressionType > icFull) return false;
    minimum = 5;  // no compressed entry is smaller
  } else {
    minimum = KSDBUncompressedEntrySize(header.PageType, info);
  }
  // For a compressed leaf this only rules out impossible counts, such as 1000 keys in 4000 bytes;
  // the exact bound is tested entry by entry while parsing.
  return static_cast<int64_t>(n) * minimum <= dataSize;
}

bool KSDBDecodePageEntries(const TKSDBPageHeader& header, const TKSDBPageKeyInfo& info, const uint8_t* data,
                           int32_t dataSize, uint8_t* entries) {
  if (!KSDBCheckPageShape(header, info, dataSize)) return false;
  if (header.PageType == ptData) {
    if (dataSize > 0) std::memcpy(entries, data, static_cast<size_t>(dataSize));
    return true;
  }
  const int32_t n = header.NumberOfKeys;
  if (n == 0) return true;  // nothing to decode, and Entries may be no memory at all
  const int32_t k = info.KeySize;
  const int32_t width = KSDBPageEntrySize(info);
  // Each entry is written whole: the bytes the page does not store (counts
  // of a leaf, L and T of an uncompressed page, a compressed key's trailing
  // zeros) are cleared here rather than the whole array first.
  if (!KSDBIsCompressedLeaf(header.PageType, info)) {
    bool node = KSDBIsNodePage(header.PageType);
    bool counts = node && !info.NoKeyStatistics;
    int32_t stored = KSDBUncompressedEntrySize(header.PageType, info);
    for (int32_t i = 0; i < n; ++i) {
      const uint8_t* src = data + static_cast<size_t>(i) * static_cast<size_t>(stored);
      uint8_t* e = entries + static_cast<size_t>(i) * static_cast<size_t>(width);
      if (counts) {
        std::memcpy(e, src, static_cast<size_t>(k) + 8);
        std::memset(e + k + 8, 0, 2);  // L and T
      } else {
        // The entry's last 8 bytes zeroed in one store (counts, L and T, and
        // two bytes of the number that the copy then writes).
        std::memset(e + k + 2, 0, 8);
        // Must follow the zeroing, which also covers the last two bytes of the number; in the
        // other order they would be lost.
        std::memcpy(e, src, static_cast<size_t>(k) + 4);
      }
    }
    return true;
  }

  int32_t pos = 0;
  const uint8_t* previous = nullptr;
  for (int32_t i = 0; i < n; ++i) {
    uint8_t* e = entries + static_cast<size_t>(i) * static_cast<size_t>(width);
    TKSDBCompressedEntry c;
    // On failure the entries before this one have already been written, so the caller must discard
    // the array.
    if (!KSDBParseCompressedEntry(info, data, dataSize, pos, previous == nullptr, c)) return false;
    // The previous entry is already decoded in full, so its prefix can be copied whatever its own
    // L was. The parser gives the first entry L = 0, so the null pointer is not read.
    if (c.Leading > 0) std::memcpy(e, previous, static_cast<size_t>(c.Leading));
    KSDBRebuildCompressedKey(info, c, data, pos, e);
    std::memcpy(e + k, data + pos, 4);
    std::memset(e + k + 4, 0, 4);  // a leaf keeps no counts
    pos += 4;
    // The counts are kept as parsed, because later size bookkeeping reads them from the entry
    // instead of comparing keys again.
    KSDBEntryL(e, info) = static_cast<uint8_t>(c.Leading);
    KSDBEntryT(e, info) = static_cast<uint8_t>(c.Trailing);
    previous = e;
  }
  return true;
}

bool KSDBParseCompressedEntry(const TKSDBPageKeyInfo& info, const uint8_t* data, int32_t dataSize, int32_t& pos,
                              bool first, TKSDBCompressedEntry& entry) {
  const int32_t k = info.KeySize;
  int32_t leading = 0, trailing = 0;
  // Counts first.
  if (info.KeyCompressionType == icDuplicateByte || info.KeyCompressionType == icFull) {
    if (pos + 1 > dataSize) return false;
    leading = data[pos++];
  }
  if (info.KeyCompressionType == icTrailingByte || info.KeyCompressionType == icFull) {
    if (pos + 1 > dataSize) return false;
    trailing = data[pos++];
  }
  // Tested on the counts as stored, before the first entry's L is reset, so an oversized L is
  // rejected there too.
  if (leading > k || trailing > k || leading + trailing > k) return false;
  if (first) leading = 0;  // the first key is stored whole

  // Then the stored key bytes: the middle run and, apart, the suffix.
  int32_t middle;
  // Uses L after the reset above; the stored L of a first entry has no say in its layout.
  const bool suffix = info.KeyCompressionType != icDuplicateByte && KeepsSuffix(info, leading);
  if (info.KeyCompressionType == icDuplicateByte) {
    middle = k - leading;
  } else if (suffix) {
    middle = k - leading - trailing - kSuffixSize;
  } else {
    middle = k - leading - trailing;
  }
  // L + T may fit the key and still cut into the suffix: KeySize 20, L = 6 and T = 12 leave 2
  // bytes where the suffix needs 4, giving -2.
  if (middle < 0) return false;
  // Excludes the count bytes, which Pos has already passed. The layout is filled in only once this
  // whole length is known to fit.
  const int32_t stored = middle + (suffix ? kSuffixSize : 0) + 4;
  if (pos + stored > dataSize) return false;
  entry.Leading = leading;
  entry.Trailing = trailing;
  entry.Middle = middle;
  entry.Suffix = suffix;
  entry.Stored = stored;
  return true;
}

void KSDBRebuildCompressedKey(const TKSDBPageKeyInfo& info, const TKSDBCompressedEntry& entry, const uint8_t* data,
                              int32_t& pos, uint8_t* key) {
  const int32_t k = info.KeySize;
  const int32_t leading = entry.Leading, middle = entry.Middle;
  // The lengths are not tested again here; they rest on a successful KSDBParseCompressedEntry for
  // the same entry.
  std::memcpy(key + leading, data + pos, static_cast<size_t>(middle));
  pos += middle;
  // The trailing zeros between the middle run and the suffix (or the key's end).
  const int32_t zerosEnd = entry.Suffix ? k - kSuffixSize : k;
  // The key buffer may hold an older key, so the dropped zeros must be written out. With KeySize
  // 20, L = 6, a middle run of 7 and a suffix, bytes 13 to 15 are cleared.
  if (zerosEnd > leading + middle) {
    std::memset(key + leading + middle, 0, static_cast<size_t>(zerosEnd - leading - middle));
  }
  if (entry.Suffix) {
    std::memcpy(key + k - kSuffixSize, data + pos, kSuffixSize);
    pos += kSuffixSize;
  }
}

bool KSDBCheckCompressedEntries(const TKSDBPageHeader& header, const TKSDBPageKeyInfo& info, const uint8_t* data,
                                int32_t dataSize, int32_t& used) {
  used = 0;
  if (!KSDBCheckPageShape(header, info, dataSize)) return false;
  int32_t pos = 0;
  for (int32_t i = 0; i < header.NumberOfKeys; ++i) {
    TKSDBCompressedEntry c;
    if (!KSDBParseCompressedEntry(info, data, dataSize, pos, i == 0, c)) return false;
    // Stored includes the number, so this lands on the next entry's counts. No key is rebuilt, as
    // an entry's length depends on its counts alone.
    pos += c.Stored;
  }
  used = pos;
  return true;
}

bool KSDBEncodePageEntries(const TKSDBPageHeader& header, const TKSDBPageKeyInfo& info, const uint8_t* entries,
                           uint8_t* data, int32_t dataSize, uint16_t& compressedSize) {
  // Set first so that failures and pages other than compressed leaves report 0.
  compressedSize = 0;
  if (dataSize < 0) return false;
  if (header.PageType == ptData) {
    if (dataSize > 0) std::memcpy(data, entries, static_cast<size_t>(dataSize));
    return true;
  }
  // The entries fill the area from its start; only the rest is zeroed.
  auto zeroFrom = [&](int64_t used) {
    if (used < dataSize) std::memset(data + used, 0, static_cast<size_t>(dataSize - used));
  };
  const int32_t n = header.NumberOfKeys;
  if (n == 0) {
    zeroFrom(0);
    return true;
  }
  const int32_t k = info.KeySize;
  const int32_t width = KSDBPageEntrySize(info);
  if (!KSDBIsCompressedLeaf(header.PageType, info)) {
    bool counts = KSDBIsNodePage(header.PageType) && !info.NoKeyStatistics;
    int32_t stored = KSDBUncompressedEntrySize(header.PageType, info);
    // Tested for the whole page before anything is written; the compressed path can only test as
    // it goes.
    if (static_cast<int64_t>(n) * stored > dataSize) return false;
    for (int32_t i = 0; i < n; ++i) {
      const uint8_t* e = entries + static_cast<size_t>(i) * static_cast<size_t>(width);
      uint8_t* dst = data + static_cast<size_t>(i) * static_cast<size_t>(stored);
      std::memcpy(dst, e, static_cast<size_t>(k) + 4);
      // Lower counts are stored only on nodes with statistics; elsewhere they are dropped and
      // decode as zero.
      if (counts) std::memcpy(dst + k + 4, e + k + 4, 4);
    }
    zeroFrom(static_cast<int64_t>(n) * stored);
    return true;
  }

  if (info.KeyCompressionType > icFull) return false;
  int32_t pos = 0;
  const uint8_t* previous = nullptr;
  for (int32_t i = 0; i < n; ++i) {
    const uint8_t* e = entries + static_cast<size_t>(i) * static_cast<size_t>(width);
    int32_t leading = 0;
    // The L and T bytes held in the entry are ignored here, so stale counts cannot damage the
    // stored keys.
    if (previous != nullptr && info.KeyCompressionType != icTrailingByte) {
      leading = KSDBCommonPrefix(previous, e, info);
    }
    int32_t trailing = info.KeyCompressionType == icDuplicateByte ? 0 : KSDBTrailingZeros(e, info, leading);
    int32_t size = KSDBCompressedEntrySize(info, leading, trailing);
    // The size covers counts, key bytes and number, so one test before the first write guards the
    // whole entry.
    if (pos + size > dataSize) return false;
    if (info.KeyCompressionType != icTrailingByte) data[pos++] = static_cast<uint8_t>(leading);
    if (info.KeyCompressionType != icDuplicateByte) data[pos++] = static_cast<uint8_t>(trailing);
    bool suffix = info.KeyCompressionType != icDuplicateByte && KeepsSuffix(info, leading);
    int32_t middle = k - leading - trailing - (suffix ? kSuffixSize : 0);
    std::memcpy(data + pos, e + leading, static_cast<size_t>(middle));
    pos += middle;
    if (suffix) {
      std::memcpy(data + pos, e + k - kSuffixSize, kSuffixSize);
      pos += kSuffixSize;
    }
    std::memcpy(data + pos, e + k, 4);
    pos += 4;
    previous = e;
  }
  zeroFrom(pos);
  compressedSize = static_cast<uint16_t>(pos);
  return true;
}

namespace {

// Recomputes L (against Before, none for a first entry) and T of an entry
// and returns its new size.
int32_t Recount(const TKSDBPageKeyInfo& info, uint8_t* entry, const uint8_t* before) {
  int32_t leading = 0, trailing = 0;
  if (info.KeyCompressionType != icTrailingByte && before != nullptr) {
    leading = KSDBCommonPrefix(before, entry, info);
  }
  if (info.KeyCompressionType != icDuplicateByte) trailing = KSDBTrailingZeros(entry, info, leading);
  KSDBEntryL(entry, info) = static_cast<uint8_t>(leading);
  KSDBEntryT(entry, info) = static_cast<uint8_t>(trailing);
  return KSDBCompressedEntrySize(info, leading, trailing);
}

// Relies on the counts as they stand, so an entry's old size must be taken before Recount
// overwrites them.
int32_t StoredSize(const TKSDBPageKeyInfo& info, const uint8_t* entry) {
  return KSDBCompressedEntrySize(info, KSDBEntryL(entry, info), KSDBEntryT(entry, info));
}

}  // namespace

void KSDBUpdateKeyCompression(uint8_t pageType, const TKSDBPageKeyInfo& info, uint8_t* entries, int32_t count,
                              int32_t keyCounter, bool inserting, bool countsOnly, int32_t& compressedSize) {
  if (!KSDBIsCompressedLeaf(pageType, info) || info.KeyCompressionType > icFull) return;
  if (keyCounter < 1 || keyCounter > count) return;
  int32_t delta = 0;
  uint8_t* entry = KSDBPageEntry(entries, info, keyCounter);
  uint8_t* before = keyCounter > 1 ? KSDBPageEntry(entries, info, keyCounter - 1) : nullptr;
  uint8_t* after = keyCounter < count ? KSDBPageEntry(entries, info, keyCounter + 1) : nullptr;
  // Only the entry that follows depends on its neighbour; trailing-byte
  // compression has no such dependence.
  bool follower = after != nullptr && info.KeyCompressionType != icTrailingByte;
  if (inserting) {
    // The new entry's count bytes are not yet meaningful, so no old size is subtracted. With
    // duplicate-byte compression and KeySize 20, a new entry with L = 15 adds 10; if its follower
    // keeps L = 12, that one goes from 13 to 13 and the total grows by 10.
    delta += Recount(info, entry, before);
    if (follower) {
      delta -= StoredSize(info, after);
      delta += Recount(info, after, entry);
    }
  } else {
    // The entry is still in the array, so the follower is compared with the key before it, its
    // neighbour after the removal. Deleting a first entry of 25 bytes whose follower had L = 12
    // gives -25 - 13 + 25 = -13, as the follower is then stored whole.
    delta -= StoredSize(info, entry);
    if (follower) {
      delta -= StoredSize(info, after);
      delta += Recount(info, after, before);
    }
  }
  if (!countsOnly) compressedSize += delta;
}

int32_t KSDBCalcCompressedSize(uint8_t pageType, const TKSDBPageKeyInfo& info, const uint8_t* entries,
                               int32_t count) {
  if (!KSDBIsCompressedLeaf(pageType, info)) return 0;
  int32_t total = 0;
  // Keys are not compared, so the result is only as good as the L and T bytes in the entries.
  for (int32_t i = 1; i <= count; ++i) {
    const uint8_t* e = KSDBPageEntry(entries, info, i);
    // The first entry is stored whole whatever its count says.
    total += i == 1 ? KSDBCompressedEntrySize(info, 0, KSDBEntryT(e, info)) : StoredSize(info, e);
  }
  return total;
}

}  // namespace ksdb
