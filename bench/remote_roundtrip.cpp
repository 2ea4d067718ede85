// Round trips of the remote client against the small test server over our
// own engine, in a process of its own on 127.0.0.1 as a LAN server would be.
//
//   bench_remote_roundtrip [--rounds N]
//
// The session is set up as the update check sets it up: type remote, host
// "localhost", no address, the server's port, user and password, a local
// session's private folder; a database component on "Customer Database".
// Case 1 asks the server's clock (the smallest exchange with a reply) N
// times (10,000 by default), with encryption on and off, and prints round
// trips per second beside the server's own time per request.  Case 2: a
// 100-row SELECT prepared once, each round executing it and reading its
// rows 100 at a time, beside the same SELECT on a local session over the
// server's folder.  Case 3: the update check's whole sequence (open, the
// offered version, the message, the news memo, the clock twice, the
// 46-parameter connection-log row, close) once per round, with the
// requests it sends.  Cases 2 and 3 run with encryption on, against the
// "Customer Database" the server makes from tests/fixtures/remote.
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "engine/access/database.h"
#include "engine/access/ksdbaccess.h"
#include "engine/access/params.h"
#include "engine/access/session.h"
#include "engine/sql/ksdbsql/statement.h"
#include "engine/storage/ksdben/cursor.h"

extern char** environ;

namespace {

// The test server as a child: config lines in, its lines out.
class ServerChild {
 public:
  ServerChild(const std::string& path, const std::string& config) {
    int in[2], out[2];
    if (pipe(in) != 0 || pipe(out) != 0) std::exit(2);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, in[0], 0);
    posix_spawn_file_actions_adddup2(&actions, out[1], 1);
    posix_spawn_file_actions_addclose(&actions, in[1]);
    posix_spawn_file_actions_addclose(&actions, out[0]);
    char* argv[] = {const_cast<char*>(path.c_str()), nullptr};
    if (posix_spawn(&pid_, path.c_str(), &actions, nullptr, argv, environ) != 0) {
      std::fprintf(stderr, "cannot start %s\n", path.c_str());
      std::exit(2);
    }
    posix_spawn_file_actions_destroy(&actions);
    close(in[0]);
    close(out[1]);
    to_ = in[1];
    from_ = fdopen(out[0], "r");
    Send(config + "start\n");
  }
  ~ServerChild() {
    close(to_);
    fclose(from_);
    int status = 0;
    waitpid(pid_, &status, 0);
  }
  void Send(const std::string& text) {
    if (write(to_, text.data(), text.size()) != static_cast<ssize_t>(text.size())) std::exit(2);
  }
  std::string Line() {
    char buffer[512] = {};
    if (fgets(buffer, sizeof buffer, from_) == nullptr) return std::string();
    std::string s = buffer;
    if (!s.empty() && s.back() == '\n') s.pop_back();
    return s;
  }

 private:
  pid_t pid_ = -1;
  int to_ = -1;
  FILE* from_ = nullptr;
};

// The session and database components as the update check sets them up.
struct RemoteClient {
  ksdb::TKSDBSession local{nullptr};
  ksdb::TKSDBSession session{nullptr};
  ksdb::TKSDBDatabase db{nullptr};

  RemoteClient(uint16_t port, bool encrypted) {
    local.SetSessionName("BenchLocal");
    session.SetSessionName("BenchRemote");
    session.SetSessionType(ksdb::stRemote);
    session.SetRemoteEncryption(encrypted);
    session.SetRemoteEncryptionPassword("bench-wire-key");
    session.SetRemoteHost("localhost");
    session.SetRemoteAddress("");
    session.SetRemotePort(port);
    session.SetRemoteUser("bench");
    session.SetRemotePassword("bench-login");
    session.SetPrivateDir(local.PrivateDir());
    db.SetDatabaseName("Customer Database");
    db.SetRemoteDatabase("Customer Database");
    db.SetSessionName("BenchRemote");
    db.Open();
  }
  ~RemoteClient() {
    db.Close();
    session.Close();
  }
};

