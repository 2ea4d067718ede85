// The engine manager: the engine's one process-wide object.
//
// Every layer of the storage engine takes its settings, limits and lock
// layout from it, raises its errors through it, looks up locales in its
// list, calls its cipher, compression, full-text and trigger hooks, and
// starts its sessions through it.  Reach it through KSDBGetEngineManager;
// nothing frees it.
//
// Life: created (not initialised) -> Initialize -> initialised -> Reset ->
// not initialised, and so on.  Settings, extensions, signature and handlers
// may be set in either state and survive Reset; the limits, the lock layout,
// the locale list, the custom function definitions and the sessions exist
// only while initialised.  The layer above changes the lock file name, the
// file extensions and the buffer limits only while the engine is inactive.
//
// Threads: the session list is guarded by its own lock, the last-error
// record by the error lock; settings and the lock layout are read without a
// lock; the locale list is built by Initialize and only read afterwards.
// Whoever swaps the process-wide number and date formats holds
// LockLocaleSettings for the whole time until they are restored.
#pragma once

#include <cstdint>
#include <exception>
#include <limits>
#include <memory>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "engine/storage/ksdbcn/errors.h"
#include "engine/storage/ksdbcr/md5.h"
#include "engine/storage/ksdben/engine_error.h"
#include "engine/storage/ksdben/hooks.h"
#include "engine/storage/ksdben/locales.h"
#include "engine/storage/ksdben/services.h"
#include "engine/storage/ksdblb/base.h"

namespace ksdb {

// Server settings that Initialize accepts; a client engine ignores them.
struct TKSDBServerSettings {
  std::string ServerName;
  std::string ServerDescription;
  std::string ServerMainAddress;
  int32_t ServerMainPort = 0;
  int32_t ServerMainThreadCacheSize = 0;
  std::string ServerAdminAddress;
  int32_t ServerAdminPort = 0;
  int32_t ServerAdminThreadCacheSize = 0;
  bool ServerEncryptedOnly = false;
  std::string ServerEncryptionPassword;
  std::string ServerConfigFileName;
  std::string ServerConfigPassword;
  std::string ServerLicensedConnections;
};

// The built-in default signature text.  Its digest marks the engine's own
// files and messages unless a signature is set in its place.
inline constexpr const char* KSDB_DEFAULT_SIGNATURE = "KSDB-Kyst1";

class TKSDBFileRegistry;

class TKSDBEngineManager : public TKSDBBaseObject {
 public:
  TKSDBEngineManager();
  ~TKSDBEngineManager();
  TKSDBEngineManager(const TKSDBEngineManager&) = delete;
  TKSDBEngineManager& operator=(const TKSDBEngineManager&) = delete;

  // --- Life --------------------------------------------------------------
  void Initialize(const std::string& lockFile, const TKSDBServerSettings& server = {});
  void Reset();
  bool Initialized() const { return FInitialized; }
  bool IsServer() const { return FIsServer; }

  // --- File registry (files.h) -------------------------------------------
  // The shared file objects of the process; emptied by Reset.
  TKSDBFileRegistry& FileRegistry() { return *FFileRegistry; }

  // --- Table file versions ----------------------------------------------
  static bool ValidVersion(uint8_t versionByte) { return versionByte < 7; }
  // "1.00" ... "4.00"; empty for any other byte.
  static std::string VersionToStr(uint8_t versionByte);

  // --- Sessions -----------------------------------------------------------
  void StartSession(TKSDBSessionManager*& value);
  TKSDBSessionManager* StartSession();
  // A session not in the list is left alone.
  void CloseSession(TKSDBSessionManager* value);
  size_t SessionCount() const;
  // The session layer's session class; without one, local sessions.
  void SetSessionFactory(TKSDBSessionFactory factory) { FSessionFactory = std::move(factory); }

