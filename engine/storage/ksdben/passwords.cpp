/*
 * Holds a password with its MD5 digest and a cipher state keyed by that digest, and matches
 * digests that were encrypted under the same key. Initialize, or Copy from an initialized object,
 * must come before a comparison can succeed. FDataSize doubles as the ownership mark: only above
 * zero does this object free FData.
 */
#include "engine/storage/ksdben/passwords.h"

#include <cstdlib>
#include <cstring>

#include "engine/storage/ksdben/engine_manager.h"

namespace ksdb {

TKSDBPassword::TKSDBPassword(TKSDBSessionManager* owner) : FSessionManager(owner) {}

TKSDBPassword::~TKSDBPassword() { FreeData(); }

void TKSDBPassword::FreeData() {
  if (FDataSize > 0) std::free(FData);
  FData = nullptr;
  FDataSize = 0;
}

void TKSDBPassword::Initialize(const std::string& password) {
  FreeData();
  FPassword = password;
  FDigest = KSDBMD5OfString(password);
  uint8_t key[16];
  KSDBMD5DigestToBytes(FDigest, key);
  void* data = nullptr;
  int32_t size = 0;
  KSDBGetEngineManager()->CryptoInit(key, 16, data, size);
  FData = data;
  // A state from an application cipher that reports no size is still ours
  // to free.
  FDataSize = data != nullptr ? (size > 0 ? size : 1) : 0;
}

bool TKSDBPassword::CompareDigest(const uint8_t value[16]) const {
  if (FData == nullptr) return false;
  uint8_t copy[16];
  std::memcpy(copy, value, 16);
  // Decrypt works in place, so it runs on a copy and leaves the caller's bytes unchanged.
  KSDBGetEngineManager()->Decrypt(FData, copy, 16);
  uint8_t own[16];
  KSDBMD5DigestToBytes(FDigest, own);
  return std::memcmp(copy, own, 16) == 0;
}

bool TKSDBPassword::CompareDigest(const TMD5Digest& value) const {
  uint8_t bytes[16];
  KSDBMD5DigestToBytes(value, bytes);
  return CompareDigest(bytes);
}

TMD5Digest TKSDBPassword::EncryptedDigest() const {
  uint8_t bytes[16];
  KSDBMD5DigestToBytes(FDigest, bytes);
  if (FData != nullptr) KSDBGetEngineManager()->Encrypt(FData, bytes, 16);
  // Joins four bytes lowest first: 01 02 03 04 gives 0x04030201.
  auto word = [&](int i) {
    return static_cast<uint32_t>(bytes[i]) | static_cast<uint32_t>(bytes[i + 1]) << 8 |
           static_cast<uint32_t>(bytes[i + 2]) << 16 | static_cast<uint32_t>(bytes[i + 3]) << 24;
  };
  TMD5Digest result;
  result.A = word(0);
  result.B = word(4);
  result.C = word(8);
  result.D = word(12);
  return result;
}

void TKSDBPassword::Copy(const TKSDBPassword& value) {
  // Without this, FreeData would release the very state about to be shared.
  if (&value == this) return;
  FreeData();
  FPassword = value.FPassword;
  FDigest = value.FDigest;
  FData = value.FData;
  // Zero marks the state as borrowed, so the source must outlive this use and not be reinitialized
  // meanwhile.
  FDataSize = 0;
}

}  // namespace ksdb
