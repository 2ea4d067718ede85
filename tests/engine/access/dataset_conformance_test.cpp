// The platform's dataset conformance suite on the table component over a
// table of the suite's five fields, and on the query component over a live
// and over a canned result of such a table.
#include "engine/access/engine.h"
#include "engine/access/query.h"
#include "engine/access/session.h"
#include "engine/access/table.h"
#include "tests/engine/access/cursor_dataset.h"
#include "tests/platform/data/dataset_conformance.h"
#include "tests/support/temp_dir.h"

namespace kstest {
namespace {

// A new table of the suite's rows in Dir; its name.
std::string MakeConformanceTable(const TempDir& Dir, int& Made, const std::vector<ConformanceRow>& rows) {
  const std::string table = "Conformance" + std::to_string(++Made);
  std::vector<TConformanceValues> values;
  for (const ConformanceRow& r : rows) values.push_back({r.id, r.name, r.amount, r.born, r.notes});
  tables::TSession maker(Dir.path());
  CreateConformanceTable(maker.Db(), table, values);
  return table;
}

class TableMaker : public DataSetMaker {
 public:
  ks::TDataSet* Make(ks::TComponent* owner, const std::vector<ConformanceRow>& rows) override {
    const std::string table = MakeConformanceTable(dir, made, rows);
    auto* t = new ksdb::TKSDBTable(owner);
    t->SetDatabaseName(dir.path());
    t->SetTableName(table);
    return t;
  }

  TempDir dir;
  int made = 0;
};

TableMaker tableMaker;
INSTANTIATE_TEST_SUITE_P(EngineTable, DataSetConformance, ::testing::Values(&tableMaker));

// A live result (edits reach the table) or a canned one (edits stay in the
// result).  The SQL engine does not yet give a live result's records their
// numbers, nor a canned result's fields the source's required flag.
class QueryMaker : public DataSetMaker {
 public:
  explicit QueryMaker(bool Live) : live(Live) {}
  ks::TDataSet* Make(ks::TComponent* owner, const std::vector<ConformanceRow>& rows) override {
    const std::string table = MakeConformanceTable(dir, made, rows);
    // Result tables beside the data: the system's temporary folder is
    // shared with other processes.
    ksdb::GetDefaultSession()->SetPrivateDir(dir.path());
    auto* q = new ksdb::TKSDBQuery(owner);
    q->SetDatabaseName(dir.path());
    q->SetRequestLive(live);
    q->SetSQL(live ? "SELECT * FROM " + table : "SELECT * FROM " + table + " ORDER BY ID");
    return q;
  }
  std::string Lacks(const std::string& capability) const override {
    if (live && capability == "record numbers") return "a live result's records have no numbers yet";
    if (!live && capability == "required fields") return "a canned result's fields are not required yet";
    return "";
  }

  bool live;
  TempDir dir;
  int made = 0;
};

QueryMaker liveQueryMaker(true), cannedQueryMaker(false);
INSTANTIATE_TEST_SUITE_P(LiveQuery, DataSetConformance, ::testing::Values(&liveQueryMaker));
INSTANTIATE_TEST_SUITE_P(CannedQuery, DataSetConformance, ::testing::Values(&cannedQueryMaker));

}  // namespace
}  // namespace kstest
