/*
 * Exercises what happens to a parsed SQL expression tree after type checking: folding constants,
 * packing the tree into bytes and back, copying, comparing and printing it, and splitting import
 * text into tokens. Most fold tests parse text, verify it against the fixture columns and fold the
 * result, so a change in the parser or verifier can fail them too. The pack tests then feed folded
 * trees through pack and unpack and compare both the trees and the bytes. The last test drives the
 * same steps through the services object that the storage engine uses. Trees returned as raw
 * pointers are wrapped in Tree, or freed through the services, so that each has one owner.
 */
#include "expr_test_util.h"

namespace ksdbtest {
namespace {

constexpr TKSDBParseOptions kSql{pmAllowExtPredicates, pmAllowAggregates};

// Verification has to come before folding, because folding converts constants to the column types
// that the verifier writes into the nodes. The two false flags leave bare boolean columns
// unwrapped and parameters untyped, so the tree keeps the shape the parser gave it.
Tree CheckedTree(const std::string& text) {
  Tree t = Parse(text, kSql, KSDB_SQLPARSE);
  TKSDBExpressionVerifier v(nullptr);
  v.SetErrorCode(KSDB_SQLPARSE);
  v.SetErrorContext("SQL statement");
  v.SetOnVerifyField(VerifyFixtureField);
  v.VerifyExpression(t.get(), false, true, false);
  return t;
}

// Folding returns a new tree while the checked one dies with this function, so the result must not
// point into its source.
Tree Folded(const std::string& text, bool caseInsensitive = false, bool noPartialMatch = false) {
  Tree t = CheckedTree(text);
  return Tree(FoldExpressionConstants(t.get(), 0, caseInsensitive, noPartialMatch, nullptr));
}

// Reads the value buffer as a zero-terminated string, so it fits string constants but not numeric
// ones, whose bytes are binary.
std::string ConstText(const TKSDBExprToken* t) { return reinterpret_cast<const char*>(t->Value()); }

// A constant folded to the type of a reference that carries no value bytes
// takes the type without writing through the empty value buffer (found by
// the sanitizers).
TEST(ExprFold, ConstantTypedLikeAReferenceWithoutValueBytes) {
  Tree value = CheckedTree("2.5");
  TKSDBExprToken reference;
  reference.FTokenType = etFIELD;
  reference.FDataType = KSDB_TYPE_INTEGER;
  // A zero data size leaves the reference with an empty value buffer, and the folded constant is
  // expected to end up with an empty one as well.
  reference.SetDataSize(0);
  Tree folded(FoldConstantToken(&reference, value.get(), nullptr, 0, nullptr));
  ASSERT_NE(folded.get(), nullptr);
  EXPECT_EQ(folded->FTokenType, etCONST);
  EXPECT_EQ(folded->FDataType, KSDB_TYPE_INTEGER);
  EXPECT_EQ(folded->ValueBufferSize(), 0);
}

TEST(ExprFold, PartialMatches) {
  Tree star = Folded("Name = 'Smi*'");
  EXPECT_EQ(star->FTokenType, etCOMPARE);
  // The partial length counts the characters before the wildcard: 'Smi*' leaves the constant Smi
  // and a length of 3.
  EXPECT_EQ(star->FPartialLength, 3);
  EXPECT_FALSE(star->FCaseInsensitive);
  EXPECT_EQ(ConstText(star->FRightExpToken), "Smi");
  // With partial matching turned off the star is an ordinary character, so it stays in the
  // constant and the partial length is 0. The node still becomes a compare node.
  Tree whole = Folded("Name = 'Smi*'", false, true);
  EXPECT_EQ(whole->FTokenType, etCOMPARE);
  EXPECT_EQ(whole->FPartialLength, 0);
  EXPECT_EQ(ConstText(whole->FRightExpToken), "Smi*");
  EXPECT_TRUE(Folded("Name = 'Smi*'", true)->FCaseInsensitive);
  EXPECT_TRUE(Folded("Name = 'Smith'", true)->FCaseInsensitive);
  // An exact, case-sensitive comparison has nothing to fold into a compare node and stays binary.
  // Asking for case insensitivity is enough to change that, as the check just before shows.
  EXPECT_EQ(Folded("Name = 'Smith'")->FTokenType, etBINARY);

  Tree like = Folded("Name LIKE 'abc%'");
  EXPECT_EQ(like->FTokenType, etCOMPARE);
  // A LIKE with a single trailing percent is the same test as equality on a prefix, so it turns
  // into eoEQ with a partial length, and NOT LIKE turns into eoNE.
  EXPECT_EQ(like->FTokenOperator, eoEQ);
  EXPECT_EQ(like->FPartialLength, 3);
  EXPECT_EQ(Folded("Name NOT LIKE 'abc%'")->FTokenOperator, eoNE);
  // An underscore inside the pattern, or a percent at its front, cannot be expressed as a prefix
  // comparison, so these keep the general LIKE node.
  EXPECT_EQ(Folded("Name LIKE 'a_c%'")->FTokenType, etEXTBINARY);
  EXPECT_EQ(Folded("Name LIKE '%abc'")->FTokenType, etEXTBINARY);
  // Once C++ has read the literal, the pattern is abc, a backslash and two percents. The escaped
  // percent is a plain character and the last one is the wildcard, so the prefix is the four
  // characters abc%. The escape argument has done its work by then and is gone from the folded
  // node.
  Tree escaped = Folded("Name LIKE 'abc\\%%' ESCAPE '\\'");
  EXPECT_EQ(escaped->FTokenType, etCOMPARE);
  EXPECT_EQ(escaped->FPartialLength, 4);
  EXPECT_EQ(ConstText(escaped->FRightExpToken), "abc%");
  EXPECT_TRUE(escaped->FArgumentExpTokens.empty());
}

TEST(ExprFold, AlwaysTrueAndFalse) {
  struct Case {
    const char* text;
    bool result;
  };
  // A pattern that is nothing but wildcards matches whatever the column holds, so the comparison
  // folds to a condition on constants. The negated forms fold to false in the same way.
  const Case cases[] = {{"Name = '*'", true}, {"Name <> '*'", false}, {"Name LIKE '%'", true},
                        {"Name NOT LIKE '%%'", false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    Tree t = Folded(c.text);
    EXPECT_EQ(t->FTokenType, etBINARY);
    EXPECT_FALSE(HasFieldReference(t.get()));
    // No record and no field callback are passed. That works because the check above has
    // established that no field reference is left in the tree.
    EvaluateExpressionTree(t.get(), nullptr, 0, nullptr);
    EXPECT_EQ(KSDBIsTrue(t.get()), c.result);
  }
}

TEST(ExprFold, ConstantsTakeTheColumnsType) {
  // UPPER on both sides becomes a case-insensitive comparison, and the constant side is evaluated
  // once during folding, giving SMITH.
  Tree upper = Folded("UPPER(Name) = UPPER('smith')");
  EXPECT_TRUE(upper->FCaseInsensitive);
  EXPECT_EQ(upper->FRightExpToken->FTokenType, etCONST);
  EXPECT_EQ(ConstText(upper->FRightExpToken), "SMITH");
  // 100000 does not fit a SMALLINT, so the constant is clamped to 32767 and flagged invalid.
  // Without the flag it could not be told apart from a real 32767.
  Tree clamp = Folded("Small = 100000");
  TKSDBExprToken* c = clamp->FRightExpToken;
  EXPECT_EQ(c->FDataType, KSDB_TYPE_SMALLINT);
  EXPECT_EQ(KSDBReadValue<int16_t>(c->Value()), 32767);
  EXPECT_TRUE(c->FInvalidValue);
  // The constant may stand on either side: the unary minus and its operand collapse into one
  // left-hand constant of -5.
  Tree minus = Folded("-5 < Qty");
  EXPECT_EQ(minus->FLeftExpToken->FTokenType, etCONST);
  EXPECT_EQ(KSDBReadValue<int32_t>(minus->FLeftExpToken->Value()), -5);
  // The whole constant subtree is computed with the usual precedence: 3 * 4 is 12, plus 2 gives
  // 14.
  Tree sum = Folded("Qty = 2 + 3 * 4");
  EXPECT_EQ(KSDBReadValue<int32_t>(sum->FRightExpToken->Value()), 14);
  Tree big = Folded("Big > 1");
  EXPECT_EQ(big->FRightExpToken->FDataType, KSDB_TYPE_LARGEINT);
  // The source tree is left as it was.
  Tree source = CheckedTree("Name = 'Smi*'");
  Tree folded(FoldExpressionConstants(source.get(), 0, false, false, nullptr));
  EXPECT_EQ(source->FTokenType, etBINARY);
  EXPECT_EQ(ConstText(source->FRightExpToken), "Smi*");
}

TEST(ExprPack, RecordSizesAndRoundTrip) {
  Tree five = Parse("5");
  std::vector<uint8_t> buffer;
  // The record opens with the literal's length as a 32-bit integer, followed by its characters, so
  // offset 0 holds 1 and offset 4 holds the digit 5.
  ASSERT_EQ(PackExpressionTree(five.get(), buffer), 116);
  EXPECT_EQ(buffer.size(), 116u);
  EXPECT_EQ(KSDBReadValue<int32_t>(buffer.data()), 1);
  EXPECT_EQ(buffer[4], '5');
  Tree abc = Parse("'abc'");
  // The literal is kept with its quotes and takes five bytes instead of one, which matches the
  // growth from 116 to 120. The buffer still holds the previous record, so packing has to replace
  // its content rather than append to it.
  EXPECT_EQ(PackExpressionTree(abc.get(), buffer), 120);
  TKSDBExprToken* back = nullptr;
  EXPECT_EQ(UnpackExpressionTree(buffer.data(), static_cast<int32_t>(buffer.size()), back), 120);
  Tree unpacked(back);
  EXPECT_TRUE(KSDBExprCompareTokens(*unpacked.get(), *abc.get()));
  EXPECT_EQ(unpacked->FTokenLiteral, "'abc'");

  // Between them these texts cover a partial match, folded arithmetic, an IN list, CASE, CAST, a
  // unary minus, a NULL argument and nested function calls.
  const char* texts[] = {
      "Name = 'Smi*' AND (Qty > 2 + 3 OR Flag)",
      "CASE WHEN Qty IN (1, 2, 3) THEN UPPER(Name) ELSE SUBSTRING(Code FROM 2) END LIKE 'A%'",
      "CAST(Amount AS DECIMAL(10, 2)) BETWEEN 1 AND -Price",
      "COALESCE(NULL, Name) || TRIM(BOTH ' ' FROM Code) = 'x'",
  };
  for (const char* text : texts) {
    SCOPED_TRACE(text);
    Tree folded = Folded(text);
    std::vector<uint8_t> first, second;
    int32_t size = PackExpressionTree(folded.get(), first);
    TKSDBExprToken* tree = nullptr;
    // Unpacking returns the number of bytes it consumed. Anything other than the packed size means
    // that the two directions disagree on the layout.
    ASSERT_EQ(UnpackExpressionTree(first.data(), size, tree), size);
    Tree again(tree);
    EXPECT_TRUE(CompareExpressionTrees(again.get(), folded.get()));
    // Packing the unpacked tree again and comparing bytes also catches a packed item that the tree
    // comparison does not look at.
    EXPECT_EQ(PackExpressionTree(again.get(), second), size);
    EXPECT_EQ(first, second);
  }
}

TEST(ExprPack, LyingBuffersAreRefused) {
  Tree folded = Folded("Name = 'abc' AND Qty IN (1, 2)");
  std::vector<uint8_t> packed;
  int32_t size = PackExpressionTree(folded.get(), packed);
  // Every shorter buffer is refused.
  for (int32_t cut = 0; cut < size; cut += 7) {
    // The cut lengths run 0, 7, 14 and so on, so they fall at varying points inside the items and
    // not just on their borders. Length 0 with a real pointer is an error, unlike the null buffer
    // of size 0 further down, which yields 0.
    TKSDBExprToken* tree = nullptr;
    RaisedError e = Raised([&] { UnpackExpressionTree(packed.data(), cut, tree); });
    EXPECT_EQ(e.code, KSDB_UNCOMPRESS) << cut;
    // After a refusal the caller's pointer is still null, so there is no half-built tree for it to
    // free.
    EXPECT_EQ(tree, nullptr);
  }
  // Damaged counts and offsets are refused too.
  struct Damage {
    int32_t at;
    int32_t value;
  };
  // The root's literal is AND, so offset 11 lies past the four-byte length, its three letters and
  // four more bytes. These offsets depend on that literal and must change if the filter text gets
  // another root.
  const Damage damages[] = {
      {0, 100000},   // the literal's length
      {0, -1},
      {4 + 3 + 4, 2},  // the kind item claims two bytes
  };
  for (const auto& d : damages) {
    // Each damage goes into a fresh copy, so a refusal can be put down to that one value.
    std::vector<uint8_t> bad = packed;
    KSDBWriteValue<int32_t>(bad.data() + d.at, d.value);
    TKSDBExprToken* tree = nullptr;
    RaisedError e = Raised([&] { UnpackExpressionTree(bad.data(), size, tree); });
    EXPECT_EQ(e.code, KSDB_UNCOMPRESS) << d.at;
  }
  // An argument count the buffer cannot hold.
  std::vector<uint8_t> bad = packed;
  // The root's argument count lies 12 bytes before the end of the size reported for the root. A
  // change to the items packed after it moves this offset.
  int32_t countItem = KSDBExprTotalPackSize(folded.get()) - 12;
  KSDBWriteValue<int32_t>(bad.data() + countItem, 1000000);
  TKSDBExprToken* tree = nullptr;
  EXPECT_EQ(Raised([&] { UnpackExpressionTree(bad.data(), size, tree); }).code, KSDB_UNCOMPRESS);
  EXPECT_EQ(UnpackExpressionTree(nullptr, 0, tree), 0);
  // The storage engine's entry, which a server's packed fields pass, holds
  // to the size it is given.
  TKSDBExpressionServices& services = KSDBGetExpressionServices();
  // One missing byte is enough for a refusal, although the vector behind the pointer still holds
  // it: the size argument decides, not the memory.
  EXPECT_EQ(Raised([&] { services.UnpackExpressionTree(packed.data(), size - 1, tree); }).code, KSDB_UNCOMPRESS);
  services.UnpackExpressionTree(packed.data(), size, tree);
  Tree whole(tree);
  EXPECT_TRUE(CompareExpressionTrees(whole.get(), folded.get()));
}

TEST(ExprTree, NodesAndTheirViews) {
  TKSDBExprToken node;
  EXPECT_EQ(node.ValueBufferSize(), 1024);
  EXPECT_EQ(node.FOptimizeNumber, -1);
  // Growing to 2000 and going back to 10 ends at 1024 again, so the buffer does not drop below its
  // initial size for small values.
  node.SetDataSize(2000);
  node.SetDataSize(10);
  EXPECT_EQ(node.ValueBufferSize(), 1024);
  // Column names compare without regard to case, while string constants that differ make the trees
  // differ.
  Tree a = Parse("Name = 'x'"), b = Parse("NAME = 'x'"), c = Parse("Name = 'y'");
  EXPECT_TRUE(KSDBExprCompareTokens(*a->FLeftExpToken, *b->FLeftExpToken));
  EXPECT_FALSE(KSDBExprCompareTokens(*a->FRightExpToken, *c->FRightExpToken));
  EXPECT_TRUE(CompareExpressionTrees(a.get(), b.get()));
  EXPECT_FALSE(CompareExpressionTrees(a.get(), c.get()));
  Tree copy(CopyExpressionTree(a.get()));
  EXPECT_TRUE(CompareExpressionTrees(copy.get(), a.get()));
  // Equal content at different addresses shows a deep copy, so both trees can be freed
  // independently.
  EXPECT_NE(copy->FLeftExpToken, a->FLeftExpToken);

  TKSDBExprToken longText;
  longText.FDataType = KSDB_TYPE_STRING;
  // A string of 601 bytes is recorded as a memo BLOB, which takes a fixed eight bytes in the
  // record however long the text is.
  longText.SetDataSize(601);
  EXPECT_EQ(KSDBExprRecordDataType(&longText), KSDB_TYPE_BLOB);
  EXPECT_EQ(KSDBExprRecordSubType(&longText), KSDB_SUBTYPE_MEMO);
  EXPECT_EQ(KSDBExprRecordDataSize(&longText), 8);
  uint8_t record[8] = {};
  // The eight bytes are the length, 601, followed by the number passed in as the last argument,
  // here 7.
  KSDBExprCopyToRecordBuffer(&longText, record, 7);
  EXPECT_EQ(KSDBReadValue<int32_t>(record), 601);
  EXPECT_EQ(KSDBReadValue<uint32_t>(record + 4), 7u);

  Tree renumbered = Parse("UPPER(a) IN (1, 2) AND b = 'x'");
  // Downgrading renumbers the nodes in place, so the copy has to be taken first to have something
  // to compare with after the upgrade.
  Tree original(CopyExpressionTree(renumbered.get()));
  DowngradeExpressionTokenTypes(renumbered.get());
  // The right child of AND is b = 'x' and its left child is the column b, so 4 is the number of a
  // field reference in the downgraded scheme.
  EXPECT_EQ(renumbered->FRightExpToken->FLeftExpToken->FTokenType, 4);
  UpgradeExpressionTokenTypes(renumbered.get());
  EXPECT_TRUE(CompareExpressionTrees(renumbered.get(), original.get()));
}

TEST(ExprTree, Text) {
  // The output is normalised rather than echoed: keywords between arguments become commas, the
  // word ESCAPE disappears, and IS NULL ends in a space. The comparison is exact, so spacing
  // counts.
  const std::pair<const char*, const char*> cases[] = {
      {"a = 1 AND b IN (1, 2)", "a = 1 AND b IN (1 , 2)"},
      {"x NOT BETWEEN 1 AND 2", "x NOT BETWEEN 1 AND 2"},
      {"Name LIKE 'a%' ESCAPE '\\'", "Name LIKE 'a%' '\\'"},
      {"TRIM(LEADING 'x' FROM Name)", "TRIM(LEADING 'x',Name)"},
      {"EXTRACT(YEAR FROM d)", "EXTRACT(YEAR,d)"},
      {"-x + 1", "-x + 1"},
      {"NOT a", "NOT a"},
      {"SUBSTRING(Name FROM 2 FOR 3)", "SUBSTRING(Name,2,3)"},
      {"x IS NULL", "x IS NULL "},
  };
  for (const auto& [text, expected] : cases) EXPECT_EQ(ExpressionTreeToText(Parse(text).get()), expected);
  EXPECT_EQ(ExpressionTreeToText(CheckedTree("CAST(Qty AS INTEGER)").get()), "CAST(Qty,INTEGER)");
}

TEST(ExprTree, PartialMatchPatterns) {
  // Each row holds the pattern, the wildcard, the escape character (0 for none) and the answer. A
  // pattern qualifies when its unescaped wildcards form one run at the very end, so abc%% passes,
  // while a%c, S*i* and the empty pattern do not.
  const std::tuple<const char*, char, char, bool> cases[] = {
      {"", '%', 0, false},        {"%", '%', 0, true},         {"%%", '%', 0, true},
      {"%abc", '%', 0, false},    {"abc%", '%', 0, true},      {"abc%%", '%', 0, true},
      {"abc", '%', 0, false},     {"a%c", '%', 0, false},      {"abc\\%%", '%', '\\', true},
      {"abc\\%", '%', '\\', false}, {"Smi*", '*', 0, true},     {"S*i*", '*', 0, false},
  };
  for (const auto& [text, w, e, expected] : cases) {
    EXPECT_EQ(IsPartialMatchPattern(text, w, e), expected) << text;
  }
}

TEST(ExprImportTokenizer, Tokens) {
  TKSDBTextImportParser p(nullptr);
  p.SetFieldDelimiter(',');
  p.SetExpression("'O''Brien',42 , abc ,def\r\n\"x\"\"y\",,\tz\n");
  std::vector<std::pair<int, std::string>> tokens;
  // Kind 1 is bare text, 3 single-quoted and 4 double-quoted; other kinds are the character
  // itself, and 0 ends the input. The tokenizer leaves line counting to its caller, hence IncLine
  // on each line feed; two of them take the line from 1 to 3.
  for (int kind = p.NextToken(); kind != 0; kind = p.NextToken()) {
    tokens.emplace_back(kind, kind == 1 || kind == 3 || kind == 4 ? p.TokenAsString() : p.TokenLiteralString());
    if (kind == 10) p.IncLine();
  }
  // Doubled quotes collapse to one. Spaces before a bare value are skipped but those after it are
  // kept, and a tab belongs to the value as long as it is not the delimiter.
  std::vector<std::pair<int, std::string>> expected = {
      {3, "O'Brien"}, {',', ","}, {1, "42 "}, {',', ","}, {1, "abc "}, {',', ","}, {1, "def"},
      {13, "\r"},     {10, "\n"}, {4, "x\"y"}, {',', ","}, {',', ","}, {1, "\tz"}, {10, "\n"},
  };
  EXPECT_EQ(tokens, expected);
  EXPECT_EQ(p.CurLine(), 3);
  EXPECT_EQ(p.NextToken(), 0);
  // A tab delimiter separates values.
  p.SetFieldDelimiter('\t');
  p.SetExpression("a b\tc");
  EXPECT_EQ(p.NextToken(), 1);
  // With a tab as delimiter the space inside the value is kept, and the tab comes back as a token
  // of its own.
  EXPECT_EQ(p.TokenAsString(), "a b");
  EXPECT_EQ(p.NextToken(), '\t');
}

TEST(ExprImportTokenizer, UnterminatedQuote) {
  TKSDBTextImportParser p(nullptr);
  p.SetErrorCode(KSDB_IMPORTERROR);
  p.SetErrorContext("import data");
  p.SetErrorTableName("People");
  p.SetFieldDelimiter(',');
  p.SetExpression("a,b\r\n1,'abc\r\n");
  RaisedError e = Raised([&] {
    for (int kind = p.NextToken(); kind != 0; kind = p.NextToken()) {
      if (kind == 10) p.IncLine();
    }
  });
  EXPECT_EQ(e.code, KSDB_IMPORTERROR);
  EXPECT_EQ(e.detail, "Expected ' but instead found 'ab in import data");
  // The position is that of the opening quote: one line feed was counted before it, and it is the
  // third character of its line.
  EXPECT_EQ(e.line, 2);
  EXPECT_EQ(e.column, 3);
  EXPECT_EQ(e.message,
            "KSDB Engine Error # 11309 An error occurred during the import into the table 'People' - Expected ' "
            "but instead found 'ab in import data");
  RaisedError invalid = Raised([&] { p.InvalidError("Too many values"); });
  EXPECT_EQ(invalid.detail, "Too many values in import data");
}

TEST(ExprServices, InstalledForTheStorageEngine) {
  TKSDBExpressionServices& services = KSDBGetExpressionServices();
  // Both accessors must return the same object, which shows that the expression engine's services
  // are the ones installed.
  EXPECT_EQ(&services, &KSDBExpressionEngineServices());
  std::unique_ptr<TKSDBExprParser> parser = services.CreateParser(nullptr);
  parser->FErrorCode = KSDB_INVALIDFILTER;
  parser->FErrorContext = "filter expression";
  parser->SetExpression("Qty IS NULL OR Qty > 4", 1, 1);
  // The first token has to be read before ParseExpression1, which starts from the current token.
  parser->NextToken();
  TKSDBExprToken* tree = parser->ParseExpression1(KSDB_PARSE_EXTENDED_PREDICATES);
  std::unique_ptr<TKSDBExprVerifier> verifier = services.CreateVerifier(nullptr);
  verifier->FErrorCode = KSDB_INVALIDFILTER;
  verifier->FOnVerifyField = VerifyFixtureField;
  verifier->VerifyExpression(tree, true, true, false);
  int calls = 0;
  // The callback stands in for a record: it clears the null flag and writes 5 into the node. It
  // captures nothing and receives the counter through the context pointer.
  auto field = [](const void*, TKSDBExprToken* node, void* context) {
    ++*static_cast<int*>(context);
    node->FIsNull = false;
    KSDBWriteValue<int32_t>(node->Value(), 5);
  };
  services.EvaluateExpressionTree(tree, nullptr, 0, field, &calls);
  EXPECT_TRUE(KSDBIsTrue(tree));
  // Qty is fetched once per reference. With 5 the IS NULL side is false, so the right side has to
  // be evaluated, and 5 > 4 makes the whole true.
  EXPECT_EQ(calls, 2);
  void* packed = nullptr;
  int32_t size = services.PackExpressionTree(tree, packed);
  EXPECT_GT(size, 0);
  // The packed block belongs to the caller and is released with free, so the service must allocate
  // it with the matching C allocator.
  std::free(packed);
  uint8_t buffer[kKSDBConvertBufferSize] = {};
  KSDBWriteValue<int32_t>(buffer, 70000);
  EXPECT_TRUE(services.ConvertFieldValue(KSDB_TYPE_INTEGER, 4, 0, KSDB_TYPE_SMALLINT, 2, 0, buffer));
  // Conversion happens in place and keeps the low 16 bits: 70000 - 65536 = 4464. It reports
  // success, unlike folding, which clamps an oversized constant and flags it.
  EXPECT_EQ(KSDBReadValue<int16_t>(buffer), 4464);
  services.FreeExpressionTree(tree);
  // The tree pointer is taken by reference and reset, so a stale pointer is not left behind.
  EXPECT_EQ(tree, nullptr);
  // A parameter marker in a filter is refused through the same entry.
  parser->SetExpression("Qty = ?", 1, 1);
  parser->NextToken();
  EXPECT_EQ(Raised([&] { parser->ParseExpression1(KSDB_PARSE_EXTENDED_PREDICATES); }).detail,
            "Invalid expression ? found  in filter expression");
}

}  // namespace
}  // namespace ksdbtest
