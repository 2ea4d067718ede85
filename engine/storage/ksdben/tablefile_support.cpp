/*
 * Checks the header of a table file, version before signature, and ties an engine file's own lock
 * to a scope. Stored signatures are raw bytes, so the configured and the default digest are both
 * converted to that form before they are compared.
 */
#include "engine/storage/ksdben/tablefile_support.h"

#include "engine/storage/ksdbcr/md5.h"
#include "engine/storage/ksdben/engine_error.h"
#include "engine/storage/ksdben/engine_manager.h"
#include "engine/storage/ksdben/files.h"

namespace ksdb {

namespace {

TKSDBDigestBytes Bytes(const TMD5Digest& digest) {
  TKSDBDigestBytes bytes;
  KSDBMD5DigestToBytes(digest, bytes.data());
  return bytes;
}

}  // namespace

TKSDBDigestBytes KSDBEngineSignatureBytes() { return Bytes(KSDBGetEngineManager()->SignatureDigest()); }

bool KSDBAcceptedSignature(const TKSDBDigestBytes& signature) {
  return signature == KSDBEngineSignatureBytes() || signature == Bytes(TKSDBEngineManager::DefaultSignatureDigest());
}

void KSDBCheckTableVersion(uint8_t versionNum, const TKSDBDigestBytes& fileSignature, const std::string& databaseName,
                           const std::string& tableName) {
  if (versionNum != KSDB_TABLE_VERSION) {
    // The version decides first, so a table of an older format is reported as old whatever its
    // signature holds.
    KSDBRaiseError(TKSDBEngineManager::ValidVersion(versionNum) ? KSDB_OLDVERSION : KSDB_BADSIGNATURE,
                   {.DatabaseName = databaseName, .TableName = tableName});
  }
  if (!KSDBAcceptedSignature(fileSignature)) {
    KSDBRaiseError(KSDB_BADSIGNATURE, {.DatabaseName = databaseName, .TableName = tableName});
  }
}

TKSDBFileLockGuard::TKSDBFileLockGuard(TKSDBEngineFile& file) : FFile(file) { FFile.LockFile(); }
// The destructor unlocks on each way out of the scope, exceptions included, so the file must
// outlive its guard.
TKSDBFileLockGuard::~TKSDBFileLockGuard() { FFile.UnlockFile(); }

}  // namespace ksdb
