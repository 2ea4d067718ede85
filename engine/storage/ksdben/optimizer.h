// The filter optimizer: how much of an expression the indexes answer, what
// each part costs, the reordering of AND chains so that the cheapest part is
// answered first, and the record sets of index-answered nodes built from key
// ranges.
//
// Levels: olNone (answered by evaluating records), olPartial (indexes narrow
// the node, records must still be read), olFull (indexes alone).  Levels,
// chosen index positions, counts and costs are written into the nodes.
//
// "The index the optimizer is on" is its own position (IndexPos), starting
// from the cursor's index at each entry and restored when the entry returns,
// also on failure; the cursor's index and range are never touched.  Index
// position KSDB_TEXT_INDEX_POS stands for the full-text index, which the
// cursor answers through its full-text routines.
//
// Key ranges are inclusive pairs of key buffers [low, high] in the layout of
// the index on: per key field a flag byte (1 = not null) and its key form,
// then the record ID of non-unique indexes.  Positions count bytes from the
// first field's flag byte (0).
#pragma once

#include <cstdint>
#include <vector>

#include "engine/storage/ksdben/expressions.h"
#include "engine/storage/ksdben/keys.h"

namespace ksdb {

class TKSDBCursorFilters;
class TKSDBFilterHost;
class TKSDBSparseBitmap;

class TKSDBFilterOptimizer {
 public:
  explicit TKSDBFilterOptimizer(TKSDBCursorFilters& Owner);

  // The level of an AND and of an OR of two levels.
  static TKSDBOptimizeLevel EvaluateAndOptimizeLevels(TKSDBOptimizeLevel LeftLevel, TKSDBOptimizeLevel RightLevel);
  static TKSDBOptimizeLevel EvaluateOrOptimizeLevels(TKSDBOptimizeLevel LeftLevel, TKSDBOptimizeLevel RightLevel);

  // Levels, index positions and (CalculateCosts) counts and costs of the
  // subtree; the node's level.
  TKSDBOptimizeLevel GetExpressionOptimizeLevel(TKSDBExprToken* NextToken, bool CalculateCosts);
  // Moves the best conjunct of each AND chain to the chain's left; true when
  // the tree changed.
  bool RewriteExpression(TKSDBExprToken* NextToken, bool UseCosts);
  TKSDBExprToken* GetSmallestCost(TKSDBExprToken* UpperToken, TKSDBExprToken* NextToken, bool UseCosts);
  static TKSDBExprToken* CompareCosts(TKSDBExprToken* LeftToken, TKSDBExprToken* RightToken, bool UseCosts);

  // Puts the optimizer on the smallest index whose first key field is
  // FieldNum and whose case rule fits; false (and unchanged) when none does.
  bool ChangeToIndexForFields(uint16_t FieldNum, bool IsCaseInsensitive, bool AnyIndex);
  // Estimated records for which the column compares with the constant by
  // Operator, under the index the optimizer is on.
  int32_t GetOptimizationCount(TKSDBExprOperator Operator, const TKSDBExprToken* FieldToken,
                               const TKSDBExprToken* ConstantToken, int32_t PartialLength);

  int32_t IndexPos() const { return FIndexPos; }
  void SetIndexPos(int32_t Value) { FIndexPos = Value; }
  // FIndexPos := the cursor's index (an entry point begins so).
  void StartFromCursorIndex();

  // --- Sets from key ranges, under the index the optimizer is on.
  void BuildComparisonSet(TKSDBSparseBitmap& Set, TKSDBExprOperator Operator, int32_t PartialLength,
                          const TKSDBExprToken* Constant, const TKSDBExprToken* Column);
  void BuildBetweenSet(TKSDBSparseBitmap& Set, TKSDBExprOperator Operator, const TKSDBExprToken* Lower,
                       const TKSDBExprToken* Upper, const TKSDBExprToken* Column);
  // The records whose key starts with the keys of Constants, the i-th for
  // the i-th key field of the index the optimizer is on (none of them null),
  // in record-number order (with KeyOrder in the order of their keys) and
  // within the records in use.
  void BuildEqualityList(const std::vector<const TKSDBExprToken*>& Constants, std::vector<int32_t>& Records,
                         bool KeyOrder = false);
  int32_t CountKeysInRange(const uint8_t* Low, const uint8_t* High);
  void AddKeysInRangeToSet(const uint8_t* Low, const uint8_t* High, TKSDBSparseBitmap& Set);

