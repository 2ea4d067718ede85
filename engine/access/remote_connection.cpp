// The remote connection: connect (request 0), login (20), session settings
// (40), memory tables (41), reconnect (10) and logout (30).
#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "engine/access/remote_session.h"
#include "engine/access/settings.h"
#include "engine/storage/ksdbcr/md5.h"
#include "engine/storage/ksdben/engine_manager.h"
#include "engine/storage/ksdblb/os.h"
#include "engine/storage/ksdblb/threads.h"

namespace ksdb {

namespace {

// Allocated once and never deleted, so it can still be called while other static objects are being
// destroyed.
TKSDBClientIdentitySource& IdentitySource() {
  static TKSDBClientIdentitySource* source = new TKSDBClientIdentitySource;
  return *source;
}

// Leaves a flag set for a scope.
struct FlagScope {
  // The flag is cleared on exceptions too. It goes to false and not to its earlier value, so
  // scopes on the same flag must not be nested.
  bool& flag;
  explicit FlagScope(bool& f) : flag(f) { flag = true; }
  ~FlagScope() { flag = false; }
};

// Writing through a volatile pointer keeps the compiler from dropping the stores as useless.
void Wipe(std::vector<uint8_t>& bytes) {
  volatile uint8_t* p = bytes.data();
  for (size_t i = 0; i < bytes.size(); ++i) p[i] = 0;
}

}  // namespace

void KSDBSetClientIdentitySource(TKSDBClientIdentitySource source) { IdentitySource() = std::move(source); }

TKSDBClientIdentity KSDBClientIdentity() {
  // An empty source means the system's own computer name, process and thread are used, so setting
  // an empty one restores the default.
  if (IdentitySource()) return IdentitySource()();
  return {KSDBGetComputerName(), KSDBGetProcessID(), KSDBGetThreadID()};
}

TKSDBRemoteSession::TKSDBRemoteSession(TKSDBEngineManager* owner) : TKSDBSessionManager(owner) {
  SetEncryptPassword(KSDBEngineEncryptionPassword());
}

TKSDBRemoteSession::~TKSDBRemoteSession() {
  // The ping thread calls into this object: it ends before anything here goes.
  StopKeepAlive();
  // Closes the connection without sending a logout request; Logout is the call that does that.
  if (IsRemote()) Disconnect();
  FreeCipher();
}

std::string TKSDBRemoteSession::GetRemoteLocation() const {
  if (!IsRemote()) return std::string();
  return FHost.empty() ? FAddress : FHost;
}

// Does nothing while a cipher exists, so callers may call it freely. The key is the 16-byte MD5
// digest of the encryption password.
void TKSDBRemoteSession::PrepareCipher() {
  if (FEncryptData != nullptr) return;
  uint8_t digest[16];
  KSDBMD5DigestToBytes(KSDBMD5OfString(EncryptPassword()), digest);
  EngineManager()->CryptoInit(digest, 16, FEncryptData, FEncryptDataSize);
  std::memset(digest, 0, sizeof digest);
}

void TKSDBRemoteSession::FreeCipher() {
  if (FEncryptData == nullptr) return;
  // The max keeps a negative size from turning into a huge unsigned length.
  std::memset(FEncryptData, 0, static_cast<size_t>(std::max(FEncryptDataSize, 0)));
  std::free(FEncryptData);
  // The null pointer is what tells PrepareCipher to build a new cipher.
  FEncryptData = nullptr;
  FEncryptDataSize = 0;
}

void TKSDBRemoteSession::OpenConnection(TTraceEventType eventType) {
  FConnectTick = KSDBGetTickCount();
  try {
    OpenChannel(eventType);
    // A fresh connection rebuilds the cipher, so a changed password takes effect here.
    if (eventType == teConnect) FreeCipher();
    PrepareCipher();
  } catch (const EKSDBSocketException& e) {
    // Kept before disconnecting, so the cause survives when the general connect error replaces the
    // socket exception.
    KeepSocketError(e);
    Disconnect();
    RaiseRemote(KSDB_REMOTECONNECT);
  } catch (const std::exception&) {
    Disconnect();
    RaiseRemote(KSDB_REMOTECONNECT);
  }
}

void TKSDBRemoteSession::OpenChannel(TTraceEventType eventType) {
  TKSDBChannelTarget target;
  target.Host = FHost;
  target.Address = FAddress;
  target.Service = FService;
  target.Port = Port();
  // The timeout is held in seconds and the channel wants milliseconds: 180 becomes 180000.
  target.SendTimeoutMs = static_cast<uint32_t>(TimeOut()) * 1000u;
  FChannel = FChannelFactory ? FChannelFactory(target) : std::make_unique<TKSDBSocketChannel>(target);
  // Set only once the channel exists, so a failed attempt is not traced as a disconnect.
  SetConnectedState(true);
  Trace(eventType, FConnectTick);
}

void TKSDBRemoteSession::PackIdentity(bool reconnecting) {
  const TKSDBClientIdentity identity = KSDBClientIdentity();
  const int64_t version = KSDB_REMOTE_ENGINE_VERSION;
  const uint8_t encrypted = IsEncrypted() ? 1 : 0;
  const int32_t thread = identity.ThreadID;
  Pack(&version, 8);
  // The session's number goes between version and encryption flag, and only on a reconnect. The
  // server reads by position, so the order is fixed.
  if (reconnecting) Pack(&FRemoteID, 4);
  Pack(&encrypted, 1);
  // At most 15 characters of the name are used, followed by the process number: ACCOUNTS-DESKTOP-7
  // with process 4120 gives ACCOUNTS-DESKTO4120.
  PackString(identity.ComputerName.substr(0, 15) + std::to_string(identity.ProcessID));
  Pack(&thread, 4);
  if (reconnecting && RemoteEngineVersion() >= KSDB_REMOTE_V438) PackString(FRemoteUniqueID);
}

void TKSDBRemoteSession::Connect() {
  if (Connected()) return;
  // Whatever belonged to an earlier session is dropped first; Reconnect leaves it alone because it
  // needs the old identifiers.
  FReconnectStopAsking = false;
  FRemoteID = 0;
  FRemoteUniqueID.clear();
  FLoggedOut = false;
  OpenConnection(teConnect);
  TKSDBRemoteRequestScope scope(*this);
  uint16_t result = 0;
  {
    FlagScope initializing(FInitializingConnection);
    BuildRequest(REQUEST_CONNECTPARAMS);
    BeginPack();
    PackIdentity(false);
    result = FinishExchange();
  }
  if (result != 0) {
    Disconnect();
    RaiseRemote(result);
  }
  try {
    UnpackExact(&FRemoteID, 4);
    int64_t version = 0;
    UnpackExact(&version, 8);
    SetRemoteEngineVersion(version);
    uint32_t build = 0;
    // Older servers send no build number, and reading one would consume the bytes of the edition.
    // It stays 0 for them.
    if (version >= KSDB_REMOTE_V423) UnpackExact(&build, 4);
    SetRemoteEngineBuildNumber(build);
    // Not used further, but it must be read to reach the unique ID behind it.
    std::string edition;
    UnpackString(edition);
    if (version >= KSDB_REMOTE_V438) UnpackString(FRemoteUniqueID);
  } catch (...) {
    // A half-read reply leaves the session without its identity, so the connection is given up
    // before the error goes on.
    Disconnect();
    throw;
  }
}

// Returns the result code instead of raising it, so that callers can disconnect or restore their
// request first.
uint16_t TKSDBRemoteSession::FinishExchange() {
  EndPack();
  Send();
  uint16_t callbackType = 0;
  Receive(callbackType);
  return GetResultCode();
}

std::vector<uint8_t> TKSDBRemoteSession::LoginBlock() const {
  // Two length bytes are added and the sum is rounded up to a multiple of eight: a name of 5 and a
  // password of 8 make 15, which becomes 16. The unused tail stays zero.
  const size_t size = (FUserName.size() + FPassword.size() + 2 + 7) / 8 * 8;
  std::vector<uint8_t> block(size, 0);
  size_t at = 0;
  for (const std::string* text : {&FUserName, &FPassword}) {
    // The length has to fit in the single byte before the text, so longer text is cut at 255.
    const size_t n = std::min<size_t>(text->size(), 255);
    block[at++] = static_cast<uint8_t>(n);
    std::memcpy(block.data() + at, text->data(), n);
    at += n;
  }
  return block;
}

// OnLogin fills in the two fields by reference. Without a handler, incomplete credentials give
// false.
bool TKSDBRemoteSession::DoLogin() {
  if (!FUserName.empty() && !FPassword.empty()) return true;
  return OnLogin ? OnLogin(FUserName, FPassword) : false;
}

void TKSDBRemoteSession::Login() {
  const bool bothSet = !FUserName.empty() && !FPassword.empty();
  for (int tries = 0;;) {
    // Credentials set beforehand are tried once without asking. After a rejection they are empty,
    // so DoLogin turns to the handler.
    if (!(tries == 0 && bothSet) && !DoLogin()) {
      Disconnect();
      throw ks::EAbort();
    }
    uint16_t result = 0;
    {
      TKSDBRemoteRequestScope scope(*this);
      std::vector<uint8_t> block = LoginBlock();
      // The size is packed in the clear ahead of the block, which is encrypted in place.
      const int32_t size = static_cast<int32_t>(block.size());
      PrepareCipher();
      EngineManager()->Encrypt(FEncryptData, block.data(), size);
      BuildRequest(REQUEST_LOGIN);
      BeginPack();
      Pack(&size, 4);
      Pack(block.data(), size);
      Wipe(block);
      result = FinishExchange();
    }
    if (result == 0) {
      // The request scope has already closed here, before the ping thread starts.
      SetLoggedInState(true);
      StartKeepAlive();
      return;
    }
    // Only rejected credentials earn another round; any other code ends the connection at once.
    if (result != KSDB_REMOTEINVLOGIN) {
      Disconnect();
      RaiseRemote(result, FUserName);
    }
    FUserName.clear();
    FPassword.clear();
    // With nobody to ask for other credentials the rejection is final.
    if (++tries >= 3 || !OnLogin) {
      Disconnect();
      RaiseRemote(KSDB_REMOTEINVLOGIN);
    }
  }
}

// The values go out in a fixed order with widths 1, 1, 1, 2, 1 and 2, which makes 8 bytes of
// settings.
void TKSDBRemoteSession::SetSessionParams() {
  TKSDBRemoteRequestScope scope(*this);
  CheckForConnection(true);
  SetRequestCode(REQUEST_SESSIONPARAMS);
  BeginPack();
  const uint8_t flush = ForceBufferFlush() ? 1 : 0, strict = StrictChangeDetection() ? 1 : 0;
  const uint8_t retries = LockRetries(), protocol = LockProtocol();
  const uint16_t wait = LockWait(), progress = Progress();
  Pack(&flush, 1);
  Pack(&strict, 1);
  Pack(&retries, 1);
  Pack(&wait, 2);
  Pack(&protocol, 1);
  Pack(&progress, 2);
  EndPack();
  SendReceive();
  CheckForException();
}

void TKSDBRemoteSession::RemoveAllRemoteMemoryTables() {
  if (RemoteEngineVersion() < KSDB_REMOTE_V420) return;
  TKSDBRemoteRequestScope scope(*this);
  CheckForConnection(true);
  SetRequestCode(REQUEST_DELALLMEMTABLES);
  BeginPack();
  // The same 15-character name as in PackIdentity, but without the process number.
  PackString(KSDBClientIdentity().ComputerName.substr(0, 15));
  EndPack();
  SendReceive();
  CheckForException();
}

void TKSDBRemoteSession::Reconnect() {
  if (Connected()) return;
  // The cipher built at connect time is kept.
  OpenConnection(teReconnect);
  TKSDBRemoteRequestScope scope(*this);
  // BuildRequest overwrites the request in progress, so it is set aside and put back on success
  // and failure alike. That lets the caller send it again, as Logout does.
  TSavedRequest saved = SaveRequest();
  uint16_t result = 0;
  try {
    FlagScope initializing(FInitializingConnection);
    BuildRequest(REQUEST_RECONNECT);
    BeginPack();
    PackIdentity(true);
    result = FinishExchange();
  } catch (...) {
    RestoreRequest(saved);
    throw;
  }
  RestoreRequest(saved);
  if (result != 0) {
    Disconnect();
    RaiseRemote(result);
  }
}

// Returns whether there was a handler to ask; its answers come back through the two references.
bool TKSDBRemoteSession::CheckReconnect(bool& continueReconnect, bool& stopAsking) {
  if (!OnReconnect) return false;
  OnReconnect(continueReconnect, stopAsking);
  return true;
}

void TKSDBRemoteSession::HandleReconnect() {
  if (FReconnectStopAsking) throw ks::EAbort();
  bool continueReconnect = true;
  if (CheckReconnect(continueReconnect, FReconnectStopAsking)) {
    if (!continueReconnect) throw ks::EAbort();
    // Agreeing to continue clears the flag, so it lasts only together with a refusal. Later calls
    // then abort at the top until Connect resets it.
    FReconnectStopAsking = false;
  }
  Reconnect();
}

// Can be repeated: the state change and its trace happen only while connected. An error on closing
// is ignored because the channel is dropped anyway.
void TKSDBRemoteSession::Disconnect() {
  if (Connected()) {
    if (FChannel) {
      try {
        FChannel->Close();
      } catch (...) {
      }
    }
    SetConnectedState(false);
    Trace(teDisconnect, FConnectTick);
  }
  FChannel.reset();
}

// Closes the channel but leaves the connected state and the channel object, so the session finds
// out only on its next use.
void TKSDBRemoteSession::ChaosDisconnect() {
  if (!FChannel) return;
  try {
    FChannel->Close();
  } catch (...) {
  }
}

void TKSDBRemoteSession::Logout() {
  if (!LoggedIn()) return;
  // Stopped before the logout request is built, since the ping thread calls into this object as
  // well.
  StopKeepAlive();
  try {
    TKSDBRemoteRequestScope scope(*this);
    CheckForConnection(true);
    BuildRequest(REQUEST_LOGOUT);
    BeginPack();
    EndPack();
    const bool sent = SendRequest();
    SetLoggedInState(false);
    // A failed send gets one more try over a new connection, which may ask the reconnect handler
    // first.
    if (!sent) {
      Disconnect();
      HandleReconnect();
      SendRequest();
    }
  } catch (...) {
    // Logging out never fails: the server drops a silent session itself.
  }
  // Repeated because an exception may have skipped the call above.
  SetLoggedInState(false);
  FLoggedOut = true;
  Disconnect();
  FSocketErrorNumber = 0;
}

}  // namespace ksdb
