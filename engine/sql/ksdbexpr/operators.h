// The operators of the expression language over every pair of engine data
// types, with the engine's NULL rules: two NULLs compare equal, exactly one
// NULL makes = false and <> true, > and < are false with any NULL (a string
// left operand compares its stored text), arithmetic with a NULL is NULL
// (except text concatenation), and division by zero is NULL.
//
// The result node's type, size and decimals were set by the type checker;
// pairs the checker refuses leave the result as it was.
#pragma once

#include <cstdint>

#include "engine/sql/ksdbexpr/tree.h"

namespace ksdb {

// Whether comparison operator op (eoEQ ... eoLE) holds for the sign of a
// three-way comparison of its operands; false for any other operator.
bool KSDBComparisonHolds(uint8_t op, int sign);

void EvaluateUnaryOperator(TKSDBExprOperator op, const TKSDBExprToken* operand,
                           TKSDBExprToken* result);
void EvaluateBinaryOperator(uint8_t op, const TKSDBExprToken* left, const TKSDBExprToken* right,
                            uint32_t localeID, TKSDBExprToken* result);
void EvaluateStringComparison(TKSDBExprOperator op, uint16_t partialLength, bool caseInsensitive,
                              uint32_t localeID, TKSDBExprToken* result,
                              const TKSDBExprToken* right, const TKSDBExprToken* left);

}  // namespace ksdb
