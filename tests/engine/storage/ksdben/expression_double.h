// A small stand-in for the expression engine, for the storage engine's own
// tests: it parses comparisons of a column with an integer or a quoted
// string (=, <>, <, >, <=, >=) joined by AND, OR and NOT with parentheses,
// checks them (binding columns through the verifier's callback) and
// evaluates them through the field-value callback.  Everything else of the
// expression services raises.
//
// Install it with ExpressionDoubleScope, which removes it again.
#pragma once

#include <cctype>
#include <cstring>
#include <strings.h>
#include <memory>
#include <stdexcept>
#include <string>

#include "engine/storage/ksdbcn.h"
#include "engine/storage/ksdben/engine_error.h"
#include "engine/storage/ksdben/expressions.h"

namespace kstest {

// The stages meet only in the token tree: Parser builds it, Verifier links parents and sets result
// types, and Evaluate writes each node's result back into that node, so the answer is read from
// the root. Evaluation relies on what the earlier stages established, such as matching operand
// types and value buffers of the right size.
class ExpressionDouble : public ksdb::TKSDBExpressionServices {
 public:
  class Parser : public ksdb::TKSDBExprParser {
   public:
    // Only stores the text and rewinds. The caller must call NextToken once before
    // ParseExpression1, because the parse methods expect the first token to be scanned already.
    void SetExpression(const std::string& text, int32_t lineOffset, int32_t columnOffset) override {
      text_ = text;
      pos_ = 0;
      line_ = lineOffset;
      columnOffset_ = columnOffset;
    }
    void NextToken() override { Scan(); }
    // Requires the whole text to be consumed: in "a = 1 b" the tree for "a = 1" is complete, but
    // the leftover name b raises. The unique_ptr frees the root token when that happens; on
    // success ownership passes to the caller.
    ksdb::TKSDBExprToken* ParseExpression1(uint32_t) override {
      std::unique_ptr<ksdb::TKSDBExprToken> tree(ParseOr());
      if (kind_ != kEnd) Fail("unexpected " + token_);
      return tree.release();
    }

   private:
    enum Kind { kEnd, kName, kNumber, kString, kSymbol };

