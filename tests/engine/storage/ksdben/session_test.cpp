/*
 * Checks a session of the engine manager: its defaults, the databases it has open, the passwords
 * it holds and the hooks it calls. Databases are shared by normalized directory and counted by
 * use, and passwords move between a held list and a stack instead of being destroyed. Each test
 * gets a new session from the shared manager, which takes it back on Reset.
 */
#include <gtest/gtest.h>

#include <string>

#include "engine/storage/ksdben.h"
#include "engine/storage/ksdblb/os.h"

namespace ksdb {
namespace {

class SessionTest : public ::testing::Test {
 protected:
  void SetUp() override {
    m.Initialize("ksdb.lck");
    s = m.StartSession();
  }
  // The database factory is set globally, outside the manager, so it is cleared separately;
  // otherwise the next test would open its databases through it.
  void TearDown() override {
    KSDBSetDatabaseFactory(nullptr);
    m.Reset();
  }
  TKSDBEngineManager& m = *KSDBGetEngineManager();
  TKSDBSessionManager* s = nullptr;
};

// The root directory already ends in a slash, so one is added only where it is lacking.
std::string CurrentDirWithDelimiter() {
  std::string dir = KSDBGetCurrentDir();
  return dir.back() == '/' ? dir : dir + "/";
}

TEST_F(SessionTest, Defaults) {
  EXPECT_FALSE(s->IsRemote());
  EXPECT_FALSE(s->GetIsServer());
  EXPECT_FALSE(s->ForceBufferFlush());
  EXPECT_FALSE(s->StrictChangeDetection());
  EXPECT_EQ(s->LockRetries(), 15);
  EXPECT_EQ(s->LockWait(), 100);
  EXPECT_EQ(s->LockProtocol(), lpPessimistic);
  EXPECT_EQ(s->Progress(), 20);
  EXPECT_EQ(s->PingInterval(), 60);
  EXPECT_EQ(s->Port(), 12005u);
  EXPECT_EQ(s->TimeOut(), 300);
  std::string temp = KSDBGetTempDir();
  EXPECT_EQ(s->GetPrivateDirectory(), temp.back() == '/' ? temp : temp + "/");
}

TEST_F(SessionTest, ProgressPercentAndPrivateDirectory) {
  // The percentage is 100 divided by the steps in whole numbers: 3 gives 33 and 1000 gives 0. Zero
  // steps gives 100 instead of a division by zero.
  const struct {
    uint16_t steps, percent;
  } cases[] = {{20, 5}, {0, 100}, {100, 1}, {3, 33}, {1000, 0}};
  for (const auto& c : cases) {
    s->SetProgress(c.steps);
    EXPECT_EQ(s->GetProgressPercent(), c.percent) << c.steps;
  }
  // Blanks at the ends are dropped, the one inside the name is kept, and a closing slash is added.
  s->SetPrivateDirectory("  /tmp/club work  ");
  EXPECT_EQ(s->GetPrivateDirectory(), "/tmp/club work/");
  s->SetPrivateDirectory("");
  EXPECT_EQ(s->GetPrivateDirectory(), CurrentDirWithDelimiter());
}

TEST_F(SessionTest, DatabasesAreSharedByDirectory) {
  TKSDBSessionDatabase* a = s->OpenDatabase("Ravir", "/data/club");
  // Blanks and the ".." are resolved first, which leaves /data/club/. The different name does not
  // matter here, so the same object comes back with a use count of 2.
  TKSDBSessionDatabase* b = s->OpenDatabase("Other", " /data/x/../club/ ");
  EXPECT_EQ(a, b);
  // Folders differing only in letter case are two folders on this system.
  TKSDBSessionDatabase* upper = s->OpenDatabase("Ravir", "/DATA/Club");
  EXPECT_NE(upper, a);
  s->CloseDatabase(upper);
  EXPECT_EQ(a->Directory(), "/data/club/");
  EXPECT_EQ(a->UseCount(), 2);
  TKSDBSessionDatabase* named = s->OpenDatabase("Other", "/data/club", true);
  EXPECT_NE(named, a);  // CompareNames: the name must match too
  // b and a are one object, so this takes one use off it and leaves it open.
  s->CloseDatabase(b);
  EXPECT_EQ(a->UseCount(), 1);
  EXPECT_EQ(s->Databases().size(), 2u);
  // The last use is gone and the entry leaves the list, so a and b must not be used from here on.
  s->CloseDatabase(a);
  EXPECT_EQ(s->Databases().size(), 1u);

  // An empty directory stays empty for the name "MEMORY"; for another name it becomes the current
  // directory.
  TKSDBSessionDatabase* memory = s->OpenDatabase("MEMORY", "");
  EXPECT_EQ(memory->Directory(), "");
  TKSDBSessionDatabase* current = s->OpenDatabase("Ravir", "");
  EXPECT_EQ(current->Directory(), CurrentDirWithDelimiter());
  s->OpenDatabase("Keep", "/data/keep", false, false, true);
  EXPECT_TRUE(s->Databases().back()->KeepTablesOpen());

  TKSDBSessionDatabase stranger(s, "/x/", "x");
  s->CloseDatabase(&stranger);  // not ours: nothing changes
  // Still open are named, memory, current and the "Keep" database.
  EXPECT_EQ(s->Databases().size(), 4u);
}

TEST_F(SessionTest, DatabaseFactoryAndReset) {
  struct CountingDatabase : TKSDBSessionDatabase {
    using TKSDBSessionDatabase::TKSDBSessionDatabase;
    void Reset(bool resetCursors) override { (resetCursors ? withCursors : without)++; }
    int without = 0, withCursors = 0;
  };
  KSDBSetDatabaseFactory([](TKSDBSessionManager* session, const std::string& dir, const std::string& name) {
    return std::make_unique<CountingDatabase>(session, dir, name);
  });
  // The cast is valid because the factory set just above creates this type for every new database.
  auto* db = static_cast<CountingDatabase*>(s->OpenDatabase("Ravir", "/data/club"));
  s->ResetDatabaseManagers(false);
  s->ResetDatabaseManagers(true);
  EXPECT_EQ(db->without, 1);
  EXPECT_EQ(db->withCursors, 1);

  // The factory throws before there is a database to list, so the failed open must leave no entry
  // behind.
  KSDBSetDatabaseFactory([](TKSDBSessionManager*, const std::string&, const std::string&)
                             -> std::unique_ptr<TKSDBSessionDatabase> {
    throw std::runtime_error("lock file cannot be opened");
  });
  EXPECT_THROW(s->OpenDatabase("Other", "/data/other"), std::runtime_error);
  EXPECT_EQ(s->Databases().size(), 1u);  // the list is unchanged
}

TEST_F(SessionTest, DatabaseListIsLimited) {
  // Each folder differs, since a repeated one would share an entry and the limit would not be
  // reached.
  for (int i = 0; i < TKSDBSessionManager::kMaxDatabases; ++i)
    s->OpenDatabase("D", "/data/" + std::to_string(i));
  try {
    s->OpenDatabase("D", "/data/one-too-many");
    FAIL();
  } catch (const ks::Exception& e) {
    EXPECT_EQ(e.Message(), "Handle objects container capacity (512) exceeded");
  }
}

TEST_F(SessionTest, PasswordsComeBackFromTheStack) {
  // An empty password is ignored, and a repeated one is held once.
  s->AddPassword("");
  EXPECT_TRUE(s->Passwords().empty());
  s->AddPassword("alpha");
  s->AddPassword("alpha");
  ASSERT_EQ(s->Passwords().size(), 1u);
  TKSDBPassword* alpha = s->GetDataPassword("alpha");
  ASSERT_NE(alpha, nullptr);
  EXPECT_EQ(s->GetDataPassword("ALPHA"), nullptr);  // exact text
  // Deleting moves the password object to the stack. Adding the same text again brings that object
  // back, so a pointer to it stays valid throughout.
  s->DeletePassword("alpha");
  EXPECT_FALSE(s->CheckForPassword("alpha"));
  EXPECT_EQ(s->PasswordStack().size(), 1u);
  s->AddPassword("alpha");
  EXPECT_EQ(s->GetDataPassword("alpha"), alpha);  // the very same object
  s->DeletePassword("not held");

  s->AddPassword("beta");
  s->AddPassword("gamma");
  TMD5Digest stored = s->GetDataPassword("beta")->EncryptedDigest();
  EXPECT_EQ(s->FindPasswordByDigest(stored), s->GetDataPassword("beta"));
  // Held were alpha, beta and gamma. Moving from the end puts gamma at index 0 and alpha at index
  // 2.
  s->DeleteAllPasswords();
  EXPECT_TRUE(s->Passwords().empty());
  ASSERT_EQ(s->PasswordStack().size(), 3u);
  EXPECT_EQ(s->PasswordStack()[0]->Password(), "gamma");  // moved last first
  EXPECT_EQ(s->PasswordStack()[2]->Password(), "alpha");
  // The beta password still exists on the stack, but the digest search covers the held ones alone.
  EXPECT_EQ(s->FindPasswordByDigest(stored), nullptr);
}

TEST_F(SessionTest, PasswordPromptAndInsideEngine) {
  EXPECT_FALSE(s->AskForPassword());
  int asked = 0;
  s->SetOnPassword([&](TKSDBSessionManager& session) {
    ++asked;
    session.AddPassword("opened");
    return true;
  });
  EXPECT_TRUE(s->AskForPassword());
  EXPECT_TRUE(s->CheckForPassword("opened"));
  // Inside the engine the handler is kept aside and put back afterwards.
  s->SetInsideEngine(true);
  // This change lasts only while the flag is set: leaving the engine restores the earlier handler,
  // whose second call brings asked to 2.
  s->SetOnPassword(nullptr);
  EXPECT_FALSE(s->AskForPassword());
  s->SetInsideEngine(false);
  EXPECT_TRUE(s->AskForPassword());
  EXPECT_EQ(asked, 2);
}

TEST_F(SessionTest, HooksAreCalledOnlyWhenSet) {
  std::string path = "/unchanged";
  // Without a handler the path stays as the caller passed it.
  s->DoGetPath("Ravir", path);
  EXPECT_EQ(path, "/unchanged");
  s->SetOnGetPath([](const std::string& name, std::string& p) { p = "/data/" + name; });
  s->DoGetPath("Ravir", path);
  EXPECT_EQ(path, "/data/Ravir");
  s->SetOnCheckRights([](TKSDBSessionDatabase*, TDatabaseRight right) {
    if (right == drDrop) throw std::runtime_error("no right");
  });
  // The handler refuses by throwing; returning normally, as for drRead, grants the right.
  s->DoCheckRights(nullptr, drRead);
  EXPECT_THROW(s->DoCheckRights(nullptr, drDrop), std::runtime_error);
  s->DoRemoveCursor(nullptr);
}

TEST_F(SessionTest, RemotePrimitivesSayRemoteIsNotAvailable) {
  try {
    s->StartRemoteRequest();
    FAIL();
  } catch (const EKSDBEngineError& e) {
    EXPECT_EQ(e.ErrorCode(), KSDB_REMOTECONNECT);
    EXPECT_EQ(e.ErrorMessage(), "Remote sessions are not available");
  }
  uint16_t callback = 0;
  EXPECT_THROW(s->Receive(callback), EKSDBEngineError);
  // Asking for the location does not raise, unlike the requests above; it gives an empty string.
  EXPECT_EQ(s->GetRemoteLocation(), "");
}

}  // namespace
}  // namespace ksdb
