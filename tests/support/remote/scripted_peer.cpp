/*
 * Plays the server end of a TCP connection from a script, so that a client can be met with chosen
 * replies, delays and closes. ScriptedPeer listens on loopback and runs the script on its own
 * thread; the script drives PeerSide, which reads a packet, notes it and sends an answer. Expect
 * decides whether an exchange is plain and Reply follows that decision, so a reply belongs after
 * the request it answers. A failed step throws PeerFailure, which ends the script and comes back
 * as text from Finish.
 */
#include "tests/support/remote/scripted_peer.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>

namespace kstest::remote {

namespace {

int WaitReadable(int fd, int timeoutMs) {
  pollfd p{fd, POLLIN, 0};
  return ::poll(&p, 1, timeoutMs);
}

}  // namespace

void PeerSide::Note(const std::string& line) {
  std::lock_guard<std::mutex> lock(mutex_);
  transcript_.push_back(line);
}

std::vector<std::string> PeerSide::Transcript() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return transcript_;
}

void PeerSide::Accept() {
  // The old connection goes first, so the peer holds one at a time and conn_ stays -1 when no new
  // one comes.
  if (conn_ >= 0) ::close(conn_);
  conn_ = -1;
  if (WaitReadable(listener_, 10000) <= 0) throw PeerFailure("no connection came");
  conn_ = ::accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
  if (conn_ < 0) throw PeerFailure("accept failed");
  Note("accepted a connection");
}

// Collects pieces until count bytes are in. The timeout starts anew for each piece, so a slow
// sender may take longer than timeoutMs in all. A timeout, a close or an error gives false.
bool PeerSide::ReadExact(char* buffer, size_t count, int timeoutMs) {
  size_t got = 0;
  while (got < count) {
    if (conn_ < 0 || WaitReadable(conn_, timeoutMs) <= 0) return false;
    ssize_t n = ::recv(conn_, buffer + got, count - got, 0);
    if (n <= 0) return false;
    got += static_cast<size_t>(n);
  }
  return true;
}

std::string PeerSide::ExpectBytes() {
  char head[20];
  if (!ReadExact(head, 20, 10000)) throw PeerFailure("no request header came");
  // The size at bytes 16 to 19 counts the header too: a total of 40 leaves 20 bytes to read. It is
  // checked before the resize, so a wild value cannot ask for a huge buffer.
  int32_t total = WireAs<int32_t>(std::string(head + 16, 4));
  if (total < 32 || total % 8 != 0 || total > (64 << 20)) throw PeerFailure("a request of size " + std::to_string(total));
  std::string bytes(head, 20);
  bytes.resize(static_cast<size_t>(total));
  if (!ReadExact(bytes.data() + 20, static_cast<size_t>(total) - 20, 10000)) throw PeerFailure("a request cut short");
  return bytes;
}

Packet PeerSide::Expect(int code) {
  std::string bytes = ExpectBytes();
  // The connect and reconnect exchanges are never enciphered.
  const uint16_t plainCode = WireAs<uint16_t>(bytes.substr(21, 2));
  // Kept for Reply, which answers a plain request in plain form.
  plainExchange_ = plainCode == 0 || plainCode == 10;
  Packet p;
  std::string error;
  if (!ParsePacket(bytes, plainExchange_ ? nullptr : cipher_.get(), p, error)) throw PeerFailure("request: " + error);
  Note("got " + Describe(p));
  if (code >= 0 && p.Code != code)
    throw PeerFailure("expected request " + std::to_string(code) + ", got " + std::to_string(p.Code));
  return p;
}

bool PeerSide::Quiet(int ms) {
  if (conn_ < 0) return true;
  pollfd p{conn_, POLLIN, 0};
  if (::poll(&p, 1, ms) <= 0) return true;
  char c;
  // Peeking leaves the byte in place for the next Expect.
  return ::recv(conn_, &c, 1, MSG_PEEK) == 0;  // a close is no request
}

