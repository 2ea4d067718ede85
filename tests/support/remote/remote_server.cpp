/*
 * Runs a database server for tests on a loopback port, with faults that can be armed while it
 * runs. Run takes setup lines up to "start", prepares the engine and a private folder, prints the
 * port and then polls standard input, the listener, the stop pipe and all connections in one loop.
 * A ready connection goes to Serve, which reads a request, carries it out on the connection's
 * session and replies; a line on standard input goes to Command, which arms a fault or reports
 * counters. Sessions are kept apart from connections, so a client can come back to one after a
 * drop. Everything runs on one thread: the shared members need no locks, but a slow request holds
 * up all the others.
 */
#include "tests/support/remote/remote_server.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "engine/storage/ksdben/engine_manager.h"
#include "platform/runtime/datetime.h"
#include "tests/support/remote/peer_wire.h"
#include "tests/support/remote/server_script.h"
#include "tests/support/remote/server_statements.h"
#include "engine/sql/ksdbexpr/services.h"
#include "engine/storage/ksdben/database_manager.h"
#include "engine/storage/ksdben/engine_error.h"

namespace kstest::remote {

namespace {

// SIGTERM and SIGINT end the server through its poll loop, so its private
// folder goes as on a normal stop: the handler only notes the signal and
// wakes the loop through a pipe.  SA_RESTART lets the engine's own calls
// resume after it; a poll returns early, so a request still coming in is
// dropped.
volatile sig_atomic_t stopSignal = 0;
// The handler writes to [1], the poll loop watches [0].
int stopPipe[2] = {-1, -1};

// Restricted to what a signal handler may do: set a flag and call write. The flag is set before
// the byte goes out, so a loop woken by the byte finds it. A failed write on a full pipe does no
// harm, as the bytes already there wake the loop. errno is put back for the code that was
// interrupted.
void NoteStopSignal(int signal_number) {
  stopSignal = signal_number;
  const int saved = errno;
  const char byte = 1;
  [[maybe_unused]] const ssize_t n = ::write(stopPipe[1], &byte, 1);
  errno = saved;
}

// False when the pipe or the handlers cannot be set up.
bool CatchStopSignals() {
  // The pipe has to exist before the handlers are installed, since they write to it; it is
  // non-blocking so that a handler cannot hang.
  if (stopPipe[0] < 0 && ::pipe2(stopPipe, O_CLOEXEC | O_NONBLOCK) != 0) return false;
  struct sigaction action {};
  action.sa_handler = NoteStopSignal;
  action.sa_flags = SA_RESTART;
  sigemptyset(&action.sa_mask);
  return ::sigaction(SIGTERM, &action, nullptr) == 0 && ::sigaction(SIGINT, &action, nullptr) == 0;
}

// What a client keeps across connections. Losing a connection leaves its session in the server's
// map, where request 10 can find it by ID; request 30 removes it.
struct ServerSession {
  uint32_t ID = 0;
  bool Encrypted = false;
  bool LoggedIn = false;
  std::string User;
  std::unique_ptr<ksdb::TKSDBSessionManager> Engine;
  // Freed before the engine session, whose databases its statements use.
  std::unique_ptr<ServedStatements> Statements = std::make_unique<ServedStatements>();
  // Keyed by the number the client was given for request 60. Numbers start at 1 and are not handed
  // out again after a close.
  std::map<uint32_t, ksdb::TKSDBSessionDatabase*> Databases;
  uint32_t NextDatabase = 1;
  std::string Params;
};

// Session stays 0 until request 0 or 10 ties the connection to one. Session numbers start at 100,
// so 0 finds none.
struct Connection {
  int Fd = -1;
  uint32_t Session = 0;
  bool Encrypted = false;
};

class Server {
 public:
  // Decides the layout of replies: error replies grow by two items from 40900, the answer to
  // request 0 by one from 42300 and by another from 43800.
  int64_t Version = 44800;
  bool EncryptedOnly = false;
  std::string Key;
  std::map<std::string, std::string> Users;
  std::map<std::string, std::string> Folders;
  std::vector<std::pair<std::string, std::string>> Scripts;  // database, script file
  std::string RecordFile;

