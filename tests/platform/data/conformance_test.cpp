// The dataset conformance suite, run on the in-memory test dataset.
#include "tests/platform/data/dataset_conformance.h"
#include "tests/platform/data/memory_dataset.h"

namespace kstest {
namespace {

// Turns the suite's plain rows into a closed in-memory dataset with the five columns the tests
// look up by name. A Born of 0 and an empty Notes are stored as Null, so both count as missing
// values and not as a zero date or a blank memo.
class MemoryMaker : public DataSetMaker {
 public:
  ks::TDataSet* Make(ks::TComponent* owner, const std::vector<ConformanceRow>& rows) override {
    auto* ds = new TMemoryDataSet(owner);
    ds->SetColumns({{"ID", ks::ftInteger, 0, true},
                    {"Name", ks::ftString, 20},
                    {"Amount", ks::ftFloat},
                    {"Born", ks::ftDate},
                    {"Notes", ks::ftMemo}});
    for (const ConformanceRow& r : rows)
      ds->AddRow({ks::Variant(int32_t(r.id)), ks::Variant(r.name), ks::Variant(r.amount),
                  r.born == 0 ? ks::Variant::Null() : ks::Variant::FromDateTime(r.born),
                  r.notes.empty() ? ks::Variant::Null() : ks::Variant(r.notes)});
    return ds;
  }
};

MemoryMaker memoryMaker;
// The parameter is a pointer, so the maker has to be a namespace-scope object that outlives every
// test run.
INSTANTIATE_TEST_SUITE_P(Memory, DataSetConformance, ::testing::Values(&memoryMaker));

}  // namespace
}  // namespace kstest
