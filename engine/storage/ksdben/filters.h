// Table filters of a cursor.
//
// A cursor carries up to 64 filters.  An expression filter holds a boolean
// expression over the table's columns (filter text, or a tree the caller
// prepared); a callback filter asks a function of the caller per record.
// Each filter keeps its filter set: the physical record numbers that pass
// it, as a sparse bitmap.  The cursor's combined set is the AND of the sets
// of every active filter and of its key range; navigation and the record
// count walk that set.
//
// Sets are built from index key ranges where the expression allows it and by
// evaluating records otherwise (TKSDBFilterOptimizer), and are patched
// record by record after the cursor's own appends, modifies and deletes.
//
// The cursor side is reached through TKSDBFilterHost, which the cursor
// implements: records by physical number, field definitions, the index
// navigator, the read-lock protocol and the full-text word keys.  The
// optimizer never changes the cursor's own index: it works on the index
// trees of the navigator directly and keeps its own notion of the index it
// is on.
//
// Ownership: TKSDBCursorFilters owns its filters (freed explicitly, never
// by the list), their sets and, when asked, their trees.
//
// Remote sessions: every operation raises the engine's "remote sessions are
// not available" error until a remote client exists.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <unordered_set>
#include <vector>

#include "engine/storage/ksdbcn/formats.h"
#include "engine/storage/ksdben/expressions.h"
#include "engine/storage/ksdben/recordset.h"
#include "engine/storage/ksdblb/base.h"
#include "engine/storage/ksdblb/bitmap.h"

namespace ksdb {

class TKSDBCursor;
class TKSDBIndexNavigator;
class TKSDBCursorFilters;
class TKSDBFilterOptimizer;

// The largest number of filters one cursor carries.
inline constexpr int32_t KSDB_MAX_FILTERS = 64;

// Decides per record: the cursor, the record size, the record buffer and the
// physical record number; true keeps the record.
using TKSDBFilterCallback =
    std::function<bool(TKSDBCursor* Cursor, uint16_t RecordSize, const uint8_t* RecordBuffer, int32_t RecordNumber)>;

// What filters need of the cursor that owns them.
class TKSDBFilterHost {
 public:
  virtual ~TKSDBFilterHost() = default;

  // The cursor handed to callbacks and used as the data source of column
  // nodes (may be nullptr where no cursor object exists).
  virtual TKSDBCursor* FilterCursor() = 0;
  virtual bool FilterIsRemote() const = 0;
  virtual std::string FilterRemoteLocation() const { return std::string(); }
  virtual std::string FilterTableName() const = 0;
  virtual std::string FilterDatabaseName() const = 0;
  virtual int32_t FilterLocaleID() const = 0;

  virtual int32_t PhysicalRecordsUsed() = 0;
  virtual int32_t TableRecordCount() = 0;
  virtual int32_t PhysicalRecordSize() = 0;
  virtual TKSDBIndexNavigator& FilterNavigator() = 0;
  // Whether the cursor walks records in physical order (index position 255).
  virtual bool FilterPhysicalOrder();
  // The cursor's combined record set, which its navigation walks; the
  // filters build it.
  virtual TKSDBRecordSet& FilterRecordSet() = 0;

  virtual const TKSDBFieldDefinition* FilterFieldByName(const std::string& Name) = 0;
  virtual const TKSDBFieldDefinition* FilterFieldByNumber(uint16_t FieldNum) = 0;
  // Reads the record in slot RecordNumber into Buffer (PhysicalRecordSize
  // bytes); false for a free slot.  May raise 8708 when the record went away.
  virtual bool ReadFilterRecord(int32_t RecordNumber, uint8_t* Buffer) = 0;
  // The scan's read of the Count records from slot First on, in one read
  // where they are not cached.  Visit gets each record's number and bytes in
  // place (valid during the call), or no bytes for a free slot or a record
  // that went away (8708).
  virtual void VisitFilterRecords(int32_t First, int32_t Count,
                                  const std::function<void(int32_t, const uint8_t*)>& Visit);
  // How many records one read of a scan may take at most.
  virtual int32_t FilterReadAhead() { return 1; }
  // The whole value of a BLOB field of Record that is not blank.
  virtual std::string ReadFilterBlob(const uint8_t* Record, const TKSDBFieldDefinition& Field) = 0;

