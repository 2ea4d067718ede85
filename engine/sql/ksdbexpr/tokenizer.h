// The tokenizer of delimited import text.
//
// Splits lines of values separated by a delimiter, values optionally in
// single or double quotes (a doubled quote stands for one), into tokens:
// 0 end of text, 1 an unquoted value, 3 and 4 quoted values, and the
// one-character tokens LF, CR and the delimiter.  The caller walks the
// tokens, calls IncLine after each line break and reports its own findings
// through the error routines, which carry the current line and column.
// The text belongs to the caller and must outlive the tokenizer's use.
#pragma once

#include <cstdint>
#include <string>

namespace ksdb {

class TKSDBImportParser {
 public:
  explicit TKSDBImportParser(void* owner = nullptr) : FOwner(owner) {}

  void SetExpression(const char* expressionBuffer);
  void IncLine();
  void SkipBlanks();
  char NextToken();

  std::string TokenLiteralString() const;
  std::string TokenAsString() const;
  bool CheckTokenSymbol(const char* value) const;
  bool CheckTokenString(const char* value) const;
  bool CheckToken(char kind) const { return FToken == kind; }

  [[noreturn]] void ExpectedTokenError(char expectedToken);
  [[noreturn]] void ExpectedExpressionError(const std::string& expected);
  [[noreturn]] void InvalidExpressionError();
  [[noreturn]] void InvalidError(const std::string& message);

  char FieldDelimiter() const { return FFieldDelimiter; }
  void SetFieldDelimiter(char v) { FFieldDelimiter = v; }
  uint16_t ErrorCode() const { return FErrorCode; }
  void SetErrorCode(uint16_t v) { FErrorCode = v; }
  void SetErrorDBName(const std::string& v) { FErrorDBName = v; }
  void SetErrorTableName(const std::string& v) { FErrorTableName = v; }
  void SetErrorContext(const std::string& v) { FErrorContext = v; }
  int32_t CurLine() const { return FCurLine; }
  int32_t CurColumn() const;
  const char* TokenPtr() const { return FTokenPtr; }
  char Token() const { return FToken; }

 private:
  [[noreturn]] void Raise(const std::string& detail);

  void* FOwner;
  char FFieldDelimiter = ',';
  uint16_t FErrorCode = 0;
  std::string FErrorDBName;
  std::string FErrorTableName;
  std::string FErrorContext;
  const char* FExpression = nullptr;
  const char* FPtr = nullptr;
  const char* FTokenPtr = nullptr;
  char FToken = 0;
  const char* FStringPtr = nullptr;
  int32_t FCurLine = 0;
  const char* FLinePtr = nullptr;
};

}  // namespace ksdb
