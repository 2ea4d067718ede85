/*
 * Splits import text into quoted strings, bare field texts, delimiters and line breaks, and raises
 * errors at the position of the current token. SetExpression comes first, then NextToken is called
 * until it returns 0. NextToken returns a line break as a token but does not count it, so the
 * caller must call IncLine once the break has been read, or later lines and columns are reported
 * wrongly.
 */
#include "engine/sql/ksdbexpr/tokenizer.h"

#include "engine/sql/ksdbexpr/raise.h"
#include "engine/storage/ksdblb/text.h"

namespace ksdb {

namespace {

bool IsLineBreakOrEnd(char c) { return c == 0 || c == '\r' || c == '\n'; }

}  // namespace

// The text is copied first because all the scan pointers point into FText; changing FText later
// without setting them again would leave them dangling.
void TKSDBTextImportParser::SetExpression(const std::string& text, int32_t firstLine) {
  FText = text;
  FExpression = FText.c_str();
  FPtr = FTokenPtr = FStringPtr = FLinePtr = FExpression;
  FToken = 0;
  FCurLine = firstLine;
}

// The new line starts at FPtr, so this must run after the whole break was read. CR LF arrives as
// two tokens, 13 and 10, and counts as one line if this is called after the second only.
void TKSDBTextImportParser::IncLine() {
  ++FCurLine;
  FLinePtr = FPtr;
}

void TKSDBTextImportParser::SkipBlanks() {
  if (FPtr == nullptr) return;
  while (*FPtr == ' ') ++FPtr;
}

int32_t TKSDBTextImportParser::CurColumn() const {
  if (FTokenPtr == nullptr || FLinePtr == nullptr) return 1;
  return static_cast<int32_t>(FTokenPtr - FLinePtr) + 1;
}

// Returns 0 at the end, 1 for bare text, 3 for a text in single quotes, 4 for one in double
// quotes, and otherwise the character code of the delimiter or line break.
int TKSDBTextImportParser::NextToken() {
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
    // The final zero is not passed, so further calls keep returning 0. An empty field has no token
    // of its own: with a comma as delimiter, "a,,b" gives 1, 44, 44, 1.
    if (c != 0) ++FPtr;
    return FToken = static_cast<unsigned char>(c);
  }
  while (*FPtr != FFieldDelimiter && !IsLineBreakOrEnd(*FPtr)) ++FPtr;
  // Bare text runs up to the delimiter or break, so blanks and quotes inside it, and blanks at its
  // end, belong to the field.
  return FToken = 1;
}

std::string TKSDBTextImportParser::TokenLiteralString() const {
  if (FTokenPtr == nullptr || FPtr == nullptr || FPtr <= FTokenPtr) return std::string();
  return std::string(FTokenPtr, static_cast<size_t>(FPtr - FTokenPtr));
}

std::string TKSDBTextImportParser::TokenAsString() const {
  if (FToken == 3 || FToken == 4) {
    std::string inner = FPtr - FTokenPtr >= 2 ? std::string(FTokenPtr + 1, static_cast<size_t>(FPtr - FTokenPtr - 2))
                                              : std::string();
    return KSDBCollapseDoubledQuotes(FToken == 3 ? '\'' : '"', inner);
  }
  return KSDBCollapseDoubledQuotes(' ', TokenLiteralString());
}

bool TKSDBTextImportParser::CheckTokenSymbol(const char* value) const {
  return FToken == 1 && KSDBCompareText(TokenAsString(), value) == 0;
}

// Either kind of quote will do here, while bare text never matches.
bool TKSDBTextImportParser::CheckTokenString(const char* value) const {
  return (FToken == 3 || FToken == 4) && KSDBCompareText(TokenAsString(), value) == 0;
}

void TKSDBTextImportParser::Raise(const std::string& detail) {
  KSDBExprRaise(FErrorCode, detail, CurLine(), CurColumn(), FErrorTableName, FErrorDBName);
}

void TKSDBTextImportParser::ExpectedTokenError(int expectedToken) {
  std::string x(1, static_cast<char>(expectedToken));
  char first = FTokenPtr != nullptr ? *FTokenPtr : 0;
  if (IsLineBreakOrEnd(first)) Raise("Missing " + x + " in " + FErrorContext);
  Raise("Expected " + x + " but instead found " + TokenLiteralString() + " in " + FErrorContext);
}

void TKSDBTextImportParser::ExpectedExpressionError(const std::string& expected) {
  if (FToken == 0) Raise("Missing " + expected + " in " + FErrorContext);
  Raise("Expected " + expected + " but instead found " + TokenLiteralString() + " in " + FErrorContext);
}

void TKSDBTextImportParser::InvalidExpressionError() {
  Raise("Invalid expression " + TokenLiteralString() + " found " + " in " + FErrorContext);
}

void TKSDBTextImportParser::InvalidError(const std::string& message) { Raise(message + " in " + FErrorContext); }

}  // namespace ksdb
