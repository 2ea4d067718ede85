// Index pages from outside bytes: the page codec must refuse or decode every
// image inside its bounds, and what it decodes must encode and decode again
// to the same entries.  A leaf read in its stored form, as a range read
// reads it, must give the decoder's keys and be refused exactly where the
// decoder refuses it.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "engine/storage/ksdben/indexpage_codec.h"
#include "engine/storage/ksdben/indexpage_reader.h"

using namespace ksdb;

namespace {

void CheckStoredLeaf(const TKSDBPageHeader& header, const TKSDBPageKeyInfo& info, const uint8_t* data,
                     int32_t dataSize, const std::vector<uint8_t>& entries, bool decodes) {
  if (KSDBIsCompressedLeaf(header.PageType, info)) {
    int32_t used = 0;
    if (KSDBCheckCompressedEntries(header, info, data, dataSize, used) != decodes) abort();
    if (decodes && (used < 0 || used > dataSize)) abort();
  }
  TKSDBStoredLeafReader reader(info, data, dataSize, header.NumberOfKeys);
  int32_t n = 0;
  while (reader.Next()) {
    ++n;
    if (!decodes) continue;
    const uint8_t* e = KSDBPageEntry(entries.data(), info, n);
    if (std::memcmp(reader.Key(), e, info.KeySize) != 0 || reader.Number() != KSDBEntryNumber(e, info)) abort();
  }
  if (reader.Damaged() == decodes || (decodes && n != header.NumberOfKeys)) abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // Four bytes choose the key properties and the page size; the rest is the
  // page image (padded with zeros to the page size).
  if (size < 4) return 0;
  TKSDBPageKeyInfo info;
  info.KeySize = static_cast<uint16_t>((data[0] | (data[1] << 8)) % (KSDB_MAX_KEY_SIZE + 16));
  info.KeyUnique = data[2] & 1;
  info.KeyCompressionType = static_cast<uint8_t>((data[2] >> 1) & 7);
  info.NoKeyStatistics = data[2] & 0x10;
  const int32_t pageSize = 1024 << (data[3] % 5);  // 1024 .. 16384
  const int32_t dataSize = pageSize - KSDB_PAGE_HEADER_SIZE;
  std::vector<uint8_t> image(static_cast<size_t>(pageSize), 0);
  std::memcpy(image.data(), data + 4, std::min<size_t>(size - 4, image.size()));

  TKSDBPageHeader header;
  header.Decode(image.data());
  if (!KSDBCheckPageShape(header, info, dataSize)) return 0;
  size_t entriesSize = header.PageType == ptData
                           ? static_cast<size_t>(dataSize)
                           : static_cast<size_t>(header.NumberOfKeys) * KSDBPageEntrySize(info);
  std::vector<uint8_t> entries(entriesSize);
  const bool decodes =
      KSDBDecodePageEntries(header, info, image.data() + KSDB_PAGE_HEADER_SIZE, dataSize, entries.data());
  if (KSDBIsLeafPage(header.PageType) && header.NumberOfKeys > 0) {
    CheckStoredLeaf(header, info, image.data() + KSDB_PAGE_HEADER_SIZE, dataSize, entries, decodes);
  }
  if (!decodes) return 0;

  // Exercise the bookkeeping on what was decoded.
  int32_t n = header.NumberOfKeys;
  if (header.PageType != ptData) {
    int32_t compressed = KSDBCalcCompressedSize(header.PageType, info, entries.data(), n);
    if (n > 0) KSDBUpdateKeyCompression(header.PageType, info, entries.data(), n, 1 + (n / 2), true, false, compressed);
  }

  std::vector<uint8_t> again(static_cast<size_t>(dataSize));
  uint16_t written = 0;
  if (!KSDBEncodePageEntries(header, info, entries.data(), again.data(), dataSize, written)) return 0;
  std::vector<uint8_t> decoded(entriesSize);
  if (!KSDBDecodePageEntries(header, info, again.data(), dataSize, decoded.data())) abort();
  const int32_t width = header.PageType == ptData ? dataSize : KSDBPageEntrySize(info);
  for (int32_t i = 0; i < (header.PageType == ptData ? 1 : n); ++i) {
    // Keys and numbers survive; the counts are recomputed by the encoder.
    const uint8_t* a = entries.data() + static_cast<size_t>(i) * width;
    const uint8_t* b = decoded.data() + static_cast<size_t>(i) * width;
    size_t compared = header.PageType == ptData ? static_cast<size_t>(dataSize) : info.KeySize + 4u;
    if (std::memcmp(a, b, compared) != 0) abort();
  }
  return 0;
}
