// The remote client: the session manager of a session that talks to a
// database server.
//
// TKSDBRemoteSession is the class the engine manager makes for every
// session (installed with SetSessionFactory); it is a local session until
// SetIsRemote(true) and then performs each engine operation as one request
// packet answered by one reply, over one byte channel (a client socket, or
// what a test puts in its place).
//
// Packets: a 27-byte header (signature digest, total size, compression
// byte, code, parameter size), then items of a 4-byte length and that many
// bytes, padded to a multiple of 8.  On an encrypted session bytes 20 to
// the end are enciphered in whole 8-byte blocks, except during the connect
// and reconnect exchanges.
//
// Replies are outside input: every size and length is checked before it is
// used.  A frame that cannot be a reply (signature, total size, result
// size) is a lost connection, 11276; bad content (an item past the end or
// longer than its destination, a number of another width, bad compressed
// data) is 15002.  Both close the connection; the session reconnects at its
// next request.
//
// Threads: the session lock (a re-entrant mutex) is held for each whole
// exchange, server callbacks included; the keep-alive thread pings inside
// it.  A callback handler may start exactly one request, AddPassword from
// the password callback; any other request it starts fails with 11285.
// One request takes at most 3 password callbacks and 10,000 callbacks in
// all: a server that asks for more is not one this client can satisfy, and
// the connection goes with 11285.
//
// Deadlines: before a reply begins, silence for the session's time-out asks
// the application (OnTimeout) whether to keep waiting, since a server may
// work a long time on a request.  Once its first byte is in, the rest must
// follow: the whole reply must arrive within the time-out plus a second for
// every 4 KB received, else the connection goes with 11276, whatever
// OnTimeout would say (a peer trickling bytes holds no caller).
//
// Secrets: the remote password, the encryption password and its digest,
// the login block and the items of requests 20, 80 and 90 are never put in
// a trace, a log or an exception text.  Traces carry the user name only.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "engine/access/params.h"
#include "engine/access/remote_socket.h"
#include "engine/sql/ksdbsql/parameter_block.h"
#include "engine/storage/ksdbcn/formats.h"
#include "engine/storage/ksdben/services.h"

