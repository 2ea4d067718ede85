#include "tests/engine/access/remote_test.h"

namespace kstest::access {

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