  // --- Errors -------------------------------------------------------------
  // Records the context and raises the engine error (see engine_error.h;
  // KSDBRaiseError takes the same context as a record).
  [[noreturn]] void RaiseError(uint16_t errorCode, const std::string& errorRemoteName = {},
                               const std::string& errorUserName = {},
                               const std::string& errorDatabaseName = {},
                               const std::string& errorTableName = {},
                               const std::string& errorFieldName = {},
                               const std::string& errorIndexName = {},
                               const std::string& errorMessage = {},
                               const std::string& errorProcedureName = {},
                               const std::string& errorScheduledEventName = {},
                               int32_t errorLine = 0, int32_t errorColumn = 0,
                               int32_t errorSessionID = 0);
  // The message of ErrorCode filled from the last-error record, at most 254
  // characters.
  std::string GetErrorString(uint16_t errorCode) const;
  // Maps the calling thread's last OS error to an engine code, keeps it as
  // the pending OS error and returns it.  Call right after the failed call.
  int32_t OSError();
  void SetSocketErrorNumber(int32_t errorCode);
  static uint16_t ConvertExceptionToCode(const std::exception& e);
  static std::string TranslateErrorConstant(uint16_t value);
  static std::string TranslateRequestConstant(uint16_t value);

  // The last-error record.
  TKSDBLastError LastError() const { return KSDBLastError(); }
  uint16_t LastErrorNumber() const { return LastError().ErrorNumber; }
  int32_t LastOSErrorNumber() const { return LastError().OSErrorNumber; }
  int32_t LastSocketErrorNumber() const { return LastError().SocketErrorNumber; }
  int32_t OSErrorNumber() const { return KSDBPendingOSError(); }
  int32_t SocketErrorNumber() const { return KSDBPendingSocketError(); }

  // --- Limits and lock layout (set by Initialize) ------------------------
  int64_t MaximumFileSize() const { return FMaximumFileSize; }
  int32_t MaximumNumRecords() const { return FMaximumNumRecords; }
  const std::string& LockFileName() const { return FLockFileName; }
  void SetLockFileName(const std::string& value) { FLockFileName = value; }
  int64_t FileLockByte() const { return FFileLockByte; }
  int64_t RecordLockByte() const { return FRecordLockByte; }
  int64_t FileLockRange() const { return FFileLockRange; }
  int64_t TransLockRange() const { return FTransLockRange; }
  int64_t ReadLockRange() const { return FReadLockRange; }
  int64_t WriteLockRange() const { return FWriteLockRange; }
  int64_t TransWriteLockRange() const { return FTransWriteLockRange; }
  int64_t RecordLockRange() const { return FRecordLockRange; }
  int64_t TransLockByte() const { return FTransLockByte; }
  int64_t ReadLockByte() const { return FReadLockByte; }
  int64_t WriteLockByte() const { return FWriteLockByte; }
  int64_t TransWriteLockByte() const { return FTransWriteLockByte; }
  int64_t SemaphoreLockByte() const { return FSemaphoreLockByte; }
  int64_t SemaphoreLockRange() const { return FSemaphoreLockRange; }

  // --- Signature and file names ------------------------------------------
  const std::string& Signature() const { return FSignature; }
  // Stores the text and recomputes its digest.
  void SetSignature(const std::string& value);
  const TMD5Digest& SignatureDigest() const { return FSignatureDigest; }
  // The digest of the built-in default signature, which the table and backup
  // readers also accept.
  static TMD5Digest DefaultSignatureDigest();

