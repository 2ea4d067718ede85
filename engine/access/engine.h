// The engine component and the one engine instance of the process.
//
// Every TKSDBEngine forwards its properties and methods to one shared
// TKSDBEngineInstance, counted by the components that use it.  The instance
// drives the process's engine manager (KSDBGetEngineManager): it hands the
// settings to the manager's setters, initialises it at activation and
// resets it at deactivation and when the instance is freed.  A new instance
// after the last was freed starts from the defaults again.
//
// The unit state (the global engine component, the shared instance, the
// global "Default" session) is created on first use of GetDefaultEngine,
// GetDefaultSession or any session component, and torn down at exit in a
// fixed order: every session closed, the registered sessions freed, then
// the global engine component and the instance.  Components still alive
// then must not be destroyed afterwards.
//
// Guarded settings: while the engine is active, writing a different value
// raises EDatabaseError "Cannot perform this operation when the engine is
// active" and changes nothing; writing the current value does nothing.
//
// Locks: activation and the Active read hold the activation lock; the
// session list and numbers the session lock; deactivation takes them in
// that order.  Both are re-entrant.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "engine/access/events.h"
#include "engine/access/functions.h"
#include "engine/storage/ksdben/engine_manager.h"
#include "engine/storage/ksdben/string_list.h"
#include "engine/storage/ksdblb/text_dates.h"
#include "engine/storage/ksdblb/text_numbers.h"
#include "engine/storage/ksdblb/text_strings.h"
#include "platform/runtime/classes.h"

