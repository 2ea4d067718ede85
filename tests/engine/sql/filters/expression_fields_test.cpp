// Expression fields of a cursor's field mapping: every record read and every
// field put shows the computed values, a null result leaves the field blank
// and a result of another type is converted to the field's.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "engine/sql/ksdbexpr.h"
#include "tests/support/ksdb_tables.h"
#include "tests/support/temp_dir.h"

namespace kstest {
namespace {

using namespace ksdb;
using namespace kstest::tables;

// Each test calls Map to add computed fields behind the stored ones, then reads them through the
// cursor with Text and Number. The fixture owns the expression trees, while the mapping only holds
// pointers to them, so they have to outlive the cursor.
class ExpressionFieldsTest : public ::testing::Test {
 public:
  void SetUp() override {
    session = std::make_unique<TSession>(dir.path());
    CreateClubTable(session->Db(), "Club");
    c = session->Open("Club", true);
    for (const TClubber& m : std::vector<TClubber>{{"ada", 1, 10}, {"", 2, 20}, {"cy", 3, 30}}) {
      std::vector<uint8_t> r = ClubRecord(*c, m);
      c->AppendRecord(r.data());
    }
  }
  // The cursor goes first because its field mapping still points at the trees; freeing them
  // earlier would leave it with dangling pointers.
  void TearDown() override {
    c->Destroy();
    for (TKSDBExprToken* t : trees) FreeExpressionTree(t);
    session.reset();
  }

  // Text checked against the stored fields, as the SQL layer prepares the
  // trees of computed result columns.
  TKSDBExprToken* Tree(const std::string& text) {
    TKSDBExpressionParser parser(nullptr);
    parser.SetErrorCode(KSDB_INVALIDFILTER);
    parser.SetExpression(text, 1, 1);
    parser.NextToken();
    TKSDBExprToken* tree = parser.ParseExpression1(TKSDBParseOptions{});
    TKSDBExpressionVerifier verifier(nullptr);
    verifier.SetErrorCode(KSDB_INVALIDFILTER);
    // Binds a field name in the text to its number, type and size, which the verifier needs to
    // check the operand types.
    verifier.SetOnVerifyField([this](TKSDBExprToken* node) {
      const TKSDBFieldDefinition* d = c->GetPhysicalFieldDefinitionByName(node->FFieldName);
      node->FFieldNumber = d->FieldNum;
      node->FDataType = d->DataType;
      node->SetDataSize(d->DataSize);
      return true;
    });
    verifier.VerifyExpression(tree, true, true, true);
    trees.push_back(tree);
    return tree;
  }

  // The stored fields, then one computed field per (name, type, text).
  struct TComputed {
    std::string Name;
    uint8_t Type;
    uint16_t Length;
    std::string Text;
  };
  // Copies the fields the cursor has now and numbers the computed ones on from there: after Name,
  // Code and Points the first becomes field 4. The layout is worked out once the list is complete,
  // just before the cursor takes it.
  void Map(const std::vector<TComputed>& computed) {
    std::vector<TKSDBFieldDefinition> fields;
    for (int pos = 1; pos <= c->FieldCount(); ++pos) fields.push_back(*c->GetFieldDefinition(pos));
    uint16_t num = static_cast<uint16_t>(fields.size());
    for (const TComputed& e : computed) {
      TKSDBFieldDefinition f = MakeField(++num, e.Name, e.Type, e.Length);
      f.ExpressionField = true;
      f.ExpressionTokens = Tree(e.Text);
      fields.push_back(f);
    }
    LayOutFields(fields);
    c->SetFieldMapping(fields);
  }

  // Gives a blank field a marker of its own, so that a test can tell it from an empty string.
  std::string Text(const uint8_t* r, int32_t pos) {
    char value[64] = {};
    bool blank = false;
    c->GetField(pos, r, value, blank);
    return blank ? "<blank>" : std::string(value);
  }
  template <class T>
  T Number(const uint8_t* r, int32_t pos, bool& blank) {
    T value{};
    c->GetField(pos, r, &value, blank);
    return value;
  }

