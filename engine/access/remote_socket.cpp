/*
 * Carries database client traffic over TCP: it resolves a target, connects within a time limit,
 * moves bytes and turns socket failures into numbered engine exceptions. A channel fills in a
 * client socket's settings and opens it; the client socket passes them to its wrapper, which owns
 * the handle. The wrapper reports progress and failures back through two callbacks, from which the
 * socket keeps its opened flag and calls the user's handlers. A recursive lock in the wrapper
 * covers opening, closing and transfers, so a handler may call back into it on the same thread.
 * Settings have to be in place before the open, and the send time-out after it.
 */
#include "engine/access/remote_socket.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netdb.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <memory>
#include <mutex>
#include <thread>
#include <utility>

#include "engine/storage/ksdben/engine_manager.h"
#include "engine/storage/ksdblb/os.h"

namespace ksdb {

namespace {

struct ErrnoNumber {
  int Errno;
  int32_t Number;
};

// errno to the socket interface's numbers, which the messages and the
// engine error's SocketErrorCode show.
constexpr ErrnoNumber kErrnoNumbers[] = {
    {EINTR, 10004},        {EBADF, 10009},        {EACCES, 10013},       {EFAULT, 10014},
    {EINVAL, 10022},       {EMFILE, 10024},       {EAGAIN, 10060},       {EINPROGRESS, 10036},
    {EALREADY, 10037},     {ENOTSOCK, 10038},     {EMSGSIZE, 10040},     {EAFNOSUPPORT, 10047},
    {EADDRINUSE, 10048},   {EADDRNOTAVAIL, 10049}, {ENETDOWN, 10050},    {ENETUNREACH, 10051},
    {ENETRESET, 10052},    {ECONNABORTED, 10053}, {ECONNRESET, 10054},   {ENOBUFS, 10055},
    {EISCONN, 10056},      {ENOTCONN, 10057},     {EPIPE, 10058},        {ETIMEDOUT, 10060},
    {ECONNREFUSED, 10061}, {EHOSTDOWN, 10064},    {EHOSTUNREACH, 10065},
};

// The errno behind a number, for its message text; 0 when none.
int ErrnoOf(int32_t number) {
  for (const ErrnoNumber& e : kErrnoNumbers)
    if (e.Number == number) return e.Errno;
  return 0;
}

// A number missing from the table is passed on as a plain errno, since KSDBSocketErrorNumber
// leaves an errno it cannot map unchanged.
std::string NumberText(int32_t number) {
  if (number == KSDB_WSAHOST_NOT_FOUND) return "Host not found";
  int e = ErrnoOf(number);
  return KSDBSysErrorMessage(e != 0 ? e : number);
}

// Call it directly after the failing call, before anything else can overwrite errno.
[[noreturn]] void RaiseLastSocketError(const char* api) { KSDBRaiseSocketError(KSDBSocketErrorNumber(errno), api); }

bool SameTextNoCase(const std::string& a, const std::string& b) { return ks::SameText(a, b); }

std::string DottedAddress(const sockaddr_in& a) {
  char text[INET_ADDRSTRLEN] = {};
  return inet_ntop(AF_INET, &a.sin_addr, text, sizeof text) ? text : "";
}

// Guards the resolver held by SetResolver. Being function-local, it is constructed on first use,
// so start-up code elsewhere can already install a resolver.
std::mutex& ResolverLock() {
  static std::mutex lock;
  return lock;
}

// Returns the slot itself, for reading or assigning with ResolverLock held. An empty slot means
// SystemLookup is used.
TKSDBNameResolver& SetResolver() {
  static TKSDBNameResolver resolver;
  return resolver;
}

bool SystemLookup(const std::string& hostName, in_addr& address) {
  addrinfo hints{};
  hints.ai_family = AF_INET;
  hints.ai_socktype = SOCK_STREAM;
  addrinfo* found = nullptr;
  if (getaddrinfo(hostName.c_str(), nullptr, &hints, &found) != 0 || found == nullptr) return false;
  // The AF_INET hint is what makes this cast valid. The first result is taken, and copied out
  // before the list is freed.
  address = reinterpret_cast<const sockaddr_in*>(found->ai_addr)->sin_addr;
  freeaddrinfo(found);
  return true;
}

enum class TLookup { Found, Unknown, TimedOut };

// The resolver cannot be interrupted, so a bounded look-up runs on a thread
// of its own that outlives a wait that gives up; the answer it leaves then
// goes with the last reference to it.
TLookup LookupWithin(const std::string& hostName, in_addr& address, uint32_t timeoutMs) {
  TKSDBNameResolver resolve;
  {
    // The resolver is copied under the lock and run outside it, so a slow look-up does not hold up
    // KSDBSetNameResolver or other look-ups.
    std::lock_guard<std::mutex> lock(ResolverLock());
    resolve = SetResolver() ? SetResolver() : TKSDBNameResolver(SystemLookup);
  }
  // Zero means no limit: the resolver runs on the caller's thread, and an exception from it
  // reaches the caller, whereas on the worker thread it counts as Unknown.
  if (timeoutMs == 0) return resolve(hostName, address) ? TLookup::Found : TLookup::Unknown;
  struct TAnswer {
    std::mutex Lock;
    std::condition_variable Done;
    bool Ready = false;
    bool Found = false;
    in_addr Address{};
  };
  auto answer = std::make_shared<TAnswer>();
  // Everything is captured by value because the thread may still be running after this function
  // has returned and its locals are gone.
  std::thread([answer, resolve = std::move(resolve), hostName] {
    in_addr found{};
    bool ok = false;
    // An exception leaving a thread's function would end the process, so a throwing resolver
    // becomes a failed look-up.
    try {
      ok = resolve(hostName, found);
    } catch (...) {
    }
    std::lock_guard<std::mutex> lock(answer->Lock);
    answer->Ready = true;
    answer->Found = ok;
    answer->Address = found;
    answer->Done.notify_all();
  }).detach();
  std::unique_lock<std::mutex> lock(answer->Lock);
  // The predicate covers both a spurious wake-up and an answer that arrived before the wait began.
  // On a time-out the caller's address is left untouched.
  if (!answer->Done.wait_for(lock, std::chrono::milliseconds(timeoutMs), [&] { return answer->Ready; }))
    return TLookup::TimedOut;
  if (!answer->Found) return TLookup::Unknown;
  address = answer->Address;
  return TLookup::Found;
}

}  // namespace

// Takes effect for later look-ups; one already running keeps its own copy. An empty resolver
// brings back the system look-up.
void KSDBSetNameResolver(TKSDBNameResolver resolver) {
  std::lock_guard<std::mutex> lock(ResolverLock());
  SetResolver() = std::move(resolver);
}

// Maps through the table, for example ECONNREFUSED to 10061. EWOULDBLOCK is treated as a time-out
// because that is how a blocking send reports that its SO_SNDTIMEO limit has run out.
int32_t KSDBSocketErrorNumber(int errnoValue) {
  if (errnoValue == EWOULDBLOCK) return KSDB_WSAETIMEDOUT;
  for (const ErrnoNumber& e : kErrnoNumbers)
    if (e.Errno == errnoValue) return e.Number;
  return errnoValue;
}

// Records the number in the engine manager before throwing, so it is there by the time a handler
// catches the exception.
void KSDBRaiseSocketError(int32_t errorNumber, const char* api) {
  KSDBGetEngineManager()->SetSocketErrorNumber(errorNumber);
  throw EKSDBSocketException(
      ks::Format(SSocketError, NumberText(errorNumber).c_str(), std::to_string(errorNumber).c_str(), api),
      errorNumber);
}

// ---------------------------------------------------------------------------
// TKSDBSocketWrapper

TKSDBSocketWrapper::TKSDBSocketWrapper(int socketHandle) : FSocket(socketHandle), FConnected(socketHandle >= 0) {
  FAddr.sin_family = AF_INET;
}

TKSDBSocketWrapper::~TKSDBSocketWrapper() {
  // Cleared first so that the close below raises no disconnect event from a wrapper being
  // destroyed. Exceptions are swallowed because a destructor must not let them out.
  OnSocketEvent = nullptr;
  try {
    if (FSocket >= 0) CloseSocket();
  } catch (...) {
  }
}

// An unknown name and a time-out both come back as false; PrepareAddress tells them apart.
bool TKSDBSocketWrapper::LookupName(const std::string& hostName, in_addr& address, uint32_t timeoutMs) {
  return LookupWithin(hostName, address, timeoutMs) == TLookup::Found;
}

uint16_t TKSDBSocketWrapper::LookupService(const std::string& serviceName) {
  servent entry{};
  servent* result = nullptr;
  char buffer[1024];
  if (getservbyname_r(serviceName.c_str(), "tcp", &entry, buffer, sizeof buffer, &result) != 0 || result == nullptr)
    return 0;
  // The services database gives the port in network byte order; callers work in host order.
  return ntohs(static_cast<uint16_t>(result->s_port));
}

// A name takes precedence over an address, and a service over a port number. Starting from a
// cleared FAddr keeps parts of an earlier target out of the new one.
void TKSDBSocketWrapper::PrepareAddress(const std::string& name, const std::string& address,
                                        const std::string& service, uint32_t port, uint32_t timeoutMs) {
  FAddr = sockaddr_in{};
  FAddr.sin_family = AF_INET;
  if (!name.empty()) {
    // An unknown name is refused here: on this system 0.0.0.0 would reach
    // the local machine.  A resolver that does not answer ends as an
    // address that does not answer does, at the connect time-out.
    switch (LookupWithin(name, FAddr.sin_addr, timeoutMs)) {
      case TLookup::Found:
        break;
      case TLookup::Unknown:
        // No break is needed here or in the next case, because KSDBRaiseSocketError throws.
        KSDBRaiseSocketError(KSDB_WSAHOST_NOT_FOUND, "gethostbyname");
      case TLookup::TimedOut:
        KSDBRaiseSocketError(KSDB_WSAETIMEDOUT, "gethostbyname");
    }
  } else if (!address.empty()) {
    if (inet_pton(AF_INET, address.c_str(), &FAddr.sin_addr) != 1) KSDBRaiseSocketError(10049, "connect");
  } else {
    throw EKSDBSocketException(SNoSocketAddress);
  }
  if (!service.empty()) port = LookupService(service);
  FAddr.sin_port = htons(static_cast<uint16_t>(port));
}

// Either ends connected or throws with the handle closed again, so a later Open can start afresh.
// The lock is held throughout, including the look-up.
void TKSDBSocketWrapper::Open(const std::string& name, const std::string& address, const std::string& service,
                              uint32_t port, uint32_t timeoutMs, bool noDelay) {
  std::lock_guard<std::recursive_mutex> lock(FSocketSection);
  if (FConnected) throw EKSDBSocketException(SSocketAlreadyOpen);
  FSocket = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (FSocket < 0) throw EKSDBSocketException(SCannotCreateSocket);
  try {
    // The look-up and the connect share the time-out.
    const auto start = std::chrono::steady_clock::now();
    PrepareAddress(name, address, service, port, timeoutMs);
    uint32_t left = timeoutMs;
    if (timeoutMs != 0) {
      const auto spent =
          std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start).count();
      // With a limit of 5000 ms, a look-up of 1200 ms leaves 3800 for the connect. One that took
      // 5003 ms leaves 1, where the unsigned subtraction would wrap to a huge wait.
      left = spent >= timeoutMs ? 1 : timeoutMs - static_cast<uint32_t>(spent);
    }
    Connect(left, noDelay);
  } catch (...) {
    // A failure while closing is dropped so that the rethrow below delivers the original error.
    // The close also raises seDisconnect, even if the connection was never made.
    try {
      CloseSocket();
    } catch (...) {
    }
    throw;
  }
}

