// The session services the storage engine uses.
//
// TKSDBSessionManager is the engine's session object: settings (locking,
// change detection, flushing, progress), the table passwords it holds and
// the password prompt hook, the private directory for temporary tables, the
// databases it has opened, and the primitives of a remote request.  This
// class is the local implementation: it keeps everything in the process.
// The session layer above derives from it to add the remote client,
// overriding the virtual remote primitives, and installs a factory so the
// engine manager's StartSession creates its class; the storage engine only
// ever sees this class.
//
// Remote sessions: until a remote client is installed, every remote
// primitive raises 11280 KSDB_REMOTECONNECT with the detail "Remote sessions
// are not available" (KSDBRaiseRemoteNotAvailable).
//
// Databases: the session keeps a TKSDBSessionDatabase per open database
// directory, counted by use.  The database layer derives its database
// manager from it and installs a factory (KSDBSetDatabaseFactory); without
// one the session keeps plain records of name and directory.
//
// Invariants: no two held passwords have equal texts; a password object is
// either held or on the stack of removed passwords, and none is freed before
// the session is destroyed (cursors may still refer to them); each open
// database is listed once with a use count of at least 1.
//
// A session is driven by one thread at a time.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "engine/storage/ksdbcn/formats.h"
#include "engine/storage/ksdbcr/md5.h"
#include "engine/storage/ksdben/passwords.h"
#include "engine/storage/ksdblb/base.h"

namespace ksdb {

class TKSDBEngineManager;
class TKSDBPingThread;
class TKSDBSessionManager;
class TKSDBThreadTimer;
struct TKSDBDatabaseEventHandlers;

enum TKSDBLockProtocol : uint8_t { lpPessimistic = 0, lpOptimistic = 1 };

enum TDatabaseRight : uint8_t {
  drRead,
  drInsert,
  drUpdate,
  drDelete,
  drCreate,
  drAlter,
  drDrop,
  drRename,
  drMaintain,
  drBackup,
  drRestore
};
// A set of rights, bit N for right N.
using TDatabaseRights = uint16_t;

#pragma pack(push, 1)
// The 27-byte header of a remote request and of its reply.
struct TKSDBRequestHeader {
  uint8_t RequestSignature[16];
  int32_t TotalRequestSize;
  uint8_t RequestCompression;
  uint16_t RequestCode;
  int32_t RequestParamSize;
};
struct TKSDBReplyHeader {
  uint8_t ReplySignature[16];
  int32_t TotalReplySize;
  uint8_t ReplyCompression;
  uint16_t ResultCode;
  int32_t ResultSize;
};
#pragma pack(pop)
static_assert(sizeof(TKSDBRequestHeader) == 27 && sizeof(TKSDBReplyHeader) == 27);

// Server versions (currency: 4.16 is 41600) from which replies carry an item.
inline constexpr int64_t KSDB_REMOTE_TABLE_PASSWORD_VERSION = 41600;

// What a session keeps of one open database.  The database layer's manager
// derives from this.  A remote database takes its server ID and read-only
// flag from the session as it is made (the session reads them from the
// open request's reply first), so the derived constructor sees them.
class TKSDBSessionDatabase : public TKSDBBaseObject {
 public:
  TKSDBSessionDatabase(TKSDBSessionManager* session, std::string directory, std::string name);
  virtual ~TKSDBSessionDatabase();

  // Drops the database's open tables (and, with ResetCursors, its cursors)
  // before it is freed.  Nothing here; the database manager overrides it.
  virtual void Reset(bool resetCursors);
  // While true, closing the database leaves it in the session's list: its
  // own reset is what closes it.
  virtual bool Resetting() const { return false; }

  TKSDBSessionManager* SessionManager() const { return FSessionManager; }
  // The directory with a trailing path delimiter; empty for the in-memory
  // database opened without one.
  const std::string& Directory() const { return FDirectory; }
  const std::string& Name() const { return FName; }
  int32_t UseCount() const { return FUseCount; }
  bool KeepTablesOpen() const { return FKeepTablesOpen; }
  void SetKeepTablesOpen(bool value) { FKeepTablesOpen = value; }
  uint32_t RemoteID() const { return FRemoteID; }
  // A query's live result names its database's ID in the statement's reply.
  void SetRemoteID(uint32_t value) { FRemoteID = value; }
  bool RemoteReadOnly() const { return FRemoteReadOnly; }

