// The main window's per-row look-ups and the home page's recount, headless,
// over the builder's folder with 5,000 members (as "ks_datafolder --members
// 5000" makes it), with attendance rows for the club dates up to 16
// December 2026 added where the folder has none.
//
//   bench_app_main_lookups [rounds]     (default 3)
//
// It times GetPrimaryPhone, GetPrimaryEmail and GetLastAttendanceDate for
// every member, as the member lists' calculated columns call them (aim: an
// average under 0.1 ms a call), UpdateClubSessionAttendance for the four
// Wednesday clubs of 16 December 2026 (aim: under 250 ms), and, for the
// record, the same recount with every past club date flagged.  Each time
// is the median of the rounds.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <unistd.h>
#include <utility>
#include <vector>

#include "app/foundation/component_classes.h"
#include "app/foundation/datafolder.h"
#include "app/foundation/dm0.h"
#include "app/foundation/dm1.h"
#include "app/foundation/session_state.h"
#include "app/main/main_routines.h"
#include "bench/bench_folder.h"
#include "bench/bench_program.h"
#include "bench/bench_timing.h"
#include "engine/access/database.h"
#include "engine/access/query.h"
#include "engine/access/table.h"
#include "platform/data/fields.h"
#include "platform/runtime/datetime.h"
#include "platform/ui/application.h"
#include "platform/ui/headless.h"

namespace {

using kbench::Clock;
using kbench::Median;
using kbench::Ms;

constexpr int kMembers = 5000;

ksdb::TKSDBQuery& Run(ksdb::TKSDBQuery& q, const std::string& Sql) {
  q.Close();
  q.SetDatabaseName(ks::RavirDatabaseName);
  q.SetSQL(Sql);
  return q;
}

int32_t Count(const std::string& Sql) {
  ksdb::TKSDBQuery q(nullptr);
  Run(q, Sql).Open();
  return q.Eof() ? 0 : q.Fields().Fields(0)->AsInteger();
}

void Exec(const std::string& Sql) {
  ksdb::TKSDBQuery q(nullptr);
  Run(q, Sql).ExecSQL();
}

// One row per member with a primary role of the year and club date of the
// member's club up to the day, two in three attended.  The three tables
// are read one by one: a join of them would measure the planner instead.
void AddAttendance(ks::TDateTime aUpTo) {
  struct TMember {
    int32_t ID;
    std::string Club, Type;
  };
  std::map<int32_t, std::string> types;
  ksdb::TKSDBQuery q(nullptr);
  Run(q, "select Person_ID, Member_Type from Person").Open();
  for (q.First(); !q.Eof(); q.Next()) types[q.Fields().Fields(0)->AsInteger()] = q.Fields().Fields(1)->AsString();
  std::map<std::string, std::vector<TMember>> byClub;
  Run(q, "select Person_ID, Club_Name from Role where Club_Year = '2026-2027' and IsPrimary = True").Open();
  for (q.First(); !q.Eof(); q.Next()) {
    const int32_t id = q.Fields().Fields(0)->AsInteger();
    const std::string club = q.Fields().Fields(1)->AsString();
    byClub[club].push_back({id, club, types[id]});
  }
  struct TDate {
    int32_t SessionID, Week;
    ks::TDateTime Date;
    std::string Club;
  };
  std::vector<TDate> dates;
  Run(q, "select Session_ID, Week_Number, Session_Date, Club_Name from Club_Session where Club_Year = '2026-2027' "
         "and IsClubDate = True and Session_Date <= :vUpTo");
  q.ParamByName("vUpTo")->SetAsDate(aUpTo);
  q.Open();
  for (q.First(); !q.Eof(); q.Next())
    dates.push_back({q.Fields().Fields(0)->AsInteger(), q.Fields().Fields(1)->AsInteger(),
                     q.Fields().Fields(2)->AsDateTime(), q.Fields().Fields(3)->AsString()});
  q.Close();

  // One table cursor for every row: a statement per row would look over
  // the table's record IDs again for each.
  ksdb::TKSDBTable table(nullptr);
  table.SetDatabaseName(ks::RavirDatabaseName);
  table.SetTableName("Person_Session");
  table.Open();
  // Transactions of a few hundred rows: the engine's transaction buffers
  // then stay in memory.
  ksdb::TKSDBDatabase& db = *ks::DM0()->KSDBDatabase1;
  db.StartTransaction();
  int n = 0;
  for (const TDate& d : dates) {
    for (const TMember& m : byClub[d.Club]) {
      table.Append();
      table.FieldByName("Person_ID")->SetAsInteger(m.ID);
      table.FieldByName("Session_ID")->SetAsInteger(d.SessionID);
      table.FieldByName("Club_Year")->SetAsString("2026-2027");
      table.FieldByName("Club_Name")->SetAsString(d.Club);
      table.FieldByName("Session_Date")->SetAsDateTime(d.Date);
      table.FieldByName("Week_Number")->SetAsInteger(d.Week);
      table.FieldByName("Member_Type")->SetAsString(m.Type);
      table.FieldByName("Person_Status")->SetAsString("Active");
      table.FieldByName("Attend")->SetAsInteger(n % 3 != 0 ? 1 : 0);
      table.FieldByName("Sections")->SetAsInteger(n % 4);
      table.Post();
      if (++n % 250 == 0) {
        db.Commit();
        db.StartTransaction();
      }
    }
  }
  db.Commit();
  std::printf("added %d attendance rows\n", n);
}

}  // namespace

