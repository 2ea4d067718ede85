// The join order chosen at each execution of a joined SELECT: the table
// with the fewest records within its WHERE filters becomes the driver when
// the joins' filters stay as well optimized as before, and the join lines
// of the plan.
#include <algorithm>

#include "engine/sql/ksdbexpr/prepare.h"
#include "engine/sql/ksdbsql/join.h"
#include "engine/sql/ksdbsql/statement.h"
#include "engine/storage/ksdben/cursor.h"
#include "engine/storage/ksdben/optimizer.h"

namespace ksdb {

namespace {

// Whether a new level keeps what the old one had: full needs full, partial
// at least partial.
bool NotWorse(TKSDBOptimizeLevel Old, TKSDBOptimizeLevel New) {
  if (Old == olFull) return New == olFull;
  if (Old == olPartial) return New != olNone;
  // A level of olNone has nothing to lose, so joins without an optimized condition accept whatever
  // level the new order gives.
  return true;
}

}  // namespace

// Starts from olFull and lowers it join by join, so a tree without conditions counts as full.
// Besides returning the combined level, it stores each join's own level in FJoinOptimizeLevel,
// which is why it has to run again whenever the tree has been turned.
TKSDBOptimizeLevel TKSDBQueryManager::GetJoinOptimizeLevel() {
  TKSDBOptimizeLevel level = olFull;
  for (auto& table : FSourceTables) {
    for (auto& join : table->FJoins) {
      // A join without a condition, such as a cartesian one, has nothing to optimize and must not
      // lower the level.
      if (!join->FJoinTokens) continue;
      TKSDBExprToken* form = KeptFold(join->FKeptForm, join->FJoinTokens.get(), join->FTargetTable);
      const TKSDBOptimizeLevel own =
          join->FTargetTable->Cursor()->CursorFilters().Optimizer().GetExpressionOptimizeLevel(form, false);
      join->FJoinOptimizeLevel = own;
      level = TKSDBFilterOptimizer::EvaluateAndOptimizeLevels(level, own);
    }
  }
  return level;
}

// Walks the joins depth first from the driver and checks each condition against the positions
// found. The walk has no guard against cycles, so the joins must form a tree.
bool TKSDBQueryManager::JoinConditionsValid() {
  // Every condition may only read tables positioned before its target in
  // the joined reading (and the target itself).
  std::vector<const TKSDBSourceTable*> order;
  std::function<void(const TKSDBSourceTable*)> visit = [&](const TKSDBSourceTable* t) {
    order.push_back(t);
    for (auto& j : t->FJoins) visit(j->FTargetTable);
  };
  visit(MasterSourceTable());
  // A table the driver does not reach would have no position to compare, so such a tree is
  // refused.
  if (order.size() != FSourceTables.size()) return false;
  auto position = [&](const TKSDBSourceTable* t) {
    return std::find(order.begin(), order.end(), t) - order.begin();
  };
  for (auto& table : FSourceTables) {
    for (auto& join : table->FJoins) {
      std::vector<TKSDBSourceTable*> tables;
      KSDBTablesOfTree(*this, join->FJoinTokens.get(), tables);
      KSDBTablesOfTree(*this, join->FTargetTable->FJoinScanTokens.get(), tables);
      for (const TKSDBSourceTable* t : tables) {
        // With the reading order A, B, C, a condition on the join to B that names C compares 2
        // with 1 and fails, because C has no current record yet when B is looked up. The target
        // itself passes, as the positions are equal.
        if (position(t) > position(join->FTargetTable)) return false;
      }
    }
  }
  return true;
}

// Picks the table with the fewest records among those that may become the driver, or nullptr when
// none beats the present driver. It changes nothing; TryDriverCandidate does the turning.
TKSDBSourceTable* TKSDBQueryManager::FindDriverCandidate() {
  TKSDBSourceTable* master = MasterSourceTable();
  // The way up from a candidate to the driver may only pass INNER and
  // cartesian joins.
  auto reachesDriver = [&](const TKSDBSourceTable* t) {
    // The step count ends the climb even if the parents should form a ring.
    for (size_t steps = 0; steps <= FSourceTables.size(); ++steps) {
      if (t == master) return true;
      const TKSDBSourceTable* parent = GetJoinParent(jtInner, t);
      if (parent == nullptr) parent = GetJoinParent(jtNone, t);
      if (parent == nullptr) return false;
      t = parent;
    }
    return false;
  };
  TKSDBSourceTable* best = nullptr;
  int32_t bestCount = 0;
  for (auto& item : FSourceTables) {
    TKSDBSourceTable* t = item.get();
    TKSDBSourceTable* parent = GetJoinParent(jtInner, t);
    // A candidate needs an INNER parent of its own, and no LEFT OUTER join may lie above that
    // parent: turning such a join round would change which rows are kept.
    if (parent == nullptr || IsUnderJoinType(jtLeftOuter, parent) || !reachesDriver(t)) continue;
    // A change keeps its target as the driver.
    if (FQueryType != skSelect && (t == master || JoinRoot(t) == master)) continue;
    // Tables already tried in this run are passed over, so a rejected candidate is not chosen
    // again and the next smallest gets its turn.
    if (std::find(FLastSmallestTable.begin(), FLastSmallestTable.end(), t) != FLastSmallestTable.end()) continue;
    const int32_t count = t->Cursor()->RecordCount();
    // On equal counts the table met first in FSourceTables stays.
    if (best == nullptr || count < bestCount) {
      best = t;
      bestCount = count;
    }
  }
  // The gain must be real: with 500 records in the driver and candidates of 120 and 40, the one
  // with 40 is returned, but a driver with 40 itself stays.
  if (best == nullptr || best == master || bestCount >= master->Cursor()->RecordCount()) return nullptr;
  return best;
}

// Scan conditions on one table are enough to keep the order. They hang on the table, not on a
// join, and RerootJoinTree moves joins alone, so after a turn they could stand at a table read
// before the others they name.
bool TKSDBQueryManager::HasDriverCandidate() {
  if (FNoJoinOptimizations) return false;
  for (auto& table : FSourceTables) {
    if (table->FJoinScanTokens) return false;
  }
  return FindDriverCandidate() != nullptr;
}

// Returns the driver from before the attempt, whether or not one was made, so the caller can hand
// it to RestoreDriver.
TKSDBSourceTable* TKSDBQueryManager::TryDriverCandidate() {
  TKSDBSourceTable* former = MasterSourceTable();
  TKSDBSourceTable* candidate = FindDriverCandidate();
  if (candidate != nullptr) {
    // Noted before the tree is turned, so that FindDriverCandidate skips this table in later
    // rounds.
    FLastSmallestTable.push_back(candidate);
    RerootJoinTree(jtInner, candidate);
    // RerootJoinTree reorders FSourceTables but leaves the FJoinOrder numbers as they were; they
    // must follow the list again.
    RenumberJoinOrders();
  }
  return former;
}

// The way between the two drivers consists of INNER and cartesian joins, which can be turned in
// both directions, so re-rooting at the former driver undoes the attempt.
void TKSDBQueryManager::RestoreDriver(TKSDBSourceTable* Table) {
  RerootJoinTree(jtInner, Table);
  RenumberJoinOrders();
}

// Tries candidates from the smallest up and stops at the first whose order is accepted; a rejected
// one is rolled back before the next is tried. The plan lines are written around this, but the
// ordering itself runs with or without a plan.
void TKSDBQueryManager::OptimizeJoinOrder() {
  const bool plan = GeneratePlan();
  TKSDBOptimizeLevel level = GetJoinOptimizeLevel();
  if (plan) {
    AddPlanLine("Join Ordering");
    AddPlanLine(std::string(13, '-'));
    AddPlanLine("");
    WriteJoinPlanLines();
    AddPlanLine("");
    if (!FNoJoinOptimizations) {
      AddPlanLine("Optimizer will attempt to re-order the joins to a more optimal order");
      AddPlanLine(
          "Use the NOJOINOPTIMIZE clause at the end of the SQL statement to force the optimizer to leave the joins "
          "in their declared order");
      AddPlanLine("");
    }
  }
  FLastSmallestTable.clear();
  bool tried = false, kept = false;
  // HasDriverCandidate is asked anew each round because the list of tried tables has grown; the
  // count of tables bounds the rounds.
  for (size_t round = 0; round < FSourceTables.size() && HasDriverCandidate(); ++round) {
    tried = true;
    TKSDBSourceTable* former = TryDriverCandidate();
    const TKSDBOptimizeLevel level2 = GetJoinOptimizeLevel();
    // Both tests are needed: a turn may keep the optimize level and still leave a condition
    // reading a table that is positioned after its target.
    if (NotWorse(level, level2) && JoinConditionsValid()) {
      kept = true;
      break;
    }
    RestoreDriver(former);
    // The attempt has overwritten the FJoinOptimizeLevel of the joins, so the levels are worked
    // out again for the restored tree.
    level = GetJoinOptimizeLevel();
  }
  FLastSmallestTable.clear();
  if (!plan) return;
  if (kept) {
    AddPlanLine("Optimized Join Ordering");
    AddPlanLine(std::string(23, '-'));
    AddPlanLine("");
    WriteJoinPlanLines();
    AddPlanLine("");
  } else if (!tried && FNoJoinOptimizations) {
    AddPlanLine("The joins have not been attempted to be optimized due to the inclusion of the NOJOINOPTIMIZE clause");
    AddPlanLine("");
  } else {
    // Also written when candidates were tried and all rolled back, or when scan conditions ruled
    // out a change.
    AddPlanLine("The joins are already in optimal order and cannot be optimized any further");
    AddPlanLine("");
  }
}

// Describes the tree as it stands at the call, so OptimizeJoinOrder calls it once before the
// attempts and again after a change that was kept.
void TKSDBQueryManager::WriteJoinPlanLines() {
  TKSDBSourceTable& master = *MasterSourceTable();
  AddPlanLine("The driver table is the " + master.FTableName + " table (" + master.FAliasName + ")");
  for (auto& table : FSourceTables) {
    for (auto& join : table->FJoins) {
      const TKSDBSourceTable& target = *join->FTargetTable;
      const std::string start = "The " + table->FTableName + " table (" + table->FAliasName + ") is joined to the " +
                                target.FTableName + " table (" + target.FAliasName + ") with ";
      const std::string kind = KSDBJoinTypeToStr(join->FJoinType);
      AddPlanLine("");
      // A join without a condition of its own still gets an expression when its target has scan
      // conditions; a cartesian join is written by its kind alone.
      if (join->FJoinType == jtNone || (!join->FJoinTokens && !target.FJoinScanTokens)) {
        AddPlanLine(start + "a " + kind);
        continue;
      }
      AddPlanLine(start + "the " + kind + " expression:");
      AddPlanLine("");
      std::string text;
      if (join->FJoinTokens) text = ExpressionTreeToText(join->FJoinTokens.get());
      if (target.FJoinScanTokens) {
        // Both parts restrict the same target, so they are shown as one condition, the join's own
        // first.
        if (!text.empty()) text += " AND ";
        text += ExpressionTreeToText(target.FJoinScanTokens.get());
      }
      AddPlanLine(text);
    }
  }
}

// Writes text alone: it reports FJoinOptimizeCosts and has no effect on how the join is run.
void TKSDBQueryManager::WriteJoinExecutionPlan() {
  AddPlanLine("Join Execution");
  AddPlanLine(std::string(14, '-'));
  AddPlanLine("");
  if (FJoinOptimizeCosts) {
    AddPlanLine("Costs ARE being taken into account when executing this join");
    AddPlanLine(
        "Remove the JOINOPTIMIZECOSTS clause at the end of the SQL statement to force the optimizer to stop "
        "considering costs when optimizing this join");
  } else {
    AddPlanLine("Costs ARE NOT being taken into account when executing this join");
    AddPlanLine(
        "Use the JOINOPTIMIZECOSTS clause at the end of the SQL statement to force the optimizer to consider costs "
        "when optimizing this join");
  }
  AddPlanLine("");
}

}  // namespace ksdb
