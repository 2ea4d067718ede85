/*
 * Implements the block cipher, its chaining over 8-byte blocks and a separate XOR scrambler. Init
 * must run first: it loads the fixed tables, mixes in the key and lets the cipher rewrite its own
 * tables. The buffer calls pass whole blocks through the CBC functions, which load two halves, run
 * the cipher and move the chain on. After Init the chain is the only part of the context that
 * changes here.
 */
#include "engine/storage/ksdbcr/blowfish.h"

#include <cstring>

#include "engine/storage/ksdbcr/blowfish_tables.h"

namespace ksdb {

namespace {

// Each byte of x, highest first, indexes its own table: 0x01020304 reads S[0][1], S[1][2], S[2][3]
// and S[3][4]. The sums wrap modulo 2^32.
inline uint32_t F(const TKSDBBlowfishContext& c, uint32_t x) {
  return ((c.S[0][x >> 24] + c.S[1][(x >> 16) & 0xFF]) ^ c.S[2][(x >> 8) & 0xFF]) + c.S[3][x & 0xFF];
}

inline uint32_t LoadBE32(const uint8_t* p) {
  return (static_cast<uint32_t>(p[0]) << 24) | (static_cast<uint32_t>(p[1]) << 16) |
         (static_cast<uint32_t>(p[2]) << 8) | static_cast<uint32_t>(p[3]);
}

inline void StoreBE32(uint8_t* p, uint32_t v) {
  p[0] = static_cast<uint8_t>(v >> 24);
  p[1] = static_cast<uint8_t>(v >> 16);
  p[2] = static_cast<uint8_t>(v >> 8);
  p[3] = static_cast<uint8_t>(v);
}

// Restores the chain even when a block operation throws (the built-in ones
// never do, but the rule is that every buffer ends with a reset).
class ChainReset {
 public:
  explicit ChainReset(TKSDBBlowfishContext& context) : context_(context) {}
  ~ChainReset() { KSDBBlowfishReset(context_); }
  ChainReset(const ChainReset&) = delete;
  ChainReset& operator=(const ChainReset&) = delete;

