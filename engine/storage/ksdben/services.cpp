/*
 * Holds what one session shares among its cursors: open databases with use counts, passwords,
 * settings, application hooks and the keep-alive ping. Local calls work on the session's own
 * lists, while a remote session turns the same calls into requests: start, check the connection,
 * set the code, pack, send, check for an exception, then unpack in wire order. The request
 * primitives here raise a "not available" error, so those paths end in that error unless the
 * caller swallows it. Free functions at the end run the callback exchange, in which a server sends
 * progress or questions before its final reply.
 */
#include "engine/storage/ksdben/services.h"

#include <algorithm>
#include <cstring>
#include <exception>
#include <filesystem>
#include <system_error>

#include "engine/storage/ksdben/engine_error.h"
#include "engine/storage/ksdben/engine_manager.h"
#include "engine/storage/ksdben/ping_thread.h"
#include "engine/storage/ksdblb/os.h"
#include "engine/storage/ksdblb/text_compare.h"
#include "engine/storage/ksdblb/text_files.h"
#include "platform/runtime/sysutils.h"

namespace ksdb {

namespace {

// Created on first use and never deleted, so the factory can be reached during static
// initialisation and shutdown whatever the order of the translation units.
TKSDBDatabaseFactory& DatabaseFactory() {
  static TKSDBDatabaseFactory* factory = new TKSDBDatabaseFactory;
  return *factory;
}

using ks::Trim;

// An empty path stays empty; a delimiter added to it would name the root directory.
std::string WithTrailingDelimiter(const std::string& s) {
  if (s.empty() || s.back() == '/') return s;
  return s + '/';
}

bool SameText(const std::string& a, const std::string& b) {
  return KSDBCompareText(Trim(a), Trim(b)) == 0;
}

// Whether two database directories are one folder: the in-memory database
// by its name, any other as the file layer reaches it (delimiters
// normalised, relative to the current directory, "." and ".." and links
// resolved), with letter case counting as it does for the file system.
bool SameFolder(const std::string& a, const std::string& b) {
  std::string x = Trim(a), y = Trim(b);
  if (x.empty() || y.empty() || KSDBIsMemoryDirectory(x) || KSDBIsMemoryDirectory(y)) return SameText(x, y);
  std::error_code ex, ey;
  std::filesystem::path px = std::filesystem::weakly_canonical(KSDBSlashesToBackslashes(x), ex);
  std::filesystem::path py = std::filesystem::weakly_canonical(KSDBSlashesToBackslashes(y), ey);
  // When either path cannot be resolved, both are compared as normalised text, so the answer does
  // not rest on one resolved and one unresolved path.
  if (ex || ey) return KSDBSlashesToBackslashes(x) == KSDBSlashesToBackslashes(y);
  // Directories are stored with a trailing delimiter, which canonicalising may keep: "/data/" and
  // "/data" must compare equal. The size test keeps the root "/" from becoming empty.
  std::string cx = px.string(), cy = py.string();
  while (cx.size() > 1 && cx.back() == '/') cx.pop_back();
  while (cy.size() > 1 && cy.back() == '/') cy.pop_back();
  return cx == cy;
}

}  // namespace

// Affects databases added from now on. An empty factory brings back the plain
// TKSDBSessionDatabase, as AddDatabase tests it before calling.
void KSDBSetDatabaseFactory(TKSDBDatabaseFactory factory) { DatabaseFactory() = std::move(factory); }

void KSDBRaiseRemoteNotAvailable(const std::string& location) {
  KSDBRaiseError(KSDB_REMOTECONNECT,
                 {.RemoteName = location, .Message = "Remote sessions are not available"});
}

// ---------------------------------------------------------------------------
// TKSDBSessionDatabase

TKSDBSessionDatabase::TKSDBSessionDatabase(TKSDBSessionManager* session, std::string directory,
                                           std::string name)
    : FSessionManager(session), FDirectory(std::move(directory)), FName(std::move(name)) {
  // The factory's arguments have no room for the server's values, so OpenDatabase leaves them in
  // the session's pending fields just before AddDatabase, and they are picked up here.
  if (session != nullptr && session->IsRemote()) {
    FRemoteID = session->FPendingRemoteID;
    FRemoteReadOnly = session->FPendingRemoteReadOnly;
  }
}

TKSDBSessionDatabase::~TKSDBSessionDatabase() = default;

void TKSDBSessionDatabase::Reset(bool) {}

// ---------------------------------------------------------------------------
// TKSDBSessionManager

TKSDBSessionManager::TKSDBSessionManager(TKSDBEngineManager* owner)
    : FEngineManager(owner),
      FPrivateDirectory(WithTrailingDelimiter(KSDBGetTempDir())),
      FPingTimer(std::make_unique<TKSDBThreadTimer>()) {}

TKSDBSessionManager::~TKSDBSessionManager() {
  // The ping thread calls back into this session, so it has to be gone before anything else is
  // taken apart.
  StopKeepAlive();
  // Every database is reset twice, first without and then with resetCursors, while all of them are
  // still listed. Passwords are freed after the databases, because copied passwords refer to their
  // cipher states.
  ResetDatabaseManagers(false);
  ResetDatabaseManagers(true);
  // Last opened first, each removed from the list before it is freed.
  while (!FDatabases.empty()) {
    std::unique_ptr<TKSDBSessionDatabase> database = std::move(FDatabases.back());
    FDatabases.pop_back();
  }
  // A remote session holds no passwords here; a local one frees its own.
  FPasswordList.clear();
  // Deleted passwords were only parked here, so their cipher states also last until this point.
  FPasswordStack.clear();
}

bool TKSDBSessionManager::GetIsServer() const {
  return FEngineManager != nullptr && FEngineManager->IsServer() && !FInsideEngine;
}

// Entering saves the password handler and leaving puts it back, so a handler installed in between
// is dropped. Calls do not nest: a second true returns early and cannot overwrite the saved
// handler, and one false ends the state.
void TKSDBSessionManager::SetInsideEngine(bool value) {
  if (value == FInsideEngine) return;
  FInsideEngine = value;
  if (value) {
    FSaveOnPassword = FOnPassword;
  } else {
    FOnPassword = FSaveOnPassword;
    FSaveOnPassword = nullptr;
  }
}

// FProgress is a number of steps, and the result is the percentage between them, rounded down: 4
// gives 25, 3 gives 33. Zero would divide by zero and is answered with 100.
uint16_t TKSDBSessionManager::GetProgressPercent() const {
  return FProgress == 0 ? 100 : static_cast<uint16_t>(100 / FProgress);
}

// With no directory set, the current directory is looked up on each call, so the result follows a
// later change of it.
std::string TKSDBSessionManager::GetPrivateDirectory() const {
  if (!FPrivateDirectory.empty()) return FPrivateDirectory;
  return WithTrailingDelimiter(Trim(KSDBGetCurrentDir()));
}

void TKSDBSessionManager::SetPrivateDirectory(const std::string& value) {
  std::string trimmed = Trim(value);
  FPrivateDirectory = trimmed.empty() ? std::string() : WithTrailingDelimiter(trimmed);
}

// ---------------------------------------------------------------------------
// Settings

namespace {

// Stores a changed value; true when it changed.
template <class T>
bool Store(T& field, const T& value) {
  if (field == value) return false;
  field = value;
  return true;
}

}  // namespace

template <class T>
void TKSDBSessionManager::StoreSetting(T& field, const T& value) {
  // An unchanged value costs no request. A changed one is sent at once only when a remote session
  // is logged in; otherwise it is just stored.
  if (Store(field, value) && IsRemoteLoggedIn()) SetSessionParams();
}

void TKSDBSessionManager::SetProgress(uint16_t value) { StoreSetting(FProgress, value); }
void TKSDBSessionManager::SetForceBufferFlush(bool value) { StoreSetting(FForceBufferFlush, value); }
void TKSDBSessionManager::SetStrictChangeDetection(bool value) { StoreSetting(FStrictChangeDetection, value); }
void TKSDBSessionManager::SetLockRetries(uint8_t value) { StoreSetting(FLockRetries, value); }
void TKSDBSessionManager::SetLockWait(uint16_t value) { StoreSetting(FLockWait, value); }
void TKSDBSessionManager::SetLockProtocol(TKSDBLockProtocol value) { StoreSetting(FLockProtocol, value); }

// These three settings belong to making the connection, so a change while connected is ignored
// without an error.
void TKSDBSessionManager::SetIsRemote(bool value) {
  if (!FConnected) FIsRemote = value;
}
void TKSDBSessionManager::SetIsEncrypted(bool value) {
  if (!FConnected) FIsEncrypted = value;
}
void TKSDBSessionManager::SetEncryptPassword(const std::string& value) {
  if (!FConnected) FEncryptPassword = value;
}

void TKSDBSessionManager::DoProcedureProgress(const std::string& status, uint16_t percentDone, bool& abort) {
  // Without a handler, abort keeps the value the caller gave it.
  if (FOnProcedureProgress) FOnProcedureProgress(status, percentDone, abort);
}

// ---------------------------------------------------------------------------
// Keep-alive

void TKSDBSessionManager::SetPing(bool value) {
  if (!Store(FPing, value)) return;
  if (value)
    StartKeepAlive();
  else
    StopKeepAlive();
}

void TKSDBSessionManager::SetPingInterval(uint16_t value) {
  // Restarting applies the new interval to a running timer. StartKeepAlive checks login and FPing
  // itself, so this is harmless while pinging is off.
  if (Store(FPingInterval, value)) StartKeepAlive();
}

// May be called again while running: the thread is created once and the timer is just set up anew.
void TKSDBSessionManager::StartKeepAlive() {
  if (!FLoggedIn || !FPing) return;
  if (!FPingThread) FPingThread = std::make_unique<TKSDBPingThread>(this);
  FPingTimer->SetOnTimer([this](TKSDBBaseObject*) { PingTick(); });
  // Seconds to milliseconds, widened first because 16 bits would overflow: 60 gives 60000, and the
  // largest value, 65535, gives 65535000.
  FPingTimer->SetInterval(static_cast<uint32_t>(FPingInterval) * 1000u);
  FPingTimer->SetEnabled(true);
}

void TKSDBSessionManager::StopKeepAlive() {
  // The timer is switched off before the thread is freed, as its tick uses FPingThread.
  if (FPingTimer) FPingTimer->SetEnabled(false);
  // The thread's destructor terminates, wakes and joins it.
  FPingThread.reset();
  // A thread told to stop can wake without calling SendPing, which would leave the flag set; every
  // tick after a restart would then be turned away.
  FPinging = false;
}

void TKSDBSessionManager::PingTick() {
  if (!FPingThread) return;
  bool expected = false;
  // The flag goes up here and comes down when SendPing ends, so a tick that comes during a slow
  // ping is dropped and not queued behind it.
  if (!FPinging.compare_exchange_strong(expected, true)) return;
  FPingThread->Ping();
}

void TKSDBSessionManager::SendPing() {
  // The cursor layer reads the last request's header: a ping between two of
  // its requests must not change what it sees.
  try {
    // A failure here leaves no request to end, so this path skips EndRemoteRequest. The flag must
    // still be cleared, or no later tick would ping.
    StartRemoteRequest();
  } catch (...) {
    FPinging = false;
    return;
  }
  // Copied after the request has started and put back before it ends, so the ping's own header is
  // in place only within its request.
  const TKSDBRequestHeader last = FLastRequestHeader;
  try {
    CheckForConnection(false);
    SetRequestCode(REQUEST_PING);
    BeginPack();
    EndPack();
    // A false result gets one new connection and one more send, without packing again. The second
    // result is ignored.
    if (!SendRequest()) {
      Disconnect();
      Reconnect();
      SendRequest();
    }
  } catch (...) {
    // A lost connection shows at the next real request.
  }
  // Reached after success and failure alike, because the catch above swallows what the ping
  // raised.
  FLastRequestHeader = last;
  try {
    EndRemoteRequest();
  } catch (...) {
  }
  FPinging = false;
}

// ---------------------------------------------------------------------------
// Databases

TKSDBSessionDatabase* TKSDBSessionManager::OpenDatabase(const std::string& newName,
                                                        const std::string& databasePath,
                                                        bool compareNames, bool noRemoteCall,
                                                        bool keepSharedTablesOpen) {
  if (FIsRemote) {
    // Registers the name without asking the server, so a new entry gets remote ID 0 and is not
    // read-only.
    if (noRemoteCall) {
      if (TKSDBSessionDatabase* d = FindRemoteDatabase(newName)) {
        ++d->FUseCount;
        return d;
      }
      SetPendingRemoteDatabase(0, false);
      return AddDatabase(std::string(), newName, keepSharedTablesOpen);
    }
    TKSDBRemoteRequestScope scope(*this);
    CheckForConnection(true);
    SetRequestCode(REQUEST_OPENDATADIR);
    BeginPack();
    PackString(newName);
    const uint8_t keep = keepSharedTablesOpen ? 1 : 0;
    // A server below this version does not get the flag, so its request keeps the shorter layout.
    if (FRemoteEngineVersion >= 41700) Pack(&keep, 1);
    EndPack();
    SendReceive();
    CheckForException();
    // Already open here: the reply's fields are the open database's.
    if (TKSDBSessionDatabase* d = FindRemoteDatabase(newName)) {
      ++d->FUseCount;
      return d;
    }
    uint32_t remoteID = 0;
    uint8_t readOnly = 0;
    // The order is fixed by the reply: four bytes of ID, then one byte for read-only.
    UnpackExact(&remoteID, sizeof remoteID);
    UnpackExact(&readOnly, sizeof readOnly);
    SetPendingRemoteDatabase(remoteID, readOnly != 0);
    TKSDBSessionDatabase* d = AddDatabase(std::string(), newName, keepSharedTablesOpen);
    // Cleared so that the next database added does not inherit this one's ID.
    SetPendingRemoteDatabase(0, false);
    return d;
  }
  std::string directory = Trim(databasePath);
  // Only the in-memory database may keep an empty directory; any other falls back to the current
  // one.
  bool inMemory = SameText(newName, "Memory");
  if (directory.empty() && !inMemory) directory = Trim(KSDBGetCurrentDir());
  directory = WithTrailingDelimiter(directory);
  // A match is shared, not opened again. Without compareNames the folder alone decides, so the
  // caller may get a database under another name; it also keeps the keepSharedTablesOpen value of
  // its first open.
  for (const auto& d : FDatabases) {
    if (!SameFolder(d->Directory(), directory)) continue;
    if (compareNames && !SameText(d->Name(), newName)) continue;
    ++d->FUseCount;
    return d.get();
  }
  return AddDatabase(directory, newName, keepSharedTablesOpen);
}

// Names are trimmed and compared without regard to case, so "Sales " finds "sales".
TKSDBSessionDatabase* TKSDBSessionManager::FindRemoteDatabase(const std::string& name) const {
  for (const auto& d : FDatabases)
    if (ks::SameText(Trim(d->Name()), Trim(name))) return d.get();
  return nullptr;
}

TKSDBSessionDatabase* TKSDBSessionManager::AddDatabase(const std::string& directory, const std::string& name,
                                                       bool keepSharedTablesOpen) {
  // The limit counts distinct databases, not opens: another use of an open one only raises its
  // count and never gets here.
  if (FDatabases.size() >= static_cast<size_t>(kMaxDatabases))
    throw ks::Exception("Handle objects container capacity (" + std::to_string(kMaxDatabases) +
                        ") exceeded");
  std::unique_ptr<TKSDBSessionDatabase> database =
      DatabaseFactory() ? DatabaseFactory()(this, directory, name)
                        : std::make_unique<TKSDBSessionDatabase>(this, directory, name);
  // This first use belongs to the caller, and each open must be matched by one CloseDatabase.
  database->FUseCount = 1;
  database->FKeepTablesOpen = keepSharedTablesOpen;
  FDatabases.push_back(std::move(database));
  return FDatabases.back().get();
}

void TKSDBSessionManager::CloseDatabase(TKSDBSessionDatabase* database, bool noRemoteCall) {
  auto it = std::find_if(FDatabases.begin(), FDatabases.end(),
                         [database](const auto& d) { return d.get() == database; });
  // A pointer that is no longer listed is only compared, never dereferenced, so closing a database
  // twice does nothing.
  if (it == FDatabases.end() || (*it)->FUseCount <= 0) return;
  // After two opens, the first close takes the count from 2 to 1 and stops here. A database in the
  // middle of its own Reset also stays listed, even at 0, so that it is not freed under the
  // running call.
  if (--(*it)->FUseCount > 0 || (*it)->Resetting()) return;
  // Ownership moves to this local before the entry is erased, so the database is out of every
  // search while it is reset, and it is freed when the function returns.
  std::unique_ptr<TKSDBSessionDatabase> closing = std::move(*it);
  FDatabases.erase(it);
  if (FIsRemote && !noRemoteCall) {
    // The server frees its side on logout as well: a failure here loses
    // nothing of this session's.
    try {
      TKSDBRemoteRequestScope scope(*this);
      CheckForConnection(true);
      SetRequestCode(REQUEST_CLOSEDATADIR);
      BeginPack();
      const uint32_t remoteID = closing->FRemoteID;
      Pack(&remoteID, sizeof remoteID);
      EndPack();
      SendReceive();
      CheckForException();
    } catch (...) {
    }
  }
  closing->Reset(false);
}

void TKSDBSessionManager::ResetDatabaseManagers(bool resetCursors) {
  // Reset may close databases and so change FDatabases, which would break a direct walk. The
  // copied pointers are looked up again before use, since one reset can have freed a later entry.
  std::vector<TKSDBSessionDatabase*> walk;
  for (const auto& d : FDatabases) walk.push_back(d.get());
  for (TKSDBSessionDatabase* database : walk) {
    bool stillOpen = std::any_of(FDatabases.begin(), FDatabases.end(),
                                 [database](const auto& d) { return d.get() == database; });
    if (stillOpen) database->Reset(resetCursors);
  }
}

// ---------------------------------------------------------------------------
// Hooks

void TKSDBSessionManager::DoGetPath(const std::string& databaseName, std::string& path) {
  // The path is changed in place; with no hook installed the caller's value stands.
  if (FOnGetPath) FOnGetPath(databaseName, path);
}

void TKSDBSessionManager::DoGetRights(const std::string& databaseName, TDatabaseRights& rights) {
  // The caller fills in rights beforehand, and they stay so unless a hook changes them.
  if (FOnGetRights) FOnGetRights(databaseName, rights);
}

void TKSDBSessionManager::DoCheckRights(TKSDBSessionDatabase* database, TDatabaseRight right) {
  if (FOnCheckRights) FOnCheckRights(database, right);
}

void TKSDBSessionManager::DoRemoveCursor(void* cursor) {
  if (FOnRemoveCursor) FOnRemoveCursor(cursor);
}

void TKSDBSessionManager::DoRemoveStatementManager(void* statement) {
  if (FOnRemoveStatementManager) FOnRemoveStatementManager(statement);
}

// ---------------------------------------------------------------------------
// Passwords

void TKSDBSessionManager::SendPasswordRequest(uint16_t code, const std::string* value) {
  TKSDBRemoteRequestScope scope(*this);
  CheckForConnection(true);
  SetRequestCode(code);
  BeginPack();
  // A null value packs nothing, as the request that deletes all passwords has no text to send.
  if (value != nullptr) PackString(*value);
  EndPack();
  SendReceive();
  CheckForException();
}

void TKSDBSessionManager::AddPassword(const std::string& value) {
  if (FIsRemote) return SendPasswordRequest(REQUEST_ADDPASSWORD, &value);
  // An empty password is ignored, and one already active is not added twice.
  if (value.empty() || CheckForPassword(value)) return;
  // A password deleted earlier is taken back as the same object, which saves preparing the cipher
  // state again and keeps copies that refer to it valid.
  auto it = std::find_if(FPasswordStack.begin(), FPasswordStack.end(),
                         [&](const auto& p) { return p->ComparePassword(value); });
  if (it != FPasswordStack.end()) {
    FPasswordList.push_back(std::move(*it));
    FPasswordStack.erase(it);
    return;
  }
  auto password = std::make_unique<TKSDBPassword>(this);
  password->Initialize(value);
  FPasswordList.push_back(std::move(password));
}

void TKSDBSessionManager::DeletePassword(const std::string& value) {
  if (FIsRemote) return SendPasswordRequest(REQUEST_DELPASSWORD, &value);
  auto it = std::find_if(FPasswordList.begin(), FPasswordList.end(),
                         [&](const auto& p) { return p->ComparePassword(value); });
  if (it == FPasswordList.end()) return;
  // Parked, not freed: a table manager's current password may be a copy that still uses this
  // object's cipher state.
  FPasswordStack.push_back(std::move(*it));
  FPasswordList.erase(it);
}

void TKSDBSessionManager::DeleteAllPasswords() {
  if (FIsRemote) return SendPasswordRequest(REQUEST_DELALLPASSWORDS, nullptr);
  while (!FPasswordList.empty()) {
    FPasswordStack.push_back(std::move(FPasswordList.back()));
    FPasswordList.pop_back();
  }
}

bool TKSDBSessionManager::CheckForPassword(const std::string& value) const {
  return GetDataPassword(value) != nullptr;
}

// Only the active list is searched, so a parked password no longer opens anything. The result
// stays owned by the session.
TKSDBPassword* TKSDBSessionManager::GetDataPassword(const std::string& value) const {
  for (const auto& p : FPasswordList)
    if (p->ComparePassword(value)) return p.get();
  return nullptr;
}

// Takes the encrypted digest from a table header. Each active password decrypts it with its own
// cipher state, so the cost grows with their number.
TKSDBPassword* TKSDBSessionManager::FindPasswordByDigest(const uint8_t digest[16]) const {
  for (const auto& p : FPasswordList)
    if (p->CompareDigest(digest)) return p.get();
  return nullptr;
}

TKSDBPassword* TKSDBSessionManager::FindPasswordByDigest(const TMD5Digest& digest) const {
  uint8_t bytes[16];
  KSDBMD5DigestToBytes(digest, bytes);
  return FindPasswordByDigest(bytes);
}

// Without a handler the answer is no, and the caller has to treat the password as not supplied.
bool TKSDBSessionManager::AskForPassword() { return FOnPassword ? FOnPassword(*this) : false; }

// ---------------------------------------------------------------------------
// Remote request primitives: no remote client in the storage engine.

void TKSDBSessionManager::RaiseRemoteNotAvailable() const {
  KSDBRaiseRemoteNotAvailable(GetRemoteLocation());
}

// Steps that would touch the connection raise, while EndRemoteRequest, CheckForException and
// Disconnect do nothing, so clean-up after a failed step adds no second error.
void TKSDBSessionManager::StartRemoteRequest() { RaiseRemoteNotAvailable(); }
void TKSDBSessionManager::EndRemoteRequest() {}
void TKSDBSessionManager::CheckForConnection(bool) { RaiseRemoteNotAvailable(); }
void TKSDBSessionManager::SetRequestCode(uint16_t) { RaiseRemoteNotAvailable(); }
uint16_t TKSDBSessionManager::GetRequestCode() const { return 0; }
void TKSDBSessionManager::BeginPack() { RaiseRemoteNotAvailable(); }
void TKSDBSessionManager::Pack(const void*, int32_t) { RaiseRemoteNotAvailable(); }
void TKSDBSessionManager::PackString(const std::string&) { RaiseRemoteNotAvailable(); }
void TKSDBSessionManager::EndPack() { RaiseRemoteNotAvailable(); }
void TKSDBSessionManager::Send() { RaiseRemoteNotAvailable(); }
bool TKSDBSessionManager::SendRequest() { RaiseRemoteNotAvailable(); }
void TKSDBSessionManager::Receive(uint16_t&) { RaiseRemoteNotAvailable(); }
void TKSDBSessionManager::SendReceive() { RaiseRemoteNotAvailable(); }
uint16_t TKSDBSessionManager::GetResultCode() const { return 0; }
const uint8_t* TKSDBSessionManager::GetReceiveBuffer() const { return nullptr; }
int32_t TKSDBSessionManager::Unpack(void*, int32_t) { RaiseRemoteNotAvailable(); }
int32_t TKSDBSessionManager::UnpackString(std::string&) { RaiseRemoteNotAvailable(); }
void TKSDBSessionManager::CheckForException() {}
// A reply that ends early becomes an error here, so callers never use a half-filled field.
void TKSDBSessionManager::UnpackExact(void* buffer, int32_t width) {
  if (Unpack(buffer, width) != width) RaiseBadReply();
}
void TKSDBSessionManager::RaiseBadReply() { KSDBRaiseError(KSDB_UNCOMPRESS); }
void TKSDBSessionManager::AnswerCallback(const void*, int32_t) { RaiseRemoteNotAvailable(); }
void TKSDBSessionManager::UnpackException() { RaiseRemoteNotAvailable(); }

// The two flags come in either order, and stopAskingFirst says which. For flags 1, 0 with it set,
// the handler starts from stopAsking true and continueOn false; the answer goes back in the same
// order. Without a handler the server's own values are returned, since it waits for an answer
// either way.
void KSDBServeDataLostCallback(TKSDBSessionManager& session, bool stopAskingFirst, const TKSDBDataLostHandler& handler) {
  uint8_t cause = 0;
  std::string text;
  uint8_t flags[2] = {};
  session.UnpackExact(&cause, 1);
  session.UnpackString(text);
  session.UnpackExact(&flags[0], 1);
  session.UnpackExact(&flags[1], 1);
  bool stopAsking = (stopAskingFirst ? flags[0] : flags[1]) != 0;
  bool continueOn = (stopAskingFirst ? flags[1] : flags[0]) != 0;
  if (handler) handler(cause, text, continueOn, stopAsking);
  const uint8_t s = stopAsking ? 1 : 0, c = continueOn ? 1 : 0;
  const uint8_t answer[2] = {stopAskingFirst ? s : c, stopAskingFirst ? c : s};
  session.AnswerCallback(answer, 2);
}
// The layout is the count, then all definitions, then the values in the same order, each blob's
// bytes directly after its slot.
void TKSDBSessionManager::PackParameterBlock(uint16_t count, const TKSDBFieldDefinition* const* definitions,
                                             const uint8_t* record, size_t recordSize,
                                             const std::vector<std::string_view>& blobs) {
  Pack(&count, sizeof count);
  for (uint16_t i = 0; i < count; ++i) {
    uint8_t bytes[KSDB_FIELD_DEFINITION_SIZE];
    definitions[i]->Encode(bytes);
    Pack(bytes, KSDB_FIELD_DEFINITION_SIZE);
  }
  for (uint16_t i = 0; i < count; ++i) {
    const TKSDBFieldDefinition& d = *definitions[i];
    const bool blob = d.DataType == 3;
    // A value takes its data plus one leading byte; a blob slot is that byte, a four-byte length
    // and a four-byte handle, 9 in all.
    const size_t slot = blob ? 9u : static_cast<size_t>(d.DataSize) + 1;
    // Checked before any byte is read. At offset 10 with DataSize 4 the slot is 5 bytes, so the
    // record must hold at least 15. Widening to size_t keeps the sum from wrapping.
    if (record == nullptr || static_cast<size_t>(d.Offset) + slot > recordSize)
      KSDBRaiseError(KSDB_REQUESTBUILD, {.Message = "a parameter outside its record"});
    const uint8_t* at = record + d.Offset;
    Pack(at, static_cast<int32_t>(slot));
    if (!blob) continue;
    uint32_t length = 0, handle = 0;
    // Copied bytewise because the slot can start at any offset, where a direct 32-bit read might
    // be misaligned.
    std::memcpy(&length, at + 1, 4);
    std::memcpy(&handle, at + 5, 4);
    // Handles count from 1; 0 names no block.
    std::string_view bytes;
    // Handle 1 is blobs[0]. A handle past the list leaves the view empty, like handle 0, so no
    // blob bytes follow the slot.
    if (handle != 0 && handle - 1 < blobs.size()) bytes = blobs[handle - 1];
    // The shorter of the block and the slot's length is sent, so a stale length cannot read past
    // the block.
    Pack(bytes.data(), static_cast<int32_t>(std::min<size_t>(bytes.size(), length)));
  }
}

namespace {

uint16_t CallbackTypeOf(const TKSDBSessionManager& session) {
  // The first item of a callback reply, which the session has read already.
  constexpr size_t kItemAt = sizeof(TKSDBReplyHeader) + 4;
  uint16_t type = 0;
  // Read straight from the buffer, past the reply header and four more bytes, without moving the
  // unpacking position.
  std::memcpy(&type, session.GetReceiveBuffer() + kItemAt, sizeof type);
  return type;
}

}  // namespace

// Answers callbacks until a reply with another result code arrives. The first handler error is
// held back until then, because leaving midway would put the next request out of step with the
// server. Exceptions of other kinds are not held back.
void KSDBRemoteSendReceive(TKSDBSessionManager& session, const TKSDBCallbackServer& serve,
                           const std::function<void()>& sent) {
  std::exception_ptr handlerError;
  try {
    session.SendReceive();
    if (sent) sent();
    // Only the first callback's type is taken from the buffer; Receive delivers the type of each
    // later one.
    uint16_t type = session.GetResultCode() == KSDB_REMOTECALLBACK ? CallbackTypeOf(session) : 0;
    while (session.GetResultCode() == KSDB_REMOTECALLBACK) {
      bool served = false;
      try {
        served = serve(session, type);
      } catch (const ks::EAbort&) {
        throw;
      } catch (const EKSDBEngineError& e) {
        // A lost connection or an unreadable reply leaves no exchange to finish, so these two go
        // on at once.
        if (e.ErrorCode() == KSDB_REMOTECOMMLOST || e.ErrorCode() == KSDB_UNCOMPRESS) throw;
        if (!handlerError) handlerError = std::current_exception();
        // Counts as served so that the loop reads on to the final reply; later handler errors are
        // dropped in favour of the first.
        served = true;
      }
      // An unknown type ends the loop with the callback code still in place, for the caller's
      // check to deal with.
      if (!served) break;
      session.Receive(type);
    }
  } catch (const ks::EAbort&) {
    // Silent abort: the server still waits for this exchange to end.
    session.Disconnect();
    // The dropped connection is reported as lost, replacing the silent abort, so the caller learns
    // that the session needs a new one.
    KSDBRaiseError(KSDB_REMOTECOMMLOST, {.RemoteName = session.GetRemoteLocation()});
  }
  if (handlerError) std::rethrow_exception(handlerError);
}

void KSDBRemoteRequest(TKSDBSessionManager& session, uint16_t code, uint32_t firstItem,
                       const TKSDBRequestItems& packItems, const TKSDBRequestItems& readItems,
                       const TKSDBCallbackServer& serve, const std::function<void()>& sent) {
  TKSDBRemoteRequestScope scope(session);
  session.CheckForConnection(true);
  session.SetRequestCode(code);
  session.BeginPack();
  // The four-byte first item is always packed, even for requests that pass no packItems.
  session.Pack(&firstItem, sizeof firstItem);
  if (packItems) packItems(session);
  session.EndPack();
  KSDBRemoteSendReceive(session, serve, sent);
  // Must come before readItems, which would otherwise take an error reply's bytes for result
  // fields.
  session.CheckForException();
  if (readItems) readItems(session);
}

// Fields are unpacked even when no handler is set, so the reading position stays right. Nothing is
// answered: these callbacks only inform. False means the type is not one of these, which lets a
// caller try its own types or end the exchange.
bool KSDBServeProgressCallback(TKSDBSessionManager& session, uint16_t type, const TKSDBProgressHandlers& handlers) {
  std::string text;
  uint16_t percent = 0;
  switch (type) {
    case 2:
      session.UnpackExact(&percent, 2);
      if (handlers.Progress) handlers.Progress(percent);
      return true;
    case 4:
      session.UnpackString(text);
      session.UnpackExact(&percent, 2);
      if (handlers.SteppedProgress) handlers.SteppedProgress(text, percent);
      return true;
    case 5:
      session.UnpackString(text);
      if (handlers.Log) handlers.Log(text);
      return true;
    default:
      return false;
  }
}

std::string TKSDBSessionManager::GetRemoteLocation() const { return std::string(); }
void TKSDBSessionManager::SetSessionParams() { RaiseRemoteNotAvailable(); }
void TKSDBSessionManager::Reconnect() { RaiseRemoteNotAvailable(); }
void TKSDBSessionManager::Disconnect() {}

}  // namespace ksdb