namespace ksdb {

// This engine's protocol version, 4.48, as a currency value.
inline constexpr int64_t KSDB_REMOTE_ENGINE_VERSION = 44800;
// Buffers grow and shrink in steps of this; packets travel in chunks of it.
inline constexpr int32_t KSDB_REMOTE_BUFFER_STEP = 65536;
// The largest reply accepted, before and after inflation.
inline constexpr int32_t KSDB_REMOTE_MAX_PACKET = 64 * 1024 * 1024;
// The most parameter definitions a reply may carry.
inline constexpr int32_t KSDB_REMOTE_MAX_PARAMS = 1023;

// Server versions that switch items on.
inline constexpr int64_t KSDB_REMOTE_V409 = 40900;  // line and column of an error
inline constexpr int64_t KSDB_REMOTE_V411 = 41100;  // compression by request size
inline constexpr int64_t KSDB_REMOTE_V417 = 41700;  // keep-open flag of request 60
inline constexpr int64_t KSDB_REMOTE_V420 = 42000;  // request 41
inline constexpr int64_t KSDB_REMOTE_V423 = 42300;  // build number
inline constexpr int64_t KSDB_REMOTE_V438 = 43800;  // unique session ID

enum TTraceEventType : uint8_t { teConnect = 0, teReconnect = 1, teDisconnect = 2, teRequest = 3, teReply = 4 };

struct TKSDBTraceRecord {
  double DateTime = 0;
  TTraceEventType EventType = teConnect;
  uint32_t ElapsedTime = 0;
  bool RemoteEncryption = false;
  uint8_t RemoteCompression = 0;
  std::string RemoteHost;
  std::string RemoteAddress;
  int32_t RemotePort = 0;
  std::string RemoteService;
  std::string RemoteUser;
  uint16_t RemoteRequestID = 0;
  std::string RemoteRequestName;
  int32_t RemoteRequestSize = 0;
  uint16_t RemoteReplyResultID = 0;
  std::string RemoteReplyResultName;
  int32_t RemoteReplySize = 0;
};

// Who the client says it is: the computer's name, the process and the
// thread.  Tests set a fixed source.
struct TKSDBClientIdentity {
  std::string ComputerName;
  int32_t ProcessID = 0;
  int32_t ThreadID = 0;
};
using TKSDBClientIdentitySource = std::function<TKSDBClientIdentity()>;
// None: the system's values.
void KSDBSetClientIdentitySource(TKSDBClientIdentitySource source);
TKSDBClientIdentity KSDBClientIdentity();

// Makes the channel of a connect or reconnect; may raise.
using TKSDBChannelFactory = std::function<std::unique_ptr<TKSDBByteChannel>(const TKSDBChannelTarget& target)>;

// Requests that change nothing on the server: after a lost connection they
// are sent again even when they had gone out whole.
bool KSDBRemoteRequestChangesNothing(uint16_t code);

// One item of a remote request: Width bytes, or a string (Width 0), present
// only for servers of FromVersion or later.
struct TKSDBRemoteItem {
  int32_t Width = 0;
  int64_t FromVersion = 0;
  // A count (4 bytes) and that many strings.
  bool List = false;
  // Read only when the reply's first item, a flag, is not 0.
  bool WhenFound = false;
};
// A request of the administration family: its code, the items it sends and
// those it reads, in order.
struct TKSDBRemoteRequest {
  uint16_t Code = 0;
  std::vector<TKSDBRemoteItem> Sent;
  std::vector<TKSDBRemoteItem> Read;
};

// The values of one administration exchange: Items by item position (a
// list's entry stays empty), Lists in the order of the list items.
struct TKSDBRemoteValues {
  std::vector<std::string> Items;
  std::vector<std::vector<std::string>> Lists;
};
// The row of an administration request code; none for other codes.
const TKSDBRemoteRequest* KSDBRemoteAdminRequest(uint16_t code);
// The codes that have a row, in ascending order.
std::vector<uint16_t> KSDBRemoteAdminCodes();
// Every item and list of Request's reply, empty.
TKSDBRemoteValues KSDBEmptyRemoteValues(const TKSDBRemoteRequest& request);

// The parameters a reply carried: definitions, the record buffer of their
// slots, and the BLOB bytes that the slots' handles name.
struct TKSDBUnpackedParameters {
  std::vector<TKSDBFieldDefinition> Definitions;
  std::vector<uint8_t> RecordBuffer;
  std::vector<std::string> Blobs;
  TKSDBParameterBlock Block() const;
};

class TKSDBRemoteSession : public TKSDBSessionManager {
 public:
  using TLoginHandler = std::function<bool(std::string& userName, std::string& password)>;
  using TTimeoutHandler = std::function<void(bool& stayConnected)>;
  using TProgressHandler = std::function<void(int32_t numBytes, uint16_t percentDone)>;
  using TTraceHandler = std::function<void(const TKSDBTraceRecord& record)>;
  using TReconnectHandler = std::function<void(bool& continueReconnect, bool& stopAsking)>;

  explicit TKSDBRemoteSession(TKSDBEngineManager* owner);
  ~TKSDBRemoteSession() override;

  // --- Where and as whom (change while not connected) ----------------------
  const std::string& Host() const { return FHost; }
  void SetHost(const std::string& value) { FHost = value; }
  const std::string& Address() const { return FAddress; }
  void SetAddress(const std::string& value) { FAddress = value; }
  const std::string& Service() const { return FService; }
  void SetService(const std::string& value) { FService = value; }
  const std::string& UserName() const { return FUserName; }
  void SetUserName(const std::string& value) { FUserName = value; }
  const std::string& Password() const { return FPassword; }
  void SetPassword(const std::string& value) { FPassword = value; }
  bool Tracing() const { return FTracing; }
  void SetTracing(bool value) { FTracing = value; }
  // None: a client socket to the session's host, address or service.
  void SetChannelFactory(TKSDBChannelFactory factory) { FChannelFactory = std::move(factory); }

