// The dues ratio of a member ("<dues paid>/<sessions>" from the member's
// registration date on), as the clubber list's "Calculations:" and the
// member window's Attendance tab call it, headless over the builder's
// folder with 5,000 members and its sample activity (as "ks_datafolder
// --members 5000" makes it).
//
//   bench_app_dues_ratio [rounds]     (default 5)
//
// It times GetDuesRatio for 500 members of the year's Sparks, Trek and
// Journey rolls, a registration date at the start of the year; each time is
// the median of the rounds.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "app/foundation/dm0.h"
#include "app/foundation/ravir_query.h"
#include "app/foundation/session_state.h"
#include "app/main/main_routines.h"
#include "bench/bench_folder.h"
#include "bench/bench_program.h"
#include "bench/bench_timing.h"
#include "engine/access/database.h"
#include "platform/runtime/datetime.h"

int main(int argc, char** argv) {
  using kbench::Clock;
  using kbench::Ms;
  const int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 5;
  std::setvbuf(stdout, nullptr, _IOLBF, 0);
  const kbench::TScratchFolder scratch("ks-bench-dues");
  const std::string data = scratch.Data();
  kbench::BuildSampleFolder(data, 5000);
  const ks::TDateTime day = ks::EncodeDate(2026, 11, 11);
  kbench::TBenchProgram program(data, day);
  ks::SetIsPrimaryDatabase(true);
  kbench::UseRunTempFolder(program, data);

  struct TMember {
    int32_t id;
    const char* club;
  };
  std::vector<TMember> members;
  for (const char* club : {"Sparks", "Trek", "Journey"}) {
    for (int32_t id : kbench::IDs("select Person_ID from Role where Club_Year = '2026-2027' and IsPrimary = True "
                                  "and Club_Name = '" + std::string(club) + "' order by Person_ID")) {
      members.push_back({id, club});
    }
  }
  const size_t sample = std::min<size_t>(500, members.size());
  std::printf("%d Person_Session rows, %zu members of the three clubs\n",
              ks::TRavirQuery("select count(*) from Person_Session").IntScalar(), members.size());
  if (sample == 0) return 1;

  ks::TMainWindowRoutines routines;
  const ks::TDateTime registered = ks::EncodeDate(2026, 8, 1);
  std::vector<double> each;
  std::string last;
  for (int round = 0; round < rounds; ++round) {
    const auto t = Clock::now();
    for (size_t i = 0; i < sample; ++i) {
      const TMember& m = members[i * members.size() / sample];
      last = routines.GetDuesRatio(m.id, 0, registered, "2026-2027", m.club);
    }
    each.push_back(Ms(Clock::now() - t) / static_cast<double>(sample));
    std::printf("round %d: %.3f ms a member (last %s)\n", round + 1, each.back(), last.c_str());
  }
  std::printf("median over %d rounds: GetDuesRatio %.3f ms a member, %.1f s for 5,000 members\n", rounds,
              kbench::Median(each), kbench::Median(each) * 5000 / 1000);
  program.DM0->KSDBDatabase1->Close();
  return 0;
}