namespace ksdb {

// Application code holds TKSDBEngine components, which keep two flags of their own and reach the
// rest through Instance(), so a setting or event hook assigned through one component is seen by
// the others. Reads go straight to the instance's TKSDBEngineSettings, while writes edit a copy
// that is compared, checked against the active state, stored and passed to the engine manager.
// Sessions register themselves in a list of raw pointers guarded by a second lock. The server
// administration calls need an engine that has been activated first, and they do real work when
// its type is etServer.
class TKSDBSession;

// The type is itself a guarded setting, so choose it before activation. It decides whether the
// administration methods of TKSDBEngine work on a server or answer with cleared results.
enum TEngineType : uint8_t { etClient = 0, etServer = 1 };

// The text every component reports as its engine's version.
inline constexpr const char* KSDB_ENGINE_VERSION = "4.48 Build 6";

// Messages of the engine component.
inline constexpr const char* SEngineActive = "Cannot perform this operation when the engine is active";
// The counterpart of SEngineActive, for calls that need a running engine, such as the locale and
// server administration methods.
inline constexpr const char* SEngineNotActive = "Cannot perform this operation when the engine is not active";
// The %s takes the session name that was refused, so the text has to go through a formatting call
// with exactly one string argument.
inline constexpr const char* SInvalidSessionName = "Session name '%s' is not valid";
// An extension of no characters cannot be mended by putting a dot in front, so it is refused
// instead of being stored as "." alone.
inline constexpr const char* SEmptyExtension = "A table file extension cannot be empty";

// The administration types of the server side.
enum TProcedureRight : uint8_t { prExecute = 0 };
using TDatabaseRightSet = ks::TSet<TDatabaseRight>;
using TProcedureRights = ks::TSet<TProcedureRight>;
// The ordinals follow this written order, in which rtMinute comes last with value 5 although it is
// the shortest period. Do not compare run types by size, and do not sort the list.
enum TEventRunType : uint8_t { rtOnce, rtHourly, rtDaily, rtWeekly, rtMonthly, rtMinute };
// The ordinals run from 0, so md1st is 0 and md31st is 30. The five weekday-relative choices
// continue at 31, which makes mdLastDayOfWeek 35. Add 1 for the engine's numbering: md31st goes
// over as 31 and mdFirstDayOfWeek as 32.
enum TEventDayOfMonth : uint8_t {
  md1st, md2nd, md3rd, md4th, md5th, md6th, md7th, md8th, md9th, md10th, md11th, md12th, md13th,
  md14th, md15th, md16th, md17th, md18th, md19th, md20th, md21st, md22nd, md23rd, md24th, md25th,
  md26th, md27th, md28th, md29th, md30th, md31st, mdFirstDayOfWeek, mdSecondDayOfWeek,
  mdThirdDayOfWeek, mdFourthDayOfWeek, mdLastDayOfWeek
};
// The ordinal doubles as the bit position in TEventDays. Monday and Friday together are bits 1 and
// 5, that is 2 + 32 = 34.
enum TEventDayOfWeek : uint8_t { wdSunday, wdMonday, wdTuesday, wdWednesday, wdThursday, wdFriday, wdSaturday };
// Days of the week (bit n for TEventDayOfWeek n, Sunday first) and months of
// a year (bit n for month n + 1).
using TEventDays = uint32_t;
using TEventMonths = uint16_t;
// Stored as one byte inside TLogRecord, so both the underlying type and the order of the values
// are part of that record's layout.
enum TLogCategory : uint8_t { lcInformation, lcWarning, lcError };
// Also one byte of TLogRecord, running from leNone as 0 to leVersionMismatch as 17. A value
// inserted in the middle would change the meaning of the entries the server hands out, because the
// byte is taken as it stands.
enum TLogEventType : uint8_t {
  leNone, leServerStart, leServerStop, leConnect, leReconnect, leDisconnect, leLogin, leLogout,
  leDeadSession, leNoSession, leAddressBlock, leMaxConnect, leInvalidLogin, leLoginDenied,
  leConfiguration, leScheduledEvent, leEncryptionMismatch, leVersionMismatch
};

#pragma pack(push, 1)
// A length-prefixed 8-bit text of at most N characters.
template <int N>
struct TShortText {
  // The length byte takes the first place, so the whole type occupies N + 1 bytes under the
  // one-byte packing. N must not exceed 255, the largest length this byte can hold.
  uint8_t Length = 0;
  // There is no room for a terminator: a text of exactly N characters fills the array, so it must
  // not be read as a C string.
  char Chars[N] = {};
  // The length is capped at N because the bytes may have been filled from outside through a whole
  // record. A length byte of 200 in a TShortText<30> yields 30 characters instead of a read past
  // the array.
  std::string Get() const { return std::string(Chars, Length <= N ? Length : N); }
  // Longer texts are cut without an error: 40 characters put into a TShortText<30> leave Length at
  // 30 and drop the last 10.
  void Set(const std::string& s) {
    Length = static_cast<uint8_t>(s.size() < size_t(N) ? s.size() : size_t(N));
    // The rest of the array is cleared as well, so nothing of a longer earlier text stays behind
    // in a record that is passed on as raw bytes. Setting "abc" in a TShortText<30> writes three
    // characters and 27 zeros.
    for (int i = 0; i < N; ++i) Chars[i] = i < Length ? s[static_cast<size_t>(i)] : '\0';
  }
};
// The server log entry, as the server hands it out whole.
struct TLogRecord {
  // With one-byte packing the fields follow each other without gaps, so many of them sit at
  // unaligned offsets: Text starts at 10 and ServerVersion at 266. Copy a field's value out rather
  // than binding a pointer or reference to it.
  double DateTime = 0;
  TLogCategory Category = lcInformation;
  TLogEventType EventType = leNone;
  TShortText<255> Text;
  // A scaled integer, not a floating-point number: a version of 4.48 is held as 44,800. Divide by
  // 10,000 for display.
  int64_t ServerVersion = 0;  // currency: value * 10,000
  int64_t ClientVersion = 0;
  TShortText<60> ClientAddress;
  bool ClientEncrypted = false;
  TShortText<30> ClientUser;
  // An odd offset, 375, because the 31 bytes of ClientUser end just before it. Normal alignment
  // would insert a padding byte here and shift everything after it.
  uint16_t ClientRequest = 0;
  TShortText<30> ClientRequestName;
  int32_t ClientThread = 0;
  int32_t ClientSession = 0;
};
#pragma pack(pop)
// The sum is 8 + 1 + 1 + 256 + 8 + 8 + 61 + 1 + 31 + 2 + 31 + 4 + 4 = 416. Changing a field's type
// or a text's capacity, or losing the packing, stops the build here instead of misreading entries
// at run time.
static_assert(sizeof(TLogRecord) == 416, "the server log record is 416 bytes");

// The engine's 32-bit rights words, bit n for right n.
uint32_t KSDBDatabaseRightsToWord(TDatabaseRightSet rights);
// Eleven rights, bits 0 to 10, are recognised. A word with higher bits set therefore does not
// survive a round trip through the set unchanged.
TDatabaseRightSet KSDBWordToDatabaseRights(uint32_t word);  // bits 11 to 31 ignored
// prExecute is the single procedure right and has ordinal 0, so a set that holds it becomes the
// word 1 and an empty set becomes 0.
uint32_t KSDBProcedureRightsToWord(TProcedureRights rights);
TProcedureRights KSDBWordToProcedureRights(uint32_t word);
// Day ordinals: the component counts from 0, the engine from 1.
uint8_t KSDBDayOrdinalToEngine(uint8_t componentOrdinal);
// The inverse of KSDBDayOrdinalToEngine: engine day 1 becomes component ordinal 0, and 7 becomes
// 6, which is wdSaturday. Zero is not an ordinal in the engine's counting.
uint8_t KSDBDayOrdinalFromEngine(uint8_t engineOrdinal);

// The settings of the engine, each with the default the instance starts from.
struct TKSDBEngineSettings {
  // These initialisers are the defaults themselves: a freshly constructed structure is a complete,
  // valid set of settings, which is how a new instance starts over.
  TEngineType EngineType = etClient;
  std::string EngineSignature = KSDB_DEFAULT_SIGNATURE;
  bool FilterRecordCounts = true;
  std::string LockFileName = "ksdb.lck";
  // The buffer defaults lie above the lower bounds noted at the setters, here 32,768 against
  // 8,192. A changed default has to respect those bounds too, since an initialiser does not pass
  // through a setter.
  int32_t MaxTableDataBufferSize = 32768;
  int32_t MaxTableDataBufferCount = 8192;
  int32_t MaxTableIndexBufferSize = 65536;
  int32_t MaxTableIndexBufferCount = 8192;
  int32_t MaxTableBlobBufferSize = 32768;
  int32_t MaxTableBlobBufferCount = 8192;
  // Extensions are kept with their leading dot. A default written here without one would stay that
  // way, because the dot is added on the setter's path.
  std::string TableDataExtension = ".dat";
  std::string TableIndexExtension = ".idx";
  std::string TableBlobExtension = ".blb";
  std::string TableDataBackupExtension = ".dbk";
  std::string TableIndexBackupExtension = ".ibk";
  std::string TableBlobBackupExtension = ".bbk";
  std::string TableDataUpgradeExtension = ".dup";
  std::string TableIndexUpgradeExtension = ".iup";
  std::string TableBlobUpgradeExtension = ".bup";
  // By default the three temporary extensions equal those of ordinary tables, so a file's
  // extension alone does not tell whether it belongs to a temporary table.
  std::string TableDataTempExtension = ".dat";
  std::string TableIndexTempExtension = ".idx";
  std::string TableBlobTempExtension = ".blb";
  bool CreateTempTablesInDatabase = false;
  // The type could hold 255, but the setter accepts 0 to 100.
  uint8_t TableFilterIndexThreshhold = 1;
  uint16_t TableReadLockTimeout = 90;
  uint16_t TableWriteLockTimeout = 90;
  uint16_t TableTransLockTimeout = 90;
  uint16_t TableMaxReadLockCount = 100;
  // Server settings.
  std::string ServerName = "DBSRVR";
  std::string ServerDescription = "KSDB Database Server";
  std::string ServerMainAddress;
  // The main and the administration server have separate ports, 12005 and 12006, and are started
  // and stopped separately.
  int32_t ServerMainPort = 12005;
  int32_t ServerMainThreadCacheSize = 10;
  std::string ServerAdminAddress;
  int32_t ServerAdminPort = 12006;
  int32_t ServerAdminThreadCacheSize = 1;
  bool ServerEncryptedOnly = false;
  // Unset: the key of the settings file (settings.h), read when needed.
  std::optional<std::string> ServerEncryptionPassword;
  std::string ServerConfigFileName = "dbsrvr.scf";
  // Optional for the same reason as the encryption key: an unset value and a set one compare as
  // different. The first explicit assignment therefore counts as a change, even when the text is
  // the one the settings file supplies.
  std::optional<std::string> ServerConfigPassword;

