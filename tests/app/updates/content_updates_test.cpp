// The content updates 321 to 331, each run through the runner over a copy
// of the starting folder (or one of the older structure) with the shipped
// tables the test makes.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "engine/access/database.h"
#include "engine/access/fielddefs.h"
#include "engine/access/table.h"
#include "platform/data/fields.h"
#include "tests/app/updates/older_series.h"
#include "tests/app/updates/shipped_tables.h"
#include "tests/app/updates/updates_fixture.h"

namespace kstest::foundation {
namespace {

using namespace ks;

// The shipped tables an update installer places, by their targets.
const char* const kShippedTargets[] = {"Inventory",          "Inventory_Photo",         "Gen_Book",
                                       "Gen_Section",        "Gen_Book_Translation",    "Gen_Book_Club",
                                       "Gen_Book_Award",     "Gen_Section_Group",       "Gen_Section_Group_Award",
                                       "Gen_Accum_Section_Award", "Import_Mapping"};

// Columns and indexes of a table as a text: name, type, size, required, in
// order; then each index's fields and options.
std::string ShapeOf(const std::string& Db, const std::string& Table) {
  ksdb::TKSDBTable t(nullptr);
  t.SetDatabaseName(Db);
  t.SetTableName(Table);
  t.Open();
  std::string shape;
  for (int i = 0; i < t.FieldDefs().Count(); ++i) {
    const auto* f = t.FieldDefs().Items(i);
    shape += f->Name() + ":" + std::to_string(static_cast<int>(f->DataType())) + ":" + std::to_string(f->Size()) +
             (f->Required() ? ":required" : "") + "\n";
  }
  std::vector<std::string> indexes;
  for (int i = 0; i < t.IndexDefs().Count(); ++i) {
    const auto* x = t.IndexDefs().Items(i);
    indexes.push_back(x->Name() + "(" + x->Fields() + ")" + (x->Options().Contains(ixPrimary) ? " primary" : "") +
                      (x->Options().Contains(ixUnique) ? " unique" : "") +
                      (x->Options().Contains(ixCaseInsensitive) ? " nocase" : ""));
  }
  std::sort(indexes.begin(), indexes.end());
  for (const std::string& x : indexes) shape += x + "\n";
  t.Close();
  return shape;
}

// Text without the line that begins with Start.
std::string Without(std::string Text, const std::string& Start) {
  const size_t at = Text.find("\n" + Start);
  if (at != std::string::npos) Text.erase(at + 1, Text.find('\n', at + 1) - at);
  return Text;
}

class ContentUpdatesTest : public UpdatesTest {
 protected:
  void SetUp() override {
    UpdatesTest::SetUp();
    ReplaceUpdateBodies({});
    Exec("delete from Update_History");
    for (int n = kFirstUpdateNumber; n <= kLastUpdateNumber; ++n) {
      Exec("insert into Update_History (Update_ID, Update_Applied, Update_Success) values (" + std::to_string(n) +
           ", True, True)");
    }
  }
  // Every shipped table, empty but for one curriculum book.
  void ShipContent() {
    for (const char* target : kShippedTargets) MakeShippedTable(RavirDatabaseName, std::string("temp_") + target, target);
    AddShippedRows(RavirDatabaseName, "temp_Gen_Book",
                   {{{"Book_ID", 145}, {"Book_Name", "Grace in Action"}, {"ClubOrder_BookOrder", 301},
                     {"Base_Club", "Truth & Training"}, {"Book_Order", 1}, {"Required", "Yes"},
                     {"IsEntranceBooklet", false}, {"IsBibleReading", false}, {"CountsInAccumAward", true}}});
  }
  void OlderStructure() {
    DM1()->CloseAllDataSets();
    MakeOlderSeriesStructure(RavirDatabaseName);
  }
  // Runs the series with only Numbers still to run.
  TFormUpdates* RunOnly(const std::vector<int>& Numbers) {
    Pending(Numbers);
    return RunSeries();
  }
  bool Succeeded(int Number) { return Row(Number, "Update_Success") == "True"; }
  // The update's lines from its heading to "Done. ".
  static std::vector<std::string> LinesOf(const TFormUpdates& W, int Number) {
    const std::vector<std::string>& log = W.Log();
    auto from = std::find(log.begin(), log.end(), "Update " + std::to_string(Number) + ": ");
    auto to = std::find(from, log.end(), "Done. ");
    return {from, to};
  }
  bool HasLine(const TFormUpdates& W, const std::string& Line) {
    return std::find(W.Log().begin(), W.Log().end(), Line) != W.Log().end();
  }
  void Item(const std::string& Number, const std::string& Columns = "", const std::string& Values = "") {
    Exec("insert into Inventory (Item_Number, Description" + Columns + ") values ('" + Number + "', 'Item " + Number +
         "'" + Values + ")");
  }
};

TEST_F(ContentUpdatesTest, TheSeriesOverAnOlderFolderLeavesTheNewStructure) {
  ShipContent();
  OlderStructure();
  const std::string longText(250, 'd');
  Item("90001", ", Qty_InStock, Detailed_Description", ", 7, '" + longText + "'");
  Exec("delete from Update_History where Update_ID <= 331");
  TFormUpdates* w = RunSeries();
  ASSERT_NE(w, nullptr);
  for (int n = 321; n <= 331; ++n) EXPECT_TRUE(Succeeded(n)) << n << ": " << Row(n, "Update_Error");

  ksdb::TKSDBDatabase fresh(nullptr);
  fresh.SetDatabaseName("NewFolder");
  fresh.SetDirectory(StartingDataFolder());
  fresh.Open();
  for (const char* table : {"Inventory", "Gen_Section", "Gen_Section_Group_Award", "Gen_Accum_Section_Award", "Gen_Book",
                            "Book", "Gen_Book_Translation"}) {
    std::string expected = ShapeOf("NewFolder", table);
    if (std::string(table) == "Inventory") {
      // What updates after 331 change: 337 adds Update_Required and widens
      // Internal_Use to 100.
      expected = Without(expected, "Update_Required:");
      const size_t at = expected.find("Internal_Use:");
      expected.replace(expected.find(":100", at), 4, ":30");
    }
    EXPECT_EQ(ShapeOf(RavirDatabaseName, table), expected) << table;
  }
  fresh.Close();
  EXPECT_EQ(Rows("select qty_in_stock, Detailed_Description from Inventory where Item_Number = '90001'"),
            "7," + longText);
}

}  // namespace
}  // namespace kstest::foundation
