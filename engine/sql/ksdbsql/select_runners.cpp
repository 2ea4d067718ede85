// The runners of grouped and distinct SELECTs: GROUP BY with its finishing
// passes (running sums, averages and deviations, aggregate expressions,
// HAVING, TOP), the single grouped row of aggregates without GROUP BY with
// its shortcuts (COUNT(*) from the record count, MIN and MAX from an
// index), and DISTINCT by the record hash.
//
// Grouping and DISTINCT never sort: each candidate row costs one search of
// the result table's "GroupBy" or "Distinct" index.
#include <cstring>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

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

// Group rows held in memory while the candidate rows are read, so that a
// row of a known group costs a hash look-up instead of a search and a
// rewrite of the result table.  Every group is also appended to the table
// when it first appears, so the "GroupBy" index still decides which rows
// form one group (a row whose key bytes are new but which the index finds
// joins that group); the held rows are written back once at the end.
// Results with BLOB columns keep their groups in the table only (a held
// row's open BLOB would meet the others' when one is written), and so do
// the groups after the first kMaxHeldGroups.
class TGroupRows {
 public:
  explicit TGroupRows(TKSDBCursor& Result) : FResult(Result) {}

  bool Usable(const TKSDBQueryManager& Query) {
    for (const auto& field : Query.ResultFields()) {
      if (field->FResultDataType == KSDB_TYPE_BLOB) return false;
    }
    const TKSDBIndexDefinition& index = FResult.GetIndexDefinition(FResult.IndexPos());
    for (int32_t k = 0; k < index.KeyFieldCount; ++k) {
      if (KSDBIsPseudoField(index.KeyFields[k])) continue;
      const TKSDBFieldDefinition* field = FResult.GetFieldDefinition(index.KeyFields[k]);
      FKeyParts.emplace_back(field->Offset, field->DataSize + 1);
    }
    return true;
  }
  // The held group of Row's key, which the caller then accumulates into.
  std::vector<uint8_t>* Find(const uint8_t* Row) {
    auto it = FByKey.find(Key(Row));
    return it == FByKey.end() ? nullptr : Accumulated(it->second);
  }
  // Row's key bytes lead to the held group whose stored row is Stored.
  std::vector<uint8_t>* Alias(const uint8_t* Row, const uint8_t* Stored) {
    auto it = FByKey.find(Key(Stored));
    if (it == FByKey.end()) return nullptr;
    FByKey.emplace(Key(Row), it->second);
    return Accumulated(it->second);
  }
  // False when the group is not held (there are too many).
  bool Add(const uint8_t* Row) {
    if (FRows.size() >= kMaxHeldGroups) return false;
    FByKey.emplace(Key(Row), FRows.size());
    FRows.emplace_back(Row, Row + FResult.RecordSize());
    FChanged.push_back(false);
    return true;
  }
  // Each held group that took rows after its first replaces its stored row;
  // a group of one row is stored as it stands (the common GROUP BY of a
  // key).  The groups are let go.
  void WriteBack(std::vector<uint8_t>& Found) {
    for (size_t i = 0; i < FRows.size(); ++i) {
      std::vector<uint8_t>& row = FRows[i];
      if (FChanged[i] && FResult.ExactFind(row.data(), Found.data()))
        FResult.ModifyRecord(row.data(), false, false, true);
    }
    FRows.clear();
    FChanged.clear();
    FByKey.clear();
  }

 private:
  static constexpr size_t kMaxHeldGroups = 10000;

  std::string Key(const uint8_t* Row) const {
    std::string key;
    for (const auto& [offset, size] : FKeyParts) key.append(reinterpret_cast<const char*>(Row) + offset, size);
    return key;
  }
  std::vector<uint8_t>* Accumulated(size_t Group) {
    FChanged[Group] = true;
    return &FRows[Group];
  }

