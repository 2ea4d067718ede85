// The maker's server for the update check's tests: the small test server
// in a child process of the test program (its routine "remote_server"),
// serving "Customer Database" from a script the test composes.
#pragma once

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "engine/access/database.h"
#include "engine/access/query.h"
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

}  // namespace kstest::foundation
