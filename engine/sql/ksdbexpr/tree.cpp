#include "engine/sql/ksdbexpr/tree.h"

#include <cstdlib>
#include <cstring>
#include <new>

#include "engine/sql/ksdbexpr/raise.h"
#include "engine/sql/ksdbexpr/convert.h"
#include "engine/storage/ksdblb/text.h"
#include "engine/storage/ksdblb/bitmap.h"

namespace ksdb {

namespace {

constexpr int32_t kMinValueBuffer = 1024;
constexpr int32_t kMaxRecordString = 512;

}  // namespace

TKSDBExprToken::TKSDBExprToken() { SetValueBufferSize(513); }

TKSDBExprToken::~TKSDBExprToken() {
  FreeBitmap();
  SetValueBufferSize(0);
}

void TKSDBExprToken::SetValueBufferSize(int32_t size) {
  int32_t newSize;
  if (size <= 0) {
    std::free(FValue);
    FValue = nullptr;
    FValueBufferSize = 0;
    return;
  }
  if (size <= kMinValueBuffer) {
    newSize = kMinValueBuffer;
  } else if (size > FValueBufferSize) {
    newSize = size;
  } else {
    return;
  }
  if (newSize == FValueBufferSize) return;
  auto* grown = static_cast<uint8_t*>(std::realloc(FValue, static_cast<size_t>(newSize)));
  if (grown == nullptr) throw std::bad_alloc();
  if (newSize > FValueBufferSize) {
    std::memset(grown + FValueBufferSize, 0, static_cast<size_t>(newSize - FValueBufferSize));
  }
  FValue = grown;
  FValueBufferSize = newSize;
}

void TKSDBExprToken::SetDataSize(int32_t value) {
  if (value != FDataSize) {
    SetValueBufferSize(value);
    FDataSize = value;
  }
}

void TKSDBExprToken::FreeBitmap() { FBitmap.reset(); }

bool TKSDBExprToken::CheckBitmap() {
  if (FBitmap) return false;
  FBitmap = std::make_unique<TKSDBSparseBitmap>();
  return true;
}

void TKSDBExprToken::Copy(const TKSDBExprToken& source) {
  if (&source == this) return;
  FTokenLiteral = source.FTokenLiteral;
  FTokenType = source.FTokenType;
  FTokenOperator = source.FTokenOperator;
  FOptimizeLevel = source.FOptimizeLevel;
  FOptimizeCount = source.FOptimizeCount;
  FOptimizeCost = source.FOptimizeCost;
  FLevel = source.FLevel;
  FFieldName = source.FFieldName;
  FFieldNumber = source.FFieldNumber;
  FSourceAlias = source.FSourceAlias;
  FDataSource = source.FDataSource;
  FSourceObject = source.FSourceObject;
  FIsParameter = source.FIsParameter;
  SetValueBufferSize(source.FValueBufferSize);
  if (source.FValueBufferSize > 0 && FValue != nullptr) {
    std::memcpy(FValue, source.FValue, static_cast<size_t>(source.FValueBufferSize));
  }
  FIsNull = source.FIsNull;
  FInvalidValue = source.FInvalidValue;
  FPartialLength = source.FPartialLength;
  FCaseInsensitive = source.FCaseInsensitive;
  FDescending = source.FDescending;
  FDataType = source.FDataType;
  FSubType = source.FSubType;
  FDataSize = source.FDataSize;
  FDataDecimals = source.FDataDecimals;
  FUpperExpToken = source.FUpperExpToken;
  FLeftExpToken = source.FLeftExpToken;
  FRightExpToken = source.FRightExpToken;
  FArgumentExpTokens = source.FArgumentExpTokens;
}

void TKSDBExprToken::CopyValue(const TKSDBExprToken& source) {
  if (&source == this) return;
  SetValueBufferSize(source.FValueBufferSize);
  if (source.FValueBufferSize > 0 && FValue != nullptr) {
    std::memcpy(FValue, source.FValue, static_cast<size_t>(source.FValueBufferSize));
  }
  FIsNull = source.FIsNull;
  FInvalidValue = source.FInvalidValue;
  FDataType = source.FDataType;
  FSubType = source.FSubType;
  FDataSize = source.FDataSize;
  FDataDecimals = source.FDataDecimals;
}

bool TKSDBExprToken::Compare(const TKSDBExprToken& other) const {
  if (FTokenType != other.FTokenType || FTokenOperator != other.FTokenOperator) return false;
  if (KSDBCompareText(FFieldName, other.FFieldName) != 0) return false;
  if (KSDBCompareText(FSourceAlias, other.FSourceAlias) != 0) return false;
  if (FPartialLength != other.FPartialLength || FCaseInsensitive != other.FCaseInsensitive ||
      FDescending != other.FDescending || FDataType != other.FDataType ||
      FSubType != other.FSubType || FDataSize != other.FDataSize ||
      FDataDecimals != other.FDataDecimals) {
    return false;
  }
  if (FTokenType == etCONST) {
    if (FIsNull != other.FIsNull) return false;
    if (FDataSize > 0) {
      if (FDataSize > FValueBufferSize || FDataSize > other.FValueBufferSize) return false;
      if (std::memcmp(FValue, other.FValue, static_cast<size_t>(FDataSize)) != 0) return false;
    }
  }
  return true;
}

bool TKSDBExprToken::CompareValue(const uint8_t* buffer, int32_t bufferDataSize) const {
  if (FValue == nullptr || buffer == nullptr) return false;
  switch (FDataType) {
    case KSDB_TYPE_STRING:
    case KSDB_TYPE_BLOB:
      return bufferDataSize == FDataSize && FDataSize <= FValueBufferSize &&
             (FDataSize <= 0 || std::memcmp(FValue, buffer, static_cast<size_t>(FDataSize)) == 0);
    case KSDB_TYPE_DATE:
    case KSDB_TYPE_INTEGER:
      return KSDBReadValue<int32_t>(FValue) == KSDBReadValue<int32_t>(buffer);
    case KSDB_TYPE_BOOLEAN:
      return (KSDBReadValue<uint16_t>(FValue) != 0) == (KSDBReadValue<uint16_t>(buffer) != 0);
    case KSDB_TYPE_SMALLINT:
    case KSDB_TYPE_WORD:
      return KSDBReadValue<uint16_t>(FValue) == KSDBReadValue<uint16_t>(buffer);
    case KSDB_TYPE_FLOAT:
    case KSDB_TYPE_TIMESTAMP:
      return KSDBReadValue<double>(FValue) == KSDBReadValue<double>(buffer);
    case KSDB_TYPE_BCD:
      try {
        return KSDBExprBCDToCurr(FValue) == KSDBExprBCDToCurr(buffer);
      } catch (...) {
        return false;  // a malformed decimal equals nothing
      }
    case KSDB_TYPE_LARGEINT:
      return KSDBReadValue<int64_t>(FValue) == KSDBReadValue<int64_t>(buffer);
    default:
      return false;
  }
}

TKSDBExprToken* TKSDBExprToken::GetArgumentExpToken(int32_t index) const {
  if (index < 0 || index >= ArgumentCount()) return nullptr;
  return FArgumentExpTokens[static_cast<size_t>(index)];
}

void TKSDBExprToken::SetArgumentExpToken(int32_t index, TKSDBExprToken* value) {
  if (index < 0) return;
  if (index >= ArgumentCount()) FArgumentExpTokens.resize(static_cast<size_t>(index) + 1, nullptr);
  FArgumentExpTokens[static_cast<size_t>(index)] = value;
}

bool TKSDBExprToken::IsLongValue() const {
  return (FDataType == KSDB_TYPE_STRING && FDataSize - 1 > kMaxRecordString) ||
         FDataType == KSDB_TYPE_BLOB;
}

uint8_t TKSDBExprToken::GetRecordDataType() const {
  if (FDataType == KSDB_TYPE_STRING && FDataSize - 1 > kMaxRecordString) return KSDB_TYPE_BLOB;
  return FDataType;
}

uint8_t TKSDBExprToken::GetRecordSubType() const {
  if (FDataType == KSDB_TYPE_STRING && FDataSize - 1 > kMaxRecordString) return KSDB_SUBTYPE_MEMO;
  return FSubType;
}

int32_t TKSDBExprToken::GetRecordDataSize() const {
  if (IsLongValue()) return 8;
  return FDataSize;
}

void TKSDBExprToken::CopyToRecordBuffer(uint8_t* dest, uint32_t referenceHandle) const {
  if (IsLongValue()) {
    int32_t length = FSubType == KSDB_SUBTYPE_MEMO ? FDataSize - 1 : FDataSize;
    KSDBWriteValue<int32_t>(dest, length);
    KSDBWriteValue<uint32_t>(dest + 4, referenceHandle);
    return;
  }
  if (FDataSize > 0 && FValue != nullptr) {
    std::memcpy(dest, FValue, static_cast<size_t>(std::min(FDataSize, FValueBufferSize)));
  }
}

// Packed node record: 19 items, each a 32-bit length and that many bytes.
int32_t TKSDBExprToken::GetTotalPackSize() const {
  return 111 + static_cast<int32_t>(FTokenLiteral.size()) + static_cast<int32_t>(FFieldName.size()) +
         (FDataSize > 0 ? FDataSize : 0);
}

namespace {

class PackWriter {
 public:
  PackWriter(std::vector<uint8_t>& buffer, int32_t pos) : buffer_(buffer), pos_(pos) {}
  void Bytes(const void* data, int32_t length) {
    Put32(length);
    if (length > 0) {
      std::memcpy(buffer_.data() + pos_, data, static_cast<size_t>(length));
      pos_ += length;
    }
  }
  template <typename T>
  void Item(T value) {
    Bytes(&value, sizeof(T));
  }
  int32_t Pos() const { return pos_; }

