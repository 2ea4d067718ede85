// The main window's section routines, headless, over the builder's folder
// with 5,000 members and its sample activity (as "ks_datafolder --members
// 5000" makes it), every member with a primary role given the handbook of
// its club with its first section completed on 28 October 2026.
//
//   bench_app_business_awards [rounds]     (default 5)
//
// It times, as the check-in list calls them, the mark of one section
// completed on a Sparks member's check-in row of 11 November 2026 (the
// Section row posted, UpdateCompletedSection and UpdateSectionAwards),
// which closes the handbook's first unit and creates three awards (the
// section's own, the jewel and the Wing Badge), and the clearing of that
// mark again; and, as a report over the members calls them,
// GetEstimatedCompletionDate, GetSectionsPerWeekNeededToFinish and
// GetStringGraphOfCompletedSections for 500 members, with the time of the
// three for one member.  Each time is the median of the rounds.
#include <algorithm>
#include <filesystem>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "app/foundation/datafolder.h"
#include "app/foundation/dm0.h"
#include "app/foundation/dm1.h"
#include "app/foundation/ravir_query.h"
#include "app/foundation/session_state.h"
#include "app/main/main_routines.h"
#include "app/main/sample_activity.h"
#include "bench/bench_folder.h"
#include "bench/bench_program.h"
#include "bench/bench_timing.h"
#include "engine/access/database.h"
#include "engine/access/query.h"
#include "engine/access/session.h"
#include "engine/access/table.h"
#include "platform/runtime/datetime.h"

namespace {

using kbench::Clock;
using kbench::IDs;
using kbench::Median;
using kbench::Ms;

using kbench::Exec;

// Every member with a primary role gets its club's handbook, the first
// section done; the sample activity's handbooks and awards go first.
void GiveHandbooks() {
  for (const char* table : {"Award", "Section", "Book"}) Exec(std::string("delete from ") + table);
  const struct {
    const char* club;
    int book;
    const char* set;
  } handbooks[] = {{"Puggles", 102, "Standard"}, {"Cubbies", 202, "Standard"}, {"Sparks", 302, "Jewels"},
                   {"T&T", 402, "Standard"},     {"Trek", 502, "Standard"},    {"Journey", 602, "Standard"}};
  for (const auto& h : handbooks) {
    const std::string book = std::to_string(h.book);
    Exec("insert into Book (Person_ID, Book_ID, Book_Name, Person_Status, Award_Set, IsPrimary, IsCurrent, "
         "Completed) select Person_ID, " + book + ", 'Handbook', 'Active', '" + h.set +
         "', True, True, 'No' from Role where Club_Year = '2026-2027' and IsPrimary = True and Club_Name = '" +
         std::string(h.club) + "'");
  }
  Exec("insert into Section (Person_ID, Book_ID, Section_ID, Unit_Order, Section_Order, Section_Name, Section_Points, "
       "Required, Group_Name, Completed) select B.Person_ID, B.Book_ID, G.Section_ID, G.Unit_Order, G.Section_Order, "
       "G.Section_Name, G.Section_Points, G.Required, G.Group_Name, 'No' from Book B, Gen_Section G "
       "where G.Book_ID = B.Book_ID");
  Exec("update Section set Completed = 'Yes', Completed_Date = '2026-10-28' where Section_ID in (3, 9, 15, 21, 27, 33)");
}

// The Section row of the member's section, completed on aDate or cleared
// (aDate 0), posted as the check-in list's grid posts it.
ksdb::TKSDBTable& PostSection(int32_t aPerson, int32_t aSection, ks::TDateTime aDate) {
  ksdb::TKSDBTable& s = *ks::DM1()->tblSection;
  if (!s.Active()) s.Open();
  s.Locate("Person_ID;Book_ID;Section_ID", ks::VarArrayOf({aPerson, 302, aSection}), {});
  s.Edit();
  s.FieldByName("Completed")->SetAsString(aDate == 0 ? "No" : "Yes");
  if (aDate == 0) s.FieldByName("Completed_Date")->Clear();
  else s.FieldByName("Completed_Date")->SetAsDateTime(aDate);
  s.Post();
  return s;
}

}  // namespace

