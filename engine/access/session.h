// The session component: configures and opens a session of the engine,
// keeps the database components bound to it and hands table passwords to
// the engine.
//
// Inactive (no session manager) and active (one started by Open, or one the
// engine handed over through SetHandle).  Opening activates the global
// engine component and, for any other session than the default one, the
// default session first.  The engine session is named "<SessionName>_<n>",
// n being the automatic session number or -1.
//
// Connection properties (the type and the remote connection's settings)
// change only while inactive; the tuning properties go to an active session
// at once.  A session of type stRemote connects and logs in when it opens
// (a failure leaves it inactive) and logs out when it closes; while it is
// open the component relays the remote client's events to its own.
//
// The remote encryption key's default comes from the settings file
// (settings.h); it is never written to a stream, a log or a message.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "engine/access/engine.h"
#include "engine/access/params.h"
#include "engine/storage/ksdben/services.h"
#include "platform/data/dbsession.h"
#include "platform/runtime/classes.h"

namespace ksdb {

class TKSDBDatabase;
class TKSDBRemoteSession;
struct TKSDBTraceRecord;
struct TKSDBRemoteValues;

enum TSessionType : uint8_t { stLocal = 0, stRemote = 1 };
using TLockProtocol = TKSDBLockProtocol;

inline constexpr const char* SInactiveSession = "Cannot perform this operation on an inactive session";
inline constexpr const char* SActiveSession = "Cannot perform this operation on an active session";
inline constexpr const char* SActiveAutoSession = "Cannot perform this operation on the active auto-session";
inline constexpr const char* SSessionNameMissing = "Session name is missing";
inline constexpr const char* SDuplicateSessionName = "Session name '%s' already exists";
inline constexpr const char* SAutoSessionActive = "The active auto-session can be the only active session";
inline constexpr const char* SAutoSessionExists = "This auto-session already exists";
inline constexpr const char* SEventDaysOfWeek = "Event days hold only the days of the week";
inline constexpr const char* SEventMonthsOfYear = "Event months hold only the twelve months";

// Sender and the answer the handler gives (Continue starts false).
using TPasswordEvent = std::function<void(ks::TPersistent* sender, bool& Continue)>;
using TLoginEvent = std::function<void(ks::TPersistent* sender, std::string& UserName, std::string& Password,
                                       bool& Continue)>;
using TTimeoutEvent = std::function<void(ks::TPersistent* sender, bool& StayConnected)>;
using TSendReceiveProgressEvent = std::function<void(ks::TPersistent* sender, int32_t NumBytes, uint16_t PercentDone)>;
using TReconnectEvent = std::function<void(ks::TPersistent* sender, bool& Continue, bool& StopAsking)>;
using TProcedureProgressEvent =
    std::function<void(ks::TPersistent* sender, const std::string& Status, uint16_t PercentDone, bool& Abort)>;
using TTraceEvent = std::function<void(ks::TPersistent* sender, const TKSDBTraceRecord& TraceRecord)>;

class TKSDBSession : public ks::TComponent, public ks::IDBSession {
 public:
  // Raises "This auto-session already exists" when the owner has a session
  // with an automatic name.
  explicit TKSDBSession(ks::TComponent* owner);
  ~TKSDBSession() override;
  std::string ClassName() const override { return "TKSDBSession"; }

  // --- State ----------------------------------------------------------------
  bool Active() const { return FHandle != nullptr; }
  void SetActive(bool value);
  void Open() { SetActive(true); }
  void Close() { SetActive(false); }
  // Opens an inactive session.
  TKSDBSessionManager* Handle();
  bool AcquiredHandle() const { return FAcquiredHandle; }
  // Attaches an engine session that exists already; closing detaches it.
  void SetHandle(TKSDBSessionManager* value);
  bool IsDefault() const { return FDefault; }
  void SetDefault(bool value) { FDefault = value; }
  std::string EngineVersion() const;
  void SetEngineVersion(const std::string&) {}
  bool StoreActive() const { return FStoreActive; }
  void SetStoreActive(bool value) { FStoreActive = value; }

