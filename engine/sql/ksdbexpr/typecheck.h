// The expression type checker.
//
// TKSDBExprVerifier makes a parsed tree ready for evaluation: it resolves
// every column through its owner's field callback, checks that operators
// and functions get operands of acceptable types, sets each node's data
// type, subtype, size and decimals, gives parameter markers the type of
// their context, turns date and time string literals beside date or time
// values into real date or time constants, and can rewrite bare boolean or
// integer operands into comparisons with TRUE.  Every violation raises an
// engine error naming the expected types and quoting the offending node's
// text at its line and column.
//
// Verification changes the tree in place.  A checker is used by one thread
// at a time and holds no locks.
#pragma once

#include <cstdint>
#include <functional>
#include <initializer_list>
#include <string>

#include "engine/sql/ksdbexpr/tree.h"
#include "engine/storage/ksdben/expressions.h"

namespace ksdb {

// Sets of engine data types (codes 0-31) and subtypes (0-63).
class TKSDBDataTypeSet {
 public:
  constexpr TKSDBDataTypeSet() = default;
  constexpr TKSDBDataTypeSet(std::initializer_list<uint8_t> types) {
    for (uint8_t t : types) bits_ |= 1u << (t & 31);
  }
  constexpr bool Has(uint8_t t) const { return t < 32 && ((bits_ >> t) & 1u); }
  constexpr TKSDBDataTypeSet operator+(TKSDBDataTypeSet o) const {
    TKSDBDataTypeSet s;
    s.bits_ = bits_ | o.bits_;
    return s;
  }

 private:
  uint32_t bits_ = 0;
};

class TKSDBSubTypeSet {
 public:
  constexpr TKSDBSubTypeSet() = default;
  constexpr TKSDBSubTypeSet(std::initializer_list<uint8_t> subs) {
    for (uint8_t s : subs) bits_ |= uint64_t{1} << (s & 63);
  }
  constexpr bool Has(uint8_t s) const { return s < 64 && ((bits_ >> s) & 1u); }

 private:
  uint64_t bits_ = 0;
};

using TKSDBExprTokenTypeSet = std::initializer_list<TKSDBExprTokenType>;

// TKSDBExpressionVerifier implements the storage engine's TKSDBExprVerifier.
class TKSDBExpressionVerifier : public TKSDBExprVerifier {
 public:
  explicit TKSDBExpressionVerifier(void* /*owner*/ = nullptr) {}

  void VerifyExpression(TKSDBExprToken* expression, bool transformBooleans, bool allowUnknownTypes,
                        bool setupParameters) override;
  void VerifyDataTypeToken(TKSDBExprToken* expToken);
  void VerifyDateTimeLiteral(TKSDBExprToken* leftToken, TKSDBExprToken* rightToken);

  void CheckTypes(TKSDBExprToken* expToken, TKSDBDataTypeSet validDataTypes,
                  TKSDBSubTypeSet validSubTypes, bool allowUnknownTypes);
  void CheckStringTypes(TKSDBExprToken* t, bool allowUnknown);
  void CheckBlobTypes(TKSDBExprToken* t, bool allowUnknown);
  void CheckStringNumericDateTimeTypes(TKSDBExprToken* t, bool allowUnknown);
  void CheckBooleanTypes(TKSDBExprToken* t, bool allowUnknown);
  void CheckNumericTypes(TKSDBExprToken* t, bool allowUnknown);
  void CheckNumericDateTimeTypes(TKSDBExprToken* t, bool allowUnknown);
  void CheckIntegerTypes(TKSDBExprToken* t, bool allowUnknown);
  void CheckDateTimeTypes(TKSDBExprToken* t, bool allowUnknown);

  void CheckUnaryTypes(TKSDBExprOperator op, TKSDBExprToken* left, bool allowUnknown);
  void CheckBinaryTypes(TKSDBExprOperator op, TKSDBExprToken* left, TKSDBExprToken* right,
                        bool allowUnknown, bool setupParameters);
  void CheckBinaryParamTypes(TKSDBExprToken* left, TKSDBExprToken* right);
  void CheckArgumentTypes(TKSDBExprToken* left, TKSDBExprToken* right, bool allowUnknown,
                          bool setupParameters);
  void CheckArgumentParamTypes(TKSDBExprToken* left, TKSDBExprToken* right);
  void CheckCastTypes(TKSDBExprToken* source, TKSDBExprToken* dest, bool allowUnknown);

  void CheckFieldTokenType(TKSDBExprToken* t);
  void CheckConstantTokenType(TKSDBExprToken* t);
  void CheckFieldConstantTokenType(TKSDBExprToken* t);

  [[noreturn]] void ExpectedTypesError(TKSDBExprToken* t, TKSDBDataTypeSet types,
                                       TKSDBSubTypeSet subTypes);
  [[noreturn]] void ExpectedExpressionError(TKSDBExprToken* t, const std::string& expected);
  [[noreturn]] void ExpectedTokenTypesError(TKSDBExprToken* t, TKSDBExprTokenTypeSet kinds);
  [[noreturn]] void GeneralError(int32_t line, int32_t column, const std::string& message);
  [[noreturn]] void GeneralError(TKSDBExprToken* t, const std::string& message);

  uint16_t ErrorCode() const { return FErrorCode; }
  void SetErrorCode(uint16_t v) { FErrorCode = v; }
  void SetErrorDBName(const std::string& v) { FErrorDBName = v; }
  void SetErrorTableName(const std::string& v) { FErrorTableName = v; }
  const std::string& ErrorContext() const { return FErrorContext; }
  void SetErrorContext(const std::string& v) { FErrorContext = v; }
  void SetOnVerifyField(TKSDBVerifyFieldEvent e) { FOnVerifyField = std::move(e); }
  // Called for LASTAUTOINC and IDENT_CURRENT nodes without a data source, so
  // that the SQL layer can open the named table too.
  void SetOnTableReference(std::function<void(TKSDBExprToken*)> e) { FOnTableReference = std::move(e); }

 private:
  void Verify(TKSDBExprToken* t, TKSDBExprToken* parent);
  void VerifyFunction(TKSDBExprToken* t);
  void BooleanRewrite(TKSDBExprToken* t);
  void Agreement(TKSDBExprToken* t, int32_t start, const char* name);
  void SetBinaryResult(TKSDBExprToken* t);
  void ParamType(TKSDBExprToken* t, uint8_t type, int32_t size);
  int32_t SizeArgument(TKSDBExprToken* t);

  std::function<void(TKSDBExprToken*)> FOnTableReference;
  bool FTransformBooleans = false;
  bool FAllowUnknownTypes = false;
  bool FSetupParameters = false;
};

}  // namespace ksdb