int main(int argc, char** argv) {
  const int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 5;
  std::setvbuf(stdout, nullptr, _IOLBF, 0);
  const kbench::TScratchFolder scratch("ks-bench-awards");
  const std::string data = scratch.Data();
  auto t = Clock::now();
  kbench::BuildSampleFolder(data, 5000);
  const double build = Ms(Clock::now() - t);

  const ks::TDateTime day = ks::EncodeDate(2026, 11, 11);
  kbench::TBenchProgram program(data, day);
  ks::SetIsPrimaryDatabase(true);
  kbench::UseRunTempFolder(program, data);
  t = Clock::now();
  GiveHandbooks();
  const double books = Ms(Clock::now() - t);
  Exec("update \"Option\" set Award_Received = 'No', Inventory_Reduction_Enabled = True");
  Exec("update Inventory set qty_in_stock = 100000 where Is_Award = True");

  ks::TMainWindowRoutines routines;
  routines.CreateMemTableAward();
  ks::SetCurrentWeekNumber(ks::TClubCalendarRoutines::GetWeekNumberFromClubDate(day));
  const std::vector<int32_t> sparks =
      IDs("select Person_ID from Person_Session where Club_Name = 'Sparks' and Session_Date = '2026-11-11'");
  const std::vector<int32_t> members = IDs("select Person_ID, Book_ID from Book order by Person_ID, Book_ID");
  const std::vector<int32_t> memberBooks = IDs("select Book_ID, Person_ID from Book order by Person_ID, Book_ID");
  std::printf("folder built with its activity in %.0f ms, handbooks given in %.0f ms; %zu Sparks check-in rows, %zu "
              "members with a handbook, %d sections\n",
              build, books, sparks.size(), members.size(),
              ks::TRavirQuery("select count(*) from Section").IntScalar());
  if (sparks.empty()) return 1;

  ksdb::TKSDBTable& checkIn = *ks::DM1()->tblPerson_Session;
  if (!checkIn.Active()) checkIn.Open();
  std::vector<double> mark, clear, pace;
  int awards = 0;
  const size_t sample = std::min<size_t>(500, members.size());
  for (int round = 0; round < rounds; ++round) {
    const int32_t person = sparks[static_cast<size_t>(round) * 7 % sparks.size()];
    checkIn.Locate("Person_ID;Session_Date", ks::VarArrayOf({person, ks::Variant::FromDateTime(day)}), {});
    const int before = ks::TRavirQuery("select count(*) from Award").IntScalar();
    t = Clock::now();
    ksdb::TKSDBTable& section = PostSection(person, 16, day);
    routines.UpdateCompletedSection(&section, &checkIn);
    routines.UpdateSectionAwards(302, 16, person, day, "Jewels", "Unit 1", true, false);
    mark.push_back(Ms(Clock::now() - t));
    awards = ks::TRavirQuery("select count(*) from Award").IntScalar() - before;

    checkIn.Locate("Person_ID;Session_Date", ks::VarArrayOf({person, ks::Variant::FromDateTime(day)}), {});
    t = Clock::now();
    ksdb::TKSDBTable& cleared = PostSection(person, 16, 0);
    routines.UpdateCompletedSection(&cleared, &checkIn);
    routines.UpdateSectionAwards(302, 16, person, 0, "Jewels", "Unit 1", true, false);
    clear.push_back(Ms(Clock::now() - t));

    t = Clock::now();
    for (size_t i = 0; i < sample; ++i) {
      const size_t at = i * members.size() / sample;
      const int32_t p = members[at], book = memberBooks[at];
      routines.GetEstimatedCompletionDate(p, book);
      routines.GetSectionsPerWeekNeededToFinish(p, book);
      routines.GetStringGraphOfCompletedSections(book, p);
    }
    pace.push_back(Ms(Clock::now() - t) / static_cast<double>(sample));
    std::printf("round %d: mark %.1f ms (%d awards), clear %.1f ms, pace and graph %.3f ms a member\n", round + 1,
                mark.back(), awards, clear.back(), pace.back());
  }
  std::printf("median over %d rounds: marking a section that closes its group (%d awards) %.1f ms, clearing it %.1f "
              "ms; estimate, pace and graph %.3f ms a member, %.1f s for 5,000 members\n",
              rounds, awards, Median(mark), Median(clear), Median(pace), Median(pace) * 5000 / 1000);
  program.DM0->KSDBDatabase1->Close();
  return 0;
}