  // The cursor's per-operation check (read lock under strict change
  // detection, change detection otherwise) and its end, which releases the
  // table read lock.  ReadUnlockTable alone ends a scan's batch.
  virtual void BeginFilterOperation() = 0;
  virtual void EndFilterOperation() { ReadUnlockTable(); }
  virtual void ReadUnlockTable() = 0;
  virtual bool StrictChangeDetection() const = 0;
  // After sets changed: the cursor finds its current record again.
  virtual void RepositionAfterFilters() = 0;

  // --- Full text.  A "TEXTSEARCH" condition is answered from the full-text
  // index only for a field of that index.  BuildTextSearchSet fills Set with
  // the records whose field holds every search word (no record when only
  // stop words are left); the estimate is the smallest per-word count.
  virtual bool IsTextIndexField(uint16_t FieldNum) = 0;
  virtual void BuildTextSearchSet(TKSDBSparseBitmap& Set, uint16_t FieldNum, const std::string& SearchText,
                                  const std::string& FieldName) = 0;
  virtual int32_t GetTextSearchOptimizationCount(uint16_t FieldNum, const std::string& FieldName,
                                                 const std::string& SearchText) = 0;
  // Whether the full-text index keeps key statistics (it is created without).
  virtual bool TextIndexHasKeyStatistics() { return false; }
};

class TKSDBFilter : public TKSDBHandleObject {
 public:
  // A callback filter when FilterHandler is set, else an expression filter
  // over NextToken (text Expression, which may be empty).
  TKSDBFilter(TKSDBCursorFilters* Owner, const std::string& Expression, TKSDBExprToken* NextToken, bool FreeTokens,
              bool UseExisting, bool CalculateCosts, TKSDBFilterCallback FilterHandler);
  ~TKSDBFilter() override;

  uint32_t RemoteID() const { return FRemoteID; }
  bool IsCallbackFilter() const { return FIsCallbackFilter; }
  bool IsActive() const { return FIsActive; }
  TKSDBOptimizeLevel OptimizeLevel() const { return FOptimizeLevel; }
  bool UseExistingBitmaps() const { return FUseExistingBitmaps; }
  const std::string& FilterExpr() const { return FFilterExpr; }
  TKSDBExprToken* FilterTokens() const { return FFilterTokens; }
  TKSDBSparseBitmap* FilterBitmap() const { return FFilterBitmap.get(); }
  bool Rewritten() const { return FRewritten; }
  bool Costs() const { return FCosts; }
  const TKSDBFilterCallback& OnFilter() const { return FOnFilter; }
  // A callback filter asks Handler from now on; an expression filter, and
  // an empty Handler (which could not be asked), change nothing.
  void SetOnFilter(const TKSDBFilterCallback& Handler);

  // Levels, counts and costs into the tree; the AND chains reordered.
  void SetOptimizeLevel();
  void Activate() { FIsActive = true; }
  void Deactivate() { FIsActive = false; }
  // Builds the set; eoAND: within the records already in it.
  void Update(TKSDBExprOperator UpperOperator);
  // Discards the cached sets of every node of the tree.
  void Reset();
  bool VerifyRecord(int32_t RecordToVerify, const uint8_t* RecordBuffer);
  void UpdateRecord(int32_t RecordToUpdate, const uint8_t* RecordBuffer);
  void DeleteRecord(int32_t RecordDeleted);
  // Re-evaluates the parameters of the tree; true when one changed.
  bool ResetFilterExpression(const uint8_t* RecordBuffer, const TKSDBFieldValueCallback& FieldEvaluationHandler,
                             int32_t LocaleID, bool ForceReset);

  // The record set of Node (see the optimizer); true when it was rebuilt.
  bool BuildNodeSet(TKSDBExprToken* Node, const TKSDBSparseBitmap* Restriction);

 private:
  friend class TKSDBCursorFilters;

