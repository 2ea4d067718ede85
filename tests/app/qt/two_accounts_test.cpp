// Two Linux accounts on one shared DATA folder: each starts the program to
// its login while the other's is up, and each gets a private folder of its
// own for the engine's temporary files.  The accounts are root and
// "nobody", so these tests need root (which the test machines have).
#include <grp.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <functional>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "app/foundation/dm0.h"
#include "app/foundation/formlogin.h"
#include "app/foundation/session_state.h"
#include "app/keystead/program.h"
#include "engine/access/database.h"
#include "engine/access/private_folder.h"
#include "engine/access/registration.h"
#include "engine/access/session.h"
#include "platform/qt/qtapp.h"
#include "platform/ui/ui.h"
#include "tests/app/foundation/foundation_fixture.h"
#include "tests/app/foundation/login_fixture.h"
#include "tests/app/qt/qt_pictures.h"
#include "tests/support/child_process.h"
#include "tests/support/temp_dir.h"

namespace {

namespace fs = std::filesystem;
constexpr uid_t kNobody = 65534;
constexpr gid_t kNoGroup = 65534;

// One line to the parent (a box's text may hold line breaks).
void Say(std::string line) {
  for (char& c : line) {
    if (c == '\n' || c == '\r') c = ' ';
  }
  kstest::ChildWriteLine("ks: " + line);
}

// args: the account's user ID, then the folder that holds the program's
// DATA folder, its own settings and home folder, and the TEMP folder the
// accounts share; then, to log in, a program account and its password.  It
// runs in the program's folder, as a start from a menu may.  It says
// "login <private folder>" at its login and waits for a line, then leaves
// the login; or, logging in, "main <boxes shown>" once the main window is up
// and waits for a line, then closes it; or "failed <message>".
KS_CHILD(StartToTheLogin) {
  const uid_t uid = static_cast<uid_t>(std::stoul(args.at(0)));
  const std::string top = args.at(1), home = args.at(2), temp = args.at(3);
  const bool logIn = args.size() > 5;
  if (::chdir(top.c_str()) != 0) {
    Say("failed cannot enter " + top);
    return 1;
  }
  if (uid != 0) {
    if (::setgroups(0, nullptr) != 0 || ::setgid(kNoGroup) != 0 || ::setuid(uid) != 0) {
      Say("failed cannot become " + std::to_string(uid));
      return 1;
    }
  }
  setenv("HOME", home.c_str(), 1);
  setenv("XDG_CONFIG_HOME", (home + "/config").c_str(), 1);
  setenv("TMPDIR", temp.c_str(), 1);
  unsetenv("XDG_RUNTIME_DIR");
  kstest::qtpictures::StartQt();
  ks::TApplication app(ks::qt::MakeQtBackend());
  app.ExeName = top + "/keystead";
  std::string failure;
  app.OnException = [&](ks::TPersistent*, const ks::Exception& e) { failure = e.Message(); };
  ks::TLayoutStore::Instance().AddFolder(kstest::FormsDir());
  ksdb::RegisterAccessClasses(ks::TClassRegistry::Instance());
  bool atLogin = false, atMain = false, loggingIn = false;
  int ticks = 0;
  ks::TTimer driver(nullptr);
  driver.SetInterval(20);
  driver.OnTimer = [&](ks::TPersistent*) {
    auto* login = dynamic_cast<ks::TFormLogin*>(ks::Application->FindForm("TFormLogin"));
    ks::TForm* main = ks::Application->MainForm();
    if (logIn && main != nullptr && main->Visible() && (login == nullptr || !login->Visible())) {
      driver.SetEnabled(false);
      atMain = true;
      Say("main " + failure);
      kstest::ChildReadLine();
      // The close asks whether to exit: yes.
      ks::qt::AnswerNextMessageBoxYes();
      ks::Application->Dispatch(main, [main] { main->Close(); });
      return;
    }
    if (logIn && login != nullptr && login->Visible() && !loggingIn) {
      loggingIn = true;
      ks::Application->Dispatch(login, [&, login] {
        login->editUserName->SetText(args.at(4));
        login->editPassword->SetText(args.at(5));
        login->btnOK->SetEnabled(true);
        login->btnOK->Click();
      });
      return;
    }
    if (logIn || login == nullptr || !login->Visible()) {
      // A box the start shows is its failure: noted and answered.
      const std::string box = ks::qt::AnswerMessageBox();
      if (!box.empty()) failure += box + " | ";
      if (++ticks > 1500) ks::Application->Terminate();
      return;
    }
    driver.SetEnabled(false);
    atLogin = true;
    Say("login " + ks::DM0()->KSDBDatabase1->Session()->PrivateDir());
    kstest::ChildReadLine();
    ks::Application->Dispatch(login->btnCancel, [login] { login->btnCancel->Click(); });
  };
  driver.SetEnabled(true);
  ks::RunKeysteadProgram();
  if (!atLogin && !atMain) Say("failed " + failure);
  return atLogin || atMain ? 0 : 1;
}

class TwoAccountsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (::geteuid() != 0) GTEST_SKIP() << "starting the program as a second account needs root";
    // The accounts pass through the test's folder to theirs.
    fs::permissions(dir_.path(), fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                                     fs::perms::others_read | fs::perms::others_exec);
    // The DATA folder as an installation shares it: its group may write it
    // and every file in it.
    const std::string data = dir_.File("Data");
    kstest::foundation::CopyStartingDataFolder(data);
    for (const fs::directory_entry& e : fs::directory_iterator(data)) {
      ASSERT_EQ(::chown(e.path().c_str(), 0, kNoGroup), 0);
      ASSERT_EQ(::chmod(e.path().c_str(), 0664), 0);
    }
    ASSERT_EQ(::chown(data.c_str(), 0, kNoGroup), 0);
    ASSERT_EQ(::chmod(data.c_str(), 0775), 0);
    // A TEMP folder like /tmp.
    ASSERT_EQ(::mkdir(Temp().c_str(), 01777), 0);
    ASSERT_EQ(::chmod(Temp().c_str(), 01777), 0);
  }
  std::string Temp() const { return dir_.File("tmp"); }
  std::string Home(uid_t uid) {
    const std::string home = dir_.File("home-" + std::to_string(uid));
    fs::create_directories(home);
    EXPECT_EQ(::chown(home.c_str(), uid, uid == 0 ? 0 : kNoGroup), 0);
    return home;
  }
  std::unique_ptr<kstest::ChildProcess> Start(uid_t uid, const std::vector<std::string>& account = {}) {
    // Under the sanitizers the child's leak check at exit walks each thread's
    // dynamic TLS, and after Qt starts in a child that changed its account the
    // runtime reads a bogus range there and crashes.  The start's leaks are
    // checked in-process by the start-up tests; this test is about folders.
    const char* options = std::getenv("ASAN_OPTIONS");
    const std::string saved = options != nullptr ? options : "";
    if (options != nullptr) setenv("ASAN_OPTIONS", (saved + ":detect_leaks=0").c_str(), 1);
    std::vector<std::string> args{std::to_string(uid), dir_.path(), Home(uid), Temp()};
    args.insert(args.end(), account.begin(), account.end());
    auto child = std::make_unique<kstest::ChildProcess>(
        "StartToTheLogin", args);
    if (options != nullptr) setenv("ASAN_OPTIONS", saved.c_str(), 1);
    return child;
  }
  // The child's next line of ours (the program may write lines of its own).
  static std::string Next(kstest::ChildProcess& child) {
    for (;;) {
      const std::string line = child.ReadLine(60000);
      if (line.rfind("ks: ", 0) == 0) return line.substr(4);
    }
  }

  kstest::TempDir dir_;
};

