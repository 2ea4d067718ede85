/*
 * Evaluates SQL expression texts against small rows of column values and checks the outcome as
 * text. Prepared parses a text and runs the type checker over it, EvaluateExpressionTree then
 * fetches column values through RowCallback, and ValueText turns the root node into a string. The
 * order matters, because the callback converts a row's text to the data type, size and decimals
 * that the type checker has written into the column node. The table-driven tests go through Eval,
 * while tests that reuse one tree over two rows or expect a missing callback hold the tree
 * themselves.
 */
#include <cmath>

#include "expr_test_util.h"

namespace ksdbtest {
namespace {

constexpr TKSDBParseOptions kSql{pmAllowExtPredicates, pmAllowAggregates};

// One fixture row: column name -> value as text (nullptr for NULL).  Text
// converts to the column's type as a field conversion would.
using Row = std::map<std::string, const char*>;

// The callback keeps a reference to the row, not a copy, so the row must outlive the evaluation. A
// temporary passed within the same full expression is still alive then.
TKSDBFieldValueCallback RowCallback(const Row& row) {
  return [&row](const void*, TKSDBExprToken* field, void*) {
    auto it = row.find(field->FFieldName);
    // Clearing the whole buffer before the NULL check means a NULL column leaves zero bytes, and a
    // short value leaves nothing of a longer one from an earlier row.
    std::memset(field->Value(), 0, static_cast<size_t>(field->ValueBufferSize()));
    if (it == row.end() || it->second == nullptr) {
      field->FIsNull = true;
      return;
    }
    field->FIsNull = false;
    uint8_t buffer[kKSDBConvertBufferSize] = {};
    std::strncpy(reinterpret_cast<char*>(buffer), it->second, sizeof buffer - 1);
    // A blob takes the text as it is, so its data size becomes the text length plus the
    // terminator, 10 for "memo text". It has to be set before the final copy, which uses it as the
    // length.
    if (field->FDataType == KSDB_TYPE_BLOB) {
      field->SetDataSize(static_cast<int32_t>(std::strlen(it->second)) + 1);
    } else {
      // The conversion works in place: the buffer goes in holding text and comes out holding the
      // column's own format. A failed assertion returns from this lambda only, so evaluation
      // carries on after the failure is recorded.
      ASSERT_TRUE(ConvertFieldValue(KSDB_TYPE_STRING, static_cast<uint16_t>(std::strlen(it->second) + 1), 0,
                                    field->FDataType, static_cast<uint16_t>(field->FDataSize),
                                    field->FDataDecimals, buffer))
          << field->FFieldName;
    }
    std::memcpy(field->Value(), buffer, static_cast<size_t>(std::min(field->FDataSize, kKSDBConvertBufferSize)));
  };
}

// The value of a node as text: "NULL", or its conversion to a string.
std::string ValueText(const TKSDBExprToken* t) {
  if (t->FIsNull) return "NULL";
  uint8_t buffer[kKSDBConvertBufferSize] = {};
  // Text needs no conversion. The strnlen bound stops the read at the data size when no terminator
  // comes first.
  if (t->FDataType == KSDB_TYPE_STRING || t->FDataType == KSDB_TYPE_BLOB) {
    return std::string(reinterpret_cast<const char*>(t->Value()),
                       strnlen(reinterpret_cast<const char*>(t->Value()), static_cast<size_t>(t->FDataSize)));
  }
  std::memcpy(buffer, t->Value(), static_cast<size_t>(std::min(t->FDataSize, kKSDBConvertBufferSize)));
  // This is EXPECT_TRUE because googletest's ASSERT macros return without a value and cannot be
  // used in a function that returns a string.
  EXPECT_TRUE(ConvertFieldValue(t->FDataType, static_cast<uint16_t>(t->FDataSize), t->FDataDecimals,
                                KSDB_TYPE_STRING, 513, 0, buffer));
  return reinterpret_cast<const char*>(buffer);
}

// The parser and the verifier are both gone when this returns, and only the tree lives on. Column
// types come from VerifyFixtureField, so an expression can use just the columns listed in
// FixtureFields.
Tree Prepared(const std::string& text) {
  Tree t = Parse(text, kSql, KSDB_SQLPARSE);
  TKSDBExpressionVerifier v(nullptr);
  v.SetErrorCode(KSDB_SQLPARSE);
  v.SetErrorContext("SQL statement");
  v.SetOnVerifyField(VerifyFixtureField);
  v.VerifyExpression(t.get(), false, true, false);
  return t;
}

// Without a row argument every column is NULL, since RowCallback finds no entry for it. The result
// is copied into a string before the tree is freed.
std::string Eval(const std::string& text, const Row& row = {}) {
  Tree t = Prepared(text);
  EvaluateExpressionTree(t.get(), nullptr, 0, RowCallback(row));
  return ValueText(t.get());
}

struct EvalCase {
  const char* text;
  const char* result;
};

// Keys must be spelled as in the expressions, because RowCallback looks them up by exact match.
// Small is 30000 so that doubling it passes the 16-bit limit of 32767, and Big does not fit in 32
// bits.
const Row kRow = {
    {"Name", "abc"},         {"Code", "X1"},          {"Qty", "5"},
    {"Small", "30000"},      {"Cnt", "7"},            {"Big", "10000000000"},
    {"Price", "2.5"},        {"Cost", "1.25"},        {"Ratio", "0.5"},
    {"Amount", "10.00"},     {"Flag", "TRUE"},        {"OrderDate", "2024-01-31"},
    {"ShipDate", "2024-01-01"}, {"At", "10:30"},      {"Stamp", "2024-01-31 14:30"},
    {"Notes", "memo text"},  {"ID", "1"},
};

// No row is passed, so Qty, Name and the other columns are NULL throughout. The comparisons here
// answer True or False instead of NULL, and NULL equals NULL, which is why Qty IN (1, NULL) is
// True. Arithmetic on a NULL and division by zero give NULL, whereas joining text treats a NULL as
// empty.
TEST(ExprEvaluate, NullRules) {
  const EvalCase cases[] = {
      {"NULL = NULL", "True"},
      {"NULL >= NULL", "True"},
      {"NULL <= NULL", "True"},
      {"NULL > NULL", "False"},
      {"NULL <> NULL", "False"},
      {"5 = NULL", "False"},
      {"5 <> NULL", "True"},
      {"5 > NULL", "False"},
      {"Qty = NULL", "True"},
      {"Qty IS NULL", "True"},
      {"Qty IS NOT NULL", "False"},
      {"Name IS NULL", "True"},
      // A text left operand orders by its stored text, NULL or not.
      {"'abc' > Name", "True"},
      {"Name < 'a'", "True"},
      {"Qty + 1", "NULL"},
      {"Qty * 2", "NULL"},
      {"-Qty", "NULL"},
      {"'abc' + Name", "abc"},
      {"Qty IN (1, NULL)", "True"},
      {"Qty IN (1, 2)", "False"},
      {"Qty NOT IN (1, 2)", "True"},
      {"Name LIKE 'a%'", "False"},
      {"Name NOT LIKE 'a%'", "True"},
      {"Qty BETWEEN 1 AND 10", "False"},
      {"Qty NOT BETWEEN 1 AND 10", "True"},
      {"LENGTH(Name)", "0"},
      {"POS('a' IN Name)", "0"},
      {"COALESCE(Qty, NULL)", "NULL"},
      {"IFNULL(Qty THEN 0 ELSE 1)", "0"},
      {"UPPER(Name)", "NULL"},
      {"ABS(Qty)", "NULL"},
      {"ROUND(Ratio)", "NULL"},
      {"EXTRACT(YEAR FROM OrderDate)", "NULL"},
      {"7 / 0", "NULL"},
      {"7 MOD 0", "NULL"},
      {"MOD(7, 0)", "NULL"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(Eval(c.text), c.result);
  }
}

TEST(ExprEvaluate, Operators) {
  // Date differences count days and time differences count milliseconds: Stamp - OrderDate is 14.5
  // hours, or 14.5 * 3600000 = 52200000. Amount keeps its two decimals when combined with an
  // integer (30.00), but multiplying it by the constant 0.5 gives plain 5.
  const EvalCase cases[] = {
      {"7 / 2", "3.5"},
      {"7 MOD 2", "1"},
      {"-7 MOD 2", "-1"},
      {"Small + Small", "60000"},
      {"Big * 3", "30000000000"},
      {"Big + Qty", "10000000005"},
      {"Cnt - 10", "-3"},
      {"Amount * 3", "30.00"},
      {"Amount / 4", "2.50"},
      {"Amount + 1", "11.00"},
      {"Amount - Amount", "0.00"},
      {"Amount * Amount", "100.00"},
      {"Qty / Amount", "0.50"},
      {"Amount * 0.5", "5"},
      {"Price * 2", "5"},
      {"Price - Cost", "1.25"},
      {"OrderDate - ShipDate", "30"},
      {"OrderDate - 30", "2024-01-01"},
      {"30 + ShipDate", "2024-01-31"},
      {"At + 60000", "10:31"},
      {"At - At", "0"},
      {"Stamp + 1000", "2024-01-31 14:30:01"},
      {"Stamp - Stamp", "0"},
      {"Stamp - OrderDate", "52200000"},
      {"Name + '-' + Code", "abc-X1"},
      {"Flag = 5", "True"},
      {"Flag = 0", "False"},
      {"Qty = 5.0", "True"},
      {"Amount = 10", "True"},
      {"Amount > 9.99", "True"},
      {"Big > Qty", "True"},
      {"Cnt < Small", "True"},
      {"OrderDate > ShipDate", "True"},
      {"OrderDate = '2024-01-31'", "True"},
      {"Stamp > OrderDate", "True"},
      {"At = '10:30'", "True"},
      {"Name = 'abc' AND Qty > 4", "True"},
      {"Name = 'x' OR Qty > 4", "True"},
      {"NOT (Qty > 4)", "False"},
      {"Name > 'abb'", "True"},
      {"Name LIKE 'a_c'", "True"},
      {"Name LIKE '%b%'", "True"},
      {"Name LIKE 'A%'", "False"},
      {"UPPER(Name) LIKE 'A%'", "True"},
      {"'a%c' LIKE 'a\\%c' ESCAPE '\\'", "True"},
      {"Qty IN (1, 5)", "True"},
      {"Qty BETWEEN 5 AND 5", "True"},
      {"Name BETWEEN 'a' AND 'b'", "True"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(Eval(c.text, kRow), c.result);
  }
}

TEST(ExprEvaluate, Functions) {
  // Text functions with an empty result give NULL, as LEFT('abc', 0) shows. The hex literals are
  // split because B and b are hex digits and would otherwise join the escape. Weeks follow ISO
  // 8601, so 2021-01-03 is in week 53 and 2024-12-30 in week 1, and DAYOFWEEK gives 3 for a
  // Wednesday. HOURSFROMMSECS returns what is left after whole days: 90000000 ms is 25 hours,
  // hence 1. ROUND takes halves away from zero.
  const EvalCase cases[] = {
      {"UPPER(Name)", "ABC"},
      {"LOWER('\xC0" "B')", "\xE0" "b"},
      {"SUBSTRING('abcdef' FROM 3 FOR 2)", "cd"},
      {"SUBSTRING('abcdef' FROM 7)", "NULL"},
      {"SUBSTRING('abcdef' FROM 0 FOR 2)", "ab"},
      {"SUBSTRING('abcdef', 4)", "def"},
      {"LEFT('abc', 5)", "abc"},
      {"LEFT('abc', 0)", "NULL"},
      {"RIGHT('abc', 5)", "NULL"},
      {"RIGHT('abc', 2)", "bc"},
      {"REPEAT('ab' FOR 3)", "ababab"},
      {"REPEAT('ab' FOR 0)", "NULL"},
      {"CONCAT('a' WITH 'b')", "ab"},
      {"REPLACE('a' WITH 'o' IN 'banana')", "bonono"},
      {"REPLACE('an' WITH '' IN 'banana')", "ba"},
      {"POS('an' IN 'banana')", "2"},
      {"POSITION('x' IN 'banana')", "0"},
      {"OCCURS('an' IN 'banana')", "2"},
      {"LENGTH('banana')", "6"},
      {"TRIM(BOTH 'x' FROM 'xxaxx')", "a"},
      {"TRIM(LEADING 'x' FROM 'xxaxx')", "axx"},
      {"RTRIM('a  ')", "a"},
      {"ALLTRIM('  ')", "NULL"},
      {"CAST('12' AS INTEGER)", "12"},
      {"CAST('x' AS INTEGER)", "NULL"},
      {"CAST(Qty AS VARCHAR(3))", "5"},
      {"CAST(12345 AS CHAR(3))", "123"},
      {"CAST(Stamp AS DATE)", "2024-01-31"},
      {"CAST(Amount AS FLOAT)", "10"},
      {"CAST('2.345' AS DECIMAL(10, 4))", "2.3450"},
      {"EXTRACT(YEAR FROM OrderDate)", "2024"},
      {"EXTRACT(MONTH FROM Stamp)", "1"},
      {"EXTRACT(DAY FROM OrderDate)", "31"},
      {"EXTRACT(HOUR FROM Stamp)", "14"},
      {"EXTRACT(MINUTE FROM At)", "30"},
      {"EXTRACT(HOUR FROM OrderDate)", "0"},
      {"EXTRACT(YEAR FROM At)", "0"},
      {"EXTRACT(DAYOFWEEK FROM OrderDate)", "3"},
      {"EXTRACT(DAYOFYEAR FROM '2024-12-31')", "366"},
      {"EXTRACT(WEEK FROM '2021-01-03')", "53"},
      {"EXTRACT(WEEK FROM '2024-12-30')", "1"},
      {"EXTRACT(WEEK FROM '2024-01-01')", "1"},
      {"EXTRACT(MSECOND FROM '10:30:05.250')", "250"},
      {"DAYSFROMMSECS(90000000)", "1"},
      {"HOURSFROMMSECS(90000000)", "1"},
      {"YEARSFROMMSECS(31536000000 * 2)", "2"},
      {"IF(Qty > 1 THEN 'big' ELSE 'small')", "big"},
      {"IF(Qty > 9, 'big', 'small')", "small"},
      {"IFNULL(Qty THEN 0 ELSE Qty + 1)", "6"},
      {"COALESCE(NULL, 5)", "5"},
      {"NULLIF(5, 5)", "NULL"},
      {"NULLIF(5, 6)", "5"},
      {"CASE Qty WHEN 1 THEN 'one' WHEN 5 THEN 'five' END", "five"},
      {"CASE WHEN Qty > 9 THEN 'big' END", "NULL"},
      {"CASE WHEN Qty > 9 THEN 'big' ELSE 'small' END", "small"},
      {"ABS(-5)", "5"},
      {"ABS(0 - Amount)", "10.00"},
      {"ABS(Cnt)", "7"},
      {"ROUND(2.5)", "3"},
      {"ROUND(-2.5)", "-3"},
      {"ROUND(CAST('2.345' AS DECIMAL(10, 4)) TO 2)", "2.3500"},
      {"ROUND(7)", "7"},
      {"TRUNCATE(2.567, 2)", "2.56"},
      {"TRUNC(-2.5)", "-2"},
      {"MOD(Big, 3)", "1"},
      {"SIGN(-2.5)", "-1"},
      {"SIGN(Amount)", "1"},
      {"CEILING(2.1)", "3"},
      {"FLOOR(-2.1)", "-3"},
      {"SQRT(16)", "4"},
      {"POWER(2 TO 10)", "1024"},
      {"LOG(0)", "NULL"},
      {"ACOS(2)", "NULL"},
      {"EXP(0)", "1"},
      {"LOG10(1000)", "3"},
      {"DEGREES(PI)", "180"},
      {"ATAN2(1, 1) * 4", "3.14159265358979"},
      {"RAND(1)", "0"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(Eval(c.text, kRow), c.result);
  }
}

TEST(ExprEvaluate, ClockAndGuidFunctions) {
  std::string guid = Eval("CURRENT_GUID");
  // A fatal check, since the lines below index into the string. The 38 characters are the usual 36
  // of a GUID plus two braces, which puts the first hyphen at index 9, after the brace and eight
  // digits.
  ASSERT_EQ(guid.size(), 38u);
  EXPECT_EQ(guid.front(), '{');
  EXPECT_EQ(guid.back(), '}');
  EXPECT_EQ(guid[9], '-');
  EXPECT_NE(guid, Eval("CURRENT_GUID"));
  EXPECT_EQ(Eval("CURRENT_DATE = CAST(CURRENT_TIMESTAMP AS DATE)"), "True");
  // std::stod throws on text that is not a number, so a "NULL" result would fail here as well.
  // Without a range the value is a fraction, unlike RAND(1), which gives 0.
  double r = std::stod(Eval("RAND()"));
  EXPECT_GE(r, 0.0);
  EXPECT_LT(r, 1.0);
}

// These arguments raise an exception, in contrast to LOG(0) and ACOS(2) in the Functions test,
// which give NULL.
TEST(ExprEvaluate, MathFailuresAreErrors) {
  EXPECT_THROW(Eval("SQRT(-1)"), ks::Exception);
  EXPECT_THROW(Eval("CEILING(1e12)"), ks::Exception);
}

TEST(ExprEvaluate, NullValuesHoldNoBytes) {
  // The same tree over two rows: no byte of the first row's results may
  // show through the second row's NULLs.
  Tree t = Prepared("IF(Qty > 1 THEN Name + 'x' ELSE SUBSTRING(Name FROM 9))");
  Row first = {{"Qty", "5"}, {"Name", "abcdef"}};
  EvaluateExpressionTree(t.get(), nullptr, 0, RowCallback(first));
  EXPECT_EQ(ValueText(t.get()), "abcdefx");
  // Qty 0 selects the ELSE branch, and position 9 lies past the six characters of Name, so
  // SUBSTRING gives NULL.
  Row second = {{"Qty", "0"}, {"Name", "abcdef"}};
  EvaluateExpressionTree(t.get(), nullptr, 0, RowCallback(second));
  EXPECT_TRUE(t->FIsNull);
  // The loop covers the whole value buffer and not just the data size, so bytes left behind by
  // "abcdefx" would be found wherever they lie.
  for (int i = 0; i < t->ValueBufferSize(); ++i) ASSERT_EQ(t->Value()[i], 0) << i;
  // A NULL condition counts as false.
  Tree cond = Prepared("Qty > 1");
  EvaluateExpressionTree(cond.get(), nullptr, 0, RowCallback(Row{}));
  EXPECT_FALSE(KSDBIsTrue(cond.get()));
}

TEST(ExprEvaluate, Errors) {
  Tree t = Prepared("Name = 'a'");
  // Type checking has already accepted Name, so the error comes from evaluation, which has no
  // callback to fetch the column. It still carries the code that Prepared gave to the parser and
  // verifier.
  RaisedError e = Raised([&] { EvaluateExpressionTree(t.get(), nullptr, 0, nullptr); });
  EXPECT_EQ(e.code, KSDB_SQLPARSE);
  EXPECT_EQ(e.detail, "Internal error: Column \"Name\" specified illegally");
}

// A column outside any table is searched under the engine's default word
// rules (a column of a table under its table's, see the cursor's tests).
TEST(ExprEvaluate, FullTextSearchOfAValue) {
  // Unlike LIKE, the search ignores case, and a trailing * matches the start of a word. Searching
  // for 'the' is True although Notes lacks it, so that word sets no condition. TEXTOCCURS adds up
  // the hits of the separate words: one for memo and one for text make 2.
  const EvalCase cases[] = {
      {"TEXTSEARCH('ABC' IN Name)", "True"},
      {"TEXTSEARCH('ab*' IN Name)", "True"},
      {"TEXTSEARCH('abd' IN Name)", "False"},
      {"TEXTSEARCH('memo text' IN Notes)", "True"},
      {"TEXTSEARCH('the' IN Notes)", "True"},
      {"TEXTOCCURS('memo text' IN Notes)", "2"},
      {"TEXTOCCURS('te*' IN Notes)", "1"},
      {"TEXTOCCURS('x' IN Notes)", "0"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(Eval(c.text, kRow), c.result);
  }
}

TEST(ExprEvaluate, FilterOverFixtureRow) {
  TKSDBExpressionParser parser(nullptr);
  TKSDBExpressionVerifier verifier(nullptr);
  // This goes through KSDBCompileFilter instead of Prepared, so parsing and type checking happen
  // in one call. The Tree takes over the returned pointer and frees it.
  Tree t(KSDBCompileFilter(parser, verifier, "Flag AND Qty > 4 AND Name LIKE 'ab%'", "T", "",
                           VerifyFixtureField, nullptr));
  EvaluateExpressionTree(t.get(), nullptr, 0, RowCallback(kRow));
  EXPECT_TRUE(KSDBIsTrue(t.get()));
  // The copy differs from kRow in Flag alone, so the change to False can come from no other
  // operand. The same tree is evaluated again, which shows that no result is kept from the first
  // row.
  Row other = kRow;
  other["Flag"] = "FALSE";
  EvaluateExpressionTree(t.get(), nullptr, 0, RowCallback(other));
  EXPECT_FALSE(KSDBIsTrue(t.get()));
}

}  // namespace
}  // namespace ksdbtest