 private:
  friend class TKSDBSessionManager;
  TKSDBSessionManager* FSessionManager;
  std::string FDirectory;
  std::string FName;
  int32_t FUseCount = 0;
  bool FKeepTablesOpen = false;
  uint32_t FRemoteID = 0;
  bool FRemoteReadOnly = false;
};

// Creates the database object for a directory and name; installed by the
// database layer.  May raise (an unreadable lock file ...); the session's
// list is then unchanged.
using TKSDBDatabaseFactory = std::function<std::unique_ptr<TKSDBSessionDatabase>(
    TKSDBSessionManager* session, const std::string& directory, const std::string& name)>;
void KSDBSetDatabaseFactory(TKSDBDatabaseFactory factory);

// Raises the error of a remote operation in an engine without a remote
// client: 11280 naming Location, with the detail "Remote sessions are not
// available".
[[noreturn]] void KSDBRaiseRemoteNotAvailable(const std::string& location);

class TKSDBSessionManager : public TKSDBBaseObject {
 public:
  // The largest number of databases one session may have open.
  static constexpr int kMaxDatabases = 512;

  using TPasswordHandler = std::function<bool(TKSDBSessionManager&)>;
  using TGetPathHandler = std::function<void(const std::string& databaseName, std::string& path)>;
  using TGetRightsHandler =
      std::function<void(const std::string& databaseName, TDatabaseRights& rights)>;
  using TCheckRightsHandler = std::function<void(TKSDBSessionDatabase* database, TDatabaseRight right)>;
  using TRemoveHandler = std::function<void(void* object)>;

  explicit TKSDBSessionManager(TKSDBEngineManager* owner);
  virtual ~TKSDBSessionManager();
  TKSDBSessionManager(const TKSDBSessionManager&) = delete;
  TKSDBSessionManager& operator=(const TKSDBSessionManager&) = delete;

  TKSDBEngineManager* EngineManager() const { return FEngineManager; }
  const std::string& Name() const { return FName; }
  void SetName(const std::string& value) { FName = value; }

  // Settings.  Each stores a changed value; a logged-in remote session
  // sends the six at once (SetSessionParams).
  uint16_t Progress() const { return FProgress; }
  void SetProgress(uint16_t value);
  bool ForceBufferFlush() const { return FForceBufferFlush; }
  void SetForceBufferFlush(bool value);
  bool StrictChangeDetection() const { return FStrictChangeDetection; }
  void SetStrictChangeDetection(bool value);
  uint8_t LockRetries() const { return FLockRetries; }
  void SetLockRetries(uint8_t value);
  uint16_t LockWait() const { return FLockWait; }
  void SetLockWait(uint16_t value);
  TKSDBLockProtocol LockProtocol() const { return FLockProtocol; }
  void SetLockProtocol(TKSDBLockProtocol value);
  uint32_t SessionLastAutoInc() const { return FSessionLastAutoInc; }
  void SetSessionLastAutoInc(uint32_t value) { FSessionLastAutoInc = value; }

  // 100 divided by the progress steps (integer division); 100 for 0 steps.
  uint16_t GetProgressPercent() const;

  // The private directory when set, else the current directory; either
  // trimmed and with a trailing path delimiter.
  std::string GetPrivateDirectory() const;
  // Empty clears it; otherwise trimmed and given a trailing delimiter.
  void SetPrivateDirectory(const std::string& value);

