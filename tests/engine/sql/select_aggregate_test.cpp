// Grouped, aggregated and distinct SELECTs by the engine's own rules: the
// values each aggregate gives (AVG of integers truncates, STDDEV, LIST,
// RUNSUM, NULLs that start a group), empty tables, the row limit, DISTINCT
// with letter case, TOP, HAVING, the shortcuts of COUNT(*), MIN and MAX,
// and the refusals of bad grouping.
#include <gtest/gtest.h>

#include <cstdio>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "engine/sql/ksdbsql.h"
#include "engine/storage/ksdbcn/errors.h"
#include "engine/storage/ksdbcn/types.h"
#include "engine/storage/ksdben/cursor.h"
#include "engine/storage/ksdben/engine_error.h"
#include "tests/support/ksdb_tables.h"
#include "tests/support/temp_dir.h"

namespace kstest::sql {
namespace {

using namespace ksdb;
using TCell = std::optional<std::string>;  // nullopt: NULL

// Gives each test a table t with its indexes in a fresh session. Add writes rows straight through
// a cursor, Query runs a SELECT and returns its rows as text, and Fails returns the text of a
// refusal.
class SelectAggregates : public ::testing::Test {
 protected:
  void SetUp() override {
    session = std::make_unique<tables::TSession>(dir.path());
    // t: g the group, n an integer, s a smallint, f a float, txt a text,
    // note a memo.
    Run("CREATE TABLE t (id INTEGER, g VARCHAR(10), n INTEGER, s SMALLINT, f FLOAT, txt VARCHAR(20), note MEMO, "
        "PRIMARY KEY (id))");
    // The shortcut tests depend on these two indexes: MIN and MAX can be answered from this one,
    // but not from the case-blind one on txt.
    Run("CREATE INDEX ByN ON t (n)");
    Run("CREATE NOCASE INDEX ByTxt ON t (txt)");
  }
  void TearDown() override {
    // Statements are destroyed before the session whose database they use.
    for (TKSDBStatementManager* s : statements) s->Destroy();
    session.reset();
  }

  // The row limit is set before preparing. The default of -1 sets no limit, as the test with 25
  // rows shows.
  TKSDBStatementManager& Prepare(const std::string& Sql, int32_t MaxRows = -1) {
    // Listed before it is prepared, so a statement that is refused, as in Fails, is still freed in
    // TearDown.
    statements.push_back(TKSDBStatementManager::Create(&session->Db()));
    TKSDBStatementManager& s = *statements.back();
    s.SetMaxNumOfRows(MaxRows);
    s.PrepareStatement(Sql);
    return s;
  }
  // The returned cursor belongs to a statement that lives until TearDown, so callers must not
  // destroy it.
  TKSDBCursor* Run(const std::string& Sql, int32_t MaxRows = -1) {
    TKSDBCursor* result = nullptr;
    Prepare(Sql, MaxRows).ExecuteStatement(result);
    return result;
  }