  // ChangeSettings relies on this comparison to tell a real change from a rewrite of the current
  // value. Being defaulted, it takes in new fields automatically; a hand-written version that
  // missed one would make changes to that field go unnoticed.
  bool operator==(const TKSDBEngineSettings&) const = default;
};

// Holds the state that the components share: the settings, the hooks, the custom functions and the
// session list. Its lifetime follows the number of TKSDBEngine components, so references obtained
// from it must not be kept beyond the last of them.
class TKSDBEngineInstance : public ks::TPersistent {
 public:
  TKSDBEngineInstance();
  ~TKSDBEngineInstance() override;
  // A copy would drive the same process-wide manager and hold the same raw session pointers, and
  // freeing either of the two would reset the engine under the other.
  TKSDBEngineInstance(const TKSDBEngineInstance&) = delete;
  TKSDBEngineInstance& operator=(const TKSDBEngineInstance&) = delete;
  std::string ClassName() const override { return "TKSDBEngineInstance"; }

  TKSDBEngineManager* Handle() const { return FHandle; }
  // Takes the activation lock, so a caller on another thread waits until a running activation or
  // deactivation has finished and does not see a half-finished state.
  bool Active() const;
  void SetActive(bool value);
  // Raises the engine-state errors.
  void CheckActive() const;
  // The test behind the guard on settings: it raises when the engine is active, where CheckActive
  // raises when it is not.
  void CheckInactive() const;

  // This is a reference to the live settings, not a snapshot, and no lock is held once it is
  // returned. Copy the values you need if another thread may change settings meanwhile.
  const TKSDBEngineSettings& Settings() const { return FSettings; }
  // Change edits a copy of the settings; when it differs it replaces them
  // (guarded: only while inactive) and goes to the engine manager.
  void ChangeSettings(const std::function<void(TKSDBEngineSettings&)>& change, bool guarded = true);

  TKSDBFunctions& Functions() { return *FFunctions; }
  // The engine's hooks as events (events.h).
  TKSDBEngineEvents& Events() { return *FEvents; }
  // The server keys in force: the ones set, else the settings file's.
  std::string ServerEncryptionPassword() const;
  // Not the same as the field of that name in Settings(), which may be unset; this resolves the
  // fallback and returns a usable text.
  std::string ServerConfigPassword() const;

  // Session registry.
  void AddSession(TKSDBSession* session);
  // The registry does not learn of a session's destruction by itself. A session that dies without
  // being removed leaves a dangling pointer that FreeSessions or a lookup would then follow.
  void RemoveSession(TKSDBSession* session);
  TKSDBSession* FindSession(const std::string& name);
  TKSDBSession* GetSessionByName(const std::string& name);
  void GetSessionNames(ks::TStrings& list);
  TKSDBSession* OpenSession(const std::string& name);
  // The session lock covers a single call, so the list can change between GetSessionCount and
  // GetSession. An index computed earlier may then name another session or none.
  TKSDBSession* GetSession(int index);
  int GetSessionCount();
  // Pair each number obtained here with one ReleaseSessionNumber, otherwise it stays marked as
  // taken.
  int32_t AllocateSessionNumber();
  void ReleaseSessionNumber(int32_t number);
  // Closes every session (last first) and frees those still registered.
  void FreeSessions();