  // Remote state.  A local session is never remote, connected or encrypted.
  bool IsRemote() const { return FIsRemote; }
  bool IsEncrypted() const { return FIsEncrypted; }
  bool Connected() const { return FConnected; }
  bool LoggedIn() const { return FLoggedIn; }
  int64_t RemoteEngineVersion() const { return FRemoteEngineVersion; }
  uint32_t RemoteEngineBuildNumber() const { return FRemoteEngineBuildNumber; }
  const TKSDBRequestHeader& LastRequestHeader() const { return FLastRequestHeader; }
  uint32_t ReceiveBufferSize() const { return FReceiveBufferSize; }
  uint32_t Port() const { return FPort; }
  void SetPort(uint32_t value) { FPort = value; }
  // Seconds to wait for a reply.
  uint16_t TimeOut() const { return FTimeOut; }
  void SetTimeOut(uint16_t value) { FTimeOut = value; }
  // The zlib level of requests, 0 to 9.
  uint8_t Compression() const { return FCompression; }
  void SetCompression(uint8_t value) { FCompression = value > 9 ? 9 : value; }
  // Connection settings: ignored while connected.
  void SetIsRemote(bool value);
  void SetIsEncrypted(bool value);
  void SetEncryptPassword(const std::string& value);

  // Keep-alive.  While logged in with ping on, a timer wakes the ping thread
  // every interval; a tick while a ping is still pending does nothing.
  bool Ping() const { return FPing; }
  void SetPing(bool value);
  uint16_t PingInterval() const { return FPingInterval; }
  void SetPingInterval(uint16_t value);
  bool Pinging() const { return FPinging.load(); }
  // The timer's handler (tests call it in place of the timer).
  void PingTick();
  TKSDBPingThread* PingThread() const { return FPingThread.get(); }
  const TKSDBThreadTimer* PingTimer() const { return FPingTimer.get(); }

  // A server procedure's progress; Abort may be set by the hook.
  using TProcedureProgressHandler =
      std::function<void(const std::string& status, uint16_t percentDone, bool& abort)>;
  void SetOnProcedureProgress(TProcedureProgressHandler h) { FOnProcedureProgress = std::move(h); }
  void DoProcedureProgress(const std::string& status, uint16_t percentDone, bool& abort);

  // Always false: this engine never runs as a database server.
  bool GetIsServer() const;
  bool InsideEngine() const { return FInsideEngine; }
  // The component that wraps this session for the application's hooks:
  // created on first use, then owned here and freed with the session unless
  // it was detached first (set to none).
  TKSDBBaseObject* CallbackSessionObject() const { return FCallbackSessionObject.get(); }
  void SetCallbackSessionObject(std::unique_ptr<TKSDBBaseObject> Value) { FCallbackSessionObject = std::move(Value); }
  // On a change to true keeps a copy of the password handler; on a change to
  // false puts the copy back.
  void SetInsideEngine(bool value);

  // Databases.
  // The database for Directory (and, with CompareNames, Name), its use count
  // raised by one.  "Memory" (any case) names the in-memory database, whose
  // directory is the given one or empty; any other database without a
  // directory uses the current directory.  Two directories are one database
  // when they name the same folder as the file layer resolves paths (letter
  // case counts: two folders differing only in case are two databases).
  TKSDBSessionDatabase* OpenDatabase(const std::string& newName, const std::string& databasePath,
                                     bool compareNames = false, bool noRemoteCall = false,
                                     bool keepSharedTablesOpen = false);
  // One use less; at 0 the database is reset and freed.  A database this
  // session does not hold is left alone.
  void CloseDatabase(TKSDBSessionDatabase* database, bool noRemoteCall = false);
  // Calls Reset on every open database.  A reset may close other databases
  // of the session (a statement's target in another folder): the walk goes
  // over a copy of the list and skips databases freed meanwhile.
  void ResetDatabaseManagers(bool resetCursors);
  // Every open database gets the stepped-progress handler and hands the
  // whole set to its cursors and statements (event_handlers.cpp).
  void SetDatabaseEventHandlers(const TKSDBDatabaseEventHandlers& handlers);
  bool GetHasOpenDirectories() const { return !FDatabases.empty(); }
  const std::vector<std::unique_ptr<TKSDBSessionDatabase>>& Databases() const { return FDatabases; }