  // Appends rows of (id, g, n, s, f, txt, note); an empty optional is NULL.
  void Add(const std::vector<std::vector<TCell>>& Rows) {
    TKSDBCursor* c = session->Open("t", true);
    std::vector<uint8_t> record(c->RecordSize(), 0);
    for (const auto& row : Rows) {
      // The buffer is reused, so it is reset for each row. Cells that are skipped or not given
      // then stay NULL instead of keeping the previous row's value.
      c->InitRecord(record.data());
      for (size_t i = 0; i < row.size(); ++i) {
        if (!row[i]) continue;
        // Field numbers start at 1, cell positions at 0.
        const auto num = static_cast<int32_t>(i + 1);
        const TKSDBFieldDefinition* def = c->GetFieldDefinition(num);
        if (def->DataType == KSDB_TYPE_STRING) {
          c->PutField(num, record.data(), row[i]->c_str());
        } else if (def->DataType == KSDB_TYPE_BLOB) {
          // The memo is written through the cursor before the record is appended, since it is
          // stored apart from the plain fields.
          KSDBWriteBlobValue(*c, *def, record.data(), reinterpret_cast<const uint8_t*>(row[i]->data()),
                             static_cast<int32_t>(row[i]->size()));
        } else if (def->DataType == KSDB_TYPE_FLOAT) {
          const double v = std::stod(*row[i]);
          c->PutField(num, record.data(), &v);
        } else if (def->DataType == KSDB_TYPE_SMALLINT) {
          // PutField reads through a bare address, so the value is first narrowed to the column's
          // own type.
          const auto v = static_cast<int16_t>(std::stoi(*row[i]));
          c->PutField(num, record.data(), &v);
        } else {
          // Of the columns of t, only the INTEGER ones, id and n, come here.
          const int32_t v = std::stoi(*row[i]);
          c->PutField(num, record.data(), &v);
        }
      }
      c->AppendRecord(record.data());
      // Only a row that wrote a memo has one to free, in field 7. The size is tested first because
      // many rows are given without a seventh cell.
      if (row.size() > 6 && row[6]) c->FreeBlob(7, record.data(), false, false);
    }
    c->Destroy();
  }

  // The visible rows of a result, columns joined by "|", NULL as "null".
  static std::vector<std::string> Rows(TKSDBCursor& Result) {
    std::vector<std::string> out;
    std::vector<uint8_t> record(Result.RecordSize(), 0);
    // Must hold the widest field that a result in these tests returns. Memo contents do not pass
    // through it but are read with KSDBReadBlobValue.
    std::vector<uint8_t> value(600, 0);
    Result.SetToBegin();
    while (Result.GetNextRecord(record.data()) == 0) {
      std::string line;
      bool first = true;
      for (int32_t num = 1; num <= Result.FieldCount(); ++num) {
        const TKSDBFieldDefinition* def = Result.GetFieldDefinition(num);
        // Hidden columns are passed over before the separator is added, so they leave no empty
        // place in the line.
        if (def->Hidden) continue;
        if (!first) line += "|";
        first = false;
        bool blank = true;
        Result.GetField(num, record.data(), value.data(), blank);
        if (blank) {
          line += "null";
          continue;
        }
        char text[64];
        switch (def->DataType) {
          case KSDB_TYPE_STRING: line += reinterpret_cast<const char*>(value.data()); break;
          case KSDB_TYPE_BLOB: {
            std::vector<uint8_t> bytes = KSDBReadBlobValue(Result, *def, record.data());
            line += std::string(bytes.begin(), bytes.end());
            break;
          }
          case KSDB_TYPE_SMALLINT: line += std::to_string(KSDBReadValue<int16_t>(value.data())); break;
          case KSDB_TYPE_INTEGER: line += std::to_string(KSDBReadValue<int32_t>(value.data())); break;
          case KSDB_TYPE_LARGEINT: line += std::to_string(KSDBReadValue<int64_t>(value.data())); break;
          case KSDB_TYPE_FLOAT:
            // Six significant digits hide rounding noise: the square root of 2 prints as 1.41421,
            // and 4.0 prints as 4.
            std::snprintf(text, sizeof text, "%.6g", KSDBReadValue<double>(value.data()));
            line += text;
            break;
          // A type not handled here prints a mark that makes the comparison fail visibly.
          default: line += "?"; break;
        }
      }
      out.push_back(line);
    }
    return out;
  }
  std::vector<std::string> Query(const std::string& Sql, int32_t MaxRows = -1) { return Rows(*Run(Sql, MaxRows)); }

  std::string Fails(const std::string& Sql) {
    try {
      Run(Sql);
    } catch (const EKSDBEngineError& e) {
      std::string text = e.what();
      // The fixed start of a parsing error is cut off, so the cases state only the message. An
      // error of another kind keeps its full text and so does not match.
      const std::string prefix = "KSDB Engine Error # " + std::to_string(e.ErrorCode()) + " SQL parsing error - ";
      return text.rfind(prefix, 0) == 0 ? text.substr(prefix.size()) : text;
    }
    // Reached only when nothing was thrown, as the catch returns.
    ADD_FAILURE() << "no error for " << Sql;
    return {};
  }

