// The wire as the test peers speak it, written from the protocol's rules
// and sharing no code with the client: packets of a 27-byte header and
// length-prefixed items, padded to 8, bytes 20 on enciphered with Blowfish
// keyed by the MD5 digest of the encryption password, the parameter area
// deflated when the compression byte says so.
#pragma once

#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace kstest::remote {

struct Packet {
  uint16_t Code = 0;  // request code, or the reply's result code
  uint8_t Compression = 0;
  int32_t Total = 0;  // as sent
  std::vector<std::string> Items;
};

// An item of a number's native little-endian bytes.
template <class T>
std::string WireBytes(T value) {
  std::string s(sizeof(T), '\0');
  std::memcpy(s.data(), &value, sizeof(T));
  return s;
}
template <class T>
T WireAs(const std::string& item) {
  T value{};
  std::memcpy(&value, item.data(), std::min(item.size(), sizeof(T)));
  return value;
}

// Blowfish in whole 8-byte blocks, the chain starting afresh each call.
class PeerCipher {
 public:
  explicit PeerCipher(const std::string& password);
  ~PeerCipher();
  void Encrypt(uint8_t* bytes, size_t size);
  void Decrypt(uint8_t* bytes, size_t size);

 private:
  struct State;
  std::unique_ptr<State> state_;
};

// The 16 signature bytes every packet starts with.
std::string SignatureBytes();

// How a reply is put on the wire.
struct WireOptions {
  uint8_t Level = 0;            // zlib level applied (0 none)
  int Byte = -1;                // the compression byte; -1: Level
  const PeerCipher* Cipher = nullptr;
};

std::string BuildPacket(uint16_t code, const std::vector<std::string>& items, const WireOptions& options = {});
// False with Error set when the bytes are no packet.
bool ParsePacket(std::string bytes, PeerCipher* cipher, Packet& out, std::string& error);
// The items of a parameter area.
bool ParseItems(const std::string& area, std::vector<std::string>& items);

// Bytes 20 on of a packet enciphered with Password's key.
std::string Enciphered(std::string packet, const std::string& password);

// A request's name for transcripts; its items are masked for the codes that
// carry secrets (20, 80, 90).
std::string Describe(const Packet& p);

// Hex of bytes, 16 a line; and back (hex digits only, the rest of a line
// after '#' ignored).
std::string Hex(const std::string& bytes);
std::string FromAnnotatedHex(const std::string& text);

}  // namespace kstest::remote