  // Hooks; each call does nothing while its hook is not set.
  void SetOnGetPath(TGetPathHandler h) { FOnGetPath = std::move(h); }
  void SetOnGetRights(TGetRightsHandler h) { FOnGetRights = std::move(h); }
  void SetOnCheckRights(TCheckRightsHandler h) { FOnCheckRights = std::move(h); }
  void SetOnRemoveCursor(TRemoveHandler h) { FOnRemoveCursor = std::move(h); }
  void SetOnRemoveStatementManager(TRemoveHandler h) { FOnRemoveStatementManager = std::move(h); }
  void DoGetPath(const std::string& databaseName, std::string& path);
  void DoGetRights(const std::string& databaseName, TDatabaseRights& rights);
  // The hook raises when the right is missing.
  void DoCheckRights(TKSDBSessionDatabase* database, TDatabaseRight right);
  void DoRemoveCursor(void* cursor);
  void DoRemoveStatementManager(void* statement);

  // Passwords.
  // An empty text or one already held changes nothing; a removed password
  // of that text comes back from the stack.
  void AddPassword(const std::string& value);
  // Moves the held password of that text to the stack.
  void DeletePassword(const std::string& value);
  // Moves every held password to the stack, last first.
  void DeleteAllPasswords();
  bool CheckForPassword(const std::string& value) const;
  TKSDBPassword* GetDataPassword(const std::string& value) const;
  // The first held password whose CompareDigest accepts Digest.
  TKSDBPassword* FindPasswordByDigest(const TMD5Digest& digest) const;
  TKSDBPassword* FindPasswordByDigest(const uint8_t digest[16]) const;
  // Asks the application for a missing password; true means passwords may
  // have been added, look again.  False without a handler.
  bool AskForPassword();
  void SetOnPassword(TPasswordHandler h) { FOnPassword = std::move(h); }
  const std::vector<std::unique_ptr<TKSDBPassword>>& Passwords() const { return FPasswordList; }
  const std::vector<std::unique_ptr<TKSDBPassword>>& PasswordStack() const { return FPasswordStack; }

  // Remote request primitives.  The session layer's remote client overrides
  // them; here each raises KSDBRaiseRemoteNotAvailable.
  virtual void StartRemoteRequest();
  virtual void EndRemoteRequest();
  virtual void CheckForConnection(bool interactive);
  virtual void SetRequestCode(uint16_t value);
  virtual uint16_t GetRequestCode() const;
  virtual void BeginPack();
  virtual void Pack(const void* buffer, int32_t bufferSize);
  virtual void PackString(const std::string& text);
  virtual void EndPack();
  virtual void Send();
  // The finished request sent whole: true; false when it could not be.
  virtual bool SendRequest();
  virtual void Receive(uint16_t& callbackType);
  // Send and Receive, with one reconnect.
  virtual void SendReceive();
  virtual uint16_t GetResultCode() const;
  virtual const uint8_t* GetReceiveBuffer() const;
  // The next reply item into Buffer, which has Room bytes; its length.
  virtual int32_t Unpack(void* buffer, int32_t room);
  virtual int32_t UnpackString(std::string& text);
  virtual void CheckForException();
  // The request being built changes nothing on the server whatever its code
  // says (a SELECT's execute, a read without a lock): after a lost
  // connection it goes again even when it had gone out whole.  Each new
  // request starts without the mark.
  void SetRequestRepeatable(bool value) { FRequestRepeatable = value; }
  bool RequestRepeatable() const { return FRequestRepeatable; }
  // The bytes of the reply not read yet.
  virtual int32_t RemainingReplySize() const { return 0; }
  // The next reply item of exactly Width bytes; another width is content
  // this client cannot take (RaiseBadReply).
  void UnpackExact(void* buffer, int32_t width);
  // 15002; the remote client also drops the connection, whose stream it no
  // longer trusts.
  [[noreturn]] virtual void RaiseBadReply();
  // Answers a server callback with Size bytes and sends nothing else: the
  // interrupted request stays ready to go again.
  virtual void AnswerCallback(const void* answer, int32_t size);
  // Raises the error a server's reply or callback carries.
  [[noreturn]] virtual void UnpackException();
  // A parameter block as request items: the count, each definition, then
  // each value's slot (a BLOB's slot carries its length and handle, its
  // bytes follow as one more item).  A slot outside Record is 15001.
  void PackParameterBlock(uint16_t count, const TKSDBFieldDefinition* const* definitions, const uint8_t* record,
                          size_t recordSize, const std::vector<std::string_view>& blobs);
  // The server's host name, else its address; empty for a local session.
  virtual std::string GetRemoteLocation() const;
  // Sends the six session settings (request 40).
  virtual void SetSessionParams();
  // Re-opens a lost connection without asking.
  virtual void Reconnect();
  // Closes the connection.
  virtual void Disconnect();

