/*
 * Checks the types that the verifier assigns to expressions and the errors it raises, using the
 * shared fixture columns. Expressions go in by two routes: Checked parses and verifies them as
 * SQL, while Filter compiles them as a table filter, which also requires a boolean result and
 * rewrites bare boolean operands. The verifier writes its findings into the tree itself, so the
 * tests read type, size and scale from the nodes afterwards. Expected sizes and field numbers
 * follow from the fixture's column definitions and change with them.
 */
#include "expr_test_util.h"

namespace ksdbtest {
namespace {

// The parameter option is needed by the tests that place question marks in an expression.
constexpr TKSDBParseOptions kSql{pmAllowExtPredicates, pmAllowAggregates, pmAllowAllFields,
                                 pmAllowParameters};

// Parses and checks Text over the fixture fields as an SQL expression.
Tree Checked(const std::string& text, bool setupParameters = false, bool transformBooleans = false) {
  // Parsing and verification use the same error code, so a failure in either step surfaces as an
  // SQL error.
  Tree t = Parse(text, kSql, KSDB_SQLPARSE);
  TKSDBExpressionVerifier v(nullptr);
  v.SetErrorCode(KSDB_SQLPARSE);
  v.SetErrorContext("SQL statement");
  v.SetOnVerifyField(VerifyFixtureField);
  v.VerifyExpression(t.get(), transformBooleans, true, setupParameters);
  return t;
}

// Compiles Text as a table filter over the fixture fields.
Tree Filter(const std::string& text) {
  TKSDBExpressionParser parser(nullptr);
  TKSDBExpressionVerifier verifier(nullptr);
  // Compiling returns a raw root pointer, which Tree takes over. A caller that drops the result,
  // as the error tests do, therefore leaks nothing.
  return Tree(KSDBCompileFilter(parser, verifier, text, "T", "", VerifyFixtureField, nullptr));
}

// Expected properties of the root node after verification; the nodes below it are not compared.
struct TypeCase {
  const char* text;
  uint8_t type;
  uint8_t subType;
  int32_t size;
  uint8_t decimals;
};

TEST(ExprTypeCheck, ResultTypes) {
  const uint8_t S = KSDB_TYPE_STRING, D = KSDB_TYPE_DATE, B = KSDB_TYPE_BLOB, BO = KSDB_TYPE_BOOLEAN,
                SI = KSDB_TYPE_SMALLINT, I = KSDB_TYPE_INTEGER, F = KSDB_TYPE_FLOAT, BC = KSDB_TYPE_BCD,
                LI = KSDB_TYPE_LARGEINT, TI = KSDB_TYPE_TIME;
  // String sizes include the terminator: Name holds 30 characters, so Name || Name is 30 + 30 + 1
  // = 61, and REPEAT of two characters three times is 7. IF takes its longest branch, 6 + 1 = 7.
  // SUBSTRING keeps the size of its source, 6 for Code, whatever count is asked for. Integer sums
  // widen by one step, integer division gives a float, and BCD keeps its scale until a float
  // operand such as 1.5 joins in.
  const TypeCase cases[] = {
      {"OrderDate - 30", D, 0, 4, 0},
      {"OrderDate - ShipDate", I, 0, 4, 0},
      {"Stamp - OrderDate", F, 0, 8, 0},
      {"30 + OrderDate", D, 0, 4, 0},
      {"At + 1000", TI, 0, 4, 0},
      {"SUM(Small)", I, 0, 4, 0},
      {"SUM(Qty)", LI, 0, 8, 0},
      {"AVG(Ratio)", F, 0, 8, 0},
      {"MIN(ID)", I, 0, 4, 0},
      {"MAX(Amount)", BC, 0, 34, 2},
      {"COUNT(*)", I, 0, 4, 0},
      {"STDDEV(Qty)", F, 0, 8, 0},
      {"Price * 2", F, KSDB_SUBTYPE_MONEY, 8, 0},
      {"Price - Cost", F, KSDB_SUBTYPE_MONEY, 8, 0},
      {"Name + Notes", B, KSDB_SUBTYPE_MEMO, 38, 0},
      {"Name || Name", S, 0, 61, 0},
      {"Small + Small", I, 0, 4, 0},
      {"Small + Big", LI, 0, 8, 0},
      {"Qty / 2", F, 0, 8, 0},
      {"Qty / Amount", BC, 0, 34, 2},
      {"Amount * 3", BC, 0, 34, 2},
      {"Amount + 1.5", F, 0, 8, 0},
      {"Qty MOD 2", I, 0, 4, 0},
      {"MOD(Big, 2)", LI, 0, 8, 0},
      {"Qty > 1 AND Flag", BO, 0, 2, 0},
      {"Name LIKE 'a%'", BO, 0, 2, 0},
      {"UPPER(Name)", S, 0, 31, 0},
      {"LOWER(Notes)", B, KSDB_SUBTYPE_MEMO, 8, 0},
      {"SUBSTRING(Code FROM 1 FOR 2)", S, KSDB_SUBTYPE_FIXED, 6, 0},
      {"LENGTH(Name)", I, 0, 4, 0},
      {"CONCAT(Name WITH Code)", S, 0, 36, 0},
      {"REPEAT('ab' FOR 3)", S, 0, 7, 0},
      {"TRIM(BOTH ' ' FROM Code)", S, KSDB_SUBTYPE_FIXED, 6, 0},
      {"IF(Qty > 1 THEN 'a' ELSE 'abcdef')", S, 0, 7, 0},
      {"COALESCE(NULL, Name)", S, 0, 31, 0},
      {"IFNULL(Qty THEN 0 ELSE Big)", LI, 0, 8, 0},
      {"NULLIF(Qty, 0)", I, 0, 4, 0},
      {"CASE WHEN Qty > 1 THEN Qty ELSE Big END", LI, 0, 8, 0},
      {"CAST(Qty AS DECIMAL(10, 4))", BC, 0, 34, 4},
      {"CAST(Qty AS GUID)", S, KSDB_SUBTYPE_GUID, 39, 0},
      {"CAST(Name AS CHAR(5))", S, KSDB_SUBTYPE_FIXED, 6, 0},
      {"EXTRACT(YEAR FROM OrderDate)", I, 0, 4, 0},
      {"EXTRACT(HOUR FROM '10:30')", I, 0, 4, 0},
      {"ROUND(Amount, 1)", BC, 0, 34, 2},
      {"CEILING(Ratio)", LI, 0, 8, 0},
      {"ABS(Small)", SI, 0, 2, 0},
      {"SIGN(Ratio)", I, 0, 4, 0},
      {"-Price", F, KSDB_SUBTYPE_MONEY, 8, 0},
      {"NOT Flag", BO, 0, 2, 0},
      {"POWER(2 TO 10)", F, 0, 8, 0},
      {"CURRENT_GUID", S, 0, 39, 0},
      {"DAYSFROMMSECS(Big)", I, 0, 4, 0},
  };
  for (const auto& c : cases) {
    // Names the expression in a failure message, which would otherwise show bare type numbers from
    // one of many rows.
    SCOPED_TRACE(c.text);
    Tree t = Checked(c.text);
    EXPECT_EQ(t->FDataType, c.type);
    EXPECT_EQ(t->FSubType, c.subType);
    EXPECT_EQ(t->FDataSize, c.size);
    EXPECT_EQ(t->FDataDecimals, c.decimals);
  }
}

TEST(ExprTypeCheck, DateLiteralsBecomeDates) {
  // The verifier converts the string constant itself, so its type, size and value bytes all
  // change.
  Tree t = Checked("OrderDate = '2024-01-31'");
  TKSDBExprToken* right = t->FRightExpToken;
  EXPECT_EQ(right->FDataType, KSDB_TYPE_DATE);
  EXPECT_EQ(right->FDataSize, 4);
  // 2024-01-31 is 45,322 days after 1899-12-30.
  EXPECT_EQ(KSDBReadValue<int32_t>(right->Value()), 693594 + 45322);
  Tree between = Checked("At BETWEEN '08:00' AND '17:30'");
  EXPECT_EQ(between->GetArgumentExpToken(2)->FDataType, KSDB_TYPE_TIME);
  // Times are milliseconds since midnight: 17.5 hours * 3600 * 1000 = 63,000,000. Argument 2 is
  // the upper bound of BETWEEN.
  EXPECT_EQ(KSDBReadValue<int32_t>(between->GetArgumentExpToken(2)->Value()), 63000000);
  // Without a column to take a type from, the string gets its type from its own form: a date here,
  // a time in the '10:30' case above.
  Tree extract = Checked("EXTRACT(MONTH FROM '2024-05-06')");
  EXPECT_EQ(extract->GetArgumentExpToken(0)->FDataType, KSDB_TYPE_DATE);
}

// Operands of AND, OR and NOT, as well as a lone column, are wrapped as a comparison with TRUE. IS
// NULL already is a condition and stays as it is.
TEST(ExprTypeCheck, FilterBooleanRewrite) {
  EXPECT_EQ(Shape(Filter("Flag").get()), "(= [Flag] TRUE)");
  EXPECT_EQ(Shape(Filter("Qty AND Flag").get()), "(AND (= [Qty] TRUE) (= [Flag] TRUE))");
  EXPECT_EQ(Shape(Filter("NOT Flag").get()), "(NOT (= [Flag] TRUE))");
  EXPECT_EQ(Shape(Filter("Name IS NULL OR Flag").get()), "(OR (IS NULL [Name] NULL) (= [Flag] TRUE))");
  Tree t = Filter("Flag");
  EXPECT_EQ(t->FLeftExpToken->FFieldNumber, 11);
  // The wrapping puts a new node above the column, so the column's parent link has to be moved to
  // it. Code that climbs from a node to its parent would otherwise miss the comparison.
  EXPECT_EQ(t->FLeftExpToken->FUpperExpToken, t.get());
}

TEST(ExprTypeCheck, ParameterTyping) {
  // The parameter takes the type and the scale of the column on the other side, here BCD with two
  // decimals.
  Tree eq = Checked("? = Amount", true);
  EXPECT_EQ(eq->FLeftExpToken->FDataType, KSDB_TYPE_BCD);
  EXPECT_EQ(eq->FLeftExpToken->FDataDecimals, 2);
  // Arguments of functions are typed even without the setup flag, because the function itself
  // dictates the type: a string of 512 for UPPER, integers for the bounds of SUBSTRING.
  Tree upper = Checked("UPPER(?)");
  EXPECT_EQ(upper->GetArgumentExpToken(0)->FDataType, KSDB_TYPE_STRING);
  EXPECT_EQ(upper->GetArgumentExpToken(0)->FDataSize, 512);
  Tree sub = Checked("SUBSTRING(Name FROM ? FOR ?)");
  EXPECT_EQ(sub->GetArgumentExpToken(1)->FDataType, KSDB_TYPE_INTEGER);
  EXPECT_EQ(sub->GetArgumentExpToken(2)->FDataSize, 4);
  // Neither side has a type to lend to the other, so inference must fail instead of picking a
  // default.
  RaisedError e = Raised([] { Checked("? = ?", true); });
  EXPECT_EQ(e.detail, "Cannot infer parameter type in SQL statement");
}

struct ErrorCase {
  const char* text;
  const char* detail;
};

TEST(ExprTypeCheck, FilterErrorTexts) {
  // The type lists depend on the operation as well as on the operand. Ordering two booleans is
  // refused with a list that lacks Boolean, and a picture column compares with nothing but NULL.
  // CHAR(0) and CHAR(513) lie just outside the permitted range of 1 to 512, and WIDECHAR has a
  // lower limit, as 257 is already refused. Messages are compared whole, so a type added to a list
  // changes several rows.
  const ErrorCase cases[] = {
      {"Qty + 'a' = 1",
       "Expected NULL, SmallInt, Word, AutoInc, Integer, LargeInt, Currency, Float, BCD, Date, Time, "
       "or Timestamp expression but instead found 'a' in filter expression"},
      {"Name + 1 = 'a'",
       "Expected NULL, FixedChar, GUID, String, Memo, or BLOB expression but instead found 1 in filter "
       "expression"},
      {"Name AND Flag", "Expected NULL, Boolean expression but instead found Name in filter expression"},
      {"Flag > TRUE",
       "Expected NULL, FixedChar, GUID, String, Bytes, VarBytes, SmallInt, Word, AutoInc, Integer, "
       "LargeInt, Currency, Float, BCD, Date, Time, Timestamp, Memo, or BLOB expression but instead "
       "found Flag in filter expression"},
      {"OrderDate = '31/01/2024'",
       "Expected NULL, Date, Time, or Timestamp expression but instead found '31/01/2024' in filter "
       "expression"},
      {"OrderDate = At", "Expected NULL, Date, or Timestamp expression but instead found At in filter expression"},
      {"Picture = 'x'", "Expected NULL expression but instead found 'x' in filter expression"},
      {"Nope = 1", "Expected column name but instead found Nope in filter expression"},
      {"NOT Name", "Expected NULL, Boolean expression but instead found Name in filter expression"},
      {"IF(Qty > 1, NULL, NULL) = 1",
       "At least one of the IF expression arguments must be a non-NULL value in filter expression"},
      {"CAST(Qty AS CHAR(0)) = 'a'",
       "Length argument must be greater than 0 and less than or equal to 512 in filter expression"},
      {"CAST(Qty AS CHAR(513)) = 'a'",
       "Length argument must be greater than 0 and less than or equal to 512 in filter expression"},
      {"CAST(Qty AS WIDECHAR(257)) = 'a'",
       "Length argument must be greater than 0 and less than or equal to 512 in filter expression"},
      {"CAST(Qty AS DECIMAL(10, 5)) = 1",
       "Scale argument must be an integer less than or equal to 4 but greater than or equal to 0 in "
       "filter expression"},
      {"CAST(Name AS DATE) = CAST(Flag AS DATE)",
       "Expected NULL, FixedChar, String, Bytes, VarBytes, Date, or Timestamp expression but instead "
       "found Flag in filter expression"},
      {"TEXTSEARCH('a' IN 'b')", "Expected column name but instead found 'b' in filter expression"},
      {"LASTAUTOINC(Name) = 1", "Expected constant value but instead found Name in filter expression"},
      {"SUBSTRING(Name FROM 'a') = 'b'",
       "Expected NULL, SmallInt, Word, AutoInc, Integer, or LargeInt expression but instead found 'a' in "
       "filter expression"},
      {"Name", "filter expression must be a boolean expression"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    // A row whose filter compiles without an error fails on the code comparison that follows.
    RaisedError e = Raised([&] { Filter(c.text); });
    EXPECT_EQ(e.code, KSDB_INVALIDFILTER);
    EXPECT_EQ(e.detail, c.detail);
  }
  // Errors carry the offending node's position.
  RaisedError e = Raised([] { Filter("Qty = 1 AND\n  Nope = 2"); });
  // The second line starts with two spaces, so Nope begins at column 3. Both numbers count from 1.
  EXPECT_EQ(e.line, 2);
  EXPECT_EQ(e.column, 3);
  // A binary BLOB compared with NULL passes when unknown types are allowed.
  EXPECT_NO_THROW(Filter("Raw = NULL"));
}

}  // namespace
}  // namespace ksdbtest
