/*
 * Keeps a session's settings and its list of databases, and ties them to a session handle that
 * exists in the engine only while the session is open. Settings live in fields, so they can be set
 * while closed; Activate starts a handle and copies them to it, and Deactivate closes the
 * databases before it lets the handle go. Databases enter and leave through AddDatabase and
 * RemoveDatabase under one recursive lock, and OpenDatabase and CloseDatabase count their users.
 * Names must be settled before opening, and an automatic name is passed on to the databases and
 * datasets of the same owner.
 */
#include "engine/access/session.h"

#include <algorithm>
#include <filesystem>
#include <memory>

#include "engine/access/database.h"
#include "engine/access/dbdataset.h"
#include "engine/access/engine.h"
#include "engine/access/private_folder.h"
#include "engine/access/settings.h"
#include "engine/storage/ksdblb/text_compare.h"
#include "engine/storage/ksdblb/text_files.h"

namespace ksdb {

// An owner that already holds a session with an automatic name accepts no second session. The base
// constructor has already put this object among the owner's components, so the scan must skip it.
TKSDBSession::TKSDBSession(ks::TComponent* owner)
    : ks::TComponent(owner), FPrivateDir(DefaultPrivateFolderName()), FRemoteEncryptionPassword(KSDBEngineEncryptionPassword()) {
  if (owner != nullptr) {
    for (int i = 0; i < owner->ComponentCount(); ++i) {
      auto* other = dynamic_cast<TKSDBSession*>(owner->Components(i));
      if (other != nullptr && other != this && other->FAutoSessionName) {
        // The owner drops this component again as it unwinds.
        ks::DatabaseError(SAutoSessionExists);
      }
    }
  }
  // The global engine component exists before any session (the default
  // session is made right after it).
  GetDefaultEngine();
  // Registration comes last: a constructor that raises runs no destructor, so an earlier entry in
  // the engine's list would never be taken out by RemoveSession.
  if (TKSDBEngineInstance* instance = GetEngineInstance()) instance->AddSession(this);
}

TKSDBSession::~TKSDBSession() {
  Destroying();
  try {
    if (Active()) Deactivate();
  } catch (...) {
    // The session goes whatever closing raised.
  }
  // Databases of other owners move to the default session; owned ones go.
  std::vector<TKSDBDatabase*> bound;
  {
    // Works on a copy, because SessionRemoved can change FDatabases while the loop runs.
    std::lock_guard<std::recursive_mutex> lock(FDatabaseSection);
    bound = FDatabases;
  }
  // The default session's databases have no session to move to.
  const bool rebind = !FDefault && GetDefaultSession() != this;
  for (TKSDBDatabase* db : bound)
    if (db->Owner() != this) db->SessionRemoved(rebind);
  // Owned components must go while the session's list and lock still exist; the base destructor
  // runs after those members are destroyed, too late for a database that calls RemoveDatabase.
  DestroyComponents();
  if (TKSDBEngineInstance* instance = GetEngineInstance()) {
    if (FAutoSessionName) instance->ReleaseSessionNumber(FSessionNumber);
    instance->RemoveSession(this);
  }
}

std::string TKSDBSession::EngineVersion() const { return KSDB_ENGINE_VERSION; }

// --- Open and close ----------------------------------------------------------

void TKSDBSession::SetActive(bool value) {
  // While loading, other properties may not have arrived yet, so the wish is only noted; Loaded
  // carries it out.
  if (IsLoading()) {
    FStreamedActive = value;
    return;
  }
  if (value == Active()) return;
  if (value)
    Activate();
  else
    Deactivate();
}

// Names are passed on before opening, so the owner's databases and datasets already carry this
// session's name when it becomes active. At design time a failure is shown and loading goes on; at
// run time it reaches the caller.
void TKSDBSession::Loaded() {
  ks::TComponent::Loaded();
  try {
    if (FAutoSessionName) PropagateSessionName();
    if (FStreamedActive) {
      FStreamedActive = false;
      SetActive(true);
    }
  } catch (const std::exception& e) {
    if (!IsDesigning()) throw;
    ks::HandleApplicationException(e);
  }
}

void TKSDBSession::Activate() {
  GetDefaultEngine()->SetActive(true);
  // The handler runs before the name is tested, so a session name it supplies still counts.
  if (OnStartup) OnStartup(this);
  if (FSessionName.empty()) ks::DatabaseError(SSessionNameMissing);
  if (!FDefault) {
    // Another session opens the default session first; the default session itself skips this, or
    // it would open itself again without end.
    if (TKSDBSession* def = GetDefaultSession(); def != nullptr && def != this) def->SetActive(true);
  }
  TKSDBEngineManager* engine = GetEngineInstance()->Handle();
  FHandle = engine->StartSession();
  // Marks the handle as the session's own, so Deactivate closes it in the engine and does not
  // merely forget it.
  FAcquiredHandle = false;
  try {
    // The number is appended to the session name: for a component Session1 with automatic name and
    // number 0, UpdateAutoSessionName makes Session1_1 and the handle is named Session1_1_0.
    FHandle->SetName(FSessionName + "_" + std::to_string(FSessionNumber));
    // The default folder is made (or checked) only now: a session that is
    // never opened leaves nothing behind.
    FHandle->SetPrivateDirectory(IsDefaultPrivateFolder(FPrivateDir) ? EnsurePrivateFolder(FPrivateDir) : FPrivateDir);
    FHandle->SetStrictChangeDetection(FStrictChangeDetection);
    FHandle->SetForceBufferFlush(FForceBufferFlush);
    FHandle->SetLockRetries(FLockRetryCount);
    FHandle->SetLockWait(FLockWaitTime);
    FHandle->SetLockProtocol(FLockProtocol);
    FHandle->SetProgress(FProgressSteps);
    // The callback holds this session's pointer, so it must not be called once the session is
    // gone; the destructor closes an own handle first.
    FHandle->SetOnPassword([this](TKSDBSessionManager&) { return GetPassword(); });
    FHandle->SetInsideEngine(true);
    if (FSessionType == stRemote)
      OpenRemote();
    else
      FHandle->SetIsRemote(false);
  } catch (...) {
    // FHandle is already set here, so the ordinary closing path undoes a half-finished opening; it
    // also runs OnShutdown. The first error is then raised again.
    Deactivate();
    throw;
  }
}

void TKSDBSession::Deactivate() {
  {
    std::lock_guard<std::recursive_mutex> lock(FDatabaseSection);
    // Deleting a database can shorten the list, by more than one entry too, so the loop runs
    // backwards and tests the index again. With four entries, if the step for index 3 leaves two,
    // index 2 is skipped and 1 and 0 follow. The recursive lock lets a database call
    // RemoveDatabase from within this loop.
    for (size_t i = FDatabases.size(); i-- > 0;) {
      if (i >= FDatabases.size()) continue;
      TKSDBDatabase* db = FDatabases[i];
      // A database working on a handle it was given stays open.
      if (db->FAcquiredHandle) continue;
      if (db->Temporary())
        delete db;
      else
        db->Close();
    }
  }
  TKSDBSessionManager* handle = FHandle;
  // A handle taken over through SetHandle belongs to someone else: it is dropped without closing.
  // An own handle has its remote connection closed first, while the handle still exists.
  if (FAcquiredHandle) {
    FAcquiredHandle = false;
  } else if (handle != nullptr) {
    CloseRemote();
    if (TKSDBEngineInstance* instance = GetEngineInstance()) instance->Handle()->CloseSession(handle);
  }
  FHandle = nullptr;
  if (OnShutdown) OnShutdown(this);
}

// Opens the session on first use. During loading SetActive only notes the wish, so the handle is
// then returned as it stands and may be null.
TKSDBSessionManager* TKSDBSession::Handle() {
  if (!Active()) SetActive(true);
  return FHandle;
}

// Takes over a handle made elsewhere and reads its settings into the fields, the reverse of
// Activate. Null just forgets the handle and keeps the settings.
void TKSDBSession::SetHandle(TKSDBSessionManager* value) {
  FHandle = value;
  FAcquiredHandle = value != nullptr;
  if (value == nullptr) return;
  // The fields are written directly: SetSessionName would refuse, as the session now counts as
  // active, and the other setters would send the values back to the handle.
  FSessionName = value->Name();
  FPrivateDir = value->GetPrivateDirectory();
  FStrictChangeDetection = value->StrictChangeDetection();
  FForceBufferFlush = value->ForceBufferFlush();
  FLockRetryCount = value->LockRetries();
  FLockWaitTime = value->LockWait();
  FLockProtocol = value->LockProtocol();
  FProgressSteps = value->Progress();
  value->SetOnPassword([this](TKSDBSessionManager&) { return GetPassword(); });
}

void TKSDBSession::CheckInactive() const {
  if (Active()) ks::DatabaseError(SActiveSession);
}

void TKSDBSession::CheckActive() const {
  if (!Active()) ks::DatabaseError(SInactiveSession);
}

// --- Names -------------------------------------------------------------------

void TKSDBSession::SetSessionName(const std::string& value) {
  if (value == FSessionName) return;
  // An automatic name changes only through UpdateAutoSessionName, which raises the flag around its
  // call.
  if (FAutoSessionName && !FUpdatingAutoSessionName) ks::DatabaseError(SActiveAutoSession);
  CheckInactive();
  if (!IsLoading()) {
    TKSDBSession* other = GetEngineInstance()->FindSession(value);
    // An empty name is accepted here and refused by Activate. During loading the duplicate test is
    // left out altogether.
    if (!value.empty() && other != nullptr && other != this)
      ks::DatabaseError(ks::Format(SDuplicateSessionName, value.c_str()));
  }
  FSessionName = value;
}

ks::TComponent* TKSDBSession::OtherSessionOnOwner() const {
  if (Owner() == nullptr) return nullptr;
  for (int i = 0; i < Owner()->ComponentCount(); ++i) {
    ks::TComponent* c = Owner()->Components(i);
    if (c != this && dynamic_cast<TKSDBSession*>(c) != nullptr) return c;
  }
  return nullptr;
}

void TKSDBSession::SetAutoSessionName(bool value) {
  if (value == FAutoSessionName) return;
  CheckInactive();
  if (value) {
    if (OtherSessionOnOwner() != nullptr) ks::DatabaseError(SAutoSessionActive);
    // The number is reserved before the name is built, since the name contains it. Switching off
    // gives the number back but leaves the last name in place as an ordinary one.
    FSessionNumber = GetEngineInstance()->AllocateSessionNumber();
    FAutoSessionName = true;
    UpdateAutoSessionName();
  } else {
    GetEngineInstance()->ReleaseSessionNumber(FSessionNumber);
    FSessionNumber = -1;
    FAutoSessionName = false;
  }
}

void TKSDBSession::SetName(const std::string& newName) {
  ks::TComponent::SetName(newName);
  if (FAutoSessionName) UpdateAutoSessionName();
}

void TKSDBSession::UpdateAutoSessionName() {
  FUpdatingAutoSessionName = true;
  try {
    // Numbers count from 0 and names from 1: component Session1 with number 0 becomes Session1_1.
    // The flag must be lowered on failure too, or later changes from outside would pass
    // SetSessionName.
    SetSessionName(ks::Format("%s_%d", Name().c_str(), FSessionNumber + 1));
  } catch (...) {
    FUpdatingAutoSessionName = false;
    throw;
  }
  FUpdatingAutoSessionName = false;
  // During loading the owner's other components may not exist yet, so Loaded passes the name on.
  if (!IsLoading()) PropagateSessionName();
}

// Reaches the owner's direct components, and skips those that already carry the name so that their
// setters are not run for nothing.
void TKSDBSession::PropagateSessionName() {
  if (Owner() == nullptr) return;
  for (int i = 0; i < Owner()->ComponentCount(); ++i) {
    ks::TComponent* c = Owner()->Components(i);
    if (auto* db = dynamic_cast<TKSDBDatabase*>(c); db != nullptr && db->SessionName() != FSessionName)
      db->SetSessionName(FSessionName);
    if (auto* ds = dynamic_cast<TKSDBDBDataSet*>(c); ds != nullptr && ds->SessionName() != FSessionName)
      ds->SetSessionName(FSessionName);
  }
}

// --- Settings ----------------------------------------------------------------

template <class T>
void TKSDBSession::SetConnection(T& field, const T& value) {
  // The equality test comes first, so setting the present value again is allowed on an open
  // session; a real change needs a closed one.
  if (field == value) return;
  CheckInactive();
  field = value;
}

void TKSDBSession::SetSessionType(TSessionType v) { SetConnection(FSessionType, v); }
void TKSDBSession::SetRemoteEncryption(bool v) { SetConnection(FRemoteEncryption, v); }
void TKSDBSession::SetRemoteEncryptionPassword(const std::string& v) { SetConnection(FRemoteEncryptionPassword, v); }
void TKSDBSession::SetRemoteHost(const std::string& v) { SetConnection(FRemoteHost, v); }
void TKSDBSession::SetRemoteAddress(const std::string& v) { SetConnection(FRemoteAddress, v); }
void TKSDBSession::SetRemotePort(uint32_t v) { SetConnection(FRemotePort, v); }
void TKSDBSession::SetRemoteService(const std::string& v) { SetConnection(FRemoteService, v); }
void TKSDBSession::SetRemoteUser(const std::string& v) { SetConnection(FRemoteUser, v); }
void TKSDBSession::SetRemotePassword(const std::string& v) { SetConnection(FRemotePassword, v); }

// Unlike the connection settings, this one may change while open: the field serves the next
// Activate and the handle gets the value at once. The setters down to SetPrivateDir follow the
// same pattern.
void TKSDBSession::SetForceBufferFlush(bool v) {
  if (v == FForceBufferFlush) return;
  FForceBufferFlush = v;
  if (FHandle != nullptr) FHandle->SetForceBufferFlush(v);
}

void TKSDBSession::SetStrictChangeDetection(bool v) {
  if (v == FStrictChangeDetection) return;
  FStrictChangeDetection = v;
  if (FHandle != nullptr) FHandle->SetStrictChangeDetection(v);
}

void TKSDBSession::SetLockRetryCount(uint8_t v) {
  if (v == FLockRetryCount) return;
  FLockRetryCount = v;
  if (FHandle != nullptr) FHandle->SetLockRetries(v);
}

void TKSDBSession::SetLockWaitTime(uint16_t v) {
  if (v == FLockWaitTime) return;
  FLockWaitTime = v;
  if (FHandle != nullptr) FHandle->SetLockWait(v);
}

void TKSDBSession::SetLockProtocol(TLockProtocol v) {
  if (v == FLockProtocol) return;
  FLockProtocol = v;
  if (FHandle != nullptr) FHandle->SetLockProtocol(v);
}

void TKSDBSession::SetProgressSteps(uint16_t v) {
  // A value above 100 is ignored without an error: 100 is taken, 101 leaves the former setting.
  if (v > 100 || v == FProgressSteps) return;
  FProgressSteps = v;
  if (FHandle != nullptr) FHandle->SetProgress(v);
}

void TKSDBSession::SetPrivateDir(const std::string& v) {
  if (v == FPrivateDir) return;
  FPrivateDir = v;
  if (FHandle != nullptr) FHandle->SetPrivateDirectory(v);
}

// --- Passwords ---------------------------------------------------------------

void TKSDBSession::AddPassword(const std::string& password) {
  // Passwords go straight to the handle and no field here keeps them, so the session must be open;
  // it is not opened on demand.
  CheckActive();
  FHandle->AddPassword(password);
}

void TKSDBSession::RemovePassword(const std::string& password) {
  CheckActive();
  FHandle->DeletePassword(password);
}

void TKSDBSession::RemoveAllPasswords() {
  CheckActive();
  FHandle->DeleteAllPasswords();
}

// Answers the engine's password request, with true meaning to go on. An OnPassword handler
// replaces the dialog entirely, and one that leaves its argument alone refuses, as it starts
// false. A server engine refuses without showing a dialog.
bool TKSDBSession::GetPassword() {
  if (OnPassword) {
    bool cont = false;
    OnPassword(this, cont);
    return cont;
  }
  TKSDBEngineInstance* instance = GetEngineInstance();
  if (instance != nullptr && instance->Settings().EngineType == etServer) return false;
  return ks::ShowPasswordDialog(*this);
}

// --- Databases ---------------------------------------------------------------

void TKSDBSession::AddDatabase(TKSDBDatabase* database) {
  std::lock_guard<std::recursive_mutex> lock(FDatabaseSection);
  FDatabases.push_back(database);
}

void TKSDBSession::RemoveDatabase(TKSDBDatabase* database) {
  std::lock_guard<std::recursive_mutex> lock(FDatabaseSection);
  // A database that is not in the list is ignored, so a repeated removal does no harm.
  auto it = std::find(FDatabases.begin(), FDatabases.end(), database);
  if (it != FDatabases.end()) FDatabases.erase(it);
}

// The lock covers the look-up and not the use of the result: the pointer holds only as long as the
// database lives.
TKSDBDatabase* TKSDBSession::GetDatabase(int index) {
  std::lock_guard<std::recursive_mutex> lock(FDatabaseSection);
  if (index < 0 || static_cast<size_t>(index) >= FDatabases.size())
    throw ks::EListError(ks::Format("List index out of bounds (%d)", index));
  return FDatabases[static_cast<size_t>(index)];
}

int TKSDBSession::GetDatabaseCount() {
  std::lock_guard<std::recursive_mutex> lock(FDatabaseSection);
  return static_cast<int>(FDatabases.size());
}

bool TKSDBSession::DatabaseNameMatches(const TKSDBDatabase* db, const std::string& databaseName) const {
  // A folder compares as the file layer compares paths; a name without regard to case.
  if (KSDBIsPathName(databaseName) && !KSDBIsMemoryDirectory(databaseName))
    return KSDBCompareText(db->DatabaseName(), databaseName) == 0;
  return ks::SameText(db->DatabaseName(), databaseName);
}

TKSDBDatabase* TKSDBSession::FindDatabase(const std::string& databaseName) {
  std::lock_guard<std::recursive_mutex> lock(FDatabaseSection);
  for (TKSDBDatabase* db : FDatabases) {
    // A lasting database without a name is passed over, so that a search for an empty name does
    // not find it.
    if (db->DatabaseName().empty() && !db->Temporary()) continue;
    if (DatabaseNameMatches(db, databaseName)) return db;
  }
  return nullptr;
}

TKSDBDatabase* TKSDBSession::LookupDatabase(const std::string& databaseName) {
  {
    std::lock_guard<std::recursive_mutex> lock(FDatabaseSection);
    for (TKSDBDatabase* db : FDatabases)
      if (DatabaseNameMatches(db, databaseName)) return db;
  }
  return FindDatabase(databaseName);
}

// Opens the session if needed, then finds the database or makes a temporary one, and counts the
// caller as a user. Each successful call needs one CloseDatabase: after two calls the count is 2,
// the first close leaves 1 and the database open, the second reaches 0.
TKSDBDatabase* TKSDBSession::OpenDatabase(const std::string& databaseName) {
  SetActive(true);
  TKSDBDatabase* db = LookupDatabase(databaseName);
  std::unique_ptr<TKSDBDatabase> created;
  if (db == nullptr) {
    created = std::make_unique<TKSDBDatabase>(this);
    created->SetTemporary(true);
    created->SetDatabaseName(databaseName);
    // In a remote session the name stands for a database on the server; otherwise a path becomes
    // the directory, and a memory directory or plain name is left as the database name alone.
    if (FSessionType == stRemote)
      created->SetRemoteDatabase(databaseName);
    else if (KSDBIsPathName(databaseName) && !KSDBIsMemoryDirectory(databaseName))
      created->SetDirectory(databaseName);
    created->SetKeepConnection(FKeepConnections);
    db = created.get();
  }
  db->Open();  // a database made here goes again when this raises
  // After a successful opening the session, as owner, is responsible for the object, so the smart
  // pointer must let go.
  created.release();
  ++db->FRefCount;
  return db;
}

void TKSDBSession::CloseDatabase(TKSDBDatabase* database) {
  if (database == nullptr || database->FRefCount <= 0) return;
  // With KeepConnection the database stays open at count 0; a temporary one then waits for
  // DropConnections or for the session to close.
  if (--database->FRefCount > 0 || database->KeepConnection()) return;
  if (!database->Temporary())
    database->Close();
  else if (!database->IsDestroying())
    delete database;
}

// Removes temporary databases that nobody uses, open or not. The index is tested again for the
// same reason as in Deactivate.
void TKSDBSession::DropConnections() {
  std::lock_guard<std::recursive_mutex> lock(FDatabaseSection);
  for (size_t i = FDatabases.size(); i-- > 0;) {
    if (i >= FDatabases.size()) continue;
    TKSDBDatabase* db = FDatabases[i];
    if (db->Temporary() && db->FRefCount == 0) delete db;
  }
}

void TKSDBSession::GetDatabaseNames(ks::TStrings& list) {
  ks::TStringList names;
  {
    std::lock_guard<std::recursive_mutex> lock(FDatabaseSection);
    for (TKSDBDatabase* db : FDatabases)
      if (!db->Temporary()) names.Add(db->DatabaseName());
  }
  names.Sort();
  // The caller's list is filled after the lock is released, so code that reacts to the change does
  // not run under it.
  list.Assign(names);
}

// The inner block gives the database back on failure too, and the outer one pairs BeginUpdate with
// EndUpdate. If OpenDatabase itself raises, no use was counted, so there is nothing to close; the
// list is then already empty.
void TKSDBSession::GetTableNames(const std::string& databaseName, ks::TStrings& list) {
  list.BeginUpdate();
  try {
    list.Clear();
    TKSDBDatabase* db = OpenDatabase(databaseName);
    try {
      std::vector<std::string> names;
      db->Handle()->ListTableNames(names);
      for (const std::string& n : names) list.Add(n);
    } catch (...) {
      CloseDatabase(db);
      throw;
    }
    CloseDatabase(db);
  } catch (...) {
    list.EndUpdate();
    throw;
  }
  list.EndUpdate();
}

}  // namespace ksdb