 protected:
  // For the remote client: the state a connection sets.
  void SetRemoteState(bool isRemote, bool connected, bool loggedIn) {
    FIsRemote = isRemote;
    FConnected = connected;
    FLoggedIn = loggedIn;
  }
  void SetConnectedState(bool value) { FConnected = value; }
  void SetLoggedInState(bool value) { FLoggedIn = value; }
  void SetRemoteEngineVersion(int64_t value) { FRemoteEngineVersion = value; }
  void SetRemoteEngineBuildNumber(uint32_t value) { FRemoteEngineBuildNumber = value; }
  void SetLastRequestHeader(const TKSDBRequestHeader& value) { FLastRequestHeader = value; }
  void SetReceiveBufferSizeValue(uint32_t value) { FReceiveBufferSize = value; }
  const std::string& EncryptPassword() const { return FEncryptPassword; }
  // The ID and read-only flag the next remote database takes when made.
  void SetPendingRemoteDatabase(uint32_t remoteID, bool readOnly) {
    FPendingRemoteID = remoteID;
    FPendingRemoteReadOnly = readOnly;
  }
  // Starts the keep-alive when logged in with ping on (a running one only
  // takes the new interval); stopping ends the thread before it returns.
  void StartKeepAlive();
  void StopKeepAlive();
  [[noreturn]] void RaiseRemoteNotAvailable() const;

 private:
  friend class TKSDBPingThread;
  friend class TKSDBSessionDatabase;
  // One ping: lock, connection check without asking, request 1 sent
  // without awaiting a reply (one reconnect), every error swallowed.
  void SendPing();
  bool IsRemoteLoggedIn() const { return FIsRemote && FLoggedIn; }
  // Stores a changed setting; a logged-in remote session sends the six.
  template <class T>
  void StoreSetting(T& field, const T& value);
  TKSDBSessionDatabase* FindRemoteDatabase(const std::string& name) const;
  TKSDBSessionDatabase* AddDatabase(const std::string& directory, const std::string& name,
                                    bool keepSharedTablesOpen);
  // Request 80, 90 or 100 with the text (none for 100).
  void SendPasswordRequest(uint16_t code, const std::string* value);

