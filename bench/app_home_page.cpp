// The home page over the Qt backend (offscreen unless a display is set),
// over the starting DATA folder with 5,000 members added, each with a
// primary role of club year 2026-2027 and session rows (attendance marks)
// of the club's dates up to 15 November 2026, every club date flagged for
// a recount: the time from the program entry to the main window shown
// (the login answered at once), and of a club-date change in the header,
// each the median of several runs; then the change's three costly steps
// alone (the recount of the flagged dates, the birthdays query, the
// calendar grid's fill).
//
//   bench_app_home_page [runs]          (default 5)
//
// The aims are under a second to the main window and under 200 ms for a
// club-date change.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "app/foundation/datafolder.h"
#include "app/foundation/dm0.h"
#include "app/foundation/formlogin.h"
#include "app/foundation/session_state.h"
#include "app/main/formmain.h"
#include "app/main/program.h"
#include "bench/bench_timing.h"
#include "engine/access/database.h"
#include "engine/access/query.h"
#include "platform/qt/qtapp.h"
#include "platform/ui/ui.h"

namespace {

using kbench::Clock;
using kbench::Median;
using kbench::Ms;

constexpr int kMembers = 5000;
const char* const kClubs[] = {"Cubbies", "Sparks", "T&T", "Journey", "Trek"};

void Exec(ksdb::TKSDBQuery& q) { q.ExecSQL(); }

// The members, their roles and their session rows, and every club date of
// the year flagged.
void AddMembersWithAttendance(const std::string& folder) {
  ksdb::TKSDBDatabase db(nullptr);
  db.SetDatabaseName("Bench");
  db.SetDirectory(folder);
  db.Open();
  std::vector<std::vector<ks::TDateTime>> dates(std::size(kClubs));
  {
    ksdb::TKSDBQuery q(nullptr);
    q.SetDatabaseName("Bench");
    q.SetSQL(
        "select Club_Name, Session_Date from Club_Session where Club_Year = '2026-2027' and "
        "IsClubDate = True and Session_Date <= '2026-11-15'");
    q.Open();
    for (q.First(); !q.Eof(); q.Next()) {
      for (size_t c = 0; c < std::size(kClubs); ++c) {
        if (q.FieldByName("Club_Name")->AsString() == kClubs[c])
          dates[c].push_back(q.FieldByName("Session_Date")->AsDateTime());
      }
    }
  }
  db.StartTransaction();
  ksdb::TKSDBQuery person(nullptr), role(nullptr), session(nullptr);
  for (auto* q : {&person, &role, &session}) q->SetDatabaseName("Bench");
  person.SetSQL(
      "insert into Person (Person_ID, Household_ID, First_Name, Last_Name, Filing_Name, Member_Type, Status, "
      "Birth_Date, BDate_Hidden) values (:vID, 1, :vFirst, :vLast, :vFiling, :vType, 'Active', :vBirth, :vHidden)");
  role.SetSQL(
      "insert into Role (Person_ID, Club_Year, Club_Name, Role_Name, Team_Color, IsPrimary) values (:vID, "
      "'2026-2027', :vClub, :vType, 'Red', True)");
  session.SetSQL(
      "insert into Person_Session (Person_ID, Session_ID, Club_Year, Club_Name, Session_Date, Person_Status, "
      "Member_Type, Attend) values (:vID, 1, '2026-2027', :vClub, :vDate, 'Active', :vType, :vAttend)");
  for (int i = 0; i < kMembers; ++i) {
    const int id = 20000 + i;
    const std::string first = "First" + std::to_string(i), last = "Last" + std::to_string(i % 900);
    const std::string type = i % 8 == 0 ? "Leader" : "Clubber";
    const size_t club = static_cast<size_t>(i) % std::size(kClubs);
    const ks::TDateTime birth = ks::EncodeDate(2015, 1 + i % 12, 1 + i % 28);
    person.ParamByName("vID")->SetAsInteger(id);
    person.ParamByName("vFirst")->SetAsString(first);
    person.ParamByName("vLast")->SetAsString(last);
    person.ParamByName("vFiling")->SetAsString(last + ", " + first);
    person.ParamByName("vType")->SetAsString(type);
    person.ParamByName("vBirth")->SetAsDate(birth);
    person.ParamByName("vHidden")->SetAsDate(ks::EncodeDate(2000, 1 + i % 12, 1 + i % 28));
    Exec(person);
    role.ParamByName("vID")->SetAsInteger(id);
    role.ParamByName("vClub")->SetAsString(kClubs[club]);
    role.ParamByName("vType")->SetAsString(type);
    Exec(role);
    for (size_t d = 0; d < dates[club].size(); ++d) {
      session.ParamByName("vID")->SetAsInteger(id);
      session.ParamByName("vClub")->SetAsString(kClubs[club]);
      session.ParamByName("vDate")->SetAsDate(dates[club][d]);
      session.ParamByName("vType")->SetAsString(type);
      session.ParamByName("vAttend")->SetAsInteger((i + static_cast<int>(d)) % 5 == 0 ? 0 : 1);
      Exec(session);
    }
  }
  ksdb::TKSDBQuery flag(nullptr);
  flag.SetDatabaseName("Bench");
  flag.SetSQL("update Club_Session set NeedsToBeUpdated = True where Club_Year = '2026-2027'");
  Exec(flag);
  db.Commit();
  db.Close();
}

}  // namespace

