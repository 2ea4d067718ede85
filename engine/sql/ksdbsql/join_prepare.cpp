// The join tree of a SELECT, built at preparation: the comma list's
// cartesian joins, the JOIN clauses tied to the tables they name, RIGHT
// OUTER joins turned round into LEFT OUTER ones, comparisons of the WHERE
// clause moved into INNER joins, superseded joins removed, and every join
// condition sorted into the join proper, the WHERE tree and the scan
// conditions.  The queries of the join tree and its re-rooting serve the
// join order chosen at execution too (join_order.cpp).
#include <algorithm>

#include "engine/sql/ksdbexpr/prepare.h"
#include "engine/sql/ksdbsql/join.h"
#include "engine/sql/ksdbsql/statement.h"
#include "engine/storage/ksdben/cursor.h"

namespace ksdb {

namespace {

// The source table of the first column of Tree, nullptr without one.
TKSDBSourceTable* FirstColumnTable(const TKSDBQueryManager& Q, TKSDBExprToken* Tree) {
  std::vector<TKSDBSourceTable*> tables;
  KSDBTablesOfTree(Q, Tree, tables);
  return tables.empty() ? nullptr : tables.front();
}

// Counts distinct tables, so A.X + A.Y gives 1 and A.X + B.Y gives 2. Columns of a sub-select add
// nothing.
size_t TableCount(const TKSDBQueryManager& Q, const TKSDBExprToken* Tree) {
  std::vector<TKSDBSourceTable*> tables;
  KSDBTablesOfTree(Q, Tree, tables);
  return tables.size();
}

}  // namespace

// ---------------------------------------------------------------------------
// The order of the steps

void TKSDBQueryManager::CheckSourceTableCount() const {
  // Past this test the index KSDB_MAX_SOURCE_TABLES is valid and names the first table over the
  // limit, whose position the error reports.
  if (FSourceTables.size() <= KSDB_MAX_SOURCE_TABLES) return;
  const TKSDBSourceTable& over = *FSourceTables[KSDB_MAX_SOURCE_TABLES];
  Verifier().GeneralError(over.FLine, over.FColumn,
                          "Maximum number of tables (" + std::to_string(KSDB_MAX_SOURCE_TABLES) + ") exceeded");
}

// The order matters. The cartesian chain first gives each table but the first a parent; the JOIN
// clauses then add their joins beside it, leaving some tables with two parents until
// RemoveSupersededJoins runs. RIGHT OUTER joins are turned last, when the joins they are tied to
// exist.
void TKSDBQueryManager::PrepareJoins() {
  AddCrossJoins();
  AddJoinClauseJoins();
  ConvertRightOuterJoins();
}

// Splits the WHERE tree into joins, scan conditions and a remainder, and puts the remainder back.
void TKSDBQueryManager::MoveWhereJoinsOfTree() {
  if (!FWhereExpressionTokens) return;
  // Released before the walk, so the member is empty meanwhile and the second Release picks up
  // just what was put there during it.
  TKSDBExprToken* tree = FWhereExpressionTokens.Release();
  TKSDBExprToken* rest = MoveWhereJoins(tree, FNoWhereJoins);
  // Conditions that came back from joins (ReduceJoins) are ANDed on.
  TKSDBExprToken* added = FWhereExpressionTokens.Release();
  if (rest != nullptr && added != nullptr) AddAndExpression(rest, added);
  // When everything has moved out, both pointers are null and the query counts as having no WHERE
  // clause.
  FWhereExpressionTokens = rest != nullptr ? rest : added;
  FHasWhereExpression = static_cast<bool>(FWhereExpressionTokens);
}

// ---------------------------------------------------------------------------
// The join tree

void TKSDBQueryManager::AddCrossJoins() {
  // Written as i + 1 < size so that an empty list does not wrap below zero. Tables A, B, C give A
  // to B and B to C, a chain rather than a star.
  for (size_t i = 0; i + 1 < FSourceTables.size(); ++i) {
    FSourceTables[i]->AddJoin(jtNone, nullptr, FSourceTables[i + 1].get());
  }
}

// Ties each JOIN clause to a parent table found from its condition. It relies on FJoinOrder still
// following the declared order and on GeneralError not returning.
void TKSDBQueryManager::AddJoinClauseJoins() {
  TKSDBExpressionVerifier& verifier = Verifier();
  for (auto& clause : FJoinExpressions) {
    TKSDBExprToken* condition = clause->FJoinTokens.get();
    TKSDBSourceTable* table = clause->FTargetTable;
    VerifyCondition(condition, true);
    TKSDBSourceTable* parent = FindJoinParentTable(condition, table);
    if (parent == nullptr) {
      verifier.GeneralError(condition, "JOIN clause expression for table " + table->FAliasName + " is invalid");
    }
    // The parent must be declared before the target, and so must all other tables in the
    // condition. For A, B, C, the clause that joins B ON A.X = C.X finds A as the parent but
    // fails, since C has order 3 and B has 2.
    if (parent->FJoinOrder >= table->FJoinOrder || !ColumnsAvailableAtJoinOrder(condition, table->FJoinOrder)) {
      verifier.GeneralError(condition, "Table correlation name " + parent->FAliasName + " in JOIN clause " +
                                           "expression is invalid");
    }
    // The join takes over the condition, leaving the clause without one.
    parent->AddJoin(clause->FJoinType, clause->FJoinTokens.Release(), table);
  }
}

// Finds the table that the target Table should hang from, or nullptr when the condition names no
// other table in a usable way. It may also change the condition, turning comparisons so that
// Table's column stands on the right.
TKSDBSourceTable* TKSDBQueryManager::FindJoinParentTable(TKSDBExprToken* Condition, TKSDBSourceTable* Table) {
  if (Condition == nullptr) return nullptr;
  if (KSDBIsAndOrNode(Condition)) {
    TKSDBSourceTable* left = FindJoinParentTable(Condition->FLeftExpToken, Table);
    TKSDBSourceTable* right = FindJoinParentTable(Condition->FRightExpToken, Table);
    // The later of the two parents wins, as the target can be looked up only after both are
    // positioned. For C.X = A.X AND C.Y = B.Y with A before B, C hangs from B.
    if (left != nullptr && right != nullptr) return left->FJoinOrder > right->FJoinOrder ? left : right;
    return left != nullptr ? left : right;
  }
  if (KSDBIsComparisonNode(Condition)) {
    const bool left = HasFieldReference(Condition->FLeftExpToken), right = HasFieldReference(Condition->FRightExpToken);
    if (left && right) {
      TKSDBSourceTable* l = FirstColumnTable(*this, Condition->FLeftExpToken);
      if (l != nullptr && l != Table) return l;
      TKSDBSourceTable* r = FirstColumnTable(*this, Condition->FRightExpToken);
      if (r == nullptr || r == Table) return nullptr;
      // Table's column goes to the right.
      if (l == Table) ReverseComparison(Condition);
      return r;
    }
    if (left || right) {
      TKSDBSourceTable* t = FirstColumnTable(*this, left ? Condition->FLeftExpToken : Condition->FRightExpToken);
      // A comparison of one side's column with a constant yields that column's table; a condition
      // on Table alone ties it to nothing.
      return t == Table ? nullptr : t;
    }
    return nullptr;
  }
  if (Condition->FTokenType == etUNARY) return FindJoinParentTable(Condition->FLeftExpToken, Table);
  if (Condition->FTokenType == etEXTBINARY || Condition->FTokenType == etFUNC) {
    TKSDBExprToken* first = Condition->GetArgumentExpToken(0);
    // Such a node links tables only when the first argument and a later one both hold columns.
    // With target B, arguments A.X and B.Y give A, while A.X and a constant give nullptr.
    if (first == nullptr || !HasFieldReference(first)) return nullptr;
    TKSDBSourceTable* firstTable = FirstColumnTable(*this, first);
    for (size_t i = 1; i < Condition->FArgumentExpTokens.size(); ++i) {
      TKSDBExprToken* a = Condition->FArgumentExpTokens[i];
      if (a == nullptr || !HasFieldReference(a)) continue;
      if (firstTable != nullptr && firstTable != Table) return firstTable;
      TKSDBSourceTable* t = FirstColumnTable(*this, a);
      if (t != nullptr && t != Table) return t;
    }
    return nullptr;
  }
  return nullptr;
}

// The order itself is allowed, because a join condition may read the columns of its own target.
bool TKSDBQueryManager::ColumnsAvailableAtJoinOrder(TKSDBExprToken* Node, int32_t Order) {
  std::vector<TKSDBSourceTable*> tables;
  KSDBTablesOfTree(*this, Node, tables);
  for (const TKSDBSourceTable* t : tables) {
    if (t->FJoinOrder > Order) return false;
  }
  return true;
}

void TKSDBQueryManager::ConvertRightOuterJoins() {
  // Each round turns one RIGHT OUTER join into a LEFT OUTER one.
  for (size_t round = 0; round <= FSourceTables.size(); ++round) {
    TKSDBSourceTable* found = nullptr;
    for (auto& table : FSourceTables) {
      // This is also true for a table that hangs by INNER joins below the target of a RIGHT OUTER
      // one, so the tree may be turned to start at such a table.
      if (IsUnderJoinType(jtRightOuter, table.get())) {
        found = table.get();
        break;
      }
    }
    if (found == nullptr) return;
    // Turning this tree would take the driver's place from the table being changed, so a statement
    // other than SELECT is refused here.
    if (FQueryType != skSelect && JoinRoot(found) == MasterSourceTable()) {
      Verifier().GeneralError(found->FLine, found->FColumn,
                              found->FTableName + " table cannot be the target of a RIGHT OUTER JOIN");
    }
    RerootJoinTree(jtRightOuter, found);
    RenumberJoinOrders();
  }
}

// Takes over Node and returns what stays in the WHERE clause. nullptr means the whole tree went
// elsewhere: into an INNER join, which then holds the node, or to the scan conditions. Along the
// way it may turn comparisons, re-root a join tree and change join orders, so later terms see the
// joins made by earlier ones.
TKSDBExprToken* TKSDBQueryManager::MoveWhereJoins(TKSDBExprToken* Node, bool NoWhereJoins) {
  if (Node == nullptr) return nullptr;
  auto toScan = [&](TKSDBExprToken* node) {
    AddScanCondition(node);
    return static_cast<TKSDBExprToken*>(nullptr);
  };
  std::string names;
  const bool unsplittable = GetExpressionTableNames(names, Node);
  // Looks through NOT, AND and OR for a term that links columns of more than one table.
  auto isJoinCondition = [&](TKSDBExprToken* node) {
    std::function<bool(TKSDBExprToken*)> test = [&](TKSDBExprToken* n) -> bool {
      if (n == nullptr) return false;
      if (n->FTokenType == etUNARY) return test(n->FLeftExpToken);
      if (KSDBIsAndOrNode(n)) return test(n->FLeftExpToken) || test(n->FRightExpToken);
      if (KSDBIsComparisonNode(n)) {
        return HasFieldReference(n->FLeftExpToken) && HasFieldReference(n->FRightExpToken) &&
               TableCount(*this, n) > 1;
      }
      if (n->FTokenType == etEXTBINARY && !n->FArgumentExpTokens.empty() &&
          HasFieldReference(n->FArgumentExpTokens[0])) {
        return TableCount(*this, n) > 1;
      }
      return false;
    };
    return test(node);
  };
  if (Node->FTokenType == etUNARY) {
    if (Node->FTokenOperator != eoNOT) return Node;
    // A NOT is never split: its operand holds the opposite of what a join would need, so it stays
    // whole as a filter on one table or goes whole to the scan conditions.
    if (!unsplittable && TableCount(*this, Node) <= 1 && !isJoinCondition(Node->FLeftExpToken)) return Node;
    return toScan(Node);
  }
  if (KSDBIsAndOrNode(Node)) {
    // One branch of an OR cannot become a join, as that would lose the rows that satisfy the other
    // branch. A.X = B.X OR A.Y = 1 therefore goes to the scan conditions in one piece.
    if (Node->FTokenOperator == eoOR &&
        (unsplittable || TableCount(*this, Node) > 1 || isJoinCondition(Node->FLeftExpToken) ||
         isJoinCondition(Node->FRightExpToken))) {
      return toScan(Node);
    }
    TKSDBExprToken* left = MoveWhereJoins(Node->FLeftExpToken, NoWhereJoins);
    // Each operand is stored back at once, so no pointer remains to a node that has moved out.
    Node->FLeftExpToken = left;
    TKSDBExprToken* right = MoveWhereJoins(Node->FRightExpToken, NoWhereJoins);
    Node->FRightExpToken = right;
    if (left != nullptr && right != nullptr) return Node;
    // One side or both have left, so the AND itself goes and the remaining side takes its place.
    // From A.ID = B.ID AND A.X > 5, the first term becomes a join and A.X > 5 is returned.
    KSDBFreeNodeOnly(Node);
    return left != nullptr ? left : right;
  }
  if (KSDBIsComparisonNode(Node)) {
    const bool left = HasFieldReference(Node->FLeftExpToken), right = HasFieldReference(Node->FRightExpToken);
    if (left && right) {
      // Each side must belong to a single table to give the join one parent and one target; A.X +
      // B.Y = C.Z cannot.
      if (KSDBHasSubSelect(Node) || TableCount(*this, Node->FLeftExpToken) > 1 ||
          TableCount(*this, Node->FRightExpToken) > 1) {
        return toScan(Node);
      }
      TKSDBSourceTable* a = FirstColumnTable(*this, Node->FLeftExpToken);
      TKSDBSourceTable* b = FirstColumnTable(*this, Node->FRightExpToken);
      // Two columns of the same table make an ordinary filter, which stays in the WHERE clause.
      if (a == b) return Node;
      if (NoWhereJoins) return toScan(Node);
      if (a == nullptr || b == nullptr) {
        Verifier().GeneralError(Node, "Internal error: cannot validate table correlation names involved in join");
      }
      // The table that comes first in the join order becomes the source, with its column on the
      // left.
      if (a->FJoinOrder > b->FJoinOrder) {
        std::swap(a, b);
        ReverseComparison(Node);
      }
      if (!a->IsJoinedTo(jtInner, b)) {
        // A WHERE comparison filters after a LEFT OUTER join. Merged into the join condition it
        // would instead keep the unmatched rows with nulls.
        if (a->IsJoinedTo(jtLeftOuter, b) || b->IsJoinedTo(jtLeftOuter, a)) return toScan(Node);
        // The tables are already joined the other way round; the comparison follows that direction
        // instead of adding an opposite join.
        if (b->IsJoinedTo(jtInner, a)) {
          std::swap(a, b);
          ReverseComparison(Node);
        } else if (GetJoinParent(jtInner, b) != nullptr) {
          // B already has an INNER parent and may not get a second. If A also has one, or already
          // leads to B, neither can be hung from the other: with joins A to B and B to C, the term
          // A.X = C.Y becomes a scan condition.
          if (IsJoinReachable(a, b) || GetJoinParent(jtInner, a) != nullptr) return toScan(Node);
          if (FQueryType != skSelect && a->FJoinOrder == 1) {
            // The target of a change stays the driver: B's tree is turned
            // round to hang from B, which A then joins (a tree that hangs
            // from A through cartesian joins cannot turn without A).
            if (JoinRoot(b) == a) return toScan(Node);
            RerootJoinTree(jtInner, b);
            RenumberJoinOrders();
          } else {
            // A is free, so it is hung below B instead. With orders A 1 and B 3, A gets 4, and
            // SortSourceTables later moves it behind B.
            std::swap(a, b);
            ReverseComparison(Node);
            b->FJoinOrder = a->FJoinOrder + 1;
            b->BumpJoinOrders();
          }
        }
      }
      TKSDBExprToken* r = Node->FRightExpToken;
      // A target side that is an expression with a constant in it, such as B.X + 1, is left to the
      // scan conditions.
      if (r->FTokenType != etCONST && HasConstant(r)) return toScan(Node);
      a->AddJoin(jtInner, Node, b);
      FJoinedResult = true;
      return nullptr;
    }
    if (!left && !right) return Node;
    // Puts the column on the left, so that 5 < A.X reads A.X > 5.
    if (right) ReverseComparison(Node);
    // A single side can still mix tables, as in A.X + B.Y = 5, which no filter on one table can
    // answer.
    if (unsplittable || TableCount(*this, Node) > 1) return toScan(Node);
    return Node;
  }
  if (Node->FTokenType == etEXTBINARY || Node->FTokenType == etFUNC) {
    if (unsplittable || TableCount(*this, Node) > 1) return toScan(Node);
  }
  return Node;
}

// Leaves each table with at most one real parent. A cartesian join gives way when its target is
// also reached by another kind of join; two joins of other kinds to the same target are an error.
void TKSDBQueryManager::RemoveSupersededJoins() {
  auto targetedElsewhere = [&](const TKSDBJoin* join) {
    for (auto& table : FSourceTables) {
      for (auto& other : table->FJoins) {
        if (other.get() != join && other->FJoinType != jtNone && other->FTargetTable == join->FTargetTable) {
          return true;
        }
      }
    }
    return false;
  };
  for (auto& table : FSourceTables) {
    // Runs from the back because erase shifts the later entries; the test also copes with an empty
    // list.
    for (size_t i = table->FJoins.size(); i-- > 0;) {
      TKSDBJoin* join = table->FJoins[i].get();
      if (targetedElsewhere(join)) {
        if (join->FJoinType != jtNone) {
          Verifier().GeneralError(join->FJoinTokens.get(), "Table correlation name " +
                                                               join->FTargetTable->FAliasName +
                                                               " is the target of multiple " +
                                                               "join conditions in the WHERE or JOIN clause");
        }
        table->FJoins.erase(table->FJoins.begin() + static_cast<std::ptrdiff_t>(i));
      } else if (join->FJoinType == jtNone && join->FTargetTable->FJoinOrder == 1) {
        // The table with order 1 is the driver and may have no parent. MoveWhereJoins can change
        // the orders after the cartesian chain was built, leaving such a join behind.
        table->FJoins.erase(table->FJoins.begin() + static_cast<std::ptrdiff_t>(i));
      }
    }
  }
}

// Needed after MoveWhereJoins, which changes FJoinOrder but not the list. The stable sort keeps
// tables with equal numbers in their present order.
void TKSDBQueryManager::SortSourceTables() {
  std::stable_sort(FSourceTables.begin(), FSourceTables.end(),
                   [](const auto& a, const auto& b) { return a->FJoinOrder < b->FJoinOrder; });
}

// Takes the numbers from the list, starting at 1 for the driver, so the list must already be in
// its final order. Numbers 1, 3, 4 become 1, 2, 3.
void TKSDBQueryManager::RenumberJoinOrders() {
  for (size_t i = 0; i < FSourceTables.size(); ++i) FSourceTables[i]->FJoinOrder = static_cast<int32_t>(i + 1);
}

// Covers both places a condition can end up after the split: the join itself and the scan
// conditions of a table.
void TKSDBQueryManager::VerifyJoins(bool SetupParameters) {
  for (auto& table : FSourceTables) {
    for (auto& join : table->FJoins) {
      if (join->FJoinTokens) VerifyCondition(join->FJoinTokens.get(), SetupParameters);
    }
    if (table->FJoinScanTokens) VerifyCondition(table->FJoinScanTokens.get(), SetupParameters);
  }
}

// ---------------------------------------------------------------------------
// Queries of the join tree

TKSDBSourceTable* TKSDBQueryManager::GetJoinParent(TKSDBJoinType JoinType, const TKSDBSourceTable* Table) const {
  // Considers joins of the given type alone, so nullptr does not mean that Table is a root; it may
  // hang by another type.
  for (const auto& table : FSourceTables) {
    if (table->IsJoinedTo(JoinType, Table)) return table.get();
  }
  return nullptr;
}

// Climbs joins of all types, cartesian ones included, to the table without a parent. The step
// limit makes it return even if the joins form a ring.
TKSDBSourceTable* TKSDBQueryManager::JoinRoot(TKSDBSourceTable* Table) const {
  TKSDBSourceTable* t = Table;
  for (size_t steps = 0; steps <= FSourceTables.size(); ++steps) {
    TKSDBSourceTable* parent = nullptr;
    for (const auto& table : FSourceTables) {
      for (const auto& join : table->FJoins) {
        if (join->FTargetTable == t) parent = table.get();
      }
    }
    if (parent == nullptr) return t;
    t = parent;
  }
  return t;
}

// True when Table, or a table above it reached through INNER joins, is the target of a JoinType
// join. With A LEFT OUTER to B and B INNER to C, C is under LEFT OUTER too. The climb ends at a
// cartesian join.
bool TKSDBQueryManager::IsUnderJoinType(TKSDBJoinType JoinType, const TKSDBSourceTable* Table) const {
  const TKSDBSourceTable* t = Table;
  for (size_t steps = 0; t != nullptr && steps <= FSourceTables.size(); ++steps) {
    if (GetJoinParent(JoinType, t) != nullptr) return true;
    t = GetJoinParent(jtInner, t);
  }
  return false;
}

// Follows joins downwards from From but not cartesian ones, which carry no condition and may still
// be removed. The list of seen tables keeps a ring from looping.
bool TKSDBQueryManager::IsJoinReachable(const TKSDBSourceTable* From, const TKSDBSourceTable* To) const {
  std::vector<const TKSDBSourceTable*> pending{From}, seen;
  while (!pending.empty()) {
    const TKSDBSourceTable* t = pending.back();
    pending.pop_back();
    if (std::find(seen.begin(), seen.end(), t) != seen.end()) continue;
    seen.push_back(t);
    for (const auto& join : t->FJoins) {
      if (join->FJoinType == jtNone) continue;
      if (join->FTargetTable == To) return true;
      pending.push_back(join->FTargetTable);
    }
  }
  return false;
}

size_t TKSDBQueryManager::SourceTableIndex(const TKSDBSourceTable* Table) const {
  for (size_t i = 0; i < FSourceTables.size(); ++i) {
    if (FSourceTables[i].get() == Table) return i;
  }
  ExecuteError("Internal error: join optimization error");
}

// Makes Table the root of its tree by turning the joins on the way up. FJoinOrder is left alone,
// so callers run RenumberJoinOrders afterwards.
void TKSDBQueryManager::RerootJoinTree(TKSDBJoinType JoinType, TKSDBSourceTable* Table) {
  // Climbs INNER and cartesian parents (and, for a RIGHT OUTER join, the
  // RIGHT OUTER parent first); a LEFT OUTER parent is never turned round.
  TKSDBSourceTable* parent = GetJoinParent(JoinType, Table);
  if (parent == nullptr) parent = GetJoinParent(jtInner, Table);
  if (parent == nullptr) parent = GetJoinParent(jtNone, Table);
  // Reached at the root, or below a LEFT OUTER join, which ends the climb.
  if (parent == nullptr) return;
  // The parent has to become a root first, or it would end up with two parents. For A to B to C
  // with C as the new root, A to B turns into B to A, then B to C into C to B, giving C, B, A.
  RerootJoinTree(JoinType, parent);
  auto& joins = parent->FJoins;
  auto it = std::find_if(joins.begin(), joins.end(), [&](const auto& j) {
    return j->FTargetTable == Table && (j->FJoinType == JoinType || j->FJoinType == jtInner || j->FJoinType == jtNone);
  });
  if (it == joins.end()) ExecuteError("Internal error: join optimization error");
  const bool insert = joins.size() > 1;
  // Taken out of the list before its slot is erased, so the join survives to be hung on Table.
  std::unique_ptr<TKSDBJoin> join = std::move(*it);
  joins.erase(it);
  join->FSourceTable = Table;
  join->FTargetTable = parent;
  join->FlipJoinTokens();
  // A RIGHT OUTER join keeps all rows of its target. With that target now the source, the same
  // rows are kept by a LEFT OUTER join.
  if (join->FJoinType == jtRightOuter) join->FJoinType = jtLeftOuter;
  const size_t position = std::min(Table->GetJoinPosition(*join), Table->FJoins.size());
  Table->FJoins.insert(Table->FJoins.begin() + static_cast<std::ptrdiff_t>(position), std::move(join));
  MoveSourceTable(parent, Table, insert);
}

void TKSDBQueryManager::MoveSourceTable(TKSDBSourceTable* Parent, TKSDBSourceTable* Table, bool /*Insert*/) {
  // Called for the check alone: a table that is not in the list raises an error before anything is
  // moved.
  SourceTableIndex(Parent);
  SourceTableIndex(Table);
  // The list follows the order the joined reading positions the tables
  // in: each root of the join forest, then its joins depth first.
  std::vector<TKSDBSourceTable*> order;
  std::function<void(TKSDBSourceTable*)> visit = [&](TKSDBSourceTable* t) {
    // Visiting a table once is enough and also stops a ring.
    if (std::find(order.begin(), order.end(), t) != order.end()) return;
    order.push_back(t);
    for (auto& j : t->FJoins) visit(j->FTargetTable);
  };
  auto hasParent = [&](const TKSDBSourceTable* t) {
    for (auto& s : FSourceTables) {
      for (auto& j : s->FJoins) {
        if (j->FTargetTable == t) return true;
      }
    }
    return false;
  };
  for (auto& t : FSourceTables) {
    if (!hasParent(t.get())) visit(t.get());
  }
  // Picks up tables that no root leads to. The order must hold every table, since one left out
  // would be destroyed when the list is replaced.
  for (auto& t : FSourceTables) visit(t.get());
  std::vector<std::unique_ptr<TKSDBSourceTable>> sorted;
  for (TKSDBSourceTable* t : order) {
    auto it = std::find_if(FSourceTables.begin(), FSourceTables.end(), [&](const auto& p) { return p.get() == t; });
    // Moving empties the old entry but leaves the table at its address, so the pointers held by
    // joins stay valid.
    sorted.push_back(std::move(*it));
  }
  FSourceTables = std::move(sorted);
}

}  // namespace ksdb
