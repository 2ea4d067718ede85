/*
 * Computes MD5 digests, either in one call or piecewise through Init, any number of Updates and
 * Final. Update counts the bits, transforms each full 64-byte block into the four state words and
 * keeps the remainder in the context's buffer. Final pads through Update itself, copies the state
 * out as the digest and wipes the context. The remaining functions turn a digest into bytes or
 * text, or compare two of them.
 */
#include "engine/storage/ksdbcr/md5.h"

#include <cstring>
#include <utility>

namespace ksdb {

namespace {

// n must lie between 1 and 31, since shifting a 32-bit value by 32 is undefined; the shifts in
// kShift run from 4 to 23.
inline uint32_t RotateLeft(uint32_t x, int n) { return (x << n) | (x >> (32 - n)); }

inline uint32_t LoadLE32(const uint8_t* p) {
  return static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) |
         (static_cast<uint32_t>(p[2]) << 16) | (static_cast<uint32_t>(p[3]) << 24);
}

// Lowest byte first: 0x67452301 is stored as 01 23 45 67.
inline void StoreLE32(uint8_t* p, uint32_t v) {
  p[0] = static_cast<uint8_t>(v);
  p[1] = static_cast<uint8_t>(v >> 8);
  p[2] = static_cast<uint8_t>(v >> 16);
  p[3] = static_cast<uint8_t>(v >> 24);
}

// Sines and shifts of the four rounds, in step order.
constexpr uint32_t kT[64] = {
    0xd76aa478, 0xe8c7b756, 0x242070db, 0xc1bdceee, 0xf57c0faf, 0x4787c62a, 0xa8304613, 0xfd469501,
    0x698098d8, 0x8b44f7af, 0xffff5bb1, 0x895cd7be, 0x6b901122, 0xfd987193, 0xa679438e, 0x49b40821,
    0xf61e2562, 0xc040b340, 0x265e5a51, 0xe9b6c7aa, 0xd62f105d, 0x02441453, 0xd8a1e681, 0xe7d3fbc8,
    0x21e1cde6, 0xc33707d6, 0xf4d50d87, 0x455a14ed, 0xa9e3e905, 0xfcefa3f8, 0x676f02d9, 0x8d2a4c8a,
    0xfffa3942, 0x8771f681, 0x6d9d6122, 0xfde5380c, 0xa4beea44, 0x4bdecfa9, 0xf6bb4b60, 0xbebfbc70,
    0x289b7ec6, 0xeaa127fa, 0xd4ef3085, 0x04881d05, 0xd9d4d039, 0xe6db99e5, 0x1fa27cf8, 0xc4ac5665,
    0xf4292244, 0x432aff97, 0xab9423a7, 0xfc93a039, 0x655b59c3, 0x8f0ccc92, 0xffeff47d, 0x85845dd1,
    0x6fa87e4f, 0xfe2ce6e0, 0xa3014314, 0x4e0811a1, 0xf7537e82, 0xbd3af235, 0x2ad7d2bb, 0xeb86d391};
// One row per round, repeated every four steps: step 21 is in round 1 at place 1 and rotates by 9.
constexpr int kShift[4][4] = {{7, 12, 17, 22}, {5, 9, 14, 20}, {4, 11, 16, 23}, {6, 10, 15, 21}};

// Step I of the 64: its function, word and shift are constants, so that the
// steps unroll into straight code.
template <int I>
inline void Step(uint32_t& a, uint32_t& b, uint32_t& c, uint32_t& d, const uint32_t x[16]) {
  constexpr int round = I / 16;
  uint32_t f;
  int g;
  if constexpr (round == 0) {
    f = (b & c) | (~b & d);
    g = I;
  } else if constexpr (round == 1) {
    f = (b & d) | (c & ~d);
    // Steps 16, 17 and 18 read words 1, 6 and 11. The factors 5, 3 and 7 share no divisor with 16,
    // so each round reads every word exactly once.
    g = (5 * I + 1) % 16;
  } else if constexpr (round == 2) {
    f = b ^ c ^ d;
    g = (3 * I + 5) % 16;
  } else {
    f = c ^ (b | ~d);
    g = (7 * I) % 16;
  }
  const uint32_t next = b + RotateLeft(a + f + x[g] + kT[I], kShift[round][I % 4]);
  a = d;
  d = c;
  c = b;
  b = next;
}

// The comma fold runs its operands from left to right, which keeps the steps in order; each one
// depends on the result of the one before.
template <int... I>
inline void Steps(uint32_t& a, uint32_t& b, uint32_t& c, uint32_t& d, const uint32_t x[16],
                  std::integer_sequence<int, I...>) {
  (Step<I>(a, b, c, d, x), ...);
}

void Transform(uint32_t state[4], const uint8_t block[64]) {
  uint32_t x[16];
  for (int i = 0; i < 16; ++i) x[i] = LoadLE32(block + 4 * i);
  uint32_t a = state[0], b = state[1], c = state[2], d = state[3];
  Steps(a, b, c, d, x, std::make_integer_sequence<int, 64>{});
  // Adding to the old state, not replacing it, carries the earlier blocks into the result.
  state[0] += a;
  state[1] += b;
  state[2] += c;
  state[3] += d;
}

}  // namespace

