/*
 * Checks MD5 digests against known answers, then checks that splitting the input, exporting the
 * digest as bytes and finishing a context behave as callers need. The one-shot KSDBMD5OfString is
 * the reference for the stepwise path, where Init, any number of Updates and Final must run in
 * that order on one context.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "engine/storage/ksdbcr/md5.h"

namespace ksdb {
namespace {

struct DigestCase {
  const char* input;
  const char* digest;
};

// The test suite of RFC 1321, appendix A.5.
constexpr DigestCase kRfc1321Suite[] = {
    {"", "D41D8CD98F00B204E9800998ECF8427E"},
    {"a", "0CC175B9C0F1B6A831C399E269772661"},
    {"abc", "900150983CD24FB0D6963F7D28E17F72"},
    {"message digest", "F96B697D7CB7938D525A2F31AAF161D0"},
    {"abcdefghijklmnopqrstuvwxyz", "C3FCD3D76192E4007DFB496CCA67E13B"},
    {"ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789",
     "D174AB98D277D9F5A5611C2C9F419D9F"},
    {"12345678901234567890123456789012345678901234567890123456789012345678901234567890",
     "57EDF4A22BE3C955AC49DA2E2107B67A"},
};

TEST(MD5, Rfc1321Suite) {
  for (const auto& c : kRfc1321Suite) {
    EXPECT_EQ(KSDBMD5DigestToStr(KSDBMD5OfString(c.input)), c.digest) << '"' << c.input << '"';
  }
}

TEST(MD5, PiecewiseUpdatesGiveTheSameDigest) {
  // Lengths around the 56- and 64-byte padding boundaries, fed in pieces of
  // every size from 1 to 70.
  std::string text;
  for (int i = 0; i < 300; ++i) text += static_cast<char>('A' + i % 53);
  // Padding adds one marker byte and an 8-byte length: 55 + 1 + 8 = 64 just fits one block, while
  // 56 needs a second. 119 and 120 straddle the same edge one block later.
  for (size_t length : {55u, 56u, 57u, 63u, 64u, 65u, 119u, 120u, 300u}) {
    const std::string part = text.substr(0, length);
    const TMD5Digest whole = KSDBMD5OfString(part);
    for (size_t piece = 1; piece <= 70; ++piece) {
      TMD5Context context;
      KSDBMD5Init(context);
      // The last piece is clamped: 57 bytes in pieces of 10 are five full pieces and one of 7.
      for (size_t at = 0; at < part.size(); at += piece)
        KSDBMD5Update(context, part.data() + at, std::min(piece, part.size() - at));
      TMD5Digest digest;
      KSDBMD5Final(digest, context);
      ASSERT_TRUE(KSDBMD5DigestsMatch(digest, whole)) << length << " in pieces of " << piece;
    }
  }
}

TEST(MD5, DigestBytesAreTheStandardOrder) {
  const TMD5Digest digest = KSDBMD5OfString("abc");
  uint8_t bytes[16];
  KSDBMD5DigestToBytes(digest, bytes);
  EXPECT_EQ(bytes[0], 0x90);
  EXPECT_EQ(bytes[15], 0x72);
  EXPECT_EQ(digest.A, 0x98500190u);  // bytes 90 01 50 98, little-endian
  EXPECT_FALSE(KSDBMD5DigestsMatch(digest, KSDBMD5OfString("abd")));
}

TEST(MD5, FinalClearsTheContext) {
  TMD5Context context;
  KSDBMD5Init(context);
  KSDBMD5Update(context, "secret", 6);
  TMD5Digest digest;
  KSDBMD5Final(digest, context);
  const TMD5Context zero{};
  // Final must wipe buffered input along with the state. An all-zero state is not MD5's starting
  // state, so the context needs Init before it is used again.
  EXPECT_EQ(std::memcmp(&context, &zero, sizeof context), 0);
}

}  // namespace
}  // namespace ksdb
