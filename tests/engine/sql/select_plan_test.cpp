// The plans of executed SELECTs equal the golden files under
// tests/data/sql/plans (the footer's seconds masked).  With KS_WRITE_PLANS
// set the files are written from the plans instead, to be read and checked
// before they are kept.
#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "tests/engine/sql/select_fixture.h"

namespace kstest::sql {
namespace {

using namespace ksdb;

std::string PlanFile(const std::string& Name) {
  return (std::filesystem::path(FixturesDir()).parent_path() / "data/sql/plans" / (Name + ".txt")).string();
}

class SelectPlan : public SelectTest {};

struct TPlanCase {
  const char* Golden;
  const char* Sql;
  bool Live;
};

TEST_F(SelectPlan, PlansEqualTheirGoldenFiles) {
  const TPlanCase cases[] = {
      {"live", "SELECT Name, Points FROM Clubber WHERE Name >= 'B' ORDER BY Name", true},
      {"canned_temporary_order", "SELECT Name, Club FROM Clubber ORDER BY Club DESC, Name NOCASE", false},
      {"where_optimized", "SELECT Name FROM Clubber WHERE Name >= 'B'", false},
      {"where_unoptimized", "SELECT Name FROM Clubber WHERE Club = 'Sparks'", false},
      {"grouped_having", "SELECT Club, COUNT(*) AS Members FROM Clubber GROUP BY Club HAVING COUNT(*) > 1", false},
      {"count_from_record_count", "SELECT COUNT(*) FROM Clubber WHERE Points > 15", false},
  };
  for (const TPlanCase& c : cases) {
    SCOPED_TRACE(c.Golden);
    const std::string plan = Plan(Prepare(c.Sql, c.Live));
    if (std::getenv("KS_WRITE_PLANS") != nullptr) {
      std::ofstream(PlanFile(c.Golden), std::ios::binary) << plan;
      continue;
    }
    EXPECT_EQ(plan, ReadFile(PlanFile(c.Golden)));
  }
}

TEST_F(SelectPlan, NoPlanIsWrittenUnlessAsked) {
  TKSDBStatementManager& s = Prepare("SELECT Name FROM Clubber");
  TKSDBCursor* result = nullptr;
  std::string plan = "x";
  s.ExecuteStatement(result, 0, nullptr, nullptr, false, &plan);
  EXPECT_EQ(plan, "");
}

}  // namespace
}  // namespace kstest::sql