  // A plain public member, so assigning it bypasses ChangeSettings: neither the guard nor the
  // comparison applies.
  ks::TNotifyEvent OnStartup;
  ks::TNotifyEvent OnShutdown;

 private:
  // The manager belongs to the process and outlives an instance, so it has to be given the
  // instance's settings explicitly. Storing a value in FSettings alone would leave the engine
  // working with the old one.
  void ApplyToManager();
  void Activate();
  // Takes the activation lock first and the session lock second. Code that holds the session lock
  // and then asks for the activation lock can deadlock with a deactivation on another thread.
  void Deactivate();
  // Answers through its two reference parameters. The 16-bit count limits a report to 65,535
  // definitions.
  void GetCustomFunctions(uint16_t& count, std::vector<TKSDBFunctionDefinition*>& definitions);

  TKSDBEngineManager* FHandle;
  // The activation lock. It is mutable so that the const Active() can take it, and recursive so
  // that code running on the thread that is activating can still read Active without blocking
  // itself.
  mutable std::recursive_mutex FSection;
  bool FDestroying = false;
  TKSDBEngineSettings FSettings;
  // Emptied from the end when sessions are closed. Removing the last entry leaves the indexes of
  // the others alone: with sessions 0, 1 and 2, taking out 2 keeps 0 and 1 in place, while
  // starting at 0 would shift the rest.
  std::vector<TKSDBSession*> FSessions;
  // The session lock, always the inner one of the two. It is not mutable, which is why read-only
  // calls such as GetSessionCount are not const on the instance.
  std::recursive_mutex FSessionSection;
  std::vector<bool> FSessionNumbers;
  // The functions and the hooks are owned here and destroyed after the destructor's body has run,
  // the hooks first because they are declared last. The body can therefore still use both.
  std::unique_ptr<TKSDBFunctions> FFunctions;
  std::unique_ptr<TKSDBEngineEvents> FEvents;
};

// A thin front for the shared instance. Two components are not two engines: activating one makes
// the other report Active as well, and a setting written through one is read back through the
// other.
class TKSDBEngine : public ks::TComponent {
 public:
  explicit TKSDBEngine(ks::TComponent* owner);
  ~TKSDBEngine() override;
  std::string ClassName() const override { return "TKSDBEngine"; }

  // Const, yet it returns a modifiable instance, since the state is not the component's own. That
  // is why many const methods below can change the engine.
  TKSDBEngineInstance& Instance() const;
  TKSDBEngineManager* Handle() const { return Instance().Handle(); }

  bool Active() const { return Instance().Active(); }
  void SetActive(bool value);
  std::string EngineVersion() const { return KSDB_ENGINE_VERSION; }
  // The value is discarded on purpose so that the version can be written like other properties,
  // while EngineVersion keeps reporting the built-in constant.
  void SetEngineVersion(const std::string&) {}
  bool StoreActive() const { return FStoreActive; }
  // Belongs to this component alone, unlike Active itself, and can be written at any time without
  // the guard.
  void SetStoreActive(bool value) { FStoreActive = value; }

