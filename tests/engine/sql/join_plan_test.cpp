// The plans of joined SELECTs, sub-selects and set operations equal the
// golden files under tests/data/sql/plans (join_*.txt, the footer's seconds
// masked).  With KS_WRITE_PLANS set the files are written from the plans
// instead, to be read and checked before they are kept.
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

// Club: three clubs keyed by name; Award: eight awards of the clubbers,
// indexed by clubber.
class JoinPlan : public SelectTest {
 protected:
  void SetUp() override {
    SelectTest::SetUp();
    RunScript(
        "CREATE TABLE Club (Club VARCHAR(10), Leader VARCHAR(20), PRIMARY KEY (Club));"
        "CREATE TABLE Award (ID INTEGER, ClubberID INTEGER, Title VARCHAR(20), PRIMARY KEY (ID));"
        "CREATE INDEX ByClubber ON Award (ClubberID);");
    Append("Club", {{{"Club", std::string("Sparks")}, {"Leader", std::string("Kim")}},
                    {{"Club", std::string("Trek")}, {"Leader", std::string("Lou")}},
                    {{"Club", std::string("Cubbies")}, {"Leader", std::string("Max")}}});
    std::vector<TRow> awards;
    for (int32_t i = 1; i <= 8; ++i) {
      awards.push_back({{"ID", i}, {"ClubberID", 1 + i % 5}, {"Title", std::string("Award ") + std::to_string(i)}});
    }
    Append("Award", awards);
  }
};

TEST_F(JoinPlan, PlansEqualTheirGoldenFiles) {
  struct TCase {
    const char* Golden;
    const char* Sql;
  };
  const TCase cases[] = {
      // Moved into an INNER JOIN; the smaller Club would lose the index.
      {"join_where_moved",
       "SELECT Clubber.Name, Club.Leader FROM Clubber, Club WHERE Clubber.Club = Club.Club AND Clubber.Points > 15"},
      {"join_nowherejoins",
       "SELECT Clubber.Name, Club.Leader FROM Clubber, Club WHERE Clubber.Club = Club.Club AND Clubber.Points > 15 "
       "NOWHEREJOINS"},
      // The smaller Clubber becomes the driver; both join columns are indexed.
      {"join_reordered", "SELECT Clubber.Name, Award.Title FROM Award, Clubber WHERE Award.ClubberID = Clubber.ID"},
      {"join_nojoinoptimize",
       "SELECT Clubber.Name, Award.Title FROM Award, Clubber WHERE Award.ClubberID = Clubber.ID NOJOINOPTIMIZE"},
      // OPTIMIZED on Club's key, UN-OPTIMIZED on Clubber's unindexed Club.
      {"join_filter_levels",
       "SELECT Clubber.Name, Club.Leader FROM Clubber INNER JOIN Club ON Clubber.Club = Club.Club "
       "INNER JOIN Award ON Clubber.Name = Award.Title NOJOINOPTIMIZE"},
      {"join_outer_where",
       "SELECT Clubber.Name, Club.Leader FROM Clubber LEFT OUTER JOIN Club ON Clubber.Club = Club.Club "
       "WHERE Club.Leader = 'Kim'"},
      {"join_sub_query", "SELECT Name FROM Clubber WHERE Club IN (SELECT Club FROM Club WHERE Leader <> 'Lou')"},
      // No index leads with Leader: the sub-query's result is canned, its
      // primary index ordered by the column the outer rows look up.
      {"join_sub_query_canned", "SELECT Name FROM Clubber WHERE Name NOT IN (SELECT Leader FROM Club)"},
      // The sub-query's few keys are looked up in Award's index first; the
      // IN still decides on each row they name.
      {"join_sub_query_index", "SELECT Title FROM Award WHERE ClubberID IN (SELECT ID FROM Clubber WHERE Points > 15)"},
      {"join_union", "SELECT Name FROM Clubber WHERE Points > 15 UNION SELECT Leader FROM Club"},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Golden);
    const std::string plan = Plan(Prepare(c.Sql));
    if (std::getenv("KS_WRITE_PLANS") != nullptr) {
      std::ofstream(PlanFile(c.Golden), std::ios::binary) << plan;
      continue;
    }
    EXPECT_EQ(plan, ReadFile(PlanFile(c.Golden)));
  }
}

}  // namespace
}  // namespace kstest::sql
