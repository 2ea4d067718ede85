// Helpers shared by the expression engine tests.
#pragma once

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <map>
#include <string>

#include "engine/sql/ksdbexpr.h"
#include "engine/storage/ksdben/engine_error.h"
#include "engine/storage/ksdblb/text.h"

namespace ksdbtest {

using namespace ksdb;

// Owns a tree for the length of a test.
struct Tree {
  TKSDBExprToken* t = nullptr;
  Tree() = default;
  explicit Tree(TKSDBExprToken* x) : t(x) {}
  ~Tree() { FreeExpressionTree(t); }
  Tree(const Tree&) = delete;
  Tree& operator=(const Tree&) = delete;
  Tree(Tree&& o) noexcept : t(o.t) { o.t = nullptr; }
  TKSDBExprToken* operator->() const { return t; }
  TKSDBExprToken* get() const { return t; }
};

// Parses Text as a filter does (code 10051, "filter expression", table "T"),
// with Options, and requires the whole text to be used.
inline Tree Parse(const std::string& text, TKSDBParseOptions options = {pmAllowExtPredicates},
                  uint16_t code = KSDB_INVALIDFILTER) {
  TKSDBExpressionParser parser(nullptr);
  parser.SetErrorCode(code);
  parser.SetErrorContext(code == KSDB_INVALIDFILTER ? "filter expression" : "SQL statement");
  parser.SetErrorTableName("T");
  parser.SetExpression(text, 1, 1);
  parser.NextToken();
  Tree tree(parser.ParseExpression1(options));
  if (!parser.CheckToken(tkEnd)) parser.InvalidExpressionError(false);
  return tree;
}

// The engine error a call raises; fails the test when it raises none.
struct RaisedError {
  uint16_t code = 0;
  std::string message;  // the whole exception text
  std::string detail;   // the context's message part
  int32_t line = 0;
  int32_t column = 0;
};

inline RaisedError Raised(const std::function<void()>& f) {
  RaisedError r;
  try {
    f();
    ADD_FAILURE() << "no error raised";
  } catch (const EKSDBEngineError& e) {
    r.code = e.ErrorCode();
    r.message = e.Message();
    r.detail = e.ErrorMessage();
    r.line = e.ErrorLine();
    r.column = e.ErrorColumn();
  }
  return r;
}

// A compact picture of a tree's shape: (op a b) for operators and
// functions, names for columns, literals for constants.
inline std::string Shape(const TKSDBExprToken* t) {
  if (t == nullptr) return "nil";
  switch (t->FTokenType) {
    case etUNARY:
      return "(" + std::string(t->FTokenOperator == eoNOT ? "NOT" : (t->FTokenOperator == eoMINUS ? "-" : "+")) +
             " " + Shape(t->FLeftExpToken) + ")";
    case etBINARY:
    case etCOMPARE:
      return "(" + t->FTokenLiteral + " " + Shape(t->FLeftExpToken) + " " + Shape(t->FRightExpToken) + ")";
    case etEXTBINARY:
    case etFUNC: {
      std::string s = "(" + t->FTokenLiteral;
      for (auto* a : t->FArgumentExpTokens) s += " " + Shape(a);
      return s + ")";
    }
    case etFIELD:
      return t->FSourceAlias.empty() ? "[" + t->FFieldName + "]" : "[" + t->FSourceAlias + "." + t->FFieldName + "]";
    case etCONST:
      if (t->FIsParameter) return "?";
      if (t->FIsNull && t->FTokenLiteral.empty()) return "NULL";
      return t->FTokenLiteral;
    default:
      return "<" + std::to_string(t->FTokenType) + ">";
  }
}

// A field set of a test table: name -> (number, type, subtype, size,
// decimals), the way the cursor's field callback describes its columns.
struct FieldDef {
  uint16_t number;
  uint8_t type;
  uint8_t subType;
  int32_t size;
  uint8_t decimals;
};

inline const std::map<std::string, FieldDef>& FixtureFields() {
  static const std::map<std::string, FieldDef> fields = {
      {"Name", {1, KSDB_TYPE_STRING, 0, 31, 0}},
      {"Code", {2, KSDB_TYPE_STRING, KSDB_SUBTYPE_FIXED, 6, 0}},
      {"Qty", {3, KSDB_TYPE_INTEGER, 0, 4, 0}},
      {"Small", {4, KSDB_TYPE_SMALLINT, 0, 2, 0}},
      {"Cnt", {5, KSDB_TYPE_WORD, 0, 2, 0}},
      {"Big", {6, KSDB_TYPE_LARGEINT, 0, 8, 0}},
      {"Price", {7, KSDB_TYPE_FLOAT, KSDB_SUBTYPE_MONEY, 8, 0}},
      {"Cost", {8, KSDB_TYPE_FLOAT, KSDB_SUBTYPE_MONEY, 8, 0}},
      {"Ratio", {9, KSDB_TYPE_FLOAT, 0, 8, 0}},
      {"Amount", {10, KSDB_TYPE_BCD, 0, 34, 2}},
      {"Flag", {11, KSDB_TYPE_BOOLEAN, 0, 2, 0}},
      {"OrderDate", {12, KSDB_TYPE_DATE, 0, 4, 0}},
      {"ShipDate", {13, KSDB_TYPE_DATE, 0, 4, 0}},
      {"At", {14, KSDB_TYPE_TIME, 0, 4, 0}},
      {"Stamp", {15, KSDB_TYPE_TIMESTAMP, 0, 8, 0}},
      {"Notes", {16, KSDB_TYPE_BLOB, KSDB_SUBTYPE_MEMO, 8, 0}},
      {"Picture", {17, KSDB_TYPE_BLOB, KSDB_SUBTYPE_GRAPHIC, 8, 0}},
      {"Raw", {18, KSDB_TYPE_BLOB, 0, 8, 0}},
      {"ID", {19, KSDB_TYPE_INTEGER, KSDB_SUBTYPE_AUTOINC, 4, 0}},
      {"Key", {20, KSDB_TYPE_BYTES, 0, 4, 0}},
  };
  return fields;
}

// The field callback of the type checker over the fixture field set.
inline bool VerifyFixtureField(TKSDBExprToken* field) {
  for (const auto& [name, def] : FixtureFields()) {
    if (KSDBCompareText(name, field->FFieldName) == 0) {
      field->FFieldNumber = def.number;
      field->FDataType = def.type;
      field->FSubType = def.subType;
      field->SetDataSize(def.size);
      field->FDataDecimals = def.decimals;
      return true;
    }
  }
  return false;
}

}  // namespace ksdbtest