    // Reports the start of the current token, not the scan position. With a column offset of 1, "a
    // = x" fails on x at index 4 and reports column 5. The line is always the offset given to
    // SetExpression, since scanning does not count lines.
    [[noreturn]] void Fail(const std::string& message) {
      ksdb::KSDBRaiseError(FErrorCode, {.DatabaseName = FErrorDBName,
                                        .TableName = FErrorTableName,
                                        .Message = message,
                                        .Line = line_,
                                        .Column = static_cast<int32_t>(start_) + columnOffset_});
    }
    // One-token lookahead: leaves the next token in kind_ and token_, with pos_ just past it. Only
    // the space character is skipped, so a tab or newline ends in the invalid character error.
    void Scan() {
      while (pos_ < text_.size() && text_[pos_] == ' ') ++pos_;
      start_ = pos_;
      token_.clear();
      if (pos_ >= text_.size()) {
        kind_ = kEnd;
        return;
      }
      char c = text_[pos_];
      if (std::isalpha(static_cast<unsigned char>(c)) || c == '_') {
        while (pos_ < text_.size() &&
               (std::isalnum(static_cast<unsigned char>(text_[pos_])) || text_[pos_] == '_'))
          token_ += text_[pos_++];
        kind_ = kName;
      } else if (std::isdigit(static_cast<unsigned char>(c)) || c == '-') {
        token_ += text_[pos_++];
        while (pos_ < text_.size() && std::isdigit(static_cast<unsigned char>(text_[pos_])))
          token_ += text_[pos_++];
        kind_ = kNumber;
      } else if (c == '\'') {
        ++pos_;
        while (pos_ < text_.size() && text_[pos_] != '\'') token_ += text_[pos_++];
        if (pos_ >= text_.size()) Fail("unterminated string");
        ++pos_;
        kind_ = kString;
      } else {
        // Two-character symbols must come before their one-character prefixes, since the first
        // match wins. With "<" first, "a <> 1" would scan as "<" and then ">", and fail for want
        // of a constant.
        static const char* const symbols[] = {"<>", "<=", ">=", "=", "<", ">", "(", ")"};
        for (const char* s : symbols)
          if (text_.compare(pos_, std::strlen(s), s) == 0) {
            token_ = s;
            pos_ += token_.size();
            kind_ = kSymbol;
            return;
          }
        Fail(std::string("invalid character ") + c);
      }
    }
    // Keywords are plain names compared without regard to case. The kind check keeps a quoted 'or'
    // from being read as the operator.
    bool IsWord(const char* w) const {
      return kind_ == kName && strcasecmp(token_.c_str(), w) == 0;
    }
    ksdb::TKSDBExprToken* Binary(ksdb::TKSDBExprOperator op, ksdb::TKSDBExprToken* left,
                                 ksdb::TKSDBExprToken* right) {
      auto* node = new ksdb::TKSDBExprToken;
      node->FTokenType = ksdb::etBINARY;
      node->FTokenOperator = op;
      node->FLeftExpToken = left;
      node->FRightExpToken = right;
      return node;
    }
    // Precedence comes from the call depth: OR calls AND, which calls NOT, so the deeper operator
    // binds tighter. "a = 1 OR b = 2 AND c = 3" becomes OR(a = 1, AND(b = 2, c = 3)). The loop
    // makes equal operators group to the left.
    ksdb::TKSDBExprToken* ParseOr() {
      ksdb::TKSDBExprToken* left = ParseAnd();
      while (IsWord("OR")) {
        Scan();
        left = Binary(ksdb::eoOR, left, ParseAnd());
      }
      return left;
    }
    ksdb::TKSDBExprToken* ParseAnd() {
      ksdb::TKSDBExprToken* left = ParseNot();
      while (IsWord("AND")) {
        Scan();
        left = Binary(ksdb::eoAND, left, ParseNot());
      }
      return left;
    }
    // NOT recurses into itself, so "NOT NOT a = 1" is accepted, and it covers just the next
    // comparison or parenthesis: "NOT a = 1 AND b = 2" is AND(NOT(a = 1), b = 2). The operand goes
    // in the left child, where Evaluate looks for it.
    ksdb::TKSDBExprToken* ParseNot() {
      if (IsWord("NOT")) {
        Scan();
        auto* node = new ksdb::TKSDBExprToken;
        node->FTokenType = ksdb::etUNARY;
        node->FTokenOperator = ksdb::eoNOT;
        node->FLeftExpToken = ParseNot();
        return node;
      }
      // Parentheses leave no node of their own; they restart at the lowest precedence and return
      // the inner tree.
      if (kind_ == kSymbol && token_ == "(") {
        Scan();
        ksdb::TKSDBExprToken* inner = ParseOr();
        if (!(kind_ == kSymbol && token_ == ")")) Fail("expected )");
        Scan();
        return inner;
      }
      return ParseComparison();
    }
    // The column must be on the left and the constant on the right; "5 = a" is refused. Each
    // successful path leaves the token after the constant current, which the AND and OR loops then
    // test.
    ksdb::TKSDBExprToken* ParseComparison() {
      if (kind_ != kName) Fail("expected a column name");
      auto* field = new ksdb::TKSDBExprToken;
      field->FTokenType = ksdb::etFIELD;
      field->FFieldName = token_;
      field->FTokenLiteral = token_;
      Scan();
      static const std::pair<const char*, ksdb::TKSDBExprOperator> ops[] = {
          {"=", ksdb::eoEQ}, {"<>", ksdb::eoNE}, {"<", ksdb::eoLT},
          {">", ksdb::eoGT}, {"<=", ksdb::eoLE}, {">=", ksdb::eoGE}};
      ksdb::TKSDBExprOperator op = ksdb::eoNOTDEFINED;
      // Compares the whole token, so the order of this table does not matter, unlike the symbol
      // list in Scan.
      for (const auto& [text, value] : ops)
        if (kind_ == kSymbol && token_ == text) op = value;
      if (op == ksdb::eoNOTDEFINED) {
        // Fail does not return, so the token must be freed first.
        delete field;
        Fail("expected a comparison");
      }
      Scan();
      auto* constant = new ksdb::TKSDBExprToken;
      constant->FTokenType = ksdb::etCONST;
      constant->FTokenLiteral = token_;
      if (kind_ == kNumber) {
        int32_t v = std::stoi(token_);
        constant->FDataType = ksdb::KSDB_TYPE_INTEGER;
        constant->SetDataSize(4);
        std::memcpy(constant->Value(), &v, 4);
      } else if (kind_ == kString) {
        constant->FDataType = ksdb::KSDB_TYPE_STRING;
        // The size includes the terminating zero, so 'abc' takes 4 bytes. Evaluate compares with
        // strcmp and depends on that zero.
        constant->SetDataSize(static_cast<int32_t>(token_.size() + 1));
        std::memcpy(constant->Value(), token_.c_str(), token_.size() + 1);
      } else {
        delete field;
        delete constant;
        Fail("expected a constant");
      }
      Scan();
      ksdb::TKSDBExprToken* node = Binary(op, field, constant);
      return node;
    }

    std::string text_, token_;
    size_t pos_ = 0, start_ = 0;
    int32_t line_ = 1, columnOffset_ = 1;
    Kind kind_ = kEnd;
  };

