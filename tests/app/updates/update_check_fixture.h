// The update check's tests: the content updates' folder as the sample
// administrator at version 5.8.0.5, and the maker's server played by the
// small test server in a child process, serving "Customer Database" from
// a script the test composes.  The settings point at it.
#pragma once

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <fstream>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "app/foundation/form_manager.h"
#include "app/updates/account_update_info_window.h"
#include "app/updates/check_for_updates_dialog.h"
#include "app/updates/update_server_module.h"
#include "engine/access/database.h"
#include "engine/access/query.h"
#include "platform/runtime/registryini.h"
#include "tests/app/updates/updates_fixture.h"
#include "tests/support/child_process.h"
#include "tests/support/temp_dir.h"

namespace kstest::foundation {

inline constexpr const char* kServerKey = "wire-key-7Q2";
inline constexpr const char* kServerUser = "keystead";
inline constexpr const char* kServerPassword = "login-secret-9Z";

// The tables of the maker's server; Rows are further statements.
struct TServerTables {
  bool News = true;
  // A Connection_Log without the Customer_Comments column: every insert
  // fails.
  bool BrokenLog = false;
  std::vector<std::string> Rows;
};

inline std::string ServerScript(const TServerTables& t) {
  std::string s =
      "CREATE TABLE \"Version\" (\"MinimumVersion\" INTEGER, \"MaximumVersion\" INTEGER, \"UpdateVersion\" INTEGER, "
      "\"TextVersion\" VARCHAR(20), \"Instructions\" MEMO, \"UpdateFileName\" VARCHAR(100), "
      "\"DownloadLink\" VARCHAR(250));\n"
      "CREATE TABLE \"GlobalMessage\" (\"MessageText\" VARCHAR(250), \"UseBold\" BOOLEAN, "
      "\"UseYellowBackground\" BOOLEAN);\n";
  if (t.News) s += "CREATE TABLE \"News\" (\"News\" MEMO);\n";
  s += "CREATE TABLE \"Connection_Log\" (\"Date_Connected\" TIMESTAMP, \"Created\" TIMESTAMP, "
       "\"User_Computer_Name\" VARCHAR(60), \"User_Computer_OS\" VARCHAR(100), \"User_Full_Name\" VARCHAR(60), "
       "\"User_Screen\" VARCHAR(20), \"App_Skin_Style\" VARCHAR(60), \"Church_Name\" VARCHAR(60), "
       "\"Address_Line1\" VARCHAR(60), \"City\" VARCHAR(40), \"State\" VARCHAR(20), \"Postal_Code\" VARCHAR(20), "
       "\"Club_Charter_Number\" VARCHAR(60), \"Version\" VARCHAR(20), \"LinkWasUsed\" BOOLEAN, "
       "\"UpdateDisabled\" BOOLEAN, ";
  if (!t.BrokenLog) s += "\"Customer_Comments\" VARCHAR(200), ";
  s += "\"Active_Base_Clubs\" VARCHAR(200), \"Active_Club_Names\" VARCHAR(200), \"Active_Clubbers\" INTEGER, "
       "\"Active_Leaders\" INTEGER, \"Persons\" INTEGER, \"Person_Sessions\" INTEGER, \"Households\" INTEGER, "
       "\"Communications\" INTEGER, \"Orders\" INTEGER, \"Photos\" INTEGER, \"ActiveUsers\" INTEGER, "
       "\"Payments\" INTEGER, \"Contacts\" INTEGER, \"Fees\" INTEGER, \"Events\" INTEGER, \"Donations\" INTEGER, "
       "\"Awards\" INTEGER, \"Leader_Services\" INTEGER, \"Leader_Trainings\" INTEGER, \"Books\" INTEGER, "
       "\"Deletions\" INTEGER, \"Last_Backup\" TIMESTAMP, \"Last_Optimize\" TIMESTAMP, \"Last_Checkout\" TIMESTAMP, "
       "\"Last_Checkin\" TIMESTAMP, \"OneSessionPerWeek\" BOOLEAN, \"Exepath\" VARCHAR(250), "
       "\"Datapath\" VARCHAR(250), \"FailedUpdates\" INTEGER);\n";
  for (const std::string& row : t.Rows) s += row + ";\n";
  return s;
}

// The two offers of 5.8.0.5: the lower UpdateVersion wins.
inline std::vector<std::string> OfferRows() {
  return {"INSERT INTO \"Version\" VALUES (5800, 5809, 2, '5.8.1.0', 'Later step', 'Keystead5810.exe', "
          "'https://updates.example.org/Keystead5810.exe')",
          "INSERT INTO \"Version\" VALUES (5000, 5899, 1, '5.8.0.9', 'Back up the DATA folder first.', "
          "'Keystead5809.exe', 'https://updates.example.org/Keystead5809.exe')",
          "INSERT INTO \"News\" VALUES ('Spring workshops are open.')",
          "INSERT INTO \"GlobalMessage\" VALUES ('Thank you for using Keystead!', True, True)"};
}

// The small server in a child process of this test program.
class TMakerServer {
 public:
  explicit TMakerServer(const TServerTables& Tables) : child_("remote_server") {
    const std::string script = dir_.File("customer.sql");
    std::ofstream(script) << ServerScript(Tables);
    std::filesystem::create_directories(dir_.File("db"));
    child_.Send(std::string("key ") + kServerKey);
    child_.Send(std::string("user ") + kServerUser + "\t" + kServerPassword);
    child_.Send("database Customer Database\t" + dir_.File("db"));
    child_.Send("script Customer Database\t" + script);
    child_.Send("start");
    const std::string line = child_.ReadLine();
    if (line.rfind("port ", 0) != 0) throw std::runtime_error("the server did not start: " + line);
    port_ = static_cast<uint16_t>(std::stoi(line.substr(5)));
  }
  uint16_t Port() const { return port_; }
  std::string State() {
    child_.Send("state");
    return child_.ReadLine();
  }
  // The state once it holds Text (the server takes a closed connection in
  // a moment after the client); the last state after 5 s.
  std::string StateWith(const std::string& Text) {
    std::string state;
    for (int i = 0; i < 500; ++i) {
      state = State();
      if (state.find(Text) != std::string::npos) break;
      usleep(10000);
    }
    return state;
  }
  // The server's folder, read through a database of this process.
  std::string Rows(const std::string& Sql) {
    ksdb::TKSDBDatabase db(nullptr);
    db.SetDatabaseName("MakerFolder");
    db.SetDirectory(dir_.File("db"));
    db.Open();
    ksdb::TKSDBQuery q(nullptr);
    q.SetDatabaseName("MakerFolder");
    q.SetSQL(Sql);
    q.Open();
    std::string out;
    for (q.First(); !q.Eof(); q.Next()) {
      if (!out.empty()) out += "|";
      for (int i = 0; i < q.Fields().Count(); ++i) out += (i ? "," : "") + q.Fields().Fields(i)->AsString();
    }
    q.Close();
    db.Close();
    return out;
  }
  int LogRows() { return std::stoi(Rows("select count(*) from Connection_Log")); }