  // --- Names ----------------------------------------------------------------
  const std::string& SessionName() const { return FSessionName; }
  void SetSessionName(const std::string& value);
  bool AutoSessionName() const { return FAutoSessionName; }
  void SetAutoSessionName(bool value);
  int32_t SessionNumber() const { return FSessionNumber; }
  void SetName(const std::string& newName) override;

  // --- Tuning (passed to an active session at once) ----------------------
  bool ForceBufferFlush() const { return FForceBufferFlush; }
  void SetForceBufferFlush(bool value);
  bool StrictChangeDetection() const { return FStrictChangeDetection; }
  void SetStrictChangeDetection(bool value);
  uint8_t LockRetryCount() const { return FLockRetryCount; }
  void SetLockRetryCount(uint8_t value);
  uint16_t LockWaitTime() const { return FLockWaitTime; }
  void SetLockWaitTime(uint16_t value);
  TLockProtocol LockProtocol() const { return FLockProtocol; }
  void SetLockProtocol(TLockProtocol value);
  uint16_t ProgressSteps() const { return FProgressSteps; }
  void SetProgressSteps(uint16_t value);  // above 100 ignored
  // Default: the system's temporary folder.
  const std::string& PrivateDir() const { return FPrivateDir; }
  void SetPrivateDir(const std::string& value);
  bool KeepConnections() const { return FKeepConnections; }
  void SetKeepConnections(bool value) { FKeepConnections = value; }

  // --- Remote connection (changes only while inactive) -------------------
  TSessionType SessionType() const { return FSessionType; }
  void SetSessionType(TSessionType value);
  bool RemoteEncryption() const { return FRemoteEncryption; }
  void SetRemoteEncryption(bool value);
  const std::string& RemoteEncryptionPassword() const { return FRemoteEncryptionPassword; }
  void SetRemoteEncryptionPassword(const std::string& value);
  const std::string& RemoteHost() const { return FRemoteHost; }
  void SetRemoteHost(const std::string& value);
  const std::string& RemoteAddress() const { return FRemoteAddress; }
  void SetRemoteAddress(const std::string& value);
  uint32_t RemotePort() const { return FRemotePort; }
  void SetRemotePort(uint32_t value);
  const std::string& RemoteService() const { return FRemoteService; }
  void SetRemoteService(const std::string& value);
  const std::string& RemoteUser() const { return FRemoteUser; }
  void SetRemoteUser(const std::string& value);
  const std::string& RemotePassword() const { return FRemotePassword; }
  void SetRemotePassword(const std::string& value);
  // These change at any time (an active session takes them at once).
  uint8_t RemoteCompression() const { return FRemoteCompression; }
  void SetRemoteCompression(uint8_t value);
  bool RemoteTrace() const { return FRemoteTrace; }
  void SetRemoteTrace(bool value);
  uint16_t RemoteTimeout() const { return FRemoteTimeout; }
  void SetRemoteTimeout(uint16_t value);  // at least 60
  bool RemotePing() const { return FRemotePing; }
  void SetRemotePing(bool value);
  uint16_t RemotePingInterval() const { return FRemotePingInterval; }
  void SetRemotePingInterval(uint16_t value);  // at least 30
  // The session manager's user name and the server's ID of this session
  // while active, else empty and 0; the server user and address only while
  // the session is also inside the engine.
  std::string CurrentRemoteUser() const;
  uint32_t CurrentRemoteID() const;
  std::string CurrentServerUser() const;
  std::string CurrentServerUserAddress() const;
  // The server's clock; 0 from a local session, which sends nothing.
  // Both need an active session.
  double GetRemoteDateTime();
  double GetRemoteUTCDateTime();
  // The server drops the memory tables of this computer (servers 4.20 on).
  void RemoveAllRemoteMemoryTables();

