/*
 * Keeps the pointer through which the storage engine reaches the expression engine, and manages
 * the memory and values of expression nodes. SetDataSize and CopyValue both size the value buffer
 * through SetValueBufferSize, so its rule holds for them too. CompareValue then reads that buffer
 * according to FDataType.
 */
#include "engine/storage/ksdben/expressions.h"

#include <cstring>

#include "engine/storage/ksdbcn/errors.h"
#include "engine/storage/ksdbcn/types.h"
#include "engine/storage/ksdben/engine_error.h"
#include "engine/storage/ksdblb/bitmap.h"
#include "platform/runtime/currency.h"

namespace ksdb {

namespace {
// Not owned, so the installed object must outlive its use through this pointer.
TKSDBExpressionServices* gServices = nullptr;
}  // namespace

void KSDBSetExpressionServices(TKSDBExpressionServices* services) { gServices = services; }

bool KSDBHasExpressionServices() { return gServices != nullptr; }

TKSDBExpressionServices& KSDBGetExpressionServices() {
  if (gServices == nullptr)
    KSDBRaiseError(KSDB_SQLEXEC, {.Message = "expression services are not available"});
  return *gServices;
}

// 513 falls in the small range, so a new node starts with 1,024 bytes while FDataSize is still 0.
TKSDBExprToken::TKSDBExprToken() { SetValueBufferSize(513); }

TKSDBExprToken::~TKSDBExprToken() {
  FreeBitmap();
  SetValueBufferSize(0);
}

void TKSDBExprToken::SetValueBufferSize(int32_t size) {
  if (size <= 0) {
    KSDBResizeMem(0, FValue, FValueBufferSize, true);
    return;
  }
  // With a 4,000-byte buffer, a request for 100 brings it back to 1,024, while one for 2,000
  // leaves it alone. Fetch Value() again after a size change, as the buffer may have moved.
  if (size <= kMinValueBufferSize) {
    KSDBResizeMem(kMinValueBufferSize, FValue, FValueBufferSize, true);
  } else if (size > FValueBufferSize) {
    KSDBResizeMem(size, FValue, FValueBufferSize, false);
  }
}

void TKSDBExprToken::SetDataSize(int32_t size) {
  // On a new node a size of 0 returns here and keeps the buffer; going from 8 to 0 frees it.
  if (size == FDataSize) return;
  SetValueBufferSize(size);
  FDataSize = size;
}

bool TKSDBExprToken::CheckBitmap() {
  if (FBitmap != nullptr) return false;
  FBitmap = new TKSDBSparseBitmap();
  return true;
}

void TKSDBExprToken::FreeBitmap() { KSDBFreeAndNil(FBitmap); }

TKSDBExprToken* TKSDBExprToken::GetArgumentExpToken(size_t index) const {
  return index < FArgumentExpTokens.size() ? FArgumentExpTokens[index] : nullptr;
}

void TKSDBExprToken::SetArgumentExpToken(size_t index, TKSDBExprToken* value) {
  // Setting index 2 of an empty list leaves slots 0 and 1 null, so readers must allow for null
  // arguments.
  if (index >= FArgumentExpTokens.size()) FArgumentExpTokens.resize(index + 1, nullptr);
  FArgumentExpTokens[index] = value;
}

namespace {

// Copying the bytes avoids an unaligned or wrongly typed pointer access; T must be trivially
// copyable.
template <typename T>
T Read(const void* p) {
  T v;
  std::memcpy(&v, p, sizeof(T));
  return v;
}

}  // namespace

bool TKSDBExprToken::CompareValue(const void* buffer, int32_t bufferDataSize) const {
  if (FValue == nullptr || buffer == nullptr) return false;
  switch (FDataType) {
    case KSDB_TYPE_STRING:
    case KSDB_TYPE_BLOB:
      // Only this case checks bufferDataSize; for the others the caller must supply a full value
      // of the type.
      return bufferDataSize == FDataSize && (FDataSize <= 0 || std::memcmp(FValue, buffer, FDataSize) == 0);
    case KSDB_TYPE_DATE:
    case KSDB_TYPE_INTEGER:
      return Read<int32_t>(FValue) == Read<int32_t>(buffer);
    case KSDB_TYPE_BOOLEAN:
      // Any nonzero word counts as true, so 1 and 65535 match.
      return (Read<uint16_t>(FValue) != 0) == (Read<uint16_t>(buffer) != 0);
    case KSDB_TYPE_SMALLINT:
    case KSDB_TYPE_WORD:
      return Read<uint16_t>(FValue) == Read<uint16_t>(buffer);
    case KSDB_TYPE_FLOAT:
    case KSDB_TYPE_TIMESTAMP:
      return Read<double>(FValue) == Read<double>(buffer);
    case KSDB_TYPE_BCD: {
      ks::Currency a, b;
      bool okA = ks::BCDToCurr(Read<ks::TBcd>(FValue), a);
      bool okB = ks::BCDToCurr(Read<ks::TBcd>(buffer), b);
      // A failed conversion on either side means unequal, even for identical bytes.
      return okA && okB && a == b;
    }
    case KSDB_TYPE_LARGEINT:
      return Read<int64_t>(FValue) == Read<int64_t>(buffer);
  }
  return false;
}

void TKSDBExprToken::CopyValue(const TKSDBExprToken& from) {
  if (&from == this) return;
  // The whole buffer, sized by the rule to the source's allocation.
  SetValueBufferSize(from.FValueBufferSize);
  // If the source has 2,000 bytes and this node 4,000, the buffer stays at 4,000 and 2,000 are
  // copied.
  if (from.FValueBufferSize > 0 && FValue != nullptr)
    std::memcpy(FValue, from.FValue, std::min(FValueBufferSize, from.FValueBufferSize));
  FIsNull = from.FIsNull;
  FInvalidValue = from.FInvalidValue;
  FDataType = from.FDataType;
  FSubType = from.FSubType;
  FDataSize = from.FDataSize;
  FDataDecimals = from.FDataDecimals;
}

}  // namespace ksdb
