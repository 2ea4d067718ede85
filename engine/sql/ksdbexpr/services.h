// The expression engine's implementation of the storage engine's expression
// services (parser, type checker, import tokenizer, evaluation, folding,
// tree operations, packing and conversion).
//
// The services are installed when this library is loaded and can be
// installed again explicitly with KSDBInstallExpressionServices (after a
// test has put a double in their place, for example).
#pragma once

#include "engine/storage/ksdben/expressions.h"

namespace ksdb {

// The process-wide instance.
TKSDBExpressionServices& KSDBExpressionEngineServices();

// Installs KSDBExpressionEngineServices with the storage engine.
void KSDBInstallExpressionServices();

}  // namespace ksdb
