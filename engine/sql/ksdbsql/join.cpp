// Joins between source tables: a join's condition sorted into the join
// proper, the WHERE tree and the target's scan conditions; the filter the
// condition becomes on the target's cursor, reset from the current rows of
// the driving tables every time the join starts; and the joined reading
// that positions every table of the join tree on the next joined row.
//
// A driver row without a match in a LEFT OUTER target is kept once with the
// target, and every table joined below it, read as NULL: the tables below
// are cleared, not started from the NULL row (two NULL keys are equal to
// the storage engine, so a NULL row would find other rows' NULL keys).
#include "engine/sql/ksdbsql/join.h"

#include <algorithm>

#include "engine/sql/ksdbexpr/evaluate.h"
#include "engine/sql/ksdbexpr/prepare.h"
#include "engine/sql/ksdbsql/statement.h"
#include "engine/storage/ksdben/cursor.h"
#include "engine/storage/ksdben/optimizer.h"

namespace ksdb {

// ---------------------------------------------------------------------------
// Tree helpers

void KSDBTablesOfTree(const TKSDBQueryManager& Query, const TKSDBExprToken* Tree,
                      std::vector<TKSDBSourceTable*>& Tables) {
  // Adds each source table of Query that the tree names, once and in the order it is met. Tables
  // already in the vector stay there, so a caller that wants to count the tables of one tree
  // passes an empty vector.
  if (Tree == nullptr) return;
  if (Tree->FTokenType == etFIELD) {
    // A column of another query, such as a sub-query's result, names no table here. To the callers
    // such a column looks like a constant. A column without a source object is taken as this
    // query's own.
    if (Tree->FSourceObject != nullptr && Tree->FSourceObject != &Query) return;
    TKSDBSourceTable* table = Query.SourceTableOfCursor(Tree->FDataSource);
    if (table != nullptr && std::find(Tables.begin(), Tables.end(), table) == Tables.end()) Tables.push_back(table);
    return;
  }
  KSDBTablesOfTree(Query, Tree->FLeftExpToken, Tables);
  KSDBTablesOfTree(Query, Tree->FRightExpToken, Tables);
  for (const TKSDBExprToken* a : Tree->FArgumentExpTokens) KSDBTablesOfTree(Query, a, Tables);
}

// The column types for which ListsKeyRange lets a join read a key's records straight from an
// index. A column of another type goes through the filter.
bool KSDBIsWholeValueType(uint8_t DataType) {
  switch (DataType) {
    case KSDB_TYPE_INTEGER:
    case KSDB_TYPE_SMALLINT:
    case KSDB_TYPE_WORD:
    case KSDB_TYPE_LARGEINT:
    case KSDB_TYPE_DATE:
    case KSDB_TYPE_TIME:
      return true;
    default:
      return false;
  }
}

// Splits a condition at its top-level ANDs: a AND (b OR c) AND d gives the three terms a, b OR c,
// and d. The terms are pointers into the tree, not copies, so the tree still owns them.
void KSDBAndTerms(TKSDBExprToken* Tree, std::vector<TKSDBExprToken*>& Terms) {
  if (Tree == nullptr) return;
  if (Tree->FTokenType == etBINARY && Tree->FTokenOperator == eoAND && Tree->FLeftExpToken != nullptr &&
      Tree->FRightExpToken != nullptr) {
    KSDBAndTerms(Tree->FLeftExpToken, Terms);
    KSDBAndTerms(Tree->FRightExpToken, Terms);
    return;
  }
  Terms.push_back(Tree);
}

// True when an IN or NOT IN over a sub-select stands anywhere in the tree, arguments included.
bool KSDBHasSubSelect(const TKSDBExprToken* Tree) {
  if (Tree == nullptr) return false;
  if ((Tree->FTokenType == etEXTBINARY || Tree->FTokenType == etFUNC) &&
      (Tree->FTokenOperator == eoSUBIN || Tree->FTokenOperator == eoNOTSUBIN)) {
    return true;
  }
  if (KSDBHasSubSelect(Tree->FLeftExpToken) || KSDBHasSubSelect(Tree->FRightExpToken)) return true;
  for (const TKSDBExprToken* a : Tree->FArgumentExpTokens) {
    if (KSDBHasSubSelect(a)) return true;
  }
  return false;
}

// The links are cleared because the copy would otherwise share its children with the original, and
// freeing both trees would free those children twice. The caller fills in new children and owns
// the copy.
TKSDBExprToken* KSDBCopyNodeOnly(const TKSDBExprToken* Node) {
  auto* copy = new TKSDBExprToken();
  KSDBExprCopyToken(copy, *Node);
  copy->FLine = Node->FLine;
  copy->FColumn = Node->FColumn;
  copy->FLeftExpToken = copy->FRightExpToken = nullptr;
  copy->FUpperExpToken = nullptr;
  copy->FArgumentExpTokens.clear();
  return copy;
}

// Frees the node but not what hangs below it. The links are cut first because FreeExpressionTree
// would take the children along; Reduce needs this when one child takes its parent's place.
void KSDBFreeNodeOnly(TKSDBExprToken* Node) {
  Node->FLeftExpToken = Node->FRightExpToken = nullptr;
  Node->FArgumentExpTokens.clear();
  FreeExpressionTree(Node);
}

namespace {

// A copy of a filter form whose constants keep the subtrees a reset
// evaluates them from (a plain copy leaves those out).
TKSDBExprToken* CopyFilterForm(const TKSDBExprToken* Form) {
  TKSDBExprToken* copy = CopyExpressionTree(Form);
  std::function<void(const TKSDBExprToken*, TKSDBExprToken*)> link = [&](const TKSDBExprToken* from,
                                                                          TKSDBExprToken* to) {
    if (from == nullptr || to == nullptr) return;
    // The copy points at the same subtree as the original instead of owning one of its own. Those
    // subtrees must therefore outlive the filter that gets the copy.
    to->FParamExpToken = from->FParamExpToken;
    link(from->FLeftExpToken, to->FLeftExpToken);
    link(from->FRightExpToken, to->FRightExpToken);
    for (size_t i = 0; i < from->FArgumentExpTokens.size() && i < to->FArgumentExpTokens.size(); ++i) {
      link(from->FArgumentExpTokens[i], to->FArgumentExpTokens[i]);
    }
  };
  link(Form, copy);
  return copy;
}

// False also for a tree that names no table at all, unlike the targetOnly test in BuildFilterForm,
// which accepts one.
bool OnlyTable(const TKSDBQueryManager& Q, const TKSDBExprToken* Tree, const TKSDBSourceTable* Table) {
  std::vector<TKSDBSourceTable*> tables;
  KSDBTablesOfTree(Q, Tree, tables);
  return tables.size() == 1 && tables.front() == Table;
}

bool Mentions(const TKSDBQueryManager& Q, const TKSDBExprToken* Tree, const TKSDBSourceTable* Table) {
  std::vector<TKSDBSourceTable*> tables;
  KSDBTablesOfTree(Q, Tree, tables);
  return std::find(tables.begin(), tables.end(), Table) != tables.end();
}

bool Spans(const TKSDBQueryManager& Q, const TKSDBExprToken* Tree) {
  std::vector<TKSDBSourceTable*> tables;
  KSDBTablesOfTree(Q, Tree, tables);
  return tables.size() > 1;
}

bool IsUpperOrLower(const TKSDBExprToken* Node) {
  return Node != nullptr && Node->FTokenType == etFUNC &&
         (Node->FTokenOperator == eoUPPER || Node->FTokenOperator == eoLOWER);
}

// A comparison of columns of two different tables somewhere in Tree
// (through NOT, AND and OR).
bool HoldsTwoTableComparison(const TKSDBQueryManager& Q, const TKSDBExprToken* Tree) {
  if (Tree == nullptr) return false;
  if (Tree->FTokenType == etUNARY) return HoldsTwoTableComparison(Q, Tree->FLeftExpToken);
  if (KSDBIsAndOrNode(Tree)) {
    return HoldsTwoTableComparison(Q, Tree->FLeftExpToken) || HoldsTwoTableComparison(Q, Tree->FRightExpToken);
  }
  // Both sides must hold a column and together they must name more than one table. a.x = b.y
  // qualifies; a.x + b.y = 5 does not, as its right side has no column, and neither does a.x =
  // a.z.
  return KSDBIsComparisonNode(Tree) && HasFieldReference(Tree->FLeftExpToken) &&
         HasFieldReference(Tree->FRightExpToken) && Spans(Q, Tree);
}

}  // namespace

// ---------------------------------------------------------------------------
// The filter form

TKSDBExprToken* TKSDBQueryManager::BuildFilterForm(TKSDBExprToken* Node, const TKSDBSourceTable* Target,
                                                   std::vector<TKSDBFoldSite>* Sites, bool* Keepable) {
  // Turns a join condition into one that a filter on Target alone can answer. Parts that name only
  // the target are folded and keep their columns, while values from other tables become constants
  // taken from the current rows. For a comparison b.y = a.x with target b, the index then sees a
  // column against a constant.
  const uint32_t locale = static_cast<uint32_t>(FLocaleID);
  const TKSDBFieldValueCallback callback = SourceRowCallback();
  // A constant that a reset evaluates again from Subtree.
  auto param = [&](const TKSDBExprToken* reference, TKSDBExprToken* subtree) {
    // The constant gets its value now and also remembers the subtree it came from, so that a reset
    // can work it out again when the driving row has changed. reference supplies the node after
    // which the constant is modelled.
    TKSDBExprToken* constant = FoldConstantToken(reference, subtree, nullptr, locale, callback);
    constant->FParamExpToken = subtree;
    return constant;
  };
  // With Sites given, the fold also records its sites there. Keepable is only ever lowered to
  // false, so one part that cannot be kept decides for the whole form.
  auto fold = [&](TKSDBExprToken* tree) {
    if (Sites == nullptr) return FoldExpressionConstants(tree, locale, false, false, callback);
    bool keepable = true;
    TKSDBExprToken* folded = FoldExpressionConstants(tree, locale, false, false, callback, *Sites, keepable);
    if (!keepable && Keepable != nullptr) *Keepable = false;
    return folded;
  };
  auto targetOnly = [&](const TKSDBExprToken* tree) {
    std::vector<TKSDBSourceTable*> tables;
    KSDBTablesOfTree(*this, tree, tables);
    // A condition without any table counts as the target's own too.
    return tables.empty() || (tables.size() == 1 && tables.front() == Target);
  };
  if (Node == nullptr) return nullptr;
  // A sub-select keeps even a target-only condition out of this short way.
  if (targetOnly(Node) && !KSDBHasSubSelect(Node)) return fold(Node);
  if (KSDBIsComparisonNode(Node)) {
    TKSDBExprToken* left = Node->FLeftExpToken;
    TKSDBExprToken* right = Node->FRightExpToken;
    // The right side names the target alone and the left side does not mention it.
    const bool rightTarget = HasFieldReference(right) && OnlyTable(*this, right, Target) &&
                             !Mentions(*this, left, Target);
    if (rightTarget) {
      TKSDBExprToken* compare = KSDBCopyNodeOnly(Node);
      // The target's side goes to the left and the operator is mirrored to keep the meaning: a.x <
      // b.y with target b becomes b.y > the current value of a.x.
      compare->FLeftExpToken = fold(right);
      compare->FRightExpToken = param(right, left);
      MirrorComparisonOperator(compare);
      // When both sides apply the same function, UPPER or LOWER, the comparison itself is marked
      // as case-insensitive.
      if (IsUpperOrLower(left) && IsUpperOrLower(right) && left->FTokenOperator == right->FTokenOperator) {
        compare->FCaseInsensitive = true;
      }
      return compare;
    }
    TKSDBExprToken* compare = KSDBCopyNodeOnly(Node);
    compare->FLeftExpToken = param(left, left);
    compare->FRightExpToken = param(left, right);
    return compare;
  }
  switch (Node->FTokenType) {
    case etUNARY:
    case etBINARY: {
      // NOT, AND and OR keep their node and have each side rebuilt. An error in one side frees the
      // half-built copy, with whatever side was already attached, before it goes on.
      TKSDBExprToken* copy = KSDBCopyNodeOnly(Node);
      try {
        copy->FLeftExpToken = BuildFilterForm(Node->FLeftExpToken, Target, Sites, Keepable);
        copy->FRightExpToken = BuildFilterForm(Node->FRightExpToken, Target, Sites, Keepable);
      } catch (...) {
        FreeExpressionTree(copy);
        throw;
      }
      return copy;
    }
    case etEXTBINARY:
    case etFUNC: {
      TKSDBExprToken* first = Node->GetArgumentExpToken(0);
      if (first != nullptr && first->FTokenType == etFIELD && !OnlyTable(*this, first, Target) &&
          !KSDBHasSubSelect(Node)) {
        // Each argument becomes a constant of its own, modelled on the first argument, so the node
        // itself stays in the form and can be evaluated over those constants.
        TKSDBExprToken* copy = KSDBCopyNodeOnly(Node);
        try {
          for (TKSDBExprToken* a : Node->FArgumentExpTokens) {
            copy->FArgumentExpTokens.push_back(a == nullptr ? nullptr : param(first, a));
          }
        } catch (...) {
          FreeExpressionTree(copy);
          throw;
        }
        return copy;
      }
      // Otherwise the whole call shrinks to a single constant that a reset evaluates again from
      // the original node.
      return param(Node, Node);
    }
    default:
      return param(Node, Node);
  }
}

// ---------------------------------------------------------------------------
// TKSDBJoin

TKSDBJoin::~TKSDBJoin() {
  // Dropping the filter may raise an error, and an exception leaving a destructor would end the
  // program.
  try {
    ResetJoinFilter();
  } catch (...) {
    // The cursor frees its filters when it closes.
  }
}

// Adds one more condition with AND and takes over its tree. Without a condition nothing changes,
// not even the join's type. The kept filter form was built from the old tree, so it is thrown
// away.
void TKSDBJoin::AddJoinTokens(TKSDBJoinType JoinType, TKSDBExprToken* NextJoinToken) {
  if (NextJoinToken == nullptr) return;
  FJoinType = JoinType;
  FKeptForm.Reset();
  TKSDBExprToken* tree = FJoinTokens.Release();
  AddAndExpression(tree, NextJoinToken);
  FJoinTokens = tree;
}

// Swaps the sides of each comparison reached through NOT and binary nodes, so that a.x < b.y reads
// b.y > a.x. The kept form no longer fits the tree afterwards and is dropped.
void TKSDBJoin::FlipJoinTokens() {
  std::function<void(TKSDBExprToken*)> flip = [&](TKSDBExprToken* node) {
    if (node == nullptr) return;
    if (KSDBIsComparisonNode(node)) {
      ReverseComparison(node);
      return;
    }
    if (node->FTokenType == etUNARY && node->FTokenOperator == eoNOT) {
      flip(node->FLeftExpToken);
    } else if (node->FTokenType == etBINARY) {
      flip(node->FLeftExpToken);
      flip(node->FRightExpToken);
    }
  };
  flip(FJoinTokens.get());
  FKeptForm.Reset();
}

// Tells whether this join needs a row of ParentTable before it can start. Only comparisons count,
// not functions or IN lists. The joins hanging below the target are asked as well, because a
// dependency further down binds this join just the same.
bool TKSDBJoin::DependsUpon(const TKSDBSourceTable* ParentTable) const {
  TKSDBQueryManager& q = *FSourceTable->FQueryManager;
  std::function<bool(const TKSDBExprToken*)> depends = [&](const TKSDBExprToken* node) {
    if (node == nullptr) return false;
    if (node->FTokenType == etUNARY || KSDBIsAndOrNode(node)) {
      return depends(node->FLeftExpToken) || depends(node->FRightExpToken);
    }
    return KSDBIsComparisonNode(node) && Mentions(q, node, ParentTable);
  };
  if (depends(FJoinTokens.get())) return true;
  for (const auto& join : FTargetTable->FJoins) {
    if (join->DependsUpon(ParentTable)) return true;
  }
  return false;
}

void TKSDBJoin::ReduceJoinExpression() {
  FKeptForm.Reset();
  // FJoinTokens gives up the tree for the time of the reduction, because Reduce frees nodes and
  // hands parts of the tree to other owners.
  TKSDBExprToken* tree = FJoinTokens.Release();
  try {
    FJoinTokens = Reduce(tree, false, false);
  } catch (...) {
    // What Reduce kept is still in the tree it was given.
    FJoinTokens = tree;
    throw;
  }
}

// Returns what stays in the join proper and moves the rest to the WHERE tree or to the target's
// scan conditions; null means that nothing stays. UnderOr remains set at any depth below an OR,
// while Below only tells whether the direct parent is one.
TKSDBExprToken* TKSDBJoin::Reduce(TKSDBExprToken* Node, bool UnderOr, bool Below) {
  if (Node == nullptr) return nullptr;
  TKSDBQueryManager& q = *FSourceTable->FQueryManager;
  // Builds a trial filter form, asks the target's optimizer whether an index could help with it,
  // and frees the form again.
  auto optimizable = [&](TKSDBExprToken* node) {
    TKSDBOwnedTree form(q.BuildFilterForm(node, FTargetTable));
    return FTargetTable->Cursor()->CursorFilters().Optimizer().GetExpressionOptimizeLevel(form.get(), false) !=
           olNone;
  };
  // Hands the node over to the target's scan conditions. The null it returns tells the caller to
  // let go of the node.
  auto toScan = [&](TKSDBExprToken* node) {
    FTargetTable->AddJoinScanTokens(node);
    return static_cast<TKSDBExprToken*>(nullptr);
  };
  // A condition of one table (or of none): by the join's type.
  auto byType = [&](TKSDBExprToken* node) -> TKSDBExprToken* {
    // An INNER join gives the same rows whether a one-table condition is tested in the join or in
    // the WHERE clause. For an outer join the move would be wrong, as WHERE would remove driver
    // rows that should be kept with NULLs.
    if (FJoinType == jtInner && !UnderOr) {
      q.AddWhereCondition(node);
      return nullptr;
    }
    // A LEFT OUTER condition no index can answer is tested on each row read from the target
    // instead of going into the filter.
    if (FJoinType == jtLeftOuter && !UnderOr && !Below && !optimizable(node)) return toScan(node);
    return node;
  };
  const bool mixed = Spans(q, Node) || KSDBHasSubSelect(Node);
  if (KSDBIsComparisonNode(Node)) {
    const bool left = HasFieldReference(Node->FLeftExpToken), right = HasFieldReference(Node->FRightExpToken);
    if (left && right) {
      // a.x = b.y stays in the join. In a.x + b.y = c.z one side mixes two tables, so it goes to
      // the scan conditions.
      const bool sideSpans = Spans(q, Node->FLeftExpToken) || Spans(q, Node->FRightExpToken);
      return sideSpans ? toScan(Node) : Node;
    }
    if (!left && !right) return Node;
    // The column is brought to the left: 5 < b.y becomes b.y > 5.
    if (right) ReverseComparison(Node);
    return mixed ? toScan(Node) : byType(Node);
  }
  if (KSDBIsAndOrNode(Node)) {
    const bool isOr = Node->FTokenOperator == eoOR;
    // a.x = 1 OR b.y = 2 names two tables without comparing them with each other. Neither half
    // holds on its own, so the OR moves to the scan conditions in one piece.
    if (isOr && mixed && !HoldsTwoTableComparison(q, Node)) return toScan(Node);
    // With no two-table comparison on either side there is nothing to take apart: b.y > 1 AND b.z
    // < 9 is placed as one condition.
    if (!HoldsTwoTableComparison(q, Node->FLeftExpToken) && !HoldsTwoTableComparison(q, Node->FRightExpToken)) {
      if (mixed) return toScan(Node);
      return byType(Node);
    }
    TKSDBExprToken* left = Reduce(Node->FLeftExpToken, UnderOr || isOr, isOr);
    // The reduced left side is stored before the right side is touched. Should the right side
    // raise an error, the tree that ReduceJoinExpression takes back no longer points at nodes that
    // were moved or freed.
    Node->FLeftExpToken = left;
    TKSDBExprToken* right = Reduce(Node->FRightExpToken, UnderOr || isOr, isOr);
    Node->FRightExpToken = right;
    if (left != nullptr && right != nullptr) return Node;
    // For an INNER join on a.x = b.x AND b.z = 3, the second term has gone to the WHERE tree. The
    // AND node is freed alone and a.x = b.x takes its place.
    KSDBFreeNodeOnly(Node);
    return left != nullptr ? left : right;
  }
  if (Node->FTokenType == etUNARY || Node->FTokenType == etEXTBINARY || Node->FTokenType == etFUNC) {
    return mixed ? toScan(Node) : byType(Node);
  }
  return Node;
}

void TKSDBJoin::BuildJoinFilter() {
  TKSDBQueryManager& q = *FSourceTable->FQueryManager;
  TKSDBCursor& cursor = *FTargetTable->Cursor();
  const bool plan = q.GeneratePlan();
  // A handle of 0 means that the target has no filter for this join yet, so a second call adds
  // none.
  if (FJoinTokens && FJoinFilterHandle == 0) {
    // The filter takes a copy of the kept form.
    TKSDBExprToken* form = CopyFilterForm(q.KeptFold(FKeptForm, FJoinTokens.get(), FTargetTable));
    FJoinFilterHandle = cursor.AddFilter(nullptr, form, true, {}, false, q.FJoinOptimizeCosts, false, false);
    // Makes the first InitializeJoin reset the filter in full, since no driving row has been
    // applied to it yet.
    FJoinFilterReset = true;
    // Asked only after AddFilter, because the answer depends on the filter's tokens, its optimize
    // level and the number of filters on the cursor.
    FKeyListed = ListsKeyRange();
    FKeyListValid = FFilterSetStale = false;
    if (plan) {
      // The plan shows the condition as the join holds it, not the form with constants that went
      // into the filter.
      const std::string text = ExpressionTreeToText(FJoinTokens.get());
      if (HasTextSearch(FJoinTokens.get())) {
        q.AddPlanLine("NOTE: Optimized TEXTSEARCH() conditions do not use statistics and will show zero (0) for any "
                      "I/O costs");
      }
      if (HasNotOperator(FJoinTokens.get())) {
        q.AddPlanLine(
            "NOTE: Using a NOT operator will force an optimized condition to be partially-optimized due to the "
            "need for an additional record scan to remove deleted records");
      }
      TKSDBFilter* filter = cursor.FindFilter(FJoinFilterHandle);
      std::string line = std::string(filter->Rewritten() ? "has been rewritten and is " : "is ") +
                         KSDBOptimizeLevelToStr(filter->OptimizeLevel());
      if (q.FJoinOptimizeCosts) {
        const TKSDBExprToken* root = filter->FilterTokens();
        line += " and is estimated to cost " + std::to_string(root != nullptr ? root->FOptimizeCost : 0) +
                " bytes per candidate row";
      }
      q.AddExpressionPlan(text, line);
    }
  }
  if (FTargetTable->FJoinScanTokens && plan) {
    q.AddExpressionPlan(ExpressionTreeToText(FTargetTable->FJoinScanTokens.get()), "is UN-OPTIMIZED");
  }
}

// Drops the filter and forgets what was known about its key list. BuildJoinFilter can add a new
// one later, as the handle is 0 again.
void TKSDBJoin::ResetJoinFilter() {
  FKeyListed = FKeyListValid = FFilterSetStale = false;
  if (FJoinFilterHandle == 0) return;
  const uint32_t handle = FJoinFilterHandle;
  // The handle is cleared before the drop, so an error in DropFilter cannot make the destructor
  // drop the same filter again.
  FJoinFilterHandle = 0;
  TKSDBCursor* cursor = FTargetTable->Cursor();
  // A cursor that is gone or closed has no filter left to drop.
  if (cursor != nullptr && cursor->IsOpen()) cursor->DropFilter(handle);
}

// A canned SELECT whose join filter is the target's only filter and is one
// equality "target column = driver value" that an index leading with the
// column answers in full: the filter's set is then that key's records, and
// the cursor, in physical order, walks them by record number.  Reading the
// key's records from the index in that order gives the same rows without
// building the set at every start.
bool TKSDBJoin::ListsKeyRange() const {
  const TKSDBQueryManager& q = *FSourceTable->FQueryManager;
  TKSDBCursor& cursor = *FTargetTable->Cursor();
  // Another filter or a range in effect would narrow the target further than the key alone does,
  // so the shortcut is taken only without them.
  if (q.QueryType() != skSelect || q.IsLiveResult() || q.FHasBlobFields || cursor.IsRemote() ||
      cursor.RangeInEffect() || !cursor.CursorFilters().Host().FilterPhysicalOrder() ||
      cursor.CursorFilters().FilterCount() != 1) {
    return false;
  }
  const TKSDBFilter* filter = cursor.FindFilter(FJoinFilterHandle);
  const TKSDBExprToken* root = filter != nullptr ? filter->FilterTokens() : nullptr;
  // The form must be a single equality at its root; an AND of two comparisons is left to the
  // filter.
  if (root == nullptr || filter->OptimizeLevel() != olFull || root->FTokenType != etBINARY ||
      root->FTokenOperator != eoEQ || root->FLeftExpToken == nullptr || root->FRightExpToken == nullptr) {
    return false;
  }
  const TKSDBExprToken& column = *root->FLeftExpToken;
  const TKSDBExprToken& value = *root->FRightExpToken;
  // The constant must come from a subtree that can be evaluated again for each driving row. A
  // fixed literal has no such subtree and is not listed.
  if (column.FTokenType != etFIELD || value.FTokenType != etCONST || value.FParamExpToken == nullptr ||
      column.FDataSource != &cursor || !KSDBIsWholeValueType(column.FDataType)) {
    return false;
  }
  TKSDBIndexNavigator& nav = cursor.CursorFilters().Host().FilterNavigator();
  // The root's optimize number is used as a position among the navigator's index slots, so it is
  // checked against their count before the lookup.
  const int32_t pos = root->FOptimizeNumber;
  if (pos < 0 || pos >= nav.SlotCount()) return false;
  const TKSDBKeyProperties& props = nav.KeyPropertiesAt(pos);
  // Records with one key value lie together in the index only if the column is its leading field.
  // An index on (y, z) serves b.y but not b.z.
  return props.FKeyFieldCount > 0 && props.FKeyFields[0] == column.FFieldNumber &&
         props.FKeyFieldDefinitions[0] != nullptr && props.FKeyFieldDefinitions[0]->DataType == column.FDataType;
}

// The filter's value taken from the current rows as its reset takes it,
// then that key's records as the target's candidates.  False where the
// value is one the index cannot look up as it stands (NULL, or not of the
// column's kind): the filter answers then.
bool TKSDBJoin::ListKeyRecords() {
  TKSDBQueryManager& q = *FSourceTable->FQueryManager;
  TKSDBCursor& cursor = *FTargetTable->Cursor();
  TKSDBFilter* filter = cursor.FindFilter(FJoinFilterHandle);
  TKSDBExprToken* root = filter->FilterTokens();
  // Evaluates the key from the driving tables' current rows and tells whether it differs from the
  // one before. The filter's record set is not rebuilt by this path.
  const bool changed = filter->ResetFilterExpression(nullptr, q.SourceRowCallback(), q.LocaleID(), false);
  // The filter's set no longer follows its value.
  FFilterSetStale = FFilterSetStale || changed;
  const TKSDBExprToken* value = root->FRightExpToken;
  if (value->FIsNull || value->FInvalidValue || value->FDataType != root->FLeftExpToken->FDataType) return false;
  TKSDBSourceTable& target = *FTargetTable;
  // The list is built only for a new key or when none is held: two driver rows in a row with key 7
  // share one list.
  if (changed || !FKeyListValid) {
    TKSDBFilterOptimizer& optimizer = cursor.CursorFilters().Optimizer();
    // The optimizer is pointed at the index slot chosen for the equality before the key's records
    // are collected.
    optimizer.StartFromCursorIndex();
    optimizer.SetIndexPos(root->FOptimizeNumber);
    optimizer.BuildEqualityList({value}, target.FCandidateList, false);
    FKeyListValid = true;
  }
  target.TakeCandidateList();
  target.FCandidatesCached = true;
  return true;
}

// Starts the join for the driver's current row: the filter or the key list is brought up to that
// row, then the target looks for its first row. The result tells whether the driver row can be
// used.
bool TKSDBJoin::InitializeJoin() {
  TKSDBQueryManager& q = *FSourceTable->FQueryManager;
  if (FJoinFilterHandle != 0) {
    // ListKeyRecords is tried first where the filter allows it; when it declines, the filter is
    // reset as usual.
    if (!FKeyListed || !ListKeyRecords()) {
      // Candidates from an earlier key must not be read any more, so the target is turned back to
      // its filter.
      FTargetTable->FUseCandidates = false;
      FTargetTable->FCandidatesCached = false;
      FKeyListValid = false;
      // The last argument is true on the first start and when ListKeyRecords changed the filter's
      // value without its set.
      FTargetTable->Cursor()->ResetFilter(FJoinFilterHandle, nullptr, q.SourceRowCallback(), q.LocaleID(),
                                          FJoinFilterReset || FFilterSetStale);
      FFilterSetStale = false;
    }
    FJoinFilterReset = false;
  }
  if (FTargetTable->FirstRecordRead(FJoinType)) return true;
  // A LEFT OUTER join without a match still succeeds, which is what keeps the driver row once.
  return FJoinType == jtLeftOuter;
}

// ---------------------------------------------------------------------------
// The joins of a source table

void TKSDBSourceTable::ClearJoins() { FJoins.clear(); }

// Adds the condition to an existing join with the same target if that join has the same type or
// none yet, and makes a new join otherwise. Two INNER conditions between the same tables thus end
// up in one join, tied by AND.
void TKSDBSourceTable::AddJoin(TKSDBJoinType NewJoinType, TKSDBExprToken* NextJoinToken,
                               TKSDBSourceTable* NewTargetTable) {
  for (auto& join : FJoins) {
    if (join->FTargetTable != NewTargetTable) continue;
    if (join->FJoinType != NewJoinType && join->FJoinType != jtNone) continue;
    join->AddJoinTokens(NewJoinType, NextJoinToken);
    return;
  }
  FJoins.push_back(std::make_unique<TKSDBJoin>(this, NewJoinType, NextJoinToken, NewTargetTable));
}

// The join returned still belongs to this table; null when there is none of that type to that
// target.
TKSDBJoin* TKSDBSourceTable::GetJoin(TKSDBJoinType JoinType, const TKSDBSourceTable* TargetTable) const {
  for (const auto& join : FJoins) {
    if (join->FJoinType == JoinType && join->FTargetTable == TargetTable) return join.get();
  }
  return nullptr;
}

// Numbers the tables by their depth below this one: if this table has order 1, its targets get 2
// and their targets 3. Joins of type jtNone are passed over with everything below them.
void TKSDBSourceTable::BumpJoinOrders() {
  for (auto& join : FJoins) {
    if (join->FJoinType == jtNone) continue;
    join->FTargetTable->FJoinOrder = FJoinOrder + 1;
    join->FTargetTable->BumpJoinOrders();
  }
}

// Gives the earliest place where ExistingJoin can stand behind the joins it needs. With joins to
// B, C and D, one that depends only on C gets position 2, right after C; one that depends on none
// gets 0.
size_t TKSDBSourceTable::GetJoinPosition(const TKSDBJoin& ExistingJoin) const {
  size_t position = 0;
  for (size_t i = 0; i < FJoins.size(); ++i) {
    if (ExistingJoin.DependsUpon(FJoins[i]->FTargetTable)) position = i + 1;
  }
  return position;
}

void TKSDBSourceTable::AddJoinScanTokens(TKSDBExprToken* NextJoinToken) {
  // The tree is released and stored again because adding a term can give it a new root.
  TKSDBExprToken* tree = FJoinScanTokens.Release();
  AddAndExpression(tree, NextJoinToken);
  FJoinScanTokens = tree;
}

void TKSDBSourceTable::ReduceJoins() {
  for (auto& join : FJoins) {
    if (join->FJoinTokens) join->ReduceJoinExpression();
  }
}

void TKSDBSourceTable::BuildJoinFilters() {
  for (auto& join : FJoins) join->BuildJoinFilter();
}

void TKSDBSourceTable::ResetJoinFilters() {
  for (auto& join : FJoins) join->ResetJoinFilter();
}

// Clears the rows of the tables below this one, at any depth, but not this table's own row.
// Setting FEndOfTable makes NextRecordRead return at once for them, so a cleared row is not
// stepped on from.
void TKSDBSourceTable::ClearJoinedRows() {
  for (auto& join : FJoins) {
    TKSDBSourceTable& target = *join->FTargetTable;
    std::fill(target.FCurRecordBuffer.begin(), target.FCurRecordBuffer.end(), 0);
    target.FEndOfTable = true;
    target.ClearJoinedRows();
  }
}

// ---------------------------------------------------------------------------
// Joined reading

bool TKSDBSourceTable::FirstRecordRead(TKSDBJoinType /*JoinType*/) {
  // Finds the first row of this table for which its joins all start. Each InitializeJoin calls
  // this function for its target, so the search runs down the join tree.
  const bool master = this == FQueryManager->MasterSourceTable();
  bool have = FirstRecord();
  while (have) {
    if (FJoins.empty()) return true;
    bool all = true;
    // Every join starts, also after one has failed.
    for (auto& join : FJoins) {
      if (!join->InitializeJoin()) all = false;
    }
    if (all) return true;
    // A join without a match makes this row useless, so the next row of this table is tried.
    have = NextRecord();
  }
  // A table without a usable row may be a LEFT OUTER target whose driver row is kept, so the
  // tables below it must read as NULL. The master has no driver above it and needs no clearing.
  if (!master) ClearJoinedRows();
  return false;
}

bool TKSDBSourceTable::NextRecordRead() {
  // A table at its end (a LEFT OUTER target without a match among them)
  // has no joined rows to step on to.
  if (FEndOfTable) return false;
  if (FJoins.empty()) return NextRecord();
  // The last join moves first, so the joined rows turn over like the digits of a counter. A driver
  // row with two matches in B and three in C gives six rows, with C changing fastest. Only when no
  // join can move does this table take its own next row.
  if (PriorJoinReadNext(static_cast<int32_t>(FJoins.size()) - 1)) return true;
  const bool master = this == FQueryManager->MasterSourceTable();
  for (;;) {
    if (!NextRecord()) {
      if (!master) ClearJoinedRows();
      return false;
    }
    bool all = true;
    for (auto& join : FJoins) {
      if (!join->InitializeJoin()) {
        all = false;
        break;
      }
    }
    if (all) return true;
  }
}

bool TKSDBSourceTable::PriorJoinReadNext(int32_t JoinPos) {
  // No join is left to move on: the combinations for this table's current row are used up.
  if (JoinPos < 0) return false;
  TKSDBJoin& join = *FJoins[static_cast<size_t>(JoinPos)];
  if (join.FTargetTable->NextRecordRead()) return true;
  if (!PriorJoinReadNext(JoinPos - 1)) return false;
  // The joins before it moved on: the target starts again from their new
  // rows, its filter reset from them.
  return join.InitializeJoin();
}

}  // namespace ksdb
