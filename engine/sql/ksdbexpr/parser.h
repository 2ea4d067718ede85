// The expression scanner and recursive-descent parser.
//
// TKSDBExpressionParser implements the storage engine's TKSDBExprParser.
// One parser serves table filters (error code 10051, context "filter
// expression") and SQL statements (11949).  It scans a private zero-terminated
// copy of the text and turns it into TKSDBExprToken trees.  It knows no
// columns: any identifier that is no built-in or custom function becomes a
// column node, which the type checker resolves later.
//
// Every syntax error is raised at once as an engine error carrying the
// parser's code, a positioned message ("Expected X but instead found T in
// C", "Missing X in C", "Invalid expression T found  in C"), the line and the
// column.  A failed parse frees whatever it had built and returns no tree.
//
// A parser is used by one thread at a time and holds no locks.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <string>

#include "engine/sql/ksdbexpr/tree.h"
#include "engine/storage/ksdben/expressions.h"

namespace ksdb {

// Constructs a clause admits.
enum TKSDBParseModifier : uint8_t {
  pmAllowAggregates = 0,
  pmAllowAllFields = 1,
  pmAllowExtPredicates = 2,
  pmAllowParameters = 3,
  pmAllowSubSelects = 4,
  pmAllowTableQualifier = 5,
};

class TKSDBParseOptions {
 public:
  constexpr TKSDBParseOptions() = default;
  constexpr TKSDBParseOptions(std::initializer_list<TKSDBParseModifier> mods) {
    for (auto m : mods) bits_ |= static_cast<uint8_t>(1u << m);
  }
  constexpr bool Has(TKSDBParseModifier m) const { return (bits_ >> m) & 1u; }
  constexpr TKSDBParseOptions With(TKSDBParseModifier m) const {
    TKSDBParseOptions o = *this;
    o.bits_ |= static_cast<uint8_t>(1u << m);
    return o;
  }
  constexpr TKSDBParseOptions Without(TKSDBParseModifier m) const {
    TKSDBParseOptions o = *this;
    o.bits_ &= static_cast<uint8_t>(~(1u << m));
    return o;
  }
  constexpr uint8_t Bits() const { return bits_; }

 private:
  uint8_t bits_ = 0;
};

// Token kinds that NextToken returns; other kinds are the character's code.
enum : char {
  tkEnd = 0,
  tkSymbol = 1,
  tkBracketName = 2,
  tkString = 3,
  tkQuotedName = 4,
  tkCharCode = 5,
  tkInteger = 6,
  tkFloat = 7,
};

// What the parser needs from the statement layer for sub-selects and
// parameter numbering.  The SQL layer implements it; filters have none.
class TKSDBExprParserOwner {
 public:
  virtual ~TKSDBExprParserOwner() = default;
  // A "?" marker was parsed; parameters are numbered in text order.
  virtual void AddConstantParameter(TKSDBExprToken* token) = 0;
  // Parses "SELECT ..." from the parser's current token as a sub-query of
  // the current object context; returns the sub-query object and its
  // statement text.  The parser has switched its object context to the
  // sub-query while this runs.
  virtual void* CreateSubQuery(void* parentContext) = 0;
  virtual void ParseSubQuery(void* subQuery, void* parentContext, std::string& statementText) = 0;
};

class TKSDBExpressionParser : public TKSDBExprParser {
 public:
  explicit TKSDBExpressionParser(void* owner = nullptr);
  ~TKSDBExpressionParser() override;

  // Loads a private copy of Text; no token is read yet.
  void SetExpression(const std::string& text, int32_t lineOffset, int32_t columnOffset) override;
  // Reads the next token; ReadToken also returns its kind.
  void NextToken() override { ReadToken(); }
  char ReadToken();
  void SkipBlanks();
  void SkipComments();

  std::string Expression() const;
  int32_t CurLine() const { return FCurLine; }
  int32_t CurColumn() const;
  int32_t CurSaveTokenLine() const { return FCurSaveTokenLine; }
  int32_t CurSaveTokenColumn() const;
  char Token() const { return FToken; }

  std::string TokenLiteralString() const;
  std::string SaveTokenLiteralString() const;
  std::string TokenAsString() const;
  bool TokenIsSymbol() const;
  bool TokenIsString() const { return FToken == tkString; }
  bool CheckTokenSymbol(const char* value) const;
  bool CheckTokenString(const char* value) const;
  bool CheckToken(char kind) const { return FToken == kind; }
  bool SkipToken(char kind);
  void ErrorIfNotToken(char kind);
  void ErrorIfNotSkipToken(char kind);
  void ErrorIfNotSymbol(const char* value);