double Seconds(const std::function<void()>& work) {
  auto start = std::chrono::steady_clock::now();
  work();
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// Case 1: round trips per second of GetRemoteDateTime.
double ClockRoundTrips(uint16_t port, bool encrypted, int rounds) {
  RemoteClient c(port, encrypted);
  double sum = 0;
  const double seconds = Seconds([&] {
    for (int i = 0; i < rounds; ++i) sum += c.session.GetRemoteDateTime();
  });
  if (sum <= 0) std::fprintf(stderr, "the server's clock read 0\n");
  return rounds / seconds;
}

// A statement run once with Params, its rows read 100 at a time; the rows.
int RunStatement(ksdb::TKSDBStatementManager& s, ksdb::TKSDBParams* params) {
  ksdb::TKSDBPackedParams packed;
  const uint16_t count = params != nullptr ? params->BuildParamDefinitions(packed) : 0;
  const ksdb::TKSDBParameterBlock block = packed.Block();
  ksdb::TKSDBCursor* result = nullptr;
  s.ExecuteStatement(result, count, packed.DefinitionList.data(), &block);
  if (result == nullptr) return 0;
  result->SetRecordsToRead(100);
  std::vector<uint8_t> r(result->RecordSize());
  int rows = 0;
  while (result->GetNextRecord(r.data()) == 0) ++rows;
  return rows;
}

const char* const kHundredRows =
    "SELECT * FROM \"Version\" WHERE \"MinimumVersion\" = 5700 AND \"UpdateVersion\" <= 100";

// Case 2: rounds per second of the prepared 100-row SELECT on Db.
double SelectRounds(ksdb::TKSDBDatabaseManager* db, int rounds) {
  ksdb::TKSDBStatementManager* s = ksdb::TKSDBStatementManager::Create(db);
  s->PrepareStatement(kHundredRows);
  int rows = 0;
  const double seconds = Seconds([&] {
    for (int i = 0; i < rounds; ++i) rows += RunStatement(*s, nullptr);
  });
  s->Destroy();
  if (rows != 100 * rounds) std::fprintf(stderr, "the SELECT read %d rows in %d rounds\n", rows, rounds);
  return rounds / seconds;
}

// Case 3: the update check's sequence, open to close, once.
void UpdateCheck(uint16_t port) {
  RemoteClient c(port, true);
  ksdb::TKSDBDatabaseManager* db = c.db.Handle();
  auto run = [&](const std::string& sql, ksdb::TKSDBParams* params) {
    ksdb::TKSDBStatementManager* s = ksdb::TKSDBStatementManager::Create(db);
    s->PrepareStatement(sql);
    RunStatement(*s, params);
    s->Destroy();
  };
  ksdb::TKSDBParams version;
  version.CreateParam(ks::ftInteger, "Low")->SetAsInteger(5805);
  version.CreateParam(ks::ftInteger, "High")->SetAsInteger(5805);
  run("SELECT * FROM \"Version\" WHERE \"MinimumVersion\" <= ? AND \"MaximumVersion\" >= ? ORDER BY "
      "\"UpdateVersion\"",
      &version);
  run("SELECT * FROM \"GlobalMessage\"", nullptr);
  {
    ksdb::TKSDBStatementManager* s = ksdb::TKSDBStatementManager::Create(db);
    s->PrepareStatement("SELECT * FROM \"News\"");
    ksdb::TKSDBCursor* news = nullptr;
    s->ExecuteStatement(news);
    std::vector<uint8_t> r(news->RecordSize());
    if (news->GetNextRecord(r.data()) == 0) {
      int32_t size = 0;
      news->OpenBlob(1, r.data(), ksdb::KSDB_BLOB_READ, false, false, size);
      std::string text(static_cast<size_t>(size), '\0');
      int32_t got = 0;
      news->GetBlob(1, r.data(), 0, text.data(), size, got);
      news->FreeBlob(1, r.data(), false, false);
    }
    s->Destroy();
  }
  const double now = c.session.GetRemoteDateTime();
  c.session.GetRemoteDateTime();
  ksdb::TKSDBParams row;
  std::string insert = "INSERT INTO \"Connection_Log\" VALUES (";
  for (int i = 1; i <= 46; ++i) {
    ksdb::TKSDBParam* p = row.CreateParam(ks::ftInteger, "P" + std::to_string(i));
    if (i <= 2 || (i >= 39 && i <= 42)) {
      p->SetAsDateTime(now);
    } else if (i == 15 || i == 16 || i == 43) {
      p->SetAsBoolean(false);
    } else if (i <= 19 || i == 44 || i == 45) {
      p->SetAsString(std::string(i == 17 ? 200 : 20, 'x'));
    } else {
      p->SetAsInteger(i);
    }
    insert += i == 1 ? "?" : ", ?";
  }
  run(insert + ")", &row);
}

}  // namespace

