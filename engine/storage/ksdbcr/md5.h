// MD5 digests (RFC 1321).
//
// The engine identifies its files and packets, notices records changed by
// others and turns passwords into cipher keys with these digests, so the
// results must be exactly the published algorithm's.  A context belongs to
// one computation on one thread; nothing here keeps state of its own.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace ksdb {

// Four 32-bit words A, B, C, D, each stored little-endian, so that the 16
// bytes in memory are the standard digest.
struct TMD5Digest {
  uint32_t A = 0;
  uint32_t B = 0;
  uint32_t C = 0;
  uint32_t D = 0;
};
static_assert(sizeof(TMD5Digest) == 16);

// The running state of one computation.
struct TMD5Context {
  uint32_t State[4];
  uint32_t Count[2];  // message length in bits, low word first
  uint8_t Buffer[64];
};

void KSDBMD5Init(TMD5Context& context);
// Any number of calls with any lengths (0 included).
void KSDBMD5Update(TMD5Context& context, const void* data, size_t count);
// Pads, writes the digest and clears the context.
void KSDBMD5Final(TMD5Digest& digest, TMD5Context& context);

TMD5Digest KSDBMD5OfBuffer(const void* data, size_t count);
// The digest of the bytes of S: no terminator, no length.
TMD5Digest KSDBMD5OfString(const std::string& s);

// The 16 bytes in order, each as two upper-case hexadecimal digits.
std::string KSDBMD5DigestToStr(const TMD5Digest& digest);
bool KSDBMD5DigestsMatch(const TMD5Digest& a, const TMD5Digest& b);

// The 16 digest bytes in their standard order, whatever the host's byte order.
void KSDBMD5DigestToBytes(const TMD5Digest& digest, uint8_t bytes[16]);

}  // namespace ksdb