int main(int argc, char** argv) {
  const int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 5;
  setenv("QT_QPA_PLATFORM", "offscreen", 0);
  ks::qt::TQtHost host(argc, argv);
  const std::filesystem::path dir =
      std::filesystem::temp_directory_path() / ("ks-bench-home-page-" + std::to_string(getpid()));
  std::filesystem::create_directories(dir / "config");
  setenv("XDG_CONFIG_HOME", (dir / "config").c_str(), 1);
  const std::string data = (dir / "Data").string();
  ks::BuildDataFolder(data, ks::DefaultDataFolderSource());
  const Clock::time_point built = Clock::now();
  AddMembersWithAttendance(data);
  std::printf("%d members with their session rows added in %.0f ms\n", kMembers, Ms(Clock::now() - built));

  std::vector<double> toMain, change, recount, birthdays, grid;
  for (int run = 0; run < runs; ++run) {
    // Every run but the first finds the figures recounted; flag them again
    // so each start does the same work.
    if (run > 0) {
      ksdb::TKSDBDatabase db(nullptr);
      db.SetDatabaseName("Flag");
      db.SetDirectory(data);
      db.Open();
      ksdb::TKSDBQuery flag(nullptr);
      flag.SetDatabaseName("Flag");
      flag.SetSQL("update Club_Session set NeedsToBeUpdated = True where Club_Year = '2026-2027'");
      flag.ExecSQL();
      db.Close();
    }
    ks::ResetSessionState();
    ks::TApplication app(ks::qt::MakeQtBackend());
    app.ExeName = (dir / "keystead").string();
    Clock::time_point entry, mainShown;
    bool typed = false, done = false;
    ks::TTimer driver(nullptr);
    driver.SetInterval(1);
    driver.OnTimer = [&](ks::TPersistent*) {
      auto* login = dynamic_cast<ks::TFormLogin*>(ks::Application->FindForm("TFormLogin"));
      if (!typed && login != nullptr && login->Visible()) {
        typed = true;
        login->editUserName->SetText("demo");
        login->editPassword->SetText("Welcome2026");
        ks::Application->Dispatch(login->btnOK, [login] { login->btnOK->Click(); });
        return;
      }
      auto* main = dynamic_cast<ks::TFormMain*>(ks::Application->MainForm());
      if (done || main == nullptr || !main->Visible()) return;
      mainShown = Clock::now();
      done = true;
      driver.SetEnabled(false);
      // A club-date change: the next date of the header's list.
      ks::TComboBox* dates = main->cxComboBoxCurrentClubDate;
      const int next = std::min(dates->ItemIndex() + 1, dates->Items.Count() - 1);
      Clock::time_point t = Clock::now();
      ks::Application->Dispatch(dates, [&] { dates->UserSelect(next); });
      change.push_back(Ms(Clock::now() - t));
      // The steps alone, with every club date flagged again.
      ksdb::TKSDBQuery flag(nullptr);
      flag.SetDatabaseName(ks::RavirDatabaseName);
      flag.SetSQL("update Club_Session set NeedsToBeUpdated = True where Club_Year = '2026-2027'");
      flag.ExecSQL();
      t = Clock::now();
      main->UpdateClubSessionAttendance();
      recount.push_back(Ms(Clock::now() - t));
      t = Clock::now();
      main->OpenBirthdays();
      birthdays.push_back(Ms(Clock::now() - t));
      t = Clock::now();
      main->OpenClubSessionQuery();
      main->cxGridSessionsTV1->ApplyBestFit();
      grid.push_back(Ms(Clock::now() - t));
      ks::qt::AnswerNextMessageBoxYes();
      main->Close();
    };
    driver.SetEnabled(true);
    entry = Clock::now();
    ks::RunKeysteadProgram();
    if (!done) {
      std::fprintf(stderr, "run %d did not reach the main window\n", run + 1);
      return 1;
    }
    toMain.push_back(Ms(mainShown - entry));
    std::printf("run %d: entry to main window %.1f ms, club-date change %.1f ms (recount of all dates %.1f ms, "
                "birthdays %.1f ms, calendar grid %.1f ms)\n",
                run + 1, toMain.back(), change.back(), recount.back(), birthdays.back(), grid.back());
  }
  std::printf("median over %d runs (%d members): entry to main window %.1f ms (aim: under 1000 ms), club-date "
              "change %.1f ms (aim: under 200 ms); alone: recount of every club date %.1f ms, birthdays query "
              "%.1f ms, calendar grid fill %.1f ms\n",
              runs, kMembers, Median(toMain), Median(change), Median(recount), Median(birthdays), Median(grid));
  std::error_code ec;
  std::filesystem::remove_all(dir, ec);
  return 0;
}