  class Verifier : public ksdb::TKSDBExprVerifier {
   public:
    void VerifyExpression(ksdb::TKSDBExprToken* tree, bool, bool, bool) override { Check(tree, nullptr); }

   private:
    // Works bottom-up: the children are checked first because the operand comparison below needs
    // the data types that the field callback has bound.
    void Check(ksdb::TKSDBExprToken* node, ksdb::TKSDBExprToken* parent) {
      node->FUpperExpToken = parent;
      if (node->FTokenType == ksdb::etFIELD) {
        // The callback both binds the column and says whether it exists; without a callback every
        // column is invalid.
        if (!FOnVerifyField || !FOnVerifyField(node))
          ksdb::KSDBRaiseError(FErrorCode, {.TableName = FErrorTableName,
                                            .Message = "Invalid column " + node->FFieldName});
        return;
      }
      if (node->FLeftExpToken) Check(node->FLeftExpToken, node);
      if (node->FRightExpToken) Check(node->FRightExpToken, node);
      if (node->FTokenType == ksdb::etBINARY || node->FTokenType == ksdb::etUNARY) {
        ksdb::TKSDBExprToken* l = node->FLeftExpToken;
        ksdb::TKSDBExprToken* r = node->FRightExpToken;
        bool logical = node->FTokenOperator == ksdb::eoAND || node->FTokenOperator == ksdb::eoOR ||
                       node->FTokenOperator == ksdb::eoNOT;
        // Only a string against a non-string is refused. AND, OR and NOT are exempt, as their
        // operands are boolean results.
        if (!logical && l && r && (l->FDataType == ksdb::KSDB_TYPE_STRING) != (r->FDataType == ksdb::KSDB_TYPE_STRING))
          ksdb::KSDBRaiseError(FErrorCode, {.TableName = FErrorTableName, .Message = "Type mismatch"});
        node->FDataType = ksdb::KSDB_TYPE_BOOLEAN;
        // Booleans take two bytes, the width SetBool and GetBool copy.
        node->SetDataSize(2);
      }
    }
  };

  std::unique_ptr<ksdb::TKSDBExprParser> CreateParser(void*) override { return std::make_unique<Parser>(); }
  std::unique_ptr<ksdb::TKSDBExprVerifier> CreateVerifier(void*) override {
    return std::make_unique<Verifier>();
  }
  std::unique_ptr<ksdb::TKSDBImportParser> CreateImportParser(void*) override { Unsupported(); }

  void EvaluateExpressionTree(ksdb::TKSDBExprToken* tree, const void* record, int32_t,
                              const ksdb::TKSDBFieldValueCallback& fieldValue, void* context) override {
    Evaluate(tree, record, fieldValue, context);
  }
  ksdb::TKSDBExprToken* FoldExpressionConstants(ksdb::TKSDBExprToken*, int32_t, bool, bool,
                                                const ksdb::TKSDBFieldValueCallback&, void*) override {
    Unsupported();
  }
  // Clears the caller's pointer before freeing, and accepts null, which ends the recursion at the
  // leaves.
  void FreeExpressionTree(ksdb::TKSDBExprToken*& tree) override {
    ksdb::TKSDBExprToken* t = tree;
    tree = nullptr;
    if (t == nullptr) return;
    FreeExpressionTree(t->FLeftExpToken);
    FreeExpressionTree(t->FRightExpToken);
    for (ksdb::TKSDBExprToken*& a : t->FArgumentExpTokens) FreeExpressionTree(a);
    delete t;
  }
  bool HasFieldReference(const ksdb::TKSDBExprToken* node) override {
    if (node == nullptr) return false;
    if (node->FTokenType == ksdb::etFIELD) return true;
    for (const ksdb::TKSDBExprToken* a : node->FArgumentExpTokens)
      if (HasFieldReference(a)) return true;
    return HasFieldReference(node->FLeftExpToken) || HasFieldReference(node->FRightExpToken);
  }
  void SwapOperands(ksdb::TKSDBExprToken* node) override {
    std::swap(node->FLeftExpToken, node->FRightExpToken);
  }
  // Mirrors the comparison without changing its meaning: "a < 5" becomes "5 > a". This is not
  // negation, so = and <> keep their operator and only the operands swap.
  void ReverseComparison(ksdb::TKSDBExprToken* node) override {
    switch (node->FTokenOperator) {
      case ksdb::eoLT: node->FTokenOperator = ksdb::eoGT; break;
      case ksdb::eoGT: node->FTokenOperator = ksdb::eoLT; break;
      case ksdb::eoLE: node->FTokenOperator = ksdb::eoGE; break;
      case ksdb::eoGE: node->FTokenOperator = ksdb::eoLE; break;
      default: break;
    }
    SwapOperands(node);
  }
  void ExchangeExpressionTokens(ksdb::TKSDBExprToken*, ksdb::TKSDBExprToken*) override { Unsupported(); }
  int32_t PackExpressionTree(const ksdb::TKSDBExprToken*, void*&) override { Unsupported(); }
  void UnpackExpressionTree(const void*, int32_t, ksdb::TKSDBExprToken*&) override { Unsupported(); }
  void DowngradeExpressionTokenTypes(ksdb::TKSDBExprToken*) override { Unsupported(); }
  void UpgradeExpressionTokenTypes(ksdb::TKSDBExprToken*) override { Unsupported(); }
  void ConvertNumericValue(uint8_t, const void*, uint8_t, bool&, void*, uint8_t) override { Unsupported(); }
  // Answers false instead of raising, and leaves the output buffer untouched.
  bool ConvertFieldValue(uint8_t, int32_t, uint8_t, uint8_t, int32_t, uint8_t, void*) override {
    return false;
  }