  TKSDBEngineManager* FEngineManager;
  std::string FName;
  std::vector<std::unique_ptr<TKSDBSessionDatabase>> FDatabases;
  std::string FPrivateDirectory;
  uint16_t FProgress = 20;
  std::vector<std::unique_ptr<TKSDBPassword>> FPasswordList;
  std::vector<std::unique_ptr<TKSDBPassword>> FPasswordStack;
  bool FForceBufferFlush = false;
  bool FStrictChangeDetection = false;
  uint8_t FLockRetries = 15;
  uint16_t FLockWait = 100;
  TKSDBLockProtocol FLockProtocol = lpPessimistic;
  bool FIsRemote = false;
  bool FInsideEngine = false;
  bool FPing = false;
  uint16_t FPingInterval = 60;
  std::atomic<bool> FPinging{false};
  std::unique_ptr<TKSDBThreadTimer> FPingTimer;
  std::unique_ptr<TKSDBPingThread> FPingThread;
  std::string FEncryptPassword;
  uint32_t FPendingRemoteID = 0;
  bool FPendingRemoteReadOnly = false;
  TProcedureProgressHandler FOnProcedureProgress;
  // Freed after the databases (the destructor frees those first), whose
  // callback objects may refer to it.
  std::unique_ptr<TKSDBBaseObject> FCallbackSessionObject;
  int64_t FRemoteEngineVersion = 0;
  uint32_t FRemoteEngineBuildNumber = 0;
  bool FIsEncrypted = false;
  uint8_t FCompression = 0;
  bool FConnected = false;
  bool FLoggedIn = false;
  uint32_t FPort = 12005;
  TKSDBRequestHeader FLastRequestHeader{};
  uint32_t FReceiveBufferSize = 0;
  uint16_t FTimeOut = 300;
  TGetPathHandler FOnGetPath;
  TGetRightsHandler FOnGetRights;
  TCheckRightsHandler FOnCheckRights;
  TPasswordHandler FOnPassword;
  TPasswordHandler FSaveOnPassword;
  TRemoveHandler FOnRemoveStatementManager;
  TRemoveHandler FOnRemoveCursor;
  uint32_t FSessionLastAutoInc = 0;
  bool FRequestRepeatable = false;
};

// A server's data-lost callback: the cause (1 byte), the context text and
// two flags, read and answered in the same order, StopAsking first or
// Continue first as the asking request's protocol has it; Handler sees
// them as (cause, text, Continue, StopAsking).
using TKSDBDataLostHandler =
    std::function<void(uint8_t cause, const std::string& text, bool& continueOn, bool& stopAsking)>;
void KSDBServeDataLostCallback(TKSDBSessionManager& session, bool stopAskingFirst, const TKSDBDataLostHandler& handler);

// The wait for the reply of a cursor's or a statement's request: sends and
// receives (the session reconnects once), lets Sent see the request gone
// out, then serves each server callback with Serve and receives again.
// Serve returns false for a type its asker does not serve, which ends the
// wait as if the reply were final.  A handler's engine error waits for the
// final reply and is raised then; the session's own failures (a lost
// connection, a bad item) end the wait at once; the silent abort drops the
// connection and becomes 11276.
using TKSDBCallbackServer = std::function<bool(TKSDBSessionManager& session, uint16_t type)>;
void KSDBRemoteSendReceive(TKSDBSessionManager& session, const TKSDBCallbackServer& serve,
                           const std::function<void()>& sent = nullptr);

// One request of a cursor or a statement: inside the session's request
// section and after the connection check, the code, FirstItem (an ID) and
// PackItems go out; then the wait above, the server's error, and ReadItems
// reading the reply.
using TKSDBRequestItems = std::function<void(TKSDBSessionManager& session)>;
void KSDBRemoteRequest(TKSDBSessionManager& session, uint16_t code, uint32_t firstItem,
                       const TKSDBRequestItems& packItems, const TKSDBRequestItems& readItems,
                       const TKSDBCallbackServer& serve, const std::function<void()>& sent = nullptr);

// The callbacks a cursor and a statement serve alike: 2 (a percentage), 4
// (a step's text and a percentage) and 5 (a log text), each handed to its
// handler; false for any other type.
struct TKSDBProgressHandlers {
  std::function<void(uint16_t percent)> Progress;
  std::function<void(const std::string& step, uint16_t percent)> SteppedProgress;
  std::function<void(const std::string& text)> Log;
};
bool KSDBServeProgressCallback(TKSDBSessionManager& session, uint16_t type, const TKSDBProgressHandlers& handlers);

// Holds a session's remote request from StartRemoteRequest to
// EndRemoteRequest, which runs on every path out of the scope.
class TKSDBRemoteRequestScope {
 public:
  explicit TKSDBRemoteRequestScope(TKSDBSessionManager& session) : FSession(session) { FSession.StartRemoteRequest(); }
  ~TKSDBRemoteRequestScope() { FSession.EndRemoteRequest(); }
  TKSDBRemoteRequestScope(const TKSDBRemoteRequestScope&) = delete;
  TKSDBRemoteRequestScope& operator=(const TKSDBRemoteRequestScope&) = delete;

 private:
  TKSDBSessionManager& FSession;
};

// Creates the session object for StartSession; installed by the session
// layer.  Without one, StartSession creates this local implementation.
using TKSDBSessionFactory = std::function<std::unique_ptr<TKSDBSessionManager>(TKSDBEngineManager* owner)>;

}  // namespace ksdb
