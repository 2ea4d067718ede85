// The grammar half of TKSDBExprParser: the eight levels, the primaries, the
// built-in function forms and the SQL data types.
#include <charconv>
#include <cstring>
#include <limits>

#include "engine/sql/ksdbexpr/glue.h"
#include "engine/sql/ksdbexpr/parser.h"
#include "engine/sql/ksdbexpr/prepare.h"
#include "engine/sql/ksdbexpr/raise.h"
#include "engine/storage/ksdblb/text.h"

namespace ksdb {

namespace {

// Frees a partly built tree when an error passes through a level.
class TreeGuard {
 public:
  explicit TreeGuard(TKSDBExprToken* t = nullptr) : t_(t) {}
  ~TreeGuard() {
    if (t_ != nullptr) FreeExpressionTree(t_);
  }
  TreeGuard(const TreeGuard&) = delete;
  TreeGuard& operator=(const TreeGuard&) = delete;
  TKSDBExprToken* get() const { return t_; }
  TKSDBExprToken* operator->() const { return t_; }
  // Overwrites the pointer and frees nothing, so the guard must be empty at this point; the level
  // loops call left.release() before left.reset(node.release()).
  void reset(TKSDBExprToken* t) { t_ = t; }
  TKSDBExprToken* release() {
    TKSDBExprToken* t = t_;
    t_ = nullptr;
    return t;
  }

