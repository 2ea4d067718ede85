/*
 * Walks an expression tree from the leaves up, gives the nodes their result type, subtype, size
 * and decimals, and raises an error where operands do not fit. VerifyExpression stores the three
 * mode flags and starts Verify, which sets the parent link, verifies the children, converts date
 * and time literals, checks the operands and then derives the result; function nodes branch off to
 * VerifyFunction. Untyped parameters take their type from a neighbour or from the function. The
 * tree is changed in place, so pointers to a node stay valid even when BooleanRewrite turns it
 * into a comparison.
 */
#include "engine/sql/ksdbexpr/typecheck.h"

#include <cstring>

#include "engine/sql/ksdbexpr/convert.h"
#include "engine/sql/ksdbexpr/glue.h"
#include "engine/sql/ksdbexpr/prepare.h"
#include "engine/sql/ksdbexpr/raise.h"
#include "engine/storage/ksdblb/text.h"

namespace ksdb {

namespace {

constexpr uint8_t S = KSDB_TYPE_STRING, D = KSDB_TYPE_DATE, B = KSDB_TYPE_BLOB,
                  BO = KSDB_TYPE_BOOLEAN, SI = KSDB_TYPE_SMALLINT, I = KSDB_TYPE_INTEGER,
                  F = KSDB_TYPE_FLOAT, BC = KSDB_TYPE_BCD, BY = KSDB_TYPE_BYTES,
                  TI = KSDB_TYPE_TIME, TS = KSDB_TYPE_TIMESTAMP, W = KSDB_TYPE_WORD,
                  VB = KSDB_TYPE_VARBYTES, LI = KSDB_TYPE_LARGEINT;

// These sets have no entry for currency or autoincrement, which are subtypes of FLOAT and INTEGER
// and are controlled by the subtype sets below.
constexpr TKSDBDataTypeSet kIntegral{SI, I, W, LI};
constexpr TKSDBDataTypeSet kNumeric{SI, I, W, LI, F, BC};
constexpr TKSDBDataTypeSet kAll{S, D, B, BO, SI, I, W, LI, F, BC, BY, TI, TS, VB};
constexpr TKSDBDataTypeSet kNone{};

// The numbers match the subtype column of the table in ExpectedTypesError: 21 Currency, 22 Memo,
// 26 Graphic, 29 AutoInc, 31 FixedChar and 50 GUID, with 0 for a plain type.
constexpr TKSDBSubTypeSet kSubAll{0, 21, 22, 26, 29, 31, 50};
constexpr TKSDBSubTypeSet kSubNumeric{0, 21, 29};
constexpr TKSDBSubTypeSet kSubIntegral{0, 29};
constexpr TKSDBSubTypeSet kSubString{0, 31, 50};
constexpr TKSDBSubTypeSet kSubStringBlob{0, 22, 31, 50};
constexpr TKSDBSubTypeSet kSubPlain{0};

bool IsIntegral(uint8_t t) { return kIntegral.Has(t); }
bool IsNumeric(uint8_t t) { return kNumeric.Has(t); }
// LARGEINT is left out, because it widens a result to LARGEINT where the smaller integers give
// INTEGER.
bool IsSmall(uint8_t t) { return t == SI || t == I || t == W; }

// The type of left <op> right by the pair tables (one direction).
uint8_t LookupResult(TKSDBExprOperator op, uint8_t l, uint8_t r) {
  switch (op) {
    case eoADD:
      if (l == S && r == S) return S;
      if ((l == S || l == B) && (r == S || r == B)) return B;
      if (l == D && IsIntegral(r)) return D;
      if (l == TI && IsIntegral(r)) return TI;
      if (l == TS && IsIntegral(r)) return TS;
      // Numeric addition shares the table of multiplication. SMALLINT + SMALLINT gives INTEGER,
      // INTEGER + LARGEINT gives LARGEINT, and INTEGER + BCD gives BCD, while BCD + FLOAT gives
      // FLOAT.
      [[fallthrough]];
    case eoMUL:
      if (IsSmall(l) && IsSmall(r)) return I;
      if (IsIntegral(l) && r == F) return F;
      if (IsIntegral(l) && r == BC) return BC;
      if ((IsSmall(l) && r == LI) || (l == LI && IsIntegral(r))) return LI;
      if (l == F && IsNumeric(r)) return F;
      if (l == BC && (IsIntegral(r) || r == BC)) return BC;
      if (l == BC && r == F) return F;
      return 0;
    case eoSUB:
      // A difference of two dates or two times is a plain INTEGER, while subtracting a date, time
      // or timestamp from a timestamp gives FLOAT. Taking an integer off keeps the left type.
      if (l == D && r == D) return I;
      if (l == D && IsIntegral(r)) return D;
      if (l == TI && r == TI) return I;
      if (l == TI && IsIntegral(r)) return TI;
      if (l == TS && (r == D || r == TI || r == TS)) return F;
      if (l == TS && IsIntegral(r)) return TS;
      if (IsIntegral(l) && r == F) return F;
      if (IsIntegral(l) && r == BC) return BC;
      if (IsSmall(l) && IsSmall(r)) return I;
      if ((IsSmall(l) && r == LI) || (l == LI && IsIntegral(r))) return LI;
      if (l == F && IsNumeric(r)) return F;
      if (l == BC && (IsIntegral(r) || r == BC)) return BC;
      if (l == BC && r == F) return F;
      return 0;
    case eoDIV:
      // Dividing two integers gives FLOAT, not an integer, so 7 / 2 does not lose its fraction by
      // type.
      if (IsIntegral(l) && (r == SI || r == I || r == F || r == W || r == LI)) return F;
      if (IsIntegral(l) && r == BC) return BC;
      if (l == F && IsNumeric(r)) return F;
      if (l == BC && (IsIntegral(r) || r == BC)) return BC;
      if (l == BC && r == F) return F;
      return 0;
    case eoMOD:
      if (IsSmall(l) && IsSmall(r)) return I;
      if (IsSmall(l) && r == LI) return LI;
      if (l == LI && IsIntegral(r)) return LI;
      return 0;
    case eoEQ:
    case eoNE:
    case eoGT:
    case eoLT:
    case eoGE:
    case eoLE:
    case eoAND:
    case eoOR:
      return BO;
    default:
      return 0;
  }
}

uint8_t BinaryResultType(TKSDBExprOperator op, uint8_t l, uint8_t r) {
  uint8_t t = LookupResult(op, l, r);
  // The swapped lookup lets the tables list INTEGER + DATE only as DATE + INTEGER. It would also
  // type INTEGER - DATE as DATE, so the operand check, which rejects that pair, has to run before
  // the result is used.
  if (t == 0) t = LookupResult(op, r, l);
  return t;
}

uint8_t BinaryResultSubType(TKSDBExprOperator op, const TKSDBExprToken* l, const TKSDBExprToken* r) {
  // A BLOB on the left, or a string followed by a BLOB, gives memo text, and this comes before the
  // money rules.
  if (op == eoADD && ((l->FDataType == S && r->FDataType == B) || l->FDataType == B)) {
    return KSDB_SUBTYPE_MEMO;
  }
  bool lMoney = l->FSubType == KSDB_SUBTYPE_MONEY, rMoney = r->FSubType == KSDB_SUBTYPE_MONEY;
  if (op == eoADD || op == eoMUL) {
    if ((lMoney && (r->FSubType == 0 || IsNumeric(r->FDataType))) ||
        (rMoney && (l->FSubType == 0 || IsNumeric(r->FDataType)))) {
      return KSDB_SUBTYPE_MONEY;
    }
  }
  if (op == eoSUB || op == eoDIV) {
    if ((lMoney || rMoney) && IsNumeric(r->FDataType)) return KSDB_SUBTYPE_MONEY;
  }
  return 0;
}

// Gives the storage size in bytes of a result type. Strings have no fixed size and take the one
// passed in.
int32_t SizeOfType(uint8_t t, int32_t largerString) {
  switch (t) {
    case S: return largerString;
    case D: case I: case TI: return 4;
    case B: case F: case TS: case LI: return 8;
    case BO: case SI: case W: return 2;
    case BC: return 34;
    default: return -1;
  }
}

bool IsStringOrBlob(uint8_t t) { return t == S || t == B; }

// "Like its operand": the operand's type and subtype (a BLOB gives memo)
// and size.
void LikeOperand(TKSDBExprToken* node, const TKSDBExprToken* operand) {
  node->FDataType = operand->FDataType;
  node->FSubType = operand->FDataType == B ? KSDB_SUBTYPE_MEMO : operand->FSubType;
  node->SetDataSize(operand->FDataSize);
}

// Clears the subtype, so a caller that wants another one must set it after this call, as the LIST
// case does with memo.
void SetResult(TKSDBExprToken* node, uint8_t type, int32_t size) {
  node->FDataType = type;
  node->FSubType = 0;
  node->SetDataSize(size);
  node->FDataDecimals = 0;
}

}  // namespace

// --- Errors ----------------------------------------------------------------

void TKSDBExpressionVerifier::ExpectedTypesError(TKSDBExprToken* t, TKSDBDataTypeSet types,
                                           TKSDBSubTypeSet subTypes) {
  struct Entry {
    const char* name;
    uint8_t type;
    int sub;  // -1: any subtype
  };
  static constexpr Entry kEntries[] = {
      {"FixedChar", S, 31}, {"GUID", S, 50},     {"String", S, 0},     {"Bytes", BY, -1},
      {"VarBytes", VB, -1}, {"Boolean", BO, -1}, {"SmallInt", SI, -1}, {"Word", W, -1},
      {"AutoInc", I, 29},   {"Integer", I, 0},   {"LargeInt", LI, -1}, {"Currency", F, 21},
      {"Float", F, 0},      {"BCD", BC, -1},     {"Date", D, -1},      {"Time", TI, -1},
      {"Timestamp", TS, -1}, {"Memo", B, 22},    {"Graphic", B, 26},   {"BLOB", B, 0},
  };
  // Builds the list in table order. Dates and times with plain subtypes give "NULL, Date, Time, or
  // Timestamp expression"; a single match, such as BOOLEAN, gives "NULL, Boolean expression".
  std::string text = "NULL";
  int count = 0;
  for (const auto& e : kEntries) {
    if (!types.Has(e.type)) continue;
    // A listed subtype must be allowed too, so INTEGER can appear as AutoInc, as Integer, as both
    // or not at all.
    if (e.sub >= 0 && !subTypes.Has(static_cast<uint8_t>(e.sub))) continue;
    text += ", ";
    text += e.name;
    ++count;
  }
  if (count >= 2) {
    // The names contain no blanks, so the last blank is the one in front of the last name.
    size_t blank = text.rfind(' ');
    text.replace(blank, 1, " or ");
  }
  text += " expression";
  ExpectedExpressionError(t, text);
}

void TKSDBExpressionVerifier::ExpectedExpressionError(TKSDBExprToken* t, const std::string& expected) {
  KSDBExprRaise(FErrorCode,
                "Expected " + expected + " but instead found " + t->FTokenLiteral + " in " + FErrorContext,
                t->FLine, t->FColumn, FErrorTableName, FErrorDBName);
}

void TKSDBExpressionVerifier::ExpectedTokenTypesError(TKSDBExprToken* t, TKSDBExprTokenTypeSet kinds) {
  static constexpr struct {
    TKSDBExprTokenType kind;
    const char* name;
  } kNames[] = {{etUNARY, "unary operator"},   {etBINARY, "binary operator"},
                {etCOMPARE, "compare operator"}, {etEXTBINARY, "extended binary operator"},
                {etFIELD, "column name"},       {etCONST, "constant value"},
                {etFUNC, "function name"}};
  std::vector<std::string> names;
  // Going through the name table on the outside fixes the order of the names whatever the order of
  // the set. A column and a constant give "column name, or constant value".
  for (const auto& n : kNames) {
    for (auto k : kinds) {
      if (k == n.kind) names.push_back(n.name);
    }
  }
  std::string text;
  for (size_t i = 0; i < names.size(); ++i) {
    if (i > 0) text += ", ";
    if (i > 0 && i + 1 == names.size()) text += "or ";
    text += names[i];
  }
  ExpectedExpressionError(t, text);
}

void TKSDBExpressionVerifier::GeneralError(int32_t line, int32_t column, const std::string& message) {
  KSDBExprRaise(FErrorCode, message + " in " + FErrorContext, line, column, FErrorTableName,
                FErrorDBName);
}

// Reports at the last token of the expression under t, falling back to t itself when none is
// found.
void TKSDBExpressionVerifier::GeneralError(TKSDBExprToken* t, const std::string& message) {
  TKSDBExprToken* last = FindLastExpressionToken(t);
  if (last == nullptr) last = t;
  GeneralError(last->FLine, last->FColumn, message);
}

// --- Checks ----------------------------------------------------------------

void TKSDBExpressionVerifier::CheckTypes(TKSDBExprToken* t, TKSDBDataTypeSet types, TKSDBSubTypeSet subs,
                                   bool allowUnknown) {
  // Type 0 means that no type is known yet; it passes only where the caller allows it.
  if (allowUnknown && t->FDataType == 0) return;
  // Type and subtype are tested independently of each other. A set of several types with several
  // subtypes therefore also accepts mixed pairs, and a caller that cares must split the check.
  if (types.Has(t->FDataType) && subs.Has(t->FSubType)) return;
  ExpectedTypesError(t, types, subs);
}

// Split by type because CheckTypes does not tie a subtype to its type: one combined check for
// strings and memos would also let a plain BLOB through, as its subtype 0 is valid for strings.
void TKSDBExpressionVerifier::CheckStringTypes(TKSDBExprToken* t, bool allowUnknown) {
  if (t->FDataType == S) {
    CheckTypes(t, {S}, kSubString, allowUnknown);
  } else {
    CheckTypes(t, {B}, {22}, allowUnknown);
  }
}

void TKSDBExpressionVerifier::CheckBlobTypes(TKSDBExprToken* t, bool allowUnknown) {
  CheckTypes(t, {B}, {0, 22, 26}, allowUnknown);
}

void TKSDBExpressionVerifier::CheckStringNumericDateTimeTypes(TKSDBExprToken* t, bool allowUnknown) {
  CheckTypes(t, kNumeric + TKSDBDataTypeSet{S, D, TI, TS}, {0, 21, 29, 31, 50}, allowUnknown);
}

// Integers count as conditions here, which suits IF and CASE. NOT, AND and OR are stricter and
// take BOOLEAN alone.
void TKSDBExpressionVerifier::CheckBooleanTypes(TKSDBExprToken* t, bool allowUnknown) {
  CheckTypes(t, kIntegral + TKSDBDataTypeSet{BO}, kSubIntegral, allowUnknown);
}

void TKSDBExpressionVerifier::CheckNumericTypes(TKSDBExprToken* t, bool allowUnknown) {
  CheckTypes(t, kNumeric, kSubNumeric, allowUnknown);
}

void TKSDBExpressionVerifier::CheckNumericDateTimeTypes(TKSDBExprToken* t, bool allowUnknown) {
  CheckTypes(t, kNumeric + TKSDBDataTypeSet{D, TI, TS}, kSubNumeric, allowUnknown);
}

void TKSDBExpressionVerifier::CheckIntegerTypes(TKSDBExprToken* t, bool allowUnknown) {
  CheckTypes(t, kIntegral, kSubIntegral, allowUnknown);
}

void TKSDBExpressionVerifier::CheckDateTimeTypes(TKSDBExprToken* t, bool allowUnknown) {
  CheckTypes(t, {D, TI, TS}, kSubPlain, allowUnknown);
}

// An integer column under NOT passes only if BooleanRewrite has already turned it into a
// comparison with TRUE, so the operand must be verified first and boolean transformation must be
// on.
void TKSDBExpressionVerifier::CheckUnaryTypes(TKSDBExprOperator op, TKSDBExprToken* left, bool allowUnknown) {
  if (op == eoNOT) {
    CheckTypes(left, {BO}, kSubPlain, allowUnknown);
  } else if (op == eoPLUS || op == eoMINUS) {
    CheckNumericTypes(left, allowUnknown);
  }
}

// With two parameters neither side can lend the other a type, so that is an error. Otherwise the
// parameter takes over from the other operand through CopyValue.
void TKSDBExpressionVerifier::CheckBinaryParamTypes(TKSDBExprToken* left, TKSDBExprToken* right) {
  if (left->FIsParameter && right->FIsParameter) GeneralError(left, "Cannot infer parameter type");
  if (left->FIsParameter) {
    left->CopyValue(*right);
  } else if (right->FIsParameter) {
    right->CopyValue(*left);
  }
}

// Only the left argument is filled from the right one. Two parameters in a row are not an error
// here, unlike in CheckBinaryParamTypes.
void TKSDBExpressionVerifier::CheckArgumentParamTypes(TKSDBExprToken* left, TKSDBExprToken* right) {
  if (left->FIsParameter) left->CopyValue(*right);
}

namespace {

// The right-operand check of = and <> by the left operand's type (also the
// base of the other comparisons and of string +).
struct RightRule {
  TKSDBDataTypeSet types;
  TKSDBSubTypeSet subs;
  bool check;
};

// The result depends on the right operand for text on the left: a string on the right is held to
// the string subtypes, while anything else is tested against strings and BLOBs together.
RightRule EqualityRight(const TKSDBExprToken* left, const TKSDBExprToken* right) {
  uint8_t l = left->FDataType;
  if (l == S || (l == B && left->FSubType == KSDB_SUBTYPE_MEMO)) {
    if (right->FDataType == S) return {{S}, kSubString, true};
    return {{S, B}, kSubStringBlob, true};
  }
  // The empty sets with check set to true refuse every typed right operand, so plain BLOBs and
  // graphics cannot be compared, unlike memos.
  if (l == B) return {kNone, {}, true};
  if (l == D || l == TS) return {{D, TS}, kSubPlain, true};
  if (l == TI) return {{TI}, kSubPlain, true};
  // BOOLEAN and the integer types are comparable in both directions, which the comparison with
  // TRUE built by BooleanRewrite relies on for integer columns. FLOAT and BCD do not accept
  // BOOLEAN.
  if (l == BO) return {kIntegral + TKSDBDataTypeSet{BO}, kSubIntegral, true};
  if (IsIntegral(l)) return {kNumeric + TKSDBDataTypeSet{BO}, kSubNumeric, true};
  if (l == F || l == BC) return {kNumeric, kSubNumeric, true};
  if (l == BY || l == VB) return {{BY, VB}, kSubPlain, true};
  // Reached when the left operand has no known type, which gives nothing to test the right one
  // against.
  return {kNone, {}, false};
}

}  // namespace

// Checks the left operand against what the operator takes, then picks the rule for the right
// operand from the left type. Result types are not set here; SetBinaryResult or the caller does
// that afterwards.
void TKSDBExpressionVerifier::CheckBinaryTypes(TKSDBExprOperator op, TKSDBExprToken* left,
                                         TKSDBExprToken* right, bool allowUnknown,
                                         bool setupParameters) {
  if (setupParameters) CheckBinaryParamTypes(left, right);
  // Read after the parameter step, so that an inferred type on the left already selects the right
  // rule.
  uint8_t l = left->FDataType;
  RightRule rule{kNone, {}, false};
  switch (op) {
    case eoEQ:
    case eoNE:
      CheckTypes(left, kAll, kSubAll, allowUnknown);
      rule = EqualityRight(left, right);
      break;
    case eoGT:
    case eoLT:
    case eoGE:
    case eoLE:
      // BOOLEAN is missing because booleans have no order, and so is subtype 26, graphics.
      CheckTypes(left, {S, D, B, SI, I, W, LI, F, BC, BY, TI, TS, VB}, {0, 21, 22, 29, 31, 50},
                 allowUnknown);
      // The numeric rule replaces the equality rule, which would let a BOOLEAN stand to the right
      // of an integer: 1 = TRUE passes, 1 > TRUE does not.
      if (IsNumeric(l)) {
        rule = {kNumeric, kSubNumeric, true};
      } else if (l == BY || l == VB) {
        rule.check = false;
      } else {
        rule = EqualityRight(left, right);
      }
      break;
    case eoAND:
    case eoOR:
      CheckTypes(left, {BO}, kSubPlain, allowUnknown);
      rule = {{BO}, kSubPlain, true};
      break;
    case eoADD:
      CheckTypes(left, kNumeric + TKSDBDataTypeSet{S, D, B, TI, TS}, {0, 21, 22, 29, 31, 50},
                 allowUnknown);
      if (l == S || l == B) {
        // Text may only be joined with text, which the equality rule already expresses: a string
        // plus an integer is refused.
        rule = EqualityRight(left, right);
      } else if (l == D || l == TI || l == TS) {
        rule = {kIntegral, kSubIntegral, true};
      } else if (IsIntegral(l)) {
        // An integer may come before a date, time or timestamp, so 1 + DATE works like DATE + 1.
        // FLOAT and BCD on the left do not get this.
        rule = {kNumeric + TKSDBDataTypeSet{D, TI, TS}, kSubNumeric, true};
      } else if (l == F || l == BC) {
        rule = {kNumeric, kSubNumeric, true};
      }
      break;
    case eoSUB:
      CheckTypes(left, kNumeric + TKSDBDataTypeSet{D, TI, TS}, kSubNumeric, allowUnknown);
      if (l == D) {
        // DATE - DATE and DATE - INTEGER pass, DATE - TIMESTAMP does not; a timestamp on the left
        // is wider and accepts all three date and time types.
        rule = {kIntegral + TKSDBDataTypeSet{D}, kSubIntegral, true};
      } else if (IsNumeric(l)) {
        rule = {kNumeric, kSubNumeric, true};
      } else if (l == TI) {
        rule = {kIntegral + TKSDBDataTypeSet{TI}, kSubIntegral, true};
      } else if (l == TS) {
        rule = {kIntegral + TKSDBDataTypeSet{D, TI, TS}, kSubIntegral, true};
      }
      break;
    case eoMUL:
    case eoDIV:
      CheckNumericTypes(left, allowUnknown);
      rule = {kNumeric, kSubNumeric, true};
      break;
    case eoMOD:
      CheckIntegerTypes(left, allowUnknown);
      rule = {kIntegral, kSubIntegral, true};
      break;
    default:
      return;
  }
  // An untyped left operand has passed its own check only because unknown types are allowed; the
  // right one is then left unchecked.
  if (l == 0 || !rule.check) return;
  CheckTypes(right, rule.types, rule.subs, allowUnknown);
}

// Checks that two values can share one result or parameter type, with left as the reference. It is
// close to the equality rule, but BLOBs are allowed to match each other here, since nothing is
// compared.
void TKSDBExpressionVerifier::CheckArgumentTypes(TKSDBExprToken* left, TKSDBExprToken* right,
                                           bool allowUnknown, bool setupParameters) {
  if (setupParameters) CheckArgumentParamTypes(left, right);
  CheckTypes(left, kAll, kSubAll, allowUnknown);
  uint8_t l = left->FDataType;
  if (l == 0) return;
  if (l == S) {
    if (right->FDataType == S) {
      CheckTypes(right, {S}, kSubString, allowUnknown);
    } else {
      CheckTypes(right, {S, B}, kSubStringBlob, allowUnknown);
    }
  } else if (l == D || l == TS) {
    CheckTypes(right, {D, TS}, kSubPlain, allowUnknown);
  } else if (l == B && left->FSubType != KSDB_SUBTYPE_MEMO) {
    // A plain or graphic BLOB on the left accepts a BLOB of each kind, while a memo on the left
    // accepts a string or another memo.
    CheckTypes(right, {B}, {0, 22, 26}, allowUnknown);
  } else if (l == B) {
    if (right->FDataType == S) {
      CheckTypes(right, {S}, kSubString, allowUnknown);
    } else {
      CheckTypes(right, {B}, {22}, allowUnknown);
    }
  } else if (l == BO) {
    CheckTypes(right, kIntegral + TKSDBDataTypeSet{BO}, kSubIntegral, allowUnknown);
  } else if (IsIntegral(l)) {
    CheckTypes(right, kNumeric + TKSDBDataTypeSet{BO}, kSubNumeric, allowUnknown);
  } else if (l == F || l == BC) {
    CheckTypes(right, kNumeric, kSubNumeric, allowUnknown);
  } else if (l == BY || l == VB) {
    CheckTypes(right, {BY, VB}, kSubPlain, allowUnknown);
  } else if (l == TI) {
    CheckTypes(right, {TI}, kSubPlain, allowUnknown);
  }
}

// dest carries the target type and source is the value to convert. Only date, time, boolean and
// numeric targets restrict the source; casts to strings, BLOBs and byte types pass once the target
// itself is valid.
void TKSDBExpressionVerifier::CheckCastTypes(TKSDBExprToken* source, TKSDBExprToken* dest, bool allowUnknown) {
  CheckTypes(dest, kAll, kSubAll, allowUnknown);
  uint8_t d = dest->FDataType;
  if (d == D) {
    // A date can be cut out of a timestamp but not made from a time; the TIME target below mirrors
    // this, and TIMESTAMP accepts both.
    CheckTypes(source, {S, D, BY, TS, VB}, {0, 31}, allowUnknown);
  } else if (d == BO || IsNumeric(d)) {
    CheckTypes(source, kNumeric + TKSDBDataTypeSet{S, BO, BY, VB}, {0, 21, 29, 31}, allowUnknown);
  } else if (d == TI) {
    CheckTypes(source, {S, BY, TI, TS, VB}, {0, 31}, allowUnknown);
  } else if (d == TS) {
    CheckTypes(source, {S, D, BY, TI, TS, VB}, {0, 31}, allowUnknown);
  }
}

void TKSDBExpressionVerifier::CheckFieldTokenType(TKSDBExprToken* t) {
  if (t->FTokenType != etFIELD) ExpectedTokenTypesError(t, {etFIELD});
}

void TKSDBExpressionVerifier::CheckConstantTokenType(TKSDBExprToken* t) {
  if (t->FTokenType != etCONST) ExpectedTokenTypesError(t, {etCONST});
}

void TKSDBExpressionVerifier::CheckFieldConstantTokenType(TKSDBExprToken* t) {
  if (t->FTokenType != etFIELD && t->FTokenType != etCONST) {
    ExpectedTokenTypesError(t, {etFIELD, etCONST});
  }
}

// --- Literals, parameters, rewrites ---------------------------------------

void TKSDBExpressionVerifier::VerifyDateTimeLiteral(TKSDBExprToken* left, TKSDBExprToken* right) {
  uint8_t l = left->FDataType;
  if (l != D && l != TI && l != TS) return;
  if (right->FTokenType != etCONST || right->FDataType != S || right->FIsParameter) return;
  if (!right->FIsNull) {
    uint8_t buffer[kKSDBConvertBufferSize] = {};
    // Copies one byte less than the buffer holds, so the zeroed last byte still ends the text. The
    // conversion then replaces the text in this buffer by the binary value.
    std::memcpy(buffer, right->Value(), std::min<size_t>(std::strlen(reinterpret_cast<char*>(right->Value())),
                                                        sizeof(buffer) - 1));
    // Nothing in the node has changed up to here, so the error still quotes the original literal.
    if (!KSDBConvertDateTimeLiteral(reinterpret_cast<char*>(buffer), l)) ExpectedTypesError(right, {D, TI, TS}, kSubPlain);
    // The node is resized only after its text was copied out. Its buffer is then cleared, so no
    // characters of the old literal remain behind the 4 or 8 bytes of the new value.
    right->SetDataSize(left->FDataSize);
    std::memset(right->Value(), 0, static_cast<size_t>(right->ValueBufferSize()));
    std::memcpy(right->Value(), buffer, l == TS ? 8 : 4);
  } else {
    // A NULL constant has no text to convert and just takes on the type and size with zeroed
    // bytes.
    right->SetDataSize(left->FDataSize);
    std::memset(right->Value(), 0, static_cast<size_t>(right->ValueBufferSize()));
  }
  right->FDataType = l;
  right->FSubType = 0;
  right->FDataDecimals = left->FDataDecimals;
}

// Does nothing for a missing argument or for one that is not a parameter, so callers can pass
// optional arguments without testing them.
void TKSDBExpressionVerifier::ParamType(TKSDBExprToken* t, uint8_t type, int32_t size) {
  if (t == nullptr || !t->FIsParameter) return;
  t->FDataType = type;
  t->FSubType = 0;
  t->SetDataSize(size);
  t->FDataDecimals = 0;
}

// Wraps a bare boolean or integer condition in a comparison: Active AND X > 1 becomes (Active =
// TRUE) AND X > 1. The node itself becomes the = node and its old content moves to a new left
// child, so the parent's link needs no change.
void TKSDBExpressionVerifier::BooleanRewrite(TKSDBExprToken* t) {
  if (!FTransformBooleans) return;
  uint8_t type = t->FDataType;
  if (type != BO && !IsIntegral(type)) return;
  TKSDBExprToken* parent = t->FUpperExpToken;
  // Only the root and the operands of NOT, AND and OR stand as conditions. The copy made below
  // sits under =, so walking the tree a second time does not wrap it again.
  if (parent != nullptr && !(parent->FTokenType == etUNARY && parent->FTokenOperator == eoNOT) &&
      !(parent->FTokenType == etBINARY &&
        (parent->FTokenOperator == eoAND || parent->FTokenOperator == eoOR))) {
    return;
  }
  auto* copy = new TKSDBExprToken();
  KSDBExprCopyToken(copy, *t);
  // KSDBExprCopyToken leaves out the position and the function definition, so they are carried
  // over by hand; without the position, later errors would point to the wrong place.
  copy->FLine = t->FLine;
  copy->FColumn = t->FColumn;
  copy->FFunctionDefinition = t->FFunctionDefinition;
  copy->FUpperExpToken = t;
  auto* trueConst = new TKSDBExprToken();
  trueConst->FTokenLiteral = "TRUE";
  trueConst->FTokenType = etCONST;
  trueConst->FDataType = BO;
  trueConst->SetDataSize(2);
  // TRUE is stored as a 16-bit 1, matching the 2-byte size of BOOLEAN.
  KSDBWriteValue<uint16_t>(trueConst->Value(), 1);
  trueConst->FLine = t->FLine;
  trueConst->FColumn = t->FColumn;
  trueConst->FUpperExpToken = t;
  // Children now hang under the copy.
  if (copy->FLeftExpToken != nullptr) copy->FLeftExpToken->FUpperExpToken = copy;
  if (copy->FRightExpToken != nullptr) copy->FRightExpToken->FUpperExpToken = copy;
  for (auto* a : copy->FArgumentExpTokens) {
    if (a != nullptr) a->FUpperExpToken = copy;
  }
  t->FTokenLiteral = "=";
  t->FTokenType = etBINARY;
  t->FTokenOperator = eoEQ;
  t->FDataType = BO;
  t->FSubType = 0;
  t->SetDataSize(2);
  t->FDataDecimals = 0;
  // The parameter flag and the field name now belong to the copy; kept here, they would make the
  // comparison look like a parameter or a column.
  t->FIsParameter = false;
  t->FIsNull = false;
  t->FFieldName.clear();
  t->FSourceAlias.clear();
  t->FFieldNumber = 0;
  // The copy holds the argument nodes now. Leaving them here as well would put them in the tree
  // twice, and freeing the tree would free them twice.
  t->FArgumentExpTokens.clear();
  t->FLeftExpToken = copy;
  t->FRightExpToken = trueConst;
}

// Brings the arguments from start onward to one type and gives it to the function. IF and IFNULL
// start at 1, which leaves their first argument out of the comparison; name is used in the error
// text alone.
void TKSDBExpressionVerifier::Agreement(TKSDBExprToken* t, int32_t start, const char* name) {
  int32_t n = KSDBArgCount(t);
  bool anyValue = false;
  for (int32_t i = start; i < n; ++i) {
    TKSDBExprToken* a = t->GetArgumentExpToken(i);
    if (a != nullptr && !a->FIsNull) anyValue = true;
  }
  // NULL constants carry no type of their own, so at least one argument has to supply it.
  if (!anyValue) {
    TKSDBExprToken* first = t->GetArgumentExpToken(start);
    GeneralError(first != nullptr ? first : t, std::string("At least one of the ") + name +
                                                   " expression arguments must be a non-NULL value");
  }
  // Compares neighbours only, so n arguments take n - 1 checks. Literals are converted in both
  // directions first, and unknown types are allowed whatever mode the walk runs in.
  for (int32_t i = start; i + 1 < n; ++i) {
    TKSDBExprToken* a = t->GetArgumentExpToken(i);
    TKSDBExprToken* b = t->GetArgumentExpToken(i + 1);
    VerifyDateTimeLiteral(a, b);
    VerifyDateTimeLiteral(b, a);
    CheckArgumentTypes(a, b, true, FSetupParameters);
  }
  TKSDBExprToken* first = t->GetArgumentExpToken(start);
  t->FDataType = first->FDataType;
  t->FSubType = first->FSubType;
  t->SetDataSize(first->FDataSize);
  t->FDataDecimals = first->FDataDecimals;
  for (int32_t i = start; i < n; ++i) {
    TKSDBExprToken* a = t->GetArgumentExpToken(i);
    // A larger size or more decimals takes over the whole type, not just the size: INTEGER (4)
    // followed by FLOAT (8) gives FLOAT, and strings of size 11 and 21 give 21. On a tie the
    // earlier argument stays.
    if (a->FDataSize > t->FDataSize || a->FDataDecimals > t->FDataDecimals) {
      t->FDataType = a->FDataType;
      t->FSubType = a->FSubType;
      t->SetDataSize(a->FDataSize);
      t->FDataDecimals = a->FDataDecimals;
    }
  }
  // Comes last because it reads the settled result type and may replace the function node by a
  // comparison.
  BooleanRewrite(t);
}

void TKSDBExpressionVerifier::SetBinaryResult(TKSDBExprToken* t) {
  TKSDBExprToken* l = t->FLeftExpToken;
  TKSDBExprToken* r = t->FRightExpToken;
  TKSDBExprOperator op = t->FTokenOperator;
  uint8_t type = BinaryResultType(op, l->FDataType, r->FDataType);
  t->FSubType = BinaryResultSubType(op, l, r);
  // No type means that an operand is still unknown; type, size and decimals of the node are left
  // as they were.
  if (type == 0) return;
  t->FDataType = type;
  if (op == eoADD && IsStringOrBlob(l->FDataType) && IsStringOrBlob(r->FDataType)) {
    // Both sizes include a terminator and the joined text needs one, so 'abc' (4) plus 'de' (3)
    // gives 6.
    t->SetDataSize(l->FDataSize + r->FDataSize - 1);
    t->FDataDecimals = 0;
    return;
  }
  t->SetDataSize(SizeOfType(type, std::max(l->FDataSize, r->FDataSize)));
  // BCD alone keeps decimals, taking the larger number of the two operands.
  t->FDataDecimals = type == BC ? std::max(l->FDataDecimals, r->FDataDecimals) : 0;
}

// Unknown types are refused because the value is read right away: a length or scale must have its
// value during verification.
int32_t TKSDBExpressionVerifier::SizeArgument(TKSDBExprToken* t) {
  CheckIntegerTypes(t, false);
  return GetNumericValueAsInteger(t->FDataType, t->Value());
}

// Sets the size of the CAST target, whose type the node already carries. Argument 0 is the value,
// argument 1 the length and argument 2 the scale; the last two may be missing.
void TKSDBExpressionVerifier::VerifyDataTypeToken(TKSDBExprToken* t) {
  TKSDBExprToken* source = t->GetArgumentExpToken(0);
  TKSDBExprToken* length = t->GetArgumentExpToken(1);
  TKSDBExprToken* scale = t->GetArgumentExpToken(2);
  const std::string lengthMessage =
      "Length argument must be greater than 0 and less than or equal to 512";
  switch (t->FDataType) {
    case S:
      if (t->FSubType == KSDB_SUBTYPE_GUID) {
        t->SetDataSize(39);
      } else if (length != nullptr) {
        int32_t n = SizeArgument(length);
        // The doubling is done in 64 bits so that a huge length cannot overflow before the limit
        // is tested. A wide length of 256 counts as 512 and passes, 257 counts as 514 and fails.
        int64_t chars = t->FSubType == KSDB_SUBTYPE_WIDE ? int64_t{2} * n : n;
        if (chars < 1 || chars > 512) GeneralError(t, lengthMessage);
        t->SetDataSize(n + 1);
      } else {
        // Without a length the target takes the size of the source, or 10 when there is no source.
        t->SetDataSize(source != nullptr ? source->FDataSize : 10);
      }
      break;
    case D: case I: case TI: t->SetDataSize(4); break;
    case BO: case SI: case W: t->SetDataSize(2); break;
    case F: case TS: case LI: t->SetDataSize(8); break;
    case B:
      if (source != nullptr) t->SetDataSize(source->FDataSize);
      break;
    case BC:
      t->SetDataSize(34);
      // The scale is read only when a length was given too, and the length itself is not used,
      // since BCD has a fixed size of 34.
      if (length != nullptr && scale != nullptr) {
        int32_t d = SizeArgument(scale);
        if (d < 0 || d > 4) {
          GeneralError(scale,
                       "Scale argument must be an integer less than or equal to 4 but greater than or "
                       "equal to 0");
        }
        t->FDataDecimals = static_cast<uint8_t>(d);
      }
      break;
    case BY:
    case VB: {
      int32_t n;
      if (length != nullptr) {
        n = SizeArgument(length);
      } else {
        n = source != nullptr ? source->FDataSize : 10;
      }
      // The limit also covers a size taken over from the source. No terminator is added, unlike
      // for strings.
      if (n < 1 || n > 512) GeneralError(t, lengthMessage);
      t->SetDataSize(n);
      break;
    }
    default:
      break;
  }
}

// --- The walk --------------------------------------------------------------

void TKSDBExpressionVerifier::VerifyExpression(TKSDBExprToken* expression, bool transformBooleans,
                                         bool allowUnknownTypes, bool setupParameters) {
  // The flags stay in members for the whole recursion, so a nested call to VerifyExpression would
  // change the mode of the outer walk.
  FTransformBooleans = transformBooleans;
  FAllowUnknownTypes = allowUnknownTypes;
  FSetupParameters = setupParameters;
  if (expression != nullptr) Verify(expression, nullptr);
}

void TKSDBExpressionVerifier::Verify(TKSDBExprToken* t, TKSDBExprToken* parent) {
  if (t == nullptr) return;
  // Set before the node is examined, because BooleanRewrite decides by the parent's operator. The
  // root gets a null parent and so counts as a condition.
  t->FUpperExpToken = parent;
  const bool unknown = FAllowUnknownTypes;
  switch (t->FTokenType) {
    case etUNARY: {
      TKSDBExprToken* operand = t->FLeftExpToken;
      // The operand goes first: the rewrite of a bare condition under NOT has to happen before its
      // type is checked.
      Verify(operand, t);
      operand = t->FLeftExpToken;
      CheckUnaryTypes(t->FTokenOperator, operand, unknown);
      if (t->FTokenOperator == eoNOT) {
        t->FDataType = BO;
        t->FSubType = 0;
      } else {
        t->FDataType = operand->FDataType;
        t->FSubType = operand->FSubType;
      }
      t->SetDataSize(operand->FDataSize);
      t->FDataDecimals = operand->FDataDecimals;
      break;
    }
    case etBINARY: {
      Verify(t->FLeftExpToken, t);
      Verify(t->FRightExpToken, t);
      // Runs once both sides have their types, since a column's type may come from FOnVerifyField,
      // and before the check, so that a date column can be compared with a quoted date.
      VerifyDateTimeLiteral(t->FLeftExpToken, t->FRightExpToken);
      VerifyDateTimeLiteral(t->FRightExpToken, t->FLeftExpToken);
      CheckBinaryTypes(t->FTokenOperator, t->FLeftExpToken, t->FRightExpToken, unknown, FSetupParameters);
      SetBinaryResult(t);
      break;
    }
    case etEXTBINARY: {
      for (int32_t i = 0; i < KSDBArgCount(t); ++i) {
        // Missing operands are reported before the code below uses the arguments unchecked.
        if (t->GetArgumentExpToken(i) == nullptr) ExpectedExpressionError(t, "expression");
      }
      TKSDBExprToken* a0 = t->GetArgumentExpToken(0);
      if (t->FTokenOperator == eoLIKE || t->FTokenOperator == eoNOTLIKE) {
        for (auto* a : t->FArgumentExpTokens) Verify(a, t);
        // A parameter as value or pattern takes its type from the other one, before the string
        // check looks at both.
        if (FSetupParameters) CheckBinaryParamTypes(a0, t->GetArgumentExpToken(1));
        for (auto* a : t->FArgumentExpTokens) CheckStringTypes(a, unknown);
      } else {
        Verify(a0, t);
        for (int32_t i = 1; i < KSDBArgCount(t); ++i) {
          TKSDBExprToken* a = t->GetArgumentExpToken(i);
          Verify(a, t);
          VerifyDateTimeLiteral(a0, a);
          VerifyDateTimeLiteral(a, a0);
          // The remaining extended operators test their arguments one by one against the first, by
          // the rules of =. A literal in first place is converted as soon as a date or time
          // argument follows.
          CheckBinaryTypes(eoEQ, a0, a, unknown, FSetupParameters);
        }
      }
      SetResult(t, BO, 2);
      break;
    }
    case etFIELD:
      // The star stands for no single column and is not looked up. The callback comes before
      // BooleanRewrite, which needs the column's type.
      if (t->FFieldName != "*" && FOnVerifyField) {
        if (!FOnVerifyField(t)) ExpectedTokenTypesError(t, {etFIELD});
      }
      BooleanRewrite(t);
      break;
    case etCONST:
      BooleanRewrite(t);
      break;
    case etFUNC:
      VerifyFunction(t);
      break;
    default:
      break;
  }
}

// Works in three steps: parameters get the type the function expects, the arguments are verified,
// and the second switch checks them and sets the result. A function without an entry in the second
// switch keeps the type it came with.
void TKSDBExpressionVerifier::VerifyFunction(TKSDBExprToken* t) {
  const bool unknown = FAllowUnknownTypes;
  auto arg = [&](int32_t i) { return t->GetArgumentExpToken(i); };
  // Raises when one of the first count arguments is missing. Optional arguments are not covered
  // and are tested for null where they are used.
  auto need = [&](int32_t count) {
    for (int32_t i = 0; i < count; ++i) {
      if (arg(i) == nullptr) ExpectedExpressionError(t, "expression");
    }
  };
  TKSDBExprOperator op = t->FTokenOperator;
  // Fixed parameter types first, then every argument is verified in order.
  switch (op) {
    case eoUPPER: case eoLOWER: case eoLENGTH: case eoLASTAUTOINC: case eoIDENTCURRENT:
      ParamType(arg(0), S, 512);
      break;
    case eoSUBSTRING:
      ParamType(arg(0), S, 512);
      ParamType(arg(1), I, 4);
      ParamType(arg(2), I, 4);
      break;
    case eoREPLACE:
      ParamType(arg(0), S, 512);
      ParamType(arg(1), S, 512);
      ParamType(arg(2), S, 512);
      break;
    case eoPOS: case eoOCCURS: case eoTRIMLEADING: case eoTRIMTRAILING: case eoTRIMBOTH: case eoCONCAT:
      ParamType(arg(0), S, 512);
      ParamType(arg(1), S, 512);
      break;
    case eoLEFT: case eoRIGHT: case eoREPEAT:
      ParamType(arg(0), S, 512);
      ParamType(arg(1), I, 4);
      break;
    case eoTEXTSEARCH: case eoTEXTOCCURS:
      ParamType(arg(0), S, 512);
      break;
    case eoMSECSYEARS: case eoMSECSDAYS: case eoMSECSHOURS: case eoMSECSMINS: case eoMSECSSECS:
    case eoMSECSMSECS:
      ParamType(arg(0), LI, 8);
      break;
    case eoABS: case eoACOS: case eoASIN: case eoATAN: case eoCOS: case eoCOT: case eoDEGREES:
    case eoEXP: case eoLOG: case eoLOG10: case eoRADIANS: case eoSIN: case eoSQRT: case eoTAN:
    case eoCEILING: case eoFLOOR: case eoSIGN:
      ParamType(arg(0), F, 8);
      break;
    case eoATAN2: case eoPOWER:
      ParamType(arg(0), F, 8);
      ParamType(arg(1), F, 8);
      break;
    case eoROUND: case eoTRUNCATE:
      ParamType(arg(0), F, 8);
      ParamType(arg(1), I, 4);
      break;
    case eoRAND:
      ParamType(arg(0), I, 4);
      break;
    default:
      // The range test relies on the EXTRACT operators being numbered without other operators
      // between them; the default branch of the second switch does the same.
      if (op >= eoEXTRACTYEAR && op <= eoEXTRACTMSECOND) ParamType(arg(0), TS, 8);
      break;
  }
  for (int32_t i = 0; i < KSDBArgCount(t); ++i) Verify(arg(i), t);

  switch (op) {
    case eoSUM:
    case eoRUNSUM:
    case eoAVG: {
      need(1);
      TKSDBExprToken* a = arg(0);
      if (op == eoAVG) {
        CheckNumericDateTimeTypes(a, unknown);
      } else {
        CheckNumericTypes(a, unknown);
      }
      // The sum gets a wider type than its input: SMALLINT and WORD give INTEGER, and INTEGER
      // gives LARGEINT. Other known types stay as they are, and an unknown one becomes FLOAT.
      if (a->FDataType == SI || a->FDataType == W) {
        SetResult(t, I, 4);
      } else if (a->FDataType == I) {
        SetResult(t, LI, 8);
      } else if (a->FDataType != 0) {
        t->FDataType = a->FDataType;
        t->FSubType = a->FSubType;
        t->SetDataSize(a->FDataSize);
        t->FDataDecimals = a->FDataDecimals;
      } else {
        SetResult(t, F, 8);
      }
      break;
    }
    case eoCOUNT:
      SetResult(t, I, 4);
      break;
    case eoMIN:
    case eoMAX: {
      need(1);
      TKSDBExprToken* a = arg(0);
      CheckStringNumericDateTimeTypes(a, unknown);
      if (a->FDataType != 0) {
        t->FDataType = a->FDataType;
        // The largest value of an autoincrement column is an ordinary integer, so that subtype is
        // dropped while others, such as currency, are kept.
        t->FSubType = a->FSubType == KSDB_SUBTYPE_AUTOINC ? 0 : a->FSubType;
        t->SetDataSize(a->FDataSize);
        t->FDataDecimals = a->FDataDecimals;
      } else {
        SetResult(t, F, 8);
      }
      break;
    }
    case eoSTDDEV:
      need(1);
      CheckNumericTypes(arg(0), unknown);
      SetResult(t, F, 8);
      break;
    case eoLIST:
      need(1);
      for (auto* a : t->FArgumentExpTokens) CheckStringTypes(a, unknown);
      SetResult(t, B, 8);
      // Has to follow SetResult, which clears the subtype.
      t->FSubType = KSDB_SUBTYPE_MEMO;
      break;
    case eoUPPER:
    case eoLOWER:
      need(1);
      CheckStringTypes(arg(0), unknown);
      LikeOperand(t, arg(0));
      t->FDataDecimals = 0;
      break;
    case eoSUBSTRING:
      need(2);
      CheckStringTypes(arg(0), unknown);
      CheckIntegerTypes(arg(1), unknown);
      if (arg(2) != nullptr) CheckIntegerTypes(arg(2), unknown);
      LikeOperand(t, arg(0));
      break;
    case eoREPLACE:
      need(3);
      for (int i = 0; i < 3; ++i) CheckStringTypes(arg(i), unknown);
      // The result is typed and sized like the third argument, not the first, although the
      // replacement may change the length.
      LikeOperand(t, arg(2));
      break;
    case eoPOS:
    case eoOCCURS:
      need(2);
      CheckStringTypes(arg(0), unknown);
      CheckStringTypes(arg(1), unknown);
      SetResult(t, I, 4);
      break;
    case eoTRIMLEADING:
    case eoTRIMTRAILING:
    case eoTRIMBOTH:
      need(2);
      CheckStringTypes(arg(0), unknown);
      CheckStringTypes(arg(1), unknown);
      // The trimmed text is argument 1, which is why the result is modelled on that one.
      LikeOperand(t, arg(1));
      break;
    case eoLENGTH:
      need(1);
      CheckStringTypes(arg(0), unknown);
      SetResult(t, I, 4);
      break;
    case eoLEFT:
    case eoRIGHT:
    case eoREPEAT:
      need(2);
      CheckStringTypes(arg(0), unknown);
      CheckIntegerTypes(arg(1), unknown);
      LikeOperand(t, arg(0));
      // Only a constant count is known now. Repeating 'ab' (size 3) 4 times needs (3 - 1) * 4 + 1
      // = 9 bytes; a count below 1 is sized as 1, and other counts leave the operand's size.
      if (op == eoREPEAT && arg(1)->FTokenType == etCONST && !arg(1)->FIsNull &&
          !arg(1)->FIsParameter) {
        int32_t count = GetNumericValueAsInteger(arg(1)->FDataType, arg(1)->Value());
        if (count < 1) count = 1;
        t->SetDataSize((arg(0)->FDataSize - 1) * count + 1);
      }
      break;
    case eoCONCAT: {
      need(2);
      CheckStringTypes(arg(0), unknown);
      CheckStringTypes(arg(1), unknown);
      // Uses the rules of +, so a string joined with a BLOB gives a memo. If the types are not
      // known, a string is assumed.
      uint8_t type = BinaryResultType(eoADD, arg(0)->FDataType, arg(1)->FDataType);
      t->FDataType = type != 0 ? type : S;
      t->FSubType = BinaryResultSubType(eoADD, arg(0), arg(1));
      t->SetDataSize(arg(0)->FDataSize + arg(1)->FDataSize - 1);
      t->FDataDecimals = 0;
      break;
    }
    case eoCAST: {
      need(1);
      TKSDBExprToken* a = arg(0);
      // Sizes first, so that a bad length is reported as such.
      VerifyDataTypeToken(t);
      // Parameters and NULL constants have no source type worth checking and may be cast to every
      // valid target.
      if (!a->FIsParameter && !(a->FTokenType == etCONST && a->FIsNull)) CheckCastTypes(a, t, unknown);
      BooleanRewrite(t);
      break;
    }
    case eoMSECSYEARS: case eoMSECSDAYS: case eoMSECSHOURS: case eoMSECSMINS: case eoMSECSSECS:
    case eoMSECSMSECS:
      need(1);
      CheckNumericTypes(arg(0), unknown);
      SetResult(t, I, 4);
      break;
    case eoIF:
      need(3);
      // The condition is checked apart from the two results, which alone decide the type of the
      // function.
      CheckBooleanTypes(arg(0), unknown);
      Agreement(t, 1, "IF");
      break;
    case eoCOALESCE:
      need(1);
      Agreement(t, 0, "COALESCE");
      break;
    case eoIFNULL:
      need(3);
      Agreement(t, 1, "IFNULL");
      break;
    case eoNULLIF:
      need(2);
      Agreement(t, 0, "NULLIF");
      // Adds a BOOLEAN constant as third argument when there are exactly two. Being in the
      // argument list, it is freed with the tree.
      if (KSDBArgCount(t) == 2) {
        auto* work = new TKSDBExprToken();
        work->FTokenType = etCONST;
        work->FDataType = BO;
        work->SetDataSize(2);
        work->FLine = t->FLine;
        work->FColumn = t->FColumn;
        work->FUpperExpToken = t;
        t->FArgumentExpTokens.push_back(work);
      }
      break;
    case eoCASE: {
      need(2);
      // The arguments were verified in the loop above, so argument 1 already has its final type
      // and size and CASE just takes them over.
      TKSDBExprToken* results = arg(1);
      t->FDataType = results->FDataType;
      t->FSubType = results->FSubType;
      t->SetDataSize(results->FDataSize);
      t->FDataDecimals = results->FDataDecimals;
      break;
    }
    case eoCASEOPTION:
      for (auto* a : t->FArgumentExpTokens) CheckBooleanTypes(a, unknown);
      break;
    case eoCASERESULT:
      need(1);
      Agreement(t, 0, "CASE..THEN");
      break;
    case eoABS:
      need(1);
      CheckNumericTypes(arg(0), unknown);
      t->FDataType = arg(0)->FDataType;
      t->FSubType = arg(0)->FSubType;
      t->SetDataSize(arg(0)->FDataSize);
      t->FDataDecimals = arg(0)->FDataDecimals;
      break;
    case eoROUND:
    case eoTRUNCATE:
      need(1);
      CheckNumericTypes(arg(0), unknown);
      if (arg(1) != nullptr) CheckIntegerTypes(arg(1), unknown);
      t->FDataType = arg(0)->FDataType;
      t->FSubType = arg(0)->FSubType;
      t->SetDataSize(arg(0)->FDataSize);
      t->FDataDecimals = arg(0)->FDataDecimals;
      break;
    case eoMOD: {
      need(2);
      CheckIntegerTypes(arg(0), unknown);
      CheckIntegerTypes(arg(1), unknown);
      CheckBinaryTypes(eoMOD, arg(0), arg(1), unknown, FSetupParameters);
      uint8_t type = BinaryResultType(eoMOD, arg(0)->FDataType, arg(1)->FDataType);
      t->FDataType = type;
      t->FSubType = BinaryResultSubType(eoMOD, arg(0), arg(1));
      // MOD gives LARGEINT as soon as one operand is LARGEINT, otherwise INTEGER, so the size is 8
      // or 4.
      t->SetDataSize(type == LI ? 8 : 4);
      t->FDataDecimals = 0;
      break;
    }
    case eoACOS: case eoASIN: case eoATAN: case eoCOS: case eoCOT: case eoDEGREES: case eoEXP:
    case eoLOG: case eoLOG10: case eoRADIANS: case eoSIN: case eoSQRT: case eoTAN:
      need(1);
      CheckNumericTypes(arg(0), unknown);
      SetResult(t, F, 8);
      break;
    case eoATAN2:
    case eoPOWER:
      need(2);
      CheckNumericTypes(arg(0), unknown);
      CheckNumericTypes(arg(1), unknown);
      SetResult(t, F, 8);
      break;
    case eoCEILING:
    case eoFLOOR:
      need(1);
      CheckNumericTypes(arg(0), unknown);
      // Whole numbers from FLOAT input can exceed 32 bits, which LARGEINT leaves room for.
      SetResult(t, LI, 8);
      break;
    case eoPI:
      SetResult(t, F, 8);
      break;
    case eoRAND:
      if (arg(0) != nullptr) CheckIntegerTypes(arg(0), unknown);
      SetResult(t, F, 8);
      break;
    case eoSIGN:
      need(1);
      CheckNumericTypes(arg(0), unknown);
      SetResult(t, I, 4);
      break;
    case eoTEXTSEARCH:
    case eoTEXTOCCURS:
      need(2);
      CheckStringTypes(arg(0), unknown);
      CheckStringTypes(arg(1), unknown);
      // The second argument must be a column as well as text; an expression that yields a string
      // is refused.
      CheckFieldTokenType(arg(1));
      if (op == eoTEXTSEARCH) {
        SetResult(t, BO, 2);
        BooleanRewrite(t);
      } else {
        SetResult(t, I, 4);
      }
      break;
    case eoLASTAUTOINC:
    case eoIDENTCURRENT:
      need(1);
      CheckStringTypes(arg(0), unknown);
      // The name must be a constant, so that FOnTableReference can be given the node during
      // verification. The callback is skipped when the node already has a data source.
      CheckConstantTokenType(arg(0));
      SetResult(t, I, 4);
      if (t->FDataSource == nullptr && FOnTableReference) FOnTableReference(t);
      break;
    case eoCUSTOMFUNC: {
      TKSDBExprCustomFunction custom;
      // An unknown name ends the checks without an error, and the node keeps its type.
      if (!KSDBExprFindCustomFunction(t->FTokenLiteral, custom)) break;
      for (int32_t i = 0; i < KSDBArgCount(t) && i < custom.ParamCount; ++i) {
        TKSDBExprToken* a = arg(i);
        if (a == nullptr) continue;
        // A temporary node plays the declared parameter, so the ordinary argument rules can be
        // used. It borrows position and literal from the real argument for error messages and is
        // not linked into the tree. Arguments beyond the declared count are not checked.
        TKSDBExprToken work;
        KSDBExprCustomFunctionParam(custom.Definition, i, work.FDataType, work.FSubType);
        work.FLine = a->FLine;
        work.FColumn = a->FColumn;
        work.FTokenLiteral = a->FTokenLiteral;
        CheckArgumentTypes(&work, a, true, false);
      }
      BooleanRewrite(t);
      break;
    }
    default:
      if (op >= eoEXTRACTYEAR && op <= eoEXTRACTMSECOND) {
        need(1);
        TKSDBExprToken* a = arg(0);
        // EXTRACT has no second operand to tell what a quoted literal means, so DATE, TIME and
        // TIMESTAMP are tried in that order and the first that converts is kept.
        if (a->FDataType == S && a->FTokenType == etCONST && !a->FIsNull && !a->FIsParameter) {
          const uint8_t tries[] = {D, TI, TS};
          bool done = false;
          for (uint8_t type : tries) {
            // The buffer is filled afresh for each attempt because the conversion works in place.
            // Copying one byte less than its size keeps the text terminated.
            uint8_t buffer[kKSDBConvertBufferSize] = {};
            std::strncpy(reinterpret_cast<char*>(buffer), reinterpret_cast<const char*>(a->Value()),
                         sizeof(buffer) - 1);
            if (KSDBConvertDateTimeLiteral(reinterpret_cast<char*>(buffer), type)) {
              a->FDataType = type;
              a->FSubType = 0;
              a->SetDataSize(type == TS ? 8 : 4);
              std::memset(a->Value(), 0, static_cast<size_t>(a->ValueBufferSize()));
              std::memcpy(a->Value(), buffer, type == TS ? 8 : 4);
              done = true;
              break;
            }
          }
          if (!done) ExpectedTypesError(a, {D, TI, TS}, kSubPlain);
        }
        // Checks the type after a possible conversion, so literals and columns go through the same
        // test.
        CheckDateTimeTypes(a, unknown);
        SetResult(t, I, 4);
      }
      break;
  }
}

}  // namespace ksdb
