// The definition of a new or altered table and the checks it must pass
// before any file is touched.
//
// A table definition is its field definitions in field order, 32 index
// definition slots (0 the primary index, 1..NumberOfIndexes the secondary
// indexes, 31 the full-text index) and the table options.  The checks run
// in a fixed order and the first failure raises the engine error naming the
// offending field or index ("Primary" for slot 0); on success the definition
// is normalised in place: names trimmed and cut, lengths, decimals, sizes and
// offsets set, key sizes and field counts stored, the primary index
// defaulted to the record ID, slot 31 in its full-text form.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "engine/storage/ksdbcn/formats.h"
#include "engine/storage/ksdben/hooks.h"

namespace ksdb {

struct TKSDBTableDefinition {
  std::vector<TKSDBFieldDefinition> FieldDefinitions;
  int32_t NumberOfIndexes = 0;
  std::array<TKSDBIndexDefinition, KSDB_INDEX_SLOTS> IndexDefinitions{};

  int32_t NewLocaleID = 0;
  uint16_t NewUserMajorVersion = 0;
  uint16_t NewUserMinorVersion = 0;
  bool NewEncrypted = false;
  std::string NewPassword;
  std::string NewDescription;
  int32_t NewIndexPageSize = 4096;
  int32_t NewBlobBlockSize = 512;
  int32_t NewLastAutoIncID = 0;
  // The full-text parameters: no list means the engine's default stop
  // words, an empty set the default characters.
  std::optional<std::vector<std::string>> NewTextIndexStopWords;
  TKSDBTextCharSet NewTextIndexSpaceChars{};
  TKSDBTextCharSet NewTextIndexIncludeChars{};
};

// Names the context of the errors.
struct TKSDBDefinitionContext {
  std::string TableName;
  std::string DatabaseName;
};

// Rounds the page and block sizes up to multiples of 8, then checks and
// normalises the whole definition.
void KSDBCheckTableDefinition(TKSDBTableDefinition& Definition, const TKSDBDefinitionContext& Context);

// The field checks.  AllowExpressionFields: result sets may carry them;
// AssignOffsets: lay the stored fields out from the record header on.
void KSDBCheckFieldDefinitions(std::vector<TKSDBFieldDefinition>& Fields, bool AllowExpressionFields,
                               bool AssignOffsets, const TKSDBDefinitionContext& Context);

// The index checks over slot 0, slots 1..NumberOfIndexes and slot 31.
void KSDBCheckIndexDefinitions(const std::vector<TKSDBFieldDefinition>& Fields, int32_t NumberOfIndexes,
                               std::array<TKSDBIndexDefinition, KSDB_INDEX_SLOTS>& Indexes, int32_t IndexPageSize,
                               const TKSDBDefinitionContext& Context);

// Numbers the fields 1..n by their position, as every data file stores
// them, and maps each index key field that names a field (slots
// 0..NumberOfIndexes and 31) to that field's new number.  The record ID, the
// record hash and numbers that name no field are left as they are.
void KSDBNumberFieldsByPosition(std::vector<TKSDBFieldDefinition>& Fields, int32_t NumberOfIndexes,
                                std::array<TKSDBIndexDefinition, KSDB_INDEX_SLOTS>& Indexes);

// The index page size for a result table: 4096, 8192 or 16384 by its largest
// key.
int32_t KSDBGetMaxPageSize(const std::vector<TKSDBFieldDefinition>& Fields, int32_t NumberOfIndexes,
                           const std::array<TKSDBIndexDefinition, KSDB_INDEX_SLOTS>& Indexes);

}  // namespace ksdb
