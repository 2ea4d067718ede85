// What the expression engine takes from the engine manager: custom function
// definitions, the table data file extension, and the full-text routines of
// the cursor.
#pragma once

#include <cstdint>
#include <string>

namespace ksdb {

class TKSDBExprToken;
struct TKSDBFunctionDefinition;
struct TKSDBFieldDefinition;

// A registered custom function, as the parser and type checker see it.
struct TKSDBExprCustomFunction {
  const TKSDBFunctionDefinition* Definition = nullptr;
  uint8_t ResultType = 0;
  uint8_t ResultSubType = 0;
  int32_t ParamCount = 0;
};

// Looks a custom function up by name (ignoring case); false when unknown.
bool KSDBExprFindCustomFunction(const std::string& name, TKSDBExprCustomFunction& out);

// The declared engine type and subtype of parameter Index (0-based).
void KSDBExprCustomFunctionParam(const TKSDBFunctionDefinition* definition, int32_t index,
                                 uint8_t& dataType, uint8_t& subType);

// Calls the engine's custom-function event with the parameter record and
// its definitions.  Result is a std::malloc'd buffer (nullptr for none) that
// the caller frees with std::free.
void KSDBExprCallCustomFunction(const std::string& upperName, int32_t paramCount,
                                const TKSDBFieldDefinition* paramDefinitions,
                                const uint8_t* paramBuffer, uint8_t resultType,
                                uint8_t resultSubType, int32_t& resultSize, void*& result);

// The table data file extension that table qualifiers drop.
std::string KSDBExprDataExtension();

// Full-text search of a column's value under the full-text parameters of
// its data source (the cursor of its table).
bool KSDBExprTextSearch(TKSDBExprToken* column, const std::string& searchText);
int32_t KSDBExprTextOccurs(TKSDBExprToken* column, const std::string& searchText);

// The last auto-increment value of the table whose cursor is the data
// source (0 while the cursor is not open).
int32_t KSDBExprLastAutoInc(void* dataSource);

}  // namespace ksdb
