// Request packets, the exchange of a request and its reply, server
// callbacks and the reading of reply items.
#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <limits>

#include "engine/access/remote_session.h"
#include "engine/storage/ksdben/engine_manager.h"
#include "engine/storage/ksdblb/threads.h"

namespace ksdb {

namespace {

constexpr int32_t kHeaderSize = static_cast<int32_t>(sizeof(TKSDBRequestHeader));
// Requests of up to this many parameter bytes are never compressed, and
// those up to kLevelOneBytes only at level 1 (servers 4.11 and later).
constexpr int32_t kPlainBytes = 16;
constexpr int32_t kLevelOneBytes = 1024;
// Once a reply has begun it must keep coming at this rate, past the
// session's time-out: a peer that trickles bytes cannot hold the caller.
constexpr int64_t kMinReplyBytesPerSecond = 4096;
// Server callbacks one request may take.
constexpr int32_t kMaxPasswordCallbacks = 3;
constexpr int32_t kMaxCallbacks = 10000;
// The longest text of an error reply kept, in bytes.
constexpr size_t kMaxServerText = 1024;

size_t BufferSizeFor(int64_t bytes) {
  const int64_t step = KSDB_REMOTE_BUFFER_STEP;
  return static_cast<size_t>(std::max<int64_t>(step, (bytes + step - 1) / step * step));
}

void Grow(std::vector<uint8_t>& buffer, int64_t bytes) {
  if (static_cast<int64_t>(buffer.size()) < bytes) buffer.resize(BufferSizeFor(bytes));
}

void Shrink(std::vector<uint8_t>& buffer) {
  if (buffer.size() > static_cast<size_t>(KSDB_REMOTE_BUFFER_STEP)) {
    buffer.resize(KSDB_REMOTE_BUFFER_STEP);
    buffer.shrink_to_fit();
  }
}

bool SignatureAccepted(const uint8_t bytes[16]) {
  uint8_t own[16], builtIn[16];
  KSDBMD5DigestToBytes(KSDBGetEngineManager()->SignatureDigest(), own);
  KSDBMD5DigestToBytes(TKSDBEngineManager::DefaultSignatureDigest(), builtIn);
  return std::memcmp(bytes, own, 16) == 0 || std::memcmp(bytes, builtIn, 16) == 0;
}

// The requests whose items carry a password (a table password, or a server
// user's): never sent on a session that is not encrypted.
bool CarriesPassword(uint16_t code) {
  switch (code) {
    case REQUEST_ADDPASSWORD:
    case REQUEST_DELPASSWORD:
    case REQUEST_MODIFYUSERPASSWORD:
    case REQUEST_ADDUSER:
    case REQUEST_MODIFYUSER:
      return true;
    default:
      return false;
  }
}

bool AsksForInflation(uint8_t compression) {
  return (compression >= 1 && compression <= 9) || (compression >= 10 && compression % 10 != 0);
}

}  // namespace

TKSDBRemoteSession::TSavedRequest TKSDBRemoteSession::SaveRequest() {
  TSavedRequest saved;
  saved.SendBuffer = FSendBuffer;
  saved.PackPos = FPackPos;
  saved.RequestHeader = FRequestHeader;
  saved.LastRequestHeader = LastRequestHeader();
  saved.SentComplete = FSentComplete;
  saved.Repeatable = RequestRepeatable();
  return saved;
}

void TKSDBRemoteSession::RestoreRequest(TSavedRequest& saved) {
  FSendBuffer = std::move(saved.SendBuffer);
  FPackPos = saved.PackPos;
  FRequestHeader = saved.RequestHeader;
  SetLastRequestHeader(saved.LastRequestHeader);
  FSentComplete = saved.SentComplete;
  SetRequestRepeatable(saved.Repeatable);
}

// ---------------------------------------------------------------------------
// Errors

void TKSDBRemoteSession::KeepSocketError(const EKSDBSocketException& e) {
  FSocketErrorNumber = e.ErrorNumber();
  // The number waits here, not engine-wide, until this session raises its
  // own error: a swallowed failure (a ping's) must not reach another error.
  std::lock_guard<std::recursive_mutex> lock(KSDBErrorSection());
  if (KSDBPendingSocketError() == e.ErrorNumber()) KSDBSetPendingSocketError(0);
}

void TKSDBRemoteSession::RaiseRemote(uint16_t code, const std::string& userName) {
  std::lock_guard<std::recursive_mutex> lock(KSDBErrorSection());
  KSDBSetPendingSocketError(FSocketErrorNumber);
  FSocketErrorNumber = 0;
  KSDBRaiseError(code, {.RemoteName = GetRemoteLocation(), .UserName = userName});
}

void TKSDBRemoteSession::Fault(TPacketFault fault) {
  Disconnect();
  if (fault == TPacketFault::Lost) RaiseRemote(KSDB_REMOTECOMMLOST);
  FSocketErrorNumber = 0;
  KSDBRaiseError(KSDB_UNCOMPRESS);
}

// ---------------------------------------------------------------------------
// The session lock

void TKSDBRemoteSession::StartRemoteRequest() {
  FSessionLock.lock();
  ++FRequestDepth;
}

void TKSDBRemoteSession::EndRemoteRequest() {
  if (FNestedSaved && FRequestDepth == FNestedDepth) {
    // The one request a callback handler may start is over: the request it
    // interrupted carries on from its own buffer.
    RestoreRequest(*FNestedSaved);
    FNestedSaved.reset();
  }
  // Only the outermost exchange shrinks the buffers: an inner one (a
  // callback handler's) leaves the interrupted request's bytes alone.
  if (--FRequestDepth == 0) {
    Shrink(FSendBuffer);
    Shrink(FReceiveBuffer);
    SetReceiveBufferSizeValue(static_cast<uint32_t>(FReceiveBuffer.size()));
  }
  FSessionLock.unlock();
}

// ---------------------------------------------------------------------------
// Building a request

void TKSDBRemoteSession::SetRequestCode(uint16_t value) {
  if (CarriesPassword(value) && !IsEncrypted()) RaiseRemote(KSDB_REMOTEPLAINPASSWORD);
  if (FHandlerDepth > 0) {
    // A callback handler runs while the server waits for its answer: the
    // one request it may send is the password callback's AddPassword.
    if (FHandlerType != 0 || value != REQUEST_ADDPASSWORD || FNestedSaved) RaiseRemote(KSDB_REMOTECALLBACKERR);
    FNestedSaved = std::make_unique<TSavedRequest>(SaveRequest());
    FNestedDepth = FRequestDepth;
  }
  BuildRequest(value);
}

void TKSDBRemoteSession::BuildRequest(uint16_t code) { FRequestHeader.RequestCode = code; }

void TKSDBRemoteSession::BeginPack() {
  Grow(FSendBuffer, kHeaderSize);
  FPackPos = kHeaderSize;
  FRequestHeader.RequestParamSize = 0;
  SetRequestRepeatable(false);
}

void TKSDBRemoteSession::Pack(const void* buffer, int32_t bufferSize) {
  if (bufferSize < 0) bufferSize = 0;
  const int64_t end = static_cast<int64_t>(FPackPos) + 4 + bufferSize;
  if (end > KSDB_REMOTE_MAX_PACKET)
    KSDBRaiseError(KSDB_REQUESTBUILD, {.Message = "the request is larger than a packet may be"});
  Grow(FSendBuffer, end);
  std::memcpy(FSendBuffer.data() + FPackPos, &bufferSize, 4);
  if (bufferSize > 0) std::memcpy(FSendBuffer.data() + FPackPos + 4, buffer, static_cast<size_t>(bufferSize));
  FPackPos += 4 + bufferSize;
  FRequestHeader.RequestParamSize += 4 + bufferSize;
}

void TKSDBRemoteSession::PackString(const std::string& text) {
  Pack(text.data(), static_cast<int32_t>(text.size()));
}

void TKSDBRemoteSession::EndPack() {
  const uint8_t configured = Compression();
  const int32_t paramBytes = FRequestHeader.RequestParamSize;
  uint8_t level = configured;
  if (RemoteEngineVersion() >= KSDB_REMOTE_V411 && configured != 0)
    level = paramBytes <= kPlainBytes ? 0 : paramBytes <= kLevelOneBytes ? 1 : configured;
  if (level != 0) {
    void* out = nullptr;
    int32_t outBytes = 0;
    EngineManager()->Compress(FSendBuffer.data() + kHeaderSize, paramBytes, level, out, outBytes);
    std::unique_ptr<void, decltype(&std::free)> owned(out, &std::free);
    Grow(FSendBuffer, static_cast<int64_t>(kHeaderSize) + outBytes);
    if (outBytes > 0) std::memcpy(FSendBuffer.data() + kHeaderSize, out, static_cast<size_t>(outBytes));
    FRequestHeader.RequestParamSize = outBytes;
  }
  const int32_t used = kHeaderSize + FRequestHeader.RequestParamSize;
  int32_t total = (used + 7) / 8 * 8;
  // The cipher takes whole 8-byte blocks from byte 20, so the last 4 bytes
  // of a packet go out as they are.  A request that carries a password gets
  // 8 more bytes of padding when its items reach into them: the server reads
  // only RequestParamSize bytes of items and ignores the rest.
  if (IsEncrypted() && !FInitializingConnection && CarriesPassword(FRequestHeader.RequestCode) &&
      total - used < 4)
    total += 8;
  Grow(FSendBuffer, total);
  std::memset(FSendBuffer.data() + used, 0, static_cast<size_t>(total - used));
  KSDBMD5DigestToBytes(EngineManager()->SignatureDigest(), FRequestHeader.RequestSignature);
  FRequestHeader.TotalRequestSize = total;
  FRequestHeader.RequestCompression = static_cast<uint8_t>(level + (level != configured ? 10 * configured : 0));
  std::memcpy(FSendBuffer.data(), &FRequestHeader, kHeaderSize);
  SetLastRequestHeader(FRequestHeader);
  if (IsEncrypted() && !FInitializingConnection) {
    PrepareCipher();
    EngineManager()->Encrypt(FEncryptData, FSendBuffer.data() + 20, total - 20);
  }
}

void TKSDBRemoteSession::PackParameters(uint16_t count, const TKSDBFieldDefinition* definitions,
                                        const TKSDBParameterBlock& values) {
  std::vector<const TKSDBFieldDefinition*> list;
  for (uint16_t i = 0; i < count; ++i) list.push_back(&definitions[i]);
  PackParameterBlock(count, list.data(), values.RecordBuffer, values.RecordSize, values.Blobs);
}

// ---------------------------------------------------------------------------
// Sending

void TKSDBRemoteSession::FireSend(int32_t numBytes, uint16_t percent) {
  if (OnSend && !Pinging()) OnSend(numBytes, percent);
}

void TKSDBRemoteSession::FireReceive(int32_t numBytes, uint16_t percent) {
  if (OnReceive && !Pinging()) OnReceive(numBytes, percent);
}

bool TKSDBRemoteSession::SendRequest() {
  FSentComplete = false;
  if (!FChannel) return false;
  const uint32_t start = KSDBGetTickCount();
  const int32_t total = FRequestHeader.TotalRequestSize;
  int32_t sent = 0;
  uint32_t reported = 0;
  try {
    FireSend(0, 0);
    while (FChannel->Connected() && sent < total) {
      int32_t n = FChannel->Send(FSendBuffer.data() + sent, std::min(total - sent, KSDB_REMOTE_BUFFER_STEP));
      if (n <= 0) break;
      sent += n;
      const uint32_t percent = static_cast<uint32_t>(static_cast<int64_t>(sent) * 100 / total);
      if (percent >= reported + GetProgressPercent()) {
        FireSend(sent, static_cast<uint16_t>(percent));
        reported = percent;
      }
    }
    if (sent != total) return false;
    FSentComplete = true;
    FireSend(total, 100);
    Trace(teRequest, start, FRequestHeader.RequestCode, total);
  } catch (const EKSDBSocketException& e) {
    KeepSocketError(e);
    return false;
  } catch (const std::exception&) {
    return false;
  }
  return true;
}

void TKSDBRemoteSession::Send() {
  if (SendRequest()) return;
  Disconnect();
  RaiseRemote(KSDB_REMOTECOMMLOST);
}

// ---------------------------------------------------------------------------
// Receiving

void TKSDBRemoteSession::WaitReadable() {
  for (;;) {
    if (FChannel->WaitForData(static_cast<uint32_t>(TimeOut()) * 1000u)) return;
    // Silence, before a reply or inside one: the application may keep
    // waiting, else the connection goes.
    bool stay = false;
    if (OnTimeout) OnTimeout(stay);
    if (!stay) {
      Disconnect();
      throw ks::EAbort();
    }
    if (!FChannel || !FChannel->Connected()) return;
  }
}

bool TKSDBRemoteSession::WaitForMoreOfReply(const TReplyClock& clock) {
  const int64_t allowed = static_cast<int64_t>(TimeOut()) * 1000 + clock.Bytes * 1000 / kMinReplyBytesPerSecond;
  const int64_t left = allowed - static_cast<int64_t>(KSDBTickDiff(clock.Start, KSDBGetTickCount()));
  if (left <= 0) return false;
  return FChannel->WaitForData(static_cast<uint32_t>(std::min<int64_t>(left, std::numeric_limits<uint32_t>::max())));
}

bool TKSDBRemoteSession::ReadExact(uint8_t* buffer, int32_t count, int32_t reportedSoFar, int32_t total,
                                   uint32_t& lastPercent, TReplyClock& clock) {
  int32_t got = 0;
  try {
    while (got < count) {
      if (!FChannel || !FChannel->Connected()) return false;
      if (!clock.Started)
        WaitReadable();
      else if (!WaitForMoreOfReply(clock))
        return false;  // the reply is overdue
      if (!FChannel || !FChannel->Connected()) return false;
      int32_t n = FChannel->Receive(buffer + got, std::min(count - got, KSDB_REMOTE_BUFFER_STEP));
      if (n <= 0) return false;  // the server closed the connection
      if (!clock.Started) {
        clock.Started = true;
        clock.Start = KSDBGetTickCount();
      }
      clock.Bytes += n;
      got += n;
      if (total > 0) {
        const uint32_t percent = static_cast<uint32_t>(static_cast<int64_t>(reportedSoFar + got) * 100 / total);
        if (percent >= lastPercent + GetProgressPercent()) {
          FireReceive(reportedSoFar + got, static_cast<uint16_t>(percent));
          lastPercent = percent;
        }
      }
    }
  } catch (const EKSDBSocketException& e) {
    KeepSocketError(e);
    return false;
  }
  return true;
}

bool TKSDBRemoteSession::ReceiveReply() {
  const uint32_t start = KSDBGetTickCount();
  if (!FChannel) return false;
  FireReceive(0, 0);
  uint8_t frame[20];
  uint32_t lastPercent = 0;
  TReplyClock clock;
  if (!ReadExact(frame, 16, 0, 0, lastPercent, clock) || !SignatureAccepted(frame)) return false;
  if (!ReadExact(frame + 16, 4, 0, 0, lastPercent, clock)) return false;
  int32_t total = 0;
  std::memcpy(&total, frame + 16, 4);
  // Checked before any buffer is sized for it.
  if (total < kHeaderSize || total % 8 != 0 || total > KSDB_REMOTE_MAX_PACKET) return false;
  Grow(FReceiveBuffer, total);
  SetReceiveBufferSizeValue(static_cast<uint32_t>(FReceiveBuffer.size()));
  std::memcpy(FReceiveBuffer.data(), frame, 20);
  if (!ReadExact(FReceiveBuffer.data() + 20, total - 20, 20, total, lastPercent, clock)) return false;
  FireReceive(total, 100);
  BeginUnpack();
  Trace(teReply, start, FReplyHeader.ResultCode, FReplyHeader.TotalReplySize);
  return true;
}

void TKSDBRemoteSession::BeginUnpack() {
  const int32_t total = *reinterpret_cast<const int32_t*>(FReceiveBuffer.data() + 16);
  const bool deciphered = IsEncrypted() && !FInitializingConnection;
  if (deciphered) {
    PrepareCipher();
    EngineManager()->Decrypt(FEncryptData, FReceiveBuffer.data() + 20, total - 20);
  }
  std::memcpy(&FReplyHeader, FReceiveBuffer.data(), kHeaderSize);
  FUnpackPos = kHeaderSize;
  const int32_t resultSize = FReplyHeader.ResultSize;
  // Deciphered with another key, the size reads as noise: that is content
  // gone wrong rather than a broken frame.
  if (resultSize < 0 || resultSize > total - kHeaderSize)
    Fault(deciphered ? TPacketFault::Content : TPacketFault::Lost);
  if (AsksForInflation(FReplyHeader.ReplyCompression)) {
    void* out = nullptr;
    int32_t outBytes = 0;
    try {
      EngineManager()->Decompress(FReceiveBuffer.data() + kHeaderSize, resultSize, out, outBytes,
                                  KSDB_REMOTE_MAX_PACKET - kHeaderSize);
    } catch (const std::exception&) {
      Fault(TPacketFault::Content);
    }
    std::unique_ptr<void, decltype(&std::free)> owned(out, &std::free);
    FReceiveBuffer.assign(BufferSizeFor(static_cast<int64_t>(kHeaderSize) + outBytes), 0);
    SetReceiveBufferSizeValue(static_cast<uint32_t>(FReceiveBuffer.size()));
    if (outBytes > 0) std::memcpy(FReceiveBuffer.data() + kHeaderSize, out, static_cast<size_t>(outBytes));
    FReplyHeader.ResultSize = outBytes;
  }
  FReplyHeader.TotalReplySize = kHeaderSize + FReplyHeader.ResultSize;
  std::memcpy(FReceiveBuffer.data(), &FReplyHeader, kHeaderSize);
}

void TKSDBRemoteSession::SendCallbackResponse(uint8_t answer) { AnswerCallback(&answer, 1); }

void TKSDBRemoteSession::RaiseBadReply() { Fault(TPacketFault::Content); }

void TKSDBRemoteSession::AnswerCallback(const void* answer, int32_t size) {
  // The answer takes the send buffer for a moment: the request it answers
  // must stay there, whole, for a resend.
  TSavedRequest saved = SaveRequest();
  try {
    BuildRequest(REQUEST_CALLBACKRESPONSE);
    BeginPack();
    Pack(answer, size);
    EndPack();
    Send();
  } catch (...) {
    RestoreRequest(saved);
    throw;
  }
  RestoreRequest(saved);
}

void TKSDBRemoteSession::Receive(uint16_t& callbackType) {
  callbackType = 0;
  std::exception_ptr handlerError;
  int32_t passwordCallbacks = 0, callbacks = 0;
  for (;;) {
    if (!ReceiveReply()) {
      Disconnect();
      RaiseRemote(KSDB_REMOTECOMMLOST);
    }
    if (FReplyHeader.ResultCode != KSDB_REMOTECALLBACK) break;
    UnpackExact(&callbackType, 2);
    if (callbackType != 0 && callbackType != 7) return;
    // A server that keeps asking would hold the caller for ever.
    if (++callbacks > kMaxCallbacks || (callbackType == 0 && ++passwordCallbacks > kMaxPasswordCallbacks)) {
      Disconnect();
      RaiseRemote(KSDB_REMOTECALLBACKERR);
    }
    std::string status;
    uint16_t percent = 0;
    uint8_t abortByte = 0;
    if (callbackType == 7) {
      UnpackString(status);
      UnpackExact(&percent, 2);
      UnpackExact(&abortByte, 1);
    }
    bool answer = abortByte != 0;
    ++FHandlerDepth;
    FHandlerType = callbackType;
    try {
      if (callbackType == 0)
        answer = AskForPassword();
      else
        DoProcedureProgress(status, percent, answer);
    } catch (...) {
      // The server waits for an answer whatever the handler did: it gets
      // "no" (or "abort"), and the handler's error follows the final reply.
      if (!handlerError) handlerError = std::current_exception();
      answer = callbackType == 7;
    }
    --FHandlerDepth;
    SendCallbackResponse(answer ? 1 : 0);
  }
  if (handlerError) std::rethrow_exception(handlerError);
}

bool KSDBRemoteRequestChangesNothing(uint16_t code) {
  switch (code) {
    case REQUEST_SESSIONPARAMS:
    case REQUEST_GETDATETIME:
    case REQUEST_GETUTCDATETIME:
    // Reads and positioning; a next-record request carries its position, so
    // a resend reads on from where the last reply ended.
    case REQUEST_SETTOBEGIN:
    case REQUEST_SETTOEND:
    case REQUEST_SETTORECNO:
    case REQUEST_CLONECURRECORD:
    case REQUEST_GETNEXTRECORD:
    case REQUEST_GETPRIORRECORD:
    case REQUEST_REFRESH:
    case REQUEST_SETTOBOOKMARK:
    case REQUEST_TABLESIZE:
    case REQUEST_TEXTINDEXPARAMS:
    // Creating, opening and preparing leave at worst a spare handle that
    // logout frees.
    case REQUEST_CREATECURSOR:
    case REQUEST_OPENCURSOR:
    case REQUEST_OPENBLOB:
    case REQUEST_CREATESTMT:
    case REQUEST_PREPARESTMT:
    // Closes and frees change nothing twice.
    case REQUEST_CLOSECURSOR:
    case REQUEST_FREECURSOR:
    case REQUEST_FREEALLBLOBS:
    case REQUEST_FREESTMT:
    // The administration family's reads.
    case REQUEST_GETUSERNAMES:
    case REQUEST_GETUSER:
    case REQUEST_GETDBNAMES:
    case REQUEST_GETDB:
    case REQUEST_GETDBUSERNAMES:
    case REQUEST_GETDBUSER:
    case REQUEST_GETPROCNAMES:
    case REQUEST_GETPROC:
    case REQUEST_GETPROCUSERNAMES:
    case REQUEST_GETPROCUSER:
    case REQUEST_GETEVENTNAMES:
    case REQUEST_GETEVENT:
    case REQUEST_GETCONFIG:
    case REQUEST_GETLOGCOUNT:
    case REQUEST_GETLOGRECORD:
    case REQUEST_GETUPTIME:
    case REQUEST_GETMEMORYUSAGE:
    case REQUEST_GETSERVERNAME:
    case REQUEST_GETSERVERDESC:
    case REQUEST_GETMAINADDRESS:
    case REQUEST_GETADMINADDRESS:
    case REQUEST_GETMAINPORT:
    case REQUEST_GETADMINPORT:
    case REQUEST_GETMAINTHREADCACHESIZE:
    case REQUEST_GETADMINTHREADCACHESIZE:
    case REQUEST_GETSESSIONS:
    case REQUEST_GETCONNECTEDSESSIONS:
    case REQUEST_GETSESSIONINFO:
      return true;
    default:
      return false;
  }
}

void TKSDBRemoteSession::SendReceive() {
  bool reconnected = false;
  for (;;) {
    try {
      Send();
      uint16_t callbackType = 0;
      Receive(callbackType);
      return;
    } catch (const ks::EAbort&) {
      RaiseRemote(KSDB_REMOTECOMMLOST);
    } catch (const EKSDBEngineError& e) {
      if (e.ErrorCode() != KSDB_REMOTECOMMLOST || reconnected || FLoggedOut) throw;
    }
    reconnected = true;
    const bool wentOutWhole = FSentComplete;
    const bool repeatable = RequestRepeatable() || KSDBRemoteRequestChangesNothing(FRequestHeader.RequestCode);
    try {
      HandleReconnect();
    } catch (const ks::EAbort&) {
      RaiseRemote(KSDB_REMOTECOMMLOST);
    }
    // A request that reached the server whole may have been carried out:
    // only one that changes nothing goes again.
    if (wentOutWhole && !repeatable) RaiseRemote(KSDB_REMOTECOMMLOST);
  }
}

void TKSDBRemoteSession::CheckForConnection(bool interactive) {
  if (Connected()) return;
  // A session that has logged out is over.
  if (FLoggedOut) RaiseRemote(KSDB_REMOTECOMMLOST);
  if (interactive)
    HandleReconnect();
  else
    Reconnect();
}

// ---------------------------------------------------------------------------
// Reading the reply

int32_t TKSDBRemoteSession::ItemLength() {
  const int64_t total = FReplyHeader.TotalReplySize;
  if (static_cast<int64_t>(FUnpackPos) + 4 > total) Fault(TPacketFault::Content);
  int32_t length = 0;
  std::memcpy(&length, FReceiveBuffer.data() + FUnpackPos, 4);
  if (length < 0 || static_cast<int64_t>(FUnpackPos) + 4 + length > total) Fault(TPacketFault::Content);
  return length;
}

int32_t TKSDBRemoteSession::Unpack(void* buffer, int32_t room) {
  const int32_t length = ItemLength();
  if (length > room) Fault(TPacketFault::Content);
  if (length > 0) std::memcpy(buffer, FReceiveBuffer.data() + FUnpackPos + 4, static_cast<size_t>(length));
  FUnpackPos += 4 + length;
  return length;
}

int32_t TKSDBRemoteSession::UnpackString(std::string& text) {
  const int32_t length = ItemLength();
  text.assign(reinterpret_cast<const char*>(FReceiveBuffer.data() + FUnpackPos + 4), static_cast<size_t>(length));
  FUnpackPos += 4 + length;
  return length;
}

int32_t TKSDBRemoteSession::SkipUnpack() {
  const int32_t length = ItemLength();
  FUnpackPos += 4 + length;
  return length;
}

void TKSDBRemoteSession::CheckForException() {
  const uint16_t code = FReplyHeader.ResultCode;
  if (code == 0) return;
  if (code == KSDB_REMOTECALLBACK) {
    // The server waits for an answer this caller cannot give.
    Disconnect();
    RaiseRemote(KSDB_REMOTECALLBACKERR);
  }
  UnpackException();
}

void TKSDBRemoteSession::UnpackException() {
  std::string user, database, table, field, index, message, procedure, event;
  for (std::string* s : {&user, &database, &table, &field, &index, &message, &procedure, &event}) {
    UnpackString(*s);
    // A server's names and texts go into logs and boxes: each is cut to a
    // readable length (never inside a UTF-8 sequence).
    if (s->size() > kMaxServerText) {
      size_t cut = kMaxServerText;
      while (cut > 0 && (static_cast<uint8_t>((*s)[cut]) & 0xC0) == 0x80) --cut;
      s->resize(cut);
      *s += "...";
    }
  }
  int32_t line = 0, column = 0;
  if (RemoteEngineVersion() >= KSDB_REMOTE_V409) {
    UnpackExact(&line, 4);
    UnpackExact(&column, 4);
  }
  std::lock_guard<std::recursive_mutex> lock(KSDBErrorSection());
  KSDBSetPendingSocketError(0);
  EngineManager()->RaiseError(FReplyHeader.ResultCode, GetRemoteLocation(), user, database, table, field, index,
                              message, procedure, event, line, column);
}

TKSDBParameterBlock TKSDBUnpackedParameters::Block() const {
  TKSDBParameterBlock block;
  block.RecordBuffer = RecordBuffer.data();
  block.RecordSize = RecordBuffer.size();
  for (const std::string& b : Blobs) block.Blobs.emplace_back(b);
  return block;
}

void TKSDBRemoteSession::UnpackParameters(TKSDBUnpackedParameters& out, int32_t room) {
  out = TKSDBUnpackedParameters{};
  uint16_t count = 0;
  UnpackExact(&count, 2);
  if (count > room) Fault(TPacketFault::Content);
  out.Definitions.resize(count);
  size_t offset = 0;
  for (TKSDBFieldDefinition& d : out.Definitions) {
    uint8_t bytes[KSDB_FIELD_DEFINITION_SIZE];
    UnpackExact(bytes, KSDB_FIELD_DEFINITION_SIZE);
    d.Decode(bytes);
    if (d.DataType == 3) d.DataSize = 8;
    d.Offset = static_cast<uint16_t>(offset);
    offset += static_cast<size_t>(d.DataSize) + 1;
    if (offset > std::numeric_limits<uint16_t>::max()) Fault(TPacketFault::Content);
  }
  out.RecordBuffer.assign(offset, 0);
  for (const TKSDBFieldDefinition& d : out.Definitions) {
    uint8_t* slot = out.RecordBuffer.data() + d.Offset;
    if (d.DataType != 3) {
      Unpack(slot, d.DataSize + 1);
      continue;
    }
    uint8_t scratch[13] = {};
    Unpack(scratch, sizeof scratch);
    int32_t length = 0;
    std::memcpy(&length, scratch + 1, 4);
    std::string bytes;
    UnpackString(bytes);
    if (length < 0 || static_cast<size_t>(length) != bytes.size()) Fault(TPacketFault::Content);
    slot[0] = scratch[0];
    std::memcpy(slot + 1, &length, 4);
    const uint32_t handle = KSDBParameterBlobHandle(out.Blobs.size());
    std::memcpy(slot + 5, &handle, 4);
    out.Blobs.push_back(std::move(bytes));
  }
}

// ---------------------------------------------------------------------------
// Traces

void TKSDBRemoteSession::Trace(TTraceEventType eventType, uint32_t start, uint16_t code, int32_t size) {
  if (!FTracing || !OnTrace) return;
  TKSDBTraceRecord r;
  r.DateTime = ks::Now();
  r.EventType = eventType;
  r.ElapsedTime = KSDBTickDiff(start, KSDBGetTickCount());
  r.RemoteEncryption = IsEncrypted();
  r.RemoteCompression = Compression();
  r.RemoteHost = FHost.substr(0, 255);
  r.RemoteAddress = FAddress.substr(0, 255);
  r.RemotePort = static_cast<int32_t>(Port());
  r.RemoteService = FService.substr(0, 255);
  r.RemoteUser = FUserName.substr(0, 255);
  if (eventType == teRequest) {
    r.RemoteRequestID = code;
    r.RemoteRequestName = TKSDBEngineManager::TranslateRequestConstant(code);
    r.RemoteRequestSize = size;
  } else if (eventType == teReply) {
    r.RemoteReplyResultID = code;
    r.RemoteReplyResultName = TKSDBEngineManager::TranslateErrorConstant(code);
    r.RemoteReplySize = size;
  }
  OnTrace(r);
}

}  // namespace ksdb