 private:
  kstest::TempDir dir_;
  kstest::ChildProcess child_;
  uint16_t port_ = 0;
};

// A port of this computer on which nothing listens.
inline uint16_t UnusedPort() {
  const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  ::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a);
  socklen_t size = sizeof a;
  ::getsockname(fd, reinterpret_cast<sockaddr*>(&a), &size);
  ::close(fd);
  return ntohs(a.sin_port);
}

// The main window's services with a minute timer the test can see.
class TRecordingMain : public ks::TMainWindowRoutines {
 public:
  void SetMinuteTimerEnabled(bool Value) override { MinuteTimer = Value; }
  std::string CurrentSkinName() override { return "Office2010Blue"; }
  bool MinuteTimer = true;
};

class UpdateCheckTest : public UpdatesTest {
 protected:
  void SetUp() override {
    UpdatesTest::SetUp();
    main_ = std::make_unique<TRecordingMain>();
    Exec("update Administration set Version = '5.8.0.5', Last_CheckForUpdates = '2026-11-01 08:00:00'");
    // Only this account is logged in, no copy is checked out and no update
    // failed.
    Exec("update DB_User set Is_Logged_In = False");
    Exec("update DB_User set Is_Logged_In = True where User_ID = 100");
    Exec("update Update_History set Update_Success = True");
    ks::ReplaceRemoteReads(nullptr);
  }
  void TearDown() override {
    ks::ReplaceRemoteReads(nullptr);
    for (ks::TFormAccountAndUpdateInfo* w : InfoWindows()) delete w;
    delete ks::DM2();
    main_.reset();
    UpdatesTest::TearDown();
  }

  // The settings of a server at Port of this computer.
  void PointAt(uint16_t Port, const std::string& Password = kServerPassword) {
    ks::TRegistryIniFile& s = SettingsFile();
    s.WriteString("Keystead", "UpdateServerHost", "localhost");
    s.WriteInteger("Keystead", "UpdateServerPort", Port);
    s.WriteString("Keystead", "UpdateServerUser", kServerUser);
    s.WriteString("Keystead", "UpdateServerPassword", Password);
    s.WriteString("Keystead", "UpdateServerEncryptionPassword", kServerKey);
    s.WriteString("Keystead", "SupportEmail", "support@keystead.example");
  }

  // A new information window, as the reminder makes it.
  ks::TFormAccountAndUpdateInfo* OpenInfo() {
    auto* w = ks::MakeForm<ks::TFormAccountAndUpdateInfo>(ks::Application);
    ui().Pump();
    return w;
  }
  static std::vector<ks::TFormAccountAndUpdateInfo*> InfoWindows() {
    std::vector<ks::TFormAccountAndUpdateInfo*> found;
    for (int i = 0; i < ks::Application->ComponentCount(); ++i)
      if (auto* w = dynamic_cast<ks::TFormAccountAndUpdateInfo*>(ks::Application->Components(i))) found.push_back(w);
    return found;
  }
  // Closes the window with "Close"; it is gone afterwards.
  void CloseWith(ks::TFormAccountAndUpdateInfo* w) {
    ui().Click(w->cxButtonClose);
    ui().Pump();
    EXPECT_TRUE(InfoWindows().empty());
  }
  // The error log's descriptions in order, joined by "|".
  std::string ErrorLog() {
    ksdb::TKSDBQuery q(nullptr);
    q.SetDatabaseName(ks::RavirDatabaseName);
    q.SetSQL("select Error_Log_ID, Error_Description from Error_Log order by Error_Log_ID");
    q.Open();
    std::string out;
    for (q.First(); !q.Eof(); q.Next()) out += (out.empty() ? "" : "|") + q.FieldByName("Error_Description")->AsString();
    return out;
  }
  int ErrorLogCount() { return Count("Error_Log"); }
  ks::TDateTime LastCheck() {
    ksdb::TKSDBQuery q(nullptr);
    q.SetDatabaseName(ks::RavirDatabaseName);
    q.SetSQL("select Last_CheckForUpdates from Administration");
    q.Open();
    return q.FieldByName("Last_CheckForUpdates")->AsDateTime();
  }

  std::unique_ptr<TRecordingMain> main_;
};

}  // namespace kstest::foundation
