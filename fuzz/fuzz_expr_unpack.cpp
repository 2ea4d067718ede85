// Packed expression trees arrive from a server: unpack any bytes, and when
// they unpack, the tree must print, copy and compare, and its packed form
// must unpack and pack again to the same bytes.
#include <cstddef>
#include <cstdint>
#include <exception>
#include <vector>

#include "engine/sql/ksdbexpr.h"

using namespace ksdb;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > (1u << 20)) return 0;
  TKSDBExprToken* tree = nullptr;
  int32_t end = 0;
  try {
    end = UnpackExpressionTree(data, static_cast<int32_t>(size), tree);
  } catch (const std::exception&) {
    return 0;
  }
  if (tree == nullptr || end <= 0 || static_cast<size_t>(end) > size) __builtin_trap();
  (void)ExpressionTreeToText(tree);
  TKSDBExprToken* copy = CopyExpressionTree(tree);
  if (!CompareExpressionTrees(copy, tree)) __builtin_trap();
  std::vector<uint8_t> packed;
  int32_t packedSize = PackExpressionTree(tree, packed);
  if (packedSize != end) __builtin_trap();
  TKSDBExprToken* again = nullptr;
  if (UnpackExpressionTree(packed.data(), packedSize, again) != packedSize) __builtin_trap();
  std::vector<uint8_t> repacked;
  PackExpressionTree(again, repacked);
  if (repacked != packed) __builtin_trap();
  FreeExpressionTree(again);
  DowngradeExpressionTokenTypes(copy);
  UpgradeExpressionTokenTypes(copy);
  FreeExpressionTree(copy);
  FreeExpressionTree(tree);
  return 0;
}
