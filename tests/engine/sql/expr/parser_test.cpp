/*
 * Checks how expression text becomes tokens, trees, typed constants and errors, without type
 * checking or evaluating anything. Parse runs a fresh parser over the text and raises an error if
 * any token is left over, so a matching result also means that the whole text was used. Shape
 * flattens a tree into a string for comparison, and Raised captures the code, text and position of
 * an engine error. The option sets decide which constructs are accepted, so the same text can be
 * valid in one test and an error in another.
 */
#include "expr_test_util.h"

namespace ksdbtest {
namespace {

// The narrower set: aggregates, parameters, a bare * and table qualifiers are refused, as the
// error cases for SUM(x), ?, * and t.a show.
constexpr TKSDBParseOptions kFilter{pmAllowExtPredicates};
constexpr TKSDBParseOptions kSql{pmAllowExtPredicates, pmAllowAggregates, pmAllowAllFields,
                                 pmAllowParameters, pmAllowTableQualifier};

// Cases that name no options are parsed as a filter, and those needing SQL constructs pass kSql.
struct ShapeCase {
  const char* text;
  const char* shape;
  TKSDBParseOptions options = kFilter;
};

TEST(ExprParser, TreeShapes) {
  // The operator's literal is kept as written, so "< >" stays apart from "<>". The type length of
  // VARCHAR(10) becomes an argument of CAST, while the WEEK of EXTRACT does not appear among the
  // arguments. RTRIM(Name) gains a blank as its first argument, hence three spaces in a row. CASE
  // x WHEN 1 turns into the condition x = 1, with conditions in one list and results in another,
  // and a missing ELSE adds a NULL result. For a quoted file path, only the base name remains as
  // the alias.
  const ShapeCase cases[] = {
      {"a = 1", "(= [a] 1)"},
      {"a = 1 -- note", "(= [a] 1)"},
      {"a /* x */ = 1", "(= [a] 1)"},
      {"a\r\n=\n1", "(= [a] 1)"},
      {"Name = 'It''s'", "(= [Name] 'It''s')"},
      {"a < > b", "(< > [a] [b])"},
      {"a >< b", "(>< [a] [b])"},
      {"a < b", "(< [a] [b])"},
      {"a <= 1 AND b >= 2 OR c <> 3", "(OR (AND (<= [a] 1) (>= [b] 2)) (<> [c] 3))"},
      {"a OR b AND c", "(OR [a] (AND [b] [c]))"},
      {"NOT a = 1", "(NOT (= [a] 1))"},
      {"a + b * c - d", "(- (+ [a] (* [b] [c])) [d])"},
      {"x || y", "(|| [x] [y])"},
      {"3-1", "(- 3 1)"},
      {"-5 < x", "(< (- 5) [x])"},
      {"a MOD 2 = 1", "(= (MOD [a] 2) 1)"},
      {"x IS NULL", "(IS NULL [x] NULL)"},
      {"x IS NOT NULL", "(IS NOT NULL [x] NULL)"},
      {"Name LIKE 'a%' ESCAPE '\\'", "(LIKE [Name] 'a%' '\\')"},
      {"Name NOT LIKE 'a%'", "(NOT LIKE [Name] 'a%')"},
      {"Qty BETWEEN 1 AND 10", "(BETWEEN [Qty] 1 10)"},
      {"Qty NOT IN (1, 2, 3)", "(NOT IN [Qty] 1 2 3)"},
      {"UPPER(Name) = 'X'", "(= (UPPER [Name]) 'X')"},
      {"UPPER((a = b))", "(UPPER (= [a] [b]))"},
      {"SUBSTRING(Name FROM 2 FOR 3)", "(SUBSTRING [Name] 2 3)"},
      {"substring(Name, 2)", "(substring [Name] 2)"},
      {"LEFT(Name, 2)", "(LEFT [Name] 2)"},
      {"TRIM(LEADING 'x' FROM Name)", "(TRIM 'x' [Name])"},
      {"RTRIM(Name)", "(RTRIM   [Name])"},
      {"EXTRACT(WEEK FROM OrderDate)", "(EXTRACT [OrderDate])"},
      {"CAST(Qty AS VARCHAR(10))", "(CAST [Qty] 10)"},
      {"CAST(Amount AS DECIMAL)", "(CAST [Amount])"},
      {"REPLACE('a' WITH 'b' IN Name)", "(REPLACE 'a' 'b' [Name])"},
      {"POSITION('a' IN Name)", "(POSITION 'a' [Name])"},
      {"ROUND(x TO 2)", "(ROUND [x] 2)"},
      {"ROUND(x, (-2))", "(ROUND [x] (- 2))"},
      {"IF(Qty > 1 THEN 'a' ELSE 'b')", "(IF (> [Qty] 1) 'a' 'b')"},
      {"COALESCE(a, b, 1)", "(COALESCE [a] [b] 1)"},
      {"NULLIF(a, 0)", "(NULLIF [a] 0)"},
      {"CASE x WHEN 1 THEN 'a' WHEN 2 THEN 'b' END",
       "(CASE (CASE (= [x] 1) (= [x] 2)) (CASE 'a' 'b' NULL))"},
      {"CASE WHEN a > 1 THEN 2 ELSE 3 END", "(CASE (CASE (> [a] 1)) (CASE 2 3))"},
      {"PI + CURRENT_DATE()", "(+ (PI) (CURRENT_DATE))"},
      {"RAND(RANGE 10)", "(RAND 10)"},
      {"TRUE", "TRUE"},
      {"NULL", "NULL"},
      {"[Left] + \"Sign\"", "(+ [Left] [Sign])"},
      {"t.a = 1", "(= [t.a] 1)", kSql},
      {"[My Table].[My Col] = 1", "(= [My Table.My Col] 1)", kSql},
      {"[data/Person.dat].Name", "[Person.Name]", kSql},
      {"COUNT(*) > 1", "(> (COUNT [*]) 1)", kSql},
      {"t.*", "[t.*]", kSql},
      {"? = a", "(= ? [a])", kSql},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    Tree t = Parse(c.text, c.options);
    EXPECT_EQ(Shape(t.get()), c.shape);
  }
}

// The selector x is written once but needed in both conditions. One node shared by the two would
// be reached twice by code that walks or frees the tree, so the pointers must differ.
TEST(ExprParser, CaseConditionsOwnTheirSelectorCopies) {
  Tree t = Parse("CASE x WHEN 1 THEN 'a' WHEN 2 THEN 'b' END");
  TKSDBExprToken* conditions = t->GetArgumentExpToken(0);
  TKSDBExprToken* results = t->GetArgumentExpToken(1);
  // Fatal, because the lines below fetch conditions by index. The results hold one entry more than
  // the conditions, the NULL that stands in for the missing ELSE.
  ASSERT_EQ(KSDBArgCount(conditions), 2);
  EXPECT_EQ(KSDBArgCount(results), 3);
  EXPECT_NE(conditions->GetArgumentExpToken(0)->FLeftExpToken,
            conditions->GetArgumentExpToken(1)->FLeftExpToken);
  EXPECT_TRUE(results->GetArgumentExpToken(2)->FIsNull);
}

TEST(ExprParser, OperatorsAndLiterals) {
  // NOT binds more loosely than IS NULL, so it is the root and the NULL test is its operand.
  Tree t = Parse("NOT x IS NULL");
  EXPECT_EQ(t->FTokenOperator, eoNOT);
  TKSDBExprToken* is = t->FLeftExpToken;
  EXPECT_EQ(is->FTokenType, etBINARY);
  // IS NULL is stored as an ordinary equality with a NULL constant on the right. It can therefore
  // be told from "=" by its literal, not by its operator.
  EXPECT_EQ(is->FTokenOperator, eoEQ);
  EXPECT_TRUE(is->FRightExpToken->FIsNull);
  // The empty literal matters to Shape, which prints NULL for a null constant whose literal is
  // empty.
  EXPECT_EQ(is->FRightExpToken->FTokenLiteral, "");
  // From here on, different spellings must lead to one operator: >< to eoNE, || to eoADD and CEIL
  // to eoCEILING. Each temporary Tree lives until its statement ends, so reading through it is
  // valid.
  EXPECT_EQ(Parse("x >< y")->FTokenOperator, eoNE);
  EXPECT_EQ(Parse("x || y")->FTokenOperator, eoADD);
  EXPECT_EQ(Parse("EXTRACT(DAYOFYEAR FROM d)")->FTokenOperator, eoEXTRACTDAYOFYEAR);
  EXPECT_EQ(Parse("CEIL(x)")->FTokenOperator, eoCEILING);
  EXPECT_EQ(Parse("ALLTRIM(x)")->FTokenOperator, eoTRIMBOTH);
  EXPECT_EQ(Parse("Name NOT BETWEEN 'a' AND 'b'")->FTokenOperator, eoNOTBETWEEN);
  // A unary node's literal is its sign and its operand's literal.
  EXPECT_EQ(Parse("-x")->FTokenLiteral, "-x");
  // Positions are 1-based and follow line breaks.
  Tree multi = Parse("a = 1\n  AND b = 2");
  // A binary node takes the position of its operator. AND follows two blanks on the second line,
  // giving column 3, and the constant 2 at the end of that line is at column 11.
  EXPECT_EQ(multi->FLine, 2);
  EXPECT_EQ(multi->FColumn, 3);
  EXPECT_EQ(multi->FRightExpToken->FRightExpToken->FColumn, 11);
}

// The size is in bytes and, for text, includes the terminator, so 'abc' has size 4.
struct ConstCase {
  const char* text;
  uint8_t type;
  int32_t size;
  bool isNull;
};

TEST(ExprParser, ConstantTypes) {
  // A whole number takes the smallest type here that holds it: 2147483647 is the top of the 32-bit
  // range, one more needs LARGEINT, and 23 digits pass 64 bits and become FLOAT. An empty string
  // is NULL yet keeps its string type and a size of 1, while the word NULL has neither type nor
  // size.
  const ConstCase cases[] = {
      {"2147483647", KSDB_TYPE_INTEGER, 4, false},
      {"2147483648", KSDB_TYPE_LARGEINT, 8, false},
      {"12345678901234567890123", KSDB_TYPE_FLOAT, 8, false},
      {".5", KSDB_TYPE_FLOAT, 8, false},
      {"1e-3", KSDB_TYPE_FLOAT, 8, false},
      {"'abc'", KSDB_TYPE_STRING, 4, false},
      {"''", KSDB_TYPE_STRING, 1, true},
      {"#65", KSDB_TYPE_STRING, 2, false},
      {"TRUE", KSDB_TYPE_BOOLEAN, 2, false},
      {"NULL", 0, 0, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    Tree t = Parse(c.text);
    EXPECT_EQ(t->FTokenType, etCONST);
    EXPECT_EQ(t->FDataType, c.type);
    EXPECT_EQ(t->FDataSize, c.size);
    EXPECT_EQ(t->FIsNull, c.isNull);
  }
  // These look at the stored value instead of the type: the bytes of a number, the character made
  // from a code, and quotes that were doubled in the text collapsing into one.
  EXPECT_EQ(KSDBReadValue<int64_t>(Parse("2147483648")->Value()), 2147483648LL);
  EXPECT_DOUBLE_EQ(KSDBReadValue<double>(Parse("1e-3")->Value()), 0.001);
  EXPECT_STREQ(reinterpret_cast<const char*>(Parse("#65")->Value()), "A");
  EXPECT_STREQ(reinterpret_cast<const char*>(Parse("'It''s'")->Value()), "It's");
  EXPECT_EQ(Parse("\"a\"\"b\"")->FFieldName, "a\"b");
  // Blanks just inside the brackets are dropped, and those between the letters stay.
  EXPECT_EQ(Parse("[ a b ]")->FFieldName, "a b");
}

// Drives the scanner directly through ReadToken, so sequences that no valid expression could
// contain can be checked too.
TEST(ExprParser, ScannerTokens) {
  TKSDBExpressionParser p(nullptr);
  p.SetExpression("[a]]b] 12abc 1.2.3 3-1 x!$@y", 1, 1);
  std::vector<std::pair<int, std::string>> tokens;
  while (p.ReadToken() != tkEnd) tokens.emplace_back(p.Token(), p.TokenLiteralString());
  // A single-character token uses the character itself as its code. Doubling ] does not escape it:
  // the name ends at the first one, and the second is a token of its own. The scanner accepts
  // 1.2.3 as one number, which the parser then refuses, as the error cases show.
  std::vector<std::pair<int, std::string>> expected = {
      {tkBracketName, "[a]"}, {']', "]"},        {tkSymbol, "b"},       {']', "]"},
      {tkInteger, "12"},      {tkSymbol, "abc"}, {tkFloat, "1.2.3"},    {tkInteger, "3"},
      {'-', "-"},             {tkInteger, "1"},  {tkSymbol, "x!$@y"},
  };
  EXPECT_EQ(tokens, expected);
  // Past the end the scanner keeps returning the end.
  EXPECT_EQ(p.ReadToken(), tkEnd);
  EXPECT_EQ(p.ReadToken(), tkEnd);
}

// Line and column are 1-based and give the place the error reports, which is not always the start
// of the text.
struct ErrorCase {
  const char* text;
  const char* detail;
  int32_t line;
  int32_t column;
  TKSDBParseOptions options = kFilter;
};

TEST(ExprParser, FilterErrorTexts) {
  // When something is missing at the end, the column is one past the text: "a = (1" has six
  // characters and reports 7. Empty braces as options switch off IS NULL and NOT LIKE, which
  // kFilter allows. The two blanks after "found" in some texts are part of the comparison and must
  // stay.
  const ErrorCase cases[] = {
      {"a = (1", "Missing ) in filter expression", 1, 7},
      {"a = 1 /* open", "Expected / but instead found 1 /* open in filter expression", 1, 5},
      {"'abc", "Expected ' but instead found 'ab in filter expression", 1, 1},
      {"a = \"b\nc", "Expected \" but instead found \" in filter expression", 1, 5},
      {"#300", "Expected character constant but instead found #300 in filter expression", 1, 1},
      {"x = #", "Expected character constant but instead found # in filter expression", 1, 5},
      {"1.2.3", "Expected numeric expression but instead found 1.2.3 in filter expression", 1, 1},
      {"- -1", "Expected expression but instead found - in filter expression", 1, 3},
      {"x | y", "Expected | but instead found y in filter expression", 1, 5},
      {"t.a = 1", "Invalid expression . found  in filter expression", 1, 2},
      {"x IS NULL", "Invalid expression IS NULL found  in filter expression", 1, 3, {}},
      {"x NOT LIKE 'a'", "Invalid expression NOT LIKE found  in filter expression", 1, 3, {}},
      {"x IS 1", "Expected NULL or NOT but instead found 1 in filter expression", 1, 6},
      {"x NOT = 1", "Expected expression but instead found = in filter expression", 1, 7},
      {"x BETWEEN 1 OR 2", "Expected AND but instead found OR in filter expression", 1, 13},
      {"CAST(a AS VARCHAR)", "Expected ( but instead found ) in filter expression", 1, 18},
      {"CAST(a AS NUMBER(5))", "Expected SQL data type but instead found NUMBER in filter expression", 1, 11},
      {"CAST(a TO INTEGER)", "Expected AS or , but instead found TO in filter expression", 1, 8},
      {"UPPER(a = b)", "Expected ) but instead found = in filter expression", 1, 9},
      {"ROUND(x, -2)", "Expected expression but instead found - in filter expression", 1, 10},
      {"LEFT(x WITH 2)", "Expected FOR or , but instead found WITH in filter expression", 1, 8},
      {"TRIM(x FROM y)", "Expected LEADING, TRAILING, or BOTH but instead found x in filter expression", 1, 6},
      {"EXTRACT(CENTURY FROM d)",
       "Expected YEAR, MONTH, WEEK, DAY, DAYOFWEEK, DAYOFYEAR, HOUR, MINUTE, SECOND, or MSECOND but "
       "instead found CENTURY in filter expression",
       1, 9},
      {"Left + 1", "Expected ( but instead found + in filter expression", 1, 6},
      {"SUM(x) > 1", "Invalid expression SUM found  in filter expression", 1, 1},
      {"   ", "Missing expression in filter expression", 1, 4},
      {"? = 1", "Invalid expression ? found  in filter expression", 1, 1},
      {"* = 1", "Invalid expression * found  in filter expression", 1, 1},
      {"CASE x WHEN 1 'a' END", "Expected THEN but instead found 'a' in filter expression", 1, 15},
      {"CASE x THEN 1 END", "Expected WHEN but instead found THEN in filter expression", 1, 8},
      {"CASE WHEN x THEN 1", "Missing END in filter expression", 1, 19},
      {"a = 1 b = 2", "Invalid expression b found  in filter expression", 1, 7},
      {"a = 1\nAND (b", "Missing ) in filter expression", 2, 7},
      {"COUNT(* + 1) > 0", "Invalid expression * + found  in filter expression", 1, 7,
       {pmAllowExtPredicates, pmAllowAggregates}},
      {"t.* = 1", "Invalid expression * found  in filter expression", 1, 3,
       {pmAllowTableQualifier}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    // Raised records a failure of its own when nothing is thrown, and the code then stays 0, so a
    // text that parses by mistake is reported here.
    RaisedError e = Raised([&] { Parse(c.text, c.options); });
    EXPECT_EQ(e.code, KSDB_INVALIDFILTER);
    EXPECT_EQ(e.detail, c.detail);
    EXPECT_EQ(e.line, c.line);
    EXPECT_EQ(e.column, c.column);
    // The same texts as SQL carry 11949 and the statement's context.
    RaisedError sql = Raised([&] { Parse(c.text, c.options, KSDB_SQLPARSE); });
    std::string detail = c.detail;
    // The context comes last in the message, so rfind picks the right spot, and 17 is the length
    // of "filter expression". An expected text without that phrase would make replace throw
    // std::out_of_range.
    detail.replace(detail.rfind("filter expression"), 17, "SQL statement");
    EXPECT_EQ(sql.code, KSDB_SQLPARSE);
    EXPECT_EQ(sql.detail, detail);
    EXPECT_EQ(sql.line, c.line);
    EXPECT_EQ(sql.column, c.column);
  }
}

// The detail tested above is only the middle of the full message. The code decides what surrounds
// it: 10051 names the table, while 11949 leaves it out although Parse sets a table name both
// times. The position is added at the end.
TEST(ExprParser, ErrorMessagesCarryTheCodesFrame) {
  RaisedError filter = Raised([] { Parse("a = (1"); });
  EXPECT_EQ(filter.message,
            "KSDB Engine Error # 10051 Filter error for the table 'T' - Missing ) in filter "
            "expression at line 1, column 7");
  RaisedError sql = Raised([] { Parse("UPPER(a = b)", kSql, KSDB_SQLPARSE); });
  EXPECT_EQ(sql.code, KSDB_SQLPARSE);
  EXPECT_EQ(sql.message,
            "KSDB Engine Error # 11949 SQL parsing error - Expected ) but instead found = in SQL "
            "statement at line 1, column 9");
}

TEST(ExprParser, DataTypes) {
  // The argument count includes the value being cast, so a plain type gives 1, CHAR(5) gives 2 and
  // DECIMAL(10, 2) gives 3.
  struct Case {
    const char* text;
    uint8_t type;
    uint8_t subType;
    int32_t args;
  };
  // INT IDENTITY and AUTOINC must agree in type and subtype, and the lower-case bit shows that
  // type names may be written in either case. CHAR, WIDECHAR and GUID share the string type and
  // differ in subtype alone.
  const Case cases[] = {
      {"CAST(a AS INTEGER)", KSDB_TYPE_INTEGER, 0, 1},
      {"CAST(a AS INT IDENTITY)", KSDB_TYPE_INTEGER, KSDB_SUBTYPE_AUTOINC, 1},
      {"CAST(a AS AUTOINC)", KSDB_TYPE_INTEGER, KSDB_SUBTYPE_AUTOINC, 1},
      {"CAST(a AS DECIMAL(10, 2))", KSDB_TYPE_BCD, 0, 3},
      {"CAST(a AS MONEY)", KSDB_TYPE_FLOAT, KSDB_SUBTYPE_MONEY, 1},
      {"CAST(a AS CHAR(5))", KSDB_TYPE_STRING, KSDB_SUBTYPE_FIXED, 2},
      {"CAST(a AS WIDECHAR(5))", KSDB_TYPE_STRING, KSDB_SUBTYPE_WIDE, 2},
      {"CAST(a AS GUID)", KSDB_TYPE_STRING, KSDB_SUBTYPE_GUID, 1},
      {"CAST(a AS VARBINARY(8))", KSDB_TYPE_VARBYTES, 0, 2},
      {"CAST(a AS MEMO)", KSDB_TYPE_BLOB, KSDB_SUBTYPE_MEMO, 1},
      {"CAST(a AS GRAPHIC)", KSDB_TYPE_BLOB, KSDB_SUBTYPE_GRAPHIC, 1},
      {"CAST(a AS bit)", KSDB_TYPE_BOOLEAN, 0, 1},
      {"CAST(a AS TIMESTAMP)", KSDB_TYPE_TIMESTAMP, 0, 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    Tree t = Parse(c.text);
    // No verifier has run, so the type and subtype seen on the CAST node were set by the parser
    // from the type name. The column a needs no definition.
    EXPECT_EQ(t->FDataType, c.type);
    EXPECT_EQ(t->FSubType, c.subType);
    EXPECT_EQ(KSDBArgCount(t.get()), c.args);
  }
}

}  // namespace
}  // namespace ksdbtest
