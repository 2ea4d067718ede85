// What each operation of the table component sends to the program's grids:
// the dataset's events by name, and the grid's reloads and focused record.
// Moves over the same records only move the focus; changes of the records
// seen reload the grid once.
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "engine/access/table.h"
#include "platform/grid/grid.h"
#include "tests/engine/access/access_test.h"
#include "tests/support/ksdb_tables.h"
#include "tests/support/temp_dir.h"

namespace kstest::access {
namespace {

using namespace ks;
using ksdb::TKSDBTable;
using Log = std::vector<std::string>;

class TableEvents : public AccessTest {
 protected:
  void SetUp() override {
    AccessTest::SetUp();
    {
      tables::TSession maker(dir.path());
      tables::CreateFilledClubTable(maker, "Club", 200, [](int32_t code) { return code % 10; });
    }
    table = new TKSDBTable(&owner);
    table->SetDatabaseName(dir.path());
    table->SetTableName("Club");
    table->SetIndexName("ByCode");
    table->Open();
    source = new TDataSource(&owner);
    source->SetDataSet(table);
    view = new TGridTableView(&owner);
    TGridColumn* column = view->CreateColumn();
    column->SetName("colCode");
    column->SetFieldName("Code");
    code = column;
    name = view->CreateColumn();
    name->SetName("colName");
    name->SetFieldName("Name");
    auto on = [this](const char* name) { return [this, name](TDataSet*) { log.push_back(name); }; };
    table->BeforeScroll = on("BeforeScroll");
    table->AfterScroll = on("AfterScroll");
    table->BeforeRefresh = on("BeforeRefresh");
    table->AfterRefresh = on("AfterRefresh");
  }
  int Code() { return table->FieldByName("Code")->AsInteger(); }
  int FocusedCode() { return view->DataController().Value(view->FocusedRecord(), code).AsInteger(); }

  TempDir dir;
  TComponent owner;
  TKSDBTable* table = nullptr;
  TDataSource* source = nullptr;
  TGridTableView* view = nullptr;
  TGridColumn* code = nullptr;
  TGridColumn* name = nullptr;
  Log log;
};

TEST_F(TableEvents, PositioningMovesTheFocusAndChangesReloadOnce) {
  TKSDBTable* twin = new TKSDBTable(&owner);
  twin->SetDatabaseName(dir.path());
  twin->SetTableName("Club");
  twin->Open();
  const Log scroll = {"BeforeScroll", "AfterScroll"};
  struct Row {
    const char* what;
    std::function<void()> run;
    Log events;
    int reloads;
    int code;
  } rows[] = {
      {"Locate", [&] { EXPECT_TRUE(table->Locate("Code", Variant(int32_t(120)), {})); }, scroll, 0, 120},
      {"Locate missing", [&] { EXPECT_FALSE(table->Locate("Code", Variant(int32_t(999)), {})); }, {"BeforeScroll"},
       0, 120},
      {"Lookup", [&] { table->Lookup("Code", Variant(int32_t(7)), "Name"); }, {}, 0, 120},
      {"FindKey", [&] { EXPECT_TRUE(table->FindKey({Variant(int32_t(33))})); }, scroll, 0, 33},
      {"FindKey missing", [&] { EXPECT_FALSE(table->FindKey({Variant(int32_t(0))})); }, {"BeforeScroll"}, 0, 33},
      {"FindLast", [&] { EXPECT_TRUE(table->FindLast()); }, scroll, 0, 200},
      {"GotoNearest", [&] { table->FindNearest({Variant(int32_t(150))}); }, {"AfterScroll"}, 0, 150},
      {"SetRecNo", [&] { table->SetRecNo(42); }, scroll, 0, 42},
      {"GotoCurrent", [&] {
         twin->SetRecNo(77);
         table->GotoCurrent(twin);
       }, scroll, 0, 77},
      {"Filtered on", [&] {
         table->SetFilter("Code > 100");
         table->SetFilteredValue(true);
       }, scroll, 1, 101},
      {"Filter changed", [&] { table->SetFilter("Code > 180"); }, scroll, 1, 181},
      {"Filtered off", [&] { table->SetFilteredValue(false); }, scroll, 1, 1},
      {"range", [&] { table->SetRange({Variant(int32_t(50))}, {Variant(int32_t(59))}); }, scroll, 1, 50},
      {"same range", [&] { table->ApplyRange(); }, {}, 0, 50},
      {"move in range", [&] { table->SetRecNo(4); }, scroll, 0, 53},
      {"CancelRange", [&] { table->CancelRange(); }, {}, 1, 53},
      {"CancelRange again", [&] { table->CancelRange(); }, {}, 0, 53},
      {"IndexName", [&] { table->SetIndexName("ByName"); }, {}, 1, 53},
      {"IndexFieldNames", [&] { table->SetIndexFieldNames("Code"); }, {}, 1, 53},
      {"Refresh", [&] { table->Refresh(); }, {"BeforeRefresh", "AfterRefresh"}, 1, 53},
  };
  // The events without a grid (a grid's reload walks the records itself),
  // then the grid's reloads and focus over the same steps from the start.
  for (bool grid : {false, true}) {
    table->Close();
    table->SetFilteredValue(false);
    table->SetFilter("");
    table->SetIndexName("ByCode");
    table->Open();
    if (grid) view->DataController().SetDataSource(source);
    for (const Row& r : rows) {
      log.clear();
      const int loads = view->DataController().LoadCount();
      r.run();
      EXPECT_EQ(Code(), r.code) << r.what;
      if (grid) {
        EXPECT_EQ(view->DataController().LoadCount() - loads, r.reloads) << r.what;
        EXPECT_EQ(FocusedCode(), r.code) << r.what;
      } else {
        EXPECT_EQ(log, r.events) << r.what;
      }
    }
  }

  // An edit ends in its own row; a delete reloads.
  int loads = view->DataController().LoadCount();
  table->Edit();
  table->FieldByName("Name")->SetAsString("Renamed");
  table->Post();
  EXPECT_EQ(view->DataController().LoadCount(), loads);
  EXPECT_EQ(FocusedCode(), 53);
  EXPECT_EQ(view->DataController().Value(view->FocusedRecord(), name).AsString(), "Renamed");
  table->Delete();
  EXPECT_EQ(view->DataController().LoadCount(), loads + 1);
  EXPECT_EQ(view->DataController().RecordCount(), 199);
}

// A field's change handler may give the row up and reopen its table, which
// makes the table's fields anew: setting the value returns without touching
// the field it set (the sanitizer build shows a stale one).
TEST_F(TableEvents, AChangeHandlerThatReopensItsTableIsSafe) {
  const std::string before = table->FieldByName("Name")->AsString();
  int calls = 0;
  table->FieldByName("Name")->OnChange = [this, &calls](TField*) {
    ++calls;
    table->Cancel();
    table->Close();
    table->Open();
  };
  table->Edit();
  table->FieldByName("Name")->SetAsString("Changed");
  EXPECT_EQ(calls, 1);
  ASSERT_TRUE(table->Active());
  EXPECT_EQ(table->State(), dsBrowse);
  EXPECT_EQ(table->FieldByName("Name")->AsString(), before);
}

}  // namespace
}  // namespace kstest::access