  bool ResetParameters(TKSDBExprToken* Node, const uint8_t* RecordBuffer,
                       const TKSDBFieldValueCallback& FieldEvaluationHandler, int32_t LocaleID, bool ForceReset);
  bool ResetParameterValue(TKSDBExprToken* Node, const uint8_t* RecordBuffer,
                           const TKSDBFieldValueCallback& FieldEvaluationHandler, int32_t LocaleID, bool ForceReset);

  TKSDBCursorFilters* FCursor;
  bool FFreeFilterTokens = false;
  std::string FFilterExpr;
  TKSDBExprToken* FFilterTokens = nullptr;
  TKSDBFilterCallback FOnFilter;
  std::unique_ptr<TKSDBSparseBitmap> FFilterBitmap;
  bool FIsActive = false;
  bool FIsCallbackFilter = false;
  TKSDBOptimizeLevel FOptimizeLevel = olNone;
  bool FUseExistingBitmaps = false;
  uint32_t FRemoteID = 0;
  bool FRewritten = false;
  bool FCosts = false;
  // Nodes answered by evaluation whose cached set was made over a
  // restriction (so it holds only part of their records).
  std::unordered_set<const TKSDBExprToken*> FPartialNodeSets;
};

// The filter state and operations of one cursor.
class TKSDBCursorFilters {
 public:
  explicit TKSDBCursorFilters(TKSDBFilterHost& Host);
  ~TKSDBCursorFilters();
  TKSDBCursorFilters(const TKSDBCursorFilters&) = delete;
  TKSDBCursorFilters& operator=(const TKSDBCursorFilters&) = delete;

  // --- The cursor's filter operations.  FilterExpr may be nullptr.
  uint32_t AddFilter(const std::string* FilterExpr, TKSDBExprToken* NextToken, bool FreeTokens,
                     const TKSDBFilterCallback& FilterHandler, bool UseExisting, bool CalculateCosts,
                     bool CaseInsensitive, bool NoPartialMatch);
  // Raises 10050 for a handle the cursor has no filter under.
  TKSDBFilter* FindFilter(uint32_t FilterHandle);
  // Handle 0 applies to every filter.
  void DropFilter(uint32_t FilterHandle, bool NoRemoteCall = false);
  void ActivateFilter(uint32_t FilterHandle);
  void DeactivateFilter(uint32_t FilterHandle);
  void ResetFilter(uint32_t FilterHandle, const uint8_t* RecordBuffer,
                   const TKSDBFieldValueCallback& FieldEvaluationHandler, int32_t LocaleID, bool ForceReset);
  // The AND of the levels of every filter, active or not; olNone without any.
  TKSDBOptimizeLevel GetFilterOptimizeLevel() const;
  // Every callback filter takes FilterHandler (SetOnFilter).
  void SetFilterEventHandlers(const TKSDBFilterCallback& FilterHandler);

  // --- State.
  bool FiltersInEffect() const { return FFiltersInEffect; }
  const TKSDBRecordSet& RecordSet() const { return FHost.FilterRecordSet(); }
  const TKSDBSparseBitmap& FilterBitmap() const { return RecordSet().FilterBitmap(); }
  int32_t FilterRecordCount() const { return RecordSet().FilterRecordCount(); }
  double FilterExecutionTime() const { return FFilterExecutionTime; }
  bool RangeFilterUpdating() const { return FRangeFilterUpdating; }
  int32_t FilterCount() const { return static_cast<int32_t>(FFilters.size()); }
  TKSDBFilter* FilterAt(int32_t Index) const { return FFilters[static_cast<size_t>(Index)]; }
  // The filter key list: the combined set's keys in the order of the index
  // at FilterKeyIndexPos (empty unless the set is small, see BuildFilterKeys).
  const std::vector<std::vector<uint8_t>>& FilterKeys() const { return FFilterKeys; }
  int32_t FilterKeyIndexPos() const { return FFilterKeyIndexPos; }
  int32_t FFilterKeyPos = 0;

