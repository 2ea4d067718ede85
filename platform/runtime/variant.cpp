/*
 * Converts a tagged value between the runtime's simple types and compares two such values. The tag
 * type_ decides which field counts: i_ for integers, Booleans and currency in ten-thousandths, d_
 * for doubles and dates, s_ for text, items_ for arrays. The As... methods pick a conversion by
 * tag and raise an EVariantError or its cast-error descendant when none fits. AsInteger builds on
 * AsInt64, while AsCurrency and AsDateTime fall back on AsDouble and replace its error with one
 * naming their own target.
 */
#include "platform/runtime/variant.h"

#include <cmath>
#include <limits>

namespace ks {

// A unique_ptr cannot be copied, so the array is cloned into a new vector. Copying that vector
// runs this constructor for its elements, which clones nested arrays as well.
Variant::Variant(const Variant& o) : type_(o.type_), i_(o.i_), d_(o.d_), s_(o.s_) {
  if (o.items_) items_ = std::make_unique<std::vector<Variant>>(*o.items_);
}

Variant& Variant::operator=(const Variant& o) {
  if (this != &o) {
    // Building the full copy first keeps v = v[0] working: the source then lives inside this
    // variant's own array, which the move assignment destroys. If copying throws, the target is
    // still unchanged.
    Variant copy(o);
    *this = std::move(copy);
  }
  return *this;
}

Variant Variant::Null() {
  Variant v;
  v.type_ = varNull;
  return v;
}

Variant Variant::FromDateTime(TDateTime dt) {
  Variant v;
  v.type_ = varDate;
  v.d_ = dt;
  return v;
}

Variant Variant::Array(std::vector<Variant> items) {
  Variant v;
  v.type_ = varArray;
  v.items_ = std::make_unique<std::vector<Variant>>(std::move(items));
  return v;
}

std::string Variant::TypeName(TVarType t) {
  switch (t) {
    case varEmpty: return "Empty";
    case varNull: return "Null";
    case varSmallint: return "Smallint";
    case varInteger: return "Integer";
    case varDouble: return "Double";
    case varCurrency: return "Currency";
    case varDate: return "Date";
    case varBoolean: return "Boolean";
    case varByte: return "Byte";
    case varWord: return "Word";
    case varLongWord: return "LongWord";
    case varInt64: return "Int64";
    case varString: return "String";
    case varArray: return "Array Variant";
  }
  return "Unknown";
}

void Variant::CastError(TVarType to) const {
  throw EVariantTypeCastError("Could not convert variant of type (" + TypeName(type_) + ") into type (" +
                              TypeName(to) + ")");
}

double Variant::NumberFromString() const {
  double d;
  if (TryStrToFloat(s_, d)) return d;
  CastError(varDouble);
}

static bool IsIntegerType(TVarType t) {
  return t == varSmallint || t == varInteger || t == varByte || t == varWord || t == varLongWord ||
         t == varInt64;
}

int64_t Variant::AsInt64() const {
  if (IsIntegerType(type_)) return i_;
  switch (type_) {
    case varEmpty: return 0;
    // True is stored as 1 but reads as -1, so i_ must not be returned directly.
    case varBoolean: return i_ ? -1 : 0;
    // An amount of 2.5 is stored as 25000. In the default rounding mode nearbyint sends halves to
    // the even neighbour, so 2.5 gives 2 and 3.5 gives 4.
    case varCurrency: return static_cast<int64_t>(std::nearbyint(static_cast<double>(i_) / 10000.0));
    case varDouble:
    case varDate:
      // Written as a negated less-than so that NaN, which fails the comparison, is rejected too.
      // The bound lies just under the int64_t limit of about 9.22e18, beyond which the cast would
      // be undefined.
      if (!(std::fabs(d_) < 9.2e18)) CastError(varInt64);
      return static_cast<int64_t>(std::nearbyint(d_));
    case varString: {
      int64_t v;
      // Whole numbers are parsed directly first, because a double cannot hold every integer above
      // 2^53. Other numeric text goes through floating point and is rounded.
      if (TryStrToInt64(s_, v)) return v;
      double d;
      if (TryStrToFloat(s_, d) && std::fabs(d) < 9.2e18) return static_cast<int64_t>(std::nearbyint(d));
      CastError(varInt64);
    }
    default: CastError(varInt64);
  }
}

int32_t Variant::AsInteger() const {
  try {
    int64_t v = AsInt64();
    // The overflow error is a plain EVariantError, so it passes the catch below: 3000000000
    // reports an overflow. A failed cast, as from Null, is raised again there with Integer as the
    // target instead of Int64.
    if (v < std::numeric_limits<int32_t>::min() || v > std::numeric_limits<int32_t>::max())
      throw EVariantError("Overflow while converting variant of type (" + TypeName(type_) + ") into type (Integer)");
    return static_cast<int32_t>(v);
  } catch (const EVariantTypeCastError&) {
    CastError(varInteger);
  }
}

double Variant::AsDouble() const {
  if (IsIntegerType(type_)) return static_cast<double>(i_);
  switch (type_) {
    case varEmpty: return 0;
    case varBoolean: return i_ ? -1 : 0;
    case varCurrency: return static_cast<double>(i_) / 10000.0;
    case varDouble:
    case varDate: return d_;
    case varString: {
      double d;
      if (TryStrToFloat(s_, d)) return d;
      CastError(varDouble);
    }
    default: CastError(varDouble);
  }
}

bool Variant::AsBoolean() const {
  // Currency is tested in its scaled form, so even 0.0001, stored as 1, is true.
  if (IsIntegerType(type_) || type_ == varBoolean || type_ == varCurrency) return i_ != 0;
  switch (type_) {
    case varEmpty: return false;
    case varDouble:
    case varDate: return d_ != 0;
    case varString: {
      if (SameText(s_, "True")) return true;
      if (SameText(s_, "False")) return false;
      double d;
      if (TryStrToFloat(s_, d)) return d != 0;
      CastError(varBoolean);
    }
    default: CastError(varBoolean);
  }
}

Currency Variant::AsCurrency() const {
  if (type_ == varCurrency) return Currency::FromScaled(i_);
  if (type_ == varString) {
    Currency c;
    if (TryStrToCurr(s_, c, DefaultFormatSettings())) return c;
    CastError(varCurrency);
  }
  if (IsIntegerType(type_)) {
    try {
      // Integers skip AsDouble so that large values are not rounded on the way. A conversion error
      // becomes a cast error, which callers can catch as EVariantError.
      return Currency::FromInt(i_);
    } catch (const EConvertError&) {
      CastError(varCurrency);
    }
  }
  try {
    return Currency::FromDouble(AsDouble());
  } catch (const EConvertError&) {
    CastError(varCurrency);
  } catch (const EVariantTypeCastError&) {
    CastError(varCurrency);
  }
}

TDateTime Variant::AsDateTime() const {
  if (type_ == varString) {
    TDateTime dt;
    // Date text is tried before a plain number, so text that reads as both is taken as a date.
    if (TryStrToDateTime(s_, dt, DefaultFormatSettings())) return dt;
    double d;
    if (TryStrToFloat(s_, d)) return d;
    CastError(varDate);
  }
  try {
    return AsDouble();
  } catch (const EVariantTypeCastError&) {
    CastError(varDate);
  }
}

std::string Variant::AsString() const {
  if (IsIntegerType(type_)) return IntToStr(i_);
  switch (type_) {
    case varEmpty: return std::string();
    case varBoolean: return i_ ? "True" : "False";
    case varCurrency: return CurrToStr(Currency::FromScaled(i_));
    case varDouble: return FloatToStr(d_);
    case varDate: return DateTimeToStr(d_);
    case varString: return s_;
    default: CastError(varString);
  }
}

int Variant::ArrayCount() const {
  if (!items_) throw EVariantError("Variant is not an array");
  return static_cast<int>(items_->size());
}

const Variant& Variant::operator[](int index) const {
  if (!items_) throw EVariantError("Variant is not an array");
  if (index < 0 || index >= static_cast<int>(items_->size())) throw EVariantError("Variant array index out of bounds");
  return (*items_)[static_cast<size_t>(index)];
}

Variant& Variant::operator[](int index) {
  if (!items_) throw EVariantError("Variant is not an array");
  if (index < 0 || index >= static_cast<int>(items_->size())) throw EVariantError("Variant array index out of bounds");
  return (*items_)[static_cast<size_t>(index)];
}

bool VarSameValue(const Variant& a, const Variant& b) {
  // Settled first, because the conversions below raise for Null. Empty has no such case: it
  // converts, and so equals 0 and "".
  if (a.IsNull() || b.IsNull()) return a.IsNull() && b.IsNull();
  if (a.IsArray() || b.IsArray()) {
    // Arrays are handled before any conversion, since AsDouble and AsString raise for them.
    // Elements are compared by the same rules, so nested arrays work too.
    if (!a.IsArray() || !b.IsArray() || a.ArrayCount() != b.ArrayCount()) return false;
    for (int i = 0; i < a.ArrayCount(); ++i)
      if (!VarSameValue(a[i], b[i])) return false;
    return true;
  }
  if (a.VarType() == varString && b.VarType() == varString) return a.AsString() == b.AsString();
  try {
    // Text against another type is compared as text, in the form AsString gives: the integer 5
    // equals "5" but not "05". Without text both sides go through AsDouble, so true equals -1.
    if (a.VarType() == varString || b.VarType() == varString) return a.AsString() == b.AsString();
    return a.AsDouble() == b.AsDouble();
  } catch (const EVariantError&) {
    return false;
  }
}

// Only Null gets a substitute here; an array still raises the cast error from AsString.
std::string VarToStr(const Variant& v) { return v.IsNull() ? std::string() : v.AsString(); }

}  // namespace ks