  const std::string& DataExtension() const { return FDataExtension; }
  const std::string& IndexExtension() const { return FIndexExtension; }
  const std::string& BlobExtension() const { return FBlobExtension; }
  const std::string& DataBackupExtension() const { return FDataBackupExtension; }
  const std::string& IndexBackupExtension() const { return FIndexBackupExtension; }
  const std::string& BlobBackupExtension() const { return FBlobBackupExtension; }
  const std::string& DataUpgradeExtension() const { return FDataUpgradeExtension; }
  const std::string& IndexUpgradeExtension() const { return FIndexUpgradeExtension; }
  const std::string& BlobUpgradeExtension() const { return FBlobUpgradeExtension; }
  const std::string& DataTempExtension() const { return FDataTempExtension; }
  const std::string& IndexTempExtension() const { return FIndexTempExtension; }
  const std::string& BlobTempExtension() const { return FBlobTempExtension; }
  void SetDataExtension(const std::string& v) { FDataExtension = v; }
  void SetIndexExtension(const std::string& v) { FIndexExtension = v; }
  void SetBlobExtension(const std::string& v) { FBlobExtension = v; }
  void SetDataBackupExtension(const std::string& v) { FDataBackupExtension = v; }
  void SetIndexBackupExtension(const std::string& v) { FIndexBackupExtension = v; }
  void SetBlobBackupExtension(const std::string& v) { FBlobBackupExtension = v; }
  void SetDataUpgradeExtension(const std::string& v) { FDataUpgradeExtension = v; }
  void SetIndexUpgradeExtension(const std::string& v) { FIndexUpgradeExtension = v; }
  void SetBlobUpgradeExtension(const std::string& v) { FBlobUpgradeExtension = v; }
  void SetDataTempExtension(const std::string& v) { FDataTempExtension = v; }
  void SetIndexTempExtension(const std::string& v) { FIndexTempExtension = v; }
  void SetBlobTempExtension(const std::string& v) { FBlobTempExtension = v; }
  bool TempTablesInDatabase() const { return FTempTablesInDatabase; }
  void SetTempTablesInDatabase(bool v) { FTempTablesInDatabase = v; }

  // --- Buffers and tuning --------------------------------------------------
  int32_t MaxDataBufferSize() const { return FMaxDataBufferSize; }
  int32_t MaxDataBufferCount() const { return FMaxDataBufferCount; }
  int32_t MaxIndexBufferSize() const { return FMaxIndexBufferSize; }
  int32_t MaxIndexBufferCount() const { return FMaxIndexBufferCount; }
  int32_t MaxBlobBufferSize() const { return FMaxBlobBufferSize; }
  int32_t MaxBlobBufferCount() const { return FMaxBlobBufferCount; }
  uint8_t FilterIndexThreshhold() const { return FFilterIndexThreshhold; }
  uint16_t ReadLockTimeout() const { return FReadLockTimeout; }
  uint16_t WriteLockTimeout() const { return FWriteLockTimeout; }
  uint16_t TransLockTimeout() const { return FTransLockTimeout; }
  uint16_t MaxReadLockCount() const { return FMaxReadLockCount; }
  // The bound on what a transaction keeps of its changes in memory.  Each
  // table file keeps a share of it of the transaction's changed blocks (an
  // index file a half, a data or BLOB file a 64th; never less than its
  // cache's limit), the rest waiting in a temporary file of the process;
  // the commit keeps its writes up to a quarter of it and its before-images
  // up to what they leave, the rest in a temporary file and in the journal.
  int64_t TransactionMemoryLimit() const { return FTransactionMemoryLimit; }
  // A value of 0 or less restores the default.
  void SetTransactionMemoryLimit(int64_t v) { FTransactionMemoryLimit = v > 0 ? v : kDefaultTransactionMemoryLimit; }
  static constexpr int64_t kDefaultTransactionMemoryLimit = int64_t{64} << 20;
  void SetMaxDataBufferSize(int32_t v) { FMaxDataBufferSize = v; }
  void SetMaxDataBufferCount(int32_t v) { FMaxDataBufferCount = v; }
  void SetMaxIndexBufferSize(int32_t v) { FMaxIndexBufferSize = v; }
  void SetMaxIndexBufferCount(int32_t v) { FMaxIndexBufferCount = v; }
  void SetMaxBlobBufferSize(int32_t v) { FMaxBlobBufferSize = v; }
  void SetMaxBlobBufferCount(int32_t v) { FMaxBlobBufferCount = v; }
  void SetFilterIndexThreshhold(uint8_t v) { FFilterIndexThreshhold = v; }
  void SetReadLockTimeout(uint16_t v) { FReadLockTimeout = v; }
  void SetWriteLockTimeout(uint16_t v) { FWriteLockTimeout = v; }
  void SetTransLockTimeout(uint16_t v) { FTransLockTimeout = v; }
  void SetMaxReadLockCount(uint16_t v) { FMaxReadLockCount = v; }

