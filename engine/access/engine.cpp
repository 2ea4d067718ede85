/*
 * Keeps the process-wide engine state and the components that steer it. A single record holds the
 * default engine, the default session and one shared TKSDBEngineInstance, which every TKSDBEngine
 * component counts itself on and forwards to. The instance owns the settings and the session
 * registry, and it copies settings into the storage engine's manager. Most settings can change
 * only while the engine is inactive; activation then hands the server settings over and starts the
 * servers. The default objects are made on first request and torn down at exit, after which the
 * getters return null.
 */
#include "engine/access/engine.h"
#include "engine/access/remote_session.h"

#include <algorithm>
#include <cstdlib>

#include "engine/access/session.h"
#include "engine/access/settings.h"
#include "engine/sql/ksdbexpr/services.h"
#include "engine/storage/ksdben/database_manager.h"
#include "engine/storage/ksdblb/text_compare.h"

namespace ksdb {

// ---------------------------------------------------------------------------
// Unit state

namespace {

// Creating marks the time in which the default objects are being built, and TornDown is final:
// once it is set, EnsureUnit makes nothing again. EngineCount decides when the shared instance is
// freed.
struct TAccessUnit {
  TKSDBEngine* DefaultEngine = nullptr;
  TKSDBSession* DefaultSession = nullptr;
  TKSDBEngineInstance* Instance = nullptr;
  int EngineCount = 0;
  bool Creating = false;
  bool TornDown = false;
};

TAccessUnit& Unit() {
  // Never destroyed: the teardown at exit frees what it holds, and code that
  // runs later still finds a valid (empty) record.
  static TAccessUnit* unit = new TAccessUnit;
  return *unit;
}

void TearDownUnit() {
  TAccessUnit& u = Unit();
  if (u.TornDown) return;
  // Set before anything is freed, so a getter called from a destructor cannot build a new default
  // engine.
  u.TornDown = true;
  if (u.Instance != nullptr) {
    u.Instance->SetActive(false);
    // Sessions go while the instance and the default engine still exist, because each one
    // unregisters with the instance as it is deleted.
    u.Instance->FreeSessions();
  }
  u.DefaultSession = nullptr;
  TKSDBEngine* engine = u.DefaultEngine;
  // Cleared before the delete. If this was the last engine component, its destructor already frees
  // the instance and nulls the pointer, and the delete below has nothing to do.
  u.DefaultEngine = nullptr;
  delete engine;
  // Engine components of the program still alive share the instance; it
  // goes now, so that nothing of the engine is left to static destruction.
  delete u.Instance;
  u.Instance = nullptr;
}

void EnsureUnit() {
  TAccessUnit& u = Unit();
  // Creating stops recursion: a getter called from one of the constructors below returns the
  // pointer as it stands at that moment, possibly null.
  if (u.DefaultEngine != nullptr || u.Creating || u.TornDown) return;
  u.Creating = true;
  try {
    u.DefaultEngine = new TKSDBEngine(nullptr);
    u.DefaultSession = new TKSDBSession(nullptr);
    u.DefaultSession->SetSessionName("Default");
  } catch (...) {
    u.Creating = false;
    throw;
  }
  u.Creating = false;
  static bool registered = false;
  if (!registered) {
    registered = true;
    // Registered only once the default objects exist, and just once per process.
    std::atexit(TearDownUnit);
  }
}

// The storage engine's seams are installed once per process.
void InstallEngineServices() {
  static bool installed = false;
  if (installed) return;
  installed = true;
  KSDBInstallDatabaseManager();
  KSDBInstallExpressionServices();
  // Every session is made as a remote client, local until it is made remote.
  KSDBGetEngineManager()->SetSessionFactory(
      [](TKSDBEngineManager* owner) { return std::make_unique<TKSDBRemoteSession>(owner); });
}

}  // namespace

TKSDBEngine* GetDefaultEngine() {
  EnsureUnit();
  return Unit().DefaultEngine;
}

// Creates nothing, so the result is null before the first engine component exists and after the
// last is gone.
TKSDBEngineInstance* GetEngineInstance() { return Unit().Instance; }

TKSDBSession* GetDefaultSession() {
  EnsureUnit();
  return Unit().DefaultSession;
}

int GetEngineComponentCount() { return Unit().EngineCount; }

void KSDBCheckEngineInactive() {
  // With no instance there is no running engine, so the check passes.
  if (TKSDBEngineInstance* instance = GetEngineInstance()) instance->CheckInactive();
}

// ---------------------------------------------------------------------------
// Rights words and day ordinals

uint32_t KSDBDatabaseRightsToWord(TDatabaseRightSet rights) { return rights.Bits() & 0x7FF; }
TDatabaseRightSet KSDBWordToDatabaseRights(uint32_t word) { return TDatabaseRightSet::FromBits(word & 0x7FF); }
uint32_t KSDBProcedureRightsToWord(TProcedureRights rights) { return rights.Bits() & 1; }
TProcedureRights KSDBWordToProcedureRights(uint32_t word) { return TProcedureRights::FromBits(word & 1); }
// The engine counts from 1 and the component from 0: 0 becomes 1 and 6 becomes 7.
uint8_t KSDBDayOrdinalToEngine(uint8_t componentOrdinal) { return static_cast<uint8_t>(componentOrdinal + 1); }
uint8_t KSDBDayOrdinalFromEngine(uint8_t engineOrdinal) {
  // An engine value of 0 stays 0 instead of wrapping round to 255, so 0 and 1 both come back as 0.
  return engineOrdinal == 0 ? 0 : static_cast<uint8_t>(engineOrdinal - 1);
}

// ---------------------------------------------------------------------------
// TKSDBEngineInstance

TKSDBEngineInstance::TKSDBEngineInstance()
    : FHandle(KSDBGetEngineManager()),
      FFunctions(std::make_unique<TKSDBFunctions>(this)),
      FEvents(std::make_unique<TKSDBEngineEvents>(this, FHandle)) {
  // Runs before the settings are applied, so the manager has its services and session factory when
  // it is first configured.
  InstallEngineServices();
  // The process's manager may have been used before: it starts from the
  // defaults again.
  if (FHandle->Initialized()) FHandle->Reset();
  ApplyToManager();
  // The manager outlives this object and the function keeps this, so the destructor has to take it
  // out again.
  FHandle->OnGetCustomFunctions = [this](uint16_t& count, std::vector<TKSDBFunctionDefinition*>& definitions) {
    GetCustomFunctions(count, definitions);
  };
}

TKSDBEngineInstance::~TKSDBEngineInstance() {
  try {
    SetActive(false);
  } catch (...) {
    // Freeing goes on: the manager is reset below whatever the handlers did.
  }
  // Freed before FDestroying is set, so these sessions can still give their numbers back.
  FreeSessions();
  FDestroying = true;
  FHandle->OnGetCustomFunctions = nullptr;
  // Needed when the deactivation above was cut short by an exception and left the manager
  // initialized.
  if (FHandle->Initialized()) FHandle->Reset();
}

bool TKSDBEngineInstance::Active() const {
  // The same recursive lock that SetActive holds: a startup or shutdown handler may ask on its own
  // thread, while other threads wait until the switch is complete.
  std::lock_guard<std::recursive_mutex> lock(FSection);
  return FHandle->Initialized();
}

void TKSDBEngineInstance::CheckActive() const {
  if (!Active()) ks::DatabaseError(SEngineNotActive);
}

void TKSDBEngineInstance::CheckInactive() const {
  if (Active()) ks::DatabaseError(SEngineActive);
}

// The single way to alter settings. The change is made on a copy, and only a real difference is
// checked and stored, so setting a value again is allowed while the engine runs. If the change or
// the check raises, FSettings is untouched.
void TKSDBEngineInstance::ChangeSettings(const std::function<void(TKSDBEngineSettings&)>& change, bool guarded) {
  TKSDBEngineSettings next = FSettings;
  change(next);
  if (next == FSettings) {
    // An ignored value (a threshold above 100) sets the old one again.
    ApplyToManager();
    return;
  }
  if (guarded) CheckInactive();
  FSettings = std::move(next);
  ApplyToManager();
}

// Copies the storage settings into the manager. The server settings are not part of it: Activate
// passes them on, so a change to them takes effect at the next activation.
void TKSDBEngineInstance::ApplyToManager() {
  TKSDBEngineManager& m = *FHandle;
  const TKSDBEngineSettings& s = FSettings;
  // Set only when it differs, unlike the settings below, which are simply written again.
  if (m.Signature() != s.EngineSignature) m.SetSignature(s.EngineSignature);
  m.SetLockFileName(s.LockFileName);
  m.SetMaxDataBufferSize(s.MaxTableDataBufferSize);
  m.SetMaxDataBufferCount(s.MaxTableDataBufferCount);
  m.SetMaxIndexBufferSize(s.MaxTableIndexBufferSize);
  m.SetMaxIndexBufferCount(s.MaxTableIndexBufferCount);
  m.SetMaxBlobBufferSize(s.MaxTableBlobBufferSize);
  m.SetMaxBlobBufferCount(s.MaxTableBlobBufferCount);
  m.SetDataExtension(s.TableDataExtension);
  m.SetIndexExtension(s.TableIndexExtension);
  m.SetBlobExtension(s.TableBlobExtension);
  m.SetDataBackupExtension(s.TableDataBackupExtension);
  m.SetIndexBackupExtension(s.TableIndexBackupExtension);
  m.SetBlobBackupExtension(s.TableBlobBackupExtension);
  m.SetDataUpgradeExtension(s.TableDataUpgradeExtension);
  m.SetIndexUpgradeExtension(s.TableIndexUpgradeExtension);
  m.SetBlobUpgradeExtension(s.TableBlobUpgradeExtension);
  m.SetDataTempExtension(s.TableDataTempExtension);
  m.SetIndexTempExtension(s.TableIndexTempExtension);
  m.SetBlobTempExtension(s.TableBlobTempExtension);
  m.SetTempTablesInDatabase(s.CreateTempTablesInDatabase);
  m.SetFilterIndexThreshhold(s.TableFilterIndexThreshhold);
  m.SetReadLockTimeout(s.TableReadLockTimeout);
  m.SetWriteLockTimeout(s.TableWriteLockTimeout);
  m.SetTransLockTimeout(s.TableTransLockTimeout);
  m.SetMaxReadLockCount(s.TableMaxReadLockCount);
}

std::string TKSDBEngineInstance::ServerEncryptionPassword() const {
  // The fallback is used only while no value has been set. Activate reads the password through
  // this method, so it sees the same fallback.
  return FSettings.ServerEncryptionPassword.value_or(KSDBEngineEncryptionPassword());
}

std::string TKSDBEngineInstance::ServerConfigPassword() const {
  return FSettings.ServerConfigPassword.value_or(KSDBEngineConfigPassword());
}

void TKSDBEngineInstance::SetActive(bool value) {
  std::lock_guard<std::recursive_mutex> lock(FSection);
  // Asking for the present state does nothing, so the startup and shutdown handlers run only on a
  // real change.
  if (value == FHandle->Initialized()) return;
  if (value)
    Activate();
  else
    Deactivate();
}

void TKSDBEngineInstance::Activate() {
  // Called before the settings are read and while the manager is still uninitialized, so the
  // handler may still change guarded settings, and those changes count for this start. An
  // exception from it prevents the activation.
  if (OnStartup) OnStartup(this);
  const TKSDBEngineSettings& s = FSettings;
  TKSDBServerSettings server;
  server.ServerName = s.ServerName;
  server.ServerDescription = s.ServerDescription;
  server.ServerMainAddress = s.ServerMainAddress;
  server.ServerMainPort = s.ServerMainPort;
  server.ServerMainThreadCacheSize = s.ServerMainThreadCacheSize;
  server.ServerAdminAddress = s.ServerAdminAddress;
  server.ServerAdminPort = s.ServerAdminPort;
  server.ServerAdminThreadCacheSize = s.ServerAdminThreadCacheSize;
  server.ServerEncryptedOnly = s.ServerEncryptedOnly;
  server.ServerEncryptionPassword = ServerEncryptionPassword();
  server.ServerConfigFileName = s.ServerConfigFileName;
  server.ServerConfigPassword = ServerConfigPassword();
  // Must come before the servers start, as it gives the manager the settings they run with.
  // Deactivate undoes the three steps in reverse order.
  FHandle->Initialize(s.LockFileName, server);
  FHandle->StartAdminServer();
  FHandle->StartMainServer();
}

void TKSDBEngineInstance::Deactivate() {
  FHandle->StopMainServer();
  FHandle->StopAdminServer();
  {
    std::lock_guard<std::recursive_mutex> lock(FSessionSection);
    for (size_t i = FSessions.size(); i-- > 0;) {
      // Closing one session may remove others, so the index is checked again. If closing the last
      // of three leaves one, index 1 is skipped and index 0 is still visited.
      if (i >= FSessions.size()) continue;
      TKSDBSession* session = FSessions[i];
      // A session working on an acquired handle is left as it is.
      if (!session->AcquiredHandle()) session->SetActive(false);
    }
  }
  FHandle->Reset();
  // Comes after the reset, so Active() is already false inside the handler.
  if (OnShutdown) OnShutdown(this);
}

// Answers the manager's request for the application's functions. With 1,100 built, 1,023 are
// handed over and the remaining 77 are freed when the local list goes.
void TKSDBEngineInstance::GetCustomFunctions(uint16_t& count, std::vector<TKSDBFunctionDefinition*>& definitions) {
  std::vector<std::unique_ptr<TKSDBFunctionDefinition>> built;
  FFunctions->BuildFunctionDefinitions(built);
  // The engine keeps up to 1,024; the last slot stays free.
  const size_t keep = std::min<size_t>(built.size(), KSDB_MAX_FUNCTIONS - 1);
  // Ownership passes to the receiver with the release.
  for (size_t i = 0; i < keep; ++i) definitions.push_back(built[i].release());
  count = static_cast<uint16_t>(keep);
}

// --- Session registry -------------------------------------------------------

void TKSDBEngineInstance::AddSession(TKSDBSession* session) {
  std::lock_guard<std::recursive_mutex> lock(FSessionSection);
  // The first session to enter an empty registry is made the default one.
  if (FSessions.empty()) session->SetDefault(true);
  FSessions.push_back(session);
}

void TKSDBEngineInstance::RemoveSession(TKSDBSession* session) {
  std::lock_guard<std::recursive_mutex> lock(FSessionSection);
  auto it = std::find(FSessions.begin(), FSessions.end(), session);
  if (it != FSessions.end()) FSessions.erase(it);
  // Keeps GetDefaultSession from returning a freed session. No replacement is made while the
  // default engine exists, so the getter returns null from then on.
  if (Unit().DefaultSession == session) Unit().DefaultSession = nullptr;
}

TKSDBSession* TKSDBEngineInstance::FindSession(const std::string& name) {
  // An empty name means the unit's default session, which may be null after teardown; the registry
  // is not searched for it.
  if (name.empty()) return GetDefaultSession();
  std::lock_guard<std::recursive_mutex> lock(FSessionSection);
  for (TKSDBSession* s : FSessions)
    if (KSDBCompareText(s->SessionName(), name) == 0) return s;
  return nullptr;
}

TKSDBSession* TKSDBEngineInstance::GetSessionByName(const std::string& name) {
  // The variant for callers that need a session: an unknown name raises here, where FindSession
  // returns null.
  TKSDBSession* s = FindSession(name);
  if (s == nullptr) ks::DatabaseError(ks::Format(SInvalidSessionName, name.c_str()));
  return s;
}

void TKSDBEngineInstance::GetSessionNames(ks::TStrings& list) {
  std::lock_guard<std::recursive_mutex> lock(FSessionSection);
  list.BeginUpdate();
  try {
    list.Clear();
    for (TKSDBSession* s : FSessions) list.Add(s->SessionName());
  } catch (...) {
    // BeginUpdate and EndUpdate must balance, so the update is also closed on the way out with an
    // exception.
    list.EndUpdate();
    throw;
  }
  list.EndUpdate();
}

// Finds or makes the session and activates it either way, so the caller gets an active one or an
// exception.
TKSDBSession* TKSDBEngineInstance::OpenSession(const std::string& name) {
  TKSDBSession* s = FindSession(name);
  if (s == nullptr) {
    auto created = std::make_unique<TKSDBSession>(nullptr);
    created->SetSessionName(name);
    // The smart pointer covers only the naming, which may raise. After the release nothing here
    // owns the session; FreeSessions deletes those in the registry.
    s = created.release();
  }
  s->SetActive(true);
  return s;
}

TKSDBSession* TKSDBEngineInstance::GetSession(int index) {
  std::lock_guard<std::recursive_mutex> lock(FSessionSection);
  if (index < 0 || static_cast<size_t>(index) >= FSessions.size())
    throw ks::EListError(ks::Format("List index out of bounds (%d)", index));
  // The lock covers the lookup only, so the caller must keep the session from being freed while
  // using the pointer.
  return FSessions[static_cast<size_t>(index)];
}

int TKSDBEngineInstance::GetSessionCount() {
  std::lock_guard<std::recursive_mutex> lock(FSessionSection);
  return static_cast<int>(FSessions.size());
}

// Hands out the lowest free number, starting at 0. With 0, 1 and 2 taken and 1 released, the next
// call returns 1 and the one after it 3.
int32_t TKSDBEngineInstance::AllocateSessionNumber() {
  std::lock_guard<std::recursive_mutex> lock(FSessionSection);
  for (size_t i = 0; i < FSessionNumbers.size(); ++i) {
    if (!FSessionNumbers[i]) {
      FSessionNumbers[i] = true;
      return static_cast<int32_t>(i);
    }
  }
  FSessionNumbers.push_back(true);
  return static_cast<int32_t>(FSessionNumbers.size() - 1);
}

void TKSDBEngineInstance::ReleaseSessionNumber(int32_t number) {
  // A negative number means none was allocated. During destruction the numbers no longer matter,
  // so the list is left alone.
  if (number < 0 || FDestroying) return;
  std::lock_guard<std::recursive_mutex> lock(FSessionSection);
  if (static_cast<size_t>(number) < FSessionNumbers.size()) FSessionNumbers[static_cast<size_t>(number)] = false;
}

void TKSDBEngineInstance::FreeSessions() {
  // The mutex must be recursive, because RemoveSession locks it again inside the delete. The loop
  // ends only because each deletion shortens the list.
  std::lock_guard<std::recursive_mutex> lock(FSessionSection);
  // Each session unregisters itself as it goes.
  while (!FSessions.empty()) delete FSessions.back();
}

// ---------------------------------------------------------------------------
// TKSDBEngine

TKSDBEngine::TKSDBEngine(ks::TComponent* owner) : ks::TComponent(owner) {
  TAccessUnit& u = Unit();
  // The first component creates the shared instance; later ones only raise the count.
  if (u.Instance == nullptr) u.Instance = new TKSDBEngineInstance;
  ++u.EngineCount;
}

TKSDBEngine::~TKSDBEngine() {
  TAccessUnit& u = Unit();
  // Both tests are needed: the teardown may have freed the instance while this component was still
  // alive.
  if (u.EngineCount > 0 && --u.EngineCount == 0 && u.Instance != nullptr) {
    // The sessions the instance frees unregister through the unit's pointer,
    // so it is cleared only afterwards.
    delete u.Instance;
    u.Instance = nullptr;
  }
}

TKSDBEngineInstance& TKSDBEngine::Instance() const {
  // Raises after teardown instead of returning a reference to nothing, so the setters below fail
  // with an ordinary database error.
  TKSDBEngineInstance* instance = Unit().Instance;
  if (instance == nullptr) ks::DatabaseError(SEngineNotActive);
  return *instance;
}

void TKSDBEngine::SetActive(bool value) {
  if (IsLoading()) {
    // Remembered until Loaded, because settings read after this property could not be changed on a
    // running engine. For the same reason the shared engine is switched off now.
    FStreamedActive = value;
    Instance().SetActive(false);
    return;
  }
  Instance().SetActive(value);
}

void TKSDBEngine::Loaded() {
  ks::TComponent::Loaded();
  // Taken and cleared before activating, so a failed start leaves no stale wish behind. A
  // component loaded without Active switches the shared engine off.
  const bool wanted = FStreamedActive;
  FStreamedActive = false;
  Instance().SetActive(wanted);
}

// Changes one setting, chosen by member pointer. Capturing by reference is enough because
// ChangeSettings runs the function before it returns.
template <class T>
void TKSDBEngine::SetGuarded(T TKSDBEngineSettings::*field, T value) {
  Instance().ChangeSettings([&](TKSDBEngineSettings& s) { s.*field = value; });
}

void TKSDBEngine::SetExtension(std::string TKSDBEngineSettings::*field, const std::string& value) {
  // Checked first, as the next line looks at the first character. An extension given as "abc"
  // becomes ".abc", while ".abc" stays as it is.
  if (value.empty()) ks::DatabaseError(SEmptyExtension);
  SetGuarded(field, value[0] == '.' ? value : "." + value);
}

void TKSDBEngine::SetEngineType(TEngineType value) { SetGuarded(&TKSDBEngineSettings::EngineType, value); }
void TKSDBEngine::SetEngineSignature(const std::string& value) {
  SetGuarded(&TKSDBEngineSettings::EngineSignature, value);
}
void TKSDBEngine::SetFilterRecordCounts(bool value) {
  // Read by the datasets only, so it may change while the engine runs.
  Instance().ChangeSettings([value](TKSDBEngineSettings& s) { s.FilterRecordCounts = value; }, false);
}
void TKSDBEngine::SetLockFileName(const std::string& value) { SetGuarded(&TKSDBEngineSettings::LockFileName, value); }
void TKSDBEngine::SetMaxTableDataBufferSize(int32_t value) {
  // Values that are too small are raised to the minimum without an error: 4096 becomes 8192. This
  // happens before the comparison with the present setting, so asking for 4096 when 8192 is set
  // counts as no change. The other buffer setters work the same way with their own minimums.
  SetGuarded(&TKSDBEngineSettings::MaxTableDataBufferSize, std::max<int32_t>(value, 8192));
}
void TKSDBEngine::SetMaxTableDataBufferCount(int32_t value) {
  SetGuarded(&TKSDBEngineSettings::MaxTableDataBufferCount, std::max<int32_t>(value, 16));
}
void TKSDBEngine::SetMaxTableIndexBufferSize(int32_t value) {
  SetGuarded(&TKSDBEngineSettings::MaxTableIndexBufferSize, std::max<int32_t>(value, 32768));
}
void TKSDBEngine::SetMaxTableIndexBufferCount(int32_t value) {
  SetGuarded(&TKSDBEngineSettings::MaxTableIndexBufferCount, std::max<int32_t>(value, 8));
}
void TKSDBEngine::SetMaxTableBlobBufferSize(int32_t value) {
  SetGuarded(&TKSDBEngineSettings::MaxTableBlobBufferSize, std::max<int32_t>(value, 8192));
}
void TKSDBEngine::SetMaxTableBlobBufferCount(int32_t value) {
  SetGuarded(&TKSDBEngineSettings::MaxTableBlobBufferCount, std::max<int32_t>(value, 32));
}
void TKSDBEngine::SetTableDataExtension(const std::string& v) { SetExtension(&TKSDBEngineSettings::TableDataExtension, v); }
void TKSDBEngine::SetTableIndexExtension(const std::string& v) { SetExtension(&TKSDBEngineSettings::TableIndexExtension, v); }
void TKSDBEngine::SetTableBlobExtension(const std::string& v) { SetExtension(&TKSDBEngineSettings::TableBlobExtension, v); }
void TKSDBEngine::SetTableDataBackupExtension(const std::string& v) {
  SetExtension(&TKSDBEngineSettings::TableDataBackupExtension, v);
}
void TKSDBEngine::SetTableIndexBackupExtension(const std::string& v) {
  SetExtension(&TKSDBEngineSettings::TableIndexBackupExtension, v);
}
void TKSDBEngine::SetTableBlobBackupExtension(const std::string& v) {
  SetExtension(&TKSDBEngineSettings::TableBlobBackupExtension, v);
}
void TKSDBEngine::SetTableDataUpgradeExtension(const std::string& v) {
  SetExtension(&TKSDBEngineSettings::TableDataUpgradeExtension, v);
}
void TKSDBEngine::SetTableIndexUpgradeExtension(const std::string& v) {
  SetExtension(&TKSDBEngineSettings::TableIndexUpgradeExtension, v);
}
void TKSDBEngine::SetTableBlobUpgradeExtension(const std::string& v) {
  SetExtension(&TKSDBEngineSettings::TableBlobUpgradeExtension, v);
}
void TKSDBEngine::SetTableDataTempExtension(const std::string& v) {
  SetExtension(&TKSDBEngineSettings::TableDataTempExtension, v);
}
void TKSDBEngine::SetTableIndexTempExtension(const std::string& v) {
  SetExtension(&TKSDBEngineSettings::TableIndexTempExtension, v);
}
void TKSDBEngine::SetTableBlobTempExtension(const std::string& v) {
  SetExtension(&TKSDBEngineSettings::TableBlobTempExtension, v);
}
void TKSDBEngine::SetCreateTempTablesInDatabase(bool value) {
  SetGuarded(&TKSDBEngineSettings::CreateTempTablesInDatabase, value);
}
void TKSDBEngine::SetTableFilterIndexThreshhold(uint8_t value) {
  // A percentage above 100 is replaced by the present value, so 150 changes nothing and raises
  // nothing, even while the engine runs.
  SetGuarded(&TKSDBEngineSettings::TableFilterIndexThreshhold, value > 100 ? TableFilterIndexThreshhold() : value);
}
void TKSDBEngine::SetTableReadLockTimeout(uint16_t value) { SetGuarded(&TKSDBEngineSettings::TableReadLockTimeout, value); }
void TKSDBEngine::SetTableWriteLockTimeout(uint16_t value) {
  SetGuarded(&TKSDBEngineSettings::TableWriteLockTimeout, value);
}
void TKSDBEngine::SetTableTransLockTimeout(uint16_t value) {
  SetGuarded(&TKSDBEngineSettings::TableTransLockTimeout, value);
}
void TKSDBEngine::SetTableMaxReadLockCount(uint16_t value) {
  // Zero is ignored in the same way and leaves the present count.
  SetGuarded(&TKSDBEngineSettings::TableMaxReadLockCount, value == 0 ? TableMaxReadLockCount() : value);
}

// --- Text index and locales -------------------------------------------------

namespace {

TKSDBTextCharSet CharSetOfText(const std::string& chars) {
  TKSDBTextCharSet set;
  // The cast keeps characters above 127 from becoming negative numbers before they enter the set.
  for (char c : chars) set.Include(static_cast<uint8_t>(c));
  return set;
}

std::string CharsOf(const TKSDBTextCharSet& set) {
  std::string out;
  // Starts at 1, so a zero byte is never returned. The characters come out in ascending order and
  // once each: a set made from "baa" gives "ab".
  for (int c = 1; c < 256; ++c)
    if (set.Contains(static_cast<uint8_t>(c))) out += static_cast<char>(c);
  return out;
}

}  // namespace

void TKSDBEngine::BuildWordList(const std::string& tableName, const std::string& fieldName,
                                const std::string& wordBuffer, TKSDBStringList& wordList,
                                const std::string& spaceChars, const std::string& includeChars, bool occurrences,
                                bool partialWords) const {
  // The length is passed along with the pointer, so the text need not end at the first zero byte.
  Handle()->BuildWordList(tableName, fieldName, wordBuffer.data(), static_cast<int32_t>(wordBuffer.size()),
                          wordList, CharSetOfText(spaceChars), CharSetOfText(includeChars), occurrences, partialWords);
}

void TKSDBEngine::GetDefaultTextIndexParams(ks::TStrings& stopWordsList, std::string& textSpaceChars,
                                            std::string& textIncludeChars) const {
  // The stop words are added to what the list already holds, while both strings are replaced.
  for (const std::string& word : KSDBDefaultStopWords()) stopWordsList.Add(word);
  textSpaceChars = CharsOf(Handle()->GetDefaultTextIndexSpaceChars());
  textIncludeChars = CharsOf(Handle()->GetDefaultTextIndexIncludeChars());
}

bool TKSDBEngine::IsValidLocale(int32_t localeID) const {
  // The locale methods need an active engine and raise before asking the manager.
  Instance().CheckActive();
  return Handle()->IsValidLocale(localeID);
}

bool TKSDBEngine::IsValidLocaleConstant(const std::string& localeName) const {
  Instance().CheckActive();
  return Handle()->IsValidLocaleConstant(localeName);
}

int32_t TKSDBEngine::ConvertLocaleConstantToID(const std::string& localeName) const {
  Instance().CheckActive();
  return Handle()->ConvertLocaleConstantToID(localeName);
}

std::string TKSDBEngine::ConvertIDToLocaleConstant(int32_t localeID) const {
  Instance().CheckActive();
  return Handle()->ConvertIDToLocaleConstant(localeID);
}

void TKSDBEngine::GetLocaleNames(ks::TStrings& list) const {
  Instance().CheckActive();
  std::vector<std::pair<std::string, int32_t>> names;
  // Fetched before the caller's list is cleared, so a failure here leaves that list as it was.
  Handle()->GetLocaleNames(names);
  list.Clear();
  for (const auto& [name, id] : names)
    list.AddObject(name, reinterpret_cast<void*>(static_cast<intptr_t>(id)));
}

}  // namespace ksdb
