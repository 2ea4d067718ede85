// Variant: a value of one of the runtime's simple types, Null, or an array.
//
// Conversions follow the platform: numbers, Booleans, dates and currency
// convert into one another; text converts when it reads as the target
// (with the default format settings); Empty reads as 0, "" or false; Null
// converts to nothing and raises EVariantTypeCastError ("Could not convert
// variant of type (Null) into type (Integer)") like every other failed
// conversion.  True reads as the integer -1.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/runtime/currency.h"
#include "platform/runtime/datetime.h"
#include "platform/runtime/sysutils.h"

namespace ks {

enum TVarType : uint16_t {
  varEmpty = 0x0000,
  varNull = 0x0001,
  varSmallint = 0x0002,
  varInteger = 0x0003,
  varDouble = 0x0005,
  varCurrency = 0x0006,
  varDate = 0x0007,
  varBoolean = 0x000B,
  varByte = 0x0011,
  varWord = 0x0012,
  varLongWord = 0x0013,
  varInt64 = 0x0014,
  varString = 0x0100,  // 8-bit (Windows-1252) text
  varArray = 0x2000,   // of variants
};

class EVariantError : public Exception {
 public:
  using Exception::Exception;
};
class EVariantTypeCastError : public EVariantError {
 public:
  using EVariantError::EVariantError;
};

class Variant {
 public:
  Variant() = default;  // Empty
  Variant(int16_t v) : type_(varSmallint), i_(v) {}
  Variant(int32_t v) : type_(varInteger), i_(v) {}
  Variant(uint16_t v) : type_(varWord), i_(v) {}
  Variant(uint32_t v) : type_(varLongWord), i_(v) {}
  Variant(int64_t v) : type_(varInt64), i_(v) {}
  Variant(double v) : type_(varDouble), d_(v) {}
  Variant(bool v) : type_(varBoolean), i_(v ? 1 : 0) {}
  Variant(Currency v) : type_(varCurrency), i_(v.Value) {}
  Variant(const char* v) : type_(varString), s_(v) {}
  Variant(std::string v) : type_(varString), s_(std::move(v)) {}
  Variant(const Variant& o);
  Variant(Variant&& o) noexcept = default;
  Variant& operator=(const Variant& o);
  Variant& operator=(Variant&& o) noexcept = default;

  static Variant Null();
  static Variant FromDateTime(TDateTime dt);
  static Variant Array(std::vector<Variant> items);

  TVarType VarType() const { return type_; }
  bool IsNull() const { return type_ == varNull; }
  bool IsEmpty() const { return type_ == varEmpty; }
  bool IsArray() const { return type_ == varArray; }
  // Null or Empty.
  bool IsClear() const { return type_ == varNull || type_ == varEmpty; }

  int32_t AsInteger() const;
  int64_t AsInt64() const;
  double AsDouble() const;
  bool AsBoolean() const;
  Currency AsCurrency() const;
  TDateTime AsDateTime() const;
  std::string AsString() const;

  // Array access (EVariantError "Variant is not an array" otherwise).
  int ArrayCount() const;
  const Variant& operator[](int index) const;
  Variant& operator[](int index);

  // Type name as the platform shows it in conversion errors ("Integer", "String").
  static std::string TypeName(TVarType t);

 private:
  [[noreturn]] void CastError(TVarType to) const;
  double NumberFromString() const;

  TVarType type_ = varEmpty;
  int64_t i_ = 0;
  double d_ = 0;
  std::string s_;
  std::unique_ptr<std::vector<Variant>> items_;
};

// Equality of two variants as Locate and Lookup compare values: Null equals
// only Null; numbers compare as numbers; text compares exactly.
bool VarSameValue(const Variant& a, const Variant& b);
// Null gives "".
std::string VarToStr(const Variant& v);
inline bool VarIsNull(const Variant& v) { return v.IsNull(); }
inline bool VarIsClear(const Variant& v) { return v.IsClear(); }
inline bool VarIsArray(const Variant& v) { return v.IsArray(); }
inline Variant VarArrayOf(std::vector<Variant> items) { return Variant::Array(std::move(items)); }

}  // namespace ks
