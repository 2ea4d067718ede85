// The expression tree node shared by table filters and SQL.
//
// TKSDBExprToken itself (kinds, operators, fields, value buffer rule) is
// declared by the storage engine, which reads and writes nodes in its filter
// code.  This file adds what the expression engine does with nodes: the
// shallow copy and the node comparison, the record-field view handed to
// custom functions, and the packed node record.
//
// Ownership: a tree belongs to whoever built it and is freed with
// FreeExpressionTree, which frees the left, right and argument nodes.  A node
// never frees its children itself; its argument list holds references only.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "engine/storage/ksdbcn/types.h"
#include "engine/storage/ksdben/expressions.h"

namespace ksdb {

// The highest operator number; anything above it is not an operator.
inline constexpr uint8_t kKSDBLastExprOperator = eoLIST;

inline int32_t KSDBArgCount(const TKSDBExprToken* t) {
  return static_cast<int32_t>(t->FArgumentExpTokens.size());
}

// Shallow copy: children are shared, not duplicated.  Copies literal, kind,
// operator, optimizer level, count and cost, level, field name and number,
// alias, data source, source object, parameter flag, the whole value buffer,
// flags, type, size and decimals, and the parent, left, right and argument
// links; not the optimize number, position, copied-from link, pack offsets,
// function definition or bitmap.
void KSDBExprCopyToken(TKSDBExprToken* dest, const TKSDBExprToken& source);

// Node equality without looking at children.
bool KSDBExprCompareTokens(const TKSDBExprToken& a, const TKSDBExprToken& b);

// Record-field view for custom functions: strings longer than 512
// characters and BLOBs present themselves as 8-byte BLOB references.
bool KSDBExprIsLongValue(const TKSDBExprToken* t);
uint8_t KSDBExprRecordDataType(const TKSDBExprToken* t);
uint8_t KSDBExprRecordSubType(const TKSDBExprToken* t);
int32_t KSDBExprRecordDataSize(const TKSDBExprToken* t);
// Writes the record form.  A reference is the 32-bit length followed by the
// 32-bit handle under which the node's buffer is registered for the call
// (in-process only; addresses never leave as bytes).
void KSDBExprCopyToRecordBuffer(const TKSDBExprToken* t, uint8_t* dest, uint32_t referenceHandle);

// Packed node record (19 length-prefixed items, 111 bytes plus the literal,
// the field name and the value).
int32_t KSDBExprTotalPackSize(const TKSDBExprToken* t);
// Writes the record at Pos, growing Buffer as needed; returns the position
// after the record.
int32_t KSDBExprCopyToBuffer(const TKSDBExprToken* t, std::vector<uint8_t>& buffer, int32_t pos);
// Reads a record at Pos from a buffer of Size bytes into T; returns the
// position after it.  Every length and count is checked against the buffer:
// a record that does not fit raises the engine's 15002.
int32_t KSDBExprCopyFromBuffer(TKSDBExprToken* t, const uint8_t* buffer, int32_t size, int32_t pos);

// Little-endian access to value buffers.
template <typename T>
inline T KSDBReadValue(const uint8_t* p) {
  T v;
  __builtin_memcpy(&v, p, sizeof(T));
  return v;
}
template <typename T>
inline void KSDBWriteValue(uint8_t* p, T v) {
  __builtin_memcpy(p, &v, sizeof(T));
}

}  // namespace ksdb
