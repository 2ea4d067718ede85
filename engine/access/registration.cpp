/*
 * Describes the engine, session and database components to the layout loader: each kind gets a
 * name, a parent kind and a set of named properties and events. Control enters at
 * RegisterAccessClasses, which runs one routine per class unless the kinds are already in the
 * registry. Each routine takes the class record returned by Register and attaches small lambdas to
 * it, which convert a layout value and pass it to a setter of the component. The lambdas are only
 * stored here and run when a layout is applied. Session and database events live on the component
 * itself, while the engine's events are reached through the component in the shared instance.
 */
#include "engine/access/registration.h"

#include "engine/access/database.h"
#include "engine/access/engine.h"
#include "engine/access/session.h"
#include "engine/access/query.h"
#include "engine/access/table.h"
#include "platform/ui/layoutprops.h"

namespace ksdb {

namespace {

using ks::TClassInfo;
using ks::TLayoutContext;
using ks::TLayoutValue;

// Adapts a setter that takes a plain int to the loader's property signature. AsInt does the
// conversion, and where a component wants a narrower number the lambda passed in makes the cast.
template <class T, class F>
void Int(TClassInfo& info, const std::string& name, F set) {
  // The setter is captured by value because the stored lambda outlives this call.
  ks::Prop<T>(info, name, [set](T* c, const TLayoutValue& v, TLayoutContext& ctx) { set(c, ks::layout::AsInt(v, ctx)); });
}

// An event of the shared engine instance, reached through the component.
void InstanceEvent(TClassInfo& info, const std::string& name, ks::TNotifyEvent TKSDBEngineInstance::*slot) {
  // The member pointer picks the event at registration, but the instance is looked up through the
  // component only when the property is applied, so one registration serves whichever component is
  // being loaded.
  ks::Prop<TKSDBEngine>(info, name, [slot](TKSDBEngine* c, const TLayoutValue& v, TLayoutContext& ctx) {
    // Only the handler's name is known at this point. HandlerLater receives the address of the
    // event slot, so the instance must stay where it is until the handlers are bound.
    ctx.HandlerLater<ks::TNotifyEvent>(c, ks::layout::AsIdent(v, ctx), &(c->Instance().*slot));
  });
}

// One of the engine's hooks, an event of the shared instance's set: the
// layout's handler is assigned through the event, so that the hook follows.
template <class E>
void HookEvent(TClassInfo& info, const std::string& name, TEngineEvent<E> TKSDBEngineEvents::*slot) {
  // Two lambdas are nested here: the outer one runs when the property is read from the layout, the
  // inner one when the named handler has been found.
  ks::Prop<TKSDBEngine>(info, name, [slot](TKSDBEngine* c, const TLayoutValue& v, TLayoutContext& ctx) {
    // The address is kept by the inner lambda, so the events object must still exist when the
    // handlers are bound.
    TEngineEvent<E>* event = &(c->Events().*slot);
    // The entry carries the handler's name, the layout file and line it came from, and the name of
    // the expected event type, next to the lambda that does the assignment.
    ctx.Handlers().push_back({ks::layout::AsIdent(v, ctx), ctx.File(), ctx.line, ks::EventTypeName<E>(),
                              [event](const ks::THandlerRef& h) {
                                // As gives a pointer to the function when the handler has exactly
                                // this event's type, and null otherwise.
                                const E* fn = h.template As<E>();
                                // A handler of another type leaves the event as it was, and false
                                // tells the caller that nothing was bound.
                                if (fn == nullptr) return false;
                                *event = *fn;
                                // Reached only after the assignment has gone through TEngineEvent
                                // itself and not through a plain function slot.
                                return true;
                              }});
  });
}

// Ties each hook's layout name to the member of the same name. HookEvent deduces the event's
// signature from the member pointer, so hooks with different parameters can share this one form,
// and a new hook needs one more line.
void RegisterEngineHooks(TClassInfo& e) {
  using V = TKSDBEngineEvents;
  HookEvent(e, "OnCryptoInit", &V::OnCryptoInit);
  HookEvent(e, "OnEncryptBlock", &V::OnEncryptBlock);
  HookEvent(e, "OnDecryptBlock", &V::OnDecryptBlock);
  HookEvent(e, "OnCryptoReset", &V::OnCryptoReset);
  HookEvent(e, "OnCompress", &V::OnCompress);
  HookEvent(e, "OnDecompress", &V::OnDecompress);
  HookEvent(e, "OnTextIndexFilter", &V::OnTextIndexFilter);
  HookEvent(e, "OnTextIndexTokenFilter", &V::OnTextIndexTokenFilter);
  HookEvent(e, "BeforeInsertTrigger", &V::BeforeInsertTrigger);
  HookEvent(e, "AfterInsertTrigger", &V::AfterInsertTrigger);
  HookEvent(e, "OnInsertError", &V::OnInsertError);
  HookEvent(e, "BeforeUpdateTrigger", &V::BeforeUpdateTrigger);
  HookEvent(e, "AfterUpdateTrigger", &V::AfterUpdateTrigger);
  HookEvent(e, "OnUpdateError", &V::OnUpdateError);
  HookEvent(e, "BeforeDeleteTrigger", &V::BeforeDeleteTrigger);
  HookEvent(e, "AfterDeleteTrigger", &V::AfterDeleteTrigger);
  HookEvent(e, "OnDeleteError", &V::OnDeleteError);
  HookEvent(e, "RecordLockTrigger", &V::RecordLockTrigger);
  HookEvent(e, "RecordUnlockTrigger", &V::RecordUnlockTrigger);
  HookEvent(e, "StartTransactionTrigger", &V::StartTransactionTrigger);
  HookEvent(e, "CommitTrigger", &V::CommitTrigger);
  HookEvent(e, "RollbackTrigger", &V::RollbackTrigger);
  HookEvent(e, "OnCustomFunction", &V::OnCustomFunction);
  HookEvent(e, "SQLTrigger", &V::SQLTrigger);
}

// Builds the engine's class record in three styles: single calls for most properties, a table for
// the strings that share one setter signature, and the two event helpers for what lives in the
// shared instance.
void RegisterEngine(ks::TClassRegistry& r) {
  // The reference matters: properties must be added to the record the registry holds, and a copy
  // would be lost at the end of this function.
  auto& e = r.Register<TKSDBEngine>("TKSDBEngine", "TComponent");
  ks::Bool<TKSDBEngine>(e, "Active", [](TKSDBEngine* c, bool b) { c->SetActive(b); });
  ks::Str<TKSDBEngine>(e, "EngineVersion", [](TKSDBEngine* c, const std::string& s) { c->SetEngineVersion(s); });
  // A layout writes the identifier, such as etServer, and the list maps it to the enum value.
  ks::Enum<TKSDBEngine, TEngineType>(e, "EngineType", {{"etClient", etClient}, {"etServer", etServer}},
                                     [](TKSDBEngine* c, TEngineType t) { c->SetEngineType(t); });
  ks::Str<TKSDBEngine>(e, "EngineSignature", [](TKSDBEngine* c, const std::string& s) { c->SetEngineSignature(s); });
  ks::Bool<TKSDBEngine>(e, "FilterRecordCounts", [](TKSDBEngine* c, bool b) { c->SetFilterRecordCounts(b); });
  ks::Str<TKSDBEngine>(e, "LockFileName", [](TKSDBEngine* c, const std::string& s) { c->SetLockFileName(s); });
  Int<TKSDBEngine>(e, "MaxTableDataBufferSize", [](TKSDBEngine* c, int n) { c->SetMaxTableDataBufferSize(n); });
  Int<TKSDBEngine>(e, "MaxTableDataBufferCount", [](TKSDBEngine* c, int n) { c->SetMaxTableDataBufferCount(n); });
  Int<TKSDBEngine>(e, "MaxTableIndexBufferSize", [](TKSDBEngine* c, int n) { c->SetMaxTableIndexBufferSize(n); });
  Int<TKSDBEngine>(e, "MaxTableIndexBufferCount", [](TKSDBEngine* c, int n) { c->SetMaxTableIndexBufferCount(n); });
  Int<TKSDBEngine>(e, "MaxTableBlobBufferSize", [](TKSDBEngine* c, int n) { c->SetMaxTableBlobBufferSize(n); });
  Int<TKSDBEngine>(e, "MaxTableBlobBufferCount", [](TKSDBEngine* c, int n) { c->SetMaxTableBlobBufferCount(n); });
  ks::Bool<TKSDBEngine>(e, "StoreActive", [](TKSDBEngine* c, bool b) { c->SetStoreActive(b); });
  // These properties differ only in name and setter, so they are rows of a table. Every setter in
  // it must be a member function taking a const std::string&, or the row does not compile.
  const std::pair<const char*, void (TKSDBEngine::*)(const std::string&)> extensions[] = {
      {"TableDataExtension", &TKSDBEngine::SetTableDataExtension},
      {"TableIndexExtension", &TKSDBEngine::SetTableIndexExtension},
      {"TableBlobExtension", &TKSDBEngine::SetTableBlobExtension},
      {"TableDataBackupExtension", &TKSDBEngine::SetTableDataBackupExtension},
      {"TableIndexBackupExtension", &TKSDBEngine::SetTableIndexBackupExtension},
      {"TableBlobBackupExtension", &TKSDBEngine::SetTableBlobBackupExtension},
      {"TableDataUpgradeExtension", &TKSDBEngine::SetTableDataUpgradeExtension},
      {"TableIndexUpgradeExtension", &TKSDBEngine::SetTableIndexUpgradeExtension},
      {"TableBlobUpgradeExtension", &TKSDBEngine::SetTableBlobUpgradeExtension},
      {"TableDataTempExtension", &TKSDBEngine::SetTableDataTempExtension},
      {"TableIndexTempExtension", &TKSDBEngine::SetTableIndexTempExtension},
      {"TableBlobTempExtension", &TKSDBEngine::SetTableBlobTempExtension},
      {"ServerName", &TKSDBEngine::SetServerName},
      {"ServerDescription", &TKSDBEngine::SetServerDescription},
      {"ServerMainAddress", &TKSDBEngine::SetServerMainAddress},
      {"ServerAdminAddress", &TKSDBEngine::SetServerAdminAddress},
      {"ServerConfigFileName", &TKSDBEngine::SetServerConfigFileName},
  };
  for (const auto& entry : extensions) {
    // Copied out of the row, since the table is a local array and is gone by the time the lambda
    // runs.
    auto setter = entry.second;
    ks::Str<TKSDBEngine>(e, entry.first, [setter](TKSDBEngine* c, const std::string& s) { (c->*setter)(s); });
  }
  ks::Bool<TKSDBEngine>(e, "CreateTempTablesInDatabase",
                        [](TKSDBEngine* c, bool b) { c->SetCreateTempTablesInDatabase(b); });
  // The number is narrowed to 8 bits, so a layout value has to lie in 0 to 255: 300 would arrive
  // as 44.
  Int<TKSDBEngine>(e, "TableFilterIndexThreshhold",
                   [](TKSDBEngine* c, int n) { c->SetTableFilterIndexThreshhold(static_cast<uint8_t>(n)); });
  // This value and the next three are narrowed to 16 bits, which gives a range of 0 to 65535:
  // 70000 would arrive as 4464.
  Int<TKSDBEngine>(e, "TableReadLockTimeout",
                   [](TKSDBEngine* c, int n) { c->SetTableReadLockTimeout(static_cast<uint16_t>(n)); });
  Int<TKSDBEngine>(e, "TableWriteLockTimeout",
                   [](TKSDBEngine* c, int n) { c->SetTableWriteLockTimeout(static_cast<uint16_t>(n)); });
  Int<TKSDBEngine>(e, "TableTransLockTimeout",
                   [](TKSDBEngine* c, int n) { c->SetTableTransLockTimeout(static_cast<uint16_t>(n)); });
  Int<TKSDBEngine>(e, "TableMaxReadLockCount",
                   [](TKSDBEngine* c, int n) { c->SetTableMaxReadLockCount(static_cast<uint16_t>(n)); });
  // Ports and thread cache sizes are handed on as plain int, without narrowing.
  Int<TKSDBEngine>(e, "ServerMainPort", [](TKSDBEngine* c, int n) { c->SetServerMainPort(n); });
  Int<TKSDBEngine>(e, "ServerMainThreadCacheSize", [](TKSDBEngine* c, int n) { c->SetServerMainThreadCacheSize(n); });
  Int<TKSDBEngine>(e, "ServerAdminPort", [](TKSDBEngine* c, int n) { c->SetServerAdminPort(n); });
  Int<TKSDBEngine>(e, "ServerAdminThreadCacheSize",
                   [](TKSDBEngine* c, int n) { c->SetServerAdminThreadCacheSize(n); });
  ks::Bool<TKSDBEngine>(e, "ServerEncryptedOnly", [](TKSDBEngine* c, bool b) { c->SetServerEncryptedOnly(b); });
  // Startup and shutdown are plain notify events on the instance itself, so they take the
  // InstanceEvent route and not the hook route.
  InstanceEvent(e, "OnStartup", &TKSDBEngineInstance::OnStartup);
  InstanceEvent(e, "OnShutdown", &TKSDBEngineInstance::OnShutdown);
  // The hooks go into the same class record, so in a layout they read like any other event of the
  // engine component.
  RegisterEngineHooks(e);
}

// Unlike the engine's, these events are members of the component, so ks::Event can take the member
// pointer directly.
void RegisterSession(ks::TClassRegistry& r) {
  auto& s = r.Register<TKSDBSession>("TKSDBSession", "TComponent");
  using S = TKSDBSession;
  ks::Str<S>(s, "EngineVersion", [](S* c, const std::string& v) { c->SetEngineVersion(v); });
  ks::Bool<S>(s, "Active", [](S* c, bool b) { c->SetActive(b); });
  ks::Bool<S>(s, "AutoSessionName", [](S* c, bool b) { c->SetAutoSessionName(b); });
  ks::Bool<S>(s, "ForceBufferFlush", [](S* c, bool b) { c->SetForceBufferFlush(b); });
  ks::Bool<S>(s, "KeepConnections", [](S* c, bool b) { c->SetKeepConnections(b); });
  // Kept to 8 bits, so the usable range is 0 to 255.
  Int<S>(s, "LockRetryCount", [](S* c, int n) { c->SetLockRetryCount(static_cast<uint8_t>(n)); });
  // Kept to 16 bits, so the usable range is 0 to 65535; ProgressSteps, RemoteTimeout and
  // RemotePingInterval follow the same rule.
  Int<S>(s, "LockWaitTime", [](S* c, int n) { c->SetLockWaitTime(static_cast<uint16_t>(n)); });
  ks::Enum<S, TLockProtocol>(s, "LockProtocol", {{"lpPessimistic", lpPessimistic}, {"lpOptimistic", lpOptimistic}},
                             [](S* c, TLockProtocol p) { c->SetLockProtocol(p); });
  Int<S>(s, "ProgressSteps", [](S* c, int n) { c->SetProgressSteps(static_cast<uint16_t>(n)); });
  ks::Str<S>(s, "SessionName", [](S* c, const std::string& v) { c->SetSessionName(v); });
  ks::Bool<S>(s, "StrictChangeDetection", [](S* c, bool b) { c->SetStrictChangeDetection(b); });
  ks::Str<S>(s, "PrivateDir", [](S* c, const std::string& v) { c->SetPrivateDir(v); });
  ks::Enum<S, TSessionType>(s, "SessionType", {{"stLocal", stLocal}, {"stRemote", stRemote}},
                            [](S* c, TSessionType t) { c->SetSessionType(t); });
  ks::Bool<S>(s, "RemoteEncryption", [](S* c, bool b) { c->SetRemoteEncryption(b); });
  // Another 8-bit value, with the range 0 to 255.
  Int<S>(s, "RemoteCompression", [](S* c, int n) { c->SetRemoteCompression(static_cast<uint8_t>(n)); });
  ks::Str<S>(s, "RemoteHost", [](S* c, const std::string& v) { c->SetRemoteHost(v); });
  ks::Str<S>(s, "RemoteAddress", [](S* c, const std::string& v) { c->SetRemoteAddress(v); });
  // The port is passed as an unsigned 32-bit number, where the engine's own ports stay int.
  Int<S>(s, "RemotePort", [](S* c, int n) { c->SetRemotePort(static_cast<uint32_t>(n)); });
  ks::Str<S>(s, "RemoteService", [](S* c, const std::string& v) { c->SetRemoteService(v); });
  ks::Bool<S>(s, "RemoteTrace", [](S* c, bool b) { c->SetRemoteTrace(b); });
  ks::Str<S>(s, "RemoteUser", [](S* c, const std::string& v) { c->SetRemoteUser(v); });
  Int<S>(s, "RemoteTimeout", [](S* c, int n) { c->SetRemoteTimeout(static_cast<uint16_t>(n)); });
  ks::Bool<S>(s, "RemotePing", [](S* c, bool b) { c->SetRemotePing(b); });
  Int<S>(s, "RemotePingInterval", [](S* c, int n) { c->SetRemotePingInterval(static_cast<uint16_t>(n)); });
  ks::Bool<S>(s, "StoreActive", [](S* c, bool b) { c->SetStoreActive(b); });
  ks::Event<S>(s, "OnPassword", &S::OnPassword);
  ks::Event<S>(s, "OnStartup", &S::OnStartup);
  ks::Event<S>(s, "OnShutdown", &S::OnShutdown);
  ks::Event<S>(s, "OnRemoteLogin", &S::OnRemoteLogin);
  ks::Event<S>(s, "OnRemoteTimeout", &S::OnRemoteTimeout);
  ks::Event<S>(s, "OnRemoteSendProgress", &S::OnRemoteSendProgress);
  ks::Event<S>(s, "OnRemoteReceiveProgress", &S::OnRemoteReceiveProgress);
  ks::Event<S>(s, "OnRemoteTrace", &S::OnRemoteTrace);
  ks::Event<S>(s, "OnRemoteReconnect", &S::OnRemoteReconnect);
  ks::Event<S>(s, "OnRemoteProcedureProgress", &S::OnRemoteProcedureProgress);
}

// Every property here is a string or a flag, so no value needs narrowing.
void RegisterDatabase(ks::TClassRegistry& r) {
  auto& d = r.Register<TKSDBDatabase>("TKSDBDatabase", "TComponent");
  using D = TKSDBDatabase;
  ks::Str<D>(d, "EngineVersion", [](D* c, const std::string& v) { c->SetEngineVersion(v); });
  ks::Bool<D>(d, "Connected", [](D* c, bool b) { c->SetConnected(b); });
  ks::Str<D>(d, "DatabaseName", [](D* c, const std::string& v) { c->SetDatabaseName(v); });
  ks::Str<D>(d, "Directory", [](D* c, const std::string& v) { c->SetDirectory(v); });
  ks::Str<D>(d, "RemoteDatabase", [](D* c, const std::string& v) { c->SetRemoteDatabase(v); });
  ks::Bool<D>(d, "KeepConnection", [](D* c, bool b) { c->SetKeepConnection(b); });
  ks::Bool<D>(d, "KeepTablesOpen", [](D* c, bool b) { c->SetKeepTablesOpen(b); });
  // The session is given by name and not as a reference to a component.
  ks::Str<D>(d, "SessionName", [](D* c, const std::string& v) { c->SetSessionName(v); });
  ks::Bool<D>(d, "StoreConnected", [](D* c, bool b) { c->SetStoreConnected(b); });
  // The four connection events name their type explicitly; for the backup, restore and transaction
  // events below it is deduced from the member.
  ks::Event<D, ks::TNotifyEvent>(d, "BeforeConnect", &D::BeforeConnect);
  ks::Event<D, ks::TNotifyEvent>(d, "AfterConnect", &D::AfterConnect);
  ks::Event<D, ks::TNotifyEvent>(d, "BeforeDisconnect", &D::BeforeDisconnect);
  ks::Event<D, ks::TNotifyEvent>(d, "AfterDisconnect", &D::AfterDisconnect);
  ks::Event<D>(d, "OnBackupProgress", &D::OnBackupProgress);
  ks::Event<D>(d, "OnBackupLog", &D::OnBackupLog);
  ks::Event<D>(d, "OnRestoreProgress", &D::OnRestoreProgress);
  ks::Event<D>(d, "OnRestoreLog", &D::OnRestoreLog);
  ks::Event<D>(d, "OnStartTransaction", &D::OnStartTransaction);
  ks::Event<D>(d, "OnCommit", &D::OnCommit);
  ks::Event<D>(d, "OnRollback", &D::OnRollback);
}

}  // namespace

void RegisterAccessClasses(ks::TClassRegistry& registry) {
  // The engine kind stands for the whole set because it is registered first. Keep it first and
  // keep the five calls together: if one were made elsewhere beforehand, this test would not
  // notice.
  if (registry.Find("TKSDBEngine") != nullptr) return;
  RegisterEngine(registry);
  RegisterSession(registry);
  RegisterDatabase(registry);
  RegisterTableClass(registry);
  RegisterQueryClass(registry);
}

}  // namespace ksdb