int main(int argc, char** argv) {
  const int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 3;
  std::setvbuf(stdout, nullptr, _IOLBF, 0);
  const kbench::TScratchFolder scratch("ks-bench-lookups");
  const std::string data = scratch.Data();
  ks::TDataFolderSource source = ks::DefaultDataFolderSource();
  source.Members = kMembers;
  ks::BuildDataFolder(data, source);

  const ks::TDateTime day = ks::EncodeDate(2026, 12, 16);
  kbench::TBenchProgram program(data, day);
  if (Count("select count(*) from Person_Session") == 0) AddAttendance(day);

  std::vector<std::pair<int32_t, int32_t>> members;
  {
    ksdb::TKSDBQuery q(nullptr);
    Run(q, "select Person_ID, Household_ID from Person order by Person_ID").Open();
    for (q.First(); !q.Eof(); q.Next())
      members.emplace_back(q.Fields().Fields(0)->AsInteger(), q.Fields().Fields(1)->AsInteger());
  }
  std::printf("%zu members, %d attendance rows, %d contact rows\n", members.size(),
              Count("select count(*) from Person_Session"), Count("select count(*) from Communication"));

  ks::TMainWindowRoutines routines;
  std::vector<double> phone, email, last, wednesday, all;
  size_t found = 0;
  for (int round = 0; round < rounds; ++round) {
    auto t = Clock::now();
    for (const auto& m : members) found += !routines.GetPrimaryPhone(m.second).empty();
    phone.push_back(Ms(Clock::now() - t) / static_cast<double>(members.size()));
    t = Clock::now();
    for (const auto& m : members) found += !routines.GetPrimaryEmail(m.second).empty();
    email.push_back(Ms(Clock::now() - t) / static_cast<double>(members.size()));
    t = Clock::now();
    for (const auto& m : members) found += routines.GetLastAttendanceDate(m.first) > 0;
    last.push_back(Ms(Clock::now() - t) / static_cast<double>(members.size()));

    Exec("update Club_Session set NeedsToBeUpdated = True where Session_Date = '2026-12-16'");
    const int flagged = Count("select count(*) from Club_Session where NeedsToBeUpdated = True");
    t = Clock::now();
    routines.UpdateClubSessionAttendance();
    wednesday.push_back(Ms(Clock::now() - t));

    Exec("update Club_Session set NeedsToBeUpdated = True where Session_Date <= '2026-12-16'");
    const int past = Count("select count(*) from Club_Session where NeedsToBeUpdated = True");
    t = Clock::now();
    routines.UpdateClubSessionAttendance();
    all.push_back(Ms(Clock::now() - t));
    std::printf("round %d: phone %.4f ms, e-mail %.4f ms, last attendance %.4f ms a call; recount of %d dates "
                "%.1f ms, of %d dates %.1f ms\n",
                round + 1, phone.back(), email.back(), last.back(), flagged, wednesday.back(), past, all.back());
  }
  std::printf("median over %d rounds (%zu members, %zu answers found): GetPrimaryPhone %.4f ms, GetPrimaryEmail "
              "%.4f ms, GetLastAttendanceDate %.4f ms a call (aim: under 0.1 ms); UpdateClubSessionAttendance for "
              "one Wednesday %.1f ms (aim: under 250 ms), for every past date %.1f ms\n",
              rounds, members.size(), found, Median(phone), Median(email), Median(last), Median(wednesday),
              Median(all));
  return 0;
}