void KSDBMD5Init(TMD5Context& context) {
  context.State[0] = 0x67452301;
  context.State[1] = 0xefcdab89;
  context.State[2] = 0x98badcfe;
  context.State[3] = 0x10325476;
  context.Count[0] = 0;
  context.Count[1] = 0;
  std::memset(context.Buffer, 0, sizeof context.Buffer);
}

void KSDBMD5Update(TMD5Context& context, const void* data, size_t count) {
  const uint8_t* input = static_cast<const uint8_t*>(data);
  // Bytes waiting in the buffer, derived from the bit count: after 100 bytes the count is 800, and
  // 800 / 8 mod 64 is 36. It must be read before the count is raised below.
  size_t used = (context.Count[0] >> 3) & 0x3F;
  const uint64_t bits = (static_cast<uint64_t>(context.Count[1]) << 32 | context.Count[0]) +
                        (static_cast<uint64_t>(count) << 3);
  context.Count[0] = static_cast<uint32_t>(bits);
  context.Count[1] = static_cast<uint32_t>(bits >> 32);
  // A partly filled buffer is completed first. With 6 bytes waiting and 100 arriving, 58 fill the
  // block, it is transformed, and the other 42 are buffered at the end.
  if (used > 0) {
    const size_t room = 64 - used;
    if (count < room) {
      std::memcpy(context.Buffer + used, input, count);
      return;
    }
    std::memcpy(context.Buffer + used, input, room);
    Transform(context.State, context.Buffer);
    input += room;
    count -= room;
  }
  // Whole blocks are read straight from the input without passing through the buffer.
  for (; count >= 64; input += 64, count -= 64) Transform(context.State, input);
  if (count > 0) std::memcpy(context.Buffer, input, count);
}

// The context is all zeros afterwards, so it needs KSDBMD5Init before it can serve another digest.
void KSDBMD5Final(TMD5Digest& digest, TMD5Context& context) {
  // The length is saved before padding, because the padding goes through KSDBMD5Update and raises
  // the count too.
  uint8_t length[8];
  StoreLE32(length, context.Count[0]);
  StoreLE32(length + 4, context.Count[1]);
  const size_t used = (context.Count[0] >> 3) & 0x3F;
  // Fills up to byte 56 of a block, leaving 8 for the length, and adds at least the 0x80 byte.
  // With 3 bytes used the padding is 53; with 60 used the length no longer fits, so 60 bytes of
  // padding run into a second block. The longest case, 56 used, takes all 64 bytes of kPadding.
  const size_t padding = used < 56 ? 56 - used : 120 - used;
  static const uint8_t kPadding[64] = {0x80};
  KSDBMD5Update(context, kPadding, padding);
  KSDBMD5Update(context, length, 8);
  digest.A = context.State[0];
  digest.B = context.State[1];
  digest.C = context.State[2];
  digest.D = context.State[3];
  // A key may have passed through the context (password digests).
  std::memset(&context, 0, sizeof context);
}

TMD5Digest KSDBMD5OfBuffer(const void* data, size_t count) {
  TMD5Context context;
  KSDBMD5Init(context);
  KSDBMD5Update(context, data, count);
  TMD5Digest digest;
  KSDBMD5Final(digest, context);
  return digest;
}

// Hashes exactly size() bytes, so embedded null characters count and the terminator does not.
TMD5Digest KSDBMD5OfString(const std::string& s) { return KSDBMD5OfBuffer(s.data(), s.size()); }

void KSDBMD5DigestToBytes(const TMD5Digest& digest, uint8_t bytes[16]) {
  StoreLE32(bytes, digest.A);
  StoreLE32(bytes + 4, digest.B);
  StoreLE32(bytes + 8, digest.C);
  StoreLE32(bytes + 12, digest.D);
}

std::string KSDBMD5DigestToStr(const TMD5Digest& digest) {
  static const char kHex[] = "0123456789ABCDEF";
  uint8_t bytes[16];
  KSDBMD5DigestToBytes(digest, bytes);
  std::string text;
  text.reserve(32);
  // Goes through the byte form, so the text follows byte order and not the numeric value of the
  // words: a word A of 0xD98C1DD4 appears as D41D8CD9.
  for (uint8_t b : bytes) {
    text += kHex[b >> 4];
    text += kHex[b & 0xF];
  }
  return text;
}

bool KSDBMD5DigestsMatch(const TMD5Digest& a, const TMD5Digest& b) {
  return a.A == b.A && a.B == b.B && a.C == b.C && a.D == b.D;
}

}  // namespace ksdb
