// The tokenizer of delimited import text.
//
// Splits lines of values separated by a delimiter, values optionally in
// single or double quotes (a doubled quote stands for one), into tokens:
// 0 end of text, 1 an unquoted value, 3 and 4 quoted values, and the
// one-character tokens LF, CR and the delimiter.  The caller walks the
// tokens, calls IncLine after each line break and reports its own findings
// through the error routines, which carry the current line and column.
#pragma once

#include <cstdint>
#include <string>

#include "engine/storage/ksdben/expressions.h"

namespace ksdb {

// TKSDBTextImportParser implements the storage engine's TKSDBImportParser.
class TKSDBTextImportParser : public TKSDBImportParser {
 public:
  explicit TKSDBTextImportParser(void* /*owner*/ = nullptr) {}

  // Keeps its own copy of the text.
  void SetExpression(const std::string& text, int32_t firstLine = 1) override;
  void IncLine() override;
  void SkipBlanks();
  int NextToken() override;

  std::string TokenLiteralString() const;
  std::string TokenAsString() const override;
  bool CheckTokenSymbol(const char* value) const;
  bool CheckTokenString(const char* value) const;
  bool CheckToken(int kind) const override { return FToken == kind; }

  [[noreturn]] void ExpectedTokenError(int expectedToken) override;
  [[noreturn]] void ExpectedExpressionError(const std::string& expected);
  [[noreturn]] void InvalidExpressionError() override;
  [[noreturn]] void InvalidError(const std::string& message) override;

  char FieldDelimiter() const { return FFieldDelimiter; }
  void SetFieldDelimiter(char v) { FFieldDelimiter = v; }
  uint16_t ErrorCode() const { return FErrorCode; }
  void SetErrorCode(uint16_t v) { FErrorCode = v; }
  void SetErrorDBName(const std::string& v) { FErrorDBName = v; }
  void SetErrorTableName(const std::string& v) { FErrorTableName = v; }
  void SetErrorContext(const std::string& v) { FErrorContext = v; }
  int32_t CurLine() const override { return FCurLine; }
  int32_t CurColumn() const;
  const char* TokenPtr() const { return FTokenPtr; }
  int Token() const { return FToken; }

 private:
  [[noreturn]] void Raise(const std::string& detail);

  std::string FErrorDBName;
  std::string FText;
  const char* FExpression = nullptr;
  const char* FPtr = nullptr;
  int FToken = 0;
  const char* FStringPtr = nullptr;
  int32_t FCurLine = 0;
  const char* FLinePtr = nullptr;
};

}  // namespace ksdb
