// Evaluating expression trees.
//
// EvaluateExpressionTree walks a type-checked tree depth-first and leaves
// every node's value in the node itself: the root's value and NULL flag are
// the result.  Column values come from a callback of the caller; operators,
// built-in functions, custom functions and sub-query membership are
// computed here.  A node whose value becomes NULL has its value bytes
// cleared, so no earlier row's bytes can show through a later result.
//
// One tree is evaluated by one thread at a time; the evaluator holds no
// locks.
#pragma once

#include <cstdint>
#include <functional>

#include "engine/sql/ksdbexpr/tree.h"

namespace ksdb {

// What an IN (SELECT ...) needs of the SQL layer's sub-query.
class TKSDBSubQueryEvaluator {
 public:
  virtual ~TKSDBSubQueryEvaluator() = default;
  // Filters the sub-query's result on the outer value of Node and returns
  // the number of records left.
  virtual int64_t CountSubSelect(void* subQuery, TKSDBExprToken* node) = 0;
};

// The SQL layer registers its sub-query evaluator here.
void KSDBSetSubQueryEvaluator(TKSDBSubQueryEvaluator* evaluator);

// The column callback (TKSDBFieldValueCallback) receives the record buffer,
// the column node and Context.
void EvaluateExpressionTree(TKSDBExprToken* tree, const void* recordBuffer, uint32_t localeID,
                            const TKSDBFieldValueCallback& callback, void* context = nullptr);

// The value buffer behind a reference handle of a custom function's
// parameter record (a long string or BLOB); valid only during that call on
// the calling thread.  Nullptr for an unknown handle.
const uint8_t* KSDBExprResolveValueReference(uint32_t handle, int32_t& size);

// Sets a node NULL and clears its value bytes.
void KSDBSetNullValue(TKSDBExprToken* node);

// The 16-bit truth value of a node (not 0 = true).
inline bool KSDBIsTrue(const TKSDBExprToken* node) {
  return !node->FIsNull && KSDBReadValue<uint16_t>(node->Value()) != 0;
}

}  // namespace ksdb