  // --- Settings (guarded unless said otherwise) ---------------------------
  const TKSDBEngineSettings& Settings() const { return Instance().Settings(); }
  TEngineType EngineType() const { return Settings().EngineType; }
  void SetEngineType(TEngineType value);
  std::string EngineSignature() const { return Settings().EngineSignature; }
  void SetEngineSignature(const std::string& value);
  TKSDBFunctions& Functions() const { return Instance().Functions(); }
  // Copies the contents into the instance's own collection instead of replacing the object, so
  // references returned earlier by Functions() stay valid. The change applies to every component.
  void SetFunctions(const TKSDBFunctions& value) { Functions().Assign(value); }
  bool FilterRecordCounts() const { return Settings().FilterRecordCounts; }
  // Can be written while the engine is active, the case for which ChangeSettings has its guarded
  // parameter.
  void SetFilterRecordCounts(bool value);  // not guarded
  std::string LockFileName() const { return Settings().LockFileName; }
  void SetLockFileName(const std::string& value);
  int32_t MaxTableDataBufferSize() const { return Settings().MaxTableDataBufferSize; }
  void SetMaxTableDataBufferSize(int32_t value);  // at least 8,192
  int32_t MaxTableDataBufferCount() const { return Settings().MaxTableDataBufferCount; }
  void SetMaxTableDataBufferCount(int32_t value);  // at least 16
  int32_t MaxTableIndexBufferSize() const { return Settings().MaxTableIndexBufferSize; }
  void SetMaxTableIndexBufferSize(int32_t value);  // at least 32,768
  int32_t MaxTableIndexBufferCount() const { return Settings().MaxTableIndexBufferCount; }
  void SetMaxTableIndexBufferCount(int32_t value);  // at least 8
  int32_t MaxTableBlobBufferSize() const { return Settings().MaxTableBlobBufferSize; }
  void SetMaxTableBlobBufferSize(int32_t value);  // at least 8,192
  int32_t MaxTableBlobBufferCount() const { return Settings().MaxTableBlobBufferCount; }
  void SetMaxTableBlobBufferCount(int32_t value);  // at least 32
  // Extensions: "." is put in front when missing; an empty text is refused.
  std::string TableDataExtension() const { return Settings().TableDataExtension; }
  void SetTableDataExtension(const std::string& value);
  std::string TableIndexExtension() const { return Settings().TableIndexExtension; }
  void SetTableIndexExtension(const std::string& value);
  std::string TableBlobExtension() const { return Settings().TableBlobExtension; }
  void SetTableBlobExtension(const std::string& value);
  std::string TableDataBackupExtension() const { return Settings().TableDataBackupExtension; }
  void SetTableDataBackupExtension(const std::string& value);
  std::string TableIndexBackupExtension() const { return Settings().TableIndexBackupExtension; }
  void SetTableIndexBackupExtension(const std::string& value);
  std::string TableBlobBackupExtension() const { return Settings().TableBlobBackupExtension; }
  void SetTableBlobBackupExtension(const std::string& value);
  std::string TableDataUpgradeExtension() const { return Settings().TableDataUpgradeExtension; }
  void SetTableDataUpgradeExtension(const std::string& value);
  std::string TableIndexUpgradeExtension() const { return Settings().TableIndexUpgradeExtension; }
  void SetTableIndexUpgradeExtension(const std::string& value);
  std::string TableBlobUpgradeExtension() const { return Settings().TableBlobUpgradeExtension; }
  void SetTableBlobUpgradeExtension(const std::string& value);
  std::string TableDataTempExtension() const { return Settings().TableDataTempExtension; }
  void SetTableDataTempExtension(const std::string& value);
  std::string TableIndexTempExtension() const { return Settings().TableIndexTempExtension; }
  void SetTableIndexTempExtension(const std::string& value);
  std::string TableBlobTempExtension() const { return Settings().TableBlobTempExtension; }
  void SetTableBlobTempExtension(const std::string& value);
  bool CreateTempTablesInDatabase() const { return Settings().CreateTempTablesInDatabase; }
  void SetCreateTempTablesInDatabase(bool value);
  uint8_t TableFilterIndexThreshhold() const { return Settings().TableFilterIndexThreshhold; }
  // A value from 101 to 255 leaves the previous threshold in place without an error, so read the
  // property back if the input is not known to be in range.
  void SetTableFilterIndexThreshhold(uint8_t value);  // above 100 ignored
  uint16_t TableReadLockTimeout() const { return Settings().TableReadLockTimeout; }
  void SetTableReadLockTimeout(uint16_t value);
  uint16_t TableWriteLockTimeout() const { return Settings().TableWriteLockTimeout; }
  void SetTableWriteLockTimeout(uint16_t value);
  uint16_t TableTransLockTimeout() const { return Settings().TableTransLockTimeout; }
  void SetTableTransLockTimeout(uint16_t value);
  uint16_t TableMaxReadLockCount() const { return Settings().TableMaxReadLockCount; }
  // Writing 0 keeps the former count and reports nothing.
  void SetTableMaxReadLockCount(uint16_t value);  // 0 ignored

  // --- Server settings (server_admin.cpp) ---------------------------------
  std::string ServerName() const { return Settings().ServerName; }
  void SetServerName(const std::string& value);
  std::string ServerDescription() const { return Settings().ServerDescription; }
  void SetServerDescription(const std::string& value);
  std::string ServerMainAddress() const { return Settings().ServerMainAddress; }
  void SetServerMainAddress(const std::string& value);
  int32_t ServerMainPort() const { return Settings().ServerMainPort; }
  void SetServerMainPort(int32_t value);
  int32_t ServerMainThreadCacheSize() const { return Settings().ServerMainThreadCacheSize; }
  void SetServerMainThreadCacheSize(int32_t value);
  std::string ServerAdminAddress() const { return Settings().ServerAdminAddress; }
  void SetServerAdminAddress(const std::string& value);
  int32_t ServerAdminPort() const { return Settings().ServerAdminPort; }
  void SetServerAdminPort(int32_t value);
  int32_t ServerAdminThreadCacheSize() const { return Settings().ServerAdminThreadCacheSize; }
  void SetServerAdminThreadCacheSize(int32_t value);
  bool ServerEncryptedOnly() const { return Settings().ServerEncryptedOnly; }
  void SetServerEncryptedOnly(bool value);
  // Unlike the neighbouring getters it cannot just read Settings(), where the key may be unset; it
  // returns the key in force.
  std::string ServerEncryptionPassword() const;
  void SetServerEncryptionPassword(const std::string& value);
  std::string ServerConfigFileName() const { return Settings().ServerConfigFileName; }
  void SetServerConfigFileName(const std::string& value);
  std::string ServerConfigPassword() const;
  void SetServerConfigPassword(const std::string& value);

