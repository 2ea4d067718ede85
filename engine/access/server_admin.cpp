// The engine component's server settings and administration family.
//
// The program runs the engine as a client, which has no server part: every
// member checks that the engine is active, forwards to the engine manager
// where it has the call, and otherwise answers as a client engine does
// (lists cleared, texts and rights empty, numbers 0, Booleans false).
#include "engine/access/engine.h"

namespace ksdb {

namespace {

template <class T>
void Set(TKSDBEngineInstance& instance, T TKSDBEngineSettings::*field, const T& value) {
  instance.ChangeSettings([&](TKSDBEngineSettings& s) { s.*field = value; });
}

void Fill(ks::TStrings& list, const std::vector<std::string>& names) {
  list.Clear();
  for (const std::string& n : names) list.Add(n);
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
  if (v == ServerEncryptionPassword()) return;
  Set(Instance(), &TKSDBEngineSettings::ServerEncryptionPassword, std::optional<std::string>(v));
}
void TKSDBEngine::SetServerConfigFileName(const std::string& v) {
  Set(Instance(), &TKSDBEngineSettings::ServerConfigFileName, v);
}
std::string TKSDBEngine::ServerConfigPassword() const { return Instance().ServerConfigPassword(); }
void TKSDBEngine::SetServerConfigPassword(const std::string& v) {
  if (v == ServerConfigPassword()) return;
  Set(Instance(), &TKSDBEngineSettings::ServerConfigPassword, std::optional<std::string>(v));
}

// --- Users --------------------------------------------------------------------------

void TKSDBEngine::GetServerUserNames(ks::TStrings& list) const {
  Instance().CheckActive();
  std::vector<std::string> names;
  Handle()->GetServerUserNames(names);
  Fill(list, names);
}

void TKSDBEngine::GetServerUser(const std::string&, std::string& userPassword, std::string& userDescription,
                                bool&, uint16_t&) const {
  Instance().CheckActive();
  userPassword.clear();
  userDescription.clear();
}

void TKSDBEngine::AddServerUser(const std::string&, const std::string&, const std::string&, bool, uint16_t) const {
  Instance().CheckActive();
}

void TKSDBEngine::ModifyServerUser(const std::string&, const std::string&, const std::string&, bool,
                                   uint16_t) const {
  Instance().CheckActive();
}

void TKSDBEngine::ModifyServerUserPassword(const std::string&, const std::string&) const { Instance().CheckActive(); }

void TKSDBEngine::DeleteServerUser(const std::string&) const { Instance().CheckActive(); }

// --- Databases ----------------------------------------------------------------------

void TKSDBEngine::GetServerDatabaseNames(ks::TStrings& list) const {
  Instance().CheckActive();
  std::vector<std::string> names;
  Handle()->GetServerDatabaseNames(names);
  Fill(list, names);
}

void TKSDBEngine::GetServerDatabase(const std::string&, std::string& databaseDescription,
                                    std::string& serverPath) const {
  Instance().CheckActive();
  databaseDescription.clear();
  serverPath.clear();
}

void TKSDBEngine::AddServerDatabase(const std::string&, const std::string&, const std::string&) const {
  Instance().CheckActive();
}

void TKSDBEngine::ModifyServerDatabase(const std::string&, const std::string&, const std::string&) const {
  Instance().CheckActive();
}

void TKSDBEngine::DeleteServerDatabase(const std::string&) const { Instance().CheckActive(); }

void TKSDBEngine::GetServerDatabaseUserNames(const std::string& databaseName, ks::TStrings& list) const {
  Instance().CheckActive();
  std::vector<std::string> names;
  Handle()->GetServerDatabaseUserNames(databaseName, names);
  Fill(list, names);
}

void TKSDBEngine::GetServerDatabaseUser(const std::string&, const std::string&, TDatabaseRightSet& userRights) const {
  Instance().CheckActive();
  userRights = KSDBWordToDatabaseRights(0);
}

void TKSDBEngine::AddServerDatabaseUser(const std::string&, const std::string&, TDatabaseRightSet) const {
  Instance().CheckActive();
}

void TKSDBEngine::ModifyServerDatabaseUser(const std::string&, const std::string&, TDatabaseRightSet) const {
  Instance().CheckActive();
}

void TKSDBEngine::DeleteServerDatabaseUser(const std::string&, const std::string&) const { Instance().CheckActive(); }

// --- Procedures ---------------------------------------------------------------------

void TKSDBEngine::GetServerProcedureNames(ks::TStrings& list) const {
  Instance().CheckActive();
  std::vector<std::string> names;
  Handle()->GetServerProcedureNames(names);
  Fill(list, names);
}

void TKSDBEngine::GetServerProcedure(const std::string&, std::string& procedureDescription) const {
  Instance().CheckActive();
  procedureDescription.clear();
}

void TKSDBEngine::AddServerProcedure(const std::string&, const std::string&) const { Instance().CheckActive(); }

void TKSDBEngine::ModifyServerProcedure(const std::string&, const std::string&) const { Instance().CheckActive(); }

void TKSDBEngine::DeleteServerProcedure(const std::string&) const { Instance().CheckActive(); }

void TKSDBEngine::GetServerProcedureUserNames(const std::string& procedureName, ks::TStrings& list) const {
  Instance().CheckActive();
  std::vector<std::string> names;
  Handle()->GetServerProcedureUserNames(procedureName, names);
  Fill(list, names);
}

void TKSDBEngine::GetServerProcedureUser(const std::string&, const std::string&, TProcedureRights& userRights) const {
  Instance().CheckActive();
  userRights = KSDBWordToProcedureRights(0);
}

void TKSDBEngine::AddServerProcedureUser(const std::string&, const std::string&, TProcedureRights) const {
  Instance().CheckActive();
}

void TKSDBEngine::ModifyServerProcedureUser(const std::string&, const std::string&, TProcedureRights) const {
  Instance().CheckActive();
}

void TKSDBEngine::DeleteServerProcedureUser(const std::string&, const std::string&) const {
  Instance().CheckActive();
}

// --- Scheduled events ---------------------------------------------------------------

void TKSDBEngine::GetServerEventNames(ks::TStrings& list) const {
  Instance().CheckActive();
  std::vector<std::string> names;
  Handle()->GetServerEventNames(names);
  Fill(list, names);
}

void TKSDBEngine::GetServerEvent(const std::string&, std::string& eventDescription, TEventRunType&,
                                 ks::TDateTime&, ks::TDateTime&, ks::TDateTime&, ks::TDateTime&, uint16_t&,
                                 TEventDays&, TEventDayOfMonth& eventDayOfMonth, TEventDayOfWeek& eventDayOfWeek,
                                 TEventMonths&, ks::TDateTime&) const {
  Instance().CheckActive();
  eventDescription.clear();
  // A client engine gives no day values; shifting nothing by one would leave
  // the two enumerations, so they read as their first values.
  eventDayOfMonth = md1st;
  eventDayOfWeek = wdSunday;
}

void TKSDBEngine::AddServerEvent(const std::string&, const std::string&, TEventRunType, ks::TDateTime, ks::TDateTime,
                                 ks::TDateTime, ks::TDateTime, uint16_t, TEventDays, TEventDayOfMonth,
                                 TEventDayOfWeek, TEventMonths) const {
  Instance().CheckActive();
}

void TKSDBEngine::ModifyServerEvent(const std::string&, const std::string&, TEventRunType, ks::TDateTime,
                                    ks::TDateTime, ks::TDateTime, ks::TDateTime, uint16_t, TEventDays,
                                    TEventDayOfMonth, TEventDayOfWeek, TEventMonths) const {
  Instance().CheckActive();
}

void TKSDBEngine::DeleteServerEvent(const std::string&) const { Instance().CheckActive(); }

// --- Configuration, log and sessions -------------------------------------------------

void TKSDBEngine::GetServerConfig(bool&, uint16_t&, uint16_t&, uint16_t&, uint16_t&, uint16_t&,
                                  std::string& tempDirectory, ks::TStrings& authorizedAddresses,
                                  ks::TStrings& blockedAddresses) const {
  Instance().CheckActive();
  tempDirectory.clear();
  authorizedAddresses.Clear();
  blockedAddresses.Clear();
}

void TKSDBEngine::ModifyServerConfig(bool, uint16_t, uint16_t, uint16_t, uint16_t, uint16_t, const std::string&,
                                     const ks::TStrings&, const ks::TStrings&) const {
  Instance().CheckActive();
}

int32_t TKSDBEngine::GetServerLogCount() const {
  Instance().CheckActive();
  return Handle()->GetServerLogCount();
}

TLogRecord TKSDBEngine::GetServerLogRecord(int32_t) const {
  Instance().CheckActive();
  return TLogRecord{};
}

void TKSDBEngine::StartAdminServer() const {
  Instance().CheckActive();
  Handle()->StartAdminServer();
}

void TKSDBEngine::StopAdminServer() const {
  Instance().CheckActive();
  Handle()->StopAdminServer();
}

void TKSDBEngine::StartMainServer() const {
  Instance().CheckActive();
  Handle()->StartMainServer();
}

void TKSDBEngine::StopMainServer() const {
  Instance().CheckActive();
  Handle()->StopMainServer();
}

ks::TDateTime TKSDBEngine::GetServerUTCDateTime() const {
  Instance().CheckActive();
  return Handle()->GetServerUTCDateTime();
}

int64_t TKSDBEngine::GetServerUpTime() const {
  Instance().CheckActive();
  return Handle()->GetServerUpTime();
}

double TKSDBEngine::GetServerMemoryUsage() const {
  Instance().CheckActive();
  return static_cast<double>(Handle()->GetServerMemoryUsage());
}

int32_t TKSDBEngine::GetServerSessionCount() const {
  Instance().CheckActive();
  return Handle()->GetServerSessionCount();
}

int32_t TKSDBEngine::GetServerConnectedSessionCount() const {
  Instance().CheckActive();
  return Handle()->GetServerConnectedSessionCount();
}

bool TKSDBEngine::GetServerSessionInfo(int32_t, int32_t&, ks::TDateTime&, ks::TDateTime&, std::string&,
                                       std::string&, bool&, std::string&) const {
  Instance().CheckActive();
  // The texts are filled only on success, which a client engine never has.
  return false;
}

bool TKSDBEngine::DisconnectServerSession(int32_t sessionID) const {
  Instance().CheckActive();
  return Handle()->DisconnectServerSession(sessionID);
}

bool TKSDBEngine::RemoveServerSession(int32_t sessionID) const {
  Instance().CheckActive();
  return Handle()->RemoveServerSession(sessionID);
}

}  // namespace ksdb
