// The session component: the registry, opening and naming, its settings,
// passwords, and the errors of sessions and databases.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <memory>

#include "engine/access/query.h"
#include "engine/access/table.h"
#include "engine/storage/ksdben.h"
#include "platform/runtime/stringlist.h"
#include "tests/engine/access/access_test.h"
#include "tests/support/ksdb_tables.h"
#include "tests/support/temp_dir.h"

namespace kstest::access {
namespace {

using ksdb::TKSDBDatabase;
using ksdb::TKSDBSession;

// Covers how names resolve. Lookups ignore case, and the empty name stands for the default
// session. FindSession answers an unknown name with null, whereas GetSessionByName raises an
// error, so a caller picks between the two by whether absence is expected.
TEST_F(AccessTest, RegistryFindsAndOpensSessions) {
  TKSDBSession* def = ksdb::GetDefaultSession();
  EXPECT_EQ(def->SessionName(), "Default");
  EXPECT_TRUE(def->IsDefault());
  EXPECT_EQ(Engine().FindSession(""), def);
  EXPECT_EQ(Engine().FindSession("dEFAULT"), def);
  EXPECT_EQ(Engine().FindSession("Nobody"), nullptr);

  TKSDBSession* sales = Engine().OpenSession("Sales");
  EXPECT_EQ(Engine().OpenSession("SALES"), sales);
  EXPECT_TRUE(sales->Active());
  // Opening a second session opened the default one first.
  EXPECT_TRUE(def->Active());
  // The engine's session does not carry the component's name unchanged: "Sales" becomes "Sales_-1"
  // on the handle. Comparing a handle's name with SessionName() would therefore fail for a session
  // opened this way.
  EXPECT_EQ(sales->Handle()->Name(), "Sales_-1");
  EXPECT_FALSE(sales->IsDefault());

  ks::TStringList names;
  Engine().GetSessionNames(names);
  EXPECT_EQ(names.CommaText(), "Default,Sales");
  EXPECT_EQ(Engine().SessionList("sales"), sales);
  EXPECT_EQ(ErrorOf([&] { Engine().GetSessionByName("Nobody"); }), "Session name 'Nobody' is not valid");

  // Deactivating the engine closes every session; the engine manager has none left.
  Engine().SetActive(false);
  // Both pointers are still good here: deactivation closes the sessions but leaves their
  // components in place.
  EXPECT_FALSE(sales->Active());
  EXPECT_FALSE(def->Active());
  EXPECT_EQ(ksdb::KSDBGetEngineManager()->SessionCount(), 0u);
}

TEST_F(AccessTest, SessionSettingsAndTheirRules) {
  TKSDBSession s(nullptr);
  EXPECT_EQ(s.ProgressSteps(), 20);
  EXPECT_EQ(s.LockRetryCount(), 15);
  EXPECT_EQ(s.LockWaitTime(), 100);
  EXPECT_EQ(s.RemotePort(), 12005u);
  EXPECT_EQ(s.RemoteAddress(), "127.0.0.1");
  EXPECT_EQ(s.RemoteTimeout(), 300);
  EXPECT_TRUE(s.RemotePing());
  EXPECT_EQ(s.RemotePingInterval(), 60);
  // Values out of range are treated in two ways. The remote times are raised to their minimum, so
  // 10 becomes 60 and 5 becomes 30. The 150 progress steps are not cut to a maximum: the property
  // reads 20 afterwards, the value it had before.
  s.SetRemoteTimeout(10);
  s.SetRemotePingInterval(5);
  s.SetProgressSteps(150);
  EXPECT_EQ(s.RemoteTimeout(), 60);
  EXPECT_EQ(s.RemotePingInterval(), 30);
  EXPECT_EQ(s.ProgressSteps(), 20);

  s.SetSessionName("Tuning");
  s.SetPrivateDir("/tmp");
  s.Open();
  // The directory was set as "/tmp"; the handle reports it with a closing slash.
  EXPECT_EQ(s.Handle()->GetPrivateDirectory(), "/tmp/");
  // Tuning goes to the open session at once.
  s.SetLockWaitTime(250);
  s.SetForceBufferFlush(true);
  EXPECT_EQ(s.Handle()->LockWait(), 250);
  EXPECT_TRUE(s.Handle()->ForceBufferFlush());
}

TEST_F(AccessTest, RemoteSessionThatCannotConnectStaysInactive) {
  // A port nobody listens on: bound once, then let go.
  int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  // Zeroing the address leaves the port at 0, which makes bind choose a free one. getsockname then
  // reads the chosen port back into the same structure, which has to happen before the socket is
  // closed.
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t len = sizeof a;
  ASSERT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a), 0);
  ASSERT_EQ(::getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len), 0);
  ::close(fd);

  TKSDBSession s(nullptr);
  s.SetSessionName("Updates");
  s.SetSessionType(ksdb::stRemote);
  s.SetRemotePort(ntohs(a.sin_port));
  int socketError = 0;
  // Caught by hand because two codes are needed from one exception. If Open raised nothing,
  // socketError would stay 0 and the check after the block would fail.
  try {
    s.Open();
  } catch (const ksdb::EKSDBEngineError& e) {
    CapturedErrors().push_back(e.what());
    EXPECT_EQ(e.ErrorCode(), 11280);
    socketError = e.SocketErrorCode();
  }
  EXPECT_EQ(socketError, 10061);
  EXPECT_FALSE(s.Active());
}

