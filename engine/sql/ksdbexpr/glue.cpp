#include "engine/sql/ksdbexpr/glue.h"

#include "engine/sql/ksdbexpr/raise.h"
#include "engine/storage/ksdben/engine_error.h"

namespace ksdb {

bool KSDBExprFindCustomFunction(const std::string&, TKSDBExprCustomFunction&) { return false; }

void KSDBExprCustomFunctionParam(const TKSDBFunctionDefinition*, int32_t, uint8_t& dataType,
                                 uint8_t& subType) {
  dataType = 0;
  subType = 0;
}

void KSDBExprCallCustomFunction(const std::string&, int32_t, uint8_t*& result, int32_t& resultSize,
                                uint8_t, uint8_t, uint8_t*, const uint8_t*) {
  result = nullptr;
  resultSize = 0;
}

std::string KSDBExprDataExtension() { return ".dat"; }

bool KSDBExprTextSearch(TKSDBExprToken*, const std::string&) {
  KSDBRaiseError(KSDB_SQLEXEC, {.Message = "TEXTSEARCH: full-text search is not available in this build"});
}

int32_t KSDBExprTextOccurs(TKSDBExprToken*, const std::string&) {
  KSDBRaiseError(KSDB_SQLEXEC, {.Message = "TEXTOCCURS: full-text search is not available in this build"});
}

int32_t KSDBExprLastAutoInc(void*) { return 0; }

}  // namespace ksdb
