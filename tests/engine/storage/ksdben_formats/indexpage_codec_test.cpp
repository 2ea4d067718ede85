// Index page images: every leaf encoding round-trips, counts follow the
// stored-form rules, and damaged pages are refused without reading past the
// page.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <random>
#include <vector>

#include "engine/storage/ksdben/indexpage_codec.h"
#include "engine/storage/ksdben/indexpage_reader.h"

namespace ksdb {
namespace {

// Builds page entries in memory, encodes them into a page's data area and compares the result with
// what the decoder and the entry-by-entry reader make of it. RandomKeys supplies sorted keys
// without duplicates, and MakeEntries adds them one at a time, updating the compressed size as it
// goes. The random tests then run encode, check and decode in that order and compare whole
// entries. The remaining tests use small fixed pages to pin down the limits of the shared-prefix
// and trailing-zero counts, the node layout and the images that must be refused. The random
// generators have fixed seeds, so a failure can be repeated.
constexpr int32_t kPageSize = 4096;
constexpr int32_t kDataSize = kPageSize - KSDB_PAGE_HEADER_SIZE;

using Key = std::vector<uint8_t>;

// Sorted random keys built to stress the compression: long shared prefixes,
// runs of trailing zeros before the record-ID suffix, and keys that differ
// only in their last byte.
std::vector<Key> RandomKeys(std::mt19937& rng, int keySize, int count) {
  std::vector<Key> keys;
  std::uniform_int_distribution<int> byte(0, 255), coin(0, 3);
  Key prefix(keySize);
  for (auto& b : prefix) b = static_cast<uint8_t>(byte(rng));
  for (int i = 0; i < count; ++i) {
    Key k = prefix;
    // The shared length may be the whole key, which repeats the prefix exactly. Such duplicates
    // are removed at the end, so the result can be shorter than count but is not empty when count
    // is at least 1.
    int shared = std::uniform_int_distribution<int>(0, keySize)(rng);
    for (int j = shared; j < keySize; ++j) k[j] = static_cast<uint8_t>(byte(rng));
    if (coin(rng) == 0) {  // a zero tail, possibly over the whole key
      int zeros = std::uniform_int_distribution<int>(0, keySize)(rng);
      std::fill(k.end() - zeros, k.end(), 0);
    }
    // The last four bytes are left alone, since they stand for the record-ID suffix. Shorter keys
    // have no room for one and would give the distribution an invalid range.
    if (coin(rng) == 0 && keySize >= 4) {  // a zero run before a suffix
      int zeros = std::uniform_int_distribution<int>(0, keySize - 4)(rng);
      std::fill(k.end() - 4 - zeros, k.end() - 4, 0);
    }
    keys.push_back(k);
  }
  // Entries are compressed against the key before them, so the keys must be in page order, which
  // is plain byte order.
  std::sort(keys.begin(), keys.end());
  keys.erase(std::unique(keys.begin(), keys.end()), keys.end());
  return keys;
}

// Entries for Keys, with the counts that the bookkeeping would give them.
std::vector<uint8_t> MakeEntries(const TKSDBPageKeyInfo& info, uint8_t pageType, const std::vector<Key>& keys,
                                 int32_t& compressedSize) {
  std::vector<uint8_t> entries;
  compressedSize = 0;
  int32_t count = 0;
  for (size_t i = 0; i < keys.size(); ++i) {
    // Growing the vector can move its storage, so the entry pointer is taken after the resize, not
    // kept from an earlier round.
    entries.resize(entries.size() + KSDBPageEntrySize(info));
    ++count;
    uint8_t* e = KSDBPageEntry(entries.data(), info, count);
    std::memcpy(e, keys[i].data(), info.KeySize);
    KSDBSetEntryNumber(e, info, static_cast<int32_t>(1000 + i));
    KSDBSetEntryLowerCount(e, info, static_cast<int32_t>(i * 3));
    // The update compares the new key with its predecessor, so it comes after the key has been
    // copied in. The count is passed twice, as the number of keys and as the position of the one
    // just added at the end.
    KSDBUpdateKeyCompression(pageType, info, entries.data(), count, count, true, false, compressedSize);
  }
  return entries;
}

// One combination of leaf encoding, uniqueness and key size. Uniqueness matters because keys of a
// non-unique index end in a 4-byte record ID that compression leaves whole.
struct EncodingCase {
  uint8_t compression;
  bool unique;
  uint16_t keySize;
};

class LeafEncodingTest : public ::testing::TestWithParam<EncodingCase> {};

TEST_P(LeafEncodingTest, RoundTripsRandomKeys) {
  const EncodingCase c = GetParam();
  TKSDBPageKeyInfo info{c.keySize, c.unique, c.compression, false};
  std::mt19937 rng(c.keySize * 31 + c.compression * 7 + c.unique);
  for (int round = 0; round < 40; ++round) {
    // The largest stored entry is the whole key, a 4-byte record number and two count bytes.
    // Dividing by that size ensures that even keys with nothing in common fit: for 12-byte keys,
    // 4083 / 18 = 226.
    int fit = kDataSize / (c.keySize + 6);
    std::vector<Key> keys = RandomKeys(rng, c.keySize, std::uniform_int_distribution<int>(1, fit)(rng));
    int32_t size = 0;
    std::vector<uint8_t> entries = MakeEntries(info, ptLeaf, keys, size);
    // The size added up key by key has to match the size computed from the finished entries.
    ASSERT_EQ(size, KSDBCalcCompressedSize(ptLeaf, info, entries.data(), int32_t(keys.size())));

    TKSDBPageHeader header;
    header.PageType = ptLeaf;
    header.NumberOfKeys = static_cast<uint16_t>(keys.size());
    // The area is filled with a pattern first, so old contents left behind the last entry would be
    // seen by the zero check below.
    std::vector<uint8_t> data(kDataSize, 0xCC);
    uint16_t written = 0;
    ASSERT_TRUE(KSDBEncodePageEntries(header, info, entries.data(), data.data(), kDataSize, written));
    if (c.compression != icNone) {
      EXPECT_EQ(written, size) << "the counted size is the encoded size";
    }
    // Whatever the area held before, the bytes after the entries are zeros.
    const size_t used = c.compression != icNone ? written : keys.size() * (c.keySize + 4u);
    ASSERT_TRUE(std::all_of(data.begin() + static_cast<std::ptrdiff_t>(used), data.end(),
                            [](uint8_t b) { return b == 0; }));

    std::vector<uint8_t> decoded(entries.size(), 0xDD);
    // The shape check comes before decoding: it compares the number of keys and the page type with
    // the key layout and the size of the area.
    ASSERT_TRUE(KSDBCheckPageShape(header, info, kDataSize));
    ASSERT_TRUE(KSDBDecodePageEntries(header, info, data.data(), kDataSize, decoded.data()));
    // Every byte of an entry is decoded, whatever the memory held: a leaf
    // keeps no counts, an uncompressed one no L and T.
    for (size_t i = 1; i <= keys.size(); ++i) {
      std::vector<uint8_t> expected(KSDBPageEntry(entries.data(), info, int32_t(i)),
                                    KSDBPageEntry(entries.data(), info, int32_t(i)) + KSDBPageEntrySize(info));
      // MakeEntries gave each entry a lower count, but a leaf does not store one, so the decoded
      // entry must hold zero there and not the 0xDD it started with.
      KSDBSetEntryLowerCount(expected.data(), info, 0);
      if (c.compression == icNone) KSDBEntryL(expected.data(), info) = KSDBEntryT(expected.data(), info) = 0;
      const uint8_t* d = KSDBPageEntry(decoded.data(), info, int32_t(i));
      ASSERT_EQ(0, std::memcmp(d, keys[i - 1].data(), c.keySize)) << "key " << i;
      ASSERT_EQ(std::vector<uint8_t>(d, d + KSDBPageEntrySize(info)), expected) << "entry " << i;
    }
  }
}

INSTANTIATE_TEST_SUITE_P(AllEncodings, LeafEncodingTest,
                         ::testing::Values(EncodingCase{icNone, true, 12}, EncodingCase{icDuplicateByte, true, 12},
                                           EncodingCase{icDuplicateByte, false, 300},
                                           EncodingCase{icTrailingByte, true, 40},
                                           EncodingCase{icTrailingByte, false, 40},
                                           EncodingCase{icTrailingByte, false, 300}, EncodingCase{icFull, true, 40},
                                           EncodingCase{icFull, false, 9}, EncodingCase{icFull, false, 300},
                                           EncodingCase{icFull, false, 68}, EncodingCase{icFull, true, 5}));

TEST(IndexPageCodecTest, LongSharedPrefixStoresAtMost254) {
  TKSDBPageKeyInfo info{400, true, icDuplicateByte, false};
  std::vector<Key> keys;
  for (int i = 0; i < 3; ++i) {
    Key k(400, 'p');
    k[399] = static_cast<uint8_t>('a' + i);
    keys.push_back(k);
  }
  // Neighbouring keys share 399 bytes, but the count recorded for them stops at 254. The first key
  // is stored whole in 400 + 5 bytes and each of the others in 400 - 254 + 5 = 151, which makes
  // 707. The 5 is the record number and one count byte.
  int32_t size = 0;
  std::vector<uint8_t> entries = MakeEntries(info, ptLeaf, keys, size);
  EXPECT_EQ(KSDBEntryL(KSDBPageEntry(entries.data(), info, 1), info), 0);
  EXPECT_EQ(KSDBEntryL(KSDBPageEntry(entries.data(), info, 2), info), 254);
  EXPECT_EQ(KSDBEntryL(KSDBPageEntry(entries.data(), info, 3), info), 254);
  EXPECT_EQ(size, (400 + 5) + 2 * (400 - 254 + 5));
}

TEST(IndexPageCodecTest, TrailingZerosKeepTheRecordIDSuffix) {
  // Non-unique: 6 bytes of field, then a suffix that itself ends in zeros.
  const uint8_t nonUnique[10] = {1, 'A', 0, 0, 0, 0, 0x80, 0, 1, 0};
  TKSDBPageKeyInfo info{10, false, icTrailingByte, false};
  // Counting begins in front of the four suffix bytes: bytes 2 to 5 are zero, which gives 4, and
  // the zero at the end of the suffix is not counted.
  EXPECT_EQ(KSDBTrailingZeros(nonUnique, info, 0), 4);
  info.KeyCompressionType = icFull;
  EXPECT_EQ(KSDBTrailingZeros(nonUnique, info, 2), 4);
  // With 6 bytes already shared, the 4 bytes that remain are the suffix itself, so no field byte
  // is left to drop.
  EXPECT_EQ(KSDBTrailingZeros(nonUnique, info, 6), 0) << "K - L < 5 drops nothing";
  // Unique: every trailing zero goes.
  const uint8_t unique[6] = {1, 'A', 'B', 0, 0, 0};
  TKSDBPageKeyInfo u{6, true, icFull, false};
  EXPECT_EQ(KSDBTrailingZeros(unique, u, 0), 3);
  // The key ends in three zeros, but the shared prefix already covers four of its six bytes.
  // Without this limit the two counts together would exceed the key size.
  EXPECT_EQ(KSDBTrailingZeros(unique, u, 4), 2) << "at most what L leaves";
}

TEST(IndexPageCodecTest, DeletingTheFirstKeyMakesTheNextOneWhole) {
  TKSDBPageKeyInfo info{8, true, icFull, false};
  std::vector<Key> keys = {{1, 2, 3, 4, 5, 0, 0, 0}, {1, 2, 3, 4, 6, 0, 0, 0}, {1, 2, 3, 7, 7, 7, 0, 0}};
  int32_t size = 0;
  std::vector<uint8_t> entries = MakeEntries(info, ptLeaf, keys, size);
  EXPECT_EQ(KSDBEntryL(KSDBPageEntry(entries.data(), info, 2), info), 4);
  // The update runs while the deleted key is still in place, because it needs the old entry and
  // its successor. The second key shared 4 bytes with the first and must now be whole. The size
  // goes from 11 + 7 + 9 = 27 to 11 + 9 = 20.
  KSDBUpdateKeyCompression(ptLeaf, info, entries.data(), 3, 1, false, false, size);
  entries.erase(entries.begin(), entries.begin() + KSDBPageEntrySize(info));
  EXPECT_EQ(KSDBEntryL(KSDBPageEntry(entries.data(), info, 1), info), 0);
  EXPECT_EQ(size, KSDBCalcCompressedSize(ptLeaf, info, entries.data(), 2));
}

TEST(IndexPageCodecTest, NodePagesKeepLowerCountsUnlessNoStatistics) {
  for (bool noStats : {false, true}) {
    TKSDBPageKeyInfo info{6, true, icFull, noStats};  // nodes are never compressed
    std::vector<Key> keys = {{1, 0, 0, 0, 0, 1}, {1, 0, 0, 0, 0, 2}};
    int32_t size = 0;
    std::vector<uint8_t> entries = MakeEntries(info, ptNode, keys, size);
    // Node entries add nothing to the compressed size, even though the index itself asks for full
    // compression.
    EXPECT_EQ(size, 0);
    TKSDBPageHeader h;
    h.PageType = ptNode;
    h.NumberOfKeys = 2;
    std::vector<uint8_t> data(kDataSize);
    uint16_t written;
    ASSERT_TRUE(KSDBEncodePageEntries(h, info, entries.data(), data.data(), kDataSize, written));
    EXPECT_EQ(KSDBGetInt32(data.data() + 6), 1000);
    if (noStats) {
      // Without statistics a node entry is the 6-byte key and the 4-byte number, so the second key
      // starts at 10. With them a 4-byte count follows, the second entry starts at 14 and its
      // count lies 10 bytes further on.
      EXPECT_EQ(0, std::memcmp(data.data() + 10, keys[1].data(), 6));
    } else {
      EXPECT_EQ(KSDBGetInt32(data.data() + 14 + 10), 3);
    }
    std::vector<uint8_t> decoded(entries.size(), 0xDD);
    ASSERT_TRUE(KSDBDecodePageEntries(h, info, data.data(), kDataSize, decoded.data()));
    const uint8_t* second = KSDBPageEntry(decoded.data(), info, 2);
    // A count that was not stored comes back as zero, not as the 0xDD the memory held before.
    EXPECT_EQ(KSDBEntryLowerCount(second, info), noStats ? 0 : 3);
    EXPECT_EQ(KSDBEntryNumber(second, info), 1001);
    EXPECT_EQ(KSDBEntryL(second, info), 0);
    EXPECT_EQ(KSDBEntryT(second, info), 0);
  }
}

TEST(IndexPageCodecTest, DamagedPagesAreRefused) {
  TKSDBPageKeyInfo info{10, true, icFull, false};
  TKSDBPageHeader h;
  h.PageType = ptLeaf;
  std::vector<uint8_t> data(64, 0);
  // There is room for more entries than the tests below claim, so the refusals come from the page
  // image and not from a small target.
  std::vector<uint8_t> entries(40 * KSDBPageEntrySize(info));

  h.NumberOfKeys = 1;
  data[0] = 0;
  data[1] = 11;  // T above the key size
  EXPECT_FALSE(KSDBDecodePageEntries(h, info, data.data(), 64, entries.data()));
  data[1] = 3;
  EXPECT_TRUE(KSDBDecodePageEntries(h, info, data.data(), 64, entries.data()));

  h.NumberOfKeys = 2;
  // The first entry takes two count bytes, 7 key bytes after dropping 3 zeros, and a 4-byte
  // number, so the second begins at 13. Its counts 8 and 3 would each pass alone, but together
  // they exceed the 10-byte key.
  data[13] = 8;  // second entry: L + T above the key size
  data[14] = 3;
  EXPECT_FALSE(KSDBDecodePageEntries(h, info, data.data(), 64, entries.data()));

  h.NumberOfKeys = 12;  // entries that run past the data area
  // Zero counts mean whole keys of 2 + 10 + 4 = 16 bytes. Four of them fill the 64 bytes, and the
  // fifth would lie outside.
  std::fill(data.begin(), data.end(), 0);
  EXPECT_FALSE(KSDBDecodePageEntries(h, info, data.data(), 64, entries.data()));

  TKSDBPageKeyInfo nonUnique{10, false, icTrailingByte, false};
  h.NumberOfKeys = 1;
  // This encoding has a single count byte in front of the key. Of 10 key bytes the last 4 are the
  // suffix, so at most 6 can be dropped.
  data[0] = 7;  // would eat into the record-ID suffix
  EXPECT_FALSE(KSDBDecodePageEntries(h, nonUnique, data.data(), 64, entries.data()));

  TKSDBPageKeyInfo plain{10, true, icNone, false};
  h.NumberOfKeys = 5;  // 5 x 14 bytes do not fit in 64
  EXPECT_FALSE(KSDBCheckPageShape(h, plain, 64));
  h.NumberOfKeys = 4;
  EXPECT_TRUE(KSDBCheckPageShape(h, plain, 64));
  h.PageType = 9;
  EXPECT_FALSE(KSDBCheckPageShape(h, plain, 64));
  h.NumberOfKeys = 0;
  EXPECT_TRUE(KSDBCheckPageShape(h, plain, 64)) << "a free page's type means nothing";
  TKSDBPageKeyInfo noSlot{};
  h.PageType = ptLeaf;
  h.NumberOfKeys = 1;
  // A valid page type is not enough: key info left at its defaults cannot describe a page that has
  // keys.
  EXPECT_FALSE(KSDBCheckPageShape(h, noSlot, 64));
}

// The stored form read entry by entry, as a range read does, against the
// decoder: the same keys and numbers in the same order, and the check
// refuses exactly the images the decoder refuses, however they are damaged.
TEST(IndexPageCodecTest, StoredReaderAndCheckAgreeWithTheDecoder) {
  const EncodingCase cases[] = {{icNone, true, 12},          {icNone, false, 9},           {icDuplicateByte, true, 12},
                                {icDuplicateByte, false, 300}, {icTrailingByte, false, 40}, {icFull, true, 40},
                                {icFull, false, 9},            {icFull, true, 5}};
  std::mt19937 rng(57);
  // Counts the damaged images that were refused. Random changes can be harmless, and without this
  // count the test could pass without reaching the refusal paths.
  int damagedRefused = 0;
  for (const EncodingCase& c : cases) {
    TKSDBPageKeyInfo info{c.keySize, c.unique, c.compression, false};
    for (int round = 0; round < 60; ++round) {
      const int fit = kDataSize / (c.keySize + 6);
      std::vector<Key> keys = RandomKeys(rng, c.keySize, std::uniform_int_distribution<int>(1, fit)(rng));
      int32_t size = 0;
      std::vector<uint8_t> entries = MakeEntries(info, ptLeaf, keys, size);
      TKSDBPageHeader header;
      header.PageType = ptLeaf;
      header.NumberOfKeys = static_cast<uint16_t>(keys.size());
      std::vector<uint8_t> data(kDataSize);
      uint16_t written = 0;
      ASSERT_TRUE(KSDBEncodePageEntries(header, info, entries.data(), data.data(), kDataSize, written));
      const bool compressed = c.compression != icNone;
      const int32_t stored = compressed ? written : header.NumberOfKeys * (c.keySize + 4);
      // Every other round the image is damaged: bytes changed at random, or
      // the area cut short.
      int32_t dataSize = kDataSize;
      if (round % 2 == 1) {
        std::uniform_int_distribution<int32_t> at(0, std::max<int32_t>(stored - 1, 0));
        for (int i = 0; i < 3; ++i) data[static_cast<size_t>(at(rng))] = static_cast<uint8_t>(rng());
        // Half of the damaged rounds also end the area before the last stored byte; the others
        // keep the full area and have only the changed bytes.
        if (round % 4 == 1) dataSize = at(rng);
      }
      std::vector<uint8_t> decoded(entries.size());
      // The decoder runs only on a page whose shape was accepted. Its verdict is the reference for
      // both the check and the reader, whatever the damage did.
      const bool decodes = KSDBCheckPageShape(header, info, dataSize) &&
                           KSDBDecodePageEntries(header, info, data.data(), dataSize, decoded.data());
      // An uncompressed leaf is read where its entries lie.
      int32_t used = compressed ? -1 : stored;
      if (compressed) {
        ASSERT_EQ(KSDBCheckCompressedEntries(header, info, data.data(), dataSize, used), decodes) << "round " << round;
      }
      TKSDBStoredLeafReader reader(info, data.data(), dataSize, header.NumberOfKeys);
      ASSERT_EQ(reader.RandomAccess(), !compressed);
      int32_t n = 0;
      while (reader.Next()) {
        ++n;
        // The reader can still deliver keys before it meets the damage. They are not compared,
        // because the decoder gave up and its entries may be incomplete.
        if (!decodes) continue;
        const uint8_t* e = KSDBPageEntry(decoded.data(), info, n);
        ASSERT_EQ(0, std::memcmp(reader.Key(), e, c.keySize)) << "key " << n;
        ASSERT_EQ(reader.Number(), KSDBEntryNumber(e, info)) << "key " << n;
        if (!compressed) {
          // KeyAt counts from 0, while the page entries and n count from 1. It is tried on plain
          // leaves only, where entries of equal size can be reached directly.
          ASSERT_EQ(0, std::memcmp(reader.KeyAt(n - 1), e, c.keySize)) << "key " << n;
        }
      }
      EXPECT_EQ(reader.Damaged(), !decodes);
      if (decodes) {
        EXPECT_EQ(n, header.NumberOfKeys);
        // The length is compared only for undamaged images: a changed count byte can leave a page
        // that still decodes but takes a different number of bytes.
        if (round % 2 == 0) {
          EXPECT_EQ(used, stored);
        }
      } else {
        ++damagedRefused;
      }
    }
  }
  EXPECT_GT(damagedRefused, 10) << "the damage reaches the check";
}

TEST(IndexPageCodecTest, EncoderRefusesEntriesThatDoNotFit) {
  TKSDBPageKeyInfo info{20, true, icNone, false};
  std::vector<uint8_t> entries(4 * KSDBPageEntrySize(info), 1);
  TKSDBPageHeader h;
  h.PageType = ptLeaf;
  h.NumberOfKeys = 4;
  std::vector<uint8_t> data(96);
  uint16_t written;
  // Four plain entries of 20 + 4 bytes need exactly 96. One byte less is refused, and an exact fit
  // is accepted.
  EXPECT_FALSE(KSDBEncodePageEntries(h, info, entries.data(), data.data(), 95, written));
  EXPECT_TRUE(KSDBEncodePageEntries(h, info, entries.data(), data.data(), 96, written));
}

}  // namespace
}  // namespace ksdb