TEST_F(AccessTest, SessionAndDatabaseErrors) {
  kstest::TempDir dir;
  ks::TComponent form(nullptr);
  auto* active = new TKSDBSession(&form);
  active->SetSessionName("Busy");
  active->Open();
  auto* db = new TKSDBDatabase(active);
  db->SetDatabaseName("Club");
  db->SetDirectory(dir.path());

  // The automatic session gets an owner of its own, since it tolerates no second session under the
  // same owner. Under form it would clash with the session named Busy.
  ks::TComponent autoOwner(nullptr);
  auto* autoSession = new TKSDBSession(&autoOwner);
  autoSession->SetName("Sessions");
  autoSession->SetAutoSessionName(true);

  struct Case {
    const char* what;
    std::function<void()> act;
    std::string error;
  };
  // The cases share active, db and autoSession and depend on their order. The directory case opens
  // db and leaves it open, which the case on keeping tables open then needs. The checks after the
  // loop rely on that too: db must still be connected, with its first directory.
  const Case cases[] = {
      {"remote host on an active session", [&] { active->SetRemoteHost("other"); }, ksdb::SActiveSession},
      {"session type on an active session", [&] { active->SetSessionType(ksdb::stRemote); }, ksdb::SActiveSession},
      {"session name on an active session", [&] { active->SetSessionName("Other"); }, ksdb::SActiveSession},
      {"automatic name on an active session", [&] { active->SetAutoSessionName(true); }, ksdb::SActiveSession},
      {"a second session beside an automatic one", [&] { new TKSDBSession(&autoOwner); }, ksdb::SAutoSessionExists},
      {"automatic name beside another session",
       [&] {
         // The new session belongs to form, beside the one named Busy, so the automatic name is
         // refused. It stays there afterwards, until form is destroyed.
         auto* other = new TKSDBSession(&form);
         other->SetAutoSessionName(true);
       },
       ksdb::SAutoSessionActive},
      {"naming an automatic session", [&] { autoSession->SetSessionName("Mine"); }, ksdb::SActiveAutoSession},
      {"a name another session has", [&] {
         // Differs from "Busy" only in case, so the clash shows that session names are compared
         // without regard to it. The message quotes the spelling that was asked for.
         TKSDBSession other(nullptr);
         other.SetSessionName("busy");
       }, "Session name 'busy' already exists"},
      {"opening without a name", [&] { TKSDBSession(nullptr).Open(); }, ksdb::SSessionNameMissing},
      {"password on an inactive session", [&] { TKSDBSession(nullptr).AddPassword("secret"); },
       ksdb::SInactiveSession},
      {"database directory while open", [&] {
         db->Open();
         db->SetDirectory("/elsewhere");
       }, ksdb::SDatabaseOpen},
      {"keep tables open while open", [&] { db->SetKeepTablesOpen(false); }, ksdb::SDatabaseOpen},
      {"database without a name", [&] { TKSDBDatabase(active).Open(); }, ksdb::SDatabaseNameMissing},
      {"a path as database name", [&] { TKSDBDatabase(active).SetDatabaseName("/srv/Data"); },
       "Database name '/srv/Data' is not valid"},
      {"a drive as database name", [&] { TKSDBDatabase(active).SetDatabaseName("C:Data"); },
       "Database name 'C:Data' is not valid"},
      {"a duplicate database name", [&] { TKSDBDatabase(active).SetDatabaseName("club"); },
       "Database name 'club' already exists"},
      {"an unknown session on open", [&] {
         TKSDBDatabase other(nullptr);
         other.SetDatabaseName("Elsewhere");
         other.SetSessionName("Nobody");
         other.Open();
       }, "Session name 'Nobody' is not valid"},
  };
  for (const Case& c : cases) EXPECT_EQ(ErrorOf(c.act), c.error) << c.what;
  // The automatic name is the component's name and its number plus one.
  EXPECT_EQ(autoSession->SessionName(), "Sessions_" + std::to_string(autoSession->SessionNumber() + 1));
  autoSession->SetName("Renamed");
  EXPECT_EQ(autoSession->SessionName(), "Renamed_" + std::to_string(autoSession->SessionNumber() + 1));
  // A database placed beside the automatic session joins it.
  auto* joined = new TKSDBDatabase(&autoOwner);
  EXPECT_EQ(joined->Session(), autoSession);
  EXPECT_EQ(joined->SessionName(), autoSession->SessionName());
  EXPECT_TRUE(db->Connected());
  EXPECT_EQ(db->Directory(), dir.path());
}