  TempDir dir;
  std::unique_ptr<TSession> session;
  TKSDBCursor* c = nullptr;
  std::vector<TKSDBExprToken*> trees;
};

TEST_F(ExpressionFieldsTest, EveryRecordReadShowsItsComputedValues) {
  Map({{"Double", KSDB_TYPE_INTEGER, 0, "Points * 2"},
       {"Shout", KSDB_TYPE_STRING, 20, "UPPER(Name) + '!'"},
       {"Wide", KSDB_TYPE_LARGEINT, 0, "Code + Points"}});
  // Allocated after Map, so RecordSize is asked for with the computed fields in place.
  std::vector<uint8_t> r(c->RecordSize());
  struct TWant {
    int32_t Double;
    std::string Shout;
    int64_t Wide;
  };
  // Concatenation takes a blank name as empty text.
  const std::vector<TWant> want = {{20, "ADA!", 11}, {40, "!", 22}, {60, "CY!", 33}};
  for (bool backwards : {false, true}) {
    std::vector<TWant> got;
    if (backwards) {
      c->SetToEnd();
    } else {
      c->SetToBegin();
    }
    while ((backwards ? c->GetPriorRecord(r.data()) : c->GetNextRecord(r.data())) == 0) {
      bool blank = true;
      // A braced list is evaluated left to right, so blank ends up holding the state of Wide, the
      // last field read.
      TWant w{Number<int32_t>(r.data(), 4, blank), Text(r.data(), 5), Number<int64_t>(r.data(), 6, blank)};
      EXPECT_FALSE(blank);
      got.push_back(w);
    }
    ASSERT_EQ(got.size(), want.size()) << backwards;
    for (size_t i = 0; i < want.size(); ++i) {
      // Backwards, the expected rows are taken from the end: i = 0 is compared with want[2], the
      // record with code 3, whose values are 60, "CY!" and 33.
      const TWant& e = want[backwards ? want.size() - 1 - i : i];
      EXPECT_EQ(got[i].Double, e.Double) << i << " " << backwards;
      EXPECT_EQ(got[i].Shout, e.Shout) << i << " " << backwards;
      EXPECT_EQ(got[i].Wide, e.Wide) << i << " " << backwards;
    }
  }
}

// Works on a record buffer alone, without storing it: each put must bring the computed fields in
// that buffer up to date.
TEST_F(ExpressionFieldsTest, PuttingAStoredFieldRecomputesAndComputedFieldsStayReadOnly) {
  Map({{"Double", KSDB_TYPE_INTEGER, 0, "Points * 2"}, {"Shout", KSDB_TYPE_STRING, 6, "UPPER(Name) + '!'"}});
  std::vector<uint8_t> r(c->RecordSize());
  c->InitRecord(r.data());
  const int32_t points = 7;
  c->PutField(3, r.data(), &points);
  // UPPER(Name) + '!' yields the nine characters "ABCDEFGH!", of which the six-character field
  // Shout keeps "ABCDEF".
  c->PutField(1, r.data(), "abcdefgh");
  bool blank = true;
  EXPECT_EQ(Number<int32_t>(r.data(), 4, blank), 14);
  // A result longer than the field is cut to it.
  EXPECT_EQ(Text(r.data(), 5), "ABCDEF");
  const int32_t other = 99;
  // The put to a computed field has no effect: Double stays at 7 * 2 = 14 and does not become 99.
  c->PutField(4, r.data(), &other);
  EXPECT_EQ(Number<int32_t>(r.data(), 4, blank), 14);
  // A null pointer blanks Points. The product with a null operand is null as well, so Double turns
  // blank and reads as 0.
  c->PutField(3, r.data(), nullptr);
  EXPECT_EQ(Number<int32_t>(r.data(), 4, blank), 0);
  EXPECT_TRUE(blank);
}

}  // namespace
}  // namespace kstest
