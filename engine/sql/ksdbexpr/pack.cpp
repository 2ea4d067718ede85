/*
 * Turns an expression tree into one flat byte buffer and back. PackNode leaves room for a node's
 * record, packs the subtrees behind it and writes the record last, once the child positions are
 * known; UnpackNode reads the records in the same order and relinks the children and their
 * FUpperExpToken. The stored offsets count from the start of the buffer, and 0 can mean "no child"
 * because only the root sits at 0.
 */
#include "engine/sql/ksdbexpr/pack.h"

#include "engine/sql/ksdbexpr/prepare.h"
#include "engine/sql/ksdbexpr/raise.h"

namespace ksdb {

namespace {

// Deeper trees than this cannot come from the parser; a packed buffer that
// claims one is refused before it can exhaust the stack.
constexpr int kMaxUnpackDepth = 2500;

int32_t PackNode(TKSDBExprToken* node, std::vector<uint8_t>& buffer, int32_t pos) {
  int32_t next = pos + KSDBExprTotalPackSize(node);
  if (static_cast<int32_t>(buffer.size()) < next) buffer.resize(static_cast<size_t>(next), 0);
  node->FPackPos = pos;
  node->FLeftPackOffset = 0;
  node->FRightPackOffset = 0;
  node->FArgumentsPackOffset = 0;
  if (node->FLeftExpToken != nullptr) {
    node->FLeftPackOffset = next;
    next = PackNode(node->FLeftExpToken, buffer, next);
  }
  if (node->FRightExpToken != nullptr) {
    node->FRightPackOffset = next;
    next = PackNode(node->FRightExpToken, buffer, next);
  }
  if (KSDBArgCount(node) > 0) {
    node->FArgumentsPackOffset = next;
    for (TKSDBExprToken* arg : node->FArgumentExpTokens) {
      if (arg != nullptr) {
        next = PackNode(arg, buffer, next);
      } else {
        // An empty slot travels as an empty node.
        TKSDBExprToken empty;
        empty.SetValueBufferSize(0);
        next = PackNode(&empty, buffer, next);
      }
    }
  }
  // The record is written by position after the recursion, because the child offsets are part of
  // it and growing the buffer may have moved its storage.
  KSDBExprCopyToBuffer(node, buffer, pos);
  return next;
}

int32_t UnpackNode(const uint8_t* buffer, int32_t size, int32_t pos, int depth, TKSDBExprToken*& out) {
  if (depth > kMaxUnpackDepth) KSDBExprRaiseCorruptPack();
  auto* node = new TKSDBExprToken();
  try {
    node->FUnpackPos = pos;
    int32_t next = KSDBExprCopyFromBuffer(node, buffer, size, pos);
    // Children follow their parent in order; an offset that points anywhere
    // else is a lie.
    if (node->FLeftPackOffset != 0) {
      if (node->FLeftPackOffset != next) KSDBExprRaiseCorruptPack();
      next = UnpackNode(buffer, size, next, depth + 1, node->FLeftExpToken);
      node->FLeftExpToken->FUpperExpToken = node;
    }
    if (node->FRightPackOffset != 0) {
      if (node->FRightPackOffset != next) KSDBExprRaiseCorruptPack();
      next = UnpackNode(buffer, size, next, depth + 1, node->FRightExpToken);
      node->FRightExpToken->FUpperExpToken = node;
    }
    if (node->FArgumentsPackOffset != 0) {
      if (node->FArgumentsPackOffset != next) KSDBExprRaiseCorruptPack();
      for (auto& arg : node->FArgumentExpTokens) {
        // The packer wrote a node for each slot, so a slot that was null before packing comes back
        // as an empty node.
        next = UnpackNode(buffer, size, next, depth + 1, arg);
        arg->FUpperExpToken = node;
      }
    }
    // out is set only on success: a failing child frees itself, and its parent's slot never
    // receives the freed pointer.
    out = node;
    return next;
  } catch (...) {
    FreeExpressionTree(node);
    throw;
  }
}

}  // namespace

int32_t PackExpressionTree(TKSDBExprToken* tree, std::vector<uint8_t>& buffer) {
  if (tree == nullptr) return 0;
  buffer.clear();
  return PackNode(tree, buffer, 0);
}

int32_t UnpackExpressionTree(const uint8_t* buffer, int32_t size, TKSDBExprToken*& tree) {
  if (buffer == nullptr) return 0;
  TKSDBExprToken* root = nullptr;
  int32_t end = UnpackNode(buffer, size, 0, 0, root);
  tree = root;
  return end;
}

}  // namespace ksdb
