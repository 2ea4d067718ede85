// The administration requests and server procedure calls of the session
// component, against the scripted peer: the items each request sends, in
// order and width, and how each reply is read and converted.
#include <cstring>
#include <chrono>
#include <functional>
#include <thread>
#include <tuple>

#include "engine/access/session.h"
#include "engine/storage/ksdbcn/errors.h"
#include "tests/engine/access/remote_test.h"

namespace kstest::access {
namespace {

using kstest::remote::Packet;
using kstest::remote::PeerSide;
using kstest::remote::ScriptedPeer;
using kstest::remote::WireAs;
using kstest::remote::WireBytes;
using ksdb::TKSDBSession;

// The tests' user passwords, which no error text may show.
constexpr const char* kUserSecret = "harrow-finch-31";
// The password above travels in requests, this one in the peer's reply to 890, so both directions
// are covered.
constexpr const char* kOtherSecret = "sorrel-kiln-58";

// Built from a count and a character, because the literal "\0" alone would give an empty string
// and not one zero byte.
const std::string kOn(1, '\1'), kOff(1, '\0');

// Every case ends with the peer's thread joined, the sessions' keep-alive
// threads stopped and no socket left listening.
class RemoteAdminTest : public RemoteTest {
 protected:
  // The counts are taken after the base class has set up, so threads and sockets it may hold
  // belong to the baseline.
  void SetUp() override {
    RemoteTest::SetUp();
    threads_ = ThreadCount();
    listening_ = ListeningSocketCount();
  }
  // Compares before the base class tears down, while its own threads and sockets still count as
  // they did in SetUp.
  void TearDown() override {
    EXPECT_EQ(SettledThreadCount(threads_), threads_) << "a thread was left behind";
    EXPECT_EQ(ListeningSocketCount(), listening_) << "a socket was left listening";
    RemoteTest::TearDown();
  }
  // Requests that carry a password need an encrypted session (the peer
  // then deciphers with kWireKey).
  static void OpenOn(TKSDBSession& s, uint16_t port, bool encrypted = false) {
    // Everything is set before Open, which connects and logs in with these values.
    s.SetSessionName("Admin");
    s.SetSessionType(ksdb::stRemote);
    if (encrypted) {
      // The password has to equal the key the script gives to SetKey, or the peer could not read
      // the requests.
      s.SetRemoteEncryption(true);
      s.SetRemoteEncryptionPassword(kWireKey);
    }
    s.SetRemotePort(port);
    s.SetRemoteUser("ab");
    s.SetRemotePassword("abc");
    s.Open();
  }

