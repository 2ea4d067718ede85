// Small tree tests the join, WHERE and sub-select code share.
#pragma once

#include <vector>

#include "engine/sql/ksdbsql/model.h"

namespace ksdb {

inline bool KSDBIsComparisonNode(const TKSDBExprToken* Node) {
  return Node != nullptr && (Node->FTokenType == etCOMPARE || Node->FTokenType == etBINARY) &&
         Node->FTokenOperator >= eoEQ && Node->FTokenOperator <= eoLE;
}

inline bool KSDBIsAndOrNode(const TKSDBExprToken* Node) {
  return Node != nullptr && Node->FTokenType == etBINARY &&
         (Node->FTokenOperator == eoAND || Node->FTokenOperator == eoOR);
}

// The source tables of Query that the columns of Tree belong to, each once,
// in the order they are met.  Columns of other queries (a sub-select's)
// count for none.
void KSDBTablesOfTree(const TKSDBQueryManager& Query, const TKSDBExprToken* Tree,
                      std::vector<TKSDBSourceTable*>& Tables);

// Whether Tree holds an IN or NOT IN sub-select.
bool KSDBHasSubSelect(const TKSDBExprToken* Tree);

// Lets the expression engine count a sub-select's matches (idempotent).
void KSDBRegisterSubQueryEvaluator();

// The whole numbers, dates and times: the kinds whose values an equality
// compares as numbers, and whose index keys order them so and hold exactly
// the values an equality of the kind accepts.
bool KSDBIsWholeValueType(uint8_t DataType);

// The terms of the AND chain Tree, left to right (Tree itself when it is
// no AND).
void KSDBAndTerms(TKSDBExprToken* Tree, std::vector<TKSDBExprToken*>& Terms);

// A copy of Node alone, without its operands and arguments.
TKSDBExprToken* KSDBCopyNodeOnly(const TKSDBExprToken* Node);

// Frees Node but not the operands, which the caller has taken.
void KSDBFreeNodeOnly(TKSDBExprToken* Node);

}  // namespace ksdb
