// Client sockets of the remote session: one blocking TCP/IPv4 socket.
//
// TKSDBSocketWrapper is a thin wrapper around one socket handle (address
// resolution, connect with a time-out, send, receive, wait for data, local
// and peer addresses, events and errors); TKSDBCustomSocket is the
// configurable socket object; TKSDBClientSocket owns one wrapper and opens
// it with its settings.  Every failure is an EKSDBSocketException; a failed
// system call hands its error number to the engine manager
// (SetSocketErrorNumber) first, so an engine error raised from it reports
// the number.  Error numbers are those of the socket interface the
// messages use (10060 time-out, 10061 refused, 11001 unknown host ...),
// mapped from errno through one table.
//
// Every send, receive, close and address query holds the wrapper's lock, so
// the application thread and the keep-alive thread never interleave within
// one call.  Sends never raise SIGPIPE.
//
// TKSDBByteChannel is the little interface the remote session reads and
// writes through; TKSDBSocketChannel puts it over a client socket, and tests
// put it over bytes of their own.
#pragma once

#include <netinet/in.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>

#include "engine/storage/ksdblb/base.h"
#include "platform/runtime/sysutils.h"

namespace ksdb {

class EKSDBSocketException : public ks::Exception {
 public:
  explicit EKSDBSocketException(std::string message, int32_t errorNumber = 0)
      : ks::Exception(std::move(message)), FErrorNumber(errorNumber) {}
  // The socket error number behind the message; 0 for the plain messages.
  int32_t ErrorNumber() const { return FErrorNumber; }

 private:
  int32_t FErrorNumber;
};

inline constexpr const char* SSocketError = "Socket error: %s (%s), on API '%s'";
inline constexpr const char* SSocketAlreadyOpen = "Socket already open";
inline constexpr const char* SCannotCreateSocket = "Cannot create new socket";
inline constexpr const char* SNoSocketAddress = "No socket address specified";
inline constexpr const char* SSocketOpen = "Cannot perform this operation when the socket is open";

// Socket error numbers as the messages show them.
inline constexpr int32_t KSDB_WSAETIMEDOUT = 10060;
inline constexpr int32_t KSDB_WSAECONNREFUSED = 10061;
inline constexpr int32_t KSDB_WSAHOST_NOT_FOUND = 11001;

// The socket error number for an errno value.
int32_t KSDBSocketErrorNumber(int errnoValue);

// Raises "Socket error: ..." for the number (its text from the system's
// message for the errno behind it) on Api, after SetSocketErrorNumber.
[[noreturn]] void KSDBRaiseSocketError(int32_t errorNumber, const char* api);

enum TKSDBSocketEvent : uint8_t { seConnecting, seConnect, seDisconnect, seListen, seAccept };
enum TKSDBSocketError : uint8_t { eeGeneral, eeSend, eeReceive, eeConnect, eeDisconnect, eeAccept };

// The look-up of a host name: its first IPv4 address, false when unknown.
// The system's resolver unless one is set (tests set a stand-in); an empty
// function restores the system's.
using TKSDBNameResolver = std::function<bool(const std::string& hostName, in_addr& address)>;
void KSDBSetNameResolver(TKSDBNameResolver resolver);

class TKSDBSocketWrapper;
using TKSDBSocketEventHandler = std::function<void(TKSDBSocketWrapper* wrapper, TKSDBSocketEvent event)>;
using TKSDBSocketErrorHandler =
    std::function<void(TKSDBSocketWrapper* wrapper, TKSDBSocketError error, int32_t& errorCode)>;

class TKSDBSocketWrapper : public TKSDBHandleObject {
 public:
  // -1: no socket.
  explicit TKSDBSocketWrapper(int socketHandle = -1);
  ~TKSDBSocketWrapper() override;
  TKSDBSocketWrapper(const TKSDBSocketWrapper&) = delete;
  TKSDBSocketWrapper& operator=(const TKSDBSocketWrapper&) = delete;

  // A host name wins over an address; a service name gives the port.
  void Open(const std::string& name, const std::string& address, const std::string& service, uint32_t port,
            uint32_t timeoutMs, bool noDelay);
  void Close() { CloseSocket(); }
  void Lock() { FSocketSection.lock(); }
  void Unlock() { FSocketSection.unlock(); }

  // One send or receive call; the bytes moved, 0 when not connected.  A
  // failure closes the socket and raises, unless the error handler cleared
  // the code (then -1).
  int32_t SendBuffer(const void* buffer, int32_t count);
  int32_t ReceiveBuffer(void* buffer, int32_t count);
  // True when data (or the peer's close) can be read within the time.
  bool WaitForData(uint32_t milliseconds);
  // A send that cannot finish within the time fails (0: no limit).
  void SetSendTimeout(uint32_t milliseconds);

  // The host's first IPv4 address in network order; false when unknown, or
  // when no answer came within TimeoutMs (0: no limit).
  static bool LookupName(const std::string& hostName, in_addr& address, uint32_t timeoutMs = 0);
  // The port of a "tcp" service in host order; 0 when unknown.
  static uint16_t LookupService(const std::string& serviceName);

