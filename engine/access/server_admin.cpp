// The engine component's server settings and administration family.
//
// The program runs the engine as a client, which has no server part: every
// member checks that the engine is active, forwards to the engine manager
// where it has the call, and otherwise answers as a client engine does
// (lists cleared, texts and rights empty, numbers 0, Booleans false).  A
// server engine raises 11280 for every administration call until a server
// exists.
#include "engine/access/engine.h"
#include "engine/storage/ksdben/services.h"

namespace ksdb {

namespace {

// T is deduced from the field pointer and from the value, so the two types must agree exactly.
// With ServerMainPort both sides give int32_t; a plain std::string does not fit a
// std::optional<std::string> field, which is why the two password setters wrap their value before
// the call.
template <class T>
void Set(TKSDBEngineInstance& instance, T TKSDBEngineSettings::*field, const T& value) {
  // The lambda holds the field pointer and the value by reference, so it is valid only until Set
  // returns; ChangeSettings has to run it within the call and must not keep it.
  instance.ChangeSettings([&](TKSDBEngineSettings& s) { s.*field = value; });
}

// Replaces the content of the caller's list, keeping the order of the names. The list getters
// collect into a local vector and come here last, so an exception from the check or from the
// engine manager leaves the caller's list as it was; an empty vector gives an empty list.
void Fill(ks::TStrings& list, const std::vector<std::string>& names) {
  list.Clear();
  for (const std::string& n : names) list.Add(n);
}

// The engine has no server part yet: a server engine refuses each
// administration call instead of answering as though it had done it.
void CheckAdministration(const TKSDBEngineInstance& instance) {
  // The active check stands first, so an inactive engine is reported as inactive whatever its
  // type. What follows a call of this function therefore runs for an active engine whose type is
  // not etServer.
  instance.CheckActive();
  if (instance.Settings().EngineType == etServer) KSDBRaiseRemoteNotAvailable(instance.Settings().ServerName);
}

}  // namespace

// --- Settings ---------------------------------------------------------------------

void TKSDBEngine::SetServerName(const std::string& v) { Set(Instance(), &TKSDBEngineSettings::ServerName, v); }
void TKSDBEngine::SetServerDescription(const std::string& v) {
  Set(Instance(), &TKSDBEngineSettings::ServerDescription, v);
}
void TKSDBEngine::SetServerMainAddress(const std::string& v) {
  Set(Instance(), &TKSDBEngineSettings::ServerMainAddress, v);
}
void TKSDBEngine::SetServerMainPort(int32_t v) { Set(Instance(), &TKSDBEngineSettings::ServerMainPort, v); }
void TKSDBEngine::SetServerMainThreadCacheSize(int32_t v) {
  Set(Instance(), &TKSDBEngineSettings::ServerMainThreadCacheSize, v);
}
void TKSDBEngine::SetServerAdminAddress(const std::string& v) {
  Set(Instance(), &TKSDBEngineSettings::ServerAdminAddress, v);
}
void TKSDBEngine::SetServerAdminPort(int32_t v) { Set(Instance(), &TKSDBEngineSettings::ServerAdminPort, v); }
void TKSDBEngine::SetServerAdminThreadCacheSize(int32_t v) {
  Set(Instance(), &TKSDBEngineSettings::ServerAdminThreadCacheSize, v);
}
void TKSDBEngine::SetServerEncryptedOnly(bool v) { Set(Instance(), &TKSDBEngineSettings::ServerEncryptedOnly, v); }
std::string TKSDBEngine::ServerEncryptionPassword() const { return Instance().ServerEncryptionPassword(); }
void TKSDBEngine::SetServerEncryptionPassword(const std::string& v) {
  // The comparison is with the password the getter reports, which the instance works out, and not
  // with the optional field itself. Writing back the text just read thus stores nothing, and a
  // field that holds no value stays without one.
  if (v == ServerEncryptionPassword()) return;
  Set(Instance(), &TKSDBEngineSettings::ServerEncryptionPassword, std::optional<std::string>(v));
}
void TKSDBEngine::SetServerConfigFileName(const std::string& v) {
  Set(Instance(), &TKSDBEngineSettings::ServerConfigFileName, v);
}
std::string TKSDBEngine::ServerConfigPassword() const { return Instance().ServerConfigPassword(); }
void TKSDBEngine::SetServerConfigPassword(const std::string& v) {
  // As with the encryption password, storing the text already reported would turn an unset
  // optional into a set one, so an equal text ends here.
  if (v == ServerConfigPassword()) return;
  Set(Instance(), &TKSDBEngineSettings::ServerConfigPassword, std::optional<std::string>(v));
}

// --- Users --------------------------------------------------------------------------

void TKSDBEngine::GetServerUserNames(ks::TStrings& list) const {
  // The name getters share these steps: check, let the manager fill a local vector, copy it with
  // Fill. The check has to precede Handle(), so that a server engine raises before the manager is
  // asked for anything.
  CheckAdministration(Instance());
  std::vector<std::string> names;
  Handle()->GetServerUserNames(names);
  Fill(list, names);
}

// The user name is not looked up, so an unknown user is no error. The Boolean and the number are
// not written: they keep what the caller put there, so a caller that reads them must set them
// first. When the check raises, the two texts are untouched as well.
void TKSDBEngine::GetServerUser(const std::string&, std::string& userPassword, std::string& userDescription,
                                bool&, uint16_t&) const {
  CheckAdministration(Instance());
  userPassword.clear();
  userDescription.clear();
}

// The arguments are unnamed because nothing is stored: on an active client engine the call returns
// normally and no user has been added. A normal return therefore says nothing about the user's
// existence. The other add, modify and delete members that consist of the check alone work the
// same way.
void TKSDBEngine::AddServerUser(const std::string&, const std::string&, const std::string&, bool, uint16_t) const {
  CheckAdministration(Instance());
}

void TKSDBEngine::ModifyServerUser(const std::string&, const std::string&, const std::string&, bool,
                                   uint16_t) const {
  CheckAdministration(Instance());
}

void TKSDBEngine::ModifyServerUserPassword(const std::string&, const std::string&) const { CheckAdministration(Instance()); }

void TKSDBEngine::DeleteServerUser(const std::string&) const { CheckAdministration(Instance()); }

// --- Databases ----------------------------------------------------------------------

void TKSDBEngine::GetServerDatabaseNames(ks::TStrings& list) const {
  CheckAdministration(Instance());
  std::vector<std::string> names;
  Handle()->GetServerDatabaseNames(names);
  Fill(list, names);
}

// Answers for any database name with two empty texts; the name is neither looked up nor compared
// with those from GetServerDatabaseNames.
void TKSDBEngine::GetServerDatabase(const std::string&, std::string& databaseDescription,
                                    std::string& serverPath) const {
  CheckAdministration(Instance());
  databaseDescription.clear();
  serverPath.clear();
}

void TKSDBEngine::AddServerDatabase(const std::string&, const std::string&, const std::string&) const {
  CheckAdministration(Instance());
}

void TKSDBEngine::ModifyServerDatabase(const std::string&, const std::string&, const std::string&) const {
  CheckAdministration(Instance());
}

void TKSDBEngine::DeleteServerDatabase(const std::string&) const { CheckAdministration(Instance()); }

// The database name goes on to the manager, which decides whose users to list, whereas
// GetServerDatabaseUser answers without using its names.
void TKSDBEngine::GetServerDatabaseUserNames(const std::string& databaseName, ks::TStrings& list) const {
  CheckAdministration(Instance());
  std::vector<std::string> names;
  Handle()->GetServerDatabaseUserNames(databaseName, names);
  Fill(list, names);
}

void TKSDBEngine::GetServerDatabaseUser(const std::string&, const std::string&, TDatabaseRightSet& userRights) const {
  CheckAdministration(Instance());
  // Word 0 goes through the same conversion as a stored rights word would, and the result replaces
  // the caller's set, so no right passed in survives the call.
  userRights = KSDBWordToDatabaseRights(0);
}

void TKSDBEngine::AddServerDatabaseUser(const std::string&, const std::string&, TDatabaseRightSet) const {
  CheckAdministration(Instance());
}

void TKSDBEngine::ModifyServerDatabaseUser(const std::string&, const std::string&, TDatabaseRightSet) const {
  CheckAdministration(Instance());
}

void TKSDBEngine::DeleteServerDatabaseUser(const std::string&, const std::string&) const { CheckAdministration(Instance()); }

// --- Procedures ---------------------------------------------------------------------

void TKSDBEngine::GetServerProcedureNames(ks::TStrings& list) const {
  CheckAdministration(Instance());
  std::vector<std::string> names;
  Handle()->GetServerProcedureNames(names);
  Fill(list, names);
}

// Any procedure name gives an empty description and no error, so this cannot serve as a test for
// whether a procedure exists.
void TKSDBEngine::GetServerProcedure(const std::string&, std::string& procedureDescription) const {
  CheckAdministration(Instance());
  procedureDescription.clear();
}

void TKSDBEngine::AddServerProcedure(const std::string&, const std::string&) const { CheckAdministration(Instance()); }

void TKSDBEngine::ModifyServerProcedure(const std::string&, const std::string&) const { CheckAdministration(Instance()); }

void TKSDBEngine::DeleteServerProcedure(const std::string&) const { CheckAdministration(Instance()); }

// Follows the database user list: the procedure name is handed to the manager, and the caller's
// list changes only after the manager has returned.
void TKSDBEngine::GetServerProcedureUserNames(const std::string& procedureName, ks::TStrings& list) const {
  CheckAdministration(Instance());
  std::vector<std::string> names;
  Handle()->GetServerProcedureUserNames(procedureName, names);
  Fill(list, names);
}

void TKSDBEngine::GetServerProcedureUser(const std::string&, const std::string&, TProcedureRights& userRights) const {
  CheckAdministration(Instance());
  // Assigned and not merged, like the database rights: rights the caller passed in are dropped.
  userRights = KSDBWordToProcedureRights(0);
}

void TKSDBEngine::AddServerProcedureUser(const std::string&, const std::string&, TProcedureRights) const {
  CheckAdministration(Instance());
}

void TKSDBEngine::ModifyServerProcedureUser(const std::string&, const std::string&, TProcedureRights) const {
  CheckAdministration(Instance());
}

void TKSDBEngine::DeleteServerProcedureUser(const std::string&, const std::string&) const {
  CheckAdministration(Instance());
}

// --- Scheduled events ---------------------------------------------------------------

void TKSDBEngine::GetServerEventNames(ks::TStrings& list) const {
  CheckAdministration(Instance());
  std::vector<std::string> names;
  Handle()->GetServerEventNames(names);
  Fill(list, names);
}

// Three results are written: the description and the two day enumerations. The run type, the dates
// and times, the number and the sets of days and months keep the caller's values, so they need a
// value before the call if they are read after it.
void TKSDBEngine::GetServerEvent(const std::string&, std::string& eventDescription, TEventRunType&,
                                 ks::TDateTime&, ks::TDateTime&, ks::TDateTime&, ks::TDateTime&, uint16_t&,
                                 TEventDays&, TEventDayOfMonth& eventDayOfMonth, TEventDayOfWeek& eventDayOfWeek,
                                 TEventMonths&, ks::TDateTime&) const {
  CheckAdministration(Instance());
  eventDescription.clear();
  // A client engine gives no day values; shifting nothing by one would leave
  // the two enumerations, so they read as their first values.
  eventDayOfMonth = md1st;
  eventDayOfWeek = wdSunday;
}

// The schedule is neither checked nor kept, so a combination of dates, days and months that makes
// no sense passes here without an error.
void TKSDBEngine::AddServerEvent(const std::string&, const std::string&, TEventRunType, ks::TDateTime, ks::TDateTime,
                                 ks::TDateTime, ks::TDateTime, uint16_t, TEventDays, TEventDayOfMonth,
                                 TEventDayOfWeek, TEventMonths) const {
  CheckAdministration(Instance());
}

void TKSDBEngine::ModifyServerEvent(const std::string&, const std::string&, TEventRunType, ks::TDateTime,
                                    ks::TDateTime, ks::TDateTime, ks::TDateTime, uint16_t, TEventDays,
                                    TEventDayOfMonth, TEventDayOfWeek, TEventMonths) const {
  CheckAdministration(Instance());
}

void TKSDBEngine::DeleteServerEvent(const std::string&) const { CheckAdministration(Instance()); }

// --- Configuration, log and sessions -------------------------------------------------

void TKSDBEngine::GetServerConfig(bool&, uint16_t&, uint16_t&, uint16_t&, uint16_t&, uint16_t&,
                                  std::string& tempDirectory, ks::TStrings& authorizedAddresses,
                                  ks::TStrings& blockedAddresses) const {
  // Until the check has passed nothing is changed. After it the directory and both address lists
  // are emptied, while the Boolean and the five numbers stay as the caller passed them.
  CheckAdministration(Instance());
  tempDirectory.clear();
  authorizedAddresses.Clear();
  blockedAddresses.Clear();
}

// Nothing is kept from the arguments, so a GetServerConfig that follows still gives an empty
// directory and empty address lists.
void TKSDBEngine::ModifyServerConfig(bool, uint16_t, uint16_t, uint16_t, uint16_t, uint16_t, const std::string&,
                                     const ks::TStrings&, const ks::TStrings&) const {
  CheckAdministration(Instance());
}

// The count comes from the manager, while GetServerLogRecord makes its record here without asking
// it.
int32_t TKSDBEngine::GetServerLogCount() const {
  CheckAdministration(Instance());
  return Handle()->GetServerLogCount();
}

// The index is not checked against GetServerLogCount: any index, negative ones included, gives the
// same value-initialised record.
TLogRecord TKSDBEngine::GetServerLogRecord(int32_t) const {
  CheckAdministration(Instance());
  return TLogRecord{};
}

// The administration server and the main server are switched by separate manager calls. These four
// members neither remember which one runs nor impose an order between them; whatever the manager
// raises reaches the caller.
void TKSDBEngine::StartAdminServer() const {
  CheckAdministration(Instance());
  Handle()->StartAdminServer();
}

void TKSDBEngine::StopAdminServer() const {
  CheckAdministration(Instance());
  Handle()->StopAdminServer();
}

void TKSDBEngine::StartMainServer() const {
  CheckAdministration(Instance());
  Handle()->StartMainServer();
}

void TKSDBEngine::StopMainServer() const {
  CheckAdministration(Instance());
  Handle()->StopMainServer();
}

ks::TDateTime TKSDBEngine::GetServerUTCDateTime() const {
  CheckAdministration(Instance());
  return Handle()->GetServerUTCDateTime();
}

int64_t TKSDBEngine::GetServerUpTime() const {
  CheckAdministration(Instance());
  return Handle()->GetServerUpTime();
}

// The manager's figure is converted to double for the caller; a whole number beyond 2^53 would
// lose its lowest digits in this step.
double TKSDBEngine::GetServerMemoryUsage() const {
  CheckAdministration(Instance());
  return static_cast<double>(Handle()->GetServerMemoryUsage());
}

int32_t TKSDBEngine::GetServerSessionCount() const {
  CheckAdministration(Instance());
  return Handle()->GetServerSessionCount();
}

int32_t TKSDBEngine::GetServerConnectedSessionCount() const {
  CheckAdministration(Instance());
  return Handle()->GetServerConnectedSessionCount();
}

// The result must be tested before any output is read: with false, the number, the times, the
// texts and the Boolean are still what the caller passed in.
bool TKSDBEngine::GetServerSessionInfo(int32_t, int32_t&, ks::TDateTime&, ks::TDateTime&, std::string&,
                                       std::string&, bool&, std::string&) const {
  CheckAdministration(Instance());
  // The texts are filled only on success, which a client engine never has.
  return false;
}

// The manager's answer is returned unchanged, so false has to be handled by the caller; it does
// not raise here. RemoveServerSession is a separate request and is not implied by this one.
bool TKSDBEngine::DisconnectServerSession(int32_t sessionID) const {
  CheckAdministration(Instance());
  return Handle()->DisconnectServerSession(sessionID);
}

bool TKSDBEngine::RemoveServerSession(int32_t sessionID) const {
  CheckAdministration(Instance());
  return Handle()->RemoveServerSession(sessionID);
}

}  // namespace ksdb
