// What the three table files (data, index, BLOB) share: the version and
// signature checks of their headers and a scoped hold of the file's own lock.
#pragma once

#include <cstdint>
#include <string>

#include "engine/storage/ksdbcn/formats.h"

namespace ksdb {

class TKSDBEngineFile;

// Raises 12035 for an older version of this format, 12036 for any other
// version or a signature that is neither the engine's configured signature
// digest nor that of its built-in default signature.
void KSDBCheckTableVersion(uint8_t VersionNum, const TKSDBDigestBytes& FileSignature,
                           const std::string& DatabaseName, const std::string& TableName);

// The digest of the engine's configured signature, as stored in headers.
TKSDBDigestBytes KSDBEngineSignatureBytes();
// Whether Signature is one a table file or stream may carry: the engine's
// configured signature digest or that of its built-in default signature.
bool KSDBAcceptedSignature(const TKSDBDigestBytes& Signature);

// Holds LockFile of an engine file for a scope.
class TKSDBFileLockGuard {
 public:
  explicit TKSDBFileLockGuard(TKSDBEngineFile& File);
  ~TKSDBFileLockGuard();
  TKSDBFileLockGuard(const TKSDBFileLockGuard&) = delete;
  TKSDBFileLockGuard& operator=(const TKSDBFileLockGuard&) = delete;

 private:
  TKSDBEngineFile& FFile;
};

}  // namespace ksdb
