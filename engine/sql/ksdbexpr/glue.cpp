#include "engine/sql/ksdbexpr/glue.h"

#include "engine/storage/ksdbcn/formats.h"
#include "engine/storage/ksdben/engine_error.h"
#include "engine/storage/ksdben/engine_manager.h"
#include "engine/storage/ksdben/hooks.h"

namespace ksdb {

bool KSDBExprFindCustomFunction(const std::string& name, TKSDBExprCustomFunction& out) {
  TKSDBEngineManager* manager = KSDBGetEngineManager();
  if (manager == nullptr) return false;
  const TKSDBFunctionDefinition* definition = manager->GetFunctionDefinitionByName(name);
  if (definition == nullptr) return false;
  out.Definition = definition;
  out.ResultType = definition->ResultType;
  out.ResultSubType = definition->ResultSubType;
  out.ParamCount = definition->ParamCount;
  return true;
}

void KSDBExprCustomFunctionParam(const TKSDBFunctionDefinition* definition, int32_t index,
                                 uint8_t& dataType, uint8_t& subType) {
  dataType = 0;
  subType = 0;
  if (definition == nullptr || index < 0) return;
  size_t at = static_cast<size_t>(index) * 2;
  if (at + 1 < definition->ParamDefinitions.size()) {
    dataType = definition->ParamDefinitions[at];
    subType = definition->ParamDefinitions[at + 1];
  }
}

void KSDBExprCallCustomFunction(const std::string& upperName, int32_t paramCount,
                                const TKSDBFieldDefinition* paramDefinitions,
                                const uint8_t* paramBuffer, uint8_t resultType,
                                uint8_t resultSubType, int32_t& resultSize, void*& result) {
  result = nullptr;
  resultSize = 0;
  TKSDBEngineManager* manager = KSDBGetEngineManager();
  if (manager == nullptr) return;
  manager->CustomFunction(upperName, static_cast<uint16_t>(paramCount), paramDefinitions,
                          paramBuffer, resultType, resultSubType, resultSize, result);
}

std::string KSDBExprDataExtension() {
  TKSDBEngineManager* manager = KSDBGetEngineManager();
  return manager != nullptr ? manager->DataExtension() : std::string(".dat");
}

// The cursor's full-text routines come with a later piece of the engine;
// until then a full-text condition fails loudly rather than matching
// nothing.
bool KSDBExprTextSearch(TKSDBExprToken*, const std::string&) {
  KSDBRaiseError(KSDB_SQLEXEC,
                 {.Message = "TEXTSEARCH: full-text search is not available in this build"});
}

int32_t KSDBExprTextOccurs(TKSDBExprToken*, const std::string&) {
  KSDBRaiseError(KSDB_SQLEXEC,
                 {.Message = "TEXTOCCURS: full-text search is not available in this build"});
}

int32_t KSDBExprLastAutoInc(void*) { return 0; }

}  // namespace ksdb
