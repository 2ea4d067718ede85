// How the main window's routines read a query's single answer: a date
// (the zero date when there is none), a text (empty) or a whole date to
// search a date column with.
#pragma once

#include <cstdint>
#include <string>

#include "app/foundation/ravir_query.h"
#include "platform/runtime/datetime.h"
#include "platform/runtime/variant.h"

namespace ks {

inline TDateTime DateScalar(TRavirQuery& q) {
  const Variant v = q.Scalar();
  return v.IsClear() ? TDateTime(0) : v.AsDateTime();
}

inline std::string TextScalar(TRavirQuery& q) {
  const Variant v = q.Scalar();
  return v.IsClear() ? std::string() : v.AsString();
}

// The day of aDate as a key value of a date column.
inline Variant DateKey(TDateTime aDate) {
  return Variant::FromDateTime(static_cast<double>(static_cast<int64_t>(aDate)));
}

}  // namespace ks
