// The remote client against the small server over our own engine (a child
// process), its keep-alive against the scripted peer, the client sockets,
// and the session components set up as the update check sets them up.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iostream>
#include <optional>
#include <tuple>
#include <thread>

#include "engine/storage/ksdben/ping_thread.h"
#include "tests/engine/access/remote_test.h"
#include "tests/support/child_process.h"
#include "engine/access/params.h"
#include "engine/access/query.h"
#include "engine/access/table.h"
#include "engine/sql/ksdbsql/statement.h"
#include "tests/support/ksdb_tables.h"
#include "tests/support/remote/remote_server.h"
#include "tests/support/remote/table_reply.h"
#include "tests/support/temp_dir.h"

KS_CHILD(remote_server) { return kstest::remote::RunRemoteServer(std::cin, std::cout); }

namespace kstest::access {
namespace {

using kstest::remote::PeerSide;
using kstest::remote::ScriptedPeer;
using kstest::remote::WireAs;
using ksdb::TKSDBDatabase;
using ksdb::TKSDBSession;

// The small server in a child process.
class Server {
 public:
  // "Customer Database" over Folder (an empty folder of its own unless
  // given), then the Extra lines.
  explicit Server(const std::vector<std::string>& extra = {}, const std::string& folder = {})
      : child_("remote_server") {
    child_.Send(std::string("key ") + kWireKey);
    child_.Send(std::string("user ab\t") + kRemoteSecret);
    child_.Send("database Customer Database\t" + (folder.empty() ? dir_.path() : folder));
    // Later lines win.
    for (const std::string& line : extra) child_.Send(line);
    child_.Send("start");
    const std::string line = child_.ReadLine();
    if (line.rfind("port ", 0) != 0) throw std::runtime_error("the server did not start: " + line);
    port_ = static_cast<uint16_t>(std::stoi(line.substr(5)));
  }
  uint16_t Port() const { return port_; }
  // Closes its input and waits for it to exit.
  int Stop() { return child_.Wait(); }
  void Signal(int signal_number) { child_.Kill(signal_number); }
  std::string PrivateFolder() {
    child_.Send("folder");
    return child_.ReadLine().substr(std::string("folder ").size());
  }
  std::string State() {
    child_.Send("state");
    return child_.ReadLine();
  }
  // The count of one request code in the state line.
  int Count(uint16_t code) {
    std::string state = State();
    std::string key = (state.find("requests=" + std::to_string(code) + ":") != std::string::npos ? "requests=" : ",") +
                      std::to_string(code) + ":";
    size_t at = state.find(key);
    return at == std::string::npos ? 0 : std::stoi(state.substr(at + key.size()));
  }
  // The state once it shows Text (requests the client does not wait for
  // arrive a moment later); the last state after 5 s.
  std::string StateWith(const std::string& text) {
    std::string state;
    for (int i = 0; i < 500; ++i) {
      state = State();
      if (state.find(text) != std::string::npos) break;
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return state;
  }
  void Fault(const std::string& when, uint16_t code, int times = 1) {
    child_.Send("fault " + when + " " + std::to_string(code) + " " + std::to_string(times));
    child_.ReadLine();
  }
  void Callback(uint16_t code) {
    child_.Send("callback " + std::to_string(code));
    child_.ReadLine();
  }

 private:
  kstest::TempDir dir_;
  kstest::ChildProcess child_;
  uint16_t port_ = 0;
};

std::unique_ptr<TestRemoteSession> ServerClient(Server& server) {
  auto s = RemoteTest::Client(server.Port(), true);
  s->SetPassword(kRemoteSecret);
  return s;
}

class RemoteServerTest : public RemoteTest {};

// The server's line that makes "Customer Database" from its script.
std::string CustomerScript() {
  return "script Customer Database\t" + kstest::FixturesDir() + "/remote/customer_database.sql";
}

// A remote session component as the update check sets it up: encryption
// on, host "localhost" and no address, the server's port, user "ab", the
// local session's private folder.
void SetUpAsTheUpdateCheck(TKSDBSession& s, uint16_t port, const std::string& password, TKSDBSession& local) {
  s.SetSessionName("Remote");
  s.SetSessionType(ksdb::stRemote);
  s.SetRemoteEncryption(true);
  s.SetRemoteEncryptionPassword(kWireKey);
  s.SetRemoteHost("localhost");
  s.SetRemoteAddress("");
  s.SetRemotePort(port);
  s.SetRemoteUser("ab");
  s.SetRemotePassword(password);
  s.SetPrivateDir(local.PrivateDir());
}

// The database component of the update check on that session.
void SetUpCustomerDatabase(TKSDBDatabase& db) {
  db.SetDatabaseName("Customer Database");
  db.SetRemoteDatabase("Customer Database");
  db.SetSessionName("Remote");
}

TEST_F(RemoteServerTest, SessionRequests) {
  for (int64_t version : {41700, 41600}) {
    SCOPED_TRACE(version);
    Server server({"version " + std::to_string(version)});
    auto s = ServerClient(server);
    Open(*s);
    // The lock wait goes once per change.
    s->SetLockWait(100);
    s->SetLockWait(250);
    s->SetLockWait(250);
    EXPECT_EQ(server.Count(40), 2);
    ksdb::TKSDBSessionDatabase* db = s->OpenDatabase("Customer Database", "", false, false, true);
    EXPECT_NE(server.State().find(version >= 41700 ? "open-items=2" : "open-items=1"), std::string::npos);
    // A second open asks the server again and reuses the database.
    EXPECT_EQ(s->OpenDatabase("Customer Database", "", false, false, true), db);
    EXPECT_EQ(db->UseCount(), 2);
    EXPECT_EQ(server.Count(60), 2);
    s->AddPassword("first");
    s->AddPassword("second");
    s->DeletePassword("first");
    EXPECT_NE(server.State().find("passwords=1"), std::string::npos);
    s->DeleteAllPasswords();
    EXPECT_NE(server.State().find("passwords=0"), std::string::npos);
    s->CloseDatabase(db);
    EXPECT_EQ(server.Count(70), 0);
    s->CloseDatabase(db);
    EXPECT_EQ(server.Count(70), 1);
    // A failing close is ignored.
    db = s->OpenDatabase("Customer Database", "", false, false, false);
    server.Fault("before", 70);
    EXPECT_EQ(CodeOf([&] { s->CloseDatabase(db); }), 0);
    EXPECT_EQ(s->Databases().size(), 0u);
    s->Logout();
  }
}

// A connection to the server whose request has come only as far as its
// header: the server waits in the request for the rest.
class HalfRequest {
 public:
  explicit HalfRequest(uint16_t port) : fd_(::socket(AF_INET, SOCK_STREAM, 0)) {
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(port);
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    EXPECT_EQ(::connect(fd_, reinterpret_cast<sockaddr*>(&a), sizeof a), 0);
    std::string head(28, '\0');
    const std::string total = kstest::remote::WireBytes<int32_t>(64);
    head.replace(16, total.size(), total);
    EXPECT_EQ(::send(fd_, head.data(), head.size(), MSG_NOSIGNAL), static_cast<ssize_t>(head.size()));
  }
  ~HalfRequest() { ::close(fd_); }
  HalfRequest(const HalfRequest&) = delete;
  HalfRequest& operator=(const HalfRequest&) = delete;

