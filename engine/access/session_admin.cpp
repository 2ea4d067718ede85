// The session component's administration of a database server: each member
// is one request of the remote client's administration rows, with the
// component's types converted to and from the wire items.
#include <cstdio>
#include <cstring>

#include "engine/access/remote_session.h"
#include "engine/access/session.h"
#include "engine/storage/ksdbcn/errors.h"

namespace ksdb {

namespace {

// Copies the value's memory as it lies, so the byte order is the machine's own and the item's
// length is sizeof(T). The argument's type therefore fixes the width on the wire: a uint16_t of
// 300 becomes the two bytes 2C 01 on a little-endian machine, and widening a parameter to uint32_t
// would send four. T has to be trivially copyable.
template <class T>
std::string Bytes(T value) {
  std::string s(sizeof(T), '\0');
  std::memcpy(s.data(), &value, sizeof(T));
  return s;
}

// An item the reply did not carry (a local session, an older server)
// reads as 0.
template <class T>
T As(const std::string& item) {
  // The length has to match exactly. A two-byte item read as int32_t gives 0, not the shorter
  // number, so the type named at the call must have the width the item was written with.
  T value{};
  if (item.size() == sizeof(T)) std::memcpy(&value, item.data(), sizeof(T));
  return value;
}

// Built from a count and a character because a zero byte must survive: a string made from the
// literal "\0" would be empty, and the item would lose its one byte.
std::string Flag(bool value) { return std::string(1, value ? '\1' : '\0'); }
// Tests for non-zero, not for 1, and takes an empty item as false, which is how a local session's
// answers come out as false.
bool IsSet(const std::string& item) { return !item.empty() && item[0] != 0; }

// Appends only; callers clear the list beforehand, or old entries would stay in front of the new
// ones.
void AddAll(ks::TStrings& list, const std::vector<std::string>& names) {
  for (const std::string& n : names) list.Add(n);
}

// Copies the strings in list order, so the request owns its names and no longer depends on the
// caller's list.
std::vector<std::string> AllNames(const ks::TStrings& list) {
  std::vector<std::string> names;
  for (int i = 0; i < list.Count(); ++i) names.push_back(list.Get(i));
  return names;
}

// One Boolean per bit, lowest first.
std::string Flags(uint32_t bits, int count) {
  // Bit i becomes byte i: bits 5 (binary 101) with a count of 7 give 1,0,1,0,0,0,0. Bits at or
  // above count are dropped without notice, which is why EventItems checks the sets before calling
  // this.
  std::string s(static_cast<size_t>(count), '\0');
  for (int i = 0; i < count; ++i) s[static_cast<size_t>(i)] = (bits >> i) & 1u ? '\1' : '\0';
  return s;
}
// The reverse of Flags. Any non-zero byte sets its bit, and an empty item gives 0.
uint32_t FromFlags(const std::string& item) {
  uint32_t bits = 0;
  // The limit of 32 keeps the shift within the width of uint32_t; shifting by 32 or more would be
  // undefined behaviour.
  for (size_t i = 0; i < item.size() && i < 32; ++i)
    if (item[i] != 0) bits |= 1u << i;
  return bits;
}

// Builds the twelve items that adding and modifying an event share, so the two requests cannot
// drift apart. The order is part of the wire format. GetRemoteEvent reads the same fields one
// place earlier, because its reply does not repeat the name.
std::vector<std::string> EventItems(const std::string& name, const std::string& description, TEventRunType runType,
                                    ks::TDateTime startDate, ks::TDateTime endDate, ks::TDateTime startTime,
                                    ks::TDateTime endTime, uint16_t interval, TEventDays days,
                                    TEventDayOfMonth dayOfMonth, TEventDayOfWeek dayOfWeek, TEventMonths months) {
  // The wire has a flag for each day of the week and each month: any other
  // bit would be lost on the way.
  if (days >> 7 != 0) ks::DatabaseError(SEventDaysOfWeek);
  // Month n is bit n - 1, so December is bit 11: 0xFFF is the largest set that passes and 0x1000
  // is refused. The check on days works the same way with 0x7F as its largest set.
  if (months >> 12 != 0) ks::DatabaseError(SEventMonthsOfYear);
  // The run type is narrowed to uint8_t explicitly, so its item stays one byte whatever the
  // enumeration's underlying type. The other Bytes calls take their width from the argument, so
  // changing a parameter's type here changes the request.
  return {name,
          description,
          Bytes<uint8_t>(runType),
          Bytes(startDate),
          Bytes(endDate),
          Bytes(startTime),
          Bytes(endTime),
          Bytes(interval),
          Flags(days, 7),
          Bytes(KSDBDayOrdinalToEngine(dayOfMonth)),
          Bytes(KSDBDayOrdinalToEngine(dayOfWeek)),
          Flags(months, 12)};
}

}  // namespace

// The single way from the members below to the remote client's RemoteAdmin. An inactive session is
// refused first; an active one either sends the request or, when local, gets an empty reply. Both
// vectors are taken by value and moved on, so callers can pass temporaries without another copy.
TKSDBRemoteValues TKSDBSession::Administer(uint16_t code, std::vector<std::string> items,
                                           std::vector<std::vector<std::string>> lists) {
  CheckActive();
  TKSDBRemoteSession* r = RemoteHandle();
  // Callers index Items and Lists without looking at their sizes, so the empty reply needs the
  // same places a real one has; that is why it is made from the request's row. The row pointer is
  // dereferenced untested, so code must be one that has a row.
  if (r == nullptr) return KSDBEmptyRemoteValues(*KSDBRemoteAdminRequest(code));
  return r->RemoteAdmin(code, TKSDBRemoteValues{std::move(items), std::move(lists)});
}

// The list is emptied before the session is checked, so after an inactive session or a failed
// request it is empty and shows no names from an earlier call.
void TKSDBSession::AdministerList(uint16_t code, std::vector<std::string> items, ks::TStrings& list) {
  list.Clear();
  TKSDBRemoteValues read = Administer(code, std::move(items));
  // Names are added only after Administer has returned, so a failure while reading cannot leave
  // half a list.
  AddAll(list, read.Lists[0]);
}

// For requests without input whose answer is one item. The string may hold raw bytes instead of
// text: the numeric members below pass it through As with the type they expect.
std::string TKSDBSession::AdministerText(uint16_t code) { return Administer(code).Items[0]; }

// --- Users ------------------------------------------------------------------------

void TKSDBSession::GetRemoteUserNames(ks::TStrings& list) { AdministerList(REQUEST_GETUSERNAMES, {}, list); }

// The outputs are assigned after Administer returns, so an exception from the request leaves the
// caller's variables as they were.
void TKSDBSession::GetRemoteUser(const std::string& UserName, std::string& UserPassword,
                                 std::string& UserDescription, bool& IsAdministrator, uint16_t& MaxConnections) {
  TKSDBRemoteValues read = Administer(REQUEST_GETUSER, {UserName});
  UserPassword = read.Items[0];
  UserDescription = read.Items[1];
  IsAdministrator = IsSet(read.Items[2]);
  // Servers before 4.09 keep no such limit.
  TKSDBRemoteSession* r = RemoteHandle();
  // Three cases: a remote server below the version limit gives 100 without looking at the item, a
  // newer one gives the item's value, and a local session (r is null) gives 0, because As finds an
  // empty item.
  MaxConnections = r != nullptr && r->RemoteEngineVersion() < KSDB_REMOTE_V409 ? 100 : As<uint16_t>(read.Items[3]);
}

// Five items: name, password, description, a one-byte flag and a two-byte limit. GetRemoteUser
// reads the last four back from places 0 to 3, since its reply leaves out the name.
void TKSDBSession::AddRemoteUser(const std::string& UserName, const std::string& UserPassword,
                                 const std::string& UserDescription, bool IsAdministrator, uint16_t MaxConnections) {
  Administer(REQUEST_ADDUSER, {UserName, UserPassword, UserDescription, Flag(IsAdministrator), Bytes(MaxConnections)});
}

// Sends all the fields, not just the changed ones. To alter one of them, take the others from
// GetRemoteUser first and pass them back.
void TKSDBSession::ModifyRemoteUser(const std::string& UserName, const std::string& UserPassword,
                                    const std::string& UserDescription, bool IsAdministrator,
                                    uint16_t MaxConnections) {
  Administer(REQUEST_MODIFYUSER,
             {UserName, UserPassword, UserDescription, Flag(IsAdministrator), Bytes(MaxConnections)});
}

// Needs only the name and the new password, so the user's other fields do not have to be read
// beforehand.
void TKSDBSession::ModifyRemoteUserPassword(const std::string& UserName, const std::string& UserPassword) {
  Administer(REQUEST_MODIFYUSERPASSWORD, {UserName, UserPassword});
}

void TKSDBSession::DeleteRemoteUser(const std::string& UserName) { Administer(REQUEST_DELETEUSER, {UserName}); }

// --- Databases ----------------------------------------------------------------------

void TKSDBSession::GetRemoteDatabaseNames(ks::TStrings& list) { AdministerList(REQUEST_GETDBNAMES, {}, list); }

// The reply starts with the description, not the name, so its two items match items 1 and 2 of
// AddRemoteDatabase.
void TKSDBSession::GetRemoteDatabase(const std::string& DatabaseName, std::string& DatabaseDescription,
                                     std::string& ServerPath) {
  TKSDBRemoteValues read = Administer(REQUEST_GETDB, {DatabaseName});
  DatabaseDescription = read.Items[0];
  ServerPath = read.Items[1];
}

void TKSDBSession::AddRemoteDatabase(const std::string& DatabaseName, const std::string& DatabaseDescription,
                                     const std::string& ServerPath) {
  Administer(REQUEST_ADDDB, {DatabaseName, DatabaseDescription, ServerPath});
}

void TKSDBSession::ModifyRemoteDatabase(const std::string& DatabaseName, const std::string& DatabaseDescription,
                                        const std::string& ServerPath) {
  Administer(REQUEST_MODIFYDB, {DatabaseName, DatabaseDescription, ServerPath});
}

void TKSDBSession::DeleteRemoteDatabase(const std::string& DatabaseName) {
  Administer(REQUEST_DELETEDB, {DatabaseName});
}

void TKSDBSession::GetRemoteDatabaseUserNames(const std::string& DatabaseName, ks::TStrings& list) {
  AdministerList(REQUEST_GETDBUSERNAMES, {DatabaseName}, list);
}

// The rights travel as one 32-bit word. A local session's item is empty, so As gives 0 and the
// result is whatever set KSDBWordToDatabaseRights makes of 0.
void TKSDBSession::GetRemoteDatabaseUser(const std::string& DatabaseName, const std::string& AuthorizedUser,
                                         TDatabaseRightSet& UserRights) {
  UserRights = KSDBWordToDatabaseRights(
      As<uint32_t>(Administer(REQUEST_GETDBUSER, {DatabaseName, AuthorizedUser}).Items[0]));
}

void TKSDBSession::AddRemoteDatabaseUser(const std::string& DatabaseName, const std::string& AuthorizedUser,
                                         TDatabaseRightSet RightsToAssign) {
  // The item is as wide as the return type of KSDBDatabaseRightsToWord. GetRemoteDatabaseUser
  // reads four bytes, so the two have to stay in step.
  Administer(REQUEST_ADDDBUSER, {DatabaseName, AuthorizedUser, Bytes(KSDBDatabaseRightsToWord(RightsToAssign))});
}

// Sends the complete set of rights, not a difference from the present one.
void TKSDBSession::ModifyRemoteDatabaseUser(const std::string& DatabaseName, const std::string& AuthorizedUser,
                                            TDatabaseRightSet RightsToAssign) {
  Administer(REQUEST_MODIFYDBUSER,
             {DatabaseName, AuthorizedUser, Bytes(KSDBDatabaseRightsToWord(RightsToAssign))});
}

void TKSDBSession::DeleteRemoteDatabaseUser(const std::string& DatabaseName, const std::string& AuthorizedUser) {
  Administer(REQUEST_DELETEDBUSER, {DatabaseName, AuthorizedUser});
}

// --- Procedures ---------------------------------------------------------------------

void TKSDBSession::GetRemoteProcedureNames(ks::TStrings& list) { AdministerList(REQUEST_GETPROCNAMES, {}, list); }

void TKSDBSession::GetRemoteProcedure(const std::string& ProcedureName, std::string& ProcedureDescription) {
  ProcedureDescription = Administer(REQUEST_GETPROC, {ProcedureName}).Items[0];
}

void TKSDBSession::AddRemoteProcedure(const std::string& ProcedureName, const std::string& ProcedureDescription) {
  Administer(REQUEST_ADDPROC, {ProcedureName, ProcedureDescription});
}

void TKSDBSession::ModifyRemoteProcedure(const std::string& ProcedureName,
                                         const std::string& ProcedureDescription) {
  Administer(REQUEST_MODIFYPROC, {ProcedureName, ProcedureDescription});
}

void TKSDBSession::DeleteRemoteProcedure(const std::string& ProcedureName) {
  Administer(REQUEST_DELETEPROC, {ProcedureName});
}

void TKSDBSession::GetRemoteProcedureUserNames(const std::string& ProcedureName, ks::TStrings& list) {
  AdministerList(REQUEST_GETPROCUSERNAMES, {ProcedureName}, list);
}

// Works as GetRemoteDatabaseUser does, but through the procedure rights' own conversion; the words
// of the two kinds of rights must not be mixed.
void TKSDBSession::GetRemoteProcedureUser(const std::string& ProcedureName, const std::string& AuthorizedUser,
                                          TProcedureRights& UserRights) {
  UserRights = KSDBWordToProcedureRights(
      As<uint32_t>(Administer(REQUEST_GETPROCUSER, {ProcedureName, AuthorizedUser}).Items[0]));
}

void TKSDBSession::AddRemoteProcedureUser(const std::string& ProcedureName, const std::string& AuthorizedUser,
                                          TProcedureRights RightsToAssign) {
  Administer(REQUEST_ADDPROCUSER, {ProcedureName, AuthorizedUser, Bytes(KSDBProcedureRightsToWord(RightsToAssign))});
}

// Like adding a procedure user, this carries the full set of rights, so rights to be kept have to
// be in RightsToAssign.
void TKSDBSession::ModifyRemoteProcedureUser(const std::string& ProcedureName, const std::string& AuthorizedUser,
                                             TProcedureRights RightsToAssign) {
  Administer(REQUEST_MODIFYPROCUSER,
             {ProcedureName, AuthorizedUser, Bytes(KSDBProcedureRightsToWord(RightsToAssign))});
}

void TKSDBSession::DeleteRemoteProcedureUser(const std::string& ProcedureName, const std::string& AuthorizedUser) {
  Administer(REQUEST_DELETEPROCUSER, {ProcedureName, AuthorizedUser});
}

// --- Scheduled events ---------------------------------------------------------------

void TKSDBSession::GetRemoteEventNames(ks::TStrings& list) { AdministerList(REQUEST_GETEVENTNAMES, {}, list); }

void TKSDBSession::GetRemoteEvent(const std::string& EventName, std::string& EventDescription,
                                  TEventRunType& EventRunType, ks::TDateTime& EventStartDate,
                                  ks::TDateTime& EventEndDate, ks::TDateTime& EventStartTime,
                                  ks::TDateTime& EventEndTime, uint16_t& EventInterval, TEventDays& EventDays,
                                  TEventDayOfMonth& EventDayOfMonth, TEventDayOfWeek& EventDayOfWeek,
                                  TEventMonths& EventMonths, ks::TDateTime& EventLastRun) {
  // The whole reply is held in v before the first output is written, so a failed request changes
  // none of them.
  const std::vector<std::string> v = Administer(REQUEST_GETEVENT, {EventName}).Items;
  EventDescription = v[0];
  // One byte, matching what EventItems writes; an empty item gives the enumeration's ordinal 0.
  EventRunType = static_cast<TEventRunType>(As<uint8_t>(v[1]));
  // Dates and times are read as doubles while EventItems writes them as TDateTime, so both sides
  // count on a TDateTime having the form of an eight-byte double.
  EventStartDate = As<double>(v[2]);
  EventEndDate = As<double>(v[3]);
  EventStartTime = As<double>(v[4]);
  EventEndTime = As<double>(v[5]);
  EventInterval = As<uint16_t>(v[6]);
  // Seven flag bytes become bits: 0,1,0,0,0,1,0 sets bits 1 and 5, which gives 34.
  EventDays = FromFlags(v[7]);
  // The wire carries the engine's day ordinals, which need converting to the component's.
  // EventItems makes the opposite conversion, so changing one side alone would shift the days.
  EventDayOfMonth = static_cast<TEventDayOfMonth>(KSDBDayOrdinalFromEngine(As<uint8_t>(v[8])));
  EventDayOfWeek = static_cast<TEventDayOfWeek>(KSDBDayOrdinalFromEngine(As<uint8_t>(v[9])));
  // Twelve flag bytes: with only the first and last set, the result is 1 + 2048 = 2049, January
  // and December.
  EventMonths = static_cast<TEventMonths>(FromFlags(v[10]));
  // Present only in the reply. Adding or modifying an event sends no last run.
  EventLastRun = As<double>(v[11]);
}

void TKSDBSession::AddRemoteEvent(const std::string& EventName, const std::string& EventDescription,
                                  TEventRunType EventRunType, ks::TDateTime EventStartDate,
                                  ks::TDateTime EventEndDate, ks::TDateTime EventStartTime,
                                  ks::TDateTime EventEndTime, uint16_t EventInterval, TEventDays EventDays,
                                  TEventDayOfMonth EventDayOfMonth, TEventDayOfWeek EventDayOfWeek,
                                  TEventMonths EventMonths) {
  // Administer checks this too, but its arguments are built first. Without this line an inactive
  // session given a wrong set of days would report the days instead of the inactive session.
  CheckActive();
  Administer(REQUEST_ADDEVENT, EventItems(EventName, EventDescription, EventRunType, EventStartDate, EventEndDate,
                                          EventStartTime, EventEndTime, EventInterval, EventDays, EventDayOfMonth,
                                          EventDayOfWeek, EventMonths));
}

void TKSDBSession::ModifyRemoteEvent(const std::string& EventName, const std::string& EventDescription,
                                     TEventRunType EventRunType, ks::TDateTime EventStartDate,
                                     ks::TDateTime EventEndDate, ks::TDateTime EventStartTime,
                                     ks::TDateTime EventEndTime, uint16_t EventInterval, TEventDays EventDays,
                                     TEventDayOfMonth EventDayOfMonth, TEventDayOfWeek EventDayOfWeek,
                                     TEventMonths EventMonths) {
  // Checked ahead of EventItems for the same reason as in AddRemoteEvent.
  CheckActive();
  Administer(REQUEST_MODIFYEVENT, EventItems(EventName, EventDescription, EventRunType, EventStartDate, EventEndDate,
                                             EventStartTime, EventEndTime, EventInterval, EventDays,
                                             EventDayOfMonth, EventDayOfWeek, EventMonths));
}

void TKSDBSession::DeleteRemoteEvent(const std::string& EventName) { Administer(REQUEST_DELETEEVENT, {EventName}); }

// --- Configuration and the log ----------------------------------------------------------

void TKSDBSession::GetRemoteConfig(bool& DenyLogins, uint16_t& MaxConnections, uint16_t& ConnectTimeout,
                                   uint16_t& DeadSessionInterval, uint16_t& DeadSessionExpires,
                                   uint16_t& MaxDeadSessions, std::string& TempDirectory,
                                   ks::TStrings& AuthorizedAddresses, ks::TStrings& BlockedAddresses) {
  // Comes before the lists are cleared, so an inactive session leaves them alone. If the request
  // itself fails later, both lists are already empty while the other outputs keep their old
  // values.
  CheckActive();
  AuthorizedAddresses.Clear();
  BlockedAddresses.Clear();
  TKSDBRemoteValues read = Administer(REQUEST_GETCONFIG);
  DenyLogins = IsSet(read.Items[0]);
  // The five numbers are two-byte items at places 1 to 5, in the order ModifyRemoteConfig sends
  // them. They all have the same width, so As would not notice two places being swapped.
  MaxConnections = As<uint16_t>(read.Items[1]);
  ConnectTimeout = As<uint16_t>(read.Items[2]);
  DeadSessionInterval = As<uint16_t>(read.Items[3]);
  DeadSessionExpires = As<uint16_t>(read.Items[4]);
  MaxDeadSessions = As<uint16_t>(read.Items[5]);
  TempDirectory = read.Items[6];
  // List 0 holds the authorized addresses and list 1 the blocked ones, as in ModifyRemoteConfig.
  // Exchanging them on one side would turn each list into its opposite.
  AddAll(AuthorizedAddresses, read.Lists[0]);
  AddAll(BlockedAddresses, read.Lists[1]);
}

// Sends the whole configuration each time, both address lists included. To change a single
// setting, read the rest with GetRemoteConfig and pass it back.
void TKSDBSession::ModifyRemoteConfig(bool DenyLogins, uint16_t MaxConnections, uint16_t ConnectTimeout,
                                      uint16_t DeadSessionInterval, uint16_t DeadSessionExpires,
                                      uint16_t MaxDeadSessions, const std::string& TempDirectory,
                                      const ks::TStrings& AuthorizedAddresses,
                                      const ks::TStrings& BlockedAddresses) {
  Administer(REQUEST_MODIFYCONFIG,
             {Flag(DenyLogins), Bytes(MaxConnections), Bytes(ConnectTimeout), Bytes(DeadSessionInterval),
              Bytes(DeadSessionExpires), Bytes(MaxDeadSessions), TempDirectory},
             {AllNames(AuthorizedAddresses), AllNames(BlockedAddresses)});
}

int32_t TKSDBSession::GetRemoteLogCount() { return As<int32_t>(AdministerText(REQUEST_GETLOGCOUNT)); }

TLogRecord TKSDBSession::GetRemoteLogRecord(int32_t Number) {
  TLogRecord record;
  std::memset(static_cast<void*>(&record), 0, sizeof record);  // padding too: the row is sent as bytes
  const std::string item = Administer(REQUEST_GETLOGRECORD, {Bytes(Number)}).Items[0];
  // The row reads exactly 416 bytes; a local session reads nothing.
  if (item.size() == sizeof record) std::memcpy(&record, item.data(), sizeof record);
  return record;
}

// --- Start, stop, names, addresses, ports ----------------------------------------------

void TKSDBSession::StartRemoteServer() { Administer(REQUEST_STARTSERVER); }
void TKSDBSession::StopRemoteServer() { Administer(REQUEST_STOPSERVER); }
// Eight bytes, the same length as the double of GetRemoteMemoryUsage. As compares lengths only, so
// the wrong one of these two types would give a meaningless number instead of 0.
int64_t TKSDBSession::GetRemoteUpTime() { return As<int64_t>(AdministerText(REQUEST_GETUPTIME)); }
double TKSDBSession::GetRemoteMemoryUsage() { return As<double>(AdministerText(REQUEST_GETMEMORYUSAGE)); }
// The text members return the item unchanged; a local session gives an empty string.
std::string TKSDBSession::GetRemoteServerName() { return AdministerText(REQUEST_GETSERVERNAME); }
std::string TKSDBSession::GetRemoteServerDescription() { return AdministerText(REQUEST_GETSERVERDESC); }
std::string TKSDBSession::GetRemoteMainAddress() { return AdministerText(REQUEST_GETMAINADDRESS); }
std::string TKSDBSession::GetRemoteAdminAddress() { return AdministerText(REQUEST_GETADMINADDRESS); }
// Ports, cache sizes and session counts are four-byte signed items, and each reads as 0 on a local
// session.
int32_t TKSDBSession::GetRemoteMainPort() { return As<int32_t>(AdministerText(REQUEST_GETMAINPORT)); }
int32_t TKSDBSession::GetRemoteAdminPort() { return As<int32_t>(AdministerText(REQUEST_GETADMINPORT)); }
int32_t TKSDBSession::GetRemoteMainThreadCacheSize() {
  return As<int32_t>(AdministerText(REQUEST_GETMAINTHREADCACHESIZE));
}
int32_t TKSDBSession::GetRemoteAdminThreadCacheSize() {
  return As<int32_t>(AdministerText(REQUEST_GETADMINTHREADCACHESIZE));
}

// --- Sessions ---------------------------------------------------------------------------

int32_t TKSDBSession::GetRemoteSessionCount() { return As<int32_t>(AdministerText(REQUEST_GETSESSIONS)); }
int32_t TKSDBSession::GetRemoteConnectedSessionCount() {
  return As<int32_t>(AdministerText(REQUEST_GETCONNECTEDSESSIONS));
}

// SessionNum only selects the entry to ask about. The SessionID that comes back is the value
// DisconnectRemoteSession and RemoveRemoteSession take.
bool TKSDBSession::GetRemoteSessionInfo(int32_t SessionNum, int32_t& SessionID, ks::TDateTime& CreatedOn,
                                        ks::TDateTime& LastConnectedOn, std::string& UserName,
                                        std::string& UserAddress, bool& Encrypted, std::string& LastUserAddress) {
  const std::vector<std::string> v = Administer(REQUEST_GETSESSIONINFO, {Bytes(SessionNum)}).Items;
  // Item 0 tells whether the session was found; the details follow from item 1. It is empty on a
  // local session, which therefore also returns false with the outputs untouched.
  if (!IsSet(v[0])) return false;
  SessionID = As<int32_t>(v[1]);
  CreatedOn = As<double>(v[2]);
  LastConnectedOn = As<double>(v[3]);
  UserName = v[4];
  UserAddress = v[5];
  Encrypted = IsSet(v[6]);
  LastUserAddress = v[7];
  return true;
}

// The result is the flag in the server's reply. False can also mean that this session is local and
// sent nothing.
bool TKSDBSession::DisconnectRemoteSession(int32_t SessionID) {
  return IsSet(Administer(REQUEST_DISCONNECTSESSION, {Bytes(SessionID)}).Items[0]);
}

bool TKSDBSession::RemoveRemoteSession(int32_t SessionID) {
  return IsSet(Administer(REQUEST_REMOVESESSION, {Bytes(SessionID)}).Items[0]);
}

// Sends no request: version and build number come from the remote client, which already holds
// them. For that reason the member makes its own check for an active session.
std::string TKSDBSession::GetRemoteEngineVersion() {
  CheckActive();
  TKSDBRemoteSession* r = RemoteHandle();
  if (r == nullptr) return {};
  // A currency value: four decimals, of which at least two are shown.
  const int64_t version = r->RemoteEngineVersion();
  // The version is an integer scaled by 10000, so 44800 divides to 4 and leaves 4800 for the
  // decimals.
  std::string text = std::to_string(version / 10000) + ".";
  // Adding 10000 and cutting off the leading 1 keeps the zeros in front: a remainder of 500
  // becomes 10500 and then "0500", where to_string(500) alone would turn 4.05 into 4.5. The loop
  // below then trims "0500" to "05" and "4800" to "48", but leaves "4815" whole.
  std::string decimals = std::to_string(10000 + version % 10000).substr(1);
  while (decimals.size() > 2 && decimals.back() == '0') decimals.pop_back();
  return text + decimals + " Build " + std::to_string(r->RemoteEngineBuildNumber());
}

// --- Server procedures --------------------------------------------------------------

void TKSDBSession::CallRemoteProcedure(const std::string& ProcedureName) {
  // Separates two cases that both lack a remote client: an inactive session raises here, while an
  // active local one passes and then does nothing.
  CheckActive();
  if (TKSDBRemoteSession* r = RemoteHandle()) r->CallRemoteProcedure(ProcedureName, *FRemoteParams);
}

// Unlike the members above, this does not check for an active session: without a handle, or with
// an engine that is not a server, it returns quietly and leaves Abort as the caller set it.
void TKSDBSession::SendProcedureProgress(const std::string& Status, uint16_t PercentDone, bool& Abort) {
  // Only a procedure this engine runs for a client has anyone to tell.
  if (FHandle != nullptr && FHandle->GetIsServer()) FHandle->DoProcedureProgress(Status, PercentDone, Abort);
}

}  // namespace ksdb
