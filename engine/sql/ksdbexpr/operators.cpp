/*
 * Computes unary, binary and string-comparison operators on typed expression nodes and writes the
 * answer into a result node. The public functions settle NULL operands and zero divisors where the
 * operator calls for it, then hand over to helpers that choose the arithmetic by the pair of
 * operand types. The helpers write the raw value without setting a type, so the result node must
 * already have its data type and, except for text joins, a buffer wide enough for it. A type pair
 * that no helper handles leaves the result's bytes as they were. Boolean results pass through
 * Normalize at the end.
 */
#include "engine/sql/ksdbexpr/operators.h"

#include <cmath>
#include <cstring>
#include <limits>
#include <string_view>

#include "engine/sql/ksdbexpr/convert.h"
#include "engine/sql/ksdbexpr/evaluate.h"
#include "engine/storage/ksdblb/text.h"
#include "platform/runtime/sysutils.h"

namespace ksdb {

namespace {

constexpr uint8_t S = KSDB_TYPE_STRING, D = KSDB_TYPE_DATE, B = KSDB_TYPE_BLOB,
                  BO = KSDB_TYPE_BOOLEAN, SI = KSDB_TYPE_SMALLINT, I = KSDB_TYPE_INTEGER,
                  F = KSDB_TYPE_FLOAT, BC = KSDB_TYPE_BCD, BY = KSDB_TYPE_BYTES,
                  TI = KSDB_TYPE_TIME, TS = KSDB_TYPE_TIMESTAMP, W = KSDB_TYPE_WORD,
                  VB = KSDB_TYPE_VARBYTES, LI = KSDB_TYPE_LARGEINT;

// Dates count days and timestamps count milliseconds, so this factor brings a date to the
// timestamp scale.
constexpr double kMSecsPerDay = 86400000.0;

bool IsSmall(uint8_t t) { return t == SI || t == I || t == W; }
bool IsIntegral(uint8_t t) { return IsSmall(t) || t == LI; }
bool IsText(uint8_t t) { return t == S || t == B; }
bool IsBytes(uint8_t t) { return t == BY || t == VB; }

// Reads a value at the width of its type and widens it to 64 bits; WORD and BOOLEAN are read
// unsigned. Types without an integer form, such as BCD and FLOAT, give 0 here, so callers test the
// type first.
int64_t Int(const TKSDBExprToken* n) {
  const uint8_t* v = n->Value();
  switch (n->FDataType) {
    case SI: return KSDBReadValue<int16_t>(v);
    case W: return KSDBReadValue<uint16_t>(v);
    case I: case D: case TI: return KSDBReadValue<int32_t>(v);
    case LI: return KSDBReadValue<int64_t>(v);
    case BO: return KSDBReadValue<uint16_t>(v);
    default: return 0;
  }
}

// Keeps the low 32 bits, so results wrap: 2147483648 becomes -2147483648.
int32_t Low32(int64_t v) { return static_cast<int32_t>(static_cast<uint32_t>(static_cast<uint64_t>(v))); }

double Float(const TKSDBExprToken* n) {
  if (n->FDataType == F || n->FDataType == TS) return KSDBReadValue<double>(n->Value());
  return static_cast<double>(Int(n));
}

// Currency form of a BCD value: a 64-bit integer scaled by 10000, so 1.25 is 12500. The BCD
// arithmetic below works on this form.
int64_t Curr(const TKSDBExprToken* n) { return KSDBExprBCDToCurr(n->Value()); }

std::string_view Text(const TKSDBExprToken* n) {
  const char* p = reinterpret_cast<const char*>(n->Value());
  if (p == nullptr) return {};
  size_t limit = static_cast<size_t>(std::max(0, std::min(n->FDataSize, n->ValueBufferSize())));
  // For a type that is not text, the data size is left out and the bytes are read up to the first
  // zero or the end of the buffer. This matters when JoinTexts gets one operand that is not text.
  if (!IsText(n->FDataType)) limit = static_cast<size_t>(n->ValueBufferSize());
  return std::string_view(p, strnlen(p, limit));
}

[[noreturn]] void CurrencyOverflow() {
  throw ks::Exception("Currency value out of range");
}

// Intermediate currency results are computed in 128 bits and checked here before they are
// narrowed, so an overflow raises an exception instead of wrapping.
int64_t CheckedCurr(__int128 v) {
  if (v > std::numeric_limits<int64_t>::max() || v < std::numeric_limits<int64_t>::min()) CurrencyOverflow();
  return static_cast<int64_t>(v);
}

// num / den rounded to the nearest integer, halves to even.
__int128 RoundDiv(__int128 num, __int128 den) {
  // The divisor is made positive so that the sign of the remainder shows the direction to round.
  // It must not be 0; EvaluateBinaryOperator turns zero divisors into NULL beforehand.
  if (den < 0) {
    num = -num;
    den = -den;
  }
  // Division truncates toward zero, and the remainder then decides: 25 / 10 gives 2 with a tie and
  // stays at the even 2, 35 / 10 goes from 3 to 4, and -35 / 10 goes from -3 to -4.
  __int128 q = num / den;
  __int128 r = num % den;
  if (r < 0) {
    r = -r;
    __int128 twice = r * 2;
    if (twice > den || (twice == den && (q & 1) != 0)) q -= 1;
  } else {
    __int128 twice = r * 2;
    if (twice > den || (twice == den && (q & 1) != 0)) q += 1;
  }
  return q;
}

// Writes -1 for true; the public functions run Normalize on the result before returning.
void PutBool(TKSDBExprToken* result, bool v) { KSDBWriteValue<int16_t>(result->Value(), v ? -1 : 0); }
void PutI32(TKSDBExprToken* result, int64_t v) { KSDBWriteValue<int32_t>(result->Value(), Low32(v)); }
void PutI64(TKSDBExprToken* result, int64_t v) { KSDBWriteValue<int64_t>(result->Value(), v); }
void PutF(TKSDBExprToken* result, double v) { KSDBWriteValue<double>(result->Value(), v); }
void PutBCD(TKSDBExprToken* result, int64_t curr, uint8_t decimals) {
  KSDBExprCurrToBCD(decimals, curr, result->Value());
}

int64_t Wrap64(uint64_t v) { return static_cast<int64_t>(v); }

void Normalize(TKSDBExprToken* result) {
  if (result->FDataType == BO) {
    KSDBWriteValue<uint16_t>(result->Value(), NormalizeBoolean(KSDBReadValue<uint16_t>(result->Value())));
  }
}

// The comparison of two non-NULL typed operands: -1, 0, 1, or 2 when the
// pair has no order (only = and <> apply) and 3 when it is not comparable.
struct Order {
  int sign;       // -1, 0, 1
  bool equality;  // only = and <> apply
  bool valid;
};

// Picks the comparison by the pair of types. The first matching test wins, and a pair that matches
// none comes back with valid false. Both operands have to be non-NULL and typed, which Comparison
// checks first.
Order CompareValues(const TKSDBExprToken* l, const TKSDBExprToken* r, uint32_t locale) {
  uint8_t lt = l->FDataType, rt = r->FDataType;
  auto sign = [](auto a, auto b) { return a < b ? -1 : (a > b ? 1 : 0); };
  if (IsText(lt) && IsText(rt)) {
    return {KSDBLocaleCompareStr(static_cast<int32_t>(locale), Text(l), Text(r), false, 0), false, true};
  }
  if (lt == D && rt == D) return {sign(Int(l), Int(r)), false, true};
  if (lt == D && rt == TS) return {sign(static_cast<double>(Int(l)) * kMSecsPerDay, Float(r)), false, true};
  if (lt == TS && rt == D) return {sign(Float(l), static_cast<double>(Int(r)) * kMSecsPerDay), false, true};
  if (lt == TS && rt == TS) return {sign(Float(l), Float(r)), false, true};
  if (lt == TI && rt == TI) return {sign(Int(l), Int(r)), false, true};
  if ((lt == BO && (rt == BO || IsIntegral(rt))) || (IsIntegral(lt) && rt == BO)) {
    // A boolean against an integer compares truth, not value: TRUE equals 5. Unequal pairs get
    // sign 1, which has no meaning as an order, hence the equality flag.
    return {(Int(l) != 0) == (Int(r) != 0) ? 0 : 1, true, true};
  }
  if (IsIntegral(lt) && IsIntegral(rt)) return {sign(Int(l), Int(r)), false, true};
  if ((lt == F && (IsIntegral(rt) || rt == F)) || (IsIntegral(lt) && rt == F)) {
    return {sign(Float(l), Float(r)), false, true};
  }
  if (lt == BC && rt == BC) return {sign(Curr(l), Curr(r)), false, true};
  if (lt == BC && (IsIntegral(rt) || rt == F)) {
    // The other operand is raised to the currency scale in long double, because an integer times
    // 10000 may not fit in 64 bits.
    long double rv = rt == F ? static_cast<long double>(Float(r)) * 10000.0L
                             : static_cast<long double>(Int(r)) * 10000.0L;
    return {sign(static_cast<long double>(Curr(l)), rv), false, true};
  }
  if ((IsIntegral(lt) || lt == F) && rt == BC) {
    long double lv = lt == F ? static_cast<long double>(Float(l)) * 10000.0L
                             : static_cast<long double>(Int(l)) * 10000.0L;
    return {sign(lv, static_cast<long double>(Curr(r))), false, true};
  }
  if (IsBytes(lt) && IsBytes(rt)) {
    int32_t n = std::max(0, std::min({l->FDataSize, l->ValueBufferSize(), r->ValueBufferSize()}));
    // Byte values are tested for equality alone, so a difference is reported as 1 whichever side
    // is larger.
    return {std::memcmp(l->Value(), r->Value(), static_cast<size_t>(n)) == 0 ? 0 : 1, true, true};
  }
  return {0, false, false};
}


// Writes the truth value of a comparison. Text ordering is settled first, then NULLs, then untyped
// operands, and what remains goes to CompareValues.
void Comparison(uint8_t op, const TKSDBExprToken* l, const TKSDBExprToken* r, uint32_t locale,
                TKSDBExprToken* result) {
  const bool ordering = op == eoGT || op == eoLT || op == eoGE || op == eoLE;
  if (IsText(l->FDataType) && ordering) {
    // A text left operand orders by its stored text, NULL or not.
    int s = KSDBLocaleCompareStr(static_cast<int32_t>(locale), Text(l), Text(r), false, 0);
    PutBool(result, KSDBComparisonHolds(op, s));
    return;
  }
  if (l->FIsNull || r->FIsNull) {
    // NULL equals NULL and differs from every value, so the answer is true or false, not NULL.
    // With one NULL side, <> is true and the other operators are false; with two, =, >= and <= are
    // true.
    bool both = l->FIsNull && r->FIsNull;
    bool v = false;
    switch (op) {
      case eoEQ: v = both; break;
      case eoNE: v = !both; break;
      case eoGE: case eoLE: v = both; break;
      default: v = false; break;
    }
    PutBool(result, v);
    return;
  }
  if (l->FDataType == 0 || r->FDataType == 0) {
    // An operand without a type equals nothing: = is false and <> is true. The ordering operators
    // write nothing.
    if (op == eoEQ || op == eoNE) PutBool(result, op == eoNE);
    return;
  }
  Order o = CompareValues(l, r, locale);
  if (!o.valid) return;
  // The pair has no order, so <, >, <= and >= leave the result untouched.
  if (o.equality && ordering) return;
  PutBool(result, KSDBComparisonHolds(op, o.sign));
}

void JoinTexts(const TKSDBExprToken* l, const TKSDBExprToken* r, TKSDBExprToken* result) {
  std::string_view a = Text(l), b = Text(r);
  // One extra byte for the terminator: "ab" and "cde" need 6. The result grows when it is too
  // small but does not shrink.
  int32_t needed = static_cast<int32_t>(a.size() + b.size()) + 1;
  if (result->FDataSize < needed) result->SetDataSize(needed);
  result->SetValueBufferSize(std::max(result->FDataSize, needed));
  // The operands may live in the result's own buffer only when they are the
  // result itself, which the evaluator never passes; copy through a string to
  // stay safe anyway.
  std::string joined;
  joined.reserve(a.size() + b.size());
  joined.append(a);
  joined.append(b);
  // Zeroing the whole buffer also supplies the terminator after the joined text.
  std::memset(result->Value(), 0, static_cast<size_t>(result->ValueBufferSize()));
  std::memcpy(result->Value(), joined.data(), joined.size());
}

// Adds or subtracts by type pair. Date, time and timestamp pairs come first and return at once;
// number pairs follow. The value written is 32-bit, 64-bit, double or BCD according to the operand
// types, so the result's type has to match that choice.
void Add(const TKSDBExprToken* l, const TKSDBExprToken* r, TKSDBExprToken* result, bool subtract) {
  uint8_t lt = l->FDataType, rt = r->FDataType;
  int64_t sg = subtract ? -1 : 1;
  if (!subtract) {
    // An integer added to a date counts days, while one added to a timestamp counts milliseconds:
    // + 1 moves a date by a day but a timestamp by one millisecond.
    if (lt == D && IsIntegral(rt)) return PutI32(result, static_cast<int64_t>(Low32(Int(l))) + Low32(Int(r)));
    if (IsSmall(lt) && (rt == D || rt == TI)) return PutI32(result, Int(r) + Int(l));
    if (lt == LI && (rt == D || rt == TI)) return PutI32(result, Wrap64(static_cast<uint64_t>(Int(l)) + static_cast<uint64_t>(Int(r))));
    if (lt == TI && IsIntegral(rt)) return PutI32(result, static_cast<int64_t>(Int(l)) + Low32(Int(r)));
    if (lt == TS && IsIntegral(rt)) return PutF(result, Float(l) + static_cast<double>(Int(r)));
    if (IsIntegral(lt) && rt == TS) return PutF(result, static_cast<double>(Int(l)) + Float(r));
  } else {
    if (lt == D && rt == D) return PutI32(result, Int(l) - Int(r));
    if (lt == D && IsIntegral(rt)) return PutI32(result, static_cast<int64_t>(Int(l)) - Low32(Int(r)));
    if (lt == TI && rt == TI) return PutI32(result, Int(l) - Int(r));
    if (lt == TI && IsIntegral(rt)) return PutI32(result, static_cast<int64_t>(Int(l)) - Low32(Int(r)));
    // The date is scaled from days to milliseconds; the time in the next case is already in
    // milliseconds and is used as it is.
    if (lt == TS && rt == D) return PutF(result, Float(l) - static_cast<double>(Int(r)) * kMSecsPerDay);
    if (lt == TS && rt == TI) return PutF(result, Float(l) - static_cast<double>(Int(r)));
    if (lt == TS && rt == TS) return PutF(result, Float(l) - Float(r));
    if (lt == TS && IsIntegral(rt)) return PutF(result, Float(l) - static_cast<double>(Int(r)));
  }
  if (IsSmall(lt) && IsSmall(rt)) {
    // The sum is formed in 64 bits and then cut to 32, so 2147483647 + 1 wraps to -2147483648.
    return PutI32(result, Low32(Int(l)) + sg * Low32(Int(r)));
  }
  if (IsIntegral(lt) && IsIntegral(rt)) {
    // Unsigned arithmetic makes a 64-bit overflow wrap; signed overflow would be undefined
    // behaviour.
    uint64_t a = static_cast<uint64_t>(Int(l)), b = static_cast<uint64_t>(Int(r));
    return PutI64(result, Wrap64(subtract ? a - b : a + b));
  }
  if ((lt == F && (IsIntegral(rt) || rt == F)) || (IsIntegral(lt) && rt == F)) {
    return PutF(result, subtract ? Float(l) - Float(r) : Float(l) + Float(r));
  }
  if (lt == F && rt == BC) {
    // With a float operand the currency value is scaled back to a plain double, and the result is
    // a double too.
    double b = static_cast<double>(Curr(r)) / 10000.0;
    return PutF(result, subtract ? Float(l) - b : Float(l) + b);
  }
  if (lt == BC && rt == F) {
    double a = static_cast<double>(Curr(l)) / 10000.0;
    return PutF(result, subtract ? a - Float(r) : a + Float(r));
  }
  if (IsIntegral(lt) && rt == BC) {
    // The integer is raised to the currency scale first: 2 + 1.25 is 20000 + 12500 = 32500, or
    // 3.25. The BCD operand supplies the number of decimals.
    __int128 a = static_cast<__int128>(Int(l)) * 10000, b = Curr(r);
    return PutBCD(result, CheckedCurr(subtract ? a - b : a + b), r->FDataDecimals);
  }
  if (lt == BC && IsIntegral(rt)) {
    __int128 a = Curr(l), b = static_cast<__int128>(Int(r)) * 10000;
    return PutBCD(result, CheckedCurr(subtract ? a - b : a + b), l->FDataDecimals);
  }
  if (lt == BC && rt == BC) {
    __int128 a = Curr(l), b = Curr(r);
    return PutBCD(result, CheckedCurr(subtract ? a - b : a + b), l->FDataDecimals);
  }
}

void Multiply(const TKSDBExprToken* l, const TKSDBExprToken* r, TKSDBExprToken* result) {
  uint8_t lt = l->FDataType, rt = r->FDataType;
  if (IsSmall(lt) && IsSmall(rt)) {
    return PutI32(result, Low32(Wrap64(static_cast<uint64_t>(Int(l)) * static_cast<uint64_t>(Int(r)))));
  }
  if (IsIntegral(lt) && IsIntegral(rt)) {
    return PutI64(result, Wrap64(static_cast<uint64_t>(Int(l)) * static_cast<uint64_t>(Int(r))));
  }
  if ((lt == F && (IsIntegral(rt) || rt == F)) || (IsIntegral(lt) && rt == F)) {
    return PutF(result, Float(l) * Float(r));
  }
  // An integer factor has no scale, so the product keeps the currency scale: 1.25 * 3 is 12500 * 3
  // = 37500, or 3.75.
  if (lt == BC && IsIntegral(rt)) return PutBCD(result, CheckedCurr(static_cast<__int128>(Curr(l)) * Int(r)), l->FDataDecimals);
  if (IsIntegral(lt) && rt == BC) return PutBCD(result, CheckedCurr(static_cast<__int128>(Curr(r)) * Int(l)), r->FDataDecimals);
  if (lt == BC && rt == F) return PutF(result, static_cast<double>(Curr(l)) * Float(r) / 10000.0);
  if (lt == F && rt == BC) return PutF(result, static_cast<double>(Curr(r)) * Float(l) / 10000.0);
  if (lt == BC && rt == BC) {
    // Two scaled factors carry the scale twice, so one is divided out: 1.25 * 2.00 is 12500 *
    // 20000 / 10000 = 25000, or 2.5. A tie goes to even: 0.0003 * 0.5 gives 1.5 units and becomes
    // 0.0002.
    return PutBCD(result, CheckedCurr(RoundDiv(static_cast<__int128>(Curr(l)) * Curr(r), 10000)),
                  l->FDataDecimals);
  }
}

// Tells whether a divisor is zero in its own type. Types that are neither integer, float nor BCD
// count as not zero.
bool IsZero(const TKSDBExprToken* n) {
  switch (n->FDataType) {
    case F: return KSDBReadValue<double>(n->Value()) == 0.0;
    case BC: return Curr(n) == 0;
    default: return IsIntegral(n->FDataType) && Int(n) == 0;
  }
}

void Divide(const TKSDBExprToken* l, const TKSDBExprToken* r, TKSDBExprToken* result) {
  uint8_t lt = l->FDataType, rt = r->FDataType;
  // Integer division gives a double and keeps the fraction: 7 / 2 is 3.5.
  if ((IsIntegral(lt) || lt == F) && (IsIntegral(rt) || rt == F)) return PutF(result, Float(l) / Float(r));
  if (lt == BC && IsIntegral(rt)) return PutBCD(result, CheckedCurr(RoundDiv(Curr(l), Int(r))), l->FDataDecimals);
  if (IsIntegral(lt) && rt == BC) {
    // The divisor carries one scale and the quotient needs another, hence 10000 squared: 1 / 0.25
    // is 100000000 / 2500 = 40000, or 4.
    return PutBCD(result, CheckedCurr(RoundDiv(static_cast<__int128>(Int(l)) * 100000000, Curr(r))),
                  r->FDataDecimals);
  }
  if (lt == BC && rt == F) return PutF(result, static_cast<double>(Curr(l)) / Float(r) / 10000.0);
  if (lt == F && rt == BC) return PutF(result, Float(l) / static_cast<double>(Curr(r)) * 10000.0);
  if (lt == BC && rt == BC) {
    // The scales of the operands cancel out, so the dividend is scaled once more: 1.00 / 3.00 is
    // 100000000 / 30000, rounded to 3333, or 0.3333.
    return PutBCD(result, CheckedCurr(RoundDiv(static_cast<__int128>(Curr(l)) * 10000, Curr(r))),
                  l->FDataDecimals);
  }
}

void Modulo(const TKSDBExprToken* l, const TKSDBExprToken* r, TKSDBExprToken* result) {
  uint8_t lt = l->FDataType, rt = r->FDataType;
  // Remainders exist for integer pairs alone; other pairs write nothing.
  if (!IsIntegral(lt) || !IsIntegral(rt)) return;
  int64_t a = Int(l), b = Int(r);
  // x MOD -1 is 0; dividing the smallest value by -1 would overflow.
  int64_t m = b == -1 ? 0 : a % b;
  // One LARGEINT operand makes the result 64 bits wide; otherwise 32 bits are written. The sign
  // follows the left operand, so -7 MOD 3 is -1.
  if (lt == LI || rt == LI) return PutI64(result, m);
  PutI32(result, b == -1 ? 0 : static_cast<int64_t>(Low32(a) % Low32(b)));
}

}  // namespace

// Translates the sign of a three-way comparison into the truth of one operator; an operator that
// is not a comparison gives false.
bool KSDBComparisonHolds(uint8_t op, int sign) {
  switch (op) {
    case eoEQ: return sign == 0;
    case eoNE: return sign != 0;
    case eoGT: return sign > 0;
    case eoLT: return sign < 0;
    case eoGE: return sign >= 0;
    case eoLE: return sign <= 0;
    default: return false;
  }
}

void EvaluateUnaryOperator(TKSDBExprOperator op, const TKSDBExprToken* operand, TKSDBExprToken* result) {
  switch (op) {
    case eoNOT:
      // NOT works on the stored word without a NULL test, unlike the signs below.
      KSDBWriteValue<uint16_t>(result->Value(), KSDBReadValue<uint16_t>(operand->Value()) == 0 ? 1 : 0);
      break;
    case eoMINUS:
    case eoPLUS: {
      if (operand->FIsNull) {
        KSDBSetNullValue(result);
        break;
      }
      bool minus = op == eoMINUS;
      switch (operand->FDataType) {
        case D: case TI: case I:
          // Negation runs in unsigned 64 bits and is then cut to 32, so the smallest 32-bit value
          // wraps back to itself.
          PutI32(result, minus ? Wrap64(0 - static_cast<uint64_t>(Int(operand))) : Int(operand));
          break;
        case SI: case W: {
          // Signed and unsigned 16-bit values share this branch because negation gives the same
          // bits for both: 5 becomes 65531, which read as signed is -5.
          uint16_t v = KSDBReadValue<uint16_t>(operand->Value());
          KSDBWriteValue<uint16_t>(result->Value(), minus ? static_cast<uint16_t>(0u - v) : v);
          break;
        }
        case F: case TS:
          PutF(result, minus ? -Float(operand) : Float(operand));
          break;
        case LI:
          PutI64(result, minus ? Wrap64(0 - static_cast<uint64_t>(Int(operand))) : Int(operand));
          break;
        case BC:
          // Negated in 128 bits because the smallest 64-bit currency value has no positive
          // counterpart; CheckedCurr raises an exception for it.
          PutBCD(result, minus ? CheckedCurr(-static_cast<__int128>(Curr(operand))) : Curr(operand),
                 operand->FDataDecimals);
          break;
        default:
          break;
      }
      break;
    }
    default:
      break;
  }
  Normalize(result);
}

void EvaluateBinaryOperator(uint8_t op, const TKSDBExprToken* left, const TKSDBExprToken* right,
                            uint32_t localeID, TKSDBExprToken* result) {
  // The operator code is taken from the low seven bits; a set top bit does not change the
  // operation.
  op &= 0x7F;
  switch (op) {
    case eoEQ: case eoNE: case eoGT: case eoLT: case eoGE: case eoLE:
      Comparison(op, left, right, localeID, result);
      break;
    case eoAND:
      // AND and OR look at the stored words and not at the NULL flags, so a result here is 0 or 1
      // and not NULL.
      KSDBWriteValue<uint16_t>(result->Value(), KSDBReadValue<uint16_t>(left->Value()) != 0 &&
                                                        KSDBReadValue<uint16_t>(right->Value()) != 0
                                                    ? 1 : 0);
      break;
    case eoOR:
      KSDBWriteValue<uint16_t>(result->Value(), KSDBReadValue<uint16_t>(left->Value()) != 0 ||
                                                        KSDBReadValue<uint16_t>(right->Value()) != 0
                                                    ? 1 : 0);
      break;
    case eoADD: case eoSUB: case eoMUL: case eoDIV: case eoMOD:
      // Has to come before the NULL test below, which would otherwise turn a join with one NULL
      // side into NULL.
      if (op == eoADD && (IsText(left->FDataType) || IsText(right->FDataType))) {
        // Text joins skip the NULL test: a NULL side adds nothing.
        JoinTexts(left, right, result);
        break;
      }
      if (left->FIsNull || right->FIsNull) {
        KSDBSetNullValue(result);
        break;
      }
      // Division and modulo by zero give NULL. The test also shields the integer and currency
      // paths, where a zero divisor would be undefined behaviour.
      if ((op == eoDIV || op == eoMOD) && IsZero(right)) {
        KSDBSetNullValue(result);
        break;
      }
      if (op == eoADD || op == eoSUB) {
        Add(left, right, result, op == eoSUB);
      } else if (op == eoMUL) {
        Multiply(left, right, result);
      } else if (op == eoDIV) {
        Divide(left, right, result);
      } else {
        Modulo(left, right, result);
      }
      break;
    default:
      break;
  }
  Normalize(result);
}

// Compares text with the case and prefix options that folding stores on etCOMPARE nodes. A nonzero
// partialLength limits the match to a prefix: with 2, "Smith" equals "Sm". Note that the right
// operand is passed before the left one.
void EvaluateStringComparison(TKSDBExprOperator op, uint16_t partialLength, bool caseInsensitive,
                              uint32_t localeID, TKSDBExprToken* result, const TKSDBExprToken* right,
                              const TKSDBExprToken* left) {
  if (op != eoEQ && op != eoNE) return;
  bool equal;
  if (left->FIsNull || right->FIsNull) {
    // The NULL rule is the one Comparison uses: two NULLs are equal, and one NULL differs from a
    // value.
    equal = left->FIsNull && right->FIsNull;
  } else if (left->FDataType == 0 || right->FDataType == 0) {
    equal = false;
  } else if (IsText(left->FDataType) && IsText(right->FDataType)) {
    equal = KSDBLocaleCompareStr(static_cast<int32_t>(localeID), Text(left), Text(right), caseInsensitive,
                                 partialLength) == 0;
  } else {
    // Operands that are not both text leave the result as it was.
    return;
  }
  PutBool(result, op == eoEQ ? equal : !equal);
  Normalize(result);
}

}  // namespace ksdb