  uint32_t RemoteID() const { return FRemoteID; }
  const std::string& RemoteUniqueID() const { return FRemoteUniqueID; }
  const std::vector<uint8_t>& SendBufferBytes() const { return FSendBuffer; }
  int32_t SendBufferSize() const { return static_cast<int32_t>(FSendBuffer.size()); }

  // --- Hooks ---------------------------------------------------------------
  TLoginHandler OnLogin;
  TTimeoutHandler OnTimeout;
  TProgressHandler OnSend, OnReceive;
  TTraceHandler OnTrace;
  TReconnectHandler OnReconnect;

  // --- Connection ------------------------------------------------------------
  // Opens the connection and exchanges request 0; nothing when connected.
  void Connect();
  // Request 20, asking the login hook after a rejection; three rejections
  // end with 11287, a hook that declines with a silent abort.
  void Login();
  // Stops the keep-alive, sends 30 (no reply) and closes; never raises.
  void Logout();
  void SetSessionParams() override;
  // Request 41 to servers 4.20 and later.
  void RemoveAllRemoteMemoryTables();
  void Reconnect() override;
  // Asks the reconnect hook, then reconnects, or aborts silently.
  void HandleReconnect();
  bool CheckReconnect(bool& continueReconnect, bool& stopAsking);
  void Disconnect() override;
  // Closes the channel but leaves the session connected, so that the next
  // exchange fails and goes through the reconnect path (tests).
  void ChaosDisconnect();
  std::string GetRemoteLocation() const override;

  // --- Requests --------------------------------------------------------------
  void StartRemoteRequest() override;
  void EndRemoteRequest() override;
  void CheckForConnection(bool interactive) override;
  void SetRequestCode(uint16_t value) override;
  uint16_t GetRequestCode() const override { return FRequestHeader.RequestCode; }
  void BeginPack() override;
  void Pack(const void* buffer, int32_t bufferSize) override;
  void PackString(const std::string& text) override;
  void EndPack() override;
  void Send() override;
  bool SendRequest() override;
  void Receive(uint16_t& callbackType) override;
  void SendReceive() override;
  uint16_t GetResultCode() const override { return FReplyHeader.ResultCode; }
  const uint8_t* GetReceiveBuffer() const override { return FReceiveBuffer.data(); }
  int32_t Unpack(void* buffer, int32_t room) override;
  int32_t UnpackString(std::string& text) override;
  int32_t SkipUnpack();
  int32_t RemainingReplySize() const override { return FReplyHeader.TotalReplySize - FUnpackPos; }
  // A callback this caller cannot serve (11284) ends with 11285.
  void CheckForException() override;
  [[noreturn]] void RaiseBadReply() override;
  void AnswerCallback(const void* answer, int32_t size) override;
  [[noreturn]] void UnpackException() override;
  // Count, definitions, then each value's slot (a BLOB's slot carries its
  // length and handle, its bytes follow as one more item).
  void PackParameters(uint16_t count, const TKSDBFieldDefinition* definitions, const TKSDBParameterBlock& values);
  // More than Room definitions are refused (15002).
  void UnpackParameters(TKSDBUnpackedParameters& out, int32_t room = KSDB_REMOTE_MAX_PARAMS);

  // The administration pattern: one request of the family, items sent as
  // given and read as described (fixed items exactly their width); items
  // the server's version does not know are neither sent nor read (empty).
  std::vector<std::string> RemoteRequest(const TKSDBRemoteRequest& request, const std::vector<std::string>& sent);
  // The same with lists.  A local session sends nothing and gives every
  // item and list empty.
  TKSDBRemoteValues RemoteExchange(const TKSDBRemoteRequest& request, const TKSDBRemoteValues& sent);
  // The administration request of Code, by its row.
  TKSDBRemoteValues RemoteAdmin(uint16_t code, const TKSDBRemoteValues& sent);
  // Request 1251 with Params as its input; their output replaces them.
  // A local session sends nothing and leaves them.
  void CallRemoteProcedure(const std::string& procedureName, TKSDBParams& params);
  // 0 on a local session, which sends nothing.
  double GetRemoteDateTime();
  double GetRemoteUTCDateTime();