 private:
  [[noreturn]] static void Unsupported() { throw std::logic_error("not in the expression test double"); }

  static void SetBool(ksdb::TKSDBExprToken* node, bool value) {
    node->FIsNull = false;
    node->SetDataSize(2);
    uint16_t v = value ? 1 : 0;
    std::memcpy(node->Value(), &v, 2);
  }
  // Null counts as false, so a null operand never makes AND or OR true.
  static bool GetBool(const ksdb::TKSDBExprToken* node) {
    uint16_t v = 0;
    std::memcpy(&v, node->Value(), 2);
    return !node->FIsNull && v != 0;
  }
  // Results are stored in the tree itself, so each record overwrites the values of the one before,
  // and one tree cannot serve two evaluations at once. Token types not named in the switch are
  // treated as binary and need both operands.
  void Evaluate(ksdb::TKSDBExprToken* node, const void* record,
                const ksdb::TKSDBFieldValueCallback& fieldValue, void* context) {
    switch (node->FTokenType) {
      case ksdb::etFIELD:
        if (!fieldValue) ksdb::KSDBRaiseError(ksdb::KSDB_SQLPARSE, {.Message = "No field callback"});
        fieldValue(record, node, context);
        return;
      case ksdb::etCONST:
        return;
      case ksdb::etUNARY:
        Evaluate(node->FLeftExpToken, record, fieldValue, context);
        SetBool(node, !GetBool(node->FLeftExpToken));
        return;
      default:
        break;
    }
    ksdb::TKSDBExprToken* l = node->FLeftExpToken;
    ksdb::TKSDBExprToken* r = node->FRightExpToken;
    // Both sides are evaluated before the operator is looked at, so AND and OR do not
    // short-circuit and the field callback runs for every column in the tree.
    Evaluate(l, record, fieldValue, context);
    Evaluate(r, record, fieldValue, context);
    if (node->FTokenOperator == ksdb::eoAND) return SetBool(node, GetBool(l) && GetBool(r));
    if (node->FTokenOperator == ksdb::eoOR) return SetBool(node, GetBool(l) || GetBool(r));
    // A comparison with null gives false, not null, so a NOT above it gives true.
    if (l->FIsNull || r->FIsNull) return SetBool(node, false);
    int c = 0;
    // The left type decides for both sides; Verifier has already refused a string paired with a
    // non-string.
    if (l->FDataType == ksdb::KSDB_TYPE_STRING) {
      c = std::strcmp(reinterpret_cast<const char*>(l->Value()), reinterpret_cast<const char*>(r->Value()));
    } else {
      int32_t a, b;
      std::memcpy(&a, l->Value(), 4);
      std::memcpy(&b, r->Value(), 4);
      // Compares instead of subtracting, which could overflow for values such as -2147483648 and
      // 1.
      c = a < b ? -1 : (a > b ? 1 : 0);
    }
    bool result = false;
    switch (node->FTokenOperator) {
      case ksdb::eoEQ: result = c == 0; break;
      case ksdb::eoNE: result = c != 0; break;
      case ksdb::eoLT: result = c < 0; break;
      case ksdb::eoGT: result = c > 0; break;
      case ksdb::eoLE: result = c <= 0; break;
      case ksdb::eoGE: result = c >= 0; break;
      default: Unsupported();
    }
    SetBool(node, result);
  }
};

// Installs a double for the life of the scope.
struct ExpressionDoubleScope {
  ExpressionDouble services;
  ExpressionDoubleScope() { ksdb::KSDBSetExpressionServices(&services); }
  // Runs before the services member is destroyed, so the engine is not left with a dangling
  // pointer. It installs null rather than the previous services, so the end of a nested scope also
  // removes the outer double.
  ~ExpressionDoubleScope() { ksdb::KSDBSetExpressionServices(nullptr); }
};

}  // namespace kstest