TEST_F(TwoAccountsTest, BothReachTheLoginOnOneSharedDataFolderEachWithItsOwnPrivateFolder) {
  auto first = Start(0);
  const std::string rootAt = Next(*first);
  ASSERT_EQ(rootAt.rfind("login ", 0), 0u) << rootAt;
  // While root's program holds the folder open, nobody's starts on it.
  auto second = Start(kNobody);
  const std::string nobodyAt = Next(*second);
  ASSERT_EQ(nobodyAt.rfind("login ", 0), 0u) << nobodyAt;

  struct Expect {
    std::string line;
    uid_t uid;
  };
  for (const Expect& e : {Expect{rootAt, 0}, Expect{nobodyAt, kNobody}}) {
    SCOPED_TRACE(e.uid);
    std::string folder = e.line.substr(6);
    while (folder.size() > 1 && folder.back() == '/') folder.pop_back();
    EXPECT_EQ(folder, Temp() + "/keystead-" + std::to_string(e.uid));
    struct stat st {};
    ASSERT_EQ(::lstat(folder.c_str(), &st), 0);
    EXPECT_TRUE(S_ISDIR(st.st_mode));
    EXPECT_EQ(st.st_uid, e.uid);
    EXPECT_EQ(st.st_mode & 07777, 0700u);
  }
  // What root's start made in the DATA folder is the group's too.
  struct stat lock {};
  ASSERT_EQ(::stat(dir_.File("Data/ksdb.lck").c_str(), &lock), 0);
  EXPECT_EQ(lock.st_gid, kNoGroup);
  EXPECT_EQ(lock.st_mode & 0060, 0060u);

  second->Send("go");
  first->Send("go");
  EXPECT_EQ(second->Wait(), 0);
  EXPECT_EQ(first->Wait(), 0);
}

