// The preparation of INSERT, UPDATE and DELETE: the target and the other
// source tables opened, the column list resolved against the target (a "*"
// expanded to the target's columns), the counts of columns and values
// compared, and every value checked against its column's type.
#include "engine/sql/ksdbexpr/prepare.h"
#include "engine/sql/ksdbsql/join.h"
#include "engine/sql/ksdbsql/statement.h"
#include "engine/storage/ksdbcn/types.h"
#include "engine/storage/ksdben/cursor.h"

namespace ksdb {

namespace {

const char* kOnlyTargetColumns = "Only columns from the table being updated can be assigned a value";

// Types a column node as the stored column it names.
void TypeColumnNode(TKSDBExprToken& Node, TKSDBSourceTable& Table, const TKSDBFieldDefinition& Field) {
  Node.FDataSource = Table.Cursor();
  Node.FFieldNumber = Field.FieldNum;
  Node.FSourceAlias = Table.FAliasName;
  Node.FFieldName = Field.FieldName;
  Node.FDataType = Field.DataType;
  Node.FSubType = Field.SubType;
  Node.SetDataSize(Field.DataSize);
  Node.FDataDecimals = Field.DataDecimals;
}

}  // namespace

// The order matters. The values of an INSERT ... SELECT are built from the SELECT's result columns
// first, because ResolveUpdateFields compares the number of columns with the number of values, and
// VerifyUpdateValues then pairs the two lists by position.
void TKSDBQueryManager::PrepareInsert() {
  InstallColumnCallbacks();
  OpenSourceTables();
  if (!FSubQueries.empty()) BuildInsertSelectValues();
  ResolveUpdateFields(true);
  VerifyUpdateValues(true, true);
  OpenExtraTables();
}

// Prepares an UPDATE or DELETE. Conditions are verified before they are taken apart, and the joins
// are sorted before their conditions are reduced. An UPDATE's columns come after that, because
// they are resolved against whatever table is the master then.
void TKSDBQueryManager::PrepareChange() {
  ForgetKeptFolds();
  if (!FSubQueries.empty()) KSDBRegisterSubQueryEvaluator();
  InstallColumnCallbacks();
  OpenSourceTables();
  // The joins are prepared as a SELECT's are; the target stays the driver.
  const TKSDBSourceTable* target = MasterSourceTable();
  // A second source table makes the statement a joined one even where the grammar did not set the
  // flag.
  if (FSourceTables.size() > 1) FJoinedResult = true;
  if (FJoinedResult) PrepareJoins();
  if (FWhereExpressionTokens) {
    VerifyCondition(FWhereExpressionTokens.get(), true);
    MoveWhereJoinsOfTree();
  }
  if (FJoinedResult) {
    SortSourceTables();
    RenumberJoinOrders();
    RemoveSupersededJoins();
  }
  if (FScanExpressionTokens) VerifyCondition(FScanExpressionTokens.get(), true);
  if (FJoinedResult) {
    // ReduceJoins may hand conditions of INNER joins over to the WHERE tree, so the WHERE tree is
    // searched for joins a second time afterwards.
    VerifyJoins(true);
    for (auto& table : FSourceTables) table->ReduceJoins();
    MoveWhereJoinsOfTree();
    // ResolveUpdateFields takes the master table as the one to change. If sorting had put another
    // table first, the wrong table would be written, so the statement stops here.
    if (MasterSourceTable() != target) Verifier().GeneralError(FLine, FColumn, "Internal error: join optimization error");
  }
  // A DELETE has no column list and no values, so both steps are left out for it.
  if (FQueryType == skUpdate) {
    ResolveUpdateFields(false);
    VerifyUpdateValues(true, true);
  }
  OpenExtraTables();
}

// Makes one value for each visible result column of the SELECT: a column node that reads the
// SELECT's result cursor under the result's name, number and type. Hidden result columns are
// passed over, so three visible columns and one hidden one give three values to match against the
// INSERT's columns.
void TKSDBQueryManager::BuildInsertSelectValues() {
  TKSDBQueryManager& select = *FSubQueries.front();
  for (const auto& item : select.FResultFields) {
    const TKSDBResultField& f = *item;
    if (f.FIsHidden) continue;
    auto value = std::make_unique<TKSDBUpdateValue>(this);
    value->FExpressionLiteral = f.FExpressionLiteral;
    auto* node = new TKSDBExprToken();
    node->FTokenType = etFIELD;
    // The node belongs to the SELECT, not to this statement, so KSDBTablesOfTree does not count it
    // as a column of one of this statement's source tables.
    node->FSourceObject = &select;
    node->FDataSource = select.FResultCursor;
    node->FSourceAlias = f.FAliasName;
    node->FFieldName = f.FResultName;
    node->FTokenLiteral = f.FResultName;
    node->FFieldNumber = static_cast<uint16_t>(f.FResultNum);
    node->FDataType = f.FResultDataType;
    node->FSubType = f.FResultSubType;
    node->SetDataSize(f.FResultDataSize);
    node->FDataDecimals = f.FResultDataDecimals;
    // Errors about the value point at the SELECT's own expression where there is one.
    if (f.FExpressionTokens) {
      node->FLine = f.FExpressionTokens->FLine;
      node->FColumn = f.FExpressionTokens->FColumn;
    }
    value->FExpressionTokens = node;
    FUpdateValues.push_back(std::move(value));
  }
}

// Replaces the "*" at index At by one entry for each visible column of Table, in the order of
// their positions. Only names are filled in here; numbers and types come when ResolveUpdateFields
// reaches the new entries.
void TKSDBQueryManager::ExpandUpdateFields(size_t At, TKSDBSourceTable& Table, int32_t Line, int32_t Column) {
  TKSDBCursor& cursor = *Table.Cursor();
  std::vector<std::unique_ptr<TKSDBUpdateField>> columns;
  for (int32_t pos = 1; pos <= cursor.PhysicalFieldCount(); ++pos) {
    const TKSDBFieldDefinition& d = *cursor.GetPhysicalFieldDefinitionByPos(pos);
    if (d.Hidden) continue;
    auto field = std::make_unique<TKSDBUpdateField>(this);
    field->FFieldName = d.FieldName;
    field->FExpressionLiteral = d.FieldName;
    auto* node = new TKSDBExprToken();
    node->FTokenType = etFIELD;
    node->FTokenLiteral = d.FieldName;
    node->FSourceObject = this;
    node->FLine = Line;
    node->FColumn = Column;
    field->FExpressionTokens = node;
    columns.push_back(std::move(field));
  }
  // This destroys the "*" entry and its node, which is why Line and Column are passed in as plain
  // numbers. With "*" at index 0 and columns A, B (hidden) and C, the list then starts with A and
  // C.
  FUpdateFields.erase(FUpdateFields.begin() + static_cast<std::ptrdiff_t>(At));
  FUpdateFields.insert(FUpdateFields.begin() + static_cast<std::ptrdiff_t>(At),
                       std::make_move_iterator(columns.begin()), std::make_move_iterator(columns.end()));
}

// Ties each assigned column to the stored column of the target, expands a "*" where AllowStar
// permits it, and then compares the counts. An UPDATE passes false, so a "*" in its list is an
// error.
void TKSDBQueryManager::ResolveUpdateFields(bool AllowStar) {
  TKSDBExpressionVerifier& v = Verifier();
  TKSDBSourceTable* target = MasterSourceTable();
  // The size is read anew in each turn because an expanded "*" changes the length of the list.
  for (size_t i = 0; i < FUpdateFields.size(); ++i) {
    TKSDBUpdateField& field = *FUpdateFields[i];
    TKSDBExprToken* node = field.FExpressionTokens.get();
    if (field.FFieldName == "*") {
      if (!AllowStar) v.ExpectedTokenTypesError(node, {etFIELD});
      uint16_t unused = 0;
      TKSDBSourceTable* table = FindSourceField(field.FAliasName, "*", unused, true);
      if (table == nullptr) v.ExpectedTokenTypesError(node, {etFIELD});
      if (table != target) v.GeneralError(node, kOnlyTargetColumns);
      // The call frees the entry that field and node refer to, so neither may be used after it.
      ExpandUpdateFields(i, *table, node->FLine, node->FColumn);
      // The expanded columns are resolved in the turns that follow.
      --i;
      // With "*" at index 0 the unsigned index wraps around and the loop's own increment brings it
      // back to 0, so the first expanded column is next.
      continue;
    }
    uint16_t number = 0;
    TKSDBSourceTable* table = FindSourceField(field.FAliasName, field.FFieldName, number, false);
    if (table == nullptr) v.ExpectedTokenTypesError(node, {etFIELD});
    if (table != target) v.GeneralError(node, kOnlyTargetColumns);
    const TKSDBFieldDefinition& d = *table->Cursor()->GetPhysicalFieldDefinitionByNumber(number);
    // From here on the entry carries the table's correlation name and the column's stored name in
    // place of what the statement wrote.
    field.FSourceTable = table;
    field.FFieldNum = static_cast<int16_t>(number);
    field.FAliasName = table->FAliasName;
    field.FFieldName = d.FieldName;
    field.FDataType = d.DataType;
    field.FSubType = d.SubType;
    field.FDataSize = static_cast<int16_t>(d.DataSize);
    field.FDataDecimals = d.DataDecimals;
    TypeColumnNode(*node, *table, d);
  }
  const std::string mismatch = "The number of columns must match match the number of values";
  // Too many values are reported at the last column, so two columns with three values point at the
  // second column. The check for an empty list protects back().
  if (FUpdateValues.size() > FUpdateFields.size() && !FUpdateFields.empty()) {
    v.GeneralError(FUpdateFields.back()->FExpressionTokens.get(), mismatch);
  }
  // Too few values are reported at the first column left without one: three columns with two
  // values give index 2, the third column.
  if (FUpdateValues.size() < FUpdateFields.size()) {
    v.GeneralError(FUpdateFields[FUpdateValues.size()]->FExpressionTokens.get(), mismatch);
  }
  FHasBlobFields = false;
  for (const auto& field : FUpdateFields) FHasBlobFields = FHasBlobFields || field->FDataType == KSDB_TYPE_BLOB;
}

// Pairs column i with value i. The index into FUpdateValues is not checked here, so
// ResolveUpdateFields must have compared the counts before.
void TKSDBQueryManager::VerifyUpdateValues(bool AllowUnknownTypes, bool SetupParameters) {
  TKSDBExpressionVerifier& v = Verifier();
  const bool valuesOnly = FQueryType == skInsert && FSubQueries.empty();
  const bool insertSelect = FQueryType == skInsert && !FSubQueries.empty();
  for (size_t i = 0; i < FUpdateFields.size(); ++i) {
    TKSDBExprToken* column = FUpdateFields[i]->FExpressionTokens.get();
    TKSDBExprToken* value = FUpdateValues[i]->FExpressionTokens.get();
    // The values of an INSERT ... SELECT are the SELECT's typed result
    // columns; those of INSERT ... VALUES may name no column at all.
    if (!insertSelect) {
      if (valuesOnly) {
        // The verifier's column callback is set aside for the length of one check and replaced by
        // one that recognises no column. It has to be put back on the error path as well, or later
        // checks with the same verifier would go on refusing columns.
        auto callback = std::move(v.FOnVerifyField);
        v.FOnVerifyField = [](TKSDBExprToken*) { return false; };
        try {
          v.VerifyExpression(value, false, AllowUnknownTypes, SetupParameters);
        } catch (...) {
          v.FOnVerifyField = std::move(callback);
          throw;
        }
        v.FOnVerifyField = std::move(callback);
      } else {
        // The values of an UPDATE may name columns, so the installed callback stays in place.
        v.VerifyExpression(value, false, AllowUnknownTypes, SetupParameters);
      }
    }
    // The re-check of an execution leaves the parameter values to the
    // conversion when they are stored.
    // A SELECT's text column may feed a column of another type: whether
    // each value converts is decided as it is stored.
    if (!SetupParameters || insertSelect) continue;
    v.VerifyDateTimeLiteral(column, value);
    v.CheckArgumentTypes(column, value, AllowUnknownTypes, SetupParameters);
  }
}

}  // namespace ksdb
