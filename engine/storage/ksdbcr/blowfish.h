// Blowfish in cipher-block-chaining mode, the engine's buffer rule, and the
// legacy byte scrambler of the oldest table formats.
//
// The cipher is the published 64-bit block cipher (16 rounds, tables from the
// hexadecimal digits of pi, the standard key schedule).  A block's 8 bytes are
// two 32-bit halves, bytes 0-3 left and 4-7 right, most significant byte
// first.
//
// The buffer rule: a buffer of N bytes is N / 8 whole blocks chained from the
// initial value, and its last N mod 8 bytes stay plain, so an encrypted
// buffer is exactly as long as the plain one.  After every buffer the chain
// is back at the initial value, so each buffer is deciphered on its own.
//
// A context's chain changes during a buffer operation: one context must not
// serve two buffers at the same time (callers serialise with their own locks).
#pragma once

#include <cstddef>
#include <cstdint>

namespace ksdb {

// The cipher state.  Its layout and size are part of the engine's crypto
// hooks, which hand it around as an opaque block of this many bytes.
struct TKSDBBlowfishContext {
  uint8_t InitialValue[8];  // the chain's start; all zero in the engine
  uint8_t Chain[8];
  uint32_t S[4][256];
  uint32_t P[18];
};
inline constexpr int32_t KSDB_BLOWFISH_CONTEXT_SIZE = 4184;
static_assert(sizeof(TKSDBBlowfishContext) == KSDB_BLOWFISH_CONTEXT_SIZE);

// Runs the key schedule over KeyLength bytes of Key (read cyclically; a
// length of 0 leaves the tables unkeyed).  InitialValue is 8 bytes, or
// nullptr for zeros.
void KSDBBlowfishInit(TKSDBBlowfishContext& context, const void* key, int32_t keyLength,
                      const void* initialValue = nullptr);

// One 8-byte block in place: Block := E(Block XOR chain), chain := Block.
void KSDBBlowfishEncryptCBC(TKSDBBlowfishContext& context, uint8_t block[8]);
// C := Block; Block := D(Block) XOR chain; chain := C.
void KSDBBlowfishDecryptCBC(TKSDBBlowfishContext& context, uint8_t block[8]);
// chain := the initial value.
void KSDBBlowfishReset(TKSDBBlowfishContext& context);

// The plain block cipher on two halves, without chaining.
void KSDBBlowfishEncipher(const TKSDBBlowfishContext& context, uint32_t& left, uint32_t& right);
void KSDBBlowfishDecipher(const TKSDBBlowfishContext& context, uint32_t& left, uint32_t& right);

// The buffer rule above, in place; the chain is reset afterwards.
void KSDBBlowfishEncryptBuffer(TKSDBBlowfishContext& context, void* buffer, size_t size);
void KSDBBlowfishDecryptBuffer(TKSDBBlowfishContext& context, void* buffer, size_t size);

// Legacy scrambler: byte i ^= (B - i) ^ (A + i), counters modulo 256.  It is
// its own inverse.  Only readers of table formats 0-5 use it; nothing new is
// written with it.
void KSDBScrambleBuffer(void* buffer, size_t length, uint8_t a, uint8_t b);

// The start values the readers of the older formats pass to the scrambler:
// one pair for the header's password and description, one for everything
// else (definitions, records, index and BLOB data).
inline constexpr uint8_t KSDB_LEGACY_HEADER_SCRAMBLE_A = 0x5A;
inline constexpr uint8_t KSDB_LEGACY_HEADER_SCRAMBLE_B = 0xC3;
inline constexpr uint8_t KSDB_LEGACY_DATA_SCRAMBLE_A = 0x3D;
inline constexpr uint8_t KSDB_LEGACY_DATA_SCRAMBLE_B = 0x96;

}  // namespace ksdb
