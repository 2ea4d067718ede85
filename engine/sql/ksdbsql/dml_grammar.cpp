// The grammars of INSERT, UPDATE and DELETE and their shared COMMIT clause.
//
// The first source table of each statement is the table it changes.  An
// INSERT ... SELECT parses its SELECT as a sub-query of kind stInsertSelect;
// an UPDATE's FROM list starts with the UPDATE table itself, which makes no
// new source table.
#include <limits>

#include "engine/sql/ksdbsql/grammar.h"
#include "engine/storage/ksdben/engine_manager.h"
#include "engine/storage/ksdblb/text_compare.h"
#include "engine/storage/ksdblb/text_files.h"

namespace ksdb {

namespace {

const TKSDBParseOptions kColumnOptions = {pmAllowTableQualifier};
const TKSDBParseOptions kInsertValueOptions = {pmAllowExtPredicates, pmAllowParameters};
const TKSDBParseOptions kUpdateValueOptions = {pmAllowExtPredicates, pmAllowParameters, pmAllowTableQualifier};
const TKSDBParseOptions kDmlWhereOptions = {pmAllowExtPredicates, pmAllowParameters, pmAllowSubSelects,
                                         pmAllowTableQualifier};

// Words that end a table reference of an UPDATE's or DELETE's FROM list
// instead of naming its correlation.
const std::initializer_list<const char*> kChangeReserved = {
    "EXCLUSIVE", "LEFT", "RIGHT", "INNER", "JOIN", "WHERE", "COMMIT", "NOJOINOPTIMIZE", "JOINOPTIMIZECOSTS",
    "NOWHEREJOINS"};

}  // namespace

TKSDBUpdateField& TKSDBStatementGrammar::NewUpdateColumn(TKSDBExprToken* Column) {
  auto field = std::make_unique<TKSDBUpdateField>(&Q);
  field->FExpressionTokens = Column;
  field->FFieldName = Column->FFieldName;
  field->FAliasName = Column->FSourceAlias;
  field->FExpressionLiteral = Column->FTokenLiteral.empty() ? Column->FFieldName : Column->FTokenLiteral;
  Q.FUpdateFields.push_back(std::move(field));
  return *Q.FUpdateFields.back();
}

void TKSDBStatementGrammar::CommitClause() {
  if (!Skip("COMMIT")) return;
  if (Skip("INTERVAL")) {
    // The work is counted in steps of the interval: 0 and numbers beyond
    // 32 bits are refused at the number.
    Q.FCommitInterval = static_cast<int32_t>(Integer(1, std::numeric_limits<int32_t>::max()));
    Q.FCommitIntervalSet = true;
    if (Skip("FLUSH")) Q.FCommitFlush = true;
    return;
  }
  if (!Skip("FLUSH")) Expected("INTERVAL and/or FLUSH");
  Q.FCommitFlush = true;
}

void TKSDBStatementGrammar::JoinOptions() {
  if (Skip("NOJOINOPTIMIZE")) Q.FNoJoinOptimizations = true;
  if (Skip("JOINOPTIMIZECOSTS")) Q.FJoinOptimizeCosts = true;
  if (Skip("NOWHEREJOINS")) Q.FNoWhereJoins = true;
}

// ---------------------------------------------------------------------------
// INSERT

void TKSDBStatementGrammar::TargetTable(std::initializer_list<const char*> Followers) {
  std::unique_ptr<TKSDBSourceTable> table = Q.NewSourceTable();
  table->FOutputOrder = 1;
  table->FLine = P.CurLine();
  table->FColumn = P.CurColumn();
  table->FTableName = TableName();
  if (Skip("AS")) {
    table->FAliasName = Name("table correlation name");
  } else if (P.TokenIsSymbol() && !IsAny(Followers)) {
    table->FAliasName = Name("table correlation name");
  } else {
    table->FAliasName = table->FTableName;
  }
  table->FExclusive = Skip("EXCLUSIVE");
  Q.FSourceTables.push_back(std::move(table));
}

void TKSDBStatementGrammar::Insert() {
  Q.FWantLiveResult = true;
  Expect("INTO", "INTO");
  TargetTable({"EXCLUSIVE", "VALUES", "SELECT"});
  auto starColumn = [&] {
    auto* star = new TKSDBExprToken();
    star->FTokenType = etFIELD;
    star->FFieldName = "*";
    star->FTokenLiteral = "*";
    star->FLine = P.CurLine();
    star->FColumn = P.CurColumn();
    star->FSourceObject = &Q;
    NewUpdateColumn(star);
  };
  bool parenthesisedSelect = false;
  if (P.CheckToken('(')) {
    Next();
    if (Is("SELECT")) {
      starColumn();
      parenthesisedSelect = true;
    } else {
      do {
        TKSDBOwnedTree column(P.ParseExpression8(kColumnOptions));
        V.CheckFieldTokenType(column.get());
        NewUpdateColumn(column.Release());
      } while (P.SkipToken(','));
      P.ErrorIfNotSkipToken(')');
    }
  } else {
    starColumn();
  }
  if (!parenthesisedSelect && Skip("VALUES")) {
    P.ErrorIfNotSkipToken('(');
    do {
      auto value = std::make_unique<TKSDBUpdateValue>(&Q);
      P.MarkExpression();
      value->FExpressionTokens = P.ParseExpression1(kInsertValueOptions);
      value->FExpressionLiteral = P.ExpressionAsString();
      Q.FUpdateValues.push_back(std::move(value));
    } while (P.SkipToken(','));
    P.ErrorIfNotSkipToken(')');
  } else if (parenthesisedSelect || Is("SELECT")) {
    auto select = std::make_unique<TKSDBQueryManager>(Q.FStatementManager);
    // The rows come from a canned copy of the SELECT's result: what the
    // statement appends never feeds its own SELECT, whatever it reads.
    select->FWantLiveResult = false;
    select->FSubSelectType = stInsertSelect;
    // Its closing parenthesis is read by the SELECT's own grammar.
    select->FUsingParentheses = parenthesisedSelect;
    select->FLine = P.CurLine();
    select->FColumn = P.CurColumn();
    TKSDBQueryManager* query = select.get();
    Q.AddSubQuery(std::move(select));
    ParseNestedQuery(*query);
  } else {
    Expected("VALUES or SELECT");
  }
  CommitClause();
  EndOfStatement();
}

// ---------------------------------------------------------------------------
// UPDATE

void TKSDBStatementGrammar::UpdateFromList() {
  TKSDBSourceTable& target = *Q.FSourceTables.front();
  int32_t parentheses = 0;
  while (P.SkipToken('(')) ++parentheses;
  // The first reference is the UPDATE table itself.
  if (!P.TokenIsSymbol()) Expected("table name");
  const std::string ext = KSDBGetEngineManager()->DataExtension();
  if (KSDBCompareText(KSDBExtractTableName(P.TokenAsString(), ext), KSDBExtractTableName(target.FTableName, ext)) !=
      0) {
    Expected("UPDATE table name");
  }
  TableName();
  const bool as = Skip("AS");
  if (as || (P.TokenIsSymbol() && !IsAny(kChangeReserved))) {
    if (!P.TokenIsSymbol() || KSDBCompareText(P.TokenAsString(), target.FAliasName) != 0) {
      Expected("UPDATE table correlation name");
    }
    Next();
  }
  if (Skip("EXCLUSIVE")) target.FExclusive = true;
  for (;;) {
    while (IsAny({"JOIN", "INNER", "LEFT", "RIGHT"})) JoinClause(parentheses);
    if (!P.SkipToken(',')) break;
    Q.FJoinedResult = true;
    while (P.SkipToken('(')) ++parentheses;
    TableReference(false);
  }
  if (parentheses > 0) P.ErrorIfNotSkipToken(')');
}

void TKSDBStatementGrammar::Update() {
  Q.FWantLiveResult = true;
  TargetTable({"EXCLUSIVE", "SET"});
  Expect("SET", "SET");
  do {
    TKSDBOwnedTree column(P.ParseExpression8(kColumnOptions));
    V.CheckFieldTokenType(column.get());
    NewUpdateColumn(column.Release());
    if (!P.CheckToken('=')) Expected("=");
    Next();
    auto value = std::make_unique<TKSDBUpdateValue>(&Q);
    P.MarkExpression();
    value->FExpressionTokens = P.ParseExpression1(kUpdateValueOptions);
    value->FExpressionLiteral = P.ExpressionAsString();
    Q.FUpdateValues.push_back(std::move(value));
  } while (P.SkipToken(','));
  if (Skip("FROM")) UpdateFromList();
  if (Skip("WHERE")) {
    Q.FWhereExpressionTokens = P.ParseExpression1(kDmlWhereOptions);
    Q.FHasWhereExpression = true;
  }
  CommitClause();
  JoinOptions();
  EndOfStatement();
}

// ---------------------------------------------------------------------------
// DELETE

void TKSDBStatementGrammar::Delete() {
  Q.FWantLiveResult = true;
  Expect("FROM", "FROM");
  TableReferences();
  if (Skip("WHERE")) {
    Q.FWhereExpressionTokens = P.ParseExpression1(kDmlWhereOptions);
    Q.FHasWhereExpression = true;
  }
  CommitClause();
  JoinOptions();
  EndOfStatement();
}

}  // namespace ksdb