TEST_F(AccessTest, AutomaticSessionNamesReachTheDatasetsBesideThem) {
  kstest::TempDir dir;
  {
    tables::TSession maker(dir.path());
    tables::CreateClubTable(maker.Db(), "Club");
  }
  ks::TComponent owner(nullptr);
  // This table and the database exist before the session does, and the query is made after it has
  // its automatic name. Together they show both directions: naming reaches components already
  // there, and a newcomer picks the name up.
  auto* before = new ksdb::TKSDBTable(&owner);
  auto* db = new TKSDBDatabase(&owner);
  auto* session = new TKSDBSession(&owner);
  session->SetName("Clubs");
  session->SetAutoSessionName(true);
  auto* after = new ksdb::TKSDBQuery(&owner);
  for (const std::string& name : {std::string("Clubs"), std::string("Renamed")}) {
    SCOPED_TRACE(name);
    // The first round checks the name as set above; only the second renames the component, and the
    // new name must reach the same three neighbours.
    if (name != "Clubs") session->SetName(name);
    EXPECT_EQ(session->SessionName(), name + "_" + std::to_string(session->SessionNumber() + 1));
    EXPECT_EQ(before->SessionName(), session->SessionName());
    EXPECT_EQ(after->SessionName(), session->SessionName());
    EXPECT_EQ(db->SessionName(), session->SessionName());
  }
  // A table takes a directory path as its database name, though the database component refuses one
  // as its own name.
  before->SetDatabaseName(dir.path());
  before->SetTableName("Club");
  before->Open();
  EXPECT_EQ(before->DBSession(), session);
  before->Close();
}

