// Live results: the source table's own cursor, on the index that serves
// the ordering, showing the select list through its field mapping, and
// editable; and what makes a wanted live result canned instead.
#include "tests/engine/sql/select_fixture.h"

namespace kstest::sql {
namespace {

using namespace ksdb;
using TRows = std::vector<std::string>;

class SelectLive : public SelectTest {};

TEST_F(SelectLive, AnIndexedOrderingGivesTheTablesOwnCursorOnThatIndex) {
  TKSDBStatementManager& s = Prepare("SELECT Name, Points AS Score FROM Clubber WHERE Points > 15 ORDER BY Name", true);
  ASSERT_TRUE(s.IsLiveResult());
  EXPECT_EQ(Execute(s), (TRows{"Ann|30", "Cal|20", "Eve|40"}));
  EXPECT_EQ(s.RowsAffected(), 3);
  TKSDBCursor& result = *s.ResultCursor();
  EXPECT_EQ(&result, s.QueryManager()->MasterSourceTable()->Cursor());
  EXPECT_EQ(result.IndexName(), "ByName");
  EXPECT_EQ(result.GetFieldDefinitionByPos(2)->FieldName, "Score");

  // A record changed through the result is changed in the table.
  std::vector<uint8_t> record(result.RecordSize());
  result.SetToBegin();
  ASSERT_EQ(result.GetNextRecord(record.data()), 0);
  ASSERT_EQ(result.GetCurrentRecord(record.data(), true), 0);
  const int32_t points = 35;
  result.PutField(2, record.data(), &points);
  result.ModifyRecord(record.data());
  EXPECT_EQ(Rows("Clubber")[0].at("Points"), "35");
}

TEST_F(SelectLive, AComputedColumnShowsItsValueForEveryRecord) {
  TKSDBStatementManager& s = Prepare("SELECT Name, Points * 2 AS Twice, UPPER(Club) FROM Clubber WHERE ID < 5", true);
  ASSERT_TRUE(s.IsLiveResult());
  EXPECT_EQ(Execute(s), (TRows{"Ann|60|SPARKS", "Ben|20|TREK", "Cal|40|SPARKS", "Dee|null|CUBBIES"}));
}

TEST_F(SelectLive, WhatALiveResultCannotShowMakesItCanned) {
  const char* canned[] = {
      "SELECT Name FROM Clubber WHERE Points > 15 ORDER BY Name TOP 2",
      "SELECT Name, Club FROM Clubber ORDER BY Club",
      "SELECT DISTINCT Club FROM Clubber",
      "SELECT Name INTO Copy FROM Clubber",
      "SELECT Name, CAST(Name AS MEMO) FROM Clubber",
  };
  for (const char* sql : canned) {
    SCOPED_TRACE(sql);
    TKSDBStatementManager& s = Prepare(sql, true);
    EXPECT_FALSE(s.IsLiveResult());
    Execute(s);
    EXPECT_NE(s.ResultCursor(), s.QueryManager()->MasterSourceTable()->Cursor());
  }
}

}  // namespace
}  // namespace kstest::sql
