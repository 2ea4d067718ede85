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
// trips per second beside the server's own time per request.  Case 2 (a
// 100-row SELECT prepared once, its rows read 100 at a time) needs remote
// statements and is skipped until they exist.
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "engine/access/database.h"
#include "engine/access/ksdbaccess.h"
#include "engine/access/session.h"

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

// Case 1: round trips per second of GetRemoteDateTime.
double ClockRoundTrips(uint16_t port, bool encrypted, int rounds) {
  ksdb::TKSDBSession local(nullptr);
  local.SetSessionName("BenchLocal");
  ksdb::TKSDBSession s(nullptr);
  s.SetSessionName("BenchRemote");
  s.SetSessionType(ksdb::stRemote);
  s.SetRemoteEncryption(encrypted);
  s.SetRemoteEncryptionPassword("bench-wire-key");
  s.SetRemoteHost("localhost");
  s.SetRemoteAddress("");
  s.SetRemotePort(port);
  s.SetRemoteUser("bench");
  s.SetRemotePassword("bench-login");
  s.SetPrivateDir(local.PrivateDir());
  ksdb::TKSDBDatabase db(nullptr);
  db.SetDatabaseName("Customer Database");
  db.SetRemoteDatabase("Customer Database");
  db.SetSessionName("BenchRemote");
  db.Open();
  double sum = 0;
  auto start = std::chrono::steady_clock::now();
  for (int i = 0; i < rounds; ++i) sum += s.GetRemoteDateTime();
  double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  if (sum <= 0) std::fprintf(stderr, "the server's clock read 0\n");
  db.Close();
  s.Close();
  return rounds / seconds;
}

}  // namespace

int main(int argc, char** argv) {
  int rounds = 10000;
  for (int i = 1; i + 1 < argc; ++i)
    if (std::strcmp(argv[i], "--rounds") == 0) rounds = std::atoi(argv[i + 1]);
  char folder[] = "/tmp/ks_bench_remote_XXXXXX";
  if (mkdtemp(folder) == nullptr) return 2;
  ServerChild server(KS_TEST_REMOTE_SERVER, std::string("key bench-wire-key\nuser bench\tbench-login\n") +
                                                "database Customer Database\t" + folder + "\n");
  std::string port = server.Line();
  if (port.rfind("port ", 0) != 0) return 2;
  const uint16_t p = static_cast<uint16_t>(std::stoi(port.substr(5)));
  std::printf("remote round trips against the test server on 127.0.0.1 (%d rounds each)\n", rounds);
  for (bool encrypted : {false, true}) {
    server.Send("timing\n");
    std::string before = server.Line();
    double perSecond = ClockRoundTrips(p, encrypted, rounds);
    server.Send("timing\n");
    std::string after = server.Line();
    long long n0 = 0, us0 = 0, n1 = 0, us1 = 0;
    std::sscanf(before.c_str(), "timing %lld %lld", &n0, &us0);
    std::sscanf(after.c_str(), "timing %lld %lld", &n1, &us1);
    const double serverUs = n1 > n0 ? static_cast<double>(us1 - us0) / static_cast<double>(n1 - n0) : 0;
    std::printf("case 1 GetRemoteDateTime, encryption %-3s: %9.0f round trips/s (%.3f ms each; server %.3f ms/request)\n",
                encrypted ? "on" : "off", perSecond, 1000.0 / perSecond, serverUs / 1000.0);
  }
  std::printf("case 2 100-row SELECT, RemoteReadSize 100: skipped (remote statements are not built yet)\n");
  rmdir(folder);
  return 0;
}
