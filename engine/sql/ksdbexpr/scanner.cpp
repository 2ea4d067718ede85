// The scanning half of TKSDBExprParser: text, tokens, marks and errors.
#include <cstring>

#include "engine/sql/ksdbexpr/parser.h"
#include "engine/sql/ksdbexpr/prepare.h"
#include "engine/sql/ksdbexpr/raise.h"
#include "engine/storage/ksdblb/text.h"

namespace ksdb {

namespace {

// Bytes 128 to 254 count as letters, so a name in non-ASCII text stays one symbol. The parameter
// is unsigned because a plain char may be negative and would then fail the range test.
bool IsIdentStart(unsigned char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_' || (c >= 128 && c <= 254);
}
bool IsDigit(unsigned char c) { return c >= '0' && c <= '9'; }
bool IsIdentChar(unsigned char c) {
  return IsIdentStart(c) || IsDigit(c) || c == '!' || c == '$' || c == '@';
}
bool AtLineBreakOrEnd(char c) { return c == 0 || c == '\r' || c == '\n'; }

}  // namespace

TKSDBExpressionParser::TKSDBExpressionParser(void* owner) : FOwner(owner) {}

TKSDBExpressionParser::~TKSDBExpressionParser() { delete[] FExpression; }

// Every position is set anew, since the old ones point into the buffer freed here. No token is
// read yet: FToken stays tkEnd until the first read. The column offset holds for the first line
// only, as Advance sets it to 1 at each line break.
void TKSDBExpressionParser::SetExpression(const std::string& text, int32_t lineOffset,
                                    int32_t columnOffset) {
  delete[] FExpression;
  // The text ends at its first zero byte, as a zero-terminated buffer would.
  size_t length = std::strlen(text.c_str());
  FSize = static_cast<int32_t>(length) + 1;
  FExpression = new char[length + 1];
  std::memcpy(FExpression, text.c_str(), length);
  FExpression[length] = 0;
  FPtr = FTokenPtr = FStringPtr = FLinePtr = FExpression;
  FSaveTokenPtr = nullptr;
  FSaveLinePtr = FExpression;
  FStatementPtr = FExpressionPtr = FLastPtr = nullptr;
  FToken = tkEnd;
  FCurLine = FCurSaveTokenLine = lineOffset;
  FDepth = 0;
  FOperatorCount = 0;
  FColumnOffset = columnOffset;
}

std::string TKSDBExpressionParser::Expression() const {
  return FExpression != nullptr ? std::string(FExpression) : std::string();
}

// The column is the distance from the line's start plus the offset: with an offset of 1, a token
// that starts 7 characters into its line is in column 8.
int32_t TKSDBExpressionParser::CurColumn() const {
  if (FTokenPtr == nullptr || FLinePtr == nullptr) return FColumnOffset;
  return static_cast<int32_t>(FTokenPtr - FLinePtr) + FColumnOffset;
}

int32_t TKSDBExpressionParser::CurSaveTokenColumn() const {
  if (FSaveTokenPtr == nullptr || FSaveLinePtr == nullptr) return FColumnOffset;
  return static_cast<int32_t>(FSaveTokenPtr - FSaveLinePtr) + FColumnOffset;
}

// Moves one character on, or over one whole line break, and keeps line number and line start in
// step. CR LF counts as one break, so "a\r\nb" adds 1 to FCurLine, not 2. Loops that raise FPtr
// directly must stop before a break, or the reported positions drift. At the final zero it stays
// put.
void TKSDBExpressionParser::Advance() {
  char c = *FPtr;
  if (c == 0) return;
  if (c == '\n' || c == '\r') {
    ++FPtr;
    if (c == '\r' && *FPtr == '\n') ++FPtr;
    ++FCurLine;
    FColumnOffset = 1;
    FLinePtr = FPtr;
    return;
  }
  ++FPtr;
}

void TKSDBExpressionParser::SkipBlanks() {
  while (*FPtr != 0 && static_cast<unsigned char>(*FPtr) <= 32) Advance();
}

// Blanks and comments may alternate, so the loop starts over after each comment. A "--" comment
// ends before its line break, which SkipBlanks then passes through Advance so that the line is
// counted.
void TKSDBExpressionParser::SkipComments() {
  for (;;) {
    SkipBlanks();
    if (FPtr[0] == '-' && FPtr[1] == '-') {
      while (!AtLineBreakOrEnd(*FPtr)) ++FPtr;
      continue;
    }
    if (FPtr[0] == '/' && FPtr[1] == '*') {
      FPtr += 2;
      for (;;) {
        if (*FPtr == 0) ExpectedTokenError('/');
        if (FPtr[0] == '*' && FPtr[1] == '/') {
          FPtr += 2;
          break;
        }
        Advance();
      }
      continue;
    }
    return;
  }
}

// Scans one token and leaves FTokenPtr on its first character and FPtr just behind its last.
// TokenLiteralString and TokenAsString cut their text from these two, so they are valid only until
// the next read.
char TKSDBExpressionParser::ReadToken() {
  if (FExpression == nullptr) return FToken = tkEnd;
  // Taken before blanks and comments are skipped, so it marks the end of the previous token.
  // StatementAsString and ExpressionAsString stop here and thus leave out the token being looked
  // at and the gap before it.
  FLastPtr = FPtr;
  SkipComments();
  FTokenPtr = FPtr;
  unsigned char c = static_cast<unsigned char>(*FPtr);
  if (c == 0) return FToken = tkEnd;
  if (IsIdentStart(c)) {
    while (IsIdentChar(static_cast<unsigned char>(*FPtr))) ++FPtr;
    return FToken = tkSymbol;
  }
  if (c == '#') {
    ++FPtr;
    while (IsDigit(static_cast<unsigned char>(*FPtr))) ++FPtr;
    return FToken = tkCharCode;
  }
  if (c == '\'' || c == '"' || c == '[') {
    char close = c == '[' ? ']' : static_cast<char>(c);
    ++FPtr;
    for (;;) {
      char d = *FPtr;
      if (AtLineBreakOrEnd(d)) {
        // Leave the scan on the character before the break, so that the
        // reported text stops short of it.
        FPtr = FPtr - 1;
        FToken = c == '\'' ? tkString : (c == '"' ? tkQuotedName : tkBracketName);
        ExpectedTokenError(close);
      }
      ++FPtr;
      if (d == close) {
        // A doubled quote is part of the text: 'it''s' is one token. Brackets have no such escape,
        // so the first ] ends the name.
        if (c != '[' && *FPtr == close) {
          ++FPtr;
          continue;
        }
        break;
      }
    }
    FStringPtr = FPtr;
    return FToken = c == '\'' ? tkString : (c == '"' ? tkQuotedName : tkBracketName);
  }
  if (IsDigit(c)) {
    char kind = tkInteger;
    // A sign belongs to the number only right after an E: "1.5E+3" is one tkFloat, while "1+2"
    // stops at the plus and gives the tkInteger 1. Looking at FPtr[-1] stays inside the token
    // because its first character is a digit. The form is not checked further, so "1.2.3" is also
    // one tkFloat.
    for (;;) {
      unsigned char d = static_cast<unsigned char>(*FPtr);
      if (IsDigit(d)) {
        ++FPtr;
      } else if (d == '.' || d == 'E' || d == 'e') {
        ++FPtr;
        kind = tkFloat;
      } else if ((d == '+' || d == '-') && (FPtr[-1] == 'E' || FPtr[-1] == 'e')) {
        ++FPtr;
        kind = tkFloat;
      } else {
        break;
      }
    }
    return FToken = kind;
  }
  // A point needs a digit behind it to start a number; otherwise it becomes a token of its own
  // below. A second point ends this form, so ".5.2" gives ".5" and then ".2".
  if (c == '.' && IsDigit(static_cast<unsigned char>(FPtr[1]))) {
    ++FPtr;
    for (;;) {
      unsigned char d = static_cast<unsigned char>(*FPtr);
      if (IsDigit(d) || d == 'E' || d == 'e') {
        ++FPtr;
      } else if ((d == '+' || d == '-') && (FPtr[-1] == 'E' || FPtr[-1] == 'e')) {
        ++FPtr;
      } else {
        break;
      }
    }
    return FToken = tkFloat;
  }
  // Any other character is its own token kind, so callers can test for '(' or ',' directly.
  // Operators of two characters arrive as two tokens: "<=" is '<' and then '='.
  ++FPtr;
  return FToken = static_cast<char>(c);
}

// Null or reversed ends give an empty text, which lets the callers pass marks that were never set.
std::string TKSDBExpressionParser::TextBetween(const char* from, const char* to) const {
  if (from == nullptr || to == nullptr || to <= from) return std::string();
  return std::string(from, static_cast<size_t>(to - from));
}

std::string TKSDBExpressionParser::TokenLiteralString() const { return TextBetween(FTokenPtr, FPtr); }

// Runs from the marked token to the end of the current one: with the mark on a and the scan on b,
// "a + b" comes back whole.
std::string TKSDBExpressionParser::SaveTokenLiteralString() const {
  return TextBetween(FSaveTokenPtr, FPtr);
}

std::string TKSDBExpressionParser::TokenAsString() const {
  if (FToken == tkBracketName || FToken == tkString || FToken == tkQuotedName) {
    std::string inner = TextBetween(FTokenPtr + 1, FPtr - 1);
    if (FToken == tkString) return KSDBCollapseDoubledQuotes('\'', inner);
    return KSDBCollapseDoubledQuotes(' ', inner);
  }
  return KSDBCollapseDoubledQuotes(' ', TokenLiteralString());
}

bool TKSDBExpressionParser::TokenIsSymbol() const {
  return FToken == tkSymbol || FToken == tkBracketName || FToken == tkQuotedName;
}

// Only bare names match, so a keyword written in quotes or brackets is taken as a name and not as
// the keyword.
bool TKSDBExpressionParser::CheckTokenSymbol(const char* value) const {
  return FToken == tkSymbol && KSDBCompareText(TokenAsString(), value) == 0;
}

bool TKSDBExpressionParser::CheckTokenString(const char* value) const {
  return FToken == tkString && KSDBCompareText(TokenAsString(), value) == 0;
}

// For optional tokens: reads on only when the kind matches, and otherwise leaves the scan where it
// was. ErrorIfNotSkipToken is the form for required ones.
bool TKSDBExpressionParser::SkipToken(char kind) {
  if (!CheckToken(kind)) return false;
  NextToken();
  return true;
}

void TKSDBExpressionParser::ErrorIfNotToken(char kind) {
  if (!CheckToken(kind)) ExpectedTokenError(kind);
}

void TKSDBExpressionParser::ErrorIfNotSkipToken(char kind) {
  ErrorIfNotToken(kind);
  NextToken();
}

void TKSDBExpressionParser::ErrorIfNotSymbol(const char* value) {
  if (!CheckTokenSymbol(value)) ExpectedExpressionError(value, false);
}

std::string TKSDBExpressionParser::StatementAsString() const { return TextBetween(FStatementPtr, FLastPtr); }

std::string TKSDBExpressionParser::ExpressionAsString() const {
  std::string s = TextBetween(FExpressionPtr, FLastPtr);
  std::string out;
  out.reserve(s.size());
  for (char c : s) {
    if (c != '\r' && c != '\n') out.push_back(c);
  }
  return out;
}

// Pointer, line number and line start are saved together, because the column of the mark is
// measured from the start of its own line, which the scan may have left by then.
void TKSDBExpressionParser::MarkSaveToken() {
  FSaveTokenPtr = FTokenPtr;
  FCurSaveTokenLine = FCurLine;
  FSaveLinePtr = FLinePtr;
}

// Text and position come from the mark, so MarkSaveToken must have run at the start of the
// construct; without it the literal is empty. The text reaches to the end of the current token.
// The caller owns the new node.
TKSDBExprToken* TKSDBExpressionParser::GetNewExpToken() {
  auto* token = new TKSDBExprToken();
  token->FTokenLiteral = SaveTokenLiteralString();
  token->FLine = CurSaveTokenLine();
  token->FColumn = CurSaveTokenColumn();
  token->FSourceObject = FObjectContext;
  return token;
}

void TKSDBExpressionParser::RaiseAt(const std::string& detail, int32_t line, int32_t column) {
  KSDBExprRaise(FErrorCode, detail, line, column, FErrorTableName, FErrorDBName);
}

// RaiseAt ends in a call that never returns, so the second message is reached only when the token
// has text to show.
void TKSDBExpressionParser::ExpectedTokenError(char expectedToken) {
  std::string expected(1, expectedToken);
  char first = FTokenPtr != nullptr ? *FTokenPtr : 0;
  if (AtLineBreakOrEnd(first)) {
    RaiseAt("Missing " + expected + " in " + FErrorContext, CurLine(), CurColumn());
  }
  RaiseAt("Expected " + expected + " but instead found " + TokenLiteralString() + " in " +
              FErrorContext,
          CurLine(), CurColumn());
}

// With saved set, the error points at the marked token and quotes everything from there to the
// current token, which suits a fault found only after several tokens were read.
void TKSDBExpressionParser::ExpectedExpressionError(const std::string& expected, bool saved) {
  int32_t line = saved ? CurSaveTokenLine() : CurLine();
  int32_t column = saved ? CurSaveTokenColumn() : CurColumn();
  if (FToken == tkEnd) RaiseAt("Missing " + expected + " in " + FErrorContext, line, column);
  std::string found = saved ? SaveTokenLiteralString() : TokenLiteralString();
  RaiseAt("Expected " + expected + " but instead found " + found + " in " + FErrorContext, line,
          column);
}

void TKSDBExpressionParser::InvalidExpressionError(bool saved) {
  int32_t line = saved ? CurSaveTokenLine() : CurLine();
  int32_t column = saved ? CurSaveTokenColumn() : CurColumn();
  std::string found = saved ? SaveTokenLiteralString() : TokenLiteralString();
  RaiseAt("Invalid expression " + found + " found " + " in " + FErrorContext, line, column);
}

}  // namespace ksdb
