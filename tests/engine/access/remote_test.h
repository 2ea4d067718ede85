// What the remote client's tests share: a client session over the scripted
// peer or the small server, a fixed client identity, and the tests' keys.
#pragma once

#include <memory>
#include <string>

#include "engine/access/remote_session.h"
#include "tests/engine/access/access_test.h"
#include "tests/support/remote/scripted_peer.h"

namespace kstest::access {

// The tests' encryption password and remote password (the end-of-run check
// looks for both in every captured error text).
inline constexpr const char* kWireKey = "tidepool-lantern";
inline constexpr const char* kRemoteSecret = "quill-ember-9";

// A remote session whose protected state a test may set.
class TestRemoteSession : public ksdb::TKSDBRemoteSession {
 public:
  using ksdb::TKSDBRemoteSession::TKSDBRemoteSession;
  using ksdb::TKSDBSessionManager::SetRemoteEngineVersion;
};

// The bytes of a hand-written exchange in tests/fixtures/remote.
std::string Golden(const std::string& name);
// The threads of this process, and its TCP sockets that listen.
size_t ThreadCount();
// The thread count once it has fallen to at most `expected`, or after 5 s.
// A joined thread may still be listed for a moment while the kernel
// finishes it.
size_t SettledThreadCount(size_t expected);
size_t ListeningSocketCount();

class RemoteTest : public AccessTest {
 public:
  // A remote session to 127.0.0.1:Port as user "ab" with password "abc",
  // time-out 5 s.
  static std::unique_ptr<TestRemoteSession> Client(uint16_t port, bool encrypted = false);
  // Connect, login and session settings.
  static void Open(ksdb::TKSDBRemoteSession& s);
  // The engine error code F raises, as EngineErrorOf; a hang fails after 10 s.
  template <class F>
  static int CodeOf(F&& f) {
    return EngineErrorOf(std::forward<F>(f));
  }

 protected:
  void SetUp() override;
  void TearDown() override;
};

}  // namespace kstest::access
