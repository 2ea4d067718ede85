/*
 * Copies, compares and serialises single expression nodes, leaving the walk over a tree to the
 * caller. The record functions share one limit for strings too long for a record field, which are
 * then shown as 8-byte references. Packing computes the record size first, grows the buffer once
 * and writes length-prefixed items; unpacking reads the same items in the same order and tests
 * them against the bytes left. The writer, the reader and the size formula therefore have to
 * change together.
 */
#include "engine/sql/ksdbexpr/tree.h"

#include <algorithm>
#include <cstring>

#include "engine/sql/ksdbexpr/convert.h"
#include "engine/sql/ksdbexpr/raise.h"
#include "engine/storage/ksdblb/text.h"

namespace ksdb {

namespace {

// Counted in characters without the terminator: a string node with a data size of 513 holds 512
// characters and still fits, while 514 makes it a long value.
constexpr int32_t kMaxRecordString = 512;

}  // namespace

// The children keep the source as their parent, so a caller that puts the copy into a tree must
// relink them, as BooleanRewrite in typecheck.cpp does.
void KSDBExprCopyToken(TKSDBExprToken* d, const TKSDBExprToken& s) {
  if (&s == d) return;
  d->FTokenLiteral = s.FTokenLiteral;
  d->FTokenType = s.FTokenType;
  d->FTokenOperator = s.FTokenOperator;
  d->FOptimizeLevel = s.FOptimizeLevel;
  d->FOptimizeCount = s.FOptimizeCount;
  d->FOptimizeCost = s.FOptimizeCost;
  d->FLevel = s.FLevel;
  d->FFieldName = s.FFieldName;
  d->FFieldNumber = s.FFieldNumber;
  d->FSourceAlias = s.FSourceAlias;
  d->FDataSource = s.FDataSource;
  d->FSourceObject = s.FSourceObject;
  d->FIsParameter = s.FIsParameter;
  // The destination buffer is sized before the bytes are copied. FDataSize is assigned directly
  // further down, so the copy keeps the source's whole buffer even where that is larger than the
  // data size.
  d->SetValueBufferSize(s.ValueBufferSize());
  if (s.ValueBufferSize() > 0 && d->Value() != nullptr) {
    std::memcpy(d->Value(), s.Value(), static_cast<size_t>(std::min(d->ValueBufferSize(), s.ValueBufferSize())));
  }
  d->FIsNull = s.FIsNull;
  d->FInvalidValue = s.FInvalidValue;
  d->FPartialLength = s.FPartialLength;
  d->FCaseInsensitive = s.FCaseInsensitive;
  d->FDescending = s.FDescending;
  d->FDataType = s.FDataType;
  d->FSubType = s.FSubType;
  d->FDataSize = s.FDataSize;
  d->FDataDecimals = s.FDataDecimals;
  d->FUpperExpToken = s.FUpperExpToken;
  d->FLeftExpToken = s.FLeftExpToken;
  d->FRightExpToken = s.FRightExpToken;
  d->FArgumentExpTokens = s.FArgumentExpTokens;
}

// The literal text, field number and optimizer fields are left out, so two constants that are
// spelled differently are equal when their type and value bytes match.
bool KSDBExprCompareTokens(const TKSDBExprToken& a, const TKSDBExprToken& b) {
  if (a.FTokenType != b.FTokenType || a.FTokenOperator != b.FTokenOperator) return false;
  if (KSDBCompareText(a.FFieldName, b.FFieldName) != 0) return false;
  if (KSDBCompareText(a.FSourceAlias, b.FSourceAlias) != 0) return false;
  if (a.FPartialLength != b.FPartialLength || a.FCaseInsensitive != b.FCaseInsensitive ||
      a.FDescending != b.FDescending || a.FDataType != b.FDataType || a.FSubType != b.FSubType ||
      a.FDataSize != b.FDataSize || a.FDataDecimals != b.FDataDecimals) {
    return false;
  }
  if (a.FTokenType == etCONST) {
    if (a.FIsNull != b.FIsNull) return false;
    if (a.FDataSize > 0) {
      // The data sizes were found equal above, so one size bounds both reads. A size beyond either
      // buffer makes the nodes unequal instead of letting memcmp run past the end.
      if (a.FDataSize > a.ValueBufferSize() || a.FDataSize > b.ValueBufferSize()) return false;
      if (std::memcmp(a.Value(), b.Value(), static_cast<size_t>(a.FDataSize)) != 0) return false;
    }
  }
  return true;
}

bool KSDBExprIsLongValue(const TKSDBExprToken* t) {
  return (t->FDataType == KSDB_TYPE_STRING && t->FDataSize - 1 > kMaxRecordString) ||
         t->FDataType == KSDB_TYPE_BLOB;
}

uint8_t KSDBExprRecordDataType(const TKSDBExprToken* t) {
  if (t->FDataType == KSDB_TYPE_STRING && t->FDataSize - 1 > kMaxRecordString) return KSDB_TYPE_BLOB;
  return t->FDataType;
}

uint8_t KSDBExprRecordSubType(const TKSDBExprToken* t) {
  if (t->FDataType == KSDB_TYPE_STRING && t->FDataSize - 1 > kMaxRecordString) return KSDB_SUBTYPE_MEMO;
  return t->FSubType;
}

int32_t KSDBExprRecordDataSize(const TKSDBExprToken* t) { return KSDBExprIsLongValue(t) ? 8 : t->FDataSize; }

// dest needs room for KSDBExprRecordDataSize(t) bytes, which is 8 for a long value: the length at
// offset 0 and the handle at offset 4.
void KSDBExprCopyToRecordBuffer(const TKSDBExprToken* t, uint8_t* dest, uint32_t referenceHandle) {
  if (KSDBExprIsLongValue(t)) {
    int32_t length = t->FSubType == KSDB_SUBTYPE_MEMO ? t->FDataSize - 1 : t->FDataSize;
    KSDBWriteValue<int32_t>(dest, length);
    KSDBWriteValue<uint32_t>(dest + 4, referenceHandle);
    return;
  }
  if (t->FDataSize > 0 && t->Value() != nullptr) {
    std::memcpy(dest, t->Value(), static_cast<size_t>(std::min(t->FDataSize, t->ValueBufferSize())));
  }
}

// The 111 is made up of 19 length prefixes of 4 bytes (76) and 35 bytes of fixed-size items. A
// node with the literal =, no field name and a 2-byte value takes 111 + 1 + 0 + 2 = 114 bytes.
int32_t KSDBExprTotalPackSize(const TKSDBExprToken* t) {
  return 111 + static_cast<int32_t>(t->FTokenLiteral.size()) + static_cast<int32_t>(t->FFieldName.size()) +
         (t->FDataSize > 0 ? t->FDataSize : 0);
}

namespace {

// Writes into a buffer that must already be large enough: neither Bytes nor Put32 tests the room,
// so KSDBExprCopyToBuffer resizes before it creates the writer.
class PackWriter {
 public:
  PackWriter(std::vector<uint8_t>& buffer, int32_t pos) : buffer_(buffer), pos_(pos) {}
  void Bytes(const void* data, int32_t length) {
    // The prefix is written even for an empty item, so the reader finds 19 items whatever the node
    // holds.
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

// Bounds are tested in Length alone. Text and Item call it themselves, but Take moves over bytes
// without a test and must follow a Length call that approved them.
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
    // Requiring the exact size catches a reader that has fallen out of step with the item order.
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

int32_t KSDBExprCopyToBuffer(const TKSDBExprToken* t, std::vector<uint8_t>& buffer, int32_t pos) {
  int32_t end = pos + KSDBExprTotalPackSize(t);
  // The buffer grows but does not shrink, so a record can be rewritten at an earlier position
  // without losing what follows it.
  if (static_cast<int32_t>(buffer.size()) < end) buffer.resize(static_cast<size_t>(end), 0);
  PackWriter w(buffer, pos);
  w.Bytes(t->FTokenLiteral.data(), static_cast<int32_t>(t->FTokenLiteral.size()));
  w.Item<uint8_t>(t->FTokenType);
  w.Item<uint8_t>(t->FTokenOperator);
  w.Item<uint8_t>(t->FOptimizeLevel);
  w.Bytes(t->FFieldName.data(), static_cast<int32_t>(t->FFieldName.size()));
  w.Item<uint16_t>(t->FFieldNumber);
  int32_t dataSize = t->FDataSize > 0 ? t->FDataSize : 0;
  // The size is stored as an item of its own and again as the prefix of the value;
  // KSDBExprCopyFromBuffer insists that the two agree.
  w.Item<int32_t>(dataSize);
  if (dataSize > t->ValueBufferSize()) {
    // A size beyond the buffer cannot come from a consistent node; pack
    // zeros for the missing part rather than reading past it.
    std::vector<uint8_t> padded(static_cast<size_t>(dataSize), 0);
    if (t->ValueBufferSize() > 0) std::memcpy(padded.data(), t->Value(), static_cast<size_t>(t->ValueBufferSize()));
    w.Bytes(padded.data(), dataSize);
  } else {
    w.Bytes(t->Value(), dataSize);
  }
  w.Item<uint8_t>(t->FIsNull ? 1 : 0);
  w.Item<int32_t>(t->FPartialLength);
  w.Item<uint8_t>(t->FCaseInsensitive ? 1 : 0);
  w.Item<uint8_t>(t->FDescending ? 1 : 0);
  w.Item<uint8_t>(t->FDataType);
  w.Item<uint8_t>(t->FSubType);
  w.Item<uint8_t>(t->FDataDecimals);
  w.Item<int32_t>(t->FLeftPackOffset);
  w.Item<int32_t>(t->FRightPackOffset);
  w.Item<int32_t>(KSDBArgCount(t));
  w.Item<int32_t>(t->FArgumentsPackOffset);
  return w.Pos();
}

int32_t KSDBExprCopyFromBuffer(TKSDBExprToken* t, const uint8_t* buffer, int32_t size, int32_t pos) {
  PackReader r(buffer, size, pos);
  t->FTokenLiteral = r.Text();
  uint8_t type = r.Item<uint8_t>();
  // The numeric range is tested before the cast, here and for the operator and the optimizer
  // level. An error raised part way leaves the node partly filled.
  if (type > etFUNC) KSDBExprRaiseCorruptPack();
  t->FTokenType = static_cast<TKSDBExprTokenType>(type);
  uint8_t op = r.Item<uint8_t>();
  if (op > kKSDBLastExprOperator) KSDBExprRaiseCorruptPack();
  t->FTokenOperator = static_cast<TKSDBExprOperator>(op);
  uint8_t level = r.Item<uint8_t>();
  if (level > olFull) KSDBExprRaiseCorruptPack();
  t->FOptimizeLevel = static_cast<TKSDBOptimizeLevel>(level);
  t->FFieldName = r.Text();
  t->FFieldNumber = r.Item<uint16_t>();
  int32_t dataSize = r.Item<int32_t>();
  int32_t valueLength = r.Length();
  if (dataSize < 0 || valueLength != dataSize) KSDBExprRaiseCorruptPack();
  // Sizing the node's buffer has to come before the copy into it.
  t->SetDataSize(dataSize);
  if (dataSize > 0) std::memcpy(t->Value(), r.Take(dataSize), static_cast<size_t>(dataSize));
  t->FIsNull = r.Item<uint8_t>() != 0;
  t->FPartialLength = r.Item<int32_t>();
  if (t->FPartialLength < 0) KSDBExprRaiseCorruptPack();
  t->FCaseInsensitive = r.Item<uint8_t>() != 0;
  t->FDescending = r.Item<uint8_t>() != 0;
  t->FDataType = r.Item<uint8_t>();
  t->FSubType = r.Item<uint8_t>();
  t->FDataDecimals = r.Item<uint8_t>();
  t->FLeftPackOffset = r.Item<int32_t>();
  t->FRightPackOffset = r.Item<int32_t>();
  int32_t count = r.Item<int32_t>();
  t->FArgumentsPackOffset = r.Item<int32_t>();
  // Every argument needs at least one record of its own after this one.
  int32_t end = r.Pos();
  // Dividing the remaining bytes by the smallest record size bounds the count before memory is
  // allocated for it: with 222 bytes left, at most 2 arguments pass.
  if (count < 0 || count > (size - end) / 111) KSDBExprRaiseCorruptPack();
  if ((count == 0) != (t->FArgumentsPackOffset == 0)) KSDBExprRaiseCorruptPack();
  // The argument slots start as null pointers; the child links still have to be made from the pack
  // offsets.
  t->FArgumentExpTokens.assign(static_cast<size_t>(count), nullptr);
  return end;
}

}  // namespace ksdb