 private:
  void Put32(int32_t v) {
    std::memcpy(buffer_.data() + pos_, &v, 4);
    pos_ += 4;
  }
  std::vector<uint8_t>& buffer_;
  int32_t pos_;
};

class PackReader {
 public:
  PackReader(const uint8_t* buffer, int32_t size, int32_t pos)
      : buffer_(buffer), size_(size), pos_(pos) {}
  // The length of the next item, checked against what is left.
  int32_t Length() {
    if (pos_ < 0 || size_ - pos_ < 4) KSDBExprRaiseCorruptPack();
    int32_t length;
    std::memcpy(&length, buffer_ + pos_, 4);
    pos_ += 4;
    if (length < 0 || length > size_ - pos_) KSDBExprRaiseCorruptPack();
    return length;
  }
  std::string Text() {
    int32_t length = Length();
    std::string s(reinterpret_cast<const char*>(buffer_ + pos_), static_cast<size_t>(length));
    pos_ += length;
    return s;
  }
  template <typename T>
  T Item() {
    if (Length() != static_cast<int32_t>(sizeof(T))) KSDBExprRaiseCorruptPack();
    T v;
    std::memcpy(&v, buffer_ + pos_, sizeof(T));
    pos_ += sizeof(T);
    return v;
  }
  const uint8_t* Take(int32_t length) {
    const uint8_t* p = buffer_ + pos_;
    pos_ += length;
    return p;
  }
  int32_t Pos() const { return pos_; }