  // Rewrites Low (holding the constant's key) and High into the inclusive
  // range of keys that compare with the constant by Operator.
  void SetKeyRange(TKSDBExprOperator Operator, uint8_t DataType, bool IncludeNulls, bool ConstantIsNull, uint8_t* Low,
                   uint8_t* High, int32_t PartialLength, int32_t KeyWidth);
  void SetLowestKey(uint8_t* Key) const;
  void SetHighestKey(uint8_t* Key) const;
  void SetExtremeKey(uint8_t* Key, bool Highest) const;
  void SetNextKeyAbove(uint8_t* Key, const uint8_t* StartingKey, int32_t C, uint8_t DataType);
  void SetNextKeyBelow(uint8_t* Key, const uint8_t* StartingKey, int32_t C, uint8_t DataType);
  void IncrementKey(uint8_t* Key, int32_t Position, int32_t FillPosition) const;
  void DecrementKey(uint8_t* Key, int32_t Position, int32_t FillPosition) const;
  void StepKey(uint8_t* Key, int32_t Position, int32_t FillPosition, bool Up) const;

  // Character order of the table (the key properties' map; byte order
  // without one).
  int32_t CharRank(uint8_t C) const;
  uint8_t NextChar(uint8_t C) const;
  uint8_t PriorChar(uint8_t C) const;
  bool IsLowestChar(uint8_t C) const;
  bool IsHighestChar(uint8_t C) const;

  // Costs in bytes.
  int64_t IndexCost(int32_t Count) const;
  int64_t RecordCost(int32_t Count) const;
  int64_t ScanCost() const;

  const TKSDBKeyProperties& Props() const;
  const TKSDBIndexKeys& Keys() const;

 private:
  // Saves the optimizer's index position and puts it back.
  struct TIndexGuard {
    explicit TIndexGuard(TKSDBFilterOptimizer& O) : Owner(O), Saved(O.FIndexPos) {}
    ~TIndexGuard() { Owner.FIndexPos = Saved; }
    TKSDBFilterOptimizer& Owner;
    int32_t Saved;
  };

  TKSDBOptimizeLevel NodeLevel(TKSDBExprToken* Node, bool Costs);
  TKSDBOptimizeLevel ComparisonLevel(TKSDBExprToken* Node, bool Costs);
  TKSDBOptimizeLevel CompareNodeLevel(TKSDBExprToken* Node, bool Costs);
  TKSDBOptimizeLevel ExtendedLevel(TKSDBExprToken* Node, bool Costs);
  void SetIndexCosts(TKSDBExprToken* Node, int32_t Count, bool Costs, bool WithRecords = false);
  // The constant's key after a flag byte of 1 into Key (at the first field).
  void ConstantKey(const TKSDBExprToken* Constant, const TKSDBExprToken* Column, uint8_t* Key) const;
  // The same for key field FieldIndex (0 the first).
  void FieldConstantKey(const TKSDBExprToken* Constant, int32_t FieldIndex, uint8_t* Key) const;
  const TKSDBFieldDefinition* FirstKeyField() const;
  int32_t FirstKeyWidth() const;
  bool FirstFieldDescending() const;
  // The string-ness and direction of the key field holding a byte position.
  void FieldAt(int32_t Position, bool& IsString, bool& Descending) const;
  int32_t PhysicalRecordsUsed() const;
  bool IsTextIndex() const;

  TKSDBCursorFilters& FOwner;
  TKSDBFilterHost& FHost;
  int32_t FIndexPos = 0;
};

// The column of a comparison's left side: the column itself or the argument
// of "UPPER"/"LOWER"; nullptr otherwise.
const TKSDBExprToken* KSDBComparedColumn(const TKSDBExprToken* Node, bool AllowCaseFunction);

}  // namespace ksdb