 private:
  // What a reconnect or a callback's answer keeps of the request it
  // interrupts, so that request can go out again.
  struct TSavedRequest {
    std::vector<uint8_t> SendBuffer;
    int32_t PackPos = 0;
    TKSDBRequestHeader RequestHeader{};
    TKSDBRequestHeader LastRequestHeader{};
    bool SentComplete = false;
    bool Repeatable = false;
  };
  enum class TPacketFault { Lost, Content };
  void BuildRequest(uint16_t code);
  // A new channel and the cipher; any failure is 11280.
  void OpenConnection(TTraceEventType eventType);
  void OpenChannel(TTraceEventType eventType);
  void PrepareCipher();
  void FreeCipher();
  // How far one reply has come: its first byte's tick and the bytes since.
  struct TReplyClock {
    bool Started = false;
    uint32_t Start = 0;
    int64_t Bytes = 0;
  };
  bool ReadExact(uint8_t* buffer, int32_t count, int32_t reportedSoFar, int32_t total, uint32_t& lastPercent,
                 TReplyClock& clock);
  void WaitReadable();
  // Once a reply has begun: waits for more of it within the reply's
  // deadline; false when the deadline has passed.
  bool WaitForMoreOfReply(const TReplyClock& clock);
  bool ReceiveReply();
  void BeginUnpack();
  int32_t ItemLength();
  void SendCallbackResponse(uint8_t answer);
  TSavedRequest SaveRequest();
  void RestoreRequest(TSavedRequest& saved);
  void PackIdentity(bool reconnecting);
  // EndPack, Send and Receive without a reconnect; the result code.
  uint16_t FinishExchange();
  std::vector<uint8_t> LoginBlock() const;
  bool DoLogin();
  double ReadDateTime(uint16_t code);
  void FireSend(int32_t numBytes, uint16_t percent);
  void FireReceive(int32_t numBytes, uint16_t percent);
  void Trace(TTraceEventType eventType, uint32_t start, uint16_t code = 0, int32_t size = 0);
  // Keeps a socket error's number for the engine error that reports it.
  void KeepSocketError(const EKSDBSocketException& e);
  [[noreturn]] void RaiseRemote(uint16_t code, const std::string& userName = {});
  [[noreturn]] void Fault(TPacketFault fault);

  std::string FHost;
  std::string FAddress = "127.0.0.1";
  std::string FService;
  std::string FUserName;
  std::string FPassword;
  bool FTracing = false;
  TKSDBChannelFactory FChannelFactory;
  std::unique_ptr<TKSDBByteChannel> FChannel;

  uint32_t FRemoteID = 0;
  std::string FRemoteUniqueID;
  bool FReconnectStopAsking = false;
  bool FInitializingConnection = false;
  bool FLoggedOut = false;
  uint32_t FConnectTick = 0;
  void* FEncryptData = nullptr;
  int32_t FEncryptDataSize = 0;

  std::recursive_mutex FSessionLock;
  int32_t FRequestDepth = 0;
  std::vector<uint8_t> FSendBuffer;
  int32_t FPackPos = 0;
  TKSDBRequestHeader FRequestHeader{};
  bool FSentComplete = false;
  std::vector<uint8_t> FReceiveBuffer;
  int32_t FUnpackPos = 0;
  TKSDBReplyHeader FReplyHeader{};
  int32_t FSocketErrorNumber = 0;

  // Inside a callback handler: which callback, and the request it may start.
  int32_t FHandlerDepth = 0;
  uint16_t FHandlerType = 0;
  std::unique_ptr<TSavedRequest> FNestedSaved;
  int32_t FNestedDepth = 0;
};

}  // namespace ksdb