  // --- Administering the server (need an active session) ------------------
  // A local session sends nothing: lists and texts come back empty,
  // numbers 0, flags false.  Members with several outputs set them only
  // once the whole reply has been read.
  void GetRemoteUserNames(ks::TStrings& list);
  void GetRemoteUser(const std::string& UserName, std::string& UserPassword, std::string& UserDescription,
                     bool& IsAdministrator, uint16_t& MaxConnections);
  void AddRemoteUser(const std::string& UserName, const std::string& UserPassword, const std::string& UserDescription,
                     bool IsAdministrator, uint16_t MaxConnections);
  void ModifyRemoteUser(const std::string& UserName, const std::string& UserPassword,
                        const std::string& UserDescription, bool IsAdministrator, uint16_t MaxConnections);
  void ModifyRemoteUserPassword(const std::string& UserName, const std::string& UserPassword);
  void DeleteRemoteUser(const std::string& UserName);
  void GetRemoteDatabaseNames(ks::TStrings& list);
  void GetRemoteDatabase(const std::string& DatabaseName, std::string& DatabaseDescription, std::string& ServerPath);
  void AddRemoteDatabase(const std::string& DatabaseName, const std::string& DatabaseDescription,
                         const std::string& ServerPath);
  void ModifyRemoteDatabase(const std::string& DatabaseName, const std::string& DatabaseDescription,
                            const std::string& ServerPath);
  void DeleteRemoteDatabase(const std::string& DatabaseName);
  void GetRemoteDatabaseUserNames(const std::string& DatabaseName, ks::TStrings& list);
  void GetRemoteDatabaseUser(const std::string& DatabaseName, const std::string& AuthorizedUser,
                             TDatabaseRightSet& UserRights);
  void AddRemoteDatabaseUser(const std::string& DatabaseName, const std::string& AuthorizedUser,
                             TDatabaseRightSet RightsToAssign);
  void ModifyRemoteDatabaseUser(const std::string& DatabaseName, const std::string& AuthorizedUser,
                                TDatabaseRightSet RightsToAssign);
  void DeleteRemoteDatabaseUser(const std::string& DatabaseName, const std::string& AuthorizedUser);
  void GetRemoteProcedureNames(ks::TStrings& list);
  void GetRemoteProcedure(const std::string& ProcedureName, std::string& ProcedureDescription);
  void AddRemoteProcedure(const std::string& ProcedureName, const std::string& ProcedureDescription);
  void ModifyRemoteProcedure(const std::string& ProcedureName, const std::string& ProcedureDescription);
  void DeleteRemoteProcedure(const std::string& ProcedureName);
  void GetRemoteProcedureUserNames(const std::string& ProcedureName, ks::TStrings& list);
  void GetRemoteProcedureUser(const std::string& ProcedureName, const std::string& AuthorizedUser,
                              TProcedureRights& UserRights);
  void AddRemoteProcedureUser(const std::string& ProcedureName, const std::string& AuthorizedUser,
                              TProcedureRights RightsToAssign);
  void ModifyRemoteProcedureUser(const std::string& ProcedureName, const std::string& AuthorizedUser,
                                 TProcedureRights RightsToAssign);
  void DeleteRemoteProcedureUser(const std::string& ProcedureName, const std::string& AuthorizedUser);
  void GetRemoteEventNames(ks::TStrings& list);
  // Days: bit n for TEventDayOfWeek n; months: bit n for month n + 1.
  void GetRemoteEvent(const std::string& EventName, std::string& EventDescription, TEventRunType& EventRunType,
                      ks::TDateTime& EventStartDate, ks::TDateTime& EventEndDate, ks::TDateTime& EventStartTime,
                      ks::TDateTime& EventEndTime, uint16_t& EventInterval, TEventDays& EventDays,
                      TEventDayOfMonth& EventDayOfMonth, TEventDayOfWeek& EventDayOfWeek, TEventMonths& EventMonths,
                      ks::TDateTime& EventLastRun);
  void AddRemoteEvent(const std::string& EventName, const std::string& EventDescription, TEventRunType EventRunType,
                      ks::TDateTime EventStartDate, ks::TDateTime EventEndDate, ks::TDateTime EventStartTime,
                      ks::TDateTime EventEndTime, uint16_t EventInterval, TEventDays EventDays,
                      TEventDayOfMonth EventDayOfMonth, TEventDayOfWeek EventDayOfWeek, TEventMonths EventMonths);
  void ModifyRemoteEvent(const std::string& EventName, const std::string& EventDescription,
                         TEventRunType EventRunType, ks::TDateTime EventStartDate, ks::TDateTime EventEndDate,
                         ks::TDateTime EventStartTime, ks::TDateTime EventEndTime, uint16_t EventInterval,
                         TEventDays EventDays, TEventDayOfMonth EventDayOfMonth, TEventDayOfWeek EventDayOfWeek,
                         TEventMonths EventMonths);
  void DeleteRemoteEvent(const std::string& EventName);
  void GetRemoteConfig(bool& DenyLogins, uint16_t& MaxConnections, uint16_t& ConnectTimeout,
                       uint16_t& DeadSessionInterval, uint16_t& DeadSessionExpires, uint16_t& MaxDeadSessions,
                       std::string& TempDirectory, ks::TStrings& AuthorizedAddresses, ks::TStrings& BlockedAddresses);
  void ModifyRemoteConfig(bool DenyLogins, uint16_t MaxConnections, uint16_t ConnectTimeout,
                          uint16_t DeadSessionInterval, uint16_t DeadSessionExpires, uint16_t MaxDeadSessions,
                          const std::string& TempDirectory, const ks::TStrings& AuthorizedAddresses,
                          const ks::TStrings& BlockedAddresses);
  int32_t GetRemoteLogCount();
  TLogRecord GetRemoteLogRecord(int32_t Number);
  void StartRemoteServer();
  void StopRemoteServer();
  int64_t GetRemoteUpTime();
  double GetRemoteMemoryUsage();
  std::string GetRemoteServerName();
  std::string GetRemoteServerDescription();
  std::string GetRemoteMainAddress();
  std::string GetRemoteAdminAddress();
  int32_t GetRemoteMainPort();
  int32_t GetRemoteAdminPort();
  int32_t GetRemoteMainThreadCacheSize();
  int32_t GetRemoteAdminThreadCacheSize();
  int32_t GetRemoteSessionCount();
  int32_t GetRemoteConnectedSessionCount();
  // False, outputs untouched, when the server has no such session.
  bool GetRemoteSessionInfo(int32_t SessionNum, int32_t& SessionID, ks::TDateTime& CreatedOn,
                            ks::TDateTime& LastConnectedOn, std::string& UserName, std::string& UserAddress,
                            bool& Encrypted, std::string& LastUserAddress);
  bool DisconnectRemoteSession(int32_t SessionID);
  bool RemoveRemoteSession(int32_t SessionID);
  // The server's version from the connect reply ("4.48 Build 6"); empty
  // on a local session.
  std::string GetRemoteEngineVersion();