 private:
  TKSDBBlowfishContext& context_;
};

}  // namespace

void KSDBBlowfishEncipher(const TKSDBBlowfishContext& c, uint32_t& left, uint32_t& right) {
  uint32_t l = left, r = right;
  // Each pass does two rounds with the halves trading roles, which saves a swap after every round.
  for (int i = 0; i < 16; i += 2) {
    l ^= c.P[i];
    r ^= F(c, l);
    r ^= c.P[i + 1];
    l ^= F(c, r);
  }
  l ^= c.P[16];
  r ^= c.P[17];
  // The halves leave crossed, which lets Decipher run the same steps with P in reverse order.
  left = r;
  right = l;
}

void KSDBBlowfishDecipher(const TKSDBBlowfishContext& c, uint32_t& left, uint32_t& right) {
  uint32_t l = left, r = right;
  for (int i = 17; i > 1; i -= 2) {
    l ^= c.P[i];
    r ^= F(c, l);
    r ^= c.P[i - 1];
    l ^= F(c, r);
  }
  l ^= c.P[1];
  r ^= c.P[0];
  left = r;
  right = l;
}

void KSDBBlowfishInit(TKSDBBlowfishContext& context, const void* key, int32_t keyLength,
                      const void* initialValue) {
  std::memcpy(context.P, blowfish_tables::kInitialP, sizeof context.P);
  std::memcpy(context.S[0], blowfish_tables::kInitialS0, sizeof context.S[0]);
  std::memcpy(context.S[1], blowfish_tables::kInitialS1, sizeof context.S[1]);
  std::memcpy(context.S[2], blowfish_tables::kInitialS2, sizeof context.S[2]);
  std::memcpy(context.S[3], blowfish_tables::kInitialS3, sizeof context.S[3]);
  if (initialValue != nullptr)
    std::memcpy(context.InitialValue, initialValue, 8);
  else
    std::memset(context.InitialValue, 0, 8);
  std::memcpy(context.Chain, context.InitialValue, 8);

  const uint8_t* k = static_cast<const uint8_t*>(key);
  // Without a key only this mixing is skipped; the rewriting of the tables below still runs.
  if (k != nullptr && keyLength > 0) {
    int32_t at = 0;
    for (uint32_t& p : context.P) {
      uint32_t word = 0;
      for (int b = 0; b < 4; ++b) {
        // The key repeats until 18 words are filled: a three-byte key k0 k1 k2 gives k0k1k2k0,
        // then k1k2k0k1. Only the first 72 bytes of a longer key take part.
        word = (word << 8) | k[at];
        at = (at + 1) % keyLength;
      }
      p ^= word;
    }
  }
  // Each result is both stored and fed into the next call, which already reads the entries
  // replaced so far, so P must be finished before S and the boxes taken in order. That makes 9 +
  // 512 = 521 encipherments.
  uint32_t l = 0, r = 0;
  for (int i = 0; i < 18; i += 2) {
    KSDBBlowfishEncipher(context, l, r);
    context.P[i] = l;
    context.P[i + 1] = r;
  }
  for (auto& box : context.S) {
    for (int i = 0; i < 256; i += 2) {
      KSDBBlowfishEncipher(context, l, r);
      box[i] = l;
      box[i + 1] = r;
    }
  }
}

void KSDBBlowfishEncryptCBC(TKSDBBlowfishContext& context, uint8_t block[8]) {
  for (int i = 0; i < 8; ++i) block[i] ^= context.Chain[i];
  uint32_t l = LoadBE32(block), r = LoadBE32(block + 4);
  KSDBBlowfishEncipher(context, l, r);
  StoreBE32(block, l);
  StoreBE32(block + 4, r);
  std::memcpy(context.Chain, block, 8);
}

void KSDBBlowfishDecryptCBC(TKSDBBlowfishContext& context, uint8_t block[8]) {
  // Saved because the block is overwritten in place, while the next block needs this ciphertext as
  // its chain.
  uint8_t cipher[8];
  std::memcpy(cipher, block, 8);
  uint32_t l = LoadBE32(block), r = LoadBE32(block + 4);
  KSDBBlowfishDecipher(context, l, r);
  StoreBE32(block, l);
  StoreBE32(block + 4, r);
  for (int i = 0; i < 8; ++i) block[i] ^= context.Chain[i];
  std::memcpy(context.Chain, cipher, 8);
}

void KSDBBlowfishReset(TKSDBBlowfishContext& context) {
  std::memcpy(context.Chain, context.InitialValue, 8);
}

void KSDBBlowfishEncryptBuffer(TKSDBBlowfishContext& context, void* buffer, size_t size) {
  // The reset comes at the end, not the start, so the chain must hold the initial value on entry;
  // after direct CBC calls that takes a KSDBBlowfishReset. With size 20, two blocks are enciphered
  // and four bytes stay as they are.
  ChainReset reset(context);
  uint8_t* bytes = static_cast<uint8_t*>(buffer);
  for (size_t i = 0; i < size / 8; ++i) KSDBBlowfishEncryptCBC(context, bytes + 8 * i);
}

void KSDBBlowfishDecryptBuffer(TKSDBBlowfishContext& context, void* buffer, size_t size) {
  ChainReset reset(context);
  uint8_t* bytes = static_cast<uint8_t*>(buffer);
  for (size_t i = 0; i < size / 8; ++i) KSDBBlowfishDecryptCBC(context, bytes + 8 * i);
}

void KSDBScrambleBuffer(void* buffer, size_t length, uint8_t a, uint8_t b) {
  uint8_t* bytes = static_cast<uint8_t*>(buffer);
  for (size_t i = 0; i < length; ++i) {
    // The counter wraps at 256, so the mask repeats every 256 bytes. With a = 1 and b = 5 the
    // first masks are 5^1 = 4, 4^2 = 6 and 3^3 = 0.
    const uint8_t step = static_cast<uint8_t>(i);
    bytes[i] ^= static_cast<uint8_t>(b - step) ^ static_cast<uint8_t>(a + step);
  }
}

}  // namespace ksdb
