/*
 * Checks the block cipher and the older byte scrambler against known answers and against the rules
 * for whole buffers. Vector tests turn hex text into bytes, encipher them in place, compare the
 * result as upper-case hex and then decipher the same bytes back. The context carries a chaining
 * value that every single-block call moves on, so those calls need a reset between the two
 * directions, while the buffer calls need none. The fixture tests fix what happens to tail bytes
 * shorter than a block and to separate buffers under one key.
 */
#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "engine/storage/ksdbcr/blowfish.h"
#include "engine/storage/ksdbcr/md5.h"

namespace ksdb {
namespace {

// Reads two digits per byte, so "4EF9" gives 0x4E, 0xF9. Writing the bound as i + 1 < size keeps
// an empty string from underflowing and drops an odd last digit; a pair that does not start with a
// hex digit makes std::stoi throw.
std::vector<uint8_t> Hex(const std::string& hex) {
  std::vector<uint8_t> bytes;
  for (size_t i = 0; i + 1 < hex.size(); i += 2)
    bytes.push_back(static_cast<uint8_t>(std::stoi(hex.substr(i, 2), nullptr, 16)));
  return bytes;
}

// The digits must be upper case because results are compared as text with the vectors: 0x4E
// becomes '4' from the high nibble, then 'E' from the low one.
std::string ToHex(const uint8_t* bytes, size_t n) {
  static const char kHex[] = "0123456789ABCDEF";
  std::string s;
  for (size_t i = 0; i < n; ++i) {
    s += kHex[bytes[i] >> 4];
    s += kHex[bytes[i] & 0xF];
  }
  return s;
}

// The three strings are hex text of 16 digits, one 8-byte block or key each.
struct EcbCase {
  const char* key;
  const char* plain;
  const char* cipher;
};

// Eric Young's ECB test vectors.
constexpr EcbCase kEcbVectors[] = {
    {"0000000000000000", "0000000000000000", "4EF997456198DD78"},
    {"FFFFFFFFFFFFFFFF", "FFFFFFFFFFFFFFFF", "51866FD5B85ECB8A"},
    {"3000000000000000", "1000000000000001", "7D856F9A613063F2"},
    {"1111111111111111", "1111111111111111", "2466DD878B963C9D"},
    {"0123456789ABCDEF", "1111111111111111", "61F9C3802281B096"},
    {"1111111111111111", "0123456789ABCDEF", "7D0CC630AFDA1EC7"},
    {"FEDCBA9876543210", "0123456789ABCDEF", "0ACEAB0FC6A0A28D"},
    {"7CA110454A1A6E57", "01A1D6D039776742", "59C68245EB05282B"},
    {"0131D9619DC1376E", "5CD54CA83DEF57DA", "B1B8CC0B250F09A0"},
    {"07A1133E4A0B2686", "0248D43806F67172", "1730E5778BEA1DA4"},
    {"3849674C2602319E", "51454B582DDF440A", "A25E7856CF2651EB"},
    {"04B915BA43FEB5B6", "42FD443059577FA2", "353882B109CE8F1A"},
    {"0113B970FD34F2CE", "059B5E0851CF143A", "48F4D0884C379918"},
    {"0170F175468FB5E6", "0756D8E0774761D2", "432193B78951FC98"},
    {"43297FAD38E373FE", "762514B829BF486A", "13F04154D69D1AE5"},
    {"07A7137045DA2A16", "3BDD119049372802", "2EEDDA93FFD39C79"},
    {"04689104C2FD3B2F", "26955F6835AF609A", "D887E0393C2DA6E3"},
    {"37D06BB516CB7546", "164D5E404F275232", "5F99D04F5B163969"},
    {"1F08260D1AC2465E", "6B056E18759F5CCA", "4A057A3B24D3977B"},
    {"584023641ABA6176", "004BD6EF09176062", "452031C1E4FADA8E"},
    {"025816164629B007", "480D39006EE762F2", "7555AE39F59B87BD"},
    {"49793EBC79B3258F", "437540C8698F3CFA", "53C55F9CB49FC019"},
    {"4FB05E1515AB73A7", "072D43A077075292", "7A8E7BFA937E89A3"},
    {"49E95D6D4CA229BF", "02FE55778117F12A", "CF9C5D7A4986ADB5"},
    {"018310DC409B26D6", "1D9D5C5018F728C2", "D1ABB290658BC778"},
    {"1C587F1C13924FEF", "305532286D6F295A", "55CB3774D13EF201"},
    {"0101010101010101", "0123456789ABCDEF", "FA34EC4847B268B2"},
    {"1F1F1F1F0E0E0E0E", "0123456789ABCDEF", "A790795108EA3CAE"},
    {"E0FEE0FEF1FEF1FE", "0123456789ABCDEF", "C39E072D9FAC631D"},
    {"0000000000000000", "FFFFFFFFFFFFFFFF", "014933E0CDAFF6E4"},
    {"FFFFFFFFFFFFFFFF", "0000000000000000", "F21E9A77B71C49BC"},
    {"0123456789ABCDEF", "0000000000000000", "245946885754369A"},
    {"FEDCBA9876543210", "FFFFFFFFFFFFFFFF", "6B5C5A9C5D9E0A5A"},
};

// One context serves all vectors, so each Init must replace both the key schedule and the chain;
// anything left from the previous key would spoil the next row.
TEST(Blowfish, EricYoungEcbVectors) {
  auto context = std::make_unique<TKSDBBlowfishContext>();
  for (const auto& v : kEcbVectors) {
    const auto key = Hex(v.key);
    KSDBBlowfishInit(*context, key.data(), static_cast<int32_t>(key.size()));
    // From a reset chain of zeros one CBC block is one ECB block.
    auto block = Hex(v.plain);
    KSDBBlowfishEncryptCBC(*context, block.data());
    EXPECT_EQ(ToHex(block.data(), 8), v.cipher) << "key " << v.key;
    // After enciphering, the chain holds the ciphertext block. Without the reset, deciphering
    // would XOR that into the result instead of the zeros used on the way in.
    KSDBBlowfishReset(*context);
    KSDBBlowfishDecryptCBC(*context, block.data());
    EXPECT_EQ(ToHex(block.data(), 8), v.plain) << "key " << v.key;
  }
}

TEST(Blowfish, EricYoungCbcVector) {
  auto context = std::make_unique<TKSDBBlowfishContext>();
  const auto key = Hex("0123456789ABCDEFF0E1D2C3B4A59687");
  const auto iv = Hex("FEDCBA9876543210");
  KSDBBlowfishInit(*context, key.data(), static_cast<int32_t>(key.size()), iv.data());
  // The text fills 28 bytes and the zero-initialised array supplies the last four, giving 32 bytes
  // or four full blocks, so no tail is left over.
  std::array<uint8_t, 32> data{};
  std::memcpy(data.data(), "7654321 Now is the time for ", 28);
  KSDBBlowfishEncryptBuffer(*context, data.data(), data.size());
  EXPECT_EQ(ToHex(data.data(), 32),
            "6B77B4D63006DEE605B156E27403979358DEB9E7154616D959F1652BD5FF92CC");
  // No reset comes first: the call has to start again from the initial value passed to Init, or
  // the first block would come back wrong.
  KSDBBlowfishDecryptBuffer(*context, data.data(), data.size());
  EXPECT_EQ(std::memcmp(data.data(), "7654321 Now is the time for \0\0\0\0", 32), 0);
}

// Each test gets a new fixture object and so a newly keyed context. The key is the 16 digest bytes
// of a fixed string, which makes runs repeatable.
class BufferRule : public ::testing::Test {
 protected:
  void SetUp() override {
    const TMD5Digest key = KSDBMD5OfString("Keystead");
    uint8_t bytes[16];
    KSDBMD5DigestToBytes(key, bytes);
    KSDBBlowfishInit(*context_, bytes, 16);
  }
  std::unique_ptr<TKSDBBlowfishContext> context_ = std::make_unique<TKSDBBlowfishContext>();
};

TEST_F(BufferRule, TwentyBytesAreEncipheredInTheFirstSixteenOnly) {
  std::array<uint8_t, 20> plain;
  // Gives 1, 8, 15 up to 134, so the values differ and fit in a byte.
  for (size_t i = 0; i < plain.size(); ++i) plain[i] = static_cast<uint8_t>(i * 7 + 1);
  auto buffer = plain;
  KSDBBlowfishEncryptBuffer(*context_, buffer.data(), buffer.size());
  // 20 bytes are two blocks of 8 plus a tail of 4: both blocks must change and the tail must not.
  EXPECT_NE(std::memcmp(buffer.data(), plain.data(), 8), 0);
  EXPECT_NE(std::memcmp(buffer.data() + 8, plain.data() + 8, 8), 0);
  EXPECT_EQ(std::memcmp(buffer.data() + 16, plain.data() + 16, 4), 0);
  KSDBBlowfishDecryptBuffer(*context_, buffer.data(), buffer.size());
  EXPECT_EQ(buffer, plain);
}

// Seven bytes hold no full block, so the call has nothing to encipher and must not pad or write
// past the end.
TEST_F(BufferRule, ShortBufferStaysPlain) {
  uint8_t buffer[7] = {1, 2, 3, 4, 5, 6, 7};
  KSDBBlowfishEncryptBuffer(*context_, buffer, sizeof buffer);
  const uint8_t expected[7] = {1, 2, 3, 4, 5, 6, 7};
  EXPECT_EQ(std::memcmp(buffer, expected, 7), 0);
}

TEST_F(BufferRule, TheChainRestartsForEveryBuffer) {
  std::array<uint8_t, 16> first{}, second{};
  for (size_t i = 0; i < 16; ++i) first[i] = second[i] = static_cast<uint8_t>(0xA0 + i);
  KSDBBlowfishEncryptBuffer(*context_, first.data(), 16);
  KSDBBlowfishEncryptBuffer(*context_, second.data(), 16);
  EXPECT_EQ(first, second);
  // The chain is back at the initial value once a buffer is done, which is why the second call
  // gave the same bytes as the first.
  EXPECT_EQ(std::memcmp(context_->Chain, context_->InitialValue, 8), 0);

  // The same 16 bytes as two 8-byte buffers: the first block agrees, the
  // second does not (it was chained inside the one buffer only).
  std::array<uint8_t, 16> split{};
  for (size_t i = 0; i < 16; ++i) split[i] = static_cast<uint8_t>(0xA0 + i);
  // Split this way, bytes 0xA8 to 0xAF are XORed with the initial value, not with the ciphertext
  // of the first block.
  KSDBBlowfishEncryptBuffer(*context_, split.data(), 8);
  KSDBBlowfishEncryptBuffer(*context_, split.data() + 8, 8);
  EXPECT_EQ(std::memcmp(split.data(), first.data(), 8), 0);
  EXPECT_NE(std::memcmp(split.data() + 8, first.data() + 8, 8), 0);

  // Each buffer deciphers on its own, in any order.
  KSDBBlowfishDecryptBuffer(*context_, split.data() + 8, 8);
  KSDBBlowfishDecryptBuffer(*context_, second.data(), 16);
  // Index 8 held 0xA0 + 8 and index 15 held 0xA0 + 15. The second half of split came back although
  // its first half is still enciphered.
  EXPECT_EQ(split[8], 0xA8);
  EXPECT_EQ(second[15], 0xAF);
}

TEST(LegacyScrambler, IsItsOwnInverseAndChangesTheBytes) {
  std::string text = "A password and a description, long enough to wrap the counters";
  // Brings the text from 62 to 362 bytes, more than the 256 values a byte-wide counter can take.
  text += std::string(300, 'x');
  const std::string original = text;
  KSDBScrambleBuffer(text.data(), text.size(), KSDB_LEGACY_HEADER_SCRAMBLE_A, KSDB_LEGACY_HEADER_SCRAMBLE_B);
  EXPECT_NE(text, original);
  // Byte 0 is XORed with B ^ A, byte 1 with (B - 1) ^ (A + 1).
  EXPECT_EQ(static_cast<uint8_t>(text[0]),
            static_cast<uint8_t>('A' ^ KSDB_LEGACY_HEADER_SCRAMBLE_B ^ KSDB_LEGACY_HEADER_SCRAMBLE_A));
  // The casts cut B - 1 and A + 1 to a byte before the XOR, so a wrap past 0 or 255 matches byte
  // arithmetic.
  EXPECT_EQ(static_cast<uint8_t>(text[1]),
            static_cast<uint8_t>(' ' ^ static_cast<uint8_t>(KSDB_LEGACY_HEADER_SCRAMBLE_B - 1) ^
                                 static_cast<uint8_t>(KSDB_LEGACY_HEADER_SCRAMBLE_A + 1)));
  // XOR with the same sequence twice restores the text, which works only if both calls start from
  // the same pair of values.
  KSDBScrambleBuffer(text.data(), text.size(), KSDB_LEGACY_HEADER_SCRAMBLE_A, KSDB_LEGACY_HEADER_SCRAMBLE_B);
  EXPECT_EQ(text, original);
}

}  // namespace
}  // namespace ksdb
