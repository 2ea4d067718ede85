// A program that links the SQL layer but names nothing of it: its filters
// work all the same, with no call that installs the expression services.
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "tests/support/ksdb_tables.h"
#include "tests/support/temp_dir.h"

namespace {

using namespace ksdb;
using namespace kstest::tables;

TEST(FilterServices, AFilterWorksWithoutInstallingAnything) {
  kstest::TempDir dir;
  TSession session(dir.path());
  CreateClubTable(session.Db(), "Club");
  TKSDBCursor* c = session.Open("Club", true);
  for (const TClubber& m : std::vector<TClubber>{{"Ann", 1, 30}, {"Ben", 2, 10}, {"Cy", 3, 50}, {"Dee", 4, 20}}) {
    std::vector<uint8_t> r = ClubRecord(*c, m);
    c->AppendRecord(r.data());
  }
  const std::string condition = "Points > 15 AND Name <> 'Cy'";
  c->AddFilter(&condition, nullptr, true, {}, false, true, false, false);
  c->ActivateFilter(0);
  std::set<int32_t> codes;
  std::vector<uint8_t> r(c->RecordSize());
  c->SetToBegin();
  while (c->GetNextRecord(r.data()) == 0) codes.insert(ReadClubber(*c, r.data()).Code);
  EXPECT_EQ(codes, (std::set<int32_t>{1, 4}));
  c->Destroy();
}

}  // namespace