  // --- Locales ------------------------------------------------------------
  // Fills the locale list: "ANSI Standard" (0) first, then every locale ICU
  // serves, sorted by name.  Called by Initialize.
  void PopulateLocales();
  const std::vector<std::unique_ptr<TKSDBLocale>>& LocaleList() const { return FLocaleList; }
  bool IsValidLocale(int32_t localeID) const;
  bool IsValidLocaleConstant(const std::string& localeConstant) const;
  // 0 ("ANSI Standard") when no locale has this name.
  int32_t ConvertLocaleConstantToID(const std::string& localeConstant) const;
  // Empty when no locale has this identifier.
  std::string ConvertIDToLocaleConstant(int32_t localeID) const;
  // Every locale's name with its identifier, in list order.
  void GetLocaleNames(std::vector<std::pair<std::string, int32_t>>& list) const;
  // The map of the locale, or that of "ANSI Standard" for an unknown one.
  // Lives as long as the locale list.
  const TKSDBLocaleCharMap& GetLocaleCharMap(int32_t localeID) const;
  void LockLocaleSettings() { FLocaleSection.lock(); }
  void UnlockLocaleSettings() { FLocaleSection.unlock(); }
  void GetDefaultLocaleSettings(int32_t localeID, TKSDBLocaleSettings& localeSettings) const;
  // The process-wide number and date formats.
  void GetLocaleSettings(TKSDBLocaleSettings& localeSettings) const;
  void SetLocaleSettings(const TKSDBLocaleSettings& newLocaleSettings);

  // --- Cipher -------------------------------------------------------------
  // A cipher state for Key (std::malloc'd; the caller frees it with
  // std::free).  Built in: the Blowfish context, no initial vector.
  void CryptoInit(const void* key, int32_t keyLen, void*& outData, int32_t& outDataBytes);
  void EncryptBlock(void* data, uint8_t* blockBuffer);
  void DecryptBlock(void* data, uint8_t* blockBuffer);
  void CryptoReset(void* data);
  // Whole 8-byte blocks of the buffer as one chain from a fresh start; a
  // tail under 8 bytes stays plain; the chain is reset afterwards, also on
  // failure.
  void Encrypt(void* data, void* buffer, int32_t bufferSize);
  void Decrypt(void* data, void* buffer, int32_t bufferSize);

  // --- Compression --------------------------------------------------------
  // One zlib stream of the whole input at Level (1 to 9); OutBuffer is
  // std::malloc'd and freed by the caller.  Any failure raises 15001.
  void Compress(const void* inBuffer, int32_t inBytes, uint8_t level, void*& outBuffer,
                int32_t& outBytes);
  // Any failure raises 15002, an output past OutLimit bytes included (a
  // handler's result is held to the same limit).
  void Decompress(const void* inBuffer, int32_t inBytes, void*& outBuffer, int32_t& outBytes,
                  int32_t outLimit = std::numeric_limits<int32_t>::max());

  // --- Full-text words ---------------------------------------------------
  void GetDefaultTextIndexParams(TKSDBLocaleStringList* stopWordsList, TKSDBTextCharSet& textSpaceChars,
                                 TKSDBTextCharSet& textIncludeChars) const;
  TKSDBTextCharSet GetDefaultTextIndexSpaceChars() const { return KSDBDefaultTextSpaceChars(); }
  TKSDBTextCharSet GetDefaultTextIndexIncludeChars() const { return KSDBDefaultTextIncludeChars(); }
  // Splits WordBuffer into words.  WordList is cleared first; with
  // Occurrences each entry's value counts the word (at most 65,535), else it
  // is the word's start position.
  void BuildWordList(const std::string& tableName, const std::string& fieldName,
                     const char* wordBuffer, int32_t wordBufferSize, TKSDBLocaleStringList& wordList,
                     const TKSDBTextCharSet& spaceChars, const TKSDBTextCharSet& includeChars,
                     bool occurrences, bool partialWords);
  // Without a handler, or when it raises, OutBuffer is InBuffer.  Otherwise
  // OutBuffer is a new std::malloc'd block the caller frees.
  void TextIndexFilter(const std::string& tableName, const std::string& fieldName,
                       const char* inBuffer, int32_t inBytes, char*& outBuffer, int32_t& outBytes);
  // Include is true unless the handler says otherwise (or raises).
  void TextIndexTokenFilter(const std::string& tableName, const std::string& fieldName,
                            const std::string& textIndexToken, bool& include);

