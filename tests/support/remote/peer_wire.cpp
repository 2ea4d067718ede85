/*
 * Builds and takes apart the packets the test peers exchange, with std::string as the byte buffer
 * throughout. BuildPacket turns items into a length-prefixed area, deflates it if asked, adds
 * header and padding and enciphers last; ParsePacket undoes these steps in reverse and hands the
 * plain area to ParseItems. The first 20 bytes, signature and total length, stay readable in both
 * directions, so a receiver can size a packet before deciphering it. The remaining functions turn
 * bytes into readable text and back.
 */
#include "tests/support/remote/peer_wire.h"

#include <zlib.h>

#include <algorithm>
#include <cctype>

#include "engine/storage/ksdbcr/blowfish.h"
#include "engine/storage/ksdbcr/md5.h"
#include "engine/storage/ksdben/engine_manager.h"

namespace kstest::remote {

struct PeerCipher::State {
  ksdb::TKSDBBlowfishContext Context;
};

// The digest gives a key of 16 bytes whatever the password's length.
PeerCipher::PeerCipher(const std::string& password) : state_(std::make_unique<State>()) {
  uint8_t key[16];
  ksdb::KSDBMD5DigestToBytes(ksdb::KSDBMD5OfString(password), key);
  ksdb::KSDBBlowfishInit(state_->Context, key, 16, nullptr);
}

PeerCipher::~PeerCipher() = default;

// Works in place and leaves a tail shorter than 8 bytes as it is. A 32-byte packet passes the 12
// bytes from offset 20: the first 8 are enciphered, the last 4 are not, and Decrypt passes over
// the same 4. The reset lets one object handle many packets, in either direction, since both
// methods share the context.
void PeerCipher::Encrypt(uint8_t* bytes, size_t size) {
  for (size_t i = 0; i + 8 <= size; i += 8) ksdb::KSDBBlowfishEncryptCBC(state_->Context, bytes + i);
  ksdb::KSDBBlowfishReset(state_->Context);
}

void PeerCipher::Decrypt(uint8_t* bytes, size_t size) {
  for (size_t i = 0; i + 8 <= size; i += 8) ksdb::KSDBBlowfishDecryptCBC(state_->Context, bytes + i);
  ksdb::KSDBBlowfishReset(state_->Context);
}

std::string Enciphered(std::string packet, const std::string& password) {
  if (packet.size() > 20) PeerCipher(password).Encrypt(reinterpret_cast<uint8_t*>(packet.data()) + 20, packet.size() - 20);
  return packet;
}

std::string SignatureBytes() {
  uint8_t b[16];
  ksdb::KSDBMD5DigestToBytes(ksdb::KSDBMD5OfString(ksdb::KSDB_DEFAULT_SIGNATURE), b);
  return std::string(reinterpret_cast<char*>(b), 16);
}

std::string BuildPacket(uint16_t code, const std::vector<std::string>& items, const WireOptions& options) {
  std::string area;
  for (const std::string& item : items) area += WireBytes<int32_t>(static_cast<int32_t>(item.size())) + item;
  if (options.Level != 0) {
    // compressBound gives the worst case to allocate; compress2 then sets size to the bytes really
    // written, and the resize drops the rest.
    uLongf size = compressBound(static_cast<uLong>(area.size()));
    std::string packed(size, '\0');
    compress2(reinterpret_cast<Bytef*>(packed.data()), &size, reinterpret_cast<const Bytef*>(area.data()),
              static_cast<uLong>(area.size()), options.Level);
    packed.resize(size);
    area = packed;
  }
  // Rounds header plus area up to a multiple of 8: an area of 5 bytes gives 32, one of 6 gives 40.
  // An empty area also gives 32, the least ParsePacket accepts.
  const int32_t total = static_cast<int32_t>((27 + area.size() + 7) / 8 * 8);
  std::string p = SignatureBytes() + WireBytes<int32_t>(total);
  p += static_cast<char>(options.Byte >= 0 ? options.Byte : options.Level);
  // The size field counts the area as sent, after compression and without padding, which is how
  // the receiver tells the padding from the items.
  p += WireBytes<uint16_t>(code) + WireBytes<int32_t>(static_cast<int32_t>(area.size())) + area;
  p.resize(static_cast<size_t>(total), '\0');
  if (options.Cipher != nullptr)
    const_cast<PeerCipher*>(options.Cipher)->Encrypt(reinterpret_cast<uint8_t*>(p.data()) + 20, p.size() - 20);
  return p;
}

// Each length is checked against what is left before it is used, so a cut-off area gives false
// instead of a read past its end. An empty area is valid and has no items. Items read before a
// failure stay in the vector.
bool ParseItems(const std::string& area, std::vector<std::string>& items) {
  size_t at = 0;
  while (at < area.size()) {
    if (at + 4 > area.size()) return false;
    int32_t n = WireAs<int32_t>(area.substr(at, 4));
    if (n < 0 || at + 4 + static_cast<size_t>(n) > area.size()) return false;
    items.push_back(area.substr(at + 4, static_cast<size_t>(n)));
    at += 4 + static_cast<size_t>(n);
  }
  return true;
}

// Takes the bytes by value because deciphering overwrites them. Each failing return uses the comma
// operator: it sets error, then yields false.
bool ParsePacket(std::string bytes, PeerCipher* cipher, Packet& out, std::string& error) {
  out = Packet{};
  if (bytes.size() < 32 || bytes.size() % 8 != 0) return error = "bad size", false;
  if (bytes.substr(0, 16) != SignatureBytes()) return error = "bad signature", false;
  if (cipher != nullptr) cipher->Decrypt(reinterpret_cast<uint8_t*>(bytes.data()) + 20, bytes.size() - 20);
  out.Total = WireAs<int32_t>(bytes.substr(16, 4));
  out.Compression = static_cast<uint8_t>(bytes[20]);
  out.Code = WireAs<uint16_t>(bytes.substr(21, 2));
  const int32_t size = WireAs<int32_t>(bytes.substr(23, 4));
  if (out.Total != static_cast<int32_t>(bytes.size()) || size < 0 || 27 + size > out.Total)
    return error = "bad header", false;
  std::string area = bytes.substr(27, static_cast<size_t>(size));
  const uint8_t c = out.Compression;
  // Values 1 to 9, and from 10 on those not divisible by 10, mark a deflated area: 6 and 16 are
  // inflated, while 0, 10 and 20 are taken as they stand.
  if ((c >= 1 && c <= 9) || (c >= 10 && c % 10 != 0)) {
    z_stream z{};
    inflateInit(&z);
    std::string plain;
    char chunk[16384];
    z.next_in = reinterpret_cast<Bytef*>(area.data());
    z.avail_in = static_cast<uInt>(area.size());
    int rc;
    // Inflates in 16 KB pieces and gives up once 64 MiB have come out. Only Z_STREAM_END counts as
    // success, so truncated data and a stream unfinished at that limit are both refused.
    do {
      z.next_out = reinterpret_cast<Bytef*>(chunk);
      z.avail_out = sizeof chunk;
      rc = inflate(&z, Z_NO_FLUSH);
      plain.append(chunk, sizeof chunk - z.avail_out);
    } while (rc == Z_OK && plain.size() < (64u << 20));
    inflateEnd(&z);
    if (rc != Z_STREAM_END) return error = "bad compressed data", false;
    area = plain;
  }
  if (!ParseItems(area, out.Items)) return error = "bad items", false;
  return true;
}

std::string Describe(const Packet& p) {
  std::string s = "request " + std::to_string(p.Code) + " " + ksdb::TKSDBEngineManager::TranslateRequestConstant(p.Code);
  const bool secret = p.Code == 20 || p.Code == 80 || p.Code == 90;
  s += " items";
  // 48 characters cover an item's first 16 bytes, at three characters a byte.
  for (const std::string& item : p.Items) s += secret ? " [masked]" : " [" + Hex(item).substr(0, 48) + "]";
  return s;
}

std::string Hex(const std::string& bytes) {
  static const char* digits = "0123456789abcdef";
  std::string s;
  for (size_t i = 0; i < bytes.size(); ++i) {
    const auto b = static_cast<uint8_t>(bytes[i]);
    s += digits[b >> 4];
    s += digits[b & 15];
    if (i + 1 < bytes.size()) s += (i % 16 == 15) ? '\n' : ' ';
  }
  return s;
}

// Digits pair up across blanks and line ends, so "4 1 # A" followed by a line "42" gives the two
// bytes 0x41 and 0x42. Comments have to be skipped because letters such as the A here would
// otherwise count as digits. A single digit left at the end is dropped.
std::string FromAnnotatedHex(const std::string& text) {
  std::string out;
  int high = -1;
  bool comment = false;
  for (char ch : text) {
    if (ch == '\n') comment = false;
    if (ch == '#') comment = true;
    if (comment || !std::isxdigit(static_cast<unsigned char>(ch))) continue;
    int v = std::isdigit(static_cast<unsigned char>(ch)) ? ch - '0' : (std::tolower(ch) - 'a' + 10);
    if (high < 0) {
      high = v;
    } else {
      out += static_cast<char>(high * 16 + v);
      high = -1;
    }
  }
  return out;
}

}  // namespace kstest::remote