// Both accounts log in, each while the other's program runs, and what each
// copy makes for itself (the engine's lock file and temporary tables of its
// private and in-memory databases, a crash report) goes to its own places:
// the program's folder gains no file.
TEST_F(TwoAccountsTest, BothLogInWhileTheOtherRunsAndTheProgramsFolderGainsNoFile) {
  const auto programFolder = [&] {
    std::vector<std::string> names;
    for (const fs::directory_entry& e : fs::directory_iterator(dir_.path()))
      names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
  };
  Home(0);
  Home(kNobody);
  const std::vector<std::string> before = programFolder();
  auto first = Start(0, {"demo", kstest::foundation::DemoPassword});
  const std::string rootAt = Next(*first);
  EXPECT_EQ(rootAt, "main ") << rootAt;
  auto second = Start(kNobody, {"leader", kstest::foundation::LeaderPassword});
  const std::string nobodyAt = Next(*second);
  EXPECT_EQ(nobodyAt, "main ") << nobodyAt;
  EXPECT_EQ(programFolder(), before);

  second->Send("go");
  EXPECT_EQ(second->Wait(), 0);
  first->Send("go");
  EXPECT_EQ(first->Wait(), 0);
  EXPECT_EQ(programFolder(), before);
}

// A DATA folder another account may only read: the program says so in plain
// words that name the folder, before any engine error, and ends.
TEST_F(TwoAccountsTest, ADataFolderThatIsReadOnlyForTheAccountIsToldInPlainWords) {
  const std::string data = dir_.File("Data");
  ASSERT_EQ(::chmod(data.c_str(), 0755), 0);
  auto child = Start(kNobody);
  const std::string said = Next(*child);
  EXPECT_EQ(said.rfind("failed ", 0), 0u) << said;
  EXPECT_NE(said.find("The folder " + data + " is read-only for you: ask your administrator for write access."),
            std::string::npos)
      << said;
  EXPECT_EQ(said.find("KSDB"), std::string::npos) << said;
  child->Wait();
}

// A table file another account may not write in a folder it may write:
// the start says so once, naming the file, and goes on to the main window.
TEST_F(TwoAccountsTest, ATableFileTheAccountMayNotWriteIsNamedOnceAtStart) {
  const std::string data = dir_.File("Data");
  ASSERT_EQ(::chmod((data + "/Gen_Club_Name.dat").c_str(), 0644), 0);
  auto child = Start(kNobody, {"leader", kstest::foundation::LeaderPassword});
  const std::string said = Next(*child);
  EXPECT_EQ(said.rfind("main ", 0), 0u) << said;
  const std::string warning = "may write the DATA folder " + data + " but not these files in it: Gen_Club_Name.dat.";
  const size_t at = said.find(warning);
  EXPECT_NE(at, std::string::npos) << said;
  EXPECT_EQ(said.find(warning, at + 1), std::string::npos) << "once: " << said;
  child->Send("go");
  EXPECT_EQ(child->Wait(), 0);
}

// A private folder's name that is taken by another account (or by a link to
// one) is refused with the folder's name, never used.
TEST_F(TwoAccountsTest, APrivateFolderThatBelongsToAnotherAccountIsRefused) {
  const char* oldTmp = std::getenv("TMPDIR");
  const std::string oldTmpText = oldTmp != nullptr ? oldTmp : "";
  setenv("TMPDIR", Temp().c_str(), 1);
  const std::string mine = Temp() + "/keystead-0";
  EXPECT_EQ(ksdb::DefaultPrivateFolderName(), mine);
  struct Case {
    const char* what;
    std::function<void()> plant;
    const char* says;
  };
  const std::string elsewhere = dir_.File("elsewhere");
  const Case cases[] = {
      {"another account's folder",
       [&] {
         ASSERT_EQ(::mkdir(mine.c_str(), 0777), 0);
         ASSERT_EQ(::chown(mine.c_str(), kNobody, kNoGroup), 0);
       },
       "belongs to another user"},
      {"a link", [&] { fs::create_directory(elsewhere); fs::create_directory_symlink(elsewhere, mine); }, "is not a folder"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    c.plant();
    try {
      ksdb::DefaultPrivateFolder();
      ADD_FAILURE() << "used";
    } catch (const ks::EDatabaseError& e) {
      EXPECT_NE(e.Message().find("\"" + mine + "\""), std::string::npos) << e.Message();
      EXPECT_NE(e.Message().find(c.says), std::string::npos) << e.Message();
    }
    fs::remove(mine);
  }
  // Ours, left open to others: made private again and used.
  ASSERT_EQ(::mkdir(mine.c_str(), 0777), 0);
  ASSERT_EQ(::chmod(mine.c_str(), 0777), 0);
  EXPECT_EQ(ksdb::DefaultPrivateFolder(), mine);
  struct stat st {};
  ASSERT_EQ(::stat(mine.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0700u);
  if (oldTmp != nullptr) setenv("TMPDIR", oldTmpText.c_str(), 1);
  else unsetenv("TMPDIR");
}

}  // namespace