  // --- Custom functions ----------------------------------------------------
  uint16_t FunctionCount() const { return static_cast<uint16_t>(FFunctionDefinitions.size()); }
  // Positions 1 to FunctionCount; nullptr otherwise.
  TKSDBFunctionDefinition* GetFunctionDefinitionByPos(uint16_t functionIndex) const;
  // Case-insensitive; nullptr when there is none.
  TKSDBFunctionDefinition* GetFunctionDefinitionByName(const std::string& nameOfFunction) const;
  // ResultBuffer is nullptr when no value was produced; the caller frees it
  // with std::free.
  void CustomFunction(const std::string& functionName, uint16_t inParamCount,
                      const TKSDBFieldDefinition* inParamDefinitions, const void* inRecordBuffer,
                      uint8_t resultDataType, uint8_t resultSubType, int32_t& resultSize,
                      void*& resultBuffer);

  // --- Triggers -----------------------------------------------------------
  // Each calls its handler when assigned, with the session marked as inside
  // the engine for the call; exceptions of the handler pass on.
  void Trigger(uint8_t triggerType, TKSDBSessionManager* session, TKSDBSessionDatabase* database,
               TKSDBCursor* cursor, int32_t recordNumber, const void* recordBuffer,
               const void* oldRecordBuffer);
  void Error(uint8_t errorType, TKSDBSessionManager* session, TKSDBSessionDatabase* database,
             TKSDBCursor* cursor, int32_t recordNumber, const void* recordBuffer,
             const std::exception& e, uint8_t& response);
  void RecordLockTrigger(uint8_t triggerType, TKSDBSessionManager* session,
                         TKSDBSessionDatabase* database, TKSDBCursor* cursor, int32_t recordNumber);
  void TransactionTrigger(uint8_t triggerType, TKSDBSessionManager* session,
                          TKSDBSessionDatabase* database, const std::vector<std::string>* tables);
  void SQLTrigger(TKSDBSessionManager* session, TKSDBSessionDatabase* database, uint8_t statementType,
                  const std::string& sql, double executionTime, int32_t rowsAffected);

  // --- Handlers -------------------------------------------------------------
  TKSDBCryptoInitEvent OnCryptoInit;
  TKSDBEncryptBlockEvent OnEncryptBlock;
  TKSDBDecryptBlockEvent OnDecryptBlock;
  TKSDBCryptoResetEvent OnCryptoReset;
  TKSDBCompressEvent OnCompress;
  TKSDBDecompressEvent OnDecompress;
  TKSDBTextIndexFilterEvent OnTextIndexFilter;
  TKSDBTextIndexTokenFilterEvent OnTextIndexTokenFilter;
  TKSDBFunctionEvent OnCustomFunction;
  TKSDBGetFunctionsEvent OnGetCustomFunctions;
  TKSDBTriggerEvent OnTrigger;
  TKSDBErrorEvent OnError;
  TKSDBRecordLockTriggerEvent OnRecordLockTrigger;
  TKSDBTransactionTriggerEvent OnTransactionTrigger;
  TKSDBSQLTriggerEvent OnSQLTrigger;

  // --- Server administration ------------------------------------------------
  // A client engine has no server part: these return empty results and
  // never raise.
  void GetServerUserNames(std::vector<std::string>& list) { list.clear(); }
  void GetServerDatabaseNames(std::vector<std::string>& list) { list.clear(); }
  void GetServerDatabaseUserNames(const std::string&, std::vector<std::string>& list) { list.clear(); }
  void GetServerProcedureNames(std::vector<std::string>& list) { list.clear(); }
  void GetServerProcedureUserNames(const std::string&, std::vector<std::string>& list) { list.clear(); }
  void GetServerEventNames(std::vector<std::string>& list) { list.clear(); }
  void StartAdminServer() {}
  void StopAdminServer() {}
  void StartMainServer() {}
  void StopMainServer() {}
  void ServerStart() {}
  void ServerStop() {}
  void* ServerConnect() { return nullptr; }
  bool DisconnectServerSession(int32_t) { return false; }
  bool RemoveServerSession(int32_t) { return false; }
  int32_t GetServerLogCount() { return 0; }
  double GetServerUTCDateTime() { return 0; }
  int64_t GetServerUpTime() { return 0; }
  int64_t GetServerMemoryUsage() { return 0; }
  int32_t GetServerSessionCount() { return 0; }
  int32_t GetServerConnectedSessionCount() { return 0; }

