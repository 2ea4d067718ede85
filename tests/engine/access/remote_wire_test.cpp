// The remote client against the scripted peer: hand-written exchanges,
// packets, server versions, callbacks, reconnects, time-outs and bad
// replies.
#include <filesystem>

#include "engine/storage/ksdbcr/blowfish.h"
#include "engine/storage/ksdbcr/md5.h"
#include "tests/engine/access/remote_test.h"

namespace kstest::access {
namespace {

using kstest::remote::WireAs;
using kstest::remote::WireBytes;
using kstest::remote::Packet;
using kstest::remote::PeerCipher;
using kstest::remote::PeerSide;
using kstest::remote::ScriptedPeer;

// Deciphers bytes 20 on of a packet, as the server does.
std::string Deciphered(std::string bytes, const char* key = kWireKey) {
  PeerCipher(key).Decrypt(reinterpret_cast<uint8_t*>(bytes.data()) + 20, bytes.size() - 20);
  return bytes;
}

double ADate() { return 46000.25; }

// Request 1240 sent and its reply read, left for the test to unpack.
void SendClockRequest(ksdb::TKSDBRemoteSession& s) {
  s.SetRequestCode(1240);
  s.BeginPack();
  s.EndPack();
  s.SendReceive();
}

// How many entries a folder of the process's own lists holds.
size_t Entries(const char* folder) {
  size_t n = 0;
  for ([[maybe_unused]] const auto& e : std::filesystem::directory_iterator(folder)) ++n;
  return n;
}

TEST_F(RemoteTest, GoldenRequestsAndErrorReply) {
  std::string connect, login, params;
  ScriptedPeer peer([&](PeerSide& p) {
    p.Accept();
    connect = p.ExpectBytes();
    p.Raw(Golden("connect_reply_448.hex"));
    login = p.ExpectBytes();
    p.SetKey(kWireKey);
    p.Reply(0);
    params = p.ExpectBytes();
    p.Reply(0);
    p.Expect(1240);
    p.Raw(kstest::remote::Enciphered(Golden("error_9729_reply.hex"), kWireKey));
  });
  auto s = Client(peer.Port(), true);
  try {
    Open(*s);
  } catch (const std::exception& e) {
    FAIL() << e.what() << "\n" << peer.Finish();
  }
  EXPECT_EQ(s->RemoteID(), 7u);
  EXPECT_EQ(s->RemoteEngineVersion(), 44800);
  EXPECT_EQ(s->RemoteEngineBuildNumber(), 6u);
  EXPECT_EQ(s->RemoteUniqueID(), "unique-7");
  try {
    s->GetRemoteDateTime();
    ADD_FAILURE() << "no error";
  } catch (const ksdb::EKSDBEngineError& e) {
    CapturedErrors().push_back(e.what());
    EXPECT_EQ(e.ErrorCode(), 9729);
    EXPECT_EQ(e.ErrorIndexName(), "ByName");
    EXPECT_EQ(e.ErrorTableName(), "Person");
    EXPECT_EQ(e.ErrorLine(), 3);
    EXPECT_EQ(e.ErrorColumn(), 14);
    EXPECT_EQ(e.ErrorRemoteName(), "127.0.0.1");
  }
  EXPECT_EQ(peer.Finish(), "");

  // The connect request is plain on an encrypted session.
  EXPECT_EQ(kstest::remote::Hex(connect), kstest::remote::Hex(Golden("connect_request.hex")));
  // The session settings once deciphered.
  EXPECT_EQ(kstest::remote::Hex(Deciphered(params)), kstest::remote::Hex(Golden("session_params_request.hex")));
  // The login request once deciphered: its block, enciphered on its own
  // with the foundation's Blowfish, deciphers to the written bytes.
  std::string plain = Deciphered(login);
  const size_t blockAt = 27 + 4 + 4 + 4;
  ksdb::TKSDBBlowfishContext bf;
  uint8_t key[16];
  ksdb::KSDBMD5DigestToBytes(ksdb::KSDBMD5OfString(kWireKey), key);
  ksdb::KSDBBlowfishInit(bf, key, 16);
  ksdb::KSDBBlowfishDecryptBuffer(bf, plain.data() + blockAt, 8);
  EXPECT_EQ(kstest::remote::Hex(plain), kstest::remote::Hex(Golden("login_request.hex")));
  EXPECT_NE(login.substr(blockAt, 8), plain.substr(blockAt, 8));

  // The servers' framing reads every hand-written request.
  for (auto [file, code] : {std::pair{"connect_request.hex", 0}, {"login_request.hex", 20},
                            {"session_params_request.hex", 40}}) {
    Packet p;
    std::string error;
    ASSERT_TRUE(kstest::remote::ParsePacket(Golden(file), nullptr, p, error)) << file << ": " << error;
    EXPECT_EQ(p.Code, code);
  }
}

TEST_F(RemoteTest, PacketLayout) {
  // A request without items: 27 bytes padded to 32; 20 to 27 one enciphered
  // block, 28 to 31 plain.
  std::string logout;
  ScriptedPeer peer([&](PeerSide& p) {
    p.SetKey(kWireKey);
    p.Handshake();
    logout = p.ExpectBytes();
  });
  auto s = Client(peer.Port(), true);
  s->Connect();
  s->Login();
  s->SetSessionParams();
  s->Logout();
  EXPECT_EQ(peer.Finish(), "");
  ASSERT_EQ(logout.size(), 32u);
  std::string plain = Deciphered(logout);
  EXPECT_EQ(WireAs<uint16_t>(plain.substr(21, 2)), 30);
  EXPECT_EQ(WireAs<int32_t>(plain.substr(23, 4)), 0);
  EXPECT_NE(logout.substr(20, 8), plain.substr(20, 8));
  EXPECT_EQ(logout.substr(28, 4), plain.substr(28, 4));
  EXPECT_FALSE(s->Connected());

  // Compression bytes for level 6 by parameter bytes and server version.
  struct Case {
    int64_t version;
    int32_t bytes;
    uint8_t expected;
  };
  for (const Case& c : {Case{41100, 10, 60}, {41100, 500, 61}, {41100, 5000, 6}, {41000, 10, 6}, {41000, 500, 6},
                        {41000, 5000, 6}}) {
    auto t = Client(1);
    t->SetCompression(6);
    t->SetRemoteEngineVersion(c.version);
    t->StartRemoteRequest();
    t->SetRequestCode(1240);
    t->BeginPack();
    std::string item(static_cast<size_t>(c.bytes - 4), 'x');
    t->PackString(item);
    t->EndPack();
    EXPECT_EQ(t->SendBufferBytes()[20], c.expected) << c.version << " " << c.bytes;
    EXPECT_EQ(t->SendBufferBytes()[21], 1240 & 0xFF);
    t->EndRemoteRequest();
  }
}

TEST_F(RemoteTest, AReplyWithoutItems) {
  ScriptedPeer peer([&](PeerSide& p) {
    p.Handshake();
    p.Expect(1240);
    p.Reply(0);
  });
  auto s = Client(peer.Port());
  Open(*s);
  s->StartRemoteRequest();
  SendClockRequest(*s);
  EXPECT_EQ(s->RemainingReplySize(), 0);
  uint8_t room[8];
  EXPECT_EQ(CodeOf([&] { s->Unpack(room, sizeof room); }), 15002);
  s->EndRemoteRequest();
  EXPECT_FALSE(s->Connected());
  EXPECT_EQ(peer.Finish(), "");
}

TEST_F(RemoteTest, ServerVersions) {
  for (int64_t version : {40800, 41600, 41900, 42200, 43700, 44800}) {
    SCOPED_TRACE(version);
    Packet open, reconnect;
    bool sawMemoryTables = false;
    ScriptedPeer peer(
        [&](PeerSide& p) {
          p.Handshake();
          open = p.Expect(60);
          p.Reply(0, {WireBytes<uint32_t>(31), std::string(1, '\1')});
          Packet next = p.Expect();
          if (next.Code == 41) {
            sawMemoryTables = true;
            p.Reply(0);
            next = p.Expect(1240);
          }
          p.ErrorReply(11308, {}, 5, 9);
          p.Accept();
          reconnect = p.Expect(10);
          p.Reply(0);
          p.Expect(1240);
          p.Reply(0, {WireBytes<double>(ADate())});
        },
        version);
    auto s = Client(peer.Port());
    Open(*s);
    EXPECT_EQ(s->RemoteEngineBuildNumber(), version >= 42300 ? 6u : 0u);
    EXPECT_EQ(s->RemoteUniqueID(), version >= 43800 ? "unique-7" : "");
    ksdb::TKSDBSessionDatabase* db = s->OpenDatabase("Customer Database", "", false, false, true);
    EXPECT_EQ(db->RemoteID(), 31u);
    EXPECT_TRUE(db->RemoteReadOnly());
    s->RemoveAllRemoteMemoryTables();
    int line = -1;
    try {
      s->GetRemoteDateTime();
    } catch (const ksdb::EKSDBEngineError& e) {
      CapturedErrors().push_back(e.what());
      line = e.ErrorLine();
      EXPECT_EQ(e.ErrorColumn(), version >= 40900 ? 9 : 0);
    }
    EXPECT_EQ(line, version >= 40900 ? 5 : 0);
    s->ChaosDisconnect();
    s->Disconnect();
    EXPECT_EQ(s->GetRemoteDateTime(), ADate());
    EXPECT_EQ(peer.Finish(), "");
    EXPECT_EQ(open.Items.size(), version >= 41700 ? 2u : 1u);
    EXPECT_EQ(sawMemoryTables, version >= 42000);
    EXPECT_EQ(reconnect.Items.size(), version >= 43800 ? 6u : 5u);
    EXPECT_EQ(WireAs<uint32_t>(reconnect.Items[1]), 7u);
    s->CloseDatabase(db, true);
  }
}

TEST_F(RemoteTest, Logins) {
  // One rejection, then the hook's answer is accepted.
  {
    ScriptedPeer peer([&](PeerSide& p) {
      p.Accept();
      p.Expect(0);
      p.ConnectReply();
      p.Expect(20);
      p.ErrorReply(11287, {});
      p.Expect(20);
      p.Reply(0);
    });
    auto s = Client(peer.Port());
    int asked = 0;
    s->OnLogin = [&](std::string& user, std::string& password) {
      ++asked;
      EXPECT_EQ(user, "");
      user = "ab";
      password = kRemoteSecret;
      return true;
    };
    s->Connect();
    s->Login();
    EXPECT_TRUE(s->LoggedIn());
    EXPECT_EQ(asked, 1);
    EXPECT_EQ(peer.Finish(), "");
  }
  // Three rejections.
  {
    ScriptedPeer peer([&](PeerSide& p) {
      p.Accept();
      p.Expect(0);
      p.ConnectReply();
      for (int i = 0; i < 3; ++i) {
        p.Expect(20);
        p.ErrorReply(11287, {});
      }
    });
    auto s = Client(peer.Port());
    s->OnLogin = [](std::string& user, std::string& password) {
      user = "ab";
      password = kRemoteSecret;
      return true;
    };
    s->Connect();
    EXPECT_EQ(CodeOf([&] { s->Login(); }), 11287);
    EXPECT_FALSE(s->Connected());
    EXPECT_EQ(peer.Finish(), "");
  }
  // A server that wants encryption; a user name of 300 characters.
  {
    ScriptedPeer peer([&](PeerSide& p) {
      p.Accept();
      p.Expect(0);
      p.ErrorReply(11277, {});
    });
    auto s = Client(peer.Port());
    EXPECT_EQ(CodeOf([&] { s->Connect(); }), 11277);
    EXPECT_FALSE(s->Connected());
    EXPECT_EQ(peer.Finish(), "");
  }
  {
    Packet login;
    ScriptedPeer peer([&](PeerSide& p) {
      p.Accept();
      p.Expect(0);
      p.ConnectReply();
      login = p.Expect(20);
      p.Reply(0);
    });
    auto s = Client(peer.Port());
    s->SetUserName(std::string(300, 'u'));
    s->Connect();
    s->Login();
    EXPECT_EQ(peer.Finish(), "");
    ASSERT_EQ(login.Items.size(), 2u);
    EXPECT_EQ(WireAs<int32_t>(login.Items[0]), 312);  // 300 + 3 + 2, rounded up
    std::string block = login.Items[1];
    PeerCipher(kWireKey).Decrypt(reinterpret_cast<uint8_t*>(block.data()), block.size());
    EXPECT_EQ(static_cast<uint8_t>(block[0]), 255);
    EXPECT_EQ(static_cast<uint8_t>(block[256]), 3);
    EXPECT_EQ(block.substr(257, 3), "abc");
  }
}

TEST_F(RemoteTest, Callbacks) {
  struct Case {
    const char* name;
    uint16_t type;
    int expectedCode;  // of the call
  };
  // Type 0 answered yes, type 7 answered with the handler's abort flag.
  for (uint16_t type : {0, 7}) {
    SCOPED_TRACE(type);
    Packet answer;
    ScriptedPeer peer([&](PeerSide& p) {
      p.Handshake();
      p.Expect(1240);
      if (type == 0)
        p.Callback(0);
      else
        p.Callback(7, {"Copying", WireBytes<uint16_t>(40), std::string(1, '\0')});
      answer = p.Expect(780);
      p.Reply(0, {WireBytes<double>(ADate())});
    });
    auto s = Client(peer.Port());
    s->SetOnPassword([](ksdb::TKSDBSessionManager&) { return true; });
    std::string status;
    s->SetOnProcedureProgress([&](const std::string& st, uint16_t percent, bool& abort) {
      status = st + " " + std::to_string(percent);
      abort = true;
    });
    Open(*s);
    EXPECT_EQ(s->GetRemoteDateTime(), ADate());
    EXPECT_EQ(peer.Finish(), "");
    ASSERT_EQ(answer.Items.size(), 1u);
    EXPECT_EQ(answer.Items[0], std::string(1, '\1'));
    if (type == 7) {
      EXPECT_EQ(status, "Copying 40");
    }
  }
  // An unknown type.
  {
    ScriptedPeer peer([&](PeerSide& p) {
      p.Handshake();
      p.Expect(1240);
      p.Callback(5);
    });
    auto s = Client(peer.Port());
    Open(*s);
    EXPECT_EQ(CodeOf([&] { s->GetRemoteDateTime(); }), 11285);
    EXPECT_EQ(peer.Finish(), "");
  }
  // The password handler adds a password (request 80 in the middle), or
  // starts another request, which fails; the interrupted one completes.
  for (bool addPassword : {true, false}) {
    SCOPED_TRACE(addPassword);
    Packet nested;
    ScriptedPeer peer([&](PeerSide& p) {
      p.SetKey(kWireKey);
      p.Handshake();
      p.Expect(1240);
      p.Callback(0);
      if (addPassword) {
        nested = p.Expect(80);
        p.Reply(0);
      }
      p.Expect(780);
      p.Reply(0, {WireBytes<double>(ADate())});
    });
    auto s = Client(peer.Port(), true);
    int handlerCode = -1;
    s->SetOnPassword([&](ksdb::TKSDBSessionManager& m) {
      if (addPassword)
        m.AddPassword("table-pass");
      else
        handlerCode = CodeOf([&] { static_cast<ksdb::TKSDBRemoteSession&>(m).GetRemoteDateTime(); });
      return true;
    });
    Open(*s);
    EXPECT_EQ(s->GetRemoteDateTime(), ADate());
    EXPECT_EQ(peer.Finish(), "");
    if (addPassword) {
      ASSERT_EQ(nested.Items.size(), 1u);
      EXPECT_EQ(nested.Items[0], "table-pass");
    } else {
      EXPECT_EQ(handlerCode, 11285);
    }
  }
}

TEST_F(RemoteTest, ReconnectAndResend) {
  // A loss while awaiting the clock: one reconnect and the request again; a
  // second loss ends with 11276.
  Packet reconnect;
  ScriptedPeer peer([&](PeerSide& p) {
    p.Handshake();
    p.Expect(1240);
    p.Close();
    p.Accept();
    reconnect = p.Expect(10);
    p.Reply(0);
    p.Expect(1240);
    p.Reply(0, {WireBytes<double>(ADate())});
    p.Expect(1240);
    p.Close();
    p.Accept();
    p.Expect(10);
    p.Reply(0);
    p.Expect(1240);
    p.Close();
  });
  auto s = Client(peer.Port());
  Open(*s);
  EXPECT_EQ(s->GetRemoteDateTime(), ADate());
  EXPECT_EQ(CodeOf([&] { s->GetRemoteDateTime(); }), 11276);
  EXPECT_EQ(peer.Finish(), "");
  ASSERT_EQ(reconnect.Items.size(), 6u);
  EXPECT_EQ(WireAs<uint32_t>(reconnect.Items[1]), 7u);
  EXPECT_EQ(reconnect.Items[5], "unique-7");

  // A hook that declines and stops asking: this loss and the next abort.
  ScriptedPeer second([&](PeerSide& p) {
    p.Handshake();
    p.Expect(1240);
    p.Close();
  });
  auto t = Client(second.Port());
  Open(*t);
  int asked = 0;
  t->OnReconnect = [&](bool& cont, bool& stop) {
    ++asked;
    cont = false;
    stop = true;
  };
  EXPECT_EQ(CodeOf([&] { t->GetRemoteDateTime(); }), 11276);
  EXPECT_EQ(CodeOf([&] { t->GetRemoteDateTime(); }), 0);  // a silent abort
  EXPECT_EQ(asked, 1);
  EXPECT_EQ(second.Finish(), "");
}

TEST_F(RemoteTest, TimeOuts) {
  // A hook that stays connected: the late reply is read.  The header comes
  // a byte at a time.
  {
    ScriptedPeer peer([&](PeerSide& p) {
      p.Handshake();
      p.Expect(1240);
      p.Sleep(1500);
      p.Raw(kstest::remote::BuildPacket(0, {WireBytes<double>(ADate())}), 1, 5);
    });
    auto s = Client(peer.Port());
    Open(*s);
    s->SetTimeOut(1);
    int asked = 0;
    s->OnTimeout = [&](bool& stay) {
      ++asked;
      stay = true;
    };
    EXPECT_EQ(s->GetRemoteDateTime(), ADate());
    EXPECT_GE(asked, 1);
    EXPECT_EQ(peer.Finish(), "");
  }
  // Without a hook: 11276 at the time-out, the connection closed; the next
  // request reconnects and reads its own reply, never the late one.  The
  // late reply comes a second after the time-out, and the reconnect, which
  // the peer accepts only then, has a second to spare too (a slow sanitizer
  // run must not turn either into a race).
  {
    ScriptedPeer peer([&](PeerSide& p) {
      p.Handshake();
      p.Expect(1240);
      p.Sleep(3000);
      p.Raw(kstest::remote::BuildPacket(0, {WireBytes<double>(1.0)}));
      p.Accept();
      p.Expect(10);
      p.Reply(0);
      p.Expect(1240);
      p.Reply(0, {WireBytes<double>(ADate())});
    });
    auto s = Client(peer.Port());
    Open(*s);
    s->SetTimeOut(2);
    EXPECT_EQ(CodeOf([&] { s->GetRemoteDateTime(); }), 11276);
    EXPECT_FALSE(s->Connected());
    EXPECT_EQ(s->GetRemoteDateTime(), ADate());
    EXPECT_EQ(peer.Finish(), "");
  }
  // A peer that stops reading: a 1 MB request cannot go out.
  {
    ScriptedPeer peer([&](PeerSide& p) {
      p.Handshake();
      p.Sleep(2500);
    });
    auto s = Client(peer.Port());
    Open(*s);
    s->SetTimeOut(1);
    s->OnReconnect = [](bool& cont, bool&) { cont = false; };
    s->StartRemoteRequest();
    s->SetRequestCode(1240);
    s->BeginPack();
    s->PackString(std::string(1 << 20, 'x'));
    s->EndPack();
    EXPECT_EQ(CodeOf([&] { s->SendReceive(); }), 11276);
    s->EndRemoteRequest();
    peer.Finish();
  }
}

// Replies that no server sends: each returns an error, leaves the session
// disconnected and able to reconnect.
TEST_F(RemoteTest, BadReplies) {
  const std::string sig = kstest::remote::SignatureBytes();
  auto frame = [&](int32_t total) { return sig + WireBytes<int32_t>(total); };
  auto withResultSize = [&](int32_t size) {
    std::string p = kstest::remote::BuildPacket(0, {});
    std::string s = WireBytes<int32_t>(size);
    p.replace(23, 4, s);
    return p;
  };
  // Made before any script runs: deflating it takes a while.
  const std::string bomb = kstest::remote::BuildPacket(0, {std::string(70 << 20, '\0')}, {.Level = 9});
  struct Case {
    const char* name;
    std::function<void(PeerSide&)> reply;
    int code;
  };
  const std::vector<Case> cases = {
      {"header cut short, then close", [&](PeerSide& p) { p.Raw(sig.substr(0, 10)); p.Close(); }, 11276},
      {"header cut short, then silence", [&](PeerSide& p) { p.Raw(sig.substr(0, 10)); p.Sleep(1500); }, 11276},
      {"reply cut short, then close", [&](PeerSide& p) { p.Raw(frame(64) + std::string(10, '\0')); p.Close(); }, 11276},
      {"reply cut short, then silence",
       [&](PeerSide& p) { p.Raw(frame(64) + std::string(10, '\0')); p.Sleep(1500); }, 11276},
      {"wrong signature", [&](PeerSide& p) { p.Raw(std::string(16, 'x') + WireBytes<int32_t>(32) + std::string(12, '\0')); }, 11276},
      {"total -8", [&](PeerSide& p) { p.Raw(frame(-8)); }, 11276},
      {"total 20", [&](PeerSide& p) { p.Raw(frame(20)); }, 11276},
      {"total 30", [&](PeerSide& p) { p.Raw(frame(30) + std::string(10, '\0')); }, 11276},
      {"total 0x7FFFFFF8", [&](PeerSide& p) { p.Raw(frame(0x7FFFFFF8)); }, 11276},
      {"total 64 MB + 8", [&](PeerSide& p) { p.Raw(frame((64 << 20) + 8)); }, 11276},
      {"result size past the packet", [&](PeerSide& p) { p.Raw(withResultSize(100)); }, 11276},
      {"item length negative",
       [&](PeerSide& p) {
         std::string r = kstest::remote::BuildPacket(0, {WireBytes<double>(1)});
         r.replace(27, 4, WireBytes<int32_t>(-5));
         p.Raw(r);
       },
       15002},
      {"item past the end",
       [&](PeerSide& p) {
         std::string r = kstest::remote::BuildPacket(0, {WireBytes<double>(1)});
         r.replace(27, 4, WireBytes<int32_t>(9));
         p.Raw(r);
       },
       15002},
      {"item longer than its destination", [&](PeerSide& p) { p.Reply(0, {std::string(12, 'x')}); }, 15002},
      {"a 4-byte date-time", [&](PeerSide& p) { p.Reply(0, {WireBytes<int32_t>(1)}); }, 15002},
      {"bad compressed data", [&](PeerSide& p) { p.Raw(kstest::remote::BuildPacket(0, {WireBytes<double>(1)}, {.Byte = 6})); }, 15002},
      {"inflation past the cap", [&](PeerSide& p) { p.Raw(bomb); }, 15002},
      {"another key",
       [&](PeerSide& p) {
         PeerCipher other("another key");
         p.Raw(kstest::remote::BuildPacket(0, {WireBytes<double>(1)}, {.Cipher = &other}));
       },
       15002},
      {"a truncated callback", [&](PeerSide& p) { p.Reply(11284, {std::string(1, '\0')}); }, 15002},
  };
  const size_t descriptors = Entries("/proc/self/fd"), threads = ThreadCount();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const bool encrypted = std::string(c.name) == "another key";
    ScriptedPeer peer([&](PeerSide& p) {
      if (encrypted) p.SetKey(kWireKey);
      p.Handshake();
      p.Expect(1240);
      c.reply(p);
      p.Close();
      // The session reconnects for its next request.
      p.Accept();
      p.Expect(10);
      p.Reply(0);
      p.Expect(1240);
      p.Reply(0, {WireBytes<double>(ADate())});
    });
    auto s = Client(peer.Port(), encrypted);
    s->SetTimeOut(1);
    Open(*s);
    // No reconnect inside the call: the clock would be asked again.
    s->OnReconnect = [](bool& cont, bool&) { cont = false; };
    EXPECT_EQ(CodeOf([&] { s->GetRemoteDateTime(); }), c.code);
    s->OnReconnect = nullptr;
    EXPECT_FALSE(s->Connected());
    EXPECT_LE(s->ReceiveBufferSize(), 65536u);
    EXPECT_EQ(s->GetRemoteDateTime(), ADate());
    EXPECT_EQ(peer.Finish(), "");
  }
  EXPECT_EQ(Entries("/proc/self/fd"), descriptors);
  EXPECT_EQ(SettledThreadCount(threads), threads);

