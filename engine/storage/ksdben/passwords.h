// Table passwords.
//
// A TKSDBPassword holds one password text, its MD5 digest and a cipher state
// keyed with that digest.  An encrypted table stores the password's digest
// encrypted under the password itself, so CompareDigest accepts exactly the
// right password.  The cipher state is owned by the object that prepared it;
// a copy (a table manager's current password) only refers to it and must
// not outlive the original, which the session keeps until it is destroyed.
#pragma once

#include <cstdint>
#include <string>

#include "engine/storage/ksdbcr/md5.h"
#include "engine/storage/ksdblb/base.h"

namespace ksdb {

class TKSDBSessionManager;

class TKSDBPassword : public TKSDBBaseObject {
 public:
  explicit TKSDBPassword(TKSDBSessionManager* owner);
  ~TKSDBPassword();
  TKSDBPassword(const TKSDBPassword&) = delete;
  TKSDBPassword& operator=(const TKSDBPassword&) = delete;

  // Text, digest, and a cipher state keyed with the digest's 16 bytes
  // (through the engine manager's CryptoInit, so an application cipher is
  // used when one is installed).
  void Initialize(const std::string& password);

  // True when Value (16 bytes, as stored in an encrypted table's header),
  // decrypted with this password's cipher state, equals this digest.
  bool CompareDigest(const TMD5Digest& value) const;
  bool CompareDigest(const uint8_t value[16]) const;

  // The stored form of this password in a table header: its digest
  // encrypted under itself.
  TMD5Digest EncryptedDigest() const;

  // Exact, case-sensitive comparison of the texts.
  bool ComparePassword(const std::string& value) const { return value == FPassword; }

  // Takes Value's text, digest and cipher state; the state stays owned by
  // Value.  A state this object had prepared itself is freed first.
  void Copy(const TKSDBPassword& value);

  TKSDBSessionManager* SessionManager() const { return FSessionManager; }
  const std::string& Password() const { return FPassword; }
  const TMD5Digest& Digest() const { return FDigest; }
  void* Data() const { return FData; }

 private:
  void FreeData();

  TKSDBSessionManager* FSessionManager;
  std::string FPassword;
  TMD5Digest FDigest;
  void* FData = nullptr;
  int32_t FDataSize = 0;  // above 0 only when this object prepared FData
};

}  // namespace ksdb
