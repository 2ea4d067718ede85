// The session component's remote side: opening and closing a remote
// session, the relays of the remote client's events, the tuning properties
// that reach an active remote session, and the server's clock.
#include <algorithm>

#include "engine/access/remote_session.h"
#include "engine/access/session.h"

namespace ksdb {

// Drives the session's remote client from settings kept in the component's own fields. OpenRemote
// copies those settings to the client, connects, installs the event relays and logs in;
// CloseRemote logs out and then takes the relays off. The tuning setters store a value first and
// pass it on only if RemoteHandle finds a remote client, so a value set earlier reaches the client
// at the next OpenRemote. The queries go through RemoteHandle too and give an empty string or 0
// when the session is not remote.
TKSDBRemoteSession* TKSDBSession::RemoteHandle() const {
  auto* remote = dynamic_cast<TKSDBRemoteSession*>(FHandle);
  return remote != nullptr && remote->IsRemote() ? remote : nullptr;
}

void TKSDBSession::OpenRemote() {
  // Casts FHandle directly rather than through RemoteHandle, because SetIsRemote(true) comes only
  // further down.
  auto* r = dynamic_cast<TKSDBRemoteSession*>(FHandle);
  // The error names the host, or the address when no host is set.
  if (r == nullptr) KSDBRaiseRemoteNotAvailable(FRemoteHost.empty() ? FRemoteAddress : FRemoteHost);
  r->SetIsEncrypted(FRemoteEncryption);
  r->SetEncryptPassword(FRemoteEncryptionPassword);
  r->SetCompression(FRemoteCompression);
  r->SetHost(FRemoteHost);
  r->SetAddress(FRemoteAddress);
  r->SetPort(FRemotePort);
  r->SetService(FRemoteService);
  r->SetTracing(FRemoteTrace);
  r->SetUserName(FRemoteUser);
  r->SetPassword(FRemotePassword);
  r->SetTimeOut(FRemoteTimeout);
  r->SetPing(FRemotePing);
  r->SetPingInterval(FRemotePingInterval);
  r->SetIsRemote(true);
  r->Connect();
  // The relays come after the connection, so the connect trace stays with
  // the client.
  r->OnSend = [this](int32_t n, uint16_t percent) {
    if (OnRemoteSendProgress) OnRemoteSendProgress(this, n, percent);
  };
  r->OnReceive = [this](int32_t n, uint16_t percent) {
    if (OnRemoteReceiveProgress) OnRemoteReceiveProgress(this, n, percent);
  };
  r->OnTrace = [this](const TKSDBTraceRecord& record) {
    if (OnRemoteTrace) OnRemoteTrace(this, record);
  };
  r->OnTimeout = [this](bool& stay) {
    if (OnRemoteTimeout) OnRemoteTimeout(this, stay);
  };
  r->OnReconnect = [this](bool& cont, bool& stopAsking) {
    if (OnRemoteReconnect) OnRemoteReconnect(this, cont, stopAsking);
  };
  r->SetOnProcedureProgress([this](const std::string& status, uint16_t percent, bool& abort) {
    if (OnRemoteProcedureProgress) OnRemoteProcedureProgress(this, status, percent, abort);
  });
  // Installed only when something can ask: otherwise a rejected login
  // ends with its error rather than a silent abort.
  if (OnRemoteLogin || ks::RemoteLoginDialogInstalled()) {
    r->OnLogin = [this](std::string& user, std::string& password) {
      // The handler or dialog edits copies. They are written back even when it answers false, but
      // stay unused if it throws.
      std::string u = user, p = password;
      bool cont = true;
      if (OnRemoteLogin)
        OnRemoteLogin(this, u, p, cont);
      else
        cont = ks::ShowRemoteLoginDialog(u, p);
      user = u;
      password = p;
      return cont;
    };
  }
  // The login hook serves this open only.
  struct DropLogin {
    TKSDBRemoteSession* r;
    // Runs on every way out, including an exception from Login or SetSessionParams.
    ~DropLogin() { r->OnLogin = nullptr; }
  } dropLogin{r};
  r->Login();
  r->SetSessionParams();
}

void TKSDBSession::CloseRemote() {
  TKSDBRemoteSession* r = RemoteHandle();
  if (r == nullptr) return;
  // The relays are still in place here, so events raised during the logout reach the component's
  // handlers.
  r->Logout();
  r->OnSend = nullptr;
  r->OnReceive = nullptr;
  r->OnTrace = nullptr;
  r->OnTimeout = nullptr;
  r->OnReconnect = nullptr;
  r->OnLogin = nullptr;
  r->SetOnProcedureProgress(nullptr);
}

// --- Tuning that an active remote session takes at once ------------------------

void TKSDBSession::SetRemoteCompression(uint8_t v) {
  if (v == FRemoteCompression) return;
  FRemoteCompression = v;
  if (TKSDBRemoteSession* r = RemoteHandle()) r->SetCompression(v);
}

void TKSDBSession::SetRemoteTrace(bool v) {
  if (v == FRemoteTrace) return;
  FRemoteTrace = v;
  if (TKSDBRemoteSession* r = RemoteHandle()) r->SetTracing(v);
}

void TKSDBSession::SetRemoteTimeout(uint16_t v) {
  // Raised to the minimum before the comparison: a request for 10 becomes 60, and nothing is sent
  // if 60 is already set.
  v = std::max<uint16_t>(v, 60);
  if (v == FRemoteTimeout) return;
  FRemoteTimeout = v;
  if (TKSDBRemoteSession* r = RemoteHandle()) r->SetTimeOut(v);
}

void TKSDBSession::SetRemotePing(bool v) {
  if (v == FRemotePing) return;
  FRemotePing = v;
  if (TKSDBRemoteSession* r = RemoteHandle()) r->SetPing(v);
}

void TKSDBSession::SetRemotePingInterval(uint16_t v) {
  // The same order as for the timeout, with a floor of 30: a request for 5 is stored and sent as
  // 30.
  v = std::max<uint16_t>(v, 30);
  if (v == FRemotePingInterval) return;
  FRemotePingInterval = v;
  if (TKSDBRemoteSession* r = RemoteHandle()) r->SetPingInterval(v);
}

// --- Identity and the server's clock ----------------------------------------------

std::string TKSDBSession::CurrentRemoteUser() const {
  TKSDBRemoteSession* r = RemoteHandle();
  return r != nullptr ? r->UserName() : std::string();
}

uint32_t TKSDBSession::CurrentRemoteID() const {
  TKSDBRemoteSession* r = RemoteHandle();
  return r != nullptr ? r->RemoteID() : 0;
}

std::string TKSDBSession::CurrentServerUser() const {
  TKSDBRemoteSession* r = RemoteHandle();
  // Unlike CurrentRemoteUser, this answers only for a handle that reports being inside the engine;
  // a plain remote client gets an empty string.
  return r != nullptr && r->InsideEngine() ? r->UserName() : std::string();
}

std::string TKSDBSession::CurrentServerUserAddress() const {
  TKSDBRemoteSession* r = RemoteHandle();
  return r != nullptr && r->InsideEngine() ? r->Address() : std::string();
}

double TKSDBSession::GetRemoteDateTime() {
  CheckActive();
  TKSDBRemoteSession* r = RemoteHandle();
  // A session that passes CheckActive but is not remote gets 0, not the local clock.
  return r != nullptr ? r->GetRemoteDateTime() : 0;
}

double TKSDBSession::GetRemoteUTCDateTime() {
  CheckActive();
  TKSDBRemoteSession* r = RemoteHandle();
  return r != nullptr ? r->GetRemoteUTCDateTime() : 0;
}

void TKSDBSession::RemoveAllRemoteMemoryTables() {
  CheckActive();
  if (TKSDBRemoteSession* r = RemoteHandle()) r->RemoveAllRemoteMemoryTables();
}

}  // namespace ksdb