 private:
  TKSDBExprToken* t_;
};

// Cuts bytes up to 32 from both ends; a text made only of such bytes gives an empty string. The
// casts keep bytes from 128 up, which would be negative, and so be cut, where char is signed.
std::string Trim(const std::string& s) {
  size_t b = 0, e = s.size();
  while (b < e && static_cast<unsigned char>(s[b]) <= 32) ++b;
  while (e > b && static_cast<unsigned char>(s[e - 1]) <= 32) --e;
  return s.substr(b, e - b);
}

void SetType(TKSDBExprToken* t, uint8_t type, int32_t size) {
  t->FDataType = type;
  t->SetDataSize(size);
}

bool IsAggregateName(const std::string& name, TKSDBExprOperator& op) {
  op = GetAggregateOperator(name);
  return op != eoNOTDEFINED;
}

}  // namespace

// Callers write through Value() right after this, so dataSize must cover the whole value, for a
// string with its terminating zero: 'abc' needs 4. The node is returned without a guard; callers
// add one before NextToken in case that raises.
TKSDBExprToken* TKSDBExpressionParser::NewConstant(uint8_t dataType, int32_t dataSize) {
  TKSDBExprToken* t = GetNewExpToken();
  t->FTokenType = etCONST;
  t->FDataType = dataType;
  t->SetDataSize(dataSize);
  return t;
}

// Refuses a star as the left operand of an operator, as in * + 1 or T.* = 2. Right operands need
// no such check, because they are parsed without pmAllowAllFields.
void TKSDBExpressionParser::CheckNotAllFields(TKSDBExprToken* left) {
  if (left == nullptr || left->FTokenType != etFIELD || left->FFieldName != "*") return;
  // A star operand is always the latest one parsed: report from it on.
  FSaveTokenPtr = FStarPtr;
  KSDBExprRaise(FErrorCode,
                "Invalid expression " + SaveTokenLiteralString() + " found " + " in " + FErrorContext,
                FStarLine, FStarColumn, FErrorTableName, FErrorDBName);
}

// Must run while the star is still the current token; by the time CheckNotAllFields reports it,
// the scan has moved on to the operator.
void TKSDBExpressionParser::NoteStar() {
  FStarPtr = FTokenPtr;
  FStarLine = CurLine();
  FStarColumn = CurColumn();
}

void TKSDBExpressionParser::RequireOpen() { ErrorIfNotSkipToken('('); }
void TKSDBExpressionParser::RequireClose() { ErrorIfNotSkipToken(')'); }

// Takes the word or a comma and consumes it, so POS('a' IN s) and POS('a', s) give the same tree.
// Anything else raises an error that names expected.
void TKSDBExpressionParser::ParseSeparator(const char* keyword, const char* expected) {
  if (CheckTokenSymbol(keyword) || CheckToken(',')) {
    NextToken();
    return;
  }
  ExpectedExpressionError(expected, false);
}

// Of the numeric flags only KSDB_PARSE_EXTENDED_PREDICATES is carried over; the other options stay
// as a default TKSDBParseOptions has them.
TKSDBExprToken* TKSDBExpressionParser::ParseExpression1(uint32_t parseOptions) {
  TKSDBParseOptions options;
  if (parseOptions & KSDB_PARSE_EXTENDED_PREDICATES) options = options.With(pmAllowExtPredicates);
  return ParseExpression1(options);
}

// The levels run from the loosest binding to the tightest, and each asks the next one for its
// operands, so a OR b AND c becomes OR(a, AND(b, c)). The loop makes each finished node the left
// operand of the next: a OR b OR c groups as (a OR b) OR c, without deeper recursion in the
// parser.
TKSDBExprToken* TKSDBExpressionParser::ParseExpression1(TKSDBParseOptions options) {
  TreeGuard left(ParseExpression2(options));
  while (CheckTokenSymbol("OR")) {
    CheckNotAllFields(left.get());
    CountOperator();
    MarkSaveToken();
    TreeGuard node(GetNewExpToken());
    node->FTokenType = etBINARY;
    node->FTokenOperator = eoOR;
    SetType(node.get(), KSDB_TYPE_BOOLEAN, 2);
    // From here the node owns the left operand, so the guard on the node frees both if the right
    // operand fails to parse. NextToken waits until the node exists, so that the node is made
    // while the operator is still the current token.
    node->FLeftExpToken = left.release();
    NextToken();
    node->FRightExpToken = ParseExpression2(options.Without(pmAllowAllFields));
    left.reset(node.release());
  }
  return left.release();
}

TKSDBExprToken* TKSDBExpressionParser::ParseExpression2(TKSDBParseOptions options) {
  TreeGuard left(ParseExpression3(options));
  while (CheckTokenSymbol("AND")) {
    CheckNotAllFields(left.get());
    CountOperator();
    MarkSaveToken();
    TreeGuard node(GetNewExpToken());
    node->FTokenType = etBINARY;
    node->FTokenOperator = eoAND;
    SetType(node.get(), KSDB_TYPE_BOOLEAN, 2);
    node->FLeftExpToken = left.release();
    NextToken();
    node->FRightExpToken = ParseExpression3(options.Without(pmAllowAllFields));
    left.reset(node.release());
  }
  return left.release();
}

// The operand is a whole level 4 expression, so NOT a = b means NOT (a = b), while NOT a AND b
// means (NOT a) AND b. As in the other unary nodes, it is kept in FLeftExpToken.
TKSDBExprToken* TKSDBExpressionParser::ParseExpression3(TKSDBParseOptions options) {
  if (CheckTokenSymbol("NOT")) {
    MarkSaveToken();
    TreeGuard node(GetNewExpToken());
    node->FTokenType = etUNARY;
    node->FTokenOperator = eoNOT;
    SetType(node.get(), KSDB_TYPE_BOOLEAN, 2);
    NextToken();
    node->FLeftExpToken = ParseExpression4(options.Without(pmAllowAllFields));
    return node.release();
  }
  return ParseExpression4(options);
}

// Takes at most one comparison or predicate: there is no loop, so in a = b = c the second = is
// left as the current token for the caller. Comparison operands come from level 5, which stops at
// words such as AND, IN and LIKE.
TKSDBExprToken* TKSDBExpressionParser::ParseExpression4(TKSDBParseOptions options) {
  TreeGuard left(ParseExpression5(options));
  TKSDBParseOptions operandOptions = options.Without(pmAllowAllFields);
  // Needs the last character of the operator as the current token, because its NextToken must land
  // on the right operand. That is why the lone < and > below, where the scan is already on the
  // operand, cannot use it.
  auto binary = [&](TKSDBExprOperator op) {
    CheckNotAllFields(left.get());
    TreeGuard node(GetNewExpToken());
    node->FTokenType = etBINARY;
    node->FTokenOperator = op;
    SetType(node.get(), KSDB_TYPE_BOOLEAN, 2);
    node->FLeftExpToken = left.release();
    NextToken();
    node->FRightExpToken = ParseExpression5(operandOptions);
    left.reset(node.release());
  };
  if (CheckToken('=')) {
    MarkSaveToken();
    binary(eoEQ);
    return left.release();
  }
  if (CheckToken('<') || CheckToken('>')) {
    // < and > arrive one character at a time, so the first is kept and the next token decides: <>
    // and >< both give eoNE, <= gives eoLE, >= gives eoGE, and anything else means a lone < or >.
    char first = FToken;
    MarkSaveToken();
    NextToken();
    TKSDBExprOperator op;
    if (first == '<') {
      op = CheckToken('>') ? eoNE : (CheckToken('=') ? eoLE : eoLT);
    } else {
      op = CheckToken('<') ? eoNE : (CheckToken('=') ? eoGE : eoGT);
    }
    if (op == eoLT || op == eoGT) {
      // The second character is no part of the operator: build the node with
      // the first character's literal and parse the operand from here.
      CheckNotAllFields(left.get());
      TKSDBExprToken* node = new TKSDBExprToken();
      node->FTokenLiteral = std::string(1, first);
      node->FLine = CurSaveTokenLine();
      node->FColumn = CurSaveTokenColumn();
      node->FSourceObject = FObjectContext;
      node->FTokenType = etBINARY;
      node->FTokenOperator = op;
      SetType(node, KSDB_TYPE_BOOLEAN, 2);
      node->FLeftExpToken = left.release();
      left.reset(node);
      node->FRightExpToken = ParseExpression5(operandOptions);
      return left.release();
    }
    binary(op);
    return left.release();
  }
  bool negated = false;
  if (CheckTokenSymbol("NOT")) {
    MarkSaveToken();
    NextToken();
    // After an operand NOT is accepted only before BETWEEN, LIKE or IN. That keyword stays
    // current, because the code further down tests it again to choose the predicate.
    if (!CheckTokenSymbol("BETWEEN") && !CheckTokenSymbol("LIKE") && !CheckTokenSymbol("IN")) {
      ExpectedExpressionError("expression", false);
    }
    negated = true;
  } else if (CheckTokenSymbol("LIKE") || CheckTokenSymbol("BETWEEN") || CheckTokenSymbol("IN")) {
    MarkSaveToken();
  } else if (CheckTokenSymbol("IS")) {
    MarkSaveToken();
    NextToken();
    // IS NULL is stored as a comparison with a NULL constant. The operators treat two NULLs as
    // equal and exactly one NULL as different, so eoEQ serves IS NULL and eoNE serves IS NOT NULL.
    TKSDBExprOperator op;
    if (CheckTokenSymbol("NULL")) {
      op = eoEQ;
    } else if (CheckTokenSymbol("NOT")) {
      NextToken();
      if (!CheckTokenSymbol("NULL")) ExpectedExpressionError("NULL", false);
      op = eoNE;
    } else {
      ExpectedExpressionError("NULL or NOT", false);
    }
    if (!options.Has(pmAllowExtPredicates)) InvalidExpressionError(true);
    CheckNotAllFields(left.get());
    TreeGuard node(GetNewExpToken());
    node->FTokenType = etBINARY;
    node->FTokenOperator = op;
    SetType(node.get(), KSDB_TYPE_BOOLEAN, 2);
    node->FLeftExpToken = left.release();
    TKSDBExprToken* nullConst = new TKSDBExprToken();
    nullConst->FTokenType = etCONST;
    nullConst->FIsNull = true;
    nullConst->FLine = CurLine();
    nullConst->FColumn = CurColumn();
    nullConst->FSourceObject = FObjectContext;
    node->FRightExpToken = nullConst;
    NextToken();
    return node.release();
  } else {
    return left.release();
  }
  // LIKE, BETWEEN or IN, possibly after NOT; the saved token is the first
  // keyword.
  if (!options.Has(pmAllowExtPredicates)) InvalidExpressionError(true);
  CheckNotAllFields(left.get());
  TreeGuard node(GetNewExpToken());
  node->FTokenType = etEXTBINARY;
  SetType(node.get(), KSDB_TYPE_BOOLEAN, 2);
  // The tested value is argument 0 and the rest follow in source order: the pattern and an
  // optional escape for LIKE, the two bounds for BETWEEN, the items for IN. x IN (1, 2, 3)
  // therefore has four arguments.
  node->FArgumentExpTokens.push_back(left.release());
  if (CheckTokenSymbol("LIKE")) {
    node->FTokenOperator = negated ? eoNOTLIKE : eoLIKE;
    NextToken();
    node->FArgumentExpTokens.push_back(ParseExpression5(operandOptions));
    if (CheckTokenSymbol("ESCAPE")) {
      NextToken();
      node->FArgumentExpTokens.push_back(ParseExpression8(operandOptions));
    }
  } else if (CheckTokenSymbol("BETWEEN")) {
    node->FTokenOperator = negated ? eoNOTBETWEEN : eoBETWEEN;
    NextToken();
    // The bounds are read at level 5, which leaves a bare AND alone. In x BETWEEN 1 AND 5 AND y
    // the first AND separates the bounds and the second goes back to ParseExpression2.
    node->FArgumentExpTokens.push_back(ParseExpression5(operandOptions));
    ErrorIfNotSymbol("AND");
    NextToken();
    node->FArgumentExpTokens.push_back(ParseExpression5(operandOptions));
  } else {
    // Only IN can be current here, as the tests above let no other keyword through. A SELECT after
    // the parenthesis adds a single sub-select argument; otherwise at least one item is needed, so
    // an empty () raises an error.
    NextToken();
    RequireOpen();
    if (CheckTokenSymbol("SELECT")) {
      node->FTokenOperator = negated ? eoNOTSUBIN : eoSUBIN;
      node->FArgumentExpTokens.push_back(ParseSubSelect(operandOptions));
    } else {
      node->FTokenOperator = negated ? eoNOTIN : eoIN;
      node->FArgumentExpTokens.push_back(ParseExpression5(operandOptions));
      while (SkipToken(',')) node->FArgumentExpTokens.push_back(ParseExpression5(operandOptions));
    }
    RequireClose();
  }
  return node.release();
}

// Entered with SELECT as the current token; the closing parenthesis is left to the caller. The
// result is an etFIELD node that points to the sub-query through FSourceObject and carries the
// statement text as its literal.
TKSDBExprToken* TKSDBExpressionParser::ParseSubSelect(TKSDBParseOptions options) {
  if (!options.Has(pmAllowSubSelects) || FStatementOwner == nullptr) InvalidExpressionError(false);
  MarkSaveToken();
  TreeGuard node(GetNewExpToken());
  node->FTokenType = etFIELD;
  void* parent = FObjectContext;
  void* subQuery = FStatementOwner->CreateSubQuery(parent);
  node->FSourceObject = subQuery;
  std::string statementText;
  // Nodes take their FSourceObject from FObjectContext, so it names the sub-query only while that
  // is parsed. It must go back to parent on both ways out, or later nodes of the outer statement
  // would be tied to the sub-query.
  FObjectContext = subQuery;
  try {
    FStatementOwner->ParseSubQuery(subQuery, parent, statementText);
  } catch (...) {
    FObjectContext = parent;
    throw;
  }
  FObjectContext = parent;
  node->FTokenLiteral = statementText;
  return node.release();
}

// Both + and || become eoADD, so addition and text concatenation share one operator. The loop
// groups from the left: 10 - 4 - 3 is (10 - 4) - 3, which is 3 and not 9.
TKSDBExprToken* TKSDBExpressionParser::ParseExpression5(TKSDBParseOptions options) {
  TreeGuard left(ParseExpression6(options));
  for (;;) {
    TKSDBExprOperator op;
    if (CheckToken('+')) {
      op = eoADD;
    } else if (CheckToken('-')) {
      op = eoSUB;
    } else if (CheckToken('|')) {
      op = eoADD;
    } else {
      break;
    }
    CheckNotAllFields(left.get());
    CountOperator();
    MarkSaveToken();
    if (CheckToken('|')) {
      NextToken();
      ErrorIfNotToken('|');
    }
    TreeGuard node(GetNewExpToken());
    node->FTokenType = etBINARY;
    node->FTokenOperator = op;
    // The left type must be read before release(), which empties the guard and would leave left->
    // with a null pointer.
    node->FDataType = left->FDataType;
    node->FLeftExpToken = left.release();
    NextToken();
    node->FRightExpToken = ParseExpression6(options.Without(pmAllowAllFields));
    left.reset(node.release());
  }
  return left.release();
}

// Binds tighter than + and -, so 2 + 3 * 4 becomes ADD(2, MUL(3, 4)). MOD is also a function name:
// after a complete operand it is the infix operator tested here, while MOD(a, b) starts an operand
// and reaches ParseFunction.
TKSDBExprToken* TKSDBExpressionParser::ParseExpression6(TKSDBParseOptions options) {
  TreeGuard left(ParseExpression7(options));
  for (;;) {
    TKSDBExprOperator op;
    if (CheckToken('*')) {
      op = eoMUL;
    } else if (CheckToken('/')) {
      op = eoDIV;
    } else if (CheckTokenSymbol("MOD")) {
      op = eoMOD;
    } else {
      break;
    }
    CheckNotAllFields(left.get());
    CountOperator();
    MarkSaveToken();
    TreeGuard node(GetNewExpToken());
    node->FTokenType = etBINARY;
    node->FTokenOperator = op;
    node->FDataType = left->FDataType;
    node->FLeftExpToken = left.release();
    NextToken();
    node->FRightExpToken = ParseExpression7(options.Without(pmAllowAllFields));
    left.reset(node.release());
  }
  return left.release();
}

// Takes one sign directly before a primary. The operand is read at level 8, which knows no signs,
// so a second sign needs parentheses, as in -(-5).
TKSDBExprToken* TKSDBExpressionParser::ParseExpression7(TKSDBParseOptions options) {
  if (CheckToken('+') || CheckToken('-')) {
    char sign = FToken;
    MarkSaveToken();
    TreeGuard node(GetNewExpToken());
    node->FTokenType = etUNARY;
    node->FTokenOperator = sign == '+' ? eoPLUS : eoMINUS;
    NextToken();
    TKSDBExprToken* operand = ParseExpression8(options.Without(pmAllowAllFields));
    node->FLeftExpToken = operand;
    node->FDataType = operand->FDataType;
    // The node was made before the operand was read, so its literal is put together here: - and 5
    // give -5.
    node->FTokenLiteral = std::string(1, sign) + operand->FTokenLiteral;
    return node.release();
  }
  return ParseExpression8(options);
}

// Reads name, table.name or table.*. In the qualified forms the node is made while the last part
// is current. For a plain name the test for a dot has already moved the scan on, so that node is
// built by hand from the saved position.
TKSDBExprToken* TKSDBExpressionParser::ParseColumn(TKSDBParseOptions options) {
  // The first name is the current token and has been saved.
  std::string first = Trim(TokenAsString());
  TreeGuard node;
  NextToken();
  if (CheckToken('.')) {
    if (!options.Has(pmAllowTableQualifier)) InvalidExpressionError(false);
    NextToken();
    std::string second;
    if (TokenIsSymbol()) {
      second = Trim(TokenAsString());
    } else if (CheckToken('*')) {
      if (!options.Has(pmAllowAllFields)) InvalidExpressionError(false);
      second = "*";
      NoteStar();
    } else {
      ExpectedExpressionError("identifier", false);
    }
    node.reset(GetNewExpToken());
    node->FTokenType = etFIELD;
    node->FSourceAlias = KSDBExtractTableName(first, KSDBExprDataExtension());
    node->FFieldName = second;
    NextToken();
    return node.release();
  }
  // The literal ends with the name; the scan has moved on to the next token.
  node.reset(new TKSDBExprToken());
  node->FTokenLiteral = TextBetween(FSaveTokenPtr, FLastPtr);
  node->FLine = CurSaveTokenLine();
  node->FColumn = CurSaveTokenColumn();
  node->FSourceObject = FObjectContext;
  node->FTokenType = etFIELD;
  node->FFieldName = first;
  return node.release();
}

namespace {

// Two limits are needed because depth grows in two ways. Nesting recurses through
// ParseExpression8, while a chain such as a + b + c is read by a loop but still makes the tree one
// level deeper per operator, and PackNode, for one, walks the tree recursively.
constexpr int32_t kMaxNesting = 200;
constexpr int32_t kMaxOperators = 2000;

class DepthGuard {
 public:
  explicit DepthGuard(int32_t& depth) : depth_(depth) { ++depth_; }
  // Running in the destructor keeps FDepth right when an error leaves ParseExpression8 by
  // exception.
  ~DepthGuard() { --depth_; }
  DepthGuard(const DepthGuard&) = delete;
  DepthGuard& operator=(const DepthGuard&) = delete;

