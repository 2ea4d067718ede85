// The engine's extension hooks: the handler types through which an
// application replaces or observes encryption, compression, full-text word
// splitting, custom functions and triggers, and the records they exchange.
//
// Every handler is optional; the engine manager uses its built-in behaviour
// (Blowfish, zlib, its own word rules) or does nothing while a handler is
// not set.  Memory handed across a hook (a cipher state, a compressed or
// decompressed buffer, a custom function's result) is allocated with
// std::malloc and freed by the receiver with std::free.
#pragma once

#include <array>
#include <cstdint>
#include <exception>
#include <functional>
#include <string>
#include <vector>

namespace ksdb {

class TKSDBSessionManager;
class TKSDBSessionDatabase;
class TKSDBCursor;
class TKSDBLocaleStringList;
struct TKSDBFieldDefinition;

// A set of characters: bit c (bit c mod 32 of the 32-bit word c div 32) is set
// when character c belongs to the set.
struct TKSDBTextCharSet {
  std::array<uint32_t, 8> Bits{};

  bool Contains(uint8_t c) const { return (Bits[c >> 5] >> (c & 31)) & 1u; }
  void Include(uint8_t c) { Bits[c >> 5] |= 1u << (c & 31); }
  void Exclude(uint8_t c) { Bits[c >> 5] &= ~(1u << (c & 31)); }
  bool operator==(const TKSDBTextCharSet&) const = default;
};
static_assert(sizeof(TKSDBTextCharSet) == 32);

// The longest word a full-text index keeps; longer words are cut.
inline constexpr size_t KSDB_MAX_TEXT_WORD = 60;

// The largest occurrence count kept for one word.
inline constexpr uint32_t KSDB_MAX_WORD_OCCURRENCES = 65535;

// Size of the built-in cipher state (the Blowfish context).
inline constexpr int32_t KSDB_CIPHER_STATE_SIZE = 4184;

// A custom SQL function the application defines.
struct TKSDBFunctionDefinition {
  std::string FunctionName;  // up to 128 characters
  uint8_t ResultType = 0;
  uint8_t ResultSubType = 0;
  uint8_t ParamCount = 0;
  // The parameters' types, laid out as the expression engine wants them.
  std::vector<uint8_t> ParamDefinitions;
};

// The most custom function definitions the engine keeps.
inline constexpr uint16_t KSDB_MAX_FUNCTIONS = 1024;

// Trigger, error, lock and transaction kinds.
enum : uint8_t {
  ttBeforeInsert = 0,
  ttAfterInsert = 1,
  ttBeforeUpdate = 2,
  ttAfterUpdate = 3,
  ttBeforeDelete = 4,
  ttAfterDelete = 5,
};
enum : uint8_t { etInsertFailed = 0, etUpdateFailed = 1, etDeleteFailed = 3 };
enum : uint8_t { ltRecordLock = 0, ltRecordUnlock = 1 };
enum : uint8_t { ttTransactionStart = 0, ttTransactionCommit = 1, ttTransactionRollback = 2 };
// Why an operation that moves or checks many records lost one of them.
enum TDataLossCause : uint8_t {
  dlUnknown = 0,
  dlKeyViolation = 1,
  dlValidityCheckFail = 2,
  dlFieldDeletion = 3,
  dlFieldConversion = 4
};

// Handler types.
using TKSDBCryptoInitEvent =
    std::function<void(const void* key, int32_t keyLen, void*& outData, int32_t& outDataBytes)>;
using TKSDBEncryptBlockEvent = std::function<void(void* data, uint8_t* blockBuffer)>;
using TKSDBDecryptBlockEvent = std::function<void(void* data, uint8_t* blockBuffer)>;
using TKSDBCryptoResetEvent = std::function<void(void* data)>;
using TKSDBCompressEvent = std::function<void(const void* inBuffer, int32_t inBytes, uint8_t level,
                                              void*& outBuffer, int32_t& outBytes)>;
using TKSDBDecompressEvent =
    std::function<void(const void* inBuffer, int32_t inBytes, void*& outBuffer, int32_t& outBytes)>;
using TKSDBTextIndexFilterEvent = std::function<void(
    const std::string& tableName, const std::string& fieldName, std::string& textToIndex)>;
using TKSDBTextIndexTokenFilterEvent =
    std::function<void(const std::string& tableName, const std::string& fieldName,
                       const std::string& textIndexToken, bool& include)>;
using TKSDBFunctionEvent = std::function<void(
    const std::string& functionName, uint16_t inParamCount, const TKSDBFieldDefinition* inParamDefinitions,
    const void* inRecordBuffer, uint8_t resultDataType, uint8_t resultSubType, int32_t& resultSize,
    void*& resultBuffer)>;
// Fills up to KSDB_MAX_FUNCTIONS definitions; the manager owns them after.
using TKSDBGetFunctionsEvent =
    std::function<void(uint16_t& functionCount, std::vector<TKSDBFunctionDefinition*>& definitions)>;
using TKSDBTriggerEvent = std::function<void(
    uint8_t triggerType, TKSDBSessionManager* session, TKSDBSessionDatabase* database,
    TKSDBCursor* cursor, int32_t recordNumber, const void* recordBuffer, const void* oldRecordBuffer)>;
using TKSDBErrorEvent = std::function<void(
    uint8_t errorType, TKSDBSessionManager* session, TKSDBSessionDatabase* database,
    TKSDBCursor* cursor, int32_t recordNumber, const void* recordBuffer, const std::exception& e,
    uint8_t& response)>;
using TKSDBRecordLockTriggerEvent =
    std::function<void(uint8_t triggerType, TKSDBSessionManager* session,
                       TKSDBSessionDatabase* database, TKSDBCursor* cursor, int32_t recordNumber)>;
using TKSDBTransactionTriggerEvent =
    std::function<void(uint8_t triggerType, TKSDBSessionManager* session,
                       TKSDBSessionDatabase* database, const std::vector<std::string>* tables)>;
using TKSDBSQLTriggerEvent = std::function<void(
    TKSDBSessionManager* session, TKSDBSessionDatabase* database, uint8_t statementType,
    const std::string& sql, double executionTime, int32_t rowsAffected)>;

// The default full-text parameters: 22 stop words, the space characters and
// the include characters.
const std::vector<std::string>& KSDBDefaultStopWords();
TKSDBTextCharSet KSDBDefaultTextSpaceChars();
TKSDBTextCharSet KSDBDefaultTextIncludeChars();

}  // namespace ksdb