  void MarkStatement() { FStatementPtr = FTokenPtr; }
  void MarkExpression() { FExpressionPtr = FTokenPtr; }
  // The two marks, kept by a statement that parses another inside its own
  // text (a sub-select, a set operation) and put back afterwards.
  struct TMarks {
    const char* Statement;
    const char* Expression;
  };
  TMarks Marks() const { return {FStatementPtr, FExpressionPtr}; }
  void RestoreMarks(const TMarks& marks) {
    FStatementPtr = marks.Statement;
    FExpressionPtr = marks.Expression;
  }
  std::string StatementAsString() const;
  std::string ExpressionAsString() const;
  void MarkSaveToken();
  TKSDBExprToken* GetNewExpToken();

  [[noreturn]] void ExpectedTokenError(char expectedToken);
  [[noreturn]] void ExpectedExpressionError(const std::string& expected, bool saved);
  [[noreturn]] void InvalidExpressionError(bool saved);

  TKSDBExprToken* ParseExpression1(TKSDBParseOptions options);
  // The storage engine's entry: KSDB_PARSE_EXTENDED_PREDICATES allows the
  // extended predicates, as filters do.
  TKSDBExprToken* ParseExpression1(uint32_t parseOptions) override;
  void CheckEndOfExpression() override {
    if (!CheckToken(tkEnd)) InvalidExpressionError(false);
  }
  TKSDBExprToken* ParseExpression2(TKSDBParseOptions options);
  TKSDBExprToken* ParseExpression3(TKSDBParseOptions options);
  TKSDBExprToken* ParseExpression4(TKSDBParseOptions options);
  TKSDBExprToken* ParseExpression5(TKSDBParseOptions options);
  TKSDBExprToken* ParseExpression6(TKSDBParseOptions options);
  TKSDBExprToken* ParseExpression7(TKSDBParseOptions options);
  TKSDBExprToken* ParseExpression8(TKSDBParseOptions options);
  bool ParseDataTypeExpression(TKSDBExprToken* fieldToken, TKSDBParseOptions options,
                               bool ignoreMissing);

  uint16_t ErrorCode() const { return FErrorCode; }
  void SetErrorCode(uint16_t v) { FErrorCode = v; }
  const std::string& ErrorDBName() const { return FErrorDBName; }
  void SetErrorDBName(const std::string& v) { FErrorDBName = v; }
  const std::string& ErrorTableName() const { return FErrorTableName; }
  void SetErrorTableName(const std::string& v) { FErrorTableName = v; }
  const std::string& ErrorContext() const { return FErrorContext; }
  void SetErrorContext(const std::string& v) { FErrorContext = v; }
  void* ObjectContext() const { return FObjectContext; }
  void SetObjectContext(void* v) { FObjectContext = v; }
  // The statement layer's services; none for filters.
  void SetStatementOwner(TKSDBExprParserOwner* owner) { FStatementOwner = owner; }

 private:
  void Advance();  // one character, counting line breaks
  std::string TextBetween(const char* from, const char* to) const;
  [[noreturn]] void RaiseAt(const std::string& detail, int32_t line, int32_t column);
  void CheckNotAllFields(TKSDBExprToken* left);
  void NoteStar();
  TKSDBExprToken* ParseColumn(TKSDBParseOptions options);
  TKSDBExprToken* ParseFunction(TKSDBParseOptions options, bool& matched);
  TKSDBExprToken* ParseCase(TKSDBParseOptions options);
  TKSDBExprToken* ParseSubSelect(TKSDBParseOptions options);
  void ParseSeparator(const char* keyword, const char* expected);
  void RequireOpen();
  void RequireClose();
  TKSDBExprToken* NewConstant(uint8_t dataType, int32_t dataSize);

  void* FOwner;
  TKSDBExprParserOwner* FStatementOwner = nullptr;
  int32_t FSize = 0;
  char* FExpression = nullptr;
  const char* FPtr = nullptr;
  const char* FTokenPtr = nullptr;
  const char* FSaveTokenPtr = nullptr;
  char FToken = tkEnd;
  const char* FStringPtr = nullptr;
  const char* FStatementPtr = nullptr;
  const char* FExpressionPtr = nullptr;
  const char* FLastPtr = nullptr;
  int32_t FCurLine = 0;
  const char* FLinePtr = nullptr;
  int32_t FCurSaveTokenLine = 0;
  const char* FSaveLinePtr = nullptr;
  int32_t FColumnOffset = 0;
  // Where the latest "*" operand stands, for the error that refuses it.
  const char* FStarPtr = nullptr;
  int32_t FStarLine = 0;
  int32_t FStarColumn = 0;
  // Nesting of primaries and count of operator nodes, bounded so that no
  // text can build a tree deep enough to exhaust the stack.
  int32_t FDepth = 0;
  int32_t FOperatorCount = 0;
  void CountOperator();
};

}  // namespace ksdb