  // --- Internal operations of the cursor.
  void UpdateFiltersInEffect();
  void ActivateAllFilters();
  void DeactivateAllFilters();
  void FreeAllFilters();
  void BuildFilterSet(TKSDBFilter* Filter);
  void BuildAllFilterSets();
  void BuildRangeSet();
  void ResetActiveFilters();
  void CombineFilterSets();
  void BuildFilterKeys();
  // ResetActiveFilters, BuildAllFilterSets, CombineFilterSets and
  // BuildFilterKeys, unless sets are being built already.
  void RefreshRangeAndFilters();
  // Whether the record (live or, with Deleted, just deleted) is in the range
  // and passes every active filter; sets are patched on the way.
  bool RecordInRangeAndFilters(int32_t RecordNumber, const uint8_t* RecordBuffer, bool Deleted);
  // After the cursor appended or modified a record (OldRecordBuffer: its
  // image before, nullptr for an append).
  void RefreshRangeAndFilterUpdate(int32_t RecordNumber, const uint8_t* RecordBuffer,
                                   const uint8_t* OldRecordBuffer);
  // After the cursor deleted a record (RecordBuffer: its last image).
  void RefreshRangeAndFilterDelete(int32_t RecordNumber, const uint8_t* RecordBuffer);
  void UpdateRecordInFilterSets(int32_t RecordNumber, const uint8_t* RecordBuffer);
  void UpdateFilterKey(int32_t RecordNumber, const uint8_t* RecordBuffer, const uint8_t* OldRecordBuffer);
  void DeleteRecordFromFilterSets(int32_t RecordNumber);
  void RemoveFilterKey(const uint8_t* RecordBuffer);
  bool HasActiveCallbackFilter() const;

  // Evaluates the callback or tree over the records of Set (every record
  // with Restricted false); failing and deleted records leave the set.
  void ScanRecordsIntoSet(TKSDBSparseBitmap& Set, TKSDBExprToken* Tree, const TKSDBFilterCallback* Callback,
                          bool Restricted);
  void RemoveDeletedRecordsFromSet(TKSDBSparseBitmap& Set);
  bool EvaluateFilterRecord(const uint8_t* RecordBuffer, int32_t RecordNumber, TKSDBExprToken* Tree,
                            const TKSDBFilterCallback* Callback, TKSDBSparseBitmap* Set);
  // Fills a column node from a record buffer.
  void GetFilterFieldValue(const uint8_t* RecordBuffer, TKSDBExprToken* Node);
  TKSDBFieldValueCallback FieldValueCallback();

  TKSDBFilterHost& Host() { return FHost; }
  TKSDBRecordSet& Sets() { return FHost.FilterRecordSet(); }
  TKSDBFilterOptimizer& Optimizer() { return *FOptimizer; }
  [[noreturn]] void Raise(uint16_t Code, const std::string& Message = std::string(), int32_t Line = 0,
                          int32_t Column = 0) const;

 private:
  void InsertFilter(TKSDBFilter* Filter, bool UseExisting);
  void RemoveFilter(TKSDBFilter* Filter);
  bool RangeInEffect();
  // Whether the record's key in the current index lies in the range.
  bool KeyInRange(const uint8_t* RecordBuffer);
  std::vector<uint8_t> CurrentKeyOf(const uint8_t* RecordBuffer);
  int CompareFilterKeys(const std::vector<uint8_t>& A, const std::vector<uint8_t>& B);
  void AfterSetsBuilt();
  // The set of one active filter, the range set being built.
  void BuildOneFilterSet(TKSDBFilter* Filter, int32_t Used);
  void DiscardNodeSets();
  [[noreturn]] void RaiseRemote() const;

  TKSDBFilterHost& FHost;
  std::unique_ptr<TKSDBFilterOptimizer> FOptimizer;
  std::unique_ptr<TKSDBExprParser> FFilterExpressionParser;
  std::unique_ptr<TKSDBExprVerifier> FFilterExpressionVerifier;
  TKSDBHandleObjects FFilterHandles;
  std::vector<TKSDBFilter*> FFilters;
  bool FFiltersInEffect = false;
  std::vector<std::vector<uint8_t>> FFilterKeys;
  int32_t FFilterKeyIndexPos = -1;
  double FFilterExecutionTime = 0;
  bool FRangeFilterUpdating = false;
};

}  // namespace ksdb
