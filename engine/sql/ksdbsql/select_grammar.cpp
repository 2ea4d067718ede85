// The SELECT grammar: @@IDENTITY, the select list with its aggregates and
// result names, INTO, the FROM list with its joins, WHERE, GROUP BY,
// HAVING, ORDER BY, the trailing options and the set operations.
//
// One grammar serves three kinds of SELECT, told apart by the query's own
// fields: the statement's own query, an IN sub-select (FSubSelectType), and
// the SELECT after a set operator (FMergeType).  The latter two read no INTO
// and no end of statement; the SELECT after a set operator also stops before
// ORDER BY, which the first SELECT reads for the whole result.
#include <cstring>
#include <limits>

#include "engine/sql/ksdbexpr/evaluate.h"
#include "engine/sql/ksdbexpr/prepare.h"
#include "engine/sql/ksdbsql/grammar.h"
#include "engine/storage/ksdbcn/types.h"
#include "engine/storage/ksdblb/text_compare.h"

namespace ksdb {

namespace {

// Words that end a table reference instead of naming its correlation.
const std::initializer_list<const char*> kSelectReserved = {
    "EXCLUSIVE", "LEFT",  "RIGHT",          "INNER",             "JOIN",         "WHERE", "ORDER",
    "GROUP",     "HAVING", "TOP",           "RANGE",             "ENCRYPTED",    "LOCALE", "NOJOINOPTIMIZE",
    "JOINOPTIMIZECOSTS", "NOWHEREJOINS", "UNION", "INTERSECT", "EXCEPT"};

// Neither parameters nor sub-selects are allowed in a select item. The asterisk is allowed only
// here, since SelectItem and KSDBClassifyAggregate know how to record it.
const TKSDBParseOptions kSelectItemOptions = {pmAllowAggregates, pmAllowAllFields, pmAllowExtPredicates,
                                              pmAllowTableQualifier};
// The one clause in this grammar that takes sub-selects. Aggregates are left out because WHERE
// picks rows before any group exists; a condition on a group belongs in HAVING.
const TKSDBParseOptions kWhereOptions = {pmAllowExtPredicates, pmAllowParameters, pmAllowSubSelects,
                                         pmAllowTableQualifier};
// As for WHERE but without sub-selects.
const TKSDBParseOptions kJoinOptions = {pmAllowExtPredicates, pmAllowParameters, pmAllowTableQualifier};
const TKSDBParseOptions kHavingOptions = {pmAllowAggregates, pmAllowExtPredicates, pmAllowTableQualifier};

// The first aggregate call in Tree (Tree itself included), else nullptr.
const TKSDBExprToken* FindAggregate(const TKSDBExprToken* Tree) {
  // A null tree ends the recursion, so callers may pass an argument the call does not have.
  if (Tree == nullptr) return nullptr;
  if (Tree->FTokenType == etFUNC && IsAggregateOperator(Tree->FTokenOperator)) return Tree;
  if (const TKSDBExprToken* t = FindAggregate(Tree->FLeftExpToken)) return t;
  if (const TKSDBExprToken* t = FindAggregate(Tree->FRightExpToken)) return t;
  for (const TKSDBExprToken* arg : Tree->FArgumentExpTokens) {
    if (const TKSDBExprToken* t = FindAggregate(arg)) return t;
  }
  return nullptr;
}

TKSDBResultCalculation CalculationOf(TKSDBExprOperator Op) {
  switch (Op) {
    case eoSUM: return rcSum;
    case eoRUNSUM: return rcRunSum;
    case eoCOUNT: return rcCount;
    case eoMIN: return rcMin;
    case eoMAX: return rcMax;
    case eoAVG: return rcAvg;
    case eoSTDDEV: return rcStdDev;
    case eoLIST: return rcList;
    default: return rcNone;
  }
}

// The text of a verified constant expression ("" for NULL).
std::string ConstantValueText(TKSDBExprToken* Tree) {
  // The tree is evaluated with no record and an empty callback, so nothing in it may refer to a
  // column.
  EvaluateExpressionTree(Tree, nullptr, 0, TKSDBFieldValueCallback{});
  if (Tree->FIsNull || Tree->Value() == nullptr) return std::string();
  const char* text = reinterpret_cast<const char*>(Tree->Value());
  // The length is bounded by the value buffer, so a text that fills it without a terminating zero
  // is not read past its end.
  return std::string(text, strnlen(text, static_cast<size_t>(Tree->ValueBufferSize())));
}

// The select-list position an integer constant gives; -1 for a number no
// list can have, which preparation refuses as it refuses a position past
// the list's end.
int16_t ConstantPosition(const TKSDBExprToken* Tree) {
  // The starting value also covers constants of other types, which fall through the switch and
  // come out as -1.
  int64_t value = -1;
  switch (Tree->FDataType) {
    case KSDB_TYPE_SMALLINT: value = KSDBReadValue<int16_t>(Tree->Value()); break;
    case KSDB_TYPE_INTEGER: value = KSDBReadValue<int32_t>(Tree->Value()); break;
    case KSDB_TYPE_LARGEINT: value = KSDBReadValue<int64_t>(Tree->Value()); break;
    default: break;
  }
  // The range is tested before the value is narrowed. Without that, 65537 would wrap to 1 and
  // silently name the first column; here it gives -1, as 0 does.
  if (value < 1 || value > std::numeric_limits<int16_t>::max()) return -1;
  return static_cast<int16_t>(value);
}

// Whether Tree is one column or "*", qualified or not.
bool IsColumn(const TKSDBExprToken* Tree) { return Tree != nullptr && Tree->FTokenType == etFIELD; }

}  // namespace

std::unique_ptr<TKSDBSourceTable> TKSDBQueryManager::NewSourceTable() {
  return std::make_unique<TKSDBSourceTable>(this);
}

// ---------------------------------------------------------------------------
// Aggregates

void KSDBClassifyAggregate(TKSDBQueryManager& Query, TKSDBResultField& Field, TKSDBExprToken* Call,
                           TKSDBExpressionVerifier& Verifier) {
  TKSDBExprToken* argument = Call->GetArgumentExpToken(0);
  // SUM(MAX(x)) is refused, with the error placed on the inner call. Only the first argument is
  // searched, because the second one, the separator of LIST, is verified as a constant below.
  if (const TKSDBExprToken* inner = FindAggregate(argument)) {
    Verifier.GeneralError(const_cast<TKSDBExprToken*>(inner), "Invalid nesting of aggregate functions");
  }
  Field.FCalculationType = CalculationOf(Call->FTokenOperator);
  switch (Field.FCalculationType) {
    case rcRunSum: Query.FHasRunSums = true; break;
    case rcAvg: Query.FHasAvgs = true; break;
    case rcStdDev: Query.FHasStdDevs = true; break;
    case rcList: {
      // LIST(x) joins its values with a comma. A separator given as second argument replaces it,
      // and must be verified before ConstantValueText may evaluate it. A NULL separator becomes
      // the empty text.
      Field.FListSeparator = ",";
      TKSDBExprToken* separator = Call->GetArgumentExpToken(1);
      if (separator == nullptr) break;
      Verifier.VerifyExpression(separator, false, false, false);
      Verifier.CheckStringTypes(separator, false);
      Field.FListSeparator = ConstantValueText(separator);
      break;
    }
    default: break;
  }
  Query.FHasAggregateCalcs = true;
  // An aggregate over a plain column names that source column directly, so no expression has to be
  // calculated per row: SUM(t.x) stores alias t and field x. COUNT(*) comes this way too, as "*"
  // parses as a field, and sets FCountAll.
  if (IsColumn(argument)) {
    Field.FIsExpression = false;
    Field.FCountAll = argument->FFieldName == "*";
    Field.FAliasName = argument->FSourceAlias;
    Field.FFieldName = argument->FFieldName;
    // Left empty until ResultName, which SelectItem calls next, finds a name in the query.
    Field.FResultName.clear();
  } else {
    Field.FIsExpression = true;
    Query.FHasExpressions = true;
  }
}

// ---------------------------------------------------------------------------
// The select list

void TKSDBStatementGrammar::SelectItem() {
  // Tested before the item is parsed and added, so the list can reach KSDB_MAX_FIELDS items but
  // not pass it.
  if (Q.FResultFields.size() >= static_cast<size_t>(KSDB_MAX_FIELDS)) {
    Error("Maximum number of columns (" + std::to_string(KSDB_MAX_FIELDS) + ") exceeded");
  }
  auto field = std::make_unique<TKSDBResultField>(&Q);
  P.MarkExpression();
  field->FExpressionTokens = P.ParseExpression1(kSelectItemOptions);
  field->FExpressionLiteral = P.ExpressionAsString();
  // The field keeps ownership of the tree; this pointer stays good when the field is moved into
  // the list.
  TKSDBExprToken* tree = field->FExpressionTokens.get();
  // Four kinds of item are told apart, in this order: x is a column, SUM(x) an aggregate, SUM(x) +
  // 1 an expression over aggregates, and x + 1 a plain expression. The aggregate test must come
  // before HasAggregate, which would otherwise claim a bare SUM(x) as an expression over
  // aggregates.
  if (IsColumn(tree)) {
    field->FAliasName = tree->FSourceAlias;
    field->SetFieldName(tree->FFieldName);
  } else if (tree->FTokenType == etFUNC && IsAggregateOperator(tree->FTokenOperator)) {
    KSDBClassifyAggregate(Q, *field, tree, V);
  } else if (HasAggregate(tree)) {
    field->FIsExpression = true;
    field->FIsAggregateExpression = true;
    Q.FHasExpressions = true;
    Q.FHasAggregateCalcs = true;
  } else {
    field->FIsExpression = true;
    Q.FHasExpressions = true;
  }
  ResultName(*field);
  // Added only when complete, so an error in the item or its name leaves no half-built field in
  // the list.
  Q.FResultFields.push_back(std::move(field));
}

// Reads the optional name after a select item. AS may be omitted, as in SELECT a b FROM t, and
// then INTO and FROM must be told apart from a name, because they begin the next clause. After AS
// that test is not made.
void TKSDBStatementGrammar::ResultName(TKSDBResultField& Field) {
  if (!Skip("AS")) {
    if (!P.TokenIsSymbol() || IsAny({"INTO", "FROM"})) return;
  }
  Field.FResultExpressionTokens = P.ParseExpression8(TKSDBParseOptions{});
  TKSDBExprToken* name = Field.FResultExpressionTokens.get();
  V.CheckFieldTokenType(name);
  Field.FResultName = name->FFieldName;
  Field.FAutoResultName = false;
  Field.FResultExpressionLiteral = name->FTokenLiteral;
}

// ---------------------------------------------------------------------------
// FROM

void TKSDBStatementGrammar::CheckAlias(const TKSDBSourceTable& Table) {
  for (const auto& other : Q.FSourceTables) {
    // Table is already in the list when this runs, so it is skipped by address; otherwise it would
    // clash with itself.
    if (other.get() == &Table || KSDBCompareText(other->FAliasName, Table.FAliasName) != 0) continue;
    ErrorAt(other->FLine, other->FColumn, "Duplicate table or table correlation name " + Table.FAliasName);
  }
}

TKSDBSourceTable& TKSDBStatementGrammar::TableReference(bool Joined) {
  std::unique_ptr<TKSDBSourceTable> table = Q.NewSourceTable();
  // Counts from 1: the first table of the FROM list gets 1, the second 2.
  table->FOutputOrder = static_cast<int32_t>(Q.FSourceTables.size()) + 1;
  // The position is taken before TableName moves past the name, so later errors point at the
  // table.
  table->FLine = P.CurLine();
  table->FColumn = P.CurColumn();
  table->FTableName = TableName();
  if (Skip("AS")) {
    table->FAliasName = Name("table correlation name");
  } else if (P.TokenIsSymbol() && (Joined ? !IsAny({"EXCLUSIVE", "ON"}) : !IsAny(kSelectReserved)) &&
             !(Is("COMMIT") && (Q.FQueryType != skSelect || Q.FSubSelectType == stInsertSelect))) {
    // COMMIT begins the COMMIT clause of a data-changing statement.
    table->FAliasName = Name("table correlation name");
  } else {
    // With no correlation name the table's own name serves, so FROM t, t fails in CheckAlias while
    // FROM t, t b passes.
    table->FAliasName = table->FTableName;
  }
  table->FExclusive = Skip("EXCLUSIVE");
  Q.FSourceTables.push_back(std::move(table));
  // The list holds pointers to its tables, so this reference outlives later additions. JoinClause
  // relies on that while it parses the join condition.
  TKSDBSourceTable& added = *Q.FSourceTables.back();
  CheckAlias(added);
  return added;
}

// Reads one join and attaches its condition to the table on its right. Parentheses is the caller's
// count of open ones, lowered here as they close after the condition: for ((a JOIN b ON ...) JOIN
// c ON ...) it goes from 2 to 1 after the first join and to 0 after the second.
void TKSDBStatementGrammar::JoinClause(int32_t& Parentheses) {
  TKSDBJoinType type = jtInner;
  if (Skip("LEFT")) {
    type = jtLeftOuter;
    Skip("OUTER");
  } else if (Skip("RIGHT")) {
    type = jtRightOuter;
    Skip("OUTER");
  } else {
    Skip("INNER");
  }
  Expect("JOIN", "JOIN");
  TKSDBSourceTable& target = TableReference(true);
  Expect("ON", "ON");
  TKSDBOwnedTree condition(P.ParseExpression1(kJoinOptions));
  // condition keeps the tree until the join expression is stored; the release that follows
  // prevents two owners from freeing it.
  Q.FJoinExpressions.push_back(std::make_unique<TKSDBJoinExpression>(&Q, type, condition.get(), &target));
  condition.Release();
  Q.FJoinedResult = true;
  while (Parentheses > 0 && P.SkipToken(')')) --Parentheses;
}

void TKSDBStatementGrammar::TableReferences() {
  // Counted across the whole list, not per table, because a parenthesis may open before one table
  // and close after a later join.
  int32_t parentheses = 0;
  for (;;) {
    while (P.SkipToken('(')) ++parentheses;
    TableReference(false);
    bool joined = false;
    while (IsAny({"JOIN", "INNER", "LEFT", "RIGHT"})) {
      JoinClause(parentheses);
      joined = true;
    }
    // Before any join FULL is an ordinary correlation name; after one it
    // can only mean a FULL join, which there is not.
    if (joined && Is("FULL")) P.InvalidExpressionError(false);
    if (!P.SkipToken(',')) break;
    // A comma makes a joined result just as JOIN does; any condition linking the tables then
    // stands in WHERE.
    Q.FJoinedResult = true;
  }
  // Needed for a parenthesis that no join clause closed: FROM (a) arrives here with a count of 1.
  if (parentheses > 0) P.ErrorIfNotSkipToken(')');
}

// ---------------------------------------------------------------------------
// GROUP BY, ORDER BY, options

// A GROUP BY or ORDER BY item: a column, or the position of a select-list
// column as an integer constant.
template <class TItem>
void TKSDBStatementGrammar::ColumnItem(TItem& Item) {
  Item.FExpressionTokens = P.ParseExpression8({pmAllowTableQualifier});
  TKSDBExprToken* t = Item.FExpressionTokens.get();
  V.CheckFieldConstantTokenType(t);
  Item.FExpressionLiteral = t->FTokenLiteral;
  if (t->FTokenType == etFIELD) {
    Item.FAliasName = t->FSourceAlias;
    Item.FFieldName = t->FFieldName;
  } else {
    // ORDER BY 2 stores position 2 and leaves the names unset; a constant that is not an integer
    // is refused before ConstantPosition reads it.
    V.CheckIntegerTypes(t, false);
    Item.FFieldNum = ConstantPosition(t);
  }
}

void TKSDBStatementGrammar::GroupBy() {
  Expect("BY", "BY");
  do {
    auto item = std::make_unique<TKSDBGroupByField>(&Q);
    ColumnItem(*item);
    Q.FGroupByFields.push_back(std::move(item));
  } while (P.SkipToken(','));
  Q.FGroupedResult = true;
}

// Returns whether the clause was present. Select uses this to decide if a set operator may still
// follow.
bool TKSDBStatementGrammar::OrderBy() {
  if (!Is("ORDER")) return false;
  Next();
  Expect("BY", "BY");
  do {
    auto item = std::make_unique<TKSDBOrderByField>(&Q);
    ColumnItem(*item);
    // Both spellings of each direction are accepted, and ascending is what an item gets when no
    // word is given.
    if (Skip("DESC") || Skip("DESCENDING")) {
      item->FDescending = true;
    } else if (!Skip("ASC")) {
      Skip("ASCENDING");
    }
    Q.FOrderByFields.push_back(std::move(item));
  } while (P.SkipToken(','));
  // Read once after the last item, so it applies to the whole list and not to a single column.
  Q.FOrderByCaseInsensitive = Skip("NOCASE");
  Q.FOrderedResult = true;
  return true;
}

void TKSDBStatementGrammar::SelectOptions() {
  // The bounds make the cast lossless. TOP 0 is accepted and is distinct from no limit, which is
  // -1.
  if (Skip("TOP")) Q.FTopRows = static_cast<int32_t>(Integer(0, std::numeric_limits<int32_t>::max()));
  // The options are tried once each in this fixed order; one written out of order stays unread for
  // the caller.
  LocaleOption();
  EncryptedOption();
  if (Skip("NOJOINOPTIMIZE")) Q.FNoJoinOptimizations = true;
  if (Skip("JOINOPTIMIZECOSTS")) Q.FJoinOptimizeCosts = true;
  if (Skip("NOWHEREJOINS")) Q.FNoWhereJoins = true;
}

// ---------------------------------------------------------------------------
// Set operations

void TKSDBStatementGrammar::ParseNestedQuery(TKSDBQueryManager& Query) {
  // The parser's object context must name the query being parsed. The outer one is put back on
  // both paths, or the rest of the outer SELECT would be parsed against the nested query.
  void* context = P.ObjectContext();
  P.SetObjectContext(&Query);
  try {
    Query.ParseQuery(&Q);
  } catch (...) {
    P.SetObjectContext(context);
    throw;
  }
  P.SetObjectContext(context);
}

void TKSDBStatementGrammar::SetOperations() {
  bool any = false;
  // Each nested SELECT returns before looking for set operators, so a chain is collected here as a
  // flat list: a UNION b EXCEPT c gives this query two merge queries, in the order written.
  while (IsAny({"UNION", "INTERSECT", "EXCEPT"})) {
    const int32_t line = P.CurLine(), column = P.CurColumn();
    const bool unite = Is("UNION"), intersect = Is("INTERSECT");
    Next();
    const bool all = Skip("ALL");
    // DISTINCT is the default and changes nothing: UNION DISTINCT and UNION both give mtUnion.
    if (!all) Skip("DISTINCT");
    TKSDBMergeType type = unite ? (all ? mtUnionAll : mtUnion)
                                : intersect ? (all ? mtIntersectAll : mtIntersect) : (all ? mtExceptAll : mtExcept);
    auto merge = std::make_unique<TKSDBQueryManager>(Q.FStatementManager);
    merge->FWantLiveResult = true;
    // Must be set before the nested parse, because Select reads it to refuse INTO and to leave
    // ORDER BY alone.
    merge->FMergeType = type;
    // Q takes ownership on the next line, so the query is reached through this pointer from there
    // on.
    TKSDBQueryManager* query = merge.get();
    Q.AddMergeQuery(std::move(merge));
    ParseNestedQuery(*query);
    query->FLine = line;
    query->FColumn = column;
    any = true;
  }
  // With no set operator, Select has already read the trailing options, and nothing more may
  // follow.
  if (!any) return;
  // What follows the last SELECT orders and limits the whole result.
  OrderBy();
  SelectOptions();
}

// ---------------------------------------------------------------------------
// SELECT

void TKSDBStatementGrammar::Select() {
  const bool merged = Q.FMergeType != mtNone;
  const bool own = !merged && Q.FSubSelectType == stNone;
  // Each @ of @@IDENTITY is a token of its own. This form has no FROM, so it closes its own
  // parenthesis and returns early.
  if (P.CheckToken('@')) {
    Next();
    P.ErrorIfNotSkipToken('@');
    Expect("IDENTITY", "IDENTITY");
    Q.FIdentityOnly = true;
    if (Q.FUsingParentheses) P.ErrorIfNotSkipToken(')');
    if (own) EndOfStatement();
    return;
  }
  Skip("ALL");
  if (Skip("DISTINCT")) Q.FDistinctResult = true;
  do {
    SelectItem();
  } while (P.SkipToken(','));
  const auto& items = Q.FResultFields;
  // True only for a lone, unqualified asterisk. t.* fails on its alias, and COUNT(*), which also
  // stores "*" as its field name, fails on its calculation type.
  Q.FSelectAllColumns = items.size() == 1 && !items[0]->FIsExpression && items[0]->FCalculationType == rcNone &&
                        items[0]->FFieldName == "*" && items[0]->FAliasName.empty();
  if (Is("INTO")) {
    if (!own) P.InvalidExpressionError(false);
    Next();
    Q.FResultTableName = TableName();
  }
  Expect("FROM", "FROM");
  TableReferences();
  if (Skip("WHERE")) {
    Q.FWhereExpressionTokens = P.ParseExpression1(kWhereOptions);
    Q.FHasWhereExpression = true;
  }
  if (Skip("GROUP")) GroupBy();
  if (Skip("HAVING")) {
    Q.FHavingExpressionTokens = P.ParseExpression1(kHavingOptions);
    Q.FHasHavingExpression = true;
    Q.FHavingResult = true;
  }
  // For a SELECT after a set operator OrderBy is not even called, so ORDER stays in the input for
  // the first SELECT.
  const bool ordered = !merged && OrderBy();
  SelectOptions();
  if (Q.FUsingParentheses) P.ErrorIfNotSkipToken(')');
  if (merged) return;
  // Once ORDER BY has been read the query is complete, and a set operator after it is not taken.
  if (!ordered) SetOperations();
  // An IN sub-select without an order of its own is ordered by its first column, and
  // FAutoOrderedResult records that the query did not ask for it.
  if (Q.FSubSelectType == stSubSelect && !Q.FOrderedResult) {
    auto first = std::make_unique<TKSDBOrderByField>(&Q);
    first->FFieldNum = 1;
    Q.FOrderByFields.push_back(std::move(first));
    Q.FOrderedResult = true;
    Q.FAutoOrderedResult = true;
  }
  // A sub-select stops here and leaves the text after it to the statement around it.
  if (Q.FSubSelectType == stNone) EndOfStatement();
}

}  // namespace ksdb