 private:
  const uint8_t* buffer_;
  int32_t size_;
  int32_t pos_;
};

}  // namespace

int32_t TKSDBExprToken::CopyToBuffer(std::vector<uint8_t>& buffer, int32_t pos) const {
  int32_t end = pos + GetTotalPackSize();
  if (static_cast<int32_t>(buffer.size()) < end) buffer.resize(static_cast<size_t>(end), 0);
  PackWriter w(buffer, pos);
  w.Bytes(FTokenLiteral.data(), static_cast<int32_t>(FTokenLiteral.size()));
  w.Item<uint8_t>(FTokenType);
  w.Item<uint8_t>(FTokenOperator);
  w.Item<uint8_t>(FOptimizeLevel);
  w.Bytes(FFieldName.data(), static_cast<int32_t>(FFieldName.size()));
  w.Item<uint16_t>(FFieldNumber);
  int32_t dataSize = FDataSize > 0 ? FDataSize : 0;
  w.Item<int32_t>(dataSize);
  if (dataSize > FValueBufferSize) {
    // A size beyond the buffer cannot come from a consistent node; pack
    // zeros rather than reading past it.
    std::vector<uint8_t> zeros(static_cast<size_t>(dataSize), 0);
    if (FValueBufferSize > 0) std::memcpy(zeros.data(), FValue, static_cast<size_t>(FValueBufferSize));
    w.Bytes(zeros.data(), dataSize);
  } else {
    w.Bytes(FValue, dataSize);
  }
  w.Item<uint8_t>(FIsNull ? 1 : 0);
  w.Item<int32_t>(FPartialLength);
  w.Item<uint8_t>(FCaseInsensitive ? 1 : 0);
  w.Item<uint8_t>(FDescending ? 1 : 0);
  w.Item<uint8_t>(FDataType);
  w.Item<uint8_t>(FSubType);
  w.Item<uint8_t>(FDataDecimals);
  w.Item<int32_t>(FLeftPackOffset);
  w.Item<int32_t>(FRightPackOffset);
  w.Item<int32_t>(ArgumentCount());
  w.Item<int32_t>(FArgumentsPackOffset);
  return w.Pos();
}

int32_t TKSDBExprToken::CopyFromBuffer(const uint8_t* buffer, int32_t size, int32_t pos) {
  PackReader r(buffer, size, pos);
  FTokenLiteral = r.Text();
  uint8_t type = r.Item<uint8_t>();
  if (type > etFUNC) KSDBExprRaiseCorruptPack();
  FTokenType = static_cast<TKSDBExprTokenType>(type);
  uint8_t op = r.Item<uint8_t>();
  if (op > kKSDBLastExprOperator) KSDBExprRaiseCorruptPack();
  FTokenOperator = static_cast<TKSDBExprOperator>(op);
  uint8_t level = r.Item<uint8_t>();
  if (level > olFull) KSDBExprRaiseCorruptPack();
  FOptimizeLevel = static_cast<TKSDBOptimizeLevel>(level);
  FFieldName = r.Text();
  FFieldNumber = r.Item<uint16_t>();
  int32_t dataSize = r.Item<int32_t>();
  int32_t valueLength = r.Length();
  if (dataSize < 0 || valueLength != dataSize) KSDBExprRaiseCorruptPack();
  SetDataSize(dataSize);
  if (dataSize > 0) std::memcpy(FValue, r.Take(dataSize), static_cast<size_t>(dataSize));
  FIsNull = r.Item<uint8_t>() != 0;
  FPartialLength = r.Item<int32_t>();
  if (FPartialLength < 0) KSDBExprRaiseCorruptPack();
  FCaseInsensitive = r.Item<uint8_t>() != 0;
  FDescending = r.Item<uint8_t>() != 0;
  FDataType = r.Item<uint8_t>();
  FSubType = r.Item<uint8_t>();
  FDataDecimals = r.Item<uint8_t>();
  FLeftPackOffset = r.Item<int32_t>();
  FRightPackOffset = r.Item<int32_t>();
  int32_t count = r.Item<int32_t>();
  FArgumentsPackOffset = r.Item<int32_t>();
  // Every argument needs at least one record of its own after this one.
  int32_t end = r.Pos();
  if (count < 0 || count > (size - end) / 111) KSDBExprRaiseCorruptPack();
  if ((count == 0) != (FArgumentsPackOffset == 0)) KSDBExprRaiseCorruptPack();
  FArgumentExpTokens.assign(static_cast<size_t>(count), nullptr);
  return end;
}

}  // namespace ksdb