TEST_F(AccessTest, AttachedEngineObjectsStayTheEngines) {
  kstest::TempDir dir;
  Engine().SetActive(true);
  ksdb::TKSDBEngineManager& manager = *ksdb::KSDBGetEngineManager();
  // Started directly on the engine, with no component behind it, so the test itself must close it
  // at the end.
  ksdb::TKSDBSessionManager* engineSession = manager.StartSession();
  engineSession->SetName("Trigger_3");
  engineSession->SetLockWait(42);
  ksdb::TKSDBDatabaseManager* engineDb =
      ksdb::KSDBDatabaseManagerOf(engineSession->OpenDatabase("Club", dir.path()));
  {
    TKSDBSession session(nullptr);
    // Attaching reverses the usual flow: the component takes its name and lock wait from the
    // engine's session instead of passing its own down.
    session.SetHandle(engineSession);
    EXPECT_TRUE(session.Active());
    EXPECT_TRUE(session.AcquiredHandle());
    EXPECT_EQ(session.SessionName(), "Trigger_3");
    EXPECT_EQ(session.LockWaitTime(), 42);
    TKSDBDatabase db(&session);
    db.SetHandle(engineDb);
    EXPECT_TRUE(db.Connected());
    EXPECT_EQ(db.DatabaseName(), "Club");
    db.Close();
    session.Close();
    EXPECT_FALSE(session.Active());
  }
  // Closing the components only let go of them.
  EXPECT_EQ(engineDb->UseCount(), 1);
  EXPECT_EQ(manager.SessionCount(), 1u);
  manager.CloseSession(engineSession);
}

// Opens Table in the database and closes it again.
void OpenTable(TKSDBDatabase& db, const std::string& table) {
  // The cursor is released through Destroy on both paths. The error is rethrown so that
  // EngineErrorOf in the caller can read its code. The database must be open, as the cursor is
  // created on its handle.
  ksdb::TKSDBCursor* c = ksdb::TKSDBCursor::Create(db.Handle());
  c->SetTableName(table);
  try {
    c->OpenCursor();
  } catch (...) {
    c->Destroy();
    throw;
  }
  c->Destroy();
}

TEST_F(AccessTest, PasswordsOpenEncryptedTables) {
  kstest::TempDir dir;
  dir.AddPassword("Hidden1");
  {
    // The inner block ends the maker's session before the components open the same directory.
    kstest::tables::TSession maker(dir.path());
    kstest::tables::TTableOptions options;
    options.Encrypted = true;
    options.Password = "Hidden1";
    kstest::tables::CreateClubTable(maker.Db(), "Secret", options);
  }
  TKSDBSession session(nullptr);
  session.SetSessionName("Secure");
  session.Open();
  TKSDBDatabase db(&session);
  db.SetDatabaseName("Club");
  db.SetDirectory(dir.path());
  db.Open();
  // Without the password (no dialog is linked, so the engine's question is answered no).
  EXPECT_EQ(EngineErrorOf([&] { OpenTable(db, "Secret"); }), ksdb::KSDB_NOTSUFFTABLERIGHTS);
  session.AddPassword("Hidden1");
  EXPECT_EQ(EngineErrorOf([&] { OpenTable(db, "Secret"); }), 0);
  // A removed password comes back as the same object.
  const ksdb::TKSDBPassword* first = session.Handle()->Passwords().front().get();
  // From here on, first serves only for comparing addresses and is not dereferenced.
  session.RemovePassword("Hidden1");
  EXPECT_TRUE(session.Handle()->Passwords().empty());
  // Each OpenTable call uses a fresh cursor, so the rights are checked again and the earlier
  // successful open does not carry over.
  EXPECT_EQ(EngineErrorOf([&] { OpenTable(db, "Secret"); }), ksdb::KSDB_NOTSUFFTABLERIGHTS);
  session.AddPassword("Hidden1");
  EXPECT_EQ(session.Handle()->Passwords().front().get(), first);
  // An OnPassword handler that adds the password lets the open go on.
  session.RemoveAllPasswords();
  // The password list was just emptied, so the open has to ask. The handler supplies the password
  // through sender and reports through cont that the open should go on; the result 0 below depends
  // on both.
  session.OnPassword = [&](ks::TPersistent* sender, bool& cont) {
    static_cast<TKSDBSession*>(sender)->AddPassword("Hidden1");
    cont = true;
  };
  EXPECT_EQ(EngineErrorOf([&] { OpenTable(db, "Secret"); }), 0);
}

}  // namespace
}  // namespace kstest::access