 private:
  std::unique_ptr<TKSDBFileRegistry> FFileRegistry;

  void InitializeLimitsAndLayout();
  void LoadFunctionDefinitions();
  void FreeFunctionDefinitions();
  void CloseAllSessions();
  // Marks the session as inside the engine around a handler call.
  template <typename Call>
  void CallInsideEngine(TKSDBSessionManager* session, Call&& call);

  bool FInitialized = false;
  bool FIsServer = false;
  std::recursive_mutex FLocaleSection;
  std::vector<std::unique_ptr<TKSDBLocale>> FLocaleList;

  int64_t FMaximumFileSize = 0;
  int32_t FMaximumNumRecords = 0;
  std::string FLockFileName = "ksdb.lck";
  int64_t FFileLockByte = 0;
  int64_t FRecordLockByte = 0;
  int64_t FFileLockRange = 0;
  int64_t FTransLockRange = 0;
  int64_t FReadLockRange = 0;
  int64_t FWriteLockRange = 0;
  int64_t FTransWriteLockRange = 0;
  int64_t FRecordLockRange = 0;
  int64_t FTransLockByte = 0;
  int64_t FReadLockByte = 0;
  int64_t FWriteLockByte = 0;
  int64_t FTransWriteLockByte = 0;
  int64_t FSemaphoreLockByte = 0;
  int64_t FSemaphoreLockRange = 0;

  std::string FSignature;
  TMD5Digest FSignatureDigest;
  std::string FDataExtension = ".dat";
  std::string FIndexExtension = ".idx";
  std::string FBlobExtension = ".blb";
  std::string FDataBackupExtension = ".dbk";
  std::string FIndexBackupExtension = ".ibk";
  std::string FBlobBackupExtension = ".bbk";
  std::string FDataUpgradeExtension = ".dup";
  std::string FIndexUpgradeExtension = ".iup";
  std::string FBlobUpgradeExtension = ".bup";
  std::string FDataTempExtension = ".dat";
  std::string FIndexTempExtension = ".idx";
  std::string FBlobTempExtension = ".blb";
  bool FTempTablesInDatabase = false;

  int32_t FMaxDataBufferSize = 32768;
  int32_t FMaxDataBufferCount = 8192;
  int32_t FMaxIndexBufferSize = 65536;
  int32_t FMaxIndexBufferCount = 8192;
  int32_t FMaxBlobBufferSize = 32768;
  int32_t FMaxBlobBufferCount = 8192;
  uint8_t FFilterIndexThreshhold = 1;
  uint16_t FReadLockTimeout = 90;
  uint16_t FWriteLockTimeout = 90;
  uint16_t FTransLockTimeout = 90;
  uint16_t FMaxReadLockCount = 100;
  int64_t FTransactionMemoryLimit = kDefaultTransactionMemoryLimit;

  // Positions 1.. of the definitions are indexes 0.. here.
  std::vector<std::unique_ptr<TKSDBFunctionDefinition>> FFunctionDefinitions;

  mutable std::recursive_mutex FSessionManagerSection;
  std::vector<std::unique_ptr<TKSDBSessionManager>> FSessionManagerList;
  TKSDBSessionFactory FSessionFactory;
};

// The process's engine manager; created on first use and never freed.
TKSDBEngineManager* KSDBGetEngineManager();

// The same, for the engine's own files.
inline TKSDBEngineManager& Engine() { return *KSDBGetEngineManager(); }

}  // namespace ksdb
