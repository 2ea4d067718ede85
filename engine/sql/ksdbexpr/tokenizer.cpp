#include "engine/sql/ksdbexpr/tokenizer.h"

#include "engine/sql/ksdbexpr/raise.h"
#include "engine/storage/ksdblb/text.h"

namespace ksdb {

namespace {

bool IsLineBreakOrEnd(char c) { return c == 0 || c == '\r' || c == '\n'; }

}  // namespace

void TKSDBImportParser::SetExpression(const char* expressionBuffer) {
  FExpression = expressionBuffer;
  FPtr = FTokenPtr = FStringPtr = FLinePtr = expressionBuffer;
  FToken = 0;
  FCurLine = 1;
}

void TKSDBImportParser::IncLine() {
  ++FCurLine;
  FLinePtr = FPtr;
}

void TKSDBImportParser::SkipBlanks() {
  if (FPtr == nullptr) return;
  while (*FPtr == ' ') ++FPtr;
}

int32_t TKSDBImportParser::CurColumn() const {
  if (FTokenPtr == nullptr || FLinePtr == nullptr) return 1;
  return static_cast<int32_t>(FTokenPtr - FLinePtr) + 1;
}

char TKSDBImportParser::NextToken() {
  if (FPtr == nullptr) return FToken = 0;
  SkipBlanks();
  FTokenPtr = FPtr;
  char c = *FPtr;
  if (c == '\'' || c == '"') {
    ++FPtr;
    for (;;) {
      char d = *FPtr;
      if (IsLineBreakOrEnd(d)) {
        FPtr = FPtr - 1;
        FToken = c == '\'' ? 3 : 4;
        ExpectedTokenError(c);
      }
      ++FPtr;
      if (d == c) {
        if (*FPtr == c) {
          ++FPtr;
          continue;
        }
        break;
      }
    }
    FStringPtr = FPtr;
    return FToken = c == '\'' ? 3 : 4;
  }
  if (c == FFieldDelimiter || IsLineBreakOrEnd(c)) {
    if (c != 0) ++FPtr;
    return FToken = c;
  }
  while (*FPtr != FFieldDelimiter && !IsLineBreakOrEnd(*FPtr)) ++FPtr;
  return FToken = 1;
}

std::string TKSDBImportParser::TokenLiteralString() const {
  if (FTokenPtr == nullptr || FPtr == nullptr || FPtr <= FTokenPtr) return std::string();
  return std::string(FTokenPtr, static_cast<size_t>(FPtr - FTokenPtr));
}

std::string TKSDBImportParser::TokenAsString() const {
  if (FToken == 3 || FToken == 4) {
    std::string inner = FPtr - FTokenPtr >= 2 ? std::string(FTokenPtr + 1, static_cast<size_t>(FPtr - FTokenPtr - 2))
                                              : std::string();
    return KSDBCollapseDoubledQuotes(FToken == 3 ? '\'' : '"', inner);
  }
  return KSDBCollapseDoubledQuotes(' ', TokenLiteralString());
}

bool TKSDBImportParser::CheckTokenSymbol(const char* value) const {
  return FToken == 1 && KSDBCompareText(TokenAsString(), value) == 0;
}

bool TKSDBImportParser::CheckTokenString(const char* value) const {
  return (FToken == 3 || FToken == 4) && KSDBCompareText(TokenAsString(), value) == 0;
}

void TKSDBImportParser::Raise(const std::string& detail) {
  KSDBExprRaise(FErrorCode, detail, CurLine(), CurColumn(), FErrorTableName, FErrorDBName);
}

void TKSDBImportParser::ExpectedTokenError(char expectedToken) {
  std::string x(1, expectedToken);
  char first = FTokenPtr != nullptr ? *FTokenPtr : 0;
  if (IsLineBreakOrEnd(first)) Raise("Missing " + x + " in " + FErrorContext);
  Raise("Expected " + x + " but instead found " + TokenLiteralString() + " in " + FErrorContext);
}

void TKSDBImportParser::ExpectedExpressionError(const std::string& expected) {
  if (FToken == 0) Raise("Missing " + expected + " in " + FErrorContext);
  Raise("Expected " + expected + " but instead found " + TokenLiteralString() + " in " + FErrorContext);
}

void TKSDBImportParser::InvalidExpressionError() {
  Raise("Invalid expression " + TokenLiteralString() + " found " + " in " + FErrorContext);
}

void TKSDBImportParser::InvalidError(const std::string& message) { Raise(message + " in " + FErrorContext); }

}  // namespace ksdb