  int Run(std::istream& in, std::ostream& out);

 private:
  bool Serve(Connection& c);
  bool ReadPacket(Connection& c, Packet& p);
  // The password callback before a request's reply: an 80 may come while
  // the answer (780) is awaited.
  bool PasswordCallback(Connection& c);
  void Reply(Connection& c, uint16_t result, const std::vector<std::string>& items, bool plain = false);
  void Error(Connection& c, uint16_t code, bool plain = false);
  bool ReadExact(int fd, char* buffer, size_t count);
  // Whether the armed fault is When for a request of Code (used up then).
  bool FaultHits(uint16_t code, const char* when);
  void Command(const std::string& line, std::ostream& out);

  std::string privateDir_;
  std::map<uint32_t, ServerSession> sessions_;
  uint32_t nextSession_ = 100;
  // The armed fault: one of before, after, cut-reply or cut-request, the request code it waits for
  // (-1 for none) and how many more times it strikes.
  std::string faultWhen_;
  int faultCode_ = -1;
  int faultTimes_ = 0;
  // The next reply goes out only half before the connection drops.
  bool halfReply_ = false;
  size_t cuts_ = 0;
  int callbackCode_ = -1;
  std::string lastAnswer_;
  std::unique_ptr<PeerCipher> cipher_;  // the key's, made once
  std::ofstream record_;
  // Written in front of each recorded reply, so that a reader of the record file can tell which
  // request it answers.
  uint16_t answering_ = 0;  // the code of the request being served
  std::map<uint16_t, int> counts_;
  int64_t served_ = 0;
  int64_t servedMicroseconds_ = 0;
  size_t openItems_ = 0;
  size_t prepareItems_ = 0;
};

// A request that does not match uses nothing up. With a count of 2, the first match leaves 1 and
// the second disarms the fault by setting the code to -1.
bool Server::FaultHits(uint16_t code, const char* when) {
  if (code != faultCode_ || faultWhen_ != when) return false;
  if (--faultTimes_ <= 0) faultCode_ = -1;
  return true;
}

// The 5 seconds apply to each wait for more bytes, not to the whole read. Without them a peer that
// stops in mid-packet would block the entire server. A closed connection, an error and a poll
// broken off by a signal all give false too.
bool Server::ReadExact(int fd, char* buffer, size_t count) {
  size_t got = 0;
  while (got < count) {
    pollfd p{fd, POLLIN, 0};
    if (::poll(&p, 1, 5000) <= 0) return false;
    ssize_t n = ::recv(fd, buffer + got, count - got, 0);
    if (n <= 0) return false;
    got += static_cast<size_t>(n);
  }
  return true;
}

// With plain set, the reply goes out in the clear even on an encrypted connection, as the answers
// to requests 0 and 10 need.
void Server::Reply(Connection& c, uint16_t result, const std::vector<std::string>& items, bool plain) {
  WireOptions o;
  if (c.Encrypted && !plain) o.Cipher = cipher_.get();
  std::string bytes = BuildPacket(result, items, o);
  // Recorded before any cut, so the file holds the whole packet: request code in 2 bytes, length
  // in 4, then the bytes as built, enciphered where the connection is.
  if (record_.is_open()) {
    record_ << WireBytes<uint16_t>(answering_) << WireBytes<uint32_t>(static_cast<uint32_t>(bytes.size())) << bytes;
    record_.flush();
  }
  if (halfReply_) {
    halfReply_ = false;
    bytes.resize(bytes.size() / 2);
    ++cuts_;
  }
  size_t sent = 0;
  while (sent < bytes.size()) {
    // MSG_NOSIGNAL turns a write to a closed peer into an error return; the SIGPIPE raised
    // otherwise would end the server.
    ssize_t n = ::send(c.Fd, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
    if (n <= 0) return;
    sent += static_cast<size_t>(n);
  }
}

void Server::Error(Connection& c, uint16_t code, bool plain) {
  std::vector<std::string> items(8);
  if (Version >= 40900) {
    items.push_back(WireBytes<int32_t>(0));
    items.push_back(WireBytes<int32_t>(0));
  }
  Reply(c, code, items, plain);
}

// Reads 28 bytes first: the 20 clear ones and the first 8-byte cipher block, which holds the
// request code. Since no packet is shorter than 32, this cannot run into the next one.
bool Server::ReadPacket(Connection& c, Packet& p) {
  char head[28];
  if (!ReadExact(c.Fd, head, 28)) return false;
  const int32_t total = WireAs<int32_t>(std::string(head + 16, 4));
  // Checked before the buffer is sized from it; the upper limit is 64 MiB.
  if (total < 32 || total % 8 != 0 || total > (64 << 20)) return false;
  // Requests 0 and 10 come in the clear, because they are what settles whether the connection is
  // encrypted. For other requests on an encrypted connection this value is still ciphertext and
  // serves only for this test.
  const uint16_t plainCode = WireAs<uint16_t>(std::string(head + 21, 2));
  const bool initial = plainCode == 0 || plainCode == 10;
  if (faultWhen_ == "cut-request") {
    // The code stands in the first enciphered block, which deciphers alone.
    std::string block(head + 20, 8);
    if (c.Encrypted && !initial) cipher_->Decrypt(reinterpret_cast<uint8_t*>(block.data()), 8);
    // The block starts at byte 20 of the packet and the code at byte 21, hence offset 1.
    if (FaultHits(WireAs<uint16_t>(block.substr(1, 2)), "cut-request")) {
      // Up to half the request is taken in, as far as it has come; the
      // rest finds the connection reset.
      std::string rest(static_cast<size_t>(total) / 2, '\0');
      // For a total of 80, up to 12 bytes are taken beyond the 28 already read; for one of 32
      // there are none to take. MSG_DONTWAIT keeps to what has arrived.
      for (size_t got = 28; got < rest.size();) {
        const ssize_t n = ::recv(c.Fd, rest.data(), rest.size() - got, MSG_DONTWAIT);
        if (n <= 0) break;
        got += static_cast<size_t>(n);
      }
      // Lingering switched on with a time of zero makes the close in Run reset the connection
      // instead of ending it in order.
      const linger reset{1, 0};
      ::setsockopt(c.Fd, SOL_SOCKET, SO_LINGER, &reset, sizeof reset);
      ++cuts_;
      return false;
    }
  }
  std::string bytes(head, 28);
  bytes.resize(static_cast<size_t>(total));
  if (!ReadExact(c.Fd, bytes.data() + 28, static_cast<size_t>(total) - 28)) return false;
  std::string error;
  if (!ParsePacket(bytes, c.Encrypted && !initial ? cipher_.get() : nullptr, p, error)) return false;
  // Only requests that arrive whole and parse are counted, so one that was cut shows up in cuts_
  // but not here.
  ++counts_[p.Code];
  answering_ = p.Code;
  return true;
}

// Sends 11284 where the client expects its reply, then handles passwords until the 780 arrives;
// Serve then goes on with the original request. Any other code, or a connection without a session,
// ends the connection.
bool Server::PasswordCallback(Connection& c) {
  Reply(c, 11284, {WireBytes<uint16_t>(0)});
  for (;;) {
    Packet q;
    if (!ReadPacket(c, q)) return false;
    if (q.Code == 780) {
      lastAnswer_ = Hex(q.Items.empty() ? std::string() : q.Items[0]);
      return true;
    }
    if (q.Code != 80 || !sessions_.count(c.Session)) return false;
    sessions_[c.Session].Engine->AddPassword(q.Items.empty() ? std::string() : q.Items[0]);
    Reply(c, 0, {});
  }
}

// One request; false when the connection is to go.
bool Server::Serve(Connection& c) {
  Packet p;
  if (!ReadPacket(c, p)) return false;
  // Cleared first, so the callback happens once per command.
  if (p.Code == callbackCode_) {
    callbackCode_ = -1;
    if (!PasswordCallback(c)) return false;
  }
  // "before" drops the connection with nothing done; "after" carries the request out and then
  // drops it unanswered. Both later flags are fetched here, ahead of the work, and since
  // faultWhen_ holds a single word at most one of them is set.
  if (FaultHits(p.Code, "before")) return false;
  const bool dropAfter = FaultHits(p.Code, "after");
  const bool cutReply = FaultHits(p.Code, "cut-reply");
  // The count test keeps operator[] from adding an empty session for an unknown number.
  ServerSession* s = sessions_.count(c.Session) ? &sessions_[c.Session] : nullptr;
  const std::vector<std::string>& it = p.Items;
  // An item the client left out reads as an empty string, which WireAs turns into 0, so a short
  // request never indexes past the end.
  auto item = [&](size_t i) { return i < it.size() ? it[i] : std::string(); };
  std::vector<std::string> out;
  uint16_t result = 0;
  bool noReply = false;
  switch (p.Code) {
    case 0: {
      const bool encrypted = item(1) == std::string(1, '\1');
      if (EncryptedOnly && !encrypted) {
        Error(c, 11277, true);
        return false;
      }
      ServerSession& n = sessions_[nextSession_];
      n.ID = nextSession_++;
      n.Encrypted = encrypted;
      n.Engine = std::make_unique<ksdb::TKSDBSessionManager>(ksdb::KSDBGetEngineManager());
      // Query results live in a folder of the server's own, which a name
      // lookup scans without meeting other programs' files.
      n.Engine->SetPrivateDirectory(privateDir_);
      c.Session = n.ID;
      c.Encrypted = encrypted;
      out = {WireBytes<uint32_t>(n.ID), WireBytes<int64_t>(Version)};
      if (Version >= 42300) out.push_back(WireBytes<uint32_t>(6));
      out.push_back("Test server");
      if (Version >= 43800) out.push_back("u" + std::to_string(n.ID));
      // The connection already counts as encrypted here, yet this answer goes in the clear;
      // enciphering starts with the next packet.
      Reply(c, 0, out, true);
      return !dropAfter;
    }
    // Ties a new connection to an existing session, which keeps its login, databases and
    // statements. Whether to encrypt is chosen afresh for the new connection.
    case 10: {
      const uint32_t id = WireAs<uint32_t>(item(1));
      if (!sessions_.count(id)) {
        Error(c, 11279, true);
        return false;
      }
      c.Session = id;
      c.Encrypted = item(2) == std::string(1, '\1');
      Reply(c, 0, {}, true);
      return !dropAfter;
    }
    case 1:
      noReply = true;
      break;
    // The login block is enciphered with the server's key even when the connection is not. Inside,
    // a length byte precedes the user and another the password: for \3abc\2pw the user is bytes 1
    // to 3, the second length is byte 4 and the password starts at byte 5. Padding after that is
    // ignored.
    case 20: {
      if (s == nullptr) return false;
      std::string block = item(1);
      if (WireAs<int32_t>(item(0)) != static_cast<int32_t>(block.size()) || block.size() % 8 != 0) return false;
      cipher_->Decrypt(reinterpret_cast<uint8_t*>(block.data()), block.size());
      const size_t ul = block.empty() ? 0 : static_cast<uint8_t>(block[0]);
      const std::string user = block.substr(1, ul);
      const size_t pl = 1 + ul < block.size() ? static_cast<uint8_t>(block[1 + ul]) : 0;
      const std::string pass = 2 + ul <= block.size() ? block.substr(2 + ul, pl) : std::string();
      auto u = Users.find(user);
      // An unknown user and a wrong password get the same answer, and the connection stays open
      // for another attempt.
      if (u == Users.end() || u->second != pass) {
        Error(c, 11287);
        return true;
      }
      s->LoggedIn = true;
      s->User = user;
      break;
    }
    // Erasing the session frees its statements and its engine session; the connection then closes
    // with no reply.
    case 30:
      sessions_.erase(c.Session);
      return false;
    case 40:
      if (s != nullptr) s->Params = Hex(item(0) + item(1) + item(2) + item(3) + item(4) + item(5));
      break;
    case 41:
      break;
    // An unknown name is answered with an error and the connection lives on. The number sent back
    // is what later requests name the database by.
    case 60: {
      if (s == nullptr) return false;
      openItems_ = it.size();
      auto f = Folders.find(item(0));
      if (f == Folders.end()) {
        Error(c, 11294);
        return true;
      }
      ksdb::TKSDBSessionDatabase* d = s->Engine->OpenDatabase(f->first, f->second, true);
      const uint32_t id = s->NextDatabase++;
      s->Databases[id] = d;
      out = {WireBytes<uint32_t>(id), std::string(1, '\0')};
      break;
    }
    case 70: {
      if (s == nullptr) return false;
      auto d = s->Databases.find(WireAs<uint32_t>(item(0)));
      if (d != s->Databases.end()) {
        // The statements on this database have to go before it is closed. A number that is not
        // open is answered as a success.
        s->Statements->Forget(ksdb::KSDBDatabaseManagerOf(d->second));
        s->Engine->CloseDatabase(d->second);
        s->Databases.erase(d);
      }
      break;
    }
    case 80:
      if (s != nullptr) s->Engine->AddPassword(item(0));
      break;
    case 90:
      if (s != nullptr) s->Engine->DeletePassword(item(0));
      break;
    case 100:
      if (s != nullptr) s->Engine->DeleteAllPasswords();
      break;
    case 1240:
    case 1250: {
      ks::TDateTime now = ks::Now();
      if (p.Code == 1250) {
        std::time_t t = std::time(nullptr);
        std::tm local{}, utc{};
        localtime_r(&t, &local);
        gmtime_r(&t, &utc);
        // tm_gmtoff is in seconds and TDateTime counts days: an offset of 3600 takes off 1/24 of a
        // day.
        now -= static_cast<double>(local.tm_gmtoff) / 86400.0;
      }
      out = {WireBytes<double>(now)};
      break;
    }
    // All other codes are left to the session's statements. Only 790 and 140 have item 0 looked up
    // as a database; the rest get a null db.
    default: {
      if (s == nullptr) return false;
      if (p.Code == 800) prepareItems_ = it.size();
      auto d = s->Databases.find(WireAs<uint32_t>(item(0)));
      ksdb::TKSDBDatabaseManager* db =
          (p.Code == 790 || p.Code == 140) && d != s->Databases.end() ? ksdb::KSDBDatabaseManagerOf(d->second)
                                                                      : nullptr;
      // An engine error reaches the client under its own code; any other exception, like a request
      // Serve turns down, becomes 11308.
      try {
        if (!s->Statements->Serve(db, p.Code, it, Version, out)) result = 11308;
      } catch (const ksdb::EKSDBEngineError& e) {
        result = e.ErrorCode();
      } catch (const std::exception&) {
        result = 11308;
      }
    }
  }
  if (dropAfter) return false;
  if (noReply) return true;
  // Set only now, so that replies sent during a password callback go out whole. An error reply
  // passes through Reply as well and is cut the same way.
  halfReply_ = cutReply;
  if (result != 0)
    Error(c, result);
  else
    Reply(c, 0, out);
  return !cutReply;
}

// Handles one line sent while the server runs. "fault after 790 2" drops the connection after each
// of the next two 790 requests. An unknown verb gets no answer. std::endl flushes each answer,
// without which a test reading from a pipe could wait for ever.
void Server::Command(const std::string& line, std::ostream& out) {
  std::istringstream words(line);
  std::string verb;
  words >> verb;
  if (verb == "fault") {
    // Stays 1 if the line ends without a count, because an extraction at the end of the input
    // leaves its target alone.
    faultTimes_ = 1;
    words >> faultWhen_ >> faultCode_ >> faultTimes_;
    out << "ok" << std::endl;
  } else if (verb == "callback") {
    words >> callbackCode_;
    out << "ok" << std::endl;
  } else if (verb == "folder") {
    out << "folder " << privateDir_ << std::endl;
  } else if (verb == "timing") {
    out << "timing " << served_ << " " << servedMicroseconds_ << std::endl;
  } else if (verb == "state") {
    size_t loggedIn = 0, passwords = 0;
    // A set, so a database open in several sessions is listed once, in sorted order.
    std::set<std::string> names;
    for (auto& [id, s] : sessions_) {
      loggedIn += s.LoggedIn ? 1 : 0;
      passwords += s.Engine->Passwords().size();
      for (auto& [dbid, d] : s.Databases) names.insert(d->Name());
    }
    std::string list;
    for (const std::string& n : names) list += (list.empty() ? "" : ",") + n;
    std::string counts;
    for (auto [code, n] : counts_) counts += (counts.empty() ? "" : ",") + std::to_string(code) + ":" + std::to_string(n);
    out << "state sessions=" << sessions_.size() << " logged-in=" << loggedIn << " databases=" << list
        << " passwords=" << passwords << " open-items=" << openItems_ << " prepare-items=" << prepareItems_ << " cuts=" << cuts_ << " answer=" << lastAnswer_
        << " requests=" << counts << std::endl;
  }
}

// Returns 0 after a normal stop, 2 when the signals, folder or socket cannot be set up, 3 when a
// database script fails, and 128 plus the signal number when a signal ended it.
int Server::Run(std::istream& in, std::ostream& out) {
  std::string line;
  while (std::getline(in, line) && line != "start") {
    std::istringstream words(line);
    std::string verb;
    words >> verb;
    std::string rest;
    // Takes all that follows the verb, so paths may contain blanks; a tab separates the two halves
    // where a setting has two.
    std::getline(words >> std::ws, rest);
    const size_t tab = rest.find('\t');
    if (verb == "version") Version = std::stoll(rest);
    if (verb == "encrypted-only") EncryptedOnly = true;
    if (verb == "key") Key = rest;
    if (verb == "user" && tab != std::string::npos) Users[rest.substr(0, tab)] = rest.substr(tab + 1);
    if (verb == "database" && tab != std::string::npos) Folders[rest.substr(0, tab)] = rest.substr(tab + 1);
    if (verb == "script" && tab != std::string::npos) Scripts.emplace_back(rest.substr(0, tab), rest.substr(tab + 1));
    if (verb == "record") RecordFile = rest;
  }
  // Run after all the setup lines are in, so a script line may come before the database line it
  // needs.
  for (const auto& [database, script] : Scripts) {
    std::string error;
    const auto folder = Folders.find(database);
    if (folder == Folders.end()) error = "no folder for " + database;
    if (!error.empty() || !RunDatabaseScript(database, folder->second, script, error)) {
      out << "error " << error << std::endl;
      return 3;
    }
  }
  ksdb::TKSDBEngineManager* engine = ksdb::KSDBGetEngineManager();
  if (!engine->Initialized()) engine->Initialize("ksdb.lck");
  ksdb::KSDBInstallDatabaseManager();
  ksdb::KSDBInstallExpressionServices();
  // Caught before the folder exists: a signal during the remaining setup is only noted, and the
  // loop then ends on its first turn with the folder removed.
  if (!CatchStopSignals()) return 2;
  char privateDir[] = "/tmp/ks_test_server_XXXXXX";
  if (::mkdtemp(privateDir) == nullptr) return 2;
  privateDir_ = privateDir;
  // Removes the folder on every return below. The error_code form keeps the destructor from
  // throwing.
  struct TRemoveFolder {
    std::string Path;
    ~TRemoveFolder() {
      std::error_code ec;
      std::filesystem::remove_all(Path, ec);
    }
  } removeFolder{privateDir_};
  cipher_ = std::make_unique<PeerCipher>(Key);
  if (!RecordFile.empty()) record_.open(RecordFile, std::ios::binary | std::ios::trunc);
  // The port is left at 0, so the system picks a free one and getsockname reads it back; servers
  // running side by side do not collide. It is printed only after listen, when a client can
  // already connect.
  int listener = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t len = sizeof a;
  if (::bind(listener, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 || ::listen(listener, 16) != 0 ||
      ::getsockname(listener, reinterpret_cast<sockaddr*>(&a), &len) != 0)
    return 2;
  out << "port " << ntohs(a.sin_port) << std::endl;
  std::vector<Connection> conns;
  std::string pending;
  for (;;) {
    if (stopSignal != 0) break;
    // The first three entries are fixed, so the entry at i belongs to conns[i - 3]. The stop pipe
    // covers a signal that arrives between the check above and the poll.
    std::vector<pollfd> fds{{0, POLLIN, 0}, {listener, POLLIN, 0}, {stopPipe[0], POLLIN, 0}};
    for (const Connection& c : conns) fds.push_back({c.Fd, POLLIN, 0});
    if (::poll(fds.data(), fds.size(), -1) < 0) continue;
    if (stopSignal != 0) break;
    if (fds[0].revents != 0) {
      char buf[512];
      ssize_t n = ::read(0, buf, sizeof buf);
      // End of input counts as a normal stop, so the server ends when the process feeding it goes
      // away.
      if (n <= 0) break;
      pending.append(buf, static_cast<size_t>(n));
      // A read may bring several lines or part of one; the part waits in pending. Commands run
      // before this turn's requests, so a fault armed here also applies to a request already
      // waiting.
      for (size_t nl; (nl = pending.find('\n')) != std::string::npos;) {
        Command(pending.substr(0, nl), out);
        pending.erase(0, nl + 1);
      }
    }
    if (fds[1].revents & POLLIN) {
      int fd = ::accept4(listener, nullptr, nullptr, SOCK_CLOEXEC);
      if (fd >= 0) conns.push_back({fd, 0, false});
    }
    // A connection accepted in this turn has no entry in fds and waits for the next one. Closed
    // ones are only marked with -1 and erased after the loop, since erasing here would shift the
    // others away from their entries.
    for (size_t i = 3; i < fds.size(); ++i) {
      if (fds[i].revents == 0) continue;
      Connection& c = conns[i - 3];
      const auto start = std::chrono::steady_clock::now();
      const bool keep = Serve(c);
      ++served_;
      servedMicroseconds_ +=
          std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now() - start).count();
      if (!keep) {
        ::close(c.Fd);
        c.Fd = -1;
      }
    }
    std::erase_if(conns, [](const Connection& c) { return c.Fd < 0; });
  }
  // The sessions are members and would outlive this method, while the folder is removed as it
  // returns; that is why they are cleared by hand below.
  for (const Connection& c : conns) ::close(c.Fd);
  ::close(listener);
  // The sessions' query results go before their folder does.
  sessions_.clear();
  return stopSignal != 0 ? 128 + stopSignal : 0;
}

}  // namespace

// Setup lines are read from in, later commands straight from descriptor 0, so in has to be
// standard input. A caller should wait for the port line before sending commands, as in may
// already have buffered text that follows "start".
int RunRemoteServer(std::istream& in, std::ostream& out) {
  Server server;
  return server.Run(in, out);
}

}  // namespace kstest::remote
