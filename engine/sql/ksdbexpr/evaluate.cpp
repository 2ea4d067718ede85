/*
 * Computes expression trees in place, with Evaluate as the recursive centre. It dispatches on the
 * node kind, brings operands up to date first and hands functions to EvaluateFunction, which calls
 * back into Evaluate for the arguments it needs. Results are written as raw bytes into the node's
 * own buffer, next to a NULL flag, so a parent reads its children simply by looking at them.
 * Custom functions get their arguments packed into a temporary record, with long values passed as
 * handles into a per-thread table. The sub-query evaluator is process-wide state and must be
 * registered before an IN over a sub-select is evaluated.
 */
#include "engine/sql/ksdbexpr/evaluate.h"

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "engine/sql/ksdbexpr/convert.h"
#include "engine/sql/ksdbexpr/datetime.h"
#include "engine/sql/ksdbexpr/glue.h"
#include "engine/sql/ksdbexpr/operators.h"
#include "engine/sql/ksdbexpr/raise.h"
#include "engine/storage/ksdbcn/formats.h"
#include "engine/storage/ksdblb/os.h"
#include "engine/storage/ksdblb/text.h"
#include "platform/runtime/sysutils.h"

namespace ksdb {

namespace {

constexpr uint8_t S = KSDB_TYPE_STRING, D = KSDB_TYPE_DATE, B = KSDB_TYPE_BLOB,
                  BO = KSDB_TYPE_BOOLEAN, SI = KSDB_TYPE_SMALLINT, I = KSDB_TYPE_INTEGER,
                  F = KSDB_TYPE_FLOAT, BC = KSDB_TYPE_BCD, TI = KSDB_TYPE_TIME,
                  TS = KSDB_TYPE_TIMESTAMP, W = KSDB_TYPE_WORD, LI = KSDB_TYPE_LARGEINT;

// Not owned and not guarded by a lock. It stays null until KSDBSetSubQueryEvaluator is called, and
// the sub-select tests raise an error while it is.
TKSDBSubQueryEvaluator* gSubQueryEvaluator = nullptr;

// The value buffers handed to a custom function by reference, valid for the
// length of the call on this thread.
thread_local std::vector<std::pair<const uint8_t*, int32_t>> tValueReferences;

// BLOBs count as text here, so adding and comparing them takes the same paths as strings.
bool IsText(uint8_t t) { return t == S || t == B; }

// Reads up to the first zero byte, but not past the node's buffer, nor past FDataSize for text
// types, so an unterminated value cannot be overrun. The NULL flag is not looked at: a node that
// Evaluate left NULL has zeroed bytes and therefore reads as empty text.
std::string TextOf(const TKSDBExprToken* n) {
  if (n == nullptr || n->Value() == nullptr) return std::string();
  const char* p = reinterpret_cast<const char*>(n->Value());
  size_t limit = static_cast<size_t>(n->ValueBufferSize());
  if (IsText(n->FDataType) && n->FDataSize >= 0) limit = std::min(limit, static_cast<size_t>(n->FDataSize));
  return std::string(p, strnlen(p, limit));
}

// Makes Node a text result: its data size and buffer hold Text and a
// terminator; an empty text makes it NULL.
void SetTextResult(TKSDBExprToken* node, const std::string& text, int32_t dataSize) {
  // The size includes the terminator, so "abc" needs 4 bytes. A larger dataSize from the caller
  // wins; a smaller one is raised to fit the text.
  int32_t needed = static_cast<int32_t>(text.size()) + 1;
  node->SetDataSize(std::max(dataSize, needed));
  // The buffer is fetched after SetDataSize, which may change it. Zeroing it whole supplies the
  // terminator and removes the tail of a longer text from an earlier row.
  std::memset(node->Value(), 0, static_cast<size_t>(node->ValueBufferSize()));
  std::memcpy(node->Value(), text.data(), text.size());
  if (text.empty()) node->FIsNull = true;
}

// A missing or NULL argument counts as 0, so callers that use it for positions and counts need no
// NULL test of their own.
int32_t AsInteger(const TKSDBExprToken* n) {
  if (n == nullptr || n->FIsNull) return 0;
  return GetNumericValueAsInteger(n->FDataType, n->Value());
}

// Unlike AsInteger this has no NULL or null-pointer test; callers must rule both out first.
double AsFloat(const TKSDBExprToken* n) {
  return static_cast<double>(GetNumericValueAsFloat(n->FDataType, n->Value()));
}

[[noreturn]] void ArithmeticError() { throw ks::Exception("Invalid floating point operation"); }

void SetFloat(TKSDBExprToken* node, double v) { KSDBWriteValue<double>(node->Value(), v); }
void SetInt(TKSDBExprToken* node, int32_t v) { KSDBWriteValue<int32_t>(node->Value(), v); }

// One generator per thread, seeded at the thread's first use, so no lock is needed and the
// sequence differs between runs.
std::mt19937_64& Random() {
  thread_local std::mt19937_64 engine{std::random_device{}()};
  return engine;
}

// Declared ahead because the function evaluators below and Evaluate call each other.
void Evaluate(TKSDBExprToken* t, const void* record, uint32_t locale, const TKSDBFieldValueCallback& cb);

// Expects the argument to be evaluated already, which the default branch of EvaluateFunction does
// just before the call. Setting the flag is enough for NULL, as Evaluate clears the bytes on its
// way out.
void EvaluateExtract(TKSDBExprToken* t) {
  TKSDBExprToken* a = t->GetArgumentExpToken(0);
  if (a == nullptr || a->FIsNull) {
    t->FIsNull = true;
    return;
  }
  int32_t day = 0, ms = 0;
  bool hasDate = false, hasTime = false;
  if (a->FDataType == D) {
    day = KSDBReadValue<int32_t>(a->Value());
    hasDate = true;
  } else if (a->FDataType == TI) {
    ms = KSDBReadValue<int32_t>(a->Value());
    hasTime = true;
  } else if (a->FDataType == TS) {
    // Splits a timestamp into its day number and the milliseconds of that day. For example
    // 176,400,000 divided by 86,400,000 gives day 2 with 3,600,000 ms left, which is 01:00.
    // Rounding first keeps a tiny fraction in the double from dropping a millisecond.
    int64_t total = static_cast<int64_t>(std::llround(KSDBReadValue<double>(a->Value())));
    day = static_cast<int32_t>(total / kKSDBMSecsPerDay);
    ms = static_cast<int32_t>(total % kKSDBMSecsPerDay);
    hasDate = hasTime = true;
  }
  // Stays 0 when the argument's type lacks the part asked for, such as the hour of a plain date.
  int32_t result = 0;
  switch (t->FTokenOperator) {
    case eoEXTRACTDAYOFWEEK:
      if (hasDate) result = KSDBISODayOfWeek(KSDBStoredDateToDateTime(day));
      break;
    case eoEXTRACTDAYOFYEAR:
      if (hasDate) result = KSDBDayOfYear(KSDBStoredDateToDateTime(day));
      break;
    case eoEXTRACTWEEK:
      if (hasDate) result = KSDBWeekOfYear(KSDBStoredDateToDateTime(day));
      break;
    case eoEXTRACTYEAR:
    case eoEXTRACTMONTH:
    case eoEXTRACTDAY:
      if (hasDate) {
        int32_t y, m, d;
        KSDBExprDecodeDay(day, y, m, d);
        result = t->FTokenOperator == eoEXTRACTYEAR ? y : (t->FTokenOperator == eoEXTRACTMONTH ? m : d);
      }
      break;
    // Each part is cut out of the milliseconds since midnight. With 45,296,789 the hour is 12, the
    // minute 754 % 60 = 34, the second 45,296 % 60 = 56 and the millisecond 789.
    case eoEXTRACTHOUR: if (hasTime) result = ms / 3600000; break;
    case eoEXTRACTMINUTE: if (hasTime) result = ms / 60000 % 60; break;
    case eoEXTRACTSECOND: if (hasTime) result = ms / 1000 % 60; break;
    case eoEXTRACTMSECOND: if (hasTime) result = ms % 1000; break;
    default: break;
  }
  SetInt(t, result);
}

// Packs the arguments into a record, describes that record with one field definition per argument,
// calls the function by its upper-cased name and copies the returned block into the node. An
// unknown function, a failed call or an absent result all end as NULL.
void EvaluateCustomFunction(TKSDBExprToken* t, const void* record, uint32_t locale,
                            const TKSDBFieldValueCallback& cb) {
  TKSDBExprCustomFunction custom;
  // The definition found at the first evaluation is remembered on the node.
  if (t->FFunctionDefinition == nullptr) {
    if (KSDBExprFindCustomFunction(t->FTokenLiteral, custom)) t->FFunctionDefinition = const_cast<TKSDBFunctionDefinition*>(custom.Definition);
  }
  // The function is looked up again on every evaluation, both to fill custom and to compare its
  // definition with the remembered one. If the function has gone or its definition is a different
  // object by now, the result is NULL.
  if (t->FFunctionDefinition == nullptr || !KSDBExprFindCustomFunction(t->FTokenLiteral, custom) ||
      custom.Definition != t->FFunctionDefinition) {
    KSDBSetNullValue(t);
    return;
  }
  int32_t n = std::min(custom.ParamCount, KSDBArgCount(t));
  // Arguments are evaluated before the reference table is cleared and filled below. A custom
  // function nested in an argument uses the same table, so it has to be finished by then.
  for (int32_t i = 0; i < n; ++i) Evaluate(t->GetArgumentExpToken(i), record, locale, cb);
  std::vector<TKSDBFieldDefinition> definitions(static_cast<size_t>(n));
  int32_t total = 0;
  // Each parameter takes one presence byte followed by its data. Sizes 4 and 11 give a total of
  // 17, with fields starting at offsets 0 and 5 and their values at 1 and 6. The buffer gets at
  // least one byte, so a call without parameters still passes a real address.
  for (int32_t i = 0; i < n; ++i) total += 1 + KSDBExprRecordDataSize(t->GetArgumentExpToken(i));
  std::vector<uint8_t> buffer(static_cast<size_t>(std::max(total, 1)), 0);
  tValueReferences.clear();
  int32_t offset = 0;
  for (int32_t i = 0; i < n; ++i) {
    TKSDBExprToken* a = t->GetArgumentExpToken(i);
    TKSDBFieldDefinition& def = definitions[static_cast<size_t>(i)];
    def.FieldNum = static_cast<uint16_t>(i + 1);
    if (a->FTokenType == etFIELD) {
      std::string source = a->FSourceAlias;
      // The position at the end tells apart two uses of the same column: alias t and column Price
      // as second argument give t_Price_2.
      def.FieldName = source + "_" + a->FFieldName + "_" + std::to_string(i + 1);
    } else {
      def.FieldName = "Param_" + std::to_string(i + 1);
    }
    if (def.FieldName.size() > 60) def.FieldName.resize(60);
    def.DataType = KSDBExprRecordDataType(a);
    def.SubType = KSDBExprRecordSubType(a);
    def.DataSize = static_cast<uint16_t>(KSDBExprRecordDataSize(a));
    def.DataDecimals = a->FDataDecimals;
    // The offset points at the presence byte; the value starts one byte later.
    def.Offset = static_cast<uint16_t>(offset);
    uint8_t* value = buffer.data() + offset + 1;
    uint32_t handle = 0;
    // Long values stay in the argument node's buffer and the record carries a handle instead.
    // Because the handle is the table's size after the insertion, handles start at 1 and 0 is left
    // to mean no reference. The node's buffer must not change until the call is over.
    if (KSDBExprIsLongValue(a)) {
      tValueReferences.emplace_back(a->Value(), a->FDataSize);
      handle = static_cast<uint32_t>(tValueReferences.size());
    }
    KSDBExprCopyToRecordBuffer(a, value, handle);
    bool present = !a->FIsNull;
    // Trailing blanks are removed from strings that are not of the fixed subtype, and a string
    // with nothing left is passed as absent. So "ab  " arrives as "ab", and a string of blanks
    // arrives as NULL.
    if (present && def.DataType == S) {
      int32_t size = def.DataSize;
      int32_t len = static_cast<int32_t>(strnlen(reinterpret_cast<char*>(value), static_cast<size_t>(size)));
      if (a->FSubType != KSDB_SUBTYPE_FIXED) {
        while (len > 0 && value[len - 1] == ' ') value[--len] = 0;
      }
      if (len == 0) present = false;
    }
    buffer[static_cast<size_t>(offset)] = present ? 1 : 0;
    offset += 1 + def.DataSize;
  }
  // The call hands over a block that this function must release with std::free, which each way out
  // below does; freeing a null pointer does nothing.
  void* result = nullptr;
  int32_t resultSize = 0;
  std::string upper = t->FTokenLiteral;
  KSDBStrUpper(0, upper);
  try {
    KSDBExprCallCustomFunction(upper, n, definitions.data(), buffer.data(), t->FDataType, t->FSubType,
                               resultSize, result);
  } catch (...) {
    // A failing custom function gives NULL and does not stop the statement.
    tValueReferences.clear();
    std::free(result);
    KSDBSetNullValue(t);
    return;
  }
  // The entries point into argument nodes, so they are dropped as soon as the call returns and old
  // handles stop resolving.
  tValueReferences.clear();
  if (result == nullptr || resultSize < 0) {
    std::free(result);
    KSDBSetNullValue(t);
    return;
  }
  t->SetDataSize(resultSize);
  std::memset(t->Value(), 0, static_cast<size_t>(t->ValueBufferSize()));
  if (resultSize > 0) std::memcpy(t->Value(), result, static_cast<size_t>(resultSize));
  std::free(result);
}

// Each case evaluates its own arguments instead of having them all evaluated up front, because IF,
// COALESCE, IFNULL and CASE must leave the branches they do not take untouched. Evaluate has set
// the node to not NULL beforehand, so a case has to act only when its answer is NULL.
void EvaluateFunction(TKSDBExprToken* t, const void* record, uint32_t locale,
                      const TKSDBFieldValueCallback& cb) {
  auto arg = [&](int32_t i) { return t->GetArgumentExpToken(i); };
  // Evaluates one argument and returns it, or nullptr when an optional argument was left out.
  auto eval = [&](int32_t i) {
    TKSDBExprToken* a = arg(i);
    if (a != nullptr) Evaluate(a, record, locale, cb);
    return a;
  };
  auto evalAll = [&] {
    for (int32_t i = 0; i < KSDBArgCount(t); ++i) eval(i);
  };
  auto nullArg = [&](TKSDBExprToken* a) { return a == nullptr || a->FIsNull; };
  TKSDBExprOperator op = t->FTokenOperator;
  switch (op) {
    // Nothing is accumulated here: an aggregate node just takes over the current value of its
    // argument. For LIST the second argument is brought up to date as well.
    case eoSUM: case eoRUNSUM: case eoCOUNT: case eoMIN: case eoMAX: case eoAVG: case eoSTDDEV:
    case eoLIST: {
      TKSDBExprToken* a = eval(0);
      if (op == eoLIST) eval(1);
      if (a != nullptr) t->CopyValue(*a);
      break;
    }
    case eoUPPER:
    case eoLOWER: {
      TKSDBExprToken* a = eval(0);
      std::string text = TextOf(a);
      if (op == eoUPPER) {
        KSDBStrUpper(static_cast<int32_t>(locale), text);
      } else {
        KSDBStrLower(static_cast<int32_t>(locale), text);
      }
      SetTextResult(t, text, t->FDataSize);
      break;
    }
    case eoSUBSTRING: {
      std::string text = TextOf(eval(0));
      // Positions count from 1, and a NULL, zero or negative start becomes 1. For "abcdef" from 3
      // with length 10, the rest is 6 - 3 + 1 = 4 characters, the smaller of 4 and 10 is used and
      // the result is "cdef". A start of 9 gives -2, raised to 0, and the empty text becomes NULL.
      int64_t start = std::max<int32_t>(1, AsInteger(eval(1)));
      int64_t count = static_cast<int64_t>(text.size()) - start + 1;
      if (arg(2) != nullptr) count = std::min<int64_t>(count, AsInteger(eval(2)));
      if (count < 0) count = 0;
      std::string part = count > 0 ? text.substr(static_cast<size_t>(start - 1), static_cast<size_t>(count)) : "";
      SetTextResult(t, part, static_cast<int32_t>(count) + 1);
      break;
    }
    case eoREPLACE: {
      // The arguments are, in order, the text to find, its replacement and the text to search.
      std::string searched = TextOf(eval(2));
      std::string replacement = TextOf(eval(1));
      std::string find = TextOf(eval(0));
      // With nothing to find, the searched text is returned as it is.
      if (find.empty()) {
        SetTextResult(t, searched, static_cast<int32_t>(searched.size()) + 1);
        break;
      }
      // The length of the result is worked out first, because the replacing call writes into a
      // buffer that must already be large enough, terminator included.
      int32_t length = KSDBStrReplaceLength(find.c_str(), replacement.c_str(), searched.c_str());
      std::vector<char> out(static_cast<size_t>(std::max(length, 0)) + 1, 0);
      KSDBStrReplace(find.c_str(), replacement.c_str(), searched.c_str(), out.data());
      SetTextResult(t, std::string(out.data()), length + 1);
      break;
    }
    case eoPOS:
    case eoOCCURS: {
      TKSDBExprToken* sub = eval(0);
      TKSDBExprToken* str = eval(1);
      int32_t v = 0;
      // A NULL text to search gives 0, not NULL. An empty text to find also counts as 0
      // occurrences.
      if (!nullArg(str)) {
        std::string s = TextOf(sub), text = TextOf(str);
        if (op == eoPOS) {
          v = KSDBStrPos(s.c_str(), text.c_str());
        } else if (!s.empty()) {
          v = KSDBStrOccurs(s.c_str(), text.c_str());
        }
      }
      SetInt(t, v);
      break;
    }
    case eoTRIMLEADING:
    case eoTRIMTRAILING:
    case eoTRIMBOTH: {
      TKSDBExprToken* chars = arg(0);
      // Just the first byte of the first argument is used, and it is read as it stands, without
      // evaluating the node. A zero byte or a missing argument switches trimming off.
      char c = chars != nullptr && chars->Value() != nullptr ? static_cast<char>(chars->Value()[0]) : 0;
      std::string text = TextOf(eval(1));
      // The trim routines work in place on zero-terminated text, hence the writable copy.
      std::vector<char> work(text.begin(), text.end());
      work.push_back(0);
      if (c != 0) {
        if (op == eoTRIMLEADING) {
          KSDBStrTrimLeading(work.data(), c);
        } else if (op == eoTRIMTRAILING) {
          KSDBStrTrimTrailing(work.data(), c);
        } else {
          KSDBStrTrimBoth(work.data(), c);
        }
      }
      SetTextResult(t, std::string(work.data()), t->FDataSize);
      break;
    }
    case eoLENGTH: {
      TKSDBExprToken* a = eval(0);
      // NULL has length 0. The length is in bytes and ends at the first zero byte, for BLOBs too.
      SetInt(t, nullArg(a) ? 0 : static_cast<int32_t>(TextOf(a).size()));
      break;
    }
    case eoLEFT:
    case eoRIGHT: {
      std::string text = TextOf(eval(0));
      // A NULL or negative count becomes 0, which gives an empty part and so NULL. LEFT limits the
      // count to the length of the text.
      int64_t n = std::max<int32_t>(0, AsInteger(eval(1)));
      std::string part;
      if (op == eoLEFT) {
        part = text.substr(0, static_cast<size_t>(std::min<int64_t>(n, static_cast<int64_t>(text.size()))));
      } else if (static_cast<int64_t>(text.size()) >= n) {
        part = text.substr(text.size() - static_cast<size_t>(n));
      }
      SetTextResult(t, part, static_cast<int32_t>(part.size()) + 1);
      break;
    }
    case eoREPEAT: {
      std::string text = TextOf(eval(0));
      int64_t n = std::max<int32_t>(0, AsInteger(eval(1)));
      // Computed in 64 bits, since a large count times the text length would overflow 32. Results
      // above half the 32-bit range are refused before any memory is reserved. "ab" repeated 3
      // times needs 2 x 3 + 1 = 7 bytes.
      int64_t size = n * static_cast<int64_t>(text.size()) + 1;
      if (size > std::numeric_limits<int32_t>::max() / 2) throw std::bad_alloc();
      std::string out;
      out.reserve(static_cast<size_t>(size));
      for (int64_t i = 0; i < n; ++i) out += text;
      SetTextResult(t, out, static_cast<int32_t>(size));
      break;
    }
    case eoCONCAT: {
      TKSDBExprToken* a = eval(0);
      TKSDBExprToken* b = eval(1);
      if (a == nullptr || b == nullptr) break;
      // Both sizes include a terminator and the result needs just one: 4 for "abc" and 3 for "de"
      // give 6 for "abcde". The size must be set before the operator writes its result.
      t->SetDataSize(a->FDataSize + b->FDataSize - 1);
      t->FDataDecimals = 0;
      EvaluateBinaryOperator(eoADD, a, b, locale, t);
      break;
    }
    case eoCAST: {
      TKSDBExprToken* a = eval(0);
      if (a != nullptr) AssignConvertedValue(t, a);
      break;
    }
    case eoMSECSYEARS: case eoMSECSDAYS: case eoMSECSHOURS: case eoMSECSMINS: case eoMSECSSECS:
    case eoMSECSMSECS: {
      TKSDBExprToken* a = eval(0);
      if (nullArg(a)) {
        t->FIsNull = true;
        break;
      }
      long double f = std::trunc(GetNumericValueAsFloat(a->FDataType, a->Value()));
      // The range is tested before the cast because converting a value outside 64 bits is
      // undefined. Written as a negated condition, the test also catches NaN, for which every
      // comparison is false.
      if (!(f >= -9223372036854775808.0L && f < 9223372036854775808.0L)) ArithmeticError();
      int64_t ms = static_cast<int64_t>(f);
      int64_t v = 0;
      switch (op) {
        case eoMSECSYEARS: v = KSDBYearsFromMSecs(ms); break;
        case eoMSECSDAYS: v = KSDBDaysFromMSecs(ms); break;
        case eoMSECSHOURS: v = KSDBHoursFromMSecs(ms); break;
        case eoMSECSMINS: v = KSDBMinsFromMSecs(ms); break;
        case eoMSECSSECS: v = KSDBSecsFromMSecs(ms); break;
        default: v = KSDBMSecsFromMSecs(ms); break;
      }
      SetInt(t, static_cast<int32_t>(v));
      break;
    }
    case eoIF: {
      TKSDBExprToken* c = eval(0);
      // Just the chosen branch is evaluated. A NULL condition is not true, so it selects the third
      // argument.
      TKSDBExprToken* chosen = eval(c != nullptr && KSDBIsTrue(c) ? 1 : 2);
      if (chosen != nullptr) AssignConvertedValue(t, chosen);
      break;
    }
    case eoCOALESCE: {
      for (int32_t i = 0; i < KSDBArgCount(t); ++i) {
        TKSDBExprToken* a = eval(i);
        if (a != nullptr && !a->FIsNull) {
          AssignConvertedValue(t, a);
          // Leaves the whole function at the first value that is not NULL, so later arguments are
          // not evaluated.
          return;
        }
      }
      KSDBSetNullValue(t);
      break;
    }
    case eoIFNULL: {
      TKSDBExprToken* a = eval(0);
      // The second argument is the answer for NULL and the third the answer otherwise; the one not
      // chosen is not evaluated.
      TKSDBExprToken* chosen = eval(nullArg(a) ? 1 : 2);
      if (chosen != nullptr) AssignConvertedValue(t, chosen);
      break;
    }
    case eoNULLIF: {
      TKSDBExprToken* a = eval(0);
      TKSDBExprToken* b = eval(1);
      if (a == nullptr || b == nullptr) break;
      // The comparison needs a Boolean node to write to, and the result node has the type of the
      // first argument. A third argument, if the tree has one, serves as that work node; otherwise
      // a local one does.
      TKSDBExprToken scratch;
      TKSDBExprToken* work = arg(2) != nullptr ? arg(2) : &scratch;
      work->FDataType = BO;
      work->FIsNull = false;
      EvaluateBinaryOperator(eoEQ, a, b, locale, work);
      if (KSDBReadValue<uint16_t>(work->Value()) != 0) {
        KSDBSetNullValue(t);
      } else {
        t->CopyValue(*a);
        t->FIsNull = false;
      }
      break;
    }
    case eoCASE: {
      TKSDBExprToken* conditions = arg(0);
      TKSDBExprToken* results = arg(1);
      if (conditions == nullptr || results == nullptr) break;
      int32_t count = KSDBArgCount(conditions);
      // Conditions and results are two parallel lists, and the results may hold one entry more for
      // ELSE. With two conditions the results are 0 and 1 and ELSE is 2, so starting at count
      // selects ELSE when no condition is true. Without that entry the answer is NULL.
      int32_t chosen = count;
      for (int32_t k = 0; k < count; ++k) {
        TKSDBExprToken* c = conditions->GetArgumentExpToken(k);
        if (c == nullptr) continue;
        Evaluate(c, record, locale, cb);
        // Stops at the first true condition; the conditions after it and the results not chosen
        // are not evaluated.
        if (KSDBIsTrue(c)) {
          chosen = k;
          break;
        }
      }
      TKSDBExprToken* r = results->GetArgumentExpToken(chosen);
      if (r == nullptr) {
        KSDBSetNullValue(t);
        break;
      }
      Evaluate(r, record, locale, cb);
      AssignConvertedValue(t, r);
      break;
    }
    case eoCASEOPTION:
    case eoCASERESULT:
      evalAll();
      break;
    case eoMOD: {
      TKSDBExprToken* a = eval(0);
      TKSDBExprToken* b = eval(1);
      if (a != nullptr && b != nullptr) EvaluateBinaryOperator(eoMOD, a, b, locale, t);
      break;
    }
    case eoABS: {
      TKSDBExprToken* a = eval(0);
      if (nullArg(a)) {
        t->FIsNull = true;
        break;
      }
      switch (a->FDataType) {
        case SI: {
          int16_t v = KSDBReadValue<int16_t>(a->Value());
          // Negating in unsigned arithmetic keeps the step defined even for the most negative
          // value, where signed negation would overflow. The wider integer cases below do the
          // same.
          KSDBWriteValue<uint16_t>(t->Value(), static_cast<uint16_t>(v < 0 ? 0u - static_cast<uint16_t>(v) : static_cast<uint16_t>(v)));
          break;
        }
        case I: {
          int32_t v = KSDBReadValue<int32_t>(a->Value());
          KSDBWriteValue<uint32_t>(t->Value(), v < 0 ? 0u - static_cast<uint32_t>(v) : static_cast<uint32_t>(v));
          break;
        }
        case LI: {
          int64_t v = KSDBReadValue<int64_t>(a->Value());
          KSDBWriteValue<uint64_t>(t->Value(), v < 0 ? 0u - static_cast<uint64_t>(v) : static_cast<uint64_t>(v));
          break;
        }
        case F: SetFloat(t, std::fabs(KSDBReadValue<double>(a->Value()))); break;
        case W: KSDBWriteValue<uint16_t>(t->Value(), KSDBReadValue<uint16_t>(a->Value())); break;
        case BC: {
          int64_t c = KSDBExprBCDToCurr(a->Value());
          // The smallest 64-bit amount has no positive counterpart, so it is refused before the
          // negation.
          if (c == std::numeric_limits<int64_t>::min()) throw ks::Exception("Currency value out of range");
          KSDBExprCurrToBCD(a->FDataDecimals, c < 0 ? -c : c, t->Value());
          break;
        }
        default: break;
      }
      break;
    }
    case eoROUND:
    case eoTRUNCATE: {
      TKSDBExprToken* a = eval(0);
      TKSDBExprToken* digits = eval(1);
      if (nullArg(a)) {
        t->FIsNull = true;
        break;
      }
      int32_t d = digits != nullptr ? AsInteger(digits) : 0;
      // A missing, NULL or negative number of digits means 0, and more than 20 means 20.
      uint8_t places = static_cast<uint8_t>(std::clamp(d, 0, 20));
      switch (a->FDataType) {
        case SI: case I: case W: case LI:
          // Integers have no decimals to remove, so their bytes are copied unchanged in the width
          // of the type: 8, 4 or 2.
          std::memcpy(t->Value(), a->Value(), static_cast<size_t>(a->FDataType == LI ? 8 : (a->FDataType == I ? 4 : 2)));
          break;
        case F: {
          double x = KSDBReadValue<double>(a->Value());
          SetFloat(t, op == eoROUND ? KSDBRoundFloat(places, x) : KSDBTruncateFloat(places, x));
          break;
        }
        case BC: {
          ks::Currency c = ks::Currency::FromScaled(KSDBExprBCDToCurr(a->Value()));
          ks::Currency r = op == eoROUND ? KSDBRoundCurr(places, c) : KSDBTruncateCurr(places, c);
          KSDBExprCurrToBCD(op == eoROUND ? t->FDataDecimals : a->FDataDecimals, r.Value, t->Value());
          break;
        }
        default: break;
      }
      break;
    }
    case eoACOS: case eoASIN: case eoCOT: case eoEXP: case eoLOG: case eoLOG10:
    case eoATAN: case eoCOS: case eoSIN: case eoTAN: case eoSQRT: case eoDEGREES: case eoRADIANS: {
      TKSDBExprToken* a = eval(0);
      if (nullArg(a)) {
        t->FIsNull = true;
        break;
      }
      double x = AsFloat(a), y = 0;
      constexpr double kPi = 3.141592653589793;
      switch (op) {
        case eoACOS: y = std::acos(x); break;
        case eoASIN: y = std::asin(x); break;
        case eoCOT: y = 1.0 / std::tan(x); break;
        case eoEXP: y = std::exp(x); break;
        case eoLOG: y = std::log(x); break;
        case eoLOG10: y = std::log10(x); break;
        case eoATAN: y = std::atan(x); break;
        case eoCOS: y = std::cos(x); break;
        case eoSIN: y = std::sin(x); break;
        case eoTAN: y = std::tan(x); break;
        case eoSQRT: y = std::sqrt(x); break;
        case eoDEGREES: y = x * 180.0 / kPi; break;
        default: y = x * kPi / 180.0; break;
      }
      // Catches both infinity and NaN. LOG of 0 is minus infinity and ends as NULL, while SQRT of
      // -1 is NaN and raises an error.
      if (!std::isfinite(y)) {
        // These six answer NULL outside their domain; the rest fail.
        if (op == eoACOS || op == eoASIN || op == eoCOT || op == eoEXP || op == eoLOG || op == eoLOG10) {
          t->FIsNull = true;
          break;
        }
        ArithmeticError();
      }
      SetFloat(t, y);
      break;
    }
    case eoATAN2:
    case eoPOWER: {
      TKSDBExprToken* a = eval(0);
      TKSDBExprToken* b = eval(1);
      if (nullArg(a) || nullArg(b)) {
        t->FIsNull = true;
        break;
      }
      double y = op == eoATAN2 ? std::atan2(AsFloat(a), AsFloat(b)) : std::pow(AsFloat(a), AsFloat(b));
      // Raises an error for results such as 0 to the power of -1, which is infinite.
      if (!std::isfinite(y)) ArithmeticError();
      SetFloat(t, y);
      break;
    }
    case eoCEILING:
    case eoFLOOR: {
      TKSDBExprToken* a = eval(0);
      if (nullArg(a)) {
        t->FIsNull = true;
        break;
      }
      double x = AsFloat(a);
      double r = op == eoCEILING ? std::ceil(x) : std::floor(x);
      // The rounded value must fit a 32-bit integer, although it is stored in 64 bits, and NaN
      // fails the test as well. FLOOR of -2.1 gives -3 and CEILING of 2.1 gives 3.
      if (!(r >= -2147483648.0 && r <= 2147483647.0)) ArithmeticError();
      KSDBWriteValue<int64_t>(t->Value(), static_cast<int64_t>(static_cast<int32_t>(r)));
      break;
    }
    case eoPI:
      SetFloat(t, 3.141592653589793);
      break;
    case eoRAND: {
      TKSDBExprToken* a = eval(0);
      // Without an argument, or with NULL, the result is a fraction from 0 up to but not including
      // 1. With an argument it is a whole number below it: 6 gives 0 to 5. Zero and negative
      // ranges give 0.
      if (nullArg(a)) {
        SetFloat(t, std::uniform_real_distribution<double>(0.0, 1.0)(Random()));
      } else {
        int32_t range = AsInteger(a);
        int64_t v = range > 0 ? std::uniform_int_distribution<int64_t>(0, range - 1)(Random()) : 0;
        SetFloat(t, static_cast<double>(v));
      }
      break;
    }
    case eoSIGN: {
      TKSDBExprToken* a = eval(0);
      if (nullArg(a)) {
        t->FIsNull = true;
        break;
      }
      long double x = GetNumericValueAsFloat(a->FDataType, a->Value());
      SetInt(t, x < 0 ? -1 : (x > 0 ? 1 : 0));
      break;
    }
    case eoTEXTSEARCH:
    case eoTEXTOCCURS: {
      std::string words = TextOf(eval(0));
      TKSDBExprToken* column = eval(1);
      if (op == eoTEXTSEARCH) {
        KSDBWriteValue<uint16_t>(t->Value(), KSDBExprTextSearch(column, words) ? 1 : 0);
      } else {
        SetInt(t, KSDBExprTextOccurs(column, words));
      }
      break;
    }
    case eoLASTAUTOINC:
    case eoIDENTCURRENT:
      // A node without a data source answers 0.
      SetInt(t, t->FDataSource != nullptr ? KSDBExprLastAutoInc(t->FDataSource) : 0);
      break;
    case eoCUSTOMFUNC:
      EvaluateCustomFunction(t, record, locale, cb);
      break;
    case eoCURDATE:
      SetInt(t, KSDBExprToday());
      break;
    case eoCURTIME:
      SetInt(t, KSDBExprTimeOfDay());
      break;
    case eoCURTIMESTAMP:
      SetFloat(t, KSDBExprNow());
      break;
    case eoCURGUID: {
      std::string guid = KSDBCreateGUIDStr();
      SetTextResult(t, guid, std::max<int32_t>(t->FDataSize, static_cast<int32_t>(guid.size()) + 1));
      break;
    }
    default:
      // Relies on the extract operators being consecutive in the enumeration. A new one has to be
      // placed between these two and also handled in EvaluateExtract.
      if (op >= eoEXTRACTYEAR && op <= eoEXTRACTMSECOND) {
        eval(0);
        EvaluateExtract(t);
      }
      break;
  }
}

// Brings one node and what it depends on up to date for the given record. A null node is ignored,
// so callers can pass optional children unchecked.
void Evaluate(TKSDBExprToken* t, const void* record, uint32_t locale, const TKSDBFieldValueCallback& cb) {
  if (t == nullptr) return;
  t->FInvalidValue = false;
  // Node kinds not listed are not computed: they keep the value and NULL flag they already hold.
  // The listed ones start as not NULL, which removes the flag left by the previous record.
  switch (t->FTokenType) {
    case etUNARY:
    case etBINARY:
    case etCOMPARE:
    case etEXTBINARY:
    case etFIELD:
    case etFUNC:
      t->FIsNull = false;
      break;
    default:
      return;
  }
  switch (t->FTokenType) {
    case etUNARY:
      if (t->FLeftExpToken == nullptr) break;
      Evaluate(t->FLeftExpToken, record, locale, cb);
      EvaluateUnaryOperator(t->FTokenOperator, t->FLeftExpToken, t);
      break;
    case etBINARY: {
      TKSDBExprToken* l = t->FLeftExpToken;
      TKSDBExprToken* r = t->FRightExpToken;
      if (l == nullptr || r == nullptr) break;
      Evaluate(l, record, locale, cb);
      if (t->FTokenOperator == eoAND || t->FTokenOperator == eoOR) {
        // The right side is skipped when the left one settles the answer: false for AND, true for
        // OR. The truth value is read from the bytes without looking at the NULL flag; a computed
        // operand that is NULL has zeroed bytes and so reads as false.
        uint16_t lv = KSDBReadValue<uint16_t>(l->Value());
        if ((t->FTokenOperator == eoAND && lv == 0) || (t->FTokenOperator == eoOR && lv != 0)) {
          KSDBWriteValue<uint16_t>(t->Value(), NormalizeBoolean(lv));
          break;
        }
        Evaluate(r, record, locale, cb);
        EvaluateBinaryOperator(t->FTokenOperator, l, r, locale, t);
        break;
      }
      Evaluate(r, record, locale, cb);
      if (t->FTokenOperator == eoADD && IsText(l->FDataType) && IsText(r->FDataType)) {
        // Joining two texts changes the result's size from record to record, so it is set before
        // the operator writes, by the same sum as in CONCAT.
        t->SetDataSize(l->FDataSize + r->FDataSize - 1);
        t->FDataDecimals = 0;
      }
      EvaluateBinaryOperator(t->FTokenOperator, l, r, locale, t);
      break;
    }
    case etCOMPARE: {
      TKSDBExprToken* l = t->FLeftExpToken;
      TKSDBExprToken* r = t->FRightExpToken;
      if (l == nullptr || r == nullptr) break;
      Evaluate(l, record, locale, cb);
      Evaluate(r, record, locale, cb);
      // The left operand's type alone decides which comparison is used. The string comparison
      // takes the right operand before the left one, and just the low 16 bits of the partial
      // length.
      if (IsText(l->FDataType)) {
        EvaluateStringComparison(t->FTokenOperator, static_cast<uint16_t>(t->FPartialLength & 0xFFFF),
                                 t->FCaseInsensitive, locale, t, r, l);
      } else {
        EvaluateBinaryOperator(t->FTokenOperator, l, r, locale, t);
      }
      break;
    }
    case etEXTBINARY: {
      TKSDBExprToken* a0 = t->GetArgumentExpToken(0);
      bool result = false;
      switch (t->FTokenOperator) {
        case eoLIKE:
        case eoNOTLIKE: {
          TKSDBExprToken* pattern = t->GetArgumentExpToken(1);
          if (a0 == nullptr || pattern == nullptr) break;
          Evaluate(a0, record, locale, cb);
          Evaluate(pattern, record, locale, cb);
          TKSDBExprToken* escape = t->GetArgumentExpToken(2);
          // Like the trim character, the escape character is the first byte of its node, read
          // without evaluating it; 0 stands for none.
          char e = escape != nullptr && escape->Value() != nullptr ? static_cast<char>(escape->Value()[0]) : 0;
          bool match = !a0->FIsNull && !pattern->FIsNull &&
                       KSDBStrLike(static_cast<int32_t>(locale), TextOf(a0), TextOf(pattern), e);
          result = t->FTokenOperator == eoLIKE ? match : !match;
          break;
        }
        case eoIN:
        case eoNOTIN: {
          if (a0 == nullptr) break;
          Evaluate(a0, record, locale, cb);
          bool found = false;
          for (int32_t k = 1; k < KSDBArgCount(t) && !found; ++k) {
            TKSDBExprToken* item = t->GetArgumentExpToken(k);
            if (item == nullptr) continue;
            Evaluate(item, record, locale, cb);
            // The node itself serves as work space for each comparison. It is cleared first, so a
            // match cannot be read from bytes left by an earlier item or record. The loop ends at
            // the first match, leaving later items unevaluated.
            KSDBWriteValue<uint16_t>(t->Value(), 0);
            EvaluateBinaryOperator(eoEQ, a0, item, locale, t);
            found = KSDBReadValue<uint16_t>(t->Value()) != 0;
          }
          result = t->FTokenOperator == eoIN ? found : !found;
          break;
        }
        case eoSUBIN:
        case eoNOTSUBIN: {
          TKSDBExprToken* sub = t->GetArgumentExpToken(1);
          if (sub == nullptr || gSubQueryEvaluator == nullptr) {
            KSDBExprRaise(KSDB_SQLEXEC, "Internal error: sub-select evaluated without a query", t->FLine,
                          t->FColumn, "", "");
          }
          // The outer value is not evaluated here; the whole node is passed on so that the
          // sub-query can be filtered on it. IN holds when at least one record is left.
          int64_t count = gSubQueryEvaluator->CountSubSelect(sub->FSourceObject, t);
          result = t->FTokenOperator == eoSUBIN ? count != 0 : count == 0;
          break;
        }
        case eoBETWEEN:
        case eoNOTBETWEEN: {
          TKSDBExprToken* low = t->GetArgumentExpToken(1);
          TKSDBExprToken* high = t->GetArgumentExpToken(2);
          if (a0 == nullptr || low == nullptr || high == nullptr) break;
          Evaluate(a0, record, locale, cb);
          Evaluate(low, record, locale, cb);
          Evaluate(high, record, locale, cb);
          // Both bounds are inclusive, and the node again holds the intermediate answers. The
          // upper bound is compared only after the lower one held: 5 between 1 and 10 passes both,
          // while 0 stops at the first.
          KSDBWriteValue<uint16_t>(t->Value(), 0);
          EvaluateBinaryOperator(eoGE, a0, low, locale, t);
          bool inside = KSDBReadValue<uint16_t>(t->Value()) != 0;
          if (inside) {
            EvaluateBinaryOperator(eoLE, a0, high, locale, t);
            inside = KSDBReadValue<uint16_t>(t->Value()) != 0;
          }
          result = t->FTokenOperator == eoBETWEEN ? inside : !inside;
          break;
        }
        default:
          break;
      }
      // The tests of this group answer true or false and never NULL, even if a comparison above
      // marked the node NULL. NOT LIKE is therefore true when either of its texts is NULL.
      t->FIsNull = false;
      KSDBWriteValue<uint16_t>(t->Value(), result ? 1 : 0);
      break;
    }
    case etFIELD:
      // Without a callback there is no record to read from, so a column in such an expression is
      // an error.
      if (!cb) {
        KSDBExprRaise(KSDB_SQLPARSE,
                      "Internal error: Column \"" + t->FFieldName + "\" specified illegally", t->FLine,
                      t->FColumn, "", "");
      }
      // The context is passed as null here; EvaluateExpressionTree wraps the callback when the
      // caller gave one.
      cb(record, t, nullptr);
      break;
    case etFUNC:
      EvaluateFunction(t, record, locale, cb);
      break;
    default:
      break;
  }
  // No earlier row's bytes may show through a NULL.
  if (t->FIsNull && t->Value() != nullptr) {
    std::memset(t->Value(), 0, static_cast<size_t>(t->ValueBufferSize()));
  }
}

}  // namespace

// Keeps just the pointer, so the evaluator must outlive every evaluation that may use it.
void KSDBSetSubQueryEvaluator(TKSDBSubQueryEvaluator* evaluator) { gSubQueryEvaluator = evaluator; }

void KSDBSetNullValue(TKSDBExprToken* node) {
  node->FIsNull = true;
  if (node->Value() != nullptr) std::memset(node->Value(), 0, static_cast<size_t>(node->ValueBufferSize()));
}

const uint8_t* KSDBExprResolveValueReference(uint32_t handle, int32_t& size) {
  // Handles start at 1 and are looked up in the calling thread's table. Once the custom function
  // has returned the table is empty, so an old handle gives nullptr and size 0.
  if (handle == 0 || handle > tValueReferences.size()) {
    size = 0;
    return nullptr;
  }
  size = tValueReferences[handle - 1].second;
  return tValueReferences[handle - 1].first;
}

void EvaluateExpressionTree(TKSDBExprToken* tree, const void* recordBuffer, uint32_t localeID,
                            const TKSDBFieldValueCallback& callback, void* context) {
  // Evaluate passes a null context anyway, so without one the callback can be used directly.
  if (context == nullptr || !callback) {
    Evaluate(tree, recordBuffer, localeID, callback);
    return;
  }
  // Replaces the null context with the caller's. The callback is captured by reference, which
  // holds because the wrapper is used just for the call below.
  TKSDBFieldValueCallback withContext = [&callback, context](const void* r, TKSDBExprToken* n, void*) {
    callback(r, n, context);
  };
  Evaluate(tree, recordBuffer, localeID, withContext);
}

}  // namespace ksdb