int main(int argc, char** argv) {
  int rounds = 10000;
  for (int i = 1; i + 1 < argc; ++i)
    if (std::strcmp(argv[i], "--rounds") == 0) rounds = std::atoi(argv[i + 1]);
  char folder[] = "/tmp/ks_bench_remote_XXXXXX";
  if (mkdtemp(folder) == nullptr) return 2;
  auto server = std::make_unique<ServerChild>(KS_TEST_REMOTE_SERVER, std::string("key bench-wire-key\nuser bench\tbench-login\n") +
                                                "database Customer Database\t" + folder + "\n" +
                                                "script Customer Database\t" KS_SOURCE_DIR
                                                "/tests/fixtures/remote/customer_database.sql\n");
  std::string port = server->Line();
  if (port.rfind("port ", 0) != 0) return 2;
  const uint16_t p = static_cast<uint16_t>(std::stoi(port.substr(5)));
  std::printf("remote round trips against the test server on 127.0.0.1 (%d rounds each)\n", rounds);
  for (bool encrypted : {false, true}) {
    server->Send("timing\n");
    std::string before = server->Line();
    double perSecond = ClockRoundTrips(p, encrypted, rounds);
    server->Send("timing\n");
    std::string after = server->Line();
    long long n0 = 0, us0 = 0, n1 = 0, us1 = 0;
    std::sscanf(before.c_str(), "timing %lld %lld", &n0, &us0);
    std::sscanf(after.c_str(), "timing %lld %lld", &n1, &us1);
    const double serverUs = n1 > n0 ? static_cast<double>(us1 - us0) / static_cast<double>(n1 - n0) : 0;
    std::printf("case 1 GetRemoteDateTime, encryption %-3s: %9.0f round trips/s (%.3f ms each; server %.3f ms/request)\n",
                encrypted ? "on" : "off", perSecond, 1000.0 / perSecond, serverUs / 1000.0);
  }
  {
    RemoteClient c(p, true);
    const int selects = std::max(rounds / 20, 50);
    const double perSecond = SelectRounds(c.db.Handle(), selects);
    std::printf("case 2 100-row SELECT, RemoteReadSize 100, encryption on: %7.0f rounds/s (%.3f ms each)\n",
                perSecond, 1000.0 / perSecond);
  }
  {
    const int checks = std::max(rounds / 50, 20);
    auto total = [&] {
      server->Send("state\n");
      const std::string state = server->Line();
      long long n = 0;
      for (size_t at = state.find("requests="); at != std::string::npos && at < state.size();) {
        const size_t colon = state.find(':', at);
        if (colon == std::string::npos) break;
        n += std::atoll(state.c_str() + colon + 1);
        at = state.find(',', colon);
      }
      return n;
    };
    auto serverTime = [&] {
      server->Send("timing\n");
      long long n = 0, us = 0;
      std::sscanf(server->Line().c_str(), "timing %lld %lld", &n, &us);
      return us;
    };
    const long long before = total();
    const long long serverBefore = serverTime();
    const double seconds = Seconds([&] {
      for (int i = 0; i < checks; ++i) UpdateCheck(p);
    });
    const long long requests = total() - before;
    const double serverMs = static_cast<double>(serverTime() - serverBefore) / 1000.0 / checks;
    std::printf("case 3 the update check, open to close, encryption on: %7.1f rounds/s (%.2f ms each, %lld requests; "
                "server %.2f ms)\n",
                checks / seconds, 1000.0 * seconds / checks, requests / checks, serverMs);
  }
  {
    // The same SELECT on a local session over the server's folder.
    ksdb::TKSDBSession local(nullptr);
    local.SetSessionName("BenchFolder");
    ksdb::TKSDBDatabase db(nullptr);
    db.SetDatabaseName("Folder");
    db.SetDirectory(folder);
    db.SetSessionName("BenchFolder");
    db.Open();
    const double perSecond = SelectRounds(db.Handle(), std::max(rounds / 20, 50));
    std::printf("case 2 on a local session for comparison: %7.0f rounds/s (%.3f ms each)\n", perSecond,
                1000.0 / perSecond);
    db.Close();
    local.Close();
  }
  server.reset();  // it exits, and leaves the folder
  std::error_code ec;
  std::filesystem::remove_all(folder, ec);
  return 0;
}