void PeerSide::SendAll(const std::string& bytes) {
  size_t sent = 0;
  while (sent < bytes.size()) {
    // MSG_NOSIGNAL turns a write to a closed connection into an error instead of a SIGPIPE that
    // could end the process. A send may take only part of the bytes, hence the loop.
    ssize_t n = ::send(conn_, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
    if (n <= 0) throw PeerFailure("send failed");
    sent += static_cast<size_t>(n);
  }
}

void PeerSide::Reply(uint16_t result, const std::vector<std::string>& items, uint8_t level, int byte) {
  WireOptions o;
  o.Level = level;
  o.Byte = byte;
  // A key set for replies alone wins over the common one; with neither set the reply goes out
  // plain.
  PeerCipher* c = replyCipher_ ? replyCipher_.get() : cipher_.get();
  o.Cipher = plainExchange_ ? nullptr : c;
  Note("reply " + std::to_string(result) + " with " + std::to_string(items.size()) + " items");
  SendAll(BuildPacket(result, items, o));
}

void PeerSide::Callback(uint16_t type, const std::vector<std::string>& items) {
  std::vector<std::string> all{WireBytes<uint16_t>(type)};
  all.insert(all.end(), items.begin(), items.end());
  Reply(11284, all);
}

void PeerSide::ErrorReply(uint16_t code, const std::vector<std::string>& names, int32_t line, int32_t column) {
  std::vector<std::string> items = names;
  // Exactly eight names go out: missing ones are empty, further ones are dropped. One name at
  // version 44800 thus makes ten items.
  items.resize(8);
  if (Version >= 40900) {
    items.push_back(WireBytes<int32_t>(line));
    items.push_back(WireBytes<int32_t>(column));
  }
  Reply(code, items);
}

void PeerSide::Raw(const std::string& bytes, size_t piece, int delayMs) {
  Note("raw " + std::to_string(bytes.size()) + " bytes");
  // Ten bytes in pieces of 4 go out as 4, 4 and 2, with a delay before the second and the third;
  // piece 0 sends them all at once.
  if (piece == 0) piece = bytes.size();
  for (size_t at = 0; at < bytes.size(); at += piece) {
    if (at > 0 && delayMs > 0) Sleep(delayMs);
    SendAll(bytes.substr(at, piece));
  }
}

void PeerSide::Sleep(int ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); }

void PeerSide::Close() {
  if (conn_ >= 0) ::close(conn_);
  conn_ = -1;
  Note("closed");
}

void PeerSide::CloseListener() {
  ::shutdown(listener_, SHUT_RDWR);
  ::close(listener_);
  // The destructor skips a listener of -1, so the descriptor is not closed twice.
  listener_ = -1;
  Note("stopped listening");
}

void PeerSide::SetKey(const std::string& password) { cipher_ = std::make_unique<PeerCipher>(password); }
void PeerSide::SetKeyForReplies(const std::string& password) {
  replyCipher_ = std::make_unique<PeerCipher>(password);
}

// The item count grows with Version: three below 42300, four from there, five from 43800.
void PeerSide::ConnectReply(uint32_t remoteID) {
  std::vector<std::string> items{WireBytes<uint32_t>(remoteID), WireBytes<int64_t>(Version)};
  if (Version >= 42300) items.push_back(WireBytes<uint32_t>(6));
  items.push_back("Test");
  if (Version >= 43800) items.push_back("unique-" + std::to_string(remoteID));
  Reply(0, items);
}

void PeerSide::Handshake() {
  Accept();
  Expect(0);
  ConnectReply();
  Expect(20);
  Reply(0);
  Expect(40);
  Reply(0);
}

ScriptedPeer::ScriptedPeer(PeerScript script, int64_t version) {
  side_.Version = version;
  side_.listener_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t len = sizeof a;
  if (::bind(side_.listener_, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 || ::listen(side_.listener_, 4) != 0 ||
      ::getsockname(side_.listener_, reinterpret_cast<sockaddr*>(&a), &len) != 0)
    throw std::runtime_error("the scripted peer cannot listen");
  // The bind asked for port 0, so the system chose this one. The socket already listens, and a
  // client may connect before the script reaches Accept.
  port_ = ntohs(a.sin_port);
  thread_ = std::thread([this, script = std::move(script)] {
    // An exception leaving the thread's function would end the process, so its text is kept for
    // Finish.
    try {
      script(side_);
    } catch (const std::exception& e) {
      failure_ = e.what();
    }
    done_ = true;
  });
}

// Only the first call waits and joins; a later one, such as the destructor's, builds its text from
// what is stored.
std::string ScriptedPeer::Finish() {
  if (!finished_) {
    for (int i = 0; i < 1500 && !done_; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    if (!done_) {
      // Unblock the script: its waits end when the sockets go.
      if (side_.listener_ >= 0) ::shutdown(side_.listener_, SHUT_RDWR);
      if (side_.conn_ >= 0) ::shutdown(side_.conn_, SHUT_RDWR);
      failure_ = "the script did not end";
    }
    thread_.join();
    finished_ = true;
  }
  if (failure_.empty()) return std::string();
  std::string text = failure_ + "\ntranscript:";
  for (const std::string& line : side_.Transcript()) text += "\n  " + line;
  return text;
}

ScriptedPeer::~ScriptedPeer() {
  // The thread uses side_ and its sockets, so it must be joined before they go.
  Finish();
  if (side_.conn_ >= 0) ::close(side_.conn_);
  if (side_.listener_ >= 0) ::close(side_.listener_);
}

}  // namespace kstest::remote
