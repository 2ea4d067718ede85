/*
 * Checks the expression token on its own, then the replaceable expression services behind it.
 * Buffer sizing, arguments, bitmaps, comparison and copying need no services, while parsing,
 * verifying and evaluating run through a test double that a scope object installs. One tree takes
 * the whole path: the parser builds it, the verifier types its fields through a callback, and the
 * evaluator loads field values from a record through another callback and leaves the result in the
 * root token.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <string>

#include "engine/storage/ksdben.h"
#include "engine/storage/ksdblb/bitmap.h"
#include "tests/engine/storage/ksdben/expression_double.h"

namespace ksdb {
namespace {

TEST(ExprToken, ValueBufferRuleAndArguments) {
  TKSDBExprToken node;
  EXPECT_EQ(node.ValueBufferSize(), 1024);
  EXPECT_EQ(node.FDataSize, 0);
  EXPECT_EQ(node.FDataType, 0);
  EXPECT_EQ(node.FOptimizeNumber, -1);
  EXPECT_EQ(node.Value()[1023], 0);
  // A size above 1024 sets the buffer to that size, a smaller nonzero one gets 1024, and zero
  // leaves no buffer: 2000 gives 2000, 10 gives 1024, 0 gives 0 and a null Value().
  node.SetDataSize(2000);
  EXPECT_EQ(node.ValueBufferSize(), 2000);
  node.SetDataSize(10);
  EXPECT_EQ(node.ValueBufferSize(), 1024);
  EXPECT_EQ(node.FDataSize, 10);
  node.SetDataSize(0);
  EXPECT_EQ(node.ValueBufferSize(), 0);
  EXPECT_EQ(node.Value(), nullptr);

  TKSDBExprToken a, b;
  EXPECT_EQ(node.GetArgumentExpToken(5), nullptr);
  // Setting index 2 in an empty list grows it to three entries and leaves nulls in the gap.
  // Reading past the end, as with index 5 above, also gives null.
  node.SetArgumentExpToken(2, &a);
  EXPECT_EQ(node.FArgumentExpTokens.size(), 3u);
  EXPECT_EQ(node.GetArgumentExpToken(0), nullptr);
  EXPECT_EQ(node.GetArgumentExpToken(2), &a);

  // The first call returns true and a repeat returns false; Bitmap() can then be used until
  // FreeBitmap makes it null.
  EXPECT_TRUE(b.CheckBitmap());
  EXPECT_FALSE(b.CheckBitmap());
  b.Bitmap()->SetBit(7);
  EXPECT_TRUE(b.Bitmap()->BitSet(7));
  b.FreeBitmap();
  EXPECT_EQ(b.Bitmap(), nullptr);
}

TEST(ExprToken, CompareAndCopyValues) {
  TKSDBExprToken node;
  const struct {
    uint8_t type;
    int64_t mine, other;
    bool equal;
  } cases[] = {
      {KSDB_TYPE_INTEGER, 7, 7, true},   {KSDB_TYPE_INTEGER, 7, 8, false},
      {KSDB_TYPE_BOOLEAN, 1, 5, true},   {KSDB_TYPE_BOOLEAN, 0, 5, false},
      {KSDB_TYPE_SMALLINT, -2, -2, true}, {KSDB_TYPE_LARGEINT, 1LL << 40, 1LL << 40, true},
      {KSDB_TYPE_TIME, 100, 100, false},  // never equal
  };
  for (const auto& c : cases) {
    node.FDataType = c.type;
    // Eight bytes are copied whatever the type, so the narrower types find their value in the low
    // bytes, which come first on a little-endian machine.
    std::memcpy(node.Value(), &c.mine, 8);
    EXPECT_EQ(node.CompareValue(&c.other, 8), c.equal) << int(c.type) << " " << c.mine;
  }
  node.FDataType = KSDB_TYPE_STRING;
  node.SetDataSize(4);
  std::memcpy(node.Value(), "abc", 4);
  EXPECT_TRUE(node.CompareValue("abc", 4));
  // The data size of 4 counts the terminator, so the same letters with length 3 are unequal.
  EXPECT_FALSE(node.CompareValue("abc", 3));
  EXPECT_FALSE(node.CompareValue("abd", 4));

  TKSDBExprToken copy;
  node.FIsNull = true;
  copy.CopyValue(node);
  EXPECT_EQ(copy.FDataType, KSDB_TYPE_STRING);
  EXPECT_EQ(copy.FDataSize, 4);
  EXPECT_TRUE(copy.FIsNull);
  EXPECT_STREQ(reinterpret_cast<const char*>(copy.Value()), "abc");
}

TEST(ExpressionServices, RaiseUntilInstalled) {
  EXPECT_FALSE(KSDBHasExpressionServices());
  try {
    KSDBGetExpressionServices();
    FAIL();
  } catch (const EKSDBEngineError& e) {
    EXPECT_EQ(e.ErrorCode(), KSDB_SQLEXEC);
  }
}

// A record of the double's test table: Name (string) and Age (integer).
struct Row {
  std::string name;
  int32_t age;
};

TEST(ExpressionServices, TestDoubleParsesChecksAndEvaluates) {
  kstest::ExpressionDoubleScope scope;
  TKSDBExpressionServices& services = KSDBGetExpressionServices();
  auto parser = services.CreateParser(nullptr);
  // Set before parsing, because a syntax error is raised with this code and table name, as the end
  // of the test checks.
  parser->FErrorCode = KSDB_INVALIDFILTER;
  parser->FErrorTableName = "Person";
  parser->SetExpression("Age >= 7 AND NOT (Name = 'Ann')", 1, 1);
  // Loads the first token; ParseExpression1 starts from the current one.
  parser->NextToken();
  TKSDBExprToken* tree = parser->ParseExpression1(KSDB_PARSE_EXTENDED_PREDICATES);

  auto verifier = services.CreateVerifier(nullptr);
  verifier->FErrorCode = KSDB_INVALIDFILTER;
  verifier->FOnVerifyField = [](TKSDBExprToken* node) {
    if (node->FFieldName == "Name") node->FDataType = KSDB_TYPE_STRING;
    else if (node->FFieldName == "Age") node->FDataType = KSDB_TYPE_INTEGER;
    else return false;
    return true;
  };
  verifier->VerifyExpression(tree, true, false, true);
  EXPECT_EQ(tree->FDataType, KSDB_TYPE_BOOLEAN);
  EXPECT_TRUE(services.HasFieldReference(tree));

  auto fieldValue = [](const void* record, TKSDBExprToken* node, void*) {
    const Row& row = *static_cast<const Row*>(record);
    node->FIsNull = false;
    if (node->FFieldName == "Name") {
      // The size is set before Value() is called, since resizing can change the buffer.
      node->SetDataSize(static_cast<int32_t>(row.name.size() + 1));
      std::memcpy(node->Value(), row.name.c_str(), row.name.size() + 1);
    } else {
      node->SetDataSize(4);
      std::memcpy(node->Value(), &row.age, 4);
    }
  };
  // Ann fails on the name, Cal on the age, and Dee passes at the boundary, 7 >= 7.
  const struct {
    Row row;
    bool expected;
  } rows[] = {{{"Ann", 9}, false}, {{"Ben", 9}, true}, {{"Cal", 6}, false}, {{"Dee", 7}, true}};
  for (const auto& r : rows) {
    services.EvaluateExpressionTree(tree, &r.row, 0, fieldValue, nullptr);
    uint16_t result = 0;
    // A boolean result is 16 bits wide.
    std::memcpy(&result, tree->Value(), 2);
    EXPECT_EQ(result != 0, r.expected) << r.row.name;
  }
  services.FreeExpressionTree(tree);
  EXPECT_EQ(tree, nullptr);

  parser->SetExpression("Age >", 1, 1);
  parser->NextToken();
  try {
    parser->ParseExpression1(0);
    FAIL();
  } catch (const EKSDBEngineError& e) {
    EXPECT_EQ(e.ErrorCode(), KSDB_INVALIDFILTER);
    EXPECT_EQ(e.ErrorTableName(), "Person");
  }
}

}  // namespace
}  // namespace ksdb