  TempDir dir;
  std::unique_ptr<tables::TSession> session;
  // Owns the statements through Destroy, and with them the cursors that Run returned.
  std::vector<TKSDBStatementManager*> statements;
};

using TRows = std::vector<std::string>;

TEST_F(SelectAggregates, FollowTheEnginesOwnRules) {
  // Group a has values in both rows, b starts with a row of NULLs and lacks a second float, and c
  // has a single row. The three groups cover the ways an aggregate can start.
  Add({{"1", "a", "1", "1", "2", "x"},
       {"2", "a", "2", "2", "4", "y"},
       {"3", "b", std::nullopt, std::nullopt, std::nullopt, std::nullopt},
       {"4", "b", "-5", "-5", "-1.5", "z"},
       {"5", "b", "-2", "-2", std::nullopt, "w"},
       {"6", "c", "7", "7", "3", std::nullopt}});
  struct TCase {
    const char* Sql;
    TRows Rows;
  };
  // AVG(n) of 1 and 2 is 3 / 2 = 1, yet SUM(n) / COUNT(n) is 3 / 5 = 0.6, since the division
  // operator does not truncate. STDDEV divides by the count less one: 2 and 4 lie 1 from their
  // mean 3, so it is the root of 2 / 1. RUNSUM carries on across groups: 3, then 3 - 7 = -4, then
  // -4 + 7 = 3.
  const TCase cases[] = {
      // AVG of integers divides as integers; of floats as floats.
      {"SELECT g, AVG(n), AVG(s), AVG(f) FROM t WHERE g = 'a' GROUP BY g", {"a|1|1|3"}},
      {"SELECT STDDEV(f) FROM t WHERE g = 'a'", {"1.41421"}},
      {"SELECT STDDEV(n) FROM t WHERE id = 6", {"0"}},
      {"SELECT g, LIST(txt, '; '), LIST(txt) FROM t GROUP BY g", {"a|x; y|x,y", "b|z; w|z,w", "c|null|null"}},
      {"SELECT g, RUNSUM(n) FROM t GROUP BY g", {"a|3", "b|-4", "c|3"}},
      // A group whose first row is NULL: its first value starts it.
      {"SELECT g, SUM(n), COUNT(n), COUNT(*), AVG(f), MIN(n), MAX(n), STDDEV(n) FROM t GROUP BY g",
       {"a|3|2|2|3|1|2|0.707107", "b|-7|2|3|-1.5|-5|-2|2.12132", "c|7|1|1|3|7|7|0"}},
      {"SELECT SUM(n), COUNT(n), COUNT(*), MIN(f), MAX(txt) FROM t", {"3|5|6|-1.5|z"}},
      {"SELECT SUM(n) / COUNT(n) AS q, MAX(n) - MIN(n) FROM t", {"0.6|12"}},
      {"SELECT g, COUNT(*) FROM t GROUP BY g HAVING COUNT(*) > 1", {"a|2", "b|3"}},
      {"SELECT g, SUM(n) FROM t GROUP BY g HAVING SUM(n) < 0 OR g = 'c'", {"b|-7", "c|7"}},
      {"SELECT g, COUNT(*) FROM t GROUP BY g ORDER BY 2 DESC TOP 2", {"b|3", "a|2"}},
      {"SELECT n, f FROM t WHERE f > -100 ORDER BY f DESC TOP 3", {"2|4", "7|3", "1|2"}},
      {"SELECT COUNT(*), SUM(n), MIN(n) FROM t WHERE id > 100", {"0|null|null"}},
      {"SELECT MIN(n) FROM t WHERE n < -100", {"null"}},
      {"SELECT MAX(n) FROM t", {"7"}},
      {"SELECT MIN(txt) FROM t", {"w"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Sql);
    EXPECT_EQ(Query(c.Sql), c.Rows);
  }
}

TEST_F(SelectAggregates, DistinctKeepsLetterCaseVariantsAndDropsRepeats) {
  Add({{"1", "a", "1"}, {"2", "A", "1"}, {"3", "a", "1"}, {"4", "a", "2"}, {"5", std::nullopt, "1"},
       {"6", std::nullopt, "1"}});
  // The two NULLs count as one value and sort first, while "A" and "a" remain two values.
  EXPECT_EQ(Query("SELECT DISTINCT g FROM t ORDER BY g"), (TRows{"null", "A", "a"}));
  // Repeats are judged on the whole row: rows 1 and 3 are both (a, 1) and merge, but (a, 2) stays.
  EXPECT_EQ(Query("SELECT DISTINCT g, n FROM t ORDER BY g, n"), (TRows{"null|1", "A|1", "a|1", "a|2"}));
  // TOP counts rows after the repeats are dropped and the rest is ordered.
  EXPECT_EQ(Query("SELECT DISTINCT n FROM t ORDER BY n DESC TOP 1"), (TRows{"2"}));
}

TEST_F(SelectAggregates, DistinctDropsRepeatsOfManyRows) {
  // More distinct rows than are remembered in memory, each seen twice.
  const int values = 5000;
  std::vector<std::vector<TCell>> rows;
  // 7 and 5000 have no common factor, so the first 5000 steps reach each value once and the next
  // 5000 repeat them in the same order. The two copies of a value thus stand 5000 rows apart.
  for (int i = 0; i < 2 * values; ++i) rows.push_back({std::to_string(i + 1), "x", std::to_string((i * 7) % values)});
  // Adds a NULL group and a third copy of the value 0, so the number of distinct n stays 5000.
  rows.push_back({std::to_string(2 * values + 1), std::nullopt, "0"});
  Add(rows);
  EXPECT_EQ(Query("SELECT DISTINCT n FROM t").size(), static_cast<size_t>(values));
  EXPECT_EQ(Query("SELECT DISTINCT g FROM t ORDER BY g"), (TRows{"null", "x"}));
}

TEST_F(SelectAggregates, ARowLimitAggregatesOnlyThatManyCandidateRows) {
  std::vector<std::vector<TCell>> rows;
  for (int i = 1; i <= 25; ++i) rows.push_back({std::to_string(i), i % 2 ? "odd" : "even", std::to_string(i)});
  Add(rows);
  // The first ten rows hold 1 to 10, which add up to 55.
  EXPECT_EQ(Query("SELECT COUNT(*), SUM(n) FROM t", 10), (TRows{"10|55"}));
  // The limit counts rows read, not groups returned: ten rows give five even and five odd ones.
  EXPECT_EQ(Query("SELECT g, COUNT(*) FROM t GROUP BY g", 10), (TRows{"even|5", "odd|5"}));
  EXPECT_EQ(Query("SELECT COUNT(*) FROM t"), (TRows{"25"}));
}

TEST_F(SelectAggregates, ManyGroupsCountEveryRow) {
  // More groups than are held in memory while the rows are read; each
  // group's two rows stand far apart.
  const int groups = 10050;
  std::vector<std::vector<TCell>> rows;
  for (int i = 0; i < 2 * groups; ++i) {
    // The remainder is the group and the quotient, 0 or 1, goes into s. Rows 3 and 10053 both
    // belong to group 3, with s = 0 and 1.
    rows.push_back({std::to_string(i), std::nullopt, std::to_string(i % groups), std::to_string(i / groups)});
  }
  Add(rows);
  const TRows result = Query("SELECT n, COUNT(*), SUM(s) FROM t GROUP BY n");
  // Stops the test before the loop below reads result by position.
  ASSERT_EQ(result.size(), static_cast<size_t>(groups));
  // A group that lost its second row would show 1|0 instead of 2|1. The query has no ORDER BY, so
  // this also relies on groups coming out in the order of n. The first mismatch ends the loop.
  for (size_t i = 0; i < result.size(); ++i) ASSERT_EQ(result[i], std::to_string(i) + "|2|1");
}

TEST_F(SelectAggregates, ShortcutsGiveWhatReadingEveryRowGives) {
  Add({{"1", "b", "3", "1", "1", "Bob"},
       {"2", "a", std::nullopt, "2", "1", "alice"},
       {"3", "c", "-4", "3", "1", "Carl"},
       {"4", "c", "9", "3", "1", std::nullopt}});
  // COUNT(*) from the record count, MIN and MAX of n from its index; the
  // text index orders without regard to case, so txt is read row by row.
  struct TCase {
    const char* Sql;
    const char* Value;
  };
  // In exact order capitals come before small letters, so txt runs Bob, Carl, alice. Taking the
  // ends of the case-blind index would give alice and Carl instead. The NULL in n must not come
  // back as its minimum.
  const TCase cases[] = {
      {"SELECT COUNT(*) FROM t", "4"},          {"SELECT COUNT(*) FROM t WHERE g = 'c'", "2"},
      {"SELECT MIN(n) FROM t", "-4"},           {"SELECT MAX(n) FROM t", "9"},
      {"SELECT MIN(txt) FROM t", "Bob"},        {"SELECT MAX(txt) FROM t", "alice"},
      {"SELECT MAX(n) FROM t WHERE g = 'b'", "3"}, {"SELECT MIN(n) FROM t WHERE g = 'a'", "null"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Sql);
    EXPECT_EQ(Query(c.Sql), TRows{c.Value});
  }
  // The flag is read without executing the statement, so the choice must already be made when it
  // is prepared.
  auto shortcut = [&](const char* Sql) { return Prepare(Sql).QueryManager()->FSimpleFunctionResult; };
  EXPECT_TRUE(shortcut("SELECT COUNT(*) FROM t"));
  EXPECT_TRUE(shortcut("SELECT MAX(n) FROM t"));
  EXPECT_TRUE(shortcut("SELECT COUNT(*) FROM t WHERE g = 'b'"));
  // A condition rules out the shortcut for MAX, though not for COUNT(*) just above.
  EXPECT_FALSE(shortcut("SELECT MAX(n) FROM t WHERE g = 'b'"));
  EXPECT_FALSE(shortcut("SELECT MIN(txt) FROM t"));
  // No index covers f.
  EXPECT_FALSE(shortcut("SELECT MIN(f) FROM t"));
  // COUNT(n) leaves out NULLs, so the record count of 4 would be wrong where only 3 rows hold a
  // value.
  EXPECT_FALSE(shortcut("SELECT COUNT(n) FROM t"));
}

TEST_F(SelectAggregates, MinAndMaxOverFewCandidateRowsReadThoseRows) {
  // An indexed condition leaves a handful of the 200 rows; the wanted
  // values lie far from the ends of the index on n.
  std::vector<std::vector<TCell>> rows;
  for (int i = 1; i <= 200; ++i) {
    // Values fall as ids rise: row 100 holds 900 and row 104 holds 896. Every seventh row is NULL,
    // among them row 105.
    rows.push_back({std::to_string(i), i % 2 ? "odd" : "even",
                    i % 7 == 0 ? std::optional<std::string>() : std::optional<std::string>(std::to_string(1000 - i))});
  }
  Add(rows);
  struct TCase {
    const char* Sql;
    const char* Value;
  };
  // Among rows 100 to 104 the odd ones hold 899 and 897, so the maximum is 899, far below the 999
  // at the end of the index. Rows 105 and 106 leave only row 105 when g is odd, and its NULL gives
  // null, just as finding no row does.
  const TCase cases[] = {
      {"SELECT MAX(n) FROM t WHERE id >= 100 AND id <= 104 AND g = 'odd'", "899"},
      {"SELECT MIN(n) FROM t WHERE id >= 100 AND id <= 104", "896"},
      {"SELECT MAX(n) FROM t WHERE id = 105", "null"},
      {"SELECT MIN(n) FROM t WHERE id >= 105 AND id <= 106 AND g = 'odd'", "null"},
      {"SELECT MAX(n) FROM t WHERE id > 300", "null"},
      {"SELECT MAX(n) FROM t WHERE id >= 10", "990"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Sql);
    EXPECT_EQ(Query(c.Sql), TRows{c.Value});
  }
}

TEST_F(SelectAggregates, CannedRowsKeepTheirMemoValues) {
  Add({{"1", "a", "1", "1", "1", "x", "first"},
       {"2", "a", "2", "1", "1", "y", std::nullopt},
       {"3", "b", "3", "1", "1", "z", "third"},
       {"4", "b", "4", "1", "1", "w", "fourth"}});
  // The ordering moves rows away from their stored order, so each memo must follow its own row,
  // and the missing one must stay NULL.
  EXPECT_EQ(Query("SELECT id, note FROM t ORDER BY id DESC"), (TRows{"4|fourth", "3|third", "2|null", "1|first"}));
  EXPECT_EQ(Query("SELECT txt, note FROM t ORDER BY txt TOP 2"), (TRows{"w|fourth", "x|first"}));
  // LIST leaves out the NULL memo of group a, with no stray separator.
  EXPECT_EQ(Query("SELECT g, LIST(note, '+') FROM t GROUP BY g"), (TRows{"a|first", "b|third+fourth"}));
}

TEST_F(SelectAggregates, NameTheResultColumns) {
  Add({{"1", "a", "1"}});
  auto names = [](TKSDBCursor& Result) {
    std::vector<std::string> out;
    for (int32_t num = 1; num <= Result.FieldCount(); ++num) {
      if (!Result.GetFieldDefinition(num)->Hidden) out.push_back(Result.GetFieldDefinition(num)->FieldName);
    }
    return out;
  };
  // 70 characters, with different letters at the start so the result shows which end is cut.
  const std::string seventy = std::string(10, 'x') + std::string(60, 'y');
  // Repeated names get _1 and _2 in order. The name recordid gets a suffix although no other
  // column in the list has it. Of the long name the last 60 characters are kept.
  EXPECT_EQ(names(*Run("SELECT n AS Amount, s AS Amount, f Amount, id AS recordid, g AS " + seventy +
                       " FROM t ORDER BY 1")),
            (TRows{"Amount", "Amount_1", "Amount_2", "recordid_1", std::string(60, 'y')}));
  // Unnamed aggregates are named after their function and column, or "Expr" for a larger
  // expression. The differing case of "Of" and "of" is part of the expected text.
  EXPECT_EQ(names(*Run("SELECT g, COUNT(n + 1), LIST(g || 'x'), AVG(n), n + 1 - 1 FROM t GROUP BY g")),
            (TRows{"g", "Count Of Expr", "List of Expr", "Average Of n", "Expression"}));
}

TEST_F(SelectAggregates, RefuseBadGroupingWithItsText) {
  const std::string ctx = " in SELECT SQL statement at line 1, column ";
  struct TCase {
    const char* Sql;
    std::string Message;
  };
  // Columns count from 1. In the first case SUM begins at column 45. The second points at the
  // final 1 in column 42, not at the HAVING in column 24, and the fourth at the bare n in column
  // 20.
  const TCase cases[] = {
      {"SELECT g, COUNT(*) FROM t GROUP BY g HAVING SUM(n) > 1",
       "Expression in HAVING clause not found in source columns" + ctx + "45"},
      {"SELECT COUNT(*) FROM t HAVING COUNT(*) > 1",
       "A GROUP BY clause must exist in order to use the HAVING clause" + ctx + "42"},
      {"SELECT g, COUNT(*) FROM t",
       "Invalid use of aggregate function(s), the necessary GROUP BY clause is missing" + ctx + "11"},
      {"SELECT g, SUM(n) / n FROM t GROUP BY g", "Invalid use of non-aggregated column in expression" + ctx + "20"},
  };
  for (const auto& c : cases) EXPECT_EQ(Fails(c.Sql), c.Message) << c.Sql;
}

}  // namespace
}  // namespace kstest::sql
