// The expression engine's implementation of the storage engine's expression
// services (parser, type checker, import tokenizer, evaluation, folding,
// tree operations, packing and conversion).
//
// Every program linked with the SQL layer has the services installed before
// main runs (engine/sql/registration); KSDBInstallExpressionServices installs
// them again, after a test has put a double in their place for example.
#pragma once

#include "engine/storage/ksdben/expressions.h"

namespace ksdb {

// The process-wide instance.
TKSDBExpressionServices& KSDBExpressionEngineServices();

// Installs KSDBExpressionEngineServices with the storage engine.
void KSDBInstallExpressionServices();

}  // namespace ksdb
