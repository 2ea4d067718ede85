/*
 * Gives the remote tests their common ground: fixture bytes, counts of this process's threads and
 * listening sockets read from /proc, and a ready-made client session. SetUp installs a fixed
 * client identity and TearDown removes it again, so what a login sends does not depend on the
 * machine. Client only configures a session; Open then connects, logs in and sends the settings,
 * in that order.
 */
#include "tests/engine/access/remote_test.h"

#include <chrono>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <thread>

#include "tests/support/temp_dir.h"

namespace kstest::access {

std::string Golden(const std::string& name) {
  std::ifstream in(kstest::FixturesDir() + "/remote/" + name);
  std::stringstream text;
  text << in.rdbuf();
  return kstest::remote::FromAnnotatedHex(text.str());
}

size_t ThreadCount() {
  size_t n = 0;
  for ([[maybe_unused]] const auto& e : std::filesystem::directory_iterator("/proc/self/task")) ++n;
  return n;
}

size_t SettledThreadCount(size_t expected) {
  // Running out of tries is no error here: the count is returned as it stands, and the caller
  // compares it.
  for (int i = 0; i < 500 && ThreadCount() > expected; ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return ThreadCount();
}

size_t ListeningSocketCount() {
  // The kernel lists every TCP socket with its state (0A: listening) and
  // inode; the process's descriptors name the inodes of its own sockets.
  std::set<std::string> listening;
  for (const char* table : {"/proc/self/net/tcp", "/proc/self/net/tcp6"}) {
    std::ifstream in(table);
    std::string line;
    std::getline(in, line);
    while (std::getline(in, line)) {
      std::istringstream fields(line);
      std::string slot, local, remote, state, queues, timer, retransmits, uid, timeout, inode;
      fields >> slot >> local >> remote >> state >> queues >> timer >> retransmits >> uid >> timeout >> inode;
      if (state == "0A") listening.insert(inode);
    }
  }
  size_t n = 0;
  std::error_code ec;
  for (const auto& e : std::filesystem::directory_iterator("/proc/self/fd", ec)) {
    // With an error code, a descriptor closed in the meantime yields an empty target and is not
    // counted.
    const std::string target = std::filesystem::read_symlink(e.path(), ec).string();
    // "socket:[12345]" has 14 characters; 5 of them from position 8 give the inode "12345".
    if (target.rfind("socket:[", 0) == 0 && listening.count(target.substr(8, target.size() - 9)) > 0) ++n;
  }
  return n;
}

void RemoteTest::SetUp() {
  AccessTest::SetUp();
  ksdb::KSDBSetClientIdentitySource([] { return ksdb::TKSDBClientIdentity{"TESTHOST", 4242, 77}; });
}

void RemoteTest::TearDown() {
  ksdb::KSDBSetClientIdentitySource(nullptr);
  AccessTest::TearDown();
}

std::unique_ptr<TestRemoteSession> RemoteTest::Client(uint16_t port, bool encrypted) {
  auto s = std::make_unique<TestRemoteSession>(ksdb::KSDBGetEngineManager());
  s->SetIsRemote(true);
  s->SetIsEncrypted(encrypted);
  s->SetEncryptPassword(kWireKey);
  s->SetPort(port);
  s->SetUserName("ab");
  s->SetPassword("abc");
  s->SetTimeOut(5);
  return s;
}

void RemoteTest::Open(ksdb::TKSDBRemoteSession& s) {
  s.Connect();
  s.Login();
  s.SetSessionParams();
}

}  // namespace kstest::access
