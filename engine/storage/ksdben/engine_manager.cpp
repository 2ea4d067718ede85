/*
 * Carries the engine manager through its life and runs its sessions, custom functions and event
 * handlers. Initialize builds the locales, the limits, the lock layout and the function
 * definitions; Reset takes down the sessions first and then what they may rely on. Sessions belong
 * to a list under its own recursive lock, and callers only borrow pointers into it. Errors are
 * passed on to the last-error record, and trigger handlers run through one wrapper that marks the
 * session for the length of the call.
 */
#include "engine/storage/ksdben/engine_manager.h"

#include <algorithm>
#include <chrono>
#include <cstdlib>

#include "engine/storage/ksdben/files.h"
#include "engine/storage/ksdblb/os.h"
#include "engine/storage/ksdblb/text_compare.h"

namespace ksdb {

TKSDBEngineManager* KSDBGetEngineManager() {
  // Lives for the whole run, like the engine instance that uses it; never
  // destroyed, so code running in static destructors still finds it.
  static TKSDBEngineManager* manager = new TKSDBEngineManager;
  return manager;
}

// The registry receives this pointer before the fields declared after it are constructed, so its
// constructor must not use them through it. The signature is set here, so its digest is ready
// before Initialize.
TKSDBEngineManager::TKSDBEngineManager() : FFileRegistry(std::make_unique<TKSDBFileRegistry>(this)) {
  KSDBRegisterLocaleServices();
  SetSignature(KSDB_DEFAULT_SIGNATURE);
}

// Running Reset in the body lets sessions close while all members of the manager still exist.
TKSDBEngineManager::~TKSDBEngineManager() { Reset(); }

// ---------------------------------------------------------------------------
// Life

void TKSDBEngineManager::Initialize(const std::string& lockFile, const TKSDBServerSettings&) {
  PopulateLocales();
  // The random read-lock bytes of the lock file draw from this generator.
  std::srand(static_cast<unsigned>(
      std::chrono::steady_clock::now().time_since_epoch().count() ^ KSDBGetProcessID()));
  // Taken as given: an empty name replaces the default too.
  FLockFileName = lockFile;
  InitializeLimitsAndLayout();
  // Calls OnGetCustomFunctions, so that handler must be assigned before Initialize for its
  // functions to be known.
  LoadFunctionDefinitions();
  // Set last, so a first Initialize that throws part way leaves the manager uninitialised.
  FInitialized = true;
}

// The start bytes are computed from the ranges, so the ranges must be assigned first. Processes
// sharing the same tables need identical numbers here, or their locks would not meet on the same
// bytes.
void TKSDBEngineManager::InitializeLimitsAndLayout() {
  FMaximumFileSize = 128000000000LL;
  FMaximumNumRecords = 1000000000;
  // The ranges sit at the top of the 64-bit offset space, far beyond any
  // data, so a lock never touches a byte that holds data.
  FFileLockByte = INT64_MAX;
  FRecordLockByte = INT64_MAX;
  FFileLockRange = 0xFFFF;
  FTransLockRange = 4096;
  FReadLockRange = 0xFFFF;
  // One write lock covers every byte a reader of the table can hold.
  FWriteLockRange = FReadLockRange;
  // 4,096 * 65,535 = 268,431,360 bytes.
  FTransWriteLockRange = FTransLockRange * FWriteLockRange;
  FRecordLockRange = FMaximumNumRecords;
  // With M for INT64_MAX, this is M - 65,535, and the three starts below are all M - 69,631. Read
  // and write locks begin at the same byte and have the same length, which is what makes a writer
  // collide with every reader.
  FTransLockByte = FFileLockByte - FFileLockRange;
  FReadLockByte = FTransLockByte - FTransLockRange;
  FWriteLockByte = FTransLockByte - FTransLockRange;
  FTransWriteLockByte = FTransLockByte - FTransLockRange;
  // Record n locks RecordLockByte - n, so the highest record ends exactly
  // where the semaphores begin: record, table and semaphore locks never
  // overlap.
  FSemaphoreLockByte = FRecordLockByte - FRecordLockRange;
  FSemaphoreLockRange = 1024;
}

// Sessions go first, while the functions, shared files and locales they may use still exist. The
// limits and the lock layout are not zeroed; FInitialized alone tells that they no longer count.
void TKSDBEngineManager::Reset() {
  CloseAllSessions();
  FreeFunctionDefinitions();
  // Every shared file object goes; the in-memory tables with them.
  FFileRegistry->Clear();
  FLocaleList.clear();
  FInitialized = false;
}

// The byte is the index into the texts: 3 gives "1.08". The seven entries match the bound in
// ValidVersion, so a new version has to extend both.
std::string TKSDBEngineManager::VersionToStr(uint8_t versionByte) {
  static const char* const kTexts[] = {"1.00", "1.02", "1.04", "1.08", "2.00", "3.00", "4.00"};
  return ValidVersion(versionByte) ? kTexts[versionByte] : "";
}

// ---------------------------------------------------------------------------
// Sessions

void TKSDBEngineManager::StartSession(TKSDBSessionManager*& value) {
  // The lock is held while the session is constructed; being recursive, it lets that constructor
  // call back into the session methods on this thread. If construction throws, neither the list
  // nor the caller's pointer has changed.
  std::lock_guard<std::recursive_mutex> lock(FSessionManagerSection);
  std::unique_ptr<TKSDBSessionManager> session =
      FSessionFactory ? FSessionFactory(this) : std::make_unique<TKSDBSessionManager>(this);
  // A borrowed pointer: the list owns the session, and the pointer dangles once the session is
  // closed.
  value = session.get();
  FSessionManagerList.push_back(std::move(session));
}

TKSDBSessionManager* TKSDBEngineManager::StartSession() {
  TKSDBSessionManager* session = nullptr;
  StartSession(session);
  return session;
}

void TKSDBEngineManager::CloseSession(TKSDBSessionManager* value) {
  std::unique_ptr<TKSDBSessionManager> closing;
  {
    std::lock_guard<std::recursive_mutex> lock(FSessionManagerSection);
    // Compares addresses only and never dereferences the argument.
    auto it = std::find_if(FSessionManagerList.begin(), FSessionManagerList.end(),
                           [value](const auto& s) { return s.get() == value; });
    if (it == FSessionManagerList.end()) return;
    // Taken out of the list before it is destroyed, so a destructor that asks for the session
    // count, or closes itself again, no longer finds its own entry.
    closing = std::move(*it);
    FSessionManagerList.erase(it);
    // Freed under the lock, as the list's own owner would.
    closing.reset();
  }
}

void TKSDBEngineManager::CloseAllSessions() {
  // Holding the lock over the whole loop keeps other threads from adding sessions meanwhile. The
  // list is tested afresh each round, so a destructor may close further sessions itself.
  std::lock_guard<std::recursive_mutex> lock(FSessionManagerSection);
  // Last first, and each removed before it is freed, so a session's
  // destructor never sees itself in the list.
  while (!FSessionManagerList.empty()) {
    std::unique_ptr<TKSDBSessionManager> session = std::move(FSessionManagerList.back());
    FSessionManagerList.pop_back();
  }
}

size_t TKSDBEngineManager::SessionCount() const {
  std::lock_guard<std::recursive_mutex> lock(FSessionManagerSection);
  return FSessionManagerList.size();
}

// ---------------------------------------------------------------------------
// Errors

void TKSDBEngineManager::RaiseError(uint16_t errorCode, const std::string& errorRemoteName,
                                    const std::string& errorUserName,
                                    const std::string& errorDatabaseName,
                                    const std::string& errorTableName,
                                    const std::string& errorFieldName,
                                    const std::string& errorIndexName,
                                    const std::string& errorMessage,
                                    const std::string& errorProcedureName,
                                    const std::string& errorScheduledEventName, int32_t errorLine,
                                    int32_t errorColumn, int32_t errorSessionID) {
  // Designated initializers must follow the order in which TKSDBErrorContext declares its members,
  // so a reordering there has to be repeated here.
  KSDBRaiseError(errorCode, {.RemoteName = errorRemoteName,
                             .UserName = errorUserName,
                             .DatabaseName = errorDatabaseName,
                             .TableName = errorTableName,
                             .FieldName = errorFieldName,
                             .IndexName = errorIndexName,
                             .Message = errorMessage,
                             .ProcedureName = errorProcedureName,
                             .EventName = errorScheduledEventName,
                             .Line = errorLine,
                             .Column = errorColumn,
                             .SessionID = errorSessionID});
}

std::string TKSDBEngineManager::GetErrorString(uint16_t errorCode) const {
  return KSDBGetErrorString(errorCode);
}

// The pending number belongs to the process, not to the thread, and waits until KSDBRaiseError
// takes it.
int32_t TKSDBEngineManager::OSError() {
  int32_t code = KSDBOSErrorToEngineCode();
  KSDBSetPendingOSError(code);
  return code;
}

void TKSDBEngineManager::SetSocketErrorNumber(int32_t errorCode) {
  KSDBSetPendingSocketError(errorCode);
}

uint16_t TKSDBEngineManager::ConvertExceptionToCode(const std::exception& e) {
  return KSDBConvertExceptionToCode(e);
}

std::string TKSDBEngineManager::TranslateErrorConstant(uint16_t value) {
  return KSDBTranslateErrorConstant(value);
}

std::string TKSDBEngineManager::TranslateRequestConstant(uint16_t value) {
  return KSDBTranslateRequestConstant(value);
}

// ---------------------------------------------------------------------------
// Signature

void TKSDBEngineManager::SetSignature(const std::string& value) {
  // Text and digest must change together, since SignatureDigest returns the stored digest without
  // hashing again.
  FSignature = value;
  FSignatureDigest = KSDBMD5OfString(value);
}

TMD5Digest TKSDBEngineManager::DefaultSignatureDigest() {
  // Hashed from the constant on each call, so it stays the same whatever SetSignature has stored.
  return KSDBMD5OfString(KSDB_DEFAULT_SIGNATURE);
}

// ---------------------------------------------------------------------------
// Custom functions

void TKSDBEngineManager::LoadFunctionDefinitions() {
  // The old set goes first, so without a handler the list ends up empty rather than stale.
  FreeFunctionDefinitions();
  if (!OnGetCustomFunctions) return;
  uint16_t count = 0;
  std::vector<TKSDBFunctionDefinition*> definitions;
  definitions.reserve(KSDB_MAX_FUNCTIONS);
  OnGetCustomFunctions(count, definitions);
  // The manager owns whatever the handler gave, also beyond the count it
  // reported; only the first Count (at most 1,024) are kept.
  size_t keep = std::min<size_t>({count, definitions.size(), KSDB_MAX_FUNCTIONS});
  for (size_t i = 0; i < definitions.size(); ++i) {
    // Ownership is taken of every entry, kept or not, so each pointer must come from new and
    // appear only once. Null entries are skipped and the later ones move up: if the second of
    // three is null, the third gets position 2.
    std::unique_ptr<TKSDBFunctionDefinition> d(definitions[i]);
    if (i < keep && d) FFunctionDefinitions.push_back(std::move(d));
  }
}

void TKSDBEngineManager::FreeFunctionDefinitions() { FFunctionDefinitions.clear(); }

TKSDBFunctionDefinition* TKSDBEngineManager::GetFunctionDefinitionByPos(uint16_t functionIndex) const {
  // Zero has to be refused before the subtraction below, as positions start at 1.
  if (functionIndex == 0 || functionIndex > FFunctionDefinitions.size()) return nullptr;
  return FFunctionDefinitions[functionIndex - 1].get();
}

TKSDBFunctionDefinition* TKSDBEngineManager::GetFunctionDefinitionByName(
    const std::string& nameOfFunction) const {
  // Searches in load order, so of two functions with the same name the first is found. Entries are
  // never null, because loading drops those.
  for (const auto& d : FFunctionDefinitions)
    if (KSDBCompareText(d->FunctionName, nameOfFunction) == 0) return d.get();
  return nullptr;
}

void TKSDBEngineManager::CustomFunction(const std::string& functionName, uint16_t inParamCount,
                                        const TKSDBFieldDefinition* inParamDefinitions,
                                        const void* inRecordBuffer, uint8_t resultDataType,
                                        uint8_t resultSubType, int32_t& resultSize,
                                        void*& resultBuffer) {
  // Cleared before the handler test, so a caller that frees the result never sees a stale pointer.
  // Without a handler the result size keeps the caller's value.
  resultBuffer = nullptr;
  if (OnCustomFunction)
    OnCustomFunction(functionName, inParamCount, inParamDefinitions, inRecordBuffer, resultDataType,
                     resultSubType, resultSize, resultBuffer);
}

// ---------------------------------------------------------------------------
// Triggers

template <typename Call>
void TKSDBEngineManager::CallInsideEngine(TKSDBSessionManager* session, Call&& call) {
  // Remembers the state on entry so that calls can nest: if a handler causes a second trigger on
  // the same session, the inner call finds the mark set and leaves it, and only the outermost call
  // clears it. A null session just runs the handler.
  bool wasInside = session != nullptr && session->InsideEngine();
  if (session != nullptr) session->SetInsideEngine(true);
  try {
    call();
  } catch (...) {
    // The mark must also come off when the handler throws, or the session would count as inside
    // the engine from then on. The rethrow keeps the exception's original type.
    if (session != nullptr && !wasInside) session->SetInsideEngine(false);
    throw;
  }
  if (session != nullptr && !wasInside) session->SetInsideEngine(false);
}

void TKSDBEngineManager::Trigger(uint8_t triggerType, TKSDBSessionManager* session,
                                 TKSDBSessionDatabase* database, TKSDBCursor* cursor,
                                 int32_t recordNumber, const void* recordBuffer,
                                 const void* oldRecordBuffer) {
  // Tested before the wrapper, so without a handler the session's mark is not touched. Test and
  // call are not under a lock, so handlers should be assigned only while no trigger can fire on
  // another thread.
  if (!OnTrigger) return;
  CallInsideEngine(session, [&] {
    OnTrigger(triggerType, session, database, cursor, recordNumber, recordBuffer, oldRecordBuffer);
  });
}

void TKSDBEngineManager::Error(uint8_t errorType, TKSDBSessionManager* session,
                               TKSDBSessionDatabase* database, TKSDBCursor* cursor,
                               int32_t recordNumber, const void* recordBuffer,
                               const std::exception& e, uint8_t& response) {
  // Without a handler the response stays as the caller set it, so the caller must put its default
  // there first.
  if (!OnError) return;
  CallInsideEngine(session, [&] {
    OnError(errorType, session, database, cursor, recordNumber, recordBuffer, e, response);
  });
}

void TKSDBEngineManager::RecordLockTrigger(uint8_t triggerType, TKSDBSessionManager* session,
                                           TKSDBSessionDatabase* database, TKSDBCursor* cursor,
                                           int32_t recordNumber) {
  if (!OnRecordLockTrigger) return;
  CallInsideEngine(session, [&] {
    OnRecordLockTrigger(triggerType, session, database, cursor, recordNumber);
  });
}

void TKSDBEngineManager::TransactionTrigger(uint8_t triggerType, TKSDBSessionManager* session,
                                            TKSDBSessionDatabase* database,
                                            const std::vector<std::string>* tables) {
  // The table list is handed on unchecked, so the handler receives a null pointer as it is.
  if (!OnTransactionTrigger) return;
  CallInsideEngine(session, [&] { OnTransactionTrigger(triggerType, session, database, tables); });
}

void TKSDBEngineManager::SQLTrigger(TKSDBSessionManager* session, TKSDBSessionDatabase* database,
                                    uint8_t statementType, const std::string& sql,
                                    double executionTime, int32_t rowsAffected) {
  if (!OnSQLTrigger) return;
  // The lambda captures by reference, which holds because the wrapper calls it before returning
  // and does not store it.
  CallInsideEngine(session, [&] {
    OnSQLTrigger(session, database, statementType, sql, executionTime, rowsAffected);
  });
}

}  // namespace ksdb
