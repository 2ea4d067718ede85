// The platform's dataset conformance suite on the table component over a
// table of the suite's five fields.
#include "engine/access/table.h"
#include "tests/engine/access/cursor_dataset.h"
#include "tests/platform/data/dataset_conformance.h"
#include "tests/support/temp_dir.h"

namespace kstest {
namespace {

class TableMaker : public DataSetMaker {
 public:
  ks::TDataSet* Make(ks::TComponent* owner, const std::vector<ConformanceRow>& rows) override {
    const std::string table = "Conformance" + std::to_string(++made);
    std::vector<TConformanceValues> values;
    for (const ConformanceRow& r : rows) values.push_back({r.id, r.name, r.amount, r.born, r.notes});
    {
      tables::TSession maker(dir.path());
      CreateConformanceTable(maker.Db(), table, values);
    }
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

}  // namespace
}  // namespace kstest
