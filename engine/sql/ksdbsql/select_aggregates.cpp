// Aggregates of a SELECT: the hidden columns of aggregate expressions and
// the HAVING condition at preparation, and the arithmetic that combines and
// finishes a group row in the result table.
//
// A group row is a result record.  Each aggregate column holds its running
// value (the sum, the count, the extreme, the joined LIST text); AVG keeps
// its count in a hidden column, STDDEV its count and plain sum as well and
// the sum of squares in the column itself.  A NULL value never contributes:
// a group that starts with NULL takes its first non-NULL value, COUNT of a
// column starts at 0 and is never NULL, and a group without any non-NULL
// value leaves SUM, AVG, STDDEV, MIN and MAX NULL.
#include <cmath>
#include <cstring>

#include "engine/sql/ksdbexpr/convert.h"
#include "engine/sql/ksdbexpr/evaluate.h"
#include "engine/sql/ksdbexpr/prepare.h"
#include "engine/sql/ksdbsql/grammar.h"
#include "engine/sql/ksdbsql/statement.h"
#include "engine/storage/ksdbcn/types.h"
#include "engine/storage/ksdben/cursor.h"
#include "engine/storage/ksdblb/text_compare.h"

namespace ksdb {

namespace {

// Room for any value that is not a BLOB (strings to 513 bytes, BCD 34).
constexpr size_t kValueRoom = 520;

bool IsAggregateCall(const TKSDBExprToken* t) {
  return t != nullptr && t->FTokenType == etFUNC && IsAggregateOperator(t->FTokenOperator);
}

// Dates and times are stored as 32-bit integers, so they share the integer arithmetic and
// comparison.
bool IsInteger32(uint8_t Type) {
  return Type == KSDB_TYPE_DATE || Type == KSDB_TYPE_INTEGER || Type == KSDB_TYPE_TIME;
}
bool IsFloat(uint8_t Type) { return Type == KSDB_TYPE_FLOAT || Type == KSDB_TYPE_TIMESTAMP; }

// Value := Value + Addend, both of Type.
void AddValue(uint8_t Type, uint8_t Decimals, uint8_t* Value, const uint8_t* Addend) {
  // Both pointers address the bare value, without a NULL flag, so callers must deal with NULL
  // first. The sum is written back in the width of Type itself.
  if (IsInteger32(Type)) {
    KSDBWriteValue<int32_t>(Value, KSDBReadValue<int32_t>(Value) + KSDBReadValue<int32_t>(Addend));
  } else if (Type == KSDB_TYPE_LARGEINT) {
    KSDBWriteValue<int64_t>(Value, KSDBReadValue<int64_t>(Value) + KSDBReadValue<int64_t>(Addend));
  } else if (Type == KSDB_TYPE_SMALLINT) {
    KSDBWriteValue<int16_t>(Value, static_cast<int16_t>(KSDBReadValue<int16_t>(Value) + KSDBReadValue<int16_t>(Addend)));
  } else if (Type == KSDB_TYPE_WORD) {
    KSDBWriteValue<uint16_t>(Value,
                             static_cast<uint16_t>(KSDBReadValue<uint16_t>(Value) + KSDBReadValue<uint16_t>(Addend)));
  } else if (IsFloat(Type)) {
    KSDBWriteValue<double>(Value, KSDBReadValue<double>(Value) + KSDBReadValue<double>(Addend));
  } else if (Type == KSDB_TYPE_BCD) {
    // BCD is added as integer currency values and then packed again with the column's decimals.
    KSDBExprCurrToBCD(Decimals, KSDBExprBCDToCurr(Value) + KSDBExprBCDToCurr(Addend), Value);
  }
}

// -1, 0 or 1 for two values of Type; strings under Locale.
int CompareValues(uint8_t Type, int32_t Locale, const uint8_t* A, const uint8_t* B) {
  // Comparing instead of subtracting cannot overflow and serves signed, unsigned and floating
  // values alike.
  auto sign = [](auto a, auto b) { return a < b ? -1 : (a > b ? 1 : 0); };
  switch (Type) {
    case KSDB_TYPE_STRING:
      // False and 0 ask for a case-sensitive comparison of the full length, the same rule by which
      // DecideSimpleFunction accepts an index.
      return KSDBLocaleCompareStr(Locale, reinterpret_cast<const char*>(A), reinterpret_cast<const char*>(B), false,
                                  0);
    case KSDB_TYPE_SMALLINT: return sign(KSDBReadValue<int16_t>(A), KSDBReadValue<int16_t>(B));
    case KSDB_TYPE_WORD: return sign(KSDBReadValue<uint16_t>(A), KSDBReadValue<uint16_t>(B));
    case KSDB_TYPE_LARGEINT: return sign(KSDBReadValue<int64_t>(A), KSDBReadValue<int64_t>(B));
    case KSDB_TYPE_FLOAT:
    case KSDB_TYPE_TIMESTAMP: return sign(KSDBReadValue<double>(A), KSDBReadValue<double>(B));
    case KSDB_TYPE_BCD: return sign(KSDBExprBCDToCurr(A), KSDBExprBCDToCurr(B));
    default:
      if (IsInteger32(Type)) return sign(KSDBReadValue<int32_t>(A), KSDBReadValue<int32_t>(B));
      // The type checker lets no other type into MIN and MAX.
      return 0;
  }
}

// One field of a record image, read through the result cursor.
struct TFieldValue {
  // Record is the whole record image, not the address of the field. The member initializers run
  // before this body, so the buffer is zeroed before GetField fills it.
  TFieldValue(const TKSDBCursor& Cursor, int32_t FieldNum, const uint8_t* Record) {
    Cursor.GetField(FieldNum, Record, Bytes, Null);
  }
  bool Null = true;
  alignas(8) uint8_t Bytes[kValueRoom] = {};
};

}  // namespace

// ---------------------------------------------------------------------------
// Preparation

void TKSDBQueryManager::AddHiddenAggregates(TKSDBExprToken* Tree) {
  if (Tree == nullptr) return;
  // The walk stops at an aggregate call, so a column met here stands outside of one: SUM(a) /
  // COUNT(b) passes, while SUM(a) + c is refused at c.
  if (Tree->FTokenType == etFIELD) Verifier().GeneralError(Tree, "Invalid use of non-aggregated column in expression");
  if (IsAggregateCall(Tree)) {
    auto hidden = std::make_unique<TKSDBResultField>(this);
    hidden->FIsHidden = true;
    hidden->FExpressionLiteral = Tree->FTokenLiteral;
    // The hidden column needs its own copy, because ReplaceAggregatesByColumns later frees the
    // arguments of the original call and turns that node into a column reference.
    hidden->FExpressionTokens = CopyExpressionTree(Tree);
    KSDBClassifyAggregate(*this, *hidden, hidden->FExpressionTokens.get(), Verifier());
    // Until that replacement FDataSource only carries the link from the call to its hidden column.
    Tree->FDataSource = hidden.get();
    // FResultFields owns the column and this list merely points to it; the pointer has to be taken
    // before the move below empties hidden.
    FHiddenResultFields.push_back(hidden.get());
    FResultFields.push_back(std::move(hidden));
    return;
  }
  AddHiddenAggregates(Tree->FLeftExpToken);
  AddHiddenAggregates(Tree->FRightExpToken);
  for (TKSDBExprToken* arg : Tree->FArgumentExpTokens) AddHiddenAggregates(arg);
}

void TKSDBQueryManager::AddHiddenAggregateFields() {
  // The count is fixed beforehand because AddHiddenAggregates appends to FResultFields, and the
  // columns it adds must not be visited. The reference to a field stays good when the vector
  // grows, as the vector holds pointers.
  const size_t count = FResultFields.size();
  for (size_t i = 0; i < count; ++i) {
    TKSDBResultField& field = *FResultFields[i];
    if (field.FIsAggregateExpression) AddHiddenAggregates(field.FExpressionTokens.get());
  }
}

// Rewrites each linked aggregate call in place as a reference to the result column that holds its
// value. It copies the column's name, number and type, so these must be settled before it runs.
void TKSDBQueryManager::ReplaceAggregatesByColumns(TKSDBExprToken* Tree) {
  if (Tree == nullptr) return;
  if (IsAggregateCall(Tree) && Tree->FDataSource != nullptr) {
    const auto* hidden = static_cast<const TKSDBResultField*>(Tree->FDataSource);
    // The arguments are freed before the list is cleared, since clearing alone would drop the only
    // pointers to them here.
    for (TKSDBExprToken*& arg : Tree->FArgumentExpTokens) FreeExpressionTree(arg);
    Tree->FArgumentExpTokens.clear();
    Tree->FTokenType = etFIELD;
    Tree->FTokenOperator = eoNOTDEFINED;
    Tree->FFieldName = hidden->FResultName;
    Tree->FFieldNumber = static_cast<uint16_t>(hidden->FResultNum);
    Tree->FDataType = hidden->FResultDataType;
    Tree->FSubType = hidden->FResultSubType;
    Tree->SetDataSize(hidden->FResultDataSize);
    Tree->FDataDecimals = hidden->FResultDataDecimals;
    // The link to the result field has served its purpose and is no cursor to read from. For
    // HAVING, the callback in PrepareHaving then sets the result cursor.
    Tree->FDataSource = nullptr;
    return;
  }
  ReplaceAggregatesByColumns(Tree->FLeftExpToken);
  ReplaceAggregatesByColumns(Tree->FRightExpToken);
  for (TKSDBExprToken* arg : Tree->FArgumentExpTokens) ReplaceAggregatesByColumns(arg);
}

// Completes what AddHiddenAggregateFields began: SUM(a) / COUNT(b) becomes a division of two
// hidden columns, which FinishGroupRow can evaluate on a group row.
void TKSDBQueryManager::ReplaceAggregateExpressionCalls() {
  for (auto& field : FResultFields) {
    if (field->FIsAggregateExpression) ReplaceAggregatesByColumns(field->FExpressionTokens.get());
  }
}

void TKSDBQueryManager::ResolveHavingAggregates(TKSDBExprToken* Tree) {
  if (Tree == nullptr) return;
  if (IsAggregateCall(Tree)) {
    TKSDBResultField* match = FindResultFieldByExpression(Tree);
    // A match must itself be an aggregate column, as only such a column carries the group's value
    // for the call.
    if (match == nullptr || match->FCalculationType == rcNone) {
      Verifier().GeneralError(Tree, "Expression in HAVING clause not found in source columns");
    }
    // Sets the same link that AddHiddenAggregates leaves, so that ReplaceAggregatesByColumns can
    // do the rewriting for HAVING too.
    Tree->FDataSource = match;
    ReplaceAggregatesByColumns(Tree);
    return;
  }
  ResolveHavingAggregates(Tree->FLeftExpToken);
  ResolveHavingAggregates(Tree->FRightExpToken);
  for (TKSDBExprToken* arg : Tree->FArgumentExpTokens) ResolveHavingAggregates(arg);
}

void TKSDBQueryManager::PrepareHaving() {
  TKSDBExprToken* having = FHavingExpressionTokens.get();
  if (having == nullptr) return;
  // First against the source tables, so that an aggregate call in HAVING
  // compares equal to the select list's; then every column against the
  // result columns, aggregates included.
  VerifyCondition(having, false);
  // Must come before the second verification, which looks up columns among the results: by then
  // HAVING SUM(Pay) > 10 has to be a plain column compared with 10.
  ResolveHavingAggregates(having);
  TKSDBExpressionVerifier& verifier = Verifier();
  verifier.SetOnVerifyField([this](TKSDBExprToken* node) {
    int16_t number = 0;
    TKSDBResultField* field = FindResultField(true, node->FFieldName, number, node->FSourceAlias);
    if (field == nullptr) return false;
    node->FFieldNumber = static_cast<uint16_t>(field->FResultNum);
    node->FDataSource = FResultCursor;
    node->FDataType = field->FResultDataType;
    node->FSubType = field->FResultSubType;
    node->SetDataSize(field->FResultDataSize);
    node->FDataDecimals = field->FResultDataDecimals;
    // The alias named a source table and was needed only for the lookup; the node now belongs to
    // the result cursor.
    node->FSourceAlias.clear();
    return true;
  });
  try {
    verifier.VerifyExpression(having, true, false, false);
  } catch (...) {
    // The usual callbacks go back on the failure path as well, or later checks through this
    // verifier would still resolve names against the result columns.
    InstallColumnCallbacks();
    throw;
  }
  InstallColumnCallbacks();
}

// Decides whether the query is a lone COUNT of all rows, or a lone MIN or MAX that the first key
// field of an index can answer. FSimpleFunctionIndexPos has a meaning only for MIN and MAX.
void TKSDBQueryManager::DecideSimpleFunction() {
  FSimpleFunctionResult = false;
  FSimpleFunctionIndexPos = 0;
  // Hidden columns count here too, since they are in the same list.
  if (!FSubQueries.empty() || FSourceTables.size() != 1 || FResultFields.size() != 1) return;
  const TKSDBResultField& field = *FResultFields.front();
  if (field.FIsExpression) return;
  if (field.FCalculationType == rcCount && field.FCountAll) {
    FSimpleFunctionResult = true;
    return;
  }
  if (field.FCalculationType != rcMin && field.FCalculationType != rcMax) return;
  // With a condition the index would be walked past every row that fails
  // it until the first that meets it; reading the rows the condition
  // selects is the shorter way then.
  if (FHasWhereExpression) return;
  TKSDBCursor& cursor = *MasterSourceTable()->Cursor();
  // An index answers only where its order of strings is the one MIN and
  // MAX compare by: case-sensitive, in the query's locale.
  const bool text = field.FDataType == KSDB_TYPE_STRING;
  // Position 0 and position IndexCount() are both valid, hence the <=.
  for (int32_t pos = 0; pos <= cursor.IndexCount(); ++pos) {
    const TKSDBIndexDefinition& index = cursor.GetIndexDefinition(pos);
    // The column must lead the key, since only then do its smallest and largest values stand at
    // the ends of the index. The first index that fits is taken.
    if (index.KeyFieldCount == 0 || index.KeyFields[0] != field.FFieldNum) continue;
    if (text && (index.KeyCaseInsensitive || cursor.LocaleID() != FLocaleID)) continue;
    FSimpleFunctionResult = true;
    FSimpleFunctionIndexPos = static_cast<uint8_t>(pos);
    return;
  }
}

// ---------------------------------------------------------------------------
// Result rows

void TKSDBQueryManager::AddResultValue(const TKSDBResultField& Field, uint8_t* Total, const uint8_t* Value) const {
  // The type comes from the result column, not from the source, so Value must already be in the
  // result type.
  const TKSDBFieldDefinition* def = FResultCursor->GetFieldDefinition(Field.FResultNum);
  AddValue(def->DataType, def->DataDecimals, Total, Value);
}

// Merges NewRow into GroupRow, column by column, and changes only GroupRow. NewRow has the same
// layout and brings its own partial values, such as a count of 1.
void TKSDBQueryManager::AccumulateGroupRow(uint8_t* NewRow, uint8_t* GroupRow) {
  TKSDBCursor& result = *FResultCursor;
  for (const auto& owned : FResultFields) {
    const TKSDBResultField& field = *owned;
    // Columns without an aggregate keep what the group row already holds.
    if (field.FCalculationType == rcNone) continue;
    const int32_t num = field.FResultNum;
    const TKSDBFieldDefinition* def = result.GetFieldDefinition(num);
    if (field.FCalculationType == rcList) {
      // The byte at the field's offset is its NULL flag, 0 meaning NULL; the value follows it.
      if (NewRow[def->Offset] == 0) continue;
      std::vector<uint8_t> added = KSDBReadBlobValue(result, *def, NewRow);
      if (added.empty()) continue;
      std::vector<uint8_t> text;
      if (GroupRow[def->Offset] != 0) {
        text = KSDBReadBlobValue(result, *def, GroupRow);
        // The separator goes in only between two texts that are not empty: "a" and "b" with ","
        // give "a,b", and an empty entry leaves no stray separator.
        if (!text.empty()) text.insert(text.end(), field.FListSeparator.begin(), field.FListSeparator.end());
      }
      text.insert(text.end(), added.begin(), added.end());
      KSDBWriteBlobValue(result, *def, GroupRow, text.data(), static_cast<int32_t>(text.size()));
      continue;
    }
    TFieldValue added(result, num, NewRow);
    if (!added.Null) {
      TFieldValue group(result, num, GroupRow);
      switch (field.FCalculationType) {
        case rcMin:
        case rcMax: {
          // With a NULL group value there is nothing to compare, and take is true regardless of
          // order. Otherwise only a strictly better value replaces it: for MIN, 5 against 7 gives
          // -1 and is taken, while an equal value is not.
          const int order = group.Null ? 0 : CompareValues(def->DataType, FLocaleID, added.Bytes, group.Bytes);
          const bool take = group.Null || (field.FCalculationType == rcMin ? order < 0 : order > 0);
          if (take) result.PutField(num, GroupRow, added.Bytes);
          break;
        }
        default:
          // Sums, counts and the squares of STDDEV all arrive here and are added alike: a count of
          // 3 and a new 1 make 4.
          if (group.Null) {
            result.PutField(num, GroupRow, added.Bytes);
          } else {
            AddValue(def->DataType, def->DataDecimals, group.Bytes, added.Bytes);
            result.PutField(num, GroupRow, group.Bytes);
          }
          break;
      }
    }
    // The partial sum and count live in columns of their own, where a number of 0 or less means
    // there is none. The decimals of 0 passed below matter only to BCD, and FinishGroupRow reads
    // these parts as a double and a 32-bit integer.
    for (int16_t hidden : {field.FSumNum, field.FCountNum}) {
      if (hidden <= 0) continue;
      TFieldValue part(result, hidden, NewRow);
      if (part.Null) continue;
      TFieldValue total(result, hidden, GroupRow);
      if (!total.Null) AddValue(result.GetFieldDefinition(hidden)->DataType, 0, total.Bytes, part.Bytes);
      result.PutField(hidden, GroupRow, total.Null ? part.Bytes : total.Bytes);
    }
  }
}

// Turns running values into final ones, so it must run once per group, after the last
// AccumulateGroupRow: a second call would divide an average again. AVG and STDDEV come first,
// because the expressions evaluated afterwards may refer to them.
void TKSDBQueryManager::FinishGroupRow(uint8_t* Row) {
  TKSDBCursor& result = *FResultCursor;
  for (const auto& owned : FResultFields) {
    const TKSDBResultField& field = *owned;
    if (field.FCountNum <= 0) continue;
    const int32_t num = field.FResultNum;
    const TKSDBFieldDefinition* def = result.GetFieldDefinition(num);
    TFieldValue count(result, field.FCountNum, Row);
    // Widening the count to 64 bits makes the integer divisions below run in 64 bits before they
    // are narrowed to the column's type.
    const int64_t n = count.Null ? 0 : KSDBReadValue<int32_t>(count.Bytes);
    if (field.FCalculationType == rcAvg) {
      TFieldValue sum(result, num, Row);
      if (sum.Null) continue;
      uint8_t* v = sum.Bytes;
      // A sum with a count of zero gives 0 instead of a division by zero.
      if (n == 0) {
        std::memset(v, 0, def->DataSize);
      } else if (IsInteger32(def->DataType)) {
        // Integer averages drop the fraction: 7 over 2 gives 3, and -7 over 2 gives -3.
        KSDBWriteValue<int32_t>(v, static_cast<int32_t>(KSDBReadValue<int32_t>(v) / n));
      } else if (def->DataType == KSDB_TYPE_LARGEINT) {
        KSDBWriteValue<int64_t>(v, KSDBReadValue<int64_t>(v) / n);
      } else if (def->DataType == KSDB_TYPE_SMALLINT) {
        KSDBWriteValue<int16_t>(v, static_cast<int16_t>(KSDBReadValue<int16_t>(v) / n));
      } else if (def->DataType == KSDB_TYPE_WORD) {
        KSDBWriteValue<uint16_t>(v, static_cast<uint16_t>(KSDBReadValue<uint16_t>(v) / n));
      } else if (IsFloat(def->DataType)) {
        KSDBWriteValue<double>(v, KSDBReadValue<double>(v) / static_cast<double>(n));
      } else if (def->DataType == KSDB_TYPE_BCD) {
        // The integer currency value is divided as a double and rounded to the nearest unit,
        // halves away from zero: 10 units over 4 is 2.5 and becomes 3.
        const double quotient = static_cast<double>(KSDBExprBCDToCurr(v)) / static_cast<double>(n);
        KSDBExprCurrToBCD(def->DataDecimals, static_cast<int64_t>(std::llround(quotient)), v);
      }
      result.PutField(num, Row, v);
    } else if (field.FCalculationType == rcStdDev && field.FSumNum > 0) {
      TFieldValue sum(result, field.FSumNum, Row);
      // No plain sum means the group had no value, so the column is left as it is.
      if (sum.Null) continue;
      TFieldValue squares(result, num, Row);
      const double s = KSDBReadValue<double>(sum.Bytes);
      const double q = squares.Null ? 0 : KSDBReadValue<double>(squares.Bytes);
      double value = 0;
      // Sample deviation from the running sums: for 2, 4 and 6, n is 3, s is 12 and q is 56, so
      // (56 - 48) / 2 is 4 and the result is 2. Rounding can push the difference slightly below
      // zero, where sqrt would give NaN, hence the max. A single value gives 0.
      if (n > 1) value = std::sqrt(std::max(0.0, (q - s * s / static_cast<double>(n)) / static_cast<double>(n - 1)));
      result.PutField(num, Row, &value);
    }
  }
  if (!FHasAggregateCalcs) return;
  const TKSDBFieldValueCallback callback = ResultRowCallback();
  for (const auto& owned : FResultFields) {
    const TKSDBResultField& field = *owned;
    if (!field.FIsAggregateExpression) continue;
    TKSDBExprToken* tree = field.FExpressionTokens.get();
    // The tree refers to hidden columns of this same Row, which by now hold their finished values.
    EvaluateExpressionTree(tree, Row, static_cast<uint32_t>(FLocaleID), callback);
    const TKSDBFieldDefinition* def = result.GetFieldDefinition(field.FResultNum);
    if (tree->FIsNull) {
      result.PutField(field.FResultNum, Row, nullptr);
    } else if (def->DataType == KSDB_TYPE_BLOB) {
      const auto* text = reinterpret_cast<const char*>(tree->Value());
      // The text ends at its NUL or, failing that, at the end of the value buffer, so the length
      // never reaches past the buffer.
      KSDBWriteBlobValue(result, *def, Row, tree->Value(),
                         static_cast<int32_t>(strnlen(text, static_cast<size_t>(tree->ValueBufferSize()))));
    } else {
      result.PutField(field.FResultNum, Row, tree->Value());
    }
  }
}

}  // namespace ksdb
