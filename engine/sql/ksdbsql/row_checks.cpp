// The per-row conditions of a SELECT over one table (the scan trees that
// no index answers), as the candidate loop checks them: the AND chain of
// the trees term by term, in the evaluator's order with its early stop.  A
// comparison of a column of the table with a constant is answered from the
// stored value, with exactly the evaluator's rules for its pair of types
// (NULLs, text in the query's locale); every other term goes to the
// evaluator.
#include <cstring>
#include <string_view>

#include "engine/sql/ksdbexpr/evaluate.h"
#include "engine/sql/ksdbexpr/operators.h"
#include "engine/sql/ksdbsql/statement.h"
#include "engine/storage/ksdbcn/types.h"
#include "engine/storage/ksdben/cursor.h"
#include "engine/storage/ksdblb/text_compare.h"

namespace ksdb {

namespace {

bool RowCheckIntegral(uint8_t Type) {
  return Type == KSDB_TYPE_SMALLINT || Type == KSDB_TYPE_INTEGER || Type == KSDB_TYPE_WORD ||
         Type == KSDB_TYPE_LARGEINT;
}

// A value of the integer kinds (the dates and times, the booleans) as the
// evaluator reads it.
int64_t RowCheckInteger(uint8_t Type, const uint8_t* Value) {
  switch (Type) {
    case KSDB_TYPE_SMALLINT: return KSDBReadValue<int16_t>(Value);
    case KSDB_TYPE_WORD:
    case KSDB_TYPE_BOOLEAN: return KSDBReadValue<uint16_t>(Value);
    case KSDB_TYPE_INTEGER:
    case KSDB_TYPE_DATE:
    case KSDB_TYPE_TIME: return KSDBReadValue<int32_t>(Value);
    case KSDB_TYPE_LARGEINT: return KSDBReadValue<int64_t>(Value);
    default: return 0;
  }
}

double RowCheckFloat(uint8_t Type, const uint8_t* Value) {
  if (Type == KSDB_TYPE_FLOAT || Type == KSDB_TYPE_TIMESTAMP) return KSDBReadValue<double>(Value);
  return static_cast<double>(RowCheckInteger(Type, Value));
}

template <typename T>
int RowCheckSign(T A, T B) {
  return A < B ? -1 : (A > B ? 1 : 0);
}

}  // namespace

TKSDBQueryManager::TRowCheck TKSDBQueryManager::CompileRowCheck(TKSDBExprToken* Node) const {
  TRowCheck check;
  check.Tree = Node;
  // A joined row's columns come from several records.
  if (FSourceTables.size() != 1 || (Node->FTokenType != etBINARY && Node->FTokenType != etCOMPARE)) return check;
  const TKSDBExprToken* left = Node->FLeftExpToken;
  const TKSDBExprToken* right = Node->FRightExpToken;
  TKSDBCursor* cursor = FSourceTables.front()->Cursor();
  if (left == nullptr || right == nullptr || left->FTokenType != etFIELD || right->FTokenType != etCONST ||
      right->FIsNull || right->Value() == nullptr || left->FDataSource != cursor ||
      (left->FSourceObject != nullptr && left->FSourceObject != this)) {
    return check;
  }
  const TKSDBFieldDefinition* field = cursor->GetPhysicalFieldDefinitionByNumber(left->FFieldNumber);
  if (field == nullptr || KSDBIsPseudoField(field->FieldNum) || field->DataType == KSDB_TYPE_BLOB ||
      field->DataType != left->FDataType) {
    return check;
  }
  const uint8_t lt = left->FDataType, rt = right->FDataType;
  const uint8_t op = Node->FTokenType == etCOMPARE ? static_cast<uint8_t>(Node->FTokenOperator)
                                                   : static_cast<uint8_t>(Node->FTokenOperator & 0x7F);
  if (op < eoEQ || op > eoLE) return check;
  const bool ordering = op != eoEQ && op != eoNE;
  auto text = [&] {
    const auto* p = reinterpret_cast<const char*>(right->Value());
    const auto limit = static_cast<size_t>(std::max(0, std::min(right->FDataSize, right->ValueBufferSize())));
    check.Text.assign(p, strnlen(p, limit));
  };
  TRowCheck::TKind kind = TRowCheck::rkTree;
  if (Node->FTokenType == etCOMPARE) {
    // The string comparison with its case and partial length; = and <> only.
    if (lt != KSDB_TYPE_STRING || rt != KSDB_TYPE_STRING || ordering) return check;
    kind = TRowCheck::rkTextEqual;
    check.CaseInsensitive = Node->FCaseInsensitive;
    check.PartialLength = static_cast<uint16_t>(Node->FPartialLength & 0xFFFF);
    text();
  } else if (lt == KSDB_TYPE_STRING) {
    if (rt != KSDB_TYPE_STRING) return check;
    kind = TRowCheck::rkText;
    text();
  } else if ((lt == KSDB_TYPE_DATE && rt == KSDB_TYPE_DATE) || (lt == KSDB_TYPE_TIME && rt == KSDB_TYPE_TIME) ||
             (RowCheckIntegral(lt) && RowCheckIntegral(rt))) {
    kind = TRowCheck::rkInteger;
  } else if ((lt == KSDB_TYPE_BOOLEAN && (rt == KSDB_TYPE_BOOLEAN || RowCheckIntegral(rt))) ||
             (RowCheckIntegral(lt) && rt == KSDB_TYPE_BOOLEAN)) {
    // A boolean pair has no order: the evaluator leaves < and > unanswered.
    if (ordering) return check;
    kind = TRowCheck::rkBoolean;
  } else if ((lt == KSDB_TYPE_FLOAT && (rt == KSDB_TYPE_FLOAT || RowCheckIntegral(rt))) ||
             (RowCheckIntegral(lt) && rt == KSDB_TYPE_FLOAT) ||
             (lt == KSDB_TYPE_TIMESTAMP && rt == KSDB_TYPE_TIMESTAMP)) {
    kind = TRowCheck::rkFloat;
  } else {
    return check;
  }
  check.Kind = kind;
  check.Operator = op;
  check.ColumnType = lt;
  check.Offset = field->Offset;
  check.Size = field->DataSize;
  check.Integer = RowCheckInteger(rt, right->Value());
  check.Float = RowCheckFloat(rt, right->Value());
  return check;
}

void TKSDBQueryManager::CompileRowChecks() {
  FRowChecks.clear();
  FRowChecksSet = true;
  FRowChecksOf[0] = FScanExpressionTokens.get();
  FRowChecksOf[1] = FTempScanExpressionTokens.get();
  std::function<void(TKSDBExprToken*)> add = [&](TKSDBExprToken* node) {
    if (node->FTokenType == etBINARY && node->FTokenOperator == eoAND && node->FLeftExpToken != nullptr &&
        node->FRightExpToken != nullptr) {
      add(node->FLeftExpToken);
      add(node->FRightExpToken);
      return;
    }
    FRowChecks.push_back(CompileRowCheck(node));
  };
  for (TKSDBExprToken* tree : {FScanExpressionTokens.get(), FTempScanExpressionTokens.get()}) {
    if (tree != nullptr) add(tree);
  }
  for (TKSDBExprToken* term : FKeptRowTerms) FRowChecks.push_back(CompileRowCheck(term));
}

bool TKSDBQueryManager::RowCheckTrue(const TRowCheck& Check) {
  if (Check.Kind == TRowCheck::rkTree) return ConditionTrue(Check.Tree);
  const uint8_t* record = FSourceTables.front()->FCurRecordBuffer.data();
  const bool null = record[Check.Offset] == 0;
  const uint8_t* value = record + Check.Offset + 1;
  const uint8_t op = Check.Operator;
  auto stored = [&] {
    if (null) return std::string_view();
    const auto* p = reinterpret_cast<const char*>(value);
    return std::string_view(p, strnlen(p, Check.Size));
  };
  switch (Check.Kind) {
    case TRowCheck::rkText:
      // An ordering of text reads the stored text, NULL or not.
      if (op != eoEQ && op != eoNE) {
        return KSDBComparisonHolds(op, KSDBLocaleCompareStr(FLocaleID, stored(), Check.Text, false, 0));
      }
      if (null) return op == eoNE;
      return KSDBComparisonHolds(op, KSDBLocaleCompareStr(FLocaleID, stored(), Check.Text, false, 0));
    case TRowCheck::rkTextEqual: {
      if (null) return op == eoNE;
      const bool equal =
          KSDBLocaleCompareStr(FLocaleID, stored(), Check.Text, Check.CaseInsensitive, Check.PartialLength) == 0;
      return op == eoEQ ? equal : !equal;
    }
    default:
      break;
  }
  // A NULL column against a constant: only <> holds.
  if (null) return op == eoNE;
  switch (Check.Kind) {
    case TRowCheck::rkInteger:
      return KSDBComparisonHolds(op, RowCheckSign(RowCheckInteger(Check.ColumnType, value), Check.Integer));
    case TRowCheck::rkBoolean: {
      const bool same = (RowCheckInteger(Check.ColumnType, value) != 0) == (Check.Integer != 0);
      return op == eoEQ ? same : !same;
    }
    case TRowCheck::rkFloat:
      return KSDBComparisonHolds(op, RowCheckSign(RowCheckFloat(Check.ColumnType, value), Check.Float));
    default:
      return ConditionTrue(Check.Tree);
  }
}

bool TKSDBQueryManager::ScanConditionsPass() {
  if (!FRowChecksSet || FRowChecksOf[0] != FScanExpressionTokens.get() ||
      FRowChecksOf[1] != FTempScanExpressionTokens.get()) {
    CompileRowChecks();
  }
  for (const TRowCheck& check : FRowChecks) {
    if (!RowCheckTrue(check)) return false;
  }
  return true;
}

}  // namespace ksdb