  // --- Sessions -------------------------------------------------------------
  int SessionCount() const { return Instance().GetSessionCount(); }
  // Sessions and GetSession are two names for the same call, as are SessionList and
  // GetSessionByName below.
  TKSDBSession* Sessions(int index) const { return Instance().GetSession(index); }
  TKSDBSession* SessionList(const std::string& name) const { return Instance().GetSessionByName(name); }
  TKSDBSession* FindSession(const std::string& name) const { return Instance().FindSession(name); }
  TKSDBSession* GetSessionByName(const std::string& name) const { return Instance().GetSessionByName(name); }
  void GetSessionNames(ks::TStrings& list) const { Instance().GetSessionNames(list); }
  TKSDBSession* OpenSession(const std::string& name) const { return Instance().OpenSession(name); }
  TKSDBSession* GetSession(int index) const { return Instance().GetSession(index); }
  int GetSessionCount() const { return Instance().GetSessionCount(); }
  void AddSession(TKSDBSession* session) const { Instance().AddSession(session); }
  void RemoveSession(TKSDBSession* session) const { Instance().RemoveSession(session); }
  int32_t AllocateSessionNumber() const { return Instance().AllocateSessionNumber(); }
  // Forwarded to the instance, so numbers come from one pool whichever component allocates or
  // releases them.
  void ReleaseSessionNumber(int32_t number) const { Instance().ReleaseSessionNumber(number); }

  // --- Text index and locales ---------------------------------------------
  void BuildWordList(const std::string& tableName, const std::string& fieldName, const std::string& wordBuffer,
                     TKSDBStringList& wordList, const std::string& spaceChars, const std::string& includeChars,
                     bool occurrences, bool partialWords) const;
  // The two sets come back as their characters from code 1 to 255 in order.
  void GetDefaultTextIndexParams(ks::TStrings& stopWordsList, std::string& textSpaceChars,
                                 std::string& textIncludeChars) const;
  // These need an active engine.
  bool IsValidLocale(int32_t localeID) const;
  bool IsValidLocaleConstant(const std::string& localeName) const;
  int32_t ConvertLocaleConstantToID(const std::string& localeName) const;
  std::string ConvertIDToLocaleConstant(int32_t localeID) const;
  void GetLocaleNames(ks::TStrings& list) const;

  // --- SQL literal forms (the foundation's text routines) ------------------
  std::string QuotedSQLStr(const std::string& value) const { return KSDBQuotedSQLStr(value); }
  std::string DateToAnsiStr(ks::TDateTime value) const { return KSDBDateToAnsiStr(value); }
  std::string TimeToAnsiStr(ks::TDateTime value, bool militaryTime) const {
    return KSDBTimeToAnsiStr(value, militaryTime);
  }
  std::string DateTimeToAnsiStr(ks::TDateTime value, bool militaryTime) const {
    return KSDBDateTimeToAnsiStr(value, militaryTime);
  }
  ks::TDateTime AnsiStrToDate(const std::string& value) const { return KSDBAnsiStrToDate(value); }
  ks::TDateTime AnsiStrToTime(const std::string& value) const { return KSDBAnsiStrToTime(value); }
  ks::TDateTime AnsiStrToDateTime(const std::string& value) const { return KSDBAnsiStrToDateTime(value); }
  std::string BooleanToAnsiStr(bool value) const { return KSDBBooleanToAnsiStr(value); }
  bool AnsiStrToBoolean(const std::string& value) const { return KSDBAnsiStrToBoolean(value); }
  std::string FloatToAnsiStr(double value) const { return KSDBFloatToAnsiStr(value); }
  double AnsiStrToFloat(const std::string& value) const { return KSDBAnsiStrToFloat(value); }
  std::string CurrToAnsiStr(ks::Currency value) const { return KSDBCurrToAnsiStr(value); }
  ks::Currency AnsiStrToCurr(const std::string& value) const { return KSDBAnsiStrToCurr(value); }

