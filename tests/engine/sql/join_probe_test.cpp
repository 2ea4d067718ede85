// A join whose target is looked up by an index, each driver row probing
// it: where the probes come in the order the target's records were added
// (a member's roles added with the member), the target's records are read
// in runs rather than one file read per probe, and the rows stay those of
// one read per record: deleted records, records past the table's end,
// a LEFT OUTER target without a match, a change between two executions.
#include <algorithm>
#include <functional>
#include <map>

#include "engine/storage/ksdblb/os.h"
#include "tests/engine/sql/select_fixture.h"

namespace kstest::sql {
namespace {

using namespace ksdb;

// Person 1..kPersons; Role: two per person, added in person order, except
// for every fifth person, who has none.  Club of role r is "C" r % 7.
constexpr int32_t kPersons = 2000;

class JoinProbeTest : public SelectTest {
 protected:
  void SetUp() override {
    SelectTest::SetUp();
    RunScript(
        "CREATE TABLE Person (Person_ID INTEGER, Name VARCHAR(20), PRIMARY KEY (Person_ID));"
        "CREATE TABLE Role (Role_ID INTEGER, Person_ID INTEGER, Club VARCHAR(10), PRIMARY KEY (Role_ID));"
        "CREATE INDEX ByPerson ON Role (Person_ID);");
    std::vector<TRow> persons, roles;
    for (int32_t p = 1; p <= kPersons; ++p) {
      persons.push_back({{"Person_ID", p}, {"Name", "N" + std::to_string(p)}});
      if (p % 5 == 0) continue;
      for (int y = 0; y < 2; ++y) {
        const int32_t r = static_cast<int32_t>(roles.size()) + 1;
        roles.push_back({{"Role_ID", r}, {"Person_ID", p}, {"Club", "C" + std::to_string(r % 7)}});
      }
    }
    Db().StartTransaction(false);
    Append("Person", persons);
    Append("Role", roles);
    Db().CommitTransaction(false, true, false);
  }

  // The rows a join of every person with their roles gives, from the
  // table's contents read one record at a time.
  std::vector<std::string> Expected(bool LeftOuter) {
    std::map<std::string, std::vector<std::string>> clubs;
    for (const auto& role : Rows("Role")) clubs[role.at("Person_ID")].push_back(role.at("Club"));
    std::vector<std::string> rows;
    for (int32_t p = 1; p <= kPersons; ++p) {
      const auto found = clubs.find(std::to_string(p));
      if (found == clubs.end()) {
        if (LeftOuter) rows.push_back(std::to_string(p) + "|null");
        continue;
      }
      for (const std::string& club : found->second) rows.push_back(std::to_string(p) + "|" + club);
    }
    std::sort(rows.begin(), rows.end());
    return rows;
  }
  static std::vector<std::string> Sorted(std::vector<std::string> Rows) {
    std::sort(Rows.begin(), Rows.end());
    return Rows;
  }
  void DeleteRoles(const std::function<bool(int32_t)>& Which) {
    TKSDBCursor* c = session->Open("Role");
    std::vector<uint8_t> record(c->RecordSize());
    c->SetToBegin();
    while (c->GetNextRecord(record.data()) == 0) {
      int32_t id = 0;
      bool blank = false;
      c->GetField(1, record.data(), &id, blank);
      if (Which(id)) c->DeleteRecord(record.data());
    }
    c->Destroy();
  }
};

const char* const kInner =
    "SELECT P.Person_ID, R.Club FROM Person P, Role R WHERE P.Person_ID = R.Person_ID";
const char* const kLeftOuter =
    "SELECT P.Person_ID, R.Club FROM Person P LEFT OUTER JOIN Role R ON P.Person_ID = R.Person_ID";

TEST_F(JoinProbeTest, ProbesInTheTargetsOrderReadItInRuns) {
  TKSDBStatementManager& s = Prepare(kInner);
  KSDBClearFileCallCounts();
  const std::vector<std::string> rows = Execute(s);
  const int64_t calls = KSDBFileCallCounts().Calls;
  EXPECT_EQ(Sorted(rows), Expected(false));
  // 3,200 roles, far more than the data cache holds: a read per probed
  // record makes some thousands of file calls.
  EXPECT_LT(calls, 400) << rows.size() << " rows";
}

TEST_F(JoinProbeTest, RowsAreThoseOfOneReadPerRecord) {
  // Holes in the runs: every third role deleted, and the last persons' too.
  DeleteRoles([](int32_t id) { return id % 3 == 0 || id > 3150; });
  for (const char* sql : {kInner, kLeftOuter}) {
    TKSDBStatementManager& s = Prepare(sql);
    const bool left = sql == kLeftOuter;
    EXPECT_EQ(Sorted(Execute(s)), Expected(left)) << sql;
    // A change between two executions is seen by the second.
    Run("UPDATE Role SET Club = 'Moved' WHERE Role_ID = 1000 OR Role_ID = 1001");
    Run(std::string("DELETE FROM Role WHERE Role_ID = ") + (left ? "1600" : "1601"));
    EXPECT_EQ(Sorted(Execute(s)), Expected(left)) << sql << ", executed again";
  }
}

}  // namespace
}  // namespace kstest::sql
