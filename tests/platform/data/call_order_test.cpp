// The order in which the platform's dataset calls the operations that a
// descendant overrides.
#include <gtest/gtest.h>

#include "tests/platform/data/memory_dataset.h"

namespace kstest {
namespace {

using namespace ks;
using Calls = std::vector<std::string>;

class CallOrder : public ::testing::Test {
 protected:
  void SetUp() override {
    ds_.SetName("People");
    ds_.SetColumns({{"ID", ftInteger, 0, true}, {"Name", ftString, 20}, {"Notes", ftMemo}});
    for (int i = 1; i <= 6; ++i) ds_.AddRow({Variant(int32_t(i)), Variant("N" + std::to_string(i)), Variant::Null()});
  }
  void TearDown() override {
    link_.reset();
    source_.reset();
  }
  Calls Take() {
    Calls c = ds_.Calls();
    ds_.Calls().clear();
    return c;
  }
  void Window(int buffers) {
    source_ = std::make_unique<TDataSource>();
    source_->SetDataSet(&ds_);
    link_ = std::make_unique<TDataLink>();
    link_->SetBufferCount(buffers);
    link_->SetDataSource(source_.get());
  }
  TMemoryDataSet ds_;
  std::unique_ptr<TDataSource> source_;
  std::unique_ptr<TDataLink> link_;
};

TEST_F(CallOrder, OpenAndScrollPastTheBufferRing) {
  Window(2);  // attached before opening: the ring has two buffers and a spare
  ds_.Open();
  EXPECT_EQ(Take(), (Calls{"OpenCursor", "InternalOpen", "InternalInitFieldDefs", "AllocRecordBuffer",
                           "AllocRecordBuffer", "AllocRecordBuffer", "GetNextRecords", "GetRecord(next)",
                           "GetRecord(next)"}));
  ds_.Next();  // inside the ring: no cursor call
  EXPECT_EQ(Take(), Calls{});
  ds_.Next();  // past it: the cursor is put on the last buffered record and reads on
  EXPECT_EQ(Take(), (Calls{"GetRecord(next)"}));
  ds_.Prior();
  EXPECT_EQ(Take(), Calls{});
  ds_.Prior();  // before the ring: repositioned on the first buffered record
  EXPECT_EQ(Take(), (Calls{"InternalSetToRecord", "GetRecord(prior)"}));
  ds_.Last();
  EXPECT_EQ(Take(), (Calls{"InternalLast", "GetRecord(prior)", "GetRecord(prior)"}));
  ds_.Close();
  EXPECT_EQ(Take(), (Calls{"DoBeforeClose", "InternalClose"}));
}

TEST_F(CallOrder, EditPostAndDelete) {
  ds_.Open();
  ds_.Next();
  Take();
  ds_.LogFieldData = true;
  ds_.Edit();
  EXPECT_EQ(Take(), (Calls{"InternalEdit"}));  // the cursor is already on the record
  ds_.FieldByName("Name")->SetAsString("Changed");
  EXPECT_EQ(Take(), (Calls{"SetFieldData"}));
  ds_.Post();
  // The platform's step of InternalPost reads the required ID.
  EXPECT_EQ(Take(), (Calls{"InternalPost", "GetFieldData", "GetRecord(current)", "GetNextRecords"}));
  ds_.LogFieldData = false;
  ds_.Delete();
  EXPECT_EQ(Take(), (Calls{"InternalDelete", "InternalCancel", "GetRecord(current)", "GetNextRecords"}));
  EXPECT_EQ(ds_.FieldByName("ID")->AsInteger(), 3);
  ds_.Insert();
  EXPECT_EQ(Take(), (Calls{"InitRecord", "InternalInitRecord"}));
  ds_.FieldByName("ID")->SetAsInteger(10);
  ds_.FieldByName("Notes")->SetAsString("memo");
  EXPECT_EQ(Take(), (Calls{"CreateBlobStream"}));
  ds_.Post();
  EXPECT_EQ(Take(), (Calls{"InternalPost", "GetRecord(current)", "GetNextRecords"}));
  EXPECT_EQ(ds_.StoredValue(ds_.CurrentId(), "Notes").AsString(), "memo");
}

TEST_F(CallOrder, LocateAndFilterChange) {
  ds_.Open();
  Take();
  ASSERT_TRUE(ds_.Locate("ID", Variant(int32_t(4)), {}));
  EXPECT_EQ(Take(), (Calls{"Locate", "GetRecord(current)", "GetNextRecords"}));
  ds_.SetFilter("Name = 'N5'");  // stored only while not filtered
  EXPECT_EQ(Take(), (Calls{"SetFilterText"}));
  ds_.SetFilteredValue(true);
  EXPECT_EQ(Take(), (Calls{"SetFiltered", "InternalFirst", "GetRecord(next)", "GetNextRecords"}));
  EXPECT_EQ(ds_.FieldByName("ID")->AsInteger(), 5);
  ds_.SetFilter("Name = 'N2'");
  EXPECT_EQ(Take(), (Calls{"SetFilterText", "InternalFirst", "GetRecord(next)", "GetNextRecords"}));
  EXPECT_EQ(ds_.FieldByName("ID")->AsInteger(), 2);
  ds_.SetOnFilterRecordValue([](TDataSet*, bool& accept) { accept = false; });
  // Nothing passes: the first read fails and the buffer fill tries once more.
  EXPECT_EQ(Take(),
            (Calls{"SetOnFilterRecord", "InternalFirst", "GetRecord(next)", "GetNextRecords", "GetRecord(next)"}));
  EXPECT_TRUE(ds_.IsEmpty());
  EXPECT_FALSE(ds_.BookmarkValid(TBookmark{}));
  EXPECT_EQ(Take(), (Calls{"BookmarkValid"}));
  ds_.SetFilteredValue(false);
  ds_.SetRecNo(3);
  EXPECT_EQ(ds_.FieldByName("ID")->AsInteger(), 3);
  EXPECT_EQ(Take(), (Calls{"SetFiltered", "InternalFirst", "GetRecord(next)", "GetNextRecords", "SetRecNo",
                           "GetRecord(current)", "GetNextRecords"}));
}

}  // namespace
}  // namespace kstest