void TKSDBSocketWrapper::Connect(uint32_t timeoutMs, bool noDelay) {
  DoSocketEvent(seConnecting);
  int flags = fcntl(FSocket, F_GETFL, 0);
  // Non-blocking mode makes connect return at once with EINPROGRESS, which leaves the waiting to
  // poll and its time-out.
  fcntl(FSocket, F_SETFL, flags | O_NONBLOCK);
  if (noDelay) {
    int one = 1;
    setsockopt(FSocket, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    FNoDelaySet = true;
  }
  int rc = ::connect(FSocket, reinterpret_cast<const sockaddr*>(&FAddr), sizeof FAddr);
  // A failure reported at once is final (the pending error may be gone by
  // the time the socket polls writable).
  if (rc != 0 && errno != EINPROGRESS) RaiseLastSocketError("connect");
  // The saved flags go back before the wait, so later sends and receives block as usual.
  fcntl(FSocket, F_SETFL, flags);
  pollfd p{FSocket, POLLOUT, 0};
  int ready;
  do {
    ready = ::poll(&p, 1, static_cast<int>(timeoutMs));
  } while (ready < 0 && errno == EINTR);
  if (ready == 0) KSDBRaiseSocketError(KSDB_WSAETIMEDOUT, "connect");
  if (ready < 0) RaiseLastSocketError("connect");
  // A socket polls writable whether the connect succeeded or failed; SO_ERROR holds the outcome,
  // with 0 for success.
  int pending = 0;
  socklen_t len = sizeof pending;
  if (getsockopt(FSocket, SOL_SOCKET, SO_ERROR, &pending, &len) != 0) RaiseLastSocketError("getsockopt");
  if (pending != 0) KSDBRaiseSocketError(KSDBSocketErrorNumber(pending), "connect");
  // Set before the event so a connect handler can already send and receive. If that handler
  // throws, Open closes the socket.
  FConnected = true;
  DoSocketEvent(seConnect);
}

// Does nothing when already closed. The disconnect event comes first, while the handle and peer
// address can still be used by the handler.
void TKSDBSocketWrapper::CloseSocket() {
  std::lock_guard<std::recursive_mutex> lock(FSocketSection);
  if (FSocket < 0) return;
  DoSocketEvent(seDisconnect);
  int fd = FSocket;
  // The state is reset before the system close, so the wrapper counts as closed even if that call
  // fails and raises.
  FSocket = -1;
  FAddr = sockaddr_in{};
  FAddr.sin_family = AF_INET;
  FConnected = false;
  // EINTR is not retried: Linux has released the descriptor by then, and a second close could hit
  // one that another thread has just been given.
  if (::close(fd) != 0 && errno != EINTR) RaiseLastSocketError("closesocket");
}

void TKSDBSocketWrapper::DoSocketEvent(TKSDBSocketEvent event) {
  if (OnSocketEvent) OnSocketEvent(this, event);
}

void TKSDBSocketWrapper::DoErrorEvent(TKSDBSocketError error, int32_t& errorCode) {
  if (OnErrorEvent) OnErrorEvent(this, error, errorCode);
}

// Returns the bytes moved, which may be fewer than count, so callers must loop for a full message.
// Zero means not connected, a count of zero or less, or, when receiving, that the peer has closed.
// On an error the socket is closed, and the call raises unless the error handler cleared the code.
int32_t TKSDBSocketWrapper::Transfer(bool sending, void* buffer, int32_t count) {
  std::lock_guard<std::recursive_mutex> lock(FSocketSection);
  if (!FConnected || count <= 0) return 0;
  ssize_t n;
  do {
    // MSG_NOSIGNAL turns a write to a broken connection into an EPIPE error instead of a SIGPIPE
    // that would by default end the process.
    n = sending ? ::send(FSocket, buffer, static_cast<size_t>(count), MSG_NOSIGNAL)
                : ::recv(FSocket, buffer, static_cast<size_t>(count), 0);
  } while (n < 0 && errno == EINTR);
  if (n >= 0) return static_cast<int32_t>(n);
  int32_t code = KSDBSocketErrorNumber(errno);
  FLastErrorCode = static_cast<uint32_t>(code);
  // The handler gets the code by reference: setting it to 0 suppresses the exception and the
  // caller gets -1, while another value is raised in its place. FLastErrorCode keeps the original.
  DoErrorEvent(sending ? eeSend : eeReceive, code);
  CloseSocket();
  if (code != 0) KSDBRaiseSocketError(code, sending ? "send" : "recv");
  return -1;
}

int32_t TKSDBSocketWrapper::SendBuffer(const void* buffer, int32_t count) {
  return Transfer(true, const_cast<void*>(buffer), count);
}

int32_t TKSDBSocketWrapper::ReceiveBuffer(void* buffer, int32_t count) { return Transfer(false, buffer, count); }

// Takes no lock, so another thread can send during the wait. True means that a receive will not
// block, which includes a closed or failed connection as well as data. The largest unsigned value
// casts to -1, which poll takes as no limit.
bool TKSDBSocketWrapper::WaitForData(uint32_t milliseconds) {
  int fd = FSocket;
  if (fd < 0) return false;
  pollfd p{fd, POLLIN, 0};
  int ready;
  do {
    ready = ::poll(&p, 1, static_cast<int>(milliseconds));
  } while (ready < 0 && errno == EINTR);
  return ready > 0;
}

void TKSDBSocketWrapper::SetSendTimeout(uint32_t milliseconds) {
  std::lock_guard<std::recursive_mutex> lock(FSocketSection);
  if (FSocket < 0) return;
  // 2500 ms becomes 2 s and 500000 µs. Zero in both fields switches the limit off.
  timeval tv{static_cast<time_t>(milliseconds / 1000), static_cast<suseconds_t>((milliseconds % 1000) * 1000)};
  setsockopt(FSocket, SOL_SOCKET, SO_SNDTIMEO, &tv, sizeof tv);
}

// Expects the caller to hold FSocketSection, as the public methods using it do.
bool TKSDBSocketWrapper::LocalName(sockaddr_in& local) {
  socklen_t len = sizeof local;
  return FSocket >= 0 && getsockname(FSocket, reinterpret_cast<sockaddr*>(&local), &len) == 0;
}

std::string TKSDBSocketWrapper::LocalAddress() {
  std::lock_guard<std::recursive_mutex> lock(FSocketSection);
  sockaddr_in local{};
  if (!LocalName(local)) return std::string();
  return DottedAddress(local);
}

std::string TKSDBSocketWrapper::LocalHost() {
  std::lock_guard<std::recursive_mutex> lock(FSocketSection);
  if (FSocket < 0) return std::string();
  char name[257] = {};
  // One byte less than the array is offered, since a truncated name may come back without a
  // terminator.
  if (gethostname(name, 256) != 0) return std::string();
  return name;
}

int32_t TKSDBSocketWrapper::LocalPort() {
  std::lock_guard<std::recursive_mutex> lock(FSocketSection);
  sockaddr_in local{};
  return LocalName(local) ? ntohs(local.sin_port) : -1;
}

// Returns false when not connected but raises if the system cannot name the peer. Callers hold
// FSocketSection.
bool TKSDBSocketWrapper::PeerAddress(sockaddr_in& peer) {
  if (!FConnected) return false;
  socklen_t len = sizeof peer;
  if (getpeername(FSocket, reinterpret_cast<sockaddr*>(&peer), &len) != 0) RaiseLastSocketError("getpeername");
  return true;
}

std::string TKSDBSocketWrapper::RemoteAddress() {
  std::lock_guard<std::recursive_mutex> lock(FSocketSection);
  sockaddr_in peer{};
  if (!PeerAddress(peer)) return std::string();
  return DottedAddress(peer);
}

int32_t TKSDBSocketWrapper::RemotePort() {
  std::lock_guard<std::recursive_mutex> lock(FSocketSection);
  sockaddr_in peer{};
  return PeerAddress(peer) ? ntohs(peer.sin_port) : 0;
}

std::string TKSDBSocketWrapper::RemoteHost() {
  std::lock_guard<std::recursive_mutex> lock(FSocketSection);
  sockaddr_in peer{};
  if (!PeerAddress(peer)) return std::string();
  char host[NI_MAXHOST] = {};
  // NI_NAMEREQD makes a peer without a name fail, giving an empty result instead of its numeric
  // address.
  if (getnameinfo(reinterpret_cast<const sockaddr*>(&peer), sizeof peer, host, sizeof host, nullptr, 0,
                  NI_NAMEREQD) != 0)
    return std::string();
  return host;
}

// ---------------------------------------------------------------------------
// TKSDBCustomSocket

void TKSDBCustomSocket::CheckClosed() const {
  if (FOpened) throw EKSDBSocketException(SSocketOpen);
}

// Like the other setters, accepts an unchanged value even while open and refuses a real change
// then.
void TKSDBCustomSocket::SetPort(uint32_t value) {
  if (value == FPort) return;
  CheckClosed();
  FPort = value;
}

// The comparison ignores case, so a value differing only in case is dropped and the stored
// spelling stays.
void TKSDBCustomSocket::SetAddress(const std::string& value) {
  if (SameTextNoCase(value, FAddress)) return;
  CheckClosed();
  FAddress = value;
}

void TKSDBCustomSocket::SetHost(const std::string& value) {
  if (SameTextNoCase(value, FHost)) return;
  CheckClosed();
  FHost = value;
}

void TKSDBCustomSocket::SetService(const std::string& value) {
  if (SameTextNoCase(value, FService)) return;
  CheckClosed();
  FService = value;
}

void TKSDBCustomSocket::SetConnectTimeout(uint32_t value) {
  if (value == FConnectTimeout) return;
  CheckClosed();
  FConnectTimeout = value;
}

// FOpened follows the wrapper's events, not the open and close calls, and is updated before the
// user's handler runs, so the handler sees the new state.
void TKSDBCustomSocket::DoSocketEvent(TKSDBSocketWrapper* wrapper, TKSDBSocketEvent event) {
  switch (event) {
    case seConnecting:
      if (OnConnecting) OnConnecting(this, wrapper);
      break;
    case seConnect:
      FOpened = true;
      if (OnConnect) OnConnect(this, wrapper);
      break;
    case seDisconnect:
      FOpened = false;
      if (OnDisconnect) OnDisconnect(this, wrapper);
      break;
    case seListen:
      FOpened = true;
      if (OnListen) OnListen(this, wrapper);
      break;
    case seAccept:
      if (OnAccept) OnAccept(this, wrapper);
      break;
  }
}

void TKSDBCustomSocket::DoError(TKSDBSocketWrapper* wrapper, TKSDBSocketError error, int32_t& errorCode) {
  if (OnError) OnError(this, wrapper, error, errorCode);
}

// The callbacks hold a plain pointer to this socket, so they must be cleared before it goes away
// if the wrapper can still raise events.
void TKSDBCustomSocket::HookWrapper(TKSDBSocketWrapper& wrapper) {
  wrapper.OnSocketEvent = [this](TKSDBSocketWrapper* w, TKSDBSocketEvent e) { DoSocketEvent(w, e); };
  wrapper.OnErrorEvent = [this](TKSDBSocketWrapper* w, TKSDBSocketError e, int32_t& code) { DoError(w, e, code); };
}

// ---------------------------------------------------------------------------
// TKSDBClientSocket

TKSDBClientSocket::TKSDBClientSocket() : FClientSocketWrapper(std::make_unique<TKSDBClientSocketWrapper>()) {
  HookWrapper(*FClientSocketWrapper);
}

TKSDBClientSocket::~TKSDBClientSocket() {
  // Closing from here must not call back into a half-destroyed socket.
  FClientSocketWrapper->OnSocketEvent = nullptr;
  FClientSocketWrapper->OnErrorEvent = nullptr;
}

void TKSDBClientSocket::SetOpenedState(bool open, bool noDelay) {
  // Compares with the wrapper's real state, so opening an open socket or closing a closed one does
  // nothing and raises no event.
  if (FClientSocketWrapper->Connected() == open) return;
  if (open)
    FClientSocketWrapper->Open(Host(), Address(), Service(), Port(), ConnectTimeout(), noDelay);
  else
    FClientSocketWrapper->Close();
}

// ---------------------------------------------------------------------------
// TKSDBSocketChannel

TKSDBSocketChannel::TKSDBSocketChannel(const TKSDBChannelTarget& target) {
  FSocket.SetPort(target.Port);
  FSocket.SetHost(target.Host);
  FSocket.SetAddress(target.Address);
  FSocket.SetService(target.Service);
  FSocket.SetConnectTimeout(target.ConnectTimeoutMs);
  FSocket.Open(false);
  FSocket.SocketWrapper().SetSendTimeout(target.SendTimeoutMs);
}

// May send fewer bytes than asked; the caller sends the rest.
int32_t TKSDBSocketChannel::Send(const void* buffer, int32_t count) {
  return FSocket.SocketWrapper().SendBuffer(buffer, count);
}

int32_t TKSDBSocketChannel::Receive(void* buffer, int32_t count) {
  return FSocket.SocketWrapper().ReceiveBuffer(buffer, count);
}

bool TKSDBSocketChannel::WaitForData(uint32_t milliseconds) { return FSocket.SocketWrapper().WaitForData(milliseconds); }

bool TKSDBSocketChannel::Connected() const {
  return const_cast<TKSDBClientSocket&>(FSocket).SocketWrapper().Connected();
}

void TKSDBSocketChannel::Close() { FSocket.Close(); }

}  // namespace ksdb