 private:
  int32_t& depth_;
};

}  // namespace

// Comparisons and NOT are not counted: they have no loop of their own and can only pile up through
// nesting, which kMaxNesting bounds. From a count of 0, the 2000th operator passes and the 2001st
// raises.
void TKSDBExpressionParser::CountOperator() {
  if (++FOperatorCount > kMaxOperators) {
    RaiseAt("Expression has too many operators in " + FErrorContext, CurLine(), CurColumn());
  }
}

// Each further parenthesis or function call around an operand adds one to the depth. Starting from
// 0, 199 parentheses around a column pass, as the column is reached at depth 200; with 200
// parentheses it is reached at 201 and refused.
TKSDBExprToken* TKSDBExpressionParser::ParseExpression8(TKSDBParseOptions options) {
  DepthGuard depth(FDepth);
  if (FDepth > kMaxNesting) {
    RaiseAt("Expression nested too deeply in " + FErrorContext, CurLine(), CurColumn());
  }
  TKSDBParseOptions argOptions = options.Without(pmAllowAllFields);
  switch (FToken) {
    case tkSymbol: {
      MarkSaveToken();
      bool matched = false;
      // When ParseFunction reports no match it has consumed nothing, so ParseColumn can start from
      // the same saved token.
      TKSDBExprToken* f = ParseFunction(options, matched);
      if (matched) return f;
      return ParseColumn(options);
    }
    // Bracketed and quoted names skip the function test, so a column that shares its name with a
    // function, such as LEFT, has to be written this way.
    case tkBracketName:
    case tkQuotedName:
      MarkSaveToken();
      return ParseColumn(options);
    case tkString: {
      MarkSaveToken();
      std::string value = TokenAsString();
      // The extra byte is for the terminating zero, which the copy below takes along. An empty
      // literal is marked NULL, so '' does not act as a text of length 0.
      TKSDBExprToken* t = NewConstant(KSDB_TYPE_STRING, static_cast<int32_t>(value.size()) + 1);
      std::memcpy(t->Value(), value.c_str(), value.size() + 1);
      if (value.empty()) t->FIsNull = true;
      TreeGuard guard(t);
      NextToken();
      return guard.release();
    }
    case tkCharCode: {
      MarkSaveToken();
      // The first character is a prefix and is dropped; one to three digits with a value of 0 to
      // 255 may follow. 65 gives the text A, 256 is refused, and the end-pointer test refuses
      // characters that from_chars left unread.
      std::string digits = TokenLiteralString().substr(1);
      int code = -1;
      if (!digits.empty() && digits.size() <= 3) {
        auto r = std::from_chars(digits.data(), digits.data() + digits.size(), code);
        if (r.ec != std::errc() || r.ptr != digits.data() + digits.size()) code = -1;
      }
      if (code < 0 || code > 255) ExpectedExpressionError("character constant", false);
      TKSDBExprToken* t = NewConstant(KSDB_TYPE_STRING, 2);
      t->Value()[0] = static_cast<uint8_t>(code);
      t->Value()[1] = 0;
      TreeGuard guard(t);
      NextToken();
      return guard.release();
    }
    case tkInteger:
    case tkFloat: {
      MarkSaveToken();
      std::string text = TokenLiteralString();
      const char* b = text.data();
      const char* e = b + text.size();
      // Tries the narrowest type first: 2147483647 is an INTEGER, 2147483648 a LARGEINT, and an
      // integer beyond 64 bits falls through to FLOAT. The minus sign is a unary node of its own,
      // so -2147483648 is a LARGEINT too.
      if (FToken == tkInteger) {
        int32_t i32;
        auto r = std::from_chars(b, e, i32);
        if (r.ec == std::errc() && r.ptr == e) {
          TKSDBExprToken* t = NewConstant(KSDB_TYPE_INTEGER, 4);
          KSDBWriteValue<int32_t>(t->Value(), i32);
          TreeGuard guard(t);
          NextToken();
          return guard.release();
        }
        int64_t i64;
        r = std::from_chars(b, e, i64);
        if (r.ec == std::errc() && r.ptr == e) {
          TKSDBExprToken* t = NewConstant(KSDB_TYPE_LARGEINT, 8);
          KSDBWriteValue<int64_t>(t->Value(), i64);
          TreeGuard guard(t);
          NextToken();
          return guard.release();
        }
      }
      double d;
      auto r = std::from_chars(b, e, d);
      // An exponent too large for a double, as in 1e400, also ends here, because from_chars then
      // reports a range error.
      if (r.ec != std::errc() || r.ptr != e) ExpectedExpressionError("numeric expression", false);
      TKSDBExprToken* t = NewConstant(KSDB_TYPE_FLOAT, 8);
      KSDBWriteValue<double>(t->Value(), d);
      TreeGuard guard(t);
      NextToken();
      return guard.release();
    }
    // Parentheses leave no node behind; the grouping lives only in the shape of the tree. Starting
    // again at level 1 lets (a OR b) AND c put the OR below the AND.
    case '(': {
      NextToken();
      TreeGuard inner(ParseExpression1(argOptions));
      RequireClose();
      return inner.release();
    }
    case '*': {
      // A star gets here only where an operand is expected; after an operand ParseExpression6
      // takes it as multiplication.
      if (!options.Has(pmAllowAllFields)) InvalidExpressionError(false);
      MarkSaveToken();
      NoteStar();
      TKSDBExprToken* t = GetNewExpToken();
      t->FTokenType = etFIELD;
      t->FFieldName = "*";
      TreeGuard guard(t);
      NextToken();
      return guard.release();
    }
    case '?': {
      if (!options.Has(pmAllowParameters)) InvalidExpressionError(false);
      MarkSaveToken();
      TKSDBExprToken* t = GetNewExpToken();
      // A parameter starts as a NULL constant without a data type.
      t->FTokenType = etCONST;
      t->FIsParameter = true;
      t->FIsNull = true;
      if (FStatementOwner != nullptr) FStatementOwner->AddConstantParameter(t);
      TreeGuard guard(t);
      NextToken();
      return guard.release();
    }
    default:
      ExpectedExpressionError("expression", false);
  }
}

namespace {

// A type of 0, as for ABS, leaves the result type open for the type checker; a size of 0 makes
// newFunc leave the data size alone.
struct SimpleFunction {
  const char* name;
  TKSDBExprOperator op;
  uint8_t type;
  int32_t size;
};

// Functions of the form NAME ( A ), in the order they are tested.
constexpr SimpleFunction kUnaryFunctions[] = {
    {"LOWER", eoLOWER, KSDB_TYPE_STRING, 0},
    {"LCASE", eoLOWER, KSDB_TYPE_STRING, 0},
    {"UPPER", eoUPPER, KSDB_TYPE_STRING, 0},
    {"UCASE", eoUPPER, KSDB_TYPE_STRING, 0},
    {"LENGTH", eoLENGTH, KSDB_TYPE_INTEGER, 4},
    {"YEARSFROMMSECS", eoMSECSYEARS, KSDB_TYPE_INTEGER, 4},
    {"DAYSFROMMSECS", eoMSECSDAYS, KSDB_TYPE_INTEGER, 4},
    {"HOURSFROMMSECS", eoMSECSHOURS, KSDB_TYPE_INTEGER, 4},
    {"MINSFROMMSECS", eoMSECSMINS, KSDB_TYPE_INTEGER, 4},
    {"SECSFROMMSECS", eoMSECSSECS, KSDB_TYPE_INTEGER, 4},
    {"MSECSFROMMSECS", eoMSECSMSECS, KSDB_TYPE_INTEGER, 4},
    {"ABS", eoABS, 0, 0},
    {"ACOS", eoACOS, KSDB_TYPE_FLOAT, 8},
    {"ASIN", eoASIN, KSDB_TYPE_FLOAT, 8},
    {"ATAN", eoATAN, KSDB_TYPE_FLOAT, 8},
    {"CEILING", eoCEILING, KSDB_TYPE_LARGEINT, 8},
    {"CEIL", eoCEILING, KSDB_TYPE_LARGEINT, 8},
    {"COS", eoCOS, KSDB_TYPE_FLOAT, 8},
    {"COT", eoCOT, KSDB_TYPE_FLOAT, 8},
    {"DEGREES", eoDEGREES, KSDB_TYPE_FLOAT, 8},
    {"EXP", eoEXP, KSDB_TYPE_FLOAT, 8},
    {"FLOOR", eoFLOOR, KSDB_TYPE_LARGEINT, 8},
    {"LOG", eoLOG, KSDB_TYPE_FLOAT, 8},
    {"LOG10", eoLOG10, KSDB_TYPE_FLOAT, 8},
    {"RADIANS", eoRADIANS, KSDB_TYPE_FLOAT, 8},
    {"SIGN", eoSIGN, KSDB_TYPE_INTEGER, 4},
    {"SIN", eoSIN, KSDB_TYPE_FLOAT, 8},
    {"SQRT", eoSQRT, KSDB_TYPE_FLOAT, 8},
    {"TAN", eoTAN, KSDB_TYPE_FLOAT, 8},
};

// Functions of the form NAME ( A sep A ): the keyword, its error text.
struct BinaryFunction {
  const char* name;
  TKSDBExprOperator op;
  uint8_t type;
  int32_t size;
  const char* keyword;  // nullptr: only ","
  const char* expected;
};

constexpr BinaryFunction kBinaryFunctions[] = {
    {"LEFT", eoLEFT, KSDB_TYPE_STRING, 0, "FOR", "FOR or ,"},
    {"RIGHT", eoRIGHT, KSDB_TYPE_STRING, 0, "FOR", "FOR or ,"},
    {"REPEAT", eoREPEAT, KSDB_TYPE_STRING, 0, "FOR", "FOR or ,"},
    {"CONCAT", eoCONCAT, KSDB_TYPE_STRING, 0, "WITH", "WITH or ,"},
    {"POS", eoPOS, KSDB_TYPE_INTEGER, 4, "IN", "IN or ,"},
    {"POSITION", eoPOS, KSDB_TYPE_INTEGER, 4, "IN", "IN or ,"},
    {"OCCURS", eoOCCURS, KSDB_TYPE_INTEGER, 4, "IN", "IN or ,"},
    {"MOD", eoMOD, 0, 0, nullptr, ","},
    {"ATAN2", eoATAN2, KSDB_TYPE_FLOAT, 8, nullptr, ","},
    {"POWER", eoPOWER, KSDB_TYPE_FLOAT, 8, "TO", "TO or ,"},
};

struct NoArgFunction {
  const char* name;
  TKSDBExprOperator op;
  uint8_t type;
  int32_t size;
};

constexpr NoArgFunction kNoArgFunctions[] = {
    {"CURRENT_DATE", eoCURDATE, KSDB_TYPE_DATE, 4},
    {"CURRENT_TIME", eoCURTIME, KSDB_TYPE_TIME, 4},
    {"CURRENT_TIMESTAMP", eoCURTIMESTAMP, KSDB_TYPE_TIMESTAMP, 8},
    {"CURRENT_GUID", eoCURGUID, KSDB_TYPE_STRING, 39},
    {"PI", eoPI, KSDB_TYPE_FLOAT, 8},
};

// The order must match the operators that start at eoEXTRACTYEAR, because ParseFunction adds the
// index found here to that value: WEEK is entry 2 and becomes eoEXTRACTYEAR + 2. The search loop
// has the count of 10 written out.
const char* const kExtractParts[] = {"YEAR",      "MONTH", "WEEK",   "DAY",    "DAYOFWEEK",
                                     "DAYOFYEAR", "HOUR",  "MINUTE", "SECOND", "MSECOND"};

}  // namespace

// The current token is an identifier and has been saved.  Sets Matched when
// it names a function (or TRUE, FALSE, NULL) and returns its node.
TKSDBExprToken* TKSDBExpressionParser::ParseFunction(TKSDBParseOptions options, bool& matched) {
  // Functions are recognised by name alone, without looking for a parenthesis. A column called
  // LENGTH, written without brackets or quotes, is therefore taken as the function and fails at
  // RequireOpen.
  matched = true;
  TKSDBParseOptions a = options.Without(pmAllowAllFields);
  std::string name = TokenAsString();
  auto is = [&](const char* n) { return KSDBCompareText(name, n) == 0; };
  auto newFunc = [&](TKSDBExprOperator op, uint8_t type, int32_t size) {
    TKSDBExprToken* t = GetNewExpToken();
    t->FTokenType = etFUNC;
    t->FTokenOperator = op;
    t->FDataType = type;
    if (size > 0) t->SetDataSize(size);
    return t;
  };

  TKSDBExprOperator aggregate;
  if (IsAggregateName(name, aggregate)) {
    if (!options.Has(pmAllowAggregates)) InvalidExpressionError(true);
    TreeGuard node(newFunc(aggregate, 0, 0));
    NextToken();
    RequireOpen();
    // Only COUNT may take a star, so the option that was removed in a is put back for it. COUNT(*)
    // passes, while COUNT(* + 1) is still stopped by CheckNotAllFields.
    node->FArgumentExpTokens.push_back(
        ParseExpression5(aggregate == eoCOUNT ? a.With(pmAllowAllFields) : a));
    if (aggregate == eoLIST && SkipToken(',')) node->FArgumentExpTokens.push_back(ParseExpression5(a));
    RequireClose();
    return node.release();
  }
  for (const auto& f : kUnaryFunctions) {
    if (!is(f.name)) continue;
    TreeGuard node(newFunc(f.op, f.type, f.size));
    NextToken();
    RequireOpen();
    node->FArgumentExpTokens.push_back(ParseExpression5(a));
    RequireClose();
    return node.release();
  }
  for (const auto& f : kBinaryFunctions) {
    if (!is(f.name)) continue;
    TreeGuard node(newFunc(f.op, f.type, f.size));
    NextToken();
    RequireOpen();
    // Level 5 leaves the word IN alone. Read at level 4, the IN in POS('a' IN s) would be taken as
    // the start of an IN predicate and the separator would be lost.
    node->FArgumentExpTokens.push_back(ParseExpression5(a));
    if (f.keyword == nullptr) {
      ErrorIfNotSkipToken(',');
    } else {
      ParseSeparator(f.keyword, f.expected);
    }
    node->FArgumentExpTokens.push_back(ParseExpression5(a));
    RequireClose();
    return node.release();
  }
  if (is("SUBSTRING")) {
    TreeGuard node(newFunc(eoSUBSTRING, KSDB_TYPE_STRING, 0));
    NextToken();
    RequireOpen();
    node->FArgumentExpTokens.push_back(ParseExpression5(a));
    ParseSeparator("FROM", "FROM or ,");
    node->FArgumentExpTokens.push_back(ParseExpression5(a));
    // A missing length is not filled in, so code that reads the node must look at the argument
    // count: SUBSTRING(s FROM 2) has two arguments, SUBSTRING(s FROM 2 FOR 3) has three.
    if (CheckTokenSymbol("FOR") || CheckToken(',')) {
      NextToken();
      node->FArgumentExpTokens.push_back(ParseExpression5(a));
    }
    RequireClose();
    return node.release();
  }
  if (is("REPLACE")) {
    TreeGuard node(newFunc(eoREPLACE, KSDB_TYPE_STRING, 0));
    NextToken();
    RequireOpen();
    // Arguments stay in source order: in REPLACE('a' WITH 'b' IN s) the text s is argument 2, not
    // argument 0.
    node->FArgumentExpTokens.push_back(ParseExpression5(a));
    ParseSeparator("WITH", "WITH or ,");
    node->FArgumentExpTokens.push_back(ParseExpression5(a));
    ParseSeparator("IN", "IN or ,");
    node->FArgumentExpTokens.push_back(ParseExpression5(a));
    RequireClose();
    return node.release();
  }
  if (is("CAST")) {
    TreeGuard node(newFunc(eoCAST, 0, 0));
    NextToken();
    RequireOpen();
    node->FArgumentExpTokens.push_back(ParseExpression1(a));
    ParseSeparator("AS", "AS or ,");
    // The value is already argument 0. The type goes into the node itself and a length into
    // argument 1, so CAST(x AS VARCHAR(20)) has the arguments x and 20. With ignoreMissing false a
    // missing type raises, so the return value needs no test.
    ParseDataTypeExpression(node.get(), a, false);
    RequireClose();
    return node.release();
  }
  if (is("TRIM")) {
    TreeGuard node(newFunc(eoTRIMBOTH, KSDB_TYPE_STRING, 0));
    NextToken();
    RequireOpen();
    if (CheckTokenSymbol("LEADING")) {
      node->FTokenOperator = eoTRIMLEADING;
    } else if (CheckTokenSymbol("TRAILING")) {
      node->FTokenOperator = eoTRIMTRAILING;
    } else if (CheckTokenSymbol("BOTH")) {
      node->FTokenOperator = eoTRIMBOTH;
    } else {
      ExpectedExpressionError("LEADING, TRAILING, or BOTH", false);
    }
    NextToken();
    // The characters to trim become argument 0 and the source argument 1. The first is read as a
    // primary, so a computed one needs parentheses.
    node->FArgumentExpTokens.push_back(ParseExpression8(a));
    ParseSeparator("FROM", "FROM or ,");
    node->FArgumentExpTokens.push_back(ParseExpression5(a));
    RequireClose();
    return node.release();
  }
  if (is("ALLTRIM") || is("LTRIM") || is("RTRIM")) {
    TKSDBExprOperator op = is("ALLTRIM") ? eoTRIMBOTH : (is("LTRIM") ? eoTRIMLEADING : eoTRIMTRAILING);
    TreeGuard node(newFunc(op, KSDB_TYPE_STRING, 0));
    // Gives the same tree shape as TRIM, with a constant blank as argument 0: LTRIM(s) matches
    // TRIM(LEADING ' ' FROM s). The data size of 2 is the blank and its terminating zero.
    TKSDBExprToken* blank = GetNewExpToken();
    node->FArgumentExpTokens.push_back(blank);
    blank->FTokenLiteral = " ";
    blank->FTokenType = etCONST;
    blank->FDataType = KSDB_TYPE_STRING;
    blank->SetDataSize(2);
    blank->Value()[0] = ' ';
    blank->Value()[1] = 0;
    NextToken();
    RequireOpen();
    node->FArgumentExpTokens.push_back(ParseExpression5(a));
    RequireClose();
    return node.release();
  }
  if (is("EXTRACT")) {
    TreeGuard node(newFunc(eoEXTRACTYEAR, KSDB_TYPE_INTEGER, 4));
    NextToken();
    RequireOpen();
    int part = -1;
    for (int i = 0; i < 10; ++i) {
      if (CheckTokenSymbol(kExtractParts[i])) part = i;
    }
    if (part < 0) {
      ExpectedExpressionError(
          "YEAR, MONTH, WEEK, DAY, DAYOFWEEK, DAYOFYEAR, HOUR, MINUTE, SECOND, or MSECOND", false);
    }
    // The part is kept in the operator and not as an argument: EXTRACT(MONTH FROM d) finds part 1,
    // gets eoEXTRACTYEAR + 1 and has d as its only argument.
    node->FTokenOperator = static_cast<TKSDBExprOperator>(eoEXTRACTYEAR + part);
    NextToken();
    ParseSeparator("FROM", "FROM or ,");
    node->FArgumentExpTokens.push_back(ParseExpression5(a));
    RequireClose();
    return node.release();
  }
  if (is("ROUND") || is("TRUNCATE") || is("TRUNC")) {
    TreeGuard node(newFunc(is("ROUND") ? eoROUND : eoTRUNCATE, 0, 0));
    NextToken();
    RequireOpen();
    node->FArgumentExpTokens.push_back(ParseExpression5(a));
    if (CheckTokenSymbol("TO") || CheckToken(',')) {
      NextToken();
      // The count is read as a primary: ROUND(x, n + 1) fails at the +, while ROUND(x, (n + 1))
      // parses.
      node->FArgumentExpTokens.push_back(ParseExpression8(a));
    }
    RequireClose();
    return node.release();
  }
  for (const auto& f : kNoArgFunctions) {
    if (!is(f.name)) continue;
    TreeGuard node(newFunc(f.op, f.type, f.size));
    NextToken();
    // The parentheses are optional but must be empty, so PI and PI() give the same node.
    if (SkipToken('(')) RequireClose();
    return node.release();
  }
  if (is("RAND")) {
    TreeGuard node(newFunc(eoRAND, KSDB_TYPE_FLOAT, 8));
    NextToken();
    // RAND and RAND() have no argument; RAND(10) and RAND(RANGE 10) both have one, as the word
    // RANGE leaves no trace in the tree.
    if (SkipToken('(')) {
      if (!CheckToken(')')) {
        if (CheckTokenSymbol("RANGE")) NextToken();
        node->FArgumentExpTokens.push_back(ParseExpression5(a));
      }
      RequireClose();
    }
    return node.release();
  }
  if (is("IF") || is("IFNULL")) {
    bool isIf = is("IF");
    TreeGuard node(newFunc(isIf ? eoIF : eoIFNULL, 0, 0));
    // IF switches extended predicates on for its arguments even where the surrounding expression
    // forbids them, so IF(x IS NULL THEN 0 ELSE x) parses in either case. IFNULL keeps the
    // caller's setting.
    TKSDBParseOptions e = isIf ? options.With(pmAllowExtPredicates) : a;
    NextToken();
    RequireOpen();
    node->FArgumentExpTokens.push_back(ParseExpression1(e));
    ParseSeparator("THEN", "THEN or ,");
    node->FArgumentExpTokens.push_back(ParseExpression1(e));
    ParseSeparator("ELSE", "ELSE or ,");
    node->FArgumentExpTokens.push_back(ParseExpression1(e));
    RequireClose();
    return node.release();
  }
  if (is("NULLIF")) {
    TreeGuard node(newFunc(eoNULLIF, 0, 0));
    NextToken();
    RequireOpen();
    node->FArgumentExpTokens.push_back(ParseExpression1(a));
    ErrorIfNotSkipToken(',');
    node->FArgumentExpTokens.push_back(ParseExpression1(a));
    RequireClose();
    return node.release();
  }
  if (is("CASE")) return ParseCase(a);
  if (is("COALESCE")) {
    TreeGuard node(newFunc(eoCOALESCE, 0, 0));
    NextToken();
    RequireOpen();
    node->FArgumentExpTokens.push_back(ParseExpression1(a));
    while (SkipToken(',')) node->FArgumentExpTokens.push_back(ParseExpression1(a));
    RequireClose();
    return node.release();
  }
  if (is("TEXTSEARCH") || is("TEXTOCCURS")) {
    bool search = is("TEXTSEARCH");
    TreeGuard node(search ? newFunc(eoTEXTSEARCH, KSDB_TYPE_BOOLEAN, 2)
                          : newFunc(eoTEXTOCCURS, KSDB_TYPE_WORD, 2));
    NextToken();
    RequireOpen();
    node->FArgumentExpTokens.push_back(ParseExpression5(a));
    ParseSeparator("IN", "IN or ,");
    node->FArgumentExpTokens.push_back(ParseExpression8(a));
    RequireClose();
    return node.release();
  }
  if (is("LASTAUTOINC") || is("IDENT_CURRENT")) {
    TreeGuard node(newFunc(is("LASTAUTOINC") ? eoLASTAUTOINC : eoIDENTCURRENT, KSDB_TYPE_INTEGER, 4));
    NextToken();
    RequireOpen();
    node->FArgumentExpTokens.push_back(ParseExpression8(a));
    RequireClose();
    return node.release();
  }
  if (is("TRUE") || is("FALSE")) {
    TKSDBExprToken* t = NewConstant(KSDB_TYPE_BOOLEAN, 2);
    // A boolean is stored as a 16-bit 0 or 1, hence the data size of 2 here and in the comparison
    // nodes.
    KSDBWriteValue<uint16_t>(t->Value(), is("TRUE") ? 1 : 0);
    TreeGuard guard(t);
    NextToken();
    return guard.release();
  }
  if (is("NULL")) {
    TKSDBExprToken* t = GetNewExpToken();
    t->FTokenType = etCONST;
    t->FIsNull = true;
    TreeGuard guard(t);
    NextToken();
    return guard.release();
  }
  TKSDBExprCustomFunction custom;
  // Custom functions are looked up last, so one that shares its name with a built-in function is
  // never reached.
  if (KSDBExprFindCustomFunction(name, custom)) {
    TreeGuard node(newFunc(eoCUSTOMFUNC, custom.ResultType, 0));
    node->FSubType = custom.ResultSubType;
    node->SetDataSize(KSDBGetDataTypeSize(custom.ResultType, custom.ResultSubType));
    node->FFunctionDefinition = const_cast<TKSDBFunctionDefinition*>(custom.Definition);
    NextToken();
    RequireOpen();
    // Exactly ParamCount arguments are required, and a function without parameters must still be
    // written with ().
    for (int32_t i = 0; i < custom.ParamCount; ++i) {
      if (i > 0) ErrorIfNotSkipToken(',');
      node->FArgumentExpTokens.push_back(ParseExpression1(a));
    }
    RequireClose();
    return node.release();
  }
  matched = false;
  return nullptr;
}

// Builds two parallel lists: argument 0 holds the conditions, argument 1 the results, with the
// ELSE value as one extra result at the end. CASE x WHEN 1 THEN 'a' WHEN 2 THEN 'b' END gives the
// conditions x = 1 and x = 2 and the results 'a', 'b' and NULL.
TKSDBExprToken* TKSDBExpressionParser::ParseCase(TKSDBParseOptions options) {
  TreeGuard node(GetNewExpToken());
  node->FTokenType = etFUNC;
  node->FTokenOperator = eoCASE;
  TKSDBExprToken* conditions = GetNewExpToken();
  node->FArgumentExpTokens.push_back(conditions);
  conditions->FTokenType = etFUNC;
  conditions->FTokenOperator = eoCASEOPTION;
  TKSDBExprToken* results = GetNewExpToken();
  node->FArgumentExpTokens.push_back(results);
  results->FTokenType = etFUNC;
  results->FTokenOperator = eoCASERESULT;
  NextToken();
  // The expression after CASE never joins the tree: the conditions get copies, and this guard
  // frees the original on return.
  TreeGuard selector;
  if (!CheckTokenSymbol("WHEN")) selector.reset(ParseExpression1(options));
  // Checks without consuming, so the loop still sees the first WHEN; a CASE without a WHEN is
  // refused here.
  ErrorIfNotSymbol("WHEN");
  while (CheckTokenSymbol("WHEN")) {
    MarkSaveToken();
    NextToken();
    TKSDBExprToken* value = ParseExpression1(options);
    if (selector.get() != nullptr) {
      TreeGuard guardValue(value);
      auto* eq = new TKSDBExprToken();
      eq->FTokenLiteral = "=";
      eq->FTokenType = etBINARY;
      eq->FTokenOperator = eoEQ;
      eq->FDataType = KSDB_TYPE_BOOLEAN;
      eq->SetDataSize(2);
      eq->FLine = value->FLine;
      eq->FColumn = value->FColumn;
      eq->FSourceObject = FObjectContext;
      eq->FRightExpToken = guardValue.release();
      // eq joins the tree before the selector is copied, so a failing copy leaves no node without
      // an owner. Each WHEN needs its own copy, because a shared selector would be freed once for
      // each condition that held it.
      conditions->FArgumentExpTokens.push_back(eq);
      eq->FLeftExpToken = CopyExpressionTree(selector.get());
    } else {
      conditions->FArgumentExpTokens.push_back(value);
    }
    ErrorIfNotSymbol("THEN");
    NextToken();
    results->FArgumentExpTokens.push_back(ParseExpression1(options));
  }
  if (CheckTokenSymbol("ELSE")) {
    NextToken();
    results->FArgumentExpTokens.push_back(ParseExpression1(options));
  } else {
    // A missing ELSE is written out as a NULL constant, which keeps the results one longer than
    // the conditions.
    auto* nullConst = new TKSDBExprToken();
    nullConst->FTokenLiteral = "NULL";
    nullConst->FTokenType = etCONST;
    nullConst->FIsNull = true;
    nullConst->FLine = CurLine();
    nullConst->FColumn = CurColumn();
    nullConst->FSourceObject = FObjectContext;
    results->FArgumentExpTokens.push_back(nullConst);
  }
  ErrorIfNotSymbol("END");
  NextToken();
  return node.release();
}

// Fills only slots 1 and 2 with size arguments, so the value that CAST has put in slot 0 stays in
// place. The data size in bytes is not set here.
bool TKSDBExpressionParser::ParseDataTypeExpression(TKSDBExprToken* fieldToken,
                                              TKSDBParseOptions options, bool ignoreMissing) {
  struct TypeWord {
    const char* word;
    uint8_t type;
    int subType;  // -1: leave as it was
    char size;    // 0 none, 'n' required (n), 'p' optional (p, s)
  };
  static constexpr TypeWord kTypes[] = {
      {"SMALLINT", KSDB_TYPE_SMALLINT, -1, 0},
      {"WORD", KSDB_TYPE_WORD, -1, 0},
      {"INTEGER", KSDB_TYPE_INTEGER, -1, 0},
      {"INT", KSDB_TYPE_INTEGER, -1, 0},
      {"LARGEINT", KSDB_TYPE_LARGEINT, -1, 0},
      {"AUTOINC", KSDB_TYPE_INTEGER, KSDB_SUBTYPE_AUTOINC, 0},
      {"DECIMAL", KSDB_TYPE_BCD, -1, 'p'},
      {"NUMERIC", KSDB_TYPE_BCD, -1, 'p'},
      {"FLOAT", KSDB_TYPE_FLOAT, -1, 'p'},
      {"MONEY", KSDB_TYPE_FLOAT, KSDB_SUBTYPE_MONEY, 0},
      {"CHARACTER", KSDB_TYPE_STRING, KSDB_SUBTYPE_FIXED, 'n'},
      {"CHAR", KSDB_TYPE_STRING, KSDB_SUBTYPE_FIXED, 'n'},
      {"VARCHAR", KSDB_TYPE_STRING, 0, 'n'},
      {"WIDECHAR", KSDB_TYPE_STRING, KSDB_SUBTYPE_WIDE, 'n'},
      {"GUID", KSDB_TYPE_STRING, KSDB_SUBTYPE_GUID, 0},
      {"BYTES", KSDB_TYPE_BYTES, -1, 'n'},
      {"BINARY", KSDB_TYPE_BYTES, -1, 'n'},
      {"VARBYTES", KSDB_TYPE_VARBYTES, -1, 'n'},
      {"VARBINARY", KSDB_TYPE_VARBYTES, -1, 'n'},
      {"DATE", KSDB_TYPE_DATE, -1, 0},
      {"TIME", KSDB_TYPE_TIME, -1, 0},
      {"TIMESTAMP", KSDB_TYPE_TIMESTAMP, -1, 0},
      {"BOOLEAN", KSDB_TYPE_BOOLEAN, -1, 0},
      {"BOOL", KSDB_TYPE_BOOLEAN, -1, 0},
      {"BIT", KSDB_TYPE_BOOLEAN, -1, 0},
      {"BLOB", KSDB_TYPE_BLOB, 0, 0},
      {"LONGVARBINARY", KSDB_TYPE_BLOB, 0, 0},
      {"LONGVARCHAR", KSDB_TYPE_BLOB, KSDB_SUBTYPE_MEMO, 0},
      {"MEMO", KSDB_TYPE_BLOB, KSDB_SUBTYPE_MEMO, 0},
      {"GRAPHIC", KSDB_TYPE_BLOB, KSDB_SUBTYPE_GRAPHIC, 0},
  };
  const TypeWord* found = nullptr;
  for (const auto& t : kTypes) {
    if (CheckTokenSymbol(t.word)) {
      found = &t;
      break;
    }
  }
  if (found == nullptr) {
    // Nothing has been consumed and fieldToken is unchanged, so the caller can go on with the same
    // token.
    if (ignoreMissing) return false;
    ExpectedExpressionError("SQL data type", false);
  }
  fieldToken->FDataType = found->type;
  // A subtype of -1 keeps what the node already had, while 0, as for VARCHAR, overwrites it.
  if (found->subType >= 0) fieldToken->FSubType = static_cast<uint8_t>(found->subType);
  NextToken();
  TKSDBParseOptions a = options.Without(pmAllowAllFields);
  // INTEGER IDENTITY and INT IDENTITY end up the same as AUTOINC. The test for a negative subtype
  // keeps AUTOINC itself from taking the word as well.
  if (found->type == KSDB_TYPE_INTEGER && found->subType < 0 && CheckTokenSymbol("IDENTITY")) {
    fieldToken->FSubType = KSDB_SUBTYPE_AUTOINC;
    NextToken();
  }
  if (found->size == 'n') {
    RequireOpen();
    fieldToken->SetArgumentExpToken(1, ParseExpression8(a));
    RequireClose();
  } else if (found->size == 'p' && CheckToken('(')) {
    // DECIMAL may stand alone, but an opened parenthesis needs both numbers: DECIMAL(10, 2) stores
    // 10 as argument 1 and 2 as argument 2.
    NextToken();
    fieldToken->SetArgumentExpToken(1, ParseExpression8(a));
    ErrorIfNotSkipToken(',');
    fieldToken->SetArgumentExpToken(2, ParseExpression8(a));
    RequireClose();
  }
  return true;
}

}  // namespace ksdb
