// The result columns of a SELECT and the table or cursor that holds them:
// resolving the select list against the source tables, the checks of the
// ORDER BY, GROUP BY and DISTINCT columns, the choice of an index of the
// master table for the ordering, the live result's field mapping and the
// canned result table with its indexes.
//
// Hidden aggregate columns (the calls inside aggregate expressions) are put
// into FResultFields, and listed in FHiddenResultFields, by the code that
// classifies them; here they are resolved like every other column.
#include <algorithm>

#include "engine/sql/ksdbexpr/prepare.h"
#include "engine/sql/ksdbsql/result_naming.h"
#include "engine/sql/ksdbsql/statement.h"
#include "engine/storage/ksdbcn/types.h"
#include "engine/storage/ksdben/cursor.h"
#include "engine/storage/ksdblb/text_compare.h"

namespace ksdb {

namespace {

// The field definition of a result column's own type (an expression, an
// aggregate): the sizes as the result column carries them.
TKSDBFieldDefinition ResultTypeDefinition(const TKSDBResultField& f) {
  // The sizes are turned back into declared lengths. A string's size counts one byte more than its
  // length, so a size of 513 gives Length 512, while a byte column's size is its length unchanged.
  TKSDBFieldDefinition d;
  d.DataType = f.FResultDataType;
  d.SubType = f.FResultSubType;
  if (d.DataType == KSDB_TYPE_STRING) d.Length = static_cast<uint16_t>(f.FResultDataSize - 1);
  if (d.DataType == KSDB_TYPE_BCD) d.Decimals = f.FResultDataDecimals;
  if (d.DataType == KSDB_TYPE_BYTES || d.DataType == KSDB_TYPE_VARBYTES) {
    d.Length = static_cast<uint16_t>(f.FResultDataSize);
  }
  // Runs last because it works from the definition alone, so the type, length and decimals must
  // already be in place.
  KSDBSetDataSize(d);
  return d;
}

// Longer strings are capped at this length, but longer byte columns are refused. With the extra
// string byte the largest size is 513, which fits the int16_t size fields.
constexpr int32_t kMaxResultFieldSize = 512;
constexpr size_t kMaxResultNameLength = 60;
constexpr size_t kMaxOriginLength = 100;
// A primary index keeps at most this many ORDER BY columns beside the
// record id.
constexpr size_t kMaxOrderKeyFields = 127;

// Counts bytes, not characters; a text shorter than Length comes back whole.
std::string CutTo(const std::string& Text, size_t Length) { return Text.substr(0, Length); }

bool IsAggregate(const TKSDBResultField& Field) { return Field.FCalculationType != 0; }

// A plain column: a copy of its stored definition makes its result column.
bool IsPlainColumn(const TKSDBResultField& Field) { return !Field.FIsExpression && !IsAggregate(Field); }

// The column node a result column stands on, for the positions of messages.
TKSDBExprToken* NodeOf(const TKSDBResultField& Field) { return Field.FExpressionTokens.get(); }

}  // namespace

// ---------------------------------------------------------------------------
// Resolving the select list

void TKSDBQueryManager::BuildResultFields() {
  // Works in three passes whose order matters: stars are expanded first, so that the second pass
  // types the real columns and the third numbers them by final position. The code relies on the
  // verifier's error calls not returning, since table pointers are used right after a failed
  // lookup is reported.
  TKSDBExpressionVerifier& verifier = Verifier();
  // Stars become the columns they stand for, in place.
  std::vector<std::unique_ptr<TKSDBResultField>> expanded;
  for (auto& item : FResultFields) {
    // An aggregate over a star, as in COUNT(*), also carries the name "*" but is one column, so it
    // is kept as it is.
    if (item->FFieldName != "*" || IsAggregate(*item)) {
      expanded.push_back(std::move(item));
      continue;
    }
    // A star stands for several columns, so one correlation name cannot apply to it.
    if (!item->FAutoResultName) {
      verifier.GeneralError(NodeOf(*item), "Invalid use of column correlation name " + item->FResultName);
    }
    std::vector<TKSDBSourceTable*> tables;
    // A star with an alias expands to that one table; a bare star takes the source tables by
    // FOutputOrder. The stable sort leaves tables of equal order as they stand in FSourceTables.
    if (!item->FAliasName.empty()) {
      TKSDBSourceTable* table = FindSourceTable(item->FAliasName);
      if (table == nullptr) verifier.ExpectedTokenTypesError(NodeOf(*item), {etFIELD});
      tables.push_back(table);
    } else {
      for (auto& table : FSourceTables) tables.push_back(table.get());
      std::stable_sort(tables.begin(), tables.end(),
                       [](const TKSDBSourceTable* a, const TKSDBSourceTable* b) { return a->FOutputOrder < b->FOutputOrder; });
    }
    const TKSDBExprToken* star = NodeOf(*item);
    for (TKSDBSourceTable* table : tables) {
      TKSDBCursor& cursor = *table->Cursor();
      // Positions count from 1 and may differ from field numbers, so the definition's own FieldNum
      // is what the column stores. Hidden fields are left out of the expansion.
      for (int32_t pos = 1; pos <= cursor.PhysicalFieldCount(); ++pos) {
        const TKSDBFieldDefinition& d = *cursor.GetPhysicalFieldDefinitionByPos(pos);
        if (d.Hidden) continue;
        auto column = std::make_unique<TKSDBResultField>(this);
        column->FSourceTable = table;
        column->FAliasName = table->FAliasName;
        column->FFieldName = d.FieldName;
        column->FFieldNum = static_cast<int16_t>(d.FieldNum);
        column->FExpressionLiteral = d.FieldName;
        // Builds the column node that a written column name would have, so that the later passes
        // need no special case for columns that came from a star.
        auto* node = new TKSDBExprToken();
        node->FTokenType = etFIELD;
        node->FTokenOperator = eoFIELD;
        node->FFieldName = d.FieldName;
        node->FSourceAlias = table->FAliasName;
        node->FTokenLiteral = d.FieldName;
        node->FSourceObject = this;
        // The new node takes the star's position, so an error in an expanded column points at the
        // star in the statement text.
        if (star != nullptr) {
          node->FLine = star->FLine;
          node->FColumn = star->FColumn;
        }
        column->FExpressionTokens = node;
        expanded.push_back(std::move(column));
      }
    }
  }
  // The star items are released only here, which keeps the node behind the star pointer valid
  // during the expansion.
  FResultFields = std::move(expanded);
  // Tested after the expansion, so the columns a star brings in count too. The index is zero-based
  // and so names the first column beyond the limit.
  if (FResultFields.size() > static_cast<size_t>(KSDB_MAX_FIELDS)) {
    verifier.GeneralError(NodeOf(*FResultFields[KSDB_MAX_FIELDS]),
                          "Maximum number of columns (" + std::to_string(KSDB_MAX_FIELDS) + ") exceeded");
  }

  // Types.
  for (auto& item : FResultFields) {
    TKSDBResultField& f = *item;
    TKSDBExprToken* tree = NodeOf(f);
    // A column without a tree keeps whatever types it already has.
    if (tree == nullptr) continue;
    verifier.VerifyExpression(tree, false, false, false);
    // Two sets of types are kept: FDataType and its companions describe what goes into the column,
    // FResultDataType and its companions what comes out. They differ only for an aggregate call
    // with an argument, where the first set is the argument's.
    const TKSDBExprToken* source = tree;
    if (IsAggregate(f) && tree->FTokenType == etFUNC && tree->GetArgumentExpToken(0) != nullptr) {
      source = tree->GetArgumentExpToken(0);
    }
    f.FDataType = source->FDataType;
    f.FSubType = source->FSubType;
    // Capped before narrowing to int16_t: a size of 40000 would not fit, and becomes 513.
    f.FDataSize = static_cast<int16_t>(std::min<int32_t>(source->FDataSize, kMaxResultFieldSize + 1));
    f.FDataDecimals = source->FDataDecimals;
    f.FResultDataType = tree->FDataType;
    f.FResultSubType = tree->FSubType;
    int32_t size = std::min<int32_t>(tree->FDataSize, kMaxResultFieldSize + 1);
    f.FResultDataDecimals = tree->FDataDecimals;
    // A BLOB on either side counts, so an aggregate that merely reads a BLOB sets the flag as
    // well. FHasBlobExpressions later rules out a live result.
    if (f.FDataType == KSDB_TYPE_BLOB || f.FResultDataType == KSDB_TYPE_BLOB) {
      FHasBlobFields = true;
      if (f.FIsExpression) FHasBlobExpressions = true;
    }
    switch (f.FResultDataType) {
      case KSDB_TYPE_STRING:
        // A size of 0 or 1 leaves no room for text beyond the extra byte, so the column gets the
        // full 513, which is a length of 512.
        if (size <= 1) size = kMaxResultFieldSize + 1;
        break;
      case KSDB_TYPE_BYTES:
      case KSDB_TYPE_VARBYTES:
        if (tree->FDataSize > kMaxResultFieldSize) {
          verifier.GeneralError(tree, "Maximum field size (" + std::to_string(kMaxResultFieldSize) +
                                          ") exceeded for column expression " + f.FExpressionLiteral);
        }
        // An unknown size becomes the full 512; a byte column has no extra byte to add.
        if (size == 0) size = kMaxResultFieldSize;
        break;
      case 0:
        verifier.GeneralError(tree, "Invalid column expression");
      default:
        break;
    }
    f.FResultDataSize = static_cast<int16_t>(size);
  }

  // Sources, numbers and names.
  TKSDBResultField* firstAggregate = nullptr;
  // Sources are resolved in list order, and FResultNum is the position plus one. ORDER BY, GROUP
  // BY and the result table's keys all refer to columns by that number.
  for (size_t i = 0; i < FResultFields.size(); ++i) {
    TKSDBResultField& f = *FResultFields[i];
    TKSDBExprToken* node = NodeOf(f);
    if (IsAggregate(f)) {
      FContainsCalcFields = true;
      // Hidden aggregates are passed over here, so one of them alone does not raise the missing
      // GROUP BY error at the end.
      if (firstAggregate == nullptr && !f.FIsHidden) firstAggregate = &f;
      // COUNT(*) has no column of its own, so it borrows the number of the table's first physical
      // field; FCountAll tells it apart from a count of that field.
      if (f.FFieldName == "*") {
        f.FCountAll = true;
        auto* table = FindSourceTable(f.FAliasName);
        if (table == nullptr) verifier.ExpectedTokenTypesError(node, {etFIELD});
        const TKSDBFieldDefinition& first = *table->Cursor()->GetPhysicalFieldDefinitionByPos(1);
        f.FSourceTable = table;
        f.FFieldNum = static_cast<int16_t>(first.FieldNum);
        // Named from the star, as written.
        f.FFieldName = "*";
      } else if (!f.FIsExpression) {
        uint16_t number = 0;
        auto* table = FindSourceField(f.FAliasName, f.FFieldName, number, false);
        if (table == nullptr) verifier.ExpectedTokenTypesError(node, {etFIELD});
        f.FSourceTable = table;
        f.FFieldNum = static_cast<int16_t>(number);
        // The alias is rewritten to that of the table found, so a column written without one can
        // afterwards be found by its qualified name.
        f.FAliasName = table->FAliasName;
      } else {
        // A failed lookup is no error for an expression, which may belong to no single table;
        // CreateResultTable tests the pointer before using it.
        f.FSourceTable = FindSourceTable(f.FAliasName);
      }
    } else {
      // An expression counts as non-aggregate only if it reads a field outside an aggregate.
      // SUM(a) + 1 and a bare constant do not count, while SUM(a) + b does.
      if (!f.FIsExpression || HasFieldReferenceOutsideAggregate(node)) FContainsNonCalcFields = true;
      if (f.FIsExpression) {
        f.FSourceTable = FindSourceTable(f.FAliasName);
      } else {
        uint16_t number = 0;
        auto* table = FindSourceField(f.FAliasName, f.FFieldName, number, false);
        if (table == nullptr) verifier.ExpectedTokenTypesError(node, {etFIELD});
        f.FSourceTable = table;
        f.FFieldNum = static_cast<int16_t>(number);
        f.FAliasName = table->FAliasName;
      }
    }
    f.FResultNum = static_cast<int16_t>(i + 1);
    // Named last, once the source table, alias and number that the naming may consult are set.
    f.FResultName = KSDBResultColumnName(*this, f);
  }
  // SELECT a, COUNT(*) without GROUP BY ends here, since a has no single value for the one row.
  // SELECT 1, COUNT(*) passes because the constant reads no field.
  if (firstAggregate != nullptr && FContainsNonCalcFields && FGroupByFields.empty()) {
    verifier.GeneralError(NodeOf(*firstAggregate),
                          "Invalid use of aggregate function(s), the necessary GROUP BY clause is missing");
  }
}

// ---------------------------------------------------------------------------
// ORDER BY, GROUP BY and DISTINCT

namespace {

// Resolves each item to a result column number: an integer position, or a
// column name (aggregates excluded).  Refuses BLOB columns.
template <class TItem>
void ResolveClauseItems(TKSDBQueryManager& Q, TKSDBExpressionVerifier& V,
                        std::vector<std::unique_ptr<TItem>>& Items, const std::string& Clause) {
  if (Items.size() > static_cast<size_t>(KSDB_MAX_FIELDS)) {
    V.GeneralError(Items[KSDB_MAX_FIELDS]->FExpressionTokens.get(),
                   "Maximum number of " + Clause + " columns (" + std::to_string(KSDB_MAX_FIELDS) + ") exceeded");
  }
  const auto& fields = Q.ResultFields();
  for (auto& item : Items) {
    TKSDBExprToken* node = item->FExpressionTokens.get();
    const TKSDBResultField* found = nullptr;
    bool byNumber = false;
    // An empty name marks an item written as a position. Positions count from 1, so with three
    // result columns 1 to 3 are accepted, and 0 and 4 are refused.
    if (item->FFieldName.empty()) {
      byNumber = true;
      if (item->FFieldNum < 1 || static_cast<size_t>(item->FFieldNum) > fields.size()) {
        V.ExpectedExpressionError(node, "column number");
      }
      found = fields[static_cast<size_t>(item->FFieldNum) - 1].get();
    } else {
      int16_t number = 0;
      // The number found is written back to the item, so after this loop FFieldNum is a result
      // column number whichever way the item was written. An aggregate is not found by name here
      // but can be picked by position.
      found = Q.FindResultField(false, item->FFieldName, number, item->FAliasName);
      if (found == nullptr) V.ExpectedExpressionError(node, "column name");
      item->FFieldNum = number;
    }
    if (found->FResultDataType == KSDB_TYPE_BLOB) {
      V.GeneralError(node, "Invalid " + Clause + " BLOB column " + (byNumber ? "number" : "name"));
    }
  }
}

}  // namespace

// Needs the numbers, names and types that BuildResultFields sets, and must itself run before
// FindOrderByIndex and CreateResultTable, which use FFieldNum as a result column number without
// checking it again.
void TKSDBQueryManager::CheckOrderByFields() { ResolveClauseItems(*this, Verifier(), FOrderByFields, "ORDER BY"); }

// Leaves result column numbers in the items too; CreateResultTable copies them straight into the
// keys of the grouping index.
void TKSDBQueryManager::CheckGroupByFields() { ResolveClauseItems(*this, Verifier(), FGroupByFields, "GROUP BY"); }

void TKSDBQueryManager::CheckDistinctFields() {
  if (FResultFields.size() > static_cast<size_t>(KSDB_MAX_FIELDS)) {
    Verifier().GeneralError(NodeOf(*FResultFields[KSDB_MAX_FIELDS]),
                            "Maximum number of DISTINCT columns (" + std::to_string(KSDB_MAX_FIELDS) + ") exceeded");
  }
  // DISTINCT has no item list of its own: the whole select list takes part, hidden columns
  // included.
  for (const auto& f : FResultFields) {
    if (f->FResultDataType == KSDB_TYPE_BLOB) Verifier().GeneralError(NodeOf(*f), "Invalid DISTINCT BLOB column");
  }
}

// The first match in list order wins. With an alias, only the source field name and alias are
// compared, so an expression is not found that way. Without one, the result name is tried as well:
// in SELECT a AS b, b the name b finds column 1, by its result name. A miss gives null and number
// 0.
TKSDBResultField* TKSDBQueryManager::FindResultField(bool IncludeCalculated, const std::string& FieldName,
                                                     int16_t& ResultNum, const std::string& Alias) const {
  for (const auto& f : FResultFields) {
    if (!IncludeCalculated && IsAggregate(*f)) continue;
    bool match = KSDBCompareText(f->FFieldName, FieldName) == 0 && !f->FIsExpression;
    if (!Alias.empty()) {
      match = match && KSDBCompareText(f->FAliasName, Alias) == 0;
    } else if (!match) {
      match = KSDBCompareText(f->FResultName, FieldName) == 0;
    }
    if (match) {
      ResultNum = f->FResultNum;
      return f.get();
    }
  }
  ResultNum = 0;
  return nullptr;
}

// Compares whole trees rather than names, and takes in aggregates and hidden columns; the first
// equal tree wins and null means none.
TKSDBResultField* TKSDBQueryManager::FindResultFieldByExpression(const TKSDBExprToken* Tree) const {
  for (const auto& f : FResultFields) {
    if (f->FExpressionTokens && CompareExpressionTrees(f->FExpressionTokens.get(), Tree)) return f.get();
  }
  return nullptr;
}

// The outcome is reset to physical order first, so each early return below means that no index
// serves. CheckOrderByFields must have run, as the item numbers are used as list positions.
void TKSDBQueryManager::FindOrderByIndex() {
  FOrderByContainsExpressions = false;
  FOrderByIndexPos = KSDB_PHYSICAL_ORDER_POS;
  FOrderByExistingIndex = false;
  if (FOrderByFields.empty()) return;
  TKSDBSourceTable* master = MasterSourceTable();
  TKSDBIndexDefinition wanted;
  wanted.KeyCaseInsensitive = FOrderByCaseInsensitive;
  for (size_t k = 0; k < FOrderByFields.size(); ++k) {
    const TKSDBOrderByField& item = *FOrderByFields[k];
    const TKSDBResultField& column = *FResultFields[static_cast<size_t>(item.FFieldNum) - 1];
    if (!IsPlainColumn(column)) {
      FOrderByContainsExpressions = true;
      return;
    }
    // An index of the master can order only by the master's own columns. The bound on k also
    // protects the fixed key arrays written next.
    if (column.FSourceTable != master || k >= static_cast<size_t>(KSDB_MAX_KEY_FIELDS)) return;
    // The index is described by the table's field numbers, not by result numbers: in SELECT c, a
    // ORDER BY 1 the key is the field number of c in the master table.
    wanted.KeyFields[k] = static_cast<uint16_t>(column.FFieldNum);
    wanted.KeyDescendingFields[k] = item.FDescending;
    if (item.FDescending) wanted.KeyDescending = true;
    wanted.KeyFieldCount = static_cast<uint8_t>(k + 1);
  }
  // With merged queries the rows come from more than the master table, so its index cannot order
  // them.
  if (!FMergeQueries.empty()) return;
  TKSDBCursor& cursor = *master->Cursor();
  const bool matchDescending = !FAutoOrderedResult;
  // Position 0 is the primary index and is not counted by IndexCount, hence the inclusive bound.
  // The lowest matching position wins.
  for (int32_t pos = 0; pos <= cursor.IndexCount(); ++pos) {
    if (cursor.CompareIndexDefinitions(wanted, cursor.GetIndexDefinition(pos), true, matchDescending)) {
      FOrderByExistingIndex = true;
      FOrderByIndexPos = static_cast<uint8_t>(pos);
      return;
    }
  }
}

// ---------------------------------------------------------------------------
// Live results

bool TKSDBQueryManager::ReadsChangeTarget() const {
  // The statement at the top: sub-selects nest in SELECTs and in the SELECT
  // of an INSERT.
  const TKSDBQueryManager* top = FParentQuery;
  while (top != nullptr && top->FParentQuery != nullptr) top = top->FParentQuery;
  // Only a change statement at the top has a target. The range test depends on the change kinds
  // lying next to each other in the enumeration, from skInsert to skDelete.
  if (top == nullptr || top->FQueryType < skInsert || top->FQueryType > skDelete) return false;
  const TKSDBSourceTable* target = top->MasterSourceTable();
  if (target == nullptr) return false;
  for (const auto& table : FSourceTables) {
    // Both names must match, since a table of the same name in another database is a different
    // table. The alias plays no part.
    if (KSDBCompareText(table->FDatabaseName, target->FDatabaseName) == 0 &&
        KSDBCompareText(table->FTableName, target->FTableName) == 0) {
      return true;
    }
  }
  return false;
}

bool TKSDBQueryManager::CanReturnLiveResult() const {
  // A live result is the source table's own cursor with its fields mapped, so whatever combines,
  // drops or computes rows rules it out. The flags come from BuildResultFields and
  // FindOrderByIndex, which must run first.
  if (!FWantLiveResult || !FResultTableName.empty() || FDistinctResult || FJoinedResult ||
      FSourceTables.size() != 1 || FGroupedResult || FContainsCalcFields || FHavingResult) {
    return false;
  }
  // A live cursor can deliver an order only through an index the table already has.
  if (FOrderedResult && (!FOrderByExistingIndex || FOrderByContainsExpressions)) return false;
  // An FTopRows of -1 means no row limit; any other value, 0 included, needs a canned result.
  if (FHasBlobExpressions || FTopRows != -1 || !FMergeQueries.empty() || !FSubQueries.empty()) return false;
  // The SELECT after a set operator is read record by record into the
  // first query's result, which wants the result's own layout.
  if (FMergeType != mtNone) return false;
  switch (FSubSelectType) {
    case stSubSelect: {
      // A live read of the table being changed could meet rows the statement has just written, so
      // such a sub-select works on a canned copy.
      if (FHasExpressions || ReadsChangeTarget()) return false;
      // Each outer row looks its value up: live only where an index of the
      // table leads with the column, else the canned result's primary index
      // (ordered by the column) serves.
      const TKSDBResultField& first = *FResultFields.front();
      const uint16_t field = static_cast<uint16_t>(first.FFieldNum);
      int32_t position = 0;
      return first.FSourceTable == MasterSourceTable() &&
             MasterSourceTable()->Cursor()->IndexAvailableForFields(1, &field, false, false, position);
    }
    case stInsertSelect:
      // INSERT INTO t SELECT from t would otherwise read back its own new rows.
      return !ReadsChangeTarget();
    case stNone:
      break;
  }
  return true;
}

void TKSDBQueryManager::MapLiveResultFields() {
  // Expects a single source table, as CanReturnLiveResult demands: plain columns are looked up in
  // the master's cursor without consulting their own FSourceTable.
  TKSDBSourceTable& master = *MasterSourceTable();
  TKSDBCursor& cursor = *master.Cursor();
  std::vector<TKSDBFieldDefinition> mapping;
  for (const auto& item : FResultFields) {
    const TKSDBResultField& f = *item;
    TKSDBFieldDefinition d;
    if (f.FIsExpression) {
      d = ResultTypeDefinition(f);
      d.ExpressionField = true;
      // The result column still owns the tree, so it must outlive the use of this mapping.
      d.ExpressionTokens = f.FExpressionTokens.get();
      d.FieldNum = static_cast<uint16_t>(f.FResultNum);
    } else {
      d = *cursor.GetPhysicalFieldDefinitionByNumber(static_cast<uint16_t>(f.FFieldNum));
      d.FieldOrigin = CutTo(master.FTableName + "." + d.FieldName, kMaxOriginLength);
      // The table's field number is saved here before FieldNum is replaced by the result number:
      // field 7 shown as the second column gets OriginFieldNum 7 and FieldNum 2.
      d.OriginFieldNum = static_cast<uint16_t>(f.FFieldNum);
      d.FieldDatabaseOrigin = CutTo(master.FDatabaseName, kMaxOriginLength);
      // A column numbered -1 keeps the FieldNum of the definition it was copied from.
      if (f.FFieldNum != -1) d.FieldNum = static_cast<uint16_t>(f.FResultNum);
    }
    d.FieldName = CutTo(f.FResultName, kMaxResultNameLength);
    mapping.push_back(d);
  }
  cursor.SetFieldMapping(mapping);
}

// ---------------------------------------------------------------------------
// The canned result table

void TKSDBQueryManager::CreateResultTable() {
  // The definition is filled in a fixed order: visible columns, hidden helper columns, then
  // indexes and table settings. Helper numbers continue after the columns, and the page size is
  // worked out from the finished definition.
  ResolveTargetTable();
  TKSDBTableDefinition definition;
  std::vector<TKSDBFieldDefinition>& fields = definition.FieldDefinitions;
  // Starts from the statement's own setting and is raised to the largest block size among the
  // source tables of the non-expression columns.
  int32_t blobBlockSize = FBlobBlockSize;
  // This form skips the index branches below, so no keys are gathered and the table ends up with
  // the automatic primary index.
  if (FIdentityOnly) {
    TKSDBFieldDefinition d;
    d.FieldNum = 1;
    d.FieldName = "Identity";
    d.DataType = KSDB_TYPE_INTEGER;
    KSDBSetDataSize(d);
    fields.push_back(d);
  }
  for (const auto& item : FResultFields) {
    const TKSDBResultField& f = *item;
    auto* table = static_cast<TKSDBSourceTable*>(f.FSourceTable);
    TKSDBFieldDefinition d;
    if (IsPlainColumn(f) && table != nullptr) {
      d = *table->Cursor()->GetPhysicalFieldDefinitionByNumber(static_cast<uint16_t>(f.FFieldNum));
    } else {
      d = ResultTypeDefinition(f);
    }
    d.FieldNum = static_cast<uint16_t>(f.FResultNum);
    d.FieldName = CutTo(f.FResultName, kMaxResultNameLength);
    // The copied definition brings along the source table's rules. They are cleared so that a
    // selected row is stored as it is: a Required left standing could refuse a NULL from an outer
    // join.
    d.Description.clear();
    d.Required = false;
    d.CharCase = 0;
    d.Minimum.clear();
    d.Maximum.clear();
    d.Default.clear();
    d.Compression = 0;
    d.ExpressionField = false;
    d.ExpressionTokens = nullptr;
    d.Hidden = f.FIsHidden;
    // An aggregate over a column passes this test too and keeps that column as its origin; an
    // expression has none.
    if (!f.FIsExpression && table != nullptr) {
      d.FieldOrigin = CutTo(table->FTableName + "." + f.FFieldName, kMaxOriginLength);
      d.FieldDatabaseOrigin = CutTo(table->FDatabaseName, kMaxOriginLength);
      blobBlockSize = std::max(blobBlockSize, table->Cursor()->BlobBlockSize());
    }
    fields.push_back(d);
  }
  // The hidden count and sum columns of AVG and STDDEV, numbered on.
  auto addHidden = [&](const std::string& name, uint8_t type) {
    TKSDBFieldDefinition d;
    // Column numbers run without gaps, so the size plus one is the next free number. With three
    // columns, one AVG followed by one STDDEV gets Sys__Avg__Count4, Sys__StdDev__Count5 and
    // Sys__StdDev__Sum6.
    d.FieldNum = static_cast<uint16_t>(fields.size() + 1);
    d.FieldName = name + std::to_string(d.FieldNum);
    d.DataType = type;
    d.Hidden = true;
    KSDBSetDataSize(d);
    fields.push_back(d);
    return static_cast<int16_t>(d.FieldNum);
  };
  for (auto& item : FResultFields) {
    // The numbers are kept in the result column, which is how the running count and sum are found
    // again.
    if (item->FCalculationType == rcAvg) item->FCountNum = addHidden("Sys__Avg__Count", KSDB_TYPE_INTEGER);
    if (item->FCalculationType == rcStdDev) {
      item->FCountNum = addHidden("Sys__StdDev__Count", KSDB_TYPE_INTEGER);
      item->FSumNum = addHidden("Sys__StdDev__Sum", KSDB_TYPE_FLOAT);
    }
  }
  // One mark column serves all INTERSECT merges, hence the break; 0 means there is none.
  FIntersectMarkNum = 0;
  for (const auto& merge : FMergeQueries) {
    if (merge->FMergeType == mtIntersect || merge->FMergeType == mtIntersectAll) {
      FIntersectMarkNum = addHidden("Sys__Intersect__Mark", KSDB_TYPE_BOOLEAN);
      break;
    }
  }

  // Indexes: the primary orders the result (the ORDER BY, else the master's
  // own primary key where the result holds it) and ends in the record id.
  TKSDBIndexDefinition& primary = definition.IndexDefinitions[0];
  // Uniqueness holds even for rows with equal order values, because the record id closes the key.
  primary.KeyUnique = true;
  primary.KeyCompressionType = icFull;
  // This counter is shared with addKey and gives the next free key slot of the primary index;
  // KeyFieldCount is set from it only at the end.
  size_t keys = 0;
  auto addKey = [&](TKSDBIndexDefinition& index, uint16_t field, bool descending) {
    index.KeyFields[keys] = field;
    index.KeyDescendingFields[keys] = descending;
    ++keys;
  };
  if (!FIdentityOnly && !FOrderByFields.empty()) {
    bool allDescending = true;
    for (const auto& item : FOrderByFields) {
      // Further ORDER BY columns are left out of the key, so that a slot remains for the record
      // id: 127 columns and the id make 128.
      if (keys >= kMaxOrderKeyFields) break;
      addKey(primary, static_cast<uint16_t>(item->FFieldNum), item->FDescending);
      allDescending = allDescending && item->FDescending;
    }
    primary.KeyCaseInsensitive = FOrderByCaseInsensitive;
    primary.KeyDescending = allDescending;
  } else if (!FIdentityOnly) {
    TKSDBSourceTable* master = MasterSourceTable();
    const TKSDBIndexDefinition& key = master->Cursor()->GetIndexDefinition(0);
    // Translates the master's key fields into result numbers. A key field that the result lacks is
    // skipped and later ones still count: a key of a, b, c with only a and c selected orders by a,
    // then c. A field selected twice is taken once.
    for (int32_t k = 0; k < key.KeyFieldCount; ++k) {
      for (const auto& item : FResultFields) {
        if (IsPlainColumn(*item) && item->FSourceTable == master && item->FResultDataType != KSDB_TYPE_BLOB &&
            static_cast<uint16_t>(item->FFieldNum) == key.KeyFields[k]) {
          addKey(primary, static_cast<uint16_t>(item->FResultNum), key.KeyDescendingFields[k]);
          break;
        }
      }
    }
  }
  if (FGroupedResult && !FSingleRowResult && !FIdentityOnly) {
    TKSDBIndexDefinition& group = definition.IndexDefinitions[1];
    group.IndexName = "GroupBy";
    group.KeyCompressionType = icFull;
    size_t count = 0;
    for (const auto& item : FGroupByFields) {
      // Stops one short of the maximum because this key may become the primary below, where the
      // record id is added.
      if (count >= static_cast<size_t>(KSDB_MAX_KEY_FIELDS) - 1) break;
      group.KeyFields[count++] = static_cast<uint16_t>(item->FFieldNum);
    }
    group.KeyFieldCount = static_cast<uint8_t>(count);
    definition.NumberOfIndexes = 1;
    // Without ORDER BY the rows come out in group order. The assignment replaces the keys taken
    // from the master's primary key, and keys is reset so that the record id lands right after the
    // group columns.
    if (FOrderByFields.empty()) {
      primary = group;
      primary.IndexName.clear();
      primary.KeyUnique = true;
      keys = count;
    }
  } else if (FDistinctResult && !FIdentityOnly) {
    TKSDBIndexDefinition& distinct = definition.IndexDefinitions[1];
    distinct.IndexName = "Distinct";
    distinct.KeyCompressionType = icDuplicateByte;
    distinct.KeyFieldCount = 1;
    // A single key on the record hash keeps the index the same width however many columns are
    // selected. It is not marked unique, so records with equal hashes can both be stored.
    distinct.KeyFields[0] = KSDB_RECORDHASH_FIELDNUM;
    definition.NumberOfIndexes = 1;
  }
  // ORDER BY 2, 1 thus gives the key 2, 1, record id with a KeyFieldCount of 3.
  primary.KeyFields[keys] = KSDB_RECORDID_FIELDNUM;
  primary.KeyDescendingFields[keys] = false;
  primary.KeyFieldCount = static_cast<uint8_t>(keys + 1);
  // With no key columns gathered, the automatic definition replaces what was set on the primary
  // above.
  if (keys == 0) primary = TKSDBIndexDefinition::AutoPrimary();

  definition.NewLocaleID = FLocaleID;
  definition.NewUserMajorVersion = FUserMajorVersion;
  definition.NewUserMinorVersion = FUserMinorVersion;
  definition.NewDescription = FDescription;
  definition.NewEncrypted = FEncrypted;
  definition.NewPassword = FEncryptionPassword;
  definition.NewBlobBlockSize = blobBlockSize;
  // Must follow the fields and indexes, since it is computed from them.
  definition.NewIndexPageSize = TKSDBCursor::GetMaxPageSize(definition);
  definition.NewTextIndexStopWords = std::vector<std::string>();
  definition.NewLastAutoIncID = -1;

  TKSDBCursor& cursor = *FResultCursor;
  // These settings have to be made before CreateTable. Only a result without a table name is
  // temporary; a named one remains as a table.
  cursor.SetExclusive(true);
  cursor.SetResultSet(true);
  cursor.SetTemporary(FResultTableName.empty());
  cursor.SetSuppressTriggers(true);
  TKSDBSessionManager& session = *SessionManager();
  // The session needs the password while the encrypted table is created. It is added only if the
  // session lacks it, and removed on success and on failure alike, so a password the session
  // already held stays.
  const bool addPassword = FEncrypted && !session.CheckForPassword(FEncryptionPassword);
  if (addPassword) session.AddPassword(FEncryptionPassword);
  try {
    cursor.CreateTable(definition, true, true);
  } catch (...) {
    if (addPassword) session.DeletePassword(FEncryptionPassword);
    throw;
  }
  if (addPassword) session.DeletePassword(FEncryptionPassword);
}

}  // namespace ksdb
