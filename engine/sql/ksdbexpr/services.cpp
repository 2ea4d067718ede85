/*
 * Adapts the storage engine's virtual expression interface to the free functions of the expression
 * engine. Calls go straight through, apart from changes of form: locale numbers become unsigned,
 * packed trees move from a vector into a malloc block, and field sizes are narrowed to 16 bits.
 * The class has no fields of its own, so one static instance serves the whole process, and
 * KSDBInstallExpressionServices hands its address to the storage engine.
 */
#include "engine/sql/ksdbexpr/services.h"

#include <cstdlib>
#include <cstring>
#include <new>

#include "engine/sql/ksdbexpr/convert.h"
#include "engine/sql/ksdbexpr/evaluate.h"
#include "engine/sql/ksdbexpr/pack.h"
#include "engine/sql/ksdbexpr/parser.h"
#include "engine/sql/ksdbexpr/prepare.h"
#include "engine/sql/ksdbexpr/tokenizer.h"
#include "engine/sql/ksdbexpr/typecheck.h"
#include "engine/storage/ksdben/services.h"

namespace ksdb {

namespace {

class ExpressionServices : public TKSDBExpressionServices {
 public:
  std::unique_ptr<TKSDBExprParser> CreateParser(void* owner) override {
    return std::make_unique<TKSDBExpressionParser>(owner);
  }
  std::unique_ptr<TKSDBExprVerifier> CreateVerifier(void* owner) override {
    return std::make_unique<TKSDBExpressionVerifier>(owner);
  }
  std::unique_ptr<TKSDBImportParser> CreateImportParser(void* owner) override {
    return std::make_unique<TKSDBTextImportParser>(owner);
  }
  // The ksdb:: prefix is needed here and in the methods below: inside the class the member of the
  // same name hides the free function.
  void EvaluateExpressionTree(TKSDBExprToken* tree, const void* recordBuffer, int32_t localeID,
                              const TKSDBFieldValueCallback& fieldValue, void* context) override {
    ksdb::EvaluateExpressionTree(tree, recordBuffer, static_cast<uint32_t>(localeID), fieldValue, context);
  }
  TKSDBExprToken* FoldExpressionConstants(TKSDBExprToken* tree, int32_t localeID, bool caseInsensitive,
                                          bool noPartialMatch, const TKSDBFieldValueCallback& fieldValue,
                                          void* context) override {
    // An empty callback must be passed on as it is. Wrapped in the lambda below it would look set,
    // and calling it would throw std::bad_function_call.
    if (context == nullptr || !fieldValue) {
      return ksdb::FoldExpressionConstants(tree, static_cast<uint32_t>(localeID), caseInsensitive,
                                           noPartialMatch, fieldValue);
    }
    // The free function takes no context, so the lambda puts the caller's in place of the third
    // argument it receives. It holds fieldValue by reference and is therefore valid only during
    // this call.
    TKSDBFieldValueCallback withContext = [&fieldValue, context](const void* r, TKSDBExprToken* n, void*) {
      fieldValue(r, n, context);
    };
    return ksdb::FoldExpressionConstants(tree, static_cast<uint32_t>(localeID), caseInsensitive,
                                         noPartialMatch, withContext);
  }
  void FreeExpressionTree(TKSDBExprToken*& tree) override { ksdb::FreeExpressionTree(tree); }
  bool HasFieldReference(const TKSDBExprToken* node) override { return ksdb::HasFieldReference(node); }
  void SwapOperands(TKSDBExprToken* node) override { ksdb::SwapOperands(node); }
  void ReverseComparison(TKSDBExprToken* node) override { ksdb::ReverseComparison(node); }
  void ExchangeExpressionTokens(TKSDBExprToken* a, TKSDBExprToken* b) override {
    ksdb::ExchangeExpressionTokens(a, b);
  }
  // The block comes from malloc, so the caller must release it with free and not with delete. A
  // null tree gives a null buffer and size 0.
  int32_t PackExpressionTree(const TKSDBExprToken* tree, void*& buffer) override {
    buffer = nullptr;
    if (tree == nullptr) return 0;
    std::vector<uint8_t> packed;
    // Packing writes the offsets of each node into the node itself.
    int32_t size = ksdb::PackExpressionTree(const_cast<TKSDBExprToken*>(tree), packed);
    buffer = std::malloc(static_cast<size_t>(size));
    if (buffer == nullptr) throw std::bad_alloc();
    std::memcpy(buffer, packed.data(), static_cast<size_t>(size));
    return size;
  }
  // The reference is cleared without freeing what it held, so a tree still owned through it must
  // be freed first. A null buffer or a size of 0 or less leaves it null.
  void UnpackExpressionTree(const void* buffer, int32_t size, TKSDBExprToken*& tree) override {
    tree = nullptr;
    if (buffer == nullptr || size <= 0) return;
    ksdb::UnpackExpressionTree(static_cast<const uint8_t*>(buffer), size, tree);
  }
  void DowngradeExpressionTokenTypes(TKSDBExprToken* tree) override { ksdb::DowngradeExpressionTokenTypes(tree); }
  void UpgradeExpressionTokenTypes(TKSDBExprToken* tree) override { ksdb::UpgradeExpressionTokenTypes(tree); }
  // The argument order differs between the two functions: here the failure flag comes before the
  // target buffer and the decimals come last, while the free function takes the decimals first and
  // the flag last.
  void ConvertNumericValue(uint8_t sourceType, const void* sourceValue, uint8_t targetType, bool& failed,
                           void* targetBuffer, uint8_t targetDecimals) override {
    ksdb::ConvertNumericValue(sourceType, static_cast<const uint8_t*>(sourceValue), targetType, targetDecimals,
                              static_cast<uint8_t*>(targetBuffer), failed);
  }
  bool ConvertFieldValue(uint8_t sourceType, int32_t sourceSize, uint8_t sourceDecimals, uint8_t targetType,
                         int32_t targetSize, uint8_t targetDecimals, void* buffer) override {
    // Sizes are clamped to the 16-bit range instead of cast: 70000 becomes 65535, where a plain
    // cast would wrap it to 4464, and -1 becomes 0.
    auto size16 = [](int32_t v) { return static_cast<uint16_t>(v < 0 ? 0 : (v > 65535 ? 65535 : v)); };
    return ksdb::ConvertFieldValue(sourceType, size16(sourceSize), sourceDecimals, targetType, size16(targetSize),
                                   targetDecimals, static_cast<uint8_t*>(buffer));
  }
};

}  // namespace

TKSDBExpressionServices& KSDBExpressionEngineServices() {
  // Built on the first call, so it is ready even when asked for during static initialization,
  // before main runs.
  static ExpressionServices services;
  return services;
}

void KSDBInstallExpressionServices() { KSDBSetExpressionServices(&KSDBExpressionEngineServices()); }

}  // namespace ksdb