  int Socket() const { return FSocket; }
  bool Connected() const { return FConnected; }
  const sockaddr_in& Addr() const { return FAddr; }
  uint32_t LastErrorCode() const { return FLastErrorCode; }
  bool NoDelaySet() const { return FNoDelaySet; }
  std::string LocalAddress();
  std::string LocalHost();
  int32_t LocalPort();
  std::string RemoteAddress();
  int32_t RemotePort();
  std::string RemoteHost();

  TKSDBSocketEventHandler OnSocketEvent;
  TKSDBSocketErrorHandler OnErrorEvent;

 protected:
  virtual void Connect(uint32_t timeoutMs, bool noDelay);
  virtual void CloseSocket();
  virtual void DoSocketEvent(TKSDBSocketEvent event);
  virtual void DoErrorEvent(TKSDBSocketError error, int32_t& errorCode);

 private:
  void PrepareAddress(const std::string& name, const std::string& address, const std::string& service,
                      uint32_t port, uint32_t timeoutMs);
  int32_t Transfer(bool sending, void* buffer, int32_t count);
  bool PeerAddress(sockaddr_in& peer);
  bool LocalName(sockaddr_in& local);

  int FSocket;
  bool FConnected;
  sockaddr_in FAddr{};
  std::recursive_mutex FSocketSection;
  uint32_t FLastErrorCode = 0;
  bool FNoDelaySet = false;
};

class TKSDBClientSocketWrapper : public TKSDBSocketWrapper {
 public:
  TKSDBClientSocketWrapper() : TKSDBSocketWrapper(-1) {}
};

class TKSDBCustomSocket : public TKSDBBaseObject {
 public:
  TKSDBCustomSocket() = default;

  bool Opened() const { return FOpened; }
  void SetOpened(bool value) {
    if (value != FOpened) SetOpenedState(value, false);
  }
  void Open(bool noDelay = false) { SetOpenedState(true, noDelay); }
  void Close() { SetOpenedState(false, false); }

  // Each change needs a closed socket ("Cannot perform this operation when
  // the socket is open"); texts differing only in letter case are no change.
  uint32_t Port() const { return FPort; }
  void SetPort(uint32_t value);
  const std::string& Address() const { return FAddress; }
  void SetAddress(const std::string& value);
  const std::string& Host() const { return FHost; }
  void SetHost(const std::string& value);
  const std::string& Service() const { return FService; }
  void SetService(const std::string& value);
  uint32_t ConnectTimeout() const { return FConnectTimeout; }
  void SetConnectTimeout(uint32_t value);

  std::function<void(TKSDBCustomSocket*, TKSDBSocketWrapper*)> OnConnect, OnConnecting, OnDisconnect, OnListen,
      OnAccept;
  std::function<void(TKSDBCustomSocket*, TKSDBSocketWrapper*, TKSDBSocketError, int32_t&)> OnError;

 protected:
  virtual void SetOpenedState(bool open, bool noDelay) = 0;
  virtual void DoSocketEvent(TKSDBSocketWrapper* wrapper, TKSDBSocketEvent event);
  virtual void DoError(TKSDBSocketWrapper* wrapper, TKSDBSocketError error, int32_t& errorCode);
  void HookWrapper(TKSDBSocketWrapper& wrapper);
  void CheckClosed() const;

 private:
  bool FOpened = false;
  uint32_t FPort = 0;
  std::string FAddress;
  std::string FHost;
  std::string FService;
  uint32_t FConnectTimeout = 15000;
};

class TKSDBClientSocket : public TKSDBCustomSocket {
 public:
  TKSDBClientSocket();
  ~TKSDBClientSocket() override;
  TKSDBClientSocketWrapper& SocketWrapper() { return *FClientSocketWrapper; }

 protected:
  void SetOpenedState(bool open, bool noDelay) override;

 private:
  std::unique_ptr<TKSDBClientSocketWrapper> FClientSocketWrapper;
};

// What the remote session reads and writes through.
class TKSDBByteChannel {
 public:
  virtual ~TKSDBByteChannel() = default;
  // Bytes moved by one call; 0 or less when nothing could be moved (a
  // receive of 0: the peer closed).  May raise.
  virtual int32_t Send(const void* buffer, int32_t count) = 0;
  virtual int32_t Receive(void* buffer, int32_t count) = 0;
  virtual bool WaitForData(uint32_t milliseconds) = 0;
  virtual bool Connected() const = 0;
  virtual void Close() = 0;
};

// Where the session connects: the session's settings.
struct TKSDBChannelTarget {
  std::string Host;
  std::string Address;
  std::string Service;
  uint32_t Port = 0;
  uint32_t ConnectTimeoutMs = 15000;
  uint32_t SendTimeoutMs = 0;
};

// A byte channel over a newly opened client socket.
class TKSDBSocketChannel : public TKSDBByteChannel {
 public:
  // Opens the socket (raises its EKSDBSocketException).
  explicit TKSDBSocketChannel(const TKSDBChannelTarget& target);
  int32_t Send(const void* buffer, int32_t count) override;
  int32_t Receive(void* buffer, int32_t count) override;
  bool WaitForData(uint32_t milliseconds) override;
  bool Connected() const override;
  void Close() override;

 private:
  TKSDBClientSocket FSocket;
};

}  // namespace ksdb