 private:
  int fd_;
};

TEST_F(RemoteServerTest, ItsPrivateFolderGoesHoweverItIsEnded) {
  const struct {
    const char* way;
    int signal;  // 0: its input closed
    bool inRequest;
  } cases[] = {{"input closed", 0, false},
               {"SIGTERM while idle", SIGTERM, false},
               {"SIGINT in a request", SIGINT, true},
               {"SIGTERM in a request", SIGTERM, true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.way);
    Server server;
    const std::string folder = server.PrivateFolder();
    ASSERT_TRUE(std::filesystem::is_directory(folder)) << folder;
    std::optional<HalfRequest> request;
    if (c.inRequest) request.emplace(server.Port());
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    if (c.signal != 0) server.Signal(c.signal);
    EXPECT_EQ(server.Stop(), c.signal == 0 ? 0 : 128 + c.signal);
    EXPECT_FALSE(std::filesystem::exists(folder));
  }
  // A test that ends without stopping it, while a request is on its way:
  // the server is not reading its input then, and only a signal ends it.
  std::string folder;
  {
    std::optional<HalfRequest> request;  // outlives the server
    Server server;
    folder = server.PrivateFolder();
    request.emplace(server.Port());
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  EXPECT_FALSE(std::filesystem::exists(folder));
}

TEST_F(RemoteServerTest, PasswordsAcrossLostConnections) {
  Server server;
  auto s = ServerClient(server);
  Open(*s);
  // Done, then the connection dropped: not sent again.
  server.Fault("after", 80);
  EXPECT_EQ(CodeOf([&] { s->AddPassword("one"); }), 11276);
  EXPECT_NE(server.State().find("passwords=1"), std::string::npos);
  // The send broke off: sent again after the reconnect.
  s->ChaosDisconnect();
  s->AddPassword("two");
  EXPECT_NE(server.State().find("passwords=2"), std::string::npos);
  EXPECT_EQ(server.Count(10), 2);
  // The password callback's handler adds a password in the middle of a
  // request; the request's own reply is read after the answer.
  server.Callback(1240);
  s->SetOnPassword([](ksdb::TKSDBSessionManager& m) {
    m.AddPassword("three");
    return true;
  });
  EXPECT_GT(s->GetRemoteDateTime(), 40000);
  std::string state = server.State();
  EXPECT_NE(state.find("passwords=3"), std::string::npos) << state;
  EXPECT_NE(state.find("answer=01"), std::string::npos) << state;
  s->Logout();
  EXPECT_NE(server.StateWith("sessions=0").find("sessions=0"), std::string::npos);
}

TEST_F(RemoteServerTest, KeepAlive) {
  std::atomic<bool> pingSeen{false};
  ScriptedPeer peer([&](PeerSide& p) {
    p.Handshake();
    // A tick: one ping, no reply awaited; then a request as usual.
    p.Expect(1);
    pingSeen = true;
    p.Expect(1240);
    p.Reply(0, {kstest::remote::WireBytes<double>(2.5)});
    // Ticks while the application holds the lock: one ping, after it.
    if (!p.Quiet(300)) throw kstest::remote::PeerFailure("a ping while the lock was held");
    p.Expect(1);
    if (!p.Quiet(200)) throw kstest::remote::PeerFailure("a second ping");
    p.Expect(30);
  });
  auto s = Client(peer.Port());
  s->SetPing(true);
  s->SetPingInterval(3600);
  Open(*s);
  ASSERT_NE(s->PingThread(), nullptr);
  ksdb::TKSDBPingThread* thread = s->PingThread();
  s->PingTick();
  for (int i = 0; i < 500 && !pingSeen; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  for (int i = 0; i < 500 && s->Pinging(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  EXPECT_EQ(s->GetRemoteDateTime(), 2.5);
  s->StartRemoteRequest();
  s->PingTick();
  s->PingTick();  // still pending: nothing more
  std::this_thread::sleep_for(std::chrono::milliseconds(400));
  s->EndRemoteRequest();
  for (int i = 0; i < 500 && s->Pinging(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  std::this_thread::sleep_for(std::chrono::milliseconds(250));
  // A new interval keeps the one thread; logging out stops it before 30.
  s->SetPingInterval(7200);
  EXPECT_EQ(s->PingThread(), thread);
  s->Logout();
  EXPECT_EQ(s->PingThread(), nullptr);
  EXPECT_EQ(peer.Finish(), "");
}

TEST_F(RemoteServerTest, PingsThatCannotGoOut) {
  ScriptedPeer peer([&](PeerSide& p) {
    p.Handshake();
    p.Close();
    p.CloseListener();
  });
  auto s = Client(peer.Port());
  s->SetPing(true);
  s->SetPingInterval(3600);
  Open(*s);
  EXPECT_EQ(peer.Finish(), "");
  // Terminated, then woken: the thread ends without a ping.
  s->PingThread()->Terminate();
  s->PingThread()->Ping();
  for (int i = 0; i < 500 && !s->PingThread()->Finished(); ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  EXPECT_TRUE(s->PingThread()->Finished());
  // With the server gone a ping tries one reconnect, raises nothing and
  // leaves the session logged in; no application error takes its number.
  s->SetPing(false);
  s->SetPing(true);
  s->ChaosDisconnect();
  s->PingTick();
  for (int i = 0; i < 500 && s->Pinging(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  EXPECT_FALSE(s->Pinging());
  EXPECT_TRUE(s->LoggedIn());
  EXPECT_EQ(ksdb::KSDBPendingSocketError(), 0);
  s->Logout();
}

// A listening socket on an ephemeral port; Backlog connections wait.
struct Listener {
  int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  uint16_t port = 0;
  explicit Listener(int backlog = 4) {
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof a;
    ::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a);
    ::listen(fd, backlog);
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len);
    port = ntohs(a.sin_port);
  }
  ~Listener() { ::close(fd); }
};

TEST_F(RemoteTest, ClientSockets) {
  Listener listener;
  {
    ksdb::TKSDBClientSocket socket;
    socket.SetHost("localhost");
    socket.SetAddress("10.255.255.1");
    socket.SetPort(listener.port);
    socket.Open();
    EXPECT_EQ(socket.SocketWrapper().RemoteAddress(), "127.0.0.1");
    EXPECT_EQ(socket.SocketWrapper().RemotePort(), listener.port);
    EXPECT_EQ(ErrorOf([&] { socket.SetPort(1); }), "Cannot perform this operation when the socket is open");
    socket.Close();
    socket.SetPort(1);
  }
  {
    ksdb::TKSDBClientSocket socket;
    socket.SetHost("no-such-host.invalid");
    socket.SetPort(listener.port);
    std::string text = ErrorOf([&] { socket.Open(); });
    EXPECT_NE(text.find("(11001)"), std::string::npos) << text;
    EXPECT_FALSE(socket.Opened());
  }
  EXPECT_EQ(ksdb::TKSDBSocketWrapper::LookupService("no-such-service-of-ours"), 0);
  {
    // A full backlog: the connect finds no room and times out.
    Listener full(0);
    std::vector<std::unique_ptr<ksdb::TKSDBClientSocket>> waiting;
    std::string text;
    for (int i = 0; i < 8 && text.empty(); ++i) {
      auto socket = std::make_unique<ksdb::TKSDBClientSocket>();
      socket->SetAddress("127.0.0.1");
      socket->SetPort(full.port);
      socket->SetConnectTimeout(300);
      text = ErrorOf([&] { socket->Open(); });
      waiting.push_back(std::move(socket));
    }
    EXPECT_NE(text.find("(10060), on API 'connect'"), std::string::npos) << text;
  }
  {
    // A resolver that never answers ends at the connect time-out, as an
    // address that never answers does; the stand-in is let go afterwards.
    struct TGate {
      std::mutex Lock;
      std::condition_variable Open;
      bool Released = false;
    };
    auto gate = std::make_shared<TGate>();
    ksdb::KSDBSetNameResolver([gate](const std::string&, in_addr&) {
      std::unique_lock<std::mutex> lock(gate->Lock);
      gate->Open.wait(lock, [&] { return gate->Released; });
      return false;
    });
    ksdb::TKSDBClientSocket socket;
    socket.SetHost("server.example");
    socket.SetPort(listener.port);
    socket.SetConnectTimeout(300);
    std::string text = ErrorOf([&] { socket.Open(); });
    ksdb::KSDBSetNameResolver(nullptr);
    {
      std::lock_guard<std::mutex> lock(gate->Lock);
      gate->Released = true;
    }
    gate->Open.notify_all();
    EXPECT_NE(text.find("(10060), on API 'gethostbyname'"), std::string::npos) << text;
    EXPECT_FALSE(socket.Opened());
  }
  ksdb::KSDBSetPendingSocketError(0);
}

TEST_F(RemoteServerTest, ComponentsAsTheUpdateCheckSetsThemUp) {
  Server server;
  TKSDBSession local(nullptr);
  local.SetSessionName("Local");
  auto remote = [&](TKSDBSession& s, const std::string& password) {
    SetUpAsTheUpdateCheck(s, server.Port(), password, local);
  };
  std::vector<ksdb::TKSDBTraceRecord> traces;
  {
    TKSDBSession s(nullptr);
    remote(s, kRemoteSecret);
    s.SetRemoteTrace(true);
    s.OnRemoteTrace = [&](ks::TPersistent*, const ksdb::TKSDBTraceRecord& r) { traces.push_back(r); };
    TKSDBDatabase db(nullptr);
    SetUpCustomerDatabase(db);
    db.Open();
    EXPECT_TRUE(s.Active());
    EXPECT_EQ(s.CurrentRemoteUser(), "ab");
    // Tuning reaches the open session at once.
    s.SetRemoteTimeout(90);
    s.SetRemoteCompression(6);
    EXPECT_EQ(s.Handle()->TimeOut(), 90);
    EXPECT_EQ(s.Handle()->Compression(), 6);
    EXPECT_NE(s.CurrentRemoteID(), 0u);
    const double now = ks::Now();
    for (int i = 0; i < 2; ++i) EXPECT_NEAR(s.GetRemoteDateTime(), now, 1.0 / 24 / 60);
    EXPECT_NE(server.State().find("databases=Customer Database"), std::string::npos);
    db.Close();
    s.Close();
    EXPECT_FALSE(s.Active());
    EXPECT_NE(server.StateWith("sessions=0").find("sessions=0"), std::string::npos);
    EXPECT_EQ(server.Count(30), 1);
  }
  for (const ksdb::TKSDBTraceRecord& r : traces) {
    EXPECT_EQ(r.RemoteUser, "ab");
    for (const std::string* field : {&r.RemoteHost, &r.RemoteAddress, &r.RemoteService, &r.RemoteUser,
                                     &r.RemoteRequestName, &r.RemoteReplyResultName}) {
      EXPECT_EQ(field->find(kRemoteSecret), std::string::npos);
      EXPECT_EQ(field->find(kWireKey), std::string::npos);
    }
  }
  EXPECT_FALSE(traces.empty());
  {
    // A wrong password: 11287 and an inactive component, no hook left.
    TKSDBSession s(nullptr);
    remote(s, "not-the-password");
    EXPECT_EQ(EngineErrorOf([&] { s.Open(); }), 11287);
    EXPECT_FALSE(s.Active());
  }
  {
    // A login hook that declines after the rejection: a silent end.
    TKSDBSession s(nullptr);
    remote(s, "not-the-password");
    int asked = 0;
    s.OnRemoteLogin = [&](ks::TPersistent*, std::string&, std::string&, bool& cont) {
      ++asked;
      cont = false;
    };
    std::string text = ErrorOf([&] { s.Open(); });
    EXPECT_EQ(text, "Operation aborted");
    EXPECT_EQ(asked, 1);
    EXPECT_FALSE(s.Active());
  }
  {
    Server strict({"encrypted-only"});
    TKSDBSession s(nullptr);
    remote(s, kRemoteSecret);
    s.SetRemoteEncryption(false);
    s.SetRemotePort(strict.Port());
    EXPECT_EQ(EngineErrorOf([&] { s.Open(); }), 11277);
    EXPECT_FALSE(s.Active());
  }
  // A local session asks nobody.
  local.Open();
  EXPECT_EQ(local.GetRemoteDateTime(), 0);
  EXPECT_EQ(server.Count(1240), 2);
}

// "Customer Database" is made at the server's start from its script: the
// four tables the update check uses, with the rows it reads.
TEST_F(RemoteServerTest, CustomerDatabaseMadeFromItsScript) {
  kstest::TempDir dir;
  {
    Server server({CustomerScript()}, dir.path());
    EXPECT_NE(server.Port(), 0);
  }
  kstest::tables::TSession local(dir.path(), "Customer Database");
  struct Table {
    const char* name;
    int fields;
    int rows;
  } tables[] = {{"Version", 7, 252}, {"GlobalMessage", 3, 1}, {"News", 1, 1}, {"Connection_Log", 46, 0}};
  for (const Table& t : tables) {
    SCOPED_TRACE(t.name);
    ksdb::TKSDBCursor* c = local.Open(t.name);
    EXPECT_EQ(c->FieldCount(), t.fields);
    EXPECT_EQ(c->RecordCount(), t.rows);
    if (std::string(t.name) == "News") {
      std::vector<uint8_t> r(c->RecordSize());
      c->SetToBegin();
      ASSERT_EQ(c->GetNextRecord(r.data()), 0);
      int32_t size = 0;
      c->OpenBlob(1, r.data(), ksdb::KSDB_BLOB_READ, false, false, size);
      EXPECT_EQ(size, 100000);
      c->FreeBlob(1, r.data(), false, false);
    }
    c->Destroy();
  }
}

// The INSERT of one connection-log row and its 46 parameters P1 to P46
// (made in Row when it lacks them): dates and times, texts (Comments the
// 17th), Booleans (the 16th true) and integers (ten times their position).
std::string ConnectionLogInsert(ksdb::TKSDBParams& row, double now, const std::string& comments,
                                const std::string& marker = "?") {
  std::string insert = "INSERT INTO \"Connection_Log\" VALUES (";
  for (int i = 1; i <= 46; ++i) {
    const std::string name = "P" + std::to_string(i);
    ksdb::TKSDBParam* p = row.FindParam(name);
    if (p == nullptr) p = row.CreateParam(ks::ftInteger, name);
    if (i <= 2 || (i >= 39 && i <= 42)) {
      p->SetAsDateTime(now);
    } else if (i == 15 || i == 16 || i == 43) {
      p->SetAsBoolean(i == 16);
    } else if (i == 17) {
      p->SetAsString(comments);
    } else if (i <= 19 || i == 44 || i == 45) {
      p->SetAsString("text " + std::to_string(i));
    } else {
      p->SetAsInteger(i * 10);
    }
    insert += (i == 1 ? "" : ", ") + (marker == "?" ? marker : marker + name);
  }
  return insert + ")";
}

// The one connection-log row in Folder (of a server that has gone) holds
// the values ConnectionLogInsert sent.
void ExpectTheConnectionLogRow(const std::string& folder, const std::string& comments) {
  kstest::tables::TSession local(folder, "Customer Database");
  ksdb::TKSDBCursor* c = local.Open("Connection_Log");
  ASSERT_EQ(c->RecordCount(), 1);
  std::vector<uint8_t> r(c->RecordSize());
  c->SetToBegin();
  ASSERT_EQ(c->GetNextRecord(r.data()), 0);
  char text[201] = {};
  int32_t failed = 0;
  uint16_t disabled = 0;
  bool blank = true;
  c->GetField(17, r.data(), text, blank);
  EXPECT_EQ(std::string(text), comments);
  c->GetField(16, r.data(), &disabled, blank);
  EXPECT_EQ(disabled, 1);
  c->GetField(46, r.data(), &failed, blank);
  EXPECT_EQ(failed, 460);
  c->Destroy();
}

// Connects, logs in and opens "Customer Database".
ksdb::TKSDBDatabaseManager* OpenCustomerDatabase(TestRemoteSession& s) {
  RemoteTest::Open(s);
  return ksdb::KSDBDatabaseManagerOf(s.OpenDatabase("Customer Database", ""));
}

// Runs Statement with Params; the result cursor.
ksdb::TKSDBCursor* Execute(ksdb::TKSDBStatementManager& statement, ksdb::TKSDBParams& params) {
  ksdb::TKSDBPackedParams packed;
  const uint16_t count = params.BuildParamDefinitions(packed);
  const ksdb::TKSDBParameterBlock block = packed.Block();
  ksdb::TKSDBCursor* result = nullptr;
  statement.ExecuteStatement(result, count, packed.DefinitionList.data(), &block);
  return result;
}

// The update check's reads and its insert as statements served by the
// small server over the scripted "Customer Database".
TEST_F(RemoteServerTest, StatementsOnTheCustomerDatabase) {
  kstest::TempDir dir;
  Server server({CustomerScript()}, dir.path());
  auto s = ServerClient(server);
  ksdb::TKSDBDatabaseManager* db = OpenCustomerDatabase(*s);
  ASSERT_NE(db, nullptr);
  const std::string offer =
      "SELECT * FROM \"Version\" WHERE \"MinimumVersion\" <= ? AND \"MaximumVersion\" >= ? ORDER BY "
      "\"UpdateVersion\"";
  struct Case {
    int32_t version;
    int rows;
    int32_t firstUpdate;
  } cases[] = {{5805, 2, 1}, {5700, 250, 1}};
  ksdb::TKSDBStatementManager* select = ksdb::TKSDBStatementManager::Create(db);
  try {
    select->PrepareStatement(offer);
  } catch (const ksdb::EKSDBEngineError& e) {
    FAIL() << e.what() << " " << e.ErrorTableName() << " " << server.State();
  }
  ASSERT_NE(select->ResultCursor(), nullptr);
  EXPECT_EQ(select->ResultCursor()->DatabaseManager()->Name(), "Remote_Query");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.version);
    ksdb::TKSDBParams params;
    params.CreateParam(ks::ftInteger, "Low")->SetAsInteger(c.version);
    params.CreateParam(ks::ftInteger, "High")->SetAsInteger(c.version);
    const int before = server.Count(250);
    ksdb::TKSDBCursor* result = Execute(*select, params);
    ASSERT_NE(result, nullptr);
    result->SetRecordsToRead(100);
    std::vector<uint8_t> r(result->RecordSize());
    int rows = 0;
    int32_t first = 0;
    while (result->GetNextRecord(r.data()) == 0) {
      if (rows++ == 0) {
        bool blank = true;
        result->GetField(3, r.data(), &first, blank);
      }
    }
    EXPECT_EQ(rows, c.rows);
    EXPECT_EQ(first, c.firstUpdate);
    EXPECT_LE(server.Count(250) - before, 4);
  }
  select->Destroy();

  // The first rows of two tables, the memo read whole.
  auto firstRow = [&](const std::string& table, const std::function<void(ksdb::TKSDBCursor&, uint8_t*)>& check) {
    ksdb::TKSDBStatementManager* q = ksdb::TKSDBStatementManager::Create(db);
    q->PrepareStatement("SELECT * FROM \"" + table + "\"");
    ksdb::TKSDBCursor* result = nullptr;
    q->ExecuteStatement(result);
    ASSERT_NE(result, nullptr);
    std::vector<uint8_t> r(result->RecordSize());
    ASSERT_EQ(result->GetNextRecord(r.data()), 0);
    check(*result, r.data());
    q->Destroy();
  };
  firstRow("GlobalMessage", [](ksdb::TKSDBCursor& c, uint8_t* r) {
    char text[251] = {};
    uint16_t bold = 0, yellow = 0;
    bool blank = true;
    c.GetField(1, r, text, blank);
    c.GetField(2, r, &bold, blank);
    c.GetField(3, r, &yellow, blank);
    EXPECT_STREQ(text, "The club year starts on 1 September.");
    EXPECT_EQ(bold, 1);
    EXPECT_EQ(yellow, 0);
  });
  firstRow("News", [](ksdb::TKSDBCursor& c, uint8_t* r) {
    int32_t size = 0;
    c.OpenBlob(1, r, ksdb::KSDB_BLOB_READ, false, false, size);
    ASSERT_EQ(size, 100000);
    std::string news(static_cast<size_t>(size), '\0');
    int32_t got = 0;
    c.GetBlob(1, r, 0, news.data(), size, got);
    EXPECT_EQ(got, size);
    EXPECT_EQ(news.substr(99975), "News of the club nights. ");
    c.FreeBlob(1, r, false, false);
  });
  const double now = ks::Now();
  for (int i = 0; i < 2; ++i) EXPECT_NEAR(s->GetRemoteDateTime(), now, 1.0 / 24 / 60);

  // One connection-log row of 46 parameters.
  const std::string comments(200, 'c');
  ksdb::TKSDBParams row;
  const std::string insert = ConnectionLogInsert(row, now, comments);
  ksdb::TKSDBStatementManager* log = ksdb::TKSDBStatementManager::Create(db);
  log->PrepareStatement(insert);
  Execute(*log, row);
  EXPECT_EQ(log->RowsAffected(), 1);
  log->Destroy();
  s->CloseDatabase(db);
  s->Logout();
  EXPECT_EQ(server.Stop(), 0);

  // The server has gone: its folder holds the row as it was sent.
  ExpectTheConnectionLogRow(dir.path(), comments);
}

// The update check through the components, as the program's data module
// sets them up, against the small server in its child process, with a ping
// tick between every two steps; afterwards a local session over the
// server's folder finds the row it sent.
TEST_F(RemoteServerTest, TheUpdateCheckThroughTheComponents) {
  kstest::TempDir dir;
  const double now = ks::Now();
  const std::string comments(200, 'c');
  std::vector<ksdb::TKSDBTraceRecord> traces;
  {
    Server server({CustomerScript()},
                  dir.path());
    TKSDBSession local(nullptr);
    local.SetSessionName("Local");
    TKSDBSession s(nullptr);
    SetUpAsTheUpdateCheck(s, server.Port(), kRemoteSecret, local);
    s.SetRemoteTrace(true);
    s.OnRemoteTrace = [&](ks::TPersistent*, const ksdb::TKSDBTraceRecord& r) { traces.push_back(r); };
    TKSDBDatabase db(nullptr);
    SetUpCustomerDatabase(db);
    db.SetKeepConnection(false);
    // A keep-alive ping goes out between the steps, on its own thread.
    auto tick = [&] {
      if (s.Handle() != nullptr) s.Handle()->PingTick();
    };
    ksdb::TKSDBQuery q(nullptr);
    q.SetSessionName("Remote");
    q.SetDatabaseName("Customer Database");
    q.SetReadOnly(true);
    q.SetRemoteReadSize(100);
    q.SetSQL("SELECT * FROM \"Version\" WHERE \"MinimumVersion\" <= :V AND \"MaximumVersion\" >= :W ORDER BY "
             "\"UpdateVersion\"");
    for (auto [version, rows, text] : {std::tuple{5805, 2, "5.8.1.0"}, {5700, 250, "5.7.1"}}) {
      SCOPED_TRACE(version);
      q.ParamByName("V")->SetAsInteger(version);
      q.ParamByName("W")->SetAsInteger(version);
      const int reads = server.Count(250);
      try {
        q.Open();
      } catch (const std::exception& e) {
        FAIL() << e.what() << "\n" << server.State();
      }
      tick();
      EXPECT_EQ(q.FieldByName("TextVersion")->AsString(), text);
      int n = 0;
      while (!q.Eof()) {
        ++n;
        q.Next();
      }
      EXPECT_EQ(n, rows);
      EXPECT_LE(server.Count(250) - reads, 4);
      q.Close();
      tick();
    }
    // The first rows of two tables, the memo through a BLOB stream.
    ksdb::TKSDBTable message(nullptr), news(nullptr);
    for (ksdb::TKSDBTable* t : {&message, &news}) {
      t->SetSessionName("Remote");
      t->SetDatabaseName("Customer Database");
    }
    message.SetTableName("GlobalMessage");
    news.SetTableName("News");
    news.SetReadOnly(true);
    message.Open();
    tick();
    EXPECT_EQ(message.FieldByName("MessageText")->AsString(), "The club year starts on 1 September.");
    EXPECT_TRUE(message.FieldByName("UseBold")->AsBoolean());
    EXPECT_FALSE(message.FieldByName("UseYellowBackground")->AsBoolean());
    news.Open();
    tick();
    {
      std::unique_ptr<ks::TStream> stream = news.CreateBlobStream(news.FieldByName("News"), ks::bmRead);
      std::string text(static_cast<size_t>(stream->Size()), '\0');
      EXPECT_EQ(stream->Read(text.data(), static_cast<int64_t>(text.size())), 100000);
      EXPECT_EQ(text.substr(0, 25), "News of the club nights. ");
    }
    tick();
    news.Close();
    message.Close();
    // Each table's server cursor is freed as the table closes, not at logout.
    EXPECT_EQ(server.Count(170), server.Count(140));
    EXPECT_GE(server.Count(170), 2);
    for (int i = 0; i < 2; ++i) {
      EXPECT_NEAR(s.GetRemoteDateTime(), now, 1.0 / 24 / 60);
      tick();
    }
    // The connection-log row: one INSERT of 46 parameters.
    ksdb::TKSDBQuery log(nullptr);
    log.SetSessionName("Remote");
    log.SetDatabaseName("Customer Database");
    log.SetSQL(ConnectionLogInsert(log.Params(), now, comments, ":"));
    ConnectionLogInsert(log.Params(), now, comments, ":");
    log.ExecSQL();
    EXPECT_EQ(log.RowsAffected(), 1);
    tick();
    for (int i = 0; i < 500 && s.Handle()->Pinging(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    db.Close();
    s.Close();
    EXPECT_NE(server.StateWith("sessions=0").find("sessions=0"), std::string::npos);
    EXPECT_GT(server.Count(1), 0);
    EXPECT_EQ(server.Count(30), 1);
    EXPECT_EQ(server.Stop(), 0);
  }
  // Closing sends 70, then 30, and reads nothing after it.
  std::vector<uint16_t> last;
  for (const ksdb::TKSDBTraceRecord& r : traces)
    if (r.EventType == ksdb::teRequest && r.RemoteRequestID != 1) last.push_back(r.RemoteRequestID);
  ASSERT_GE(last.size(), 2u);
  EXPECT_EQ(last[last.size() - 2], 70);
  EXPECT_EQ(last.back(), 30);
  size_t logout = traces.size();
  for (size_t i = 0; i < traces.size(); ++i)
    if (traces[i].EventType == ksdb::teRequest && traces[i].RemoteRequestID == 30) logout = i;
  for (size_t i = logout; i < traces.size(); ++i) EXPECT_NE(traces[i].EventType, ksdb::teReply) << i;

  // The server has gone: its folder holds the row as it was sent.
  ExpectTheConnectionLogRow(dir.path(), comments);
}

// Connections lost around an execute.  One that had gone out whole may have
// been carried out: the client reconnects and reports 11276, and the row is
// there once or not at all, never twice.  One whose sending broke off
// part-way is sent again after the reconnect, and the row is there once.
TEST_F(RemoteServerTest, ExecutesAcrossLostConnections) {
  struct Case {
    const char* name;
    const char* fault;
    bool large;  // a memo of 150,000 characters, sent in several pieces
    int code;
    int rows;  // added
  } cases[] = {
      {"dropped once it had run", "after", false, 11276, 1},
      {"its reply cut short", "cut-reply", false, 11276, 1},
      {"cut once it had gone out whole", "cut-request", false, 11276, 0},
      {"its sending broken off", "cut-request", true, 0, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    kstest::TempDir dir;
    const std::string table = c.large ? "News" : "Connection_Log";
    {
      Server server({CustomerScript()},
                    dir.path());
      auto s = ServerClient(server);
      ksdb::TKSDBDatabaseManager* db = OpenCustomerDatabase(*s);
      ASSERT_NE(db, nullptr);
      ksdb::TKSDBParams row;
      ksdb::TKSDBStatementManager* insert = ksdb::TKSDBStatementManager::Create(db);
      if (c.large) {
        row.CreateParam(ks::ftMemo, "News")->SetAsMemo(std::string(150000, 'n'));
        insert->PrepareStatement("INSERT INTO \"News\" VALUES (?)");
      } else {
        insert->PrepareStatement(ConnectionLogInsert(row, ks::Now(), "once"));
      }
      // The server takes in the first piece; the next finds the connection
      // reset.
      bool held = false;
      s->OnSend = [&](int32_t bytes, uint16_t percent) {
        if (!c.large || held || bytes == 0 || percent == 100) return;
        held = true;
        server.StateWith("cuts=1");
      };
      server.Fault(c.fault, 810);
      EXPECT_EQ(CodeOf([&] { Execute(*insert, row); }), c.code);
      EXPECT_EQ(held, c.large);
      EXPECT_NE(server.State().find("cuts=" + std::string(c.fault == std::string("after") ? "0" : "1")),
                std::string::npos);
      // A request cut short is never counted, nor done.
      EXPECT_EQ(server.Count(810), c.rows);
      EXPECT_EQ(server.Count(10), 1);
      s->OnSend = nullptr;
      insert->Destroy();
      s->CloseDatabase(db);
      s->Logout();
      EXPECT_EQ(server.Stop(), 0);
    }
    kstest::tables::TSession local(dir.path(), "Customer Database");
    ksdb::TKSDBCursor* log = local.Open(table);
    EXPECT_EQ(log->RecordCount(), (c.large ? 1 : 0) + c.rows);
    log->Destroy();
  }
  ksdb::KSDBSetPendingSocketError(0);
}

// A next-record read whose reply was lost goes on after the reconnect from
// where the client stood: the server reads from the request's position,
// so no row is read twice or skipped.
TEST_F(RemoteServerTest, NextRecordReadsAcrossLostConnections) {
  kstest::TempDir dir;
  Server server({CustomerScript()}, dir.path());
  auto s = ServerClient(server);
  ksdb::TKSDBDatabaseManager* db = OpenCustomerDatabase(*s);
  ASSERT_NE(db, nullptr);
  ksdb::TKSDBStatementManager* select = ksdb::TKSDBStatementManager::Create(db);
  select->PrepareStatement("SELECT * FROM \"Version\" WHERE \"MinimumVersion\" = 5700 ORDER BY \"UpdateVersion\"");
  int reconnects = 0;
  for (const char* fault : {"after", "cut-reply"}) {
    SCOPED_TRACE(fault);
    ksdb::TKSDBCursor* result = nullptr;
    select->ExecuteStatement(result);
    ASSERT_NE(result, nullptr);
    result->SetRecordsToRead(100);
    std::vector<uint8_t> r(result->RecordSize());
    std::vector<int32_t> read;
    for (;;) {
      // The second request, after the first 100 rows, is lost.
      if (read.size() == 100) server.Fault(fault, 250);
      if (result->GetNextRecord(r.data()) != 0) break;
      int32_t update = 0;
      bool blank = true;
      result->GetField(3, r.data(), &update, blank);
      read.push_back(update);
    }
    EXPECT_EQ(server.Count(10), ++reconnects);
    ASSERT_EQ(read.size(), 250u);
    for (int32_t i = 0; i < 250; ++i) EXPECT_EQ(read[static_cast<size_t>(i)], i + 1) << i;
  }
  select->Destroy();
  s->CloseDatabase(db);
  s->Logout();
}

// The statement's requests by server version, against the small server
// over "Customer Database": what a prepare sends and reads, a SELECT's
// result on the proxy or on the remote table, the transaction the local
// database mirrors, and a free whose 820 fails.
TEST_F(RemoteServerTest, StatementsByServerVersion) {
  kstest::TempDir dir;
  struct Case {
    int64_t version;
    size_t prepareItems;  // with the line and column from 4.09
    int parameters;       // the count after 4.03
    size_t nodes;         // after 4.46
    bool restricted;      // the transaction's table list from 4.06
  } cases[] = {{44700, 7, 1, 1, true},  {44600, 7, 1, 0, true},  {40800, 5, 1, 0, true},
               {40500, 5, 1, 0, false}, {40300, 5, 0, 0, false}};
  bool made = false;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.version);
    std::vector<std::string> setup{"version " + std::to_string(c.version)};
    if (!made) setup.push_back(CustomerScript());
    made = true;
    Server server(setup, dir.path());
    auto s = ServerClient(server);
    ksdb::TKSDBDatabaseManager* db = OpenCustomerDatabase(*s);
    ASSERT_NE(db, nullptr);

    ksdb::TKSDBStatementManager* insert = ksdb::TKSDBStatementManager::Create(db);
    insert->PrepareStatement("INSERT INTO \"Connection_Log\" (\"Active_Clubbers\") VALUES (?)", 3, 7);
    EXPECT_EQ(insert->StatementType(), ksdb::skInsert);
    EXPECT_EQ(insert->ParametersCount(), c.parameters);
    EXPECT_EQ(insert->ConstantParameters().size(), c.nodes);
    EXPECT_EQ(insert->TableName(), "Connection_Log");
    EXPECT_NE(server.State().find("prepare-items=" + std::to_string(c.prepareItems)), std::string::npos);
    insert->Destroy();

    // A canned result on the proxy, a live one on the table; neither's
    // database is closed on the server.
    for (bool live : {false, true}) {
      SCOPED_TRACE(live);
      ksdb::TKSDBStatementManager* select = ksdb::TKSDBStatementManager::Create(db);
      select->SetWantLiveResult(live);
      select->PrepareStatement("SELECT * FROM \"GlobalMessage\"");
      ksdb::TKSDBCursor* result = nullptr;
      select->ExecuteStatement(result);
      ASSERT_NE(result, nullptr);
      EXPECT_EQ(result, select->ResultCursor());
      EXPECT_EQ(result->DatabaseManager()->Name(), live ? "Customer Database" : "Remote_Query");
      EXPECT_EQ(result->DatabaseManager() == db, live);
      std::vector<uint8_t> r(result->RecordSize());
      ASSERT_EQ(result->GetNextRecord(r.data()), 0);
      char text[251] = {};
      bool blank = true;
      result->GetField(1, r.data(), text, blank);
      EXPECT_STREQ(text, "The club year starts on 1 September.");
      EXPECT_EQ(result->GetNextRecord(r.data()), ksdb::KSDB_EOF);
      select->Destroy();
    }
    EXPECT_EQ(s->Databases().size(), 1u);
    EXPECT_EQ(server.Count(70), 0);

    // START TRANSACTION on one table: the local database follows, on that
    // table when the server names it (from 4.06), else on all.  A ROLLBACK
    // on the server with no local transaction leaves none.
    ksdb::TKSDBCursor* messages = ksdb::TKSDBCursor::Create(db);
    messages->SetTableName("GlobalMessage");
    messages->OpenCursor();
    // A second cursor on the table: its open reply has no table
    // information.
    {
      ksdb::TKSDBCursor* second = ksdb::TKSDBCursor::Create(db);
      second->SetTableName("GlobalMessage");
      second->OpenCursor();
      std::vector<uint8_t> r(second->RecordSize());
      second->SetToBegin();
      EXPECT_EQ(second->GetNextRecord(r.data()), 0);
      second->Destroy();
    }
    auto run = [&](const std::string& sql) {
      ksdb::TKSDBStatementManager* t = ksdb::TKSDBStatementManager::Create(db);
      t->PrepareStatement(sql);
      ksdb::TKSDBCursor* none = nullptr;
      t->ExecuteStatement(none);
      EXPECT_EQ(none, nullptr);
      t->Destroy();
    };
    run("START TRANSACTION WITH \"GlobalMessage\"");
    EXPECT_TRUE(db->InTransaction());
    EXPECT_EQ(db->RestrictedTransaction(), c.restricted);
    run("ROLLBACK");
    EXPECT_FALSE(db->InTransaction());
    run("START TRANSACTION");
    db->RollbackTransaction(true);
    run("ROLLBACK");
    EXPECT_FALSE(db->InTransaction());
    messages->Destroy();

    // An 820 lost twice, so that its resend fails too: freeing raises
    // nothing.
    ksdb::TKSDBStatementManager* gone = ksdb::TKSDBStatementManager::Create(db);
    const int frees = server.Count(820);
    server.Fault("before", 820, 2);
    EXPECT_EQ(ErrorOf([&] { gone->Destroy(); }), "");
    EXPECT_EQ(server.Count(820), frees + 2);
    s->CloseDatabase(db);
    s->Logout();
  }
}

// The replies of a cursor's and a statement's reads as the small server
// sends them, recorded, in the order the fuzz target fuzz_remote_reply
// reads them in its cursor and statement modes (enciphered with its key).
// With KS_FUZZ_SEEDS naming a folder they are written there as seeds.
TEST_F(RemoteServerTest, RepliesRecordedAsFuzzSeeds) {
  kstest::TempDir dir;
  const std::string record = dir.path() + "/replies";
  {
    Server server({"key fuzz-wire-key", "database Fuzz\t" + dir.path(),
                   "script Fuzz\t" + kstest::FixturesDir() + "/remote/fuzzed.sql", "record " + record});
    auto s = ServerClient(server);
    s->SetEncryptPassword("fuzz-wire-key");
    Open(*s);
    ksdb::TKSDBDatabaseManager* db = ksdb::KSDBDatabaseManagerOf(s->OpenDatabase("Fuzz", ""));
    ASSERT_NE(db, nullptr);
    // As the target reads: a table cursor, ten records a request ...
    ksdb::TKSDBCursor* cursor = ksdb::TKSDBCursor::Create(db);
    cursor->SetTableName("fuzzed");
    cursor->OpenCursor();
    cursor->SetRecordsToRead(10);
    std::vector<uint8_t> record(cursor->RecordSize());
    int rows = 0;
    while (rows < 12 && cursor->GetNextRecord(record.data()) == 0) ++rows;
    EXPECT_EQ(rows, 12);
    cursor->Destroy();
    // ... and a statement with one integer parameter, run twice.
    ksdb::TKSDBStatementManager* statement = ksdb::TKSDBStatementManager::Create(db);
    statement->PrepareStatement("SELECT * FROM fuzzed WHERE Code = ?");
    ksdb::TKSDBFieldDefinition parameter;
    parameter.DataType = ksdb::KSDB_TYPE_INTEGER;
    parameter.DataSize = 4;
    const ksdb::TKSDBFieldDefinition* definitions[] = {&parameter};
    const uint8_t values[5] = {1, 7, 0, 0, 0};
    ksdb::TKSDBParameterBlock block;
    block.RecordBuffer = values;
    block.RecordSize = sizeof values;
    for (int run = 0; run < 2; ++run) {
      ksdb::TKSDBCursor* result = nullptr;
      statement->ExecuteStatement(result, 1, definitions, &block, true);
      ASSERT_NE(result, nullptr);
      result->SetRecordsToRead(10);
      std::vector<uint8_t> r(result->RecordSize());
      rows = 0;
      while (rows < 12 && result->GetNextRecord(r.data()) == 0) ++rows;
      EXPECT_EQ(rows, 12);
    }
    statement->Destroy();
    s->CloseDatabase(db);
    s->Logout();
    EXPECT_EQ(server.Stop(), 0);
  }
  // The target's session neither logs in nor opens a database by request.
  const std::string bytes = kstest::remote::FileBytes(record);
  std::string cursorSeed(1, '\x81'), statementSeed(1, '\xc1');
  std::vector<uint16_t> codes;
  bool statements = false;
  for (size_t at = 0; at + 6 <= bytes.size();) {
    const uint16_t code = WireAs<uint16_t>(bytes.substr(at, 2));
    const uint32_t size = WireAs<uint32_t>(bytes.substr(at + 2, 4));
    const std::string reply = bytes.substr(at + 6, size);
    at += 6 + size;
    codes.push_back(code);
    if (code == 0) {
      cursorSeed += reply;
      statementSeed += reply;
      continue;
    }
    statements = statements || code == 790;
    if (!statements && code >= 140 && code <= 250) cursorSeed += reply;
    if (statements && code != 70) statementSeed += reply;
  }
  EXPECT_EQ(codes, (std::vector<uint16_t>{0, 20, 40, 60, 140, 150, 250, 250, 160, 170, 790, 800, 810, 250, 250,
                                          810, 250, 250, 820, 70}));
  if (const char* seeds = std::getenv("KS_FUZZ_SEEDS")) {
    for (const auto& [name, seed] : {std::pair{"cursor_reads", cursorSeed}, {"statement_select", statementSeed}}) {
      std::ofstream out(std::string(seeds) + "/" + name, std::ios::binary);
      out << seed;
    }
  }
}

}  // namespace
}  // namespace kstest::access