  // --- Server administration (server_admin.cpp) ---------------------------
  // Each needs an active engine.  A client engine answers with cleared
  // lists, empty texts and rights, 0 and false, and never raises.
  void GetServerUserNames(ks::TStrings& list) const;
  void GetServerUser(const std::string& userName, std::string& userPassword, std::string& userDescription,
                     bool& isAdministrator, uint16_t& maxConnections) const;
  void AddServerUser(const std::string& userName, const std::string& userPassword,
                     const std::string& userDescription, bool isAdministrator, uint16_t maxConnections) const;
  // Takes the full set of user fields. To change just one of them, read the others with
  // GetServerUser first and pass them back.
  void ModifyServerUser(const std::string& userName, const std::string& userPassword,
                        const std::string& userDescription, bool isAdministrator, uint16_t maxConnections) const;
  // Changes the password without having to supply the description, the administrator flag and the
  // connection limit again.
  void ModifyServerUserPassword(const std::string& userName, const std::string& userPassword) const;
  void DeleteServerUser(const std::string& userName) const;
  void GetServerDatabaseNames(ks::TStrings& list) const;
  void GetServerDatabase(const std::string& databaseName, std::string& databaseDescription,
                         std::string& serverPath) const;
  void AddServerDatabase(const std::string& databaseName, const std::string& databaseDescription,
                         const std::string& serverPath) const;
  void ModifyServerDatabase(const std::string& databaseName, const std::string& databaseDescription,
                            const std::string& serverPath) const;
  void DeleteServerDatabase(const std::string& databaseName) const;
  void GetServerDatabaseUserNames(const std::string& databaseName, ks::TStrings& list) const;
  // An empty set does not by itself prove that the user has no rights, since a client engine gives
  // the same answer.
  void GetServerDatabaseUser(const std::string& databaseName, const std::string& authorizedUser,
                             TDatabaseRightSet& userRights) const;
  void AddServerDatabaseUser(const std::string& databaseName, const std::string& authorizedUser,
                             TDatabaseRightSet rightsToAssign) const;
  void ModifyServerDatabaseUser(const std::string& databaseName, const std::string& authorizedUser,
                                TDatabaseRightSet rightsToAssign) const;
  void DeleteServerDatabaseUser(const std::string& databaseName, const std::string& authorizedUser) const;
  void GetServerProcedureNames(ks::TStrings& list) const;
  void GetServerProcedure(const std::string& procedureName, std::string& procedureDescription) const;
  void AddServerProcedure(const std::string& procedureName, const std::string& procedureDescription) const;
  void ModifyServerProcedure(const std::string& procedureName, const std::string& procedureDescription) const;
  void DeleteServerProcedure(const std::string& procedureName) const;
  void GetServerProcedureUserNames(const std::string& procedureName, ks::TStrings& list) const;
  void GetServerProcedureUser(const std::string& procedureName, const std::string& authorizedUser,
                              TProcedureRights& userRights) const;
  void AddServerProcedureUser(const std::string& procedureName, const std::string& authorizedUser,
                              TProcedureRights rightsToAssign) const;
  void ModifyServerProcedureUser(const std::string& procedureName, const std::string& authorizedUser,
                                 TProcedureRights rightsToAssign) const;
  void DeleteServerProcedureUser(const std::string& procedureName, const std::string& authorizedUser) const;
  void GetServerEventNames(ks::TStrings& list) const;
  // The days and months come back as bit masks: January and December together are bits 0 and 11, 1
  // + 2,048 = 2,049. The last run is reported here but is not a parameter of AddServerEvent or
  // ModifyServerEvent.
  void GetServerEvent(const std::string& eventName, std::string& eventDescription, TEventRunType& eventRunType,
                      ks::TDateTime& eventStartDate, ks::TDateTime& eventEndDate, ks::TDateTime& eventStartTime,
                      ks::TDateTime& eventEndTime, uint16_t& eventInterval, TEventDays& eventDays,
                      TEventDayOfMonth& eventDayOfMonth, TEventDayOfWeek& eventDayOfWeek,
                      TEventMonths& eventMonths, ks::TDateTime& eventLastRun) const;
  void AddServerEvent(const std::string& eventName, const std::string& eventDescription,
                      TEventRunType eventRunType, ks::TDateTime eventStartDate, ks::TDateTime eventEndDate,
                      ks::TDateTime eventStartTime, ks::TDateTime eventEndTime, uint16_t eventInterval,
                      TEventDays eventDays, TEventDayOfMonth eventDayOfMonth, TEventDayOfWeek eventDayOfWeek,
                      TEventMonths eventMonths) const;
  void ModifyServerEvent(const std::string& eventName, const std::string& eventDescription,
                         TEventRunType eventRunType, ks::TDateTime eventStartDate, ks::TDateTime eventEndDate,
                         ks::TDateTime eventStartTime, ks::TDateTime eventEndTime, uint16_t eventInterval,
                         TEventDays eventDays, TEventDayOfMonth eventDayOfMonth, TEventDayOfWeek eventDayOfWeek,
                         TEventMonths eventMonths) const;
  void DeleteServerEvent(const std::string& eventName) const;
  void GetServerConfig(bool& denyLogins, uint16_t& maxConnections, uint16_t& connectTimeout,
                       uint16_t& deadSessionInterval, uint16_t& deadSessionExpires, uint16_t& maxDeadSessions,
                       std::string& tempDirectory, ks::TStrings& authorizedAddresses,
                       ks::TStrings& blockedAddresses) const;
  // Takes the whole configuration at once, so start from GetServerConfig and alter what is needed.
  // Do not reuse values read while the engine was a client: they are cleared, not the server's.
  void ModifyServerConfig(bool denyLogins, uint16_t maxConnections, uint16_t connectTimeout,
                          uint16_t deadSessionInterval, uint16_t deadSessionExpires, uint16_t maxDeadSessions,
                          const std::string& tempDirectory, const ks::TStrings& authorizedAddresses,
                          const ks::TStrings& blockedAddresses) const;
  int32_t GetServerLogCount() const;
  // Returns the entry by value, as a copy of the 416-byte record. Consult GetServerLogCount first;
  // on a client engine that is 0.
  TLogRecord GetServerLogRecord(int32_t number) const;
  void StartAdminServer() const;
  void StopAdminServer() const;
  // Returns nothing, and a client engine does not raise either, so check EngineType when it
  // matters whether a server can have been started.
  void StartMainServer() const;
  void StopMainServer() const;
  ks::TDateTime GetServerUTCDateTime() const;
  int64_t GetServerUpTime() const;
  double GetServerMemoryUsage() const;
  int32_t GetServerSessionCount() const;
  int32_t GetServerConnectedSessionCount() const;
  // The session number selects an entry, while the sessionID it returns is what
  // DisconnectServerSession and RemoveServerSession expect. Use the outputs only after a true
  // result.
  bool GetServerSessionInfo(int32_t sessionNum, int32_t& sessionID, ks::TDateTime& createdOn,
                            ks::TDateTime& lastConnectedOn, std::string& userName, std::string& userAddress,
                            bool& encrypted, std::string& lastUserAddress) const;
  bool DisconnectServerSession(int32_t sessionID) const;
  bool RemoveServerSession(int32_t sessionID) const;