  TKSDBCursor& FResult;
  std::vector<std::pair<size_t, size_t>> FKeyParts;  // offset and size of each key field with its null flag
  std::unordered_map<std::string, size_t> FByKey;
  std::vector<std::vector<uint8_t>> FRows;
  std::vector<bool> FChanged;  // by held group: rows were accumulated into it
};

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
  TGroupRows groups(result);
  std::vector<uint8_t> found(result.RecordSize(), 0);
  const bool cached = groups.Usable(*this);
  bool unrefreshed = false;
  auto writeBack = [&] {
    if (unrefreshed) result.RefreshRangeAndFilters();
    unrefreshed = false;
    groups.WriteBack(found);
  };
  const bool completed = RunCandidateRows(
      false, FMaxNumOfRows,
      [&](uint8_t* row) {
        std::vector<uint8_t>* held = cached ? groups.Find(row) : nullptr;
        if (held != nullptr) {
          AccumulateGroupRow(row, held->data());
        } else if (result.ExactFind(row, found.data())) {
          // Equal to a group under the index's comparison but not in its
          // bytes: the row joins that group and its bytes lead there too.
          held = cached ? groups.Alias(row, found.data()) : nullptr;
          if (held != nullptr) {
            AccumulateGroupRow(row, held->data());
          } else {
            AccumulateGroupRow(row, found.data());
            DropRowBlobs(row);
            result.ModifyRecord(found.data(), false, false, true);
            DropRowBlobs(found.data());
          }
        } else {
          // A group the table alone holds is found and changed again: the
          // index's count must know it.  A held group is changed in memory;
          // the table's filters take the held groups' rows once, before the
          // write-back finds them.
          const bool held = cached && groups.Add(row);
          AppendResultRow(row, !held);
          unrefreshed = unrefreshed || held;
        }
        return true;
      },
      [&] {
        writeBack();
        FinishGroupedRows();
      });
  // An aborted run keeps the groups it has built.
  if (!completed) writeBack();
  return completed;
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
    ReportFinalProgress(0);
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
        return !FStopAtFirstValue ||
               row[result.GetFieldDefinition(FResultFields.front()->FResultNum)->Offset] == 0;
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
  if (!FSimpleFunctionResult || FScanExpressionTokens || FTempScanExpressionTokens || FMaxNumOfRows >= 0) return false;
  // Candidates from an index (UseKeyCandidates) leave the cursor unfiltered.
  if (MasterSourceTable()->FUseCandidates) return false;
  if (FResultFields.front()->FCalculationType == rcCount) return true;
  // MIN and MAX walk their index from one end until a row passes the
  // filters; where the filters leave only a few candidate rows, the walk
  // may pass most of the index first (the rows it wants can all lie at the
  // far end), so reading the candidates themselves costs less.
  constexpr int64_t kCandidateShare = 16;
  const TKSDBCursor& cursor = *MasterSourceTable()->Cursor();
  return int64_t{cursor.RecordCount()} * kCandidateShare > int64_t{cursor.TotalRecordCount()};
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
  // The rows kept so far, by the bytes their hash is made of (the visible
  // non-BLOB fields of a result set): a repeat of one of them is dropped
  // without its hash computed and looked up. Rows a TOP may push out again
  // are not remembered.
  std::vector<std::pair<uint16_t, uint16_t>> hashed;
  if (appendAll && result.ResultSet()) {
    for (int32_t number = 1; number <= result.PhysicalFieldCount(); ++number) {
      const TKSDBFieldDefinition* f = result.GetPhysicalFieldDefinitionByNumber(number);
      if (f == nullptr || f->DataType == KSDB_TYPE_BLOB || f->Hidden) continue;
      hashed.emplace_back(f->Offset, static_cast<uint16_t>(f->DataSize + 1u));
    }
  }
  constexpr size_t kRememberedRowsUpTo = 4096;
  std::unordered_set<std::string> kept;
  std::string image;
  return RunCandidateRows(
      true, FMaxNumOfRows,
      [&](uint8_t* row) {
        if (!hashed.empty()) {
          image.clear();
          for (const auto& [offset, size] : hashed) image.append(reinterpret_cast<const char*>(row) + offset, size);
          if (kept.contains(image)) {
            DropRowBlobs(row);
            return true;
          }
          if (kept.size() < kRememberedRowsUpTo) kept.insert(image);
        }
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
