// The packed form of an expression tree, which travels inside remote
// requests.  Each node is one record of 19 length-prefixed items; a node's
// record is followed by its left subtree, its right subtree and its
// argument subtrees (pre-order).  The form holds numbers only, never memory
// addresses.  A packed buffer is outside input: unpacking checks every
// length, offset and count against the buffer and raises 15002 for a buffer
// that lies about itself.
#pragma once

#include <cstdint>
#include <vector>

#include "engine/sql/ksdbexpr/tree.h"

namespace ksdb {

// Packs Tree into Buffer (grown as needed); returns the size in bytes, 0
// for no tree (Buffer untouched).
int32_t PackExpressionTree(TKSDBExprToken* tree, std::vector<uint8_t>& buffer);

// Rebuilds a tree from Size bytes at Buffer; returns the position after it,
// 0 for no buffer (Tree untouched).  The tree belongs to the caller.
int32_t UnpackExpressionTree(const uint8_t* buffer, int32_t size, TKSDBExprToken*& tree);

}  // namespace ksdb
