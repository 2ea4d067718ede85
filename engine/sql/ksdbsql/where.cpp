// WHERE conditions of a statement over one table: the column callbacks of
// the type checker, the table-name analysis that tells which table a
// condition belongs to, the condition lists, and the application of the
// WHERE tree at every execution as filters on the source cursors, with the
// conditions no index can answer left for the record scan.
//
// Two passes: pass 1 applies only the conditions the cursor can answer from
// its indexes, pass 0 the rest (a live result and a simple-function result
// have only pass 0, and every condition becomes a filter there).
#include <algorithm>

#include "engine/sql/ksdbexpr/prepare.h"
#include "engine/sql/ksdbsql/join.h"
#include "engine/sql/ksdbsql/statement.h"
#include "engine/storage/ksdben/cursor.h"
#include "engine/storage/ksdben/optimizer.h"
#include "engine/storage/ksdblb/bitmap.h"
#include "engine/storage/ksdblb/text_compare.h"
#include "engine/storage/ksdblb/text_names.h"

namespace ksdb {


// ---------------------------------------------------------------------------
// Column callbacks

void TKSDBQueryManager::InstallColumnCallbacks() {
  TKSDBExpressionVerifier& verifier = Verifier();
  // A column resolves in the query whose text holds it.
  verifier.FOnVerifyField = [this](TKSDBExprToken* node) {
    auto* owner = node->FSourceObject != nullptr ? static_cast<TKSDBQueryManager*>(node->FSourceObject) : this;
    // The node of an IN (SELECT ...) stands for the sub-query's column.
    if (node->FFieldName.empty() && owner != this && owner->SubSelectType() == stSubSelect) {
      return owner->ResolveSubSelectNode(node);
    }
    uint16_t number = 0;
    TKSDBSourceTable* table = owner->FindSourceField(node->FSourceAlias, node->FFieldName, number, false);
    if (table == nullptr) return false;
    const TKSDBFieldDefinition& f = *table->Cursor()->GetPhysicalFieldDefinitionByNumber(number);
    node->FDataSource = table->Cursor();
    node->FFieldNumber = number;
    node->FSourceAlias = table->FAliasName;
    node->FDataType = f.DataType;
    node->FSubType = f.SubType;
    node->SetDataSize(f.DataSize);
    node->FDataDecimals = f.DataDecimals;
    return true;
  };
  verifier.SetOnTableReference([this](TKSDBExprToken* node) { AddExtraTable(node); });
}

void TKSDBQueryManager::VerifyCondition(TKSDBExprToken* Tree, bool SetupParameters) {
  TKSDBExpressionVerifier& verifier = Verifier();
  // Unknown types pass: the NULL of "= null" has no type of its own.
  verifier.VerifyExpression(Tree, true, true, SetupParameters);
  verifier.CheckBooleanTypes(Tree, true);
}

// ---------------------------------------------------------------------------
// Table-name analysis

bool TKSDBQueryManager::MergeTableNames(const std::string& A, const std::string& B, std::string& Names) {
  if (A.empty() || B.empty()) {
    Names = A.empty() ? B : A;
    return false;
  }
  const bool listA = A.find(';') != std::string::npos, listB = B.find(';') != std::string::npos;
  if (!listA && !listB) {
    if (KSDBCompareText(A, B) == 0) {
      Names = A;
      return false;
    }
    Names = A + ";" + B;
    return true;
  }
  auto split = [](const std::string& text) {
    std::vector<std::string> names;
    size_t start = 0;
    for (size_t at = text.find(';'); at != std::string::npos; at = text.find(';', start)) {
      names.push_back(text.substr(start, at - start));
      start = at + 1;
    }
    names.push_back(text.substr(start));
    return names;
  };
  auto contains = [](const std::vector<std::string>& set, const std::vector<std::string>& sub) {
    for (const std::string& name : sub) {
      bool found = false;
      for (const std::string& have : set) found = found || KSDBCompareText(have, name) == 0;
      if (!found) return false;
    }
    return true;
  };
  const std::vector<std::string> a = split(A), b = split(B);
  if (contains(a, b)) {
    Names = A;
    return false;
  }
  if (contains(b, a)) {
    Names = B;
    return false;
  }
  Names = A + ";" + B;
  return true;
}

bool TKSDBQueryManager::GetExpressionTableNames(std::string& Names, TKSDBExprToken* Node) {
  Names.clear();
  if (Node == nullptr) return false;
  switch (Node->FTokenType) {
    case etUNARY:
      return GetExpressionTableNames(Names, Node->FLeftExpToken);
    case etBINARY:
    case etCOMPARE: {
      std::string left, right;
      if (GetExpressionTableNames(left, Node->FLeftExpToken)) return true;
      if (GetExpressionTableNames(right, Node->FRightExpToken)) return true;
      const bool spans = MergeTableNames(left, right, Names);
      // A comparison of columns of two tables is a join, not unsplittable.
      if (KSDBIsComparisonNode(Node) && HasFieldReference(Node->FLeftExpToken) && HasFieldReference(Node->FRightExpToken)) {
        return false;
      }
      return spans;
    }
    case etEXTBINARY:
    case etFUNC: {
      if (Node->FTokenOperator == eoSUBIN || Node->FTokenOperator == eoNOTSUBIN) return true;
      for (TKSDBExprToken* argument : Node->FArgumentExpTokens) {
        std::string names;
        if (GetExpressionTableNames(names, argument)) return true;
        if (MergeTableNames(Names, names, Names)) return true;
      }
      return false;
    }
    case etFIELD: {
      uint16_t number = 0;
      auto* owner = Node->FSourceObject != nullptr ? static_cast<TKSDBQueryManager*>(Node->FSourceObject) : this;
      TKSDBSourceTable* table = owner->FindSourceField(Node->FSourceAlias, Node->FFieldName, number, false);
      if (table == nullptr) return false;
      Node->FDataSource = table->Cursor();
      Node->FFieldNumber = number;
      Node->FSourceAlias = table->FAliasName;
      Names = owner == this ? table->FAliasName : std::string();
      return false;
    }
    default:
      Names = Node->FSourceAlias;
      return false;
  }
}

// ---------------------------------------------------------------------------
// Condition lists

void TKSDBQueryManager::AddWhereCondition(TKSDBExprToken* Node) {
  TKSDBExprToken* tree = FWhereExpressionTokens.Release();
  AddAndExpression(tree, Node);
  FWhereExpressionTokens = tree;
  FHasWhereExpression = true;
}

void TKSDBQueryManager::AddScanCondition(TKSDBExprToken* Node) {
  TKSDBExprToken* tree = FScanExpressionTokens.Release();
  AddAndExpression(tree, Node);
  FScanExpressionTokens = tree;
  FHasScanExpressions = true;
}

void TKSDBQueryManager::AddTempScanCondition(TKSDBExprToken* Node) {
  TKSDBExprToken* tree = FTempScanExpressionTokens.Release();
  AddAndExpression(tree, Node);
  FTempScanExpressionTokens = tree;
  FHasTempScanExpressions = true;
}

// ---------------------------------------------------------------------------
// Applying the WHERE tree

void TKSDBQueryManager::WriteWherePlanHeader(uint8_t Pass) {
  if (Pass == 1) {
    AddPlanLine("WHERE Clause Execution (Optimized Only)");
    AddPlanLine(std::string(39, '-'));
  } else {
    AddPlanLine("WHERE Clause Execution (Optimized and Un-Optimized)");
    AddPlanLine(std::string(51, '-'));
  }
  AddPlanLine("");
  if (!FNoWhereJoins) {
    AddPlanLine("Optimizer will attempt to move any joins in the WHERE clause into the JOIN clause");
    AddPlanLine(
        "Use the NOWHEREJOINS clause at the end of the SQL statement to force the optimizer to leave the joins in "
        "the WHERE clause so that they are evaluated after the JOIN clause expressions");
    AddPlanLine("");
  }
  if (HasTextSearch(FWhereExpressionTokens.get())) {
    AddPlanLine("NOTE: Optimized TEXTSEARCH() conditions do not use statistics and will show zero (0) for any I/O costs");
    AddPlanLine("");
  }
  if (HasNotOperator(FWhereExpressionTokens.get())) {
    AddPlanLine(
        "NOTE: Using a NOT operator will force an optimized condition to be partially-optimized due to the need for "
        "an additional record scan to remove deleted records");
    AddPlanLine("");
  }
}

void TKSDBQueryManager::ApplyWhereClause(uint8_t Pass) {
  if (!FWhereExpressionTokens) return;
  if (GeneratePlan()) WriteWherePlanHeader(Pass);
  std::function<void(TKSDBExprToken*)> walk = [&](TKSDBExprToken* node) {
    std::string names;
    const bool spans = GetExpressionTableNames(names, node) || names.find(';') != std::string::npos;
    if (spans) {
      if (node->FTokenType == etEXTBINARY || node->FTokenType == etFUNC) {
        ExecuteError("Internal error: table filter error");
      }
      if (node->FLeftExpToken != nullptr) walk(node->FLeftExpToken);
      if (node->FRightExpToken != nullptr) walk(node->FRightExpToken);
      return;
    }
    TKSDBSourceTable* table = FindSourceTable(names);
    if (table == nullptr) {
      ExecuteError("Internal error: table correlation name " + names + " referenced in WHERE clause is " +
                   "not defined in the FROM clause");
    }
    ApplyWhereToTable(Pass, node, *table, {}, &FKeptFolds[node]);
  };
  walk(FWhereExpressionTokens.get());
}

void TKSDBQueryManager::ApplyWhereToTable(uint8_t Pass, TKSDBExprToken* Node, TKSDBSourceTable& Table,
                                          const std::string& PlanText, TKSDBKeptFold* Kept) {
  TKSDBCursor& cursor = *Table.Cursor();
  const bool plan = GeneratePlan();
  const std::string text = !PlanText.empty() ? PlanText : plan ? ExpressionTreeToText(Node) : std::string();
  // The filters and the scan conditions take trees of their own: copies of
  // the kept fold.
  const TKSDBExprToken* kept = Kept != nullptr ? KeptFold(*Kept, Node) : nullptr;
  auto fold = [&] {
    return kept != nullptr ? CopyExpressionTree(kept)
                           : FoldExpressionConstants(Node, static_cast<uint32_t>(FLocaleID), false, false,
                                                     SourceRowCallback());
  };
  auto perRow = [&](TKSDBOptimizeLevel level) {
    AddTempScanCondition(fold());
    if (!plan) return;
    AddExpressionPlan(text, "is " + KSDBOptimizeLevelToStr(level) +
                                " and will be applied to each candidate row in the " + Table.FTableName + " table (" +
                                Table.FAliasName + ") as the result set is generated");
  };
  auto applyFilter = [&](TKSDBExprToken* copy, bool addCost) {
    // Costs are estimated for the plan and for the choices of a join.
    const bool costs = plan || FJoinedResult;
    const uint32_t handle = cursor.AddFilter(nullptr, copy, true, {}, true, costs, false, false);
    TKSDBFilter* filter = cursor.FindFilter(handle);
    const TKSDBExprToken* root = filter != nullptr ? filter->FilterTokens() : nullptr;
    if (addCost && root != nullptr) {
      FTotalWhereCost += root->FOptimizeCost;
      FWhereCostSet = true;
    }
    if (plan && filter != nullptr) {
      AddExpressionPlan(text,
                        std::string(filter->Rewritten() ? "has been rewritten and is " : "is ") +
                            KSDBOptimizeLevelToStr(filter->OptimizeLevel()) + ", covers " +
                            std::to_string(root != nullptr ? root->FOptimizeCount : 0) + " rows or index keys, costs " +
                            std::to_string(root != nullptr ? root->FOptimizeCost : 0) + " bytes, and will be applied " +
                            "to the " + Table.FTableName + " table (" + Table.FAliasName + ") before any joins");
    }
    cursor.ActivateFilter(handle);
  };

  // A condition on the target of an OUTER join is met by each joined row
  // (the target's NULL row of an unmatched driver row included), never by
  // the target's records before the join.
  auto outerRow = [&] {
    AddTempScanCondition(fold());
    if (!plan) return;
    AddExpressionPlan(
        text, "will be applied to each candidate row in the result set as the result set is generated due to the " +
                  Table.FTableName + " table (" + Table.FAliasName + ") being the target of an OUTER join");
  };

  TKSDBExprToken* copy = fold();
  if (FLiveResult || FSimpleFunctionResult) {
    applyFilter(copy, false);
    return;
  }
  const bool joined = FJoinedResult && FSourceTables.size() > 1;
  const bool outer = joined && IsUnderJoinType(jtLeftOuter, &Table);
  const TKSDBOptimizeLevel level = cursor.CursorFilters().Optimizer().GetExpressionOptimizeLevel(copy, false);
  if (level != olNone) {
    if (Pass == 1 && outer) {
      FreeExpressionTree(copy);
      outerRow();
    } else if (Pass == 1) {
      applyFilter(copy, true);
    } else {
      FreeExpressionTree(copy);
    }
    return;
  }
  if (Pass == 1) {
    FreeExpressionTree(copy);
    return;
  }
  if (outer) {
    FreeExpressionTree(copy);
    outerRow();
    return;
  }
  if (!joined) {
    FreeExpressionTree(copy);
    perRow(level);
    return;
  }
  // Joined: a filter while it costs no more than the filters applied so
  // far, else a condition of each candidate row.
  // A filter of its own (never an equal one already applied), for its cost.
  const uint32_t handle = cursor.AddFilter(nullptr, copy, true, {}, false, true, false, false);
  TKSDBFilter* filter = cursor.FindFilter(handle);
  const TKSDBExprToken* root = filter != nullptr ? filter->FilterTokens() : nullptr;
  const int64_t cost = root != nullptr ? root->FOptimizeCost : 0;
  if (FWhereCostSet && cost > FTotalWhereCost) {
    cursor.DropFilter(handle);
    perRow(level);
    return;
  }
  cursor.DropFilter(handle);
  applyFilter(fold(), true);
}

// ---------------------------------------------------------------------------
// Candidates straight from an index

namespace {

// The constant of "column = constant" for a key field, where every record
// the condition accepts has the constant's key in that field: a plain
// column, a value of the field's own type that is not NULL, and no case-blind
// comparison on an index that keeps case.
const TKSDBExprToken* PrefixEquality(const TKSDBExprToken* Term, const TKSDBFieldDefinition& Field,
                                     bool IndexCaseInsensitive) {
  if (Term->FTokenType != etBINARY || Term->FTokenOperator != eoEQ || KSDBIsPseudoField(Field.FieldNum)) return nullptr;
  const TKSDBExprToken* left = Term->FLeftExpToken;
  const TKSDBExprToken* right = Term->FRightExpToken;
  if (left == nullptr || right == nullptr || left->FTokenType != etFIELD || left->FFieldNumber != Field.FieldNum ||
      right->FTokenType != etCONST || right->FIsNull || right->FDataType != Field.DataType) {
    return nullptr;
  }
  if (Field.DataType == KSDB_TYPE_STRING) return Term->FCaseInsensitive && !IndexCaseInsensitive ? nullptr : right;
  return KSDBIsWholeValueType(Field.DataType) ? right : nullptr;
}

// A plain column compared with a value: checked on a record, it accepts
// the records its index would give.
bool IsColumnComparison(const TKSDBExprToken* Term) {
  return Term->FTokenType == etBINARY && Term->FTokenOperator >= eoEQ && Term->FTokenOperator <= eoLE &&
         Term->FLeftExpToken != nullptr && Term->FLeftExpToken->FTokenType == etFIELD &&
         Term->FRightExpToken != nullptr && Term->FRightExpToken->FTokenType == etCONST;
}

// "column = value" with a value that is not NULL: the candidates of one key.
bool IsValueEquality(const TKSDBExprToken* Term) {
  return IsColumnComparison(Term) && Term->FTokenOperator == eoEQ && !Term->FRightExpToken->FIsNull;
}

}  // namespace

// MIN or MAX of the key field that follows Prefix equal key fields of an
// index, as the one grouped row of a statement without further result
// columns or a row limit: the candidates of the equalities, read in the
// order of their keys from the aggregate's end, give the value with the
// first row that passes the other conditions and holds one (the rows
// before it hold NULL).  Only where the key orders the values as the
// aggregate compares them: whole numbers, dates and times, ascending.
bool TKSDBQueryManager::ExtremeInKeyOrder(const TKSDBKeyProperties& Props, size_t Prefix) const {
  if (!FGroupedResult || !FSingleRowResult || FResultFields.size() != 1 || FMaxNumOfRows >= 0 || FTopRows != -1 ||
      FHavingExpressionTokens || Prefix >= Props.FKeyFieldCount || Props.FKeyDescending ||
      Props.FKeyDescendingFields[Prefix]) {
    return false;
  }
  const TKSDBResultField& field = *FResultFields.front();
  const TKSDBFieldDefinition* key = Props.FKeyFieldDefinitions[Prefix];
  if ((field.FCalculationType != rcMin && field.FCalculationType != rcMax) || field.FIsExpression ||
      field.FIsAggregateExpression || field.FCountAll || field.FSumNum != 0 || field.FCountNum != 0 ||
      field.FSourceTable != MasterSourceTable() || key == nullptr || field.FFieldNum != key->FieldNum ||
      field.FResultDataType != key->DataType) {
    return false;
  }
  return KSDBIsWholeValueType(key->DataType);
}

// A canned result over one table whose WHERE is an AND chain of one
// condition an index answers alone and any number that no index answers
// (the typical look-up by a key with a few further conditions).  As a
// filter, the first would be its index's key range and the others a scan
// of the records in it; here the same key range gives the candidates, read
// in record-number order as the filter's set is, and the others are checked
// on each candidate as the record scan checks them.  The rows are the
// filter's, without setting up and tearing down the cursor's record set at
// every execution.  Without a condition that an index answers, every record
// is a candidate.  Anything else (more than one indexed condition without
// an equality among them, an OR over indexes, a plan to write) goes through
// the filters.
//
// The driver of a join takes its candidates the same way, the joined
// tables' conditions checked on each joined row where that keeps the rows
// (DriverKeyCandidates, SplitDriverTerms).
bool TKSDBQueryManager::UseKeyCandidates() {
  // A COUNT(*) takes the record count of its filter, which needs no record
  // read where the indexes answer the whole condition: it is counted from
  // candidates only where an equality leaves out a range of another index
  // (below).
  const bool countOnly = FSimpleFunctionResult && FResultFields.front()->FCalculationType == rcCount;
  if (GeneratePlan() || (FSimpleFunctionResult && !countOnly) || FSubSelectType != stNone || FMergeType != mtNone ||
      !FMergeQueries.empty() || FHasBlobFields || (FOrderedResult && FOrderByExistingIndex)) {
    return false;
  }
  if (countOnly && (FJoinedResult || FSourceTables.size() != 1 || !FSubQueries.empty() || !FWhereExpressionTokens)) {
    return false;
  }
  const bool joined = FJoinedResult || FSourceTables.size() != 1;
  if (joined && !DriverKeyCandidates()) return false;
  if (!joined && !FSubQueries.empty()) return UseSubSelectKeyCandidates();
  TKSDBSourceTable& table = *MasterSourceTable();
  TKSDBCursor& cursor = *table.Cursor();
  // The record scan evaluates in the cursor's locale, the per-row check in
  // the query's.
  if (cursor.IsRemote() || cursor.LocaleID() != FLocaleID || cursor.CursorFilters().FilterCount() != 0) return false;
  // The joined tables read through their join filters as they would.
  if (joined) {
    for (auto& other : FSourceTables) {
      if (other.get() == &table || !other->FFilterDropPending) continue;
      other->FFilterDropPending = false;
      other->Cursor()->DropFilter(0);
    }
  }
  // Every record, in record-number order as the cursor walks them.
  auto everyRecord = [&] {
    table.TakeEveryRecord();
    return true;
  };
  // One source table and no sub-query: every column of the condition was
  // verified to be one of the table's.
  if (!FWhereExpressionTokens) return everyRecord();
  // The kept fold stays with the query: nothing below frees or hands it on.
  TKSDBExprToken* where = KeptFold(FKeptFolds[FWhereExpressionTokens.get()], FWhereExpressionTokens.get());
  std::vector<TKSDBExprToken*> chain, joinedTerms;
  KSDBAndTerms(where, chain);
  if (joined && !SplitDriverTerms(chain, joinedTerms)) return false;

  TKSDBCursorFilters& filters = cursor.CursorFilters();
  TKSDBFilterOptimizer& optimizer = filters.Optimizer();
  // No index answers any of it: the whole condition is the per-row check.
  bool unindexed = true;
  if (joinedTerms.empty()) {
    unindexed = optimizer.GetExpressionOptimizeLevel(where, false) == olNone;
  } else {
    for (TKSDBExprToken* term : chain) {
      if (optimizer.GetExpressionOptimizeLevel(term, false) != olNone) unindexed = false;
    }
  }
  if (unindexed) {
    if (countOnly) return false;
    FKeptRowTerms = chain;
    FKeptRowTerms.insert(FKeptRowTerms.end(), joinedTerms.begin(), joinedTerms.end());
    return everyRecord();
  }
  // The indexed condition, taken as the filter's set of an index-answered
  // comparison is built.
  //
  // Where several conditions are indexed, an equality of a column with a
  // value gives the candidates (one key of its index: the look-up of one
  // person's rows), and the other indexed conditions are checked on each
  // of them.  Through the filters every indexed condition would build its
  // set, and a range such as "date >= value" reads most of its index.
  TKSDBExprToken* key = nullptr;
  size_t indexed = 0;
  for (TKSDBExprToken* term : chain) {
    if (term->FOptimizeLevel == olNone) continue;
    if (term->FOptimizeLevel != olFull) return false;
    ++indexed;
    if (key == nullptr || (!IsValueEquality(key) && IsValueEquality(term))) key = term;
  }
  if (key == nullptr || (countOnly && (indexed < 2 || !IsValueEquality(key)))) return false;
  if (indexed > 1) {
    if (!IsValueEquality(key)) return false;
    for (const TKSDBExprToken* term : chain) {
      if (term != key && term->FOptimizeLevel != olNone && !IsColumnComparison(term)) return false;
    }
  }
  const TKSDBExprToken* column = nullptr;
  bool caseInsensitive = false;
  int32_t partial = 0;
  {
    TKSDBExprToken* term = key;
    const TKSDBExprOperator op = term->FTokenOperator;
    TKSDBExprToken* left = term->FLeftExpToken;
    if (op < eoEQ || op > eoLE || left == nullptr || term->FRightExpToken == nullptr) return false;
    caseInsensitive = term->FCaseInsensitive;
    if (term->FTokenType == etBINARY) {
      if (KSDBIsTextSearchToken(left)) return false;
      column = KSDBComparedColumn(left, term->FCaseInsensitive);
    } else if (term->FTokenType == etCOMPARE) {
      partial = term->FPartialLength;
      if (term->FCaseInsensitive && KSDBIsUpperOrLowerFieldToken(left)) {
        column = left->GetArgumentExpToken(0);
      } else {
        column = KSDBComparedColumn(left, false);
      }
    } else {
      return false;
    }
    if (column == nullptr) return false;
  }
  optimizer.StartFromCursorIndex();
  TKSDBIndexNavigator& nav = filters.Host().FilterNavigator();
  const int32_t chosen = key->FOptimizeNumber;
  if (chosen >= 0 && chosen < nav.SlotCount() && nav.KeyPropertiesAt(chosen).FKeyFieldCount > 0 &&
      nav.KeyPropertiesAt(chosen).FKeyFields[0] == column->FFieldNumber) {
    optimizer.SetIndexPos(chosen);
  } else if (!optimizer.ChangeToIndexForFields(column->FFieldNumber, caseInsensitive, false)) {
    return false;
  }
  // An equality takes the equalities on the index's next key fields with
  // it: the key range of the whole prefix, read as a list of records.  Those
  // conditions stay in the per-row check, so the range need only hold every
  // record they accept.
  std::vector<const TKSDBExprToken*> equal;
  const TKSDBExprToken* constant = key->FRightExpToken;
  if (key->FTokenType == etBINARY && key->FTokenOperator == eoEQ && constant->FTokenType == etCONST &&
      !constant->FIsNull) {
    equal.push_back(constant);
    const TKSDBKeyProperties& props = nav.KeyPropertiesAt(optimizer.IndexPos());
    for (int32_t i = 1; i < props.FKeyFieldCount && static_cast<size_t>(i) == equal.size(); ++i) {
      const TKSDBFieldDefinition& field = *props.FKeyFieldDefinitions[i];
      for (const TKSDBExprToken* term : chain) {
        const TKSDBExprToken* value = PrefixEquality(term, field, props.FKeyCaseInsensitive);
        if (term == key || value == nullptr) continue;
        equal.push_back(value);
        break;
      }
    }
  }
  table.FCandidatesListed = !equal.empty();
  table.FCandidatesKeyOrder = false;
  if (table.FCandidatesListed) {
    const TKSDBKeyProperties& props = nav.KeyPropertiesAt(optimizer.IndexPos());
    const bool extreme = !joined && ExtremeInKeyOrder(props, equal.size());
    optimizer.BuildEqualityList(equal, table.FCandidateList, extreme);
    if (extreme) {
      // MAX meets its value first from the high end of the keys.
      if (FResultFields.front()->FCalculationType == rcMax) {
        std::reverse(table.FCandidateList.begin(), table.FCandidateList.end());
      }
      table.FCandidatesKeyOrder = true;
      FStopAtFirstValue = true;
    }
  } else {
    if (!table.FCandidates) table.FCandidates = std::make_unique<TKSDBSparseBitmap>();
    TKSDBSparseBitmap& set = *table.FCandidates;
    set.SetBitCount(cursor.PhysicalRecordsUsed());
    set.ClearBits();
    if (set.BitCount() > 0) optimizer.BuildComparisonSet(set, key->FTokenOperator, partial, constant, column);
  }

  table.FEveryCandidate = false;
  table.FUseCandidates = true;
  // The other conditions are the per-row check, read where they are in the
  // kept fold.
  for (TKSDBExprToken* term : chain) {
    if (term != key) FKeptRowTerms.push_back(term);
  }
  // The joined tables' conditions are checked on each joined row.
  FKeptRowTerms.insert(FKeptRowTerms.end(), joinedTerms.begin(), joinedTerms.end());
  return true;
}

// A canned join whose WHERE, once its joins have moved into the joins,
// names the driver and, beside it, joined tables only in conditions that
// would not be filters before the joins (SplitDriverTerms).  As a filter
// before the joins, the driver's conditions would give its rows in
// record-number order, each row then joined; as candidates and a check of
// each joined row, the driver's rows come in the same order and every
// joined row of a driver row meets the check as the driver row does, so
// the rows and their order are the filter's.  The join order stays as the
// filter would leave it: the driver moves only to a table of fewer records
// than its own, and none has fewer than the driver unfiltered.
bool TKSDBQueryManager::DriverKeyCandidates() {
  if (!FJoinedResult || FSourceTables.size() < 2 || !FSubQueries.empty()) return false;
  TKSDBSourceTable& driver = *MasterSourceTable();
  TKSDBCursor& cursor = *driver.Cursor();
  if (cursor.IsRemote() || !cursor.CursorFilters().Host().FilterPhysicalOrder()) return false;
  return !HasDriverCandidate();
}

// Takes the conditions of joined tables out of Chain (the AND terms of a
// joined WHERE's fold) into Joined, leaving the driver's.  Each must be one
// the filters would check on the joined rows, or apply only after the join
// order is chosen, where a check of each joined row keeps exactly the same
// rows: a condition on the target of an OUTER join (a condition of each
// candidate row there), or one that no index of its table answers (applied
// after the order is chosen, as a filter that only narrows the target's
// rows for each driver row, or as a condition of each candidate row).  A
// condition an index answers would filter its table before the order is
// chosen, which may change it: then false, as for a term that names no
// table.
bool TKSDBQueryManager::SplitDriverTerms(std::vector<TKSDBExprToken*>& Chain, std::vector<TKSDBExprToken*>& Joined) {
  TKSDBSourceTable* driver = MasterSourceTable();
  std::vector<TKSDBExprToken*> own;
  for (TKSDBExprToken* term : Chain) {
    std::string names;
    if (GetExpressionTableNames(names, term) || names.empty() || names.find(';') != std::string::npos) return false;
    TKSDBSourceTable* table = FindSourceTable(names);
    if (table == nullptr) return false;
    if (table == driver) {
      own.push_back(term);
      continue;
    }
    TKSDBCursor* cursor = table->Cursor();
    if (cursor == nullptr || cursor->IsRemote() || cursor->LocaleID() != FLocaleID) return false;
    if (!IsUnderJoinType(jtLeftOuter, table) &&
        cursor->CursorFilters().Optimizer().GetExpressionOptimizeLevel(term, false) != olNone) {
      return false;
    }
    Joined.push_back(term);
  }
  Chain = std::move(own);
  return true;
}

// A statement over one table whose only conditions are per-row ones, among
// them an IN sub-select that gives its column's index an IN list
// (SubSelectKeyList): the list's records, in record-number order as the
// filter of the list would give them, are the candidates, and every
// condition, the IN included, is checked on each of them.  Without such an
// IN, every record is a candidate.
bool TKSDBQueryManager::UseSubSelectKeyCandidates() {
  if (FWhereExpressionTokens) return false;
  TKSDBSourceTable& table = *MasterSourceTable();
  TKSDBCursor& cursor = *table.Cursor();
  if (cursor.IsRemote() || cursor.LocaleID() != FLocaleID || cursor.CursorFilters().FilterCount() != 0) return false;
  for (TKSDBExprToken* term : ScanConditionTerms()) {
    TKSDBSourceTable* owner = nullptr;
    size_t count = 0;
    TKSDBOwnedTree list(SubSelectKeyList(term, owner, count));
    if (!list || owner != &table) continue;
    const TKSDBExprToken* column = list->FArgumentExpTokens[0];
    TKSDBFilterOptimizer& optimizer = cursor.CursorFilters().Optimizer();
    optimizer.StartFromCursorIndex();
    if (!optimizer.ChangeToIndexForFields(column->FFieldNumber, false, false)) continue;
    const TKSDBFieldDefinition* key =
        cursor.CursorFilters().Host().FilterNavigator().KeyPropertiesAt(optimizer.IndexPos()).FKeyFieldDefinitions[0];
    if (key == nullptr || key->DataType != column->FDataType) continue;
    std::vector<int32_t>& all = table.FCandidateList;
    all.clear();
    std::vector<int32_t> one;
    for (size_t i = 1; i < list->FArgumentExpTokens.size(); ++i) {
      optimizer.BuildEqualityList({list->FArgumentExpTokens[i]}, one, false);
      all.insert(all.end(), one.begin(), one.end());
    }
    std::sort(all.begin(), all.end());
    all.erase(std::unique(all.begin(), all.end()), all.end());
    table.TakeCandidateList();
    return true;
  }
  // Without such a list every record is a candidate, as the cursor without
  // a filter walks them.
  table.TakeEveryRecord();
  return true;
}

// The fold is kept as long as its condition and the kinds of its values
// stay: the first fold notes each constant it made, and each later
// execution folds again only those that are not literal constants
// (parameters, functions), into the same nodes.  Where a new value would
// fold into another shape (a text that fixes only a prefix, "ab*", where
// the first did not, a pattern of LIKE, a value of another kind), the
// condition is folded afresh.
TKSDBExprToken* TKSDBQueryManager::KeptFold(TKSDBKeptFold& Kept, TKSDBExprToken* Node,
                                            const TKSDBSourceTable* Target) {
  const uint32_t locale = static_cast<uint32_t>(FLocaleID);
  const TKSDBFieldValueCallback callback = SourceRowCallback();
  if (Kept.Tree && Kept.Source == Node && Kept.Target == Target) {
    const auto& parameters = FStatementManager->ConstantParameters();
    auto literal = [&](const TKSDBExprToken* source) {
      return source->FTokenType == etCONST && !source->FIsParameter &&
             std::find(parameters.begin(), parameters.end(), source) == parameters.end();
    };
    if (RefoldExpressionConstants(Kept.Sites, locale, callback, literal)) return Kept.Tree.get();
  }
  Kept.Reset();
  bool keepable = true;
  Kept.Tree = Target != nullptr
                  ? BuildFilterForm(Node, Target, &Kept.Sites, &keepable)
                  : FoldExpressionConstants(Node, locale, false, false, callback, Kept.Sites, keepable);
  // A fold that cannot take new values is made afresh at each execution.
  if (keepable) {
    Kept.Source = Node;
    Kept.Target = Target;
  }
  return Kept.Tree.get();
}

void TKSDBQueryManager::ForgetKeptFolds() {
  FKeptFolds.clear();
  for (auto& table : FSourceTables) {
    for (auto& join : table->FJoins) join->FKeptForm.Reset();
  }
}

}  // namespace ksdb