 private:
  size_t threads_ = 0, listening_ = 0;
};

std::string LogRecordBytes() {
  ksdb::TLogRecord r;
  std::memset(static_cast<void*>(&r), 0, sizeof r);
  r.DateTime = 45000.5;
  r.Category = ksdb::lcWarning;
  r.EventType = ksdb::leLogin;
  r.Text.Set(std::string(255, 't'));
  r.ServerVersion = 44800;
  r.ClientAddress.Set(std::string(60, 'a'));
  r.ClientEncrypted = true;
  r.ClientUser.Set("ab");
  r.ClientRequest = 1240;
  r.ClientRequestName.Set("REQUEST_GETDATETIME");
  r.ClientThread = 77;
  r.ClientSession = 9;
  std::string bytes(sizeof r, '\0');
  std::memcpy(bytes.data(), &r, sizeof r);
  return bytes;
}

// What the connect reply set, for the version texts.
struct VersionAccess : ksdb::TKSDBSessionManager {
  using ksdb::TKSDBSessionManager::SetRemoteEngineBuildNumber;
  using ksdb::TKSDBSessionManager::SetRemoteEngineVersion;
};

// One request and its answer. The peer's thread uses code and reply, the test's thread runs call,
// and sent is compared once the script has ended.
struct RoundTrip {
  const char* name;
  uint16_t code;
  std::vector<std::string> sent;   // expected items of the request
  std::vector<std::string> reply;  // items of the reply
  std::function<void(TKSDBSession&)> call;
};

// Runs every case over one session. The peer walks the table in the same order as the client, so
// each call must send exactly one request: a missing or additional one puts the two out of step
// and fails the script.
TEST_F(RemoteAdminTest, RoundTrips) {
  // The length is passed because the text contains zero bytes. One byte stands for each day,
  // Sunday first, so bits 0 and 6 of 0x41 become the first and the last byte.
  const std::string sundaySaturday("\1\0\0\0\0\0\1", 7);
  // The same for twelve months: bits 0 and 11 of 0x801 are January and December.
  const std::string janDec("\1\0\0\0\0\0\0\0\0\0\0\1", 12);
  // Serves as the request of both 1010 and 1020: name, description, run type, two dates, two
  // times, interval, days, day of month, day of week, months. The order differs from nothing in
  // the call's arguments, but the sets are spread into bytes.
  const std::vector<std::string> event{"ev", "nightly", WireBytes<uint8_t>(ksdb::rtWeekly), WireBytes(1.0),
                                       WireBytes(2.0), WireBytes(0.25), WireBytes(0.75), WireBytes<uint16_t>(15),
                                       sundaySaturday, WireBytes<uint8_t>(1), WireBytes<uint8_t>(1), janDec};
  // The reply to 1040 has the same items without the name, which the caller already knows, and
  // ends with the time of the last run.
  std::vector<std::string> eventReply(event.begin() + 1, event.end());
  eventReply.push_back(WireBytes(3.5));
  // One layout for both directions, read by 1060 and written by 1050: the deny flag, five 16-bit
  // numbers, the path, then two lists, each led by its 32-bit count.
  const std::vector<std::string> config{kOn,
                                        WireBytes<uint16_t>(50),
                                        WireBytes<uint16_t>(30),
                                        WireBytes<uint16_t>(60),
                                        WireBytes<uint16_t>(300),
                                        WireBytes<uint16_t>(8),
                                        "/tmp/ks",
                                        WireBytes<int32_t>(2),
                                        "10.0.0.1",
                                        "10.0.0.2",
                                        WireBytes<int32_t>(3),
                                        "1.1.1.1",
                                        "2.2.2.2",
                                        "3.3.3.3"};
  // Travels as a sum of bits: drRead is 1 and drRestore 1024, which gives the 1025 in the cases
  // below.
  const auto rights = ksdb::TDatabaseRightSet{ksdb::drRead, ksdb::drRestore};
  std::vector<RoundTrip> cases{
      {"user names", 850, {}, {WireBytes<int32_t>(2), "ab", "cd"},
       [](TKSDBSession& s) {
         ks::TStringList list;
         // The entry must be gone afterwards. A call that appended to the list would give a count
         // of 3.
         list.Add("stale");
         s.GetRemoteUserNames(list);
         ASSERT_EQ(list.Count(), 2);
         EXPECT_EQ(list.Get(1), "cd");
       }},
      {"user", 890, {"cd"}, {kOtherSecret, "leader", kOn, WireBytes<uint16_t>(7)},
       [](TKSDBSession& s) {
         // The outputs start with values the reply does not contain, so a call that left them
         // alone would fail.
         std::string password, description;
         bool admin = false;
         uint16_t max = 0;
         s.GetRemoteUser("cd", password, description, admin, max);
         EXPECT_EQ(password, kOtherSecret);
         EXPECT_EQ(description, "leader");
         EXPECT_TRUE(admin);
         EXPECT_EQ(max, 7);
       }},
      {"add user", 860, {"cd", kUserSecret, "leader", kOff, WireBytes<uint16_t>(5)}, {},
       [](TKSDBSession& s) { s.AddRemoteUser("cd", kUserSecret, "leader", false, 5); }},
      {"modify user", 870, {"cd", kUserSecret, "", kOn, WireBytes<uint16_t>(0)}, {},
       [](TKSDBSession& s) { s.ModifyRemoteUser("cd", kUserSecret, "", true, 0); }},
      {"user password", 840, {"cd", kUserSecret}, {},
       [](TKSDBSession& s) { s.ModifyRemoteUserPassword("cd", kUserSecret); }},
      {"delete user", 880, {"cd"}, {}, [](TKSDBSession& s) { s.DeleteRemoteUser("cd"); }},
      {"database", 940, {"club"}, {"Club", "/srv/club"},
       [](TKSDBSession& s) {
         std::string description, path;
         s.GetRemoteDatabase("club", description, path);
         EXPECT_EQ(description + "|" + path, "Club|/srv/club");
       }},
      {"add database", 910, {"club", "Club", "/srv/club"}, {},
       [](TKSDBSession& s) { s.AddRemoteDatabase("club", "Club", "/srv/club"); }},
      {"database names", 900, {}, {WireBytes<int32_t>(2), "club", "camp"},
       [](TKSDBSession& s) {
         ks::TStringList list;
         s.GetRemoteDatabaseNames(list);
         ASSERT_EQ(list.Count(), 2);
         // Joining the two names checks their order as well as their text.
         EXPECT_EQ(list.Get(0) + list.Get(1), "clubcamp");
       }},
      {"modify database", 920, {"club", "Club nights", "/srv/c2"}, {},
       [](TKSDBSession& s) { s.ModifyRemoteDatabase("club", "Club nights", "/srv/c2"); }},
      {"delete database", 930, {"camp"}, {}, [](TKSDBSession& s) { s.DeleteRemoteDatabase("camp"); }},
      {"database users", 950, {"club"}, {WireBytes<int32_t>(1), "ab"},
       [](TKSDBSession& s) {
         ks::TStringList list;
         s.GetRemoteDatabaseUserNames("club", list);
         EXPECT_EQ(list.Count(), 1);
       }},
      {"add database user", 960, {"club", "ab", WireBytes<uint32_t>(1025)}, {},
       [&](TKSDBSession& s) { s.AddRemoteDatabaseUser("club", "ab", rights); }},
      {"modify database user", 970, {"club", "ab", WireBytes<uint32_t>(1)}, {},
       [](TKSDBSession& s) { s.ModifyRemoteDatabaseUser("club", "ab", ksdb::TDatabaseRightSet{ksdb::drRead}); }},
      {"database user", 990, {"club", "ab"}, {WireBytes<uint32_t>(1025)},
       [&](TKSDBSession& s) {
         ksdb::TDatabaseRightSet got;
         s.GetRemoteDatabaseUser("club", "ab", got);
         // The word 1025 has to turn back into the same set, with no right lost or added.
         EXPECT_TRUE(got == rights);
       }},
      {"delete database user", 980, {"club", "ab"}, {},
       [](TKSDBSession& s) { s.DeleteRemoteDatabaseUser("club", "ab"); }},
      {"procedure names", 901, {}, {WireBytes<int32_t>(0)},
       [](TKSDBSession& s) {
         ks::TStringList list;
         s.GetRemoteProcedureNames(list);
         // A count of zero is a valid reply and gives an empty list, not an error.
         EXPECT_EQ(list.Count(), 0);
       }},
      {"procedure", 941, {"tally"}, {"Counts"},
       [](TKSDBSession& s) {
         std::string description;
         s.GetRemoteProcedure("tally", description);
         EXPECT_EQ(description, "Counts");
       }},
      {"add procedure", 911, {"tally", "Counts"}, {},
       [](TKSDBSession& s) { s.AddRemoteProcedure("tally", "Counts"); }},
      {"modify procedure", 921, {"tally", "Sums"}, {},
       [](TKSDBSession& s) { s.ModifyRemoteProcedure("tally", "Sums"); }},
      {"procedure users", 951, {"tally"}, {WireBytes<int32_t>(1), "ab"},
       [](TKSDBSession& s) {
         ks::TStringList list;
         s.GetRemoteProcedureUserNames("tally", list);
         ASSERT_EQ(list.Count(), 1);
         EXPECT_EQ(list.Get(0), "ab");
       }},
      {"add procedure user", 961, {"tally", "ab", WireBytes<uint32_t>(1)}, {},
       [](TKSDBSession& s) { s.AddRemoteProcedureUser("tally", "ab", ksdb::TProcedureRights{ksdb::prExecute}); }},
      {"modify procedure user", 971, {"tally", "ab", WireBytes<uint32_t>(1)}, {},
       [](TKSDBSession& s) { s.ModifyRemoteProcedureUser("tally", "ab", ksdb::TProcedureRights{ksdb::prExecute}); }},
      {"procedure user", 991, {"tally", "ab"}, {WireBytes<uint32_t>(1)},
       [](TKSDBSession& s) {
         ksdb::TProcedureRights got;
         s.GetRemoteProcedureUser("tally", "ab", got);
         // The word 1 stands for the execute right, the same bit that the two cases before send.
         EXPECT_TRUE(got.Contains(ksdb::prExecute));
       }},
      {"delete procedure user", 981, {"tally", "ab"}, {},
       [](TKSDBSession& s) { s.DeleteRemoteProcedureUser("tally", "ab"); }},
      {"delete procedure", 931, {"tally"}, {}, [](TKSDBSession& s) { s.DeleteRemoteProcedure("tally"); }},
      {"event names", 1000, {}, {WireBytes<int32_t>(1), "ev"},
       [](TKSDBSession& s) {
         ks::TStringList list;
         s.GetRemoteEventNames(list);
         ASSERT_EQ(list.Count(), 1);
         EXPECT_EQ(list.Get(0), "ev");
       }},
      {"add event", 1010, event, {},
       [](TKSDBSession& s) {
         // The sets go in as bit masks, 0x41 and 0x801, and must leave as the 7-byte and 12-byte
         // items of the event list above.
         s.AddRemoteEvent("ev", "nightly", ksdb::rtWeekly, 1.0, 2.0, 0.25, 0.75, 15, 0x41, ksdb::md1st,
                          ksdb::wdSunday, 0x801);
       }},
      {"event", 1040, {"ev"}, eventReply,
       [](TKSDBSession& s) {
         std::string description;
         ksdb::TEventRunType runType{};
         ks::TDateTime sd = 0, ed = 0, st = 0, et = 0, last = 0;
         uint16_t interval = 0;
         ksdb::TEventDays days = 0;
         // Set to other values than the reply's, so the checks below prove that both were written.
         ksdb::TEventDayOfMonth dom = ksdb::md31st;
         ksdb::TEventDayOfWeek dow = ksdb::wdSaturday;
         ksdb::TEventMonths months = 0;
         s.GetRemoteEvent("ev", description, runType, sd, ed, st, et, interval, days, dom, dow, months, last);
         EXPECT_EQ(description, "nightly");
         EXPECT_EQ(runType, ksdb::rtWeekly);
         // 1.0, 2.0, 0.25 and 0.75 are exact in binary, so their sum can be compared without a
         // tolerance.
         EXPECT_EQ(sd + ed + st + et, 4.0);
         EXPECT_EQ(interval, 15);
         // The byte form is folded back into the mask: first and last byte set give 1 + 64 = 0x41.
         EXPECT_EQ(days, 0x41u);
         EXPECT_EQ(dom, ksdb::md1st);
         EXPECT_EQ(dow, ksdb::wdSunday);
         EXPECT_EQ(months, 0x801);
         EXPECT_EQ(last, 3.5);
       }},
      {"modify event", 1020, event, {},
       [](TKSDBSession& s) {
         s.ModifyRemoteEvent("ev", "nightly", ksdb::rtWeekly, 1.0, 2.0, 0.25, 0.75, 15, 0x41, ksdb::md1st,
                             ksdb::wdSunday, 0x801);
       }},
      {"delete event", 1030, {"ev"}, {}, [](TKSDBSession& s) { s.DeleteRemoteEvent("ev"); }},
      {"config", 1060, {}, config,
       [](TKSDBSession& s) {
         bool deny = false;
         uint16_t a = 0, b = 0, c = 0, d = 0, e = 0;
         std::string temp;
         ks::TStringList allowed, blocked;
         // Both lists start with an entry that must be replaced, so the counts below are 2 and 3
         // and not 3 and 4.
         allowed.Add("old");
         blocked.Add("old");
         s.GetRemoteConfig(deny, a, b, c, d, e, temp, allowed, blocked);
         EXPECT_TRUE(deny);
         EXPECT_EQ(a + b + c + d + e, 50 + 30 + 60 + 300 + 8);
         EXPECT_EQ(temp, "/tmp/ks");
         ASSERT_EQ(allowed.Count(), 2);
         ASSERT_EQ(blocked.Count(), 3);
         // The first allowed and the last blocked address show where one list ends and the next
         // begins.
         EXPECT_EQ(allowed.Get(0) + blocked.Get(2), "10.0.0.13.3.3.3");
       }},
      {"modify config", 1050, config, {},
       [](TKSDBSession& s) {
         // The call takes plain lists. The counts 2 and 3 that the request carries are derived
         // from them.
         ks::TStringList allowed, blocked;
         for (const char* a : {"10.0.0.1", "10.0.0.2"}) allowed.Add(a);
         for (const char* a : {"1.1.1.1", "2.2.2.2", "3.3.3.3"}) blocked.Add(a);
         s.ModifyRemoteConfig(true, 50, 30, 60, 300, 8, "/tmp/ks", allowed, blocked);
       }},
      {"log count", 1070, {}, {WireBytes<int32_t>(12)},
       [](TKSDBSession& s) { EXPECT_EQ(s.GetRemoteLogCount(), 12); }},
      {"log record", 1080, {WireBytes<int32_t>(3)}, {LogRecordBytes()},
       [](TKSDBSession& s) {
         const ksdb::TLogRecord r = s.GetRemoteLogRecord(3);
         EXPECT_EQ(r.Text.Get(), std::string(255, 't'));
         EXPECT_EQ(r.ClientAddress.Get(), std::string(60, 'a'));
         // EXPECT_EQ binds its arguments by reference, so the value is copied out of the record
         // first.
         const uint16_t request = r.ClientRequest;  // a packed field
         EXPECT_EQ(request, 1240);
         EXPECT_EQ(r.ClientSession, 9);
         EXPECT_EQ(r.EventType, ksdb::leLogin);
       }},
      {"start", 1110, {}, {}, [](TKSDBSession& s) { s.StartRemoteServer(); }},
      {"stop", 1120, {}, {}, [](TKSDBSession& s) { s.StopRemoteServer(); }},
      {"up time", 1130, {}, {WireBytes<int64_t>(123456789012)},
       [](TKSDBSession& s) { EXPECT_EQ(s.GetRemoteUpTime(), 123456789012); }},
      {"memory", 1140, {}, {WireBytes(2.5)}, [](TKSDBSession& s) { EXPECT_EQ(s.GetRemoteMemoryUsage(), 2.5); }},
      {"server name", 1090, {}, {"Hall"}, [](TKSDBSession& s) { EXPECT_EQ(s.GetRemoteServerName(), "Hall"); }},
      {"server description", 1100, {}, {"Church hall"},
       [](TKSDBSession& s) { EXPECT_EQ(s.GetRemoteServerDescription(), "Church hall"); }},
      {"main address", 1170, {}, {"10.1.1.2"},
       [](TKSDBSession& s) { EXPECT_EQ(s.GetRemoteMainAddress(), "10.1.1.2"); }},
      {"admin address", 1180, {}, {"10.1.1.1"},
       [](TKSDBSession& s) { EXPECT_EQ(s.GetRemoteAdminAddress(), "10.1.1.1"); }},
      {"main port", 1150, {}, {WireBytes<int32_t>(12005)},
       [](TKSDBSession& s) { EXPECT_EQ(s.GetRemoteMainPort(), 12005); }},
      {"admin port", 1160, {}, {WireBytes<int32_t>(12006)},
       [](TKSDBSession& s) { EXPECT_EQ(s.GetRemoteAdminPort(), 12006); }},
      {"main thread cache", 1171, {}, {WireBytes<int32_t>(10)},
       [](TKSDBSession& s) { EXPECT_EQ(s.GetRemoteMainThreadCacheSize(), 10); }},
      {"thread cache", 1181, {}, {WireBytes<int32_t>(4)},
       [](TKSDBSession& s) { EXPECT_EQ(s.GetRemoteAdminThreadCacheSize(), 4); }},
      {"sessions", 1200, {}, {WireBytes<int32_t>(3)},
       [](TKSDBSession& s) { EXPECT_EQ(s.GetRemoteConnectedSessionCount(), 3); }},
      {"session count", 1190, {}, {WireBytes<int32_t>(5)},
       [](TKSDBSession& s) { EXPECT_EQ(s.GetRemoteSessionCount(), 5); }},
      {"session info", 1210, {WireBytes<int32_t>(2)},
       {kOn, WireBytes<int32_t>(41), WireBytes(1.5), WireBytes(2.5), "ab", "10.0.0.9", kOn, "10.0.0.8"},
       [](TKSDBSession& s) {
         // The argument 2 picks the session on the server, and the session's own ID, 41, comes
         // back in the reply.
         int32_t id = 0;
         ks::TDateTime created = 0, last = 0;
         std::string user, address, lastAddress;
         bool encrypted = false;
         // The result is the leading flag of the reply; the other seven items fill the outputs.
         EXPECT_TRUE(s.GetRemoteSessionInfo(2, id, created, last, user, address, encrypted, lastAddress));
         EXPECT_EQ(id, 41);
         EXPECT_EQ(created + last, 4.0);
         EXPECT_EQ(user + address + lastAddress, "ab10.0.0.910.0.0.8");
         EXPECT_TRUE(encrypted);
       }},
      {"no such session", 1210, {WireBytes<int32_t>(99)}, {kOff},
       [](TKSDBSession& s) {
         // The reply is a lone zero flag with no fields after it, so the outputs must keep these
         // starting values.
         int32_t id = 5;
         ks::TDateTime created = 1, last = 1;
         std::string user = "u", address = "a", lastAddress = "l";
         bool encrypted = true;
         EXPECT_FALSE(s.GetRemoteSessionInfo(99, id, created, last, user, address, encrypted, lastAddress));
         EXPECT_EQ(id, 5);
         EXPECT_EQ(user + address + lastAddress, "ual");
         EXPECT_TRUE(encrypted);
       }},
      {"disconnect session", 1220, {WireBytes<int32_t>(41)}, {kOn},
       [](TKSDBSession& s) { EXPECT_TRUE(s.DisconnectRemoteSession(41)); }},
      {"remove session", 1230, {WireBytes<int32_t>(41)}, {kOff},
       [](TKSDBSession& s) { EXPECT_FALSE(s.RemoveRemoteSession(41)); }},
      {"date and time", 1240, {}, {WireBytes(46000.5)},
       [](TKSDBSession& s) { EXPECT_EQ(s.GetRemoteDateTime(), 46000.5); }},
      {"UTC date and time", 1250, {}, {WireBytes(46000.25)},
       [](TKSDBSession& s) { EXPECT_EQ(s.GetRemoteUTCDateTime(), 46000.25); }},
  };
  // Filled by the peer's thread and read by the test only after Finish, so it needs no lock.
  std::vector<Packet> seen;
  ScriptedPeer peer([&](PeerSide& p) {
    // The key is set before the handshake because the session opened below is encrypted from the
    // start.
    p.SetKey(kWireKey);
    p.Handshake();
    for (const RoundTrip& c : cases) {
      // Expect checks the request's code here, while its items are kept and compared at the end,
      // under the name of their case.
      seen.push_back(p.Expect(c.code));
      p.Reply(0, c.reply);
    }
  });
  TKSDBSession s(nullptr);
  OpenOn(s, peer.Port(), true);
  // Neither part was set by the test: version and build came with the connect reply.
  EXPECT_EQ(s.GetRemoteEngineVersion(), "4.48 Build 6");
  for (const RoundTrip& c : cases) {
    SCOPED_TRACE(c.name);
    c.call(s);
  }
  // The session closes first, so that the script can run to its end before Finish collects its
  // errors.
  s.Close();
  EXPECT_EQ(peer.Finish(), "");
  // Stops the test if the script ended early, since the loop below indexes both lists with one
  // counter.
  ASSERT_EQ(seen.size(), cases.size());
  for (size_t i = 0; i < cases.size(); ++i) {
    SCOPED_TRACE(cases[i].name);
    EXPECT_EQ(seen[i].Items, cases[i].sent);
  }
}

// Exchanges written byte by byte from the wire format: the reply of 1080
// gives each field of the record from its offset, and the request of 1251
// for three parameters is the written bytes.
TEST_F(RemoteAdminTest, GoldenExchanges) {
  // Takes the whole request as raw bytes, so the comparison covers the framing and not just the
  // items.
  std::string call;
  ScriptedPeer peer([&](PeerSide& p) {
    p.Handshake();
    p.Expect(1080);
    // Sends the stored reply as it is, without the peer's own packing, so client and test helper
    // cannot share a mistake.
    p.Raw(Golden("log_record_reply.hex"));
    call = p.ExpectBytes();
    // No output parameters: a count of zero is all that the client needs to finish the call.
    p.Reply(0, {WireBytes<uint16_t>(0)});
  });
  TKSDBSession s(nullptr);
  OpenOn(s, peer.Port());
  const ksdb::TLogRecord r = s.GetRemoteLogRecord(4);
  const std::string text = r.Text.Get();
  EXPECT_EQ(r.DateTime, 46000.25);
  EXPECT_EQ(r.Category, ksdb::lcWarning);
  EXPECT_EQ(r.EventType, ksdb::leLogin);
  ASSERT_EQ(text.size(), 255u);
  EXPECT_EQ(text.substr(0, 28), "Login of ab from 10.20.30.40");
  // The text fills all 255 characters. From position 230 there are 25 left, the last of them a
  // space, which must not be trimmed.
  EXPECT_EQ(text.substr(230), "at the end of the update ");
  // The two versions differ, 44800 and 44700, so reading one from the other's offset would show.
  const int64_t serverVersion = r.ServerVersion, clientVersion = r.ClientVersion;  // packed fields
  EXPECT_EQ(serverVersion, 44800);
  EXPECT_EQ(clientVersion, 44700);
  // An address of 60 characters, the same length that LogRecordBytes uses.
  EXPECT_EQ(r.ClientAddress.Get(), "10.20.30.40 via relay.clubhall.example port 12005, IPv4 only");
  EXPECT_TRUE(r.ClientEncrypted);
  EXPECT_EQ(r.ClientUser.Get(), "ab");
  const uint16_t request = r.ClientRequest;
  EXPECT_EQ(request, 1240);
  EXPECT_EQ(r.ClientRequestName.Get(), "REQUEST_GETDATETIME");
  const int32_t thread = r.ClientThread, session = r.ClientSession;
  EXPECT_EQ(thread, 77);
  EXPECT_EQ(session, 9);

  std::string memo;
  while (memo.size() < 600) memo += "Tuck shop takings of the Juniors' club night, counted twice by two leaders. ";
  // The last repetition is cut to make exactly 600 characters. The stored request holds this text,
  // so a change to the wording or length needs a new file.
  memo.resize(600);
  // An integer, a memo and a date. Their order is part of the expected bytes.
  s.RemoteParams().CreateParam(ks::ftInteger, "Count")->SetAsInteger(1234);
  s.RemoteParams().CreateParam(ks::ftMemo, "Notes")->SetAsMemo(memo);
  s.RemoteParams().CreateParam(ks::ftDate, "CountedOn")->SetAsDate(ks::EncodeDate(2000, 1, 1));
  s.CallRemoteProcedure("tally");
  s.Close();
  EXPECT_EQ(peer.Finish(), "");
  // Compared as hex, so that a mismatch prints as readable text.
  EXPECT_EQ(kstest::remote::Hex(call), kstest::remote::Hex(Golden("procedure_request.hex")));
}

// Runs the same two calls against a server just below the limit and one at it. The client has to
// choose the form of the request and of the reply by the version learned when it connected.
TEST_F(RemoteAdminTest, MaximumConnectionsFromServers409On) {
  for (int64_t version : {40800, 40900}) {
    SCOPED_TRACE(version);
    const bool carried = version >= 40900;
    Packet added;
    ScriptedPeer peer(
        [&](PeerSide& p) {
          p.SetKey(kWireKey);
          p.Handshake();
          p.Expect(890);
          // The older reply ends after the admin flag, and the newer one adds the maximum as a
          // fourth item.
          std::vector<std::string> reply{"pw", "d", kOff};
          if (carried) reply.push_back(WireBytes<uint16_t>(7));
          p.Reply(0, reply);
          added = p.Expect(860);
          p.Reply(0);
        },
        version);
    TKSDBSession s(nullptr);
    OpenOn(s, peer.Port(), true);
    std::string password, description;
    bool admin = true;
    // Starts at 0, which neither server leads to, so the value below is one that the call has set.
    uint16_t max = 0;
    s.GetRemoteUser("cd", password, description, admin, max);
    // A server of 4.08 sends no maximum, and the client reports 100 in its place.
    EXPECT_EQ(max, carried ? 7 : 100);
    // The 9 is sent to the newer server only. The older one gets name, password, description and
    // flag, four items and not five.
    s.AddRemoteUser("cd", "pw", "d", false, 9);
    s.Close();
    EXPECT_EQ(peer.Finish(), "");
    EXPECT_EQ(added.Items.size(), carried ? 5u : 4u);
  }
}

// Covers the values converted without a request: rights to a word, version numbers to text, and
// the day and month masks that are refused.
TEST_F(RemoteAdminTest, Conversions) {
  // 1 for drRead plus 1024 for drRestore.
  EXPECT_EQ(ksdb::KSDBDatabaseRightsToWord({ksdb::drRead, ksdb::drRestore}), 1025u);
  EXPECT_EQ(ksdb::KSDBProcedureRightsToWord({ksdb::prExecute}), 1u);
  // The number is split as major, two decimals and a rest: 44810 gives 4, 48 and 10, shown as
  // 4.481. A rest of zero is left off, while the two decimals stay even when they are zero, as in
  // 4.00.
  struct Version {
    int64_t version;
    uint32_t build;
    const char* text;
  } versions[] = {{44800, 6, "4.48 Build 6"}, {45000, 0, "4.50 Build 0"}, {40000, 1, "4.00 Build 1"},
                  {44810, 2, "4.481 Build 2"}};
  for (const Version& v : versions) {
    // The peer need only let the session connect, as the version under test is put in afterwards.
    ScriptedPeer peer([&](PeerSide& p) { p.Handshake(); });
    TKSDBSession s(nullptr);
    OpenOn(s, peer.Port());
    // The setters are reached through VersionAccess, whose using-declarations make them nameable
    // here. The member pointers still have the base class's type, so they can be applied to the
    // session's real handle, which is no VersionAccess.
    ksdb::TKSDBSessionManager& r = *s.Handle();
    (r.*(&VersionAccess::SetRemoteEngineVersion))(v.version);
    (r.*(&VersionAccess::SetRemoteEngineBuildNumber))(v.build);
    // The setters ran after Open, so this text is made from their values and no longer from those
    // of the connect reply.
    EXPECT_EQ(s.GetRemoteEngineVersion(), v.text);
    s.Close();
    EXPECT_EQ(peer.Finish(), "");
  }
  // Sets that cannot travel are refused before anything goes out.
  ScriptedPeer peer([&](PeerSide& p) {
    p.Handshake();
    p.Expect(30);  // the logout, and nothing before it
  });
  TKSDBSession s(nullptr);
  OpenOn(s, peer.Port());
  // Seven days use bits 0 to 6, so 0x80 is the first mask out of range. The months are valid,
  // which leaves the days as the one reason for the error.
  EXPECT_EQ(ErrorOf([&] {
              s.AddRemoteEvent("ev", "", ksdb::rtOnce, 0, 0, 0, 0, 0, 0x80, ksdb::md1st, ksdb::wdSunday, 1);
            }),
            ksdb::SEventDaysOfWeek);
  // Twelve months use bits 0 to 11, so 0x1000 is the first mask too high. Here the days are the
  // valid part.
  EXPECT_EQ(ErrorOf([&] {
              s.ModifyRemoteEvent("ev", "", ksdb::rtOnce, 0, 0, 0, 0, 0, 1, ksdb::md1st, ksdb::wdSunday, 0x1000);
            }),
            ksdb::SEventMonthsOfYear);
  s.Close();
  EXPECT_EQ(peer.Finish(), "");
}

// A reply that is well framed but whose items do not fit the request it answers.
struct Hostile {
  const char* name;
  uint16_t code;
  std::vector<std::string> reply;
  // Makes the call and checks that its outputs are as they were.
  std::function<void(TKSDBSession&)> call;
};

// Checks that a reply is unpacked completely before any output is written. Each case has its own
// peer and session, because a malformed reply ends the connection.
TEST_F(RemoteAdminTest, HostileReplies) {
  // Shared by the two cases with a wrong count: neither the oversized nor the negative one may
  // leave names in the list.
  auto listCall = [](TKSDBSession& s) {
    ks::TStringList list;
    EXPECT_EQ(EngineErrorOf([&] { s.GetRemoteUserNames(list); }), 15002);
    EXPECT_EQ(list.Count(), 0);
  };
  // A log record has 416 bytes, so 415 and 417 miss it by one on either side. Error 15002 is
  // expected in every case of the table.
  std::vector<Hostile> cases{
      {"log record of 415", 1080, {std::string(415, 'x')},
       [](TKSDBSession& s) { EXPECT_EQ(EngineErrorOf([&] { s.GetRemoteLogRecord(1); }), 15002); }},
      {"log record of 417", 1080, {std::string(417, 'x')},
       [](TKSDBSession& s) { EXPECT_EQ(EngineErrorOf([&] { s.GetRemoteLogRecord(1); }), 15002); }},
      {"1,000 names, 3 there", 850, {WireBytes<int32_t>(1000), "a", "b", "c"}, listCall},
      {"count of -1", 850, {WireBytes<int32_t>(-1)}, listCall},
      {"blocked count past the end", 1060,
       {kOff, WireBytes<uint16_t>(1), WireBytes<uint16_t>(1), WireBytes<uint16_t>(1), WireBytes<uint16_t>(1),
        WireBytes<uint16_t>(1), "t", WireBytes<int32_t>(1), "a", WireBytes<int32_t>(2), "b"},
       [](TKSDBSession& s) {
         // Everything up to the blocked list is valid, and then its count says 2 where one entry
         // follows. The fault comes at the very end, when all the other values have been read.
         bool deny = true;
         uint16_t a = 9, b = 9, c = 9, d = 9, e = 9;
         std::string temp = "keep";
         ks::TStringList allowed, blocked;
         EXPECT_EQ(EngineErrorOf([&] { s.GetRemoteConfig(deny, a, b, c, d, e, temp, allowed, blocked); }), 15002);
         EXPECT_TRUE(deny);
         // Five times the starting 9. The ones in the reply would give 5.
         EXPECT_EQ(a + b + c + d + e, 45);
         EXPECT_EQ(temp, "keep");
         // The allowed list was complete in the reply and still must not reach the caller.
         EXPECT_EQ(allowed.Count() + blocked.Count(), 0);
       }},
      {"6-byte days", 1040,
       {"d", WireBytes<uint8_t>(0), WireBytes(1.0), WireBytes(1.0), WireBytes(1.0), WireBytes(1.0),
        WireBytes<uint16_t>(1), std::string(6, '\1'), WireBytes<uint8_t>(1), WireBytes<uint8_t>(1),
        std::string(12, '\1'), WireBytes(1.0)},
       [](TKSDBSession& s) {
         // The days have 6 bytes where 7 belong, while the months have their full 12. The starting
         // values differ from the reply's, so one that got through would show.
         std::string description = "keep";
         ksdb::TEventRunType runType = ksdb::rtDaily;
         ks::TDateTime sd = 7, ed = 7, st = 7, et = 7, last = 7;
         uint16_t interval = 7;
         ksdb::TEventDays days = 7;
         ksdb::TEventDayOfMonth dom = ksdb::md3rd;
         ksdb::TEventDayOfWeek dow = ksdb::wdFriday;
         ksdb::TEventMonths months = 7;
         EXPECT_EQ(EngineErrorOf([&] {
                     s.GetRemoteEvent("ev", description, runType, sd, ed, st, et, interval, days, dom, dow, months,
                                      last);
                   }),
                   15002);
         EXPECT_EQ(description, "keep");
         // Both still 7. They stand for the first and the last of the times in the reply.
         EXPECT_EQ(sd + last, 14);
         EXPECT_EQ(days, 7u);
         EXPECT_EQ(dom, ksdb::md3rd);
       }},
      {"session info stops half-way", 1210, {kOn, WireBytes<int32_t>(41), WireBytes(1.5)},
       [](TKSDBSession& s) {
         // The flag announces a session, but two of its seven fields follow.
         int32_t id = 5;
         ks::TDateTime created = 1, last = 1;
         std::string user = "u", address = "a", lastAddress = "l";
         bool encrypted = false;
         EXPECT_EQ(EngineErrorOf([&] {
                     s.GetRemoteSessionInfo(2, id, created, last, user, address, encrypted, lastAddress);
                   }),
                   15002);
         EXPECT_EQ(id, 5);
         // The reply did hold 1.5 for this value, which must be dropped along with the missing
         // ones.
         EXPECT_EQ(created, 1);
         EXPECT_EQ(user, "u");
       }},
      {"1,024 output definitions", 1251, {WireBytes<uint16_t>(1024)},
       [](TKSDBSession& s) {
         // The limit is 1023 parameters, so a count of 1024 is refused as such. The input
         // parameter must survive, although a good reply would have replaced it.
         s.RemoteParams().CreateParam(ks::ftInteger, "A")->SetAsInteger(4);
         EXPECT_EQ(EngineErrorOf([&] { s.CallRemoteProcedure("tally"); }), 15002);
         ASSERT_EQ(s.RemoteParams().Count(), 1);
         EXPECT_EQ(s.RemoteParamByName("A")->AsInteger(), 4);
       }},
  };
  // The rows run in turn, and their checks on the outputs are made inside call.
  for (const Hostile& c : cases) {
    SCOPED_TRACE(c.name);
    ScriptedPeer peer([&](PeerSide& p) {
      p.Handshake();
      p.Expect(c.code);
      p.Reply(0, c.reply);
      // The logout finds the connection gone and no server to reconnect to.
      p.CloseListener();
    });
    TKSDBSession s(nullptr);
    OpenOn(s, peer.Port());
    c.call(s);
    // After a malformed reply the client cannot know where the next one starts, so the connection
    // must be given up.
    EXPECT_FALSE(s.Handle()->Connected());
    // Closing has to work without a connection, and an error here would fail the test.
    s.Close();
    EXPECT_EQ(peer.Finish(), "");
  }
  // A text of the log record that claims more than its field reads as the
  // field's characters only.
  std::string record = LogRecordBytes();
  // Sets the length byte of ClientRequestName from 19 to 255. The field has room for 30
  // characters, and the reader must stop there and not run into the fields behind it.
  record[377] = static_cast<char>(255);
  ScriptedPeer peer([&](PeerSide& p) {
    p.Handshake();
    p.Expect(1080);
    p.Reply(0, {record});
  });
  TKSDBSession s(nullptr);
  OpenOn(s, peer.Port());
  const ksdb::TLogRecord r = s.GetRemoteLogRecord(1);
  // The first 19 characters are the name, and the other 11 are what else the field holds.
  EXPECT_EQ(r.ClientRequestName.Get().size(), 30u);
  EXPECT_EQ(r.ClientRequestName.Get().substr(0, 19), "REQUEST_GETDATETIME");
  s.Close();
  EXPECT_EQ(peer.Finish(), "");
}

// Runs each call twice on a session that is not remote: closed, where it must raise an error, and
// open, where it must do nothing and return empty values.
TEST_F(RemoteAdminTest, LocalAndInactiveSessions) {
  TKSDBSession s(nullptr);
  s.SetSessionName("Here");
  std::vector<std::function<void()>> calls{
      [&] {
        ks::TStringList list;
        // Cleared even though no server is asked, so a caller never takes old names for an answer.
        list.Add("stale");
        s.GetRemoteUserNames(list);
        EXPECT_EQ(list.Count(), 0);
      },
      [&] {
        // The outputs are reset to empty, false and 0, not left as they were.
        std::string password = "x", description = "x";
        bool admin = true;
        uint16_t max = 9;
        s.GetRemoteUser("cd", password, description, admin, max);
        EXPECT_EQ(password + description, "");
        EXPECT_FALSE(admin);
        EXPECT_EQ(max, 0);
      },
      [&] { s.AddRemoteUser("cd", "pw", "", false, 1); },
      [&] { s.DeleteRemoteDatabase("club"); },
      [&] {
        ksdb::TDatabaseRightSet rights{ksdb::drRead};
        s.GetRemoteDatabaseUser("club", "ab", rights);
        // The right passed in must be taken away again: an empty set is the answer that grants
        // nothing.
        EXPECT_TRUE(rights == ksdb::TDatabaseRightSet{});
      },
      [&] {
        bool deny = true;
        uint16_t a = 1, b = 1, c = 1, d = 1, e = 1;
        std::string temp = "t";
        ks::TStringList allowed, blocked;
        allowed.Add("x");
        s.GetRemoteConfig(deny, a, b, c, d, e, temp, allowed, blocked);
        EXPECT_FALSE(deny);
        EXPECT_EQ(a + b + c + d + e, 0);
        // An empty path followed by a count of 0 gives "0", so one comparison checks both.
        EXPECT_EQ(temp + std::to_string(allowed.Count()), "0");
      },
      [&] {
        const ksdb::TLogRecord r = s.GetRemoteLogRecord(1);
        // Comparing the whole memory image also covers the fields no accessor is called for, and
        // fixes the size at 416 bytes.
        EXPECT_EQ(std::string(reinterpret_cast<const char*>(&r), sizeof r), std::string(416, '\0'));
      },
      [&] { EXPECT_EQ(s.GetRemoteUpTime(), 0); },
      [&] { EXPECT_EQ(s.GetRemoteServerName(), ""); },
      [&] { EXPECT_EQ(s.GetRemoteMainPort(), 0); },
      [&] {
        // This call differs from the others: it returns false and leaves the ID as the caller set
        // it, as it does for an unknown session on a server.
        int32_t id = 5;
        ks::TDateTime created = 1, last = 1;
        std::string user = "u", address, lastAddress;
        bool encrypted = true;
        EXPECT_FALSE(s.GetRemoteSessionInfo(1, id, created, last, user, address, encrypted, lastAddress));
        EXPECT_EQ(id, 5);
      },
      [&] { EXPECT_FALSE(s.DisconnectRemoteSession(1)); },
      [&] { EXPECT_EQ(s.GetRemoteEngineVersion(), ""); },
      [&] {
        // The function runs twice, so the list is emptied first to keep a second A out of it.
        s.RemoteParams().Clear();
        s.RemoteParams().CreateParam(ks::ftInteger, "A")->SetAsInteger(4);
        s.CallRemoteProcedure("tally");
        // Without a server there is no output to replace the parameters, so the input is still
        // there.
        EXPECT_EQ(s.RemoteParamByName("A")->AsInteger(), 4);
      },
  };
  for (size_t i = 0; i < calls.size(); ++i) {
    SCOPED_TRACE(i);
    // The error ends a call before its own checks are reached, so those take effect in the second
    // loop.
    EXPECT_EQ(ErrorOf(calls[i]), ksdb::SInactiveSession);
  }
  // Opened without a remote type or a port, so the session is active but local.
  s.Open();
  for (size_t i = 0; i < calls.size(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(ErrorOf(calls[i]), "");
  }
  s.Close();
}

// The connection is lost twice after a request was sent. Reading a log record may be repeated, but
// after a delete the client cannot tell whether the server carried it out, so it reconnects and
// reports an error.
TEST_F(RemoteAdminTest, ResendOnlyWhatChangesNothing) {
  ScriptedPeer peer([&](PeerSide& p) {
    p.Handshake();
    p.Expect(1080);
    // Closes without an answer. From here the client has to connect anew, introduce itself with
    // request 10 and send 1080 again by itself.
    p.Close();
    p.Accept();
    p.Expect(10);
    p.Reply(0);
    p.Expect(1080);
    p.Reply(0, {LogRecordBytes()});
    p.Expect(880);
    p.Close();
    // The client connects again after the delete as well, so the session remains usable and can
    // log out.
    p.Accept();
    p.Expect(10);
    p.Reply(0);
    // A second 880 here would fail the script.
    p.Expect(30);
  });
  TKSDBSession s(nullptr);
  OpenOn(s, peer.Port());
  // The caller notices nothing of the lost connection: the 9 comes from the answer to the repeated
  // request.
  EXPECT_EQ(s.GetRemoteLogRecord(1).ClientSession, 9);
  EXPECT_EQ(EngineErrorOf([&] { s.DeleteRemoteUser("cd"); }), 11276);
  s.Close();
  EXPECT_EQ(peer.Finish(), "");
}

TEST_F(RemoteAdminTest, PasswordsStayOutOfTracesAndErrors) {
  std::vector<ksdb::TKSDBTraceRecord> traces;
  ScriptedPeer peer([&](PeerSide& p) {
    p.SetKey(kWireKey);
    p.Handshake();
    p.Expect(860);
    p.Reply(0);
    p.Expect(840);
    p.Reply(0);
    p.Expect(890);
    p.Reply(0, {kOtherSecret, "", kOff, WireBytes<uint16_t>(1)});
    p.Expect(870);
    // Makes the fourth call fail with an error that has the user's name as its item.
    p.ErrorReply(11291, {"cd"});
  });
  TKSDBSession s(nullptr);
  s.SetRemoteTrace(true);
  // Assigned before the session opens, so the connect exchange is recorded along with the
  // requests.
  s.OnRemoteTrace = [&](ks::TPersistent*, const ksdb::TKSDBTraceRecord& r) { traces.push_back(r); };
  OpenOn(s, peer.Port(), true);
  std::string password, description;
  bool admin = false;
  uint16_t max = 0;
  // The three calls go together, because they must all succeed. An error text would appear here in
  // place of the empty string.
  EXPECT_EQ(ErrorOf([&] {
              s.AddRemoteUser("cd", kUserSecret, "", false, 1);
              s.ModifyRemoteUserPassword("cd", kUserSecret);
              s.GetRemoteUser("cd", password, description, admin, max);
            }),
            "");
  const std::string failure = ErrorOf([&] { s.ModifyRemoteUser("cd", kUserSecret, "", false, 1); });
  // The error names the user it is about, taken from the item the peer sent.
  EXPECT_NE(failure.find("cd"), std::string::npos) << failure;
  s.Close();
  EXPECT_EQ(peer.Finish(), "");
  bool saw840 = false;
  for (const ksdb::TKSDBTraceRecord& r : traces) {
    // The four texts of a trace record, each searched for the password sent and the one received.
    for (const std::string& text : {r.RemoteUser, r.RemoteRequestName, r.RemoteReplyResultName, r.RemoteHost}) {
      EXPECT_EQ(text.find(kUserSecret), std::string::npos);
      EXPECT_EQ(text.find(kOtherSecret), std::string::npos);
    }
    // The request for a password change is traced by its number with the name left blank. The user
    // shown is the session's own, ab, not cd, whose password was changed.
    if (r.EventType == ksdb::teRequest && r.RemoteRequestID == 840) {
      saw840 = true;
      EXPECT_EQ(r.RemoteRequestName, "");
      EXPECT_EQ(r.RemoteUser, "ab");
    }
  }
  // Without this the checks inside the loop would pass even if no such request had been traced.
  EXPECT_TRUE(saw840);
  EXPECT_EQ(ksdb::TKSDBEngineManager::TranslateRequestConstant(840), "");
}

// Takes one call through progress messages, an abort and its output, then a call that fails on the
// server, and last one that is refused by the client.
TEST_F(RemoteAdminTest, CallRemoteProcedure) {
  std::vector<Packet> answers;
  ScriptedPeer peer([&](PeerSide& p) {
    p.Handshake();
    Packet call = p.Expect(1251);
    // Sent while the client waits for the reply to 1251. Each callback carries status, percentage
    // and abort flag, and must be answered with 780 before the script goes on.
    p.Callback(7, {"Counting", WireBytes<uint16_t>(40), kOff});
    answers.push_back(p.Expect(780));
    p.Callback(7, {"Counting", WireBytes<uint16_t>(80), kOff});
    answers.push_back(p.Expect(780));
    // The procedure hands its input back as its output.
    p.Reply(0, std::vector<std::string>(call.Items.begin() + 1, call.Items.end()));
    p.Expect(1251);
    // The procedure's name is the seventh item of the error, and 3 is the line that the exception
    // reports.
    p.ErrorReply(11300, {"", "", "", "", "", "", "tally"}, 3, 4);
  });
  TKSDBSession s(nullptr);
  std::vector<uint16_t> percents;
  s.OnRemoteProcedureProgress = [&](ks::TPersistent*, const std::string& status, uint16_t percent, bool& abort) {
    EXPECT_EQ(status, "Counting");
    percents.push_back(percent);
    // False for the first message and true for the second, which gives the answers kOff and kOn
    // checked below.
    abort = percents.size() == 2;
  };
  OpenOn(s, peer.Port());
  s.RemoteParams().CreateParam(ks::ftInteger, "Count")->SetAsInteger(17);
  s.RemoteParams().CreateParam(ks::ftString, "Name")->SetAsString("Juniors");
  // The call returns normally after the abort: the flag is a request to the server, which here
  // still sends its output.
  s.CallRemoteProcedure("tally");
  EXPECT_EQ(percents, (std::vector<uint16_t>{40, 80}));
  ASSERT_EQ(answers.size(), 2u);
  EXPECT_EQ(answers[0].Items, std::vector<std::string>{kOff});
  EXPECT_EQ(answers[1].Items, std::vector<std::string>{kOn});
  // The output replaces the inputs. If it were added to them there would be four parameters.
  ASSERT_EQ(s.RemoteParams().Count(), 2);
  EXPECT_EQ(s.RemoteParamByName("Count")->AsInteger(), 17);
  EXPECT_EQ(s.RemoteParamByName("Name")->AsString(), "Juniors");
  EXPECT_NE(ErrorOf([&] { s.RemoteParamByName("Missing"); }).find("Parameter 'Missing' not found"),
            std::string::npos);
  // Caught by hand, since the line, procedure and remote name are fields of the exception and not
  // just parts of its text.
  try {
    s.CallRemoteProcedure("tally");
    ADD_FAILURE() << "no error";
  } catch (const ksdb::EKSDBEngineError& e) {
    EXPECT_EQ(e.ErrorCode(), 11300);
    EXPECT_EQ(e.ErrorLine(), 3);
    EXPECT_EQ(e.ErrorProcedureName(), "tally");
    EXPECT_EQ(e.ErrorRemoteName(), "127.0.0.1");
  }
  // Too many inputs are refused before anything goes out.
  s.RemoteParams().Clear();
  // P0 to P1023 are 1024 parameters, one above the limit. The script expects no further call, so a
  // request sent here would not go unnoticed.
  for (int i = 0; i < 1024; ++i) s.RemoteParams().CreateParam(ks::ftInteger, "P" + std::to_string(i));
  EXPECT_NE(ErrorOf([&] { s.CallRemoteProcedure("tally"); }).find("Too many parameters (1023)"), std::string::npos);
  s.Close();
  EXPECT_EQ(peer.Finish(), "");
}

// Encodes one parameter definition for a reply. The offset is free to choose, so it can disagree
// with where the value really belongs.
std::string DefinitionBytes(const char* name, uint8_t type, uint16_t size, uint16_t offset) {
  ksdb::TKSDBFieldDefinition d;
  d.FieldName = name;
  d.DataType = type;
  d.DataSize = size;
  d.Offset = offset;
  std::string bytes(ksdb::KSDB_FIELD_DEFINITION_SIZE, '\0');
  d.Encode(reinterpret_cast<uint8_t*>(bytes.data()));
  return bytes;
}

// The output's layout is the client's own: an offset on the wire is never
// used to read, and a slot that would lie past the record gives a NULL
// parameter.
TEST_F(RemoteAdminTest, OutputSlotsStayInsideTheRecord) {
  ScriptedPeer peer([&](PeerSide& p) {
    p.Handshake();
    p.Expect(1251);
    // Two definitions, then two values, each a byte 1 for "has a value" followed by four bytes. B
    // claims offset 60000, far outside a record of two such slots.
    p.Reply(0, {WireBytes<uint16_t>(2), DefinitionBytes("A", ksdb::KSDB_TYPE_INTEGER, 4, 0),
                DefinitionBytes("B", ksdb::KSDB_TYPE_INTEGER, 4, 60000), "\1" + WireBytes<int32_t>(41),
                "\1" + WireBytes<int32_t>(42)});
  });
  TKSDBSession s(nullptr);
  OpenOn(s, peer.Port());
  s.CallRemoteProcedure("tally");
  ASSERT_EQ(s.RemoteParams().Count(), 2);
  EXPECT_EQ(s.RemoteParamByName("A")->AsInteger(), 41);
  // Read correctly because the client places the slots itself, and B's value is found by its turn
  // in the reply.
  EXPECT_EQ(s.RemoteParamByName("B")->AsInteger(), 42);
  s.Close();
  EXPECT_EQ(peer.Finish(), "");

  // The hand-over to the parameters: a 5-byte record holds A's slot only.
  ksdb::TKSDBUnpackedParameters out;
  out.Definitions.resize(3);
  // A slot is a flag byte plus four data bytes. A takes bytes 0 to 4, B would take 3 to 7 and C 5
  // to 9.
  for (auto [i, name, offset] : {std::tuple{0, "A", 0}, {1, "B", 3}, {2, "C", 5}}) {
    out.Definitions[i].FieldName = name;
    out.Definitions[i].DataType = ksdb::KSDB_TYPE_INTEGER;
    out.Definitions[i].DataSize = 4;
    out.Definitions[i].Offset = static_cast<uint16_t>(offset);
  }
  // The flag, then 41 with its lowest byte first.
  out.RecordBuffer = {1, 41, 0, 0, 0};
  std::vector<const ksdb::TKSDBFieldDefinition*> definitions;
  // These point into the vector, so it must not be resized before the parameters are loaded.
  for (const ksdb::TKSDBFieldDefinition& d : out.Definitions) definitions.push_back(&d);
  ksdb::TKSDBParams params;
  params.LoadFromParamDefinitions(3, definitions.data(), out.Block());
  ASSERT_EQ(params.Count(), 3);
  EXPECT_EQ(params.ParamByName("A")->AsInteger(), 41);
  // B starts inside the record but ends behind it, and C starts exactly at its end. Both give
  // NULL, and neither stops A from loading.
  EXPECT_TRUE(params.ParamByName("B")->IsNull());
  EXPECT_TRUE(params.ParamByName("C")->IsNull());
}

}  // namespace
}  // namespace kstest::access