  // --- Server procedures ------------------------------------------------------
  // The parameters of CallRemoteProcedure: its input, then its output.
  TKSDBParams& RemoteParams() { return *FRemoteParams; }
  TKSDBParam* RemoteParamByName(const std::string& Value) const { return FRemoteParams->ParamByName(Value); }
  // Runs the server procedure; a local session sends nothing and leaves
  // RemoteParams as they are.
  void CallRemoteProcedure(const std::string& ProcedureName);
  // Progress of a procedure this engine runs as a server; nothing on a
  // client.
  void SendProcedureProgress(const std::string& Status, uint16_t PercentDone, bool& Abort);

  // --- Passwords (need an active session) --------------------------------
  void AddPassword(const std::string& password) override;
  void RemovePassword(const std::string& password) override;
  void RemoveAllPasswords() override;
  // The engine's question for a missing password.
  bool GetPassword();

  // --- Databases ------------------------------------------------------------
  // Activates the session; the bound database of that name, or a new
  // temporary one, opened and with its use raised.
  TKSDBDatabase* OpenDatabase(const std::string& databaseName);
  // One use less; at none a database that does not keep its connection is
  // closed (temporary: freed).
  void CloseDatabase(TKSDBDatabase* database);
  TKSDBDatabase* FindDatabase(const std::string& databaseName);
  // Frees every temporary database that no dataset uses.
  void DropConnections();
  // The names of the non-temporary databases, sorted.
  void GetDatabaseNames(ks::TStrings& list);
  void GetTableNames(const std::string& databaseName, ks::TStrings& list);
  TKSDBDatabase* GetDatabase(int index);
  int GetDatabaseCount();
  TKSDBDatabase* Databases(int index) { return GetDatabase(index); }
  int DatabaseCount() { return GetDatabaseCount(); }
  // Called by the database components.
  void AddDatabase(TKSDBDatabase* database);
  void RemoveDatabase(TKSDBDatabase* database);