  // --- Events (the instance's; Sender is the instance) --------------------
  ks::TNotifyEvent& OnStartup() const { return Instance().OnStartup; }
  // Returns the instance's single handler slot by reference, so a second component that assigns it
  // replaces the handler set through the first.
  ks::TNotifyEvent& OnShutdown() const { return Instance().OnShutdown; }
  // The engine's hooks: assigning one takes effect at once for every
  // component, since they share the instance.
  TKSDBEngineEvents& Events() const { return Instance().Events(); }
  // This accessor and those below return references into the shared TKSDBEngineEvents object. Do
  // not store them beyond the life of the last engine component, which takes the instance with it.
  TEngineEvent<TCryptoInitEvent>& OnCryptoInit() const { return Events().OnCryptoInit; }
  TEngineEvent<TEncryptBlockEvent>& OnEncryptBlock() const { return Events().OnEncryptBlock; }
  TEngineEvent<TDecryptBlockEvent>& OnDecryptBlock() const { return Events().OnDecryptBlock; }
  TEngineEvent<TCryptoResetEvent>& OnCryptoReset() const { return Events().OnCryptoReset; }
  TEngineEvent<TCompressEvent>& OnCompress() const { return Events().OnCompress; }
  TEngineEvent<TDecompressEvent>& OnDecompress() const { return Events().OnDecompress; }
  TEngineEvent<TTextIndexFilterEvent>& OnTextIndexFilter() const { return Events().OnTextIndexFilter; }
  TEngineEvent<TTextIndexTokenFilterEvent>& OnTextIndexTokenFilter() const { return Events().OnTextIndexTokenFilter; }
  TEngineEvent<TTriggerEvent>& BeforeInsertTrigger() const { return Events().BeforeInsertTrigger; }
  TEngineEvent<TTriggerEvent>& AfterInsertTrigger() const { return Events().AfterInsertTrigger; }
  TEngineEvent<TErrorEvent>& OnInsertError() const { return Events().OnInsertError; }
  TEngineEvent<TTriggerEvent>& BeforeUpdateTrigger() const { return Events().BeforeUpdateTrigger; }
  TEngineEvent<TTriggerEvent>& AfterUpdateTrigger() const { return Events().AfterUpdateTrigger; }
  TEngineEvent<TErrorEvent>& OnUpdateError() const { return Events().OnUpdateError; }
  TEngineEvent<TTriggerEvent>& BeforeDeleteTrigger() const { return Events().BeforeDeleteTrigger; }
  TEngineEvent<TTriggerEvent>& AfterDeleteTrigger() const { return Events().AfterDeleteTrigger; }
  TEngineEvent<TErrorEvent>& OnDeleteError() const { return Events().OnDeleteError; }
  TEngineEvent<TRecordLockTriggerEvent>& RecordLockTrigger() const { return Events().RecordLockTrigger; }
  TEngineEvent<TRecordLockTriggerEvent>& RecordUnlockTrigger() const { return Events().RecordUnlockTrigger; }
  TEngineEvent<TStartTransactionTriggerEvent>& StartTransactionTrigger() const { return Events().StartTransactionTrigger; }
  TEngineEvent<TEndTransactionTriggerEvent>& CommitTrigger() const { return Events().CommitTrigger; }
  TEngineEvent<TEndTransactionTriggerEvent>& RollbackTrigger() const { return Events().RollbackTrigger; }
  TEngineEvent<TCustomFunctionEvent>& OnCustomFunction() const { return Events().OnCustomFunction; }
  TEngineEvent<TSQLTriggerEvent>& SQLTrigger() const { return Events().SQLTrigger; }

 protected:
  // Runs once the component has been read from its stream, the point at which a streamed Active
  // can take effect with the other properties in place. Activating earlier would make the settings
  // read afterwards run into the guard.
  void Loaded() override;

 private:
  // Names the field by member pointer so that the extension setters share one rule. "dat" becomes
  // ".dat", so assigning "dat" where ".dat" is already stored produces no change.
  void SetExtension(std::string TKSDBEngineSettings::*field, const std::string& value);
  // T is deduced from both the field and the value, so the two types must match: an int passed for
  // a uint16_t field does not compile. Only the declaration is here, so a source file that calls
  // it needs the definition in view or an instantiation for that type elsewhere.
  template <class T>
  void SetGuarded(T TKSDBEngineSettings::*field, T value);

  // Per component, like FStoreActive, and separate from the instance's real state: it holds a wish
  // read from the stream, so query Active() to learn whether the engine is running.
  bool FStreamedActive = false;
  bool FStoreActive = true;
};

// Unit state.
TKSDBEngine* GetDefaultEngine();
TKSDBEngineInstance* GetEngineInstance();  // none until the first engine component
// More than a lookup: the first call can create the global engine component and the instance along
// with the session. Do not call it after the teardown at exit has begun.
TKSDBSession* GetDefaultSession();
int GetEngineComponentCount();

}  // namespace ksdb
