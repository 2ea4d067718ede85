// The texts of query plans and the SQL names of the engine's data types,
// and the tests on expression nodes that the storage engine makes.
//
// The optimize levels, join types and set operators are declared here, at the
// bottom of the engine, so that the filter optimizer and the SQL engine above
// share them with the plan texts.
#pragma once

#include <cstdint>
#include <string>

namespace ksdb {

enum TKSDBOptimizeLevel : uint8_t { olNone = 0, olPartial = 1, olFull = 2 };
enum TKSDBJoinType : uint8_t { jtNone = 0, jtInner = 1, jtLeftOuter = 2, jtRightOuter = 3, jtFullOuter = 4 };
enum TKSDBMergeType : uint8_t {
  mtNone = 0,
  mtUnion = 1,
  mtUnionAll = 2,
  mtIntersect = 3,
  mtIntersectAll = 4,
  mtExcept = 5,
  mtExceptAll = 6
};

std::string KSDBOptimizeLevelToStr(TKSDBOptimizeLevel level);  // "UN-OPTIMIZED" ...
std::string KSDBJoinTypeToStr(TKSDBJoinType joinType);          // empty for right and full joins
std::string KSDBMergeTypeToStr(TKSDBMergeType mergeType);       // empty for mtNone
// "VARCHAR(n)", "DECIMAL(0,d)", ...; empty for an unknown type.  Size is the
// stored size (a wide string of L characters prints 2L).
std::string KSDBDataTypeToSQLStr(uint8_t dataType, uint8_t subType, uint16_t size, int decimals);

// Tests on nodes of an expression tree.  A node type has the fields
// FTokenType and FTokenOperator and the operation GetArgumentExpToken(i)
// (null beyond the arguments); the codes are the expression engine's.
inline constexpr int KSDB_TOKEN_FIELD = 5;      // etFIELD
inline constexpr int KSDB_TOKEN_FUNC = 8;       // etFUNC
inline constexpr int KSDB_OP_UPPER = 31;        // eoUPPER
inline constexpr int KSDB_OP_LOWER = 32;        // eoLOWER
inline constexpr int KSDB_OP_TEXTSEARCH = 94;   // eoTEXTSEARCH

template <class Token>
bool KSDBIsUpperOrLowerToken(const Token* token) {
  if (token == nullptr || static_cast<int>(token->FTokenType) != KSDB_TOKEN_FUNC) return false;
  const int op = static_cast<int>(token->FTokenOperator);
  return op == KSDB_OP_UPPER || op == KSDB_OP_LOWER;
}

// UPPER or LOWER of exactly one argument, which is a field.
template <class Token>
bool KSDBIsUpperOrLowerFieldToken(const Token* token) {
  if (!KSDBIsUpperOrLowerToken(token)) return false;
  const auto* argument = token->GetArgumentExpToken(0);
  return argument != nullptr && token->GetArgumentExpToken(1) == nullptr &&
         static_cast<int>(argument->FTokenType) == KSDB_TOKEN_FIELD;
}

template <class Token>
bool KSDBIsTextSearchToken(const Token* token) {
  return token != nullptr && static_cast<int>(token->FTokenType) == KSDB_TOKEN_FUNC &&
         static_cast<int>(token->FTokenOperator) == KSDB_OP_TEXTSEARCH;
}

}  // namespace ksdb
