// The runners of grouped and distinct SELECTs: GROUP BY with its finishing
// passes (running sums, averages and deviations, aggregate expressions,
// HAVING, TOP), the single grouped row of aggregates without GROUP BY with
// its shortcuts (COUNT(*) from the record count, MIN and MAX from an
// index), and DISTINCT by the record hash.
//
// Grouping and DISTINCT never sort: each candidate row costs one search of
// the result table's "GroupBy" or "Distinct" index.
#include <cstring>

#include "engine/sql/ksdbexpr/evaluate.h"
#include "engine/sql/ksdbsql/statement.h"
#include "engine/storage/ksdbcn/types.h"
#include "engine/storage/ksdben/cursor.h"

namespace ksdb {

namespace {

// The bookmarks of every record of Cursor in the order of its active index;
// the passes that change or delete rows walk these, so that a changed key
// cannot move a row under the walk.
std::vector<std::vector<uint8_t>> Bookmarks(TKSDBCursor& Cursor, std::vector<uint8_t>& Record) {
  std::vector<std::vector<uint8_t>> marks;
  Cursor.RefreshRangeAndFilters();
  Cursor.SetToBegin();
  while (Cursor.GetNextRecord(Record.data()) == 0) {
    marks.emplace_back(static_cast<size_t>(Cursor.BookmarkSize()));
    Cursor.GetBookmark(marks.back().data());
  }
  return marks;
}

// Positions Cursor on Mark and reads its record; false when it is gone.
bool ReadAt(TKSDBCursor& Cursor, const std::vector<uint8_t>& Mark, std::vector<uint8_t>& Record) {
  return Cursor.SetToBookmark(Mark.data()) && Cursor.GetCurrentRecord(Record.data()) == 0;
}

}  // namespace

void TKSDBQueryManager::DropRowBlobs(uint8_t* Row) {
  TKSDBCursor& result = *FResultCursor;
  for (const auto& field : FResultFields) {
    if (field->FResultDataType != KSDB_TYPE_BLOB) continue;
    // Written values are dirty, which a cancel keeps; this row is dropped.
    while (result.ValidBlobHandle(field->FResultNum, Row)) result.FreeBlob(field->FResultNum, Row, false, false);
  }
}

// ---------------------------------------------------------------------------
// GROUP BY

bool TKSDBQueryManager::RunGroupedRows() {
  TKSDBCursor& result = *FResultCursor;
  std::vector<uint8_t> group(result.RecordSize(), 0);
  return RunCandidateRows(
      false, FMaxNumOfRows,
      [&](uint8_t* row) {
        if (result.ExactFind(row, group.data())) {
          AccumulateGroupRow(row, group.data());
          DropRowBlobs(row);
          result.ModifyRecord(group.data(), false, false, true);
          DropRowBlobs(group.data());
        } else {
          // The group is found and changed again: the index's count
          // must know it.
          AppendResultRow(row, true);
        }
        return true;
      },
      [&] { FinishGroupedRows(); });
}

void TKSDBQueryManager::FinishGroupedRows() {
  TKSDBCursor& result = *FResultCursor;
  std::vector<uint8_t> row(result.RecordSize(), 0);
  if (FHasRunSums) {
    result.SelectIndex(0);
    std::vector<std::vector<uint8_t>> totals(FResultFields.size());
    for (const auto& mark : Bookmarks(result, row)) {
      if (!ReadAt(result, mark, row)) continue;
      bool changed = false;
      for (size_t i = 0; i < FResultFields.size(); ++i) {
        const TKSDBResultField& field = *FResultFields[i];
        if (field.FCalculationType != rcRunSum) continue;
        std::vector<uint8_t> value(520, 0);
        bool blank = true;
        result.GetField(field.FResultNum, row.data(), value.data(), blank);
        if (blank) continue;
        if (totals[i].empty()) {
          totals[i] = value;
          continue;
        }
        AddResultValue(field, totals[i].data(), value.data());
        result.PutField(field.FResultNum, row.data(), totals[i].data());
        changed = true;
      }
      if (changed) result.ModifyRecord(row.data(), true, false, true);
    }
  }
  bool finishing = FHasAvgs || FHasStdDevs;
  for (const auto& field : FResultFields) finishing = finishing || field->FIsAggregateExpression;
  if (finishing) {
    result.SetIndexName("GroupBy");
    for (const auto& mark : Bookmarks(result, row)) {
      if (!ReadAt(result, mark, row)) continue;
      FinishGroupRow(row.data());
      result.ModifyRecord(row.data(), true, false, true);
      DropRowBlobs(row.data());
    }
  }
  if (FHavingExpressionTokens) {
    std::vector<std::vector<uint8_t>> failing;
    for (const auto& mark : Bookmarks(result, row)) {
      if (ReadAt(result, mark, row) && !HavingTrue(row.data())) failing.push_back(mark);
    }
    for (const auto& mark : failing) {
      if (ReadAt(result, mark, row)) result.DeleteRecord(row.data(), true);
    }
  }
  TrimToTop();
}

void TKSDBQueryManager::TrimToTop() {
  TKSDBCursor& result = *FResultCursor;
  result.SelectIndex(0);
  if (FTopRows == -1 || !FMergeQueries.empty()) return;
  // Rows appended without refreshing the range are counted again first.
  result.RefreshRangeAndFilters();
  std::vector<uint8_t> last(result.RecordSize(), 0);
  while (result.RecordCount() > FTopRows) {
    result.SetToEnd();
    if (result.GetPriorRecord(last.data()) != 0) break;
    result.DeleteRecord(last.data(), true);
  }
}

bool TKSDBQueryManager::HavingTrue(const uint8_t* Record) {
  TKSDBExprToken* having = FHavingExpressionTokens.get();
  EvaluateExpressionTree(having, Record, static_cast<uint32_t>(FLocaleID), ResultRowCallback());
  return KSDBIsTrue(having);
}

// ---------------------------------------------------------------------------
// One grouped row

bool TKSDBQueryManager::RunSingleGroupRow() {
  TKSDBCursor& result = *FResultCursor;
  std::vector<uint8_t> group(result.RecordSize(), 0);
  if (SimpleFunctionApplies()) {
    RunSimpleFunction(group.data());
    AppendResultRow(group.data());
    bool ignored = false;
    FStatementManager->DoAbortProgress(100, ignored);
    return true;
  }
  bool seen = false;
  return RunCandidateRows(
      false, FMaxNumOfRows,
      [&](uint8_t* row) {
        if (!seen) {
          std::memcpy(group.data(), row, group.size());
          seen = true;
        } else {
          AccumulateGroupRow(row, group.data());
          DropRowBlobs(row);
        }
        return true;
      },
      [&] {
        if (!seen) {
          // No row: COUNT gives 0, every other aggregate NULL.
          result.InitRecord(group.data());
          const int32_t zero = 0;
          for (const auto& field : FResultFields) {
            if (field->FCalculationType == rcCount) result.PutField(field->FResultNum, group.data(), &zero);
          }
        }
        FinishGroupRow(group.data());
        AppendResultRow(group.data());
      });
}

bool TKSDBQueryManager::SimpleFunctionApplies() const {
  // A condition left for the scan, or a row limit, needs the rows read.
  return FSimpleFunctionResult && !FScanExpressionTokens && !FTempScanExpressionTokens && FMaxNumOfRows < 0;
}

void TKSDBQueryManager::RunSimpleFunction(uint8_t* Record) {
  TKSDBCursor& result = *FResultCursor;
  TKSDBSourceTable& master = *MasterSourceTable();
  TKSDBCursor& cursor = *master.Cursor();
  const TKSDBResultField& field = *FResultFields.front();
  result.InitRecord(Record);
  if (field.FCalculationType == rcCount) {
    const int32_t count = cursor.RecordCount();
    result.PutField(field.FResultNum, Record, &count);
    return;
  }
  cursor.SelectIndex(FSimpleFunctionIndexPos);
  struct TPhysical {
    TKSDBCursor& C;
    ~TPhysical() {
      try {
        C.SelectIndex(KSDB_PHYSICAL_ORDER_POS);
      } catch (...) {
        // The next execution selects its index anyway.
      }
    }
  } physical{cursor};
  const bool descending = cursor.GetIndexDefinition(FSimpleFunctionIndexPos).KeyDescendingFields[0];
  // The smallest value stands first in an ascending key.
  const bool fromStart = (field.FCalculationType == rcMin) != descending;
  std::vector<uint8_t> value(520, 0);
  for (bool have = fromStart ? master.FirstRecord() : master.LastRecord(); have;
       have = fromStart ? master.NextRecord() : master.PriorRecord()) {
    bool blank = true;
    cursor.GetField(field.FFieldNum, master.FCurRecordBuffer.data(), value.data(), blank);
    if (blank) continue;
    FillResultRecord(Record);
    if (FHasExpressions) CalculateExpressions(Record);
    break;
  }
  // Only NULL values, or none: the row holds NULL.
}

// ---------------------------------------------------------------------------
// DISTINCT

bool TKSDBQueryManager::RunDistinctRows() {
  TKSDBCursor& result = *FResultCursor;
  std::vector<uint8_t> found(result.RecordSize(), 0);
  const bool appendAll = FTopRows == -1 || !FMergeQueries.empty() || FOrderByExistingIndex;
  return RunCandidateRows(
      true, FMaxNumOfRows,
      [&](uint8_t* row) {
        TKSDBCursor::PutRecordHash(row, result.CalcRecordHash(row));
        if (result.ExactFind(row, found.data())) {
          DropRowBlobs(row);
        } else if (appendAll) {
          result.AppendRecord(row, true, false, true, true);
          DropRowBlobs(row);
        } else {
          AddTopRow(row);
        }
        return true;
      },
      [&] { TrimToTop(); });
}

}  // namespace ksdb