  // The open of a database reads its remote ID as 4 bytes and its read-only
  // flag as 1: any other width is bad content.
  const std::vector<std::pair<const char*, std::vector<std::string>>> openReplies = {
      {"a 2-byte database ID", {WireBytes<uint16_t>(3), std::string(1, '\0')}},
      {"an 8-byte database ID", {WireBytes<uint64_t>(3), std::string(1, '\0')}},
      {"a 4-byte read-only flag", {WireBytes<uint32_t>(3), WireBytes<uint32_t>(1)}},
  };
  for (const auto& reply : openReplies) {
    SCOPED_TRACE(reply.first);
    const std::vector<std::string>& items = reply.second;
    ScriptedPeer peer([&](PeerSide& p) {
      p.Handshake();
      p.Expect(60);
      p.Reply(0, items);
    });
    auto s = Client(peer.Port());
    Open(*s);
    EXPECT_EQ(CodeOf([&] { s->OpenDatabase("Customer", "", true, false, false); }), 15002);
    EXPECT_FALSE(s->Connected());
    EXPECT_EQ(peer.Finish(), "");
  }
}

TEST_F(RemoteTest, TooManyParameterDefinitions) {
  ScriptedPeer peer([&](PeerSide& p) {
    p.Handshake();
    p.Expect(1240);
    p.Reply(0, {WireBytes<uint16_t>(1024)});
  });
  auto s = Client(peer.Port());
  Open(*s);
  s->StartRemoteRequest();
  SendClockRequest(*s);
  ksdb::TKSDBUnpackedParameters out;
  EXPECT_EQ(CodeOf([&] { s->UnpackParameters(out); }), 15002);
  s->EndRemoteRequest();
  EXPECT_FALSE(s->Connected());
  EXPECT_EQ(peer.Finish(), "");
}

// Neither a peer that trickles its reply nor one that keeps calling back
// holds the caller: each ends with an error, the connection closed, and the
// session connects again for its next request.
TEST_F(RemoteTest, APeerCannotHoldTheCaller) {
  // A 40-byte reply at one byte every half second, to a 2-second time-out:
  // it would take 20 s.
  {
    ScriptedPeer peer([&](PeerSide& p) {
      p.Handshake();
      p.Expect(1240);
      try {
        p.Raw(kstest::remote::BuildPacket(0, {WireBytes<double>(ADate())}), 1, 500);
      } catch (const kstest::remote::PeerFailure&) {
        // The client has closed the connection.
      }
    });
    auto s = Client(peer.Port());
    Open(*s);
    s->SetTimeOut(2);
    int asked = 0;
    s->OnTimeout = [&](bool& stay) {
      ++asked;
      stay = true;
    };
    s->OnReconnect = [](bool& cont, bool&) { cont = false; };
    EXPECT_EQ(CodeOf([&] { s->GetRemoteDateTime(); }), 11276);
    EXPECT_FALSE(s->Connected());
    EXPECT_EQ(asked, 0);  // a reply under way is not silence to wait out
    peer.Finish();
  }
  // Password callbacks in a row (the server asks 200 times) and progress
  // callbacks past the cap: the caller answers 3 and 10,000, then 11285.
  struct Case {
    uint16_t type;
    int asks, answers;
  };
  for (const Case& c : {Case{0, 200, 3}, Case{7, 10002, 10000}}) {
    SCOPED_TRACE(c.type);
    int answered = 0;
    ScriptedPeer peer([&](PeerSide& p) {
      p.Handshake();
      p.Expect(1240);
      try {
        for (int i = 0; i < c.asks; ++i) {
          if (c.type == 0)
            p.Callback(0);
          else
            p.Callback(7, {"Copying", WireBytes<uint16_t>(40), std::string(1, '\0')});
          p.Expect(780);
          ++answered;
        }
      } catch (const kstest::remote::PeerFailure&) {
        // The client has closed the connection.
      }
      p.Accept();
      p.Expect(10);
      p.Reply(0);
      p.Expect(1240);
      p.Reply(0, {WireBytes<double>(ADate())});
    });
    auto s = Client(peer.Port());
    s->SetOnPassword([](ksdb::TKSDBSessionManager&) { return true; });
    s->SetOnProcedureProgress([](const std::string&, uint16_t, bool&) {});
    Open(*s);
    s->OnReconnect = [](bool& cont, bool&) { cont = false; };
    EXPECT_EQ(CodeOf([&] { s->GetRemoteDateTime(); }), 11285);
    EXPECT_FALSE(s->Connected());
    s->OnReconnect = nullptr;
    EXPECT_EQ(s->GetRemoteDateTime(), ADate());
    EXPECT_EQ(peer.Finish(), "");
    EXPECT_EQ(answered, c.answers);
  }
}

// A request that carries a password is refused on a session that is not
// encrypted, before anything goes out; on an encrypted one no byte of the
// password travels in the packet's unenciphered tail.
TEST_F(RemoteTest, PasswordsNeverGoOutInTheClear) {
  const std::string password = "pw3456789";  // its item ends in the packet's last 4 bytes
  {
    ScriptedPeer peer([&](PeerSide& p) {
      p.Handshake();
      // The first request after the refusals is the clock's.
      p.Expect(1240);
      p.Reply(0, {WireBytes<double>(ADate())});
    });
    auto s = Client(peer.Port());
    Open(*s);
    EXPECT_EQ(CodeOf([&] { s->AddPassword(password); }), 11278);
    EXPECT_EQ(CodeOf([&] { s->DeletePassword(password); }), 11278);
    for (uint16_t code : {840, 860, 870}) {
      SCOPED_TRACE(code);
      const ksdb::TKSDBRemoteRequest* row = ksdb::KSDBRemoteAdminRequest(code);
      ASSERT_NE(row, nullptr);
      ksdb::TKSDBRemoteValues sent;
      for (const ksdb::TKSDBRemoteItem& item : row->Sent)
        sent.Items.push_back(item.Width > 0 ? std::string(static_cast<size_t>(item.Width), '\0') : password);
      EXPECT_EQ(CodeOf([&] { s->RemoteAdmin(code, sent); }), 11278);
    }
    EXPECT_TRUE(s->Connected());
    EXPECT_EQ(s->GetRemoteDateTime(), ADate());
    EXPECT_EQ(peer.Finish(), "");
  }
  {
    std::string raw;
    ScriptedPeer peer([&](PeerSide& p) {
      p.SetKey(kWireKey);
      p.Handshake();
      raw = p.ExpectBytes();
      p.Reply(0);
    });
    auto s = Client(peer.Port(), true);
    Open(*s);
    s->AddPassword(password);
    EXPECT_EQ(peer.Finish(), "");
    for (size_t i = 0; i + 3 <= password.size(); ++i) EXPECT_EQ(raw.find(password.substr(i, 3)), std::string::npos) << i;
    // The server still reads the item whole.
    PeerCipher cipher(kWireKey);
    Packet packet;
    std::string error;
    ASSERT_TRUE(kstest::remote::ParsePacket(raw, &cipher, packet, error)) << error;
    EXPECT_EQ(packet.Code, 80);
    ASSERT_EQ(packet.Items.size(), 1u);
    EXPECT_EQ(packet.Items[0], password);
  }
}

// A server's error texts are cut to a readable length.
TEST_F(RemoteTest, LongServerTextsInAnError) {
  const std::string huge(3 << 20, 'x');
  ScriptedPeer peer([&](PeerSide& p) {
    p.Handshake();
    p.Expect(1240);
    p.ErrorReply(9729, std::vector<std::string>(8, huge));
  });
  auto s = Client(peer.Port());
  Open(*s);
  try {
    s->GetRemoteDateTime();
    ADD_FAILURE() << "no error";
  } catch (const ksdb::EKSDBEngineError& e) {
    EXPECT_EQ(e.ErrorCode(), 9729);
    EXPECT_LE(std::string(e.what()).size(), 4096u);
    for (const std::string& text : {e.ErrorTableName(), e.ErrorDatabaseName(), e.ErrorFieldName(),
                                    e.ErrorIndexName(), e.ErrorMessage(), e.ErrorUserName()}) {
      EXPECT_LE(text.size(), 1027u);
      EXPECT_EQ(text.substr(text.size() - 3), "...");
    }
  }
  EXPECT_EQ(peer.Finish(), "");
}

}  // namespace
}  // namespace kstest::access