  // --- Events ---------------------------------------------------------------
  ks::TNotifyEvent OnStartup, OnShutdown;
  TPasswordEvent OnPassword;
  TLoginEvent OnRemoteLogin;
  TTimeoutEvent OnRemoteTimeout;
  TSendReceiveProgressEvent OnRemoteSendProgress, OnRemoteReceiveProgress;
  TTraceEvent OnRemoteTrace;
  TReconnectEvent OnRemoteReconnect;
  TProcedureProgressEvent OnRemoteProcedureProgress;

 protected:
  void Loaded() override;

 private:
  friend class TKSDBDatabase;
  void Activate();
  void Deactivate();
  // The remote steps of opening (configure, connect, relays, login,
  // settings) and of closing (logout, relays dropped).
  void OpenRemote();
  void CloseRemote();
  // The active session's remote client while it is remote, else none.
  TKSDBRemoteSession* RemoteHandle() const;
  void CheckInactive() const;
  void CheckActive() const;
  // One administration request of the remote session (empty values from a
  // local one); a list member clears its list first.
  TKSDBRemoteValues Administer(uint16_t code, std::vector<std::string> items = {},
                               std::vector<std::vector<std::string>> lists = {});
  void AdministerList(uint16_t code, std::vector<std::string> items, ks::TStrings& list);
  std::string AdministerText(uint16_t code);
  // Stores a connection property: a different value needs an inactive session.
  template <class T>
  void SetConnection(T& field, const T& value);
  TKSDBDatabase* LookupDatabase(const std::string& databaseName);
  bool DatabaseNameMatches(const TKSDBDatabase* database, const std::string& databaseName) const;
  // The automatic name from the component name and number; every database
  // of the owner takes it.
  void UpdateAutoSessionName();
  void PropagateSessionName();
  ks::TComponent* OtherSessionOnOwner() const;

  TKSDBSessionManager* FHandle = nullptr;
  bool FAcquiredHandle = false;
  std::vector<TKSDBDatabase*> FDatabases;
  std::recursive_mutex FDatabaseSection;
  bool FStreamedActive = false;
  bool FStoreActive = true;
  bool FKeepConnections = true;
  bool FDefault = false;
  bool FAutoSessionName = false;
  bool FUpdatingAutoSessionName = false;
  std::string FSessionName;
  int32_t FSessionNumber = -1;
  std::string FPrivateDir;
  uint16_t FProgressSteps = 20;
  bool FForceBufferFlush = false;
  bool FStrictChangeDetection = false;
  uint8_t FLockRetryCount = 15;
  uint16_t FLockWaitTime = 100;
  TLockProtocol FLockProtocol = lpPessimistic;
  TSessionType FSessionType = stLocal;
  std::unique_ptr<TKSDBParams> FRemoteParams = std::make_unique<TKSDBParams>(this);
  bool FRemoteEncryption = false;
  std::string FRemoteEncryptionPassword;
  uint8_t FRemoteCompression = 0;
  std::string FRemoteHost;
  std::string FRemoteAddress = "127.0.0.1";
  uint32_t FRemotePort = 12005;
  std::string FRemoteService;
  bool FRemoteTrace = false;
  std::string FRemoteUser;
  std::string FRemotePassword;
  uint16_t FRemoteTimeout = 300;
  bool FRemotePing = true;
  uint16_t FRemotePingInterval = 60;
};

}  // namespace ksdb
