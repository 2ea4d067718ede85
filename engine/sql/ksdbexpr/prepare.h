// Preparing, inspecting and printing expression trees.
//
// Constant folding makes a copy of a tree in which every field-free
// subexpression is a constant of the right type, marks comparisons that may
// use case-insensitive indexes, and turns prefix patterns (LIKE 'abc%' and,
// for table filters, = 'abc*') into partial-length comparisons.  The small
// tree operations serve the SQL parser, the optimizer and the storage
// engine's filter code.  Trees returned here belong to the caller, who frees
// them with FreeExpressionTree.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "engine/sql/ksdbexpr/evaluate.h"
#include "engine/sql/ksdbexpr/tree.h"

namespace ksdb {

// Frees the tree (left, right and every argument, recursively) and clears
// the reference.  Nothing for nullptr.
void FreeExpressionTree(TKSDBExprToken*& tree);
inline void FreeExpressionTree(TKSDBExprToken*&& tree) {
  TKSDBExprToken* t = tree;
  FreeExpressionTree(t);
}

// A deep copy; nullptr gives nullptr.
TKSDBExprToken* CopyExpressionTree(const TKSDBExprToken* tree);
// Structural equality of two trees.
bool CompareExpressionTrees(const TKSDBExprToken* a, const TKSDBExprToken* b);

// eoSUM ... eoLIST for the aggregate names (any case), else eoNOTDEFINED.
TKSDBExprOperator GetAggregateOperator(const std::string& name);
bool IsAggregateOperator(TKSDBExprOperator op);

void MirrorComparisonOperator(TKSDBExprToken* node);
TKSDBExprToken* SwapOperands(TKSDBExprToken* node);
void ReverseComparison(TKSDBExprToken* node);
void ExchangeExpressionTokens(TKSDBExprToken* a, TKSDBExprToken* b);
void AddAndExpression(TKSDBExprToken*& tree, TKSDBExprToken* node);

bool HasFieldReference(const TKSDBExprToken* tree);
bool HasFieldReferenceOutsideAggregate(const TKSDBExprToken* tree);
bool HasConstant(const TKSDBExprToken* tree);
bool HasNotOperator(const TKSDBExprToken* tree);
bool HasTextSearch(const TKSDBExprToken* tree);
bool HasAggregate(const TKSDBExprToken* tree);
TKSDBExprToken* FindFirstFieldToken(TKSDBExprToken* tree);
TKSDBExprToken* FindLastExpressionToken(TKSDBExprToken* tree);

// The text form used in plans and as the name of unnamed result columns.
std::string ExpressionTreeToText(const TKSDBExprToken* tree);

// Whether Text only fixes a prefix under wildcard W (escape E, 0 for none).
bool IsPartialMatchPattern(const std::string& text, char wildcard, char escape);

// Whether the fold turns "column Op Constant" into a partial-match
// comparison: an equality or inequality with a text that fixes only a
// prefix under '*' ("ab*").
bool FoldsToPartialMatch(TKSDBExprOperator op, const TKSDBExprToken* constant);

// A constant holding the value of Subtree, typed like Reference.
TKSDBExprToken* FoldConstantToken(const TKSDBExprToken* reference, TKSDBExprToken* subtree,
                                  const void* recordBuffer, uint32_t localeID,
                                  const TKSDBFieldValueCallback& callback);

// The folded copy of Tree; Tree itself is not changed.
TKSDBExprToken* FoldExpressionConstants(TKSDBExprToken* tree, uint32_t localeID,
                                        bool caseInsensitive, bool noPartialMatch,
                                        const TKSDBFieldValueCallback& callback);

// A constant of a folded tree and the subtree it holds the value of, so
// that a fold kept from one execution to the next takes new values without
// being built again (RefoldExpressionConstants).
struct TKSDBFoldSite {
  TKSDBExprToken* Constant = nullptr;         // in the folded tree
  TKSDBExprToken* Source = nullptr;           // in the tree that was folded
  const TKSDBExprToken* Reference = nullptr;  // whose kind the value takes
  // The value side of an equality or inequality, where a text that fixes
  // only a prefix ("ab*") folds into a partial-match comparison.
  TKSDBExprOperator TextEquality = eoNOTDEFINED;
  bool Copied = false;  // a copy of Source itself, not its value folded
  bool Shaped = false;  // its value decided the fold's shape (a partial match, a LIKE pattern)
};

// FoldExpressionConstants, noting each constant of the copy in Sites.
// Keepable is false where the fold dropped a constant it noted (a pattern
// that matches everything): the copy cannot then take new values.
TKSDBExprToken* FoldExpressionConstants(TKSDBExprToken* tree, uint32_t localeID, bool caseInsensitive,
                                        bool noPartialMatch, const TKSDBFieldValueCallback& callback,
                                        std::vector<TKSDBFoldSite>& sites, bool& keepable);

// Folds again the constants of Sites whose Source Unchanged does not
// vouch for, into the same nodes.  False where a new value would fold into
// another shape or kind than the first fold gave: the tree is to be folded
// afresh then (the sites' constants may hold a mix of old and new values).
bool RefoldExpressionConstants(const std::vector<TKSDBFoldSite>& sites, uint32_t localeID,
                               const TKSDBFieldValueCallback& callback,
                               const std::function<bool(const TKSDBExprToken*)>& unchanged);

// Renumbering of node kinds for remote engines of version 4.05 and older.
void DowngradeExpressionTokenTypes(TKSDBExprToken* tree);
void UpgradeExpressionTokenTypes(TKSDBExprToken* tree);

}  // namespace ksdb
