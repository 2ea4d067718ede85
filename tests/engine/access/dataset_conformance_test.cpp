// The platform's dataset conformance suite on the engine dataset over a
// table of the suite's five fields.
#include "tests/engine/access/cursor_dataset.h"
#include "tests/platform/data/dataset_conformance.h"
#include "tests/support/temp_dir.h"

namespace kstest {
namespace {

class EngineMaker : public DataSetMaker {
 public:
  ks::TDataSet* Make(ks::TComponent* owner, const std::vector<ConformanceRow>& rows) override {
    if (!session) session = std::make_unique<tables::TSession>(dir.path());
    const std::string table = "Conformance" + std::to_string(++made);
    std::vector<TConformanceValues> values;
    for (const ConformanceRow& r : rows) values.push_back({r.id, r.name, r.amount, r.born, r.notes});
    CreateConformanceTable(session->Db(), table, values);
    return new TCursorDataSet(owner, session->Db(), table);
  }

  TempDir dir;
  std::unique_ptr<tables::TSession> session;
  int made = 0;
};

EngineMaker engineMaker;
INSTANTIATE_TEST_SUITE_P(EngineCursor, DataSetConformance, ::testing::Values(&engineMaker));

}  // namespace
}  // namespace kstest
